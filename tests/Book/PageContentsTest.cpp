// A page becoming a working copy of another page for a project: what is
// copied (as the page writes it, read by plistlib), the background kept
// when both show the same picture, linked copies, page numbers, covers.
#include "BookElementFakes.h"

#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"

#include "platform/Foundation/NSNotification.h"

#include <gtest/gtest.h>

namespace {

class PageContents : public ::testing::Test {
protected:
    void SetUp() override {
        folder = book_test::scratchFolder();
        // Prints: a page's own size is its effective size.
        book->setProductTypeCode(1);
        book->setBookSize({600, 400});
    }
    Ref<NSMutableDictionary> encoded(const Ref<KRPage> &page) {
        auto dict = NSMutableDictionary::dictionary();
        page->encodeWithDictionary(dict, false);
        return dict;
    }
    std::string dump(const Ref<NSDictionary> &dict) { return book_test::plistlibReading(dict, folder, "page.plist"); }
    Ref<KRPage> read(const std::string &json) {
        return KRPage::initWithDictionary(book_test::plistlibFixture(json, folder), book.get());
    }
    std::string folder;
    Ref<KRBook> book = KRBook::init();
};

constexpr const char *kSource = R"({
  "PageDesignTag": "Page-Three", "OriginalPageDesignTag": "Page-Three-Old",
  "AlternativePages": ["Page-Three-B", "Page-Three-C"], "FavorAlternativePages": true,
  "IncreasedHoleCountPage": "Page-Four", "DecreasedHoleCountPage": "Page-Two",
  "BackCoverPage": "Page-Back", "PageType": "Three", "OriginalPageType": "Three-Old",
  "EndingPage": true, "HoleCount": 3, "ReverseHoleOrder": true, "HoleOrder": "2,0,1",
  "PageIcon": "icon-three", "BackgroundImage": "paper", "BackgroundImageAlpha": 0.5,
  "BackgroundImageThumbnail": "paper-thumb", "BackgroundColor": "51,102,153,1",
  "BackgroundTextureColor": "255,0,0,1", "BackgroundBlendMode": "Multiply", "BackgroundPage": "Background-2",
  "MinSceneDuration": 4.0, "SceneDurationFactor": 2.0, "Rotated": true, "CanBeRotated": false,
  "PreciseAlignment": true, "SuppressElementsWithName": "Caption", "RotationPage": "Page-Three-Turned",
  "Width": 500.0, "Height": 300.0,
  "Elements": [{"Class": "KRPageElement", "X": 100.0, "Y": 100.0, "Width": 80.0, "Height": 60.0},
               {"Class": "KRPageElement", "X": 300.0, "Y": 200.0, "Width": 40.0, "Height": 40.0}],
  "PageNumber": [{"Class": "KRPageElement", "X": 20.0, "Y": 10.0, "Width": 30.0, "Height": 12.0}]})";

TEST_F(PageContents, ACopyWritesWhatTheSourceWritesButItsRotationDesign) {
    auto source = read(kSource);
    auto copy = KRPage::initWithPage(source.get(), book.get());
    EXPECT_TRUE(copy->isTransient());
    EXPECT_EQ(copy->parent(), book.get());
    auto expected = encoded(source), got = encoded(copy);
    EXPECT_TRUE(got->objectForKey("RotationPage"_ns) == nullptr);
    for (auto *d : {expected.get(), got.get()}) {
        d->removeObjectForKey("RotationPage"_ns);
        d->removeObjectForKey("PageNumber"_ns);
    }
    EXPECT_EQ(dump(got), dump(expected));
    // The elements are copies on the copy.
    ASSERT_EQ(copy->elements().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NE(copy->elements()[i].get(), source->elements()[i].get());
        EXPECT_EQ(copy->elements()[i]->location(), source->elements()[i]->location());
    }
    // The page numbers are copies, locked.
    ASSERT_EQ(copy->pageNumberElements().size(), 1u);
    EXPECT_NE(copy->pageNumberElements()[0].get(), source->pageNumberElements()[0].get());
    EXPECT_TRUE(copy->pageNumberElements()[0]->isLocked());
}

