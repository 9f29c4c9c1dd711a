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
#include "ui/controls/Ellipsizer.h"
#include "platform/Foundation/NSDateFormatter.h"
#include "platform/Graphics/NSAttributedString.h"

#include <map>
#include <unordered_map>
#include <memory>
#include <vector>

class AlbumInterface;
class NSUndoManager;
class KRSelectionList;

// The event keys of a drag from the events grid (an archived key list).
inline constexpr NSStringConstant KREventKeyMgrPboardType{"EventKeyMgrPboardType"};

struct TileTextStyles;

class KREventView : public GridComponent<DayRange, EventGridNumbers>, public HUDEventView, public NSPasteboardOwner {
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
    // The current album when it is the events album, else its library's
    // events album; nil without a current album.
    AlbumInterface *_getNewSourceAlbum() const;
    // Hidden photos leave or enter the cells: a relayout now.
    void _userHiddenStateChanged() { internalUserHiddenStateChanged(); }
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
    int32_t _cellIndexForRow(int64_t row, int64_t column) const { return cellIndexForRow(row, column); }
    NSRect _cellRectForRow(int64_t row, int64_t column) const { return cellRectForRow(row, column); }
    DayRange *_dayForRollWithKey(uint32_t key) { return dayForRollWithKey(key); }
    uint32_t firstEventKey() const { return firstCellKey(); }
    uint32_t lastEventKey() const { return lastCellKey(); }
    // Keys of every event of the album in cell order, also those without a cell.
    KeyMgr *eventCollection() const { return _eventCollection.get(); }
    // A new list of each cell's key photo in cell order; the caller deletes it.
    KRPhotoList *eventKeyPhotoList() const;

    // -- Key photo and current photo of a cell
    void _setCurrentFromRoll(DayRange *cell);
    void setCurrentFromEvent(DayRange *cell, KRRoll *event);  // the cell's event, already looked up
    void _copyKeyToCurrent(DayRange *cell) { copyKeyToCurrent(cell); }
    void persistCurrentPhoto(DayRange *cell) override { _persistCurrentPhoto(cell); }
    void _persistCurrentPhoto(DayRange *cell);
    void _persistKeyPhoto(DayRange *cell);
    // By keys: a write replayed after a transaction finds the event and the
    // photo again, or nothing when either went meanwhile.
    void _setCurrentPhoto(uint32_t photoKey, uint32_t rollKey);

    // -- Selection --
    void _moveSelection(int32_t step, bool shiftDown) { moveSelection(step, shiftDown); }
    void _scrollSelectionIntoView() { scrollSelectionIntoView(); }
    DayRange *_dayForSelectionAtIndex(size_t n) { return dayForSelectionAtIndex(n); }
    void _purgeDeadSelections() { purgeDeadSelections(); }
    void _tellArchiveControllerSelectionChanged() { tellArchiveControllerSelectionChanged(); }
    void _deltaHoverPhoto(int32_t step) { deltaHoverPhoto(step); }
    void _refreshCellAtIndex(int32_t index) { refreshCellAtIndex(index); }
    // The magnifier over photo j of the cell; over a photo looked up in the cells.
    void _showMagnifierForPhotoAtIndex(int32_t photoIndex, int32_t inDayAtIndex) {
        showMagnifierForPhotoAtIndex(photoIndex, inDayAtIndex);
    }
    void _showMagnifierForPhotoInfo(KRPhotoInfo *photo) { showMagnifierForPhotoInfo(photo); }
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
    void _undoRedoMakeKeyPhotoDb(KRLibraryStore *db, uint32_t rollKey, uint32_t oldPhotoKey, uint32_t newPhotoKey,
                               NSUndoManager *undoManager);

    // -- The event panel --
    // Turns the photo's cell over into the panel.
    void animateWindowForPhoto(KRPhotoInfo *photo) override;
    // The panel tells the grid when it opens or closes: the cells it hid
    // are drawn again.
    void setEventInfoActive(bool active) override {
        _eventInfoActive = active;
        setNeedsDisplay(true);
    }
    bool eventInfoActive() const { return _eventInfoActive; }
    // Leaving the window closes an open panel.
    void viewWillBeRemoved() override;
    KREventInfo *eventInfo() const { return _eventInfo.get(); }
    KRLibraryStore *db() const { return _db.get(); }
    // Shows the first selected cell's event in the open panel.
    void _updateEventInfo();

