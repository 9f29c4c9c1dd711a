// Stacks in the photo grid: stacking, unstacking, removing and moving photos,
// the key photo, opening and closing, the undo and redo of each change, the
// validators, and the rounded frame drawn around a stack's cells with the
// cache of frames that hover and click handling hit-test.
#include "Browser/grid/PhotoViewer.h"

#include "Album/Album.h"
#include "Browser/grid/RenderCache.h"
#include "DB/ImageDB.h"
#include "Utils/KRInvoker.h"
#include "Utils/StringUtil.h"
#include "model/KRHolders.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "model/KRSelectionList.h"
#include "model/KRStack.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "ui/controls/KestroExtensions.h"

#include "platform/AppKit/NSWindow.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSImage.h"
#include "platform/Foundation/NSLock.h"
#include "platform/Foundation/NSThread.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSValue.h"

#include <algorithm>
#include <mutex>
#include <set>

namespace {

constexpr CGFloat kStackCornerRadius = 8;
constexpr CGFloat kStackButtonSide = 18;

uint32_t eventKeyOf(KRPhotoInfo *photo) { return KRPhotoInfo::isValid(photo) ? photo->eventKey() : 0; }
uint32_t stackKeyOf(KRPhotoInfo *photo) { return KRPhotoInfo::isValid(photo) ? photo->stackKey() : 0; }

// Registers `body` (run on the grid while it lives) and names the action.
template <class Body>
void registerGridUndo(NSUndoManager *manager, PhotoViewer *grid, const char *actionKey, Body body) {
    if (!manager) return;
    KRWeak<PhotoViewer> weak(grid);
    manager->registerUndo(grid, [weak, body] {
        if (Ref<PhotoViewer> g = weak.strong()) body(g.get());
    });
    manager->setActionName(StringUtil::localizedString(NSString::stringWithUTF8String(actionKey)));
}

// The first half of every undo and redo step: the opposite step, with the
// same arguments, registered under the action's name.
template <class... Params, class... Args>
void registerCounterpart(PhotoViewer *grid, const char *actionKey, void (PhotoViewer::*counterpart)(Params...),
                         const Args &...args) {
    registerGridUndo(grid->stackUndoManager(), grid, actionKey,
                     [counterpart, args...](PhotoViewer *g) { (g->*counterpart)(args...); });
}

// The stack of the key, made again under that key when it is gone.
KRStack *stackForKeyRecreating(ImageDB *db, uint32_t key) {
    if (!db || key == 0) return nullptr;
    if (KRStack *stack = db->stackForKey(key)) return stack;
    auto *stack = new KRStack();
    stack->setKey(key);
    stack->setDatabase(db);
    stack->release();  // the library holds it
    return stack;
}

// The photo leaves its stack (a stack left with one member lets it go too).
void leaveCurrentStack(ImageDB *db, KRPhotoInfo *photo) {
    if (!stackKeyOf(photo)) return;
    KRPhotoList *one = KRPhotoListNew();
    KRPhotoListAddPhoto(one, photo);
    db->removePhotosFromStack(one);
    KRPhotoListDelete(one);
}

void moveToEvent(KRPhotoInfo *photo, KRRoll *event) {
    if (KRRoll *old = photo->roll()) KRPhotoListRemove(old, photo);
    if (event) event->addPhoto(photo, true);
}

// Events and stacks of each photo back to the recorded keys.
void restoreEventsAndStacks(ImageDB *db, KRPhotoList *photos, const std::vector<uint32_t> &rolls,
                            const std::vector<uint32_t> &stacks) {
    const int32_t n = KRPhotoListCount(photos);
    for (int32_t i = 0; i < n; ++i) {
        KRPhotoInfo *photo = KRPhotoListPhotoAtIndex(photos, i);
        if (!KRPhotoInfo::isValid(photo)) continue;
        const uint32_t roll = size_t(i) < rolls.size() ? rolls[size_t(i)] : 0;
        const uint32_t stack = size_t(i) < stacks.size() ? stacks[size_t(i)] : 0;
        if (photo->eventKey() != roll) moveToEvent(photo, roll ? db->rollForKey(roll) : nullptr);
        if (photo->stackKey() != stack) {
            leaveCurrentStack(db, photo);
            if (KRStack *target = stackForKeyRecreating(db, stack)) KRPhotoListAddPhoto(target, photo);
        }
    }
}

ImageDB *libraryOfFirst(KRPhotoList *photos) {
    KRPhotoInfo *first = KRPhotoListCount(photos) ? KRPhotoListPhotoAtIndex(photos, 0) : nullptr;
    return KRPhotoInfo::isValid(first) ? dynamic_cast<ImageDB *>(first->database()) : nullptr;
}

void recordKeys(KRPhotoList *photos, std::vector<uint32_t> *rolls, std::vector<uint32_t> *stacks) {
    for (int32_t i = 0; i < KRPhotoListCount(photos); ++i) {
        KRPhotoInfo *photo = KRPhotoListPhotoAtIndex(photos, i);
        if (rolls) rolls->push_back(eventKeyOf(photo));
        if (stacks) stacks->push_back(stackKeyOf(photo));
    }
}

std::vector<Key> keysOf(KRPhotoList *photos) {
    std::vector<Key> keys;
    for (int32_t i = 0; i < KRPhotoListCount(photos); ++i)
        if (KRPhotoInfo *photo = KRPhotoListPhotoAtIndex(photos, i)) keys.push_back(photo->key());
    return keys;
}

NSRect squareAt(NSPoint origin) { return NSMakeRect(origin.x, origin.y, kStackButtonSide, kStackButtonSide); }

void addRoundedPiece(NSBezierPath *path, CGFloat left, CGFloat top, CGFloat right, CGFloat bottom) {
    addCurvedCorner(path, NSMakePoint(left, top), true, 0, kStackCornerRadius, 1);
    addCurvedCorner(path, NSMakePoint(right, top), false, 1, kStackCornerRadius, 1);
    addCurvedCorner(path, NSMakePoint(right, bottom), false, 2, kStackCornerRadius, 1);
    addCurvedCorner(path, NSMakePoint(left, bottom), false, 3, kStackCornerRadius, 1);
    path->closePath();
}

// The photos of the selection, those of selected events included, movies
// and hidden photos kept (the caller deletes the list).
KRPhotoList *newSelectionPhotos(PhotoViewer *grid) {
    return KRSelectionListNewPhotoListDelete(grid->retrieveSelection(), false, 1, false);
}

}  // namespace

