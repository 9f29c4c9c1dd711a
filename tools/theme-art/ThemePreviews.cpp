#include "tools/theme-art/ThemePreviews.h"

#include "tools/theme-art/ThemeArt.h"

#include <string>

using json = nlohmann::json;

namespace theme_art {

namespace {

const json &listAt(const json &object, const char *key) {
    static const json none = json::array();
    return object.contains(key) ? object.at(key) : none;
}

const json *pageTagged(const json &prototype, const std::string &tag) {
    for (const json &page : listAt(prototype, "Pages"))
        if (page.value("PageDesignTag", "") == tag) return &page;
    return nullptr;
}

// The art a page shows behind its elements: its master's background image.
const json *backgroundArt(const json &theme, const json &prototype, const json &page) {
    const json *master = pageTagged(prototype, page.value("BackgroundPage", ""));
    std::string image = master ? master->value("BackgroundImage", "") : page.value("BackgroundImage", "");
    if (image.size() > 4) image.resize(image.size() - 4);  // "<name>.png"
    for (const json &art : listAt(theme, "art"))
        if (art.value("name", "") == image) return &art;
    return nullptr;
}

json unitRect(const json &e, double W, double H, double inset = 0) {
    const double w = e.at("Width"), h = e.at("Height");
    return {(e.at("X").get<double>() - w / 2 + inset) / W, (e.at("Y").get<double>() - h / 2 + inset) / H,
            (w - 2 * inset) / W, (h - 2 * inset) / H};
}

// A photo placeholder: a sky with a sun over a hill.
void addHole(json &shapes, const json &r, double aspect) {
    const double x = r[0], y = r[1], w = r[2], h = r[3];
    shapes.push_back({{"rect", r}, {"fill", {0.62, 0.72, 0.84, 1}}});
    shapes.push_back({{"ellipse", {x + 0.62 * w, y + 0.58 * h, 0.2 * w, 0.2 * w * aspect}}, {"fill", {1, 0.95, 0.7, 1}}});
    shapes.push_back({{"rect", {x, y, w, 0.35 * h}}, {"fill", {0.45, 0.58, 0.42, 1}}});
}

// Greeked text: three grey bars.
void addText(json &shapes, const json &r) {
    const double x = r[0], y = r[1], w = r[2], h = r[3];
    const double widths[3] = {0.9, 0.8, 0.55};
    for (int i = 0; i < 3; ++i)
        shapes.push_back({{"rect", {x + (1 - widths[i]) / 2 * w, y + h * (0.68 - 0.26 * i), widths[i] * w, h * 0.12}},
                          {"fill", {0.4, 0.4, 0.4, 0.8}}});
}

// A month grid's cells.
void addCalendar(json &shapes, const json &e, const json &r) {
    const int columns = e.value("NumberOfColumns", 7), rows = e.value("NumberOfRows", 6);
    const double w = r[2].get<double>() / columns, h = r[3].get<double>() / rows;
    for (int row = 0; row < rows; ++row)
        for (int c = 0; c < columns; ++c)
            shapes.push_back({{"rect", {r[0].get<double>() + (c + 0.08) * w, r[1].get<double>() + (row + 0.08) * h,
                                        0.84 * w, 0.84 * h}},
                              {"fill", {1, 1, 1, 0.6}}});
}

// A contact sheet's cells, each a photo over the cell's share above a caption's bar.
void addContactSheet(json &shapes, const json &e, const json &r, double W, double H) {
    const int columns = e.value("NumberOfColumns", 1), rows = e.value("NumberOfRows", 1);
    const double gx = e.value("HorizontalCellSpacing", 0.0) / W, gy = e.value("VerticalCellSpacing", 0.0) / H;
    const double w = (r[2].get<double>() - (columns - 1) * gx) / columns;
    const double h = (r[3].get<double>() - (rows - 1) * gy) / rows;
    const double share = e.contains("CellPrototype") ? e.at("CellPrototype").value("ImagePercentage", 0.8) : 0.8;
    for (int row = 0; row < rows; ++row)
        for (int c = 0; c < columns; ++c) {
            const double x = r[0].get<double>() + c * (w + gx), y = r[1].get<double>() + row * (h + gy);
            addHole(shapes, {x, y + (1 - share) * h, w, share * h}, W / H);
            shapes.push_back({{"rect", {x + 0.3 * w, y + 0.35 * (1 - share) * h, 0.4 * w, 0.3 * (1 - share) * h}},
                              {"fill", {0.4, 0.4, 0.4, 0.8}}});
        }
}

void addElement(json &shapes, const json &e, double W, double H) {
    const std::string kind = e.value("Class", "");
    if (!e.contains("X") || !e.contains("Width")) return;
    const json r = unitRect(e, W, H);
    if (kind == "KRImageElement" || kind == "KRCompoundElement") addHole(shapes, r, W / H);
    if (kind == "KRMatteElement") {
        shapes.push_back({{"rect", r}, {"fill", {0.96, 0.94, 0.9, 1}}});
        for (const json &window : e.value("WindowElements", json::array())) addElement(shapes, window, W, H);
    }
    if (kind == "KRSegmentedArtElement") shapes.push_back({{"rect", r}, {"fill", {0.3, 0.26, 0.2, 1}}});
    if (kind == "KRTextElement") addText(shapes, r);
    if (kind == "KRCalendarElement") addCalendar(shapes, e, r);
    if (kind == "KRGridElement") addContactSheet(shapes, e, r, W, H);
}

// The design's page drawn "width" pixels wide.
json pageArt(const json &theme, const json &prototype, const json &implementation, const std::string &tag,
             const std::string &name, double width) {
    const json *page = pageTagged(prototype, tag);
    if (!page) return nullptr;
    const double W = page->value("Width", implementation.value("ProductWidth", 792.0));
    const double H = page->value("Height", implementation.value("ProductHeight", 612.0));
    json art = {{"name", name}, {"points", {W, H}}, {"dpi", width * 72 / W}, {"shapes", json::array()}};
    if (const json *background = backgroundArt(theme, prototype, *page)) {
        for (const char *key : {"top", "bottom"})
            if (background->contains(key)) art[key] = background->at(key);
        art["shapes"] = background->value("shapes", json::array());
    }
    for (const json &e : listAt(*page, "Elements")) addElement(art["shapes"], e, W, H);
    return art;
}

}  // namespace

json artForPages(const json &theme) {
    json art = theme.value("art", json::array());
    if (!theme.contains("designs")) return art;
    const json size = theme.at("designs").at("size");
    for (json &a : art) {
        if (!a.contains("page")) continue;
        const double bleed = a.at("page").value("bleed", 0.0);
        a["points"] = {size.at(0).get<double>() + 2 * bleed, size.at(1).get<double>() + 2 * bleed};
    }
    return art;
}

json previewArtOf(const json &theme, const json &prototype, const json &implementation) {
    const json &previews = sectionOf(theme, "previews");
    json out = json::array();
    auto add = [&](const std::string &tag, const std::string &name, double width) {
        json art = pageArt(theme, prototype, implementation, tag, name, width);
        if (!art.is_null()) out.push_back(art);
    };
    if (previews.contains("design")) {
        add(previews.at("design"), "ThemePreview", previews.value("width", 240.0));
        add(previews.at("design"), "ThemeIcon", previews.value("icon", 64.0));
    }
    if (previews.contains("alternate")) add(previews.at("alternate"), "AlternateThemePreview", previews.value("width", 240.0));
    if (!previews.contains("pageTypes")) return out;
    for (const json &type : implementation.value("PageTypes", json::array()))
        for (const json &tag : implementation.value("VisiblePageDesigns", json::array())) {
            const json *page = pageTagged(prototype, tag.get<std::string>());
            if (!page || page->value("PageType", "") != type) continue;
            add(tag, "PageType-" + type.get<std::string>(), previews.at("pageTypes"));
            break;
        }
    return out;
}

void addPreviewStrings(json &strings, const json &previewArt) {
    for (const json &art : previewArt) {
        const std::string name = art.at("name");
        if (name.rfind("PageType-", 0) != 0) strings[name] = name + ".png";
    }
}

void addPreviewSettings(json &implementation, const json &previewArt) {
    json icons = json::object();
    for (const json &art : previewArt) {
        const std::string name = art.at("name");
        if (name.rfind("PageType-", 0) == 0) icons[name.substr(9)] = name + ".png";
    }
    if (!icons.empty()) implementation["PageTypeIcons"] = icons;
}

}  // namespace theme_art
