#include "Edit/BitmapFilter.h"

#include "Edit/RedEye.h"
#include "Edit/RasterTones.h"
#include "Rira/RiraInterface.h"

#include "Utils/StringUtil.h"

#include "platform/Graphics/CoreGraphics.h"
#include "platform/Graphics/KRGeometry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

KR_DEFINE_CLASS(BitmapFilter, EditFilter)

namespace {
// Float to integer, saturating at the range; NaN is 0.
int64_t satInt(double v, double lo, double hi) {
    if (!(v == v)) return 0;
    return int64_t(std::clamp(std::trunc(v), lo, hi));
}
uint32_t satU32(double v) { return uint32_t(satInt(v, 0, 4294967295.0)); }
int32_t satI32(double v) { return int32_t(satInt(v, -2147483648.0, 2147483647.0)); }

// The byte offset of the pixel nearest to the point (fractions, y up) and
// whether the box of side `side` around it lies inside the raster.
bool eyeOffset(float x, float y, uint32_t w, uint32_t h, uint32_t rowBytes, uint32_t bpp, int64_t side,
               int64_t &offset) {
    int64_t row = satInt(double(h) - double(y) * h + 0.5, -1e12, 1e12);
    int64_t col = satInt(double(x) * w + 0.5, -1e12, 1e12);
    if (col - side < 0 || row - side < 0 || col + side >= int64_t(w) || row + side >= int64_t(h)) return false;
    offset = row * rowBytes + col * bpp;
    return true;
}

}  // namespace

namespace {

// The red-eye routines in the filter's calling form.
template <void (*Fix)(uint8_t *, int64_t, int64_t, long, long, int, const float *, int, float, float)>
void atPoint(uint8_t *raster, int64_t boxWidth, int64_t boxHeight, int64_t eyeOffset, uint32_t rowBytes,
             uint32_t bytesPerPixel, float *params, int32_t pass, float x, float y) {
    Fix(raster, boxWidth, boxHeight, long(eyeOffset), long(rowBytes), int(bytesPerPixel), params, pass, x, y);
}

template <void (*Fix)(uint8_t *, int64_t, int64_t, long, long, int, const float *, int)>
void atPointWithoutPosition(uint8_t *raster, int64_t boxWidth, int64_t boxHeight, int64_t eyeOffset,
                            uint32_t rowBytes, uint32_t bytesPerPixel, float *params, int32_t pass, float, float) {
    Fix(raster, boxWidth, boxHeight, long(eyeOffset), long(rowBytes), int(bytesPerPixel), params, pass);
}

void inRectangle(uint8_t *block, uint32_t bytesPerPixel, uint32_t rowBytes, uint32_t width, uint32_t height) {
    RasterFixRedEyeInRect(block, int(bytesPerPixel), long(rowBytes), int(std::min<uint32_t>(width, INT32_MAX)),
                          int(std::min<uint32_t>(height, INT32_MAX)));
}

}  // namespace

RedEyeRoutines &BitmapFilter::redEyeRoutines() {
    static RedEyeRoutines routines{{atPoint<RedEyeFixPixelMask>, atPoint<RedEyeFixPolygon>,
                                    atPointWithoutPosition<RedEyeFixGamma>, atPointWithoutPosition<RedEyeMarkHighlights>,
                                    atPoint<RedEyeAnalyzeAndFix>},
                                   inRectangle};
    return routines;
}

Ref<BitmapFilter> BitmapFilter::blemishFilter() {
    auto f = makeRef<BitmapFilter>();
    f->initWithFilter(named("RemoveBlemish"), undoName("CommandRemoveBlemish"), kEditOrderBitmap);
    return f;
}

void BitmapFilter::initWithFilter(const Ref<CIFilter> &filter, const Ref<NSString> &name, int32_t filterOrder) {
    EditFilter::initWithFilter(filter, name, filterOrder);
    mDraggingEvents.clear();
    mMaskRect = NSRect{{2147483648.0, 2147483648.0}, {0, 0}};
}

