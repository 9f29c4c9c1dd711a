// KRBookController: the controller of the print project editor. It shows
// the project of the current print-project album page by page, keeps the
// current page, and makes every edit undoable by recording what the edit is
// about to change (the whole project or one page) with the undo manager of
// the window that shows its book view.
//
// The project belongs to its album; the controller only refers to it (the
// reference clears itself when the project goes, and the project's
// "BookWillBeRemoved" makes the controller let go of it at once).
#pragma once

#include "Book/Editor/BookSlideDelegate.h"
#include "Book/Editor/KRLocalCalendarTableController.h"
#include "Book/Editor/Views/KRBookInspector.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Editor/Views/KRPageThumbView.h"
#include "Book/Editor/Views/KRUnplacedPhotoView.h"
#include "Book/Project/KRPage.h"
#include "Location/BookMapServices.h"
#include "Location/KRMapElementHUDController.h"
#include "Book/Theme/KRTemplateDataInspector.h"
#include "images/KROnscreenImageMgr.h"
#include "platform/AppKit/NSImageView.h"
#include "ui/controls/ProgressController.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSPopUpButton.h"
#include "platform/AppKit/NSSlider.h"
#include "platform/AppKit/NSStepper.h"
#include "platform/AppKit/NSTabView.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/AppKit/NSImageView.h"
#include "platform/AppKit/NSMatrix.h"
#include "platform/AppKit/NSPanel.h"
#include "platform/AppKit/NSPopUpButton.h"
#include "platform/AppKit/NSTableView.h"
#include "ui/controls/SmallViews.h"
#include "platform/Foundation/KRWeak.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSTimer.h"
#include "ui/controls/ArchiveModes.h"
#include "ui/controls/KRToolbarItem.h"
#include "ui/controls/KRViewController.h"
#include "ui/hud/widgets/HUDSliders.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class BookAlbum;
class ImageDB;
class KRBook;
class KRTemplate;
class PrintAlbum;
class KRBookView;
class KRImageElement;
class KRPageElement;
class KRMapElement;
class NSPopUpButton;
class KRPage;
class NSButton;
class NSMenu;
class NSPanel;
class NSTextField;
class NSNotification;
class CIImage;
class NSImageView;
class NSScrollView;
class CachedBundle;
class DividedTableView;
class KRPhotoInfo;
class KRTemplateDataInspector;
class NSImage;
class NSImageView;
class NSMatrix;
class NSMenuItem;
class NSTableColumn;
class NSTableView;
class NSUndoManager;
class NSStepper;
class NSTabView;
class NSTabViewItem;
class NSTableView;
class KRLocalCalendarTableController;
class NSImageView;
class BookPrinter;
class BookPrinterPreset;
class KRBookPreviewController;
class KRPhotoList;
class PLHolder;

inline constexpr NSStringConstant BookWillBeRemoved{"BookWillBeRemoved"};

