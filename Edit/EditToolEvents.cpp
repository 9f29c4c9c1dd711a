// The point tools of edit mode: a red-eye click, a retouch or whitening dab
// becomes a 44-byte event record handed to the retouch-event change; the
// colour sampler sets the white balance from the colour around a point.
#include "Edit/Edit.h"
#include "Edit/RasterTones.h"

#include "model/KRImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {
// One retouch event as the edit list stores it (every field not set is 0).
struct EventRecord {
    uint8_t bytes[44] = {};
    void f(size_t at, float v) { std::memcpy(bytes + at, &v, 4); }
    void i(size_t at, int32_t v) { std::memcpy(bytes + at, &v, 4); }
    Ref<NSData> data() const { return NSData::dataWithBytes(bytes, sizeof bytes); }
};
}  // namespace

// Hands the collected events to the retouch-event change as one named step.
void Edit::applyNewBlemishEvents(const char *undoName, int32_t type) {
    UndoEvent event(*this, undoName);
    auto events = NSArray::arrayWithArray(mNewBlemishEvents);
    mNewBlemishEvents->removeAllObjects();
    performAddBlemishEvents(events, nullptr, type, true, false);
}

void Edit::letRedeyeHandleEvent(const id &, NSPoint point, int32_t aggressiveness, float p1, float p2, float p3,
                                float p4, int32_t algorithm, int32_t faceIndex, int32_t key) {
    EventRecord e;
    e.f(0, point.x), e.f(4, point.y);
    float radius = 0;
    if (algorithm == 1) {
        EditBlemishHUDHost *panel = mEditMgr ? mEditMgr->blemishHUDController() : nullptr;
        radius = sliderValueToRetouchRadius(panel ? panel->radius() : 0);
    } else if (algorithm == 2) {
        radius = p1;
        e.f(8, p2), e.f(12, p3), e.f(20, p4), e.i(32, key), e.i(40, faceIndex);
    }
    e.f(16, radius), e.i(24, algorithm), e.i(28, aggressiveness), e.i(36, 1);
    mNewBlemishEvents->addObject(e.data());
    applyNewBlemishEvents("CommandRedEye", 1);
}

void Edit::letBlemishHandleEvent(const id &, NSPoint point, float radius, int32_t drag, NSPoint source) {
    EventRecord e;
    e.f(0, point.x), e.f(4, point.y), e.f(8, source.x), e.f(12, source.y);
    e.f(16, radius), e.f(20, mBlemishOpacity), e.i(32, drag), e.i(36, 2);
    EditBlemishHUDHost *panel = mEditMgr ? mEditMgr->blemishHUDController() : nullptr;
    e.i(40, panel && panel->isVisible() && panel->useMagicBrush() ? 1 : 0);
    mNewBlemishEvents->addObject(e.data());
    if (drag != 0) return;  // the stroke goes on
    applyNewBlemishEvents("CommandRemoveBlemish", 2);
}

void Edit::letWhitenBrushHandleEvent(const id &, NSPoint point, float radius, int32_t drag) {
    EventRecord e;
    e.f(0, point.x), e.f(4, point.y), e.f(16, radius), e.f(20, mBlemishOpacity), e.i(32, drag), e.i(36, 3);
    mNewBlemishEvents->addObject(e.data());
    applyNewBlemishEvents("CommandRemoveBlemish", 2);
}

void Edit::letColorSamplerHandleEvent(const id &, NSPoint point, int32_t) { setTempTintAtPoint(point); }

// The larger side of the full-size photo and the radius fraction that is 127 pixels of it.
static double retouchRadiusLimit(CGSize full) {
    double m = std::max(full.width, full.height);
    return double(float(127 / m));
}

float Edit::retouchRadiusToSliderValue(float radius) const {
    double k = retouchRadiusLimit(editSizeForFull(true, false, false, false));
    return float((double(radius) - 0.001) / (k - 0.001));
}

float Edit::sliderValueToRetouchRadius(float value) const {
    double k = retouchRadiusLimit(editSizeForFull(true, false, false, false));
    return float(double(value) * (k - 0.001) + 0.001);
}

