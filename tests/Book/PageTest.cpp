// Pages of a print project: their stored dictionary (written dictionaries
// read back by Python's plistlib, fixtures written by it), their kinds,
// numbers and sides, and their element list with holes and z-order.
#include "BookElementFakes.h"

#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"

#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {


// An element with a photo slot of its own.
struct HoleLike : KRPageElement {
    bool empty = true;
    bool hasEmptyHole() const override { return empty; }
    bool canCreateHole() const override { return true; }
};

class Page : public ::testing::Test {
protected:
    void SetUp() override { folder = book_test::scratchFolder(); }

    std::string dump(const Ref<NSDictionary> &dict) {
        return book_test::plistlibReading(dict, folder, "page.plist");
    }
    std::string written(const Ref<KRPage> &page) {
        auto dict = NSMutableDictionary::dictionary();
        page->encodeWithDictionary(dict, false);
        return dump(dict);
    }
    Ref<NSDictionary> fixture(const std::string &json) { return book_test::plistlibFixture(json, folder); }
    Ref<KRPage> read(const std::string &json) { return KRPage::initWithDictionary(fixture(json), book.get()); }
    // A project of `count` pages of the given product.
    void makeBook(int code, int count, bool doubleSided = false) {
        book = makeRef<KRBook>();
        book->setProductTypeCode(code);
        book->setDoubleSided(doubleSided);
        book->setBookSize({600, 400});
        for (int i = 0; i < count; ++i) book->addPage(KRPage::initWithBook(book.get(), {}));
    }
    static Ref<KRPageElement> element(NSRect frame) {
        auto e = makeRef<KRPageElement>();
        e->setSizeAndLocation(frame);
        return e;
    }

    std::string folder;
    Ref<KRBook> book = makeRef<KRBook>();
};

// ---- Dictionary form

TEST_F(Page, EmptyPageWritesOnlyItsHoleCountAndElementLists) {
    EXPECT_EQ(written(makeRef<KRPage>()), R"({"Elements": [], "HoleCount": 0, "PageNumber": []})");
}

TEST_F(Page, AbsentKeysReadTheirDefaults) {
    struct Case {
        const char *json;
        bool canBeRotated, animatesBackground;
        int frame, background;
    } cases[] = {
        {R"({})", true, true, 0, -1},
        {R"({"CanBeRotated": false, "IncludeBackgroundInAnimation": false, "FrameIndex": 2, "BackgroundIndex": 3})",
         false, false, 2, 3},
    };
    for (const auto &c : cases) {
        auto page = read(c.json);
        EXPECT_EQ(page->canBeRotated(), c.canBeRotated) << c.json;
        EXPECT_EQ(page->animationIncludesBackground(), c.animatesBackground) << c.json;
        EXPECT_EQ(page->frameOption(), c.frame) << c.json;
        EXPECT_EQ(page->backgroundOption(), c.background) << c.json;
        EXPECT_FALSE(page->isTransient());
    }
}

TEST_F(Page, FlagsThatDefaultOnAreWrittenOnlyWhenOff) {
    auto page = read(R"({"CanBeRotated": false, "IncludeBackgroundInAnimation": false, "Rotated": true})");
    std::string out = written(page);
    EXPECT_NE(out.find(R"("CanBeRotated": "bool:false")"), std::string::npos) << out;
    EXPECT_NE(out.find(R"("IncludeBackgroundInAnimation": "bool:false")"), std::string::npos) << out;
    EXPECT_NE(out.find(R"("Rotated": "bool:true")"), std::string::npos) << out;
    EXPECT_EQ(written(read("{}")).find("CanBeRotated"), std::string::npos);
}

TEST_F(Page, BlendModesOfMinusOneAreNotWrittenAndReadBackMinusOne) {
    auto plain = read(R"({"BackgroundColor": "255.000000,128.000000,0.000000,1.000000"})");
    std::string out = written(plain);
    EXPECT_EQ(out.find("BlendMode"), std::string::npos) << out;
    EXPECT_NE(out.find(R"("BackgroundColor": "255.000000,128.000000,0.000000,1.000000")"), std::string::npos) << out;
    auto back = read(out);
    EXPECT_EQ(back->backgroundBlendMode(), -1);
    EXPECT_EQ(back->backgroundTextureColorBlendMode(), -1);
    auto multiply = read(R"({"BackgroundBlendMode": "Multiply"})");
    EXPECT_EQ(multiply->backgroundBlendMode(), 13);
    EXPECT_NE(written(multiply).find(R"("BackgroundBlendMode": "Multiply")"), std::string::npos);
}

