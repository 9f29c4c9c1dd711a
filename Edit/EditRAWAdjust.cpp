// The RAW white balance, exposure and recovery of a photo edited from its RAW
// file: the photo's own defaults from its decoded white, and the change that
// keeps the user's filter, the default filter and the stored "RAWAdjustment"
// in step.
#include "Edit/Edit.h"
#include "Edit/RAWAdjustFilters.h"
#include "images/KRRawFilters.h"

#include "model/KRImage.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/ImageIO/CGImageProperties.h"

#include <cmath>
#include <cstdio>

namespace {
// The decode options of an image that came from a RAW file, else nil.
Ref<NSDictionary> rawOptionsOf(const KRImage *image) {
    auto options = image ? image->properties() : nullptr;
    return options && kr_cast<NSDictionary>(options->objectForKey(kCGImagePropertyRawDictionary)) ? options : nullptr;
}

float valueIn(const Ref<NSDictionary> &d, const char *key) {
    auto n = d ? kr_cast<NSNumber>(d->objectForKey(NSString::stringWithUTF8String(key))) : nullptr;
    return n ? n->floatValue() : 0;
}

// The white the decoder reconstructed with, when the options name one.
bool reconstructionNeutral(const Ref<NSDictionary> &options, double *x, double *y) {
    auto rec = kr_cast<NSDictionary>(options->objectForKey("kCGImageSourceRawReconstructionOptions"_ns));
    auto neutral = rec ? kr_cast<NSArray>(rec->objectForKey("kCGImageSourceNeutral"_ns)) : nullptr;
    if (!neutral || neutral->count() < 2) return false;
    auto nx = kr_cast<NSNumber>(neutral->objectAtIndex(0)), ny = kr_cast<NSNumber>(neutral->objectAtIndex(1));
    if (!nx || !ny) return false;
    *x = nx->doubleValue(), *y = ny->doubleValue();
    return true;
}

// Whether the photo's RAW method version (the second or later) asks for the
// version-2 filter; without a photo or a version the first is used.
bool usesVersion2(KRPhotoInfo *photo) {
    if (!photo) return false;
    KRLibraryStore *store = photo->database();
    if (store) store->beginTransaction();
    Ref<NSString> version = photo->rawMethodVersion();
    if (store) store->endTransaction();
    return version && version->integerValue() >= 2;
}

Ref<EditFilter> makeRAWFilter(const Ref<NSDictionary> &options, bool version2) {
    if (version2) return RAWTemperatureTintExposureFilterV2::RAWTemperatureTintExposureFilter(options);
    return RAWTemperatureTintExposureFilterV1::RAWTemperatureTintExposureFilter(options);
}

void setRAWValues(const Ref<EditFilter> &f, float t, float n, float e, float r) {
    if (auto raw = kr_cast<RAWTemperatureTintExposureFilter>(f)) raw->setTemperature(t, n, e, r);
}
}  // namespace

// The screen image, else the full-size image, with its photo.
KRImage *Edit::rawSourceImage(KRPhotoInfo **photo) const {
    const OnScreenImage &r = mCurrentImage.krImage ? mCurrentImage : mCurrentFullImage;
    *photo = r.krPhotoInfo;
    return r.krImage;
}

// A stored temperature that is no temperature (an adjustment written with
// only its tint or exposure, or a damaged list) reads as the photo's own.
float Edit::rawTemperatureOr(float stored) const {
    return std::isfinite(stored) && stored > 0 ? stored : mDefaultRAWTemperature;
}

// The defaults come from the screen image, else (a RAW photo whose full-size
// image arrives first) from the full-size one. Filters made for another
// photo's decode are dropped: they carry that camera's conversion.
void Edit::pickRAWWhiteBalance(double r, double g, double b) {
    KRPhotoInfo *photo = nullptr;
    rawSourceImage(&photo);
    if (usesVersion2(photo)) {
        if (!(g > 0) || !std::isfinite(r / g) || !std::isfinite(b / g)) return;
        if (mEditMgr) mEditMgr->ensureToolPanel(this);
        forceRAWReloadWithParams(NSArray::arrayWithObjects(NSNumber::numberWithDouble(r / g),
                                                           NSNumber::numberWithDouble(1.0),
                                                           NSNumber::numberWithDouble(b / g)));
        return;
    }
    const double sum = r + g + b;
    if (!(sum > 0) || !std::isfinite(sum)) return;  // a black block has no chromaticity
    double temperature = 0, tint = 0;
    RAWV1TemperatureTintFromXY(r / sum, g / sum, &temperature, &tint);
    if (!std::isfinite(temperature) || !std::isfinite(tint)) return;
    if (mEditMgr) mEditMgr->ensureToolPanel(this);
    UndoEvent event(*this, "CommandColorBalance");
    const std::array<float, 4> kept = rawSettings();  // exposure and recovery stay
    performRAWSettingsChange(float(temperature), float(-tint), kept[2], kept[3], true, true);
}

