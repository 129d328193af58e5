#include "console/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "console/model/screen.h"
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

}  // namespace

Terminal::Terminal(int in, int out, Environment env) : env_(std::move(env)), link_(in, out) {
  link_.whileStalled = [this](bool partly) { return clockDisplay_.whileStalled(partly); };
  clockDisplay_.holdForKey = [this](int ms) { holdFor(ms); };
}

std::optional<TerminalRefusal> Terminal::start() {
  const LinkTraits& link = link_.traits();
  bool terminal = isatty(link_.in()) && isatty(link_.out());
  if (link.caller && link.modes && !terminal) {
    return TerminalRefusal{"the caller's connection is not a terminal"};
  }
  if (link.modes && !terminal) {
    // Redirected, but there may still be a terminal to draw on, as for less.
    int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return TerminalRefusal{"standard input and output must be a terminal"};
    link_.useTerminal(tty);
    standardIo_ = false;
  }
  TerminalChoices choices = chooseForTerminal(env_, installedLocale, link.caller);
  if (!choices.refusal.empty()) return TerminalRefusal{choices.refusal};
  struct termios modes {};
  if (link.modes && tcgetattr(link_.in(), &modes) != 0) {
    return TerminalRefusal{std::string("cannot read the terminal's modes: ") +
                           std::strerror(errno)};
  }
  outputFlags_ = fcntl(link_.out(), F_GETFL);
  if (outputFlags_ < 0) {
    return TerminalRefusal{std::string("cannot read the terminal's flags: ") +
                           std::strerror(errno)};
  }
  std::string problem;
  if (!installSignalHandlers(modes, problem)) return TerminalRefusal{problem};
  renderer_.options = choices.render;
  decoder_ = KeyDecoder(choices.render.utf8, choices.escDelayMs);
  decoder_.setDialect(
      keyDialectFor(link.caller, choices.render.utf8, link.modes ? modes.c_cc[VERASE] : 0));
  try {
    link_.open();
    enterRawMode();
    link_.setAlive(true);
    if (choices.probe) {
      if (std::optional<bool> answer = probeEncoding(choices.probeWaitMs)) {
        renderer_.options = renderOptionsFor(*answer, link.caller, env_);
        // A caller's typing tells its own encoding, which may not be its screen's.
        if (!link.caller) decoder_.setUtf8(*answer);
      }
    }
    noteRawMode(true, link_.in(), link_.out(), outputFlags_, undoModes());
    updateSize();
  } catch (const ProgramError& error) {
    // The terminal failed while being set up: nothing can be shown on it.
    restore();
    return TerminalRefusal{errorMessage(error.code), static_cast<int>(error.code)};
  }
  return std::nullopt;
}

std::optional<bool> Terminal::probeEncoding(int waitMs) {
  link_.send(link_.traits().caller ? kCallerProbeRequest : kProbeRequest);
  std::int64_t end = monotonicMs() + waitMs;
  std::optional<KeyDecoder::CursorReport> report;
  while (!report) {
    std::int64_t left = end - monotonicMs();
    if (left <= 0) break;
    sleepUntilEvent(-1, static_cast<int>(left));  // keys typed meanwhile stay queued
    report = decoder_.takeCursorReport();
  }
  link_.hold(kProbeCleanup);  // nothing of the probe stays: sent with the first frame
  return encodingFromReport(report);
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
  if (link_.traits().modes) tcsetattr(link_.in(), TCSADRAIN, &raw);
  // Writes never block: a terminal that stops reading must not keep the
  // program from hearing a shutdown signal. The flag belongs to the open
  // file, which the shell shares, so every way out clears it again.
  fcntl(link_.out(), F_SETFL, outputFlags_ | O_NONBLOCK);
  noteRawMode(true, link_.in(), link_.out(), outputFlags_, undoModes());
  link_.hold(kProgramModes);  // with what is sent next: one write
  renderer_.termCursorVisible = false;
  renderer_.shownValid = false;
  frameDue_ = true;
}

void Terminal::updateSize() {
  if (std::optional<WindowSize> size = link_.windowSize()) {
    columns_ = size->columns;
    rows_ = size->rows;
  }
  tooSmall_ = !windowFits(columns_, rows_);
  renderer_.shownValid = false;
  frameDue_ = true;
  renderer_.rowsShown = rows_ < kRows ? rows_ : kRows;
  if (!tooSmall_) return;
  // What the notice leaves is forgotten with the rest: the next frame repaints all.
  link_.send(tooSmallNotice(columns_, rows_));
}

void Terminal::retakeTerminal() {
  if (!link_.alive()) return;
  // Mouse reports, bracketed paste and the alternate screen, as another
  // program may have left them, go off before raw mode and our own modes,
  // where the dialect has them at all.
  if (renderer_.options.profile->brightCodes) link_.send(kForeignModesOff);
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
  if (tooSmall_ && smallWindowEnds_) {
    bool ends = false;
    while (!keys_.empty()) {
      ends = ends || smallWindowEnds_(keys_.front());
      keys_.pop_front();
    }
    if (ends) throw ProgramEnd{0, 0};
  }
}

