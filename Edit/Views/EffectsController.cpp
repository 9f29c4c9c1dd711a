// The Effects panel: its window, the nine buttons' previews, titles and
// level bands, and the clicks that step the effects through the editor.
#include "Edit/Views/EffectsController.h"

#include "Edit/Edit.h"
#include "Utils/PreferenceKeys.h"
#include "model/KRImage.h"

#include "platform/AppKit/KRWindowServer.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSScreen.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/CoreImage/CIFilter.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/CoreImage/CIVector.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSAffineTransform.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSImage.h"
#include "platform/Graphics/NSShadow.h"

#include <cmath>

KR_DEFINE_CLASS(EffectsView, NSView)

namespace {

constexpr NSStringConstant kFrameKey{"HUD_Effects"};
constexpr CGFloat kPanelWidth = 280, kPanelHeight = 327, kBand = 13;

Ref<NSString> text(const char *key) { return NSLocalizedString(NSString::stringWithUTF8String(key), nullptr); }

// One button's effect: its filter and settings, title and action.
struct EffectRow {
    Ref<HUDOneClickFilter> (*make)();
    int32_t level;        // setLevel: (0: none)
    float intensity;      // setIntensity: (0: none)
    const char *titleKey;  // nullptr: the filter's own name
    EffectsViewAction action;
    int32_t maxSetting;
    bool tracked;
};

template <class F, Ref<F> (*Factory)()>
Ref<HUDOneClickFilter> made() {
    return Factory();
}

const EffectRow kRows[EffectsView::kButtons] = {
    {made<BlackAndWhiteFilter, &BlackAndWhiteFilter::blackAndWhiteFilter>, 0, 0, "BWButtonLabel",
     &EffectsViewController::effectsViewButton0Action, 1, false},
    {made<SepiaFilter, &SepiaFilter::sepiaFilter>, 0, 0, "SepiaButtonLabel",
     &EffectsViewController::effectsViewButton1Action, 1, false},
    {made<AntiqueFilter, &AntiqueFilter::antiqueFilter>, 0, 0, nullptr,
     &EffectsViewController::effectsViewButton2Action, 9, true},
    {made<FadeFilter, &FadeFilter::fadeFilter>, 5, 0, nullptr, &EffectsViewController::effectsViewButton3Action, 9,
     true},
    {nullptr, 0, 0, "CurrentTitle", &EffectsViewController::effectsViewButton4Action, 0, false},
    {made<BoostFilter, &BoostFilter::boostFilter>, 3, 0, nullptr, &EffectsViewController::effectsViewButton5Action,
     9, true},
    {made<VignetteWhiteFilter, &VignetteWhiteFilter::vignetteWhiteFilter>, 0, 2.5f, nullptr,
     &EffectsViewController::effectsViewButton6Action, 24, true},
    {made<VignetteBlackFilter, &VignetteBlackFilter::vignetteBlackFilter>, 0, 4.0f, nullptr,
     &EffectsViewController::effectsViewButton7Action, 24, true},
    {made<EdgeBlurFilter, &EdgeBlurFilter::edgeBlurFilter>, 0, 3.0f, nullptr,
     &EffectsViewController::effectsViewButton8Action, 11, true},
};

// The matte, vignette and edge-blur previews depend on the preview's size.
constexpr int32_t kSizedEffects[] = {6, 7, 8};

Ref<NSImage> leftArrow() {
    static Ref<NSImage> image = NSImage::imageNamed("hud-Effects_arrowLeft-N"_ns);
    return image;
}
Ref<NSImage> rightArrow() {
    static Ref<NSImage> image = NSImage::imageNamed("hud-Effects-rightArrow-N"_ns);
    return image;
}

Ref<NSDictionary> titleAttributes() {
    auto style = NSMutableParagraphStyle::paragraphStyle();
    style->setAlignment(NSCenterTextAlignment);
    style->setLineBreakMode(NSLineBreakByWordWrapping);
    auto shadow = NSShadow::shadow();
    shadow->setShadowOffset(NSMakeSize(0, -1));
    shadow->setShadowBlurRadius(1);
    auto d = NSMutableDictionary::dictionary();
    if (Ref<NSFont> font = NSFont::fontWithName("LucidaGrande-Bold"_ns, 11)) d->setObject(font, NSFontAttributeName);
    d->setObject(NSColor::colorWithCalibratedRed(0.8235294, 0.8235294, 0.8235294, 1.0), NSForegroundColorAttributeName);
    d->setObject(style, NSParagraphStyleAttributeName);
    d->setObject(shadow, NSShadowAttributeName);
    return d;
}

Ref<NSDictionary> levelAttributes() {
    auto style = NSMutableParagraphStyle::paragraphStyle();
    style->setAlignment(NSCenterTextAlignment);
    auto d = NSMutableDictionary::dictionary();
    if (Ref<NSFont> font = NSFont::fontWithName("Lucida Grande Bold"_ns, 11)) d->setObject(font, NSFontAttributeName);
    d->setObject(NSColor::whiteColor(), NSForegroundColorAttributeName);
    d->setObject(style, NSParagraphStyleAttributeName);
    return d;
}

void fill(CGContextRef c, NSRect r, CGFloat white, CGFloat alpha) {
    CGContextSetRGBFillColor(c, white, white, white, alpha);
    CGContextFillRect(c, r);
}

bool rectsEqual(NSRect a, NSRect b) { return NSEqualRects(a, b); }

}  // namespace

