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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    int64_t slope() const { return slope_; }
    int64_t offset() const { return offset_; }
    int64_t span() const { return span_; }

private:
    int64_t slope_, offset_, span_;
};

// Coordinates below this in magnitude give gains that single precision holds exactly:
// 2v and `from` + `to` stay below 2^23, their difference below 2^24, and so does the sum
// of the two axes' gains, each within its span. Every whole number up to 2^24 is a float,
// so each step of the gain is exact and four cells are weighed at once. A wirecenter
// reaches a few hundred thousand feet; beyond the bound the cells are weighed one by one
// in 64 bits.
constexpr int32_t kExactInSingle = 1 << 22;

// The cells of one cluster while its sub-centres are worked out, in cell-table order:
// their numbers in the cell table, and their coordinates as floats in blocks of four,
// with a mask that is all ones for a cell still in the main group and zero for one that
// has moved, or for the padding of the last block. Sized once for the largest cluster.
class GroupCells {
public:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    GroupCells(const CellTable& cells, std::size_t largest)
        : cells_(cells), x_(largest + 3), y_(largest + 3), main_(largest + 3),
          gains_(largest + 3) {}

    // Gathers the cells numbered `numbers` to `end`.
    void gather(const int32_t* numbers, const int32_t* end) {
        numbers_ = numbers;
        size_ = static_cast<std::size_t>(end - numbers);
        blocks_ = (size_ + 3) & ~std::size_t{3};
        int32_t wide = 0;  // any coordinate at or beyond the bound
        for (std::size_t i = 0; i < size_; ++i) {
            const RasterCell& cell = cells_[numbers[i]];
            x_[i] = static_cast<float>(cell.x);
            y_[i] = static_cast<float>(cell.y);
            main_[i] = -1;
            wide |= static_cast<int32_t>(cell.x <= -kExactInSingle) |
                    static_cast<int32_t>(cell.x >= kExactInSingle) |
                    static_cast<int32_t>(cell.y <= -kExactInSingle) |
                    static_cast<int32_t>(cell.y >= kExactInSingle);
        }
        for (std::size_t i = size_; i < blocks_; ++i) {
            x_[i] = y_[i] = 0;
            main_[i] = 0;
        }
        exactInSingle_ = wide == 0;
    }

    std::size_t size() const { return size_; }
    const RasterCell& operator[](std::size_t i) const { return cells_[numbers_[i]]; }
    void leaveMain(std::size_t i) { main_[i] = 0; }

    // The cell of the main group that gains most by joining the outlying centre `c2`
    // instead of staying with `c1`, the first of equal gains; kNone when none gains.
    std::size_t mostGaining(Centre c1, Centre c2) {
        const AxisGain gainX(c1.x, c2.x), gainY(c1.y, c2.y);
#if defined(__SSE2__)
        if (exactInSingle_) return mostGainingInSingle(gainX, gainY);
#endif
        int64_t best = 0;
        std::size_t chosen = kNone;
        for (std::size_t i = 0; i < size_; ++i) {
            const RasterCell& cell = (*this)[i];
            const int64_t g = main_[i] != 0 ? gainX(cell.x) + gainY(cell.y) : 0;
            chosen = g > best ? i : chosen;
            best = g > best ? g : best;
        }
        return chosen;
    }

private:
#if defined(__SSE2__)
    // One axis's gain of four cells at once.
    struct AxisLanes {
        explicit AxisLanes(const AxisGain& gain)
            : slope(_mm_set1_ps(static_cast<float>(gain.slope()))),
              offset(_mm_set1_ps(static_cast<float>(gain.offset()))),
              low(_mm_set1_ps(static_cast<float>(-gain.span()))),
              high(_mm_set1_ps(static_cast<float>(gain.span()))) {}
        __m128 operator()(__m128 v) const {
            return _mm_min_ps(_mm_max_ps(_mm_sub_ps(_mm_mul_ps(v, slope), offset), low), high);
        }
        __m128 slope, offset, low, high;
    };

    // The greatest gain first, four cells at a time and then across the lanes; then the
    // first cell that has it, from the gains kept on the way.
    std::size_t mostGainingInSingle(const AxisGain& gainX, const AxisGain& gainY) {
        const AxisLanes laneX(gainX), laneY(gainY);
        __m128 best = _mm_setzero_ps();
        for (std::size_t i = 0; i < blocks_; i += 4) {
            const __m128 inMain =
                _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&main_[i])));
            const __m128 g = _mm_and_ps(
                _mm_add_ps(laneX(_mm_loadu_ps(&x_[i])), laneY(_mm_loadu_ps(&y_[i]))), inMain);
            _mm_storeu_ps(&gains_[i], g);
            best = _mm_max_ps(g, best);
        }
        best = _mm_max_ps(best, _mm_shuffle_ps(best, best, _MM_SHUFFLE(1, 0, 3, 2)));
        best = _mm_max_ps(best, _mm_shuffle_ps(best, best, _MM_SHUFFLE(2, 3, 0, 1)));
        if (!(_mm_cvtss_f32(best) > 0)) return kNone;
        for (std::size_t i = 0;; i += 4) {
            const int found = _mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(&gains_[i]), best));
            if (found != 0) return i + static_cast<std::size_t>(std::countr_zero(
                                               static_cast<unsigned>(found)));
        }
    }
