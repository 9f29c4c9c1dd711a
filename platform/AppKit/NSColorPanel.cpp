#include "platform/AppKit/NSColorPanel.h"

#include "platform/AppKit/KRKitDrawing.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/Foundation/KRWeak.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>

KR_DEFINE_CLASS(KRColorSwatch, NSView)
KR_DEFINE_CLASS(NSColorPanel, NSPanel)
KR_DEFINE_CLASS(NSColorWell, NSControl)
KR_METHODS(NSColorPanel) { cls.addMethod("opacityChanged:", &NSColorPanel::opacityChanged); }
KR_METHODS(NSColorWell) { cls.addMethod("takeColorFrom:", &NSColorWell::takeColorFrom); }

namespace {

// The palette: a row of greys, then eight hues in three strengths.
constexpr int kColumns = 8;
constexpr float kPalette[][kColumns][3] = {
    {{1, 1, 1}, {.86f, .86f, .86f}, {.71f, .71f, .71f}, {.57f, .57f, .57f},
     {.43f, .43f, .43f}, {.29f, .29f, .29f}, {.14f, .14f, .14f}, {0, 0, 0}},
    {{1, .6f, .6f}, {1, .8f, .6f}, {1, 1, .6f}, {.6f, 1, .6f}, {.6f, 1, 1}, {.6f, .6f, 1}, {.8f, .6f, 1}, {1, .6f, 1}},
    {{1, 0, 0}, {1, .5f, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}, {.5f, 0, 1}, {1, 0, 1}},
    {{.5f, 0, 0}, {.5f, .25f, 0}, {.5f, .5f, 0}, {0, .5f, 0}, {0, .5f, .5f}, {0, 0, .5f}, {.25f, 0, .5f}, {.5f, 0, .5f}},
};
constexpr int kRows = sizeof(kPalette) / sizeof(kPalette[0]);
constexpr CGFloat kSwatch = 24, kGap = 4, kMargin = 12, kSliderHeight = 20;

// The panel belongs to the application it was made under; a new application
// gets a panel of its own.
struct SharedPanel {
    Ref<NSColorPanel> panel;
    KRWeak<NSApplication> application;
};

SharedPanel &sharedPanel() {
    static SharedPanel shared;
    if (shared.panel && shared.application.get() != NSApp) shared.panel = nullptr;
    return shared;
}

CGFloat paletteHeight() { return kRows * kSwatch + (kRows - 1) * kGap; }

// The colour over a light and dark check, so that its opacity shows.
void drawColor(const Ref<NSColor> &color, NSRect rect) {
    NSColor::whiteColor()->set();
    NSRectFill(rect);
    kr::look::grey(0.6f)->set();
    NSRectFill(NSMakeRect(rect.origin.x, rect.origin.y, rect.size.width / 2, rect.size.height / 2));
    NSRectFill(NSMakeRect(NSMidX(rect), NSMidY(rect), rect.size.width / 2, rect.size.height / 2));
    if (color) {
        color->set();
        NSRectFillUsingOperation(rect, NSCompositeSourceOver);
    }
    kr::look::grey(0.4f)->set();
    NSFrameRect(rect);
}

}  // namespace

// ---- Swatches

void KRColorSwatch::drawRect(NSRect) { drawColor(mColor, bounds()); }

void KRColorSwatch::mouseDown(NSEvent *) {
    if (auto *panel = kr_cast<NSColorPanel>(window())) panel->pickColor(mColor);
}

// ---- The panel

NSColorPanel::NSColorPanel()
    : NSPanel(NSMakeRect(0, 0, 2 * kMargin + kColumns * kSwatch + (kColumns - 1) * kGap,
                         2 * kMargin + paletteHeight() + kGap + kSliderHeight),
              NSTitledWindowMask | NSClosableWindowMask | NSUtilityWindowMask, NSBackingStoreBuffered, false),
      mColor(NSColor::whiteColor()) {}