    // ---- split, merge and auto-split
    // Groups the photos by date (AutoSplitGranularity) and moves each group
    // into an event of its own; preflightOnly only writes the group numbers.
    void autoSplitPhotos(KRPhotoList *photos, bool selectResult, bool showResultInDetail, bool allowAutoNaming,
                         bool preflightOnly, int32_t moveAfterEvent);
    // 1 split, 2 leave, 3 coalesce the photos of a library being upgraded.
    int upgradeSplitModePicker(KRPhotoList *photos);
    // Photos of events of fewer than 5 go into the neighbouring event.
    void coalescePhotos(KRPhotoList *photos);
    void autoSplitSelectedEvents(const id &sender);
    void splitEventAction(const id &sender) override;
    void splitBasedOnSelectionAction(const id &) {}
    void mergeBasedOnSelectionAction(const id &sender) { mergeEventsAction(sender); }
    void mergeEventsAction(const id &sender);
    // The merge sheet ended; `eventKeys` are the events selected when it opened.
    void _mergeSelectedConfirmSheetEnded(class OptionAlert *alert, NSInteger returnCode, const std::vector<uint32_t> &eventKeys);
    void _doMergeEventsAction(const id &sender);
    void mergeEvents(const std::vector<uint32_t> &eventKeys, uint32_t targetKey);
    // The merge of the menu, the strip and a drop: then the selection in view.
    void mergeEventsAndReveal(const std::vector<uint32_t> &eventKeys, uint32_t targetKey);
    void copyEventOrderToManual();
    // Writes the events' manual order with the keys placed, in list order,
    // before the cell at `index` (after all the others past the last cell);
    // an album sorted otherwise first takes the grid's order as manual.
    void moveEventsWithKeys(const std::vector<uint32_t> &keys, int32_t index);
    // A merge drop onto the cell of `targetKey`: the events of the dropped
    // photos and the dropped events (`eventKeyCount` of them on the
    // pasteboard), kept by key while the sheet asks.
    void _dragMergeOntoEvent(const std::vector<uint32_t> &photoKeys, const std::vector<uint32_t> &eventKeys,
                             size_t eventKeyCount, uint32_t targetKey);
    void _dragMergeConfirmSheetEnded(class OptionAlert *alert, NSInteger returnCode,
                                     const std::vector<uint32_t> &eventKeys, uint32_t targetKey);
    void _dragMergeWithContext(const std::vector<uint32_t> &eventKeys, uint32_t targetKey);
    // The events grid's names of the shared drag and geometry steps.
    NSDragOperation _dragOperationForWindowLocation(NSDraggingInfo *info) {
        return dragOperationForWindowLocation(info);
    }
    void _invalidateDragSelectionCells() { invalidateDragSelectionCells(); }
    void _point(NSPoint point, int32_t *toRow, int32_t *column) const { pointToRowColumn(point, toRow, column); }
    void _cellIndex(int64_t index, int32_t *toRow, int32_t *column) const { cellIndexToRowColumn(index, toRow, column); }
    // A drop of key lists: photos from an event's window onto an event's
    // photo, a merge onto the cell the drop was prepared on, or, at an
    // insertion point, the reorder written when the drop animation ends.
    void gridPerformDragOperation(NSDraggingInfo *info, NSPasteboard *board) override;
    void _dropFromDetailWindow(NSPasteboard *board);
    void _dropMerge(NSPasteboard *board);
    void _dropReorder(NSPasteboard *board);
    // -- The drag of the selection out of the grid, from the cell that
    // shows the photo, its image the photo's tile with the count badge.
    void dragSelection(NSEvent *event, KRPhotoInfo *imagePhoto, DayRange *cell, bool slideBack) override;
    using GridComponent::dragSelection;
    void startDragOfPhoto(KRPhotoInfo *photo, NSEvent *event) { dragSelection(event, photo, nullptr, false); }
    // The selected events' photos (the magnifier's photo while it is open):
    // their files, photo keys and event keys, and the name of the one event.
    void _fillPasteboardWithSelection(NSPasteboard *board);
    // The promised TIFF of the first file.
    void pasteboardProvideDataForType(NSPasteboard *board, const Ref<NSString> &type) override;
    Ref<NSImage> dragImageForPhoto(KRPhotoInfo *photo, const DayRange *cell);
    void _undoAutoSplitEventsForPhotos(const Ref<class PLHolder> &photos, const Ref<KeyMgr> &originalRolls,
                                       const Ref<KeyMgr> &newRolls, uint32_t firstRollKey, uint32_t firstKeyPhotoKey,
                                       NSUndoManager *undoManager, const std::vector<uint32_t> &selection);
    void _redoAutoSplitEventsForPhotos(const Ref<class PLHolder> &photos, const Ref<KeyMgr> &originalRolls,
                                       const Ref<KeyMgr> &newRolls, uint32_t firstRollKey, uint32_t firstKeyPhotoKey,
                                       NSUndoManager *undoManager, const std::vector<uint32_t> &selection);
    void undoRedoScrubSplit(const Ref<class PLHolder> &photos, const Ref<class KRRollInfoCache> &beginState,
                            const Ref<class KRRollInfoCache> &endState, NSUndoManager *undoManager);
    void undoRedoSplitMergePhotos(const Ref<class PLHolder> &photos, const Ref<class KRRollInfoCache> &beginState,
                                  const Ref<class KRRollInfoCache> &endState, const std::vector<uint32_t> &beginSelection,
                                  const std::vector<uint32_t> &endSelection, const Ref<KeyMgr> &baseFilterKeys,
                                  const Ref<KeyMgr> &addedFilterKeys, const Ref<KeyMgr> &removedFilterKeys,
                                  NSUndoManager *undoManager);
    // The grid as the library store's upgrade sees it.
    class DBEventView *upgradeEventView();
    // The group number of each date (ascending) in a split mode; the first
    // group is 1 in the boundary modes (0, 3 and others), 2 in the gap modes.
    static std::vector<uint32_t> autoSplitGroupNumbers(const std::vector<PhotoDate> &dates, int32_t mode);
    // The verdict from the library's photo count n, the events of photos the
    // dry run left alone (a), its groups (b) and all the events (all).
    static int upgradeVerdict(size_t n, size_t a, size_t b, size_t all);

