// The kit on a real display through SDL2, run under a virtual X server
// (xvfb-run): a window opens, its pixels read back through SDL equal the
// virtual screen's picture of the same window, a click and a key pressed
// through SDL's event queue reach the button and the text field, and the
// window closes cleanly. Copied text is the X clipboard's (read and written
// by xclip), dropped files reach the view under the mouse, and window alpha
// is the SDL window's opacity.
#include "platform/AppKit/AppKit.h"
#include "tests/fixtures/RealDisplay.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/Foundation/NSDictionary.h"

#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

class Recorder : public NSObject {
    KR_DECLARE_CLASS(Recorder, NSObject)
public:
    Recorder() = default;
    int fired = 0, entered = 0;
    void fire(const id &) { ++fired; }
    void enter(const id &) { ++entered; }
};
KR_DEFINE_CLASS(Recorder, NSObject)
KR_METHODS(Recorder) {
    cls.addMethod("fire:", &Recorder::fire);
    cls.addMethod("enter:", &Recorder::enter);
}

struct Layout {
    Ref<NSWindow> window;
    NSButton *button = nullptr;
    NSTextField *field = nullptr;
};

// The same window on either display.
Layout buildWindow(Recorder *target) {
    Layout l;
    l.window = makeRef<NSWindow>(NSMakeRect(100, 100, 320, 160), NSTitledWindowMask | NSClosableWindowMask,
                                 NSBackingStoreBuffered, false);
    l.window->setTitle("Real display"_ns);
    l.window->setBackgroundColor(NSColor::whiteColor());
    auto button = makeRef<NSButton>(NSMakeRect(200, 20, 100, 28));
    button->setTitle("Press"_ns);
    button->setTarget(target);
    button->setAction(SEL("fire:"));
    auto field = makeRef<NSTextField>(NSMakeRect(20, 100, 200, 24));
    field->setTarget(target);
    field->setAction(SEL("enter:"));
    auto bar = makeRef<NSProgressIndicator>(NSMakeRect(20, 60, 280, 20));
    bar->setIndeterminate(false);
    bar->setMaxValue(1);
    bar->setDoubleValue(0.4);
    l.window->contentView()->addSubview(button);
    l.window->contentView()->addSubview(field);
    l.window->contentView()->addSubview(bar);
    l.button = button.get();
    l.field = field.get();
    l.window->makeKeyAndOrderFront(nullptr);
    l.window->display();
    return l;
}

// Handles events with the real clock until done() or the seconds pass.
bool runUntil(const std::function<bool()> &done, double seconds = 2) { return fixtures::runEventsUntil(done, seconds); }


class RealDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(fixtures::installRealDisplay());
    }
    void TearDown() override {
        fixtures::restoreVirtualScreen();
    }
};

}  // namespace

// The X server's picture and the virtual screen's agree but for under one
// pixel in a thousand (colour channels within 3); both are released.
static void expectNearlyEqualAndRelease(CGImageRef shown, CGImageRef reference) {
    std::vector<uint8_t> a = KRImageARGBPixels(shown), b = KRImageARGBPixels(reference);
    EXPECT_EQ(a.size(), b.size());
    size_t differing = 0;
    for (size_t i = 0; i + 3 < std::min(a.size(), b.size()); i += 4) {
        int d = 0;
        for (int c = 1; c < 4; ++c) d = std::max(d, std::abs(a[i + c] - b[i + c]));
        if (d > 3) ++differing;
    }
    EXPECT_LT(differing, a.size() / 4 / 1000) << differing << " pixels differ";
    CGImageRelease(shown);
    CGImageRelease(reference);
}

TEST_F(RealDisplayTest, WindowPixelsMatchTheVirtualScreen) {
    auto target = makeRef<Recorder>();
    Layout real = buildWindow(target.get());
    runUntil([] { return false; }, 0.3);  // let the window map and settle
    CGImageRef shown = KRWindowServer::shared()->copyWindowImage(real.window.get());
    ASSERT_NE(shown, nullptr);
    real.window->close();
    real = Layout{};

    NSApplication::resetSharedApplication();
    KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(1024, 768), 1));
    NSApplication::sharedApplication();
    Layout virt = buildWindow(target.get());
    CGImageRef reference = virt.window->copyBackingImage();
    ASSERT_EQ(CGImageGetWidth(shown), CGImageGetWidth(reference));
    ASSERT_EQ(CGImageGetHeight(shown), CGImageGetHeight(reference));
    expectNearlyEqualAndRelease(shown, reference);
}

