// Writes the placeholder art of the self-drawn controls into a folder:
// control-art <folder>. Each image is a flat shape in a grey that tells its
// state (normal mid grey, pressed dark, disabled light and half transparent),
// at the size the controls lay their pieces out for. The places views' art
// (map pins, the placard's chevron, the zoom button, the offline map, the sticky note) is drawn
// the same way in colours of its own, and so is the print editor's product
// art (the gutter and fold shadings, the wire coils, the boards, the blocks of
// pages, the cover thumbnail's mask and the inside of the cover beside a
// flap's thumbnail) and the application's icon, and so are the source list's
// row selection, the crop rectangle's handles and grid, the edit view's
// badges, the scrollers' pieces, the place rows' buttons and the heads-up
// panels' pieces (the push button's pill, the pop-up's bevel, the check boxes, the stepper, the
// radio buttons, the switch and the dropper's button dark with light rims and
// marks, under the panels' light titles);
// the maker's logos get their
// PDF forms from the shared theme art's description. An image
// whose file already holds the same bytes is not rewritten, so concurrent
// builds and unchanged runs leave the folder untouched.
#include "platform/Graphics/CoreGraphics.h"
#include "tools/common/GeneratedFiles.h"
#include "tools/control-art/ToolGlyphs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

enum class Shape { Rect, Ellipse, Up, Down, Left, Right, Check, Camera, Disc, Player, Pin, PinShadow, Terrain, Badge, Note, Shade, Zoom, ZoomSlider, Fold, Coil, Board,
                   BrandedBoard, Pages, UpperLeft, UpperRight, LowerLeft, LowerRight, Frame, TileFrame, NameFrame, Sheen,
                   AddAlbum, AddSmart, RotateCW, RotateCCW, EnterFullScreen, Tool, Warning, ScrollUp, ScrollDown, ScrollLeft, ScrollRight, SizeInfo,
                   HUDPill, HUDStepper, HUDRadioEmpty, HUDRadioSelected, HUDSwitchOff, HUDSwitchOn, HUDCheckOff, HUDCheckOn,
                   HUDCheckMixed, HUDDropper, HUDTrackBand, HUDBevel };

// A colour of its own, for art whose state is not told by a grey.
struct Paint {
    double red = -1, green = 0, blue = 0, alpha = 1;
    bool given() const { return red >= 0; }
};

struct Art {
    std::string name;
    int width, height;
    Shape shape;
    Paint paint = {};
};

// Normal, pressed, disabled: grey level and alpha.
struct Tone {
    char suffix;
    double grey, alpha;
};
const Tone kTones[] = {{'N', 0.70, 1.0}, {'P', 0.40, 1.0}, {'D', 0.85, 0.5}};

const Tone &toneOf(const std::string &name) {
    // Dividers: a dark grip on the light strip, a light grip on the dark one.
    const bool dark = name.find("-dark-") != std::string::npos, grip = name.find("dimple") != std::string::npos;
    if (dark || grip) return kTones[dark && grip ? 0 : 1];
    char last = name.empty() ? 'N' : name.back();
    for (const Tone &t : kTones)
        if (t.suffix == last) return t;
    return kTones[0];
}

// name with "%c" replaced by each of N, P and D.
void threeStates(std::vector<Art> &out, const std::string &pattern, int w, int h, Shape shape) {
    for (const Tone &t : kTones) {
        std::string name = pattern;
        name.replace(name.find("%c"), 2, std::string(1, t.suffix));
        out.push_back({name, w, h, shape});
    }
}

// The search field, its pickers and the source list's progress frames.
void addSearchArt(std::vector<Art> &art) {
    for (const char *kind : {"all", "date", "keyword", "rating", "location", "person"}) {
        std::string k = kind;
        art.push_back({"search_" + k + "-icon", 16, 16, Shape::Ellipse});
        art.push_back({"search_" + k + "-left-N", 28, 22, Shape::Down});
    }
    art.push_back({"search_field-left", 8, 22, Shape::Rect});
    art.push_back({"search_field-center", 1, 22, Shape::Rect});
    art.push_back({"search_field-right", 8, 22, Shape::Rect});
    art.push_back({"search_stop-N", 16, 16, Shape::Ellipse});
    threeStates(art, "search_cancel-%c", 16, 16, Shape::Ellipse);
    // Keyword buttons: 6-point caps and a 1-point middle, 16 high, per state.
    for (const char *state : {"N", "P"}) {
        std::string b = std::string("hud-filter_button-0") + state;
        art.push_back({b + "L", 6, 16, Shape::Rect});
        art.push_back({b, 1, 16, Shape::Rect});
        art.push_back({b + "R", 6, 16, Shape::Rect});
    }
    threeStates(art, "hud-filter_checkmark-%c", 16, 16, Shape::Check);
    art.push_back({"hud-filter_icon_exclude", 10, 10, Shape::Ellipse});
    threeStates(art, "hud-filter_leftArrow-%c", 11, 11, Shape::Left);
    threeStates(art, "hud-filter_rightArrow-%c", 11, 11, Shape::Right);
    // The date picker's month/year switch: left in month mode, right in year mode.
    threeStates(art, "hud-dateSwitcher_left-%c", 11, 11, Shape::Left);
    threeStates(art, "hud-dateSwitcher_right-%c", 11, 11, Shape::Right);
    // Progress frames: 13 transfer and 6 sync frames, each also for a selected row.
    for (const char *set : {"sl-status_xferanimation-", "sl-status_xferanimation-selected-", "sl-status_syncanimation-",
                            "sl-status_syncanimation-selected-"}) {
        const int frames = std::string(set).find("xfer") != std::string::npos ? 13 : 6;
        for (int i = 1; i <= frames; ++i) {
            char number[8];
            std::snprintf(number, sizeof number, "%02d", i);
            art.push_back({set + std::string(number), 16, 16, Shape::Ellipse});
        }
    }
    art.push_back({"sl-status_stop-rollover", 16, 16, Shape::Rect});
    art.push_back({"sl-status_stop-pressed", 16, 16, Shape::Rect});
}

// The places views. Pins are 32 by 39 with their tip at the bottom centre
// and a 14-point head 10 points from the left edge at the top (where the map
// overlay hit-tests them); their shadow falls to the right of the tip. The
// ".tiff" names are looked up and found as ".png".
void addPlacesArt(std::vector<Art> &art) {
    art.push_back({"map-pinMd-red", 32, 39, Shape::Pin, {0.80, 0.10, 0.08, 1}});
    art.push_back({"map-pinMd-gold", 32, 39, Shape::Pin, {0.96, 0.74, 0.10, 1}});
    art.push_back({"map-pinMd-shadow", 32, 39, Shape::PinShadow, {0, 0, 0, 0.35}});
    // The placard's chevron, normal and pressed.
    art.push_back({"face-chevron-N", 8, 12, Shape::Right, {1, 1, 1, 0.85}});
    art.push_back({"face-chevron-P", 8, 12, Shape::Right, {0.55, 0.55, 0.55, 1}});
    // The zoom button, as it sits on the map and brighter under the pointer.
    art.push_back({"MapZoom-Normal", 17, 18, Shape::Zoom, {0.78, 0.80, 0.84, 0.9}});
    art.push_back({"MapZoom-Rollover", 17, 18, Shape::Zoom, {1, 1, 1, 1}});
    // The map's zoom and pan control: its panel with the buttons and the
    // slider's track where the control hit-tests them, and the slider's thumb
    // (its height is the track's step of one zoom level).
    art.push_back({"location_mapZoomSlider", 63, 245, Shape::ZoomSlider, {0.12, 0.13, 0.16, 0.55}});
    art.push_back({"location_mapZoomThumb", 21, 9, Shape::Rect, {0.95, 0.95, 0.97, 1}});
    // The offline screen: sea with land, and the map's credit badge.
    art.push_back({"terrain-4", 480, 320, Shape::Terrain, {0.56, 0.71, 0.86, 1}});
    art.push_back({"poweredby", 64, 20, Shape::Badge, {1, 1, 1, 0.75}});
    // The sticky note, and the completion list's selected row (light at its top).
    art.push_back({"places-sticky", 300, 300, Shape::Note, {1, 0.93, 0.55, 1}});
    art.push_back({"location_infoItem-blueHighlight", 8, 20, Shape::Shade, {0.16, 0.36, 0.86, 1}});
    // The place rows' add and remove buttons, 12-point squares: plain, under
    // the pointer and pressed (darker); a white disc adds, a white frame removes.
    for (const char *state : {"N", "H", "P"}) {
        const double light = state[0] == 'P' ? 0.6 : 1;
        art.push_back({std::string("location-sheet-add-") + state, 12, 12, Shape::Ellipse, {light, light, light, 1}});
        art.push_back({std::string("location-sheet-remove-") + state, 12, 12, Shape::Frame, {light, light, light, 1}});
    }
}

// The event panel's backs: the small form, and the large one that holds the
// map under the fields.
void addFlipPanelArt(std::vector<Art> &art) {
    art.push_back({"event-info-BG", 548, 275, Shape::Rect, {0.12, 0.12, 0.13, 0.94}});
    art.push_back({"event-info-BG-large", 548, 455, Shape::Rect, {0.12, 0.12, 0.13, 0.94}});
}

// The events grid: the frame art over its tiles (plain, under the pointer,
// an empty event; small up to a 184-point tile, large above), each a thin
// ring of a flat colour of its own over the tile's outer two points and one
// point beyond, clear over the rest of the margin the grid draws it out
// from the tile (a sixth of the art's side: 10 points small, 16 large),
// where the title line is drawn, and over the rest of the tile so that the
// photo shows through; the empty event's picture, the
// info badge, the new-event button and the movie mark.
void addEventGridArt(std::vector<Art> &art) {
    const struct { const char *variant; Paint paint; } variants[] = {
        {"normal", {0.20, 0.40, 0.80, 1}}, {"rollover", {0.20, 0.70, 0.30, 1}}, {"empty", {0.60, 0.30, 0.60, 1}}};
    for (const auto &v : variants) {
        art.push_back({std::string("event-small-") + v.variant, 60, 60, Shape::TileFrame, v.paint});
        art.push_back({std::string("event-large-") + v.variant, 96, 96, Shape::TileFrame, v.paint});
    }
    art.push_back({"event-empty", 120, 90, Shape::Rect, {0.45, 0.45, 0.50, 1}});
    art.push_back({"badge-info-N", 16, 16, Shape::Ellipse, {1, 1, 1, 0.8}});
    art.push_back({"badge-info-P", 16, 16, Shape::Ellipse, {1, 1, 1, 1}});
    art.push_back({"tools_new-event", 24, 24, Shape::Tool});
    art.push_back({"videoclip_icon", 20, 12, Shape::Rect, {0.10, 0.10, 0.10, 0.8}});
}

// The film strip's overlays: the flag and hidden marks over a thumb's
// corners, the placed check of the print editor's shelf, and the count
// badges of a drag image by the number's digits (wider for more digits).
void addFilmStripArt(std::vector<Art> &art) {
    art.push_back({"flag-overlay-small", 16, 16, Shape::Badge, {0.95, 0.55, 0.10, 1}});
    art.push_back({"hide-overlay-small", 16, 16, Shape::Badge, {0.35, 0.35, 0.38, 1}});
    art.push_back({"book_placedcheck_fill", 1, 15, Shape::Shade, {0.10, 0.10, 0.10, 0.5}});
    art.push_back({"book_placedcheck", 11, 11, Shape::Check, {1, 1, 1, 1}});
    art.push_back({"countBadge1&2", 24, 20, Shape::Badge, {0.80, 0.10, 0.08, 1}});
    art.push_back({"countBadge3", 30, 20, Shape::Badge, {0.80, 0.10, 0.08, 1}});
    art.push_back({"countBadge4", 38, 20, Shape::Badge, {0.80, 0.10, 0.08, 1}});
    art.push_back({"countBadge5", 46, 20, Shape::Badge, {0.80, 0.10, 0.08, 1}});
}

