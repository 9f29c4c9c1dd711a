// Text fields edit through their window's one field editor: the cell binds
// it to the field's text and takes the text back at the end; a secure field
// brings an editor of its own that shows bullets; the window's delegate may
// hand out another editor; the field's delegate hears the editor's commands.
#include "KitTestSupport.h"

#include "tests/fixtures/PangoMeasure.h"

using namespace krtest;

namespace {

// Takes the editor's commands it is told to, and records them all.
class CommandDelegate : public NSObject, public NSTextFieldDelegate {
    KR_DECLARE_CLASS(CommandDelegate, NSObject)
public:
    CommandDelegate() = default;
    bool controlTextViewDoCommandBySelector(NSControl *control, const id &textView, SEL command) override {
        commands.push_back(command.name());
        sawEditor = sawEditor || (kr_cast<NSTextField>(control) &&
                                  textView.get() == kr_cast<NSTextField>(control)->currentEditor());
        return swallow == command.name();
    }
    std::string swallow;
    std::vector<std::string> commands;
    bool sawEditor = false;
};
KR_DEFINE_CLASS(CommandDelegate, NSObject)

// A window delegate with a field editor of its own.
class EditorGivingDelegate : public NSObject, public NSWindowDelegate {
    KR_DECLARE_CLASS(EditorGivingDelegate, NSObject)
public:
    EditorGivingDelegate() = default;
    NSResponder *windowWillReturnFieldEditor(NSWindow *, const id &) override { return editor.get(); }
    Ref<NSTextView> editor = makeRef<NSTextView>();
};
KR_DEFINE_CLASS(EditorGivingDelegate, NSObject)

}  // namespace

class FieldEditorTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        window = makeWindow(NSMakeRect(100, 300, 400, 200));
        first = makeRef<NSTextField>(NSMakeRect(20, 150, 200, 22));
        second = makeRef<NSTextField>(NSMakeRect(20, 110, 200, 22));
        second->setStringValue("second"_ns);
        window->contentView()->addSubview(first);
        window->contentView()->addSubview(second);
        window->makeFirstResponder(first.get());
        drain();
    }
    Ref<NSWindow> window;
    Ref<NSTextField> first, second;
};

TEST_F(FieldEditorTest, FieldsShareTheWindowsFieldEditorWhichTheCellBindsAndTakesBackFrom) {
    NSTextView *editor = window->fieldEditor(false, nullptr);
    ASSERT_TRUE(editor) << "the first editing made it";
    EXPECT_TRUE(editor->isFieldEditor());
    EXPECT_EQ(first->currentEditor(), editor);
    EXPECT_EQ(editor->superview(), first.get());
    EXPECT_EQ(window->firstResponder(), first.get()) << "the field keeps the focus";
    mScreen->type("ab");
    drain();
    EXPECT_TRUE(editor->string()->isEqualToString("ab"_ns));
    EXPECT_TRUE(first->stringValue()->isEqualToString("ab"_ns)) << "the getters take the edited text";
    EXPECT_EQ(first->currentEditor(), editor) << "and the editing goes on";
    mScreen->key("\t", KRKeyCodeTab);
    drain();
    EXPECT_TRUE(first->stringValue()->isEqualToString("ab"_ns));
    EXPECT_EQ(first->currentEditor(), nullptr);
    EXPECT_EQ(second->currentEditor(), editor) << "the same editor moves on";
    EXPECT_EQ(editor->superview(), second.get());
    EXPECT_TRUE(editor->string()->isEqualToString("second"_ns));
    EXPECT_EQ(editor->selectedRange(), NSMakeRange(0, 6));
    mScreen->key("\r", KRKeyCodeReturn);
    drain();
    EXPECT_EQ(second->currentEditor(), nullptr);
    EXPECT_EQ(editor->superview(), nullptr);
    EXPECT_EQ(editor->delegate(), nullptr);
}

