// Image objects: counts, rotations, rasters, file reading.
#include "tests/model/ModelTestSupport.h"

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