void BitmapFilter::initializeWithBytesPerPixel(uint32_t bpp, uint8_t *smallRaster, uint32_t smallRowBytes,
                                               uint32_t smallWidth, uint32_t smallHeight, int32_t smallRadius,
                                               uint8_t *largeRaster, uint32_t largeRowBytes, uint32_t largeWidth,
                                               uint32_t largeHeight, int32_t largeRadius, float angleOfDifference,
                                               bool workingOnRAW) {
    mBytesPerPixel = bpp;
    updateSmallRaster(smallRaster, smallRowBytes, smallWidth, smallHeight, smallRadius, largeRaster);
    updateLargeRaster(largeRaster, largeRowBytes, largeWidth, largeHeight, largeRadius);
    mAngleOfDifference = angleOfDifference;
    mWorkingOnRAW = workingOnRAW;
}

void BitmapFilter::updateSmallRaster(uint8_t *raster, uint32_t rowBytes, uint32_t width, uint32_t height,
                                     int32_t radius, uint8_t *fullRaster) {
    mRasterSmall = raster, mRowBytesSmall = rowBytes, mWidthSmall = width, mHeightSmall = height;
    mRadiusSmall = radius;
    mRasterLarge = fullRaster;
}

void BitmapFilter::updateLargeRaster(uint8_t *raster, uint32_t rowBytes, uint32_t width, uint32_t height,
                                     int32_t radius) {
    mRasterLarge = raster, mRowBytesLarge = rowBytes, mWidthLarge = width, mHeightLarge = height;
    mRadiusLarge = radius;
}

// ---- Events

void BitmapFilter::redEyeWithX(float x, float y, bool, float *params) {
    addRedEyeEventWithX(x, y, params);
    mLastType = 1;
}

void BitmapFilter::redEyeWithCropRect(NSRect rect) {
    addEventWithCropRect(rect);
    mLastType = 0;
}

void BitmapFilter::addEventWithX(float x, float y, bool inDrag, float ratio, bool, float radius, float sx, float sy,
                                 bool edges) {
    addX(x, y, inDrag, ratio, radius, sx, sy, edges);
    mLastType = 2;
}

void BitmapFilter::addWhitenBrushEventWithX(float x, float y, bool inDrag, float ratio, bool, float radius) {
    addWhitenBrushX(x, y, inDrag, ratio, radius);
    mLastType = 3;
}

// ---- Retouch

namespace {
// A retouch on one raster: the dab's centre and radius in its pixels.
struct Dab {
    double col, row, radius;
};

Dab dabOn(double x, double y, double radiusFraction, uint32_t w, uint32_t h) {
    return {x * w, (1 - y) * h, radiusFraction * std::sqrt(double(w) * h)};
}

int16_t sat16(double v) { return int16_t(satInt(v, -32768, 32767)); }
}  // namespace

void BitmapFilter::addX(float x, float y, bool, float, float radiusFraction, float sourceX, float sourceY, bool edges) {
    bool useSource = std::isfinite(sourceX) && std::isfinite(sourceY) && (sourceX != 0 || sourceY != 0);
    CRiraAutoFixParms parms;
    parms.softness = 0.5f;
    parms.channel = 2;  // green
    parms.connectEdges = edges;
    NSPoint l = fullPoint(x, y), ls = fullPoint(sourceX, sourceY);
    struct Target {
        uint8_t *raster;
        uint32_t rowBytes, w, h;
        NSPoint at, from;
    } targets[] = {{mRasterSmall, mRowBytesSmall, mWidthSmall, mHeightSmall, {x, y}, {sourceX, sourceY}},
                   {mRasterLarge, mRowBytesLarge, mWidthLarge, mHeightLarge, l, ls}};
    for (const Target &t : targets) {
        if (!t.raster || mBytesPerPixel != 4) continue;
        Dab d = dabOn(t.at.x, t.at.y, radiusFraction, t.w, t.h), s = dabOn(t.from.x, t.from.y, 0, t.w, t.h);
        fixPointAt(NSMakePoint(float(d.col), float(d.row)), float(2 * d.radius), float(2 * d.radius + 4),
                   NSMakePoint(float(s.col), float(s.row)), NSMakeSize(float(t.w), float(t.h)), t.raster, t.rowBytes,
                   useSource, parms);
    }
}

