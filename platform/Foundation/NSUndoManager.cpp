#include "platform/Foundation/NSUndoManager.h"

#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSNotification.h"

#include <algorithm>

KR_DEFINE_CLASS(NSUndoManager, NSObject)

namespace {

int gEventDepth = 0;
// Managers with an event's group open (each removes itself when it goes).
std::vector<NSUndoManager *> &eventGroupOwners() {
    static std::vector<NSUndoManager *> owners;
    return owners;
}

}  // namespace

NSUndoManager::~NSUndoManager() { std::erase(eventGroupOwners(), this); }

void NSUndoManager::eventBegan() { ++gEventDepth; }

void NSUndoManager::eventEnded() {
    if (gEventDepth > 0) --gEventDepth;
    // One at a time from the live list: a manager that goes meanwhile leaves it.
    auto &owners = eventGroupOwners();
    while (!owners.empty()) {
        NSUndoManager *m = owners.back();
        owners.pop_back();
        Ref<NSUndoManager>(m)->closeEventGroup();
    }
}

void NSUndoManager::openEventGroupIfNeeded() {
    if (!mGroupsByEvent || gEventDepth == 0 || !mOpen.empty() || mState != State::Normal) return;
    beginUndoGrouping();
    mEventGroupOpen = true;
    eventGroupOwners().push_back(this);
}

// Only the event's own group, with no group of the caller's left open in it.
void NSUndoManager::closeEventGroup() {
    bool open = mEventGroupOpen;
    mEventGroupOpen = false;
    if (open && mOpen.size() == 1) endUndoGrouping();
}

std::vector<NSUndoManager::Group> &NSUndoManager::targetStack() {
    // While undoing, registrations build the redo group, and the other way round.
    return mState == State::Undoing ? mRedo : mUndo;
}

void NSUndoManager::trim(std::vector<Group> &stack) {
    if (mLevels > 0 && stack.size() > mLevels) stack.erase(stack.begin(), stack.end() - mLevels);
}

void NSUndoManager::push(Group group) {
    if (group.actions.empty()) return;
    if (mState == State::Normal) mRedo.clear();
    auto &stack = targetStack();
    stack.push_back(std::move(group));
    trim(stack);
}

void NSUndoManager::registerUndo(const void *target, std::function<void()> action) {
    if (mDisabled > 0 || !action) return;
    openEventGroupIfNeeded();
    if (!mOpen.empty()) {
        mOpen.back().actions.push_back({target, std::move(action)});
        return;
    }
    Group g;
    g.actions.push_back({target, std::move(action)});
    push(std::move(g));
}

void NSUndoManager::registerUndoWithTarget(const id &target, SEL selector, const id &object) {
    if (!target) return;
    registerUndo(target.get(), [target, selector, object] { target->performSelector(selector, object); });
}

void NSUndoManager::setActionName(const Ref<NSString> &name) {
    if (!mOpen.empty()) mOpen.back().name = name;
    else if (!targetStack().empty()) targetStack().back().name = name;
}

Ref<NSString> NSUndoManager::undoActionName() const {
    return mUndo.empty() || !mUndo.back().name ? NSString::string() : mUndo.back().name;
}

Ref<NSString> NSUndoManager::redoActionName() const {
    return mRedo.empty() || !mRedo.back().name ? NSString::string() : mRedo.back().name;
}

void NSUndoManager::beginUndoGrouping() { mOpen.emplace_back(); }

void NSUndoManager::endUndoGrouping() {
    if (mOpen.empty())
        NSException::raise(NSInternalInconsistencyException, "endUndoGrouping without beginUndoGrouping"_ns);
    Group g = std::move(mOpen.back());
    mOpen.pop_back();
    if (mOpen.empty()) {
        mEventGroupOpen = false;
        push(std::move(g));
        return;
    }
    // A nested group becomes part of its parent.
    auto &parent = mOpen.back().actions;
    for (auto &a : g.actions) parent.push_back(std::move(a));
    if (!mOpen.back().name) mOpen.back().name = g.name;
}

void NSUndoManager::perform(std::vector<Group> &from, State state, const NSStringConstant &notification) {
    while (mOpen.size() == 1 && mState == State::Normal) endUndoGrouping();
    if (from.empty()) return;
    Group g = std::move(from.back());
    from.pop_back();
    State saved = mState;
    mState = state;
    beginUndoGrouping();
    try {
        for (auto it = g.actions.rbegin(); it != g.actions.rend(); ++it) it->run();
    } catch (...) {
        mOpen.pop_back();
        mState = saved;
        throw;
    }
    Group done = std::move(mOpen.back());
    mOpen.pop_back();
    if (!done.name) done.name = g.name;
    if (!done.actions.empty()) {
        auto &stack = targetStack();
        stack.push_back(std::move(done));
        trim(stack);
    }
    mState = saved;
    NSNotificationCenter::defaultCenter()->postNotificationName(notification, self());
}

void NSUndoManager::undo() { perform(mUndo, State::Undoing, NSUndoManagerDidUndoChangeNotification); }

void NSUndoManager::redo() { perform(mRedo, State::Redoing, NSUndoManagerDidRedoChangeNotification); }

void NSUndoManager::enableUndoRegistration() {
    if (mDisabled == 0)
        NSException::raise(NSInternalInconsistencyException, "enableUndoRegistration without disable"_ns);
    --mDisabled;
}

void NSUndoManager::removeAllActions() {
    mUndo.clear();
    mRedo.clear();
    mOpen.clear();
    mEventGroupOpen = false;
}

void NSUndoManager::removeAllActionsWithTarget(const void *target) {
    auto strip = [target](Group &g) {
        std::erase_if(g.actions, [target](const Action &a) { return a.target == target; });
        return g.actions.empty();
    };
    std::erase_if(mUndo, strip);
    std::erase_if(mRedo, strip);
    for (auto &g : mOpen) strip(g);
}

void NSUndoManager::setLevelsOfUndo(NSUInteger levels) {
    mLevels = levels;
    trim(mUndo);
    trim(mRedo);
}
