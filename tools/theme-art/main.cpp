// Draws the application's own themes: theme-art <descriptions folder> <output folder>.
// Every "*.json" of the descriptions folder describes one theme bundle, or
// the theme globals when its "bundle" ends in ".KRCommon"; the output folder
// gets "<bundle>.KRBookTheme" with Contents/Info.plist, the two property
// lists Implementation.plist and DesignPrototype.plist, the string table
// en.lproj/Localizable.strings and the theme's art as PNG files, each with a
// "_screen" variant at half the size. Art is our own, drawn from its
// description (ThemeArt.h) at the production resolution when it is sized in
// points. A description's "textStyles" (ThemeStyles.h), "frames"
// (ThemeFrames.h) and "previews" (ThemePreviews.h) add the theme's text
// styles, its frames, mattes, masks and textures, and the pictures the theme
// sheets show. A description with "shared" instead of "bundle" lists
// art of every theme: each is written as a TIFF file named by its "name"
// under the output folder's "Shared" (the maker's logos "Swatches/logo-…").
// A description's "designs" become the prototype's page designs and the
// settings' page sequence (see "Page designs" below). A file whose bytes are
// already right is not rewritten.
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/CoreGraphics.h"
#include "platform/Graphics/KRPixelBuffer.h"
#include "tools/common/GeneratedFiles.h"
#include "tools/theme-art/ThemeArt.h"
#include "tools/theme-art/ThemeFrames.h"
#include "tools/theme-art/ThemePreviews.h"
#include "tools/theme-art/ThemeStyles.h"

#include <nlohmann/json.hpp>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

using generated::settle;
using generated::temporaryFor;
using generated::writeText;

// ---- Property lists from JSON values

id objectOf(const json &value) {
    if (value.is_boolean()) return NSNumber::numberWithBool(value.get<bool>());
    if (value.is_number_integer()) return NSNumber::numberWithLongLong(value.get<long long>());
    if (value.is_number()) return NSNumber::numberWithDouble(value.get<double>());
    if (value.is_string()) return NSString::stringWithUTF8String(value.get<std::string>());
    if (value.is_array()) {
        Ref<NSMutableArray> array = NSMutableArray::array();
        for (const json &v : value) array->addObject(objectOf(v));
        return array;
    }
    Ref<NSMutableDictionary> dictionary = NSMutableDictionary::dictionary();
    for (auto it = value.begin(); it != value.end(); ++it)
        dictionary->setObject(objectOf(it.value()), NSString::stringWithUTF8String(it.key()));
    return dictionary;
}

// A dictionary or a list as a property-list file.
bool writePlist(const std::string &path, const json &value) {
    fs::create_directories(fs::path(path).parent_path());
    const std::string temp = temporaryFor(path);
    const id object = objectOf(value);
    const Ref<NSString> file = NSString::stringWithUTF8String(temp);
    bool written = false;
    if (auto dictionary = kr_cast<NSDictionary>(object)) written = dictionary->writeToFile(file, false);
    else if (auto list = kr_cast<NSArray>(object)) written = list->writeToFile(file, false);
    return written && settle(temp, path);
}

std::string quoted(const std::string &text) {
    std::string out = "\"";
    for (char ch : text) out += ch == '"' || ch == '\\' ? std::string("\\") + ch : std::string(1, ch);
    return out + "\"";
}

bool writeStrings(const std::string &path, const json &strings) {
    std::string text;
    for (auto it = strings.begin(); it != strings.end(); ++it)
        text += quoted(it.key()) + " = " + quoted(it.value().get<std::string>()) + ";\n";
    return writeText(path, text);
}

// ---- Art

using generated::Colour;
using generated::colourOf;

void addNoise(CGContextRef c, const json &noise, size_t w, size_t h) { generated::addNoise(c, noise, w, h, 0.05); }

enum class Format { PNG, TIFF };