TEST_F(FieldEditorTest, ClicksInTheEditedTextAreTheFieldsAndPlaceTheEditorsCaret) {
    window->makeFirstResponder(nullptr);
    first->setStringValue("wide text"_ns);
    click(first.get());
    NSTextView *editor = first->currentEditor();
    ASSERT_TRUE(editor);
    NSPoint middle = first->convertPointToView(NSMakePoint(NSMidX(first->bounds()), NSMidY(first->bounds())), nullptr);
    EXPECT_EQ(window->contentView()->hitTest(window->contentView()->convertPoint(middle, nullptr)), first.get());
    EXPECT_EQ(window->firstResponder(), first.get());
    EXPECT_EQ(editor->selectedRange().length, 0u);
    EXPECT_EQ(editor->selectedRange().location, 9u) << "a click past the text puts the caret at its end";
}

TEST_F(FieldEditorTest, TypingStepsEndWithTheEditingAndNeverReachTheNextField) {
    mScreen->type("abc");
    mScreen->key("\t", KRKeyCodeTab);
    mScreen->key("z", 0, NSCommandKeyMask);
    drain();
    EXPECT_TRUE(first->stringValue()->isEqualToString("abc"_ns));
    EXPECT_TRUE(second->displayedString()->isEqualToString("second"_ns)) << second->displayedString()->UTF8String();
}

TEST_F(FieldEditorTest, ASecureFieldsOwnEditorShowsABulletPerCharacterAndRefusesCopying) {
    auto secure = makeRef<NSSecureTextField>(NSMakeRect(20, 70, 200, 22));
    secure->setFont(NSFont::fontWithName("DejaVu Sans"_ns, 12));
    window->contentView()->addSubview(secure);
    window->makeFirstResponder(secure.get());
    drain();
    NSTextView *editor = secure->currentEditor();
    ASSERT_TRUE(editor);
    EXPECT_NE(editor, window->fieldEditor(true, first)) << "not the shared one";
    mScreen->type("pw\xF0\x9F\x94\x91");
    drain();
    EXPECT_TRUE(editor->string()->isEqualToString("pw\U0001F511"_ns));
    CGFloat width = editor->firstRectForCharacterIndex(4).origin.x - editor->firstRectForCharacterIndex(0).origin.x;
    EXPECT_NEAR(width, pangoTextSize("\u2022\u2022\u2022").width, 0.5) << "three bullets";
    KRSetPasteboardString("kept"_ns);
    editor->selectAll(nullptr);
    editor->copy(nullptr);
    EXPECT_TRUE(KRPasteboardString()->isEqualToString("kept"_ns));
}

TEST_F(FieldEditorTest, TheWindowDelegatesEditorIsTheOneFieldsEditWith) {
    auto giver = makeRef<EditorGivingDelegate>();
    window->setDelegate(giver.get());
    window->makeFirstResponder(second.get());
    drain();
    EXPECT_EQ(second->currentEditor(), giver->editor.get());
    EXPECT_TRUE(giver->editor->isFieldEditor());
    EXPECT_TRUE(giver->editor->string()->isEqualToString("second"_ns));
    window->setDelegate(nullptr);
}

TEST_F(FieldEditorTest, TheFieldsDelegateHearsTheEditorsCommandsAndMayTakeThem) {
    auto delegate = makeRef<CommandDelegate>();
    delegate->swallow = "insertNewline:";
    first->setDelegate(delegate.get());
    mScreen->type("x");
    mScreen->key("\r", KRKeyCodeReturn);
    mScreen->key("\x7f", KRKeyCodeDelete);
    drain();
    EXPECT_EQ(delegate->commands, (std::vector<std::string>{"insertNewline:", "deleteBackward:"}));
    EXPECT_TRUE(delegate->sawEditor);
    EXPECT_TRUE(first->isEditing()) << "the delegate took Return";
    EXPECT_EQ(first->displayedString()->length(), 0u) << "the editor deleted";
    first->setDelegate(nullptr);
}

TEST_F(FieldEditorTest, AFieldReleasedWhileEditingLeavesTheEditorToTheNext) {
    NSTextView *editor = first->currentEditor();
    ASSERT_TRUE(editor);
    first->removeFromSuperview();
    first = nullptr;
    mScreen->type("q");
    drain();
    window->makeFirstResponder(second.get());
    drain();
    EXPECT_EQ(second->currentEditor(), editor);
    EXPECT_TRUE(editor->string()->isEqualToString("second"_ns));
}

