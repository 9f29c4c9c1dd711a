// The editor: its life, the change protocol with undo and redo, effects,
// geometry, loading a stored edit list, reset and restore. Expected values
// are worked out by hand from the documented behaviour.
#include "tests/Edit/EditTestSupport.h"
#include "Edit/EditList/EditListEnhance.h"
#include "Edit/EditEffectFilters.h"
#include "Edit/EditSliderFilters.h"
#include "model/KRPhotoList.h"
#include "tests/platform/CoreImage/OracleSupport.h"
#include "tests/platform/ImageIO/TIFFOracle.h"
#include "images/ImageUserData.h"
#include "images/KRColorProfiles.h"
#include "tests/Edit/RenderGate.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"

#include "model/AlbumInterface.h"

#include <sys/stat.h>

#include "Utils/StringUtil.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
using namespace edit_test;

Ref<NSString> ns(const char *s) { return NSString::stringWithUTF8String(s); }

Ref<EditList> listOf(std::initializer_list<std::pair<const char *, std::vector<std::pair<const char *, id>>>> subs) {
    auto d = NSMutableDictionary::dictionary();
    for (auto &[key, values] : subs) {
        auto sub = NSMutableDictionary::dictionary();
        for (auto &[k, v] : values) sub->setObject(v, ns(k));
        d->setObject(sub, ns(key));
    }
    return EditList::editListWithDictionary(d);
}
id F(double v) { return NSNumber::numberWithDouble(v); }

// Crop rectangles pass through their text form in the edit list.
void expectRectNear(NSRect a, NSRect b) {
    EXPECT_NEAR(a.origin.x, b.origin.x, 1e-6);
    EXPECT_NEAR(a.origin.y, b.origin.y, 1e-6);
    EXPECT_NEAR(a.size.width, b.size.width, 1e-6);
    EXPECT_NEAR(a.size.height, b.size.height, 1e-6);
}

// ---- Life of the editor

TEST_F(EditTest, InfoIsFreeAnswersForOtherActiveEditorsOnly) {
    KRPhotoInfo *a = showPhoto(1);
    mEdit->become_Active();
    EXPECT_TRUE(mEdit->infoIsFree(a));  // one editor: always free
    auto other = makeRef<Edit>();
    other->setEditMgr(&mgr);
    other->initializeWithRect(NSMakeRect(0, 0, 400, 400));
    KRPhotoInfo *b = addPhoto(2, 100);
    KRImage *image = greyImage(30, 20, 10);
    mImages.push_back(image);
    other->setCurrentPhoto(b, image);
    other->become_Active();
    EXPECT_FALSE(other->infoIsFree(a));
    EXPECT_TRUE(mEdit->infoIsFree(a));
    EXPECT_FALSE(mEdit->infoIsFree(b));
    other->release_Active();
    mEdit->release_Active();
    EXPECT_EQ(Edit::activeEditors()->count(), 0u);
}

// Activation registers the editor for the windows' miniaturize and resize
// notifications of any window (they do nothing); an editor that goes away
// takes its registrations with it, so a later notification reaches nothing.
TEST_F(EditTest, ActivationObservesWindowsUntilTheEditorGoesAway) {
    auto center = NSNotificationCenter::defaultCenter();
    const size_t before = center->observerCount();
    {
        auto editor = makeRef<Edit>();
        editor->setEditMgr(&mgr);
        editor->initializeWithRect(NSMakeRect(0, 0, 400, 400));
        editor->become_Active();
        EXPECT_EQ(center->observerCount(), before + 2);
        center->postNotificationName(NSWindowDidMiniaturizeNotification, nullptr);
        center->postNotificationName(NSWindowDidResizeNotification, nullptr);
        editor->release_Active();
    }
    EXPECT_EQ(center->observerCount(), before);
    center->postNotificationName(NSWindowDidResizeNotification, nullptr);
}

TEST_F(EditTest, VolatileImagesHoldThePhotoShownOrNothing) {
    auto count = [](KRPhotoList *list, KRPhotoInfo *photo) {
        int32_t n = KRPhotoListCount(list);
        bool holds = n == 1 && KRPhotoListPhotoAtIndex(list, 0) == photo;
        KRPhotoListDelete(list);
        return std::pair{n, holds};
    };
    EXPECT_EQ(count(mEdit->volatileImages(), nullptr).first, 0);
    KRPhotoInfo *p = showPhoto(1);
    EXPECT_EQ(count(mEdit->volatileImages(), p), (std::pair{1, true}));
}

TEST_F(EditTest, ActivatedTwiceIsListedTwiceAndOneReleaseRemovesBoth) {
    showPhoto(1);
    mEdit->become_Active();
    mEdit->become_Active();
    EXPECT_EQ(Edit::activeEditors()->count(), 2u);
    mEdit->release_Active();
    EXPECT_EQ(Edit::activeEditors()->count(), 0u);
    EXPECT_FALSE(mEdit->isLoadingImage());
    EXPECT_EQ(mEdit->currentImage().krImage, nullptr);
    EXPECT_EQ(mEdit->currentFullImage().krImage, nullptr);
    EXPECT_FALSE(mEdit->alreadyInEdit());
    EXPECT_EQ(mImages[0]->refCount(), 1);  // the editor gave its reference and lock back
    EXPECT_EQ(mImages[0]->lockCount(), 0);
}

TEST_F(EditTest, SwitchingToAnUnloadedPhotoLeavesItPendingUntilItsImageArrives) {
    KRPhotoInfo *a = addPhoto(1, 100), *b = addPhoto(2, 100);
    mEdit->setCurrentPhoto(a, nullptr);
    EXPECT_TRUE(mEdit->isLoadingImage());
    EXPECT_TRUE(mgr.has("notProcessingRAW"));
    mEdit->setCurrentPhoto(b, nullptr);  // b pending now; a's late delivery is dropped
    KRImage *late = greyImage(20, 10, 5), *mine = greyImage(30, 20, 5);
    mImages.push_back(late), mImages.push_back(mine);
    mEdit->currentPhotoDidFinishLoadingImage(a, late);
    EXPECT_EQ(mEdit->currentImage().krImage, nullptr);
    mEdit->currentPhotoDidFinishLoadingFullResImage(a, late);
    EXPECT_EQ(mEdit->currentFullImage().krImage, nullptr);
    mEdit->currentPhotoDidFinishLoadingImage(b, mine);
    EXPECT_EQ(mEdit->currentImage().krImage, mine);
    EXPECT_EQ(mEdit->currentInfo(), b);
    EXPECT_TRUE(mEdit->editListLoaded());
    EXPECT_EQ(late->refCount(), 1);
}

TEST_F(EditTest, CropFitSizeLetsTheCroppedPartFillTheView) {
    KRPhotoInfo *p = addPhoto(1, 100);
    KRImage *original = greyImage(4, 4, 0);
    mImages.push_back(original);
    original->setSize(CGSize{3000, 2000});
    mStore->beginWriteTransaction();
    p->setEditState(1, false);
    p->setEditList(listOf({{"crop", {{"cropRect", NSStringFromRect(NSMakeRect(0, 0, 0.5, 1))}}}}));
    p->storeImage(kKRImageOriginal, original);
    mStore->endTransaction();
    NSSize s = mEdit->cropSizeToFitSizeForInfo(p);  // 600 x 800 cropped half fills 800 high
    EXPECT_EQ(s.width, 1200);
    EXPECT_EQ(s.height, 800);
    mgr.layer.cropView = true;
    mgr.layer.target = NSSize{800.4f, 700.6f};
    EXPECT_FLOAT_EQ(mEdit->cropSizeToFitSizeForInfo(p).width, 800.4f);  // unrounded in the crop view
}

// ---- The change protocol

struct SimpleCase {
    EditSimpleAdjustment which;
    const char *key;
    const char *slider;
};

