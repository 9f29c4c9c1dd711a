// The preferences window on a virtual screen, driven by injected clicks: the
// toolbar switches panes and the window takes each pane's height, the kit
// controls show and change the settings, closing the window writes them.
#include "Utils/PreferenceController.h"
#include "Utils/PreferenceHost.h"
#include "Utils/PreferenceKeys.h"
#include "UtilsTestSupport.h"
#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/Foundation/NSNotification.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

class PreferenceWindowTest : public kr_test::DefaultsFixture {
protected:
    void SetUp() override {
        DefaultsFixture::SetUp();
        setenv("TZ", "UTC", 1);
        setenv("LC_ALL", "C", 1);
        makeRef<PreferenceKeys>()->assureDefaults();
        NSApplication::resetSharedApplication();
        auto screen = std::make_unique<KRVirtualScreen>(NSMakeSize(1024, 768), 1);
        mScreen = screen.get();
        KRWindowServer::setShared(std::move(screen));
        NSApplication::sharedApplication();
        observer = NSNotificationCenter::defaultCenter()->addObserverForName(
            "UserDefaultsChanged"_ns, nullptr, [this](NSNotification *) { ++changes; });
    }
    void TearDown() override {
        EXPECT_TRUE(NSRunLoop::runUntil([this] { return !c->isCheckingAccount(); }, 10)) << "the account thread ended";
        NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
        KRVirtualScreen::drain();
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>());
        DefaultsFixture::TearDown();
    }
    Ref<NSUserDefaults> d() { return NSUserDefaults::standardUserDefaults(); }
    static NSPoint onScreen(NSView *view, NSPoint local) {
        return view->window()->convertBaseToScreen(view->convertPointToView(local, nullptr));
    }
    // Waits for the window, then clicks at the point the function gives.
    void scriptClickAt(std::function<NSPoint()> where, const std::string &what) {
        mScreen->script([this, where] {
            if (!c->mWindow || !c->mWindow->isVisible()) return false;
            mScreen->click(where());
            return true;
        }, what);
    }
    void scriptToolbarClick(NSInteger index) {
        scriptClickAt([this, index] {
            auto *bar = kr_cast<KRWindowToolbarView>(c->mWindow->toolbar()->barView());
            NSRect r = bar->rectOfItemAtIndex(index);
            return onScreen(bar, NSMakePoint(NSMidX(r), NSMidY(r)));
        }, "toolbar item " + std::to_string(index));
    }
    void scriptClickControl(PreferenceControl PreferenceController::*model) {
        scriptClickAt([this, model] { return KRVirtualScreen::screenCenterOfView((c.get()->*model).view.get()); },
                      "control");
    }
    void scriptCheck(std::function<void()> check) {
        mScreen->script([check] { return check(), true; }, "check");
    }
    void scriptClose() {
        scriptClickAt([this] { return KRVirtualScreen::screenCenterOfView(c->mWindow->standardWindowButton(NSWindowCloseButton)); },
                      "close box");
    }
    void run() {
        c->runWindow();
        EXPECT_TRUE(mScreen->scriptFinished()) << mScreen->scriptFailure();
        EXPECT_EQ(mScreen->scriptFailure(), "");
    }

    KRVirtualScreen *mScreen = nullptr;
    Ref<PreferenceController> c = makeRef<PreferenceController>();
    id observer;
    int changes = 0;
};

