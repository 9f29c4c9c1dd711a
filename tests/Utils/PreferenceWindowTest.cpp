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
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSURL.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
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
    // Opens the pop-up's menu with a click and moves from its selected item
    // to the item at the index with the arrow keys, then Return.
    void scriptChoose(PreferenceControl PreferenceController::*model, NSInteger index) {
        scriptClickControl(model);
        mScreen->script([this, model, index] {
            auto *popup = kr_cast<NSPopUpButton>((c.get()->*model).view.get());
            NSInteger from = std::max<NSInteger>(popup->indexOfSelectedItem(), 0);
            for (NSInteger i = from; i < index; ++i) mScreen->key("\xEF\x9C\x81", KRKeyCodeDownArrow);
            for (NSInteger i = index; i < from; ++i) mScreen->key("\xEF\x9C\x80", KRKeyCodeUpArrow);
            mScreen->key("\r", KRKeyCodeReturn);
            return true;
        }, "choose item " + std::to_string(index));
    }
    // Clicks the matrix's row.
    void scriptClickRow(PreferenceControl PreferenceController::*model, NSInteger row) {
        scriptClickAt([this, model, row] {
            auto *matrix = kr_cast<NSMatrix>((c.get()->*model).view.get());
            NSRect r = matrix->cellFrameAtRow(row, 0);
            return onScreen(matrix, NSMakePoint(r.origin.x + 8, NSMidY(r)));
        }, "matrix row " + std::to_string(row));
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
    // 220+40-100+140, Sharing 260+18-30+115, Web 260+18-70+115, Advanced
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

// On each pane, every control that acts and every line of text lies whole
// inside the window, between the toolbar and 8 points above its bottom edge.
TEST_F(PreferenceWindowTest, EveryPaneShowsItsControlsAndTextsWhole) {
    for (NSInteger item = 0; item < 6; ++item) {
        scriptToolbarClick(item);
        scriptCheck([this, item] {
            NSView *pane = c->mTabView->selectedTabViewItem()->view();
            const CGFloat top = c->mTabView->convertRectToView(c->mTabView->bounds(), nullptr).origin.y +
                                c->mTabView->bounds().size.height;
            Ref<NSArray> views = pane->subviews();
            for (NSUInteger i = 0; i < views->count(); ++i) {
                auto *view = kr_cast<NSView>(views->objectAtIndex(i).get());
                auto *control = kr_cast<NSControl>(view);
                auto *field = kr_cast<NSTextField>(view);
                const bool text = field && !field->isEditable() && field->stringValue()->length() > 0;
                if (!control || (!control->action() && !text)) continue;
                const NSRect r = view->convertRectToView(view->bounds(), nullptr);
                EXPECT_GE(r.origin.y, 8) << "pane " << item << ": " << view->className()->UTF8String() << " at " << r.origin.y;
                EXPECT_LE(NSMaxY(r), top) << "pane " << item << ": " << view->className()->UTF8String();
            }
        });
    }
    scriptClose();
    run();
}

// On a screen of 640 by 480 the window is whole on the screen, each pane.
TEST_F(PreferenceWindowTest, TheWindowIsWholeOnASmallScreen) {
    mScreen->setScreenSize(NSMakeSize(640, 480));
    for (NSInteger item = 0; item < 6; ++item) {
        scriptToolbarClick(item);
        scriptCheck([this, item] {
            EXPECT_TRUE(NSContainsRect(NSMakeRect(0, 0, 640, 480), c->mWindow->frame())) << "pane " << item;
        });
    }
    scriptClose();
    run();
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

// The layout is loaded once: its top-level objects hold the window; the
// storage meter's texts are kept and its error line starts empty.
TEST_F(PreferenceWindowTest, TheLayoutLoadsOnceAndKeepsTheMetersTexts) {
    EXPECT_FALSE(c->mPreferencePanelObjects);
    c->_loadNib();
    ASSERT_TRUE(c->mPreferencePanelObjects);
    ASSERT_EQ(c->mPreferencePanelObjects->count(), 1u);
    EXPECT_EQ(c->mPreferencePanelObjects->objectAtIndex(0).get(), c->mWindow.get());
    NSWindow *window = c->mWindow.get();
    c->_loadNib();
    EXPECT_EQ(c->mWindow.get(), window);
    EXPECT_EQ(c->mPreferencePanelObjects->count(), 1u);
    EXPECT_EQ(c->mStowbinCurrentlyUsedSave, "0 MB used");
    EXPECT_EQ(c->mStowbinCapacitySave, "0 MB capacity");
    EXPECT_EQ(c->mStowbinUsagePromptSaved, "");
    EXPECT_TRUE(c->mStowbinErrorLabel.text.empty());
    for (PreferenceControl *meter : {&c->mStowbinStoragePrompt, &c->mStowbinStorageMeter,
                                     &c->mStowbinCurrentlyUsedValue, &c->mStowbinCapacityValue})
        EXPECT_TRUE(meter->view.get());
}

// The controls no setting uses are still built and connected, each as the
// kind of control it is.
TEST_F(PreferenceWindowTest, TheLayoutBuildsTheUnboundControlsAsTheirKinds) {
    c->_loadNib();
    const struct {
        PreferenceControl PreferenceController::*model;
        bool (*isKind)(NSView *);
    } cases[] = {
        {&PreferenceController::mPhotoFrameRadioCluster, [](NSView *v) { return kr_cast<NSMatrix>(v) != nullptr; }},
        {&PreferenceController::mFrameClosedStacksCheckbox, [](NSView *v) { return kr_cast<NSButton>(v) != nullptr; }},
        {&PreferenceController::mLibraryContainsOption, [](NSView *v) { return kr_cast<NSPopUpButton>(v) != nullptr; }},
        {&PreferenceController::mSubStatusText, [](NSView *v) { return kr_cast<NSTextField>(v) != nullptr; }},
        {&PreferenceController::mSubStatusProgress,
         [](NSView *v) { return kr_cast<NSProgressIndicator>(v) != nullptr; }},
        {&PreferenceController::mSubPollingContainerView, [](NSView *v) { return v != nullptr; }},
    };
    for (const auto &k : cases) {
        NSView *view = (c.get()->*k.model).view.get();
        ASSERT_TRUE(view);
        EXPECT_TRUE(k.isKind(view));
    }
    EXPECT_EQ(c->mCurrentSongQT, nullptr);
    EXPECT_EQ(c->mTuneTimer, nullptr);
    EXPECT_FALSE(c->mSlideUserClickedButton);
}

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

namespace {

// Every check box of the six panes, clicked: its key takes the opposite of
// what it held (a "YES"/"NO" string reads as a boolean).
TEST_F(PreferenceWindowTest, EveryCheckBoxClickedStoresItsKey) {
    struct Case {
        NSInteger pane;
        PreferenceControl PreferenceController::*box;
        const char *key;
    };
    const Case cases[] = {
        {0, &PreferenceController::mShowNMonthsCheckbox, "ShowLastNMonthsAlbum"},
        {0, &PreferenceController::mShowNRollsCheckbox, "ShowLastNRollsAlbum"},
        {0, &PreferenceController::mHierarchicalAlbumsBox, "HierarchicalAlbums"},
        {0, &PreferenceController::mCountInAlbumNamesCheckbox, "CountInAlbumNames"},
        {1, &PreferenceController::mBorderCheckbox, "ImageBorder"},
        {1, &PreferenceController::mShadowCheckbox, "ImageDropShadow"},
        {1, &PreferenceController::mGridAlignBox, "AlignViewToGrid"},
        {1, &PreferenceController::mShowScrollingInfoBox, "ScrollOverlay"},
        {1, &PreferenceController::mUseScrollAnimationBox, "ScrollAnimation"},
        {1, &PreferenceController::mUseFileNamesBox, "CaptionsAreFileNames"},
        {1, &PreferenceController::mUseHUDTransparencyBox, "TransparentHUD"},
        {2, &PreferenceController::mShowReflectionsButton, "EventReflections"},
        {2, &PreferenceController::mShowEventScrollingInfoButton, "EventScrollOverlay"},
        {3, &PreferenceController::mDPAPClientCheckbox, "DPAPClient.isEnabled"},
        {3, &PreferenceController::mDPAPServiceCheckbox, "DPAPService.isEnabled"},
        {4, &PreferenceController::mIncludePlaceInfoCheckbox, "PublishPlaceInfo"},
        {5, &PreferenceController::mRAWCheckbox, "SaveRAWAs16Bit"},
        {5, &PreferenceController::mRAWEditorCheckbox, "SendRAWToExternalEditor"},
    };
    d()->setBool(false, "TransparentHUD"_ns);  // never shown: the box starts off
    for (const Case &k : cases) {
        if (k.pane != 0) scriptToolbarClick(k.pane);
        auto before = std::make_shared<bool>();
        scriptCheck([this, k, before] { *before = d()->boolForKey(NSSTR(k.key)); });
        scriptClickControl(k.box);
        scriptCheck([this, k, before] { EXPECT_EQ(d()->boolForKey(NSSTR(k.key)), !*before) << k.key; });
        if (k.pane != 0) scriptToolbarClick(0);
    }
    scriptClose();
    run();
}

// Pop-ups and radio matrices: the chosen item's value is stored at once, or
// (auto-split) when the window closes.
TEST_F(PreferenceWindowTest, EveryPopUpAndMatrixStoresTheChosenItem) {
    d()->setObject("YES"_ns, "ShowLastNMonthsAlbum"_ns);  // the launch pop-up lists the months album
    d()->setBool(true, "DPAPService.isEnabled"_ns);        // the mode matrix is enabled
    d()->setBool(true, "RotateClockwise"_ns);
    auto stringOf = [this](const char *key) {
        auto text = d()->stringForKey(NSSTR(key));
        return std::string(text ? text->UTF8String() : "(none)");
    };
    scriptChoose(&PreferenceController::mLaunchPopup, 1);
    scriptCheck([&] { EXPECT_EQ(d()->integerForKey("LaunchToAlbum"_ns), 1); });
    scriptChoose(&PreferenceController::mEditPopup, 1);
    scriptCheck([&] { EXPECT_EQ(stringOf("EditDoubleClickBehavior"), "DoubleClickFullScreen"); });
    scriptToolbarClick(1);
    scriptChoose(&PreferenceController::mSourceTextSizePopup, 1);
    scriptCheck([&] { EXPECT_TRUE(d()->boolForKey("AlbumViewLargeAppearance"_ns)); });
    scriptClickRow(&PreferenceController::mRotateRadioCluster, 1);
    scriptCheck([&] {
        EXPECT_FALSE(d()->boolForKey("RotateClockwise"_ns));
        EXPECT_EQ(c->mRotateIcon.text, "rotateCCWN");
    });
    scriptToolbarClick(2);
    scriptClickRow(&PreferenceController::mDoubleClickDetail, 1);
    scriptCheck([&] { EXPECT_EQ(stringOf("DoubleClickDetailBehavior"), "DoubleClickEdits"); });
    scriptChoose(&PreferenceController::mAutoSplitGranularityPopup, 2);
    scriptClickControl(&PreferenceController::mAutoSplitNonCameraButton);
    scriptCheck([&] {
        EXPECT_EQ(d()->integerForKey("AutoSplitGranularity"_ns), 0) << "written when the window closes";
    });
    scriptToolbarClick(3);
    scriptClickRow(&PreferenceController::mDPAPServiceModeMatrix, 1);
    scriptCheck([&] {
        EXPECT_TRUE(d()->boolForKey("DPAPService.isContainerSpecific"_ns));
        EXPECT_TRUE(kr_cast<NSMatrix>(c->mSharableAlbumMatrix.view.get())->isEnabled());
    });
    scriptToolbarClick(4);
    scriptChoose(&PreferenceController::mSubscriptionPollingTime, 1);
    scriptCheck([&] {
        EXPECT_EQ(d()->integerForKey("PublishPollingInterval2"_ns), 0) << "manually";
        EXPECT_NE(kr_cast<NSTextField>(c->mSubscriptionNextPoll.view.get())->stringValue()->length(), 0u);
    });
    scriptToolbarClick(5);
    scriptChoose(&PreferenceController::mReverseGeocodePopup, 1);
    scriptCheck([&] { EXPECT_EQ(d()->integerForKey("GeocodeLookupPreference"_ns), 2); });
    scriptClose();
    run();
    EXPECT_EQ(d()->integerForKey("AutoSplitGranularity"_ns), 2);
    EXPECT_EQ(stringOf("AutoSplitNonCameraImport"), "YES");
}

}  // namespace

namespace {

class ControlsHost : public PreferenceHost {
public:
    void updateAllSubscriptions() override { ++polls; }
    std::string hotPlugAction() override { return action; }
    void setHotPlugAction(const std::string &path) override { action = path; }
    std::vector<std::string> hotPlugActionPossibilities() override { return {viewer}; }
    int polls = 0;
    std::string action, viewer;
};

// The slider, the buttons, the fields, the camera pop-up and the editor
// chooser, each driven by injected input.
TEST_F(PreferenceWindowTest, TheSliderButtonsFieldsAndChoosersAct) {
    namespace fs = std::filesystem;
    const std::string root = mRoot.str();
    fs::create_directories(root + "/apps/Retouch.app");
    fs::create_directories(root + "/res/en.lproj");
    std::ofstream(root + "/apps/viewer.desktop") << "[Desktop Entry]\nType=Application\nName=Photo Viewer\nExec=true\n";
    std::ofstream(root + "/res/en.lproj/Localizable.strings")
        << "\"stowbinBuyMoreURL\" = \"https://storage.invalid/more\";\n\"EditInApplicationFormat\" = \"In %@\";\n";
    NSBundle::setMainResourcesPath(mRoot / "res");
    kr_test::ScopedEnvironment apps("KR_APPLICATIONS_PATH", root + "/apps");
    const std::string opened = root + "/opened";
    std::ofstream(root + "/opener") << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened << ".tmp' && mv '" << opened
                                    << ".tmp' '" << opened << "'\n";
    fs::permissions(root + "/opener", fs::perms::owner_all);
    NSWorkspace::setOpenCommand(root + "/opener");
    ControlsHost host;
    host.viewer = root + "/apps/viewer.desktop";
    PreferenceHost::install(&host);
    d()->setBool(true, "DPAPService.isEnabled"_ns);  // the name field is enabled
    d()->setInteger(3, "NumberOfRolls"_ns);
    int colourChanges = 0;
    id colours = NSNotificationCenter::defaultCenter()->addObserverForName(
        "BackgroundColorChanged"_ns, nullptr, [&](NSNotification *) { ++colourChanges; });

    // General: the rolls stepper, then the editor chooser (cancelled, then OK).
    scriptClickAt([this] {
        NSView *stepper = c->mRollStepper.view.get();
        NSRect b = stepper->bounds();
        return onScreen(stepper, NSMakePoint(NSMidX(b), b.size.height * (stepper->isFlipped() ? 0.25 : 0.75)));
    }, "rolls stepper, upper half");
    scriptCheck([&] {
        EXPECT_EQ(d()->integerForKey("NumberOfRolls"_ns), 4);
        EXPECT_EQ(kr_cast<NSTextField>(c->mRollsTextfield.view.get())->stringValue()->UTF8String(), "4");
    });
    auto panelShown = [] { return kr_cast<NSOpenPanel>(NSApp->modalWindow()); };
    scriptChoose(&PreferenceController::mEditPopup, 2);
    mScreen->script([&] { return panelShown() != nullptr; }, "editor chooser");
    mScreen->scriptKey("\x1b", KRKeyCodeEscape);
    scriptCheck([&] {
        EXPECT_FALSE(panelShown());
        EXPECT_EQ(kr_cast<NSPopUpButton>(c->mEditPopup.view.get())->selectedItem()->tag(), 0) << "back to the stored choice";
        EXPECT_FALSE(d()->stringForKey("ExternalEditorPath"_ns)->length() > 0);
    });
    scriptChoose(&PreferenceController::mEditPopup, 2);
    mScreen->script([&] {
        NSOpenPanel *panel = panelShown();
        if (!panel) return false;
        const auto &names = panel->entryNames();
        auto at = std::find(names.begin(), names.end(), std::string("Retouch.app"));
        EXPECT_NE(at, names.end());
        if (at == names.end()) return true;
        panel->selectEntry(NSUInteger(at - names.begin()), false);
        mScreen->key("\r", KRKeyCodeReturn);
        return true;
    }, "choose the editor");
    scriptCheck([&] {
        EXPECT_EQ(d()->stringForKey("ExternalEditorPath"_ns)->UTF8String(), root + "/apps/Retouch.app");
        EXPECT_EQ(d()->stringForKey("EditDoubleClickBehavior"_ns)->UTF8String(), "DoubleClickExternalEditor");
        NSMenuItem *item = kr_cast<NSPopUpButton>(c->mEditPopup.view.get())->selectedItem();
        EXPECT_EQ(item->tag(), 3);
        EXPECT_EQ(item->title()->UTF8String(), "In Retouch");
    });
    // Appearance: the slider at three quarters of its track.
    scriptToolbarClick(1);
    scriptClickAt([this] {
        NSView *slider = c->mBackgroundColorSlider.view.get();
        NSRect b = slider->bounds();
        return onScreen(slider, NSMakePoint(b.origin.x + b.size.width * 0.75, NSMidY(b)));
    }, "slider");
    scriptCheck([&] {
        EXPECT_EQ(colourChanges, 1);
        EXPECT_NEAR(c->mFavoriteGray, 0.75, 0.1);
        EXPECT_NEAR(kr_cast<NSSlider>(c->mBackgroundColorSlider.view.get())->doubleValue(), 75, 10);
    });
    // Sharing: the name typed and entered.
    scriptToolbarClick(3);
    scriptClickControl(&PreferenceController::mDPAPServiceNameText);
    mScreen->script([this] { return mScreen->key("a", 0, NSCommandKeyMask), true; });
    mScreen->scriptType("Den");
    mScreen->scriptKey("\r", KRKeyCodeReturn);
    scriptCheck([&] { EXPECT_EQ(d()->stringForKey("DPAPService.databaseName"_ns)->UTF8String(), "Den"); });
    // Web: poll now, buy more.
    scriptToolbarClick(4);
    scriptClickControl(&PreferenceController::mSubPollNowButton);
    scriptCheck([&] { EXPECT_EQ(host.polls, 1); });
    scriptClickControl(&PreferenceController::mStowbinBuyMoreButton);
    // Advanced: the colour-profile box rewrites the description; the camera
    // application.
    scriptToolbarClick(5);
    scriptClickControl(&PreferenceController::mUseColorSyncCheckbox);
    scriptCheck([&] {
        auto *use = kr_cast<NSButton>(c->mUseColorSyncCheckbox.view.get());
        auto *embed = kr_cast<NSButton>(c->mEmbedColorSyncCheckbox.view.get());
        auto *copy = kr_cast<NSButton>(c->mCopyFilesCheckbox.view.get());
        std::string expected = "AdvancedDescription" + std::to_string(use->state()) + std::to_string(embed->state()) +
                               std::to_string(copy->state());
        EXPECT_EQ(kr_cast<NSTextField>(c->mAdvancedPrefDetails.view.get())->stringValue()->UTF8String(), expected)
            << "no text in this table: the key shows";
    });
    scriptCheck([&] {
        auto *camera = kr_cast<NSPopUpButton>(c->mCameraConnectChoice.view.get());
        ASSERT_GE(camera->numberOfItems(), 1);
        EXPECT_EQ(camera->itemAtIndex(0)->title()->UTF8String(), "Photo Viewer");
    });
    scriptChoose(&PreferenceController::mCameraConnectChoice, 0);
    scriptCheck([&] { EXPECT_EQ(host.action, root + "/apps/viewer.desktop"); });
    scriptClose();
    run();
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return fs::exists(opened); }, 10)) << "the storage page opened";
    std::ifstream in(opened);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "https://storage.invalid/more");
    NSNotificationCenter::defaultCenter()->removeObserver(colours.get());
    NSWorkspace::setOpenCommand("xdg-open");
    PreferenceHost::install(nullptr);
}

}  // namespace