// The main screen's depth is the X server's, as xwininfo reads the root window's.
TEST_F(RealDisplayTest, TheMainScreensDepthIsTheXServers) {
    FILE *pipe = popen("xwininfo -root", "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) text += buffer;
    ASSERT_EQ(pclose(pipe), 0) << text;
    const size_t at = text.find("Depth:");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(NSScreen::mainScreen()->depth(), std::atoi(text.c_str() + at + 6));
}

TEST_F(RealDisplayTest, ClickAndKeyThroughSDLReachTheControls) {
    auto target = makeRef<Recorder>();
    Layout l = buildWindow(target.get());
    NSRect b = l.button->convertRectToView(l.button->bounds(), nullptr);
    ASSERT_TRUE(KRSDLPushClick(l.window.get(), NSMakePoint(NSMidX(b), NSMidY(b))));
    EXPECT_TRUE(runUntil([&] { return target->fired == 1; }));
    NSRect f = l.field->convertRectToView(l.field->bounds(), nullptr);
    ASSERT_TRUE(KRSDLPushClick(l.window.get(), NSMakePoint(NSMidX(f), NSMidY(f))));
    ASSERT_TRUE(runUntil([&] { return l.window->firstResponder() == l.field; }));
    ASSERT_TRUE(KRSDLPushKey(l.window.get(), "k", 0));
    ASSERT_TRUE(KRSDLPushKey(l.window.get(), "", KRKeyCodeReturn));
    EXPECT_TRUE(runUntil([&] { return target->entered == 1; }));
    EXPECT_TRUE(l.field->stringValue()->isEqualToString("k"_ns)) << l.field->stringValue()->UTF8String();
    l.window->setContentSize(NSMakeSize(400, 200));
    runUntil([] { return false; }, 0.2);
    CGImageRef resized = KRWindowServer::shared()->copyWindowImage(l.window.get());
    ASSERT_NE(resized, nullptr);
    EXPECT_EQ(CGImageGetWidth(resized), 400u);
    EXPECT_EQ(CGImageGetHeight(resized), 200u + static_cast<size_t>(NSWindow::titleBarHeight()));
    CGImageRelease(resized);
    l.window->close();
    EXPECT_EQ(KRWindowServer::shared()->copyWindowImage(l.window.get()), nullptr) << "the SDL window is gone";
}

namespace {
struct HidingDelegate : NSObject, NSApplicationDelegate {
    void applicationDidHide(NSNotification *) override { calls.push_back("didHide"); }
    void applicationDidChangeScreenParameters(NSNotification *) override { calls.push_back("screens"); }
    std::vector<std::string> calls;
};
}  // namespace

// The display's own minimising of every window hides the application, and a
// change of its screens is told to the delegate.
TEST_F(RealDisplayTest, MinimisingTheOnlyWindowHidesTheApplicationAndScreenChangesAreTold) {
    auto delegate = makeRef<HidingDelegate>();
    NSApp->setDelegate(delegate.get());
    auto target = makeRef<Recorder>();
    Layout l = buildWindow(target.get());
    runUntil([] { return false; }, 0.2);
    ASSERT_TRUE(KRSDLPushMinimized(l.window.get(), true));
    EXPECT_TRUE(runUntil([&] { return NSApp->isHidden(); }));
    EXPECT_TRUE(l.window->isMiniaturized());
    ASSERT_TRUE(KRSDLPushMinimized(l.window.get(), false));
    EXPECT_TRUE(runUntil([&] { return !NSApp->isHidden(); }));
    ASSERT_TRUE(KRSDLPushDisplayChange());
    EXPECT_TRUE(runUntil([&] { return delegate->calls.size() >= 2; }));
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"didHide", "screens"}));
    l.window->close();
    NSApp->setDelegate(nullptr);
}