    // ---- photo commands and menus (hide, show and flag: the grid component's)
    void _undoHideUserHiddenPhotos(const Ref<class PLHolder> &photos, const Ref<NSArray> &originalHidden,
                                   NSUndoManager *undoManager) {
        undoHideUserHiddenPhotos(photos, originalHidden, undoManager);
    }
    void _redoHideUserHiddenPhotos(const Ref<class PLHolder> &photos, const Ref<NSArray> &originalHidden,
                                   NSUndoManager *undoManager) {
        redoHideUserHiddenPhotos(photos, originalHidden, undoManager);
    }
    void _undoShowUserHiddenPhotos(const Ref<class PLHolder> &photos, const Ref<NSArray> &originalHidden,
                                   NSUndoManager *undoManager) {
        undoShowUserHiddenPhotos(photos, originalHidden, undoManager);
    }
    void _redoShowUserHiddenPhotos(const Ref<class PLHolder> &photos, const Ref<NSArray> &originalHidden,
                                   NSUndoManager *undoManager) {
        redoShowUserHiddenPhotos(photos, originalHidden, undoManager);
    }
    bool _canHideUserHiddenPhotos() { return canHideUserHiddenPhotos(); }
    bool _canShowUserHiddenPhotos() { return canShowUserHiddenPhotos(); }
    bool _canHideUserHiddenPhoto() { return canHideUserHiddenPhoto(); }
    bool _canShowUserHiddenPhoto() { return canShowUserHiddenPhoto(); }
    void _undoRedoShelfPhotos(const Ref<class PLHolder> &photos, bool add, NSUndoManager *undoManager) {
        undoRedoShelfPhotos(photos, add, undoManager);
    }
    void addFlaggedPhotosToSelectedEvent(const id &sender);
    void undoRedoAddFlaggedPhotosToSelectedEvent(const Ref<class PLHolder> &photos, const Ref<class KRRollInfoCache> &beginState,
                                                 const Ref<class KRRollInfoCache> &endState, NSUndoManager *undoManager);
    void addGPSTrackingData(const id &sender);
    void addGPSTrackingDataFromPhone(const id &sender);
    NSMenu *menuForEvent(NSEvent *event) override;
    bool validateMenuItem(class NSMenuItem *item) override;
    void setEventContextualMenu(const Ref<NSMenu> &menu) { eventContextualMenu = menu; }
    // Whether the pointer is over the hovered cell's count bar (set by the
    // pointer handling).
    void setLastHoverOverCountBar(bool over) { _lastHoverOverCountBar = over; }
    void setLastHoverIndex(int32_t index) { _lastHoverIndex = index; }
    // Pasting the library's cut photos into the one selected event.
    bool _canPaste();
    // Photos dropped from an event's window onto an event: the way back.
    void undoRedoDetailWindowDrop(const Ref<class PLHolder> &photos, const Ref<class KRRollInfoCache> &beginState,
                                  const Ref<class KRRollInfoCache> &endState, NSUndoManager *undoManager);

