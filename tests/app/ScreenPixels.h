#pragma once
// The virtual screen's pixels, read once, by screen point (y up, as the kit
// counts), for the tests that read what the program's windows draw.
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/KRWindowServer.h"

#include <cstdint>
#include <vector>

namespace app_test {

class ScreenPixels {
public:
    ScreenPixels()
    {
        CGImageRef image = KRVirtualScreen::current()->copyScreenImage();
        mWidth = int(CGImageGetWidth(image));
        mHeight = int(CGImageGetHeight(image));
        mPixels = KRImageARGBPixels(image);
        CGImageRelease(image);
    }
    // The colour (without its alpha) at the point, as 0xRRGGBB; black off
    // the screen (a window can reach past its edges).
    uint32_t at(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= mWidth || y >= mHeight) return 0;
        const size_t i = (size_t(mHeight - 1 - y) * size_t(mWidth) + size_t(x)) * 4;
        return uint32_t(mPixels[i]) | uint32_t(mPixels[i + 1]) << 8 | uint32_t(mPixels[i + 2]) << 16;
    }

private:
    int mWidth = 0, mHeight = 0;
    std::vector<uint8_t> mPixels;
};

}  // namespace app_test