#endif

    const CellTable& cells_;
    const int32_t* numbers_ = nullptr;
    std::size_t size_ = 0, blocks_ = 0;
    std::vector<float> x_, y_;   // up to the end of the last block
    std::vector<int32_t> main_;  // -1 in the main group, 0 otherwise
    std::vector<float> gains_;   // of the last weighing
    bool exactInSingle_ = true;
};

// The sub-centres of a cluster of three or more cells. The farthest cell seeds the outlying
// group; then the cell of the main group that gains most by joining it moves, one per
// repetition, until no cell gains. The group sums are kept up to date instead of being
// summed afresh: they are exact integers, so the centres are the same.
void splitCluster(Cluster& cluster, GroupCells& group, std::size_t farthest) {
    LineSums main, outer;
    for (std::size_t i = 0; i < group.size(); ++i) {
        if (i == farthest) {
            outer.add(group[i]);
        } else {
            main.add(group[i]);
        }
    }
    group.leaveMain(farthest);
    while (true) {
        const Centre c1 = lineWeightedCentre(main);
        const Centre c2 = lineWeightedCentre(outer);
        cluster.x1 = c1.x;
        cluster.y1 = c1.y;
        cluster.x2 = c2.x;
        cluster.y2 = c2.y;
        // Only a strictly positive gain moves a cell; on equal gains the first one found.
        const std::size_t chosen = group.mostGaining(c1, c2);
        if (chosen == GroupCells::kNone) return;
        main.remove(group[chosen]);
        outer.add(group[chosen]);
        group.leaveMain(chosen);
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

    std::size_t largest = 0;
    for (int32_t k = 1; k <= count; ++k) {
        largest = std::max(largest, static_cast<std::size_t>(members.end(k) - members.begin(k)));
    }
    GroupCells group(cells, largest);
    for (int32_t k = 1; k <= count; ++k) {
        Cluster& cluster = clusters[k];
        const auto n = static_cast<std::size_t>(members.end(k) - members.begin(k));
        if (n <= 1) {
            // One cell (the centre is that cell's position); no cell cannot occur in a
            // final table, and the centre is then the only point the cluster has.
            cluster.x1 = cluster.x2 = cluster.x;
            cluster.y1 = cluster.y2 = cluster.y;
            continue;
        }
        if (n == 2) {
            // Two cells are the two sub-centres themselves, in cell-table order.
            const RasterCell& first = cells[members.begin(k)[0]];
            const RasterCell& second = cells[members.begin(k)[1]];
            cluster.x1 = first.x;
            cluster.y1 = first.y;
            cluster.x2 = second.x;
            cluster.y2 = second.y;
            continue;
        }
        group.gather(&*members.begin(k), &*members.begin(k) + n);
        // The farthest cell from the centre; only a strictly greater distance replaces the
        // one found so far, so the first of equally distant cells is taken.
        std::size_t farthest = 0;
        int64_t farthestDistance = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const int64_t d = rectilinearDistance(group[i], cluster.x, cluster.y);
            farthest = d > farthestDistance ? i : farthest;
            farthestDistance = d > farthestDistance ? d : farthestDistance;
        }
        splitCluster(cluster, group, farthest);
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
        // The chosen records lie anywhere in the table, which the reading left far from the
        // nearest caches: their fields are asked for all at once first, so that the
        // fetches overlap instead of each waiting for the one before.
        std::vector<std::string_view> fieldsOf(static_cast<std::size_t>(count) + 1);
        for (int32_t k = 1; k <= count; ++k) {
            const std::size_t record = recordOf(k);
            if (record != static_cast<std::size_t>(-1)) {
                fieldsOf[static_cast<std::size_t>(k)] = table.attributeFields(record);
            }
        }
        for (const std::string_view fields : fieldsOf) {
            __builtin_prefetch(fields.data());
            __builtin_prefetch(fields.data() + fields.size());
        }
        for (int32_t k = 1; k <= count; ++k) {
            const std::size_t record = recordOf(k);
            if (record == static_cast<std::size_t>(-1)) continue;
            const std::string_view fields = fieldsOf[static_cast<std::size_t>(k)];
            std::size_t slot = hash(fields) & (slots - 1);
            while (formedBy[slot] != 0 &&
                   fieldsOf[static_cast<std::size_t>(formedBy[slot])] != fields) {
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
