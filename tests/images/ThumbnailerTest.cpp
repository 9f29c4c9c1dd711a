#include "images/ImageMetadataIO.h"
#include "support/SupportBase.h"
#include "images/KRJPEGCodec.h"
#include "images/KRThumbRender.h"
#include "images/Thumbnailer.h"
#include "ImageTestPictures.h"
#include "ImagesTestSupport.h"

#include <cstdlib>
#include <functional>
#include <new>
#include <jpeglib.h>

using kr_test::Pattern;
using kr_test::patternJPEG;

namespace {

std::pair<int, int> jpegSize(const std::vector<uint8_t> &jpeg) {
    int w = 0, h = 0;
    EXPECT_TRUE(KRReadJPEGSize(jpeg.data(), jpeg.size(), &w, &h));
    return {w, h};
}

// The ICC profile as an independent libjpeg reader sees it.
std::vector<uint8_t> iccOf(const std::vector<uint8_t> &jpeg) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), jpeg.size());
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    JOCTET *icc = nullptr;
    unsigned int length = 0;
    std::vector<uint8_t> out;
    if (jpeg_read_icc_profile(&info, &icc, &length)) out.assign(icc, icc + length), free(icc);
    jpeg_destroy_decompress(&info);
    return out;
}

std::vector<uint8_t> thumbnailOf(Thumbnailer &t, const std::vector<uint8_t> &jpeg) {
    HandleData source{nullptr, const_cast<uint8_t *>(jpeg.data()), int32_t(jpeg.size())};
    std::vector<uint8_t> out;
    EXPECT_TRUE(t.createThumbnailFromJPEG(&source, &out));
    return out;
}

TEST(ThumbnailerTest, SmallRecordsFitTheirLimitsForEveryKindOfPicture) {
    for (Pattern pattern : {Pattern::Flat, Pattern::Gradient, Pattern::Noise})
        for (auto [w, h] : {std::pair{1600, 1200}, std::pair{900, 1200}, std::pair{360, 270}}) {
            auto t = makeRef<Thumbnailer>();
            t->setQuality(1);
            t->setMax(8188, 128, 128);
            auto out = thumbnailOf(*t, patternJPEG(w, h, pattern));
            ASSERT_FALSE(out.empty());
            EXPECT_LE(out.size(), 8188u);
            auto [tw, th] = jpegSize(out);
            EXPECT_EQ(std::max(tw, th), 128);
            EXPECT_EQ(t->quality(), 6);
            EXPECT_EQ(t->compressionQualityForCode(6), 992);
        }
}

TEST(ThumbnailerTest, FittingTurnsTheLimitsWithTheSource) {
    struct Case {
        int w, h, maxW, maxH, outW, outH;
    } cases[] = {
        {1600, 1200, 128, 128, 128, 96}, {1200, 1600, 128, 128, 96, 128}, {100, 80, 128, 128, 100, 80},
        {1200, 1600, 640, 480, 480, 640}, {1600, 1200, 0, 0, 1600, 1200},
    };
    for (const auto &c : cases) {
        auto t = makeRef<Thumbnailer>();
        t->setMax(0, uint32_t(c.maxW), uint32_t(c.maxH));
        auto out = thumbnailOf(*t, patternJPEG(c.w, c.h, Pattern::Gradient));
        EXPECT_EQ(jpegSize(out), (std::pair{c.outW, c.outH})) << c.w << "x" << c.h;
        EXPECT_EQ(t->lastThumbSize().width, c.outW);
        EXPECT_EQ(t->lastImageSize().width, c.w);
    }
}

TEST(ThumbnailerTest, OrientationOfTheTotalRotation) {
    const std::pair<float, int16_t> cases[] = {{90, 6}, {-90, 8}, {180, 3}, {270, 8}, {-180, 3}, {0, 1},
                                               {45, 1}, {450, 6}, {-270, 6}, {360, 1}};
    for (auto [degrees, orientation] : cases)
        EXPECT_EQ(Thumbnailer::orientationForRotation(degrees), orientation) << degrees;
}

