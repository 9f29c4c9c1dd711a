// The container grid's own parts: its text styles and their heights, the
// Option key repainting the hovered cell, and the inline editor's messages
// handed to the subclass's hooks.
#include "EventGridTestSupport.h"

#include "Browser/KRInlineEditorTextField.h"
#include "Browser/events/KRContainerGridView.h"

#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"

#include <string>
#include <tuple>
#include <vector>

using namespace evgrid;

namespace {

bool gOption = false;
KRCurrentEventInfo optionState() { return {true, gOption ? 0x80000u : 0u, 0}; }

// Five cells keyed 11 to 15; the editor hooks are recorded.
class EditingGrid : public KRContainerGridView {
public:
    using Call = std::tuple<int32_t, int32_t, bool>;
    void populateCellDataVector(NSRect) override {
        for (uint32_t key = 11; key <= 15; ++key) {
            CellData cell;
            cell.index = int32_t(_cellDataVector.size());
            cell.key = key;
            _keyIndexMap[key] = cell.index;
            _cellDataVector.push_back(std::move(cell));
        }
    }
    void updateInlineEditorForCellIndex(int32_t index, int32_t field, bool save) override {
        calls.emplace_back(index, field, save);
    }
    void inlineEditorTextChanged() override { hooks.push_back("changed"); }
    void inlineEditorShouldBeginEditing() override { hooks.push_back("begin"); }
    void inlineEditorShouldEndEditing() override { hooks.push_back("end"); }
    // The editor the subclass would open over the cell's field.
    KRInlineEditorTextField *openEditor(int32_t index, int32_t field) {
        auto editor = makeRef<KRInlineEditorTextField>(NSMakeRect(10, 10, 100, 20));
        editor->setDelegate(this);
        addSubview(editor);
        _inlineEditor = editor;
        _inlineEditorCellIndex = index;
        _inlineEditorField = field;
        return editor.get();
    }
    void hover(int32_t index) { _lastHoverIndex = index; }
    // The press's hook notes the scroll view's line scroll as it is called
    // and answers `handles`.
    bool actionTrackCell(CellData *, int32_t, NSRect, NSEvent *) override {
        NSScrollView *sv = enclosingScrollView();
        hookLines.push_back(sv ? sv->verticalLineScroll() : -1);
        return handles;
    }
    bool handles = false;
    std::vector<CGFloat> hookLines;
    // With fields: a text area 40 high 100 below the cell's top, field 1 the
    // upper left quarter of it, field 2 the lower left one.
    int32_t metaFieldCount() const override { return fields; }
    NSRect metaRectForCell(const CellData *cell, int32_t index, NSRect c, int32_t field) const override {
        if (fields == 0) return KRContainerGridView::metaRectForCell(cell, index, c, field);
        if (field == 0) return NSMakeRect(c.origin.x, c.origin.y + 100, c.size.width, 40);
        return NSMakeRect(c.origin.x, c.origin.y + 100 + 20 * (field - 1), c.size.width / 2, 20);
    }
    int32_t fields = 0;
    std::vector<Call> calls;
    std::vector<std::string> hooks;
};

class ContainerGridTest : public EventGridTest {
protected:
    void SetUp() override {
        EventGridTest::SetUp();
        cells = makeRef<EditingGrid>();
        cells->setFrame(NSMakeRect(0, 0, 800, 478));
        scroll->setDocumentView(cells);
        cells->rebuildCellDataVector(cells->frame());
        cells->setFrame(NSMakeRect(0, 0, 800, 0));
    }
    void TearDown() override {
        KRSetCurrentEventProvider(nullptr);
        gOption = false;
        scroll->setDocumentView(grid);
        cells = nullptr;
        EventGridTest::TearDown();
    }
    Ref<EditingGrid> cells;
};

std::string fontOf(const Ref<NSDictionary> &style) {
    auto font = kr_cast<NSFont>(style ? style->objectForKey(NSFontAttributeName) : nullptr);
    return font ? font->fontName()->UTF8String() + std::string(" ") + std::to_string(int(font->pointSize())) : "(none)";
}

NSTextAlignment alignmentOf(const Ref<NSDictionary> &style) {
    auto paragraph = kr_cast<NSParagraphStyle>(style->objectForKey(NSParagraphStyleAttributeName));
    return paragraph ? paragraph->alignment() : NSTextAlignment(-1);
}

std::pair<double, double> greyOf(const Ref<NSDictionary> &style) {
    auto colour = kr_cast<NSColor>(style->objectForKey(NSForegroundColorAttributeName));
    CGFloat r = -1, g = -1, b = -1, a = -1;
    if (colour) colour->getRed(&r, &g, &b, &a);
    return {double(r), double(a)};
}

}  // namespace

