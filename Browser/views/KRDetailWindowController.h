// KRDetailWindowController: the window that shows the photos of one event
// beside the library window, with a grid of its own (KRDetailView), a size
// slider with a smallest and a largest button, and a footer of counts. At
// most one such window is open: showing another event re-targets it.
//
// KRDetailView: the grid of that window, restricted to one event; it keeps
// its photos' cell indices in their second slot, so the library window and
// the detail window may show the same photos at once.
//
// WindowAnimator: a one-shot object that moves the library window back to
// the frame saved when the backup browser opened.
//
// Main thread only.
#pragma once

#include "Browser/grid/PhotoViewer.h"

#include "platform/AppKit/NSWindow.h"
#include "platform/AppKit/NSWindowController.h"
#include "ui/controls/KRMagnifierHost.h"

#include <cstdint>

class EtchedText;
class KRPhotoList;
class NSButton;
class SVWindow;
class ThumbnailSizer;

// The special album key of the detail window's album (used for nothing else).
inline constexpr uint32_t kDetailWindowAlbumKey = 999036;

class KRDetailView : public PhotoViewer {
    KR_DECLARE_CLASS(KRDetailView, PhotoViewer)
public:
    KRDetailView() : KRDetailView(NSZeroRect) {}
    explicit KRDetailView(NSRect frame) : PhotoViewer(frame) {}

    bool isDetailView() const override { return true; }
    void awakeFromNib() override;
    void setup() override;
    // A contextual click selects like a plain click and opens no menu.
    NSMenu *menuForEvent(NSEvent *event) override;
    // Events are never shown as groups here.
    void setRollsVisible(bool flag, bool rebuild);
    void setCurrentAlbum(Album *album);
    bool validateMenuItem(NSMenuItem *item) override;
    uint32_t rollKey() const { return _rollKey; }
    void setRollKey(uint32_t key) { _rollKey = key; }
    // The one selected photo becomes the event's key photo.
    void makePhotoEventKey(const id &sender) override;
    // The photos' second (detail window) slot.
    uint32_t viewerIndexForPhoto(KRPhotoInfo *photo) const override;
    void setViewerIndexForPhoto(uint32_t index, KRPhotoInfo *photo) override;

private:
    uint32_t _rollKey = 0;
};

class KRDetailWindowController : public NSWindowController,
                                 public NSWindowDelegate,
                                 public NSMenuValidation,
                                 public KRMagnifierControllerDelegate {
    KR_DECLARE_CLASS(KRDetailWindowController, NSWindowController)
public:
    KRDetailWindowController() = default;
    ~KRDetailWindowController() override;

    // ---- The detail windows (class-wide)
    static Ref<KRDetailWindowController> showDetailWindowForEvent(KRRoll *event);
    static KRDetailWindowController *findFirstDetailController();
    static NSWindow *_findWindowForEvent(uint32_t eventKey);
    static void closeDetailWindowForEvent(KRRoll *event);
    // Every listed window is asked to close once; the list ends empty.
    static void closeAllDetailWindows();
    static void hideAllDetailWindows();
    static void _addWindowToList(NSWindow *window);
    static void _removeWindowFromList(NSWindow *window);
    static NSUInteger detailWindowCount();

    // ---- Creation and layout
    void initWithEvent(KRRoll *event);
    Ref<NSString> windowNibName() const { return NSString::stringWithUTF8String("DetailWindow"); }
    // The window layout: the window, grid in its scroll view, slider, buttons
    // and footer, connected, then awakeFromNib.
    void loadWindow() override;
    void awakeFromNib() override;
    void refreshWindowForEvent(KRRoll *event);
    void refreshWindowTitle();
    void windowWillClose(NSNotification *notification) override;
    uint32_t eventKey() const { return _eventKey; }
    void setEventKey(uint32_t key) { _eventKey = key; }
    uint32_t dbKey() const { return _dbKey; }
    void setDbKey(uint32_t key) { _dbKey = key; }
    KRDetailView *photoViewer() const { return viewer.get(); }
    ArchiveControllerHost *controller() const { return _archiveController; }
    SVWindow *detailWindow() const { return myWindow.get(); }
    ThumbnailSizer *scaleSlider() const { return mScaleSlider.get(); }
    EtchedText *footer() const { return mFooter.get(); }

    // ---- Size slider
    void resizeThumbnails(const id &sender);
    void setMinThumbSize(const id &sender);
    void setMaxThumbSize(const id &sender);
    void _startLiveResize(const id &sender);
    void _endLiveResize(const id &sender);

    // ---- Status
    void updateStatus();
    void selectionChanged() { updateStatus(); }
    // Reads "FooterSortInfo" again on the next status (tests).
    static void resetFooterSortInfo();

    // ---- Shelf and key photo
    using KRMagnifierControllerDelegate::addToShelf;
    using KRMagnifierControllerDelegate::removeFromShelf;
    void addToShelf(const id &sender);
    void removeFromShelf(const id &sender);
    void makePhotoEventKeyPhoto(const id &sender) override;
    bool shelfContainsPhoto(KRPhotoInfo *photo) override;

    // ---- The magnifier over the window
    // Opens the shared magnifier on the list's photo over the grid's scroll
    // view, animating from `start` (screen coordinates); the window's
    // controller is its delegate. Index -1 (or any index outside the list)
    // changes nothing.
    void showMagnifierForPhotoAtIndex(long index, KRPhotoList *list, NSRect start);
    KRMagnifierHost *magnifyController() const { return _magnifyController; }
    // The photo becomes the grid's only selection; the screen rectangle of its cell.
    NSRect selectPhoto(KRPhotoInfo *photo) override;
    void magnifierIsClosing() override;

    // ---- Menu actions for the library window
    bool validateMenuItem(NSMenuItem *item) override;
    NSUndoManager *windowWillReturnUndoManager(NSWindow *window) override;

    // ---- The event's album
    Ref<Album> _makeFilterAlbum();
    static bool photoListHasMovies(const KRPhotoList *photos);

private:
    static bool isLibraryWindowAction(SEL action);
    void setTitleFromAlbum(Album *album);
    void setWindowTitle(const Ref<NSString> &title);

    Ref<EtchedText> mFooter;
    Ref<NSButton> maxScaleButton, minScaleButton;
    Ref<ThumbnailSizer> mScaleSlider;
    Ref<KRDetailView> viewer;
    Ref<SVWindow> myWindow;
    uint32_t _eventKey = 0;
    uint32_t _dbKey = 0;
    KRMagnifierHost *_magnifyController = nullptr;    // the magnifier while it is open, not retained
    ArchiveControllerHost *_archiveController = nullptr;  // not retained
    Ref<KRDetailWindowController> mSelf;             // from show until the window closes
};

class WindowAnimator : public NSObject {
    KR_DECLARE_CLASS(WindowAnimator, NSObject)
public:
    // The saved frame of the library window (written when the backup browser opens).
    static NSRect savedMainWindowFrame();
    static void setSavedMainWindowFrame(NSRect frame);
    // Moves the window to the saved frame, animated.
    void animateFrame(NSWindow *window);
};
