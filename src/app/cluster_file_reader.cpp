// Reading a cluster file back, section by section, checking each line against the layout
// the writer gives it.
#include "app/cluster_file_reader.h"

#include <cctype>
#include <charconv>
#include <fstream>
#include <system_error>

#include "common/files.h"
#include "common/numbers.h"
#include "common/run_error.h"
#include "input/location_file.h"

namespace wc {

namespace fs = std::filesystem;

namespace {

// Strips spaces only, so a tab stays and makes a later number check fail. The result points into
// the caller's text; a text of nothing but blanks comes back empty.
std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// The labels of the summary section in their order; the percent change is optional.
struct SummaryLabel {
    const char* label;
    std::string ClusterFileSummary::*field;
    // When set, the value must parse as a number, yet it is still stored as text, just as the file
    // spells it without the surrounding blanks.
    bool number;
};
// The order is that of the file, because the reader walks this table once and never goes back a
// line. The cost per line has to stay last: its entry is the one after which no further summary
// line is fetched.
const SummaryLabel kSummaryLabels[] = {
    {"Wirecenter Code: ", &ClusterFileSummary::code, false},
    {"Number of Customer Locations: ", &ClusterFileSummary::locations, true},
    {"Block Divide Factor: ", &ClusterFileSummary::blockDivideFactor, false},
    {"Raster Length (in feet): ", &ClusterFileSummary::rasterLength, true},
    {"Number of Populated Raster Cells: ", &ClusterFileSummary::populatedCells, true},
    {"Number of Lines: ", &ClusterFileSummary::lines, true},
    {"Number of Clusters: ", &ClusterFileSummary::clusters, true},
    {"Effective Distance Limit: ", &ClusterFileSummary::effectiveDistanceLimit, true},
    {"Line Limit in Cluster: ", &ClusterFileSummary::lineLimit, true},
    {"Line Limit Fill %: ", &ClusterFileSummary::lineFill, true},
    {"Run-time in Minutes: ", &ClusterFileSummary::runMinutes, true},
    {"Minutes spent optimizing: ", &ClusterFileSummary::optimizingMinutes, true},
    {"Before Noise: ", &ClusterFileSummary::beforeNoise, true},
    {"After Noise: ", &ClusterFileSummary::afterNoise, true},
    {"Percent Change: ", &ClusterFileSummary::percentChange, true},
    {"Estimated Cost per Line: ", &ClusterFileSummary::costPerLine, true},
};
// Compared as a whole line, so a difference of a single blank rejects the file.
constexpr const char* kClusterColumns =
    "Cluster, X, Y, Lines, X1, Y1, X2, Y2, Bedrock, Hardness, Soil, WaterTbl, MinSlope, "
    "MaxSlope";
constexpr const char* kLocationSectionColumns = "X, Y, Cluster";

class ClusterFileParser {
public:
    ClusterFileParser(const fs::path& path) : reader_(path) {}

    // Reports the reader's current line number, so it suits faults in the line just read; faults
    // found later, or in the file as a whole, throw their own RunError.
    [[noreturn]] void fail(const std::string& message) const {
        throw RunError(ErrorKind::BadRecord, "not a complete cluster file: " + message,
                       reader_.displayName(), reader_.lineNumber());
    }

    // For lines that must exist: the end of the file is an error here, and `what` completes the
    // message "it ends before ...".
    std::string nextLine(const char* what) {
        std::string line;
        if (!reader_.next(line)) {
            throw RunError(ErrorKind::BadRecord,
                           std::string("not a complete cluster file: it ends before ") + what,
                           reader_.displayName(), reader_.lineNumber());
        }
        return line;
    }

    // Accepts an optional minus sign and digits that fill the whole text between the blanks. "12"
    // gives 12, while "12.0", "+12", an empty text and a value beyond 32 bits all fail.
    int32_t wholeNumber(std::string_view text, const char* what) const {
        text = trimBlanks(text);
        int32_t value = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
            fail(std::string(what) + " " + quotedText(text) + " is not a whole number");
        }
        return value;
    }

    LineReader reader_;
};

// Whether the file's last byte is a line end: the writer ends every line with one, so a
// file cut short part-way through a line is found without reading it all.
bool endsWithLineEnd(const fs::path& path) {
    // Opened at the end so that the position is the size, and in binary so that the offset counts
    // real bytes.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    // Covers an empty file and also the -1 that tellg gives on failure; seeking to size - 1 needs
    // at least one byte.
    if (size <= 0) return false;
    in.seekg(size - 1);
    char last = 0;
    in.get(last);
    return in && last == '\n';
}

}  // namespace

