// EditMgr: the main-area controller of edit mode. It shows one photo, or
// several side by side, each in an edit container (an editor and the layer
// that shows it) inside the edit view; one container is current, and the
// toolbar, the keys and the heads-up panels act on its editor. It keeps the
// grid of containers and the film strip's selection in step, loads the
// images the editors show, and binds the panels to the current editor.
// Main thread only.
#pragma once

#include "Edit/EditBackgroundRender.h"
#include "Edit/Views/EditModeHosts.h"
#include "Edit/Views/KREditContainer.h"
#include "Edit/Views/KREditThumbView.h"
#include "Edit/Views/KRFullScreenController.h"

#include "Browser/views/KRThumbView.h"
#include "platform/AppKit/NSImageView.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSTimer.h"
#include "ui/controls/KRViewController.h"

#include <memory>
#include <string>

class Album;
class ArchiveControllerHost;
class HUDHorizontalView;
class HUDSlider;
class HUDWindow;
class KRFullScreenController;
class NSControl;
class KRFileImage;
class KROnscreenImageMgr;
class NSColor;
class NSImage;
class NSImageView;
class NSMenu;
class NSNotification;

// Told of what edit mode loads and commits (the batch effects driver).
class EditMgrDelegateProtocol {
public:
    virtual ~EditMgrDelegateProtocol() = default;
    virtual void editMgrLoadedImage(class EditMgr *mgr, KRImage *image, KRPhotoInfo *photo) = 0;
    virtual void editMgrCommittedEditsForPhotoInfo(class EditMgr *mgr, KRPhotoInfo *photo) = 0;
};

// The panels the controller makes in code on first use.
enum class EditModePanelKind { effects, navigation, loop };

class EditMgr : public KRViewController, public EditMgrHost, public KRThumbViewDelegate {
    KR_DECLARE_CLASS(EditMgr, KRViewController)
public:
    EditMgr();
    ~EditMgr() override;

    // -- What the layout connects
    void setEditView(EditGridViewHost *view) { mMainView = view; }
    void setToolbarView(KRToolbarView *bar) { mToolbarView = Ref<KRToolbarView>(bar); }
    EditGridViewHost *editView() const { return mMainView; }
    void setThumbView(KREditThumbView *strip);
    KREditThumbView *thumbView() const { return mThumbView.get(); }
    void setHUDController(EditModePanel *panel) { mHUDController = panel; }
    void setCropHUDController(EditModePanel *panel) { mCropHUDController = panel; }
    void setBlemishHUDController(EditModePanel *panel) { mBlemishHUDController = panel; }
    void setStraightenHUDController(EditModePanel *panel) { mStraightenHUDController = panel; }
    // Keeps a panel the layout made for as long as the controller lives.
    void keepLayoutPanel(const Ref<NSObject> &panel) { mLayoutPanels.push_back(panel); }
    void setDelegate(EditMgrDelegateProtocol *delegate) { mDelegate = delegate; }
    EditMgrDelegateProtocol *delegate() const { return mDelegate; }
    // The album edit mode was entered from (retained); nil follows the window's.
    void setCurrentAlbum(Album *album);

    // -- Edit containers
    static Ref<Edit> makeEdit() { return makeRef<Edit>(); }
    void addEditView();
    void addEditForPhoto(KRPhotoInfo *photo, Album *album) { addEditForPhoto(photo, album, NSZeroRect); }
    void addEditForPhoto(KRPhotoInfo *photo, Album *album, NSRect sourceRect);
    void removeEditAtIndex(int32_t index);
    void removeEditsBeingRemoved();
    Edit *currentEdit() const;
    KREditPhotoLayerHost *currentEditLayer() const;
    int32_t selectedEdit() const { return mCurrentEditIndex; }
    int32_t editCount() const { return int32_t(mPhotoGrid.size()); }
    // The containers shown, in grid order.
    const std::vector<Ref<KREditContainer>> &photoGrid() const { return mPhotoGrid; }
    KREditContainer *containerAtIndex(int32_t index) const;
    void selectEdit(int32_t index);
    void makeEditCurrent2(int32_t index);
    void makeEditCurrent(Edit *edit);
    bool makeEditAtIndexCurrent(int32_t index);
    void closeEditAtIndex(int32_t index);
    Edit *editEditingInfo(KRPhotoInfo *photo) const;
    bool photoIsACurrentPhoto(KRPhotoInfo *photo) const { return editEditingInfo(photo) != nullptr; }
    // Containers replaced while their layers animate out.
    void addEditBeingRemoved(KREditContainer *container) { mPhotosBeingRemoved.emplace_back(container); }
    int32_t editsBeingRemovedCount() const { return int32_t(mPhotosBeingRemoved.size()); }
    void toggleCompareMode();

