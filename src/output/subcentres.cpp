// The clusters' sub-centres, the cell table laid back over the raster, and the attributes
// each cluster takes from the location nearest its centre.
#include "output/subcentres.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "common/numbers.h"
#include "common/run_error.h"
#include "input/location_file.h"

namespace wc {

namespace {

std::string clusterOutOfRange(int32_t cluster, int32_t count) {
    return "cluster" + numberText(cluster) + " is outside the cluster table of" +
           numberText(count) + " clusters";
}

[[noreturn]] void locationClusterOutOfRange(int32_t c, int32_t clusterCount,
                                           const LocationTable& table, std::size_t record) {
    throw RunError(ErrorKind::BadRecord, "the location's " + clusterOutOfRange(c, clusterCount),
                   table.file, table.lineOf(record));
}

// A location's cluster, 0 for one in no populated cell; a number outside the table is the
// record's error. Inline, with the error apart, as it runs once per record.
inline int32_t checkedLocationCluster(int32_t c, int32_t clusterCount, const LocationTable& table,
                                      std::size_t record) {
    if (c != 0 && (c < 1 || c > clusterCount)) locationClusterOutOfRange(c, clusterCount, table, record);
    return c;
}

// What a cell gains along one axis by its distance to the outlying centre `to` instead of
// the main one `from`: |v - from| - |v - to|, which is (v - from) - (to - v) between the
// two and the full span beyond either, that is 2v - from - to held within the span (its
// mirror when `to` lies below `from`). The same whole number as the two distances' own
// difference, in a few steps without a branch.
class AxisGain {
public:
    AxisGain(int32_t from, int32_t to) {
        const int64_t a = from, c = to;
        if (c >= a) {
            slope_ = 2;
            offset_ = a + c;
            span_ = c - a;
        } else {
            slope_ = -2;
            offset_ = -(a + c);
            span_ = a - c;
        }
    }
    int64_t operator()(int32_t v) const {
        return std::clamp(slope_ * v - offset_, -span_, span_);
    }

private:
    int64_t slope_, offset_, span_;
};

// The cells of the main group that gained most at the last full scan, for the
// repetitions after it. Between two scans a cell's gain changes by at most the distance
// the two centres have moved since, summed over both axes: |v - from| - |v - to| changes
// by no more than `from` and `to` do. So while the best of the kept cells, worked out
// exactly, beats the best gain any other cell had at the scan plus that distance, no
// other cell can equal it, and it is the answer; equally, when no kept cell gains and no
// other can, no cell moves. Otherwise the next repetition scans the whole group again.
class KeptCells {
public:
    static constexpr std::size_t kKept = 8;

    // A full scan of `group` (cells with cluster -1 have moved and are dropped first),
    // with the centres of now; the first of equal gains is kept first.
    template <typename Gain>
    void scan(std::vector<RasterCell>& group, const Gain& gain, Centre c1, Centre c2) {
        std::erase_if(group, [](const RasterCell& cell) { return cell.cluster == -1; });
        count_ = 0;
        others_ = std::numeric_limits<int64_t>::min();
        for (std::size_t i = 0; i < group.size(); ++i) {
            const int64_t g = gain(group[i]);
            if (count_ == kKept && g <= best_[kKept - 1].gain) {
                others_ = std::max(others_, g);
                continue;
            }
            if (count_ == kKept) others_ = std::max(others_, best_[kKept - 1].gain);
            std::size_t k = count_ < kKept ? count_++ : kKept - 1;
            // After the kept cells of a greater or equal gain: those came first.
            while (k > 0 && best_[k - 1].gain < g) {
                best_[k] = best_[k - 1];
                --k;
            }
            best_[k] = Entry{g, i};
        }
        c1_ = c1;
        c2_ = c2;
    }

    // The answer of the scan itself: the first cell of the greatest gain, when it gains;
    // `none` otherwise.
    std::ptrdiff_t first(std::size_t none) const {
        return static_cast<std::ptrdiff_t>(count_ > 0 && best_[0].gain > 0 ? best_[0].cell : none);
    }