// The context's premultiplied A, R, G, B bytes as an RGBA TIFF with straight
// alpha, written by libtiff (no date or profile, so the same pixels give the
// same bytes).
bool writeTIFF(CGContextRef c, size_t w, size_t h, const std::string &path) {
    const auto *pixels = static_cast<const uint8_t *>(CGBitmapContextGetData(c));
    const size_t stride = CGBitmapContextGetBytesPerRow(c);
    TIFF *tiff = pixels ? TIFFOpen(path.c_str(), "w") : nullptr;
    if (!tiff) return false;
    const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(h));
    std::vector<uint8_t> row(w * 4);
    bool ok = true;
    for (size_t y = 0; y < h && ok; ++y) {
        const uint8_t *p = pixels + y * stride;
        for (size_t x = 0; x < w; ++x, p += 4) {
            const unsigned a = p[0];
            for (int k = 0; k < 3; ++k) row[x * 4 + size_t(k)] = uint8_t(a ? std::min(255u, (p[k + 1] * 255u + a / 2) / a) : 0);
            row[x * 4 + 3] = uint8_t(a);
        }
        ok = TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) == 1;
    }
    TIFFClose(tiff);
    return ok;
}

bool drawArt(const json &art, const std::string &path, double scale, Format format = Format::PNG) {
    const theme_art::PixelSize wanted = theme_art::pixelSizeOf(art);
    const auto size = KRCheckedPixelBufferSize(std::max(1.0, std::round(wanted.width * scale)),
                                               std::max(1.0, std::round(wanted.height * scale)), 4);
    if (!size) return false;  // a description too large to draw
    const size_t w = size->width, h = size->height;
    CGContextRef c = KRCreateCheckedBitmapContext(double(w), double(h));
    if (!c) return false;
    theme_art::drawArtContent(c, art, double(w), double(h), wanted.perPoint * double(w) / wanted.width);
    if (art.contains("noise")) addNoise(c, art.at("noise"), w, h);
    fs::create_directories(fs::path(path).parent_path());
    const std::string temp = temporaryFor(path);
    bool ok = false;
    if (format == Format::TIFF) {
        ok = writeTIFF(c, w, h, temp);
    } else if (CGImageRef image = CGBitmapContextCreateImage(c)) {
        ok = KRImageWritePNGFile(image, temp.c_str());
        CGImageRelease(image);
    }
    CGContextRelease(c);
    if (!ok) std::remove(temp.c_str());
    return ok && settle(temp, path);
}

// ---- Page designs
//
// A description's "designs" lays out the prototype's pages: "size" (the page
// in points), "margin" and "gap" (points), "masters" (background designs:
// "tag" and the art "background" they show, laid at the art's size in
// points from the page's lower left corner and repeated beyond it, never
// stretched, with "tiled"; the pages of type "Cover" lie on the master
// with "cover", which the settings offer as the covers' backgrounds: its
// art is the cover sheet's) and "pages", each a "tag", a
// "type", the "master" it lies on, a "grid" of photo holes (columns, rows)
// filling the page within the margin (or the rectangle "within" names) and
// "holes" as rectangles (x, y, width, height in points from the lower left),
// "texts" as the rectangles of its text boxes (empty until the user types
// into them, so nothing of theirs is printed before), "title" as the
// rectangle of the box that holds the project's title (a cover's, waiting
// for the user's text like the others), the designs of one
// hole "fewer" and
// "more", its "alternatives" (designs of the same holes turned the other
// way, each "hidden") and a month grid ("calendar": columns, rows, the
// cells' padding and the "title" band over it, its height and text style)
// filling the page within the margin, or a contact sheet ("contact": photo
// and caption cells, see contactSheetOf); "first", "cycle" and "last" name
// the fill's sequence.
// Designs with "like" are those of the description of that bundle name, with
// the keys given beside it (a page size, say) in place of its own.
// The visible designs are the pages not hidden; their types in order are the
// page types.

json hole(double x, double y, double w, double h) {
    return {{"Class", "KRImageElement"}, {"X", x + w / 2}, {"Y", y + h / 2}, {"Width", w}, {"Height", h}};
}

