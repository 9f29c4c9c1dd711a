// The events mode's controller over a converted sample library of 12
// photos in two events of 6 (events 13 and 14): the layout's grid, scroll
// view and items; the merge item and the magnifier's tools; the keepsake
// items by strip width; the flag and hide/show items; the status line's
// counts (hand-counted from the library); the rotate art under Option; the
// requests handed to the grid.
#include "tests/Browser/FakeArchiveHost.h"
#include "tests/Browser/FakeMagnifierHost.h"
#include "tests/fixtures/model/FakeAlbums.h"
#include "tests/Browser/PhotoViewerTestSupport.h"

#include "tests/Album/AlbumSampleLibrary.h"

#include "Browser/KREventView.h"
#include "Browser/PeopleViewHost.h"
#include "Browser/events/KREventViewController.h"
#include "Utils/KRCurrentEvent.h"
#include "Utils/StringUtil.h"
#include "model/KRModelServices.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRSelectionList.h"
#include "platform/AppKit/NSButton.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "ui/controls/Scrollers.h"

#include <set>

using namespace pvtest;

namespace {

class FakeWindow : public pvtest::FakeArchiveHost {
public:
    DBDocument *document() override { return doc; }
    Album *currentAlbum() override { return album; }
    KRViewController *currentDisplay() override { return display; }
    bool validateMenuItem(NSMenuItem *item) override {
        const bool hideShow = item->action() == SEL("hideUserHiddenPhotos:") || item->action() == SEL("showUserHiddenPhotos:");
        if (hideShow) {
            item->setAction(SEL(showInstead ? "showUserHiddenPhotos:" : "hideUserHiddenPhotos:"));
            return true;
        }
        return valid.count(item->action().name()) > 0;
    }
    DBDocument *doc = nullptr;
    Album *album = nullptr;
    KRViewController *display = nullptr;
    bool showInstead = false;
    std::set<std::string> valid;
};

struct WindowApplication : ArchiveControllerApplication {
    ArchiveControllerHost *archiveController() override { return host; }
    bool isQuitting() override { return quitting; }
    ArchiveControllerHost *host = nullptr;
    bool quitting = false;
};

// The mode with a selection the test gives.
class GivenSelectionMode : public KREventViewController {
public:
    KRSelectionList *retrieveSelection() override {
        auto *list = new KRSelectionList();
        for (KRPhotoInfo *photo : selected) list->insertSelectable(photo, true, list->count());
        return list;
    }
    std::vector<KRPhotoInfo *> selected;
};

using pvtest::UpMagnifier;

bool gOptionHeld = false;
KRCurrentEventInfo heldModifiers() { return {true, gOptionHeld ? 0x80000u : 0u, 0}; }

std::string str(NSString *s) { return s ? s->UTF8String() : "(nil)"; }

std::string imageOf(KRToolbarItem *item) {
    NSButton *b = item ? item->button() : nullptr;
    return b && b->image() ? str(b->image()->name().get()) : "(none)";
}

class EventModeControllerTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        openLibrary(12);
        if (HasFatalFailure()) return;
        pinEnvironment();
        window.doc = doc.get();
        window.album = mgr->eventsAlbum();
        application.host = &window;
        ArchiveControllerSetApplication(&application);
        shown.album = mgr->eventsAlbum();
        KRApplicationServices::setShared(&shown);
        mode = makeRef<GivenSelectionMode>();
        mode->setController(&window);
        mode->loadNib();
        window.display = mode.get();
    }
    void TearDown() override {
        ArchiveControllerSetApplication(nullptr);
        KRApplicationServices::setShared(nullptr);
        mode = nullptr;
        AlbumSampleLibraryTest::TearDown();
    }
    void select(std::initializer_list<Key> keys) {
        mode->selected.clear();
        for (Key k : keys) mode->selected.push_back(db->photoForKey(k));
    }
    bool shows(const Ref<KRToolbarItem> &item) const { return mode->toolbar()->hasItem(item.get()); }
    long at(const Ref<KRToolbarItem> &item) const {
        const NSUInteger i = mode->toolbar()->indexOfItem(item.get());
        return i == NSNotFound ? -1 : long(i);
    }
    std::string status() { return str(mode->updateStatus().get()); }
    void setStripWidth(CGFloat width) {
        NSRect r = mode->toolbar()->frame();
        r.size.width = width;
        mode->toolbar()->setFrame(r);
    }

    FakeWindow window;
    WindowApplication application;
    fixtures::CurrentAlbumServices shown;
    Ref<GivenSelectionMode> mode;
};

}  // namespace

