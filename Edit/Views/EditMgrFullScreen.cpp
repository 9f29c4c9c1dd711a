// The edit mode controller in full screen: the way in and out, the swap of
// the toolbar items and the film strip with their windowed twins, the
// full-screen toolbar with its zoom slider, and the toggles it offers.
#include "Edit/Views/EditMgr.h"

#include "Album/Album.h"
#include "DB/ImageDB.h"
#include "Edit/Views/EditArchiveHost.h"
#include "model/KRPhotoInfo.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSScreen.h"
#include "platform/AppKit/NSSlider.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSImage.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "ui/controls/KRToolbarItem.h"
#include "ui/controls/KRToolbarView.h"
#include "ui/hud/widgets/HUDSliders.h"

#include <algorithm>

namespace {
enum class Kind { button, toggle, toggleNoState, flexible, zoomEnd, zoomSlider, rawHolder, noSpace, exit };

// One entry of the full-screen toolbar; `wider` > 0 keeps it only on a main
// screen wider than that many points.
struct FullScreenEntry {
    Kind kind;
    const char *image, *alternate, *label, *tooltip, *action;
    int item;  // EditMgr::ToolItem, -1 for none
    CGFloat wider;
};

// Left to right. The rotate item's image and tooltip follow "RotateClockwise".
const FullScreenEntry kFullScreenToolbar[] = {
    {Kind::button, "FS-edit-info", nullptr, "FullScreenInfoLabel", "FullScreenInfoTooltip", "showInfoWindow", -1, 0},
    {Kind::button, "FS-edit-compare", nullptr, "CompareLabel", "CompareTooltip", "toggleCompareMode", -1, 0},
    {Kind::flexible, nullptr, nullptr, nullptr, nullptr, nullptr, -1, 0},
    {Kind::button, "tools_rotate-CCW", nullptr, "RotateButtonLabel", "RotateCCWButtonTooltip", "rotateImage",
     EditMgr::rotateItem, 0},
    {Kind::toggle, "tools_edit-crop", "tools_edit-crop-On", "CropButtonLabel", "CropToolTip", "crop", EditMgr::cropItem,
     0},
    {Kind::toggle, "tools_edit-straighten", "tools_edit-straighten-On", "EditStraightenButtonLabel",
     "EditStraightenButtonTooltip", "straighten", EditMgr::straightenItem, 0},
    {Kind::flexible, nullptr, nullptr, nullptr, nullptr, nullptr, -1, 1030},
    {Kind::button, "tools_edit-enhance", nullptr, "EnhanceButtonLabel", "EnhanceToolTip", "applyEnhance",
     EditMgr::enhanceItem, 0},
    {Kind::toggleNoState, "tools_edit-redeye", "tools_edit-redeye-On", "RedEyeButtonLabel", "RedEyeToolTip", "redEye:",
     EditMgr::redEyeItem, 0},
    {Kind::toggle, "tools_edit-retouch", "tools_edit-retouch-On", "RetouchButtonLabel", "RetouchToolTip",
     "changeBlemishMode:", EditMgr::retouchItem, 0},
    {Kind::flexible, nullptr, nullptr, nullptr, nullptr, nullptr, -1, 1030},
    {Kind::button, "FS-edit-effects", nullptr, "EditEffectsButtonLabel", "EditEffectsButtonTooltip",
     "showEffectsPanel:", EditMgr::effectsItem, 0},
    {Kind::button, "tools_edit-adjust", nullptr, "EditToolsButtonLabel", "EditToolsButtonTooltip", "showToolPanel:",
     EditMgr::adjustItem, 0},
    {Kind::flexible, nullptr, nullptr, nullptr, nullptr, nullptr, -1, 1160},
    {Kind::zoomEnd, "HUD-Icon_ZoomOut", nullptr, nullptr, "EditZoomSliderMinTooltip", "zoomToMin:", -1, 0},
    {Kind::zoomSlider, nullptr, nullptr, nullptr, "EditZoomSliderTooltip", "resizeThumbnails:", -1, 0},
    {Kind::zoomEnd, "HUD-Icon_ZoomIn", nullptr, nullptr, "EditZoomSliderMaxTooltip", "zoomToMax:", -1, 0},
    {Kind::flexible, nullptr, nullptr, nullptr, nullptr, nullptr, -1, 0},
    {Kind::rawHolder, nullptr, nullptr, nullptr, nullptr, nullptr, -1, 1030},
    {Kind::flexible, nullptr, nullptr, nullptr, nullptr, nullptr, -1, 0},
    {Kind::noSpace, "FS-PreviousButton-N", "FS-PreviousButton-P", nullptr, "PreviousPhotoInFullscreenButtonTooltip",
     "previousImage", EditMgr::previousItem, 0},
    {Kind::noSpace, "FS-NextButton-N", "FS-NextButton-P", nullptr, "NextPhotoInFullscreenButtonTooltip", "nextImage",
     EditMgr::nextItem, 0},
    {Kind::exit, "FS-ExitFullScreenButton-N", "FS-ExitFullScreenButton-P", nullptr, "RestoreButtonTooltip", "done", -1,
     0},
};

// The zoom slider's width by the main screen's width (strictly wider than).
CGFloat zoomSliderWidth(CGFloat screenWidth) { return screenWidth > 1050 ? 125 : screenWidth > 1030 ? 50 : 40; }

Ref<NSString> text(const char *key) {
    return key ? NSLocalizedString(NSString::stringWithUTF8String(key), nullptr) : Ref<NSString>();
}
Ref<NSString> name(const char *s) { return s ? NSString::stringWithUTF8String(s) : Ref<NSString>(); }

Ref<NSAttributedString> whiteLabel(const char *key, const Ref<NSFont> &font) {
    auto style = NSMutableParagraphStyle::paragraphStyle();
    style->setAlignment(NSCenterTextAlignment);
    return NSAttributedString::attributedStringWithString(
        text(key), NSDictionary::dictionaryWithObjectsAndKeys(id(style), id(Ref<NSString>(NSParagraphStyleAttributeName)),
                                                              id(font), id(Ref<NSString>(NSFontAttributeName)),
                                                              id(NSColor::whiteColor()),
                                                              id(Ref<NSString>(NSForegroundColorAttributeName))));
}

CGFloat mainScreenWidth() {
    Ref<NSScreen> screen = NSScreen::mainScreen();
    return screen ? screen->frame().size.width : 0;
}

NSRect mainScreenFrame() {
    Ref<NSScreen> screen = NSScreen::mainScreen();
    return screen ? screen->frame() : NSZeroRect;
}
}  // namespace

