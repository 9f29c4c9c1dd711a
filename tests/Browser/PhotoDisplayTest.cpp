// The photo browser mode's controller over a converted sample library of 12
// photos in two events of 6 (events 13 and 14): the layout's grid, scroll
// view and items; the status line's counts (hand-counted from the library);
// the toolbar's items by album, selection, magnifier and strip width; the
// Option key and the rotation default; the window's validation asked
// through a scratch item; and what the magnifier asks of the mode.
#include "tests/Browser/EventOpsSupport.h"
#include "tests/Browser/FakeArchiveHost.h"
#include "tests/Browser/FakeMagnifierHost.h"
#include "tests/Browser/PhotoViewerTestSupport.h"

#include "tests/Album/AlbumSampleLibrary.h"

#include "Browser/KRPhotoPasteboard.h"
#include "Browser/views/PhotoDisplay.h"
#include "model/KRRoll.h"
#include "platform/AppKit/NSPasteboard.h"
#include "Utils/StringUtil.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRSelectionList.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/Foundation/KRWeak.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "ui/hud/layers/CellSwapAnimator.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <chrono>
#include <functional>
#include <set>

using namespace pvtest;

namespace {

// The library window as the mode sees it: its album and document, and a
// validation that answers from a set of actions (recording what it was asked).
class FakeWindow : public pvtest::FakeArchiveHost {
public:
    DBDocument *document() override { return doc; }
    NSWindow *documentWindow() override { return window; }
    Album *currentAlbum() override { return album; }
    bool inEventView() override { return inEvents; }
    bool showFilmRolls() override { return filmRolls; }
    bool validateMenuItem(NSMenuItem *item) override {
        asked.push_back(item->action().name());
        // Hiding and showing are one command whose action the window picks.
        const bool hideShow = item->action() == SEL("hideUserHiddenPhotos:") || item->action() == SEL("showUserHiddenPhotos:");
        if (hideShow) {
            item->setAction(SEL(showInstead ? "showUserHiddenPhotos:" : "hideUserHiddenPhotos:"));
            return valid_.count("hideUserHiddenPhotos:") > 0;
        }
        return valid_.count(item->action().name()) > 0;
    }

    DBDocument *doc = nullptr;
    NSWindow *window = nullptr;
    Album *album = nullptr;
    bool filmRolls = false, inEvents = false, showInstead = false;
    std::set<std::string> valid_;
    std::vector<std::string> asked;
};

// The mode with a selection the test gives (the grid's own is not the
// subject here).
class GivenSelectionDisplay : public PhotoDisplay {
public:
    KRSelectionList *retrieveSelection() override {
        auto *list = new KRSelectionList();
        for (KRPhotoInfo *photo : selected) list->insertSelectable(photo, true, list->count());
        return list;
    }
    void installSelection(KRSelectionList *) override {}
    std::vector<KRPhotoInfo *> selected;
};

using pvtest::UpMagnifier;

std::string str(NSString *s) { return s ? s->UTF8String() : "(nil)"; }

std::string localized(const char *key) { return str(StringUtil::localizedString(NSString::stringWithUTF8String(key)).get()); }

std::string imageOf(KRToolbarItem *item) {
    NSButton *b = item ? item->button() : nullptr;
    return b && b->image() ? str(b->image()->name().get()) : "(none)";
}

class PhotoDisplayTest : public AlbumSampleLibraryTest {
protected:
    // The display's grid showing the test album by itself (null without a grid).
    PhotoViewer *gridOverAlbum() {
        PhotoViewer *grid = display->photoViewer();
        if (!grid) return nullptr;
        grid->setDB(db);
        grid->mCurrentAlbum = album;
        grid->setIgnoreApplicationCurrentAlbum(true);
        grid->resetAlbum();
        return grid;
    }
    void SetUp() override {
        openLibrary(12);
        if (HasFatalFailure()) return;
        pinEnvironment();
        db->beginWriteTransaction();
        album = Album::initWithDB(db, 500001, false);
        album->addWithArray(photos);
        db->endTransaction();
        window.doc = doc.get();
        window.album = album.get();
        display = makeRef<GivenSelectionDisplay>();
        display->setController(&window);
        display->loadNib();
    }
    void TearDown() override {
        display = nullptr;
        album = nullptr;
        AlbumSampleLibraryTest::TearDown();
    }
    KRPhotoInfo *photo(Key key) { return db->photoForKey(key); }
    void select(std::initializer_list<Key> keys) {
        display->selected.clear();
        for (Key k : keys) display->selected.push_back(photo(k));
    }
    std::vector<KRToolbarItem *> strip() const {
        std::vector<KRToolbarItem *> items;
        for (const Ref<KRToolbarItem> &item : display->toolbar()->items()) items.push_back(item.get());
        return items;
    }
    bool shows(const Ref<KRToolbarItem> &item) const { return display->toolbar()->hasItem(item.get()); }
    long at(const Ref<KRToolbarItem> &item) const {
        const NSUInteger i = display->toolbar()->indexOfItem(item.get());
        return i == NSNotFound ? -1 : long(i);
    }
    std::string status() { return str(display->updateStatus().get()); }
    void setStripWidth(CGFloat width) {
        NSRect r = display->toolbar()->frame();
        r.size.width = width;
        display->toolbar()->setFrame(r);
    }

