// A photo element's adjustments for its page. Each slider has a flag and a
// value; a stored element holds the keys of the adjustments that are on
// ("Defintion" is spelled so in stored projects). Highlights, shadows and
// saturation have two versions with a key each; a new reading takes version 2
// unless the user's defaults ask for version 1.
#include "Book/Project/KRImageElement.h"

#include "Book/Elements/KRElementValues.h"

#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

using namespace kr::elements;

namespace {

constexpr float kDefaultGlowIntensity = 1, kDefaultGlowRadius = 10, kDefaultPosterizeLevels = 6;

int defaultVersion(const Ref<NSString> &preference)
{
    return NSUserDefaults::standardUserDefaults()->integerForKey(preference) ? 1 : 2;
}

}  // namespace

// The table of the plain sliders lives with the class so it may name the fields.
struct KRImageElementSliders {
    // A slider as stored: its key and the fields that hold it.
    struct Slider {
        const char *key;
        bool KRImageElement::*enabled;
        float KRImageElement::*value;
    };
    static constexpr Slider kBefore[] = {
        {"Exposure", &KRImageElement::mExposureEnabled, &KRImageElement::mExposure},
        {"Contrast", &KRImageElement::mContrastEnabled, &KRImageElement::mContrast},
        {"Defintion", &KRImageElement::mDefinitionEnabled, &KRImageElement::mDefinition},
    };
    static constexpr Slider kAfter[] = {
        {"Temperature", &KRImageElement::mTemperatureEnabled, &KRImageElement::mTemperature},
        {"Tint", &KRImageElement::mTintEnabled, &KRImageElement::mTint},
        {"Noise", &KRImageElement::mNoiseEnabled, &KRImageElement::mNoise},
    };
    struct Effect {
        const char *key;
        bool KRImageElement::*enabled;
    };
    static constexpr Effect kEffects[] = {
        {"BlackAndWhite", &KRImageElement::mBlackAndWhiteEnabled}, {"Sepia", &KRImageElement::mSepiaEnabled},
        {"Antique", &KRImageElement::mAntiqueEnabled},             {"Boost", &KRImageElement::mBoostEnabled},
        {"Fade", &KRImageElement::mFadeEnabled},
    };
    // A glow or posterize effect: on when any of its keys is present; absent values take the defaults.
    struct Stored {
        bool KRImageElement::*enabled;
        const char *keys[2];
        float KRImageElement::*values[2];
        float defaults[2];
    };
    static constexpr Stored kStored[] = {
        {&KRImageElement::mGloomEnabled,
         {"GloomIntensity", "GloomRadius"},
         {&KRImageElement::mGloomIntensity, &KRImageElement::mGloomRadius},
         {kDefaultGlowIntensity, kDefaultGlowRadius}},
        {&KRImageElement::mBloomEnabled,
         {"BloomIntensity", "BloomRadius"},
         {&KRImageElement::mBloomIntensity, &KRImageElement::mBloomRadius},
         {kDefaultGlowIntensity, kDefaultGlowRadius}},
        {&KRImageElement::mPosterizeEnabled,
         {"PosterizeLevels", nullptr},
         {&KRImageElement::mPosterizeLevels, nullptr},
         {kDefaultPosterizeLevels, 0}},
    };
};

namespace {
thread_local KRImageElement::DefaultVersionsForReading *tReading = nullptr;

// Asked of every element made or read: the names are made once.
int highlightsShadowsDefault()
{
    static const Ref<NSString> name = "EditUseV1HighlightShadowsPref"_ns;
    return defaultVersion(name);
}

int saturationDefault()
{
    static const Ref<NSString> name = "EditUseV1SaturationPref"_ns;
    return defaultVersion(name);
}
}  // namespace

KRImageElement::DefaultVersionsForReading::DefaultVersionsForReading()
    : mHighlightsShadows(highlightsShadowsDefault()), mSaturation(saturationDefault()), mOuter(tReading)
{
    tReading = this;
}

KRImageElement::DefaultVersionsForReading::~DefaultVersionsForReading() { tReading = mOuter; }

void KRImageElement::takeDefaultVersions()
{
    if (tReading) {
        mHighlightsShadowsVersion = tReading->mHighlightsShadows;
        mSaturationVersion = tReading->mSaturation;
        return;
    }
    mHighlightsShadowsVersion = highlightsShadowsDefault();
    mSaturationVersion = saturationDefault();
}

