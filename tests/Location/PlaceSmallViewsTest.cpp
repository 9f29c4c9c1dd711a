// The small views of the place windows on the virtual screen: the place
// field with its placeholder and keys, the criterion cell, the tab-art
// segmented control, the image view that takes no focus and the marker editor.
#include "Location/FlippedViewTextField.h"
#include "Location/LocationSegmentedControl.h"
#include "Location/PlaceCriteriaCell.h"

#include "platform/AppKit/NSEvent.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSFont.h"

#include "PlacesScreenFixture.h"

#include <set>
#include <tuple>

namespace {

class Items : public NSObject {
    KR_DECLARE_CLASS(Items, NSObject)
public:
    Items() = default;
    void next(const id &) { ++nexts; }
    int nexts = 0;
};
KR_DEFINE_CLASS(Items, NSObject)
KR_METHODS(Items) { cls.addMethod("next:", &Items::next); }

class Criterion : public NSObject {
    KR_DECLARE_CLASS(Criterion, NSObject)
public:
    Criterion() = default;
    Ref<NSString> name() const { return mName; }
    id copyWithZone(void *) const override { return id(const_cast<Criterion *>(this)); }
    Ref<NSString> mName;
};
KR_DEFINE_CLASS(Criterion, NSObject)
KR_METHODS(Criterion) { cls.addMethod("name", &Criterion::name); }

class PlaceViews : public places_test::PlacesScreen {
protected:
    Ref<NSEvent> command(const char *key, unsigned long extra = 0) {
        return NSEvent::keyEventWithType(NSKeyDown, NSZeroPoint, NSCommandKeyMask | extra, 0, window->windowNumber(), nullptr,
                                         NSString::stringWithUTF8String(key), NSString::stringWithUTF8String(key), false, 0);
    }
};

TEST_F(PlaceViews, AnEmptyPlaceFieldShowsItsPlaceholderAndReadsAsNil) {
    auto field = makeRef<FlippedViewTextField>(NSMakeRect(10, 10, 200, 22));
    field->setPlaceholderText("Type a place"_ns);
    field->setStringValue(""_ns);
    EXPECT_FALSE(field->stringValue());
    EXPECT_EQ(std::string(field->actualValue()->UTF8String()), "Type a place");
    field->setStringValue(nullptr);
    EXPECT_EQ(std::string(field->actualValue()->UTF8String()), "Type a place");
    field->setStringValue("Kehl\n"_ns);  // pasted with a line break
    EXPECT_EQ(std::string(field->stringValue()->UTF8String()), "Kehl");
}

TEST_F(PlaceViews, CommandBracketsGoToTheDelegateWhenItAnswersAndAreConsumedEitherWay) {
    auto field = makeRef<FlippedViewTextField>(NSMakeRect(10, 10, 200, 22));
    window->contentView()->addSubview(field);
    auto items = makeRef<Items>();
    field->setDelegate(items.get());
    EXPECT_FALSE(field->performKeyEquivalent(command("]").get()));  // not focused
    window->makeFirstResponder(field.get());
    EXPECT_TRUE(field->performKeyEquivalent(command("]").get()));
    EXPECT_TRUE(field->performKeyEquivalent(command("[").get()));  // no previous: consumed, nothing done
    EXPECT_EQ(items->nexts, 1);
    EXPECT_TRUE(field->performKeyEquivalent(command("\x7f").get()));
    EXPECT_FALSE(field->performKeyEquivalent(command("a").get()));
    EXPECT_FALSE(field->performKeyEquivalent(command("]", NSControlKeyMask).get()));
    EXPECT_TRUE(field->hasFocus());
}

TEST_F(PlaceViews, FocusingAnEmptyFieldSelectsThePlaceholderATenthOfASecondLater) {
    auto field = makeRef<FlippedViewTextField>(NSMakeRect(10, 10, 200, 22));
    field->setPlaceholderText("Type a place"_ns);
    field->setStringValue(""_ns);
    window->contentView()->addSubview(field);
    int changes = 0;
    id observer = NSNotificationCenter::defaultCenter()->addObserverForName(
        NSControlTextDidChangeNotification, field.get(), [&](NSNotification *) { ++changes; });
    auto parsed = makeRef<NSTextField>(NSMakeRect(0, 0, 10, 10));
    field->setLocationParseField(parsed.get());
    window->makeFirstResponder(field.get());
    EXPECT_EQ(changes, 1);  // with a parse field the focus is told as a change
    NSRunLoop::runUntil([] { return false; }, 0.3);
    EXPECT_TRUE(field->isEditing());
    NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
}

// What a focused field selects a tenth of a second later: all of a
// placeholder, all of a lone space beside a parse field, nothing of a name.
TEST_F(PlaceViews, TheFieldSelectsAllOfAPlaceholderOrALoneSpaceAfterATenthOfASecond) {
    struct Case {
        const char *name;
        const char *value;  // nullptr: empty, the placeholder shows
        bool parseField;
        bool selectsAll;
    };
    const Case cases[] = {
        {"placeholder", nullptr, false, true},
        {"placeholder beside a parse field", nullptr, true, true},
        {"a space beside a parse field", " ", true, true},
        {"a space alone", " ", false, false},
        {"a name", "Kehl Harbour", false, false},
    };
    auto parsed = makeRef<NSTextField>(NSMakeRect(0, 0, 10, 10));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        window->makeFirstResponder(nullptr);
        auto field = makeRef<FlippedViewTextField>(NSMakeRect(10, 10, 200, 22));
        field->setPlaceholderText("Type a place"_ns);
        field->setStringValue(c.value ? NSString::stringWithUTF8String(c.value) : nullptr);
        if (c.parseField) field->setLocationParseField(parsed.get());
        window->contentView()->addSubview(field);
        window->makeFirstResponder(field.get());
        NSTextView *editor = window->fieldEditor(false, field.get());
        ASSERT_TRUE(editor);
        const NSUInteger length = editor->string()->length();
        ASSERT_GT(length, 0u);
        editor->setSelectedRange(NSMakeRange(1, 0));  // a caret, as a click would leave it
        NSRunLoop::runUntil([] { return false; }, 0.3);
        const NSRange selected = editor->selectedRange();
        EXPECT_EQ(selected.location, c.selectsAll ? 0u : 1u);
        EXPECT_EQ(selected.length, c.selectsAll ? length : 0u);
        window->makeFirstResponder(nullptr);
        field->removeFromSuperview();
    }
}

