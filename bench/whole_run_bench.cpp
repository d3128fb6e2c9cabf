// What a whole run of one wirecenter costs, as the command line's `wcluster -f CODE` runs it:
// runJob on generated 1000- and 3000-cell wirecenters (rural and urban), with the divisive
// method and AutoSelect and with the agglomerative method, and beside it the floor that no
// run can go below: reading the location file's bytes and writing the cluster file's
// bytes, once plainly and once durably (a temporary, fsync, rename), as the run writes it.
// The ratio of a run to its floor is what the stages add on top of the file traffic;
// RunToFloor measures the two in pairs, so that both see the same phase of the machine.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "app/run_driver.h"
#include "generator.h"
#include "support/bench_support.h"

namespace {

namespace fs = std::filesystem;

enum class Method { divisiveAuto, agglomerativeAuto };

const fs::path& folder() { return wcbench::programFolder("wcluster-whole-run"); }

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The code of a generated wirecenter in the folder; its location file and, from one run
// with the divisive method, its cluster file's bytes.
struct Sample {
    std::string code;
    std::string clusterBytes;
};

wc::RunSettings settingsFor(const std::string& code, Method method) {
    wc::RunSettings s;
    s.use_indFile = true;
    s.wc_code = code;
    s.use_divisive = method == Method::divisiveAuto;
    s.use_aglomerative = method == Method::agglomerativeAuto;
    return s;
}

const Sample& sample(wcgen::Shape shape, int cells) {
    static std::map<std::tuple<wcgen::Shape, int>, Sample> samples;
    auto found = samples.find({shape, cells});
    if (found != samples.end()) return found->second;
    Sample s;
    // Eight characters: the list line's code is its first eight.
    s.code = wcgen::defaultCode(shape, static_cast<uint32_t>(cells));
    wcgen::writeWirecenter(folder(), {.seed = static_cast<uint32_t>(cells), .shape = shape,
                                      .targetCells = cells, .code = s.code});
    wcbench::NullView view;
    wc::runJob(settingsFor(s.code, Method::divisiveAuto), folder(), view);
    s.clusterBytes = readBytes(folder() / (s.code + ".clu"));
    return samples.emplace(std::make_tuple(shape, cells), std::move(s)).first->second;
}

void WholeRun(benchmark::State& state, Method method, wcgen::Shape shape) {
    const Sample& s = sample(shape, static_cast<int>(state.range(0)));
    const wc::RunSettings settings = settingsFor(s.code, method);
    wcbench::NullView view;
    wcbench::HeapWatch heap;
    for (auto _ : state) {
        wc::runJob(settings, folder(), view);
    }
    state.counters["peak_heap_MB"] = static_cast<double>(heap.peakBytes()) / 1e6;
}
BENCHMARK_CAPTURE(WholeRun, divisive_auto_rural, Method::divisiveAuto, wcgen::Shape::rural)
    ->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WholeRun, divisive_auto_urban, Method::divisiveAuto, wcgen::Shape::urban)
    ->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WholeRun, agglomerative_rural, Method::agglomerativeAuto, wcgen::Shape::rural)
    ->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WholeRun, agglomerative_urban, Method::agglomerativeAuto, wcgen::Shape::urban)
    ->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

void writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) throw std::runtime_error("write failed");
        done += static_cast<std::size_t>(n);
    }
}

