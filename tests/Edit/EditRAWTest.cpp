// The editor's RAW white balance, exposure and recovery on a photo shown from
// a linear DNG written by tests/images/dng_oracle.py: the photo's defaults
// from the as-shot white the script computes, the change with undo, loading
// and keeping the stored setting.
#include "tests/Edit/EditTestSupport.h"

#include "Edit/EditList/EditList.h"
#include "Edit/RAWAdjustFilters.h"
#include "images/KRImageReader.h"
#include "Utils/StringUtil.h"
#include "platform/ImageIO/CGImageProperties.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {
using namespace edit_test;

Ref<NSString> ns(const char *s) { return NSString::stringWithUTF8String(s); }
id F(double v) { return NSNumber::numberWithDouble(v); }

Ref<EditList> rawListOf(std::initializer_list<std::pair<const char *, id>> values) {
    auto sub = NSMutableDictionary::dictionary();
    for (auto &[k, v] : values) sub->setObject(v, ns(k));
    return EditList::editListWithDictionary(NSDictionary::dictionaryWithObject(sub, "RAWAdjustment"_ns));
}

float in(const Ref<NSDictionary> &d, const char *key) {
    auto n = d ? kr_cast<NSNumber>(d->objectForKey(ns(key))) : nullptr;
    return n ? n->floatValue() : NAN;
}

class EditRAWTest : public EditTest {
protected:
    void SetUp() override {
        EditTest::SetUp();
        mDir = testing::TempDir() + "edit-raw-" + std::to_string(getpid());
        std::string cmd = "/usr/bin/python3 " KR_SOURCE_DIR "/tests/images/dng_oracle.py " + mDir;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::ifstream white(mDir + "/white.txt");
        ASSERT_TRUE(white >> mWhiteX >> mWhiteY);
    }

    // The decoded DNG as an image object with its decode options.
    KRImage *decoded() {
        Ref<NSDictionary> properties;
        CGImageRef cg = KRDecodeRAWLinear(NSString::stringWithUTF8String(mDir + "/linear.dng"), &properties);
        EXPECT_TRUE(cg);
        auto *image = new KRCacheImage;
        image->retain();
        image->setSize(CGSize{32, 24});
        image->setCGImage(cg);
        image->setProperties(properties);
        CGImageRelease(cg);
        mImages.push_back(image);
        return image;
    }

    // A RAW photo (a source file) shown from the decoded DNG, with its stored list.
    KRPhotoInfo *showRAW(const Ref<EditList> &stored = nullptr, Edit *edit = nullptr, uint32_t key = 9) {
        KRPhotoInfo *p = addPhoto(key, 100);
        EXPECT_TRUE(fixtures::writeBytes(mStore->root()->UTF8String() + "/raw.cr2", "a RAW file"));
        mStore->beginWriteTransaction();
        p->setEditState(stored ? 1 : 0, false);
        if (stored) p->setEditList(stored);
        p->setRawMethodVersion(mVersion);
        p->setImage(kKRImageSource, new KRFileImage(KRFileInfo(mStore->root(), "raw.cr2"_ns, fixtures::kFormatRAW)),
                    false, false);
        KRPhotoInfo::flushPendingChanges(p, false);
        mStore->endTransaction();
        KRImage *image = decoded();
        Edit *e = edit ? edit : mEdit.get();
        e->setCurrentPhoto(p, image);
        if (e->isLoadingImage()) e->currentPhotoDidFinishLoadingImage(p, image);  // after another photo
        mgr.log.clear();
        return p;
    }

    // The chain's result as linear RGBA floats, top row first.
    static std::vector<float> pixels(Edit *edit) {
        std::vector<float> px(32 * 24 * 4, -1);
        auto options = NSDictionary::dictionaryWithObject(NSNull::null(), kCIContextWorkingColorSpace);
        Ref<CIImage> img = edit->filterResult();
        EXPECT_TRUE(img && CIContext::contextWithOptions(options)->render(img, px.data(), 32 * 16,
                                                                         CGRectMake(0, 0, 32, 24), kCIFormatRGBAf,
                                                                         nullptr));
        return px;
    }

    void expectDefaults(double *t, double *tint) const {
        RAWV2TemperatureTintFromXY(mWhiteX, mWhiteY, t, tint);
        EXPECT_NEAR(mEdit->defaultRAWTemperature(), *t, 1e-2);
        EXPECT_NEAR(mEdit->defaultRAWTint(), -*tint, 1e-3);  // the sign is inverted
        EXPECT_EQ(mEdit->defaultRAWExposure(), 0);
    }