// The photo grid's header triangles: dark art for light backgrounds, white
// art (W) for dark ones; H the pressed state, N the normal one.
void addGridArt(std::vector<Art> &art) {
    for (const char *state : {"H", "N"}) {
        const bool pressed = state[0] == 'H';
        const Paint dark = {pressed ? 0.15 : 0.35, pressed ? 0.15 : 0.35, pressed ? 0.15 : 0.35, 1};
        const Paint white = {1, 1, 1, pressed ? 1.0 : 0.8};
        const std::string s = state;
        art.push_back({"TriangleDown" + s, 9, 9, Shape::Down, dark});
        art.push_back({"TriangleRight" + s, 9, 9, Shape::Right, dark});
        art.push_back({"TriangleDownW" + s, 9, 9, Shape::Down, white});
        art.push_back({"TriangleRightW" + s, 9, 9, Shape::Right, white});
    }
    // The open and close button of a stack under the pointer: open (down),
    // closed (right).
    const Paint button = {0.35, 0.35, 0.35, 0.9};
    art.push_back({"pane_cal-toggle-year-N", 18, 18, Shape::Down, button});
    art.push_back({"pane_cal-toggle-month-N", 18, 18, Shape::Right, button});
}

// The bar along the bottom of a face tile in people review: unmarked,
// confirmed, rejected (stretched across the tile from 4-point caps).
// The library window's bottom bar: new album and new smart album, both
// rotations, full screen.
void addWindowButtonArt(std::vector<Art> &art) {
    const struct { const char *pattern; Shape glyph; } buttons[] = {
        {"button_addalbum-%c", Shape::AddAlbum}, {"button_addsmart-%c", Shape::AddSmart},
        {"button_rotateCW-%c", Shape::RotateCW}, {"button_rotateCCW-%c", Shape::RotateCCW},
        {"Button_EnterFS-%c", Shape::EnterFullScreen}};
    for (const auto &b : buttons) threeStates(art, b.pattern, 30, 22, b.glyph);
}

void addReviewArt(std::vector<Art> &art) {
    art.push_back({"review-overlay-BG", 9, 21, Shape::Shade, {0.10, 0.10, 0.10, 0.55}});
    art.push_back({"review-overlay-confirmed", 9, 21, Shape::Shade, {0.18, 0.55, 0.20, 0.85}});
    art.push_back({"review-overlay-rejected", 9, 21, Shape::Shade, {0.72, 0.14, 0.12, 0.85}});
}

// The source list's album icons: each kind small (16 points, the rows of the
// normal list) and large (20, the large appearance), a flat shape in a colour
// telling the kinds apart. The phone's icons are named apart from the rest.
void addSourceListIconArt(std::vector<Art> &art) {
    struct Icon {
        const char *kind;
        Shape shape;
        Paint paint;
        bool small;
    };
    const Icon icons[] = {
        {"album", Shape::Rect, {0.30, 0.50, 0.85, 1}, true},
        {"smartAlbum", Shape::Ellipse, {0.55, 0.35, 0.80, 1}, true},
        {"folder", Shape::Rect, {0.80, 0.65, 0.35, 1}, true},
        {"library", Shape::Rect, {0.45, 0.45, 0.50, 1}, true},
        {"events", Shape::Rect, {0.90, 0.55, 0.20, 1}, true},
        {"event", Shape::Rect, {0.90, 0.65, 0.30, 1}, true},
        {"roll", Shape::Rect, {0.85, 0.50, 0.25, 1}, true},
        {"lastImport", Shape::Rect, {0.85, 0.50, 0.25, 1}, false},
        {"cal", Shape::Rect, {0.80, 0.25, 0.25, 1}, true},
        {"flag", Shape::Badge, {0.95, 0.55, 0.10, 1}, true},
        {"people", Shape::Ellipse, {0.85, 0.70, 0.55, 1}, true},
        {"places", Shape::Pin, {0.80, 0.15, 0.15, 1}, true},
        {"book", Shape::Rect, {0.25, 0.35, 0.55, 1}, true},
        {"calendar", Shape::Rect, {0.70, 0.20, 0.20, 1}, true},
        {"card", Shape::Rect, {0.30, 0.60, 0.40, 1}, true},
        {"printer", Shape::Rect, {0.55, 0.55, 0.60, 1}, true},
        {"slideshow", Shape::Player, {0.35, 0.35, 0.40, 1}, true},
        {"camera", Shape::Camera, {0.25, 0.25, 0.28, 1}, true},
        {"cd", Shape::Disc, {0.75, 0.75, 0.80, 1}, true},
        {"minibox", Shape::Rect, {0.40, 0.40, 0.45, 1}, true},
        {"sharedAlbum", Shape::Rect, {0.20, 0.60, 0.75, 1}, true},
        {"sharedSmartAlbum", Shape::Ellipse, {0.20, 0.60, 0.75, 1}, true},
        {"sharedPhotos", Shape::Rect, {0.20, 0.55, 0.70, 1}, true},
        {"sharedLibrary-locked", Shape::Rect, {0.50, 0.50, 0.55, 1}, true},
        {"sharedLibrary-off", Shape::Rect, {0.65, 0.65, 0.70, 0.6}, true},
        {"subscribedAlbum", Shape::Rect, {0.25, 0.65, 0.45, 1}, true},
        {"subscriptions", Shape::Rect, {0.25, 0.60, 0.45, 1}, true},
        {"trash-empty", Shape::Rect, {0.60, 0.60, 0.62, 1}, true},
        {"trash-full", Shape::Rect, {0.45, 0.45, 0.48, 1}, true},
        {"trash-eject", Shape::Up, {0.40, 0.40, 0.45, 1}, true},
    };
    for (const Icon &i : icons) {
        if (i.small) art.push_back({std::string("sl-icon-small_") + i.kind, 16, 16, i.shape, i.paint});
        art.push_back({std::string("sl-icon_") + i.kind, 20, 20, i.shape, i.paint});
    }
    art.push_back({"sl-icon-Fonixa-sm", 16, 16, Shape::Rect, {0.20, 0.20, 0.25, 1}});
    art.push_back({"sl-icon-Fonixa", 20, 20, Shape::Rect, {0.20, 0.20, 0.25, 1}});
}

// The source list's row selection, stretched across the row and as high as
// it (20 points, 24 with the large appearance): blue, or graphite, dimmed
// when the list is not focused. Its status buttons: stop, eject and
// published, plain, pressed, under the pointer and on a selected row.
void addSourceListRowArt(std::vector<Art> &art) {
    for (const char *look : {"", "graphite-"})
        for (const char *focus : {"N", "D"}) {
            const bool graphite = look[0] != 0, focused = focus[0] == 'N';
            const Paint p = graphite ? Paint{0.45, 0.50, 0.56, focused ? 1.0 : 0.6} : Paint{0.22, 0.45, 0.85, focused ? 1.0 : 0.6};
            art.push_back({std::string("source-selection-small-") + look + focus, 32, 20, Shape::Shade, p});
            art.push_back({std::string("source-selection-") + look + focus, 32, 24, Shape::Shade, p});
        }
    art.push_back({"sl-status_stop", 16, 16, Shape::Rect});
    for (const char *name : {"sl-status_eject", "sl-status_eject-pressed", "sl-status_eject-rollover",
                             "sl-status_eject-selected"})
        art.push_back({name, 16, 16, Shape::Up});
    for (const char *name : {"sl-status_published", "sl-status_published-selected", "sl-status_sync-pressed",
                             "sl-status_sync-rollover"})
        art.push_back({name, 16, 16, Shape::Ellipse});
}

// The crop rectangle's handles: four corners 22 points square, each an L
// along its two outer sides 5 points thick, the edges 5 points thick
// (stretched along their side), and the rule-of-thirds line, one point
// stretched into each line of the grid.
void addCropArt(std::vector<Art> &art) {
    const Paint handle = {0.95, 0.95, 0.95, 0.9};
    art.push_back({"UpperLeft", 22, 22, Shape::UpperLeft, handle});
    art.push_back({"UpperRight", 22, 22, Shape::UpperRight, handle});
    art.push_back({"LowerLeft", 22, 22, Shape::LowerLeft, handle});
    art.push_back({"LowerRight", 22, 22, Shape::LowerRight, handle});
    art.push_back({"TopEdge", 22, 5, Shape::Rect, handle});
    art.push_back({"BottomEdge", 22, 5, Shape::Rect, handle});
    art.push_back({"LeftEdge", 5, 22, Shape::Rect, handle});
    art.push_back({"RightEdge", 5, 22, Shape::Rect, handle});
    art.push_back({"Thirds", 1, 1, Shape::Rect, {1, 1, 1, 0.6}});
}

// The edit view's badges of a RAW photo (windowed and full screen) and the
// action indicators of stepping through the photos (next, previous, the
// ends, and going round from one end to the other).
void addEditBadgeArt(std::vector<Art> &art) {
    art.push_back({"raw", 30, 16, Shape::Rect, {0.15, 0.15, 0.15, 0.8}});
    art.push_back({"FS-raw_badge", 30, 16, Shape::Rect, {0.85, 0.85, 0.85, 0.8}});
    const struct { const char *name; Shape shape; } indicators[] = {
        {"bezel-right", Shape::Right}, {"bezel-left", Shape::Left}, {"bezel-end", Shape::Right},
        {"bezel-beginning", Shape::Left}, {"bezel-loopFromEnd", Shape::Left}, {"bezel-loopFromBeginning", Shape::Right}};
    for (const auto &i : indicators) art.push_back({i.name, 64, 64, i.shape, {0.10, 0.10, 0.10, 0.75}});
}

// The library window's bottom bar: play slideshow and information buttons,
// the thumbnail slider's small and large ends (16-point buttons) and the
// map's zoom ends.
void addWindowBarArt(std::vector<Art> &art) {
    threeStates(art, "button_playslideshow-%c", 30, 22, Shape::Right);
    art.push_back({"button_info-N", 30, 22, Shape::Ellipse});
    art.push_back({"button_info-D", 30, 22, Shape::Ellipse});
    art.push_back({"smaller", 16, 16, Shape::Frame, {0.45, 0.45, 0.48, 1}});
    art.push_back({"larger", 16, 16, Shape::Rect, {0.45, 0.45, 0.48, 1}});
    art.push_back({"map-zoomout", 16, 16, Shape::Ellipse, {0.45, 0.45, 0.48, 1}});
    art.push_back({"map-zoomin", 16, 16, Shape::Ellipse, {0.30, 0.30, 0.33, 1}});
}

// The heads-up panels and windows: the version-8 panel background (20-point
// sides, a 22-point foot and a 26-point title bar around a stretched
// middle), pop-up bevels (28 wide: an 8-point cap, 5 stretched, 15 with the
// arrows) and arrows, the search field strip (25 square: 10-point caps
// around 5 stretched) and its buttons, the beveled field's ends and middle,
// the full-screen toolbar's strip and the see-through box's nine pieces, the
// scroll view's corner, the slide window's corners, masks, bevels and
// resize grip.
void addPanelArt(std::vector<Art> &art) {
    const Paint panel = {0.12, 0.12, 0.12, 0.85}, clear = {0.20, 0.20, 0.22, 0.5};
    art.push_back({"HUD2-BackgroundWithTitlebar", 60, 70, Shape::Rect, panel});
    threeStates(art, "HUD2-Popup-%c", 28, 20, Shape::HUDBevel);
    art.push_back({"HUDPopUpArrows", 7, 11, Shape::Down, {1, 1, 1, 0.9}});
    art.push_back({"HUDPullDownArrow", 7, 5, Shape::Down, {1, 1, 1, 0.9}});
    art.push_back({"HUD2-SearchField", 25, 25, Shape::Rect, {0.25, 0.25, 0.27, 0.9}});
    art.push_back({"HUD2-Search-MagnifyGlass", 14, 14, Shape::Ellipse, {0.80, 0.80, 0.80, 1}});
    art.push_back({"HUD2-Search-Cancel", 14, 14, Shape::Ellipse, {0.60, 0.60, 0.60, 1}});
    art.push_back({"hud_TextFieldLeft", 4, 20, Shape::Rect, {0.22, 0.22, 0.24, 0.9}});
    art.push_back({"hud_TextFieldMiddle", 1, 20, Shape::Rect, {0.22, 0.22, 0.24, 0.9}});
    art.push_back({"hud_TextFieldRight", 4, 20, Shape::Rect, {0.22, 0.22, 0.24, 0.9}});
    art.push_back({"FS-hud_toolbar-leftCap", 10, 40, Shape::Rect, panel});
    art.push_back({"FS-hud_toolbar-fill", 1, 40, Shape::Rect, panel});
    art.push_back({"FS-hud_toolbar-rightCap", 10, 40, Shape::Rect, panel});
    for (const char *corner : {"LeftTopCorner", "RightTopCorner", "LeftBottomCorner", "RightBottomCorner"})
        art.push_back({std::string("xylar-transp-") + corner, 8, 8, Shape::Rect, clear});
    art.push_back({"xylar-transp-Left", 8, 1, Shape::Rect, clear});
    art.push_back({"xylar-transp-Right", 8, 1, Shape::Rect, clear});
    art.push_back({"xylar-transp-Top", 1, 8, Shape::Rect, clear});
    art.push_back({"xylar-transp-Bottom", 1, 8, Shape::Rect, clear});
    art.push_back({"xylar-transp-Middle", 1, 1, Shape::Rect, clear});
    art.push_back({"ScrollBar-corner", 15, 15, Shape::Rect});
    for (const char *corner : {"SVTopLeftCorner", "SVTopRightCorner"}) {
        art.push_back({corner, 12, 22, Shape::Rect, {0.30, 0.30, 0.32, 1}});
        art.push_back({std::string(corner) + "Mask", 12, 22, Shape::Rect, {0, 0, 0, 1}});
    }
    for (const char *corner : {"SVBottomLeftCorner", "SVBottomRightCorner"}) {
        art.push_back({corner, 12, 12, Shape::Rect, {0.30, 0.30, 0.32, 1}});
        art.push_back({std::string(corner) + "Mask", 12, 12, Shape::Rect, {0, 0, 0, 1}});
    }
    // The top bevel lies over the title: a light sheen the title shows through.
    art.push_back({"SVTopBevel", 1, 22, Shape::Sheen, {1, 1, 1, 0.3}});
    art.push_back({"SVBottomBevel", 1, 12, Shape::Shade, {0.30, 0.30, 0.32, 1}});
    art.push_back({"SVWindowResizeControl", 16, 16, Shape::LowerRight, {0.55, 0.55, 0.58, 1}});
}

