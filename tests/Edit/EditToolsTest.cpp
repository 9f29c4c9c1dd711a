// Point conversions and refitted crops, crop mode, clearing the tool mode,
// copied adjustments and the histogram. Expected values are worked out by
// hand from the documented behaviour (or by numpy for the histogram).
#include "tests/Edit/EditTestSupport.h"
#include "tests/platform/CoreImage/OracleSupport.h"

#include "Edit/RasterTones.h"

#include "Utils/StringUtil.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>

namespace {
using namespace edit_test;

Ref<NSString> ns(const char *s) { return NSString::stringWithUTF8String(s); }

void expectRectNear(NSRect a, NSRect b, double tolerance = 1e-5) {
    EXPECT_NEAR(a.origin.x, b.origin.x, tolerance);
    EXPECT_NEAR(a.origin.y, b.origin.y, tolerance);
    EXPECT_NEAR(a.size.width, b.size.width, tolerance);
    EXPECT_NEAR(a.size.height, b.size.height, tolerance);
}

void expectPointNear(NSPoint a, double x, double y, double tolerance = 1e-5) {
    EXPECT_NEAR(a.x, x, tolerance);
    EXPECT_NEAR(a.y, y, tolerance);
}

Ref<NSString> localized(const char *key) { return StringUtil::localizedString(ns(key)); }

// ---- Geometry

TEST_F(EditTest, CropInFractionsOfATurnedPhotoAndTheWholePhotoWithoutACrop) {
    showPhoto(1, 3000, 2000);
    mEdit->performCropChange(NSMakeRect(0.5, 0.5, 0.5, 0.5), false, false);
    mEdit->performRotationChange(90, false, false);
    expectRectNear(mEdit->editCropRectForFullN(true, true, false, false), NSMakeRect(0.25, 0.25, 0.5, 0.5));
    EXPECT_EQ(mEdit->editCropRectForFullN(true, true, false, true), NSMakeRect(0, 0, 1, 1));
}

struct TurnCase {
    float rotation;
    double editX, editY;  // of the image location (0.2, 0.3)
};

TEST_F(EditTest, PointsConvertThereAndBackForEveryQuarterTurn) {
    showPhoto(1, 300, 200);
    const TurnCase cases[] = {{0, 0.2, 0.3}, {90, 0.7, 0.2}, {180, 0.8, 0.7}, {270, 0.3, 0.8}};
    for (const TurnCase &c : cases) {
        SCOPED_TRACE(c.rotation);
        mEdit->performRotationChange(c.rotation, false, false);
        NSPoint e = mEdit->editLocationFromImageLocation(NSMakePoint(0.2f, 0.3f), false);
        expectPointNear(e, c.editX, c.editY);
        expectPointNear(mEdit->imageLocationFromEditLocation(e, true, false), 0.2, 0.3);
    }
}

TEST_F(EditTest, ACroppedPhotosCentreAndCornerAsEditLocations) {
    showPhoto(1, 300, 200);
    mEdit->performCropChange(NSMakeRect(0.5, 0.5, 0.5, 0.5), false, false);
    expectPointNear(mEdit->editLocationFromImageLocation(NSMakePoint(0.5, 0.5), true), 0.5, 0.5);
    expectPointNear(mEdit->editLocationFromImageLocation(NSMakePoint(0.25, 0.25), true), 0, 0);
    expectPointNear(mEdit->imageLocationFromEditLocation(NSMakePoint(1, 1), false, true), 0.75, 0.75);
}

TEST_F(EditTest, AStraightenedPointTurnsAboutTheCentreOfTheStraightenedBox) {
    showPhoto(1, 300, 200);
    mEdit->performStraightenChange(10, false, false);
    const double t = 10 * M_PI / 180, c = std::cos(t), s = std::sin(t);
    // The straightened box in whole pixels.
    const double W2 = std::floor(300 * c + 200 * s), H2 = std::floor(200 * c + 300 * s);
    // Turning by minus theta with the rotation matrix.
    for (NSPoint p : {NSMakePoint(0.75f, 0.5f), NSMakePoint(0.1f, 0.9f), NSMakePoint(0.3f, 0.2f)}) {
        double dx = (p.x - 0.5) * 300, dy = (p.y - 0.5) * 200;
        double X = W2 / 2 + dx * c + dy * s, Y = H2 / 2 - dx * s + dy * c;
        NSPoint e = mEdit->editLocationFromImageLocation(p, false);
        expectPointNear(e, X / W2, Y / H2, 1e-4);
        expectPointNear(mEdit->imageLocationFromEditLocation(e, false, false), p.x, p.y, 1e-4);
    }
    expectPointNear(mEdit->imageLocationFromEditLocation(NSMakePoint(0.5, 0.5), false, false), 0.5, 0.5);
}

TEST_F(EditTest, ADraggedCropIsMovedBackAndAResizedOneShrinks) {
    showPhoto(1, 3000, 2000);
    // 500 x 400 pixels reaching 10 pixels past the right edge.
    NSRect past = NSMakeRect(2510, 500, 500, 400);
    expectRectNear(mEdit->recomputeCropRect(past, true, true, false),
                   NSMakeRect(2750.0 / 3000, 700.0 / 2000, 500.0 / 3000, 400.0 / 2000));
    expectRectNear(mEdit->recomputeCropRect(past, true, false, false),
                   NSMakeRect(2755.0 / 3000, 700.0 / 2000, 490.0 / 3000, 400.0 / 2000));
    // Constrained: the height follows, 10 / 1.25 = 8 pixels.
    NSRect c = mEdit->recomputeCropRect(past, true, false, true);
    expectRectNear(c, NSMakeRect(2755.0 / 3000, 700.0 / 2000, 490.0 / 3000, 392.0 / 2000));
    EXPECT_NEAR((c.size.width * 3000) / (c.size.height * 2000), 1.25, 1e-4);
    NSRect inside = NSMakeRect(100, 100, 500, 400);
    expectRectNear(mEdit->recomputeCropRect(inside, true, false, false),
                   NSMakeRect(350.0 / 3000, 300.0 / 2000, 500.0 / 3000, 400.0 / 2000));
}

TEST_F(EditTest, ADragOnATurnedPhotoIsMeasuredUnturned) {
    showPhoto(1, 3000, 2000);
    mEdit->performRotationChange(90, false, false);
    // Displayed 2000 x 3000; (500, 750, 1000, 1500) is the unturned (750, 500, 1500, 1000).
    expectRectNear(mEdit->recomputeCropRect(NSMakeRect(500, 750, 1000, 1500), true, true, false),
                   NSMakeRect(0.5, 0.5, 0.5, 0.5));
}

TEST_F(EditTest, TheHandChosenConstraintIsKept) {
    showPhoto(1);
    mEdit->setLastManualConstrainTag(-98, 40003, 2);
    EXPECT_EQ(mEdit->lastManualConstrainTag(), -98);
    EXPECT_EQ(mEdit->lastManualConstrainRatio(), 40003);
    EXPECT_EQ(mEdit->lastManualConstrainOrientation(), 2);
}

// ---- Crop mode

TEST_F(EditTest, EnteringCropModeProposesACropOnlyOnAnUncroppedPhoto) {
    showPhoto(1, 300, 200);
    EXPECT_TRUE(mEdit->enterCropMode());
    EXPECT_EQ(mEdit->editList()->cropRect(), NSMakeRect(0.5, 0.5, 0.9, 0.9));
    mEdit->applyCurrentCropAndConstrain(true);
    EXPECT_FALSE(mEdit->enterCropMode());
    EXPECT_EQ(mEdit->editList()->cropRect(), NSMakeRect(0.5, 0.5, 0.9, 0.9));
}

TEST_F(EditTest, EnteringCropModeAppliesTheRememberedConstraint) {
    showPhoto(1, 300, 200);
    mEdit->setLastManualConstrainTag(40003, 1, 0);
    EXPECT_TRUE(mEdit->enterCropMode());
    EXPECT_EQ(mEdit->currentConstrainTag(), 40003);
    EXPECT_TRUE(mgr.has("crop panel 40003 1 0"));
    NSRect r = mEdit->editList()->cropRect();
    EXPECT_NEAR((r.size.width * 300) / (r.size.height * 200), 4.0 / 3, 0.02);
}

TEST_F(EditTest, ChangesInCropModeBecomeOneUndoStepOnKeep) {
    showPhoto(1, 300, 200);
    mEdit->performCropChange(NSMakeRect(0.5, 0.5, 0.8, 0.8), false, false);
    ASSERT_FALSE(mEdit->enterCropMode());
    for (double w : {0.7, 0.6, 0.5}) mEdit->performCropChange(NSMakeRect(0.5f, 0.5f, float(w), float(w)), true, false);
    mEdit->applyCurrentCropAndConstrain(true);
    auto *um = mEdit->currentUndoManager();
    EXPECT_EQ(undoSteps(), 1u);
    EXPECT_TRUE(um->undoActionName()->isEqualToString(localized("CommandCropImage")));
    EXPECT_EQ(mEdit->editList()->cropRect(), NSMakeRect(0.5, 0.5, 0.5, 0.5));
    um->undo();
    EXPECT_EQ(mEdit->editList()->cropRect(), NSMakeRect(0.5, 0.5, 0.8, 0.8));
}

TEST_F(EditTest, CancellingCropModeRestoresTheEntryCropWithoutAStep) {
    showPhoto(1, 300, 200);
    mEdit->performCropChange(NSMakeRect(0.5, 0.5, 0.8, 0.8), false, false);
    mEdit->enterCropMode();
    mEdit->applyCurrentCropAndConstrain(false);
    EXPECT_FALSE(mgr.has("crop marks waited"));  // nothing changed: nothing redrawn
    mEdit->enterCropMode();
    mEdit->performCropChange(NSMakeRect(0.4f, 0.4f, 0.3f, 0.3f), true, false);
    mEdit->applyCurrentCropAndConstrain(false);
    EXPECT_EQ(mEdit->editList()->cropRect(), NSMakeRect(0.5, 0.5, 0.8, 0.8));
    EXPECT_EQ(undoSteps(), 0u);
    EXPECT_TRUE(mgr.has("crop marks waited"));
}

TEST_F(EditTest, KeepingWithoutAChangeLeavesTheUndoStackAlone) {
    showPhoto(1, 300, 200);
    mEdit->performCropChange(NSMakeRect(0.5, 0.5, 0.8, 0.8), false, false);
    mEdit->enterCropMode();
    mEdit->applyCurrentCropAndConstrain(true);
    EXPECT_EQ(undoSteps(), 0u);
    mEdit->enterCropMode();
    mEdit->performCropChange(NSMakeRect(0.5, 0.5, 0.6f, 0.6f), true, false);
    mEdit->applyCurrentCropAndConstrain(true);
    mEdit->enterCropMode();
    mEdit->applyCurrentCropAndConstrain(true);  // the kept crop is the new entry state
    EXPECT_EQ(undoSteps(), 1u);
}

TEST_F(EditTest, KeepingAChangedConstraintIsOneStepBackToTheEntryState) {
    showPhoto(1, 300, 200);
    mEdit->performCropChange(NSMakeRect(0.5, 0.5, 0.8, 0.8), false, false);
    mEdit->enterCropMode();
    mEdit->onConstrainChange(40003, 1, 0);
    mEdit->applyCurrentCropAndConstrain(true);
    EXPECT_EQ(undoSteps(), 1u);
    EXPECT_EQ(mEdit->lastManualConstrainTag(), 40003);
    mEdit->currentUndoManager()->undo();
    EXPECT_EQ(mEdit->currentConstrainTag(), 0);
    EXPECT_EQ(mEdit->editList()->cropRect(), NSMakeRect(0.5, 0.5, 0.8, 0.8));
}

TEST_F(EditTest, AConstraintWithAZeroPartConstrainsNothing) {
    showPhoto(1, 300, 200);
    const NSRect start = NSMakeRect(0.5, 0.5, 0.8, 0.8);
    struct Case {
        int32_t tag, ratio;
    };
    // n : 0, 0 : d, the display's tag without its ratio, the most negative ratio.
    for (Case c : {Case{20000, 1}, Case{3, 1}, Case{-98, 70000}, Case{-1, 1}, Case{-98, INT32_MIN}}) {
        SCOPED_TRACE(std::to_string(c.tag) + " " + std::to_string(c.ratio));
        mEdit->performCropChange(start, false, false);
        mEdit->onConstrainChange(c.tag, c.ratio, 0);
        const NSRect r = mEdit->editList()->cropRect();
        EXPECT_TRUE(std::isfinite(r.origin.x) && std::isfinite(r.size.width) && std::isfinite(r.size.height));
        if (c.ratio != INT32_MIN) {
            EXPECT_EQ(r, start);
            EXPECT_EQ(mEdit->currentConstrain(), 0);
        }
    }
}

// ---- Clearing the current mode

Ref<NSData> eventOfType(int32_t type, float x) {
    uint8_t b[44] = {};
    std::memcpy(b, &x, 4);
    std::memcpy(b + 36, &type, 4);
    return NSData::dataWithBytes(b, 44);
}

std::vector<int32_t> storedTypes(const Ref<MutableEditList> &list) {
    std::vector<int32_t> types;
    auto d = list->dictionaryForKey("blemish"_ns);
    auto events = d ? kr_cast<NSArray>(d->objectForKey("blemish"_ns)) : nullptr;
    for (NSUInteger i = 0; events && i < events->count(); ++i) {
        int32_t t;
        std::memcpy(&t, kr_cast<NSData>(events->objectAtIndex(i))->bytes() + 36, 4);
        types.push_back(t);
    }
    return types;
}

TEST_F(EditTest, ClearingRetouchKeepsRedEyeAndWhiteningAndUndoBringsItBack) {
    showPhoto(1, 60, 40);
    auto events = NSMutableArray::array();
    for (int32_t t : {1, 2, 3, 2}) events->addObject(eventOfType(t, 0.5f));
    mEdit->performAddBlemishEvents(events, nullptr, 2, false, false);
    EXPECT_TRUE(mEdit->isActive(mEdit->blemishFilter()));
    mgr.layer.retouchMode = true;
    mEdit->clearEditsForCurrentEditMode(nullptr);
    EXPECT_EQ(storedTypes(mEdit->editList()), (std::vector<int32_t>{1, 3}));
    EXPECT_TRUE(mEdit->currentUndoManager()->undoActionName()->isEqualToString(localized("ClearRetouchMenuItem")));
    mgr.layer.retouchMode = false, mgr.layer.redEyeMode = true;
    mEdit->clearEditsForCurrentEditMode(nullptr);
    EXPECT_EQ(storedTypes(mEdit->editList()), (std::vector<int32_t>{3}));
    mEdit->currentUndoManager()->undo();
    mEdit->currentUndoManager()->undo();
    EXPECT_EQ(storedTypes(mEdit->editList()), (std::vector<int32_t>{1, 2, 3, 2}));
}

TEST_F(EditTest, ClearingTheLastEventsRemovesTheListAndTheFilter) {
    showPhoto(1, 60, 40);
    auto events = NSMutableArray::array();
    events->addObject(eventOfType(1, 0.5f));
    mEdit->performAddBlemishEvents(events, nullptr, 1, false, false);
    mgr.layer.redEyeMode = true;
    mEdit->clearEditsForCurrentEditMode(nullptr);
    EXPECT_FALSE(mEdit->editList()->hasKey("blemish"_ns));
    EXPECT_FALSE(mEdit->isActive(mEdit->blemishFilter()));
    EXPECT_TRUE(mEdit->cachedImageData1());  // the rasters stay
}

TEST_F(EditTest, ClearingTheCropKeepsTheLargestCropOfTheConstraint) {
    showPhoto(1, 3000, 2000);
    mgr.layer.cropView = true;
    mEdit->performConstrainChange(40003, 1, 0, NSMakeRect(0.4f, 0.5f, 0.3f, 0.3f), false, false);
    auto item = makeRef<NSMenuItem>();
    item->setTag(0);
    mEdit->clearEditsForCurrentEditMode(item.get());
    // p = 1.5, a = 4 / 3, q' = 1.125: (1 / 1.125, 1).
    expectRectNear(mEdit->editList()->cropRect(), NSMakeRect(0.5, 0.5, 1 / 1.125, 1));
    EXPECT_TRUE(mEdit->currentUndoManager()->undoActionName()->isEqualToString(localized("ClearCropMenuItem")));
    item->setTag(1);
    mEdit->clearEditsForCurrentEditMode(item.get());
    EXPECT_FALSE(mEdit->editList()->hasCrop());
    EXPECT_EQ(mEdit->currentConstrainTag(), 0);
    EXPECT_TRUE(mgr.has("crop panel 0 1 0"));
}

TEST_F(EditTest, ClearingTheCropWithoutAConstraintRemovesIt) {
    showPhoto(1, 300, 200);
    mgr.layer.cropView = true;
    mEdit->performCropChange(NSMakeRect(0.4f, 0.5f, 0.3f, 0.3f), false, false);
    mEdit->clearEditsForCurrentEditMode(nullptr);
    EXPECT_FALSE(mEdit->editList()->hasCrop());
}

TEST_F(EditTest, ClearingStraightenSetsTheAngleBackToZero) {
    showPhoto(1, 300, 200);
    mEdit->performStraightenChange(4, false, false);
    mgr.layer.straightenMode = true;
    mEdit->clearEditsForCurrentEditMode(nullptr);
    EXPECT_EQ(mEdit->editList()->editForKey("straighten"_ns), 0);
    EXPECT_TRUE(mEdit->currentUndoManager()->undoActionName()->isEqualToString(localized("ClearStraightenMenuItem")));
}

// ---- Copied adjustments

class EditCopyTest : public EditTest {
protected:
    void SetUp() override {
        EditTest::SetUp();
        for (const char *k : {"AdjustmentsVersion", "AdjustmentsAreRAW", "ContrastSetting", "TemperatureSetting"})
            defaults()->removeObjectForKey(ns(k));
    }
    static Ref<NSUserDefaults> defaults() { return NSUserDefaults::standardUserDefaults(); }
};

struct CopiedValue {
    const char *key;
    float value;
};

TEST_F(EditCopyTest, CopyingContrastAloneWritesTheNeutralValuesOfTheRest) {
    showPhoto(1);
    mEdit->performContrastChange(0.3f, false, false);
    mEdit->saveAdjustmentHUDSettings();
    EXPECT_EQ(defaults()->integerForKey("AdjustmentsVersion"_ns), 8);
    EXPECT_FALSE(defaults()->boolForKey("AdjustmentsAreRAW"_ns));
    const CopiedValue expected[] = {
        {"ContrastSetting", 0.3f},   {"WhitePointSetting", 1},  {"GammaSetting", 0.5f},  {"DefinitionSetting", 0},
        {"SaturationSetting", 0},    {"VibrancySetting", 0},    {"TemperatureSetting", 0}, {"TintSetting", 0},
        {"ExposureSetting", 0},      {"RecoverySetting", 0},    {"BlackPointSetting", 0}, {"SharpnessSetting", 0},
        {"NoiseSetting", 0},         {"HighlightsSetting", 0},  {"ShadowsSetting", 0}};
    for (const CopiedValue &c : expected) {
        EXPECT_TRUE(defaults()->objectForKey(ns(c.key))) << c.key;
        EXPECT_FLOAT_EQ(defaults()->floatForKey(ns(c.key)), c.value) << c.key;
    }
}

TEST_F(EditCopyTest, PastingIsOneNamedStepThatUndoesEveryValue) {
    showPhoto(1);
    mEdit->performContrastChange(0.3f, false, false);
    mEdit->performTemperatureChange(0.4f, false, false);
    mEdit->performBlackWhitePointsChange(0.1f, 0.9f, 0.6f, false, false);
    mEdit->saveAdjustmentHUDSettings();
    mEdit->releaseEditResources();  // the next photo starts without edits
    showPhoto(2);
    ASSERT_FALSE(mEdit->editList()->hasKey("contrast"_ns));
    mEdit->restoreAdjustmentHUDSettings();
    EXPECT_FLOAT_EQ(mEdit->editList()->editForKey("contrast"_ns), 0.3f);
    EXPECT_FLOAT_EQ(mEdit->editList()->editForKey("temperature"_ns), 0.4f);
    auto limits = mEdit->editList()->dictionaryForKey("limits"_ns);
    ASSERT_TRUE(limits);
    EXPECT_FLOAT_EQ(kr_cast<NSNumber>(limits->objectForKey("gamma"_ns))->floatValue(), 0.6f);
    EXPECT_TRUE(mgr.has("contrast value 0.3"));
    auto *um = mEdit->currentUndoManager();
    EXPECT_TRUE(um->undoActionName()->isEqualToString(localized("CommandPasteAdjustments")));
    EXPECT_EQ(undoSteps(), 1u);
    um->undo();
    EXPECT_FALSE(mEdit->editList()->hasKey("contrast"_ns));
    EXPECT_FALSE(mEdit->editList()->hasKey("temperature"_ns));
    EXPECT_FALSE(mEdit->editList()->hasKey("limits"_ns));
}

TEST_F(EditCopyTest, RAWWhiteBalanceIsNotPastedOntoAPhotoThatIsNotRAW) {
    showPhoto(1);
    defaults()->setInteger(8, "AdjustmentsVersion"_ns);
    defaults()->setBool(true, "AdjustmentsAreRAW"_ns);
    defaults()->setFloat(0.2f, "ContrastSetting"_ns);
    defaults()->setFloat(5000, "TemperatureSetting"_ns);
    defaults()->setFloat(1, "WhitePointSetting"_ns);
    defaults()->setFloat(0.5f, "GammaSetting"_ns);
    mEdit->restoreAdjustmentHUDSettings();
    EXPECT_FLOAT_EQ(mEdit->editList()->editForKey("contrast"_ns), 0.2f);
    EXPECT_FALSE(mEdit->editList()->hasKey("temperature"_ns));
}

TEST_F(EditCopyTest, AnOldOrMissingCopyPastesNothing) {
    showPhoto(1);
    mEdit->restoreAdjustmentHUDSettings();
    EXPECT_FALSE(mEdit->currentUndoManager()->canUndo());
    defaults()->setInteger(7, "AdjustmentsVersion"_ns);
    defaults()->setFloat(0.2f, "ContrastSetting"_ns);
    mEdit->restoreAdjustmentHUDSettings();
    EXPECT_FALSE(mEdit->currentUndoManager()->canUndo());
    EXPECT_FALSE(mEdit->editList()->hasKey("contrast"_ns));
}

// ---- Panel state, closing panels, printing

TEST_F(EditTest, PanelStateIsKeptByKeyAndNilRemovesIt) {
    showPhoto(1);
    mEdit->setHUDInstanceData(ns("state"), "crop"_ns);
    EXPECT_TRUE(kr_cast<NSString>(mEdit->getHUDInstanceDataForKey("crop"_ns))->isEqualToString("state"_ns));
    mEdit->setHUDInstanceData(nullptr, "crop"_ns);
    EXPECT_FALSE(mEdit->getHUDInstanceDataForKey("crop"_ns));
    EXPECT_FALSE(mEdit->supportsFindCommand());
}

TEST_F(EditTest, TheNavigationPanelClosingTellsTheLayerOnly) {
    showPhoto(1);
    mEdit->HUDWillClose(&mgr.navigation);
    EXPECT_TRUE(mgr.has("navigation closed"));
    EXPECT_FALSE(mgr.has("panel closing"));
    EditCropHUDHost *crop = &mgr.hud;
    mEdit->HUDWillClose(crop);
    EXPECT_TRUE(mgr.has("panel closing"));
}

TEST_F(EditTest, PrintingHandsThePhotoToTheMainWindow) {
    mEdit->printSelection(nullptr);
    EXPECT_FALSE(mgr.has("print"));
    showPhoto(1);
    mEdit->printSelection(nullptr);
    EXPECT_TRUE(mgr.has("selection of 1"));
    EXPECT_TRUE(mgr.has("print"));
}

// ---- Histogram

TEST_F(EditTest, WithoutAnImageTheHistogramIsEmptyAndTheNextOneRescales) {
    mEdit->updateHistogram();
    for (auto *table : mEdit->currentHistogram().histogram)
        for (int i = 0; i < 256; ++i) ASSERT_EQ(table[i], 0u);
    showPhoto(1, 800, 800);
    mEdit->updateHistogram();
    EXPECT_TRUE(mgr.has("histogram rescale"));
    HistogramRecord h = mEdit->currentHistogram();
    EXPECT_EQ(h.sampleCount, 10000u);  // 100 x 100
    EXPECT_EQ(h.histogram[0][255], 10000u);
    EXPECT_EQ(h.histogram[1][64], 10000u);
    mgr.log.clear();
    mEdit->updateHistogram();
    EXPECT_FALSE(mgr.has("histogram rescale"));
}

class EditHistogramTest : public EditTest {
protected:
    void SetUp() override {
        EditTest::SetUp();
        std::string dir = ci_oracle::run("/tests/Edit/histogram_oracle.py", "edit-histogram-oracle-");
        std::ifstream counts(dir + "/counts.txt");
        for (auto &channel : mExpected)
            for (auto &v : channel) counts >> v;
        ASSERT_TRUE(counts.good());
        KRPhotoInfo *p = showPhoto(1, 100, 1000);
        KRImage *image = argbImage(ci_oracle::bytes(dir + "/src.u8", 100 * 1000 * 4), 100, 1000);
        mImages.push_back(image);
        mEdit->setCurrentPhoto(p, image);
    }
    bool countsEqual(const HistogramRecord &h, const std::array<std::array<uint32_t, 256>, 4> &expected) {
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < 256; ++i)
                if (h.histogram[c][i] != expected[c][i]) return false;
        return true;
    }
    std::array<std::array<uint32_t, 256>, 4> copy(const HistogramRecord &h) {
        std::array<std::array<uint32_t, 256>, 4> out;
        for (int c = 0; c < 4; ++c) std::copy(h.histogram[c], h.histogram[c] + 256, out[c].begin());
        return out;
    }
    std::array<std::array<uint32_t, 256>, 4> mExpected{};
};

