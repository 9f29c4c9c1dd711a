// Image objects: counts, rotations, rasters, kit images, placeholders, file reading and writing.
#include "tests/model/ModelTestSupport.h"
#include "tests/platform/CoreImage/OracleSupport.h"

#include "platform/Graphics/NSImage.h"

#include <algorithm>
#include <functional>

#include <sys/stat.h>

namespace {

TEST(ImageObjectTest, CountsRotationsAndRasters) {
    static int deleted = 0;
    struct Counted : KRCacheImage {
        ~Counted() override { ++deleted; }
    };
    auto *image = new Counted();
    EXPECT_EQ(image->refCount(), 0);
    image->retain();
    image->release();
    EXPECT_EQ(deleted, 1);

    KRFileImage file;
    file.setCurrentToOriginalRotation(450);
    EXPECT_FLOAT_EQ(file.currentToOriginalRotation(), 90);
    file.setCurrentToOriginalRotation(-450);
    EXPECT_FLOAT_EQ(file.currentToOriginalRotation(), -90);
    file.setRotation(90);  // a new angle moves the rotation from the original too
    EXPECT_FLOAT_EQ(file.currentToOriginalRotation(), 0);
    file.lockPixels();
    file.purgeIfUnlocked();
    EXPECT_EQ(file.lockCount(), 1);

    KRRaster raster;
    ASSERT_TRUE(KRRasterAllocate(raster, 3, 4, 32));
    EXPECT_EQ(raster.rowBytes, 16u);
    KRRaster whole = KRRasterForRect(raster, CGRectZero);
    EXPECT_EQ(whole.pixels, raster.pixels);
    KRRaster topLeft = KRRasterForRect(raster, CGRectMake(0, 2, 2, 2));  // y = height - rect height
    EXPECT_EQ(topLeft.pixels, raster.pixels);
    KRRaster bottomRight = KRRasterForRect(raster, CGRectMake(1, 0, 2, 1));
    EXPECT_EQ(bottomRight.pixels, raster.pixels + 3 * 16 + 4);
    EXPECT_FALSE(KRRasterAllocate(raster, 1u << 15, 1u << 15, 32));  // past 2^28 pixels
    KRRasterFree(raster);
}

// A kit bitmap of one row with the given bytes.
Ref<NSImage> kitImage(long width, long bitsPerSample, long samples, bool hasAlpha, std::vector<uint8_t> bytes) {
    auto rep = NSBitmapImageRep::imageRepWithBitmapDataPlanes(width, 1, bitsPerSample, samples, hasAlpha,
                                                              NSCalibratedRGBColorSpace, 0, 0);
    std::copy(bytes.begin(), bytes.end(), rep->bitmapData());
    auto image = makeRef<NSImage>();
    image->addRepresentation(rep);
    return image;
}

std::vector<int> argbAt(const KRImage &image, size_t x) {
    uint8_t argb[4] = {};
    if (!KRImageGetPixelARGB(image.cgImage(), x, 0, argb)) return {};
    return {argb[0], argb[1], argb[2], argb[3]};
}

TEST(ImageObjectTest, KitImagesBecomeAlphaFirstPixelsAndBack) {
    struct Case {
        const char *layout;
        long bitsPerSample, samples;
        bool hasAlpha;
        std::vector<uint8_t> bytes;
        std::vector<int> first, second;  // ARGB, unpremultiplied
    };
    const Case cases[] = {
        {"RGBA", 8, 4, true, {0x10, 0x20, 0x30, 0xff, 0x40, 0x20, 0x10, 0x80}, {255, 0x10, 0x20, 0x30}, {0x80, 0x80, 0x40, 0x20}},
        {"RGB", 8, 3, false, {0x10, 0x20, 0x30, 0x01, 0x02, 0x03}, {255, 0x10, 0x20, 0x30}, {255, 1, 2, 3}},
        {"grey", 8, 1, false, {0x40, 0xc0}, {255, 0x40, 0x40, 0x40}, {255, 0xc0, 0xc0, 0xc0}},
        {"16-bit RGBA copies nothing", 16, 4, true, std::vector<uint8_t>(16, 0xff), {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        KRFileImage image;
        image.setFromNSImage(kitImage(2, c.bitsPerSample, c.samples, c.hasAlpha, c.bytes));
        ASSERT_TRUE(image.cgImage()) << c.layout;
        EXPECT_EQ(CGImageGetWidth(image.cgImage()), 2u) << c.layout;
        EXPECT_EQ(argbAt(image, 0), c.first) << c.layout;
        EXPECT_EQ(argbAt(image, 1), c.second) << c.layout;
    }

    KRFileImage opaque;
    opaque.setFromNSImage(kitImage(2, 8, 3, false, {0x10, 0x20, 0x30, 0x01, 0x02, 0x03}));
    Ref<NSImage> back = opaque.newNSImage();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size().width, 2);
    ASSERT_EQ(back->representations().size(), 1u);
    auto rep = back->representations().front();
    EXPECT_EQ(rep->samplesPerPixel(), 4);
    EXPECT_EQ(rep->bytesPerRow(), 8);
    const uint8_t *rgba = rep->bitmapData();
    EXPECT_EQ(std::vector<uint8_t>(rgba, rgba + 8), (std::vector<uint8_t>{0x10, 0x20, 0x30, 0xff, 1, 2, 3, 0xff}));
    EXPECT_FALSE(KRFileImage().newNSImage());  // no pixels
}

// The ARGB pixel at (x, y from the bottom) of what draw paints into a clear 320 x 320 context.
std::vector<int> drawnPixel(const std::function<void(CGContextRef)> &draw, size_t x, size_t y) {
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef context = CGBitmapContextCreate(nullptr, 320, 320, 8, 0, space, kCGImageAlphaPremultipliedFirst);
    CGColorSpaceRelease(space);
    draw(context);
    CGImageRef image = CGBitmapContextCreateImage(context);
    CGContextRelease(context);
    uint8_t argb[4] = {};
    KRImageGetPixelARGB(image, x, 319 - y, argb);
    CGImageRelease(image);
    return {argb[0], argb[1], argb[2], argb[3]};
}

TEST(ImageObjectTest, PlaceholdersFollowTheirDesign) {
    auto frame = [](CGContextRef c) { KRFileImage::drawPlaceholderFrame(c, CGRectMake(0, 0, 320, 320)); };
    const std::vector<int> grey200 = {255, 200, 200, 200}, clear = {0, 0, 0, 0};
    // The bottom edge runs along y = 32 from x = 64; the dash starts 17 units into its pattern:
    // 13.5 units drawn, 10 left out, 30.5 drawn.
    EXPECT_EQ(drawnPixel(frame, 69, 32), grey200);
    EXPECT_EQ(drawnPixel(frame, 82, 32), clear);
    EXPECT_EQ(drawnPixel(frame, 100, 32), grey200);
    EXPECT_EQ(drawnPixel(frame, 160, 160), clear);  // only the outline
    EXPECT_EQ(drawnPixel(frame, 10, 10), clear);    // the corners are rounded off inside the square
    auto missing = [](CGContextRef c) { KRFileImage::drawMissingPlaceholder(CGRectMake(0, 0, 320, 320), c, false); };
    EXPECT_EQ(drawnPixel(missing, 2, 2), (std::vector<int>{255, 155, 155, 155}));  // grey 0.608
    EXPECT_EQ(drawnPixel(missing, 69, 32), grey200);
}

// A w x h opaque sRGB image in four quadrants: red top left, green top
// right, blue bottom left, white bottom right.
CGImageRef quadrants(size_t w, size_t h) {
    static const uint8_t colours[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    std::vector<uint8_t> rgba(w * h * 4);
    for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x)
            std::copy_n(colours[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)], 4, &rgba[(y * w + x) * 4]);
    return ci_oracle::sRGBImage(rgba, w, h);
}

// The 16-bit R, G, B, A samples at (x, row from the top) of a scaled image.
std::vector<int> samples16(CGImageRef image, size_t x, size_t row) {
    const uint8_t *bytes = KRImageGetBytePointer(image);
    if (!bytes) return {};
    const auto *p = reinterpret_cast<const uint16_t *>(bytes + row * CGImageGetBytesPerRow(image)) + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

TEST(ImageObjectTest, TheFilterImageIsMadeOnceAndRenewedWithNewPixels) {
    KRFileImage image;
    EXPECT_FALSE(image.ciImage());
    CGImageRef cg = quadrants(4, 2);
    image.setCGImage(cg);
    Ref<CIImage> first = image.ciImage();
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), image.ciImage().get());
    EXPECT_EQ(first->extent().size.width, 4);
    image.setCGImage(cg);
    EXPECT_NE(first.get(), image.ciImage().get());
    CGImageRelease(cg);
    image.purgeIfUnlocked();
    EXPECT_FALSE(image.ciImage());
}

