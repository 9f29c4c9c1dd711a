// A photo element's own adjustments and effects: read from stored
// dictionaries (written by Python's plistlib), switched by their setters,
// written back (read by plistlib), reset, and the versions the user's
// defaults choose.
#include "BookProjectSupport.h"

#include "Book/Project/KRImageElement.h"

#include "platform/Foundation/NSUserDefaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

class ImageElementAdjustments : public book_test::ProjectOnLibrary {
protected:
    void SetUp() override {
        openLibrary("image-adjustments");
        addPhoto(42, 3000, 2000);
    }
    void TearDown() override {
        for (const char *key : {"EditUseV1SaturationPref", "EditUseV1HighlightShadowsPref"})
            NSUserDefaults::standardUserDefaults()->removeObjectForKey(NSString::stringWithUTF8String(key));
    }
    Ref<KRImageElement> load(const std::string &keys) {
        auto dict = book_test::plistlibFixture(R"({"Class": "KRImageElement", "Image": 42)" + keys + "}", folder);
        return kr_cast<KRImageElement>(KRPageElement::loadElementFromDict(dict, page.get(), nullptr, nullptr));
    }
    std::string written(KRImageElement *e) {
        auto dict = NSMutableDictionary::dictionary();
        e->encodeImageAdjustmentsInDictionary(dict);
        return book_test::plistlibReading(dict, folder, "adjustments.plist");
    }
    static void prefer(const char *key, int value) {
        NSUserDefaults::standardUserDefaults()->setInteger(value, NSString::stringWithUTF8String(key));
    }

    Ref<KRPage> page = KRPage::initWithBook(book.get(), {});
};

TEST_F(ImageElementAdjustments, StoredKeysGiveTheirAdjustmentsAndVersions) {
    struct Case {
        const char *keys;
        bool saturationOn;
        float saturation;
        int saturationVersion;
        bool vibrancyOn;
        float vibrancy;
        int highlightsShadowsVersion;
        bool highlightsOn, shadowsOn;
    } cases[] = {
        {"", false, 0, 2, false, 0, 2, false, false},
        {R"(, "Saturation": 0.3, "Vibrancy": 0.5)", true, 0.3f, 1, false, 0, 2, false, false},
        {R"(, "Saturation2": -0.5, "Vibrancy": 0.5)", true, -0.5f, 2, false, 0, 2, false, false},
        {R"(, "Vibrancy": 0.5)", false, 0, 2, true, 0.5f, 2, false, false},
        {R"(, "Highlights": 0.2)", false, 0, 2, false, 0, 1, true, false},
        // Shadows are read after highlights and decide the version.
        {R"(, "Highlights": 0.2, "Shadows2": 0.1)", false, 0, 2, false, 0, 2, true, true},
        {R"(, "Highlights2": 0.2, "Shadows": 0.1)", false, 0, 2, false, 0, 1, true, true},
    };
    for (const auto &c : cases) {
        auto e = load(c.keys);
        ASSERT_TRUE(e) << c.keys;
        EXPECT_EQ(e->saturationEnabled(), c.saturationOn) << c.keys;
        EXPECT_FLOAT_EQ(e->saturation(), c.saturation) << c.keys;
        EXPECT_EQ(e->saturationVersion(), c.saturationVersion) << c.keys;
        EXPECT_EQ(e->vibrancyEnabled(), c.vibrancyOn) << c.keys;
        EXPECT_FLOAT_EQ(e->vibrancy(), c.vibrancy) << c.keys;
        EXPECT_EQ(e->highlightsShadowsVersion(), c.highlightsShadowsVersion) << c.keys;
        EXPECT_EQ(e->highlightsEnabled(), c.highlightsOn) << c.keys;
        EXPECT_EQ(e->shadowsEnabled(), c.shadowsOn) << c.keys;
    }
}

