// The Adjust panel's window: where it is made and placed, its remembered
// frame, its levels, the stacked sections and their switches, the label
// styles, and showing, refreshing and closing it.
#include "Edit/Adjust/EditHUDController.h"

#include "Edit/Edit.h"
#include "Edit/EditFilter.h"
#include "Edit/Views/EditModeHosts.h"
#include "Edit/Views/HUDHistogram.h"

#include "platform/AppKit/KRWindowServer.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSScreen.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"

#include <cmath>

namespace {

const Ref<NSString> &frameKey() {
    static const Ref<NSString> key = "HUD"_ns;
    return key;
}

// The section switches, stored as the strings "YES" and "NO".
constexpr const char *kBrightnessKey = "BCVisible", *kColorKey = "ColorVisible", *kAdvancedKey = "AdvancedVisible";

bool switchOn(const char *key) {
    return NSUserDefaults::standardUserDefaults()->boolForKey(NSString::stringWithUTF8String(key));
}

void toggleSwitch(const char *key) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(switchOn(key) ? "NO"_ns : "YES"_ns, NSString::stringWithUTF8String(key));
    defaults->synchronize();
}

// One label style: size, grey level (of 255), alignment.
struct LabelStyle {
    CGFloat size;
    CGFloat grey;
    NSTextAlignment alignment;
};
constexpr LabelStyle kNameStyle{11, 210, NSRightTextAlignment};
constexpr LabelStyle kLevelsNameStyle{11, 210, NSCenterTextAlignment};
constexpr LabelStyle kLowValueStyle{10, 158, NSLeftTextAlignment};
constexpr LabelStyle kValueStyle{10, 158, NSRightTextAlignment};
constexpr LabelStyle kCheckboxStyle{11, 210, NSLeftTextAlignment};

void style(NSControl *control, const LabelStyle &s) {
    if (!control) return;
    control->setFont(NSFont::fontWithName("LucidaGrande-Bold"_ns, s.size));
    control->setAlignment(s.alignment);
    if (auto *field = kr_cast<NSTextField>(control))
        field->setTextColor(NSColor::colorWithCalibratedWhite(s.grey / 255.0, 1));
}

bool usable(NSRect r) { return r.size.width >= 10 && r.size.height >= 10; }

}  // namespace

void EditHUDController::styleLabels() {
    style(mLimitsSliderName.get(), kLevelsNameStyle);
    for (NSTextField *name :
         {mExposureSliderName.get(), mRecoverySliderName.get(), mContrastSliderName.get(), mSaturationSliderName.get(),
          mDefinitionSliderName.get(), mHighlightsSliderName.get(), mShadowsSliderName.get(),
          mSharpnessSliderName.get(), mNoiseSliderName.get(), mTemperatureSliderName.get(), mTintSliderName.get()})
        style(name, kNameStyle);
    style(mLimitsSliderLowValue.get(), kLowValueStyle);
    for (NSTextField *value :
         {mLimitsSliderHighValue.get(), mExposureSliderValue.get(), mRecoverySliderValue.get(),
          mContrastSliderValue.get(), mSaturationSliderValue.get(), mDefinitionSliderValue.get(),
          mHighlightsSliderValue.get(), mShadowsSliderValue.get(), mSharpnessSliderValue.get(),
          mNoiseSliderValue.get(), mTemperatureSliderValue.get(), mTintSliderValue.get()})
        style(value, kValueStyle);
    style(mVibrancyCheckbox.get(), kCheckboxStyle);
}

