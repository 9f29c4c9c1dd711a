#include "Edit/Views/EditPhotoGeometry.h"

#include <algorithm>
#include <cmath>

namespace EditPhotoGeometry {

namespace {
constexpr CGFloat kCropInset = 20, kCropInsetMinimum = 40, kEdgeRoom = 5;

CGFloat clamp01(CGFloat v) { return std::isfinite(v) ? std::clamp<CGFloat>(v, 0, 1) : 0.5; }

// The visible frame: the area, narrowed and centred on an axis where the
// shown size is smaller.
CGRect visibleIn(const EditPhotoArea &a, CGFloat shownWidth, CGFloat shownHeight) {
    CGFloat x = a.inset, y = a.inset, w = a.width, h = a.height;
    if (a.width > shownWidth) x += (a.width - shownWidth) / 2, w = shownWidth;
    if (a.height > shownHeight) y += (a.height - shownHeight) / 2, h = shownHeight;
    return CGRectIntegral(CGRectMake(x, y, w, h));
}
}  // namespace

bool usable(CGSize s) { return std::isfinite(s.width) && std::isfinite(s.height) && s.width > 0 && s.height > 0; }

CGRect unitCrop(CGRect r) {
    return usable(r.size) && std::isfinite(r.origin.x) && std::isfinite(r.origin.y) ? r : CGRectMake(0, 0, 1, 1);
}

EditPhotoArea availableArea(CGSize bounds, CGSize full, bool cropEditMode) {
    EditPhotoArea a;
    a.width = bounds.width, a.height = bounds.height;
    if (cropEditMode && bounds.width > kCropInsetMinimum && bounds.height > kCropInsetMinimum)
        a.width -= 2 * kCropInset, a.height -= 2 * kCropInset, a.inset = kCropInset;
    a.widthLimits = full.width / full.height > a.width / a.height;
    return a;
}

CGFloat dimensionForZoom(CGFloat z, CGFloat image, CGFloat bounds) {
    if (bounds > image) return image * (1 + z);
    if (z < 0.5) return bounds + 2 * z * (image - bounds);
    return image * 2 * z;
}

void placeCropArea(EditPhotoLayout &l) {
    CGRect area = l.visibleFrame;
    CGFloat bx = 0, by = 0, ox = l.scrollBounds.origin.x, oy = l.scrollBounds.origin.y;
    CGFloat ow = l.scrollBounds.size.width, oh = l.scrollBounds.size.height;
    CGFloat iw = l.imageFrame.size.width, ih = l.imageFrame.size.height;
    if (ox < 1) area.origin.x -= kEdgeRoom, area.size.width += kEdgeRoom, bx = -kEdgeRoom;
    if (ow + ox > iw - 1) area.size.width += kEdgeRoom;
    if (oy < 1) area.origin.y -= kEdgeRoom, area.size.height += kEdgeRoom, by = -kEdgeRoom;
    if (oh + oy > ih - 1) area.size.height += kEdgeRoom;
    l.cropArea = area;
    l.cropBoundsOrigin = CGPointMake(ox + bx, oy + by);
}

EditPhotoLayout layout(CGSize bounds, CGSize full, CGFloat zoom, CGPoint offset, bool cropEditMode) {
    EditPhotoLayout l;
    if (!usable(full) || !usable(bounds)) return l;
    EditPhotoArea a = availableArea(bounds, full, cropEditMode);
    if (!usable(CGSizeMake(a.width, a.height))) return l;
    CGFloat aspect = full.width / full.height, w, h;
    if (a.widthLimits) {
        w = dimensionForZoom(zoom, full.width, a.width), h = w / aspect;
        l.showNavigator = w > a.width, l.zoomScale = w / a.width;
    } else {
        h = dimensionForZoom(zoom, full.height, a.height), w = h * aspect;
        l.showNavigator = h > a.height, l.zoomScale = h / a.height;
    }
    l.imageFrame = CGRectIntegral(CGRectMake(0, 0, w, h));
    l.editToImageLayerScale = l.imageFrame.size.width / full.width;
    l.visibleFrame = visibleIn(a, l.imageFrame.size.width, l.imageFrame.size.height);
    CGSize v = l.visibleFrame.size;
    l.scrollBounds = CGRectIntegral(CGRectMake((l.imageFrame.size.width - v.width) * clamp01(offset.x),
                                               (l.imageFrame.size.height - v.height) * clamp01(offset.y), v.width,
                                               v.height));
    placeCropArea(l);
    l.valid = true;
    return l;
}

EditPhotoLayout cropTransition(CGSize bounds, CGSize full, CGRect crop, bool toCropEditMode, bool cropEditMode,
                               CGFloat lastZoomScale, CGPoint offset) {
    EditPhotoLayout l;
    if (!usable(full) || !usable(bounds)) return l;
    CGRect r = unitCrop(crop);
    EditPhotoArea a = availableArea(bounds, full, cropEditMode);
    if (!usable(CGSizeMake(a.width, a.height))) return l;
    CGFloat scale = toCropEditMode && std::isfinite(lastZoomScale) && lastZoomScale > 0 ? lastZoomScale : 1;
    CGFloat aspect = full.width / full.height, areaAspect = a.width / a.height;
    CGFloat cropAspect = r.size.width * aspect / r.size.height;
    CGFloat tw = toCropEditMode ? a.width : std::min(full.width * r.size.width, a.width);
    CGFloat th = toCropEditMode ? a.height : std::min(full.height * r.size.height, a.height);
    CGFloat w, h;
    if (aspect > areaAspect) {
        CGFloat k = cropAspect > areaAspect ? 1 / r.size.width : (aspect / areaAspect) / r.size.height;
        w = k * scale * tw, h = w / aspect;
    } else {
        CGFloat k = cropAspect > areaAspect ? (areaAspect / aspect) / r.size.width : 1 / r.size.height;
        h = k * scale * th, w = aspect * h;
    }
    l.zoomScale = 1;
    l.imageFrame = CGRectIntegral(CGRectMake(0, 0, w, h));
    l.editToImageLayerScale = l.imageFrame.size.width / full.width;
    CGFloat cw = l.imageFrame.size.width * r.size.width, ch = l.imageFrame.size.height * r.size.height;
    l.visibleFrame = visibleIn(a, cw, ch);
    CGSize v = l.visibleFrame.size;
    l.scrollBounds = CGRectIntegral(CGRectMake((cw - v.width) * clamp01(offset.x) + l.imageFrame.size.width * r.origin.x,
                                               (ch - v.height) * clamp01(offset.y) + l.imageFrame.size.height * r.origin.y,
                                               v.width, v.height));
    placeCropArea(l);
    l.valid = true;
    return l;
}

CGPoint zoomAbout(CGSize bounds, CGSize full, bool cropEditMode, CGFloat zoom, CGFloat newZoom, CGPoint offset,
                  CGPoint p, bool centre, CGRect visible, bool *showNavigator) {
    if (!usable(full) || !usable(bounds) || !std::isfinite(newZoom)) return offset;
    EditPhotoArea a = availableArea(bounds, full, cropEditMode);
    if (!usable(CGSizeMake(a.width, a.height))) return offset;
    CGFloat aspect = full.width / full.height;
    auto shown = [&](CGFloat z) {
        CGFloat w, h;
        if (a.widthLimits) w = dimensionForZoom(z, full.width, a.width), h = w / aspect;
        else h = dimensionForZoom(z, full.height, a.height), w = h * aspect;
        return CGRectIntegral(CGRectMake(0, 0, w, h)).size;
    };
    CGSize o = shown(zoom), n = shown(newZoom);
    if (showNavigator) *showNavigator = a.widthLimits ? n.width > a.width : n.height > a.height;
    CGFloat mx = a.inset, my = a.inset;
    if (a.width > n.width) mx += (a.width - n.width) / 2;
    if (a.height > n.height) my += (a.height - n.height) / 2;
    CGFloat fx = o.width > a.width ? ((o.width - a.width) * offset.x + p.x) / o.width : p.x / o.width;
    CGFloat fy = o.height > a.height ? ((o.height - a.height) * offset.y + p.y) / o.height : p.y / o.height;
    CGPoint target = centre ? CGPointMake(a.width / 2, a.height / 2)
                            : CGPointMake(p.x - mx + visible.origin.x, p.y - my + visible.origin.y);
    CGFloat x = n.width > a.width ? (fx * n.width - target.x) / (n.width - a.width) : 0.5;
    CGFloat y = n.height > a.height ? (fy * n.height - target.y) / (n.height - a.height) : 0.5;
    return CGPointMake(clamp01(x), clamp01(y));
}

CGPoint panByPixels(CGPoint offset, CGPoint delta, CGSize image, CGSize visible) {
    auto axis = [](CGFloat o, CGFloat d, CGFloat overflow) -> CGFloat {
        if (!std::isfinite(d)) return o;
        return overflow > 0 && std::isfinite(overflow) ? clamp01(o + d / overflow) : 0.5;
    };
    return CGPointMake(axis(offset.x, delta.x, image.width - visible.width),
                       axis(offset.y, delta.y, image.height - visible.height));
}

CGPoint panByFactor(CGPoint offset, CGPoint delta) {
    return CGPointMake(std::isfinite(delta.x) ? clamp01(offset.x + delta.x) : offset.x,
                       std::isfinite(delta.y) ? clamp01(offset.y + delta.y) : offset.y);
}

CGPoint turnedOffset(CGPoint o, int degrees) {
    if (degrees == 90) return CGPointMake(1 - o.y, o.x);
    if (degrees == -90) return CGPointMake(o.y, 1 - o.x);
    return o;
}

CGPoint turnCentre(CGPoint p, CGPoint q, int n, CGFloat s) {
    CGFloat d = 1 + s * s;
    return CGPointMake((q.x + s * s * p.x + n * s * (p.y - q.y)) / d, (q.y + s * s * p.y - n * s * (p.x - q.x)) / d);
}

}  // namespace EditPhotoGeometry
