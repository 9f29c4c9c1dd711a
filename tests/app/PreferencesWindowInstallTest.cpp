// The preferences window through the program's installation, over an open
// library window on the virtual screen: the application menu's
// "Preferences…" (Command-comma) opens it, each pane is shown in turn from
// the toolbar, and sharing switched on with a name and a password typed
// into the Sharing pane is stored in the defaults domain (without the
// password), the password in the keyring (a private one, read back by
// python's libsecret binding), and the library is announced under that
// name (a private avahi-daemon, read by avahi-browse) by a server that
// refuses a wrong password.
#include "LibraryWindowInstall.h"
#include "PrivateKeyring.h"
#include "SharingSettingsReaders.h"

#include "Publish/Albums/PublishedAlbum.h"
#include "Sharing/Library/SharingContext.h"
#include "Sharing/Server/ShServer.h"
#include "app/MainMenu.h"
#include "app/ProgramSharing.h"
#include "platform/AppKit/NSPopUpButton.h"
#include "platform/AppKit/NSToolbar.h"
#include "platform/Foundation/NSRunLoop.h"
#include "tests/platform/Network/PrivateAvahi.h"

#include <filesystem>
#include <future>

using namespace app_test;

namespace {

const char *const kPanes[] = {"General", "Appearance", "Events", "Sharing", "Web", "Advanced"};
const char *const kSharedName = "Prefs Library";
const char *const kPassword = "s3cret-Pw";

// The result of work on another thread, the main run loop turning meanwhile.
template <class Work>
auto whileTheRunLoopTurns(Work work, double seconds)
{
    auto result = std::async(std::launch::async, work);
    NSRunLoop::runUntil([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                        seconds);
    return result.get();
}

// Whether a file below the folder holds the text.
bool anyFileHolds(const std::string &folder, const std::string &text)
{
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && bytesOf(entry.path().string()).find(text) != std::string::npos)
            return true;
    return false;
}

class PreferencesWindowInstallTest : public LibraryWindowInstallTest {
public:
    void openPreferencesAndShareWithAPassword();

protected:
    PreferenceController *prefs() { return mDriver->preferenceController(); }
    bool prefsRunning() { return prefs()->mWindow && NSApp->modalWindow() == prefs()->mWindow.get(); }
    void clickToolbarItem(NSInteger index)
    {
        auto *bar = kr_cast<KRWindowToolbarView>(prefs()->mWindow->toolbar()->barView());
        const NSRect item = bar->rectOfItemAtIndex(index);
        mScreen->click(
            bar->window()->convertBaseToScreen(bar->convertPointToView(NSMakePoint(NSMidX(item), NSMidY(item)), nullptr)));
    }
    // A click at the right end of a field, then its text deleted and the text typed.
    void replaceText(NSView *field, const std::string &text)
    {
        const NSRect b = field->bounds();
        mScreen->click(field->window()->convertBaseToScreen(
            field->convertPointToView(NSMakePoint(NSMaxX(b) - 4, NSMidY(b)), nullptr)));
        for (int i = 0; i < 80; ++i)
            mScreen->key("\x7f", KRKeyCodeDelete);
        mScreen->type(text);
    }
    // The steps of the Web pane's polling cases: the menu installed, a poll an
    // hour ago, the Web pane chosen and "Every day" picked there (then the
    // close box clicked when asked). Answers the last poll's date.
    Ref<NSDate> scriptEveryDayInTheWebPane(bool thenCloseBox)
    {
        NSApp->setDelegate(mDriver.get());
        KRInstallMainMenu();
        KRTerminalFrontEnd::install(nullptr);
        const Ref<NSDate> lastPoll = NSDate::dateWithTimeIntervalSinceNow(-3600);
        NSUserDefaults::standardUserDefaults()->setObject(lastPoll, "PublishLastPollTime"_ns);
        mScreen->script([this] {
            if (!prefsRunning())
                return false;
            clickToolbarItem(4);
            return true;
        }, "Web");
        mScreen->script([this, thenCloseBox] {
            auto *popup = kr_cast<NSPopUpButton>(prefs()->mSubscriptionPollingTime.view.get());
            const NSInteger daily = popup ? popup->indexOfItemWithTitle("Every day"_ns) : -1;
            if (daily < 0)
                return false;
            popup->selectItemAtIndex(daily);
            popup->sendAction(popup->action(), popup->target());
            if (thenCloseBox)
                mScreen->click(
                    KRVirtualScreen::screenCenterOfView(prefs()->mWindow->standardWindowButton(NSWindowCloseButton)));
            return true;
        }, thenCloseBox ? "Every day, then the close box" : "Every day");
        return lastPoll;
    }
    // The subscriptions' next poll comes a day after the last.
    static void expectTheNextPollADayAfter(const Ref<NSDate> &lastPoll)
    {
        SubscribedAlbum::calculateNextPollDate();
        const Ref<NSDate> next = SubscribedAlbum::nextPollDate();
        ASSERT_NE(next, nullptr);
        EXPECT_NEAR(next->timeIntervalSinceReferenceDate() - lastPoll->timeIntervalSinceReferenceDate(), 24 * 3600.0, 1);
    }
    std::vector<std::string> mPanesSeen;
};

void PreferencesWindowInstallTest::openPreferencesAndShareWithAPassword()
{
    ClosedAtTheEnd closed{this};
    PrivateKeyring keyring;
    ASSERT_TRUE(keyring.busRuns() && keyring.keyringRuns()) << "the private keyring did not start";
    PrivateAvahi avahi;
    ASSERT_EQ(avahi.skipReason(), "") << "a private avahi-daemon is needed";
    ASSERT_TRUE(avahi.started) << avahi.log();
    ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Library", 6));
    NSApp->setDelegate(mDriver.get());
    KRInstallMainMenu();
    // A person answers the preferences window, not the alerts' stand-in.
    KRTerminalFrontEnd::install(nullptr);

    // The application menu's item.
    NSMenuItem *appMenu = NSApp->mainMenu()->itemAtIndex(0);
    ASSERT_NE(appMenu, nullptr);
    ASSERT_NE(appMenu->submenu(), nullptr);
    NSMenuItem *item = appMenu->submenu()->itemWithTitle("Preferences…"_ns);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->keyEquivalent()->isEqualToString(","_ns));
    EXPECT_EQ(item->keyEquivalentModifierMask() & (NSCommandKeyMask | NSShiftKeyMask | NSAlternateKeyMask |
                                                   NSControlKeyMask),
              NSCommandKeyMask);

