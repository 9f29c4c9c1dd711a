// Sticky headers kept by key (a header stored again under its key takes the
// old one off the screen), hidden and shown as a group, and the scroll view's
// corner piece drawn only where two scrollers meet.
#include "ui/hud/widgets/StickyHeader.h"

#include "Canvas.h"
#include "HUDTestSupport.h"

using namespace hudtest;

namespace {

class StickyHeaderTest : public ScreenTest {
protected:
    Ref<NSView> owner = makeRef<NSView>(NSMakeRect(0, 0, 300, 600));
    Ref<StickyHeaderCollection> headers = makeRef<StickyHeaderCollection>();

    Ref<StickyHeader> addedHeader(unsigned long key) {
        auto header = makeRef<StickyHeader>(NSMakeRect(0, 0, 300, 20));
        headers->addHeader(header, key);
        owner->addSubview(header);
        return header;
    }
};

TEST_F(StickyHeaderTest, AHeaderStartsEmptyAndKeepsItsBandKeyAndWeakDelegate) {
    auto header = makeRef<StickyHeader>(NSMakeRect(0, 0, 10, 10));
    EXPECT_EQ(header->minY(), 0);
    EXPECT_EQ(header->maxY(), 0);
    EXPECT_EQ(header->key(), 0u);
    EXPECT_EQ(header->delegate(), nullptr);
    header->setMinY(40.5f);
    header->setMaxY(380);
    header->setKey(0xffffffffUL + 2);
    EXPECT_EQ(header->minY(), 40.5f);
    EXPECT_EQ(header->maxY(), 380);
    EXPECT_EQ(header->key(), 0xffffffffUL + 2);
    {
        auto delegate = makeRef<NSObject>();
        header->setDelegate(delegate.get());
        EXPECT_EQ(header->delegate(), delegate.get());
    }
    EXPECT_EQ(header->delegate(), nullptr) << "the delegate is not kept";
}

TEST_F(StickyHeaderTest, ASecondHeaderUnderAKeyTakesTheFirstOffTheScreen) {
    Ref<StickyHeader> first = addedHeader(7);
    Ref<StickyHeader> other = addedHeader(8);
    Ref<StickyHeader> second = addedHeader(7);
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_EQ(second->superview(), owner.get());
    EXPECT_EQ(headers->headerWithKey(7), second.get());
    EXPECT_EQ(headers->headerWithKey(8), other.get());
    EXPECT_EQ(headers->headerWithKey(9), nullptr);
    EXPECT_EQ(headers->allHeaders()->count(), 2u);
}

TEST_F(StickyHeaderTest, RemovingAnUnknownKeyDoesNothingAndAKnownOneLeavesTheView) {
    Ref<StickyHeader> a = addedHeader(1);
    Ref<StickyHeader> b = addedHeader(2);
    headers->removeHeaderWithKey(3);
    EXPECT_EQ(headers->allHeaders()->count(), 2u);
    EXPECT_EQ(owner->subviews()->count(), 2u);
    headers->removeHeaderWithKey(1);
    EXPECT_EQ(a->superview(), nullptr);
    EXPECT_EQ(headers->headerWithKey(1), nullptr);
    EXPECT_EQ(b->superview(), owner.get());
    headers->removeAllHeaders();
    EXPECT_EQ(b->superview(), nullptr);
    EXPECT_EQ(headers->allHeaders()->count(), 0u);
}

TEST_F(StickyHeaderTest, AnimatingHidesTheHeadersHeldAtThatMoment) {
    Ref<StickyHeader> a = addedHeader(1);
    Ref<StickyHeader> b = addedHeader(2);
    headers->setAnimating(true);
    EXPECT_TRUE(a->isHidden());
    EXPECT_TRUE(b->isHidden());
    Ref<StickyHeader> late = addedHeader(3);
    EXPECT_FALSE(late->isHidden()) << "added after the animation began";
    headers->setAnimating(false);
    EXPECT_FALSE(a->isHidden());
    EXPECT_FALSE(b->isHidden());
    EXPECT_FALSE(late->isHidden());
}

TEST_F(StickyHeaderTest, TheCollectionTakesItsHeadersOffTheScreenWhenItGoes) {
    Ref<StickyHeader> a = addedHeader(1);
    headers = nullptr;
    EXPECT_EQ(a->superview(), nullptr);
    EXPECT_EQ(owner->subviews()->count(), 0u);
}

// A 200×120 scroll view at (50, 40) of an opaque white window; the corner art
// is 15×15 red. Scrollers are 15 wide, so the corner lies at x 235...249,
// screen y 40...54 (the flipped view's bottom right).
TEST_F(StickyHeaderTest, TheCornerPieceIsDrawnOnlyWhereTwoScrollersMeet) {
    makeSolidArt("ScrollBar-corner", 15, 15, argb(255, 255, 0, 0));
    struct Case {
        bool horizontal, vertical, corner;
    } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    for (const Case &c : cases) {
        auto window = makeRef<NSWindow>(NSMakeRect(0, 0, 400, 300), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
        window->setReleasedWhenClosed(false);
        window->setBackgroundColor(NSColor::whiteColor());
        auto scroll = makeRef<SonvoScrollView>(NSMakeRect(50, 40, 200, 120));
        scroll->setHasHorizontalScroller(c.horizontal);
        scroll->setHasVerticalScroller(c.vertical);
        scroll->setDocumentView(makeRef<NSView>(NSMakeRect(0, 0, 600, 600)));
        window->contentView()->addSubview(scroll);
        window->orderFront(nullptr);
        window->display();
        Pixel inCorner = screenPixel(242, 47);
        EXPECT_EQ(inCorner.r == 255 && inCorner.g == 0 && inCorner.b == 0, c.corner)
            << c.horizontal << c.vertical << " got " << inCorner.r << " " << inCorner.g << " " << inCorner.b;
        Pixel above = screenPixel(242, 56);
        EXPECT_FALSE(above.r == 255 && above.g == 0 && above.b == 0) << "only 15 high";
        window->orderOut(nullptr);
    }
}

}  // namespace
