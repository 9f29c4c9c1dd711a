// Font families and members against fontconfig's own listing (fc-list).
#include "platform/AppKit/NSFontManager.h"
#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

struct Listed {
    std::string style;
    int weight = 0, slant = 0;
};

std::string first(const std::string &values) { return values.substr(0, values.find(',')); }

// fc-list's faces by family, then PostScript name (first family and style names).
std::map<std::string, std::map<std::string, Listed>> fcList() {
    std::map<std::string, std::map<std::string, Listed>> out;
    FILE *p = popen("fc-list --format '%{family}|%{style}|%{postscriptname}|%{weight}|%{slant}\\n'", "r");
    if (!p) return out;
    char line[1024];
    while (fgets(line, sizeof line, p)) {
        std::stringstream s(line);
        std::string family, style, ps, weight, slant;
        std::getline(s, family, '|');
        std::getline(s, style, '|');
        std::getline(s, ps, '|');
        std::getline(s, weight, '|');
        std::getline(s, slant);
        if (family.empty() || ps.empty()) continue;
        out[first(family)][ps] = {first(style), std::stoi(weight), std::stoi(slant)};
    }
    EXPECT_EQ(pclose(p), 0);
    return out;
}

}  // namespace

TEST(FontManagerTest, FamiliesAndMembersAreFontconfigs) {
    auto listed = fcList();
    ASSERT_FALSE(listed.empty());
    NSFontManager *fonts = NSFontManager::sharedFontManager();
    Ref<NSArray> families = fonts->availableFontFamilies();
    ASSERT_EQ(families->count(), listed.size());
    size_t i = 0;
    for (const auto &[family, faces] : listed) {
        auto name = kr_cast<NSString>(families->objectAtIndex(i++));
        EXPECT_EQ(name->UTF8String(), family);
        Ref<NSArray> members = fonts->availableMembersOfFontFamily(name);
        ASSERT_TRUE(members) << family;
        ASSERT_EQ(members->count(), faces.size()) << family;
        for (NSUInteger m = 0; m < members->count(); ++m) {
            auto member = kr_cast<NSArray>(members->objectAtIndex(m));
            std::string ps = kr_cast<NSString>(member->objectAtIndex(0))->UTF8String();
            ASSERT_TRUE(faces.count(ps)) << ps;
            const Listed &l = faces.at(ps);
            EXPECT_EQ(kr_cast<NSString>(member->objectAtIndex(1))->UTF8String(), l.style) << ps;
            unsigned traits = kr_cast<NSNumber>(member->objectAtIndex(3))->unsignedIntValue();
            EXPECT_EQ(bool(traits & NSItalicFontMask), l.slant != 0) << ps;
            EXPECT_EQ(bool(traits & NSBoldFontMask), l.weight >= 200) << ps;
        }
    }
    EXPECT_FALSE(fonts->availableMembersOfFontFamily("No Such Family"_ns));
}

// A face installed in several formats (fonts-urw-base35 puts each of its
// faces in a Type 1 and an OpenType file) is one font.
TEST(FontManagerTest, EachFaceIsListedOnce) {
    size_t faces = 0;
    for (const auto &[family, members] : fcList()) faces += members.size();
    Ref<NSArray> fonts = NSFontManager::sharedFontManager()->availableFonts();
    std::set<std::string> names;
    for (id f : *fonts) EXPECT_TRUE(names.insert(kr_cast<NSString>(f)->UTF8String()).second) << kr_cast<NSString>(f)->UTF8String();
    EXPECT_EQ(fonts->count(), faces);
}

// Weights on the 0-15 scale and the member a family, traits and weight pick.
TEST(FontManagerTest, WeightsAndTheMemberOfTraits) {
    NSFontManager *fonts = NSFontManager::sharedFontManager();
    std::map<std::string, int> weights;
    Ref<NSArray> members = fonts->availableMembersOfFontFamily("DejaVu Sans"_ns);
    ASSERT_TRUE(members);
    for (id m : *members) {
        auto member = kr_cast<NSArray>(m);
        weights[kr_cast<NSString>(member->objectAtIndex(0))->UTF8String()] =
            kr_cast<NSNumber>(member->objectAtIndex(2))->intValue();
    }
    EXPECT_EQ(weights["DejaVuSans"], 5);
    EXPECT_EQ(weights["DejaVuSans-Bold"], 9);
    EXPECT_EQ(weights["DejaVuSans-ExtraLight"], 3);
    struct Case {
        unsigned traits;
        int weight;
        const char *postScript;
    } cases[] = {
        {NSBoldFontMask, 9, "DejaVuSans-Bold"},
        {NSItalicFontMask, 5, "DejaVuSans-Oblique"},
        {NSItalicFontMask | NSBoldFontMask, 9, "DejaVuSans-BoldOblique"},
        {0, 3, "DejaVuSans-ExtraLight"},
    };
    for (const Case &c : cases) {
        Ref<NSFont> font = fonts->fontWithFamily("DejaVu Sans"_ns, c.traits, c.weight, 14);
        ASSERT_TRUE(font) << c.postScript;
        EXPECT_EQ(font->fontName()->UTF8String(), c.postScript);
        EXPECT_EQ(font->pointSize(), 14);
    }
    EXPECT_FALSE(fonts->fontWithFamily("No Such Family"_ns, 0, 5, 12));
    EXPECT_EQ(fonts->localizedNameForFamily("DejaVu Sans"_ns, "Bold"_ns)->UTF8String(), "Bold");
    EXPECT_EQ(fonts->localizedNameForFamily("DejaVu Sans"_ns, nullptr)->UTF8String(), "DejaVu Sans");
}
