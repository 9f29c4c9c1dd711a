// The edit mode controller's containers, compare mode, panel binding, the
// heads-up dialogue and the geometry helpers.
#include "Edit/Views/EditMgr.h"
#include "Edit/Views/DebugReportWindow.h"
#include "Edit/Views/EffectsController.h"

#include "Album/Album.h"
#include "Edit/Views/EditImageDelegate.h"
#include "Edit/Views/LoopController.h"
#include "Edit/Views/NavigationController.h"
#include "images/KROnscreenImageMgr.h"
#include "Utils/PreferenceKeys.h"
#include "model/KRSelectionList.h"
#include "platform/AppKit/KRWindowServer.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSScreen.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSNotification.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "ui/hud/widgets/HUDHorizontalView.h"
#include "ui/hud/windows/HUDWindow.h"

KR_DEFINE_CLASS(EditMgr, KRViewController)

const EditMgr::ToolItemFields EditMgr::kToolItemFields[toolItemCount] = {
    {&EditMgr::mRotateItem, &EditMgr::mWindowedRotateItem},
    {&EditMgr::mCropButton, &EditMgr::mWindowedCropButton},
    {&EditMgr::mStraightenButton, &EditMgr::mWindowedStraightenButton},
    {&EditMgr::mEnhanceButton, &EditMgr::mWindowedEnhanceButton},
    {&EditMgr::mRedEyeButton, &EditMgr::mWindowedRedEyeButton},
    {&EditMgr::mRetouchButton, &EditMgr::mWindowedRetouchButton},
    {&EditMgr::mEffectsButton, &EditMgr::mWindowedEffectsButton},
    {&EditMgr::mAdjustButton, &EditMgr::mWindowedAdjustButton},
    {&EditMgr::mDoneButton, &EditMgr::mWindowedDoneButton},
    {&EditMgr::mPreviousButton, &EditMgr::mWindowedPreviousButton},
    {&EditMgr::mNextButton, &EditMgr::mWindowedNextButton},
};

EditMgr::EditMgr() = default;

// Photos still on screen keep their changes: each editor commits before
// it goes, and the renders the commits queued finish first.
namespace {
// Renderers whose work outlasted the wait of their controller's end: they
// finish on their own and go once idle.
std::vector<Ref<EditBackgroundRender>> &lingeringRenders() {
    static std::vector<Ref<EditBackgroundRender>> renders;
    return renders;
}
}  // namespace

void EditMgr::keepRenderingPastController(const Ref<EditBackgroundRender> &render) {
    auto &lingering = lingeringRenders();
    std::erase_if(lingering, [](const Ref<EditBackgroundRender> &r) { return r->finishPendingWorkWithin(0); });
    if (render && !render->finishPendingWorkWithin(renderWaitSeconds())) lingering.push_back(render);
}

size_t EditMgr::lingeringRenderCount() { return lingeringRenders().size(); }

EditMgr::~EditMgr() {
    cancelFullLoad();
    for (auto &object : mLayoutPanels)
        if (auto *panel = dynamic_cast<EditModePanel *>(object.get())) {
            panel->setEdit(nullptr);
            panel->closePanel();
        }
    for (auto &token : mObservers) NSNotificationCenter::defaultCenter()->removeObserver(token.get());
    for (auto *list : {&mPhotosBeingRemoved, &mPhotoGrid})
        for (auto &c : *list)
            if (c->edit()->currentInfo()) c->edit()->release_Active();
    keepRenderingPastController(mBackgroundRenderMgr);
    if (mImageMgr) mImageMgr->setDelegate(nullptr);
    mImageMgr = nullptr;
    mBackgroundRenderMgr = nullptr;
    mPhotoGrid.clear();
    mPhotosBeingRemoved.clear();
    mNavigationController.reset();
    mLoopController.reset();
    mEffectsController.reset();
    setCurrentAlbum(nullptr);
}

ArchiveControllerHost *EditMgr::archive() const {
    return dynamic_cast<ArchiveControllerHost *>(KRViewController::controller());
}

