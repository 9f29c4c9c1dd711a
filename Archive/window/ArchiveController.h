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
#include "Archive/window/ArchiveAuxVideo.h"
#include "Archive/window/ArchiveOutletClasses.h"
#include "Browser/events/KREventViewController.h"
#include "Browser/views/PhotoDisplay.h"
#include "DB/DBDocument.h"
#include "Edit/EditHosts.h"
#include "Edit/Views/EditArchiveHost.h"
#include "model/KRSelectionList.h"
#include "platform/AppKit/KRSheetPositioning.h"
#include "support/MessageChannel.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "ui/controls/ArchiveModes.h"
#include "ui/controls/EtchedText.h"
#include "ui/controls/OurSplitView.h"
#include "ui/controls/ThumbnailSizer.h"
#include "ui/search/PopupSearchField.h"
#include "Archive/search/KRArchiveSearcher.h"
#include "platform/AppKit/NSProgressIndicator.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSMatrix.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSOutlineView.h"
#include "platform/AppKit/NSSpeechRecognizer.h"
#include "platform/AppKit/NSSplitView.h"
#include "platform/AppKit/NSTableView.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/KRWeak.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ImportAlbum;
class ImportSession2;
class KRAlbumList;
class PhotoViewer;
class KRDetailWindowController;
class KRSelectionList;
class KRPhotoList;
class AlbumPublishPlugin;
class AlbumPublication;
class KRRollInfoCache;
class KRSelectionList;
class EditMgr;
class KeyMgr;
class KRXylaraController;
class ExportMgr;
class NSPopUpButton;
class NSZentaScript;
class NSURL;
class ProgressController;
class OptionAlert;
class PLHolder;
class BatchChangeSheets;
class ArchiveBatchChangeDocument;
class SLHolder;

