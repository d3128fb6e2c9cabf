// Map layers of a study for GIS tools, written through GDAL/OGR in longitude and latitude
// (EPSG:4326): wirecenter centres with their study table values, cluster centres, customer
// locations with the cluster that serves them (which joins the results back to the census
// blocks), and each cluster's area as the union of its raster squares. Only the command
// line links this library; the engine knows nothing of GDAL.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace wc {

struct ExportOptions {
    std::filesystem::path folder;       // the study's working folder
    std::optional<std::string> code;    // one wirecenter only; otherwise infiles.lst
    std::filesystem::path output;       // the file (for one-layer formats: its stem)
    std::string format = "GPKG";        // an OGR vector driver name
    int featuresPerTransaction = 10000;
};

struct ExportResult {
    int exported = 0;
    std::vector<std::string> skipped;            // codes without a usable cluster file
    std::vector<std::filesystem::path> files;    // what was written
};

inline constexpr const char* kExportLayers[4] = {"wirecenters", "clusters", "locations",
                                                  "cluster_areas"};

// Writes the layers. A wirecenter without a cluster file (missing or failed) is skipped
// with a warning; anything else that cannot be read is a run error naming the wirecenter
// and the file, and then no output file is left. Output files appear under their names
// only when complete.
ExportResult exportStudy(const ExportOptions& options,
                         const std::function<void(const std::string&)>& warn);

// The names of the files a format writes for an output name: one for a driver that holds
// several layers, else one per layer (stem_layer.ext). A run error for an unknown driver or
// one that cannot create vector files.
std::vector<std::filesystem::path> exportFileNames(const std::filesystem::path& output,
                                                   const std::string& format);

}  // namespace wc