TEST_F(EventModeControllerTest, TheLayoutPutsTheEventsGridInItsScrollViewAndMakesTheItems) {
    KREventView *grid = mode->eventView();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(mode->mainView(), static_cast<NSView *>(grid));
    EXPECT_EQ(grid->enclosingScrollView(), mode->scrollView());
    EXPECT_TRUE(mode->scrollView()->isDescendantOf(mode->parentView()));
    EXPECT_TRUE(mode->toolbar()->isDescendantOf(mode->parentView()));
    for (const Ref<KRToolbarItem> *item :
         {&mode->mSplitItem, &mode->mMergeItem, &mode->mNewEventItem, &mode->mReviewItem, &mode->mEditItem,
          &mode->mShowHideItem, &mode->mFlagItem, &mode->mRotateItem, &mode->mKeepsakeItem, &mode->mBookItem,
          &mode->mCalendarItem, &mode->mCardItem, &mode->mPlayToolbarItem, &mode->mSearchItem, &mode->mEmailItem})
        EXPECT_TRUE(*item);
    EXPECT_TRUE(mode->mOrderPrintsMenuItem && mode->mKeepsakeMenu && mode->mPrintsMenu);
    EXPECT_EQ(mode->searchItem(), mode->mSearchItem.get());
    EXPECT_TRUE(mode->supportsFindCommand());
    EXPECT_TRUE(mode->supportsResizeSlider());
}

TEST_F(EventModeControllerTest, TheLayoutWakesTheGridOnTheScrollViewsScrollerTakenOver) {
    KREventView *grid = mode->eventView();
    ASSERT_NE(grid, nullptr);
    auto *scroller = kr_cast<SonvoScroller>(mode->scrollView()->verticalScroller());
    ASSERT_TRUE(scroller);
    EXPECT_EQ(scroller->target(), static_cast<NSObject *>(grid));
    EXPECT_EQ(scroller->action(), SEL("scrollAction:"));
    EXPECT_EQ(scroller->mouseAnnounceTarget(), static_cast<NSObject *>(grid));
    EXPECT_EQ(grid->originalScrollerTarget(), static_cast<NSObject *>(mode->scrollView()));
}

TEST_F(EventModeControllerTest, TheMagnifierSwapsTheMergeItemForItsToolsAtThreeFourAndFive) {
    status();
    EXPECT_EQ(at(mode->mMergeItem), 0);
    EXPECT_FALSE(shows(mode->mRotateItem));
    EXPECT_EQ(str(mode->mMergeItem->label().get()), "Merge");
    EXPECT_EQ(imageOf(mode->mMergeItem.get()), "event-mergeUp");
    UpMagnifier magnifier;
    mode->setMagnifyController(&magnifier);
    status();
    EXPECT_FALSE(shows(mode->mMergeItem));
    EXPECT_EQ(at(mode->mRotateItem), 3);
    EXPECT_EQ(at(mode->mFlagItem), 4);
    EXPECT_EQ(at(mode->mShowHideItem), 5);
    EXPECT_GE(magnifier.redraws, 1);
    magnifier.up = false;
    status();
    EXPECT_EQ(at(mode->mMergeItem), 0);
    for (const Ref<KRToolbarItem> *tool : {&mode->mRotateItem, &mode->mFlagItem, &mode->mShowHideItem})
        EXPECT_FALSE(shows(*tool));
    mode->setMagnifyController(nullptr);
}

