// The edit mode controller entering and leaving the library window's main
// area: its film-strip placard and the strip's remembered size, the user
// defaults and modifier keys it follows, and the RAW badge.
#include "Edit/Views/EditArchiveHost.h"
#include "Edit/Views/EditImageDelegate.h"
#include "Edit/Views/PhotoEditLayout.h"

#include "DB/ImageDB.h"
#include "Utils/PreferenceKeys.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSImageView.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSSlider.h"
#include "platform/AppKit/NSTextView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "ui/controls/KRToolbarItem.h"

#include <algorithm>

namespace {
const NSStringConstant kShowEditThumbnails{"ShowEditThumbnails"};
const NSStringConstant kEditThumbSize{"EditThumbSize"};
const NSStringConstant kEditThumbSizePinned{"EditThumbSizePinned"};
const NSStringConstant kRotateClockwise{"RotateClockwise"};

// The badges all controllers share: the windowed one goes with each
// teardown, the full-screen one lasts.
Ref<NSImage> &windowedRAWBadge() {
    static Ref<NSImage> image;
    return image;
}
Ref<NSImage> &fullScreenRAWBadge() {
    static Ref<NSImage> image;
    return image;
}

NSUserDefaults *defaults() { return NSUserDefaults::standardUserDefaults().get(); }
}  // namespace

// -- Set-up

void EditMgr::_loadNib() { KRBuildPhotoEditLayout(this); }

void EditMgr::_setup() {
    if (!windowedRAWBadge()) windowedRAWBadge() = NSImage::imageNamed("raw"_ns);
    if (!fullScreenRAWBadge()) fullScreenRAWBadge() = NSImage::imageNamed("FS-raw_badge"_ns);
    onscreenImageMgr();
    backgroundRenderMgr();
    if (!window()) return;  // a placard needs the window
    if (!showPlacard() && showingPlacardView()) removePlacardViewWithAnimation(false);
    if (!showPlacard() || !mThumbPlacard) return;
    if (!showingPlacardView()) {
        // The split view takes the place of the view the strip shares, with its frame.
        NSView *parent = placardParentView();
        NSRect frame = parent ? parent->frame() : NSZeroRect;
        installPlacardView(mThumbPlacard.get(), KRPlacardSplitTop, false);
        if (NSView *holder = mThumbPlacard->superview(); holder && parent) holder->setFrame(frame);
        if (NSView *top = parentView()) top->setNeedsDisplay(true);
    }
    float h = std::clamp<float>(float(mThumbPlacard->frame().size.height), placardMinSize(),
                                std::max(placardMinSize(), placardMaxSize()));
    if (OurSplitView *split = placardSplitView()) split->setFirstSubviewLength(h);
}

void EditMgr::awakeFromNib() {
    KRViewController::awakeFromNib();
    mInFullScreen = mGoFullScreenAfterInstall = false;
    buildWindowedToolbar();
    if (mThumbPlacard) {
        float height = float(mThumbPlacard->frame().size.height);
        setPlacardMinSize(height);
        setPlacardMaxSize(2 * height);
    }
    if (KRToolbarView *bar = toolbar()) bar->layoutViews();
}

void EditMgr::teardown() {
    KRViewController::teardown();
    windowedRAWBadge() = nullptr;
}

bool EditMgr::showPlacard() const { return defaults()->boolForKey(kShowEditThumbnails); }

float EditMgr::placardSizePreference() {
    if (id stored = defaults()->objectForKey(kEditThumbSize)) return defaults()->floatForKey(kEditThumbSize);
    return KRViewController::placardSizePreference();
}

void EditMgr::setPlacardSizePreference(float size) {
    KRViewController::setPlacardSizePreference(size);
    defaults()->setFloat(size, kEditThumbSize);
}

bool EditMgr::placardSizePinnedPreference() { return defaults()->boolForKey(kEditThumbSizePinned); }

void EditMgr::setPlacardSizePinnedPreference(bool flag) {
    KRViewController::setPlacardSizePinnedPreference(flag);
    defaults()->setBool(flag, kEditThumbSizePinned);
}