TEST_F(EditTest, EverySimpleAdjustmentChangesUndoesAndRedoes) {
    showPhoto(1);
    const SimpleCase cases[] = {
        {EditSimpleAdjustment::contrast, "contrast", "contrast"},
        {EditSimpleAdjustment::definition, "definition", "definition"},
        {EditSimpleAdjustment::temperature, "temperature", "temperature"},
        {EditSimpleAdjustment::tint, "tint", "tint"},
        {EditSimpleAdjustment::sharpness, "sharpness", "sharpness"},
        {EditSimpleAdjustment::noise, "noise", "noise"},
        {EditSimpleAdjustment::exposure, "exposure", "exposure"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        auto *um = mEdit->currentUndoManager();
        mEdit->performSimpleChange(c.which, 0.3f, true, false);
        Ref<EditFilter> f = mEdit->simpleFilter(c.which);
        ASSERT_TRUE(f);
        EXPECT_TRUE(mEdit->isActive(f));
        EXPECT_FLOAT_EQ(mEdit->editList()->editForKey(ns(c.key)), 0.3f);
        EXPECT_FALSE(mgr.has(fmt((std::string(c.slider) + " value").c_str(), 0.3)));  // the control moved itself
        mgr.log.clear();
        um->undo();
        EXPECT_FALSE(mEdit->editList()->hasKey(ns(c.key)));
        EXPECT_FALSE(mEdit->isActive(f));
        EXPECT_EQ(mEdit->simpleFilter(c.which), f);  // kept while neutral
        EXPECT_TRUE(mgr.has(fmt((std::string(c.slider) + " value").c_str(), 0)));
        um->redo();
        EXPECT_FLOAT_EQ(mEdit->editList()->editForKey(ns(c.key)), 0.3f);
        EXPECT_TRUE(mEdit->isActive(f));
    }
    EXPECT_TRUE(mgr.has("plain ranges"));
}

// Each kind is made as its own filter class, once, and kept in its field.
TEST_F(EditTest, EachAdjustmentAndEffectIsMadeAsItsOwnFilterClass) {
    showPhoto(1);
    const struct {
        EditSimpleAdjustment which;
        bool (*isKind)(EditFilter *);
    } simple[] = {
        {EditSimpleAdjustment::temperature, [](EditFilter *f) { return kr_cast<ColorCorrectionFilter>(f) != nullptr; }},
        {EditSimpleAdjustment::exposure, [](EditFilter *f) { return kr_cast<ExposureFilter>(f) != nullptr; }},
    };
    for (const auto &c : simple) {
        SCOPED_TRACE(int(c.which));
        mEdit->performSimpleChange(c.which, 0.5f, false, false);
        Ref<EditFilter> f = mEdit->simpleFilter(c.which);
        ASSERT_TRUE(f);
        EXPECT_TRUE(c.isKind(f.get()));
        mEdit->performSimpleChange(c.which, 0.25f, false, false);
        EXPECT_EQ(mEdit->simpleFilter(c.which), f);
    }
    const struct {
        EditEffect effect;
        bool (*isKind)(EditFilter *);
    } effects[] = {
        {EditEffect::matte, [](EditFilter *f) { return kr_cast<VignetteWhiteFilter>(f) != nullptr; }},
        {EditEffect::vignette, [](EditFilter *f) { return kr_cast<VignetteBlackFilter>(f) != nullptr; }},
        {EditEffect::edgeBlur, [](EditFilter *f) { return kr_cast<EdgeBlurFilter>(f) != nullptr; }},
    };
    for (const auto &c : effects) {
        SCOPED_TRACE(int(c.effect));
        mEdit->performApplyEffect(c.effect, 1, false, false);
        Ref<HUDOneClickFilter> f = mEdit->effectFilter(c.effect);
        ASSERT_TRUE(f);
        EXPECT_TRUE(c.isKind(f.get()));
        EXPECT_TRUE(mEdit->isActive(f));
    }
    // No field is shared: the matte and the vignette are two filters.
    EXPECT_NE(mEdit->effectFilter(EditEffect::matte), mEdit->effectFilter(EditEffect::vignette));
}

// The raster contexts stand on a data-less 1 x 1 Generic RGB bitmap of
// 8 bits a component, 128 bytes a row, alpha premultiplied and first.
TEST_F(EditTest, TheBitmapContextIsOneByOneWithARowOf128Bytes) {
    CGContextRef context = mEdit->cgContextForBitmaps();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(CGBitmapContextGetWidth(context), 1u);
    EXPECT_EQ(CGBitmapContextGetHeight(context), 1u);
    EXPECT_EQ(CGBitmapContextGetBitsPerComponent(context), 8u);
    EXPECT_EQ(CGBitmapContextGetBytesPerRow(context), 128u);
    EXPECT_EQ(CGBitmapContextGetAlphaInfo(context), kCGImageAlphaPremultipliedFirst);
}

TEST_F(EditTest, AnUnchangedValueLeavesNoUndoStepAndNoRedraw) {
    showPhoto(1);
    mEdit->performContrastChange(0.2f, true, true);
    size_t before = undoSteps();
    mgr.log.clear();
    mEdit->performContrastChange(0.2f, true, true);
    EXPECT_EQ(undoSteps(), before);
    EXPECT_FALSE(mgr.has("display"));
    EXPECT_TRUE(mEdit->hasPendingEdit());
}

TEST_F(EditTest, ADragOfTenEventsLeavesTenStepsEachRestoringThePreviousValue) {
    showPhoto(1);
    for (int i = 1; i <= 10; ++i) mEdit->onContrastChanged(0.02f * float(i));
    EXPECT_FALSE(mgr.has(fmt("contrast value", 0.2)));
    auto *um = mEdit->currentUndoManager();
    EXPECT_EQ(um->undoActionName()->UTF8String(), StringUtil::localizedString("CommandBrightnessContrast"_ns)->UTF8String());
    for (int i = 9; i >= 0; --i) {
        um->undo();
        EXPECT_FLOAT_EQ(mEdit->editList()->editForKey("contrast"_ns), 0.02f * float(i));
    }
    EXPECT_FALSE(um->canUndo());
}

TEST_F(EditTest, LocalUndoManagerEmptiesTheDocumentsAndCropModeHasItsOwn) {
    showPhoto(1);
    mgr.view.documentUndo->registerUndo(nullptr, [] {});
    mEdit->performNoiseChange(1, true, true);
    EXPECT_FALSE(mgr.view.documentUndo->canUndo());
    mEdit->setUseCropUndoManager(true);
    EXPECT_FALSE(mEdit->currentUndoManager()->canUndo());
    mEdit->setUseCropUndoManager(false);
    EXPECT_TRUE(mEdit->currentUndoManager()->canUndo());
}

TEST_F(EditTest, SaturationVersionFollowsTheStoredListOrTheDefault) {
    showPhoto(1);
    mEdit->performSaturationChange(0.4f, true, true);
    EXPECT_EQ(mEdit->saturationFilter()->version(), 2.0f);
    EXPECT_FLOAT_EQ(kr_cast<NSNumber>(mEdit->editList()->dictionaryForKey("saturation"_ns)->objectForKey("version"_ns))->floatValue(), 2.0f);
    auto fresh = makeRef<Edit>();
    fresh->setEditMgr(&mgr);
    fresh->initializeWithRect(NSMakeRect(0, 0, 100, 100));
    fresh->initializeEditWithEditList(listOf({{"saturation", {{"saturation", F(0.5)}, {"version", F(1.0)}}}}));
    EXPECT_EQ(fresh->saturationFilter()->version(), 1.0f);
    fresh->releaseEditResources();
}

TEST_F(EditTest, SaturationToZeroInVibrancyModeLeavesTheSharedSlider) {
    showPhoto(1);
    mEdit->performVibrancyChange(0.3f, true, true);
    EXPECT_TRUE(mgr.hud.vibrancy);
    mEdit->performSaturationChange(0.2f, true, false);
    mgr.hud.vibrancy = true;
    mgr.log.clear();
    mEdit->performSaturationChange(0, true, true);
    EXPECT_FALSE(mgr.has(fmt("saturation value", 0)));
    mgr.hud.vibrancy = false;
    mEdit->performSaturationChange(0.1f, true, true);
    mEdit->performSaturationChange(0, true, true);
    EXPECT_TRUE(mgr.has(fmt("saturation value", 0)));
}

TEST_F(EditTest, VibrancyToggleMovesTheValueBetweenTheTwoAdjustments) {
    showPhoto(1);
    mEdit->onSaturationVibrancyToggle(0, true);
    EXPECT_FALSE(mEdit->currentUndoManager()->canUndo());
    mEdit->performSaturationChange(0.25f, true, false);
    mEdit->onSaturationVibrancyToggle(0.25f, true);
    EXPECT_FALSE(mEdit->editList()->hasKey("saturation"_ns));
    EXPECT_FLOAT_EQ(mEdit->editList()->editForKey("vibrancy"_ns), 0.25f);
    mEdit->onSaturationVibrancyToggle(0.25f, false);
    EXPECT_FALSE(mEdit->editList()->hasKey("vibrancy"_ns));
    EXPECT_FLOAT_EQ(mEdit->editList()->editForKey("saturation"_ns), 0.25f);
}

TEST_F(EditTest, ShadowsAndHighlightsShareOneSubDictionary) {
    showPhoto(1);
    mEdit->performHighlightsChange(0.4f, true, true);
    mEdit->performShadowsChange(0.3f, true, true);
    mEdit->performShadowsChange(0, true, true);
    auto d = mEdit->editList()->dictionaryForKey("highlightShadows"_ns);
    ASSERT_TRUE(d);
    EXPECT_FLOAT_EQ(kr_cast<NSNumber>(d->objectForKey("highlights"_ns))->floatValue(), 0.4f);
    EXPECT_TRUE(mEdit->isActive(mEdit->highlightsShadowsFilter()));
    mEdit->performHighlightsChange(0, true, true);
    EXPECT_FALSE(mEdit->editList()->hasKey("highlightShadows"_ns));
    EXPECT_FALSE(mEdit->isActive(mEdit->highlightsShadowsFilter()));
    mEdit->currentUndoManager()->undo();
    EXPECT_FLOAT_EQ(kr_cast<NSNumber>(mEdit->editList()->dictionaryForKey("highlightShadows"_ns)->objectForKey("highlights"_ns))->floatValue(), 0.4f);
}

TEST_F(EditTest, NeutralLevelsRemoveTheKeyAndTheHistogramAlwaysFollows) {
    showPhoto(1);
    mEdit->performBlackWhitePointsChange(0.1f, 0.9f, 0.6f, true, false);
    EXPECT_TRUE(mgr.has(fmt("histogram black", 0.1f)));
    EXPECT_FALSE(mgr.has(fmt("levels left", 0.1f)));
    EXPECT_TRUE(mEdit->isActive(mEdit->equalizeFilter()));
    mEdit->performBlackWhitePointsChange(0, 1, 0.5f, true, true);
    EXPECT_FALSE(mEdit->editList()->hasKey("limits"_ns));
    EXPECT_FALSE(mEdit->isActive(mEdit->equalizeFilter()));
}

TEST_F(EditTest, WithoutPanelsSettingsFiltersAndUndoStillChange) {
    mgr.withPanels = false;
    showPhoto(1);
    mEdit->performVibrancyChange(0.5f, true, true);
    mEdit->performBlackWhitePointsChange(0.2f, 1, 0.5f, true, true);
    EXPECT_EQ(undoSteps(), 2u);
}

// ---- Effects

TEST_F(EditTest, EffectButtonsStepWithinTheirRangesAndToggle) {
    showPhoto(1);
    mEdit->respondToEffectsViewButton(2, -1);  // antique 0 - 1: out of range
    EXPECT_FALSE(mEdit->currentUndoManager()->canUndo());
    for (int i = 0; i < 9; ++i) mEdit->respondToEffectsViewButton(2, 1);
    EXPECT_EQ(mEdit->effectsViewButtonLevel(2), 9);
    size_t steps = undoSteps();
    mEdit->respondToEffectsViewButton(2, 1);  // 10 > 9
    EXPECT_EQ(undoSteps(), steps);
    mEdit->performApplyEffect(EditEffect::blackAndWhite, 0, false, false);
    mEdit->editList()->setEdit(0.5f, "blackwhite"_ns);  // an older list's half level
    mEdit->respondToEffectsViewButton(0, 1);
    EXPECT_EQ(mEdit->effectsViewButtonLevel(0), 1);
    mEdit->respondToEffectsViewButton(0, 1);
    EXPECT_EQ(mEdit->effectsViewButtonLevel(0), 0);
    EXPECT_EQ(mEdit->effectsViewButtonLevel(4), 0);
}

// The Effects panel's table: each button's key and undo name, and each
// effect operation's key.
TEST_F(EditTest, EachEffectButtonAndOperationActsOnItsOwnKey) {
    struct Button {
        void (Edit::*respond)(int32_t);
        const char *key, *undoName;
    } buttons[] = {
        {&Edit::respondToEffectsViewButton0, "blackwhite", "CommandBlackAndWhite"},
        {&Edit::respondToEffectsViewButton1, "sepia", "CommandSepia"},
        {&Edit::respondToEffectsViewButton2, "antique", "CommandAntique"},
        {&Edit::respondToEffectsViewButton3, "fade", "CommandFade"},
        {&Edit::respondToEffectsViewButton5, "boost", "CommandBoost"},
        {&Edit::respondToEffectsViewButton6, "whiteVignette", "CommandMatte"},
        {&Edit::respondToEffectsViewButton7, "blackVignette", "CommandVignette"},
        {&Edit::respondToEffectsViewButton8, "blur", "CommandEdgeBlur"},
    };
    showPhoto(1);
    auto *um = mEdit->currentUndoManager();
    for (const Button &b : buttons) {
        (mEdit.get()->*b.respond)(1);
        EXPECT_FLOAT_EQ(mEdit->editList()->editForKey(ns(b.key)), 1.0f) << b.key;
        EXPECT_EQ(um->undoActionName()->UTF8String(), StringUtil::localizedString(ns(b.undoName))->UTF8String());
        um->undo();
        EXPECT_FALSE(mEdit->editList()->hasKey(ns(b.key))) << b.key;
    }
    struct Operation {
        void (Edit::*apply)(int32_t, bool, bool);
        const char *key;
    } operations[] = {
        {&Edit::performApplyBlackAndWhiteEffect, "blackwhite"}, {&Edit::performApplySepiaEffect, "sepia"},
        {&Edit::performApplyAntiqueEffect, "antique"},          {&Edit::performApplyFadeEffect, "fade"},
        {&Edit::performApplyBoostEffect, "boost"},              {&Edit::performApplyWhiteVignetteEffect, "whiteVignette"},
        {&Edit::performApplyBlackVignetteEffect, "blackVignette"}, {&Edit::performApplyBlurEffect, "blur"},
    };
    for (const Operation &o : operations) {
        (mEdit.get()->*o.apply)(1, false, false);
        EXPECT_FLOAT_EQ(mEdit->editList()->editForKey(ns(o.key)), 1.0f) << o.key;
        (mEdit.get()->*o.apply)(0, false, false);
        EXPECT_FALSE(mEdit->editList()->hasKey(ns(o.key))) << o.key;
    }
}

TEST_F(EditTest, ToneEffectsExcludeOneAnother) {
    showPhoto(1);
    mEdit->performApplyEffect(EditEffect::blackAndWhite, 1, true, false);
    mEdit->performApplyEffect(EditEffect::sepia, 1, true, false);
    EXPECT_FALSE(mEdit->editList()->hasKey("blackwhite"_ns));
    EXPECT_FALSE(mEdit->isActive(mEdit->effectFilter(EditEffect::blackAndWhite)));
    mEdit->performApplyEffect(EditEffect::antique, 3, true, false);
    mEdit->performApplyEffect(EditEffect::antique, 5, true, false);  // already on: turns nothing off
    EXPECT_FALSE(mEdit->editList()->hasKey("sepia"_ns));
    EXPECT_EQ(kr_cast<AntiqueFilter>(mEdit->effectFilter(EditEffect::antique))->level(), 5);
    size_t before = undoSteps();
    mEdit->performApplyEffect(EditEffect::fade, 0, true, false);  // off already, still a step
    EXPECT_EQ(undoSteps(), before + 1);
}

TEST_F(EditTest, ResetEffectsIsOneUndoStepThatRestoresThemAll) {
    showPhoto(1);
    mEdit->performApplyEffect(EditEffect::boost, 2, false, false);
    mEdit->performApplyEffect(EditEffect::vignette, 4, false, false);
    mEdit->resetEffectsWithScreenRefresh(true);
    EXPECT_FALSE(mEdit->editList()->hasKey("boost"_ns));
    EXPECT_TRUE(mgr.has("layer redraw"));
    auto *um = mEdit->currentUndoManager();
    EXPECT_EQ(um->undoActionName()->UTF8String(), StringUtil::localizedString("CommandResetEffects"_ns)->UTF8String());
    um->undo();
    EXPECT_EQ(mEdit->effectsViewButtonLevel(5), 2);
    EXPECT_EQ(mEdit->effectsViewButtonLevel(7), 4);
    EXPECT_FALSE(um->canUndo());
}

// ---- Enhance levels of older records

// Black (0.2, 0.1, 0), white (0.9, 0.8, 1), mid 0.4 (with unused 0.7, 0.6), mid2 (0.5, 0.3, 0.6).
EditEnhanceData someEnhance(float unused1 = 0.7f, float unused2 = 0.6f) {
    EditEnhanceData d;
    const float v[4][3] = {{0.2f, 0.1f, 0}, {0.9f, 0.8f, 1}, {0.4f, unused1, unused2}, {0.5f, 0.3f, 0.6f}};
    std::memcpy(d.values, v, sizeof v);
    return d;
}

Ref<EditList> enhanceList(const EditEnhanceData &d) {
    return listOf({{"enhance", {{"version", F(1.0)}, {"enhance", NSData::dataWithBytes(&d, sizeof d)}}}});
}

std::vector<double> vectorInput(const Ref<EnhanceFilter> &f, const char *key) {
    auto v = f ? kr_cast<CIVector>(f->filter()->valueForKey(ns(key))) : nullptr;
    if (!v) return {};
    return {double(v->X()), double(v->Y()), double(v->Z())};
}

TEST_F(EditTest, StoredEnhanceLoadsWithoutUndoAndOnlyTheFirstMidValueCounts) {
    showPhoto(1, 60, 40, 1, enhanceList(someEnhance()));
    Ref<EnhanceFilter> f = mEdit->applyEnhanceFilter();
    ASSERT_TRUE(f);
    EXPECT_TRUE(mEdit->isActive(f));
    EXPECT_FALSE(mEdit->currentUndoManager()->canUndo());
    EXPECT_TRUE(EditEnhanceDataEqual(EditListEnhanceData(*mEdit->editList()), someEnhance()));
    EXPECT_EQ(vectorInput(f, "inputBlackPoint"), (std::vector<double>{0.2f, 0.1f, 0}));
    EXPECT_EQ(vectorInput(f, "inputWhitePoint"), (std::vector<double>{0.9f, 0.8f, 1}));
    EXPECT_EQ(vectorInput(f, "inputMidPoint"), (std::vector<double>{0.4f, 0.4f, 0.4f}));
    EXPECT_EQ(vectorInput(f, "inputMid2"), (std::vector<double>{0.5f, 0.3f, 0.6f}));
    auto bytes = [this] {
        std::vector<uint8_t> px(60 * 40 * 4);
        Ref<CIImage> img = mEdit->filterResult();
        EXPECT_TRUE(img && CIContext::contextWithOptions(nullptr)->render(img, px.data(), 60 * 4,
                                                                         CGRectMake(0, 0, 60, 40), kCIFormatARGB8,
                                                                         nullptr));
        return px;
    };
    std::vector<uint8_t> first = bytes();
    EXPECT_NE(first[1], 64);  // the grey moved
    mEdit->initializeEditWithEditList(enhanceList(someEnhance(0.1f, 0.95f)));
    EXPECT_EQ(bytes(), first);
    EXPECT_FALSE(mEdit->currentUndoManager()->canUndo());
}

TEST_F(EditTest, EnhanceChangesUndoAndAllZerosTakeThemOff) {
    showPhoto(1);
    mEdit->performApplyEnhance(someEnhance(), true, true);
    EXPECT_EQ(undoSteps(), 1u);
    mEdit->performApplyEnhance(someEnhance(), true, true);  // equal: no step
    EXPECT_EQ(undoSteps(), 1u);
    auto stored = mEdit->editList()->dictionaryForKey("enhance"_ns);
    ASSERT_TRUE(stored);
    EXPECT_FLOAT_EQ(kr_cast<NSNumber>(stored->objectForKey("version"_ns))->floatValue(), 1.0f);
    EXPECT_EQ(kr_cast<NSData>(stored->objectForKey("enhance"_ns))->length(), 48u);
    auto *um = mEdit->currentUndoManager();
    um->undo();
    EXPECT_FALSE(mEdit->editList()->hasKey("enhance"_ns));
    EXPECT_FALSE(mEdit->isActive(mEdit->applyEnhanceFilter()));
    um->redo();
    EXPECT_TRUE(EditEnhanceDataEqual(EditListEnhanceData(*mEdit->editList()), someEnhance()));
    EXPECT_TRUE(mEdit->isActive(mEdit->applyEnhanceFilter()));
    mEdit->performApplyEnhance(EditEnhanceData{}, true, true);
    EXPECT_FALSE(mEdit->editList()->hasKey("enhance"_ns));
    EXPECT_FALSE(mEdit->isActive(mEdit->applyEnhanceFilter()));
    EXPECT_EQ(undoSteps(), 2u);
    um->undo();
    EXPECT_TRUE(EditEnhanceDataEqual(EditListEnhanceData(*mEdit->editList()), someEnhance()));
}

// ---- Geometry

TEST_F(EditTest, EditedSizesAndCropRectanglesOfA3000By2000Photo) {
    KRPhotoInfo *p = showPhoto(1, 3000, 2000);
    (void)p;
    mEdit->performCropChange(NSMakeRect(0.5, 0.5, 0.5, 0.5), false, false);
    CGSize s = mEdit->editSizeForFull(false, false, false, true);
    EXPECT_EQ(s.width, 1500);
    EXPECT_EQ(s.height, 1000);
    NSRect r = mEdit->editCropRectForFull(false, false, false, false);
    EXPECT_EQ(r, NSMakeRect(750, 500, 1500, 1000));
    EXPECT_EQ(mEdit->editCropRectForFull(false, false, false, true), NSZeroRect);
    mEdit->performRotationChange(90, false, false);
    EXPECT_EQ(mEdit->editCropRectForFull(false, true, false, false), NSMakeRect(500, 750, 1000, 1500));
}

TEST_F(EditTest, CropAfterAStraightenShrinksToFitThePhoto) {
    showPhoto(1, 3000, 2000);
    EXPECT_EQ(mEdit->recomputeCropRect(NSZeroRect, 0), NSZeroRect);
    NSRect r = mEdit->recomputeCropRect(NSZeroRect, 10);
    // k = min(1, 3000 / (3000 cos 10 + 2000 sin 10), 2000 / (2000 cos 10 + 3000 sin 10))
    double c = std::cos(10 * M_PI / 180), s = std::sin(10 * M_PI / 180);
    double k = std::min(3000 / (3000 * c + 2000 * s), 2000 / (2000 * c + 3000 * s));
    EXPECT_NEAR(k, 0.8030, 1e-4);
    EXPECT_NEAR(r.origin.x, 0.5, 1e-6);
    EXPECT_NEAR(r.origin.y, 0.5, 1e-6);
    EXPECT_NEAR(r.size.width, k, 1e-6);
    EXPECT_NEAR(r.size.height, k, 1e-6);
}

TEST_F(EditTest, ConstraintRatiosFollowOrientationUnlessForced) {
    showPhoto(1);
    mgr.layer.frame = NSMakeRect(0, 0, 200, 300);  // portrait
    EXPECT_FLOAT_EQ(mEdit->calculateConstrain(4, 3, false, 0), 0.75f);
    EXPECT_FLOAT_EQ(mEdit->calculateConstrain(4, 3, false, 1), 4.0f / 3);
    EXPECT_FLOAT_EQ(mEdit->calculateConstrain(4, 3, true, 0), 4.0f / 3);
}

TEST_F(EditTest, FirstCropStoresTheNeutralConstraintAndEqualCropsStillRegister) {
    showPhoto(1);
    mEdit->performCropChange(NSMakeRect(0.5, 0.5, 0.8, 0.8), true, false);
    EXPECT_FALSE(mgr.has("display"));
    auto crop = mEdit->editList()->dictionaryForKey("crop"_ns);
    ASSERT_TRUE(crop);
    EXPECT_EQ(kr_cast<NSNumber>(crop->objectForKey("cropConstrainRatio"_ns))->intValue(), 1);
    EXPECT_EQ(mEdit->currentConstrainTag(), 0);
    EXPECT_EQ(mEdit->currentConstrain(), 0);
    mEdit->performCropChange(NSMakeRect(0.5, 0.5, 0.8, 0.8), true, true);
    EXPECT_EQ(undoSteps(), 2u);
    EXPECT_TRUE(mgr.has("crop marks"));
}

TEST_F(EditTest, AFourByThreeConstraintKeepsTheAreaAndTheCentre) {
    showPhoto(1, 3000, 2000);
    mgr.layer.frame = NSMakeRect(0, 0, 300, 200);
    mEdit->onConstrainChange(1, 40003, 0);
    NSRect r = mEdit->editList()->cropRect();
    // area 6e6 at 4:3: w = round(sqrt(8e6)) = 2828, h = round(2828 * 3 / 4) = 2121; 2121 rows
    // do not fit 2000, so the crop shrinks by k = 2000 / 2121 about the same centre.
    double k = double(float(2000.0 / 2121.0));
    EXPECT_NEAR(r.origin.x, 0.5, 1e-6);
    EXPECT_NEAR(r.origin.y, 0.5, 1e-6);
    EXPECT_NEAR(r.size.width, k * 2828 / 3000, 1e-6);
    EXPECT_NEAR(r.size.height, 1.0, 1e-6);
    EXPECT_NEAR(r.size.width * 3000 / (r.size.height * 2000), 2828.0 / 2121, 1e-5);  // still 4:3
    EXPECT_EQ(mEdit->lastManualConstrainRatio(), 40003);
    EXPECT_FLOAT_EQ(mEdit->currentConstrain(), 4.0f / 3);
    mEdit->currentUndoManager()->undo();
    EXPECT_FALSE(mEdit->editList()->hasKey("crop"_ns));
}

TEST_F(EditTest, RotationTurnsTheShortWayAndUndoTurnsBack) {
    showPhoto(1);
    mEdit->performRotationChange(270, false, false);
    mEdit->onRotationChanged(90);
    EXPECT_FALSE(mEdit->editList()->hasKey("rotation"_ns));
    EXPECT_TRUE(mgr.has("turn 90"));
    EXPECT_FALSE(mEdit->isActive(mEdit->rotationFilter()));
    mgr.log.clear();
    mEdit->onRotationChanged(90);
    mEdit->currentUndoManager()->undo();
    EXPECT_TRUE(mgr.has("turn -90"));
    mgr.animates = false;
    mEdit->onRotationChanged(-90);
    EXPECT_TRUE(mgr.has("doFinalRotate"));
    EXPECT_FLOAT_EQ(mEdit->editList()->editForKey("rotation"_ns), 270);
}

TEST_F(EditTest, StraightenBackToZeroRestoresTheCropOfTheDragStart) {
    showPhoto(1, 3000, 2000);
    mEdit->performCropChange(NSMakeRect(0.5, 0.5, 0.6, 0.6), false, false);
    mEdit->performStraightenChange(5, true, true);  // start not captured: crop follows the zero start
    mEdit->straightenMouseDown();
    NSRect start = mEdit->editList()->cropRect();
    mEdit->onStraightenChanged(8);
    expectRectNear(mEdit->editList()->cropRect(), mEdit->recomputeCropRect(start, 8));
    mEdit->onStraightenChanged(0);
    expectRectNear(mEdit->editList()->cropRect(), mEdit->recomputeCropRect(start, 0));
    EXPECT_FALSE(mEdit->editList()->hasKey("straighten"_ns));
    EXPECT_FLOAT_EQ(mEdit->straightenFilter()->rotation(), -8);  // kept from the last non-zero angle
    mEdit->currentUndoManager()->undo();  // back to 8 degrees and its crop
    EXPECT_FLOAT_EQ(mEdit->editList()->editForKey("straighten"_ns), 8);
    expectRectNear(mEdit->editList()->cropRect(), mEdit->recomputeCropRect(start, 8));
}

// ---- Loading, reset and restore

TEST_F(EditTest, LoadingAnEmptyListActivatesNothingAndRegistersNothing) {
    mgr.hud.vibrancy = true;
    KRPhotoInfo *p = showPhoto(1);  // no faces: saturation mode
    EXPECT_TRUE(mEdit->editListLoaded());
    EXPECT_EQ(mEdit->filterArray()->count(), 0u);
    EXPECT_FALSE(mEdit->currentUndoManager()->canUndo());
    EXPECT_FALSE(mgr.hud.vibrancy);
    mgr.faces[p] = 2;
    mEdit->initializeEditWithEditList(makeRef<EditList>());
    EXPECT_TRUE(mgr.hud.vibrancy);
}

TEST_F(EditTest, StoredLevelsLoadAsWholeNumbersAndCropModeOpensWithAnUndoableCrop) {
    mgr.layer.cropView = true;
    showPhoto(1, 60, 40, 1, listOf({{"antique", {{"antique", F(3.0)}}}, {"fade", {{"fade", F(2.9)}}}}));
    EXPECT_EQ(mEdit->effectsViewButtonLevel(2), 3);
    EXPECT_EQ(mEdit->effectsViewButtonLevel(3), 2);
    EXPECT_EQ(mEdit->editList()->cropRect(), NSMakeRect(0.5, 0.5, 0.9, 0.9));
    auto *um = mEdit->currentUndoManager();
    ASSERT_TRUE(um->canUndo());
    um->undo();
    EXPECT_FALSE(mEdit->editList()->hasKey("crop"_ns));
    EXPECT_FALSE(um->canUndo());
}

TEST_F(EditTest, LoadingAThenBEqualsLoadingBFresh) {
    auto a = listOf({{"contrast", {{"contrast", F(0.3)}}},
                     {"limits", {{"blackPoint", F(0.1)}, {"whitePoint", F(0.8)}, {"gamma", F(0.4)}}},
                     {"sepia", {{"sepia", F(1)}}},
                     {"rotation", {{"rotation", F(90)}}}});
    auto b = listOf({{"noise", {{"noise", F(1.5)}}},
                     {"crop", {{"cropRect", NSStringFromRect(NSMakeRect(0.4, 0.5, 0.5, 0.6))}}},
                     {"boost", {{"boost", F(2)}}}});
    showPhoto(1);
    mEdit->initializeEditWithEditList(a);
    mEdit->initializeEditWithEditList(b);
    auto fresh = makeRef<Edit>();
    fresh->setEditMgr(&mgr);
    fresh->initializeWithRect(NSMakeRect(0, 0, 100, 100));
    fresh->setCurrentPhoto(mEdit->currentInfo(), mImages[0]);
    fresh->initializeEditWithEditList(b);
    EXPECT_TRUE(mEdit->editList()->isEqualToEditList(fresh->editList()));
    auto bytes = [](Edit *e) {
        std::vector<uint8_t> px(60 * 40 * 4);
        Ref<CIImage> img = e->filterResult();
        EXPECT_TRUE(img && CIContext::contextWithOptions(nullptr)->render(img, px.data(), 60 * 4,
                                                                         CGRectMake(0, 0, 60, 40), kCIFormatARGB8,
                                                                         nullptr));
        return px;
    };
    EXPECT_EQ(bytes(mEdit.get()), bytes(fresh.get()));
    ASSERT_EQ(mEdit->filterArray()->count(), fresh->filterArray()->count());
    for (NSUInteger i = 0; i < fresh->filterArray()->count(); ++i)
        EXPECT_EQ(mEdit->filterArray()->objectAtIndex(i)->className()->UTF8String(),
                  fresh->filterArray()->objectAtIndex(i)->className()->UTF8String());
    fresh->releaseEditResources();
}

TEST_F(EditTest, RestoringAnUneditedPhotoSetsEveryAdjustmentNeutral) {
    showPhoto(1);
    mEdit->performContrastChange(0.2f, true, true);
    mEdit->performBlackWhitePointsChange(0.1f, 1, 0.5f, true, true);
    mEdit->restoreAdjustmentsWithScreenRefresh(true);
    EXPECT_FALSE(mEdit->editList()->hasKey("contrast"_ns));
    EXPECT_FALSE(mEdit->editList()->hasKey("limits"_ns));
    auto *um = mEdit->currentUndoManager();
    EXPECT_EQ(um->undoActionName()->UTF8String(), StringUtil::localizedString("CommandRestoreAdjustments"_ns)->UTF8String());
    um->undo();
    EXPECT_FLOAT_EQ(mEdit->editList()->editForKey("contrast"_ns), 0.2f);
}

TEST_F(EditTest, ResetWithAMinus90ImageRotationAppliesTwoSeventyWithoutUndo) {
    showPhoto(1);
    mImages[0]->setCurrentToOriginalRotation(-90);
    mEdit->performContrastChange(0.2f, true, true);
    mEdit->resetCurrentImageAndUI(true);
    EXPECT_FLOAT_EQ(mEdit->editList()->editForKey("rotation"_ns), 270);
    EXPECT_FALSE(mEdit->currentUndoManager()->canUndo());
    EXPECT_FALSE(mEdit->editListLoaded());
    EXPECT_TRUE(mgr.has("resetToolbar"));
}

TEST_F(EditTest, FilterOrderPutsTheLaterOfEqualOrdersFirst) {
    showPhoto(1);
    Ref<EditFilter> sharp = SharpnessFilter::KestroUnsharpMaskFilter();
    Ref<EditFilter> noise = NoiseFilter::noiseFilter();
    ASSERT_EQ(sharp->filterOrder(), noise->filterOrder());
    mEdit->addFilterInOrder(ContrastFilter::contrastFilter());
    mEdit->addFilterInOrder(sharp);
    mEdit->addFilterInOrder(noise);
    mEdit->addFilterInOrder(CropEditFilter::cropFilter());
    auto at = [&](NSUInteger i) { return kr_cast<EditFilter>(mEdit->filterArray()->objectAtIndex(i)); };
    EXPECT_EQ(at(0)->filterOrder(), kEditOrderCrop);
    EXPECT_EQ(at(2), noise);
    EXPECT_EQ(at(3), sharp);
    mEdit->removeFilterFromFilterArray(noise);
    EXPECT_EQ(mEdit->filterArray()->count(), 3u);
}

// ---- The chain

TEST_F(EditTest, ExposureOfOneDoublesLinearLightOnScreen) {
    showPhoto(1, 16, 8);
    Ref<CIImage> plain = mEdit->filterResult();  // no filters: the plain screen image
    ASSERT_TRUE(plain);
    EXPECT_EQ(mEdit->currentFilterImage(), nullptr);
    mEdit->performExposureChange(1, true, true);
    Ref<CIImage> img = mEdit->filterResult();
    ASSERT_TRUE(img);
    std::vector<uint8_t> px(16 * 8 * 4);
    CGColorSpaceRef srgb = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
    ASSERT_TRUE(CIContext::contextWithOptions(nullptr)->render(img, px.data(), 16 * 4, CGRectMake(0, 0, 16, 8), kCIFormatARGB8, srgb));
    // 64 / 255 -> linear 0.05127; x 2 = 0.10254 -> sRGB 0.35344 x 255 = 90.1
    EXPECT_NEAR(px[1], 90, 1);
    EXPECT_NEAR(px[2], 90, 1);
    EXPECT_EQ(px[0], 255);
    CGColorSpaceRelease(srgb);
}

TEST_F(EditTest, SharpnessRatioIsScreenOverFullHeightAtLeastAQuarter) {
    KRPhotoInfo *p = showPhoto(1, 6, 400);
    KRImage *full = greyImage(6, 2000, 1);
    mImages.push_back(full);
    mEdit->currentPhotoDidFinishLoadingFullResImage(p, full);
    EXPECT_FLOAT_EQ(mEdit->currentSharpnessRatio(), 0.25f);  // 0.2 raised
    mgr.layer.fullShown = true;
    EXPECT_FLOAT_EQ(mEdit->currentSharpnessRatio(), 1.0f);
}

// ---- Commit

TEST_F(EditTest, ACommitWithoutAPendingEditWritesNothingAndFinishes) {
    showPhoto(1);
    mEdit->commitImageEdits();
    EXPECT_TRUE(mEdit->finishing());
    EXPECT_FALSE(mgr.has("committing"));
}

}  // namespace

