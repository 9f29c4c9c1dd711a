// The theme flexer's bleed check: where an element should lie to reach the
// page's bleed edges, 4.5 points beyond the page on every side. Expected
// rectangles are worked out by hand from the edge rules. The flexer's run
// over a theme: every design laid out once per combination of its variable
// holes (visible designs by page type, each followed by its alternatives,
// then the designs not reached), each hole holding the test photo of its
// orientation; the expected layouts are worked out by hand from those rules.
#include "BookProjectSupport.h"
#include "ThemeTestSupport.h"

#include "Book/Theme/KRTemplate.h"

#include "platform/Foundation/NSUserDefaults.h"

#include <gtest/gtest.h>

namespace {

TEST(TemplateFlexer, ProperBleedRectanglesReachTheBleedEdges) {
    struct Case {
        CGFloat x, w;          // horizontally, on a page 400 wide
        CGFloat properX, properW;
    } cases[] = {
        {-2, 100, -4.5, 102.5},   // just inside the left bleed: grows to it
        {-10, 100, -4.5, 94.5},   // beyond the left bleed: cut back to it
        {10, 500, -4.5, 409},     // wider than the page: spans it and both bleeds
        {310, 100, 310, 94.5},    // beyond the right bleed: cut back to it
        {303, 100, 303, 101.5},   // just short of the right bleed: grows to it
        {50, 100, 50, 100},       // well inside: as it is
        {0, 400, 0, 400},         // on the page edges exactly: as it is
    };
    for (const auto &c : cases) {
        // Vertically well inside a page 300 high: unchanged.
        const NSRect r = KRTemplate::properBleedRect({{c.x, 100}, {c.w, 50}}, {400, 300});
        EXPECT_FLOAT_EQ(r.origin.x, c.properX) << c.x << " " << c.w;
        EXPECT_FLOAT_EQ(r.size.width, c.properW) << c.x << " " << c.w;
        EXPECT_FLOAT_EQ(r.origin.y, 100) << c.x << " " << c.w;
        EXPECT_FLOAT_EQ(r.size.height, 50) << c.x << " " << c.w;
    }
    // The vertical rule is the horizontal one: y -2, h 100 on a page 400 high.
    const NSRect v = KRTemplate::properBleedRect({{100, -2}, {50, 100}}, {300, 400});
    EXPECT_FLOAT_EQ(v.origin.y, -4.5);
    EXPECT_FLOAT_EQ(v.size.height, 102.5);
    EXPECT_FLOAT_EQ(v.origin.x, 100);
    EXPECT_FLOAT_EQ(v.size.width, 50);
}

// A page design of photo holes of the given orientations in a row, left to right.
std::string holesDesign(const char *tag, const char *type, std::vector<const char *> orientations,
                        const std::string &extra = "") {
    std::string elements;
    int x = 40;
    for (const char *o : orientations) {
        elements += std::string(elements.empty() ? "" : ", ") + R"({"Class": "KRImageElement", "X": )" +
                    std::to_string(x) + R"(, "Y": 50, "Width": 50, "Height": 40, "Orientation": ")" + o + R"("})";
        x += 60;
    }
    return std::string(R"({"PageDesignTag": ")") + tag + R"(", "PageType": ")" + type + R"(", "HoleCount": )" +
           std::to_string(orientations.size()) + extra + R"(, "Elements": [)" + elements + "]}";
}

class TemplateFlexerRun : public book_test::ProjectOnLibrary {
protected:
    void SetUp() override {
        openLibraryOnFreshHome("template-flexer");
        auto defaults = NSUserDefaults::standardUserDefaults();
        defaults->removeObjectForKey("BookFlexerWildcards"_ns);  // missing: variable holes are flexed
        defaults->removeObjectForKey("PortraitTestImage"_ns);
        defaults->removeObjectForKey("LandscapeTestImage"_ns);
    }
    void TearDown() override {
        auto defaults = NSUserDefaults::standardUserDefaults();
        defaults->removeObjectForKey("PortraitTestImage"_ns);
        defaults->removeObjectForKey("LandscapeTestImage"_ns);
        book.reset();
        KRTemplate::_resetCatalogue();
    }
    // "Hidden" and "Never" are not visible; "Hidden" is only reached as an
    // alternative of "Wild1", which also names itself and "Fixed".
    Ref<KRTemplate> theme() {
        const std::string pages =
            holesDesign("Hidden", "Photo", {"Portrait", "VariableLandscape"}) + ", " +
            holesDesign("Fixed", "Photo", {"Landscape", "Portrait", "Square", "Panorama"}) + ", " +
            holesDesign("Wild1", "Photo", {"VariablePortrait", "Landscape"},
                        R"(, "AlternativePages": ["Hidden", "Wild1", "Fixed"])") + ", " +
            holesDesign("Wild2", "Photo", {"VariableLandscape", "Portrait", "VariablePortrait"}) + ", " +
            holesDesign("Never", "Photo", {"Portrait"}) + ", " + holesDesign("Words", "Text", {});
        booktest::writeTheme(booktest::generated(), "Flex",
                             R"({"ProductType": "LargeSoftcoverBook", "PageTypes": ["Photo", "Text"],
                                 "VisiblePageDesigns": ["Fixed", "Wild1", "Wild2", "Words"]})",
                             R"({"Width": 600, "Height": 400, "Pages": [)" + pages + "]}");
        auto t = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(ns("Flex")));
        book->takeValuesFromDictionary(NSDictionary::dictionary(), t.get());
        book->setProductTypeCode(t->productTypeCode());
        return t;
    }
    // Each page as its design and one letter a hole: P or L for the portrait
    // or landscape test photo, - for none.
    std::vector<std::string> layouts() const {
        std::vector<std::string> out;
        for (const auto &page : book->pages()) {
            std::string s = page->pageDesign() ? page->pageDesign()->UTF8String() : "(nil)";
            s += ":";
            for (KRPageElement *hole : page->orderedHoleElements()) {
                KRPhotoInfo *photo = KRPhotoInfoFromObject(hole->photoInfo());
                auto *image = photo ? dynamic_cast<KRFileImage *>(photo->image(kKRImageCurrent)) : nullptr;
                Ref<NSString> path = image ? image->fileInfo().relativePath() : nullptr;
                s += !path ? "-" : path->hasSuffix("portrait.jpg"_ns) ? "P" : path->hasSuffix("landscape.jpg"_ns) ? "L" : "?";
            }
            out.push_back(s);
        }
        return out;
    }
    static Ref<NSString> ns(const std::string &s) { return book_test::ns(s.c_str()); }
};

