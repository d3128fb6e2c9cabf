// The cluster file: the summary lines, one line per cluster and one per customer location
// whose cell holds lines, written under a temporary name and renamed when complete.
#include "output/cluster_file.h"

#include <cstring>
#include <memory>
#include <string_view>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/numbers.h"
#include "common/run_error.h"
#include "common/text_line.h"
#include "input/location_file.h"
#include "output/subcentres.h"
#include "run/run_settings.h"
#include "run/wirecenter_run.h"

namespace wc {

namespace {

// The file is formed in one buffer and written at once: the summary lines as text, the
// cluster and location lines number by number at the end of the buffer.
class FileText {
public:
    // `capacity` holds the longest form of every line put.
    explicit FileText(std::size_t capacity)
        : buffer_(std::make_unique_for_overwrite<char[]>(capacity)), end_(buffer_.get()) {}

    void line(std::string_view text) {
        put(text);
        put("\r\n");
    }
    void put(std::string_view text) {
        std::memcpy(end_, text.data(), text.size());
        end_ += text.size();
    }
    void put(char c) { *end_++ = c; }
    void put(int32_t value) { end_ = detail::putTrimmedNumberText(end_, value); }

    const char* data() const { return buffer_.get(); }
    std::size_t size() const { return static_cast<std::size_t>(end_ - buffer_.get()); }

private:
    std::unique_ptr<char[]> buffer_;
    char* end_;
};

// The longest trimmed numberText of a 32-bit integer: "-2147483648".
constexpr std::size_t kLongestInt32 = 11;

std::vector<std::string> summaryLines(const WirecenterRun& run, const RunSettings& settings) {
    std::vector<std::string> lines;
    lines.reserve(16);
    lines.push_back(textLine("Wirecenter Code: ", run.code));
    lines.push_back(textLine("Number of Customer Locations: ", run.locationCount));
    lines.push_back(textLine("Block Divide Factor: ", settings.block_divide_factor));
    lines.push_back(textLine("Raster Length (in feet): ", run.grid.rasterLength));
    lines.push_back(textLine("Number of Populated Raster Cells: ", run.cellCount()));
    lines.push_back(textLine("Number of Lines: ", run.totalLines));
    lines.push_back(textLine("Number of Clusters: ", run.clusterCount()));
    lines.push_back(textLine("Effective Distance Limit: ", run.effectiveDistanceLimit));
    lines.push_back(textLine("Line Limit in Cluster: ", run.lineLimit));
    lines.push_back(textLine("Line Limit Fill %: ", run.lineFillFraction));
    // The run time is read here, after the tenth line, as late as the summary allows.
    const double minutes = fixed4((run.clock() - run.startTime) / 60);
    lines.push_back(textLine("Run-time in Minutes: ", minutes));
    lines.push_back(textLine("Minutes spent optimizing: ", fixed4(run.optimizeSeconds / 60)));
    lines.push_back(textLine("Before Noise: ", run.beginningNoise));
    lines.push_back(textLine("After Noise: ", run.currentNoise));
    if (run.beginningNoise > 0) {
        lines.push_back(textLine("Percent Change: ",
                                 noisePercentChange(run.beginningNoise, run.currentNoise)));
    }
    lines.push_back(textLine("Estimated Cost per Line: ", run.costPerLine));
    return lines;
}

constexpr std::string_view kClusterSectionColumns =
    "Cluster, X, Y, Lines, X1, Y1, X2, Y2, Bedrock, Hardness, Soil, WaterTbl, MinSlope, "
    "MaxSlope";
constexpr std::string_view kLocationSectionColumns = "X, Y, Cluster";

void putClusterSection(FileText& text, const ClusterTable& clusters) {
    text.line("");
    text.line(kClusterSectionColumns);
    for (int32_t k = 1; k <= clusters.size(); ++k) {
        const Cluster& c = clusters[k];
        for (int32_t v : {k, c.x, c.y, c.lines, c.x1, c.y1, c.x2, c.y2}) {
            text.put(v);
            text.put(',');
        }
        text.line(c.attributes);
    }
}

void putLocationSection(FileText& text, const LocationTable& table,
                        const std::vector<int32_t>& locationClusters) {
    text.line("");
    text.line(kLocationSectionColumns);
    text.line("");
    for (std::size_t i = 0; i < table.size(); ++i) {
        // A location whose raster cell holds no lines belongs to no cluster: no line.
        const int32_t cluster = locationClusters[i];
        if (cluster <= 0) continue;
        const ProjectedPoint p = table.points[i];
        text.put(p.x);
        text.put(',');
        text.put(p.y);
        text.put(',');
        text.put(cluster);
        text.put("\r\n");
    }
}

}  // namespace

void writeClusterFile(WirecenterRun& run, const RunSettings& settings,
                      const std::vector<int32_t>& locationClusters) {
    run.view.logLine(textLine("Writing ", run.code + ".clu"));

    // Written under a temporary name and renamed over "CODE.clu" only when complete: a
    // failure part-way leaves the previous file, never a half-written one.
    AtomicFileWriter out(run.clusterFileName());
    const std::vector<std::string> summary = summaryLines(run, settings);
    const LocationTable& table = locationTableOf(run);

    // Room for the longest form of every line.
    std::size_t capacity = 3 * 2 + kClusterSectionColumns.size() + 2 + kLocationSectionColumns.size() + 2;
    for (const std::string& line : summary) capacity += line.size() + 2;
    for (const Cluster& c : run.clusters) {
        capacity += 8 * (kLongestInt32 + 1) + c.attributes.size() + 2;
    }
    capacity += table.size() * (3 * kLongestInt32 + 2 + 2);

    FileText text(capacity);
    for (const std::string& line : summary) text.line(line);
    putClusterSection(text, run.clusters);
    putLocationSection(text, table, locationClusters);
    out.write(text.data(), text.size());
    out.commit();
    run.files->added(out.target());
}

void writeClusterFile(WirecenterRun& run, const RunSettings& settings,
                      const RasterOrderTable& raster) {
    const LocationTable& table = locationTableOf(run);
    writeClusterFile(run, settings, clusterOfEachLocation(raster, table, run.clusterCount()));
}

}  // namespace wc