// The stack commands as the menus and the library window send them.
KR_METHODS(PhotoViewer) {
    cls.addMethod("stackPhotosAction:", &PhotoViewer::stackPhotosAction);
    cls.addMethod("unstackPhotosAction:", &PhotoViewer::unstackPhotosAction);
    cls.addMethod("removePhotosFromStackAction:", &PhotoViewer::removePhotosFromStackAction);
    cls.addMethod("setStackKeyPhotoAction:", &PhotoViewer::setStackKeyPhotoAction);
    cls.addMethod("openStackAction:", &PhotoViewer::openStackAction);
    cls.addMethod("closeStackAction:", &PhotoViewer::closeStackAction);
    cls.addMethod("openAllStacksAction:", &PhotoViewer::openAllStacksAction);
    cls.addMethod("closeAllStacksAction:", &PhotoViewer::closeAllStacksAction);
}

// ---- The undo manager

NSUndoManager *PhotoViewer::stackUndoManager() const {
    if (mArchiveController)
        if (NSWindow *w = mArchiveController->documentWindow()) return w->undoManager();
    NSWindow *w = window();
    return w ? w->undoManager() : nullptr;
}

// ---- Menu actions

void PhotoViewer::stackPhotosAction(const id &) { stackSelectedPhotos(); }
void PhotoViewer::unstackPhotosAction(const id &) { unstackSelectedPhotos(); }
void PhotoViewer::setStackKeyPhotoAction(const id &) { makeSelectedPhotoStackKey(); }
void PhotoViewer::openStackAction(const id &) { openSelectedStacks(); }
void PhotoViewer::closeStackAction(const id &) { closeSelectedStacks(); }

void PhotoViewer::removePhotosFromStackAction(const id &) {
    KRPhotoList *photos = newSelectionPhotos(this);
    removePhotosFromStack(photos, nullptr);
    KRPhotoListDelete(photos);
}

// Every stack of the grid's photo cells, once each.
void PhotoViewer::openAllStacksAction(const id &) {
    if (!mgCurrentDB || !mCurrentAlbum) return;
    mgCurrentDB->beginWriteTransaction();
    std::set<uint32_t> done;
    for (uint32_t i = 0; i < msCellCount; ++i)
        if (uint32_t key = (msPhotos[i].kind & kViewStructPhoto) ? stackKeyOf(msPhotos[i].photo) : 0)
            if (done.insert(key).second) mCurrentAlbum->setStackOpen(true, key);
    mgCurrentDB->endTransaction();
}