EditMainWindowHost *EditMgr::controller() { return dynamic_cast<EditMainWindowHost *>(KRViewController::controller()); }

void EditMgr::setCurrentAlbum(Album *album) { _currentAlbum = Ref<Album>(album); }

Album *EditMgr::currentAlbum() {
    if (_currentAlbum) return _currentAlbum.get();
    auto *host = archive();
    return host ? host->currentAlbum() : nullptr;
}

void EditMgr::setThumbView(KREditThumbView *strip) {
    mThumbView = Ref<KREditThumbView>(strip);
    if (strip) strip->setDelegate(this);
}

// -- Containers

void EditMgr::assertIndex(int32_t index, const char *method) const {
    if (index >= 0 && index < editCount()) return;
    NSException::raise(NSInternalInconsistencyException, "EditMgr:%s index out of range (Edit/EditMgr %s)", method,
                       method);
}

KREditContainer *EditMgr::containerAtIndex(int32_t index) const {
    return index >= 0 && index < editCount() ? mPhotoGrid[size_t(index)].get() : nullptr;
}

Edit *EditMgr::currentEdit() const {
    auto *c = containerAtIndex(mCurrentEditIndex);
    return c ? c->edit() : nullptr;
}

KREditPhotoLayerHost *EditMgr::currentEditLayer() const {
    auto *c = containerAtIndex(mCurrentEditIndex);
    return c ? c->editLayer() : nullptr;
}

KREditContainer *EditMgr::appendContainer() {
    if (NSWindow *w = window()) w->disableScreenUpdatesUntilFlush();
    mPhotoGrid.push_back(makeRef<KREditContainer>());
    KREditContainer *container = mPhotoGrid.back().get();
    mCurrentEdit = container->edit();
    mCurrentEditIndex = editCount() - 1;
    if (mThumbView) mThumbView->setDelegate(this);
    mCurrentEdit->setEditMgr(this);
    return container;
}

void EditMgr::addEditView() {
    appendContainer();
    NSRect frame = mMainView ? mMainView->editViewFrame() : NSZeroRect;
    mCurrentEdit->initializeWithRect(frame);
}

void EditMgr::addEditForPhoto(KRPhotoInfo *photo, Album *album, NSRect sourceRect) {
    appendContainer();
    NSRect frame = mMainView ? mMainView->frameForPhotoAtIndex(mCurrentEditIndex, editCount()) : NSZeroRect;
    if (auto *layer = currentEditLayer()) layer->setTargetBoundsSize(frame.size);
    mCurrentEdit->initializeWithRect(frame);
    KRImage *image = loadedImageForInfo(photo, mCurrentEdit->cropSizeToFitSizeForInfo(photo));
    mCurrentEdit->setCurrentPhoto(photo, image);
    if (mMainView) mMainView->addLayerAtIndex(mCurrentEditIndex, false, 0, sourceRect, true);
    refreshRAW();
    preloadPrevNextOfInfo(photo);
    if (mImageMgr) mImageMgr->synchCache();
    updateSelection();
    updateToolbarEnableState();
}

void EditMgr::removeEditAtIndex(int32_t index) {
    assertIndex(index, "removeEditAtIndex");
    if (NSWindow *w = window()) w->disableScreenUpdatesUntilFlush();
    if (mMainView) mMainView->removeLayerAtIndex(index, false, 0, false);
    Ref<KREditContainer> leaving = mPhotoGrid[size_t(index)];
    leaving->edit()->release_Active();
    mPhotoGrid.erase(mPhotoGrid.begin() + index);
    if (mCurrentEditIndex == editCount()) {
        --mCurrentEditIndex;
        mCurrentEdit = currentEdit();
    }
}

void EditMgr::removeEditsBeingRemoved() {
    while (!mPhotosBeingRemoved.empty()) {
        Ref<KREditContainer> container = mPhotosBeingRemoved.back();
        if (mMainView) mMainView->removeLayer(container->editLayer());
        if (KRPhotoInfo *photo = container->edit()->currentInfo(); photo && mImageMgr)
            mImageMgr->releaseLoadedImageForInfo(photo, NSZeroSize);
        container->edit()->release_Active();
        mPhotosBeingRemoved.pop_back();
    }
}