TEST_F(EditHistogramTest, ANarrowImageIsCountedTwentyPixelsWideAsNumpyCountsIt) {
    mEdit->updateHistogram();
    HistogramRecord h = mEdit->currentHistogram();
    EXPECT_EQ(h.sampleCount, 20u * 200u);
    EXPECT_TRUE(countsEqual(h, mExpected));
}

// With a vector unit (every processor here) the histogram is counted when
// it is asked for: no update call comes first.
TEST_F(EditHistogramTest, AskedForTheHistogramIsCountedFirst) {
    HistogramRecord h = mEdit->currentHistogram();
    EXPECT_EQ(h.sampleCount, 20u * 200u);
    EXPECT_TRUE(countsEqual(h, mExpected));
}

TEST_F(EditHistogramTest, BlackAndWhitePointsAreLeftOutButGammaIsShown) {
    mEdit->performBlackWhitePointsChange(0.2f, 0.8f, 0.5f, false, false);
    mEdit->updateHistogram();
    EXPECT_TRUE(countsEqual(mEdit->currentHistogram(), mExpected));
    mEdit->performBlackWhitePointsChange(0.2f, 0.8f, 0.7f, false, false);
    mEdit->updateHistogram();
    auto withGamma = copy(mEdit->currentHistogram());
    EXPECT_FALSE(countsEqual(mEdit->currentHistogram(), mExpected));
    EXPECT_EQ(withGamma[0][255], 4000u);  // alpha is untouched
}

