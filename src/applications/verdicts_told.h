// What a door caller is told before the title, with --tell-callers: each of
// their applications that the staff have judged, its kind, the day it was
// saved and the verdict, in the forms' frame and colours; then any key.
// Never the staff's note. The texts are the group's.
#pragma once

#include <cstdint>
#include <vector>

#include "applications/kinds.h"

namespace appgen {

enum class ToldVerdict { Accepted, Declined, Held };

struct ToldApplication {
  ApplicationKind kind;
  std::int64_t savedSeconds = 0;  // when the file the verdict stands on was saved
  ToldVerdict verdict = ToldVerdict::Held;
};

// Shows `told` (in the kinds' order, as given) and waits for a key.
void tellVerdicts(const std::vector<ToldApplication>& told);

}  // namespace appgen