void EditMgr::selectEdit(int32_t index) {
    assertIndex(index, "selectEdit");
    mCurrentEditIndex = index;
    mCurrentEdit = currentEdit();
}

void EditMgr::makeEditCurrent2(int32_t index) {
    assertIndex(index, "makeEditCurrent2");
    if (index != mCurrentEditIndex) {
        if (auto *layer = currentEditLayer()) {
            layer->setRedeyeMode(false, false);
            layer->setBlemishMode(false, false);
        }
    }
    mCurrentEditIndex = index;
    mCurrentEdit = currentEdit();
}

void EditMgr::makeEditCurrent(Edit *edit) {
    for (int32_t i = 0; i < editCount(); ++i)
        if (mPhotoGrid[size_t(i)]->edit() == edit) return makeEditCurrent2(i);
}

bool EditMgr::makeEditAtIndexCurrent(int32_t index) {
    assertIndex(index, "makeEditAtIndexCurrent");
    if (index == mCurrentEditIndex) return false;
    Edit *previous = mCurrentEdit;
    mCurrentEditIndex = index;
    mCurrentEdit = currentEdit();
    if (mMainView) mMainView->setNeedsDisplay(true);
    KRPhotoInfo *photo = mCurrentEdit->currentInfo();
    if (mThumbView) {
        if (editCount() > 1) mThumbView->selectPhotoInfo(photo, true);
        else mThumbView->selectPhotoInfo(photo);
    }
    backgroundLoadFull(photo);
    if (previous != mCurrentEdit) {
        updatePanelsForEditChange(previous);
        if (mMainView) mMainView->invalidateCursorRects();
    }
    return true;
}

void EditMgr::closeEditAtIndex(int32_t index) {
    assertIndex(index, "closeEditAtIndex");
    if (mMainView) mMainView->prepareForAnimation(false);
    KRPhotoInfo *leaving = mPhotoGrid[size_t(index)]->edit()->currentInfo();
    if (mThumbView) {
        long i = mThumbView->exhaustiveIndexForPhotoInfo(leaving);
        if (i >= 0) mThumbView->extendSelectionForIndex(i);
    }
    removeEditAtIndex(index);
    if (mCurrentEditIndex >= editCount()) mCurrentEditIndex = editCount() - 1;
    mCurrentEdit = currentEdit();
    if (mThumbView && mCurrentEdit) mThumbView->selectPhotoInfo(mCurrentEdit->currentInfo(), false);
    updatePanelsForEditChange();
    layoutViews();
}

KRPhotoList *EditMgr::volatileImages() const {
    if (mPhotoGrid.size() == 1 && mCurrentEdit) return mCurrentEdit->volatileImages();
    KRPhotoList *all = KRPhotoListNew();
    for (const auto &container : mPhotoGrid) {
        KRPhotoList *one = container->edit()->volatileImages();
        KRPhotoListAddList(all, one);
        KRPhotoListDelete(one);
    }
    return all;
}

Edit *EditMgr::editEditingInfo(KRPhotoInfo *photo) const {
    for (auto &c : mPhotoGrid)
        if (c->edit()->currentInfo() == photo) return c->edit();
    return nullptr;
}

void EditMgr::toggleCompareMode() {
    if (editCount() == 0) return;
    makeWindowKeyAndOrderFront();
    if (mMainView) mMainView->prepareForAnimation(false);
    if (editCount() == 1) {
        KRPhotoInfo *next = infoAfterOnScreenImage(mCurrentEdit->currentInfo());
        addEditForPhoto(next, currentAlbum());
        layoutViews();
        updatePanelsForEditChange();
        if (mThumbView) mThumbView->addPhotoToSelection(next);
        return;
    }
    for (int32_t i = editCount() - 1; i >= 0; --i)
        if (mPhotoGrid[size_t(i)]->edit() != mCurrentEdit) {
            Edit *keep = mCurrentEdit;
            removeEditAtIndex(i);
            mCurrentEdit = keep;
        }
    makeEditCurrent2(0);
    updatePanelsForEditChange();
    if (mThumbView) mThumbView->reduceMultiSelectTo(mCurrentEdit->currentInfo());
    layoutViews();
}