// The detail headers' band and the inline event header's key photo frame
// (plain and selected), the library list's splitter handle, the event info
// panel's step arrows (20-point buttons), the disc gauge, the magnifier's
// missing photo, and the places views' tabs, search overlay, lens and map
// buttons (20-point buttons).
void addViewArt(std::vector<Art> &art) {
    art.push_back({"subheader-dark", 16, 22, Shape::Shade, {0.18, 0.18, 0.20, 1}});
    art.push_back({"event-headerInlineKeyframe", 44, 44, Shape::Frame, {0.95, 0.95, 0.95, 0.6}});
    art.push_back({"event-headerInlineKeyframe-selected", 44, 44, Shape::Frame, {0.45, 0.60, 0.90, 0.9}});
    art.push_back({"SplitterHandle", 15, 17, Shape::Rect});
    for (const char *look : {"N", "D"}) {
        art.push_back({std::string("event-info-arrowLeft-") + look, 20, 20, Shape::Left});
        art.push_back({std::string("event-info-arrowRight-") + look, 20, 20, Shape::Right});
    }
    // The movie-info glyphs, a sheet of three 18-point squares: the button's,
    // the strip's (drawn as high as its 18-point strip) and a spare.
    art.push_back({"glyph-sizeinfo", 54, 18, Shape::SizeInfo, {0.35, 0.35, 0.38, 1}});
    art.push_back({"cdwell_empty", 64, 64, Shape::Ellipse, {0.80, 0.80, 0.82, 1}});
    art.push_back({"cdwell_bar", 64, 64, Shape::Ellipse, {0.25, 0.55, 0.90, 1}});
    art.push_back({"cdwell_full", 64, 64, Shape::Ellipse, {0.85, 0.20, 0.15, 1}});
    art.push_back({"thumb_missing-white", 64, 64, Shape::Frame, {1, 1, 1, 0.8}});
    art.push_back({"location-sheet-tab-N", 16, 24, Shape::Shade, {0.70, 0.70, 0.72, 1}});
    art.push_back({"location-sheet-tab-H", 16, 24, Shape::Shade, {0.35, 0.50, 0.80, 1}});
    art.push_back({"location-sheet-tabDivider", 1, 24, Shape::Rect, {0.40, 0.40, 0.42, 1}});
    art.push_back({"location_searchMapOverlay", 64, 64, Shape::Frame, {0.10, 0.10, 0.10, 0.5}});
    art.push_back({"place-autocomplete-magLens", 16, 16, Shape::Zoom, {0.85, 0.85, 0.88, 1}});
    for (const char *button : {"location_enlargeMap-button", "location_shrinkMap-button", "location_zoomIn-button",
                               "location_zoomOut-button"})
        art.push_back({button, 20, 20, Shape::Zoom, {0.78, 0.80, 0.84, 0.9}});
}

// The rating badge shown when photos are rated from the keyboard: a dark
// bezel as wide as its row of stars (none for rating 0).
void addRatingBezelArt(std::vector<Art> &art) {
    for (int rank = 0; rank <= 5; ++rank)
        art.push_back({"bezel-ranking_" + std::to_string(rank), 40 + 24 * rank, 48, Shape::Badge, {0.10, 0.10, 0.10, 0.75}});
}

// The photo browser mode's toolbar: its buttons' glyphs, the people detail
// switch's cells in every state and the event split and merge pictures.
void addPhotoModeToolbarArt(std::vector<Art> &art) {
    for (const char *name : {"tools_edit", "tools_showhide_hide", "tools_showhide_show", "tools_flag", "tools_people-review",
                             "tools_event-split-smart", "event-mergeUp", "event-mergeDown", "tools_rotate-CW",
                             "tools_rotate-CCW", "tools_show-event", "tools_view-all", "tools_view-events",
                             "tools_view-detail", "tools_view-tiles", "tools_view-map", "tools_keepsake", "tools_book",
                             "tools_calendar", "tools_card", "tools_play", "tools_info", "tools_print", "tools_desktop",
                             "tools_email", "tools_share", "tools_burn", "tools_search", "tools_publish",
                             "tools_org-lumiflow"})
        art.push_back({name, 24, 24, Shape::Tool});
    for (const char *kind : {"tools-btn_peopleDetailThumbs-", "tools-btn_peopleDetailFaces-"})
        for (const char *state : {"N", "P", "D", "NH", "PH", "DH"})
            art.push_back({std::string(kind) + state, 28, 22, Shape::Rect});
}

// The edit view's toolbar: crop, straighten, enhance, red-eye, retouch and
// adjust, the tools that stay on while used also in their on look (blue).
void addEditToolbarArt(std::vector<Art> &art) {
    const Paint on = {0.35, 0.55, 0.90, 1.0};
    const struct { const char *name; bool toggles; } tools[] = {
        {"tools_edit-crop", true},   {"tools_edit-straighten", true}, {"tools_edit-enhance", false},
        {"tools_edit-redeye", true}, {"tools_edit-retouch", true},    {"tools_edit-adjust", false}};
    for (const auto &t : tools) {
        art.push_back({t.name, 24, 24, Shape::Tool});
        if (t.toggles) art.push_back({std::string(t.name) + "-On", 24, 24, Shape::Tool, on});
    }
    // The Effects button (also in full screen), the full-screen toolbar's
    // info and compare buttons, the zoom slider's ends and its step and exit
    // buttons (normal, pressed).
    for (const char *name : {"FS-edit-effects", "FS-edit-info", "FS-edit-compare"})
        art.push_back({name, 24, 24, Shape::Tool});
    // The full-screen toolbar lies on a dark strip: its labelled buttons show
    // light twins of the glyphs (the on looks stay blue), and the zoom
    // slider's ends, which only it has, are light themselves.
    const Paint light = {0.92, 0.92, 0.92, 1.0};
    for (const char *name : {"tools_rotate-CW", "tools_rotate-CCW", "tools_edit-crop", "tools_edit-straighten",
                             "tools_edit-enhance", "tools_edit-redeye", "tools_edit-retouch", "tools_edit-adjust",
                             "FS-edit-effects", "FS-edit-info", "FS-edit-compare"})
        art.push_back({name + std::string(control_art::kLightSuffix), 24, 24, Shape::Tool, light});
    for (const char *name : {"HUD-Icon_ZoomOut", "HUD-Icon_ZoomIn"})
        art.push_back({name, 16, 16, Shape::Tool, light});
    for (const char *state : {"N", "P"}) {
        art.push_back({std::string("FS-PreviousButton-") + state, 24, 22, Shape::Left});
        art.push_back({std::string("FS-NextButton-") + state, 24, 22, Shape::Right});
        art.push_back({std::string("FS-ExitFullScreenButton-") + state, 30, 22, Shape::EnterFullScreen});
    }
}

// The heads-up tab control's segments, 23 points tall: the end segments
// 37 wide, the inner ones 39, each normal, selected, pressed and pressed
// while selected (the selected ones lighter).
void addHUDTabArt(std::vector<Art> &art) {
    const struct { const char *state; Paint paint; } states[] = {{"N", {0.22, 0.22, 0.24, 0.9}},
                                                                  {"S", {0.50, 0.50, 0.54, 0.95}},
                                                                  {"P", {0.12, 0.12, 0.14, 0.95}},
                                                                  {"PS", {0.38, 0.38, 0.42, 0.95}}};
    for (const char *position : {"Left", "Middle", "Right"})
        for (const auto &s : states)
            art.push_back({std::string("HUD-Tab-Glossy-") + position + "-" + s.state,
                           std::string(position) == "Middle" ? 39 : 37, 23, Shape::Rect, s.paint});
}

// The heads-up panels' small controls at the kit's own sizes: the stepper
// 15 by 22 (its two halves pressed in the "-P" picture), radio buttons 14
// square, empty and selected, and the two-position switch 28 by 14, off
// (knob left) and on (knob right); each normal, pressed and disabled.
void addHUDSmallControlArt(std::vector<Art> &art) {
    threeStates(art, "HUD2-Stepper-%c", 15, 22, Shape::HUDStepper);
    threeStates(art, "HUD2-Radio-Empty-%c", 14, 14, Shape::HUDRadioEmpty);
    threeStates(art, "HUD2-Radio-Selected-%c", 14, 14, Shape::HUDRadioSelected);
    threeStates(art, "HUD2-tools-switchLeft-%c", 28, 14, Shape::HUDSwitchOff);
    threeStates(art, "HUD2-tools-switchRight-%c", 28, 14, Shape::HUDSwitchOn);
}

// The preferences window's pane buttons, 32 points square, and the
// rotation direction's picture shown once a direction is chosen: the bottom
// bar's rotate buttons, which the same view shows when the window opens.
void addPreferencesArt(std::vector<Art> &art) {
    for (const char *name : {"pref-icon_general", "pref-icon_appearance", "pref-icon_events", "pref-icon_sharing",
                             "pref-icon_web", "pref-icon_advanced"})
        art.push_back({name, 32, 32, Shape::Tool});
    art.push_back({"rotateCWN", 30, 22, Shape::RotateCW});
    art.push_back({"rotateCCWN", 30, 22, Shape::RotateCCW});
}

// The print editor's printing toolbar and its view buttons: the items'
// pictures, the page arrows (normal, pressed) and the page and spread buttons
// in every state they show.
void addBookToolbarArt(std::vector<Art> &art) {
    for (const char *name : {"tools_organize-printing", "tools_print-theme", "tools_book-page-bg", "book-frames",
                             "tools_book-page-design", "tools_book-adjust", "tools_book-settings"})
        art.push_back({name, 24, 24, Shape::Tool});
    for (const char *state : {"N", "P"}) {
        art.push_back({std::string("tools-btn_arrowLeft-") + state, 24, 22, Shape::Left});
        art.push_back({std::string("tools-btn_arrowRight-") + state, 24, 22, Shape::Right});
    }
    for (const char *name : {"tools-btn_bookPage-N", "tools-btn_bookPage-P", "tools-btn_bookPage-NH-blue",
                             "tools-btn_bookPage-PH-blue", "tools-btn_bookSpread-N", "tools-btn_bookSpread-P",
                             "tools-btn_bookSpread-D", "tools-btn_bookSpread-DH", "tools-btn_bookSpread-NH-blue",
                             "tools-btn_bookSpread-PH-blue"})
        art.push_back({name, 28, 22, Shape::Rect});
}

// The print editor's book covers: the dust jacket's spine and flap edges and
// the soft cover's spine edge (the ".tiff" names are found as ".png").
void addBookCoverArt(std::vector<Art> &art) {
    art.push_back({"dust_jacket-spineEdge", 6, 40, Shape::Rect, {0.80, 0.10, 0.10, 1}});
    art.push_back({"dust_jacket_edge", 8, 40, Shape::Rect, {0.10, 0.10, 0.80, 1}});
    art.push_back({"book_softcover_edge", 8, 40, Shape::Rect, {0.10, 0.60, 0.10, 1}});
}

