// A description's "previews": the pictures the theme sheets show, drawn
// from the theme's own designs: a design's page on its background art,
// photo holes as photo placeholders, text as grey bars.
//
//   "design":   the design shown, "width" pixels wide: "ThemePreview.png",
//               named by the string "ThemePreview"
//   "alternate": a design shown as "AlternateThemePreview.png" (the book
//               sheet's wire-bound form)
//   "icon":     the width of "ThemeIcon.png", the same design small
//   "pageTypes": the width of an icon of each page type's first visible
//               design, named in the settings' "PageTypeIcons"
#pragma once

#include <nlohmann/json.hpp>

namespace theme_art {

// The page size of the designs, and the art a page's whole background shows
// resolved to it: art with "page" gets "points" the page's size plus "bleed"
// points on every side.
nlohmann::json artForPages(const nlohmann::json &theme);

// The previews' art (designs the theme does not have are left out), and
// the strings and settings that name what was drawn.
nlohmann::json previewArtOf(const nlohmann::json &theme, const nlohmann::json &prototype,
                            const nlohmann::json &implementation);
void addPreviewStrings(nlohmann::json &strings, const nlohmann::json &previewArt);
void addPreviewSettings(nlohmann::json &implementation, const nlohmann::json &previewArt);

}  // namespace theme_art