// ---- Commit over files of a fake library

class EditCommitTest : public EditTest {
protected:
    // A photo with an original and a current JPEG of 40 x 30 shown in the editor.
    KRPhotoInfo *filedPhoto(const char *currentPath = "cur.jpg") {
        EXPECT_TRUE(fixtures::writeTinyJPEG(lib("orig.jpg"), 40, 30));
        EXPECT_TRUE(fixtures::writeTinyJPEG(lib("cur.jpg"), 40, 30));
        KRPhotoInfo *p = addPhoto(7, 100, 1);
        mStore->beginWriteTransaction();
        p->setImage(kKRImageOriginal, new KRFileImage(KRFileInfo(mStore->root(), "orig.jpg"_ns, kKRFormatJPEG)),
                    false, false);
        p->setImage(kKRImageCurrent, new KRFileImage(KRFileInfo(mStore->root(), NSSTR(currentPath), kKRFormatJPEG)),
                    false, false);
        KRPhotoInfo::flushPendingChanges(p, false);
        mStore->endTransaction();
        KRImage *screen = greyImage(40, 30, 64);
        mImages.push_back(screen);
        mEdit->setCurrentPhoto(p, screen);
        mgr.log.clear();
        return p;
    }

    // A file of the library (the store's root).
    std::string lib(const char *name) const { return mStore->root()->UTF8String() + "/" + name; }

