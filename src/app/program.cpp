#include "app/program.h"

#include <string>

#include "app/menu.h"
#include "applications/form.h"
#include "console/runtime/console.h"
#include "console/runtime/files.h"
#include "screens/site.h"
#include "screens/title.h"

namespace appgen {

namespace {

constexpr Key kUpKey = extendedKey(scan::kUp);
constexpr Key kDownKey = extendedKey(scan::kDown);
constexpr Key kEnterKey = charKey(code::kEnter);

void redrawMenu() {
  clampSelection();
  drawMenuItems();
  highlightSelection();
}

}  // namespace

void initMenu() {
  menuSelection() = 1;
}

void clampSelection() {
  MenuSelection& s = menuSelection();
  if (s > menuEntryCount()) s = menuEntryCount();
  if (s < 1) s = 1;
}

bool dispatchSelection() {
  // The group's kinds, in menu order; the entry after them is Quit.
  if (menuSelection() >= menuEntryCount()) showSiteScreen();  // the board list never returns
  runApplicationForm(kindAt(menuSelection()));
  return true;  // a completed form: the start sequence again
}

void runStartSequence() {
  showTitleScreen();
  initMenu();
  drawMenuItems();
  highlightSelection();
}

bool handleMenuKey(std::optional<Key> key) {
  if (key == kUpKey) {
    --menuSelection();
    redrawMenu();
  } else if (key == kDownKey) {
    ++menuSelection();
    redrawMenu();
  } else if (key == kEnterKey) {
    return dispatchSelection();
  }
  // Every other key is dropped.
  return false;
}

void runProgram() {
  // A completed form leaves the inner loop, so any number of forms adds
  // nothing to the call depth.
  bool first = true;
  for (;;) {
    runStartSequence();
    if (first) {
      // What killed saves left behind goes, once the first frame is out.
      showScreen();
      removeStaleTemporaries();
      first = false;
    }
    for (;;) {
      // pollKey never waits, so without a key this loop would spin. It sleeps
      // here instead, until a key arrives; the loop itself is still a poll.
      waitForKeyPress();
      if (handleMenuKey(polledKey(pollKey()))) break;
    }
  }
}

}  // namespace appgen
