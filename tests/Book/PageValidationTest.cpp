// A page design's consistency with its project and theme: alternatives that
// are missing or also visible, hole-count designs that are missing or do not
// change the count, background resources the theme lacks, a declared hole
// count the elements do not match, and photo frames shaped against their
// orientation. Every check runs and adds its own line; the project asks every
// page.
#include "BookProjectSupport.h"
#include "ThemeTestSupport.h"

#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

namespace {

using book_test::ns;

std::string str(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

Ref<NSArray> tags(std::initializer_list<const char *> names) {
    auto list = NSMutableArray::array();
    for (const char *n : names) list->addObject(ns(n));
    return list;
}

class PageValidation : public book_test::ProjectOnLibrary {
protected:
    void SetUp() override {
        openLibraryOnFreshHome("page-validation");
        const std::string path = booktest::writeTheme(
            booktest::generated(), "Checks",
            R"({"ProductType": "LargeSoftcoverBook", "VisiblePageDesigns": ["One", "Two", "Ghost"]})",
            R"({"Width": 600, "Height": 400, "Pages": [)" + booktest::photoPageDesign("One", 1) + ", " +
                booktest::photoPageDesign("Two", 2) + ", " + booktest::photoPageDesign("Hidden", 1) + "]}");
        std::ofstream(path + "/Contents/Resources/paper.jpg") << "not looked into";
        theme = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(ns("Checks")));
        ASSERT_TRUE(theme);
        book->takeValuesFromDictionary(NSDictionary::dictionary(), theme.get());
        for (const char *design : {"One", "Two", "Hidden"}) book->addPage(page(design, design[0] == 'T' ? 2 : 1));
    }
    void TearDown() override {
        book.reset();
        KRTemplate::_resetCatalogue();
    }
    // A page of the design with `holes` empty photo frames of 80 x 60 and the declared hole count.
    Ref<KRPage> page(const char *design, int holes) {
        KRPage::Elements elements;
        for (int i = 0; i < holes; ++i) {
            auto hole = KRImageElement::initWithPhoto(nullptr);
            hole->setSize({80, 60});
            elements.push_back(hole);
        }
        auto p = KRPage::initWithBook(book.get(), elements);
        p->setPageDesign(ns(design));
        p->setTotalHoleCount(holes);
        return p;
    }
    Ref<KRTemplate> theme;
};

TEST_F(PageValidation, EachCheckAddsItsLine) {
    struct Case {
        const char *design;
        int holes;
        std::function<void(KRPage &)> change;
        const char *report;
    } cases[] = {
        {"Hidden", 1, [](KRPage &) {}, ""},
        // A missing alternative that the theme shows: the second line only when the page itself is shown too.
        {"Hidden", 1, [](KRPage &p) { p.setAlternativePageDesigns(tags({"Ghost"})); },
         "Page Hidden: alternative page Ghost does not exist in book\n"},
        {"One", 1, [](KRPage &p) { p.setAlternativePageDesigns(tags({"Ghost"})); },
         "Page One: alternative page Ghost does not exist in book\n"
         "Page One: alternative page Ghost is also a visible page\n"},
        {"One", 1, [](KRPage &p) { p.setAlternativePageDesigns(tags({"Hidden", "Two"})); },
         "Page One: alternative page Two is also a visible page\n"},
        {"One", 1, [](KRPage &p) { p.setIncreasedHoleCountPage(ns("Two")); }, ""},
        {"One", 1, [](KRPage &p) { p.setIncreasedHoleCountPage(ns("Hidden")); },
         "Page One: increased hole count page Hidden doesn't actually have more holes\n"},
        {"One", 1, [](KRPage &p) { p.setIncreasedHoleCountPage(ns("Gone")); },
         "Page One: increased hole count page Gone does not exist in book\n"},
        {"Two", 2, [](KRPage &p) { p.setDecreasedHoleCountPage(ns("One")); }, ""},
        {"One", 1, [](KRPage &p) { p.setDecreasedHoleCountPage(ns("Two")); },
         "Page One: decreased hole count page Two doesn't actually have less holes\n"},
        {"One", 1, [](KRPage &p) { p.setDecreasedHoleCountPage(ns("Gone")); },
         "Page One: decreased hole count page Gone does not exist in book\n"},
        {"One", 1, [](KRPage &p) { p.setBackgroundImageName(ns("paper.jpg"), 3); }, ""},
        {"One", 1, [](KRPage &p) { p.setBackgroundImageName(ns("stone.jpg"), 3); },
         "Page One: background image resource stone.jpg does not exist in theme\n"},
        {"One", 1, [](KRPage &p) { p.setBackgroundThumbnailName(ns("stone-thumb.png")); },
         "Page One: background thumbnail stone-thumb.png does not exist in book\n"},
        {"One", 3, [](KRPage &p) { p.setTotalHoleCount(2); },
         "Page One: total hole count != # of hole elements on page\n"},
        // Every check runs after a failed one.
        {"One", 1,
         [](KRPage &p) {
             p.setIncreasedHoleCountPage(ns("Gone"));
             p.setBackgroundThumbnailName(ns("stone-thumb.png"));
             p.setTotalHoleCount(4);
         },
         "Page One: increased hole count page Gone does not exist in book\n"
         "Page One: background thumbnail stone-thumb.png does not exist in book\n"
         "Page One: total hole count != # of hole elements on page\n"},
    };
    for (const auto &c : cases) {
        Ref<KRPage> p = page(c.design, c.holes);
        c.change(*p);
        auto report = NSMutableString::string();
        EXPECT_EQ(p->validate(report), std::string(c.report).empty()) << c.report;
        EXPECT_EQ(str(report), c.report);
    }
}

TEST_F(PageValidation, AFrameShapedAgainstItsOrientationIsReportedWithItsPlace) {
    struct Case {
        const char *orientation;
        NSSize size;
        const char *line;
    } cases[] = {
        {"Landscape", {200, 219}, ""},  // 1.095 is within
        // The ratio is taken in single precision: 220 / 200 lies just above 1.1.
        {"Landscape", {200, 220}, "Page One, Element 1: element orientation = Landscape but size = {200, 220}\n"},
        {"Landscape", {100, 120}, "Page One, Element 1: element orientation = Landscape but size = {100, 120}\n"},
        {"VariableLandscape", {50, 80}, "Page One, Element 1: element orientation = VariableLandscape but size = {50, 80}\n"},
        {"Portrait", {111, 100}, "Page One, Element 1: element orientation = Portrait but size = {111, 100}\n"},
        {"VariablePortrait", {90, 100}, ""},
        {"Square", {300, 100}, ""},
    };
    for (const auto &c : cases) {
        Ref<KRPage> p = page("One", 2);
        KRPageElement *frame = p->elements()[1].get();
        frame->setOrientation(ns(c.orientation));
        frame->setSize(c.size);
        auto report = NSMutableString::string();
        EXPECT_EQ(p->validate(report), std::string(c.line).empty()) << c.orientation;
        EXPECT_EQ(str(report), c.line);
    }
}

TEST_F(PageValidation, TheProjectAsksEveryPage) {
    auto report = NSMutableString::string();
    EXPECT_TRUE(book->validate(report));
    EXPECT_EQ(str(report), "");
    book->pageAtIndex(0)->setIncreasedHoleCountPage(ns("Gone"));
    book->pageAtIndex(2)->setTotalHoleCount(5);
    EXPECT_FALSE(book->validate(report));
    EXPECT_EQ(str(report), "Page One: increased hole count page Gone does not exist in book\n"
                           "Page Hidden: total hole count != # of hole elements on page\n");
}

}  // namespace