TEST(ThumbnailerTest, RotationTurnsTheCopyAndWritesTheOrientation) {
    auto t = makeRef<Thumbnailer>();
    t->setMax(0, 200, 200);
    t->setQuality(2);
    t->setRotation(90);
    auto record = ImageUserData::imageUserData();
    t->setUserData(record);
    auto out = thumbnailOf(*t, patternJPEG(400, 300, Pattern::Gradient));
    EXPECT_EQ(jpegSize(out), (std::pair{150, 200}));
    EXPECT_EQ(t->lastImageSize().width, 300);
    EXPECT_EQ(record->orientation(), 6);
    // Clockwise: the source's left edge (little blue) becomes the top row.
    KRDecodedJPEG decoded;
    ASSERT_TRUE(KRDecodeJPEG(out.data(), out.size(), 0, decoded));
    uint8_t top[4], bottom[4];
    ASSERT_TRUE(KRImageGetPixelARGB(decoded.image, 75, 2, top));
    ASSERT_TRUE(KRImageGetPixelARGB(decoded.image, 75, 197, bottom));
    EXPECT_LT(top[3], 40);
    EXPECT_GT(bottom[3], 215);
}

TEST(ThumbnailerTest, AutoRotateFollowsTheSourceOnlyWithAUserDataObject) {
    auto source = patternJPEG(400, 300, Pattern::Gradient);
    UserData items;
    items.add(ImageUserDataTIFFType(0x0112), {0, 6});
    ASSERT_TRUE(KRWriteMetadataToJPEG(source, &items, nullptr));
    for (bool withRecord : {true, false}) {
        auto t = makeRef<Thumbnailer>();
        t->setMax(0, 200, 200);
        t->setAutoRotate(true);
        if (withRecord) t->setUserData(ImageUserData::imageUserData());
        auto out = thumbnailOf(*t, source);
        EXPECT_EQ(t->rotation(), withRecord ? 90 : 0);
        EXPECT_EQ(jpegSize(out), withRecord ? (std::pair{150, 200}) : (std::pair{200, 150}));
        if (withRecord) {
            EXPECT_EQ(t->userData()->orientation(), 1);
        }
    }
}

TEST(ThumbnailerTest, ColourProfileIsCopied) {
    CGColorSpaceRef adobe = CGColorSpaceCreateWithName(kCGColorSpaceAdobeRGB1998);
    auto icc = KRColorSpaceCopyICCProfile(adobe);
    CGColorSpaceRelease(adobe);
    ASSERT_FALSE(icc.empty());
    auto t = makeRef<Thumbnailer>();
    t->setMax(8188, 128, 128);
    auto out = thumbnailOf(*t, patternJPEG(640, 480, Pattern::Gradient, 90, icc));
    EXPECT_EQ(iccOf(out), icc);
}

TEST(ThumbnailerTest, FilesAndFailures) {
    kr_test::ScratchFolder folder;
    kr_test::writeAll(folder.file("in.jpg"), patternJPEG(800, 600, Pattern::Noise));
    kr_test::writeAll(folder.file("out.jpg"), {1, 2, 3});
    auto t = makeRef<Thumbnailer>();
    t->setMax(0, 360, 360);
    EXPECT_FALSE(t->createThumbnail(folder / "missing.jpg", folder / "out.jpg"));
    EXPECT_EQ(kr_test::readAll(folder.file("out.jpg")), (std::vector<uint8_t>{1, 2, 3}));
    kr_test::writeAll(folder.file("bad.jpg"), {0xFF, 0xD8, 0xFF, 0xE0, 0, 2});
    EXPECT_FALSE(t->createThumbnail(folder / "bad.jpg", folder / "out.jpg"));
    // A camera file the RAW decoder crashes on fails alone, leaving the output.
    kr_test::writeAll(folder.file("overrun.dng"), kr_test::readAll(KR_TEST_DATA_DIR "/cfa-pattern-overrun.dng"));
    EXPECT_FALSE(t->createThumbnail(folder / "overrun.dng", folder / "out.jpg"));
    EXPECT_EQ(kr_test::readAll(folder.file("out.jpg")), (std::vector<uint8_t>{1, 2, 3}));
    ASSERT_TRUE(t->createThumbnail(folder / "in.jpg", folder / "out.jpg"));
    EXPECT_EQ(jpegSize(kr_test::readAll(folder.file("out.jpg"))), (std::pair{360, 270}));
}

