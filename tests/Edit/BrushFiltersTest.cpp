// The brush tools' filters: registration, kernels compiled once, domains,
// regions of interest and pixels worked by hand from their formulas.
#include "Edit/BrushFilters.h"

#include "platform/CoreImage/CIContext.h"
#include "platform/CoreImage/CIVector.h"
#include "platform/Foundation/NSNull.h"
#include "platform/Foundation/NSNumber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// RGBA floats (premultiplied, top row first) of the part (x, y, w, h), values unchanged.
std::vector<float> pixels(const Ref<CIImage> &image, CGRect r) {
    auto options = NSDictionary::dictionaryWithObject(NSNull::null(), kCIContextWorkingColorSpace);
    std::vector<float> out(size_t(r.size.width * r.size.height) * 4, -1);
    EXPECT_TRUE(CIContext::contextWithOptions(options)->render(image, out.data(), ptrdiff_t(16 * r.size.width), r,
                                                               kCIFormatRGBAf, nullptr));
    return out;
}

Ref<CIImage> constant(float r, float g, float b, float a, CGRect extent) {
    auto f = CIFilter::filterWithName("CIConstantColorGenerator"_ns);
    f->setValue(CIColor::colorWithRed(r, g, b, a), "inputColor"_ns);
    return f->outputImage()->imageByCroppingToRect(extent);
}

float smooth(float u) { return u * u * (3 - 2 * u); }

TEST(BrushFiltersTest, EachClassRegistersUnderItsNameAndAnyNameMakesAnInstanceOfIt) {
    Ref<CIFilter> pen = LNGaussianPenFilter::filterWithName("whatever"_ns);
    EXPECT_TRUE(kr_cast<LNGaussianPenFilter>(pen));
    EXPECT_TRUE(kr_cast<LNGaussianMagicPenFilter>(CIFilter::filterWithName("LNGaussianMagicPenFilter"_ns)) ||
                kr_cast<LNGaussianMagicPenFilter>(LNGaussianMagicPenFilter::filterWithName(nullptr)));
    EXPECT_TRUE(kr_cast<LNGaussianPenFilter>(CIFilter::filterWithName("LNGaussianPenFilter"_ns)));
    EraseBlendFilter::filterWithName(nullptr);
    BrushStrokeFilter::filterWithName(nullptr);
    struct Name {
        const char *name, *display;
        size_t inputs;
    } names[] = {{"LNGaussianPenFilter", "Gaussian Pen", 5},
                 {"LNGaussianMagicPenFilter", "Gaussian Magic Pen", 7},
                 {"EraseBlendFilter", "Erase Blend", 0},
                 {"BrushStrokeFilter", "Brush Stroke", 0}};
    for (const Name &n : names) {
        auto a = CIFilter::attributesForFilterName(NSString::stringWithUTF8String(n.name));
        ASSERT_TRUE(a) << n.name;
        EXPECT_TRUE(kr_cast<NSString>(a->objectForKey(kCIAttributeFilterDisplayName))
                        ->isEqualToString(NSString::stringWithUTF8String(n.display)));
        auto categories = kr_cast<NSArray>(a->objectForKey(kCIAttributeFilterCategories));
        ASSERT_TRUE(categories && categories->count() == 1);
        EXPECT_EQ(CIFilter::filterWithName(NSString::stringWithUTF8String(n.name))->inputKeys()->count(), n.inputs)
            << n.name;
    }
    auto radius = kr_cast<NSDictionary>(CIFilter::attributesForFilterName("LNGaussianMagicPenFilter"_ns)
                                            ->objectForKey("inputSensitivity"_ns));
    ASSERT_TRUE(radius);
    EXPECT_EQ(kr_cast<NSNumber>(radius->objectForKey(kCIAttributeDefault))->doubleValue(), 1);
    EXPECT_EQ(kr_cast<NSNumber>(radius->objectForKey(kCIAttributeMax))->doubleValue(), 20);
    pen->setDefaults();
    auto white = kr_cast<CIColor>(pen->valueForKey("inputColor0"_ns));
    ASSERT_TRUE(white);
    EXPECT_EQ(white->red(), 1);
    EXPECT_EQ(kr_cast<NSNumber>(pen->valueForKey("inputRadius"_ns))->doubleValue(), 10);
}

