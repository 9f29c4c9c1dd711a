// The program's library window: the source list of the library's albums (the
// album tree in an outline) beside the current album's photos (a table), in
// a split view whose source-list width is kept under "AlbumViewWidth".
// Choosing an album makes it the document's current album (a shared
// library's album first asks the sharing client, which may log in), and the
// source list follows the album manager's changes; the photos chosen
// in the table are the window's selection (what e-mail sends). Closing the
// window asks the terminate queue and quits when the answer allows it.
#pragma once

#include "Album/Album.h"
#include "Album/KeywordController.h"
#include "Import/ImportArchiveController.h"
#include "Sharing/Client/DPAPAlbumViewController.h"
#include "support/MessageChannel.h"
#include "Upgrade/ArchiveController.h"
#include "Upgrade/ArchiveDocument.h"
#include "app/ProgramImportArea.h"
#include "Browser/views/PhotoDisplay.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "platform/AppKit/NSOutlineView.h"
#include "platform/Foundation/KRWeak.h"
#include "platform/AppKit/NSSplitView.h"
#include "platform/AppKit/NSTableView.h"

#include <memory>
#include <vector>

class KRAlbumList;

class ProgramArchiveController : public ArchiveController,
                                 public ArchiveControllerHost,
                                 public DPAPAlbumViewController,
                                 public NSOutlineViewDataSource,
                                 public NSOutlineViewDelegate,
                                 public NSTableViewDataSource,
                                 public NSTableViewDelegate,
                                 public NSWindowDelegate,
                                 public KeywordWindowOwner {
    KR_DECLARE_CLASS(ProgramArchiveController, ArchiveController)
public:
    ProgramArchiveController() : ProgramArchiveController(nullptr) {}
    explicit ProgramArchiveController(ArchiveDocument *document);
    ~ProgramArchiveController() override;

    // The layout "ArchiveDocument": the window with its split view, source
    // list and photo table, connected to the controller; the controller
    // becomes the document's and the document wakes.
    static Ref<NSWindow> buildWindow(ArchiveDocument *owner);

    // -- ArchiveController
    void organizeView() override;
    // The controller last made active is the front library window's.
    void activate() override;
    void deactivate() override;
    static ProgramArchiveController *front() { return sFront.get(); }
    bool isActive() const override { return mActive; }
    void prepareForRelease() override;
    void loadSplitViewPositions() override;
    bool inFullScreen() const override { return false; }
    void makeCurrentDisplayFirstResponder() override;
    void setReadyToLoadData(bool ready) override;
    void addDocument(DBDocument *document) override;
    void rebuildAlbumView() override;
    void selectAlbum(DBAlbum *album) override;
    std::vector<KRPhotoInfo *> selectedPhotos() override;
    // -- Script commands of the front window
    // The shown album's rows of the photos become the selection (none: cleared).
    void setSelection(const std::vector<KRPhotoInfo *> &photos);
    // Asks, then removes the album from its library (an undoable step).
    void removeAlbum(Album *album);
    // A copy of the album under a unique name, placed behind it (and chosen).
    Ref<Album> doDuplicateAlbum(Album *album, bool select);

    // -- ImportArchiveController: the album importing now becomes the
    // current album, chosen in the source list with its photos shown.
    void switchImportToImportView(Album *album) override;
    DBDocument *document() override { return mDocument; }
    NSWindow *documentWindow() override { return mDocument ? mDocument->window() : nullptr; }
    // The browser of the device import view.
    ImportPhotoViewer *photoViewer() override { return importArea()->browser(); }
    // The main area's import views, which stand in for the photo table
    // while an import album is shown.
    ProgramImportArea *importArea();
    // The photo grid's display, made on first use with this window as its
    // owner; showPhotoDisplay puts it in the main area in place of the photo
    // table for every album that does not import, showing the current album,
    // with the size slider (0 to 100) in the window's bottom bar.
    PhotoDisplay *photoDisplay();
    void showPhotoDisplay();
    // The thumbnail size slider at the foot of the window, made on first need.
    void makeSizeSlider();
    // This tool opens no editor: editing the selection only starts afresh
    // (the undo stack cleared) and, for the outside editor, closes the
    // magnifier; nothing is edited in the trash.
    void editImageUsingPreference(const id &sender) override;
    // Photos are deleted only through the trash; the command changes nothing.
    void deleteSelectedImages(const id &) override {}

    // -- DPAPAlbumViewController: the source list as the shared libraries use it.
    NSOutlineView *albumView() const override { return mAlbumView.get(); }
    AlbumMgr *dpapAlbumManager() override;
    Album *selectedAlbum() override;
    void selectAlbum(Album *album) override { selectAlbum(static_cast<DBAlbum *>(album)); }
    // Takes the album from its folder, or from the manager's list, and from
    // its library; with undo, the window's undo manager can put the very same
    // album back in its place with its photos (and redo takes it out again).
    void removeAlbum(Album *album, bool undo) override;
    // Several albums at once, from the top of the list down, as one undoable
    // step: undo puts each back in its own place (an album listed twice goes,
    // and comes back, once). An empty or missing list does nothing.
    void removeAlbums(const KRAlbumList *albums, bool undo);
    static void removeAlbumFromManager(Album *album, AlbumMgr *manager);

    NSOutlineView *albumView() override { return mAlbumView.get(); }
    NSTableView *photoView() const { return mPhotoView.get(); }
    // The loading text over the photo table (nil clears it).
    void setLoadingString(const Ref<NSString> &text);
    NSTextField *loadingLabel() const { return mLoading.get(); }
    NSSplitView *splitView() const { return mSplitView.get(); }
    // Saves the source list's width (the remembered one while it is collapsed).
    void _saveSplitViewPositions();

    // -- Source list data and delegate
    NSInteger outlineViewNumberOfChildrenOfItem(NSOutlineView *view, const id &item) override;
    id outlineViewChild(NSOutlineView *view, NSInteger index, const id &item) override;
    bool outlineViewIsItemExpandable(NSOutlineView *view, const id &item) override;
    id outlineViewObjectValueForTableColumn(NSOutlineView *view, NSTableColumn *column, const id &item) override;
    void outlineViewSelectionDidChange(NSNotification *notification) override;

    // -- Photo table data
    NSInteger numberOfRowsInTableView(NSTableView *view) override;
    id tableViewObjectValueForTableColumn(NSTableView *view, NSTableColumn *column, NSInteger row) override;

    // -- The keyword window: one for the library's keyword manager, made on first use.
    KeywordController *keywordController();
    KRPhotoList *currentSelectionPhotoList() override;
    // The library window's undo manager.
    NSUndoManager *documentUndoManager() override;
    // The view in the main area under "kDisplayView" (absent while none is
    // shown), the shown album under "kAlbum" and the table's selection,
    // in a holder, under "kSelection".
    Ref<NSDictionary> stateDictionary() override;
    ImageDB *library() override;

    // -- The window as the views of its main area see it. Until the photo
    // grid is shown this window has no size slider; it has no event rows, events or people views, information panel,
    // status field, search field, edit view or background rendering: those
    // members answer nil or do nothing.
    Album *currentAlbum() override;
    AlbumMgr *albumMgr() override { return dpapAlbumManager(); }
    NSSlider *thumbnailSizer() override { return mSizeSlider.get(); }
    // The import area's view controller while an import album is shown.
    KRViewController *currentDisplay() override;
    NSView *eventView() override { return nullptr; }
    NSView *peopleView() override { return nullptr; }
    bool inEventView() override { return false; }
    id infoController() override { return nullptr; }
    id albumViewController() override { return nullptr; }
    bool showFilmRolls() override { return false; }
    void setShowFilmRolls(bool, bool) override {}
    void toggleShowFilmRolls(const id &) override {}
    // Posts "ACCurrentImageChangedNotification" (the status is updated first).
    void selectionChanged() override;
    // The current display's toolbar follows; this window shows no status line.
    void updateStatus() override;
    void configureControlsToActive(bool) override {}
    // "selectAll:" while the shown album has photos, "find:" never; every
    // other action the window takes is available.
    bool validateMenuItem(NSMenuItem *item) override;
    // The slider is enabled for a display that takes sizes and shows its size.
    void updateSliderForCurrentDisplay() override;
    // The slider's value becomes the current display's size.
    void resizeThumbnails(const id &sender) override;
    // The window's live resize starts and ends.
    void _startLiveResize(const id &sender) override;
    void _endLiveResize(const id &sender) override;
    // The shown album and selection of such a dictionary come back (an album
    // no longer in the source list is not chosen; photos it lacks are not
    // selected).
    void resetState(const Ref<NSDictionary> &state) override;
    void editImageFullScreen(const id &) override {}
    void _doCommandRotateImagesByDegrees(float, const id &, KRPhotoList *) override {}
    void find(const id &) override {}
    // The photo table becomes the first responder with every row selected.
    void selectAll(const id &sender) override;
    void finishBackgroundRenderingWork() override {}
    // Back to the library's events (the device import view's back button).
    void switchToEventViewForCurrentDetail() override;
    void switchToPeopleViewForCurrentDetail() override {}

    // -- Window delegate
    bool windowShouldClose(NSWindow *sender) override;
    void windowWillClose(NSNotification *notification) override;

private:
    std::vector<Album *> childrenOf(const id &item) const;
    // The album managers' 'done': the source list is read again, its chosen album kept.
    static void albumListMessage(uint32_t code, SupportWord, SupportWord, SupportWord, void *controller);
    // A shared library's album may refuse to be chosen (no login).
    bool mayChoose(Album *album);
    // A removed album and where it stood: its folder, or its index in the
    // manager's list of top-level albums.
    struct RemovedAlbum {
        Ref<Album> album;
        Ref<Album> parent;
        size_t position;
    };
    // The removal of one album or several, in the source list's order; the
    // undo name says which.
    void removeAlbumsInListOrder(std::vector<Album *> albums, bool undo, bool several);
    // Undoing a removal: each album back into its folder (the folder first back
    // at the end of the list when it is gone too) or at its index of the
    // manager's list, then all of them chosen.
    void _undoRemoveAlbums(const std::vector<RemovedAlbum> &removed, bool several);
    static void putBackAlbum(const RemovedAlbum &removed, AlbumMgr *manager);
    static std::vector<Album *> albumsOf(const std::vector<RemovedAlbum> &removed);
    // The albums chosen in the source list (their folders opened), the last one shown.
    void selectAlbums(const std::vector<Album *> &albums);
    KRPhotoInfo *photoAtRow(NSInteger row) const;
    void showPhotosOf(Album *album);

    ArchiveDocument *mDocument = nullptr;  // the owner, which keeps the controller
    std::vector<Ref<DBDocument>> mDocuments;
    Ref<NSOutlineView> mAlbumView;
    Ref<NSTableView> mPhotoView;
    Ref<NSTextField> mLoading;
    Ref<NSSplitView> mSplitView;
    Ref<Album> mShownAlbum;
    Ref<KeywordController> mKeywordController;
    MessageReceiver mAlbumListReceiver{};
    std::unique_ptr<ProgramImportArea> mImportArea;
    Ref<PhotoDisplay> mPhotoDisplay;
    Ref<NSSlider> mSizeSlider;
    std::vector<uint32_t> mPhotoKeys;  // the shown album's photos, looked up in its library when asked
    CGFloat mSplitViewMinimum = 0, mSplitViewCachedSize = 0;
    bool mActive = false;
    static inline KRWeak<ProgramArchiveController> sFront;  // nil once that controller is gone
    bool mReadyToLoadData = false;
};

// The application's side: its library window controller is the front one.
class ProgramArchiveApplication : public ArchiveControllerApplication {
public:
    ArchiveControllerHost *archiveController() override { return ProgramArchiveController::front(); }
    bool isQuitting() override;
};

// The library window's host of the program: the application delegate's
// launch state and the window's layout.
class ProgramArchiveWindowHost : public ArchiveDocumentWindowHost {
public:
    bool finishedLaunching() override;
    bool delayWindowVisibility() override;
    Ref<NSWindowController> makeWindowController(ArchiveDocument *document) override;
};