void KRImageElement::encodeImageAdjustmentsInDictionary(const Ref<NSMutableDictionary> &dict) const
{
    using T = KRImageElementSliders;
    setInt(dict, "EffectsVersion"_key, 2);
    auto write = [&](const Key &key, bool KRImageElement::*enabled, float KRImageElement::*value) {
        if (this->*enabled) setFloat(dict, key, this->*value);
    };
    auto writeAll = [&](const auto &table, const Key *keys) {
        for (std::size_t i = 0; i < std::size(table); ++i) write(keys[i], table[i].enabled, table[i].value);
    };
    writeAll(T::kBefore, keysOf<T::kBefore>());
    const bool hs1 = mHighlightsShadowsVersion == 1;
    write(hs1 ? "Highlights"_key : "Highlights2"_key, &KRImageElement::mHighlightsEnabled, &KRImageElement::mHighlights);
    write(hs1 ? "Shadows"_key : "Shadows2"_key, &KRImageElement::mShadowsEnabled, &KRImageElement::mShadows);
    write(mSaturationVersion == 1 ? "Saturation"_key : "Saturation2"_key, &KRImageElement::mSaturationEnabled,
          &KRImageElement::mSaturation);
    write("Vibrancy"_key, &KRImageElement::mVibrancyEnabled, &KRImageElement::mVibrancy);
    writeAll(T::kAfter, keysOf<T::kAfter>());
    const Key *effects = keysOf<T::kEffects>();
    for (std::size_t i = 0; i < std::size(T::kEffects); ++i)
        if (this->*T::kEffects[i].enabled) setBool(dict, effects[i], true);
    for (const auto &st : T::kStored)
        if (this->*st.enabled)
            for (int i = 0; i < 2 && st.keys[i]; ++i) setFloat(dict, st.keys[i], this->*st.values[i]);
    write("Sharpness"_key, &KRImageElement::mSharpenEnabled, &KRImageElement::mSharpenScale);
}

void KRImageElement::takeImageAdjustmentsFromDictionary(const Ref<NSDictionary> &dict)
{
    using T = KRImageElementSliders;
    takeDefaultVersions();
    auto read = [&](const Key &key, bool KRImageElement::*enabled, float KRImageElement::*value) {
        auto v = floatValue(dict, key);
        this->*enabled = v.has_value();
        this->*value = v.value_or(0);
        return v.has_value();
    };
    auto readAll = [&](const auto &table, const Key *keys) {
        for (std::size_t i = 0; i < std::size(table); ++i) read(keys[i], table[i].enabled, table[i].value);
    };
    readAll(T::kBefore, keysOf<T::kBefore>());
    // Highlights are read before shadows: the shadows' key decides the version when both are there.
    auto versioned = [&](const Key &v1, const Key &v2, bool KRImageElement::*enabled, float KRImageElement::*value,
                         int &version) {
        if (read(v1, enabled, value)) version = 1;
        else if (read(v2, enabled, value)) version = 2;
    };
    versioned("Highlights"_key, "Highlights2"_key, &KRImageElement::mHighlightsEnabled, &KRImageElement::mHighlights,
              mHighlightsShadowsVersion);
    versioned("Shadows"_key, "Shadows2"_key, &KRImageElement::mShadowsEnabled, &KRImageElement::mShadows,
              mHighlightsShadowsVersion);
    // Saturation and vibrancy are one choice: a saturation key hides the vibrancy.
    versioned("Saturation"_key, "Saturation2"_key, &KRImageElement::mSaturationEnabled, &KRImageElement::mSaturation,
              mSaturationVersion);
    mVibrancyEnabled = false;
    mVibrancy = 0;
    if (!mSaturationEnabled) read("Vibrancy"_key, &KRImageElement::mVibrancyEnabled, &KRImageElement::mVibrancy);
    readAll(T::kAfter, keysOf<T::kAfter>());
    const Key *effects = keysOf<T::kEffects>();
    for (std::size_t i = 0; i < std::size(T::kEffects); ++i)
        this->*T::kEffects[i].enabled = boolValue(dict, effects[i]).value_or(false);
    for (const auto &st : T::kStored) {
        this->*st.enabled = false;
        for (int i = 0; i < 2 && st.keys[i]; ++i) {
            auto v = floatValue(dict, st.keys[i]);
            this->*st.enabled = this->*st.enabled || v.has_value();
            this->*st.values[i] = v.value_or(st.defaults[i]);
        }
    }
    // Without a stored sharpening the scale keeps its previous value.
    if (auto v = floatValue(dict, "Sharpness"_key)) {
        mSharpenEnabled = true;
        mSharpenScale = *v;
    } else {
        mSharpenEnabled = false;
    }
}