void PhotoViewer::closeAllStacksAction(const id &) {
    if (!mgCurrentDB || !mCurrentAlbum) return;
    mgCurrentDB->beginWriteTransaction();
    std::set<uint32_t> done;
    for (uint32_t i = 0; i < msCellCount; ++i)
        if (uint32_t key = (msPhotos[i].kind & kViewStructPhoto) ? stackKeyOf(msPhotos[i].photo) : 0)
            if (done.insert(key).second) mCurrentAlbum->setStackOpen(false, key);
    mgCurrentDB->endTransaction();
}

// ---- Commands

void PhotoViewer::stackSelectedPhotos() {
    ImageDB *db = mgCurrentDB.get();
    if (!db) return;
    db->beginWriteTransaction();
    KRPhotoList *photos = newSelectionPhotos(this);
    std::vector<uint32_t> rolls, stacks;
    recordKeys(photos, &rolls, &stacks);
    if (KRPhotoListCount(photos) > 0) {
        KRStack *stack = db->createStackFromListOfPhotos(photos, true);
        const uint32_t key = stack ? stack->key() : 0;
        if (key && mCurrentAlbum) mCurrentAlbum->setStackOpen(true, key);
        if (key)
            KRInvoker::performOnMainThreadWithInvocationTarget(self())->call(&PhotoViewer::closeNewStack,
                                                                            NSNumber::numberWithUnsignedInt(key));
        Ref<PLHolder> held = PLHolder::hold(photos);
        registerCounterpart(this, "CommandStackPhotos", &PhotoViewer::_undoStackSelectedPhotos,
                            held, rolls, stacks, key);
    }
    KRPhotoListDelete(photos);
    db->endTransaction();
}

void PhotoViewer::closeNewStack(const Ref<NSNumber> &stackKey) {
    NSThread::sleepForTimeInterval(0.25);
    toggleOpenStateForStackWithKey(stackKey ? stackKey->unsignedIntValue() : 0);
}

void PhotoViewer::unstackSelectedPhotos() {
    ImageDB *db = mgCurrentDB.get();
    if (!db) return;
    db->beginWriteTransaction();
    // The selected photos themselves (a selected event header is no photo).
    KRPhotoList *photos = KRPhotoListNew();
    if (mCurrentSelection)
        for (uint32_t i : mCurrentSelection->values())
            if (i < msCellCount && (msPhotos[i].kind & kViewStructPhoto) && msPhotos[i].photo)
                KRPhotoListAddPhotoUnique(photos, msPhotos[i].photo);
    for (int32_t i = 0; i < KRPhotoListCount(photos); ++i) {
        KRPhotoInfo *photo = KRPhotoListPhotoAtIndex(photos, i);
        const uint32_t key = stackKeyOf(photo);
        KRStack *stack = key ? photo->stack() : nullptr;
        if (!stack) continue;  // a member of a stack dissolved just before
        Ref<PLHolder> members = PLHolder::hold(stack);
        registerCounterpart(this, "CommandUnstackPhotos", &PhotoViewer::_undoUnstackSelectedPhotos, members, key);
        db->unstackPhotos(stack);
    }
    KRPhotoListDelete(photos);
    db->endTransaction();
}

void PhotoViewer::removePhotosFromStack(KRPhotoList *photos, KRPhotoInfo *beforePhoto) {
    ImageDB *db = mgCurrentDB.get();
    if (!db) return;
    std::vector<uint32_t> stacks;
    recordKeys(photos, nullptr, &stacks);
    const uint32_t before = KRPhotoInfo::isValid(beforePhoto) ? beforePhoto->key() : 0;
    Ref<PLHolder> held = PLHolder::hold(photos);
    registerCounterpart(this, "CommandRemoveFromStack", &PhotoViewer::_undoRemovePhotos, held, before, stacks);
    db->beginWriteTransaction();
    db->removePhotosFromStack(photos);
    if (mCurrentAlbum && mCurrentAlbum->sortOrder() == 0) mCurrentAlbum->movePhotos(keysOf(photos), before);
    db->endTransaction();
}

void PhotoViewer::movePhotos(KRPhotoList *photos, KRStack *stack, KRPhotoInfo *beforePhoto) {
    ImageDB *db = mgCurrentDB.get();
    if (!db || !stack) return;
    std::vector<uint32_t> rolls, stacks;
    recordKeys(photos, &rolls, &stacks);
    const uint32_t before = KRPhotoInfo::isValid(beforePhoto) ? beforePhoto->key() : 0;
    const uint32_t target = stack->key();
    Ref<PLHolder> held = PLHolder::hold(photos);
    registerCounterpart(this, "CommandChangeStack", &PhotoViewer::_undoMovePhotos, held, target, before, rolls, stacks);
    db->beginWriteTransaction();
    db->movePhotos(photos, stack, beforePhoto);
    KRPhotoInfo *keyPhoto = stack->keyPhoto();
    if (mCurrentAlbum && keyPhoto && !mCurrentAlbum->isStackOpenForKey(target)) {
        const uint32_t index = viewerIndexForPhoto(keyPhoto);
        clearSelection();
        if (index < msCellCount) {
            msPhotos[index].state |= kViewStateSelected;
            if (mRenderCache) mRenderCache->remove(RenderCacheKey(keyPhoto->key()));
            if (mCurrentSelection) mCurrentSelection->add(index);
        }
    }
    db->endTransaction();
}