void BitmapFilter::fixPointAt(NSPoint point, float brushSize, float regionSize, NSPoint source, NSSize imageSize,
                              uint8_t *raster, uint32_t rowBytes, bool useSource, const CRiraAutoFixParms &blur) {
    const int64_t W = satInt(imageSize.width, 0, 32767), H = satInt(imageSize.height, 0, 32767);
    const double half = double(regionSize) / 2;
    if (!raster || !(brushSize >= 1) || !(half >= 1) || W < 1 || H < 1) return;
    int64_t left = std::max<int64_t>(0, satInt(point.x - half, -1e9, 1e9));
    int64_t top = std::max<int64_t>(0, satInt(point.y - half, -1e9, 1e9));
    int64_t right = std::min<int64_t>(W, satInt(point.x + half + 1, -1e9, 1e9));
    int64_t bottom = std::min<int64_t>(H, satInt(point.y + half + 1, -1e9, 1e9));
    if (right - left < 2 || bottom - top < 2) return;
    const int32_t w = int32_t(right - left), h = int32_t(bottom - top);
    CRiraImage image(raster, int32_t(rowBytes), 4, 0, int32_t(W), int32_t(H), 1);
    std::vector<uint8_t> dab(size_t(w) * size_t(h), 0);
    CRiraImage mask(dab.data(), w, 1, 0, w, h, 1);
    RiraDabMask(mask, float(point.x - left), float(point.y - top), brushSize / 2);
    int64_t dx = 0, dy = 0;
    if (useSource) {
        dx = satInt(source.x - point.x, -1e9, 1e9), dy = satInt(source.y - point.y, -1e9, 1e9);
    } else {
        int sx = 0, sy = 0;
        RiraFindSmooth8(image, w, h, sx, sy);
        if (sx != 0 || sy != 0) dx = sx - int64_t(point.x), dy = sy - int64_t(point.y);
    }
    CRiraAutoFixParms p = blur;
    // The source region must lie inside the raster; otherwise the disc is filled from its surroundings.
    bool inside = left + dx >= 0 && top + dy >= 0 && right + dx <= W && bottom + dy <= H && (dx != 0 || dy != 0);
    p.blurOnly = blur.blurOnly || !inside;
    p.bounds = {sat16(top), sat16(left), sat16(bottom), sat16(right)};
    p.point = {sat16(inside ? dy : 0), sat16(inside ? dx : 0)};
    p.size = int32_t(satInt(brushSize, 0, 32767));
    RiraAutoFix8(p, image, nullptr, &mask);
}

// The point on the full-size raster: turned back for a RAW photo.
NSPoint BitmapFilter::fullPoint(float x, float y) const {
    return mWorkingOnRAW ? rotatePercentageX(x, y, -mAngleOfDifference) : NSMakePoint(x, y);
}

void BitmapFilter::addWhitenBrushX(float x, float y, bool, float, float r) {
    NSPoint l = fullPoint(x, y);
    float ws = float(mWidthSmall), hs = float(mHeightSmall), rho = float(mRadiusSmall);
    if (!(ws * x - rho >= 0 && ws * x + rho <= ws - 1 && hs * y - rho >= 0 && hs * y + rho <= hs - 1)) return;
    if (mRasterSmall)
        RasterWhitenDisc(mRasterSmall, mBytesPerPixel, mRowBytesSmall, mWidthSmall, mHeightSmall,
                         satU32(std::max(0.0f, ws * x)), satU32((1 - y) * hs),
                         satI32(r * std::sqrt(double(mHeightSmall) * mWidthSmall)));
    if (mRasterLarge)
        RasterWhitenDisc(mRasterLarge, mBytesPerPixel, mRowBytesLarge, mWidthLarge, mHeightLarge,
                         satU32(std::max(0.0, double(mWidthLarge) * double(l.x))), satU32((1 - l.y) * mHeightLarge),
                         satI32(r * std::sqrt(double(mHeightLarge) * mWidthLarge)));
}