float Edit::scaleForRetouchTools() const {
    if (!mEditLayer) return 0;
    NSSize l = mEditLayer->imageLayerFrameSize();
    CGSize r = editSizeForFull(true, false, false, false), c = editSizeForFull(true, true, true, true);
    float v = (float(l.width) / float(c.width)) * float(r.width) * (float(l.height) / float(c.height)) * float(r.height);
    return std::sqrt(v);
}

// ---- White balance from a point

namespace {
uint8_t c(float a, int v) { return ChannelCurveValue(a, uint8_t(std::clamp(v, 0, 255)), 0.6f); }

// The temperature amount that brings red and blue together.
float temperatureFor(int R, int B) {
    float t = 0;
    if ((R + B) * 0.5 > R) {
        for (int n = 0; n < 501 && c(t, R) < c(-t, B); ++n) t += 0.002f;
        return t + 0.002f;
    }
    for (int n = 0; n < 501 && c(0.9f * t, R) > c(-1.1f * t, B); ++n) t -= 0.002f;
    return t;
}

// The tint amount that brings green to the corrected red.
float tintFor(float t, int R, int G, int B) {
    int r = c(t, R), m = std::max(r, int(c(-t, B)));
    float u = 0;
    if (m > G) {
        for (int n = 0; n < 501 && c(u, G) < (r + c(-u, r)) * 0.5; ++n) u += 0.002f;
        return u;
    }
    for (int n = 0; n < 501 && c(u, G) > (r + c(-u, r)) * 0.5; ++n) u -= 0.002f;
    return u - 0.002f;
}
}  // namespace

void Edit::setTempTintAtPoint(NSPoint point) {
    KRImage *image = mCurrentFullImage.krImage;
    if (!image || !image->cgImage()) return;
    Ref<CIImage> source = image->ciImage();
    if (!source) return;
    const bool raw = currentImageIsRAW();
    CGSize s = editSizeForFull(true, false, false, false);
    float W = float(s.width), H = float(s.height);
    float px = std::round(W * float(point.x)), py = std::round(H * float(point.y));
    float x0 = std::min(W - 5, std::max(4.0f, px)) - 4, y0 = std::min(H - 5, std::max(4.0f, py)) - 4;
    if (!(x0 >= 0 && y0 >= 0)) return;  // smaller than the 9 x 9 block
    auto crop = CIFilter::filterWithName("CICrop"_ns);
    crop->setValue(source, kCIInputImageKey);
    crop->setValue(CIVector::vectorWithCGRect(CGRect{{x0, y0}, {9, 9}}), "inputRectangle"_ns);
    auto shift = NSAffineTransform::transform();
    shift->translateXBy(-x0, -y0);
    auto affine = CIFilter::filterWithName("CIAffineTransform"_ns);
    affine->setValue(crop->outputImage(), kCIInputImageKey);
    affine->setValue(shift, "inputTransform"_ns);
    if (raw) {
        std::vector<float> block(9 * 9 * 4);
        if (!mCIContextForBitmapsNullWorkingCS->render(affine->outputImage(), block.data(), 144,
                                                       CGRect{{0, 0}, {9, 9}}, kCIFormatRGBAf, nullptr))
            return;
        double mean[3] = {0, 0, 0};
        for (size_t i = 0; i < 81; ++i)
            for (size_t ch = 0; ch < 3; ++ch) mean[ch] += double(block[4 * i + ch]) / 81.0;
        pickRAWWhiteBalance(mean[0], mean[1], mean[2]);
        return;
    }
    std::vector<uint8_t> block(432);
    if (!mCIContextForBitmapsNullWorkingCS->render(affine->outputImage(), block.data(), 48, CGRect{{0, 0}, {9, 9}},
                                                   kCIFormatARGB8, nullptr))
        return;
    double sum[3] = {0, 0, 0};
    for (int row = 0; row < 9; ++row)
        for (int col = 0; col < 9; ++col)
            for (int ch = 0; ch < 3; ++ch) sum[ch] += block[48 * row + 4 * col + 1 + ch];
    int R = int(sum[0] / 81.0), G = int(sum[1] / 81.0), B = int(sum[2] / 81.0);
    float t = temperatureFor(R, B), u = tintFor(t, R, G, B);
    if (mEditMgr) mEditMgr->ensureToolPanel(this);
    UndoEvent event(*this, "CommandColorBalance");
    performTemperatureChange(t, true, true);
    performTintChange(u, true, true);
}
