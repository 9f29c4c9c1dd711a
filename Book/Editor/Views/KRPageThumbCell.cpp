#include "Book/Editor/Views/KRPageThumbCell.h"

#include "Book/Editor/KRBookController.h"
#include "Book/Editor/KRBookStrings.h"
#include "Book/Elements/KRCalendarElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Utils/PhotoDate.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <climits>
#include <cmath>

KR_DEFINE_CLASS(KRPageThumbCell, NSView)
KR_METHODS(KRPageThumbCell)
{
    cls.addMethod("_pageContentsChanged:", &KRPageThumbCell::_pageContentsChanged);
}

namespace {

constexpr float kHorizontalGap = 30;
constexpr NSSize kFallbackPageSize{792, 612};
constexpr NSRect kPictureBounds{{0, 0}, {180, 180}};
constexpr CGFloat kLabelFontSize = 10;
constexpr CGFloat kBandWhite = 0.9;
constexpr NSInteger kNotFoundPageNumber = INT_MAX;

Ref<NSColor> selectionBlue() { return NSColor::colorWithDeviceRed(0.25390625, 0.55078125, 0.8984375, 1); }

// 0..3 for any sign.
long mod4(long v) { return ((v % 4) + 4) % 4; }

Ref<NSDictionary> labelAttributes(const Ref<NSColor> &colour)
{
    auto a = NSMutableDictionary::dictionary();
    a->setObject(NSFont::systemFontOfSize(kLabelFontSize), NSFontAttributeName);
    a->setObject(colour, NSForegroundColorAttributeName);
    return a;
}

}  // namespace

KRPageThumbCell::KRPageThumbCell(NSRect frame, KRPage *page)
    : NSView(frame), mPage(page), mLiveness(std::make_shared<Liveness>(Liveness{this}))
{
    if (!page) return;
    Ref<NSNotificationCenter> center = NSNotificationCenter::defaultCenter();
    for (const Ref<NSString> &name : {Ref<NSString>(BookPageContentsChanged), Ref<NSString>(BookPageTextChanged),
                                      Ref<NSString>(BookPageElementsChanged)})
        center->addObserver(this, SEL("_pageContentsChanged:"), name, page);
}

KRPageThumbCell::~KRPageThumbCell()
{
    mLiveness->cell = nullptr;
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}

void KRPageThumbCell::setController(KRBookController *controller) { mBookController = controller; }

KRBookController *KRPageThumbCell::controller() const { return mBookController.get(); }

Ref<NSString> KRPageThumbCell::key() const { return description(); }

void KRPageThumbCell::setIsSelected(bool flag)
{
    if (flag == mIsSelected) return;
    mIsSelected = flag;
    setNeedsDisplay(true);
}

void KRPageThumbCell::setIsDropTarget(bool flag)
{
    if (flag == mIsDropTarget) return;
    mIsDropTarget = flag;
    setNeedsDisplay(true);
}

const KRPageThumbCellHost *KRPageThumbCell::host() const { return dynamic_cast<const KRPageThumbCellHost *>(superview()); }

bool KRPageThumbCell::isVerticalStrip() const { return host() && host()->isVertical(); }

float KRPageThumbCell::interpageGap() const { return isVerticalStrip() ? 0 : kHorizontalGap; }

bool KRPageThumbCell::drawsJoined() const
{
    return (mBookController && mBookController->viewStyle() == 0) || !mDrawSplitSpreads;
}

bool KRPageThumbCell::isInnerPage() const
{
    return mPage && !mPage->isCoverPage() && !mPage->isFlapPage() && !mPage->isFirstInsidePage() &&
           !mPage->isLastInsidePage() && !mPage->isBackCoverPage();
}