namespace {

class AccountHost : public PreferenceHost, public PreferenceOnlineServiceUtils {
public:
    PreferenceOnlineServiceUtils *nimboUtils() override { return this; }
    bool canTalkToNimbo(Ref<NSError> *error) override {
        ++asked;
        *error = NSError::errorWithDomain("Publish"_ns, -1013, nullptr);
        return false;
    }
    Ref<NSURL> galleryUploadURL() override { return nullptr; }
    Ref<NSString> errorDisplayStringForError(const Ref<NSError> &, const Ref<NSURL> &) override { return nullptr; }
    int asked = 0;
};

// The account is asked when the window becomes key and again when the
// service's configuration changes; its error shows on the Web pane's line
// once the Advanced pane was chosen.
TEST_F(PreferenceWindowTest, TheAccountIsAskedWhenTheWindowIsKeyAndWhenItsConfigurationChanges) {
    AccountHost host;
    PreferenceHost::install(&host);
    const std::string root = mRoot.str();
    std::filesystem::create_directories(root + "/res/en.lproj");
    std::ofstream(root + "/res/en.lproj/Localizable.strings")
        << "\"Your .Nimbo account configuration is not correct.\" = \"Check the account.\";\n";
    NSBundle::setMainResourcesPath(mRoot / "res");
    mScreen->script([&] { return host.asked == 1 && !c->isCheckingAccount(); }, "asked as the window became key");
    scriptCheck([&] {
        NSNotificationCenter::defaultCenter()->postNotificationName("KRHNimboConfigurationChangedNotification"_ns,
                                                                    nullptr);
    });
    mScreen->script([&] { return host.asked == 2 && !c->isCheckingAccount(); }, "asked again");
    scriptToolbarClick(5);
    scriptToolbarClick(4);
    scriptCheck([&] {
        EXPECT_EQ(kr_cast<NSTextField>(c->mStowbinErrorLabel.view.get())->stringValue()->UTF8String(),
                  "Check the account.");
    });
    scriptClose();
    run();
    PreferenceHost::install(nullptr);
}

}  // namespace