    FakeWindow window;
    Ref<Album> album;
    Ref<GivenSelectionDisplay> display;
};

}  // namespace

TEST_F(PhotoDisplayTest, TheLayoutPutsTheGridInItsScrollViewAndMakesEveryItem) {
    PhotoViewer *grid = display->photoViewer();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(display->mainView(), static_cast<NSView *>(grid));
    EXPECT_EQ(grid->enclosingScrollView(), display->scrollView());
    EXPECT_TRUE(display->scrollView()->isDescendantOf(display->parentView()));
    EXPECT_TRUE(display->toolbar()->isDescendantOf(display->parentView()));
    EXPECT_EQ(grid->archiveController(), static_cast<ArchiveControllerHost *>(&window));
    for (const Ref<KRToolbarItem> *item :
         {&display->mViewToolbarItem, &display->mPeopleAddItem, &display->mFixPersonItem, &display->mShowFacesItem,
          &display->mShowEventItem, &display->mPeopleItem, &display->mPeopleSeparatorItem, &display->mEditItem,
          &display->mShowHideItem, &display->mFlagItem, &display->mReviewItem, &display->mSplitItem,
          &display->mSplitDividerItem, &display->mRotateSpaceItem, &display->mRotateItem, &display->mCutSheetItem,
          &display->mOrderPrintsItem, &display->mDesktopItem, &display->mEmailItem, &display->mDiscoraItem,
          &display->mSabrixItem, &display->mSabrixBlogItem, &display->mBurnItem, &display->mSearchItem,
          &display->mNetSlidesItem, &display->mPublishSettingsItem, &display->mPublishAnnounceItem,
          &display->mWebItem, &display->mNetAlbumsItem, &display->mFBAlbumsItem, &display->mFlickrAlbumsItem,
          &display->mSmugMugAlbumsItem, &display->mKeepsakeSpaceItem, &display->mKeepsakeItem,
          &display->mBookItem, &display->mCalendarItem, &display->mCardItem, &display->mPlayToolbarItem,
          &display->mCheckBoxesItem, &display->mLocationItem, &display->mPrintsItem, &display->mFacesSeparatorItem,
          &display->mPlacesSeparatorItem, &display->mViewModeToolbarItem})
        EXPECT_TRUE(*item);
    EXPECT_TRUE(display->mPeopleThumbsButtonCell && display->mPeopleFacesButtonCell);
    EXPECT_TRUE(display->mTileViewButtonCell && display->mMapViewButtonCell);
    EXPECT_TRUE(display->mOrderPrintsMenuItem && display->mKeepsakeMenu && display->mPrintsMenu);
    // The camera placard's grey.
    Ref<NSColor> grey = display->mCameraPlacard->backgroundColor();
    ASSERT_NE(grey, nullptr);
    EXPECT_FLOAT_EQ(float(grey->redComponent()), 0.8125f);
    EXPECT_FLOAT_EQ(float(grey->alphaComponent()), 1.0f);
    EXPECT_EQ(display->searchItem(), display->mSearchItem.get());
    EXPECT_TRUE(display->supportsFindCommand());
    EXPECT_TRUE(display->supportsResizeSlider());
}

TEST_F(PhotoDisplayTest, TheStatusLineCountsPhotosAndEvents) {
    // 12 photos; grouped by events: 2 events (13 and 14); a selection of
    // photos 1, 2 (event 13) and 8 (event 14) counts 3 photos in 2 events.
    struct Case {
        bool filmRolls, byEvents;
        std::vector<Key> selected;
        std::string expected;
    } cases[] = {
        {false, false, {}, "12 photos"},
        {true, false, {}, "12 photos"},  // the album does not honour events
        {false, true, {}, "12 photos"},  // the window does not show them
        {true, true, {}, "12 photos in 2 events"},
        {false, false, {3}, "1 photo selected"},
        {true, true, {1, 2}, "2 photos selected in 1 event"},
        {true, true, {1, 2, 8}, "3 photos selected in 2 events"},
    };
    for (const Case &c : cases) {
        window.filmRolls = c.filmRolls;
        db->beginWriteTransaction();
        album->sortBy(1, 0, c.byEvents ? 1 : 0, false);
        db->endTransaction();
        display->selected.clear();
        for (Key k : c.selected) display->selected.push_back(photo(k));
        EXPECT_EQ(status(), c.expected) << c.filmRolls << c.byEvents << c.selected.size();
    }
}