TEST_F(Page, BackgroundTilingIsReadOnlyWithAnImage) {
    struct Case {
        const char *json;
        int method;
        float width, height, alpha;
    } cases[] = {
        {R"({"BackgroundImage": "a.jpg", "BackgroundMethod": "BackgroundTileVertical", "BackgroundTileWidth": 40})",
         1, 40, 0, 1},
        {R"({"BackgroundMethod": "BackgroundTile", "BackgroundTileWidth": 40, "BackgroundTileHeight": 30,
             "BackgroundImageAlpha": 0.5})",
         0, 0, 0, 1},
        {R"({"BackgroundImage": "a.jpg", "BackgroundMethod": "Stretch", "BackgroundImageAlpha": 0.5})", 3, 0, 0, 0.5f},
        {R"({"BackgroundImage": "a.jpg", "BackgroundMethod": "BackgroundTileHorizontal",
             "BackgroundTileWidth": 10, "BackgroundTileHeight": 12})",
         2, 10, 12, 1},
    };
    for (const auto &c : cases) {
        auto page = read(c.json);
        EXPECT_EQ(page->backgroundImageMethod(), c.method) << c.json;
        EXPECT_FLOAT_EQ(page->backgroundTileSize().width, c.width) << c.json;
        EXPECT_FLOAT_EQ(page->backgroundTileSize().height, c.height) << c.json;
        EXPECT_FLOAT_EQ(page->backgroundImageAlpha(), c.alpha) << c.json;
    }
}

TEST_F(Page, ScaledBackgroundWritesNoTileKeys) {
    auto page = read(R"({"BackgroundImage": "a.jpg", "BackgroundMethod": "Other", "BackgroundTileWidth": 40})");
    EXPECT_EQ(written(page), R"({"BackgroundImage": "a.jpg", "BackgroundMethod": "BackgroundScale", )"
                             R"("Elements": [], "HoleCount": 0, "PageNumber": []})");
}

TEST_F(Page, ElementsAreSortedByLayerAndUnlayeredOnesTakeTheirPlace) {
    auto page = read(R"({"Elements": [
        {"Class": "KRPageElement", "Layer": 5, "Name": "five"},
        {"Class": "KRPageElement", "Layer": -1, "Name": "second"},
        {"Class": "KRPageElement", "Layer": 0, "Name": "zero"}]})");
    ASSERT_EQ(page->elements().size(), 3u);
    const char *expected[] = {"zero", "second", "five"};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(page->elements()[i]->elementName()->UTF8String(), expected[i]) << i;
    EXPECT_EQ(page->elements()[1]->layer(), 1);
}

TEST_F(Page, LinkedCopiesAreNotWrittenButTakeALayer) {
    auto page = makeRef<KRPage>();
    auto source = element({{0, 0}, {10, 10}});
    auto copy = element({{20, 0}, {10, 10}});
    copy->setSourceElement(source.get());
    page->addElement(source, false);
    page->addElement(copy, false);
    copy->setLayer(9);
    std::string out = written(page);
    EXPECT_EQ(copy->layer(), 1);
    EXPECT_NE(out.find(R"("Elements": [{)"), std::string::npos) << out;
    EXPECT_EQ(out.find(R"("Layer": 1)"), std::string::npos) << out;
}

TEST_F(Page, ElementDictionariesNotReadAreWrittenBackInPlace) {
    auto page = read(R"({"Elements": [
        {"Class": "KRPageElement", "Layer": 0, "Name": "first"},
        {"Class": "KRFutureElement", "Layer": 1, "Sparkle": [1, 2, {"Deep": true}]},
        {"Class": "KRPageElement", "Layer": 2, "Name": "last"}]})");
    ASSERT_EQ(page->elements().size(), 2u);
    std::string out = written(page);
    auto first = out.find(R"("Name": "first")");
    auto unread = out.find(R"({"Class": "KRFutureElement", "Layer": 1, "Sparkle": [1, 2, {"Deep": "bool:true"}]})");
    auto last = out.find(R"("Name": "last")");
    ASSERT_NE(unread, std::string::npos) << out;
    EXPECT_LT(first, unread);
    EXPECT_LT(unread, last);
}

