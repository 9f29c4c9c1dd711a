#include "tools/theme-art/ThemeFrames.h"

#include "tools/theme-art/ThemeArt.h"

#include <algorithm>
#include <stdexcept>

using json = nlohmann::json;

namespace theme_art {

namespace {

bool isHole(const json &element) { return element.value("Class", "") == "KRImageElement"; }

bool dresses(const json &dressing, const json &page) {
    const json types = dressing.value("pages", json::array());
    return std::find(types.begin(), types.end(), page.value("PageType", "")) != types.end();
}

json at(const json &element, double w, double h) {
    return {{"X", element.at("X")}, {"Y", element.at("Y")}, {"Width", w}, {"Height", h}};
}

// ---- Segmented frames

json part(const std::string &image, double w, double h, bool mirrorH, bool mirrorV) {
    json p = {{"Image", image + ".png"}, {"Width", w}, {"Height", h}};
    if (mirrorH) p["MirrorHorizontal"] = true;
    if (mirrorV) p["MirrorVertical"] = true;
    return p;
}

json edge(const std::string &image, double w, double h, bool mirrorH, bool mirrorV) {
    json e = part(image, w, h, mirrorH, mirrorV);
    e.update({{"ImageOffset", 0}, {"EdgeBeginOffset", 0}, {"EdgeEndOffset", 0}, {"IsTiled", true}});
    return e;
}

// The frame around a hole: its corners one image mirrored into each place,
// the top and bottom edges one image tiled across, the sides its turned form.
json segmentedFrame(const json &frame, const json &hole) {
    const std::string name = frame.at("name");
    const double b = frame.at("border"), t = frame.at("tile");
    json e = {{"Class", "KRSegmentedArtElement"}, {"IsLocked", true}};
    e.update(at(hole, hole.at("Width").get<double>() + 2 * b, hole.at("Height").get<double>() + 2 * b));
    const std::string corner = name + "-Corner";
    e["UpperLeftCorner"] = part(corner, b, b, false, false);
    e["UpperRightCorner"] = part(corner, b, b, true, false);
    e["LowerLeftCorner"] = part(corner, b, b, false, true);
    e["LowerRightCorner"] = part(corner, b, b, true, true);
    e["TopEdge"] = edge(name + "-Edge", t, b, false, false);
    e["BottomEdge"] = edge(name + "-Edge", t, b, false, true);
    e["LeftEdge"] = edge(name + "-Side", b, t, false, false);
    e["RightEdge"] = edge(name + "-Side", b, t, true, false);
    return e;
}

json segmentedArt(const json &frame) {
    const std::string name = frame.at("name");
    const double b = frame.at("border"), t = frame.at("tile");
    json corner = frame.at("corner"), across = frame.at("edge"), side = frame.at("edge");
    corner.update({{"name", name + "-Corner"}, {"points", {b, b}}});
    across.update({{"name", name + "-Edge"}, {"points", {t, b}}});
    side.update({{"name", name + "-Side"}, {"points", {b, t}}, {"turned", true}});
    return json::array({corner, across, side});
}

// ---- Masks and mattes

json masked(const json &mask, const json &hole) {
    const double w = hole.at("Width"), h = hole.at("Height");
    json overlay = {{"Class", "KRArtElement"}, {"Image", mask.at("name").get<std::string>() + ".png"}};
    overlay.update(at(hole, w, h));
    json e = {{"Class", "KRCompoundElement"}, {"PrimaryElement", hole}, {"OverlayMask", overlay}};
    e.update(at(hole, w, h));
    return e;
}

// The named texture's tile in points (its art's "points").
json tileOf(const json &frames, const std::string &texture) {
    for (const json &art : frames.value("textures", json::array()))
        if (art.value("name", "") == texture) return art.at("points");
    throw std::runtime_error("matte texture \"" + texture + "\" is none of the theme's textures");
}

json matted(const json &frames, const json &hole) {
    const json &matte = frames.at("matte");
    const double m = matte.at("margin");
    json e = {{"Class", "KRMatteElement"}, {"WindowElements", json::array({hole})},
              {"BevelThickness", matte.value("bevel", 0.0)}, {"FillColor", matte.at("board")}};
    e.update(at(hole, hole.at("Width").get<double>() + 2 * m, hole.at("Height").get<double>() + 2 * m));
    if (matte.contains("texture")) {
        const json tile = tileOf(frames, matte.at("texture"));
        e["FillTexture"] = matte.at("texture").get<std::string>() + ".png";
        e["FillTextureTileWidth"] = tile.at(0);
        e["FillTextureTileHeight"] = tile.at(1);
        e["FillTextureAlpha"] = matte.value("textureAlpha", 1.0);
    }
    return e;
}

// The page's elements with its holes dressed as the frames say.
json dressedPage(const json &frames, const json &page) {
    json out = json::array();
    const bool framed = frames.contains("segmented") && dresses(frames.at("segmented"), page);
    const bool mask = frames.contains("mask") && dresses(frames.at("mask"), page);
    const bool matte = frames.contains("matte") && dresses(frames.at("matte"), page);
    for (json element : page.at("Elements")) {
        if (!isHole(element)) {
            out.push_back(element);
            continue;
        }
        if (frames.contains("holeMaster")) element["Master"] = frames.at("holeMaster").get<std::string>() + ".plist";
        if (frames.contains("alternates")) {
            element["AlternateMasters"] = json::array();
            for (const json &name : frames.at("alternates")) element["AlternateMasters"].push_back(name.get<std::string>() + ".plist");
        }
        if (framed) out.push_back(segmentedFrame(frames.at("segmented"), element));
        out.push_back(mask ? masked(frames.at("mask"), element) : matte ? matted(frames, element) : element);
    }
    return out;
}

// The first hole a mask covers, for the size its art is drawn at.
const json *firstMasked(const json &frames, const json &prototype) {
    if (!prototype.contains("Pages")) return nullptr;
    for (const json &page : prototype.at("Pages"))
        if (page.contains("Elements") && dresses(frames.at("mask"), page))
            for (const json &element : page.at("Elements"))
                if (element.value("Class", "") == "KRCompoundElement") return &element;
    return nullptr;
}

// Each master's file; a master with an "icon" (art) names it as its element's "Icon".
void addMasterFiles(FrameFiles &files, const json &masters) {
    for (const json &master : masters) {
        const std::string name = master.at("name");
        json element = master.at("element");
        if (master.contains("icon")) {
            json icon = master.at("icon");
            icon["name"] = name + "-Icon";
            files.art.push_back(icon);
            element["Icon"] = name + "-Icon.png";
        }
        files.plists.emplace_back(name + ".plist", json::array({element}));
    }
}

}  // namespace

FrameFiles frameFilesOf(const json &theme, const json &prototype) {
    const json &frames = sectionOf(theme, "frames");
    FrameFiles files;
    for (const json &texture : frames.value("textures", json::array())) files.art.push_back(texture);
    if (frames.contains("segmented"))
        for (const json &art : segmentedArt(frames.at("segmented"))) files.art.push_back(art);
    if (frames.contains("mask"))
        if (const json *hole = firstMasked(frames, prototype)) {
            json art = frames.at("mask").at("overlay");
            art["name"] = frames.at("mask").at("name");
            art["points"] = json::array({hole->at("Width"), hole->at("Height")});
            files.art.push_back(art);
        }
    addMasterFiles(files, frames.value("masters", json::array()));
    addMasterFiles(files, frames.value("masterFrames", json::array()));
    return files;
}

void addFrameSettings(json &implementation, const json &theme) {
    const json &frames = sectionOf(theme, "frames");
    if (!frames.contains("masterFrames")) return;
    json names = json::array();
    for (const json &master : frames.at("masterFrames")) names.push_back(master.at("name").get<std::string>() + ".plist");
    implementation["MasterFrames"] = names;
}

void dressElements(json &prototype, const json &theme) {
    const json &frames = sectionOf(theme, "frames");
    if (frames.empty() || !prototype.contains("Pages")) return;
    for (json &page : prototype.at("Pages"))
        if (page.contains("Elements")) page["Elements"] = dressedPage(frames, page);
}

}  // namespace theme_art
