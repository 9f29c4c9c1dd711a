// KRViewController: the base of the controllers that fill the main area of
// the library window. A controller hands the window its main view and its
// own toolbar strip, answers the window's questions about the selection, the
// size slider and the status line, and shows a placard (a bar beside its
// content, or a resizable pane in a split view with it) that takes room from
// the placard parent view, animated or not. It opens the shared magnifier
// over its photos and serves it while it is up.
#pragma once

#include "Import/ImportArchiveController.h"
#include "platform/AppKit/NSView.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSTimer.h"
#include "ui/controls/KRMagnifierHost.h"
#include "ui/controls/KRToolbarView.h"
#include "ui/controls/OurSplitView.h"

#include <atomic>
#include <mutex>
#include <optional>

class Album;
class DBDocument;
class KRPhotoInfo;
class KRPhotoList;
class KRSelectionList;
class NSEvent;
class NSMenuItem;
class NSUndoManager;

// Where a placard sits on its parent: frames set directly, or in a split
// view with the parent (the placard first for the top and left splits).
enum KRPlacardPosition : int32_t {
    KRPlacardAtBottom = 0,
    KRPlacardAtTop = 1,
    KRPlacardSplitTop = 2,
    KRPlacardSplitBottom = 3,
    KRPlacardAtLeft = 4,
    KRPlacardSplitLeft = 5,
    KRPlacardAtRight = 6,
    KRPlacardSplitRight = 7,
};

class KRViewController : public NSObject, public NSSplitViewDelegate, public KRMagnifierControllerDelegate {
    KR_DECLARE_CLASS(KRViewController, NSObject)
public:
    KRViewController() = default;
    ~KRViewController() override;

    // -- Preparation, in three stages, each run once and in order (a later
    // stage runs the earlier ones first): preheat (work without views, may
    // run on a thread of its own), loading the layout, setup. A stage is
    // marked done before its hook runs, so a hook that reaches a view does
    // not start it again; the stages wait for one another on the
    // controller's own lock.
    void preheat();
    void loadNib();
    void setup();
    bool preheatDone() const { return _preheatDone; }
    bool loadNibDone() const { return _loadNibDone; }
    bool setupDone() const { return _setupDone; }
    virtual void _preheat() {}
    virtual void _loadNib() {}
    virtual void _setup() {}
    // The window goes away: the controller lets go of it.
    void teardown() { mArchiveController = nullptr; }

    // Called once the layout has connected the views: builds the toolbar.
    virtual void awakeFromNib();
    // Empties the toolbar and frees the items the controller keeps.
    virtual void initToolbar();
    virtual void freeToolbar() {}

    void setController(ImportArchiveController *controller) { mArchiveController = controller; }
    ImportArchiveController *controller() const { return mArchiveController; }
    DBDocument *document() const { return mArchiveController ? mArchiveController->document() : nullptr; }
    // The views load the layout first when it is not loaded yet.
    NSView *mainView();
    // The layout's top view, which the main window puts in its main area.
    NSView *parentView();
    // Between viewWasInstalled and viewWasRemoved.
    bool mainViewInstalled() const { return mMainViewInstalled; }
    KRToolbarView *toolbar() const { return mToolbarView.get(); }
    KRMagnifierHost *magnifyController() const { return mMagnifyController; }

    // -- Placards
    void setPlacardParentView(NSView *view) { mPlacardParentView = Ref<NSView>(view); }
    NSView *placardParentView();
    void installPlacardView(NSView *placard, KRPlacardPosition position, bool animate);
    void removePlacardView();
    void removePlacardViewWithAnimation(bool animate);
    bool showingPlacardView() const { return mPlacardView != nullptr; }
    NSView *placardView();
    // The split view of a split placard, while it is shown.
    OurSplitView *placardSplitView() const { return mPlacardSplitView.get(); }
    // Seconds a placard of the given size change takes to grow or shrink.
    static double _placardAnimationResizeTimeFrom(float from, float to);
    // The size along its axis an installed placard gets: its preference
    // (or its own size) within the minimum and maximum, or the far extreme
    // while pinned.
    float _placardTargetSize();
    // A split view for the parent's place, this controller its delegate;
    // the caller owns it.
    Ref<OurSplitView> _makeSplitViewForParent(NSView *parent);

