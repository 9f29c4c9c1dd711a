// What the grid's editing commands (titles, hidden, flagged and key photos,
// menus) read of the selection: the selected cells as a selection list or a
// photo list, the proxies that name cells, and the status refresh. Kept on
// the selection set and the cells' selected bits.
#pragma once

#include "Browser/grid/PhotoViewer.h"

#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "model/KRSelectionList.h"

namespace pvedit {

// A new selection list (caller frees) of the selected cells in ascending
// order: the photo of a photo cell, the event of an event header.
inline KRSelectionList *newCellSelectionList(PhotoViewer *v) {
    KRSelectionList *list = KRSelectionListNew();
    UnsignedLongSet *set = v->currentSelection();
    ImageDB *db = v->db();
    if (!set) return list;
    if (db) db->beginTransaction();
    for (uint32_t i : set->values()) {
        ViewStruct *cell = v->cellAtIndex(i);
        if (!cell) continue;
        if (cell->kind == kViewStructPhoto && cell->photo)
            KRSelectionListAddSelectable(list, cell->photo);
        else if (cell->kind == kViewStructRoll && db)
            KRSelectionListAddSelectable(list, db->rollForKey(cell->key));
    }
    if (db) db->endTransaction();
    return list;
}

// A new photo list (caller frees) of the photos of the selected photo cells.
inline KRPhotoList *newSelectedPhotoList(PhotoViewer *v) {
    KRPhotoList *list = KRPhotoListNew();
    if (UnsignedLongSet *set = v->currentSelection())
        for (uint32_t i : set->values())
            if (ViewStruct *cell = v->cellAtIndex(i); cell && cell->kind == kViewStructPhoto && cell->photo)
                KRPhotoListAddPhoto(list, cell->photo);
    return list;
}

inline void markSelectedCell(PhotoViewer *v, uint32_t index) {
    ViewStruct *cell = v->cellAtIndex(index);
    if (!cell || !v->currentSelection()) return;
    cell->state |= kViewStateSelected;
    v->currentSelection()->add(index);
}

// Replaces the selection by the cells of the list's photos and events.
inline void installCellSelection(PhotoViewer *v, const KRSelectionList *list) {
    v->clearSelection();
    for (int32_t i = 0, n = KRSelectionListCount(list); i < n; ++i) {
        KRSelectable *s = KRSelectionListSelectableAtIndex(list, i);
        if (!s) continue;
        if (s->selectableKind() == kKRSelectablePhoto)
            markSelectedCell(v, v->indexOfPhoto(static_cast<KRPhotoInfo *>(s)));
        else if (s->selectableKind() == kKRSelectableEvent)
            markSelectedCell(v, v->indexOfRoll(static_cast<KRRoll *>(s)));
    }
    v->setNeedsDisplay(true);
    v->selectionChanged();
}

// The object that names a cell to the editors: a photo proxy for a photo
// cell, an event holder for an event header; nil otherwise.
inline id proxyForCell(PhotoViewer *v, const ViewStruct *cell) {
    if (!cell) return nullptr;
    if (cell->kind == kViewStructPhoto && cell->photo) return KRPhotoObjCProxy::proxyWithPhotoInfo(cell->photo);
    if (cell->kind == kViewStructRoll && v->db()) {
        v->db()->beginTransaction();
        KRRoll *roll = v->db()->rollForKey(cell->key);
        v->db()->endTransaction();
        return roll ? id(RollHolder::hold(roll)) : nullptr;
    }
    return nullptr;
}

// The cell index a proxy names; kNoCell for none.
inline uint32_t indexForProxy(PhotoViewer *v, const id &proxy) {
    if (auto *holder = dynamic_cast<RollHolder *>(proxy.get())) return v->indexOfRoll(holder->roll());
    if (auto *photo = dynamic_cast<KRPhotoObjCProxy *>(proxy.get())) return v->indexOfPhoto(photo->photoInfo());
    return kNoCell;
}

}  // namespace pvedit
