// Tool tips of the kit's views: the delay on the run loop's clock, where the
// tip shows, what its text comes from (whole view, rectangle owners, table
// cells, toolbar items), what hides it, and owners or views that go first.
#include "KitTestSupport.h"

#include "platform/AppKit/KRHelpTags.h"
#include "platform/Foundation/NSRunLoop.h"

using namespace krtest;

namespace {

// Answers "<tag>:<x>,<y>:<user data>" and records what it was asked.
class AnsweringOwner : public NSObject, public NSToolTipOwner {
public:
    Ref<NSString> view(NSView *, NSToolTipTag tag, NSPoint point, void *userData) override {
        lastTag = tag;
        return NSString::stringWithFormat("%ld:%g,%g:%ld", static_cast<long>(tag), point.x, point.y,
                                          static_cast<long>(reinterpret_cast<intptr_t>(userData)));
    }
    NSToolTipTag lastTag = 0;
};

class PlainOwner : public NSObject {
public:
    Ref<NSString> description() const override { return "plain owner"_ns; }
};

class CellTips : public NSObject, public NSTableViewDataSource, public NSTableViewDelegate {
public:
    NSInteger numberOfRowsInTableView(NSTableView *) override { return 10; }
    id tableViewObjectValueForTableColumn(NSTableView *, NSTableColumn *, NSInteger row) override {
        return NSString::stringWithFormat("value %ld", static_cast<long>(row));
    }
    Ref<NSString> tableViewToolTipForCell(NSTableView *, NSCell *cell, NSRect *rect, NSTableColumn *, NSInteger row,
                                          NSPoint) override {
        ++asked;
        if (row == 5) return nullptr;
        rect->size.width = 30;  // only the cell's left part
        return NSString::stringWithFormat("tip of %@", cell->stringValue());
    }
    int asked = 0;
};

class Items : public NSObject, public NSToolbarDelegate {
public:
    Ref<NSArray> toolbarDefaultItemIdentifiers(NSToolbar *) override {
        return NSArray::arrayWithObjects("One"_ns, "Two"_ns);
    }
    Ref<NSToolbarItem> toolbarItemForItemIdentifier(NSToolbar *, NSString *identifier, bool) override {
        auto item = makeRef<NSToolbarItem>(Ref<NSString>(identifier));
        item->setLabel(Ref<NSString>(identifier));
        item->setToolTip(NSString::stringWithFormat("about %@", identifier));
        return item;
    }
};

}  // namespace

class ToolTipTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        window = makeWindow(NSMakeRect(100, 100, 300, 200));
        window->orderFront(nullptr);
        view = makeRef<NSView>(NSMakeRect(20, 20, 200, 150));
        window->contentView()->addSubview(view);
        moveTo(NSMakePoint(5, 5));
    }
    void TearDown() override {
        KRHelpTags::hide();
        window = nullptr;
        view = nullptr;
        KitTest::TearDown();
    }
    void moveTo(NSPoint screenPoint) {
        mScreen->mouseMove(screenPoint);
        drain();
    }
    // A point of the view (own coordinates) on the screen.
    NSPoint onScreen(NSView *v, NSPoint p) { return v->window()->convertBaseToScreen(v->convertPointToView(p, nullptr)); }
    void wait(NSTimeInterval seconds) {
        mClock.clock().advance(seconds);
        NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, mClock.clock().now());
        drain();
    }
    // The text of the tip on screen ("" when none shows).
    static std::string shownText() {
        KRHelpTagWindow *tip = KRHelpTags::shownWindow();
        return tip && tip->isVisible() ? tip->text()->UTF8String() : "";
    }
    // Rests the pointer on a point of `v` for the whole delay.
    std::string tipAt(NSView *v, NSPoint p) {
        moveTo(onScreen(v, p));
        wait(KRHelpTagDelay);
        return shownText();
    }
    Ref<NSWindow> window;
    Ref<NSView> view;
};