TEST_F(PreferenceWindowTest, APaneSwitchSizesTheWindowToItsAnchorsAndMargin) {
    // Upper anchor's top - lower anchor's bottom + margin, from the layout's
    // frames: General 260+18-40+115, Appearance 250+18-60+115, Events
    // 200+40-80+140, Sharing 260+18-30+115, Web 240+18-50+115, Advanced
    // 250+18-70+115; Appearance again equals Web's height: nothing moves.
    struct Case {
        NSInteger item;
        const char *title;
        CGFloat height;
    };
    const Case cases[] = {{1, "Appearance", 323}, {2, "Events", 300}, {3, "Sharing", 363},
                          {4, "Web", 323},        {5, "Advanced", 313}, {1, "Appearance", 323}};
    NSRect first{};
    scriptCheck([&] {
        first = c->mWindow->frame();
        EXPECT_EQ(first.size.height, 353) << "General when shown";
        EXPECT_EQ(c->mTabView->frame().origin.y, 353 - 300 - 75);
    });
    for (const Case &k : cases) {
        scriptToolbarClick(k.item);
        scriptCheck([&, k] {
            NSRect f = c->mWindow->frame();
            EXPECT_EQ(f.size.height, k.height) << k.title;
            EXPECT_EQ(f.origin.y + f.size.height, first.origin.y + first.size.height) << "top edge kept";
            EXPECT_EQ(f.origin.x, first.origin.x);
            EXPECT_EQ(f.size.width, first.size.width);
            EXPECT_EQ(c->mTabView->frame().origin.y, k.height - 300 - 75) << k.title;
            EXPECT_EQ(c->selectedPane(), k.title);
            EXPECT_EQ(c->mWindow->title()->UTF8String(), std::string(k.title));
            EXPECT_EQ(kr_cast<NSString>(c->mTabView->selectedTabViewItem()->identifier().get())->UTF8String(),
                         k.title);
        });
    }
    scriptClose();
    run();
    EXPECT_FALSE(c->mWindow->isVisible());
}

TEST_F(PreferenceWindowTest, ClickedCheckBoxesStoreTheirKeyAndEnableTheirNeighbours) {
    d()->setBool(false, "AlignViewToGrid"_ns);
    d()->setBool(false, "ImportAsLinks"_ns);  // copy box on
    d()->setBool(true, "EmbedColorSyncProfile"_ns);
    scriptToolbarClick(1);
    scriptClickControl(&PreferenceController::mGridAlignBox);
    scriptCheck([&] {
        EXPECT_TRUE(d()->boolForKey("AlignViewToGrid"_ns));
        EXPECT_EQ(changes, 1);
    });
    scriptToolbarClick(5);
    scriptClickControl(&PreferenceController::mCopyFilesCheckbox);
    scriptCheck([&] {
        EXPECT_TRUE(d()->boolForKey("ImportAsLinks"_ns));
        auto *embed = kr_cast<NSButton>(c->mEmbedColorSyncCheckbox.view.get());
        EXPECT_FALSE(embed->isEnabled());
        EXPECT_EQ(embed->state(), 0);
    });
    scriptClickControl(&PreferenceController::mEmbedColorSyncCheckbox);  // disabled: nothing
    scriptCheck([&] {
        EXPECT_EQ(kr_cast<NSButton>(c->mEmbedColorSyncCheckbox.view.get())->state(), 0);
        EXPECT_EQ(changes, 2);
    });
    scriptClickControl(&PreferenceController::mCopyFilesCheckbox);
    scriptCheck([&] {
        auto *embed = kr_cast<NSButton>(c->mEmbedColorSyncCheckbox.view.get());
        EXPECT_TRUE(embed->isEnabled());
        EXPECT_EQ(embed->state(), 1) << "switched on again";
    });
    scriptClose();
    run();
    EXPECT_FALSE(d()->boolForKey("ImportAsLinks"_ns));
    EXPECT_TRUE(d()->boolForKey("EmbedColorSyncProfile"_ns)) << "written on close";
}

TEST_F(PreferenceWindowTest, TheMatrixShowsTheStoredChoiceAndClosingWritesIt) {
    d()->setBool(true, "MagnifyPref"_ns);
    scriptToolbarClick(2);
    scriptCheck([&] {
        auto *matrix = kr_cast<NSMatrix>(c->mMagnifyMatrix.view.get());
        EXPECT_EQ(matrix->selectedRow(), 1);
        EXPECT_EQ(matrix->selectedCell()->tag(), 1);
    });
    scriptClickAt([this] {
        auto *matrix = kr_cast<NSMatrix>(c->mMagnifyMatrix.view.get());
        NSRect r = matrix->cellFrameAtRow(0, 0);
        return onScreen(matrix, NSMakePoint(NSMidX(r), NSMidY(r)));
    }, "first matrix row");
    scriptCheck([&] { EXPECT_EQ(d()->stringForKey("MagnifyPref"_ns)->UTF8String(), "NO"); });
    scriptClose();
    run();
    EXPECT_EQ(d()->stringForKey("MagnifyPref"_ns)->UTF8String(), "NO");
}

}  // namespace

