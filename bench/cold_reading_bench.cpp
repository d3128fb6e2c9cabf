// What reading a location file and the raster stage cost when they start cold, as they do
// in a whole run, where the clustering and the results run between one wirecenter's
// reading and the next. A loop that reads the same file again and again lets the branch
// predictor learn that file's own run of branches, and keeps every table in the caches;
// here each timed call comes after a pass over 8 MiB (the caches), after 200,000 branches
// on random bits (the predictor), or both. Only the call itself is timed.
//
// On the 3000-cell rural wirecenter, the least of several runs on a shared machine: the
// reading 0.32-0.39 ms warm and 0.41-0.54 ms after both, nearly all of the difference
// from the random branches; the raster stage 0.06 ms warm and 0.08-0.10 ms after both.
// The warm loops of location_file_bench and stages_bench are the more flattering judges
// of a change to the branches.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "generator.h"
#include "input/location_file.h"
#include "raster/raster_stage.h"
#include "run/run_settings.h"
#include "run/wirecenter_run.h"
#include "support/bench_support.h"

namespace {

namespace fs = std::filesystem;

// What runs before each timed call: 1 the caches, 2 the branch predictor, 3 both.
enum Disturbance { kNone = 0, kCaches = 1, kPredictor = 2 };

std::vector<char> spill(std::size_t{8} << 20);
volatile uint64_t sink;

void disturb(int what) {
    uint64_t s = 0;
    if (what & kCaches) {
        for (std::size_t i = 0; i < spill.size(); i += 64) s += ++spill[i];
    }
    if (what & kPredictor) {
        static std::mt19937 bits(1);
        for (int i = 0; i < 200000; ++i) {
            const uint32_t v = bits();
            if (v & 1) {
                s += v;
            } else {
                s ^= v;
            }
            if (v & 4) s *= 3;
        }
    }
    sink = s;
}

fs::path wirecenter(wcgen::Shape shape) {
    const std::string code = wcgen::defaultCode(shape, 3000);
    const fs::path& folder = wcbench::programFolder("wcluster-cold");
    const fs::path file = folder / (code + ".in");
    if (!fs::exists(file)) {
        wcgen::writeWirecenter(folder,
                               {.seed = 3000, .shape = shape, .targetCells = 3000, .code = code});
    }
    return file;
}

template <typename Call>
void timedAfterDisturbance(benchmark::State& state, Call&& call) {
    const int what = static_cast<int>(state.range(0));
    for (auto _ : state) {
        disturb(what);
        const auto start = std::chrono::steady_clock::now();
        call();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

void ColdReading(benchmark::State& state, wcgen::Shape shape) {
    const fs::path file = wirecenter(shape);
    timedAfterDisturbance(state, [&] {
        wc::LocationTable table = wc::readLocationTable(file);
        benchmark::DoNotOptimize(table);
    });
}

void ColdRaster(benchmark::State& state, wcgen::Shape shape) {
    const fs::path file = wirecenter(shape);
    wcbench::NullView view;
    wc::WirecenterRun run(view, file.parent_path(), [] { return 0.0; });
    run.code = file.stem().string();
    const wc::RunSettings settings;
    wc::buildRaster(run, settings);  // the table is read once and kept
    timedAfterDisturbance(state, [&] {
        wc::buildRaster(run, settings);
        benchmark::DoNotOptimize(run.cells.size());
    });
}

void disturbances(benchmark::internal::Benchmark* b) {
    b->ArgName("disturb")->Arg(kNone)->Arg(kCaches)->Arg(kPredictor)->Arg(kCaches | kPredictor);
    b->UseManualTime()->Unit(benchmark::kMicrosecond);
}

BENCHMARK_CAPTURE(ColdReading, rural, wcgen::Shape::rural)->Apply(disturbances);
BENCHMARK_CAPTURE(ColdReading, urban, wcgen::Shape::urban)->Apply(disturbances);
BENCHMARK_CAPTURE(ColdRaster, rural, wcgen::Shape::rural)->Apply(disturbances);
BENCHMARK_CAPTURE(ColdRaster, urban, wcgen::Shape::urban)->Apply(disturbances);

}  // namespace

BENCHMARK_MAIN();
