// The reassignment passes: every cell to its nearest centre, relief of clusters above the
// line limit, compaction, recentring; repeated until the total noise repeats (at most 1000
// passes). The second reassignment runs the same passes with a stricter recentring rule.
#pragma once

#include <cstdint>
#include <string>

namespace wc {

struct WirecenterRun;
struct RunSettings;

enum class RecentringRule {
    // Take the new centre when every cell stays strictly within the limit.
    First,
    // Also require the noise about the new centre to be at most the accumulated noise.
    Second,
};

inline constexpr int kMaxReassignmentPasses = 1000;

// One pass; returns the total noise at its end.
int64_t reassignmentPass(WirecenterRun& run, const RunSettings& settings, RecentringRule rule);

// The pass loop and its two log lines; returns the number of passes run.
int runReassignmentPasses(WirecenterRun& run, const RunSettings& settings, RecentringRule rule,
                          const std::string& noiseLabel);

// Whether the full optimisation runs for this wirecenter (Max pop cells read strictly).
bool selectFullOptimization(const WirecenterRun& run, const RunSettings& settings);
// The same rule for a wirecenter of the given number of populated cells.
bool selectFullOptimization(int32_t populatedCells, const RunSettings& settings);

}  // namespace wc