    // The cell of the group to move (its number there), group.size() for none, or -1 when
    // the kept cells cannot tell and the group must be scanned again.
    template <typename Gain>
    std::ptrdiff_t decide(const std::vector<RasterCell>& group, const Gain& gain, Centre c1,
                          Centre c2) const {
        const int64_t moved = std::abs(int64_t{c1.x} - c1_.x) + std::abs(int64_t{c1.y} - c1_.y) +
                              std::abs(int64_t{c2.x} - c2_.x) + std::abs(int64_t{c2.y} - c2_.y);
        // Beyond any gain the other cells can have now.
        const int64_t bound = others_ == std::numeric_limits<int64_t>::min()
                                  ? others_
                                  : others_ + moved;
        int64_t best = std::numeric_limits<int64_t>::min();
        std::size_t chosen = group.size();
        for (std::size_t k = 0; k < count_; ++k) {
            const std::size_t i = best_[k].cell;
            if (group[i].cluster == -1) continue;
            const int64_t g = gain(group[i]);
            if (g > best || (g == best && i < chosen)) {
                best = g;
                chosen = i;
            }
        }
        if (chosen != group.size() && best > bound) {
            return static_cast<std::ptrdiff_t>(best > 0 ? chosen : group.size());
        }
        if (best <= 0 && bound <= 0) return static_cast<std::ptrdiff_t>(group.size());
        return -1;
    }

private:
    struct Entry {
        int64_t gain;
        std::size_t cell;
    };
    Entry best_[kKept];
    std::size_t count_ = 0;
    int64_t others_ = 0;  // the best gain of the cells not kept; the lowest value for none
    Centre c1_, c2_;      // the centres of the scan
};

// The sub-centres of a cluster of three or more cells. The farthest cell seeds the outlying
// group; then the cell of the main group that gains most by joining it moves, one per
// repetition, until no cell gains. The group sums are kept up to date instead of being
// summed afresh: they are exact integers, so the centres are the same. The main group is
// kept as its own copy of the cells, in list order. In a small group a cell that moves is
// taken out of it and each repetition reads all that may still move; a large one keeps its
// best cells between full scans (KeptCells) and marks a cell that moves (cluster -1).
void splitCluster(Cluster& cluster, const CellTable& cells, const std::vector<int32_t>& list,
                  std::size_t farthest, std::vector<RasterCell>& mainGroup) {
    constexpr std::size_t kSmallGroup = 24;
    LineSums main, outer;
    mainGroup.clear();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const RasterCell& cell = cells[list[i]];
        if (i == farthest) {
            outer.add(cell);
        } else {
            main.add(cell);
            mainGroup.push_back(cell);
        }
    }
    KeptCells kept;
    bool scanned = false;
    while (true) {
        const Centre c1 = lineWeightedCentre(main);
        const Centre c2 = lineWeightedCentre(outer);
        cluster.x1 = c1.x;
        cluster.y1 = c1.y;
        cluster.x2 = c2.x;
        cluster.y2 = c2.y;

        // Only a strictly positive gain moves a cell; on equal gains the first one found.
        const AxisGain gainX(c1.x, c2.x), gainY(c1.y, c2.y);
        const auto gain = [&](const RasterCell& cell) { return gainX(cell.x) + gainY(cell.y); };
        if (mainGroup.size() > kSmallGroup || scanned) {
            std::ptrdiff_t decided = scanned ? kept.decide(mainGroup, gain, c1, c2) : -1;
            if (decided < 0) {
                kept.scan(mainGroup, gain, c1, c2);
                scanned = true;
                decided = kept.first(mainGroup.size());
            }
            const auto chosen = static_cast<std::size_t>(decided);
            if (chosen == mainGroup.size()) return;
            main.remove(mainGroup[chosen]);
            outer.add(mainGroup[chosen]);
            mainGroup[chosen].cluster = -1;
            continue;
        }
        int64_t bestGain = 0;
        std::size_t chosen = mainGroup.size();
        for (std::size_t i = 0; i < mainGroup.size(); ++i) {
            const int64_t g = gain(mainGroup[i]);
            if (g > bestGain) {
                bestGain = g;
                chosen = i;
            }
        }
        if (chosen == mainGroup.size()) return;
        main.remove(mainGroup[chosen]);
        outer.add(mainGroup[chosen]);
        mainGroup.erase(mainGroup.begin() + static_cast<std::ptrdiff_t>(chosen));
    }
}

}  // namespace

