// The map export. Each wirecenter is read from its location file and its cluster file and
// matched up: the cluster file lists, in location file order, the projected position and
// cluster of every record whose raster cell holds lines, so walking the records with the
// run's projection and raster finds each record's line, and the raster squares of every
// cluster. The raster is rebuilt from the records' bounds and the raster length of the
// cluster file, exactly as the run built it.
#include "export/study_export.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <exception>
#include <future>
#include <memory>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "app/cluster_file_reader.h"
#include "app/study_files.h"
#include "app/study_table.h"
#include "common/files.h"
#include "common/numbers.h"
#include "common/run_error.h"
#include "export/cell_outline.h"
#include "input/location_file.h"
#include "run/raster_grid.h"

namespace wc {

namespace fs = std::filesystem;

namespace {

// One customer location as the export needs it.
struct ExportLocation {
    std::string CBNum;
    double Lon = 0, Lat = 0, HH = 0;
    int16_t Bus = 0;
    // Stays 0 when the record's raster cell holds no lines.
    int32_t cluster = 0;
};

// Holds all that writeWirecenter needs, so a worker thread can fill it and the writing thread
// never goes back to the two input files.
struct ExportWirecenter {
    StudyRow row;
    Projection projection;
    RasterGrid grid;
    std::vector<ExportLocation> locations;
    ClusterFileContents contents;
    // The raster squares (column, row) of each cluster, by cluster number from 1.
    std::vector<std::vector<std::pair<int32_t, int32_t>>> squares;
};

// Works in three passes: the records give projected points and bounds, the location lines give a
// map from raster cell to cluster, and then records and lines are walked side by side. Any
// disagreement between the files ends in a RunError that names the wirecenter.
ExportWirecenter readWirecenter(const FolderIndex& names, StudyRow row) {
    ExportWirecenter w;
    const std::string code = row.code;
    const std::optional<fs::path> locationFile = names.find(code + ".in");
    const std::optional<fs::path> clusterFile = names.find(code + ".clu");
    // These two checks stand before the try block, so they add the wirecenter themselves.
    if (!clusterFile) {
        throw RunError(ErrorKind::FileNotFound, "no such file in the working folder",
                       code + ".clu")
            .withWirecenter(code);
    }
    if (!locationFile) {
        throw RunError(ErrorKind::FileNotFound, "no such file in the working folder",
                       code + ".in")
            .withWirecenter(code);
    }
    try {
        w.contents = readClusterFile(*clusterFile, ClusterFileSections::All, code);
        LocationReader reader(*locationFile);
        w.projection = makeProjection(reader.header().CenX, reader.header().CenY);
        std::vector<ProjectedPoint> projected;
        RasterGrid bounds;
        // The bounds start inside out, so the first record sets all four. Without records they
        // stay that way, and the check for an empty list below throws before a grid is made of
        // them.
        bounds.maxX = bounds.maxY = INT32_MIN;
        bounds.minX = bounds.minY = INT32_MAX;
        Location record;
        while (reader.next(record)) {
            const ProjectedPoint p = projectLocation(w.projection, record.Lon, record.Lat);
            bounds.maxX = std::max(bounds.maxX, p.x);
            bounds.minX = std::min(bounds.minX, p.x);
            bounds.maxY = std::max(bounds.maxY, p.y);
            bounds.minY = std::min(bounds.minY, p.y);
            // Kept in step with w.locations: index k is the same record in both, which the
            // matching walk below relies on.
            projected.push_back(p);
            w.locations.push_back({std::move(record.CBNum), record.Lon, record.Lat, record.HH,
                                   record.Bus, 0});
        }
        const std::string clu = clusterFile->filename().string();
        // Returns the error instead of throwing it, so each caller shows its own throw. The
        // cluster file is named as the place of the error, the location file in the text.
        auto mismatch = [&](const std::string& what) {
            return RunError(ErrorKind::BadRecord,
                            "the cluster file does not fit the location file " +
                                locationFile->filename().string() + " (" + what +
                                "); was either changed after the run?",
                            clu);
        };
        // The raster length is kept as text in the summary. It must be a number from 1 to
        // INT32_MAX before the cast to int32_t below, which drops any fraction.
        const std::optional<double> rasterLength = parseNumber(w.contents.summary.rasterLength);
        if (w.locations.empty() || !rasterLength || *rasterLength < 1 ||
            *rasterLength > INT32_MAX) {
            throw mismatch("no raster can be laid over the locations");
        }
        // An optional without a value never equals one with a value, so a count that cannot be
        // read as a number is a mismatch as well.
        if (parseNumber(w.contents.summary.locations) !=
            std::optional<double>(static_cast<double>(w.locations.size()))) {
            throw mismatch("the numbers of customer locations differ");
        }
        w.grid = sizedGrid(bounds, static_cast<int32_t>(*rasterLength));

        // The cluster of every populated raster cell, from the location lines.
        std::unordered_map<int32_t, int32_t> cellCluster;
        cellCluster.reserve(w.contents.locations.size());
        for (const ClusterFileLocation& l : w.contents.locations) {
            // Checked before the cell number is worked out, because cells are numbered row by row
            // and a position beyond the last column could fall on the number of a cell in another
            // row.
            if (l.x < w.grid.minX || l.x > w.grid.maxX || l.y < w.grid.minY || l.y > w.grid.maxY) {
                throw mismatch("a location line lies outside the locations' bounds");
            }
            // Several locations may share a cell. emplace keeps the first cluster and hands it
            // back for comparison: if a cell was entered with cluster 2, another line with 2
            // passes and one with 3 throws.
            auto [at, added] = cellCluster.emplace(cellIndexOf(w.grid, l.x, l.y), l.cluster);
            if (!added && at->second != l.cluster) {
                throw mismatch("one raster cell has locations of two clusters");
            }
        }
        // The next location line not yet matched. It moves on only when a record takes a line:
        // with records A, B and C, and B in a cell without lines, it goes from 0 to 1 at A, stays
        // at B and goes to 2 at C.
        std::size_t next = 0;
        for (std::size_t k = 0; k < w.locations.size(); ++k) {
            const ProjectedPoint p = projected[k];
            auto cell = cellCluster.find(cellIndexOf(w.grid, p.x, p.y));
            if (cell == cellCluster.end()) continue;  // its cell holds no lines: cluster 0
            // The positions must agree exactly, since both are the record's coordinates under the
            // same projection. The first record that was added, dropped or moved breaks the
            // pairing here.
            if (next >= w.contents.locations.size() || w.contents.locations[next].x != p.x ||
                w.contents.locations[next].y != p.y) {
                throw mismatch("record " + std::to_string(k + 1) +
                               " has no location line of its position");
            }
            w.locations[k].cluster = w.contents.locations[next].cluster;
            ++next;
        }
        // Every line must have found its record; a remainder would be locations that the location
        // file no longer has.
        if (next != w.contents.locations.size()) throw mismatch("location lines are left over");

        // One element more than there are clusters, so that a cluster number from 1 is itself the
        // index: 3 clusters give elements 0 to 3.
        w.squares.resize(w.contents.clusters.size() + 1);
        for (const auto& [index, cluster] : cellCluster) {
            // Turns a cell number from 1 back into column and row. With 10 columns, cell 25 gives
            // column 24 % 10 + 1 = 5 and row 24 / 10 + 1 = 3. The map yields the cells in no fixed
            // order, which does no harm because outlineOfCells sorts them.
            w.squares[static_cast<std::size_t>(cluster)].emplace_back(
                (index - 1) % w.grid.columns + 1, (index - 1) / w.grid.columns + 1);
        }
    } catch (const RunError& error) {
        // The reader's errors and the mismatches above get the wirecenter here, in one place.
        // Exceptions of other types pass through unchanged.
        throw error.withWirecenter(code);
    }
    // Moved only at the end; code is a copy of its own, so the messages above do not depend on
    // row.
    w.row = std::move(row);
    return w;
}

// The GDAL error of the call that just failed, for a message.
std::string gdalReason() {
    // GDAL keeps its last message until CPLErrorReset, so a caller resets before a call whose
    // failure might otherwise be explained by an older message.
    const char* message = CPLGetLastErrorMsg();
    return message && *message ? std::string(" (") + message + ")" : std::string();
}

// Finds the driver by name and refuses raster-only and read-only ones, which GDAL lists under the
// same kind of name. The driver belongs to GDAL's driver manager and must not be deleted by the
// caller.
GDALDriver* vectorDriver(const std::string& format) {
    GDALAllRegister();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(format.c_str());
    if (!driver || !driver->GetMetadataItem(GDAL_DCAP_VECTOR) ||
        !driver->GetMetadataItem(GDAL_DCAP_CREATE)) {
        throw RunError(ErrorKind::NotAvailable,
                       quotedText(format) + " is not an OGR vector driver that can create files " +
                           "(ogrinfo --formats lists them)");
    }
    return driver;
}

// Decides between one file for all layers and one file per layer. exportFileNames and LayerWriter
// both ask here, so the number of names and the number of datasets agree.
bool holdsSeveralLayers(GDALDriver* driver) {
    return driver->GetMetadataItem(GDAL_DCAP_MULTIPLE_VECTOR_LAYERS) != nullptr;
}

// The layers' fields: name and type.
struct LayerField {
    // A bare pointer, so the text must outlive the entry; a name put together in a temporary
    // string would not do.
    const char* name;
    OGRFieldType type;
};

// The order is a contract with writeWirecenter, which sets the fields by a running number over the
// same studyValueColumns. A field added here needs its SetField at the same place there.
std::vector<LayerField> wirecenterFields() {
    std::vector<LayerField> fields = {{"code", OFTString}, {"list_line", OFTString},
                                     {"status", OFTString}};
    for (const StudyValueColumn& column : studyValueColumns()) {
        const OGRFieldType type = column.kind == StudyValueKind::Text    ? OFTString
                                  : column.kind == StudyValueKind::Whole ? OFTInteger64
                                                                         : OFTReal;
        fields.push_back({column.name, type});
    }
    fields.push_back({"clusters_above_line_limit", OFTInteger});
    return fields;
}

// writeWirecenter fills these three lists by position. In this one, fields 7 to 12 are the six
// attributes of a cluster, of which the second and third are text, so a new field in front of them
// shifts the numbers there.
const std::vector<LayerField> kClusterFields = {
    {"code", OFTString},      {"cluster", OFTInteger},  {"lines", OFTInteger},
    {"lon1", OFTReal},        {"lat1", OFTReal},        {"lon2", OFTReal},
    {"lat2", OFTReal},        {"Bedrock", OFTReal},     {"Hardness", OFTString},
    {"Soil", OFTString},      {"WaterTbl", OFTReal},    {"MinSlope", OFTReal},
    {"MaxSlope", OFTReal}};
const std::vector<LayerField> kLocationFields = {{"code", OFTString}, {"CBNum", OFTString},
                                                {"HH", OFTReal},     {"Bus", OFTInteger},
                                                {"cluster", OFTInteger}};
const std::vector<LayerField> kAreaFields = {{"code", OFTString},
                                            {"cluster", OFTInteger},
                                            {"lines", OFTInteger},
                                            {"cells", OFTInteger}};

// The open output: one dataset for all layers, or one per layer. Written under temporary
// names, renamed when closed whole.
class LayerWriter {
public:
    LayerWriter(const ExportOptions& options) : perTransaction_(options.featuresPerTransaction) {
        GDALDriver* driver = vectorDriver(options.format);
        // finals_, temporaries_ and datasets_ run in parallel: index k is the same file in all
        // three.
        finals_ = exportFileNames(options.output, options.format);
        const bool one = holdsSeveralLayers(driver);
        srs_.importFromEPSG(4326);
        // EPSG:4326 is defined with latitude first. This setting makes x the longitude and y the
        // latitude, the order in which every point below is built.
        srs_.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        for (const fs::path& target : finals_) {
            // The temporary file lies beside its target, so the later rename stays within one file
            // system. The process number keeps two exports apart, and the extension stays last for
            // drivers that go by it: map.gpkg in process 4711 becomes .map.tmp4711.gpkg.
            fs::path temporary = target.parent_path() /
                                 ("." + target.stem().string() + ".tmp" +
                                  std::to_string(::getpid()) + target.extension().string());
            std::error_code ec;
            // Clears what an earlier process of the same number may have left. remove_all is used
            // because some formats write a folder, and a path that does not exist is no error.
            fs::remove_all(temporary, ec);
            temporaries_.push_back(temporary);
            CPLErrorReset();
            // Zero width, height and bands with an unknown data type are how GDAL is asked for a
            // vector dataset.
            GDALDataset* dataset =
                driver->Create(temporary.string().c_str(), 0, 0, 0, GDT_Unknown, nullptr);
            if (!dataset) {
                throw RunError(ErrorKind::FileAccess, "cannot create the file" + gdalReason(),
                               target.string());
            }
            datasets_.push_back(dataset);
        }
        // These two arrays and kExportLayers share one order: wirecenters, clusters, locations,
        // cluster areas. Areas are multipolygons because a cluster's squares may form several
        // pieces.
        const OGRwkbGeometryType types[4] = {wkbPoint, wkbPoint, wkbPoint, wkbMultiPolygon};
        const std::vector<LayerField> fields[4] = {wirecenterFields(), kClusterFields,
                                                  kLocationFields, kAreaFields};
        for (int k = 0; k < 4; ++k) {
            GDALDataset* dataset = datasets_[one ? 0 : static_cast<std::size_t>(k)];
            CPLStringList layerOptions;
            const std::string format = options.format;
            // Without this option the CSV driver writes only the attributes and drops the
            // geometry.
            if (equalIgnoringCase(format, "CSV")) layerOptions.SetNameValue("GEOMETRY", "AS_WKT");
            if (equalIgnoringCase(format, "GPKG")) {
                // The spatial index is built once at the end: kept up to date feature by
                // feature it takes most of the time of a national export.
                layerOptions.SetNameValue("SPATIAL_INDEX", "NO");
                deferredIndex_ = true;
            }
            if (equalIgnoringCase(format, "GeoJSON")) {
                // Enough digits that every coordinate reads back as the same double.
                layerOptions.SetNameValue("SIGNIFICANT_FIGURES", "17");
            }
            CPLErrorReset();
            OGRLayer* layer = dataset->CreateLayer(kExportLayers[k], &srs_, types[k],
                                                   layerOptions.List());
            if (!layer) {
                throw RunError(ErrorKind::FileAccess,
                               std::string("cannot create the layer ") + kExportLayers[k] +
                                   gdalReason(),
                               finals_[one ? 0 : static_cast<std::size_t>(k)].string());
            }
            for (const LayerField& wanted : fields[k]) {
                OGRFieldDefn field(wanted.name, wanted.type);
                if (layer->CreateField(&field) != OGRERR_NONE) {
                    throw RunError(ErrorKind::FileAccess,
                                   std::string("cannot create the field ") + wanted.name +
                                       gdalReason(),
                                   finals_[one ? 0 : static_cast<std::size_t>(k)].string());
                }
            }
            layers_[k] = layer;
            layerFile_[k] = one ? 0 : static_cast<std::size_t>(k);
        }
        // Begins only when all layers and fields exist; from here on add and finish keep the
        // transactions going.
        startTransactions();
    }