namespace {

TEST_F(PreferenceWindowTest, CountersTypedOrSteppedStoreTheirClampedValue) {
    d()->setInteger(3, "NumberOfMonths"_ns);
    auto months = [this] { return kr_cast<NSTextField>(c->mNMonthsTextfield.view.get()); };
    // The stepper's upper half counts up: 3 -> 4 in field and defaults.
    scriptClickAt([this] {
        NSView *stepper = c->mMonthStepper.view.get();
        NSRect b = stepper->bounds();
        return onScreen(stepper, NSMakePoint(NSMidX(b), b.size.height * (stepper->isFlipped() ? 0.25 : 0.75)));
    }, "month stepper, upper half");
    scriptCheck([&] {
        EXPECT_EQ(months()->stringValue()->UTF8String(), "4");
        EXPECT_EQ(d()->integerForKey("NumberOfMonths"_ns), 4);
    });
    // 30 typed and entered: more than the stepper's maximum of 24.
    scriptClickControl(&PreferenceController::mNMonthsTextfield);
    mScreen->script([this] { return mScreen->key("a", 0, NSCommandKeyMask), true; });
    mScreen->scriptType("30");
    mScreen->scriptKey("\r", KRKeyCodeReturn);
    scriptCheck([&] {
        EXPECT_EQ(months()->stringValue()->UTF8String(), "24");
        EXPECT_EQ(d()->integerForKey("NumberOfMonths"_ns), 24);
    });
    scriptClose();
    run();
    EXPECT_EQ(d()->integerForKey("NumberOfMonths"_ns), 24);
}

TEST_F(PreferenceWindowTest, ThePasswordBoxFollowsThePasswordFieldWhileTyping) {
    d()->setBool(true, "DPAPService.isEnabled"_ns);  // the password controls are enabled
    d()->setBool(true, "DPAPService.isAuthenticationRequired"_ns);
    auto box = [this] { return kr_cast<NSButton>(c->mDPAPServicePasswordCheckbox.view.get()); };
    scriptToolbarClick(3);
    scriptCheck([&] { EXPECT_EQ(box()->state(), 0) << "no password stored"; });
    scriptClickControl(&PreferenceController::mDPAPServicePasswordText);
    mScreen->scriptType("k");
    scriptCheck([&] { EXPECT_EQ(box()->state(), 1); });
    mScreen->scriptKey("\x7f", KRKeyCodeDelete);
    scriptCheck([&] { EXPECT_EQ(box()->state(), 0) << "before editing ends"; });
    scriptClose();
    run();
    EXPECT_FALSE(d()->boolForKey("DPAPService.isAuthenticationRequired"_ns));
}

}  // namespace

namespace {

TEST_F(PreferenceWindowTest, TheSubscriptionTimerRefreshesThePollingLine) {
    d()->setInteger(-1, "PublishPollingInterval2"_ns);  // never: an empty line
    auto line = [this] { return std::string(kr_cast<NSTextField>(c->mSubscriptionNextPoll.view.get())->stringValue()->UTF8String()); };
    scriptToolbarClick(4);
    scriptCheck([&] {
        EXPECT_EQ(line(), "");
        d()->setInteger(0, "PublishPollingInterval2"_ns);  // manual: the last check shows
        NSNotificationCenter::defaultCenter()->postNotificationName("SubscriptionTimerFired"_ns, nullptr);
        EXPECT_NE(line(), "");
        EXPECT_EQ(line(), c->mSubscriptionNextPoll.text);
    });
    scriptClose();
    run();
}

}  // namespace