TEST_F(ImageElementAdjustments, EffectsAndGlowsReadWithTheirDefaults) {
    struct Case {
        const char *keys;
        bool bw, sepia, gloom, bloom, posterize;
        float gloomIntensity, gloomRadius, bloomIntensity, bloomRadius, levels;
    } cases[] = {
        {"", false, false, false, false, false, 1, 10, 1, 10, 6},
        {R"(, "BlackAndWhite": true, "Sepia": false)", true, false, false, false, false, 1, 10, 1, 10, 6},
        {R"(, "GloomRadius": 4)", false, false, true, false, false, 1, 4, 1, 10, 6},
        {R"(, "BloomIntensity": 0.5, "PosterizeLevels": 3)", false, false, false, true, true, 1, 10, 0.5f, 10, 3},
    };
    for (const auto &c : cases) {
        auto e = load(c.keys);
        ASSERT_TRUE(e) << c.keys;
        EXPECT_EQ(e->blackAndWhiteEnabled(), c.bw) << c.keys;
        EXPECT_EQ(e->sepiaEnabled(), c.sepia) << c.keys;
        EXPECT_EQ(e->gloomEnabled(), c.gloom) << c.keys;
        EXPECT_EQ(e->bloomEnabled(), c.bloom) << c.keys;
        EXPECT_EQ(e->posterizeEnabled(), c.posterize) << c.keys;
        EXPECT_FLOAT_EQ(e->gloomIntensity(), c.gloomIntensity) << c.keys;
        EXPECT_FLOAT_EQ(e->gloomRadius(), c.gloomRadius) << c.keys;
        EXPECT_FLOAT_EQ(e->bloomIntensity(), c.bloomIntensity) << c.keys;
        EXPECT_FLOAT_EQ(e->bloomRadius(), c.bloomRadius) << c.keys;
        EXPECT_FLOAT_EQ(e->posterizeLevels(), c.levels) << c.keys;
        // Every effect counts as a filter, gloom, bloom and posterize too.
        EXPECT_EQ(e->hasImageFilters(), c.bw || c.sepia || c.gloom || c.bloom || c.posterize) << c.keys;
    }
}

TEST_F(ImageElementAdjustments, SettersSwitchTheirAdjustmentOn) {
    auto e = load("");
    e->setSaturation(0);
    EXPECT_FALSE(e->saturationEnabled());
    e->setSaturation(NAN);  // NaN is not 0
    EXPECT_TRUE(e->saturationEnabled());
    e->setVibrancy(0);
    EXPECT_FALSE(e->vibrancyEnabled());
    e->setVibrancy(-0.25f);
    EXPECT_TRUE(e->vibrancyEnabled());
    e->setExposure(0);
    EXPECT_TRUE(e->exposureEnabled());
    EXPECT_FLOAT_EQ(e->exposure(), 0);
    e->setTemperature(7);  // no range is enforced
    EXPECT_FLOAT_EQ(e->temperature(), 7);
    EXPECT_TRUE(e->temperatureEnabled());
}

TEST_F(ImageElementAdjustments, WithoutStoredSharpeningTheScaleStaysButSharpeningIsOff) {
    auto e = load(R"(, "Sharpness": 0.7)");
    EXPECT_TRUE(e->sharpenEnabled());
    e->takeImageAdjustmentsFromDictionary(NSDictionary::dictionary());
    EXPECT_FALSE(e->sharpenEnabled());
    EXPECT_FLOAT_EQ(e->sharpenScale(), 0.7f);
    EXPECT_FALSE(e->hasImageFilters());
}

TEST_F(ImageElementAdjustments, TheVersionOnePreferenceChoosesTheWrittenKeys) {
    prefer("EditUseV1SaturationPref", 1);
    auto e = load("");
    EXPECT_EQ(e->saturationVersion(), 1);
    EXPECT_EQ(e->highlightsShadowsVersion(), 2);
    e->setSaturation(0.375f);
    e->setShadows(0.125f);
    std::string out = written(e.get());
    EXPECT_NE(out.find(R"("Saturation": 0.375)"), std::string::npos) << out;
    EXPECT_NE(out.find(R"("Shadows2": 0.125)"), std::string::npos) << out;
    EXPECT_EQ(out.find("Saturation2"), std::string::npos) << out;
}

TEST_F(ImageElementAdjustments, AProjectsReadingTakesTheVersionsOfTheDefaultsAtItsStart) {
    prefer("EditUseV1HighlightShadowsPref", 1);
    {
        const KRImageElement::DefaultVersionsForReading reading;
        prefer("EditUseV1HighlightShadowsPref", 0);
        prefer("EditUseV1SaturationPref", 1);
        auto e = load("");
        EXPECT_EQ(e->highlightsShadowsVersion(), 1);
        EXPECT_EQ(e->saturationVersion(), 2);
        {
            const KRImageElement::DefaultVersionsForReading inner;
            EXPECT_EQ(load("")->saturationVersion(), 1);
        }
        EXPECT_EQ(load("")->saturationVersion(), 2);
    }
    auto after = load("");
    EXPECT_EQ(after->highlightsShadowsVersion(), 2);
    EXPECT_EQ(after->saturationVersion(), 1);
}