// The style table: font, alignment, white and alpha of each; the right
// style is the 12-point bold of the container grid.
TEST_F(ContainerGridTest, TheTextStylesFollowTheTable) {
    struct Row {
        const char *name;
        Ref<NSDictionary> style;
        const char *font;
        NSTextAlignment alignment;
        double white, alpha;
    } rows[] = {
        {"centre", cells->centerTextAttributes(), "Helvetica Neue Bold 13", NSCenterTextAlignment, 1, 1},
        {"untitled", cells->untitledCenterTextAttributes(), "Helvetica Neue Bold 13", NSCenterTextAlignment, 1, 0.3},
        {"left", cells->leftTextAttributes(), "Helvetica Neue Bold 13", NSLeftTextAlignment, 0.9, 1},
        {"right", cells->rightTextAttributes(), "Helvetica Neue Bold 12", NSRightTextAlignment, 0.9, 1},
        {"over count", cells->overCountTextAttributes(), "Lucida Grande 11", NSNaturalTextAlignment, 1, 1},
        {"count", cells->countTextAttributes(), "Helvetica Neue Bold 10", NSRightTextAlignment, 0.5, 1},
        {"date", cells->dateTextAttributes(), "Helvetica Neue Bold 10", NSLeftTextAlignment, 0.5, 1},
        {"location", cells->locationTextAttributes(), "Helvetica Neue Bold 11", NSCenterTextAlignment, 0.5, 1},
    };
    for (const Row &row : rows) {
        ASSERT_TRUE(row.style) << row.name;
        EXPECT_EQ(fontOf(row.style), row.font) << row.name;
        EXPECT_EQ(alignmentOf(row.style), row.alignment) << row.name;
        EXPECT_NEAR(greyOf(row.style).first, row.white, 1e-6) << row.name;
        EXPECT_NEAR(greyOf(row.style).second, row.alpha, 1e-6) << row.name;
    }
}

// The four setters keep the sample's height: equal for the three 13-point
// styles, smaller for the 12-point one, larger again for the location line
// (11 points plus 3) than for the 10-point date; nil leaves 0.
TEST_F(ContainerGridTest, TheSettersKeepTheSampleHeights) {
    const float centre = cells->centerTextAttributesHeight();
    EXPECT_GT(centre, 10);
    EXPECT_FLOAT_EQ(cells->leftTextAttributesHeight(), centre);
    EXPECT_FLOAT_EQ(cells->untitledCenterTextAttributesHeight(), centre);
    EXPECT_LT(cells->rightTextAttributesHeight(), centre);
    EXPECT_GT(cells->rightTextAttributesHeight(), cells->dateTextAttributesHeight());
    EXPECT_GT(cells->locationTextAttributesHeight(), cells->dateTextAttributesHeight() + 3);
    cells->setRightTextAttributes(cells->leftTextAttributes());
    EXPECT_FLOAT_EQ(cells->rightTextAttributesHeight(), centre);
    cells->setLeftTextAttributes(nullptr);
    EXPECT_EQ(cells->leftTextAttributesHeight(), 0);
    cells->setCenterTextAttributes(nullptr);
    EXPECT_EQ(cells->centerTextAttributesHeight(), 0);
}

