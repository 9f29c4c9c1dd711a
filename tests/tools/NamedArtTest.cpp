// The art the program looks up by name, read the way the program reads it
// (NSImage's named lookup in the resources folder the build draws into):
// every name the sources spell out has a picture, every name a lookup makes
// at run time is listed here with the names it makes, and the pictures the
// views lay out at a given size have that size. The list of lookups is made
// from the sources at build time (image_lookups.py), so a new lookup without
// art fails here.
#include "platform/Graphics/NSImage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Lookups {
    std::map<std::string, std::set<std::string>> names;  // name -> files
    std::set<std::pair<std::string, std::string>> formed;  // (file, expression)
};

Lookups readLookups() {
    Lookups out;
    std::ifstream in(KR_IMAGE_LOOKUPS);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        for (std::string part; std::getline(fields, part, '\t');) f.push_back(part);
        if (f.size() == 3 && f[0] == "formed") out.formed.insert({f[1], f[2]});
        else if (f.size() == 2) out.names[f[0]].insert(f[1]);
    }
    return out;
}

// A lookup whose name is made at run time, and the names it makes. Sites
// whose names come from their callers' lookups (the stretchable image's,
// whose callers' literal names the scan finds), from files (a theme's page
// art) or from nobody (helpers no view calls) have none listed.
struct Formed {
    const char *file, *expression;
    std::vector<std::string> names;
};

std::vector<std::string> withStates(const std::string &base, const char *states) {
    std::vector<std::string> out;
    for (const char *s = states; *s; ++s) out.push_back(base + *s);
    return out;
}

// The source list's transfer and sync animations, their frames numbered
// from 01, each also in its selected look.
std::vector<std::string> progressFrames() {
    std::vector<std::string> out;
    for (const auto &[base, frames] : {std::pair{"sl-status_xferanimation", 13}, std::pair{"sl-status_syncanimation", 6}})
        for (const char *look : {"", "-selected"})
            for (int i = 1; i <= frames; ++i) {
                char number[8];
                std::snprintf(number, sizeof number, "-%02d", i);
                out.push_back(std::string(base) + look + number);
            }
    return out;
}

// The beveled controls' pieces: the buttons (regular and small) and the
// pop-up in three pieces and three states, the tab strip's caps, dividers
// and fill in its four looks, and the well's nine pieces.
std::vector<std::string> beveledControlArt() {
    std::vector<std::string> out;
    for (const char *set : {"tools-button", "tools-smallbutton"})
        for (const char *piece : {"Left", "Fill", "Right"})
            for (const std::string &n : withStates(std::string(set) + piece + "-", "NPD")) out.push_back(n);
    for (const char *piece : {"Left", "Right", "Fill"})
        for (const std::string &n : withStates(std::string("tools-popup") + piece + "-", "NPD")) out.push_back(n);
    for (const char *look : {"tab_normal-", "tab_normal-pressed-", "tab_hilite-", "tab_Ghilite-"})
        for (const char *piece : {"cap-left", "cap-right", "divider-left", "fill"}) out.push_back(std::string(look) + piece);
    // The pressed look's right divider is spelled so in the art's names.
    for (const char *name : {"tab_normal-divider-right", "tab_normal-pressed-divider-rght", "tab_hilite-divider-right",
                             "tab_Ghilite-divider-right"})
        out.push_back(name);
    for (const char *piece : {"top-left", "top", "top-right", "left", "fill", "right", "bottom-left", "bottom", "bottom-right"})
        out.push_back(std::string("well_") + piece);
    return out;
}

// The heads-up tab control's segments: each position in each state.
std::vector<std::string> hudTabArt() {
    std::vector<std::string> out;
    for (const char *position : {"Left", "Middle", "Right"})
        for (const char *state : {"N", "S", "P", "PS"}) out.push_back(std::string("HUD-Tab-Glossy-") + position + "-" + state);
    return out;
}

