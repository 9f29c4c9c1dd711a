// The overlay's changes to faces and persons: adding a face, storing a
// moved or resized box, ignoring and deleting, suggestions, naming, the
// new-person flag.
#include "People/overlay/KRDefinePeopleView.h"

#include "Archive/sourcelist/AlbumViewController.h"
#include "DB/ImageDB.h"
#include "FaceDetection/FaceKeyState.h"
#include "FaceDetection/FacePeopleModel.h"
#include "FaceDetection/NewFaceDetector.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSIndexPath.h"
#include "platform/Foundation/NSTimer.h"
#include "platform/Foundation/NSUndoManager.h"
#include "Utils/PreferenceKeys.h"
#include "Utils/StringUtil.h"
#include "ui/hud/drawing/KRStretchableImage.h"

#include <cmath>

namespace {

constexpr NSUInteger kMaxNameLength = 150;
constexpr int kImageFullSize = 6;

Ref<NSArray> pathsOf(const KRPersonToolTipContent *face)
{
    return NSArray::arrayWithObject(NSIndexPath::indexPathForPhoto(face->imageKey(), NSUInteger(face->faceIndex())));
}

bool usableRect(NSRect r)
{
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height) && r.size.width > 0 && r.size.height > 0;
}

bool insideUnit(CGRect r)
{
    return r.origin.x >= 0 && r.origin.y >= 0 && r.origin.x + r.size.width <= 1 && r.origin.y + r.size.height <= 1;
}

void setHiddenAtOnce(CALayer *layer, bool hidden)
{
    if (!layer)
        return;
    KRStillTransaction still;
    layer->setHidden(hidden);
}

bool sameName(NSString *a, NSString *b)
{
    const bool emptyA = !a || a->length() == 0, emptyB = !b || b->length() == 0;
    if (emptyA || emptyB)
        return emptyA == emptyB;
    return a->isEqualToString(Ref<NSString>(b));
}

}  // namespace

// The typed text as a name: up to its first line feed, then its first
// carriage return, at most 150 UTF-16 units, never ending inside a
// character (a pair that would be cut goes whole).
Ref<NSString> KRDefinePeopleNameFromTypedText(const Ref<NSString> &typed)
{
    Ref<NSString> value = typed ? typed : ""_ns;
    for (const char *stop : {"\n", "\r"}) {
        const NSRange at = value->rangeOfString(NSString::stringWithUTF8String(stop));
        if (at.location != NSNotFound)
            value = value->substringToIndex(at.location);
    }
    if (value->length() > kMaxNameLength) {
        const NSRange last = value->rangeOfComposedCharacterSequenceAtIndex(kMaxNameLength);
        value = value->substringToIndex(last.location);
    }
    return value;
}

void KRDefinePeopleView::registerUndo(NSUndoManager *undo, std::function<void()> action, const char *actionName)
{
    if (!undo)
        return;
    undo->registerUndo(this, std::move(action));
    if (actionName)
        undo->setActionName(StringUtil::localizedString(NSString::stringWithUTF8String(actionName)));
    for (const KRWeak<NSUndoManager> &known : _undoManagers)
        if (known.get() == undo)
            return;
    _undoManagers.emplace_back(undo);
}

// -- Adding and adjusting ----------------------------------------------------------------------------

void KRDefinePeopleView::createNewPerson()
{
    // Without a photo to place it in there is no face to add.
    if (!_photo || !_faceDetector || !usableRect(_photoRect))
        return;
    const CGFloat w = _photoRect.size.width, h = _photoRect.size.height;
    const CGFloat side = std::sqrt(w * h / 20);
    const CGRect unit = CGRectMake((w / 2 - side / 2) / w, (h / 2 - side / 2) / h, side / w, side / h);
    Ref<KRPersonToolTipContent> face = addFaceAtPercentageRect(unit);
    if (!face)
        return;
    newFaces->addObject(face);
    _faceDetector->createThumbnailForFaceInPhoto(_photoKey, NSUInteger(face->faceIndex()));
    _needsRedetectFaces = true;
}

