// The source list's look beyond its rows: tool tips (two over the flagged
// row, none when turned off or paused), the progress spinners that follow
// the albums wanting them, the inactive window's colours and triangles, the
// People row for the people view's animation, and no drawing once the
// document closes.
#include "SourceListTestSupport.h"

#include "Archive/sourcelist/AlbumViewRulerView.h"
#include "model/KRLibraryStore.h"
#include "platform/AppKit/NSProgressIndicator.h"
#include "platform/DravikCore/DVMessage.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <cmath>

using sltest::SourceListTest;

namespace {

// The album's progress wanted or not, as its producers say it.
void wantProgress(Album *album, bool wanted) {
    Ref<DVMessage> update = DVMessage::messageWithTarget(id(album), Album::kAlbumProgressUpdateTask);
    update->setValue(NSNumber::numberWithBool(wanted), kAlbumProgressWantedKey.str());
    album->_updateProgressMsg(update);
}

std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

}  // namespace

TEST_F(SourceListTest, TheFlaggedRowHasTwoToolTipsEveryOtherRowOne) {
    Album *flagged = mgr->shelfAlbum();
    ASSERT_TRUE(flagged);
    view->rebuild();
    const NSInteger rows = view->numberOfRows(), row = view->rowForItem(id(flagged));
    ASSERT_GE(row, 0);
    EXPECT_EQ(view->toolTipRectCount(), NSUInteger(rows + 1));

    NSRect badge = view->countClearRectForRow(row);
    NSRect r = view->rectOfRow(row);
    NSRect tip;
    EXPECT_EQ(text(view->toolTipAtPoint(NSMakePoint(NSMidX(badge), NSMidY(badge)), &tip)), "Unflag all flagged photos");
    EXPECT_EQ(text(view->toolTipAtPoint(NSMakePoint(r.origin.x + 30, NSMidY(r)), &tip)),
              text(flagged->nameWithCountAlways()));
    EXPECT_EQ(tip.size.width, badge.origin.x - r.origin.x) << "the name's tip ends where the badge begins";
    // A section row's tip (user data of a row that holds no album).
    EXPECT_EQ(text(view->view(view.get(), 0, NSZeroPoint, reinterpret_cast<void *>(intptr_t(0)))), "None");

    view->setPauseTooltipRebuild(true);
    newAlbum("While paused");
    view->rebuild();
    EXPECT_EQ(view->toolTipRectCount(), NSUInteger(rows + 1)) << "paused: the tips are left as they were";
    view->setPauseTooltipRebuild(false);
    NSUserDefaults::standardUserDefaults()->setBool(false, "ToolTipsEnabled"_ns);
    view->rebuildToolTips();
    EXPECT_EQ(view->toolTipRectCount(), 0u);
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("ToolTipsEnabled"_ns);
}

TEST_F(SourceListTest, AnAlbumWantingProgressGetsASpinnerAtTheRowsRightEnd) {
    Ref<Album> album(newAlbum("Busy"));
    view->rebuild();
    wantProgress(album.get(), true);
    // The album's news reach the list on the main thread through the general thread.
    auto spinnerIs = [&](bool shown) {
        return NSRunLoop::runUntil([&] { return bool(album->progressIndicator()) == shown; }, 10.0, NSDefaultRunLoopMode);
    };
    ASSERT_TRUE(spinnerIs(true));
    Ref<NSProgressIndicator> spinner(album->progressIndicator());  // kept to see it leave the view
    ASSERT_TRUE(spinner);
    EXPECT_EQ(spinner->superview(), view.get());
    EXPECT_EQ(spinner->style(), NSProgressIndicatorSpinningStyle);
    NSRect row = view->rectOfRow(view->rowForItem(id(album)));
    NSRect f = spinner->frame();
    // 13 × 13, right edge 5 points in from the view's, centred in the row, floored.
    EXPECT_EQ(NSMaxX(f), std::floor(NSMaxX(view->bounds()) - 5 - f.size.width) + f.size.width);
    EXPECT_EQ(f.origin.y, std::floor(row.origin.y + (row.size.height - f.size.height) * 0.5));
    EXPECT_EQ(view->albumsWithProgressFrames().size(), 1u);

    // The title makes room for it, never below 0 wide.
    auto cell = makeRef<AlbumViewCell>();
    cell->setAlbum(album.get());
    EXPECT_EQ(view->cellAdjustedTitleRect(cell.get(), NSMakeRect(0, 0, 100, 20)).size.width, 100 - f.size.width - 5);
    EXPECT_EQ(view->cellAdjustedTitleRect(cell.get(), NSMakeRect(0, 0, 10, 20)).size.width, 0);

    wantProgress(album.get(), false);
    EXPECT_TRUE(spinnerIs(false)) << "no longer wanted: gone";
    EXPECT_FALSE(spinner->superview() == view.get());
    EXPECT_TRUE(view->albumsWithProgressFrames().empty());

    // An album whose row goes loses its spinner at the next check.
    wantProgress(album.get(), true);
    ASSERT_TRUE(spinnerIs(true));
    controller->removeAlbum(album.get(), false);
    view->rebuild();
    EXPECT_FALSE(album->progressIndicator());
    EXPECT_TRUE(view->albumsWithProgressFrames().empty());
}

