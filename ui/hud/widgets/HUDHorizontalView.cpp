#include "ui/hud/widgets/HUDHorizontalView.h"

#include "Utils/DrawingHelpers.h"
#include "Utils/StringUtil.h"

#include "platform/AppKit/NSWindow.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <cmath>

KR_DEFINE_CLASS(HUDViewElement, NSView)
KR_DEFINE_CLASS(HUDHorizontalView, HUDView)

namespace {

// The bar's fill: calibrated white 16/255, translucent whatever the
// transparency setting.
constexpr CGFloat kBarGray = 16, kBarAlpha = 0.85;
// The separators: grey 137/255 at a quarter opacity, 4 points from the
// top and bottom edges.
constexpr CGFloat kSeparatorGray = 137 / 255.0, kSeparatorAlpha = 0.25, kSeparatorInset = 4;
constexpr CGFloat kCancelInset = 10;

}  // namespace

HUDHorizontalView::HUDHorizontalView(NSRect frame, NSObject *delegate, bool showClose)
    : HUDView(frame, delegate, false, false, false) {
    _divideSubviews = false;
    if (!showClose) return;
    mCloseButton = makeBarButton(NSImage::imageNamed("hud-edit_cancel-N"_ns), SEL("closeHUD:"));
    Ref<NSImage> pressed = NSImage::imageNamed("hud-edit_cancel-P"_ns);
    mCloseButton->setAlternateImage(pressed);
    mCloseButton->setToolTip(StringUtil::localizedString("HorizontalHUDCloseButtonTooltip"_ns));
    const NSSize n = mCloseButton->image() ? mCloseButton->image()->size() : NSZeroSize;
    const NSSize p = pressed ? pressed->size() : NSZeroSize;
    mCloseButton->setFrame(NSMakeRect(frame.origin.x + kCancelInset, (frame.size.height - n.height) / 2, p.width,
                                      p.height));
    addSubview(mCloseButton);
}

CGFloat HUDHorizontalView::firstSubviewPosition() const {
    CGFloat x = 0;
    if (mCloseButton) x = 20 + mCloseButton->frame().size.width;
    if (mMessage && mMessageAttString) x += mMessageAttString->size().width + 20;
    return std::ceil(x);
}

void HUDHorizontalView::setMessage(const Ref<NSString> &message) {
    if (StringUtil::sameText(message, mMessage)) return;
    setStoredMessage(message, hudTextAttributes(NSLineBreakByTruncatingTail, NSFont::fontWithName("Lucida Grande"_ns, 10),
                                                NSColor::whiteColor()));
    Ref<NSImage> cancel = mCloseButton ? mCloseButton->image() : nullptr;
    const CGFloat cw = mCloseButton ? (cancel ? cancel->size().width : 0) + 20 : 0;
    const NSSize measured = mMessageAttString ? mMessageAttString->size() : NSZeroSize;
    const CGFloat mw = measured.width != 0 ? measured.width + 20 : 0;
    NSWindow *w = window();
    if (_resizesToTitle && cw + mw != bounds().size.width && w) {
        NSRect f = w->frame();
        f.size.width = cw + mw;
        w->setFrame(f, false);
    }
    setNeedsDisplayInRect(mMessageDrawRect);
    const CGFloat h = bounds().size.height;
    mMessageDrawRect = NSMakeRect(cw + 10, (h - measured.height) / 2 + 1, mw - 20, measured.height);
    setNeedsDisplayInRect(mMessageDrawRect);
}

void HUDHorizontalView::resizeToAccomodateSize(NSSize size) { resizeKeepingTop(size.width, size.height); }

void HUDHorizontalView::drawDivider(CGFloat x, CGFloat height) const {
    CGContextRef c = NSGraphicsContext::currentContext()->graphicsPort();
    CGContextSetFillRGBA(c, kSeparatorGray, kSeparatorGray, kSeparatorGray, kSeparatorAlpha);
    CGContextFillRect(c, CGRectMake(x, kSeparatorInset, 1, height - 2 * kSeparatorInset));
}

bool HUDHorizontalView::wantsDivider(NSView *view) const {
    if (view == mCloseButton.get() || view->frame().origin.x <= 0) return false;
    auto *element = kr_cast<HUDViewElement>(view);
    return !element || (element->divideViewOnSides() & HUDViewElement::kDivideLeft);
}

void HUDHorizontalView::drawRect(NSRect) {
    const NSRect b = bounds();
    const CGFloat h = b.size.height;
    NSColor::clearColor()->set();
    NSRectFill(b);
    NSColor::colorWithCalibratedWhite(kBarGray / 255.0, kBarAlpha)->setFill();
    HUDPanelPath(b, true, true)->fill();
    if (mMessage && mMessageAttString) mMessageAttString->drawInRect(mMessageDrawRect);
    if (mCloseButton && _hasDismissButton) {
        const NSSize s = mCloseButton->frame().size;
        mCloseButton->setFrameOrigin(NSMakePoint(b.origin.x + kCancelInset, (h - s.height) / 2));
        drawDivider(20 + s.width, h);
    }
    if (!_divideSubviews) return;
    for (const Ref<NSView> &view : subviewList())
        if (wantsDivider(view.get())) drawDivider(view->frame().origin.x, h);
}
