// A theme's own prototype pages read their elements' master files from the
// theme: a hole naming a master in the bundle takes the master's border and
// shadow where it gives none of its own, and keeps one alternate design per
// alternate master; a master the theme does not have leaves the hole as it
// is written.
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/CachedBundle.h"
#include "Book/Theme/KRTemplate.h"
#include "BookElementFakes.h"
#include "BookTestSupport.h"

#include "platform/Graphics/NSColor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

void write(const std::string &path, const std::string &body) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" << body
                        << "\n</plist>\n";
}

// A theme whose page "One" holds one hole with the master and alternates given.
Ref<KRTemplate> themeWithHole(const std::string &folder, const std::string &holeKeys) {
    const std::string bundle = folder + "/Masters.KRBookTheme/Contents";
    write(bundle + "/Info.plist", "<dict><key>CFBundleIdentifier</key><string>t.masters</string></dict>");
    write(bundle + "/Resources/Implementation.plist",
          "<dict><key>ProductType</key><string>HardcoverBook</string></dict>");
    write(bundle + "/Resources/Frame-White.plist",
          "<array><dict><key>Class</key><string>KRImageElement</string>"
          "<key>BorderColor</key><string>255,255,255,1</string><key>BorderTop</key><real>6</real>"
          "<key>Shadow</key><dict><key>Color</key><string>0,0,0,0.35</string><key>Blur</key><real>5</real></dict>"
          "</dict></array>");
    write(bundle + "/Resources/Frame-Line.plist",
          "<array><dict><key>Class</key><string>KRImageElement</string>"
          "<key>BorderColor</key><string>0,0,0,1</string><key>BorderTop</key><real>1</real></dict></array>");
    write(bundle + "/Resources/DesignPrototype.plist",
          "<dict><key>Width</key><integer>792</integer><key>Height</key><integer>612</integer><key>Pages</key>"
          "<array><dict><key>PageDesignTag</key><string>One</string><key>HoleCount</key><integer>1</integer>"
          "<key>Elements</key><array><dict><key>Class</key><string>KRImageElement</string>"
          "<key>X</key><real>396</real><key>Y</key><real>306</real><key>Width</key><real>720</real>"
          "<key>Height</key><real>540</real>" +
              holeKeys + "</dict></array></dict></array></dict>");
    return KRTemplate::initWithBundle(
        CachedBundle::bundleWithPath(NSString::stringWithUTF8String(folder + "/Masters.KRBookTheme")));
}

TEST(PrototypeMasters, APrototypeHoleTakesItsMasterFromItsTheme) {
    booktest::home().apply();
    KRTemplate::_resetCatalogue();
    const struct {
        const char *name, *keys;
        bool border;
        float top;
        bool shadow;
        size_t alternates;
    } cases[] = {
        {"master", "<key>Master</key><string>Frame-White.plist</string>", true, 6, true, 0},
        {"own width wins", "<key>Master</key><string>Frame-White.plist</string><key>BorderTop</key><real>2</real>",
         true, 2, true, 0},
        {"alternates", "<key>Master</key><string>Frame-White.plist</string><key>AlternateMasters</key><array>"
                       "<string>Frame-White.plist</string><string>Frame-Line.plist</string></array>",
         true, 6, true, 2},
        {"missing master", "<key>Master</key><string>Frame-None.plist</string>", false, 0, false, 0},
        {"none", "", false, 0, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = book_test::scratchFolder() + "/prototype-masters-" + std::to_string(&c - cases);
        Ref<KRTemplate> theme = themeWithHole(folder, c.keys);
        ASSERT_TRUE(theme && theme->prototype());
        Ref<KRPage> page = theme->prototype()->pageWithPageDesign("One"_ns);
        ASSERT_TRUE(page && page->elements().size() == 1);
        const KRPageElement &hole = *page->elements().front();
        EXPECT_EQ(bool(hole.borderColor()), c.border);
        EXPECT_FLOAT_EQ(hole.unscaledTopBorderWidth(), c.top);
        EXPECT_EQ(hole.hasDropShadow(), c.shadow);
        EXPECT_EQ(hole.alternateElements() ? hole.alternateElements()->count() : 0u, c.alternates);
        EXPECT_FLOAT_EQ(hole.size().width, 720);  // the master has no frame of its own
    }
    KRTemplate::_resetCatalogue();
}

}  // namespace
