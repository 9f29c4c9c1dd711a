// Sizes and crop rectangles of the edited image, the crop after a
// straighten, constraint ratios and the compare switches.
#include "Edit/Edit.h"

#include "model/KRImage.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"

#include "platform/Foundation/NSLog.h"
#include "platform/Graphics/KRGeometry.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979;

// The stored list of a photo whose list applies (edit state not 2), or nil.
Ref<EditList> storedListOf(KRPhotoInfo *photo) {
    if (!photo || photo->editState() == 2) return nullptr;
    return photo->editList();
}

CGSize storedBaseSize(KRPhotoInfo *p) {
    bool rebuild = p->editState() != 2;
    if (rebuild && p->hasImage(kKRImageSource)) {
        CGSize s = p->imageSize(kKRImageSource, false);
        if (s.width != 0) return s;
        Edit::warnZeroRAWSize(p);
        return p->imageSize(kKRImageCurrent, false);
    }
    if (rebuild && p->hasImage(kKRImageOriginal)) return p->imageSize(kKRImageOriginal, false);
    return p->imageSize(kKRImageCurrent, false);
}
}  // namespace

void Edit::warnZeroRAWSize(KRPhotoInfo *p) {
    KRLibraryStore *store = p->database();
    if (store) store->beginTransaction();  // the caption is read from the record
    NSLog("Warning:  RAW photo %@ found with 0 x 0 size in db"_ns, p->caption(true));
    if (store) store->endTransaction();
}

NSRect Edit::storedCropRect() const {
    if (mEditListLoaded) return mEditList->cropRect();
    auto stored = storedListOf(currentInfo());
    return stored ? stored->cropRect() : NSZeroRect;
}

float Edit::storedStraighten() const { return mEditList->editForKey("straighten"_ns); }

CGSize Edit::editSizeForFull(bool full, bool rotate, bool straighten, bool crop) const {
    KRPhotoInfo *photo = currentInfo();
    const KRImage *image = full ? mCurrentFullImage.krImage : mCurrentImage.krImage;
    NSRect c = storedCropRect();
    double sx = 1, sy = 1;
    if (crop && !mBypassAdjustmentFilters && c != NSZeroRect) sx = c.size.width, sy = c.size.height;
    double w = 0, h = 0;
    if (image && image->isAvailable() && image->cgImage()) {
        w = double(CGImageGetWidth(image->cgImage())), h = double(CGImageGetHeight(image->cgImage()));
    } else if (photo) {
        CGSize s = storedBaseSize(photo);
        w = s.width, h = s.height;
    }
    w *= sx, h *= sy;
    double theta = storedStraighten() * kPi / 180;
    if (straighten && !crop && !mBypassAdjustmentFilters && theta != 0) {
        double c0 = std::fabs(std::cos(theta)), s0 = std::fabs(std::sin(theta));
        double w2 = w * c0 + h * s0, h2 = h * c0 + w * s0;
        w = w2, h = h2;
    }
    float r = 0;
    if (mBypassRotationFilter && image) r = image->rotation();
    else if (mEditListLoaded) r = mEditList->rotation();
    else if (auto stored = storedListOf(photo)) r = stored->rotation();
    if (rotate && KRAngleIsQuarterTurn(r)) std::swap(w, h);
    return CGSize{CGFloat(std::floor(w)), CGFloat(std::floor(h))};
}

