// AlbumView: the source list at the left of the library window, an outline
// whose top-level rows are the section headers and whose other rows are
// albums. The controller (AlbumViewController) is its data source and
// delegate; the view listens to the albums' and album managers' change
// messages and rebuilds itself, keeps the selection through rebuilds and
// removals, draws the per-row eject buttons and the flagged-photos badge, and
// serves the context menus.
//
// Model messages may arrive on any thread. The handlers do no view work:
// they post it to the main thread in order, without waiting (a sender may
// hold the very transaction the main thread is waiting for), each posted
// step holding its album.
#pragma once

#include "Archive/sourcelist/AlbumViewCell.h"
#include "Browser/events/KRRecentEventRectSource.h"
#include "DB/DBDocument.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSOutlineView.h"
#include "platform/AppKit/KRHelpTags.h"
#include "support/MessageChannel.h"
#include "ui/controls/SlimSplitView.h"

#include <atomic>
#include <vector>

class Album;
class AlbumMgr;
class FilterAlbum;
class AlbumViewController;
class DVMessage;
class NSProgressIndicator;

using AVAlbums = std::vector<Ref<Album>>;

inline constexpr NSInteger kAVNoRow = 0x7fffffff;
inline constexpr NSInteger kAVAltEjectBit = 0x40000000;

