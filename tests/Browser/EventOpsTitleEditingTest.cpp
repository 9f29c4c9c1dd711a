// Renaming events in place in the events grid: the text cuts (first line,
// 150 characters never inside a character, 40 and "..." in a sheet), and
// over a converted library the editor's Return, Escape and Tab, and the
// undo that gives an untitled event back its default name, as python's
// sqlite3 reads the library database.
#include "tests/Browser/EventOpsSupport.h"
#include "tests/Browser/FakeArchiveHost.h"

#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSValue.h"

#include <functional>
#include <string>

using namespace evops;

namespace {

Ref<NSString> ns(const std::string &s) { return NSString::stringWithUTF8String(s.c_str()); }
std::string str(const Ref<NSString> &s) { return s ? s->UTF8String() : std::string("(nil)"); }

// A library window whose state is a number the test moves on; undo puts
// the state recorded with the step back.
struct StatefulWindow : pvtest::FakeArchiveHost, ArchiveControllerApplication {
    ArchiveControllerHost *archiveController() override { return this; }
    Ref<NSDictionary> stateDictionary() override {
        return NSDictionary::dictionaryWithObject(NSNumber::numberWithInt(state), "state"_ns);
    }
    void resetState(const Ref<NSDictionary> &d) override {
        auto *n = d ? dynamic_cast<NSNumber *>(d->objectForKey("state"_ns).get()) : nullptr;
        resets.push_back(n ? n->intValue() : -1);
    }
    int state = 0;
    std::vector<int> resets;
};

}  // namespace

TEST(EventOpsTitleTextTest, TheTitleIsItsFirstLineAndAtMost150Units) {
    const std::string a150(150, 'a');
    // U+1F600 is two UTF-16 units, four UTF-8 bytes.
    const std::string smile = "\xF0\x9F\x98\x80";
    struct Case {
        std::string in, out;
    } cases[] = {
        {"Beach\nday", "Beach"},
        {"Beach\r\nday", "Beach"},
        {"Beach\rday", "Beach"},
        {std::string(200, 'x'), std::string(150, 'x')},
        {a150, a150},
        {std::string(149, 'a') + smile + "b", std::string(149, 'a')},  // the pair straddles 150: cut before it
        {std::string(148, 'a') + smile + "b", std::string(148, 'a') + smile},
        {"", ""},
    };
    for (const Case &c : cases) EXPECT_EQ(str(KREventView::inlineCaptionFromText(ns(c.in))), c.out) << c.in.size();
}

TEST(EventOpsTitleTextTest, ASheetShowsFortyCharactersOfALongTitle) {
    const std::string forty(40, 't');
    EXPECT_EQ(str(KREventView::_truncatedTitleForSheet(ns(forty + "u"))), forty + "...");
    EXPECT_EQ(str(KREventView::_truncatedTitleForSheet(ns(forty))), forty);
    EXPECT_EQ(str(KREventView::_truncatedTitleForSheet(ns("Beach"))), "Beach");
}

class EventOpsTitleEditingTest : public EventOpsTest {
protected:
    void SetUp() override {
        open(12);
        if (HasFatalFailure()) return;
        for (Key k = 1; k <= 12; ++k) date(k, k <= 6 ? 1 : 2, 6.0 + double(k));
        rebuild();
        ASSERT_EQ(grid->cellCount(), 2);
        window->orderFront(nullptr);
        first = grid->dayForRollWithKey(13)->index;
    }
    std::string names() { return query("SELECT primaryKey, name FROM SqEvent WHERE primaryKey IN (13, 14) ORDER BY primaryKey"); }
    void type(const std::string &text) {
        ASSERT_TRUE(grid->inlineEditor());
        grid->inlineEditor()->setStringValue(ns(text));
    }
    bool command(const char *selector) { return grid->control(grid->inlineEditor(), nullptr, SEL(selector)); }
    // The tile size a case changes is a setting of the session's own
    // defaults, which go with it.
    int32_t first = 0;
};

TEST_F(EventOpsTitleEditingTest, ReturnStoresTheTitleAndUndoGivesBackTheDefaultName) {
    const std::string before = names();
    grid->updateInlineCaptionEditor(first, 1);
    ASSERT_TRUE(grid->inlineEditor());
    EXPECT_EQ(str(grid->inlineEditor()->stringValue()), "") << "an untitled event starts empty";
    EXPECT_EQ(grid->selection(), std::vector<uint32_t>{13});
    type("Beach\nsecond line");
    EXPECT_TRUE(command("insertNewline:"));
    EXPECT_FALSE(grid->inlineEditor());
    EXPECT_EQ(query("SELECT name FROM SqEvent WHERE primaryKey = 13"), "Beach\n");
    EXPECT_EQ(std::string(undo()->undoActionName()->UTF8String()), "Change Event Title");
    undo()->undo();
    EXPECT_EQ(names(), before) << "not the date text it showed";
    db->beginTransaction();
    EXPECT_TRUE(db->rollForKey(13)->hasDefaultName());
    db->endTransaction();
    undo()->redo();
    EXPECT_EQ(query("SELECT name FROM SqEvent WHERE primaryKey = 13"), "Beach\n");
    undo()->undo();
    EXPECT_EQ(names(), before);
}

