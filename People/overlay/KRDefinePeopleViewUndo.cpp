// The overlay's undo records. Each registers itself again with the same
// arguments (an undo registers the redo and the other way round), restores
// the face store to the state before (undoing) or after (redoing) the edit,
// and brings the layers in line, returning to the edit's photo first.
#include "People/overlay/KRDefinePeopleView.h"

#include "DB/ImageDB.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "FaceDetection/FaceKeyState.h"
#include "FaceDetection/NewFaceDetector.h"
#include "platform/Foundation/NSIndexPath.h"
#include "platform/Foundation/NSIndexSet.h"
#include "platform/Foundation/NSUndoManager.h"
#include "ui/controls/KRMagnifierHost.h"

namespace {

NewFaceDetector *detectorOf(ImageDB *db)
{
    ImageDBFaceDetector *store = db ? FaceDetectorOfStore(db) : nullptr;
    return store ? store->detector() : nullptr;
}

// The face an add, adjust or ignore record acts on.
NSIndexPath *firstPath(const Ref<FaceKeyState> &state)
{
    Ref<NSArray> paths = state ? state->faceIndexPaths() : nullptr;
    return paths && paths->count() > 0 ? kr_cast<NSIndexPath>(paths->objectAtIndex(0).get()) : nullptr;
}

void restore(ImageDB *db, NSUndoManager *undo, const Ref<FaceKeyState> &begin, const Ref<FaceKeyState> &end)
{
    NewFaceDetector *detector = detectorOf(db);
    if (!detector)
        return;
    if (undo->isUndoing())
        detector->restoreFaceKeyState(begin);
    else if (undo->isRedoing())
        detector->restoreFaceKeyState(end);
}

}  // namespace

void KRDefinePeopleView::showPhotoForKey(ImageDB *db, uint32_t photoKey)
{
    if (!db || photoKey == _photoKey)
        return;
    removeExistingFlags(true);
    if (_magnifier)
        if (KRPhotoInfo *photo = db->photoForKey(photoKey))
            _magnifier->showPhoto(photo);
}

Ref<KRPersonToolTipContent> KRDefinePeopleView::fetchFace(uint32_t photoKey, int32_t faceIndex)
{
    if (!_faceDetector)
        return nullptr;
    Ref<NSMutableArray> found = _faceDetector->personToolTipsForImageKey(
        photoKey, NSIndexSet::indexSetWithIndex(NSUInteger(faceIndex)), CGRectMake(0, 0, 1, 1), true);
    if (!found || found->count() == 0)
        return nullptr;
    return Ref<KRPersonToolTipContent>(kr_cast<KRPersonToolTipContent>(found->objectAtIndex(0).get()));
}

void KRDefinePeopleView::addFetchedFace(const Ref<KRPersonToolTipContent> &face)
{
    if (!face || face->imageKey() != _photoKey)
        return;
    faces->addObject(face);
    KRDefinePeopleSortFaces(faces.get());
    KRStillTransaction still;
    createLayersForFace(face.get(), nullptr);
}

void KRDefinePeopleView::undoRedoAddFaceWithDB(ImageDB *db, const Ref<FaceKeyState> &begin,
                                               const Ref<FaceKeyState> &end, NSUndoManager *undo)
{
    Ref<KRDefinePeopleView> keep(this);
    registerUndo(undo, [this, db, begin, end, undo] { undoRedoAddFaceWithDB(db, begin, end, undo); }, nullptr);
    restore(db, undo, begin, end);
    Ref<NSIndexPath> path(firstPath(begin));
    if (!path)
        return;
    showPhotoForKey(db, uint32_t(path->photoKey()));
    if (undo->isUndoing()) {
        Ref<KRPersonToolTipContent> face(faceForIndexPath(path.get()));
        if (!face)
            return;
        if (KRFaceFlagLayer *flag = flagLayerForFaceIndex(face->faceIndex()))
            flag->removeFromSuperlayer();
        if (KRFaceBoxLayer *box = boxLayerForFaceIndex(face->faceIndex()))
            box->removeFromSuperlayer();
        faces->removeObjectIdenticalTo(face);
        newFaces->removeObjectIdenticalTo(face);
        if (_selectedFace == face)
            _selectedFace = nullptr;
    } else if (!faceForIndexPath(path.get())) {
        addFetchedFace(fetchFace(uint32_t(path->photoKey()), int32_t(path->faceIndex())));
    }
}

