// Edit filters: the values their levels and sliders give (hand values of the
// formulas), and the program's own filters against numpy
// (tests/Edit/edit_oracle.py); the straighten step against OpenCV.
#include "Edit/EditEffectFilters.h"
#include "Edit/EditGeometryFilters.h"
#include "Edit/EditSliderFilters.h"
#include "Edit/ImagePlanes.h"
#include "Utils/StringUtil.h"
#include "platform/Graphics/NSAffineTransform.h"
#include "tests/platform/CoreImage/OracleSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using ci_oracle::imageOf;
using ci_oracle::Raster;
using ci_oracle::read;

const std::string& editOracle() {
    static std::string d = ci_oracle::run("/tests/Edit/edit_oracle.py", "edit-oracle-");
    return d;
}

const std::string& layerOracle() {
    static std::string d = ci_oracle::run("/tests/platform/CoreImage/oracle.py", "edit-layer-oracle-");
    return d;
}

Ref<CIContext> nullContext() { return ci_oracle::nullWorkingSpaceContext(); }

double maxDifference(const Ref<CIImage>& image, const Raster& expected) {
    std::vector<float> px(expected.px.size());
    EXPECT_TRUE(nullContext()->render(image, px.data(), expected.w * 16,
                                      CGRectMake(0, 0, CGFloat(expected.w), CGFloat(expected.h)), kCIFormatRGBAf,
                                      nullptr));
    double m = 0;
    for (size_t i = 0; i < px.size(); ++i) m = std::max(m, std::fabs(double(px[i]) - double(expected.px[i])));
    return m;
}

double inputNumber(const Ref<CIFilter>& f, const char* key) {
    auto n = f ? kr_cast<NSNumber>(f->valueForKey(NSString::stringWithUTF8String(key))) : nullptr;
    EXPECT_TRUE(n) << key;
    return n ? n->doubleValue() : NAN;
}

Ref<CIImage> through(const char* name, std::vector<std::pair<const char*, id>> inputs, const Ref<CIImage>& image) {
    EditFilter::loadQuartzAndCustomFilters();
    Ref<CIFilter> f = CIFilter::filterWithName(NSString::stringWithUTF8String(name));
    EXPECT_TRUE(f) << name;
    f->setDefaults();
    f->setValue(image, kCIInputImageKey);
    for (auto& [key, value] : inputs) f->setValue(value, NSString::stringWithUTF8String(key));
    return f->outputImage();
}

id num(double v) { return NSNumber::numberWithDouble(v); }

class FakeHost : public EditFilterHost {
public:
    explicit FakeHost(float ratio) : mRatio(ratio) {}
    float currentSharpnessRatio() const override { return mRatio; }
    Ref<CIImage> setBlur(bool full) override {
        blurs.push_back(full);
        return nullptr;
    }
    std::vector<bool> blurs;

private:
    float mRatio;
};

} // namespace

