#include "tools/theme-art/ThemeArt.h"

#include "tools/common/GeneratedFiles.h"

#include <cmath>

using json = nlohmann::json;

namespace theme_art {

namespace {

CGRect unitRect(const json &r, double w, double h) {
    return CGRectMake(r.at(0).get<double>() * w, r.at(1).get<double>() * h, r.at(2).get<double>() * w,
                      r.at(3).get<double>() * h);
}

void setColours(CGContextRef c, const json &shape) {
    const generated::Colour fill = generated::colourOf(shape.value("fill", json::array({0, 0, 0, 1})));
    CGContextSetRGBFillColor(c, fill.r, fill.g, fill.b, fill.a);
    CGContextSetRGBStrokeColor(c, fill.r, fill.g, fill.b, fill.a);
}

// Parallel lines "spacing" points apart, turned by "angle", over the whole art.
void drawStripes(CGContextRef c, const json &shape, double w, double h, double k) {
    const double spacing = shape.at("stripes").get<double>() * k, line = shape.value("line", 1.0) * k;
    if (!(spacing > 0)) return;
    const double reach = std::hypot(w, h);
    CGContextSaveGState(c);
    CGContextTranslateCTM(c, w / 2, h / 2);
    CGContextRotateCTM(c, shape.value("angle", 0.0) * M_PI / 180);
    for (double y = -std::floor(reach / spacing) * spacing; y <= reach; y += spacing)
        CGContextFillRect(c, CGRectMake(-reach, y - line / 2, 2 * reach, line));
    CGContextRestoreGState(c);
}

// A grid of dots "spacing" points apart, every other row shifted by half with "stagger".
void drawDots(CGContextRef c, const json &shape, double w, double h, double k) {
    const double spacing = shape.at("dots").get<double>() * k, r = shape.value("radius", 1.0) * k;
    if (!(spacing > 0)) return;
    const bool stagger = shape.value("stagger", false);
    int row = 0;
    for (double y = spacing / 2; y < h + r; y += spacing, ++row)
        for (double x = (stagger && row % 2 ? spacing : spacing / 2); x < w + r; x += spacing)
            CGContextFillEllipseInRect(c, CGRectMake(x - r, y - r, 2 * r, 2 * r));
}

// Threads across and down, a cloth or paper grain.
void drawWeave(CGContextRef c, const json &shape, double w, double h, double k) {
    const double spacing = shape.at("weave").get<double>() * k, line = shape.value("line", 0.5) * k;
    if (!(spacing > 0)) return;
    for (double y = spacing / 2; y < h; y += spacing) CGContextFillRect(c, CGRectMake(0, y - line / 2, w, line));
    for (double x = spacing / 2; x < w; x += spacing) CGContextFillRect(c, CGRectMake(x - line / 2, 0, line, h));
}

// Clear inside the centred ellipse of "inner" of the size, the fill colour at the edges.
void drawVignette(CGContextRef c, const json &shape, double w, double h) {
    const generated::Colour edge = generated::colourOf(shape.at("fill"));
    const double inner = shape.at("vignette").get<double>();
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    const CGFloat components[8] = {edge.r, edge.g, edge.b, 0, edge.r, edge.g, edge.b, edge.a};
    const CGFloat locations[2] = {CGFloat(inner), 1};
    CGGradientRef gradient = CGGradientCreateWithColorComponents(space, components, locations, 2);
    CGContextSaveGState(c);
    CGContextTranslateCTM(c, w / 2, h / 2);
    CGContextScaleCTM(c, w / std::hypot(w, h), h / std::hypot(w, h));
    CGContextDrawRadialGradient(c, gradient, CGPointMake(0, 0), 0, CGPointMake(0, 0), std::hypot(w, h) / 2,
                                kCGGradientDrawsAfterEndLocation);
    CGContextRestoreGState(c);
    CGGradientRelease(gradient);
    CGColorSpaceRelease(space);
}

void drawShape(CGContextRef c, const json &shape, double w, double h, double k) {
    setColours(c, shape);
    if (shape.contains("rect")) CGContextFillRect(c, unitRect(shape.at("rect"), w, h));
    if (shape.contains("ellipse")) CGContextFillEllipseInRect(c, unitRect(shape.at("ellipse"), w, h));
    if (shape.contains("border")) {
        const double inset = shape.at("border").get<double>() * k, line = shape.value("line", 1.0) * k;
        CGContextSetLineWidth(c, line);
        CGContextStrokeRect(c, CGRectMake(inset + line / 2, inset + line / 2, w - 2 * inset - line, h - 2 * inset - line));
    }
    if (shape.contains("stripes")) drawStripes(c, shape, w, h, k);
    if (shape.contains("dots")) drawDots(c, shape, w, h, k);
    if (shape.contains("weave")) drawWeave(c, shape, w, h, k);
    if (shape.contains("vignette")) drawVignette(c, shape, w, h);
}

// The shapes, then the paths, over a w x h pixel area.
void drawFigures(CGContextRef c, const json &art, double w, double h, double perPoint) {
    for (const json &shape : art.value("shapes", json::array())) {
        CGContextSaveGState(c);
        if (shape.contains("clip")) CGContextClipToRect(c, unitRect(shape.at("clip"), w, h));
        drawShape(c, shape, w, h, perPoint);
        CGContextRestoreGState(c);
    }
    if (art.contains("paths")) generated::drawPaths(c, art.at("paths"), w, h);
}

}  // namespace

const json &sectionOf(const json &theme, const char *key) {
    static const json none = json::object();
    return theme.contains(key) ? theme.at(key) : none;
}

PixelSize pixelSizeOf(const json &art) {
    if (!art.contains("points")) return {art.at("width").get<double>(), art.at("height").get<double>(), 1};
    const double k = art.value("dpi", kProductDPI) / 72;
    return {art.at("points").at(0).get<double>() * k, art.at("points").at(1).get<double>() * k, k};
}

void drawArtContent(CGContextRef c, const json &art, double w, double h, double perPoint) {
    if (art.value("turned", false)) {  // drawn as its description lies across, then stood up
        CGContextSaveGState(c);
        CGContextTranslateCTM(c, w, 0);
        CGContextRotateCTM(c, M_PI / 2);
        json across = art;
        across.erase("turned");
        drawArtContent(c, across, h, w, perPoint);
        CGContextRestoreGState(c);
        return;
    }
    if (art.contains("top") && art.contains("bottom"))
        generated::drawGradient(c, generated::colourOf(art.at("top")), generated::colourOf(art.at("bottom")), h);
    if (!art.contains("panels")) return drawFigures(c, art, w, h, perPoint);
    for (const json &panel : art.at("panels")) {
        const CGRect r = CGRectMake(panel.at(0).get<double>() * perPoint, panel.at(1).get<double>() * perPoint,
                                    panel.at(2).get<double>() * perPoint, panel.at(3).get<double>() * perPoint);
        CGContextSaveGState(c);
        CGContextClipToRect(c, r);
        CGContextTranslateCTM(c, r.origin.x, r.origin.y);
        drawFigures(c, art, r.size.width, r.size.height, perPoint);
        CGContextRestoreGState(c);
    }
}

}  // namespace theme_art