void PhotoViewer::makeSelectedPhotoStackKey() {
    ImageDB *db = mgCurrentDB.get();
    if (!db) return;
    db->beginWriteTransaction();
    std::vector<uint32_t> indexes;
    if (mCurrentSelection) indexes.assign(mCurrentSelection->values().begin(), mCurrentSelection->values().end());
    for (uint32_t i : indexes) {
        if (i >= msCellCount || !(msPhotos[i].kind & kViewStructPhoto)) continue;
        KRPhotoInfo *photo = msPhotos[i].photo;
        KRStack *stack = stackKeyOf(photo) ? photo->stack() : nullptr;
        if (!stack) continue;
        const uint32_t photoKey = photo->key(), original = stack->keyPhotoKey();
        registerCounterpart(this, "CommandSetStackKeyPhoto", &PhotoViewer::_undoMakeSelectedPhotoStackKey, photoKey,
                            original);
        stack->setKeyPhoto(photo);
    }
    db->endTransaction();
}

void PhotoViewer::openSelectedStacks() {
    if (!mgCurrentDB || !mCurrentAlbum) return;
    mgCurrentDB->beginWriteTransaction();
    KRPhotoList *photos = newSelectionPhotos(this);
    std::set<uint32_t> done;
    for (int32_t i = 0; i < KRPhotoListCount(photos); ++i)
        if (uint32_t key = stackKeyOf(KRPhotoListPhotoAtIndex(photos, i)))
            if (done.insert(key).second) mCurrentAlbum->setStackOpen(true, key);
    KRPhotoListDelete(photos);
    mgCurrentDB->endTransaction();
}

// Each closed stack's key photo cell ends up selected in place of its members.
void PhotoViewer::closeSelectedStacks() {
    if (!mgCurrentDB || !mCurrentAlbum) return;
    mgCurrentDB->beginWriteTransaction();
    KRPhotoList *photos = newSelectionPhotos(this);
    std::set<uint32_t> done;
    for (int32_t i = 0; i < KRPhotoListCount(photos); ++i) {
        KRPhotoInfo *photo = KRPhotoListPhotoAtIndex(photos, i);
        const uint32_t key = stackKeyOf(photo);
        if (!key || !done.insert(key).second) continue;
        mCurrentAlbum->setStackOpen(false, key);
        if (done.size() == 1) clearSelection();
        KRStack *stack = photo->stack();
        KRPhotoInfo *keyPhoto = stack ? stack->keyPhoto() : nullptr;
        const uint32_t index = keyPhoto ? viewerIndexForPhoto(keyPhoto) : kNoCell;
        if (index >= msCellCount) continue;
        msPhotos[index].state |= kViewStateSelected;
        if (mRenderCache) mRenderCache->remove(RenderCacheKey(keyPhoto->key()));
        if (mCurrentSelection) mCurrentSelection->add(index);
    }
    KRPhotoListDelete(photos);
    mgCurrentDB->endTransaction();
}

void PhotoViewer::toggleOpenStateForStackWithKey(uint32_t stackKey) {
    if (stackKey == 0 || !mgCurrentDB || !mCurrentAlbum) return;
    mgCurrentDB->beginWriteTransaction();
    mCurrentAlbum->setStackOpen(!mCurrentAlbum->isStackOpenForKey(stackKey), stackKey);
    mgCurrentDB->endTransaction();
}

void PhotoViewer::hitStackToggler() {
    if (mHoveringStackKey == 0 || !mgCurrentDB) return;
    mgCurrentDB->beginWriteTransaction();
    if (mCurrentAlbum) mCurrentAlbum->setStackOpen(!mCurrentAlbum->isStackOpenForKey(mHoveringStackKey), mHoveringStackKey);
    KRStack *stack = mgCurrentDB->stackForKey(mHoveringStackKey);
    KRPhotoInfo *keyPhoto = stack ? stack->keyPhoto() : nullptr;
    if (keyPhoto) {
        const uint32_t index = viewerIndexForPhoto(keyPhoto);
        clearSelection();
        if (index < msCellCount) {
            msPhotos[index].state |= kViewStateSelected;
            if (mCurrentSelection) mCurrentSelection->add(index);
        }
    }
    mgCurrentDB->endTransaction();
}