TEST_F(ToolTipTest, TipShowsAfterTheDelayBelowThePointerAndGoesWhenThePointerLeaves) {
    view->setToolTip("Shows the library"_ns);
    NSPoint pointer = onScreen(view.get(), NSMakePoint(50, 60));
    moveTo(pointer);
    EXPECT_EQ(kr::toStdString(KRHelpTags::pendingText()), "Shows the library");
    wait(0.9);
    EXPECT_EQ(shownText(), "") << "not before the delay";
    wait(0.1);
    ASSERT_EQ(shownText(), "Shows the library");
    KRHelpTagWindow *tip = KRHelpTags::shownWindow();
    EXPECT_EQ(NSMinX(tip->frame()), pointer.x);
    EXPECT_EQ(NSMaxY(tip->frame()), pointer.y - 20) << "just below the pointer";
    EXPECT_TRUE(tip->ignoresMouseEvents());
    EXPECT_FALSE(tip->isKeyWindow());
    moveTo(onScreen(view.get(), NSMakePoint(150, 100)));
    EXPECT_EQ(shownText(), "Shows the library") << "moving inside the tip's rectangle keeps it";
    moveTo(NSMakePoint(5, 5));
    EXPECT_EQ(shownText(), "");
    EXPECT_FALSE(KRHelpTags::pendingText());
}

TEST_F(ToolTipTest, TipsAlsoComeWhileAModalLoopRuns) {
    view->setToolTip("in a modal window"_ns);
    moveTo(onScreen(view.get(), NSMakePoint(50, 60)));
    mClock.clock().advance(KRHelpTagDelay);
    NSRunLoop::currentRunLoop()->runMode(NSModalPanelRunLoopMode, mClock.clock().now());
    EXPECT_EQ(shownText(), "in a modal window");
}

