// The preferences window's settings logic, through its control models, over
// defaults in a scratch folder and a fake application host.
#include "Utils/PreferenceController.h"
#include "Utils/PreferenceHost.h"
#include "Utils/PreferenceKeys.h"
#include "Utils/SharingPassword.h"
#include "UtilsTestSupport.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/AppKit/NSWorkspace.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Foundation/NSURL.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

class FakeHost : public PreferenceHost {
public:
    void restartSharingServerIfRunning() override { ++restarts; }
    void toggleSharingServer() override { ++toggles; }
    bool isDPAPBlockedBySharingFirewall() override { return blocked; }
    void runFirewallAlert() override { ++firewallAlerts; }
    bool sharingHasConnectedClients() override { return clients; }
    void runServiceShutdownAlert(std::function<void(int)> done) override { done(alertAnswer); }
    void beep() override { ++beeps; }
    Ref<NSDate> nextSubscriptionPollDate() override { return next; }
    bool networkIsDisconnected() override { return offline; }
    std::string hotPlugAction() override { return action; }
    void setHotPlugAction(const std::string &path) override { action = path; }
    std::vector<std::string> hotPlugActionPossibilities() override { return {"/nowhere/Viewer.app"}; }
    Ref<NSDate> next;
    bool offline = false;
    std::string action = "/elsewhere/Other.app";
    int toggles = 0, firewallAlerts = 0, beeps = 0, alertAnswer = 0;
    bool blocked = false, clients = false;
    std::vector<SharableAlbum> sharableAlbums() override { return albums; }
    GenericPasswordKeychain *keychain() override { return &memory; }
    PreferenceOnlineServiceUtils *nimboUtils() override { return utils; }
    PreferenceOnlineServiceUtils *utils = nullptr;
    int restarts = 0;
    std::vector<SharableAlbum> albums;
    MemoryGenericKeychain memory;
};

std::string MadeFolder(const std::string &path) {
    std::filesystem::create_directories(path);
    return path;
}

class PreferenceControllerTest : public kr_test::DefaultsFixture {
protected:
    void SetUp() override {
        DefaultsFixture::SetUp();
        Ref<PreferenceKeys> keys = makeRef<PreferenceKeys>();
        keys->assureDefaults();
        PreferenceHost::install(&host);
        // The window layout's items.
        c->mReverseGeocodePopup.items = {{"Never", 0}, {"Always", 2}};
        c->mRollStepper.maxValue = c->mMonthStepper.maxValue = 24;
        c->mMagnifyMatrix.items = {{"No", 0}, {"Yes", 1}};
        c->mDoubleClickDetail.items = {{"Magnify", 0}, {"Edit", 1}};
        c->mDPAPServiceModeMatrix.items = {{"All", 0}, {"Selected", 1}};
        observer = NSNotificationCenter::defaultCenter()->addObserverForName(
            nullptr, nullptr, [this](NSNotification *n) { posted.push_back(n->name()->UTF8String()); });
    }
    void TearDown() override {
        if (c) {
            EXPECT_TRUE(NSRunLoop::runUntil([this] { return !c->isCheckingAccount(); }, 10));
        }
        NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
        PreferenceHost::install(nullptr);
        DefaultsFixture::TearDown();
    }
    void openAndClose() {
        c->show();
        c->windowWillClose(true);
        c->hide();
    }
    Ref<NSUserDefaults> d() { return NSUserDefaults::standardUserDefaults(); }
    bool didPost(const std::string &name) { return std::count(posted.begin(), posted.end(), name) > 0; }

    // The editor chooser opens in the application folders, or else at home:
    // both are scratch folders here.
    kr_test::ScopedEnvironment mHome{"HOME", MadeFolder(mRoot.str() + "/home")};
    kr_test::ScopedEnvironment mApplications{"KR_APPLICATIONS_PATH", MadeFolder(mRoot.str() + "/applications")};
    kr_test::ScopedEnvironment mZone{"TZ", "UTC"};
    kr_test::ScopedEnvironment mLocale{"LC_ALL", "C"};
    FakeHost host;
    Ref<PreferenceController> c = makeRef<PreferenceController>();
    id observer;
    std::vector<std::string> posted;
};

// Opening and closing the window untouched rewrites what the controls show:
// the magnifier and auto-split settings as "YES"/"NO" strings, the profile
// as used, and "not yet asked" (1) as the declining item it shows (0).
TEST_F(PreferenceControllerTest, OpenAndCloseRewritesWhatTheControlsShow) {
    ASSERT_EQ(d()->integerForKey("GeocodeLookupPreference"_ns), 1);  // not yet asked
    d()->setBool(false, "UseColorSyncProfile"_ns);
    d()->setBool(true, "MagnifyPref"_ns);
    d()->setBool(false, "AutoSplitNonCameraImport"_ns);
    openAndClose();
    EXPECT_EQ(d()->integerForKey("GeocodeLookupPreference"_ns), 0);
    EXPECT_TRUE(d()->boolForKey("UseColorSyncProfile"_ns));
    auto magnify = kr_cast<NSString>(d()->objectForKey("MagnifyPref"_ns));
    ASSERT_TRUE(magnify);
    EXPECT_EQ(magnify->UTF8String(), "YES");
    auto split = kr_cast<NSString>(d()->objectForKey("AutoSplitNonCameraImport"_ns));
    ASSERT_TRUE(split);
    EXPECT_EQ(split->UTF8String(), "NO");
    EXPECT_TRUE(didPost("UserDefaultsChanged"));
    // A real choice is stored.
    c->show();
    c->mReverseGeocodePopup.selectTag(2);
    c->windowWillClose(true);
    EXPECT_EQ(d()->integerForKey("GeocodeLookupPreference"_ns), 2);
}

