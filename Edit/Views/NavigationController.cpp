// The navigator panel's window and its thumbnail view.
#include "Edit/Views/NavigationController.h"

#include "Edit/Edit.h"
#include "Edit/Views/KREditPhotoLayer.h"

#include "platform/AppKit/KRWindowServer.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSScreen.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(NavigationView, NSView)


namespace {

constexpr NSStringConstant kFrameKey{"HUD_Nav"};
constexpr CGFloat kPanelWidth = 316, kPanelHeight = 200;

CGFloat clamp01(CGFloat v) { return std::isfinite(v) ? std::clamp(v, CGFloat(0), CGFloat(1)) : 0; }

// Where the outline's origin goes as a fraction of the free run (0 when none).
CGFloat fraction(CGFloat at, CGFloat span, CGFloat outline) {
    return span > outline ? clamp01(at / (span - outline)) : 0;
}

bool positive(CGFloat v) { return std::isfinite(v) && v > 0; }

}  // namespace

// -- The view

Ref<CIImage> NavigationView::photoImage() const {
    Edit *edit = mController ? mController->edit() : nullptr;
    if (!edit) return nullptr;
    OnScreenImage shown = edit->currentImage();
    if (!shown.krPhotoInfo || !shown.krImage) return nullptr;
    Ref<CIImage> image = edit->filterResult();
    if (!image) return nullptr;
    const CGSize s = image->extent().size;
    return positive(s.width) && positive(s.height) ? image : nullptr;
}

void NavigationView::updateFrame() {
    Ref<CIImage> image = photoImage();
    if (!image || !mController) return;
    const CGSize s = image->extent().size;
    const CGFloat a = s.width / s.height;
    const NSSize now = frame().size;
    if (now.height > 0 && now.width / now.height == a) return;
    HUDView *content = mController->mainView();
    if (s.width > s.height) {
        const CGFloat h0 = std::floor(kThumbSide / a);
        if (content) content->resizeToAccomodateSize(NSMakeSize(kThumbSide + 12, std::max(h0, kMinLandscapeHeight) + 12));
        const CGFloat y = h0 >= kMinLandscapeHeight ? kInset : kInset + (kMinLandscapeHeight - h0) / 2;
        setFrame(NSMakeRect(kInset, y, kThumbSide, h0));
    } else {
        const CGFloat w0 = a * kThumbSide;
        if (content) content->resizeToAccomodateSize(NSMakeSize(std::max(w0, kMinPortraitWidth) + 12, kThumbSide + 12));
        const CGFloat x = w0 >= kMinPortraitWidth ? kInset : kInset + (kMinPortraitWidth - w0) / 2;
        setFrame(NSMakeRect(x, kInset, w0, kThumbSide));
    }
}

Ref<CIImage> NavigationView::filteredImage() {
    Ref<CIImage> image = photoImage();
    if (!image) return nullptr;
    const CGSize s = image->extent().size;
    const CGFloat k = kThumbSide / std::max(s.width, s.height);
    return image->imageByApplyingTransform(CGAffineTransformMakeScale(k, k));
}

void NavigationView::drawRect(NSRect dirtyRect) {
    Ref<NSGraphicsContext> graphics = NSGraphicsContext::currentContext();
    CGContextRef c = graphics ? graphics->graphicsPort() : nullptr;
    if (!c) return;
    CGContextSetRGBFillColor(c, 0, 0, 0, 1);
    CGContextFillRect(c, dirtyRect);
    // Made on the first draw, and again when the view draws into another port.
    if (!mCoreContext || mContextPort != c) {
        auto options = NSMutableDictionary::dictionary();
        options->setObject(NSNumber::numberWithInt(1048576), "max_cache_size"_ns);
        mCoreContext = CIContext::contextWithCGContext(c, options);
        mContextPort = c;
        graphics->setImageInterpolation(NSImageInterpolationNone);
    }
    const NSRect v = KRFloorRect(visibleRect());
    if (Ref<CIImage> thumb = filteredImage()) mCoreContext->drawImage(thumb, v, thumb->extent());
    Edit *edit = mController ? mController->edit() : nullptr;
    auto *layer = dynamic_cast<KREditPhotoLayer *>(edit ? edit->editLayer() : nullptr);
    if (!layer) return;
    const CGRect sr = layer->scrollRect();
    const NSSize is = layer->imageFrame().size;
    if (!positive(is.width) || !positive(is.height)) return;
    mCurrentRect = NSMakeRect(std::floor(sr.origin.x * v.size.width / is.width),
                              std::floor(sr.origin.y * v.size.height / is.height),
                              std::floor(v.size.width * sr.size.width / is.width),
                              std::floor(v.size.height * sr.size.height / is.height));
    if (!(mCurrentRect.size.width > 0 && mCurrentRect.size.height > 0)) return;
    CGContextSetRGBStrokeColor(c, 0.5, 0.5, 0.5, 1);
    CGContextStrokeRect(c, mCurrentRect);
    CGContextBeginPath(c);
    CGContextAddRect(c, v);
    CGContextAddRect(c, mCurrentRect);
    CGContextSetRGBFillColor(c, 1, 1, 1, 0.5);
    CGContextEOFillPath(c);
}