TEST_F(EventOpsTitleEditingTest, EscapeAndAnUnchangedTitleWriteNothing) {
    const std::string before = names();
    grid->updateInlineCaptionEditor(first, 1);
    type("Mountains");
    EXPECT_TRUE(command("cancelOperation:"));
    EXPECT_FALSE(grid->inlineEditor());
    grid->updateInlineCaptionEditor(first, 1);
    EXPECT_TRUE(command("insertNewline:"));
    EXPECT_EQ(names(), before);
    EXPECT_FALSE(undo()->canUndo());
}

TEST_F(EventOpsTitleEditingTest, TabCommitsAndMovesOnAndPastTheLastEventCloses) {
    const std::string untitled = query("SELECT name FROM SqEvent WHERE primaryKey = 14");
    grid->updateInlineCaptionEditor(first, 1);
    type("One");
    EXPECT_TRUE(command("insertTab:"));
    ASSERT_TRUE(grid->inlineEditor());
    EXPECT_EQ(grid->inlineDayIndex(), first + 1);
    EXPECT_EQ(grid->inlineEventKey(), 14u);
    type("Two");
    EXPECT_TRUE(command("insertTab:"));
    EXPECT_FALSE(grid->inlineEditor()) << "past the last event";
    EXPECT_EQ(names(), "13 One\n14 Two\n");
    grid->updateInlineCaptionEditor(first, 1);
    EXPECT_EQ(str(grid->inlineEditor()->stringValue()), "One");
    EXPECT_TRUE(command("insertBacktab:"));
    EXPECT_FALSE(grid->inlineEditor()) << "before the first event";
    EXPECT_FALSE(command("insertTab:")) << "no editor: not ours";
    undo()->undo();
    EXPECT_EQ(query("SELECT name FROM SqEvent WHERE primaryKey = 14"), untitled);
    EXPECT_EQ(query("SELECT name FROM SqEvent WHERE primaryKey = 13"), "One\n");
}

TEST_F(EventOpsTitleEditingTest, ACellRebuiltForAnotherEventTakesNoTitle) {
    const std::string before = names();
    grid->updateInlineCaptionEditor(first, 1);
    type("Lost");
    grid->cellAtIndex(first)->key = 14;  // the cell now shows another event
    EXPECT_TRUE(command("insertNewline:"));
    EXPECT_EQ(names(), before);
    EXPECT_FALSE(undo()->canUndo());
}

TEST_F(EventOpsTitleEditingTest, TheLongestTitleIsStoredCut) {
    grid->updateInlineCaptionEditor(first, 1);
    type(std::string(200, 'n'));
    command("insertNewline:");
    EXPECT_EQ(query("SELECT length(name) FROM SqEvent WHERE primaryKey = 13"), "150\n");
}

TEST_F(EventOpsTitleEditingTest, TypedOnTheKeyboardTabbedOnAndCommittedByReturn) {
    window->makeKeyAndOrderFront(nullptr);
    grid->updateInlineCaptionEditor(first, 1);
    ASSERT_TRUE(grid->inlineEditor());
    session.screen->type("Lake");
    session.screen->key("\t", KRKeyCodeTab);
    KRVirtualScreen::drain();
    ASSERT_TRUE(grid->inlineEditor());
    EXPECT_EQ(grid->inlineEventKey(), 14u);
    session.screen->type("Hills");
    session.screen->key("\r", KRKeyCodeReturn);
    KRVirtualScreen::drain();
    EXPECT_FALSE(grid->inlineEditor());
    EXPECT_EQ(names(), "13 Lake\n14 Hills\n");
    // Command-[ moves back to the previous event; Escape then keeps its name.
    grid->updateInlineCaptionEditor(first + 1, 1);
    session.screen->key("[", 0, NSCommandKeyMask);
    KRVirtualScreen::drain();
    ASSERT_TRUE(grid->inlineEditor());
    EXPECT_EQ(grid->inlineEventKey(), 13u);
    session.screen->type("Sea");
    session.screen->key("\x1b", KRKeyCodeEscape);
    KRVirtualScreen::drain();
    EXPECT_FALSE(grid->inlineEditor());
    EXPECT_EQ(names(), "13 Lake\n14 Hills\n");
}