// The white the decoder derives from a neutral depends on the camera's
// matrix alone, which the screen image's decode options keep: the file
// need not be decoded again for it.
void Edit::forceRAWReloadWithParams(const Ref<NSArray> &params) {
    KRImage *image = mCurrentImage.krImage;
    if (!image || !image->isAvailable() || !params || params->count() != 3) return;
    double neutral[3];
    for (NSUInteger i = 0; i < 3; ++i) {
        auto n = kr_cast<NSNumber>(params->objectAtIndex(i));
        if (!n || !std::isfinite(n->doubleValue())) return;
        neutral[i] = n->doubleValue();
    }
    auto options = rawOptionsOf(image);
    auto raw = options ? kr_cast<NSDictionary>(options->objectForKey(kCGImagePropertyRawDictionary)) : nullptr;
    auto numbers = raw ? kr_cast<NSArray>(raw->objectForKey(NSString::stringWithUTF8String(kKRRawCameraMatrixKey)))
                       : nullptr;
    if (!numbers || numbers->count() != 9) return;
    double camera[3][3];
    for (NSUInteger i = 0; i < 9; ++i) {
        auto n = kr_cast<NSNumber>(numbers->objectAtIndex(i));
        if (!n) return;
        camera[i / 3][i % 3] = n->doubleValue();
    }
    double x = 0, y = 0, temperature = 0, tint = 0;
    if (!KRRawWhiteForNeutral(camera, neutral, &x, &y)) return;
    RAWV2TemperatureTintFromXY(x, y, &temperature, &tint);
    if (!std::isfinite(temperature) || !std::isfinite(tint)) return;
    UndoEvent event(*this, "CommandColorBalance");
    const std::array<float, 4> kept = rawSettings();  // exposure and recovery stay
    performRAWSettingsChange(float(temperature), float(-tint), kept[2], kept[3], true, true);
}

std::array<float, 4> Edit::rawSettings() const {
    auto d = sub("RAWAdjustment");
    if (!d) return {mDefaultRAWTemperature, mDefaultRAWTint, mDefaultRAWExposure, 0};
    return {rawTemperatureOr(valueIn(d, "temperature")), valueIn(d, "tint"), valueIn(d, "exposure"),
            valueIn(d, "recovery")};
}

void Edit::updateDefaultRAWAdjustmentValues() {
    KRPhotoInfo *photo = nullptr;
    auto options = currentImageIsRAW() ? rawOptionsOf(rawSourceImage(&photo)) : nullptr;
    mDefaultRAWTemperature = mDefaultRAWTint = mDefaultRAWExposure = 0;
    if (options != mRAWFilterOptions) {
        activate(mRAWAdjustFilter, false), activate(mRAWDefaultAdjustFilter, false);
        mRAWAdjustFilter = mRAWDefaultAdjustFilter = nullptr;
        mRAWFilterOptions = options;
    }
    if (!options) return;
    auto raw = kr_cast<NSDictionary>(options->objectForKey(kCGImagePropertyRawDictionary));
    double x = valueIn(raw, "wx"), y = valueIn(raw, "wy");
    const bool version2 = usesVersion2(photo);
    double temperature = 0, tint = 0;
    if (version2) {
        reconstructionNeutral(options, &x, &y);
        RAWV2TemperatureTintFromXY(x, y, &temperature, &tint);
    } else {
        RAWV1TemperatureTintFromXY(x, y, &temperature, &tint);
    }
    mDefaultRAWTemperature = float(temperature);
    mDefaultRAWTint = float(-tint);
    if (!mRAWDefaultAdjustFilter) mRAWDefaultAdjustFilter = makeRAWFilter(options, version2);
    setRAWValues(mRAWDefaultAdjustFilter, mDefaultRAWTemperature, mDefaultRAWTint, mDefaultRAWExposure, 0);
}

void Edit::performRAWSettingsChange(float t, float n, float e, float r, bool storeUndo, bool updateUI) {
    t = rawTemperatureOr(t);
    const std::array<float, 4> old = rawSettings();
    if (old == std::array<float, 4>{t, n, e, r} && mRAWAdjustFilter) return;
    if (!mRAWAdjustFilter) {
        KRPhotoInfo *photo = nullptr;
        KRImage *image = rawSourceImage(&photo);
        if (!image) {
            fprintf(stderr, "performRAWSettingsChange: no screen or full-size image to build the RAW filter from\n");
            return;
        }
        mRAWAdjustFilter = makeRAWFilter(rawOptionsOf(image), usesVersion2(photo));
        if (!mRAWFilterOptions) mRAWFilterOptions = rawOptionsOf(image);
    }
    if (storeUndo) registerUndo([this, old] { performRAWSettingsChange(old[0], old[1], old[2], old[3], true, true); });
    bool neutral = t == mDefaultRAWTemperature && n == mDefaultRAWTint && e == mDefaultRAWExposure && r == 0;
    activate(mRAWAdjustFilter, !neutral);
    activate(mRAWDefaultAdjustFilter, neutral);
    if (neutral) {
        removeKey("RAWAdjustment");
    } else {
        setRAWValues(mRAWAdjustFilter, t, n, e, r);
        setSubValues("RAWAdjustment", 1.0f, {{"temperature", t}, {"tint", n}, {"exposure", e}, {"recovery", r}});
    }
    if (mCachedImageData1) {
        resetRetouchRasters();
        auto blemish = sub("blemish");
        if (auto events = blemish ? kr_cast<NSArray>(blemish->objectForKey("blemish"_ns)) : nullptr)
            initializeEditWithBlemishList(events);
        recreateCache1FromCache2();
        recreateCIImagesForBlemishFilter();
    }
    chainFilters();
    displayImage();
    if (auto *hud = updateUI ? hudController() : nullptr) hud->processingRAW(t, n, e, r);
}