TEST_F(PreferenceControllerTest, CheckBoxHelpersReadTheStateAndTheKey) {
    struct State {
        NSInteger state;
        bool on;
    } states[] = {{1, true}, {0, false}, {-1, false}, {2, false}};
    for (const State &s : states) {
        PreferenceControl box;
        box.state = s.state;
        EXPECT_EQ(PreferenceController::_boolFromCheckBox(box), s.on) << s.state;
    }
    struct Key {
        id value;
        NSInteger state;
    } keys[] = {{id(NSNumber::numberWithBool(true)), 1}, {id(NSNumber::numberWithBool(false)), 0},
                {id("YES"_ns), 1}, {id("NO"_ns), 0}, {id(), 0}};
    for (const Key &k : keys) {
        if (k.value) d()->setObject(k.value, "KRCheckBoxProbe"_ns);
        else d()->removeObjectForKey("KRCheckBoxProbe"_ns);
        EXPECT_EQ(c->_checkBoxStateForBoolKey("KRCheckBoxProbe"), k.state);
    }
    d()->removeObjectForKey("KRCheckBoxProbe"_ns);
    EXPECT_FALSE(c->mUserDefaults);
    c->show();
    EXPECT_EQ(c->mUserDefaults.get(), NSUserDefaults::standardUserDefaults().get());
    c->hide();
}

TEST_F(PreferenceControllerTest, HUDTransparencyIsWrittenButNeverShown) {
    d()->setBool(true, "TransparentHUD"_ns);
    c->show();
    EXPECT_EQ(c->mUseHUDTransparencyBox.state, 0);
    c->setUseHUDTransparency();
    EXPECT_FALSE(d()->boolForKey("TransparentHUD"_ns));
    EXPECT_TRUE(didPost("UserDefaultsChanged"));
}

TEST_F(PreferenceControllerTest, ClosingWritesStringsAndCheckBoxes) {
    c->show();
    c->mMagnifyMatrix.selectTag(1);
    c->mHierarchicalAlbumsBox.state = 0;
    c->mCopyFilesCheckbox.state = 0;
    c->windowWillClose(true);
    EXPECT_TRUE(d()->stringForKey("MagnifyPref"_ns)->isEqualToString("YES"_ns));
    EXPECT_FALSE(d()->boolForKey("HierarchicalAlbums"_ns));
    EXPECT_TRUE(d()->boolForKey("ImportAsLinks"_ns));
}

TEST_F(PreferenceControllerTest, EventCountIsClampedAndAnnounced) {
    struct Case {
        double typed;
        NSInteger stored;
        bool announced;
    } cases[] = {{40, 25, true}, {0, 1, false}, {3, 3, true}};
    for (const auto &k : cases) {
        d()->setInteger(1, "NumberOfRolls"_ns);
        posted.clear();
        c->show();
        c->mRollsTextfield.value = k.typed;
        c->windowWillClose(true);
        EXPECT_EQ(d()->integerForKey("NumberOfRolls"_ns), k.stored) << k.typed;
        EXPECT_EQ(c->mRollsTextfield.intValue(), k.stored);
        EXPECT_EQ(didPost("FALastNRollCountChanged"), k.announced) << k.typed;
    }
}

TEST_F(PreferenceControllerTest, SharedAlbumIsStoredAsKeyPlusOneAndRestartsOnce) {
    host.albums = {{41, "Trip"}};
    c->show();
    c->mSharableAlbumMatrix.items[0].tag = 1;
    c->toggleAlbumIsShared(0);
    auto ids = d()->arrayForKey("DPAPService.sharedContainerDMAPIds"_ns);
    ASSERT_EQ(ids->count(), 1u);
    EXPECT_EQ(kr_cast<NSNumber>(ids->objectAtIndex(0))->integerValue(), 42);
    c->windowWillClose(true);
    EXPECT_EQ(host.restarts, 1);
    openAndClose();  // nothing changed since
    EXPECT_EQ(host.restarts, 1);
    // The album is gone: its identifier leaves the set, and the server restarts.
    host.albums.clear();
    openAndClose();
    EXPECT_EQ(host.restarts, 2);
    EXPECT_EQ(d()->arrayForKey("DPAPService.sharedContainerDMAPIds"_ns)->count(), 0u);
}

TEST_F(PreferenceControllerTest, OldBase64PasswordMovesToTheKeychain) {
    d()->setObject("cEBzcw=="_ns, NSString::stringWithUTF8String(kSharingPasswordDefaultsKey));
    d()->setBool(true, "DPAPService.isAuthenticationRequired"_ns);
    c->show();
    EXPECT_EQ(c->mDPAPServicePasswordText.text, "p@ss");
    EXPECT_EQ(c->mDPAPServicePasswordCheckbox.state, 1);
    c->windowWillClose(true);
    EXPECT_EQ(host.memory.findGenericPassword(kSharingPasswordService, kSharingPasswordAccount).value_or(""), "p@ss");
    EXPECT_FALSE(d()->objectForKey(NSString::stringWithUTF8String(kSharingPasswordDefaultsKey)));
    // Clearing the field removes the password and the requirement.
    c->show();
    c->mDPAPServicePasswordText.text.clear();
    c->windowWillClose(true);
    EXPECT_FALSE(host.memory.findGenericPassword(kSharingPasswordService, kSharingPasswordAccount));
    EXPECT_FALSE(d()->boolForKey("DPAPService.isAuthenticationRequired"_ns));
}