Ref<KRPersonToolTipContent> KRDefinePeopleView::addFaceAtPercentageRect(CGRect unitRect)
{
    if (!_photo || !_faceDetector || !usableRect(unitRect) || !insideUnit(unitRect))
        return nullptr;
    NSUndoManager *undo = overlayUndoManager();
    Ref<FaceKeyState> begin = _faceDetector->gatherStateForFaceIndexPaths(NSArray::array());
    auto face = makeRef<KRPersonToolTipContent>();
    face->setFaceRect(unitRect);
    face->setImageKey(_photoKey);
    int32_t faceKey = 0, faceIndex = -1;
    _faceDetector->createUserFaceWithPercentageRect(unitRect, _photo->imageSize(kImageFullSize, true), _photoKey,
                                                    &faceKey, &faceIndex);
    if (faceIndex < 0)
        return nullptr;
    face->setFaceKey(faceKey);
    face->setFaceIndex(faceIndex);
    addFetchedFace(face);
    if (KRFaceFlagLayer *flag = flagLayerForFaceIndex(faceIndex)) {
        flag->setInitialPlacementMode(true);
        flag->tile();
    }
    if (KRFaceBoxLayer *box = boxLayerForFaceIndex(faceIndex)) {
        box->setResizeMode(true);
        box->setOpacity(1);
        box->setNeedsDisplay();
        obscureClutterForFaceBox(box);
    }
    selectSingleFace(face.get());
    refreshFaceTileForFace(face.get());
    Ref<FaceKeyState> end = _faceDetector->gatherStateForFaceIndexPaths(pathsOf(face.get()));
    begin->setFaceKeys(end->faceKeys());
    begin->setFaceIndexPaths(end->faceIndexPaths());
    ImageDB *db = _imageDB;
    registerUndo(undo, [this, db, begin, end, undo] { undoRedoAddFaceWithDB(db, begin, end, undo); },
                 "CommandAddFace");
    return face;
}

void KRDefinePeopleView::storeFaceBoxAdjustForFace(KRPersonToolTipContent *face)
{
    if (!face || !_faceDetector || !usableRect(face->faceRect()))
        return;
    NSUndoManager *undo = overlayUndoManager();
    Ref<FaceKeyState> begin = _faceDetector->gatherStateForFaceIndexPaths(pathsOf(face));
    _faceDetector->updateUserFaceRect(face->faceRect(), face->imageKey(), face->faceIndex());
    refreshFaceTileForFace(face);
    Ref<FaceKeyState> end = _faceDetector->gatherStateForFaceIndexPaths(pathsOf(face));
    ImageDB *db = _imageDB;
    registerUndo(undo, [this, db, begin, end, undo] { undoRedoAdjustFaceBoxWithDB(db, begin, end, undo); },
                 "CommandAdjustFace");
}

void KRDefinePeopleView::refreshFaceTileForFace(KRPersonToolTipContent *face)
{
    if (!face || !_faceDetector)
        return;
    KRFaceBoxLayer *box = boxLayerForFaceIndex(face->faceIndex());
    if (box && box->selected()) {
        _faceIndexNeedsRegenerate = face->faceIndex();
        return;
    }
    _faceDetector->createThumbnailForFaceInPhoto(face->imageKey(), NSUInteger(face->faceIndex()));
}

void KRDefinePeopleView::regeneratePendingTile()
{
    if (_faceIndexNeedsRegenerate == -1)
        return;
    const int32_t index = _faceIndexNeedsRegenerate;
    _faceIndexNeedsRegenerate = -1;
    if (_faceDetector && _photoKey)
        _faceDetector->createThumbnailForFaceInPhoto(_photoKey, NSUInteger(index));
}

void KRDefinePeopleView::redetectFacesIfNecessary()
{
    if (!_needsRedetectFaces)
        return;
    _needsRedetectFaces = false;
    if (!_faceDetector || !_photoKey)
        return;
    Ref<NSArray> keys = NSArray::arrayWithObject(NSNumber::numberWithUnsignedInt(_photoKey));
    _faceDetector->queueDetectFacesInPhotosWithKeys(keys, keys, false, "FR_TRYHARDER_CONTEXT"_ns);
}

// -- Ignoring ----------------------------------------------------------------------------------------

void KRDefinePeopleView::ignoreFace(KRPersonToolTipContent *record, bool ignored)
{
    if (!record || !_faceDetector)
        return;
    Ref<KRPersonToolTipContent> face(record);
    NSUndoManager *undo = overlayUndoManager();
    Ref<FaceKeyState> begin = _faceDetector->gatherStateForFaceIndexPaths(pathsOf(face.get()));
    const bool deleted = _ignoreFace(face.get(), ignored);
    Ref<FaceKeyState> end = _faceDetector->gatherStateForFaceIndexPaths(pathsOf(face.get()));
    ImageDB *db = _imageDB;
    registerUndo(undo, [this, db, begin, end, ignored, deleted, undo] {
        undoRedoIgnoreFaceWithDB(db, begin, end, ignored, deleted, undo);
    }, !ignored ? "CommandRestoreFace" : deleted ? "CommandDeleteFace" : "CommandIgnoreFace");
    if (_selectedFace == face) {
        _selectedFace = nullptr;
        obscureClutterForFaceBox(nullptr);
    }
}

