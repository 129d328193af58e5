#include "console/model/telnet.h"

namespace appgen {

using namespace telnet;

namespace {

bool weDo(std::uint8_t code) {  // options we agree to do ourselves (WILL)
  return code == kEcho || code == kSuppressGoAhead || code == kBinary;
}
bool theyMay(std::uint8_t code) {  // options we agree the peer does (DO)
  return code == kSuppressGoAhead || code == kBinary || code == kNaws;
}

std::string command(std::uint8_t verb, std::uint8_t code) {
  return std::string{static_cast<char>(kIac), static_cast<char>(verb), static_cast<char>(code)};
}

}  // namespace

std::string TelnetFilter::opening() {
  return command(kWill, kEcho) + command(kWill, kSuppressGoAhead) + command(kDo, kSuppressGoAhead) +
         command(kWill, kBinary) + command(kDo, kBinary) + command(kDo, kNaws);
}

void TelnetFilter::option(std::uint8_t verb, std::uint8_t code) {
  // What we offered or asked for at the start needs no answer; what we
  // refuse does, and, when we offered nothing, so does what we agree to.
  // Each at most once.
  bool asksUs = verb == kDo || verb == kDont;
  std::size_t slot = (asksUs ? 256u : 0u) + code;
  if (answered_[slot]) return;
  if (verb == kDo && !weDo(code)) {
    replies_ += command(kWont, code);
  } else if (verb == kWill && !theyMay(code)) {
    replies_ += command(kDont, code);
  } else if (verb == kDo && !offered_) {
    replies_ += command(kWill, code);
  } else if (verb == kWill && !offered_) {
    replies_ += command(kDo, code);
  } else {
    return;
  }
  answered_[slot] = true;
}

void TelnetFilter::endSubnegotiation() {
  if (sub_.size() >= 5 && static_cast<std::uint8_t>(sub_[0]) == kNaws) {
    auto byte = [this](std::size_t i) { return static_cast<std::uint8_t>(sub_[i]); };
    size_ = WindowSize{byte(1) << 8 | byte(2), byte(3) << 8 | byte(4)};
  }
  sub_.clear();
}

void TelnetFilter::feed(std::string_view bytes, std::string& data) {
  for (char c : bytes) {
    auto b = static_cast<std::uint8_t>(c);
    switch (state_) {
      case State::Data:
        if (b == kIac) {
          state_ = State::Iac;
        } else {
          data += c;
        }
        break;
      case State::Iac:
        if (b == kIac) {
          data += c;  // a doubled 0xFF is the byte itself
          state_ = State::Data;
        } else if (b >= kWill && b <= kDont) {
          command_ = b;
          state_ = State::Option;
        } else if (b == kSb) {
          sub_.clear();
          state_ = State::Sub;
        } else {
          state_ = State::Data;  // NOP, GA, AYT, BRK and the rest: nothing to do
        }
        break;
      case State::Option:
        option(command_, b);
        state_ = State::Data;
        break;
      case State::Sub:
        if (b == kIac) {
          state_ = State::SubIac;
        } else if (sub_.size() < kMaxKept) {
          sub_ += c;  // beyond that, swallowed without being kept
        }
        break;
      case State::SubIac:
        if (b == kIac) {
          if (sub_.size() < kMaxKept) sub_ += c;  // a doubled 0xFF inside
          state_ = State::Sub;
        } else {
          // IAC SE ends it; anything else is malformed and ends it too.
          endSubnegotiation();
          state_ = State::Data;
        }
        break;
    }
  }
}

std::string TelnetFilter::takeReplies() {
  std::string replies;
  replies.swap(replies_);
  return replies;
}

std::optional<WindowSize> TelnetFilter::takeWindowSize() {
  std::optional<WindowSize> size = size_;
  size_.reset();
  return size;
}

std::string telnetEscape(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    out += c;
    if (static_cast<std::uint8_t>(c) == kIac) out += c;
  }
  return out;
}

}  // namespace appgen