// -- The full-screen toolbar

void EditMgr::setupFullScreenToolBar() {
    KRToolbarView *bar = toolbar();
    if (!bar) return;
    bar->setPunchThrough(false);
    const CGFloat width = mainScreenWidth();
    const bool clockwise = NSUserDefaults::standardUserDefaults()->boolForKey("RotateClockwise"_ns);
    Ref<NSFont> small = NSFont::systemFontOfSize(NSFont::smallSystemFontSize());
    Ref<NSFont> regular = NSFont::systemFontOfSize(NSFont::systemFontSize());
    auto *sizer = archive() ? archive()->thumbnailSizer() : nullptr;
    for (const FullScreenEntry &e : kFullScreenToolbar) {
        if (e.wider > 0 && !(width > e.wider)) continue;
        const char *image = e.image, *tooltip = e.tooltip;
        if (e.item == rotateItem && clockwise) image = "tools_rotate-CW", tooltip = "RotateCWButtonTooltip";
        Ref<KRToolbarItem> item;
        switch (e.kind) {
        case Kind::flexible: item = KRToolbarItem::flexibleSpaceItem(); break;
        case Kind::zoomEnd:
            item = KRToolbarItem::buttonItemWithImageNamed(name(image), nullptr, Ref<NSString>(), 0, nullptr, this,
                                                           SEL(e.action), text(tooltip));
            break;
        case Kind::exit:
            item = KRToolbarItem::buttonItemWithImageNamed(name(image), name(e.alternate), Ref<NSString>(), 0, regular,
                                                           this, SEL(e.action), text(tooltip));
            break;
        case Kind::noSpace:
            item = KRToolbarItem::noSpaceButtonItemWithImageNamed(name(image), name(e.alternate), Ref<NSString>(), 0,
                                                                   small, this, SEL(e.action), text(tooltip));
            break;
        case Kind::zoomSlider: {
            auto slider = makeRef<HUDSlider>(NSMakeRect(0, 25, zoomSliderWidth(width), 15));
            slider->setTarget(this);
            slider->setMouseDownAction(SEL("beginResizeThumbnails:"));
            slider->setMouseUpAction(SEL("endResizeThumbnails:"));
            slider->setAction(SEL(e.action));
            slider->setMinValue(sizer ? float(sizer->minValue()) : 0.0f);
            slider->setMaxValue(sizer ? float(sizer->maxValue()) : 1.0f);
            slider->setCurrentValue(sizer ? float(sizer->minValue()) : 0.0f);
            slider->setUseSegmentedTrack(true);
            slider->setToolTip(text(tooltip));
            mZoomSlider = slider.get();
            item = KRToolbarItem::itemWithView(slider);
            break;
        }
        case Kind::rawHolder: {
            Ref<NSImage> badge = NSImage::imageNamed("FS-raw_badge"_ns);
            mRawSuperview = makeRef<NSView>(NSRect{{0, 0}, badge ? badge->size() : NSZeroSize});
            mRAWItem = item = KRToolbarItem::itemWithView(mRawSuperview);
            break;
        }
        default:
            item = KRToolbarItem::buttonItemWithImageNamed(name(image), name(e.alternate), whiteLabel(e.label, small), 0,
                                                           small, this, SEL(e.action), text(tooltip));
        }
        auto *button = item ? dynamic_cast<NSButton *>(item->view()) : nullptr;
        if ((e.kind == Kind::toggle || e.kind == Kind::toggleNoState) && button) {
            button->setButtonType(NSToggleButton);
            item->setShowsState(e.kind == Kind::toggle);
        }
        if (e.kind == Kind::noSpace && button) {
            button->setKeyEquivalent(e.item == previousItem ? "\xEF\x9C\x82"_ns : "\xEF\x9C\x83"_ns);
            button->setKeyEquivalentModifierMask(0x100000);
            button->setContinuous(true);
        }
        // Previous and next keep naming the windowed items.
        if (e.item >= 0 && e.item != previousItem && e.item != nextItem) toolItemField(ToolItem(e.item)) = item;
        bar->addItem(item);
    }
}