// ---- Validators

bool PhotoViewer::_canOpenStacks() {
    if (!mCurrentSelection || !mCurrentAlbum) return false;
    for (uint32_t i : mCurrentSelection->values())
        if (i < msCellCount && (msPhotos[i].kind & kViewStructPhoto) && stackKeyOf(msPhotos[i].photo) &&
            !mCurrentAlbum->isStackOpenForPhoto(msPhotos[i].photo))
            return true;
    return false;
}

bool PhotoViewer::_canCloseStacks() {
    if (!mCurrentSelection || !mCurrentAlbum) return false;
    for (uint32_t i : mCurrentSelection->values())
        if (i < msCellCount && (msPhotos[i].kind & kViewStructPhoto) && stackKeyOf(msPhotos[i].photo) &&
            mCurrentAlbum->isStackOpenForPhoto(msPhotos[i].photo))
            return true;
    return false;
}

bool PhotoViewer::_canUnstackPhotos() {
    if (!mCurrentSelection) return false;
    for (uint32_t i : mCurrentSelection->values())
        if (i < msCellCount && (msPhotos[i].kind & kViewStructPhoto) && stackKeyOf(msPhotos[i].photo)) return true;
    return false;
}

bool PhotoViewer::_canSetStackKeyPhoto() {
    if (!mCurrentSelection || mCurrentSelection->count() != 1) return false;
    const uint32_t i = *mCurrentSelection->values().begin();
    if (i >= msCellCount || !(msPhotos[i].kind & kViewStructPhoto)) return false;
    KRPhotoInfo *photo = msPhotos[i].photo;
    return stackKeyOf(photo) && !photo->isStackKeyPhoto();
}

// ---- Undo and redo

namespace {

// The photos back in the events and stacks recorded before a command.
void restoreRecordedEventsAndStacks(const Ref<PLHolder> &photos, const std::vector<uint32_t> &rolls,
                                    const std::vector<uint32_t> &stacks) {
    KRPhotoList *list = photos ? photos->photoList() : nullptr;
    ImageDB *db = libraryOfFirst(list);
    if (!db) return;
    db->beginWriteTransaction();
    restoreEventsAndStacks(db, list, rolls, stacks);
    db->endTransaction();
}

}  // namespace

void PhotoViewer::_undoStackSelectedPhotos(const Ref<PLHolder> &photos, const std::vector<uint32_t> &originalRolls,
                                           const std::vector<uint32_t> &originalStacks, uint32_t newStack) {
    registerCounterpart(this, "CommandStackPhotos", &PhotoViewer::_redoStackSelectedPhotos,
                        photos, originalRolls, originalStacks, newStack);
    restoreRecordedEventsAndStacks(photos, originalRolls, originalStacks);
}

void PhotoViewer::_redoStackSelectedPhotos(const Ref<PLHolder> &photos, const std::vector<uint32_t> &originalRolls,
                                           const std::vector<uint32_t> &originalStacks, uint32_t newStack) {
    registerCounterpart(this, "CommandStackPhotos", &PhotoViewer::_undoStackSelectedPhotos,
                        photos, originalRolls, originalStacks, newStack);
    KRPhotoList *list = photos ? photos->photoList() : nullptr;
    ImageDB *db = libraryOfFirst(list);
    if (!db) return;
    db->beginWriteTransaction();
    KRStack *stack = stackForKeyRecreating(db, newStack);
    for (int32_t i = 0; stack && i < KRPhotoListCount(list); ++i) {
        KRPhotoInfo *photo = KRPhotoListPhotoAtIndex(list, i);
        if (!KRPhotoInfo::isValid(photo) || photo->stackKey() == newStack) continue;
        leaveCurrentStack(db, photo);
        KRPhotoListAddPhoto(stack, photo);
    }
    KRPhotoInfo *first = KRPhotoListPhotoAtIndex(list, 0);
    KRRoll *event = first->roll();
    for (int32_t i = 1; event && i < KRPhotoListCount(list); ++i) {
        KRPhotoInfo *photo = KRPhotoListPhotoAtIndex(list, i);
        if (KRPhotoInfo::isValid(photo) && photo->eventKey() != event->key()) moveToEvent(photo, event);
    }
    db->endTransaction();
}

