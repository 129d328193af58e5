#include "applications/application_file.h"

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
  for (int q = 1; q <= kGeneralFieldCount; ++q) line(answered(q));
  line(std::string());
  line(std::string(form.sectionHeader));
  line(std::string());
  for (int q = kGeneralFieldCount + 1; q <= kAnswerCount; ++q) line(answered(q));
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

}  // namespace

void setApplicationFolder(ApplicationFolder folder) {
  gFolder = std::move(folder);
}

void writeApplicationFile(ApplicationKind kind, const ApplicationRecord& record) {
  std::string folder = gFolder ? gFolder(record) : std::string();
  createOutputFile(folder + std::string(formDescriptor(kind).fileName));
  forEachLine(kind, record, [](const std::string& line) { writeLine(line); });
  closeFile();
}

}  // namespace appgen
