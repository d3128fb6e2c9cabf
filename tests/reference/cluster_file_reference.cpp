/*
 * Builds the text of the cluster file in one string: the run's totals, then a row per cluster,
 * then a row per location that falls in a cluster. The locations are read again from the location
 * file, and each finds its cluster through the raster cell it lies in. Sub-centres and attributes
 * go into a private copy of the cluster table, and both must be filled in before the cluster rows
 * are written.
 */
#include "reference/cluster_file_reference.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "input/location_file.h"
#include "reference/location_record_literal.h"
#include "reference/numbers_literal.h"
#include "reference/results_reference.h"

namespace wcref {

namespace {

// A number that is not negative gets a space where the minus sign would stand, and a space always
// follows: 42 becomes " 42 " and -7 becomes "-7 ". After a label ending in a space, 42 is thus
// preceded by two spaces.
std::string printFormOf(int64_t value) {
    return (value < 0 ? "" : " ") + std::to_string(value) + " ";
}
std::string printFormOf(double value) { return numberTextLiteral(value) + " "; }
std::string printFormOf(float value) { return numberTextLiteral(value) + " "; }

// Removes one leading space at most, so that numbers can stand directly between commas in the
// cluster rows.
std::string trimmed(std::string text) {
    if (!text.empty() && text[0] == ' ') text.erase(0, 1);
    return text;
}

// A value rounded to four decimals from its exact decimal expansion, as printf's "%.4f".
double fourDecimals(double value) { return fixed4Literal(value); }

// The record of a table read again from the attribute fields the table keeps, by the plain
// reading of a record line (its other fields stand in as empty).
// The record's texts point into `line`.
wc::LocationRecord recordLiteral(const wc::LocationTable& table, std::size_t i,
                                 std::string& line) {
    line = ",,,,," + std::string(table.attributeFields(i)) + ",";
    wc::LocationRecord record;
    readLocationRecordLiteral(line, record, table.file, table.lineOf(i));
    return record;
}

}  // namespace

std::string clusterFileText(const wc::WirecenterRun& run, const wc::RunSettings& settings,
                            double clockReading) {
    wc::ClusterTable clusters = run.clusters;
    computeSubCentres(clusters, run.cells);
    const wc::Table1<wc::RasterCell> raster = spreadCellsToRaster(run.cells, run.grid);

    // Attributes: one pass over the records, the strictly nearest location of each cluster.
    const wc::LocationTable table = wc::readLocationTable(run.locationFile());
    // Slot 0 is unused, so that cluster numbers index the list directly.
    std::vector<int64_t> nearestDistance(static_cast<std::size_t>(clusters.size()) + 1,
                                         2147483647);
    auto clusterOf = [&](std::size_t i) {
        const wc::ProjectedPoint p = table.points[i];
        return raster[wc::cellIndexOf(run.grid, p.x, p.y)].cluster;
    };
    for (std::size_t i = 0; i < table.size(); ++i) {
        const int32_t c = clusterOf(i);
        // Cluster 0 means that the location's raster cell belongs to no cluster, so there is no
        // row to compare with.
        if (c == 0) continue;
        const wc::ProjectedPoint p = table.points[i];
        // Widened before subtracting: coordinates of 2000000000 and -2000000000 are 4000000000
        // apart, which does not fit in 32 bits.
        const int64_t d = std::llabs(int64_t{p.x} - clusters[c].x) + std::llabs(int64_t{p.y} - clusters[c].y);
        // The comparison is strict, so of two equally near locations the earlier in the file
        // supplies the attributes. A nearer one found later overwrites the whole text.
        if (d < nearestDistance[static_cast<std::size_t>(c)]) {
            nearestDistance[static_cast<std::size_t>(c)] = d;
            std::string line;
            const wc::LocationRecord a = recordLiteral(table, i, line);
            clusters[c].attributes = trimmed(numberTextLiteral(a.Bedrock)) + "," +
                                     std::string(a.Hardness) + "," + std::string(a.Soil) + "," +
                                     trimmed(numberTextLiteral(a.WaterTbl)) + "," +
                                     trimmed(numberTextLiteral(a.MinSlope)) + "," +
                                     trimmed(numberTextLiteral(a.MaxSlope));
        }
    }

    std::string text;
    // Ends each line with carriage return and line feed on every platform; an empty argument gives
    // a blank line.
    auto line = [&text](const std::string& l) { text += l + "\r\n"; };
    line("Wirecenter Code: " + run.code);
    line("Number of Customer Locations: " + printFormOf(int64_t{run.locationCount}));
    line("Block Divide Factor: " + settings.block_divide_factor);
    line("Raster Length (in feet): " + printFormOf(int64_t{run.grid.rasterLength}));
    line("Number of Populated Raster Cells: " + printFormOf(int64_t{run.cells.size()}));
    line("Number of Lines: " + printFormOf(run.totalLines));
    line("Number of Clusters: " + printFormOf(int64_t{clusters.size()}));
    line("Effective Distance Limit: " + printFormOf(int64_t{run.effectiveDistanceLimit}));
    line("Line Limit in Cluster: " + printFormOf(int64_t{run.lineLimit}));
    line("Line Limit Fill %: " + printFormOf(run.lineFillFraction));
    line("Run-time in Minutes: " + printFormOf(fourDecimals((clockReading - run.startTime) / 60)));
    line("Minutes spent optimizing: " + printFormOf(fourDecimals(run.optimizeSeconds / 60)));
    line("Before Noise: " + printFormOf(run.beginningNoise));
    line("After Noise: " + printFormOf(run.currentNoise));
    // Guards the division by the starting noise. The fraction is rounded before it becomes a
    // percentage, which leaves two decimals: from 3000 to 2000 gives 0.3333 and then 33.33. A
    // positive result means that the noise fell.
    if (run.beginningNoise > 0) {
        const double change = static_cast<double>(run.beginningNoise - run.currentNoise) /
                              static_cast<double>(run.beginningNoise);
        line("Percent Change: " + printFormOf(fourDecimals(change) * 100.0));
    }
    line("Estimated Cost per Line: " + printFormOf(run.costPerLine));

    line("");
    line("Cluster, X, Y, Lines, X1, Y1, X2, Y2, Bedrock, Hardness, Soil, WaterTbl, MinSlope, "
         "MaxSlope");
    for (int32_t k = 1; k <= clusters.size(); ++k) {
        const wc::Cluster& c = clusters[k];
        std::string l;
        // Each number brings its own comma, so the attributes can follow directly, and a cluster
        // without attributes ends its row with a comma.
        for (int32_t v : {k, c.x, c.y, c.lines, c.x1, c.y1, c.x2, c.y2}) l += std::to_string(v) + ",";
        line(l + c.attributes);
    }

    line("");
    line("X, Y, Cluster");
    line("");
    // Rows follow the order of the location table, not that of the clusters, and locations outside
    // all clusters are left out.
    for (std::size_t i = 0; i < table.size(); ++i) {
        const int32_t c = clusterOf(i);
        if (c <= 0) continue;
        const wc::ProjectedPoint p = table.points[i];
        line(std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(c));
    }
    return text;
}

}  // namespace wcref
