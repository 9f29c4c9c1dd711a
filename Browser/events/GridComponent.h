// GridComponent: the one implementation of the grid of tiles that both the
// events grid (cells of DayRange, fixed numbers) and the container grid
// (cells of CellData, numbers in fields a subclass may change) are made of.
// A flipped view of cells in rows and columns that reflow with its width:
// the layout and every rect of a cell, the cell list and its key-to-index
// map, the tile size, the selection, hover and scrubbing under the pointer,
// the rubber band, the keys and the gestures. What the two grids do
// differently stands in the virtual hooks below, with the events grid's
// behaviour as the base's.
#pragma once

#include "Browser/events/GridAnimation.h"
#include "Browser/events/GridCells.h"
#include "Browser/grid/RenderCache.h"

#include "model/AlbumInterface.h"
#include "model/KRLibraryStore.h"
#include "DB/OldArchiveRecords.h"
#include "Key/KeyMgr.h"
#include "support/MessageChannel.h"
#include "ui/hud/windows/OverlayWindow.h"
#include "platform/CoreImage/CIContext.h"

#include "platform/AppKit/KRHelpTags.h"
#include "platform/AppKit/NSDragging.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSView.h"
#include "platform/Foundation/NSTimer.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSImage.h"

#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <memory>
#include <type_traits>
#include <vector>

class Album;
class DisappearingWindow;
class KRPhotoInfo;
class NSPasteboard;
class FilterAlbum;
class KRMagnifierHost;
class KRRollInfoCache;
class KRSelectionList;
class NSUndoManager;
class PLHolder;

class NSEvent;
class NSNotification;
class ThumbnailManager;

// What every cell of one frame is drawn with: the visible rect, the
// frame's context, the thumbnail manager of the cells' library, whether
// the frame is a low-resolution pass and whether reflections are on.
struct GridFrame {
    NSRect visible;
    CGContextRef context;
    ThumbnailManager *manager;
    bool lowRes, reflections;
};

// The file a dragged photo gives: its source file with Option and for
// movies (else its unedited image), otherwise its current image.
Ref<NSString> GridDragFilePath(KRPhotoInfo *photo, bool source);
// Writes the TIFF of the image at the pasteboard's first file name when
// asked for that type (a drag from a grid provides it on demand).
void GridProvideTIFFOfFirstFile(NSPasteboard *board, const Ref<NSString> &type);
// The fixed settings of a grid's detail album, shown in the source list
// with the given small and large icons.
void GridSettleDetailAlbum(FilterAlbum &detail, const Ref<NSString> &smallIcon, const Ref<NSString> &largeIcon);
class ArchiveControllerHost;
// The library the window shows, nil without a window or document.
ImageDB *GridWindowDatabase(ArchiveControllerHost *window);

