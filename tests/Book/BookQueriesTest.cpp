// Questions asked of the whole project: its holes, groups, assets and placed
// photos, empty holes, and the changes of a library photo it is told of.
#include "BookProjectSupport.h"

#include "Book/Elements/KRMapElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"

#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/Foundation/NSNotification.h"
#include "tests/fixtures/model/FakeLibraryStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

struct CompoundHole : KRImageElement {
    bool isCompoundElement() const override { return true; }
};

struct DayCell : KRPageElement {
    bool isCalendarCellElement() const override { return true; }
};

class BookQueries : public book_test::ProjectOnLibrary {
protected:
    void SetUp() override {
        openLibrary("book-queries");
        a = addPhoto(11, 3000, 2000);
        b = addPhoto(12, 2000, 3000);
    }
    void TearDown() override { book->setDB(nullptr); }
    void resize(KRPhotoInfo *p, float w, float h) {
        store->beginWriteTransaction();
        p->setImageSize(kKRImageCurrent, w, h, false);
        KRPhotoInfo::flushPendingChanges(p, false);
        store->endTransaction();
    }
    // A hole, filled with the photo unless none.
    template <class T = KRImageElement>
    Ref<T> hole(KRPhotoInfo *photo) {
        auto e = makeRef<T>();
        e->setSize({100, 80});
        if (photo) e->fillHole(KRPhotoInfoObject(photo));
        return e;
    }
    KRPage *page(const KRPage::Elements &elements) {
        auto p = KRPage::initWithBook(book.get(), elements);
        p->setPageDesign("Page-Two"_ns);
        book->addPage(p);
        return p.get();
    }
    std::vector<uint32_t> keys(KRPhotoList *list) {
        std::unique_ptr<KRPhotoList> owned(list);
        std::vector<uint32_t> out;
        for (int32_t i = 0; i < list->count(); ++i) out.push_back(list->photoAtIndex(i)->key());
        return out;
    }

    KRPhotoInfo *a = nullptr, *b = nullptr;
};

TEST_F(BookQueries, HolesInPageOrderWithAndWithoutBackgrounds) {
    auto h1 = hole(a), h2 = hole(nullptr), h3 = hole(b), back = hole(a);
    KRPage *first = page({h1, h2});
    page({h3});
    auto background = KRPage::initWithBook(book.get(), {back});
    background->setPageDesign("Background-1"_ns);
    first->setBackgroundPage(background);
    book->scrapAreaPage()->addElement(hole(a), false);

    auto plain = book->allHoleElements(false);
    EXPECT_EQ(plain, (std::vector<KRPageElement *>{h1.get(), h2.get(), h3.get()}));
    auto with = book->allHoleElements(true);
    EXPECT_EQ(with, (std::vector<KRPageElement *>{h1.get(), h2.get(), back.get(), h3.get()}));
    // A photo in two holes is listed twice; the empty hole is skipped.
    EXPECT_EQ(keys(book->allPlacedPhotos()), (std::vector<uint32_t>{11, 11, 12}));
    EXPECT_EQ(book->firstEmptyHoleElement(), h2.get());
    EXPECT_EQ(book->lastEmptyHoleElement(), h2.get());
    EXPECT_EQ(book->lastFilledHoleElement(), h3.get());

    EXPECT_EQ(keys(book->removeAllPlacedPhotos()), (std::vector<uint32_t>{11, 11, 12}));
    for (KRPageElement *e : book->allHoleElements(true)) EXPECT_TRUE(e->hasEmptyHole());
    EXPECT_EQ(keys(book->allPlacedPhotos()), (std::vector<uint32_t>{}));
    EXPECT_EQ(book->lastFilledHoleElement(), nullptr);
    EXPECT_EQ(book->lastEmptyHoleElement(), h3.get());
}

TEST_F(BookQueries, TheLastFilledHoleIsNoDayCells) {
    auto cell = makeRef<DayCell>();
    auto plain = hole(a), inCell = hole(b);
    inCell->setSourceElement(cell.get());
    page({plain, inCell});
    EXPECT_EQ(book->lastFilledHoleElement(), plain.get());
}

TEST_F(BookQueries, EmptyHolesByKindAndBackground) {
    struct Case {
        const char *what;
        bool emptyPlain, emptyCompound, backgroundEmpty, fullPage;
        bool any, compoundOnly;
    } cases[] = {
        {"all filled", false, false, false, false, false, false},
        {"plain hole empty", true, false, false, false, true, false},
        {"compound hole empty", false, true, false, false, true, true},
        {"background hole empty", false, false, true, false, true, true},
        {"background of a full-page layout", false, false, true, true, false, false},
    };
    for (const auto &c : cases) {
        book->removeAllPages();
        auto plain = hole(c.emptyPlain ? nullptr : a);
        auto compound = hole<CompoundHole>(c.emptyCompound ? nullptr : b);
        if (c.fullPage) plain->setSize({2000, 2000});
        KRPage *p = page({plain, compound});
        p->setPageSize({500, 500});
        auto background = KRPage::initWithBook(book.get(), {hole(c.backgroundEmpty ? nullptr : a)});
        background->setPageDesign("Background-1"_ns);
        p->setBackgroundPage(background);
        EXPECT_EQ(book->hasEmptyHoles(false), c.any) << c.what;
        EXPECT_EQ(book->hasEmptyHoles(true), c.compoundOnly) << c.what;
    }
}

