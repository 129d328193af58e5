// Telnet, as a caller's connection speaks it: the commands and option
// negotiation are taken out of what the peer sends, leaving the typed bytes;
// what the program sends has its 0xFF bytes doubled. Pure: the terminal
// layer does the reading and writing.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace appgen {

namespace telnet {
inline constexpr std::uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251,
                              kSb = 250, kSe = 240;
inline constexpr std::uint8_t kBinary = 0, kEcho = 1, kSuppressGoAhead = 3, kNaws = 31;
}  // namespace telnet

struct WindowSize {
  int columns, rows;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

class TelnetFilter {
 public:
  // `offered`: the program sent opening() at the start, so only refusals
  // are owed; otherwise (a connection another party negotiated) each
  // option the peer asks for is answered, agreed or refused, once.
  explicit TelnetFilter(bool offered = true) : offered_(offered) {}

  // A subnegotiation is kept up to this many bytes; the rest of a longer one,
  // or of one that never ends, is swallowed without being kept.
  static constexpr std::size_t kMaxKept = 64;

  // What the program offers and asks at the start: it echoes and suppresses
  // go-ahead itself, wants binary both ways and the window size.
  static std::string opening();

  // Appends the data bytes among `bytes` to `data`, acting on commands.
  void feed(std::string_view bytes, std::string& data);

  // Answers owed to the peer (refusals of options we do not do); each option
  // is answered once at most, so an option storm cannot make us chatter.
  std::string takeReplies();

  // The window size the peer last reported (NAWS), if it did.
  std::optional<WindowSize> takeWindowSize();

 private:
  enum class State { Data, Iac, Option, Sub, SubIac };
  void option(std::uint8_t verb, std::uint8_t code);
  void endSubnegotiation();

  State state_ = State::Data;
  std::uint8_t command_ = 0;
  std::string sub_;  // the subnegotiation so far, up to kMaxKept bytes
  std::string replies_;
  std::bitset<512> answered_;  // (DO or WILL) x option, answered already
  std::optional<WindowSize> size_;
  bool offered_;
};

// `bytes` as telnet sends them: every 0xFF doubled.
std::string telnetEscape(std::string_view bytes);

}  // namespace appgen
