#include "Browser/events/KRContainerGridView.h"

#include "model/KRModelServices.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"

#include "platform/Foundation/NSString.h"

KR_DEFINE_CLASS(KRContainerGridView, NSView)

KR_METHODS(KRContainerGridView) {
    cls.addMethod("selectAll:", static_cast<void (KRContainerGridView::*)(const id &)>(&KRContainerGridView::selectAll));
    cls.addMethod("selectNone:", static_cast<void (KRContainerGridView::*)(const id &)>(&KRContainerGridView::selectNone));
}

KRContainerGridView::KRContainerGridView(NSRect frame) : GridComponent(frame) { applyPseudoConstants(); }

void KRContainerGridView::applyPseudoConstants() {
    setPseudoConstants();
    _photoDimension = storedTileSize();
}

// A subclass's contexts go while the subclass still stands: its destructor
// empties the cells; what is left here has none.
KRContainerGridView::~KRContainerGridView() { emptyCells(); }

void KRContainerGridView::setPseudoConstants() { static_cast<ContainerGridNumbers &>(*this) = ContainerGridNumbers(); }

void KRContainerGridView::rebuildCellDataVector(NSRect frame) {
    takeAlbum(KRApplicationServices::shared().currentAlbum());
    emptyCells();
    if (!_album) return;
    populateCellDataVector(frame);
}

uint64_t KRContainerGridView::renderCacheKeyForPhoto(KRPhotoInfo *photo, const CellData *) const {
    return photo ? uint64_t(photo->key()) : 0;
}

Ref<NSString> KRContainerGridView::metaStringForCell(const CellData *, int32_t, bool, bool, bool, bool *) const {
    return NSString::string();
}

NSRect KRContainerGridView::metaRectForCell(const CellData *, int32_t, NSRect, int32_t) const { return NSZeroRect; }

int32_t KRContainerGridView::fieldForInlineEditAtPoint(NSPoint, const CellData *, int32_t, NSRect,
                                                        NSRect *fieldRect) const {
    if (fieldRect) *fieldRect = NSZeroRect;
    return 0;
}

Ref<NSString> KRContainerGridView::dateRangeStringForPhotos(KRPhotoList *photos, bool earlyDateOnly,
                                                           bool shortFormat) const {
    if (!photos || photos->count() == 0) return nullptr;
    PhotoDate earliest = 0, latest = 0;
    photos->dateRange(&earliest, &latest);
    return KRDateRangeString(earliest, latest, earlyDateOnly, shortFormat);
}

bool KRContainerGridView::shouldDrawSquareForPhoto(KRPhotoInfo *, bool isHover) const { return !isHover; }
