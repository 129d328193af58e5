/*
 * Turns each saved file's name into a command with its environment and log heading, through a
 * maker that the CommandQueue keeps and calls for its notices.
 */
#include "door/on_save.h"

#include "console/model/cp437.h"
#include "inbox/quoting.h"

namespace appgen {

std::unique_ptr<CommandQueue> onSaveQueue(const std::vector<std::string>& words, const Saver& saver,
                                          const SessionLog& log, const std::string& logPrefix,
                                          int limitMs, UniqueFd slots) {
  // Copies even what came by reference, so the maker still works once the arguments are gone.
  auto make = [=](std::string_view fileName) {
    // Cut at the last dot: "a.b.app" gives "a.b", and a name without one stays whole.
    std::string kind(fileName.substr(0, fileName.rfind('.')));
    DetachedCommand command;
    command.words = words;
    // Texts in UTF-8, as every export's: the command hands them on.
    command.environment = {{"APPGEN_ALIAS", utf8FromCp437(saver.alias)},
                           {"APPGEN_KIND", kind},
                           {"APPGEN_FILE", saver.folder + std::string(fileName)},
                           {"APPGEN_NODE", std::to_string(saver.node)}};
    command.logHead =
        logPrefix + " on-save alias=" + quoteText(saver.alias) + " kind=" + quoteText(kind);
    command.limitMs = limitMs;
    return command;
  };
  return std::make_unique<CommandQueue>(make, log, std::move(slots));
}

}  // namespace appgen