    // Grey through the photo's chain stays grey: the top-left 2 x 2 pixels
    // are the as-shot neutral in camera colours.
    static void expectNeutralGrey(const std::vector<float> &px) {
        for (size_t i : {size_t(0), size_t(1), size_t(32), size_t(33)}) {
            float g = px[4 * i + 1];
            ASSERT_GT(g, 0.05f);
            EXPECT_NEAR(px[4 * i] / g, 1, 0.005) << i;
            EXPECT_NEAR(px[4 * i + 2] / g, 1, 0.005) << i;
        }
    }

    // Every pixel whose colours stay inside the gamut when doubled is doubled.
    static void expectDoubled(const std::vector<float> &before, const std::vector<float> &after) {
        size_t checked = 0;
        for (size_t p = 0; p < 32 * 24; ++p) {
            const float *b = &before[4 * p], *a = &after[4 * p];
            if (*std::min_element(b, b + 3) < 0.02f || *std::max_element(b, b + 3) > 0.45f) continue;
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k] / b[k], 2, 0.01) << p;
            ++checked;
        }
        EXPECT_GT(checked, 20u);
    }

    std::string mDir;
    double mWhiteX = 0, mWhiteY = 0;
    Ref<NSString> mVersion = "2"_ns;  // the photos' RAW method version
};

TEST_F(EditRAWTest, AnUneditedRAWPhotoShowsItsDefaultFilterAndItsGreyStaysNeutral) {
    showRAW();
    double t = 0, tint = 0;
    expectDefaults(&t, &tint);
    ASSERT_TRUE(mEdit->rawDefaultAdjustFilter());
    EXPECT_TRUE(mEdit->isActive(mEdit->rawDefaultAdjustFilter()));
    EXPECT_FALSE(mEdit->isActive(mEdit->rawAdjustFilter()));
    EXPECT_FALSE(mEdit->editList()->hasKey("RAWAdjustment"_ns));
    EXPECT_FALSE(mEdit->currentUndoManager()->canUndo());
    expectNeutralGrey(pixels(mEdit.get()));
}

TEST_F(EditRAWTest, AChangeIsStoredUndoneAndRedoneAndTheDefaultsSwapTheFiltersBack) {
    showRAW();
    const float t = mEdit->defaultRAWTemperature(), n = mEdit->defaultRAWTint();
    auto before = pixels(mEdit.get());
    mEdit->performRAWSettingsChange(t, n, 1, 0, true, true);
    EXPECT_TRUE(mgr.has("processingRAW"));
    auto d = mEdit->editList()->dictionaryForKey("RAWAdjustment"_ns);
    EXPECT_EQ(in(d, "version"), 1);
    EXPECT_EQ(in(d, "temperature"), t);
    EXPECT_EQ(in(d, "tint"), n);
    EXPECT_EQ(in(d, "exposure"), 1);
    EXPECT_EQ(in(d, "recovery"), 0);
    EXPECT_TRUE(mEdit->isActive(mEdit->rawAdjustFilter()));
    EXPECT_FALSE(mEdit->isActive(mEdit->rawDefaultAdjustFilter()));
    auto after = pixels(mEdit.get());
    expectDoubled(before, after);
    // The same values again leave no step.
    mEdit->performRAWSettingsChange(t, n, 1, 0, true, true);
    EXPECT_EQ(undoSteps(), 1u);
    auto *um = mEdit->currentUndoManager();
    um->undo();
    EXPECT_FALSE(mEdit->editList()->hasKey("RAWAdjustment"_ns));
    EXPECT_TRUE(mEdit->isActive(mEdit->rawDefaultAdjustFilter()));
    EXPECT_FALSE(mEdit->isActive(mEdit->rawAdjustFilter()));
    EXPECT_EQ(pixels(mEdit.get()), before);
    um->redo();
    EXPECT_EQ(in(mEdit->editList()->dictionaryForKey("RAWAdjustment"_ns), "exposure"), 1);
    EXPECT_EQ(pixels(mEdit.get()), after);
}

struct StoredCase {
    double temperature, tint;
};