TEST_F(FieldEditorTest, TheEditorIsNoKeyViewOfItsOwn) {
    ASSERT_TRUE(first->isEditing());
    window->selectNextKeyView(nullptr);
    EXPECT_EQ(window->firstResponder(), second.get()) << "from the edited field straight to the next";
    window->selectPreviousKeyView(nullptr);
    EXPECT_EQ(window->firstResponder(), first.get());
}

TEST_F(FieldEditorTest, AValueSetWhileEditingReplacesTheEditorsTextWithTheCaretAtItsEnd) {
    mScreen->type("ab");
    drain();
    NSTextView *editor = first->currentEditor();
    ASSERT_TRUE(editor);
    first->setStringValue("new text"_ns);
    EXPECT_EQ(first->currentEditor(), editor) << "still edited";
    EXPECT_TRUE(editor->string()->isEqualToString("new text"_ns)) << editor->string()->UTF8String();
    EXPECT_EQ(editor->selectedRange(), NSMakeRange(8, 0));
    mScreen->type("!");
    mScreen->key("\t", KRKeyCodeTab);
    drain();
    EXPECT_TRUE(first->stringValue()->isEqualToString("new text!"_ns)) << first->stringValue()->UTF8String();
    // Every setter reaches the editor; the one of a field not edited leaves the editor alone.
    window->makeFirstResponder(first.get());
    drain();
    editor = first->currentEditor();
    ASSERT_TRUE(editor);
    first->setIntValue(42);
    EXPECT_TRUE(editor->string()->isEqualToString("42"_ns));
    first->setDoubleValue(2.5);
    EXPECT_TRUE(editor->string()->isEqualToString("2.5"_ns));
    first->setObjectValue("object"_ns);
    EXPECT_TRUE(editor->string()->isEqualToString("object"_ns));
    second->setStringValue("other"_ns);
    EXPECT_TRUE(editor->string()->isEqualToString("object"_ns));
    EXPECT_EQ(second->currentEditor(), nullptr);
}

TEST_F(FieldEditorTest, AfterAValueSetWhileEditingUndoAndEscapeKeepTheNewValue) {
    mScreen->type("abc");
    drain();
    NSTextView *editor = first->currentEditor();
    ASSERT_TRUE(editor);
    first->setStringValue("set"_ns);
    mScreen->key("z", 0, NSCommandKeyMask);
    drain();
    EXPECT_TRUE(editor->string()->isEqualToString("set"_ns)) << "the typing before it is gone: "
                                                              << editor->string()->UTF8String();
    mScreen->type("x");
    mScreen->key("\x1b", KRKeyCodeEscape);
    drain();
    EXPECT_TRUE(editor->string()->isEqualToString("set"_ns)) << editor->string()->UTF8String();
}

TEST_F(FieldEditorTest, AFormattedFieldsEditorTakesTheFormattersEditingText) {
    auto f = makeRef<NSNumberFormatter>();
    f->setFormat("#,##0"_ns);
    first->cell()->setFormatter(f);
    NSTextView *editor = first->currentEditor();
    ASSERT_TRUE(editor);
    first->setObjectValue(NSNumber::numberWithInt(12345));
    EXPECT_TRUE(editor->string()->isEqualToString("12,345"_ns)) << editor->string()->UTF8String();
    EXPECT_EQ(editor->selectedRange(), NSMakeRange(6, 0));
}

// Ending the editing for the field (or for anything) gives the field its
// typed text and the window the focus; for another object nothing ends.
TEST_F(FieldEditorTest, EndEditingForTheFieldCommitsItsTextAndFreesTheEditor) {
    mScreen->type("kept");
    drain();
    ASSERT_TRUE(first->isEditing());
    window->endEditingFor(id(second));
    EXPECT_TRUE(first->isEditing()) << "the editor edits the first field, not the second";
    window->endEditingFor(id(first));
    EXPECT_FALSE(first->isEditing());
    EXPECT_TRUE(first->stringValue()->isEqualToString("kept"_ns));
    EXPECT_EQ(window->firstResponder(), static_cast<NSResponder *>(window.get()));
    window->makeFirstResponder(second.get());
    drain();
    mScreen->type("!");
    drain();
    window->endEditingFor(nullptr);
    EXPECT_FALSE(second->isEditing());
    EXPECT_TRUE(second->stringValue()->isEqualToString("!"_ns)) << "selected text replaced by what was typed";
    window->endEditingFor(nullptr);  // nothing is edited: nothing happens
    EXPECT_EQ(window->firstResponder(), static_cast<NSResponder *>(window.get()));
}