// -- Panels

EditModePanel *EditMgr::madePanel(std::unique_ptr<EditModePanel> &slot, EditModePanelKind kind) {
    if (!slot) {
        slot = makePanel(kind);
        if (slot) slot->setEdit(mCurrentEdit);
    }
    return slot.get();
}

std::unique_ptr<EditModePanel> EditMgr::makePanel(EditModePanelKind kind) {
    if (kind == EditModePanelKind::navigation) return std::make_unique<NavigationController>();
    if (kind == EditModePanelKind::loop) return std::make_unique<LoopController>();
    if (kind == EditModePanelKind::effects) return std::make_unique<EffectsController>();
    return nullptr;
}

void EditMgr::showNavigationPanel(Edit *edit) {
    if (EditModePanel *navigator = navigationPanel()) {
        navigator->setEdit(edit);
        navigator->showPanel();
    }
}

void EditMgr::queueReportText(const Ref<NSString> &text, const Ref<NSString> &title, bool show) {
    DebugReportWindow::queueReportText(text, title, show);
}

void EditMgr::nextReportIfTitle(const Ref<NSString> &title) { DebugReportWindow::nextReportIfTitle(title); }

EditModePanel *EditMgr::effectsController() { return madePanel(mEffectsController, EditModePanelKind::effects); }
EditModePanel *EditMgr::navigationPanel() { return madePanel(mNavigationController, EditModePanelKind::navigation); }
EditModePanel *EditMgr::loopController() { return madePanel(mLoopController, EditModePanelKind::loop); }

EditLoupeHost *EditMgr::loupeController() { return dynamic_cast<LoopController *>(loopController()); }

EditModePanel *EditMgr::cropPanel() {
    if (mCropHUDController) mCropHUDController->setEdit(mCurrentEdit);
    return mCropHUDController;
}

EditModePanel *EditMgr::straightenPanel() {
    if (mStraightenHUDController) mStraightenHUDController->setEdit(mCurrentEdit);
    return mStraightenHUDController;
}

EditModePanel *EditMgr::blemishPanel() {
    if (mBlemishHUDController) mBlemishHUDController->setEdit(mCurrentEdit);
    return mBlemishHUDController;
}

EditHUDHost *EditMgr::hudController() { return dynamic_cast<EditHUDHost *>(mHUDController); }
EditStraightenHUDHost *EditMgr::straightenHUDController() {
    return dynamic_cast<EditStraightenHUDHost *>(straightenPanel());
}
EditCropHUDHost *EditMgr::cropHUDController() { return dynamic_cast<EditCropHUDHost *>(cropPanel()); }
EditBlemishHUDHost *EditMgr::blemishHUDController() { return dynamic_cast<EditBlemishHUDHost *>(blemishPanel()); }
EditNavigationHost *EditMgr::navigationController() { return dynamic_cast<EditNavigationHost *>(navigationPanel()); }

void EditMgr::resetHUDControllers() {
    EditModePanel *panels[] = {mHUDController,          mEffectsController.get(), mNavigationController.get(),
                               mLoopController.get(),   mCropHUDController,       mBlemishHUDController,
                               mStraightenHUDController};
    for (auto *p : panels)
        if (p) p->setEdit(nullptr);
}

void EditMgr::refreshPanels() {
    if (mHUDController && mHUDController->isVisible()) mHUDController->refresh();
    if (auto *fx = mEffectsController.get();
        fx && fx->panelIsVisible() && !mShiftKeyDown && !(mCurrentEdit && mCurrentEdit->hudSliderDragInProgress()))
        fx->refresh();
    for (auto *p : {mNavigationController.get(), mLoopController.get()})
        if (p && p->panelIsVisible()) p->refresh();
    if (mStraightenHUDController && mStraightenHUDController->isVisible()) mStraightenHUDController->refresh();
}