TEST(ImageObjectTest, AScaledImageIsA16BitFitOfTheSourceWithTheLargerSideRoundedUp) {
    KRFileImage source;
    CGImageRef cg = quadrants(403, 300);
    source.setCGImage(cg);
    CGImageRelease(cg);
    source.setColorProfile(NSData::dataWithBytes("icc", 3));
    source.setProperties(NSDictionary::dictionaryWithObject("value"_ns, "key"_ns));
    source.lockPixels();  // the caller's lock keeps the source's pixels
    KRFileImage scaled;
    scaled.createScaledImage(source, 100, 100);
    CGImageRef px = scaled.cgImage();
    ASSERT_TRUE(px);
    // 300 x 100 / 403 = 74.44, rounded up.
    EXPECT_EQ(CGImageGetWidth(px), 100u);
    EXPECT_EQ(CGImageGetHeight(px), 75u);
    EXPECT_EQ(scaled.size(false).height, 75);
    EXPECT_EQ(scaled.cachedSize().width, 100);
    EXPECT_EQ(CGImageGetBitsPerComponent(px), 16u);
    EXPECT_EQ(CGImageGetBitsPerPixel(px), 64u);
    // Alpha last, little-endian samples; rendered colour is premultiplied and labelled so.
    EXPECT_EQ(CGImageGetBitmapInfo(px), CGBitmapInfo(kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder16Little));
    EXPECT_EQ(CGImageGetBytesPerRow(px) % 16, 0u);
    // The quadrants keep their places; 255 is 65535 at 16 bits.
    auto near = [](std::vector<int> got, std::vector<int> want) {
        for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 8) << i;
    };
    near(samples16(px, 10, 5), {65535, 0, 0, 65535});
    near(samples16(px, 90, 5), {0, 65535, 0, 65535});
    near(samples16(px, 10, 70), {0, 0, 65535, 65535});
    near(samples16(px, 90, 70), {65535, 65535, 65535, 65535});
    EXPECT_TRUE(scaled.colorProfile()->isEqual(NSData::dataWithBytes("icc", 3)));
    EXPECT_TRUE(scaled.properties()->objectForKey("key"_ns));
    EXPECT_TRUE(source.cgImage());
    EXPECT_EQ(source.lockCount(), 1);
}

