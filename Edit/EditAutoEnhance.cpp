// The one-click Enhance: the full-size image is measured with a few
// histograms (and the skin of its faces), and ordinary adjustments are
// derived from them and applied as one undoable step.
#include "Edit/Edit.h"
#include "Edit/ImageStatistics.h"

#include "model/KRImage.h"

#include "Utils/PreferenceKeys.h"
#include "platform/Foundation/NSRunLoop.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {
using Histogram = std::array<uint32_t, 256>;
using Cumulative = std::array<float, 256>;

struct Peaks {
    float peak, centre, peak2;
};
Peaks peaksOf(const Histogram &h) {
    float r[3];
    HistogramPeakStats(h.data(), r);
    return {r[0], r[1], r[2]};
}

Cumulative cumulativeOf(const Histogram &h, double total) {
    Cumulative c;
    HistogramToCumulative(h.data(), c.data(), float(total), false);
    return c;
}

// The k-th bin from the bottom whose count is above t; -1 when none.
int kthFromBottom(const Histogram &h, int k, double t) {
    for (int b = 0, n = 0; b < 256; ++b)
        if (double(h[b]) > t && ++n == k) return b;
    return -1;
}

// The distance from the top of the k-th bin from the top whose count is above t; -1 when none.
int kthFromTop(const Histogram &h, int k, double t) {
    for (int b = 255, n = 0; b >= 0; --b)
        if (double(h[b]) > t && ++n == k) return 255 - b;
    return -1;
}

// The first bin whose cumulative value is at least p, minus 1; 255 when none.
int quantile(const Cumulative &c, float p) {
    for (int b = 0; b < 256; ++b)
        if (c[b] >= p) return b - 1;
    return 255;
}

// Down from the top while the cumulative value is above q; the bin it stops at, plus 1.
int upperQuantile(const Cumulative &c, float q) {
    int b = 255;
    while (b > 0 && c[b] > q) --b;
    return b + 1;
}

int whiteCandidate(const Histogram &h, double t, double k) {
    int d = kthFromTop(h, 3, t);
    return d < 0 ? 255 : int(std::trunc(255 - k * d));
}

float finiteOrZero(double v) { return std::isfinite(v) ? float(v) : 0.0f; }
}  // namespace

struct Edit::EnhanceStatistics {
    double N = 0, m = 0, F = 0, rsum = 0, gsum = 0;
    Histogram L{}, S{}, Hmax{}, Hmin{}, FL{}, unused1{}, unused2{};
};

// The adjustments of a photo without faces.
void Edit::enhanceWithoutFaces(const EnhanceStatistics &st) {
    Cumulative CL = cumulativeOf(st.L, st.N), Cmax = cumulativeOf(st.Hmax, st.N), Cmin = cumulativeOf(st.Hmin, st.N);
    int whiteL = whiteCandidate(st.L, 0.001 * st.N, 0.999), whiteM = whiteCandidate(st.Hmax, 0.001 * st.N, 0.99);
    int blackL = std::max(0, kthFromBottom(st.L, 3, 0.0005 * st.N));
    int lowest = std::min({blackL, int(std::trunc(0.85 * quantile(Cmin, 0.04f))), quantile(CL, 0.045f),
                           quantile(Cmax, 0.01f)});
    int black = std::min(120, int(std::trunc(0.78 * lowest)));
    Peaks l = peaksOf(st.L);
    float top = std::max({l.peak, l.centre, l.peak2}), bottom = std::min({l.peak, l.centre, l.peak2});
    int white = std::max({(whiteL + whiteM) / 2, upperQuantile(CL, 0.96f), int(std::trunc(0.7 * top + 76.5))});
    float low = std::max(15.0f, bottom);
    float saturationBoost = std::max(0.0f, (0.7f - peaksOf(st.S).peak2 / 255) * 0.35f);
    double shadows = std::min(17.0, std::max({100.0 - l.centre, (128 - st.m) * 0.4, (160.0 * white / 255 - low) * 0.3}));
    performTemperatureChange(0.03f, true, true);
    performTintChange(0, true, true);
    performBlackWhitePointsChange(finiteOrZero(black / 255.0), finiteOrZero(white / 255.0), 0.5f, true, true);
    performVibrancyChange(0, true, false);
    performSaturationChange(finiteOrZero(saturationBoost), true, true);
    if (low < 70) performShadowsChange(finiteOrZero(std::max(0.0, shadows)), true, true);
    if (low > 180) performHighlightsChange(finiteOrZero(std::max(0.0, std::min((low - 170) * 0.25, 15.0))), true, true);
}

