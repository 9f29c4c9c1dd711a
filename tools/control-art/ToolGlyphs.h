// The pictures of the mode toolbars' buttons: a dark glyph on a clear
// ground, one a button, drawn from the table in ToolGlyphs.cpp.
#pragma once

#include "platform/Graphics/CoreGraphics.h"

#include <string>

namespace control_art {

// Draws the glyph of the toolbar button's picture into a w by h context
// (y up); false when the name has no glyph.
bool drawToolGlyph(CGContextRef c, const std::string &name, double w, double h);

}  // namespace control_art
