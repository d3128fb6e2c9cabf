// The cluster file: the summary lines, one line per cluster and one per customer location
// whose cell holds lines, written under a temporary name and renamed when complete.
#include "output/cluster_file.h"

#include <algorithm>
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

// The file is formed in one buffer, which goes to the file whenever the next line might not
// fit: the summary lines as text, the cluster and location lines number by number. The
// buffer is made as long as the file can be, up to a bound, so that a file of the usual
// size goes to the file in one write; a larger one (the largest wirecenters) goes in
// pieces of that bound, so the memory does not grow with the file.
class FileText {
public:
    static constexpr std::size_t kLeast = 1 << 14;
    static constexpr std::size_t kMost = 1 << 20;

    FileText(AtomicFileWriter& out, std::size_t longest)
        : out_(out), capacity_(std::clamp(longest, kLeast, kMost)),
          buffer_(std::make_unique_for_overwrite<char[]>(capacity_)), end_(buffer_.get()) {}

    // Makes room for `size` characters, sending what is held to the file when they would
    // not fit after it; false when they would not fit at all (the caller writes that
    // text by itself).
    bool room(std::size_t size) {
        if (size <= spare()) return true;
        flush();
        return size <= capacity_;
    }
    // How many characters fit after what is held.
    std::size_t spare() const {
        return static_cast<std::size_t>(buffer_.get() + capacity_ - end_);
    }
    void flush() {
        out_.write(buffer_.get(), static_cast<std::size_t>(end_ - buffer_.get()));
        end_ = buffer_.get();
    }

    // A whole line of text, by itself when it is longer than the buffer.
    void line(std::string_view text) {
        if (!room(text.size() + 2)) {
            out_.write(text.data(), text.size());
            out_.write("\r\n", 2);
            return;
        }
        put(text);
        put("\r\n");
    }
    // The puts below need the room made for them.
    void put(std::string_view text) {
        std::memcpy(end_, text.data(), text.size());
        end_ += text.size();
    }
    void put(char c) { *end_++ = c; }
    void put(int32_t value) { end_ = detail::putTrimmedNumberText(end_, value); }
    // Where the next character goes, for a caller that writes many at once within the
    // room made; moveCursor then takes its end.
    char* cursor() const { return end_; }
    void moveCursor(char* end) { end_ = end; }

private:
    AtomicFileWriter& out_;
    std::size_t capacity_;
    std::unique_ptr<char[]> buffer_;
    char* end_;
};

// The longest trimmed numberText of a 32-bit integer: "-2147483648".
constexpr std::size_t kLongestInt32 = 11;
// What a location line may take of the buffer: its two coordinates and commas, then its
// cluster either as a whole piece of eight bytes (copied whatever its length) or, for a
// cluster without one, as a number and the line end.
constexpr std::size_t kPieceBytes = 8;
constexpr std::size_t kLongestLocationLine =
    2 * (kLongestInt32 + 1) + std::max(kPieceBytes, kLongestInt32 + 2);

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
    constexpr std::size_t kNumbers = 8 * (kLongestInt32 + 1);
    for (int32_t k = 1; k <= clusters.size(); ++k) {
        const Cluster& c = clusters[k];
        // The numbers always fit; the attributes go on as a line of their own when they
        // are longer than what is left (one location's texts may be long).
        text.room(kNumbers);
        for (int32_t v : {k, c.x, c.y, c.lines, c.x1, c.y1, c.x2, c.y2}) {
            text.put(v);
            text.put(',');
        }
        text.line(c.attributes);
    }
}

void putLocationSection(FileText& text, const LocationTable& table,
                        const std::vector<int32_t>& locationClusters, int32_t clusterCount) {
    text.line("");
    text.line(kLocationSectionColumns);
    text.line("");
    // Each cluster's number and the line end, formed once: eight bytes copied whole.
    constexpr std::size_t kPiece = kPieceBytes;
    constexpr int32_t kPieceClusters = 999999;  // six digits and the line end
    struct ClusterPiece {
        char text[kPiece];
        std::size_t length;
    };
    std::vector<ClusterPiece> pieces(
        static_cast<std::size_t>(std::min(clusterCount, kPieceClusters)) + 1);
    for (std::size_t k = 1; k < pieces.size(); ++k) {
        char* end = detail::putTrimmedNumberText(pieces[k].text, static_cast<int32_t>(k));
        std::memcpy(end, "\r\n", 2);
        pieces[k].length = static_cast<std::size_t>(end + 2 - pieces[k].text);
    }
    constexpr std::size_t kLongestLine = kLongestLocationLine;
    const ProjectedPoint* const points = table.points.data();
    const int32_t* const clusters = locationClusters.data();
    std::size_t i = 0;
    while (i < table.size()) {
        // As many records as surely fit are written without asking for room each time,
        // through a cursor of their own (the characters written could otherwise be the
        // buffer's own end for all the compiler knows).
        text.room(kLongestLine);
        const std::size_t stop = std::min(table.size(), i + text.spare() / kLongestLine);
        char* out = text.cursor();
        for (; i < stop; ++i) {
            // A location whose raster cell holds no lines belongs to no cluster: no line.
            const int32_t cluster = clusters[i];
            if (cluster <= 0) continue;
            const ProjectedPoint p = points[i];
            out = detail::putTrimmedNumberText(out, p.x);
            *out++ = ',';
            out = detail::putTrimmedNumberText(out, p.y);
            *out++ = ',';
            if (static_cast<std::size_t>(cluster) < pieces.size()) {
                const ClusterPiece& piece = pieces[static_cast<std::size_t>(cluster)];
                std::memcpy(out, piece.text, kPiece);
                out += piece.length;
            } else {
                out = detail::putTrimmedNumberText(out, cluster);
                std::memcpy(out, "\r\n", 2);
                out += 2;
            }
        }
        text.moveCursor(out);
    }
}

// The longest the file can be: every number of a cluster or location line at its longest,
// and a line for every location (the buffer's pages past what is written are never
// touched, so counting the locations that get none would cost more than it saves).
std::size_t fileBound(const std::vector<std::string>& summary, const ClusterTable& clusters,
                      std::size_t locations) {
    std::size_t bound = 0;
    for (const std::string& line : summary) bound += line.size() + 2;
    bound += 2 + kClusterSectionColumns.size() + 2;
    for (int32_t k = 1; k <= clusters.size(); ++k) {
        bound += 8 * (kLongestInt32 + 1) + clusters[k].attributes.size() + 2;
    }
    bound += 2 + kLocationSectionColumns.size() + 2 + 2;
    return bound + locations * kLongestLocationLine;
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

    FileText text(out, fileBound(summary, run.clusters, table.size()));
    for (const std::string& line : summary) text.line(line);
    putClusterSection(text, run.clusters);
    putLocationSection(text, table, locationClusters, run.clusterCount());
    text.flush();
    out.commit();
    run.files->added(out.target());
}

void writeClusterFile(WirecenterRun& run, const RunSettings& settings,
                      const RasterOrderTable& raster) {
    const LocationTable& table = locationTableOf(run);
    writeClusterFile(run, settings, clusterOfEachLocation(raster, table, run.clusterCount()));
}

}  // namespace wc