// Pressing Option repaints the hovered cell's rect only; the same state
// again, or no hovered cell, repaints nothing.
TEST_F(ContainerGridTest, OptionRepaintsTheHoveredCell) {
    KRSetCurrentEventProvider(optionState);
    auto post = [] { NSNotificationCenter::defaultCenter()->postNotificationName("EAModifiersChanged"_ns, nullptr); };
    cells->hover(3);
    cells->clearInvalidRect();
    gOption = true;
    post();
    EXPECT_TRUE(cells->optionKeyWasDown());
    EXPECT_TRUE(NSEqualRects(cells->invalidRect(), cells->cellRectForIndex(3)));
    cells->clearInvalidRect();
    post();
    EXPECT_FALSE(cells->needsDisplay()) << "no change";
    cells->hover(-1);
    gOption = false;
    post();
    EXPECT_FALSE(cells->optionKeyWasDown());
    EXPECT_FALSE(cells->needsDisplay()) << "no hovered cell";
    cells->hover(99);
    gOption = true;
    post();
    EXPECT_FALSE(cells->needsDisplay()) << "a stale hover index names no cell";
}

// The editor's commands reach the hook: Tab and the next record move on,
// Shift-Tab and the previous record back (both saving, -1 past the ends),
// Escape closes without saving, Return and Option-Return close saving.
TEST_F(ContainerGridTest, TheEditorsCommandsReachTheHook) {
    using Call = EditingGrid::Call;
    KRInlineEditorTextField *editor = cells->openEditor(3, 2);
    struct Case {
        int32_t at;
        const char *command;
        Call call;
    } cases[] = {
        {3, "insertTab:", {4, 2, true}},     {3, "nextRecord:", {4, 2, true}},
        {4, "insertTab:", {-1, 2, true}},    {3, "insertBacktab:", {2, 2, true}},
        {0, "previousRecord:", {-1, 2, true}}, {3, "cancelOperation:", {-1, 0, false}},
        {3, "insertNewline:", {-1, 0, true}}, {3, "insertNewlineIgnoringFieldEditor:", {-1, 0, true}},
    };
    for (const Case &c : cases) {
        cells->openEditor(c.at, 2);
        editor = static_cast<KRInlineEditorTextField *>(cells->inlineEditor());
        cells->calls.clear();
        EXPECT_TRUE(cells->controlTextViewDoCommandBySelector(editor, nullptr, SEL(c.command))) << c.command;
        ASSERT_EQ(cells->calls.size(), 1u) << c.command;
        EXPECT_EQ(cells->calls[0], c.call) << c.command << " at " << c.at;
    }
    cells->calls.clear();
    EXPECT_FALSE(cells->controlTextViewDoCommandBySelector(editor, nullptr, SEL("moveUp:")));
    auto other = makeRef<NSTextField>(NSMakeRect(0, 0, 10, 10));
    EXPECT_FALSE(cells->controlTextViewDoCommandBySelector(other.get(), nullptr, SEL("insertTab:")));
    EXPECT_TRUE(cells->calls.empty());
}

// Command-] typed in the editor moves it to the next cell through the grid.
TEST_F(ContainerGridTest, CommandBracketInTheEditorMovesToTheNextCell) {
    KRInlineEditorTextField *editor = cells->openEditor(1, 1);
    Ref<NSEvent> key = NSEvent::keyEventWithType(NSKeyDown, NSZeroPoint, NSCommandKeyMask, 0, 0, nullptr, "]"_ns,
                                                 "]"_ns, false, 30);
    EXPECT_TRUE(editor->performKeyEquivalent(key.get()));
    ASSERT_EQ(cells->calls.size(), 1u);
    EXPECT_EQ(cells->calls[0], EditingGrid::Call(2, 1, true));
}

// Begin and end always answer YES and tell the hooks for the grid's own
// editor only; a change scrolls and tells the hook for it only.
TEST_F(ContainerGridTest, TheEditingNoticesReachTheHooksForItsOwnEditorOnly) {
    KRInlineEditorTextField *editor = cells->openEditor(0, 1);
    auto other = makeRef<NSTextField>(NSMakeRect(0, 0, 10, 10));
    EXPECT_TRUE(cells->controlTextShouldBeginEditing(other.get(), nullptr));
    EXPECT_TRUE(cells->controlTextShouldEndEditing(other.get(), nullptr));
    cells->controlTextDidChange(NSNotification::notificationWithName("NSControlTextDidChangeNotification"_ns, id(other)).get());
    EXPECT_TRUE(cells->hooks.empty());
    EXPECT_TRUE(cells->controlTextShouldBeginEditing(editor, nullptr));
    cells->controlTextDidChange(
        NSNotification::notificationWithName("NSControlTextDidChangeNotification"_ns, id(cells->inlineEditor())).get());
    EXPECT_TRUE(cells->controlTextShouldEndEditing(editor, nullptr));
    EXPECT_EQ(cells->hooks, (std::vector<std::string>{"begin", "changed", "end"}));
}

