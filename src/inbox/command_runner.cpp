/*
 * Forks a command with its output on a pipe, then waits in one poll loop on that pipe, on the
 * child-signal descriptor and on a descriptor of the caller's. The loop ends when the command is
 * reaped and nothing it started remains, or at the deadline; what is left then is killed, and the
 * outcome goes into a CommandRun, which commandLogTail turns into log fields. Since the loop reaps
 * any child, the calling process must have no others whose status it needs.
 */
#include "inbox/command_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "console/runtime/clock.h"
#include "console/runtime/strays.h"
#include "inbox/quoting.h"

namespace appgen {

namespace {

void onto(int fd, int target) {
  if (fd != target) dup2(fd, target);
}

[[noreturn]] void execCommand(const DetachedCommand& command, int output) {
  setpgid(0, 0);  // a group of its own, so that all it starts ends with it
  int null = open("/dev/null", O_RDONLY);
  onto(null, 0);
  onto(output, 1);
  onto(output, 2);
  // Comes after the three descriptors are in place, as it closes everything from 3 up, the pipe's
  // first descriptor included.
  startAfresh(3);
  for (const auto& [name, value] : command.environment) setenv(name.c_str(), value.c_str(), 1);
  std::vector<char*> argv;
  argv.reserve(command.words.size() + 1);
  for (const std::string& word : command.words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  // Returns only on failure; the reason then goes to descriptor 2, which is the pipe by now.
  // `words` must not be empty.
  execvp(argv[0], argv.data());
  std::string said = "cannot run " + command.words[0] + ": " + std::strerror(errno) + "\n";
  [[maybe_unused]] ssize_t n = write(2, said.data(), said.size());
  // Not exit(), which would flush stdio buffers copied from the parent and run its exit handlers.
  _exit(127);
}

// Whether anything the command started is still running: on Linux any
// child at all (what left the group has come back); elsewhere its group.
bool anythingLeft(pid_t group) {
#if defined(__linux__)
  (void)group;
  return !ownChildren().empty();
#else
  return kill(-group, 0) == 0;
#endif
}

// `fd` must be non-blocking, or the read after the last byte would hang.
void drain(int fd) {
  char bytes[256];
  while (read(fd, bytes, sizeof bytes) > 0) {
  }
}

}  // namespace

std::string commandLogTail(const CommandRun& run) {
  if (!run.started) return run.end;
  std::string output = run.output;
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  return run.end + " ms=" + std::to_string(run.ms) + " output=" + quoteText(output) +
         (run.leftEnded ? " left=ended" : "");
}

CommandRun runToItsEnd(const DetachedCommand& command, int childEnded, int other,
                       const std::function<bool()>& onOther) {
  CommandRun run;
  std::int64_t start = monotonicMs(), deadline = start + command.limitMs;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) {
    run.end = "end=\"cannot start\" why=" + quoteText(std::strerror(errno));
    run.started = false;
    return run;
  }
  fcntl(pipeFds[0], F_SETFD, FD_CLOEXEC);
  // Only this end is non-blocking: the command's end has flags of its own, so its writes still
  // wait for room.
  fcntl(pipeFds[0], F_SETFL, fcntl(pipeFds[0], F_GETFL) | O_NONBLOCK);
  pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    execCommand(command, pipeFds[1]);
  }
  // While this copy of the write end stayed open, the pipe could never report its end.
  close(pipeFds[1]);
  if (child < 0) {
    run.end = "end=\"cannot start\" why=" + quoteText(std::strerror(errno));
    run.started = false;
    close(pipeFds[0]);
    return run;
  }
  bool open = true, reaped = false;
  int status = 0;
  for (;;) {
    // Every child that ended is reaped: the command, and what came back.
    for (pid_t pid; (pid = waitpid(-1, reaped ? nullptr : &status, WNOHANG)) > 0;) {
      // Until the command is reaped each status overwrites the last, so the one kept is the
      // command's; later ones are not stored.
      if (pid == child) reaped = true;
    }
    if (reaped && !anythingLeft(child)) break;
    std::int64_t left = deadline - monotonicMs();
    if (left <= 0) break;
    // poll skips an entry whose descriptor is -1; a pipe at its end, left in, would wake it again
    // and again.
    struct pollfd p[3] = {
        {open ? pipeFds[0] : -1, POLLIN, 0}, {childEnded, POLLIN, 0}, {other, POLLIN, 0}};
    // A timeout or an interrupting signal goes back to the top, where children are reaped and the
    // deadline is checked.
    if (poll(p, 3, static_cast<int>(left)) <= 0) continue;
    if (p[0].revents != 0) {
      char buffer[4096];
      ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
      if (n > 0) {
        // With 4000 bytes kept and 300 read, min(300, 96) adds 96; once full it adds 0, but
        // reading goes on so that the command does not block on a full pipe.
        std::size_t keep =
            std::min(static_cast<std::size_t>(n), kDetachedOutputKept - run.output.size());
        run.output.append(buffer, keep);  // the rest is read and let go
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        open = false;
      }
    }
    if (p[1].revents != 0) drain(childEnded);
    if (p[2].revents != 0 && !onOther()) other = -1;
  }
  bool timedOut = !reaped;
  if (!reaped || anythingLeft(child)) {
    // The limit: the command's group goes, then whatever left it.
    run.leftEnded = reaped;
    // The child makes its group itself, so at a very short limit there may be none yet; the kill
    // by pid below reaches it then.
    kill(-child, SIGKILL);
    if (!reaped) {
      kill(child, SIGKILL);
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    }
    endOwnChildren();
  }
  close(pipeFds[0]);
  run.end = timedOut              ? "end=\"timed out\""
            : WIFSIGNALED(status) ? "end=signal signal=" + std::to_string(WTERMSIG(status))
                                  : "end=exit status=" + std::to_string(WEXITSTATUS(status));
  run.ms = monotonicMs() - start;
  return run;
}

}  // namespace appgen
