/*
 * Runs the staff's command after each verdict kept, through one queue per inbox. kept() packs the
 * verdict into a single line of quoted fields and notifies the inbox's queue; the function given
 * to that queue unpacks the line into the command's environment and log line. The inbox contents
 * are held by reference, so they must outlive this object.
 */
#include "desk/on_verdict.h"

#include <array>
#include <filesystem>

#include "console/model/cp437.h"
#include "desk/export.h"
#include "inbox/layout.h"
#include "inbox/quoting.h"

namespace appgen {

namespace {

// Folds "." and ".." by text alone, without following links; a failure gives an empty path rather
// than an exception.
std::string absolute(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::absolute(path, ignored).lexically_normal().string();
}

// A notice's fields, each quoted, a blank apart: what the runner is told of
// a verdict, since it holds only what the desk knew when it started.
enum Field { kVerdict, kAlias, kKind, kFile, kNote, kFieldCount };

std::string noticeOf(const std::array<std::string, kFieldCount>& fields) {
  std::string notice;
  for (const std::string& field : fields) notice += (notice.empty() ? "" : " ") + quoteText(field);
  return notice;
}

// Undoes noticeOf(), by position: a field that cannot be read ends the loop, and it and those
// after it are not filled from the notice.
std::array<std::string, kFieldCount> fieldsOf(std::string_view notice) {
  std::array<std::string, kFieldCount> fields;
  for (std::string& field : fields) {
    if (!takeQuotedText(notice, field)) break;
    if (notice.starts_with(' ')) notice.remove_prefix(1);
  }
  return fields;
}

}  // namespace

OnVerdict::OnVerdict(std::vector<std::string> words, int limitMs, const std::string& logFile,
                     const InboxContents& contents)
    : words_(std::move(words)),
      limitMs_(limitMs),
      logFile_(logFile.empty() ? std::string() : absolute(logFile)),
      contents_(contents) {}

CommandQueue& OnVerdict::queueOf(std::size_t source) {
  // An inbox's queue is made at its first verdict and reused for later ones.
  std::unique_ptr<CommandQueue>& queue = queues_[source];
  if (queue) return *queue;
  const InboxSource& inbox = contents_.inboxes[source];
  std::string log = logFile_.empty() ? absolute(inbox.path) + "/" + kLogName : logFile_;
  // Words and limit are captured by copy, so the function does not lean on this object's members.
  auto make = [words = words_, limitMs = limitMs_](std::string_view notice) {
    std::array<std::string, kFieldCount> f = fieldsOf(notice);
    DetachedCommand command;
    command.words = words;
    command.environment = {{"APPGEN_VERDICT", f[kVerdict]},
                           {"APPGEN_ALIAS", f[kAlias]},
                           {"APPGEN_KIND", f[kKind]},
                           {"APPGEN_FILE", f[kFile]},
                           {"APPGEN_NOTE", f[kNote]}};
    command.logHead = "mode=desk on-verdict alias=" + quoteText(f[kAlias]) +
                      " kind=" + quoteText(f[kKind]) + " verdict=" + f[kVerdict];
    command.limitMs = limitMs;
    return command;
  };
  queue =
      std::make_unique<CommandQueue>(make, SessionLog(log, false), commandSlotsIn(inbox.fd->get()));
  return *queue;
}

void OnVerdict::kept(const Application& a, const Verdict& verdict) {
  const InboxSource& inbox = contents_.inboxes[a.folder->source];
  // The path as the file system has it: the inbox as named, the rest the program's own.
  std::string file = absolute(inbox.path) + "/" + a.folder->name + "/" + a.fileName;
  // The order here must be that of Field, since the fields carry no names in the notice.
  queueOf(a.folder->source)
      .notify(noticeOf({std::string(stateName(verdict.state)), utf8FromCp437(a.folder->caller),
                        kindName(a), file, utf8FromCp437(verdict.note)}));
}

}  // namespace appgen