TEST_F(ContainerGridTest, TheHoveredTextAreaNamesTheFieldUnderThePointerUntilASheetComes) {
    cells->fields = 2;
    const NSRect c = cells->cellRectForIndex(1);
    const CGFloat x = c.origin.x, y = c.origin.y, w = c.size.width;
    struct Case {
        NSPoint at;
        int32_t metaIndex, field;
    } cases[] = {
        {{x + 10, y + 110}, 1, 1},
        {{x + 10, y + 130}, 1, 2},
        {{x + w * CGFloat(0.75), y + 110}, 1, -1},  // in the area, in no field
        {{x + 10, y + 130}, 1, 2},
        {{x + 10, y + 10}, -1, -1},  // the photo: the area is left
    };
    auto moved = [&](NSPoint p, double time) {
        return NSEvent::mouseEventWithType(NSMouseMoved, cells->convertPointToView(p, nullptr), 0, time,
                                           main->windowNumber(), nullptr, 0, 0, 0);
    };
    double t = 1;
    for (const Case &k : cases) {
        cells->mouseMoved(moved(k.at, t += 0.05).get());
        EXPECT_EQ(cells->lastHoverMetaIndex(), k.metaIndex) << k.at.x << "," << k.at.y;
        EXPECT_EQ(cells->lastHoverMetaField(), k.field) << k.at.x << "," << k.at.y;
    }
    cells->mouseMoved(moved(NSMakePoint(x + 10, y + 110), t += 0.05).get());
    ASSERT_EQ(cells->lastHoverMetaField(), 1);
    auto sheet = makeRef<NSWindow>(NSMakeRect(0, 0, 200, 100), NSTitledWindowMask, NSBackingStoreBuffered, false);
    main->setAttachedSheet(sheet.get());
    const int32_t hovered = cells->lastHoverIndex();
    cells->mouseMoved(moved(NSMakePoint(x + 10, y + 130), t += 0.05).get());
    EXPECT_EQ(cells->lastHoverMetaIndex(), -1) << "a sheet clears the text-area hover";
    EXPECT_EQ(cells->lastHoverMetaField(), -1);
    EXPECT_EQ(cells->lastHoverIndex(), hovered) << "and nothing else";
    main->setAttachedSheet(nullptr);
}

