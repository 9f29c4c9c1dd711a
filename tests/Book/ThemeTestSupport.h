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
