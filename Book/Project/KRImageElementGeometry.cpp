// Where a photo element's photo lies in its frame: filled (the frame covered,
// the overhang cut off) or fitted (the whole photo, with margins), zoomed,
// aligned, panned within its overhang and turned a quarter turn to fit.
// The source size is the photo rendered for the frame at scale 1 and the
// element's zoom; pan counts in its units. It and the crop rectangle are
// computed on demand and count as not computed while zero.
#include "Book/Project/KRImageElement.h"

#include "platform/Graphics/KRGeometry.h"

#include <algorithm>
#include <cmath>

namespace {
bool isZero(NSSize s) { return s.width == 0 && s.height == 0; }
bool isZero(NSRect r) { return r.origin.x == 0 && r.origin.y == 0 && isZero(r.size); }
// A usable ratio: finite and above 0; else 1 (a square), so no geometry divides by zero.
CGFloat usableRatio(CGFloat a) { return std::isfinite(a) && a > 0 ? a : 1; }
CGFloat usableZoom(CGFloat z) { return std::isfinite(z) && z > 0 ? z : 1; }
}  // namespace

CGFloat KRImageElement::imageAspectRatio() const {
    if (!mPhotoInfo) return frameAspectRatio();
    NSSize s = displaySizeOf(mPhotoInfo);
    return s.height > 0 ? s.width / s.height : frameAspectRatio();
}

NSRect KRImageElement::_imageDrawingRect(CGFloat s) const {
    const NSRect F = drawingRect(s);
    if (!fitToSize()) return F;
    const NSRect Z = KRRectScaleSize(F, usableZoom(zoom()));
    NSRect R = KRFitAspectRatioInRect(Z, usableRatio(imageAspectRatio()));
    switch (mHImageAlignment) {
    case kAlignLeft: R.origin.x = Z.origin.x; break;
    case kAlignRight: R.origin.x += R.origin.x - Z.origin.x; break;
    default: R.origin.x = F.origin.x + F.size.width / 2 - R.size.width / 2;
    }
    switch (mVImageAlignment) {
    case kAlignTop: R.origin.y += R.origin.y - Z.origin.y; break;
    case kAlignBottom: R.origin.y = Z.origin.y; break;
    default: R.origin.y = F.origin.y + F.size.height / 2 - R.size.height / 2;
    }
    return R;
}

NSSize KRImageElement::_imageLoadSize(CGFloat s) const {
    if (!mPhotoInfo) return {0, 0};
    CGFloat a = usableRatio(imageAspectRatio());
    if (rotateToFit()) a = 1 / a;
    const NSRect F1 = drawingRect(1);
    const CGFloat fa = frameAspectRatio(), z = usableZoom(zoom());
    // Fill: the photo's longer match covers the frame; fit: it stays inside.
    const bool matchHeight = fitToSize() ? fa > a : a > fa;
    if (matchHeight) return {F1.size.height * s * z * a, F1.size.height * s * z};
    return {F1.size.width * s * z, F1.size.width * s * z / a};
}

void KRImageElement::_ensureCropRect() const {
    if (!isZero(mSizedImageCropRect)) return;
    const NSRect F1 = drawingRect(1);
    const CGFloat z = usableZoom(zoom());
    NSRect c{{0, 0}, F1.size};
    if (fitToSize()) {
        const NSRect I1 = _imageDrawingRect(1);
        c = {{std::min<CGFloat>(0, I1.origin.x - F1.origin.x / z), std::min<CGFloat>(0, I1.origin.y - F1.origin.y / z)},
             {F1.size.width / z, F1.size.height / z}};
    }
    if (rotateToFit()) c = {{c.origin.y, c.origin.x}, {c.size.height, c.size.width}};
    mSizedImageCropRect = c;
}

NSRect KRImageElement::imageDrawRectAtScale(CGFloat s, NSPoint o) const {
    const NSSize L = _imageLoadSize(s);
    const NSRect I = _imageDrawingRect(s), F = drawingRect(s);
    const CGFloat z = usableZoom(zoom());
    const bool fit = fitToSize();
    NSRect R{{0, 0}, L};
    if (!fit && I.size.height > 0) R = KRFitAspectRatioInRect(R, I.size.width / I.size.height);
    R.size.width /= z;
    R.size.height /= z;
    const CGFloat rw = R.size.width > 0 ? I.size.width / R.size.width : 0;
    const CGFloat rh = R.size.height > 0 ? I.size.height / R.size.height : 0;
    const CGFloat k = fit ? std::min(rw, rh) : std::max(rw, rh);
    NSPoint offset{0, 0};
    if (fit) offset = {std::max<CGFloat>(0, I.origin.x - z * F.origin.x), std::max<CGFloat>(0, I.origin.y - z * F.origin.y)};
    return {{o.x + offset.x, o.y + offset.y}, {L.width * k, L.height * k}};
}