TEST_F(EventModeControllerTest, TheKeepsakesAreOneItemUpTo886PointsAndThreeBeyond) {
    // The strip: merge, split, edit (2), review, ...: the keepsakes go two
    // and more places after the edit item.
    setStripWidth(886);
    status();
    ASSERT_EQ(at(mode->mEditItem), 2);
    EXPECT_EQ(at(mode->mPlayToolbarItem), 4);
    EXPECT_EQ(at(mode->mKeepsakeItem), 5);
    EXPECT_FALSE(shows(mode->mBookItem));
    setStripWidth(887);
    status();
    EXPECT_FALSE(shows(mode->mKeepsakeItem));
    EXPECT_EQ(at(mode->mPlayToolbarItem), 4);
    EXPECT_EQ(at(mode->mBookItem), 5);
    EXPECT_EQ(at(mode->mCalendarItem), 6);
    EXPECT_EQ(at(mode->mCardItem), 7);
    // Enabled by what the window validates.
    EXPECT_FALSE(mode->mBookItem->isEnabled());
    setStripWidth(886);
    status();
    window.valid = {"makeNewBook:"};
    setStripWidth(887);
    status();
    EXPECT_TRUE(mode->mBookItem->isEnabled());
    EXPECT_FALSE(mode->mCalendarItem->isEnabled());
}

TEST_F(EventModeControllerTest, TheStatusLineCountsTheSelectionOrTheLibrarysEvents) {
    // 12 photos in events 13 (photos 1-6) and 14 (photos 7-12).
    struct Case {
        std::vector<Key> selected;
        bool magnifier;
        std::string expected;
    } cases[] = {
        {{}, false, "2 events with 12 photos"},
        {{1, 2}, false, "1 event with 2 photos selected"},
        {{1, 2, 8}, false, "2 events with 3 photos selected"},
        {{}, true, "12 photos"},
        {{3}, true, "1 photo selected"},
    };
    UpMagnifier magnifier;
    for (const Case &c : cases) {
        mode->setMagnifyController(c.magnifier ? &magnifier : nullptr);
        mode->selected.clear();
        for (Key k : c.selected) mode->selected.push_back(db->photoForKey(k));
        EXPECT_EQ(status(), c.expected) << c.selected.size() << c.magnifier;
    }
    mode->setMagnifyController(nullptr);
}

TEST_F(EventModeControllerTest, AQuittingApplicationGetsAnEmptyStatusAndNoChanges) {
    application.quitting = true;
    EXPECT_EQ(status(), "");
    EXPECT_FALSE(shows(mode->mMergeItem)) << "the strip is left as the layout made it";
}

TEST_F(EventModeControllerTest, TheHideShowItemNamesShowOnlyForOnePhotoTheWindowWouldShow) {
    UpMagnifier magnifier;
    mode->setMagnifyController(&magnifier);
    struct Case {
        std::vector<Key> selected;
        bool showInstead;
        const char *label, *image;
    } cases[] = {
        {{1}, true, "ShowPhotoToolbarItem", "tools_showhide_show"},
        {{1, 2}, true, "HidePhotoToolbarItem", "tools_showhide_hide"},
        {{1}, false, "HidePhotoToolbarItem", "tools_showhide_hide"},
    };
    for (const Case &c : cases) {
        window.showInstead = c.showInstead;
        mode->selected.clear();
        for (Key k : c.selected) mode->selected.push_back(db->photoForKey(k));
        status();
        EXPECT_EQ(str(mode->mShowHideItem->label().get()), str(StringUtil::localizedString(NSString::stringWithUTF8String(c.label)).get()));
        EXPECT_EQ(imageOf(mode->mShowHideItem.get()), c.image);
        EXPECT_TRUE(mode->mShowHideItem->isEnabled());
    }
    mode->setMagnifyController(nullptr);
    status();
    EXPECT_FALSE(mode->mShowHideItem->isEnabled()) << "only while the magnifier is up";
}

