// The events grid's drops of key lists: photos of an event's window added
// to an event, events (or the events of photos) merged into an event, and
// events moved to an insertion point once the drop animation has played.
#include "Browser/KREventView.h"

#include "Browser/KRPhotoPasteboard.h"
#include "Browser/KRRollInfoCache.h"
#include "DB/ImageDB.h"
#include "DB/OldArchiveRecords.h"
#include "Utils/PreferenceKeys.h"
#include "Utils/StringUtil.h"
#include "images/ThumbnailManager.h"
#include "model/KRHolders.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"

#include "platform/AppKit/NSEvent.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/ImageIO/ImageIO.h"

#include <algorithm>

namespace {

bool isDetailWindowView(NSObject *source) {
    NSClass *detail = NSClassFromString(std::string_view("KRDetailView"));
    return source && detail && source->isKindOfClass(detail);
}

std::vector<uint32_t> keysOf(const KeyMgr *keys) {
    std::vector<uint32_t> out;
    for (NSUInteger i = 0; keys && i < keys->count(); ++i) out.push_back(uint32_t(keys->keyAtIndex(i)));
    return out;
}

}  // namespace

void KREventView::gridPerformDragOperation(NSDraggingInfo *info, NSPasteboard *board) {
    if (!board) return;
    if (isDetailWindowView(info ? info->draggingSource() : nullptr))
        _dropFromDetailWindow(board);
    else if (_dragMoveTargetIndex == -1)
        _dropMerge(board);
    else
        _dropReorder(board);
}

// The photos move into the event whose photo the drop was prepared on.
void KREventView::_dropFromDetailWindow(NSPasteboard *board) {
    const DayRange *cell = cellAtIndex(_dragMergeTargetIndex);
    if (!cell || !NSPointInRect(_dragMergeTargetPoint, photoRectFromCellRect(cellRectForIndex(cell->index)))) return;
    Ref<DBKeyMgr> keys = kr_cast<DBKeyMgr>(KRKeyMgrFromPasteboard(board, KRKeyMgrPboardType.str()));
    ImageDB *db = keys ? keys->db() : nullptr;
    if (!db) return;
    db->beginWriteTransaction();
    KRRoll *event = db->rollForKey(cell->key);
    KRPhotoList *photos = KRPhotoListNew();
    for (uint32_t key : keysOf(keys.get()))
        if (KRPhotoInfo *photo = db->photoForKey(key)) KRPhotoListAddPhoto(photos, photo);
    if (!event || KRPhotoListCount(photos) == 0) {
        db->endTransaction();
        KRPhotoListDelete(photos);
        return;
    }
    Ref<PLHolder> held = PLHolder::hold(photos);
    Ref<KRRollInfoCache> before = KRRollInfoCache::cacheForPhotoList(photos);
    db->makeEventWithPhotos(photos, event, nullptr, true);
    Ref<KRRollInfoCache> after = KRRollInfoCache::cacheForPhotoList(photos);
    db->endTransaction();
    KRPhotoListDelete(photos);
    if (NSUndoManager *undo = eventUndoManager()) {
        KRWeak<KREventView> weak(this);
        undo->registerUndo(this, [=] {
            if (Ref<KREventView> g = weak.strong()) g->undoRedoDetailWindowDrop(held, before, after, undo);
        });
        undo->setActionName(StringUtil::localizedString("CommandAddToRoll"_ns));
    }
}

// The dragged events and the events of the dragged photos go into the
// event the drop was prepared on (after the sheet, unless it is not asked).
void KREventView::_dropMerge(NSPasteboard *board) {
    const DayRange *cell = cellAtIndex(_dragMergeTargetIndex);
    if (!cell || !NSPointInRect(_dragMergeTargetPoint, photoRectFromCellRect(cellRectForIndex(cell->index)))) return;
    Ref<KeyMgr> photos = KRKeyMgrFromPasteboard(board, KRKeyMgrPboardType.str());
    Ref<KeyMgr> events = KRKeyMgrFromPasteboard(board, KREventKeyMgrPboardType.str());
    const size_t count = events ? size_t(events->count()) : 1;
    _dragMergeOntoEvent(keysOf(photos.get()), keysOf(events.get()), count, cell->key);
}

// The events move before the insertion point when the drop animation ends;
// the keys are kept, so a rebuild meanwhile moves the same events.
void KREventView::_dropReorder(NSPasteboard *board) {
    Ref<KeyMgr> events = KRKeyMgrFromPasteboard(board, KREventKeyMgrPboardType.str());
    if (!events) return;
    stopDropHoleAnimation();
    const std::vector<uint32_t> keys = keysOf(events.get());
    const int32_t index = _dragMoveTargetIndex;
    KRWeak<KREventView> weak(this);
    setInvokeAfterAnimation([weak, keys, index] {
        if (Ref<KREventView> grid = weak.strong()) grid->moveEventsWithKeys(keys, index);
    });
    animateDropHoleAtIndex(index, true);
}

// ---- The drag out of the grid

namespace {

Ref<DBKeyMgr> boundKeys(ImageDB *db) {
    Ref<DBKeyMgr> keys = KeyMgr::keyMgr<DBKeyMgr>();
    keys->setDB(db);
    return keys;
}

}  // namespace