// Many quick changes, as long work reports them: the screen takes only some
// of them and only the changed parts, and once the last has been shown the
// window on screen is the window's picture.
TEST_F(RealDisplayTest, QuickChangesEndWithTheLastPictureOnScreen) {
    auto target = makeRef<Recorder>();
    Layout l = buildWindow(target.get());
    runUntil([] { return false; }, 0.3);
    NSProgressIndicator *bar = nullptr;
    for (auto &view : l.window->contentView()->subviewList())
        if (auto *b = kr_cast<NSProgressIndicator>(view.get())) bar = b;
    ASSERT_NE(bar, nullptr);
    for (int step = 0; step <= 2000; ++step) {
        bar->setDoubleValue(step / 2000.0);
        if (step % 100 == 0) l.field->setStringValue(NSString::stringWithFormat("Step %d"_ns, step));
        l.window->displayIfNeeded();
    }
    runUntil([] { return false; }, 0.2);  // the pump shows what waited
    CGImageRef shown = KRWindowServer::shared()->copyWindowImage(l.window.get());
    CGImageRef drawn = l.window->copyBackingImage();
    ASSERT_NE(shown, nullptr);
    std::vector<uint8_t> a = KRImageARGBPixels(shown), b = KRImageARGBPixels(drawn);
    ASSERT_EQ(a.size(), b.size());
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); i += 4)
        for (int c = 0; c < 3; ++c)  // blue, green, red of the host's 32-bit pixel
            if (std::abs(a[i + c] - b[i + c]) > 3) {
                ++differing;
                break;
            }
    EXPECT_EQ(differing, 0u);
    CGImageRelease(shown);
    CGImageRelease(drawn);
    l.window->close();
}

// -- The clipboard, file drops and window opacity through the X server --------------------------

namespace {
// Runs a shell command on a thread while the kit handles events (the X
// server may ask this process for the clipboard meanwhile); its output.
std::string runWhilePumping(const std::string &command, bool *finished) {
    std::string out;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        if (FILE *p = popen(command.c_str(), "r")) {
            char buf[256];
            size_t n;
            while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
            pclose(p);
        }
        done = true;
    });
    *finished = runUntil([&] { return done.load(); }, 10);
    worker.join();
    return out;
}

SDL_Window *sdlWindowTitled(const char *title) {
    for (Uint32 id = 1; id < 256; ++id)
        if (SDL_Window *w = SDL_GetWindowFromID(id))
            if (std::string(SDL_GetWindowTitle(w)) == title) return w;
    return nullptr;
}

class DropTarget : public NSView, public NSDraggingDestination {
public:
    using NSView::NSView;
    NSDragOperation draggingEntered(NSDraggingInfo *) override { return NSDragOperationCopy; }
    bool performDragOperation(NSDraggingInfo *info) override {
        files = kr_cast<NSArray>(info->draggingPasteboard()->propertyListForType(NSFilenamesPboardType));
        return true;
    }
    Ref<NSArray> files;
};
}  // namespace

TEST_F(RealDisplayTest, CopiedTextIsTheXClipboardAndXClipboardTextPastes) {
    auto target = makeRef<Recorder>();
    Layout l = buildWindow(target.get());
    KRSetPasteboardString("copied text"_ns);
    bool finished = false;
    std::string out = runWhilePumping("xclip -o -selection clipboard 2>&1", &finished);
    ASSERT_TRUE(finished) << "xclip did not answer in time";
    EXPECT_EQ(out, "copied text");

    ASSERT_EQ(std::system("printf 'from xclip' | xclip -i -selection clipboard"), 0);
    auto general = NSPasteboard::generalPasteboard();
    NSInteger before = general->changeCount();
    // xclip takes the selection from a child it forks: it may not own it yet.
    Ref<NSString> pasted;
    EXPECT_TRUE(runUntil([&] {
        pasted = general->stringForType(NSStringPboardType);
        return pasted && pasted->isEqualToString("from xclip"_ns);
    }, 5)) << (pasted ? pasted->UTF8String() : "nil");
    EXPECT_GE(general->changeCount(), before);
    l.window->makeFirstResponder(l.field);
    l.field->paste(nullptr);
    EXPECT_TRUE(l.field->displayedString()->isEqualToString("from xclip"_ns));
    l.window->close();
}

