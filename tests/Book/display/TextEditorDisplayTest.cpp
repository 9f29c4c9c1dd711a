// A text box's primary editor in a window on the real display (SDL2 under
// xvfb-run): keys typed by xdotool through the X server reach the box, which
// takes the typed text as its own and, once it overflows, reports it clipped.
#include "tests/Book/BookElementFakes.h"
#include "tests/fixtures/RealDisplayDesktop.h"

#include "Book/Elements/KRTextElement.h"
#include "Book/Elements/KRTextElementView.h"

#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/Foundation/KRFileSystem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

// Handles events with the real clock until done() or the seconds pass.
bool runUntil(const std::function<bool()> &done, double seconds) { return fixtures::runEventsUntil(done, seconds); }

class TextEditorDisplayTest : public fixtures::RealDisplayDesktopTest {
protected:
    TextEditorDisplayTest() : RealDisplayDesktopTest("text-editor-display") {}
};

TEST_F(TextEditorDisplayTest, TypedKeysReachTheBoxAndOverflowClipsIt) {
    FakePage page;
    auto d = book_test::dict({{"Class", book_test::ns("KRTextElement")}, {"X", book_test::num(80)},
                              {"Y", book_test::num(10)}, {"Width", book_test::num(160)},
                              {"Height", book_test::num(20)}, {"Text", book_test::ns("")}});
    auto box = kr_cast<KRTextElement>(KRPageElement::loadElementFromDict(d, &page, "Test Theme"_ns, nullptr));
    ASSERT_TRUE(box);
    auto window = makeRef<NSWindow>(NSMakeRect(100, 200, 200, 80), NSTitledWindowMask, NSBackingStoreBuffered, false);
    window->setReleasedWhenClosed(false);
    KRTextElementView *editor = box->textEditor();
    editor->setFrame(NSMakeRect(20, 20, 160, 20));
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

    fixtures::ShellCommands more("sleep 0.2; xdotool type --delay 10 \" and a great deal more text than the box holds\"");
    EXPECT_TRUE(runUntil([&] { return box->textIsClipped(); }, 15)) << box->attributedString()->string()->UTF8String();
    EXPECT_EQ(more.finish(), 0);
    window->orderOut(nullptr);
}

}  // namespace