TEST_F(PhotoDisplayTest, TheStatusLineCountsEventsAgainAsPhotosChangeEvents) {
    // Grouped by events the 12 photos stand in events 13 and 14, in the same
    // order after each move: photos 7 to 12 moved into event 13 leave one
    // event, photo 12 moved back makes two again.
    window.filmRolls = true;
    db->beginWriteTransaction();
    album->sortBy(1, 0, 1, false);
    db->endTransaction();
    ASSERT_EQ(status(), "12 photos in 2 events");
    struct Case {
        std::vector<Key> moved;
        Key event;
        std::string expected;
    } cases[] = {
        {{7, 8, 9, 10, 11, 12}, 13, "12 photos in 1 event"},
        {{12}, 14, "12 photos in 2 events"},
    };
    for (const Case &c : cases) {
        db->beginWriteTransaction();
        for (Key k : c.moved) photo(k)->setEventKey(c.event, true);
        db->endTransaction();
        EXPECT_EQ(status(), c.expected);
    }
}

TEST_F(PhotoDisplayTest, TheStatusIsEmptyWithoutAnAlbum) {
    window.album = nullptr;
    EXPECT_EQ(status(), "");
}

TEST_F(PhotoDisplayTest, ThePeopleButtonStandsFirstForThisLibrarysAlbumsOnly) {
    EXPECT_EQ(status(), "12 photos");
    EXPECT_EQ(at(display->mPeopleItem), 0);
    EXPECT_EQ(at(display->mPeopleSeparatorItem), long(strip().size()) - 1);
    EXPECT_FALSE(display->mPeopleItem->isEnabled()) << "no selection";
    // A subscribed album is not this library's to name people in.
    db->beginWriteTransaction();
    album->setGroup(kSubscriptionGroup);
    db->endTransaction();
    status();
    EXPECT_FALSE(shows(display->mPeopleItem));
    EXPECT_FALSE(shows(display->mPeopleSeparatorItem));
    // An album of another library (the window's document is another one).
    db->beginWriteTransaction();
    album->setGroup(kUserCreatedGroup);
    db->endTransaction();
    status();
    ASSERT_TRUE(shows(display->mPeopleItem));
    window.doc = nullptr;
    status();
    EXPECT_FALSE(shows(display->mPeopleItem));
}

TEST_F(PhotoDisplayTest, TheKeepsakesAreOneItemUpTo886PointsAndThreeBeyond) {
    // The hide/show item is second (edit, hide/show, ...) once the people
    // button leaves (a subscribed album): the keepsakes follow it.
    db->beginWriteTransaction();
    album->setGroup(kSubscriptionGroup);
    db->endTransaction();
    setStripWidth(886);
    status();
    ASSERT_EQ(at(display->mShowHideItem), 1);
    EXPECT_EQ(at(display->mKeepsakeSpaceItem), 2);
    EXPECT_EQ(at(display->mPlayToolbarItem), 3);
    EXPECT_EQ(at(display->mKeepsakeItem), 4);
    EXPECT_FALSE(shows(display->mBookItem));
    setStripWidth(887);
    status();
    EXPECT_FALSE(shows(display->mKeepsakeItem));
    EXPECT_EQ(at(display->mKeepsakeSpaceItem), 2);
    EXPECT_EQ(at(display->mPlayToolbarItem), 3);
    EXPECT_EQ(at(display->mBookItem), 4);
    EXPECT_EQ(at(display->mCalendarItem), 5);
    EXPECT_EQ(at(display->mCardItem), 6);
    // Enabled as the window validates their actions.
    window.valid_ = {"makeNewBook:", "playXylaraAction:"};
    status();
    EXPECT_TRUE(display->mBookItem->isEnabled());
    EXPECT_FALSE(display->mCalendarItem->isEnabled());
    EXPECT_TRUE(display->mPlayToolbarItem->isEnabled());
    setStripWidth(886);
    status();
    EXPECT_FALSE(shows(display->mBookItem));
    EXPECT_FALSE(shows(display->mCardItem));
    EXPECT_TRUE(display->mKeepsakeItem->isEnabled());
}

TEST_F(PhotoDisplayTest, WhileTheMagnifierIsUpTheAlbumItemsLeaveAndSharingIsOff) {
    db->beginWriteTransaction();
    album->setGroup(kUserCreatedGroup);
    db->endTransaction();
    window.valid_ = {"orderPrints:", "publishSettings:", "sendToSabrix:", "makeNewBook:", "playXylaraAction:"};
    setStripWidth(887);
    status();
    EXPECT_TRUE(display->mOrderPrintsItem->isEnabled());
    EXPECT_TRUE(display->mSabrixItem->isEnabled());
    ASSERT_TRUE(shows(display->mBookItem));
    UpMagnifier magnifier;
    display->setMagnifyController(&magnifier);
    const int before = magnifier.redraws;
    status();
    EXPECT_EQ(magnifier.redraws, before + 1) << "the magnifier redraws once the strip is set";
    for (const Ref<KRToolbarItem> *item :
         {&display->mPeopleItem, &display->mSplitItem, &display->mShowFacesItem, &display->mShowEventItem,
          &display->mFixPersonItem, &display->mViewModeToolbarItem, &display->mBookItem, &display->mPlayToolbarItem,
          &display->mKeepsakeSpaceItem})
        EXPECT_FALSE(shows(*item));
    EXPECT_TRUE(shows(display->mPeopleSeparatorItem)) << "the separator stays";
    for (const Ref<KRToolbarItem> *item : {&display->mOrderPrintsItem, &display->mPublishSettingsItem,
                                           &display->mSabrixItem, &display->mSearchItem})
        EXPECT_FALSE((*item)->isEnabled());
    display->setMagnifyController(nullptr);
    status();
    EXPECT_TRUE(display->mSabrixItem->isEnabled());
    EXPECT_TRUE(display->mSearchItem->isEnabled()) << "a user album is searched";
}

