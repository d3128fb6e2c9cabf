// What numberText costs as the cluster file writes it: whole numbers (coordinates and
// cluster numbers of the location lines), doubles read from the files' short decimals (the
// attributes), doubles of 15 and more digits, and singles; each through the fast ways and
// through the general rounding alone (std::to_chars with the precision shown).
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "common/numbers.h"

namespace {

// Makes 1024 doubles by printing short texts and parsing them back, so each has a short decimal
// form. The fixed seed repeats the same list on each call, giving a benchmark and its Generally
// twin equal input. Both numbers are passed to every form; "%d" and "0.%02d" use the first and
// ignore the second. With 12 and 5 the forms give 12, 12.5, 0.12 and 12.05.
std::vector<double> shortDecimals() {
    std::mt19937 random(18);
    std::vector<double> values;
    const char* const kForms[] = {"%d", "%d.%d", "0.%02d", "%d.%02d"};
    for (int i = 0; i < 1024; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, kForms[i % 4], static_cast<int>(random() % 200),
                      static_cast<int>(random() % 100));
        // Dereferenced unchecked because the forms yield only digits with at most one point
        // between them.
        values.push_back(*wc::parseNumber(text));
    }
    return values;
}

// Dividing by 7 leaves a repeating fraction unless the numerator is a multiple of 7: 1 gives
// 0.142857..., while 14 gives plain 2.
std::vector<double> longDecimals() {
    std::mt19937_64 random(19);
    std::vector<double> values;
    for (int i = 0; i < 1024; ++i) values.push_back(static_cast<double>(random() % 100000) / 7.0);
    return values;
}

template <typename Real>
std::vector<Real> as(const std::vector<double>& values) {
    return std::vector<Real>(values.begin(), values.end());
}

// kGeneral is a template argument, so the choice of writer is settled at compile time and adds no
// test to the timed loop. The rate reported is per number, not per pass over the list.
template <typename Real, bool kGeneral>
void write(benchmark::State& state, const std::vector<Real>& values) {
    char buffer[wc::kNumberTextSize];
    for (auto _ : state) {
        for (Real v : values) {
            const std::size_t length = kGeneral ? wc::detail::writeNumberTextGenerally(buffer, v)
                                                : wc::detail::writeNumberText(buffer, v);
            benchmark::DoNotOptimize(length);
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}

void WholeNumbers(benchmark::State& state) {
    std::mt19937 random(17);
    std::vector<int32_t> values;
    // The remainder lies in 0 to 200000 and the result in -100000 to 100000. The cast comes before
    // the subtraction because unsigned arithmetic would wrap below zero.
    for (int i = 0; i < 1024; ++i) values.push_back(static_cast<int32_t>(random() % 200001) - 100000);
    char buffer[wc::kNumberTextSize];
    for (auto _ : state) {
        for (int32_t v : values) {
            char* end = wc::detail::putTrimmedNumberText(buffer, v);
            benchmark::DoNotOptimize(end);
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(WholeNumbers);

void ShortDecimals(benchmark::State& state) { write<double, false>(state, shortDecimals()); }
void ShortDecimalsGenerally(benchmark::State& state) { write<double, true>(state, shortDecimals()); }
void LongDecimals(benchmark::State& state) { write<double, false>(state, longDecimals()); }
void LongDecimalsGenerally(benchmark::State& state) { write<double, true>(state, longDecimals()); }
// The narrowing to float happens while the argument is built, before the timed loop starts.
void Singles(benchmark::State& state) { write<float, false>(state, as<float>(shortDecimals())); }
void SinglesGenerally(benchmark::State& state) {
    write<float, true>(state, as<float>(shortDecimals()));
}
BENCHMARK(ShortDecimals);
BENCHMARK(ShortDecimalsGenerally);
BENCHMARK(LongDecimals);
BENCHMARK(LongDecimalsGenerally);
BENCHMARK(Singles);
BENCHMARK(SinglesGenerally);

}  // namespace

BENCHMARK_MAIN();