TEST(BrushFiltersTest, ASecondInstanceReusesTheCompiledKernel) {
    for (auto make : {&LNGaussianPenFilter::filterWithName, &LNGaussianMagicPenFilter::filterWithName,
                      &EraseBlendFilter::filterWithName, &BrushStrokeFilter::filterWithName})
        make(nullptr);
    const int32_t builds = BrushFilterKernelBuilds();
    EXPECT_EQ(builds, 4);  // once per class
    LNGaussianPenFilter::filterWithName(nullptr);
    LNGaussianMagicPenFilter::filterWithName(nullptr);
    EXPECT_EQ(BrushFilterKernelBuilds(), builds);
}

TEST(BrushFiltersTest, ThePenShadesItsSquareFromTheInsideColourToTheOutsideOne) {
    Ref<CIFilter> pen = LNGaussianPenFilter::filterWithName(nullptr);
    pen->setValue(CIVector::vectorWithX(8, 8), "inputCenter"_ns);
    pen->setValue(NSNumber::numberWithDouble(4), "inputRadius"_ns);
    pen->setValue(NSNumber::numberWithDouble(0.5), "inputSoftness"_ns);
    pen->setValue(CIColor::colorWithRed(1, 0.5, 0, 1), "inputColor0"_ns);
    pen->setValue(CIColor::colorWithRed(0, 0, 0, 0), "inputColor1"_ns);
    Ref<CIImage> dab = pen->outputImage();
    ASSERT_TRUE(dab);
    EXPECT_EQ(dab->extent(), CGRectMake(4, 4, 8, 8));
    std::vector<float> px = pixels(dab, CGRectMake(4, 4, 8, 8));
    // Pixel (7.5, 7.5): distance 0.707 / 4, inside the hard core.
    const float *core = &px[4 * (4 * 8 + 3)];  // row 4 from the top is y 7.5
    EXPECT_NEAR(core[0], 1, 1e-6);
    EXPECT_NEAR(core[1], 0.5, 1e-6);
    EXPECT_NEAR(core[3], 1, 1e-6);
    // Pixel (10.5, 7.5): d = 2.5495 / 4, u = (1 - d) / 0.5 = 0.72524.
    const float w = smooth(float((1 - std::hypot(2.5, 0.5) / 4) / 0.5));
    const float *edge = &px[4 * (4 * 8 + 6)];
    EXPECT_NEAR(edge[3], w, 1e-5);
    EXPECT_NEAR(edge[0], w * w, 1e-5);  // premultiplied: (w x 1) x w
    // Pixel (4.5, 4.5) lies outside the disc.
    EXPECT_NEAR(px[4 * (7 * 8 + 0) + 3], 0, 1e-6);
    // A zero radius makes an empty square and passes infinite reciprocals.
    pen->setValue(NSNumber::numberWithDouble(0), "inputRadius"_ns);
    Ref<CIImage> none = pen->outputImage();
    EXPECT_TRUE(!none || CGRectIsEmpty(none->extent()));
}