void NavigationView::scrollTo(NSPoint p, NSPoint grab) {
    Edit *edit = mController ? mController->edit() : nullptr;
    auto *layer = dynamic_cast<KREditPhotoLayer *>(edit ? edit->editLayer() : nullptr);
    if (!layer) return;
    const NSSize f = frame().size;
    const CGPoint offset{fraction(p.x - grab.x, f.width, mCurrentRect.size.width),
                         fraction(p.y - grab.y, f.height, mCurrentRect.size.height)};
    layer->scrollToScrollOffset(offset);
}

void NavigationView::mouseDown(NSEvent *event) {
    const NSPoint p = convertPoint(event->locationInWindow(), nullptr);
    if (NSPointInRect(p, mCurrentRect)) {
        mOffset = NSMakePoint(p.x - mCurrentRect.origin.x, p.y - mCurrentRect.origin.y);
    } else {
        mOffset = NSMakePoint(mCurrentRect.size.width / 2, mCurrentRect.size.height / 2);
        scrollTo(p, mOffset);
    }
    drag(event);
}

void NavigationView::drag(NSEvent *) {
    Ref<NSObject> keep(this);
    NSWindow *w = window();
    while (w) {
        Ref<NSEvent> next = w->nextEventMatchingMask(NSLeftMouseUpMask | NSLeftMouseDraggedMask);
        if (!next || next->type() == NSLeftMouseUp) break;
        if (next->type() != NSLeftMouseDragged) continue;
        scrollTo(convertPoint(next->locationInWindow(), nullptr), mOffset);
    }
}

void NavigationView::refreshResources() {
    if (mCoreContext) mCoreContext->clearCaches();
}

// -- The controller

NavigationController::NavigationController() : EditOwnedPanel(kFrameKey) {}

NavigationController::~NavigationController() {
    detachActions();
    if (mNavView) mNavView->setController(nullptr);
    if (mPanel && mPanel->isVisible()) mPanel->close();
}

void NavigationController::placePanel(NSRect visible) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    if (Ref<NSString> text = defaults->stringForKey(kFrameKey)) {
        const NSRect saved = NSRectFromString(text);
        if (NSContainsRect(visible, saved) && saved.size.width >= 10 && saved.size.height >= 10) {
            mPanel->setFrame(saved, false);
            return;
        }
    }
    NSWindow *main = NSApp ? NSApp->mainWindow() : nullptr;
    const NSRect around = main && main != mPanel.get() ? main->frame() : visible;
    const NSRect f = mPanel->frame();
    mPanel->setFrameOrigin(NSMakePoint(around.origin.x + around.size.width - f.size.width,
                                       around.origin.y + (around.size.height - f.size.height) / 2));
    saveFrame();
}

void NavigationController::initialize() {
    if (!mMainView) {
        Ref<NSScreen> screen = NSScreen::mainScreen();
        const NSRect visible = screen ? screen->visibleFrame() : NSMakeRect(0, 0, 1024, 768);
        const NSRect content = NSMakeRect(visible.size.width / 2, visible.size.height / 2, kPanelWidth, kPanelHeight);
        makePanel(content);
        mMainView = makeRef<HUDView>(NSMakeRect(0, 0, kPanelWidth, kPanelHeight), mActions.get(), false, true);
        mMainView->setDivideSubviews(false);
        mPanel->setContentView(mMainView);
        mMainView->setTitle(NSLocalizedString("NavigationPanelTitle"_ns, nullptr));
        placePanel(visible);
        finishPanel();
        mNavView = makeRef<NavigationView>(NSMakeRect(NavigationView::kInset, NavigationView::kInset, 0, 0));
        mNavView->setController(this);
        layoutMainView();
        mPanel->setDelegate(mActions.get());
    }
    mNavView->refreshResources();
}

void NavigationController::setEdit(Edit *edit) {
    mEdit = edit;
    initialize();
    if (panelIsVisible()) {
        mNavView->updateFrame();
        mMainView->setNeedsDisplay(true);
    }
}

void NavigationController::refresh() {
    if (!panelIsVisible()) return;
    mNavView->updateFrame();
    mMainView->setNeedsDisplay(true);
}

void NavigationController::closePanel() {
    if (!mPanel) return;
    saveFrame();
    mPanel->close();
    mNavView->setFrame(NSMakeRect(NavigationView::kInset, NavigationView::kInset, 0, 0));
    mNavView->refreshResources();
}

void NavigationController::closeHUD(const id &) {
    if (mEdit) mEdit->HUDWillClose(this);
    if (HUDWindow *window = panel()) window->saveFrameUsingName(window->title());
    closePanel();
}

void NavigationController::layoutMainView() {
    if (!mMainView || !mNavView) return;
    if (mNavView->superview() != mMainView.get()) mMainView->addSubview(mNavView);
    mNavView->updateFrame();
}
