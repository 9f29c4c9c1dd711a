// Where the set-event animation lands: the icon of the empty-event album's
// row, on the screen; an empty rect while the list has no such row.
#include "SourceListTestSupport.h"

#include "model/KRRoll.h"

using sltest::SourceListTest;

TEST_F(SourceListTest, TheRecentEventRectIsTheEmptyEventRowsIcon) {
    const NSRect none = view->recentEventRect();
    EXPECT_EQ(none.size, NSZeroSize) << "no empty-event album yet";
    Key event = 0;
    for (const auto &[key, roll] : db->rollsNoCopy())
        if (roll && roll->count() > 0) event = key;
    ASSERT_NE(event, Key(0));
    db->beginWriteTransaction();
    db->setLastEmptyEventKey(uint32_t(event));
    db->endTransaction();
    ASSERT_TRUE(mgr->emptyEventAlbum());
    view->rebuild();
    drain();
    const NSInteger row = view->rowForItem(id(mgr->emptyEventAlbum()));
    ASSERT_GE(row, 0);
    const NSRect got = view->recentEventRect();
    // The row's rect on the screen: the view is flipped, so its bottom is the
    // largest y in the view and the smallest on the screen.
    const NSRect r = view->rectOfRow(row);
    const NSPoint top = window->convertBaseToScreen(view->convertPointToView(r.origin, nullptr));
    const NSPoint bottom =
        window->convertBaseToScreen(view->convertPointToView(NSMakePoint(r.origin.x, NSMaxY(r)), nullptr));
    EXPECT_EQ(got.size.width, 16) << "the small event icon";
    EXPECT_GT(got.size.height, 0);
    EXPECT_LE(got.size.height, r.size.height);
    EXPECT_GE(got.origin.y, bottom.y) << "its origin is the icon's bottom, inside the row";
    EXPECT_LE(got.origin.y + got.size.height, top.y);
    EXPECT_LT(got.origin.x, bottom.x + r.size.width) << "within the row across";
}
