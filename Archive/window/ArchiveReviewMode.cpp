// Review mode of the library window (the window zoomed, the source list
// slid away, the thumbnails at their largest), the undo warm-up and the
// place of a badge beside the size slider.
#include "Archive/window/ArchiveController.h"

#include "platform/AppKit/NSScrollView.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"

#include <cmath>

namespace {

constexpr int kReviewSteps = 12;  // drawn for 12 down to 0
constexpr double kQuarterTurn = 1.570795;

}  // namespace

void ArchiveController::toggleReviewMode(const id &)
{
    NSWindow *window = documentWindow();
    if (!window)
        return;
    if (window->isZoomed()) {
        window->performZoom(id(this));
        return;
    }
    NSView *list = mSplitView && !mSplitView->subviewList().empty() ? mSplitView->subviewList().front().get() : nullptr;
    const NSRect pane = list ? list->frame() : NSZeroRect;
    const double start = mThumbnailSizer ? mThumbnailSizer->doubleValue() : 0, end = mThumbnailSizer ? mThumbnailSizer->maxValue() : 0;
    window->performZoom(id(this));
    KRViewController *display = currentDisplay();
    NSView *parent = display ? display->parentView() : nullptr;
    NSScrollView *scroll = parent ? parent->enclosingScrollView() : nullptr;
    for (int i = kReviewSteps; i >= 0; --i) {
        const double s = std::sin(i * kQuarterTurn / kReviewSteps);
        if (list)
            list->setFrame(NSMakeRect(pane.origin.x, pane.origin.y, pane.size.width * s, pane.size.height));
        const double value = start + (end - start) * (1 - s);  // the first step keeps the slider's value
        if (mThumbnailSizer)
            mThumbnailSizer->setDoubleValue(value);
        if (display)
            display->setSizeIncrement(value);
        if (scroll)
            scroll->setBackgroundColor(NSColor::colorWithCalibratedWhite(CGFloat(s), 1.0));
        if (mSplitView)
            mSplitView->display();
    }
}

NSRect ArchiveController::keywordActionIndicatorLocation()
{
    KRViewController *display = currentDisplay();
    return display ? display->keywordActionIndicatorLocation() : NSZeroRect;
}

void ArchiveController::warnKelbo()
{
    if (NSUndoManager *undo = documentUndoManager())
        undo->registerUndo(this, [keep = KRWeak<ArchiveController>(this)] {
            if (ArchiveController *controller = keep.get())
                controller->warnKelboUndo();
        });
}

void ArchiveController::tellKelboWarmupIsComplete()
{
    NSUndoManager *undo = documentUndoManager();
    if (!undo)
        return;
    if (undo->canUndo())
        undo->undo();
    undo->removeAllActions();
}

// The badge goes left of the small-thumbnail button, as long as it stays
// clear of the status text, which is centred in its field.
NSPoint ArchiveController::locationForBadgeWithSize(NSSize size, NSSize padding)
{
    if (!mMinThumbSize || !mImageCount)
        return NSZeroPoint;
    const NSRect button = mMinThumbSize->frame(), status = mImageCount->frame();
    const NSPoint badge = NSMakePoint(button.origin.x - size.width - padding.width, button.origin.y - padding.height);
    auto attributes = NSMutableDictionary::dictionary();
    if (Ref<NSFont> font = mImageCount->font())
        attributes->setObject(font, NSFontAttributeName.str());
    const Ref<NSString> shown = mImageCount->stringValue();
    const CGFloat textWidth = NSAttributedString::attributedStringWithString(shown ? shown : ""_ns, attributes)->size().width;
    const CGFloat textEnd = status.origin.x + status.size.width / 2 + textWidth / 2;
    if (badge.x <= textEnd + padding.width)
        return NSZeroPoint;
    return badge;
}