TEST_F(EventOpsTitleEditingTest, UndoPutsBackTheWindowStateOfTheRename) {
    StatefulWindow host;
    ArchiveControllerSetApplication(&host);
    host.state = 5;
    grid->updateInlineCaptionEditor(first, 1);
    type("Beach");
    command("insertNewline:");
    host.state = 9;  // the window has moved on meanwhile
    undo()->undo();
    EXPECT_EQ(host.resets, std::vector<int>{5});
    undo()->redo();
    EXPECT_EQ(host.resets, (std::vector<int>{5, 9}));
    EXPECT_EQ(query("SELECT name FROM SqEvent WHERE primaryKey = 13"), "Beach\n");
    ArchiveControllerSetApplication(nullptr);
}

TEST_F(EventOpsTitleEditingTest, APlaceCommitWritesNoNameAndItsUndoKeepsTheDefaultName) {
    const std::string before = names();
    grid->updateInlineCaptionEditor(first, 2);
    ASSERT_TRUE(grid->inlineEditor());
    EXPECT_EQ(str(grid->inlineEditor()->stringValue()), "") << "no place yet";
    type("Paris");
    command("insertNewline:");
    EXPECT_EQ(names(), before);
    ASSERT_TRUE(undo()->canUndo());
    undo()->undo();
    EXPECT_EQ(names(), before) << "not the date text the event showed";
    db->beginTransaction();
    EXPECT_TRUE(db->rollForKey(13)->hasDefaultName());
    db->endTransaction();
}

// Every way the grid closes an open editor commits what was typed, except
// a rebuild that gave the edited cell another event: that writes nothing.
TEST_F(EventOpsTitleEditingTest, TheEditorClosesOnEveryClosingEventAndCommits) {
    grid->setFrame(NSMakeRect(0, 0, 1000, 0));
    const auto pressAt = [this](NSPoint p) {
        const NSPoint w = grid->convertPointToView(p, nullptr);
        auto event = [&](NSEventType type, double time) {
            return NSEvent::mouseEventWithType(type, w, 0, time, window->windowNumber(), nullptr, 0, 1, 1);
        };
        NSApplication::sharedApplication()->postEvent(event(NSLeftMouseUp, 1.05), false);
        grid->mouseDown(event(NSLeftMouseDown, 1.0).get());
    };
    const int32_t other = grid->dayForRollWithKey(14)->index;
    const NSRect otherPhoto = grid->_photoRectFromCellRect(grid->cellRectForIndex(other));
    const NSRect emptySpace = NSMakeRect(0, grid->frame().size.height - 20, 10, 10);
    struct Case {
        const char *what;
        std::function<void()> close;
    } cases[] = {
        {"a sheet on the grid's window",
         [&] {
             NSNotificationCenter::defaultCenter()->postNotificationName(NSWindowWillBeginSheetNotification,
                                                                         window.get());
         }},
        {"a tile size change", [&] { grid->setSizeIncrement(50); }},
        {"a tile size that stays", [&] { grid->setSizeIncrement(grid->sizeIncrement() * 100); }},
        {"a live resize", [&] { grid->viewWillStartLiveResize(); }},
        {"removal from the window", [&] { grid->viewWasRemoved(); }},
        {"a press on another event's photo", [&] { pressAt(NSMakePoint(NSMidX(otherPhoto), NSMidY(otherPhoto))); }},
        {"a press on empty space", [&] { pressAt(NSMakePoint(NSMidX(emptySpace), NSMidY(emptySpace))); }},
    };
    int n = 0;
    for (const Case &c : cases) {
        const std::string typed = "Title " + std::to_string(++n);
        grid->updateInlineCaptionEditor(grid->dayForRollWithKey(13)->index, 1);
        type(typed);
        c.close();
        EXPECT_FALSE(grid->inlineEditor()) << c.what;
        EXPECT_EQ(grid->inlineDayIndex(), -1) << c.what;
        EXPECT_EQ(query("SELECT name FROM SqEvent WHERE primaryKey = 13"), typed + "\n") << c.what;
        if (grid->inlineEditor()) grid->updateInlineCaptionEditor(-1, 1);
    }
    // Another event order puts event 14 where the edited event was.
    const std::string before = names();
    grid->updateInlineCaptionEditor(grid->dayForRollWithKey(13)->index, 1);
    const int32_t edited = grid->inlineDayIndex();
    type("Lost");
    mgr->eventsAlbum()->setSortHonorRolls(5);
    rebuild();
    ASSERT_NE(grid->cellAtIndex(edited)->key, 13u);
    EXPECT_FALSE(grid->inlineEditor()) << "the edited event moved";
    EXPECT_EQ(grid->inlineDayIndex(), -1);
    EXPECT_EQ(names(), before) << "nothing written for the event now there";
}