bool KRDefinePeopleView::_ignoreFace(KRPersonToolTipContent *face, bool ignored)
{
    const bool deleted = _faceDetector->setFaceIgnored(ignored, face->imageKey(), face->faceIndex());
    face->setIgnored(ignored);
    KRFaceFlagLayer *flag = flagLayerForFaceIndex(face->faceIndex());
    KRFaceBoxLayer *box = boxLayerForFaceIndex(face->faceIndex());
    if (deleted) {
        Ref<KRPersonToolTipContent> keep(face);
        if (flag) {
            flag->setBoxLayer(nullptr);
            flag->removeFromSuperlayer();
        }
        if (box) {
            box->setFlagLayer(nullptr);
            box->removeFromSuperlayer();
        }
        faces->removeObjectIdenticalTo(keep);
        newFaces->removeObjectIdenticalTo(keep);
        obscuredLayers->removeAllObjects();
        return true;
    }
    const float opacity = ignored ? 0 : 1;
    if (flag)
        flag->setOpacity(opacity);
    if (box)
        box->setOpacity(opacity);
    return false;
}

// -- Suggestions -------------------------------------------------------------------------------------

void KRDefinePeopleView::confirmSuggestion(KRPersonToolTipContent *face, KRFaceFlagLayer *flag, bool byMouse)
{
    _faceDetector->updateFaceCorrelationFaceKey(flag->suggestedFaceKey(), face->imageKey(), face->faceIndex());
    face->setFaceKey(flag->suggestedFaceKey());
    face->setFaceName(flag->suggestedFaceName() ? Ref<NSString>(flag->suggestedFaceName()) : nullptr);
    flag->setSuggestMode(false);
    if (byMouse) {
        _faceDetector->updateOwnerServiceKey(0, face->imageKey(), face->faceIndex());
        flag->setServiceImage(nullptr);
    }
    flag->setNeedsDisplay();
    flag->tile();
}

void KRDefinePeopleView::rejectSuggestion(KRPersonToolTipContent *face, KRFaceFlagLayer *flag)
{
    Ref<KRPersonToolTipContent> keep(face);
    Ref<KRFaceFlagLayer> keepFlag(flag);
    ignoreForSeedFaceKey(flag->suggestedFaceKey(), face->imageKey(), face->faceIndex(), face->faceKey());
    flag->setSuggestMode(false);
    flag->tile();
    showCompletionMenuForFace(face, nameRectForFlag(flag));
}

void KRDefinePeopleView::ignoreForSeedFaceKey(int32_t seedFaceKey, uint32_t, int32_t, int32_t faceKey)
{
    Ref<NSMutableArray> paths = _faceDetector->facePathsForFaceKey(faceKey);
    for (NSUInteger i = 0; paths && i < paths->count(); ++i) {
        auto *path = kr_cast<NSIndexPath>(paths->objectAtIndex(i).get());
        _faceDetector->ignoreSimilarFace(true, seedFaceKey, int32_t(path->photoKey()), int32_t(path->faceIndex()),
                                         faceKey);
    }
}

// -- Naming ------------------------------------------------------------------------------------------

void KRDefinePeopleView::showCompletionMenuForFace(KRPersonToolTipContent *record, NSRect overRect)
{
    if (!record || !_completionHook)
        return;
    Ref<KRDefinePeopleView> keep(this);
    Ref<KRPersonToolTipContent> face(record);
    KRFaceBoxLayer *box = boxLayerForFaceIndex(face->faceIndex());
    if (box) {
        box->setOpacity(1);
        obscureClutterForFaceBox(box);
    }
    if (_menu) {
        // Menus never nest: the open one is cancelled, this one opens once
        // that one's loop has returned.
        _menu->cancel();
        _menuWaitingFace = face;
        _menuWaitingRect = overRect;
        return;
    }
    Ref<KRCompletionMenu> menu = makeCompletionMenu(face.get());
    _menu = menu;
    Ref<KRFaceFlagLayer> flag(flagLayerForFaceIndex(face->faceIndex()));
    setHiddenAtOnce(flag.get(), true);
    _completionHook(this, menu.get(), NSMakeRect(overRect.origin.x, overRect.origin.y, overRect.size.width, 19));
    setHiddenAtOnce(flag.get(), false);
    if (NSWindow *w = window()) {
        w->makeFirstResponder(this);
        w->makeKeyWindow();
    }
    if (menu->shouldMoveToNext() || menu->shouldMoveToPrevious())
        selectFaceAfterFace(face.get(), menu->shouldMoveToNext(), false);
    _menu = nullptr;
    box = boxLayerForFaceIndex(face->faceIndex());
    if (box && !(_selectedFace == face && (box->resizeMode() || box->hovered()))) {
        box->setOpacity(0);
        obscureClutterForFaceBox(box);
    }
    openWaitingMenu();
}

