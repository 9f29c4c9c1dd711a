// ArchiveController: the controller of the library's main window. The
// window's layout (ArchiveWindowLayout) makes it with the window; the
// library document keeps it, activates it once the window is up and lets it
// go before the window closes.
//
// The window shows the source list of the library's albums (the album tree
// in an outline) beside the main area, in a split view whose source-list
// width is kept under "AlbumViewWidth". Choosing an album makes it the
// document's current album (an album may first be refused by the program's
// modes, as a shared library's album that wants a login) and the source list
// follows the album managers' changes. The main area shows the current
// album's photos, the photo grid's display once it is shown, or the import
// views of an import album; the photos chosen there are the window's
// selection. Closing the window asks the application, which quits when its
// terminate queue allows it.
#pragma once

#include "Album/Album.h"
#include "Album/KeywordController.h"
#include "Album/Views/AddAlbum.h"
#include "Album/Views/SmartAlbumInfo.h"
#include "Archive/sourcelist/AlbumViewController.h"
#include "Browser/events/KREventViewController.h"
#include "Browser/views/PhotoDisplay.h"
#include "DB/DBDocument.h"
#include "Edit/Views/EditArchiveHost.h"
#include "support/MessageChannel.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "ui/controls/ArchiveModes.h"
#include "ui/controls/EtchedText.h"
#include "ui/controls/OurSplitView.h"
#include "ui/controls/ThumbnailSizer.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSOutlineView.h"
#include "platform/AppKit/NSSplitView.h"
#include "platform/AppKit/NSTableView.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/KRWeak.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class KRAlbumList;
class PhotoViewer;
class KRDetailWindowController;
class KRSelectionList;

