// The event detail window over the 12-photo sample library (events 13 and
// 14 of six photos each), on the virtual screen.
#include "platform/AppKit/NSMenu.h"
#include "tests/Browser/GridEventsTestSupport.h"

#include "Browser/views/KRDetailWindowController.h"
#include "model/KRRoll.h"
#include "ui/controls/EtchedText.h"
#include "ui/hud/windows/SVWindow.h"
#include "Utils/StringUtil.h"

#include "platform/Foundation/NSDate.h"

using namespace gridevents;

namespace {

class DetailWindowTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(1280, 800), 1));
        NSApplication::sharedApplication();
        openLibrary(12);
        if (HasFatalFailure()) return;
        NSUserDefaults::standardUserDefaults()->removeObjectForKey(pvtest::ns("ThumbnailSize"));
        controller = std::make_unique<RecordingController>(&log);
        ArchiveControllerSetApplication(controller.get());
    }
    void TearDown() override {
        KRDetailWindowController::closeAllDetailWindows();
        KRVirtualScreen::drain();
        ArchiveControllerSetApplication(nullptr);
        controller.reset();
        AlbumSampleLibraryTest::TearDown();
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(nullptr);
    }
    KRRoll *roll(uint32_t key) {
        db->beginTransaction();
        KRRoll *r = db->rollForKey(key);
        db->endTransaction();
        return r;
    }
    std::string title(KRDetailWindowController *c) { return c->detailWindow()->title()->UTF8String(); }

    Log log;
    std::unique_ptr<RecordingController> controller;
};

// A listed window whose close is refused: it stays in the list.
class StubbornWindow : public NSWindow {
public:
    StubbornWindow() : NSWindow(NSMakeRect(0, 0, 100, 100), NSTitledWindowMask, NSBackingStoreBuffered, false) {}
    bool windowShouldClose(NSWindow *) override {
        ++asked;
        return false;
    }
    int asked = 0;
};

}  // namespace

TEST_F(DetailWindowTest, ShowsOneEventAndRetargetsTheOneWindow) {
    auto windows = makeRef<NSMenu>("Window"_ns);
    NSApp->setWindowsMenu(windows);
    auto windowsItem = [&] {
        return windows->numberOfItems() == 1 ? std::string(windows->itemAtIndex(0)->title()->UTF8String()) : "";
    };
    Ref<KRDetailWindowController> a = KRDetailWindowController::showDetailWindowForEvent(roll(13));
    ASSERT_TRUE(a);
    EXPECT_EQ(KRDetailWindowController::detailWindowCount(), 1u);
    EXPECT_EQ(KRDetailWindowController::findFirstDetailController(), a.get());
    KRDetailView *view = a->photoViewer();
    ASSERT_TRUE(view && view->currentAlbum());
    EXPECT_TRUE(view->isDetailView());
    EXPECT_EQ(view->currentAlbum()->key(), kDetailWindowAlbumKey);
    EXPECT_EQ(view->currentAlbum()->visibleCount(), 6);
    EXPECT_EQ(view->rollKey(), 13u);
    EXPECT_EQ(title(a.get()), std::string(roll(13)->displayName(true, false)->UTF8String()));
    EXPECT_EQ(a->detailWindow()->titleBarHeight(), 25);
    EXPECT_EQ(a->detailWindow()->bottomBarHeight(), 32);
    EXPECT_EQ(a->detailWindow()->windowStyle(), 1);

    Ref<KRDetailWindowController> b = KRDetailWindowController::showDetailWindowForEvent(roll(14));
    EXPECT_EQ(b.get(), a.get()) << "showing another event re-targets the open window";
    EXPECT_EQ(KRDetailWindowController::detailWindowCount(), 1u);
    EXPECT_EQ(view->rollKey(), 14u);
    EXPECT_EQ(view->currentAlbum()->visibleCount(), 6);
    EXPECT_EQ(title(a.get()), std::string(roll(14)->displayName(true, false)->UTF8String()));
    EXPECT_EQ(windowsItem(), title(a.get())) << "one Window menu entry, with the window's title";
    NSApp->setWindowsMenu(nullptr);
}

TEST_F(DetailWindowTest, MissingEventTitlesTheWindowWithTheProgramName) {
    Ref<KRDetailWindowController> c = KRDetailWindowController::showDetailWindowForEvent(roll(13));
    c->setEventKey(4242);
    c->refreshWindowTitle();
    EXPECT_EQ(title(c.get()), std::string(StringUtil::localizedString("AppName"_ns)->UTF8String()));
}

