// The application delegate's event handlers and menu actions, through the
// program's installation on a virtual screen: the untitled document allowed
// once, files not opened, a URL kept until a library is open, the toggles of
// the diagnostic defaults, the per-event cache, the background-colour
// upgrade, the disabled menu items, the relaunch's command line and the
// thumbnail cache panel of the debug menu.
#include "Utils/PreferenceKeys.h"
#include "Import/ICController.h"
#include "images/ThumbCacheStats.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSZentaEventManager.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Graphics/NSColor.h"
#include "tests/app/AppTestSupport.h"

#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

using namespace app_test;

class AppDelegateActionsTest : public AppTest {
protected:
    void SetUp() override
    {
        ::setenv("TZ", "UTC", 1);
        ::setenv("LC_ALL", "C", 1);
        setUpApp(true);
        KRInstallAppServices();
        mController = makeRef<AppController>();
        NSApp->setDelegate(mController.get());
    }
    void TearDown() override
    {
        AppController::setRelaunchExecutable({});
        // The launch put the controller in its own terminate queue (the
        // sharing question), which holds it for the program's life.
        mController->terminateQueue().removeFromTerminateQueue(mController.get());
        NSApp->setDelegate(nullptr);
        mController = nullptr;
        AppTest::TearDown();
    }
    Ref<AppController> mController;
};

Ref<NSZentaEventDescriptor> getURLEvent(uint32_t type, const std::string &bytes)
{
    auto event = NSZentaEventDescriptor::zentaEventWithEventClass(KRFourCharCode("GURL"), KRFourCharCode("GURL"));
    event->setParamDescriptor(
        NSZentaEventDescriptor::descriptorWithDescriptorType(type, NSData::dataWithBytes(bytes.data(), bytes.size())),
        KRFourCharCode("----"));
    return event;
}

TEST_F(AppDelegateActionsTest, AnUntitledDocumentOnceFilesNeverOpenedAndAURLKeptWhileNoLibraryIsOpen)
{
    EXPECT_TRUE(mController->applicationShouldOpenUntitledFile(NSApp));
    EXPECT_FALSE(mController->applicationShouldOpenUntitledFile(NSApp));

    // A file to open or print asks for an untitled document instead, and answers YES.
    auto second = makeRef<AppController>();
    NSApp->setDelegate(second.get());
    EXPECT_TRUE(second->applicationOpenFile(NSApp, "/tmp/photo.jpg"_ns));
    EXPECT_FALSE(second->applicationShouldOpenUntitledFile(NSApp));  // the request took the one
    EXPECT_TRUE(second->applicationPrintFile(NSApp, "/tmp/photo.jpg"_ns));
    NSApp->replyToOpenOrPrint(NSApplicationDelegateReplyFailure);
    second->applicationOpenFiles(NSApp, NSArray::arrayWithObject("/tmp/photo.jpg"_ns));
    EXPECT_EQ(NSApp->lastOpenOrPrintReply(), NSApplicationDelegateReplySuccess);
    NSApp->setDelegate(mController.get());

    // The delegate installs its URL handler as the launch begins.
    mController->applicationWillFinishLaunching(nullptr);
    EXPECT_FALSE(NSZentaEventManager::sharedZentaEventManager().dispatchEvent(
        NSZentaEventDescriptor::zentaEventWithEventClass(KRFourCharCode("core"), KRFourCharCode("oapp")).get()));
    struct Case {
        uint32_t type;
        std::string bytes;
        const char *kept;
    } cases[] = {
        {KRFourCharCode("utf8"), "kestro://ignored", nullptr},  // not 'TEXT'
        {KRFourCharCode("TEXT"), "", nullptr},                  // no data
        {KRFourCharCode("TEXT"), "kestro://host/Al%20bum", "kestro://host/Al%20bum"},
        {KRFourCharCode("TEXT"), "kestro://host/\xC3\xA9t\xC3\xA9", "kestro://host/\xC3\xA9t\xC3\xA9"},
    };
    for (const Case &c : cases) {
        auto event = getURLEvent(c.type, c.bytes);
        EXPECT_TRUE(NSZentaEventManager::sharedZentaEventManager().dispatchEvent(event.get()));
        Ref<NSString> kept = mController->delayedLaunchURL();
        if (c.kept) {
            ASSERT_NE(kept, nullptr);
            EXPECT_EQ(kept->UTF8String(), c.kept);
        } else {
            EXPECT_EQ(kept, nullptr) << c.bytes;
        }
    }
    // Without a library document the window events have nothing to act on.
    EXPECT_EQ(mController->archiveDocument(), nullptr);
    mController->applicationDidHide(nullptr);
    mController->applicationDidResignActive(nullptr);
    mController->applicationDidChangeScreenParameters(nullptr);
}

