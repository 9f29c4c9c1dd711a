// Tests over theme folders they lay out themselves: the test home set again
// and emptied before each test, the theme catalogue forgotten before and after.
#pragma once

#include "BookElementFakes.h"
#include "BookTestSupport.h"

#include "Book/Theme/KRTemplate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace booktest {

// A property list written by plistlib from its JSON text.
inline void writePlist(const std::string &path, const std::string &json) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path + ".json") << json;
    book_test::plistlib("write '" + path + "' \"$(cat '" + path + ".json')\"");
    std::filesystem::remove(path + ".json");
}

// A theme bundle of the given settings and prototype in a folder.
inline std::string writeTheme(const std::string &folder, const std::string &name, const std::string &implementation,
                              const std::string &prototype = R"({"Pages": []})") {
    const std::string path = folder + "/" + name + ".KRBookTheme";
    writePlist(path + "/Contents/Info.plist", R"({"CFBundleIdentifier": "t.)" + name + R"("})");
    writePlist(path + "/Contents/Resources/Implementation.plist", implementation);
    writePlist(path + "/Contents/Resources/DesignPrototype.plist", prototype);
    writeFile(path + "/Contents/Resources/en.lproj/Localizable.strings", "\"ThemeName\" = \"" + name + " Theme\";\n");
    return path;
}

// The folder of the themes the build makes, in the test home.
inline std::string generated() { return home().root + "/generated"; }

// The property-list text of a page design with `holes` square photo holes of
// 100 x 80 in a row (from x 60, 110 apart), `extra` keys after its hole count.
inline std::string squareHoleDesign(const char *tag, const char *type, int holes, const std::string &extra = "") {
    std::string elements;
    for (int i = 0; i < holes; ++i)
        elements += std::string(elements.empty() ? "" : ", ") + R"({"Class": "KRImageElement", "X": )" +
                    std::to_string(60 + 110 * i) + R"(, "Y": 50, "Width": 100, "Height": 80, "Orientation": "Square"})";
    return std::string(R"({"PageDesignTag": ")") + tag + R"(", "PageType": ")" + type + R"(", "HoleCount": )" +
           std::to_string(holes) + extra + R"(, "Elements": [)" + elements + "]}";
}

// A photo page design with `holes` photo holes of 50 x 40 in a row (from x 40,
// 60 apart) and, with `text`, a text box below them.
inline std::string photoPageDesign(const char *tag, int holes, bool text = false) {
    std::string elements;
    for (int i = 0; i < holes; ++i)
        elements += std::string(elements.empty() ? "" : ", ") + R"({"Class": "KRImageElement", "X": )" +
                    std::to_string(40 + 60 * i) + R"(, "Y": 50, "Width": 50, "Height": 40})";
    if (text)
        elements += std::string(elements.empty() ? "" : ", ") +
                    R"({"Class": "KRTextElement", "X": 200, "Y": 300, "Width": 300, "Height": 40})";
    return std::string(R"({"PageDesignTag": ")") + tag + R"(", "PageType": "Photo", "HoleCount": )" +
           std::to_string(holes) + R"(, "Elements": [)" + elements + "]}";
}

// A cut-sheet theme of 3 x 4 inch prints (216 x 288 points), one photo a print.
inline void writePrintTheme(const char *name, double ranking)
{
    const std::string path = writeTheme(
        generated(), name, R"({"ProductType": "SimpleSheet", "DefaultCyclePages": ["Print"]})",
        std::string(R"({"Ranking": )") + std::to_string(ranking) + R"(, "Width": 216, "Height": 288, "Pages": [)" +
            photoPageDesign("Print", 1) + "]}");
    writeFile(path + "/Contents/Resources/en.lproj/Localizable.strings",
              std::string("\"ThemeName\" = \"") + name + " Theme\";\n\"ThemeCategory\" = \"Prints\";\n");
}

// A contact-sheet theme: one sheet of 612 x 792 with a 2 x 2 grid of
// 500 x 400 whose cells show a photo each.
inline void writeContactTheme()
{
    const std::string grid =
        R"({"Class": "KRGridElement", "X": 306, "Y": 396, "Width": 500, "Height": 400, "NumberOfRows": 2,
            "NumberOfColumns": 2, "CellPrototype": {"Class": "KRContactSheetElementCell", "Width": 100, "Height": 80,
            "ImageElement": {"Class": "KRImageElement", "Width": 90, "Height": 60}}})";
    const std::string path = writeTheme(
        generated(), "Contact", R"({"ProductType": "SimpleSheet", "IsContactSheet": true, "DefaultCyclePages": ["Sheet"]})",
        R"({"Width": 612, "Height": 792, "Pages": [{"PageDesignTag": "Sheet", "PageType": "Photo", "HoleCount": 4, "Elements": [)" +
            grid + "]}]}");
    writeFile(path + "/Contents/Resources/en.lproj/Localizable.strings",
              "\"ThemeName\" = \"Contact Theme\";\n\"ThemeCategory\" = \"Prints\";\n");
}

// A theme written as XML property lists (no helper process): the product in
// the category, one design of two photos, display name "<name> Theme" unless given.
struct ThemeSpec {
    const char *name, *product, *category;
    double ranking = 0;
    const char *keyword = nullptr;
    const char *displayName = nullptr;  // "<name> Theme" unless given
    bool hidden = false;                // no longer offered
};

inline std::string xmlPlist(const std::string &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + body + "</dict>\n</plist>\n";
}

inline void writeCategoryTheme(const ThemeSpec &t)
{
    const std::string path = generated() + "/" + t.name + ".KRBookTheme";
    booktest::writeFile(path + "/Contents/Info.plist",
                        xmlPlist(std::string("<key>CFBundleIdentifier</key><string>t.") + t.name + "</string>\n"));
    std::string implementation = std::string("<key>ProductType</key><string>") + t.product + "</string>\n";
    if (t.hidden) implementation += "<key>Hidden</key><true/>\n";
    if (t.keyword) implementation += std::string("<key>Keywords</key><array><string>") + t.keyword + "</string></array>\n";
    booktest::writeFile(path + "/Contents/Resources/Implementation.plist", xmlPlist(implementation));
    std::string design = "<dict><key>PageDesignTag</key><string>Two</string><key>PageType</key><string>Photo</string>"
                         "<key>HoleCount</key><integer>2</integer><key>Elements</key><array>";
    for (int x : {40, 100})
        design += "<dict><key>Class</key><string>KRImageElement</string><key>X</key><integer>" + std::to_string(x) +
                  "</integer><key>Y</key><integer>50</integer><key>Width</key><integer>50</integer>"
                  "<key>Height</key><integer>40</integer></dict>";
    design += "</array></dict>";
    booktest::writeFile(path + "/Contents/Resources/DesignPrototype.plist",
                        xmlPlist("<key>Ranking</key><real>" + std::to_string(t.ranking) +
                              "</real>\n<key>Width</key><integer>600</integer>\n<key>Height</key><integer>400</integer>\n"
                              "<key>Pages</key><array>" + design + "</array>\n"));
    const std::string shown = t.displayName ? t.displayName : std::string(t.name) + " Theme";
    booktest::writeFile(path + "/Contents/Resources/en.lproj/Localizable.strings",
                        "\"ThemeName\" = \"" + shown + "\";\n\"ThemeCategory\" = \"" + t.category +
                            "\";\n\"ThemeIcon\" = \"missing-icon\";\n");
}

class ThemeFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        home().apply();
        home().clear();
        KRTemplate::_resetCatalogue();
    }
    void TearDown() override { KRTemplate::_resetCatalogue(); }
};

}  // namespace booktest