TEST(EditFilterTest, OwnFiltersMatchTheOracle) {
    Ref<CIImage> in = imageOf(read(layerOracle(), "input"));
    struct Case {
        const char* filter;
        std::vector<std::pair<const char*, id>> inputs;
        const char* expected;
    } cases[] = {
        {"KestroSaturation", {{"inputSaturation", num(0.3)}}, "saturation"},
        {"KestroSaturation", {{"inputSaturation", num(-0.4)}, {"inputAlgorithm", num(1)}}, "saturation_mean"},
        {"KestroColorCorrection", {{"inputPower", num(0.6)}}, "temperature"},
        {"KestroTintCorrection", {{"inputPower", num(-0.45)}}, "tint"},
        {"KestroBlackAndWhitePoints", {{"inputBlack", num(0.05)}, {"inputWhite", num(0.95)}}, "levels"},
        {"KestroApplyEnhance2",
         {{"inputBlackPoint", CIVector::vectorWithX(0.1, 0, 0.05)}, {"inputWhitePoint", CIVector::vectorWithX(0.9, 1, 0.8)},
          {"inputMidPoint", CIVector::vectorWithX(0.4, 0.4, 0.4)}, {"inputMid2", CIVector::vectorWithX(0.5, 0.6, 0.3)}},
         "enhance"},
        {"KestroLighting", {{"inputPower", num(0.4)}}, "lighting1"},
        {"KestroLighting", {{"inputPower", num(0.4)}, {"inputAlgorithm", num(0)}}, "lighting0"},
        {"KestroBrightnessContrast",
         {{"inputContrast", num(0.3)}, {"inputBrightness", num(0.05)}, {"inputMean", num(0.4)}},
         "contrast"},
        {"KestroBlackAndWhite", {}, "bw"},
        {"KestroSepia", {{"inputIntensity", num(0.7)}}, "sepia"},
        {"LNVibranceFilter", {{"inputAmount", num(0.5)}}, "vibrance"},
        {"EffectsFilter01", {{"inputIntensity", num(0.8)}, {"inputColor", CIColor::colorWithRed(1, 1, 1, 1)}}, "matte"},
        {"KestroDefinitionFilter", {{"inputIntensity", num(0.5)}, {"inputRadius", num(3)}}, "definition"},
        {"ProSharpenFilter", {{"inputEdgeScale", num(0.8)}}, "sharpen"},
        {"BilateralFilter", {{"inputRadius", num(1.5)}}, "bilateral"},
        {"LNShadowHighlightFilter",
         {{"inputShadowAmount", num(0.6)}, {"inputHighlightAmount", num(0.4)}, {"inputRadius", num(3)}},
         "shadows"},
        {"EffectsFilter05",
         {{"inputWts", through("CIGaussianBlur", {{"inputRadius", num(2)}}, in)}, {"inputIntensity", num(1)}},
         "edgeblur"},
    };
    for (const Case& c : cases)
        EXPECT_LE(maxDifference(through(c.filter, c.inputs, in), read(editOracle(), c.expected)), 1e-4) << c.expected;
}

// Levels and the sharpening mask to the bit against their formulas written
// out on the layer's own renders of their inputs (the blur for the mask),
// limits that cut and limits that do not.
TEST(EditFilterTest, LevelsAndSharpeningAreTheirFormulasToTheBit) {
    Raster raw = read(layerOracle(), "input");
    Ref<CIImage> in = imageOf(raw);
    auto render = [&](const Ref<CIImage>& image) {
        std::vector<float> px(raw.px.size());
        EXPECT_TRUE(nullContext()->render(image, px.data(), raw.w * 16, CGRectMake(0, 0, CGFloat(raw.w), CGFloat(raw.h)),
                                          kCIFormatRGBAf, nullptr));
        return px;
    };
    auto same = [](const std::vector<float>& got, const std::vector<float>& want) {
        return got.size() == want.size() && std::memcmp(got.data(), want.data(), got.size() * sizeof(float)) == 0;
    };
    const std::vector<float> blurred = render(through("CIGaussianBlur", {{"inputRadius", num(1.13)}}, in));
    for (double limit : {0.69, 0.01, 1e9}) {
        std::vector<float> want = raw.px;
        const float amount = 0.8f, l = float(limit);
        for (size_t i = 0; i < want.size(); ++i)
            if (i % 4 != 3) want[i] += amount * std::clamp(want[i] - blurred[i], -l, l);
        EXPECT_TRUE(same(render(through("ProSharpenFilter", {{"inputEdgeScale", num(0.8)}, {"inputFalloff", num(limit)}}, in)),
                         want))
            << limit;
    }
    for (auto [black, white] : {std::pair{0.05, 0.95}, std::pair{0.2, 0.3}, std::pair{-0.1, 1.4}}) {
        std::vector<float> want = raw.px;
        const float b = float(black), span = std::max(float(white) - b, 1e-6f);
        for (size_t i = 0; i < want.size(); i += 4) {
            float a = want[i + 3], k = a != 0 ? 1.0f / a : 0.0f;
            for (size_t j = 0; j < 3; ++j) want[i + j] = (want[i + j] * k - b) / span * a;
        }
        EXPECT_TRUE(same(render(through("KestroBlackAndWhitePoints", {{"inputBlack", num(black)}, {"inputWhite", num(white)}}, in)),
                         want))
            << black << " " << white;
    }
}