// Return in a field without an action of its own ends the editing and
// presses the window's default button; a field with an action takes the
// Return itself, and the button stays unpressed.
TEST_F(FieldEditorTest, ReturnInAFieldWithoutAnActionPressesTheDefaultButton) {
    auto recorder = makeRef<ActionRecorder>();
    auto ok = makeRef<NSButton>(NSMakeRect(300, 20, 80, 24));
    ok->setKeyEquivalent("\r"_ns);
    ok->setTarget(recorder.get());
    ok->setAction(SEL("fire:"));
    window->contentView()->addSubview(ok);
    mScreen->type("pw");
    mScreen->key("\r", KRKeyCodeReturn);
    drain();
    EXPECT_TRUE(first->stringValue()->isEqualToString("pw"_ns)) << "the editing ended";
    EXPECT_EQ(recorder->fired, 1) << "the default button answered the Return";
    EXPECT_EQ(recorder->lastSender.get(), static_cast<NSObject *>(ok.get()));

    second->setTarget(recorder.get());
    second->setAction(SEL("other:"));
    window->makeFirstResponder(second.get());
    drain();
    mScreen->type("x");
    mScreen->key("\r", KRKeyCodeReturn);
    drain();
    EXPECT_EQ(recorder->others, 1) << "the field's own action";
    EXPECT_EQ(recorder->fired, 1) << "the button is not pressed as well";
}

// While a field is edited its value getters take the typed text and the
// editing goes on (the same editor, the caret where it was); a button
// clicked meanwhile leaves the focus in the field and its action reads what
// was typed; a formatted field's getters answer what its formatter reads.
TEST_F(FieldEditorTest, TheValueGettersOfAnEditedFieldTakeTheTypedText) {
    mScreen->type("12");
    drain();
    NSTextView *editor = first->currentEditor();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(first->stringValue()->isEqualToString("12"_ns)) << first->stringValue()->UTF8String();
    EXPECT_EQ(first->intValue(), 12);
    EXPECT_DOUBLE_EQ(first->doubleValue(), 12);
    EXPECT_EQ(first->currentEditor(), editor);
    EXPECT_EQ(editor->selectedRange(), NSMakeRange(2, 0));
    mScreen->type("3");
    drain();
    EXPECT_EQ(first->integerValue(), 123) << "the typing goes on in the editor";

    auto recorder = makeRef<ActionRecorder>();
    std::string read;
    recorder->onFire = [&] { read = first->stringValue()->UTF8String(); };
    auto ok = makeRef<NSButton>(NSMakeRect(250, 20, 100, 24));
    ok->setTarget(recorder.get());
    ok->setAction(SEL("fire:"));
    window->contentView()->addSubview(ok);
    mScreen->type("4");
    drain();
    click(ok.get());
    EXPECT_EQ(recorder->fired, 1);
    EXPECT_EQ(read, "1234");
    EXPECT_EQ(window->firstResponder(), static_cast<NSResponder *>(first.get()));
    EXPECT_EQ(first->currentEditor(), editor);

    auto f = makeRef<NSNumberFormatter>();
    f->setFormat("#,##0"_ns);
    second->cell()->setFormatter(f);
    second->setObjectValue(NSNumber::numberWithInt(7));
    window->makeFirstResponder(second.get());
    drain();
    mScreen->type("5,678");
    drain();
    ASSERT_TRUE(second->isEditing());
    auto *number = kr_cast<NSNumber>(second->objectValue().get());
    ASSERT_TRUE(number);
    EXPECT_EQ(number->intValue(), 5678);
}
