// The divisive method alone on the generated 3000-cell wirecenters the whole-run benchmark
// uses (rural and urban, seed 3000), brought through the raster stage once as a run sees
// them. Each iteration copies the cell table back and runs the method, so that the copy
// is the only work beside it; its time is what the stage costs a run.
#include <benchmark/benchmark.h>

#include <map>

#include "cluster/divisive.h"
#include "generator.h"
#include "raster/raster_stage.h"
#include "run/run_settings.h"
#include "run/wirecenter_run.h"
#include "support/bench_support.h"
#include "support/test_support.h"

namespace {

struct Input {
    wc::CellTable cells;
    int32_t limit = 0;
    int32_t lineLimit = 0;
};

const Input& input(wcgen::Shape shape) {
    static std::map<wcgen::Shape, Input> inputs;
    auto it = inputs.find(shape);
    if (it != inputs.end()) return it->second;
    wctest::TempFolder folder;
    const std::string code = wcgen::defaultCode(shape, 3000);
    wcgen::writeWirecenter(folder.path(), {.seed = 3000, .shape = shape, .targetCells = 3000, .code = code});
    wcbench::NullView view;
    wc::WirecenterRun run(view, folder.path(), [] { return 0.0; });
    run.code = code;
    wc::buildRaster(run, wc::RunSettings{});
    return inputs.emplace(shape, Input{run.cells, run.effectiveDistanceLimit, run.lineLimit}).first->second;
}

void Divisive(benchmark::State& state, wcgen::Shape shape) {
    const Input& in = input(shape);
    wcbench::NullView view;
    const wc::RunSettings settings;
    wc::WirecenterRun run(view, ".", [] { return 0.0; });
    int clusters = 0;
    for (auto _ : state) {
        run.cells = in.cells;
        run.effectiveDistanceLimit = in.limit;
        run.lineLimit = in.lineLimit;
        wc::runDivisiveMethod(run, settings);
        clusters = run.clusterCount();
        benchmark::DoNotOptimize(run.clusters);
    }
    state.counters["cells"] = in.cells.size();
    state.counters["clusters"] = clusters;
}

BENCHMARK_CAPTURE(Divisive, rural, wcgen::Shape::rural)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Divisive, urban, wcgen::Shape::urban)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
