#include "screens/group.h"

#include "screens/title.h"

namespace appgen {

namespace {

Group makeBuiltInGroup() {
  Group g;
  g.initials = "KVR";
  g.fullName = "KVR";
  g.versionLine = "Application Generator Version 1.2 By Zorvek";
  g.logoLines.assign(kLogoLines.begin(), kLogoLines.end());
  auto kind = [](const char* menu, const char* title, const char* header, const char* specific1,
                 const char* specific2, const char* file) {
    return KindTexts{
        menu, title, header, {questionLabelFor(specific1), questionLabelFor(specific2)}, file};
  };
  g.kinds = {
      kind("      Artist       ", "KVR Artist Application", "Artist Information",
           "Months Drawing ANSI", "Your Specialty", "artist.app"),
      kind("      Writer       ", "KVR Writer Application", "Writer Information",
           "Months Writing Anarchy", "Experience in Anarchy", "writer.app"),
      kind(" Distribution Site ", "KVR Dist. Application", "BBS Information", "Months BBS Active",
           "BBS Software", "dist.app"),
      kind("      Coder        ", "KVR Coder Application", "Coder Information", "Months Coding",
           "Languages Used", "coder.app"),
      kind("     Courier       ", "KVR Courier Application", "Courier Information", "Do You Phreak",
           "Time / day calling out", "courier.app"),
  };
  const char* general[kGeneralQuestionCount] = {"Handle",
                                                "Full Real Name",
                                                "Birthdate (xx/xx/xx)",
                                                "Sex (M/F)",
                                                "Voice Phone Number",
                                                "City, State",
                                                "Processor Type / Speed",
                                                "Modem Type / Speed"};
  for (int i = 0; i < kGeneralQuestionCount; ++i) {
    g.generalLabels[static_cast<std::size_t>(i)] = questionLabelFor(general[i]);
  }
  g.otherAffiliationsLabel = questionLabelFor("Other Affiliations");
  g.boards = {{
      {"The Cyan Abyss", "612", "Nightshade"},
      {"Midnight Foundry", "415", "Ferrous"},
      {"Static Horizon", "503", "Quillon"},
      {"The Obsidian Loft", "718", "Vexmoor"},
      {"Lunar Static", "305", "Kestrel"},
      {"Halcyon Drift", "919", "Marrow"},
      {"Blackwater Junction", "206", "Tallow"},
      {"The Neon Cellar", "313", "Cinderjack"},
      {"Frostbyte Outpost", "907", "Glacier"},
      {"Echo Chamber Nine", "512", "Whisperlock"},
  }};
  g.uploadLine = "Upload your application to one of these KVR sites";
  g.verdicts = {"Your Applications", "The staff have looked at what you sent:", "accepted",
                "declined", "held"};
  return g;
}

Group& current() {
  static Group chosen = builtInGroup();
  return chosen;
}

}  // namespace

std::string questionLabelFor(std::string_view question) {
  std::string label(question);
  if (label.size() < kQuestionWidth) label.resize(kQuestionWidth, ' ');
  return label + ": ";
}

std::string_view questionText(std::string_view label) {
  if (label.ends_with(": ")) label.remove_suffix(2);
  while (!label.empty() && label.back() == ' ') label.remove_suffix(1);
  return label;
}

const Group& builtInGroup() {
  static const Group builtIn = makeBuiltInGroup();
  return builtIn;
}

const Group& group() {
  return current();
}

void setGroup(Group chosen) {
  current() = std::move(chosen);
}

}  // namespace appgen
