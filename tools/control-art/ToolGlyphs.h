// The pictures of the mode toolbars' buttons: a dark glyph on a clear
// ground, one a button, drawn from the table in ToolGlyphs.cpp.
#pragma once

#include "platform/Graphics/CoreGraphics.h"

#include <string>

namespace control_art {

// The colour a glyph is drawn in: dark grey, or the on colour of a tool
// that stays on.
struct Ink {
    double red = 0.22, green = 0.22, blue = 0.24;
};

// The ending of a glyph's light twin, for the buttons of the full-screen
// edit toolbar on its dark strip.
inline constexpr const char *kLightSuffix = "-light";

// Draws the glyph of the toolbar button's picture into a w by h context
// (y up); a name ending in "-On" is its button's glyph in its on look, one
// ending in kLightSuffix the same glyph (drawn in the ink given).
// False when the name has no glyph.
bool drawToolGlyph(CGContextRef c, const std::string &name, double w, double h, const Ink &ink = {});

}  // namespace control_art
