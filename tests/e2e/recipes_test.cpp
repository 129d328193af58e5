// The README's --on-save recipes, run as the program runs them, with a
// caller's alias that would do harm anywhere but in data: the mail goes to a
// stub mail(1) on PATH, the post to a local HTTP listener. Nothing reaches
// the network.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "e2e_support.h"
#include "support/shell.h"
#include "tmux_session.h"

namespace appgen::e2e {
namespace {

namespace fs = std::filesystem;

// What a caller might type as a handle, to break out of a command or a quote.
constexpr char kHostileAlias[] = "Zed\"; $(touch pwned) `id` ' \\ ~!rm";

std::string recipe(const char* name) {
  return std::string(APPGEN_SOURCE_DIR) + "/examples/" + name;
}

std::string hookEnvironment() {
  return "APPGEN_ALIAS=" + quote(kHostileAlias) +
         " APPGEN_KIND=writer APPGEN_FILE=/srv/in/Zed-1/writer.app APPGEN_NODE=2";
}

class Recipes : public ScratchTest {};

// A stub mail(1) in `bin` that keeps its arguments and its mail in `sent`.
void stubMail(const fs::path& bin, const fs::path& sent) {
  fs::create_directory(bin);
  {
    std::ofstream stub(bin / "mail");
    stub << "#!/bin/sh\n{ for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; echo; cat; } > "
         << quote(sent.string()) << ".new\nmv " << quote(sent.string()) << ".new "
         << quote(sent.string()) << "\n";
  }
  fs::permissions(bin / "mail", fs::perms::owner_all);
}

TEST_F(Recipes, TheMailHasAFixedSubjectAndTheAliasOnlyInItsBody) {
  fs::path bin = dir / "bin", sent = dir / "sent";
  stubMail(bin, sent);
  testing::ShellRun run = testing::runShell(
      "cd " + quote(dir.string()) + " && env PATH=" + quote(bin.string()) + ":/usr/bin:/bin " +
      hookEnvironment() + " " + quote(recipe("on-save-mail.sh")) + " staff@example.org 2>&1");
  EXPECT_EQ(run.status, 0) << run.out;
  std::string mail = readFile(sent);
  EXPECT_EQ(mail.substr(0, mail.find("\n\n") + 2),
            "[-s]\n[New KVR application]\n[staff@example.org]\n\n");
  EXPECT_NE(mail.find("\n    " + std::string(kHostileAlias) + "\n"), std::string::npos) << mail;
  EXPECT_NE(mail.find("File: /srv/in/Zed-1/writer.app\n"), std::string::npos) << mail;
  EXPECT_FALSE(fs::exists(dir / "pwned"));
}

// The verdict's mail to the staff: a fixed subject, the alias and the note
// (which the staff typed) in the body alone, each on a line of its own.
TEST_F(Recipes, TheVerdictMailCarriesTheAliasAndTheNoteAsData) {
  fs::path bin = dir / "bin", sent = dir / "sent";
  stubMail(bin, sent);
  const std::string note = "Welcome! Subject: x\nBcc: all@example.org $(touch pwned2)";
  testing::ShellRun run = testing::runShell(
      "cd " + quote(dir.string()) + " && env PATH=" + quote(bin.string()) + ":/usr/bin:/bin " +
      "APPGEN_VERDICT=accepted APPGEN_ALIAS=" + quote(kHostileAlias) +
      " APPGEN_KIND=writer APPGEN_FILE=/srv/in/Zed-1/writer.app APPGEN_NOTE=" + quote(note) + " " +
      quote(recipe("on-verdict-mail.sh")) + " staff@example.org 2>&1");
  EXPECT_EQ(run.status, 0) << run.out;
  std::string mail = readFile(sent);
  EXPECT_EQ(mail.substr(0, mail.find("\n\n") + 2),
            "[-s]\n[KVR application verdict]\n[staff@example.org]\n\n");
  EXPECT_NE(mail.find("accepted, on a writer application from:\n\n    " +
                      std::string(kHostileAlias) + "\n"),
            std::string::npos)
      << mail;
  EXPECT_NE(mail.find("\n    Welcome! Subject: xBcc: all@example.org $(touch pwned2)\n"),
            std::string::npos)
      << "the note on one line of its own: " << mail;
  EXPECT_FALSE(fs::exists(dir / "pwned"));
  EXPECT_FALSE(fs::exists(dir / "pwned2"));
}

TEST_F(Recipes, TheWebHookPostCarriesTheAliasAsData) {
  fs::path posted = dir / "posted", config = dir / "hook.curl";
  std::string listener = std::string(APPGEN_SOURCE_DIR) + "/tests/e2e/webhook_listener.py";
  // The listener prints its port and serves one post in the background.
  std::string port =
      testing::runShell("cd " + quote(dir.string()) + " && (python3 " + quote(listener) + " " +
                        quote(posted.string()) +
                        " > port & ) ; for i in $(seq 100); do [ -s port ] && break; "
                        "sleep 0.05; done; cat port")
          .out;
  ASSERT_FALSE(port.empty());
  port.pop_back();
  std::ofstream(config) << "url = \"http://127.0.0.1:" << port << "/hooks/secret\"\n";
  testing::ShellRun run = testing::runShell(
      "cd " + quote(dir.string()) + " && env " + hookEnvironment() + " " +
      quote(recipe("on-save-webhook.sh")) + " " + quote(config.string()) + " 2>&1");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(readFile(posted), "application/x-www-form-urlencoded\nNew writer application from " +
                                  std::string(kHostileAlias) + " on node 2");
  EXPECT_FALSE(fs::exists(dir / "pwned"));
}

}  // namespace
}  // namespace appgen::e2e