// -- Installation and removal

void EditMgr::swapSizeTooltips(bool install) {
    auto *host = archive();
    auto *edit = dynamic_cast<EditArchiveHost *>(KRViewController::controller());
    NSView *controls[] = {edit ? edit->minThumbSizeButton() : nullptr, edit ? edit->maxThumbSizeButton() : nullptr,
                          host ? static_cast<NSView *>(host->thumbnailSizer()) : nullptr};
    Ref<NSString> *kept[] = {&mMinThumbTooltip, &mMaxThumbTooltip, &mThumbnailSizerTooltip};
    const char *keys[] = {"EditZoomSliderMinTooltip", "EditZoomSliderMaxTooltip", "EditZoomSliderTooltip"};
    for (int i = 0; i < 3; ++i) {
        if (install) {
            *kept[i] = controls[i] ? controls[i]->toolTip() : nullptr;
            if (controls[i]) controls[i]->setToolTip(NSLocalizedString(NSString::stringWithUTF8String(keys[i]), nullptr));
        } else if (controls[i]) {
            controls[i]->setToolTip(*kept[i]);
        }
    }
}

void EditMgr::viewWasInstalled() {
    KRViewController::viewWasInstalled();
    if (mGoFullScreenAfterInstall && showingPlacardView()) {
        removePlacardViewWithAnimation(false);
        if (NSView *parent = parentView()) parent->setNeedsDisplay(true);
    } else if (showPlacard() && !showingPlacardView() && mThumbPlacard) {
        installPlacardView(mThumbPlacard.get(), KRPlacardSplitTop, false);
        if (mThumbView) mThumbView->scrollSelectedThumbToVisible();
    }
    if (auto context = NSGraphicsContext::currentContext()) mCurrentInterpolation = int32_t(context->imageInterpolation());
    auto center = NSNotificationCenter::defaultCenter();
    mObservers.push_back(center->addObserverForName("UserHiddenVisibilityChanged"_ns, nullptr,
                                                    [this](NSNotification *n) { _hiddenVisibilityChanged(n); }));
    mObservers.push_back(center->addObserverForName("EAModifiersChanged"_ns, nullptr,
                                                    [this](NSNotification *n) { _modifiersChanged(n); }));
    mObservers.push_back(center->addObserverForName("UserDefaultsChanged"_ns, nullptr,
                                                    [this](NSNotification *n) { _loadPreferences(n); }));
    if (NSWindow *w = window(); w && mMainView && mMainView->view()) w->makeFirstResponder(mMainView->view());
    if (mMainView && mMainView->view()) mMainView->view()->setAcceptsTouchEvents(mMainView->useTouchesForCrop());
    _loadPreferences(nullptr);
    if (Album *album = currentAlbum()) onscreenImageMgr()->linkReceivers(album, album->db());
    mNeedForwardActionIndicator = mNeedReverseActionIndicator = true;
    swapSizeTooltips(true);
}

void EditMgr::viewWillBeRemoved() {
    if (mInFullScreen) switchFromFullScreenWithWait();
}

void EditMgr::closeAllPanels() {
    EditModePanel *panels[] = {mHUDController,        mEffectsController.get(), mNavigationController.get(),
                               mLoopController.get(), cropPanel(),              blemishPanel(),
                               straightenPanel()};
    for (auto *p : panels)
        if (p) p->closePanel();
}

