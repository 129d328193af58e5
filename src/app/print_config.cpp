// --print-config: the built-in group written out as a configuration to
// start a group's own from.
#include <fcntl.h>
#include <sys/stat.h>
#include <toml++/toml.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "app/config_file.h"
#include "console/model/cp437.h"
#include "console/runtime/unique_fd.h"
#include "screens/group_limits.h"
#include "screens/title.h"

namespace appgen {

namespace {

constexpr char kConfigName[] = "appgen.toml";
constexpr char kLogoName[] = "logo.ans";

// A code page 437 text as a TOML string, quoted by the TOML library.
std::string quoted(std::string_view cp437) {
  // TOML is UTF-8, so the text is converted first; the library then escapes what would otherwise
  // end or break the string, such as a quote or a backslash.
  std::ostringstream out;
  out << toml::value<std::string>(utf8FromCp437(cp437));
  return out.str();
}

// Writes `text` as `name` in the open folder: by a temporary name, flushed,
// then linked to its name, which fails rather than replace a file there.
bool writeNew(int folder, const std::string& name, const std::string& text, std::string& why) {
  // The process number keeps two runs at once apart: process 812 writes logo.ans as
  // .appgen-logo.ans.812.tmp.
  std::string temp = ".appgen-" + name + "." + std::to_string(getpid()) + ".tmp";
  UniqueFd fd(
      openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!fd) {
    why = std::strerror(errno);
    return false;
  }
  // A write that takes only part of the text counts as a failure, so a cut-off file never gets the
  // real name.
  bool ok = write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
            fsync(fd.get()) == 0;
  if (!ok) why = std::strerror(errno);
  // The close comes first in the condition so that it runs even after a failed write; its error is
  // told only if nothing failed before it, which keeps the first reason.
  if (!fd.close() && ok) {
    why = std::strerror(errno);
    ok = false;
  }
  if (ok && linkat(folder, temp.c_str(), folder, name.c_str(), 0) != 0) {
    why = errno == EEXIST ? "it is already there" : std::strerror(errno);
    ok = false;
  }
  // Runs after success and failure alike: once linked, the file lives on under its real name, and
  // otherwise nothing is left behind. A failed open has returned earlier, so a file that already
  // had the temporary name is not removed.
  unlinkat(folder, temp.c_str(), 0);
  return ok;
}

}  // namespace

// Builds the file as text, since its comments are part of what the reader gets. The order matters:
// in TOML a key belongs to the last header above it, so a table's keys must all be added before
// the next header.
std::string configText(const Group& g, const std::string& logoName) {
  std::string t =
      "# Application Generator: the texts of one group's generator. Start from\n"
      "# this file, change what is your group's, and run appgen --config FILE.\n"
      "# Texts are UTF-8 here, and each must be in code page 437. Every key is\n"
      "# the group's to give, but those marked \"may be left out\", which then\n"
      "# keep the text this file was written with.\n"
      "\n"
      "[group]\n";
  // A text's line, with its limit as the comment.
  auto line = [&t](GroupText text, const std::string& value) {
    t += std::string(textLimit(text).key) + " = " + quoted(value) + "  # " + limitComment(text) +
         "\n";
  };
  line(GroupText::Initials, g.initials);
  t += "name = " + quoted(g.fullName) + "\n";  // shown nowhere: the group's name for itself
  t += "# The version line may be left out.\n";
  line(GroupText::VersionLine, g.versionLine);
  t += "logo = " + quoted(logoName) + "  # beside this file: " + std::to_string(kLogoLineCount) +
       " lines of ANSI art, or 17 of art alone\n";
  line(GroupText::UploadLine, g.uploadLine);
  std::string word(countWord(kGeneralQuestionCount));
  t += "\n# The questions every kind asks may be left out, each key or the whole.\n"
       "[questions]\n# The " +
       word + " general questions, up to " + std::to_string(kQuestionWidth) +
       " characters each.\ngeneral = [\n";
  // TOML allows a comma after an array's last item, so the last label needs no case of its own.
  for (const std::string& label : g.generalLabels) t += "  " + quoted(questionText(label)) + ",\n";
  t += "]\nother_affiliations = " + quoted(questionText(g.otherAffiliationsLabel)) +
       "  # every kind's third question\n";
  std::string kinds(countWord(kMinKinds)), most(countWord(kMaxKinds));
  // The cast matters because toupper is undefined for a negative char; only the first letter
  // changes, as the word opens a sentence.
  kinds[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(kinds[0])));
  t += "\n# " + kinds + " to " + most + " kinds, in the menu's order; Quit follows the last.\n";
  for (const KindTexts& k : g.kinds) {
    // Each double-bracket header starts a new item of the array, so the order of this loop is the
    // order of the kinds in the file.
    t += "\n[[kinds]]\n";
    line(GroupText::MenuLabel, k.menuLabel);
    line(GroupText::Title, k.title);
    line(GroupText::SectionHeader, k.sectionHeader);
    t += "questions = [";
    for (std::size_t q = 0; q < k.specificLabels.size(); ++q) {
      // The comma goes before each question but the first, so three give [a, b, c] and none gives
      // [].
      t += (q > 0 ? ", " : "") + quoted(questionText(k.specificLabels[q]));
    }
    t += "]\n";
    t += "file = " + quoted(k.fileName) + "  # a plain 8.3 name\n";
  }
  t += "\n# Exactly " + std::string(countWord(kBoardCount)) +
       " boards: the rows of the board list.\n";
  for (const Board& b : g.boards) {
    t += "\n[[boards]]\n";
    line(GroupText::BoardName, b.name);
    line(GroupText::AreaCode, b.areaCode);
    line(GroupText::Sysop, b.sysop);
  }
  t += "\n# What a door caller is told of the staff's verdicts, with --tell-callers.\n"
       "# It may be left out, each key or the whole.\n"
       "[verdicts]\n";
  line(GroupText::ToldTitle, g.verdicts.title);
  line(GroupText::ToldIntro, g.verdicts.intro);
  line(GroupText::ToldAccepted, g.verdicts.accepted);
  line(GroupText::ToldDeclined, g.verdicts.declined);
  line(GroupText::ToldHeld, g.verdicts.held);
  return t;
}

