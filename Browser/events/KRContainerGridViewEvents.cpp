// The container grid's cells as events: the key photo and current photo a
// cell shows, the undo of a key photo change, and the keys of a merge drop.
#include "Browser/events/KRContainerGridView.h"

#include "Browser/KREventView.h"
#include "Browser/KRPhotoPasteboard.h"
#include "DB/ImageDB.h"
#include "DB/OldArchiveRecords.h"
#include "Key/KeyMgr.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "ui/controls/Alerts.h"
#include "Utils/DrawingHelpers.h"
#include "Utils/StringUtil.h"
#include "Browser/grid/RenderCache.h"

#include "platform/AppKit/NSPasteboard.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/KRWeak.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/KRGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

int32_t indexInCell(const CellData *cell, uint32_t photoKey) {
    return cell->photos ? cell->photos->indexOfKey(photoKey) : -1;
}

}  // namespace

void KRContainerGridView::setCurrentFromRoll(CellData *cell) {
    Ref<KRLibraryStore> db = _db.strong();
    KRRoll *event = cell && db ? db->rollForKey(cell->key) : nullptr;
    if (!event) return;
    const int32_t keyIndex = indexInCell(cell, event->effectiveKeyPhotoKey());
    cell->keyIndex = keyIndex >= 0 ? keyIndex : bestVisiblePhotoForDay(cell);
    if (!cell->selected && event->currentPhotoKey() != event->effectiveKeyPhotoKey()) copyKeyToCurrent(cell);
    const int32_t current = indexInCell(cell, event->currentPhotoKey());
    cell->currentIndex = current >= 0 ? current : 0;
}

void KRContainerGridView::persistCurrentPhoto(CellData *cell) {
    Ref<KRLibraryStore> db = _db.strong();
    KRRoll *event = cell && db ? db->rollForKey(cell->key) : nullptr;
    if (!event || !cell->photos || cell->currentIndex == OVERVIEW_DRAW_INDEX) return;
    const int32_t shown = std::min<int32_t>(cell->count, int32_t(cell->photos->count()));
    if (cell->currentIndex < 0 || cell->currentIndex >= shown) return;
    KRPhotoInfo *photo = cell->photos->photoAtIndex(cell->currentIndex);
    if (!photo || photo->key() == event->currentPhotoKey()) return;
    const uint32_t photoKey = photo->key(), rollKey = cell->key;
    if (db->isInWriteTransaction()) {
        // Written once the transaction is over, by keys: by then either may be gone.
        KRWeak<KRContainerGridView> grid(this);
        KRPerformOnMainThread(
            [grid, photoKey, rollKey] {
                if (Ref<KRContainerGridView> view = grid.strong()) view->setCurrentPhoto(photoKey, rollKey);
            },
            false);
        return;
    }
    setCurrentPhoto(photoKey, rollKey);
}

void KRContainerGridView::setCurrentPhoto(uint32_t photoKey, uint32_t rollKey) {
    writeCurrentPhoto(photoKey, rollKey);
}

void KRContainerGridView::undoRedoMakeKeyPhotoDb(KRLibraryStore *db, uint32_t rollKey, uint32_t oldPhotoKey,
                                                 uint32_t newPhotoKey, NSUndoManager *undoManager) {
    if (!db) return;
    if (undoManager) {
        KRWeak<KRContainerGridView> grid(this);
        KRWeak<KRLibraryStore> library(db);
        // The manager runs its own actions: the handler's pointer to it is live then.
        undoManager->registerUndo(this, [grid, library, rollKey, oldPhotoKey, newPhotoKey, undoManager] {
            Ref<KRContainerGridView> view = grid.strong();
            Ref<KRLibraryStore> store = library.strong();
            if (view && store) view->undoRedoMakeKeyPhotoDb(store.get(), rollKey, newPhotoKey, oldPhotoKey, undoManager);
        });
        undoManager->setActionName(StringUtil::localizedString("MakeKeyPhotoMenuItem"_ns));
    }
    db->beginTransaction();
    KRRoll *event = db->rollForKey(rollKey);
    db->endTransaction();
    if (!event) return;
    ++_ignoreRollChangeMessages;
    db->beginWriteTransaction();
    event->setKeyPhotoKey(oldPhotoKey);
    const uint32_t keyPhoto = event->effectiveKeyPhotoKey();
    db->endTransaction();
    --_ignoreRollChangeMessages;
    const auto found = _keyIndexMap.find(rollKey);
    if (found == _keyIndexMap.end()) return;
    CellData *cell = cellAtIndex(found->second);
    if (!cell) return;
    const int32_t index = indexInCell(cell, keyPhoto);
    cell->keyIndex = cell->currentIndex = index >= 0 ? index : bestVisiblePhotoForDay(cell);
    setNeedsDisplayInRect(cellRectForIndex(cell->index));
    clearHoverIfMouseLeft(cell->index);
}