// Rows of R, G, B as an independent libjpeg reader decodes a JPEG.
std::vector<uint8_t> rgbOf(const std::vector<uint8_t> &jpeg, int &width, int &height) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), jpeg.size());
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    width = int(info.output_width), height = int(info.output_height);
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &rgb[size_t(info.output_scanline) * size_t(width) * 3];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return rgb;
}

// Kept in memory, a conversion gives the bytes it would write to a file,
// and the picture they were compressed from: of their size, turned as they
// are, each pixel within the compression's loss of the decoded file. A
// source that cannot be read gives neither.
TEST(ThumbnailerTest, AConversionKeptInMemoryIsTheFileItWritesAndItsPicture) {
    kr_test::ScratchFolder folder;
    std::vector<uint8_t> smooth(640 * 480 * 4, 255), source;
    for (size_t i = 0; i < 640 * 480; ++i)
        smooth[4 * i] = uint8_t(i % 640 * 255 / 640), smooth[4 * i + 1] = uint8_t(i / 640 * 255 / 480);
    ASSERT_TRUE(KREncodeJPEG({smooth.data(), 640, 480, 640 * 4}, 90, {}, source));
    kr_test::writeAll(folder.file("in.jpg"), source);
    auto configured = [] {
        auto t = makeRef<Thumbnailer>();
        t->setMax(0, 300, 400);
        t->setRotation(-90);
        t->setQuality(6);
        return t;
    };
    ASSERT_TRUE(configured()->createThumbnail(folder / "in.jpg", folder / "out.jpg"));
    std::vector<uint8_t> bytes;
    CGImageRef picture = nullptr;
    ASSERT_TRUE(configured()->createThumbnail(folder / "in.jpg", bytes, &picture));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(bytes, kr_test::readAll(folder.file("out.jpg")));
    int w = 0, h = 0;
    const std::vector<uint8_t> rgb = rgbOf(bytes, w, h);
    ASSERT_EQ(std::pair(w, h), (std::pair{300, 400}));
    ASSERT_EQ(CGImageGetWidth(picture), 300u);
    ASSERT_EQ(CGImageGetHeight(picture), 400u);
    // Turned the other way the gradients would be off by a third of the range.
    double total = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t argb[4];
            ASSERT_TRUE(KRImageGetPixelARGB(picture, size_t(x), size_t(y), argb));
            ASSERT_EQ(argb[0], 255);
            for (int c = 0; c < 3; ++c)
                total += std::abs(int(argb[c + 1]) - int(rgb[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(c)]));
        }
    EXPECT_LT(total / (double(w) * h * 3), 1.0);
    CGImageRelease(picture);
    bytes.clear();
    EXPECT_FALSE(configured()->createThumbnail(folder / "missing.jpg", bytes, &picture));
    EXPECT_TRUE(bytes.empty());
}

// The decode never falls below the wanted long side (8/8 where 6/8 would
// have done), and the pixels kept for drawing draw exactly as the plain ones.
TEST(ThumbnailerTest, ScaledDecodesReachTheWantedSideAndDrawAlike) {
    struct Case {
        int width, height, minLongSide, decodedWidth;
    };
    // n/8 of the long side, n in 1, 2, 4, 8: the smallest reaching the wanted side.
    for (Case c : {Case{360, 240, 256, 360}, Case{360, 240, 180, 180}, Case{360, 240, 181, 360},
                   Case{1600, 1200, 256, 400}, Case{1600, 1200, 201, 400}, Case{1600, 1200, 200, 200},
                   Case{240, 360, 0, 240}}) {
        auto jpeg = patternJPEG(c.width, c.height, Pattern::Noise);
        KRDecodedJPEG plain, drawing;
        ASSERT_TRUE(KRDecodeJPEG(jpeg.data(), jpeg.size(), c.minLongSide, plain));
        ASSERT_TRUE(KRDecodeJPEG(jpeg.data(), jpeg.size(), c.minLongSide, drawing, true));
        EXPECT_EQ(int(CGImageGetWidth(plain.image)), c.decodedWidth) << c.width << " " << c.minLongSide;
        for (auto [w, h] : {std::pair{128, 85}, std::pair{64, 64}}) {
            KRPixelRaster a, b;
            const CGBitmapInfo info = kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Big;
            ASSERT_TRUE(KRDrawImageInto(plain.image, w, h, 0, false, CGImageGetColorSpace(plain.image), info, 0, a));
            ASSERT_TRUE(KRDrawImageInto(drawing.image, w, h, 0, false, CGImageGetColorSpace(plain.image), info, 0, b));
            EXPECT_EQ(a.bytes, b.bytes) << c.width << " " << c.minLongSide << " " << w;
        }
    }
}