void KRDefinePeopleView::undoRedoAdjustFaceBoxWithDB(ImageDB *db, const Ref<FaceKeyState> &begin,
                                                     const Ref<FaceKeyState> &end, NSUndoManager *undo)
{
    Ref<KRDefinePeopleView> keep(this);
    registerUndo(undo, [this, db, begin, end, undo] { undoRedoAdjustFaceBoxWithDB(db, begin, end, undo); }, nullptr);
    restore(db, undo, begin, end);
    Ref<NSIndexPath> path(firstPath(begin));
    if (!path)
        return;
    showPhotoForKey(db, uint32_t(path->photoKey()));
    KRPersonToolTipContent *face = faceForIndexPath(path.get());
    if (!face || !_faceDetector)
        return;
    face->setFaceRect(_faceDetector->unitRectForForImageKey(face->imageKey(), face->faceIndex()));
    if (KRFaceBoxLayer *box = boxLayerForFaceIndex(face->faceIndex())) {
        KRStillTransaction still;
        box->setFrame(boxFrameForFace(face));
        box->setPhotoFrame(_photoRect);
        box->adjustFlagLocation();
    }
    refreshFaceTileForFace(face);
}

void KRDefinePeopleView::undoRedoIgnoreFaceWithDB(ImageDB *db, const Ref<FaceKeyState> &begin,
                                                  const Ref<FaceKeyState> &end, bool ignored, bool deleted,
                                                  NSUndoManager *undo)
{
    Ref<KRDefinePeopleView> keep(this);
    registerUndo(undo, [this, db, begin, end, ignored, deleted, undo] {
        undoRedoIgnoreFaceWithDB(db, begin, end, ignored, deleted, undo);
    }, nullptr);
    restore(db, undo, begin, end);
    Ref<NSIndexPath> path(firstPath(begin));
    if (!path)
        return;
    showPhotoForKey(db, uint32_t(path->photoKey()));
    Ref<KRPersonToolTipContent> face(faceForIndexPath(path.get()));
    if (undo->isUndoing()) {
        if (!face) {
            face = fetchFace(uint32_t(path->photoKey()), int32_t(path->faceIndex()));
            addFetchedFace(face);
            face = faceForIndexPath(path.get());
        }
        if (face && _faceDetector)
            _ignoreFace(face.get(), !ignored);
    } else if (face && _faceDetector) {
        _ignoreFace(face.get(), ignored);
    }
}

void KRDefinePeopleView::undoRedoChangeNameWithDB(ImageDB *db, const Ref<NSIndexPath> &path,
                                                  const Ref<FaceKeyState> &begin, const Ref<FaceKeyState> &end,
                                                  const Ref<NSString> &beginName, const Ref<NSString> &endName,
                                                  int32_t beginKey, int32_t endKey, NSUndoManager *undo)
{
    Ref<KRDefinePeopleView> keep(this);
    registerUndo(undo, [this, db, path, begin, end, beginName, endName, beginKey, endKey, undo] {
        undoRedoChangeNameWithDB(db, path, begin, end, beginName, endName, beginKey, endKey, undo);
    }, nullptr);
    if (!path)
        return;
    showPhotoForKey(db, uint32_t(path->photoKey()));
    KRPersonToolTipContent *face = faceForIndexPath(path.get());
    restore(db, undo, begin, end);
    if (!face)
        return;
    if (undo->isUndoing()) {
        face->setFaceName(beginName);
        face->setFaceKey(beginKey);
    } else {
        face->setFaceName(endName);
        face->setFaceKey(endKey);
    }
    refreshFlagLayerForFace(face);
}