TEST_F(DetailWindowTest, TheOldDetailAlbumIsRemovedBeforeTheNewOneIsBuilt) {
    // An album left with the detail key from an earlier window.
    db->beginWriteTransaction();
    Ref<Album> stale = Album::initWithDB(db, kDetailWindowAlbumKey, false);
    db->addAlbumToDB(stale.get());
    db->endTransaction();
    ASSERT_EQ(db->albumForKey(kDetailWindowAlbumKey), static_cast<DBAlbum *>(stale.get()));
    Ref<KRDetailWindowController> c = KRDetailWindowController::showDetailWindowForEvent(roll(13));
    ASSERT_TRUE(c && c->photoViewer() && c->photoViewer()->currentAlbum());
    Album *shown = c->photoViewer()->currentAlbum();
    EXPECT_NE(shown, stale.get());
    EXPECT_EQ(shown->key(), kDetailWindowAlbumKey);
    EXPECT_EQ(shown->visibleCount(), 6) << "the new album shows event 13's six photos";
    // Under the key the library holds the window's own album or none, never the stale one.
    DBAlbum *held = db->albumForKey(kDetailWindowAlbumKey);
    EXPECT_TRUE(held == nullptr || held == static_cast<DBAlbum *>(shown));
    EXPECT_EQ(db->transactionDepth(), 0);
}

TEST_F(DetailWindowTest, CloseAllAsksEachWindowOnceAndEmptiesTheList) {
    KRDetailWindowController::showDetailWindowForEvent(roll(13));
    auto stubborn = makeRef<StubbornWindow>();
    KRDetailWindowController::_addWindowToList(stubborn.get());
    ASSERT_EQ(KRDetailWindowController::detailWindowCount(), 2u);
    {
        Watchdog dog("closeAllDetailWindows", 10);
        KRDetailWindowController::closeAllDetailWindows();
    }
    EXPECT_EQ(stubborn->asked, 1);
    EXPECT_EQ(KRDetailWindowController::detailWindowCount(), 1u) << "only the refusing window is left";
    EXPECT_EQ(KRDetailWindowController::findFirstDetailController(), nullptr);
    KRDetailWindowController::_removeWindowFromList(stubborn.get());
    KRDetailWindowController::closeAllDetailWindows();
    EXPECT_EQ(KRDetailWindowController::detailWindowCount(), 0u);
}

TEST_F(DetailWindowTest, DetailGridKeepsItsOwnCellIndices) {
    Ref<KRDetailWindowController> c = KRDetailWindowController::showDetailWindowForEvent(roll(13));
    KRDetailView *view = c->photoViewer();
    db->beginTransaction();
    KRPhotoInfo *photo = db->photoForKey(photos[0]);
    db->endTransaction();
    ASSERT_TRUE(photo);
    PhotoViewer main;
    main.setViewerIndexForPhoto(7, photo);
    view->setViewerIndexForPhoto(3, photo);
    EXPECT_EQ(main.viewerIndexForPhoto(photo), 7u);
    EXPECT_EQ(view->viewerIndexForPhoto(photo), 3u);
    EXPECT_EQ(view->viewerIndexForPhoto(nullptr), kNoCell);
}

TEST_F(DetailWindowTest, WindowReleasedWhileItsGridIsRequestingThumbnails) {
    {
        Ref<KRDetailWindowController> c = KRDetailWindowController::showDetailWindowForEvent(roll(13));
        KRDetailView *view = c->photoViewer();
        view->setFrame(NSMakeRect(0, 0, 800, 543));
        view->rebuildView();
        view->display();  // asks the thumbnail manager for the visible cells
        c->detailWindow()->performClose(nullptr);
    }
    EXPECT_EQ(KRDetailWindowController::detailWindowCount(), 0u);
    // The manager's worker finishes its requests after the window went.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < end)
        NSRunLoop::currentRunLoop()->runUntilDate(NSDate::dateWithTimeIntervalSinceNow(0.05).get());
}

TEST_F(DetailWindowTest, PhotoListHasMovies) {
    EXPECT_FALSE(KRDetailWindowController::photoListHasMovies(nullptr));
    KRPhotoList empty;
    EXPECT_FALSE(KRDetailWindowController::photoListHasMovies(&empty));
}

TEST_F(DetailWindowTest, FooterIsEmptyBeforeTheProgramFinishedLaunching) {
    Ref<KRDetailWindowController> c = KRDetailWindowController::showDetailWindowForEvent(roll(13));
    c->updateStatus();
    EXPECT_EQ(std::string(c->footer()->stringValue()->UTF8String()), "");
}

TEST_F(DetailWindowTest, KeyPhotoItemIsDisabledAndLibraryItemsAskTheLibraryWindow) {
    Ref<KRDetailWindowController> c = KRDetailWindowController::showDetailWindowForEvent(roll(13));
    auto keyItem = makeRef<NSMenuItem>("Make Key Photo"_ns, SEL("makePhotoEventKey:"), ""_ns);
    EXPECT_FALSE(c->photoViewer()->validateMenuItem(keyItem.get()));
    // The recording library window answers NO to everything it is asked.
    auto sortItem = makeRef<NSMenuItem>("By Date"_ns, SEL("sortBy:"), ""_ns);
    EXPECT_FALSE(c->validateMenuItem(sortItem.get()));
    auto other = makeRef<NSMenuItem>("Other"_ns, SEL("someOtherAction:"), ""_ns);
    EXPECT_TRUE(c->validateMenuItem(other.get()));
}