// The menu asked for while another was open, when its face is still shown.
void KRDefinePeopleView::openWaitingMenu()
{
    Ref<KRPersonToolTipContent> face = std::move(_menuWaitingFace);
    _menuWaitingFace = nullptr;
    if (face && faces && faces->indexOfObjectIdenticalTo(face) != NSNotFound)
        showCompletionMenuForFace(face.get(), _menuWaitingRect);
}

void KRDefinePeopleView::storeTypedName(KRPersonToolTipContent *record, const Ref<NSString> &typed)
{
    if (!record || !_faceDetector)
        return;
    NewFaceDetector::FaceNameInfo query;
    query.name = KRDefinePeopleNameFromTypedText(typed);
    Ref<NSMutableArray> rows = _faceDetector->completionsForFaceNameInfo(&query, false, 1);
    storeNameForFace(record, record->faceName(), typed, rows.get(), -1);
}

namespace {

enum RowType { kLibraryPerson = 0, kNewPerson = 1, kIgnoreRow = 2, kAddressBookPerson = 3 };

}  // namespace

void KRDefinePeopleView::storeNameForFace(KRPersonToolTipContent *record, const Ref<NSString> &prior,
                                          const Ref<NSString> &typed, NSArray *rows, NSInteger chosenIndex)
{
    if (!record || !_faceDetector)
        return;
    Ref<KRPersonToolTipContent> face(record);
    Ref<NSString> value = KRDefinePeopleNameFromTypedText(typed);
    KRFaceFlagLayer *flag = flagLayerForFaceIndex(face->faceIndex());
    // The row at the chosen index; none for -1 or an index past the rows.
    PersonCompletionItem *chosen = PersonCompletionItem::committedItem(rows, chosenIndex, nullptr);
    const bool ignoreRow = chosen && chosen->itemType() == kIgnoreRow;
    if (sameName(value.get(), prior.get()) && !ignoreRow && !(flag && flag->serviceImage()))
        return;
    if (ignoreRow) {
        ignoreFace(face.get(), true);
    } else {
        if (!chosen)
            chosen = PersonCompletionItem::committedItem(rows, -1, value);
        if (!assignPerson(face.get(), value, chosen))
            return;
    }
    if ((flag = flagLayerForFaceIndex(face->faceIndex()))) {
        flag->setInitialPlacementMode(false);
        flag->tile();
        flag->setNeedsDisplay();
        if (flag->serviceImage()) {
            _faceDetector->updateOwnerServiceKey(0, face->imageKey(), face->faceIndex());
            flag->setServiceImage(nullptr);
            flag->setNeedsDisplay();
        }
    }
    setNeedsDisplay(true);
}

