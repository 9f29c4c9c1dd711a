// A theme filling a project: pages of its sequence take the photos in order
// (one a page, or as many as a design holds), the minimum page count with
// the last designs as ending pages, page limits below the number of last
// designs and designs without holes ending the fill; and a new project
// built on a theme from its photos.
#include "BookProjectSupport.h"
#include "ThemeTestSupport.h"

#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"

#include "model/KRPhotoList.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSTextField.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using booktest::generated;
using booktest::home;
using book_test::ns;

std::string str(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

std::string design(const char *tag, int holes) { return booktest::photoPageDesign(tag, holes); }

// The texts of the text fields in a view and its subviews, each followed by "|".
std::string fieldTexts(NSView *view) {
    std::string out;
    if (auto *field = kr_cast<NSTextField>(view)) out += str(field->stringValue()) + "|";
    Ref<NSArray> children = view->subviews();
    for (NSUInteger i = 0; i < children->count(); ++i)
        out += fieldTexts(static_cast<NSView *>(children->objectAtIndex(i).get()));
    return out;
}

class TemplateFill : public book_test::ProjectOnLibrary {
protected:
    void SetUp() override {
        openLibraryOnFreshHome("template-fill");
        for (uint32_t k = 1; k <= 5; ++k) photos.push_back(addPhoto(200 + k, 3000, 2000));
    }
    void TearDown() override {
        book.reset();
        KRTemplate::_resetCatalogue();
    }
    Ref<KRTemplate> theme(const char *name, const std::string &settings) {
        booktest::writeTheme(generated(), name, R"({"ProductType": "LargeSoftcoverBook", )" + settings + "}",
                             R"({"Width": 600, "Height": 400, "Pages": [)" + design("Cover", 1) + ", " +
                                 design("Two", 2) + ", " + design("End", 0) + "]}");
        auto t = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(ns(name)));
        book->takeValuesFromDictionary(NSDictionary::dictionary(), t.get());
        book->setProductTypeCode(t->productTypeCode());
        book->setDoubleSided(true);
        return t;
    }
    std::unique_ptr<KRPhotoList> list(size_t n) const {
        auto l = std::make_unique<KRPhotoList>();
        for (size_t i = 0; i < n; ++i) l->insertPhoto(photos[i], false, l->count(), false, false);
        return l;
    }
    // Each page's design and the photo indexes in its holes, "-" for none.
    std::vector<std::string> pages() const { return designsAndPhotos(photos); }
    std::vector<KRPhotoInfo *> photos;
};

using Pages = std::vector<std::string>;
const char *kSequence = R"("DefaultFirstPages": ["Cover"], "DefaultCyclePages": ["Two"], "DefaultLastPages": ["End"])";

TEST_F(TemplateFill, PhotosGoIntoTheSequencesPagesInOrderThenTheMinimumPagesFollow) {
    auto t = theme("Seq", kSequence);
    auto photoList = list(5);
    t->fillBook(book.get(), photoList.get(), false, true, false);
    Pages got = pages();
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(Pages(got.begin(), got.begin() + 4), (Pages{"Cover0", "Two12", "Two34", "Two--"}));
    // The minimum of a double-sided book: 20 less the one last design, then that design as an ending page.
    const auto endAt = std::find(got.begin(), got.end(), "End");
    ASSERT_NE(endAt, got.end());
    EXPECT_EQ(endAt - got.begin(), 19);
    EXPECT_TRUE(book->pageAtIndex(19)->isEndingPage());
    EXPECT_TRUE(book->hasEndingPages());
}

TEST_F(TemplateFill, OnePhotoAPageGivesEachHoleOfThePageThatPhoto) {
    auto t = theme("Seq", kSequence);
    t->setMinimumPageCount(3);
    auto photoList = list(3);
    t->fillBook(book.get(), photoList.get(), true, true, false);
    // A double-sided book whose last page lies on the right ends with the blank placeholder.
    EXPECT_EQ(pages(), (Pages{"Cover0", "Two11", "Two22", "End", "KRSpecialPage-Blank"}));
}

TEST_F(TemplateFill, AnEmptyProjectWithoutPhotosGetsTheMinimumPages) {
    auto t = theme("Seq", kSequence);
    t->fillBook(book.get(), nullptr, false, true, false);
    Pages got = pages();
    EXPECT_EQ(got.front(), "Cover-");
    EXPECT_EQ(std::count(got.begin(), got.end(), "Two--"), 18);
    EXPECT_EQ(got[19], "End");
    // Filled again, the empty pages at the end go first: the same pages come back.
    t->fillBook(book.get(), nullptr, false, false, false);
    EXPECT_EQ(pages(), got);
}

