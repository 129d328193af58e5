#include "door/on_save.h"

#include "inbox/quoting.h"

namespace appgen {

void runOnSave(const std::vector<std::string>& words, const SavedApplication& saved,
               const SessionLog& log, const std::string& logPrefix, int limitMs) {
  DetachedCommand command;
  command.words = words;
  command.environment = {{"APPGEN_ALIAS", saved.alias},
                         {"APPGEN_KIND", saved.kind},
                         {"APPGEN_FILE", saved.file},
                         {"APPGEN_NODE", std::to_string(saved.node)}};
  command.logHead =
      logPrefix + " on-save alias=" + quoteText(saved.alias) + " kind=" + quoteText(saved.kind);
  command.limitMs = limitMs;
  runDetached(command, log);
}

}  // namespace appgen