    // Each pane from its toolbar item, then sharing on with a name and a
    // password. Switching sharing on starts the server and its announcement,
    // which a busy machine takes its time over: the steps may wait for that
    // (a turn of the loop a millisecond at least, 30,000 of them).
    mScreen->setScriptPatience(30000);
    for (NSInteger i = 0; i < NSInteger(std::size(kPanes)); ++i) {
        mScreen->script([this, i] {
            if (!prefsRunning())
                return false;
            clickToolbarItem(i);
            return true;
        }, std::string("toolbar item ") + kPanes[i]);
        mScreen->script([this, i] {
            NSTabViewItem *shown = prefs()->mTabView->selectedTabViewItem();
            auto *identifier = shown ? kr_cast<NSString>(shown->identifier().get()) : nullptr;
            if (!identifier || !identifier->isEqualToString(NSSTR(std::string(kPanes[i]))))
                return false;
            mPanesSeen.push_back(identifier->UTF8String());
            EXPECT_TRUE(prefs()->mWindow->title()->isEqualToString(NSSTR(std::string(kPanes[i]))));
            return true;
        }, std::string("pane ") + kPanes[i]);
    }
    mScreen->script([this] {
        clickToolbarItem(3);
        return true;
    }, "Sharing again");
    mScreen->script([this] {
        mScreen->clickView(prefs()->mDPAPServiceCheckbox.view.get());
        return true;
    }, "Share my photos");
    mScreen->script([this] {
        if (prefs()->mDPAPServiceCheckbox.state != 1 || !KRSharingContext()->server)
            return false;
        replaceText(prefs()->mDPAPServiceNameText.view.get(), kSharedName);
        return true;
    }, "sharing on, the name typed");
    mScreen->script([this] {
        replaceText(prefs()->mDPAPServicePasswordText.view.get(), kPassword);
        return true;
    }, "the password typed");
    mScreen->script([this] {
        EXPECT_EQ(prefs()->mDPAPServicePasswordCheckbox.state, 1) << "a typed password asks for it";
        mScreen->click(KRVirtualScreen::screenCenterOfView(prefs()->mWindow->standardWindowButton(NSWindowCloseButton)));
        return true;
    }, "close box");