TEST_F(EditHistogramTest, TheRetouchRasterIsLeftOut) {
    auto events = NSMutableArray::array();
    events->addObject(eventOfType(2, 0.5f));
    mEdit->performAddBlemishEvents(events, nullptr, 2, false, false);
    ASSERT_TRUE(mEdit->isActive(mEdit->blemishFilter()));
    // Paint the screen raster black: the chain shows it, the histogram does not.
    std::memset(mEdit->cachedImageData1()->mutableBytes(), 0, mEdit->cachedImageData1()->length());
    mEdit->recreateCIImagesForBlemishFilter();
    mEdit->updateHistogram();
    EXPECT_TRUE(countsEqual(mEdit->currentHistogram(), mExpected));
}

// ---- Tool events

struct StoredEvent {
    float x, y, p2, p3, radius, opacity;
    int32_t algorithm, aggressiveness, key, type, flag;
};

std::vector<StoredEvent> storedEvents(const Ref<MutableEditList> &list) {
    std::vector<StoredEvent> out;
    auto d = list->dictionaryForKey("blemish"_ns);
    auto events = d ? kr_cast<NSArray>(d->objectForKey("blemish"_ns)) : nullptr;
    for (NSUInteger i = 0; events && i < events->count(); ++i) {
        auto data = kr_cast<NSData>(events->objectAtIndex(i));
        EXPECT_EQ(data->length(), 44u);
        StoredEvent e;
        std::memcpy(&e, data->bytes(), 44);
        out.push_back(e);
    }
    return out;
}

