// Clustering plus both reassignments on a generated wirecenter of about 3000 populated
// cells, the engine's stages and the plain transcriptions side by side.
#include <benchmark/benchmark.h>

#include "app/run_settings.h"
#include "app/run_view.h"
#include "app/wirecenter_run.h"
#include "cluster/cluster_table.h"
#include "cluster/divisive.h"
#include "optimize/reassignment.h"
#include "optimize/second_reassignment.h"
#include "reference/divisive_literal.h"
#include "reference/reassignment_literal.h"
#include "support/cluster_support.h"

namespace {

class SilentView : public wc::RunView {
public:
    void logLine(const std::string&) override {}
    void showStatus(const std::vector<std::string>&) override {}
    void clearPanels() override {}
    void showCode(const std::string&) override {}
};

struct Wirecenter {
    wc::CellTable cells;
    int32_t limit;
};

const Wirecenter& sample() {
    static const Wirecenter w{wctest::generateCells(wctest::wirecenterLayout(3000), 7), 17400};
    return w;
}

template <bool Literal>
void runStages(wc::WirecenterRun& run, const wc::RunSettings& settings) {
    if constexpr (Literal) {
        wcref::runDivisiveMethodLiteral(run, settings);
    } else {
        wc::runDivisiveMethod(run, settings);
    }
    run.beginningNoise = wc::computeNoise(run.cells, run.clusters);
    run.currentNoise = run.beginningNoise;
    if constexpr (Literal) {
        wcref::runReassignmentPassesLiteral(run, settings, wc::RecentringRule::First, "1: ");
        wcref::runReassignmentPassesLiteral(run, settings, wc::RecentringRule::Second, "2: ");
    } else {
        wc::runReassignmentPasses(run, settings, wc::RecentringRule::First, "1: ");
        wc::runSecondReassignment(run, settings);
    }
}

template <bool Literal>
void BM_Clustering(benchmark::State& state) {
    SilentView view;
    wc::RunSettings settings;
    const Wirecenter& w = sample();
    int clusters = 0;
    for (auto _ : state) {
        wc::WirecenterRun run(view, ".", [] { return 0.0; });
        run.cells = w.cells;
        run.effectiveDistanceLimit = w.limit;
        run.lineLimit = 2000;
        runStages<Literal>(run, settings);
        clusters = run.clusterCount();
        benchmark::DoNotOptimize(run.currentNoise);
    }
    state.counters["cells"] = w.cells.size();
    state.counters["clusters"] = clusters;
}

BENCHMARK(BM_Clustering<false>)->Name("fast/divisive+reassign+second")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Clustering<true>)->Name("literal/divisive+reassign+second")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
