#include "tools/theme-art/ThemeStyles.h"

#include "tools/theme-art/ThemeArt.h"

#include <cstdio>
#include <stdexcept>

using json = nlohmann::json;

namespace theme_art {

namespace {

std::string decimal(double value, const char *format) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Style strings cannot quote a comma, so no field may hold one.
std::string field(const json &style, const char *key) {
    const std::string value = style.at(key).get<std::string>();
    if (value.find(',') != std::string::npos)
        throw std::runtime_error(std::string("text style ") + key + " \"" + value + "\" holds a comma");
    return value;
}

// "r,g,b,a": red, green and blue from 0 to 255, alpha from 0 to 1.
std::string colourString(const json &rgba) {
    std::string out;
    for (size_t i = 0; i < 4; ++i) out += (i ? "," : "") + decimal(rgba.at(i).get<double>(), "%g");
    return out;
}

void setStyle(json &element, const char *key, const json &name) {
    if (!element.contains(key)) element[key] = name;
}

// The text boxes of a page in its type's style; its month grids' keys.
void stylePage(json &page, const json &styles) {
    const json pages = styles.value("pages", json::object());
    const std::string type = page.value("PageType", "");
    const json *name = pages.contains(type) ? &pages.at(type) : pages.contains("*") ? &pages.at("*") : nullptr;
    const json calendar = styles.value("calendar", json::object()), cellStyles = styles.value("cell", json::object());
    if (!page.contains("Elements")) return;
    for (json &element : page.at("Elements")) {
        const std::string kind = element.value("Class", "");
        if (kind == "KRTextElement" && name) setStyle(element, "TextStyle", *name);
        if (kind != "KRCalendarElement") continue;
        for (const auto &entry : calendar.items()) setStyle(element, entry.key().c_str(), entry.value());
        if (!element.contains("CellPrototype")) continue;
        json &cell = element.at("CellPrototype");
        for (const auto &entry : cellStyles.items()) setStyle(cell, entry.key().c_str(), entry.value());
    }
}

}  // namespace

std::string styleString(const json &style) {
    return field(style, "label") + "," + field(style, "font") + "," + decimal(style.at("size"), "%f") + "," +
           decimal(style.at("leading"), "%f") + "," + field(style, "color") + "," + field(style, "align") + "," +
           field(style, "valign");
}

void addStyleStrings(json &strings, const json &theme) {
    for (const json &style : sectionOf(theme, "textStyles").value("styles", json::array()))
        strings[style.at("name").get<std::string>()] = styleString(style);
}

void addStyleSettings(json &implementation, const json &theme) {
    const json &styles = sectionOf(theme, "textStyles");
    if (styles.contains("styles")) {
        json names = json::array();
        for (const json &style : styles.at("styles")) names.push_back(style.at("name"));
        implementation["TextStyles"] = names;
    }
    if (styles.contains("visible")) implementation["VisibleTextStyles"] = styles.at("visible");
    if (!styles.contains("colors")) return;
    json names = json::array();
    for (const auto &entry : styles.at("colors").items()) {
        names.push_back(entry.key());
        implementation[entry.key()] = colourString(entry.value());
    }
    implementation["Colors"] = names;
}

void styleElements(json &prototype, const json &theme) {
    const json &styles = sectionOf(theme, "textStyles");
    if (styles.empty() || !prototype.contains("Pages")) return;
    for (json &page : prototype["Pages"]) stylePage(page, styles);
}

}  // namespace theme_art
