// The real terminal behind the console: raw mode on the link's descriptors,
// the key decoder and its queue, the frames presented, and every way of
// putting the terminal back as it was. The bytes travel over a CallerLink;
// what the environment decides is in terminal_env; the session clock's
// lines on the last row are the ClockDisplay's.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "console/model/keys.h"
#include "console/model/render.h"
#include "console/runtime/console_host.h"
#include "console/terminal/caller_link.h"
#include "console/terminal/clock_display.h"
#include "console/terminal/session_clock.h"
#include "console/terminal/terminal_env.h"

namespace appgen {

// Why a terminal cannot be taken over, and the exit status that says so.
struct TerminalRefusal {
  // The status of a terminal that is not there, or cannot show the screens.
  static constexpr int kStatus = 1;
  std::string why;
  int status = kStatus;
};

class Terminal : public ConsoleHost {
 public:
  // The terminal on descriptors `in` and `out`: standard input and output,
  // or (in tests) one side of a pseudo-terminal; its choices made from `env`.
  explicit Terminal(int in = 0, int out = 1, Environment env = processEnvironment());
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Who is at the other end, and for a socket the terminal whose window it has.
  void setLink(Link link, int sizeFrom = -1) { link_.setLink(link, sizeFrom); }

  // Takes over the terminal; or says why it cannot: status 1 when the
  // descriptors are not a terminal or it cannot show the screens, the
  // error's number when it fails on the way (and then it is given back as
  // it was). A shutdown signal meanwhile ends it by ProgramEnd.
  std::optional<TerminalRefusal> start();

  void present(const FrameSource& frame) override;
  std::optional<Key> readKey() override;
  std::size_t takeKeys(Key* out, std::size_t max) override;
  void beep() override { bellPending_ = true; }
  void discardTypeAhead() override;
  bool interactive() const override { return link_.alive(); }
  void checkInterrupts() override;
  bool waitForInputOr(int fd, int timeoutMs) override;
  bool waitForKeyOr(int fd, int timeoutMs) override;
  void retakeTerminal() override;

  // Whether the terminal is standard input and output, rather than /dev/tty
  // opened because they were redirected.
  bool onStandardIo() const override { return standardIo_; }

  // The rules over time of this session (a caller's limits), owned by
  // whoever runs the session; none, as by default, means no timers at all.
  void setSessionClock(SessionClock* clock) {
    clock_ = clock;
    clockDisplay_.setClock(clock);
  }

  // The line of an end that the session's clock gave while a command ran,
  // shown (and held) now that the command is over; nothing if there was none.
  void showPendingEnd() { clockDisplay_.showPendingEnd(); }

  // How many keys are decoded and waiting to be read.
  std::size_t queuedKeys() const { return keys_.size(); }

  // While the window is too small, keys are dropped rather than kept for
  // when it grows, and one for which `ends` holds ends the program (status
  // 0): for a screen where a key typed blind would do harm. By default they
  // are kept.
  void dropKeysWhileTooSmall(std::function<bool(const Key&)> ends) {
    smallWindowEnds_ = std::move(ends);
  }

  // Shows the last frame and gives the terminal back: modes as they were, the
  // cursor visible, attributes reset, the prompt on a fresh line below the
  // screen; or, `atCursor` (after a fatal stop), with the cursor left where
  // the last frame's is.
  void restore(bool atCursor = false);

  // How many times the program has slept in poll(); a test's spin detector.
  long pollCount() const { return pollCount_; }

 private:
  // Asks the terminal whether it decodes UTF-8: true or false, or nothing
  // when it does not answer within `waitMs`.
  std::optional<bool> probeEncoding(int waitMs);
  // What gives the terminal back its modes, as this dialect can say it.
  std::string undoModes() const;
  void enterRawMode();
  void updateSize();

  // Input: what has arrived read and decoded into the queue.
  void readInput();
  bool roomForInput() const;
  void drainDecoder();
  // A caller's keys beyond a full queue are decoded and dropped, with one beep.
  void dropOverflow();
  // Reads what has arrived, without waiting.
  void takePendingInput();
  // One sleep in poll(): until input, a signal, `otherFd` readable (true) or
  // `timeoutMs` (-1: no limit) has passed. Input that came is decoded.
  bool sleepUntilEvent(int otherFd, int timeoutMs);
  // Waits up to `ms` for a key, a hang-up or a shutdown signal, whichever
  // comes first; a key that comes is kept.
  void holdFor(int ms);
  // The caller did something (a key, a new window size): the session's clock hears of it.
  void noteActivity();

  // Brings the terminal up to the last frame presented.
  void showLastFrame();

  Environment env_;
  CallerLink link_;
  Renderer renderer_;
  ClockDisplay clockDisplay_{link_, renderer_};
  SessionClock* clock_ = nullptr;  // the clock whose display that is, told of activity
  KeyDecoder decoder_{true, 50};
  KeyQueue<kMaxQueuedKeys> keys_;  // decoded, not yet read
  std::string input_;              // bytes read, before they are decoded
  FrameSource lastFrame_{};        // what to show; nothing before the first present
  bool tooSmall_ = false;          // the window is below 80x24 and shows a notice instead
  std::function<bool(const Key&)> smallWindowEnds_;  // set: keys are dropped while too small
  bool bellPending_ = false;
  bool frameDue_ = false;    // the terminal may not show the last frame yet
  bool overflowed_ = false;  // keys were dropped since the queue was last short of full
  std::int64_t lastBellMs_ = -1000;
  int columns_ = kColumns, rows_ = kRows;
  int outputFlags_ = 0;  // the output's file flags as we found them
  bool standardIo_ = true;
  long pollCount_ = 0;
};

}  // namespace appgen