    // -- Sizes of a resizable placard (0: no minimum; no maximum but the parent)
    float placardMinSize() const { return mPlacardMinSize; }
    void setPlacardMinSize(float size) { mPlacardMinSize = size; }
    float placardMaxSize() const { return mPlacardMaxSize; }
    void setPlacardMaxSize(float size) { mPlacardMaxSize = size; }
    // Modes that keep a resizable placard store these in their defaults.
    virtual float placardSizePreference() { return 0; }
    virtual void setPlacardSizePreference(float) {}
    virtual bool placardSizePinnedPreference() { return false; }
    virtual void setPlacardSizePinnedPreference(bool) {}

    // -- The placard split view's delegate
    std::optional<CGFloat> splitViewConstrainMinCoordinate(NSSplitView *splitView, CGFloat proposedMin,
                                                           NSInteger dividerIndex) override;
    std::optional<CGFloat> splitViewConstrainMaxCoordinate(NSSplitView *splitView, CGFloat proposedMax,
                                                           NSInteger dividerIndex) override;
    bool splitViewResizeSubviewsWithOldSize(NSSplitView *splitView, NSSize oldSize) override;
    // A drag of the divider: the placard's size becomes the preference, unpinned.
    void splitViewDidResizeSubviews(NSNotification *notification) override;
    // The placard goes between the dragged size and the far extreme.
    bool splitViewDoubleClicked(NSSplitView *splitView);
    static void _splitViewResizeSubviewsStretchingLast(NSSplitView *splitView, NSSize oldSize);
    static void _splitViewResizeSubviewsStretchingFirst(NSSplitView *splitView, NSSize oldSize);

    // -- Hooks the main window calls
    virtual void viewWillBeInstalled() {}
    virtual void viewWillBeRemoved() {}
    // Ends text editing in the document's window.
    virtual void viewWasInstalled();
    // A magnifier over the mode's photos goes with it.
    virtual void viewWasRemoved();
    // The modes must answer these; the base logs the subclass that does not.
    virtual KRSelectionList *retrieveSelection();  // a new list; the caller deletes it
    virtual void installSelection(KRSelectionList *selection);
    virtual void currentAlbumWillSwitch(Album *album);
    // The window's current album changes from one album to the other (told
    // before and after the change); the modes that follow it override these.
    virtual void currentAlbumWillSwitchFromOldAlbum(Album *, Album *) {}
    virtual void currentAlbumDidSwitchFromOldAlbum(Album *, Album *) {}
    virtual void updateForSelection(const id &) {}
    // A click in an inactive window reaches the mode's views at once.
    virtual bool acceptsFirstMouse(NSEvent *) { return true; }
    // No mode slides its thumbnails through a transition.
    virtual id transitionControllerSlideThumbDelegate() { return nullptr; }
    // The library's undo manager: the document window's own (nil without an
    // owner or window).
    NSUndoManager *undoManager() const;
    virtual Ref<NSString> updateStatus();
    virtual bool validateMenuItem(NSMenuItem *item);
    virtual bool hasSelection();
    virtual void setCurrentPhoto(KRPhotoInfo *photo, Album *album);
    // Optional hooks, with what a mode that has nothing to offer answers.
    virtual void cut(const id &) {}
    virtual void copy(const id &) {}
    virtual void paste(const id &) {}
    virtual bool supportsResizeSlider() { return false; }
    virtual double sizeCutover() { return -1.0; }  // no cutover mark on the slider
    virtual double sizeIncrement() { return 1.0; }
    virtual void setSizeIncrement(double) {}
    virtual bool supportsFindCommand() { return false; }
    // The flip panel (a photo's information on the back of its cell).
    virtual bool validateFlip() { return false; }
    virtual bool flipIsActive() { return false; }
    virtual void toggleFlip() {}
    virtual NSRect keywordActionIndicatorLocation() { return NSZeroRect; }
    virtual void showMagnifierForPhotoInfo(KRPhotoInfo *) {}
    void makePhotoEventKeyPhoto(const id &) override {}