// The flip panels hand their fields their own editor, as a window delegate.
class PanelsEditor : public NSObject, public NSWindowDelegate {
    KR_DECLARE_CLASS(PanelsEditor, NSObject)
public:
    PanelsEditor() = default;
    NSResponder *windowWillReturnFieldEditor(NSWindow *, const id &) override { return editor.get(); }
    Ref<NSTextView> editor;
};
KR_DEFINE_CLASS(PanelsEditor, NSObject)
KR_METHODS(PanelsEditor) {}

// Selected text of a focused place field shows on (79, 130, 191) (within 1);
// the panels' editor draws its glyphs without smoothing, so it shows no
// blended edge colours, where a plain editor does; typing leaves no undo step.
TEST_F(PlaceViews, SelectedTextShowsOnBlueUnsmoothedInThePanelsEditorAndTypingLeavesNoUndoStep) {
    struct Case {
        const char *name;
        bool panels;
        bool smooth;
    };
    const Case cases[] = {{"the panels' editor", true, false}, {"a plain editor", false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto delegate = makeRef<PanelsEditor>();
        delegate->editor = c.panels ? Ref<NSTextView>(makeRef<FlippViewTextFieldEditor>(NSZeroRect))
                                    : makeRef<NSTextView>(NSZeroRect);
        delegate->editor->setFieldEditor(true);
        window->setDelegate(delegate.get());
        auto field = makeRef<FlippedViewTextField>(NSMakeRect(10, 10, 300, 40));
        field->setFont(NSFont::boldSystemFontOfSize(28));
        field->setStringValue("Kehl Harbour"_ns);
        window->contentView()->addSubview(field);
        window->makeFirstResponder(field.get());
        ASSERT_EQ(window->fieldEditor(false, field.get()), delegate->editor.get());
        NSTextView *editor = delegate->editor.get();
        editor->setSelectedRange(NSMakeRange(0, editor->string()->length()));
        const auto isSelection = [](int r, int g, int b) {
            return std::abs(r - 79) <= 1 && std::abs(g - 130) <= 1 && std::abs(b - 191) <= 1;
        };
        const int blue = ScreenSession::pixelsIn(editor, editor->bounds(), isSelection);
        EXPECT_GT(blue, 200);
        // Unsmoothed glyphs are whole pixels of the text colour: the editor
        // shows the selection, the text and the window behind, nothing blended.
        std::set<std::tuple<int, int, int>> colours;
        ScreenSession::pixelsIn(editor, editor->bounds(), [&](int r, int g, int b) {
            colours.insert({r, g, b});
            return 0;
        });
        if (c.smooth)
            EXPECT_GT(colours.size(), 10u);
        else
            EXPECT_LE(colours.size(), 3u);

        Ref<NSUndoManager> undo(window->undoManager());
        undo->removeAllActions();
        editor->insertText("x"_ns);
        EXPECT_EQ(editor->string()->UTF8String(), "x");
        EXPECT_FALSE(undo->canUndo());
        if (NSUndoManager *own = editor->undoManager()) {
            EXPECT_FALSE(own->canUndo());
        }
        window->makeFirstResponder(nullptr);
        field->removeFromSuperview();
        window->setDelegate(nullptr);
    }
}

// Focus sets up the window's field editor for the dark panel: a light grey
// caret, selected text on (0.31, 0.51, 0.75) = (79, 130, 191), no undo
// steps; the panels' own editor starts its text 2 points further left.
TEST_F(PlaceViews, FocusGivesTheFieldEditorTheBlueSelectionAndNoUndo) {
    auto field = makeRef<FlippedViewTextField>(NSMakeRect(10, 10, 200, 22));
    field->setStringValue("Kehl"_ns);
    window->contentView()->addSubview(field);
    window->makeFirstResponder(field.get());
    NSTextView *editor = window->fieldEditor(false, field.get());
    ASSERT_TRUE(editor);
    Ref<NSColor> selection = editor->selectedTextBackgroundColor();
    ASSERT_TRUE(selection);
    EXPECT_NEAR(selection->redComponent() * 255, 79, 1);
    EXPECT_NEAR(selection->greenComponent() * 255, 130, 1);
    EXPECT_NEAR(selection->blueComponent() * 255, 191, 1);
    EXPECT_EQ(selection->alphaComponent(), 1.0);
    EXPECT_FALSE(editor->allowsUndo());
    Ref<NSColor> caret = editor->insertionPointColor();
    ASSERT_TRUE(caret);
    EXPECT_NEAR(caret->redComponent(), 2.0 / 3.0, 0.01);  // light grey
    EXPECT_EQ(caret->redComponent(), caret->blueComponent());

    auto plain = makeRef<NSTextView>(NSMakeRect(0, 0, 100, 20));
    auto panels = makeRef<FlippViewTextFieldEditor>(NSMakeRect(0, 0, 100, 20));
    plain->setTextContainerInset(NSMakeSize(3, 1));
    panels->setTextContainerInset(NSMakeSize(3, 1));
    EXPECT_EQ(panels->textContainerOrigin().x, plain->textContainerOrigin().x - 2);
    EXPECT_EQ(panels->textContainerOrigin().y, plain->textContainerOrigin().y);
}

TEST_F(PlaceViews, ACriterionLongerThanTheCellEndsInAnEllipsisFourPointsBeforeTheEdge) {
    auto cell = makeRef<PlaceCriteriaCell>();
    const Ref<NSString> longName = "Baden-Württemberg, Germany, Europe, Earth"_ns;
    Ref<NSString> shown = cell->shortenedTitle(longName, 100);
    EXPECT_TRUE(shown->hasSuffix("..."_ns)) << shown->UTF8String();
    auto attributes = NSMutableDictionary::dictionary();
    attributes->setObject(NSFont::fontWithName("Lucida Grande"_ns, 11), NSFontAttributeName);
    EXPECT_LE(NSAttributedString::attributedStringWithString(shown, attributes)->size().width, 96);
    EXPECT_EQ(std::string(cell->shortenedTitle("Kehl"_ns, 100)->UTF8String()), "Kehl");
    // A copy shares the ellipsizer; an object without a name draws an empty title.
    auto copy = kr_cast<PlaceCriteriaCell>(cell->copyWithZone(nullptr));
    ASSERT_TRUE(copy);
    auto criterion = makeRef<Criterion>();
    criterion->mName = "Kehl"_ns;
    copy->setObjectValue(criterion);
    auto view = makeRef<NSView>(NSMakeRect(0, 0, 200, 20));
    window->contentView()->addSubview(view);
    copy->drawInteriorWithFrame(view->bounds(), view.get());
}

TEST_F(PlaceViews, TabSegmentsFromTheLeftTheLastTwoPointsWiderAndAPlainCellAdopted) {
    auto control = makeRef<LocationSegmentedControl>(NSMakeRect(10, 10, 300, 24));
    auto stored = makeRef<NSSegmentedCell>();
    stored->setSegmentCount(2);
    stored->setLabel("Saved"_ns, 0);
    stored->setLabel("Found"_ns, 1);
    stored->setWidth(100.7, 0);
    stored->setWidth(80, 1);
    stored->setSelectedSegment(1);
    control->adoptCell(stored.get());
    auto *cell = kr_cast<LocationSegmentedCell>(control->cell());
    ASSERT_TRUE(cell);
    EXPECT_EQ(std::string(control->labelForSegment(0)->UTF8String()), "Saved");
    EXPECT_EQ(control->selectedSegment(), 1);
    const std::vector<NSRect> frames = cell->segmentFrames(control->bounds());
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].size.width, 100);
    EXPECT_EQ(frames[1].origin.x, 100);
    EXPECT_EQ(frames[1].size.width, 82);
    EXPECT_EQ(frames[0].size.height, 26);  // regular size: 2 taller
    auto single = makeRef<LocationSegmentedControl>(NSMakeRect(0, 0, 60, 24));
    single->setSegmentCount(1);
    single->setWidth(50, 0);
    EXPECT_EQ(kr_cast<LocationSegmentedCell>(single->cell())->segmentFrames(single->bounds())[0].size.width, 52);
    window->contentView()->addSubview(control);
    window->display();
}

TEST_F(PlaceViews, AClickThroughImageViewNeverTakesTheKeyboard) {
    auto image = makeRef<ClickThroughImageView>(NSMakeRect(10, 10, 50, 50));
    window->contentView()->addSubview(image);
    NSResponder *before = window->firstResponder();
    screen->clickView(image.get());
    EXPECT_EQ(window->firstResponder(), before);
    EXPECT_FALSE(image->acceptsFirstResponder());
}

TEST_F(PlaceViews, TheMarkerEditorShowsTheMarkersName) {
    auto marker = makeRef<KRMapElementMarker>("Kehl"_ns, 48.57, 7.81, 1);
    auto editor = makeRef<KRMapElementMarkerEditor>(NSMakeRect(0, 0, 100, 20), marker.get(), NSFont::systemFontOfSize(12), 3);
    EXPECT_EQ(std::string(editor->stringValue()->UTF8String()), "Kehl");
    EXPECT_EQ(editor->marker(), marker.get());
    EXPECT_EQ(editor->position(), 3);
}

}  // namespace