// The photos that found no page are warned of (the alert names the limit),
// each time answered by its default button.
TEST_F(TemplateFill, MoreLastDesignsThanThePageLimitOrDesignsWithoutHolesEndTheFill) {
    fixtures::VirtualScreenSession session;
    ASSERT_TRUE(session.begin("krt-templatefill", NSMakeSize(800, 600)));
    std::vector<std::string> warnings;
    auto answerWarning = [&] {
        session.screen->script(
            [&] {
                NSWindow *alert = NSApp->modalWindow();
                if (alert) warnings.push_back(str(alert->title()) + "|" + fieldTexts(alert->contentView()));
                return alert != nullptr;
            },
            "warning shown");
        session.screen->scriptKey("\r", KRKeyCodeReturn);
    };
    // A limit of 2 less 3 last designs is below zero: one page, then the minimum.
    auto tiny = theme("Tiny", R"("PageLimit": 2, "DefaultCyclePages": ["End"], "DefaultLastPages": ["End", "End", "End"])");
    auto photoList = list(5);
    answerWarning();
    tiny->fillBook(book.get(), photoList.get(), false, true, false);
    EXPECT_EQ(book->pageCount(), 21u);  // the minimum 17, the 3 ending pages, the trailing blank
    // Designs without holes: one pass of the sequence that places nothing ends it.
    auto holeless = theme("Holeless", R"("DefaultCyclePages": ["End"])");
    holeless->setMinimumPageCount(2);
    answerWarning();
    holeless->fillBook(book.get(), photoList.get(), false, true, false);
    EXPECT_EQ(pages(), (Pages{"End", "End", "KRSpecialPage-Blank"}));
    EXPECT_TRUE(session.screen->scriptFinished());
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("Not every photo fits in 2 pages"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("A book holds at most 2 pages."), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find("Not every photo fits in 100 pages"), std::string::npos) << warnings[1];
    session.finish(std::make_unique<KRVirtualScreen>());
}

TEST_F(TemplateFill, ANewProjectTakesTheThemesSizesAndShowsTitlesOnly) {
    auto t = theme("Seq", kSequence);
    auto photoList = list(2);
    book->setPhotoList(photoList.get());
    book->buildOnTheme(t, false);
    EXPECT_EQ(pages().front(), "Cover0");
    EXPECT_EQ(book->bookSize().width, 792);  // the theme's product size, its default
    EXPECT_TRUE(book->showsCaptions());
    EXPECT_FALSE(book->hasUserText());
    EXPECT_EQ(book->storedCalendarBaseDate(), -DBL_MAX);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(book->linkedTextPref(i), i == 0) << i;
    EXPECT_TRUE(book->notificationIsActive());
}

TEST_F(TemplateFill, ANewCardOfAPortraitPhotoOnALandscapeThemeIsBuiltOnItsSibling) {
    for (auto [name, w, h, sibling] : {std::tuple{"PostL", 600, 400, "PostP"}, std::tuple{"PostP", 400, 600, "PostL"}})
        booktest::writeTheme(generated(), name,
                             std::string(R"({"ProductType": "Postcard", "DefaultCyclePages": ["Front"], "SiblingTheme": ")") +
                                 sibling + R"("})",
                             R"({"Width": )" + std::to_string(w) + R"(, "Height": )" + std::to_string(h) +
                                 R"(, "Pages": [)" + design("Front", 1) + "]}");
    KRPhotoList portrait;
    portrait.insertPhoto(addPhoto(300, 2000, 3000), false, 0, false, false);
    book->setPhotoList(&portrait);
    book->buildOnTheme(KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(ns("PostL"))), false);
    EXPECT_EQ(str(book->bookTemplate()->bundleName()), "PostP");
    EXPECT_EQ(book->productTypeCode(), 10);
}

}  // namespace

namespace {

class TemplateFillFromPage : public TemplateFill {
protected:
    // A slideshow of pages Cover (1 hole), Two, Two; photos from the page at `from`.
    int32_t fillFrom(size_t photoCount, NSInteger from) {
        booktest::writeTheme(generated(), "Show", R"({"ProductType": "Slideshow", "DefaultCyclePages": ["Two"]})",
                             R"({"Width": 600, "Height": 400, "Pages": [)" + design("Cover", 1) + ", " +
                                 design("Two", 2) + "]}");
        show = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(ns("Show")));
        book->takeValuesFromDictionary(NSDictionary::dictionary(), show.get());
        book->setProductTypeCode(2);
        for (const char *d : {"Cover", "Two", "Two"})
            book->addPage(KRPage::initWithPage(show->prototype()->pageWithPageDesign(ns(d)).get(), book.get()));
        auto photoList = list(photoCount);
        return show->fillBook(book.get(), book->pageAtIndex(from), photoList.get(), false);
    }
    Ref<KRTemplate> show;
};

TEST_F(TemplateFillFromPage, PhotosFillThePagesFromTheStartPageOn) {
    EXPECT_EQ(fillFrom(3, 1), 1);
    EXPECT_EQ(pages(), (Pages{"Cover-", "Two01", "Two2-"}));
}

TEST_F(TemplateFillFromPage, PhotosLeftOverGoToNewPages) {
    EXPECT_EQ(fillFrom(5, 2), 2);
    EXPECT_EQ(pages(), (Pages{"Cover-", "Two--", "Two01", "Two23", "Two4-"}));
}

TEST_F(TemplateFillFromPage, WithoutPhotosNothingIsPlaced) {
    EXPECT_EQ(fillFrom(0, 0), -1);
    EXPECT_EQ(pages(), (Pages{"Cover-", "Two--", "Two--"}));
}

}  // namespace