void EditMgr::viewWasRemoved() {
    KRViewController::viewWasRemoved();
    swapSizeTooltips(false);
    auto center = NSNotificationCenter::defaultCenter();
    for (auto &token : mObservers) center->removeObserver(token.get());
    mObservers.clear();
    cancelFullLoad();
    removeRAWBadge();
    if (mThumbView) {
        mThumbView->deactivateMessageReceiver();
        mThumbView->clearThumbs();
    }
    dismissHUDDialogue();
    closeAllPanels();
    mToolPanelWasVisible = mEffectsPanelWasVisible = false;
    for (int32_t i = editCount() - 1; i >= 0; --i) removeEditAtIndex(i);
    mCurrentEdit = nullptr;
    resetHUDControllers();
    if (mImageMgr) {
        mImageMgr->clearOutCachesAndCleanup();
        mImageMgr->disableReceivers();
        // Its loader's threads have been told to end for good: the next
        // entry loads through a manager of its own.
        mImageMgr->setDelegate(nullptr);
        mImageMgr = nullptr;
    }
    if (auto context = NSGraphicsContext::currentContext())
        context->setImageInterpolation(NSImageInterpolation(mCurrentInterpolation));
    setCurrentAlbum(nullptr);
}

// -- Defaults and modifier keys

void EditMgr::setRotateLook(bool clockwise) {
    KRToolbarItem *item = mRotateItem.get();
    if (!item) return;
    item->setButtonImageNamed(clockwise ? "tools_rotate-CW"_ns : "tools_rotate-CCW"_ns);
    item->setTooltip(NSLocalizedString(clockwise ? "RotateCWButtonTooltip"_ns : "RotateCCWButtonTooltip"_ns, nullptr));
}

void EditMgr::_loadPreferences(NSNotification *) { setRotateLook(defaults()->boolForKey(kRotateClockwise)); }

void EditMgr::_modifiersChanged(NSNotification *) {
    bool option = PreferenceKeys::optionKeyDown(), control = PreferenceKeys::controlKeyDown(),
         shift = PreferenceKeys::shiftKeyDown(), command = PreferenceKeys::commandKeyDown();
    if (option != mOptionKeyWasDown) {
        bool clockwise = defaults()->boolForKey(kRotateClockwise);
        setRotateLook(option ? !clockwise : clockwise);
        for (EditModePanel *panel : {mHUDController, mCropHUDController})
            if (panel && panel->isVisible()) panel->optionKeyDown(option);
    }
    NSWindow *w = window();
    auto *text = w ? dynamic_cast<NSTextView *>(w->firstResponder()) : nullptr;
    bool typing = text && text->isFieldEditor();
    KREditPhotoLayerHost *layer = currentEditLayer();
    bool cropping = layer && layer->inCropViewMode();
    auto show = [&](bool original) {
        mShiftKeyDown = original;
        if (!mCurrentEdit) return;
        if (original) mCurrentEdit->setImageRenderModeWithRotate(false, true, false, false);
        else mCurrentEdit->setImageRenderModeWithRotate(true, true, true, true);
        if (layer) layer->quickResetBounds();
        mCurrentEdit->displayImage();
    };
    if (shift && !cropping && !control && !command && !option && !typing) show(true);
    else if (mShiftKeyDown && !cropping && !(shift && !control && !option && !command) && !typing) show(false);
    mOptionKeyWasDown = option;
}

// -- The RAW badge

void EditMgr::removeRAWBadge() {
    if (!mRAWBadge || !mRAWBadge->superview()) return;
    NSView *holder = mRAWBadge->superview();
    NSRect was = mRAWBadge->frame();
    mRAWBadge->removeFromSuperview();
    mRAWOn = false;
    holder->setNeedsDisplayInRect(was);
}

