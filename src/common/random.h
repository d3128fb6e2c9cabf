// The pseudo-random generator of a wirecenter: std::mt19937 in its default state (seed
// 5489), put back into that state at the start of every wirecenter. One draw is the top 24
// bits of the next output scaled to [0, 1) in single precision, which is exact, so a
// converted file is the same on every machine and in every version.
#pragma once

#include <random>

namespace wc {

class RandomGenerator {
public:
    void reseed() { engine_.seed(std::mt19937::default_seed); }
    float draw() { return static_cast<float>(engine_() >> 8) * (1.0f / 16777216.0f); }

private:
    std::mt19937 engine_{};
};

}  // namespace wc