    static std::vector<uint8_t> argbOf(CGImageRef image) {
        size_t w = CGImageGetWidth(image), h = CGImageGetHeight(image);
        std::vector<uint8_t> px(w * h * 4);
        CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
        CGContextRef ctx = CGBitmapContextCreate(px.data(), w, h, 8, w * 4, space, kCGImageAlphaPremultipliedFirst);
        CGContextDrawImage(ctx, CGRectMake(0, 0, CGFloat(w), CGFloat(h)), image);
        CGContextRelease(ctx);
        CGColorSpaceRelease(space);
        return px;
    }

    std::vector<uint8_t> fileARGB(const char *name) {
        KRFileImage file(KRFileInfo(mStore->root(), NSSTR(name), kKRFormatJPEG));
        CGImageRef decoded = file.createJPEGImage();
        EXPECT_TRUE(decoded);
        if (!decoded) return {};
        auto px = argbOf(decoded);
        CGImageRelease(decoded);
        return px;
    }
};

TEST_F(EditCommitTest, ACropStillDrawnInTheCropViewIsCommitted) {
    KRPhotoInfo *p = filedPhoto();
    ASSERT_TRUE(mEdit->enterCropMode());  // proposes the centred 0.9 crop
    mEdit->performCropChange(NSMakeRect(0.5, 0.5, 0.5, 0.5), true, false);
    mgr.layer.cropView = true;
    mEdit->commitImageEdits();
    EXPECT_TRUE(mgr.has("committed"));
    ASSERT_TRUE(p->editList());
    EXPECT_EQ(p->editList()->cropRect(), NSMakeRect(0.5, 0.5, 0.5, 0.5));
    CGImageRef written = KRFileImage(KRFileInfo(mStore->root(), "cur.jpg"_ns, kKRFormatJPEG)).createJPEGImage();
    ASSERT_TRUE(written);
    EXPECT_EQ(CGImageGetWidth(written), 20u);  // half of 40 x 30
    EXPECT_EQ(CGImageGetHeight(written), 15u);
    CGImageRelease(written);
}

