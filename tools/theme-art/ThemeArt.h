// The art vocabulary of the theme descriptions: how large a piece of art is
// drawn and what is drawn on it.
//
// Size: "width" and "height" in pixels, or "points" (width, height) at
// "dpi" pixels an inch (the production files' resolution, 300 unless the
// art says otherwise), so art a page or a frame shows at its size in points
// has the pixels the product file needs there.
//
// Drawing, bottom up: a vertical gradient from "bottom" to "top" (none
// without both), then "shapes", then "paths" (see generated::drawPaths). A
// shape is one of
//   {"rect": [x, y, w, h]}                   a rectangle of the unit square
//   {"ellipse": [x, y, w, h]}                the ellipse in it
//   {"border": inset, "line": width}         a rectangle inset from the edges (points)
//   {"stripes": spacing, "line": width, "angle": degrees}  parallel lines (points)
//   {"dots": spacing, "radius": r, "stagger": bool}         a grid of dots (points)
//   {"weave": spacing, "line": width}        fine threads across and down (points)
//   {"vignette": inner}                      clear inside the ellipse of "inner" of the
//                                            size, the colour at the edges
// An art with "turned" is drawn as its description lies across, then stood
// up (a frame's side from its top edge's description). An art with
// "panels" (rectangles x, y, width, height in its own units, points or
// pixels) has its gradient across the whole and its shapes and paths drawn
// in each panel as if the panel were the art: a cover sheet's background
// that shows each page's design where the sheet's pages lie. Shapes are
// filled in "fill" (an outline shape is stroked in it); a shape with "clip"
// (a rectangle of the unit square) is drawn only there. Spacings that
// divide the art's size in points make art that tiles without seams.
#pragma once

#include "platform/Graphics/CoreGraphics.h"

#include <nlohmann/json.hpp>

namespace theme_art {

constexpr double kProductDPI = 300;

struct PixelSize {
    double width, height;  // pixels, before rounding
    double perPoint;       // pixels a point (1 for art given in pixels)
};

PixelSize pixelSizeOf(const nlohmann::json &art);

// The theme description's section under key, or an empty object when it has none.
const nlohmann::json &sectionOf(const nlohmann::json &theme, const char *key);

// Draws the art's gradient, shapes and paths over a w x h pixel context at
// perPoint pixels a point.
void drawArtContent(CGContextRef c, const nlohmann::json &art, double w, double h, double perPoint);

}  // namespace theme_art
