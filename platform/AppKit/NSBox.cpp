#include "platform/AppKit/NSBox.h"

#include "platform/AppKit/KRKitDrawing.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(NSBox, NSView)

NSBox::NSBox() : NSBox(NSZeroRect) {}

NSBox::NSBox(NSRect frame) : NSView(frame), mTitle("Title"_ns), mTitleFont(NSFont::systemFontOfSize(11)) {
    mContentView = makeRef<NSView>();
    addSubview(mContentView);
    tile();
}

void NSBox::setTitle(const Ref<NSString> &title) {
    mTitle = title ? title : ""_ns;
    tile();
}

void NSBox::setTitlePosition(NSTitlePosition position) {
    mTitlePosition = position;
    tile();
}

void NSBox::setBoxType(NSBoxType type) {
    mBoxType = type;
    tile();
}

void NSBox::setBorderType(NSBorderType type) {
    mBorderType = type;
    tile();
}

void NSBox::setContentViewMargins(NSSize margins) {
    mMargins = margins;
    tile();
}

void NSBox::setContentView(const Ref<NSView> &view) {
    if (mContentView) mContentView->removeFromSuperview();
    mContentView = view;
    if (view) addSubview(view);
    tile();
}

NSRect NSBox::titleRect() const {
    if (mTitlePosition == NSNoTitle || mBoxType == NSBoxSeparator) return NSZeroRect;
    NSSize s = kr::look::textSize(mTitle, mTitleFont);
    NSRect b = bounds();
    bool atTop = mTitlePosition <= NSBelowTop;
    CGFloat y = atTop ? NSMaxY(b) - s.height : b.origin.y;
    return NSMakeRect(b.origin.x + 8, y, std::ceil(s.width) + 4, std::ceil(s.height));
}

NSRect NSBox::borderRect() const {
    NSRect b = bounds();
    if (mBoxType == NSBoxSeparator) return b;
    NSRect t = titleRect();
    if (NSIsEmptyRect(t)) return b;
    CGFloat half = std::floor(t.size.height / 2);
    if (mTitlePosition <= NSBelowTop) b.size.height -= (mTitlePosition == NSAboveTop ? t.size.height : half);
    else {
        CGFloat cut = mTitlePosition == NSBelowBottom ? t.size.height : half;
        b.origin.y += cut, b.size.height -= cut;
    }
    return b;
}

void NSBox::tile() {
    if (mContentView) {
        NSRect inner = NSInsetRect(borderRect(), mMargins.width, mMargins.height);
        NSRect t = titleRect();
        if (!NSIsEmptyRect(t) && mTitlePosition == NSAtTop) {
            CGFloat top = std::min(NSMaxY(inner), t.origin.y - 2);
            inner.size.height = std::max<CGFloat>(0, top - inner.origin.y);
        }
        mContentView->setFrame(inner);
        mContentView->setHidden(mBoxType == NSBoxSeparator);
    }
    setNeedsDisplay(true);
}

void NSBox::resizeSubviewsWithOldSize(NSSize) { tile(); }

void NSBox::sizeToFit() {
    if (!mContentView) return;
    NSRect union_ = NSZeroRect;
    for (auto &v : mContentView->subviewList()) union_ = NSUnionRect(union_, v->frame());
    NSSize s{union_.size.width + 2 * mMargins.width, union_.size.height + 2 * mMargins.height};
    if (!NSIsEmptyRect(titleRect())) s.height += titleRect().size.height;
    setFrameSize(s);
}

void NSBox::drawRect(NSRect) {
    NSRect border = borderRect();
    if (mBoxType == NSBoxSeparator) {
        kr::look::grey(0.65f)->setFill();
        bool horizontal = border.size.width >= border.size.height;
        NSRectFill(horizontal ? NSMakeRect(border.origin.x, std::floor(NSMidY(border)), border.size.width, 1)
                              : NSMakeRect(std::floor(NSMidX(border)), border.origin.y, 1, border.size.height));
        return;
    }
    Ref<NSColor> fill = mFillColor ? mFillColor : (mBoxType == NSBoxCustom ? NSColor::clearColor()
                                                                            : NSColor::colorWithCalibratedWhite(0, 0.04f));
    Ref<NSColor> line = mBorderColor ? mBorderColor : kr::look::grey(0.72f);
    if (mBorderType != NSNoBorder) {
        kr::look::drawBezel(border, mBorderType == NSLineBorder ? 0 : 4, fill, line);
    } else {
        fill->setFill();
        NSRectFillUsingOperation(border, NSCompositeSourceOver);
    }
    NSRect t = titleRect();
    if (!NSIsEmptyRect(t)) {
        kr::look::drawTextLine(mTitle, t, mTitleFont, NSColor::controlTextColor(), NSLeftTextAlignment, isFlipped());
    }
}
