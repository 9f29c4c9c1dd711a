// The 16-bit TIFF writer of file images and photos, read back by outside readers.
#include "tests/model/ModelTestSupport.h"
#include "tests/platform/CoreImage/OracleSupport.h"
#include "tests/platform/ImageIO/TIFFOracle.h"

#include "platform/Foundation/NSValue.h"
#include "platform/ImageIO/CGImageProperties.h"

#include <sys/stat.h>

namespace {

// Metadata that hands the writer fixed properties (the camera make given).
class PropertiesMetadata : public KRImageMetadata {
public:
    explicit PropertiesMetadata(const char *make = "Kestro Camera") : mMake(NSString::stringWithUTF8String(make)) {}
    Ref<NSDictionary> getImageIOEXIFDictionary() const override {
        auto tiff = NSDictionary::dictionaryWithObject(mMake, kCGImagePropertyTIFFMake);
        auto gps = NSDictionary::dictionaryWithObject("S"_ns, kCGImagePropertyGPSLatitudeRef);
        auto all = NSMutableDictionary::dictionary();
        all->setObject(tiff, kCGImagePropertyTIFFDictionary);
        all->setObject(gps, kCGImagePropertyGPSDictionary);
        return all;
    }

private:
    Ref<NSString> mMake;
};

class SixteenBitTIFFTest : public ModelTest {
protected:
    // A 6 x 4 opaque image whose samples are i x 900 / 65535: exact at 16 bits.
    Ref<CIImage> rampImage() {
        std::vector<float> px(6 * 4 * 4);
        for (size_t i = 0; i < 24; ++i)
            for (size_t k = 0; k < 3; ++k) px[4 * i + k] = float(double((i * 3 + k) * 900) / 65535.0);
        for (size_t i = 0; i < 24; ++i) px[4 * i + 3] = 1;
        return CIImage::imageWithBitmapData(NSData::dataWithBytes(px.data(), px.size() * 4), 6 * 16,
                                            CGSizeMake(6, 4), kCIFormatRGBAf, nullptr);
    }
    static std::vector<uint16_t> rampSamples() {
        std::vector<uint16_t> s(6 * 4 * 3);
        for (size_t i = 0; i < s.size(); ++i) s[i] = uint16_t(i * 900);
        return s;
    }
    Ref<CIContext> mContext = ci_oracle::nullWorkingSpaceContext();
    CGColorSpaceRef mSRGB = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
    void TearDown() override {
        CGColorSpaceRelease(mSRGB);
        ModelTest::TearDown();
    }
};

TEST_F(SixteenBitTIFFTest, TheFileBecomesALZWTIFFOnlyOnceItIsComplete) {
    ASSERT_TRUE(fixtures::writeTinyJPEG(path("mod.jpg"), 6, 4));
    KRFileImage image(KRFileInfo(mStore->root(), "mod.jpg"_ns, kKRFormatJPEG));
    auto metadata = makeRef<PropertiesMetadata>();
    ASSERT_EQ(image.writeTIFFFile(mContext, rampImage(), mSRGB, 6, 4, metadata, mStore.get()), 0);
    EXPECT_EQ(image.fileInfo().format(), kKRFormatTIFF);
    EXPECT_EQ(image.fileInfo().relativePath()->UTF8String(), "mod.tif");
    struct stat st;
    EXPECT_NE(stat(path("mod.jpg").c_str(), &st), 0);  // the old file of the other name is gone
    ASSERT_EQ(stat(path("mod.tif").c_str(), &st), 0);
    EXPECT_EQ(image.fileSize(), uint64_t(st.st_size));
    tiff_oracle::Facts f = tiff_oracle::read(path("mod.tif"));
    EXPECT_EQ(f["bits"], "16");
    EXPECT_EQ(f.number("compression"), 5);
    EXPECT_EQ(f.number("orientation"), 1);
    EXPECT_EQ(f.samples, rampSamples());
    EXPECT_TRUE(tiff_oracle::sameProfile(f.icc, KRColorSpaceCopyICCProfile(mSRGB)));
    EXPECT_EQ(f["Exif.Image.Make"], "Kestro Camera");
    EXPECT_EQ(f["Exif.GPSInfo.GPSLatitudeRef"], "S");
    ASSERT_TRUE(image.cgImage());  // the written pixels are the image's
    EXPECT_EQ(CGImageGetBitsPerComponent(image.cgImage()), 16u);
    // Written again: the same name, the file replaced.
    ASSERT_EQ(image.writeSixteenBitTIFF(mContext, rampImage(), mSRGB, 6, 4, nullptr, mStore.get()), 0);
    EXPECT_EQ(image.fileInfo().relativePath()->UTF8String(), "mod.tif");
    EXPECT_EQ(tiff_oracle::read(path("mod.tif")).number("compression"), 1);  // no TIFF properties: no compression
}

TEST_F(SixteenBitTIFFTest, AFailedWriteKeepsFileAndRecord) {
    ASSERT_TRUE(fixtures::writeBytes(path("blocked"), "not a folder"));
    KRFileImage image(KRFileInfo(mStore->root(), "blocked/mod.jpg"_ns, kKRFormatJPEG));
    EXPECT_NE(image.writeTIFFFile(mContext, rampImage(), mSRGB, 6, 4, nullptr, mStore.get()), 0);
    EXPECT_EQ(image.fileInfo().format(), kKRFormatJPEG);
    EXPECT_EQ(image.fileInfo().relativePath()->UTF8String(), "blocked/mod.jpg");
    EXPECT_FALSE(image.cgImage());
    ASSERT_TRUE(fixtures::writeTinyJPEG(path("keep.jpg"), 6, 4));
    KRFileImage keep(KRFileInfo(mStore->root(), "keep.jpg"_ns, kKRFormatJPEG));
    EXPECT_NE(keep.writeTIFFFile(mContext, rampImage(), mSRGB, 0, 4, nullptr, mStore.get()), 0);  // nothing to render
    EXPECT_NE(keep.writeTIFFFile(mContext, rampImage(), mSRGB, 1u << 15, 1u << 15, nullptr, mStore.get()), 0);
    struct stat st;
    EXPECT_EQ(stat(path("keep.jpg").c_str(), &st), 0);
    EXPECT_NE(stat(path("keep.tif").c_str(), &st), 0);
}

TEST_F(SixteenBitTIFFTest, APhotoWritesItsCurrentImageAndStampsTheDate) {
    ASSERT_TRUE(fixtures::writeTinyJPEG(path("cur.jpg"), 6, 4));
    KRPhotoInfo *p = addPhoto(3, 100, 1);
    mStore->beginWriteTransaction();
    p->setImage(kKRImageCurrent, new KRFileImage(KRFileInfo(mStore->root(), "cur.jpg"_ns, kKRFormatJPEG)), false,
                false);
    p->setImage(kKRImageOther, new KRFileImage(KRFileInfo(mStore->root(), "cur.jpg"_ns, kKRFormatJPEG)), false, false);
    KRPhotoInfo::flushPendingChanges(p, false);
    p->fileImage(kKRImageCurrent)->setUserData(makeRef<PropertiesMetadata>());
    clearMessages();
    ASSERT_EQ(p->writeSixteenBitImageFile(mContext, rampImage(), mSRGB, 6, 4), 0);
    mStore->endTransaction();
    EXPECT_EQ(p->currentImageFormat(), kKRFormatTIFF);
    EXPECT_EQ(p->fileImage(kKRImageOther)->fileInfo().relativePath()->UTF8String(), "cur.tif");
    EXPECT_EQ(tiff_oracle::read(path("cur.tif"))["Exif.Image.Make"], "Kestro Camera");
    bool dated = false;
    for (const auto &m : messages()) dated = dated || (m.object == p && (m.mask & 4096));
    EXPECT_TRUE(dated);
    // The edited record attached to the image wins over what the decoder read.
    p->fileImage(kKRImageCurrent)->setAttachedObject(makeRef<PropertiesMetadata>("Edited Make"));
    mStore->beginWriteTransaction();
    ASSERT_EQ(p->writeSixteenBitImageFile(mContext, rampImage(), mSRGB, 6, 4), 0);
    mStore->endTransaction();
    EXPECT_EQ(tiff_oracle::read(path("cur.tif"))["Exif.Image.Make"], "Edited Make");
    KRPhotoInfo *none = addPhoto(4, 100);
    EXPECT_EQ(none->writeSixteenBitImageFile(mContext, rampImage(), mSRGB, 6, 4), -50);
}

}  // namespace