    // After a complete finish both lists are empty and nothing happens here. Otherwise the
    // datasets are closed first, since closing may still write, and the temporary files are
    // removed after that.
    ~LayerWriter() {
        // Not finished: nothing stays.
        for (GDALDataset* dataset : datasets_) GDALClose(dataset);
        for (const fs::path& temporary : temporaries_) {
            std::error_code ec;
            fs::remove_all(temporary, ec);
        }
    }

    OGRLayer* layer(int k) { return layers_[k]; }

    // The layer's one feature, filled anew for each feature written: every field is set
    // (or set null) each time, so nothing of the last one stays.
    OGRFeature& blank(int k) {
        if (!features_[k]) features_[k].reset(new OGRFeature(layers_[k]->GetLayerDefn()));
        // CreateFeature stores the number it assigned in the feature. Left there, it would ask for
        // the same number again when the feature is reused for the next record.
        features_[k]->SetFID(OGRNullFID);
        return *features_[k];
    }

    // The feature remains the writer's own after the call and is used again through blank.
    void add(int k, OGRFeature& feature) {
        if (layers_[k]->CreateFeature(&feature) != OGRERR_NONE) {
            throw RunError(ErrorKind::FileAccess,
                           std::string("cannot write a feature of ") + kExportLayers[k] +
                               gdalReason(),
                           finals_[layerFile_[k]].string());
        }
        // Counts features of all layers together, and a commit covers every dataset: with a limit
        // of 1000, the 1000th feature commits, whichever layers the features went to.
        if (++inTransaction_ >= perTransaction_) {
            commitTransactions();
            startTransactions();
        }
    }