// The commands both grids take by name, and the events grid's own; Select
// All and Select None by name on the container grid.
TEST_F(ContainerGridTest, BothGridsTakeTheWindowsCommandsByNameAndTheEventsGridItsOwn) {
    struct Row {
        const char *action;
        bool events, container;
    } rows[] = {
        {"selectAll:", true, true},           {"selectNone:", true, true},
        {"showDetails:", true, true},         {"scrollAction:", true, true},
        {"scrollAnnounce:", true, true},      {"addGPSTrackingData:", true, true},
        {"paste:", true, true},               {"clearShelf:", true, true},
        {"inlineEditorAction:", true, false}, {"openEventInSeparateWindow:", true, false},
        {"mergeEventsAction:", true, false},  {"addGPSTrackingDataFromPhone:", true, false},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(grid->respondsToSelector(SEL(r.action)), r.events) << r.action;
        EXPECT_EQ(cells->respondsToSelector(SEL(r.action)), r.container) << r.action;
    }
    cells->performSelector(SEL("selectAll:"), nullptr);
    EXPECT_EQ(cells->selectedIndices(), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    cells->performSelector(SEL("selectNone:"), nullptr);
    EXPECT_TRUE(cells->selectedIndices().empty());
}

// A band dragged past the visible part, from empty space or from a cell
// outside its picture: while the button is down the scroll view scrolls by
// lines of 16 and the band has moved the clip view to the pointer's y less
// the visible height (340 - 300); after the release its own line is back.
TEST_F(ContainerGridTest, TheBandScrollsByLinesOf16WhileItLastsAndByItsOwnAfter) {
    KRVirtualScreen *screen = KRVirtualScreen::current();
    ASSERT_NE(screen, nullptr);
    scroll->setFrame(NSMakeRect(0, 0, 800, 300));
    cells->setFrame(NSMakeRect(0, 0, 800, 0));
    ASSERT_EQ(cells->visibleRect().size.height, 300);
    ASSERT_GE(cells->frame().size.height, 340 + 1) << "room to scroll to 40";
    const NSRect first = cells->cellRectForIndex(0);
    // Slot 7 (row 1, column 3) holds no cell: five cells stand four across.
    const NSRect free = cells->cellRectForIndex(7);
    ASSERT_EQ(cells->cellAtIndex(cells->indexForPoint(NSMakePoint(NSMidX(free), NSMidY(free)))), nullptr);
    ASSERT_LT(NSMidY(free), 300) << "in sight";
    struct Case {
        const char *what;
        NSPoint start;
    } cases[] = {
        {"empty space", NSMakePoint(NSMidX(free), NSMidY(free))},
        {"a cell outside its picture", NSMakePoint(first.origin.x + 2, first.origin.y + 2)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        cells->scrollPoint(NSMakePoint(0, 0));
        scroll->setVerticalLineScroll(37);
        auto onScreen = [&](NSPoint p) { return main->convertBaseToScreen(cells->convertPointToView(p, nullptr)); };
        const NSPoint below = onScreen(NSMakePoint(400, 340));
        CGFloat during = 0, clipY = -1;
        screen->mouseDown(onScreen(c.start));
        screen->mouseMove(below, true);
        screen->script([&] {
            during = scroll->verticalLineScroll();
            clipY = scroll->contentView()->bounds().origin.y;
            screen->mouseUp(below);
            return true;
        }, "release");
        KRVirtualScreen::drain();
        EXPECT_TRUE(screen->scriptFinished()) << screen->scriptFailure();
        EXPECT_EQ(during, 16);
        EXPECT_EQ(clipY, 40);
        EXPECT_EQ(scroll->verticalLineScroll(), 37);
        EXPECT_FALSE(cells->inDragSelect());
    }
}

// A press on a cell's picture: the hook still sees the scroll view's own
// line; from just after it to the release (the press's tracking) lines
// are 16. A hook that takes the press leaves the line alone.
TEST_F(ContainerGridTest, APressOnACellScrollsByLinesOf16FromJustAfterItsHook) {
    KRVirtualScreen *screen = KRVirtualScreen::current();
    ASSERT_NE(screen, nullptr);
    const NSRect picture = cells->photoRectFromCellRect(cells->cellRectForIndex(1));
    const NSPoint at = main->convertBaseToScreen(
        cells->convertPointToView(NSMakePoint(NSMidX(picture), NSMidY(picture)), nullptr));
    struct Case {
        bool handles;
        CGFloat during;
    } cases[] = {{false, 16}, {true, 37}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.handles ? "the hook takes the press" : "the grid tracks the press");
        cells->selectNone();
        cells->handles = c.handles;
        cells->hookLines.clear();
        scroll->setVerticalLineScroll(37);
        CGFloat during = 0;
        screen->mouseDown(at);
        screen->script([&] {
            during = scroll->verticalLineScroll();
            screen->mouseUp(at);
            return true;
        }, "release");
        KRVirtualScreen::drain();
        EXPECT_TRUE(screen->scriptFinished()) << screen->scriptFailure();
        EXPECT_EQ(cells->hookLines, std::vector<CGFloat>{37});
        EXPECT_EQ(during, c.during);
        EXPECT_EQ(scroll->verticalLineScroll(), 37);
        EXPECT_EQ(cells->isCellSelected(cells->cellAtIndex(1)), !c.handles);
    }
}