std::vector<uint32_t> KRContainerGridView::dragMergeWithContext(NSPasteboard *board, uint32_t targetKey) {
    std::vector<uint32_t> keys;
    const auto found = _keyIndexMap.find(targetKey);
    if (!board || found == _keyIndexMap.end() || !cellAtIndex(found->second)) return keys;
    auto addUnique = [&keys, targetKey](uint32_t key) {
        if (key != targetKey && std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    };
    Ref<DBKeyMgr> photos = kr_cast<DBKeyMgr>(KRKeyMgrFromPasteboard(board, KRKeyMgrPboardType.str()));
    if (KRLibraryStore *db = photos ? photos->db() : nullptr) {
        db->beginTransaction();
        for (NSUInteger i = 0; i < photos->count(); ++i)
            if (KRPhotoInfo *photo = db->photoForKey(uint32_t(photos->keyAtIndex(i)))) addUnique(photo->eventKey());
        db->endTransaction();
    }
    if (Ref<KeyMgr> events = KRKeyMgrFromPasteboard(board, KREventKeyMgrPboardType.str()))
        for (NSUInteger i = 0; i < events->count(); ++i) addUnique(uint32_t(events->keyAtIndex(i)));
    scrollSelectionIntoView();
    return keys;
}

void KRContainerGridView::dragMergeConfirmSheetEnded(OptionAlert *alert, NSInteger returnCode, NSPasteboard *board,
                                                     uint32_t targetKey) {
    Ref<NSObject> keep = alert;  // closing may free the sheet's last holder
    const bool dontAsk = alert && alert->option();
    if (alert) alert->close();
    if (returnCode != 1) return;
    NSUserDefaults::standardUserDefaults()->setBool(dontAsk, "DontAskAboutDragMerge"_ns);
    NSUserDefaults::standardUserDefaults()->synchronize();
    dragMergeWithContext(board, targetKey);
}

void KRContainerGridView::drawBadgeImageForCount(int64_t count, NSRect rect) {
    KREventView::_drawBadgeImageForCount(count, rect);
}

Ref<NSString> KRContainerGridView::dateStringForDrawPhotoOfDay(const CellData *cell) const {
    if (!cell || !cell->photos) return ""_ns;
    const int32_t shown = std::min<int32_t>(cell->count, int32_t(cell->photos->count()));
    if (cell->currentIndex < 0 || cell->currentIndex >= shown) return ""_ns;
    KRPhotoInfo *photo = cell->photos->photoAtIndex(cell->currentIndex);
    if (!photo) return ""_ns;
    const PhotoDate date = photo->photoDate();
    return KRDateRangeString(date, date, true, false);
}

CGImageRef KRContainerGridView::drawThumbnailForCellData(CellData *cell, KRPhotoInfo *photo, NSRect thumbFrame,
                                                         float rotation, ThumbnailManager *tnManager,
                                                         CGContextRef context, bool fillSquareThumb, bool lowres,
                                                         bool selected, bool hover, bool forOverview, bool forDrag) {
    if (!photo || !context) return nullptr;
    // Slots: square tiles plain, hovered and selected; fitted ones plain
    // and selected; none for overview tiles.
    const int slot = forOverview ? -1 : fillSquareThumb ? (selected ? 2 : hover ? 1 : 0) : (selected ? 4 : 3);
    const RenderCacheKey key = RenderCacheKey(renderCacheKeyForPhoto(photo, cell));
    const NSRect padded = NSMakeRect(thumbFrame.origin.x - RENDER_PADDING_LEFT, thumbFrame.origin.y - RENDER_PADDING_TOP,
                                     thumbFrame.size.width + RENDER_PADDING_LEFT + RENDER_PADDING_RIGHT,
                                     thumbFrame.size.height + RENDER_PADDING_TOP + RENDER_PADDING_BOTTOM);
    CGImageRef image = nullptr;
    uint8_t lowFlag = 0;
    bool cached = false;
    // A low-resolution picture serves only low-resolution passes.
    if (slot >= 0 && !forDrag && _renderCache->getImage(key, unsigned(slot), &image, &lowFlag) && image &&
        (lowres || !lowFlag))
        cached = true;
    else
        image = cellImageForCellData(cell, photo, padded, rotation, tnManager, fillSquareThumb, lowres, selected,
                                     hover, forOverview, forDrag);
    if (!image) return nullptr;
    if (!cached && slot >= 0) {
        _renderCache->setImage(key, unsigned(slot), image, lowres ? 1 : 0);  // the cache takes the reference
        cached = true;
    }
    if (forOverview) CGContextSetInterpolationQuality(context, kCGInterpolationNone);
    CGContextDrawImage(context, NSRectToCGRect(padded), image);
    if (cached) return image;
    CGImageRelease(image);
    return nullptr;
}

void KRContainerGridView::drawOverviewCell(CellData *cell, NSRect P, ThumbnailManager *tnManager, CGContextRef context,
                                           bool, bool selected, CGImageRef *drawImage) {
    drawOverviewMosaic(cell, P, tnManager, context, selected, drawImage);
}

// The cell image of a mosaic tile is never cached: only the cell is read.
void KRContainerGridView::drawOverviewTile(const CellData *cell, KRPhotoInfo *photo, NSRect T, NSRect, float rotation,
                                           ThumbnailManager *manager, CGContextRef context) {
    drawThumbnailForCellData(const_cast<CellData *>(cell), photo, T, rotation, manager, context, true, true, false,
                             false, true, false);
}