// The 64 x 64 record, made from a reduced decode, stays within a few levels
// on average of the square drawn from the full-size picture (pure noise
// differs most: about 2.7 levels).
TEST(ThumbnailerTest, SquareRecordMatchesTheFullSizeDrawing) {
    CGColorSpaceRef generic = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
    const auto genericICC = KRColorSpaceCopyICCProfile(generic);
    CGColorSpaceRelease(generic);
    for (Pattern pattern : {Pattern::Gradient, Pattern::Noise})
        for (auto [w, h] : {std::pair{360, 240}, std::pair{1600, 1200}}) {
            auto jpeg = patternJPEG(w, h, pattern);
            auto t = makeRef<Thumbnailer>();
            t->setQuality(1);
            t->setMax(8188, 128, 128);
            std::vector<uint8_t> small, square;
            ASSERT_TRUE(t->createThumbnailRecordsFromJPEG(jpeg.data(), jpeg.size(), &small, &square));
            KRDecodedJPEG full;
            ASSERT_TRUE(KRDecodeJPEG(jpeg.data(), jpeg.size(), 0, full));
            CGColorSpaceRef space = CGImageGetColorSpace(full.image);
            KRPixelRaster reference;
            ASSERT_TRUE(KRDrawImageInto(full.image, 64, 64, 0, false, space,
                                        kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Big, 256, reference));
            ASSERT_TRUE(KRConvertARGBPixels(reference.bytes.data(), 64 * 64, KRColorSpaceCopyICCProfile(space),
                                            genericICC));
            ASSERT_EQ(square.size(), reference.bytes.size());
            double difference = 0;
            for (size_t i = 0; i < square.size(); ++i)
                difference += std::abs(int(square[i]) - int(reference.bytes[i]));
            EXPECT_LT(difference / double(square.size()), 4.0) << w << " x " << h;
        }
}

// The largest single allocation this thread asks for while `work` runs
// (operator new below reports to the watching thread only). ThreadSanitizer
// keeps operator new to itself: there the refusals are checked without the
// watch.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KR_NO_ALLOCATION_WATCH 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define KR_NO_ALLOCATION_WATCH 1
#endif
#ifdef KR_NO_ALLOCATION_WATCH
constexpr bool kAllocationsWatched = false;
#else
constexpr bool kAllocationsWatched = true;
#endif
thread_local size_t *tLargestAllocation = nullptr;

size_t largestAllocationDuring(const std::function<void()> &work) {
    size_t largest = 0;
    tLargestAllocation = &largest;
    work();
    tLargestAllocation = nullptr;
    return largest;
}

