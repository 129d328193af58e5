// Two boards and one desk, carried by the README's own rsync commands over a
// real sshd on 127.0.0.1, one per board, each with its host key, config and
// pid file in the scratch folder, the staff's key held to the board's inbox
// by rrsync. The boards' applications come from the real door.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "e2e_support.h"
#include "support/shell.h"
#include "tmux_session.h"

namespace appgen::e2e {
namespace {

namespace fs = std::filesystem;

// What the README writes for its example board, filled in by the test.
constexpr char kReadmeSsh[] = "ssh -p 22";
constexpr char kReadmeBoard[] = "appgen@board1.example.org";
constexpr char kReadmeCopy[] = "/var/lib/appgen-desk/boards/board1/";

// The two commands of the README's "Many boards", each joined from its
// continuation lines: the pull, then the push.
std::vector<std::string> readmeCommands() {
  std::ifstream readme(std::string(APPGEN_SOURCE_DIR) + "/README.md");
  std::vector<std::string> commands;
  std::string line;
  bool inSection = false;
  while (std::getline(readme, line)) {
    if (line.starts_with("### ")) inSection = line == "### Many boards";
    if (!inSection) continue;
    if (line.starts_with("    rsync ")) {
      commands.push_back(line.substr(4));
    } else if (!commands.empty() && commands.back().ends_with('\\')) {
      commands.back().pop_back();
      commands.back() += line.substr(line.find_first_not_of(' '));
    }
  }
  return commands;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << "the README's command lacks " << from << ": " << text;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

int unusedLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), size);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

bool listening(int port) {
  for (int i = 0; i < 500; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool up = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    if (up) return true;
    usleep(10000);
  }
  return false;
}

std::string userName() {
  const passwd* me = getpwuid(getuid());
  return me != nullptr ? me->pw_name : "root";
}

std::string mtimeOf(const fs::path& file) {
  struct stat st {};
  if (lstat(file.c_str(), &st) != 0) return "missing";
  return std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec);
}

// Every path under `root` whose name begins ".appgen" or ends ".tmp", and
// any log: what a carry must never bring.
std::vector<std::string> ownFilesUnder(const fs::path& root) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with(".appgen") || name.ends_with(".tmp") || name == "appgen.log")
      found.push_back(fs::relative(entry.path(), root).string());
  }
  return found;
}

class ManyBoards : public ScratchTest {
 protected:
  struct Board {
    std::string name;
    fs::path inbox;
    int port = 0;
    ChildProcess sshd;
  };

  void SetUp() override {
    ScratchTest::SetUp();
    ASSERT_EQ(run("ssh-keygen -q -t ed25519 -N '' -C staff -f " + quote((dir / "staff").string()) +
                  " && echo ok"),
              "ok\n");
    std::ofstream(dir / "ssh_config")
        << "IdentityFile " << (dir / "staff").string() << "\nIdentitiesOnly yes\n"
        << "UserKnownHostsFile " << (dir / "known_hosts").string()
        << "\nGlobalKnownHostsFile /dev/null\nStrictHostKeyChecking yes\nBatchMode yes\n";
    if (geteuid() == 0) fs::create_directories("/run/sshd");
  }