TEST(EditFilterTest, OwnFiltersAtNeutralAreTheIdentity) {
    Raster raw = read(layerOracle(), "input");
    Ref<CIImage> in = imageOf(raw);
    for (const char* name : {"ShadowHighlight", "KestroSaturation", "KestroColorCorrection", "KestroTintCorrection",
                             "KestroBlackAndWhitePoints", "KestroLighting", "KestroBrightnessContrast",
                             "LNVibranceFilter", "KestroDefinitionFilter", "ProSharpenFilter", "KestroApplyEnhance2"})
        EXPECT_LE(maxDifference(through(name, {}, in), raw), 1e-6) << name;
    EXPECT_LE(maxDifference(through("KestroSepia", {{"inputIntensity", num(0)}}, in), raw), 1e-6);
    EXPECT_LE(maxDifference(through("EffectsFilter01", {{"inputIntensity", num(0)}}, in), raw), 1e-6);
    EXPECT_LE(maxDifference(through("EffectsFilter05", {{"inputIntensity", num(0)}}, in), raw), 1e-6);
    EXPECT_LE(maxDifference(through("BilateralFilter", {{"inputRadius", num(0)}}, in), raw), 1e-6);
}

TEST(EditFilterTest, OneClickLevelsGiveTheirValues) {
    auto antique = AntiqueFilter::antiqueFilter();
    EXPECT_FLOAT_EQ(antique->saturation(), -0.4f);
    EXPECT_FLOAT_EQ(antique->temperature(), 0.7f);
    EXPECT_FLOAT_EQ(antique->whitePoint(), 0.96f);
    antique->setLevel(3);
    EXPECT_FLOAT_EQ(antique->saturation(), -0.6f);
    EXPECT_FLOAT_EQ(antique->temperature(), 0.9f);
    EXPECT_FLOAT_EQ(antique->whitePoint(), 0.9f);
    EXPECT_FALSE(antique->filter());
    auto boost = BoostFilter::boostFilter();
    EXPECT_FLOAT_EQ(boost->saturation(), 0.1f);
    EXPECT_FLOAT_EQ(boost->temperature(), 0.15f);
    EXPECT_FLOAT_EQ(boost->blackPoint(), 0.03f);
    boost->setLevel(2);
    EXPECT_FLOAT_EQ(boost->saturation(), 0.2f);
    EXPECT_FLOAT_EQ(boost->temperature(), 0.25f);
    EXPECT_FLOAT_EQ(boost->blackPoint(), 0.06f);
    auto fade = FadeFilter::fadeFilter();
    EXPECT_FLOAT_EQ(fade->saturation(), -0.1f);
    EXPECT_FLOAT_EQ(fade->temperature(), -0.075f);
    EXPECT_FLOAT_EQ(fade->exposure(), 0.2f);
    fade->setLevel(2);
    EXPECT_FLOAT_EQ(fade->saturation(), -0.2f);
    EXPECT_FLOAT_EQ(fade->temperature(), -0.125f);
    EXPECT_FLOAT_EQ(fade->exposure(), 0.4f);
    // Each effect's third step is its own named filter holding the value.
    struct Third {
        Ref<CIFilter> filter;
        const char *name, *key;
        double value;
    };
    for (const Third& t : {Third{antique->blackAndWhitePointFilter(), "KestroBlackAndWhitePoints", "inputWhite", 0.9},
                           Third{antique->blackAndWhitePointFilter(), "KestroBlackAndWhitePoints", "inputBlack", 0},
                           Third{boost->blackAndWhitePointFilter(), "KestroBlackAndWhitePoints", "inputBlack", 0.06},
                           Third{boost->blackAndWhitePointFilter(), "KestroBlackAndWhitePoints", "inputWhite", 1},
                           Third{fade->exposureFilter(), "KestroLighting", "inputPower", 0.4},
                           Third{fade->exposureFilter(), "KestroLighting", "inputAlgorithm", 1}}) {
        ASSERT_TRUE(t.filter) << t.name;
        EXPECT_EQ(t.filter->name()->UTF8String(), t.name);
        EXPECT_NEAR(inputNumber(t.filter, t.key), t.value, 1e-6) << t.name << " " << t.key;
    }
    EXPECT_NE(antique->blackAndWhitePointFilter(), boost->blackAndWhitePointFilter());
    auto vignette = VignetteBlackFilter::vignetteBlackFilter();
    vignette->setLevel(3);
    EXPECT_FLOAT_EQ(vignette->intensity(), vignette->defaultIntensity() + 2);
    EXPECT_FLOAT_EQ(vignette->defaultIntensity(), 0.5f);
    EXPECT_DOUBLE_EQ(inputNumber(vignette->filter(), "inputIntensity"), 2.5);
    auto edge = EdgeBlurFilter::edgeBlurFilter();
    EXPECT_FLOAT_EQ(edge->intensity(), 1.0f);
    edge->setLevel(1);
    EXPECT_FLOAT_EQ(edge->intensity(), 0.0f);
    FakeHost host(1);
    edge->fullVersion(&host);
    edge->smallVersion(&host);
    EXPECT_EQ(host.blurs, (std::vector<bool>{true, false}));
    std::vector<Ref<HUDOneClickFilter>> all = {antique, boost, fade, vignette, edge,
                                               VignetteWhiteFilter::vignetteWhiteFilter(),
                                               SepiaFilter::sepiaFilter(), BlackAndWhiteFilter::blackAndWhiteFilter()};
    for (auto& f : all) {
        f->setLevel(4);
        f->resetValues();
        EXPECT_EQ(f->level(), 1) << f->className()->UTF8String();
    }
    EXPECT_FLOAT_EQ(antique->whitePoint(), 0.96f);
}