TEST_F(BookQueries, MapsOfEveryPageWithCompoundsGivingTheirMaps) {
    struct Map : KRPageElement {
        bool isMapElement() const override { return true; }
    };
    struct Framed : KRPageElement {
        Ref<KRPageElement> inner;
        bool isCompoundElement() const override { return true; }
        KRPageElement *primaryElement() const override { return inner.get(); }
    };
    auto plain = makeRef<Map>(), framedMap = makeRef<Map>(), onScrap = makeRef<Map>();
    auto framed = makeRef<Framed>(), framedPhoto = makeRef<Framed>();
    framed->inner = framedMap;
    framedPhoto->inner = hole(a);
    page({hole(a), framed});
    page({framedPhoto, plain});
    book->scrapAreaPage()->addElement(onScrap, false);
    auto maps = book->allMapElements();
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(maps[0].get(), framedMap.get());
    EXPECT_EQ(maps[1].get(), plain.get());
}

TEST_F(BookQueries, PageMapsAndBookMapsSplitThePageMaps) {
    struct Framed : KRPageElement {
        Ref<KRPageElement> inner;
        bool isCompoundElement() const override { return true; }
        KRPageElement *primaryElement() const override { return inner.get(); }
    };
    auto pageMap = makeRef<KRMapElement>(), bookMap = makeRef<KRMapElement>(), framedPageMap = makeRef<KRMapElement>();
    pageMap->setIsPageMap(true);
    framedPageMap->setIsPageMap(true);
    auto framed = makeRef<Framed>();
    framed->inner = framedPageMap;
    KRPage *p = page({pageMap, hole(a), framed, bookMap});
    struct Case {
        const char *what;
        KRPage::Elements found;
        std::vector<KRPageElement *> expected;
    } cases[] = {
        {"page maps", p->pageMapElements(), {pageMap.get(), framedPageMap.get()}},
        {"book maps", p->bookMapElements(), {bookMap.get()}},
    };
    for (const auto &c : cases) {
        std::vector<KRPageElement *> found;
        for (const auto &e : c.found) found.push_back(e.get());
        EXPECT_EQ(found, c.expected) << c.what;
    }
    KRPage *none = page({hole(a)});
    EXPECT_TRUE(none->pageMapElements().empty());
    EXPECT_TRUE(none->bookMapElements().empty());
}

TEST_F(BookQueries, GroupsAndAssets) {
    auto group = makeRef<KRGroupElement>();
    page({hole(a), group});
    page({hole(b)});
    auto groups = book->allGroupElements();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].get(), group.get());
    EXPECT_TRUE(book->allReferencedAssets());
}

TEST_F(BookQueries, APhotoOfANewSizeIsPutAfreshIntoItsHoles) {
    auto shown = hole(a), other = hole(b);
    KRPage *p = page({shown, other});
    shown->setZoom(2);
    shown->setPan({5, 7});
    int notices = 0;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        BookPageContentsChanged, p, [&](NSNotification *) { ++notices; });

    // Unchanged size: the hole keeps its zoom and pan.
    book->clearCacheForPageElementsWithPhoto(a, true);
    EXPECT_FLOAT_EQ(shown->zoom(), 2);
    EXPECT_EQ(notices, 0);
    // Without refill nothing but the drawing goes.
    resize(a, 4000, 1000);
    book->clearCacheForPageElementsWithPhoto(a, false);
    EXPECT_FLOAT_EQ(shown->zoom(), 2);
    EXPECT_FLOAT_EQ(shown->imageSize().width, 3000);
    // With refill the new size, zoom 1 and the photo put in afresh, its middle
    // showing: its source of 320 x 80 in the 100 x 80 hole pans by half the
    // overhang, (320 - 100) / 2 = 110; the other photo is left alone.
    other->setZoom(3);
    book->clearCacheForPageElementsWithPhoto(a, true);
    EXPECT_FLOAT_EQ(shown->imageSize().width, 4000);
    EXPECT_FLOAT_EQ(shown->imageSize().height, 1000);
    EXPECT_FLOAT_EQ(shown->zoom(), 1);
    EXPECT_FLOAT_EQ(shown->pan().x, 110);
    EXPECT_FLOAT_EQ(shown->pan().y, 0);
    EXPECT_EQ(shown->photo(), a);
    EXPECT_FLOAT_EQ(other->zoom(), 3);
    EXPECT_FALSE(p->isChanging());
    EXPECT_EQ(notices, 1);
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());
}

TEST_F(BookQueries, APhotoLeavingEmptiesEveryHoleShowingIt) {
    auto first = hole(a), second = hole(b), third = hole(a);
    page({first, second});
    page({third});
    book->createHolesForPageElementsWithPhoto(a);
    EXPECT_TRUE(first->hasEmptyHole());
    EXPECT_TRUE(third->hasEmptyHole());
    EXPECT_EQ(second->photo(), b);
    book->createHolesForPageElementsWithPhoto(nullptr);
    EXPECT_EQ(second->photo(), b);
}

}  // namespace
