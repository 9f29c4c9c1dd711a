// A description's "frames": the frames, mattes, masks and textures of a
// theme, drawn as its art and laid into its page designs.
//
//   "textures":  art (ThemeArt.h) tiles, each "points" its tile size
//   "masters":   [{"name", "element"}]: element master files "<name>.plist"
//                (a list holding the element dictionary); "holeMaster" names
//                the one every photo hole takes its values from (a border,
//                a shadow), "alternates" the ones offered in its place
//   "masterFrames": the same, listed as the settings' "MasterFrames" (the
//                frames a print can be switched between); a master's "icon"
//                (art) is drawn as "<name>-Icon.png", the menus' picture of it
//   "segmented": {"name", "border", "tile" (points), "corner", "edge" (art),
//                "pages" (page types)}: a frame of corner and edge images
//                "border" points wide around each photo hole of those
//                designs, under the photo
//   "mask":      {"name", "overlay" (art), "pages"}: each photo hole of
//                those designs masked by the overlay drawn over its photo
//   "matte":     {"board" (colour 0-255), "texture", "bevel", "margin",
//                "pages"}: each photo hole of those designs seen through a
//                window of a board "margin" points wider on every side
// Art sized in points is drawn at the production resolution.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

namespace theme_art {

struct FrameFiles {
    nlohmann::json art = nlohmann::json::array();                  // art descriptions to draw
    std::vector<std::pair<std::string, nlohmann::json>> plists;  // resource file name, its list
};

// The art and files the frames need; the prototype is the theme's, dressed
// already (mask art is drawn at the size of the first hole it masks).
FrameFiles frameFilesOf(const nlohmann::json &theme, const nlohmann::json &prototype);
void addFrameSettings(nlohmann::json &implementation, const nlohmann::json &theme);
void dressElements(nlohmann::json &prototype, const nlohmann::json &theme);

}  // namespace theme_art