// The search item works in the albums of groups 1, 2, 8, 16, 64, 128, 256,
// 1024, 2048, 4096, 8192 and 262144, and in no other.
TEST_F(PhotoDisplayTest, TheSearchItemWorksInTheSearchableGroupsOnly) {
    const struct {
        uint64_t group;
        bool searched;
    } cases[] = {{0x1, true},     {0x2, true},     {0x4, false},    {0x8, true},      {0x10, true},
                 {0x20, false},   {0x40, true},    {0x80, true},    {0x100, true},    {0x200, false},
                 {0x400, true},   {0x800, true},   {0x1000, true},  {0x2000, true},   {0x4000, false},
                 {0x8000, false}, {0x10000, false}, {0x40000, true}, {0x800000, false}, {0x2000000, false}};
    Ref<Album> album = Album::initWithDB(db, 4242, false);
    window.album = album.get();
    for (const auto &c : cases) {
        album->setGroup(c.group);
        status();
        EXPECT_EQ(display->mSearchItem->isEnabled(), c.searched) << "group 0x" << std::hex << c.group;
    }
}

TEST_F(PhotoDisplayTest, TheSplitItemStandsForDetailAlbumsAndTheLastImportDisabled) {
    status();
    EXPECT_FALSE(shows(display->mSplitItem));
    Ref<Album> lastImport = Album::initWithDB(db, 999001, false);
    window.album = lastImport.get();
    status();
    ASSERT_EQ(at(display->mSplitItem), 0);
    EXPECT_EQ(str(display->mSplitItem->label().get()), localized("TBSplit"));
    EXPECT_EQ(display->mSplitItem->action(), SEL("splitBasedOnSelectionAction:"));
    EXPECT_EQ(imageOf(display->mSplitItem.get()), "tools_event-split-smart");
    EXPECT_FALSE(display->mSplitItem->isEnabled());
}

TEST_F(PhotoDisplayTest, TheFlagItemFollowsTheShelf) {
    Album *shelf = mgr->shelfAlbum();
    ASSERT_NE(shelf, nullptr);
    window.valid_ = {"addSelectedPhotosToShelf:"};
    status();
    EXPECT_FALSE(display->mFlagItem->isEnabled()) << "nothing selected";
    select({2, 3});
    status();
    EXPECT_TRUE(display->mFlagItem->isEnabled());
    EXPECT_EQ(display->mFlagItem->action(), SEL("addSelectedPhotosToShelf:"));
    EXPECT_EQ(str(display->mFlagItem->label().get()), localized("TBFlag"));
    EXPECT_EQ(str(display->mFlagItem->tooltip().get()), localized("TBFlagTip"));
    db->beginWriteTransaction();
    shelf->addPhotoKeys({2, 3});
    db->endTransaction();
    status();
    EXPECT_EQ(display->mFlagItem->action(), SEL("removeSelectedPhotosFromShelf:"));
    EXPECT_EQ(str(display->mFlagItem->label().get()), localized("TBUnflag"));
    EXPECT_EQ(str(display->mFlagItem->tooltip().get()), localized("TBUnflagTip"));
    // One of them off the shelf: flagging again.
    select({2, 4});
    status();
    EXPECT_EQ(display->mFlagItem->action(), SEL("addSelectedPhotosToShelf:"));
    // In the trash nothing is flagged.
    db->beginWriteTransaction();
    album->setGroup(kTrashGroup);
    db->endTransaction();
    status();
    EXPECT_FALSE(display->mFlagItem->isEnabled());
}

TEST_F(PhotoDisplayTest, HideShowReadsHideWithoutASelectionAndTakesTheWindowsChoice) {
    window.valid_ = {"hideUserHiddenPhotos:"};
    window.showInstead = true;  // the selection is hidden: the window chooses showing
    status();
    EXPECT_EQ(str(display->mShowHideItem->label().get()), localized("HidePhotoToolbarItem"));
    EXPECT_EQ(imageOf(display->mShowHideItem.get()), "tools_showhide_hide");
    select({5});
    status();
    EXPECT_EQ(display->mShowHideItem->action(), SEL("showUserHiddenPhotos:"));
    EXPECT_EQ(str(display->mShowHideItem->label().get()), localized("ShowPhotoToolbarItem"));
    EXPECT_EQ(imageOf(display->mShowHideItem.get()), "tools_showhide_show");
    // Disabled with a selection: label and image stay as they were.
    window.valid_.clear();
    window.showInstead = false;
    status();
    EXPECT_FALSE(display->mShowHideItem->isEnabled());
    EXPECT_EQ(str(display->mShowHideItem->label().get()), localized("ShowPhotoToolbarItem"));
}