// The grid's holes filling the rectangle (x, y, width, height) within the margin.
void addGrid(json &holes, const json &designs, const json &grid, double x, double y, double W, double H) {
    const double margin = designs.value("margin", 0.0), gap = designs.value("gap", 0.0);
    const int columns = grid.at(0), rows = grid.at(1);
    if (columns <= 0 || rows <= 0) return;
    const double w = (W - 2 * margin - (columns - 1) * gap) / columns;
    const double h = (H - 2 * margin - (rows - 1) * gap) / rows;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)  // top row first, left to right
            holes.push_back(hole(x + margin + c * (w + gap), y + H - margin - (r + 1) * h - r * gap, w, h));
}

// The page's holes: its rectangles, then its grid over the page or the
// rectangle "within" names (a panel of a folded card, say).
json holesOf(const json &designs, const json &page) {
    json holes = json::array();
    for (const json &r : page.value("holes", json::array())) holes.push_back(hole(r.at(0), r.at(1), r.at(2), r.at(3)));
    if (!page.contains("grid")) return holes;
    const json within = page.value("within", json::array({0.0, 0.0, designs.at("size").at(0), designs.at("size").at(1)}));
    addGrid(holes, designs, page.at("grid"), within.at(0), within.at(1), within.at(2), within.at(3));
    return holes;
}

// The band a month grid leaves at the top of the page for its title (the
// grid's "title": the band's "height" in points), 0 without one.
double titleBandOf(const json &calendar) {
    return calendar.contains("title") ? calendar.at("title").value("height", 0.0) : 0.0;
}

// A month grid filling the page within the margin, below its title's band:
// "columns" x "rows" day cells, each number inset by "padding".
json calendarOf(const json &designs, const json &calendar) {
    const double W = designs.at("size").at(0), H = designs.at("size").at(1);
    const double margin = designs.value("margin", 0.0), padding = calendar.value("padding", 0.0);
    const int columns = calendar.at("columns"), rows = calendar.at("rows");
    const double w = W - 2 * margin, h = H - 2 * margin - titleBandOf(calendar);
    return {{"Class", "KRCalendarElement"},
            {"X", W / 2},
            {"Y", margin + h / 2},
            {"Width", w},
            {"Height", h},
            {"NumberOfColumns", columns},
            {"NumberOfRows", rows},
            {"CellPrototype",
             {{"Class", "KRCalendarElementCell"},
              {"Width", w / columns},
              {"Height", h / rows},
              {"CellPaddingLeft", padding},
              {"CellPaddingRight", padding},
              {"CellPaddingTop", padding},
              {"CellPaddingBottom", padding},
              // The day's own text waits for the user: a placeholder, never printed.
              {"DayContent", {{"Class", "KRTextElement"}, {"RequiresUserEdit", true}}}}}};
}

// The month grid's title: a box over the band above the grid, in the title's
// "style", showing the month and year the grid shows.
json monthTitleOf(const json &designs, const json &calendar) {
    const double W = designs.at("size").at(0), H = designs.at("size").at(1);
    const double margin = designs.value("margin", 0.0), band = titleBandOf(calendar);
    return {{"Class", "KRTextElement"}, {"X", W / 2},       {"Y", H - margin - band / 2},
            {"Width", W - 2 * margin},   {"Height", band}, {"SmartText", "MonthNameAndYear"},
            {"TextStyle", calendar.at("title").at("style")}};
}

