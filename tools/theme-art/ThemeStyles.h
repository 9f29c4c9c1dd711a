// A description's "textStyles": the theme's text styles and named colours,
// and which of them the text of its page designs is set in.
//
//   "colors":  {name: [red, green, blue (0 to 255), alpha (0 to 1)]}
//   "styles":  [{"name", "label", "font" (a PostScript name), "size",
//                "leading", "color" (a colour name), "align", "valign"}]
//   "visible": the names offered to the user (all when absent)
//   "pages":   {page type: style name}, "*" for the other page types: the
//              style of the text boxes of those designs
//   "calendar", "cell": month-grid and day-cell style keys with the style
//              names they take
//
// The styles become the settings' "TextStyles" (and "VisibleTextStyles"),
// their definitions strings of the theme's string table under their names,
// the colours the settings' "Colors" with a colour string under each name.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace theme_art {

// "Label,Font,12.000000,14.000000,Colour,Center,Top".
std::string styleString(const nlohmann::json &style);

void addStyleStrings(nlohmann::json &strings, const nlohmann::json &theme);
void addStyleSettings(nlohmann::json &implementation, const nlohmann::json &theme);
// Sets the text boxes' "TextStyle" and the calendars' style keys of the prototype's pages.
void styleElements(nlohmann::json &prototype, const nlohmann::json &theme);

}  // namespace theme_art