TEST(ThumbnailerTest, HugeHeadersAreRefusedBeforeDecoding) {
    auto jpeg = patternJPEG(16, 16, Pattern::Flat);
    // Patch the frame header's size to 60000 x 60000 (3.6e9 pixels).
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = 0xEA, jpeg[i + 6] = 0x60, jpeg[i + 7] = 0xEA, jpeg[i + 8] = 0x60;
            break;
        }
    // The watch sees a decode's pixels: 1024 x 1024 at full size is 4 MiB.
    auto real = patternJPEG(1024, 1024, Pattern::Flat);
    KRDecodedJPEG control;
    if (kAllocationsWatched) {
        EXPECT_GE(largestAllocationDuring([&] { EXPECT_TRUE(KRDecodeJPEG(real.data(), real.size(), 0, control)); }),
                  size_t(4) << 20);
    }
    // The huge one is refused with nothing of its size asked for (decoded
    // at an eighth it would still take 7500 x 7500 x 4 bytes).
    KRDecodedJPEG decoded;
    const size_t largestDecode =
        largestAllocationDuring([&] { EXPECT_FALSE(KRDecodeJPEG(jpeg.data(), jpeg.size(), 256, decoded)); });
    if (kAllocationsWatched) {
        EXPECT_LT(largestDecode, size_t(64) << 10);
    }
    auto thumbnailer = makeRef<Thumbnailer>();
    thumbnailer->setMax(8188, 128, 128);
    std::vector<uint8_t> small, square;
    const size_t largestThumbnail = largestAllocationDuring([&] {
        EXPECT_FALSE(thumbnailer->createThumbnailRecordsFromJPEG(jpeg.data(), jpeg.size(), &small, &square));
    });
    if (kAllocationsWatched) {
        EXPECT_LT(largestThumbnail, size_t(64) << 10);
    }
}

}  // namespace

namespace {

TEST(ThumbnailerTest, OtherSourcesAndOutputFormats) {
    kr_test::ScratchFolder folder;
    auto pixels = kr_test::patternPixels(300, 200, Pattern::Gradient);
    CGColorSpaceRef space = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
    CGContextRef context = CGBitmapContextCreate(pixels.data(), 300, 200, 8, 1200, space,
                                                 kCGImageAlphaNoneSkipFirst | kCGBitmapByteOrder32Little);
    CGImageRef image = CGBitmapContextCreateImage(context);
    std::vector<uint8_t> png;
    ASSERT_TRUE(KRImageCopyPNGData(image, png));
    kr_test::writeAll(folder.file("in.png"), png);
    CGImageRelease(image);
    CGContextRelease(context);
    CGColorSpaceRelease(space);

    auto t = makeRef<Thumbnailer>();
    t->setMax(0, 120, 120);
    ASSERT_TRUE(t->createThumbnail(folder / "in.png", folder / "out.jpg"));
    EXPECT_EQ(jpegSize(kr_test::readAll(folder.file("out.jpg"))), (std::pair{120, 80}));
    t->setOutputFormat(FourCC("PNGf"));
    ASSERT_TRUE(t->createThumbnail(folder / "in.png", folder / "out.png"));
    CGImageRef back = KRImageCreateWithContentsOfFile(folder.file("out.png").c_str());
    ASSERT_TRUE(back);
    EXPECT_EQ(CGImageGetWidth(back), 120u);
    CGImageRelease(back);
}

}  // namespace

// Every plain allocation of this test program goes through here (each form
// of new and delete, so that they pair up under the sanitizers too), malloc
// and free behind; a thread watching with largestAllocationDuring learns its
// largest request.
#ifndef KR_NO_ALLOCATION_WATCH
namespace {
void *watchedAllocation(size_t size) noexcept {
    if (tLargestAllocation && size > *tLargestAllocation) *tLargestAllocation = size;
    return std::malloc(size ? size : 1);
}
// Out of line: the compiler is not to pair a free it sees with a new.
[[gnu::noinline]] void releaseWatched(void *p) noexcept { std::free(p); }
}  // namespace

void *operator new(size_t size) {
    if (void *p = watchedAllocation(size)) return p;
    throw std::bad_alloc();
}
void *operator new[](size_t size) { return operator new(size); }
void *operator new(size_t size, const std::nothrow_t &) noexcept { return watchedAllocation(size); }
void *operator new[](size_t size, const std::nothrow_t &) noexcept { return watchedAllocation(size); }
void operator delete(void *p) noexcept { releaseWatched(p); }
void operator delete[](void *p) noexcept { releaseWatched(p); }
void operator delete(void *p, size_t) noexcept { releaseWatched(p); }
void operator delete[](void *p, size_t) noexcept { releaseWatched(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { releaseWatched(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { releaseWatched(p); }
#endif
