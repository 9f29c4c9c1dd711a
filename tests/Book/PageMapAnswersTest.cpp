// What a project's page answers its maps: the page is the map's page (the
// object a finished rendering's redraw is posted with), its selection and
// topmost element as the map helpers see them, the project's maps, the
// places of the page's photos, and the clipping test of its text boxes.
#include "BookProjectSupport.h"

#include "Book/Elements/KRMapElement.h"
#include "Book/Elements/KRTextElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"
#include "Location/BookMapServices.h"

#include "model/KRPhotoInfo.h"

#include <gtest/gtest.h>

namespace {

class PageMapAnswers : public book_test::ProjectOnLibrary {
protected:
    void SetUp() override { openLibrary("page-map-answers"); }
    void TearDown() override { book->setDB(nullptr); }
    KRPage *page(const KRPage::Elements &elements) {
        auto p = KRPage::initWithBook(book.get(), elements);
        p->setPageSize({600, 400});
        book->addPage(p);
        return p.get();
    }
    Ref<KRMapElement> map(NSRect r) {
        auto m = makeRef<KRMapElement>();
        m->setSizeAndLocation(r);
        return m;
    }
};

TEST_F(PageMapAnswers, AMapsPageIsThePageItLiesOn) {
    auto m = map({{10, 10}, {200, 100}});
    KRPage *p = page({m});
    ASSERT_NE(m->parent(), nullptr);
    // The redraw of a finished rendering goes out with this object.
    EXPECT_EQ(BookMapObject(m->parent()).get(), static_cast<NSObject *>(p));
}

TEST_F(PageMapAnswers, SelectionAndTopmostElementAsTheMapHelpersSeeThem) {
    auto low = map({{0, 0}, {300, 300}}), high = map({{100, 100}, {100, 100}});
    KRPage *p = page({low, high});
    BookMapPage *side = p;
    EXPECT_EQ(side->elementAtPoint({150, 150}, 1, false), static_cast<NSObject *>(high.get()));
    EXPECT_EQ(side->elementAtPoint({50, 50}, 1, false), static_cast<NSObject *>(low.get()));
    EXPECT_EQ(side->elementAtPoint({500, 350}, 1, false), nullptr);
    EXPECT_EQ(side->selection()->count(), 0u);
    p->addToSelection(low);
    Ref<NSArray> selected = side->selection();
    ASSERT_EQ(selected->count(), 1u);
    EXPECT_EQ(selected->objectAtIndex(0).get(), static_cast<NSObject *>(low.get()));
}

TEST_F(PageMapAnswers, TheProjectsMapsInPageOrder) {
    auto first = map({{0, 0}, {50, 50}}), second = map({{0, 0}, {50, 50}});
    KRPage *a = page({first});
    page({second});
    const std::vector<KRPageElement *> maps = a->projectMapElements();
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(maps[0], first.get());
    EXPECT_EQ(maps[1], second.get());
}

TEST_F(PageMapAnswers, APageWithoutHolesHasNoPlacesAndEmptyHolesGiveAnEmptyList) {
    KRPage *bare = page({map({{0, 0}, {50, 50}})});
    EXPECT_EQ(bare->mapMarkers(false), nullptr);
    auto hole = makeRef<KRImageElement>();
    hole->setSize({100, 80});
    KRPage *holes = page({hole});
    Ref<NSArray> markers = holes->mapMarkers(false);
    ASSERT_NE(markers, nullptr);
    EXPECT_EQ(markers->count(), 0u);
    // A photo without a place name gives no marker either.
    hole->fillHole(KRPhotoInfoObject(addPhoto(5, 300, 200)));
    EXPECT_EQ(holes->mapMarkers(false)->count(), 0u);
}

TEST_F(PageMapAnswers, TheProjectChecksEachPageOnceForClippedText) {
    auto d = NSMutableDictionary::dictionary();
    d->setObject("KRTextElement"_ns, "Class"_ns);
    d->setObject(NSNumber::numberWithInt(20), "X"_ns);
    d->setObject(NSNumber::numberWithInt(5), "Y"_ns);
    d->setObject(NSNumber::numberWithInt(40), "Width"_ns);
    d->setObject(NSNumber::numberWithInt(10), "Height"_ns);
    d->setObject("Far too much text for a box this small to hold"_ns, "Text"_ns);
    auto text = kr_cast<KRTextElement>(KRPageElement::loadElementFromDict(d, nullptr, "Test"_ns, nullptr));
    ASSERT_TRUE(text);
    KRPage *p = page({text});
    EXPECT_FALSE(p->hasCheckedForClipping());
    book->checkForClipping();
    EXPECT_TRUE(p->hasCheckedForClipping());
    EXPECT_TRUE(text->textIsClipped());
    EXPECT_TRUE(p->hasClippedText());
}

}  // namespace
