// Operations on a page's selection: the pan of a drag by the elements'
// rotation, the first element's pan at a scale, moving a list of elements
// (silent during a live change), combining two or three selected elements
// into a compound and splitting it again, and the selected element's alternates.
#include "BookElementFakes.h"

#include "Book/Elements/KRCompoundElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"

#include "platform/Foundation/NSNotification.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

class PageSelectionOps : public ::testing::Test {
protected:
    void SetUp() override {
        folder = book_test::scratchFolder();
        book->setNotificationActive(true);
    }
    Ref<KRPage> page(const std::string &elements) {
        auto p = KRPage::initWithDictionary(
            book_test::plistlibFixture(R"({"Width": 600.0, "Height": 400.0, "Elements": [)" + elements + "]}", folder),
            book.get());
        book->addPage(p);
        return p;
    }
    static std::string box(double x, double y, double rotation = 0) {
        return R"({"Class": "KRPageElement", "X": )" + std::to_string(x) + R"(, "Y": )" + std::to_string(y) +
               R"(, "Width": 40, "Height": 30, "Rotation": )" + std::to_string(rotation) + "}";
    }
    // Counts the page's notifications of the name while the work runs.
    int posted(KRPage *p, const NSStringConstant &name, const std::function<void()> &work) {
        int count = 0;
        id token = NSNotificationCenter::defaultCenter()->addObserverForName(name.str(), p,
                                                                              [&](NSNotification *) { ++count; });
        work();
        NSNotificationCenter::defaultCenter()->removeObserver(token.get());
        return count;
    }
    Ref<KRBook> book = KRBook::initWithDictionary(NSDictionary::dictionary(), false);
    std::string folder;
};

// Start (4, 6), delta (10, 0), scale 2: (14, 6) / 2, or (-6, 14) / 2 when turned a quarter either way.
TEST_F(PageSelectionOps, APanFromADragFollowsTheRotation) {
    struct Case {
        double rotation;
        NSPoint pan;
    } cases[] = {{0, {7, 3}}, {90, {-3, 7}}, {-90, {-3, 7}}, {180, {7, 3}}, {45, {7, 3}}};
    for (const auto &c : cases) {
        auto p = page(box(100, 100, c.rotation));
        p->addToSelection(p->elements()[0]);
        EXPECT_EQ(posted(p.get(), BookPageElementsChanged,
                         [&] { p->setPanForSelectedElementsWithStartingPoint({4, 6}, {10, 0}, 2); }),
                  1);
        EXPECT_EQ(p->elements()[0]->pan(), c.pan) << c.rotation;
        EXPECT_EQ(p->getPanSelectedElement(3), (NSPoint{c.pan.x * 3, c.pan.y * 3})) << c.rotation;
        book->removeAllPages();
    }
    auto none = page(box(100, 100));
    EXPECT_EQ(none->getPanSelectedElement(3), (NSPoint{0, 0}));
}

TEST_F(PageSelectionOps, MovingIsSilentDuringALiveChange) {
    auto p = page(box(100, 100) + ", " + box(200, 100) + ", " + box(300, 100));
    const NSPoint first = p->elements()[0]->location(), third = p->elements()[2]->location();
    EXPECT_EQ(posted(p.get(), BookPageElementsChanged,
                     [&] { p->moveElements({p->elements()[0], p->elements()[2]}, 5, -2); }),
              1);
    EXPECT_EQ(p->elements()[0]->location(), (NSPoint{first.x + 5, first.y - 2}));
    EXPECT_EQ(p->elements()[2]->location(), (NSPoint{third.x + 5, third.y - 2}));
    p->addToSelection(p->elements()[1]);
    int during = posted(p.get(), BookPageElementsChanged, [&] {
        p->setIsChanging(true);
        p->moveSelectedElementsX(1, 1);
        p->moveSelectedElementsX(1, 1);
    });
    EXPECT_EQ(during, 0);
    EXPECT_EQ(posted(p.get(), BookPageElementsChanged, [&] { p->setIsChanging(false); }), 1);
}

