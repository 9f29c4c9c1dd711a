// The program's application object: made by sharedApplication once main's
// class is installed; its event filter (modifier changes announced once per
// change, Command-= acting as Command-+, the keys of the backup-snapshot
// browsing); the about panel; the Services entries.
#include "app/ExtendedApplication.h"
#include "platform/AppKit/NSMenu.h"
#include "tests/app/AppTestSupport.h"

namespace {

class Recorder : public NSObject {
    KR_DECLARE_CLASS(Recorder, NSObject)
public:
    Recorder() = default;
    void bigger(const id &) { ++bigger_; }
    void quit(const id &) { ++quit_; }
    void button(const id &) { ++button_; }
    int bigger_ = 0, quit_ = 0, button_ = 0;
};
KR_DEFINE_CLASS(Recorder, NSObject)
KR_METHODS(Recorder)
{
    cls.addMethod("bigger:", &Recorder::bigger);
    cls.addMethod("quit:", &Recorder::quit);
    cls.addMethod("button:", &Recorder::button);
}

Ref<NSEvent> key(const char *chars, const char *ignoring, unsigned long flags, unsigned short code)
{
    return NSEvent::keyEventWithType(NSKeyDown, NSZeroPoint, flags, 0, 0, nullptr, NSSTR(chars), NSSTR(ignoring),
                                     false, code);
}

Ref<NSEvent> flags(unsigned long modifiers)
{
    return NSEvent::keyEventWithType(NSFlagsChanged, NSZeroPoint, modifiers, 0, 0, nullptr, ""_ns, ""_ns, false, 56);
}

class ExtendedApplicationTest : public app_test::AppTest {
protected:
    void SetUp() override
    {
        NSApplication::resetSharedApplication();
        ASSERT_TRUE(NSApplication::setPrincipalClass(ExtendedApplication::classObject()));
        setUpApp(false);
        mApp = kr_cast<ExtendedApplication>(Ref<NSObject>(NSApp)).get();
        ASSERT_NE(mApp, nullptr);
        mRecorder = makeRef<Recorder>();
        auto menu = makeRef<NSMenu>("Main"_ns);
        menu->addItemWithTitle("Bigger"_ns, SEL("bigger:"), "+"_ns)->setTarget(mRecorder.get());
        menu->addItemWithTitle("Quit"_ns, SEL("quit:"), "q"_ns)->setTarget(mRecorder.get());
        mApp->setMainMenu(menu);
        // A window whose button answers "=" with Command, and Escape.
        mWindow->window()->makeKeyAndOrderFront(nullptr);
        for (const char *equivalent : {"=", "\033"}) {
            auto button = makeRef<NSButton>(NSMakeRect(0, 0, 10, 10));
            button->setKeyEquivalent(NSSTR(equivalent));
            button->setKeyEquivalentModifierMask(equivalent[0] == '=' ? NSCommandKeyMask : 0UL);
            button->setTarget(mRecorder.get());
            button->setAction(SEL("button:"));
            mWindow->window()->contentView()->addSubview(button);
        }
    }
    void TearDown() override
    {
        app_test::AppTest::TearDown();
        NSApplication::setPrincipalClass(nullptr);
    }
    ExtendedApplication *mApp = nullptr;
    Ref<Recorder> mRecorder;
};

TEST_F(ExtendedApplicationTest, CommandEqualsActsAsCommandPlusAndOtherKeysGoOnUnchanged)
{
    struct Case {
        const char *name;
        Ref<NSEvent> event;
        int bigger, button;
    } cases[] = {
        {"Command-=", key("=", "=", NSCommandKeyMask, 24), 1, 0},
        {"Command-= with Caps Lock", key("=", "=", NSCommandKeyMask | NSAlphaShiftKeyMask, 24), 1, 0},
        {"Command-Shift-=", key("+", "+", NSCommandKeyMask | NSShiftKeyMask, 24), 1, 0},  // the menu's own key
        {"Command-Option-=", key("=", "=", NSCommandKeyMask | NSAlternateKeyMask, 24), 0, 0},
        {"Command-= of another key code", key("=", "=", NSCommandKeyMask, 81), 0, 1},
        {"plain =", key("=", "=", 0, 24), 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        mRecorder->bigger_ = mRecorder->button_ = 0;
        mApp->sendEvent(c.event.get());
        EXPECT_EQ(mRecorder->bigger_, c.bigger);
        EXPECT_EQ(mRecorder->button_, c.button);
    }
}

TEST_F(ExtendedApplicationTest, ModifierChangesAreAnnouncedOncePerChangeAndNotWhileQuitting)
{
    std::vector<Ref<NSEvent>> announced;
    id token = NSNotificationCenter::defaultCenter()->addObserverForName(
        EAModifiersChangedNotification, nullptr,
        [&](NSNotification *note) { announced.push_back(kr_cast<NSEvent>(note->object())); });
    mApp->setMainWindow(mWindow->window());
    std::vector<Ref<NSEvent>> events = {flags(NSShiftKeyMask), flags(NSShiftKeyMask), flags(0),
                                        flags(NSCommandKeyMask)};
    mApp->sendEvent(events[0].get());
    mApp->sendEvent(events[1].get());  // the same flags again: no second announcement
    EXPECT_EQ(mApp->mainWindowAtBeginningOfSendEvent(), mWindow->window());
    mApp->sendEvent(events[2].get());
    mApp->setQuitting(true);
    mApp->sendEvent(events[3].get());  // quitting: recorded nowhere, announced never
    mApp->setQuitting(false);
    mApp->sendEvent(events[3].get());
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());
    ASSERT_EQ(announced.size(), 3u);
    EXPECT_EQ(announced[0], events[0]);
    EXPECT_EQ(announced[1], events[2]);
    EXPECT_EQ(announced[2], events[3]);
}

TEST_F(ExtendedApplicationTest, SnapshotBrowsingDropsCommandKeysAndTakesEscape)
{
    auto controller = makeRef<AppController>();
    mApp->setDelegate(controller.get());
    const struct {
        Ref<NSEvent> event;
        int quits, buttons;
    } presses[] = {
        {key("q", "q", NSCommandKeyMask, 12), 1, 0},
        {key("\033", "\033", 0, 53), 0, 1},
    };
    for (bool browsing : {false, true}) {
        SCOPED_TRACE(browsing ? "browsing" : "not browsing");
        controller->setIsGrindleBrowsing(browsing);
        for (const auto &p : presses) {
            mRecorder->quit_ = mRecorder->button_ = 0;
            mApp->sendEvent(p.event.get());
            EXPECT_EQ(mRecorder->quit_, browsing ? 0 : p.quits);
            EXPECT_EQ(mRecorder->button_, browsing ? 0 : p.buttons);
        }
    }
}

TEST_F(ExtendedApplicationTest, AboutPanelIsMadeOnceWithTheVersionText)
{
    mApp->orderFrontStandardAboutPanelWithOptions(nullptr);
    NSWindow *panel = mApp->mAboutWindow.get();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->isKeyWindow());
    ASSERT_NE(mApp->mVersionString, nullptr);
    // The string tables' "AboutFormat" around "VersionFormat" with the bundle version of
    // resources/Info.plist and "1".
    EXPECT_EQ(mApp->mVersionString->stringValue()->UTF8String(), "Library Upgrade Tool\nVersion 8.0 (1)");
    EXPECT_EQ(mApp->mAboutPanelNibObjects->count(), 1u);
    panel->orderOut(nullptr);
    mApp->orderFrontStandardAboutPanelWithOptions(nullptr);
    EXPECT_EQ(mApp->mAboutWindow.get(), panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(mApp->mAboutPanelNibObjects->count(), 1u);
}

TEST(ServicesInfoTest, EntriesSendingTheTypeInRegistryOrder)
{
    EXPECT_EQ(ServicesInfo::serviceEntriesForPboardType("NSStringPboardType"_ns)->count(), 0u);
    auto entry = [](const char *port, Ref<NSArray> types) {
        auto d = NSMutableDictionary::dictionary();
        d->setObject(NSSTR(port), "NSPortName"_ns);
        if (types)
            d->setObject(types, "NSSendTypes"_ns);
        auto item = NSMutableDictionary::dictionary();
        item->setObject(NSSTR(std::string(port) + " Item"), "default"_ns);
        d->setObject(item, "NSMenuItem"_ns);
        return Ref<NSObject>(d);
    };
    auto registry = NSArray::arrayWithObjects(
        entry("A", NSArray::arrayWithObjects("NSStringPboardType"_ns, "NSTIFFPboardType"_ns)),
        entry("B", NSArray::arrayWithObject("NSTIFFPboardType"_ns)), entry("C", nullptr), Ref<NSObject>("x"_ns),
        entry("D", NSArray::arrayWithObject("NSStringPboardType"_ns)));
    Ref<NSArray> found = ServicesInfo::serviceEntriesInRegistry(registry, "NSStringPboardType"_ns);
    ASSERT_EQ(found->count(), 2u);
    auto first = kr_cast<ServiceEntry>(found->objectAtIndex(0));
    auto second = kr_cast<ServiceEntry>(found->objectAtIndex(1));
    EXPECT_TRUE(first->portName()->isEqual("A"_ns));
    EXPECT_TRUE(first->defaultMenuItem()->isEqual("A Item"_ns));
    EXPECT_TRUE(second->portName()->isEqual("D"_ns));
    EXPECT_FALSE(second->executablePath());
}

}  // namespace
