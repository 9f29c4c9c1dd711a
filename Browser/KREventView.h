// KREventView: the events grid, a flipped view of one cell per event of the
// library window's current album, each with its key photo on a square tile.
// This part of it lays the cells out, keeps their selection, and turns a
// cell over into the event panel (KREventInfo): the cell's picture flies
// from the tile to the panel's place, centred over the scroll view.
#pragma once

#include "ui/hud/HUDHost.h"
#include "ui/hud/flip/KREventInfo.h"

#include "model/KRPhotoList.h"

#include "platform/AppKit/NSView.h"

#include <memory>
#include <unordered_map>
#include <vector>

class AlbumInterface;
class NSUndoManager;

// One cell: an event and the photos it shows.
struct DayRange {
    int32_t index = 0;
    uint32_t key = 0;
    std::unique_ptr<KRPhotoList> photos;  // the event's visible photos by date
    int32_t count = 0;
    int32_t keyIndex = 0;
    int32_t currentIndex = 0;
    bool selected = false;
    bool empty = false;
};

class KREventView : public NSView, public HUDEventView {
    KR_DECLARE_CLASS(KREventView, NSView)
public:
    KREventView() : KREventView(NSZeroRect) {}
    explicit KREventView(NSRect frame);
    ~KREventView() override;

    bool isFlipped() const override { return true; }

    // -- Cells and layout --
    // Takes the library window's current album and makes a cell for every
    // event with visible photos, in the album's event order.
    void _getCurrentPhotos();
    // The frame the view must have for a proposed one: columns of tiles of
    // side _photoDimension with their pads, at least the scroll view's height.
    NSRect _calculateLayout(NSRect proposed);
    NSRect cellRectForIndex(int32_t index) const;
    NSRect _photoRectFromCellRect(NSRect cell) const;
    DayRange *dayForRollWithKey(uint32_t key);
    DayRange *cellAtIndex(int32_t index) { return index >= 0 && index < cellCount() ? &_dayRanges[size_t(index)] : nullptr; }
    int32_t cellCount() const { return int32_t(_dayRanges.size()); }
    float photoDimension() const { return _photoDimension; }
    int32_t columns() const { return _columns; }

    // -- Selection --
    void selectCell(DayRange *cell, bool replaceExistingSelection, bool extend);
    void selectNone();
    // Steps the selection to the cell before or after it (the last or the
    // first without a selection); the open panel follows the cell.
    void _moveSelection(int32_t step, bool shiftDown);
    void selectPreviousEvent() override;
    void selectNextEvent() override;

    // -- Key photo --
    // The photo the open panel's tile shows, else the hovered cell's, becomes
    // its event's key photo, with an undo in the library window.
    void makePhotoEventKey(const id &sender) override;
    void _undoRedoMakeKeyPhoto(KRLibraryStore *db, uint32_t rollKey, uint32_t oldPhotoKey, uint32_t newPhotoKey,
                               NSUndoManager *undoManager);
    const std::vector<uint32_t> &selection() const { return _selection; }
    int32_t lastHoverIndex() const { return _lastHoverIndex; }

    // -- The event panel --
    // Turns the photo's cell over into the panel.
    void animateWindowForPhoto(KRPhotoInfo *photo);
    void setEventInfoActive(bool active) override { _eventInfoActive = active; }
    bool eventInfoActive() const { return _eventInfoActive; }
    KREventInfo *eventInfo() const { return _eventInfo.get(); }
    KRLibraryStore *db() const { return _db.get(); }
    // Shows the first selected cell's event in the open panel.
    void _updateEventInfo();

    // ---- split, merge and auto-split

    // ---- photo commands and menus

    // ---- inline title editing

    // ---- membership snapshot

private:
    // The library of the cells, else the current album's.
    KRLibraryStore *panelDatabase() const;
    Ref<NSImage> pictureForPhoto(KRPhotoInfo *photo, const DayRange *cell) const;
    NSRect screenRectOfPhotoInCell(int32_t index) const;
    NSRect scrollViewScreenRect() const;
    int listStateForIndex(int32_t index) const;
    // Sets the event's key photo and registers the way back.
    void setKeyPhoto(KRLibraryStore *db, KRRoll *event, uint32_t photoKey, NSUndoManager *undoManager);
    void refreshKeyIndexOfCell(uint32_t rollKey);
    void clearHoverIfMouseLeft(int32_t index);

    static constexpr float TEXT_PADDING = 26;
    static constexpr float kPhotoPad = 18;
    Ref<AlbumInterface> _album;
    KRWeak<KRLibraryStore> _db;
    float _photoDimension = 128;
    NSSize _photoSize = NSZeroSize;
    NSSize _cellSize = NSZeroSize;
    int32_t _columns = 1;
    int32_t _rows = 0;
    float _horizontalOutset = 0;
    float _leftGutter = 0;
    std::vector<DayRange> _dayRanges;
    std::unordered_map<uint32_t, int32_t> _rollKeyIndexMap;
    std::vector<uint32_t> _selection;
    int32_t _lastHoverIndex = -1;
    Ref<KREventInfo> _eventInfo;
    bool _eventInfoActive = false;

    // ---- split, merge and auto-split: state

    // ---- photo commands and menus: state

    // ---- inline title editing: state

    // ---- membership snapshot: state
};
