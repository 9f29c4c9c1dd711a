// The undo stack: undo and redo alternate, groups, names, removal by target,
// disabled registration and the level limit.
#include "platform/Foundation/NSUndoManager.h"

#include "platform/Foundation/NSException.h"

#include <gtest/gtest.h>

namespace {

// A value whose setter registers its own inverse, as model setters do.
struct Counter {
    NSUndoManager *undo;
    int value = 0;
    void set(int v) {
        int old = value;
        undo->registerUndo(this, [this, old] { set(old); });
        value = v;
    }
};

}  // namespace

TEST(NSUndoManager, UndoAndRedoAlternate) {
    Ref<NSUndoManager> u = makeRef<NSUndoManager>();
    Counter c{u.get()};
    c.set(1);
    c.set(2);
    u->setActionName(NSString::stringWithUTF8String("Two"));
    EXPECT_TRUE(u->undoActionName()->isEqualToString(NSString::stringWithUTF8String("Two")));
    u->undo();
    EXPECT_EQ(c.value, 1);
    EXPECT_TRUE(u->canRedo());
    EXPECT_TRUE(u->redoActionName()->isEqualToString(NSString::stringWithUTF8String("Two")));
    u->redo();
    EXPECT_EQ(c.value, 2);
    u->undo();
    u->undo();
    EXPECT_EQ(c.value, 0);
    EXPECT_FALSE(u->canUndo());
    // A new change clears what could be redone.
    c.set(5);
    EXPECT_FALSE(u->canRedo());
}

TEST(NSUndoManager, GroupsUndoAsOneStepInReverseOrder) {
    Ref<NSUndoManager> u = makeRef<NSUndoManager>();
    std::string log;
    u->beginUndoGrouping();
    u->registerUndo(nullptr, [&] { log += "a"; });
    u->beginUndoGrouping();
    u->registerUndo(nullptr, [&] { log += "b"; });
    u->endUndoGrouping();
    u->registerUndo(nullptr, [&] { log += "c"; });
    u->endUndoGrouping();
    EXPECT_THROW(u->endUndoGrouping(), NSExceptionError);
    u->undo();
    EXPECT_EQ(log, "cba");
    EXPECT_FALSE(u->canUndo());
}

TEST(NSUndoManager, RemovingAndDisabling) {
    Ref<NSUndoManager> u = makeRef<NSUndoManager>();
    Counter a{u.get()}, b{u.get()};
    a.set(1);
    b.set(1);
    u->removeAllActionsWithTarget(&a);
    u->undo();
    EXPECT_EQ(a.value, 1);
    EXPECT_EQ(b.value, 0);
    EXPECT_FALSE(u->canUndo());

    u->disableUndoRegistration();
    a.set(7);
    EXPECT_FALSE(u->canUndo());
    u->enableUndoRegistration();
    EXPECT_THROW(u->enableUndoRegistration(), NSExceptionError);

    u->setLevelsOfUndo(2);
    for (int i = 0; i < 5; ++i) a.set(10 + i);
    u->undo();
    u->undo();
    u->undo();
    EXPECT_EQ(a.value, 12);
}

// What one event registers is one step; outside events each registration is
// its own; managers that do not group by event keep single steps.
TEST(NSUndoManager, RegistrationsOfOneEventAreOneStep) {
    Ref<NSUndoManager> byEvent = makeRef<NSUndoManager>(), single = makeRef<NSUndoManager>();
    single->setGroupsByEvent(false);
    EXPECT_TRUE(byEvent->groupsByEvent());
    Counter a{byEvent.get()}, b{single.get()};
    NSUndoManager::eventBegan();
    a.set(1);
    a.set(2);
    byEvent->setActionName(NSString::stringWithUTF8String("Both"));
    b.set(1);
    b.set(2);
    EXPECT_EQ(byEvent->groupingLevel(), 1);
    EXPECT_TRUE(byEvent->canUndo());
    EXPECT_EQ(single->groupingLevel(), 0);
    NSUndoManager::eventEnded();
    EXPECT_EQ(byEvent->groupingLevel(), 0);
    EXPECT_TRUE(byEvent->undoActionName()->isEqualToString(NSString::stringWithUTF8String("Both")));
    a.set(3);  // after the event: a step of its own
    byEvent->undo();
    EXPECT_EQ(a.value, 2);
    byEvent->undo();
    EXPECT_EQ(a.value, 0);
    EXPECT_FALSE(byEvent->canUndo());
    byEvent->redo();
    EXPECT_EQ(a.value, 2);
    single->undo();
    EXPECT_EQ(b.value, 1);
}

// Undo inside an event closes the event's group first; a group the caller
// opened in the event stays open at its end; a manager released during an
// event is forgotten.
TEST(NSUndoManager, EventGroupsMeetUndoOpenGroupsAndRelease) {
    Ref<NSUndoManager> u = makeRef<NSUndoManager>();
    Counter c{u.get()};
    NSUndoManager::eventBegan();
    c.set(1);
    c.set(2);
    u->undo();
    EXPECT_EQ(c.value, 0);
    NSUndoManager::eventEnded();
    EXPECT_EQ(u->groupingLevel(), 0);
    u->redo();
    EXPECT_EQ(c.value, 2);

    NSUndoManager::eventBegan();
    c.set(5);
    u->beginUndoGrouping();
    c.set(6);
    NSUndoManager::eventEnded();
    EXPECT_EQ(u->groupingLevel(), 2);
    u->endUndoGrouping();
    u->endUndoGrouping();
    u->undo();
    EXPECT_EQ(c.value, 2);

    NSUndoManager::eventBegan();
    {
        Ref<NSUndoManager> gone = makeRef<NSUndoManager>();
        Counter g{gone.get()};
        g.set(1);
    }
    NSUndoManager::eventEnded();  // no released manager touched
    SUCCEED();
}
