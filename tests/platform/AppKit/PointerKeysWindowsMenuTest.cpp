// The one-way resize cursors, the held mouse buttons and keys as the display
// knows them, and the application's Window menu.
#include "KitTestSupport.h"

using namespace krtest;

namespace {

// Records the key codes of the key downs it takes.
class KeyView : public NSView {
    KR_DECLARE_CLASS(KeyView, NSView)
public:
    KeyView() = default;
    explicit KeyView(NSRect frame) : NSView(frame) {}
    bool acceptsFirstResponder() const override { return true; }
    void keyDown(NSEvent *e) override {
        codes.push_back(e->keyCode());
        heldWhenTaken.push_back(KRKeyIsDown(e->keyCode()));
    }
    std::vector<unsigned short> codes;
    std::vector<bool> heldWhenTaken;
};
KR_DEFINE_CLASS(KeyView, NSView)

using PointerKeysWindowsMenuTest = KitTest;

}  // namespace

TEST_F(PointerKeysWindowsMenuTest, OneWayResizeCursorsAreCursorsOfTheirOwn) {
    struct Case {
        NSCursor *cursor;
        KRCursorKind kind;
    } cases[] = {
        {NSCursor::resizeUpCursor(), KRCursorKind::ResizeUp},
        {NSCursor::resizeDownCursor(), KRCursorKind::ResizeDown},
        {NSCursor::resizeLeftCursor(), KRCursorKind::ResizeLeft},
        {NSCursor::resizeRightCursor(), KRCursorKind::ResizeRight},
    };
    for (const Case &c : cases) {
        ASSERT_NE(c.cursor, nullptr);
        EXPECT_EQ(c.cursor->kind(), c.kind);
        c.cursor->set();
        EXPECT_EQ(NSCursor::currentCursor(), c.cursor);
    }
    EXPECT_EQ(NSCursor::resizeUpCursor(), NSCursor::resizeUpCursor());
    EXPECT_NE(NSCursor::resizeUpCursor(), NSCursor::resizeUpDownCursor());
    EXPECT_NE(NSCursor::resizeLeftCursor(), NSCursor::resizeLeftRightCursor());
    // Pushed and popped like the others.
    NSCursor::resizeUpDownCursor()->set();
    NSCursor::resizeDownCursor()->push();
    EXPECT_EQ(NSCursor::currentCursor(), NSCursor::resizeDownCursor());
    NSCursor::pop();
    EXPECT_EQ(NSCursor::currentCursor(), NSCursor::resizeUpDownCursor());
    NSCursor::arrowCursor()->set();
}

TEST_F(PointerKeysWindowsMenuTest, PressedMouseButtonsFollowTheButtonNotTheQueue) {
    auto w = makeWindow();
    NSPoint p = NSMakePoint(200, 150);
    EXPECT_EQ(NSEvent::pressedMouseButtons(), 0u);
    mScreen->mouseDown(p);
    EXPECT_EQ(NSEvent::pressedMouseButtons(), 1u) << "held before the event is handled";
    drain();
    EXPECT_EQ(NSEvent::pressedMouseButtons(), 1u);
    mScreen->mouseMove(NSMakePoint(210, 150), true);
    EXPECT_EQ(NSEvent::pressedMouseButtons(), 1u);
    mScreen->mouseUp(p);
    EXPECT_EQ(NSEvent::pressedMouseButtons(), 0u);
    drain();
    // A release the program never hears of: no mouse-up is queued, yet the
    // button is up.
    mScreen->mouseDown(p);
    drain();
    mScreen->loseMouseUp();
    EXPECT_EQ(NSEvent::pressedMouseButtons(), 0u);
    EXPECT_FALSE(NSApp->nextEventMatchingMask(NSLeftMouseUpMask, KRClock::current().now() - 1, NSDefaultRunLoopMode,
                                              true));
    w->close();
}