class AlbumView : public NSOutlineView,
                  public KRModalDelegate,
                  public KRRecentEventRectSource,
                  public NSToolTipOwner,
                  public NSMenuValidation {
    KR_DECLARE_CLASS(AlbumView, NSOutlineView)
public:
    explicit AlbumView(NSRect frame);
    ~AlbumView() override;

    // -- Set-up: the window's layout connects the outlets, then awakeFromNib.
    void setController(AlbumViewController *controller) { mController = controller; }
    AlbumViewController *controller() const { return mController.get(); }
    // The album manager of the controller's library; nil without a controller.
    AlbumMgr *albumMgr() const;
    void setDocument(DBDocument *document);
    DBDocument *document() const { return mDocument.get(); }
    void setContextMenus(NSMenu *noSelection, NSMenu *album, NSMenu *published, NSMenu *disc, NSMenu *library,
                         NSMenu *trash);
    void setSlimSplitter(SlimSplitView *splitter);
    SlimSplitView *slimSplitter() const { return mSlimSplitter.get(); }
    void awakeFromNib() override;
    // Once the document and the controller are in place.
    void initialize();
    // The last-months and last-imports rows carry their counts in their names.
    void setReadyToLoadData(bool ready);
    void _redrawToUpdateName(NSNotification *notification);
    void prepareForRelease();
    // The document is closing: from now on no source list draws anything.
    void _appWillQuit(NSNotification *notification);
    static bool applicationIsQuitting();
    // A test's fresh start: the lists draw again.
    static void resetQuittingForTesting();

    bool needsReload() const { return mNeedsReload.load(); }
    void setNeedsReload(bool flag) { mNeedsReload.store(flag); }
    bool isSelecting() const { return mSelecting; }
    bool isDuringDrag() const { return _duringDrag; }
    void setDuringDrag(bool flag) { _duringDrag = flag; }
    bool isDoingEdit() const { return _doingEdit; }
    void setDoingEdit(bool flag) { _doingEdit = flag; }
    bool active() const { return _active; }
    void setActive(bool flag) { _active = flag; }
    NSInteger _removedAlbumRow() const { return mRemovedAlbumRow; }
    // The shared library whose password is being asked: only its row draws as selected.
    Album *authenticatingDPAPDatabaseAlbum() const { return mAuthenticatingDPAPDatabaseAlbum.get(); }
    void setAuthenticatingDPAPDatabaseAlbum(Album *album) { mAuthenticatingDPAPDatabaseAlbum = Ref<Album>(album); }
    int maxLevel() const { return _maxLevel; }

    // -- Loading
    void reloadData() override;
    // Reloads and restores the given selection (nil: the current one).
    void rebuild(const AVAlbums *selection = nullptr);
    void reloadItemWithoutReloadChildren(const id &item);
    void updateMaxLevel();

    // -- Selection
    AVAlbums selectedAlbums();
    void setSelectedAlbums(const AVAlbums &albums, bool notify);
    // Each album row's progress indicator shows whether its row is chosen:
    // the rows given are marked chosen, and unless extending every other
    // row's is marked not chosen.
    void selectRowIndexes(NSIndexSet *indexes, bool extend) override;

    // -- Expanding and collapsing: an album records whether it shows its
    // children; collapsing that leaves nothing chosen chooses the library.
    void expandItem(const id &item, bool expandChildren = false) override;
    void collapseItem(const id &item, bool collapseChildren = false) override;

    // -- Model follow-ups (main thread)
    void _albumAdded(const Ref<Album> &album, bool makeCurrent);
    void _willRemoveAlbum(const Ref<Album> &album);
    void _checkForRemovedRow();
    void _didRemoveAlbum();
    static void albumMessageHandler(uint32_t message, SupportWord data1, SupportWord data2, SupportWord data3,
                                    void *view);
    static void albumMgrMessageHandler(uint32_t message, SupportWord data1, SupportWord data2, SupportWord data3,
                                       void *view);
    MessageReceiver *albumMgrReceiver() { return &mAlbumMgrMessageReceiver; }

    // -- Rows
    NSInteger numberOfRows() const override;
    NSInteger clickedRow() const override;
    void setOverrideClickedRow(NSInteger row) { _overrideClickedRow = row; }
    void abortNextRowCount() { mShouldReturnZeroFromNumberOfRowsToAbortSuperMouseDownAfterAssignmentOfTrackingRow = true; }
    Album *albumAtRow(NSInteger row) const;
    NSRect frameOfCellAtColumn(NSInteger column, NSInteger row) const override;
    NSRect frameOfOutlineCellAtRow(NSInteger row) const override;
    // A name is edited beside the row's icon and buttons, where its cell edits it.
    NSRect editorRectOfCell(NSInteger column, NSInteger row, NSRect content) override;
    void setLargeAppearance(bool flag);
    bool largeAppearance() const { return mUseLargeAppearance; }
    Ref<NSColor> headerTextColor() const { return _headerTextColor; }
    void setHeaderTextColor(const Ref<NSColor> &color) { _headerTextColor = color; }
    // The disclosure triangles' look for the next row: the active or the inactive window's.
    void swapImageSource(bool selected, bool header, bool active);
    // Whether the triangles now draw in the active window's look.
    bool triangleLookIsActive() const { return _hbis1 == _triangleSource; }
    void drawOutlineCellInRect(NSRect rect, bool expanded) override;
    bool useLeopardStyle() const { return _useLeopardStyle; }
    void windowActive(NSNotification *);
    void windowInactive(NSNotification *);
    // The title rect of the row cell, narrowed around the row's own buttons (never below 0 wide).
    NSRect cellAdjustedTitleRect(AlbumViewCell *cell, NSRect rect);
    // The icon of the empty-event album's row, in screen coordinates, its
    // origin at the icon's bottom; an empty rect at the view's origin
    // without such a row.
    NSRect recentEventRect() override;
    // The People row in view coordinates (empty without one).
    virtual NSRect facesAlbumRect();
    // The row of the album the manager names (-1 without one shown) and the
    // row's cell when it is the list's own (null otherwise).
    NSInteger rowOfManagerAlbum(FilterAlbum *(AlbumMgr::*which)());
    AlbumViewCell *albumCellAtRow(NSInteger row);

    // -- Tool tips and progress indicators
    void rebuildToolTips();
    void setPauseTooltipRebuild(bool flag) { _pauseTootipRebuild = flag; }
    bool pauseTooltipRebuild() const { return _pauseTootipRebuild; }
    Ref<NSString> view(NSView *view, NSToolTipTag stringForToolTip, NSPoint point, void *userData) override;
    // Gives the rows of albums wanting progress a spinner and takes it from the others (nil: every row).
    void _checkProgressFrames(Album *album);
    NSRect _progressRectForRow(NSInteger row, NSProgressIndicator *indicator);
    const std::vector<Ref<Album>> &albumsWithProgressFrames() const { return _albumsWithProgressFrames; }
    // An album's progress changed (task 1 of the album's message category).
    void _albumProgressMsg(NSDictionary *info);
    void _autohideScroller();
    void setFrame(NSRect frame) override;
    void highlightSelectionInClipRect(NSRect clipRect) override;
    // The text styles of the flagged badge and the hold button.
    NSDictionary *countAttributes() const { return _countAttributes.get(); }
    NSDictionary *countAttributesDark() const { return _countAttributesDark.get(); }
    NSDictionary *clearAttributes() const { return _clearAttributes.get(); }
    NSDictionary *bubbleAttributes() const { return _bubbleAttributes.get(); }

    // -- Eject, clear and hold buttons
    static constexpr CGFloat _minFrameWidthForEjectIcons() { return 72; }
    NSRect _ejectIconRectForRow(NSInteger row);
    NSRect _altEjectIconRectForRow(NSInteger row);
    NSRect countClearRectForRow(NSInteger row);
    NSRect holdRectForRow(NSInteger row);
    int drawCountClear() const { return _drawCountClear; }
    void setDrawCountClear(int state) { _drawCountClear = state; }
    NSInteger activeEjectIconRow() const { return mActiveEjectIconRow; }
    void setActiveEjectIconRow(NSInteger row) { mActiveEjectIconRow = row; }
    void _drawEjectIcons();
    // One button's icon drawn now over its row, without a full redraw.
    void _immediatelyDrawEjectIcon(NSImage *image, NSInteger row, bool alt);
    void _addEjectIconTrackingRects();
    void _removeEjectIconTrackingRects();
    void _resetEjectIconTrackingRects();
    void setIsAnimating(bool flag);
    bool isAnimating() const { return mIsAnimating; }
    size_t ejectTrackingRectCount() const { return mEjectIconTrackingRectTags.size(); }
    NSTrackingRectTag clearFlaggedRectTag() const { return mClearFlaggedRectTag; }
    int holdHover() const { return _holdHover; }
    void resetCursorRects() override;
    void viewWillStartLiveResize() override;
    void viewDidEndLiveResize() override;
    void mouseEntered(NSEvent *event) override;
    void mouseExited(NSEvent *event) override;
    // A press on the hold button: the album is sent eject when released inside.
    void _holdMouseDown(NSEvent *event, NSInteger row, Album *album);
    // Follows a press until the button is released: `show` gets whether the
    // pointer is inside at each crossing; answers whether it ended inside (no
    // event: a press released at once, inside).
    bool trackPress(NSEvent *down, NSRect rect, const std::function<void(bool inside)> &show);
    // The badge of the flagged album in its rect, by state.
    void drawFlaggedBadge(NSRect rect, int32_t count, bool selected, int state);
    // A press on the row's eject button: the row is checked and the album kept through the call.
    void _ejectMouseDown(NSEvent *event, bool alt);
    // A press on the flagged badge: unflags everything, after asking unless
    // told not to ask again (or with the Option key down).
    void _clearMouseDown(NSEvent *event, NSInteger row);
    // The answer of the unflag confirmation (1: unflag; its check box is kept).
    void _clearShelfConfirmSheetEnded(NSObject *alert, NSInteger returnCode);
    void modalDidEnd(SEL didEndSelector, NSObject *sheet, NSInteger returnCode, void *contextInfo) override;

    // -- Menus and commands
    NSMenu *menuForEvent(NSEvent *event) override;
    // The menu of the row (nil: none); the row's album is selected first.
    NSMenu *menuForRow(NSInteger row);
    bool validateMenuItem(NSMenuItem *item) override;
    // The library row's year check boxes and its cancel button (the row cell's action).
    void albumCheckToggled(const id &sender);
    AVAlbums _removableSelectedAlbums();
    void trashAction(const id &sender);
    void duplicateAlbums(const id &sender);
    // Asks before deleting (the sheet fits what goes), unless the command key is down.
    void promptAndDeleteAlbums(const AVAlbums &albums);
    void _removeSheetEnded(NSObject *sheet, NSInteger returnCode, NSObject *contextInfo);
    void _removeSubscriptionSheetEnded(NSObject *sheet, NSInteger returnCode, NSObject *contextInfo);
    // Published albums' photos go to the trash or stay, then the albums are deleted.
    void _deleteAlbums(const AVAlbums &albums, bool trashOnRemove);
    void deleteAlbums(const AVAlbums &albums, bool unpublishIfNeeded);

    // -- Input
    // Follows a press in the rect: YES when released inside; didTrack tells whether the press began in it.
    bool trackRect(NSRect rect, NSEvent *event, bool *didTrack);
    void mouseMoved(NSEvent *event) override;
    // -- Editing and focus
    void textDidBeginEditing(NSNotification *notification);
    void textDidEndEditing(NSNotification *notification);
    void controlTextDidBeginEditing(NSNotification *notification) override { textDidBeginEditing(notification); }
    void controlTextDidEndEditing(NSNotification *notification) override { textDidEndEditing(notification); }
    void repairFirstResponder();
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    // -- Dragging
    NSDragOperation draggingSourceOperationMaskForLocal(bool isLocal) override;
    NSDragOperation draggingEntered(NSDraggingInfo *info) override;
    void draggingExited(NSDraggingInfo *info) override;
    bool prepareForDragOperation(NSDraggingInfo *info) override;
    bool performDragOperation(NSDraggingInfo *info) override;
    void draggedImageEndedAt(NSImage *image, NSPoint screenPoint, NSDragOperation operation) override;
    void mouseDown(NSEvent *event) override;
    void keyDown(NSEvent *event) override;
    void drawRect(NSRect dirtyRect) override;
    void tile() override;

private:
    void attachReceivers();
    void didExpandOrCollapse(const id &item);
    void buildTextStyles();
    void showActiveLook(bool active);
    void hover(NSEvent *event, bool entering);
    void giveProgressIndicator(Album *album, NSInteger row);
    void takeProgressIndicator(Album *album);
    // Runs the work on the main thread: at once when called there (unless
    // later), else posted in order without waiting.
    void postToMain(std::function<void(AlbumView *)> work, bool later = false);
    NSMenu *menuForAlbum(Album *album);
    void resetTrashLook();
    // A press in a row cell's check box or cancel button goes to a copy of the cell.
    bool pressRowCellControl(NSEvent *event, NSInteger row, NSPoint point);

    KRWeak<DBDocument> mDocument;
    KRWeak<AlbumViewController> mController;
    Ref<NSMenu> mNoSelectionContext, mAlbumContext, mPublishedAlbumContext, mDiscContext, mLibraryContext,
        mTrashContext;
    bool mRebuilding = false;
    bool mSelecting = false;
    std::atomic<bool> mNeedsReload{false};
    bool mInitialized = false;
    bool mIsAnimating = false;
    KRWeak<SlimSplitView> mSlimSplitter;
    AVAlbums mPreviouslySelectedAlbums;
    uint64_t mRemovedAlbumGroup = 0;
    NSInteger mRemovedAlbumRow = -1;
    MessageReceiver mAlbumMessageReceiver{};
    MessageReceiver mAlbumMgrMessageReceiver{};
    mutable bool mShouldReturnZeroFromNumberOfRowsToAbortSuperMouseDownAfterAssignmentOfTrackingRow = false;
    Ref<Album> mAuthenticatingDPAPDatabaseAlbum;
    std::vector<NSTrackingRectTag> mEjectIconTrackingRectTags;
    NSTrackingRectTag mClearFlaggedRectTag = 0;
    NSTrackingRectTag mHoldRectTag = 0;
    NSInteger mActiveEjectIconRow = kAVNoRow;
    NSInteger mLastRowCount = 0;
    bool mUseLargeAppearance = false;
    bool mIsTiling = false;
    bool _duringDrag = false;
    NSInteger _overrideClickedRow = -1;
    bool _pauseTootipRebuild = false;
    std::vector<Ref<Album>> _albumsWithProgressFrames;
    // The disclosure triangles' inks: outline and tracking (pressed) cell,
    // active and inactive window; the pair installed now.
    Ref<NSColor> _hbis1, _hbis2, _hbisin1, _hbisin2;
    Ref<NSColor> _triangleSource, _trackingTriangleSource;
    bool _doingEdit = false;
    Ref<NSDictionary> _countAttributes, _countAttributesDark, _bubbleAttributes, _clearAttributes;
    int _drawCountClear = 0;
    int _holdHover = 0;
    int _maxLevel = 0;
    Ref<NSColor> _headerTextColor;
    bool _useLeopardStyle = true;
    std::vector<id> mObservers;
    id mDeletionHolder;  // the plain alert's albums while it is up
    id mWillCloseObserver;
    bool _active = true;
    // Shared with the posted steps: cleared when the view goes.
    std::shared_ptr<std::atomic<bool>> mAlive = std::make_shared<std::atomic<bool>>(true);
};