class ArchiveController : public NSObject,
                          public ArchiveControllerHost,
                          public AlbumViewControllerHost,
                          public NSTableViewDataSource,
                          public NSTableViewDelegate,
                          public NSWindowDelegate,
                          public KRSheetPositioning,
                          public NSSplitViewDelegate,
                          public KeywordWindowOwner,
                          public SmartAlbumViewController,
                          public AddAlbumHost,
                          public EditArchiveHost,
                          public EditMainWindowHost,
                          public NSSpeechRecognizerDelegate,
                          public KRModalDelegate {
    KR_DECLARE_CLASS(ArchiveController, NSObject)
public:
    ArchiveController() : ArchiveController(nullptr) {}
    explicit ArchiveController(DBDocument *document);
    ~ArchiveController() override;

    // -- Life of the window
    // The controller last made active is the front library window's.
    // Activation gives the photo and event grids made so far their sizes
    // ("ThumbnailSize", "EventThumbnailSize"), shows the kind of view the
    // library was left in (showLastViewer), warms the JPEG decoder, readies
    // the source list and reads the preferences.
    void activate();
    void deactivate();
    void showLastViewer();
    // Decodes a tiny JPEG once per process; true for the call that did.
    static bool warmJPEGDecoder();
    static ArchiveController *front() { return sFront.get(); }
    bool isActive() const { return mActive; }
    // Lets go of the displays before the window closes.
    void prepareForRelease();
    // Restores the source list's width ("AlbumViewWidth").
    void loadSplitViewPositions();
    // The shown edit mode is full screen.
    bool inFullScreen();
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
    // The same for the photos of the list (edit mode's Print of its photo).
    void setSelection(KRSelectionList *list) override;
    // Removes the album from its library, an undoable step (a smart album
    // stops following the library first).
    void removeAlbum(Album *album);
    // A copy of the album under a unique name, placed behind it (and chosen);
    // the album manager keeps it.
    Album *doDuplicateAlbum(Album *album, bool select) override;

    DBDocument *document() override { return mDocument; }
    // The window the layout made (nil once it is gone).
    NSWindow *documentWindow() override { return mWindow.get(); }
    // The browser of the device import view (made with that view).
    ImportPhotoViewer *photoViewer() override;
    // Edits the selection as "EditDoubleClickBehavior" says: in the window
    // (the default), full screen, or in the outside editor (the magnifier
    // closed first; a shared library's or a subscription's photos are edited
    // in the window instead). The undo stack starts afresh; nothing is
    // edited in the trash.
    void editImageUsingPreference(const id &sender) override;
    // Edit mode hands back to the mode of the source list's album.
    void showPhotos(const id &sender) override { showCurrentAlbumsMode(); }
    // Photos are deleted only through the trash; the command changes nothing.
    void deleteSelectedImages(const id &) override {}

    // ---- The main area's modes (ArchiveDisplaySwitching.cpp). Each mode
    // controller is made on first use by the program's modes, with this
    // window as its owner; a mode the program does not make is nil, and
    // switching to it installs nothing.
    // Makes the seven mode controllers that do not exist yet (edit, print
    // projects, events, people, import progress, photo browser, device
    // import), each preparing itself on a detached thread of its own.
    void preheat();
    void _preheat(const id &controller);
    PhotoDisplay *organizeView() override;
    PhotoDisplay *photoDisplay() { return organizeView(); }
    KRViewController *editController() override;
    KREventViewController *eventViewController();
    KRViewController *peopleViewController() override;
    KRViewController *importDisplay();
    KRViewController *selectiveImportController();
    KRViewController *bookController() { return _bookController.get(); }
    KRSlideshowController *slideshowController() const { return _slideshowController.get(); }
    void setSlideshowController(KRSlideshowController *controller) { _slideshowController = controller; }
    InfoController *infoPaneController() const { return mInfoController; }
    void setInfoController(InfoController *controller) { mInfoController = controller; }
    InfoInspector *infoInspector() const { return mInfoInspector; }
    void setInfoInspector(InfoInspector *inspector) { mInfoInspector = inspector; }
    // The main area, which holds the installed display's parent view (the
    // photo table while none is installed).
    NSView *mainArea() const { return mDisplayView.get(); }
    // Installs the display in the main area (nil removes the one shown): the
    // leaving display's selection is handed to it (from edit mode only the
    // edited photo; to the events mode nothing, from edit mode or people);
    // the way from the browser into edit mode brings the thumbnails' frames
    // and a picture of the browser. Screen updates are held meanwhile.
    void setDisplayView(KRViewController *display);
    // The photo browser; events or people (the slider follows when it was
    // already shown); their detail views.
    void switchToOrganizeView() override;
    void switchToEventView();
    void switchToPeopleView() override;
    // Places are not shown in this tool: the main area keeps what it shows
    // (nothing when the window starts in the places view).
    void switchToPlacesView();
    void switchToDetailView();
    void switchToPeopleDetailView();
    // The slideshow editor over the current album's slideshow.
    void switchToSlideshowView();
    // The print project editor, after the checks for a special album (an
    // alert, then back to the events) and, once installed, for the project's
    // theme.
    void switchToBookView();
    // Edit mode over the first chosen photo (or the album's first visible
    // one, which becomes the selection); without any, the photo browser.
    void switchToEditView();
    void switchToEditViewInFullScreen(bool flag);
    // Only for the current album: the device import view, or the import
    // progress display.
    void switchImportToAdvancedView(Album *album);
    // ImportArchiveController: the album's import view, only while it is
    // the current album (its device view while its photos are chosen one
    // by one).
    void switchImportToImportView(Album *album) override;
    // To the library's Events (People, Places) album and its mode.
    void returnToEvents() override;
    void returnToPeople();
    void returnToPlaces();
    // With flag, a detail album gives way to the Events (People) album
    // first; the grid then takes the window's focus.
    void focusOnEventView(bool flag);
    void focusOnPeopleView(bool flag);
    // The source list's request (a nil sender: no detail album gives way),
    // made while the events mode is shown.
    void focusOnEventView(const id &sender) override { focusOnEventView(static_cast<bool>(sender)); }
    bool currentDisplayIsEventView() override { return inEventView(); }
    // An event's (person's) detail, the empty event or the Events (People)
    // album itself goes back to the Events (People) album and its mode.
    void switchToEventViewForCurrentDetail() override;
    void switchToPeopleViewForCurrentDetail() override;
    // The main area shows the events mode (edit mode).
    bool inEventView() override;
    bool isInEditMode() override;
    // The search field becomes the focus.
    void find(const id &sender) override;
    // Edit mode's film strip, and its toolbar in full screen.
    void toggleThumbView(const id &sender);
    void toggleToolbar(const id &sender);
    // The alerts of the print project editor's checks (each ends back in
    // the events, or, for a missing theme, in a new theme or a deleted
    // product).
    void _showMissingAllThemesDialog();
    void _showCurrentAlbumIsSpecialDialog();
    void _showMissingThemeDialog();
    // The end of making a theme available: return code 1 converts the open
    // print project to the theme, as the kind of product the context's
    // number holds. The theme choice's and upgrade's ends change nothing.
    void _ensureLoadedComplete(NSObject *theme, NSInteger returnCode, const id &contextInfo);
    void _selectThemeCompleted(NSObject *, NSInteger, const id &) {}
    void _themeUpgradeCompletion(NSObject *, NSInteger, const id &) {}
    // The undo stack empties, inside a write transaction of the library.
    void clearUndoStack();
    struct SelectionDeleter {
        void operator()(KRSelectionList *list) const { KRSelectionListDelete(list); }
    };
    using OwnedSelection = std::unique_ptr<KRSelectionList, SelectionDeleter>;
    // ---- end of the main area's modes

    // -- The source list as the shared libraries use it.
    NSOutlineView *albumView() override { return mAlbumView.get(); }
    NSOutlineView *outlineView() const { return mAlbumView.get(); }
    AlbumView *sourceList() const { return mAlbumView.get(); }
    AlbumViewController *sourceListController() const { return mAlbumViewController.get(); }
    Album *selectedAlbum();
    // The source list's removals (with undo at its rows): one album, or
    // several as one step (an album listed twice goes once; an empty or
    // missing list does nothing).
    void removeAlbum(Album *album, bool undo) override;
    void removeAlbums(const KRAlbumList *albums, bool undo);
    // Without a window: the album leaves its folder or its manager's list,
    // and its library (no undo).
    static void removeAlbumFromManager(Album *album, AlbumMgr *manager);

    // -- AlbumViewControllerHost: what the source list asks of the window.
    NSUndoManager *undoManager() override { return documentUndoManager(); }
    // The photo display is shown (or, with no modes installed, the photo table).
    bool currentDisplayIsOrganizeView() override { return !mCurrentDisplay || mCurrentDisplay.get() == _photoDisplay.get(); }
    bool hasModalWindowOrSheet() override;
    bool importIsRunning() override { return false; }
    // The photo browser clears the flagged album (ArchiveForwardedCommands.cpp).
    void clearShelf(const id &sender) override;
    // The pointer's moves over the source list reach the shown mode's grid
    // (ArchiveForwardedCommands.cpp).
    void photoViewerMouseMoved(NSEvent *event) override;
    void shownModeMouseMoved(NSEvent *event) override;
    void clearSelection() override { setSelection({}); }
    // The main library's photos of the keys become the chosen photos.
    void setPhotoSelection(const std::vector<uint32_t> &keys) override;
    // This window imports no albums of other libraries.
    void importAlbums(const std::vector<Ref<Album>> &, ImageDB *) override {}
    void showImportInProgressAlert() override {}
    // The device import view's controller imports into the album.
    void beginImportToAlbum(Album *album, bool deleteAlbumOnCancel) override;
    void publishedAlbumRemoved(Album *, Album *) override {}
    // The publishing services' collection settles its section names for the database.
    void determinePublishedSectionName(ImageDB *db) override;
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
    NSSlider *thumbnailSizer() override { return mThumbnailSizer.get(); }
    NSView *minThumbSizeButton() override { return mMinThumbSize.get(); }
    NSView *maxThumbSizeButton() override { return mMaxThumbSize.get(); }
    // The import area's view controller while an import album is shown.
    KRViewController *currentDisplay() override { return mCurrentDisplay.get(); }
    // The events grid while the events mode has been made (nil before).
    NSView *eventView() override;
    NSView *peopleView() override;
    id infoController() override { return nullptr; }
    id albumViewController() override { return id(mAlbumViewController); }
    void setOneShotSkipAlbumChange(bool flag) override;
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
    // Edit mode (the flag reaches no editor of this window), with the hidden
    // photos shown or hidden as the album needs.
    void editImageFullScreen(const id &sender) override;
    // The inspector drops its heads-up look, then the hidden photos are shown
    // or hidden as the album needs.
    void exitingFullScreen() override {
        if (mInfoInspector) mInfoInspector->useHUDLook(false);
        _showOrHideHiddenPhotosAsNecessary();
    }
    // The shown edit mode clears the edits of its current tool.
    void clearEditsForCurrentEditMode(const id &sender);
    // A movie's source file opens in the platform's player for its type
    // (nothing happens without a file).
    void showMovie(const id &photo) override;
    void setMaxThumbSize(const id &) {}
    void setMinThumbSize(const id &) {}
    // Turns the photos (the chosen ones when none are given) by the angle
    // after the state comes back, an undoable step; movies and photos whose
    // linked source file is gone are left as they are.
    void _doCommandRotateImagesByDegrees(float degrees, const id &state, KRPhotoList *photos) override;
    // The photo table becomes the first responder with every row selected.
    void selectAll(const id &sender) override;
    void selectNone(const id &sender);
    void sendSelectionCommand(SEL action, const id &sender);
    // Cut, Copy and Paste go to the photo browser of a detail window that is
    // the main window, else to the current mode.
    void cut(const id &sender) { forwardPasteboardCommand(SEL("cut:"), sender); }
    void copy(const id &sender) { forwardPasteboardCommand(SEL("copy:"), sender); }
    void paste(const id &sender) { forwardPasteboardCommand(SEL("paste:"), sender); }
    void forwardPasteboardCommand(SEL action, const id &sender);
    // ---- Edit hooks (ArchiveEditHooks.cpp)
    // Edit mode leaves full screen and stays in edit mode (not while
    // "FullScreenDebug" is set).
    void resetEdit() override;
    // Edit mode, when shown, commits and is done; its panels are reset and
    // its background rendering finished in any case.
    void commitImageEdits();
    // Waits for edit mode's background rendering of edited photos.
    void finishBackgroundRenderingWork() override;
    // Back to the library's events (the device import view's back button).

    // -- The current album's switches and messages. Before a switch of this
    // window's library the shown mode is told, and the window stops
    // listening to the album it leaves; after it, it listens to the new one.
    // The album's messages may come from any thread: each is handed to the
    // main thread in order without waiting (the sender may hold the library's
    // transaction), keeping the album, and is dropped on arrival when this
    // window has gone or the album has left its library.
    void _currentAlbumWillSwitch(NSNotification *notification);
    void leaveNamingOpenedElsewhere();
    void _currentAlbumDidSwitch(NSNotification *notification);
    // An import album whose photos changed shows its import view.
    void _handleContentsChanged(Album *album);
    // The shown album's publication progress changed while the grid shows it.
    void _albumChangingProgress(Album *album);
    void _handleDoneWithChanges(Album *album);
    // An import session of this window's library loads the import display.
    void beginImport(NSNotification *notification);
    void _loadImportNib(const id &sender);
    // Devices are not browsed from the window here, and the displays
    // rebuild themselves: these commands change nothing.
    void showImageCapture(const id &sender);
    void importFromCurrentSource(const id &sender);
    void rebuildDisplay();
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
    // The kind (1 album, 2 smart album, 3 book, 4 slideshow, 5 calendar,
    // 6 card) is made under the name; other kinds make nothing.
    void createNewObject(NSInteger kind, const Ref<NSString> &name, bool fromSelection);
    // The open new-album sheet or smart-album editor is cancelled (they
    // hold this window as their host); the window is going.
    void closeAlbumSheets();
    // The button that asks for a new album from the selection.
    void setNewAlbumButton(NSButton *button) { mNewAlbumButton = button; }
    // The button that opens the smart-album editor: enabled while the shown
    // album's photos may be changed (never for a mounted library's album).
    void setNewSmartAlbumButton(NSButton *button) { mNewSmartAlbumButton = button; }
    // The window frame's size when the window was built.
    NSSize baseWindowSize() const { return mBaseWindowSize; }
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
    void CreateNewAlbum(const Ref<NSString> &name, bool fromSelection) override;
    void createSlideshow(Album *album, bool useSelection, const Ref<NSString> &name) override;
    // The print project editor's theme panels of books, cards and calendars.
    NSPanel *productThemePanel(NSInteger kind) override;
    void resetProductThemePanel(NSInteger kind) override;
    Ref<NSString> suggestedProductNameForKind(NSInteger kind) override;
    // The maker's gallery plug-in's label, tooltip and icon; publishing the
    // selection embedded in the sheet answers the plug-in's settings
    // controller (ArchivePublishing.cpp).
    Ref<NSString> publishToolbarLabel() override;
    Ref<NSString> publishToolbarTooltip() override;
    Ref<NSImage> publishToolbarIcon() override;
    std::shared_ptr<AddAlbumPublishController> publishNetAlbumsEmbedded(const Ref<NSString> &serviceKey,
                                                                        NSWindow *sheet) override;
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
    bool showHiddenPhotos() const override { return mShowHiddenPhotos; }
    void toggleShowHiddenPhotos(const id &sender) override;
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
    // The window's frame is kept under its autosave name (when it has one);
    // resized, the source list's divider also goes back inside its limits.
    void windowDidMove(NSNotification *notification) override;
    void windowDidResize(NSNotification *notification) override;
    // The library's undo manager, except while edit mode is shown: then the
    // edit's own when the library has nothing to undo, unless only the
    // library has something to redo.
    NSUndoManager *windowWillReturnUndoManager(NSWindow *window) override;
    NSRect windowWillPositionSheet(NSWindow *window, NSWindow *sheet, NSRect proposed) override;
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
    // "SplitViewDragged" of the info split view: a drag that ended at its
    // bottom ("end") closes the info pane through the info controller.
    void _splitViewDragged(NSNotification *note);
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
    // The edit mode takes the main area (full screen with the flag).
    void _establishEditPhoto(KRPhotoInfo *photo, Album *album, bool fullscreen);
    // The photo grid or edit mode steps to the next or previous photo; any
    // other mode beeps.
    void nextImage(const id &sender);
    void previousImage(const id &sender);
    // The current display's thumbnail size.
    void setSizeIncrement(float value);
    // The size slider is being dragged.
    bool isTrackingResize() const { return mThumbnailSizer && mThumbnailSizer->isTracking(); }
    // ---- end of editing entry points

    // ---- What the shown mode allows (ArchiveEditEntry.cpp)
    // The current album (or the album it stands for) is the Places album or
    // a place's detail.
    bool isInPlacesMode();
    // Searching needs the photo grid's display; keywords change there and in
    // edit mode.
    bool isSearchingAllowed();
    bool isKeywordChangingAllowed();

    // ---- Search (Archive/search/ArchiveSearch.cpp)
    KRArchiveSearcher *krArchiveSearcher() const { return mKRSearch.get(); }
    PopupSearchField *searchField() const { return mSearchField.get(); }
    NSProgressIndicator *searchFieldSpinner() const { return mSearchSpinner.get(); }
    // A search is shown or being built.
    bool isSearching() const;
    // A shown search is cleared and its album shown again.
    void clearSearch();
    // The sender's text is searched for in every text of the photos.
    void searchForText(const id &sender);
    // ---- end of search
    // The library album was left while the events mode was shown.
    bool lastArchiveWasInEvent() const { return mLastArchiveWasInEvent; }
    // A device came: the window comes to the front.
    void notifyNewDevice(const id &sender);
    // ---- end of what the shown mode allows

    // -- Window delegate
    // Closing the library window means quitting: the application is asked,
    // and the window itself stays (the quit closes it). Over the print
    // project editor the close box first closes its open inspector.
    bool windowShouldClose(NSWindow *sender) override;
    // The keyword window, the slideshow's heads-up windows and the print
    // project editor's inspector close with the window.
    void windowWillClose(NSNotification *notification) override;

private:
    friend struct ArchiveWindowLayout;

    KRPhotoInfo *photoAtRow(NSInteger row) const;
    static void albumMessage(uint32_t code, SupportWord album, SupportWord fields, SupportWord, void *controller);
    void listenToAlbum(Album *album);
    void stopListeningToAlbum();
    // Runs the work on the main thread: now on it, else posted in order.
    static void onMainThread(KRWeak<ArchiveController> controller, std::function<void(ArchiveController &)> work);
    // The album's photos in the grid; the status line is computed once at
    // the end, however often the grid's rebuild asks for it.
    void showPhotosOf(Album *album);
    // The thumbnail size slider at the foot of the window, made on first need.
    void makeSizeSlider();
    // The shown display takes its thumbnail size, and the slider shows it.
    void sizeCurrentDisplay();
    void releaseEventsMode();
    // Each mode controller that exists lets go of the window.
    void releaseModes();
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
    // The photos of an undo step's selection.
    static std::vector<KRPhotoInfo *> holderPhotos(const KRSelectionList *list);
    void restoreMode(KRViewController *saved, Album *album, NSString *search, int32_t searchField);
    // The main area and its modes.
    void showDisplayForAlbum(Album *album);
    void showCurrentAlbumsMode();
    void showImportView(ImportAlbum *album);
    void chooseHandedOverSelection(OwnedSelection &selection, bool fromEdit, KRViewController *next);
    void removeDisplay(KRViewController *old);
    void installDisplay(KRViewController *next);
    void updateSearchFieldVisibility();
    void switchToMode(KRViewController *mode);
    void focusOn(NSView *view, bool flag, bool people);
    Album *returnToAlbumWithKey(uint32_t key);
    // A new mode controller of the kind, owned by this window and loaded.
    Ref<KRViewController> makeMode(ArchiveModeKind kind);
    Ref<NSView> mDisplayView;
    Ref<NSView> mPhotoTableView;  // the photo table's scroll view, shown while no display is installed
    Ref<KRViewController> mCurrentDisplay;
    Ref<KRViewController> _peopleViewController, _importDisplay, _selectiveImportController;
    Ref<KRSlideshowController> _slideshowController;  // given by the program (none in this tool)
    InfoController *mInfoController = nullptr;  // given by the program (none in this tool)
    InfoInspector *mInfoInspector = nullptr;    // likewise
    Ref<PopupSearchField> mSearchField;
    Ref<NSProgressIndicator> mSearchSpinner;
    Ref<KRArchiveSearcher> mKRSearch;  // the search field's target
    Ref<PhotoViewer> mImportBrowser;  // the device import view's photo grid
    static inline bool sPhotoDisplayPrimed = false;  // the browser's field editor is primed once a process
    Ref<PhotoDisplay> _photoDisplay;
    Ref<KRViewController> _editMgr;
    Ref<KREventViewController> _eventViewController;
    std::unique_ptr<DBMainWindowController> mEventsSeam;  // installed while the events mode exists
    Ref<ThumbnailSizer> mThumbnailSizer;
    std::vector<uint32_t> mPhotoKeys;  // the shown album's photos, looked up in its library when asked
    bool mStatusHeld = false;  // updateStatus only notes it is wanted (showPhotosOf)
    bool mStatusWanted = false;
    CGFloat mSplitViewMinimum = 0, mSplitViewCachedSize = 0;
    bool mActive = false;
    static inline KRWeak<ArchiveController> sFront;  // nil once that controller is gone
    bool mReadyToLoadData = false;
    KRWeak<NSButton> mNewAlbumButton;  // making albums: the bottom bar's new-album button
    KRWeak<NSButton> mNewSmartAlbumButton;
    NSSize mBaseWindowSize{};  // the window frame's size when the layout was built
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
    Ref<NSButton> mMinThumbSize, mMaxThumbSize;  // at the ends of the size slider
    bool mOptionKeyWasDown = false, mEnableEditMode = false, mEnableBookMode = false;
    bool mLastArchiveWasInEvent = false;

public:
    // ---- The window's other outlets and state. The mode buttons, the
    // action button matrix, the information button and the republish
    // dialog with its matrix of choices are made by the layout but kept out
    // of sight: nothing of this window shows them or gives them an action.
    NSButton *showEventsButton() const { return mShowEventsButton.get(); }
    NSButton *showDetailButton() const { return mShowDetailButton.get(); }
    NSButton *showAllPhotosButton() const { return mShowAllPhotosButton.get(); }
    NSMatrix *actionButtonMatrix() const { return mActionButtonMatrix.get(); }
    NSButton *infoButton() const { return mInfoButton.get(); }
    NSPanel *republishDialog() const { return mRepublishDialog.get(); }
    NSMatrix *republishMatrix() const { return mRepublishMatrix.get(); }
    // The places inspector's class sits above this layer, and the slideshow
    // player is not part of this system: the program may give the window
    // one of each (nil: none).
    NSObject *locationInspector() const { return mLocationInspector.get(); }
    void setLocationInspector(NSObject *inspector) { mLocationInspector = inspector; }
    NSObject *slideshowPlayer() const { return mSlideshowPlayer.get(); }
    void setSlideshowPlayer(NSObject *player) { mSlideshowPlayer = player; }
    // The info pane's last frame, the interface flags, the edit button's
    // state (0 from creation) and the last contrast value: kept for the
    // window's modes, which read and set nothing of them yet.
    NSRect infoRectLast() const { return mInfoRectLast; }
    bool rebuildMatrix() const { return mRebuildMatrix; }
    bool showKeywordsWhenAllowed() const { return mShowKeywordsWhenAllowed; }
    bool showInfoInspectorWhenAllowed() const { return mShowInfoInspectorWhenAllowed; }
    int editButtonState() const { return mEditButtonState; }
    float previousContrastValue() const { return mPreviousContrastValue; }
    // The print project editor's display objects (empty from creation).
    NSMutableArray *bookDisplayObjects() const { return mBookDisplayObjects.get(); }
    // The recognizer of the spoken commands: nothing here makes one; the
    // window keeps the one it is given (and lets it go with itself), which
    // whoever made it sets up with the window as its delegate.
    NSSpeechRecognizer *spokenCommandRecognizer() const { return mSpeechRecognizer.get(); }
    void setSpokenCommandRecognizer(NSSpeechRecognizer *recognizer) { mSpeechRecognizer = recognizer; }
    // The export host the export command took on first use (nil before, or
    // while the program has none).
    ExportMgr *exportManager() const { return mExportMgr; }

private:
    Ref<NSButton> mShowEventsButton, mShowDetailButton, mShowAllPhotosButton;
    Ref<NSMatrix> mActionButtonMatrix;
    Ref<NSButton> mInfoButton;
    Ref<NSObject> mLocationInspector;
    NSRect mInfoRectLast{};
    Ref<NSObject> mSlideshowPlayer;
    bool mRebuildMatrix = false, mShowKeywordsWhenAllowed = false, mShowInfoInspectorWhenAllowed = false;
    int mEditButtonState = 0;
    float mPreviousContrastValue = 0;
    Ref<NSPanel> mRepublishDialog;
    Ref<NSMatrix> mRepublishMatrix;
    Ref<NSMutableArray> mBookDisplayObjects = NSMutableArray::array();
    Ref<NSSpeechRecognizer> mSpeechRecognizer;
    ExportMgr *mExportMgr = nullptr;  // the program's shared export host, not owned
    // ---- end of the window's other outlets and state

public:
    // ---- The outside editor (ArchiveExternalEditor.cpp): photos handed to
    // the image editor the preferences name ("ExternalEditorPath"), and the
    // changes it made to their files, taken in when the program comes back.
    // A photo handed over, by library and key (the photo may leave the
    // library meanwhile), with its full-size file's modification time when
    // last looked at (seconds since the reference date).
    struct ExternallyEditedPhoto {
        KRWeak<KRLibraryStore> library;
        uint32_t key = 0;
        double modificationTime = 0;
    };
    // The first four chosen items: movies go to the movie player, photos to
    // the editor (asked for first while none is set or it is gone).
    void editImageInExternalEditor(const id &sender);
    // The application the user picks in an open panel; nil when cancelled.
    Ref<NSString> getExternalEditorPath();
    // Hands over a photo whose rotation was just written into its file.
    void _invokeExternalEditor(KRPhotoInfo *photo);
    // The photo's record takes the time (one record a photo).
    void recordExternallyEditedImage(KRPhotoInfo *photo, double time);
    bool isExternallyEditedImage(KRPhotoInfo *photo) const;
    // The recorded time; 0.0 without a record.
    double lastModifiedTimeForImageFile(KRPhotoInfo *photo) const;
    // Every record takes its file's time now (the program resigns active).
    void markExternallyEditedImagesModifiedTime() override;
    // Photos whose files changed since their records are marked edited, with
    // their sizes read again and new thumbnails (the program becomes active).
    void updateExternallyEditedImages() override;
    const std::vector<ExternallyEditedPhoto> &externallyEditedImages() const { return mExternallyEditedImages; }
    // A photo deleted for good leaves the list.
    void forgetExternallyEditedImage(KRPhotoInfo *photo);
    // The editor of the last hand-over, and whether it was running then.
    NSString *externalEditor() const { return mExternalEditor.get(); }
    bool externalEditorIsRunning() const { return mExternalEditorIsRunning; }

private:
    // The photo of a record, null once it has left its library.
    static KRPhotoInfo *photoOf(const ExternallyEditedPhoto &record);
    // The editor check's loop: the editor's path, or nil when the user
    // cancelled or chose to edit here instead.
    Ref<NSString> checkedExternalEditor(const id &sender);
    void openInExternalEditor(const Ref<NSString> &file);
    std::vector<ExternallyEditedPhoto> mExternallyEditedImages;
    Ref<NSString> mExternalEditor;
    bool mExternalEditorIsRunning = false;
    // ---- end of the outside editor

public:
    // ---- The trash (ArchiveTrashCommands.cpp). The delete key: the shown
    // display's own command when it has one, else the trash gives its
    // chosen photos back, an album that allows changes deletes them
    // (nothing: the command changes nothing), and any other beeps.
    void trashAction(const id &sender) override;
    void moveToTrash(const id &sender) override;
    void _doMoveSelectionToTrash(const Ref<NSDictionary> &state) {}
    // Undo of a move to the trash: the view state comes back, its
    // selection leaves the trash, and the move is the redo.
    void _undoMoveSelectionToTrash(const Ref<NSDictionary> &state);
    // The chosen photos (or those of an SLHolder sender) leave the trash.
    void removeFromTrash(const id &sender);
    // Asks (a sheet on the window) before the trash is emptied for good.
    void emptyTrash(const id &sender);
    void _emptyTrashSheetEnded(NSWindow *sheet, NSInteger code, void *contextInfo);
    void _reallyEmptyTrash();
    // The scripts' command: the trash is emptied without asking.
    void emptyTrashForZentaScript() { _reallyEmptyTrash(); }
    // The photos leave the library for good, with no undo; a photo whose
    // rotation is still being written into its file when the wait for it
    // ends stays in the trash. Answers the photos kept.
    std::vector<uint32_t> DeletePhotosFromTrash(KRPhotoList *photos);
    // For tests: how long deletion waits for the rotation writer (seconds).
    static void setRotationWaitForTrash(double seconds) { sRotationWait = seconds; }

private:
    static inline double sRotationWait = 10.0;
    // ---- end of the trash

public:
    // ---- Rating and removal with undo (ArchiveRatingCommands.cpp).
    // The sender's tag (0 to 5) rates the chosen photos.
    void applyRankingToSelection(const id &sender);
    // Rates the chosen photos, an undoable step "CommandSetRanking"; typed
    // on the keyboard, a badge of the rating shows over a display other
    // than the photo grid's.
    void setRankForSelection(int rank);
    // The step's two directions: the held selection's photos take the
    // ratings saved in the array (in selection order), or the rank.
    void _undoSetRankingForSelection(const Ref<SLHolder> &selection, const Ref<NSMutableArray> &originals, int rank);
    void _redoSetRankingForSelection(const Ref<SLHolder> &selection, const Ref<NSMutableArray> &originals, int rank);
    // The chosen photos, with the rest of their stacks, leave the shown
    // album (an undoable step; the photo after them is chosen in the grid).
    void _doCommandRemoveImages(const Ref<NSDictionary> &state);
    // Puts them back, with the view of that state.
    void _undoCommandRemoveImages(const Ref<NSDictionary> &state);
    // The rotation command: the sender's number or tag, 0 for the default
    // direction (by "RotateClockwise", the Option key turning it back).
    void rotateImage(const id &sender);
    // ---- end of rating and removal

public:
    // ---- The descriptions for network services (ArchiveNetServices.cpp).
    // The order of a print project of the program (nil for anything else)
    // whose production file is at the path: without a generator target it
    // names the file's size and date, with one the target, project and path.
    Ref<NSMutableDictionary> _netServicesDictionaryForBook(const id &project, const Ref<NSString> &path,
                                                           const id &target);
    // The upload: the chosen photos (else the shown album's),
    // each prepared as a JPEG file in the temporary folder within the
    // service's "Limits" (largest file, larger and smaller side); the files
    // appear once the thumbnailer's queue has run.
    Ref<NSDictionary> _netServicesDictionaryForSelectionWithRequirements(const Ref<NSDictionary> &requirements);
    // One photo's record ("Image", "Thumbnail", "Attributes"); its prepared
    // file is made here (nil when no new file can be made).
    Ref<NSDictionary> _netServicesPhotoRecord(KRPhotoInfo *photo, const Ref<NSDictionary> &requirements);
    // ---- end of the descriptions for network services

public:
    // ---- New events, each an undoable step "CommandCreateRoll"
    // (ArchiveEventCommands.cpp). The chosen photos become an event; outside
    // the events views it asks first (an NSNumber YES sender or the
    // "DontAskAboutCreateEvent" default skips that). Nothing chosen: in an
    // events album an empty event, elsewhere nothing.
    void createRollFromSelection(const id &sender);
    // The same for the flagged photos ("DontAskAboutCreateEventFlagged").
    void createRollFromFlaggedPhotos(const id &sender);
    // A new empty event, in an events album only.
    void createEmptyRoll(const id &sender);
    // The confirmations' answers: on OK the box's state is kept and the
    // command runs again as confirmed.
    void _createEventWarningSheetEnded(OptionAlert *alert, NSInteger code, void *contextInfo);
    void _createEventFlaggedWarningSheetEnded(OptionAlert *alert, NSInteger code, void *contextInfo);
    // Both directions of an event made from photos: they go back into the
    // events of `begin`, and the detail filter loses the added keys and
    // gets the removed ones back; the other direction is registered.
    void _undoRedoCreateRollFromPhotos(const Ref<PLHolder> &photos, const Ref<KRRollInfoCache> &begin,
                                       const Ref<KRRollInfoCache> &end, const Ref<KeyMgr> &added,
                                       const Ref<KeyMgr> &removed, NSUndoManager *undo);
    // Undoing takes the empty event out of the library, redoing brings it
    // back under its key.
    void _undoRedoCreateEmptyRollWithKey(uint32_t key, NSUndoManager *undo);
    // The new-album sheet for the chosen photos (none chosen: nothing).
    void createAlbumFromSelection(const id &sender);

private:
    void makeRollFromSelection(KRSelectionList *selection);
    // ---- end of new events

public:
    // ---- The flagged photos (ArchiveFlaggedCommands.cpp), each command an
    // undoable step; a library without a flagged album does nothing.
    // Hides (shows) the flagged photos not hidden (hidden) yet; the step
    // names the flagged album's count.
    void hideFlaggedPhotos(const id &sender);
    void showFlaggedPhotos(const id &sender);
    // Flips the held photos' hidden mark, registering itself again.
    void _undoRedoShowHideFlaggedPhotos(const Ref<PLHolder> &photos, NSUndoManager *undo);
    // Asks first (until "DontAskAboutMoveFlaggedToTrash" is set), then moves them to the trash.
    void moveFlaggedPhotosToTrash(const id &sender);
    void _moveFlaggedPhotosToTrashConfirmSheetEnded(OptionAlert *alert, NSInteger code, void *contextInfo);
    void _moveFlaggedPhotosToTrash(const id &sender);
    // Undoing takes the held photos out of the trash, redoing puts them back.
    void _undoRedoMoveFlaggedPhotosToTrash(const Ref<PLHolder> &photos, NSUndoManager *undo);
    // The batch effect command does nothing in this window.
    void batchEffectOnCurrentSelection(const id &sender);
    // The batch-change sheet (the adjust-date sheet for a sender tagged 2)
    // over the chosen photos, chosen events and people counting as their
    // photos (ArchiveBatchChange.cpp).
    void batchChange(const id &sender);
    BatchChangeSheets *batchChangePanel() const { return mBatchChangePanel.get(); }

private:
    void setFlaggedPhotosHidden(bool hidden);
    Ref<BatchChangeSheets> mBatchChangePanel;
    std::shared_ptr<ArchiveBatchChangeDocument> mBatchChangeDocument;  // what the sheets change
    // ---- end of the flagged photos

public:
    // ---- The end of an import (ArchiveEndImport.cpp): "ICImportDone" and
    // "ICImportCanceled" of an import into this window's library, handled
    // on the main thread. With "NotifyAfterImportEnabled" a sound, unless
    // the import view is shown in the active program; while the import view
    // is shown, the album the photos came into (a device import's camera
    // album in its advanced view); with "CreateFacelessAlbum" an album
    // "Faceless" of the imported photos without a known face; the split into
    // events ("AutoSplitEventsAfterImport" for a device import, else
    // "AutoSplitNonCameraImport"); and each imported event's place.
    void endImport(NSNotification *note);
    void finishImport(ImportSession2 *import);

private:
    void noticeImportEnd(bool importShown);
    void showImportResult(ImportSession2 *import, KRPhotoList *photos);
    void makeFacelessAlbum(const KRPhotoList *photos);
    void locateImportedEvents(const KRPhotoList *photos);
    // ---- end of the end of an import

public:
    // The badge of the size given beside the size slider's small-thumbnail
    // button, padded: (0, 0) when it would reach the status text.
    NSPoint locationForBadgeWithSize(NSSize size, NSSize padding) override;

public:
    // ---- New folders, duplicated photos and subscriptions
    // (ArchiveCreationCommands.cpp).
    // A new folder under a unique untitled name, chosen and being renamed.
    void addFolder(const id &sender);
    // Copies of the chosen photos in the shown album (the edit mode keeps
    // its edits first); the undo stack starts afresh.
    void duplicateImages(const id &sender);
    // The chosen photos duplicated when there are any, else the source
    // list's chosen albums, each an undoable step.
    void duplicateAlbums(const id &sender);
    // The visible subscription of the address (once cleaned), else a new
    // one that starts its first update; chosen in the source list. Nil
    // without a library or an address.
    Album *subscribeToAlbumWithURL(const Ref<NSString> &address);
    // The address sheet of a new subscription on the window.
    void subscribeToAlbum(const id &sender);
    // An address from outside: subscribed at once when "AskBeforeSubscribing"
    // is NO, else after its confirmation sheet.
    void subscribeWithConfirmationToAlbumWithURL(const Ref<NSString> &url) override;
    // The two sheets' ends: the sheet goes; OK (1) subscribes to the typed
    // or confirmed address; the sheet's controller is let go either way.
    void subscribePanelCompleted(NSWindow *sheet, NSInteger returnCode, void *contextInfo);
    void subscribeConfirmPanelCompleted(NSWindow *sheet, NSInteger returnCode, void *contextInfo);

private:
    void endSubscribeSheet(NSWindow *sheet, NSInteger returnCode, bool confirmation);
    Ref<NSObject> mSubscribeSheet;  // the open subscription sheet's controller
    // ---- end of new folders, duplicated photos and subscriptions

public:

public:
    // ---- Suggested names of print products (ArchiveProductNames.cpp): the
    // album's name in the product's format when the album is a folder, smart
    // album, album, print product or slideshow and has a name, else the
    // product's untitled name; unique among its library's albums.
    static Ref<NSString> getSuggestedBookName(Album *album);
    static Ref<NSString> getSuggestedCalendarName(Album *album);
    static Ref<NSString> getSuggestedCardName(Album *album);
    static Ref<NSString> getSuggestedCutSheetName(Album *album);
    // ---- end of suggested names

public:
    // ---- Print products and slideshows made from the window
    // (ArchivePrintProducts.cpp). A print product's name travels through its
    // theme sheet as the sheet's context; the window holds it until a
    // completion that makes the product lets it go.
    // The print project controller the program makes, on first use with
    // this window as its owner (nil while the program makes none).
    ArchivePrintProjectMode *printProjectController();
    // The print project editor while it is the mode shown (nil otherwise).
    ArchivePrintProjectMode *shownPrintProjectEditor();
    // The commands: each suggests an event's name in the product's format
    // (nil outside the events) and opens the product's theme sheet.
    void makeNewBook(const id &sender);
    void makeNewCalendar(const id &sender);
    void makeNewCard(const id &sender);
    void makeNewCutSheet(const id &sender);
    void makeNewThemedSlideshow(const id &sender);
    // In the library, Events or People with no photo chosen an alert says
    // so; otherwise the cut-sheet sheet.
    void makeNewPrintProject(const id &sender);
    // A saved slideshow of the chosen photos (or the shown album's).
    void makeNewSlideShow(const id &sender);
    // The theme sheets, each reset first and begun on the window.
    void _makeNewBook(const Ref<NSString> &name);
    void _makeNewCalendar(const Ref<NSString> &name);
    void _makeNewCard(const Ref<NSString> &name);
    void _makeNewCutSheet(const Ref<NSString> &name);
    void _makeNewThemedSlideshow(const Ref<NSString> &name);
    // The sheets' completions: the book, card and slideshow theme sheets and
    // the calendar's data sheet make their product on 1 (the book and the
    // calendar placed by hand); the calendar's theme sheet goes on to the
    // data sheet on 1; the cut sheet's makes the print album's project on 1.
    void _makeNewBookComplete(NSWindow *sheet, NSInteger returnCode, void *contextInfo) override;
    void _getNewCalendarSettings(NSWindow *sheet, NSInteger returnCode, void *contextInfo) override;
    void _makeNewCutSheetComplete(NSWindow *sheet, NSInteger returnCode, void *contextInfo);
    // The completions that make the product (the context is the name):
    // books and calendars on -1 (laid out by the product) or 1 (placed by
    // hand), answering the product (nil for any other code); cards, cut
    // sheets and themed slideshows whatever the code.
    Album *_makeNewBookWithFlow(NSWindow *sheet, NSInteger returnCode, void *contextInfo);
    Album *_makeNewCalendarWithFlow(NSWindow *sheet, NSInteger returnCode, void *contextInfo);
    void _makeNewCardWithFlow(NSWindow *sheet, NSInteger returnCode, void *contextInfo);
    void _makeNewCutSheetWithFlow(NSWindow *sheet, NSInteger returnCode, void *contextInfo);
    void _makeNewThemedSlideshowWithFlow(NSWindow *sheet, NSInteger returnCode, void *contextInfo);
    // A product album of the kind holding the photos, named (the album's
    // suggestion when nil or empty) and chosen; the caller holds the write
    // transaction.
    Album *CreateBookFromSelection(const KRPhotoList *photos, Album *album, const Ref<NSString> &name);
    Album *CreateCalendarFromSelection(const KRPhotoList *photos, Album *album, const Ref<NSString> &name);
    Album *CreateCardFromSelection(const KRPhotoList *photos, Album *album, const Ref<NSString> &name);
    Album *CreateThemedSlideshowFromSelection(const KRPhotoList *photos, Album *album, const Ref<NSString> &name);
    Album *CreateCutSheetFromSelection(const KRPhotoList *photos, Album *album, const Ref<NSString> &name);
    // A book of the chosen photos, or the album's visible ones.
    Album *CreateBookFromCurrentSelection(Album *album, const Ref<NSString> &name);
    // A saved slideshow of the chosen photos or the album's visible ones
    // (with useSelection false, empty), an undoable step.
    void CreateSlideshowFromCurrentSelection(Album *album, const Ref<NSString> &name);
    void CreateSlideshow(Album *album, bool useSelection, const Ref<NSString> &name);
    // The chosen people's names, else the album's, in the slideshow format
    // ("UntitledSlideshow" without either), unique among the albums.
    Ref<NSString> getSuggestedSlideshowName(Album *album);
    // The unique form of "UntitledAlbum".
    Ref<NSString> GetSuggestedAlbumName(const id &ignored);
    // The sheets end here and go on to the completion they were begun with.
    void modalDidEnd(SEL didEndSelector, NSObject *sheet, NSInteger returnCode, void *contextInfo) override;
    // The product commands' menu answers: not while a sheet is open, and
    // print products only with a print project controller (false for other
    // actions, with `handled` left false).
    bool validateProductCommand(NSMenuItem *item, bool &handled);
    // An open theme sheet of a product ends as cancelled (the window is going).
    void closeProductSheet();
    // The name the window holds for the open theme sheet (nil once used).
    NSString *pendingProductName() const { return mProductName.get(); }

private:
    // Begins the panel as a sheet on the window, the held name as context.
    void beginProductSheet(NSPanel *panel, SEL completion, const Ref<NSString> &name);
    Album *createProduct(const KRPhotoList *photos, const Ref<NSString> &name, int type);
    Album *makeProductWithFlow(NSWindow *sheet, NSInteger returnCode, void *contextInfo, bool calendar);
    // Makes the product, its project set as the flow asks, the photos added.
    Album *fillNewProduct(const KRPhotoList *photos, const Ref<NSString> &name, bool placard,
                          Album *(ArchiveController::*create)(const KRPhotoList *, Album *, const Ref<NSString> &));
    void makeFlowedSheetProduct(NSWindow *sheet, void *contextInfo, bool themedSlideshow);
    // The name a completion with flow was given; the window lets go of it.
    Ref<NSString> takeProductName(void *contextInfo);
    Ref<KRViewController> _bookController;
    Ref<NSString> mProductName;
    KRWeak<NSWindow> mProductSheet;  // the theme sheet begun last
    // ---- end of print products and slideshows

public:
    // ---- Instant slideshows (ArchiveSlideshows.cpp)
    // The slideshow player the program installed (nil: nothing is played).
    KRXylaraController *xylaraController();
    // Plays the chosen photos (or the shown album's): remotely when the mode
    // has the bit 2, else full screen, titled by the album, or by the first
    // photo's event in the events; not while an import runs (an alert says so).
    // A print project is played by the print project editor, with the mode
    // and the screen's index.
    void showSlides(const id &sender, int mode, int displayIndex);
    // A slideshow document of what is shown: a slideshow album's saved
    // show; else a new show of the instant slideshow's photos, titled by
    // them (or the album's name; the first photo's event in the events), its
    // settings the album's, the event's or the shown person's. Nil without
    // photos or without the program's slideshow documents.
    id slideshowForCurrentAlbum();

private:
    // The photos of an instant slideshow (the caller deletes the list).
    KRPhotoList *instantSlideshowPhotos();
    // ---- end of instant slideshows

public:
    // ---- Batch changes of the chosen photos (ArchiveRevertCommands.cpp).
    // Back to the originals, asked first (a pending adjustment of the edit
    // mode is only reset); the wording says revert when some photo has
    // changes, reprocess otherwise. Over the full-screen editor the question
    // stays just below the menu bar.
    void revertImage(const id &sender);
    void _revertImageSheetCompleted(NSWindow *sheet, NSInteger code, void *contextInfo);
    void performRevert() override;
    void _performRevert();
    // Rebuilt from their RAW source files, asked first.
    void reprocessRAW(const id &sender);
    void _performReprocessRAW();
    // Their faces are looked for again, thoroughly, by the library's face detector.
    void redetectFaces(const id &sender);
    void _performFaceDetection();
    // Their positions read again from their files (source first, then the
    // full-size file); a photo given one waits for its place names.
    void reprocessLocation(const id &sender);

private:
    EditMgr *shownEditMode();
    bool confirmBatchChange(const Ref<NSString> &title, const Ref<NSString> &message, bool keepInFront);
    // Reverts (or reprocesses) the chosen photos with a progress sheet for
    // more than one; the undo stack starts afresh.
    void runBatchChange(bool revert);
    // ---- end of batch changes

public:
    // ---- Slideshows played from outside the window (ArchiveSlideshowRemote.cpp):
    // scripts and the video chat's auxiliary output. This window has no
    // slideshow mode of its own: no slideshow is ever shown or open in it,
    // so the commands that steer a playing one find none and change nothing.
    // Plays the selection's slideshow: the mode has bit 1 when a script
    // started it and bit 2 for the video chat's theatre (the remote screen).
    void playCurrentSlideshowFromZentascript(bool fromScript, int displayIndex, bool parlo);
    // The slideshow editor the program gave the window is open; the
    // commands steer it only then.
    bool slideshowIsPlaying() const;
    void pauseCurrentSlideshow();
    void playCurrentSlideshow();
    void nextSlideCurrentSlideshow();
    void previousSlideCurrentSlideshow();
    void endCurrentSlideshow();
    // The auxiliary video output's controller (nil while the program
    // installs no output).
    id slideshowAuxVideoController() const;
    // The album of the key in this window's album manager (null when none).
    Album *albumWithKey(uint32_t key);
    // The events mode (made when needed) takes the selection.
    void installSelectionInEventView(KRSelectionList *selection);

private:
    std::unique_ptr<ArchiveAuxVideoOutput> mSlideshowAuxVideoController;
    // ---- end of slideshows played from outside

public:
    // ---- What scripts ask of the window (ArchiveScripting.cpp).
    // A new album of the name at the end of the library's albums, neither
    // chosen nor being renamed; nil for a nil or empty name.
    Album *makeNewAlbumForZentaScript(const Ref<NSString> &name);
    // The library's keywords.
    std::vector<DBKeywordEntry> keywordsForZentaScript();
    // A keyword the library knows goes onto each chosen photo (those of
    // chosen events and people too) that lacks it; an unknown one changes
    // nothing. Spoken commands use it too.
    void assignKeywordForZentaScript(const Ref<NSString> &text);
    // The enhance effect on the selection.
    void enhanceForZentaScript();
    // The container album (when it is not the current one by name) is
    // chosen, then the objects: photos of the shown album, or albums in the
    // source list (nothing when the first has no row).
    void selectAllForZentaScript(const Ref<NSArray> &objects, const id &container);
    // The view shown, as a four-character code: 'orga' the photo display,
    // 'edit' the edit mode, 'book' the print project editor, 0 any other.
    uint32_t aeView();
    // The window comes out of the Dock; then, for an album of the library's
    // own kinds, 'edit' edits, 'evts' shows the events and any other code
    // the photo display.
    void setAeView(uint32_t code);
    // ---- end of what scripts ask

public:
    // ---- The new-object sheet (ArchiveNewObjectSheet.cpp): what to make
    // and under which name. Nothing of the window opens it; the new-album
    // sheet serves the window's own commands.
    // The open sheet's context: the kind whose suggestion the name field
    // shows, and whether a new album takes the chosen photos.
    struct CreateNewObjectData {
        uint32_t objectType;
        uint8_t fromSelection;
    };
    // Opens the sheet on the window with the album kind chosen and its
    // suggested name; the book, slideshow, calendar and card kinds are
    // enabled as their commands validate. One sheet at a time.
    void AskUserForNewObject(bool fromSelection);
    void ChangeNewObjectPopup(const id &sender);
    // End the sheet with 1 (OK) or 0 (Cancel).
    void HitNewObjectPanelOK(const id &sender);
    void HitNewObjectPanelCancel(const id &sender);
    // The name field takes the chosen kind's suggestion, unless (without
    // force) the user typed a name of their own.
    void UpdateNewObjectPanelName(CreateNewObjectData *context, bool forceUpdate);
    // The sheet's end: on 1 the chosen kind is made under the typed name (a
    // name the album manager would change is refused with an alert); the
    // context is freed whatever the code.
    void NewObjectPanelCompleted(NSWindow *sheet, NSInteger returnCode, void *contextInfo);
    // A kind's suggested name: the chosen event's in the kind's format,
    // else the current album's suggestion for the kind; nil for other kinds.
    Ref<NSString> GetSuggestedObjectName(NSInteger kind);
    // The sheet and its controls, made on first use.
    NSPanel *newAlbumPanel();
    NSPopUpButton *newObjectPopup() const { return mNewObjectPopup.get(); }
    NSTextField *newAlbumName() const { return mNewAlbumName.get(); }
    NSButton *newAlbumOKButton() const { return mNewAlbumOKButton.get(); }
    // The context of the open sheet (null while none is open).
    static CreateNewObjectData *pendingNewObjectContext() { return sNewObjectContext; }
    // This window's smart-album editor, made on first use and kept: the
    // window's smart-album commands open it as their sheet.
    SmartAlbumInfo *smartAlbumInfo();

private:
    Ref<SmartAlbumInfo> mSmartAlbumInfo;
    Ref<NSPanel> mNewAlbumPanel;
    Ref<NSTextField> mNewAlbumName;
    Ref<NSButton> mNewAlbumOKButton;
    Ref<NSPopUpButton> mNewObjectPopup;
    static inline CreateNewObjectData *sNewObjectContext = nullptr;
    // ---- end of the new-object sheet

public:
    // ---- Sending to the disc-authoring application (ArchiveDiscSend.cpp).
    // The chosen photos go as the current album (one chosen photo: after a
    // warning, alone to each chosen album or as its whole album); nothing
    // chosen: each chosen album with its visible photos. Each album's image
    // paths and "KestroKey:" keys go to the script's "send_images"; a photo
    // without an image file, or a script that does not load, sends nothing.
    void sendToDiscora(const id &sender);
    // Runs the handlers per album (a slideshow, or a print product in the
    // print project editor, ends the loop); answers the last failing call's
    // error dictionary, or nil.
    Ref<NSDictionary> _sendToDiscoraDuring(const Ref<NSArray> &albums, const Ref<NSDictionary> &dictionary,
                                           NSZentaScript *script, ProgressController *progress);
    // Logs a script error other than a cancel (-128); answers whether it did.
    bool _sendToDiscoraHandler(const Ref<NSDictionary> &error);
    // Slideshows and print products are not sent here.
    bool _sendSlideshowAlbumToDiscora(Album *, ProgressController *) { return false; }
    bool _sendBookAlbumToDiscora(Album *, ProgressController *) { return false; }
    // "send_slideshow" with the name and path; the error dictionary or nil.
    Ref<NSDictionary> _sendSlideshowToDiscoraDuring(const Ref<NSString> &name, const Ref<NSString> &path,
                                                    NSZentaScript *script);

private:
    // What a send's dictionary holds per album beside the image paths
    // (under the album's name): keys ("___KEYS"), thumbnails ("_thumbs"),
    // captions ("_descs"), comments ("_comments"); movies may go as their
    // original files.
    struct SendEntryKinds {
        bool keys = false, thumbnails = false, captions = false, comments = false, moviesAsOriginals = false;
    };
    // With selected photos every album sends those, else its visible ones.
    bool collectSendEntries(const AVAlbums &albums, KRPhotoList *selected, int32_t expected,
                            ProgressController *progress, NSMutableDictionary *dictionary, const SendEntryKinds &kinds);
    Ref<NSDictionary> sendAlbumImagesToDiscora(Album *album, const Ref<NSDictionary> &dictionary,
                                               NSZentaScript *script, Ref<NSDictionary> error);
    // The name a send gives the part of an album's paths: the chosen
    // event's product name, else the album's, else the generic name; parts
    // after the first are numbered ("-1", "-2"...).
    Ref<NSString> sendPartName(const Ref<NSString> &albumName, NSUInteger part);
    // ---- end of sending to the disc-authoring application

public:
    // ---- Sending photos to the web-site authoring application
    // (ArchiveWebSend.cpp). The chosen photos go as the current album (none
    // chosen: each chosen album with its visible photos, or the current
    // album's when it stands for another); more than 500 are refused with
    // an alert, and a blog entry of more than 3 asks first. A photo without
    // an image or thumbnail file, or a script that does not load, sends
    // nothing. A menu item of tag 100 sends nothing.
    void sendToSabrix(const id &sender);
    void sendToSabrixBlog(const id &sender);
    // The script-running halves: one "send_images" call per path list
    // (a slideshow album ends the loop); the last failing call's error, or nil.
    Ref<NSDictionary> _sendToSabrixDuring(const Ref<NSArray> &albums, const Ref<NSDictionary> &dictionary,
                                          NSZentaScript *script, ProgressController *progress);
    Ref<NSDictionary> _sendToSabrixBlogDuring(const Ref<NSArray> &albums, const Ref<NSDictionary> &dictionary,
                                              NSZentaScript *script, ProgressController *progress);

private:
    void sendToWebApplication(bool blog);
    void runWebSendScript(bool blog, const AVAlbums &albums, const Ref<NSMutableDictionary> &dictionary,
                          ProgressController *progress, KRPhotoList *sent);
    Ref<NSDictionary> sendToWebDuring(bool blog, const Ref<NSArray> &albums, const Ref<NSDictionary> &dictionary,
                                      NSZentaScript *script, ProgressController *progress);
    // ---- end of sending to the web-site authoring application

public:
    // ---- The desktop command (ArchiveDesktop.cpp). One chosen photo becomes
    // the desktop picture; several (none: the shown album's visible ones)
    // are linked in the library's "KestroSelection" folder, whose slide show
    // becomes the desktop's and the lock screen's picture. Without a
    // writable desktop setting it beeps.
    void showDesktop(const id &sender);
    // The desktop's picture: the file, or the slide show of the folder.
    void _setDesktopPath(const Ref<NSString> &path, bool isFolder);
    // The lock screen shows the folder's slide show.
    void _setScreenSaverPreferencesForPath(const Ref<NSString> &folder);
    // Empties the folder of its links and links the chosen photos in it
    // (a name equal to lastName gets "-changed"; a taken name a counter),
    // then writes its slide show; false when the folder could not be used.
    bool _createLinksFromSelectionInDirectory(const Ref<NSString> &folder, const Ref<NSString> &lastName);
    // ---- end of the desktop command

public:
    // ---- Mailing the chosen photos and showing their files in the file
    // manager (ArchiveRevealAndMail.cpp).
    // The chosen photos (movies and invisible ones left out) through the
    // document's mail options, then "mail_images" with the subject, the
    // address, the count, the copies' paths, captions and comments.
    void showMail(const id &sender);
    // Runs "mail_images": the compiled script of the path when one loads,
    // else the desktop's mail composer ("xdg-email", with one attachment
    // per path); answers the error (nil when none).
    Ref<NSDictionary> _showMailDuring(const Ref<NSArray> &arguments, const Ref<NSString> &scriptPath);
    void _showMailDuring(const Ref<NSString> &scriptPath, const Ref<NSArray> &arguments) override;
    // NO without an error or for a cancel (-128); otherwise logs it and answers YES.
    bool _showMailHandler(const Ref<NSDictionary> &error);
    Ref<NSString> addressForEmail() override;
    // The chosen photos' files (or their originals) shown in the file
    // manager, one window per folder.
    void revealInFiledesk(const id &sender);
    void revealOriginalInFiledesk(const id &sender);
    // The path shown for the first chosen photo, or for one photo (nil: none).
    Ref<NSString> _pathForRevealInFiledesk();
    Ref<NSString> _pathForRevealOriginalInFiledesk();
    static Ref<NSString> _pathForRevealInFiledesk(KRPhotoInfo *photo);
    static Ref<NSString> _pathForRevealOriginalInFiledesk(KRPhotoInfo *photo);
    // Folder path -> array of file names: one "ShowItems" request of the
    // session bus's file manager per folder; answers how many were
    // accepted (nil when none could be sent).
    id _selectInFiledesk(const Ref<NSDictionary> &filesByFolder);

private:
    void revealWithRule(Ref<NSString> (*rule)(KRPhotoInfo *));
    Ref<NSString> firstChosenPath(Ref<NSString> (*rule)(KRPhotoInfo *));
    // ---- end of mail and the file manager

public:
    // ---- Preferences and idle members (ArchivePreferences.cpp)
    // The rotate button's direction ("RotateClockwise") and the albums'
    // process-wide show-user-hidden and hide-imported switches
    // ("ShowUserHidden", "HideImportedPhotos"); read at activation and on
    // "UserDefaultsChanged".
    void _loadPreferences(NSNotification *notification);
    // The main area's installed display (as currentDisplay).
    KRViewController *displayView() { return currentDisplay(); }
    // No slideshow plays remotely here and the shared library's data
    // notices change nothing in this window.
    bool drawRemoteSlideshowInPixelBuffer(void *) { return false; }
    void setupSongForRemote(const id &) {}
    id currentSlideshowSong() { return nullptr; }
    void playSlideshowSong() {}
    void _dpapItemDataUpdateDidEnd(NSNotification *) {}
    void _dpapItemDataUpdateWillBegin(NSNotification *) {}
    void _slideshowStarting(NSNotification *) {}
    void playXylaraAction(const id &) {}

private:
    void observePreferences();
    // ---- end of preferences and idle members

public:
    // ---- Views moved out of sight (ArchiveHiddenElements.cpp): hiding
    // moves a shown view 100 points down, showing moves a hidden one back;
    // either again changes nothing.
    void _hideElement(NSView *view);
    void _showElement(NSView *view);
    bool isElementHidden(NSView *view) const;

private:
    std::vector<KRWeak<NSView>> mHiddenElements;
    // ---- end of views moved out of sight

public:
    // ---- Printing, page commands, slideshow titles and spoken commands
    // (ArchivePrintEntry.cpp, ArchiveSlideshowTitles.cpp,
    // ArchiveSpokenCommands.cpp).
    // Without a cut-sheet theme an alert says so; over the print project
    // editor the editor prints; otherwise (the edit mode's pending changes
    // committed first) a new print project of the selection.
    void printDocument(const id &sender) override;
    // Handed to the print project editor.
    void selectPageType(const id &sender);
    void selectPageDesign(const id &sender);
    // The review controller is let go.
    void exitingReview(const id &sender);
    NSObject *reviewController() const { return mReviewController.get(); }
    void setReviewController(NSObject *controller) { mReviewController = controller; }
    // In the places view the most specific place all the photos share (two
    // or more countries in the places formats); in a person's album the
    // people's names; else the chosen people's names (nil for none).
    Ref<NSString> descriptiveTitleStringForPhotos(const KRPhotoList *photos, const KRSelectionList *selection);
    // The recognizer's spoken commands: steps through the photos, ratings
    // and the four keywords; any other command is ignored.
    void speechRecognizer(NSSpeechRecognizer *recognizer, const Ref<NSString> &command) override;

    // ---- Publishing (ArchivePublishing.cpp). The chosen photos of the
    // shown album (with those of chosen events and people, visible ones
    // only, movies only where the service takes them) go to the service's
    // settings sheet, forcing a new login while the option key is down
    // (never for embedded publishing). Their title: the one chosen person's
    // name in the People album; in the library's own views the first
    // photo's event; else the album's "AlbumPublishTitleOverride", its name
    // or "UntitledAlbum". Answers the plug-in, or null without one.
    AlbumPublishPlugin *publishNetAlbumsToService(const id &sender, const Ref<NSString> &serviceKey,
                                                  const id &embedded);
    // The maker's gallery; an album shown as a photo feed stops the feed instead.
    void publishNetAlbums(const id &sender);
    void publishFBNetAlbums(const id &sender);
    void publishFlickrNetAlbums(const id &sender);
    void publishSmugMugNetAlbums(const id &sender);
    // A published album's settings sheet / announcement mail (nothing for other albums).
    void publishSettings(const id &sender);
    void publishAnnounce(const id &sender);
    // The full-size pictures of shared-library photos (none given: the shown
    // album's visible photos) are fetched now, waiting for them.
    void assureDPAPHiResImages(KRPhotoList *photos);

    // The network service entry points: the sender's tag goes to
    // invokeNetServiceWithTag; no service is reachable from this window, so
    // the tagged call, ordering prints, publishing slides and buying a book
    // change nothing, and no space is estimated or available ahead of
    // publishing.
    void invokeNetService(const id &sender);
    void invokeNetServiceWithTag(int) {}
    void orderPrints(const id &) {}
    void publishNetSlides(const id &) {}
    void purchaseBook(const id &, const Ref<NSString> &, const id &) override {}
    uint64_t _preflightPublishSpaceEstimated() const { return 0; }
    uint64_t _preflightPublishSpaceAvailable() const { return 0; }

private:
    AlbumPublication *representedPublishedAlbum();
    Ref<NSObject> mReviewController;
    // ---- end of printing, slideshow titles and spoken commands

public:
    // ---- Backups, the eject button, the inspectors and the places sheet
    // (ArchiveBackupAndEject.cpp).
    // The backup browser comes up for the library (unless one is open).
    void showBackups(const id &sender);
    // Asks, in a sheet on the window over the photo browser, whether the
    // whole library is restored from the snapshot (a file URL of its library
    // folder). A snapshot of the current kind offers a restore without
    // re-importing too; Return never restores with re-import: it picks that
    // second restore, or Cancel when there is none.
    void restoreFullBackupFromSnapshotURL(const Ref<NSURL> &url);
    // The sheet's end: 1 (restore, re-importing) or -1 (restore without)
    // records the restore in the defaults and hands over to a new copy of
    // the program; 0 changes nothing. The context is the sheet's URL.
    void _retrovoRestoreSheetEnded(NSWindow *sheet, NSInteger returnCode, void *contextInfo);
    // The source list's eject button, by the shown album's eject action
    // (plain) or alternate action (with Option): its album manager ejects
    // it (1, 2), it ejects itself (3, 4, plain only), a published album's
    // page opens (5, alternate only); anything else moves the disc drives.
    void ejectAction(const id &sender);
    void altEjectAction(const id &sender);
    // The drives: the first one with a blank disc ejects it; else every open
    // tray closes; else every empty drive opens its tray.
    static void ejectOrMoveDiscTrays();
    // No other inspector and no keyword inspector open from this window.
    void showOtherInspector(const id &sender);
    void showKeywordInspector(const id &sender);
    // The places manager's sheet over the library's saved places.
    void showUserPlaces(const id &sender);
    // The disc burning controller (the window makes none).
    NSObject *burnController() const { return mBurnController.get(); }
    // The export panel for the window's library. A print product shown in
    // the print project editor exports the editor's slideshow instead; from
    // edit mode an album that is neither a slideshow nor a print product is
    // shown in the photo browser first.
    void showExporter(const id &sender);
    // The keyword window comes to the front.
    void showKeywords(const id &sender);
    // The import panel for files and folders to import into the library.
    void importFiles(const id &sender);

private:
    Ref<NSObject> mBurnController;
    // ---- end of backups, the eject button, the inspectors and the places sheet
};

// Launches the web-site authoring application; NO when it is not found.
bool LaunchSitevaApplication();
