// Hostile input on a pseudo-terminal: the program keeps working, and no byte
// of it reaches a file wrongly.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "e2e_support.h"
#include "pty_program.h"
#include "tmux_session.h"

namespace appgen::e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Feeds the real program damaged, oversized or badly timed input through a terminal and then
// checks what was saved in artist.app. The tests wait for the version line, press Enter to open
// the artist form and answer its eleven questions. They read the file only after "Press any key to
// continue..." shows, since that prompt is their sign that the form is finished.
class HostileInput : public ScratchTest {
 protected:
  // Waits for `text` in what the program sends; false after `seconds`.
  static bool expect(PtyProgram& program, const std::string& text, double seconds = 20) {
    return program.readUntilText(text, seconds);
  }
};

TEST_F(HostileInput, TenMegabytePasteIntoAField) {
  PtyProgram program(dir);
  ASSERT_TRUE(expect(program, kVersionLine));
  program.send("\r");
  ASSERT_TRUE(expect(program, "KVR Artist Application"));
  // The paste, while reading everything the program sends meanwhile.
  const std::string chunk(64 * 1024, 'p');
  std::size_t bells = 0, sent = 0;
  std::string out;
  // Output has to be drained while sending: a pseudo-terminal buffers little, so a program blocked
  // on writing its bells would stop reading the paste.
  while (sent < 10 * 1024 * 1024) {
    sent += program.sendSome(chunk, out);
  }
  auto pasted = Clock::now();
  program.send("\r");  // the next key: the answer is taken and question 2 comes
  for (int q = 2; q <= 11; ++q) program.send("a\r");
  ASSERT_TRUE(expect(program, "Press any key to continue...", 60)) << "no longer responding";
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - pasted).count();
  // Only output that arrived during the paste is counted; what expect() reads later is not in
  // `out`.
  for (char c : out) bells += c == '\a';
  std::cout << "10 MB paste: " << bells << " bells; the rest of the form " << ms
            << " ms after it\n";
  // The paste is at least 10,485,760 characters and the field keeps 255, so one bell per refused
  // character would give over ten million.
  EXPECT_LT(bells, 1000u) << "bells must be merged, not one per refused character";
  std::string file = readFile(dir / "artist.app");
  EXPECT_EQ(fileLine(file, 3), "Handle                  : " + std::string(255, 'p'));
  EXPECT_EQ(fileLine(file, 4), "Full Real Name          : a");
}

struct InputCase {
  const char* name;
  std::string typed;
  std::string stored;
  std::string afterPause{};  // typed after a pause longer than the Escape delay
};

TEST_F(HostileInput, StrayBytesNeverReachTheFile) {
  std::string controls;
  // Skips Ctrl-C, backspace, tab, line feed, carriage return and Escape, which can act as keys;
  // the other 25 control bytes go into one answer.
  for (int b = 1; b < 32; ++b) {
    if (b != 3 && b != 8 && b != 9 && b != 10 && b != 13 && b != 27)
      controls += static_cast<char>(b);
  }
  std::string storm;
  // 8,000 complete sequences; the "s" typed after them is stored only if the parser is back to
  // reading plain text.
  for (int i = 0; i < 2000; ++i) storm += "\x1b[99~\x1b[1;2;3;4X\x1b[<0;5;5M\x1b[?1;2c";
  // Entry i answers question i + 1, so there must be exactly eleven, in step with `lines` below.
  // Some literals are split because a hex escape would swallow a following "b", and the NUL case
  // gives its length because a plain C string would end at the NUL.
  const InputCase cases[] = {
      {"overlong encoding",
       "a\xc0\xaf"
       "b",
       "ab"},
      {"a surrogate",
       "a\xed\xa0\x80"
       "b",
       "ab"},
      {"bytes that are never UTF-8",
       "a\xff\xfe"
       "b",
       "ab"},
      {"NUL", std::string("x\0y", 3), "xy"},
      {"every other C0 control byte", "c" + controls + "d", "cd"},
      {"a character code page 437 lacks",
       "\xe2\x82\xac"
       "e",
       "e"},
      {"code page 437 letters", "\xc3\xa9t\xc3\xa9", "\x82t\x82"},
      {"half an escape sequence, then a pause", "\x1b[1;", "h", "h"},
      {"a storm of unknown sequences", storm + "s", "s"},
      {"keys that beep", "\x1bOA\x1b[5~j", "j"},
      {"DEL and backspace", "kq\x7f", "k"},
  };
  PtyProgram program(dir);
  ASSERT_TRUE(expect(program, kVersionLine));
  program.send("\r");
  ASSERT_TRUE(expect(program, "KVR Artist Application"));
  for (const InputCase& c : cases) {
    std::string out;
    std::size_t sent = 0;
    while (sent < c.typed.size()) sent += program.sendSome(c.typed.substr(sent), out);
    if (!c.afterPause.empty()) {
      // Without the pause, "h" would complete the pending sequence as ESC [ 1 ; h and nothing
      // would be stored.
      program.readUntilQuiet(300);  // longer than the ESC delay
      program.send(c.afterPause);
    }
    program.send("\r");
  }
  ASSERT_TRUE(expect(program, "Press any key to continue..."));
  std::string file = readFile(dir / "artist.app");
  const int lines[11] = {3, 4, 5, 6, 7, 8, 9, 10, 14, 15, 16};
  for (int i = 0; i < 11; ++i) {
    std::string line = fileLine(file, lines[i]);
    // The label is padded to 24 columns and followed by ": ", so the answer starts at offset 26; a
    // shorter line makes substr throw, which also fails the test.
    EXPECT_EQ(line.substr(26), cases[i].stored) << cases[i].name;
  }
}