// -- Entering

void EditMgr::switchToFullScreen() {
    if (mInFullScreen || !mMainView) return;
    if (!mainViewInstalled()) {
        mMainView->setTransitionStateToView(true, true);
        mGoFullScreenAfterInstall = true;
        return;
    }
    mMainView->setTransitionStateToView(mMainView->transitioningToView(), true);
    mMainView->waitForCompletedAnimation();
    mInFullScreen = true;
    mWindowedToolbarView = mToolbarView;
    for (int t = 0; t < toolItemCount; ++t) windowedToolItemField(ToolItem(t)) = toolItemField(ToolItem(t));
    mWindowedThumbView = mThumbView;

    NSView *view = mMainView->view();
    NSWindow *windowed = view ? view->window() : nullptr;
    mWindowViewParent = Ref<NSView>(view ? view->superview() : nullptr);
    mFullScreenMainView = Ref<NSView>(view);
    mWindowViewRect = view ? view->frame() : NSZeroRect;
    dropRAWBadge();
    if (mThumbView) mThumbView->deactivateMessageReceiver();
    const NSRect screen = mainScreenFrame();
    NSPoint p = view ? view->convertPointToView(mWindowViewRect.origin, nullptr) : mWindowViewRect.origin;
    if (windowed) p = windowed->convertBaseToScreen(p);
    const CGFloat toolbarHeight = mWindowedToolbarView ? mWindowedToolbarView->frame().size.height : 0;
    mAppViewOffset = NSMakePoint(p.x - screen.origin.x, p.y - (screen.origin.y + toolbarHeight));

    const NSRect frame = NSMakeRect(0, 0, screen.size.width, 100);
    auto bar = makeRef<KRToolbarView>(frame);
    auto strip = makeRef<KREditThumbView>(frame);
    strip->setDelegate(this);
    mToolbarView = bar;
    mThumbView = strip;
    setupFullScreenToolBar();

    Ref<NSArray> frames = mMainView->photoFrames();
    mFullScreenController =
        KRFullScreenController::controllerWith(this, view, strip.get(), bar.get(), NSScreen::mainScreen().get());
    mMainView->setPhotoFrames(frames.get(), NSRect{mAppViewOffset, mWindowViewRect.size});
    updateToolbarEnableState();
    if (KREditPhotoLayerHost *layer = currentEditLayer()) layer->updateZoomSlider();
    followCurrentPhoto(strip.get());
    updatePanelsForEditChange(nullptr);
    mMainView->setTransitionStateToView(false, false);
    mMainView->completeEnterFullScreen();
}