TEST_F(ImageElementAdjustments, WrittenKeysAreTheAdjustmentsThatAreOn) {
    auto e = load("");
    e->setExposure(0);
    e->setDefinition(0.25f);
    e->setSaturation(0.375f);
    e->setVibrancy(0.5f);
    e->setTint(-0.5f);
    e->setSepiaEnabled(true);
    e->setBoostEnabled(true);
    e->setBloomEnabled(true);
    e->setSharpenScale(0.625f);
    std::string out = written(e.get());
    // plistlib dumps the keys sorted, with their values as written.
    EXPECT_EQ(out,
              "{\"BloomIntensity\": 1.0, \"BloomRadius\": 10.0, \"Boost\": \"bool:true\", \"Defintion\": 0.25, "
              "\"EffectsVersion\": 2, \"Exposure\": 0.0, \"Saturation2\": 0.375, \"Sepia\": "
              "\"bool:true\", \"Sharpness\": 0.625, \"Tint\": -0.5, \"Vibrancy\": 0.5}")
        << out;

    // Read back, everything returns but the vibrancy, which saturation hides.
    auto copy = load("");
    auto dict = NSMutableDictionary::dictionary();
    e->encodeImageAdjustmentsInDictionary(dict);
    copy->takeImageAdjustmentsFromDictionary(dict);
    EXPECT_TRUE(copy->exposureEnabled());
    EXPECT_FLOAT_EQ(copy->definition(), 0.25f);
    EXPECT_FLOAT_EQ(copy->saturation(), 0.375f);
    EXPECT_FALSE(copy->vibrancyEnabled());
    EXPECT_FLOAT_EQ(copy->tint(), -0.5f);
    EXPECT_TRUE(copy->sepiaEnabled() && copy->boostEnabled() && copy->bloomEnabled());
    EXPECT_FALSE(copy->antiqueEnabled() || copy->gloomEnabled() || copy->contrastEnabled());
    EXPECT_FLOAT_EQ(copy->sharpenScale(), 0.625f);
}

TEST_F(ImageElementAdjustments, RemoveEffectsKeepsBoostAndFadeAndResetClearsAll) {
    auto e = load(R"(, "BlackAndWhite": true, "Sepia": true, "Antique": true, "Boost": true, "Fade": true,
                     "GloomIntensity": 2, "BloomRadius": 3, "PosterizeLevels": 4, "Exposure": 0.5)");
    e->removeEffects();
    EXPECT_FALSE(e->blackAndWhiteEnabled() || e->sepiaEnabled() || e->antiqueEnabled() || e->gloomEnabled() ||
                 e->bloomEnabled() || e->posterizeEnabled());
    EXPECT_TRUE(e->boostEnabled() && e->fadeEnabled() && e->exposureEnabled());

    prefer("EditUseV1HighlightShadowsPref", 1);
    e->resetAdjustments();
    EXPECT_FALSE(e->hasImageFilters());
    EXPECT_FLOAT_EQ(e->exposure(), 0);
    EXPECT_FLOAT_EQ(e->gloomIntensity(), 1);
    EXPECT_FLOAT_EQ(e->bloomRadius(), 10);
    EXPECT_FLOAT_EQ(e->posterizeLevels(), 6);
    EXPECT_EQ(e->highlightsShadowsVersion(), 1);
    EXPECT_EQ(written(e.get()), R"({"EffectsVersion": 2})");
}

TEST_F(ImageElementAdjustments, FiltersAreMadeOnceUntilCleared) {
    auto e = load("");
    ExposureFilter *f = e->exposureFilter();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(e->exposureFilter(), f);
    for (CIFilter *ci : {e->gloomFilter(), e->bloomFilter(), e->posterizeFilter()}) ASSERT_NE(ci, nullptr);
    EXPECT_EQ(e->gloomFilter()->name()->UTF8String(), std::string("CIGloom"));
    EXPECT_EQ(e->posterizeFilter()->name()->UTF8String(), std::string("CIColorPosterize"));
    Ref<ExposureFilter> kept(f);
    e->clearFilters();
    EXPECT_NE(e->exposureFilter(), kept.get());
}

TEST_F(ImageElementAdjustments, ASwapTradesTheAdjustments) {
    auto a = load(R"(, "Exposure": 0.5, "Sepia": true)");
    auto b = load(R"(, "Contrast": -0.5)");
    a->swapImageAdjustmentsWithElement(b.get());
    EXPECT_TRUE(a->contrastEnabled());
    EXPECT_FALSE(a->exposureEnabled() || a->sepiaEnabled());
    EXPECT_TRUE(b->exposureEnabled() && b->sepiaEnabled());
    EXPECT_FALSE(b->contrastEnabled());
}

}  // namespace