// The print editor's product views. A fold's shading darkens towards the
// middle of its longer side, where the fold lies, and is clear at both ends;
// a binding is a coil of rings along its longer side, crossing the fold. The
// book's gutter is drawn at its own width and stretched to the page's height,
// the card's folds at their own thickness across the panel, the calendar's
// bindings stretched to the page's width at their own ratio. The boards and
// the blocks of pages are stretched over the rects the views give them; the
// thumbnail mask is opaque where the cover's thumbnail shows. The ".tiff",
// ".tif" and ".pdf" names are looked up and found as ".png".
void addProductViewArt(std::vector<Art> &art) {
    const Paint shade = {0, 0, 0, 0.45}, wire = {0.28, 0.28, 0.32, 1};
    art.push_back({"book-gutterFill", 24, 8, Shape::Fold, shade});
    art.push_back({"card-gutterFill-vertical", 24, 8, Shape::Fold, shade});
    art.push_back({"card-gutterFill", 8, 24, Shape::Fold, shade});
    art.push_back({"wirebound-open", 24, 240, Shape::Coil, wire});
    art.push_back({"wirebound-closed", 16, 240, Shape::Coil, wire});
    art.push_back({"calendar-gutter-closed", 240, 12, Shape::Coil, wire});
    art.push_back({"calendar-gutterScale", 240, 12, Shape::Coil, wire});
    art.push_back({"calendar-edit-closed-bottom", 240, 8, Shape::Shade, {0.45, 0.45, 0.48, 1}});
    art.push_back({"book-softcoverLarge_pages-closed", 410, 292, Shape::Pages, {0.93, 0.92, 0.88, 1}});
    art.push_back({"calendar-pages-open", 238, 332, Shape::Board, {0.40, 0.40, 0.44, 1}});
    art.push_back({"book-hardcoverLarge_inside", 440, 330, Shape::Board, {0.18, 0.24, 0.42, 1}});
    art.push_back({"book-hardcoverLarge_inside_branded", 440, 330, Shape::BrandedBoard, {0.18, 0.24, 0.42, 1}});
    art.push_back({"book-hardcoverLarge-thumbmask", 128, 96, Shape::Board, {1, 1, 1, 1}});
    // The inside of the cover board beside a flap's thumbnail, plain and
    // with the maker's mark: the boards above at the thumbnail mask's size.
    art.push_back({"book-hardcoverLarge_inside-thumb", 128, 96, Shape::Board, {0.18, 0.24, 0.42, 1}});
    art.push_back({"book-hardcoverLarge_inside_branded-thumb", 128, 96, Shape::BrandedBoard, {0.18, 0.24, 0.42, 1}});
    // The application's icon, shown on the editor's prompts.
    art.push_back({"NSApplicationIcon", 64, 64, Shape::Board, {0.25, 0.45, 0.80, 1}});
}

// The print editor's design menus and page strip: the white card design icons are shown on
// and the icon of a design without one. The ".tiff" name is looked up and found as ".png".
void addBookMenuArt(std::vector<Art> &art) {
    art.push_back({"shared-H-white", 84, 62, Shape::Rect, {1, 1, 1, 1}});
    art.push_back({"book_pageDesign_placeholder", 72, 54, Shape::Rect, {0.80, 0.80, 0.82, 1}});
    // The page strip's warning badges: clipped text, and low-quality or missing photos.
    art.push_back({"redWarning", 14, 14, Shape::Warning, {0.80, 0.10, 0.08, 1}});
    art.push_back({"lq", 14, 14, Shape::Warning, {0.95, 0.70, 0.10, 1}});
    // The photo HUDs over a selected frame: zoom, and zoom with opacity for
    // background photos; their knob and the pan and zoom button (on, off).
    art.push_back({"book_photohud-bg", 210, 56, Shape::Rect, {0.12, 0.12, 0.12, 0.85}});
    art.push_back({"book_photohud-opacity-bg", 210, 70, Shape::Rect, {0.12, 0.12, 0.12, 0.85}});
    art.push_back({"hud_slider-knob", 10, 10, Shape::Ellipse});
    art.push_back({"book_photohud-pan-H", 19, 20, Shape::Rect, {0.35, 0.55, 0.90, 1.0}});
    art.push_back({"book_photohud-pan-N", 19, 20, Shape::Rect});
    // The shelf's buttons for the page strip and the photos, on and off: a
    // glyph, blue when on, that the gradient button shows in its middle.
    art.push_back({"button_bookpages-H", 16, 16, Shape::Tool, {0.20, 0.45, 0.85, 1.0}});
    art.push_back({"button_bookpages-N", 16, 16, Shape::Tool});
    art.push_back({"button_bookphotos-H", 16, 16, Shape::Tool, {0.20, 0.45, 0.85, 1.0}});
    art.push_back({"button_bookphotos-N", 16, 16, Shape::Tool});
}

// The people grid: the cork board, the tile frames (stretched from 20 and
// 21-point caps, clear where the face shows), the info button in its
// two states and the note pinned to an empty board; the face border of a person's header. The ".tiff" name is looked up and found as ".png".
void addPeopleGridArt(std::vector<Art> &art) {
    art.push_back({"people-cork", 64, 64, Shape::Rect, {0.62, 0.45, 0.27, 1}});
    art.push_back({"people-frame", 60, 80, Shape::NameFrame, {0.96, 0.96, 0.94, 1}});
    art.push_back({"people-frame-selection", 60, 80, Shape::NameFrame, {0.98, 0.86, 0.30, 1}});
    art.push_back({"people-frame-infoButton-N", 18, 18, Shape::Ellipse, {0.25, 0.25, 0.28, 0.9}});
    art.push_back({"people-frame-infoButton-P", 18, 18, Shape::Ellipse, {0.05, 0.05, 0.08, 1}});
    art.push_back({"people-corkSticky", 600, 320, Shape::Note, {1, 0.93, 0.55, 1}});
    // The shadow under the face of the face-upgrade view.
    art.push_back({"people-scanning-shadow", 200, 20, Shape::Rect, {0, 0, 0, 0.5}});
    // The border of the face on a person's header.
    art.push_back({"face-header-KeyFrame", 44, 44, Shape::Rect, {0.95, 0.95, 0.95, 0.35}});
    // The header's background in the review style.
    art.push_back({"review-header", 16, 50, Shape::Rect, {0.25, 0.25, 0.25, 1}});
}

// The person completion rows: the icons, the thumbnail's frame, the address
// book badge and the selected row's art.
void addPersonCompletionArt(std::vector<Art> &art) {
    art.push_back({"face-icon-placeholder", 24, 24, Shape::Rect, {0.2, 0.6, 0.9, 1}});
    art.push_back({"face-icon-createNew", 24, 24, Shape::Rect, {0.2, 0.8, 0.2, 1}});
    art.push_back({"face-icon-ignore", 24, 24, Shape::Rect, {0.8, 0.2, 0.2, 1}});
    art.push_back({"face-icon-polaroid", 40, 40, Shape::Rect, {1, 1, 1, 0.25}});
    art.push_back({"face-badge-addressbook", 12, 12, Shape::Rect, {1, 0.5, 0, 1}});
    // A person picker row without a face.
    art.push_back({"unknown_person", 32, 32, Shape::Rect, {0.5, 0.5, 0.55, 1}});
    art.push_back({"face-tag-selectedMenuItem", 20, 24, Shape::Rect, {0.25, 0.4, 0.85, 1}});
    art.push_back({"face-naming-textField-popup-selectedMenu", 20, 24, Shape::Rect, {0.2, 0.35, 0.8, 1}});
    // The completion menu: the field band of the tag look, the clear button,
    // the pop-up of the naming look (normal and with its name button pressed).
    art.push_back({"face-tag-textField", 40, 40, Shape::Rect, {0.3, 0.3, 0.3, 0.9}});
    art.push_back({"face-tag-clear-N", 13, 13, Shape::Ellipse, {0.7, 0.7, 0.7, 1}});
    art.push_back({"face-tag-clear-P", 13, 13, Shape::Ellipse, {0.45, 0.45, 0.45, 1}});
    art.push_back({"face-naming-textField-popup-N", 80, 70, Shape::Rect, {0.92, 0.92, 0.92, 1}});
    art.push_back({"face-naming-textField-popup-P", 80, 70, Shape::Rect, {0.8, 0.8, 0.8, 1}});
}

// The define-people overlay: the face box frames and close box, the name
// flag's tag, buttons and arrow, the new-person alert, the toolbar.
void addDefinePeopleArt(std::vector<Art> &art) {
    // Frames around a clear middle, where the face shows.
    art.push_back({"face-frame", 40, 40, Shape::Frame, {1, 1, 1, 0.9}});
    art.push_back({"face-define-frame", 40, 40, Shape::Frame, {1, 0.85, 0.2, 1}});
    art.push_back({"face-delete", 30, 30, Shape::Ellipse});
    art.push_back({"face-delete-P", 30, 30, Shape::Ellipse});
    art.push_back({"face-search-N", 16, 16, Shape::Ellipse});
    for (const char *state : {"N", "H", "P"}) {
        art.push_back({std::string("face-confirm-") + state, 20, 20, Shape::Check});
        art.push_back({std::string("face-reject-") + state, 20, 20, Shape::Ellipse});
    }
    art.push_back({"face-tag-BG", 60, 44, Shape::Rect, {0.1, 0.1, 0.1, 0.85}});
    art.push_back({"face-newPersonAlert", 60, 30, Shape::Rect, {0.85, 0.2, 0.1, 0.9}});
    art.push_back({"person-toolbar-background", 40, 40, Shape::Rect, {0.2, 0.2, 0.2, 1}});
    for (const char *state : {"N", "D"}) {
        art.push_back({std::string("tools-carvedPreviousButton-") + state, 24, 22, Shape::Left});
        art.push_back({std::string("tools-carvedNextButton-") + state, 24, 22, Shape::Right});
    }
}

// The full-screen scroller's three art sets (heads-up, dark, light): arrows,
// knob caps and fills per state, track fills and the arrowless end pieces.
void addFullScreenScrollerArt(std::vector<Art> &art) {
    for (const char *prefix : {"HUD-", "Dark-", "Light-"}) {
        std::string p = prefix;
        for (const char *a : {"LL", "LR", "RR2", "RR"}) threeStates(art, p + "ScrollBar_Arrow_" + a + "-%c", 16, 15, Shape::Rect);
        for (const char *a : {"TT", "TB", "BB2", "BB"}) threeStates(art, p + "ScrollBar_Arrow_" + a + "-%c", 15, 16, Shape::Rect);
        threeStates(art, p + "Scroller-leftCap-%c", 8, 15, Shape::Rect);
        threeStates(art, p + "Scroller-rightCap-%c", 8, 15, Shape::Rect);
        threeStates(art, p + "Scroller-topCap-%c", 15, 8, Shape::Rect);
        threeStates(art, p + "Scroller-bottomCap-%c", 15, 8, Shape::Rect);
        threeStates(art, p + "Scroller-fill-%c", 1, 15, Shape::Rect);
        threeStates(art, p + "Scroller_Vertical-fill-%c", 15, 1, Shape::Rect);
        art.push_back({p + "ScrollerTrack_fill", 1, 15, Shape::Rect});
        art.push_back({p + "ScrollerTrack_Vertical-fill", 15, 1, Shape::Rect});
        art.push_back({p + "ScrollBar_noArrow_L", 8, 15, Shape::Rect});
        art.push_back({p + "ScrollBar_noArrow_T", 15, 8, Shape::Rect});
    }
}