// The toggles as they are documented: action, key, kind.
enum Kind { Integer, Bool, Flag };
struct ToggleRow {
    const char *action;
    const char *key;
    Kind kind;
};
const ToggleRow kDocumentedToggles[] = {
    {"_editToggleBackgroundRender:", "EditRenderFGPref", Integer},
    {"_editToggleShowFaces:", "EditShowFacesPref", Integer},
    {"_editToggleShowBlemishPoints:", "EditShowBlemishPointsPref", Integer},
    {"_editToggleShowDebugInfo:", "EditShowDebugInfoPref", Integer},
    {"_editToggleUseV1Saturation:", "EditUseV1SaturationPref", Integer},
    {"_editToggleUseV1HighlightShadows:", "EditUseV1HighlightShadowsPref", Integer},
    {"_editToggleAnimationSpeed:", "EditToggleAnimationSpeedPref", Integer},
    {"_toggleReportEditsAndRotations:", "ToggleReportEditsAndRotationPref", Integer},
    {"_toggleUseTouchesForCrop:", "DontUseTouchesForCrop", Integer},
    {"_importToggleIgnoreFonixaImport:", "ImportIgnoreFonixaPref", Integer},
    {"toggleCountLocation:", "CountLocationPref", Integer},
    {"toggleLocationInEventView:", "LocationsInEventView", Bool},
    {"_toggleDontSkinTestDetect:", "DontSkinTestDetect", Bool},
    {"togglePreReflectionEventView:", "show reflection", Bool},
    {"oneClickSet:", "OneClickSet", Bool},
    {"toggleBlackEventView:", "black event", Bool},
    {"showRejectedInThreePanelFaceView:", "3PanelHasRejects", Flag},
};

// Each toggle flips its key, and the value is on disk at once (a fresh
// defaults object reads it back).
TEST_F(AppDelegateActionsTest, EachOfTheSeventeenTogglesFlipsItsKeyAndSynchronises)
{
    EXPECT_EQ(AppController::toggleActions().size(), std::size(kDocumentedToggles));
    for (const ToggleRow &row : kDocumentedToggles) {
        const Ref<NSString> key = NSSTR(row.key);
        auto defaults = NSUserDefaults::standardUserDefaults();
        if (row.kind == Integer)
            defaults->setInteger(7, key);  // any value other than 0 toggles to 0
        for (int pass = 0; pass < 2; ++pass) {
            ASSERT_TRUE(mController->respondsToSelector(SEL(row.action))) << row.action;
            mController->performSelector(SEL(row.action), nullptr);
            NSUserDefaults::resetStandardUserDefaults();
            defaults = NSUserDefaults::standardUserDefaults();
            id stored = defaults->objectForKey(key);
            ASSERT_NE(stored, nullptr) << row.action;
            switch (row.kind) {
            case Integer: EXPECT_EQ(defaults->integerForKey(key), pass == 0 ? 0 : 1) << row.action; break;
            case Bool:
            case Flag: EXPECT_EQ(defaults->boolForKey(key), pass == 0) << row.action; break;
            }
        }
    }
}

TEST_F(AppDelegateActionsTest, MenuItemsAimedAtTheDelegateAreDisabled)
{
    auto mine = makeRef<NSMenuItem>("Check"_ns, SEL("_doLibraryCheck:"), ""_ns);
    mine->setTarget(mController.get());
    auto other = makeRef<NSMenuItem>("Copy"_ns, SEL("copy:"), ""_ns);
    other->setTarget(NSApp);
    EXPECT_FALSE(mController->validateMenuItem(mine.get()));
    EXPECT_TRUE(mController->validateMenuItem(other.get()));
}

Ref<NSData> coloursWithFirstRed(float red)
{
    auto colours = NSArray::arrayWithObjects(NSColor::colorWithCalibratedRed(red, 0.5, 0.5, 1.0),
                                             NSColor::colorWithCalibratedRed(0.1, 0.2, 0.3, 1.0));
    Ref<NSArchiver> archiver(new NSArchiver());
    archiver->encodeRootObject(colours);
    return archiver->archiverData();
}