// -- The view

EffectsView::EffectsView(NSRect frame, bool forEffects)
    : NSView(frame), mForEffects(forEffects), mRows(forEffects ? 3 : 1) {}

EffectsView::~EffectsView() {
    for (const EffectsStruct &e : mEffects)
        if (e.trackingRect) removeTrackingRect(e.trackingRect);
}

void EffectsView::setController(EffectsViewController *controller) {
    mController = controller;
    if (!mEffects[0].filter) initializeFilter();
}

void EffectsView::initializeFilter() {
    leftArrow(), rightArrow();
    mTitleAttributes = titleAttributes();
    mLevelAttributes = levelAttributes();
    if (NSWindow *w = window()) w->makeFirstResponder(this);
    for (int32_t i = 0; i < buttonCount(); ++i) {
        const int32_t r = i / 3, c = i % 3;
        mEffects[size_t(i)].frame = NSMakeRect(10 + 89 * c, 213 - 96 * (3 - mRows) - 96 * r, kSide, kSide);
    }
    if (mForEffects)
        for (int32_t i = 0; i < kButtons; ++i)
            if (kRows[i].tracked) {
                auto *userData = reinterpret_cast<void *>(static_cast<intptr_t>(i));
                mEffects[size_t(i)].trackingRect = addTrackingRect(mEffects[size_t(i)].frame, this, userData, false);
            }
    fillEffects();
}

void EffectsView::fillEffects() {
    for (int32_t i = 0; i < kButtons; ++i) {
        const EffectRow &row = kRows[i];
        EffectsStruct &e = mEffects[size_t(i)];
        e.filter = row.make ? row.make() : nullptr;
        if (e.filter && row.level) e.filter->setLevel(row.level);
        if (row.intensity > 0) {
            if (auto *vignette = dynamic_cast<VignetteFilter *>(e.filter.get())) vignette->setIntensity(row.intensity);
            if (auto *blur = dynamic_cast<EdgeBlurFilter *>(e.filter.get())) blur->setIntensity(row.intensity);
            if (Ref<CIFilter> f = e.filter ? e.filter->filter() : nullptr)
                f->setValue(NSNumber::numberWithInt(1), "inputVariant"_ns);
        }
        Ref<NSString> title = row.titleKey ? text(row.titleKey) : e.filter ? e.filter->name() : nullptr;
        e.title = NSAttributedString::attributedStringWithString(title ? title : ""_ns, mTitleAttributes);
        e.selector = row.action;
        e.maxSetting = row.maxSetting;
    }
    if (mController && mEffects[8].filter) {
        if (Ref<CIFilter> f = mEffects[8].filter->filter()) f->setValue(mController->smallBlurredImage(), "inputWts"_ns);
    }
}

void EffectsView::sizeEffectFilters(float width, float height) {
    if (!mForEffects) return;
    for (int32_t i : kSizedEffects)
        if (mEffects[size_t(i)].filter) mEffects[size_t(i)].filter->setWidth(width, height);
    if (mEffects[8].filter && mController)
        if (Ref<CIFilter> f = mEffects[8].filter->filter()) f->setValue(mController->smallBlurredImage(), "inputWts"_ns);
}