TEST(BrushFiltersTest, TheMagicPenSamplePointPicksItsKernelAndRegion) {
    auto magic = kr_cast<LNGaussianMagicPenFilter>(LNGaussianMagicPenFilter::filterWithName(nullptr));
    ASSERT_TRUE(magic);
    magic->setDefaults();
    EXPECT_TRUE(magic->hasSamplePoint());  // the default (0, 0) counts as set
    const CGRect dest = CGRectMake(10, 10, 4, 4);
    EXPECT_EQ(magic->regionOf(0, dest), CGRectMake(-1, -1, 15, 15));
    magic->setValue(CIVector::vectorWithX(-1, 5), "inputSamplePoint"_ns);
    EXPECT_FALSE(magic->hasSamplePoint());
    EXPECT_EQ(magic->regionOf(0, dest), dest);

    // Left half grey 64 / 255, right half white (opaque bytes); the dab covers both.
    std::vector<uint8_t> argb(16 * 16 * 4, 255);
    for (size_t row = 0; row < 16; ++row)
        for (size_t col = 0; col < 8; ++col)
            for (int c = 1; c < 4; ++c) argb[4 * (row * 16 + col) + size_t(c)] = 64;
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef ctx = CGBitmapContextCreate(argb.data(), 16, 16, 8, 64, space, kCGImageAlphaPremultipliedFirst);
    CGImageRef cg = CGBitmapContextCreateImage(ctx);
    Ref<CIImage> image = CIImage::imageWithCGImage(cg);
    CGImageRelease(cg);
    CGContextRelease(ctx);
    CGColorSpaceRelease(space);
    magic->setValue(image, kCIInputImageKey);
    magic->setValue(CIVector::vectorWithX(8, 8), "inputCenter"_ns);
    magic->setValue(NSNumber::numberWithDouble(8), "inputRadius"_ns);
    magic->setValue(NSNumber::numberWithDouble(1), "inputSoftness"_ns);
    magic->setValue(NSNumber::numberWithDouble(2), "inputSensitivity"_ns);
    magic->setValue(CIColor::colorWithRed(1, 1, 1, 1), "inputColor0"_ns);
    magic->setValue(CIColor::colorWithRed(0, 0, 0, 1), "inputColor1"_ns);
    std::vector<float> px = pixels(magic->outputImage(), CGRectMake(8, 7, 1, 1));  // (8.5, 7.5), white
    const float w = smooth(float(1 - std::hypot(0.5, 0.5) / 8));
    EXPECT_NEAR(px[0], w, 1e-5);  // luma 1: w x 1^2
    // Sampled at the white half: the white pixel keeps its full weight.
    magic->setValue(CIVector::vectorWithX(12, 8), "inputSamplePoint"_ns);
    px = pixels(magic->outputImage(), CGRectMake(8, 7, 1, 1));
    EXPECT_NEAR(px[0], w, 1e-5);
    // A grey pixel (7.5, 7.5) lies (1 - 64 / 255) sqrt(3) from the white sample.
    px = pixels(magic->outputImage(), CGRectMake(7, 7, 1, 1));
    EXPECT_NEAR(px[0], w * std::exp(-2 * (1 - 64 / 255.0) * std::sqrt(3.0)), 1e-5);
    // Without a sample point the grey pixel is weighted by its luma squared.
    magic->setValue(CIVector::vectorWithX(-1, -1), "inputSamplePoint"_ns);
    px = pixels(magic->outputImage(), CGRectMake(7, 7, 1, 1));
    EXPECT_NEAR(px[0], w * std::pow(64 / 255.0, 2), 1e-5);
}

TEST(BrushFiltersTest, EraseBlendAndBrushStroke) {
    Ref<CIFilter> erase = EraseBlendFilter::filterWithName(nullptr);
    erase->setValue(constant(0.25f, 0.5f, 1, 1, CGRectMake(0, 0, 4, 4)), "inputBackgroundImage"_ns);
    erase->setValue(constant(0, 0, 0, 0.25f, CGRectMake(2, 2, 4, 4)), kCIInputImageKey);
    Ref<CIImage> erased = erase->outputImage();
    ASSERT_TRUE(erased);
    EXPECT_EQ(erased->extent(), CGRectMake(0, 0, 6, 6));
    std::vector<float> px = pixels(erased, CGRectMake(3, 3, 1, 1));
    EXPECT_NEAR(px[2], 0.75, 1e-6);  // 1 x (1 - 0.25)
    EXPECT_NEAR(px[3], 0.75, 1e-6);
    px = pixels(erased, CGRectMake(0, 0, 1, 1));  // the background alone
    EXPECT_NEAR(px[1], 0.5, 1e-6);

    Ref<CIFilter> stroke = BrushStrokeFilter::filterWithName(nullptr);
    stroke->setValue(constant(0.5f, 0, 1, 0.5f, CGRectMake(0, 0, 2, 2)), kCIInputImageKey);
    stroke->setValue(NSNumber::numberWithDouble(0.2), "inputLowColor"_ns);
    stroke->setValue(NSNumber::numberWithDouble(0.6), "inputHighColor"_ns);
    Ref<CIImage> mapped = stroke->outputImage();
    ASSERT_TRUE(mapped);
    EXPECT_EQ(mapped->extent(), CGRectMake(0, 0, 2, 2));
    px = pixels(mapped, CGRectMake(0, 0, 1, 1));
    // Straight (0.5, 0, 1) at alpha 0.5 -> (0.4, 0.2, 0.6), premultiplied.
    EXPECT_NEAR(px[0], 0.2, 1e-6);
    EXPECT_NEAR(px[1], 0.1, 1e-6);
    EXPECT_NEAR(px[2], 0.3, 1e-6);
    EXPECT_NEAR(px[3], 0.5, 1e-6);
}

}  // namespace