TEST_F(PreferenceControllerTest, CopyBoxDrivesTheEmbedBox) {
    c->show();
    c->mCopyFilesCheckbox.state = 0;
    c->_advancedPanelMagic();
    EXPECT_FALSE(c->mEmbedColorSyncCheckbox.enabled);
    EXPECT_EQ(c->mEmbedColorSyncCheckbox.state, 0);
    c->mCopyFilesCheckbox.state = 1;
    c->_advancedPanelMagic();
    EXPECT_TRUE(c->mEmbedColorSyncCheckbox.enabled);
    EXPECT_EQ(c->mEmbedColorSyncCheckbox.state, 1);
}

TEST_F(PreferenceControllerTest, GeocodeChoiceAnnouncesOnlyChanges) {
    c->show();
    c->mReverseGeocodePopup.selectTag(2);
    c->selectReverseGeocodePreference();
    EXPECT_TRUE(didPost("ReverseGeocodeDefaultsChanged"));
    posted.clear();
    c->selectReverseGeocodePreference();
    EXPECT_TRUE(didPost("UserDefaultsChanged"));
    EXPECT_FALSE(didPost("ReverseGeocodeDefaultsChanged"));
}

TEST_F(PreferenceControllerTest, SwitchingSharing) {
    c->show();
    // The firewall blocks the port: nothing stored, the box goes off.
    host.blocked = true;
    c->mDPAPServiceCheckbox.state = 1;
    c->toggleDPAPServiceIsEnabled();
    EXPECT_EQ(host.firewallAlerts, 1);
    EXPECT_EQ(c->mDPAPServiceCheckbox.state, 0);
    EXPECT_FALSE(d()->boolForKey("DPAPService.isEnabled"_ns));
    host.blocked = false;
    c->mDPAPServiceCheckbox.state = 1;
    c->toggleDPAPServiceIsEnabled();
    EXPECT_TRUE(d()->boolForKey("DPAPService.isEnabled"_ns));
    EXPECT_TRUE(c->mDPAPServiceNameText.enabled);
    // Clients connected, "Cancel": sharing stays on.
    host.clients = true;
    host.alertAnswer = 1;
    c->mDPAPServiceCheckbox.state = 0;
    c->toggleDPAPServiceIsEnabled();
    EXPECT_EQ(c->mDPAPServiceCheckbox.state, 1);
    EXPECT_TRUE(d()->boolForKey("DPAPService.isEnabled"_ns));
    // The alternate button stops the server.
    host.alertAnswer = 0;
    c->mDPAPServiceCheckbox.state = 0;
    c->toggleDPAPServiceIsEnabled();
    EXPECT_FALSE(d()->boolForKey("DPAPService.isEnabled"_ns));
    EXPECT_EQ(host.toggles, 2);
}

TEST_F(PreferenceControllerTest, FieldsRefuseBadInput) {
    struct Case {
        PreferenceControl PreferenceController::*field;
        std::string text;
        bool ends;
        int beeps;
    } cases[] = {
        {&PreferenceController::mNMonthsTextfield, "0", false, 0},
        {&PreferenceController::mNMonthsTextfield, "13x", false, 0},
        {&PreferenceController::mNMonthsTextfield, "30", false, 1},
        {&PreferenceController::mNMonthsTextfield, "6", true, 0},
        {&PreferenceController::mDPAPServiceNameText, std::string(64, 'a'), false, 1},
        {&PreferenceController::mDPAPServiceNameText, std::string(63, 'a'), true, 0},
        {&PreferenceController::mDPAPServiceNameText, "", false, 1},
    };
    c->show();
    c->mMonthStepper.minValue = 1;
    for (const auto &k : cases) {
        host.beeps = 0;
        auto &field = (*c).*k.field;
        field.text = k.text;
        EXPECT_EQ(c->textShouldEndEditing(field), k.ends) << k.text;
        EXPECT_EQ(host.beeps, k.beeps) << k.text;
    }
    EXPECT_EQ(d()->integerForKey("NumberOfMonths"_ns), 6);
    EXPECT_EQ(c->mMonthStepper.intValue(), 6);
}

TEST_F(PreferenceControllerTest, ClearingThePasswordFieldTurnsTheBoxOff) {
    host.memory.storeGenericPassword(kSharingPasswordService, kSharingPasswordAccount, "secret");
    d()->setBool(true, "DPAPService.isAuthenticationRequired"_ns);
    c->show();
    EXPECT_EQ(c->mDPAPServicePasswordCheckbox.state, 1);
    c->mDPAPServicePasswordText.text.clear();
    c->controlTextDidChange(c->mDPAPServicePasswordText);
    EXPECT_EQ(c->mDPAPServicePasswordCheckbox.state, 0);
    c->setDPAPServicePassword();
    EXPECT_FALSE(d()->boolForKey("DPAPService.isAuthenticationRequired"_ns));
    EXPECT_EQ(host.restarts, 1);
}