namespace {

TEST_F(PreferenceWindowTest, TheWindowHidesWhileTheProgramIsInactiveAndComesBack) {
    d()->setBool(true, "MagnifyPref"_ns);
    mScreen->script([this] {
        if (!c->mWindow || !c->mWindow->isVisible()) return false;
        c->_appResignedActive();
        return true;
    }, "resign active");
    run();  // hiding closes the window, which ends its session
    EXPECT_FALSE(c->mWindow->isVisible());
    EXPECT_EQ(d()->stringForKey("MagnifyPref"_ns)->UTF8String(), "YES") << "written as it closed";
    scriptCheck([&] { EXPECT_TRUE(c->mWindow->isVisible()); });
    scriptClose();
    c->_appBecameActive();
    EXPECT_TRUE(mScreen->scriptFinished()) << mScreen->scriptFailure();
    EXPECT_FALSE(c->mWindow->isVisible());
    // Not shown at resign time: activation shows nothing.
    c->_appResignedActive();
    c->_appBecameActive();  // returns at once: no session runs
    EXPECT_FALSE(c->mWindow->isVisible());
    EXPECT_EQ(NSApp->modalWindow(), nullptr);
}

}  // namespace

namespace {

TEST_F(PreferenceWindowTest, OnlyInstalledMailApplicationsCanBeChosen) {
    const std::string root = mRoot.str();
    std::filesystem::create_directories(root + "/res/Scripts");
    std::filesystem::create_directories(root + "/apps/Post.app");
    for (const char *name : {"/res/Scripts/Mail.scpt", "/res/Scripts/Post.scpt"}) std::ofstream(root + name);
    NSBundle::setMainResourcesPath(mRoot / "res");
    ::setenv("KR_APPLICATIONS_PATH", (root + "/apps").c_str(), 1);
    auto popup = [this] { return kr_cast<NSPopUpButton>(c->mMailAppPopup.view.get()); };
    scriptClickControl(&PreferenceController::mMailAppPopup);  // opens its menu
    scriptCheck([&] {
        ASSERT_EQ(popup()->numberOfItems(), 2);
        EXPECT_FALSE(popup()->itemAtIndex(0)->isEnabled()) << "Mail is not installed";
        EXPECT_TRUE(popup()->itemAtIndex(1)->isEnabled());
        EXPECT_EQ(popup()->indexOfSelectedItem(), 1);
    });
    mScreen->scriptKey("\x1b", KRKeyCodeEscape);
    scriptClose();
    run();
    ::unsetenv("KR_APPLICATIONS_PATH");
    EXPECT_EQ(d()->stringForKey("MailApp"_ns)->UTF8String(), "Post");
}

}  // namespace

namespace {

class AlbumsHost : public PreferenceHost {
public:
    std::vector<SharableAlbum> sharableAlbums() override { return albums; }
    std::vector<SharableAlbum> albums = {{41, "Beach"}, {7, "Snow"}};
};

TEST_F(PreferenceWindowTest, ACheckedAlbumIsSharedUnderItsKeyPlusOne) {
    AlbumsHost host;
    PreferenceHost::install(&host);
    d()->setBool(true, "DPAPService.isEnabled"_ns);
    d()->setBool(true, "DPAPService.isContainerSpecific"_ns);  // the album list is enabled
    auto albums = [this] { return kr_cast<NSMatrix>(c->mSharableAlbumMatrix.view.get()); };
    scriptToolbarClick(3);
    scriptCheck([&] {
        ASSERT_EQ(albums()->numberOfRows(), 2);
        EXPECT_EQ(albums()->cellAtRow(0, 0)->title()->UTF8String(), "Beach");
        EXPECT_EQ(albums()->frame().size.width, 560) << "the pane's width";
    });
    scriptClickAt([&] {
        NSRect r = albums()->cellFrameAtRow(0, 0);
        return onScreen(albums(), NSMakePoint(r.origin.x + 8, NSMidY(r)));
    }, "Beach's check box");
    scriptCheck([&] {
        EXPECT_EQ(albums()->cellAtRow(0, 0)->state(), 1);
        auto ids = d()->arrayForKey("DPAPService.sharedContainerDMAPIds"_ns);
        ASSERT_TRUE(ids);
        ASSERT_EQ(ids->count(), 1u);
        EXPECT_EQ(kr_cast<NSNumber>(ids->objectAtIndex(0))->integerValue(), 42);
    });
    scriptClose();
    run();
    PreferenceHost::install(nullptr);
}

}  // namespace