template <class Cell, class Numbers>
class GridComponent : public NSView,
                      public NSDraggingDestination,
                      public NSDraggingSource,
                      public NSToolTipOwner,
                      public NSMenuValidation,
                      public AnimatedGrid,
                      protected Numbers {
public:
    static constexpr bool kEventCells = std::is_same_v<Cell, DayRange>;

    explicit GridComponent(NSRect frame);
    ~GridComponent() override;

    bool isFlipped() const override { return true; }
    bool acceptsFirstResponder() const override { return true; }
    bool acceptsFirstMouse(NSEvent *) override { return false; }

    // -- Cells and keys
    Cell *cellAtIndex(int32_t index) {
        return index >= 0 && index < cellCount() ? &mCells[size_t(index)] : nullptr;
    }
    const Cell *cellAtIndex(int32_t index) const {
        return index >= 0 && index < cellCount() ? &mCells[size_t(index)] : nullptr;
    }
    virtual int32_t cellCount() const { return int32_t(mCells.size()); }
    // The record of a key; null when the key has no cell.
    Cell *dayForRollWithKey(uint32_t key);
    // The index of a key's cell; 0 when it has none.
    int32_t indexOfRollWithKey(uint32_t key) const;
    // Keys of the first and last cells; -1 without cells.
    virtual uint32_t firstCellKey() const { return mCells.empty() ? uint32_t(-1) : mCells.front().key; }
    virtual uint32_t lastCellKey() const { return mCells.empty() ? uint32_t(-1) : mCells.back().key; }
    AlbumInterface *album() const { return _album.get(); }
    bool isActive() const { return _active; }
    int32_t ignoreRollChangeMessages() const { return _ignoreRollChangeMessages; }

    // -- Layout
    // The frame the view must have for a proposed one.
    virtual NSRect calculateLayout(NSRect proposed);
    void setFrame(NSRect frame) override;
    // Rebuilds the cells and the layout now; while inactive only when forced.
    void relayout(bool force);
    bool needsRelayout() const { return _needsRelayout; }
    void setNeedsRelayout(bool flag) { _needsRelayout = flag; }
    bool needsRepaint() const { return _needsRepaint; }
    void setNeedsRepaint(bool flag) { _needsRepaint = flag; }
    void handleDoneWithChanges(const id &ignored);
    // -- Installation by the mode controller
    // Installed: the grid becomes active and rebuilds unless its cells are
    // those of the current album already.
    void viewWasInstalled();
    virtual void viewWillBeRemoved() {}
    // Removed: inactive, no hover, editor closed, render cache emptied.
    void viewWasRemoved();
    RenderCache *renderCache() const { return _renderCache.get(); }

    // -- Change messages of the album and its library
    // The receivers move to the album's and its library's senders.
    void attachReceivers();
    void detachReceivers();
    virtual void handleDbMessage(uint32_t message, SupportWord data1, SupportWord data2, SupportWord data3);
    virtual void handleAlbumMessage(uint32_t message, SupportWord data1, SupportWord data2, SupportWord data3);
    virtual void uncacheRendersForPhotoKey(uint32_t key) { _renderCache->remove(key); }

    // -- Notifications
    // Hidden photos leave or enter the cells: a rebuild on the main thread,
    // whichever thread posted.
    void userHiddenStateChanged();
    void internalUserHiddenStateChanged();
    // A sheet beginning on the grid's window closes the inline editor.
    void sheetStarting(NSNotification *notification);
    void defaultsChanged();
    bool useScrollOverlay() const { return _useScrollOverlay; }
    // -- Scroll overlay: the large label over the grid while the scroller's
    // knob is dragged (the events' first letters by title, else dates).
    bool inThumbScroll() const { return _inThumbScroll; }
    void setInThumbScroll(bool flag) { _inThumbScroll = flag; }
    // Shows it (the label of the cell at the visible centre) or asks it to
    // close, as a drawing pass finds the scroll state.
    void updateOverlayForVisibleRect(NSRect visible);
    void updateOverlay(bool visible, NSRect rect);
    // The widest display name of the cells' events in the overlay's font.
    float maxOverlayRollNamedWidth() const;
    // Closes the overlay unless the button or a scrolling key is still down.
    void overlayCloser();
    OverlayWindow *overlay() const { return _overlay.get(); }
    virtual bool supportsScrollOverlay() const { return true; }
    // The overlay's text for a cell: the events grid's first letter or date.
    virtual Ref<NSString> scrollOverlayLabelForCell(const Cell *cell) const;
    float minCellHeight() const { return 2 * this->PHOTO_PAD + this->MIN_PHOTO_DIMENSION + this->TEXT_PADDING; }
    float maxCellHeight() const { return 2 * this->PHOTO_PAD + this->MAX_PHOTO_DIMENSION + this->TEXT_PADDING; }
    float thumbSize() const { return _photoDimension; }
    float photoDimension() const { return _photoDimension; }
    int32_t columns() const { return _columns; }
    int32_t rows() const { return _rows; }
    NSSize cellSize() const { return _cellSize; }
    float horizontalOutset() const { return _horizontalOutset; }
    float leftGutter() const { return _leftGutter; }

    // -- Geometry (view coordinates, y down)
    void cellIndexToRowColumn(int64_t index, int32_t *row, int32_t *column) const;
    int32_t cellIndexForRow(int64_t row, int64_t column) const;
    void pointToRowColumn(NSPoint point, int32_t *row, int32_t *column) const;
    // Not clamped to the cell count: may answer an index past the cells.
    int32_t indexForPoint(NSPoint point) const;
    NSRect cellRectForRow(int64_t row, int64_t column) const;
    NSRect cellRectForIndex(int64_t index) const;
    virtual NSRect photoRectFromCellRect(NSRect cell) const;
    NSRect metaRectFromCellRect(NSRect cell) const;
    NSRect placardRectForPhotoRect(NSRect photo) const;
    NSRect dateRectForPhotoRect(NSRect photo) const;
    NSRect infoRectForPhotoRect(NSRect photo) const;
    NSRect detailRectForPhotoRect(NSRect photo);
    NSRect sliderTrackRectForPhotoRect(NSRect photo) const;
    NSRect sliderHitRectForRect(NSRect rect, float fraction) const;
    virtual NSRect dragHitRectFromCellRect(NSRect cell) const { return photoRectFromCellRect(cell); }
    virtual NSRect flipInfoRectForCellRect(NSRect) const { return NSZeroRect; }
    int32_t indexOfFirstCellInRowUnderY(CGFloat y) const;

    // -- Tile size: 0 to 100 in, 0 to 1 out
    // -- Photo commands: hide, show and flag the cells' photos, each with
    // its undo in the library window.
    // The hovered cell's photo at its current index; the first photo of the
    // first selected cell.
    KRPhotoInfo *hoveredPhoto();
    KRPhotoInfo *firstSelectedPhoto();
    // The grid shows another library than the library window's.
    bool isForeignLibrary() const;
    // The shelf album (the flagged photos) of the grid's library.
    Album *shelfAlbum() const;
    NSUndoManager *eventUndoManager() const;
    // The photos of the selected cells (the open magnifier's photo alone).
    void hideUserHiddenPhotos(const id &) { setSelectedPhotosHidden(true); }
    void showUserHiddenPhotos(const id &) { setSelectedPhotosHidden(false); }
    // The hovered cell's photo (hiding dismisses the magnifier first).
    void hideUserHiddenPhoto(const id &sender);
    void showUserHiddenPhoto(const id &sender);
    void undoHideUserHiddenPhotos(const Ref<PLHolder> &photos, const Ref<NSArray> &originalHidden,
                                  NSUndoManager *undoManager);
    void redoHideUserHiddenPhotos(const Ref<PLHolder> &photos, const Ref<NSArray> &originalHidden,
                                  NSUndoManager *undoManager);
    void undoShowUserHiddenPhotos(const Ref<PLHolder> &photos, const Ref<NSArray> &originalHidden,
                                  NSUndoManager *undoManager);
    void redoShowUserHiddenPhotos(const Ref<PLHolder> &photos, const Ref<NSArray> &originalHidden,
                                  NSUndoManager *undoManager);
    bool canHideUserHiddenPhotos();
    bool canShowUserHiddenPhotos();
    bool canHideUserHiddenPhoto();
    bool canShowUserHiddenPhoto();
    // Flags (unflags) each selected cell's current photo, or the selection's
    // photos while the magnifier is open; the step is one undo.
    void addSelectedPhotosToShelf(const id &) { shelveSelectedPhotos(true); }
    void removeSelectedPhotosFromShelf(const id &) { shelveSelectedPhotos(false); }
    void addToShelf(KRPhotoInfo *photo);
    void removeFromShelf(KRPhotoInfo *photo);
    // Empties the shelf album (no undo).
    void clearShelf(const id &sender);
    // Flags or unflags the hovered cell's photo (the magnifier's).
    virtual void toggleFlaggedForPhoto(const id &sender);
    void undoRedoShelfPhotos(const Ref<PLHolder> &photos, bool add, NSUndoManager *undoManager);
    // The cell holding the photo becomes the hovered cell, at that photo.
    void updateUIToInfo(KRPhotoInfo *photo);
    // Points the grid at the photo and opens the editor.
    void editPhoto(KRPhotoInfo *photo);
    // An empty action in both grids.
    void showGPSTrackingData(const id &) {}
    // The library's cut photos move into the first selected cell's event
    // (nothing when that is no event), with an undo that cuts them again.
    void paste(const id &sender);
    void undoRedoPasteCutPhotos(const Ref<PLHolder> &photos, const Ref<KRRollInfoCache> &beginState,
                                const Ref<KRRollInfoCache> &endState, NSUndoManager *undoManager);
    // The menu rows both grids answer alike (window, shelf, selection, hide,
    // show and flag); false for any other item.
    bool validateSharedMenuItem(class NSMenuItem *item, bool *enabled);
    // The commands both grids take by name (the window's menu, the
    // scroller, the strip's buttons, the contextual menu), for their
    // KR_METHODS.
    static void addSharedCommandMethods(NSClass &cls);

    // -- Tool tips
    // One tip per cell the visible rect meets, over the cell's title line
    // (the container grid: over its first text field; none without fields),
    // its user data the cell index; none while ToolTipsEnabled is off.
    void rebuildToolTips();
    // The tip over the cell at `index` in its rect; the text of the cell.
    virtual NSRect toolTipRectForCell(int32_t index, NSRect cellRect) const;
    virtual Ref<NSString> toolTipStringForCell(int32_t index) const = 0;
    // view:stringForToolTip:point:userData: (user data the cell index); the
    // empty string for an index without a cell.
    Ref<NSString> view(NSView *view, NSToolTipTag tag, NSPoint point, void *userData) override;
    NSRect lastToolTipConfigureRect() const { return _lastToolTipConfigureRect; }

    // -- Waking and the vertical scroller
    // After the layout: the default album is taken with its saved scroll
    // position (the events grid builds its cells from it), the scroll
    // overlay's default is read and the enclosing scroll view's vertical
    // scroller is taken over.
    void awakeFromNib() override;
    // The album taken at waking: the library's events album (nil without a
    // library window).
    virtual AlbumInterface *defaultAlbum() const;
    // A new SonvoScroller in the enclosing scroll view, its target and action
    // kept to be forwarded to; the grid hears its actions (scrollAction:)
    // and its presses (scrollAnnounce:). Smooth scrolling is turned off.
    void hijackVerticalScroller();
    // A press on the scroller starts active scrolling (low-resolution
    // frames); its release ends it and the knob drag, and redraws.
    void scrollAnnounce(const id &sender);
    // A knob moved while the button is down is a knob drag (the scroll
    // overlay shows); the action goes on to the scroller's first target.
    void scrollAction(const id &sender);
    NSObject *originalScrollerTarget() const { return _originalScrollerTarget.get(); }
    // Writes the visible rect's y into the album (not for albums of a shared,
    // temporary or mounted library).
    void saveScrollPosition();
    // The window leaves the album: the visible rect's y is written into it.
    virtual void currentAlbumWillSwitch(Album *album);

    // -- Spring loading
    // A 0.4 s timer that brings the grid's window to the front; a new point
    // moves its fire date to 0.4 s from now.
    void bumpSpringTimer(NSPoint point);
    void clearSpringTimer();
    void doSpringTimer(NSTimer *timer);
    NSTimer *springTimer() const { return _springTimer.get(); }

    float sizeIncrement() const;
    void setSizeIncrement(float percent);
    void viewWillStartLiveResize() override;
    void viewDidEndLiveResize() override;
    bool activeScrolling() const { return _activeScrolling; }

    // -- Selection
    bool isCellSelected(const Cell *cell) const;
    bool isCellSelectedForKey(uint32_t key) const;
    bool hasSelection() const { return !_selection.empty(); }
    void selectCell(Cell *cell, bool replaceExistingSelection, bool extend);
    void unselectCell(Cell *cell);
    // The click rule going to the detail view applies to the hovered cell
    // with the event's modifiers: Command toggles it, Shift extends to it,
    // otherwise it alone is selected unless it already is.
    void applyDetailClickRule(Cell *cell, unsigned long modifierFlags);
    void selectAll();
    void selectNone();
    // Select All and Select None as the window's menu sends them.
    void selectAll(const id &) { selectAll(); }
    void selectNone(const id &) { selectNone(); }
    void selectEvents(const std::vector<uint32_t> &keys, bool selected);
    void selectEventsInRect(NSRect rect, bool selected);
    // Cell indices of the selected keys, ascending.
    std::vector<int32_t> selectedIndices() const;
    Cell *dayForSelectionAtIndex(size_t n);
    void purgeDeadSelections();
    bool returnEmptySelection() const { return _returnEmptySelection; }
    void setReturnEmptySelection(bool flag) { _returnEmptySelection = flag; }
    void moveSelection(int32_t step, bool shiftDown);
    void scrollSelectionIntoView();
    // A new list of every photo of every selected cell (the magnifier's photo
    // while it is open); the caller deletes it.
    KRPhotoList *selectedPhotos();
    // Selects the cells of the list's photos' events and events; the first
    // becomes the anchor.
    virtual void installSelection(const KRSelectionList *list);
    // A new list of the selection (the caller deletes it): the events grid
    // lists each selected event with the photo its cell shows.
    KRSelectionList *retrieveSelection();
    virtual KRSelectionList *selectionListForCurrentSelection();
    // The selected keys bound to the library. The events grid leaves out
    // empty events and counts them, and the keys without a cell, in *skipped.
    Ref<DBKeyMgr> selectedEventKeys(int32_t *skipped) const;
    Ref<KeyMgr> selectedEmptyEventKeys() const;
    int32_t selectedEmptyEventKeyCount() const { return int32_t(selectedEmptyEventKeys()->count()); }
    // The first selected event becomes the library's last empty event (the
    // events grid falls back to the selected empty events).
    void makeEmptyBeSelection();
    void updateLatestEvent(uint32_t key);
    const std::vector<uint32_t> &selection() const { return _selection; }
    int32_t selectionAnchor() const { return _selectionAnchor; }
    void setSelectionAnchor(int32_t anchor) { _selectionAnchor = anchor; }
    void tellArchiveControllerSelectionChanged();

    // -- Current photo
    // The cell shows its key photo again, and that is stored.
    void copyKeyToCurrent(Cell *cell);
    virtual void persistCurrentPhoto(Cell *) {}

    // -- The magnifier
    // Finds the photo in the cells (the last hit wins), hovers its cell and
    // opens the magnifier on it.
    void showMagnifierForPhotoInfo(KRPhotoInfo *photo);
    // Opens the main window's magnifier on a cell's photo, from its tile.
    void showMagnifierForPhotoAtIndex(int32_t photoIndex, int32_t inDayAtIndex);
    // The photo rect of the cell on the screen (the view is flipped, the
    // screen is not).
    NSRect screenRectOfPhotoInCell(int32_t index) const;
    void magnifierIsClosing();

    // -- Pointer
    void mouseDown(NSEvent *event) override;
    void mouseMoved(NSEvent *event) override;
    void mouseExited(NSEvent *event) override;
    void trackDragSelectForEvent(NSEvent *event);
    void deltaHoverPhoto(int32_t step);
    void refreshCellAtIndex(int32_t index);
    int32_t lastHoverIndex() const { return _lastHoverIndex; }
    int32_t lastHoverMetaIndex() const { return _lastHoverMetaIndex; }
    int32_t lastHoverMetaField() const { return _lastHoverMetaField; }
    // The movie mark the grid loads with its art.
    NSImage *movieBadge() const { return _movieBadge.get(); }
    NSRect cellModeSlopRect() const { return _cellModeSlopRect; }
    NSRect dragSelectionRect() const { return _dragSelectionRect; }
    bool inDragSelect() const { return _inDragSelect; }
    bool lastHoverOverCountBar() const { return _lastHoverOverCountBar; }
    // The bounds of the hovered cell's count bar (the events grid's, under
    // MagnifyPref a button); the container grid has none.
    virtual NSRect countBarBoundsForCell(int32_t, NSRect) { return NSZeroRect; }

    // -- Keys and gestures
    void keyDown(NSEvent *event) override;
    void keyUp(NSEvent *event) override;
    void magnifyWithEvent(NSEvent *event) override;
    void rotateWithEvent(NSEvent *) override {}
    void swipeWithEvent(NSEvent *event) override;
    void endGestureWithEvent(NSEvent *event) override;

    // -- Drop-hole animation
    // Opens the hole at an insertion index (-1: none) while events are
    // dragged over the grid, or, for a drop, glides every cell to its new
    // place; the new order is written by the invocation when it ends.
    void animateDropHoleAtIndex(int32_t index, bool finalForDrop);
    // Ends the running animation (its clock stopped and joined) and runs the
    // pending invocation once.
    void stopDropHoleAnimation();
    // Runs once the animation stops; a grid freed before drops it.
    void setInvokeAfterAnimation(std::function<void()> work) { _invokeAfterAnimation = std::move(work); }
    bool hasInvokeAfterAnimation() const { return bool(_invokeAfterAnimation); }
    KRAnimation *dropAnimation() const { return _animation.get(); }
    KRAnimator *dropAnimator() const { return _animator.get(); }
    int32_t lastAnimatedDropHoldIndex() const { return _lastAnimatedDropHoldIndex; }
    const std::map<int32_t, AnimationAdjustments> &displacement() const { return _animationDisplacement; }
    // The keys being dragged (none: no drag).
    const std::vector<uint32_t> *dragSelection() const { return _dragSelection.get(); }
    void setDragSelection(std::vector<uint32_t> keys) {
        _dragSelection = std::make_unique<std::vector<uint32_t>>(std::move(keys));
    }
    void clearDragSelection() { _dragSelection.reset(); }
    NSRect dragMoveTargetRect() const { return _dragMoveTargetRect; }
    void setDragMoveTargetRect(NSRect rect) { _dragMoveTargetRect = rect; }

    // -- The detail view
    // The photos of the keys' cells in the photo browser, through the
    // library's event detail album (key 999039), made current and named
    // after the cells (nameDetailAlbum); a temporary album or album 999023
    // as the current album stands for the events album.
    void updateDetailView(const KeyMgr *keys);
    // Names the detail album after the keys' cells; answers whether it
    // stands for several (a count other than 1).
    virtual bool nameDetailAlbum(Album *album, const KeyMgr *keys) = 0;
    // The cell `offset` cells from the key's, alone in the detail view;
    // nothing past either end.
    void showDetailForNeighbor(int32_t offset, uint32_t key);
    // A temporary album of the library, not persistent and invisible, of
    // the grid's album's photos that match any of its filters.
    Ref<FilterAlbum> newSelectionAlbum();
    // The settings applied after each filter added to it: the grid's
    // album's sort, events and dates shown, observed again and resorted.
    void settleSelectionAlbum(FilterAlbum &album);
    // Names a detail or selection album "ACurrentlySelected" for one key,
    // with the event's display name as its publish title when the keys are
    // events, else "ACurrentlySelectedPlural"; the photo browser's header
    // follows. Answers whether the count is other than 1.
    static bool nameSelectionAlbum(Album *album, const KeyMgr *keys, bool keysAreEvents);

    // -- The picture window of the selection
    // A borderless window one level above the floating windows over the
    // photo of the last selected cell (grown by the render margins),
    // showing the first selected cell's current photo as its tile is drawn
    // selected; nil without a selection or when only the first cell is.
    // The caller shows and closes it.
    Ref<DisappearingWindow> windowForSelectedEvent();
    // The picture window flies to the source list's recent-event row and goes.
    void animateSetEvent();

    // -- Drag source: inside the program the grid takes its own drops and
    // others take copies; outside, copies and deletes.
    NSDragOperation draggingSourceOperationMaskForLocal(bool isLocal) override {
        return static_cast<NSDragOperation>(isLocal ? NSDragOperationCopy | NSDragOperationMove
                                                    : NSDragOperationCopy | NSDragOperationDelete);
    }

    // -- Drop target (key lists and files)
    NSDragOperation draggingEntered(NSDraggingInfo *info) override { return dragOperationForWindowLocation(info); }
    NSDragOperation draggingUpdated(NSDraggingInfo *info) override { return dragOperationForWindowLocation(info); }
    void draggingExited(NSDraggingInfo *info) override;
    bool prepareForDragOperation(NSDraggingInfo *info) override;
    // Files are imported; a key-list drop goes to gridPerformDragOperation.
    // Always true.
    bool performDragOperation(NSDraggingInfo *info) override;
    void concludeDragOperation(NSDraggingInfo *info) override;
    // Where the pointer of the drag falls: a cell to drop onto (the central
    // band of its photo), an insertion point between cells (a drag from this
    // grid), or nothing; the feedback and the hole follow.
    NSDragOperation dragOperationForWindowLocation(NSDraggingInfo *info);
    // The drag of the selection begins: the dragged keys are kept and drawn
    // without their photos, and a contiguous run of them marks the insertion
    // points that would leave them where they are.
    void beginDragOfSelection();
    // The platform drag of the selection from `cell` (from the pointer when
    // there is none): `fill` writes the drag pasteboard, the drag begins,
    // and the image leaves from the cell's photo. With
    // `emptySelectionDuringDrag` the grid reports no selection meanwhile.
    void dragSelectionWithImage(NSEvent *event, Cell *cell, const Ref<NSImage> &image,
                                const std::function<void(NSPasteboard *)> &fill, bool slideBack,
                                bool emptySelectionDuringDrag);
    void invalidateDragSelectionCells();
    // The drag from this grid ended: the window and the grid take the keys
    // back and the dragged cells show their photos again.
    void draggedImageEndedAt(NSImage *image, NSPoint screenPoint, NSDragOperation operation) override;
    int32_t dragTargetIndex() const { return _dragTargetIndex; }
    int32_t dragMoveTargetIndex() const { return _dragMoveTargetIndex; }
    int32_t dragMergeTargetIndex() const { return _dragMergeTargetIndex; }
    NSPoint dragMergeTargetPoint() const { return _dragMergeTargetPoint; }
    int32_t dragHoleExcludeBegin() const { return _dragHoleExcludeBegin; }
    int32_t dragHoleExcludeEnd() const { return _dragHoleExcludeEnd; }
    // The part of a cell's photo a drop onto the cell must fall in: the
    // photo less 15 % of its width on either side.
    static NSRect mergeBandForPhotoRect(NSRect photo);
    // Hooks: reordering by drag, an internal drag onto a cell, and the drop
    // of key lists (the base takes none).
    virtual bool allowDragReorder() const { return true; }
    virtual bool canDropInternalDrag(NSDraggingInfo *, const Cell *) const { return true; }
    virtual void gridPerformDragOperation(NSDraggingInfo *, NSPasteboard *) {}

    // AnimatedGrid
    float animatedGridWidth() const override { return float(bounds().size.width); }
    NSRect animatedCellRect(int32_t index) const override { return cellRectForIndex(index); }
    std::map<int32_t, AnimationAdjustments> &animationDisplacement() override { return _animationDisplacement; }
    // The clock's step on the main thread (eventAnimateAtCurrentValue).
    void applyAnimatorValue(NSAnimation *animator, float value) override;
    void animatorDidFinish(NSAnimation *animator) override;

    // -- Painting a frame: the background, the frame art for the tile size,
    // the tool tips when the visible rect moved, every cell the visible
    // rect meets (once per animation pass, at its offsets and alpha), the
    // rubber band, and the backfill timers after a low-resolution pass.
    void drawRect(NSRect dirty) override;
    // The four frame images for the tile size, made when missing.
    void cacheFrameImages(NSRect tile, NSColor *background);
    void freeFrameImages();
    CGImageRef selectedFrameImage() const { return _selectedFrameImage; }
    CGImageRef unselectedFrameImage() const { return _unselectedFrameImage; }
    CGImageRef unselectedHoverFrameImage() const { return _unselectedHoverFrameImage; }
    // A low-resolution frame arms two 0.25 s timers; their firing asks for
    // one full-quality frame.
    void setBackfillTimers();
    void killBackfillTimers();
    void backfill(NSTimer *timer);
    bool backfillArmed() const { return _defaultBackfillTimer != nullptr; }
    bool hiresOverride() const { return _hiresOverride; }
    void setActiveScrolling(bool flag) { _activeScrolling = flag; }

    // -- Frame art and image effects
    // The frame drawn over a tile of the rect's size (its origin unused)
    // with the render margins around it: the selection ring when selected,
    // else the empty, rollover or plain art. A new image (the caller
    // releases it) or null; the background colour does not change it.
    virtual CGImageRef createEventFrameImage(NSRect tile, bool selected, bool hover, bool empty,
                                             NSColor *background) const;
    // A closed rounded rectangle (quadratic corners) or the four sides,
    // added to the context's path.
    static void roundPathInContext(CGContextRef context, CGFloat xmin, CGFloat ymin, CGFloat xmax, CGFloat ymax,
                                   CGFloat radius);
    static void squarePathInContext(CGContextRef context, CGFloat xmin, CGFloat ymin, CGFloat xmax, CGFloat ymax);
    // A shading from the start colour at the rect's minimum y to the end
    // colour at its maximum, opaque, clipped to the rect.
    static void drawGradient(NSRect rect, NSColor *start, NSColor *end, CGContextRef context);
    // An image of the bytes (not copied: the caller keeps them alive with
    // the image): JPEG for pixels -1, else pixels x pixels of 4 bytes each,
    // the first skipped. Null for no bytes or what cannot be decoded.
    static CGImageRef createCGImageFromData(const void *bytes, size_t size, int32_t pixels);
    // Draws the image upright into a rect of the flipped view.
    static void drawImageFlippedInContext(CGContextRef context, NSRect rect, CGImageRef image);
    // One-point rows from the start colour at the top to the end colour at
    // the bottom, into the current context.
    static void drawVerticalGradientInRect(NSRect rect, NSColor *start, NSColor *end);
    // The grid's background colour: dark grey, black with "black event".
    static Ref<NSColor> backgroundColor();
    virtual void drawBackgroundInRect(NSRect rect);
    // The cell's thousands-separated count in a dark oval at the rect's origin.
    void _drawCountBubbleForDay(const Cell *cell, NSRect rect);
    // The band of the cell image next to the tile's bottom mirrored into
    // `to`, fading from 0.7 to 0.1 opacity away from the tile. `from` is in
    // the image's own coordinates; an image whose rows run from the top as
    // the flipped view shows the tile holds the band mirrored already.
    void _reflectCGImage(CGImageRef image, NSRect from, NSRect to, bool rowsFromTop = false);
    // Whether the frame art and the selection ring take their large forms.
    bool largeFrameArt() const { return _photoDimension > this->FRAME_WIDTH_THRESHOLD; }
    bool largeSelectionRing() const {
        return (kEventCells ? _photoDimension : float(_photoSize.width)) > this->FRAME_WIDTH_THRESHOLD;
    }

    // -- Hooks, with the base's behaviour
    virtual Ref<NSString> thumbnailSizeKey() const;
    virtual void rebuildCells() {}
    virtual void freeCellDataContext(void *) {}
    virtual int32_t metaFieldCount() const { return 0; }
    // The text area of a cell under its photo (field 0) and its fields 1 ..
    // metaFieldCount (the container grid's subclasses lay them out).
    virtual NSRect metaRectForCell(const Cell *cell, int32_t index, NSRect cellRect, int32_t field) const {
        return field == 0 ? metaRectFromCellRect(cellRect) : NSZeroRect;
    }
    virtual bool supportsOverviewCell() const { return true; }
    virtual bool supportsGoingToDetailView() const { return true; }
    virtual bool supportsMagnifier() const { return true; }
    virtual bool showsEmptyEvents() const { return true; }
    // The index of the cell's photo its list picks as the most
    // representative of its visible photos; 0 when there is none.
    virtual int32_t bestVisiblePhotoForDay(const Cell *cell) const;
    // The hovered cell stops being hovered (also its text) once the mouse
    // is off its tile.
    void clearHoverIfMouseLeft(int32_t index);
    // Closes the inline editor; the grids' editors override it.
    virtual void closeInlineEditor() {}
    // Opens the inline editor on a field of the cell (1 the title).
    virtual void openInlineEditor(int32_t, int32_t) {}
    // The cell's event in a window of its own (the events grid's).
    virtual void openEventInOwnWindow(Cell *) {}
    // A cell's picture goes to the detail view (Return, a click on the count bar).
    virtual void hoverCellToDetail(NSEvent *) {}
    // The hovered cell's click applied, then the selection in the detail view.
    void showDetails(const id &) { hoverCellToDetail(nullptr); }
    // A press on a selected tile that moves further than the drag slop hands
    // the selection over to the drag, with the tile's photo.
    virtual void dragSelection(NSEvent *event, KRPhotoInfo *imagePhoto, Cell *fromCell, bool slideBack) {}
    // Key commands on the hovered event (the events grid's operations).
    virtual void makePhotoEventKey(const id &) {}
    virtual void splitEventAction(const id &) {}
    // The info badge released: the events grid opens the event panel.
    virtual void animateWindowForPhoto(KRPhotoInfo *) {}
    // The container grid's press on a cell's info button or text field
    // (`plain`: no modifier held), then its subclass's; true when that took
    // the press. The base takes none.
    virtual bool pressCellFields(Cell *, int32_t, NSPoint, NSEvent *, bool) { return false; }
    virtual void updateFlipInfo(Cell *) {}
    virtual bool flipInfoIsActive() const { return false; }
    // Draws a photo as the selected tile of the picture window: `photo` is
    // the photo's rect inside the window's picture, whose y axis runs down.
    // The base fills the rect with the photo's thumbnail.
    virtual void drawPictureForWindow(KRPhotoInfo *photo, NSRect photoRect, CGContextRef context);

protected:
    // -- The frame's hooks
    // Before the cells: false when the frame shows no cells.
    virtual bool prepareFrame(NSRect) { return true; }
    // One drawing pass of a cell at cell rect C (moved by the animation):
    // its picture and its text. `dragged`: an animation draws it without
    // its photo.
    virtual void drawCellPass(Cell &cell, int32_t index, NSRect C, bool selected, bool wasSelected, bool dragged,
                              const GridFrame &frame) = 0;
    // The cells a frame over the visible rect can show, in index order.
    std::vector<int32_t> cellsToDraw(NSRect visible) const;
    void drawCell(int32_t index, const GridFrame &frame);
    void drawRubberBand();
    // The band of the cell image next to the tile's bottom mirrored under
    // photo rect P.
    void drawReflection(CGImageRef image, NSRect P, bool selected);
    // The mosaic of the cell's best photos in photo rect P: 3 x 3 above 4
    // photos, else 2 x 2; with `drawImage`, also a new picture of it with
    // the render margins around (the caller owns it), under the selected
    // frame when selected.
    void drawOverviewMosaic(const Cell *cell, NSRect P, ThumbnailManager *manager, CGContextRef context, bool selected,
                            CGImageRef *drawImage);
    // One photo of the mosaic through the grid's renderer: tile T clipped
    // to sub-tile S.
    virtual void drawOverviewTile(const Cell *cell, KRPhotoInfo *photo, NSRect T, NSRect S, float rotation,
                                  ThumbnailManager *manager, CGContextRef context) = 0;
    // The library of the cells, else the current album's.
    KRLibraryStore *panelDatabase() const;
    // Makes the photo the current one of its event, in a write transaction of
    // the library, when both are still there and the photo is the event's;
    // the grid ignores the event's change message meanwhile.
    void writeCurrentPhoto(uint32_t photoKey, uint32_t rollKey);
    // The cell's picture changed under the pointer: one shown photo per
    // position across the tile.
    void scrubTo(Cell *cell, NSRect photo, CGFloat x);
    void leaveHoveredCell(NSTimeInterval now);
    // The container grid: the field of the hovered text area under the pointer.
    void updateHoverMetaField(const Cell *cell, int32_t index, NSRect cellRect, NSPoint p, NSRect visible);
    bool sheetClearsTextHover(NSPoint p);
    // Whether the pointer is over the hovered cell's count bar; a change
    // redraws the tile.
    void updateCountBarHover(int32_t index, NSRect photo, NSPoint p, NSRect visible);
    void doubleClickCell(Cell *cell, NSEvent *event);
    bool countBarPressed(int32_t index, NSPoint point, NSInteger clicks, bool contextual);
    void countBarToDetail(NSEvent *event);
    void installDetailSelection(KRPhotoInfo *photo);
    bool trackRect(NSRect rect, NSEvent *event);
    // Follows a press on a selected tile until it is released or drags.
    void trackPress(Cell *cell, NSEvent *event);
    // The photo a tile shows (its key photo for the overview).
    KRPhotoInfo *shownPhoto(const Cell *cell) const;
    void switchHoveredCell(int32_t index, NSTimeInterval now);
    void emptyCells();
    void disposeReceivers();
    void observeNotifications();
    void stopObservingNotifications();
    // Takes the album to show and its library; on a change the render cache
    // is cleared, the receivers move to the new senders and the album's
    // saved scroll position waits for the next layout.
    void takeAlbum(AlbumInterface *album);
    // The album's event order code (0 when it has none).
    int32_t eventOrderCode() const;
    void applyInitialScroll();
    NSRect visibleArea() const;
    NSPoint pointOfEvent(NSEvent *event) const;
    // The scroll view the grid sits in (clip view, then scroll view).
    NSView *enclosingScroll() const;
    float storedTileSize() const;
    // The grid shows the main window's library.
    bool showsMainLibrary() const;
    // The keys without modifiers: true when the key was one of them.
    bool plainKeyDown(unichar key, NSEvent *event);
    void focusSourceList();
    // The magnifier of the main window's current display while it is open.
    KRMagnifierHost *activeMagnifier() const;
    Ref<EventViewAnimationPhase> newAnimationPhase(float duration) const;
    void addReturnToRestPhase();
    void addHolePhase(int32_t index);
    void addDropPhases(int32_t index);
    // Old cell index to new cell index once the dragged cells land at index.
    std::map<int32_t, int32_t> dropOrder(int32_t index) const;
    void startDropAnimation();
    bool dragComesFromHere(NSDraggingInfo *info) const;
    void clearDropFeedback(bool wholeGrid);
    NSDragOperation judgeKeyListDrag(NSDraggingInfo *info);
    NSDragOperation judgeReorder(int32_t index, NSPoint point);
    void setInsertionPoint(int32_t index, NSRect bar);
    void importDroppedFiles(NSPasteboard *board);
    void killOverlayCloseTimer();
    void setSelectedPhotosHidden(bool hide);
    void setHoveredPhotoHidden(bool hide);
    void shelveSelectedPhotos(bool add);
    void registerHiddenUndo(const Ref<PLHolder> &photos, const Ref<NSArray> &flags, bool hide, bool undo,
                            NSUndoManager *undoManager);
    void applyHidden(const Ref<PLHolder> &photos, const Ref<NSArray> &flags, bool hide, bool useFlags);

    Ref<AlbumInterface> _album;
    KRWeak<KRLibraryStore> _db;
    bool _inDragSelect = false;
    bool _active = false;
    float _photoDimension = 128;
    NSSize _photoSize = NSZeroSize;
    NSSize _cellSize = NSZeroSize;
    int32_t _columns = 1;
    float _horizontalOutset = 0;
    float _leftGutter = 0;
    int32_t _rows = 0;
    NSPoint _lastMovedPoint = NSZeroPoint;
    int32_t _lastHoverIndex = -1;
    int32_t _lastHoverMetaIndex = -1;
    int32_t _lastHoverMetaField = -1;
    bool _lastHoverOverCountBar = false;
    bool _needsRepaint = false, _needsRelayout = false;
    std::vector<Cell> mCells;
    std::vector<uint32_t> _selection;
    std::unordered_map<uint32_t, int32_t> mKeyIndexMap;
    int32_t _ignoreRollChangeMessages = 0;
    MessageReceiver _DBMessageReceiver{};
    MessageReceiver _AlbumMessageReceiver{};
    std::unique_ptr<RenderCache> _renderCache = std::make_unique<RenderCache>(300);
    // Where work posted to the main thread finds the grid; cleared when it goes.
    std::shared_ptr<GridComponent *> _mainThreadSelf = std::make_shared<GridComponent *>(this);
    std::vector<id> _observers;
    bool _useScrollOverlay = false;
    bool _inThumbScroll = false;
    Ref<OverlayWindow> _overlay;
    Ref<NSTimer> _overlayCloseTimer;
    NSTimeInterval _lastHoverSwitchTime = 0;
    NSRect _lastToolTipConfigureRect = NSZeroRect;
    NSRect _dragSelectionRect = NSZeroRect;
    bool _activeScrolling = false;
    // The filter layer's context on the frame being drawn (the reflections draw through it).
    Ref<CIContext> _coreContext;
    NSRect _cellModeSlopRect = NSZeroRect;
    bool _returnEmptySelection = false;
    float _initialScroll = -1;
    int32_t _centerIndex = -1;
    int32_t _selectionAnchor = -1;
    NSTimeInterval _lastSingleClickTime = 0;
    NSSize _detailStringSize = NSZeroSize;
    float _extraViewArea = 0;
    float _centerTextAttributesHeight = 0;
    float _dateTextAttributesHeight = 0;
    NSSize _infoBadgeSize = NSZeroSize;
    Ref<NSImage> _movieBadge;  // "videoclip_icon"
    bool mDrawHighlightedBadge = false;
    // Drag and drop
    std::unique_ptr<std::vector<uint32_t>> _dragSelection;
    int32_t _dragTargetIndex = -1, _dragMoveTargetIndex = -1, _dragMergeTargetIndex = -1;
    NSPoint _dragMergeTargetPoint = NSZeroPoint;
    NSRect _dragMoveTargetRect = NSZeroRect;
    int32_t _dragHoleExcludeBegin = -1, _dragHoleExcludeEnd = -1;
    // Animation
    KRWeak<NSObject> _originalScrollerTarget;  // the scroll view, which holds the grid
    SEL _originalScrollerSelector;
    Ref<NSTimer> _springTimer;
    NSPoint _springLocation = NSZeroPoint;
    Ref<KRAnimator> _animator;
    Ref<KRAnimation> _animation;
    int32_t _lastAnimatedDropHoldIndex = -1;
    std::function<void()> _invokeAfterAnimation;
    std::map<int32_t, AnimationAdjustments> _animationDisplacement;
    // Frame art and backfill
    CGImageRef _unselectedFrameImage = nullptr, _unselectedHoverFrameImage = nullptr, _selectedFrameImage = nullptr,
               _unselectedEmptyFrameImage = nullptr;
    NSSize _frameImagesSize = NSZeroSize;
    Ref<NSTimer> _defaultBackfillTimer, _eventBackfillTimer;
    bool _hiresOverride = false;
};

// The handlers of the two grids' message receivers (handler data: the grid).
void KREventViewDBMessageHandler(uint32_t message, SupportWord d1, SupportWord d2, SupportWord d3, void *view);
void KREventViewAlbumMessageHandler(uint32_t message, SupportWord d1, SupportWord d2, SupportWord d3, void *view);
void KRContainerGridDBMessageHandler(uint32_t message, SupportWord d1, SupportWord d2, SupportWord d3, void *view);
void KRContainerGridAlbumMessageHandler(uint32_t message, SupportWord d1, SupportWord d2, SupportWord d3, void *view);

extern template class GridComponent<DayRange, EventGridNumbers>;
extern template class GridComponent<CellData, ContainerGridNumbers>;
