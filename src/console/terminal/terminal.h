// The real terminal behind the console: raw mode on standard input and
// output, the key decoder, the renderer, and every way of putting the terminal
// back as it was.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/model/keys.h"
#include "console/model/render.h"
#include "console/model/telnet.h"
#include "console/runtime/console_host.h"
#include "console/terminal/session_clock.h"

namespace appgen {

// Thrown by start when the terminal cannot be taken over: `what()` says why,
// and the program exits with `status`.
struct TerminalUnavailable : std::runtime_error {
  // The status of a terminal that is not there, or cannot show the screens.
  static constexpr int kStatus = 1;
  TerminalUnavailable(const std::string& why, int exitStatus = kStatus)
      : std::runtime_error(why), status(exitStatus) {}
  int status;
};

class Terminal : public ConsoleHost {
 public:
  // The terminal on descriptors `in` and `out`: standard input and output,
  // or (in tests) one side of a pseudo-terminal.
  explicit Terminal(int in = 0, int out = 1) : in_(in), out_(out) {}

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
    // with no modes to set; the window's size is that of `sizeFrom`, a
    // terminal, or else the PC's 80x25.
    Socket,
  };
  void setLink(Link link, int sizeFrom = -1) {
    caller_ = link != Link::Local;
    telnet_ = link == Link::Telnet;
    modes_ = link == Link::Local || link == Link::Caller;
    sizeFrom_ = sizeFrom;
  }

  // Takes over the terminal, or throws TerminalUnavailable: status 1 when
  // the descriptors are not a terminal, the error's number when it fails on
  // the way (and then it is given back as it was).
  void start();

  void present(const FrameSource& frame) override;
  std::optional<Key> readKey() override;
  std::size_t takeKeys(Key* out, std::size_t max) override;
  void beep() override { bellPending_ = true; }
  void discardTypeAhead() override;
  bool interactive() const override { return alive_; }
  void checkInterrupts() override;
  bool waitForInputOr(int fd, int timeoutMs) override;
  void retakeTerminal() override;

  // Whether the terminal is standard input and output, rather than /dev/tty
  // opened because they were redirected.
  bool onStandardIo() const override { return standardIo_; }

  // The rules over time of this session (a caller's limits), owned by
  // whoever runs the session; none, as by default, means no timers at all.
  void setSessionClock(SessionClock* clock) { clock_ = clock; }

  // The line of an end that the session's clock gave while a command ran,
  // shown (and held) now that the command is over; nothing if there was none.
  void showPendingEnd();

  // How many keys are decoded and waiting to be read.
  std::size_t queuedKeys() const { return keys_.size(); }

  // Shows the last frame and gives the terminal back: modes as they were, the
  // cursor visible, attributes reset, the prompt on a fresh line below the
  // screen; or, `atCursor` (after a fatal stop), with the cursor left where
  // the last frame's is.
  void restore(bool atCursor = false);

  // How many times the program has slept in poll(); a test's spin detector.
  long pollCount() const { return pollCount_; }

 private:
  void readInput();
  bool roomForInput() const;
  // One sleep in poll(): until input, a signal, `otherFd` readable (true) or
  // `timeoutMs` (-1: no limit) has passed. Input that came is decoded.
  bool sleepUntilEvent(int otherFd, int timeoutMs);
  // Writes `bytes`, waiting for a terminal that is slow to read: without a
  // bound (-1) until it reads, a shutdown signal ends the program or it goes
  // away; otherwise for `waitMs` at most, then false with the rest dropped.
  bool writeSome(const std::string& bytes, int waitMs);
  void drainDecoder();
  // A caller's keys beyond a full queue are decoded and dropped, with one beep.
  void dropOverflow();
  // The caller did something (a key, a new window size): the session's clock hears of it.
  void noteActivity();
  // Brings the terminal up to the last frame presented.
  void showLastFrame();
  // Reads what has arrived, without waiting.
  void takePendingInput();
  void updateSize();
  // Does what the session's clock says is due: a warning, or the end; gives
  // the milliseconds until the next thing is due, -1 for none.
  int actOnClock();
  // The same while output waits for a terminal that does not read, `cut`
  // when part of it went: only an end is acted on, and the rest is dropped.
  int clockWhileStalled(bool cut);
  // A line with a bell in the last row shown, until the next frame.
  void warnOnLastRow(std::string_view text);
  // The session's last line in the last row shown, left there for `holdMs`
  // or until a key, then the end with `status`. A line that cannot be sent
  // in kRestoreWaitMs is not waited for.
  [[noreturn]] void endOnLastRow(std::string_view text, int status, int holdMs);
  // Waits up to `ms` for a key, a hang-up or a shutdown signal, whichever
  // comes first; a key that comes is kept.
  void holdFor(int ms);
  // Asks the terminal whether it decodes UTF-8: true or false, or nothing
  // when it does not answer within `waitMs`.
  std::optional<bool> probeEncoding(int waitMs);
  // What gives the terminal back its modes, as this dialect can say it.
  std::string undoModes() const;
  void enterRawMode();
  void writeOut(const std::string& bytes);
  // Keeps bytes to go out in front of the next write, so that what belongs
  // to one screen leaves in one.
  void holdOut(const std::string& bytes);
  // Writes bytes as they are, telnet commands among them.
  void writeRaw(const std::string& bytes);
  [[noreturn]] void hangUp();

  Renderer renderer_;
  KeyDecoder decoder_{true, 50};
  KeyQueue<kMaxQueuedKeys> keys_;  // decoded, not yet read
  FrameSource lastFrame_{};        // what to show; nothing before the first present
  bool alive_ = false;             // the terminal is there and answers
  bool tooSmall_ = false;          // the window is below 80x24 and shows a notice instead
  bool bellPending_ = false;
  std::string held_;         // bytes held for the next write, ready to send
  bool frameDue_ = false;    // the terminal may not show the last frame yet
  bool overflowed_ = false;  // keys were dropped since the queue was last short of full
  std::int64_t lastBellMs_ = -1000;
  int columns_ = kColumns, rows_ = kRows;
  int in_, out_;            // the terminal
  int outputFlags_ = 0;     // the output's file flags as we found them
  bool outputCut_ = false;  // a write was given up half-way
  bool standardIo_ = true;
  bool caller_ = false;
  bool telnet_ = false;
  bool modes_ = true;  // a terminal with modes (termios), rather than a socket
  int sizeFrom_ = -1;  // a socket's window: this terminal's size
  SessionClock* clock_ = nullptr;
  std::optional<SessionClock::Due> pendingEnd_;  // given while a command ran, not yet shown
  bool finalLine_ = false;                       // the session ended on a line of its own
  TelnetFilter telnetFilter_;
  WindowSize reportedSize_{kColumns, kRows};
  long pollCount_ = 0;
};

// The ESC delay from the ESCDELAY environment variable, or 50 ms.
int escDelayFromEnvironment();

// What a locale's name says of its character set: UTF-8, code page 437
// (IBM437, CP437), another one, or nothing (unset, C, POSIX, or a name
// without one).
enum class LocaleCodeset { Utf8, Cp437, Other, Unnamed };
LocaleCodeset localeCodesetByName();

// What the cursor's column before and after "ä" says: true for UTF-8, false
// for one cell per byte, nothing for anything else.
std::optional<bool> probeAnswer(int columnBefore, int columnAfter);

// Render options for a terminal that does (or does not) decode UTF-8: the
// dialect from that, true colour by COLORTERM; a caller's always ANSI-BBS.
RenderOptions renderOptionsFor(bool utf8, bool caller = false);

}  // namespace appgen