TEST_F(Page, PageNumberAndPreservedTextDictionariesNotReadStayInPlace) {
    auto page = read(R"({"PageNumber": [{"Class": "KRFutureElement", "N": 1}, {"Class": "KRPageElement", "Name": "n"}],
                         "PreservedText": [{"Class": "KRFutureElement", "P": 2}]})");
    EXPECT_EQ(page->pageNumberElements().size(), 1u);
    EXPECT_TRUE(page->preservedPageText().empty());
    std::string out = written(page);
    auto numbers = out.find(R"("PageNumber": [{"Class": "KRFutureElement", "N": 1}, {)");
    EXPECT_NE(numbers, std::string::npos) << out;
    EXPECT_NE(out.find(R"("PreservedText": [{"Class": "KRFutureElement", "P": 2}])"), std::string::npos) << out;
}

TEST_F(Page, GuidesAreKeptApartAndWrittenAfterTheElements) {
    auto page = read(R"({"Elements": [
        {"Class": "KRPageGuideElement", "Name": "guide"},
        {"Class": "KRPageElement", "Name": "box"}]})");
    ASSERT_EQ(page->elements().size(), 1u);
    ASSERT_EQ(page->guideElements().size(), 1u);
    std::string out = written(page);
    EXPECT_LT(out.find(R"("Name": "box")"), out.find(R"("Name": "guide")")) << out;
}

TEST_F(Page, HoleOrderAndSizeRoundTrip) {
    auto page = read(R"({"HoleOrder": "2,1", "Width": 300, "Height": 200, "HoleCount": 2, "BindingMargin": 12})");
    std::string out = written(page);
    for (const char *key : {R"("HoleOrder": "2,1")", R"("Width": 300.0)", R"("Height": 200.0)", R"("HoleCount": 2)",
                            R"("BindingMargin": 12.0)"})
        EXPECT_NE(out.find(key), std::string::npos) << key << " in " << out;
}

TEST_F(Page, BackgroundPageIsReadWithThisPageEnclosingIt) {
    auto page = read(R"({"BackgroundPage": "Page-Back", "BackgroundPageData": {"PageDesignTag": "Page-Back"}})");
    ASSERT_TRUE(page->backgroundPage());
    EXPECT_EQ(page->backgroundPage()->enclosingPage(), page.get());
    EXPECT_EQ(page->backgroundPage()->pageDesign()->UTF8String(), "Page-Back");
    EXPECT_NE(written(page).find(R"("BackgroundPageData": {"Elements": [])"), std::string::npos);
}

// ---- Kinds, numbers and sides

TEST_F(Page, FirstPageNumberByProduct) {
    struct Case {
        int code;
        long number;
    } cases[] = {{7, 0}, {6, -1}, {15, -1}, {3, 1}, {12, 1}, {1, 1}, {9, 0}};
    for (const auto &c : cases) {
        makeBook(c.code, 4);
        EXPECT_EQ(book->pages()[0]->pageNumber(), c.number) << c.code;
    }
    EXPECT_EQ(makeRef<KRPage>()->pageNumber(), -1);
}

TEST_F(Page, SidesOfADoubleSidedSoftcoverBook) {
    makeBook(7, 5, true);
    // Even page numbers lay left; the cover (number 0) lays right as well.
    const bool left[] = {true, false, true, false, true};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(book->pages()[i]->pageLaysToLeft(), left[i]) << i;
        EXPECT_EQ(book->pages()[i]->pageLaysToRight(), i == 0 || !left[i]) << i;
    }
    auto inner = makeRef<KRPage>();
    inner->setEnclosingPage(book->pages()[2].get());
    EXPECT_TRUE(inner->pageLaysToLeft());
    EXPECT_FALSE(inner->pageLaysToRight());
    EXPECT_TRUE(inner->pageLaysAbove());
    inner->setEnclosingPage(nullptr);
    makeBook(2, 3, false);  // slideshows are single-sided
    EXPECT_FALSE(book->pages()[2]->pageLaysToLeft());
    EXPECT_TRUE(book->pages()[2]->pageLaysToRight());
}

