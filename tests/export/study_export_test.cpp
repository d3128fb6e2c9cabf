// The map export read back through OGR: the four layers with their counts, the CRS, the
// attribute values of the cluster and location files, positions that go back to the same
// feet, locations exactly at their records' degrees, cluster areas as large as their
// squares and valid; a missing cluster file skipped with a warning, a damaged one an error
// that leaves no file.
#include <gtest/gtest.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <cmath>
#include <memory>
#include <sstream>

#include "app/batch.h"
#include "app/cluster_file_reader.h"
#include "common/geometry.h"
#include "common/run_error.h"
#include "export/study_export.h"
#include "input/location_file.h"
#include "support/batch_support.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using wctest::TempFolder;

// Holds an opened dataset for one scope and closes it at the end. GDALOpenEx gives null when it
// can't open the file, hence the check of ds before closing and the assertions on it in the tests.
struct Dataset {
    explicit Dataset(const fs::path& path)
        : ds(static_cast<GDALDataset*>(
              GDALOpenEx(path.string().c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr))) {}
    ~Dataset() {
        if (ds) GDALClose(ds);
    }
    GDALDataset* ds;
};

// Feet from degrees without rounding: the projection's own formula.
std::pair<double, double> feetOf(const wc::Projection& p, double lon, double lat) {
    // The offset from the centre is taken as a share of 360 degrees and multiplied by the feet in
    // a full turn. One degree north of CenY is therefore kFeetPer360Lat / 360 feet; longitude uses
    // the projection's own lonFeet.
    return {(lon - p.CenX) * p.lonFeet / 360, (lat - p.CenY) * wc::kFeetPer360Lat / 360};
}

// Shoelace formula: each edge adds the cross product of its end points, and the sum is twice the
// signed area.
double ringAreaFeet(const OGRLinearRing& ring, const wc::Projection& p) {
    double sum = 0;
    // An OGR ring repeats its first point at the end, so stopping one short still takes in the
    // closing edge. A ring without points gives 0.
    for (int k = 0; k + 1 < ring.getNumPoints(); ++k) {
        auto [x1, y1] = feetOf(p, ring.getX(k), ring.getY(k));
        auto [x2, y2] = feetOf(p, ring.getX(k + 1), ring.getY(k + 1));
        sum += x1 * y2 - x2 * y1;
    }
    // Dropping the sign makes the result independent of the ring's direction, so the caller has to
    // subtract holes itself.
    return std::fabs(sum) / 2;
}

// Runs a real batch before each test, so that the export reads cluster files the program itself
// wrote. Inputs and results sit in dir and exports go to out, which lets a test check that an
// export left nothing behind.
class StudyExport : public ::testing::Test {
protected:
    void SetUp() override {
        recipes = wctest::batchRecipes(4, 40, 400);
        lines = wctest::writeBatchList(dir.path(), recipes, 3);
        wc::RunSettings settings;
        settings.optPasses = 2;
        wc::BatchOptions options;
        options.quiet = true;
        options.jobs = 2;
        // These streams hide the member folder out within SetUp; the batch writes to dir.
        std::ostringstream out, err;
        // A fatal failure here keeps the test body from running, so no test exports a
        // half-finished batch.
        ASSERT_TRUE(wc::runBatch(settings, dir.path(), options, out, err).failed.empty())
            << err.str();
    }

    wc::ExportResult exportTo(const fs::path& output, const std::string& format = "GPKG") {
        wc::ExportOptions options;
        options.folder = dir.path();
        options.output = output;
        options.format = format;
        options.featuresPerTransaction = 500;  // several transactions even here
        // Warnings gather in the fixture over all exports of one test; GoogleTest builds a new
        // fixture for each test, so they start empty.
        return wc::exportStudy(options, [&](const std::string& w) { warnings.push_back(w); });
    }

    TempFolder dir, out;
    std::vector<wcgen::WirecenterRecipe> recipes;
    // The batch list's lines; the first eight characters of each are the wirecenter code that also
    // names its .in and .clu files.
    std::vector<std::string> lines;
    std::vector<std::string> warnings;
};

