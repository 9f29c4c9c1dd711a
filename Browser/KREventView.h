// KREventView: the events grid, a flipped view of one cell per event of the
// library window's current album, each with its key photo on a square tile.
// The grid itself (layout, selection, pointer, keys) is the grid component
// over DayRange with the events grid's fixed numbers; this class builds the
// cells from the album, keeps each event's key and current photo, and turns
// a cell over into the event panel (KREventInfo): the cell's picture flies
// from the tile to the panel's place, centred over the scroll view.
#pragma once

#include "ui/hud/HUDHost.h"
#include "ui/hud/flip/KREventInfo.h"

#include "Browser/events/GridComponent.h"

#include "Key/KeyMgr.h"

#include <map>
#include <memory>
#include <vector>

class AlbumInterface;
class NSUndoManager;

class KREventView : public GridComponent<DayRange, EventGridNumbers>, public HUDEventView {
    KR_DECLARE_CLASS(KREventView, NSView)
public:
    KREventView() : KREventView(NSZeroRect) {}
    explicit KREventView(NSRect frame);
    ~KREventView() override;

    bool isFlipped() const override { return true; }

    // -- Cells and layout --
    // Takes the album to show (the current album when it is an event album,
    // else the library's events album) and makes a cell for every event with
    // visible photos and for every empty event, in the album's event order.
    void _getCurrentPhotos();
    void rebuildCells() override { _getCurrentPhotos(); }
    void _emptyDayRanges() { emptyCells(); }
    void _purgeMarkerPhotos();
    bool _showsEmptyEvents() const { return true; }
    // The frame the view must have for a proposed one: columns of tiles of
    // side _photoDimension with their pads, at least the scroll view's height.
    NSRect _calculateLayout(NSRect proposed) { return calculateLayout(proposed); }
    NSRect _photoRectFromCellRect(NSRect cell) const { return photoRectFromCellRect(cell); }
    NSRect _metaRectFromCellRect(NSRect cell) const { return metaRectFromCellRect(cell); }
    int32_t _indexForPoint(NSPoint point) const { return indexForPoint(point); }
    DayRange *_dayForRollWithKey(uint32_t key) { return dayForRollWithKey(key); }
    uint32_t firstEventKey() const { return firstCellKey(); }
    uint32_t lastEventKey() const { return lastCellKey(); }
    // Keys of every event of the album in cell order, also those without a cell.
    KeyMgr *eventCollection() const { return _eventCollection.get(); }
    // A new list of each cell's key photo in cell order; the caller deletes it.
    KRPhotoList *eventKeyPhotoList() const;

    // -- Key photo and current photo of a cell
    void _setCurrentFromRoll(DayRange *cell);
    int32_t bestVisiblePhotoForDay(DayRange *cell) const;
    void _copyKeyToCurrent(DayRange *cell) { copyKeyToCurrent(cell); }
    void persistCurrentPhoto(DayRange *cell) override { _persistCurrentPhoto(cell); }
    void _persistCurrentPhoto(DayRange *cell);
    void _persistKeyPhoto(DayRange *cell);
    // By keys: a write replayed after a transaction finds the event and the
    // photo again, or nothing when either went meanwhile.
    void _setCurrentPhotoForRoll(uint32_t photoKey, uint32_t rollKey);

    // -- Selection --
    void _moveSelection(int32_t step, bool shiftDown) { moveSelection(step, shiftDown); }
    void _scrollSelectionIntoView() { scrollSelectionIntoView(); }
    DayRange *_dayForSelectionAtIndex(size_t n) { return dayForSelectionAtIndex(n); }
    void _purgeDeadSelections() { purgeDeadSelections(); }
    void _tellArchiveControllerSelectionChanged() { tellArchiveControllerSelectionChanged(); }
    void _deltaHoverPhoto(int32_t step) { deltaHoverPhoto(step); }
    void _refreshCellAtIndex(int32_t index) { refreshCellAtIndex(index); }
    // Steps the selection to the cell before or after it (the last or the
    // first without a selection); the open panel follows the cell.
    void selectPreviousEvent() override;
    void selectNextEvent() override;
    void updateFlipInfo(DayRange *cell) override;
    bool flipInfoIsActive() const override { return _eventInfoActive; }

    // -- Key photo --
    // The photo the open panel's tile shows, else the hovered cell's, becomes
    // its event's key photo, with an undo in the library window.
    void makePhotoEventKey(const id &sender) override;
    void _undoRedoMakeKeyPhoto(KRLibraryStore *db, uint32_t rollKey, uint32_t oldPhotoKey, uint32_t newPhotoKey,
                               NSUndoManager *undoManager);

    // -- The event panel --
    // Turns the photo's cell over into the panel.
    void animateWindowForPhoto(KRPhotoInfo *photo) override;
    void setEventInfoActive(bool active) override { _eventInfoActive = active; }
    bool eventInfoActive() const { return _eventInfoActive; }
    // Leaving the window closes an open panel.
    void viewWillBeRemoved() override;
    KREventInfo *eventInfo() const { return _eventInfo.get(); }
    KRLibraryStore *db() const { return _db.get(); }
    // Shows the first selected cell's event in the open panel.
    void _updateEventInfo();

    // ---- split, merge and auto-split

    // ---- photo commands and menus

    // ---- inline title editing

    // ---- membership snapshot

protected:
    // The library of the cells, else the current album's.
    KRLibraryStore *panelDatabase() const;
    Ref<NSImage> pictureForPhoto(KRPhotoInfo *photo, const DayRange *cell) const;
    NSRect screenRectOfPhotoInCell(int32_t index) const;
    NSRect scrollViewScreenRect() const;
    int listStateForIndex(int32_t index) const;
    // Sets the event's key photo and registers the way back.
    void setKeyPhoto(KRLibraryStore *db, KRRoll *event, uint32_t photoKey, NSUndoManager *undoManager);
    void refreshKeyIndexOfCell(uint32_t rollKey);
    void addCellForEvent(KRRoll *event, KRLibraryStore *db);
    void clearHoverIfMouseLeft(int32_t index);

    std::vector<DayRange> &_dayRanges = mCells;
    std::map<uint32_t, int32_t> &_rollKeyIndexMap = mKeyIndexMap;
    Ref<KeyMgr> _eventCollection;
    std::unique_ptr<KRPhotoList> _markerPhotos;
    int32_t _inlineDayIndex = -1;
    uint32_t _inlineEventKey = 0;
    int32_t _currentInlineField = 0;
    int32_t _hoverMode = 3;
    bool _clicklessMode = true;
    bool _aspectedScrubMode = true;
    // While the cells are built: current-photo writes (photo, event keys).
    std::unique_ptr<std::vector<std::pair<uint32_t, uint32_t>>> mDeferredCurrentPhotos;
    Ref<KREventInfo> _eventInfo;
    bool _eventInfoActive = false;

    // ---- split, merge and auto-split: state

    // ---- photo commands and menus: state

    // ---- inline title editing: state

    // ---- membership snapshot: state
};