NSPoint KRImageElement::maxPan() const {
    if (isZero(mSizedImageSourceSize) || isZero(mImageSize)) return {0, 0};
    _ensureCropRect();
    const NSRect &c = mSizedImageCropRect;
    const NSSize &src = mSizedImageSourceSize;
    const bool rot = rotateToFit();
    const CGFloat x = src.width - (rot ? c.size.height : c.size.width) - 2 * (rot ? c.origin.y : c.origin.x);
    const CGFloat y = src.height - (rot ? c.size.width : c.size.height) - 2 * (rot ? c.origin.x : c.origin.y);
    return {std::max<CGFloat>(0, x), std::max<CGFloat>(0, y)};
}

void KRImageElement::setPan(NSPoint p) {
    const NSPoint m = maxPan();
    // NaN goes to 0 as well: it compares false with every bound.
    auto clamp = [](CGFloat v, CGFloat hi) { return v > 0 ? std::min(v, hi) : 0; };
    KRPageElement::setPan({clamp(p.x, m.x), clamp(p.y, m.y)});
}

bool KRImageElement::shouldPanX(CGFloat dx) const {
    const CGFloat x = pan().x + dx;
    return mPhotoInfo && x > 0 && x <= maxPan().x;
}

bool KRImageElement::shouldPanY(CGFloat dy) const {
    const CGFloat y = pan().y + dy;
    return mPhotoInfo && y > 0 && y <= maxPan().y;
}

NSPoint KRImageElement::center() const {
    if (!mPhotoInfo) return KRPageElement::center();
    const NSSize W = displaySizeOf(mPhotoInfo);
    const NSPoint p = pan();
    if (isZero(mSizedImageSourceSize)) return {W.width / 2 + p.x, W.height / 2 + p.y};
    _ensureCropRect();
    const NSRect &c = mSizedImageCropRect;
    const CGFloat k = W.width > 0 ? mSizedImageSourceSize.width / W.width : 1;
    if (!(k > 0) || !std::isfinite(k)) return {W.width / 2 + p.x, W.height / 2 + p.y};
    return {(2 * c.origin.x + c.size.width / 2 + p.x) / k, (2 * c.origin.y + c.size.height / 2 + p.y) / k};
}

void KRImageElement::setCenter(NSPoint at) {
    if (!mPhotoInfo || isZero(mSizedImageSourceSize)) return KRPageElement::setCenter(at);
    _ensureCropRect();
    const NSRect &c = mSizedImageCropRect;
    const NSSize W = displaySizeOf(mPhotoInfo);
    const CGFloat k = W.width != 0 ? mSizedImageSourceSize.width / W.width : 1;
    setPan({at.x * k - 2 * c.origin.x - c.size.width / 2, at.y * k - 2 * c.origin.y - c.size.height / 2});
}

void KRImageElement::setZoom(CGFloat z) {
    const NSPoint c = center();
    const CGFloat old = usableZoom(zoom());
    if (!isZero(mSizedImageSourceSize) && std::isfinite(z) && z > 0)
        mSizedImageSourceSize = {mSizedImageSourceSize.width / old * z, mSizedImageSourceSize.height / old * z};
    mSizedImageCropRect = {};
    KRPageElement::setZoom(z);
    setCenter(c);
    _checkImageQuality();
}

void KRImageElement::setSize(NSSize size) {
    const NSSize old = drawingRect(1).size;
    KRPageElement::setSize(size);
    const NSSize now = drawingRect(1).size;
    panX(old.width - now.width, old.height - now.height);
}

void KRImageElement::setFitToSize(bool flag) {
    KRPageElement::setFitToSize(flag);
    // Both depend on the mode: made again on demand.
    mSizedImageSourceSize = {0, 0};
    mSizedImageCropRect = {};
    _checkImageQuality();
}

void KRImageElement::ensureSourceSize() {
    if (!isZero(mSizedImageSourceSize)) return;
    _ensureCropRect();
    mSizedImageSourceSize = _imageLoadSize(1);
}

void KRImageElement::centrePlacedPhoto() {
    _ensureCropRect();
    mSizedImageSourceSize = _imageLoadSize(1);
    NSRect c = mSizedImageCropRect;
    if (rotateToFit()) c = {{c.origin.y, c.origin.x}, {c.size.height, c.size.width}};
    const NSSize &src = mSizedImageSourceSize;
    // Half the overhang on each axis, so the photo's middle shows.
    setPan({std::max<CGFloat>(0, (src.width - c.size.width - c.origin.x) * 0.5),
            std::max<CGFloat>(0, (src.height - c.size.height - c.origin.y) * 0.5)});
}