// A contact sheet filling the page within the margin: "columns" x "rows"
// cells the designs' gap apart, each a photo above its caption (the caption
// its photo has in the library, in the text style "caption"), the photo
// taking "photo" of the cell's height (0.8 when not given).
json contactSheetOf(const json &designs, const json &contact) {
    const double W = designs.at("size").at(0), H = designs.at("size").at(1);
    const double margin = designs.value("margin", 0.0), gap = designs.value("gap", 0.0);
    json caption = {{"Class", "KRTextElement"}, {"LinkedText", "Caption"}};
    if (contact.contains("caption")) caption["TextStyle"] = contact.at("caption");
    return {{"Class", "KRGridElement"},
            {"X", W / 2},
            {"Y", H / 2},
            {"Width", W - 2 * margin},
            {"Height", H - 2 * margin},
            {"NumberOfColumns", contact.at("columns")},
            {"NumberOfRows", contact.at("rows")},
            {"HorizontalCellSpacing", gap},
            {"VerticalCellSpacing", gap},
            {"CellPrototype",
             {{"Class", "KRContactSheetElementCell"},
              {"ImageElement", {{"Class", "KRImageElement"}}},
              {"TextElement", caption},
              {"ImagePercentage", contact.value("photo", 0.8)}}}};
}

int contactCellCount(const json &page) {
    if (!page.contains("contact")) return 0;
    return page.at("contact").at("columns").get<int>() * page.at("contact").at("rows").get<int>();
}

// A text box waiting for the user's text: its placeholder shows on screen, never in print.
json textBox(const json &r) {
    const double x = r.at(0), y = r.at(1), w = r.at(2), h = r.at(3);
    return {{"Class", "KRTextElement"}, {"X", x + w / 2}, {"Y", y + h / 2}, {"Width", w}, {"Height", h},
            {"RequiresUserEdit", true}};
}

bool isCoverMaster(const json &master) { return master.value("cover", false); }

// The master a page lies on: a cover's master for a cover page, else its own.
json masterOf(const json &designs, const json &page) {
    if (page.at("type") == "Cover")
        for (const json &master : designs.value("masters", json::array()))
            if (isCoverMaster(master)) return master.at("tag");
    return page.value("master", json());
}

json designPage(const json &designs, const json &page) {
    const json holes = holesOf(designs, page);
    json elements = holes;
    if (page.contains("title")) {
        json title = textBox(page.at("title"));
        title["BookTitle"] = true;
        elements.push_back(title);
    }
    for (const json &r : page.value("texts", json::array())) elements.push_back(textBox(r));
    if (page.contains("calendar")) {
        const json &calendar = page.at("calendar");
        elements.push_back(calendarOf(designs, calendar));
        if (titleBandOf(calendar) > 0) elements.push_back(monthTitleOf(designs, calendar));
    }
    if (page.contains("contact")) elements.push_back(contactSheetOf(designs, page.at("contact")));
    json out = {{"PageDesignTag", page.at("tag")},
                {"PageType", page.at("type")},
                {"HoleCount", holes.size() + contactCellCount(page)},
                {"Elements", elements}};
    const json master = masterOf(designs, page);
    if (!master.is_null()) out["BackgroundPage"] = master;
    if (page.contains("fewer")) out["DecreasedHoleCountPage"] = page.at("fewer");
    if (page.contains("more")) out["IncreasedHoleCountPage"] = page.at("more");
    if (page.contains("alternatives")) out["AlternativePages"] = page.at("alternatives");
    return out;
}

json masterPage(const json &theme, const json &master) {
    json out = {{"PageDesignTag", master.at("tag")},
                {"BackgroundImage", master.at("background").get<std::string>() + ".png"},
                {"Elements", json::array()}};
    if (!master.value("tiled", false)) return out;
    for (const json &art : theme_art::artForPages(theme))
        if (art.at("name") == master.at("background") && art.contains("points")) {
            out["BackgroundMethod"] = "BackgroundTile";
            out["BackgroundTileWidth"] = art.at("points").at(0);
            out["BackgroundTileHeight"] = art.at("points").at(1);
        }
    return out;
}