TEST_F(EventModeControllerTest, TheFlagItemIsUsableOnlyInTheMagnifier) {
    window.valid = {"addSelectedPhotosToShelf:"};
    // The grid's own selection: select event 13's cell.
    KREventView *grid = mode->eventView();
    grid->viewWasInstalled();
    grid->relayout(true);
    ASSERT_GE(grid->cellCount(), 1);
    grid->selectCell(grid->cellAtIndex(0), true, false);
    select({1});
    status();
    EXPECT_FALSE(mode->mFlagItem->isEnabled()) << "outside the magnifier, even with a selection";
    UpMagnifier magnifier;
    magnifier.photo = db->photoForKey(1);  // the grid's selection is the magnified photo
    mode->setMagnifyController(&magnifier);
    status();
    EXPECT_TRUE(mode->mFlagItem->isEnabled());
    EXPECT_EQ(mode->mFlagItem->action(), SEL("addSelectedPhotosToShelf:"));
    mode->setMagnifyController(nullptr);
}

TEST_F(EventModeControllerTest, TheDesktopItemIsOffWhileTheMagnifierIsUp) {
    struct Case {
        bool magnifier, windowValidates, enabled;
    } cases[] = {
        {false, true, true},
        {true, true, false},
        {false, false, false},
        {true, false, false},
    };
    UpMagnifier magnifier;
    for (const Case &c : cases) {
        window.valid.clear();
        if (c.windowValidates) window.valid.insert("setDesktopPicture:");
        mode->setMagnifyController(c.magnifier ? &magnifier : nullptr);
        status();
        EXPECT_EQ(mode->mDesktopItem->isEnabled(), c.enabled) << c.magnifier << c.windowValidates;
    }
    mode->setMagnifyController(nullptr);
}

TEST_F(EventModeControllerTest, OptionShowsTheOtherRotationUntilItIsReleased) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setBool(true, "RotateClockwise"_ns);
    mode->_loadPreferences(nullptr);
    EXPECT_EQ(imageOf(mode->mRotateItem.get()), "tools_rotate-CW");
    KRSetCurrentEventProvider(heldModifiers);
    gOptionHeld = true;
    mode->_modifiersChanged(nullptr);
    EXPECT_EQ(imageOf(mode->mRotateItem.get()), "tools_rotate-CCW");
    EXPECT_TRUE(mode->optionKeyWasDown());
    gOptionHeld = false;
    mode->_modifiersChanged(nullptr);
    EXPECT_EQ(imageOf(mode->mRotateItem.get()), "tools_rotate-CW");
    EXPECT_FALSE(mode->optionKeyWasDown());
    KRSetCurrentEventProvider(nullptr);
    defaults->removeObjectForKey("RotateClockwise"_ns);
}

TEST_F(EventModeControllerTest, AMailApplicationNameThatIsAPathGivesNoImage) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    const std::string before = imageOf(mode->mEmailItem.get());
    for (const char *name : {"../../etc/passwd", "..", "a/b"}) {
        defaults->setObject(id(NSString::stringWithUTF8String(name)), "MailApp"_ns);
        mode->_loadPreferences(nullptr);
        EXPECT_EQ(imageOf(mode->mEmailItem.get()), before) << name;
    }
    defaults->removeObjectForKey("MailApp"_ns);
}

TEST_F(EventModeControllerTest, InstallationActivatesTheGridAndEnablesTheAlbumReceiver) {
    EXPECT_FALSE(mode->albumReceiverEnabled());
    mode->viewWasInstalled();
    EXPECT_TRUE(mode->albumReceiverEnabled());
    EXPECT_TRUE(mode->eventView()->isActive());
    EXPECT_EQ(mode->eventView()->cellCount(), 2);
    mode->viewWillBeRemoved();
    mode->viewWasRemoved();
    EXPECT_FALSE(mode->eventView()->isActive());
}

TEST_F(EventModeControllerTest, TheFlipFollowsTheGridsSelection) {
    mode->viewWasInstalled();
    EXPECT_FALSE(mode->validateFlip());
    EXPECT_FALSE(mode->hasSelection());
    mode->selectAll();
    EXPECT_TRUE(mode->hasSelection());
    EXPECT_TRUE(mode->validateFlip());
    EXPECT_FALSE(mode->flipIsActive());
    mode->selectNone();
    EXPECT_FALSE(mode->validateFlip());
    auto item = makeRef<NSMenuItem>(""_ns, SEL("personAddAction:"), ""_ns);
    EXPECT_TRUE(mode->validateMenuItem(item.get()));
    mode->viewWasRemoved();
}