NSRect Edit::editCropRectForFull(bool full, bool rotate, bool straighten, bool crop) const {
    if (crop || mBypassAdjustmentFilters || !mEditList->hasCrop()) return NSZeroRect;
    CGSize size = editSizeForFull(full, false, false, false);
    double W = size.width, H = size.height;
    NSRect c = mEditList->cropRect();
    double cw = c.size.width * W, ch = c.size.height * H;
    double theta = storedStraighten();
    double x, y;
    if (straighten && theta != 0) {
        CGSize s2 = editSizeForFull(full, false, true, false);
        double dx = (c.origin.x - 0.5) * W, dy = (c.origin.y - 0.5) * H;
        double r = std::sqrt(dx * dx + dy * dy);
        W = s2.width, H = s2.height;
        if (r > 0) {
            double phi = dx != 0 ? std::atan(dy / dx) : (dy > 0 ? 1.570796326794895 : 4.712388980384685);
            if (c.origin.x < 0.5) phi += kPi;
            double psi = phi - theta * kPi / 180;
            x = W * 0.5 + r * std::cos(psi) - 0.5 * cw, y = H * 0.5 + r * std::sin(psi) - 0.5 * ch;
        } else {
            x = 0.5 * W - 0.5 * cw, y = 0.5 * H - 0.5 * ch;
        }
    } else {
        x = W * c.origin.x - 0.5 * cw, y = H * c.origin.y - 0.5 * ch;
    }
    float R = displayRotation();
    if (!rotate || R == 0) return NSMakeRect(x, y, cw, ch);
    if (R == 90) return NSMakeRect(H - y - ch, x, ch, cw);
    if (R == 180) return NSMakeRect(W - x - cw, H - y - ch, cw, ch);
    return NSMakeRect(y, W - x - cw, ch, cw);
}

NSRect Edit::recomputeCropRect(NSRect c, float angle) const {
    CGSize size = editSizeForFull(true, false, false, false);
    double W = size.width, H = size.height;
    if (c == NSZeroRect && angle == 0) return NSZeroRect;
    if (!(W > 0 && H > 0) || !std::isfinite(angle)) return c;  // no photo size: nothing to fit
    double cx = 0.5 * W, cy = 0.5 * H, w = W, h = H;
    if (c != NSZeroRect) cx = c.origin.x * W, cy = c.origin.y * H, w = c.size.width * W, h = c.size.height * H;
    double a = angle * kPi / 180, C = std::cos(a), S = std::sin(a);
    double k = std::min({1.0, double(float(W / (w * std::fabs(C) + h * std::fabs(S)))),
                         double(float(H / (h * std::fabs(C) + w * std::fabs(S))))});
    double p[4][2];
    p[0][0] = cx - 0.5 * w * k * C + 0.5 * h * k * S, p[0][1] = cy - 0.5 * h * k * C - 0.5 * w * k * S;
    p[1][0] = p[0][0] + w * k * C, p[1][1] = p[0][1] + w * k * S;
    p[2][0] = p[1][0] - h * k * S, p[2][1] = p[1][1] + h * k * C;
    p[3][0] = p[0][0] - h * k * S, p[3][1] = p[0][1] + h * k * C;
    double dx = 0, dy = 0;
    for (auto &q : p) {
        if (W - q[0] < 0) dx = std::min(W - q[0], dx);
        if (-q[0] > 0) dx = std::max(-q[0], dx);
        if (H - q[1] < 0) dy = std::min(H - q[1], dy);
        if (-q[1] > 0) dy = std::max(-q[1], dy);
    }
    return NSMakeRect((cx + dx) / W, (cy + dy) / H, k * w / W, k * h / H);
}

float Edit::calculateConstrain(float n, float d, bool forceRatio, int32_t orientation) const {
    if (forceRatio) return n / d;
    bool portrait = mEditLayer && KRRectIsPortrait(mEditLayer->imageFrame());
    bool swap;
    if ((portrait && orientation == 1) || (!portrait && orientation == 2)) swap = portrait ? d > n : n > d;
    else swap = portrait ? n > d : d > n;
    if (swap) std::swap(n, d);
    return n / d;
}

void Edit::setImageRenderModeWithRotate(bool rotate, bool crop, bool adjustments, bool effects) {
    mBypassRotationFilter = !rotate;
    mBypassCropFilter = !crop;
    mBypassAdjustmentFilters = !adjustments;
    mBypassEffectFilters = !effects;
}