TEST_F(HostileInput, ResizingDuringAFormKeepsEveryAnswer) {
  // The trailing sleep keeps the tmux pane open if the program exits, so its last screen can still
  // be read.
  TmuxSession session(
      dir, "env -u COMSPEC LANG=C.UTF-8 LC_ALL=C.UTF-8 " + quote(APPGEN_BINARY) + "; sleep 600");
  ASSERT_TRUE(session.waitForText(kVersionLine));
  session.keys("Enter");
  ASSERT_TRUE(session.waitForText("KVR Artist Application"));
  // Three answers are entered, but "part" has no Enter, so the resize hits a half-typed fourth
  // answer.
  session.literal("Nightowl\rAnn Example\r01/02/75\rpart");
  ASSERT_TRUE(session.waitForText("part"));
  session.tmux("resize-window -t main -x 60 -y 20");
  ASSERT_TRUE(session.waitForText("This window is 60 x 20."));
  EXPECT_TRUE(session.waitForText("Application Generator needs 80 x 24.", 1));
  session.literal("ial");  // typed while the window is too small: kept for later
  session.tmux("resize-window -t main -x 80 -y 25");
  ASSERT_TRUE(session.waitForText("Handle                  : Nightowl"));
  auto text = session.text();
  EXPECT_NE(text[6].find("Full Real Name          : Ann Example"), std::string::npos);
  EXPECT_NE(text[7].find("Birthdate (xx/xx/xx)    : 01/02/75"), std::string::npos);
  // "part" from before the shrink and "ial" typed during it must join into one answer.
  ASSERT_TRUE(session.waitForText("Sex (M/F)               : partial"));
  session.literal("\r5\r6\r7\r8\r9\r10\r11\r");
  ASSERT_TRUE(session.waitForText("Press any key to continue..."));
  std::string file = readFile(dir / "artist.app");
  EXPECT_EQ(fileLine(file, 3), "Handle                  : Nightowl");
  EXPECT_EQ(fileLine(file, 6), "Sex (M/F)               : partial");
}

#if defined(__linux__)
TEST_F(HostileInput, AThousandLongestFormsUseTheSameMemoryAndFiles) {
  PtyProgram program(dir);
  ASSERT_TRUE(expect(program, kVersionLine));
  std::string keys = "\r";
  // Opens the form, then gives eleven answers of 255 letters, "A" for the first through "K" for
  // the last: 2,817 bytes a form.
  for (int q = 0; q < 11; ++q) keys += std::string(255, static_cast<char>('A' + q)) + "\r";
  std::string firstFile;
  long rssAfterFew = 0;
  for (int form = 1; form <= 1000; ++form) {
    std::string out;
    std::size_t sent = 0;
    while (sent < keys.size()) sent += program.sendSome(keys.substr(sent), out);
    ASSERT_TRUE(expect(program, "Press any key to continue...")) << "form " << form;
    program.send("x");
    ASSERT_TRUE(expect(program, kVersionLine)) << "form " << form;
    // The baseline is taken after ten forms, so that one-time allocations are already in it.
    if (form == 10) {
      firstFile = readFile(dir / "artist.app");
      rssAfterFew = procStatus(program.pid(), "VmRSS:");
    }
  }
  // Saving the same answers again must replace the file, not add to it.
  EXPECT_EQ(readFile(dir / "artist.app"), firstFile);
  EXPECT_EQ(fileLine(firstFile, 16), "Other Affiliations      : " + std::string(255, 'K'));
#if !defined(APPGEN_SANITIZED)
  // A steady leak of 100 bytes a form would add about 97 KiB over the remaining 990 forms, above
  // the 64 KiB allowed.
  long rss = procStatus(program.pid(), "VmRSS:");
  // Under the sanitizers the allocator keeps freed memory on purpose, so only
  // the plain build's figure says anything.
  EXPECT_LE(rss - rssAfterFew, 64)
      << rssAfterFew << " KiB after 10 forms, " << rss << " after 1,000";
#else
  (void)rssAfterFew;
#endif
  // Only artist.app may remain; a leftover temporary file would raise the count.
  int entries = 0;
  for ([[maybe_unused]] auto& entry : fs::directory_iterator(dir)) ++entries;
  EXPECT_EQ(entries, 1);
}
#endif

}  // namespace
}  // namespace appgen::e2e
