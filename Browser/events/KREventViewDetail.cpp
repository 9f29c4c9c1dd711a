// How the events grid hands events to the rest of the window: the event
// detail album shown in the photo browser, the temporary album of the
// selection and its name, an event in a window of its own, the tile of the
// picture window, and the event panel that flips over a cell.
#include "Browser/KREventView.h"

#include "Album/Album.h"
#include "Album/Filter.h"
#include "Browser/views/KRDetailWindowController.h"
#include "DB/ImageDB.h"
#include "images/ThumbnailManager.h"
#include "model/KRModelServices.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSWindow.h"


// ---- The event panel

bool KREventView::validateFlip() { return dayForSelectionAtIndex(0) != nullptr; }

void KREventView::toggleFlip()
{
    if (_eventInfoActive) {
        if (_eventInfo)
            _eventInfo->close(self());
        return;
    }
    DayRange *cell = dayForSelectionAtIndex(0);
    if (!cell || !cell->photos)
        return;
    if (KRPhotoInfo *photo = cell->photos->photoAtIndex(cell->keyIndex))
        animateWindowForPhoto(photo);
}

void KREventView::currentAlbumWillSwitch(Album *next)
{
    GridComponent::currentAlbumWillSwitch(next);
    if (_eventInfoActive && _eventInfo)
        _eventInfo->close(self());
}

// ---- The album of the selection and its name

Ref<Album> KREventView::albumForSelection()
{
    if (!hasSelection())
        return Ref<Album>(dynamic_cast<Album *>(_album.get()));
    return makeFilterAlbumForSelectedRolls();
}

Ref<Album> KREventView::makeFilterAlbumForSelectedRolls()
{
    Ref<FilterAlbum> album = newSelectionAlbum();
    if (!album)
        return nullptr;
    for (int32_t index : selectedIndices()) {
        const DayRange *cell = cellAtIndex(index);
        if (!cell)
            continue;
        album->addFilter(Filter::rollFilter(6, 1, Key(cell->key)));
        settleSelectionAlbum(*album);
    }
    return album;
}

bool KREventView::smartNameAlbum(Album *album, const KeyMgr *rollKeys) { return nameSelectionAlbum(album, rollKeys, true); }

// ---- The detail view

void KREventView::updateDetailViewWithEvents(const KeyMgr *keys) { updateDetailView(keys); }

bool KREventView::nameDetailAlbum(Album *album, const KeyMgr *keys) { return smartNameAlbum(album, keys); }

void KREventView::hoverEventToDetail(NSEvent *event)
{
    auto keys = KeyMgr::keyMgr<DBKeyMgr>();
    keys->setDB(_album ? dynamic_cast<ImageDB *>(_album->db()) : nullptr);
    DayRange *hovered = event ? cellAtIndex(_lastHoverIndex) : nullptr;
    if (hovered) applyDetailClickRule(hovered, event->modifierFlags());
    for (uint32_t key : _selection)
        keys->addUnique(Key(key));
    if (keys->count() == 0 && cellCount() > 0)
        keys->add(Key(cellAtIndex(0)->key));
    if (keys->count() > 0)
        updateLatestEvent(uint32_t(keys->keyAtIndex(0)));
    updateDetailViewWithEvents(keys.get());
}

void KREventView::openEventInOwnWindow(DayRange *cell)
{
    KRRoll *event = cell && _db ? _db->rollForKey(cell->key) : nullptr;
    if (event)
        KRDetailWindowController::showDetailWindowForEvent(event);
}

void KREventView::openEventInSeparateWindow(const id &)
{
    DayRange *cell = dayForSelectionAtIndex(0);
    KRRoll *event = cell && _db ? _db->rollForKey(cell->key) : nullptr;
    if (event)
        KRDetailWindowController::showDetailWindowForEvent(event);
}

void KREventView::drawPictureForWindow(KRPhotoInfo *photo, NSRect photoRect, CGContextRef context)
{
    AlbumInterface *current = KRApplicationServices::shared().currentAlbum();
    auto *db = dynamic_cast<ImageDB *>(current ? current->db() : nullptr);
    bool fill = true;
    const NSRect tile = tileRect(photo, photoRect, false, &fill);
    _drawThumbnail(photo, tile, photo->imageRotation(kKRImageThumbnail), db ? db->thumbnailManager() : nullptr, context,
                   true, photoRect, false, true, false, false, false);
}