    // -- Panels
    EditModePanel *hudPanel() const { return mHUDController; }
    EditModePanel *effectsController();
    EditModePanel *navigationPanel();
    EditModePanel *loopController();
    EditModePanel *cropPanel();
    EditModePanel *straightenPanel();
    EditModePanel *blemishPanel();
    void resetHUDControllers();
    void updatePanelsForEditChange(Edit *previous);
    bool effectsPanelWasVisible() const { return mEffectsPanelWasVisible; }
    void setEffectsPanelWasVisible(bool flag) { mEffectsPanelWasVisible = flag; }
    bool toolPanelWasVisible() const { return mToolPanelWasVisible; }
    void setToolPanelWasVisible(bool flag) { mToolPanelWasVisible = flag; }

    // -- The heads-up dialogue
    void showHUDDialogue(const id &unused, const Ref<NSString> &message);
    void dismissHUDDialogue();
    void closeHUD(const id &sender);
    NSPoint centeredPointForHUDPanel();
    HUDWindow *hudDialogue() const { return mHUDDialogue.get(); }
    HUDHorizontalView *hudDialogueView() const { return mHUDDialogueView.get(); }

    // -- Geometry and window
    NSRect usableArea();
    void layoutViews();
    NSWindow *window();
    // The library window (also in full screen).
    NSWindow *documentWindow();
    bool isThumbWindowVisible() const { return false; }
    void showThumbWindow() {}
    void showToolWindow() {}
    bool adding() const { return mAdding; }
    bool validateMenuItem(NSMenuItem *item) override;
    void keyDown(NSEvent *event);

    // -- Film-strip selection
    KRPhotoInfo *infoAfterOnScreenImage(KRPhotoInfo *photo) override;
    KRPhotoInfo *infoBeforeOnScreenImage(KRPhotoInfo *photo) override;
    KRPhotoInfo *infoAfterAfterOnScreenImage(KRPhotoInfo *photo);
    bool photoIsHidden(KRPhotoInfo *photo);
    int32_t indexOfOnScreenImage();
    void selectThumbForPhotoInfo(KRPhotoInfo *photo);
    using KRViewController::selectPhoto;
    void selectPhoto(KRPhotoInfo *photo, KRPhotoList *secondary);
    void updateThumbViewSelectionsForThumbView();
    void rebuildView(const id &unused);
    void rebuildThumbView();
    void albumChanged();
    void setCurrentPhoto(KRPhotoInfo *photo, Album *album) override;
    KRPhotoInfo *currentPhoto();
    bool hasSelection() override { return true; }
    KRSelectionList *retrieveSelection() override;
    void installSelection(KRSelectionList *selection) override;
    void currentAlbumWillSwitch(Album *) override {}
    void updateSelection();
    void thumbViewSelectionChanged(KRThumbView *view, long photoIndex, KRPhotoInfo *photoInfo) override;
    // Replaces the container at the index by one for the photo (the leaving
    // editor commits); direction -1, 0 or 1 says where the old one goes.
    virtual void replaceEditForPhoto(KRPhotoInfo *photo, Album *album, int32_t index, int32_t direction);

