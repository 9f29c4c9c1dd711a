// The object on which the photo browser's people review registers its
// decisions (confirm, reject, rename a face) with the window's undo manager:
// undoing restores the collections as they were before the decision, redoing
// repeats it through the browser, and either way the photo's person square
// is redrawn. Each step registers itself again with the same arguments, so
// undo and redo alternate for as long as the user goes back and forth.
// Main thread only.
#pragma once

#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSSet.h"
#include "platform/Foundation/NSString.h"

#include <cstdint>

class KRLibraryStore;
class KRPhotoInfo;
class NSUndoManager;

// What the review needs of the photo browser in review mode: its three
// collections of decisions (photo keys as numbers; the rename queue maps a
// key to the new name), the decisions made through it, and its photos.
class ReviewModeViewer {
public:
    virtual ~ReviewModeViewer() = default;
    virtual NSMutableSet *personResetConfirmedPhotoKeys() = 0;
    virtual NSMutableSet *personResetRejectedPhotoKeys() = 0;
    virtual NSMutableDictionary *personResetRenameQueue() = 0;
    virtual void setPersonConfirmed(bool confirmed, uint32_t photoKey) = 0;
    virtual void setPersonRejected(bool rejected, uint32_t photoKey) = 0;
    virtual KRLibraryStore *currentLibrary() = 0;
    // -1 when the browser does not show the photo.
    virtual int32_t reviewIndexOfPhoto(KRPhotoInfo *photo) = 0;
    virtual NSRect personSquareRectForImageAtIndex(int32_t index) = 0;
    virtual void setNeedsDisplayInRect(NSRect rect) = 0;
};

class ReviewModeUndoTarget : public NSObject {
    KR_DECLARE_CLASS(ReviewModeUndoTarget, NSObject)
public:
    ReviewModeUndoTarget() = default;
    ReviewModeViewer *viewer() const { return _viewer; }
    // Not retained; the browser sets it to null before it goes.
    void setViewer(ReviewModeViewer *viewer) { _viewer = viewer; }

    void undoRedoPersonConfirmed(bool confirmed, uint32_t photoKey, bool wasConfirmed, bool wasRejected,
                                 NSUndoManager *undoManager);
    void undoRedoPersonRejected(bool rejected, uint32_t photoKey, bool wasConfirmed, bool wasRejected,
                                NSUndoManager *undoManager);
    void undoRedoPersonNamed(const Ref<NSString> &name, uint32_t photoKey, const Ref<NSString> &prevName,
                             NSUndoManager *undoManager);

private:
    // Back to the collections' state before a confirm or reject.
    void restoreDecision(uint32_t photoKey, bool wasConfirmed, bool wasRejected);
    // The photo's person square, grown by 7 points, when the browser shows it.
    void redrawPhoto(uint32_t photoKey);

    ReviewModeViewer *_viewer = nullptr;
};