    ASSERT_EQ(NSApp->keyWindow(), mDocument->window()) << "the library window takes the key";
    mScreen->key(",", 43, NSCommandKeyMask);
    KRVirtualScreen::drain();
    EXPECT_TRUE(mScreen->scriptFinished()) << mScreen->scriptFailure();
    EXPECT_EQ(mPanesSeen, std::vector<std::string>(std::begin(kPanes), std::end(kPanes)));
    EXPECT_FALSE(prefs()->mWindow->isVisible());

    // The defaults domain: the sharing keys, and no password.
    NSUserDefaults::standardUserDefaults()->synchronize();
    const std::string plist = mHome + "/prefs/vnd.zenta.Kestro.plist";
    const std::string defaults = sharingDefaults(mHome, plist);
    EXPECT_NE(defaults.find("DPAPService.isEnabled=True\n"), std::string::npos) << defaults;
    EXPECT_NE(defaults.find("DPAPService.databaseName='Prefs Library'\n"), std::string::npos) << defaults;
    EXPECT_NE(defaults.find("DPAPService.isAuthenticationRequired=True\n"), std::string::npos) << defaults;
    EXPECT_NE(defaults.find("password-keys=0\n"), std::string::npos) << defaults;
    EXPECT_FALSE(anyFileHolds(mHome, kPassword)) << "the password is in no file of the home";
    // The keyring: the password.
    EXPECT_EQ(keyringSharingPassword(mHome), kPassword);
    // The announcement under the name (marked as asking for a password), by
    // a server that refuses a wrong one. The window's changes restart the
    // server; the restarted one may listen on another port (other programs'
    // servers take ports meanwhile), which its announcement then names.
    EXPECT_TRUE(NSRunLoop::runUntil(
        [] { return KRSharingContext()->server && !KRSharingContext()->server->isStopping(); }, 40))
        << "the sharing server runs again after the window's changes";
    std::vector<std::string> service;
    for (int attempt = 0; attempt < 10; ++attempt) {
        service = whileTheRunLoopTurns([] { return announcedLibrary(std::string(kSharedName) + "_PW", 20); }, 40);
        if (service.size() == 10u && std::atoi(service[8].c_str()) == KRSharingContext()->port)
            break;
    }
    ASSERT_EQ(service.size(), 10u) << avahi.log();
    EXPECT_NE(service[9].find("\"Machine Name=Prefs Library\""), std::string::npos) << service[9];
    EXPECT_NE(service[9].find("\"Password=true\""), std::string::npos) << service[9];
    const auto port = uint16_t(std::stoi(service[8]));
    EXPECT_EQ(port, KRSharingContext()->port);
    EXPECT_EQ(whileTheRunLoopTurns([port] { return sharingLoginStatus(port, "wrong", 20); }, 40), 401);
    EXPECT_EQ(whileTheRunLoopTurns([port] { return sharingLoginStatus(port, kPassword, 20); }, 40), 200);

    NSUserDefaults::standardUserDefaults()->setBool(false, "DPAPService.isEnabled"_ns);
    KRToggleSharingServer();
    EXPECT_TRUE(NSRunLoop::runUntil([] { return SharingFinishShutdown(KRSharingContext()); }, 30));
    NSApp->setMainMenu(nullptr);
}