class KRBookController : public KRViewController,
                         public KRImageMgrDelegate,
                         public NSMenuValidation,
                         public BookMapEditor,
                         public ArchivePrintProjectMode,
                         public BookSlideDelegate {
    KR_DECLARE_CLASS(KRBookController, KRViewController)
public:
    // The kinds of print project.
    enum ProductType : int { kBookProduct = 0, kCalendarProduct = 1, kCardProduct = 2, kSlideshowProduct = 3,
                             kCutSheetProduct = 4 };
    // The kind of a new project on the theme, by its product type (a book for none).
    static int productKindOfTheme(KRTemplate *theme);

    KRBookController();
    ~KRBookController() override;

    // ---- Class-wide settings the project model reads
    // Pages turn (width and height exchanged, elements turned) only while on; off at start.
    static bool autoPageRotationEnabled();
    static void setAutoPageRotationEnabled(bool flag);
    // The printable rectangle of a sheet of that size on the current printer;
    // the whole sheet while no printer is chosen.
    static NSRect printAreaOfPageWithSize(NSSize size);

    // Size of the page-design icons, set by the layout's set-up.
    static NSSize pageDesignIconSize();
    // The shared image manager of the editors: made by the first set-up, nil before.
    static KROnscreenImageMgr *imageMgr();
    // Held by every editor while it rebuilds or zooms its views; made on first use.
    static std::recursive_mutex &viewLock();
    // The second image manager of the editors (the cut-sheet preview's): made
    // on first use with its loader and receivers, not linked to a library.
    static KROnscreenImageMgr *secondaryImageMgr();
    // The cut-sheet settings every editor shares: sheet size, photo rectangle, photo layout (1 at start).
    // A zero, negative or non-finite size or rectangle is ignored.
    static NSSize cutSheetPaperSize();
    static void setCutSheetPaperSize(NSSize size);
    static NSRect cutSheetPhotoRect();
    static void setCutSheetPhotoRect(NSRect rect);
    static int cutSheetPhotoLayout();
    static void setCutSheetPhotoLayout(int layout);

    // ---- Set-up and loading of the current album's project
    // Makes the shared image manager when there is none, linked to the library.
    void _setup() override;
    // The main window's current album when it is a book album, else nil.
    BookAlbum *album() const;
    AlbumInterface *currentAlbum() override;
    // ---- The shared image manager's news (KRBookImageCallbacks.cpp)
    // A photo arrived: the project view draws again, the inspector's pictures too.
    void loadedImage(KRFileImage *image, KRPhotoInfo *photo) override;
    void loadedFullResImage(KRFileImage *image, KRPhotoInfo *photo) override;
    // A photo turned: both managers forget its pictures; the first frame that
    // holds it takes it again when the theme can keep its page, else the page
    // is laid out anew; on a card's first page the card's best theme for the
    // photo takes over.
    void imageRotated(KRFileImage *image, KRPhotoInfo *photo) override;
    // The shelf's placard size and pin, under "BookThumbSize" and "BookThumbSizePinned".
    float placardSizePreference() override;
    void setPlacardSizePreference(float size) override;
    bool placardSizePinnedPreference() override;
    void setPlacardSizePinnedPreference(bool pinned) override;
    // The shelf keeps its size as the editor's area grows or shrinks, the
    // project's pane takes the change; only its divider resizes it.
    bool splitViewResizeSubviewsWithOldSize(NSSplitView *splitView, NSSize oldSize) override;
    // The main window's library; nil without one.
    ImageDB *db() const;
    KRTemplate *bookTemplate() const;
    // The name of the project's album.
    Ref<NSString> title() const;
    NSUInteger pageCount() const;
    virtual bool isThemePreviewController() const { return false; }
    // A new template of the choice in the theme panel last prepared or
    // answered; nil while none is.
    virtual Ref<KRTemplate> selectedTheme();
    // Debugging commands: the main window shows the library album and the
    // album shown before is marked for saving; the second then waits (the
    // interface does not answer meanwhile) and has the album store and let go
    // of its project.
    static constexpr std::chrono::seconds kForcedPurgeDelay{10};
    void triggerWriteAndDeleteBook(const id &sender);
    void triggerWriteAndPurgeBook(const id &sender);
    // A new album without a project takes its kind: print albums cut sheets,
    // others the kind of the chosen theme.
    void loadCurrentBookProductType() override;
    // Loads and shows the current album's project (making one for a new
    // album); false when the album has no valid theme.
    bool loadCurrentBook() override;
    bool hasCutSheetThemes() override;
    bool hasPrintThemes() override;
    BookProject *heldProject() override;
    // The project made anew from its album's photos on its theme with the
    // shared cut-sheet settings (several pages to a sheet when they ask so).
    virtual void recreateBook(bool unused);
    // The chosen theme, sheet size and photo rectangle go into the album.
    void setPrintAlbumInfo(PrintAlbum *album);

    // ---- Layout "BookDisplay"
    void _loadNib() override;
    // Completes what the layout cannot hold: the product views, the debugging
    // menu items, the shelf buttons' frames.
    void awakeFromNib() override;
    // The editor this one serves: itself, unless it is a preview editor.
    KRBookController *mainController() const { return mMainController.get(); }
    void setMainController(KRBookController *controller) { mMainController = controller; }
    bool bookInterfaceDidLoad() const { return mBookInterfaceDidLoad; }
    NSMenu *bookContextualMenu() const { return mBookContextualMenu.get(); }
    NSMenu *cardContextualMenu() const { return mCardContextualMenu.get(); }
    // The parents of the shelves: books and cut sheets, the calendar side bar, cards.
    NSView *shelfParentView() const { return mShelfParentView; }
    NSView *sidebarParentView() const { return mSidebarParentView; }
    NSView *cardShelfParentView() const { return mCardShelfParentView; }

    // ---- Book views
    // The product view that shows the page (a project that is not double-sided
    // falls back to the single-page style).
    KRBookView *bookViewForPage(KRPage *page);
    // Makes the view the one in the scroll view.
    void _installBookView(KRBookView *view);
    NSScrollView *bookScrollView() const { return mBookScrollView; }
    // 0 full spread, 1 single page; cut sheets always show single pages.
    int viewStyle() const;
    // Stores the style and tells the installed view; the view stays.
    void setViewStyle(int style);
    // Spreads (double-sided projects only) or single pages: the view of the
    // current page is installed anew, unzoomed.
    void selectFullSpreadView(const id &sender);
    void selectSinglePageView(const id &sender);
    // The installed view shows the current page and selection again.
    void rebuildView(const id &sender);

    // ---- Hooks of the main window
    void viewWasInstalled() override;
    void viewWasRemoved() override;
    void currentAlbumWillSwitch(Album *album) override;

    // ---- The project and its current page
    virtual KRBook *book() const;
    // Refers to the project (not owned) and listens for its removal while it is held.
    virtual void setBook(KRBook *book);
    KRPage *currentPage() const { return mCurrentPage.get(); }
    // Makes the page current (retained). Unless forced, the same page changes nothing.
    void setCurrentPage(KRPage *page, bool force, bool notify);
    int productType() const { return mProductType; }
    void setProductType(int type) override { mProductType = type; }
    // The product view in the scroll view (not owned).
    KRBookView *bookView() const { return mInstalledBookView.get(); }
    void setInstalledBookView(KRBookView *view) { mInstalledBookView = view; }

    // Closes the photo adjustment panel and forgets the project and its
    // current page; with the flag the loading view takes the main area.
    void resetBook(bool showProgress) override;
    // The loading view: a plain book view in place of the main area's
    // children, which are kept and put back by _removeProgress.
    void _installProgress();
    void _removeProgress();
    bool showsLoadingView() const { return !mSavedChildViews.empty(); }
    NSTimer *progressTimer() const { return mProgressTimer.get(); }

    // ---- Undo
    // The undo manager of the window that shows the book view; null without one.
    NSUndoManager *bookUndoManager() const;
    void clearUndoStack();
    // Each records what a command is about to change; call it before changing anything.
    void registerUndoForBookWithActionName(const Ref<NSString> &name);
    void registerUndoForPage(KRPage *page, const Ref<NSString> &name) { registerUndoForPage(page, name, false); }
    void registerUndoForPage(KRPage *page, const Ref<NSString> &name, bool isImageAdjustment);
    // Performed by the undo manager: each restores its entry and records the
    // state it replaces, so that redo runs the same way. An entry recorded
    // on another project, or before the project's pages were rebuilt, is
    // dropped without touching anything.
    void undoBookChange(const id &entry);
    void undoPageChange(const id &entry);
    // Before photos leave the project's album: undo puts them back (and the
    // project as it stands now), redo takes them out again. The entry keeps
    // a copy of the list.
    void registerUndoForRemovePhotosFromAlbum(const KRPhotoList *photos);
    void undoRemovePhotosFromAlbum(const id &entry);
    // The project's pages were made anew (a new theme, new sheets): page
    // numbers of earlier entries mean other pages now, so they all go.
    void bookPagesWereRebuilt();
    // Registration on or off for every editor (a command that makes one step
    // of several registering ones turns it off meanwhile).
    static bool undoRegistrationEnabled();
    static void setUndoRegistrationEnabled(bool flag);

    // ---- Photo adjustments on pages: the adjustment panel's target. Each value
    // goes, as the panel gives it, to every selected element's photo on the
    // current page, after a page undo entry that selects the photo again.
    void onExposureChanged(float value);
    void onContrastChanged(float value);
    void onDefinitionChanged(float value);
    void onHighlightsChanged(float value);
    void onShadowsChanged(float value);
    void onSaturationChanged(float value);
    void onVibrancyChanged(float value);
    void onTemperatureChanged(float value);
    void onTintChanged(float value);
    void onSharpnessChanged(float value);
    void onNoiseChanged(float value);
    // The frames' transparency slider: the frames take 1 minus its second knob's value as alpha.
    void onAlphaChanged(float secondSliderValue);
    // The same from the background photo HUD (an ImageSlider): its second knob's value.
    void onAlphaChanged(const id &sender);
    void onSaturationVibrancyToggle(float value, bool useVibrancy);
    // The effect menu (the sender or its chosen item carries the tag, 0 none, 1-8 the effects).
    void applyImageEffect(const id &sender);
    // Effect buttons 0, 1, 2: black and white, sepia, antique.
    int effectsViewButtonLevel(int button);
    void effectsViewButton0Action(const id &sender);
    void effectsViewButton1Action(const id &sender);
    void effectsViewButton2Action(const id &sender);
    void resetAdjustmentsWithScreenRefresh(bool refresh);
    void hudSliderMouseDown(const id &sender);
    void hudSliderMouseUp(const id &sender);
    bool hudSliderDragInProgress() const { return mSliderDragInProgress; }
    bool hasImage() const { return true; }
    id smallBlurredImage() const { return nullptr; }
    // Shows the adjustment panel, or closes it when it shows, for a selected
    // element that holds a photo; otherwise nothing but the toolbar.
    void showImageEditControls(const id &sender);
    // The panel takes the selected photo's values (only while it shows).
    void _updateImageEditHUD();
    void _refreshAfterImageAdjustments();
    void _updateEffectsView();
    // The photo of the current page's first selected element; null without one.
    KRImageElement *selectedPhoto() const;
    NSPopUpButton *imageEffectPopup() const { return mImageEffectPopup.get(); }
    void setImageEffectPopup(NSPopUpButton *popup);
    // The frames' transparency slider; it keeps its value while a photo is selected.
    HUDSlider *alphaAdjustmentSlider() const { return mAlphaAdjustmentSlider.get(); }
    void setAlphaAdjustmentSlider(HUDSlider *slider);

    // ---- Selection: the current page's selected elements
    // A new list (the caller deletes it) of the photos of the selected
    // elements that hold one, in selection order; built once until clearSelection.
    KRSelectionList *retrieveSelection() override;
    // The main window's status line: the album's photo count and the editor's selected photos.
    Ref<NSString> updateStatus() override;
    // The editor's selection is the page's: nothing is installed from outside.
    void installSelection(KRSelectionList *) override {}
    void setCurrentPhoto(KRPhotoInfo *, Album *) override {}
    // The page views call it after the element selection changed.
    void selectionChanged(bool notify);
    // The photo-adjustment toolbar item, enabled while the first selected element holds a photo.
    void setElementAdjustToolbarItem(const Ref<KRToolbarItem> &item) { mElementAdjustToolbarItem = item; }
    void _updateToolbarUI();
    // Frees the cached selection; with the flag the toolbar follows.
    void clearSelection(bool updateToolbar);
    // Editors and HUD go, the page's selection is emptied and redrawn.
    void clearPageSelection();
    void clearUnplacedPhotosSelection();
    // The photo shelf's selected photos leave the project's album, in one undo step.
    void removeSelectedUnplacedPhotos();
    void selectAll() override;
    void selectNone() override;

    // ---- Clipboard: the selected elements as a property list of their
    // dictionaries under the plain-string type.
    void copy(const id &sender) override;
    void cut(const id &sender) override;
    void paste(const id &sender) override;
    // The delete command: the selected elements go (their photos back to the
    // unplaced ones), one undo step with the scrap page's.
    void trashAction(const id &sender);
    void deleteSelectedElements() { trashAction(id(this)); }
    // Every text element of the project (with the flag; else those the user
    // must fill) takes the placeholder text: "BookDefaultText", else a
    // pseudo-Latin paragraph, after a string on the pasteboard and a space.
    void fillAllTextFields(const id &sender);
    void fillUserTextFields(const id &sender);
    void runTextFlexer(bool all);
    // Removes the elements of the current page, the branding art only by
    // switching the branding off; the caller registers the undo entry.
    void deleteElements(const std::vector<Ref<KRPageElement>> &elements);

    // ---- Page commands
    // Whether the current page may go: never a card's or a calendar's page,
    // a cover, flap or inside cover; a book keeps at least 20 pages (10
    // single-sided).
    bool canRemovePage() const;
    // The current page goes (one undo step); its neighbour becomes current.
    void removePage(const id &sender);
    // End of the confirmation the delete command shows: return code 1 removes the page.
    void _removePageSheetCompleted(NSInteger returnCode);
    void askToRemovePage();
    // The project's switches, unless the sender is the settings panel's own box.
    void toggleShowPageNumbers(const id &sender);
    void toggleShowCaptions(const id &sender);
    void setSettingsCheckboxes(NSButton *showPageNumbers, NSButton *showCaptions);
    // The maker's logo on or off, unless the sender is the settings panel's box;
    // the page that carries it draws again.
    void toggleIncludeBranding(const id &sender);
    void setIncludeBrandingCheckbox(NSButton *box) { mIncludeBrandingCheckbox = box; }

    // ---- Page structure and autoflow (KRBookAutoflow.cpp)
    // One page (single-page view) or one spread after the current one; at the
    // product's page limit an alert says so and nothing changes.
    void addPage(const id &sender);
    // The sender's state is the project's autoflow switch.
    void autoflowState(const id &sender);
    // Flows the album's photos into the project, asking first where the
    // answer is not given yet (the "do not ask again" boxes keep it).
    void autoflow(const id &sender);
    // The prompts' buttons: each ends its sheet, 1 for its OK button, else 0.
    void handleAutoflowRelayoutPrompt(const id &sender);
    void handleAutoflowAtEndPrompt(const id &sender);
    void handleNoAutoflowPrompt(const id &sender);
    void handleCalendarAutoflowAtEndPrompt(const id &sender);
    // 0 when the sender is titled "Cancel", else 1.
    void handleCalendarAutoflowRelayoutPrompt(const id &sender);
    // Sheet completions.
    void _handleAutoflowRelayoutPrompt(NSInteger returnCode);
    void _handleAutoflowAtEndPrompt(NSInteger returnCode);
    void _handleNoAutoflowPrompt(NSInteger returnCode);
    void _handleAutoflowInfoPrompt(NSInteger returnCode);
    // The at-end sheet as a plain message on the window.
    void showAutoflowInfoPrompt(const Ref<NSString> &message, NSWindow *window);
    // Fits the at-end sheet's message field and the panel to the string.
    void resizeWindow(NSWindow *panel, const Ref<NSString> &string);
    // One undoable flow of the editor's project (methods: 0 relayout, 1 continue,
    // 2 at end, 3 cut sheet, 4 full reflow).
    void _performAutoflow(int method);
    // Flows the album's photos into any project; the editor follows only for its own.
    void _performAutoflowForBook(KRBook *book, int method);
    // Empty holes go where the theme allows, and the unplaced photos flow in
    // from the page of the last photo (one undo step).
    void cleanupBook(const id &sender);
    // The prompts (made with the editor's layout on first use).
    NSPanel *autoflowAtEndPrompt();
    NSPanel *autoflowRelayoutPrompt();
    NSPanel *calendarAutoflowRelayoutPrompt();
    NSButton *autoflowAtEndOK() { autoflowAtEndPrompt(); return mAutoflowAtEndOK.get(); }
    NSButton *autoflowAtEndCancel() { autoflowAtEndPrompt(); return mAutoflowAtEndCancel.get(); }
    NSButton *autoflowAtEndCheckbox() { autoflowAtEndPrompt(); return mAutoflowAtEndCheckbox.get(); }
    NSTextField *autoflowAtEndText() { autoflowAtEndPrompt(); return mAutoflowAtEndText.get(); }
    NSButton *autoflowRelayoutOK() { autoflowAtEndPrompt(); return mAutoflowRelayoutOK.get(); }
    NSButton *autoflowRelayoutCheckbox() { autoflowAtEndPrompt(); return mAutoflowRelayoutCheckbox.get(); }
    NSButton *autoflowRelayoutCancel() { autoflowAtEndPrompt(); return mAutoflowRelayoutCancel.get(); }
    NSTextField *autoflowRelayoutTitle() { autoflowAtEndPrompt(); return mAutoflowRelayoutTitle.get(); }
    NSTextField *autoflowRelayoutMessage() { autoflowAtEndPrompt(); return mAutoflowRelayoutMessage.get(); }
    NSView *autoflowControls() { autoflowAtEndPrompt(); return mAutoflowControls.get(); }
    NSButton *autoflowSwitch() { autoflowAtEndPrompt(); return mAutoflowSwitch.get(); }

    // ---- Arrangement: moving through the pages and changing the selected elements
    // The page skip + 1 places after (before) the current one; past the end
    // the neighbour, without one the current page itself.
    KRPage *nextPage(int skip) const;
    KRPage *previousPage(int skip) const;
    // The neighbouring page or spread becomes current.
    void selectNextPage(const id &sender);
    void selectPreviousPage(const id &sender);
    void moveSelectionToFront(const id &sender);
    void sendSelectionToBack(const id &sender);
    // The sender's value as the distance along one axis.
    void moveElementX(const id &sender);
    void moveElementY(const id &sender);
    void panElementX(const id &sender);
    void panElementY(const id &sender);
    void moveSelectedElementsX(float dx, float dy);
    // One selection inset of the first selected element takes the sender's whole value.
    void setLeftSelectionInset(const id &sender);
    void setBottomSelectionInset(const id &sender);
    void setRightSelectionInset(const id &sender);
    void setTopSelectionInset(const id &sender);
    // A compound element's image inset takes the sender's whole value; other elements stay.
    void setLeftImageInset(const id &sender);
    void setBottomImageInset(const id &sender);
    void setRightImageInset(const id &sender);
    void setTopImageInset(const id &sender);
    // The element's drawing rectangle on the screen, through the page view that shows its page.
    NSRect screenRectForElement(KRPageElement *element);
    void toggleFitToSize(const id &sender);
    void toggleMirrorImage(const id &sender);
    // The sender's tag is the blend mode.
    void changeBlendMode(const id &sender);
    // The selected elements become the alternate the sender's represented object describes.
    void changeSelectedElementToAlternate(const id &sender);
    // The element adjust slider (an ImageSlider) sends these.
    void beginAdjustElementZoom(const id &sender);
    void adjustElementZoom(const id &sender);
    void endAdjustElementZoom(const id &sender);
    void beginAdjustElementRotation(const id &sender);
    void adjustElementRotation(const id &sender);
    // The size grows or shrinks about the centre of the rectangle the adjustment began with.
    void beginAdjustElementSize(const id &sender);
    void adjustElementSize(const id &sender);
    NSRect baseElementRect() const { return mBaseElementRect; }
    void togglePanAndZoom(const id &sender);
    void toggleResizeAndRotation(const id &sender);
    bool moveModeIsEnabled() const;
    // The selection's photos open in the photo editor of the main window; the
    // editors' image managers let go of their pictures first.
    void editImages(const id &sender);
    // The selected photos go back to the unplaced ones, their frames left empty.
    void makeHolesForSelectedElements(const id &sender);
    // The selected frames turn between upright and across; the page is laid out again.
    void toggleSelectionFrameOrientation(const id &sender);
    // Each selected element is cut in two with a gap of 4 points (one undo step).
    void divideSelectedElementsVertically(const id &sender);
    void divideSelectedElementsHorizontally(const id &sender);
    // The page's alignment, equal-size and distribution operations on its selection.
    void leftAlignSelectedElements(const id &sender);
    void rightAlignSelectedElements(const id &sender);
    void topAlignSelectedElements(const id &sender);
    void bottomAlignSelectedElements(const id &sender);
    void alignSelectedElementsInColumn(const id &sender);
    void alignSelectedElementsInRow(const id &sender);
    void makeSelectedElementsEqualWidth(const id &sender);
    void makeSelectedElementsEqualHeight(const id &sender);
    void distributeSelectedElementsHorizontally(const id &sender);
    void distributeSelectedElementsVertically(const id &sender);

    // "BookWillBeRemoved": the controller lets go of the project and of its current page.
    void _bookRemoved(NSNotification *notification);

    // ---- Theme panels and theme change (KRBookThemePanels.cpp, KRBookThemeChange.cpp)
    // The five theme sheets (book, calendar, card, cut sheet, slideshow) serve
    // a new project (the main window resets and runs them) and the theme
    // change of the open project (selectTheme). The first three load the
    // editor's layout first.
    NSPanel *themePanel() override;
    NSPanel *calendarThemePanel() override;
    NSPanel *cardThemePanel() override;
    NSPanel *cutSheetThemePanel() override;
    NSPanel *slideshowThemePanel() override;
    // 2 card panel, 1 calendar panel, 4 cut-sheet panel, 0 any other.
    int productTypeForThemePanel(NSWindow *panel) const;
    void resetThemePanel() override;
    void resetCalendarThemePanel() override;
    void resetCardThemePanel() override;
    void resetCutSheetThemePanel() override;
    void resetSlideshowThemePanel() override;
    // The command that changes the theme of the open project.
    void selectTheme(const id &sender);
    void _selectBookTheme(const id &sender);
    void _selectCalendarTheme(const id &sender);
    void _selectCardTheme(const id &sender);
    void _selectSlideshowTheme(const id &sender);
    // The localized category title of a theme product code.
    static Ref<NSString> _themeCategoryForProductType(int productCode);
    void quickSelectTheme(const id &) {}
    void _selectThemeCompleted(const id &, const id &) {}
    // The tables' data source and delegate (a forwarding object stands in the tables).
    NSInteger numberOfRowsInTableView(NSTableView *table);
    id tableViewObjectValueForTableColumn(NSTableView *table, NSTableColumn *column, NSInteger row);
    void tableViewSelectionDidChange(NSNotification *notification);
    void bookCategorySelectionDidChange(const id &sender);
    void calendarCategorySelectionDidChange(const id &sender);
    void cardCategorySelectionDidChange(const id &sender);
    void cutSheetCategorySelectionDidChange(const id &sender);
    void updateThemePreview(const id &sender);
    void updateCalendarThemePreview(const id &sender);
    void updateSlideshowThemePreview(const id &sender);
    void updateCutSheetThemeControls(const id &sender);
    void updateCardThemeMatrix(const id &sender);
    void _updateThemeMatrix(NSMatrix *matrix, const Ref<NSString> &category, const Ref<NSArray> &themes, int columns);
    // OK and Cancel of the sheets: OK ends with 1, Cancel with 0.
    void handleThemeSelection(const id &sender);
    void cancelThemeSelection(const id &sender);
    void handleCalendarThemeSelection(const id &sender);
    void cancelCalendarThemeSelection(const id &sender);
    void handleCardThemeSelection(const id &sender);
    void cancelCardThemeSelection(const id &sender);
    void handleCutSheetThemeSelection(const id &sender);
    void cancelCutSheetThemeSelection(const id &sender);
    void customizeCutSheetProject(const id &sender);
    void handleSlideshowThemeSelection(const id &sender);
    void cancelSlideshowThemeSelection(const id &sender);
    void showThemeInspector(const id &sender);
    void handleThemeFlexer(const id &sender);
    bool themeFlexerEnabled() const { return mThemeFlexerEnabled; }
    void setThemeFlexerEnabled(bool flag) { mThemeFlexerEnabled = flag; }
    // The second theme's preview of the hardcover or first calendar category; nil with fewer than two.
    Ref<NSImage> sampleBookImage();
    Ref<NSImage> sampleCalendarImage();
    Ref<NSImage> sampleCardImage() { return nullptr; }
    // The open project goes onto the theme (as the product kind): reloaded
    // without an undo step, or in place as one undo step.
    void applyThemeConversion(KRTemplate *theme, int productType);
    void applyThemeConversion(NSObject *theme, int productType) override;
    void _changeTheme(KRTemplate *theme, int productType);
    // Return code 1 changes the theme to the kind the context's number holds.
    void _ensureLoadedComplete(KRTemplate *theme, NSInteger returnCode, const id &contextInfo);
    NSWindow *activeThemePanel() const { return mActiveThemePanel.get(); }
    NSPopUpButton *bookSizePopup() const { return mBookSizePopup.get(); }
    NSMenuItem *hardcoverMenuItem() const { return mHardcoverMenuItem.get(); }
    NSMenuItem *softcoverMenuItem() const { return mSoftcoverMenuItem.get(); }
    NSMenuItem *wireboundMenuItem() const { return mWireboundMenuItem.get(); }
    DividedTableView *themeTable() const { return mThemeTable.get(); }
    NSImageView *themePreview() const { return mThemePreview.get(); }
    NSButton *doubleSidedCheckbox() const { return mDoubleSidedCheckbox.get(); }
    NSTableView *calendarThemeTable() const { return mCalendarThemeTable.get(); }
    NSImageView *calendarThemePreview() const { return mCalendarThemePreview.get(); }
    NSPopUpButton *cardTypePopup() const { return mCardTypePopup.get(); }
    NSTableView *cardKeywordTable() const { return mCardKeywordTable.get(); }
    NSTableView *cardThemeTable() const { return mCardThemeTable.get(); }
    NSMatrix *cardThemeMatrix() const { return mCardThemeMatrix.get(); }
    NSTableView *cutSheetThemeTable() const { return mCutSheetThemeTable.get(); }
    NSTableView *slideshowThemeTable() const { return mSlideshowThemeTable.get(); }
    NSImageView *slideshowThemePreview() const { return mSlideshowThemePreview.get(); }
    bool preservesMatrixSelection() const { return mPreserveMatrixSelection; }
    KRTemplateDataInspector *templateDataInspector() const { return mTemplateDataInspector.get(); }

private:
    friend void KRBuildThemePanels(KRBookController *owner);
    // The list a theme table or the card tables show now.
    Ref<NSArray> themesForTable(NSTableView *table) const;
    Ref<NSArray> cardThemes() const;
    bool bookCategoryIsHardcover() const;
    bool bookCategoryIsWirebound() const;
    Ref<CachedBundle> themeAtSelectedRow(NSTableView *table) const;
    void selectThemeRow(NSTableView *table, const Ref<CachedBundle> &bundle);
    bool confirmThemeChange(const char *warningKey, const id &sender);
    void runThemeSheet(NSPanel *panel, const id &sender);
    void endThemeSheet(NSPanel *panel, NSInteger returnCode);
    void answerThemePanel(NSPanel *panel, const id &sender, bool accepted);
    void selectBookCategoryForProject(KRBook *project);
    KRPhotoInfo *matrixSamplePhoto();
    // What both conversions test first; false when the theme and binding are those of the project.
    bool prepareThemeConversion(KRTemplate *theme, bool &force);
    void beginThemeConversion(KRBook *project, KRTemplate *theme, int productType, bool force);
    void endThemeConversion(KRBook *project, KRTemplate *theme);
    void fillCutSheets(KRBook *project, KRTemplate *theme);

    Ref<NSPanel> mThemePanel, mCalendarThemePanel, mCardThemePanel, mCutSheetThemePanel, mSlideshowThemePanel;
    Ref<DividedTableView> mThemeTable, mCalendarThemeTable, mCardKeywordTable, mCutSheetThemeTable;
    Ref<NSTableView> mCardThemeTable, mSlideshowThemeTable;
    Ref<NSImageView> mThemePreview, mCalendarThemePreview, mCardThemePreview, mSlideshowThemePreview;
    Ref<NSPopUpButton> mBookSizePopup, mCalendarTypePopup, mCardTypePopup;
    Ref<NSMenuItem> mHardcoverMenuItem, mSoftcoverMenuItem, mWireboundMenuItem;
    Ref<NSButton> mDoubleSidedCheckbox, mThemeCancelButton, mThemeOKButton;
    Ref<NSButton> mCalendarThemeOptionButton, mCalendarThemeCancelButton, mCalendarThemeOKButton;
    Ref<NSButton> mCardThemeOptionButton, mCardThemeCancelButton, mCardThemeOKButton;
    Ref<NSButton> mCutSheetThemeCancelButton, mCutSheetThemeOKButton, mSlideshowThemeCancelButton,
        mSlideshowThemeOKButton;
    Ref<NSMatrix> mCardThemeMatrix, mCutSheetThemeMatrix;
    // Stands in the tables as their data source and delegate.
    Ref<NSObject> mThemeTableSource;
    KRWeak<NSWindow> mActiveThemePanel;
    bool mThemeFlexerEnabled = false;
    bool mPreserveMatrixSelection = false;
    Ref<KRTemplateDataInspector> mTemplateDataInspector;

public:

protected:
    friend void KRBuildBookDisplayLayout(KRBookController *owner);
    // The product views, each the size and resizing of the book view, this
    // editor their controller. A preview editor's views are marked secondary
    // and leave out the photowrap and inside-cover views, which a cut sheet never shows.
    void makeProductViews(bool secondary);
    void setBookScrollView(NSScrollView *view) { mBookScrollView = view; }
    // While set (a preview editor's, in the cut-sheet theme panel), printing
    // hands over to the main editor's cut-sheet choice.
    bool mCutSheetThemePanelPrintingDisabled = false;

private:
    // loadCurrentBook's steps.
    Ref<KRBook> makeProjectForAlbum(BookAlbum *album);
    // At the end: the shared image manager stops loading and no longer asks this editor.
    void leaveSharedImageMgr();
    void convertSingleSidedBook(KRBook *book);
    void showUpgradeNotes(BookAlbum *album, KRBook *book);
    std::vector<KRBookView *> productViews() const;
    void installViewForStyle();
    void addDebuggingMenuItems();
    void layOutShelfButtons();
    void installKeepingFirstResponder(KRBookView *view);
    void letGoOfPage(KRPage *page);
    // The theme lists, the book size pop-up and the card matrix, as the
    // layout leaves them; each kind's first theme chosen.
    void setUpThemeLists();
    void setUpBookThemeList();
    void setUpCardThemeChoice();
    void observeBook(KRBook *book);
    // The editing state a restore replaces: in-place editors, the HUD.
    void tearDownEditing();
    // The entry of the project as it stands, the undo manager's names kept.
    Ref<NSDictionary> bookEntry();
    Ref<NSDictionary> pageEntry(KRPage *page, const id &pageIndex, bool isImageAdjustment);
    void reconsiderCardTheme(KRBook *project, KRPhotoInfo *photo);
    int clampedCalendarMonths();
    Ref<KRPage> replaceCutSheetPage(KRBook *project, KRPage *page, KRPage *design, NSInteger tag);
    void relayoutSheetAtPhotoSize(KRBook *project, KRPage *page, KRPage *design, NSInteger tag,
                                  KRBookPreviewController *preview);
    void matchCalendarPartner(KRBook *project, KRPage *page);
    void refreshAfterDesignChange(KRBook *project, KRPage *page, const Ref<NSImage> &iconBackground, int frameOption);
    void centreCutSheetContent(KRPage *page);
    static std::vector<KRPage *> coversFollowing(KRBook *project, KRPage *page);
    Ref<NSDictionary> removedPhotosEntry(const Ref<PLHolder> &photos, bool isUndo);
    void registerEntry(NSUndoManager *undo, const Ref<NSDictionary> &entry, SEL selector, const Ref<NSString> &name);
    // Whether an entry was recorded on this project since its pages were last rebuilt.
    bool entryIsCurrent(NSDictionary *entry) const;
    KRPage *pageOfEntry(NSDictionary *entry) const;
    void restoreProject(KRBook *project, NSDictionary *entry);
    void showPagesAndShelfOfEntry(KRBook *project, NSDictionary *entry);
    void showRestoredPage(KRBook *project, KRPage *page);
    // Photo adjustments: one undoable change of the selected photos, then the refresh.
    void adjustSelectedPhotos(const char *undoKey, void (KRPage::*change)(float), float value);
    void toggleEffectButton(int button);
    // The first selected element, and a refresh of the current page's display.
    KRPageElement *firstSelectedElement() const;
    void updateCurrentPageDisplay();
    void reselectCurrentPageElements();
    // Inset 0 left, 1 bottom, 2 right, 3 top.
    void setSelectionInset(const id &sender, int which);
    void setImageInset(const id &sender, int which);
    void divideSelectedElements(void (KRPage::*divide)(int, float));
    KRPage *addPagesForSpread(KRBook *project, KRPage *page);
    KRPage *addSinglePage(KRBook *project, KRPage *page);
    void autoflowWithoutUnplacedPhotos(KRBook *project);
    // Begins the sheet on the window (nil: the book view's); without either the project reports again.
    void beginAutoflowSheet(NSPanel *sheet, void (KRBookController::*completion)(NSInteger), NSWindow *window = nullptr);
    void endAutoflowSheet(NSPanel *sheet, bool accepted);
    void borrowAtEndPrompt(const Ref<NSString> &message);
    void restoreAtEndPrompt();
    static NSView *promptIcon(NSWindow *panel);
    friend void KRBuildAutoflowPrompts(KRBookController *owner);
    void arrangeSelectedElements(void (KRPage::*arrange)());
    // Where the current page's first selected photo sits, to select it again after a restore.
    struct SelectedPhotoPlace {
        int element = -1, member = -1, cell = -1;
    };
    SelectedPhotoPlace selectedPhotoPlace() const;
    void reselectPhoto(const SelectedPhotoPlace &place);

    KRWeak<KRBook> mBook;
    const void *mObservedBook = nullptr;
    Ref<KRPage> mCurrentPage;
    KRWeak<KRBookView> mInstalledBookView;
    int mProductType = kBookProduct;
    uint64_t mPageGeneration = 0;
    KRWeak<KRBookController> mMainController;
    bool mBookInterfaceDidLoad = false;
    int mViewStylePref = 0;
    bool mSliderDragInProgress = false;
    Ref<NSPopUpButton> mImageEffectPopup;
    Ref<HUDSlider> mAlphaAdjustmentSlider;
    NSRect mBaseElementRect{{0, 0}, {0, 0}};
    NSButton *mShowPageNumbers = nullptr, *mShowCaptions = nullptr, *mIncludeBrandingCheckbox = nullptr;
    // The photos of the selection, built on demand (owned).
    KRSelectionList *mCurrentSelection = nullptr;
    // The cached effect preview; dropped whenever the photo changes.
    id mSelectedImageEffectPreview;

    // Outlets of the layout.
    NSScrollView *mBookScrollView = nullptr;
    std::vector<Ref<NSView>> mShelfViews;
    std::vector<Ref<NSView>> mSavedChildViews;
    // The loading view's timer: never started here, invalidated and forgotten with the view.
    Ref<NSTimer> mProgressTimer;
    NSView *mShelfParentView = nullptr, *mSidebarParentView = nullptr, *mCardShelfParentView = nullptr;
    // The views the placard shares the editor with, for books and for
    // calendars (one view here: the project's scroll view).
    NSView *mBookPlacardParentView = nullptr, *mCalendarPlacardParentView = nullptr;
    NSButton *mPageThumbButton = nullptr, *mImageShelfButton = nullptr;
    NSButton *mVerticalPageThumbButton = nullptr, *mVerticalImageShelfButton = nullptr;
    NSButton *mThemeOptionButton = nullptr;
    // The page strips: horizontal (books, cut sheets), vertical (calendar side
    // bar) and the one shown (none for cards). Kept by their shelf views.
    KRPageThumbView *mPageThumbView = nullptr, *mVerticalPageThumbView = nullptr;
    KRPageThumbView *mActivePageThumbView = nullptr;
    NSView *mActiveParentView = nullptr;
    float mSizeIncrement = 0;
    KRWeak<NSView> mActiveUnplacedPhotosView;
    // The photo shelves beside the page strips (horizontal shelf, side bar)
    // and the card shelf's. Kept by their shelf views.
    KRUnplacedPhotoView *mUnplacedPhotosView = nullptr, *mVerticalUnplacedPhotosView = nullptr,
                        *mCardUnplacedPhotosView = nullptr;
    // The page strip and photo shelf of the horizontal shelf and of the side
    // bar, one shown at a time; the active one (none for cards).
    NSTabView *mBookShelfTabView = nullptr, *mCalendarShelfTabView = nullptr, *mActiveShelfTabView = nullptr;
    Ref<NSMenu> mBookContextualMenu, mCardContextualMenu;

    // The autoflow prompts and their controls.
    Ref<NSPanel> mAutoflowAtEndPrompt, mCalendarAutoflowAtEndPrompt, mAutoflowRelayoutPrompt,
        mCalendarAutoflowRelayoutPrompt;
    Ref<NSButton> mAutoflowAtEndCheckbox, mCalAutoflowAtEndCheckbox, mAutoflowAtEndOK, mCalAutoflowAtEndOK,
        mAutoflowAtEndCancel;
    Ref<NSTextField> mAutoflowAtEndText;
    Ref<NSButton> mAutoflowRelayoutCheckbox, mCalAutoflowRelayoutCheckbox, mAutoflowRelayoutOK,
        mAutoflowRelayoutCancel;
    Ref<NSTextField> mAutoflowRelayoutTitle, mAutoflowRelayoutMessage;
    // The autoflow switch with its title and its two state labels.
    Ref<NSView> mAutoflowControls;
    Ref<NSTextField> mAutoflowTitle, mAutoflowOnLabel, mAutoflowOffLabel;
    Ref<NSButton> mAutoflowSwitch;
    // The at-end sheet's own message and OK title while another prompt borrows it.
    Ref<NSString> mPreviousPromptMessage, mPreviousButtonTitle;

    // The product views, made at set-up.
    Ref<KRBookView> mCoverBookView, mHardCoverBookView, mPhotowrapBookView, mHardCoverInsideBookView;
    Ref<KRBookView> mSimplexBookView, mSpreadBookView;
    Ref<KRBookView> mCoverCalendarView, mSimplexCalendarView, mSpreadCalendarView;
    Ref<KRBookView> mCardSinglePanelView, mCardTwoPanelView, mCardThreePanelView, mCutSheetView;

    // ---- Theme, background and page-design menus (KRBookMenus.cpp). The
    // controller owns the menus and hands each to its toolbar item (when the
    // toolbar has one); entries carry their choice as represented object and
    // send it to the controller.
public:
    // Cut sheets: the themes of the theme's category, rebuilt when the category changes.
    void _populateThemesMenu();
    // Books and cut sheets: the background designs the current page may take.
    void _populateBackgroundsMenu();
    // Cut sheets: the theme's frame masters, their icons for the background design given.
    void _populateAlternateElementsMenu(const Ref<NSString> &backgroundDesign);
    void _populatePageDesignMenuForPageType(const Ref<NSString> &pageType);
    // Fills the menu in place with the designs of the type (entries reused by
    // title); whether some entry got the check mark.
    bool _populateMenu(NSMenu *menu, const Ref<NSString> &pageType);
    // Cards: a flat list of page types; other products a submenu of designs per type.
    void _populatePageTypeMenu();
    void _setThumbMenuItem(NSMenuItem *item, KRPage *designPage);
    void _setThumbWithImage(const Ref<NSImage> &icon, NSMenuItem *item, const Ref<NSImage> &background);
    // Icon compositing; each answers a new image.
    Ref<NSImage> _compositeBackground(const Ref<NSImage> &background, const Ref<NSImage> &icon) const;
    Ref<NSImage> _compositeCenteredIcon(const Ref<NSImage> &icon) const;
    Ref<NSImage> _compositeCenteredIcon(const Ref<NSImage> &icon, const Ref<NSImage> &background) const;
    Ref<NSImage> _mirrorFlapIcon(const Ref<NSImage> &icon) const;
    // The page's type shown in the page-type control (cards: its designs in the design menu).
    void _updatePageTitleMenuSelection(KRPage *page);
    // "KRTextStyleChanged": the project's text boxes of that style lay out again.
    void _textStyleChanged(NSNotification *notification);
    // The picture the effects panel draws its effect icons on: the first
    // selected element's photo as it stands without black and white, sepia
    // or antique, made once until the selection or the photo changes (both
    // flags are not used).
    Ref<CIImage> imageForEffectsIconsWithEffects(bool withEffects, bool withoutSepiaAntiqueOrBW);
    // The first image view of the view's tree, depth first; nil when none.
    NSImageView *_findIcon(NSView *view) const;
    NSMenu *themesMenu() const { return mThemesMenu.get(); }
    NSMenu *backgroundsMenu() const { return mBackgroundsMenu.get(); }
    NSMenu *altElementsMenu() const { return mAltElementsMenu.get(); }
    NSMenu *pageDesignMenu() const { return mPageDesignMenu.get(); }
    NSMenu *pageTypeMenu() const { return mPageTypeMenu.get(); }
    // The toolbar items that show the menus (the toolbar installer sets them).
    KRToolbarItem *themesToolbarItem() const { return mThemesToolbarItem.get(); }
    KRToolbarItem *backgroundsToolbarItem() const { return mBackgroundsToolbarItem.get(); }
    KRToolbarItem *altElementsToolbarItem() const { return mAltElementsToolbarItem.get(); }
    KRToolbarItem *pageDesignToolbarItem() const { return mPageDesignToolbarItem.get(); }
    KRToolbarItem *pageTypeToolbarItem() const { return mPageTypeToolbarItem.get(); }
    void setThemesToolbarItem(const Ref<KRToolbarItem> &item) { mThemesToolbarItem = item; }
    void setBackgroundsToolbarItem(const Ref<KRToolbarItem> &item) { mBackgroundsToolbarItem = item; }
    void setAltElementsToolbarItem(const Ref<KRToolbarItem> &item) { mAltElementsToolbarItem = item; }
    void setPageDesignToolbarItem(const Ref<KRToolbarItem> &item) { mPageDesignToolbarItem = item; }
    void setPageTypeToolbarItem(const Ref<KRToolbarItem> &item) { mPageTypeToolbarItem = item; }
    // Observed while the editor's view is installed: element changes bring the
    // effects view up to date; a change of the current page's contents shows
    // its type in the page-type control.
    void _bookElementsChanged(NSNotification *notification);
    void _bookContentsChanged(NSNotification *notification);
    // The project's scrap page changed: its shelf comes up while hidden, when the project asks for that.
    void _scrapChanged(NSNotification *notification);
    // A scratch map of the project's markers asks for the land regions around them.
    void preloadMapRegions();
    // The region datastore loaded an area (heard while the view is installed):
    // the world grid is made again and every map of the project draws anew.
    void _mapRegionDataLoaded(const id &message);

private:
    // The background page design the current page's frames and designs are shown on.
    Ref<NSString> currentBackgroundDesign() const;
    // The image of the backgrounds menu's entry at a position; nil outside it.
    Ref<NSImage> backgroundEntryImage(int position) const;
    // The icon background a design is shown on in the design menus (nil: none).
    Ref<NSImage> designIconBackground(KRPage *designPage);
    Ref<NSString> localizedPageTypeDescription(const Ref<NSString> &pageType) const;
    Ref<NSImage> iconForPageType(const Ref<NSString> &pageType) const;
    // The theme's page types listed for the current page.
    std::vector<Ref<NSString>> listedPageTypes() const;
    static void orderMenuEntries(NSMenu *menu, const std::vector<NSMenuItem *> &entries);
    // The notifications observed while the view is installed (the project's
    // removal is observed while it is held), and the region datastore's messages.
    void addViewObservers();
    void removeViewObservers();

    Ref<NSMenu> mThemesMenu, mBackgroundsMenu, mAltElementsMenu, mPageDesignMenu, mPageTypeMenu;
    Ref<NSString> mThemesMenuCategory;
    Ref<KRToolbarItem> mThemesToolbarItem, mBackgroundsToolbarItem, mAltElementsToolbarItem, mPageDesignToolbarItem,
        mPageTypeToolbarItem;
    // ==== Settings panels, calendar settings and cut-sheet paper (KRBookSettings.cpp,
    // KRBookCalendarSettings.cpp, KRBookCutSheets.cpp)
public:
    // ---- Settings panels of the open project, each run as a sheet on the main view's window
    void changeSettings(const id &sender);
    void _configureSettingsPanel();
    // The one double-sided box of the book theme panel and the book settings
    // panel, moved into the panel about to show (made on first use).
    static constexpr NSRect kThemeDoubleSidedFrame{{300, 70}, {280, 20}};
    static constexpr NSRect kSettingsDoubleSidedFrame{{20, 52}, {200, 20}};
    // In the cut-sheet theme sheet: the preview above the printing choices.
    static constexpr NSRect kCutSheetPreviewFrame{{300, 180}, {280, 192}};
    static constexpr NSRect kCutSheetControlsFrame{{300, 50}, {280, 120}};
    void placeDoubleSidedCheckbox(NSView *content, NSRect frame);
    void endSettingsSheet(NSPanel *panel, NSInteger returnCode);
    void _resetSettingsPanel();
    void _configureCutSheetSettingsPanel();
    void _resetCutSheetSettingsPanel();
    // OK, Cancel and restore-defaults buttons of the book and card panels.
    void handleSettingsChange(const id &sender);
    void handleCardSettingsChange(const id &sender);
    void cancelSettingsChange(const id &sender);
    void cancelCardSettingsChange(const id &sender);
    void restoreSettings(const id &sender);
    void restoreCardSettings(const id &sender);
    // Return code 1 applies the panel, 0 keeps the project, -1 announces the styles as they stand.
    void _changeSettingsCompleted(NSWindow *sheet, NSInteger returnCode);
    void handleCutSheetSettingsChange(const id &sender);
    void cancelCutSheetSettingsChange(const id &sender);
    void restoreCutSheetSettings(const id &sender);
    void restoreContactSheetSettings(const id &sender);
    void _changeCutSheetSettingsCompleted(NSWindow *sheet, NSInteger returnCode);
    void _changeContactSheetSettingsCompleted(NSWindow *sheet, NSInteger returnCode);
    // Whether cut-sheet changes may move photos across pages (on at start, not stored).
    static bool cutSheetAutoflowSetting();
    static void setCutSheetAutoflowSetting(bool flag);
    // The panels (made with their controls on first use).
    NSPanel *bookSettingsPanel() { settingsPanels(); return mBookSettingsPanel.get(); }
    NSPanel *cardSettingsPanel() { settingsPanels(); return mCardSettingsPanel.get(); }
    NSPanel *cutSheetSettingsPanel() { settingsPanels(); return mCutSheetSettingsPanel.get(); }
    NSPanel *contactSheetSettingsPanel() { settingsPanels(); return mContactSheetSettingsPanel.get(); }
    NSView *textStylesView() { settingsPanels(); return mTextStylesView.get(); }
    NSView *cardTextStylesView() { settingsPanels(); return mCardTextStylesView.get(); }
    NSView *cutSheetTextStylesView() { settingsPanels(); return mCutSheetTextStylesView.get(); }
    NSView *contactSheetTextStylesView() { settingsPanels(); return mContactSheetTextStylesView.get(); }
    NSButton *showPageNumbersCheckbox() { settingsPanels(); return mShowPageNumbers; }
    NSButton *showCaptionsCheckbox() { settingsPanels(); return mShowCaptions; }
    NSString *originalShowCaptionsTitle() { settingsPanels(); return mOriginalShowCaptionsTitle.get(); }
    // The project's captions and page-number switches as the last settings panel found them.
    bool savedShowsCaptions() const { return mSavedShowsCaptions; }
    bool savedPrintsPageNumbers() const { return mSavedPrintsPageNumbers; }
    CGFloat calendarSettingsHolderBaseHeight() { settingsPanels(); return mCalendarSettingsPanelSettingsHolderBaseHeight; }
    ProgressController *progress() const { return mProgress.get(); }
    NSView *bookPlacardParentView() const { return mBookPlacardParentView; }
    NSView *calendarPlacardParentView() const { return mCalendarPlacardParentView; }
    NSButton *includeBrandingCheckbox() { settingsPanels(); return mIncludeBrandingCheckbox; }
    NSButton *softProofingCheckbox() { settingsPanels(); return mSoftProofingCheckbox.get(); }
    NSButton *cardIncludeBrandingCheckbox() { settingsPanels(); return mCardIncludeBrandingCheckbox.get(); }
    NSButton *settingsButton(int which);  // 0 restore, 1 cancel, 2 OK of the book panel
    NSPopUpButton *photoLayoutPopup() { settingsPanels(); return mPhotoLayoutPopup.get(); }
    NSButton *cropMarksSetting() { settingsPanels(); return mCropMarksSetting.get(); }
    NSButton *cutSheetAutoflowSettingCheckbox() { settingsPanels(); return mCutSheetAutoflowSetting.get(); }
    // The contact-sheet check boxes, 0 title ... 11 focal length.
    NSButton *contactSheetSetting(int which);
    CGFloat settingsAdjustDelta() const { return mSettingsAdjustDelta; }

    // ---- Calendar settings and calendar data
    // The new-calendar data panel, its controls filled and moved into it.
    NSPanel *calendarSettingsPanel() override;
    // The settings sheet of an open calendar.
    NSPanel *calendarSettingsSheet() { settingsPanels(); return mCalendarSettingsPanel.get(); }
    void _configureCalendarSettingsPanel();
    void _resetCalendarSettingsPanel();
    void handleCalendarSettingsChange(const id &sender);
    void cancelCalendarSettingsChange(const id &sender);
    // Reloads the events on OK even when nothing changed.
    void reimport(const id &sender);
    void handleNewCalendarDataPanel(const id &sender);
    void cancelNewCalendarDataPanel(const id &sender);
    // The year and months fields and steppers: each button of both panels is
    // enabled only while the year lies in 1900-2100 and the months in 12-24.
    void settingsControlAction(const id &sender);
    void tabViewDidSelectTabViewItem(NSTabView *tabView, NSTabViewItem *item);
    void _changeCalendarSettingsCompleted(NSWindow *sheet, NSInteger returnCode);
    // The same strings in any order.
    static bool calNameArray(const Ref<NSArray> &names, const Ref<NSArray> &matchesNameArray);
    void _applyCalendarDataSettings();
    void _refreshCalendars(NSNotification *notification);
    NSTabView *calendarSettingsTabView() { settingsPanels(); return mCalendarSettingsTabView.get(); }
    NSView *calendarTextStylesView() { settingsPanels(); return mCalendarTextStylesView.get(); }
    NSView *calendarSettingsContentView() { settingsPanels(); return mCalendarSettingsContentView.get(); }
    NSPopUpButton *calendarStartMonthPopup() { settingsPanels(); return mCalendarStartMonthPopup.get(); }
    NSTextField *calendarStartYearField() { settingsPanels(); return mCalendarStartYearField.get(); }
    NSStepper *calendarStartYearStepper() { settingsPanels(); return mCalendarStartYearStepper.get(); }
    // The base's placard; a side bar split to the left shows the toolbar's colour between its panes.
    void installPlacardView(NSView *placard, KRPlacardPosition position, bool animate);
    // A calendar runs over 12 to 24 months.
    static constexpr int kFewestMonths = 12, kMostMonths = 24;
    NSTextField *calendarNumberMonthsField() { settingsPanels(); return mCalendarNumberMonthsField.get(); }
    NSStepper *calendarNumberMonthsStepper() { settingsPanels(); return mCalendarNumberMonthsStepper.get(); }
    NSPopUpButton *holidayCalendarsPopup() { settingsPanels(); return mHolidayCalendarsPopup.get(); }
    NSButton *birthdaysCheckbox() { settingsPanels(); return mBirthdaysCheckbox.get(); }
    NSButton *calIncludeBrandingCheckbox() { settingsPanels(); return mCalIncludeBrandingCheckbox.get(); }
    NSTableView *localCalendarsTable() { settingsPanels(); return mLocalCalendarsTable.get(); }
    KRLocalCalendarTableController *calendarTableController() const { return mCalendarTableController.get(); }
    // 0 settings OK, 1 settings Cancel, 2 data panel OK, 3 data panel Cancel.
    NSButton *calendarButton(int which);
    bool deferredApplyCalendarDataSettings() const { return mDeferredApplyCalendarDataSettings; }
    void setDeferredApplyCalendarDataSettings(bool flag) { mDeferredApplyCalendarDataSettings = flag; }

    // ---- Cut sheets: the printer, paper, paper type and photo size every editor shares
    static std::shared_ptr<BookPrinter> currentPrinter();
    // The printing system's paper chosen last (nil after a printer change).
    static id currentPaper();
    static std::shared_ptr<BookPrinterPreset> currentPreset();
    // For tests: no printer, paper or preset.
    static void _resetCutSheetPrinting();
    // The printer menu: the user's printers (else the generic one); the default one is chosen.
    void _populatePrinterMenu();
    void selectPrinter(const id &sender);
    // The paper menu of the current printer (like papers share a submenu), else the standard photo sizes.
    void _populatePaperSizeMenu(const id &sender);
    void _populatePaperTypeMenu(const id &sender);
    // The preview editor lays its preview out anew after each.
    virtual void selectPaperSize(const id &sender);
    virtual void selectPaperType(const id &sender);
    // The photo sizes that fit the paper entry's printable area.
    void _updatePhotoSizeForPaper(NSDictionary *paper);
    virtual void selectPhotoSize(const id &sender);
    // The custom size panel, run modally.
    void showCustomPaperSizePanel(const id &sender);
    void showCustomPhotoSizePanel(const id &sender);
    void selectCustomPaperSize(const id &sender);
    void selectCustomPhotoSize(const id &sender);
    void cancelCustomSize(const id &sender);
    void customSizeUnitChanged(const id &sender);
    // Points per unit of the chosen unit (also kept in mCurrentCustomUnitFactor).
    CGFloat _customSizeConversionFactor();
    NSSize _customSizeFromBookSize(NSSize size);
    NSSize _bookSizeFromCustomSize();
    // Free-size projects: the fields give the side in inches.
    void changeBookWidth(const id &sender);
    void changeBookHeight(const id &sender);
    NSPopUpButton *cutSheetThemePrinterPopup() { cutSheetControls(); return mCutSheetThemePrinterPopup.get(); }
    NSPopUpButton *cutSheetThemePaperSizePopup() { cutSheetControls(); return mCutSheetThemePaperSizePopup.get(); }
    NSPopUpButton *cutSheetThemePaperTypePopup() { cutSheetControls(); return mCutSheetThemePaperTypePopup.get(); }
    NSPopUpButton *cutSheetPhotoSizePopup() { cutSheetControls(); return mCutSheetPhotoSizePopup.get(); }
    NSTextField *cutSheetPhotoSizePopupLabel() { cutSheetControls(); return mCutSheetPhotoSizePopupLabel.get(); }
    NSTextField *cutSheetThemePrinterLabel() { cutSheetControls(); return mCutSheetThemePrinterLabel.get(); }
    NSView *cutSheetCustomControlView() { cutSheetControls(); return mCutSheetCustomControlView.get(); }
    NSView *cutSheetStandardPrintControls() { cutSheetControls(); return mCutSheetStandardPrintControls.get(); }
    NSView *cutSheetContactSheetControls() { cutSheetControls(); return mCutSheetContactSheetControls.get(); }
    NSMenu *paperSizeMenu() const { return mPaperSizeMenu.get(); }
    NSMenu *paperTypeMenu() const { return mPaperTypeMenu.get(); }
    NSPanel *customSizePanel() { cutSheetControls(); return mCustomSizePanel.get(); }
    NSTextField *customSizeWidth() { cutSheetControls(); return mCustomSizeWidth.get(); }
    NSTextField *customSizeHeight() { cutSheetControls(); return mCustomSizeHeight.get(); }
    NSPopUpButton *customUnitPopup() { cutSheetControls(); return mCustomUnitPopup.get(); }
    CGFloat currentCustomUnitFactor() const { return mCurrentCustomUnitFactor; }
    // The printer, sheet size and photo rectangle as the cut-sheet theme
    // sheet found them, put back when it is cancelled (paper and paper type
    // stay as chosen).
    static void _saveCutSheetPrinting();
    static void _restoreCutSheetPrinting();

    // ---- The cut-sheet theme sheet of the open project, new cut-sheet
    // projects and multi-up sheets (KRBookCutSheetTheme.cpp)
    // The preview editor of the cut-sheet theme panel, made through
    // BookPreviewControllers on first use (a preview editor has none); nil without one.
    KRBookPreviewController *themePreviewBookController();
    // Where the panel's cut-sheet choices (paper, photo size, custom sizes,
    // theme) are laid out anew: the preview editor when there is one, else this editor.
    KRBookController *cutSheetChoiceTarget();
    bool cutSheetThemePanelPrintingDisabled() const { return mCutSheetThemePanelPrintingDisabled; }
    // The theme sheet for the open cut-sheet project, its preview showing a copy of the project.
    void _selectCutSheetTheme(const id &sender);
    // Return code 1 makes the preview project the print album's; any other
    // puts the printer, sheet size and photo rectangle back. The preview lets go of its project.
    void _selectCutSheetThemeCompleted(NSWindow *sheet, NSInteger returnCode);
    // The panel and its preview for a new cut-sheet project of the photos.
    void prepareForNewCutSheetWithSelection(const KRPhotoList *photos) override;
    // The preview project becomes the project of the library's print album, which is shown.
    void setupNewPrintAlbumBook() override;
    void createCutSheetProject() { _selectCutSheetTheme(id(this)); }
    // The sheets of a multi-up project laid out anew from its photo cells and
    // the album's photos: with keepCycle new cells repeat the last sheet's
    // layout, else the theme's first cycle design.
    void _rebuildMultiUpBook(bool keepCycle);
    // Photos the album received while its project was not shown (after a load
    // and when the view comes back): cut sheets lay them out, books recentre
    // their maps on them; the album's flag clears.
    void _handleAddedPhotos();
    // The contact-sheet column slider: the number follows it; on its release
    // the first sheet's grid takes the columns and as many rows as fit (one undo step).
    void changeContactSheetColumns(const id &sender);
    void setContactSheetColumnText(NSTextField *field) { mContactSheetColumnText = field; }

private:
    void layOutAddedCutSheetPhotos(KRBook *project);
    Ref<KRBookPreviewController> mThemePreviewBookController;
    Ref<NSTextField> mContactSheetColumnText;
    void settingsPanels();
    friend void KRBuildSettingsPanels(KRBookController *owner);
    friend void KRBuildCalendarSettingsPanels(KRBookController *owner);
    // The book or card panel of the open project and its text-styles area.
    NSPanel *activeSettingsPanel() const;
    NSView *activeTextStylesView() const;
    NSPanel *activeCutSheetPanel() const;
    NSView *activeCutSheetStylesView() const;
    void beginSettingsSheet(NSPanel *sheet, void (KRBookController::*completion)(NSWindow *, NSInteger));
    void saveTextStyles();
    void showPhotoLayoutChoice();
    void applyTextStyles(NSInteger returnCode);
    // The page that carries the maker's logo: a hardcover book's page before the last, else the last.
    KRPage *brandingPage() const;
    void resizeCalendarPanelForTab(NSTabViewItem *item);
    void setCalendarButtonsEnabled(bool flag);
    bool calendarFieldsValid() const;

    Ref<NSPanel> mCalendarSettingsPanel, mCalendarSettingsDataPanel;
    Ref<NSTabView> mCalendarSettingsTabView;
    Ref<NSObject> mCalendarTabDelegate;
    Ref<NSView> mCalendarTextStylesView, mCalendarSettingsContentView, mCalendarDataTabViewPlaceholder,
        mCalendarDataPanelPlaceholder;
    // The progress sheet of the calendar's data loading.
    Ref<ProgressController> mProgress;
    CGFloat mCalendarSettingsPanelBaseHeight = 0, mCalendarSettingsPanelSettingsHolderBaseHeight = 0,
        mCalendarSettingsPanelStylesHolderBaseHeight = 0, mStyleViewNeededHeight = 0;
    Ref<NSPopUpButton> mCalendarStartMonthPopup, mHolidayCalendarsPopup;
    Ref<NSTextField> mCalendarStartYearField, mCalendarNumberMonthsField;
    Ref<NSStepper> mCalendarStartYearStepper, mCalendarNumberMonthsStepper;
    Ref<NSButton> mBirthdaysCheckbox, mCalIncludeBrandingCheckbox;
    Ref<NSTableView> mLocalCalendarsTable;
    Ref<KRLocalCalendarTableController> mCalendarTableController;
    Ref<NSButton> mCalendarSettingsOKButton, mCalendarSettingsCancelButton, mCalendarDataPanelOKButton,
        mCalendarDataPanelCancelButton;
    bool mForceReimport = false, mDeferredApplyCalendarDataSettings = false;

    void cutSheetControls();
    friend void KRBuildCutSheetControls(KRBookController *owner);
    friend void KRBuildCutSheetControlGroups(KRBookController *owner);
    // The preview editor's view goes into the cut-sheet theme panel, where the theme panels show their preview.
    void installCutSheetPreviewView(NSView *view);
    void runCustomSizePanel(const char *titleKey, NSSize shown, CGFloat maximumPoints, const char *okAction);
    void setCustomSizeMaximum(CGFloat points);
    // The current page's first photo decides the orientation of typed sizes: 1 portrait, 0 landscape, -1 none.
    int pagePhotoOrientation() const;
    Ref<NSPopUpButton> mCutSheetThemePrinterPopup, mCutSheetThemePaperSizePopup, mCutSheetThemePaperTypePopup,
        mCutSheetPhotoSizePopup;
    Ref<NSTextField> mCutSheetPhotoSizePopupLabel, mCutSheetThemePrinterLabel;
    Ref<NSImageView> mPrinterIconView;
    // The cut-sheet sheet's printing choices under its preview: the printer
    // and paper group, the photo size and the contact sheets' own group.
    Ref<NSView> mCutSheetCustomControlView, mCutSheetStandardPrintControls, mCutSheetContactSheetControls;
    Ref<NSMenu> mPaperSizeMenu, mPaperTypeMenu;
    Ref<NSPanel> mCustomSizePanel;
    Ref<NSTextField> mCustomSizeWidth, mCustomSizeHeight;
    Ref<NSPopUpButton> mCustomUnitPopup;
    Ref<NSButton> mCustomSizeOKButton;
    CGFloat mCurrentCustomUnitFactor = 72;
    // Typed sizes above it (points) are refused.
    CGFloat mCustomSizeMaximum = 2592;
    void changeBookSide(const id &sender, bool width);

    Ref<NSPanel> mBookSettingsPanel, mCardSettingsPanel, mCutSheetSettingsPanel, mContactSheetSettingsPanel;
    Ref<NSView> mTextStylesView, mCardTextStylesView, mCutSheetTextStylesView, mContactSheetTextStylesView;
    Ref<NSButton> mSoftProofingCheckbox, mCardIncludeBrandingCheckbox;
    Ref<NSButton> mSettingsRestoreButton, mSettingsCancelButton, mSettingsOKButton;
    Ref<NSButton> mCardSettingsRestoreButton, mCardSettingsCancelButton, mCardSettingsOKButton;
    // The boxes the book panel shows (the pointers above refer to them).
    Ref<NSButton> mShowPageNumbersBox, mShowCaptionsBox, mIncludeBrandingBox;
    Ref<NSPopUpButton> mPhotoLayoutPopup;
    Ref<NSButton> mCropMarksSetting, mCutSheetAutoflowSetting;
    Ref<NSButton> mContactSheetTitleSetting, mContactSheetCommentsSetting, mContactSheetDateSetting,
        mContactSheetRatingSetting, mContactSheetKeywordsSetting, mContactSheetFilenameSetting,
        mContactSheetCameraSetting, mContactSheetISOSetting, mContactSheetFlashSetting, mContactSheetShutterSetting,
        mContactSheetApertureSetting, mContactSheetFocalLengthSetting;
    Ref<NSMutableDictionary> mSavedStyleSettings;
    // The project's captions and page-number switches as a settings panel found them.
    bool mSavedShowsCaptions = false, mSavedPrintsPageNumbers = false;
    CGFloat mSettingsAdjustDelta = 0;
    // The page-design panel, the settings preview, the text-style preview row
    // (taken out of its panel at set-up) and the menu of what captions show.
    Ref<NSPanel> mPageDesignPanel;
    Ref<NSImageView> mSettingsPreview;
    Ref<NSView> mTextStylePreview;
    Ref<NSMenu> mCaptionContentMenu;
    // The show-captions box's title as the layout gave it.
    Ref<NSString> mOriginalShowCaptionsTitle;

    // ==== Menu validation and contextual menus (KRBookValidation.cpp)
public:
    // The main menu's entry whose submenu takes the book entries, and their tags.
    static constexpr NSInteger kBookMenuTag = 101, kFirstBookEntryTag = 901, kSecondBookEntryTag = 902,
                               kBookSeparatorTag = 903;
    // Whether the command is available now; sets its check mark, and the
    // delete command's title. Commands the editor does not take answer NO.
    bool validateMenuItem(NSMenuItem *item) override;
    // The book view's menu for the kind of project.
    NSMenu *bookViewContextualMenu() const;
    // The menu of the selected element, for a click at the window point
    // (kept for the map commands that place something there).
    NSMenu *elementContextualMenu(NSPoint windowPoint);
    NSPoint contextualMenuMousePoint() const { return mContextualMenuMousePoint; }
    // Books only: copies of the first two entries of the book menu and a
    // separator go into the main menu's book submenu (once); cards, calendars
    // and cut sheets take them out.
    void loadEditMenuItems() override;
    void unloadEditMenuItems();
    // The project's switch is inverted, the control follows, the book view draws again (no undo).
    void toggleCropMarks(const id &sender);
    void toggleColorSoftProofing(const id &sender);
    // Validated for themes that print single-sided; the command changes nothing.
    void toggleDoubleSided(const id &) {}
    NSMenu *calendarContextualMenu() const { return mCalendarContextualMenu.get(); }
    NSMenu *cutSheetContextualMenu() const { return mCutSheetContextualMenu.get(); }
    NSMenu *elementMenu() const { return mElementContextualMenu.get(); }
    NSMenu *mapElementContextualMenu() const { return mMapElementContextualMenu.get(); }
    NSMenu *mapMarkerContextualMenu() const { return mMapMarkerContextualMenu.get(); }
    NSMenu *mapRegionContextualMenu() const { return mMapRegionContextualMenu.get(); }
    void setCropMarksToolbarItem(const Ref<KRToolbarItem> &item) { mCropMarksToolbarItem = item; }
    void setPrintPreviewToolbarItem(const Ref<KRToolbarItem> &item) { mPrintPreviewToolbarItem = item; }

    // ==== The design, background, frame-style and page-type menus' commands (KRBookPageDesigns.cpp)
    // The current page takes the entry's design: flowed into it keeping its
    // background (cut sheets: replaced, or its groups), postcards that may not
    // turn lying across, a calendar's partner page taking the design of its
    // own type with the same ending unless Option is held. One undo step.
    void selectPageDesign(const id &sender);
    // The entry's background for the current page (a book's covers and flaps
    // following each other), or with Option every inside page; cut sheets
    // every page unless Option is held. One undo step of the project.
    void selectBackground(const id &sender);
    // The entry's frame style for every cut-sheet page unless Option is held,
    // else for the current page. One undo step of the project.
    void selectFrame(const id &sender);
    // The current page (a calendar's upper page of the spread) takes a design
    // of the entry's page type; an inside page never takes the cover's type.
    void selectPageType(const id &sender);

    // ==== Orientation of cards and cut-sheet pages (KRBookOrientation.cpp)
    // Upright or across: a card takes its theme's sibling, a cut-sheet page
    // exchanges its sides (and its background's); what lies that way already
    // stays. No undo step.
    void makeCardVertical(const id &sender);
    void makeCardHorizontal(const id &sender);
    // The project takes its theme's sibling (the same designs the other way),
    // the last page keeping its size unless it may turn; earlier undo steps go.
    void _switchToSiblingTheme();
    // The orientation control shows entry 0 for a card or cut-sheet page
    // lying across, entry 1 for an upright one; other projects change nothing.
    void updatePageOrientationSelection();
    void setCardOrientationToolbarItem(const Ref<KRToolbarItem> &item) { mCardOrientationToolbarItem = item; }

    // ==== Map element commands (KRBookMapCommands.cpp). Each works on the
    // selected map (the first selected element, or its compound's primary
    // element, when that is a map), after a page undo entry, also when there
    // is none; then the map draws again.
    // The first selected element's map; null without one.
    KRMapElement *selectedMapElement() const;
    void centerMapElementOnMarkers(const id &sender);
    void resetMapElement(const id &sender);
    // A new place where the contextual menu was opened.
    void addMarkerToMapElement(const id &sender);
    void removeSelectedMapMarker(const id &sender);
    void moveSelectedMapMarkerLabel(const id &sender);
    // The label of the region under the contextual menu's point moves.
    void moveSelectedRegionLabel(const id &sender);
    void toggleMarkerLinesForMapElement(const id &sender);
    // On also connects the places; off leaves the lines as they are.
    void toggleReturnToStartForMapElement(const id &sender);
    void toggleTitleForMapElement(const id &sender);
    void toggleCompassForMapElement(const id &sender);
    void toggleMarkerTextForMapElement(const id &sender);
    void toggleRegionTextForMapElement(const id &sender);
    void toggleUseStraightLinesForMapElement(const id &sender);
    void toggleTextureAndShadowsForMapElement(const id &sender);
    // The map panel on the editor's window, following the book view's scrolling; and away again.
    void showMapHUD();
    void hideMapHUD();
    KRMapElementHUDController *mapHUD() const { return mMapHUD.get(); }
    void setMapHUD(const Ref<KRMapElementHUDController> &hud) { mMapHUD = hud; }

    // ---- The project as a slideshow (KRBookSlideshow.cpp): each user page a
    // slide, rendered on request; played by the window's slideshow player or
    // exported as a movie of 1920 x 1200 slides.
    static constexpr NSSize kSlideshowExportSize{1920, 1200};
    // While the library imports, an alert says to wait and nothing plays.
    void playBookSlideshow(const id &sender);
    // The scripting entry, also sent by name by the library window (the mode
    // and the screen's index as numbers): neither value changes what happens.
    void playBookSlideshowZentascript(const id &script, const id &displayIndex);
    // A new themed slideshow of the slides for a movie export; nil without one.
    id slideshowForExport();
    void exportBookSlideshow() {}
    void slideshowEnded() override {}
    Ref<NSString> title() override { return static_cast<const KRBookController *>(this)->title(); }
    // The cover's name for a cover, else the page number in the page title format.
    Ref<NSString> titleForSlideIndex(NSInteger index) override;
    // The largest rectangle of the project's proportions within the size, floored.
    NSSize slideshowSizeForScreenSize(NSSize screenSize) override;
    // The slide's page fitted into the bitmap with a clear pixel around (a
    // negative index: a white bitmap); false when its drawing failed.
    bool renderSlideInContext(CGContextRef context, NSInteger index) override;
    void slideshowPlayerReleaseResourcesForSlideIndex(NSInteger index) override;
    // Every page whose design the theme's prototype has is laid out again from it.
    void reloadTheme(const id &sender);
    // The project's dictionary as a property list file chosen in a save panel.
    void saveTemplate(const id &sender);
    const std::vector<Ref<KRPage>> &slideshowPages() const { return mSlideshowPages; }
    bool doNotKillThumbsDoingSlideshow() const { return mDoNotKillThumbsDoingSlideshow; }
    // The movie exporter of the slideshow, given by the window's export road.
    void setSlideshowExporter(const std::shared_ptr<BookSlideshowExporter> &exporter) { mSlideshowExporter = exporter; }
    // The movie is made: the exporter lets go of the slideshow, the window and the editor.
    void exporterDidFinish();

private:
    // The slides are the project's user pages as they are now, prepared without page numbers.
    void prepareSlides();
    std::vector<Ref<KRPage>> mSlideshowPages;
    bool mDoNotKillThumbsDoingSlideshow = false;
    std::shared_ptr<BookSlideshowExporter> mSlideshowExporter;

public:
    // ---- Toolbars (KRBookToolbars.cpp). Each kind of project installs its
    // row of tool items when it loads; only cut sheets have one, the others
    // leave the row as it is.
    void _installPrintingToolbar();
    void _installBookToolbar() {}
    void _installCalendarToolbar() {}
    void _installCardToolbar() {}
    void _installSlideshowToolbar() {}
    // The page and spread buttons and the add item follow the view style
    // (those the window gives); the page arrows follow the current page.
    void _updateViewButtons();
    // The window's size controls get back the tooltips the printing toolbar replaced.
    void restoreSizeControlTooltips();
    // The view buttons and the add-page item the window supplies (none of
    // the editor's toolbars makes them).
    void setViewButtonCells(const Ref<NSButtonCell> &page, const Ref<NSButtonCell> &spread)
    {
        mPageButtonCell = page;
        mSpreadButtonCell = spread;
    }
    void setAddPageToolbarItem(const Ref<KRToolbarItem> &item) { mAddPageToolbarItem = item; }
    KRToolbarItem *elementAdjustToolbarItem() const { return mElementAdjustToolbarItem.get(); }
    KRToolbarItem *previousPageToolbarItem() const { return mPreviousPageToolbarItem.get(); }
    KRToolbarItem *nextPageToolbarItem() const { return mNextPageToolbarItem.get(); }
    KRToolbarItem *contactSheetToolbarItem() const { return mContactSheetToolbarItem.get(); }
    NSView *contactSheetToolbarView() const { return mContactSheetToolbarView.get(); }
    NSSlider *contactSheetColumnSlider() const { return mContactSheetColumnSlider.get(); }
    NSTextField *contactSheetColumnText() const { return mContactSheetColumnText.get(); }
    NSView *bookSizeControlView() const { return mBookSizeControlView.get(); }
    NSTextField *bookWidthText() const { return mBookWidthText.get(); }
    NSTextField *bookHeightText() const { return mBookHeightText.get(); }

private:
    // The window's minimum and maximum size buttons and its size slider (nil where absent).
    std::array<NSView *, 3> sizeControls() const;
    void replaceSizeControlTooltips();
    void addContactSheetItem(KRToolbarView *bar, KRBook *project);
    void installToolbarForProductType(int kind);
    Ref<NSView> mContactSheetToolbarView;
    // The width and height of a free-size project, in inches.
    Ref<NSView> mBookSizeControlView;
    Ref<NSTextField> mBookWidthText, mBookHeightText;
    Ref<NSSlider> mContactSheetColumnSlider;
    Ref<KRToolbarItem> mContactSheetToolbarItem, mPreviousPageToolbarItem, mNextPageToolbarItem,
        mAddPageToolbarItem;
    Ref<NSButtonCell> mPageButtonCell, mSpreadButtonCell;
    Ref<NSString> mMinThumbTooltip, mMaxThumbTooltip, mThumbnailSizerTooltip;
    // Whether the three tooltips above are the window's own, kept while the printing toolbar shows.
    bool mSizeTooltipsSaved = false;

public:
    // ---- Page strips
    // The strip shown; null for cards and before a project loaded.
    KRPageThumbView *pageThumbView() const { return mActivePageThumbView; }
    KRPageThumbView *horizontalPageThumbView() const { return mPageThumbView; }
    KRPageThumbView *verticalPageThumbView() const { return mVerticalPageThumbView; }
    // The shown strip takes the project's pages again.
    void rebuildShelfView(const id &sender);
    // The shelf of the product kind goes into the placard, its strip becomes the shown one.
    void placeShelfForProductType(int kind);
    // ---- Which shelf shows: the page strip or the photos (KRBookShelf.cpp).
    // The project keeps the choice; with the flag the shelf draws at once.
    void _showPageThumbView(bool displayNow);
    void _showUnplacedPhotosView(bool displayNow);
    void showPageThumbView(const id &sender);
    // From the main window the shelf draws with the window; then the photos rebuild.
    void showUnplacedPhotosView(const id &sender);
    // The four shelf buttons show which shelf is up.
    void _refreshShelfButtons(bool pageStripVisible);
    // The shelf on screen draws at once.
    void _redrawShelfView();
    // The strip while the project shows it, else the photo shelf.
    NSView *shelfView() const;
    // A card project shows its shelf as placard while the shelf holds photos
    // or the project always shows it; otherwise the placard goes.
    void toggleCardPlacardVisible();
    // The shown page strip scrolls its first (last) page into view.
    void scrollThumbViewToStart(const id &sender);
    void scrollThumbViewToEnd(const id &sender);
    // The photo shelf of the active parent; none until one is given.
    NSView *unplacedPhotosView() const { return mActiveUnplacedPhotosView.get(); }
    void setUnplacedPhotosView(NSView *view) { mActiveUnplacedPhotosView = view; }
    // The active shelf when it is the album's photo shelf.
    KRUnplacedPhotoView *activePhotoShelf() const;
    KRUnplacedPhotoView *horizontalPhotoShelf() const { return mUnplacedPhotosView; }
    KRUnplacedPhotoView *verticalPhotoShelf() const { return mVerticalUnplacedPhotosView; }
    KRUnplacedPhotoView *cardPhotoShelf() const { return mCardUnplacedPhotosView; }
    NSTabView *activeShelfTabView() const { return mActiveShelfTabView; }
    // The parent of the shelf in the placard.
    NSView *activeShelfParentView() const { return mActiveParentView; }
    // Lays the shelf buttons out over the active parent's bounds.
    void _shelfViewSizeChanged(NSNotification *notification);
    // The page strip (not drawn at once) and the project's view mode (0 without a project).
    void resetViewToDefaults();
    int viewStylePreference() const { return mViewStylePref; }
    // ---- Zoom of the project view: the main window's size slider drives it.
    bool supportsResizeSlider() override { return true; }
    // The installed view's size increment (0 without one).
    double sizeIncrement() override;
    void setSizeIncrement(double increment) override;
    void selectPageInStrip(KRPage *page);

    // ---- Element inspector (made by the layout; made here only when missing)
    KRBookInspector *inspector() const { return mInspector.get(); }
    bool inspectorIsVisible() override { return mInspector && mInspector->isVisible(); }
    void hideInspector() override
    {
        if (mInspector) mInspector->hideInspector();
    }
    // Makes the inspector when there is none and shows it for the current page.
    void showCustomControls(const id &sender);
    // While the inspector exists and shows (or makeVisible): the last selected
    // element of the current page becomes its target, else the page.
    void resetInspector(bool makeVisible);

    // What the map panel asks of the editor.
    KRPage *currentPage() override { return mCurrentPage.get(); }
    NSRect screenRectForElement(BookMapElement *element) override;
    void registerUndoForPage(BookMapPage *page, const Ref<NSString> &actionName) override;
    using KRViewController::undoManager;
    // ---- Project outputs: files made by the project's generator, the
    // price-list pages and the debugging dumps of the project's dictionary.
    // Prints the project through the print operation over a print view: on
    // the cut-sheet printer when one is chosen (HP models 2500, 3800, 4250,
    // 4650 and 4700 at no more than 180 dpi), on its paper for a cut sheet,
    // else on paper of the project's size without margins, across when the
    // project is wider than tall. A preview editor whose printing is off
    // makes the main editor's cut-sheet choice instead.
    void printBook(const id &sender);
    // Whether a printer of that make and model gets its pages at 180 dpi at most.
    static bool printerTypeIsCapped(const Ref<NSString> &type);
    void saveBookToPDF(const id &sender);
    void saveProductFile(const id &sender);
    void previewBook(const id &sender);
    void orderPrints(const id &sender);
    // Checks the project (empty frames, default and clipped text, low
    // resolution) and hands it to the main window's purchase operation.
    void orderBook(const id &sender);
    // The product file's pages at 72 dpi handed to the mail script.
    void sendMail(const id &sender);
    // The product file's pages imported into the library as photos.
    void createPhotosInLibrary(const id &sender);
    // Leaves the cut-sheet project being made: the printer album goes.
    void cancelPrintProject(const id &sender);
    // Makes the production file the purchase operation asks for; the result
    // goes through success when it is given.
    void generateBookPDFForPurchase(KRBook *project, const Ref<NSString> &path, NSWindow *sheetOwnerWindow,
                                    bool *success);
    void gotoBookPricingWebsite(const id &sender);
    void gotoCalendarPricingWebsite(const id &sender);
    void gotoCardPricingWebsite(const id &sender);
    void writeBookXMLToFile(const id &sender);
    void writeCurrentPageXMLToFile(const id &sender);
    // Themes are not made from projects: the command exists and does nothing.
    void createNewThemeFromBook(const id &) {}
    // The first page in a 160 x 124 picture; nil without a page or when the bitmap cannot be made.
    Ref<NSImage> generatePrintPreviewImage();
    // Pending edits are rendered and every placed photo's file is looked up
    // (which finds a moved original) before output.
    void resolveAllImageAliases();
    // The resolution of production and preview files for a theme's product type: 72 to 300.
    static int targetDPIForProductType(const Ref<NSString> &productType);

    NSUndoManager *undoManager() override { return bookUndoManager(); }
    NSView *pageViewForPage(BookMapPage *page) override;
    KRLibraryStore *library() override;

private:
    // The page's point of the window point, through the current page's view, and that view's scale.
    bool pagePointForWindowPoint(NSPoint windowPoint, NSPoint &pagePoint, CGFloat &scale) const;
    // The region under the window point on the map; null outside every region.
    BookMapRegion *regionAtWindowPoint(KRMapElement *map, NSPoint windowPoint) const;
    // The undo entry under the name, the change on the selected map (when there is one) and the redraw.
    enum MapRedraw { kRedrawNow, kRedrawLater };
    void changeSelectedMap(const Ref<NSString> &undoName, const std::function<void(KRMapElement *)> &change,
                           bool updatePanel, bool clearCache, MapRedraw redraw);
    void makeContextualMenus();
    BookAlbum *forceSave();
    void turnProject(bool upright);
    Ref<KRToolbarItem> mCardOrientationToolbarItem, mElementAdjustToolbarItem;
    // Controls a window's interface may bring along: no installer here makes
    // them, and what reads them goes without.
    [[maybe_unused]] Ref<NSMenu> mCardOrientationMenu;
    [[maybe_unused]] Ref<KRToolbarItem> mViewToolbarItem, mPlayToolbarItem, mPrinterNameToolbarItem, mOnePhotoPerPageToolbarItem;
    [[maybe_unused]] Ref<NSView> mPaperSelectionToolbarView;
    [[maybe_unused]] Ref<NSPopUpButton> mPaperSizeToolbarPopup, mPaperTypeToolbarPopup;

    Ref<NSMenu> mCalendarContextualMenu, mCutSheetContextualMenu, mElementContextualMenu, mMapElementContextualMenu,
        mMapMarkerContextualMenu, mMapRegionContextualMenu;
    NSPoint mContextualMenuMousePoint{0, 0};
    Ref<KRToolbarItem> mCropMarksToolbarItem, mPrintPreviewToolbarItem;
    Ref<KRMapElementHUDController> mMapHUD;
    Ref<KRBookInspector> mInspector;
    friend void KRBuildBookDisplayLayout(KRBookController *owner);
};

// Builds the editor's layout "BookDisplay" for its owner and sends it awakeFromNib.
void KRBuildBookDisplayLayout(KRBookController *owner);
// The theme sheets of the layout.
void KRBuildThemePanels(KRBookController *owner);