    // ---- inline title editing
    // Closes any open editor (committing it) and opens one on the cell;
    // -1 only closes.
    void updateInlineCaptionEditor(int32_t index, int32_t field);
    void inlineEditorAction(const id &sender);
    void undoRedoInlineCaptionEdit(const Ref<NSArray> &payload);
    bool control(NSControl *control, NSTextView *textView, SEL command);
    void controlTextDidChange(NSNotification *notification);
    int32_t nextPrevInlineTarget(bool next) const;
    NSTextField *inlineEditor() const { return _inlineEditor.get(); }
    int32_t inlineDayIndex() const { return _inlineDayIndex; }
    uint32_t inlineEventKey() const { return _inlineEventKey; }
    void complete(const id &sender);
    Ref<NSArray> completionsForPartialWordRange(NSRange range, NSInteger *index);
    void insertCompletion(const Ref<NSString> &word, NSRange range, NSInteger movement, bool isFinal);
    NSRange rangeForUserCompletion();
    // The text the editor starts with for a field of the cell (1 the title,
    // 2 the place): empty, `untitled` set, when the event shows its
    // default name or has no place.
    Ref<NSString> inlineTitleForCell(DayRange *cell, int32_t field, bool *untitled);
    // A title in a sheet's message: its first 40 characters and "..." when
    // longer.
    static Ref<NSString> _truncatedTitleForSheet(const Ref<NSString> &title);
    // The text cut before its first line break and to 150 characters,
    // never inside a character.
    static Ref<NSString> inlineCaptionFromText(const Ref<NSString> &text);

    // ---- detail view, separate window and info panel
    // A cell is selected: the panel can open.
    bool validateFlip();
    bool flipIsActive() const { return _eventInfoActive; }
    // Closes the open panel, else opens it on the first selected cell.
    void toggleFlip();
    // The album the selection stands for: the grid's album without a
    // selection, else a temporary smart album of the selected events.
    Ref<class Album> albumForSelection();
    Ref<class Album> makeFilterAlbumForSelectedRolls();
    // Names the album after the events: "ACurrentlySelected" for one (its
    // publish title the event's name), "ACurrentlySelectedPlural" for any
    // other count, which it answers.
    static bool smartNameAlbum(class Album *album, const KeyMgr *rollKeys);
    // The window leaves the album: the scroll position is kept in it and an
    // open panel closes.
    void currentAlbumWillSwitch(class Album *album) override;
    // The photos of the events in the photo browser, through the library's
    // event detail album.
    void updateDetailViewWithEvents(const KeyMgr *keys);
    bool nameDetailAlbum(class Album *album, const KeyMgr *keys) override;
    // The press's click applied to the hovered cell, then the selected
    // events (the first event without a selection) in the detail view.
    void hoverEventToDetail(NSEvent *event);
    void hoverCellToDetail(NSEvent *event) override { hoverEventToDetail(event); }
    void openInlineEditor(int32_t index, int32_t field) override { updateInlineCaptionEditor(index, field); }
    // Commits and closes an open editor, keeping the field for the next one.
    void closeInlineEditor() override { updateInlineCaptionEditor(-1, _currentInlineField); }
    void openEventInOwnWindow(DayRange *cell) override;
    // The first selected event in a window of its own.
    void openEventInSeparateWindow(const id &sender);
    // The picture window's tile: the photo drawn as a selected tile that
    // fills its square.
    void drawPictureForWindow(KRPhotoInfo *photo, NSRect photoRect, CGContextRef context) override;

