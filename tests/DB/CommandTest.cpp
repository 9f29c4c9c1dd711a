// Programs run by the store (never through a shell), the repair panel and
// the window of a symbolized dangerous-transaction trace, on a virtual
// screen.
#include "DBTestSupport.h"

#include "DB/DBCommand.h"
#include "DB/DBPanels.h"
#include "Utils/FilePath.h"
#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <execinfo.h>

#include <algorithm>

namespace {

constexpr NSTimeInterval kDeadline = 10;

// A fresh application on a virtual screen (no real display is touched).
class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        KRSetAnswerDefaults(0);
        NSApplication::resetSharedApplication();
        auto screen = std::make_unique<KRVirtualScreen>(NSMakeSize(1024, 768), 1);
        mScreen = screen.get();
        KRWindowServer::setShared(std::move(screen));
        NSApplication::sharedApplication();
    }
    void TearDown() override {
        KRVirtualScreen::drain();
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>());
        KRSetAnswerDefaults(-1);
    }
    KRVirtualScreen *mScreen = nullptr;
};

std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : "<nil>"; }

}  // namespace

TEST_F(ScreenTest, CommandArgumentsAreNeverInterpreted) {
    DBTempDir d;
    const std::string hostile = "a; touch " + d.file("semicolon") + " $(touch " + d.file("dollar") + ") `touch " +
                                d.file("tick") + "` | cat > " + d.file("pipe") + " * ~ \"'";
    EXPECT_EQ(text(DBExecuteCommand({"printf", "%s", hostile})), hostile);
    for (const char *made : {"semicolon", "dollar", "tick", "pipe"}) EXPECT_FALSE(d.has(made)) << made;
    EXPECT_EQ(text(DBExecuteCommand({"printf", "%s", ""})), "");
}

TEST_F(ScreenTest, CommandOutputLongerThanOnePieceIsReadWhole) {
    for (size_t length : {511u, 512u, 513u, 1300u}) {
        std::string expected(length, 'x');
        EXPECT_EQ(text(DBExecuteCommand({"printf", "%s", expected})), expected) << length;
    }
}

TEST_F(ScreenTest, AProgramThatCannotStartAnswersNilAndBeeps) {
    DBTempDir d;
    for (std::vector<std::string> argv : {std::vector<std::string>{d.file("missing-program")},
                                         std::vector<std::string>{}, std::vector<std::string>{d.path}}) {
        NSUInteger beeps = KRBeepCount();
        EXPECT_FALSE(DBExecuteCommand(argv)) << (argv.empty() ? "" : argv[0]);
        EXPECT_EQ(KRBeepCount(), beeps + 1);
    }
}

TEST_F(ScreenTest, RepairPanelProposesANewLibraryInThePicturesFolder) {
    const std::string pictures = std::string(std::getenv("HOME")) + "/Pictures";
    ASSERT_TRUE(kr::fs::createDirectory(pictures + "/Kestro Library", true));  // taken: another name is proposed
    Ref<NSString> title;
    mScreen->script([&] {
        if (!NSApp->modalWindow()) return false;
        title = NSApp->modalWindow()->title();
        return true;
    }, "panel shown");
    mScreen->scriptKey("\r", KRKeyCodeReturn);
    auto chosen = DBRepairLibraryPanel();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(text(chosen->stringByDeletingLastPathComponent()), pictures);
    EXPECT_EQ(text(chosen->lastPathComponent()).rfind("Kestro Library", 0), 0u) << text(chosen);
    EXPECT_NE(text(chosen), pictures + "/Kestro Library");
    EXPECT_EQ(text(title), "Choose a new location for the library");

    mScreen->script([] { return NSApp->modalWindow() != nullptr; }, "panel shown");
    mScreen->scriptKey("\x1b", KRKeyCodeEscape);
    EXPECT_FALSE(DBRepairLibraryPanel());
    EXPECT_TRUE(mScreen->scriptFinished());
}

TEST_F(ScreenTest, RepairPanelAnswersThePathOfAClickedChooseButtonAndNilForCancel) {
    const std::string pictures = std::string(std::getenv("HOME")) + "/Pictures";
    ASSERT_TRUE(kr::fs::createDirectory(pictures, true));
    struct Case {
        bool choose;
        bool answersPath;
    };
    for (Case c : {Case{true, true}, Case{false, false}}) {
        mScreen->script([&, c] {
            auto *panel = kr_cast<NSSavePanel>(NSApp->modalWindow());
            if (!panel) return false;
            mScreen->click(KRVirtualScreen::screenCenterOfView(c.choose ? panel->okButton() : panel->cancelButton()));
            return true;
        }, c.choose ? "Choose" : "Cancel");
        auto chosen = DBRepairLibraryPanel();
        EXPECT_TRUE(mScreen->scriptFinished()) << mScreen->scriptFailure();
        EXPECT_EQ(bool(chosen), c.answersPath) << text(chosen);
        if (!chosen) continue;
        EXPECT_EQ(text(chosen->stringByDeletingLastPathComponent()), pictures);
        EXPECT_EQ(text(chosen->lastPathComponent()).rfind("Kestro Library", 0), 0u) << text(chosen);
        EXPECT_FALSE(kr::fs::exists(text(chosen))) << "a name nothing has yet";
        EXPECT_FALSE(NSApp->modalWindow());
    }
}