TEST_F(RealDisplayTest, TextTypedInATextViewGoesToTheXClipboardAndBack) {
    auto target = makeRef<Recorder>();
    Layout l = buildWindow(target.get());
    auto text = makeRef<NSTextView>(NSMakeRect(20, 20, 160, 30));
    l.window->contentView()->addSubview(text);
    l.window->display();
    NSRect f = text->convertRectToView(text->bounds(), nullptr);
    ASSERT_TRUE(KRSDLPushClick(l.window.get(), NSMakePoint(NSMidX(f), NSMidY(f))));
    ASSERT_TRUE(runUntil([&] { return l.window->firstResponder() == text.get(); }));
    for (const char *k : {"a", "b", "c"}) ASSERT_TRUE(KRSDLPushKey(l.window.get(), k, 0));
    ASSERT_TRUE(runUntil([&] { return text->string()->isEqualToString("abc"_ns); }))
        << text->string()->UTF8String();
    // The menu's Select All and Copy go along the responder chain to the view.
    NSApp->sendAction(SEL("selectAll:"), nullptr, nullptr);
    NSApp->sendAction(SEL("copy:"), nullptr, nullptr);
    // The program takes the X selection as its events are pumped: until then
    // xclip may still be answered by the last owner.
    std::string out;
    EXPECT_TRUE(runUntil([&] {
        bool finished = false;
        out = runWhilePumping("xclip -o -selection clipboard 2>&1", &finished);
        return finished && out == "abc";
    }, 5)) << out;
    ASSERT_EQ(std::system("printf 'from X' | xclip -i -selection clipboard"), 0);
    EXPECT_TRUE(runUntil([&] {
        Ref<NSString> board = NSPasteboard::generalPasteboard()->stringForType(NSStringPboardType);
        return board && board->isEqualToString("from X"_ns);
    }, 5));
    NSApp->sendAction(SEL("paste:"), nullptr, nullptr);
    EXPECT_EQ(text->string()->UTF8String(), "from X");
    l.window->close();
}

// Elements copied as a property list reach the X clipboard in the XML
// property-list form, as python's plistlib reads it; such a list another
// program copies reads back as the list.
TEST_F(RealDisplayTest, ACopiedPropertyListIsTheXClipboardsXMLAndReadsBack) {
    auto target = makeRef<Recorder>();
    Layout l = buildWindow(target.get());
    auto image = NSMutableDictionary::dictionary();
    image->setObject("KRImageElement"_ns, "Class"_ns);
    image->setObject(NSNumber::numberWithInt(20), "X"_ns);
    image->setObject(NSNumber::numberWithInt(30), "Y"_ns);
    auto text = NSMutableDictionary::dictionary();
    text->setObject("KRTextElement"_ns, "Class"_ns);
    text->setObject("Été"_ns, "Text"_ns);
    auto general = NSPasteboard::generalPasteboard();
    general->declareTypes(NSArray::arrayWithObjects(NSStringPboardType), nullptr);
    ASSERT_TRUE(general->setPropertyList(NSArray::arrayWithObjects(id(image), id(text)), NSStringPboardType));
    const std::string read =
        R"sh(xclip -o -selection clipboard | python3 -c "import plistlib, sys; )sh"
        R"sh(print(';'.join(','.join(sorted(d)) + '=' + str(d.get('Text', d.get('X'))) )sh"
        R"sh(for d in plistlib.loads(sys.stdin.buffer.read())), end='')" 2>&1)sh";
    std::string out;
    EXPECT_TRUE(runUntil([&] {
        bool finished = false;
        out = runWhilePumping(read, &finished);
        return finished && out == "Class,X,Y=20;Class,Text=Été";
    }, 5)) << out;
    // The board still holds the list it was given.
    auto held = kr_cast<NSArray>(general->propertyListForType(NSStringPboardType));
    ASSERT_TRUE(held);
    EXPECT_EQ(held->count(), 2u);

    ASSERT_EQ(std::system(R"sh(python3 -c "import plistlib, sys; )sh"
                          R"sh(sys.stdout.buffer.write(plistlib.dumps([{'Class': 'KRTextElement', 'Text': 'from X'}]))" )sh"
                          R"sh(| xclip -i -selection clipboard)sh"),
              0);
    Ref<NSArray> pasted;
    EXPECT_TRUE(runUntil([&] {
        pasted = kr_cast<NSArray>(general->propertyListForType(NSStringPboardType));
        return pasted && pasted->count() == 1 && kr_cast<NSDictionary>(pasted->objectAtIndex(0)) &&
               kr_cast<NSDictionary>(pasted->objectAtIndex(0))->objectForKey("Text"_ns)->isEqual("from X"_ns);
    }, 5));
    // Plain text stays text.
    ASSERT_EQ(std::system("printf 'plain words' | xclip -i -selection clipboard"), 0);
    id plain;
    EXPECT_TRUE(runUntil([&] {
        plain = general->propertyListForType(NSStringPboardType);
        return kr_cast<NSString>(plain) && kr_cast<NSString>(plain)->isEqualToString("plain words"_ns);
    }, 5));
    l.window->close();
}