// The scaled scroller's art, for the platform's 15-point scroller: arrows
// as long as its 15-point arrow parts (opaque: they are copied onto the
// scroller), knob caps across its whole width, 1-point middles and tracks
// stretched along it, the arrowless end stretched over the decrement part.
// Normal, pressed and dimmed greys.
void addScaledScrollerArt(std::vector<Art> &art) {
    const struct { const char *name; Shape shape; } arrows[] = {
        {"LL", Shape::ScrollLeft}, {"RR", Shape::ScrollRight}, {"LR", Shape::ScrollLeft},  {"RR2", Shape::ScrollRight},
        {"TT", Shape::ScrollUp},   {"BB", Shape::ScrollDown},  {"TB", Shape::ScrollUp},    {"BB2", Shape::ScrollDown}};
    for (const auto &a : arrows) threeStates(art, std::string("ScrollBar_Arrow_") + a.name + "-%c", 15, 15, a.shape);
    art.push_back({"ScrollBar_noArrow_L", 15, 15, Shape::Rect, {0.88, 0.88, 0.89, 1}});
    art.push_back({"ScrollBar_noArrow_T", 15, 15, Shape::Rect, {0.88, 0.88, 0.89, 1}});
    for (const char *state : {"N", "D"}) {
        const std::string s = state;
        art.push_back({"Scroller-leftCap-" + s, 7, 15, Shape::Ellipse});
        art.push_back({"Scroller-rightCap-" + s, 7, 15, Shape::Ellipse});
        art.push_back({"Scroller-topCap-" + s, 15, 7, Shape::Ellipse});
        art.push_back({"Scroller-bottomCap-" + s, 15, 7, Shape::Ellipse});
        art.push_back({"Scroller-fill-" + s, 1, 15, Shape::Rect});
        art.push_back({"Scroller_Vertical-fill-" + s, 15, 1, Shape::Rect});
    }
    // The horizontal track's name is spelled so in the art's names.
    art.push_back({"ScrollerTrack_fil", 1, 15, Shape::Rect, {0.93, 0.93, 0.94, 1}});
    art.push_back({"ScrollerTrack_Vertical-fill", 15, 1, Shape::Rect, {0.93, 0.93, 0.94, 1}});
}

// The heads-up scroll bar's pieces, 13 points across (the "-horiz" ones
// turned): the decrement arrow as long as its 21-point part, the increment
// arrow its 14-point part, the knob's ends and the cap over the track's far
// end short, the track and the knob's middle stretched along it.
void addHUDScrollbarArt(std::vector<Art> &art) {
    const Paint track = {0.08, 0.08, 0.08, 0.6}, arrow = {0.30, 0.30, 0.32, 0.9}, pressed = {0.55, 0.55, 0.58, 0.95},
                knob = {0.60, 0.60, 0.62, 0.9};
    const struct { const char *name; int length; Shape shape; Paint paint; } pieces[] = {
        {"hud_ScrollTrack", 1, Shape::Rect, track},
        {"hud_ScrollTogetherUp", 21, Shape::Up, arrow},
        {"hud_ScrollTogetherUpPressed", 21, Shape::Up, pressed},
        {"hud_ScrollApartUp", 21, Shape::Up, arrow},
        {"hud_ScrollApartUpPressed", 21, Shape::Up, pressed},
        {"hud_ScrollDown", 14, Shape::Down, arrow},
        {"hud_ScrollDownPressed", 14, Shape::Down, pressed},
        {"hud_ScrollTogetherTop", 8, Shape::Rect, track},
        {"hud_ScrollThumbTop", 6, Shape::Ellipse, knob},
        {"hud_ScrollThumbMiddle", 1, Shape::Rect, knob},
        {"hud_ScrollThumbBottom", 6, Shape::Ellipse, knob}};
    for (const auto &p : pieces) {
        const bool up = p.shape == Shape::Up, down = p.shape == Shape::Down;
        art.push_back({p.name, 13, p.length, p.shape, p.paint});
        art.push_back({std::string(p.name) + "-horiz", p.length, 13, up ? Shape::Left : down ? Shape::Right : p.shape,
                       p.paint});
    }
}

std::vector<Art> artList() {
    std::vector<Art> art;
    // Tool-strip check box, buttons and pop-up (three pieces each).
    for (const char *p : {"tools-checkboxOn-%c", "tools-checkboxOff-%c"}) threeStates(art, p, 16, 16, Shape::Check);
    threeStates(art, "tools-buttonLeft-%c", 6, 22, Shape::Rect);
    threeStates(art, "tools-buttonFill-%c", 1, 22, Shape::Rect);
    threeStates(art, "tools-buttonRight-%c", 6, 22, Shape::Rect);
    threeStates(art, "tools-smallbuttonLeft-%c", 5, 18, Shape::Rect);
    threeStates(art, "tools-smallbuttonFill-%c", 1, 18, Shape::Rect);
    threeStates(art, "tools-smallbuttonRight-%c", 5, 18, Shape::Rect);
    threeStates(art, "tools-popupLeft-%c", 8, 18, Shape::Rect);
    threeStates(art, "tools-popupFill-%c", 1, 18, Shape::Rect);
    threeStates(art, "tools-popupRight-%c", 18, 18, Shape::Down);
    // Tab buttons: caps and dividers 6 wide, fill 1 wide, 22 high.
    for (const char *set : {"tab_normal", "tab_normal-pressed", "tab_hilite", "tab_Ghilite"}) {
        std::string s = set;
        art.push_back({s + "-cap-left", 6, 22, Shape::Rect});
        art.push_back({s + "-cap-right", 6, 22, Shape::Rect});
        art.push_back({s + "-divider-left", 6, 22, Shape::Rect});
        art.push_back({s + (s == "tab_normal-pressed" ? "-divider-rght" : "-divider-right"), 6, 22, Shape::Rect});
        art.push_back({s + "-fill", 1, 22, Shape::Rect});
    }
    // The tab view's well: 4-point corners and edges, a 1-point fill.
    for (const char *corner : {"well_top-left", "well_top-right", "well_bottom-left", "well_bottom-right"})
        art.push_back({corner, 4, 4, Shape::Rect});
    art.push_back({"well_top", 1, 4, Shape::Rect});
    art.push_back({"well_bottom", 1, 4, Shape::Rect});
    art.push_back({"well_left", 4, 1, Shape::Rect});
    art.push_back({"well_right", 4, 1, Shape::Rect});
    art.push_back({"well_fill", 1, 1, Shape::Rect});
    // Thumbnail size slider.
    threeStates(art, "Knob_ImageZoomSlider-%c", 11, 11, Shape::Ellipse);
    art.push_back({"Track_ImageZoom-LeftCap", 4, 5, Shape::Rect});
    art.push_back({"Track_ImageZoom-Fill", 1, 5, Shape::Rect});
    art.push_back({"Track_ImageZoom-RightCap", 4, 5, Shape::Rect});
    // Direction view: four 14-point arrows in five looks each, and the bevel.
    struct Dir {
        const char *name, *ctrl;
        Shape shape;
    };
    for (const Dir &d : {Dir{"Up", "up", Shape::Up}, Dir{"Down", "down", Shape::Down}, Dir{"Left", "left", Shape::Left},
                         Dir{"Right", "right", Shape::Right}}) {
        std::string n = d.name, c = d.ctrl;
        art.push_back({"Dir" + n + "NotSelected", 14, 14, d.shape});
        art.push_back({"Dir" + n + "NA-D", 14, 14, d.shape});
        art.push_back({"dctrl_" + c + "0H-P", 14, 14, d.shape});
        art.push_back({"Dir" + n + "Selected-P", 14, 14, d.shape});
        art.push_back({"dctrl_" + c + "1Nblue-P", 14, 14, d.shape});
    }
    art.push_back({"dctrl_bevel", 42, 42, Shape::Ellipse});
    // The kit's poof: a light cloud that thins out over five frames.
    for (int k = 1; k <= 5; ++k)
        art.push_back({"NSPoof" + std::to_string(k), 64, 64, Shape::Ellipse, {0.9, 0.9, 0.9, 1.0 - 0.2 * (k - 1)}});
    // The toolbar's clipped-items indicator.
    art.push_back({"NSToolbarClipIndicator", 10, 14, Shape::Right});
    // The scrolling overlay's rating symbols (drawn 10 points over each
    // other) and the favourite keyword's checkmark.
    art.push_back({"slidectrl_star", 24, 24, Shape::Up});
    art.push_back({"slidectrl_dot", 24, 24, Shape::Ellipse});
    art.push_back({"HUD-Icon_Checkmark", 40, 40, Shape::Check});
    // The print editor's label over a page that asks for a background photo
    // (looked up as "HUD-Icon_DragPhoto.tiff").
    art.push_back({"HUD-Icon_DragPhoto", 24, 24, Shape::Camera});
    // HUD panels and bars: close, menu and cancel buttons.
    art.push_back({"hud_titlebar-close", 13, 13, Shape::Ellipse});
    art.push_back({"HUD2-Close", 13, 13, Shape::Ellipse});
    art.push_back({"hud_titlebar-menu", 9, 9, Shape::Down});
    art.push_back({"hud-edit_cancel-N", 16, 16, Shape::Ellipse});
    art.push_back({"hud-edit_cancel-P", 16, 16, Shape::Ellipse});
    // The Effects panel's background and the level arrows of its buttons.
    art.push_back({"hud-Effects", 280, 327, Shape::Rect, {0.12, 0.12, 0.12, 0.9}});
    art.push_back({"hud-Effects_arrowLeft-N", 9, 9, Shape::Left});
    art.push_back({"hud-Effects-rightArrow-N", 9, 9, Shape::Right});
    // HUD buttons: the pill (caps 10, middle 3) and the check boxes.
    threeStates(art, "HUD2-button-%c", 23, 19, Shape::HUDPill);
    threeStates(art, "HUD-Checkbox_On-%c", 12, 12, Shape::HUDCheckOn);
    threeStates(art, "HUD-Checkbox_Mixed-%c", 12, 12, Shape::HUDCheckMixed);
    threeStates(art, "HUD-Checkbox_Off-%c", 12, 12, Shape::HUDCheckOff);
    // HUD sliders: whole and segmented tracks, pointer and round knobs.
    art.push_back({"HUD2-Track-Whole-N", 150, 6, Shape::Rect});
    // The Adjust panel's colour tracks (temperature warm, tint magenta) and
    // its neutral-point dropper, off and on (looked up as "….tiff").
    art.push_back({"HUD2-Track-Whole-Temp-N", 150, 6, Shape::Rect, {0.95, 0.72, 0.35, 1.0}});
    art.push_back({"HUD2-Track-Whole-Tint-N", 150, 6, Shape::Rect, {0.80, 0.42, 0.78, 1.0}});
    art.push_back({"HUD2-SquareButton-N", 19, 19, Shape::HUDDropper});
    art.push_back({"HUD2-SquareButton-S", 19, 19, Shape::HUDDropper, {0.20, 0.42, 0.80, 0.95}});
    art.push_back({"HUD2-DownSlider-N", 11, 12, Shape::Down});
    // The segmented track: its caps 5 high, centred on the slider's row, and
    // its fill, which the slider stretches over the whole 15-point row, a
    // band as high as the caps across its middle; a light round knob on it.
    const Paint track = {0.45, 0.45, 0.47, 1}, knob = {0.92, 0.92, 0.92, 1};
    art.push_back({"HUD-SliderKnob-N", 10, 10, Shape::Ellipse, knob});
    art.push_back({"HUD-SliderTrack-leftCap", 4, 5, Shape::Rect, track});
    art.push_back({"HUD-SliderTrack-fill", 1, 15, Shape::HUDTrackBand, track});
    art.push_back({"HUD-SliderTrack-rightCap", 4, 5, Shape::Rect, track});
    // The levels slider.
    art.push_back({"hud_slider-track", 150, 6, Shape::Rect});
    for (const char *knob : {"hud_slider-knobBlack-N", "hud_slider-knobWhite-N", "hud_slider-knobGray-N"})
        art.push_back({knob, 10, 10, Shape::Up});
    // The HUD direction picker's arrows (looked up as "HUD2-dctlUp-N.tiff").
    for (const Dir &d : {Dir{"Up", "up", Shape::Up}, Dir{"Down", "down", Shape::Down}, Dir{"Left", "left", Shape::Left},
                         Dir{"Right", "right", Shape::Right}})
        for (const char *look : {"N", "D", "P", "S"})
            art.push_back({std::string("HUD2-dctl") + d.name + "-" + look, 14, 14, d.shape});
    // Split view dividers, light (10 thick) and dark (9): background strips
    // and the grip drawn in their middle.
    for (const char *style : {"panesplitter-", "panesplitter-dark-"}) {
        const int t = std::string(style).find("dark") != std::string::npos ? 9 : 10;
        const std::string s = style;
        art.push_back({s + "vert-bg", t, 1, Shape::Rect});
        art.push_back({s + "vert-dimple", t, 2 * t, Shape::Ellipse});
        art.push_back({s + "horiz-bg", 1, t, Shape::Rect});
        art.push_back({s + "horiz-dimple", 2 * t, t, Shape::Ellipse});
    }
    // The magnifier's people button.
    art.push_back({"toolbar-faces", 24, 24, Shape::Tool});
    // The import area's pictures of a source: a camera, a disc, a player.
    art.push_back({"import_camera", 128, 96, Shape::Camera});
    art.push_back({"import_photocd", 128, 128, Shape::Disc});
    art.push_back({"import_minibox", 80, 128, Shape::Player});
    // The source list's switch for following the latest event: on and off.
    art.push_back({"event-latestFollowEnabled", 16, 16, Shape::Check});
    art.push_back({"event-latestFollowDisabled", 16, 16, Shape::Ellipse, {0.85, 0.85, 0.85, 0.5}});
    // The detail header bars: the event header (back button slices, arrows,
    // key photo frame), the web album header and the instruction strip.
    art.push_back({"event-header", 16, 50, Shape::Rect, {0.80, 0.80, 0.80, 1}});
    art.push_back({"event-headerKeyframe", 44, 44, Shape::Rect, {0.95, 0.95, 0.95, 0.35}});
    for (const char *slice : {"event-backLeft-%c", "event-backRight-%c"}) threeStates(art, slice, 10, 22, Shape::Left);
    threeStates(art, "event-backMiddle-%c", 1, 22, Shape::Rect);
    threeStates(art, "event-header-next-%c", 24, 22, Shape::Right);
    threeStates(art, "event-header-prev-%c", 24, 22, Shape::Left);
    art.push_back({"nimbo-header", 16, 50, Shape::Rect, {0.22, 0.22, 0.22, 1}});
    art.push_back({"nimbo-headerKeyframe", 44, 44, Shape::Rect, {0.95, 0.95, 0.95, 0.35}});
    art.push_back({"nimbo-headerKeyframe-selected", 44, 44, Shape::Rect, {0.45, 0.60, 0.90, 0.6}});
    art.push_back({"nimbo-album_albumlink-N", 12, 12, Shape::Right});
    art.push_back({"nimbo-album_albumlink-P", 12, 12, Shape::Right});
    art.push_back({"toolbar_carved-BGFill", 16, 36, Shape::Rect, {0.25, 0.25, 0.25, 1}});
    threeStates(art, "tools-carvedButton-%c", 20, 24, Shape::Rect);
    // The new-album sheet's kinds.
    for (const char *kind : {"album", "smartalbum", "slideshow", "book", "card", "calendar"})
        art.push_back({std::string("tools_organize-") + kind, 32, 32, Shape::Tool});
    addSearchArt(art);
    addPlacesArt(art);
    addFlipPanelArt(art);
    addEventGridArt(art);
    addFilmStripArt(art);
    addGridArt(art);
    addReviewArt(art);
    addWindowButtonArt(art);
    addRatingBezelArt(art);
    addSourceListIconArt(art);
    addSourceListRowArt(art);
    addCropArt(art);
    addEditBadgeArt(art);
    addWindowBarArt(art);
    addPanelArt(art);
    addViewArt(art);
    addFullScreenScrollerArt(art);
    addScaledScrollerArt(art);
    addHUDScrollbarArt(art);
    addPhotoModeToolbarArt(art);
    addBookToolbarArt(art);
    addEditToolbarArt(art);
    addPreferencesArt(art);
    addHUDTabArt(art);
    addHUDSmallControlArt(art);
    addBookCoverArt(art);
    addProductViewArt(art);
    addDefinePeopleArt(art);
    addPersonCompletionArt(art);
    addPeopleGridArt(art);
    addBookMenuArt(art);
    return art;
}