TEST_F(PreferenceControllerTest, TheStoredMusicListIsReadOnFirstUseAndAMusicPathMustBeAFile) {
    auto stored = NSMutableArray::array();
    stored->addObject("/music/x.mp3"_ns);
    stored->addObject("/music/y.mp3"_ns);
    d()->setObject(stored, "BackgroundMusicChoices"_ns);
    c->_guaranteeDefaults();
    ASSERT_EQ(c->songCount(), 2u);
    EXPECT_EQ(c->songAtIndex(0), "/music/x.mp3");
    d()->setObject(NSArray::array(), "BackgroundMusicChoices"_ns);
    c->_guaranteeDefaults();
    EXPECT_EQ(c->songCount(), 2u) << "read once";

    const std::string song = mRoot.str() + "/song.mp3";
    std::ofstream(song) << "tune";
    struct Case {
        std::string path;
        bool plays;
    } cases[] = {{song, true}, {mRoot.str(), false}, {mRoot.str() + "/missing.mp3", false}};
    for (const Case &k : cases) {
        EXPECT_EQ(c->_setBackgroundMusicPath(k.path), k.plays) << k.path;
        EXPECT_EQ(c->mDoBackgroundMusic, k.plays) << k.path;
        EXPECT_EQ(c->mBackgroundMusicPath, k.path);
    }
}

// The colours stored under "BackgroundColors", read back by the platform's
// unarchiver: their grey levels.
std::vector<double> StoredGreys() {
    std::vector<double> greys;
    auto data = kr_cast<NSData>(NSUserDefaults::standardUserDefaults()->objectForKey("BackgroundColors"_ns));
    auto colours = data ? kr_cast<NSArray>(NSUnarchiver::unarchiveObjectWithData(data)) : nullptr;
    for (NSUInteger i = 0; colours && i < colours->count(); ++i) {
        auto colour = kr_cast<NSColor>(colours->objectAtIndex(i));
        EXPECT_EQ(colour->redComponent(), colour->blueComponent()) << "no hue";
        greys.push_back(colour->greenComponent());
    }
    return greys;
}

TEST_F(PreferenceControllerTest, TheBackgroundSliderStoresTwoGreysOfItsPosition) {
    c->mBackgroundColorSlider.maxValue = 100;
    int announced = 0;
    id colourObserver = NSNotificationCenter::defaultCenter()->addObserverForName(
        "BackgroundColorChanged"_ns, nullptr, [&](NSNotification *n) {
            ++announced;
            EXPECT_FLOAT_EQ(kr_cast<NSColor>(n->object())->greenComponent(), 0.25f);
        });
    c->show();
    // The registered colours start with the grey 0.328125 (84/256).
    EXPECT_DOUBLE_EQ(c->mBackgroundColorSlider.value, 32.8125);
    EXPECT_FLOAT_EQ(c->mFavoriteGray, 0.328125f);
    c->mBackgroundColorSlider.value = 25;
    c->bkgdColorSliderChanged();
    EXPECT_EQ(StoredGreys(), (std::vector<double>{0.25, 0.25}));
    EXPECT_EQ(announced, 1);
    c->bkgdColorSliderChanged();  // the same position: nothing
    EXPECT_EQ(announced, 1);
    // Not the favourite: the second colour keeps the favourite grey.
    c->setBackgroundBrightness(0.25f, false);
    c->mFavoriteGray = 0.5f;
    c->setBackgroundBrightness(0.25f, false);
    EXPECT_EQ(StoredGreys(), (std::vector<double>{0.25, 0.5}));
    NSNotificationCenter::defaultCenter()->removeObserver(colourObserver.get());
    // Reading again takes the stored first grey.
    c->show();
    EXPECT_DOUBLE_EQ(c->mBackgroundColorSlider.value, 25);
}

TEST_F(PreferenceControllerTest, MusicChoices) {
    c->addSongToMusicChoices("/music/a.mp3");
    c->addSongToMusicChoices("/music/./a.mp3");  // the same file
    c->addSongToMusicChoices("/music/b.mp3");
    ASSERT_EQ(c->songCount(), 2u);
    EXPECT_EQ(c->songAtIndex(1), "/music/b.mp3");
    EXPECT_EQ(c->songAtIndex(2), "");
    EXPECT_EQ(d()->arrayForKey("BackgroundMusicChoices"_ns)->count(), 2u);
    c->removeSongFromMusicChoices("/music/a.mp3");
    EXPECT_EQ(d()->arrayForKey("BackgroundMusicChoices"_ns)->count(), 1u);
}

// The web and advanced panes, with string tables of their own.
class PreferenceWebPaneTest : public PreferenceControllerTest {
protected:
    void SetUp() override {
        PreferenceControllerTest::SetUp();
        NSFileManager::defaultManager()->createDirectoryAtPath(mRoot / "res/en.lproj", true, nullptr);
        std::ofstream(std::string(mRoot.str() + "/res/en.lproj/Localizable.strings"))
            << "\"SubLastCheck\" = \"Last checked: %@\";\n\"SubLastCheckNever\" = \"Never\";\n"
               "\"You must set up your .Nimbo account in System Preferences.\" = \"Set up your account.\";\n"
               "\"You don't have a connection to the Internet. You can try again later when you have a network "
               "connection.\" = \"Offline.\";\n";
        NSBundle::setMainResourcesPath(mRoot / "res");
        c->mSubscriptionPollingTime.items = {{"Never", -1}, {"Manually", 0}, {"Hourly", 3600}};
        c->mCameraConnectChoice.items = {{"No application", 0}};
    }
};