TEST_F(ToolTipTest, RectangleOwnersAnswerTheTextAndTheLastAddedRectangleWins) {
    auto answering = makeRef<AnsweringOwner>();
    auto plain = makeRef<PlainOwner>();
    view->setToolTip("whole view"_ns);
    view->addToolTipRect(NSMakeRect(0, 0, 100, 50), "from a string"_ns, nullptr);
    NSToolTipTag tag = view->addToolTipRect(NSMakeRect(100, 0, 100, 50), answering, reinterpret_cast<void *>(7));
    view->addToolTipRect(NSMakeRect(0, 50, 100, 50), plain, nullptr);
    view->addToolTipRect(NSMakeRect(60, 0, 20, 20), "on top"_ns, nullptr);
    struct Case {
        NSPoint at;
        std::string text;
    } cases[] = {
        {{10, 10}, "from a string"},
        {{120, 30}, std::to_string(tag) + ":120,30:7"},
        {{10, 70}, "plain owner"},
        {{70, 10}, "on top"},
        {{150, 120}, "whole view"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(tipAt(view.get(), c.at), c.text) << c.at.x << "," << c.at.y;
        moveTo(NSMakePoint(5, 5));
    }
    view->removeToolTip(tag);
    EXPECT_EQ(tipAt(view.get(), NSMakePoint(120, 30)), "whole view");
}

TEST_F(ToolTipTest, ARectangleWhoseOwnerWentShowsNothing) {
    auto owner = makeRef<PlainOwner>();
    view->addToolTipRect(NSMakeRect(0, 0, 100, 50), owner, nullptr);
    EXPECT_EQ(tipAt(view.get(), NSMakePoint(10, 10)), "plain owner");
    moveTo(NSMakePoint(5, 5));
    owner = nullptr;  // the view does not keep it
    EXPECT_EQ(tipAt(view.get(), NSMakePoint(10, 10)), "");
}

TEST_F(ToolTipTest, ClicksKeysWheelAndTheWindowGoingHideTheTipOrCancelTheWaitingOne) {
    view->setToolTip("tip"_ns);
    struct Case {
        const char *name;
        std::function<void()> act;
    } cases[] = {
        {"click", [&] { mScreen->click(onScreen(view.get(), NSMakePoint(50, 60))); }},
        {"key", [&] { mScreen->key("a"); }},
        {"wheel", [&] { mScreen->scroll(onScreen(view.get(), NSMakePoint(50, 60)), 0, -1); }},
        {"order out", [&] { window->orderOut(nullptr); }},
    };
    for (const Case &c : cases) {
        for (bool shown : {true, false}) {
            window->makeKeyAndOrderFront(nullptr);
            moveTo(NSMakePoint(5, 5));
            moveTo(onScreen(view.get(), NSMakePoint(50, 60)));
            if (shown) wait(KRHelpTagDelay);
            ASSERT_EQ(shownText(), shown ? "tip" : "") << c.name;
            c.act();
            drain();
            wait(KRHelpTagDelay);
            EXPECT_EQ(shownText(), "") << c.name << (shown ? " hides the tip" : " cancels the wait");
        }
    }
}

TEST_F(ToolTipTest, AViewRemovedOrFreedDuringTheDelayShowsNothing) {
    view->setToolTip("tip"_ns);
    moveTo(onScreen(view.get(), NSMakePoint(50, 60)));
    view->removeFromSuperview();
    view = nullptr;
    wait(KRHelpTagDelay);
    EXPECT_EQ(shownText(), "");
}

TEST_F(ToolTipTest, TableCellsShowTheDelegatesTipInTheRectangleItGave) {
    auto tips = makeRef<CellTips>();
    auto table = makeRef<NSTableView>(NSMakeRect(0, 0, 300, 200));
    auto column = makeRef<NSTableColumn>("a"_ns);
    column->setWidth(120);
    table->addTableColumn(column);
    table->setDataSource(tips.get());
    table->setDelegate(tips.get());
    table->setToolTip("the table"_ns);
    view->removeFromSuperview();
    window->contentView()->addSubview(table);
    NSRect row3 = table->frameOfCellAtColumn(0, 3);
    EXPECT_EQ(tipAt(table.get(), NSMakePoint(NSMinX(row3) + 5, NSMidY(row3))), "tip of value 3");
    moveTo(onScreen(table.get(), NSMakePoint(NSMinX(row3) + 25, NSMidY(row3))));
    EXPECT_EQ(shownText(), "tip of value 3") << "still in the rectangle the delegate gave";
    moveTo(onScreen(table.get(), NSMakePoint(NSMinX(row3) + 40, NSMidY(row3))));
    EXPECT_EQ(shownText(), "") << "past the narrowed rectangle: the table's own tip starts waiting";
    EXPECT_EQ(kr::toStdString(KRHelpTags::pendingText()), "the table");
    NSRect row5 = table->frameOfCellAtColumn(0, 5);
    EXPECT_EQ(tipAt(table.get(), NSMakePoint(NSMinX(row5) + 5, NSMidY(row5))), "the table")
        << "no answer from the delegate: the table's own";
    EXPECT_GT(tips->asked, 0);
}

TEST_F(ToolTipTest, ToolbarItemsShowTheirTips) {
    auto items = makeRef<Items>();
    auto toolbar = makeRef<NSToolbar>("Tips"_ns);
    toolbar->setDelegate(items.get());
    window->setToolbar(toolbar);
    auto *bar = static_cast<KRWindowToolbarView *>(toolbar->barView());
    NSRect second = bar->rectOfItemAtIndex(1);
    EXPECT_EQ(tipAt(bar, NSMakePoint(NSMidX(second), NSMidY(second))), "about Two");
}

TEST_F(ToolTipTest, TipsStayOnThePointersScreen) {
    // The virtual screen is 1024 x 768.
    struct Case {
        NSPoint pointer;
        NSRect frame;
    } cases[] = {
        {{50, 400}, {{50, 360}, {100, 20}}},   // below the pointer
        {{1000, 10}, {{924, 14}, {100, 20}}},  // no room below: above it, and moved in from the right
        {{-5, 760}, {{0, 720}, {100, 20}}},    // left of the screen
    };
    for (const Case &c : cases) {
        NSRect r = KRHelpTagWindow::frameForTip(NSMakeSize(100, 20), c.pointer);
        EXPECT_TRUE(NSEqualRects(r, c.frame)) << NSStringFromRect(r)->UTF8String();
    }
}
