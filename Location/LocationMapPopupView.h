// LocationMapPopupView: a small framed map with zoom-in, zoom-out and a
// toggle that doubles the view's size or returns it to its first size with a
// short eased animation; the map keeps its size, centred, so growing the
// popup shows more of the same map.
#pragma once

#include "Location/GoogleMapWebView.h"

#include "platform/AppKit/NSButton.h"
#include "platform/Foundation/NSTimer.h"

class LocationMapPopupView : public NSView {
    KR_DECLARE_CLASS(LocationMapPopupView, NSView)
public:
    static constexpr double kFrameTime = 1.0 / 24;
    static constexpr NSSize kMapSize = {520, 420};

    LocationMapPopupView() = default;
    LocationMapPopupView(NSRect frame, std::shared_ptr<ScriptPage> page);
    ~LocationMapPopupView() override;

    GoogleMapWebView *mapView() const { return mMapView.get(); }
    void toggleSize(const id &sender);
    void maximize(const id &sender);
    void minimize(const id &sender);
    bool isMaximized() const { return mIsMaximized; }
    bool isAnimating() const { return mAnimator != nullptr; }
    NSButton *maximizeButton() const { return mMaximizeButton.get(); }
    NSButton *zoomInButton() const { return mZoomInButton.get(); }
    NSButton *zoomOutButton() const { return mZoomOutButton.get(); }

private:
    void animateTo(NSSize target, const char *buttonImage);
    void _animateViewSizeChange();
    void layOut(NSSize size);

    Ref<GoogleMapWebView> mMapView;
    NSSize mInitialFrameSize{};
    bool mIsMaximized = false;
    Ref<NSButton> mMaximizeButton, mZoomInButton, mZoomOutButton;
    Ref<NSTimer> mAnimator;
    NSSize mStartingSize{}, mTargetSize{};
    int mElapsedFrames = 0, mTotalFrames = 0;
};
