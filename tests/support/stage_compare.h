// Comparing two forms of one stage: the engine's fast form and the plain transcription in
// tests/reference, run on copies of the same input. Both must leave the same tables, the
// same noise and the same view events, status blocks included.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/recording_view.h"
#include "run/wirecenter_run.h"
#include "support/test_support.h"

namespace wctest {

// What a stage leaves behind in its run and its recording view.
struct StageOutcome {
    wc::CellTable cells;
    wc::ClusterTable clusters;
    int64_t currentNoise = 0;
    float lineFillFraction = 0;
    // Log lines, status and plot operations in order; the status blocks' lines.
    std::vector<std::string> events;
    std::vector<std::vector<std::string>> statusHistory;
};

StageOutcome outcomeOf(const wc::WirecenterRun& run, const wc::RecordingView& view);
inline StageOutcome outcomeOf(const TestRun& t) { return outcomeOf(t.run, t.view); }

// Whether the two left the same. A failure names the first part that differs and, in a
// table or a list, its first differing entry with both values.
::testing::AssertionResult sameOutcome(const StageOutcome& fast, const StageOutcome& literal);
inline ::testing::AssertionResult sameOutcome(const TestRun& fast, const TestRun& literal) {
    return sameOutcome(outcomeOf(fast), outcomeOf(literal));
}

}  // namespace wctest