TEST_F(EditCommitTest, EnhanceLevelsAreCommittedWithTheirBytesAndRendered) {
    KRPhotoInfo *p = filedPhoto();
    std::vector<uint8_t> before = fileARGB("cur.jpg");
    mEdit->performApplyEnhance(someEnhance(), true, true);
    mEdit->commitImageEdits();
    EXPECT_TRUE(mgr.has("committed"));
    ASSERT_TRUE(p->editList());
    EXPECT_TRUE(EditEnhanceDataEqual(EditListEnhanceData(*p->editList()), someEnhance()));
    std::vector<uint8_t> after = fileARGB("cur.jpg");
    ASSERT_EQ(after.size(), before.size());
    EXPECT_NE(after, before);
}

double srgbToLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

TEST_F(EditCommitTest, ExposureIsRenderedIntoTheModifiedImageAndRecorded) {
    KRPhotoInfo *p = filedPhoto();
    std::vector<uint8_t> before = fileARGB("orig.jpg");
    mgr.fullScreen = true;
    mEdit->onExposureChanged(1);
    mEdit->commitImageEdits();
    EXPECT_TRUE(mgr.has("window to front"));
    EXPECT_TRUE(mEdit->finishing());
    EXPECT_TRUE(mgr.has("committing"));
    EXPECT_TRUE(mgr.has("committed"));
    EXPECT_EQ(p->editState(), 1);
    ASSERT_TRUE(p->editList());
    EXPECT_FLOAT_EQ(p->editList()->editForKey("exposure"_ns), 1);
    std::vector<uint8_t> after = fileARGB("cur.jpg");
    ASSERT_EQ(after.size(), before.size());
    double sum = 0;
    size_t n = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        if (i % 4 == 0) continue;  // alpha
        // an image without a profile is written in Generic RGB: sRGB primaries, power 1 / 1.8
        double expected = 255 * std::pow(std::min(1.0, 2 * srgbToLinear(before[i] / 255.0)), 1 / 1.8);
        sum += std::fabs(expected - after[i]), ++n;
    }
    EXPECT_LT(sum / double(n), 3.0);  // JPEG twice: mean within 3 levels
    auto *written = p->fileImage(kKRImageCurrent);
    CGColorSpaceRef generic = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
    std::vector<uint8_t> icc = KRColorSpaceCopyICCProfile(generic);
    CGColorSpaceRelease(generic);
    ASSERT_TRUE(written->colorProfile());
    EXPECT_EQ(written->colorProfile()->length(), icc.size());
    mgr.log.clear();
    mEdit->commitImageEdits();  // finished: nothing more
    EXPECT_FALSE(mgr.has("committing"));
}

TEST_F(EditCommitTest, AForegroundRenderRunsBehindTheSavingProgressDisplay) {
    filedPhoto();
    mEdit->onExposureChanged(0.5f);
    mEdit->commitImageEdits();
    auto at = [&](const std::string &entry) { return std::find(mgr.log.begin(), mgr.log.end(), entry) - mgr.log.begin(); };
    const std::string shown = "progress " + StringUtil::localizedString("SavingChanges"_ns)->UTF8String();
    ASSERT_TRUE(mgr.has(shown));
    ASSERT_TRUE(mgr.has("progress end"));
    EXPECT_LT(at("committing"), at(shown));
    EXPECT_LT(at(shown), at("progress end"));
    EXPECT_LT(at("progress end"), at("committed"));
    EXPECT_EQ(std::count(mgr.log.begin(), mgr.log.end(), "progress end"), 1);
}

TEST_F(EditCommitTest, AFailedWriteKeepsStateListAndEditor) {
    ASSERT_TRUE(fixtures::writeBytes(lib("blocked"), "not a folder"));
    KRPhotoInfo *p = filedPhoto("blocked/cur.jpg");
    mgr.fullScreen = true;
    mEdit->onContrastChanged(0.3f);
    mEdit->commitImageEdits();
    EXPECT_EQ(p->editState(), 0);
    EXPECT_FALSE(p->editList() && p->editList()->hasKey("contrast"_ns));
    EXPECT_FALSE(mgr.has("committed"));
    EXPECT_FALSE(mgr.has("window to front"));
    EXPECT_TRUE(mgr.has("progress end"));  // the progress display goes after a failed write too
    EXPECT_FALSE(mEdit->finishing());
    EXPECT_TRUE(mEdit->hasPendingEdit());
}

// No original can be kept (the modified image's file is missing, so no copy
// can be made): nothing changes, the transaction ends with the library told
// that its changes are done. A full-size image that cannot be loaded ends the
// transaction quietly.
TEST_F(EditCommitTest, WithoutAnOriginalOrAFullSizeImageTheCommitChangesNothing) {
    struct Case {
        bool original;  // the photo has its original's record
        int done;       // times the library is told its changes are done
    };
    for (Case c : {Case{false, 1}, Case{true, 0}}) {
        SCOPED_TRACE(c.original);
        KRPhotoInfo *p = addPhoto(c.original ? 31 : 30, 100, 1);
        mStore->beginWriteTransaction();
        if (c.original)  // a record whose file is gone
            p->setImage(kKRImageOriginal, new KRFileImage(KRFileInfo(mStore->root(), "gone.jpg"_ns, kKRFormatJPEG)),
                        false, false);
        p->setImage(kKRImageCurrent, new KRFileImage(KRFileInfo(mStore->root(), "missing.jpg"_ns, kKRFormatJPEG)),
                    false, false);
        KRPhotoInfo::flushPendingChanges(p, false);
        mStore->endTransaction();
        auto edit = makeRef<Edit>();
        edit->setEditMgr(&mgr);
        edit->initializeWithRect(NSMakeRect(0, 0, 800, 800));
        KRImage *screen = greyImage(40, 30, 64);
        mImages.push_back(screen);
        edit->setCurrentPhoto(p, screen);
        edit->onExposureChanged(1);
        mgr.log.clear();
        const int before = mStore->doneWithChangesCount();
        edit->commitImageEdits();
        EXPECT_EQ(mStore->doneWithChangesCount() - before, c.done);
        EXPECT_FALSE(mStore->isInTransaction());
        EXPECT_EQ(mStore->violations(), 0);
        EXPECT_EQ(p->editState(), 0);
        EXPECT_FALSE(p->editList() && p->editList()->hasKey("exposure"_ns));
        EXPECT_EQ(p->hasImage(kKRImageOriginal), c.original);
        EXPECT_FALSE(mgr.has("committing"));
        EXPECT_FALSE(mgr.has("committed"));
        EXPECT_FALSE(edit->finishing());
        edit->releaseEditResources();
    }
}

// The modified image keeps the colour profile of the full-size image when
// that profile can serve as a destination, else it is Generic RGB; a commit
// tells the library its changes are done after the transaction.
class EditCommitProfileTest : public EditCommitTest {
protected:
    // The tags of a profile (the header holds a copy's date).
    static std::vector<uint8_t> tags(const Ref<NSData> &icc) {
        const auto *b = icc ? static_cast<const uint8_t *>(icc->bytes()) : nullptr;
        return b && icc->length() > 128 ? std::vector<uint8_t>(b + 128, b + icc->length()) : std::vector<uint8_t>();
    }
    static Ref<NSData> generic() {
        CGColorSpaceRef space = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
        Ref<NSData> icc = KRColorProfiles::colorProfileFromCGColorSpace(space);
        CGColorSpaceRelease(space);
        return icc;
    }
    // The profile of the modified image committed from a full-size image with `own`.
    Ref<NSData> committedWith(const Ref<NSData> &own) {
        KRPhotoInfo *p = filedPhoto();
        KRImage *full = greyImage(40, 30, 64);
        full->setColorProfile(own);
        mImages.push_back(full);
        mEdit->currentPhotoDidFinishLoadingFullResImage(p, full);
        mEdit->onExposureChanged(0.5f);
        const int before = mStore->doneWithChangesCount();
        mEdit->commitImageEdits();
        EXPECT_EQ(p->editState(), 1);
        EXPECT_EQ(mStore->doneWithChangesCount() - before, 1);
        return p->fileImage(kKRImageCurrent)->colorProfile();
    }
};

TEST_F(EditCommitProfileTest, AProfileThatServesAsDestinationIsKept) {
    Ref<NSData> camera = KRColorProfiles::cameraRGBProfile();
    ASSERT_TRUE(camera && KRColorProfiles::canUseProfileAsDestination(camera));
    ASSERT_NE(tags(camera), tags(generic()));
    EXPECT_EQ(tags(committedWith(camera)), tags(camera));
}

TEST_F(EditCommitProfileTest, AProfileThatCannotServeGivesGenericRGB) {
    Ref<NSData> bad = NSData::dataWithBytes("not a profile", 13);
    ASSERT_FALSE(KRColorProfiles::canUseProfileAsDestination(bad));
    EXPECT_EQ(tags(committedWith(bad)), tags(generic()));
}

TEST_F(EditCommitTest, AListEqualToTheStoredOneWritesNothingAndTakingAllBackReverts) {
    KRPhotoInfo *p = filedPhoto();
    mStore->beginWriteTransaction();
    p->setEditState(1, false);
    p->setEditList(listOf({{"contrast", {{"contrast", F(0.25)}, {"version", F(1)}}}}));
    mStore->endTransaction();
    mEdit->initializeEditWithEditList(p->editList());
    mEdit->onContrastChanged(0.5f);
    mEdit->onContrastChanged(0.25f);
    mEdit->commitImageEdits();
    EXPECT_FALSE(mgr.has("committing"));
    EXPECT_FALSE(mEdit->finishing());
    mEdit->onContrastChanged(0);  // every edit taken back
    mEdit->commitImageEdits();
    EXPECT_TRUE(mgr.has("performRevert"));
    EXPECT_FALSE(mgr.has("committing"));
}

// A w x h JPEG whose left half is red and right half blue.
bool writeHalvesJPEG(const std::string &file, int w, int h) {
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef ctx = CGBitmapContextCreate(nullptr, size_t(w), size_t(h), 8, size_t(w) * 4, space,
                                             kCGImageAlphaPremultipliedFirst);
    CGColorSpaceRelease(space);
    CGContextSetRGBFillColor(ctx, 1, 0, 0, 1);
    CGContextFillRect(ctx, CGRectMake(0, 0, w / 2, h));
    CGContextSetRGBFillColor(ctx, 0, 0, 1, 1);
    CGContextFillRect(ctx, CGRectMake(w / 2, 0, w - w / 2, h));
    CGImageRef image = CGBitmapContextCreateImage(ctx);
    CGContextRelease(ctx);
    std::vector<uint8_t> jpeg;
    bool ok = image && KRImageCopyJPEGData(image, 0.95, jpeg);
    CGImageRelease(image);
    return ok && fixtures::writeBytes(file, std::string(jpeg.begin(), jpeg.end()));
}