TEST_F(EditTest, ARetouchStrokeIsOneStepOfAllItsDabs) {
    showPhoto(1, 60, 40);
    for (int i = 0; i < 5; ++i)
        mEdit->letBlemishHandleEvent(nullptr, NSMakePoint(0.1f * i, 0.5f), 0.02f, 1, NSMakePoint(0.3f, 0.3f));
    EXPECT_TRUE(storedEvents(mEdit->editList()).empty());  // the stroke is still going on
    mEdit->letBlemishHandleEvent(nullptr, NSMakePoint(0.6f, 0.5f), 0.02f, 0, NSMakePoint(0.3f, 0.3f));
    auto events = storedEvents(mEdit->editList());
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0].type, 2);
    EXPECT_EQ(events[0].key, 1);  // in the drag
    EXPECT_EQ(events[5].key, 0);
    EXPECT_FLOAT_EQ(events[5].opacity, 0.5f);
    EXPECT_FLOAT_EQ(events[5].p2, 0.3f);
    EXPECT_EQ(events[5].flag, 1);  // the edge-aware brush of the visible panel
    EXPECT_EQ(undoSteps(), 1u);
    EXPECT_TRUE(mEdit->currentUndoManager()->undoActionName()->isEqualToString(localized("CommandRemoveBlemish")));
    EXPECT_TRUE(mEdit->blemishEventListContains(2));
    EXPECT_FALSE(mEdit->blemishEventListContains(3));
}

