// The outline of a set of raster squares: the boundary rings of their union, for a
// cluster's area in the map layers.
#include "export/cell_outline.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace wc {

namespace {

int64_t keyOf(int64_t i, int64_t j) { return (i << 32) ^ (j & 0xffffffff); }

// Directions in anticlockwise order: east, north, west, south.
constexpr int kDi[4] = {1, 0, -1, 0};
constexpr int kDj[4] = {0, 1, 0, -1};

struct Edge {
    CornerPoint from;
    int direction;
    bool used = false;
};

}  // namespace

int64_t twiceSignedArea(const CornerRing& ring) {
    int64_t sum = 0;
    for (std::size_t k = 0; k < ring.size(); ++k) {
        const CornerPoint& a = ring[k];
        const CornerPoint& b = ring[(k + 1) % ring.size()];
        sum += a.i * b.j - b.i * a.j;
    }
    return sum;
}

std::vector<CellPolygon> outlineOfCells(const std::vector<std::pair<int32_t, int32_t>>& input) {
    // Squares in corner units: column c, row r covers [c - 1, c] x [r - 1, r].
    std::vector<std::pair<int64_t, int64_t>> cells;
    cells.reserve(input.size());
    for (const auto& [c, r] : input) cells.emplace_back(int64_t{r} - 1, int64_t{c} - 1);
    std::sort(cells.begin(), cells.end());  // by row, then column
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    std::unordered_set<int64_t> present;
    present.reserve(cells.size() * 2);
    for (const auto& [j, i] : cells) present.insert(keyOf(i, j));
    auto has = [&](int64_t i, int64_t j) { return present.count(keyOf(i, j)) != 0; };

    std::vector<CellPolygon> polygons;
    std::unordered_set<int64_t> seen;
    seen.reserve(cells.size() * 2);
    for (const auto& [j0, i0] : cells) {
        if (seen.count(keyOf(i0, j0))) continue;
        // The squares joined to this one across sides.
        std::vector<std::pair<int64_t, int64_t>> component{{i0, j0}};
        seen.insert(keyOf(i0, j0));
        for (std::size_t k = 0; k < component.size(); ++k) {
            const auto [i, j] = component[k];
            for (int d = 0; d < 4; ++d) {
                const int64_t ni = i + kDi[d], nj = j + kDj[d];
                if (has(ni, nj) && seen.insert(keyOf(ni, nj)).second) component.push_back({ni, nj});
            }
        }

        // The boundary sides, each directed with the square on its left.
        std::vector<Edge> edges;
        std::unordered_map<int64_t, std::vector<std::size_t>> leaving;
        auto addEdge = [&](int64_t i, int64_t j, int direction) {
            leaving[keyOf(i, j)].push_back(edges.size());
            edges.push_back({{i, j}, direction});
        };
        for (const auto& [i, j] : component) {
            if (!has(i, j - 1)) addEdge(i, j, 0);          // south side, going east
            if (!has(i + 1, j)) addEdge(i + 1, j, 1);      // east side, going north
            if (!has(i, j + 1)) addEdge(i + 1, j + 1, 2);  // north side, going west
            if (!has(i - 1, j)) addEdge(i, j + 1, 3);      // west side, going south
        }

        CellPolygon polygon;
        for (std::size_t start = 0; start < edges.size(); ++start) {
            if (edges[start].used) continue;
            CornerRing ring;
            std::size_t e = start;
            while (true) {
                edges[e].used = true;
                const Edge& edge = edges[e];
                const CornerPoint to{edge.from.i + kDi[edge.direction],
                                     edge.from.j + kDj[edge.direction]};
                // Where the outline meets itself at a corner (two squares of the piece
                // touching there diagonally), turn right: the squares are joined elsewhere,
                // so the empty squares at that corner lie on different sides of the piece
                // (one outside, one in a hole), and turning right gives each its own ring,
                // which passes the corner once. Taken over every side leaving the corner,
                // the rule pairs each arriving side with one leaving side, so the rings are
                // closed cycles.
                std::size_t next = e;
                int bestRank = 4;
                for (std::size_t candidate : leaving[keyOf(to.i, to.j)]) {
                    const int turn = ((edges[candidate].direction - edge.direction) + 4) % 4;
                    const int rank = turn == 3 ? 0 : turn == 0 ? 1 : turn == 1 ? 2 : 3;
                    if (rank < bestRank) {
                        bestRank = rank;
                        next = candidate;
                    }
                }
                if (edges[next].direction != edge.direction) ring.push_back(to);
                if (next == start || edges[next].used) break;
                e = next;
            }
            if (twiceSignedArea(ring) > 0) {
                polygon.outer = std::move(ring);
            } else {
                polygon.holes.push_back(std::move(ring));
            }
        }
        polygons.push_back(std::move(polygon));
    }
    return polygons;
}

}  // namespace wc
