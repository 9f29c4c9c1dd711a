// NSUndoManager: the platform's undo stack.
//
// Actions are closures (or a target, selector and object) registered while
// something is done; undo() runs the newest group of actions in reverse
// order, and whatever those actions register while undoing becomes the redo
// group (and the other way round). Registrations made outside an explicit
// group form a group of their own, except while the application handles an
// event: with `groupsByEvent` (the default) the first of them opens a group
// that the end of the event closes, so all that one event does is one step.
// Not thread-safe: use it on the main thread.
#pragma once

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <cstddef>
#include <functional>
#include <vector>

inline constexpr NSStringConstant NSUndoManagerCheckpointNotification{"NSUndoManagerCheckpointNotification"};
inline constexpr NSStringConstant NSUndoManagerDidUndoChangeNotification{"NSUndoManagerDidUndoChangeNotification"};
inline constexpr NSStringConstant NSUndoManagerDidRedoChangeNotification{"NSUndoManagerDidRedoChangeNotification"};

class NSUndoManager : public NSObject {
    KR_DECLARE_CLASS(NSUndoManager, NSObject)
public:
    NSUndoManager() = default;
    ~NSUndoManager() override;

    // ---- Registering
    // `target` only identifies the action for removeAllActionsWithTarget (not retained).
    void registerUndo(const void *target, std::function<void()> action);
    // Sends the selector with the object to the target (both retained until the action goes).
    void registerUndoWithTarget(const id &target, SEL selector, const id &object);
    void setActionName(const Ref<NSString> &name);
    Ref<NSString> undoActionName() const;
    Ref<NSString> redoActionName() const;

    // ---- Grouping
    void beginUndoGrouping();
    void endUndoGrouping();  // raises NSInternalInconsistencyException without an open group
    NSInteger groupingLevel() const { return static_cast<NSInteger>(mOpen.size()); }
    bool groupsByEvent() const { return mGroupsByEvent; }
    void setGroupsByEvent(bool flag) { mGroupsByEvent = flag; }
    // The application's event handling: between the two, registrations of
    // managers that group by event join their event's group; the end closes
    // every such group still open at the top level.
    static void eventBegan();
    static void eventEnded();

    // ---- Undoing and redoing
    // An event's group still open counts once it holds actions.
    bool canUndo() const { return !mUndo.empty() || (mEventGroupOpen && !mOpen.empty() && !mOpen.front().actions.empty()); }
    bool canRedo() const { return !mRedo.empty(); }
    void undo();  // closes an open top-level group first
    void redo();
    void undoNestedGroup() { undo(); }
    bool isUndoing() const { return mState == State::Undoing; }
    bool isRedoing() const { return mState == State::Redoing; }

    // ---- Managing
    void disableUndoRegistration() { ++mDisabled; }
    void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const { return mDisabled == 0; }
    void removeAllActions();
    void removeAllActionsWithTarget(const void *target);
    void setLevelsOfUndo(NSUInteger levels);
    NSUInteger levelsOfUndo() const { return mLevels; }

private:
    struct Action {
        const void *target;
        std::function<void()> run;
    };
    struct Group {
        std::vector<Action> actions;
        Ref<NSString> name;
    };
    enum class State { Normal, Undoing, Redoing };

    std::vector<Group> &targetStack();
    void push(Group group);
    void trim(std::vector<Group> &stack);
    void perform(std::vector<Group> &from, State state, const NSStringConstant &notification);
    void openEventGroupIfNeeded();
    void closeEventGroup();

    std::vector<Group> mUndo;
    std::vector<Group> mRedo;
    std::vector<Group> mOpen;  // innermost last
    State mState = State::Normal;
    int mDisabled = 0;
    NSUInteger mLevels = 0;  // 0: unlimited
    bool mGroupsByEvent = true;
    bool mEventGroupOpen = false;  // mOpen.front() is the group of the current event
};