// The heads-up stepper, radio buttons and switch, each normal, pressed and
// disabled.
std::vector<std::string> hudSmallControlArt() {
    std::vector<std::string> out;
    for (const char *kind : {"HUD2-Stepper-", "HUD2-Radio-Empty-", "HUD2-Radio-Selected-", "HUD2-tools-switchLeft-",
                             "HUD2-tools-switchRight-"})
        for (const char *state : {"N", "P", "D"}) out.push_back(std::string(kind) + state);
    return out;
}

// The full-screen scroller's pieces in its three looks (heads-up, dark,
// light): arrows, knob caps and fills in every state, the tracks and the
// arrowless ends.
std::vector<std::string> fullScreenScrollerArt() {
    std::vector<std::string> pieces;
    for (const char *arrow : {"LL", "TT", "LR", "TB", "RR2", "BB2", "RR", "BB"})
        for (const std::string &n : withStates(std::string("ScrollBar_Arrow_") + arrow + "-", "DNP")) pieces.push_back(n);
    for (const char *part : {"leftCap", "topCap", "rightCap", "bottomCap", "fill"})
        for (const std::string &n : withStates(std::string("Scroller-") + part + "-", "DNP")) pieces.push_back(n);
    for (const std::string &n : withStates("Scroller_Vertical-fill-", "DNP")) pieces.push_back(n);
    for (const char *n : {"ScrollerTrack_fill", "ScrollerTrack_Vertical-fill", "ScrollBar_noArrow_L", "ScrollBar_noArrow_T"})
        pieces.push_back(n);
    std::vector<std::string> out;
    for (const char *look : {"HUD-", "Dark-", "Light-"})
        for (const std::string &piece : pieces) out.push_back(look + piece);
    return out;
}

const char *const kAlbumKinds[] = {"album", "smartAlbum", "folder", "library", "events", "event", "roll", "cal",
                                   "flag", "people", "places", "book", "calendar", "card", "printer", "slideshow",
                                   "camera", "cd", "minibox", "sharedAlbum", "sharedSmartAlbum", "sharedPhotos",
                                   "sharedLibrary-locked", "sharedLibrary-off", "subscribedAlbum", "subscriptions",
                                   "trash-empty", "trash-full", "trash-eject"};

// The source list's album icons: each kind small and large, and the last
// import's large one.
std::vector<std::string> sourceListIcons() {
    std::vector<std::string> out = {"sl-icon_lastImport"};
    for (const char *kind : kAlbumKinds) {
        out.push_back(std::string("sl-icon-small_") + kind);
        out.push_back(std::string("sl-icon_") + kind);
    }
    return out;
}

// A place row's add and remove buttons: plain, under the pointer, pressed.
std::vector<std::string> placeRowButtonArt() {
    std::vector<std::string> out = withStates("location-sheet-add-", "NHP");
    for (const std::string &n : withStates("location-sheet-remove-", "NHP")) out.push_back(n);
    return out;
}

// The scaled scroller's arrows (normal, pressed, dimmed), arrowless ends,
// knob caps and middles (normal, dimmed) and tracks.
std::vector<std::string> scaledScrollerArt() {
    std::vector<std::string> out;
    for (const char *arrow : {"LL", "TT", "RR", "BB", "LR", "TB", "RR2", "BB2"})
        for (const std::string &n : withStates(std::string("ScrollBar_Arrow_") + arrow + "-", "NPD")) out.push_back(n);
    for (const char *part : {"Scroller-leftCap-", "Scroller-topCap-", "Scroller-rightCap-", "Scroller-bottomCap-",
                             "Scroller-fill-", "Scroller_Vertical-fill-"})
        for (const std::string &n : withStates(part, "ND")) out.push_back(n);
    // The horizontal track's name is spelled so in the art's names.
    for (const char *n : {"ScrollBar_noArrow_L", "ScrollBar_noArrow_T", "ScrollerTrack_fil", "ScrollerTrack_Vertical-fill"})
        out.push_back(n);
    return out;
}