// Direction art carries its look in a tone suffix that is not part of its
// file name ("DirUpNA-D" is written as "DirUpNA.png", drawn light).
std::string fileName(const std::string &name) {
    if (name.size() > 2 && name[name.size() - 2] == '-' && (name.rfind("Dir", 0) == 0 || name.rfind("dctrl_", 0) == 0))
        return name.substr(0, name.size() - 2);
    return name;
}

void setFill(CGContextRef c, const Paint &p, double towardsWhite = 0) {
    const auto mix = [towardsWhite](double v) { return v + (1 - v) * towardsWhite; };
    CGContextSetRGBFillColor(c, mix(p.red), mix(p.green), mix(p.blue), p.alpha);
}

// A pin: a dark needle from the tip up into a round head with a light spot.
void addPin(CGContextRef c, const Paint &p, double w, double h) {
    const double headX = 17, headY = h - 7, tipX = w / 2;
    CGContextSetRGBStrokeColor(c, 0.25, 0.25, 0.25, 1);
    CGContextSetLineWidth(c, 2);
    CGContextMoveToPoint(c, tipX, 0);
    CGContextAddLineToPoint(c, headX, headY);
    CGContextStrokePath(c);
    setFill(c, p);
    CGContextFillEllipseInRect(c, CGRectMake(headX - 7, headY - 7, 14, 14));
    setFill(c, p, 0.6);
    CGContextFillEllipseInRect(c, CGRectMake(headX - 4, headY + 1, 4, 4));
}

// The pin's shadow: the needle and head laid down to the right of the tip.
void addPinShadow(CGContextRef c, const Paint &p, double w) {
    setFill(c, p);
    CGContextMoveToPoint(c, w / 2, 0);
    CGContextAddLineToPoint(c, w / 2 + 9, 6);
    CGContextAddLineToPoint(c, w / 2 + 8, 8);
    CGContextClosePath(c);
    CGContextFillPath(c);
    CGContextFillEllipseInRect(c, CGRectMake(w / 2 + 5, 4, 11, 7));
}

// Sea with three land masses that keep clear of the corners.
void addTerrain(CGContextRef c, const Paint &sea, double w, double h) {
    setFill(c, sea);
    CGContextFillRect(c, CGRectMake(0, 0, w, h));
    const double land[][4] = {{0.12, 0.45, 0.30, 0.38}, {0.48, 0.20, 0.22, 0.50}, {0.70, 0.58, 0.20, 0.26}};
    for (const auto &l : land) {
        CGContextSetRGBFillColor(c, 0.64, 0.72, 0.52, 1);
        CGContextFillEllipseInRect(c, CGRectMake(l[0] * w, l[1] * h, l[2] * w, l[3] * h));
        CGContextSetRGBFillColor(c, 0.74, 0.70, 0.56, 1);  // higher ground
        CGContextFillEllipseInRect(c, CGRectMake((l[0] + l[2] / 4) * w, (l[1] + l[3] / 4) * h, l[2] * w / 2, l[3] * h / 2));
    }
}

// A w by h rectangle with corners of radius r, filled in the paint.
void fillRounded(CGContextRef c, const Paint &p, double w, double h, double r) {
    setFill(c, p);
    CGContextMoveToPoint(c, r, 0);
    CGContextAddArcToPoint(c, w, 0, w, h, r);
    CGContextAddArcToPoint(c, w, h, 0, h, r);
    CGContextAddArcToPoint(c, 0, h, 0, 0, r);
    CGContextAddArcToPoint(c, 0, 0, w, 0, r);
    CGContextClosePath(c);
    CGContextFillPath(c);
}

// A capsule with a small pin in it.
void addBadge(CGContextRef c, const Paint &p, double w, double h) {
    const double r = h / 2;
    fillRounded(c, p, w, h, r);
    CGContextSetRGBFillColor(c, 0.80, 0.10, 0.08, 1);
    CGContextFillEllipseInRect(c, CGRectMake(r - 4, r - 2, 8, 8));
}

// A warning sign: a triangle of the paint standing on its base, with a dark
// exclamation mark (y up).
void addWarning(CGContextRef c, const Paint &p, double w, double h) {
    setFill(c, p);
    CGContextMoveToPoint(c, 0, 0);
    CGContextAddLineToPoint(c, w, 0);
    CGContextAddLineToPoint(c, w / 2, h);
    CGContextClosePath(c);
    CGContextFillPath(c);
    CGContextSetRGBFillColor(c, 0.10, 0.10, 0.10, 1);
    CGContextFillRect(c, CGRectMake(w / 2 - 1, h * 0.36, 2, h * 0.36));
    CGContextFillRect(c, CGRectMake(w / 2 - 1, h * 0.12, 2, 2));
}

// Paper with a strip of tape along the top and its bottom right corner turned up.
void addNote(CGContextRef c, const Paint &p, double w, double h) {
    const double fold = w / 8;
    setFill(c, p);
    CGContextMoveToPoint(c, 0, 0);
    CGContextAddLineToPoint(c, w - fold, 0);
    CGContextAddLineToPoint(c, w, fold);
    CGContextAddLineToPoint(c, w, h);
    CGContextAddLineToPoint(c, 0, h);
    CGContextClosePath(c);
    CGContextFillPath(c);
    CGContextSetRGBFillColor(c, p.red * 0.85, p.green * 0.85, p.blue * 0.85, 1);
    CGContextMoveToPoint(c, w - fold, 0);
    CGContextAddLineToPoint(c, w - fold, fold);
    CGContextAddLineToPoint(c, w, fold);
    CGContextClosePath(c);
    CGContextFillPath(c);
    CGContextSetRGBFillColor(c, 1, 1, 1, 0.45);
    CGContextFillRect(c, CGRectMake(w * 0.35, h - 18, w * 0.3, 18));
}

// Rows from the colour at the bottom to the colour halfway to white at the top.
void addShade(CGContextRef c, const Paint &p, double w, double h) {
    for (int row = 0; row < int(h); ++row) {
        setFill(c, p, 0.5 * row / std::max(1.0, h - 1));
        CGContextFillRect(c, CGRectMake(0, row, w, 1));
    }
}

// The paint fading from its alpha along the top row to clear along the
// bottom one (y up).
void addSheen(CGContextRef c, const Paint &p, double w, double h) {
    for (int row = 0; row < int(h); ++row) {
        CGContextSetRGBFillColor(c, p.red, p.green, p.blue, p.alpha * row / std::max(1.0, h - 1));
        CGContextFillRect(c, CGRectMake(0, row, w, 1));
    }
}

// A rounded button holding a magnifying glass with a plus in its lens.
void addZoom(CGContextRef c, const Paint &p, double w, double h) {
    fillRounded(c, p, w, h, 4);
    const double cx = w * 0.44, cy = h * 0.58, lens = 4.5;
    CGContextSetRGBStrokeColor(c, 0.2, 0.22, 0.26, 1);
    CGContextSetLineWidth(c, 1.5);
    CGContextStrokeEllipseInRect(c, CGRectMake(cx - lens, cy - lens, 2 * lens, 2 * lens));
    CGContextSetLineWidth(c, 2.5);
    CGContextMoveToPoint(c, cx + lens * 0.7, cy - lens * 0.7);
    CGContextAddLineToPoint(c, w - 3, 3);  // the handle, to the lower right
    CGContextStrokePath(c);
    CGContextSetLineWidth(c, 1.2);
    CGContextMoveToPoint(c, cx - 2.2, cy);
    CGContextAddLineToPoint(c, cx + 2.2, cy);
    CGContextMoveToPoint(c, cx, cy - 2.2);
    CGContextAddLineToPoint(c, cx, cy + 2.2);
    CGContextStrokePath(c);
}

void addShape(CGContextRef c, Shape shape, double w, double h);

// The zoom and pan control's panel (y up): pan arrows left, right, up and
// down around a snap-back dot, zoom-in (plus) at the top of the track and
// zoom-out (minus) at its foot, each on a 17 by 18 button.
void addZoomSlider(CGContextRef c, const Paint &p, double w, double h) {
    fillRounded(c, p, w, h, 8);
    const Paint track{0.80, 0.82, 0.86, 0.85}, button{0.90, 0.91, 0.94, 0.95};
    setFill(c, track);
    CGContextFillRect(c, CGRectMake(15 + 12, 23, 7, 135));  // the groove down the middle of the track
    enum class Glyph { Arrow, Dot, Plus, Minus };
    struct Button {
        double x, y;
        Glyph glyph;
        Shape arrow = Shape::Up;
    };
    const Button buttons[] = {{3, 205, Glyph::Arrow, Shape::Left}, {43, 205, Glyph::Arrow, Shape::Right},
                              {23, 225, Glyph::Arrow, Shape::Up},  {23, 185, Glyph::Arrow, Shape::Down},
                              {23, 205, Glyph::Dot},               {23, 159, Glyph::Plus},
                              {23, 4, Glyph::Minus}};
    for (const Button &b : buttons) {
        CGContextSaveGState(c);
        CGContextTranslateCTM(c, b.x, b.y);
        fillRounded(c, button, 17, 18, 4);
        CGContextSetRGBFillColor(c, 0.20, 0.22, 0.26, 1);
        switch (b.glyph) {
        case Glyph::Plus: CGContextFillRect(c, CGRectMake(7.5, 4.5, 2, 9)); [[fallthrough]];
        case Glyph::Minus: CGContextFillRect(c, CGRectMake(4, 8, 9, 2)); break;
        case Glyph::Dot: CGContextFillEllipseInRect(c, CGRectMake(5.5, 6, 6, 6)); break;
        case Glyph::Arrow:
            CGContextTranslateCTM(c, 4, 4);
            addShape(c, b.arrow, 9, 10);
            break;
        }
        CGContextRestoreGState(c);
    }
}