  // A board: its inbox, where the door saves, and its own sshd, which lets
  // the staff's key reach only that inbox.
  void startBoard(Board& board) {
    fs::path home = dir / board.name;
    board.inbox = home / "applications";
    fs::create_directories(home);
    ASSERT_EQ(run("ssh-keygen -q -t ed25519 -N '' -f " + quote((home / "host_key").string()) +
                  " && echo ok"),
              "ok\n");
    std::string key = readFile(dir / "staff.pub");
    std::ofstream(home / "authorized_keys")
        << "restrict,command=\"rrsync -no-del " << board.inbox.string() << "\" " << key;
    board.port = unusedLoopbackPort();
    std::ofstream(home / "sshd_config")
        << "Port " << board.port << "\nListenAddress 127.0.0.1\nHostKey "
        << (home / "host_key").string() << "\nPidFile " << (home / "sshd.pid").string()
        << "\nAuthorizedKeysFile " << (home / "authorized_keys").string()
        << "\nStrictModes no\nUsePAM no\nPasswordAuthentication no\n"
        << "KbdInteractiveAuthentication no\nPermitRootLogin prohibit-password\nAllowUsers "
        << userName() << "\n";
    std::string hostKey = readFile(home / "host_key.pub");
    std::ofstream(dir / "known_hosts", std::ios::app)
        << "[127.0.0.1]:" << board.port << " " << hostKey.substr(0, hostKey.rfind(' ')) << "\n";
    pid_t pid = fork();
    if (pid == 0) {
      int log = open((home / "sshd.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(log, 2);
      execl("/usr/sbin/sshd", "/usr/sbin/sshd", "-D", "-e", "-f", (home / "sshd_config").c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    board.sshd = ChildProcess(pid);
    ASSERT_TRUE(listening(board.port)) << readFile(home / "sshd.log");
  }

  // A caller of the board saves the Writer form through the real door.
  void callerSaves(const Board& board, const std::string& alias) {
    fs::path node = dir / (board.name + "-node");
    fs::create_directories(node / "tmp");
    std::ofstream(node / "door32.sys", std::ios::binary)
        << "0\r\n0\r\n38400\r\nTestBBS 1.0\r\n1\r\nAnn Example\r\n"
        << alias << "\r\n20\r\n45\r\n1\r\n3\r\n";
    TmuxSession session(node, "env -u LC_ALL -u COMSPEC LANG=C TMPDIR=tmp luit -encoding CP437 " +
                                  quote(APPGEN_BINARY) + " --door door32.sys --inbox " +
                                  quote(board.inbox.string()) + "; sleep 600");
    ASSERT_TRUE(session.waitForText(kVersionLine));
    ASSERT_TRUE(fillInTheWriterForm(session));
    session.keys("x");
    ASSERT_TRUE(session.waitForText(kVersionLine));
    session.keys("Down Down Down Down Down Enter");
    ASSERT_TRUE(session.waitForText("Press any key to return to DOS..."));
    session.keys("q");
    ASSERT_TRUE(session.waitFor([](const std::vector<std::string>& rows) {
      return rows[0].find("Press any key") == std::string::npos;
    }));
  }

  // The README's command, `which` (0 the pull, 1 the push), for `board`.
  void carry(const Board& board, int which) {
    std::vector<std::string> commands = readmeCommands();
    ASSERT_EQ(commands.size(), 2u) << "the README's two commands";
    std::string command = commands[static_cast<std::size_t>(which)];
    command =
        replaced(command, kReadmeSsh,
                 "ssh -F " + (dir / "ssh_config").string() + " -p " + std::to_string(board.port));
    command = replaced(command, kReadmeBoard, userName() + "@127.0.0.1");
    command = replaced(command, kReadmeCopy, (dir / "desk" / board.name).string() + "/");
    testing::ShellRun ran = testing::runShell(command + " 2>&1");
    ASSERT_EQ(ran.status, 0) << command << "\n" << ran.out;
  }

  std::string appgen(const std::string& args) const {
    return "env -u COMSPEC TZ=UTC LANG=C.UTF-8 LC_ALL=C.UTF-8 " + quote(APPGEN_BINARY) + " " + args;
  }
};

// Saved on two boards, judged on the staff's copy, carried back: the verdict
// stands in the board's own export, and nothing of the program's own goes
// either way. A save made after it makes the application new again.
TEST_F(ManyBoards, AVerdictGoesRoundTripOverSsh) {
  Board north{"north", {}, 0, {}}, south{"south", {}, 0, {}};
  ASSERT_NO_FATAL_FAILURE(startBoard(north));
  ASSERT_NO_FATAL_FAILURE(startBoard(south));
  ASSERT_NO_FATAL_FAILURE(callerSaves(north, "Nightowl"));
  ASSERT_NO_FATAL_FAILURE(callerSaves(south, "Redbird"));
  fs::path northApp = north.inbox / "Nightowl" / "writer.app";
  ASSERT_TRUE(fs::exists(north.inbox / ".appgen"));
  ASSERT_TRUE(fs::exists(north.inbox / "appgen.log"));
  // What a killed save leaves, before the door's next start sweeps it.
  testing::writeFile(north.inbox / "Nightowl" / ".appgen-writer.app.Killed.tmp", "half");

  fs::create_directories(dir / "desk");
  ASSERT_NO_FATAL_FAILURE(carry(north, 0));
  ASSERT_NO_FATAL_FAILURE(carry(south, 0));
  fs::path deskNorth = dir / "desk" / "north";
  EXPECT_EQ(readFile(deskNorth / "Nightowl" / "writer.app"), readFile(northApp));
  EXPECT_EQ(mtimeOf(deskNorth / "Nightowl" / "writer.app"), mtimeOf(northApp));
  EXPECT_EQ(ownFilesUnder(deskNorth), std::vector<std::string>{});
  struct stat st {};
  ASSERT_EQ(stat((deskNorth / "Nightowl" / "writer.app").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The verdict, on the desk over both copies: Nightowl is the older save.
  TmuxSession desk(dir / "desk", appgen("--review north south") + "; sleep 60");
  ASSERT_TRUE(desk.waitForText("Redbird"));
  ASSERT_TRUE(desk.waitFor([](const std::vector<std::string>& rows) {
    return rows[6].find("Nightowl") != std::string::npos &&
           rows[6].find("north") != std::string::npos;
  })) << desk.text()[6];
  desk.keys("Down a");
  ASSERT_TRUE(desk.waitForText("Note for accepted, Nightowl via door, writer:"));
  desk.literal("welcome");
  desk.keys("Enter");
  ASSERT_TRUE(desk.waitForText("Nightowl via door, writer.app: accepted"));
  desk.keys("q");
  // What a killed verdict's write leaves in the copy.
  testing::writeFile(deskNorth / "Nightowl" / ".appgen-writer.review.Killed.tmp", "half");
  fs::create_directories(deskNorth / ".appgen" / "commands");

  std::string boardOwn = run("cd " + quote(north.inbox.string()) + " && find .appgen | sort");
  ASSERT_NO_FATAL_FAILURE(carry(north, 1));
  ASSERT_NO_FATAL_FAILURE(carry(south, 1));
  EXPECT_EQ(mtimeOf(north.inbox / "Nightowl" / "writer.review"),
            mtimeOf(deskNorth / "Nightowl" / "writer.review"));
  EXPECT_FALSE(fs::exists(south.inbox / "Redbird" / "writer.review"));
  EXPECT_FALSE(fs::exists(north.inbox / "Nightowl" / ".appgen-writer.review.Killed.tmp"));
  EXPECT_EQ(run("cd " + quote(north.inbox.string()) + " && find .appgen | sort"), boardOwn);
  ASSERT_EQ(stat((north.inbox / "Nightowl" / "writer.review").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The board's own export: the verdict stands there.
  const std::string atBoard = "cd " + quote((dir / "north").string()) + " && ";
  std::string accepted = run(atBoard + appgen("--export csv --state accepted applications"));
  EXPECT_NE(accepted.find("Nightowl"), std::string::npos) << accepted;
  EXPECT_NE(accepted.find("welcome"), std::string::npos) << accepted;

  // The caller saves again; the next pull makes it new on the desk again,
  // and the verdict already given is kept.
  std::string text = readFile(northApp);
  text.replace(text.find("Duluth MN"), 9, "Duluth, MN");
  saveAsTheDoorDoes(northApp, text);
  ASSERT_NO_FATAL_FAILURE(carry(north, 0));
  const std::string atDesk = "cd " + quote((dir / "desk").string()) + " && ";
  std::string fresh = run(atDesk + appgen("--export csv --state new north"));
  EXPECT_NE(fresh.find("Nightowl"), std::string::npos) << fresh;
  EXPECT_NE(readFile(deskNorth / "Nightowl" / "writer.review").find("welcome"), std::string::npos);
}

}  // namespace
}  // namespace appgen::e2e
