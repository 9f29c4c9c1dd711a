#include "Edit/Views/HUDHistogram.h"

#include "platform/Graphics/CoreGraphics.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <vector>

KR_DEFINE_CLASS(HUDHistogram, NSView)

namespace {

constexpr CGFloat kInset = 1.0;  // bar origin
constexpr double kSigma = 1.016;
constexpr int kTaps = 4;         // each side of the centre

// The Gaussian weights for -4 ... 4, the centre making the sum 1.
const std::array<double, 2 * kTaps + 1> &weights() {
    static const auto table = [] {
        std::array<double, 2 * kTaps + 1> w{};
        double others = 0;
        for (int k = -kTaps; k <= kTaps; ++k) {
            if (k == 0) continue;
            w[k + kTaps] = std::exp(-0.5 * k * k / (kSigma * kSigma)) / (kSigma * std::sqrt(2 * M_PI));
            others += w[k + kTaps];
        }
        w[kTaps] = 1 - others;
        return w;
    }();
    return table;
}

CGColorSpaceRef genericRGB() {
    static CGColorSpaceRef space = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
    return space;
}

constexpr CGFloat kChannelColours[3][4] = {{1, 0, 0, 0.55}, {0, 1, 0, 0.55}, {0, 0, 1, 0.55}};

void fill(CGContextRef c, const CGFloat rgba[4]) { CGContextSetFillColor(c, rgba); }

}  // namespace

HUDHistogram::HUDHistogram(NSRect frame) : NSView(frame) {}

void HUDHistogram::invalidateScale() {
    if (mScaleY == 0) return;
    mLastScaleY = mScaleY;
    mScaleY = 0;
}

bool HUDHistogram::currentHistogram(HistogramRecord &record) const {
    Edit *edit = mHUDController ? mHUDController->currentEdit() : nullptr;
    if (!edit) return false;
    record = edit->currentHistogram();
    return true;
}

std::array<float, 256> HUDHistogram::smoothed(const uint32_t *counts) {
    std::array<float, 256> out{};
    if (!counts) return out;
    const auto &w = weights();
    out[0] = static_cast<float>(counts[0]);
    out[255] = static_cast<float>(counts[255]);
    for (int i = 1; i <= 254; ++i) {
        double sum = 0;
        for (int k = -kTaps; k <= kTaps; ++k) {
            int j = i + k;
            if (j >= 1 && j <= 254) sum += w[k + kTaps] * counts[j];
        }
        out[i] = static_cast<float>(sum);
    }
    return out;
}

void HUDHistogram::drawChannel(CGContextRef context, NSRect rect, const float *histogram, const CGFloat colour[4]) {
    fill(context, colour);
    CGContextSetStrokeColor(context, colour);
    CGFloat w = rect.size.width, h = rect.size.height, step = w / 255;
    std::vector<CGRect> bars(256);
    for (int i = 0; i < 256; ++i) {
        CGFloat v = histogram[i] * mScaleY;
        if (v > h - 2) v = h - 2;
        else if (v > 0 && v < 1) v = 1;
        if (!(v > 0)) v = 0;
        bars[i] = CGRectMake(kInset + i * step, kInset, step, v);
    }
    CGContextFillRects(context, bars.data(), bars.size());  // over what is there
}

void HUDHistogram::drawRect(NSRect dirtyRect) {
    CGContextRef c = KRCurrentGraphicsPort();
    if (!c) return;
    NSRect frame = this->frame();
    CGFloat W = frame.size.width, H = frame.size.height;
    NSRect whole = NSMakeRect(0, 0, W, H);
    auto outline = NSBezierPath::bezierPathWithRoundedRect(whole, 2, 2);
    CGContextSaveGState(c);
    CGContextSetFillColorSpace(c, genericRGB());
    CGContextSetStrokeColorSpace(c, genericRGB());
    const CGFloat background[4] = {1, 1, 1, 0.33};
    fill(c, background);
    outline->fill();

    HistogramRecord record;
    if (currentHistogram(record)) {
        std::array<std::array<float, 256>, 3> channels{};
        bool computeScale = mScaleY == 0;
        float peak = static_cast<float>(dirtyRect.size.height);
        for (int ch = 0; ch < 3; ++ch) {
            channels[ch] = smoothed(record.histogram[ch + 1]);
            if (computeScale)
                peak = std::max(peak, *std::max_element(channels[ch].begin() + 5, channels[ch].begin() + 251));
        }
        if (computeScale) {
            if (peak > record.sampleCount / 16.0f) peak = record.sampleCount / 64.0f;
            float candidate = peak > 0 ? 0.9f * static_cast<float>(dirtyRect.size.height) / peak : 0;
            if (candidate > 1.1f * mLastScaleY || candidate < 0.9f * mLastScaleY) mScaleY = mLastScaleY = candidate;
            else mScaleY = mLastScaleY;
        }
        for (int ch = 0; ch < 3; ++ch) drawChannel(c, frame, channels[ch].data(), kChannelColours[ch]);
    }

    CGContextSaveGState(c);
    outline->addClip();  // the shading keeps the background's rounded corners
    if (mBlackPoint > 0) {
        const CGFloat shade[4] = {0, 0, 0, 0.5};
        fill(c, shade);
        CGContextFillRect(c, CGRectMake(0, 0, mBlackPoint * W, H));
    }
    if (mWhitePoint < 1) {
        const CGFloat shade[4] = {1, 1, 1, 0.5};
        fill(c, shade);
        CGContextFillRect(c, CGRectMake(mWhitePoint * W, 0, W - mWhitePoint * W, H));
    }
    CGContextRestoreGState(c);
    const CGFloat edge[4] = {1, 1, 1, 0.75};
    CGContextSetStrokeColor(c, edge);
    outline->stroke();
    CGContextRestoreGState(c);
}