TEST_F(ScreenTest, TraceWindowShowsTheWholeWarningAndTheTraceForCopying) {
    DBTempDir d;  // a bundle whose version is 8.0.3
    ASSERT_TRUE(kr::fs::createDirectory(d.file("Resources"), true));
    const char info[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                        "<key>CFBundleVersion</key><string>8.0.3</string></dict></plist>\n";
    ASSERT_TRUE(kr::fs::writeFile(d.file("Resources/Info.plist"), info, sizeof info - 1));
    NSBundle::setMainResourcesPath(NSString::stringWithUTF8String(d.file("Resources").c_str()));
    NSWindow *window = DBShowDangerousStackTraceWarning("0x1 in frameOne\n0x2 in frameTwo"_ns);
    ASSERT_TRUE(window);
    EXPECT_EQ(NSApp->keyWindow(), window);
    EXPECT_TRUE(window->isVisible());
    // Centred across the 1024-wide screen, a little above its middle.
    NSRect frame = window->frame();
    EXPECT_NEAR(NSMidX(frame), 512, 1);
    EXPECT_GE(NSMidY(frame), 384);
    auto *field = kr_cast<NSTextField>(window->contentView()->subviews()->objectAtIndex(0).get());
    ASSERT_TRUE(field);
    const std::string expected =
        "ATTENTION.  Important debugging information.\r"
        "Please copy the text below and send it by e-mail to diagnostics@kestro.invalid.\r\r"
        "Kestro build 8.0.3\r0x1 in frameOne\n0x2 in frameTwo";
    EXPECT_EQ(text(field->stringValue()), expected);
    // The user selects it all and copies it.
    mScreen->clickView(field);
    mScreen->key("a", 0, NSCommandKeyMask);
    mScreen->key("c", 0, NSCommandKeyMask);
    KRVirtualScreen::drain();
    EXPECT_EQ(text(KRPasteboardString()), expected);
    // The close box closes it; it stays the window shown last.
    mScreen->clickView(window->standardWindowButton(NSWindowCloseButton));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(DBDangerousStackTraceWindow(), window);
    NSBundle::setMainResourcesPath(nullptr);
}

TEST(SymbolizerTest, ArgumentsHoldTheToolOptionsAndOneAddressPerFrame) {
    void *frames[10];
    int count = backtrace(frames, 10);
    ASSERT_EQ(count, 10);
    auto args = ImageDB::symbolizerArguments(frames, count);
    ASSERT_EQ(args.size(), 16u);  // the tool, five options, ten addresses
    EXPECT_EQ(args[5], "/proc/" + std::to_string(getpid()) + "/exe");
    for (size_t i = 6; i < args.size(); ++i) EXPECT_EQ(args[i].rfind("0x", 0), 0u) << args[i];
    // One line per address; the frames of the program are named.
    std::string out = text(DBExecuteCommand(args));
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 10) << out;
    EXPECT_NE(out.find("ArgumentsHoldTheToolOptionsAndOneAddressPerFrame"), std::string::npos) << out;
}

// Posts a marker to the main thread and runs its loop until the marker ran
// (every task posted before it ran first).
bool mainThreadRanMarker() {
    auto ran = std::make_shared<std::atomic<bool>>(false);
    KRPerformOnMainThread([ran] { *ran = true; }, false);
    return NSRunLoop::runUntil([ran] { return ran->load(); }, kDeadline);
}

TEST_F(ScreenTest, OnlyTheFirstViolationOfARunIsSymbolizedIntoAWindow) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    const std::string traceFile = FilePath::temporaryDirectory()->UTF8String() + "/DangerousTransaction.txt";
    struct Case {
        bool traceOn;
        bool windowExpected;
    };
    for (Case c : {Case{false, false}, Case{true, true}}) {
        ImageDB::resetDangerousStackTraceOnce();
        kr::fs::removeItem(traceFile);
        defaults->setBool(c.traceOn, "TraceHighDangerTransactions"_ns);
        ImageDB::dangerousStackTrace();
        defaults->setBool(true, "TraceHighDangerTransactions"_ns);  // switched on later: too late for this run
        ImageDB::dangerousStackTrace();
        NSWindow *before = DBDangerousStackTraceWindow();
        bool shown = NSRunLoop::runUntil([&] { return DBDangerousStackTraceWindow() != before; }, c.windowExpected ? kDeadline : 0.5);
        EXPECT_EQ(shown, c.windowExpected) << c.traceOn;
        if (!shown) {
            EXPECT_FALSE(kr::fs::exists(traceFile));
            continue;
        }
        NSWindow *window = DBDangerousStackTraceWindow();
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(NSEqualSizes(window->contentView()->bounds().size, NSMakeSize(800, 500)));
        auto *field = kr_cast<NSTextField>(window->contentView()->subviews()->objectAtIndex(0).get());
        ASSERT_TRUE(field);
        std::string shownText = text(field->stringValue());
        EXPECT_EQ(shownText.rfind("ATTENTION.  Important debugging information.\r", 0), 0u);
        EXPECT_NE(shownText.find("\r\rKestro build "), std::string::npos);
        EXPECT_NE(shownText.find("OnlyTheFirstViolationOfARunIsSymbolizedIntoAWindow"), std::string::npos);
        // A further violation starts nothing: the helper it would post to the
        // main thread creates the trace file at once, so once a marker posted
        // after it has run, the file would be there.
        kr::fs::removeItem(traceFile);
        ImageDB::dangerousStackTrace();
        ASSERT_TRUE(mainThreadRanMarker());
        EXPECT_FALSE(kr::fs::exists(traceFile));
        EXPECT_EQ(DBDangerousStackTraceWindow(), window);
        // Control: the first violation of a new run does create it by then,
        // and its window follows.
        ImageDB::resetDangerousStackTraceOnce();
        ImageDB::dangerousStackTrace();
        ASSERT_TRUE(mainThreadRanMarker());
        EXPECT_TRUE(kr::fs::exists(traceFile));
        EXPECT_TRUE(NSRunLoop::runUntil([&] { return DBDangerousStackTraceWindow() != window; }, kDeadline));
    }
    defaults->setObject(nullptr, "TraceHighDangerTransactions"_ns);
}