void KRImageElement::swapImageAdjustmentsWithElement(KRImageElement *other)
{
    if (!other || other == this) return;
    auto mine = NSMutableDictionary::dictionary(), theirs = NSMutableDictionary::dictionary();
    encodeImageAdjustmentsInDictionary(mine);
    other->encodeImageAdjustmentsInDictionary(theirs);
    takeImageAdjustmentsFromDictionary(theirs);
    other->takeImageAdjustmentsFromDictionary(mine);
}

#define KR_ALWAYS_ON_SETTER(setter, field)      \
    void KRImageElement::setter(float value)    \
    {                                           \
        field = value;                          \
        field##Enabled = true;                  \
        adjusted();                             \
    }
KR_ALWAYS_ON_SETTER(setExposure, mExposure)
KR_ALWAYS_ON_SETTER(setContrast, mContrast)
KR_ALWAYS_ON_SETTER(setDefinition, mDefinition)
KR_ALWAYS_ON_SETTER(setHighlights, mHighlights)
KR_ALWAYS_ON_SETTER(setShadows, mShadows)
KR_ALWAYS_ON_SETTER(setTemperature, mTemperature)
KR_ALWAYS_ON_SETTER(setTint, mTint)
KR_ALWAYS_ON_SETTER(setNoise, mNoise)
#undef KR_ALWAYS_ON_SETTER

void KRImageElement::setSharpenScale(float value)
{
    mSharpenScale = value;
    mSharpenEnabled = true;
    adjusted();
}

// A NaN counts as not 0.
void KRImageElement::setSaturation(float value)
{
    mSaturation = value;
    mSaturationEnabled = !(value == 0);
    adjusted();
}

void KRImageElement::setVibrancy(float value)
{
    mVibrancy = value;
    mVibrancyEnabled = !(value == 0);
    adjusted();
}

#define KR_EFFECT_SETTER(setter, field)     \
    void KRImageElement::setter(bool flag)  \
    {                                       \
        field = flag;                       \
        adjusted();                         \
    }
KR_EFFECT_SETTER(setBlackAndWhiteEnabled, mBlackAndWhiteEnabled)
KR_EFFECT_SETTER(setSepiaEnabled, mSepiaEnabled)
KR_EFFECT_SETTER(setAntiqueEnabled, mAntiqueEnabled)
KR_EFFECT_SETTER(setBoostEnabled, mBoostEnabled)
KR_EFFECT_SETTER(setFadeEnabled, mFadeEnabled)
KR_EFFECT_SETTER(setBloomEnabled, mBloomEnabled)
KR_EFFECT_SETTER(setGloomEnabled, mGloomEnabled)
KR_EFFECT_SETTER(setPosterizeEnabled, mPosterizeEnabled)
#undef KR_EFFECT_SETTER

void KRImageElement::removeEffects()
{
    mBlackAndWhiteEnabled = mSepiaEnabled = mAntiqueEnabled = false;
    mGloomEnabled = mBloomEnabled = mPosterizeEnabled = false;
    adjusted();
}

void KRImageElement::resetAdjustments()
{
    using T = KRImageElementSliders;
    for (const auto *table : {&T::kBefore, &T::kAfter})
        for (const KRImageElementSliders::Slider &s : *table) {
            this->*s.enabled = false;
            this->*s.value = 0;
        }
    mHighlightsEnabled = mShadowsEnabled = mSaturationEnabled = mVibrancyEnabled = mSharpenEnabled = false;
    mHighlights = mShadows = mSaturation = mVibrancy = mSharpenScale = 0;
    takeDefaultVersions();
    // The versioned filters are made again for the new versions.
    mHighlightsShadowsFilter = nullptr;
    mSaturationFilter = nullptr;
    for (const auto &e : T::kEffects) this->*e.enabled = false;
    for (const auto &st : T::kStored) {
        this->*st.enabled = false;
        for (int i = 0; i < 2 && st.keys[i]; ++i) this->*st.values[i] = st.defaults[i];
    }
    adjusted();
}