TEST(ImageObjectTest, AScaledImageTakesTheSourcesTurnAndAQuarterTurnExchangesTheBox) {
    KRFileImage source;
    CGImageRef cg = quadrants(400, 300);
    source.setCGImage(cg);
    CGImageRelease(cg);
    source.setRotation(90);
    KRFileImage scaled;
    scaled.createScaledImage(source, 100, 50);  // the box becomes 50 x 100
    EXPECT_FLOAT_EQ(scaled.rotation(), 90);
    ASSERT_TRUE(scaled.cgImage());
    EXPECT_EQ(CGImageGetWidth(scaled.cgImage()), 50u);
    EXPECT_EQ(CGImageGetHeight(scaled.cgImage()), 38u);  // 37.5 rounded up
    // The source held no lock of its own: its pixels are purged afterwards.
    EXPECT_FALSE(source.cgImage());
    // A zero box is the source's own size; a source without pixels gives none.
    KRFileImage empty, none;
    none.createScaledImage(empty, 0, 0);
    EXPECT_FALSE(none.cgImage());
    KRFileImage same;
    cg = quadrants(40, 30);
    source.setCGImage(cg);
    CGImageRelease(cg);
    source.setRotation(0);
    same.createScaledImage(source, 0, 0);
    ASSERT_TRUE(same.cgImage());
    EXPECT_EQ(CGImageGetWidth(same.cgImage()), 40u);
    EXPECT_EQ(CGImageGetHeight(same.cgImage()), 30u);
}

