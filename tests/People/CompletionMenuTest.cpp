// The completion menu on the virtual screen: its window frames worked by
// hand, the growth for the rows listed, and, with keys injected while its
// loop runs, inline completion and Return, Escape, Tab, arrows and a menu
// that refuses to open inside another.
#include "People/completion/KRCompletionMenu.h"
#include "People/completion/PersonCompletionMenuCell.h"
#include "People/completion/PersonCompletions.h"
#include "platform/AppKit/NSTableColumn.h"
#include "platform/AppKit/NSTableView.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSTimer.h"
#include "platform/Graphics/NSFont.h"
#include "Utils/StringUtil.h"
#include "tests/ui/hud/HUDTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <strings.h>
#include <string>
#include <vector>

namespace {

std::string utf8(const Ref<NSString> &s) { return s ? s->UTF8String() : std::string("(nil)"); }

// Completes with the names that begin with the text (library persons).
class NamesDelegate : public KRCompletionMenuDelegate {
public:
    std::vector<std::string> names;
    int stores = 0;
    std::function<void()> onCompletions;
    float completionMenuHeightForItem(KRCompletionMenu *, const id &, NSInteger) override { return 34; }
    NSCell *completionMenuCellForItem(KRCompletionMenu *, const id &, NSInteger) override { return nullptr; }
    void completionMenuWillDisplayCell(KRCompletionMenu *, NSCell *, const id &, NSInteger) override {}
    Ref<NSArray> completionMenuCompletionsForString(KRCompletionMenu *, const Ref<NSString> &text) override {
        if (onCompletions) onCompletions();
        Ref<NSMutableArray> items = NSMutableArray::array();
        for (const std::string &n : names) {
            if (n.size() < text->length() ||
                strncasecmp(n.c_str(), text->UTF8String().c_str(), text->length()) != 0)
                continue;
            auto item = makeRef<PersonCompletionItem>();
            item->initWithName(NSString::stringWithUTF8String(n.c_str()), 7);
            items->addObject(id(item));
        }
        return items;
    }
    void completionMenuStoreValue(KRCompletionMenu *menu) override {
        ++stores;
        const Ref<NSString> value = menu->stringValue();
        storedValues.push_back(value ? value->UTF8String() : "(nil)");
    }
    std::vector<std::string> storedValues;  // the menu's value as each store found it
};

class CompletionMenuTest : public hudtest::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        setenv("KR_RESOURCES_DIR", KR_SOURCE_DIR "/resources", 1);
        window = makeRef<NSWindow>(NSMakeRect(100, 100, 600, 400), NSTitledWindowMask, NSBackingStoreBuffered, false);
        window->setReleasedWhenClosed(false);
        window->makeKeyAndOrderFront(nullptr);
        menu = makeRef<KRCompletionMenu>();
        menu->setDelegate(&delegate);
        menu->setCellHeight(34);
        delegate.names = {"Anna", "Anton", "Bea"};
    }
    void TearDown() override {
        menu = nullptr;
        if (window) window->close();
        window = nullptr;
        ScreenTest::TearDown();
    }
    // Opens the menu and, once its loop runs, injects the keys; the menu is
    // cancelled after 5 s whatever happens.
    void runWithKeys(std::function<void()> keys, NSRect over = NSMakeRect(20, 20, 160, 18)) {
        Ref<NSTimer> press = NSTimer::scheduledTimerWithTimeInterval(0.05, false, [keys](NSTimer *) { keys(); });
        Ref<KRCompletionMenu> held = menu;
        Ref<NSTimer> deadline = NSTimer::timerWithTimeInterval(5, false, [held](NSTimer *) { held->cancel(); });
        NSRunLoop::mainRunLoop()->addTimer(deadline.get(), NSRunLoopCommonModes);
        menu->showOverRect(over, window->contentView());
        press->invalidate();
        deadline->invalidate();
    }
    NamesDelegate delegate;
    Ref<NSWindow> window;
    Ref<KRCompletionMenu> menu;
};

}  // namespace