TEST_F(StudyExport, LayersReadBackWithTheFilesValues) {
    const wc::ExportResult result = exportTo(out / "study.gpkg");
    EXPECT_EQ(result.exported, 4);
    EXPECT_TRUE(result.skipped.empty());
    EXPECT_TRUE(warnings.empty());
    Dataset gpkg(out / "study.gpkg");
    ASSERT_TRUE(gpkg.ds);
    ASSERT_EQ(gpkg.ds->GetLayerCount(), 4);
    for (int k = 0; k < 4; ++k) {
        OGRLayer* layer = gpkg.ds->GetLayer(k);
        EXPECT_STREQ(layer->GetName(), wc::kExportLayers[k]);
        ASSERT_TRUE(layer->GetSpatialRef());
        EXPECT_STREQ(layer->GetSpatialRef()->GetAuthorityName(nullptr), "EPSG");
        EXPECT_STREQ(layer->GetSpatialRef()->GetAuthorityCode(nullptr), "4326");
    }
    OGRLayer* wirecenters = gpkg.ds->GetLayerByName("wirecenters");
    OGRLayer* clusters = gpkg.ds->GetLayerByName("clusters");
    OGRLayer* locations = gpkg.ds->GetLayerByName("locations");
    OGRLayer* areas = gpkg.ds->GetLayerByName("cluster_areas");
    EXPECT_EQ(wirecenters->GetFeatureCount(), 4);

    for (const std::string& line : lines) {
        const std::string code = line.substr(0, 8);
        SCOPED_TRACE(code);
        const auto clu = wc::readClusterFile(dir / (code + ".clu"), wc::ClusterFileSections::All);
        wc::LocationReader reader(dir / (code + ".in"));
        // Built from the centre in the location file's header, so the expected positions don't
        // depend on anything read from the export.
        const wc::Projection projection =
            wc::makeProjection(reader.header().CenX, reader.header().CenY);
        std::vector<wc::Location> records;
        for (wc::Location l; reader.next(l);) records.push_back(l);
        const std::string filter = "code = '" + code + "'";

        // The filter stays on the layer until the next one replaces it, and it governs both the
        // feature count and the iteration. Each layer gets it anew for every wirecenter.
        wirecenters->SetAttributeFilter(filter.c_str());
        // The caller owns a feature from GetNextFeature, hence the unique_ptr.
        std::unique_ptr<OGRFeature> centre(wirecenters->GetNextFeature());
        ASSERT_TRUE(centre);
        EXPECT_STREQ(centre->GetFieldAsString("status"), "done");
        // The summary keeps its values as the text of the cluster file, so they are converted here
        // before comparing with the typed fields.
        EXPECT_EQ(centre->GetFieldAsInteger64("lines"), std::stoll(clu.summary.lines));
        EXPECT_EQ(centre->GetFieldAsDouble("cost_per_line"), std::stod(clu.summary.costPerLine));
        EXPECT_STREQ(centre->GetFieldAsString("block_divide_factor"),
                     clu.summary.blockDivideFactor.c_str());
        const OGRPoint* point = centre->GetGeometryRef()->toPoint();
        EXPECT_EQ(point->getX(), projection.CenX);
        EXPECT_EQ(point->getY(), projection.CenY);

        clusters->SetAttributeFilter(filter.c_str());
        EXPECT_EQ(clusters->GetFeatureCount(), static_cast<GIntBig>(clu.clusters.size()));
        for (auto& feature : *clusters) {
            // Cluster numbers start at 1 and the vector at 0. A number of 0 would wrap to a huge
            // index, which at() turns into an exception instead of a wrong read.
            const auto& c = clu.clusters.at(static_cast<std::size_t>(feature->GetFieldAsInteger("cluster")) - 1);
            EXPECT_EQ(feature->GetFieldAsInteger("lines"), c.lines);
            EXPECT_STREQ(feature->GetFieldAsString("Hardness"), c.attributes[1].c_str());
            EXPECT_EQ(feature->GetFieldAsDouble("MinSlope"), std::stod(c.attributes[4]));
            // Back to feet: within half a foot of the cluster's position, so the same
            // whole feet.
            const OGRPoint* p = feature->GetGeometryRef()->toPoint();
            auto [x, y] = feetOf(projection, p->getX(), p->getY());
            EXPECT_LE(std::fabs(x - c.x), 0.5);
            EXPECT_LE(std::fabs(y - c.y), 0.5);
            const wc::ProjectedPoint back = wc::projectLocation(projection, p->getX(), p->getY());
            EXPECT_EQ(back.x, c.x);
            EXPECT_EQ(back.y, c.y);
            // The second position has no geometry of its own, as the feature is a single point, so
            // it is read from two plain fields.
            auto [x2, y2] = feetOf(projection, feature->GetFieldAsDouble("lon2"),
                                   feature->GetFieldAsDouble("lat2"));
            EXPECT_LE(std::fabs(x2 - c.x2), 0.5);
            EXPECT_LE(std::fabs(y2 - c.y2), 0.5);
        }

        // Every record at its own degrees, in file order, with the cluster of its line.
        locations->SetAttributeFilter(filter.c_str());
        ASSERT_EQ(locations->GetFeatureCount(), static_cast<GIntBig>(records.size()));
        // Two counters, because the cluster file lists only the records that belong to a cluster.
        // If three records have clusters 2, 0 and 1, k runs to 3 but withLines only to 2, and the
        // third record is compared with the second listed location.
        std::size_t k = 0, withLines = 0;
        for (auto& feature : *locations) {
            const wc::Location& r = records.at(k++);
            const OGRPoint* p = feature->GetGeometryRef()->toPoint();
            EXPECT_EQ(p->getX(), r.Lon);
            EXPECT_EQ(p->getY(), r.Lat);
            EXPECT_STREQ(feature->GetFieldAsString("CBNum"), r.CBNum.c_str());
            EXPECT_EQ(feature->GetFieldAsDouble("HH"), r.HH);
            EXPECT_EQ(feature->GetFieldAsInteger("Bus"), r.Bus);
            const int cluster = feature->GetFieldAsInteger("cluster");
            if (cluster > 0) {
                const auto& l = clu.locations.at(withLines++);
                EXPECT_EQ(cluster, l.cluster);
                const wc::ProjectedPoint q = wc::projectLocation(projection, r.Lon, r.Lat);
                EXPECT_EQ(q.x, l.x);
                EXPECT_EQ(q.y, l.y);
            }
        }
        // Catches locations in the cluster file that no exported record claimed.
        EXPECT_EQ(withLines, clu.locations.size());

        // Each area as large as its squares, valid, and the squares those of the cells.
        areas->SetAttributeFilter(filter.c_str());
        EXPECT_EQ(areas->GetFeatureCount(), static_cast<GIntBig>(clu.clusters.size()));
        const double side = std::stod(clu.summary.rasterLength);
        GIntBig cells = 0;
        for (auto& feature : *areas) {
            const OGRMultiPolygon* shape = feature->GetGeometryRef()->toMultiPolygon();
            EXPECT_TRUE(shape->IsValid());
            double area = 0;
            for (const OGRPolygon* polygon : *shape) {
                // Holes are taken off the outer ring: eight squares around an empty one give 9 - 1
                // = 8 squares. Pieces that are separate polygons simply add up.
                area += ringAreaFeet(*polygon->getExteriorRing(), projection);
                for (int h = 0; h < polygon->getNumInteriorRings(); ++h)
                    area -= ringAreaFeet(*polygon->getInteriorRing(h), projection);
            }
            const int count = feature->GetFieldAsInteger("cells");
            // The tolerance is a millionth of the expected area: 4 cells of side 500 make
            // 1,000,000 square feet, so 1 square foot either way.
            EXPECT_NEAR(area, count * side * side, 1e-6 * count * side * side);
            cells += count;
        }
        // Summed over the clusters, the cells must match the wirecenter's own total, so none is
        // lost or counted twice overall.
        EXPECT_EQ(cells, std::stoll(clu.summary.populatedCells));
    }
}