TEST_F(EditCommitTest, ACropOfATurnedPhotoKeepsTheCroppedPartAtFullSize) {
    KRPhotoInfo *p = filedPhoto();
    ASSERT_TRUE(writeHalvesJPEG(lib("orig.jpg"), 40, 30));
    mEdit->performCropChange(NSMakeRect(0.25, 0.5, 0.5, 1), true, false);  // the red left half
    mEdit->performRotationChange(90, true, false);
    mEdit->commitImageEdits();
    ASSERT_EQ(p->editState(), 1);
    KRFileImage file(KRFileInfo(mStore->root(), "cur.jpg"_ns, kKRFormatJPEG));
    CGImageRef decoded = file.createJPEGImage();
    ASSERT_TRUE(decoded);
    EXPECT_EQ(CGImageGetWidth(decoded), 30u);  // 20 x 30 turned
    EXPECT_EQ(CGImageGetHeight(decoded), 20u);
    auto px = argbOf(decoded);
    CGImageRelease(decoded);
    size_t blue = 0;
    for (size_t i = 0; i < px.size(); i += 4) blue += px[i + 3] > 128 || px[i + 1] < 128;
    EXPECT_EQ(blue, 0u);  // no pixel of the right half
}

// ---- Menus

std::string validate(Edit *edit, const char *action, NSInteger tag, bool *enabled) {
    auto item = makeRef<NSMenuItem>("x"_ns, SEL(action), ""_ns);
    item->setTag(tag);
    *enabled = edit->validateMenuItem(item.get());
    return item->title()->UTF8String();
}

std::string localized(const char *key) { return StringUtil::localizedString(NSSTR(key))->UTF8String(); }

TEST_F(EditTest, MenuItemsOfEditMode) {
    showPhoto(1);
    bool on = true;
    validate(mEdit.get(), "copy:", 0, &on);
    EXPECT_FALSE(on);
    mgr.layer.cropView = true;
    EXPECT_EQ(validate(mEdit.get(), "clearEditsForCurrentEditMode:", 0, &on), localized("ClearDefaultMenuItem"));
    EXPECT_FALSE(on);
    mEdit->performCropChange(NSMakeRect(0.5, 0.5, 0.5, 0.5), false, false);
    EXPECT_EQ(validate(mEdit.get(), "clearEditsForCurrentEditMode:", 1, &on), localized("ClearCropConstraintMenuItem"));
    EXPECT_TRUE(on);
    EXPECT_EQ(validate(mEdit.get(), "clearEditsForCurrentEditMode:", 0, &on), localized("ClearCropMenuItem"));
    EXPECT_EQ(validate(mEdit.get(), "revertImage:", 0, &on), "x");
    EXPECT_FALSE(on);  // nothing pending, main window says no
    mEdit->onContrastChanged(0.1f);
    EXPECT_EQ(validate(mEdit.get(), "revertImage:", 0, &on), localized("ResetEditsMenuItem"));
    EXPECT_TRUE(on);
    validate(mEdit.get(), "printDocument:", 0, &on);
    EXPECT_TRUE(on);
    validate(mEdit.get(), "closeStackAction:", 0, &on);
    EXPECT_TRUE(on);  // open enabled: the item becomes the open item
    validate(mEdit.get(), "noSuchAction:", 0, &on);
    EXPECT_FALSE(on);
}

TEST_F(EditTest, FullScreenRowsItemsCarryCountTitleAndCheckMark) {
    showPhoto(1);
    mgr.fullScreen = true;
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setInteger(1, "FullScreenThumbLocation"_ns);
    defaults->setInteger(3, "FullScreenThumbRows"_ns);
    auto item = makeRef<NSMenuItem>("x"_ns, SEL("thumbnailRowsAction:"), ""_ns);
    item->setTag(3);
    EXPECT_TRUE(mEdit->validateMenuItem(item.get()));
    EXPECT_EQ(std::string(item->title()->UTF8String()), "3 " + localized("RowsTitle"));
    EXPECT_EQ(item->state(), 1);
    item->setTag(1);
    mEdit->validateMenuItem(item.get());
    EXPECT_EQ(std::string(item->title()->UTF8String()), "1 " + localized("RowTitle"));
    EXPECT_EQ(item->state(), 0);
    bool on = true;
    validate(mEdit.get(), "printDocument:", 0, &on);
    EXPECT_FALSE(on);
    mgr.fullScreen = false;
    validate(mEdit.get(), "thumbnailRowsAction:", 3, &on);
    EXPECT_FALSE(on);
}

TEST_F(EditTest, RetouchEventTypesAreReadFromTheirRecords) {
    showPhoto(1);
    EditBlemishEvent whiten{};
    whiten.i[3] = 3;
    auto blemish = NSMutableDictionary::dictionary();
    blemish->setObject(NSArray::arrayWithObjects(NSData::dataWithBytes(&whiten, sizeof whiten),
                                                 NSData::dataWithBytes(&whiten, 12)),  // a short record is skipped
                       "blemish"_ns);
    mEdit->editList()->mutableData()->setObject(blemish, "blemish"_ns);
    EXPECT_TRUE(mEdit->blemishEventListContains(3));
    EXPECT_FALSE(mEdit->blemishEventListContains(1));
}

TEST_F(EditTest, TheDebugReportNamesRotationsStateAndList) {
    KRPhotoInfo *p = showPhoto(1);
    KRImage *full = greyImage(1, 1, 0);
    full->setCurrentToOriginalRotation(90);  // turned by hand; the original was not turned
    mImages.push_back(full);
    mStore->beginWriteTransaction();
    p->storeImage(kKRImageCurrent, full);
    p->setEditState(4, false);
    mStore->endTransaction();
    mEdit->performRotationChange(90, false, false);
    EXPECT_TRUE(mgr.reports.empty());  // off by default
    NSUserDefaults::standardUserDefaults()->setInteger(1, "ToggleReportEditsAndRotationPref"_ns);
    mEdit->chainFilters();
    NSUserDefaults::standardUserDefaults()->setInteger(0, "ToggleReportEditsAndRotationPref"_ns);
    ASSERT_EQ(mgr.reports.size(), 1u);
    EXPECT_TRUE(mgr.has("report Edit and Rotation Info"));
    EXPECT_TRUE(mgr.has("next Edit and Rotation Info"));
    const std::string &r = mgr.reports[0];
    EXPECT_NE(r.find("ImageTypeFullResolution\t       0.0\t      90.0\t\t       0.0\n"), std::string::npos) << r;
    EXPECT_NE(r.find("ImageTypeOriginal\t\t\t       0.0\t       0.0\n"), std::string::npos) << r;
    EXPECT_NE(r.find("Manual rotation: 90.0\n"), std::string::npos) << r;
    EXPECT_EQ(r.find("Auto rotation"), std::string::npos) << r;
    EXPECT_NE(r.find("Edit state: rotated\n"), std::string::npos) << r;
}

TEST_F(EditTest, AQuarterTurnTransformSwapsTheSizesAndKeepsTheImageInPlace) {
    float w = 400, h = 300;
    auto t = Edit::transformForImageRotation(90, 2, &w, &h);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 400);
    // (0, 0) of the turned 300 x 400 box lands on (400, 0), its far corner on (0, 300).
    NSPoint a = t->transformPoint(NSMakePoint(0, 0)), b = t->transformPoint(NSMakePoint(300, 400));
    EXPECT_NEAR(a.x, 400, 1e-3);
    EXPECT_NEAR(a.y, 0, 1e-3);
    EXPECT_NEAR(b.x, 0, 1e-3);
    EXPECT_NEAR(b.y, 300, 1e-3);
    float w2 = 400, h2 = 300;
    Edit::transformForImageRotation(180, 1, &w2, &h2);
    EXPECT_EQ(w2, 400);
}

TEST_F(EditTest, ASourceStoredWithoutASizeFallsBackToTheFullResolutionSize) {
    KRPhotoInfo *p = addPhoto(3, 100);
    KRImage *source = greyImage(1, 1, 0), *current = greyImage(1, 1, 0);
    source->setSize(CGSize{0, 0});
    current->setSize(CGSize{3000, 2000});
    mImages.push_back(source), mImages.push_back(current);
    mStore->beginWriteTransaction();
    p->storeImage(kKRImageSource, source);
    p->storeImage(kKRImageCurrent, current);
    mStore->endTransaction();
    mEdit->setCurrentPhoto(p, nullptr);  // pending: sizes come from the stored images
    CGSize s = mEdit->editSizeForFull(true, false, false, false);
    EXPECT_EQ(s.width, 3000);
    EXPECT_EQ(s.height, 2000);
    EditListData data;
    mEdit->editListData(&data);
    EXPECT_EQ(data.temperature, 0);
}

TEST_F(EditTest, RevertDropsTheImagesAndWaitsForTheReloadedPhoto) {
    KRPhotoInfo *p = showPhoto(1);
    mEdit->performContrastChange(0.4f, true, true);
    mEdit->currentPhotoDidRevert();
    EXPECT_TRUE(mEdit->isLoadingImage());
    EXPECT_EQ(mEdit->currentInfo(), p);
    EXPECT_EQ(mEdit->currentImage().krImage, nullptr);
    EXPECT_FALSE(mEdit->editList()->hasKey("contrast"_ns));
    EXPECT_EQ(mEdit->filterArray()->count(), 0u);
    EXPECT_EQ(mImages[0]->lockCount(), 0);
    KRImage *again = greyImage(60, 40, 9);
    mImages.push_back(again);
    mEdit->currentPhotoDidFinishLoadingImage(p, again);
    EXPECT_EQ(mEdit->currentImage().krImage, again);
    EXPECT_TRUE(mEdit->editListLoaded());
}

TEST_F(EditTest, APhotoWhoseModifiedImageIsTheBaseKeepsTheFilters) {
    KRPhotoInfo *p = showPhoto(1);
    mEdit->performSharpnessChange(1, true, true);
    mStore->beginWriteTransaction();
    p->setEditState(2, false);
    mStore->endTransaction();
    KRImage *next = greyImage(60, 40, 1);
    mImages.push_back(next);
    mEdit->currentPhotoDidFinishLoadingImage(p, next);  // a new screen image of the same photo
    EXPECT_FLOAT_EQ(mEdit->editList()->editForKey("sharpness"_ns), 1);
    EXPECT_TRUE(mEdit->isActive(mEdit->simpleFilter(EditSimpleAdjustment::sharpness)));
}

TEST_F(EditTest, AResizedViewReloadsOnlyWhenALargerImageIsWorthIt) {
    showPhoto(1, 3000, 2000);
    mgr.layer.target = NSSize{800, 600};
    mEdit->viewResized();
    EXPECT_TRUE(mgr.has("reload 800x600"));  // 3000 x 0.95 > 800
    mgr.log.clear();
    mEdit->viewResized();  // same size again: nothing
    EXPECT_FALSE(mgr.has("reload 800x600"));
}

// An sRGB CGImage of the oracle's RGBA bytes as a full-size image (the caller owns a reference).
KRImage *fullImageOf(const std::vector<uint8_t> &rgba, size_t w, size_t h) {
    CGImageRef cg = ci_oracle::sRGBImage(rgba, w, h);
    auto *image = new KRCacheImage;
    image->retain();
    image->setSize(CGSize{CGFloat(w), CGFloat(h)});
    image->setCGImage(cg);
    CGImageRelease(cg);
    return image;
}

TEST_F(EditCommitTest, ACommittedEditMatchesTheOracleWithinTwoLevels) {
    std::string dir = ci_oracle::run("/tests/Edit/commit_oracle.py", "edit-commit-oracle-");
    std::vector<uint8_t> src = ci_oracle::bytes(dir + "/src.u8", 600 * 400 * 4);
    std::vector<uint8_t> expected = ci_oracle::bytes(dir + "/expected.u8", 320 * 480 * 3);
    KRPhotoInfo *p = filedPhoto();
    KRImage *full = fullImageOf(src, 600, 400);
    mImages.push_back(full);
    mEdit->currentPhotoDidFinishLoadingFullResImage(p, full);
    mEdit->performStraightenChange(3, true, false);
    mEdit->performCropChange(NSMakeRect(0.5, 0.5, 0.8, 0.8), true, false);
    mEdit->performBlackWhitePointsChange(0.05f, 0.95f, 0.55f, true, false);
    mEdit->performSaturationChange(0.3f, true, false);
    mEdit->performExposureChange(0.5f, true, false);
    mEdit->performRotationChange(90, true, false);
    mEdit->commitImageEdits();
    ASSERT_EQ(p->editState(), 1);
    CGImageRef written = p->fileImage(kKRImageCurrent)->cgImage();
    ASSERT_TRUE(written);
    ASSERT_EQ(CGImageGetWidth(written), 320u);
    ASSERT_EQ(CGImageGetHeight(written), 480u);
    CGColorSpaceRef space = CGImageGetColorSpace(written);
    std::vector<uint8_t> px(320 * 480 * 4);
    CGContextRef ctx = CGBitmapContextCreate(px.data(), 320, 480, 8, 320 * 4, space, kCGImageAlphaPremultipliedFirst);
    CGContextDrawImage(ctx, CGRectMake(0, 0, 320, 480), written);
    CGContextRelease(ctx);
    int worst = 0;
    for (size_t i = 0; i < 320 * 480; ++i)
        for (size_t k = 0; k < 3; ++k) worst = std::max(worst, std::abs(int(px[4 * i + 1 + k]) - int(expected[3 * i + k])));
    EXPECT_LE(worst, 2);
}