// A fold's shading: each line across the longer side as dark as it lies near
// the middle, clear at the ends.
void addFold(CGContextRef c, const Paint &p, double w, double h) {
    const bool across = w >= h;
    const double length = across ? w : h;
    for (int i = 0; i < int(length); ++i) {
        const double nearness = 1 - std::abs(i + 0.5 - length / 2) / (length / 2);
        CGContextSetRGBFillColor(c, p.red, p.green, p.blue, p.alpha * nearness);
        CGContextFillRect(c, across ? CGRectMake(i, 0, 1, h) : CGRectMake(0, i, w, 1));
    }
}

// A coil: rings every 12 points along the longer side, each a loop across
// the shorter side with clear space inside it and between the rings.
void addCoil(CGContextRef c, const Paint &p, double w, double h) {
    const bool across = h >= w;
    const double length = across ? h : w, depth = across ? w : h, pitch = 12;
    CGContextSetRGBStrokeColor(c, p.red, p.green, p.blue, p.alpha);
    CGContextSetLineWidth(c, 2);
    for (double at = 2; at + pitch - 4 <= length; at += pitch) {
        const CGRect ring = across ? CGRectMake(1, at, depth - 2, pitch - 4) : CGRectMake(at, 1, pitch - 4, depth - 2);
        CGContextStrokeEllipseInRect(c, ring);
    }
}

// A board with rounded corners; the branded one carries a light mark at its
// foot beside the spine, where the back flap leaves the board bare.
void addBoard(CGContextRef c, const Art &art) {
    const double w = art.width, h = art.height;
    fillRounded(c, art.paint, w, h, std::min(w, h) / 16);
    if (art.shape != Shape::BrandedBoard) return;
    setFill(c, art.paint, 0.7);
    CGContextFillRect(c, CGRectMake(w * 0.04, h * 0.06, w * 0.08, h * 0.04));
}

// A block of closed pages: paper with the page edges drawn along its fore-edge.
void addPages(CGContextRef c, const Paint &p, double w, double h) {
    setFill(c, p);
    CGContextFillRect(c, CGRectMake(0, 0, w, h));
    CGContextSetRGBFillColor(c, p.red * 0.8, p.green * 0.8, p.blue * 0.8, 1);
    for (double x = w - 2; x > w * 0.9; x -= 3) CGContextFillRect(c, CGRectMake(x, 0, 1, h));
}

// A crop corner: an L 5 points thick along the image's two outer sides
// (y up), or an outline of a frame around a clear middle.
void addOutline(CGContextRef c, Shape shape, double w, double h) {
    const double t = std::min(5.0, std::min(w, h) / 4);
    const bool left = shape == Shape::UpperLeft || shape == Shape::LowerLeft || shape == Shape::Frame;
    const bool right = shape == Shape::UpperRight || shape == Shape::LowerRight || shape == Shape::Frame;
    const bool top = shape == Shape::UpperLeft || shape == Shape::UpperRight || shape == Shape::Frame;
    const bool bottom = shape == Shape::LowerLeft || shape == Shape::LowerRight || shape == Shape::Frame;
    if (left) CGContextFillRect(c, CGRectMake(0, 0, t, h));
    if (right) CGContextFillRect(c, CGRectMake(w - t, 0, t, h));
    if (top) CGContextFillRect(c, CGRectMake(0, h - t, w, t));
    if (bottom) CGContextFillRect(c, CGRectMake(0, 0, w, t));
}

// A thin ring around a clear middle, at a sixth of the side in from the
// edge (where the tile's edge falls): one point outside the tile's edge and
// two over it; the rest of the margin stays clear for the title line.
void addTileFrame(CGContextRef c, double w, double h) {
    const double m = std::min(w, h) / 6 - 1, t = 3;
    CGContextFillRect(c, CGRectMake(m, m, w - 2 * m, t));
    CGContextFillRect(c, CGRectMake(m, h - m - t, w - 2 * m, t));
    CGContextFillRect(c, CGRectMake(m, m + t, t, h - 2 * (m + t)));
    CGContextFillRect(c, CGRectMake(w - m - t, m + t, t, h - 2 * (m + t)));
}

// A person tile's frame (y up): a ring 18 points wide around a clear
// middle (as wide as the tile's paddings less the 3 points the frame is
// inset by), with a band 40 points high along its foot, under the tile's
// name and info button. Both stay within the art's unstretched caps.
void addNameFrame(CGContextRef c, double w, double h) {
    const double t = 18, foot = 40;
    CGContextFillRect(c, CGRectMake(0, 0, w, foot));
    CGContextFillRect(c, CGRectMake(0, h - t, w, t));
    CGContextFillRect(c, CGRectMake(0, foot, t, h - foot - t));
    CGContextFillRect(c, CGRectMake(w - t, foot, t, h - foot - t));
}

// The glyphs of the library window's bottom-bar buttons, dark on a rounded
// button of the state's grey (y up, centred on the 30 by 22 button):
// a plus (new album), a plus in a ring (new smart album), three quarters of
// a ring with its arrowhead (rotate: clockwise from the top, or its mirror
// image), four corner brackets (full screen).
void addBarButton(CGContextRef c, Shape glyph, double w, double h) {
    const double x = w / 2, y = h / 2;
    CGContextMoveToPoint(c, 4, 0);
    CGContextAddArcToPoint(c, w, 0, w, h, 4);
    CGContextAddArcToPoint(c, w, h, 0, h, 4);
    CGContextAddArcToPoint(c, 0, h, 0, 0, 4);
    CGContextAddArcToPoint(c, 0, 0, w, 0, 4);
    CGContextClosePath(c);
    CGContextFillPath(c);
    CGContextSetRGBFillColor(c, 0.15, 0.15, 0.17, 1);
    CGContextSetRGBStrokeColor(c, 0.15, 0.15, 0.17, 1);
    CGContextSetLineWidth(c, 2);
    switch (glyph) {
    case Shape::AddSmart:
        CGContextStrokeEllipseInRect(c, CGRectMake(x - 7, y - 7, 14, 14));
        [[fallthrough]];
    case Shape::AddAlbum:
        CGContextFillRect(c, CGRectMake(x - 1, y - 4, 2, 8));
        CGContextFillRect(c, CGRectMake(x - 4, y - 1, 8, 2));
        break;
    case Shape::RotateCW:
    case Shape::RotateCCW: {
        const bool cw = glyph == Shape::RotateCW;
        const double side = cw ? -1 : 1;  // where the ring ends: left for clockwise
        // From the top round the far side to this one, then the arrowhead
        // there, pointing up.
        CGContextAddArc(c, x, y, 5, M_PI / 2, cw ? M_PI : 0, cw ? 1 : 0);
        CGContextStrokePath(c);
        CGContextMoveToPoint(c, x + side * 9, y + 1);
        CGContextAddLineToPoint(c, x + side * 1, y + 1);
        CGContextAddLineToPoint(c, x + side * 5, y + 5);
        CGContextClosePath(c);
        CGContextFillPath(c);
        break;
    }
    default:
        for (const double dx : {-1.0, 1.0})
            for (const double dy : {-1.0, 1.0}) {
                const double cx = x + dx * 6, cy = y + dy * 5;
                CGContextMoveToPoint(c, cx - dx * 4, cy);
                CGContextAddLineToPoint(c, cx, cy);
                CGContextAddLineToPoint(c, cx, cy - dy * 4);
                CGContextStrokePath(c);
            }
        break;
    }
}

bool addWindowShape(CGContextRef c, const Art &art) {
    const double w = art.width, h = art.height;
    switch (art.shape) {
    case Shape::AddAlbum:
    case Shape::AddSmart:
    case Shape::RotateCW:
    case Shape::RotateCCW:
    case Shape::EnterFullScreen: addBarButton(c, art.shape, w, h); return true;
    case Shape::Tool:
        return control_art::drawToolGlyph(c, art.name, w, h,
                                          art.paint.given() ? control_art::Ink{art.paint.red, art.paint.green, art.paint.blue}
                                                            : control_art::Ink{});
    default: return false;
    }
}

bool addProductShape(CGContextRef c, const Art &art) {
    const double w = art.width, h = art.height;
    switch (art.shape) {
    case Shape::Fold: addFold(c, art.paint, w, h); return true;
    case Shape::Coil: addCoil(c, art.paint, w, h); return true;
    case Shape::Board:
    case Shape::BrandedBoard: addBoard(c, art); return true;
    case Shape::Pages: addPages(c, art.paint, w, h); return true;
    case Shape::UpperLeft:
    case Shape::UpperRight:
    case Shape::LowerLeft:
    case Shape::LowerRight:
    case Shape::Frame: addOutline(c, art.shape, w, h); return true;
    case Shape::TileFrame: addTileFrame(c, w, h); return true;
    case Shape::NameFrame: addNameFrame(c, w, h); return true;
    case Shape::Warning: addWarning(c, art.paint, w, h); return true;
    default: return false;
    }
}

// Side by side squares as high as the art, each a disc of the paint with a
// light "i" in it.
void addSizeInfo(CGContextRef c, const Paint &p, double w, double h) {
    for (double x = 0; x + h <= w; x += h) {
        setFill(c, p);
        CGContextFillEllipseInRect(c, CGRectMake(x + 1, 1, h - 2, h - 2));
        CGContextSetRGBFillColor(c, 1, 1, 1, 0.9);
        CGContextFillRect(c, CGRectMake(x + h / 2 - 1, h * 0.22, 2, h * 0.36));
        CGContextFillRect(c, CGRectMake(x + h / 2 - 1, h * 0.66, 2, 2));
    }
}

bool addPlacesShape(CGContextRef c, const Art &art) {
    const double w = art.width, h = art.height;
    switch (art.shape) {
    case Shape::Pin: addPin(c, art.paint, w, h); return true;
    case Shape::PinShadow: addPinShadow(c, art.paint, w); return true;
    case Shape::Terrain: addTerrain(c, art.paint, w, h); return true;
    case Shape::Badge: addBadge(c, art.paint, w, h); return true;
    case Shape::Note: addNote(c, art.paint, w, h); return true;
    case Shape::Shade: addShade(c, art.paint, w, h); return true;
    case Shape::Sheen: addSheen(c, art.paint, w, h); return true;
    case Shape::SizeInfo: addSizeInfo(c, art.paint, w, h); return true;
    case Shape::Zoom: addZoom(c, art.paint, w, h); return true;
    case Shape::ZoomSlider: addZoomSlider(c, art.paint, w, h); return true;
    default: return false;
    }
}

// The source pictures: flat bodies with see-through openings (even-odd).
void addSourcePicture(CGContextRef c, Shape shape, double w, double h) {
    if (shape == Shape::Camera) {
        CGContextAddRect(c, CGRectMake(0, 0, w, h * 0.8));
        CGContextAddRect(c, CGRectMake(w * 0.3, h * 0.8, w * 0.4, h * 0.2));  // the finder
        CGContextAddEllipseInRect(c, CGRectMake(w / 2 - h * 0.28, h * 0.12, h * 0.56, h * 0.56));  // the lens
        CGContextAddEllipseInRect(c, CGRectMake(w / 2 - h * 0.16, h * 0.24, h * 0.32, h * 0.32));
    } else if (shape == Shape::Disc) {
        CGContextAddEllipseInRect(c, CGRectMake(0, 0, w, h));
        CGContextAddEllipseInRect(c, CGRectMake(w * 0.42, h * 0.42, w * 0.16, h * 0.16));  // the hole
    } else {
        CGContextAddRect(c, CGRectMake(0, 0, w, h));
        CGContextAddRect(c, CGRectMake(w * 0.12, h * 0.52, w * 0.76, h * 0.4));  // the screen
        CGContextAddEllipseInRect(c, CGRectMake(w * 0.2, h * 0.06, w * 0.6, w * 0.6));  // the wheel
        CGContextAddEllipseInRect(c, CGRectMake(w * 0.4, h * 0.06 + w * 0.2, w * 0.2, w * 0.2));
    }
    CGContextEOFillPath(c);
}