TEST_F(Page, KindsByPlaceInAHardcoverAndASoftcoverBook) {
    struct Case {
        int code;
        size_t index;
        bool cover, flap, firstInside, lastInside, backCover;
    } cases[] = {
        {6, 0, true, false, false, false, false}, {6, 1, false, true, false, false, false},
        {6, 2, false, false, true, false, false}, {6, 5, false, false, false, true, false},
        {6, 6, false, true, false, false, false}, {6, 7, false, false, false, false, true},
        {7, 1, false, false, true, false, false}, {7, 6, false, false, false, true, false},
    };
    for (const auto &c : cases) {
        makeBook(c.code, 8);
        const auto &page = book->pages()[c.index];
        EXPECT_EQ(page->isCoverPage(), c.cover) << c.code << " " << c.index;
        EXPECT_EQ(page->isFlapPage(), c.flap) << c.code << " " << c.index;
        EXPECT_EQ(page->isFirstInsidePage(), c.firstInside) << c.code << " " << c.index;
        EXPECT_EQ(page->isLastInsidePage(), c.lastInside) << c.code << " " << c.index;
        EXPECT_EQ(page->isBackCoverPage(), c.backCover) << c.code << " " << c.index;
    }
    makeBook(9, 2);
    EXPECT_FALSE(book->pages()[0]->isCoverPage());
}

TEST_F(Page, PageSizeByProduct) {
    struct Case {
        int code;
        const char *json;
        float w, h;
    } cases[] = {
        {15, R"({"SizedForCover": true})", 928.764f, 722.124f},
        {6, R"({"SizedForCover": true})", 812.124f, 632.16f},
        {7, R"({"Width": 600, "Height": 900})", 600, 400},
        {7, R"({"Width": 601, "Height": 900})", 601, 900},
        {9, R"({"Width": 300, "Height": 200})", 300, 200},
        {9, R"({})", 600, 400},
    };
    for (const auto &c : cases) {
        makeBook(c.code, 0);
        auto page = read(c.json);
        EXPECT_FLOAT_EQ(page->pageSize().width, c.w) << c.code << c.json;
        EXPECT_FLOAT_EQ(page->pageSize().height, c.h) << c.code << c.json;
    }
}

TEST_F(Page, SpecialDesignTags) {
    struct Case {
        const char *tag;
        bool scrap, insideCover, blank, custom;
    } cases[] = {{"KRSpecialPage-UnusedPhotos", true, false, false, false},
                 {"KRSpecialPage-InsideBackCover", false, true, false, false},
                 {"KRSpecialPage-Blank", false, false, true, false},
                 {"KRPage-CustomPage-12", false, false, false, true},
                 {"KRSpecialPage-blank", false, false, false, false}};
    for (const auto &c : cases) {
        auto page = makeRef<KRPage>();
        page->setPageDesign(NSString::stringWithUTF8String(c.tag));
        EXPECT_EQ(page->isScrapAreaPage(), c.scrap) << c.tag;
        EXPECT_EQ(page->isInsideCoverPage(), c.insideCover) << c.tag;
        EXPECT_EQ(page->isBlankPage(), c.blank) << c.tag;
        EXPECT_EQ(page->isUserCustomizedPage(), c.custom) << c.tag;
    }
}

// ---- Element list, holes and z-order

TEST_F(Page, AddingAnElementAlreadyOnThePageChangesNothing) {
    makeBook(7, 1);
    auto page = book->pages()[0];
    auto e = element({{0, 0}, {10, 10}});
    book->setNotificationActive(true);
    page->addElement(e, true);
    EXPECT_TRUE(book->isModified());
    book->clearModified();
    page->addElement(e, true);
    EXPECT_EQ(page->elements().size(), 1u);
    EXPECT_FALSE(book->isModified());
}

TEST_F(Page, ScrapPagePutsNewElementsAtTheBottom) {
    auto page = makeRef<KRPage>();
    page->setPageDesign("KRSpecialPage-UnusedPhotos"_ns);
    auto a = element({{0, 0}, {1, 1}}), b = element({{0, 0}, {1, 1}});
    page->addElement(a, false);
    page->addElement(b, false);
    EXPECT_EQ(page->elements()[0], b);
    EXPECT_EQ(page->elements()[1], a);
}