TEST_F(EditTest, RedEyeRecordsCarryWhatTheirAlgorithmUses) {
    showPhoto(1, 300, 200);
    mgr.blemish.brushSize = 0.5f;
    for (int algorithm : {0, 1, 2})
        mEdit->letRedeyeHandleEvent(nullptr, NSMakePoint(0.5f, 0.5f), 8, 0.04f, 0.1f, 0.2f, 0.3f, algorithm, 3, 77);
    auto e = storedEvents(mEdit->editList());
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].radius, 0);
    EXPECT_EQ(e[0].p2 + e[0].p3 + e[0].opacity, 0);
    EXPECT_EQ(e[0].key + e[0].flag, 0);
    EXPECT_EQ(e[0].aggressiveness, 8);
    EXPECT_EQ(e[0].type, 1);
    EXPECT_FLOAT_EQ(e[1].radius, mEdit->sliderValueToRetouchRadius(0.5f));
    EXPECT_EQ(e[1].algorithm, 1);
    EXPECT_FLOAT_EQ(e[2].radius, 0.04f);
    EXPECT_FLOAT_EQ(e[2].p2, 0.1f);
    EXPECT_FLOAT_EQ(e[2].p3, 0.2f);
    EXPECT_FLOAT_EQ(e[2].opacity, 0.3f);
    EXPECT_EQ(e[2].key, 77);
    EXPECT_EQ(e[2].flag, 3);
    EXPECT_EQ(undoSteps(), 3u);
    EXPECT_TRUE(mEdit->currentUndoManager()->undoActionName()->isEqualToString(localized("CommandRedEye")));
}