// Gives 0 when both files are written and 2 on any failure, with the reason on stderr. The folder
// is opened once and both files are made relative to that descriptor, so they land in the same
// folder even if the path is renamed meanwhile.
int printConfig(const std::string& path) {
  // Makes only the last folder of the path; its parents must exist. A plain file of that name also
  // gives EEXIST and passes here, and O_DIRECTORY in the open below turns it away.
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "appgen: cannot make %s: %s\n", path.c_str(), std::strerror(errno));
    return 2;
  }
  UniqueFd folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder) {
    std::fprintf(stderr, "appgen: cannot open %s: %s\n", path.c_str(),
                 errno == ELOOP || errno == ENOTDIR ? "it is not a folder" : std::strerror(errno));
    return 2;
  }
  // Neither is written when either is there.
  for (const char* name : {kConfigName, kLogoName}) {
    struct stat st {};
    // Links are not followed, so even one that points nowhere counts as there. A file that appears
    // after this look is still not replaced, because linkat in writeNew fails on it.
    if (fstatat(folder.get(), name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      std::fprintf(stderr, "appgen: %s/%s is already there; it is not replaced\n", path.c_str(),
                   name);
      return 2;
    }
  }
  const Group& g = builtInGroup();
  std::string why, logo, failed;
  // The logo stays in its own bytes, not turned into UTF-8 like the configuration's texts. Each
  // line gets the CR and LF that linesOf takes off when a logo is read.
  for (const std::string& line : g.logoLines) logo += line + "\r\n";
  // The logo goes first, so a configuration is never written without the logo it names; if the
  // logo fails, the configuration is not tried.
  if (!writeNew(folder.get(), kLogoName, logo, why)) {
    failed = kLogoName;
  } else if (!writeNew(folder.get(), kConfigName, configText(g, kLogoName), why)) {
    failed = kConfigName;
  }
  if (!failed.empty()) {
    std::fprintf(stderr, "appgen: cannot write %s/%s: %s\n", path.c_str(), failed.c_str(),
                 why.c_str());
    return 2;
  }
  return 0;
}

}  // namespace appgen