TEST_F(TemplateFlexerRun, EveryDesignIsLaidOutOncePerCombinationOfItsVariableHoles) {
    auto t = theme();
    t->setThemeFlexerEnabled(true);
    // Without test photos the layouts come without photos.
    t->fillBook(book.get(), nullptr, false, true, false);
    const std::vector<std::string> empty = {"Fixed:----", "Wild1:--", "Wild1:--", "Hidden:--", "Hidden:--",
                                            "Wild2:---", "Wild2:---", "Wild2:---", "Wild2:---", "Words:",
                                            "Never:-"};
    EXPECT_EQ(layouts(), empty);

    const std::string portrait = book_test::scratchFolder() + "/portrait.jpg";
    const std::string landscape = book_test::scratchFolder() + "/landscape.jpg";
    booktest::writeFile(portrait, "a portrait test picture");
    booktest::writeFile(landscape, "a landscape test picture");
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(ns(portrait), "PortraitTestImage"_ns);
    defaults->setObject(ns(landscape), "LandscapeTestImage"_ns);
    t->fillBook(book.get(), nullptr, false, true, false);
    // Iteration n gives the k-th variable hole of a page the portrait photo
    // when bit k of n is set; a hole of no known orientation stays empty.
    const std::vector<std::string> expected = {
        "Fixed:LPL-",                                        // no variable hole: one layout
        "Wild1:LL",  "Wild1:PL",                             // one variable hole: two
        "Hidden:PL", "Hidden:PP",                            // its alternative, not visible; itself and Fixed are done
        "Wild2:LPL", "Wild2:PPL", "Wild2:LPP", "Wild2:PPP",  // two variable holes: four
        "Words:",                                            // the next page type
        "Never:P",                                           // not visible, reached by the prototype's order
    };
    EXPECT_EQ(layouts(), expected);
}

}  // namespace

