// The events grid on a real display (SDL2 under xvfb-run), driven through
// the X server by xdotool over a converted sample library of two events of
// six photos: a slow move across a tile scrubs it to another photo; a click
// on the title line, typing and Return rename the event, which the sqlite3
// program reads back from the library database.
#include "tests/Album/AlbumSampleLibrary.h"
#include "tests/fixtures/RealDisplayDesktop.h"
#include "tests/fixtures/model/FakeAlbums.h"

#include "Browser/KREventView.h"
#include "model/KRModelServices.h"
#include "model/KRRoll.h"

#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/NSScrollView.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string runCommand(const std::string &command) {
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
        pclose(p);
    }
    return out;
}

class EventsDisplayTest : public fixtures::RealDisplayDesktopTest {
protected:
    EventsDisplayTest() : RealDisplayDesktopTest("events-display") {}
    void SetUp() override {
        RealDisplayDesktopTest::SetUp();
        if (HasFatalFailure()) return;
        doc = AlbumOpenSampleLibrary(root, 12);
        ASSERT_TRUE(doc);
        db = doc->db();
        mgr = dynamic_cast<AlbumMgr *>(doc->albumMgr());
        ASSERT_TRUE(db && mgr);
        services.album = mgr->archiveAlbum();
        KRApplicationServices::setShared(&services);
        window = makeRef<NSWindow>(NSMakeRect(100, 100, 1000, 600), NSTitledWindowMask, NSBackingStoreBuffered, false);
        window->setReleasedWhenClosed(false);
        scroll = makeRef<NSScrollView>(NSMakeRect(0, 0, 1000, 600));
        window->contentView()->addSubview(scroll);
        grid = makeRef<KREventView>(NSMakeRect(0, 0, 1000, 600));
        scroll->setDocumentView(grid);
        grid->setSizeIncrement(0);
        grid->_getCurrentPhotos();
        grid->setFrame(NSMakeRect(0, 0, 1000, 0));
        ASSERT_EQ(grid->cellCount(), 2);
        grid->viewWasInstalled();
        window->makeKeyAndOrderFront(nullptr);
        window->makeFirstResponder(grid.get());
        window->display();
        fixtures::runEventsFor(0.3);
    }
    void TearDown() override {
        if (window) window->undoManager()->removeAllActions();
        if (scroll) scroll->setDocumentView(nullptr);
        grid = nullptr;
        if (window) window->close();
        window = nullptr;
        KRApplicationServices::setShared(nullptr);
        if (doc) doc->close();
        RealDisplayDesktopTest::TearDown();
    }
    NSRect tile(int32_t i) const { return grid->_photoRectFromCellRect(grid->cellRectForIndex(i)); }

    AlbumFirstButtonAlerts alerts;
    AlbumTempFolder root;
    Ref<DBDocument> doc;
    ImageDB *db = nullptr;
    AlbumMgr *mgr = nullptr;
    fixtures::CurrentAlbumServices services;
    Ref<NSWindow> window;
    Ref<NSScrollView> scroll;
    Ref<KREventView> grid;
};

}  // namespace

TEST_F(EventsDisplayTest, ASlowMoveAcrossATileScrubsItToAnotherPhoto) {
    DayRange *cell = grid->cellAtIndex(1);
    ASSERT_TRUE(cell);
    ASSERT_EQ(cell->count, 6);
    const int32_t before = cell->currentIndex;
    const NSRect t = tile(1);
    // In near the left edge, resting there longer than the 0.15 s settle,
    // then across in steps of 4 points (a scrub takes moves under 10 across
    // and 3 down).
    std::string moves = "sleep 0.3 mousemove " + fixtures::xScreenPoint(grid.get(), NSMakePoint(NSMinX(t) + 8, NSMidY(t))) + " sleep 0.4";
    for (CGFloat x = NSMinX(t) + 12; x < NSMaxX(t) - 4; x += 4)
        moves += " mousemove " + fixtures::xScreenPoint(grid.get(), NSMakePoint(x, NSMidY(t))) + " sleep 0.02";
    fixtures::ShellCommands x("xdotool " + moves);
    EXPECT_TRUE(fixtures::runEventsUntil(
        [&] {
            DayRange *c = grid->cellAtIndex(1);
            return c && c->currentIndex != before && grid->lastHoverIndex() == 1;
        },
        15));
    EXPECT_EQ(x.finish(), 0);
    EXPECT_EQ(grid->lastHoverIndex(), 1);
    EXPECT_NE(grid->cellAtIndex(1)->currentIndex, before) << "the tile shows another photo of its event";
}

TEST_F(EventsDisplayTest, ATitleClickTypingAndReturnRenameTheEvent) {
    const uint32_t key = grid->cellAtIndex(0)->key;
    const NSRect title = grid->placardRectForPhotoRect(tile(0));
    fixtures::ShellCommands x("sleep 0.3; xdotool mousemove " +
                              fixtures::xScreenPoint(grid.get(), NSMakePoint(NSMidX(title), NSMidY(title))) +
                              " click 1 sleep 0.5 type Harbour; sleep 0.3; xdotool key Return");
    auto renamed = [&] {
        db->beginTransaction();
        KRRoll *event = db->rollForKey(key);
        Ref<NSString> name = event ? event->name(false, false) : nullptr;
        db->endTransaction();
        return name && std::string(name->UTF8String()) == "Harbour";
    };
    EXPECT_TRUE(fixtures::runEventsUntil(renamed, 15));
    EXPECT_EQ(x.finish(), 0);
    EXPECT_FALSE(grid->inlineEditor() && grid->inlineEditor()->superview()) << "Return closed the editor";
    const std::string read = runCommand("sqlite3 '" + root.file("KestroMain.db") +
                                        "' 'SELECT name FROM SqEvent WHERE primaryKey = " + std::to_string(key) + "'");
    EXPECT_EQ(read, "Harbour\n");
}