// The strip listens to the current photo's library and shows its album.
void EditMgr::followCurrentPhoto(KREditThumbView *strip) {
    KRPhotoInfo *photo = mCurrentEdit ? mCurrentEdit->currentInfo() : nullptr;
    if (!photo || !strip) return;
    Album *album = currentAlbum();
    if (ImageDB *db = album ? album->imageDB() : nullptr) strip->activateMessageReceiver(db->messageSender());
    strip->rebuildViewWithController(this, true);
    updateThumbViewSelectionsForThumbView();
    refreshRAW();
}

void EditMgr::dropRAWBadge() {
    if (mRAWBadge && mRAWBadge->superview()) {
        mRAWBadge->removeFromSuperview();
        mRAWBadge = nullptr;
    }
    mRAWOn = false;
}

// -- Leaving

void EditMgr::switchFromFullScreenStayingInEdit(bool stay) {
    if (!mInFullScreen || !mMainView) return;
    Ref<EditMgr> keep(this);
    mMainView->waitForCompletedAnimation();
    mInFullScreen = false;
    if (mFullScreenController) mFullScreenController->beginExitFromFullscreen();
    mMainView->doExitFullScreenToRect(NSRect{mAppViewOffset, mWindowViewRect.size}, stay);
}

void EditMgr::switchFromFullScreenWithWaitStayingInEdit(bool stay) {
    switchFromFullScreenStayingInEdit(stay);
    if (mMainView) mMainView->waitForCompletedAnimation();
}