void computeSubCentres(ClusterTable& clusters, const CellTable& cells) {
    const int32_t count = clusters.size();
    for (int32_t g = 1; g <= cells.size(); ++g) {
        const int32_t k = cells[g].cluster;
        if (k < 1 || k > count) {
            throw RunError(ErrorKind::BadRecord,
                           "cell" + numberText(g) + " names " + clusterOutOfRange(k, count));
        }
    }
    const CellsByCluster members = cellsByCluster(cells, count);

    std::vector<int32_t> list;
    std::vector<RasterCell> mainGroup;
    for (int32_t k = 1; k <= count; ++k) {
        Cluster& cluster = clusters[k];
        list.assign(members.begin(k), members.end(k));
        if (list.size() <= 1) {
            // One cell (the centre is that cell's position); no cell cannot occur in a
            // final table, and the centre is then the only point the cluster has.
            cluster.x1 = cluster.x2 = cluster.x;
            cluster.y1 = cluster.y2 = cluster.y;
            continue;
        }
        if (list.size() == 2) {
            // Two cells are the two sub-centres themselves, in cell-table order.
            cluster.x1 = cells[list[0]].x;
            cluster.y1 = cells[list[0]].y;
            cluster.x2 = cells[list[1]].x;
            cluster.y2 = cells[list[1]].y;
            continue;
        }
        // The farthest cell from the centre; only a strictly greater distance replaces the
        // one found so far, so the first of equally distant cells is taken.
        std::size_t farthest = 0;
        int64_t farthestDistance = 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const int64_t d = rectilinearDistance(cells[list[i]], cluster.x, cluster.y);
            if (d > farthestDistance) {
                farthestDistance = d;
                farthest = i;
            }
        }
        splitCluster(cluster, cells, list, farthest, mainGroup);
    }
}

RasterOrderTable::RasterOrderTable(const CellTable& cells, const RasterGrid& grid)
    : grid_(grid), cells_(&cells) {
    // The lookup relies on what the raster stage guarantees: populated cells in strictly
    // ascending raster order, each inside the raster.
    int32_t previous = 0;
    for (const RasterCell& cell : cells) {
        if (cell.gridIndex <= previous || cell.gridIndex > grid_.cellTotal) {
            throw RunError(ErrorKind::BadRecord,
                           "the cell at raster index" + numberText(cell.gridIndex) +
                               " is out of raster order (raster of" +
                               numberText(grid_.cellTotal) + " cells)");
        }
        previous = cell.gridIndex;
    }
    positions_.reset(grid_.cellTotal, static_cast<std::size_t>(cells.size()));
    for (int32_t k = 1; k <= cells.size(); ++k) positions_.findOrAdd(cells[k].gridIndex, k);
}

void RasterOrderTable::throwOutsideRaster(int32_t index) const {
    throw RunError(ErrorKind::BadRecord, "raster index" + numberText(index) +
                                             " is outside the raster of" +
                                             numberText(grid_.cellTotal) + " cells");
}

RasterOrderTable spreadCellsToRaster(const CellTable& cells, const RasterGrid& grid) {
    return RasterOrderTable(cells, grid);
}