namespace {

// The people mode's controller as the events mode reaches it: each step
// it is asked for, in order.
class RecordingPeopleMode : public KRViewController, public KRPeopleModeHost, public KRPeopleNamingHost {
public:
    void _loadNib() override { log.push_back("loadNib"); }
    KRPeopleNamingHost *peopleNamingHost() const override {
        return const_cast<RecordingPeopleMode *>(this);
    }
    void populateWithEvents(const Ref<NSIndexSet> &eventKeys, ImageDB *db, const id &returnPoint) override {
        std::string step = "populate";
        for (NSUInteger k = eventKeys ? eventKeys->firstIndex() : NSNotFound; k != NSNotFound;
             k = eventKeys->indexGreaterThanIndex(k))
            step += " " + std::to_string(k);
        auto *point = kr_cast<NSNumber>(returnPoint.get());
        step += " return " + (point ? std::to_string(point->intValue()) : std::string("nil"));
        log.push_back(step);
        populatedDB = db;
    }
    void setCurrentMain(int main) override { log.push_back("main " + std::to_string(main)); }
    std::vector<std::string> &log;
    ImageDB *populatedDB = nullptr;
    explicit RecordingPeopleMode(std::vector<std::string> &steps) : log(steps) {}
};

class PeopleWindow : public FakeWindow {
public:
    KRViewController *peopleViewController() override { return people; }
    void switchToPeopleView() override { log.push_back("switchToPeopleView"); }
    void updateStatus() override { log.push_back("updateStatus"); }
    KRViewController *people = nullptr;
    std::vector<std::string> log;
};

}  // namespace

TEST_F(EventModeControllerTest, NamingPeopleFillsThePeopleModesNamingViewWithTheSelectedEventsAndShowsIt) {
    PeopleWindow people;
    people.doc = doc.get();
    people.album = mgr->eventsAlbum();
    people.display = mode.get();
    application.host = &people;
    mode->setController(&people);
    KREventView *grid = mode->eventView();
    grid->viewWasInstalled();
    grid->relayout(true);
    ASSERT_EQ(grid->cellCount(), 2);
    grid->selectAll();
    mode->performSelector(SEL("personAddAction:"), id());
    EXPECT_TRUE(people.log.empty()) << "a window without a people mode shows nothing";
    auto recording = makeRef<RecordingPeopleMode>(people.log);
    people.people = recording.get();
    mode->performSelector(SEL("personAddAction:"), id());
    EXPECT_EQ(people.log, (std::vector<std::string>{"loadNib", "populate 13 14 return 1", "main 1", "switchToPeopleView",
                                                   "updateStatus"}));
    EXPECT_EQ(recording->populatedDB, doc->db());
    application.host = &window;
    mode->setController(&window);
}

namespace {

// A library window that answers the new-event command.
class CommandWindow : public NSObject, public FakeWindow {
    KR_DECLARE_CLASS(CommandWindow, NSObject)
public:
    void createEmptyRoll(const id &sender) { senders.push_back(sender.get()); }
    std::vector<NSObject *> senders;
};

}  // namespace

KR_DEFINE_CLASS(CommandWindow, NSObject)
KR_METHODS(CommandWindow) { cls.addMethod("createEmptyRoll:", &CommandWindow::createEmptyRoll); }

// The new-event item asks the window for an empty event, the mode as
// sender; a window without the command is not asked.
TEST_F(EventModeControllerTest, ANewEventComesFromTheWindowsCommand) {
    mode->createOrSelectRoll();  // the plain window has no such command
    auto commands = makeRef<CommandWindow>();
    commands->doc = doc.get();
    commands->album = mgr->eventsAlbum();
    mode->setController(commands.get());
    mode->createOrSelectRoll();
    ASSERT_EQ(commands->senders.size(), 1u);
    EXPECT_EQ(commands->senders[0], static_cast<NSObject *>(mode.get()));
    mode->setController(&window);
}
