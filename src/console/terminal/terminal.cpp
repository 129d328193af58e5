#include "console/terminal/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "console/model/screen.h"
#include "console/model/telnet.h"
#include "console/runtime/clock.h"
#include "console/runtime/errors.h"
#include "console/terminal/signals.h"
#include "console/terminal/terminal_fit.h"

namespace appgen {

namespace {

constexpr char kProgramModes[] = "\x1b[?7l\x1b[?25l";  // autowrap off, cursor hidden
constexpr char kUndoProgramModes[] = "\x1b[0m\x1b[?7h\x1b[?25h";
constexpr char kForeignModesOff[] =
    "\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1006l\x1b[?2004l\x1b[?1049l";

constexpr std::int64_t kBellGapMs = 100;  // bells closer together than this are merged
constexpr int kRestoreWaitMs = 500;       // how long the last words may wait for a stalled terminal

constexpr int kProbeWaitMs = 200;         // how long a local terminal may take to answer the probe
constexpr int kCallerProbeWaitMs = 1000;  // and a caller's, over a network

bool sameName(std::string_view codeset, std::string_view name) {
  return codeset.size() == name.size() &&
         strncasecmp(codeset.data(), name.data(), name.size()) == 0;
}

bool isUtf8Name(std::string_view codeset) {
  return sameName(codeset, "UTF-8") || sameName(codeset, "UTF8");
}

// The first of LC_ALL, LC_CTYPE and LANG that is set, or nothing.
const char* localeName() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return nullptr;
}

// The part of a locale's name that names its character set: "ISO-8859-1"
// of "de_DE.ISO-8859-1@euro"; empty for none.
std::string_view codesetOf(std::string_view locale) {
  std::size_t dot = locale.find('.');
  if (dot == std::string_view::npos) return {};
  return locale.substr(dot + 1, locale.find('@', dot) - dot - 1);
}

// The character set of the installed locale, as the C library has it.
bool installedLocaleIsUtf8() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && isUtf8Name(codeset);
}

}  // namespace

LocaleCodeset localeCodesetByName() {
  const char* locale = localeName();
  if (locale == nullptr) return LocaleCodeset::Unnamed;  // no locale at all
  std::string_view codeset = codesetOf(locale);
  if (codeset.empty()) return LocaleCodeset::Unnamed;  // C, POSIX, en_US
  if (isUtf8Name(codeset)) return LocaleCodeset::Utf8;
  if (sameName(codeset, "IBM437") || sameName(codeset, "CP437")) return LocaleCodeset::Cp437;
  return LocaleCodeset::Other;
}

std::optional<bool> probeAnswer(int columnBefore, int columnAfter) {
  if (columnAfter == columnBefore + 1) return true;   // one cell: the terminal decodes UTF-8
  if (columnAfter == columnBefore + 2) return false;  // two cells: one per byte
  return std::nullopt;
}

int escDelayFromEnvironment() {
  const char* text = std::getenv("ESCDELAY");
  if (text == nullptr || *text == '\0') return 50;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value < 0) return 50;
  return value > 10000 ? 10000 : static_cast<int>(value);
}

RenderOptions renderOptionsFor(bool utf8, bool caller) {
  RenderOptions options;
  options.utf8 = utf8;
  if (caller) {
    // A caller gets the BBS clients' dialect whatever the encoding: bright
    // as bold, as ANSI.SYS did.
    options.profile = &kAnsiBbs;
    return options;
  }
  const char* colorterm = std::getenv("COLORTERM");
  bool trueColour = colorterm != nullptr && (std::strcmp(colorterm, "truecolor") == 0 ||
                                             std::strcmp(colorterm, "24bit") == 0);
  if (trueColour) options.colour = ColourMode::TrueColour;
  // A terminal that takes raw code page 437 speaks the BBS clients' dialect,
  // unless the user asked for true colour outright.
  options.profile = utf8 || trueColour ? &kModernVt : &kAnsiBbs;
  // GNU screen (not tmux, which says TERM=screen too) erases in the default
  // background, so runs of blanks are written out there.
  const char* term = std::getenv("TERM");
  if (options.profile == &kModernVt && term != nullptr && std::strncmp(term, "screen", 6) == 0 &&
      std::getenv("TMUX") == nullptr) {
    options.profile = &kModernVtNoBce;
  }
  return options;
}