TEST_F(PreferenceWebPaneTest, PollingLine) {
    d()->setInteger(-1, "PublishPollingInterval2"_ns);
    c->show();
    EXPECT_EQ(c->mSubscriptionNextPoll.text, "");
    c->mSubscriptionPollingTime.selectTag(0);
    c->selectSubscriptionPolling();
    EXPECT_EQ(d()->integerForKey("PublishPollingInterval2"_ns), 0);
    EXPECT_EQ(c->mSubscriptionNextPoll.text, "Last checked: Never");
}

TEST_F(PreferenceWebPaneTest, PublishingErrorWaitsForTheAdvancedPane) {
    c->show();
    c->_setPubSubError(NSError::errorWithDomain("Publish"_ns, 110, nullptr));
    EXPECT_EQ(c->mStowbinErrorLabel.text, "");
    c->selectPane("Advanced");
    EXPECT_EQ(c->mStowbinErrorLabel.text, "Set up your account.");
    host.offline = true;
    c->_setPubSubError(NSError::errorWithDomain("Publish"_ns, 110, nullptr));
    EXPECT_EQ(c->mStowbinErrorLabel.text, "Offline.");
}

// The online service's utilities: the account's answer, and the display
// text of a raw publishing error.
class FakeAccount : public PreferenceOnlineServiceUtils {
public:
    bool canTalkToNimbo(Ref<NSError> *error) override {
        ++asked;
        controllerAliveWhenAsked = bool(watched);
        if (error) *error = answer;
        return !answer;
    }
    Ref<NSURL> galleryUploadURL() override { return NSURL::URLWithString("https://upload.invalid/gallery"_ns); }
    Ref<NSString> errorDisplayStringForError(const Ref<NSError> &error, const Ref<NSURL> &url) override {
        formatted = std::to_string(error->code()) + " at " + url->absoluteString()->UTF8String();
        return NSString::stringWithUTF8String(formatted.c_str());
    }
    Ref<NSError> answer;
    int asked = 0;
    bool controllerAliveWhenAsked = false;
    KRWeak<PreferenceController> watched;
    std::string formatted;
};

bool ServeMainUntil(const std::function<bool()> &done) { return NSRunLoop::runUntil(done, 10); }

// The account thread's tests (run under the thread sanitizer too).
class PreferenceAccountThreadTest : public PreferenceWebPaneTest {};

TEST_F(PreferenceAccountThreadTest, TheAccountIsAskedOnceTheWindowIsKeyAndItsErrorWaitsForTheAdvancedPane) {
    FakeAccount account;
    account.answer = NSError::errorWithDomain("Publish"_ns, 110, nullptr);
    host.utils = &account;
    c->show();  // the window is not key: the check waits
    EXPECT_TRUE(c->mUpdatePublishPromptWhenBecomeKey);
    EXPECT_EQ(account.asked, 0);
    c->windowDidBecomeKey(nullptr);
    EXPECT_FALSE(c->mUpdatePublishPromptWhenBecomeKey);
    ASSERT_TRUE(ServeMainUntil([&] { return !c->isCheckingAccount(); }));
    EXPECT_EQ(account.asked, 1);
    EXPECT_EQ(c->mStowbinErrorLabel.text, "") << "shown on the Advanced pane only";
    c->selectPane("Advanced");
    EXPECT_EQ(c->mStowbinErrorLabel.text, "Set up your account.");
    c->windowDidBecomeKey(nullptr);  // nothing waits
    EXPECT_FALSE(c->isCheckingAccount());
    // No utilities (the plug-in is not installed): no error.
    host.utils = nullptr;
    c->_updatePublishPrompt2();
    ASSERT_TRUE(ServeMainUntil([&] { return !c->isCheckingAccount(); }));
    EXPECT_EQ(c->mStowbinErrorLabel.text, "Set up your account.") << "nothing new to show";
}

// The window closes and the application lets the controller go while the
// account thread is still to ask: the thread keeps it until its last step.
TEST_F(PreferenceAccountThreadTest, TheAccountThreadKeepsTheControllerAfterTheWindowClosed) {
    FakeAccount account;
    host.utils = &account;
    c->show();
    account.watched = c.get();
    c->_updatePublishPrompt2();
    c->windowWillClose(true);
    c->hide();
    KRWeak<PreferenceController> weak(c.get());
    c = nullptr;
    EXPECT_TRUE(weak) << "kept by the account thread";
    ASSERT_TRUE(ServeMainUntil([&] { return !weak; }));
    EXPECT_EQ(account.asked, 1);
    EXPECT_TRUE(account.controllerAliveWhenAsked);
}

TEST_F(PreferenceWebPaneTest, ARawErrorTakesThePublishingKitsTextForTheUploadAddress) {
    FakeAccount account;
    host.utils = &account;
    c->show();
    c->selectPane("Advanced");
    c->_setPubSubRawError(NSError::errorWithDomain("Publish"_ns, 110, nullptr));
    EXPECT_EQ(account.formatted, "110 at https://upload.invalid/gallery");
    EXPECT_EQ(c->mStowbinErrorLabel.text, "Set up your account.");
    c->_setPubSubRawError(NSError::errorWithDomain("Publish"_ns, 5, nullptr));
    EXPECT_EQ(c->mStowbinErrorLabel.text, "") << "a code without a text";
}