// The floor: the location file read whole, the cluster file's bytes written whole.
// Durable adds what the run does for every file it writes: a temporary, fsync, rename.
void floorOnce(const Sample& s, bool durable, std::string& buffer) {
    const fs::path input = folder() / (s.code + ".in");
    const fs::path output = folder() / (s.code + "-floor.clu");
    const fs::path temporary = folder() / (s.code + "-floor.clu.tmp");
    const int in = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) throw std::runtime_error("open failed");
    buffer.resize(static_cast<std::size_t>(::lseek(in, 0, SEEK_END)));
    ::lseek(in, 0, SEEK_SET);
    if (::read(in, buffer.data(), buffer.size()) != static_cast<ssize_t>(buffer.size())) {
        throw std::runtime_error("short read");
    }
    ::close(in);
    benchmark::DoNotOptimize(buffer.data());
    const fs::path& target = durable ? temporary : output;
    // A new file each time: truncating the last one would make the file system write it
    // out at the close (ext4's auto_da_alloc), a sync in all but name.
    ::unlink(target.c_str());
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) throw std::runtime_error("open failed");
    writeAll(out, s.clusterBytes);
    if (durable && ::fsync(out) != 0) throw std::runtime_error("fsync failed");
    ::close(out);
    if (durable) fs::rename(temporary, output);
}

void Floor(benchmark::State& state, wcgen::Shape shape, bool durable) {
    const Sample& s = sample(shape, static_cast<int>(state.range(0)));
    std::string buffer;
    for (auto _ : state) floorOnce(s, durable, buffer);
    state.counters["in_MB"] = static_cast<double>(buffer.size()) / 1e6;
    state.counters["clu_MB"] = static_cast<double>(s.clusterBytes.size()) / 1e6;
}
BENCHMARK_CAPTURE(Floor, rural, wcgen::Shape::rural, false)
    ->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Floor, urban, wcgen::Shape::urban, false)
    ->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Floor, rural_durable, wcgen::Shape::rural, true)
    ->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Floor, urban_durable, wcgen::Shape::urban, true)
    ->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);


using Moment = std::chrono::steady_clock::time_point;

double seconds(Moment from, Moment to) {
    return std::chrono::duration<double>(to - from).count();
}

double threadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A divisive/AutoSelect run and its durable floor, one right after the other in every
// iteration. The machine's speed and its fsync's latency drift over minutes, so separate
// benchmarks of the two can meet different phases; pairs see the same one. Counters: the
// medians of the run, of the floor and of each pair's ratio, in wall time and in this
// thread's CPU time.
void RunToFloor(benchmark::State& state, wcgen::Shape shape) {
    const Sample& s = sample(shape, static_cast<int>(state.range(0)));
    const wc::RunSettings settings = settingsFor(s.code, Method::divisiveAuto);
    wcbench::NullView view;
    std::string buffer;
    std::vector<double> runs, floors, ratios, runCpu, floorCpu, cpuRatios;
    for (auto _ : state) {
        const double cpu0 = threadCpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        floorOnce(s, true, buffer);
        const double cpu1 = threadCpuSeconds();
        const auto t1 = std::chrono::steady_clock::now();
        wc::runJob(settings, folder(), view);
        const double cpu2 = threadCpuSeconds();
        const auto t2 = std::chrono::steady_clock::now();
        floors.push_back(seconds(t0, t1));
        runs.push_back(seconds(t1, t2));
        ratios.push_back(runs.back() / floors.back());
        floorCpu.push_back(cpu1 - cpu0);
        runCpu.push_back(cpu2 - cpu1);
        cpuRatios.push_back(runCpu.back() / floorCpu.back());
    }
    const auto median = [](std::vector<double> v) {
        if (v.empty()) return 0.0;
        const auto middle = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
        std::nth_element(v.begin(), middle, v.end());
        return *middle;
    };
    state.counters["run_ms"] = median(runs) * 1e3;
    state.counters["floor_ms"] = median(floors) * 1e3;
    state.counters["ratio"] = median(ratios);
    state.counters["run_cpu_ms"] = median(runCpu) * 1e3;
    state.counters["floor_cpu_ms"] = median(floorCpu) * 1e3;
    state.counters["cpu_ratio"] = median(cpuRatios);
}
BENCHMARK_CAPTURE(RunToFloor, divisive_auto_rural, wcgen::Shape::rural)
    ->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunToFloor, divisive_auto_urban, wcgen::Shape::urban)
    ->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