    // -- Entering, committing, leaving and stepping
    void installSelection(KRSelectionList *selection, NSArray *frames, NSImage *image, NSColor *color);
    void commitImageEdits();
    void notifyCommittedEdits() override;
    void _notifyCommittedEditsMainThread();
    void done(const id &sender);
    void nextImage() { nextImage(1); }
    void previousImage() { previousImage(1); }
    void nextImage(int32_t n) { stepImage(n, 1); }
    void previousImage(int32_t n) { stepImage(n, -1); }
    // 1 up, 2 down, 3 left, 4 right.
    void nextImageToThe(int32_t direction);
    void promoteImage();
    void nextActionIndicatorFromIndex(int32_t from) { actionIndicatorFromIndex(from, 1); }
    void prevActionIndicatorFromIndex(int32_t from) { actionIndicatorFromIndex(from, -1); }
    bool needForwardActionIndicator() const { return mNeedForwardActionIndicator; }
    bool needReverseActionIndicator() const { return mNeedReverseActionIndicator; }
    void setNeedActionIndicators(bool forward, bool reverse) {
        mNeedForwardActionIndicator = forward, mNeedReverseActionIndicator = reverse;
    }
    // The bezel name shown by the last step ("" for none).
    const std::string &lastActionIndicator() const { return mLastActionIndicator; }
    bool isCloseStackEnabled() const override { return stackMenuState(true); }
    bool isOpenStackEnabled() const override { return stackMenuState(false); }
    // The full screen's thumbnail window: its location (1 top, 2 left, 3 right) and rows.
    virtual int32_t thumbWindowLocation() const;
    virtual int32_t thumbWindowRows() const;

    // -- Image loading
    KROnscreenImageMgr *onscreenImageMgr();
    KROnscreenImageMgr *imageMgrIfMade() const { return mImageMgr.get(); }
    EditBackgroundRender *backgroundRenderMgr() override;
    bool backgroundRenderMgrIsActive() const;
    void finishBackgroundRenderingWork();
    // The controller's end commits every editor, then waits this long for
    // the renders of those commits; a renderer still busy then finishes on
    // its own, kept until it is idle.
    static double renderWaitSeconds() { return sRenderWaitSeconds; }
    static void setRenderWaitSeconds(double seconds) { sRenderWaitSeconds = seconds; }
    static size_t lingeringRenderCount();
    KRImage *loadedImageForInfo(KRPhotoInfo *photo, NSSize size);
    KRImage *reloadInfo(KRPhotoInfo *photo, NSSize size) override;
    // Whether a RAW photo's screen image is rendered from its full-size one:
    // only on release 10.4 itself (the system version as 0x10MP), never here.
    static bool rendersScreenRAWFromFullSize(bool raw, int32_t systemVersion) {
        return raw && (systemVersion & 0xFFF0) == 0x1040;
    }
    void loadedImageFromInvoker(KRImage *image, KRPhotoInfo *photo, bool fullSize);
    void loadedImage(KRImage *image, KRPhotoInfo *photo);
    void loadedFullResImage(KRImage *image, KRPhotoInfo *photo);
    void backgroundLoadFull(KRPhotoInfo *photo);
    void cancelFullLoad();
    void loadFullRes();
    NSTimer *fullImageLoadTimer() const { return mFullImageLoadTimer.get(); }
    void unloadHighResForInfo(KRPhotoInfo *photo);
    void committingEditForPhoto(KRPhotoInfo *photo, Edit *edit) override;
    bool shouldLoadRAW(KRPhotoInfo *) { return currentImageIsRAW(); }
    bool stillNeed(KRPhotoInfo *photo, NSSize size);
    void preloadPrevNextOfInfo(KRPhotoInfo *photo);
    void pushNewSelectionToCurrentEdit(KRPhotoInfo *photo);
    KRImage *loadedImageForPhoto(KRPhotoInfo *photo, NSSize size) override;