void KREventView::_fillPasteboardWithSelection(NSPasteboard *board) {
    auto *db = dynamic_cast<ImageDB *>(_db.get());
    if (!board || !db) return;
    db->beginTransaction();
    KRPhotoList *photos = selectedPhotos();
    Ref<DBKeyMgr> photoKeys = boundKeys(db), eventKeys = boundKeys(db);
    Ref<KeyMgr> empty = selectedEmptyEventKeys();
    for (NSUInteger i = 0; empty && i < empty->count(); ++i) eventKeys->addUnique(empty->keyAtIndex(i));
    Ref<NSMutableArray> files = NSMutableArray::array();
    const bool source = PreferenceKeys::optionKeyDown();
    for (int32_t i = 0; photos && i < photos->count(); ++i) {
        KRPhotoInfo *photo = photos->at(i);
        photoKeys->add(photo->key());
        eventKeys->addUnique(Key(photo->eventKey()));
        if (Ref<NSString> path = GridDragFilePath(photo, source)) files->addObject(id(path));
    }
    Ref<NSString> name;
    if (eventKeys->count() == 1)
        if (KRRoll *event = db->rollForKey(uint32_t(eventKeys->keyAtIndex(0)))) name = event->displayName(true, false);
    db->endTransaction();
    const bool one = photos && photos->count() == 1;
    KRPhotoListDelete(photos);
    Ref<NSMutableArray> types = NSMutableArray::array();
    if (one) types->addObject(id(NSTIFFPboardType.str()));
    for (const NSStringConstant &type : {NSFilenamesPboardType, KRKeyMgrPboardType, KREventKeyMgrPboardType})
        types->addObject(id(type.str()));
    if (name) types->addObject(id("EventNamePboardType"_ns));
    board->declareTypes(types, this);
    board->setPropertyList(id(files), NSFilenamesPboardType.str());
    board->setData(NSArchiver::archivedDataWithRootObject(id(photoKeys)), KRKeyMgrPboardType.str());
    board->setData(NSArchiver::archivedDataWithRootObject(id(eventKeys)), KREventKeyMgrPboardType.str());
    if (name) board->setString(name, "EventNamePboardType"_ns);
}

void KREventView::pasteboardProvideDataForType(NSPasteboard *board, const Ref<NSString> &type) {
    GridProvideTIFFOfFirstFile(board, type);
}

// The photo's tile (an event of several photos: its mosaic) at 0.75 with
// the count badge of the selected cells, on a square of the tile size.
Ref<NSImage> KREventView::dragImageForPhoto(KRPhotoInfo *photo, const DayRange *cell) {
    const CGFloat side = std::max<CGFloat>(1, _photoDimension);
    Ref<NSImage> image = NSImage::imageWithSize(NSMakeSize(side, side));
    const NSRect square = NSMakeRect(0, 0, side, side);
    auto *db = dynamic_cast<ImageDB *>(_db.get());
    ThumbnailManager *manager = db ? db->thumbnailManager() : nullptr;
    image->lockFocus();
    NSGraphicsContext *gc = NSGraphicsContext::currentContext().get();
    CGContextRef context = gc ? gc->graphicsPort() : nullptr;
    if (context) {
        CGContextSaveGState(context);
        CGContextSetAlpha(context, 0.75);
        CGContextClipToRect(context, NSRectToCGRect(square));
        if (!cell || cell->count < 2) {
            float ratio = 1.333f;
            if (photo && isPlaceholder(photo)) {
                Ref<NSImage> empty = NSImage::imageNamed("event-empty"_ns);
                if (empty && empty->size().height > 0) ratio = float(empty->size().width / empty->size().height);
            } else if (photo && photo->aspectRatio(5, true) > 0) {
                ratio = photo->aspectRatio(5, true);
            }
            const NSRect thumb = KRFloorRect(KRFitAspectRatioInRect(square, ratio));
            CGContextScaleCTM(context, 1, -1);
            CGContextTranslateCTM(context, thumb.origin.x, -(thumb.origin.y + thumb.size.height));
            if (photo)
                _drawThumbnail(photo, thumb, photo->imageRotation(5), manager, context, false,
                               NSOffsetRect(square, -thumb.origin.x, -thumb.origin.y), false, false, false, false, true);
        } else {
            _drawOverviewCell(cell, square, manager, context, false, false, nullptr);
        }
        CGContextRestoreGState(context);
        _drawBadgeImageForCount(int64_t(_selection.size()), square);
    }
    image->unlockFocus();
    return image;
}

void KREventView::dragSelection(NSEvent *event, KRPhotoInfo *photo, DayRange *, bool slideBack) {
    if (!event) return;
    // A tile without a photo still drags its selection, from the pointer.
    DayRange *cell = photo ? dayForRollWithKey(photo->eventKey()) : nullptr;
    dragSelectionWithImage(event, cell, dragImageForPhoto(photo, cell),
                           [this](NSPasteboard *board) { _fillPasteboardWithSelection(board); }, slideBack, false);
}