    // -- The selection
    // The first selected entry when it is a photo, else null.
    KRPhotoInfo *currentPhoto();
    // Every photo of the window's current album (in the trash its hidden
    // photos too), or none, becomes the selection; the modes whose grids
    // keep their own selection hand these to the grid.
    virtual void selectAll();
    virtual void selectNone();

    // -- The magnifier
    // Attaches the magnifier (this mode its delegate) and lets it animate
    // into the edit view.
    void setMagnifyController(KRMagnifierHost *magnifier);
    // Opens the shared magnifier over the main view's scroll view at the
    // photo of the list (nothing for index -1), with the mode's toolbar.
    void showMagnifierForPhotoAtIndex(long index, KRPhotoList *list, NSRect startFrame);
    void dismissMagnifier();
    // Told by the magnifier as it closes.
    void magnifierIsClosing() override;
    // The people button, in the toolbar while the magnifier is up.
    void installMagnifyToolbarItems();
    void uninstallMagnifyToolbarItems();
    KRToolbarItem *peopleInMagnify() const { return mPeopleInMagnify.get(); }
    // The people button's action: the magnifier's people view.
    void startPeopleMode(const id &sender);

    // -- What the magnifier asks of the mode whose photos it shows
    // Installs a selection of that one photo; the zero rectangle.
    NSRect selectPhoto(KRPhotoInfo *photo) override;
    // A mouse-down over the toolbar goes to the enabled item under it.
    void passEventToToolbar(NSEvent *event, KRPhotoInfo *photo) override;
    // The window edits the photo as the user prefers, or deletes the
    // selected photos; this controller is the sender.
    void editPhoto(KRPhotoInfo *photo) override;
    void deleteCurrentPhoto(KRPhotoInfo *photo) override;
    // A mouse-down over the source list goes to it.
    void passEventToSourceList(NSEvent *event, KRPhotoInfo *photo) override;
    // The shelf (the flagged album) of the photo's library, changed inside
    // a write transaction.
    void addToShelf(KRPhotoInfo *photo) override;
    void removeFromShelf(KRPhotoInfo *photo) override;
    bool shelfContainsPhoto(KRPhotoInfo *photo) override;
    // The current album of the window's document.
    AlbumInterface *browsedAlbum() override;

    // The layout's top view (filled by the layout builder).
    Ref<NSView> mParentView;

protected:
    ImportArchiveController *mArchiveController = nullptr;  // the owner, not retained
    Ref<NSView> mMainView;
    Ref<KRToolbarView> mToolbarView;
    NSView *mPlacardView = nullptr;  // not retained: the subclass keeps its placards
    bool mInstallingPlacard = false;
    Ref<NSTimer> mPlacardAnimationTimer;
    KRMagnifierHost *mMagnifyController = nullptr;  // not owned
    bool mMainViewInstalled = false;

private:
    void ensureNib();
    void logMissingOverride(const char *format) const;
    void runPlacardAnimation();
    void placardAnimationTick();
    void stopPlacardAnimation();
    void removePlacard(bool animate);
    void addSplitView();
    bool horizontal() const { return mPlacardPosition < KRPlacardAtLeft; }
    bool isSplit() const;
    void changeShelf(KRPhotoInfo *photo, bool add);

    std::recursive_mutex mPreparationLock;
    std::atomic<bool> _preheatDone{false}, _loadNibDone{false}, _setupDone{false};
    Ref<NSView> mPlacardParentView;
    NSView *mParentSuperview = nullptr;
    uint32_t mPlacardAutoresizingMask = 0;
    Ref<OurSplitView> mPlacardSplitView;
    Ref<KRToolbarItem> mPeopleInMagnify;  // made once
    KRPlacardPosition mPlacardPosition = KRPlacardAtBottom;
    bool mPlacardIsPinning = false;
    float mPlacardMinSize = 0, mPlacardMaxSize = 0;
    NSRect mPlacardStartRect{}, mPlacardTargetRect{}, mParentStartRect{}, mParentTargetRect{};
    Ref<NSDate> mPlacardAnimationStartDate = NSDate::date();  // when the running placard animation started
    double mPlacardAnimationTotalTime = 0;
};