void PhotoViewer::_undoUnstackSelectedPhotos(const Ref<PLHolder> &members, uint32_t stackKey) {
    registerCounterpart(this, "CommandUnstackPhotos", &PhotoViewer::_redoUnstackSelectedPhotos, members, stackKey);
    if (!mgCurrentDB) return;
    ImageDB *db = mgCurrentDB.get();
    KRPhotoList *list = members ? members->photoList() : nullptr;
    db->beginWriteTransaction();
    KRStack *stack = KRPhotoListCount(list) ? stackForKeyRecreating(db, stackKey) : nullptr;
    for (int32_t i = 0; stack && i < KRPhotoListCount(list); ++i) {
        KRPhotoInfo *photo = KRPhotoListPhotoAtIndex(list, i);
        if (!KRPhotoInfo::isValid(photo)) continue;
        leaveCurrentStack(db, photo);
        KRPhotoListAddPhoto(stack, photo);
    }
    db->endTransaction();
}

void PhotoViewer::_redoUnstackSelectedPhotos(const Ref<PLHolder> &members, uint32_t stackKey) {
    registerCounterpart(this, "CommandUnstackPhotos", &PhotoViewer::_undoUnstackSelectedPhotos, members, stackKey);
    if (!mgCurrentDB) return;
    KRPhotoList *list = members ? members->photoList() : nullptr;
    KRPhotoInfo *first = KRPhotoListCount(list) ? KRPhotoListPhotoAtIndex(list, 0) : nullptr;
    mgCurrentDB->beginWriteTransaction();
    if (stackKeyOf(first)) mgCurrentDB->unstackPhotos(first->stack());
    mgCurrentDB->endTransaction();
}

void PhotoViewer::_undoRemovePhotos(const Ref<PLHolder> &photos, uint32_t beforePhoto,
                                    const std::vector<uint32_t> &originalStacks) {
    registerCounterpart(this, "CommandRemoveFromStack", &PhotoViewer::_redoRemovePhotos,
                        photos, beforePhoto, originalStacks);
    KRPhotoList *list = photos ? photos->photoList() : nullptr;
    ImageDB *db = libraryOfFirst(list);
    if (!db) return;
    db->beginWriteTransaction();
    for (int32_t i = 0; i < KRPhotoListCount(list); ++i) {
        KRPhotoInfo *photo = KRPhotoListPhotoAtIndex(list, i);
        const uint32_t recorded = size_t(i) < originalStacks.size() ? originalStacks[size_t(i)] : 0;
        if (!KRPhotoInfo::isValid(photo) || photo->stackKey() == recorded) continue;
        leaveCurrentStack(db, photo);
        if (KRStack *stack = stackForKeyRecreating(db, recorded)) KRPhotoListAddPhoto(stack, photo);
    }
    db->endTransaction();
}

void PhotoViewer::_redoRemovePhotos(const Ref<PLHolder> &photos, uint32_t beforePhoto,
                                    const std::vector<uint32_t> &originalStacks) {
    registerCounterpart(this, "CommandRemoveFromStack", &PhotoViewer::_undoRemovePhotos,
                        photos, beforePhoto, originalStacks);
    if (!mgCurrentDB) return;
    KRPhotoList *list = photos ? photos->photoList() : nullptr;
    mgCurrentDB->beginWriteTransaction();
    mgCurrentDB->removePhotosFromStack(list);
    if (mCurrentAlbum && mCurrentAlbum->sortOrder() == 0) {
        KRPhotoInfo *before = beforePhoto ? mgCurrentDB->photoForKey(beforePhoto) : nullptr;
        mCurrentAlbum->movePhotos(keysOf(list), before ? before->key() : 0);
    }
    mgCurrentDB->endTransaction();
}

void PhotoViewer::_undoMovePhotos(const Ref<PLHolder> &photos, uint32_t stackKey, uint32_t beforePhoto,
                                  const std::vector<uint32_t> &originalRolls,
                                  const std::vector<uint32_t> &originalStacks) {
    registerCounterpart(this, "CommandChangeStack", &PhotoViewer::_redoMovePhotos,
                        photos, stackKey, beforePhoto, originalRolls, originalStacks);
    restoreRecordedEventsAndStacks(photos, originalRolls, originalStacks);
}

void PhotoViewer::_redoMovePhotos(const Ref<PLHolder> &photos, uint32_t stackKey, uint32_t beforePhoto,
                                  const std::vector<uint32_t> &originalRolls,
                                  const std::vector<uint32_t> &originalStacks) {
    registerCounterpart(this, "CommandChangeStack", &PhotoViewer::_undoMovePhotos,
                        photos, stackKey, beforePhoto, originalRolls, originalStacks);
    if (!mgCurrentDB) return;
    mgCurrentDB->beginWriteTransaction();
    KRStack *stack = stackForKeyRecreating(mgCurrentDB.get(), stackKey);
    KRPhotoInfo *before = beforePhoto ? mgCurrentDB->photoForKey(beforePhoto) : nullptr;
    if (stack) mgCurrentDB->movePhotos(photos ? photos->photoList() : nullptr, stack, before);
    mgCurrentDB->endTransaction();
}

