// The thumbnail a photo makes from a rendered image, against the full
// render resized by an outside resizer.
#include "tests/model/ModelTestSupport.h"
#include "tests/platform/CoreImage/OracleSupport.h"

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

class RenderedThumbnailTest : public ModelTest {
protected:
    // A w x h opaque sRGB image: ramps with noise on top.
    static CGImageRef rampWithNoise(size_t w, size_t h) {
        std::vector<uint8_t> rgba(w * h * 4);
        uint32_t seed = 12345;
        for (size_t y = 0; y < h; ++y)
            for (size_t x = 0; x < w; ++x) {
                uint8_t *p = &rgba[(y * w + x) * 4];
                for (int k = 0; k < 3; ++k) {
                    seed = seed * 1664525u + 1013904223u;
                    int ramp = k == 0 ? int(x * 255 / w) : k == 1 ? int(y * 255 / h) : int((x + y) * 127 / (w + h));
                    p[k] = uint8_t(std::clamp(ramp + int(seed >> 28) - 8, 0, 255));
                }
                p[3] = 255;
            }
        return ci_oracle::sRGBImage(rgba, w, h);
    }
    // R, G, B, A bytes of an opaque image (drawn at its own size).
    static std::vector<uint8_t> straightRGBA(CGImageRef image) {
        size_t w = CGImageGetWidth(image), h = CGImageGetHeight(image);
        std::vector<uint8_t> argb(w * h * 4), out(w * h * 4);
        CGColorSpaceRef space = CGImageGetColorSpace(image);
        CGContextRef ctx = CGBitmapContextCreate(argb.data(), w, h, 8, w * 4, space, kCGImageAlphaPremultipliedFirst);
        CGContextDrawImage(ctx, CGRectMake(0, 0, CGFloat(w), CGFloat(h)), image);
        CGContextRelease(ctx);
        for (size_t i = 0; i < w * h; ++i)
            out[4 * i] = argb[4 * i + 1], out[4 * i + 1] = argb[4 * i + 2], out[4 * i + 2] = argb[4 * i + 3],
            out[4 * i + 3] = argb[4 * i];
        return out;
    }
    // A photo with an old thumbnail file.
    KRPhotoInfo *photo(uint32_t key) {
        KRPhotoInfo *p = addPhoto(key, 100, 1);
        EXPECT_TRUE(fixtures::writeTinyJPEG(path("thumb.jpg"), 8, 6));
        mStore->beginWriteTransaction();
        p->setImage(kKRImageThumbnail, new KRFileImage(KRFileInfo(mStore->root(), "thumb.jpg"_ns, kKRFormatJPEG)),
                    false, false);
        KRPhotoInfo::flushPendingChanges(p, false);
        mStore->endTransaction();
        return p;
    }
    Ref<CIContext> mContext = ci_oracle::nullWorkingSpaceContext();
};

TEST_F(RenderedThumbnailTest, ARenderBecomesAThumbnailOfAtMost360MatchingTheResizedFullRender) {
    const size_t w = 4000, h = 3000;
    CGImageRef source = rampWithNoise(w, h);
    Ref<CIImage> image = CIImage::imageWithCGImage(source);
    KRPhotoInfo *p = photo(5);
    clearMessages();
    mStore->beginWriteTransaction();  // as the edit commit holds one
    p->setThumbnailFromRender(mContext, image, float(w), float(h));
    mStore->endTransaction();
    KRImage *thumb = p->image(kKRImageThumbnail);
    ASSERT_TRUE(thumb && thumb->cgImage());
    ASSERT_EQ(CGImageGetWidth(thumb->cgImage()), 360u);
    ASSERT_EQ(CGImageGetHeight(thumb->cgImage()), 270u);
    bool announced = false;
    for (const auto &m : messages()) announced = announced || (m.object == p && (m.mask & kKRChangeThumbnail));
    EXPECT_TRUE(announced);
    EXPECT_EQ(p->thumbnailPath(kKRPathResolveWithUI, false)->UTF8String(), path("thumb.jpg"));
    CGImageRef file = KRImageCreateWithContentsOfFile(path("thumb.jpg").c_str());
    ASSERT_TRUE(file);  // the new JPEG file replaced the old one
    EXPECT_EQ(CGImageGetWidth(file), 360u);
    CGImageRelease(file);

    CGColorSpaceRef srgb = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
    CGImageRef full = mContext->createCGImage(image, CGRectMake(0, 0, w, h), kCIFormatARGB8, srgb);
    CGColorSpaceRelease(srgb);
    std::string dir = testing::TempDir() + "thumb-oracle-" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    // The oracle's 47 MB of pixels go with the test.
    struct Removed {
        std::string dir;
        ~Removed() { std::filesystem::remove_all(dir); }
    } removed{dir};
    std::vector<uint8_t> fullBytes = straightRGBA(full);
    CGImageRelease(full);
    std::ofstream(dir + "/full.u8", std::ios::binary).write(reinterpret_cast<const char *>(fullBytes.data()),
                                                            std::streamsize(fullBytes.size()));
    std::string cmd =
        "/usr/bin/python3 " KR_SOURCE_DIR "/tests/model/thumbnail_oracle.py " + dir + " 4000 3000 360 270";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::vector<uint8_t> expected = ci_oracle::bytes(dir + "/expected.u8", 360 * 270 * 4);
    std::vector<uint8_t> got = straightRGBA(thumb->cgImage());
    double sum = 0;
    for (size_t i = 0; i < got.size(); ++i) sum += std::abs(int(got[i]) - int(expected[i]));
    EXPECT_LE(sum / double(got.size()), 2.0);
    CGImageRelease(source);
}

TEST_F(RenderedThumbnailTest, NothingRenderedKeepsTheOldThumbnail) {
    KRPhotoInfo *p = photo(6);
    CGImageRef source = rampWithNoise(40, 30);
    Ref<CIImage> image = CIImage::imageWithCGImage(source);
    mStore->beginWriteTransaction();
    EXPECT_EQ(p->setThumbnailFromImage(mContext, image, 40, 30), 1);
    KRImage *before = p->image(kKRImageThumbnail);
    ASSERT_TRUE(before && before->cgImage());
    EXPECT_EQ(CGImageGetWidth(before->cgImage()), 360u);  // a small render is fitted to the box too
    EXPECT_EQ(CGImageGetHeight(before->cgImage()), 270u);
    p->setThumbnailFromRender(nullptr, image, 40, 30);
    p->setThumbnailFromRender(mContext, image, 0, 30);
    p->setThumbnailFromRender(mContext, image, NAN, 30);
    mStore->endTransaction();
    EXPECT_EQ(p->image(kKRImageThumbnail), before);
    CGImageRelease(source);
}

}  // namespace