// One forward pass that throws at the first line out of place, so a caller gets contents that
// passed every check or none at all. An empty `expectedCode` accepts any wirecenter.
ClusterFileContents readClusterFile(const fs::path& path, ClusterFileSections sections,
                                    const std::string& expectedCode) {
    ClusterFileParser p(path);
    ClusterFileContents contents;
    ClusterFileSummary& s = contents.summary;

    // `line` holds the summary line not yet matched to a label; it is replaced only once an entry
    // has taken it.
    std::string line = p.nextLine("its summary");
    for (const SummaryLabel& entry : kSummaryLabels) {
        const std::string_view label = entry.label;
        if (line.compare(0, label.size(), label) != 0) {
            // The line is kept for the next label. Without a percent change, "Estimated Cost per
            // Line: 12" fails to match here, the field stays empty, and the same line then matches
            // the last entry.
            if (entry.field == &ClusterFileSummary::percentChange) continue;  // optional line
            p.fail("line " + std::to_string(p.reader_.lineNumber()) + " should begin with \"" +
                   std::string(label) + "\"");
        }
        std::string_view value = std::string_view(line).substr(label.size());
        if (entry.number) {
            value = trimBlanks(value);
            if (!parseNumber(value)) {
                p.fail(std::string("the value after \"") + entry.label + "\" " +
                       quotedText(value) + " is not a number");
            }
        } else if (entry.field == &ClusterFileSummary::code) {
            value = trimBlanks(value);
        }
        // Copied before the next read, since `value` points into `line`.
        s.*entry.field = std::string(value);
        // Nothing is fetched after the last label, which leaves the empty line for the check that
        // follows the summary.
        if (entry.field != &ClusterFileSummary::costPerLine) line = p.nextLine("its summary ends");
    }
    // The code stands on the first line but is compared only after the whole summary has been
    // read, hence the fixed line number 1 in the error.
    if (!expectedCode.empty() && !equalIgnoringCase(s.code, expectedCode)) {
        throw RunError(ErrorKind::BadRecord,
                       "the file holds wirecenter " + quotedText(s.code) + ", not " +
                           expectedCode,
                       p.reader_.displayName(), 1);
    }

    if (!p.nextLine("its cluster section").empty()) p.fail("no empty line after the summary");
    if (p.nextLine("its cluster section") != kClusterColumns) p.fail("no cluster column line");
    // Stricter than the summary's own check, which takes any number: the count drives the loop
    // below and bounds the cluster numbers of the locations.
    const int32_t clusterCount = p.wholeNumber(s.clusters, "the number of clusters");
    // 64 bits wide, so that adding up 32-bit line counts cannot overflow.
    int64_t lineSum = 0;
    for (int32_t k = 1; k <= clusterCount; ++k) {
        line = p.nextLine("its last cluster line");
        std::vector<std::string_view> fields = splitFields(line);
        if (fields.size() != 14) {
            p.fail("a cluster line has " + std::to_string(fields.size()) +
                   " fields, not 14");
        }
        ClusterFileCluster c;
        c.number = p.wholeNumber(fields[0], "the cluster number");
        // Clusters must be numbered 1, 2, 3 and so on without gaps, so cluster k is always at
        // index k - 1 of `contents.clusters`.
        if (c.number != k) p.fail("cluster " + std::to_string(k) + " is numbered " + std::string(fields[0]));
        c.x = p.wholeNumber(fields[1], "X");
        c.y = p.wholeNumber(fields[2], "Y");
        c.lines = p.wholeNumber(fields[3], "Lines");
        c.x1 = p.wholeNumber(fields[4], "X1");
        c.y1 = p.wholeNumber(fields[5], "Y1");
        c.x2 = p.wholeNumber(fields[6], "X2");
        c.y2 = p.wholeNumber(fields[7], "Y2");
        // Fields 8 to 13, Bedrock to MaxSlope, are kept as text and not checked.
        for (int i = 0; i < 6; ++i) c.attributes[i] = std::string(fields[8 + i]);
        lineSum += c.lines;
        contents.clusters.push_back(std::move(c));
    }
    // The total of the summary is the sum of the clusters' lines: a file whose sections
    // disagree was not written whole by one run.
    const std::optional<double> totalLines = parseNumber(s.lines);
    // Clusters of 400, 350 and 250 lines need a summary total of 1000; 999 or 1000.5 is refused.
    if (!totalLines || *totalLines != static_cast<double>(lineSum)) {
        p.fail("the clusters' lines add up to " + std::to_string(lineSum) +
               ", the summary says " + s.lines);
    }

    if (!p.nextLine("its location section").empty()) p.fail("no empty line after the clusters");
    if (p.nextLine("its location section") != kLocationSectionColumns) p.fail("no location column line");
    if (!p.nextLine("its location section").empty()) p.fail("no empty line before the locations");

    if (sections == ClusterFileSections::All) {
        // Reads directly instead of through nextLine, because here the end of the file is the
        // normal way out.
        while (p.reader_.next(line)) {
            std::vector<std::string_view> fields = splitFields(line);
            if (fields.size() != 3) {
                p.fail("a location line has " + std::to_string(fields.size()) +
                       " fields, not 3");
            }
            ClusterFileLocation l;
            l.x = p.wholeNumber(fields[0], "X");
            l.y = p.wholeNumber(fields[1], "Y");
            l.cluster = p.wholeNumber(fields[2], "Cluster");
            if (l.cluster < 1 || l.cluster > clusterCount) {
                p.fail("a location names cluster " + std::to_string(l.cluster) +
                       ", the file has " + std::to_string(clusterCount));
            }
            contents.locations.push_back(l);
        }
    }
    // Checked even when the locations were not asked for, since the pass above then stops before
    // them and would not notice a cut in the last line.
    if (!endsWithLineEnd(path)) {
        throw RunError(ErrorKind::BadRecord,
                       "not a complete cluster file: its last line has no line end (cut short)",
                       p.reader_.displayName());
    }
    return contents;
}

int countClustersAboveLineLimit(const ClusterFileContents& contents) {
    const std::optional<double> limit = parseNumber(contents.summary.lineLimit);
    int count = 0;
    for (const ClusterFileCluster& c : contents.clusters) {
        // A cluster exactly at the limit is not counted: with a limit of 600, clusters of 600 and
        // 601 lines give 1. A limit that is not a number gives 0.
        if (limit && c.lines > *limit) ++count;
    }
    return count;
}

}  // namespace wc
