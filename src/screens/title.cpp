#include "screens/title.h"

#include <string>

#include "console/runtime/command.h"
#include "console/runtime/console.h"
#include "console/runtime/files.h"
#include "screens/group.h"

namespace appgen {

namespace {

constexpr int kFrameColumn = 44;

std::string frameLine(char left, char fill, char right) {
  return left + std::string(19, fill) + right;
}

}  // namespace

std::string logoFileText() {
  std::string text;
  for (std::string_view line : group().logoLines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

void showTitleScreen() {
  // The logo goes to the screen through the interpreter, whose display
  // interprets its ANSI sequences. The file is closed before it is typed.
  createScratchFile(kLogoFileName);
  for (std::string_view line : group().logoLines) writeLine(line);
  closeFile();
  // Whatever ends the program before the interpreter has deleted the file,
  // the program's end removes it; so does a del broken off by Ctrl-C.
  holdForDeletion(kLogoFileName);
  runCommand("type kvr.dat");
  runCommand("del kvr.dat");
  if (lastCommandBrokenOff()) removeHeldFile();
  releaseHeldFile();

  setColour(3, 0);
  moveCursor(19, 1);
  printLine(group().versionLine);
  setColour(11, 0);
  moveCursor(6, kFrameColumn);
  printLine("Application Generator");
  setColour(3, 0);
  moveCursor(7, kFrameColumn);
  printLine(frameLine('\xDA', '\xC4', '\xBF'));  // ┌───┐
  for (int row = 8; row <= 13; ++row) {
    moveCursor(row, kFrameColumn);
    printLine(frameLine('\xB3', ' ', '\xB3'));  // │   │
  }
  moveCursor(14, kFrameColumn);
  printLine(frameLine('\xC0', '\xC4', '\xD9'));  // └───┘
}

}  // namespace appgen