    // The order matters: commit the features, build the indexes over the full tables, close every
    // dataset, and only then touch the targets. An error before the renames leaves earlier exports
    // of the same name as they were.
    std::vector<fs::path> finish() {
        commitTransactions();
        if (deferredIndex_) {
            for (int k = 0; k < 4; ++k) {
                GDALDataset* dataset = datasets_[layerFile_[k]];
                const std::string sql = std::string("SELECT CreateSpatialIndex('") +
                                        kExportLayers[k] + "', '" +
                                        layers_[k]->GetGeometryColumn() + "')";
                // ExecuteSQL may return no result even when it succeeds, so failure is read from
                // GDAL's error state, which has to be reset first to speak for this call alone.
                CPLErrorReset();
                OGRLayer* result = dataset->ExecuteSQL(sql.c_str(), nullptr, nullptr);
                if (result) dataset->ReleaseResultSet(result);
                if (CPLGetLastErrorType() == CE_Failure) {
                    throw RunError(ErrorKind::FileAccess,
                                   std::string("cannot index the layer ") + kExportLayers[k] +
                                       gdalReason(),
                                   finals_[layerFile_[k]].string());
                }
            }
        }
        for (std::size_t k = 0; k < datasets_.size(); ++k) {
            // Closing writes out what the driver still holds, so a full disk may show only here.
            CPLErrorReset();
            GDALClose(datasets_[k]);
            // Cleared before the check can throw, so that the destructor does not close the same
            // dataset a second time.
            datasets_[k] = nullptr;
            if (CPLGetLastErrorType() == CE_Failure) {
                throw RunError(ErrorKind::FileAccess, "cannot write the file" + gdalReason(),
                               finals_[k].string());
            }
        }
        datasets_.clear();
        for (std::size_t k = 0; k < finals_.size(); ++k) {
            std::error_code ec;
            // An existing folder with files in it cannot be replaced by a rename, so the old
            // target goes first. The rename overwrites ec, so a failed removal counts only if the
            // rename fails as well.
            fs::remove_all(finals_[k], ec);
            fs::rename(temporaries_[k], finals_[k], ec);
            if (ec) {
                throw RunError(ErrorKind::FileAccess,
                               "cannot replace the file (" + ec.message() + ")",
                               finals_[k].string());
            }
        }
        // Emptied only after every rename has worked. If one fails, the destructor still removes
        // the temporary files that were not yet moved.
        temporaries_.clear();
        return finals_;
    }

private:
    // FALSE tells GDAL not to emulate transactions by slower means where the format has none;
    // transacting_ remembers which datasets really began one, so that only those are committed.
    void startTransactions() {
        inTransaction_ = 0;
        transacting_.assign(datasets_.size(), false);
        for (std::size_t k = 0; k < datasets_.size(); ++k) {
            // Formats without transactions (or with nothing to gain) refuse; they write
            // straight through.
            transacting_[k] = datasets_[k]->StartTransaction(FALSE) == OGRERR_NONE;
        }
    }
    void commitTransactions() {
        for (std::size_t k = 0; k < datasets_.size(); ++k) {
            if (transacting_[k] && datasets_[k]->CommitTransaction() != OGRERR_NONE) {
                throw RunError(ErrorKind::FileAccess, "cannot write the file" + gdalReason(),
                               finals_[k].string());
            }
            transacting_[k] = false;
        }
    }