// Once the panel is held: the window calls below hold it for a moment.
void NSColorPanel::buildContents() {
    setFloatingPanel(true);
    setBecomesKeyOnlyIfNeeded(true);
    const CGFloat top = contentView()->bounds().size.height - kMargin;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            const float *rgb = kPalette[r][c];
            NSRect frame = NSMakeRect(kMargin + c * (kSwatch + kGap), top - kSwatch - r * (kSwatch + kGap), kSwatch,
                                      kSwatch);
            auto swatch = makeRef<KRColorSwatch>(frame, NSColor::colorWithDeviceRed(rgb[0], rgb[1], rgb[2], 1));
            contentView()->addSubview(swatch);
            mSwatches.push_back(swatch);
        }
    mOpacity = makeRef<NSSlider>(NSMakeRect(kMargin, kMargin, contentView()->bounds().size.width - 2 * kMargin,
                                            kSliderHeight));
    mOpacity->setMinValue(0);
    mOpacity->setMaxValue(1);
    mOpacity->setDoubleValue(1);
    mOpacity->setTarget(this);
    mOpacity->setAction(SEL("opacityChanged:"));
    mOpacity->setHidden(!mShowsAlpha);
    contentView()->addSubview(mOpacity);
    center();
}

NSColorPanel *NSColorPanel::sharedColorPanel() {
    SharedPanel &shared = sharedPanel();
    if (!shared.panel) {
        shared.panel = makeRef<NSColorPanel>();  // the window makes the application when there is none
        shared.panel->buildContents();
        shared.application = NSApp;
    }
    return shared.panel.get();
}

bool NSColorPanel::sharedColorPanelExists() { return sharedPanel().panel != nullptr; }

void NSColorPanel::setShowsAlpha(bool flag) {
    mShowsAlpha = flag;
    if (mOpacity) mOpacity->setHidden(!flag);
}

void NSColorPanel::setColor(const Ref<NSColor> &color) {
    if (!color) return;
    mColor = color;
    if (mOpacity) mOpacity->setDoubleValue(color->alphaComponent());
    NSNotificationCenter::defaultCenter()->postNotificationName(NSColorPanelColorDidChangeNotification, id(this));
    if (mActiveWell) mActiveWell->takeColorFrom(id(this));
}

void NSColorPanel::pickColor(const Ref<NSColor> &color) {
    if (color) setColor(color->colorWithAlphaComponent(mShowsAlpha && mOpacity ? CGFloat(mOpacity->doubleValue()) : 1));
}

void NSColorPanel::opacityChanged(const id &) {
    if (mShowsAlpha && mOpacity && mColor) setColor(mColor->colorWithAlphaComponent(CGFloat(mOpacity->doubleValue())));
}

// ---- Wells

NSColorWell::~NSColorWell() {
    if (NSColorPanel::sharedColorPanelExists() && NSColorPanel::sharedColorPanel()->mActiveWell == this)
        NSColorPanel::sharedColorPanel()->mActiveWell = nullptr;
}

void NSColorWell::setColor(const Ref<NSColor> &color) {
    setObjectValue(id(color));
    setNeedsDisplay(true);
}

void NSColorWell::activate(bool exclusive) {
    NSColorPanel *panel = NSColorPanel::sharedColorPanel();
    if (panel->mActiveWell && panel->mActiveWell != this && exclusive) panel->mActiveWell->deactivate();
    panel->mActiveWell = nullptr;
    if (Ref<NSColor> own = color()) panel->setColor(own);
    panel->mActiveWell = this;
    mActive = true;
    setNeedsDisplay(true);
}

void NSColorWell::deactivate() {
    if (!mActive) return;
    mActive = false;
    if (NSColorPanel::sharedColorPanelExists() && NSColorPanel::sharedColorPanel()->mActiveWell == this)
        NSColorPanel::sharedColorPanel()->mActiveWell = nullptr;
    setNeedsDisplay(true);
}

void NSColorWell::takeColorFrom(const id &sender) {
    Ref<NSColor> taken;
    if (auto *panel = kr_cast<NSColorPanel>(sender.get())) taken = panel->color();
    else if (auto *well = kr_cast<NSColorWell>(sender.get())) taken = well->color();
    if (!taken) return;
    setColor(taken);
    sendAction(action(), target());
}

void NSColorWell::setEnabled(bool flag) {
    if (!flag) deactivate();
    NSControl::setEnabled(flag);
}

void NSColorWell::viewWillMoveToWindow(NSWindow *window) {
    if (!window) deactivate();
    NSControl::viewWillMoveToWindow(window);
}

void NSColorWell::drawRect(NSRect) {
    const NSRect b = bounds();
    kr::look::drawBezel(b, 3, mActive ? kr::look::accentLight() : kr::look::grey(0.95f), kr::look::grey(0.6f));
    drawColor(color(), NSInsetRect(b, 5, 5));
}

void NSColorWell::mouseDown(NSEvent *) {
    if (!isEnabled()) return;
    if (mActive) {
        deactivate();
        return;
    }
    activate(true);
    NSColorPanel::sharedColorPanel()->orderFront(nullptr);
}