class ArchiveController : public NSObject,
                          public ArchiveControllerHost,
                          public AlbumViewControllerHost,
                          public NSTableViewDataSource,
                          public NSTableViewDelegate,
                          public NSWindowDelegate,
                          public NSSplitViewDelegate,
                          public KeywordWindowOwner,
                          public SmartAlbumViewController,
                          public AddAlbumHost,
                          public EditArchiveHost {
    KR_DECLARE_CLASS(ArchiveController, NSObject)
public:
    ArchiveController() : ArchiveController(nullptr) {}
    explicit ArchiveController(DBDocument *document);
    ~ArchiveController() override;

    // -- Life of the window
    // Installs the first display (the organize view).
    void organizeView();
    // The controller last made active is the front library window's.
    void activate();
    void deactivate();
    static ArchiveController *front() { return sFront.get(); }
    bool isActive() const { return mActive; }
    // Lets go of the displays before the window closes.
    void prepareForRelease();
    // Restores the source list's width ("AlbumViewWidth").
    void loadSplitViewPositions();
    bool inFullScreen() const { return false; }
    void makeCurrentDisplayFirstResponder();

    // -- The source list of albums
    void setReadyToLoadData(bool ready);
    void addDocument(DBDocument *document);
    void rebuildAlbumView();
    void selectAlbum(DBAlbum *album) override;
    void selectAlbum(Album *album) { selectAlbum(static_cast<DBAlbum *>(album)); }
    // The selection of the installed display: the photos chosen.
    std::vector<KRPhotoInfo *> selectedPhotos();

    // -- Script commands of the front window
    // The shown album's rows of the photos become the selection (none: cleared).
    void setSelection(const std::vector<KRPhotoInfo *> &photos);
    // Asks, then removes the album from its library (an undoable step).
    void removeAlbum(Album *album);
    // A copy of the album under a unique name, placed behind it (and chosen);
    // the album manager keeps it.
    Album *doDuplicateAlbum(Album *album, bool select) override;

    // -- ImportArchiveController: the album importing now becomes the
    // current album, chosen in the source list with its photos shown.
    void switchImportToImportView(Album *album) override;
    DBDocument *document() override { return mDocument; }
    // The window the layout made (nil once it is gone).
    NSWindow *documentWindow() override { return mWindow.get(); }
    // The browser of the device import view (nil while the program gives no
    // import views).
    ImportPhotoViewer *photoViewer() override;
    // The main area's import views, which stand in for the photo table
    // while an import album is shown; null while the program makes none.
    ArchiveImportArea *importArea();
    // The photo grid's display, made on first use by the program's modes with
    // this window as its owner (nil while the program makes none);
    // showPhotoDisplay puts it in the main area in place of the photo table
    // for every album that does not import, showing the current album, with
    // the size slider (0 to 100) in the window's bottom bar.
    PhotoDisplay *photoDisplay();
    void showPhotoDisplay();
    // The events mode, made on first use by the program's modes with this
    // window as its owner (nil while the program makes none). Once the photo
    // display is shown, the library's events album shows the events mode in
    // its place; while it is made, the library's upgrade asks its grid how to
    // split events (only while this window is open).
    KREventViewController *eventViewController();
    // The thumbnail size slider at the foot of the window, made on first need.
    void makeSizeSlider();
    // This tool opens no editor: editing the selection only starts afresh
    // (the undo stack cleared) and, for the outside editor, closes the
    // magnifier; nothing is edited in the trash.
    void editImageUsingPreference(const id &sender) override;
    // -- Edit mode: the program's edit controller, made on first use with
    // this window as its owner (nil while the program makes none), takes the
    // photo grid display's place with its selection (nothing else is edited); leaving it brings the
    // photo grid's display back with the photos edit mode showed.
    KRViewController *editController();
    void showEditMode();
    void showPhotos(const id &sender) override;
    // Photos are deleted only through the trash; the command changes nothing.
    void deleteSelectedImages(const id &) override {}

    // -- The source list as the shared libraries use it.
    NSOutlineView *albumView() override { return mAlbumView.get(); }
    NSOutlineView *outlineView() const { return mAlbumView.get(); }
    AlbumView *sourceList() const { return mAlbumView.get(); }
    AlbumViewController *sourceListController() const { return mAlbumViewController.get(); }
    Album *selectedAlbum();
    // The source list's removals (with undo at its rows): one album, or
    // several as one step (an album listed twice goes once; an empty or
    // missing list does nothing).
    void removeAlbum(Album *album, bool undo);
    void removeAlbums(const KRAlbumList *albums, bool undo);
    // Without a window: the album leaves its folder or its manager's list,
    // and its library (no undo).
    static void removeAlbumFromManager(Album *album, AlbumMgr *manager);

    // -- AlbumViewControllerHost: what the source list asks of the window.
    NSUndoManager *undoManager() override { return documentUndoManager(); }
    bool isInEditMode() override { return mEditController && currentDisplay() == mEditController.get(); }
    bool currentDisplayIsOrganizeView() override { return true; }
    bool hasModalWindowOrSheet() override;
    bool importIsRunning() override { return false; }
    void returnToEvents() override { switchToEventViewForCurrentDetail(); }
    void clearShelf(const id &) override {}
    void clearSelection() override { setSelection({}); }
    // This window imports no albums of other libraries.
    void importAlbums(const std::vector<Ref<Album>> &, ImageDB *) override {}
    void showImportInProgressAlert() override {}
    void publishedAlbumRemoved(Album *, Album *) override {}
    // The service folders settle nothing for a database here.
    void determinePublishedSectionName(ImageDB *) override {}
    std::vector<AVPublishingService> publishingServices() override;
    void performCommand(SEL action, const id &sender) override;

    NSTableView *photoView() const { return mPhotoView.get(); }
    // The loading text over the photo table (nil clears it).
    void setLoadingString(const Ref<NSString> &text);
    NSTextField *loadingLabel() const { return mLoading.get(); }
    NSSplitView *splitView() const { return mSplitView.get(); }
    // Saves the source list's width (the remembered one while it is collapsed).
    void _saveSplitViewPositions();
    bool isAlbumViewHidden();
    void setAlbumViewHidden(bool hidden);
    // The source list's divider: below half the list's layout width it
    // collapses the list, below that width it snaps to it, and it stops at
    // 44 % of the split view's width. Other split views keep the position.
    std::optional<CGFloat> splitViewConstrainSplitPosition(NSSplitView *splitView, CGFloat proposed,
                                                           NSInteger dividerIndex) override;

    // -- The trash command (tags kRemoveFromAlbumTag and kMoveToTrashTag):
    // enabled for the chosen photos of an album that allows changes, titled
    // by what it does to the shown album.
    static constexpr NSInteger kRemoveFromAlbumTag = 106, kMoveToTrashTag = 107;
    bool validateTrashMenuItem(NSMenuItem *item);
    // The shown album is the library album.
    bool archiveAlbumIsCurrent();
    // The shown album is one of the library's own views (library, recent,
    // keyword, event, trash, flagged, Events, People and Places albums) or a
    // camera.
    bool currentAlbumIsSpecial();

    // -- Sorting the shown album (the View menu's tags: 0 again, 1 manual,
    // 2 import date, 3 photo date, 4 keywords, 5 title, 7 rating, 10 manual
    // keeping the order shown). The Events album orders its events: by date
    // (3, and every tag it has no order for), title (5) or by hand (1, 10).
    int32_t sortDirection();
    void setSortDirection(int32_t direction);
    // Tag 2 sorts descending, any other ascending.
    void sortDirectionAction(const id &sender);
    void sortBy(const id &sender);
    void sortArchiveBy(NSInteger tag);
    void sortEvents(const id &) {}
    // The library's albums sorted by name; the albums chosen in the source
    // list stay chosen.
    void sortAlbums(const id &sender);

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
    // grid is shown this window has no size slider; it has no event rows,
    // events or people views, information panel, status field, search field,
    // edit view or background rendering: those members answer nil or do
    // nothing.
    Album *currentAlbum() override;
    AlbumMgr *albumMgr() override;
    NSSlider *thumbnailSizer() override { return mSizeSlider.get(); }
    // The import area's view controller while an import album is shown.
    KRViewController *currentDisplay() override;
    // The events grid while the events mode has been made (nil before).
    NSView *eventView() override;
    NSView *peopleView() override { return nullptr; }
    // The main area shows the events mode.
    bool inEventView() override;
    id infoController() override { return nullptr; }
    id albumViewController() override { return nullptr; }
    // Grouping by event (ArchiveViewOptions.cpp).
    bool showFilmRolls() override;
    void setShowFilmRolls(bool flag, bool rebuild) override;
    void toggleShowFilmRolls(const id &sender) override;
    // Posts "ACCurrentImageChangedNotification" (the status is updated first).
    void selectionChanged() override;
    // The controls and the current display's toolbar follow; once the
    // application has finished launching, the flags of what the selection
    // allows and the status line too.
    void updateStatus() override;
    // "selectAll:" while the shown album has photos, "find:" never; every
    // other action the window takes is available.
    bool validateMenuItem(NSMenuItem *item) override;
    // The slider is enabled for a display that takes sizes and shows its
    // size (a fraction of the slider's range).
    void updateSliderForCurrentDisplay() override;
    // The slider moves freely up to the display's cut-over, with its special
    // ticks shown, while the display has one (not negative).
    void configureCutover();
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
    void selectNone(const id &sender);
    void sendSelectionCommand(SEL action, const id &sender);
    void finishBackgroundRenderingWork() override {}
    // Back to the library's events (the device import view's back button).
    void switchToEventViewForCurrentDetail() override;
    void switchToPeopleViewForCurrentDetail() override {}

    // -- The current album's switches and messages. Before a switch of this
    // window's library the shown mode is told, and the window stops
    // listening to the album it leaves; after it, it listens to the new one.
    // The album's messages may come from any thread: each is handed to the
    // main thread in order without waiting (the sender may hold the library's
    // transaction), keeping the album, and is dropped on arrival when this
    // window has gone or the album has left its library.
    void _currentAlbumWillSwitch(NSNotification *notification);
    void _currentAlbumDidSwitch(NSNotification *notification);
    // An import album whose photos changed shows its import view.
    void _handleContentsChanged(Album *album);
    // The shown album's publication progress changed while the grid shows it.
    void _albumChangingProgress(Album *album);
    void _handleDoneWithChanges(Album *album);
    // The album whose progress changed last (nil once it is done or gone).
    Album *progressChangedAlbum() const { return mProgressChangedAlbum.get(); }

    // ---- Making albums (ArchiveAlbumCommands.cpp): the new-album sheet, the
    // smart-album editor, and the window as the host of both.
    // The new-album sheet, for the selection when the sender is the window's
    // new-album button (never while an import album is shown); with Option
    // held, the smart-album editor instead.
    void addAlbum(const id &sender);
    // The smart-album editor for a new smart album.
    void addSmartAlbum(const id &sender);
    // The editor for the shown smart album; any other album: the inspector.
    void editSmartAlbum(const id &sender);
    // The source list's inspector request edits the shown smart album.
    void showInspector(const id &sender) override;
    // The choice of what to make: the new-album sheet serves for it.
    void askUserForNewObject(bool fromSelection);
    // The chosen kind (1 album, 2 smart album, 4 slideshow) is made under
    // the name; other kinds have no maker here.
    void newObjectPanelCompleted(NSInteger kind, const Ref<NSString> &name, bool fromSelection);
    // The open new-album sheet or smart-album editor is cancelled (they
    // hold this window as their host); the window is going.
    void closeAlbumSheets();
    // The button that asks for a new album from the selection.
    void setNewAlbumButton(NSButton *button) { mNewAlbumButton = button; }
    // The album commands' menu answers (false for other actions, with
    // `handled` left false).
    bool validateAlbumCommand(NSMenuItem *item, bool &handled);
    void installAlbum(Album *album, NSInteger beforeIndex, bool startEdit) override;
    std::vector<std::pair<Ref<NSString>, Key>> namedFaceInfo() override;
    SmartAlbumViewController *smartAlbumController() override { return this; }
    Ref<NSString> eventBasedProductNameUsingFormat(const Ref<NSString> &formatKey) override;
    Ref<NSString> suggestedAlbumName() override;
    Ref<NSString> suggestedSlideshowName() override;
    bool validateCommand(SEL command) override;
    void createNewAlbum(const Ref<NSString> &name, bool fromSelection) override;
    void createSlideshow(Album *album, bool useSelection, const Ref<NSString> &name) override;
    // ---- end of making albums

    // ---- View options (ArchiveViewOptions.cpp): what the photo browser shows
    // beside each thumbnail and how it lays them out, kept in the user
    // defaults and told to the window's photo viewer and, while one is open,
    // a detail window's. Each toggle sets the negated option with a rebuild.
    bool gridLayout() const { return mGridLayout; }
    void toggleGridLayout(const id &sender);
    // Writes "AlignViewToGrid" always; the viewers hear only of a change.
    void setGridLayout(bool flag, bool rebuild);
    bool showKeywords() const { return mShowKeywords; }
    void toggleShowKeywords(const id &sender);
    void setShowKeywords(bool flag, bool rebuild);
    bool showCaptions() const { return mShowCaptions; }
    void toggleShowCaptions(const id &sender);
    void setShowCaptions(bool flag, bool rebuild);
    bool showFileNames() const { return mShowFileNames; }
    void toggleShowFileNames(const id &sender);
    // The viewers read "ShowFileNames" as they draw titles: their titles are
    // set again (with "ShowCaptions") whatever the rebuild flag.
    void setShowFileNames(bool flag, bool rebuild);
    // Date headings are never shown: the setter turns them off in the viewers.
    bool showDateRolls() const { return false; }
    void toggleShowDateRolls(const id &) {}
    void setShowDateRolls(bool flag, bool rebuild);
    bool showHiddenPhotos() const { return mShowHiddenPhotos; }
    void toggleShowHiddenPhotos(const id &sender);
    // Also the albums' process-wide flag; posts "UserHiddenVisibilityChanged",
    // which this window answers itself only when rebuilding.
    void setShowHiddenPhotos(bool flag, bool rebuild);
    bool showRankings();
    void toggleShowRankings(const id &sender);
    void setShowRanking(bool flag, bool rebuild);
    bool showInContext();
    void toggleShowInContext(const id &sender);
    void setShowInContext(bool flag);
    // Every album re-sorts its contents and the source list reloads.
    void sourceListBounceForHiddenVisibility(NSNotification *notification);
    // "LibraryContains": 0 or 2 becomes 1, anything else 0.
    void libraryAsAllPhotos(const id &sender);
    // The toolbar button of the sender's tag comes or goes (tag 0: the
    // standard set); the modes build their toolbars again.
    void showInToolbar(const id &sender);
    // The date headings a sort command of the tag asks for.
    void applyDateHeadingRule(Album &album, NSInteger tag);
    // The photo browser of the first detail window (nil while none is open).
    PhotoViewer *photoViewerForDetailWindow();
    // ---- end of view options

    // ---- Selection and status (ArchiveSelectionStatus.cpp)
    // The document's current album as chosen.
    Album *realCurrentAlbum();
    // The album the window's commands see: the events mode's Events album
    // while it is shown, a main detail window's album while it is main.
    Album *currentAlbumHonoringViewAndWindow();
    // The application's main window's controller when it is a detail window.
    KRDetailWindowController *isMainWindowDetailWindow();
    PhotoViewer *photoViewerForDetailWindowIfMain();
    // What is selected: in a main detail window, else in the installed
    // display (the photo table while there is none). A new list the caller
    // deletes, never null.
    KRSelectionList *selection();
    // The flags of what the current album and its selection allow, for the
    // menus; in the trash nothing is selected.
    void _calculateValidImageOperations();
    bool currentAlbumHasImage() const { return mCurrentAlbumHasImage; }
    bool currentAlbumHasMovie() const { return mCurrentAlbumHasMovie; }
    bool currentAlbumImageSelected() const { return mCurrentAlbumImageSelected; }
    bool currentAlbumVisibleImageSelected() const { return mCurrentAlbumVisibleImageSelected; }
    bool currentAlbumMovieSelected() const { return mCurrentAlbumMovieSelected; }
    bool currentAlbumVisibleMovieSelected() const { return mCurrentAlbumVisibleMovieSelected; }
    bool currentAlbumHasUserPhotoSelection() const { return mCurrentAlbumHasUserPhotoSelection; }
    bool currentAlbumHasUserMovieSelection() const { return mCurrentAlbumHasUserMovieSelection; }
    bool currentAlbumIsMountedAlbum() const { return mCurrentAlbumIsMountedAlbum; }
    bool currentSelectionHasReadOnlyItems() const { return mCurrentSelectionHasReadOnlyItems; }
    // The keyword inspector may open: not for the Events album, the events
    // or people mode, or during a slideshow; always in edit mode; otherwise
    // only over a display that finds and while no detail window is open.
    bool keywordsInspectorAllowed();
    // Hidden photos are shown while the current album needs them, and hidden
    // again only when it was this that showed them.
    void _showOrHideHiddenPhotosAsNecessary();
    bool hideHiddenPhotosWhenAllowed() const { return mHideHiddenPhotosWhenAllowed; }
    // The names of the selected people ("XylaraTwoPeople",
    // "XylaraManyPeople" for more than one); nil without people first.
    static Ref<NSString> peopleString(const KRSelectionList *selection);
    // The photo the slideshow played last ("XylaraLastPhotoPlayedKey")
    // becomes the selection, unless the people mode is shown.
    void _slideshowEnded(NSNotification *notification);
    // Appends the objects of source that target lacks; answers those appended.
    static Ref<NSArray> addUniqueArray(const Ref<NSArray> &source, const Ref<NSMutableArray> &target);
    // The status line under the main area: the installed display's status
    // text, set (and redrawn) only when it changes, once the application has
    // finished launching.
    EtchedText *statusField() const { return mImageCount.get(); }
    // ---- end of selection and status

    // ---- Window delegate, split views and the info pane (ArchiveWindowPanes.cpp).
    // The source list sits above the info pane in the left pane's split view
    // (the info pane closed while the window is made).
    OurSplitView *infoSplitView() const { return mInfoSplitView.get(); }
    NSView *infoView() const { return mInfoView.get(); }
    // The window redraws as it becomes or stops being key or main; becoming
    // key, the events grid takes the focus when it has none.
    void windowDidBecomeKey(NSNotification *notification) override;
    void windowDidResignKey(NSNotification *notification) override;
    void windowDidBecomeMain(NSNotification *notification) override;
    void windowDidResignMain(NSNotification *notification) override;
    // No size limit is set here.
    NSSize windowWillResize(NSWindow *sender, NSSize proposed) override { return proposed; }
    // The source list's divider goes back inside its limits.
    void windowDidResize(NSNotification *notification) override;
    // The main split view gives the window's growth to the main area, the
    // info split view to the source list (kept at least
    // mInfoSplitViewMinimum high, the info pane giving way).
    bool splitViewResizeSubviewsWithOldSize(NSSplitView *splitView, NSSize oldSize) override;
    void _splitViewResizeSubviewsStretchingLastWithOldSize(NSSplitView *splitView, NSSize oldSize);
    void _splitViewResizeSubviewsStretchingFirstWithOldSize(NSSplitView *splitView, NSSize oldSize);
    // The source list's divider: held at 0 while the list is hidden, the
    // list at least 156 wide.
    std::optional<CGFloat> splitViewConstrainMinCoordinate(NSSplitView *splitView, CGFloat proposedMin,
                                                           NSInteger dividerIndex) override;
    std::optional<CGFloat> splitViewConstrainMaxCoordinate(NSSplitView *splitView, CGFloat proposedMax,
                                                           NSInteger dividerIndex) override;
    // The source list may be dragged closed (below half its least width).
    bool splitViewCanCollapseSubview(NSSplitView *splitView, NSView *subview) override;
    // The info divider's double click closes the info pane (its source-list
    // height kept) or opens it to that height; the main divider's is not taken.
    bool splitViewDoubleClicked(NSSplitView *splitView);
    // The info pane becomes `height` high (0 closes it), the source list
    // above it never below mInfoSplitViewMinimum (grown in steps of
    // `snap`, at least 1); the list keeps its selected row in sight.
    void setInfoViewHeight(float height, bool animate, float snap);
    float infoSplitViewMinimum() const { return mInfoSplitViewMinimum; }
    float infoSplitViewCachedSize() const { return mInfoSplitViewCachedSize; }
    // ---- end of the window delegate and split views

    // ---- Review mode and undo warm-up (ArchiveReviewMode.cpp)
    // Zoomed back when the window is zoomed; otherwise the window zooms and,
    // in 13 drawn steps, the source list slides away, the thumbnails grow to
    // the slider's end and the main area's background goes from white to black.
    void toggleReviewMode(const id &sender);
    // The current display's (the zero rectangle without one).
    NSRect keywordActionIndicatorLocation();
    // An undo step that does nothing, registered when the window is made
    // while "WarmCacheIndicator" is set, to warm the undo machinery.
    void warnKelbo();
    void warnKelboUndo() {}
    // Undoes the warm-up step and empties the undo stack.
    void tellKelboWarmupIsComplete();
    // ---- end of review mode

    // ---- The window's buttons and control state (ArchiveWindowButtons.cpp)
    // The controls follow the current album and the shown mode: the
    // new-album, rotate and full-screen buttons, the size slider, and whether
    // edit mode and print projects may be entered ("active": the album has
    // photos and allows changes).
    void configureControlsToActive(bool active) override;
    bool enableEditMode() const { return mEnableEditMode; }
    bool enableBookMode() const { return mEnableBookMode; }
    // The new-album button: the new-smart-album look while Option is held.
    void _configureNewAlbumButton();
    void _configureFullScreenButton();
    // "EAModifiersChanged": Option turns the rotate button to the other
    // direction than "RotateClockwise" and the new-album button into the
    // new-smart-album one; letting go turns both back.
    void _modifiersChanged(NSNotification *notification);
    bool optionKeyWasDown() const { return mOptionKeyWasDown; }
    NSButton *rotateImageButton() const { return mRotateImageButton.get(); }
    NSButton *fullScreenButton() const { return mFullScreenButton.get(); }
    // 1 while the info pane is open, else -1.
    int _infoSplitViewPosition();
    // Some album chosen in the source list is a shared library's.
    bool isDPAPAlbumSelection();
    // Whether the albums chosen in the source list hold a slideshow or a print
    // project (each told only where asked).
    void selectedAlbumsHasSlideshows(bool *hasSlideshows, bool *hasBooks);
    // ---- end of the window's buttons

    // ---- Editing entry points and navigation (ArchiveEditEntry.cpp)
    // Edit mode, while it may be entered.
    void editImage(const id &sender);
    // The first or last visible photo of the current album is the one to edit
    // (editing ends in the window's fields first).
    void firstImage(const id &sender);
    void lastImage(const id &sender);
    void _establishEditPhoto(KRPhotoInfo *photo, Album *album) { _establishEditPhoto(photo, album, false); }
    // Nothing is established here.
    void _establishEditPhoto(KRPhotoInfo *, Album *, bool) {}
    // The photo grid or edit mode steps to the next or previous photo; any
    // other mode beeps.
    void nextImage(const id &sender);
    void previousImage(const id &sender);
    // The current display's thumbnail size.
    void setSizeIncrement(float value);
    // The size slider is being dragged.
    bool isTrackingResize() const { return mSizeSlider && mSizeSlider->isTracking(); }
    // ---- end of editing entry points

    // ---- What the shown mode allows (ArchiveEditEntry.cpp)
    // The current album (or the album it stands for) is the Places album or
    // a place's detail.
    bool isInPlacesMode();
    // Searching needs the photo grid's display; keywords change there and in
    // edit mode.
    bool isSearchingAllowed();
    bool isKeywordChangingAllowed();
    // The library album was left while the events mode was shown.
    bool lastArchiveWasInEvent() const { return mLastArchiveWasInEvent; }
    // A device came: the window comes to the front.
    void notifyNewDevice(const id &sender);
    // ---- end of what the shown mode allows

    // -- Window delegate
    // Closing the library window means quitting: the application is asked,
    // and the window itself stays (the quit closes it).
    bool windowShouldClose(NSWindow *sender) override;
    void windowWillClose(NSNotification *notification) override;

private:
    friend struct ArchiveWindowLayout;

    KRPhotoInfo *photoAtRow(NSInteger row) const;
    static void albumMessage(uint32_t code, SupportWord album, SupportWord fields, SupportWord, void *controller);
    void listenToAlbum(Album *album);
    void stopListeningToAlbum();
    // Runs the work on the main thread: now on it, else posted in order.
    static void onMainThread(KRWeak<ArchiveController> controller, std::function<void(ArchiveController &)> work);
    void showPhotosOf(Album *album);
    // The display the main area shows for an album that does not import.
    void chooseBrowsingDisplay(Album *album);
    void releaseEventsMode();
    // The library's upgrade asks the events grid only while this window is the active one.
    void activateEventsMode(bool active);
    bool mayShow(DBAlbum *album);

    DBDocument *mDocument = nullptr;  // the owner, which keeps the controller
    std::vector<Ref<DBDocument>> mDocuments;
    KRWeak<NSWindow> mWindow;  // the window controller keeps the window
    Ref<AlbumView> mAlbumView;  // the source list
    Ref<AlbumViewController> mAlbumViewController;
    std::vector<Ref<NSMenu>> mContextMenus;  // the source list's, by kind of row
    Ref<NSTableView> mPhotoView;
    Ref<NSTextField> mLoading;
    Ref<NSSplitView> mSplitView;
    Ref<Album> mShownAlbum;
    Ref<KeywordController> mKeywordController;
    MessageReceiver mAlbumMessageReceiver{};
    Ref<Album> mListenedAlbum;  // the current album whose messages come in
    KRWeak<Album> mProgressChangedAlbum;
    std::unique_ptr<ArchiveImportArea> mImportArea;
    bool mImportAreaAsked = false;
    Ref<PhotoDisplay> mPhotoDisplay;
    Ref<KRViewController> mEditController;
    Ref<KREventViewController> mEventViewController;
    std::unique_ptr<DBMainWindowController> mEventsSeam;  // installed while the events mode exists
    Ref<ThumbnailSizer> mSizeSlider;
    std::vector<uint32_t> mPhotoKeys;  // the shown album's photos, looked up in its library when asked
    CGFloat mSplitViewMinimum = 0, mSplitViewCachedSize = 0;
    bool mActive = false;
    static inline KRWeak<ArchiveController> sFront;  // nil once that controller is gone
    bool mReadyToLoadData = false;
    KRWeak<NSButton> mNewAlbumButton;  // making albums: the bottom bar's new-album button
    uint64_t mAlbumValidator = 0;

    // View options, read from the defaults when the window is made.
    void loadViewOptions();
    std::vector<PhotoViewer *> viewOptionViewers();
    bool mGridLayout = true, mShowKeywords = false, mShowCaptions = false, mShowHiddenPhotos = false,
         mShowFileNames = false;

    // What the current album and its selection allow (_calculateValidImageOperations).
    bool mCurrentAlbumHasImage = false, mCurrentAlbumHasMovie = false, mCurrentAlbumImageSelected = false,
         mCurrentAlbumVisibleImageSelected = false, mCurrentAlbumMovieSelected = false,
         mCurrentAlbumVisibleMovieSelected = false, mCurrentAlbumHasUserPhotoSelection = false,
         mCurrentAlbumHasUserMovieSelection = false, mCurrentAlbumIsMountedAlbum = false,
         mCurrentSelectionHasReadOnlyItems = false;
    bool mHideHiddenPhotosWhenAllowed = false;
    Ref<EtchedText> mImageCount;  // the status line (the layout makes it)

    // The info pane below the source list, and its split view.
    CGFloat infoSplitPosition(CGFloat proposed, NSInteger dividerIndex);
    Ref<OurSplitView> mInfoSplitView;
    Ref<NSView> mInfoView;
    float mInfoSplitViewMinimum = 93.0f, mInfoSplitViewCachedSize = 0;

    // The bottom bar's rotate and full-screen buttons (the layout makes them).
    void showRotateDirection(bool clockwise);
    Ref<NSButton> mRotateImageButton, mFullScreenButton;
    bool mOptionKeyWasDown = false, mEnableEditMode = false, mEnableBookMode = false;
    bool mLastArchiveWasInEvent = false;
};