    // ---- drawing
    // The cell image of the photo (tile, frame art, 15-point margin) drawn
    // at the clip rect grown by the margin; answered when the render cache
    // keeps it (not retained), else null. Its rows run from the top as the
    // flipped view shows the tile, so a frame lays it pixel for pixel.
    CGImageRef _drawThumbnail(KRPhotoInfo *photo, NSRect thumbFrame, float rotation, class ThumbnailManager *tnManager,
                              CGContextRef context, bool fillSquareThumb, NSRect clipRect, bool lowres, bool selected,
                              bool hover, bool forOverview, bool forDrag);
    // The mosaic of the cell's best photos: 3 x 3 above 4 photos, else 2 x 2.
    void _drawOverviewCell(const DayRange *cell, NSRect rect, class ThumbnailManager *tnManager, CGContextRef context,
                           bool lowres, bool selected, CGImageRef *drawImage);
    // The title under a tile: "UntitledEvent" for a selected event of a
    // default name, else its display name.
    Ref<NSString> labelForDay(const DayRange *cell, bool hover, bool selected, bool *untitled) const;
    // The tips over the title lines in sight; each answers the event's title
    // as a selected cell shows it.
    void _rebuildToolTips() { rebuildToolTips(); }
    Ref<NSString> toolTipStringForCell(int32_t index) const override;
    Ref<NSString> dateRangeStringForDay(const DayRange *cell, bool shortFormat) const;
    // The event's place (its most specific level set), `unnamed` NO; without
    // one "UnnamedLocation" while hovered, else the empty string, `unnamed`
    // YES; nil without an event.
    Ref<NSString> locationForDay(const DayRange *cell, bool hover, bool *unnamed) const;
    // The text styles; the centre and untitled setters measure "Qy" for the
    // title line's height.
    Ref<NSDictionary> leftTextAttributes() const { return _leftTextAttributes; }
    void setLeftTextAttributes(const Ref<NSDictionary> &attributes) { _leftTextAttributes = attributes; }
    Ref<NSDictionary> rightTextAttributes() const { return _rightTextAttributes; }
    void setRightTextAttributes(const Ref<NSDictionary> &attributes) { _rightTextAttributes = attributes; }
    Ref<NSDictionary> centerTextAttributes() const { return _centerTextAttributes; }
    void setCenterTextAttributes(const Ref<NSDictionary> &attributes);
    Ref<NSDictionary> untitledCenterTextAttributes() const { return _untitledCenterTextAttributes; }
    void setUntitledCenterTextAttributes(const Ref<NSDictionary> &attributes);
    float centerTextAttributesHeight() const { return _centerTextAttributesHeight; }
    float untitledCenterTextAttributesHeight() const { return _untitledCenterTextAttributesHeight; }
    float dateTextAttributesHeight() const { return _dateTextAttributesHeight; }
    float locationTextAttributesHeight() const { return _locationTextAttributesHeight; }
    Ref<NSString> _dateStringForDrawPhotoOfDay(const DayRange *cell) const;
    // The outline of the count bar: the text's size grown by 15 across and
    // 3 up and down, centred in the count bar's rect, corners of 7.
    Ref<class NSBezierPath> bezierPathForPhotoRect(NSRect photoRect, const Ref<class NSAttributedString> &text);
    // The outline's bounds of the hovered cell's count bar under photo rect P:
    // "ShowEventPhotos" (CountLocationPref on) or the cell's count as
    // "EventShort", in the style under the pointer.
    NSRect countBarBoundsForCell(int32_t index, NSRect photo) override;
    // The count badge art for a count (none up to 1).
    static const char *badgeArtForCount(int64_t count);
    static void _drawBadgeImageForCount(int64_t count, NSRect rect);

    // ---- membership snapshot

protected:
    Ref<NSImage> pictureForPhoto(KRPhotoInfo *photo, const DayRange *cell) const;
    NSRect scrollViewScreenRect() const;
    int listStateForIndex(int32_t index) const;
    // Sets the event's key photo and registers the way back.
    void setKeyPhoto(KRLibraryStore *db, KRRoll *event, uint32_t photoKey, NSUndoManager *undoManager);
    void refreshKeyIndexOfCell(uint32_t rollKey);
    // Fills `selection` with the selected events; false without a library.
    bool collectSelectedEvents(KRSelectionList &selection);
    void addCellForEvent(KRRoll *event, KRLibraryStore *db);

    std::vector<DayRange> &_dayRanges = mCells;
    std::unordered_map<uint32_t, int32_t> &_rollKeyIndexMap = mKeyIndexMap;
    Ref<KeyMgr> _eventCollection;
    std::unique_ptr<KRPhotoList> _markerPhotos;
    bool _clicklessMode = true;
    bool _aspectedScrubMode = true;
    // While the cells are built: current-photo writes (photo, event keys).
    std::unique_ptr<std::vector<std::pair<uint32_t, uint32_t>>> mDeferredCurrentPhotos;
    Ref<KREventInfo> _eventInfo;
    bool _eventInfoActive = false;