void Terminal::start() {
  // A connection the BBS handed over is not for the command interpreter.
  if (in_ > STDERR_FILENO) fcntl(in_, F_SETFD, FD_CLOEXEC);
  if (caller_ && modes_ && (!isatty(in_) || !isatty(out_))) {
    throw TerminalUnavailable("the caller's connection is not a terminal");
  }
  if (modes_ && (!isatty(in_) || !isatty(out_))) {
    // Redirected, but there may still be a terminal to draw on, as for less.
    int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) throw TerminalUnavailable("standard input and output must be a terminal");
    in_ = out_ = tty;
    standardIo_ = false;
  }
  // A locale names what the terminal decodes. One that names a character set
  // without the program's boxes and blocks (Latin-1, say) is told so before
  // anything is drawn; one that is not installed says nothing, and the
  // terminal is asked instead.
  LocaleCodeset named = caller_ ? LocaleCodeset::Unnamed : localeCodesetByName();
  if (named == LocaleCodeset::Other && std::setlocale(LC_CTYPE, "") == nullptr) {
    named = LocaleCodeset::Unnamed;
  }
  if (named == LocaleCodeset::Other) {
    throw TerminalUnavailable("this terminal's character set (" +
                                  std::string(codesetOf(localeName())) +
                                  ") cannot show Application Generator's screens; use a UTF-8 "
                                  "terminal, for example with LC_ALL=C.UTF-8",
                              TerminalUnavailable::kStatus);
  }
  if (const char* term = std::getenv("TERM");
      !caller_ && term != nullptr && std::strcmp(term, "dumb") == 0) {
    throw TerminalUnavailable(
        "this terminal cannot place its cursor (TERM=dumb); Application Generator needs an ANSI "
        "terminal");
  }
  struct termios modes {};
  if (modes_ && tcgetattr(in_, &modes) != 0) {
    throw TerminalUnavailable(std::string("cannot read the terminal's modes: ") +
                              std::strerror(errno));
  }
  outputFlags_ = fcntl(out_, F_GETFL);
  if (outputFlags_ < 0) {
    throw TerminalUnavailable(std::string("cannot read the terminal's flags: ") +
                              std::strerror(errno));
  }
  std::string problem;
  if (!installSignalHandlers(modes, problem)) throw TerminalUnavailable(problem);
  bool utf8 = !caller_ && (named == LocaleCodeset::Utf8 ||
                           (named == LocaleCodeset::Unnamed && installedLocaleIsUtf8()));
  renderer_.options = renderOptionsFor(utf8, caller_);
  decoder_ = KeyDecoder(utf8, escDelayFromEnvironment());
  // A caller's connection carries every screen at once, not after the
  // caller's acknowledgement of the last (Nagle), if it is TCP; the same
  // descriptor, as every link here has it, serves both ways.
  if (!modes_) {
    int on = 1;
    setsockopt(out_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // not TCP: no matter
  }
  try {
    if (telnet_) held_ += TelnetFilter::opening();
    enterRawMode();
    alive_ = true;
    // Only a locale that names its character set is taken at its word;
    // otherwise the terminal itself is asked.
    if (named == LocaleCodeset::Unnamed) {
      // A caller's round trip is longer than a local terminal's.
      if (std::optional<bool> answer = probeEncoding(caller_ ? kCallerProbeWaitMs : kProbeWaitMs)) {
        renderer_.options = renderOptionsFor(*answer, caller_);
        decoder_.setUtf8(*answer);
      }
    }
    noteRawMode(true, in_, out_, outputFlags_, undoModes());
    updateSize();
  } catch (const ProgramError& error) {
    // The terminal failed while being set up: nothing can be shown on it.
    restore();
    throw TerminalUnavailable(errorMessage(error.code), static_cast<int>(error.code));
  }
}

std::optional<bool> Terminal::probeEncoding(int waitMs) {
  // "ä" is two bytes in UTF-8, of no ambiguous width and with no C1 byte in
  // it: a UTF-8 terminal moves one cell, a byte-per-cell one two.
  writeOut("\x1b[H\xc3\xa4\x1b[6n");
  std::int64_t end = monotonicMs() + waitMs;
  std::optional<KeyDecoder::CursorReport> report;
  while (!report) {
    std::int64_t left = end - monotonicMs();
    if (left <= 0) break;
    sleepUntilEvent(-1, static_cast<int>(left));  // keys typed meanwhile stay queued
    report = decoder_.takeCursorReport();
  }
  holdOut("\x1b[H\x1b[K");  // nothing of the probe stays: sent with the first frame
  if (!report || report->row != 1) return std::nullopt;
  return probeAnswer(1, report->col);
}

