// The row buttons' tracking rectangles: one per eject button and one over
// the flagged badge, none on a list under 72 points, while animating or
// during a live resize; the pointer lights the buttons only in the key
// window; the hold button ejects when released inside.
#include "SourceListTestSupport.h"

using sltest::SourceListTest;

namespace {

class EjectableAlbum : public Album {
    KR_DECLARE_CLASS(EjectableAlbum, Album)
public:
    EjectableAlbum() = default;
    bool isEjectable() const override { return true; }
    Ref<NSImage> ejectIcon(bool) const override { return NSImage::imageWithSize(NSMakeSize(12, 12)); }
    void eject() override { ++ejects; }
    int ejects = 0;
};
KR_DEFINE_CLASS(EjectableAlbum, Album)

class SourceListTrackingTest : public SourceListTest {
protected:
    EjectableAlbum *makeEjectable(const char *name) {
        return dynamic_cast<EjectableAlbum *>(controller->createNewAlbumInDB(
            db, NSString::stringWithUTF8String(name), -1, false, false, EjectableAlbum::classObject()));
    }
    Ref<NSEvent> crossing(NSEventType type, NSInteger trackingNumber, intptr_t userData) {
        return NSEvent::enterExitEventWithType(type, NSZeroPoint, 0, 0, window->windowNumber(), nullptr, 0,
                                               trackingNumber, reinterpret_cast<void *>(userData));
    }
};

}  // namespace

TEST_F(SourceListTrackingTest, OneRectPerButtonAndNoneWhenNarrowAnimatingOrResizing) {
    ASSERT_TRUE(makeEjectable("Disc A") && makeEjectable("Disc B"));
    view->rebuild();
    EXPECT_EQ(view->ejectTrackingRectCount(), 2u);
    EXPECT_NE(view->clearFlaggedRectTag(), 0) << "the flagged album's badge is tracked too";

    view->setIsAnimating(true);
    EXPECT_EQ(view->ejectTrackingRectCount(), 0u);
    view->rebuild();
    EXPECT_EQ(view->ejectTrackingRectCount(), 0u) << "a reload while animating adds none";
    view->setIsAnimating(false);
    EXPECT_EQ(view->ejectTrackingRectCount(), 2u);

    view->viewWillStartLiveResize();
    EXPECT_EQ(view->ejectTrackingRectCount(), 0u);
    EXPECT_EQ(view->clearFlaggedRectTag(), 0);
    view->viewDidEndLiveResize();
    EXPECT_EQ(view->ejectTrackingRectCount(), 2u);

    view->setFrame(NSMakeRect(0, 0, 71, view->frame().size.height));
    view->_resetEjectIconTrackingRects();
    EXPECT_EQ(view->ejectTrackingRectCount(), 0u) << "under 72 points: no buttons";
}

TEST_F(SourceListTrackingTest, ThePointerLightsButtonsOnlyInTheKeyWindow) {
    EjectableAlbum *disc = makeEjectable("Disc");
    ASSERT_TRUE(disc);
    view->rebuild();
    const NSInteger row = view->rowForItem(id(disc));
    ASSERT_GE(row, 0);
    view->mouseEntered(crossing(NSMouseEntered, 1, row).get());
    EXPECT_EQ(view->activeEjectIconRow(), row);
    view->mouseExited(crossing(NSMouseExited, 1, row).get());
    EXPECT_EQ(view->activeEjectIconRow(), kAVNoRow);

    Album *flagged = mgr->shelfAlbum();
    ASSERT_TRUE(flagged);
    const NSInteger flaggedRow = view->rowForItem(id(flagged));
    view->mouseEntered(crossing(NSMouseEntered, view->clearFlaggedRectTag(), flaggedRow).get());
    EXPECT_EQ(view->drawCountClear(), 1) << "the badge turns into the clear button";
    view->mouseExited(crossing(NSMouseExited, view->clearFlaggedRectTag(), flaggedRow).get());
    EXPECT_EQ(view->drawCountClear(), 0);

    // A row number past the list and a window that is not key light nothing.
    view->mouseEntered(crossing(NSMouseEntered, 1, 0x7fffffff).get());
    EXPECT_EQ(view->activeEjectIconRow(), kAVNoRow);
    auto other = makeRef<NSWindow>(NSMakeRect(400, 50, 200, 200), NSTitledWindowMask, NSBackingStoreBuffered, false);
    other->setReleasedWhenClosed(false);
    other->makeKeyAndOrderFront(nullptr);
    drain();
    ASSERT_FALSE(window->isKeyWindow());
    view->mouseEntered(crossing(NSMouseEntered, 1, row).get());
    EXPECT_EQ(view->activeEjectIconRow(), kAVNoRow);
    other->close();
}

TEST_F(SourceListTrackingTest, TheHoldButtonEjectsWhenReleasedInside) {
    EjectableAlbum *disc = makeEjectable("Held");
    ASSERT_TRUE(disc);
    view->rebuild();
    window->display();
    const NSInteger row = view->rowForItem(id(disc));
    NSRect hold = view->holdRectForRow(row);
    ASSERT_FALSE(NSIsEmptyRect(hold));
    EXPECT_EQ(NSMaxX(hold), NSMaxX(view->rectOfRow(row)) - 3);
    EXPECT_EQ(hold.size.height, 14);
    EXPECT_GE(hold.size.width, 20);

    view->_holdMouseDown(nullptr, row, disc);  // a press released at once, inside
    EXPECT_EQ(disc->ejects, 1);
    EXPECT_EQ(view->holdHover(), 0);
    view->_holdMouseDown(nullptr, 0x7fffffff, disc);
    EXPECT_EQ(disc->ejects, 1) << "a row past the list presses nothing";
}
