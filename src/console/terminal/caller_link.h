// The bytes between the program and whoever is at the other end: the
// descriptors, telnet (commands taken out of what comes in, 0xFF doubled in
// what goes out, in this one place), bytes held to leave with the next
// write, and the writes themselves, with or without a deadline.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "console/model/screen.h"
#include "console/model/telnet.h"

namespace appgen {

// Who is at the other end, and how the bytes reach them.
enum class Link {
  // This machine's terminal, or /dev/tty when standard input and output are
  // redirected: its locale, TERM and modes.
  Local,
  // A caller's pseudo-terminal, which a BBS feeds: the connection and
  // nothing else (no /dev/tty, no TERM, no locale); its encoding is asked
  // of it with a longer wait, UTF-8 only when it says so; always ANSI-BBS.
  Caller,
  // A caller over telnet: a TCP connection, spoken to in telnet (options
  // offered, commands taken out, 0xFF doubled), the window's size from NAWS
  // or else the PC's 80x25.
  Telnet,
  // A caller's raw bytes on a socket, as a caller's pseudo-terminal but
  // with no modes to set; the window's size is that of another terminal,
  // or else the PC's 80x25.
  Socket,
  // The socket a BBS names in DOOR32.SYS (comm type 2): the caller's own
  // telnet connection, which the BBS has negotiated already, or a socket of
  // the BBS's own that it relays to the caller in its own telnet, escaping
  // 0xFF itself. Either way nothing is offered, what the peer asks is
  // answered, its commands are taken out, and no 0xFF is ever sent.
  DoorSocket,
};

// What each link does.
struct LinkTraits {
  bool caller;      // a caller's: the environment is not theirs, and they are never waited for
  bool telnet;      // telnet commands are taken out of what comes in, and answered
  bool negotiates;  // the program offers its options, and doubles 0xFF in what goes out
  bool modes;       // a terminal with modes (termios), rather than a socket
};
constexpr LinkTraits traitsOf(Link link) {
  switch (link) {
    case Link::Local:
      return {.caller = false, .telnet = false, .negotiates = false, .modes = true};
    case Link::Caller:
      return {.caller = true, .telnet = false, .negotiates = false, .modes = true};
    case Link::Telnet:
      return {.caller = true, .telnet = true, .negotiates = true, .modes = false};
    case Link::DoorSocket:
      return {.caller = true, .telnet = true, .negotiates = false, .modes = false};
    case Link::Socket:
      break;
  }
  return {.caller = true, .telnet = false, .negotiates = false, .modes = false};
}

// How long the last bytes of a session (its last line, the terminal given
// back) may wait for an end that has stopped reading.
inline constexpr int kLastWriteWaitMs = 500;

class CallerLink {
 public:
  CallerLink(int in, int out) : in_(in), out_(out) {}

  // The link, and for a socket the terminal whose window it has (-1: none).
  void setLink(Link link, int sizeFrom = -1) {
    link_ = link;
    traits_ = traitsOf(link);
    sizeFrom_ = sizeFrom;
  }
  Link link() const { return link_; }
  const LinkTraits& traits() const { return traits_; }
  int in() const { return in_; }
  int out() const { return out_; }

  // From now on the terminal is `fd` both ways (/dev/tty, when standard
  // input and output are redirected).
  void useTerminal(int fd) { in_ = out_ = fd; }

  // Readies the descriptors: a connection the BBS handed over is kept from
  // the command interpreter, a TCP connection sends each write at once, and
  // a telnet peer gets the options offered, held for the first write.
  void open();

  // Whether the other end is there and answers.
  bool alive() const { return alive_; }
  void setAlive(bool alive) { alive_ = alive; }

  // Output. The bytes are the screen's; for telnet they are escaped here,
  // and on a BBS's door socket each 0xFF (code page 437's no-break space)
  // is a blank.
  // Held ones go in front of the next write, so that what belongs to one
  // screen leaves in one.
  void hold(std::string_view bytes);
  // Writes, waiting as long as the other end takes to read: a shutdown
  // signal ends the program meanwhile (ProgramEnd), and `whileStalled` is
  // asked how long to wait; an end that does not read hangs up.
  void send(std::string_view bytes);
  // Writes within `waitMs` at most, for last words to an end that may have
  // stopped reading; false when it could not, the rest then dropped.
  bool sendWithin(std::string_view bytes, int waitMs);
  // Telnet commands (replies to the peer's), as they are.
  void sendCommands(std::string_view bytes);

  // Called while output waits for an end that does not read, with whether
  // part of it went: may end the program (by throwing), and gives how long
  // to wait before it is called again (-1: until something happens).
  std::function<int(bool partly)> whileStalled;

  // Whether a write was given up half-way, perhaps inside a sequence.
  bool cut() const { return cut_; }
  void markCut() { cut_ = true; }

  // Reads what has arrived, in one read: the data (telnet commands taken
  // out) appended to `data`, the replies the peer's commands need sent at
  // once. False when nothing came (a signal, no data yet); the end of the
  // connection, or an error, hangs up.
  bool read(std::string& data);

  // A window size that the telnet peer gave since the last call (its 0 x 0,
  // not known, as the PC's 80 x 25).
  std::optional<WindowSize> takeReportedSize();

  // The other end's window now: from the terminal's own size, a socket's
  // other terminal, or the telnet peer's last report; nothing when it
  // cannot be had.
  std::optional<WindowSize> windowSize() const;

  // Marks the end gone and raises the device error.
  [[noreturn]] void hangUp();

 private:
  bool writeAll(std::string_view bytes, int waitMs);

  int in_, out_;
  Link link_ = Link::Local;
  LinkTraits traits_ = traitsOf(Link::Local);
  int sizeFrom_ = -1;
  bool alive_ = false;
  bool cut_ = false;
  std::string held_;  // ready to send: escaped already
  TelnetFilter telnetFilter_;
  WindowSize reportedSize_{kColumns, kRows};
};

}  // namespace appgen