void BitmapFilter::addRedEyeEventWithX(float x, float y, float *p) {
    if (!p) return;
    int32_t algorithm = satI32(p[17]), kind = satI32(p[16]);
    if (kind == 2 || kind == 8 || kind == 9) algorithm = 4;
    float m = float(std::sqrt(double(p[10]) * p[11]) * p[0]) + 0.5f;
    float hs = float(mHeightSmall), ws = float(mWidthSmall);
    if (!(y * hs > m && (1 - y) * hs > m && x * ws > m && (1 - x) * ws > m)) return;
    bool full = mRasterLarge != nullptr;
    if (!full && !mRasterSmall) return;
    if (algorithm < 0 || algorithm > 4 || (full && algorithm == 3)) return;
    RedEyeRoutine routine = redEyeRoutines().byAlgorithm[algorithm];
    if (!routine) return;
    NSPoint l = full ? fullPoint(x, y) : NSMakePoint(x, y);
    int64_t side = satInt(2.5 * (full ? mRadiusLarge : mRadiusSmall), 0, 1e9), offset = 0;
    uint32_t w = full ? mWidthLarge : mWidthSmall, h = full ? mHeightLarge : mHeightSmall;
    uint32_t rowBytes = full ? mRowBytesLarge : mRowBytesSmall;
    if (!eyeOffset(float(l.x), float(l.y), w, h, rowBytes, mBytesPerPixel, side, offset)) return;
    routine(full ? mRasterLarge : mRasterSmall, side, side, offset, rowBytes, mBytesPerPixel, p, full ? 2 : 1, x, y);
}

// The rectangle (fractions, y up) covers rows (1 - y - h) H to (1 - y) H;
// the part inside the raster is handed on.
void BitmapFilter::redEyeInRect(uint8_t *raster, uint32_t rowBytes, uint32_t W, uint32_t H, NSRect r) const {
    RedEyeRectRoutine routine = redEyeRoutines().inRect;
    if (!raster || !routine) return;
    double x0 = double(r.origin.x) * W, y0 = (1 - double(r.origin.y) - double(r.size.height)) * H;
    double x1 = x0 + std::max(0.0, double(r.size.width) * W), y1 = y0 + std::max(0.0, double(r.size.height) * H);
    int64_t c0 = satInt(std::max(0.0, x0 + 0.5), 0, W), r0 = satInt(std::max(0.0, y0 + 0.5), 0, H);
    int64_t c1 = satInt(std::min(double(W), x1 + 0.5), 0, W), r1 = satInt(std::min(double(H), y1 + 0.5), 0, H);
    if (c1 <= c0 || r1 <= r0) return;
    routine(raster + r0 * rowBytes + c0 * mBytesPerPixel, mBytesPerPixel, rowBytes, uint32_t(c1 - c0),
            uint32_t(r1 - r0));
}

void BitmapFilter::addEventWithCropRect(NSRect rect) {
    redEyeInRect(mRasterSmall, mRowBytesSmall, mWidthSmall, mHeightSmall, rect);
    redEyeInRect(mRasterLarge, mRowBytesLarge, mWidthLarge, mHeightLarge, rect);
}

// ---- The edit filter

Ref<NSString> BitmapFilter::name() const {
    return undoName(mLastType == 2 || mLastType == 3 ? "CommandRemoveBlemish" : "CommandRedEye");
}

void BitmapFilter::fullVersion(EditFilterHost *edit) {
    auto *host = dynamic_cast<BitmapFilterHost *>(edit);
    auto image = host ? host->fullBlemishImage() : nullptr;
    if (!image || !mFilter) return;
    mFilter->setValue(image, kCIInputImageKey);
    mFilter->setValue(image, "inputIm2"_ns);
}

void BitmapFilter::smallVersion(EditFilterHost *edit) {
    auto *host = dynamic_cast<BitmapFilterHost *>(edit);
    auto image = host ? host->smallBlemishImage() : nullptr;
    if (image && mFilter) mFilter->setValue(image, "inputIm2"_ns);
}

// ---- Helpers

NSPoint BitmapFilter::rotatePercentageX(float x, float y, float angle) {
    if (x == 0 || y == 0) return NSMakePoint(x, y);
    if (KRAngleIsQuarterTurn(angle)) {
        if (KRAngleIsPlus270(angle) || KRAngleIsMinus90(angle)) return NSMakePoint(y, 1 - x);
        return NSMakePoint(1 - y, x);
    }
    if (KRAngleIsHalfTurn(angle)) return NSMakePoint(1 - x, 1 - y);
    return NSMakePoint(x, y);
}