    int perTransaction_;
    OGRSpatialReference srs_;
    std::vector<fs::path> finals_, temporaries_;
    std::vector<GDALDataset*> datasets_;
    std::vector<bool> transacting_;
    // The layers belong to their datasets and end with them, so these pointers must not be used
    // once finish has closed the files.
    OGRLayer* layers_[4] = {};
    // The index of each layer's file in datasets_ and finals_: 0 for all four with a single file,
    // 0 to 3 with one file per layer.
    std::size_t layerFile_[4] = {};
    int inTransaction_ = 0;
    bool deferredIndex_ = false;
    std::unique_ptr<OGRFeature> features_[4];
};

// Text that is not a number becomes null, so a missing value cannot be mistaken for 0. The field's
// own type decides between a real and a whole number, and for a whole one any fraction is dropped.
void setNumberOrNull(OGRFeature& feature, int field, const std::string& text) {
    const std::optional<double> value = parseNumber(text);
    if (!value) {
        feature.SetFieldNull(field);
    } else if (feature.GetFieldDefnRef(field)->GetType() == OFTReal) {
        feature.SetField(field, *value);
    } else {
        feature.SetField(field, static_cast<GIntBig>(*value));
    }
}

// Writes the wirecenter's point, its clusters, its locations and its cluster areas, in that order.
// Each feature comes from blank and must be added before the next of the same layer is begun, as
// they share one object.
void writeWirecenter(LayerWriter& out, const ExportWirecenter& w) {
    const std::string& code = w.row.code;
    auto geo = [&](double x, double y) { return unprojectLocation(w.projection, x, y); };
    {
        OGRFeature& feature = out.blank(0);
        // Counts along with wirecenterFields, so the three fixed fields, the value columns and the
        // final count must be set in exactly that order.
        int f = 0;
        feature.SetField(f++, code.c_str());
        feature.SetField(f++, w.row.listLine.c_str());
        feature.SetField(f++, studyStatusName(w.row.status));
        for (const StudyValueColumn& column : studyValueColumns()) {
            const std::string& text = w.row.values.*column.field;
            if (column.kind == StudyValueKind::Text) {
                feature.SetField(f++, text.c_str());
            } else {
                setNumberOrNull(feature, f++, text);
            }
        }
        feature.SetField(f++, w.row.clustersAboveLineLimit);
        // SetGeometryDirectly hands the new object over to the feature, which frees it when the
        // next geometry replaces it. The same holds for the other layers below.
        feature.SetGeometryDirectly(new OGRPoint(w.projection.CenX, w.projection.CenY));
        out.add(0, feature);
    }
    for (const ClusterFileCluster& c : w.contents.clusters) {
        OGRFeature& feature = out.blank(1);
        feature.SetField(0, code.c_str());
        feature.SetField(1, c.number);
        feature.SetField(2, c.lines);
        const GeoPoint one = geo(c.x1, c.y1), two = geo(c.x2, c.y2);
        feature.SetField(3, one.Lon);
        feature.SetField(4, one.Lat);
        feature.SetField(5, two.Lon);
        feature.SetField(6, two.Lat);
        // Attribute a goes to field 7 + a: the fourth one, a = 3, lands in field 10, WaterTbl.
        // Numbers 1 and 2 are the text fields Hardness and Soil.
        for (int a = 0; a < 6; ++a) {
            if (a == 1 || a == 2) {
                feature.SetField(7 + a, c.attributes[a].c_str());
            } else {
                setNumberOrNull(feature, 7 + a, c.attributes[a]);
            }
        }
        const GeoPoint centre = geo(c.x, c.y);
        feature.SetGeometryDirectly(new OGRPoint(centre.Lon, centre.Lat));
        out.add(1, feature);
    }
    for (const ExportLocation& l : w.locations) {
        OGRFeature& feature = out.blank(2);
        feature.SetField(0, code.c_str());
        feature.SetField(1, l.CBNum.c_str());
        feature.SetField(2, l.HH);
        feature.SetField(3, static_cast<int>(l.Bus));
        feature.SetField(4, l.cluster);
        feature.SetGeometryDirectly(new OGRPoint(l.Lon, l.Lat));
        out.add(2, feature);
    }
    const double L = w.grid.rasterLength;
    for (const ClusterFileCluster& c : w.contents.clusters) {
        const auto& squares = w.squares[static_cast<std::size_t>(c.number)];
        // A cluster without squares still gets a feature, with an empty multipolygon.
        auto* areas = new OGRMultiPolygon;
        for (const CellPolygon& polygon : outlineOfCells(squares)) {
            auto* shape = new OGRPolygon;
            auto ring = [&](const CornerRing& corners) {
                auto* r = new OGRLinearRing;
                // One point more than there are corners, for the closing point. FALSE skips
                // zeroing the new points, since the loop sets each of them.
                r->setNumPoints(static_cast<int>(corners.size()) + 1, FALSE);
                // Runs up to and including the corner count; the remainder leads the last step
                // back to corner 0. Four corners thus give five points, the last equal to the
                // first, as OGR expects of a closed ring.
                for (std::size_t k = 0; k <= corners.size(); ++k) {
                    const CornerPoint& p = corners[k % corners.size()];
                    // Corners count raster lengths from the south-west corner of the grid: with
                    // minX 1000 and a raster length of 500, corner i = 3 lies at x = 2500.
                    // Reckoned in double, so a large grid cannot overflow an integer.
                    const GeoPoint g = geo(w.grid.minX + static_cast<double>(p.i) * L,
                                           w.grid.minY + static_cast<double>(p.j) * L);
                    r->setPoint(static_cast<int>(k), g.Lon, g.Lat);
                }
                return r;
            };
            // OGR takes the first ring of a polygon as the outer one and later rings as holes, so
            // this line must come before the loop.
            shape->addRingDirectly(ring(polygon.outer));
            for (const CornerRing& hole : polygon.holes) shape->addRingDirectly(ring(hole));
            areas->addGeometryDirectly(shape);
        }
        OGRFeature& feature = out.blank(3);
        feature.SetField(0, code.c_str());
        feature.SetField(1, c.number);
        feature.SetField(2, c.lines);
        feature.SetField(3, static_cast<int>(squares.size()));
        feature.SetGeometryDirectly(areas);
        out.add(3, feature);
    }
}

std::string upperCase(std::string text) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char may hold for bytes above 127.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// With one file per layer, the layer's name goes between stem and extension: plan.csv gives plan_,
// the layer's name and .csv, in the same folder. The order is that of kExportLayers, which
// LayerWriter counts on.
std::vector<fs::path> exportFileNames(const fs::path& output, const std::string& format) {
    GDALDriver* driver = vectorDriver(format);
    if (holdsSeveralLayers(driver)) return {output};
    std::string extension = output.extension().string();
    // An extension given by the user is kept. Otherwise the driver's own is asked for, and if it
    // names none the files go without.
    if (extension.empty()) {
        const char* known = driver->GetMetadataItem(GDAL_DMD_EXTENSION);
        if (!known || !*known) known = driver->GetMetadataItem(GDAL_DMD_EXTENSIONS);
        if (known && *known) {
            // Of a list ("json geojson"), the first.
            const std::string first(known, std::strcspn(known, " "));
            extension = "." + first;
        }
    }
    std::vector<fs::path> names;
    for (const char* layer : kExportLayers) {
        names.push_back(output.parent_path() /
                        (output.stem().string() + "_" + layer + extension));
    }
    return names;
}

ExportResult exportStudy(const ExportOptions& options,
                         const std::function<void(const std::string&)>& warn) {
    // GDAL's own messages would go to standard error unasked; its errors come back through
    // the failing calls and are put into the run error instead.
    CPLPushErrorHandler(CPLQuietErrorHandler);
    // Takes the handler off again on every way out, exceptions included. It is declared before the
    // LayerWriter and so destroyed after it, which keeps GDAL quiet while an unfinished export is
    // closed.
    struct PopHandler {
        ~PopHandler() { CPLPopErrorHandler(); }
    } pop;

    // A single wirecenter is treated as a list of one line, so both cases share all the code
    // below.
    const std::vector<StudyRow> rows =
        options.code ? studyRowsOfList(options.folder, {upperCase(*options.code + ".in")})
                     : studyRowsOfList(options.folder);
    const FolderIndex names(options.folder);

    ExportResult result;
    // Points into rows, which is const and outlives every use, so the pointers stay valid for the
    // worker threads.
    std::vector<const StudyRow*> exported;
    for (const StudyRow& row : rows) {
        // A wirecenter without a cluster file is a warning and an entry in skipped; it does not
        // end the export.
        if (row.status == StudyStatus::Missing || row.status == StudyStatus::Failed) {
            warn("wirecenter " + row.code + ": no cluster file " + row.code + ".clu" +
                 (row.status == StudyStatus::Failed ? " (its run failed: " + row.reason + ")"
                                                    : std::string()) +
                 "; left out of the export");
            result.skipped.push_back(row.code);
            continue;
        }
        // An unreadable cluster file is read again for its error, which names file and line.
        exported.push_back(&row);
    }

    // The files are read and matched up on worker threads, a batch ahead of the writing
    // (GDAL is called from this thread only); the features go out in list order all the
    // same, and the first error in list order is the one reported.
    const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    // Bounds the memory: at most two batches exist at once, the one being written and the one read
    // ahead. 150 wirecenters make batches that begin at 0, 64 and 128, the last with 22.
    constexpr std::size_t kBatch = 64;
    using Batch = std::vector<std::pair<std::optional<ExportWirecenter>, std::exception_ptr>>;
    auto readBatch = [&](std::size_t begin) {
        const std::size_t end = std::min(exported.size(), begin + kBatch);
        Batch batch(end - begin);
        // Each fetch_add gives an index to exactly one thread, and each index has its own slot in
        // batch, so the slots need no lock and keep list order whichever thread finishes first.
        std::atomic<std::size_t> next{begin};
        auto work = [&] {
            for (std::size_t i; (i = next.fetch_add(1)) < end;) {
                // An exception that left a thread's function would end the program, so each one is
                // kept in its slot until the writing loop reaches it.
                try {
                    batch[i - begin].first = readWirecenter(names, *exported[i]);
                } catch (...) {
                    batch[i - begin].second = std::current_exception();
                }
            }
        };
        std::vector<std::thread> threads;
        // Counts from 1 because the calling thread does a share itself: 8 workers mean 7 new
        // threads.
        for (unsigned t = 1; t < workers; ++t) threads.emplace_back(work);
        work();
        // The threads hold references to batch and next, so all must have ended before this
        // function returns.
        for (std::thread& thread : threads) thread.join();
        return batch;
    };

    // Opened before any wirecenter is read, so an unknown format or a folder that cannot be
    // written to is reported at once.
    LayerWriter out(options);
    std::future<Batch> ahead;
    // With nothing to export no reading is started and the loop does not run, but finish still
    // writes the files with their empty layers.
    if (!exported.empty()) ahead = std::async(std::launch::async, readBatch, 0);
    for (std::size_t begin = 0; begin < exported.size(); begin += kBatch) {
        Batch batch = ahead.get();
        // The next batch is started before this one is written, so reading and writing overlap.
        // get has left ahead without a result, and after the last batch it stays so.
        if (begin + kBatch < exported.size()) {
            ahead = std::async(std::launch::async, readBatch, begin + kBatch);
        }
        for (auto& [wirecenter, error] : batch) {
            if (error) {
                // The batch under way still uses names and exported, so it is awaited before the
                // error unwinds them. The LayerWriter then drops its temporary files.
                if (ahead.valid()) ahead.wait();
                std::rethrow_exception(error);
            }
            writeWirecenter(out, *wirecenter);
            ++result.exported;
        }
    }
    result.files = out.finish();
    return result;
}

}  // namespace wc
