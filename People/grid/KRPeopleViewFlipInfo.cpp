// The person information panel over a people tile.
#include "People/grid/KRPeopleView.h"

#include "Album/Album.h"
#include "DB/ImageDB.h"
#include "FaceDetection/NewFaceDetector.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Graphics/NSImage.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "ui/hud/flip/KRPeopleFlipInfo.h"

namespace {

// Where a cell stands in the list, as the panel's arrows want it.
int listStateFor(int32_t index, int32_t count) {
    if (count <= 1) return 2;
    if (index == 0) return 0;
    if (index == count - 1) return 1;
    return 3;
}

NSRect centredRect(NSSize size, NSRect frame) {
    return NSMakeRect(NSMidX(frame) - size.width / 2, NSMidY(frame) - size.height / 2, size.width, size.height);
}

}  // namespace

void KRPeopleView::setPeopleFlipInfo(const Ref<KRPeopleFlipInfo> &panel) { _peopleFlipInfo = panel; }

void KRPeopleView::closeFlipInfo() {
    if (_peopleFlipInfo)
        _peopleFlipInfo->close(id(Ref<KRPeopleView>(this)));
    else
        KRContainerGridView::setFlipInfoActive(false);
}

const HUDPersonRecord *KRPeopleView::personWithFaceKey(int faceKey) {
    const KRPersonInfo *person = _model ? _model->personWithFaceKey(faceKey) : nullptr;
    if (!person) return nullptr;
    _flipRecord = HUDPersonRecord();
    _flipRecord.faceKey = person->faceKey;
    _flipRecord.keyPhotoKey = person->keyImageKey;
    _flipRecord.name = person->name;
    _flipRecord.fullName = person->fullName;
    _flipRecord.email = person->email;
    for (const KRFaceIdentifier &face : person->faces) _flipRecord.faces.push_back({face.imageKey, face.faceIndex});
    return &_flipRecord;
}

void KRPeopleView::setKeyImageKey(uint32_t photoKey, int faceKey) {
    if (NewFaceDetector *faces = faceDetector()) faces->setKeyImageKey(photoKey, faceKey);
    if (_model) _model->setKeyImageKeyForPersonWithFaceKey(int(photoKey), faceKey);
    setNeedsRelayout(true);
}

int KRPeopleView::faceThumbnailPosition(uint32_t photoKey, int faceIndex) {
    NewFaceDetector *faces = faceDetector();
    return faces ? faces->faceThumbnailPositionForImageKey(photoKey, faceIndex) : 0;
}

void KRPeopleView::showFlipInfoForCell(CellData *cell) {
    if (!_peopleFlipInfo || !cell || !_model) return;
    auto at = _keyIndexMap.find(cell->key);
    if (at == _keyIndexMap.end()) return;
    const int32_t index = at->second;
    selectCell(cell, true, false);
    _peopleFlipInfo->setPeopleView(this);
    const KRPersonInfo *person = _model->personAtIndex(int(cell->key));
    const HUDPersonRecord *record = person ? personWithFaceKey(person->faceKey) : nullptr;
    if (!record) return;
    const NSRect photoRect = photoRectFromCellRect(cellRectForIndex(index));
    KRLibraryStore *db = _db.get();
    if (!db)
        if (ArchiveControllerHost *host = ArchiveControllerGetHost())
            if (Album *album = host->currentAlbum()) db = album->imageDB();
    auto *library = dynamic_cast<ImageDB *>(db);
    KRPhotoInfo *shown = cell->photos ? cell->photos->photoAtIndex(cell->currentIndex) : nullptr;
    const NSRect padded = paddedRectForPhotoRect(photoRect);
    Ref<NSImage> picture;
    if (CGImageRef tile = cellImageForCellData(cell, shown, padded, 0, library ? library->thumbnailManager() : nullptr,
                                               true, false, false, false, false, false)) {
        picture = NSImage::imageWithCGImage(tile, padded.size);
        CGImageRelease(tile);
    }
    NSWindow *w = window();
    const NSRect inWindow = convertRect(photoRect, nullptr);
    const NSRect start = w ? NSMakeRect(w->convertBaseToScreen(inWindow.origin).x,
                                        w->convertBaseToScreen(inWindow.origin).y, inWindow.size.width,
                                        inWindow.size.height)
                           : photoRect;
    NSView *outer = superview() ? superview()->superview() : nullptr;
    NSRect parent = outer && outer->superview() ? outer->superview()->convertRect(outer->frame(), nullptr) : bounds();
    if (w) parent.origin = w->convertBaseToScreen(parent.origin);
    const NSRect end = centredRect(_peopleFlipInfo->size(), parent);
    const int state = listStateFor(index, cellCount());
    if (_flipInfoIsActive) {
        _peopleFlipInfo->updateForPersonInfo(record, db, picture, start, end, state);
        return;
    }
    _flipInfoIsActive = true;
    setNeedsDisplay(true);
    _peopleFlipInfo->showForPersonInfo(record, db, picture, start, end, state, parent);
}