void Terminal::readInput() {
  input_.clear();
  if (!link_.read(input_)) return;
  // Bytes are not yet activity: only the keys they make, or a new window
  // size, are (a telnet keep-alive, a refused character or the answer to a
  // probe is not).
  std::int64_t now = monotonicMs();
  if (link_.takeReportedSize()) {
    updateSize();
    noteActivity();
  }
  if (!input_.empty()) decoder_.feed(input_, now);
  dropOverflow();
}

void Terminal::dropOverflow() {
  if (!link_.traits().caller) return;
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
  return link_.traits().caller ||
         (keys_.size() < kMaxQueuedKeys && decoder_.pendingSize() < KeyDecoder::kMaxSequence);
}

void Terminal::takePendingInput() {
  checkInterrupts();
  if (!link_.alive()) return;
  struct pollfd fd {
    link_.in(), POLLIN, 0
  };
  if (roomForInput() && poll(&fd, 1, 0) > 0) {
    if (fd.revents & POLLIN) {
      readInput();
    } else if (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) {
      link_.hangUp();
    }
  }
  drainDecoder();
}

bool Terminal::sleepUntilEvent(int otherFd, int timeoutMs) {
  checkInterrupts();
  if (!link_.alive()) raiseError(ErrorCode::DeviceIoError, FailPlace::Terminal);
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
  struct pollfd fds[3] = {{link_.in(), static_cast<short>(room ? POLLIN : 0), 0},
                          {wakeFd(), POLLIN, 0},
                          {otherFd, POLLIN, 0}};
  ++pollCount_;
  int ready = poll(fds, otherFd >= 0 ? 3 : 2, timeoutMs);
  if (ready < 0) {
    if (errno == EINTR) return false;
    link_.hangUp();
  }
  if (fds[1].revents & POLLIN) drainWakeFd();
  if (fds[0].revents & POLLIN) {
    readInput();
  } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
    link_.hangUp();
  }
  drainDecoder();
  return otherFd >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

void Terminal::holdFor(int ms) {
  std::int64_t end = monotonicMs() + ms;
  while (link_.alive() && keys_.empty() && shutdownSignal() == 0) {
    std::int64_t left = end - monotonicMs();
    if (left <= 0) return;
    struct pollfd fds[2] = {{link_.in(), POLLIN, 0}, {wakeFd(), POLLIN, 0}};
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

std::optional<Key> Terminal::readKey() {
  for (;;) {
    checkInterrupts();
    if (!link_.alive()) return std::nullopt;
    drainDecoder();
    if (!tooSmall_ && !keys_.empty()) break;
    showLastFrame();
    sleepUntilEvent(-1, clockDisplay_.beforeKeyWait());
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

bool Terminal::waitForKeyOr(int fd, int timeoutMs) {
  // As readKey waits: the last frame shown (again, after a resize), the
  // session's clock heeded.
  checkInterrupts();
  drainDecoder();
  if (!tooSmall_ && !keys_.empty()) return false;
  showLastFrame();
  int clock = clockDisplay_.beforeKeyWait();
  int wait = clock < 0 ? timeoutMs : timeoutMs < 0 ? clock : std::min(clock, timeoutMs);
  return sleepUntilEvent(fd, wait);
}

bool Terminal::waitForInputOr(int fd, int timeoutMs) {
  // A command runs meanwhile: the limits apply to it too.
  return sleepUntilEvent(fd, clockDisplay_.whileCommandRuns(timeoutMs));
}

void Terminal::discardTypeAhead() {
  if (link_.traits().modes) tcflush(link_.in(), TCIFLUSH);
  decoder_.discardPending();  // what the keys have told of the keyboard stays
  keys_.clear();
}

void Terminal::present(const FrameSource& frame) {
  lastFrame_ = frame;
  frameDue_ = true;
  showLastFrame();
}

void Terminal::showLastFrame() {
  // Drawn once per change: a key wait after a present has nothing to add.
  if (clockDisplay_.takeDrawnOver()) frameDue_ = true;
  if (!frameDue_ && !bellPending_) return;
  if (!link_.alive() || tooSmall_ || lastFrame_.screen == nullptr) return;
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
  if (!bytes.empty()) link_.send(bytes);
}

void Terminal::restore(bool atCursor) {
  if (!rawModeOn()) return;
  bool flowing = true;
  bool finalLine = clockDisplay_.finalLine(), cut = link_.cut();
  if (link_.alive() && atCursor && lastFrame_.screen != nullptr && !finalLine && !cut &&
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
    flowing = link_.sendWithin(tail, kLastWriteWaitMs);
  } else if (link_.alive()) {
    std::string tail;
    // The prompt goes on the line below the last one the screen uses.
    int last = 0;
    if (const Screen* screen = lastFrame_.screen) {
      if (finalLine) {
        // The line that ended the session stays where it is.
      } else if (cut) {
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
    flowing = link_.sendWithin(tail, kLastWriteWaitMs);
  }
  // Waiting for the output to drain would wait for ever on a terminal that
  // has stopped reading.
  if (link_.traits().modes) tcsetattr(link_.in(), flowing ? TCSADRAIN : TCSANOW, &savedModes());
  fcntl(link_.out(), F_SETFL, outputFlags_);
  noteRawMode(false, -1, -1, 0, "");
}

}  // namespace appgen