TEST_F(PhotoDisplayTest, RotateShowsTheDefaultsDirectionAndTheOtherWhileOptionIsDown) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setBool(false, "RotateClockwise"_ns);
    display->_loadPreferences(nullptr);
    EXPECT_EQ(imageOf(display->mRotateItem.get()), "tools_rotate-CCW");
    EXPECT_EQ(str(display->mRotateItem->tooltip().get()), localized("RotateCCWButtonTooltip"));
    auto post = [](unsigned long flags) {
        Ref<NSEvent> e = NSEvent::keyEventWithType(NSFlagsChanged, NSZeroPoint, flags, 0, 0, nullptr, ""_ns, ""_ns,
                                                   false, 0);
        NSNotificationCenter::defaultCenter()->postNotificationName("EAModifiersChanged"_ns, e);
    };
    post(NSAlternateKeyMask);
    EXPECT_TRUE(display->optionKeyWasDown());
    EXPECT_EQ(imageOf(display->mRotateItem.get()), "tools_rotate-CW");
    EXPECT_EQ(str(display->mRotateItem->tooltip().get()), localized("RotateCWButtonTooltip"));
    post(0);
    EXPECT_FALSE(display->optionKeyWasDown());
    EXPECT_EQ(imageOf(display->mRotateItem.get()), "tools_rotate-CCW");
    defaults->setBool(true, "RotateClockwise"_ns);
    NSNotificationCenter::defaultCenter()->postNotificationName("UserDefaultsChanged"_ns, nullptr);
    EXPECT_EQ(imageOf(display->mRotateItem.get()), "tools_rotate-CW");
    post(NSAlternateKeyMask);
    EXPECT_EQ(imageOf(display->mRotateItem.get()), "tools_rotate-CCW");
}

TEST_F(PhotoDisplayTest, RotateIsOffInTheEventsBrowserAndEditAsValidated) {
    window.valid_ = {"rotateImage:", "editImageUsingPreference:"};
    status();
    EXPECT_TRUE(display->mRotateItem->isEnabled());
    EXPECT_TRUE(display->mEditItem->isEnabled());
    window.inEvents = true;
    status();
    EXPECT_FALSE(display->mRotateItem->isEnabled());
    window.valid_.clear();
    status();
    EXPECT_FALSE(display->mEditItem->isEnabled());
}

TEST_F(PhotoDisplayTest, MenuValidationAnswersThePeopleActionsAndLeavesTheRestToTheWindow) {
    auto item = makeRef<NSMenuItem>(""_ns, SEL("personAddAction:"), ""_ns);
    EXPECT_TRUE(display->validateMenuItem(item.get()));
    item->setAction(SEL("startPeopleMode:"));
    EXPECT_TRUE(display->validateMenuItem(item.get()));
    item->setAction(SEL("showEventAction:"));
    EXPECT_TRUE(display->validateMenuItem(item.get())) << "the events grid shows the selection's events";
    item->setAction(SEL("copy:"));
    EXPECT_FALSE(display->validateMenuItem(item.get()));
    window.valid_ = {"copy:"};
    EXPECT_TRUE(display->validateMenuItem(item.get()));
    EXPECT_EQ(window.asked.back(), "copy:");
}

TEST_F(PhotoDisplayTest, StartingPeopleModeOnNoSelectionDoesNothing) {
    UpMagnifier magnifier;
    magnifier.up = false;
    display->setMagnifyController(&magnifier);
    display->startPeopleMode(nullptr);
    EXPECT_EQ(magnifier.redraws, 0);
    display->setMagnifyController(nullptr);
}

TEST_F(PhotoDisplayTest, AClickPassedToTheToolbarRedrawsTheMagnifierOnlyOverTheFlag) {
    NSApplication::resetSharedApplication();
    KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(1280, 800), 1));
    NSApplication::sharedApplication();
    auto main = makeRef<NSWindow>(NSMakeRect(0, 0, 900, 500), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
    main->setReleasedWhenClosed(false);
    NSView *parent = display->parentView();
    parent->setFrame(NSMakeRect(0, 0, 900, 500));
    main->contentView()->addSubview(Ref<NSView>(parent));
    window.valid_ = {"addSelectedPhotosToShelf:", "editImageUsingPreference:"};
    select({1});
    status();
    display->toolbar()->layoutViews();
    UpMagnifier magnifier;
    display->setMagnifyController(&magnifier);
    auto clickAt = [&](KRToolbarItem *item) {
        NSView *view = item->view();
        const NSRect r = view->convertRectToView(view->bounds(), nullptr);
        const NSPoint p = NSMakePoint(NSMidX(r), NSMidY(r));
        Ref<NSEvent> down = NSEvent::mouseEventWithType(NSLeftMouseDown, p, 0, 0, main->windowNumber(), nullptr, 0, 1, 1);
        // The button tracks the press until its release, which is queued.
        NSApp->postEvent(NSEvent::mouseEventWithType(NSLeftMouseUp, p, 0, 0, main->windowNumber(), nullptr, 0, 1, 0),
                         false);
        display->passEventToToolbar(down.get(), nullptr);
    };
    ASSERT_TRUE(display->mFlagItem->isEnabled());
    magnifier.redraws = 0;
    clickAt(display->mEditItem.get());
    EXPECT_EQ(magnifier.redraws, 1) << "the status update after the click redraws once";
    clickAt(display->mFlagItem.get());
    EXPECT_EQ(magnifier.redraws, 3) << "the status update's redraw, and the flag's click redraws once more";
    display->setMagnifyController(nullptr);
    parent->removeFromSuperview();
    main->close();
    KRVirtualScreen::drain();
    NSApplication::resetSharedApplication();
}

