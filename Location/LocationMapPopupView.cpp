#include "Location/LocationMapPopupView.h"

#include "platform/Graphics/NSImage.h"

#include <cmath>

KR_DEFINE_CLASS(LocationMapPopupView, NSView)
KR_METHODS(LocationMapPopupView) { cls.addMethod("toggleSize:", &LocationMapPopupView::toggleSize); }

namespace {

constexpr double kAnimationTime = 0.2;

Ref<NSButton> popupButton(const char *image, NSObject *target, const char *action) {
    auto button = makeRef<NSButton>(NSMakeRect(0, 0, 20, 20));
    button->setBordered(false);
    button->setImage(NSImage::imageNamed(NSString::stringWithUTF8String(image)));
    button->setTitle(""_ns);
    button->setTarget(target);
    button->setAction(SEL(action));
    return button;
}

}  // namespace

LocationMapPopupView::LocationMapPopupView(NSRect frame, std::shared_ptr<ScriptPage> page)
    : NSView(frame), mInitialFrameSize(frame.size) {
    mMapView = makeRef<GoogleMapWebView>(NSMakeRect(0, 0, kMapSize.width, kMapSize.height), std::move(page));
    mMapView->loadWebPageForDelegate(nullptr);  // the map page, unless one was given
    mMaximizeButton = popupButton("location_enlargeMap-button.png", this, "toggleSize:");
    mZoomInButton = popupButton("location_zoomIn-button.png", mMapView.get(), "zoomIn:");
    mZoomOutButton = popupButton("location_zoomOut-button.png", mMapView.get(), "zoomOut:");
    for (const Ref<NSView> &view :
         {Ref<NSView>(mMapView), Ref<NSView>(mMaximizeButton), Ref<NSView>(mZoomInButton), Ref<NSView>(mZoomOutButton)})
        addSubview(view);
    layOut(frame.size);
}

LocationMapPopupView::~LocationMapPopupView() {
    if (mAnimator) mAnimator->invalidate();
}

void LocationMapPopupView::layOut(NSSize size) {
    mMapView->setFrameOrigin(NSMakePoint(size.width / 2 - kMapSize.width / 2, size.height / 2 - kMapSize.height / 2));
    mMaximizeButton->setFrameOrigin(NSMakePoint(size.width - 22, 2));
    mZoomInButton->setFrameOrigin(NSMakePoint(size.width - 22, size.height - 22));
    mZoomOutButton->setFrameOrigin(NSMakePoint(size.width - 44, size.height - 22));
}

void LocationMapPopupView::toggleSize(const id &sender) {
    if (mIsMaximized) minimize(sender);
    else maximize(sender);
    mIsMaximized = !mIsMaximized;
}

void LocationMapPopupView::maximize(const id &) {
    animateTo(NSMakeSize(2 * mInitialFrameSize.width, 2 * mInitialFrameSize.height), "location_shrinkMap-button.png");
}

void LocationMapPopupView::minimize(const id &) { animateTo(mInitialFrameSize, "location_enlargeMap-button.png"); }

void LocationMapPopupView::animateTo(NSSize target, const char *buttonImage) {
    if (mAnimator) mAnimator->invalidate();
    mElapsedFrames = 0;
    mTotalFrames = int(kAnimationTime / float(kFrameTime));
    mStartingSize = frame().size;
    mTargetSize = target;
    mMaximizeButton->setImage(NSImage::imageNamed(NSString::stringWithUTF8String(buttonImage)));
    mAnimator = NSTimer::scheduledTimerWithTimeInterval(kFrameTime, true, [this](NSTimer *) { _animateViewSizeChange(); });
}

void LocationMapPopupView::_animateViewSizeChange() {
    ++mElapsedFrames;
    const double t = double(mElapsedFrames) / mTotalFrames;
    const double eased = (std::sin((2 * t - 1) * M_PI / 2) + 1) / 2;
    const NSSize size = NSMakeSize(mStartingSize.width + (mTargetSize.width - mStartingSize.width) * eased,
                                   mStartingSize.height + (mTargetSize.height - mStartingSize.height) * eased);
    setFrameSize(size);
    layOut(size);
    if (mElapsedFrames >= mTotalFrames) {
        mAnimator->invalidate();
        mAnimator = nullptr;
        mElapsedFrames = 0;
    }
    setNeedsDisplay(true);
}
