// The text view's drags, by real mouse events on the virtual screen: its
// selected text moved or (Option) copied within it, dropped on itself or
// outside, undone; strings dragged in from another view; the caret that shows
// where a drop lands. Points on the text come from pango's own measure of the
// same text (DejaVu Sans 12, the view's font), the line fragment padding (5)
// before it.
#include "KitTestSupport.h"

#include "tests/fixtures/PangoMeasure.h"

using namespace krtest;

namespace {

CGFloat widthOf(const char *text) { return pangoTextSize(text).width; }

// Drags a string from a press on it; hears how the drag ended.
class StringSource : public NSView, public NSDraggingSource {
public:
    using NSView::NSView;
    void mouseDown(NSEvent *event) override {
        auto board = NSPasteboard::pasteboardWithName(NSDragPboard);
        board->declareTypes(NSArray::arrayWithObjects(NSStringPboardType), nullptr);
        board->setString(text, NSStringPboardType);
        dragImage(nullptr, NSMakePoint(5, 5), NSZeroSize, event, board, this, true);
    }
    void draggedImageEndedAt(NSImage *, NSPoint, NSDragOperation op) override { operation = op; }
    Ref<NSString> text = "new "_ns;
    NSDragOperation operation = NSDragOperationNone;
};

}  // namespace

class TextViewDragTest : public TextViewKitTest {
protected:
    void SetUp() override {
        TextViewKitTest::SetUp();
        text->setString("hello world"_ns);
        drain();
    }
    // The screen point of a point of the text view (flipped, view coordinates).
    NSPoint screenPoint(NSPoint p) { return window->convertBaseToScreen(text->convertPointToView(p, nullptr)); }
    // On the first line, half a point after the first `prefix` characters.
    NSPoint after(const char *prefix) { return NSMakePoint(5 + widthOf(prefix) + 0.5f, pangoTextSize("X").height / 2); }
    // Presses at a point, drags through a point 6 to the right of it and
    // releases at the drop point, the modifier keys held while dragging.
    void drag(NSPoint from, NSPoint to, unsigned long modifiers = 0) {
        mScreen->mouseDown(screenPoint(from));
        mScreen->mouseMove(screenPoint(NSMakePoint(from.x + 6, from.y)), true, modifiers);
        mScreen->mouseMove(screenPoint(to), true, modifiers);
        mScreen->mouseUp(screenPoint(to), modifiers);
        drain();
    }
};

// "hello world" with a selection, pressed on a selected glyph (half a point
// into it) and dropped before a character: the text and selection after.
TEST_F(TextViewDragTest, TheSelectionMovesOrCopiesWhereItIsDropped) {
    struct Case {
        const char *what;
        NSRange selection;
        const char *press;  // the press lands just after these characters
        const char *drop;   // dropped just after these
        unsigned long modifiers;
        const char *text;
        NSRange selected;
    };
    const Case cases[] = {
        {"moved forward", {0, 5}, "h", "hello wor", 0, " worhellold", {4, 5}},
        {"copied with Option", {0, 5}, "h", "hello wor", NSAlternateKeyMask, "hello worhellold", {9, 5}},
        {"moved back to the start", {6, 5}, "hello wo", "", 0, "worldhello ", {0, 5}},
        {"moved to the end", {0, 6}, "hel", "hello world", 0, "worldhello ", {5, 6}},
        {"dropped on itself", {0, 5}, "h", "hel", 0, "hello world", {0, 5}},
        {"copied onto itself", {0, 5}, "h", "hel", NSAlternateKeyMask, "hello world", {0, 5}},
        {"copied onto its first glyph", {0, 5}, "h", "", NSAlternateKeyMask, "hello world", {0, 5}},
        {"moved beside itself", {0, 5}, "h", "hello", 0, "hello world", {0, 5}},
        {"copied beside itself", {0, 5}, "h", "hello", NSAlternateKeyMask, "hellohello world", {5, 5}},
    };
    KRSetPasteboardString("kept"_ns);
    for (const Case &c : cases) {
        text->setString("hello world"_ns);
        text->setSelectedRange(c.selection);
        drag(after(c.press), after(c.drop), c.modifiers);
        EXPECT_EQ(str(), c.text) << c.what;
        const NSRange r = text->selectedRange();
        EXPECT_TRUE(NSEqualRanges(r, c.selected)) << c.what << ": " << r.location << "+" << r.length;
        EXPECT_EQ(kr::toStdString(KRPasteboardString()), "kept") << c.what << ": the general pasteboard is left alone";
    }
}