TEST_F(EditRAWTest, AStoredSettingLoadsIntoTheFilterAndComesBackInTheList) {
    for (StoredCase c : {StoredCase{3077, 5}, StoredCase{10000, -20}}) {
        SCOPED_TRACE(c.temperature);
        auto stored = rawListOf({{"version", F(1)}, {"temperature", F(c.temperature)}, {"tint", F(c.tint)},
                                 {"exposure", F(0.5)}, {"recovery", F(0.5)}});
        auto edit = makeRef<Edit>();
        edit->setEditMgr(&mgr);
        edit->initializeWithRect(NSMakeRect(0, 0, 800, 800));
        showRAW(stored, edit.get());
        auto f = kr_cast<RAWTemperatureTintExposureFilterV2>(edit->rawAdjustFilter());
        ASSERT_TRUE(f);
        EXPECT_TRUE(edit->isActive(f));
        EXPECT_FALSE(edit->isActive(edit->rawDefaultAdjustFilter()));
        EXPECT_TRUE(f->usesRecovery());
        EXPECT_FALSE(edit->currentUndoManager()->canUndo());
        EXPECT_TRUE(edit->editList()->isEqualToEditList(stored));
        // The conversion's neutral is the white of (T, -tint), which reads back as (T, -tint).
        double x = 0, y = 0, t = 0, tint = 0;
        RAWV2XYFromTemperatureTint(c.temperature, -c.tint, &x, &y);
        for (const id &o : *f->filterArray()) {
            auto cf = kr_cast<CIFilter>(o);
            if (!cf->name()->isEqualToString("RAWConvert"_ns)) continue;
            auto neutral = kr_cast<NSArray>(cf->valueForKey("inputNeutral"_ns));
            ASSERT_TRUE(neutral && neutral->count() == 2);
            EXPECT_FLOAT_EQ(kr_cast<NSNumber>(neutral->objectAtIndex(0))->floatValue(), float(x));
            EXPECT_FLOAT_EQ(kr_cast<NSNumber>(neutral->objectAtIndex(1))->floatValue(), float(y));
        }
        RAWV2TemperatureTintFromXY(x, y, &t, &tint);
        EXPECT_NEAR(t, c.temperature, 0.5);
        EXPECT_NEAR(-tint, c.tint, 0.05);
        edit->releaseEditResources();
    }
}

TEST_F(EditRAWTest, ABadStoredTemperatureReadsAsThePhotosOwnAndRendersNoNaN) {
    for (double bad : {0.0, -300.0, double(NAN), double(INFINITY)}) {
        SCOPED_TRACE(bad);
        auto stored = std::isnan(bad) || bad == 0 ? rawListOf({{"tint", F(12)}})  // written with its tint only
                                                  : rawListOf({{"temperature", F(bad)}, {"tint", F(12)}});
        auto edit = makeRef<Edit>();
        edit->setEditMgr(&mgr);
        edit->initializeWithRect(NSMakeRect(0, 0, 800, 800));
        showRAW(stored, edit.get());
        auto d = edit->editList()->dictionaryForKey("RAWAdjustment"_ns);
        EXPECT_EQ(in(d, "temperature"), edit->defaultRAWTemperature());
        EXPECT_EQ(in(d, "tint"), 12);
        EXPECT_GT(edit->defaultRAWTemperature(), 1000);
        for (float v : pixels(edit.get())) ASSERT_TRUE(std::isfinite(v));
        edit->releaseEditResources();
    }
}

TEST_F(EditRAWTest, APlainTemperatureOnARAWPhotoIsIgnored) {
    auto d = NSMutableDictionary::dictionary();
    d->setObject(NSDictionary::dictionaryWithObject(F(0.8), "temperature"_ns), "temperature"_ns);
    showRAW(EditList::editListWithDictionary(d));
    EXPECT_FALSE(mEdit->editList()->hasKey("temperature"_ns));
    EXPECT_TRUE(mEdit->isActive(mEdit->rawDefaultAdjustFilter()));
    EXPECT_EQ(mEdit->filterArray()->count(), 1u);
}