void EditHUDController::intializeMainView() {
    if (mMainView) return;
    auto screen = NSScreen::mainScreen();
    const NSRect visible = screen ? screen->visibleFrame() : NSMakeRect(0, 0, 1024, 768);
    const NSRect content = NSMakeRect(std::floor(visible.size.width / 2), std::floor(visible.size.height / 2),
                                      kPanelWidth, kPanelHeight);
    mPanel = makeRef<HUDWindow>(content, NSBorderlessWindowMask, NSBackingStoreBuffered, false);
    mPanel->setReleasedWhenClosed(false);
    mPanel->setHidesOnDeactivate(true);
    // The content view's own frame starts at the window's origin.
    mMainView = makeRef<HUDView>(NSMakeRect(0, 0, kPanelWidth, kPanelHeight), this, false, true, true);
    mPanel->setContentView(mMainView);
    // The close box stays in the title bar as the sections change the height.
    if (NSButton *close = mMainView->closeButton()) close->setAutoresizingMask(NSViewMinYMargin);
    mMainView->setTitle(NSLocalizedString("AdjustPanelTitle"_ns, nullptr));
    mMainView->setUseTransparency(false);
    mPanel->setMovableByWindowBackground(true);
    mPanel->setOpaque(false);
    mPanel->setAlphaValue(0.999);
    mPanel->setHasShadow(true);
    mPanel->setLevel(mWindowLevel);
    if (mEffectsView) {
        mRealEffectsView = makeRef<EffectsView>(NSMakeRect(0, 0, kEffectsWidth, kEffectsHeight), false);
        mRealEffectsView->setController(&mStripController);
    }
    if (mNeutralPointDropper) {
        mNeutralPointDropper->setButtonType(NSToggleButton);
        mNeutralPointDropper->setImage(NSImage::imageNamed("HUD2-SquareButton-N.tiff"_ns));
        mNeutralPointDropper->setAlternateImage(NSImage::imageNamed("HUD2-SquareButton-S.tiff"_ns));
    }
    if (mTemperatureSlider) mTemperatureSlider->setTrackFull(NSImage::imageNamed("HUD2-Track-Whole-Temp-N"_ns));
    if (mTintSlider) mTintSlider->setTrackFull(NSImage::imageNamed("HUD2-Track-Whole-Tint-N"_ns));
    // Placed once the sections have given the panel its height, so that a
    // remembered frame comes back where it was.
    layoutMainView();
    placePanel(visible);
    initializeUI();
    mPanel->setDelegate(this);
}

// A remembered frame inside the visible area keeps its place; otherwise the
// panel goes beside the main window (or within the visible area) and that
// place is remembered at once.
void EditHUDController::placePanel(NSRect visible) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    NSRect saved = NSRectFromString(defaults->stringForKey(frameKey()));
    if (!NSContainsRect(visible, saved) || !usable(saved)) saved = NSZeroRect;
    if (!NSEqualRects(saved, NSZeroRect)) {
        mPanel->setFrameOrigin(saved.origin);
        if (NSContainsRect(visible, mPanel->frame())) return;
    }
    NSWindow *main = NSApplication::sharedApplication()->mainWindow();
    const NSRect around = main ? main->frame() : visible;
    const NSRect f = mPanel->frame();
    const CGFloat x = std::min(NSMaxX(visible), NSMaxX(around)) - f.size.width;
    const CGFloat y = std::max(NSMinY(visible), NSMinY(around)) + (around.size.height - f.size.height) / 2;
    mPanel->setFrameOrigin(NSMakePoint(x, y));
    defaults->setObject(NSStringFromRect(mPanel->frame()), frameKey());
}

void EditHUDController::addOrRemove(NSView *section, bool shown) {
    if (!section || !mMainView) return;
    if (shown && section->superview() != mMainView.get()) mMainView->addSubview(kr_cast<NSView>(section->self()));
    if (!shown && section->superview() == mMainView.get()) section->removeFromSuperview();
}

void EditHUDController::layoutMainView() {
    if (!mMainView) return;
    const bool brightness = switchOn(kBrightnessKey), color = switchOn(kColorKey), advanced = switchOn(kAdvancedKey);
    auto height = [](NSView *view, bool shown) { return view && shown ? view->frame().size.height : 0.0; };
    const bool strip = mEffectsView && mRealEffectsView;
    const CGFloat buttons = height(mButtonView.get(), true);
    const CGFloat total = buttons + height(mBrightnessContrastView.get(), brightness) +
                          height(mHighlightsShadowsView.get(), true) + height(mColorView.get(), color) +
                          height(mAdvancedView.get(), advanced) + height(mRealEffectsView.get(), strip);
    if (mResetButton && mResetButton->frame().origin.x > 100) {
        NSRect r = mResetButton->frame();
        r.origin.x = (mMainView->frame().size.width - r.size.width) / 2;
        mResetButton->setFrame(r);
    }
    addOrRemove(mButtonView.get(), true);
    mMainView->resizeToAccomodateSize(NSMakeSize(mMainView->frame().size.width, total));

    CGFloat y = buttons;
    const std::pair<NSView *, bool> stack[] = {{mColorView.get(), color},
                                               {mHighlightsShadowsView.get(), true},
                                               {mBrightnessContrastView.get(), brightness},
                                               {mAdvancedView.get(), advanced}};
    if (mButtonView) mButtonView->setFrameOrigin(NSMakePoint(0, 0));
    for (auto [section, shown] : stack) {
        addOrRemove(section, shown);
        if (!section || !shown) continue;
        section->setFrameOrigin(NSMakePoint(0, y));
        y += section->frame().size.height;
    }
    if (mRealEffectsView) {
        addOrRemove(mRealEffectsView.get(), strip);
        if (strip) mRealEffectsView->setFrameOrigin(NSMakePoint((mMainView->frame().size.width - kEffectsWidth) / 2, y));
    }
}

