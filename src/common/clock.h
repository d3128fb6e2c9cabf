// The clock of a run. Readings are seconds from a monotonic clock, so elapsed times never
// jump at midnight or when the system time is set; every elapsed time is the plain
// difference of two readings. Tests may hand a run a clock of their own.
#pragma once

#include <functional>

namespace wc {

using Clock = std::function<double()>;

double monotonicSeconds();

inline Clock systemClock() { return &monotonicSeconds; }

}  // namespace wc