TEST(ImageObjectTest, DrawingThroughAFilterContextTurnsTheImageByItsRotation) {
    KRFileImage image;
    CGImageRef cg = quadrants(40, 20);
    image.setCGImage(cg);
    CGImageRelease(cg);
    image.setRotation(90);
    bool drawn = false;
    auto draw = [&](CGContextRef c) {
        drawn = image.drawInCIContext(CIContext::contextWithCGContext(c, nullptr), CGRectMake(0, 0, 20, 40));
    };
    // A quarter turn counter-clockwise (y up): the top left corner goes to the bottom left.
    const std::vector<int> red = {255, 255, 0, 0}, green = {255, 0, 255, 0}, blue = {255, 0, 0, 255},
                           white = {255, 255, 255, 255}, clear = {0, 0, 0, 0};
    EXPECT_EQ(drawnPixel(draw, 5, 10), red);
    EXPECT_TRUE(drawn);
    EXPECT_EQ(drawnPixel(draw, 5, 30), green);
    EXPECT_EQ(drawnPixel(draw, 15, 10), blue);
    EXPECT_EQ(drawnPixel(draw, 15, 30), white);
    EXPECT_EQ(drawnPixel(draw, 25, 10), clear);  // only the rectangle
    // Without pixels, or without a drawing context behind the filter context, nothing is drawn.
    EXPECT_FALSE(image.drawInCIContext(CIContext::contextWithOptions(nullptr), CGRectMake(0, 0, 20, 40)));
    image.setCGImage(nullptr);
    EXPECT_EQ(drawnPixel(draw, 5, 10), clear);
    EXPECT_FALSE(drawn);
}

TEST_F(ModelTest, ExportedRowsCountFromTheTopOrWithFlipYFromTheBottom) {
    // 4 x 6 pixels: the top two rows red, the others blue.
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef context = CGBitmapContextCreate(nullptr, 4, 6, 8, 0, space, kCGImageAlphaPremultipliedFirst);
    CGColorSpaceRelease(space);
    CGContextSetRGBFillColor(context, 0, 0, 1, 1);
    CGContextFillRect(context, CGRectMake(0, 0, 4, 6));
    CGContextSetRGBFillColor(context, 1, 0, 0, 1);
    CGContextFillRect(context, CGRectMake(0, 4, 4, 2));  // drawing counts from the bottom
    CGImageRef pixels = CGBitmapContextCreateImage(context);
    CGContextRelease(context);
    KRFileImage image(KRFileInfo(mStore->root(), "out.jpg"_ns, kKRFormatJPEG));
    image.setCGImage(pixels);
    CGImageRelease(pixels);
    for (bool flipY : {false, true}) {
        ASSERT_EQ(image.exportRaster(kKRFormatJPEG, nullptr, mStore.get(), CGRectMake(0, 0, 4, 2), flipY, false), 0);
        CGImageRef written = KRImageCreateWithContentsOfFile(path("out.jpg").c_str());
        ASSERT_TRUE(written);
        EXPECT_EQ(CGImageGetHeight(written), 2u);
        uint8_t argb[4] = {};
        ASSERT_TRUE(KRImageGetPixelARGB(written, 1, 1, argb));
        if (flipY) EXPECT_GT(argb[3], argb[1]) << "the bottom rows are blue";
        else EXPECT_GT(argb[1], argb[3]) << "the top rows are red";
        CGImageRelease(written);
    }
    struct stat st;
    ASSERT_EQ(stat(path("out.jpg").c_str(), &st), 0);
    EXPECT_EQ(image.fileSize(), uint64_t(st.st_size));
}