// ---- The page frame on a hardcover's cover sheets
//
// A hardcover's cover sheets lay its cover cloth (a cover master's art)
// across both covers and the spine and draw the covers and flaps over it
// without backgrounds of their own, so the frame the inside pages' art draws
// around a page would be lost there. In such a theme the front and back
// covers' designs carry that frame as an element of their own: the art
// "PageFrame", the frame's shapes (borders and bands) of the inside master's
// art on a clear ground, a locked background element over the page and its
// bleed, so the frame lies where the cover lies on either sheet. The
// photowrap shows a cover from the wrap's 27 points of board above its foot
// (the back cover also from as far in from its outer side), so the frame's
// borders and bands move in, keeping their spacing and widths, until the
// outermost lies the wrap in from the page's edge, where both sheets show
// it: a band along a side moves off it, a band across the page comes in at
// both ends as a border does. The flaps beside the covers on the jacket
// carry the same frame round the flap, the art "FlapFrame": the flap's width
// by the page's height and the bleed about the flap's middle, where the
// flap's text is centred already, so the text keeps its place (a flap's
// elements are centred on the flap by their bounds).

constexpr const char *kPageFrame = "PageFrame", *kFlapFrame = "FlapFrame";
constexpr double kWrap = 27;

bool isFrontOrBackCover(const json &page) {
    const std::string type = page.at("type");
    return type == "Cover" || type == "End";
}

bool isFlap(const json &page) { return page.at("type") == "Flap"; }

bool isFrameShape(const json &shape) { return shape.contains("border") || shape.contains("rect"); }

const json *artNamed(const json &arts, const json &name) {
    for (const json &art : arts)
        if (art.at("name") == name) return &art;
    return nullptr;
}

// The flap's width on the jacket: 342 points, the extra-large book's 404.
double flapWidthOf(const json &theme) {
    const json implementation = theme.value("implementation", json::object());
    return implementation.value("ProductType", std::string()) == "ExtraLargeHardcoverBook" ? 404 : 342;
}

// How far in from the art's nearest edge the frame's shape lies, in points.
double insetOf(const json &shape, const json &points) {
    if (shape.contains("border")) return shape.at("border").get<double>();
    const json &r = shape.at("rect");
    const double W = points.at(0), H = points.at(1), x = r.at(0).get<double>() * W, y = r.at(1).get<double>() * H;
    return std::min({x, W - x - r.at(2).get<double>() * W, y, H - y - r.at(3).get<double>() * H});
}

// A band's extent from lo to hi along a side of the art's length, moved by d
// towards the middle as a border moves: within one half it keeps its width,
// across the middle each end comes in by d.
std::pair<double, double> movedIn(double lo, double hi, double length, double d) {
    if (hi <= length / 2) return {lo + d, hi + d};
    if (lo >= length / 2) return {lo - d, hi - d};
    return {lo + d, hi - d};
}

// The frame's shape moved d points in on an art of the given size.
json movedShape(json shape, const json &points, double d) {
    if (shape.contains("border")) shape["border"] = shape.at("border").get<double>() + d;
    if (!shape.contains("rect")) return shape;
    const json &r = shape.at("rect");
    const double W = points.at(0), H = points.at(1), x = r.at(0).get<double>() * W, y = r.at(1).get<double>() * H;
    const auto [x0, x1] = movedIn(x, x + r.at(2).get<double>() * W, W, d);
    const auto [y0, y1] = movedIn(y, y + r.at(3).get<double>() * H, H, d);
    shape["rect"] = {x0 / W, y0 / H, (x1 - x0) / W, (y1 - y0) / H};
    return shape;
}

// The frame's shapes of a theme whose covers lie on a cloth (a cover
// master's art without the panels a softcover's cover art draws each page's
// frame in) as the inside art draws them, and the points they "move" in to
// the wrap; null without a frame. Its "points" are the inside art's, its
// "bleed" the art's margin past the page.
json coverFrame(const json &theme) {
    if (!theme.contains("designs")) return nullptr;
    const json arts = theme_art::artForPages(theme);
    const json *cloth = nullptr, *inside = nullptr;
    for (const json &master : theme.at("designs").value("masters", json::array())) {
        const json *art = artNamed(arts, master.at("background"));
        if (isCoverMaster(master) && art && !art->contains("panels")) cloth = art;
        if (!isCoverMaster(master) && !inside) inside = art;
    }
    if (!cloth || !inside) return nullptr;
    const double bleed = inside->value("page", json::object()).value("bleed", 0.0);
    json shapes = json::array();
    double outermost = kWrap + bleed;
    for (const json &shape : inside->value("shapes", json::array()))
        if (isFrameShape(shape)) {
            shapes.push_back(shape);
            outermost = std::min(outermost, std::max(0.0, insetOf(shape, inside->at("points"))));
        }
    if (shapes.empty()) return nullptr;
    json frame = {
        {"points", inside->at("points")}, {"shapes", shapes}, {"bleed", bleed}, {"move", kWrap + bleed - outermost}};
    if (inside->contains("dpi")) frame["dpi"] = inside->at("dpi");
    return frame;
}