TEST_F(PageContents, TheSamePictureKeepsTheCopysOwnColourAndTiling) {
    struct Case {
        const char *own;
        bool keepsOwn;
    } cases[] = {{R"({"BackgroundImage": "paper", "BackgroundColor": "0,255,0,1", "BackgroundImageAlpha": 0.25})", true},
                 {R"({"BackgroundImage": "linen", "BackgroundColor": "0,255,0,1", "BackgroundImageAlpha": 0.25})", false},
                 {R"({"BackgroundColor": "0,255,0,1"})", false}};
    auto source = read(kSource);
    for (const auto &c : cases) {
        auto page = read(c.own);
        page->takeContentsFromPage(source.get(), book.get(), false);
        CGFloat g = page->backgroundColor()->greenComponent();
        EXPECT_FLOAT_EQ(g, c.keepsOwn ? 1.0f : 0.4f) << c.own;
        EXPECT_FLOAT_EQ(page->backgroundImageAlpha(), c.keepsOwn ? 0.25f : 0.5f) << c.own;
        // Blend mode, texture colour and background design always follow the source.
        EXPECT_TRUE(page->backgroundPageDesign()->isEqualToString("Background-2"_ns)) << c.own;
        EXPECT_EQ(page->backgroundBlendMode(), source->backgroundBlendMode()) << c.own;
        EXPECT_TRUE(page->backgroundTextureColor()) << c.own;
    }
}

TEST_F(PageContents, TakingItsOwnContentsChangesNothing) {
    auto page = read(kSource);
    std::string before = dump(encoded(page));
    page->takeContentsFromPage(page.get(), book.get(), true);
    EXPECT_EQ(dump(encoded(page)), before);
    EXPECT_EQ(page->elements().size(), 2u);
}

TEST_F(PageContents, LinkedCopiesAreLeftToTheirSources) {
    auto source = KRPage::initWithBook(book.get(), {});
    auto original = makeRef<KRPageElement>();
    auto linked = makeRef<KRPageElement>();
    linked->setSourceElement(original.get());
    source->addElement(original, false);
    source->addElement(linked, false);
    auto copy = KRPage::initWithPage(source.get(), book.get());
    for (const auto &e : copy->elements()) {
        EXPECT_NE(e.get(), linked.get());
        EXPECT_NE(e->sourceElement(), original.get());
    }
    EXPECT_EQ(copy->elements().size(), 1u);
}

TEST_F(PageContents, WithoutPageNumbersTheProjectsDefaultsAreTaken) {
    auto project = KRBook::initWithDictionary(
        book_test::plistlibFixture(R"({"Album": 1, "PageNumber": [
            {"Class": "KRPageElement", "X": 10.0, "Y": 10.0, "Width": 20.0, "Height": 10.0},
            {"Class": "KRPageElement", "X": 590.0, "Y": 10.0, "Width": 20.0, "Height": 10.0}]})",
                                   folder),
        false);
    auto source = KRPage::initWithBook(project.get(), {});
    auto copy = KRPage::initWithPage(source.get(), book.get());
    ASSERT_EQ(copy->pageNumberElements().size(), 2u);
    for (const auto &e : copy->pageNumberElements()) {
        EXPECT_TRUE(e->isLocked());
        EXPECT_EQ(e->size().width, 20);
    }
    EXPECT_FLOAT_EQ(copy->pageNumberElements()[1]->location().x, 580);
}

TEST_F(PageContents, AnExtraLargeCoverGivesItsFixedSizeAndOffset) {
    auto xl = KRBook::init();
    xl->setProductTypeCode(15);
    xl->setBookSize({864, 648});
    auto cover = KRPage::initWithDictionary(
        book_test::plistlibFixture(R"({"SizedForCover": true, "PageDesignTag": "Cover"})", folder), xl.get());
    xl->addPage(cover);
    auto copy = KRPage::initWithPage(cover.get(), book.get());
    EXPECT_TRUE(copy->sizedForCover());
    EXPECT_EQ(copy->elementOriginOffset(), (NSPoint{0, -27}));
    auto d = encoded(copy);
    EXPECT_NE(dump(d).find(R"("Height": 722.12)"), std::string::npos) << dump(d);
    EXPECT_NE(dump(d).find(R"("Width": 928.76)"), std::string::npos) << dump(d);
}

TEST_F(PageContents, NotifiesOnlyWhenAsked) {
    auto source = read(kSource);
    auto page = KRPage::initWithBook(book.get(), {});
    book->addPage(page);
    for (bool notify : {false, true}) {
        int notices = 0;
        auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
            BookPageContentsChanged, page.get(), [&](NSNotification *) { ++notices; });
        page->takeContentsFromPage(source.get(), book.get(), notify);
        NSNotificationCenter::defaultCenter()->removeObserver(token.get());
        EXPECT_EQ(notices > 0, notify);
    }
}

}  // namespace
