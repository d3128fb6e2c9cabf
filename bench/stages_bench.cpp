// What the stages after the reading cost on generated 3000-cell wirecenters (urban and
// rural, and a 4500-cell one whose raster grows a step): the raster stage on the records
// already read, the first and second reassignment from the divisive method's clusters,
// the results' tables (sub-centres, the cells laid over the raster, the attributes) and
// the cluster file, written durably as the run writes it.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>

#include "cluster/divisive.h"
#include "generator.h"
#include "input/location_file.h"
#include "optimize/reassignment.h"
#include "optimize/second_reassignment.h"
#include "output/cluster_file.h"
#include "output/cost.h"
#include "output/subcentres.h"
#include "raster/raster_stage.h"
#include "run/cluster_table.h"
#include "run/run_settings.h"
#include "run/wirecenter_run.h"
#include "support/bench_support.h"

namespace {

namespace fs = std::filesystem;

const fs::path& folder() { return wcbench::programFolder("wcluster-stages"); }

// A wirecenter brought through the raster stage and the divisive method, kept so that
// every benchmark starts its stage from the same tables.
struct Sample {
    wcbench::NullView view;
    std::unique_ptr<wc::WirecenterRun> run;
    wc::CellTable clusteredCells;
    wc::ClusterTable clusters;
    int64_t noise = 0;
};

Sample& sample(wcgen::Shape shape, int cells) {
    static std::map<std::tuple<wcgen::Shape, int>, std::unique_ptr<Sample>> samples;
    std::unique_ptr<Sample>& s = samples[{shape, cells}];
    if (s) return *s;
    s = std::make_unique<Sample>();
    const std::string code = wcgen::defaultCode(shape, static_cast<uint32_t>(cells));
    wcgen::writeWirecenter(folder(), {.seed = static_cast<uint32_t>(cells), .shape = shape,
                                      .targetCells = cells, .code = code});
    s->run = std::make_unique<wc::WirecenterRun>(s->view, folder(), [] { return 0.0; });
    wc::WirecenterRun& run = *s->run;
    run.code = code;
    const wc::RunSettings settings;
    wc::buildRaster(run, settings);
    wc::runDivisiveMethod(run, settings);
    s->clusteredCells = run.cells;
    s->clusters = run.clusters;
    s->noise = wc::computeNoise(run.cells, run.clusters);
    return *s;
}

void Raster(benchmark::State& state, wcgen::Shape shape) {
    Sample& s = sample(shape, static_cast<int>(state.range(0)));
    const wc::RunSettings settings;
    wcbench::HeapWatch heap;
    for (auto _ : state) {
        wc::buildRaster(*s.run, settings);
        benchmark::DoNotOptimize(s.run->cells.size());
    }
    state.counters["peak_heap_MB"] = static_cast<double>(heap.peakBytes()) / 1e6;
}
BENCHMARK_CAPTURE(Raster, urban, wcgen::Shape::urban)->Arg(3000)->Arg(4500)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Raster, rural, wcgen::Shape::rural)->Arg(3000)->Unit(benchmark::kMillisecond);

// Both reassignments, as a run without the full optimisation makes them.
void Reassignment(benchmark::State& state, wcgen::Shape shape) {
    Sample& s = sample(shape, static_cast<int>(state.range(0)));
    wc::WirecenterRun& run = *s.run;
    const wc::RunSettings settings;
    for (auto _ : state) {
        state.PauseTiming();
        run.cells = s.clusteredCells;
        run.clusters = s.clusters;
        run.currentNoise = s.noise;
        state.ResumeTiming();
        wc::runReassignmentPasses(run, settings, wc::RecentringRule::First, "");
        wc::runSecondReassignment(run, settings);
        benchmark::DoNotOptimize(run.currentNoise);
    }
}
BENCHMARK_CAPTURE(Reassignment, urban, wcgen::Shape::urban)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Reassignment, rural, wcgen::Shape::rural)->Arg(3000)->Unit(benchmark::kMillisecond);

// The final tables of a sample: its clusters after both reassignments and the totals.
void finish(Sample& s) {
    wc::WirecenterRun& run = *s.run;
    const wc::RunSettings settings;
    run.cells = s.clusteredCells;
    run.clusters = s.clusters;
    run.currentNoise = s.noise;
    run.beginningNoise = s.noise;
    wc::runReassignmentPasses(run, settings, wc::RecentringRule::First, "");
    wc::runSecondReassignment(run, settings);
    wc::computeTotals(run);
}

// Sub-centres, the raster-order table and the attributes.
void ResultTables(benchmark::State& state, wcgen::Shape shape) {
    Sample& s = sample(shape, static_cast<int>(state.range(0)));
    finish(s);
    wc::WirecenterRun& run = *s.run;
    for (auto _ : state) {
        wc::computeSubCentres(run.clusters, run.cells);
        const wc::RasterOrderTable raster = wc::spreadCellsToRaster(run.cells, run.grid);
        wc::takeOverAttributes(run.clusters, raster, wc::locationTableOf(run));
        benchmark::DoNotOptimize(run.clusters[1].x2);
    }
}
BENCHMARK_CAPTURE(ResultTables, urban, wcgen::Shape::urban)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ResultTables, rural, wcgen::Shape::rural)->Arg(3000)->Unit(benchmark::kMillisecond);

// The cluster file, synced and renamed as every run writes it.
void ClusterFile(benchmark::State& state, wcgen::Shape shape) {
    Sample& s = sample(shape, static_cast<int>(state.range(0)));
    finish(s);
    wc::WirecenterRun& run = *s.run;
    const wc::RunSettings settings;
    wc::computeSubCentres(run.clusters, run.cells);
    const wc::RasterOrderTable raster = wc::spreadCellsToRaster(run.cells, run.grid);
    wc::takeOverAttributes(run.clusters, raster, wc::locationTableOf(run));
    for (auto _ : state) wc::writeClusterFile(run, settings, raster);
}
BENCHMARK_CAPTURE(ClusterFile, urban, wcgen::Shape::urban)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ClusterFile, rural, wcgen::Shape::rural)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
