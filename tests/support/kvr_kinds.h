// KVR's kinds, the built-in group's, by their places in its menu: what the
// tests on KVR's forms and files call them. The program itself names kinds
// only by place.
#pragma once

#include "applications/kinds.h"

namespace appgen::testing {

inline constexpr ApplicationKind kArtist = kindAt(1);
inline constexpr ApplicationKind kWriter = kindAt(2);
inline constexpr ApplicationKind kDistributionSite = kindAt(3);
inline constexpr ApplicationKind kCoder = kindAt(4);
inline constexpr ApplicationKind kCourier = kindAt(5);

}  // namespace appgen::testing