const char *const kHUDScrollbarPieces[] = {
    "hud_ScrollTrack",         "hud_ScrollTogetherUp", "hud_ScrollTogetherUpPressed", "hud_ScrollApartUp",
    "hud_ScrollApartUpPressed", "hud_ScrollDown",       "hud_ScrollDownPressed",       "hud_ScrollTogetherTop",
    "hud_ScrollThumbTop",      "hud_ScrollThumbMiddle", "hud_ScrollThumbBottom"};

// The heads-up scroll bar's pieces, vertical ("") or horizontal ("-horiz").
std::vector<std::string> hudScrollbarArt(const char *turn) {
    std::vector<std::string> out;
    for (const char *piece : kHUDScrollbarPieces) out.push_back(std::string(piece) + turn);
    return out;
}

const std::vector<Formed> &formedLookups() {
    static const std::vector<Formed> table = {
        {"Album/AlbumFlags.cpp", "name", sourceListIcons()},
        {"Album/AlbumKinds.cpp", "name", {"event-latestFollowEnabled", "event-latestFollowDisabled"}},
        {"Album/Views/AddAlbum.cpp", "NSSTR(kind->image)",
         {"tools_organize-album", "tools_organize-smartalbum", "tools_organize-slideshow", "tools_organize-book",
          "tools_organize-card", "tools_organize-calendar"}},
        {"Album/Views/CalendarView.cpp", R"(NSSTR((std::string("hud-dateSwitcher_") + side + "-N").c_str()))",
         {"hud-dateSwitcher_left-N", "hud-dateSwitcher_right-N"}},
        {"Album/Views/CalendarView.cpp", R"(NSSTR((std::string("hud-dateSwitcher_") + side + "-P").c_str()))",
         {"hud-dateSwitcher_left-P", "hud-dateSwitcher_right-P"}},
        {"Archive/sourcelist/AlbumViewCell.cpp", "selectionImageName(graphite, large, focused)",
         {"source-selection-N", "source-selection-D", "source-selection-small-N", "source-selection-small-D",
          "source-selection-graphite-N", "source-selection-graphite-D", "source-selection-small-graphite-N",
          "source-selection-small-graphite-D"}},
        {"Archive/window/ArchiveController.cpp", "NSString::stringWithUTF8String(end.image)", {"smaller", "larger"}},
        {"Archive/window/ArchiveNewObjectSheet.cpp", "NSString::stringWithUTF8String(kind->image)",
         {"sl-icon-small_album", "sl-icon-small_smartAlbum", "sl-icon-small_book", "sl-icon-small_slideshow",
          "sl-icon-small_calendar", "sl-icon-small_card"}},
        {"Archive/window/ArchiveRatingCommands.cpp", R"(NSString::stringWithFormat("bezel-ranking_%d"_ns, rank))",
         {"bezel-ranking_0", "bezel-ranking_1", "bezel-ranking_2", "bezel-ranking_3", "bezel-ranking_4",
          "bezel-ranking_5"}},
        {"Book/Editor/KRBookShelf.cpp", "NSString::stringWithUTF8String(image)",
         {"button_bookpages-H", "button_bookpages-N", "button_bookphotos-H", "button_bookphotos-N"}},
        {"Book/Editor/KRBookToolbars.cpp", "name(b.page)", {"tools-btn_bookPage-NH-blue", "tools-btn_bookPage-N"}},
        {"Book/Editor/KRBookToolbars.cpp", "name(b.pagePressed)", {"tools-btn_bookPage-PH-blue", "tools-btn_bookPage-P"}},
        {"Book/Editor/KRBookToolbars.cpp", "name(b.spread)",
         {"tools-btn_bookSpread-N", "tools-btn_bookSpread-D", "tools-btn_bookSpread-NH-blue"}},
        {"Book/Editor/KRBookToolbars.cpp", "name(b.spreadPressed)",
         {"tools-btn_bookSpread-P", "tools-btn_bookSpread-DH", "tools-btn_bookSpread-PH-blue"}},
        {"Book/Editor/KRBookToolbars.cpp", "name(e.image)",
         {"tools_print-theme", "tools_book-page-bg", "book-frames", "tools_book-page-design"}},
        {"Book/Editor/Views/KRBookView.cpp", "NSString::stringWithUTF8String(art)", {"book_photohud-opacity-bg", "book_photohud-bg"}},
        {"Book/Editor/Views/KRBookView.cpp", "NSString::stringWithUTF8String(name)", {"book_photohud-opacity-bg", "book_photohud-bg"}},
        {"Book/Editor/Views/KRBookView.cpp", "name", {}},
        {"Browser/events/KREventViewDrawing.cpp", "NSString::stringWithUTF8String(name)", {"countBadge1&2", "countBadge3", "countBadge4", "countBadge5"}},
        {"Browser/grid/PhotoViewerDisplayOptions.cpp", "NSString::stringWithUTF8String(open)",
         {"TriangleDownH", "TriangleDownWH"}},
        {"Browser/grid/PhotoViewerDragDrop.cpp", "KRCountBadgeArtName(long(count))",
         {"countBadge1&2", "countBadge3", "countBadge4", "countBadge5"}},
        {"Browser/views/KRThumbViewDrawing.cpp", "KRCountBadgeArtName(n)",
         {"countBadge1&2", "countBadge3", "countBadge4", "countBadge5"}},
        {"Browser/views/PhotoDisplay.cpp", "NSString::stringWithUTF8String(name)",
         {"tools_rotate-CW", "tools_rotate-CCW", "toolbar-faces", "tools_people-review", "event-mergeDown",
          "event-mergeUp", "tools_event-split-smart", "tools_showhide_hide", "tools_showhide_show",
          "tools-btn_peopleDetailThumbs-N", "tools-btn_peopleDetailThumbs-NH", "tools-btn_peopleDetailThumbs-D",
          "tools-btn_peopleDetailThumbs-DH", "tools-btn_peopleDetailThumbs-P", "tools-btn_peopleDetailThumbs-PH",
          "tools-btn_peopleDetailFaces-N", "tools-btn_peopleDetailFaces-NH", "tools-btn_peopleDetailFaces-D",
          "tools-btn_peopleDetailFaces-DH", "tools-btn_peopleDetailFaces-P", "tools-btn_peopleDetailFaces-PH"}},
        {"Edit/Views/EditMgrNavigation.cpp", R"(NSString::stringWithUTF8String("bezel-" + name))",
         {"bezel-right", "bezel-left", "bezel-end", "bezel-beginning", "bezel-loopFromEnd", "bezel-loopFromBeginning"}},
        {"Edit/Views/EditToolPanelLayouts.cpp", "NSString::stringWithUTF8String(glyph)",
         {"tools_rotate-CCW-light", "tools_rotate-CW-light"}},
        {"Edit/Views/KRCropUILayer.cpp", "NSString::stringWithUTF8String(info.image)",
         {"TopEdge", "BottomEdge", "RightEdge", "LeftEdge", "UpperLeft", "UpperRight", "LowerRight", "LowerLeft",
          "Thirds"}},
        {"Location/LocationMenuInfoCell.cpp", "NSString::stringWithUTF8String(name.c_str())", placeRowButtonArt()},
        {"People/completion/PersonCompletionMenuCell.cpp", "NSString::stringWithUTF8String(kind->icon)",
         {"face-icon-placeholder", "face-icon-createNew", "face-icon-ignore"}},
        {"People/grid/KRPeopleDetailHeaderView.cpp", "NSString::stringWithUTF8String(name.c_str())",
         {"event-header", "face-header-KeyFrame", "event-backLeft-N", "event-backMiddle-N", "event-backRight-N",
          "event-backLeft-P", "event-backMiddle-P", "event-backRight-P", "event-backLeft-D", "event-backMiddle-D",
          "event-backRight-D", "event-header-next-N", "event-header-next-P", "event-header-next-D",
          "event-header-prev-N", "event-header-prev-P", "event-header-prev-D"}},
        {"People/grid/KRPeopleView.cpp", "NSString::stringWithUTF8String(name)",
         {"people-frame-infoButton-N", "people-frame-infoButton-P"}},
        {"People/grid/KRPeopleViewDrawing.cpp", "NSString::stringWithUTF8String(KRPeopleCountBadgeName(count))",
         {"countBadge1&2", "countBadge3", "countBadge4", "countBadge5"}},
        // The rotation direction's picture (the mail program's is a file).
        {"Utils/PreferenceWindow.cpp", "S(name.c_str())",
         {"button_rotateCW-N", "button_rotateCCW-N", "rotateCWN", "rotateCCWN"}},
        {"Utils/PreferenceWindow.cpp", "S(pane.image)",
         {"pref-icon_general", "pref-icon_appearance", "pref-icon_events", "pref-icon_sharing", "pref-icon_web",
          "pref-icon_advanced"}},
        {"platform/AppKit/NSAnimationEffect.cpp", "NSString::stringWithUTF8String(name.c_str())",
         {"NSPoof1", "NSPoof2", "NSPoof3", "NSPoof4", "NSPoof5"}},
        {"ui/controls/BeveledControls.cpp", "NSString::stringWithUTF8String(name)", beveledControlArt()},
        // The image cache's sheets: the movie-info glyphs.
        {"ui/controls/ImageCache.cpp", "name", {"glyph-sizeinfo"}},
        {"ui/controls/KRToolbarItem.cpp", R"(NSString::stringWithUTF8String(base + "P"))",
         {"tools-checkboxOn-P", "tools-checkboxOff-P"}},
        {"ui/controls/KRToolbarItem.cpp", R"(NSString::stringWithUTF8String(base + (isEnabled() ? "N" : "D")))",
         {"tools-checkboxOn-N", "tools-checkboxOn-D", "tools-checkboxOff-N", "tools-checkboxOff-D"}},
        // The edit view's toolbar items (their tables hand the names on).
        {"ui/controls/KRToolbarItem.cpp", "alternate",
         {"tools_edit-crop-On", "tools_edit-straighten-On", "tools_edit-redeye-On", "tools_edit-retouch-On",
          "tools-btn_arrowLeft-P", "tools-btn_arrowRight-P", "FS-PreviousButton-P", "FS-NextButton-P",
          "FS-ExitFullScreenButton-P"}},
        {"ui/controls/KRToolbarItem.cpp", "image",
         {"tools_rotate-CCW", "tools_rotate-CW", "tools_edit-crop", "tools_edit-straighten", "tools_edit-enhance",
          "tools_edit-redeye", "tools_edit-retouch", "tools_edit-adjust", "tools-btn_arrowLeft-N",
          "tools-btn_arrowRight-N", "FS-edit-effects", "FS-edit-info", "FS-edit-compare", "HUD-Icon_ZoomOut",
          "HUD-Icon_ZoomIn", "FS-PreviousButton-N", "FS-NextButton-N", "FS-ExitFullScreenButton-N"}},
        {"ui/controls/KRToolbarItem.cpp", "names[i]", {}},
        // The full-screen edit toolbar's labelled buttons and their light twins.
        {"ui/controls/KRToolbarItem.cpp", "name",
         {"tools_rotate-CCW", "tools_rotate-CW", "tools_edit-crop", "tools_edit-crop-On", "tools_edit-straighten",
          "tools_edit-straighten-On", "tools_edit-enhance", "tools_edit-redeye", "tools_edit-redeye-On",
          "tools_edit-retouch", "tools_edit-retouch-On", "tools_edit-adjust", "FS-edit-effects", "FS-edit-info",
          "FS-edit-compare"}},
        {"ui/controls/KRToolbarItem.cpp", R"(NSString::stringWithFormat("%@-light"_ns, name))",
         {"tools_rotate-CCW-light", "tools_rotate-CW-light", "tools_edit-crop-light", "tools_edit-straighten-light",
          "tools_edit-enhance-light", "tools_edit-redeye-light", "tools_edit-retouch-light", "tools_edit-adjust-light",
          "FS-edit-effects-light", "FS-edit-info-light", "FS-edit-compare-light"}},
        {"ui/controls/OurSplitView.cpp", "NSString::stringWithUTF8String(names[0])",
         {"panesplitter-vert-dimple", "panesplitter-dark-vert-dimple"}},
        {"ui/controls/OurSplitView.cpp", "NSString::stringWithUTF8String(names[1])",
         {"panesplitter-vert-bg", "panesplitter-dark-vert-bg"}},
        {"ui/controls/OurSplitView.cpp", "NSString::stringWithUTF8String(names[2])",
         {"panesplitter-horiz-dimple", "panesplitter-dark-horiz-dimple"}},
        {"ui/controls/OurSplitView.cpp", "NSString::stringWithUTF8String(names[3])",
         {"panesplitter-horiz-bg", "panesplitter-dark-horiz-bg"}},
        {"ui/controls/Scrollers.cpp", "NSSTR((std::string(prefix) + kFullScreenImageNames[i]).c_str())",
         fullScreenScrollerArt()},
        {"ui/controls/Scrollers.cpp", "NSSTR(name.c_str())", scaledScrollerArt()},
        {"ui/hud/drawing/KRStretchableImage.cpp", "name", {}},
        {"ui/hud/flip/KRViewFlip.cpp", "NSString::stringWithUTF8String(backgroundArt)",
         {"event-info-BG", "event-info-BG-large"}},
        {"ui/hud/widgets/HUDButtons.h", "name", {}},
        {"ui/hud/widgets/HUDScrollbar.cpp", R"(NSString::stringWithUTF8String((name + "-horiz").c_str()))",
         hudScrollbarArt("-horiz")},
        {"ui/hud/widgets/HUDScrollbar.cpp", "NSString::stringWithUTF8String(name.c_str())", hudScrollbarArt("")},
        {"ui/hud/widgets/HUDTabsAndSwitches.cpp", "NSString::stringWithUTF8String(name)", hudSmallControlArt()},
        {"ui/hud/widgets/HUDTabsAndSwitches.cpp", "artNameForSegment(segment, isPressed(frame, view))", hudTabArt()},
        // The panels' backgrounds: the Effects panel's.
        {"ui/hud/widgets/HUDView.cpp", "name", {"hud-Effects"}},
        {"ui/search/DatePicker.cpp", "NSSTR(imageName)", {"hud-filter_leftArrow-N", "hud-filter_rightArrow-N"}},
        {"ui/search/DatePicker.cpp", "NSSTR(pressedName)", {"hud-filter_leftArrow-P", "hud-filter_rightArrow-P"}},
        {"ui/search/KRHProgressIndicator.cpp", "Ref<NSString>(s)", progressFrames()},
        {"ui/search/KeywordPicker.cpp", "NSString::stringWithFormat(NSSTR(format), '0', state)",
         {"hud-filter_button-0N", "hud-filter_button-0P", "hud-filter_button-0NL", "hud-filter_button-0NR",
          "hud-filter_button-0PL", "hud-filter_button-0PR"}},
        {"ui/search/PopupSearchField.cpp", R"(NSString::stringWithFormat("search_%@-icon"_ns, name))",
         {"search_all-icon", "search_date-icon", "search_keyword-icon", "search_rating-icon", "search_location-icon",
          "search_person-icon"}},
        {"ui/search/PopupSearchField.cpp", R"(NSString::stringWithFormat("search_%@-left-N"_ns, kindName(kind)))",
         {"search_all-left-N", "search_date-left-N", "search_keyword-left-N", "search_rating-left-N",
          "search_location-left-N", "search_person-left-N"}},
    };
    return table;
}