// Views keep figures computed from image geometry for as long as the
// geometry generation stays; every way a photo's thumbnail size or turn
// can change moves it, and reading them leaves it.
TEST_F(ModelTest, EveryChangeOfImageGeometryMovesTheGenerationAndReadingLeavesIt) {
    KRPhotoInfo *photo = addPhoto(1, 100);
    auto thumbnail = [&] { return new KRFileImage(KRFileInfo(mStore->root(), "t.jpg"_ns, kKRFormatJPEG)); };
    auto install = [&](KRImage *image) {
        mStore->beginWriteTransaction();
        photo->setImage(kKRImageThumbnail, image, false, false);
        mStore->endTransaction();
    };
    install(thumbnail());
    auto *cache = new KRCacheImage();
    cache->retain();
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef context = CGBitmapContextCreate(nullptr, 4, 3, 8, 0, space, kCGImageAlphaPremultipliedFirst);
    CGColorSpaceRelease(space);
    CGImageRef pixels = CGBitmapContextCreateImage(context);
    CGContextRelease(context);
    struct Case {
        const char *what;
        std::function<void()> change;
        bool moves;
    } cases[] = {
        {"photo's thumbnail size", [&] { mStore->beginWriteTransaction(); photo->setImageSize(kKRImageThumbnail, 90, 120, false); mStore->endTransaction(); }, true},
        {"file image's own size", [&] { photo->fileImage(kKRImageThumbnail)->setSize(CGSize{120, 90}); }, true},
        {"photo's thumbnail turn", [&] { mStore->beginWriteTransaction(); photo->setImageRotation(kKRImageThumbnail, 90, false); mStore->endTransaction(); }, true},
        {"file image's own turn", [&] { photo->image(kKRImageThumbnail)->setRotation(0); }, true},
        {"image without a file: size", [&] { cache->setSize(CGSize{3, 4}); }, true},
        {"image without a file: turn", [&] { cache->setRotation(270); }, true},
        {"new pixels", [&] { cache->setCGImage(pixels); }, true},
        {"new pixels of the same size", [&] { cache->setCGImage(pixels); }, false},
        {"the same size and turn again",
         [&] {
             KRImage *image = photo->image(kKRImageThumbnail);
             image->setSize(image->size(false));
             image->setRotation(image->rotation());
         },
         false},
        {"another thumbnail in the slot", [&] { install(thumbnail()); }, true},
        {"no thumbnail", [&] { install(nullptr); }, true},
        {"a stored thumbnail", [&] { photo->storeImage(kKRImageThumbnail, thumbnail()); }, true},
        {"an image going away", [&] { auto *gone = new KRCacheImage(); gone->retain(); gone->release(); }, true},
        {"a photo going away", [&] { (new KRPhotoInfo(mStore.get(), nullptr))->release(); }, true},
        {"reading sizes and turns",
         [&] {
             (void)photo->aspectRatio(kKRImageThumbnail, false);
             (void)photo->imageRotation(kKRImageThumbnail);
             (void)photo->image(kKRImageThumbnail)->size(true);
             (void)cache->size(false);
             (void)cache->rotation();
         },
         false},
    };
    for (const Case &c : cases) {
        const uint64_t before = KRImageGeometryGeneration();
        c.change();
        EXPECT_EQ(KRImageGeometryGeneration() != before, c.moves) << c.what;
    }
    CGImageRelease(pixels);
    cache->release();
}

TEST_F(ModelTest, ReadingAnEmptyOrMissingFileGivesNil) {
    fixtures::writeBytes(path("empty.jpg"), "");
    KRFileImage empty(KRFileInfo(mStore->root(), "empty.jpg"_ns, kKRFormatJPEG));
    EXPECT_FALSE(empty.readFileData());
    KRFileImage missing(KRFileInfo(mStore->root(), "none.jpg"_ns, kKRFormatJPEG));
    EXPECT_FALSE(missing.readFileData());
    fixtures::writeBytes(path("four.jpg"), "abcd");
    KRFileImage four(KRFileInfo(mStore->root(), "four.jpg"_ns, kKRFormatJPEG));
    ASSERT_TRUE(four.readFileData());
    EXPECT_EQ(four.readFileData()->length(), 4u);
    EXPECT_FALSE(four.createJPEGImage());  // bytes, but no JPEG
    ASSERT_TRUE(fixtures::writeTinyJPEG(path("tiny.jpg"), 5, 3));
    KRFileImage tiny(KRFileInfo(mStore->root(), "tiny.jpg"_ns, kKRFormatJPEG));
    CGImageRef decoded = tiny.createJPEGImage();
    ASSERT_TRUE(decoded);
    EXPECT_EQ(CGImageGetWidth(decoded), 5u);
    EXPECT_EQ(CGImageGetHeight(decoded), 3u);
    CGImageRelease(decoded);
}

}  // namespace

namespace {

TEST_F(ModelTest, ExportFallsBackToJPEGOnlyWithoutAWriter) {
    ASSERT_TRUE(fixtures::writeTinyJPEG(path("src.jpg"), 10, 10));
    KRFileImage image(KRFileInfo(mStore->root(), "out.tif"_ns, kKRFormatTIFF));
    EXPECT_EQ(image.exportToFile(NSSTR(path("out.tif")), nullptr), -19);  // no pixels yet
    KRFileImage source(KRFileInfo(mStore->root(), "src.jpg"_ns, kKRFormatJPEG));
    source.loadAndApply(false, false, true);
    ASSERT_TRUE(source.isAvailable());
    image.setCGImage(source.cgImage());
    EXPECT_EQ(image.exportWithFallback(NSSTR(path("out.tif")), nullptr, mStore.get()), 0);
    EXPECT_EQ(image.fileInfo().format(), kKRFormatJPEG);
    EXPECT_TRUE(image.fileInfo().relativePath()->isEqualToString("out.jpg"_ns));
    EXPECT_GT(image.fileSize(), 0u);
}

}  // namespace