TEST(EditFilterTest, OneClickValuesReachTheirFilters) {
    // antique level 3 through its three steps equals the three formulas composed
    Raster raw = read(layerOracle(), "input");
    Ref<CIImage> in = imageOf(raw);
    auto antique = AntiqueFilter::antiqueFilter();
    antique->setLevel(3);
    Ref<CIImage> expected = through(
        "KestroBlackAndWhitePoints", {{"inputWhite", num(0.9)}},
        through("KestroColorCorrection", {{"inputPower", num(0.9)}}, through("KestroSaturation", {{"inputSaturation", num(-0.6)}}, in)));
    std::vector<float> want(raw.px.size());
    ASSERT_TRUE(nullContext()->render(expected, want.data(), 64 * 16, CGRectMake(0, 0, 64, 48), kCIFormatRGBAf, nullptr));
    EXPECT_LE(maxDifference(antique->chainWithImage(in), Raster{64, 48, want}), 1e-6);
}

TEST(EditFilterTest, SliderValuesAndScaledRadii) {
    EXPECT_DOUBLE_EQ(inputNumber([] { auto f = SaturationFilter::saturationFilterV2(); f->setSaturation(0); return f->filter(); }(), "inputSaturation"), 1.0);
    auto v1 = SaturationFilter::saturationFilter();
    v1->setSaturation(0);
    EXPECT_DOUBLE_EQ(inputNumber(v1->filter(), "inputSaturation"), 0.0);
    EXPECT_EQ(v1->version(), 1.0f);
    EXPECT_EQ(SaturationFilter::saturationFilterV2()->version(), 2.0f);
    auto temperature = ColorCorrectionFilter::colorCorrectionFilter();
    temperature->setCorrection(0.4f);
    EXPECT_NEAR(inputNumber(temperature->filter(), "inputPower"), 0.6, 1e-6);
    auto noise = NoiseFilter::noiseFilter();
    noise->setNoiseLevel(0.05f);
    EXPECT_NEAR(inputNumber(noise->filter(), "inputRadius"), 0.1, 1e-6);
    EXPECT_NEAR(inputNumber(noise->filter(), "inputEdgeDetail"), 2.0, 1e-6);
    noise->setNoiseLevel(0.3f);
    FakeHost quarter(0.25f);
    noise->smallVersion(&quarter);
    EXPECT_NEAR(inputNumber(noise->filter(), "inputRadius"), 0.075, 1e-6);
    noise->fullVersion(&quarter);
    EXPECT_NEAR(inputNumber(noise->filter(), "inputRadius"), 0.3, 1e-6);
    auto definition = DefinitionFilter::definitionFilter();
    struct { NSSize size; double radius; } sizes[] = {{{1500, 1000}, 16.6667}, {{6000, 4000}, 50}, {{0, 0}, 0}};
    for (auto& s : sizes) {
        definition->setScaledSize(s.size, s.size);
        EXPECT_NEAR(inputNumber(definition->filter(), "inputRadius"), s.radius, 1e-3);
    }
    auto sharp = SharpnessFilter::KestroUnsharpMaskFilter();
    sharp->setSharpness(0.8f);
    sharp->smallBookVersion(0.5f);
    EXPECT_NEAR(inputNumber(sharp->filter(), "inputEdgeScale"), 0.4, 1e-6);
    sharp->smallVersion(&quarter);
    EXPECT_NEAR(inputNumber(sharp->filter(), "inputEdgeScale"), 0.2, 1e-6);
    EXPECT_NEAR(inputNumber(sharp->filter(), "inputFalloff"), 0.69, 1e-6);
    EXPECT_NEAR(inputNumber(sharp->filter(), "inputSharpness"), 1.13, 1e-6);
    auto levels = BlackAndWhitePointsFilter::blackAndWhitePointsFilter();
    levels->setBlackPoint(0, 1, 0.5f);
    EXPECT_DOUBLE_EQ(inputNumber(levels->gammaFilter()->filter(), "inputPower"), 1.0);
    levels->setBlackPoint(0.05f, 0.95f, 0.75f);
    EXPECT_DOUBLE_EQ(inputNumber(levels->gammaFilter()->filter(), "inputPower"), 1.25);
    EXPECT_NEAR(inputNumber(levels->filter(), "inputBlack"), 0.05, 1e-6);
    // a sharpened image keeps the input's extent
    Ref<CIImage> in = imageOf(read(layerOracle(), "input"));
    EXPECT_TRUE(CGRectEqualToRect(sharp->chainWithImage(in)->extent(), CGRectMake(0, 0, 64, 48)));
}

