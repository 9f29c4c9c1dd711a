// A text box's primary editor in a window on the real display (SDL2 under
// xvfb-run): keys typed by xdotool through the X server reach the box, which
// takes the typed text as its own and, once it overflows, reports it clipped;
// selected text dragged by xdotool's mouse moves within it, and with Alt (the
// Option key) held a copy goes there.
#include "tests/Book/BookElementFakes.h"
#include "tests/fixtures/RealDisplayDesktop.h"

#include "Book/Elements/KRTextElement.h"
#include "Book/Elements/KRTextElementView.h"

#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/Foundation/KRFileSystem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

// Handles events with the real clock until done() or the seconds pass.
bool runUntil(const std::function<bool()> &done, double seconds) { return fixtures::runEventsUntil(done, seconds); }

// What the page view does for a box under its editor: the element's page
// drawing at the box's corner (the warning badge of clipped text).
struct PageSurface : NSView {
    PageSurface(NSRect frame, KRTextElement *box, NSPoint corner) : NSView(frame), box(box), corner(corner) {}
    void drawRect(NSRect) override {
        box->fillPageContext(NSGraphicsContext::currentContext()->graphicsPort(), nullptr, corner, 1, 1, false, 1);
    }
    KRTextElement *box;
    NSPoint corner;
};

// Reddish pixels of the X server's picture of a screen rectangle (top-left origin).
int redPixelsOnScreen(int x, int y, int w, int h) {
    std::string rgb = book_test::commandOutput("timeout 10 import -window root -crop " + std::to_string(w) + "x" +
                                               std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y) +
                                               " -depth 8 rgb:-");
    if (rgb.size() != size_t(w) * h * 3) return -1;
    int red = 0;
    for (size_t i = 0; i < rgb.size(); i += 3)
        red += uint8_t(rgb[i]) > 160 && uint8_t(rgb[i + 1]) < 110 && uint8_t(rgb[i + 2]) < 110;
    return red;
}

class TextEditorDisplayTest : public fixtures::RealDisplayDesktopTest {
protected:
    TextEditorDisplayTest() : RealDisplayDesktopTest("text-editor-display") {}
};

TEST_F(TextEditorDisplayTest, TypedKeysReachTheBoxAndOverflowClipsIt) {
    FakePage page;
    auto d = book_test::dict({{"Class", book_test::ns("KRTextElement")}, {"X", book_test::num(80)},
                              {"Y", book_test::num(10)}, {"Width", book_test::num(160)},
                              {"Height", book_test::num(20)}, {"Text", book_test::ns("")},
                              {"RequiresUserEdit", NSNumber::numberWithBool(true)}});
    auto box = kr_cast<KRTextElement>(KRPageElement::loadElementFromDict(d, &page, "Test Theme"_ns, nullptr));
    ASSERT_TRUE(box);
    ASSERT_TRUE(box->requiresUserEdit());
    ASSERT_EQ(std::system("command -v import > /dev/null"), 0) << "import (ImageMagick) is missing";
    auto window = makeRef<NSWindow>(NSMakeRect(100, 200, 200, 80), NSTitledWindowMask, NSBackingStoreBuffered, false);
    window->setReleasedWhenClosed(false);
    KRTextElementView *editor = box->textEditor();
    editor->setFrame(NSMakeRect(20, 20, 160, 20));
    auto surface = makeRef<PageSurface>(NSMakeRect(0, 0, 200, 80), box.get(), NSMakePoint(20, 20));
    window->contentView()->addSubview(surface);
    window->contentView()->addSubview(editor);
    window->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(window->makeFirstResponder(editor));
    runUntil([] { return false; }, 0.3);  // the window is mapped

    fixtures::ShellCommands typing("sleep 0.3; xdotool type --delay 30 Hello");
    EXPECT_TRUE(runUntil([&] {
        Ref<NSAttributedString> text = box->attributedString();
        return text && text->string()->isEqualToString("Hello"_ns);
    }, 10));
    EXPECT_EQ(typing.finish(), 0);
    EXPECT_TRUE(box->rawTextType()->isEqualToString("Text"_ns));
    EXPECT_FALSE(box->textIsClipped());
    EXPECT_FALSE(box->requiresUserEdit()) << "the typed text is the user's";
    // The box's top-right 32 x 32 on the screen (the window's y runs up).
    const NSPoint topRight = window->convertBaseToScreen(NSMakePoint(180, 40));
    const int badgeX = int(topRight.x) - 32, badgeY = int(NSMaxY(NSScreen::mainScreen()->frame()) - topRight.y);
    window->display();
    runUntil([] { return false; }, 0.3);
    EXPECT_EQ(redPixelsOnScreen(badgeX, badgeY, 32, 32), 0) << "no badge while the text fits";

    fixtures::ShellCommands more("sleep 0.2; xdotool type --delay 10 \" and a great deal more text than the box holds\"");
    EXPECT_TRUE(runUntil([&] { return box->textIsClipped(); }, 15)) << box->attributedString()->string()->UTF8String();
    EXPECT_EQ(more.finish(), 0);
    window->display();
    EXPECT_TRUE(runUntil([&] { return redPixelsOnScreen(badgeX, badgeY, 32, 32) > 20; }, 5))
        << "the red badge in the box's top-right corner";
    window->orderOut(nullptr);
}

