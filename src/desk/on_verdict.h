// --on-verdict COMMAND: the staff's command, run after each verdict the desk
// keeps, told which verdict on what: by the runners of the staff's commands
// (one at a time, within each inbox's slots), a queue for each inbox, whose
// log the lines go to.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "desk/inbox_reader.h"
#include "inbox/command_queue.h"

namespace appgen {

class OnVerdict {
 public:
  // `words`, ended after `limitMs`, for the applications of `contents`;
  // each line goes to `logFile`, or when it is empty to appgen.log in the
  // application's inbox.
  OnVerdict(std::vector<std::string> words, int limitMs, const std::string& logFile,
            const InboxContents& contents);

  // `verdict` was kept on `application`: its command runs, with
  // APPGEN_VERDICT, APPGEN_ALIAS, APPGEN_KIND, APPGEN_FILE and APPGEN_NOTE
  // (texts in UTF-8).
  void kept(const Application& application, const Verdict& verdict);

 private:
  CommandQueue& queueOf(std::size_t source);

  std::vector<std::string> words_;
  int limitMs_;
  std::string logFile_;
  const InboxContents& contents_;
  std::map<std::size_t, std::unique_ptr<CommandQueue>> queues_;
};

}  // namespace appgen
