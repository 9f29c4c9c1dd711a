#include "Browser/views/ReviewModeUndoTarget.h"

#include "model/KRLibraryStore.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSValue.h"

KR_DEFINE_CLASS(ReviewModeUndoTarget, NSObject)

namespace {

id keyNumber(uint32_t photoKey) { return NSNumber::numberWithUnsignedInt(photoKey); }

void include(NSMutableSet *set, uint32_t photoKey, bool member)
{
    if (!set)
        return;
    if (member)
        set->addObject(keyNumber(photoKey));
    else
        set->removeObject(keyNumber(photoKey));
}

}  // namespace

void ReviewModeUndoTarget::restoreDecision(uint32_t photoKey, bool wasConfirmed, bool wasRejected)
{
    include(_viewer->personResetConfirmedPhotoKeys(), photoKey, wasConfirmed);
    include(_viewer->personResetRejectedPhotoKeys(), photoKey, wasRejected);
}

void ReviewModeUndoTarget::redrawPhoto(uint32_t photoKey)
{
    KRLibraryStore *library = _viewer->currentLibrary();
    KRPhotoInfo *photo = library ? library->photoForKey(photoKey) : nullptr;
    const int32_t index = photo ? _viewer->reviewIndexOfPhoto(photo) : -1;
    if (index != -1)
        _viewer->setNeedsDisplayInRect(NSInsetRect(_viewer->personSquareRectForImageAtIndex(index), -7, -7));
}

void ReviewModeUndoTarget::undoRedoPersonConfirmed(bool confirmed, uint32_t photoKey, bool wasConfirmed,
                                                   bool wasRejected, NSUndoManager *undoManager)
{
    if (!undoManager)
        return;
    Ref<ReviewModeUndoTarget> target(this);
    undoManager->registerUndo(this, [=] {
        target->undoRedoPersonConfirmed(confirmed, photoKey, wasConfirmed, wasRejected, undoManager);
    });
    if (!_viewer)
        return;
    if (undoManager->isUndoing())
        restoreDecision(photoKey, wasConfirmed, wasRejected);
    else if (undoManager->isRedoing())
        _viewer->setPersonConfirmed(confirmed, photoKey);
    redrawPhoto(photoKey);
}

void ReviewModeUndoTarget::undoRedoPersonRejected(bool rejected, uint32_t photoKey, bool wasConfirmed,
                                                  bool wasRejected, NSUndoManager *undoManager)
{
    if (!undoManager)
        return;
    Ref<ReviewModeUndoTarget> target(this);
    undoManager->registerUndo(this, [=] {
        target->undoRedoPersonRejected(rejected, photoKey, wasConfirmed, wasRejected, undoManager);
    });
    if (!_viewer)
        return;
    if (undoManager->isUndoing())
        restoreDecision(photoKey, wasConfirmed, wasRejected);
    else if (undoManager->isRedoing())
        _viewer->setPersonRejected(rejected, photoKey);
    redrawPhoto(photoKey);
}

void ReviewModeUndoTarget::undoRedoPersonNamed(const Ref<NSString> &name, uint32_t photoKey,
                                               const Ref<NSString> &prevName, NSUndoManager *undoManager)
{
    if (!undoManager)
        return;
    Ref<ReviewModeUndoTarget> target(this);
    undoManager->registerUndo(this, [=] { target->undoRedoPersonNamed(name, photoKey, prevName, undoManager); });
    if (!_viewer)
        return;
    NSMutableDictionary *queue = _viewer->personResetRenameQueue();
    if (queue && undoManager->isUndoing()) {
        if (prevName)
            queue->setObject(prevName, keyNumber(photoKey));
        else
            queue->removeObjectForKey(keyNumber(photoKey));
    } else if (queue && undoManager->isRedoing() && name) {
        queue->setObject(name, keyNumber(photoKey));
    }
    redrawPhoto(photoKey);
}
