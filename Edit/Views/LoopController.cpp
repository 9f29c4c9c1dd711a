// The loupe's window, its two rings and the region of the full-size photo.
#include "Edit/Views/LoopController.h"

#include "Edit/Edit.h"
#include "Edit/Views/EditMgr.h"
#include "Edit/Views/KREditPhotoLayer.h"

#include "platform/AppKit/KRWindowServer.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSScreen.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <cmath>

KR_DEFINE_CLASS(LoopView, NSView)


namespace {

constexpr NSStringConstant kFrameKey{"HUD_Loop"};
constexpr CGFloat kRim = 5;
constexpr double kQuarterTolerance = 1.1920928955078125e-7;

bool near(double a, double b) { return std::fabs(a - b) <= kQuarterTolerance; }
bool positive(CGFloat v) { return std::isfinite(v) && v > 0; }

}  // namespace

// -- The view

Ref<NSColor> LoopView::backgroundColor() { return NSColor::colorWithCalibratedWhite(32 / 255.0, 1); }

Ref<CIImage> LoopView::filteredImage() const {
    Edit *edit = mController ? mController->edit() : nullptr;
    if (!edit) return nullptr;
    OnScreenImage full = edit->currentFullImage();
    if (!full.krPhotoInfo || !full.krImage) return nullptr;
    Ref<CIImage> image = edit->fullFilteredImage();
    if (!image) return nullptr;
    const CGSize s = image->extent().size;
    return positive(s.width) && positive(s.height) ? image : nullptr;
}

void LoopView::drawRect(NSRect) {
    Ref<NSGraphicsContext> graphics = NSGraphicsContext::currentContext();
    CGContextRef c = graphics ? graphics->graphicsPort() : nullptr;
    if (!c) return;
    const CGFloat V = mViewRectDimension, S = mSrcRectDimension, D = mDestRectDimension;
    CGContextClearRect(c, CGRectInset(CGRectMake(0, 0, V, V), -1, -1));
    if (mMustClear) {
        mMustClear = false;
        return;
    }
    Ref<CIImage> image = filteredImage();
    if (!mCoreContext || mContextPort != c) {
        auto options = NSMutableDictionary::dictionary();
        options->setObject(NSNumber::numberWithInt(1048576), "max_cache_size"_ns);
        mCoreContext = CIContext::contextWithCGContext(c, options);
        mContextPort = c;
        graphics->setImageInterpolation(NSImageInterpolationNone);
    }
    const CGSize is = image ? image->extent().size : CGSizeZero;
    const NSPoint f = mFractionalLoc;
    mCurrentRect = NSMakeRect(std::floor(f.x * is.width) - D / 2, std::floor(f.y * is.height) - D / 2, D, D);
    const CGRect small = CGRectMake(0, V - S, S, S), large = CGRectMake(V - D, 0, D, D);

    CGContextSaveGState(c);
    CGContextBeginPath(c);
    CGContextAddEllipseInRect(c, large);
    CGContextAddEllipseInRect(c, small);
    CGContextClip(c);
    CGContextSetRGBFillColor(c, 0.2, 0.2, 0.2, 1);
    CGContextFillRect(c, CGRectMake(0, 0, V, V));
    CGContextRestoreGState(c);

    CGContextSaveGState(c);
    CGContextBeginPath(c);
    CGContextAddEllipseInRect(c, CGRectInset(small, kRim, kRim));
    CGContextClip(c);
    CGContextClearRect(c, small);
    CGContextRestoreGState(c);

    CGContextSaveGState(c);
    CGContextBeginPath(c);
    CGContextAddEllipseInRect(c, CGRectInset(large, kRim, kRim));
    CGContextClip(c);
    if (image && std::isfinite(mCurrentRect.origin.x) && std::isfinite(mCurrentRect.origin.y)) {
        mCoreContext->drawImage(image, large, mCurrentRect);
    } else {
        CGContextSetRGBFillColor(c, 0, 0, 0, 1);
        CGContextFillRect(c, large);
    }
    CGContextRestoreGState(c);
}

void LoopView::mouseDown(NSEvent *event) { drag(event); }

void LoopView::drag(NSEvent *) {
    Ref<NSObject> keep(this);
    NSWindow *w = window();
    const NSPoint m0 = NSEvent::mouseLocation();
    const NSPoint p0 = mController ? mController->position() : NSZeroPoint;
    while (w) {
        Ref<NSEvent> next = w->nextEventMatchingMask(NSLeftMouseUpMask | NSLeftMouseDraggedMask);
        if (!next || next->type() == NSLeftMouseUp) break;
        if (next->type() != NSLeftMouseDragged || !mController) continue;
        const NSPoint m = NSEvent::mouseLocation();
        mController->updatePosition(NSMakePoint(p0.x + (m.x - m0.x), p0.y + (m.y - m0.y)));
    }
}