TEST_F(DetailWindowTest, EventsAreNeverGroupedInTheDetailGrid) {
    Ref<KRDetailWindowController> c = KRDetailWindowController::showDetailWindowForEvent(roll(13));
    c->photoViewer()->setRollsVisible(true, false);
    EXPECT_EQ(c->photoViewer()->viewState() & kPVShowRolls, 0u);
}

TEST_F(DetailWindowTest, HideAllOrdersEveryWindowOut) {
    Ref<KRDetailWindowController> c = KRDetailWindowController::showDetailWindowForEvent(roll(13));
    ASSERT_TRUE(c->detailWindow()->isVisible());
    KRDetailWindowController::hideAllDetailWindows();
    EXPECT_FALSE(c->detailWindow()->isVisible());
    EXPECT_EQ(KRDetailWindowController::detailWindowCount(), 1u) << "hidden windows stay listed";
}

namespace {

// The magnifier as the detail window drives it: what it was asked to show.
class WindowMagnifier : public KRMagnifierHost {
public:
    bool isActive() override { return false; }
    KRPhotoInfo *currentPhoto() override { return nullptr; }
    void showPhotoAtIndex(long index, KRPhotoList *list, NSRect frame, NSWindow *parent, NSRect start, NSView *toolbar,
                          NSView *source) override {
        ++shown;
        shownKey = list ? list->photoAtIndex(int32_t(index))->key() : 0;
        shownFrame = frame, shownStart = start, shownParent = parent;
        withViews = toolbar || source;
    }
    void setShowsDetails(bool flag) override { details = flag; }
    void setExceptionList(KRPhotoList *list) override { exceptions = list != nullptr; }
    void animateOn() override { ++animated; }
    void animateToEdit() override {}
    void dismiss() override {}
    void redraw() override {}
    void startPeopleMode(const id &) override {}

    int shown = 0, animated = 0;
    Key shownKey = 0;
    NSRect shownFrame = NSZeroRect, shownStart = NSZeroRect;
    NSWindow *shownParent = nullptr;
    bool withViews = true, details = true, exceptions = true;
};

}  // namespace

TEST_F(DetailWindowTest, TheWindowServesTheMagnifierOverItsGrid) {
    WindowMagnifier magnifier;
    KRMagnifierHost::setShared(&magnifier);
    Ref<KRDetailWindowController> c = KRDetailWindowController::showDetailWindowForEvent(roll(13));
    KRDetailView *view = c->photoViewer();
    view->rebuildView();
    std::unique_ptr<KRPhotoList> list(view->currentAlbum()->visiblePhotos());
    ASSERT_EQ(list->count(), 6);
    const NSRect start = NSMakeRect(40, 50, 60, 70);

    c->showMagnifierForPhotoAtIndex(-1, list.get(), start);  // no photo: nothing
    c->showMagnifierForPhotoAtIndex(6, list.get(), start);   // past the list: nothing
    EXPECT_EQ(magnifier.shown, 0);
    EXPECT_EQ(c->magnifyController(), nullptr);

    c->showMagnifierForPhotoAtIndex(2, list.get(), start);
    EXPECT_EQ(magnifier.shown, 1);
    EXPECT_EQ(magnifier.shownKey, list->photoAtIndex(2)->key());
    EXPECT_EQ(magnifier.shownParent, static_cast<NSWindow *>(c->detailWindow()));
    EXPECT_EQ(magnifier.shownStart, start);
    // Over the grid's scroll view, on the screen.
    NSScrollView *scroll = view->enclosingScrollView();
    NSRect over = scroll->superview()->convertRectToView(scroll->frame(), nullptr);
    over.origin = c->detailWindow()->convertBaseToScreen(over.origin);
    EXPECT_EQ(magnifier.shownFrame, over);
    EXPECT_FALSE(magnifier.withViews);
    EXPECT_FALSE(magnifier.details);
    EXPECT_FALSE(magnifier.exceptions);
    EXPECT_EQ(magnifier.animated, 1);
    EXPECT_EQ(magnifier.delegate(), static_cast<KRMagnifierControllerDelegate *>(c.get()));
    EXPECT_EQ(c->magnifyController(), &magnifier);

    // Stepping in the magnifier selects the photo alone in the grid.
    KRPhotoInfo *fourth = list->photoAtIndex(3);
    view->selectAll(nullptr);
    const NSRect cell = c->selectPhoto(fourth);
    ASSERT_EQ(view->currentSelection()->count(), 1u);
    EXPECT_EQ(view->cellAtIndex(view->currentSelection()->first())->photo, fourth);
    EXPECT_EQ(cell, view->rectForPhotoInfo(fourth));
    EXPECT_GT(cell.size.width, 0);

    c->detailWindow()->makeFirstResponder(nullptr);
    c->magnifierIsClosing();
    EXPECT_EQ(c->magnifyController(), nullptr);
    EXPECT_EQ(c->detailWindow()->firstResponder(), static_cast<NSResponder *>(view));
    KRMagnifierHost::setShared(nullptr);
}