TEST_F(EditTest, AWhiteningDabIsAppliedAtOnceEvenInADrag) {
    showPhoto(1, 60, 40);
    mEdit->setBlemishOpacity(0.7f);
    mEdit->letWhitenBrushHandleEvent(nullptr, NSMakePoint(0.5f, 0.5f), 0.05f, 1);
    auto e = storedEvents(mEdit->editList());
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].type, 3);
    EXPECT_FLOAT_EQ(e[0].opacity, 0.7f);
    EXPECT_TRUE(mEdit->blemishEventListContains(3));
}

TEST_F(EditTest, TheRetouchSliderSpansAThousandthTo127FullSizePixels) {
    showPhoto(1, 3000, 2000);
    double k = double(float(127.0 / 3000));
    EXPECT_NEAR(mEdit->sliderValueToRetouchRadius(0.5f), 0.5 * (k - 0.001) + 0.001, 1e-7);
    EXPECT_NEAR(mEdit->sliderValueToRetouchRadius(0.5f), 0.02167, 1e-5);
    EXPECT_FLOAT_EQ(mEdit->retouchRadiusToSliderValue(mEdit->sliderValueToRetouchRadius(0.5f)), 0.5f);
    EXPECT_FLOAT_EQ(mEdit->sliderValueToRetouchRadius(0), 0.001f);
    // A 300 x 200 layer: sqrt((300 / 3000) 3000 (200 / 2000) 2000), and with the photo cropped to a
    // quarter, sqrt((300 / 1500) 3000 (200 / 1000) 2000).
    EXPECT_FLOAT_EQ(mEdit->scaleForRetouchTools(), std::sqrt(300.0f * 200.0f));
    mEdit->performCropChange(NSMakeRect(0.5f, 0.5f, 0.5f, 0.5f), false, false);
    EXPECT_FLOAT_EQ(mEdit->scaleForRetouchTools(), std::sqrt(600.0f * 400.0f));
}