    // ---- split, merge and auto-split: state
    void registerSplitMergeUndo(const Ref<class PLHolder> &photos, const Ref<class KRRollInfoCache> &beginState,
                                const Ref<class KRRollInfoCache> &endState, const std::vector<uint32_t> &beginSelection,
                                const std::vector<uint32_t> &endSelection, const Ref<KeyMgr> &baseFilterKeys,
                                const Ref<KeyMgr> &addedFilterKeys, const Ref<KeyMgr> &removedFilterKeys,
                                NSUndoManager *undoManager);
    void _selectEventKeys(const std::vector<uint32_t> &keys);
    void selectSplitResult(KRPhotoList *photos, const KeyMgr *newKeys);
    std::vector<uint32_t> selectedEventKeysWithoutEmpty();
    Ref<NSObject> _upgradeEventView;  // the store's view of the grid

    // ---- photo commands and menus: state
    Ref<class NSMenu> eventContextualMenu;
    int32_t _hoverMode = 3;

    // ---- inline title editing: state
    NSRect inlineEditorFrame(int32_t index) const;
    Ref<class NSFont> inlineEditorFont() const;
    Ref<NSObject> _inlineEditorDelegate;
    Ref<NSTextField> _inlineEditor;
    int32_t _inlineDayIndex = -1;
    uint32_t _inlineEventKey = 0;
    int32_t _currentInlineField = 1;
    bool _inlineEditUpdateLock = false;  // a close under way (main thread only)

    // ---- drawing: state
    void makeTextStyles();
    template <class Grid>
    friend void applyTileTextStyles(Grid &grid, const TileTextStyles &styles);
    bool isPlaceholder(KRPhotoInfo *photo) const;
    KRPhotoInfo *pictureOfCell(const DayRange &cell, int32_t index, bool selected) const;
    NSRect tileRect(KRPhotoInfo *photo, NSRect photoRect, bool hovered, bool *fill) const;
    CGImageRef renderCellImage(KRPhotoInfo *photo, NSRect thumbFrame, float rotation, class ThumbnailManager *manager,
                               NSRect clip, bool lowres, bool fill, bool selected, bool hover, bool forOverview,
                               bool forDrag, bool placeholder);
    void drawPicture(CGContextRef bitmap, KRPhotoInfo *photo, NSRect F, float rotation, class ThumbnailManager *manager,
                     bool lowres, bool placeholder);
    bool isLoadingLibrary() const;
    void drawLoadingText(NSRect visible);
    bool prepareFrame(NSRect visible) override;
    void drawCellPass(DayRange &cell, int32_t index, NSRect C, bool selected, bool wasSelected, bool dragged,
                      const GridFrame &frame) override;
    void drawOverviewTile(const DayRange *cell, KRPhotoInfo *photo, NSRect T, NSRect S, float rotation,
                          class ThumbnailManager *manager, CGContextRef context) override;
    void drawCellText(const DayRange &cell, int32_t index, NSRect photoRect, bool selected);
    void drawHoverExtras(const DayRange &cell, NSRect photoRect);
    void drawCountBar(int32_t index, NSRect photoRect);
    Ref<NSDictionary> _leftTextAttributes, _rightTextAttributes, _centerTextAttributes, _untitledCenterTextAttributes,
        _overCountTextAttributes, _countTextAttributes, _locationTextAttributes, _dateTextAttributes;
    float _untitledCenterTextAttributesHeight = 0;
    float _locationTextAttributesHeight = 0;
    Ref<Ellipsizer> _ellipsizer;  // in the title's style; keeps the widths it measured
    Ref<NSDateFormatter> _dateFormatter, _mediumDateFormatter;
    // The text under a tile as the last frame that drew it laid it out, by
    // event key: what it was made from, so that any change of the title, the
    // date range, the count, the selection or the width makes it again.
    struct CellText {
        Ref<NSString> label;
        bool untitled = false;
        CGFloat width = -1;
        std::unique_ptr<KRStringLayout> title, titleEtch;  // the etch: the shadow copy under the title
        Ref<NSString> date;  // the long date range the date line was made from
        Ref<NSString> count;
        CGFloat dateWidth = -1;
        std::unique_ptr<KRStringLayout> dateLine, countLine;  // countLine: none when it does not fit
    };
    std::unordered_map<uint32_t, CellText> mCellTexts;
    void drawTitle(CellText &text, const Ref<NSString> &label, bool untitled, NSRect rect);
    // A dragged empty event's picture carries its name (etched) over the tile.
    void drawDraggedEventName(KRPhotoInfo *placeholder, NSRect F);
    void drawDateLine(CellText &text, const DayRange &cell, NSRect rect);
    Ref<NSString> formattedDate(PhotoDate date, bool shortFormat) const;

    // ---- membership snapshot: state
};