Ref<CIImage> EffectsView::imageWithEffects(bool withEffects, bool withoutSepiaAntiqueOrBW) {
    if (!mController || !mController->hasImage()) return nullptr;
    Ref<CIImage> image = mController->imageForEffectsIconsWithEffects(withEffects, withoutSepiaAntiqueOrBW);
    if (!image) return nullptr;
    const CGRect x = image->extent();
    const CGFloat w = x.size.width, h = x.size.height;
    if (x.origin.x == 0 && x.origin.y == 0 && w == kSide && h == kSide) {
        sizeEffectFilters(kSide / 2, kSide / 2);
        return image;
    }
    if (!(w > 0) || !std::isfinite(w) || !std::isfinite(h)) return nullptr;
    const CGFloat s = (w > h && h > 0) ? kSide / h : kSide / w;
    if (!(s > 0) || !std::isfinite(s)) return image;
    sizeEffectFilters(float(s * w / 2), float(s * h / 2));
    Ref<CIFilter> scale = CIFilter::filterWithName("CIAffineTransform"_ns);
    scale->setValue(image, "inputImage"_ns);
    Ref<NSAffineTransform> transform = NSAffineTransform::transform();
    transform->scaleBy(s);
    scale->setValue(transform, "inputTransform"_ns);
    Ref<CIImage> scaled = kr_cast<CIImage>(scale->valueForKey("outputImage"_ns));
    if (!scaled) return nullptr;
    const CGRect e = scaled->extent();
    Ref<CIFilter> crop = CIFilter::filterWithName("CICrop"_ns);
    crop->setValue(scaled, "inputImage"_ns);
    crop->setValue(CIVector::vectorWithX(e.origin.x + e.size.width / 2 - kSide / 2,
                                         e.origin.y + e.size.height / 2 - kSide / 2, kSide, kSide),
                   "inputRectangle"_ns);
    return kr_cast<CIImage>(crop->valueForKey("outputImage"_ns));
}

void EffectsView::clearCaches() {
    if (mCoreContext) mCoreContext->clearCaches();
}

int32_t EffectsView::levelOf(int32_t index) const {
    return mController ? mController->effectsViewButtonLevel(index) : 0;
}

void EffectsView::drawRect(NSRect dirtyRect) {
    Ref<NSGraphicsContext> graphics = NSGraphicsContext::currentContext();
    CGContextRef c = graphics ? graphics->graphicsPort() : nullptr;
    if (!c) return;
    const bool whole = !mForEffects || rectsEqual(dirtyRect, bounds());
    if (!mCoreContext) {
        auto options = NSMutableDictionary::dictionary();
        options->setObject(NSNumber::numberWithInt(1048576), "max_cache_size"_ns);
        options->setObject(NSNumber::numberWithBool(true), kCIContextUseSoftwareRenderer);
        mCoreContext = CIContext::contextWithCGContext(c, options);
        graphics->setImageInterpolation(NSImageInterpolationNone);
    }
    Ref<CIImage> a = mForEffects ? imageWithEffects(true, false) : nullptr;
    Ref<CIImage> b = mForEffects ? imageWithEffects(false, false) : nullptr;
    Ref<CIImage> base = imageWithEffects(true, true);
    for (int32_t i = 0; i < buttonCount(); ++i) drawButton(i, whole || rectsEqual(dirtyRect, mEffects[size_t(i)].frame), a, b, base);
}