TEST_F(CompletionMenuTest, WindowFramesAroundTheAnchor) {
    const NSRect wide = NSMakeRect(0, 0, 1280, 800);
    struct Case {
        NSRect anchor;
        int style;
        float width;
        NSRect frame;
    } cases[] = {
        // Grown by 8, then widened to 200 (d = ceil(-64 / 2) = -32), 2 lower, 10 taller.
        {NSMakeRect(100, 200, 120, 18), 0, 200, NSMakeRect(60, 190, 200, 44)},
        // 92 - 31, d = ceil(-63 / 2) = -31: one point less than the menu width.
        {NSMakeRect(100, 200, 121, 18), 0, 200, NSMakeRect(61, 190, 199, 44)},
        {NSMakeRect(100, 200, 300, 18), 0, 200, NSMakeRect(92, 190, 316, 44)},
        // Naming style: 12 left, 61 below, 10 right.
        {NSMakeRect(100, 200, 300, 30), 1, 200, NSMakeRect(88, 139, 322, 91)},
        // Past the right edge: 10 (style 0) or 8 (style 1) points inside it.
        {NSMakeRect(1250, 200, 120, 18), 0, 200, NSMakeRect(1070, 190, 200, 44)},
        {NSMakeRect(1250, 200, 300, 30), 1, 200, NSMakeRect(950, 139, 322, 91)},
        {NSMakeRect(100, 200, 120, 18), 5, 200, NSZeroRect},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(NSEqualRects(KRCompletionMenu::windowFrameForAnchor(c.anchor, c.style, c.width, wide), c.frame))
            << c.anchor.origin.x << " " << c.anchor.size.width << " style " << c.style;
}

TEST_F(CompletionMenuTest, TheWindowGrowsDownwardByTheRowsShown) {
    EXPECT_FLOAT_EQ(KRCompletionMenu::growthForRows(5, 0, 34), 177);  // 7 completions, 5 shown
    EXPECT_FLOAT_EQ(KRCompletionMenu::growthForRows(5, 1, 34), 136);
    EXPECT_FLOAT_EQ(KRCompletionMenu::growthForRows(0, 0, 34), 0);
    EXPECT_FLOAT_EQ(KRCompletionMenu::growthForRows(3, 4, 34), 0);
}

TEST_F(CompletionMenuTest, TypedLettersCompleteInlineAndReturnStoresTheName) {
    NSRect opened = NSZeroRect, listing = NSZeroRect;
    runWithKeys([&] {
        opened = menu->menuWindow()->frame();
        screen()->type("an");
        KRVirtualScreen::drain();
        listing = menu->menuWindow()->frame();
        screen()->key("\r", KRKeyCodeReturn);
    });
    EXPECT_EQ(delegate.stores, 1);
    EXPECT_EQ(delegate.storedValues, std::vector<std::string>{"Anna"}) << "the completed name, not the typed letters";
    EXPECT_EQ(utf8(menu->stringValue()), "Anna");
    EXPECT_EQ(menu->completionIndex(), 0);
    EXPECT_FALSE(menu->shouldMoveToNext());
    // Two rows: the window grew downward by 2 x 34 + 7, its top kept.
    EXPECT_DOUBLE_EQ(listing.size.height - opened.size.height, 75);
    EXPECT_DOUBLE_EQ(NSMaxY(listing), NSMaxY(opened));
    EXPECT_FALSE(menu->menuWindow()) << "the window is gone once the loop ends";
}

TEST_F(CompletionMenuTest, EscapeLeavesWithoutStoring) {
    runWithKeys([&] {
        screen()->type("b");
        screen()->key("\x1b", KRKeyCodeEscape);
    });
    EXPECT_EQ(delegate.stores, 0);
}

TEST_F(CompletionMenuTest, DownArrowPicksTheNextRowAndTabLeavesForTheNextField) {
    runWithKeys([&] {
        screen()->type("an");
        KRVirtualScreen::drain();
        screen()->key("\xEF\x9C\x81", KRKeyCodeDownArrow);
        KRVirtualScreen::drain();
        screen()->key("\xEF\x9C\x81", KRKeyCodeDownArrow);  // the last row: stays
        screen()->key("\t", KRKeyCodeTab);
    });
    EXPECT_EQ(delegate.stores, 1);
    EXPECT_EQ(delegate.storedValues, std::vector<std::string>{"Anton"});
    EXPECT_EQ(menu->completionIndex(), 1);
    EXPECT_EQ(utf8(menu->stringValue()), "Anton");
    EXPECT_TRUE(menu->shouldMoveToNext());
}

TEST_F(CompletionMenuTest, AMenuDoesNotOpenInsideAnOpenOne) {
    auto nested = makeRef<KRCompletionMenu>();
    bool tried = false, wasOpen = false;
    delegate.onCompletions = [&] {
        if (tried) return;
        tried = true;
        wasOpen = KRCompletionMenu::isMenuOpen();
        nested->showOverRect(NSMakeRect(0, 0, 50, 18), window->contentView());
    };
    runWithKeys([&] {
        screen()->type("a");
        screen()->key("\x1b", KRKeyCodeEscape);
    });
    EXPECT_TRUE(tried);
    EXPECT_TRUE(wasOpen);
    EXPECT_FALSE(nested->menuWindow());
    EXPECT_FALSE(KRCompletionMenu::isMenuOpen());
}

// The application resigning active ends the menu at once without storing;
// the event that told it stays at the head of the queue for the caller.
TEST_F(CompletionMenuTest, TheApplicationResigningActiveClosesTheMenu) {
    bool typed = false;
    runWithKeys([&] {
        screen()->type("an");
        KRVirtualScreen::drain();
        typed = menu->completions() && menu->completions()->count() == 2;
        NSApplication::sharedApplication()->deactivate();
    });
    NSApplication *app = NSApplication::sharedApplication();
    Ref<NSEvent> head = app->nextEventMatchingMask(NSAnyEventMask, 0.0, NSDefaultRunLoopMode, true);
    app->activateIgnoringOtherApps(true);
    EXPECT_TRUE(typed);
    EXPECT_EQ(delegate.stores, 0);
    EXPECT_FALSE(menu->menuWindow());
    EXPECT_FALSE(KRCompletionMenu::isMenuOpen());
    ASSERT_TRUE(head);
    EXPECT_EQ(head->type(), NSAppKitDefined);
    EXPECT_EQ(head->subtype(), 2);
}

TEST_F(CompletionMenuTest, TypingPastEveryCompletionKeepsWhatWasTyped) {
    runWithKeys([&] {
        screen()->type("Annx");
        screen()->key("\r", KRKeyCodeReturn);
    });
    EXPECT_EQ(delegate.stores, 1);
    EXPECT_EQ(delegate.storedValues, std::vector<std::string>{"Annx"});
    EXPECT_EQ(utf8(menu->stringValue()), "Annx");
    EXPECT_EQ(menu->completionIndex(), -1);
    EXPECT_FALSE(menu->objectValue());
}

namespace {

// Draws its rows with one person row cell.
class PersonRowsDelegate : public NamesDelegate {
public:
    NSCell *completionMenuCellForItem(KRCompletionMenu *, const id &, NSInteger) override { return cell.get(); }
    void completionMenuWillDisplayCell(KRCompletionMenu *, NSCell *shown, const id &item, NSInteger) override {
        if (shown) shown->setObjectValue(item);
    }
    Ref<PersonCompletionMenuCell> cell = makeRef<PersonCompletionMenuCell>(""_ns);
};

}  // namespace

TEST_F(CompletionMenuTest, RowsAreDrawnWithTheDelegatesCell) {
    PersonRowsDelegate rows;
    rows.names = {"Anna", "Anton"};
    menu->setDelegate(&rows);
    NSCell *first = nullptr, *past = nullptr;
    std::string shown;
    runWithKeys([&] {
        screen()->type("an");
        KRVirtualScreen::drain();
        NSTableColumn *column = menu->cellTable()->tableColumns()->count() > 0
            ? kr_cast<NSTableColumn>(menu->cellTable()->tableColumns()->objectAtIndex(0).get())
            : nullptr;
        if (column) {
            first = column->dataCellForRow(0);
            past = column->dataCellForRow(5);
        }
        menu->cellTable()->display();
        if (auto *item = kr_cast<PersonCompletionItem>(rows.cell->objectValue().get())) shown = utf8(item->name());
        screen()->key("\x1b", KRKeyCodeEscape);
    });
    EXPECT_EQ(first, rows.cell.get());
    EXPECT_NE(past, rows.cell.get()) << "past the list: the column's own cell";
    EXPECT_EQ(shown, "Anton") << "the last row drawn";
}

// The chosen row is painted once, on the list's selection art: the
// "face-tag-selectedMenuItem" art (64, 102, 217) is 24 high, centred in the
// 34-point row, so the row's top 5 points look as those of a row not chosen
// (the menu lies over the window's content all through).
TEST_F(CompletionMenuTest, TheChosenRowIsPaintedOnceOnTheListsArt) {
    PersonRowsDelegate rows;
    rows.names = {"Anna", "Anton"};
    menu->setDelegate(&rows);
    hudtest::Pixel middle{}, chosenTop{}, plainTop{};
    NSInteger chosen = -1;
    runWithKeys([&] {
        screen()->type("an");
        KRVirtualScreen::drain();
        KRCompletionMenuTableView *table = menu->cellTable();
        chosen = table->selectedRow();
        table->window()->display();
        auto at = [&](NSInteger row, CGFloat below) {
            const NSRect r = table->rectOfRow(row);
            const NSPoint p = table->convertPointToView(NSMakePoint(NSMaxX(r) - 30, NSMinY(r) + below), nullptr);
            const NSPoint s = table->window()->convertBaseToScreen(p);
            return hudtest::screenPixel(int(std::floor(s.x)), int(std::floor(s.y)));
        };
        middle = at(0, 17);
        chosenTop = at(0, 2);
        plainTop = at(1, 2);
        menu->cancel();
    }, NSMakeRect(20, 200, 160, 18));
    ASSERT_EQ(chosen, 0);
    auto near = [](hudtest::Pixel p, int r, int g, int b) {
        return std::abs(p.r - r) <= 2 && std::abs(p.g - g) <= 2 && std::abs(p.b - b) <= 2;
    };
    EXPECT_TRUE(near(middle, 64, 102, 217)) << middle.r << "," << middle.g << "," << middle.b;
    EXPECT_TRUE(near(chosenTop, plainTop.r, plainTop.g, plainTop.b))
        << chosenTop.r << "," << chosenTop.g << "," << chosenTop.b << " vs " << plainTop.r << "," << plainTop.g << ","
        << plainTop.b;
    EXPECT_FALSE(near(chosenTop, 64, 102, 217));
}

// The list's clear background leaves the menu's own art under the rows:
// a row not chosen looks as the menu beside the list does.
TEST_F(CompletionMenuTest, TheMenusArtShowsUnderTheListsRows) {
    PersonRowsDelegate rows;
    rows.names = {"Anna", "Anton"};
    menu->setDelegate(&rows);
    hudtest::Pixel row{}, beside{};
    runWithKeys([&] {
        screen()->type("an");
        KRVirtualScreen::drain();
        KRCompletionMenuTableView *table = menu->cellTable();
        table->window()->display();
        const NSRect r = table->rectOfRow(1);
        const NSPoint p = table->window()->convertBaseToScreen(
            table->convertPointToView(NSMakePoint(NSMaxX(r) - 30, NSMinY(r) + 2), nullptr));
        // The list starts 4 points in from the window's left edge.
        const NSPoint edge = NSMakePoint(table->window()->frame().origin.x + 2, p.y);
        row = hudtest::screenPixel(int(std::floor(p.x)), int(std::floor(p.y)));
        beside = hudtest::screenPixel(int(std::floor(edge.x)), int(std::floor(edge.y)));
        menu->cancel();
    }, NSMakeRect(20, 200, 160, 18));
    EXPECT_LE(std::abs(row.r - beside.r) + std::abs(row.g - beside.g) + std::abs(row.b - beside.b), 3)
        << row.r << "," << row.g << "," << row.b << " vs " << beside.r << "," << beside.g << "," << beside.b;
}

TEST_F(CompletionMenuTest, TheLooksFieldEditorColoursAndFrames) {
    struct Case {
        int style;
        NSRect field;
        NSPoint clear;  // anchor 160 x 18: t = 2 (style 0), -2 (style 1)
        CGFloat caretWhite, selectionRed;
    } cases[] = {
        {0, NSMakeRect(8, 10, 160, 18), NSMakePoint(200 - 20 - 2, 12), 2.0 / 3.0, 0.21},
        {1, NSMakeRect(16, 65, 99, 10), NSMakePoint(160 - 58 + 2, 63), 0.0, 0.851},
    };
    for (const Case &c : cases) {
        menu->setMenuStyle(c.style);
        menu->setStringValue("Bea"_ns);
        NSRect field = NSZeroRect, clear = NSZeroRect;
        CGFloat caret = -1, selection = -1;
        bool editorKept = false, clearShown = false;
        std::string text;
        runWithKeys([&] {
            field = menu->editField()->frame();
            clear = menu->cancelButton()->frame();
            clearShown = !menu->cancelButton()->isHidden();
            if (NSTextView *editor = menu->editor()) {
                editorKept = editor == menu->editField()->currentEditor();
                caret = editor->insertionPointColor()->greenComponent();
                selection = editor->selectedTextBackgroundColor()->redComponent();
            }
            text = utf8(menu->editField()->displayedString());
            menu->cancel();
        });
        EXPECT_TRUE(NSEqualRects(field, c.field)) << "style " << c.style;
        EXPECT_TRUE(NSEqualPoints(clear.origin, c.clear)) << "style " << c.style;
        EXPECT_TRUE(clearShown);
        EXPECT_TRUE(editorKept);
        EXPECT_NEAR(caret, c.caretWhite, 0.01) << "style " << c.style;
        EXPECT_NEAR(selection, c.selectionRed, 0.001) << "style " << c.style;
        EXPECT_EQ(text, "Bea") << "the field editor's first text is replaced by the starting text";
        EXPECT_FALSE(menu->editor()) << "no field editor once closed";
    }
}

TEST_F(CompletionMenuTest, SevenCompletionsShowFiveRowsAndGrowBy177) {
    delegate.names = {"Aa", "Ab", "Ac", "Ad", "Ae", "Af", "Ag"};
    NSRect opened = NSZeroRect, listing = NSZeroRect, list = NSZeroRect;
    runWithKeys([&] {
        opened = menu->menuWindow()->frame();
        screen()->type("a");
        KRVirtualScreen::drain();
        listing = menu->menuWindow()->frame();
        list = menu->scrollView()->frame();
        menu->cancel();
    });
    EXPECT_DOUBLE_EQ(listing.size.height - opened.size.height, 177);
    EXPECT_DOUBLE_EQ(NSMaxY(listing), NSMaxY(opened));
    EXPECT_TRUE(NSEqualRects(list, NSMakeRect(4, 8, listing.size.width - 8, 170)));
}

namespace {

// Rows of two heights: 20 for the first, 40 for the others.
class TallRowsDelegate : public NamesDelegate {
public:
    float completionMenuHeightForItem(KRCompletionMenu *, const id &, NSInteger index) override {
        return index == 0 ? 20 : 40;
    }
};

}  // namespace

TEST_F(CompletionMenuTest, RowsAreAsTallAsTheDelegateSaysAndTipTheirName) {
    TallRowsDelegate tall;
    tall.names = {"Anna", "Anton", "Andrea"};
    menu->setDelegate(&tall);
    NSRect second = NSZeroRect;
    NSInteger at25 = -2, at61 = -2, at100 = -2;
    std::string tip;
    runWithKeys([&] {
        screen()->type("an");
        KRVirtualScreen::drain();
        KRCompletionMenuTableView *table = menu->cellTable();
        second = table->rectOfRow(1);
        at25 = table->rowAtPoint(NSMakePoint(5, 25));
        at61 = table->rowAtPoint(NSMakePoint(5, 61));
        at100 = table->rowAtPoint(NSMakePoint(5, 100));
        NSRect r = second;
        if (Ref<NSString> s = menu->tableViewToolTipForCell(table, nullptr, &r, nullptr, 1, NSZeroPoint)) tip = utf8(s);
        menu->cancel();
    });
    EXPECT_DOUBLE_EQ(second.origin.y, 20);
    EXPECT_DOUBLE_EQ(second.size.height, 40);
    EXPECT_EQ(at25, 1);
    EXPECT_EQ(at61, 2);
    EXPECT_EQ(at100, -1);
    EXPECT_EQ(tip, "Anton");
}

TEST_F(CompletionMenuTest, EscapeInTheListCancelsTheMenu) {
    runWithKeys([&] {
        screen()->type("an");
        KRVirtualScreen::drain();
        KRCompletionMenuTableView *table = menu->cellTable();
        EXPECT_TRUE(table->acceptsFirstMouse(nullptr));
        table->window()->makeFirstResponder(table);
        screen()->key("\x1b", KRKeyCodeEscape);
    });
    EXPECT_EQ(delegate.stores, 0);
    EXPECT_FALSE(menu->menuWindow());
}

TEST_F(CompletionMenuTest, AClickOutsideCommitsInTheDefiningLookAndCancelsInTheNamingLook) {
    for (int style : {0, 1}) {
        delegate.stores = 0;
        delegate.storedValues.clear();
        menu->setMenuStyle(style);
        runWithKeys([&] {
            screen()->type("be");
            KRVirtualScreen::drain();
            screen()->click(NSMakePoint(650, 450));  // in the caller's window, far from the menu
        });
        EXPECT_EQ(delegate.stores, style == 0 ? 1 : 0) << "style " << style;
        EXPECT_EQ(delegate.storedValues, style == 0 ? std::vector<std::string>{"Bea"} : std::vector<std::string>{})
            << "style " << style;
        EXPECT_FALSE(menu->menuWindow());
    }
}

TEST_F(CompletionMenuTest, TheNameButtonOfTheNamingLookCommits) {
    // Bounds 200 x 91: the band {0, 63, 200, 28} inset by 3, its last 50 points.
    EXPECT_TRUE(NSEqualRects(KRCompletionMenuContentView::nameButtonRect(NSMakeRect(0, 0, 200, 91)),
                             NSMakeRect(147, 66, 50, 22)));
    menu->setMenuStyle(1);
    bool pressedWhileDown = false;
    runWithKeys([&] {
        screen()->type("bea");
        KRVirtualScreen::drain();
        auto *content = kr_cast<KRCompletionMenuContentView>(menu->menuWindow()->contentView());
        const NSRect hit = KRCompletionMenuContentView::nameButtonRect(content->bounds());
        const NSPoint inWindow = content->convertPoint(NSMakePoint(NSMidX(hit), NSMidY(hit)), nullptr);
        const NSPoint p = menu->menuWindow()->convertBaseToScreen(inWindow);
        // The button tracks in the event-tracking mode: the release comes
        // from a timer of the common modes.
        Ref<NSTimer> release = NSTimer::timerWithTimeInterval(0.02, false, [&, content, p](NSTimer *) {
            pressedWhileDown = content->hiliteButton();
            screen()->mouseUp(p);
        });
        NSRunLoop::mainRunLoop()->addTimer(release.get(), NSRunLoopCommonModes);
        screen()->mouseDown(p);
    });
    EXPECT_TRUE(pressedWhileDown);
    EXPECT_EQ(delegate.stores, 1);
    EXPECT_EQ(delegate.storedValues, std::vector<std::string>{"Bea"});
    EXPECT_EQ(utf8(menu->stringValue()), "Bea");
}

// The naming menus as their callers set them up: centred, 5 rows of 34.
// The face menus (overlay, review) are 200 wide in bold 12 and start an
// unnamed face from the new-face placeholder with the empty name as the
// original; the people grid's edits its text as it is, in its own font
// and width.
TEST_F(CompletionMenuTest, TheNamingMenusStartFromTheNameOrTheNewFacePlaceholder) {
    const std::string placeholder = utf8(StringUtil::localizedString("NewFaceNamePlaceholder"_ns));
    ASSERT_NE(placeholder, "NewFaceNamePlaceholder") << "the text is in the tables";
    NamesDelegate delegate;
    struct Case {
        const char *what;
        Ref<KRCompletionMenu> menu;
        std::string text, original, placeholder, font;
        float fontSize, width;
    } cases[] = {
        {"a named face", KRMakeFaceNamingMenu("Ann"_ns, &delegate), "Ann", "Ann", "(nil)", "Helvetica Neue Bold", 12,
         200},
        {"an unnamed face", KRMakeFaceNamingMenu(""_ns, &delegate), placeholder, "", placeholder,
         "Helvetica Neue Bold", 12, 200},
        {"a face without a name", KRMakeFaceNamingMenu(nullptr, &delegate), placeholder, "", placeholder,
         "Helvetica Neue Bold", 12, 200},
        {"an untitled grid cell",
         KRMakeNamingMenu(""_ns, nullptr, NSFont::fontWithName("Helvetica"_ns, 9.5), 156, &delegate), "", "",
         "(nil)", "Helvetica", 9.5, 156},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.menu);
        EXPECT_EQ(utf8(c.menu->stringValue()), c.text);
        EXPECT_EQ(utf8(c.menu->originalStringValue()), c.original);
        EXPECT_EQ(utf8(c.menu->placeholderStringValue()), c.placeholder);
        ASSERT_TRUE(c.menu->editorFont());
        EXPECT_EQ(utf8(c.menu->editorFont()->fontName()), c.font);
        EXPECT_EQ(c.menu->editorFont()->pointSize(), c.fontSize);
        EXPECT_EQ(c.menu->menuWidth(), c.width);
        EXPECT_EQ(c.menu->rowsToShow(), 5);
        EXPECT_EQ(c.menu->cellHeight(), 34);
        EXPECT_EQ(int(c.menu->editorAlignment()), 2);
    }
}
