// Signals: the handlers, and the little state they may touch. Every handler
// only sets a flag and wakes the terminal's poll(), except the ones for
// crashes and stops, which must give the terminal back on the spot and so use
// nothing but async-signal-safe calls.
#include "console/terminal/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "console/runtime/command.h"
#include "console/runtime/files.h"

namespace appgen {

namespace {

volatile sig_atomic_t gShutdownSignal = 0;
volatile sig_atomic_t gResized = 0;
volatile sig_atomic_t gContinued = 0;
volatile sig_atomic_t gRawModeOn = 0;
volatile sig_atomic_t gOutFd = -1;  // the terminal's output, made non-blocking
volatile sig_atomic_t gOutFlags = 0;
int gWakePipe[2] = {-1, -1};  // a byte here wakes the poll() when a signal arrives
struct termios gSavedModes;

// Every signal whose default action ends the process, apart from the
// crashes: each asks for an orderly end (the terminal restored, the logo
// file removed), after which the program ends by that same signal.
constexpr int kShutdownSignals[] = {
    SIGTERM,   SIGHUP, SIGQUIT, SIGINT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#if defined(__linux__)
    SIGIO,  // on Linux, unlike the BSDs, it ends the process
#endif
#if defined(SIGPWR)
    SIGPWR,
#endif
#if defined(SIGSTKFLT)
    SIGSTKFLT,
#endif
#if defined(SIGLOST)
    SIGLOST,
#endif
};

// The signals of a crash: the terminal is restored on the spot.
constexpr int kCrashSignals[] = {
    SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS,
#if defined(SIGEMT)
    SIGEMT,
#endif
};

// Undoes every mode the program sets, as the terminal's dialect says it;
// then a fresh line. Plain storage, for the crash handlers.
char gEmergencyRestore[64] = "\x1b[0m\x1b[?25h\x1b[?7h\r\n";
volatile sig_atomic_t gEmergencyLength = sizeof "\x1b[0m\x1b[?25h\x1b[?7h\r\n" - 1;
volatile sig_atomic_t gInFd = 0;

void wake() {
  int saved = errno;
  if (gWakePipe[1] >= 0) {
    char byte = 1;
    [[maybe_unused]] ssize_t n = write(gWakePipe[1], &byte, 1);
  }
  errno = saved;
}

void onShutdownSignal(int sig) {
  gShutdownSignal = sig;
  wake();
}

// A child (the interpreter) stopped or ended: whoever waits for it looks.
void onChild(int) {
  wake();
}

void onResize(int) {
  gResized = 1;
  wake();
}

// Continued after any stop, even one we could not see (SIGSTOP): raw mode
// again and a full repaint, since the shell may have used the terminal meanwhile.
void onContinue(int) {
  gContinued = 1;
  wake();
}

// Only async-signal-safe calls: the terminal is put back as it was.
void emergencyRestore() {
  if (!gRawModeOn) return;
  gRawModeOn = 0;
  // The output does not block, so a terminal that is not reading loses these
  // bytes rather than keeping us here; the modes then go back at once.
  [[maybe_unused]] ssize_t n = write(gOutFd >= 0 ? gOutFd : STDOUT_FILENO, gEmergencyRestore,
                                     static_cast<std::size_t>(gEmergencyLength));
  tcsetattr(gInFd, TCSANOW, &gSavedModes);
  if (gOutFd >= 0) fcntl(gOutFd, F_SETFL, gOutFlags);
}

void onCrash(int sig) {
  removeHeldFile();
  emergencyRestore();
  signal(sig, SIG_DFL);
  raise(sig);
}

void installHandler(int sig, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(sig, &action, nullptr);
}

void onStop(int);

void installStopHandler() {
  installHandler(SIGTSTP, onStop, 0);
}

// A stop from outside: give the terminal back, stop, and on continuing ask
// for raw mode and a full repaint again.
void onStop(int) {
  int saved = errno;
  emergencyRestore();
  signal(SIGTSTP, SIG_DFL);
  // The handler runs with SIGTSTP blocked; unblock it, or the raised signal
  // would wait until the handler returns and reach the re-armed handler again,
  // for ever. (In an orphaned process group the kernel discards it instead,
  // and the program simply goes on.)
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);
  installStopHandler();
  gContinued = 1;
  wake();
  errno = saved;
}

void onTerminate() {
  removeHeldFile();
  emergencyRestore();
  std::abort();
}

}  // namespace

bool installSignalHandlers(const struct termios& savedModes, std::string& problem) {
  gSavedModes = savedModes;
  if (pipe(gWakePipe) != 0) {
    problem = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  for (int fd : gWakePipe) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  // Without SA_RESTART, so that a signal also cuts short a blocking read.
  for (int sig : kShutdownSignals) installHandler(sig, onShutdownSignal, 0);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) installHandler(sig, onShutdownSignal, 0);
#endif
  installHandler(SIGWINCH, onResize, SA_RESTART);
  installHandler(SIGCONT, onContinue, SA_RESTART);
  installHandler(SIGCHLD, onChild, SA_RESTART);
  installStopHandler();
  for (int sig : kCrashSignals) installHandler(sig, onCrash, SA_RESETHAND | SA_NODEFER);
  for (int sig : kIgnoredSignals) signal(sig, SIG_IGN);
  std::set_terminate(onTerminate);
  return true;
}

void noteRawMode(bool on, int inFd, int outFd, int outFlags, const std::string& undo) {
  gRawModeOn = 0;
  if (on) {
    std::string restore = undo + "\r\n";
    if (restore.size() < sizeof gEmergencyRestore) {
      restore.copy(gEmergencyRestore, restore.size());
      gEmergencyLength = static_cast<sig_atomic_t>(restore.size());
    }
    gInFd = inFd;
  }
  gOutFd = outFd;
  gOutFlags = outFlags;
  gRawModeOn = on ? 1 : 0;
}

bool rawModeOn() {
  return gRawModeOn != 0;
}

const struct termios& savedModes() {
  return gSavedModes;
}

int shutdownSignal() {
  return gShutdownSignal;
}

bool takeResized() {
  bool resized = gResized != 0;
  gResized = 0;
  return resized;
}

bool takeContinued() {
  bool continued = gContinued != 0;
  gContinued = 0;
  return continued;
}

int wakeFd() {
  return gWakePipe[0];
}

void drainWakeFd() {
  char drain[64];
  while (read(gWakePipe[0], drain, sizeof drain) > 0) {
  }
}

}  // namespace appgen
