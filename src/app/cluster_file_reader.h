// A cluster file read back: its summary values as the file holds them, its cluster lines
// and, on request, its location lines. A file that is not whole (a foreign file, one cut
// short, one whose sections disagree) is refused, never guessed at: the study table calls
// it unreadable and the map export stops at it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace wc {

// The summary section of a cluster file, each value as the file holds it (the blanks of
// the print form around a number removed; nothing re-rounded). The block divide factor is
// the box's text, unchanged.
struct ClusterFileSummary {
    std::string code;
    std::string locations;
    std::string blockDivideFactor;
    std::string rasterLength;
    std::string populatedCells;
    std::string lines;
    std::string clusters;
    std::string effectiveDistanceLimit;
    std::string lineLimit;
    std::string lineFill;
    std::string runMinutes;
    std::string optimizingMinutes;
    std::string beforeNoise;
    std::string afterNoise;
    std::string percentChange;  // empty: the file has no such line (beginning noise 0)
    std::string costPerLine;
};

// One line of the cluster section.
struct ClusterFileCluster {
    int32_t number = 0;
    int32_t x = 0, y = 0;
    int32_t lines = 0;
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // Bedrock, Hardness, Soil, WaterTbl, MinSlope, MaxSlope as written.
    std::string attributes[6];
};

// One line of the location section.
struct ClusterFileLocation {
    int32_t x = 0, y = 0;
    int32_t cluster = 0;
};

struct ClusterFileContents {
    ClusterFileSummary summary;
    std::vector<ClusterFileCluster> clusters;    // clusters 1 to U in order
    std::vector<ClusterFileLocation> locations;  // only when asked for
};

enum class ClusterFileSections { SummaryAndClusters, All };

// Reads a cluster file. A file that is not a complete cluster file (a foreign file, one
// cut short, one whose sections disagree, one of another wirecenter when `expectedCode` is
// given) is a run error of kind BadRecord naming the file and line; nothing is guessed.
// Reading the summary and cluster sections alone stops before the location section, so a
// table of many thousands of files stays fast; the file's last line must still end with
// its line end.
ClusterFileContents readClusterFile(const std::filesystem::path& path,
                                    ClusterFileSections sections,
                                    const std::string& expectedCode = {});

// The number of clusters whose lines exceed the line limit of the summary.
int countClustersAboveLineLimit(const ClusterFileContents& contents);

}  // namespace wc