namespace {

TEST_F(PreferenceWindowTest, TheToolbarOffersTheSixPanesInOrderAndFindsItsOwnItems) {
    c->_loadNib();
    NSToolbar *toolbar = c->mWindow->toolbar();
    ASSERT_TRUE(toolbar);
    EXPECT_EQ(toolbar->identifier()->UTF8String(), "PreferenceToolbar");
    EXPECT_EQ(toolbar->selectedItemIdentifier()->UTF8String(), "General");
    EXPECT_EQ(c->mWindow->title()->UTF8String(), "General");
    const char *panes[][2] = {{"General", "showGeneralPref:"}, {"Appearance", "showAppearancePref:"},
                              {"Events", "showEventsPref:"},   {"Sharing", "showSharingPref:"},
                              {"Web", "showWebPref:"},         {"Advanced", "showAdvancedPref:"}};
    Ref<NSArray> items = toolbar->items();
    ASSERT_EQ(items->count(), 6u);
    for (NSUInteger i = 0; i < 6; ++i) {
        auto *item = kr_cast<NSToolbarItem>(items->objectAtIndex(i).get());
        EXPECT_EQ(item->itemIdentifier()->UTF8String(), panes[i][0]);
        EXPECT_EQ(std::string(item->action().name()), panes[i][1]);
        EXPECT_EQ(item->target(), c.get());
        EXPECT_EQ(c->toolbarItemForItemIdentifier(toolbar, item->itemIdentifier().get(), false).get(), item)
            << "not inserting: the toolbar's own item";
    }
    EXPECT_FALSE(c->toolbarItemForItemIdentifier(toolbar, NSString::stringWithUTF8String("Other").get(), false));
    EXPECT_FALSE(c->toolbarItemForItemIdentifier(toolbar, NSString::stringWithUTF8String("Other").get(), true));
    EXPECT_EQ(c->mWindow->standardWindowButton(NSWindowToolbarButton), nullptr) << "no toolbar toggle";
}

}  // namespace

namespace {

// The album manager says 'done' while the Sharing pane is open: the new
// album shows; once the window closed, the receiver hears nothing more.
TEST_F(PreferenceWindowTest, AnAlbumAddedWhileTheWindowIsOpenShowsInTheAlbumList) {
    AlbumsHost host;
    PreferenceHost::install(&host);
    MessageSender manager;
    MessageSenderInit(&manager);
    MessageSenderAddReceiver(&manager, &c->mAlbumMgrMessageReceiver);
    d()->setBool(true, "DPAPService.isEnabled"_ns);
    d()->setBool(true, "DPAPService.isContainerSpecific"_ns);
    auto albums = [this] { return kr_cast<NSMatrix>(c->mSharableAlbumMatrix.view.get()); };
    scriptToolbarClick(3);
    scriptCheck([&] {
        ASSERT_EQ(albums()->numberOfRows(), 2);
        host.albums.push_back({9, "City"});
        MessageSenderSend(&manager, kMsgAlbumChanged, 0, 0, 0);
        EXPECT_EQ(albums()->numberOfRows(), 2) << "only 'done' reloads";
        MessageSenderSend(&manager, kMsgDone, 0, 0, 0);
        ASSERT_EQ(albums()->numberOfRows(), 3);
        EXPECT_EQ(albums()->cellAtRow(2, 0)->title()->UTF8String(), "City");
    });
    scriptClose();
    run();
    EXPECT_FALSE(MessageReceiverIsEnabled(&c->mAlbumMgrMessageReceiver));
    host.albums.clear();
    MessageSenderSend(&manager, kMsgDone, 0, 0, 0);
    EXPECT_EQ(c->mSharableAlbumMatrix.items.size(), 3u) << "disabled since the window closed";
    MessageSenderDispose(&manager);
    PreferenceHost::install(nullptr);
}

}  // namespace