// The X server's point (y down from the screen's top) of a point of a view.
std::string xPointOf(NSView *view, NSPoint p) {
    const NSPoint s = view->window()->convertBaseToScreen(view->convertPointToView(p, nullptr));
    return std::to_string(int(std::lround(s.x))) + " " +
           std::to_string(int(std::lround(NSMaxY(NSScreen::mainScreen()->frame()) - s.y)));
}

TEST_F(TextEditorDisplayTest, SelectedTextDraggedByTheMouseMovesOrWithAltCopies) {
    FakePage page;
    auto d = book_test::dict({{"Class", book_test::ns("KRTextElement")}, {"X", book_test::num(80)},
                              {"Y", book_test::num(10)}, {"Width", book_test::num(260)},
                              {"Height", book_test::num(30)}, {"Text", book_test::ns("")}});
    auto box = kr_cast<KRTextElement>(KRPageElement::loadElementFromDict(d, &page, "Test Theme"_ns, nullptr));
    ASSERT_TRUE(box);
    auto window = makeRef<NSWindow>(NSMakeRect(100, 200, 300, 80), NSTitledWindowMask, NSBackingStoreBuffered, false);
    window->setReleasedWhenClosed(false);
    KRTextElementView *editor = box->textEditor();
    editor->setFrame(NSMakeRect(20, 20, 260, 30));
    window->contentView()->addSubview(editor);
    window->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(window->makeFirstResponder(editor));
    runUntil([] { return false; }, 0.3);  // the window is mapped
    struct Case {
        const char *keys;  // held while dragging
        const char *text;
    } cases[] = {{nullptr, " worldHello"}, {"alt", "Hello worldHello"}};
    for (const Case &c : cases) {
        editor->setString("Hello world"_ns);
        editor->setSelectedRange(NSMakeRange(0, 5));
        // From the middle of "e" to past the end of the line (the end of the text).
        const NSRect e = editor->firstRectForCharacterIndex(1), l = editor->firstRectForCharacterIndex(2);
        const NSPoint from = NSMakePoint((e.origin.x + l.origin.x) / 2, NSMidY(e));
        const NSPoint to = NSMakePoint(NSMaxX(editor->firstRectForCharacterIndex(11)) + 20, NSMidY(e));
        const std::string down = c.keys ? std::string(" keydown ") + c.keys : "";
        const std::string up = c.keys ? std::string(" keyup ") + c.keys : "";
        fixtures::ShellCommands x("sleep 0.2; xdotool mousemove " + xPointOf(editor, from) +
                                  " sleep 0.2 mousedown 1" + down + " sleep 0.2 mousemove " +
                                  xPointOf(editor, NSMakePoint(from.x + 10, from.y)) + " sleep 0.2 mousemove " +
                                  xPointOf(editor, to) + " sleep 0.3 mouseup 1" + up);
        EXPECT_TRUE(runUntil([&] {
            Ref<NSAttributedString> text = box->attributedString();
            return text && text->string()->isEqualToString(NSString::stringWithUTF8String(c.text));
        }, 10)) << (c.keys ? c.keys : "no key") << ": " << editor->string()->UTF8String();
        EXPECT_EQ(x.finish(), 0);
    }
    window->orderOut(nullptr);
}

}  // namespace
