// The plot's persistent picture as an SVG file, drawn as the printer would print it.
#include "plot/svg_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "common/files.h"

namespace wc {

namespace {

// Thousandths of a foot are far below a pixel; rounding to them keeps the file short
// (517.656 rather than 517.6560000000001).
void appendNumber(std::string& out, double value) {
    if (!std::isfinite(value)) value = 0;
    value = std::round(value * 1000) / 1000;
    if (value == 0) value = 0;  // no "-0"
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void appendColour(std::string& out, Rgb c) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", c.r, c.g, c.b);
    out += buffer;
}

void appendEscaped(std::string& out, const std::string& text) {
    for (char ch : text) {
        switch (ch) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default:
                // Control characters are not allowed in XML text.
                if (static_cast<unsigned char>(ch) < 0x20) {
                    out += ' ';
                } else {
                    out += ch;
                }
        }
    }
}

void appendAttribute(std::string& out, const char* name, double value) {
    out += ' ';
    out += name;
    out += "=\"";
    appendNumber(out, value);
    out += '"';
}

void appendOp(std::string& out, const PlotLayer& layer, const PlotOp& op) {
    switch (op.kind) {
        case PlotOpKind::Disc:
            out += "<circle";
            appendAttribute(out, "cx", op.x1);
            appendAttribute(out, "cy", op.y1);
            appendAttribute(out, "r", op.size);
            out += "/>\n";
            break;
        case PlotOpKind::Line:
            out += "<line";
            appendAttribute(out, "x1", op.x1);
            appendAttribute(out, "y1", op.y1);
            appendAttribute(out, "x2", op.x2);
            appendAttribute(out, "y2", op.y2);
            if (op.coloured) {
                out += " stroke=\"";
                appendColour(out, op.colour);
                out += '"';
            }
            out += "/>\n";
            break;
        case PlotOpKind::Text:
            // The text position is the top of the line; SVG places text by its baseline.
            out += "<text";
            appendAttribute(out, "x", op.x1);
            appendAttribute(out, "y", op.y1 + op.size * kTextFontFraction);
            appendAttribute(out, "font-size", op.size * kTextFontFraction);
            out += " stroke=\"none\" fill=\"";
            appendColour(out, kPlotForeground);
            out += "\">";
            appendEscaped(out, layer.text(op));
            out += "</text>\n";
            break;
    }
}

}  // namespace

std::string svgPicture(const PlotScale& scale, std::initializer_list<const PlotLayer*> layers) {
    double width = scale.width() > 0 ? scale.width() : 1;
    double height = scale.height() > 0 ? scale.height() : 1;
    // One pixel of the picture, in scale units: the width of every stroke.
    double pixel = width / kSvgPixelWidth;

    std::size_t ops = 0;
    for (const PlotLayer* layer : layers) ops += layer->size();
    std::string out;
    out.reserve(400 + ops * 72);

    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\"";
    appendAttribute(out, "width", kSvgPixelWidth);
    appendAttribute(out, "height", std::round(kSvgPixelWidth * height / width));
    out += " viewBox=\"";
    appendNumber(out, scale.left);
    out += ' ';
    appendNumber(out, scale.top);
    out += ' ';
    appendNumber(out, width);
    out += ' ';
    appendNumber(out, height);
    out += "\" preserveAspectRatio=\"none\">\n";

    out += "<rect";
    appendAttribute(out, "x", scale.left);
    appendAttribute(out, "y", scale.top);
    appendAttribute(out, "width", width);
    appendAttribute(out, "height", height);
    out += " fill=\"";
    appendColour(out, kPlotBackground);
    out += "\"/>\n";

    // Shared styles on the group: circles take the disc fill and the outline, lines the
    // foreground colour, and blanks in text are kept (a summary line has two in a row).
    out += "<g stroke=\"";
    appendColour(out, kPlotForeground);
    out += '"';
    appendAttribute(out, "stroke-width", pixel);
    out += " fill=\"";
    appendColour(out, kDiscFill);
    out += "\" font-family=\"sans-serif\" xml:space=\"preserve\">\n";
    for (const PlotLayer* layer : layers) {
        for (const PlotOp& op : *layer) appendOp(out, *layer, op);
    }
    out += "</g>\n</svg>\n";
    return out;
}

std::string svgPrintedPicture(const PlotModel& model) {
    return svgPicture(model.scale(), {&model.printedLayer()});
}

std::string svgWindowPicture(const PlotModel& model) {
    return svgPicture(model.scale(), {&model.persistentLayer(), &model.transientLayer()});
}

void writeSvgFile(const std::filesystem::path& path, const std::string& svg) {
    AtomicFileWriter writer(path);
    writer.write(svg);
    writer.commit();
}

}  // namespace wc