// The thumbnail a commit of one stop more exposure leaves: a grey screen
// image over a red full-size image, committed with the crop view open or not.
class EditCommitThumbnailTest : public EditCommitTest, public testing::WithParamInterface<bool> {};

TEST_P(EditCommitThumbnailTest, TheNewThumbnailComesFromTheScreenImageOrInTheCropViewFromTheFullChain) {
    bool cropView = GetParam();
    KRPhotoInfo *p = filedPhoto();
    ASSERT_TRUE(fixtures::writeTinyJPEG(lib("thumb.jpg"), 8, 6));
    mStore->beginWriteTransaction();
    p->setImage(kKRImageThumbnail, new KRFileImage(KRFileInfo(mStore->root(), "thumb.jpg"_ns, kKRFormatJPEG)), false,
                false);
    KRPhotoInfo::flushPendingChanges(p, false);
    mStore->endTransaction();
    KRImage *old = p->image(kKRImageThumbnail);
    std::vector<uint8_t> red(40 * 30 * 4, 0);
    for (size_t i = 0; i < 40 * 30; ++i) red[4 * i] = 255, red[4 * i + 3] = 255;
    KRImage *full = fullImageOf(red, 40, 30);
    mImages.push_back(full);
    mEdit->currentPhotoDidFinishLoadingFullResImage(p, full);
    mgr.layer.cropView = cropView;
    mEdit->performExposureChange(1, true, false);
    mEdit->commitImageEdits();
    ASSERT_EQ(p->editState(), 1);
    KRImage *thumb = p->image(kKRImageThumbnail);
    ASSERT_TRUE(thumb && thumb != old && thumb->cgImage());
    EXPECT_EQ(CGImageGetWidth(thumb->cgImage()), 360u);
    EXPECT_EQ(CGImageGetHeight(thumb->cgImage()), 270u);
    uint8_t argb[4];
    ASSERT_TRUE(KRImageGetPixelARGB(thumb->cgImage(), 180, 135, argb));
    if (cropView) {
        EXPECT_GT(argb[1], 240);
        EXPECT_LT(argb[2] + argb[3], 20);
    } else {
        EXPECT_GT(argb[1], 80);  // level 64 one stop brighter
        EXPECT_NEAR(argb[1], argb[2], 2);
        EXPECT_NEAR(argb[2], argb[3], 2);
    }
    CGImageRef file = KRImageCreateWithContentsOfFile(lib("thumb.jpg").c_str());
    ASSERT_TRUE(file);
    EXPECT_EQ(CGImageGetWidth(file), 360u);  // the file was replaced
    CGImageRelease(file);
}

INSTANTIATE_TEST_SUITE_P(CropViewOrNot, EditCommitThumbnailTest, testing::Bool());

// ---- Commits rendered in the background

class EditBackgroundCommitThreadTest : public EditCommitTest {
protected:
    void SetUp() override {
        EditCommitTest::SetUp();
        mRender = makeRef<EditBackgroundRender>();
        mRender->initWithDB(mStore.get());
        mGate.install(*mRender);
        mgr.background = mRender.get();
    }
    void TearDown() override {
        mGate.open();
        mgr.background = nullptr;
        mRender = nullptr;
        NSUserDefaults::standardUserDefaults()->setInteger(0, "EditRenderFGPref"_ns);
        EditCommitTest::TearDown();
    }
    Ref<EditBackgroundRender> mRender;
    edit_test::RenderGate mGate;
};

TEST_F(EditBackgroundCommitThreadTest, ACommitQueuesItsRenderAndTheFileAndStateFollowWhenItIsDone) {
    KRPhotoInfo *p = filedPhoto();
    std::vector<uint8_t> old = fileARGB("cur.jpg");
    mEdit->onContrastChanged(0.4f);
    mEdit->commitImageEdits();
    EXPECT_TRUE(mEdit->finishing());
    EXPECT_EQ(p->editState(), 3);  // pending
    ASSERT_TRUE(p->editList() && p->editList()->hasKey("contrast"_ns));
    EXPECT_EQ(mRender->count(), 1u);
    EXPECT_EQ(fileARGB("cur.jpg"), old);  // nothing replaced yet
    mGate.open();
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return mRender->count() == 0; }, 20));
    EXPECT_EQ(p->editState(), 1);
    EXPECT_NE(fileARGB("cur.jpg"), old);
}

TEST_F(EditBackgroundCommitThreadTest, WithThreeRendersQueuedTheFourthCommitRendersInTheForeground) {
    KRPhotoInfo *p = filedPhoto();
    KRFileInfo target = p->fileImage(kKRImageCurrent)->fileInfo();
    for (int i = 0; i < 3; ++i)
        mRender->startBackgroundRenderWith(mEdit->filterResult(), CGSize{40, 30}, false, false, target,
                                           addPhoto(uint32_t(20 + i), 100, 1), nullptr, nullptr, nullptr);
    ASSERT_EQ(mRender->count(), 3u);
    mEdit->onContrastChanged(0.4f);
    mEdit->commitImageEdits();
    EXPECT_EQ(p->editState(), 1);  // written at once
    EXPECT_EQ(mRender->count(), 3u);
}

TEST_F(EditBackgroundCommitThreadTest, AForegroundCommitIsNotReplacedByAnOlderQueuedRender) {
    KRPhotoInfo *p = filedPhoto();
    mEdit->onContrastChanged(0.4f);
    mEdit->commitImageEdits();
    ASSERT_EQ(p->editState(), 3);
    std::vector<uint8_t> queued = fileARGB("cur.jpg");
    // The same photo again, committed in the foreground while its first render waits.
    NSUserDefaults::standardUserDefaults()->setInteger(1, "EditRenderFGPref"_ns);
    KRImage *screen = greyImage(40, 30, 200);
    mImages.push_back(screen);
    mEdit->setCurrentPhoto(p, screen);
    mEdit->initializeEditWithEditList(p->editList());
    mEdit->onContrastChanged(-0.5f);
    mEdit->commitImageEdits();
    ASSERT_EQ(p->editState(), 1);
    std::vector<uint8_t> foreground = fileARGB("cur.jpg");
    EXPECT_NE(foreground, queued);
    mGate.open();
    mRender->finishPendingWork();
    EXPECT_EQ(fileARGB("cur.jpg"), foreground);
    EXPECT_EQ(p->editState(), 1);
    EXPECT_FLOAT_EQ(p->editList()->editForKey("contrast"_ns), -0.5f);
}

TEST_F(EditBackgroundCommitThreadTest, ThePreferenceRendersEveryCommitInTheForeground) {
    NSUserDefaults::standardUserDefaults()->setInteger(1, "EditRenderFGPref"_ns);
    KRPhotoInfo *p = filedPhoto();
    mEdit->onContrastChanged(0.2f);
    mEdit->commitImageEdits();
    EXPECT_EQ(p->editState(), 1);
    EXPECT_EQ(mRender->count(), 0u);
}

// ---- 16-bit commits of RAW photos

class EditSixteenBitCommitTest : public EditCommitTest {
protected:
    void TearDown() override {
        NSUserDefaults::standardUserDefaults()->setBool(false, "SaveRAWAs16Bit"_ns);
        EditCommitTest::TearDown();
    }

    // filedPhoto with a RAW source and a 40 x 30 full-size ramp carrying camera metadata (EXIF orientation 6).
    KRPhotoInfo *rawPhoto(const char *currentPath = "cur.jpg") {
        KRPhotoInfo *p = filedPhoto(currentPath);
        EXPECT_TRUE(fixtures::writeBytes(lib("raw.cr2"), "a RAW file"));
        mStore->beginWriteTransaction();
        p->setImage(kKRImageSource, new KRFileImage(KRFileInfo(mStore->root(), "raw.cr2"_ns, fixtures::kFormatRAW)),
                    false, false);
        KRPhotoInfo::flushPendingChanges(p, false);
        mStore->endTransaction();
        mRamp.resize(40 * 30 * 4);
        for (size_t i = 0; i < 40 * 30; ++i) {
            mRamp[4 * i] = uint8_t(i % 40 * 6), mRamp[4 * i + 1] = uint8_t(i / 40 * 8);
            mRamp[4 * i + 2] = uint8_t(255 - i % 40 * 3), mRamp[4 * i + 3] = 255;
        }
        KRImage *full = fullImageOf(mRamp, 40, 30);
        auto camera = ImageUserData::imageUserData();
        camera->setMake("Kestro Camera"_ns, false);
        camera->setOrientation(6, false);
        camera->setShutterSpeed(0.004, false);
        camera->setGpsNorSLatitude('N', false);
        camera->setGpsLatitudeDegrees(46, true), camera->setGpsLatitudeMinutes(30, true);
        camera->setGpsEorWLongitude('E', false);
        camera->setGpsLongitudeDegrees(7, true), camera->setGpsLongitudeMinutes(15, true);
        full->setUserData(camera);
        mImages.push_back(full);
        mEdit->currentPhotoDidFinishLoadingFullResImage(p, full);
        return p;
    }
    std::vector<uint8_t> mRamp;
};

TEST_F(EditSixteenBitCommitTest, ARAWPhotoIsWrittenAsASixteenBitLZWTIFFWithProfileAndMetadata) {
    NSUserDefaults::standardUserDefaults()->setBool(true, "SaveRAWAs16Bit"_ns);
    KRPhotoInfo *p = rawPhoto();
    mEdit->performExposureChange(1, true, false);
    mEdit->commitImageEdits();
    ASSERT_EQ(p->editState(), 1);
    EXPECT_TRUE(mgr.has("committed"));
    KRFileImage *current = p->fileImage(kKRImageCurrent);
    EXPECT_EQ(current->fileInfo().format(), kKRFormatTIFF);
    EXPECT_EQ(current->fileInfo().relativePath()->UTF8String(), "cur.tif");
    struct stat st;
    EXPECT_NE(stat(lib("cur.jpg").c_str(), &st), 0);
    tiff_oracle::Facts f = tiff_oracle::read(lib("cur.tif"));
    EXPECT_EQ(f["bits"], "16");
    EXPECT_EQ(f.number("compression"), 5);
    EXPECT_EQ(f.number("orientation"), 1);  // the pixels are written upright
    CGColorSpaceRef generic = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
    EXPECT_TRUE(tiff_oracle::sameProfile(f.icc, KRColorSpaceCopyICCProfile(generic)));
    CGColorSpaceRelease(generic);
    EXPECT_EQ(f["Exif.Image.Make"], "Kestro Camera");
    EXPECT_EQ(f["Exif.Photo.ExposureTime"], "1/250");
    EXPECT_EQ(f["Exif.GPSInfo.GPSLatitudeRef"], "N");
    EXPECT_EQ(f["Exif.GPSInfo.GPSLatitude"].substr(0, 10), "46/1 30/1 ");
    EXPECT_EQ(f["Exif.GPSInfo.GPSLongitude"].substr(0, 9), "7/1 15/1 ");
    ASSERT_EQ(f.samples.size(), 40u * 30u * 3u);
    double worst = 0;
    for (size_t i = 0; i < 40 * 30; ++i)
        for (size_t k = 0; k < 3; ++k) {
            // sRGB in, one stop up in linear light, Generic RGB (sRGB primaries, power 1 / 1.8) out
            double want = 65535 * std::pow(std::min(1.0, 2 * srgbToLinear(mRamp[4 * i + k] / 255.0)), 1 / 1.8);
            worst = std::max(worst, std::fabs(want - f.samples[3 * i + k]));
        }
    EXPECT_LE(worst, 8);
}