NSRect BitmapFilter::rectCenteredOverPoint(NSPoint point, NSSize size, NSSize bounds) {
    NSRect r = KRRectCenteredOnPoint(NSRect{{0, 0}, size}, point);
    if (r.origin.x < 0) r.size.width += r.origin.x, r.origin.x = 0;
    if (r.origin.y < 0) r.size.height += r.origin.y, r.origin.y = 0;
    if (r.origin.x + r.size.width > bounds.width) r.size.width = bounds.width - r.origin.x;
    if (r.origin.y + r.size.height > bounds.height) r.size.height = bounds.height - r.origin.y;
    return KRFloorRect(r);
}

uint8_t *BitmapFilter::generateMaskForRasterSize(NSSize size, float radius, NSRect *maskRect) const {
    if (!maskRect) return nullptr;
    double W = size.width, H = size.height, r = radius;
    NSRect R = *maskRect;
    int64_t w = satInt(W * R.size.width + r, -1e9, 1e9), h = satInt(H * R.size.height + r, -1e9, 1e9);
    int64_t x0 = satInt(W * R.origin.x - 0.5 * r, -1e9, 1e9), y0 = satInt(H * R.origin.y - 0.5 * r, -1e9, 1e9);
    if (x0 - 10 < 0) w += x0, x0 = 1;
    if (double(x0 + w + 10) > W) w += satInt(W - double(x0 + w), -1e9, 1e9);
    if (y0 - 10 < 0) h += y0, y0 = 1;
    if (double(y0 + h + 10) > H) h += satInt(H - double(y0 + h), -1e9, 1e9);
    if (w < 1 || h < 1) return nullptr;
    auto *mask = static_cast<uint8_t *>(std::calloc(size_t(w), size_t(h)));  // black
    if (!mask) return nullptr;
    *maskRect = NSMakeRect(double(x0), double(y0), double(w), double(h));
    if (mDraggingEvents.empty()) return mask;
    CGColorSpaceRef grey = CGColorSpaceCreateDeviceGray();
    CGContextRef ctx = CGBitmapContextCreate(mask, size_t(w), size_t(h), 8, size_t(w), grey, kCGImageAlphaNone);
    CGColorSpaceRelease(grey);
    if (!ctx) return mask;
    double yOff = std::trunc(H - double(y0 + h));
    auto mapped = [&](const FilterEvent &e) {
        return CGPoint{CGFloat(W * e.x - double(x0)), CGFloat(H * e.y - yOff)};
    };
    auto dot = [&](CGPoint c) {
        CGFloat d = CGFloat(r);
        CGContextFillEllipseInRect(ctx, CGRect{{c.x - d / 2, c.y - d / 2}, {d, d}});
    };
    CGContextSetGrayFillColor(ctx, 1, 1);
    CGContextSetGrayStrokeColor(ctx, 1, 1);
    CGContextSetLineWidth(ctx, CGFloat(r));
    dot(mapped(mDraggingEvents.front()));
    CGContextMoveToPoint(ctx, mapped(mDraggingEvents.front()).x, mapped(mDraggingEvents.front()).y);
    for (size_t i = 1; i < mDraggingEvents.size(); ++i)
        CGContextAddLineToPoint(ctx, mapped(mDraggingEvents[i]).x, mapped(mDraggingEvents[i]).y);
    CGContextStrokePath(ctx);
    dot(mapped(mDraggingEvents.back()));
    CGContextRelease(ctx);
    return mask;
}

void BitmapFilter::paintRaster(uint8_t *raster, uint32_t rowBytes, uint32_t bpp, uint8_t red, uint8_t blue,
                               uint8_t green, NSPoint at, uint32_t width, uint32_t height) {
    int64_t x0 = satInt(at.x, -1e9, 1e9), y0 = satInt(at.y, -1e9, 1e9);
    auto put = [&](int64_t col, int64_t row) {
        uint8_t *p = raster + row * int64_t(rowBytes) + col * int64_t(bpp);
        p[0] = 255, p[1] = red, p[2] = green, p[3] = blue;
    };
    for (int64_t c = x0; c < x0 + width; ++c)
        for (int64_t row : {y0, y0 + 1, y0 + int64_t(height), y0 + int64_t(height) - 1}) put(c, row);
    for (int64_t row = y0; row < y0 + height; ++row)
        for (int64_t c : {x0, x0 + 1, x0 + int64_t(width), x0 + int64_t(width) - 1}) put(c, row);
}