NSRect KRPageThumbCell::pageIconRect() const
{
    const NSRect b = bounds();
    NSSize size = mPage ? mPage->pageSize() : kFallbackPageSize;
    if (!(std::isfinite(size.width) && std::isfinite(size.height) && size.width > 0 && size.height > 0))
        size = kFallbackPageSize;
    const CGFloat ratio = size.width / size.height;
    KRBook *book = mPage ? mPage->parent() : nullptr;
    NSRect icon;
    if (!isVerticalStrip()) {
        icon = KRFitAspectRatioInRect(NSMakeRect(b.origin.x + 5, 24, b.size.width - 10, b.size.height - 34), ratio);
        if (book && book->isDoubleSided() && drawsJoined() && isInnerPage()) {
            if (mPage->pageLaysToLeft()) icon.origin.x = NSMaxX(b) - icon.size.width;
            else if (mPage->pageLaysToRight()) icon.origin.x = b.origin.x;
        }
    } else {
        icon = KRFitAspectRatioInRect(NSMakeRect(b.origin.x + 18, 0, b.size.width - 36, b.size.height), ratio);
        if (mPage && drawsJoined() && !mPage->isCoverPage()) {
            if (mPage->pageLaysAbove()) icon.origin.y = b.origin.y;
            else if (mPage->pageLaysBelow()) icon.origin.y = NSMaxY(b) - icon.size.height;
        }
    }
    return NSIntegralRect(icon);
}

Ref<NSImage> KRPageThumbCell::thumbnail()
{
    if (!mPage) return nullptr;
    const NSRect wanted = KRScaleRectToFitRect(pageIconRect(), kPictureBounds);
    return mPage->thumbnail(wanted, nullptr, pictureCallback());
}

std::function<void(NSImage *)> KRPageThumbCell::pictureCallback() const
{
    std::shared_ptr<Liveness> liveness = mLiveness;
    return [liveness](NSImage *) {
        // Posted, never waited for: the main thread may itself be waiting for the picture.
        KRPerformOnMainThread(
            [liveness] {
                if (liveness->cell) liveness->cell->_callbackWithThumb(nullptr);
            },
            false);
    };
}

void KRPageThumbCell::_callbackWithThumb(NSImage *) { setNeedsDisplay(true); }

void KRPageThumbCell::_pageContentsChanged(NSNotification *)
{
    if (mPage) mPage->invalidateThumbnail();
    setNeedsDisplay(true);
}

void KRPageThumbCell::drawRect(NSRect) { drawInteriorWithFrame(bounds(), true, mIsSelected, mIsDropTarget); }

void KRPageThumbCell::drawInteriorWithFrame(NSRect frame, bool withBackground, bool isSelected, bool isDropTarget)
{
    if (!mPage) return;
    const NSRect icon = pageIconRect();
    if (withBackground) drawBand(frame);
    drawPaper(icon);
    if (Ref<NSImage> picture = thumbnail()) picture->drawInRect(icon, NSZeroRect, NSCompositeSourceOver, 1.0);
    NSColor::colorWithCalibratedWhite(0.65, 1)->set();
    NSFrameRectWithWidth(icon, 1);
    if (isSelected) drawSelection(icon);
    if (isDropTarget) {
        NSColor::colorWithCalibratedRed(1.0, 0.8, 0.0, 1)->set();
        NSFrameRectWithWidth(icon, 3);
    }
    if (withBackground && !isVerticalStrip()) drawLabel(icon);
    drawBadge(icon);
    if (withBackground) drawMonth(frame);
}

// A light band behind every other spread of the inner pages of a double-sided project.
void KRPageThumbCell::drawBand(NSRect frame) const
{
    KRBook *book = mPage->parent();
    if (!book || !book->isDoubleSided()) return;
    const bool calendar = book->isCalendarProduct();
    const long f = (book->isHardcoverBookProduct() ? 3 : 2) - (calendar ? 1 : 0);
    const long i = host() ? host()->indexOfCell(this) : 0, n = host() ? host()->cellCount() : 0;
    const bool inner = f <= i + 1 && i + 1 <= n - f;
    const bool light = inner && ((mPage->isCoverPage() && !calendar) || mod4(i - f) <= 1);
    NSColor::colorWithDeviceWhite(light ? kBandWhite : 1.0, 1)->set();
    NSRectFill(frame);
}