std::string Terminal::undoModes() const {
  std::string undo = kUndoProgramModes;
  if (renderer_.options.profile->cursorShape) undo += "\x1b[0 q";  // the terminal's own cursor
  return undo;
}

void Terminal::enterRawMode() {
  struct termios raw = savedModes();
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cflag |= CS8;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // TCSADRAIN keeps keys typed before the start: they stay queued. A socket
  // has no modes: a telnet peer was asked to leave echo to us.
  if (modes_) tcsetattr(in_, TCSADRAIN, &raw);
  // Writes never block: a terminal that stops reading must not keep the
  // program from hearing a shutdown signal. The flag belongs to the open
  // file, which the shell shares, so every way out clears it again.
  fcntl(out_, F_SETFL, outputFlags_ | O_NONBLOCK);
  noteRawMode(true, in_, out_, outputFlags_, undoModes());
  holdOut(kProgramModes);  // with what is sent next: one write
  renderer_.termCursorVisible = false;
  renderer_.shownValid = false;
  frameDue_ = true;
}

void Terminal::writeOut(const std::string& bytes) {
  writeSome(telnet_ ? telnetEscape(bytes) : bytes, -1);
}

void Terminal::holdOut(const std::string& bytes) {
  held_ += telnet_ ? telnetEscape(bytes) : bytes;
}

void Terminal::writeRaw(const std::string& bytes) {
  writeSome(bytes, -1);
}

bool Terminal::writeSome(const std::string& bytes, int waitMs) {
  if (!held_.empty()) {
    std::string all = std::move(held_);
    held_.clear();
    return writeSome(all += bytes, waitMs);
  }
  std::size_t done = 0;
  std::int64_t end = monotonicMs() + waitMs;
  while (done < bytes.size()) {
    ssize_t n = write(out_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
      if (waitMs >= 0) return false;
      hangUp();
    }
    // The terminal is not reading: wait for room, and without a bound also
    // for a shutdown signal, which ends the program even now, and for the
    // session's clock, which runs on meanwhile.
    std::int64_t left = waitMs < 0 ? -1 : end - monotonicMs();
    if (waitMs >= 0 && left <= 0) return false;  // stalled: the rest is dropped
    if (waitMs < 0 && clock_ != nullptr) left = clockWhileStalled(done > 0);
    struct pollfd fds[2] = {{out_, POLLOUT, 0}, {wakeFd(), POLLIN, 0}};
    if (poll(fds, waitMs < 0 ? 2 : 1, static_cast<int>(left)) < 0 && errno != EINTR) {
      if (waitMs >= 0) return false;
      hangUp();
    }
    if (waitMs >= 0) continue;
    if (fds[1].revents & POLLIN) drainWakeFd();
    if (int sig = shutdownSignal()) {
      outputCut_ = outputCut_ || done > 0;
      throw ProgramEnd{0, sig};
    }
    if (fds[0].revents & (POLLERR | POLLNVAL)) hangUp();
  }
  return true;
}

void Terminal::hangUp() {
  // Nobody is there to answer: no more output, no key waits.
  alive_ = false;
  raiseError(ErrorCode::DeviceIoError, FailPlace::Terminal);
}

