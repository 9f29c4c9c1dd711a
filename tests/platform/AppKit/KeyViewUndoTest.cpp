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

// A next key view set on the field leads Tab past the pop-up to the search
// field and Shift-Tab back; a next key view that cannot take the focus
// (hidden) passes it to the one after it along the chain, and a chain that
// comes round without one leaves Tab to the tree order.
TEST_F(KeyViewUndoTest, TabFollowsTheNextKeyViewsSetOnTheViews) {
    field->setNextKeyView(search.get());
    tab();
    drain();
    EXPECT_EQ(focus(), search.get());
    tab(true);
    drain();
    EXPECT_EQ(focus(), field.get());
    auto extra = makeRef<NSTextField>(NSMakeRect(200, 150, 150, 22));
    window->contentView()->addSubview(extra);
    search->setHidden(true);
    search->setNextKeyView(extra.get());
    tab();
    drain();
    EXPECT_EQ(focus(), extra.get()) << "the hidden search field's own next key view";
    search->setNextKeyView(search.get());  // a chain that leads nowhere: tree order
    window->makeFirstResponder(field.get());
    tab();
    drain();
    EXPECT_EQ(focus(), popup.get());
}

// The controls of the action table, in subview order: Tab visits each one
// that takes the keyboard, passes over the label, the segments and the radio
// matrix (which take clicks only) and a disabled button, and wraps; the
// focused control then takes the keys.
TEST_F(KeyViewUndoTest, TabWalksTheActionTablesControls) {
    auto panel = makeWindow(NSMakeRect(100, 100, 400, 460));
    auto recorder = makeRef<ActionRecorder>();
    auto text = makeRef<NSTextField>(NSMakeRect(20, 420, 150, 22));
    auto push = makeRef<NSButton>(NSMakeRect(20, 390, 100, 24));
    auto check = makeRef<NSButton>(NSMakeRect(20, 360, 100, 24));
    check->setButtonType(NSSwitchButton);
    auto segments = makeRef<NSSegmentedControl>(NSMakeRect(20, 330, 90, 24));
    segments->setSegmentCount(3);
    auto prototype = makeRef<NSButtonCell>();
    prototype->setButtonType(NSRadioButton);
    auto matrix = makeRef<NSMatrix>(NSMakeRect(20, 300, 150, 20), NSRadioModeMatrix, prototype, 1, 3);
    auto slider = makeRef<NSSlider>(NSMakeRect(20, 270, 100, 21));
    slider->setMinValue(0);
    slider->setMaxValue(100);
    auto stepper = makeRef<NSStepper>(NSMakeRect(20, 240, 15, 22));
    auto menu = makeRef<NSPopUpButton>(NSMakeRect(20, 210, 120, 22));
    menu->addItemsWithTitles(NSArray::arrayWithObjects("A"_ns, "B"_ns, "C"_ns));
    auto find = makeRef<NSSearchField>(NSMakeRect(20, 180, 150, 22));
    auto off = makeRef<NSButton>(NSMakeRect(20, 150, 100, 24));
    off->setEnabled(false);
    auto label = NSTextField::labelWithString("label"_ns);
    label->setFrameOrigin(NSMakePoint(20, 120));
    for (const Ref<NSView> &v : std::vector<Ref<NSView>>{text, push, check, label, segments, matrix, slider, stepper,
                                                         menu, find, off})
        panel->contentView()->addSubview(v);
    for (NSControl *c : std::vector<NSControl *>{push.get(), check.get(), slider.get(), stepper.get()}) {
        c->setTarget(recorder.get());
        c->setAction(SEL("fire:"));
    }
    panel->makeFirstResponder(text.get());
    drain();
    ASSERT_EQ(panel->firstResponder(), text.get());
    const std::vector<NSResponder *> forward = {push.get(), check.get(), slider.get(), stepper.get(),
                                                menu.get(), find.get(), text.get()};
    for (size_t i = 0; i < forward.size(); ++i) {
        tab();
        drain();
        EXPECT_EQ(panel->firstResponder(), forward[i]) << "Tab " << i + 1;
    }
    for (size_t i = forward.size() - 1; i-- > 0;) {
        tab(true);
        drain();
        EXPECT_EQ(panel->firstResponder(), forward[i]) << "Shift-Tab to " << i;
    }
    ASSERT_EQ(panel->firstResponder(), push.get());
    // Space presses the focused button; the check box is next and is checked.
    mScreen->key(" ", KRKeyCodeSpace);
    drain();
    EXPECT_EQ(recorder->fired, 1);
    EXPECT_EQ(recorder->lastSender.get(), push.get());
    tab();
    mScreen->key(" ", KRKeyCodeSpace);
    drain();
    EXPECT_EQ(check->state(), NSOnState);
    EXPECT_EQ(recorder->lastSender.get(), check.get());
    // Right arrow moves the focused slider a tenth of its range.
    tab();
    mScreen->key("\xEF\x9C\x83");  // Right arrow (U+F703)
    drain();
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 10);
    EXPECT_EQ(recorder->fired, 3);
    EXPECT_EQ(text->stringValue()->length(), 0u) << "no key reached the text field";
    panel->close();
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
