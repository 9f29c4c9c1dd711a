// The application groups what one event registers for undo into one step:
// a click that makes two changes is taken back by one undo; two clicks are
// two steps.
#include "KitTestSupport.h"

using namespace krtest;

namespace {

// Each click moves two values on, each registering its own inverse.
class TwoStepView : public NSView {
    KR_DECLARE_CLASS(TwoStepView, NSView)
public:
    explicit TwoStepView(NSRect frame) : NSView(frame) {}
    void mouseDown(NSEvent *) override {
        set(first, first + 1);
        set(second, second + 10);
        undoManager()->setActionName("Move Both"_ns);
    }
    void set(int &slot, int v) {
        int old = slot;
        undoManager()->registerUndo(this, [this, &slot, old] { set(slot, old); });
        slot = v;
    }
    int first = 0, second = 0;
};
KR_DEFINE_CLASS(TwoStepView, NSView)

}  // namespace

class EventUndoGroupTest : public KitTest {};

TEST_F(EventUndoGroupTest, WhatOneEventRegistersIsOneUndoStep) {
    Ref<NSWindow> window = makeWindow();
    auto view = makeRef<TwoStepView>(NSMakeRect(10, 10, 100, 100));
    window->contentView()->addSubview(view);
    drain();
    click(view.get());
    click(view.get());
    EXPECT_EQ(view->first, 2);
    EXPECT_EQ(view->second, 20);
    NSUndoManager *undo = window->undoManager();
    EXPECT_EQ(undo->groupingLevel(), 0);
    EXPECT_EQ(undo->undoActionName()->UTF8String(), "Move Both");
    undo->undo();
    EXPECT_EQ(view->first, 1);
    EXPECT_EQ(view->second, 10);
    undo->undo();
    EXPECT_EQ(view->first, 0);
    EXPECT_EQ(view->second, 0);
    EXPECT_FALSE(undo->canUndo());
    undo->redo();
    EXPECT_EQ(view->first, 1);
    EXPECT_EQ(view->second, 10);
    // Outside an event each registration stays a step of its own.
    view->set(view->first, 5);
    view->set(view->first, 6);
    undo->undo();
    EXPECT_EQ(view->first, 5);
}