// The size a view lays a picture out at: from the view's own description
// where it gives one, else from the drawing code's frame. 0: stretched
// along that side (any size).
struct Sized {
    std::string name;
    double width, height;
};

std::vector<Sized> sizedArt() {
    std::vector<Sized> out;
    // Source list rows: icons 16 by 16, 20 by 20 with the large appearance;
    // the selection as high as the row (20, 24 large), across its width.
    for (const char *kind : kAlbumKinds) {
        out.push_back({std::string("sl-icon-small_") + kind, 16, 16});
        out.push_back({std::string("sl-icon_") + kind, 20, 20});
    }
    out.push_back({"sl-icon_lastImport", 20, 20});
    for (const char *look : {"", "graphite-"})
        for (const char *focus : {"N", "D"}) {
            out.push_back({std::string("source-selection-small-") + look + focus, 0, 20});
            out.push_back({std::string("source-selection-") + look + focus, 0, 24});
        }
    // The heads-up small controls at the kit's sizes: the stepper 15 by 22,
    // radio buttons 14 square, the switch 28 by 14.
    for (const std::string &name : hudSmallControlArt()) {
        const bool stepper = name.rfind("HUD2-Stepper-", 0) == 0, radio = name.rfind("HUD2-Radio-", 0) == 0;
        out.push_back({name, stepper ? 15.0 : radio ? 14.0 : 28.0, stepper ? 22.0 : 14.0});
    }
    // Crop handles: corners 22 square, edges 5 thick, grid lines 1 thick both ways.
    for (const char *corner : {"UpperLeft", "UpperRight", "LowerLeft", "LowerRight"}) out.push_back({corner, 22, 22});
    for (const char *edge : {"TopEdge", "BottomEdge"}) out.push_back({edge, 0, 5});
    for (const char *edge : {"LeftEdge", "RightEdge"}) out.push_back({edge, 5, 0});
    out.push_back({"Thirds", 1, 1});
    // The window's thumbnail size ends: 16-point buttons.
    out.push_back({"smaller", 16, 16});
    out.push_back({"larger", 16, 16});
    // Heads-up pop-ups 28 wide; the search strip 25 by 25; the resize grip 16 square.
    for (const std::string &n : withStates("HUD2-Popup-", "NPD")) out.push_back({n, 28, 0});
    out.push_back({"HUD2-SearchField", 25, 25});
    out.push_back({"SVWindowResizeControl", 16, 16});
    // The place map popup's buttons and the event panel's arrows: 20-point buttons.
    for (const char *b : {"location_enlargeMap-button.png", "location_shrinkMap-button.png",
                          "location_zoomIn-button.png", "location_zoomOut-button.png", "event-info-arrowLeft-N",
                          "event-info-arrowLeft-D", "event-info-arrowRight-N", "event-info-arrowRight-D"})
        out.push_back({b, 20, 20});
    // The heads-up tab segments: 23 points tall, the ends 37 wide, the inner ones 39.
    for (const std::string &n : hudTabArt())
        out.push_back({n, n.find("-Middle-") != std::string::npos ? 39.0 : 37.0, 23});
    // The movie-info glyphs: three squares, the strip's as high as the 18-point strip.
    out.push_back({"glyph-sizeinfo", 54, 18});
    // A place row's buttons: 12-point squares.
    for (const std::string &n : placeRowButtonArt()) out.push_back({n, 12, 12});
    // The heads-up scroll bar, 13 points across: its decrement arrow as long
    // as its 21-point part, its increment arrow its 14-point part.
    for (const char *piece : kHUDScrollbarPieces) {
        const std::string p = piece;
        const double along = p.find("Up") != std::string::npos ? 21 : p.find("Down") != std::string::npos ? 14 : 0;
        out.push_back({p, 13, along});
        out.push_back({p + "-horiz", along, 13});
    }
    // The scaled scroller's arrows fill the platform's 15-point square arrow
    // parts; its knob is as wide as the knob's caps: the scroller's 15 points.
    for (const char *arrow : {"LL", "RR", "LR", "RR2", "TT", "BB", "TB", "BB2"})
        for (const std::string &n : withStates(std::string("ScrollBar_Arrow_") + arrow + "-", "NPD")) out.push_back({n, 15, 15});
    for (const char *cap : {"Scroller-leftCap-", "Scroller-rightCap-"})
        for (const std::string &n : withStates(cap, "ND")) out.push_back({n, 0, 15});
    for (const char *cap : {"Scroller-topCap-", "Scroller-bottomCap-"})
        for (const std::string &n : withStates(cap, "ND")) out.push_back({n, 15, 0});
    // The library list's header handle, as the header cell draws its own.
    out.push_back({"SplitterHandle", 15, 17});
    // The print editor's product art: the cover thumbnail's mask and the boards beside it.
    for (const char *n : {"book-hardcoverLarge-thumbmask.tiff", "book-hardcoverLarge_inside-thumb.tiff",
                          "book-hardcoverLarge_inside_branded-thumb.tiff"})
        out.push_back({n, 128, 96});
    return out;
}

class NamedArtTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("KR_RESOURCES_DIR", KR_SOURCE_DIR "/resources", 1);
        setenv("TZ", "UTC", 1);
        setenv("LC_ALL", "C", 1);
    }
    static bool drawn(const std::string &name) { return !!NSImage::imageNamed(NSString::stringWithUTF8String(name)); }
};

TEST_F(NamedArtTest, TheSourcesAreScanned) {
    const Lookups lookups = readLookups();
    // Names of the source list, the edit view and the print editor that the scan must find.
    for (const char *name : {"sl-status_stop", "FS-raw_badge", "redWarning", "lq", "button_addalbum-N"})
        EXPECT_EQ(lookups.names.count(name), 1u) << name;
    EXPECT_GT(lookups.names.size(), 200u);
}

TEST_F(NamedArtTest, EveryNameTheSourcesSpellOutIsDrawn) {
    for (const auto &[name, files] : readLookups().names)
        EXPECT_TRUE(drawn(name)) << "no art for \"" << name << "\", looked up in " << *files.begin();
}

TEST_F(NamedArtTest, EveryNameMadeAtRunTimeIsListedAndDrawn) {
    std::set<std::pair<std::string, std::string>> listed;
    for (const Formed &f : formedLookups()) {
        listed.insert({f.file, f.expression});
        for (const std::string &name : f.names)
            EXPECT_TRUE(drawn(name)) << "no art for \"" << name << "\", made in " << f.file;
    }
    for (const auto &site : readLookups().formed)
        EXPECT_EQ(listed.count(site), 1u) << site.first << " looks up a name made at run time (" << site.second
                                          << "): list the names it makes in this test's table";
}

TEST_F(NamedArtTest, ArtHasTheSizeItsViewLaysItOutAt) {
    for (const Sized &s : sizedArt()) {
        Ref<NSImage> image = NSImage::imageNamed(NSString::stringWithUTF8String(s.name));
        if (!image) {
            ADD_FAILURE() << "no art for \"" << s.name << "\"";
            continue;
        }
        const NSSize size = image->size();
        if (s.width) {
            EXPECT_EQ(size.width, s.width) << s.name;
        }
        if (s.height) {
            EXPECT_EQ(size.height, s.height) << s.name;
        }
    }
}

}  // namespace