Ref<NSAffineTransform> LoopView::transformForImageRotation(CGFloat degrees, CGFloat &width, CGFloat &height) {
    Ref<NSAffineTransform> t = NSAffineTransform::transform();
    const bool plus90 = near(degrees, 90), minus90 = near(degrees, -90);
    const bool plus270 = near(degrees, 270), minus270 = near(degrees, -270);
    if (plus90 || minus90 || plus270 || minus270) {
        std::swap(width, height);
        if (plus270 || minus90) t->translateXBy(0, height);
        else t->translateXBy(width, 0);
    } else {
        t->translateXBy(width, height);
    }
    t->rotateByDegrees(degrees);
    return t;
}

// -- The controller

LoopController::LoopController() : EditOwnedPanel(kFrameKey) {}

LoopController::~LoopController() {
    detachActions();
    if (mLoopView) mLoopView->setController(nullptr);
    if (mPanel && mPanel->isVisible()) mPanel->close();
}

void LoopController::initialize() {
    if (mLoopView) return;
    Ref<NSScreen> screen = NSScreen::mainScreen();
    const NSRect visible = screen ? screen->visibleFrame() : NSMakeRect(0, 0, 1024, 768);
    auto view = makeRef<LoopView>();
    const CGFloat V = view->viewRectDimension();
    const NSRect content = NSMakeRect(visible.size.width / 2, visible.size.height / 2, V, V);
    makePanel(content);
    finishPanel();
    view->setFrame(NSMakeRect(0, 0, V, V));
    view->setController(this);
    view->updatePosition(NSZeroPoint);
    mLoopView = view;
    mPanel->setContentView(mLoopView);
    mPanel->setDelegate(mActions.get());
}

void LoopController::setEdit(Edit *edit) {
    mEdit = edit;
    initialize();
    mLoopView->setNeedsDisplay(true);
}

bool LoopController::photoFraction(NSPoint screenPoint, NSPoint &fraction) const {
    auto *mgr = dynamic_cast<EditMgr *>(mEdit ? mEdit->editMgr() : nullptr);
    NSView *view = mgr && mgr->editView() ? mgr->editView()->view() : nullptr;
    auto *layer = dynamic_cast<KREditPhotoLayer *>(mEdit ? mEdit->editLayer() : nullptr);
    NSWindow *window = view ? view->window() : nullptr;
    if (!window || !layer) return false;
    const NSPoint at = view->convertPoint(window->convertScreenToBase(screenPoint), nullptr);
    const CGRect f = layer->frame();
    const NSPoint e = layer->editPointFromLayerPoint(NSMakePoint(at.x - f.origin.x, at.y - f.origin.y));
    const CGSize s = mEdit->editSizeForFull(true, true, true, true);
    if (!positive(s.width) || !positive(s.height)) return false;
    fraction = NSMakePoint(e.x / s.width, e.y / s.height);
    return std::isfinite(fraction.x) && std::isfinite(fraction.y);
}

void LoopController::updatePosition(NSPoint screenPoint) {
    if (!std::isfinite(screenPoint.x) || !std::isfinite(screenPoint.y)) return;
    mLoupePosition = screenPoint;
    initialize();
    const CGFloat V = mLoopView->viewRectDimension(), S = mLoopView->srcRectDimension();
    mPanel->setFrameOrigin(NSMakePoint(screenPoint.x - S / 2, screenPoint.y - (V - S / 2)));
    NSPoint fraction;
    if (photoFraction(screenPoint, fraction)) mLoopView->updatePosition(fraction);
    refresh();
}

void LoopController::refresh() {
    if (!panelIsVisible()) return;
    mLoopView->setNeedsDisplay(true);
    mPanel->display();
}

void LoopController::setFrame(NSRect frame) {
    initialize();
    mLoopView->setFrame(frame);
    const NSRect old = mPanel->frame();
    mPanel->setFrame(NSMakeRect(old.origin.x, NSMaxY(old) - frame.size.height, frame.size.width, frame.size.height),
                     true);
}

void LoopController::closePanel() {
    if (!mPanel) return;
    saveFrame();
    mPanel->close();
}

void LoopController::closeHUD(const id &) {
    if (!mPanel) return;
    mPanel->saveFrameUsingName(mPanel->title());
    mPanel->close();
}