// The frame's art of the given size in points, its shapes moved in.
json frameArt(const json &frame, const char *name, const json &points) {
    json shapes = json::array();
    for (const json &shape : frame.at("shapes")) shapes.push_back(movedShape(shape, points, frame.at("move")));
    json art = {{"name", name}, {"points", points}, {"shapes", shapes}};
    if (frame.contains("dpi")) art["dpi"] = frame.at("dpi");
    return art;
}

// The covers' and the flaps' frame art, none without a frame.
json frameArtOf(const json &theme) {
    const json frame = coverFrame(theme);
    if (frame.is_null()) return json::array();
    const double bleed = frame.at("bleed"), H = theme.at("designs").at("size").at(1);
    return {frameArt(frame, kPageFrame, frame.at("points")),
            frameArt(frame, kFlapFrame, {flapWidthOf(theme) + 2 * bleed, H + 2 * bleed})};
}

json frameElement(const char *name, double x, double y, const json &points) {
    return {{"Class", "KRArtElement"},
            {"Image", std::string(name) + ".png"},
            {"X", x},
            {"Y", y},
            {"Width", points.at(0)},
            {"Height", points.at(1)},
            {"BackgroundElement", true},
            {"IsLocked", true}};
}

// The frame a design carries under its elements: a cover's over the page, a
// flap's over the flap; null for other designs or without a frame.
json frameElementOf(const json &theme, const json &page, const json &art) {
    if (art.empty()) return nullptr;
    const json &designs = theme.at("designs");
    const double W = designs.at("size").at(0), H = designs.at("size").at(1);
    if (isFrontOrBackCover(page)) return frameElement(kPageFrame, W / 2, H / 2, art.at(0).at("points"));
    if (isFlap(page)) return frameElement(kFlapFrame, flapWidthOf(theme) / 2, H / 2, art.at(1).at("points"));
    return nullptr;
}

// The prototype with the designs' pages, masters first.
json prototypeOf(const json &theme) {
    json prototype = theme.value("prototype", json::object());
    if (!theme.contains("designs")) return prototype;
    const json &designs = theme.at("designs");
    prototype["Width"] = designs.at("size").at(0);
    prototype["Height"] = designs.at("size").at(1);
    const json frames = frameArtOf(theme);
    json pages = json::array();
    for (const json &master : designs.value("masters", json::array())) pages.push_back(masterPage(theme, master));
    for (const json &page : designs.at("pages")) {
        json design = designPage(designs, page);
        if (json frame = frameElementOf(theme, page, frames); !frame.is_null())
            design["Elements"].insert(design["Elements"].begin(), frame);
        pages.push_back(design);
    }
    prototype["Pages"] = pages;
    return prototype;
}