void EditMgr::refreshRAW() {
    bool raw = currentImageIsRAW();
    if (mInFullScreen) {
        if (raw && !mRAWOn && mRawSuperview) {
            NSSize size = fullScreenRAWBadge() ? fullScreenRAWBadge()->size() : NSZeroSize;
            if (!mRAWBadge) mRAWBadge = makeRef<NSImageView>(NSRect{{0, 0}, size});
            mRAWBadge->setImage(fullScreenRAWBadge());
            mRawSuperview->addSubview(mRAWBadge);
            mRawSuperview->display();
            mRAWOn = true;
        } else if (!raw && mRAWOn) {
            NSView *holder = mRAWBadge->superview();
            removeRAWBadge();
            if (holder) holder->display();
        }
        return;
    }
    if (!raw) {
        NSView *holder = mRAWOn && mRAWBadge ? mRAWBadge->superview() : nullptr;
        removeRAWBadge();
        if (holder) holder->display();
        return;
    }
    NSSize size = windowedRAWBadge() ? windowedRAWBadge()->size() : NSZeroSize;
    auto *host = dynamic_cast<EditArchiveHost *>(KRViewController::controller());
    NSPoint at = host ? host->locationForBadgeWithSize(size, NSMakeSize(25, 2)) : NSZeroPoint;
    if (mRAWOn) {
        if (at.x == 0) removeRAWBadge();
        return;
    }
    NSWindow *w = window();
    if (!(at.x > 0) || !w) return;
    if (!mRAWBadge) {
        mRAWBadge = makeRef<NSImageView>();
        mRAWBadge->setAutoresizingMask(33);
        mRAWBadge->setImage(windowedRAWBadge());
    }
    mRAWBadge->setFrame(NSRect{at, size});
    w->contentView()->addSubview(mRAWBadge);
    mRAWBadge->display();
    mRAWOn = true;
}

// -- Forwarding

void EditMgr::clearAllEdits() {
    for (auto &c : mPhotoGrid) c->edit()->releaseEditResources();
}

void EditMgr::clearEditsForCurrentEditMode(const id &sender) {
    if (mCurrentEdit)
        mCurrentEdit->clearEditsForCurrentEditMode(dynamic_cast<const NSValidatedUserInterfaceItem *>(sender.get()));
}

void EditMgr::showInspector(const id &sender) {
    if (auto *host = dynamic_cast<EditArchiveHost *>(KRViewController::controller())) host->showInspector(sender);
}

NSMenu *EditMgr::contextualMenu() {
    if (!mContextualMenu) {
        auto *host = dynamic_cast<EditArchiveHost *>(KRViewController::controller());
        auto *other = host ? dynamic_cast<EditMgr *>(host->editController()) : nullptr;
        if (other && other != this) mContextualMenu = Ref<NSMenu>(other->contextualMenu());
        if (!mContextualMenu) mContextualMenu = makeContextualMenu();
    }
    return mContextualMenu.get();
}

Ref<NSMenu> EditMgr::makeContextualMenu() {
    struct Row {
        const char *title;  // localized key; nullptr for a separator
        const char *action;
        NSInteger tag;
    };
    // A rotation's tag is its turn in degrees (counter-clockwise positive).
    // The flag, hide and stack items are pairs in one: validation turns each
    // into its other half (unflag, show, close) when that is what applies.
    static constexpr Row kRows[] = {
        {"EditMenuRotateClockwise", "rotateImage:", -90},
        {"EditMenuRotateCounterClockwise", "rotateImage:", 90},
        {nullptr, nullptr, 0},
        {"FlagPhoto", "addSelectedPhotosToShelf:", 0},
        {"HidePhotoMenuItem", "hideUserHiddenPhotos:", 0},
        {"OpenStackMenuItem", "openStackAction:", 0},
        {nullptr, nullptr, 0},
        {"EditMenuRevertToOriginal", "revertImage:", 0},
        {"EditMenuPrint", "printDocument:", 0},
        {"EditMenuMoveToTrash", "trashAction:", 0},
    };
    auto menu = makeRef<NSMenu>(""_ns);
    for (const Row &row : kRows) {
        if (!row.title) {
            menu->addItem(NSMenuItem::separatorItem());
            continue;
        }
        auto item = makeRef<NSMenuItem>(NSLocalizedString(NSString::stringWithUTF8String(row.title), nullptr),
                                        SEL(row.action), ""_ns);
        item->setTag(row.tag);
        menu->addItem(item);
    }
    return menu;
}

NSRect EditMgr::keywordActionIndicatorLocation() {
    NSView *view = mMainView ? mMainView->view() : nullptr;
    NSWindow *w = window();
    if (!view || !w) return NSZeroRect;
    NSRect r = view->convertRectToView(view->bounds(), nullptr);
    r.origin = w->convertBaseToScreen(r.origin);
    return r;
}