void PhotoViewer::_undoMakeSelectedPhotoStackKey(uint32_t photoKey, uint32_t originalKey) {
    registerCounterpart(this, "CommandSetStackKeyPhoto", &PhotoViewer::_redoMakeSelectedPhotoStackKey,
                        photoKey, originalKey);
    if (!mgCurrentDB) return;
    mgCurrentDB->beginWriteTransaction();
    KRPhotoInfo *photo = mgCurrentDB->photoForKey(photoKey);
    if (KRStack *stack = stackKeyOf(photo) ? photo->stack() : nullptr) stack->setKeyPhotoWithKey(originalKey);
    mgCurrentDB->endTransaction();
}

void PhotoViewer::_redoMakeSelectedPhotoStackKey(uint32_t photoKey, uint32_t originalKey) {
    registerCounterpart(this, "CommandSetStackKeyPhoto", &PhotoViewer::_undoMakeSelectedPhotoStackKey,
                        photoKey, originalKey);
    if (!mgCurrentDB) return;
    mgCurrentDB->beginWriteTransaction();
    KRPhotoInfo *photo = mgCurrentDB->photoForKey(photoKey);
    if (KRStack *stack = stackKeyOf(photo) ? photo->stack() : nullptr) stack->setKeyPhotoWithKey(photoKey);
    mgCurrentDB->endTransaction();
}

// ---- Frames

void PhotoViewer::frameStackForImageAtIndex(uint32_t index) {
    if (index >= msCellCount) return;
    const uint32_t key = msPhotos[index].stackKey;
    uint32_t first = index, last = index;
    while (first > 0 && msPhotos[first - 1].stackKey == key) --first;
    while (last + 1 < msCellCount && msPhotos[last + 1].stackKey == key) ++last;
    NSBezierPath *path = stackFramePathForRun(first, last);
    const ViewStruct &cell = msPhotos[index];
    if ((cell.kind & kViewStructPhoto) && !(mgViewState & kPVFrameClosedStacks) && !cell.stackOpen) return;
    if (!path) return;
    if (mStackBackgroundColor) mStackBackgroundColor->set();
    path->fill();
    if (mStackStrokeColor) mStackStrokeColor->set();
    path->stroke();
}

NSBezierPath *PhotoViewer::stackFramePathForRun(uint32_t first, uint32_t last) {
    if (first >= msCellCount || last >= msCellCount || first > last || !mStackFramingCacheLock) return nullptr;
    const uint32_t key = msPhotos[first].stackKey;
    std::lock_guard<NSRecursiveLock> hold(*mStackFramingCacheLock);
    auto found = mStackFramingCache.find(key);
    if (found != mStackFramingCache.end() && found->second.path) return found->second.path.get();

    bool any = false;
    NSRect firstBox = NSZeroRect, lastBox = NSZeroRect, hull = NSZeroRect;
    CGFloat firstMarginBottom = 0, lastMarginTop = 0;
    NSPoint imageTopLeft = NSZeroPoint;
    for (uint32_t i = first; i <= last; ++i) {
        const ViewStruct &cell = msPhotos[i];
        if (cell.frameRect.origin.x < 0) continue;
        const NSRect box = NSInsetRect(cell.frameRect, 4, 4), margin = NSInsetRect(cell.frameRect, 2, 2);
        if (!any) {
            firstBox = box;
            firstMarginBottom = margin.origin.y + margin.size.height;
            imageTopLeft = cell.imageRect.origin;
            hull = box;
            any = true;
        }
        lastBox = box;
        lastMarginTop = margin.origin.y;
        hull = NSUnionRect(hull, box);
    }
    if (!any) return nullptr;

    const CGFloat half = 0.5f * mThumbWidth;
    const CGFloat lastRight = NSMaxX(lastBox), hullRight = NSMaxX(hull), hullBottom = NSMaxY(hull);
    const bool indented = firstBox.origin.x - hull.origin.x > half;
    const bool endsShort = hullRight - lastRight > half;
    Ref<NSBezierPath> path = NSBezierPath::bezierPath();
    NSPoint frameTopLeft;
    if (firstBox.origin.x > lastRight && firstBox.size.height * 3 > hull.size.height) {
        const NSRect b = bounds();
        addRoundedPiece(path.get(), firstBox.origin.x, firstBox.origin.y, NSMaxX(b) + 30, NSMaxY(firstBox));
        addRoundedPiece(path.get(), b.origin.x - 30, lastBox.origin.y, lastRight, NSMaxY(lastBox));
        frameTopLeft = firstBox.origin;
    } else {
        const CGFloat r = kStackCornerRadius;
        frameTopLeft = NSMakePoint(indented ? firstBox.origin.x : hull.origin.x, hull.origin.y);
        addCurvedCorner(path.get(), frameTopLeft, true, 0, r, 1);
        addCurvedCorner(path.get(), NSMakePoint(hullRight, hull.origin.y), false, 1, r, 1);
        if (endsShort) {
            addCurvedCorner(path.get(), NSMakePoint(hullRight, lastMarginTop - 6), false, 2, r, 1);
            addCurvedCorner(path.get(), NSMakePoint(lastRight, lastMarginTop - 6), false, 4, r, 1);
            addCurvedCorner(path.get(), NSMakePoint(lastRight, NSMaxY(lastBox)), false, 2, r, 1);
        } else {
            addCurvedCorner(path.get(), NSMakePoint(hullRight, hullBottom), false, 2, r, 1);
        }
        addCurvedCorner(path.get(), NSMakePoint(hull.origin.x, hullBottom), false, 3, r, 1);
        if (indented) {
            addCurvedCorner(path.get(), NSMakePoint(hull.origin.x, firstMarginBottom + 6), false, 0, r, 1);
            addCurvedCorner(path.get(), NSMakePoint(firstBox.origin.x, firstMarginBottom + 6), false, 5, r, 1);
        }
        path->closePath();
    }
    cacheStackFrame(path.get(), imageTopLeft, frameTopLeft, key);
    auto cached = mStackFramingCache.find(key);
    return cached != mStackFramingCache.end() ? cached->second.path.get() : nullptr;
}