TEST_F(TextViewDragTest, ADropOutsideTheViewChangesNothingAndAShortPressPutsTheCaret) {
    text->setSelectedRange(NSMakeRange(0, 5));
    drag(after("h"), NSMakePoint(-10, 10));  // beside the text view, in its window
    EXPECT_EQ(str(), "hello world");
    EXPECT_TRUE(NSEqualRanges(text->selectedRange(), NSMakeRange(0, 5)));
    // Pressed on the selection, moved 3 points and released where it was
    // pressed: the caret goes there.
    const NSPoint press = after("hel");
    mScreen->mouseDown(screenPoint(press));
    mScreen->mouseMove(screenPoint(NSMakePoint(press.x + 3, press.y)), true);
    mScreen->mouseUp(screenPoint(press));
    drain();
    EXPECT_EQ(str(), "hello world");
    const NSRange r = text->selectedRange();
    EXPECT_TRUE(NSEqualRanges(r, NSMakeRange(3, 0))) << r.location << "+" << r.length;
}

TEST_F(TextViewDragTest, AMoveIsOneUndoStepTitledDrag) {
    text->setSelectedRange(NSMakeRange(0, 5));
    drag(after("h"), after("hello"));
    EXPECT_FALSE(text->undoManager()->canUndo()) << "moved beside itself, the text stays as it was";
    drag(after("h"), after("hello wor"));
    ASSERT_EQ(str(), " worhellold");
    auto item = makeRef<NSMenuItem>("?"_ns, SEL("undo:"), ""_ns);
    EXPECT_TRUE(window->validateMenuItem(item.get()));
    EXPECT_EQ(item->title()->UTF8String(), "Undo Drag");
    mScreen->key("z", 0, NSCommandKeyMask);
    drain();
    EXPECT_EQ(str(), "hello world");
    EXPECT_TRUE(NSEqualRanges(text->selectedRange(), NSMakeRange(0, 5)));
    mScreen->key("z", 0, NSCommandKeyMask | NSShiftKeyMask);
    drain();
    EXPECT_EQ(str(), " worhellold");
}

// A string dragged in from another view lands where it is dropped (the
// source hears a copy); an uneditable view takes none.
TEST_F(TextViewDragTest, AStringFromElsewhereIsInsertedAtTheDropPoint) {
    auto source = makeRef<StringSource>(NSMakeRect(330, 20, 40, 40));
    window->contentView()->addSubview(source);
    for (bool editable : {true, false}) {
        text->setString("hello world"_ns);
        text->setEditable(editable);
        mScreen->mouseDown(KRVirtualScreen::screenCenterOfView(source.get()));
        mScreen->mouseMove(screenPoint(after("hello ")), true);
        mScreen->mouseUp(screenPoint(after("hello ")));
        drain();
        EXPECT_EQ(str(), editable ? "hello new world" : "hello world");
        EXPECT_EQ(source->operation, editable ? NSDragOperationCopy : NSDragOperationNone);
        if (editable) {
            EXPECT_TRUE(NSEqualRanges(text->selectedRange(), NSMakeRange(6, 4)));
        }
    }
}

// While the text is dragged over the end of the text a caret shows there;
// once the drag leaves the view it is gone, and the release outside changes
// nothing. The caret is the column at the end of pango's width of the text.
TEST_F(TextViewDragTest, ACaretShowsWhereTheDropWouldLand) {
    text->setSelectedRange(NSMakeRange(0, 5));
    window->display();
    const NSPoint end = NSMakePoint(5 + widthOf("hello world") + 0.5f, pangoTextSize("X").height / 2);
    const NSPoint column = text->convertPointToView(NSMakePoint(std::floor(end.x - 0.5f) + 0.5f, end.y), nullptr);
    auto dark = [&] {
        window->display();
        std::vector<uint8_t> p = pixel(window.get(), column);
        return p[1] < 128 && p[2] < 128 && p[3] < 128;
    };
    ASSERT_FALSE(dark());
    bool duringDrag = false;
    NSPoint outside = screenPoint(NSMakePoint(-10, 10));
    auto check = NSTimer::timerWithTimeInterval(0.05, false, [&](NSTimer *) {
        duringDrag = dark();
        mScreen->mouseMove(outside, true);
        mScreen->mouseUp(outside);
    });
    NSRunLoop::mainRunLoop()->addTimer(check.get(), NSEventTrackingRunLoopMode);
    mScreen->mouseDown(screenPoint(after("h")));
    mScreen->mouseMove(screenPoint(NSMakePoint(after("h").x + 6, end.y)), true);
    mScreen->mouseMove(screenPoint(NSMakePoint(end.x + 2, end.y)), true);
    drain();
    EXPECT_TRUE(duringDrag);
    EXPECT_FALSE(dark());
    EXPECT_EQ(str(), "hello world");
}
