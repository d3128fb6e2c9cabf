// The system clock as the run reads it: monotonic seconds, so that elapsed times never run
// backwards or jump with the time of day.
#include "common/clock.h"

#include <chrono>

namespace wc {

double monotonicSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace wc
