// A theme's files: resources found in the theme or a search folder (never
// outside them), master frames read from the property lists it names,
// preview pictures named by its strings, and the template made last.
#include "ThemeTestSupport.h"

#include "Book/Theme/KRTemplate.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using booktest::generated;
using booktest::home;

Ref<NSString> ns(const std::string &s) { return NSString::stringWithUTF8String(s.c_str()); }
std::string str(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

// A w x h PNG written by Python's zlib and struct.
void writePNG(const std::string &path, int w, int h) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const std::string script =
        "import zlib,struct,sys\n"
        "w,h=int(sys.argv[2]),int(sys.argv[3])\n"
        "raw=b''.join(b'\\x00'+b'\\x10\\x80\\xf0'*w for _ in range(h))\n"
        "ch=lambda t,d: struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d)&0xffffffff)\n"
        "open(sys.argv[1],'wb').write(b'\\x89PNG\\r\\n\\x1a\\n'+ch(b'IHDR',struct.pack('>IIBBBBB',w,h,8,2,0,0,0))"
        "+ch(b'IDAT',zlib.compress(raw))+ch(b'IEND',b''))\n";
    booktest::writeFile(path + ".py", script);
    ASSERT_EQ(std::system(("python3 '" + path + ".py' '" + path + "' " + std::to_string(w) + " " +
                           std::to_string(h)).c_str()),
              0);
    std::filesystem::remove(path + ".py");
}

class TemplateResources : public booktest::ThemeFoldersTest {
protected:
    // Out of debug mode: there a template's validation thread keeps it alive
    // past its owner.
    void SetUp() override {
        booktest::ThemeFoldersTest::SetUp();
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("BookDebugMode"_ns);
    }
    Ref<KRTemplate> theme(const std::string &settings, const std::string &strings = "") {
        bundle = booktest::writeTheme(generated(), "Framed", settings);
        resources = bundle + "/Contents/Resources";
        booktest::writeFile(resources + "/en.lproj/Localizable.strings",
                            "\"ThemeName\" = \"Framed Theme\";\n" + strings);
        return KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(ns("Framed")));
    }
    std::string bundle, resources;
};

TEST_F(TemplateResources, ResourcesComeFromTheThemeThenTheSearchFoldersOnly) {
    auto t = theme(R"({"ProductType": "Postcard"})");
    booktest::writeFile(resources + "/own.txt", "own");
    booktest::writeFile(generated() + "/shared.txt", "shared");
    booktest::writeFile(home().root + "/outside.txt", "outside");
    booktest::writeFile(generated() + "/both.txt", "search folder");
    booktest::writeFile(resources + "/both.txt", "theme");
    struct Case {
        std::string name, expected;
    } cases[] = {{"own.txt", resources + "/own.txt"},
                 {"shared.txt", generated() + "/shared.txt"},
                 {"both.txt", resources + "/both.txt"},
                 {"missing.txt", "(nil)"},
                 {home().root + "/outside.txt", "(nil)"},
                 {"../../../../outside.txt", "(nil)"},
                 {"sub/../own.txt", "(nil)"},
                 {"", "(nil)"}};
    for (const auto &c : cases) EXPECT_EQ(str(t->pathForThemeResource(ns(c.name))), c.expected) << c.name;
    EXPECT_EQ(t->pathForThemeResource(nullptr), nullptr);
}

TEST_F(TemplateResources, MasterFramesAreTheFirstDictionariesOfTheirFilesWithoutPlaceAndSize) {
    auto t = theme(R"({"ProductType": "Postcard", "MasterFrames": ["one.plist", "missing.plist", "two.plist"]})");
    booktest::writePlist(resources + "/one.plist",
                         R"([{"Class": "KRMatteElement", "X": 1, "Y": 2, "Width": 3, "Height": 4, "Name": "First"},
                             {"Name": "Ignored"}])");
    booktest::writePlist(resources + "/two.plist", R"([{"Name": "Second", "X": 5, "Opacity": 0.5}])");
    t = theme(R"({"ProductType": "Postcard", "MasterFrames": ["one.plist", "missing.plist", "two.plist"]})");
    auto frames = t->masterFrames();
    ASSERT_TRUE(frames);
    ASSERT_EQ(frames->count(), 2u);
    auto first = kr_cast<NSDictionary>(frames->objectAtIndex(0));
    auto second = kr_cast<NSDictionary>(frames->objectAtIndex(1));
    EXPECT_EQ(str(kr_cast<NSString>(first->objectForKey(ns("Name")))), "First");
    EXPECT_EQ(str(kr_cast<NSString>(first->objectForKey(ns("Class")))), "KRMatteElement");
    for (const char *gone : {"X", "Y", "Width", "Height"}) EXPECT_FALSE(first->objectForKey(ns(gone))) << gone;
    EXPECT_EQ(first->count(), 2u);
    EXPECT_EQ(str(kr_cast<NSString>(second->objectForKey(ns("Name")))), "Second");
    EXPECT_EQ(second->count(), 2u);
    EXPECT_FALSE(theme(R"({"ProductType": "Postcard"})")->masterFrames());
}

TEST_F(TemplateResources, PreviewsNamedByTheThemeStrings) {
    auto t = theme(R"({"ProductType": "Postcard"})",
                   "\"ThemePreview\" = \"preview\";\n\"AlternateThemePreview\" = \"missing\";\n"
                   "\"ThemeTextPreview\" = \"../../../outside.png\";\n");
    writePNG(resources + "/preview.png", 6, 4);
    writePNG(home().root + "/generated/outside.png", 3, 3);
    auto preview = t->themePreview();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->size().width, 6);
    EXPECT_EQ(preview->size().height, 4);
    auto alternate = t->alternateThemePreview();
    ASSERT_TRUE(alternate);
    EXPECT_EQ(alternate->size().width, 6);
    EXPECT_FALSE(t->themeTextPreview());
}

TEST_F(TemplateResources, TheTemplateMadeLastIsActiveWhileItLives) {
    auto first = theme(R"({"ProductType": "Postcard"})");
    EXPECT_EQ(KRTemplate::activeTemplate(), first.get());
    auto second = KRTemplate::initWithDictionary(NSDictionary::dictionary());
    EXPECT_EQ(KRTemplate::activeTemplate(), second.get());
    second = nullptr;
    EXPECT_EQ(KRTemplate::activeTemplate(), nullptr);
}

}  // namespace