TEST_F(EditRAWTest, TheSlidersOfARAWPhotoChangeOnlyTheirOwnQuantity) {
    showRAW();
    const float t = mEdit->defaultRAWTemperature(), n = mEdit->defaultRAWTint();
    mEdit->onTemperatureChanged(4000);
    auto d = mEdit->editList()->dictionaryForKey("RAWAdjustment"_ns);
    EXPECT_EQ(in(d, "temperature"), 4000);
    EXPECT_EQ(in(d, "tint"), n);
    EXPECT_EQ(in(d, "exposure"), 0);
    EXPECT_EQ(in(d, "recovery"), 0);
    EXPECT_FALSE(mEdit->editList()->hasKey("temperature"_ns));
    mEdit->onRecoveryChanged(0.5f);
    mEdit->onExposureChanged(-1);
    d = mEdit->editList()->dictionaryForKey("RAWAdjustment"_ns);
    EXPECT_EQ(in(d, "temperature"), 4000);
    EXPECT_EQ(in(d, "recovery"), 0.5f);
    EXPECT_EQ(in(d, "exposure"), -1);
    EXPECT_TRUE(kr_cast<RAWTemperatureTintExposureFilterV2>(mEdit->rawAdjustFilter())->usesRecovery());
    EXPECT_EQ(undoSteps(), 3u);
    EXPECT_FALSE(mgr.has("processingRAW"));  // the slider that moved is not moved again
    // Back to the defaults one slider at a time: the default filter returns.
    mEdit->onExposureChanged(0), mEdit->onRecoveryChanged(0), mEdit->onTemperatureChanged(t);
    EXPECT_FALSE(mEdit->editList()->hasKey("RAWAdjustment"_ns));
    EXPECT_TRUE(mEdit->isActive(mEdit->rawDefaultAdjustFilter()));
    EXPECT_FALSE(mEdit->isActive(mEdit->rawAdjustFilter()));
}

TEST_F(EditRAWTest, APlainTemperatureChangeTakesTheDefaultFilterOut) {
    showRAW();
    ASSERT_TRUE(mEdit->isActive(mEdit->rawDefaultAdjustFilter()));
    mEdit->performTemperatureChange(0.5f, true, true);
    EXPECT_FALSE(mEdit->isActive(mEdit->rawDefaultAdjustFilter()));
}

TEST_F(EditRAWTest, TheNextRAWPhotoGetsFiltersOfItsOwnDecode) {
    showRAW(rawListOf({{"temperature", F(4000)}, {"tint", F(3)}, {"exposure", F(0.5)}}));
    Ref<EditFilter> first = mEdit->rawAdjustFilter(), firstDefault = mEdit->rawDefaultAdjustFilter();
    ASSERT_TRUE(first && mEdit->isActive(first));
    showRAW(nullptr, nullptr, 10);
    EXPECT_FALSE(mEdit->editList()->hasKey("RAWAdjustment"_ns));
    EXPECT_FALSE(mEdit->isActive(first));
    EXPECT_NE(mEdit->rawDefaultAdjustFilter(), firstDefault);
    EXPECT_TRUE(mEdit->isActive(mEdit->rawDefaultAdjustFilter()));
    EXPECT_EQ(mEdit->filterArray()->count(), 1u);
}

TEST_F(EditRAWTest, ACommitKeepsTheRAWSettingsAndAReloadReadsThemBack) {
    const std::string root = mStore->root()->UTF8String();
    ASSERT_TRUE(fixtures::writeTinyJPEG(root + "/orig.jpg", 32, 24));
    ASSERT_TRUE(fixtures::writeTinyJPEG(root + "/cur.jpg", 32, 24));
    KRPhotoInfo *p = showRAW();
    mStore->beginWriteTransaction();
    p->setImage(kKRImageOriginal, new KRFileImage(KRFileInfo(mStore->root(), "orig.jpg"_ns, kKRFormatJPEG)), false,
                false);
    p->setImage(kKRImageCurrent, new KRFileImage(KRFileInfo(mStore->root(), "cur.jpg"_ns, kKRFormatJPEG)), false,
                false);
    KRPhotoInfo::flushPendingChanges(p, false);
    mStore->endTransaction();
    mEdit->currentPhotoDidFinishLoadingFullResImage(p, decoded());
    mEdit->performRAWSettingsChange(3077, 5, 0.5f, 0.5f, true, false);
    auto shown = pixels(mEdit.get());
    mEdit->commitImageEdits();
    ASSERT_EQ(p->editState(), 1);
    auto d = p->editList() ? p->editList()->dictionaryForKey("RAWAdjustment"_ns) : nullptr;
    EXPECT_EQ(in(d, "temperature"), 3077);
    EXPECT_EQ(in(d, "tint"), 5);
    EXPECT_EQ(in(d, "exposure"), 0.5f);
    EXPECT_EQ(in(d, "recovery"), 0.5f);
    auto fresh = makeRef<Edit>();
    fresh->setEditMgr(&mgr);
    fresh->initializeWithRect(NSMakeRect(0, 0, 800, 800));
    fresh->setCurrentPhoto(p, decoded());
    EXPECT_TRUE(fresh->isActive(fresh->rawAdjustFilter()));
    EXPECT_TRUE(fresh->editList()->isEqualToEditList(p->editList()));
    EXPECT_EQ(pixels(fresh.get()), shown);
    fresh->releaseEditResources();
}