void PhotoViewer::cacheStackFrame(NSBezierPath *path, NSPoint imageTopLeft, NSPoint frameTopLeft, uint32_t stackKey) {
    if (!mStackFramingCacheLock) return;
    const NSRect visible = visibleRect();
    std::lock_guard<NSRecursiveLock> hold(*mStackFramingCacheLock);
    for (auto it = mStackFramingCache.begin(); it != mStackFramingCache.end();) {
        if (!it->second.path || !NSIntersectsRect(it->second.path->bounds(), visible)) it = mStackFramingCache.erase(it);
        else ++it;
    }
    StackFramingEntry entry;
    entry.path = Ref<NSBezierPath>(path);
    entry.toggleRect = squareAt(NSMakePoint(imageTopLeft.x - 4, imageTopLeft.y - 4));
    entry.cornerRect = squareAt(frameTopLeft);
    mStackFramingCache[stackKey] = entry;
    updateHoverState();  // the stack under the pointer may have just been framed
}

bool PhotoViewer::didPointHitStackFraming(NSPoint point, uint32_t *stackKey) {
    if (!mStackFramingCacheLock) return false;
    std::lock_guard<NSRecursiveLock> hold(*mStackFramingCacheLock);
    for (const auto &[key, entry] : mStackFramingCache) {
        if (!entry.path || !entry.path->containsPoint(point)) continue;
        if (stackKey) *stackKey = key;
        return true;
    }
    return false;
}

// The button shows whether the hovered stack is open; it is drawn upright in
// the grid's flipped coordinates.
void PhotoViewer::drawStackToggle() {
    if (mHoveringStackKey == 0 || !mCurrentAlbum) return;
    const bool open = mCurrentAlbum->isStackOpenForKey(mHoveringStackKey);
    Ref<NSImage> image = NSImage::imageNamed(open ? "pane_cal-toggle-year-N"_ns : "pane_cal-toggle-month-N"_ns);
    Ref<NSGraphicsContext> context = NSGraphicsContext::currentContext();
    CGContextRef port = context ? context->graphicsPort() : nullptr;
    if (!port) return;
    const NSRect r = mHoveringStackRect;
    if (image) {
        CGContextSaveGState(port);
        CGContextTranslateCTM(port, 0, 2 * r.origin.y + r.size.height);
        CGContextScaleCTM(port, 1, -1);
        image->drawInRect(r, NSZeroRect, NSCompositeSourceOver, 1.0f);
        CGContextRestoreGState(port);
    }
    NSColor::lightGrayColor()->set();
    NSBezierPath::bezierPathWithOvalInRect(r)->stroke();
}

void PhotoViewer::clearStackFramingCache() {
    if (!mStackFramingCacheLock) return;
    std::lock_guard<NSRecursiveLock> hold(*mStackFramingCacheLock);
    mStackFramingCache.clear();
    updateHoverState();
}