namespace {
const NSStringConstant kBlemishKey{"BlemishHUDController"};
}  // namespace

void EditMgr::updatePanelsForEditChange(Edit *previous) {
    if (previous && mBlemishHUDController) previous->setHUDInstanceData(mBlemishHUDController->getHUDData(), kBlemishKey);
    KREditPhotoLayerHost *layer = currentEditLayer();
    if (layer) layer->updateZoomSlider();
    EditList *list = mCurrentEdit ? mCurrentEdit->editList().get() : nullptr;
    if (mHUDController) {
        mHUDController->setEdit(mCurrentEdit);
        mHUDController->useRAWSliderRanges(currentImageIsRAW());
        if (mCurrentEdit && mCurrentEdit->currentInfo()) mHUDController->initializeWithEditList(list);
    }
    for (auto *p : {mEffectsController.get(), mNavigationController.get(), mLoopController.get()})
        if (p) p->setEdit(mCurrentEdit);
    bool toolShowing = false;
    if (mCropHUDController) {
        mCropHUDController->setEdit(mCurrentEdit);
        mCropHUDController->initializeWithEditList(list);
        if (layer && layer->inCropViewMode()) {
            modeCall(mCropHUDController);
            mCropHUDController->showPanel();
            toolShowing = true;
        } else {
            mCropHUDController->closePanel();
        }
    }
    if (mBlemishHUDController) {
        bool redEye = layer && layer->inRedeyeMode(), retouch = layer && layer->inBlemishMode();
        if (redEye || retouch) {
            mBlemishHUDController->setHUDMode(redEye ? 1 : 0);
            mBlemishHUDController->setEdit(mCurrentEdit);
            mBlemishHUDController->setHUDData(mCurrentEdit ? mCurrentEdit->getHUDInstanceDataForKey(kBlemishKey)
                                                           : nullptr);
            modeCall(mBlemishHUDController);
            mBlemishHUDController->showPanel();
            toolShowing = true;
        } else {
            mBlemishHUDController->closePanel();
        }
    }
    if (mStraightenHUDController) {
        mStraightenHUDController->setEdit(mCurrentEdit);
        mStraightenHUDController->initializeWithEditList(list);
        if (layer && layer->inStraightenMode()) {
            modeCall(mStraightenHUDController);
            mStraightenHUDController->showPanel();
            toolShowing = true;
        } else {
            mStraightenHUDController->closePanel();
        }
    }
    if (layer && layer->inWhiteBalanceMode())
        showHUDDialogue(nullptr, NSLocalizedString("WhiteBalanceMessage"_ns, nullptr));
    else dismissHUDDialogue();
    EditModePanel *fx = mEffectsController.get();
    if (toolShowing) {
        if (mEffectsPanelWasVisible && fx && fx->panelIsVisible()) fx->closePanel();
        if (mToolPanelWasVisible && mHUDController && mHUDController->isVisible()) mHUDController->closePanel();
    } else {
        if (mEffectsPanelWasVisible && fx) {
            modeCall(fx);
            fx->showPanel();
        }
        if (mToolPanelWasVisible && mHUDController) {
            modeCall(mHUDController);
            mHUDController->showPanel(mCurrentEdit);
        }
    }
    updateToolbarEnableState();
    updateSelection();
}

// -- The heads-up dialogue