TEST_F(Page, HoleOrders) {
    struct Case {
        const char *order;  // "" for none
        bool reverse;
        std::vector<int> holes;  // the page's holes in filling order
    } cases[] = {{"", false, {0, 1, 2}}, {"", true, {2, 1, 0}},    {"2,1", false, {0, 1, 2}},
                 {"2,1", true, {2, 1, 0}}, {"3,1,2", false, {2, 0, 1}}, {"3,1,2", true, {1, 0, 2}},
                 {"3,9,1", false, {2, 0}}};
    for (const auto &c : cases) {
        std::string json = std::string(R"({"HoleOrder": ")") + c.order + R"(", "ReverseHoleOrder": )" +
                           (c.reverse ? "true" : "false") + "}";
        auto page = read(json);
        std::vector<Ref<HoleLike>> holes;
        for (int i = 0; i < 3; ++i) {
            holes.push_back(makeRef<HoleLike>());
            page->addElement(holes.back(), false);
        }
        auto ordered = page->orderedHoleElements();
        ASSERT_EQ(ordered.size(), c.holes.size()) << json;
        for (size_t i = 0; i < ordered.size(); ++i) EXPECT_EQ(ordered[i], holes[c.holes[i]].get()) << json << i;
    }
}

TEST_F(Page, TwoHolesInStoredOrderTwoOne) {
    for (bool reverse : {false, true}) {
        auto page = read(std::string(R"({"HoleOrder": "2,1", "ReverseHoleOrder": )") + (reverse ? "true}" : "false}"));
        auto first = makeRef<HoleLike>(), second = makeRef<HoleLike>();
        page->addElement(first, false);
        page->addElement(second, false);
        EXPECT_EQ(page->orderedHoleElements()[0], (reverse ? first : second).get()) << reverse;
        EXPECT_EQ(page->nextHole(), (reverse ? first : second).get());
        second->empty = first->empty = false;
        EXPECT_EQ(page->nextHole(), nullptr);
        EXPECT_EQ(page->emptyHoleCount(), 0);
    }
}

TEST_F(Page, HoleCacheFollowsInsertionAndRemoval) {
    auto page = makeRef<KRPage>();
    auto hole = makeRef<HoleLike>();
    EXPECT_TRUE(page->holeElements().empty());
    page->addElement(hole, false);
    EXPECT_EQ(page->holeElements().size(), 1u);
    page->removeElement(hole, false);
    EXPECT_TRUE(page->holeElements().empty());
}

TEST_F(Page, SendToBackStaysAboveBackgroundElements) {
    struct Case {
        int backgrounds;  // of three other elements, the first n are background
        int at;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}};
    for (const auto &c : cases) {
        auto page = makeRef<KRPage>();
        for (int i = 0; i < 3; ++i) {
            auto e = element({{0, 0}, {1, 1}});
            e->setIsBackgroundElement(i < c.backgrounds);
            page->addElement(e, false);
        }
        auto mover = element({{0, 0}, {1, 1}});
        page->addElement(mover, false);
        page->sendToBack(mover, false);
        EXPECT_EQ(page->indexOfElement(mover.get()), c.at) << c.backgrounds;
    }
}

TEST_F(Page, MoveElementFromIndexClampsTheTarget) {
    struct Case {
        long from, to;
        int at;  // -1: nothing moves
    } cases[] = {{0, 99, 2}, {2, -4, 0}, {0, 1, 1}, {5, 0, -1}};
    for (const auto &c : cases) {
        auto page = makeRef<KRPage>();
        Ref<KRPageElement> list[3];
        for (auto &e : list) page->addElement(e = element({{0, 0}, {1, 1}}), false);
        page->moveElementFromIndex(c.from, c.to);
        EXPECT_EQ(page->elements().size(), 3u);
        if (c.at >= 0) {
            EXPECT_EQ(page->indexOfElement(list[c.from].get()), c.at) << c.from << "->" << c.to;
        }
    }
}

TEST_F(Page, ElementAtPointSkipsLockedAndPrefersGuides) {
    makeBook(9, 1);
    auto page = book->pages()[0];
    auto bottom = element({{0, 0}, {100, 100}});
    auto top = element({{0, 0}, {100, 100}});
    page->addElement(bottom, false);
    page->addElement(top, false);
    EXPECT_EQ(page->elementAtPoint({100, 100}, 2, false), top.get());
    top->setLocked(true);
    EXPECT_EQ(page->elementAtPoint({100, 100}, 2, false), bottom.get());
    EXPECT_EQ(page->elementAtPoint({300, 300}, 2, false), nullptr);
    auto guide = KRPageElement::loadElementFromDict(
        fixture(R"({"Class": "KRPageGuideElement", "Direction": "Vertical", "Location": 50})"), page.get(),
        nullptr, nullptr);
    ASSERT_TRUE(guide && guide->isGuideElement());
    page->addElement(guide, false);
    EXPECT_EQ(page->guideElements().size(), 1u);
    EXPECT_EQ(page->elementAtPoint({101, 100}, 2, false), guide.get());
    EXPECT_EQ(page->elementAtPoint({150, 100}, 2, false), bottom.get());
}

}  // namespace
