// What reading a location file costs: the record loop alone (LocationReader, every field
// checked and typed) and the whole table a wirecenter keeps (readLocationTable, the
// positions projected), on generated 1000- and 3000-cell wirecenters. Reports the time per
// record, the heap allocations per record (the record loop makes none per field: its few
// come from the file's buffer and the growth of the table) and the table's bytes per
// record.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "generator.h"
#include "input/location_file.h"
#include "support/bench_support.h"
#include "support/test_support.h"

namespace {

struct Input {
    wctest::TempFolder folder;
    std::filesystem::path file;
};

const Input& inputOf(wcgen::Shape shape, int cells) {
    static std::map<std::pair<int, int>, std::unique_ptr<Input>> inputs;
    auto& input = inputs[{static_cast<int>(shape), cells}];
    if (!input) {
        input = std::make_unique<Input>();
        input->file = wcgen::writeWirecenter(input->folder.path(),
                                             {.seed = 7, .shape = shape, .targetCells = cells, .code = ""});
    }
    return *input;
}

void RecordLoop(benchmark::State& state, wcgen::Shape shape) {
    const Input& input = inputOf(shape, static_cast<int>(state.range(0)));
    std::size_t records = 0;
    std::size_t allocations = 0;
    for (auto _ : state) {
        const std::size_t before = wcbench::allocationCount();
        wc::LocationReader reader(input.file);
        wc::LocationRecord record;
        std::size_t n = 0;
        while (reader.next(record)) ++n;
        benchmark::DoNotOptimize(record);
        allocations = wcbench::allocationCount() - before;
        records = n;
    }
    state.counters["records"] = static_cast<double>(records);
    state.counters["allocs"] = static_cast<double>(allocations);
    state.counters["ns_per_record"] = benchmark::Counter(
        static_cast<double>(records), benchmark::Counter::kIsIterationInvariantRate |
                                          benchmark::Counter::kInvert);
}

void Table(benchmark::State& state, wcgen::Shape shape) {
    const Input& input = inputOf(shape, static_cast<int>(state.range(0)));
    std::size_t records = 0;
    std::size_t bytes = 0;
    std::size_t allocations = 0;
    for (auto _ : state) {
        const std::size_t before = wcbench::allocationCount();
        const std::size_t heapBefore = wcbench::heapInUse();
        wc::LocationTable table = wc::readLocationTable(input.file);
        table.points.shrink_to_fit();
        table.lines.shrink_to_fit();
        table.area.shrink_to_fit();
        table.attributes.shrink_to_fit();
        table.texts.shrink_to_fit();
        bytes = wcbench::heapInUse() - heapBefore;
        allocations = wcbench::allocationCount() - before;
        records = table.size();
        benchmark::DoNotOptimize(table);
    }
    state.counters["records"] = static_cast<double>(records);
    state.counters["allocs"] = static_cast<double>(allocations);
    state.counters["bytes_per_record"] =
        records ? static_cast<double>(bytes) / static_cast<double>(records) : 0;
    state.counters["ns_per_record"] = benchmark::Counter(
        static_cast<double>(records), benchmark::Counter::kIsIterationInvariantRate |
                                          benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(RecordLoop, rural, wcgen::Shape::rural)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RecordLoop, urban, wcgen::Shape::urban)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Table, rural, wcgen::Shape::rural)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Table, urban, wcgen::Shape::urban)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