    // -- Set-up, installation and removal
    // Builds the layout "PhotoEdit" (KRBuildPhotoEditLayout).
    void _loadNib() override;
    void _setup() override;
    void awakeFromNib() override;
    void viewWasInstalled() override;
    void viewWillBeRemoved() override;
    void viewWasRemoved() override;
    void teardown();
    void setThumbPlacard(NSView *placard) { mThumbPlacard = Ref<NSView>(placard); }
    NSView *thumbPlacard() const { return mThumbPlacard.get(); }
    void setRotateItem(KRToolbarItem *item) { mRotateItem = Ref<KRToolbarItem>(item); }
    float placardSizePreference() override;
    void setPlacardSizePreference(float size) override;
    bool placardSizePinnedPreference() override;
    void setPlacardSizePinnedPreference(bool flag) override;
    void _loadPreferences(NSNotification *notification);
    void _modifiersChanged(NSNotification *notification);
    // The RAW badge beside the size slider while the photo is edited from its RAW original.
    void refreshRAW();
    bool rawOn() const { return mRAWOn; }
    NSImageView *rawBadge() const { return mRAWBadge.get(); }
    bool hasPendingEdit() const { return mCurrentEdit && mCurrentEdit->hasPendingEdit(); }
    bool currentImageIs16Bit() const { return mCurrentEdit && mCurrentEdit->currentImageIs16Bit(); }
    NSUndoManager *undoManagerForCurrentEdit() { return mCurrentEdit ? mCurrentEdit->currentUndoManager() : nullptr; }
    // Edit mode's undo is the current photo's (the library's stays the base's).
    NSUndoManager *undoManager() { return undoManagerForCurrentEdit(); }
    void resetFilters(const id &) {
        if (mCurrentEdit) mCurrentEdit->resetFilters();
    }
    // Clears what the current edit's tool mode made (the sender's tag 1: the crop's constraint).
    void clearEditsForCurrentEditMode(const id &sender);
    void clearAllEdits();
    // A new list (the caller deletes it) of the photos the editors show, in grid order.
    KRPhotoList *volatileImages() const;
    void resetAllEditContexts() {
        if (mCurrentEdit) mCurrentEdit->resetAllEditContexts();
    }
    void resetEdit() { resetAllEditContexts(); }
    void showInspector(const id &sender);
    // The menu of a right-click on the photos: the one set, else the window's
    // edit mode controller's when that is another one, else a new one; kept.
    NSMenu *contextualMenu();
    void setContextualMenu(NSMenu *menu) { mContextualMenu = Ref<NSMenu>(menu); }
    // The photo commands of edit mode's contextual menu, sent along the responder chain.
    static Ref<NSMenu> makeContextualMenu();
    NSRect keywordActionIndicatorLocation() override;
    void updateUndoState() {}

    // -- The toolbar and the tool modes
    enum ToolItem { rotateItem, cropItem, straightenItem, enhanceItem, redEyeItem, retouchItem, effectsItem,
                    adjustItem, doneItem, previousItem, nextItem, toolItemCount };
    KRToolbarItem *toolItem(ToolItem which) const { return (this->*kToolItemFields[which].plain).get(); }
    void buildWindowedToolbar();
    bool currentEditIsEditable();
    void updateToolbarEnableState();
    void resetToolbar() override;
    // 0 panels as they are, 1 hide those open before a tool took over, 2 show them again.
    void exitToolbarEditModes(int32_t how);
    void applyEnhance();
    void rotateImage();
    void crop();
    void straighten();
    void redEye(const id &sender);
    void changeBlemishMode(const id &sender);
    void whiteBalance();
    void initializeToolPanel() { initializeToolPanel(mCurrentEdit); }
    void initializeToolPanel(Edit *edit);
    void showToolPanel(const id &sender);
    void ensureToolPanel(Edit *edit) override;
    void initializeEffectsPanel();
    void showEffectsPanel(const id &sender);
    void ensureEffectsPanel(const id &sender);
    void HUDWillClose(EditPanelHost *panel) override;
    void HUDWillClose(EditModePanel *panel);
    void showLoopPanel(const id &sender);
    void showCropPanel(const id &sender);
    void showStraightenPanel(const id &sender);
    void showBlemishPanel(const id &sender, int32_t mode);