// The paper reaches 5 points toward the spine, across the seam of a spread.
void KRPageThumbCell::drawPaper(NSRect icon) const
{
    NSRect paper = icon;
    KRBook *book = mPage->parent();
    if (!isVerticalStrip()) {
        if (book && book->isDoubleSided() && drawsJoined() && isInnerPage()) {
            if (mPage->pageLaysToRight()) {
                paper.origin.x -= 5;
                paper.size.width += 5;
            } else if (mPage->pageLaysToLeft()) {
                paper.size.width += 5;
            }
        }
    } else if (drawsJoined() && !mPage->isCoverPage()) {
        if (mPage->pageLaysAbove()) {
            paper.origin.y -= 5;
            paper.size.height += 5;
        } else if (mPage->pageLaysBelow()) {
            paper.size.height += 5;
        }
    }
    KRDrawShadowedWhiteRect(paper);
}

void KRPageThumbCell::drawSelection(NSRect icon) const
{
    if (drawsJoined()) {
        selectionBlue()->set();
        NSFrameRectWithWidth(icon, 3);
        return;
    }
    const long i = host() ? host()->indexOfCell(this) : 0;
    const bool grey = mPage->isCoverPage() || mod4(i) == 0 || mod4(i) == 3;
    NSColor::colorWithDeviceWhite(grey ? kBandWhite : 1.0, 1)->set();
    NSFrameRectWithWidth(NSInsetRect(icon, -2, -2), 1);
    selectionBlue()->set();
    NSFrameRectWithWidth(NSInsetRect(icon, -4, -4), 2);
}

// The cover names, else the page number (none below 1 or for a page that left its project).
void KRPageThumbCell::drawLabel(NSRect icon) const
{
    Ref<NSString> text;
    Ref<NSColor> colour = NSColor::blackColor();
    if (mPage->isCoverPage()) {
        text = KRBookLocalized("BKCoverPageName");
    } else if (mPage->isInsideCoverPage()) {
        text = KRBookLocalized("BKInsideCoverPageName");
        colour = NSColor::grayColor();
    } else if (mPage->isFlapPage()) {
        text = KRBookLocalized("BKInsideFlapPageName");
    } else if (mPage->isBackCoverPage()) {
        text = KRBookLocalized("BKBackCoverPageName");
    } else {
        const NSInteger number = mPage->pageNumber();
        if (number < 1 || number == kNotFoundPageNumber) return;
        text = NSString::stringWithFormat("%i"_ns, static_cast<int>(number));
    }
    Ref<NSAttributedString> label = NSAttributedString::attributedStringWithString(text, labelAttributes(colour));
    const NSSize size = label->size();
    label->drawAtPoint(NSMakePoint(NSMidX(icon) - size.width / 2, icon.origin.y - size.height - 6));
}

// Its top-right corner 2 points inside the icon's.
void KRPageThumbCell::drawBadge(NSRect icon) const
{
    Ref<NSImage> badge;
    if (mPage->hasClippedText()) badge = NSImage::imageNamed("redWarning"_ns);
    else if (mPage->hasLowQualityImages() || mPage->hasEmptyPhotoBackground()) badge = NSImage::imageNamed("lq"_ns);
    if (!badge) return;
    const NSSize size = badge->size();
    badge->compositeToPoint(NSMakePoint(NSMaxX(icon) - size.width - 2, NSMaxY(icon) - size.height - 2),
                            NSCompositeSourceOver);
}

// The month and year under the lower page of a calendar month.
void KRPageThumbCell::drawMonth(NSRect frame) const
{
    if (!mPage->isCalendarPage() || !mPage->pageLaysBelow()) return;
    const auto calendars = mPage->calendarElements();
    if (calendars.empty() || !calendars.front()->isCalendarElement()) return;
    auto *calendar = kr_cast<KRCalendarElement>(calendars.front().get());
    if (!calendar) return;
    int32_t year = 0, month = 0;
    PhotoDateGetYearMonthDay(calendar->referenceDate(), &year, &month, nullptr);
    Ref<NSString> text = CalendarInfoMonthYearString(month, year, nullptr);
    if (!text) return;
    auto attributes = NSMutableDictionary::dictionaryWithDictionary(labelAttributes(NSColor::blackColor()));
    auto paragraph = NSMutableParagraphStyle::paragraphStyle();
    paragraph->setAlignment(NSCenterTextAlignment);
    attributes->setObject(paragraph, NSParagraphStyleAttributeName);
    NSAttributedString::attributedStringWithString(text, attributes)
        ->drawInRect(NSMakeRect(frame.origin.x + 3, frame.origin.y + 3, frame.size.width - 6, 10));
}