TEST(EditFilterTest, ShadowHighlightRadiiFollowTheRenderedSize) {
    auto v2 = HighlightShadow::highlightShadowFilterV2();
    EXPECT_EQ(v2->version(), 2.0f);
    EXPECT_DOUBLE_EQ(inputNumber(v2->filter(), "inputVersion"), 1.0);  // no low-end graphics here
    EXPECT_DOUBLE_EQ(inputNumber(v2->filter(), "inputHighlightTonalWidth"), 40);
    v2->setScaledSize(NSMakeSize(800, 600), NSMakeSize(3200, 2400));
    EXPECT_DOUBLE_EQ(inputNumber(v2->filter(), "inputRadius"), 50);
    FakeHost quarter(0.25f);
    v2->smallVersion(&quarter);  // version 2 keeps its scaled radius
    EXPECT_DOUBLE_EQ(inputNumber(v2->filter(), "inputRadius"), 50);
    auto v1 = HighlightShadow::highlightShadowFilter();
    EXPECT_DOUBLE_EQ(inputNumber(v1->filter(), "inputHighlightTonalWidth"), 50);
    EXPECT_NEAR(inputNumber(v1->filter(), "inputBlackClip"), 0.01, 1e-9);
    v1->setScaledSize(NSMakeSize(800, 600), NSMakeSize(3200, 2400));
    EXPECT_DOUBLE_EQ(inputNumber(v1->filter(), "inputRadius"), 10);
    v1->smallVersion(&quarter);
    EXPECT_DOUBLE_EQ(inputNumber(v1->filter(), "inputRadius"), 2.5);
    v1->fullVersion(&quarter);
    EXPECT_DOUBLE_EQ(inputNumber(v1->filter(), "inputRadius"), 10);
    v1->setShadowValue(0.5f);
    Ref<CIImage> in = imageOf(read(layerOracle(), "input"));
    EXPECT_TRUE(CGRectEqualToRect(v1->chainWithImage(in)->extent(), CGRectMake(0, 0, 64, 48)));
}