void Terminal::updateSize() {
  struct winsize size {};
  int sizeFd = modes_ ? out_ : sizeFrom_;
  if (telnet_) {
    columns_ = reportedSize_.columns;
    rows_ = reportedSize_.rows;
  } else if (sizeFd >= 0 && ioctl(sizeFd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 &&
             size.ws_row > 0) {
    columns_ = size.ws_col;
    rows_ = size.ws_row;
  }
  tooSmall_ = !windowFits(columns_, rows_);
  renderer_.shownValid = false;
  frameDue_ = true;
  renderer_.rowsShown = rows_ < kRows ? rows_ : kRows;
  if (!tooSmall_) return;
  // What the notice leaves is forgotten with the rest: the next frame repaints all.
  writeOut(tooSmallNotice(columns_, rows_));
}

void Terminal::retakeTerminal() {
  if (!alive_) return;
  // Mouse reports, bracketed paste and the alternate screen, as another
  // program may have left them, go off before raw mode and our own modes,
  // where the dialect has them at all.
  if (renderer_.options.profile->brightCodes) writeOut(kForeignModesOff);
  enterRawMode();  // and the next frame repaints everything
  updateSize();
}

void Terminal::checkInterrupts() {
  if (int sig = shutdownSignal()) throw ProgramEnd{0, sig};
  if (takeContinued()) {
    enterRawMode();
    updateSize();
  }
  if (takeResized()) {
    updateSize();
    noteActivity();
  }
}

void Terminal::noteActivity() {
  if (clock_ != nullptr) clock_->inputArrived(monotonicMs());
}

void Terminal::drainDecoder() {
  // One look at the clock for the whole batch: only an unsettled Escape
  // needs it, and a paste brings thousands of keys at once.
  std::int64_t now = monotonicMs();
  std::size_t before = keys_.size();
  while (keys_.size() < kMaxQueuedKeys) {
    std::string_view run = decoder_.takePrintableRun(kMaxQueuedKeys - keys_.size());
    for (char ch : run) keys_.push_back(charKey(static_cast<std::uint8_t>(ch)));
    if (!run.empty()) continue;
    std::optional<Key> key = decoder_.next(now);
    if (!key) break;
    keys_.push_back(*key);
  }
  if (keys_.size() != before) noteActivity();
  if (decoder_.takeRefused()) beep();
}

void Terminal::readInput() {
  char buffer[4096];
  ssize_t n = read(in_, buffer, sizeof buffer);
  if (n == 0) hangUp();
  if (n < 0) {
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return;
    hangUp();
  }
  std::string_view bytes(buffer, static_cast<std::size_t>(n));
  // Bytes are not yet activity: only the keys they make, or a new window
  // size, are (a telnet keep-alive, a refused character or the answer to a
  // probe is not).
  std::int64_t now = monotonicMs();
  if (!telnet_) {
    decoder_.feed(bytes, now);
    dropOverflow();
    return;
  }
  std::string data;
  telnetFilter_.feed(bytes, data);
  if (std::string replies = telnetFilter_.takeReplies(); !replies.empty()) writeRaw(replies);
  if (std::optional<WindowSize> size = telnetFilter_.takeWindowSize()) {
    // 0 means the client does not know: the PC's own size is assumed.
    reportedSize_ = size->columns > 0 && size->rows > 0 ? *size : WindowSize{kColumns, kRows};
    updateSize();
    noteActivity();
  }
  if (!data.empty()) decoder_.feed(data, now);
  dropOverflow();
}

void Terminal::dropOverflow() {
  if (!caller_) return;
  drainDecoder();
  if (keys_.size() < kMaxQueuedKeys) {
    overflowed_ = false;
    return;
  }
  // The queue is full: what is typed beyond it goes, with one beep for it all.
  std::int64_t now = monotonicMs();
  bool dropped = false;
  for (;;) {
    if (!decoder_.takePrintableRun(kMaxQueuedKeys).empty()) {
      dropped = true;
      continue;
    }
    if (!decoder_.next(now)) break;
    dropped = true;
  }
  if (!dropped) return;
  noteActivity();
  if (!overflowed_) beep();
  overflowed_ = true;
}

bool Terminal::roomForInput() const {
  // A caller's connection is always read, so that its hang-up, its telnet
  // commands and its window's size are seen behind any type-ahead; keys
  // beyond the queue are dropped. A local terminal holds its keys instead.
  return caller_ ||
         (keys_.size() < kMaxQueuedKeys && decoder_.pendingSize() < KeyDecoder::kMaxSequence);
}

void Terminal::takePendingInput() {
  checkInterrupts();
  if (!alive_) return;
  struct pollfd fd {
    in_, POLLIN, 0
  };
  if (roomForInput() && poll(&fd, 1, 0) > 0) {
    if (fd.revents & POLLIN) {
      readInput();
    } else if (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) {
      hangUp();
    }
  }
  drainDecoder();
}

bool Terminal::sleepUntilEvent(int otherFd, int timeoutMs) {
  checkInterrupts();
  if (!alive_) raiseError(ErrorCode::DeviceIoError, FailPlace::Terminal);
  drainDecoder();
  bool room = roomForInput();
  // A lone ESC is settled when its delay is over; but with the key queue
  // full nothing could be settled into it, so then only a read of the queue
  // (or a signal) can change anything, and the program sleeps.
  if (keys_.size() < kMaxQueuedKeys) {
    if (auto deadline = decoder_.deadline()) {
      std::int64_t wait = *deadline - monotonicMs();
      int settle = wait < 0 ? 0 : static_cast<int>(wait);
      timeoutMs = timeoutMs < 0 ? settle : std::min(timeoutMs, settle);
    }
  }
  struct pollfd fds[3] = {
      {in_, static_cast<short>(room ? POLLIN : 0), 0}, {wakeFd(), POLLIN, 0}, {otherFd, POLLIN, 0}};
  ++pollCount_;
  int ready = poll(fds, otherFd >= 0 ? 3 : 2, timeoutMs);
  if (ready < 0) {
    if (errno == EINTR) return false;
    hangUp();
  }
  if (fds[1].revents & POLLIN) drainWakeFd();
  if (fds[0].revents & POLLIN) {
    readInput();
  } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
    hangUp();
  }
  drainDecoder();
  return otherFd >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

std::optional<Key> Terminal::readKey() {
  for (;;) {
    checkInterrupts();
    if (!alive_) return std::nullopt;
    drainDecoder();
    if (!tooSmall_ && !keys_.empty()) break;
    showLastFrame();
    sleepUntilEvent(-1, actOnClock());
  }
  Key key = keys_.front();
  keys_.pop_front();
  return key;
}

std::size_t Terminal::takeKeys(Key* out, std::size_t max) {
  if (keys_.empty()) takePendingInput();
  std::size_t taken = 0;
  for (; taken < max && !keys_.empty(); ++taken) {
    out[taken] = keys_.front();
    keys_.pop_front();
  }
  return taken;
}

int Terminal::actOnClock() {
  if (clock_ == nullptr) return -1;  // no rules over time: no timers at all
  SessionClock::Due due = clock_->due(monotonicMs());
  if (due.kind == SessionClock::Due::Kind::End) endOnLastRow(due.text, due.status, due.holdMs);
  if (due.kind == SessionClock::Due::Kind::Warning) warnOnLastRow(due.text);
  return due.waitMs;
}

void Terminal::warnOnLastRow(std::string_view text) {
  // A bell and a line in the last row the terminal shows; the row is drawn
  // again at the next frame.
  int row = renderer_.rowsShown;
  std::string line(text.substr(0, kColumns - 1));
  line.resize(kColumns - 1, ' ');  // the last cell is never printed
  writeOut("\x1b[" + std::to_string(row) + ";1H\x1b[0;1;33;44m" + line + "\a");
  for (int col = 1; col <= kColumns; ++col) {
    renderer_.shown[static_cast<std::size_t>((row - 1) * kColumns + col - 1)] = Cell{'?', 0xFF};
  }
  renderer_.forgetRow(row);
  frameDue_ = true;
  renderer_.termAttr = -1;
  renderer_.termRow = 0;
}

int Terminal::clockWhileStalled(bool cut) {
  SessionClock::Due due = clock_->due(monotonicMs());
  // A warning cannot be shown to a caller who does not read; an end can be
  // tried, within its bound, after what was cut off.
  if (due.kind == SessionClock::Due::Kind::End) {
    outputCut_ = outputCut_ || cut;
    endOnLastRow(due.text, due.status, due.holdMs);
  }
  return due.waitMs;
}

void Terminal::endOnLastRow(std::string_view text, int status, int holdMs) {
  int row = renderer_.rowsShown;
  // After output cut off, perhaps inside a sequence, CAN ends that first.
  std::string line = std::string(outputCut_ ? "\x18" : "") + "\x1b[" + std::to_string(row) +
                     ";1H\x1b[0m\x1b[K" + std::string(text);
  finalLine_ = true;  // the line stays: the screen is not drawn over it again
  if (!writeSome(telnet_ ? telnetEscape(line) : line, kRestoreWaitMs)) {
    outputCut_ = true;  // nobody reads: no waiting for them to
  } else if (holdMs > 0) {
    holdFor(holdMs);
  }
  throw ProgramEnd{status, 0};
}

void Terminal::holdFor(int ms) {
  std::int64_t end = monotonicMs() + ms;
  while (alive_ && keys_.empty() && shutdownSignal() == 0) {
    std::int64_t left = end - monotonicMs();
    if (left <= 0) return;
    struct pollfd fds[2] = {{in_, POLLIN, 0}, {wakeFd(), POLLIN, 0}};
    if (poll(fds, 2, static_cast<int>(left)) < 0 && errno != EINTR) return;
    if (fds[1].revents & POLLIN) drainWakeFd();
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
      try {
        readInput();
        drainDecoder();
      } catch (const ProgramError&) {
        return;  // the caller is gone: nobody to wait for
      }
    }
  }
}