// The strip's buttons have no target: a click on Flag leaves the keyboard
// focus with the grid, whose selection (photos 2 and 3) goes on the shelf as
// python's sqlite3 reads the library.
TEST_F(PhotoDisplayTest, AClickOnTheStripsFlagButtonReachesTheGrid) {
    NSApplication::resetSharedApplication();
    KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(1280, 800), 1));
    NSApplication::sharedApplication();
    auto main = makeRef<NSWindow>(NSMakeRect(100, 50, 1000, 640), NSTitledWindowMask, NSBackingStoreBuffered, false);
    main->setReleasedWhenClosed(false);
    NSView *parent = display->parentView();
    parent->setFrame(NSMakeRect(0, 0, 1000, 640));
    main->contentView()->addSubview(Ref<NSView>(parent));
    main->makeKeyAndOrderFront(nullptr);
    PhotoViewer *grid = gridOverAlbum();
    ASSERT_NE(grid, nullptr);
    grid->rebuildView();
    ASSERT_EQ(grid->cellCount(), 12u);
    for (uint32_t i : {1u, 2u}) {
        grid->msPhotos.at(i).state |= kViewStateSelected;
        grid->currentSelection()->add(i);
    }
    window.valid_ = {"addSelectedPhotosToShelf:"};
    select({2, 3});
    status();
    // Next to the strip's first item, clear of what the overflow takes.
    KRToolbarItem *flag = display->mFlagItem.get();
    display->toolbar()->removeItem(flag);
    display->toolbar()->addItem(Ref<KRToolbarItem>(flag), 1);
    display->toolbar()->layoutViews();
    ASSERT_EQ(flag->view()->window(), main.get());
    ASSERT_EQ(std::string(flag->action().name()), "addSelectedPhotosToShelf:");
    ASSERT_TRUE(flag->isEnabled());
    ASSERT_EQ(flag->target(), nullptr);
    ASSERT_TRUE(main->makeFirstResponder(grid));
    KRVirtualScreen::current()->clickView(flag->view());
    EXPECT_EQ(main->firstResponder(), static_cast<NSResponder *>(grid));
    const char *shelf = "SELECT sqPhotoInfo FROM AlbumsPhotosJoin WHERE sqAlbum = 999035 ORDER BY sqPhotoInfo";
    EXPECT_EQ(evops::queryDatabase(root.file("KestroMain.db"), shelf), "2\n3\n");
    parent->removeFromSuperview();
    main->close();
    KRVirtualScreen::drain();
    NSApplication::resetSharedApplication();
}

TEST_F(PhotoDisplayTest, SelectingThePhotoOfTheMagnifierAnswersItsCellOnTheScreen) {
    NSApplication::resetSharedApplication();
    KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(1280, 800), 1));
    NSApplication::sharedApplication();
    auto main = makeRef<NSWindow>(NSMakeRect(100, 50, 1000, 640), NSBorderlessWindowMask, NSBackingStoreBuffered,
                                  false);
    main->setReleasedWhenClosed(false);
    NSView *parent = display->parentView();
    parent->setFrame(NSMakeRect(0, 0, 1000, 640));
    main->contentView()->addSubview(Ref<NSView>(parent));
    PhotoViewer *grid = display->photoViewer();
    grid->setIgnoreApplicationCurrentAlbum(true);
    grid->mCurrentAlbum = album;
    grid->mThumbWidth = grid->mThumbHeight = 180;
    grid->resetAlbum();
    grid->rebuildView();
    ASSERT_EQ(grid->cellCount(), 12u);
    const ViewStruct *cell = grid->cellAtIndex(0);
    ASSERT_NE(cell, nullptr);
    // The grid is flipped inside the scroll view above the 40-point strip:
    // its top-left is at y = 640 on the window, so a cell at (x, y, w, h)
    // in the grid lies at (100 + x, 50 + 640 - y - h) on the screen.
    const NSRect inGrid = cell->imageRect;
    const NSRect onScreen = display->selectPhoto(photo(1));
    EXPECT_NEAR(onScreen.origin.x, 100 + inGrid.origin.x, 0.01);
    EXPECT_NEAR(onScreen.origin.y, 50 + 640 - inGrid.origin.y - inGrid.size.height, 0.01);
    EXPECT_NEAR(onScreen.size.width, inGrid.size.width, 0.01);
    EXPECT_EQ(display->selectPhoto(nullptr).size.width, 0);
    parent->removeFromSuperview();
    main->close();
    KRVirtualScreen::drain();
    NSApplication::resetSharedApplication();
}

