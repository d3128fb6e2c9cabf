/*
 * Joins populated cells into clusters from the bottom up: every cell starts as a node of its own,
 * and each pass takes the nearest allowed pair of nodes and either merges it or refuses it. Nodes
 * 1 to N are cells and node N + k is cluster k, so one numbering serves the node list and both
 * matrices. A merge updates the cells, the cluster row, the node list and the distances of the
 * surviving node together, because the next scan relies on them agreeing. When no allowed pair is
 * closer than the distance limit, the cells left over become clusters of their own.
 */
#include "reference/agglomerative_literal.h"

#include <cstdint>
#include <string>
#include <vector>

#include "common/numbers.h"
#include "common/text_line.h"
#include "run/cluster_table.h"
#include "run/plot_moments.h"
#include "run/run_settings.h"
#include "run/wirecenter_run.h"

namespace wcref {

using namespace wc;

void runAgglomerativeLiteral(WirecenterRun& run, const RunSettings& settings,
                             std::vector<AgglomerativeStep>* trace) {
    CellTable& cells = run.cells;
    const int32_t E = run.effectiveDistanceLimit;
    const int64_t lineLimit = run.lineLimit;

    // Set-up.
    run.view.logLine("Clustering, using Aglomerative method.");
    const int32_t N = cells.size();
    // A new cluster number arises only when two free cells join, and a joined cell never becomes
    // free again, so at most N / 2 numbers are needed. With N = 5, L is 7: nodes 6 and 7 are
    // clusters 1 and 2.
    const int32_t L = N + N / 2;
    const std::size_t side = static_cast<std::size_t>(L) + 1;
    std::vector<uint8_t> allowed(side * side, 1);
    std::vector<int32_t> distance(side * side, 0);
    // Entry (a, b) at b * side + a: the search runs through a for a fixed b, and this
    // keeps it on consecutive entries.
    auto at = [side](int32_t a, int32_t b) {
        return static_cast<std::size_t>(b) * side + static_cast<std::size_t>(a);
    };
    // Stays in ascending order: it starts as 1 to N, new nodes get the next higher number at the
    // end, and removal keeps the order. The scan therefore always has na < nb, the only half of
    // `distance` that is filled.
    std::vector<int32_t> nodeList;  // 0-based here; list position p (from 1) is nodeList[p - 1]
    for (int32_t i = 1; i <= N; ++i) nodeList.push_back(i);
    for (int32_t i = 1; i <= N; ++i) {
        for (int32_t j = i + 1; j <= N; ++j) {
            distance[at(i, j)] = rectilinearDistance(cells[i], cells[j].x, cells[j].y);
        }
    }
    int32_t freeCells = N, liveClusters = 0, created = 0, pass = 0;
    run.clusters = ClusterTable(N / 2);
    ClusterTable& clusters = run.clusters;

    auto positionOf = [&](int32_t node) {
        if (node <= N) return Centre{cells[node].x, cells[node].y};
        const Cluster& c = clusters[node - N];
        return Centre{c.x, c.y};
    };
    auto nodeDistance = [&](int32_t m, int32_t n) {
        Centre p = positionOf(m);
        Centre q = positionOf(n);
        RasterCell probe;
        probe.x = p.x;
        probe.y = p.y;
        return rectilinearDistance(probe, q.x, q.y);
    };
    auto removeNode = [&](int32_t node) {
        for (std::size_t p = 0; p < nodeList.size(); ++p) {
            if (nodeList[p] == node) {
                nodeList.erase(nodeList.begin() + static_cast<std::ptrdiff_t>(p));
                return;
            }
        }
    };
    // A refusal holds until one of the two nodes takes part in a merge, when renewPairs allows the
    // pair again. Without it the next pass would find the same nearest pair and the loop would not
    // end.
    auto refuse = [&](int32_t a, int32_t b) {
        allowed[at(a, b)] = 0;
        allowed[at(b, a)] = 0;
    };
    // Recomputes every entry between the nodes of the list and `node`, allowing them again.
    auto renewPairs = [&](int32_t node, bool allowAgain) {
        // Called after the absorbed nodes have left the list. Earlier refusals are lifted because
        // the node now has another centre and line count. Entries of removed nodes go stale, but
        // the scan reaches only nodes still in the list.
        for (int32_t n : nodeList) {
            if (n == node) continue;
            int32_t lo = n < node ? n : node;
            int32_t hi = n < node ? node : n;
            distance[at(lo, hi)] = nodeDistance(lo, hi);
            if (allowAgain) {
                allowed[at(lo, hi)] = 1;
                allowed[at(hi, lo)] = 1;
            }
        }
    };

    const double clusteringStart = run.clock();

    while (true) {
        ++pass;
        const double passStart = run.clock();
        // Starting at E with a strict comparison means that nodes exactly E apart are not joined:
        // with E = 1000, a distance of 999 qualifies and 1000 does not. Among equal distances the
        // first pair in scan order wins.
        int32_t minDist = E;
        int32_t a = 0, b = 0;
        const int32_t nodeCount = static_cast<int32_t>(nodeList.size());
        for (int32_t q = 2; q <= nodeCount; ++q) {
            for (int32_t p = 1; p <= q - 1; ++p) {
                int32_t na = nodeList[static_cast<std::size_t>(p - 1)];
                int32_t nb = nodeList[static_cast<std::size_t>(q - 1)];
                if (distance[at(na, nb)] < minDist && allowed[at(na, nb)]) {
                    minDist = distance[at(na, nb)];
                    a = na;
                    b = nb;
                }
            }
        }
        if (a == 0) break;

        bool joined = false;
        // Since a < b, testing b first is enough: b <= N means that both nodes are cells, and in
        // the next branch a <= N means that only b is a cluster.
        if (b <= N) {
            // Two free cells.
            if (static_cast<int64_t>(cells[a].lines) + cells[b].lines > lineLimit) {
                refuse(a, b);
            } else {
                int32_t k = created + 1;
                created = k;
                cells[a].cluster = k;
                cells[b].cluster = k;
                LineSums sums;
                sums.add(cells[a]);
                sums.add(cells[b]);
                Centre c = lineWeightedCentre(sums);
                clusters[k].lines = cells[a].lines + cells[b].lines;
                clusters[k].x = c.x;
                clusters[k].y = c.y;
                removeNode(a);
                removeNode(b);
                freeCells -= 2;
                liveClusters += 1;
                nodeList.push_back(N + k);
                renewPairs(N + k, true);
                joined = true;
            }
        } else if (a <= N) {
            // A free cell and a cluster.
            int32_t j = b - N;
            if (static_cast<int64_t>(cells[a].lines) + clusters[j].lines > lineLimit) {
                refuse(a, b);
            } else {
                // The sums come from the member cells and not from the stored centre, which is
                // held in whole numbers, so rounding does not build up over successive merges.
                LineSums sums;
                for (const RasterCell& cell : cells) {
                    if (cell.cluster == j) sums.add(cell);
                }
                sums.add(cells[a]);
                Centre c = lineWeightedCentre(sums);
                // The centre moves when a cell joins, so members that were within E before may now
                // lie beyond it. Cell a still has its old cluster number here and is not part of
                // this scan; nothing is written until the test has passed.
                bool tooFar = false;
                for (const RasterCell& cell : cells) {
                    if (cell.cluster == j && rectilinearDistance(cell, c.x, c.y) > E) {
                        tooFar = true;
                        break;
                    }
                }
                if (tooFar) {
                    refuse(a, b);
                } else {
                    cells[a].cluster = j;
                    clusters[j].x = c.x;
                    clusters[j].y = c.y;
                    clusters[j].lines = static_cast<int32_t>(sums.lines);
                    removeNode(a);
                    freeCells -= 1;
                    // The cluster keeps its node number b, so nothing is added to the list; only
                    // its distances and refusals are renewed.
                    renewPairs(b, true);
                    joined = true;
                }
            }
        } else {
            // Two clusters, i < j.
            int32_t i = a - N;
            int32_t j = b - N;
            if (static_cast<int64_t>(clusters[i].lines) + clusters[j].lines > lineLimit) {
                refuse(a, b);
            } else {
                LineSums sums;
                for (const RasterCell& cell : cells) {
                    if (cell.cluster == i || cell.cluster == j) sums.add(cell);
                }
                Centre c = lineWeightedCentre(sums);
                bool tooFar = false;
                for (const RasterCell& cell : cells) {
                    if ((cell.cluster == i || cell.cluster == j) &&
                        rectilinearDistance(cell, c.x, c.y) > E) {
                        tooFar = true;
                        break;
                    }
                }
                if (tooFar) {
                    refuse(a, b);
                } else {
                    // The lower number i survives. Row j is left with zero lines and its node
                    // leaves the list; `created` is not lowered, so number j is not given out
                    // again.
                    for (RasterCell& cell : cells) {
                        if (cell.cluster == j) cell.cluster = i;
                    }
                    clusters[j].lines = 0;
                    clusters[i].x = c.x;
                    clusters[i].y = c.y;
                    clusters[i].lines = static_cast<int32_t>(sums.lines);
                    removeNode(b);
                    liveClusters -= 1;
                    renewPairs(a, true);
                    joined = true;
                }
            }
        }
        // Refused pairs are recorded too, with `joined` false, so the trace has one entry for each
        // pass except the last, which finds no pair.
        if (trace) trace->push_back({a, b, minDist, joined});

        run.view.showStatus({
            textLine("Current Pass: ", pass),
            textLine("Nodes: ", freeCells + liveClusters),
            textLine("Cells: ", freeCells),
            textLine("Clusters: ", liveClusters),
            textLine("minDist: ", minDist),
            textLine("Time for pass: ", fixed4(run.clock() - passStart)),
        });
        if (settings.make_plot) plotCellsAndLines(run);
    }

    // The last scan found nothing below its starting value, so E is printed as minDist. That empty
    // pass is included in the pass number.
    run.view.showStatus({
        textLine("Final Pass: ", pass, "   "),
        textLine("Nodes: ", freeCells + liveClusters),
        textLine("Cells: ", freeCells),
        textLine("Clusters: ", liveClusters),
        textLine("minDist: ", E),
        textLine("Total minutes for clustering: ", fixed4((run.clock() - clusteringStart) / 60)),
    });

    allowed.clear();
    distance.clear();
    nodeList.clear();
    // Compaction comes before the remaining free cells get their rows, so these are numbered after
    // the merged clusters. The table counts from 1, which makes its size after push_back the
    // number of the new row.
    compactClusters(cells, clusters);
    for (int32_t i = 1; i <= N; ++i) {
        if (cells[i].cluster == 0) {
            Cluster row;
            row.x = cells[i].x;
            row.y = cells[i].y;
            row.lines = cells[i].lines;
            clusters.push_back(row);
            cells[i].cluster = clusters.size();
        }
    }
    // Cell counts are not kept up during the merging. They are counted here, once no cell has
    // cluster 0 any more.
    for (Cluster& c : clusters) c.cellCount = 0;
    for (const RasterCell& cell : cells) clusters[cell.cluster].cellCount += 1;
}

}  // namespace wcref