    // -- Organising the photo and following the library
    void openStackAction(const id &sender);
    void closeStackAction(const id &sender);
    void addSelectedPhotosToShelf(const id &sender) { changeShelf(true); }
    void removeSelectedPhotosFromShelf(const id &sender) { changeShelf(false); }
    void _undoRedoShelfPhotos(const std::vector<KRPhotoInfo *> &photos, bool wasAdded, NSUndoManager *undo);
    void hideUserHiddenPhotos(const id &sender) { changeHidden(true); }
    void showUserHiddenPhotos(const id &sender) { changeHidden(false); }
    void _undoRedoHiddenPhotos(KRPhotoInfo *photo, bool show, NSUndoManager *undo);
    void toggleShowHiddenPhotos(const id &sender);
    void _hiddenVisibilityChanged(NSNotification *notification);
    void deleteCurrentImage(bool toTrash);
    KRPhotoInfo *photoInfoAfterDelete() const { return mPhotoInfoAfterDelete; }
    void infoReverted(KRPhotoInfo *photo);
    void imageRotated(KRImage *image, KRPhotoInfo *photo);
    void infoDeleted(KRPhotoInfo *photo);
    // The photo after `from` in the strip that is neither hidden nor shown
    // (nil after a full round).
    KRPhotoInfo *replacementAfter(KRPhotoInfo *from);
    bool allowsPlacard() { return window() != nullptr; }
    bool supportsResizeSlider() override { return true; }
    double sizeIncrement() override { return 0.0; }
    void setSizeIncrement(double) override;
    // The photo layer's zoom (0 … 1) shown on the size slider without acting on it.
    void updateSizer(double fraction);
    Ref<NSString> updateStatus() override;
    void magnifierIsClosing() override;
    // Closes the magnifier when one is open.
    void dismissMagnify() { dismissMagnifier(); }
    void toggleThumbView(const id &sender);
    void _preheat() override;

    // -- What other parts of edit mode finish (hooks until then)
    virtual bool currentImageIsRAW() const;

    // -- Full screen
    // The photos move into a full-screen window with a strip and a toolbar
    // of their own; asked before the view is installed, the switch follows
    // the installation.
    void switchToFullScreen();
    void setupFullScreenToolBar();
    void switchFromFullScreen() { switchFromFullScreenStayingInEdit(false); }
    void switchFromFullScreenStayingInEdit(bool stay);
    // Both return once the photos are back in the window.
    void switchFromFullScreenWithWait() { switchFromFullScreenWithWaitStayingInEdit(false); }
    void switchFromFullScreenWithWaitStayingInEdit(bool stay);
    void completeExitFromFullScreen(bool unused);
    KRFullScreenController *fullScreenController() const { return mFullScreenController.get(); }
    KRToolbarItem *windowedToolItem(ToolItem which) const { return (this->*kToolItemFields[which].windowed).get(); }
    KRToolbarView *windowedToolbarView() const { return mWindowedToolbarView.get(); }
    KREditThumbView *windowedThumbView() const { return mWindowedThumbView.get(); }
    KRToolbarItem *rawItem() const { return mRAWItem.get(); }
    HUDSlider *zoomSlider() const { return mZoomSlider; }
    NSRect windowViewRect() const { return mWindowViewRect; }
    NSPoint appViewOffset() const { return mAppViewOffset; }
    bool goFullScreenAfterInstall() const { return mGoFullScreenAfterInstall; }
    // The size slider in use: the full-screen zoom slider, or the library
    // window's when it lies in edit mode's window (else nil).
    NSControl *thumbnailSizer();
    void beginResizeThumbnails(const id &sender);
    void endResizeThumbnails(const id &sender);
    void resizeThumbnails(const id &sender);
    void zoomToMax(const id &sender) { zoomToEnd(sender, true); }
    void zoomToMin(const id &sender) { zoomToEnd(sender, false); }
    void showInfoWindow();
    void toggleToolbar(const id &sender);