bool Terminal::waitForInputOr(int fd, int timeoutMs) {
  // A command runs meanwhile: the limits apply to it too. An end is not
  // shown yet, but thrown, so that the command is ended first; its line
  // follows in showPendingEnd.
  if (clock_ != nullptr && !pendingEnd_) {
    SessionClock::Due due = clock_->due(monotonicMs());
    if (due.kind == SessionClock::Due::Kind::End) {
      pendingEnd_ = due;
      throw ProgramEnd{due.status, 0};
    }
    if (due.kind == SessionClock::Due::Kind::Warning) warnOnLastRow(due.text);
    if (due.waitMs >= 0) timeoutMs = timeoutMs < 0 ? due.waitMs : std::min(timeoutMs, due.waitMs);
  }
  return sleepUntilEvent(fd, timeoutMs);
}

void Terminal::showPendingEnd() {
  if (!pendingEnd_ || !alive_) return;
  SessionClock::Due due = *pendingEnd_;
  pendingEnd_.reset();
  try {
    endOnLastRow(due.text, due.status, due.holdMs);
  } catch (const ProgramEnd&) {
    // The end is already on its way.
  }
}

void Terminal::discardTypeAhead() {
  if (modes_) tcflush(in_, TCIFLUSH);
  decoder_ = KeyDecoder(renderer_.options.utf8, escDelayFromEnvironment());
  keys_.clear();
}