// Applications of a scratch folder: a bundle with its icon and its own
// display name, and a desktop entry whose icon is a themed name.
class PreferenceApplicationsTest : public PreferenceWebPaneTest {
protected:
    void SetUp() override {
        PreferenceWebPaneTest::SetUp();
        namespace fs = std::filesystem;
        const std::string root = mRoot.str();
        fs::create_directories(root + "/apps/Retouch.app/Contents/Resources/en.lproj");
        fs::copy_file(KR_SOURCE_DIR "/tests/images/corpus/fuzz_image_files/tiny.png",
                      root + "/apps/Retouch.app/Contents/Resources/Retouch.png");
        std::ofstream(root + "/apps/Retouch.app/Contents/Resources/en.lproj/InfoPlist.strings")
            << "\"CFBundleName\" = \"Retouch Pro\";\n";
        fs::create_directories(root + "/apps/Plain.app");
        fs::create_directories(root + "/data/icons/hicolor/48x48/apps");
        fs::copy_file(KR_SOURCE_DIR "/tests/images/corpus/fuzz_image_files/tiny.png",
                      root + "/data/icons/hicolor/48x48/apps/viewer-icon.png");
        std::ofstream(root + "/apps/viewer.desktop")
            << "[Desktop Entry]\nType=Application\nName=Photo Viewer\nExec=true\nIcon=viewer-icon\n";
        std::ofstream(root + "/res/en.lproj/Localizable.strings", std::ios::app)
            << "\"EditInApplicationFormat\" = \"In %@\";\n\"DefaultExternalTitle\" = \"In an application\";\n"
               "\"AppName\" = \"Kestro\";\n";
        NSBundle::setMainResourcesPath(mRoot / "res");
        c->mEditPopup.items = {{"Edit", 0}, {"Full screen", 2}, {"Other", 3}};
    }
    std::string app(const char *name) const { return mRoot.str() + "/apps/" + name; }
    kr_test::ScopedEnvironment mApps{"KR_APPLICATIONS_PATH", mRoot.str() + "/apps"};
    kr_test::ScopedEnvironment mDataHome{"XDG_DATA_HOME", mRoot.str() + "/data"};
    kr_test::ScopedEnvironment mDataDirs{"XDG_DATA_DIRS", mRoot.str() + "/nothing"};
};

TEST_F(PreferenceApplicationsTest, NamesAndIconsOfApplications) {
    struct Case {
        std::string path, name;
    } names[] = {{app("viewer.desktop"), "Photo Viewer"}, {app("Plain.app"), "Plain"}, {app("Missing.app"), ""},
                 {"", ""}};
    for (const Case &k : names) EXPECT_EQ(PreferenceController::displayNameForAppAtPath(k.path), k.name) << k.path;
    EXPECT_EQ(PreferenceController::displayNameForAppNamed("Plain"), "Plain");
    EXPECT_EQ(PreferenceController::displayNameForAppNamed("Nowhere"), "Nowhere");
    EXPECT_EQ(PreferenceController::displayNameForAppNamed(""), "");
    auto icon = PreferenceController::mailAppImageWithName("Retouch");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->size().width, 16);
    EXPECT_EQ(icon->size().height, 16);
    EXPECT_FALSE(PreferenceController::mailAppImageWithName("Nowhere"));
    EXPECT_FALSE(PreferenceController::mailAppImageWithName("Plain")) << "a bundle without its picture";
    EXPECT_TRUE(NSWorkspace::sharedWorkspace()->iconForFile(NSSTR(app("viewer.desktop")))) << "the themed icon";
    std::ofstream(app("file-icon.desktop")) << "[Desktop Entry]\nType=Application\nName=Own\nExec=true\nIcon="
                                            << app("Retouch.app/Contents/Resources/Retouch.png") << "\n";
    std::ofstream(app("no-icon.desktop")) << "[Desktop Entry]\nType=Application\nName=Bare\nExec=true\nIcon=absent\n";
    EXPECT_TRUE(NSWorkspace::sharedWorkspace()->iconForFile(NSSTR(app("file-icon.desktop")))) << "an icon file";
    EXPECT_FALSE(NSWorkspace::sharedWorkspace()->iconForFile(NSSTR(app("no-icon.desktop")))) << "a name no theme has";
}

TEST_F(PreferenceApplicationsTest, TheEditorItemShowsTheBundlesOwnNameOrItsFileName) {
    c->show();
    auto editorItem = [this] { return c->mEditPopup.items[2]; };
    EXPECT_EQ(editorItem().title, "In an application") << "no editor";
    EXPECT_FALSE(editorItem().image);
    c->_setExternalEditorPath(app("Retouch.app"));
    c->_setExternalEditorPathUI();
    EXPECT_EQ(editorItem().title, "In Retouch Pro");
    ASSERT_TRUE(editorItem().image);
    EXPECT_EQ(editorItem().image->size().width, 16);
    c->_setExternalEditorPath(app("Plain.app"));
    c->_setExternalEditorPathUI();
    EXPECT_EQ(editorItem().title, "In Plain");
    // The chooser: the program's own bundle is hidden, only applications count.
    EXPECT_FALSE(c->panelShouldShowFilename(nullptr, NSSTR(app("Kestro.app")).get()));
    EXPECT_TRUE(c->panelShouldShowFilename(nullptr, NSSTR(app("Plain.app")).get()));
    EXPECT_TRUE(c->panelIsValidFilename(nullptr, NSSTR(app("Plain.app")).get()));
    EXPECT_FALSE(c->panelIsValidFilename(nullptr, NSSTR(mRoot.str() + "/apps").get()));
}