// A photo without a RAW source with the preference on, and a RAW photo with it off.
class EditSixteenBitChoiceTest : public EditSixteenBitCommitTest, public testing::WithParamInterface<bool> {};

TEST_P(EditSixteenBitChoiceTest, OnlyARAWPhotoWithThePreferenceIsWrittenInSixteenBits) {
    bool raw = GetParam();
    NSUserDefaults::standardUserDefaults()->setBool(!raw, "SaveRAWAs16Bit"_ns);
    KRPhotoInfo *p = raw ? rawPhoto() : filedPhoto();
    mEdit->performExposureChange(0.5f, true, false);
    mEdit->commitImageEdits();
    ASSERT_EQ(p->editState(), 1);
    EXPECT_EQ(p->fileImage(kKRImageCurrent)->fileInfo().format(), kKRFormatJPEG);
    EXPECT_FALSE(fileARGB("cur.jpg").empty());  // still a JPEG file
}

INSTANTIATE_TEST_SUITE_P(RAWOrNot, EditSixteenBitChoiceTest, testing::Bool());

// A RAW photo only turned so far: its source is decoded at full size as RAW,
// in the photo's RAW-method version, turned as the modified image's record says.
TEST_F(EditSixteenBitCommitTest, TheFullSizeRAWSourceOfATurnedPhotoIsLoadedTurnedInItsRAWVersion) {
    KRPhotoInfo *p = filedPhoto();
    ASSERT_TRUE(fixtures::writeTinyJPEG(lib("raw.cr2"), 40, 30));  // the fake decoder reads it
    mStore->beginWriteTransaction();
    p->setImage(kKRImageSource, new KRFileImage(KRFileInfo(mStore->root(), "raw.cr2"_ns, fixtures::kFormatRAW)),
                false, false);
    p->setEditState(4, false);
    p->setRawMethodVersion("2"_ns);
    p->image(kKRImageCurrent)->setCurrentToOriginalRotation(90);
    KRPhotoInfo::flushPendingChanges(p, false);
    mStore->endTransaction();
    mServices.imports.clear();
    mEdit->onContrastChanged(0.3f);
    mEdit->commitImageEdits();
    ASSERT_FALSE(mServices.imports.empty());
    const KRImageImportRequest &load = mServices.imports.front();
    EXPECT_EQ(load.path->lastPathComponent()->UTF8String(), "raw.cr2");
    EXPECT_TRUE(load.isRAW);
    EXPECT_EQ(load.targetSize.width, 0);
    ASSERT_TRUE(load.rawMethodVersion);
    EXPECT_EQ(load.rawMethodVersion->UTF8String(), "2");
    EXPECT_FLOAT_EQ(p->image(kKRImageSource)->rotation(), 90);
}

TEST_F(EditSixteenBitCommitTest, AFailedSixteenBitWriteKeepsFileStateAndList) {
    NSUserDefaults::standardUserDefaults()->setBool(true, "SaveRAWAs16Bit"_ns);
    ASSERT_TRUE(fixtures::writeBytes(lib("blocked"), "not a folder"));
    KRPhotoInfo *p = rawPhoto("blocked/cur.jpg");
    mEdit->onContrastChanged(0.3f);
    mEdit->commitImageEdits();
    EXPECT_EQ(p->editState(), 0);
    EXPECT_FALSE(p->editList() && p->editList()->hasKey("contrast"_ns));
    EXPECT_EQ(p->fileImage(kKRImageCurrent)->fileInfo().relativePath()->UTF8String(), "blocked/cur.jpg");
    EXPECT_EQ(p->fileImage(kKRImageCurrent)->fileInfo().format(), kKRFormatJPEG);
    EXPECT_FALSE(mgr.has("committed"));
    EXPECT_TRUE(mEdit->hasPendingEdit());
}

// ---- Hostile stored lists

TEST_F(EditTest, HostileStoredValuesLoadAndRenderWithoutHarm) {
    const double values[] = {NAN, INFINITY, -INFINITY, 1e30, -1e30, 0.5};
    const char *keys[] = {"contrast", "definition", "saturation", "vibrancy", "sharpness", "straighten", "noise",
                          "temperature", "tint", "exposure", "rotation", "blackwhite", "sepia", "antique", "fade",
                          "boost", "whiteVignette", "blackVignette", "blur"};
    showPhoto(1, 32, 24);
    for (double v : values) {
        SCOPED_TRACE(v);
        auto d = NSMutableDictionary::dictionary();
        for (const char *k : keys) {
            auto sub = NSMutableDictionary::dictionary();
            sub->setObject(F(v), NSSTR(k));
            sub->setObject(F(v), "version"_ns);
            d->setObject(sub, NSSTR(k));
        }
        auto levels = NSMutableDictionary::dictionary();
        for (const char *k : {"blackPoint", "whitePoint", "gamma"}) levels->setObject(F(v), NSSTR(k));
        d->setObject(levels, "limits"_ns);
        auto hs = NSMutableDictionary::dictionary();
        hs->setObject(F(v), "shadows"_ns), hs->setObject(F(v), "highlights"_ns);
        d->setObject(hs, "highlightShadows"_ns);
        auto crop = NSMutableDictionary::dictionary();
        crop->setObject(NSStringFromRect(NSMakeRect(v, v, v, v)), "cropRect"_ns);
        crop->setObject(F(v), "cropConstrainTag"_ns), crop->setObject(F(v), "cropConstrainRatio"_ns);
        d->setObject(crop, "crop"_ns);
        mEdit->initializeEditWithEditList(EditList::editListWithDictionary(d));
        CGSize s = mEdit->editSizeForFull(false, true, true, true);
        EXPECT_TRUE(std::isfinite(s.width) && std::isfinite(s.height));
        Ref<CIImage> img = mEdit->filterResult();
        if (!img) continue;
        std::vector<float> px(32 * 24 * 4);
        CIContext::contextWithOptions(nullptr)->render(img, px.data(), 32 * 16, CGRectMake(0, 0, 32, 24),
                                                       kCIFormatRGBAf, nullptr);
        for (float f : px) ASSERT_FALSE(std::isnan(f));
    }
}

// A library whose album manager hands out a rotation album that records removals.
class RecordingAlbum : public AlbumInterface {
public:
    void remove(KRPhotoInfo *photo) override { removed.push_back(photo); }
    std::vector<KRPhotoInfo *> removed;
};

class RotationAlbumStore : public fixtures::FakeLibraryStore, public KRAlbumManagerInterface {
public:
    using fixtures::FakeLibraryStore::FakeLibraryStore;
    KRAlbumManagerInterface *albumManager() override { return this; }
    AlbumInterface *rotationAlbum() override { return album.get(); }
    Ref<RecordingAlbum> album = makeRef<RecordingAlbum>();
};

TEST_F(EditCommitTest, ACommittedTurnTakesThePhotoOutOfTheRotationAlbum) {
    std::string root = path("turned");
    ASSERT_EQ(mkdir(root.c_str(), 0700), 0);
    auto store = makeRef<RotationAlbumStore>(root);
    mStore = store;
    KRPhotoInfo *p = filedPhoto();
    KRImage *turned = greyImage(1, 1, 0);
    turned->setRotation(90);
    mImages.push_back(turned);
    mStore->beginWriteTransaction();
    p->storeImage(kKRImageThumbnail, turned);
    mStore->endTransaction();
    mEdit->onContrastChanged(0.2f);
    mEdit->commitImageEdits();
    ASSERT_EQ(p->editState(), 1);
    ASSERT_EQ(store->album->removed.size(), 1u);
    EXPECT_EQ(store->album->removed[0], p);
}

TEST_F(EditCommitTest, AnImpossiblySizedCropWritesNothingAndKeepsTheEdit) {
    KRPhotoInfo *p = filedPhoto();
    mEdit->performCropChange(NSMakeRect(0.5, 0.5, 1e6, 1e6), true, false);  // a damaged list's crop
    mEdit->commitImageEdits();
    EXPECT_EQ(p->editState(), 0);
    EXPECT_FALSE(mgr.has("committed"));
    EXPECT_TRUE(mEdit->hasPendingEdit());
}

TEST_F(EditTest, ResetSlidersDropsTheirFiltersAndResetFiltersRebuildsTheStoredList) {
    KRPhotoInfo *p = showPhoto(1, 60, 40, 1, listOf({{"straighten", {{"straighten", F(2)}, {"version", F(1)}}},
                                                     {"noise", {{"noise", F(1)}, {"version", F(1)}}}}));
    EXPECT_FLOAT_EQ(mEdit->editList()->editForKey("straighten"_ns), 2);
    mEdit->performContrastChange(0.4f, true, true);
    mEdit->resetSlidersWithScreenRefresh(true);
    EXPECT_EQ(mEdit->simpleFilter(EditSimpleAdjustment::contrast), nullptr);
    EXPECT_EQ(mEdit->straightenFilter(), nullptr);
    EXPECT_FALSE(mEdit->currentUndoManager()->canUndo());
    EXPECT_FALSE(mEdit->hasPendingEdit());
    EXPECT_TRUE(mgr.has("initializeUI"));
    EXPECT_TRUE(mgr.has("layer redraw"));
    mEdit->performNoiseChange(3, true, true);
    mEdit->resetFilters();
    EXPECT_FLOAT_EQ(mEdit->editList()->editForKey("noise"_ns), 1);
    EXPECT_FALSE(mEdit->currentUndoManager()->canUndo());
    mEdit->performStraightenChange(0, true, true);
    mEdit->restoreStraightenWithScreenRefresh(true);
    EXPECT_FLOAT_EQ(mEdit->editList()->editForKey("straighten"_ns), 2);
    EXPECT_EQ(mEdit->currentUndoManager()->undoActionName()->UTF8String(), localized("CommandStraightenImage"));
    (void)p;
}

TEST_F(EditTest, ComparingWithTheUneditedPhotoLeavesTheCropOut) {
    showPhoto(1, 60, 40);
    mEdit->performCropChange(NSMakeRect(0.5, 0.5, 0.5, 0.5), false, false);
    mEdit->chainFilters();
    EXPECT_EQ(mEdit->filterResult()->extent().size.width, 30);
    mEdit->setImageRenderModeWithRotate(false, false, false, false);
    mEdit->chainFilters();
    EXPECT_EQ(mEdit->filterResult()->extent().size.width, 60);
    mEdit->setImageRenderModeWithRotate(true, true, true, true);
    mEdit->chainFilters();
    EXPECT_EQ(mEdit->filterResult()->extent().size.width, 30);
}

TEST_F(EditTest, RecoveryOnAPhotoThatIsNotRAWChangesNothing) {
    showPhoto(1);
    mEdit->onRecoveryChanged(0.5f);
    EXPECT_FALSE(mEdit->currentUndoManager()->canUndo());
    EXPECT_EQ(mEdit->editList()->data()->count(), 0u);
}

TEST_F(EditTest, SliderPressAndReleaseAndTheNavigator) {
    showPhoto(1);
    mEdit->hudSliderMouseDown();
    EXPECT_TRUE(mEdit->hudSliderDragInProgress());
    mEdit->hudSliderMouseUp();
    EXPECT_FALSE(mEdit->hudSliderDragInProgress());
    EXPECT_TRUE(mgr.has("display"));
    EXPECT_TRUE(mgr.has("refreshPanels"));
    EXPECT_EQ(mEdit->infoAfterOnScreenImage(nullptr), nullptr);
}
