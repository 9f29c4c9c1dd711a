#include "ui/hud/windows/OverlayWindow.h"

#include "Utils/StringUtil.h"
#include "ui/controls/Ellipsizer.h"
#include "ui/controls/KestroExtensions.h"

#include "platform/AppKit/KRWindowServer.h"
#include "platform/Foundation/NSCalendarDate.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSImage.h"
#include "platform/Graphics/NSShadow.h"

#include <cctype>
#include <climits>
#include <string>

KR_DEFINE_CLASS(OverlayView, NSView)
KR_DEFINE_CLASS(OverlayWindow, DisappearingWindow)

namespace {

constexpr CGFloat kSideInset = 18;
constexpr CGFloat kCornerRadius = 15;
constexpr CGFloat kTextBottomOneLine = 54, kTextBottomTwoLines = 37;
constexpr CGFloat kSymbolOverlap = 10;
constexpr int kSymbols = 5;

// White, centred, with a soft black shadow, in the overlay's font.
Ref<NSDictionary> overlayAttributes(CGFloat size)
{
    auto shadow = NSShadow::shadow();
    shadow->setShadowOffset(NSMakeSize(0, 1));
    shadow->setShadowBlurRadius(4);
    shadow->setShadowColor(NSColor::colorWithCalibratedWhite(0, 0.75));
    auto paragraph = NSMutableParagraphStyle::paragraphStyle();
    paragraph->setAlignment(NSCenterTextAlignment);
    auto attributes = NSMutableDictionary::dictionary();
    attributes->setObject(NSFont::fontWithName("Lucida Grande"_ns, size), NSFontAttributeName.str());
    attributes->setObject(NSColor::whiteColor(), NSForegroundColorAttributeName.str());
    attributes->setObject(paragraph, NSParagraphStyleAttributeName.str());
    attributes->setObject(shadow, NSShadowAttributeName.str());
    return attributes;
}

}  // namespace

// -- The view -------------------------------------------------------------------------------------

OverlayView::OverlayView(NSRect frame) : NSView(frame)
{
    mStar = NSImage::imageNamed("slidectrl_star"_ns);
    mDot = NSImage::imageNamed("slidectrl_dot"_ns);
    mFavorite = NSImage::imageNamed("HUD-Icon_Checkmark"_ns);
    mTrunc = NSAttributedString::attributedStringWithString(NSString::string(), largeOverlayAttributes());
}

Ref<NSDictionary> OverlayView::largeOverlayAttributes()
{
    static const Ref<NSDictionary> attributes = overlayAttributes(30);
    return attributes;
}

Ref<NSDictionary> OverlayView::smallOverlayAttributes()
{
    static const Ref<NSDictionary> attributes = overlayAttributes(24);
    return attributes;
}

Ellipsizer *OverlayView::largeOverlayEllipser()
{
    static const Ref<Ellipsizer> ellipsizer = Ellipsizer::ellipsizerWithAttributes(largeOverlayAttributes());
    return ellipsizer.get();
}

Ellipsizer *OverlayView::smallOverlayEllipser()
{
    static const Ref<Ellipsizer> ellipsizer = Ellipsizer::ellipsizerWithAttributes(smallOverlayAttributes());
    return ellipsizer.get();
}

CGFloat OverlayView::largeStringWidth(const Ref<NSString> &string)
{
    return string ? NSAttributedString::attributedStringWithString(string, largeOverlayAttributes())->size().width : 0;
}

CGFloat OverlayView::smallStringWidth(const Ref<NSString> &string)
{
    return string ? NSAttributedString::attributedStringWithString(string, smallOverlayAttributes())->size().width : 0;
}

void OverlayView::setStarMode(bool flag)
{
    mStarMode = flag;
    setNeedsDisplay(true);
}

void OverlayView::setLabel(const Ref<NSString> &label, const Ref<NSString> &second)
{
    if (StringUtil::sameText(label, mLabel) && StringUtil::sameText(second, mSecond))
        return;
    mLabel = label ? label->copy() : nullptr;
    mSecond = second ? second->copy() : nullptr;
    const float width = static_cast<float>(bounds().size.width - 2 * kSideInset);
    auto fit = [&](const Ref<NSString> &s) { return largeOverlayEllipser()->ellipsizedString(s, width, nullptr); };
    Ref<NSMutableAttributedString> shown = NSMutableAttributedString::attributedStringWithString(NSString::string());
    if (mLabel && mSecond) {
        shown->appendAttributedString(NSAttributedString::attributedStringWithString(
            fit(mLabel)->stringByAppendingString("\n"_ns), smallOverlayAttributes()));
        shown->appendAttributedString(NSAttributedString::attributedStringWithString(fit(mSecond), largeOverlayAttributes()));
    } else if (Ref<NSString> one = mLabel ? mLabel : mSecond) {
        shown->appendAttributedString(NSAttributedString::attributedStringWithString(fit(one), largeOverlayAttributes()));
    } else {
        shown->appendAttributedString(NSAttributedString::attributedStringWithString(NSString::string(), largeOverlayAttributes()));
    }
    mTrunc = shown;
    setNeedsDisplay(true);
    displayIfNeeded();
}