// Photos of the first RAW method version, or of none, get the version-1
// filter: the daylight model's defaults, grey kept grey, exposure doubling.
TEST_F(EditRAWTest, AFirstVersionPhotoGetsTheVersionOneFilterWithTheDaylightModelsDefaults) {
    for (const char *version : {"1", "0", ""}) {
        SCOPED_TRACE(version);
        mVersion = *version ? ns(version) : nullptr;
        auto edit = makeRef<Edit>();
        edit->setEditMgr(&mgr);
        edit->initializeWithRect(NSMakeRect(0, 0, 800, 800));
        showRAW(nullptr, edit.get(), 20);
        double t = 0, tint = 0;
        RAWV1TemperatureTintFromXY(mWhiteX, mWhiteY, &t, &tint);
        EXPECT_NEAR(edit->defaultRAWTemperature(), t, 1e-2);
        EXPECT_NEAR(edit->defaultRAWTint(), -tint, 1e-3);
        ASSERT_TRUE(kr_cast<RAWTemperatureTintExposureFilterV1>(edit->rawDefaultAdjustFilter()));
        EXPECT_TRUE(edit->isActive(edit->rawDefaultAdjustFilter()));
        auto before = pixels(edit.get());
        expectNeutralGrey(before);
        edit->performRAWSettingsChange(edit->defaultRAWTemperature(), edit->defaultRAWTint(), 1, 0, true, true);
        ASSERT_TRUE(kr_cast<RAWTemperatureTintExposureFilterV1>(edit->rawAdjustFilter()));
        expectDoubled(before, pixels(edit.get()));
        edit->currentUndoManager()->undo();
        EXPECT_EQ(pixels(edit.get()), before);
        edit->releaseEditResources();
    }
}

// A white-balance pick on a first-version RAW photo: the mean camera colour
// of the 9 x 9 block round the point (read here from the decoded image)
// gives the temperature and tint through the daylight model; exposure and
// recovery stay; one undo step.
TEST_F(EditRAWTest, AVersionOnePickTakesTheBlocksCameraColourAndKeepsTheExposure) {
    mVersion = "1"_ns;
    KRPhotoInfo *p = showRAW();
    KRImage *full = decoded();
    mEdit->currentPhotoDidFinishLoadingFullResImage(p, full);
    mEdit->performRAWSettingsChange(mEdit->defaultRAWTemperature(), mEdit->defaultRAWTint(), 0.5f, 0.25f, false, true);
    std::vector<float> px(32 * 24 * 4);
    auto options = NSDictionary::dictionaryWithObject(NSNull::null(), kCIContextWorkingColorSpace);
    ASSERT_TRUE(CIContext::contextWithOptions(options)->render(full->ciImage(), px.data(), 32 * 16,
                                                               CGRectMake(0, 0, 32, 24), kCIFormatRGBAf, nullptr));
    // (0.5, 0.5) of 32 x 24: centre (16, 12), block from (12, 8), rows counted from the bottom.
    double mean[3] = {0, 0, 0};
    for (int y = 8; y < 17; ++y)
        for (int x = 12; x < 21; ++x)
            for (int ch = 0; ch < 3; ++ch) mean[ch] += px[size_t((23 - y) * 32 + x) * 4 + size_t(ch)] / 81.0;
    double sum = mean[0] + mean[1] + mean[2], t = 0, tint = 0;
    RAWV1TemperatureTintFromXY(mean[0] / sum, mean[1] / sum, &t, &tint);
    mEdit->setTempTintAtPoint(NSMakePoint(0.5, 0.5));
    auto d = mEdit->editList()->dictionaryForKey("RAWAdjustment"_ns);
    ASSERT_TRUE(d);
    auto value = [&](const char *key) { return kr_cast<NSNumber>(d->objectForKey(ns(key)))->doubleValue(); };
    EXPECT_NEAR(value("temperature"), t, 0.01);
    EXPECT_NEAR(value("tint"), -tint, 1e-3);
    EXPECT_FLOAT_EQ(float(value("exposure")), 0.5f);
    EXPECT_FLOAT_EQ(float(value("recovery")), 0.25f);
    auto *um = mEdit->currentUndoManager();
    EXPECT_EQ(um->undoActionName()->UTF8String(), StringUtil::localizedString("CommandColorBalance"_ns)->UTF8String());
    um->undo();
    EXPECT_FALSE(um->canUndo());
    d = mEdit->editList()->dictionaryForKey("RAWAdjustment"_ns);
    ASSERT_TRUE(d);
    EXPECT_NEAR(value("temperature"), mEdit->defaultRAWTemperature(), 0.01);
    EXPECT_FLOAT_EQ(float(value("exposure")), 0.5f);
}

