// Comparing two forms of one stage, entry by entry, so that a failure shows where they
// part instead of printing two whole tables.
#include "support/stage_compare.h"

#include <algorithm>
#include <sstream>

namespace wctest {

namespace {

std::string describe(const wc::RasterCell& c) {
    std::ostringstream out;
    out << "x " << c.x << " y " << c.y << " lines " << c.lines << " gridIndex " << c.gridIndex
        << " cluster " << c.cluster;
    return out.str();
}

std::string describe(const wc::Cluster& c) {
    std::ostringstream out;
    out << "x " << c.x << " y " << c.y << " x1 " << c.x1 << " y1 " << c.y1 << " x2 " << c.x2
        << " y2 " << c.y2 << " lines " << c.lines << " noise " << c.noise << " cellCount "
        << c.cellCount << " attributes \"" << c.attributes << "\"";
    return out.str();
}

std::string describe(const std::string& s) { return "\"" + s + "\""; }

// Joins the lines of one status block, each quoted by the overload above, so a block of the lines
// a and b reads {"a", "b"}. Overload resolution on the element type lets firstDifference print
// cells, clusters, events and blocks alike.
std::string describe(const std::vector<std::string>& block) {
    std::string out = "{";
    for (std::size_t i = 0; i < block.size(); ++i) out += (i ? ", " : "") + describe(block[i]);
    return out + "}";
}

// The first entry where two sequences differ (first = 1 for 1-based tables), or "" when
// they agree.
template <typename Sequence>
std::string firstDifference(const char* what, const Sequence& fast, const Sequence& literal,
                            int first) {
    // Both sizes are brought to one unsigned type, since the sequences compared here include the
    // run's own tables as well as vectors and std::min needs matching types.
    const auto fastSize = static_cast<std::size_t>(fast.size());
    const auto literalSize = static_cast<std::size_t>(literal.size());
    const std::size_t count = std::min(fastSize, literalSize);
    auto f = fast.begin();
    auto l = literal.begin();
    for (std::size_t i = 0; i < count; ++i, ++f, ++l) {
        // Entries are compared with their own ==, while describe only words the message. A new
        // field in a cell or cluster therefore has to be added to describe as well, or a
        // difference in it would be reported with two identical texts.
        if (!(*f == *l)) {
            std::ostringstream out;
            // With first = 1, a mismatch at i = 2 is reported as entry 3, matching the tables'
            // 1-based numbering.
            out << what << " " << static_cast<int>(i) + first << " differs: fast " << describe(*f)
                << ", literal " << describe(*l);
            return out.str();
        }
    }
    // Reached only when the common part agrees. With 5 entries against 7 and the first 5 equal,
    // the message gives the two counts rather than an entry.
    if (fastSize != literalSize) {
        std::ostringstream out;
        out << what << " count differs: fast " << fastSize << ", literal " << literalSize;
        return out.str();
    }
    return "";
}

}  // namespace

StageOutcome outcomeOf(const wc::WirecenterRun& run, const wc::RecordingView& view) {
    StageOutcome o;
    o.cells = run.cells;
    o.clusters = run.clusters;
    o.currentNoise = run.currentNoise;
    o.lineFillFraction = run.lineFillFraction;
    o.events = view.events;
    o.statusHistory = view.statusHistory;
    return o;
}

::testing::AssertionResult sameOutcome(const StageOutcome& fast, const StageOutcome& literal) {
    // Each later check runs only while no difference has been found, so the first one is the one
    // reported. Cells come before clusters, noise and events, which puts a difference in the
    // tables ahead of its effects in the log.
    std::string difference = firstDifference("cell", fast.cells, literal.cells, 1);
    if (difference.empty()) difference = firstDifference("cluster", fast.clusters, literal.clusters, 1);
    if (difference.empty() && fast.currentNoise != literal.currentNoise) {
        difference = "current noise differs: fast " + std::to_string(fast.currentNoise) +
                     ", literal " + std::to_string(literal.currentNoise);
    }
    // Compared exactly, without a tolerance: the two forms must arrive at the same float, not
    // merely a close one.
    if (difference.empty() && fast.lineFillFraction != literal.lineFillFraction) {
        difference = "line fill fraction differs: fast " + std::to_string(fast.lineFillFraction) +
                     ", literal " + std::to_string(literal.lineFillFraction);
    }
    if (difference.empty()) difference = firstDifference("event", fast.events, literal.events, 1);
    if (difference.empty()) {
        difference = firstDifference("status block", fast.statusHistory, literal.statusHistory, 1);
    }
    if (difference.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << difference;
}

}  // namespace wctest