namespace {

// The trimmed numberText of the attribute values met so far (numberText without its
// blank), by their bits: a wirecenter's soil and slope values repeat from location to
// location, so most clusters find theirs already written. A small table on the stack,
// one value a slot; a slot taken by another value is written over.
class NumberTexts {
public:
    // Writes the trimmed text of `value` at `out` (room for kNumberTextSize characters);
    // returns its end.
    template <typename Real>
    char* put(char* out, Real value) {
        // The slot knows which of the two types its bits are of.
        constexpr uint8_t kind = std::is_same_v<Real, float> ? 2 : 1;
        uint64_t bits;
        if constexpr (kind == 2) {
            bits = std::bit_cast<uint32_t>(value);
        } else {
            bits = std::bit_cast<uint64_t>(value);
        }
        Slot& slot = slots_[(bits * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits)];
        if (slot.kind != kind || slot.bits != bits) {
            char text[kNumberTextSize];
            const std::size_t length = detail::writeNumberText(text, value);
            // numberText's blank goes, the minus sign stays.
            const std::size_t skip = text[0] == ' ' ? 1 : 0;
            std::memcpy(slot.text, text + skip, length - skip);
            slot.length = static_cast<uint8_t>(length - skip);
            slot.bits = bits;
            slot.kind = kind;
        }
        std::memcpy(out, slot.text, slot.length);
        return out + slot.length;
    }

private:
    static constexpr int kSlotBits = 6;
    struct Slot {
        uint64_t bits = 0;
        uint8_t kind = 0;  // 0 empty, 1 a double's bits, 2 a float's
        uint8_t length = 0;
        char text[kNumberTextSize];
    };
    Slot slots_[std::size_t{1} << kSlotBits];
};

// The attribute text is formed in a buffer and stored in one piece: appending the six
// values to the string one by one cost more than writing them.
std::string attributeText(double Bedrock, std::string_view Hardness, std::string_view Soil,
                          double WaterTbl, double MinSlope, float MaxSlope,
                          NumberTexts& numbers) {
    constexpr std::size_t kNumbers = 4 * kNumberTextSize + 5;
    char buffer[256];
    std::string longText;
    char* text = buffer;
    if (Hardness.size() + Soil.size() + kNumbers > sizeof buffer) {
        longText.resize(Hardness.size() + Soil.size() + kNumbers);
        text = longText.data();
    }
    char* end = text;
    auto putText = [&end](std::string_view t) {
        std::memcpy(end, t.data(), t.size());
        end += t.size();
    };
    end = numbers.put(end, Bedrock);
    *end++ = ',';
    putText(Hardness);
    *end++ = ',';
    putText(Soil);
    *end++ = ',';
    end = numbers.put(end, WaterTbl);
    *end++ = ',';
    end = numbers.put(end, MinSlope);
    *end++ = ',';
    end = numbers.put(end, MaxSlope);
    return std::string(text, end);
}

std::string attributeText(const LocationTable& table, std::size_t record, NumberTexts& numbers) {
    // The numbers are converted here, for the one record of each cluster, not as the file
    // is read.
    const AttributeValues a = attributeValues(table, record);
    return attributeText(a.Bedrock, a.Hardness, a.Soil, a.WaterTbl, a.MinSlope, a.MaxSlope,
                         numbers);
}

}  // namespace

std::string attributeText(const Location& location) {
    NumberTexts numbers;
    return attributeText(location.Bedrock, location.Hardness, location.Soil, location.WaterTbl,
                         location.MinSlope, location.MaxSlope, numbers);
}

std::string attributeText(const LocationTable& table, std::size_t record) {
    NumberTexts numbers;
    return attributeText(table, record, numbers);
}

std::vector<int32_t> clusterOfEachLocation(const RasterOrderTable& raster,
                                           const LocationTable& table, int32_t clusterCount) {
    std::vector<int32_t> clusters(table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const ProjectedPoint p = table.points[i];
        const int32_t index = cellIndexOf(raster.grid(), p.x, p.y);
        if (!raster.holds(index)) {
            throw RunError(ErrorKind::BadRecord, "the location lies outside the raster",
                           table.file, table.lineOf(i));
        }
        clusters[i] = checkedLocationCluster(raster[index].cluster, clusterCount, table, i);
    }
    return clusters;
}

std::vector<int32_t> clusterOfEachLocation(const CellTable& cells,
                                           const std::vector<int32_t>& recordCells,
                                           const LocationTable& table, int32_t clusterCount) {
    std::vector<int32_t> clusters(table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const int32_t g = recordCells[i];
        clusters[i] = checkedLocationCluster(g == 0 ? 0 : cells[g].cluster, clusterCount, table, i);
    }
    return clusters;
}

void takeOverAttributes(ClusterTable& clusters, const RasterOrderTable& raster,
                        const LocationTable& table) {
    takeOverAttributes(clusters, table, clusterOfEachLocation(raster, table, clusters.size()));
}

namespace {

// The location nearest to each cluster's centre among those offered, in file order: the
// first of equally near ones. Each cluster's centre is copied out once, so the offers
// walk a small table instead of the clusters.
class NearestLocations {
public:
    explicit NearestLocations(const ClusterTable& clusters)
        : nearest_(static_cast<std::size_t>(clusters.size()) + 1) {
        for (int32_t k = 1; k <= clusters.size(); ++k) {
            nearest_[static_cast<std::size_t>(k)].x = clusters[k].x;
            nearest_[static_cast<std::size_t>(k)].y = clusters[k].y;
        }
    }

