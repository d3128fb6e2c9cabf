// Rounds of reassignment passes: passes that come back to the state of an earlier pass.
#pragma once

#include <cstdint>
#include <vector>

#include "run/cluster_table.h"
#include "run/wirecenter_run.h"

namespace wc {

// Passes that come back to the state of an earlier pass go round the same states for
// ever after: a pass is a function of the cells' clusters and the cluster table alone, so
// from a repeated state the same passes follow with the same totals, and as no total of
// the round equals the one before it (the loop would have ended), nothing but the limit
// of passes ends the loop. The state at the limit is then the round's state of the same
// place in the round, and only the passes up to that state need to run. A round shows
// first as a total equal to one a few passes back: the state is then kept, and compared
// when that total comes again.
class PassRounds {
public:
    // After pass `pass`, which did not end the loop, with total noise `total`: the length
    // of a round that pass closed (its state is that of `length` passes before), or 0.
    int closedRound(const WirecenterRun& run, int pass, int64_t total) {
        totals_.push_back(total);
        if (keptPass_ != 0) {
            const int length = pass - keptPass_;
            if (total == totals_[static_cast<std::size_t>(keptPass_ - 1)] && sameAsKept(run)) return length;
            if (length < kLongestRound) return 0;
            keptPass_ = 0;
        }
        for (int length = 2; length <= kLongestRound && length < pass; ++length) {
            if (totals_[static_cast<std::size_t>(pass - 1 - length)] != total) continue;
            keep(run, pass);
            break;
        }
        return 0;
    }

private:
    // Rounds longer than this are not looked for.
    static constexpr int kLongestRound = 8;

    void keep(const WirecenterRun& run, int pass) {
        keptPass_ = pass;
        clusterOf_.resize(static_cast<std::size_t>(run.cells.size()));
        for (int g = 1; g <= run.cells.size(); ++g) clusterOf_[static_cast<std::size_t>(g - 1)] = run.cells[g].cluster;
        clusters_ = run.clusters;
    }

    bool sameAsKept(const WirecenterRun& run) const {
        if (!(run.clusters == clusters_)) return false;
        for (int g = 1; g <= run.cells.size(); ++g) {
            if (run.cells[g].cluster != clusterOf_[static_cast<std::size_t>(g - 1)]) return false;
        }
        return true;
    }

    std::vector<int64_t> totals_;  // by pass from 1
    int keptPass_ = 0;             // the pass whose state is kept, 0 for none
    std::vector<int32_t> clusterOf_;
    ClusterTable clusters_;
};

}  // namespace wc