// "Every day" chosen in the Web pane (the menu's Preferences… with no
// library open) puts the subscriptions' next poll a day after the last.
TEST_F(PreferencesWindowInstallTest, ThePollingIntervalChosenInTheWebPaneSchedulesTheNextPollADayAfterTheLast)
{
    const Ref<NSDate> lastPoll = scriptEveryDayInTheWebPane(true);
    NSApp->mainMenu()->itemAtIndex(0)->submenu()->performActionForItemAtIndex(0);
    EXPECT_TRUE(mScreen->scriptFinished()) << mScreen->scriptFailure();
    expectTheNextPollADayAfter(lastPoll);
    NSApp->setMainMenu(nullptr);
}

// The General pane names each of its pop-ups with a text on its left, on
// the pop-up's line and clear of it.
TEST_F(PreferencesWindowInstallTest, TheGeneralPanesPopUpsHaveTheirNamesBesideThem)
{
    NSApp->setDelegate(mDriver.get());
    KRInstallMainMenu();
    KRTerminalFrontEnd::install(nullptr);
    std::vector<std::string> names;
    mScreen->script([this] {
        if (!prefsRunning())
            return false;
        clickToolbarItem(0);
        return true;
    }, "General");
    mScreen->script([this, &names] {
        for (NSView *popup : {prefs()->mLaunchPopup.view.get(), prefs()->mEditPopup.view.get(),
                              prefs()->mMailAppPopup.view.get()}) {
            if (!popup || !popup->superview())
                return false;
            const NSRect p = popup->frame();
            std::string name;
            const Ref<NSArray> views = popup->superview()->subviews();
            for (const id &v : *views) {
                auto *text = kr_cast<NSTextField>(v.get());
                const Ref<NSString> value = text ? text->stringValue() : Ref<NSString>();
                if (!text || text->isEditable() || !value || value->length() == 0)
                    continue;
                const NSRect t = text->frame();
                if (NSMaxX(t) <= NSMinX(p) && NSMinY(t) < NSMaxY(p) && NSMaxY(t) > NSMinY(p))
                    name = value->UTF8String();
            }
            names.push_back(name);
        }
        mScreen->click(KRVirtualScreen::screenCenterOfView(prefs()->mWindow->standardWindowButton(NSWindowCloseButton)));
        return true;
    }, "the pop-ups' names, then the close box");
    NSApp->mainMenu()->itemAtIndex(0)->submenu()->performActionForItemAtIndex(0);
    EXPECT_TRUE(mScreen->scriptFinished()) << mScreen->scriptFailure();
    ASSERT_EQ(names.size(), 3u);
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_NE(names[i], "") << "pop-up " << i << " has no name beside it";
    NSApp->setMainMenu(nullptr);
}

// Command-W, the File menu's Close Window, closes the preferences window as
// its close box does: the modal session ends and the pane's choice is kept.
TEST_F(PreferencesWindowInstallTest, CloseWindowTypedClosesThePreferencesWindowAndKeepsItsSettings)
{
    const Ref<NSDate> lastPoll = scriptEveryDayInTheWebPane(false);
    // The key typed, then the step waits for the window to close (a window
    // the key left open ends the session when the step has waited too long).
    mScreen->script([this, typed = false]() mutable {
        if (!typed) {
            mScreen->key("w", 13, NSCommandKeyMask);
            typed = true;
        }
        return !prefsRunning();
    }, "Command-W closes the window");
    NSApp->mainMenu()->itemAtIndex(0)->submenu()->performActionForItemAtIndex(0);
    EXPECT_EQ(mScreen->scriptFailure(), "");
    EXPECT_FALSE(prefs()->mWindow->isVisible());
    EXPECT_EQ(NSApp->modalWindow(), nullptr);
    expectTheNextPollADayAfter(lastPoll);
    NSApp->setMainMenu(nullptr);
}

TEST_F(PreferencesWindowInstallTest, PreferencesFromTheMenuShareTheLibraryUnderTheTypedNameAndPassword)
{
    expectInChildProcess([&] { openPreferencesAndShareWithAPassword(); });
}

}  // namespace
