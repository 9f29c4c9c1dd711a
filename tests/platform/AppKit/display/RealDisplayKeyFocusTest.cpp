// Keys pressed on the X display (xdotool) reach the key window after the
// program moved the keyboard among its windows: after a sheet's pop-up item
// chosen by pressing on the pop-up, dragging to the item and letting go (its
// menu window comes and goes within a moment), and after the key window was
// ordered out and another one made key (as the full-screen editor's window
// when it is left), and after the window system focused a window whose sheet
// is up. Escape then presses the key window's Cancel.
#include "XDisplaySupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using xdisplay::runUntil;

class EscapeCounter : public NSObject {
    KR_DECLARE_CLASS(EscapeCounter, NSObject)
public:
    EscapeCounter() = default;
    int cancelled = 0;
    void cancel(const id &) { ++cancelled; }
};
KR_DEFINE_CLASS(EscapeCounter, NSObject)
KR_METHODS(EscapeCounter) { cls.addMethod("cancel:", &EscapeCounter::cancel); }

// A titled window whose Cancel answers Escape.
Ref<NSWindow> windowWithCancel(NSRect frame, EscapeCounter *counter) {
    auto window = makeRef<NSWindow>(frame, NSTitledWindowMask, NSBackingStoreBuffered, false);
    window->setBackgroundColor(NSColor::whiteColor());
    auto cancel = makeRef<NSButton>(NSMakeRect(frame.size.width - 110, 12, 90, 28));
    cancel->setTitle("Cancel"_ns);
    cancel->setKeyEquivalent("\x1b"_ns);
    cancel->setTarget(counter);
    cancel->setAction(SEL("cancel:"));
    window->contentView()->addSubview(cancel);
    return window;
}

class RealDisplayKeyFocusTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(std::system("command -v xdotool > /dev/null"), 0) << "xdotool is missing (tools/install-deps)";
        ASSERT_NO_FATAL_FAILURE(fixtures::installRealDisplay());
        document = windowWithCancel(NSMakeRect(100, 300, 420, 260), &*documentCancel);
        document->setTitle("Document"_ns);
        document->makeKeyAndOrderFront(nullptr);
        document->display();
        runUntil([] { return false; }, 0.3);
    }
    void TearDown() override {
        for (NSWindow *w : {sheet.get(), front.get(), document.get()})
            if (w) w->close();
        fixtures::restoreVirtualScreen();
    }
    // xdotool's commands beside the kit's events, then Escape: true when
    // `pressed` counts it within the deadline.
    bool escapeAfter(const std::string &commands, EscapeCounter *pressed) {
        fixtures::ShellCommands x("xdotool " + commands + " sleep 0.5 key Escape");
        const bool reached = runUntil([&] { return pressed->cancelled > 0; }, 8);
        EXPECT_EQ(x.finish(), 0);
        return reached;
    }
    Ref<EscapeCounter> documentCancel = makeRef<EscapeCounter>(), sheetCancel = makeRef<EscapeCounter>();
    Ref<NSWindow> document, sheet, front;
};

TEST_F(RealDisplayKeyFocusTest, EscapeReachesTheSheetAfterItsPopUpWasChosenByDragging) {
    sheet = windowWithCancel(NSMakeRect(0, 0, 300, 140), sheetCancel.get());
    auto popup = makeRef<NSPopUpButton>(NSMakeRect(20, 90, 200, 24), false);
    popup->addItemsWithTitles(NSArray::arrayWithObjects("Postcards"_ns, "Greeting Cards"_ns));
    sheet->contentView()->addSubview(popup);
    NSApp->beginSheet(sheet.get(), document.get(), nullptr, SEL(), nullptr);
    sheet->display();
    runUntil([] { return false; }, 0.5);
    ASSERT_TRUE(sheet->isKeyWindow());
    // The menu opens with the chosen item over the button, rows 20 high:
    // pressed there, let go over the second item.
    const NSPoint centre = NSMakePoint(NSMidX(popup->bounds()), NSMidY(popup->bounds()));
    const std::string press = fixtures::xScreenPoint(popup.get(), centre);
    const std::string second = fixtures::xScreenPoint(popup.get(), NSMakePoint(centre.x, centre.y + (popup->isFlipped() ? 20 : -20)));
    EXPECT_TRUE(escapeAfter("mousemove " + press + " sleep 0.2 mousedown 1 mousemove " + second + " mouseup 1",
                            sheetCancel.get()))
        << "Escape after the pop-up's choice presses the sheet's Cancel";
    EXPECT_EQ(popup->indexOfSelectedItem(), 1);
    EXPECT_EQ(documentCancel->cancelled, 0);
    NSApp->endSheet(sheet.get(), 0);
    sheet->orderOut(nullptr);
}

// A window manager gives the document window the keyboard when it is
// clicked (xdotool's windowfocus does as it does): its sheet stays key.
TEST_F(RealDisplayKeyFocusTest, EscapeReachesTheSheetAfterTheWindowSystemFocusedItsDocument) {
    sheet = windowWithCancel(NSMakeRect(0, 0, 300, 140), sheetCancel.get());
    NSApp->beginSheet(sheet.get(), document.get(), nullptr, SEL(), nullptr);
    sheet->display();
    runUntil([] { return false; }, 0.5);
    ASSERT_TRUE(sheet->isKeyWindow());
    const unsigned long documentX = xdisplay::xWindowOf(xdisplay::sdlWindowTitled("Document"));
    ASSERT_NE(documentX, 0u);
    EXPECT_TRUE(escapeAfter("windowfocus " + std::to_string(documentX), sheetCancel.get()))
        << "Escape presses the sheet's Cancel";
    EXPECT_TRUE(sheet->isKeyWindow());
    EXPECT_EQ(documentCancel->cancelled, 0);
    NSApp->endSheet(sheet.get(), 0);
    sheet->orderOut(nullptr);
}

TEST_F(RealDisplayKeyFocusTest, EscapeReachesTheWindowMadeKeyAsTheKeyWindowGoes) {
    auto frontCancel = makeRef<EscapeCounter>();
    front = windowWithCancel(NSMakeRect(200, 200, 360, 200), frontCancel.get());
    front->setTitle("Front"_ns);
    front->makeKeyAndOrderFront(nullptr);
    front->display();
    runUntil([] { return false; }, 0.5);
    ASSERT_TRUE(front->isKeyWindow());
    front->orderOut(nullptr);
    document->makeKeyWindow();
    EXPECT_TRUE(escapeAfter("sleep 0.3", documentCancel.get())) << "Escape presses the document's Cancel";
    EXPECT_EQ(frontCancel->cancelled, 0);
}

}  // namespace