TEST_F(PointerKeysWindowsMenuTest, HeldKeysAreKnownByTheirOldKeyCodes) {
    EXPECT_EQ(KRKeyCodePageUp, 116);
    EXPECT_EQ(KRKeyCodePageDown, 121);
    auto w = makeWindow();
    auto view = makeRef<KeyView>(NSMakeRect(0, 0, 100, 100));
    w->contentView()->addSubview(view);
    w->makeFirstResponder(view.get());
    const std::string pageDown = "\xEF\x9C\xAD";  // U+F72D
    const std::string pageUp = "\xEF\x9C\xAC";    // U+F72C
    mScreen->pressKey(pageDown, KRKeyCodePageDown);
    EXPECT_TRUE(KRKeyIsDown(121));
    EXPECT_FALSE(KRKeyIsDown(116));
    mScreen->pressKey(pageUp, KRKeyCodePageUp);
    EXPECT_TRUE(KRKeyIsDown(116));
    drain();
    mScreen->releaseKey(pageDown, KRKeyCodePageDown);
    EXPECT_FALSE(KRKeyIsDown(121));
    EXPECT_TRUE(KRKeyIsDown(116));
    mScreen->releaseKey(pageUp, KRKeyCodePageUp);
    EXPECT_FALSE(KRKeyIsDown(116));
    // A whole key press leaves nothing held.
    mScreen->key("", KRKeyCodeDownArrow);
    EXPECT_FALSE(KRKeyIsDown(KRKeyCodeDownArrow));
    drain();
    EXPECT_EQ(view->codes, (std::vector<unsigned short>{121, 116, KRKeyCodeDownArrow}));
    EXPECT_EQ(view->heldWhenTaken, (std::vector<bool>{true, true, false}));
    EXPECT_FALSE(KRKeyIsDown(0));
    w->close();
}

TEST_F(PointerKeysWindowsMenuTest, WindowsMenuHasAnItemPerWindowThatAsked) {
    auto menu = makeRef<NSMenu>("Window"_ns);
    menu->addItemWithTitle("Minimize"_ns, SEL("performMiniaturize:"), "m"_ns);
    // Without a Window menu nothing is kept.
    auto early = makeWindow(NSMakeRect(500, 100, 200, 100));
    NSApp->changeWindowsItem(early.get(), "Early"_ns, false);
    NSApp->setWindowsMenu(menu);
    EXPECT_EQ(NSApp->windowsMenu(), menu.get());
    EXPECT_EQ(menu->numberOfItems(), 1);

    auto photos = makeWindow(NSMakeRect(100, 100, 200, 100));
    auto other = makeWindow(NSMakeRect(100, 400, 200, 100));
    struct Case {
        NSWindow *window;
        const char *title;
        bool filename;
        NSInteger count;
        const char *shown;  // the window's item's title
    } cases[] = {
        {photos.get(), "Library", false, 2, "Library"},
        {photos.get(), "Summer Trip", false, 2, "Summer Trip"},  // retitled, not added
        {other.get(), "/data/Pictures/Kestro Library.kestrolibrary", true, 3, "Kestro Library.kestrolibrary"},
        {other.get(), "", false, 3, ""},
    };
    for (const Case &c : cases) {
        NSApp->changeWindowsItem(c.window, NSString::stringWithUTF8String(c.title), c.filename);
        EXPECT_EQ(menu->numberOfItems(), c.count) << c.title;
        NSMenuItem *item = menu->itemWithTag(c.window->windowNumber());
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->title()->UTF8String(), c.shown);
        EXPECT_EQ(item->target(), c.window);
    }
    EXPECT_EQ(menu->itemAtIndex(0)->title()->UTF8String(), "Minimize") << "the menu's own items stay";
    // Choosing an item brings its window to the front.
    ASSERT_TRUE(other->isKeyWindow());
    menu->performActionForItemAtIndex(menu->indexOfItemWithTag(photos->windowNumber()));
    drain();
    EXPECT_TRUE(photos->isKeyWindow());
    // Closed or destroyed windows leave the menu.
    photos->close();
    EXPECT_EQ(menu->numberOfItems(), 2);
    EXPECT_EQ(menu->itemWithTag(photos->windowNumber()), nullptr);
    NSInteger otherNumber = other->windowNumber();
    other->orderOut(nullptr);
    EXPECT_EQ(menu->numberOfItems(), 2) << "ordered out is not closed";
    KRWeak<NSWindow> gone(other.get());
    other = nullptr;
    drain();  // the application lets go of it at the end of the pass
    ASSERT_EQ(gone.get(), nullptr);
    EXPECT_EQ(menu->numberOfItems(), 1);
    EXPECT_EQ(menu->itemWithTag(otherNumber), nullptr);
    NSApp->changeWindowsItem(nullptr, "Nobody"_ns, false);
    EXPECT_EQ(menu->numberOfItems(), 1);
    early->close();
}