TEST(EditChannelCurveTest, AmountZeroIsTheIdentityAndOthersFollowTheCurve) {
    for (int v : {0, 1, 77, 128, 255}) EXPECT_EQ(ChannelCurveValue(0, uint8_t(v), 0.6f), v);
    // numpy with the documented single and double precision steps.
    EXPECT_EQ(ChannelCurveValue(1, 128, 0.6f), 162);
    EXPECT_EQ(ChannelCurveValue(-1, 128, 0.6f), 80);
    EXPECT_EQ(ChannelCurveValue(0.5f, 200, 0.6f), 215);
    EXPECT_EQ(ChannelCurveValue(-0.3f, 50, 0.6f), 35);
}

// A 100 x 80 grey photo whose top-right 9 x 9 block is warm and bottom-left one cool.
class EditSamplerTest : public EditTest {
protected:
    void SetUp() override {
        EditTest::SetUp();
        mPhoto = showPhoto(1, 100, 80);
        std::vector<uint8_t> argb(100 * 80 * 4, 64);
        auto paint = [&](int c0, int r0, uint8_t R, uint8_t G, uint8_t B) {
            for (int r = r0; r < r0 + 9; ++r)
                for (int c = c0; c < c0 + 9; ++c) argb[4 * (r * 100 + c) + 1] = R, argb[4 * (r * 100 + c) + 2] = G, argb[4 * (r * 100 + c) + 3] = B;
        };
        for (size_t i = 0; i < 100 * 80; ++i) argb[4 * i] = 255;
        paint(91, 0, 200, 100, 50);
        paint(0, 71, 60, 120, 180);
        KRImage *full = argbImage(argb, 100, 80);
        mImages.push_back(full);
        mEdit->currentPhotoDidFinishLoadingFullResImage(mPhoto, full);
        mgr.log.clear();
    }
    KRPhotoInfo *mPhoto = nullptr;
};