TEST_F(PreferenceApplicationsTest, CameraItemsTakeTheDesktopsNames) {
    struct CameraHost : FakeHost {
        std::vector<std::string> hotPlugActionPossibilities() override { return paths; }
        std::vector<std::string> paths;
    } camera;
    camera.paths = {app("viewer.desktop"), app("Plain.app")};
    PreferenceHost::install(&camera);
    c->show();
    ASSERT_EQ(c->mCameraConnectChoice.items.size(), 3u);
    EXPECT_EQ(c->mCameraConnectChoice.items[0].title, "Photo Viewer");
    EXPECT_TRUE(c->mCameraConnectChoice.items[0].image);
    EXPECT_EQ(c->mCameraConnectChoice.items[1].title, "Plain");
    PreferenceHost::install(&host);
}

TEST_F(PreferenceWebPaneTest, UnlistedCameraActionSelectsTheLastItem) {
    c->show();
    ASSERT_EQ(c->mCameraConnectChoice.items.size(), 2u);
    EXPECT_FALSE(c->mCameraConnectChoice.items[0].enabled);  // no such application
    EXPECT_EQ(c->mCameraConnectChoice.items[0].title, "Viewer");
    EXPECT_EQ(c->mCameraConnectChoice.selected, 1);
    c->setCameraConnectionAction();
    EXPECT_EQ(host.action, "");
}

}  // namespace

namespace {

TEST(PreferencePaneLayoutTest, WindowFollowsThePaneKeepingItsTop) {
    auto c = makeRef<PreferenceController>();
    c->mAutoSplitNonCameraButton.frame = NSMakeRect(20, 30, 200, 18);
    c->mMagnifyMatrix.frame = NSMakeRect(20, 250, 200, 40);
    // Events: 250 + 40 - 30 + 140 = 400 high; top edge 100 + 500 stays.
    auto layout = c->layoutForPane("Events", NSMakeRect(10, 100, 600, 500), NSMakeRect(0, 0, 600, 280));
    EXPECT_TRUE(NSEqualRects(layout.window, NSMakeRect(10, 200, 600, 400)));
    EXPECT_TRUE(NSEqualRects(layout.tabView, NSMakeRect(0, 45, 600, 280)));  // 400 - 280 - 75
    // Already the right size: nothing moves.
    auto again = c->layoutForPane("Events", layout.window, NSMakeRect(0, 7, 600, 280));
    EXPECT_TRUE(NSEqualRects(again.tabView, NSMakeRect(0, 7, 600, 280)));
    EXPECT_EQ(PreferenceController::toolbarItemIdentifiers().size(), 6u);
}

}  // namespace

namespace {

TEST_F(PreferenceControllerTest, DoubleClickEditingChoice) {
    c->mEditPopup.items = {{"Edit", 0}, {"Full screen", 2}, {"Other…", 3}};
    c->show();
    EXPECT_EQ(c->mEditPopup.selectedTag(), 0);  // the registered "EditTab"
    c->mEditPopup.selectTag(2);
    c->setDoubleClickAction();
    EXPECT_TRUE(d()->stringForKey("EditDoubleClickBehavior"_ns)->isEqualToString("DoubleClickFullScreen"_ns));
    // No editor chosen: the pop-up returns to the stored choice.
    c->mEditPopup.selectTag(3);
    c->setDoubleClickAction();
    EXPECT_EQ(c->mEditPopup.selectedTag(), 2);
}

TEST(PreferenceListSourceTest, SkipsTwoFirstAndThreeLastItems) {
    PreferenceControl popup;
    for (int i = 0; i < 7; ++i) popup.items.push_back({"item" + std::to_string(i), i});
    ListSource source;
    source.setPopupMenu(&popup);
    EXPECT_EQ(source.numberOfRows(), 2);
    EXPECT_EQ(source.objectValue(0), "item2");
    EXPECT_EQ(source.objectValue(1), "item3");
    EXPECT_EQ(source.objectValue(2), "");
    auto list = NSMutableArray::arrayWithObjects("kept"_ns);
    source.setList(list.get());
    EXPECT_EQ(source.list(), list.get());
    EXPECT_EQ(source.numberOfRows(), 2) << "the list is not the rows";
    popup.items.resize(4);
    EXPECT_EQ(source.numberOfRows(), 0);
}

}  // namespace

namespace {

TEST_F(PreferenceControllerTest, MissingMailAppGivesWayToTheFirstInstalledOne) {
    auto fm = NSFileManager::defaultManager();
    fm->createDirectoryAtPath(mRoot / "res/Scripts", true, nullptr);
    fm->createDirectoryAtPath(mRoot / "apps/Post.app", true, nullptr);
    for (const char *name : {"res/Scripts/Mail.scpt", "res/Scripts/Post.scpt"}) std::ofstream(mRoot.str() + "/" + name);
    NSBundle::setMainResourcesPath(mRoot / "res");
    ::setenv("KR_APPLICATIONS_PATH", (mRoot.str() + "/apps").c_str(), 1);
    c->show();
    ::unsetenv("KR_APPLICATIONS_PATH");
    ASSERT_EQ(c->mMailAppPopup.items.size(), 2u);
    EXPECT_EQ(c->mMailAppPopup.selected, 1);
    EXPECT_TRUE(d()->stringForKey("MailApp"_ns)->isEqualToString("Post"_ns));
    EXPECT_TRUE(didPost("UserDefaultsChanged"));
}

}  // namespace

namespace {
std::vector<std::string> Titles(const PreferenceControl &popup) {
    std::vector<std::string> titles;
    for (const PreferenceItem &item : popup.items) titles.push_back(item.title + "/" + std::to_string(item.tag));
    return titles;
}
}  // namespace