TEST_F(PhotoDisplayTest, TheWindowsSelectionIsTheGridsBothWays) {
    auto plain = makeRef<PhotoDisplay>();
    plain->setController(&window);
    plain->loadNib();
    PhotoViewer *grid = plain->photoViewer();
    grid->setIgnoreApplicationCurrentAlbum(true);
    grid->mCurrentAlbum = album;
    grid->mThumbWidth = grid->mThumbHeight = 180;
    grid->resetAlbum();
    grid->rebuildView();
    ASSERT_EQ(grid->cellCount(), 12u);
    EXPECT_FALSE(plain->hasSelection());
    EXPECT_EQ(str(plain->updateStatus().get()), "12 photos");
    KRSelectionList two;
    two.insertSelectable(photo(4), true, 0);
    two.insertSelectable(photo(9), true, 1);
    plain->installSelection(&two);
    EXPECT_TRUE(plain->hasSelection());
    EXPECT_EQ(grid->_selectionCount(), 2u);
    std::unique_ptr<KRSelectionList> back(plain->retrieveSelection());
    ASSERT_EQ(back->count(), 2);
    EXPECT_EQ(back->selectableAtIndex(0), static_cast<KRSelectable *>(photo(4)));
    EXPECT_EQ(back->selectableAtIndex(1), static_cast<KRSelectable *>(photo(9)));
    EXPECT_EQ(str(plain->updateStatus().get()), "2 photos selected");
    // The magnifier's photo becomes the one selected photo.
    plain->selectPhoto(photo(7));
    std::unique_ptr<KRSelectionList> one(plain->retrieveSelection());
    ASSERT_EQ(one->count(), 1);
    EXPECT_EQ(one->selectableAtIndex(0), static_cast<KRSelectable *>(photo(7)));
}

TEST_F(PhotoDisplayTest, AGridThatOutlivesItsModeForgetsTheWindow) {
    Ref<PhotoViewer> kept(display->photoViewer());
    ASSERT_EQ(kept->archiveController(), static_cast<ArchiveControllerHost *>(&window));
    display = nullptr;  // the window goes before the grid's own timers let go of it
    EXPECT_EQ(kept->archiveController(), nullptr);
}

// The layout's context menus reach the grid's outlets; they live with the
// mode, so a grid that outlives it points at none.
TEST_F(PhotoDisplayTest, AGridThatOutlivesItsModeForgetsItsContextMenus) {
    Ref<PhotoViewer> kept(display->photoViewer());
    ASSERT_NE(kept->mImageContextMenu, nullptr);
    ASSERT_NE(kept->mNoCellContextMenu, nullptr);
    EXPECT_NE(kept->mImageContextMenu->itemWithTag(1111), nullptr);
    KRWeak<NSMenu> image(kept->mImageContextMenu);
    display = nullptr;
    EXPECT_EQ(image.get(), nullptr) << "the menus went with the mode";
    EXPECT_EQ(kept->mImageContextMenu, nullptr);
    EXPECT_EQ(kept->mNoCellContextMenu, nullptr);
}

// The mode hands the clipboard and the key photo to its grid: with the
// grid's own selection of one photo, Copy puts that photo on the general
// board, and the key-photo request makes it its event's key photo.
TEST_F(PhotoDisplayTest, CopyAndTheKeyPhotoGoToTheGridsSelection) {
    PhotoViewer *grid = gridOverAlbum();
    ASSERT_NE(grid, nullptr);
    KRPhotoInfo *chosen = photo(photos[3]);
    KRSelectionList one;
    one.insertSelectable(chosen, false, 0);
    grid->installSelection(&one);
    ASSERT_EQ(grid->_selectionCount(), 1u);

    NSPasteboard::generalPasteboard()->declareTypes(NSArray::array(), nullptr);
    display->copy(nullptr);
    Ref<KeyMgr> copied = KRKeyMgrFromPasteboard(NSPasteboard::generalPasteboard().get(), KRKeyMgrPboardType);
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->keys(), std::vector<Key>{chosen->key()});

    display->makePhotoEventKeyPhoto(nullptr);
    db->beginTransaction();
    EXPECT_EQ(db->rollForKey(chosen->eventKey())->effectiveKeyPhotoKey(), chosen->key());
    db->endTransaction();
    display->doBackButton(nullptr);  // no photo browser in this window: nothing
}

// With a photo inside an event chosen in the grid, the split item of the
// last import is enabled and splits.
TEST_F(PhotoDisplayTest, TheSplitItemAsksTheGridWhetherItsSelectionSplits) {
    db->beginWriteTransaction();
    Ref<Album> lastImport = Album::initWithDB(db, 999001, false);
    lastImport->addWithArray(photos);
    db->endTransaction();
    window.album = lastImport.get();
    PhotoViewer *grid = display->photoViewer();
    grid->setDB(db);
    grid->mCurrentAlbum = lastImport;
    grid->setIgnoreApplicationCurrentAlbum(true);
    grid->resetAlbum();
    KRSelectionList one;
    one.insertSelectable(photo(photos[3]), false, 0);  // the fourth photo of its event
    grid->installSelection(&one);
    status();
    ASSERT_EQ(at(display->mSplitItem), 0);
    EXPECT_EQ(str(display->mSplitItem->label().get()), localized("TBSplit"));
    EXPECT_EQ(display->mSplitItem->action(), SEL("splitBasedOnSelectionAction:"));
    EXPECT_TRUE(display->mSplitItem->isEnabled());
}