TEST_F(RealDisplayTest, FilesDroppedOnTheSDLWindowReachTheViewUnderTheMouse) {
    auto target = makeRef<Recorder>();
    Layout l = buildWindow(target.get());
    auto drop = makeRef<DropTarget>(NSMakeRect(0, 0, 320, 160));
    drop->registerForDraggedTypes(NSArray::arrayWithObjects(NSFilenamesPboardType));
    l.window->contentView()->addSubview(drop);
    SDL_Window *sdl = sdlWindowTitled("Real display");
    ASSERT_NE(sdl, nullptr);
    Uint32 id = SDL_GetWindowID(sdl);
    auto push = [&](Uint32 type, const char *file) {
        SDL_Event e{};
        e.drop.type = type;
        e.drop.windowID = id;
        e.drop.file = file ? SDL_strdup(file) : nullptr;
        return SDL_PushEvent(&e) == 1;
    };
    ASSERT_TRUE(push(SDL_DROPBEGIN, nullptr));
    ASSERT_TRUE(push(SDL_DROPFILE, "/tmp/one.jpg"));
    ASSERT_TRUE(push(SDL_DROPFILE, "/tmp/two words.png"));
    ASSERT_TRUE(push(SDL_DROPCOMPLETE, nullptr));
    ASSERT_TRUE(runUntil([&] { return drop->files != nullptr; }, 5));
    EXPECT_TRUE(drop->files->isEqual(NSArray::arrayWithObjects("/tmp/one.jpg"_ns, "/tmp/two words.png"_ns)));
    l.window->close();
}

TEST_F(RealDisplayTest, WindowAlphaSetsTheSDLWindowOpacity) {
    auto target = makeRef<Recorder>();
    Layout l = buildWindow(target.get());
    SDL_Window *sdl = sdlWindowTitled("Real display");
    ASSERT_NE(sdl, nullptr);
    l.window->setAlphaValue(0.5f);
    float opacity = 1;
    EXPECT_TRUE(runUntil([&] { return SDL_GetWindowOpacity(sdl, &opacity) == 0 && opacity < 0.51f; }, 2));
    EXPECT_NEAR(opacity, 0.5f, 0.01f);
    l.window->close();
}