void EditHUDController::toggleBrightness() {
    toggleSwitch(kBrightnessKey);
    layoutMainView();
    if (mMainView) mMainView->display();
}

void EditHUDController::toggleColor() {
    toggleSwitch(kColorKey);
    layoutMainView();
    if (mMainView) mMainView->display();
}

void EditHUDController::toggleAdvanced() {
    toggleSwitch(kAdvancedKey);
    layoutMainView();
    if (mMainView) mMainView->display();
}

void EditHUDController::showPanel(Edit *edit) {
    if (!mMainView) {
        intializeMainView();
        EditFilter::loadQuartzAndCustomFilters();
        if (edit) setEdit(edit);
    }
    mPanel->orderFront(nullptr);
    refresh();
}

void EditHUDController::showPanelForTarget(EditHUDTarget *target) {
    if (!mMainView) {
        intializeMainView();
        EditFilter::loadQuartzAndCustomFilters();
        setTarget(target);
    }
    mPanel->orderFront(nullptr);
    refresh();
}

void EditHUDController::refresh() {
    if (!isVisible()) return;
    if (mHistogramView && mLimitsSlider) {
        mHistogramView->setBlackPoint(mLimitsSlider->leftFloatValue());
        mHistogramView->setWhitePoint(mLimitsSlider->rightFloatValue());
        mHistogramView->invalidateScale();
        mHistogramView->setNeedsDisplay(true);
    }
    if (mRealEffectsView) mRealEffectsView->setNeedsDisplay(true);
    if (mNeutralPointDropper) {
        auto *layer = dynamic_cast<KREditPhotoLayerHost *>(mEdit ? mEdit->editLayer() : nullptr);
        mNeutralPointDropper->setState(layer && layer->inWhiteBalanceMode() ? NSOnState : NSOffState);
        mNeutralPointDropper->setNeedsDisplay(true);
    }
}

bool EditHUDController::isVisible() const { return mPanel && mPanel->isVisible(); }

void EditHUDController::setNormalMode() {
    mWindowLevel = CGWindowLevelForKey(kCGFloatingWindowLevelKey);
    if (mPanel) mPanel->setLevel(mWindowLevel);
    mFreePanel = true;
}

void EditHUDController::setFullScreenMode() {
    mWindowLevel = CGWindowLevelForKey(kCGMainMenuWindowLevelKey) - 1;
    if (mPanel) mPanel->setLevel(mWindowLevel);
    mFreePanel = true;
}

void EditHUDController::closeHUD(const id &) {
    if (mTarget) mTarget->HUDWillClose(this);
    closePanel();
}

void EditHUDController::closePanel() {
    if (!mPanel) return;
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(NSStringFromRect(mPanel->frame()), frameKey());
    defaults->synchronize();
    mPanel->close();
}

void EditHUDController::resetPanel() {
    if (!mPanel || !mMainView) return;
    const NSRect f = mPanel->frame();
    mMainView->setFrame(NSMakeRect(0, 0, f.size.width, f.size.height));
    mPanel->setContentView(mMainView);
}

void EditHUDController::setAlternativeWindow(NSView *view) {
    if (!view || !mMainView) return;
    mAlternateView = kr_cast<NSView>(view->self());
    view->addSubview(mMainView);
    if (NSWindow *window = view->window()) window->setContentSize(mMainView->frame().size);
    mFreePanel = false;
}
