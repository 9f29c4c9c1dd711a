// What the people tests share: a flipped canvas for the drawing tests and an
// independent reader of the face store's file.
#pragma once

#include "platform/Graphics/CoreGraphics.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace peopletest {

// python3's sqlite3 over a database: rows joined by "|", columns by ",".
inline std::string pythonRows(const std::string &file, const std::string &sql) {
    const std::string command = "python3 -c \"import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); "
                                "print('|'.join(','.join(str(v) for v in r) for r in c.execute(sys.argv[2])))\" '" +
                                file + "' \"" + sql + "\"";
    std::string out;
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// A flipped (y down, as the people views draw) premultiplied ARGB canvas made
// the current graphics context, with its pixels read back.
template <int Width, int Height>
struct FlippedCanvas {
    static constexpr int W = Width, H = Height;
    std::vector<uint32_t> px = std::vector<uint32_t>(size_t(W * H), 0);
    CGContextRef ctx = nullptr;
    FlippedCanvas() {
        CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
        ctx = CGBitmapContextCreate(px.data(), W, H, 8, W * 4, rgb,
                                    kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
        CGColorSpaceRelease(rgb);
        CGContextTranslateCTM(ctx, 0, H);
        CGContextScaleCTM(ctx, 1, -1);
        NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithGraphicsPort(ctx, true));
    }
    ~FlippedCanvas() {
        NSGraphicsContext::setCurrentContext(nullptr);
        CGContextRelease(ctx);
    }
    FlippedCanvas(const FlippedCanvas &) = delete;
    FlippedCanvas &operator=(const FlippedCanvas &) = delete;
    int channel(int x, int y, int shift) const { return int((px[size_t(y * W + x)] >> shift) & 0xff); }
    void expectColour(int x, int y, int r, int g, int b) const {
        EXPECT_NEAR(channel(x, y, 16), r, 2) << x << "," << y;
        EXPECT_NEAR(channel(x, y, 8), g, 2) << x << "," << y;
        EXPECT_NEAR(channel(x, y, 0), b, 2) << x << "," << y;
    }
    bool clear() const {
        for (uint32_t p : px)
            if (p) return false;
        return true;
    }
};

}  // namespace peopletest
