#include "applications/application_file.h"

#include <fcntl.h>

#include "console/runtime/files.h"

namespace appgen {

namespace {

// Calls `line(text)` for each of the sixteen lines, in order; an answered
// question is its label with the answer right after it.
template <typename LineSink>
void forEachLine(ApplicationKind kind, const ApplicationRecord& record, LineSink&& line) {
  const FormDescriptor& form = formDescriptor(kind);
  auto answered = [&](int question) {
    return std::string(questionLabel(kind, question)) +
           record.answers[static_cast<std::size_t>(question - 1)];
  };
  line(std::string(kGeneralSectionTitle));
  line(std::string());
  for (int q = 1; q <= kGeneralQuestionCount; ++q) line(answered(q));
  line(std::string());
  line(std::string(form.sectionHeader));
  line(std::string());
  for (int q = kGeneralQuestionCount + 1; q <= kAnswerCount; ++q) line(answered(q));
}

}  // namespace

std::string applicationFileText(ApplicationKind kind, const ApplicationRecord& record) {
  std::string text;
  forEachLine(kind, record, [&](const std::string& line) {
    text += line;
    text += "\r\n";
  });
  return text;
}

namespace {

ApplicationFolder gFolder;  // the caller's folder, in door and telnet mode
ApplicationSaved gSaved;

}  // namespace

void setApplicationFolder(ApplicationFolder folder) {
  gFolder = std::move(folder);
}

void setApplicationSaved(ApplicationSaved saved) {
  gSaved = std::move(saved);
}

void writeApplicationFile(ApplicationKind kind, const ApplicationRecord& record) {
  int folder = gFolder ? gFolder(record) : AT_FDCWD;
  std::string_view name = formDescriptor(kind).fileName;
  createOutputFileIn(folder, name);
  forEachLine(kind, record, [](const std::string& line) { writeLine(line); });
  closeFile();
  if (gSaved) gSaved(name);
}

}  // namespace appgen