TEST_F(SourceListTest, TheInactiveWindowGreysTheListHeadersAndTriangles) {
    struct Case {
        bool active;
        double background, header;  // grey levels (the active ones are the blue-grey's red)
    } cases[] = {{false, 0.9098, 0.3647}, {true, 0.82, 0.313}};
    for (const Case &c : cases) {
        if (c.active) view->windowActive(nullptr);
        else view->windowInactive(nullptr);
        window->display();  // each row's cell tells the view the triangles' look
        CGFloat r = 0, g = 0, b = 0, a = 0;
        view->backgroundColor()->getRed(&r, &g, &b, &a);
        EXPECT_NEAR(r, c.background, 1e-3) << (c.active ? "active" : "inactive");
        view->headerTextColor()->getRed(&r, &g, &b, &a);
        EXPECT_NEAR(r, c.header, 1e-3);
        EXPECT_EQ(view->triangleLookIsActive(), c.active);
        EXPECT_EQ(view->active(), c.active);
    }
}

TEST_F(SourceListTest, TheFacesRectIsThePeopleRow) {
    Album *people = mgr->peopleAlbum();
    ASSERT_TRUE(people);
    const NSInteger row = view->rowForItem(id(people));
    ASSERT_GE(row, 0);
    EXPECT_TRUE(NSEqualRects(view->facesAlbumRect(), view->rectOfRow(row)));
}

TEST_F(SourceListTest, TheHeaderIsTheListsRulerWithTheSplittersHandle) {
    auto *ruler = kr_cast<AlbumViewRulerView>(view->headerView());
    ASSERT_TRUE(ruler) << "the table's header gave way to the ruler";
    NSRect handle = ruler->handleRect();
    EXPECT_GT(handle.size.width, 0);
    EXPECT_EQ(NSMaxX(handle), NSMaxX(ruler->bounds())) << "at the strip's right end";
    auto splitter = makeRef<SlimSplitView>(NSMakeRect(0, 0, 400, 300));
    view->setSlimSplitter(splitter.get());
    EXPECT_EQ(ruler->splitView(), splitter.get());
}

TEST_F(SourceListTest, NothingIsDrawnOnceTheDocumentCloses) {
    EXPECT_FALSE(AlbumView::applicationIsQuitting());
    NSNotificationCenter::defaultCenter()->postNotificationName(kDBDocumentWillClose.str(), id(doc));
    EXPECT_TRUE(AlbumView::applicationIsQuitting());
    // The list paints nothing over a marker laid under it.
    ASSERT_TRUE(window->contentView()->lockFocus());
    NSColor::redColor()->setFill();
    NSRectFill(window->contentView()->bounds());
    window->contentView()->unlockFocus();
    ASSERT_TRUE(view->lockFocus());
    view->drawRect(view->bounds());
    view->unlockFocus();
    CGImageRef image = window->copyBackingImage();
    uint8_t argb[4] = {};
    NSPoint base = view->convertPointToView(NSMakePoint(30, 30), nullptr);
    KRImageGetPixelARGB(image, size_t(base.x), CGImageGetHeight(image) - 1 - size_t(base.y), argb);
    CGImageRelease(image);
    EXPECT_EQ(argb[1], 255);
    EXPECT_EQ(argb[2], 0);
}