bool KRDefinePeopleView::assignPerson(KRPersonToolTipContent *face, const Ref<NSString> &value,
                                      PersonCompletionItem *chosen)
{
    NSUndoManager *undo = overlayUndoManager();
    Ref<NSIndexPath> path = NSIndexPath::indexPathForPhoto(face->imageKey(), NSUInteger(face->faceIndex()));
    std::vector<int32_t> keys{face->faceKey()};
    const int32_t beginKey = face->faceKey();
    const Ref<NSString> beginName = face->faceName();
    const int type = chosen ? chosen->itemType() : kNewPerson;
    Ref<FaceKeyState> begin;
    int32_t newKey = 0;
    bool newToPerson = false;
    if (chosen && type == kLibraryPerson && chosen->faceKey() == beginKey) {
        // The face's own person: renamed, never merged into itself.
        begin = _faceDetector->gatherStateForFaceKeys(&keys);
        NewFaceDetector::FaceNameInfo info;
        _faceDetector->faceNameInfo(&info, beginKey);
        info.name = value;
        _faceDetector->updateFaceNameInfo(&info, beginKey);
        newKey = beginKey;
    } else if (chosen && type == kLibraryPerson) {
        keys.push_back(chosen->faceKey());
        begin = _faceDetector->gatherStateForFaceKeys(&keys);
        newKey = chosen->faceKey();
    } else {
        begin = _faceDetector->gatherStateForFaceKeys(&keys);
        NewFaceDetector::FaceNameInfo info;
        info.name = chosen ? chosen->name() : value;
        if (chosen && type == kAddressBookPerson) {
            info.email = chosen->email();
            info.fullName = chosen->fullname();
        }
        newKey = _faceDetector->addNewFaceNameInfo(info);
        keys.push_back(newKey);
        newToPerson = info.name && info.name->length() > 0;
    }
    if (newKey != beginKey)
        _faceDetector->updateFaceCorrelationFaceKey(newKey, face->imageKey(), face->faceIndex());
    face->setFaceName(value);
    face->setFaceKey(newKey);
    refreshFlagLayerForFace(face);
    Ref<FaceKeyState> end = _faceDetector->gatherStateForFaceKeys(&keys);
    begin->setFaceKeys(end->faceKeys());
    ImageDB *db = _imageDB;
    registerUndo(undo, [this, db, path, begin, end, beginName, value, beginKey, newKey, undo] {
        undoRedoChangeNameWithDB(db, path, begin, end, beginName, value, beginKey, newKey, undo);
    }, "CommandChangeName");
    if (newToPerson && PreferenceKeys::showNewFaceLayer()) {
        showNewFaceFlagForFace(face);
        PreferenceKeys::setShownNewFaceLayer();
    }
    return true;
}

// -- The new-person flag -----------------------------------------------------------------------------

NSRect KRDefinePeopleView::localLocationOfFacesAlbumSourceListItem()
{
    auto *list = kr_cast<AlbumView>(_sourceView.get());
    const NSRect r = list ? list->facesAlbumRect() : NSZeroRect;
    return NSEqualRects(r, NSZeroRect) ? NSZeroRect : translateRect(r, list, this);
}

void KRDefinePeopleView::showNewFaceFlagForFace(KRPersonToolTipContent *face)
{
    if (newPersonLayer) {
        newPersonLayer->setFace(Ref<KRPersonToolTipContent>(face));
        newPersonLayer->tile();
        newPersonLayer->setNeedsDisplay();
    } else {
        const NSRect r = localLocationOfFacesAlbumSourceListItem();
        if (NSEqualRects(r, NSZeroRect))
            return;
        const NSSize f = _newPersonFlagSize;
        NSRect frame = NSMakeRect(r.origin.x + r.size.width - 27, r.origin.y + 3 + std::floor((r.size.height - 30) * 0.5),
                                  r.size.width, r.size.height);
        frame = NSInsetRect(frame, 0, (r.size.height - f.height) * 0.5);
        frame = NSMakeRect(std::floor(frame.origin.x), std::floor(frame.origin.y), std::floor(frame.size.width),
                           f.height);
        KRStillTransaction still;
        newPersonLayer = makeRef<KRNewPersonLayer>();
        newPersonLayer->setFace(Ref<KRPersonToolTipContent>(face));
        newPersonLayer->setName("newPerson"_ns);
        newPersonLayer->setFrame(frame);
        _baseLayer->addSublayer(newPersonLayer);
        newPersonLayer->tile();
        newPersonLayer->setNeedsDisplay();
    }
    if (!hideNewPersonFlagTimer) {
        KRWeak<KRDefinePeopleView> weak(this);
        hideNewPersonFlagTimer = NSTimer::scheduledTimerWithTimeInterval(4.0, false, [weak](NSTimer *timer) {
            if (KRDefinePeopleView *view = weak.get())
                view->newPersonFlagTimerFired(Ref<NSTimer>(timer));
        });
    }
    // Timers run on the run loop's clock, which the wall clock may have left.
    hideNewPersonFlagTimer->setFireTime(KRClock::current().now() + 4.0);
}

void KRDefinePeopleView::newPersonFlagTimerFired(const id &timer)
{
    if (hideNewPersonFlagTimer)
        hideNewPersonFlagTimer->invalidate();
    hideNewPersonFlagTimer = nullptr;
    if (!newPersonLayer)
        return;
    Ref<KRNewPersonLayer> flag = std::move(newPersonLayer);
    newPersonLayer = nullptr;
    if (timer)
        selectFaceAfterFace(flag->face(), true, true);
    flag->removeFromSuperlayer();
}