// A pop-up chosen through the X server: xdotool clicks open its menu window
// and choose the second item.
TEST_F(RealDisplayTest, XdotoolChoosesThePopUpsSecondItem) {
    ASSERT_EQ(std::system("command -v xdotool > /dev/null"), 0) << "xdotool is missing (tools/install-deps)";
    auto target = makeRef<Recorder>();
    auto window = makeRef<NSWindow>(NSMakeRect(100, 200, 300, 150), NSTitledWindowMask, NSBackingStoreBuffered, false);
    auto popup = makeRef<NSPopUpButton>(NSMakeRect(40, 60, 160, 22));
    popup->addItemsWithTitles(NSArray::arrayWithObjects("One"_ns, "Two"_ns, "Three"_ns));
    popup->setTarget(target.get());
    popup->setAction(SEL("fire:"));
    window->contentView()->addSubview(popup);
    window->makeKeyAndOrderFront(nullptr);
    window->display();
    // X screen coordinates run down from the top; the menu opens with "One"
    // over the button, rows 20 high.
    NSPoint centre = window->convertBaseToScreen(
        popup->convertPointToView(NSMakePoint(NSMidX(popup->bounds()), NSMidY(popup->bounds())), nullptr));
    CGFloat top = NSMaxY(NSScreen::mainScreen()->frame());
    auto xPoint = [&](CGFloat x, CGFloat y) {
        return std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(top - y));
    };
    std::string command = "sleep 0.5; xdotool mousemove " + xPoint(centre.x, centre.y) + " click 1 sleep 0.5 mousemove " +
                          xPoint(centre.x, centre.y - 20) + " click 1" +
                          // Should the menu still be open, Escape and a click beside it end the tracking.
                          "; sleep 1; xdotool key Escape mousemove 5 5 click 1";
    int status = -1;
    std::thread clicker([&] { status = std::system(command.c_str()); });
    runUntil([&] { return target->fired > 0; }, 10);
    clicker.join();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(target->fired, 1);
    EXPECT_EQ(popup->indexOfSelectedItem(), 1);
    window->close();
}

// -- Tables on the real display, driven through the X server ---------------------------------------

namespace {

inline constexpr NSStringConstant kRowType{"KRTestRowPboardType"};

class Rows : public NSObject, public NSTableViewDataSource {
    KR_DECLARE_CLASS(Rows, NSObject)
public:
    Rows() = default;
    NSInteger count = 100000;
    id dropped;
    NSInteger dropRow = -1;
    NSInteger numberOfRowsInTableView(NSTableView *) override { return count; }
    id tableViewObjectValueForTableColumn(NSTableView *, NSTableColumn *column, NSInteger row) override {
        return NSString::stringWithFormat("Row %ld %@", static_cast<long>(row), column->identifier());
    }
    bool tableViewWriteRows(NSTableView *, NSArray *rows, NSPasteboard *board) override {
        board->declareTypes(NSArray::arrayWithObjects(kRowType), nullptr);
        return board->setString(rows->objectAtIndex(0)->description(), kRowType);
    }
    NSDragOperation tableViewValidateDrop(NSTableView *, NSDraggingInfo *, NSInteger, NSTableViewDropOperation) override {
        return NSDragOperationCopy;
    }
    bool tableViewAcceptDrop(NSTableView *, NSDraggingInfo *info, NSInteger row, NSTableViewDropOperation) override {
        dropped = info->draggingPasteboard()->stringForType(kRowType);
        dropRow = row;
        return true;
    }
};
KR_DEFINE_CLASS(Rows, NSObject)

struct TableWindow {
    Ref<NSWindow> window;
    Ref<NSScrollView> scroll;
    Ref<NSTableView> table;
};

TableWindow buildTable(NSRect frame, const char *title, Rows *rows) {
    TableWindow t;
    t.window = makeRef<NSWindow>(frame, NSTitledWindowMask, NSBackingStoreBuffered, false);
    t.window->setTitle(NSString::stringWithUTF8String(title));
    t.scroll = makeRef<NSScrollView>(NSMakeRect(0, 0, frame.size.width, frame.size.height));
    t.scroll->setHasVerticalScroller(true);
    t.table = makeRef<NSTableView>(NSMakeRect(0, 0, frame.size.width - 15, frame.size.height));
    for (const char *name : {"a", "b"}) {
        auto column = makeRef<NSTableColumn>(NSString::stringWithUTF8String(name));
        column->setWidth(150);
        t.table->addTableColumn(column);
    }
    t.scroll->setDocumentView(t.table);
    t.scroll->setVerticalLineScroll(t.table->rowHeight() + t.table->intercellSpacing().height);
    t.table->setDataSource(rows);
    t.window->setContentView(t.scroll);
    t.window->makeKeyAndOrderFront(nullptr);
    t.window->display();
    return t;
}

// The X window id of the window titled `title` ("" when there is none).
std::string xWindow(const std::string &title) {
    std::string command = "xdotool search --sync --name '^" + title + "$' | head -1";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return "";
    char id[64] = {0};
    bool found = std::fgets(id, sizeof id, pipe) != nullptr;
    pclose(pipe);
    std::string windowId(found ? id : "");
    windowId.erase(windowId.find_last_not_of(" \n") + 1);
    return windowId;
}

// Runs xdotool with `actions`; in the background when the kit must handle
// the events meanwhile (a drag's tracking loop).
bool xdotool(const std::string &actions, bool background = false) {
    return std::system(("xdotool " + actions + (background ? " &" : "")).c_str()) == 0;
}

}  // namespace