// A scroll arrow: the track's light grey with the arrow in the state's grey
// (the current fill) inset by a quarter of the side.
void addScrollArrow(CGContextRef c, Shape shape, double w, double h) {
    const Shape arrow = shape == Shape::ScrollUp     ? Shape::Up
                        : shape == Shape::ScrollDown ? Shape::Down
                        : shape == Shape::ScrollLeft ? Shape::Left
                                                     : Shape::Right;
    CGContextSaveGState(c);
    CGContextSetRGBFillColor(c, 0.93, 0.93, 0.94, 1);
    CGContextFillRect(c, CGRectMake(0, 0, w, h));
    CGContextRestoreGState(c);
    CGContextSaveGState(c);
    CGContextTranslateCTM(c, w / 4, h / 4);
    addShape(c, arrow, w / 2, h / 2);
    CGContextRestoreGState(c);
}

void addShape(CGContextRef c, Shape shape, double w, double h) {
    switch (shape) {
    case Shape::ScrollUp:
    case Shape::ScrollDown:
    case Shape::ScrollLeft:
    case Shape::ScrollRight: addScrollArrow(c, shape, w, h); return;
    case Shape::Camera:
    case Shape::Disc:
    case Shape::Player: addSourcePicture(c, shape, w, h); return;
    case Shape::Rect: CGContextFillRect(c, CGRectMake(0, 0, w, h)); return;
    case Shape::Ellipse: CGContextFillEllipseInRect(c, CGRectMake(0, 0, w, h)); return;
    case Shape::Check:
        CGContextFillRect(c, CGRectMake(1, 1, w - 2, h - 2));
        return;
    default: break;
    }
    // Arrows: a triangle pointing its way (y up).
    double pts[3][2];
    switch (shape) {
    case Shape::Up: pts[0][0] = 0, pts[0][1] = 0, pts[1][0] = w, pts[1][1] = 0, pts[2][0] = w / 2, pts[2][1] = h; break;
    case Shape::Down: pts[0][0] = 0, pts[0][1] = h, pts[1][0] = w, pts[1][1] = h, pts[2][0] = w / 2, pts[2][1] = 0; break;
    case Shape::Left: pts[0][0] = w, pts[0][1] = 0, pts[1][0] = w, pts[1][1] = h, pts[2][0] = 0, pts[2][1] = h / 2; break;
    default: pts[0][0] = 0, pts[0][1] = 0, pts[1][0] = 0, pts[1][1] = h, pts[2][0] = w, pts[2][1] = h / 2; break;
    }
    CGContextMoveToPoint(c, pts[0][0], pts[0][1]);
    CGContextAddLineToPoint(c, pts[1][0], pts[1][1]);
    CGContextAddLineToPoint(c, pts[2][0], pts[2][1]);
    CGContextClosePath(c);
    CGContextFillPath(c);
}

// The heads-up controls' dark look by state: a body under a light rim, and
// a light mark (arrows, dot, knob) that the panels' light titles match.
struct HUDLook {
    Paint body, rim, mark;
};
HUDLook hudLookOf(const std::string &name) {
    switch (toneOf(name).suffix) {
    case 'P': return {{0.34, 0.34, 0.36, 0.95}, {0.72, 0.72, 0.74, 0.95}, {1, 1, 1, 1}};
    case 'D': return {{0.16, 0.16, 0.17, 0.5}, {0.40, 0.40, 0.42, 0.5}, {0.55, 0.55, 0.55, 0.6}};
    default: return {{0.16, 0.16, 0.17, 0.95}, {0.55, 0.55, 0.57, 0.95}, {0.88, 0.88, 0.88, 1}};
    }
}

// A rounded body inside a one-point rim, offset by (x, y).
void addRimmed(CGContextRef c, const HUDLook &look, double x, double y, double w, double h, double r) {
    CGContextSaveGState(c);
    CGContextTranslateCTM(c, x, y);
    fillRounded(c, look.rim, w, h, r);
    CGContextTranslateCTM(c, 1, 1);
    fillRounded(c, look.body, w - 2, h - 2, std::max(0.0, r - 1));
    CGContextRestoreGState(c);
}

void fillTriangle(CGContextRef c, double x0, double y0, double x1, double y1, double x2, double y2) {
    CGContextMoveToPoint(c, x0, y0);
    CGContextAddLineToPoint(c, x1, y1);
    CGContextAddLineToPoint(c, x2, y2);
    CGContextClosePath(c);
    CGContextFillPath(c);
}

// The stepper (y up): a rounded body split across its middle, an arrow up
// in the upper half and one down in the lower.
void addHUDStepper(CGContextRef c, const HUDLook &look, double w, double h) {
    addRimmed(c, look, 0, 0, w, h, 4);
    setFill(c, look.rim);
    CGContextFillRect(c, CGRectMake(1, std::floor(h / 2), w - 2, 1));
    setFill(c, look.mark);
    const double x = w / 2, up = h * 0.75, down = h * 0.25;
    fillTriangle(c, x - 3.5, up - 2, x + 3.5, up - 2, x, up + 2.5);
    fillTriangle(c, x - 3.5, down + 2, x + 3.5, down + 2, x, down - 2.5);
}

// A check box (y up): a dark box, with a light tick when on and a light
// dash when mixed.
void addHUDCheckBox(CGContextRef c, const HUDLook &look, Shape shape, double w, double h) {
    addRimmed(c, look, 0, 0, w, h, 2);
    if (shape == Shape::HUDCheckMixed) {
        setFill(c, look.mark);
        CGContextFillRect(c, CGRectMake(3, h / 2 - 1, w - 6, 2));
    } else if (shape == Shape::HUDCheckOn) {
        CGContextSetRGBStrokeColor(c, look.mark.red, look.mark.green, look.mark.blue, look.mark.alpha);
        CGContextSetLineWidth(c, 2);
        CGContextMoveToPoint(c, w * 0.22, h * 0.52);
        CGContextAddLineToPoint(c, w * 0.42, h * 0.28);
        CGContextAddLineToPoint(c, w * 0.80, h * 0.78);
        CGContextStrokePath(c);
    }
}

// The neutral-point dropper's button (y up): a dark square (blue when on,
// the art's own paint) with a light dropper from its lower left to its
// bulb at the upper right.
void addHUDDropper(CGContextRef c, const Art &art, HUDLook look, double w, double h) {
    if (art.paint.given()) look.body = art.paint;
    addRimmed(c, look, 0, 0, w, h, 3);
    CGContextSetRGBStrokeColor(c, look.mark.red, look.mark.green, look.mark.blue, look.mark.alpha);
    CGContextSetLineWidth(c, 2);
    CGContextMoveToPoint(c, w * 0.25, h * 0.25);
    CGContextAddLineToPoint(c, w * 0.62, h * 0.62);
    CGContextStrokePath(c);
    setFill(c, look.mark);
    CGContextFillEllipseInRect(c, CGRectMake(w * 0.58, h * 0.58, w * 0.2, h * 0.2));
}

bool addHUDControlShape(CGContextRef c, const Art &art) {
    const double w = art.width, h = art.height;
    const HUDLook look = hudLookOf(art.name);
    switch (art.shape) {
    case Shape::HUDCheckOff:
    case Shape::HUDCheckOn:
    case Shape::HUDCheckMixed: addHUDCheckBox(c, look, art.shape, w, h); return true;
    case Shape::HUDDropper: addHUDDropper(c, art, look, w, h); return true;
    case Shape::HUDTrackBand:
        setFill(c, art.paint);
        CGContextFillRect(c, CGRectMake(0, std::floor((h - 5) / 2), w, 5));
        return true;
    case Shape::HUDPill: addRimmed(c, look, 0, 0, w, h, h / 2); return true;
    case Shape::HUDBevel: addRimmed(c, look, 0, 0, w, h, 4); return true;
    case Shape::HUDStepper: addHUDStepper(c, look, w, h); return true;
    case Shape::HUDRadioEmpty:
    case Shape::HUDRadioSelected:
        addRimmed(c, look, 0, 0, w, h, h / 2);
        if (art.shape == Shape::HUDRadioSelected) {
            setFill(c, look.mark);
            CGContextFillEllipseInRect(c, CGRectMake(w / 2 - 3, h / 2 - 3, 6, 6));
        }
        return true;
    case Shape::HUDSwitchOff:
    case Shape::HUDSwitchOn: {
        const bool on = art.shape == Shape::HUDSwitchOn;
        HUDLook track = look;
        if (on) track.body = {0.20, 0.42, 0.80, look.body.alpha};
        addRimmed(c, track, 0, 0, w, h, h / 2);
        setFill(c, look.mark);
        CGContextFillEllipseInRect(c, CGRectMake(on ? w - h + 1 : 1, 1, h - 2, h - 2));
        return true;
    }
    default: return false;
    }
}

using generated::sameBytes;

bool write(const Art &art, const std::string &folder) {
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = CGBitmapContextCreate(nullptr, static_cast<size_t>(art.width), static_cast<size_t>(art.height), 8,
                                           0, space, kCGImageAlphaPremultipliedFirst);
    CGColorSpaceRelease(space);
    if (!c) return false;
    const Tone &tone = toneOf(art.name);
    if (art.paint.given())
        setFill(c, art.paint);
    else
        CGContextSetRGBFillColor(c, tone.grey, tone.grey, tone.grey, tone.alpha);
    if (!addPlacesShape(c, art) && !addProductShape(c, art) && !addWindowShape(c, art) && !addHUDControlShape(c, art))
        addShape(c, art.shape, art.width, art.height);
    CGImageRef image = CGBitmapContextCreateImage(c);
    CGContextRelease(c);
    std::string path = folder + "/" + fileName(art.name) + ".png";
    std::string temp = path + ".tmp." + std::to_string(getpid());
    bool ok = image && KRImageWritePNGFile(image, temp.c_str());
    CGImageRelease(image);
    if (!ok) return false;
    if (sameBytes(temp, path)) return std::remove(temp.c_str()) == 0;
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

// The bytes of a PDF file without its creation date (the one thing that
// differs between two runs drawing the same page).
std::string withoutCreationDate(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const std::string key = "/CreationDate (";
    const size_t at = bytes.find(key);
    const size_t end = at == std::string::npos ? at : bytes.find(')', at);
    if (end != std::string::npos) bytes.erase(at, end + 1 - at);
    return in ? bytes : std::string();
}

// The maker's logos in their vector form, which the production output of a
// book draws: one PDF page of the logo's size in points, drawn from the
// description the themes' shared art is drawn from (its gradient and paths;
// grain has no vector form).
bool writeVectorLogo(const nlohmann::json &art, const std::string &path) {
    const double w = art.at("width").get<double>(), h = art.at("height").get<double>();
    if (!(w > 0 && h > 0)) return false;
    const std::string temp = generated::temporaryFor(path);
    const CGRect box = CGRectMake(0, 0, w, h);
    CGContextRef c = KRPDFContextCreateWithPath(temp.c_str(), &box, nullptr);
    if (!c) return false;
    CGPDFContextBeginPage(c, &box);
    generated::drawGradient(c, generated::colourOf(art.at("top")), generated::colourOf(art.at("bottom")), h);
    if (art.contains("paths")) generated::drawPaths(c, art.at("paths"), w, h);
    CGPDFContextEndPage(c);
    CGPDFContextClose(c);
    CGContextRelease(c);
    const std::string written = withoutCreationDate(temp);
    if (written.empty()) return std::remove(temp.c_str()), false;
    if (written == withoutCreationDate(path)) return std::remove(temp.c_str()) == 0;
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

// Every "logo-…" of the shared theme art (themes/Shared.json of the
// resources folder) as "logo-….pdf" in the resources folder.
bool writeVectorLogos(const std::string &folder) {
    std::ifstream in(folder + "/themes/Shared.json");
    if (!in) return false;
    const nlohmann::json description = nlohmann::json::parse(in, nullptr, false);
    if (description.is_discarded() || !description.contains("shared")) return false;
    for (const nlohmann::json &art : description.at("shared")) {
        const std::string name = art.at("name").get<std::string>();
        const std::string file = name.substr(name.find_last_of('/') + 1);
        if (file.rfind("logo-", 0) == 0 && !writeVectorLogo(art, folder + "/" + file + ".pdf")) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: control-art <resources folder>\n");
        return 2;
    }
    for (const Art &art : artList()) {
        if (!write(art, argv[1])) {
            std::fprintf(stderr, "control-art: cannot write %s into %s\n", art.name.c_str(), argv[1]);
            return 1;
        }
    }
    try {
        if (!writeVectorLogos(argv[1])) {
            std::fprintf(stderr, "control-art: cannot write the logos' PDF forms into %s\n", argv[1]);
            return 1;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "control-art: themes/Shared.json: %s\n", e.what());
        return 1;
    }
    return 0;
}