    // Record `record` at `p`, a location of cluster `c` (1 to the count).
    [[gnu::always_inline]] void offer(int32_t c, ProjectedPoint p, std::size_t record) {
        Nearest& n = nearest_[static_cast<std::size_t>(c)];
        const int64_t d = rectilinearDistance(p.x, p.y, n.x, n.y);
        // Strictly nearer only: the first location in the file wins a tie.
        if (d < n.distance) {
            n.distance = d;
            n.record = record;
        }
    }

    // Gives each cluster the attributes of its nearest location; one with none keeps its own.
    void takeOverAttributes(ClusterTable& clusters, const LocationTable& table) const {
        const int32_t count = clusters.size();
        const auto recordOf = [&](int32_t k) {
            return nearest_[static_cast<std::size_t>(k)].record;
        };
        // The attribute text follows from the fields' bytes alone, and in a town many clusters
        // take the same fields: each text is formed once, found again by its fields in a
        // small open hash table of the clusters that formed one.
        NumberTexts numbers;
        std::size_t slots = 16;
        while (slots < 2 * static_cast<std::size_t>(count)) slots *= 2;
        std::vector<int32_t> formedBy(slots, 0);
        // The hash of fields (five bytes at least): their length and their first and last
        // eight bytes.
        const auto hash = [](std::string_view fields) {
            uint64_t first = 0, last = 0;
            if (fields.size() >= 8) {
                std::memcpy(&first, fields.data(), 8);
                std::memcpy(&last, fields.data() + fields.size() - 8, 8);
            } else {
                for (const char c : fields) first = first << 8 | static_cast<unsigned char>(c);
            }
            return static_cast<std::size_t>(((first * 0x9E3779B97F4A7C15ull) ^
                                             (last + fields.size()) * 0xC2B2AE3D27D4EB4Full) >>
                                            32);
        };
        for (int32_t k = 1; k <= count; ++k) {
            const std::size_t record = recordOf(k);
            if (record == static_cast<std::size_t>(-1)) continue;
            const std::string_view fields = table.attributeFields(record);
            std::size_t slot = hash(fields) & (slots - 1);
            while (formedBy[slot] != 0 &&
                   table.attributeFields(recordOf(formedBy[slot])) != fields) {
                slot = (slot + 1) & (slots - 1);
            }
            if (formedBy[slot] != 0) {
                clusters[k].attributes = clusters[formedBy[slot]].attributes;
            } else {
                clusters[k].attributes = attributeText(table, record, numbers);
                formedBy[slot] = k;
            }
        }
    }

private:
    struct Nearest {
        int32_t x = 0, y = 0;  // the cluster's centre
        int64_t distance = std::numeric_limits<int32_t>::max();
        std::size_t record = static_cast<std::size_t>(-1);
    };
    std::vector<Nearest> nearest_;
};

}  // namespace

void takeOverAttributes(ClusterTable& clusters, const LocationTable& table,
                        const std::vector<int32_t>& locationClusters) {
    NearestLocations nearest(clusters);
    for (std::size_t i = 0; i < table.size(); ++i) {
        const int32_t c = locationClusters[i];
        if (c == 0) continue;  // its raster cell holds no lines
        nearest.offer(c, table.points[i], i);
    }
    nearest.takeOverAttributes(clusters, table);
}

std::vector<int32_t> placeLocationsTakingOverAttributes(ClusterTable& clusters,
                                                        const CellTable& cells,
                                                        const std::vector<int32_t>& recordCells,
                                                        const LocationTable& table) {
    const int32_t count = clusters.size();
    std::vector<int32_t> placed(table.size());
    NearestLocations nearest(clusters);
    for (std::size_t i = 0; i < table.size(); ++i) {
        const int32_t g = recordCells[i];
        const int32_t c = checkedLocationCluster(g == 0 ? 0 : cells[g].cluster, count, table, i);
        placed[i] = c;
        if (c != 0) nearest.offer(c, table.points[i], i);
    }
    nearest.takeOverAttributes(clusters, table);
    return placed;
}

}  // namespace wc