    // -- EditMgrHost
    EditHUDHost *hudController() override;
    EditStraightenHUDHost *straightenHUDController() override;
    EditCropHUDHost *cropHUDController() override;
    EditBlemishHUDHost *blemishHUDController() override;
    EditNavigationHost *navigationController() override;
    EditLoupeHost *loupeController() override;
    EditViewHost *mainView() override { return mMainView; }
    EditMainWindowHost *controller() override;
    void showNavigationPanel(Edit *edit) override;
    void refreshPanels() override;
    void updatePanelsForEditChange() override { updatePanelsForEditChange(nullptr); }
    bool showOriginalKeyDown() const override { return mShiftKeyDown; }
    void cancelShowOriginalKeyDown() override { mShiftKeyDown = false; }
    void setShowOriginalKeyDown(bool flag) { mShiftKeyDown = flag; }
    bool inFullScreen() const override { return mInFullScreen; }
    void makeWindowKeyAndOrderFront() override;
    Album *currentAlbum() override;
    bool showPlacard() const override;
    bool showTools() const override;
    bool canAnimateOnScreen() const override;
    int32_t facesInPhoto(KRPhotoInfo *) override { return 0; }
    std::vector<EditDetectedFace> detectedFaces(KRPhotoInfo *) override { return {}; }
    void loadFaceHistograms(KRPhotoInfo *, uint8_t *, size_t, size_t, int32_t, int32_t, double *,
                            uint32_t *, double *, double *) override {}
    // Reports go to the shared debug report window.
    void queueReportText(const Ref<NSString> &text, const Ref<NSString> &title, bool show) override;
    void nextReportIfTitle(const Ref<NSString> &title) override;
    void beginProgress(const Ref<NSString> &) override {}
    void endProgress() override {}

protected:
    // Makes the Effects, navigator or loupe panel (null until they exist).
    virtual std::unique_ptr<EditModePanel> makePanel(EditModePanelKind kind);
    ArchiveControllerHost *archive() const;
    EditModePanel *madePanel(std::unique_ptr<EditModePanel> &slot, EditModePanelKind kind);
    // Appends a container and makes it current (the first steps of both adds).
    KREditContainer *appendContainer();
    void assertIndex(int32_t index, const char *method) const;
    // The strip's list of shown photos (null without strip).
    KRPhotoList *visiblePhotos() const;
    KRPhotoInfo *stepOnScreenImage(KRPhotoInfo *photo, int32_t step, int32_t skip);
    bool allowRAWFor(KRPhotoInfo *photo) const;
    void removeUnselectedContainers(long n, KRPhotoList *all, Edit *&first);
    void fillFromSecondarySelection(long n, KRPhotoList *primary, KRPhotoList *secondary, Edit *&first, bool &changed);
    KRPhotoInfo *firstUnshown(KRPhotoList *list, bool lastWhenAllShown) const;
    void stepImage(int32_t n, int32_t direction);
    void actionIndicatorFromIndex(int32_t from, int32_t direction);
    bool stackMenuState(bool open) const;
    KRPhotoInfo *usablePhotoForItem(KRSelectionList *selection, int32_t i, int32_t n, int32_t added);

