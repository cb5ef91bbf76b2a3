#pragma once

#include <limits>

#include "avatera_export.h"

namespace BML {

// Times of the realizer are seconds of scene time; an unset one is a quiet NaN.
constexpr double TIME_UNSET = std::numeric_limits<double>::quiet_NaN();

// A NaN is the one value that differs from itself.
inline bool isTimeSet(double time) { return time == time; }

// Sync points at or beyond this time mark a behaviour without a natural end.
constexpr double PERSISTENCE_LIMIT = 1000000.0;

}  // namespace BML