void Terminal::present(const FrameSource& frame) {
  lastFrame_ = frame;
  frameDue_ = true;
  showLastFrame();
}

void Terminal::showLastFrame() {
  // Drawn once per change: a key wait after a present has nothing to add.
  if (!frameDue_ && !bellPending_) return;
  if (!alive_ || tooSmall_ || lastFrame_.screen == nullptr) return;
  frameDue_ = false;
  FrameSource frame = lastFrame_;
  if (bellPending_) {
    bellPending_ = false;
    std::int64_t now = monotonicMs();
    if (now - lastBellMs_ >= kBellGapMs) {
      frame.bell = true;
      lastBellMs_ = now;
    }
  }
  std::string bytes;
  renderFrame(renderer_, frame, bytes);
  if (!bytes.empty()) writeOut(bytes);
}

void Terminal::restore(bool atCursor) {
  if (!rawModeOn()) return;
  bool flowing = true;
  if (alive_ && atCursor && lastFrame_.screen != nullptr && !finalLine_ && !outputCut_ &&
      !tooSmall_) {
    // The end of a fatal stop: the cursor stays where the program's own is,
    // after the stop's last line end, and the modes go back without moving it.
    std::string tail;
    FrameSource last = lastFrame_;
    last.bell = false;
    renderFrame(renderer_, last, tail);
    int row = std::min(lastFrame_.cursorRow, renderer_.rowsShown);
    int col = std::min(lastFrame_.cursorCol, kColumns);
    tail += "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H" + undoModes();
    flowing = writeSome(telnet_ ? telnetEscape(tail) : tail, kRestoreWaitMs);
  } else if (alive_) {
    std::string tail;
    // The prompt goes on the line below the last one the screen uses.
    int last = 0;
    if (const Screen* screen = lastFrame_.screen) {
      if (finalLine_) {
        // The line that ended the session stays where it is.
      } else if (outputCut_) {
        // A frame was cut off, perhaps inside a sequence: cancel it, and send
        // nothing more of the screen into a terminal that is not reading.
        tail = "\x18";
      } else if (!tooSmall_) {
        FrameSource last = lastFrame_;
        last.bell = false;
        renderFrame(renderer_, last, tail);
      }
      last = lastFrame_.cursorCol > 1 ? lastFrame_.cursorRow : lastFrame_.cursorRow - 1;
      for (int row = kRows; row > last; --row) {
        bool used = false;
        for (int col = 1; col <= kColumns && !used; ++col) {
          used = !looksSame(screen->at(row, col), Cell{' ', 0x07});
        }
        if (used) last = row;
      }
    }
    if (last > renderer_.rowsShown) last = renderer_.rowsShown;
    tail += undoModes();
    tail += last >= 1 ? "\x1b[" + std::to_string(last) + ";1H\r\n" : std::string("\x1b[H");
    flowing = writeSome(telnet_ ? telnetEscape(tail) : tail, kRestoreWaitMs);
  }
  // Waiting for the output to drain would wait for ever on a terminal that
  // has stopped reading.
  if (modes_) tcsetattr(in_, flowing ? TCSADRAIN : TCSANOW, &savedModes());
  fcntl(out_, F_SETFL, outputFlags_);
  noteRawMode(false, -1, -1, 0, "");
}

}  // namespace appgen