TEST_F(AppDelegateActionsTest, AnOldDefaultBackgroundBecomesTheCurrentDefaultOnce)
{
    const Ref<NSData> defaultColours = PreferenceKeys::defaultBackgroundColorData();
    struct Case {
        float red;
        bool alreadyUpgraded;
        bool reset;
    } cases[] = {
        {0.90234375f, false, true}, {0.85f, false, true}, {0.5f, false, false}, {0.90234375f, true, false},
    };
    for (const Case &c : cases) {
        auto defaults = NSUserDefaults::standardUserDefaults();
        const Ref<NSData> own = coloursWithFirstRed(c.red);
        defaults->setObject(own, "BackgroundColors"_ns);
        defaults->removeObjectForKey("BackgroundUpgradeV8"_ns);
        if (c.alreadyUpgraded)
            PreferenceKeys::setFlagWithKey("BackgroundUpgradeV8"_ns, true);
        int posted = 0;
        id observer = NSNotificationCenter::defaultCenter()->addObserverForName(
            "UserDefaultsChanged"_ns, nullptr, [&](NSNotification *) { ++posted; });
        mController->_checkUpdateToNewBackgroundColorDefault();
        mController->_checkUpdateToNewBackgroundColorDefault();  // the second time changes nothing
        NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
        auto stored = kr_cast<NSData>(defaults->objectForKey("BackgroundColors"_ns));
        ASSERT_NE(stored, nullptr);
        EXPECT_TRUE(stored->isEqual(c.reset ? defaultColours : own)) << c.red << c.alreadyUpgraded;
        EXPECT_EQ(posted, c.reset ? 1 : 0) << c.red;
        EXPECT_TRUE(PreferenceKeys::flagWithKey("BackgroundUpgradeV8"_ns, false));
    }
}

// A window that runs a function for each event it is sent.
class ProbeWindow : public NSWindow {
public:
    using NSWindow::NSWindow;
    void sendEvent(NSEvent *) override
    {
        if (probe)
            probe();
    }
    std::function<void()> probe;
};

TEST_F(AppDelegateActionsTest, ThePerEventCacheIsEmptiedWhenAnotherEventIsHandled)
{
    auto window = makeRef<ProbeWindow>(NSMakeRect(0, 0, 100, 100), NSTitledWindowMask, NSBackingStoreBuffered, false);
    auto eventAt = [&](NSTimeInterval timestamp) {
        return NSEvent::otherEventWithType(NSApplicationDefined, NSZeroPoint, 0, timestamp, window->windowNumber(),
                                           nullptr, 0, 0, 0);
    };
    std::vector<NSUInteger> counts;
    window->probe = [&] {
        counts.push_back(AppController::vmiCache()->count());
        AppController::vmiCache()->setObject("value"_ns, NSSTR("key" + std::to_string(counts.size())));
        counts.push_back(AppController::vmiCache()->count());
    };
    Ref<NSEvent> first = eventAt(10);
    NSApp->sendEvent(first.get());
    NSApp->sendEvent(first.get());  // the same event again: kept
    NSApp->sendEvent(eventAt(11).get());
    const std::vector<NSUInteger> expected{0, 1, 1, 2, 0, 1};
    EXPECT_EQ(counts, expected);
    EXPECT_EQ(AppController::sharedOperationQueue(), AppController::sharedOperationQueue());
    window->probe = nullptr;
}

