// The keyboard: Tab and Shift-Tab walk the key views with a focus ring on the
// focused control; typing in a text field is one undo step named "Typing"
// that Command-Z takes back and Command-Shift-Z brings again.
#include "KitTestSupport.h"
#include "platform/AppKit/KRKitDrawing.h"

#include <cmath>

using namespace krtest;

class KeyViewUndoTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        window = makeWindow(NSMakeRect(100, 300, 400, 200));
        field = makeRef<NSTextField>(NSMakeRect(20, 150, 150, 22));
        popup = makeRef<NSPopUpButton>(NSMakeRect(20, 110, 150, 22));
        popup->addItemsWithTitles(NSArray::arrayWithObjects("One"_ns, "Two"_ns));
        search = makeRef<NSSearchField>(NSMakeRect(20, 70, 150, 22));
        auto label = NSTextField::labelWithString("not a key view"_ns);
        for (const Ref<NSView> &v : std::vector<Ref<NSView>>{field, label, popup, search})
            window->contentView()->addSubview(v);
        window->makeFirstResponder(field.get());
        drain();
    }
    void tab(bool back = false) { mScreen->key("\t", KRKeyCodeTab, back ? static_cast<unsigned long>(NSShiftKeyMask) : 0UL); }
    NSResponder *focus() const { return window->firstResponder(); }
    Ref<NSMenuItem> validated(const char *action) {
        auto item = makeRef<NSMenuItem>("?"_ns, SEL(action), ""_ns);
        item->setEnabled(window->validateMenuItem(item.get()));
        return item;
    }
    Ref<NSWindow> window;
    Ref<NSTextField> field;
    Ref<NSPopUpButton> popup;
    Ref<NSSearchField> search;
};

TEST_F(KeyViewUndoTest, TabAndShiftTabWalkTextFieldPopUpAndSearchField) {
    ASSERT_EQ(focus(), field.get());
    NSResponder *forward[] = {popup.get(), search.get(), field.get()};
    for (NSResponder *expected : forward) {
        tab();
        drain();
        EXPECT_EQ(focus(), expected);
    }
    NSResponder *backward[] = {search.get(), popup.get(), field.get()};
    for (NSResponder *expected : backward) {
        tab(true);
        drain();
        EXPECT_EQ(focus(), expected);
    }
}

TEST_F(KeyViewUndoTest, TheFocusedPopUpShowsARing) {
    NSPoint edge = popup->convertPointToView(NSMakePoint(NSMidX(popup->bounds()), 0.5), nullptr);
    std::vector<uint8_t> accent = [] {
        CGFloat r, g, b, a;
        kr::look::accent()->colorUsingColorSpaceName("NSCalibratedRGBColorSpace"_ns)->getRed(&r, &g, &b, &a);
        return std::vector<uint8_t>{255, static_cast<uint8_t>(std::lround(r * 255)),
                                    static_cast<uint8_t>(std::lround(g * 255)),
                                    static_cast<uint8_t>(std::lround(b * 255))};
    }();
    EXPECT_NE(pixel(window.get(), edge), accent) << "no ring before";
    tab();
    drain();
    ASSERT_EQ(focus(), popup.get());
    EXPECT_EQ(pixel(window.get(), edge), accent);
    tab();
    drain();
    EXPECT_NE(pixel(window.get(), edge), accent) << "the ring goes with the focus";
}

TEST_F(KeyViewUndoTest, TypingIsOneUndoStepTitledTyping) {
    EXPECT_FALSE(validated("undo:")->isEnabled());
    EXPECT_TRUE(validated("undo:")->title()->isEqualToString("Undo"_ns));
    mScreen->type("abc");
    drain();
    EXPECT_TRUE(field->displayedString()->isEqualToString("abc"_ns));
    Ref<NSMenuItem> undo = validated("undo:");
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_TRUE(undo->title()->isEqualToString("Undo Typing"_ns)) << undo->title()->UTF8String();
    mScreen->key("z", 0, NSCommandKeyMask);
    drain();
    EXPECT_TRUE(field->displayedString()->isEqualToString(""_ns)) << field->displayedString()->UTF8String();
    EXPECT_FALSE(validated("undo:")->isEnabled());
    Ref<NSMenuItem> redo = validated("redo:");
    EXPECT_TRUE(redo->isEnabled());
    EXPECT_TRUE(redo->title()->isEqualToString("Redo Typing"_ns));
    mScreen->key("z", 0, NSCommandKeyMask | NSShiftKeyMask);
    drain();
    EXPECT_TRUE(field->displayedString()->isEqualToString("abc"_ns));
}

TEST_F(KeyViewUndoTest, MenuItemsOfTheUndoActionsAreValidatedThroughTheChain) {
    mScreen->type("x");
    drain();
    auto menu = makeRef<NSMenu>("Edit"_ns);
    auto undo = menu->addItemWithTitle("Undo"_ns, SEL("undo:"), "z"_ns);
    auto close = menu->addItemWithTitle("Close"_ns, SEL("performClose:"), "w"_ns);
    menu->update();
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_TRUE(undo->title()->isEqualToString("Undo Typing"_ns));
    EXPECT_TRUE(close->isEnabled());
    // A field whose cell does not allow undo registers nothing.
    window->undoManager()->removeAllActions();
    field->textFieldCell()->setAllowsUndo(false);
    mScreen->type("y");
    drain();
    EXPECT_FALSE(window->undoManager()->canUndo());
}

TEST_F(KeyViewUndoTest, ResponderUndoManagerIsTheWindowsOrTheDelegates) {
    EXPECT_EQ(field->undoManager(), window->undoManager());
    struct Delegate : NSObject, NSWindowDelegate {
        Ref<NSUndoManager> own = makeRef<NSUndoManager>();
        NSUndoManager *windowWillReturnUndoManager(NSWindow *) override { return own.get(); }
    };
    auto delegate = makeRef<Delegate>();
    window->setDelegate(delegate.get());
    EXPECT_EQ(field->undoManager(), delegate->own.get());
    window->setDelegate(nullptr);
    auto loose = makeRef<NSView>(NSMakeRect(0, 0, 10, 10));
    EXPECT_EQ(loose->undoManager(), nullptr);
}