// The launch pop-up reads the library first, then the dynamic albums that
// are shown, in the English texts of the program's string table.
TEST_F(PreferenceControllerTest, TheLaunchPopUpNamesTheLibraryAndTheShownDynamicAlbums) {
    struct Case {
        bool months;
        NSInteger nMonths;
        bool rolls;
        NSInteger nRolls;
        std::vector<std::string> titles;
    } cases[] = {
        {true, 1, true, 1, {"Photo Library/0", "Last Month/1", "Last Event/2"}},
        {true, 3, true, 12, {"Photo Library/0", "Last 3 Months/1", "Last 12 Events/2"}},
        {false, 3, true, 1, {"Photo Library/0", "Last Event/2"}},
        {true, 24, false, 1, {"Photo Library/0", "Last 24 Months/1"}},
        {false, 1, false, 1, {"Photo Library/0"}},
    };
    for (const Case &k : cases) {
        d()->setBool(k.months, "ShowLastNMonthsAlbum"_ns);
        d()->setInteger(k.nMonths, "NumberOfMonths"_ns);
        d()->setBool(k.rolls, "ShowLastNRollsAlbum"_ns);
        d()->setInteger(k.nRolls, "NumberOfRolls"_ns);
        c->populateLaunchAlbumPopup();
        EXPECT_EQ(Titles(c->mLaunchPopup), k.titles) << k.nMonths << " " << k.nRolls;
    }
}

// Switching an album off keeps the chosen album while its item is still
// there; once it goes, the pop-up selects nothing by itself.
TEST_F(PreferenceControllerTest, TheLaunchChoiceStaysWhileItsAlbumIsShown) {
    d()->setBool(true, "ShowLastNMonthsAlbum"_ns);
    d()->setBool(true, "ShowLastNRollsAlbum"_ns);
    d()->setInteger(2, "LaunchToAlbum"_ns);
    c->show();
    ASSERT_EQ(c->mLaunchPopup.selectedTag(), 2);
    c->mShowNMonthsCheckbox.value = 0;
    c->changeDynamicAlbumSettings(&c->mShowNMonthsCheckbox);
    EXPECT_EQ(Titles(c->mLaunchPopup), (std::vector<std::string>{"Photo Library/0", "Last Event/2"}));
    EXPECT_EQ(c->mLaunchPopup.selectedTag(), 2);
    c->mShowNRollsCheckbox.value = 0;
    c->changeDynamicAlbumSettings(&c->mShowNRollsCheckbox);
    EXPECT_EQ(Titles(c->mLaunchPopup), (std::vector<std::string>{"Photo Library/0"}));
    EXPECT_EQ(c->mLaunchPopup.selectedTag(), -1);
    EXPECT_EQ(d()->integerForKey("LaunchToAlbum"_ns), 2);  // the stored choice is the window's to change
}

// The texts beside the controls are words of the string table, never its
// keys: the unit after each count, the sharing status and the description
// of the import and colour settings.
TEST_F(PreferenceControllerTest, TheControlsTextsAreTheStringTablesWords) {
    struct Count {
        double months, rolls;
        const char *monthsWord, *rollsWord;
    } counts[] = {{1, 1, "month", "event"}, {2, 1, "months", "event"}, {1, 25, "month", "events"}};
    c->show();
    for (const Count &k : counts) {
        c->mNMonthsTextfield.value = k.months;
        c->mRollsTextfield.value = k.rolls;
        c->changeDynamicAlbumSettings(&c->mNMonthsTextfield);
        EXPECT_EQ(c->mMonthsString, k.monthsWord) << k.months;
        EXPECT_EQ(c->mRollsString, k.rollsWord) << k.rolls;
    }
    EXPECT_EQ(c->mDPAPServiceStatusText.text, d()->boolForKey("DPAPService.isEnabled"_ns) ? "Sharing: On" : "Sharing: Off");

    struct Advanced {
        NSInteger use, copy;
        const char *text;
    } advanced[] = {
        {1, 1, "Imported photos are copied into the library folder, with their colour profiles embedded. "
               "Photos are shown with their colour profiles."},
        {0, 1, "Imported photos are copied into the library folder, with their colour profiles embedded. "
               "Photos are shown without their colour profiles."},
        {1, 0, "Imported photos stay where they are and the library refers to them. "
               "Photos are shown with their colour profiles."},
        {0, 0, "Imported photos stay where they are and the library refers to them. "
               "Photos are shown without their colour profiles."},
    };
    for (const Advanced &k : advanced) {
        c->mEmbedColorSyncCheckbox.state = 0;
        c->mEmbedColorSyncCheckbox.enabled = false;  // a copy box turned on switches it on
        c->mUseColorSyncCheckbox.state = k.use;
        c->mCopyFilesCheckbox.state = k.copy;
        c->setAdvancedCheck();
        EXPECT_EQ(c->mAdvancedPrefDetails.text, k.text) << k.use << k.copy;
    }
    // The embedding box switched off by hand, the copy box on.
    c->mUseColorSyncCheckbox.state = 1;
    c->mCopyFilesCheckbox.state = 1;
    c->mEmbedColorSyncCheckbox.enabled = true;
    c->mEmbedColorSyncCheckbox.state = 0;
    c->setAdvancedCheck();
    EXPECT_EQ(c->mAdvancedPrefDetails.text,
              "Imported photos are copied into the library folder. Photos are shown with their colour profiles.");
}
