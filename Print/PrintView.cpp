// The print view and the sample's shadow.
#include "Print/PrintView.h"

#include "Utils/StringUtil.h"
#include "platform/AppKit/NSPrintInfo.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSImage.h"

#include <cmath>

KR_DEFINE_CLASS(PrintView, NSView)
KR_DEFINE_CLASS(ShadowView, NSView)

namespace {

constexpr float kInchesPerCentimetre = 0.3937f;
constexpr CGFloat kBadgeInset = 5;

bool finite(NSRect r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}

bool drawable(NSRect r) { return finite(r) && r.size.width > 0 && r.size.height > 0; }

// The plug-in's margin in inches.
float marginInInches(float m) {
    if (m > 0) {
        auto units = NSUserDefaults::standardUserDefaults()->stringForKey("ZentaMeasurementUnits"_ns);
        if (units && units->isEqualToString("Centimeters"_ns)) m *= kInchesPerCentimetre;
    }
    return m;
}

}  // namespace

void PrintView::setImageableSize(NSSize size) {
    mImageableSize = size;
    if (mIsPrinting) {
        const NSSize paper = NSPrintInfo::sharedPrintInfo()->paperSize();
        setFrame(NSMakeRect(0, 0, paper.width, paper.height));
    }
    if (mPlugin) {
        calcMarginSize();
        calcNumberOfPages();
    }
}

bool PrintView::isPrinting() const { return mIsPrinting || !NSGraphicsContext::currentContextDrawingToScreen(); }

void PrintView::calcNumberOfPages() {
    if (!mPlugin) return;
    mNumPages = isPrinting() ? mPlugin->numberOfPagesForFrame(mPrintRect, false)
                             : mPlugin->numberOfPagesForFrame(mDisplayRect, true);
}

void PrintView::calcMarginSize() {
    if (!mPlugin) return;
    const float m = marginInInches(mPlugin->marginSize());
    if (!mIsPrinting) return calcSampleMargins(m);
    const NSSize paper = NSPrintInfo::sharedPrintInfo()->paperSize(), image = mImageableSize;
    const CGFloat hx = (paper.width - image.width) * 0.5, hy = (paper.height - image.height) * 0.5;
    const NSRect b = bounds();
    mPrintRect = NSMakeRect(b.origin.x + hx, b.origin.y + hy, image.width, image.height);
    mPlugin->setFrame(mPrintRect);
    const CGFloat mm = CGFloat(m) * 72;
    mMarginSize = mm <= hx || mm <= hy ? NSZeroSize : NSMakeSize(mm - hx, mm - hy);
}

void PrintView::scaleUnitSquareToSize(NSSize size) {
    if (!(size.width > 0 && size.height > 0 && std::isfinite(size.width) && std::isfinite(size.height))) return;
    const NSRect b = bounds();
    setBounds(NSMakeRect(b.origin.x / size.width, b.origin.y / size.height, b.size.width / size.width,
                         b.size.height / size.height));
}

// The sample draws in the print view's paper points: its bounds are the
// print view's frame size. A print view or sample of no size draws nothing.
void PrintView::calcSampleMargins(float m) {
    scaleUnitSquareToSize(NSMakeSize(1, 1));
    mPrintRect = mPrintView ? mPrintView->mPrintRect : NSZeroRect;
    const NSSize p = mPrintView ? mPrintView->frame().size : NSZeroSize, s = frame().size;
    const CGFloat sx = s.width / p.width, sy = s.height / p.height;
    if (!(p.width > 0 && p.height > 0 && s.width > 0 && s.height > 0) || !std::isfinite(sx) || !std::isfinite(sy)) {
        mDisplayRect = NSZeroRect;
        mMarginSize = NSZeroSize;
        mPlugin->setFrame(mDisplayRect);
        return;
    }
    const NSRect r = mPrintRect;
    mDisplayRect = NSMakeRect(sx * r.origin.x, sy * r.origin.y, s.width - 2 * sx * r.origin.x,
                              s.height - 2 * sy * r.origin.y);
    mPlugin->setFrame(mDisplayRect);
    setBounds(NSMakeRect(0, 0, s.width, s.height));
    scaleUnitSquareToSize(NSMakeSize(sx, sy));
    const CGFloat margin = CGFloat(m) * sx * 72;
    mMarginSize = NSMakeSize(margin, margin);
}

void PrintView::drawRect(NSRect) {
    const unsigned page = mCurrentPageNumber;
    const bool printing = isPrinting();
    if (!printing) NSEraseRect(bounds());
    const NSRect r = NSMakeRect(mPrintRect.origin.x + mMarginSize.width, mPrintRect.origin.y + mMarginSize.height,
                                mPrintRect.size.width - 2 * mMarginSize.width,
                                mPrintRect.size.height - 2 * mMarginSize.height);
    if (mPlugin && drawable(r)) mPlugin->formatForPrintingPage(page, r, !printing);
    if (printing || !mPlugin) return;
    PrintFormatterImageProtocol *host = mPlugin->controller();
    if (host && host->requiredPaperUnavailable())
        _badgeRequiredSize();
    else if (mPlugin->badgeIncompatibleSize())
        _badgeIncompatibleSize();
    if (mPlugin->badgeLowResolution()) _badgeLowResolution();
}

void PrintView::_badgeRequiredSize() { badgeWithText("PCIncompatibleRequiredPrintSize"_ns); }

void PrintView::_badgeIncompatibleSize() { badgeWithText("PCIncompatiblePrintSize"_ns); }

void PrintView::badgeWithText(const Ref<NSString> &key) {
    const NSRect b = bounds();
    NSColor::colorWithCalibratedWhite(1.0, 0.7)->setFill();
    NSRectFillUsingOperation(b, NSCompositeSourceOver);
    auto attributes = NSDictionary::dictionaryWithObjectsAndKeys(
        NSFont::fontWithName("Helvetica-Bold"_ns, 24), NSFontAttributeName.str(),
        NSColor::redColor()->colorWithAlphaComponent(0.8), NSForegroundColorAttributeName.str());
    NSAttributedString::attributedStringWithString(StringUtil::stringFromTable("Print"_ns, key), attributes)
        ->drawInRect(NSInsetRect(b, kBadgeInset, kBadgeInset));
}

void PrintView::_badgeLowResolution() {
    auto image = NSImage::imageNamed("lq"_ns);
    if (!image) return;
    const NSRect b = bounds();
    const NSSize s = image->size();
    image->compositeToPoint(NSMakePoint(NSMaxX(b) - 4 * s.width, NSMaxY(b) - 4 * s.height), NSCompositeSourceOver);
}

bool PrintView::knowsPageRange(NSRange *range) {
    if (range) *range = NSMakeRange(1, mNumPages);
    return true;
}

NSRect PrintView::rectForPage(NSInteger page) {
    mCurrentPageNumber = unsigned(page - 1);
    return page <= NSInteger(mNumPages) ? frame() : NSZeroRect;
}

void ShadowView::drawRect(NSRect) {
    const auto views = subviews();
    if (!views || views->count() == 0) return;
    KRApplySharedShadowToCurrentContext();
    NSColor::whiteColor()->setFill();
    NSRectFill(kr_cast<NSView>(views->objectAtIndex(0))->frame());
    KRRestoreCurrentContextState();
}
