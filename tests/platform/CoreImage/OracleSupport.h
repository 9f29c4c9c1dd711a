// Shared by the filter-layer and edit-filter tests: the python oracles'
// rasters and the images made from them.
#pragma once

#include "platform/CoreImage/CoreImage.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace ci_oracle {

// Float RGBA, premultiplied, top row first.
struct Raster {
    int w = 0, h = 0;
    std::vector<float> px;
};

// Runs a python oracle (path from the source root) into a fresh folder.
inline std::string run(const char* script, const char* tag) {
    std::string d = testing::TempDir() + tag + std::to_string(getpid());
    std::string cmd = std::string("/usr/bin/python3 " KR_SOURCE_DIR) + script + " " + d;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return d;
}

// The width and height sizes.txt gives a case.
inline bool size(const std::string& dir, const std::string& name, int& w, int& h) {
    std::ifstream sizes(dir + "/sizes.txt");
    std::string n;
    while (sizes >> n >> w >> h)
        if (n == name) return true;
    ADD_FAILURE() << name << " not in " << dir;
    return false;
}

inline std::vector<uint8_t> bytes(const std::string& path, size_t count) {
    std::vector<uint8_t> b(count);
    std::ifstream f(path, std::ios::binary);
    f.read(reinterpret_cast<char*>(b.data()), std::streamsize(count));
    EXPECT_TRUE(f.good()) << path;
    return b;
}

inline Raster read(const std::string& dir, const std::string& name) {
    Raster r;
    if (!size(dir, name, r.w, r.h)) return r;
    std::vector<uint8_t> b = bytes(dir + "/" + name + ".f32", size_t(r.w) * size_t(r.h) * 16);
    r.px.resize(b.size() / 4);
    std::memcpy(r.px.data(), b.data(), b.size());
    return r;
}

inline Ref<CIImage> imageOf(const Raster& r) {
    auto data = NSData::dataWithBytes(r.px.data(), r.px.size() * sizeof(float));
    return CIImage::imageWithBitmapData(data, size_t(r.w) * 16, CGSizeMake(CGFloat(r.w), CGFloat(r.h)),
                                        kCIFormatRGBAf, nullptr);
}

// An opaque 8-bit sRGB image of straight R, G, B, A bytes; the caller releases it.
inline CGImageRef sRGBImage(const std::vector<uint8_t>& rgba, size_t w, size_t h) {
    CGColorSpaceRef srgb = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
    CGDataProviderRef provider = KRDataProviderCreateWithCopyOfData(rgba.data(), rgba.size());
    CGImageRef cg = CGImageCreate(w, h, 8, 32, w * 4, srgb, kCGImageAlphaLast, provider, nullptr, true,
                                  kCGRenderingIntentDefault);
    CGDataProviderRelease(provider);
    CGColorSpaceRelease(srgb);
    return cg;
}

inline Ref<CIContext> nullWorkingSpaceContext() {
    return CIContext::contextWithOptions(NSDictionary::dictionaryWithObject(NSNull::null(), kCIContextWorkingColorSpace));
}

} // namespace ci_oracle