TEST_F(PageSelectionOps, TwoOrThreeSelectedElementsMakeACompound) {
    struct Case {
        int selected;
        bool made;
    } cases[] = {{1, false}, {2, true}, {3, true}, {4, false}};
    for (const auto &c : cases) {
        auto p = page(box(100, 100) + ", " + box(110, 100) + ", " + box(120, 100) + ", " + box(130, 100));
        const KRPage::Elements before = p->elements();
        for (int i = 0; i < c.selected; ++i) p->addToSelection(before[size_t(i)]);
        // Once in every case, once more for the parts leaving the page.
        EXPECT_EQ(posted(p.get(), BookPageContentsChanged, [&] { p->makeCompoundElementFromSelection(); }),
                  c.made ? 2 : 1)
            << c.selected;
        if (!c.made) {
            EXPECT_EQ(p->elements().size(), 4u) << c.selected;
            book->removeAllPages();
            continue;
        }
        ASSERT_EQ(p->elements().size(), size_t(4 - c.selected + 1)) << c.selected;
        auto *compound = dynamic_cast<KRCompoundElement *>(p->elements().back().get());
        ASSERT_TRUE(compound) << c.selected;
        EXPECT_TRUE(compound->isSelected());
        EXPECT_NE(std::find(p->selection().begin(), p->selection().end(), p->elements().back()), p->selection().end())
            << "the compound joins the selection";
        // Layer order: the lowest backs, the next is the photo, a third lies over it.
        EXPECT_TRUE(compound->backingMask()) << c.selected;
        ASSERT_TRUE(compound->primaryElement());
        EXPECT_EQ(compound->location(), before[1]->location()) << c.selected;
        EXPECT_EQ(compound->overlayMask() != nullptr, c.selected == 3);
        for (int i = 0; i < c.selected; ++i)
            EXPECT_LT(p->indexOfElement(before[size_t(i)].get()), 0) << "part " << i << " left on the page";
        book->removeAllPages();
    }
}

TEST_F(PageSelectionOps, SplittingGivesThePartsBackMovedBy15) {
    auto p = page(box(100, 100) + ", " + box(110, 100) + ", " + box(120, 100));
    for (int i = 0; i < 3; ++i) p->addToSelection(p->elements()[size_t(i)]);
    p->makeCompoundElementFromSelection();
    Ref<KRPageElement> compound = p->elements().back();
    p->clearSelection();
    p->addToSelection(compound);
    auto *c = dynamic_cast<KRCompoundElement *>(compound.get());
    ASSERT_TRUE(c);
    Ref<KRPageElement> backing(c->backingMask()), photo(c->primaryElement()), overlay(c->overlayMask());
    const NSPoint b = backing->location(), f = photo->location(), o = overlay->location();
    EXPECT_EQ(posted(p.get(), BookPageContentsChanged, [&] { p->splitSelectedCompoundElements(); }), 1);
    EXPECT_LT(p->indexOfElement(compound.get()), 0);
    ASSERT_EQ(p->elements().size(), 3u);
    EXPECT_EQ(p->elements()[0].get(), backing.get());
    EXPECT_EQ(p->elements()[1].get(), photo.get());
    EXPECT_EQ(p->elements()[2].get(), overlay.get());
    EXPECT_EQ(backing->location(), b);
    EXPECT_EQ(photo->location(), (NSPoint{f.x + 15, f.y + 15}));
    EXPECT_EQ(overlay->location(), (NSPoint{o.x + 15, o.y + 15}));
    for (const auto &e : p->elements()) EXPECT_TRUE(e->isSelected());
}

TEST_F(PageSelectionOps, TheFirstSelectedElementsAlternates) {
    auto p = page(box(100, 100) + ", " + box(200, 100));
    EXPECT_EQ(p->alternateElementsForSelectedElement(), nullptr);
    auto alternates = NSArray::arrayWithObject(NSDictionary::dictionaryWithObject("KRPageElement"_ns, "Class"_ns));
    p->elements()[1]->setAlternateElements(alternates);
    p->addToSelection(p->elements()[1]);
    p->addToSelection(p->elements()[0]);
    EXPECT_EQ(p->alternateElementsForSelectedElement().get(), alternates.get());
}

}  // namespace