// Expected amounts from numpy running the documented searches.
TEST_F(EditSamplerTest, TheTopRightCornerSamplesTheLastBlockInside) {
    mEdit->letColorSamplerHandleEvent(nullptr, NSMakePoint(1, 1), 0);
    EXPECT_NEAR(mEdit->editList()->editForKey("temperature"_ns), -1.001994252204895, 1e-6);
    EXPECT_NEAR(mEdit->editList()->editForKey("tint"_ns), 1.001994252204895, 1e-6);
    EXPECT_TRUE(mgr.has("tool panel"));
    EXPECT_TRUE(mEdit->currentUndoManager()->undoActionName()->isEqualToString(localized("CommandColorBalance")));
}

TEST_F(EditSamplerTest, TheBottomLeftCornerSamplesTheFirstBlock) {
    mEdit->setTempTintAtPoint(NSMakePoint(0, 0));
    EXPECT_NEAR(mEdit->editList()->editForKey("temperature"_ns), 1.0039942264556885, 1e-6);
    EXPECT_FALSE(mEdit->editList()->hasKey("tint"_ns));
}

TEST_F(EditSamplerTest, AGreySampleLeavesTheTemperatureAndSetsTheSmallestTint) {
    mEdit->setTempTintAtPoint(NSMakePoint(0.5f, 0.5f));
    EXPECT_FALSE(mEdit->editList()->hasKey("temperature"_ns));
    EXPECT_FLOAT_EQ(mEdit->editList()->editForKey("tint"_ns), -0.002f);
    EXPECT_EQ(undoSteps(), 1u);
}

TEST_F(EditTest, AutomaticRedEyeMarksBothEyesOfEveryFaceWithItsSizes) {
    KRPhotoInfo *p = showPhoto(1, 300, 200);
    EditDetectedFace first, second, empty;
    first.topLeft = {0.1f, 0.8f}, first.topRight = {0.4f, 0.8f}, first.hasFaceData = true, first.faceIndex = 0;
    first.features = {{0.2f, 0.6f}, {0.3f, 0.6f}, {0.25f, 0.5f}};
    second.topLeft = {0.6f, 0.8f}, second.topRight = {0.8f, 0.8f}, second.hasFaceData = true, second.faceIndex = 1;
    second.features = {{0.65f, 0.6f}, {0.75f, 0.6f}};
    empty.topLeft = {0, 0}, empty.topRight = {0.5f, 0};  // the widest, but without face data
    mgr.detected = {first, second, empty};
    mEdit->onApplyAutoRedeye();
    auto e = storedEvents(mEdit->editList());
    ASSERT_EQ(e.size(), 4u);
    EXPECT_FLOAT_EQ(e[0].x, 0.2f);
    EXPECT_EQ(e[0].aggressiveness, 8);
    EXPECT_EQ(e[1].aggressiveness, 9);
    EXPECT_EQ(e[0].algorithm, 2);
    EXPECT_NEAR(e[0].radius, 0.1 * 0.32, 1e-6);  // eye distance x 0.32
    EXPECT_FLOAT_EQ(e[0].p2, 0.5f);             // the largest face width
    EXPECT_NEAR(e[0].p3, 0.3, 1e-6);            // this face's width
    EXPECT_NEAR(e[0].opacity, 0.1, 1e-6);       // the eye distance
    EXPECT_EQ(e[0].key, int32_t(p->key()));
    EXPECT_EQ(e[2].flag, 1);  // the second face's index
    EXPECT_FLOAT_EQ(e[3].x, 0.75f);
    EXPECT_EQ(undoSteps(), 4u);
}

}  // namespace
