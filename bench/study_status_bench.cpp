// What `wcluster status` costs on a national study: a folder of 20,000 wirecenters (each
// with its location file; 18,000 with a cluster file and a log, 1,000 whose log ends in
// a run error, 1,000 with nothing yet), a few colliding list lines and temporary files.
// The folder is read (one listing, one read of the list, the last bytes of each cluster
// file and of the failed ones' logs) and the report formed. The files are small: reading
// a cluster file's last byte costs the same whatever its size. The folder lives in the
// system's temporary folder, whose cache is warm after the first repetition; the
// heap counters give the memory the reading holds.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "app/study_files.h"
#include "app/study_status.h"
#include "support/bench_support.h"

namespace {

namespace fs = std::filesystem;

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

class StudyFolder {
public:
    explicit StudyFolder(int count) {
        path_ = fs::temp_directory_path() / ("wcluster-status-bench-" + std::to_string(::getpid()));
        fs::remove_all(path_);
        fs::create_directories(path_);
        std::string list;
        const std::string cluster(3000, 'x');
        for (int i = 1; i <= count; ++i) {
            char code[16];
            std::snprintf(code, sizeof code, "NAT%05d", i);
            list += std::string(code) + ".in\r\n";
            writeText(path_ / (std::string(code) + ".in"), "BLOCK\r\n");
            if (i % 20 == 0) {
                writeText(path_ / (std::string(code) + ".log"),
                          "Wirecenter: " + std::string(code) + "\r\nError: wirecenter " + code +
                              ": " + code + ".in:7: bad record\r\n");
            } else if (i % 20 != 10) {
                writeText(path_ / (std::string(code) + ".clu"), cluster + "\r\n");
                writeText(path_ / (std::string(code) + ".log"), "Wirecenter: " + std::string(code) +
                                                                    "\r\nWriting x\r\n");
            }
        }
        list += "NAT00001.in\r\nnat00002.in\r\n";
        writeText(path_ / "infiles.lst", list);
        writeText(path_ / ".NAT00010.clu.tmp-elsewhere-4242-0", cluster);
    }
    ~StudyFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void BM_StudyStatus(benchmark::State& state) {
    const StudyFolder folder(static_cast<int>(state.range(0)));
    std::size_t peak = 0;
    for (auto _ : state) {
        wcbench::HeapWatch heap;
        const wc::StudyFiles study = wc::readStudyFiles(folder.path());
        const std::vector<std::string> report = wc::studyStatusReport(study);
        benchmark::DoNotOptimize(report.data());
        peak = std::max(peak, heap.peakBytes());
        if (wc::countStudy(study).done != state.range(0) * 18 / 20) state.SkipWithError("counts");
    }
    state.counters["peak_heap_MB"] = static_cast<double>(peak) / 1e6;
}
BENCHMARK(BM_StudyStatus)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