void EffectsView::drawButton(int32_t i, bool preview, const Ref<CIImage> &a, const Ref<CIImage> &b,
                             const Ref<CIImage> &c) {
    const EffectsStruct &e = mEffects[size_t(i)];
    const NSRect f = e.frame;
    Ref<NSGraphicsContext> graphics = NSGraphicsContext::currentContext();
    CGContextRef port = graphics->graphicsPort();
    if (preview && mCoreContext) {
        Ref<CIImage> image;
        Ref<CIImage> from;
        if (i <= 2 && c && e.filter) image = e.filter->chainWithImage(c), from = c;
        else if (a && e.filter) image = e.filter->chainWithImage(a), from = a;
        else if (b) image = b, from = b;
        if (image) mCoreContext->drawImage(image, f, from->extent());
    }
    graphics->setShouldAntialias(false);
    const NSRect bottom = NSMakeRect(std::floor(f.origin.x + 1), std::floor(f.origin.y), std::floor(f.size.width - 2), 1);
    const NSRect left = NSMakeRect(std::floor(f.origin.x), std::floor(f.origin.y), 1, std::floor(f.size.height));
    fill(port, bottom, 0.75, 1);
    fill(port, NSOffsetRect(bottom, 0, std::floor(f.size.height) - 1), 0.75, 1);
    fill(port, left, 0.75, 1);
    fill(port, NSOffsetRect(left, std::floor(f.size.width - 1), 0), 0.75, 1);
    graphics->setShouldAntialias(true);
    NSGraphicsContext::saveGraphicsState();
    CGContextSaveGState(port);
    if (e.title) {
        const NSSize t = e.title->size();
        e.title->drawInRect(NSMakeRect(f.origin.x + 36 - t.width / 2, f.origin.y - 17, t.width, t.height));
    }
    if (const int32_t level = levelOf(i); mController && level != 0) drawLevelBand(i, level);
    CGContextRestoreGState(port);
    NSGraphicsContext::restoreGraphicsState();
}

void EffectsView::drawLevelBand(int32_t i, int32_t level) {
    const EffectsStruct &e = mEffects[size_t(i)];
    const NSRect f = e.frame;
    CGContextRef port = NSGraphicsContext::currentContext()->graphicsPort();
    CGContextSetRGBFillColor(port, 0, 0, 0, 0.7);
    CGContextFillRect(port, NSMakeRect(f.origin.x + 1, f.origin.y + 1, f.size.width - 2, kBand));
    CGContextSetRGBFillColor(port, 1, 1, 1, 0.3);
    CGContextFillRect(port, NSMakeRect(std::floor(f.origin.x + 1), std::floor(f.origin.y + 14),
                                       std::floor(f.size.width - 2), 1));
    const bool onOff = i <= 1 || (!mForEffects && i == 2);
    Ref<NSString> label = onOff ? text("EditPanelOnTag") : NSString::stringWithFormat("%d"_ns, level);
    NSAttributedString::attributedStringWithString(label, mLevelAttributes)
        ->drawInRect(NSMakeRect(f.origin.x + 1, f.origin.y + 2, f.size.width - 2, kBand));
    if (i <= 1 || i != mMouseInEffect) return;
    if (Ref<NSImage> l = leftArrow()) l->compositeToPoint(NSMakePoint(f.origin.x + 12, f.origin.y + 2), NSCompositeSourceOver, 1);
    if (Ref<NSImage> r = rightArrow(); r && level < e.maxSetting)
        r->compositeToPoint(NSMakePoint(f.origin.x + f.size.width - 21, f.origin.y + 2), NSCompositeSourceOver, 1);
}

void EffectsView::mouseEntered(NSEvent *event) {
    const auto index = int32_t(reinterpret_cast<intptr_t>(event->userData()));
    if (index < 0 || index >= buttonCount()) return;
    mMouseInEffect = index;
    if (levelOf(index) >= 1) setNeedsDisplayInRect(mEffects[size_t(index)].frame);
}

void EffectsView::mouseExited(NSEvent *event) {
    const auto index = int32_t(reinterpret_cast<intptr_t>(event->userData()));
    mMouseInEffect = -1;
    if (index >= 0 && index < buttonCount() && levelOf(index) >= 1) setNeedsDisplayInRect(mEffects[size_t(index)].frame);
}

void EffectsView::mouseDown(NSEvent *event) {
    if (!mController || !event) return;
    const NSPoint p = convertPoint(event->locationInWindow(), nullptr);
    for (int32_t i = 0; i < buttonCount(); ++i) {
        const NSRect f = mEffects[size_t(i)].frame;
        if (!NSPointInRect(p, f)) continue;
        const NSRect leftHalf = NSMakeRect(f.origin.x + 1, f.origin.y + 1, f.size.width / 2, kBand);
        const bool down = (NSPointInRect(p, leftHalf) && i > 1) || PreferenceKeys::optionKeyDown();
        Ref<NSObject> keep(this);
        (mController->*mEffects[size_t(i)].selector)(NSNumber::numberWithInt(down ? -1 : 1));
        return;
    }
}

// -- The controller