TEST_F(RealDisplayTest, HundredThousandRowTableScrollsByTheWheelAsOnTheVirtualScreen) {
    auto rows = makeRef<Rows>();
    TableWindow real = buildTable(NSMakeRect(100, 100, 400, 300), "Big table", rows.get());
    runUntil([] { return false; }, 0.3);
    std::string big = xWindow("Big table");
    ASSERT_FALSE(big.empty()) << "xdotool finds no window";
    ASSERT_TRUE(xdotool("mousemove --sync --window " + big + " 200 150 click --repeat 5 --delay 20 5"));
    NSClipView *clip = real.scroll->contentView();
    EXPECT_TRUE(runUntil([&] { return clip->bounds().origin.y == 5 * 19; }, 5)) << clip->bounds().origin.y;
    runUntil([] { return false; }, 0.3);
    CGImageRef shown = KRWindowServer::shared()->copyWindowImage(real.window.get());
    ASSERT_NE(shown, nullptr);
    real.window->close();
    real = TableWindow{};

    NSApplication::resetSharedApplication();
    KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(1024, 768), 1));
    NSApplication::sharedApplication();
    TableWindow virt = buildTable(NSMakeRect(100, 100, 400, 300), "Big table", rows.get());
    virt.scroll->contentView()->scrollToPoint(NSMakePoint(0, 5 * 19));
    virt.window->display();
    CGImageRef reference = virt.window->copyBackingImage();
    expectNearlyEqualAndRelease(shown, reference);
}

TEST_F(RealDisplayTest, RowDraggedBetweenTwoWindowsThroughTheXServer) {
    auto source = makeRef<Rows>(), destination = makeRef<Rows>();
    destination->count = 10;
    TableWindow from = buildTable(NSMakeRect(50, 300, 320, 200), "Drag source", source.get());
    TableWindow to = buildTable(NSMakeRect(450, 300, 320, 200), "Drag target", destination.get());
    to.table->registerForDraggedTypes(NSArray::arrayWithObjects(kRowType));
    runUntil([] { return false; }, 0.3);
    // Row 3 of the source (y down in the window: title bar, header, rows of 19).
    int y = static_cast<int>(NSWindow::titleBarHeight() + NSTableHeaderView::defaultHeight()) + 3 * 19 + 9;
    std::string a = xWindow("Drag source"), b = xWindow("Drag target");
    ASSERT_FALSE(a.empty() || b.empty()) << "xdotool finds no window";
    std::string at = " " + std::to_string(y);
    ASSERT_TRUE(xdotool("mousemove --sync --window " + a + " 100" + at + " click 1"));
    ASSERT_TRUE(runUntil([&] { return from.table->selectedRow() == 3; }, 3));
    // After the double-click interval (so that this press is not a double
    // click): press on the row, move past the drag threshold, over to the
    // other window's rows, and let go.
    ASSERT_TRUE(xdotool("sleep 0.7 mousemove --window " + a + " 100" + at + " mousedown 1 sleep 0.1 mousemove --window " + a +
                            " 130" + at + " sleep 0.1 mousemove --window " + b + " 100 60 sleep 0.1 mousemove --window " +
                            b + " 101 60 sleep 0.1 mouseup 1",
                        true));
    EXPECT_TRUE(runUntil([&] { return destination->dropped.get() != nullptr; }, 5));
    ASSERT_TRUE(destination->dropped);
    EXPECT_TRUE(kr_cast<NSString>(destination->dropped)->isEqualToString("3"_ns));
    EXPECT_GE(destination->dropRow, 0);
    from.window->close();
    to.window->close();
}

