#include "SlideShow/SlideTextureLayout.h"

#include "SlideShow/SessionContext.h"

#include <algorithm>
#include <cmath>

namespace {

bool HasArea(NSSize s) { return s.width > 0 && s.height > 0 && std::isfinite(s.width) && std::isfinite(s.height); }
float Usable(float zoom) { return zoom > 0 && std::isfinite(zoom) ? zoom : 1.0f; }
bool Transformed(const SlideTransformations &t) { return !(t.mZoom == 1 && t.mPanX == 0 && t.mPanY == 0 && !t.mAnimate); }

// The least zoom that fills the frame with a fitted picture of fw × fh.
void FillScreen(NSSize frame, float fw, float fh, SlideTransformations &t) {
    const float z0 = frame.width > fw ? frame.width / fw : frame.height > fh ? frame.height / fh : 0.0f;
    if (!t.mAnimate) {
        t.mZoom = std::max(t.mZoom, z0);
        return;
    }
    const float d = t.mEndZoom - t.mZoom;
    if (d >= 0 && z0 > t.mZoom) {
        t.mZoom = z0;
        t.mEndZoom = z0 + d;
    } else if (d < 0 && z0 > t.mEndZoom) {
        t.mEndZoom = z0;
        t.mZoom = z0 - d;
    }
}

void LayOutAnimated(NSSize image, NSSize frame, float fw, float fh, SlideTransformations &t, SlideTextureLayout &l) {
    t.mTextureZoom = std::max(t.mZoom, t.mEndZoom);
    t.mNormalWidth = fw;
    t.mNormalHeight = fh;
    l.textureSize = NSMakeSize(fw * t.mTextureZoom, fh * t.mTextureZoom);
    const bool wide = l.textureSize.width > l.textureSize.height;
    const float limit = TransitionController::checkTextureSize(static_cast<float>(wide ? image.width : image.height));
    const double side = wide ? l.textureSize.width : l.textureSize.height;
    if (side > limit) {
        t.mTextureZoom = static_cast<float>(t.mTextureZoom * (limit / side));
        l.textureSize = NSMakeSize(fw * t.mTextureZoom, fh * t.mTextureZoom);
    }
    l.scale = t.mZoom / t.mTextureZoom;
    const double s = l.scale;
    l.offset = NSMakePoint(std::floor((frame.width - l.textureSize.width * s) * 0.5 + frame.width * t.mPanX),
                           std::floor((frame.height - l.textureSize.height * s) * 0.5 - frame.height * t.mPanY));
    l.destRect = NSMakeRect(0, 0, l.textureSize.width, l.textureSize.height);
}

}  // namespace

bool KRLayOutSlideTexture(NSSize image, NSSize frame, bool fillScreen, SlideTransformations &t,
                          SlideTextureLayout *layout) {
    if (!HasArea(image) || !HasArea(frame) || !layout) return false;
    t.mZoom = Usable(t.mZoom);
    t.mEndZoom = Usable(t.mEndZoom);
    const NSRect fit = SessionContext::bestFitWithImageSize(image, frame);
    const float fx = std::floor(fit.origin.x), fy = std::floor(fit.origin.y);
    const float fw = std::floor(fit.size.width), fh = std::floor(fit.size.height);
    if (!(fw > 0 && fh > 0)) return false;
    SlideTextureLayout &l = *layout;
    l = {frame, NSMakeRect(fx, fy, fw, fh), NSZeroPoint, 1.0f};
    if (fillScreen) FillScreen(frame, fw, fh, t);
    if (!Transformed(t)) return true;
    if (t.mAnimate) {
        LayOutAnimated(image, frame, fw, fh, t, l);
        return true;
    }
    const float w = std::floor(fw * t.mZoom), h = std::floor(fh * t.mZoom);
    l.destRect = NSMakeRect(std::floor((frame.width - w) * 0.5) + std::floor(frame.width * t.mPanX),
                            std::floor((frame.height - h) * 0.5) + std::floor(frame.height * t.mPanY), w, h);
    return true;
}

CaptionLayout KRCaptionLayout(int position, float fraction, NSSize frame) {
    const bool horizontal = position == 1 || position == 2;
    if (!horizontal && position != 3 && position != 4) return {frame, NSZeroPoint, NSMakeRect(0, 0, frame.width, frame.height)};
    const float s = std::floor(fraction * static_cast<float>(horizontal ? frame.height : frame.width));
    const double m = 0.06 * s;
    if (horizontal) {
        const NSPoint offset = NSMakePoint(0, position == 1 ? frame.height - s : 0);
        return {NSMakeSize(frame.width, s), offset,
                NSMakeRect(m, m, frame.width - 2 * m, static_cast<float>(s - (2 * m + 0.33 * s)))};
    }
    const NSPoint offset = NSMakePoint(position == 4 ? frame.width - s : 0, 0);
    return {NSMakeSize(s, frame.height), offset,
            NSMakeRect(m, m, s - 2 * m, static_cast<float>(frame.height - (2 * m + 0.33 * frame.height)))};
}
