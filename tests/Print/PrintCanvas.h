// A paper-sized bitmap the print tests draw into.
#pragma once

#include "platform/Graphics/CoreGraphics.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <array>
#include <cstdint>
#include <vector>

namespace print_test {

// An RGBA bitmap of the paper's size, y up, as the current context.
class Canvas {
public:
    Canvas(bool screen) : mPixels(612 * 792 * 4, 0) {
        CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
        mContext = CGBitmapContextCreate(mPixels.data(), 612, 792, 8, 612 * 4, rgb, kCGImageAlphaPremultipliedLast);
        CGColorSpaceRelease(rgb);
        auto context = NSGraphicsContext::graphicsContextWithGraphicsPort(mContext, false);
        context->setDrawingToScreen(screen);
        NSGraphicsContext::saveGraphicsState();
        NSGraphicsContext::setCurrentContext(context);
    }
    ~Canvas() {
        NSGraphicsContext::restoreGraphicsState();
        CGContextRelease(mContext);
    }
    // x, y in points from the lower-left corner.
    std::array<int, 3> at(int x, int y) const {
        const size_t i = (size_t(791 - y) * 612 + size_t(x)) * 4;
        return {mPixels[i], mPixels[i + 1], mPixels[i + 2]};
    }
    int reddish() const {
        int n = 0;
        for (size_t i = 0; i < mPixels.size(); i += 4) n += mPixels[i] > mPixels[i + 1] + 60 ? 1 : 0;
        return n;
    }

private:
    std::vector<uint8_t> mPixels;
    CGContextRef mContext = nullptr;
};

}  // namespace print_test