TEST(EditFilterTest, OrdersNamesAndAnswers) {
    struct Case {
        Ref<EditFilter> f;
        int32_t order;
        const char* undoKey;
        bool rebuild, normal, oneTime, scales;
    } cases[] = {
        {ExposureFilter::exposureFilter(), 20, "CommandExposure", true, true, true, true},
        {GammaFilter::gammaFilter(), 20, "CommandAdjustLighting", false, true, true, true},
        {ContrastFilter::contrastFilter(), 6, "CommandBrightnessContrast", true, true, true, true},
        {SharpnessFilter::KestroUnsharpMaskFilter(), 21, "CommandSharpen", true, true, true, false},
        {NoiseFilter::noiseFilter(), 21, "CommandNoise", true, true, true, false},
        {RotationEditFilter::rotationFilter(), 1, "CommandStraightenImage", true, false, true, false},
        {CropEditFilter::cropFilter(), 2, "CommandCropImage", true, true, false, false},
        {AntiqueFilter::antiqueFilter(), 19, "CommandAntique", true, true, true, false},
        {EdgeBlurFilter::edgeBlurFilter(), 3, "CommandEdgeBlur", true, true, true, false},
        {VignetteWhiteFilter::vignetteWhiteFilter(), 22, "CommandMatte", true, true, true, false},
        {SaturationFilter::saturationFilter(), 12, "CommandSaturation", true, true, true, true},
        {HighlightShadow::highlightShadowFilter(), 4, "CommandHighlightsAndShadows", true, true, true, false},
    };
    for (const Case& c : cases) {
        std::string name = c.f->className()->UTF8String();
        EXPECT_EQ(c.f->filterOrder(), c.order) << name;
        EXPECT_TRUE(c.f->name()->isEqual(StringUtil::localizedString(NSString::stringWithUTF8String(c.undoKey)))) << name;
        EXPECT_EQ(c.f->canRebuildAfterUsing(), c.rebuild) << name;
        EXPECT_EQ(c.f->chainNormallyForCommit(), c.normal) << name;
        EXPECT_EQ(c.f->oneTimeFilter(), c.oneTime) << name;
        EXPECT_EQ(c.f->filterScales(), c.scales) << name;
    }
}

TEST(EditFilterTest, RotationTurnsAboutTheCentreIntoTheOrigin) {
    auto rotation = RotationEditFilter::rotationFilter();
    auto transformOf = [&] {
        return kr_cast<NSAffineTransform>(rotation->filter()->valueForKey("inputTransform"_ns));
    };
    rotation->setRotation(30);  // no size yet: the final move is nothing
    NSPoint origin = transformOf()->transformPoint(NSMakePoint(0, 0));
    EXPECT_NEAR(origin.x, 0, 1e-4);
    EXPECT_NEAR(origin.y, 0, 1e-4);
    rotation->setTransformWidth(400, 300, 0);
    NSAffineTransformStruct identity = transformOf()->transformStruct();
    EXPECT_NEAR(identity.m11, 1, 1e-6);
    EXPECT_NEAR(identity.m12, 0, 1e-6);
    EXPECT_NEAR(identity.tX, 0, 1e-4);
    EXPECT_NEAR(identity.tY, 0, 1e-4);
    rotation->setRotation(180);
    NSPoint far = transformOf()->transformPoint(NSMakePoint(0, 0));
    EXPECT_NEAR(far.x, 400, 1e-3);
    EXPECT_NEAR(far.y, 300, 1e-3);
    rotation->setRotation(90);
    Raster blank{400, 300, std::vector<float>(400 * 300 * 4, 1.0f)};
    CGRect e = rotation->chainWithImage(imageOf(blank))->extent();
    EXPECT_NEAR(e.origin.x, 0, 1e-3);
    EXPECT_NEAR(e.origin.y, 0, 1e-3);
    EXPECT_NEAR(e.size.width, 300, 1e-3);
    EXPECT_NEAR(e.size.height, 400, 1e-3);
}

TEST(EditFilterTest, CropRoundsAndMovesToTheOrigin) {
    auto crop = CropEditFilter::cropFilter();
    crop->setCropRect(NSMakeRect(10.4f, 20.5f, 100.49f, 50.5f));
    auto rect = kr_cast<CIVector>(crop->cropCIFilter()->valueForKey("inputRectangle"_ns));
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->X(), 10);
    EXPECT_EQ(rect->Y(), 21);
    EXPECT_EQ(rect->Z(), 100);
    EXPECT_EQ(rect->W(), 51);
    auto t = kr_cast<NSAffineTransform>(crop->transformCIFilter()->valueForKey("inputTransform"_ns))->transformStruct();
    EXPECT_EQ(t.tX, -10);
    EXPECT_EQ(t.tY, -21);
    Raster blank{200, 100, std::vector<float>(200 * 100 * 4, 1.0f)};
    EXPECT_TRUE(CGRectEqualToRect(crop->chainWithImage(imageOf(blank))->extent(), CGRectMake(0, 0, 100, 51)));
    EXPECT_TRUE(CGRectEqualToRect(crop->currentRect(), CGRectMake(0, 0, 0, 0)));
}