    EditGridViewHost *mMainView = nullptr;
    Ref<KREditThumbView> mThumbView;
    Ref<Album> _currentAlbum;
    EditModePanel *mHUDController = nullptr;
    std::unique_ptr<EditModePanel> mEffectsController;
    std::unique_ptr<EditModePanel> mNavigationController;
    std::unique_ptr<EditModePanel> mLoopController;
    EditModePanel *mCropHUDController = nullptr;
    EditModePanel *mBlemishHUDController = nullptr;
    EditModePanel *mStraightenHUDController = nullptr;
    Ref<HUDWindow> mHUDDialogue;
    Ref<HUDHorizontalView> mHUDDialogueView;
    Edit *mCurrentEdit = nullptr;
    // A count of edits that nothing in edit mode keeps up to date.
    [[maybe_unused]] int mCurrentEditCount = 0;
    bool mAdding = false;
    bool mShiftKeyDown = false;
    Ref<KROnscreenImageMgr> mImageMgr;
    std::unique_ptr<class EditImageDelegate> mImageDelegate;
    Ref<EditBackgroundRender> mBackgroundRenderMgr;
    Ref<NSTimer> mFullImageLoadTimer;
    EditMgrDelegateProtocol *mDelegate = nullptr;
    bool mEffectsPanelWasVisible = false, mToolPanelWasVisible = false;
    KRPhotoInfo *mPhotoInfoAfterDelete = nullptr;
    bool mNeedForwardActionIndicator = false, mNeedReverseActionIndicator = false;
    std::string mLastActionIndicator;
    std::vector<Ref<KREditContainer>> mPhotoGrid;
    std::vector<Ref<KREditContainer>> mPhotosBeingRemoved;
    int32_t mCurrentEditIndex = -1;
    bool mInFullScreen = false;
    bool mGoFullScreenAfterInstall = false;
    Ref<NSView> mThumbPlacard;
    bool mRAWOn = false;
    Ref<NSImageView> mRAWBadge;
    Ref<NSView> mRawSuperview;
    int32_t mCurrentInterpolation = 0;
    bool mOptionKeyWasDown = false;
    Ref<NSString> mMinThumbTooltip, mMaxThumbTooltip, mThumbnailSizerTooltip;
    Ref<NSMenu> mContextualMenu;
    std::vector<id> mObservers;
    // The toolbar items in use, and their windowed twins while the full-screen ones are.
    Ref<KRToolbarItem> mPreviousButton, mWindowedPreviousButton;
    Ref<KRToolbarItem> mNextButton, mWindowedNextButton;
    Ref<KRToolbarItem> mDoneButton, mWindowedDoneButton;
    Ref<KRToolbarItem> mCropButton, mWindowedCropButton;
    Ref<KRToolbarItem> mStraightenButton, mWindowedStraightenButton;
    Ref<KRToolbarItem> mEnhanceButton, mWindowedEnhanceButton;
    Ref<KRToolbarItem> mAdjustButton, mWindowedAdjustButton;
    Ref<KRToolbarItem> mEffectsButton, mWindowedEffectsButton;
    Ref<KRToolbarItem> mRedEyeButton, mWindowedRedEyeButton;
    Ref<KRToolbarItem> mRetouchButton, mWindowedRetouchButton;
    Ref<KRToolbarItem> mRotateItem, mWindowedRotateItem;
    struct ToolItemFields {
        Ref<KRToolbarItem> EditMgr::*plain;
        Ref<KRToolbarItem> EditMgr::*windowed;
    };
    // The fields of each ToolItem, in its order.
    static const ToolItemFields kToolItemFields[toolItemCount];
    Ref<KRToolbarItem> &toolItemField(ToolItem which) { return this->*kToolItemFields[which].plain; }
    Ref<KRToolbarItem> &windowedToolItemField(ToolItem which) { return this->*kToolItemFields[which].windowed; }
    std::vector<Ref<NSObject>> mLayoutPanels;
    Ref<KRFullScreenController> mFullScreenController;
    Ref<NSView> mWindowViewParent;
    NSRect mWindowViewRect = NSZeroRect;
    NSPoint mAppViewOffset = NSZeroPoint;
    HUDSlider *mZoomSlider = nullptr;  // owned by its toolbar item
    Ref<KRToolbarItem> mRAWItem;
    Ref<KRToolbarView> mWindowedToolbarView;
    Ref<KREditThumbView> mWindowedThumbView;
    Ref<NSView> mFullScreenMainView;  // the edit view, held while the full-screen window has it

private:
    static inline double sRenderWaitSeconds = 10;
    static void keepRenderingPastController(const Ref<EditBackgroundRender> &render);
    void setRotateLook(bool clockwise);
    void changeShelf(bool add);
    void changeHidden(bool hide);
    NSUndoManager *documentUndo();
    // Replaces the current container by the photo that follows the one leaving.
    bool replaceLeaving(KRPhotoInfo *leaving);
    void swapSizeTooltips(bool install);
    void removeRAWBadge();
    void closeAllPanels();
    void setTool(ToolItem which, bool enabled);
    void setToolOn(ToolItem which, bool on);
    void modeCall(EditModePanel *panel);
    // Leaves the modes (2 when the tool was on, else 1) and answers whether the tool may now go on.
    bool toggleTool(bool wasOn);
    void zoomToEnd(const id &sender, bool toMax);
    void dropRAWBadge();
    void followCurrentPhoto(KREditThumbView *strip);
};