// The settings with the designs' page size (the project's), sequence,
// visible designs, page types and masters (the covers' apart).
json implementationOf(const json &theme) {
    json implementation = theme.value("implementation", json::object());
    if (!theme.contains("designs")) return implementation;
    const json &designs = theme.at("designs");
    json visible = json::array(), types = json::array(), masters = json::array(), covers = json::array();
    for (const json &page : designs.at("pages")) {
        if (page.value("hidden", false)) continue;  // an alternative, offered only in place of its design
        visible.push_back(page.at("tag"));
        if (std::find(types.begin(), types.end(), page.at("type")) == types.end()) types.push_back(page.at("type"));
    }
    for (const json &master : designs.value("masters", json::array()))
        (isCoverMaster(master) ? covers : masters).push_back(master.at("tag"));
    implementation["ProductWidth"] = designs.at("size").at(0);
    implementation["ProductHeight"] = designs.at("size").at(1);
    implementation["VisiblePageDesigns"] = visible;
    implementation["PageTypes"] = types;
    implementation["MasterBackgrounds"] = masters;
    if (!covers.empty()) implementation["MasterCoverBackgrounds"] = covers;
    implementation["DefaultFirstPages"] = designs.value("first", json::array());
    implementation["DefaultCyclePages"] = designs.value("cycle", json::array());
    implementation["DefaultLastPages"] = designs.value("last", json::array());
    return implementation;
}

// The rectangles of shared designs lie within the margin of the description
// they come from; under a margin of its own a theme has them laid within
// that: the box inside the old margin stretched onto the box inside the new.
// A grid's "within" keeps its own edges' margin: its inside is what moves.
void refitToMargin(json &designs, double from) {
    const double to = designs.value("margin", from);
    if (to == from) return;
    const double W = designs.at("size").at(0), H = designs.at("size").at(1);
    const double kx = (W - 2 * to) / (W - 2 * from), ky = (H - 2 * to) / (H - 2 * from);
    // r shrunk by `inside` on every side, refitted, grown by `outside`.
    auto refit = [&](json &r, double inside, double outside) {
        const double x = r.at(0).get<double>() + inside, y = r.at(1).get<double>() + inside;
        const double w = r.at(2).get<double>() - 2 * inside, h = r.at(3).get<double>() - 2 * inside;
        r = {to + (x - from) * kx - outside, to + (y - from) * ky - outside, w * kx + 2 * outside,
             h * ky + 2 * outside};
    };
    for (json &page : designs.at("pages")) {
        for (const char *key : {"holes", "texts"})
            if (page.contains(key))
                for (json &r : page.at(key)) refit(r, 0, 0);
        if (page.contains("title")) refit(page.at("title"), 0, 0);
        if (page.contains("within")) refit(page.at("within"), from, to);
    }
}

// The theme with the designs its "like" names laid under its own keys; the
// named description must have designs of its own (no chains).
json withSharedDesigns(json theme, const fs::path &folder) {
    if (!theme.contains("designs") || !theme.at("designs").contains("like")) return theme;
    json own = theme.at("designs");
    const std::string name = own.at("like").get<std::string>();
    if (name.empty() || name.find('/') != std::string::npos || name.front() == '.')
        throw std::runtime_error("designs like \"" + name + "\": no description's name");
    std::ifstream in(folder / (name + ".json"));
    json designs = json::parse(in).at("designs");
    if (designs.contains("like")) throw std::runtime_error("designs like \"" + name + "\", itself shared");
    own.erase("like");
    designs.erase("legacyName");  // the old pages' name is each theme's own
    const double margin = designs.value("margin", 0.0);
    designs.update(own);
    refitToMargin(designs, margin);
    theme["designs"] = designs;
    return theme;
}

// Old books name their pages "Page-<name><layout>": a description's
// "legacyName" (the name the old pages of the design its theme replaces
// carry) and "legacyPages" (the old layouts, each laid out as a page above
// with the layout as its tag) add the hidden designs an old book converts onto.
json withLegacyPages(json theme) {
    if (!theme.contains("designs") || !theme.at("designs").contains("legacyName")) return theme;
    json &designs = theme["designs"];
    const std::string name = designs.at("legacyName").get<std::string>();
    for (json page : designs.value("legacyPages", json::array())) {
        page["tag"] = "Page-" + name + page.at("tag").get<std::string>();
        page["hidden"] = true;
        designs["pages"].push_back(page);
    }
    return theme;
}

// ---- One bundle

// The settings, the prototype and the strings with the theme's text styles,
// frames and previews.
struct BundleContents {
    json implementation, prototype, strings, previews;
};