EffectsController::EffectsController() : EditOwnedPanel(kFrameKey) {
    mWindowLevel = CGWindowLevelForKey(kCGFloatingWindowLevelKey);
}

EffectsController::~EffectsController() {
    detachActions();
    if (mEffectsView) mEffectsView->setController(nullptr);
    if (mPanel && mPanel->isVisible()) mPanel->close();
}

void EffectsController::placePanel(NSRect visible) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    bool placed = false;
    if (Ref<NSString> saved = defaults->stringForKey(kFrameKey)) {
        const NSRect r = NSRectFromString(saved);
        if (NSContainsRect(visible, r) && r.size.width >= 10 && r.size.height >= 10) {
            mPanel->setFrameOrigin(r.origin);
            placed = true;
        }
    }
    if (placed && KRRectIsInsideRect(mPanel->frame(), visible)) return;
    NSWindow *main = NSApp ? NSApp->mainWindow() : nullptr;
    const NSRect around = main && main != mPanel.get() ? main->frame() : visible;
    const NSRect f = mPanel->frame();
    mPanel->setFrameOrigin(NSMakePoint(around.origin.x, around.origin.y + (around.size.height - f.size.height) / 2));
    saveFrame();
}

void EffectsController::initialize() {
    if (mMainView) return;
    Ref<NSScreen> screen = NSScreen::mainScreen();
    const NSRect visible = screen ? screen->visibleFrame() : NSMakeRect(0, 0, 1024, 768);
    const NSRect content = NSMakeRect(visible.size.width / 2, visible.size.height / 2, kPanelWidth, kPanelHeight);
    makePanel(content);
    mMainView = makeRef<HUDView>(content, mActions.get(), false, true);
    mPanel->setContentView(mMainView);
    mMainView->setTitle(text("EffectsPanelTitle"));
    mMainView->setUsesBGArt(true, "hud-Effects"_ns);
    mMainView->setUseTransparency(false);
    placePanel(visible);
    mPanel->setMovableByWindowBackground(true);
    finishPanel();
    mEffectsView = makeRef<EffectsView>(NSMakeRect(5, 10, 270, 295), true);
    layoutMainView();
    mEffectsView->setController(this);
    mPanel->setDelegate(mActions.get());
}

void EffectsController::setEdit(Edit *edit) {
    mEdit = edit;
    initialize();
    refresh();
}

void EffectsController::closePanel() {
    if (!mPanel) return;
    saveFrame();
    mPanel->close();
}

void EffectsController::refresh() {
    if (mMainView) mMainView->setNeedsDisplay(true);
}

void EffectsController::layoutMainView() {
    if (mMainView && mEffectsView && mEffectsView->superview() != mMainView.get()) mMainView->addSubview(mEffectsView);
}

void EffectsController::closeHUD(const id &) {
    if (mEdit) mEdit->HUDWillClose(this);
    closePanel();
}

// -- An effects view's controller over an editor

bool EditEffectsViewController::hasImage() const {
    if (!mEdit) return false;
    const OnScreenImage shown = mEdit->currentImage();
    return shown.krPhotoInfo && shown.krImage && shown.krImage->isAvailable() && shown.krImage->ciImage();
}

Ref<CIImage> EditEffectsViewController::imageForEffectsIconsWithEffects(bool withEffects, bool withoutSepiaAntiqueOrBW) {
    return mEdit ? mEdit->imageForEffectsIconsWithEffects(withEffects, withoutSepiaAntiqueOrBW) : nullptr;
}

Ref<CIImage> EditEffectsViewController::smallBlurredImage() { return mEdit ? mEdit->smallBlurredImage(false) : nullptr; }

// An editor that has not loaded a photo yet has no settings to read or step.
int32_t EditEffectsViewController::effectsViewButtonLevel(int32_t index) const {
    return mEdit && mEdit->editList() ? mEdit->effectsViewButtonLevel(index) : 0;
}

void EditEffectsViewController::sendStep(int32_t button, const Ref<NSNumber> &step) {
    if (mEdit && mEdit->editList()) mEdit->respondToEffectsViewButton(button, step ? step->intValue() : 1);
}

void EditEffectsViewController::effectsViewButton4Action(const Ref<NSNumber> &) {
    if (mEdit) mEdit->resetEffectsWithScreenRefresh(true);
}