void EditMgr::showHUDDialogue(const id &, const Ref<NSString> &message) {
    NSInteger floating = CGWindowLevelForKey(kCGFloatingWindowLevelKey);
    NSInteger level = mInFullScreen ? CGWindowLevelForKey(kCGMainMenuWindowLevelKey) - 1 : floating;
    NSRect frame = NSMakeRect(0, 0, 100, 34);
    mHUDDialogueView = makeRef<HUDHorizontalView>(frame, this, true);
    if (!mHUDDialogue) {
        mHUDDialogue = makeRef<HUDWindow>(frame, NSBorderlessWindowMask, NSBackingStoreBuffered, false);
        mHUDDialogue->setReleasedWhenClosed(false);
        mHUDDialogue->setHidesOnDeactivate(false);
    }
    mHUDDialogueView->setResizesToTitle(true);
    mHUDDialogue->setContentView(mHUDDialogueView);
    mHUDDialogue->setMovableByWindowBackground(true);
    mHUDDialogue->setOpaque(false);
    mHUDDialogue->setAlphaValue(0.999);
    mHUDDialogue->setHasShadow(false);
    mHUDDialogue->setTitle("White Balance"_ns);
    mHUDDialogueView->setMessage(message);
    mHUDDialogueView->setNeedsDisplay(true);
    NSPoint centre = centeredPointForHUDPanel();
    NSSize size = mHUDDialogue->frame().size;
    mHUDDialogue->setFrameOrigin(NSMakePoint(centre.x - size.width / 2, centre.y - size.height / 2));
    mHUDDialogue->display();
    mHUDDialogue->setLevel(level);
    NSWindow *main = NSApp ? NSApp->mainWindow() : nullptr;
    if (!mHUDDialogue->parentWindow() && level == floating && main && main != mHUDDialogue.get())
        main->addChildWindow(mHUDDialogue.get(), NSWindowAbove);
    mHUDDialogue->orderFront(nullptr);
}

void EditMgr::dismissHUDDialogue() {
    if (!mHUDDialogue || !mHUDDialogue->isVisible()) return;
    if (NSWindow *parent = mHUDDialogue->parentWindow()) parent->removeChildWindow(mHUDDialogue.get());
    mHUDDialogue->close();
}

void EditMgr::closeHUD(const id &) {
    exitToolbarEditModes(2);
    dismissHUDDialogue();
    updateToolbarEnableState();
}

NSPoint EditMgr::centeredPointForHUDPanel() {
    if (mInFullScreen && mFullScreenController) return mFullScreenController->centeredPointForHUDPanel();
    NSWindow *w = window();
    KRToolbarView *bar = toolbar();
    if (!w || !bar) return NSZeroPoint;
    NSRect r = bar->convertRectToView(bar->bounds(), nullptr);
    return w->convertBaseToScreen(NSMakePoint(r.origin.x + r.size.width / 2, r.origin.y + r.size.height + 36));
}

// -- Geometry and window

NSRect EditMgr::usableArea() {
    if (mInFullScreen && mFullScreenController) return mFullScreenController->usableArea();
    if (mGoFullScreenAfterInstall) return KRFullScreenController::predictedUsableArea();
    NSRect frame = mMainView ? mMainView->editViewFrame() : NSZeroRect;
    return NSRect{{0, 0}, frame.size};
}

void EditMgr::layoutViews() {
    if (mMainView) mMainView->layoutPhotosWithRedraw();
    if (mCurrentEdit) mCurrentEdit->become_Active();
    if (mMainView) mMainView->setNeedsDisplay(true);
    mAdding = false;
}

NSWindow *EditMgr::window() {
    if (mInFullScreen && mFullScreenController) return mFullScreenController->window();
    return documentWindow();
}

NSWindow *EditMgr::documentWindow() {
    auto *host = KRViewController::controller();
    return host ? host->documentWindow() : nullptr;
}

void EditMgr::makeWindowKeyAndOrderFront() {
    if (NSWindow *w = window()) w->makeKeyAndOrderFront(nullptr);
}

void EditMgr::keyDown(NSEvent *event) {
    if (NSView *view = mMainView ? mMainView->view() : nullptr) view->keyDown(event);
}

bool EditMgr::validateMenuItem(NSMenuItem *item) { return mCurrentEdit && mCurrentEdit->validateMenuItem(item); }

bool EditMgr::canAnimateOnScreen() const {
    NSWindow *w = const_cast<EditMgr *>(this)->window();
    return w && PreferenceKeys::canAnimateOnScreen(w->screen());
}

bool EditMgr::currentImageIsRAW() const { return mCurrentEdit && mCurrentEdit->currentImageIsRAW(); }