// On a second-version photo the picked neutral's white comes from the
// camera's matrix as the decoder takes it: the file's own as-shot neutral
// gives back the as-shot white (the oracle's), so the photo's defaults.
TEST_F(EditRAWTest, AVersionTwoPickOfTheAsShotNeutralGivesTheDefaults) {
    KRPhotoInfo *p = showRAW();
    double t = 0, tint = 0;
    expectDefaults(&t, &tint);
    mEdit->performRAWSettingsChange(4000, 20, 0.5f, 0, false, true);
    mEdit->forceRAWReloadWithParams(NSArray::arrayWithObjects(NSNumber::numberWithDouble(0.5),
                                                              NSNumber::numberWithDouble(1.0),
                                                              NSNumber::numberWithDouble(0.7)));
    auto d = mEdit->editList()->dictionaryForKey("RAWAdjustment"_ns);
    ASSERT_TRUE(d);
    auto value = [&](const char *key) { return kr_cast<NSNumber>(d->objectForKey(ns(key)))->doubleValue(); };
    EXPECT_NEAR(value("temperature"), t, 0.05);
    EXPECT_NEAR(value("tint"), -tint, 1e-3);
    EXPECT_FLOAT_EQ(float(value("exposure")), 0.5f);
    auto *um = mEdit->currentUndoManager();
    EXPECT_EQ(um->undoActionName()->UTF8String(), StringUtil::localizedString("CommandColorBalance"_ns)->UTF8String());
    // A pick on the photo goes the same way, one undo step.
    mEdit->currentPhotoDidFinishLoadingFullResImage(p, decoded());
    mEdit->setTempTintAtPoint(NSMakePoint(0.5, 0.5));
    d = mEdit->editList()->dictionaryForKey("RAWAdjustment"_ns);
    ASSERT_TRUE(d);
    EXPECT_GT(std::fabs(value("temperature") - t), 1.0);  // the block is no grey
    um->undo();
    d = mEdit->editList()->dictionaryForKey("RAWAdjustment"_ns);
    EXPECT_NEAR(value("temperature"), t, 0.05);
    // Hostile picks change nothing.
    const size_t before = undoSteps();
    mEdit->forceRAWReloadWithParams(NSArray::arrayWithObjects(NSNumber::numberWithDouble(NAN),
                                                              NSNumber::numberWithDouble(1.0),
                                                              NSNumber::numberWithDouble(0.7)));
    mEdit->forceRAWReloadWithParams(NSArray::arrayWithObjects(NSNumber::numberWithDouble(1.0)));
    EXPECT_EQ(undoSteps(), before);
}

TEST_F(EditRAWTest, AVersionOneSettingWarmsTheGreyAndLoadsBackIntoTheSameFilter) {
    mVersion = "1"_ns;
    KRPhotoInfo *p = showRAW();
    const auto neutral = pixels(mEdit.get());
    // A lower temperature setting asks for a warmer white: the camera's
    // neutral is balanced as if lit by warmer light, so it turns blue.
    mEdit->performRAWSettingsChange(3000, mEdit->defaultRAWTint(), 0, 0, true, true);
    const auto cooler = pixels(mEdit.get());
    EXPECT_GT(cooler[2] / cooler[1], neutral[2] / neutral[1] * 1.05f);
    EXPECT_LT(cooler[0] / cooler[1], neutral[0] / neutral[1] * 0.95f);
    auto stored = mEdit->editList()->copy();
    auto fresh = makeRef<Edit>();
    fresh->setEditMgr(&mgr);
    fresh->initializeWithRect(NSMakeRect(0, 0, 800, 800));
    mStore->beginWriteTransaction();
    p->setEditState(1, false);
    p->setEditList(stored);
    KRPhotoInfo::flushPendingChanges(p, false);
    mStore->endTransaction();
    fresh->setCurrentPhoto(p, decoded());
    EXPECT_TRUE(kr_cast<RAWTemperatureTintExposureFilterV1>(fresh->rawAdjustFilter()));
    EXPECT_TRUE(fresh->editList()->isEqualToEditList(stored));
    EXPECT_EQ(pixels(fresh.get()), cooler);
    fresh->releaseEditResources();
}

}  // namespace
