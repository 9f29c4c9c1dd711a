#include "tools/control-art/ToolGlyphs.h"

#include <cmath>
#include <initializer_list>
#include <vector>

namespace control_art {
namespace {

// One stroke of a glyph, in a 24 by 24 box with y up. Lines and outlines are
// 2 wide unless a line gives its own width.
enum class Op {
    Line,  // from (a, b) to (c, d), e wide (0: 2)
    Box,   // the outline of the rectangle a, b, c by d
    Fill,  // the rectangle a, b, c by d filled
    Ring,  // the outline of the ellipse around (a, b) with radii c and d
    Dot,   // that ellipse filled
    Tri,   // the triangle (a, b), (c, d), (e, f) filled
    Arc,   // around (a, b) with radius c from d to e degrees, f 1: clockwise
};

struct Stroke {
    Op op;
    double a, b, c, d, e = 0, f = 0;
};

struct Glyph {
    const char *name;
    std::vector<Stroke> strokes;
};

// A face: the people buttons of the toolbars and of the magnifier.
const std::vector<Stroke> kFace = {
    {Op::Ring, 12, 12, 8, 9}, {Op::Dot, 9, 14, 1.5, 1.5}, {Op::Dot, 15, 14, 1.5, 1.5}, {Op::Line, 8.5, 9, 15.5, 9}};

// An i in a ring: the information buttons of the toolbars.
const std::vector<Stroke> kInfo = {{Op::Ring, 12, 12, 9, 9}, {Op::Fill, 11, 6, 2, 8}, {Op::Dot, 12, 17, 1.5, 1.5}};

// Three linked dots (sharing), a globe (the web), a gear (settings).
const std::vector<Stroke> kShare = {{Op::Dot, 6, 12, 3, 3},      {Op::Dot, 18, 5, 3, 3}, {Op::Dot, 18, 19, 3, 3},
                                    {Op::Line, 6, 12, 18, 5},    {Op::Line, 6, 12, 18, 19}};
const std::vector<Stroke> kGlobe = {{Op::Ring, 12, 12, 9, 9}, {Op::Ring, 12, 12, 4, 9}, {Op::Line, 3, 12, 21, 12}};
const std::vector<Stroke> kGear = {{Op::Ring, 12, 12, 6, 6}, {Op::Fill, 11, 2, 2, 5}, {Op::Fill, 11, 17, 2, 5},
                                   {Op::Fill, 2, 11, 5, 2},  {Op::Fill, 17, 11, 5, 2}};

// The print products: an open book, a calendar's sheet, a folded card.
const std::vector<Stroke> kBook = {{Op::Box, 2, 5, 10, 14}, {Op::Box, 12, 5, 10, 14}};
const std::vector<Stroke> kCalendar = {{Op::Box, 3, 3, 18, 17},  {Op::Fill, 3, 15, 18, 5}, {Op::Fill, 6, 6, 3, 3},
                                       {Op::Fill, 11, 6, 3, 3},  {Op::Fill, 16, 6, 3, 3}, {Op::Fill, 6, 10, 3, 3},
                                       {Op::Fill, 11, 10, 3, 3}, {Op::Fill, 16, 10, 3, 3}};
const std::vector<Stroke> kCard = {{Op::Box, 4, 3, 16, 18}, {Op::Dot, 12, 12, 4, 4}};
// A photo: a landscape under a sun in its frame.
const std::vector<Stroke> kPhoto = {{Op::Box, 3, 4, 18, 16}, {Op::Tri, 5, 6, 12, 14, 19, 6}, {Op::Dot, 16, 15, 2, 2}};

const std::vector<Glyph> &glyphs() {
    static const std::vector<Glyph> table = {
        {"tools_edit", {{Op::Line, 7, 7, 18, 18, 4}, {Op::Tri, 3, 3, 8, 4.5, 4.5, 8}}},
        {"tools_showhide_show", {{Op::Ring, 12, 12, 9, 5}, {Op::Dot, 12, 12, 2.5, 2.5}}},
        {"tools_showhide_hide", {{Op::Ring, 12, 12, 9, 5}, {Op::Dot, 12, 12, 2.5, 2.5}, {Op::Line, 4, 4, 20, 20}}},
        {"tools_flag", {{Op::Line, 6, 2, 6, 22}, {Op::Tri, 7, 21, 20, 16.5, 7, 12}}},
        {"tools_people-review", kFace},
        {"toolbar-faces", kFace},
        {"tools_event-split-smart", {{Op::Box, 3, 7, 6, 10}, {Op::Box, 15, 7, 6, 10}, {Op::Line, 12, 3, 12, 21}}},
        {"event-mergeUp", {{Op::Fill, 3, 17, 18, 4}, {Op::Tri, 6, 8, 18, 8, 12, 15}, {Op::Line, 12, 2, 12, 8, 3}}},
        {"event-mergeDown", {{Op::Fill, 3, 3, 18, 4}, {Op::Tri, 6, 16, 18, 16, 12, 9}, {Op::Line, 12, 16, 12, 22, 3}}},
        {"tools_rotate-CW", {{Op::Arc, 12, 12, 7, 90, 180, 1}, {Op::Tri, 1, 12, 9, 12, 5, 17}}},
        {"tools_rotate-CCW", {{Op::Arc, 12, 12, 7, 90, 0, 0}, {Op::Tri, 15, 12, 23, 12, 19, 17}}},
        {"tools_show-event", {{Op::Box, 3, 4, 18, 16}, {Op::Fill, 3, 15, 18, 5}}},
        {"tools_view-all",
         {{Op::Fill, 3, 3, 5, 5}, {Op::Fill, 10, 3, 5, 5}, {Op::Fill, 17, 3, 5, 5}, {Op::Fill, 3, 10, 5, 5},
          {Op::Fill, 10, 10, 5, 5}, {Op::Fill, 17, 10, 5, 5}, {Op::Fill, 3, 17, 5, 5}, {Op::Fill, 10, 17, 5, 5},
          {Op::Fill, 17, 17, 5, 5}}},
        {"tools_view-events", {{Op::Box, 7, 8, 14, 12}, {Op::Fill, 3, 3, 13, 11}}},
        {"tools_view-detail", {{Op::Box, 3, 4, 18, 16}, {Op::Tri, 5, 6, 12, 14, 19, 6}, {Op::Dot, 16, 15, 2, 2}}},
        {"tools_new-event", {{Op::Box, 3, 3, 18, 18}, {Op::Fill, 11, 7, 2, 10}, {Op::Fill, 7, 11, 10, 2}}},
        {"tools_view-tiles",
         {{Op::Fill, 3, 3, 8, 8}, {Op::Fill, 13, 3, 8, 8}, {Op::Fill, 3, 13, 8, 8}, {Op::Fill, 13, 13, 8, 8}}},
        {"tools_view-map", {{Op::Dot, 12, 15, 6, 6}, {Op::Tri, 6.5, 12, 17.5, 12, 12, 2}}},
        {"tools_keepsake", {{Op::Tri, 12, 22, 3, 7, 21, 7}, {Op::Tri, 12, 2, 3, 17, 21, 17}}},
        {"tools_book", kBook},
        {"tools_calendar", kCalendar},
        {"tools_card", kCard},
        {"tools_play", {{Op::Tri, 6, 3, 6, 21, 21, 12}}},
        {"tools_info", kInfo},
        {"tools_print", {{Op::Box, 7, 15, 10, 6}, {Op::Fill, 2, 8, 20, 8}, {Op::Box, 7, 3, 10, 5}}},
        {"tools_desktop", {{Op::Box, 3, 8, 18, 13}, {Op::Fill, 11, 5, 2, 3}, {Op::Fill, 7, 3, 10, 2}}},
        {"tools_email", {{Op::Box, 3, 6, 18, 12}, {Op::Line, 3, 18, 12, 11}, {Op::Line, 12, 11, 21, 18}}},
        {"tools_share", kShare},
        {"tools_burn", {{Op::Ring, 12, 12, 9, 9}, {Op::Ring, 12, 12, 3, 3}}},
        {"tools_search", {{Op::Ring, 10, 14, 6, 6}, {Op::Line, 14.5, 9.5, 21, 3, 3}}},
        {"tools_publish", kGlobe},
        {"tools_org-lumiflow", {{Op::Box, 2, 7, 6, 10}, {Op::Fill, 8, 4, 8, 16}, {Op::Box, 16, 7, 6, 10}}},
        // The edit view's toolbar (the tools that stay on also in their on
        // colour, "-On").
        {"tools_edit-crop",
         {{Op::Line, 6, 2, 6, 19}, {Op::Line, 5, 18, 22, 18}, {Op::Line, 2, 6, 19, 6}, {Op::Line, 18, 5, 18, 22}}},
        {"tools_edit-straighten", {{Op::Line, 2, 12, 22, 12, 1.5}, {Op::Line, 4, 6, 20, 18, 2.5}}},
        {"tools_edit-enhance",
         {{Op::Line, 3, 3, 15, 15, 3}, {Op::Tri, 18, 22, 15, 16, 21, 16}, {Op::Tri, 18, 13, 15, 19, 21, 19}}},
        {"tools_edit-redeye",
         {{Op::Ring, 12, 12, 9, 5}, {Op::Dot, 12, 12, 3, 3}, {Op::Line, 12, 1, 12, 6}, {Op::Line, 12, 18, 12, 23}}},
        {"tools_edit-retouch", {{Op::Line, 4, 4, 13, 13, 3}, {Op::Dot, 17, 17, 5, 5}}},
        {"tools_edit-adjust",
         {{Op::Line, 6, 2, 6, 22}, {Op::Line, 12, 2, 12, 22}, {Op::Line, 18, 2, 18, 22}, {Op::Fill, 3, 14, 6, 3},
          {Op::Fill, 9, 6, 6, 3}, {Op::Fill, 15, 10, 6, 3}}},
        // The Effects button: three overlapping rings; the full-screen
        // toolbar's info, compare (two photos side by side) and the zoom
        // slider's ends (a small and a large photo).
        {"FS-edit-effects", {{Op::Ring, 9, 14, 6, 6}, {Op::Ring, 15, 14, 6, 6}, {Op::Ring, 12, 9, 6, 6}}},
        {"FS-edit-info", kInfo},
        {"FS-edit-compare", {{Op::Box, 2, 5, 9, 14}, {Op::Box, 13, 5, 9, 14}}},
        {"HUD-Icon_ZoomOut", {{Op::Box, 7, 7, 10, 10}}},
        {"HUD-Icon_ZoomIn", {{Op::Box, 2, 2, 20, 20}, {Op::Tri, 5, 5, 19, 5, 12, 15}}},
        // The print editor's toolbar.
        {"tools_organize-printing", {{Op::Tri, 2, 12, 10, 19, 10, 5}, {Op::Fill, 10, 10, 12, 4}}},
        {"tools_print-theme",
         {{Op::Ring, 12, 12, 9, 8}, {Op::Dot, 8, 14, 2, 2}, {Op::Dot, 12, 16, 2, 2}, {Op::Dot, 16, 14, 2, 2}}},
        {"tools_book-page-bg", {{Op::Box, 4, 2, 16, 20}, {Op::Tri, 5, 3, 19, 3, 19, 15}}},
        {"book-frames", {{Op::Box, 2, 2, 20, 20}, {Op::Box, 7, 7, 10, 10}}},
        {"tools_book-page-design",
         {{Op::Box, 3, 2, 18, 20}, {Op::Fill, 6, 12, 12, 7}, {Op::Fill, 6, 5, 5, 5}, {Op::Fill, 13, 5, 5, 5}}},
        {"tools_book-adjust",
         {{Op::Line, 2, 7, 22, 7}, {Op::Line, 2, 17, 22, 17}, {Op::Dot, 8, 7, 3, 3}, {Op::Dot, 16, 17, 3, 3}}},
        {"tools_book-settings", kGear},
        // The shelf's buttons for the page strip (facing pages) and for the
        // photos (a landscape), on and off.
        {"button_bookpages-H", kBook},
        {"button_bookpages-N", kBook},
        {"button_bookphotos-H", kPhoto},
        {"button_bookphotos-N", kPhoto},
        // The new-album sheet's kinds: an album (a photo on another), a
        // smart album (the photo with a gear), a slideshow (a screen with
        // the play triangle) and the print products.
        {"tools_organize-album", {{Op::Box, 6, 2, 16, 13}, {Op::Fill, 2, 8, 16, 13}}},
        {"tools_organize-smartalbum", {{Op::Box, 2, 8, 16, 13}, {Op::Ring, 17, 7, 4, 4}, {Op::Dot, 17, 7, 1.5, 1.5}}},
        {"tools_organize-slideshow", {{Op::Box, 2, 4, 20, 16}, {Op::Tri, 9, 8, 9, 16, 16, 12}}},
        {"tools_organize-book", kBook},
        {"tools_organize-card", kCard},
        {"tools_organize-calendar", kCalendar},
        // The preferences window's panes: general (a switch), appearance (a
        // window half shaded), events, sharing, web and advanced.
        {"pref-icon_general", {{Op::Box, 3, 8, 18, 8}, {Op::Dot, 16, 12, 3, 3}}},
        {"pref-icon_appearance", {{Op::Box, 3, 4, 18, 16}, {Op::Fill, 3, 4, 9, 16}}},
        {"pref-icon_events", {{Op::Box, 7, 8, 14, 12}, {Op::Fill, 3, 3, 13, 11}}},
        {"pref-icon_sharing", kShare},
        {"pref-icon_web", kGlobe},
        {"pref-icon_advanced", kGear},
    };
    return table;
}

void draw(CGContextRef c, const Stroke &s) {
    switch (s.op) {
    case Op::Line:
        CGContextSetLineWidth(c, s.e > 0 ? s.e : 2);
        CGContextMoveToPoint(c, s.a, s.b);
        CGContextAddLineToPoint(c, s.c, s.d);
        CGContextStrokePath(c);
        CGContextSetLineWidth(c, 2);
        break;
    case Op::Box: CGContextStrokeRect(c, CGRectMake(s.a + 1, s.b + 1, s.c - 2, s.d - 2)); break;
    case Op::Fill: CGContextFillRect(c, CGRectMake(s.a, s.b, s.c, s.d)); break;
    case Op::Ring: CGContextStrokeEllipseInRect(c, CGRectMake(s.a - s.c, s.b - s.d, 2 * s.c, 2 * s.d)); break;
    case Op::Dot: CGContextFillEllipseInRect(c, CGRectMake(s.a - s.c, s.b - s.d, 2 * s.c, 2 * s.d)); break;
    case Op::Tri:
        CGContextMoveToPoint(c, s.a, s.b);
        CGContextAddLineToPoint(c, s.c, s.d);
        CGContextAddLineToPoint(c, s.e, s.f);
        CGContextClosePath(c);
        CGContextFillPath(c);
        break;
    case Op::Arc:
        CGContextAddArc(c, s.a, s.b, s.c, s.d * M_PI / 180, s.e * M_PI / 180, int(s.f));
        CGContextStrokePath(c);
        break;
    }
}

}  // namespace

bool drawToolGlyph(CGContextRef c, const std::string &name, double w, double h, const Ink &ink) {
    for (const Glyph &glyph : glyphs()) {
        const std::string base = glyph.name;
        if (name != base && name != base + "-On" && name != base + kLightSuffix) continue;
        CGContextSaveGState(c);
        CGContextScaleCTM(c, w / 24, h / 24);
        CGContextSetRGBFillColor(c, ink.red, ink.green, ink.blue, 1);
        CGContextSetRGBStrokeColor(c, ink.red, ink.green, ink.blue, 1);
        CGContextSetLineWidth(c, 2);
        for (const Stroke &s : glyph.strokes) draw(c, s);
        CGContextRestoreGState(c);
        return true;
    }
    return false;
}

}  // namespace control_art
