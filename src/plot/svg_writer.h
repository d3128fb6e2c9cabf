// Pictures of the plot as SVG documents: the scale becomes the viewBox, so the drawing
// operations go out in their own coordinates, discs as circles, lines as lines, text as
// text. A standard-library writer of its own; browsers and converters read the result.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>

#include "plot/plot_model.h"

namespace wc {

// Width of the picture in pixels; the height follows the scale's proportions.
inline constexpr double kSvgPixelWidth = 800;

// The layers painted one over the other on a white ground, first layer at the bottom.
std::string svgPicture(const PlotScale& scale, std::initializer_list<const PlotLayer*> layers);

// What printing prints: the persistent layer.
std::string svgPrintedPicture(const PlotModel& model);
// What the window shows: the persistent layer with the transient one on top.
std::string svgWindowPicture(const PlotModel& model);

// Writes a picture to a file (through a temporary name, as every output file).
void writeSvgFile(const std::filesystem::path& path, const std::string& svg);

}  // namespace wc