namespace {
class BlueGLView : public NSOpenGLView {
public:
    using NSOpenGLView::NSOpenGLView;
    void drawRect(NSRect) override {
        NSOpenGLContext *context = openGLContext();
        if (!context) return;
        context->makeCurrentContext();
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        context->flushBuffer();
    }
};
}  // namespace

TEST_F(RealDisplayTest, AnOpenGLViewClearedToBlueIsBlueOnTheXServer) {
    auto window = makeRef<NSWindow>(NSMakeRect(200, 200, 240, 160), NSTitledWindowMask, NSBackingStoreBuffered, false);
    window->setTitle("GL"_ns);
    auto gl = makeRef<BlueGLView>(NSMakeRect(40, 30, 100, 60));
    window->contentView()->addSubview(gl);
    window->makeKeyAndOrderFront(nullptr);
    window->display();
    ASSERT_TRUE(gl->openGLContext()) << "EGL (Mesa surfaceless) is required";
    runUntil([] { return false; }, 0.3);
    CGImageRef shown = KRWindowServer::shared()->copyWindowImage(window.get());
    ASSERT_NE(shown, nullptr);
    NSPoint centre = gl->convertPointToView(NSMakePoint(50, 30), nullptr);
    uint8_t argb[4] = {};
    size_t h = CGImageGetHeight(shown);
    ASSERT_TRUE(KRImageGetPixelARGB(shown, static_cast<size_t>(centre.x), h - 1 - static_cast<size_t>(centre.y), argb));
    EXPECT_EQ(argb[1], 0);
    EXPECT_EQ(argb[2], 0);
    EXPECT_EQ(argb[3], 255);
    CGImageRelease(shown);
    window->close();
}

// A tool tip through the X server: the pointer moved over a view by xdotool
// rests there, and the tip window comes after the delay (real clock).
TEST_F(RealDisplayTest, ThePointerRestingOnAViewShowsItsToolTip) {
    ASSERT_EQ(std::system("command -v xdotool > /dev/null"), 0) << "xdotool is missing (tools/install-deps)";
    auto window = makeRef<NSWindow>(NSMakeRect(150, 250, 300, 150), NSTitledWindowMask, NSBackingStoreBuffered, false);
    window->setTitle("Tips"_ns);
    auto view = makeRef<NSView>(NSMakeRect(40, 30, 200, 80));
    view->setToolTip("Resting here"_ns);
    window->contentView()->addSubview(view);
    window->makeKeyAndOrderFront(nullptr);
    window->display();
    NSPoint centre = window->convertBaseToScreen(view->convertPointToView(NSMakePoint(100, 40), nullptr));
    CGFloat top = NSMaxY(NSScreen::mainScreen()->frame());
    std::string command = "sleep 0.5; xdotool mousemove " + std::to_string(static_cast<int>(centre.x)) + " " +
                          std::to_string(static_cast<int>(top - centre.y - 10)) + " sleep 0.2 mousemove " +
                          std::to_string(static_cast<int>(centre.x)) + " " + std::to_string(static_cast<int>(top - centre.y));
    int status = -1;
    std::thread mover([&] { status = std::system(command.c_str()); });
    bool shown = runUntil([] { return KRHelpTags::shownWindow() && KRHelpTags::shownWindow()->isVisible(); }, 6);
    mover.join();
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(KRHelpTags::shownWindow()->text()->isEqualToString("Resting here"_ns));
    window->close();
    EXPECT_FALSE(KRHelpTags::shownWindow()) << "the window going hides its tip";
}