int OverlayView::ratingOfText(const Ref<NSString> &text)
{
    const std::string s = text ? text->UTF8String() : "";
    for (size_t i = 0; i < s.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(s[i])))
            continue;
        const bool negative = i > 0 && s[i - 1] == '-';
        long value = 0;
        for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i)
            value = std::min<long>(value * 10 + (s[i] - '0'), INT_MAX);
        return static_cast<int>(negative ? -value : value);
    }
    return -1;
}

void OverlayView::drawStars(NSRect b) const
{
    if (!mStar || !mDot)
        return;
    const int rating = ratingOfText(mTrunc->string());
    const NSSize size = mStar->size();
    const CGFloat step = size.width - kSymbolOverlap;
    const CGFloat x0 = NSMidX(b) - 2.5 * step, y = NSMidY(b) + size.height / 2;
    for (int i = 1; i <= kSymbols; ++i)
        (rating >= i ? mStar : mDot)->compositeToPoint(NSMakePoint(x0 + (i - 1) * step - 5, y), NSCompositeSourceOver);
}

void OverlayView::drawRect(NSRect)
{
    const NSRect b = bounds();
    Ref<NSBezierPath> path = NSBezierPath::bezierPath();
    addRoundedCornerRect(path.get(), b, kCornerRadius);
    NSColor::colorWithCalibratedWhite(0, 0.75)->setFill();
    path->fill();
    if (mStarMode) {
        drawStars(b);
        return;
    }
    if (mFavorite && mTrunc->string()->isEqualToString("_Favorite_"_ns)) {
        const NSSize size = mFavorite->size();
        mFavorite->compositeToPoint(NSMakePoint(NSMidX(b) - size.width / 2, NSMidY(b) + size.height / 2),
                                    NSCompositeSourceOver);
        return;
    }
    const CGFloat bottom = mSecond ? kTextBottomTwoLines : kTextBottomOneLine;
    const CGFloat height = mTrunc->boundingRectWithSize(NSMakeSize(b.size.width, 1e6), NSStringDrawingUsesLineFragmentOrigin)
                               .size.height;
    mTrunc->drawInRect(NSMakeRect(b.origin.x, b.origin.y + b.size.height - bottom - height, b.size.width,
                                  b.size.height - bottom));
}

// -- The window -----------------------------------------------------------------------------------

OverlayWindow::OverlayWindow(NSRect contentRect)
    : DisappearingWindow(contentRect, NSBorderlessWindowMask, NSBackingStoreBuffered, false,
                         DisappearingWindowTypeFade)
{
    setLevel(CGWindowLevelForKey(kCGStatusWindowLevelKey));
    setBackgroundColor(NSColor::clearColor());
    setAlphaValue(1.0);
    setOpaque(false);
    setHasShadow(false);
    setReleasedWhenClosed(true);
    setHidesOnDeactivate(true);
}

Ref<OverlayWindow> OverlayWindow::showForRect(NSRect rect, NSView *view)
{
    NSRect base = view->convertRectToView(rect, nullptr);
    base.origin = view->window()->convertBaseToScreen(base.origin);
    auto window = makeRef<OverlayWindow>(base);
    window->setContentView(makeRef<OverlayView>(NSMakeRect(0, 0, base.size.width, base.size.height)));
    window->orderFront(nullptr);
    return window;
}

CGFloat OverlayWindow::maxMonthWidth()
{
    auto paragraph = NSMutableParagraphStyle::paragraphStyle();
    paragraph->setAlignment(NSCenterTextAlignment);
    auto attributes = NSMutableDictionary::dictionary();
    attributes->setObject(NSFont::labelFontOfSize(36), NSFontAttributeName.str());
    attributes->setObject(NSColor::whiteColor(), NSForegroundColorAttributeName.str());
    attributes->setObject(paragraph, NSParagraphStyleAttributeName.str());
    Ref<NSCalendarDate> december = NSCalendarDate::dateWithYear(2000, 12, 1, 0, 0, 0, nullptr);
    return NSAttributedString::attributedStringWithString(december->descriptionWithCalendarFormat("%B"_ns), attributes)
        ->size()
        .width;
}

OverlayView *OverlayWindow::overlayView() const { return kr_cast<OverlayView>(contentView()); }

void OverlayWindow::setLabel(const Ref<NSArray> &lines)
{
    const NSUInteger n = lines ? lines->count() : 0;
    setLabel(n > 0 ? kr_cast<NSString>(lines->objectAtIndex(0)) : nullptr,
             n > 1 ? kr_cast<NSString>(lines->objectAtIndex(1)) : nullptr);
}

void OverlayWindow::setLabel(const Ref<NSString> &label, const Ref<NSString> &second)
{
    if (OverlayView *view = overlayView())
        view->setLabel(label, second);
}

void OverlayWindow::setStarMode(bool flag)
{
    if (OverlayView *view = overlayView())
        view->setStarMode(flag);
}