namespace {

// The library window showing the photo browser mode.
class ShowingModeWindow : public FakeWindow {
public:
    KRViewController *currentDisplay() override { return mode; }
    KRViewController *mode = nullptr;
};

}  // namespace

// The photo browser shown empty gives way to the events album for an
// event's detail album only, and only while it is the window's mode.
TEST_F(PhotoDisplayTest, AnEmptyDetailAlbumGivesWayToTheEventsAlbum) {
    ShowingModeWindow shown;
    shown.doc = doc.get();
    display->setController(&shown);
    PhotoViewer *grid = display->photoViewer();
    ASSERT_TRUE(grid);
    grid->setArchiveController(&shown);
    grid->setIgnoreApplicationCurrentAlbum(true);
    struct Case {
        Key key;
        bool withPhoto, modeShown, fallsBack;
    } const cases[] = {
        {kEventDetailAlbumKey, false, true, true},
        {kEventDetailAlbumKey, true, true, false},
        {500002, false, true, false},
        {kEventDetailAlbumKey, false, false, false},
    };
    for (const Case &c : cases) {
        db->beginWriteTransaction();
        Ref<Album> shownAlbum = Album::initWithDB(db, c.key, false);
        if (c.withPhoto) shownAlbum->addWithArray({photos.front()});
        db->endTransaction();
        doc->setCurrentAlbum(album.get());
        shown.mode = c.modeShown ? display.get() : nullptr;
        grid->mCurrentAlbum = shownAlbum;
        grid->resetAlbum();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
        while (std::chrono::steady_clock::now() < deadline && doc->currentAlbum() == album.get())
            NSRunLoop::currentRunLoop()->runUntilDate(NSDate::dateWithTimeIntervalSinceNow(0.02).get());
        EXPECT_EQ(doc->currentAlbum() == static_cast<DBAlbum *>(mgr->eventsAlbum()), c.fallsBack) << "album " << c.key;
    }
    grid->setArchiveController(&window);
    display->setController(&window);
}

namespace {

// The thumbs/faces switch: the grid turns to the kind asked for through a
// cell swap that leaves it uncovered; asking for the kind shown does
// nothing; a library without exactly one person leaves the user's setting
// alone.
TEST_F(PhotoDisplayTest, TheTilesSwitchTurnsTheGridOnceAndLeavesItUncovered) {
    PhotoViewer *grid = gridOverAlbum();
    ASSERT_NE(grid, nullptr);
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setBool(false, "PeopleDetailShowsFaceTiles"_ns);
    display->switchToPeopleDetailThumbs(nullptr);
    EXPECT_FALSE(grid->personShowFaceActive());
    EXPECT_EQ(grid->animationEngine(), nullptr) << "already thumbs: nothing starts";
    // Nothing animates on this screen: each swap is over as it starts and
    // leaves the grid uncovered.
    display->switchToPeopleDetailFaces(nullptr);
    EXPECT_TRUE(grid->personShowFaceActive());
    EXPECT_EQ(grid->animationEngine(), nullptr);
    EXPECT_FALSE(grid->doingAnimationCover());
    EXPECT_FALSE(grid->capturingAnimationDrawDivert());
    display->switchToPeopleDetailFaces(nullptr);
    EXPECT_TRUE(grid->personShowFaceActive());
    display->switchToPeopleDetailThumbs(nullptr);
    EXPECT_FALSE(grid->personShowFaceActive());
    EXPECT_FALSE(grid->doingAnimationCover());
    EXPECT_FALSE(defaults->boolForKey("PeopleDetailShowsFaceTiles"_ns));
    grid->abortAnimationEngine();
    EXPECT_FALSE(grid->doingAnimationCover());
}

// The fix-person button turns the grid's people review on and off; with
// Option up the helpers' shortcut is not taken.
TEST_F(PhotoDisplayTest, TheFixPersonButtonTogglesPeopleReview) {
    PhotoViewer *grid = display->photoViewer();
    ASSERT_NE(grid, nullptr);
    NSUserDefaults::standardUserDefaults()->setBool(true, "Helpers"_ns);
    UpMagnifier magnifier;
    display->setMagnifyController(&magnifier);
    display->fixPersonAction(nullptr);
    EXPECT_TRUE(grid->personResetModeActive());
    display->fixPersonAction(nullptr);
    EXPECT_FALSE(grid->personResetModeActive());
    EXPECT_EQ(magnifier.redraws, 0);
    display->setMagnifyController(nullptr);
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("Helpers"_ns);
}

}  // namespace
