// The cluster-file reader on arbitrary bytes, as the study table and the map export read
// files that may come from elsewhere: every input ends in the file's contents or a run
// error, never a crash, a hang or undefined behaviour. Contents that are returned agree
// with themselves: as many clusters as the summary says, numbered 1 to U, their lines
// adding up to the summary's, every location naming one of them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/cluster_file_reader.h"
#include "common/numbers.h"
#include "common/run_error.h"
#include "fuzz_folder.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path path = wcfuzz::fuzzFolder("clu") / "FUZZCLU1.clu";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    for (auto sections : {wc::ClusterFileSections::SummaryAndClusters, wc::ClusterFileSections::All}) {
        try {
            const wc::ClusterFileContents contents = wc::readClusterFile(path, sections);
            const std::optional<double> clusters = wc::parseNumber(contents.summary.clusters);
            if (!clusters || *clusters != static_cast<double>(contents.clusters.size())) std::abort();
            double lines = 0;
            for (std::size_t k = 0; k < contents.clusters.size(); ++k) {
                if (contents.clusters[k].number != static_cast<int32_t>(k) + 1) std::abort();
                lines += contents.clusters[k].lines;
            }
            if (wc::parseNumber(contents.summary.lines) != std::optional<double>(lines)) std::abort();
            for (const auto& l : contents.locations) {
                if (l.cluster < 1 || l.cluster > static_cast<int32_t>(contents.clusters.size()))
                    std::abort();
            }
            wc::countClustersAboveLineLimit(contents);
        } catch (const wc::RunError&) {
        }
    }
    return 0;
}