TEST(EditFilterTest, StraightenMatchesOpenCVOffTheBorder) {
    std::vector<uint8_t> src = ci_oracle::bytes(editOracle() + "/straight.u8", 160 * 120 * 4);
    CGImageRef cg = ci_oracle::sRGBImage(src, 160, 120);
    ASSERT_TRUE(cg);
    auto straighten = RotationEditFilter::rotationFilter();
    straighten->setTransformWidth(160, 120, 3);
    Ref<CIImage> out = straighten->chainWithImage(CIImage::imageWithCGImage(cg));
    CGImageRelease(cg);
    int w = 0, h = 0;
    ASSERT_TRUE(ci_oracle::size(editOracle(), "straight_cv", w, h));
    EXPECT_TRUE(CGRectEqualToRect(CGRectIntegral(out->extent()), CGRectMake(0, 0, CGFloat(w), CGFloat(h))));
    std::vector<uint8_t> ours(size_t(w * h * 4));
    ASSERT_TRUE(nullContext()->render(out, ours.data(), w * 4, CGRectMake(0, 0, CGFloat(w), CGFloat(h)),
                                      kCIFormatARGB8, nullptr));
    std::vector<uint8_t> cv = ci_oracle::bytes(editOracle() + "/straight_cv.u8", ours.size());
    int worst = 0, compared = 0;
    for (size_t i = 0; i < size_t(w * h); ++i) {
        if (ours[4 * i] != 255 || cv[4 * i + 3] != 255) continue;  // the border
        ++compared;
        for (size_t k = 0; k < 3; ++k) worst = std::max(worst, std::abs(int(ours[4 * i + 1 + k]) - int(cv[4 * i + k])));
    }
    EXPECT_GT(compared, w * h * 3 / 4);
    EXPECT_LE(worst, 1);
}

TEST(ImagePlanesTest, SkinBalanceAndWaveletSharpeningEqualNumpyByteForByte) {
    int skin = 0, none = 0;
    ASSERT_TRUE(ci_oracle::size(editOracle(), "skin_pixels", skin, none));
    EXPECT_GT(skin, 100);
    EXPECT_EQ(none, 0);  // the second image has no skin: the balance leaves it alone
    for (const char* name : {"skin", "noskin"}) {
        std::string base = editOracle() + "/" + name;
        std::vector<uint8_t> px = ci_oracle::bytes(base + "_in.u8", 64 * 48 * 4);
        std::vector<uint8_t> want = ci_oracle::bytes(base + "_out.u8", px.size());
        ImageBuffer buffer;
        ImageBufferAttach(&buffer, 64, 48, px.data(), nullptr);
        ImageSharpenWithSkinBalance(&buffer);
        size_t differing = 0;
        for (size_t i = 0; i < px.size(); ++i) differing += px[i] != want[i];
        EXPECT_EQ(differing, 0u) << name;
        ImageBufferRelease(&buffer);
    }
}

TEST(ImagePlanesTest, BuffersAllocateOnceForASize) {
    ImageBuffer buffer;
    ASSERT_EQ(ImageBufferAllocate(&buffer, 8, 4), 0);
    uint8_t* first = buffer.pixels;
    EXPECT_EQ(buffer.ownsPixels, 1);
    EXPECT_EQ(ImageBufferAllocate(&buffer, 8, 4), 0);
    EXPECT_EQ(buffer.pixels, first);  // the same size: kept
    ASSERT_EQ(ImageBufferAllocate(&buffer, 2, 2), 0);
    EXPECT_EQ(buffer.width, 2u);
    ImageBufferRelease(&buffer);
    EXPECT_EQ(buffer.width, 0u);
    EXPECT_FALSE(buffer.pixels);
    int16_t plane[3];
    const uint8_t bytes[3] = {0, 128, 255};
    PlaneFromBytes(bytes, plane, 3);
    EXPECT_EQ(plane[2], 255);
}