TEST_F(StudyExport, AMissingClusterFileIsSkippedWithAWarning) {
    // Removed after the batch has finished, so the list still names this wirecenter and only its
    // result is absent.
    fs::remove(dir / (lines[1].substr(0, 8) + ".clu"));
    const wc::ExportResult result = exportTo(out / "study.gpkg");
    EXPECT_EQ(result.exported, 3);
    ASSERT_EQ(result.skipped.size(), 1u);
    EXPECT_EQ(result.skipped[0], lines[1].substr(0, 8));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(lines[1].substr(0, 8) + ".clu"), std::string::npos) << warnings[0];
    Dataset gpkg(out / "study.gpkg");
    EXPECT_EQ(gpkg.ds->GetLayerByName("wirecenters")->GetFeatureCount(), 3);
}

TEST_F(StudyExport, ADamagedFileIsAnErrorNamingWirecenterAndFileAndLeavesNoOutput) {
    const std::string code = lines[2].substr(0, 8);
    std::string text = wctest::readFile(dir / (code + ".clu"));
    // Searching from size - 3 passes over the file's final CRLF and finds the one before the last
    // line; adding 2 lands on that line's first character. In "A\r\n12\r\n", of 7 characters, the
    // search finds 1 and the x replaces the 1 at index 3.
    text.replace(text.rfind("\r\n", text.size() - 3) + 2, 1, "x");  // the last location line
    wctest::writeFile(dir / (code + ".clu"), text);
    try {
        exportTo(out / "study.gpkg");
        FAIL() << "no error";
    } catch (const wc::RunError& error) {
        EXPECT_NE(std::string(error.what()).find(code + ".clu"), std::string::npos) << error.what();
        EXPECT_EQ(error.wirecenter(), code);
    }
    // Two wirecenters stand before the damaged one in the list, yet neither a partial nor a
    // temporary file may remain.
    EXPECT_TRUE(fs::is_empty(out.path()));
}

// With these formats the output path serves as a pattern: study.fgb becomes one file per layer,
// with an underscore and the layer's name put before the extension. The files come back in the
// order of kExportLayers.
TEST_F(StudyExport, OneLayerFormatsWriteAFilePerLayer) {
    for (const std::string format : {"FlatGeobuf", "GeoJSON"}) {
        SCOPED_TRACE(format);
        const std::string extension = format == "GeoJSON" ? ".geojson" : ".fgb";
        const wc::ExportResult result = exportTo(out / ("study" + extension), format);
        ASSERT_EQ(result.files.size(), 4u);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(result.files[k].filename().string(),
                      std::string("study_") + wc::kExportLayers[k] + extension);
            Dataset layer(result.files[k]);
            ASSERT_TRUE(layer.ds);
            EXPECT_EQ(layer.ds->GetLayerCount(), 1);
        }
        Dataset wirecenters(result.files[0]);
        EXPECT_EQ(wirecenters.ds->GetLayer(0)->GetFeatureCount(), 4);
    }
    // An unknown format must end in a RunError, not in a result without files.
    EXPECT_THROW(exportTo(out / "study.x", "NoSuchDriver"), wc::RunError);
}

}  // namespace
