// The agglomerative method as its text states it, step by step: two L x L matrices, a node
// list that closes its gaps, a full scan of every pair in every pass, and centres and
// distance tests found by scanning the cell table. Slow on purpose; the fast form in
// src/cluster is compared with it.
#pragma once

#include <vector>

#include "cluster/agglomerative.h"

namespace wcref {

void runAgglomerativeLiteral(wc::WirecenterRun& run, const wc::RunSettings& settings,
                             std::vector<wc::AgglomerativeStep>* trace = nullptr);

}  // namespace wcref