BundleContents contentsOf(const json &theme) {
    BundleContents contents{implementationOf(theme), prototypeOf(theme), theme.value("strings", json::object()), {}};
    theme_art::addStyleSettings(contents.implementation, theme);
    theme_art::addFrameSettings(contents.implementation, theme);
    theme_art::dressElements(contents.prototype, theme);
    theme_art::styleElements(contents.prototype, theme);
    theme_art::addStyleStrings(contents.strings, theme);
    contents.previews = theme_art::previewArtOf(theme, contents.prototype, contents.implementation);
    theme_art::addPreviewSettings(contents.implementation, contents.previews);
    theme_art::addPreviewStrings(contents.strings, contents.previews);
    return contents;
}

// The theme's art, its frames' art and its previews, each with its screen variant at half the size.
bool drawBundleArt(const json &theme, const BundleContents &contents, const std::string &resources,
                   const theme_art::FrameFiles &frames) {
    json art = theme_art::artForPages(theme);
    for (const json &a : frameArtOf(theme)) art.push_back(a);
    for (const json &a : frames.art) art.push_back(a);
    for (const json &a : contents.previews) art.push_back(a);
    bool ok = true;
    for (const json &a : art) {
        const std::string name = resources + "/" + a.at("name").get<std::string>();
        ok = ok && drawArt(a, name + ".png", 1.0) && drawArt(a, name + "_screen.png", 0.5);
    }
    return ok;
}

bool writeBundle(const json &theme, const std::string &output) {
    const std::string bundle = theme.at("bundle").get<std::string>();
    const bool common = bundle.size() > 9 && bundle.substr(bundle.size() - 9) == ".KRCommon";
    const std::string root = output + "/" + (common ? bundle : bundle + ".KRBookTheme") + "/Contents";
    const std::string resources = root + "/Resources";
    const BundleContents contents = contentsOf(theme);
    const theme_art::FrameFiles frames = theme_art::frameFilesOf(theme, contents.prototype);
    bool ok = writePlist(root + "/Info.plist", {{"CFBundleIdentifier", theme.at("identifier")},
                                                {"CFBundleName", bundle}});
    if (theme.contains("implementation")) ok = ok && writePlist(resources + "/Implementation.plist", contents.implementation);
    if (theme.contains("prototype")) ok = ok && writePlist(resources + "/DesignPrototype.plist", contents.prototype);
    if (!contents.strings.empty()) ok = ok && writeStrings(resources + "/en.lproj/Localizable.strings", contents.strings);
    for (const auto &[name, list] : frames.plists) ok = ok && writePlist(resources + "/" + name, list);
    return ok && drawBundleArt(theme, contents, resources, frames);
}

// Art every theme may name, under "Shared" of the output folder.
bool writeShared(const json &description, const std::string &output) {
    bool ok = true;
    for (const json &art : description.at("shared"))
        ok = ok && drawArt(art, output + "/Shared/" + art.at("name").get<std::string>() + ".tiff", 1.0, Format::TIFF);
    return ok;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: theme-art <descriptions folder> <output folder>\n");
        return 2;
    }
    std::vector<fs::path> descriptions;
    for (const auto &entry : fs::directory_iterator(argv[1]))
        if (entry.path().extension() == ".json") descriptions.push_back(entry.path());
    std::sort(descriptions.begin(), descriptions.end());
    for (const fs::path &file : descriptions) {
        try {
            std::ifstream in(file);
            const json theme = withLegacyPages(withSharedDesigns(json::parse(in), argv[1]));
            if (!(theme.contains("shared") ? writeShared(theme, argv[2]) : writeBundle(theme, argv[2]))) {
                std::fprintf(stderr, "theme-art: cannot write %s into %s\n", file.c_str(), argv[2]);
                return 1;
            }
        } catch (const std::exception &e) {
            std::fprintf(stderr, "theme-art: %s: %s\n", file.c_str(), e.what());
            return 1;
        }
    }
    return 0;
}