// The adjustments of a photo with faces: exposure and white balance follow the skin.
void Edit::enhanceWithFaces(const EnhanceStatistics &st) {
    Cumulative CL = cumulativeOf(st.L, st.N), Cmax = cumulativeOf(st.Hmax, st.N), CFL = cumulativeOf(st.FL, st.F);
    Peaks fl = peaksOf(st.FL), l = peaksOf(st.L), s = peaksOf(st.S);
    float faceLow = std::min(fl.peak, fl.peak2), imageLow = std::max(20.0f, std::min(l.peak, l.peak2));
    int whiteL = whiteCandidate(st.L, 0.0001 * st.N, 0.95), whiteM = whiteCandidate(st.Hmax, 0.0001 * st.N, 0.999);
    int faceBlack = std::max(0, int(std::trunc(0.5 * kthFromBottom(st.FL, 3, 0.0002 * st.F))));
    std::array<int, 5> blacks = {(int(std::trunc(0.5 * quantile(CFL, 0.01f))) + faceBlack) / 2, quantile(CL, 0.045f),
                                 std::max(0, kthFromBottom(st.L, 3, 0.0005 * st.N)),
                                 std::max(0, kthFromBottom(st.Hmin, 4, 0.0005 * st.N)), quantile(Cmax, 0.01f)};
    std::sort(blacks.begin(), blacks.end());
    int black = int(std::trunc((blacks[0] + blacks[1]) * 0.94 * 0.5));
    int white = std::max({(whiteL + whiteM) / 2, upperQuantile(Cmax, 0.95f),
                          int(std::trunc(0.7 * std::max({l.peak, l.centre, l.peak2}) + 76.5))});
    double guess = std::log2(255.0 / white), face = fl.centre > 0 ? std::log2(155.0 / fl.centre) : 0;
    double w = face >= guess ? 0.65 : 0.35, exposure = (1 - w) * guess + w * face;
    float r = float(st.rsum / (st.F + 0.0001)), g = float(st.gsum / (st.F + 0.0001));
    float d = ((r - 0.333f) * -0.34080708f - (g - 0.332f)) / 1.6134527f, rT = r + 1.8f * d, gT = g + d;
    if (rT > 0.556f) rT = 0.556f, gT = 0.256f;
    else if (rT < 0.333f) rT = 0.333f, gT = 0.332f;
    float temperatureShift = (rT - r) * 8000, tintShift = (gT - g) * 500;
    float saturationBoost = std::max(0.0f, (0.8f - std::max(s.centre, s.peak2) / 255) * 0.35f);
    double shadows = std::clamp(std::max({(100.0 - faceLow) * 0.5, 100.0 - l.centre, (128 - st.m) * 0.3}), 0.0, 25.0);
    performTemperatureChange(finiteOrZero(std::min((temperatureShift - 100) / 2250.0 + 0.035, 0.2)), true, true);
    performTintChange(finiteOrZero(tintShift / 1000.0 - 0.01), true, true);
    performExposureChange(finiteOrZero(0.8 * exposure), true, true);
    performBlackWhitePointsChange(finiteOrZero(black / 255.0), 1.0f, 0.5f, true, true);
    performSaturationChange(0, true, true);
    performVibrancyChange(finiteOrZero(0.5 * saturationBoost), true, true);
    if (l.centre < 100 || faceLow < 80) performShadowsChange(finiteOrZero(shadows), true, true);
    if (imageLow > 180) performHighlightsChange(finiteOrZero(std::min((imageLow - 170) * 0.25, 15.0)), true, true);
}

// The first-generation saturation and highlights and shadows give way to the current ones.
void Edit::retireVersionOneFilters() {
    if (mSaturationFilter && mSaturationFilter->version() == 1.0f) {
        performSaturationChange(0, true, false);
        removeFilterFromFilterArray(mSaturationFilter);
        mSaturationFilter = nullptr;
    }
    if (mHighlightsShadowsFilter && mHighlightsShadowsFilter->version() == 1.0f) {
        performShadowsChange(0, true, false);
        performHighlightsChange(0, true, false);
        removeFilterFromFilterArray(mHighlightsShadowsFilter);
        mHighlightsShadowsFilter = nullptr;
    }
}

void Edit::onApplyEnhance() {
    // Only the full-size loader's deliveries run while waiting (no other action re-enters).
    if (!mCurrentFullImage.krPhotoInfo)
        NSRunLoop::runUntil([this] { return mCurrentFullImage.krPhotoInfo != nullptr; }, 10.0, kEditEnhanceWaitMode);
    KRImage *image = nullptr;
    {
        std::lock_guard<std::recursive_mutex> g(*mCurrentFullImage.lock);
        image = mCurrentFullImage.krPhotoInfo ? mCurrentFullImage.krImage : nullptr;
    }
    // The RAW white balance and exposure have no change operation in this editor.
    if (!image || currentImageIsRAW() || currentImageIs16Bit()) return;
    KRPhotoInfo *photo = mCurrentFullImage.krPhotoInfo;
    int32_t faces = mEditMgr ? mEditMgr->facesInPhoto(photo) : 0;
    bool made = !mCachedImageDataEnhance;
    if (made) initializeEnhanceRaster(), resetEnhanceRaster();
    EnhanceStatistics st;
    RasterGeometry geometry = rasterGeometry(true);
    uint8_t *pixels = mCachedImageDataEnhance ? mCachedImageDataEnhance->mutableBytes() : nullptr;
    MiniHistoCollect(pixels, int32_t(geometry.rowBytes), 4, int32_t(geometry.width), int32_t(geometry.height), false,
                     false, &st.N, st.L.data(), st.S.data(), st.Hmax.data(), st.Hmin.data(), &st.m);
    if (faces > 0 && pixels && mEditMgr)
        mEditMgr->loadFaceHistograms(photo, pixels, geometry.rowBytes, 4, int32_t(geometry.width),
                                     int32_t(geometry.height), &st.F, st.FL.data(), &st.rsum, &st.gsum);
    {
        UndoEvent event(*this, "CommandEnhance");
        retireVersionOneFilters();
        if (faces > 0) enhanceWithFaces(st);
        else enhanceWithoutFaces(st);
    }
    if (made) clearEnhanceRaster();
}
