// The events grid's cells after photos are hidden, and the movie mark it
// loads with its art.
#include "tests/Browser/EventOpsSupport.h"

#include "Album/Album.h"

using namespace evops;

class EventGridSourceTest : public EventOpsTest {
protected:
    void SetUp() override {
        open(12);
        if (HasFatalFailure()) return;
        for (Key k = 1; k <= 12; ++k) date(k, int(k - 1) / 6 + 1, 6.0 + double((k - 1) % 6));
    }
};

TEST_F(EventGridSourceTest, HidingAPhotoRelaysTheCellsOut) {
    grid->viewWasInstalled();  // an installed grid relays out at once
    rebuild();
    ASSERT_EQ(grid->cellCount(), 2);
    ASSERT_EQ(grid->cellAtIndex(0)->count, 6);
    db->beginWriteTransaction();
    db->photoForKey(2)->setUserHidden(true, true);
    db->endTransaction();
    grid->_userHiddenStateChanged();
    EXPECT_EQ(grid->cellAtIndex(0)->count, 5);
    EXPECT_EQ(grid->cellAtIndex(1)->count, 6);
    grid->viewWasRemoved();
}

TEST_F(EventGridSourceTest, TheMovieMarkIsTheNamedArt) {
    NSImage *badge = grid->movieBadge();
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->size().width, 20);
    EXPECT_EQ(badge->size().height, 12);
}
