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
// step holding its album and checking on arrival that the album still has a
// row.
#pragma once

#include "Archive/sourcelist/AlbumViewCell.h"
#include "Browser/events/KRRecentEventRectSource.h"
#include "DB/DBDocument.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSOutlineView.h"
#include "support/MessageChannel.h"

#include <atomic>
#include <vector>

class Album;
class AlbumMgr;
class AlbumViewController;

using AVAlbums = std::vector<Ref<Album>>;

inline constexpr NSInteger kAVNoRow = 0x7fffffff;
inline constexpr NSInteger kAVAltEjectBit = 0x40000000;

class AlbumView : public NSOutlineView, public KRModalDelegate, public KRRecentEventRectSource {
    KR_DECLARE_CLASS(AlbumView, NSOutlineView)
public:
    explicit AlbumView(NSRect frame);
    ~AlbumView() override;

    // -- Set-up: the window's layout connects the outlets, then awakeFromNib.
    void setController(AlbumViewController *controller) { mController = controller; }
    AlbumViewController *controller() const { return mController.get(); }
    void setDocument(DBDocument *document);
    DBDocument *document() const { return mDocument.get(); }
    void setContextMenus(NSMenu *noSelection, NSMenu *album, NSMenu *published, NSMenu *disc, NSMenu *library,
                         NSMenu *trash);
    void awakeFromNib() override;
    // Once the document and the controller are in place.
    void initialize();
    void prepareForRelease();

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
    void setLargeAppearance(bool flag);
    bool largeAppearance() const { return mUseLargeAppearance; }
    Ref<NSColor> headerTextColor() const { return _headerTextColor; }
    void windowActive(NSNotification *);
    void windowInactive(NSNotification *);
    // The title rect of the row cell, narrowed around the row's own buttons (never below 0 wide).
    NSRect cellAdjustedTitleRect(AlbumViewCell *cell, NSRect rect);
    // The icon of the empty-event album's row, in screen coordinates, its
    // origin at the icon's bottom; an empty rect at the view's origin
    // without such a row.
    NSRect recentEventRect() override;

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
    bool validateMenuItem(NSMenuItem *item);
    AVAlbums _removableSelectedAlbums();
    void trashAction(const id &sender);
    void duplicateAlbums(const id &sender);
    void promptAndDeleteAlbums(const AVAlbums &albums);
    void deleteAlbums(const AVAlbums &albums, bool unpublishIfNeeded);

    // -- Input
    void mouseDown(NSEvent *event) override;
    void keyDown(NSEvent *event) override;
    void drawRect(NSRect dirtyRect) override;
    void tile() override;

private:
    void attachReceivers();
    void postToMain(std::function<void(AlbumView *)> work);
    NSMenu *menuForAlbum(Album *album);

    KRWeak<DBDocument> mDocument;
    KRWeak<AlbumViewController> mController;
    Ref<NSMenu> mNoSelectionContext, mAlbumContext, mPublishedAlbumContext, mDiscContext, mLibraryContext,
        mTrashContext;
    bool mRebuilding = false;
    bool mSelecting = false;
    std::atomic<bool> mNeedsReload{false};
    bool mInitialized = false;
    bool mIsAnimating = false;
    AVAlbums mPreviouslySelectedAlbums;
    uint64_t mRemovedAlbumGroup = 0;
    NSInteger mRemovedAlbumRow = -1;
    MessageReceiver mAlbumMessageReceiver{};
    MessageReceiver mAlbumMgrMessageReceiver{};
    mutable bool mShouldReturnZeroFromNumberOfRowsToAbortSuperMouseDownAfterAssignmentOfTrackingRow = false;
    NSInteger mActiveEjectIconRow = kAVNoRow;
    NSInteger mLastRowCount = 0;
    bool mUseLargeAppearance = false;
    bool mIsTiling = false;
    bool _duringDrag = false;
    NSInteger _overrideClickedRow = -1;
    bool _doingEdit = false;
    int _drawCountClear = 0;
    int _holdHover = 0;
    int _maxLevel = 0;
    Ref<NSColor> _headerTextColor;
    bool _active = true;
    // Shared with the posted steps: cleared when the view goes.
    std::shared_ptr<std::atomic<bool>> mAlive = std::make_shared<std::atomic<bool>>(true);
};
