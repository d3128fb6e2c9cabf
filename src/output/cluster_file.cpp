// The cluster file: the summary lines, one line per cluster and one per customer location
// whose cell holds lines, written under a temporary name and renamed when complete.
#include "output/cluster_file.h"

#include <cstring>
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

std::string joined(std::initializer_list<int32_t> values) {
    std::string line;
    for (int32_t v : values) {
        if (!line.empty()) line += ',';
        appendTrimmedNumberText(line, v);
    }
    return line;
}

void writeSummary(AtomicFileWriter& out, const WirecenterRun& run, const RunSettings& settings) {
    out.writeLine(textLine("Wirecenter Code: ", run.code));
    out.writeLine(textLine("Number of Customer Locations: ", run.locationCount));
    out.writeLine(textLine("Block Divide Factor: ", settings.block_divide_factor));
    out.writeLine(textLine("Raster Length (in feet): ", run.grid.rasterLength));
    out.writeLine(textLine("Number of Populated Raster Cells: ", run.cellCount()));
    out.writeLine(textLine("Number of Lines: ", run.totalLines));
    out.writeLine(textLine("Number of Clusters: ", run.clusterCount()));
    out.writeLine(textLine("Effective Distance Limit: ", run.effectiveDistanceLimit));
    out.writeLine(textLine("Line Limit in Cluster: ", run.lineLimit));
    out.writeLine(textLine("Line Limit Fill %: ", run.lineFillFraction));
    // The run time is read here, after the tenth line, as late as the summary allows.
    const double minutes = fixed4((run.clock() - run.startTime) / 60);
    out.writeLine(textLine("Run-time in Minutes: ", minutes));
    out.writeLine(textLine("Minutes spent optimizing: ", fixed4(run.optimizeSeconds / 60)));
    out.writeLine(textLine("Before Noise: ", run.beginningNoise));
    out.writeLine(textLine("After Noise: ", run.currentNoise));
    if (run.beginningNoise > 0) {
        out.writeLine(textLine("Percent Change: ",
                               noisePercentChange(run.beginningNoise, run.currentNoise)));
    }
    out.writeLine(textLine("Estimated Cost per Line: ", run.costPerLine));
}

void writeClusterSection(AtomicFileWriter& out, const ClusterTable& clusters) {
    out.writeLine("");
    out.writeLine(
        "Cluster, X, Y, Lines, X1, Y1, X2, Y2, Bedrock, Hardness, Soil, WaterTbl, MinSlope, "
        "MaxSlope");
    for (int32_t k = 1; k <= clusters.size(); ++k) {
        const Cluster& c = clusters[k];
        out.writeLine(joined({k, c.x, c.y, c.lines, c.x1, c.y1, c.x2, c.y2}) + "," +
                      c.attributes);
    }
}

// Trimmed numberText of a whole number at `out`; returns the end of it. The text is
// written in place: the blank that numberText puts before a number that is not negative
// falls on the character before `out`, which is put back. Copying the text from a buffer
// instead would read back bytes just stored, which stalls the processor.
char* putTrimmedNumberText(char* out, int32_t value) {
    if (value < 0) return out + detail::writeNumberText(out, static_cast<int64_t>(value));
    const char before = out[-1];
    const std::size_t length = detail::writeNumberText(out - 1, static_cast<int64_t>(value));
    out[-1] = before;
    return out + (length - 1);
}

void writeLocationSection(AtomicFileWriter& out, const LocationTable& table,
                          const RasterOrderTable& raster) {
    out.writeLine("");
    out.writeLine("X, Y, Cluster");
    out.writeLine("");
    // The lines are gathered into blocks rather than written one by one.
    constexpr std::size_t kBlock = 1 << 16;
    // Room for a line: numberText is given kNumberTextSize characters for each number.
    constexpr std::size_t kLongestLine = 3 * kNumberTextSize + 2;
    // One character before the block, for the first number's blank.
    std::vector<char> buffer(1 + kBlock + kLongestLine);
    char* const block = buffer.data() + 1;
    char* end = block;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const ProjectedPoint p = table.points[i];
        const int32_t index = cellIndexOf(raster.grid(), p.x, p.y);
        if (!raster.holds(index)) {
            throw RunError(ErrorKind::BadRecord, "the location lies outside the raster",
                           table.file, table.lineOf(i));
        }
        // A location whose raster cell holds no lines belongs to no cluster: no line.
        const int32_t cluster = raster[index].cluster;
        if (cluster <= 0) continue;
        end = putTrimmedNumberText(end, p.x);
        *end++ = ',';
        end = putTrimmedNumberText(end, p.y);
        *end++ = ',';
        end = putTrimmedNumberText(end, cluster);
        *end++ = '\r';
        *end++ = '\n';
        if (static_cast<std::size_t>(end - block) >= kBlock) {
            out.write(block, static_cast<std::size_t>(end - block));
            end = block;
        }
    }
    out.write(block, static_cast<std::size_t>(end - block));
}

}  // namespace

void writeClusterFile(WirecenterRun& run, const RunSettings& settings,
                      const RasterOrderTable& raster) {
    run.view.logLine(textLine("Writing ", run.code + ".clu"));

    // Written under a temporary name and renamed over "CODE.clu" only when complete: a
    // failure part-way leaves the previous file, never a half-written one.
    AtomicFileWriter out(run.clusterFileName());
    writeSummary(out, run, settings);
    writeClusterSection(out, run.clusters);
    writeLocationSection(out, locationTableOf(run), raster);
    out.commit();
    run.files->added(out.target());
}

}  // namespace wc