void EditMgr::completeExitFromFullScreen(bool) {
    if (!mFullScreenController) return;  // a second completion
    Ref<EditMgr> keep(this);
    Ref<KRFullScreenController> fullScreen = mFullScreenController;
    if (NSWindow *w = documentWindow()) w->disableScreenUpdatesUntilFlush();
    if (Ref<NSView> view = mFullScreenMainView) {
        if (mWindowViewParent) mWindowViewParent->addSubview(view);
        view->setFrame(mWindowViewRect);
        view->setNeedsDisplay(true);
    }
    if (mMainView) mMainView->redrawPhotos();
    mFullScreenMainView = nullptr;
    dropRAWBadge();
    fullScreen->exit();
    if (NSWindow *w = fullScreen->window()) w->disableScreenUpdatesUntilFlush();
    fullScreen->done();
    mFullScreenController = nullptr;
    if (mThumbView) mThumbView->deactivateMessageReceiver();
    if (id info = archive() ? archive()->infoController() : nullptr) {
        if (id panel = info->respondsToSelector(SEL("hudPanel")) ? info->performSelector(SEL("hudPanel")) : nullptr) {
            if (id data = info->respondsToSelector(SEL("hudInfo")) ? info->performSelector(SEL("hudInfo")) : nullptr)
                if (data->respondsToSelector(SEL("updateData:"))) data->performSelector(SEL("updateData:"), nullptr);
            if (info->respondsToSelector(SEL("closeHUD:"))) info->performSelector(SEL("closeHUD:"), self());
            if (panel->respondsToSelector(SEL("setDelegate:"))) panel->performSelector(SEL("setDelegate:"), nullptr);
        }
    }
    mInFullScreen = false;
    mToolbarView = mWindowedToolbarView;
    for (int t = 0; t < toolItemCount; ++t) toolItemField(ToolItem(t)) = windowedToolItemField(ToolItem(t));
    mThumbView = mWindowedThumbView;
    mZoomSlider = nullptr;
    mRAWItem = nullptr;
    mRawSuperview = nullptr;
    if (KRToolbarView *bar = toolbar()) bar->layoutViews();
    updateToolbarEnableState();
    updatePanelsForEditChange(nullptr);
    if (KREditPhotoLayerHost *layer = currentEditLayer()) layer->updateZoomSlider();
    followCurrentPhoto(mThumbView.get());
    if (auto *host = dynamic_cast<EditArchiveHost *>(KRViewController::controller())) host->exitingFullScreen();
}

// -- What full screen changes

bool EditMgr::showTools() const { return mInFullScreen && mFullScreenController && mFullScreenController->showTools(); }

int32_t EditMgr::thumbWindowLocation() const {
    return mFullScreenController ? mFullScreenController->thumbWindowLocation() : KRFullScreenController::kTop;
}

int32_t EditMgr::thumbWindowRows() const {
    return mFullScreenController ? mFullScreenController->thumbWindowRows() : 1;
}

void EditMgr::toggleToolbar(const id &sender) {
    if (mInFullScreen && mFullScreenController) mFullScreenController->toggleToolbar(sender);
}

NSControl *EditMgr::thumbnailSizer() {
    if (mInFullScreen) return mZoomSlider;
    NSSlider *slider = archive() ? archive()->thumbnailSizer() : nullptr;
    return slider && slider->window() == window() ? slider : nullptr;
}

void EditMgr::beginResizeThumbnails(const id &) {
    if (mMainView) mMainView->viewWillStartLiveResize();
}

void EditMgr::endResizeThumbnails(const id &) {
    if (mMainView) mMainView->viewDidEndLiveResize();
}

void EditMgr::resizeThumbnails(const id &) {
    if (mZoomSlider) setSizeIncrement(mZoomSlider->floatValue());
}

void EditMgr::zoomToEnd(const id &sender, bool toMax) {
    if (!mZoomSlider) return;
    beginResizeThumbnails(sender);
    mZoomSlider->setCurrentValue(toMax ? mZoomSlider->maxValue() : mZoomSlider->minValue());
    mZoomSlider->setNeedsDisplay(true);
    setSizeIncrement(mZoomSlider->floatValue());
    endResizeThumbnails(sender);
}

void EditMgr::showInfoWindow() {
    id info = archive() ? archive()->infoController() : nullptr;
    if (!info) return;
    id panel = info->respondsToSelector(SEL("hudPanel")) ? info->performSelector(SEL("hudPanel")) : nullptr;
    auto *visible = panel && panel->respondsToSelector(SEL("isVisible"))
                        ? kr_cast<NSNumber>(panel->performSelector(SEL("isVisible")).get())
                        : nullptr;
    SEL toggle = visible && visible->boolValue() ? SEL("closeHUD:") : SEL("showHUD:");
    if (info->respondsToSelector(toggle)) info->performSelector(toggle, self());
}