TEST_F(AppDelegateActionsTest, RelaunchStartsTheProgramWithTheBounceArgumentsAndQuits)
{
    const std::string out = mHome + "/argv.txt", script = mHome + "/relaunched.sh";
    {
        std::ofstream s(script);
        s << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << out << ".part'\nmv '" << out
          << ".part' '" << out << "'\n";
    }
    ASSERT_EQ(::chmod(script.c_str(), 0700), 0);
    AppController::setRelaunchExecutable(script);
    const std::string root = mHome + "/My Library; $(touch gotcha)";
    mController->relaunch(NSSTR(root));
    EXPECT_EQ(mExits, 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (::access(out.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(bytesOf(out), "<<BOUNCE>>\n" + std::to_string(::getpid()) + "\n" + root + "\n");
    EXPECT_NE(::access((mHome + "/gotcha").c_str(), F_OK), 0);
}

// Without a library window the commands on it act on nothing; the
// open-application request arrives after the current event.
TEST_F(AppDelegateActionsTest, CommandsWithoutALibraryWindowAndTheOpenRequestToItself)
{
    for (const char *action : {"_doLibraryCheck:", "_doLibraryCheckVerbose:", "_doLibraryCheckAndScan:",
                               "_doLibraryScan:", "_doUpgradeAutosplit:", "checkForUpgrades:",
                               "_toggleEnhancedMapViewMode:"})
        EXPECT_TRUE(NSApp->sendAction(SEL(action), mController.get(), nullptr)) << action;
    mController->setLoadingString("Loading"_ns);
    mController->albumViewHasRowCount();
    int posted = 0;
    id observer = NSNotificationCenter::defaultCenter()->addObserverForName(
        "UserDefaultsChanged"_ns, nullptr, [&](NSNotification *) { ++posted; });
    EXPECT_TRUE(NSApp->sendAction(SEL("hiddenPrefsChanged:"), mController.get(), nullptr));
    NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
    EXPECT_EQ(posted, 1);

    mController->_sendOpenZentaEvent();
    NSRunLoop::runUntil([] { return false; }, 0.05, NSDefaultRunLoopMode);  // the queued request runs
    EXPECT_FALSE(mController->applicationShouldOpenUntitledFile(NSApp));  // the request took the one
}

// The button of the hot-plug panel with that action.
NSButton *buttonWithAction(NSPanel *panel, SEL action)
{
    Ref<NSArray> views = panel->contentView()->subviews();
    for (NSUInteger i = 0; i < views->count(); ++i)
        if (auto *b = kr_cast<NSButton>(views->objectAtIndex(i).get()); b && b->action() == action)
            return b;
    return nullptr;
}

// Each answer of the camera hot-plug question ends the modal run and closes
// the panel; only "use" makes this application the action, only "never"
// stops the question.
TEST_F(AppDelegateActionsTest, EachHotPlugAnswerEndsTheQuestionWithItsOwnEffect)
{
    const Ref<NSString> bundle = NSBundle::mainBundle()->bundlePath();
    struct Case {
        const char *action;  // nil: the panel is closed
        bool madeAction;
        bool asksAgain;
    } cases[] = {
        {"askLater:", false, true},
        {nullptr, false, true},
        {"dontSetHotPlugAction:", false, false},
        {"doSetHotPlugAction:", true, false},
    };
    for (const Case &c : cases) {
        NSPanel *panel = mController->defaultPanel();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(mController->defaultPanel(), panel);  // made once
        NSModalSession session = NSApp->beginModalSessionForWindow(panel);
        EXPECT_EQ(NSApp->runModalSession(session), NSRunContinuesResponse);
        if (c.action) {
            NSButton *button = buttonWithAction(panel, SEL(c.action));
            ASSERT_NE(button, nullptr) << c.action;
            button->performClick(nullptr);
        } else {
            panel->performClose(nullptr);
        }
        EXPECT_NE(NSApp->runModalSession(session), NSRunContinuesResponse) << (c.action ? c.action : "close");
        NSApp->endModalSession(session);
        EXPECT_FALSE(panel->isVisible());
        Ref<NSString> action = ICController::hotPlugAction();
        EXPECT_EQ(action && bundle && action->isEqualToString(bundle), c.madeAction) << (c.action ? c.action : "close");
        NSUserDefaults::resetStandardUserDefaults();
        EXPECT_EQ(NSUserDefaults::standardUserDefaults()->boolForKey("AskHotPlugAction"_ns), c.asksAgain);
    }
}

TEST_F(AppDelegateActionsTest, TheDebugCommandOpensTheThumbnailCachePanel)
{
    EXPECT_TRUE(ThumbCacheMainBrowserThumbnailsInstalled());
    EXPECT_TRUE(NSApp->sendAction(SEL("_thumbCacheStats:"), mController.get(), nullptr));
    ThumbCacheStatsController *panel = ThumbCacheStatsController::shared();
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->panel(), nullptr);
    EXPECT_TRUE(panel->panel()->isVisible());
    panel->emptyCache();  // no library window: nothing to empty
}

}  // namespace
