// A photo element's adjustments for its page: each lives under its stored key
// ("Defintion" is spelled so in stored projects), present while the
// adjustment is on. Highlights, shadows and saturation have two versions with
// a key each; a new adjustment takes version 2 unless the user's defaults ask
// for version 1.
#include "Book/Project/KRImageElement.h"

#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

#include <cmath>

namespace {

constexpr float kDefaultGlowIntensity = 1, kDefaultGlowRadius = 10, kDefaultPosterizeLevels = 6;

struct VersionedKeys {
    const char *v1, *v2, *preference;
};
constexpr VersionedKeys kHighlights{"Highlights", "Highlights2", "EditUseV1HighlightShadowsPref"};
constexpr VersionedKeys kShadows{"Shadows", "Shadows2", "EditUseV1HighlightShadowsPref"};
constexpr VersionedKeys kSaturation{"Saturation", "Saturation2", "EditUseV1SaturationPref"};

float floatOf(const id &value)
{
    auto *number = kr_cast<NSNumber>(value.get());
    return number ? number->floatValue() : 0;
}

id number(float value) { return NSNumber::numberWithFloat(value); }

}  // namespace

id KRImageElement::storedAdjustment(const char *key) const
{
    return mStoredAdjustments ? mStoredAdjustments->objectForKey(NSString::stringWithUTF8String(key)) : nullptr;
}

void KRImageElement::setStoredAdjustment(const char *key, const id &value)
{
    Ref<NSMutableDictionary> stored =
        mStoredAdjustments ? mStoredAdjustments->mutableCopy() : NSMutableDictionary::dictionary();
    if (value)
        stored->setObject(value, NSString::stringWithUTF8String(key));
    else
        stored->removeObjectForKey(NSString::stringWithUTF8String(key));
    mStoredAdjustments = stored->count() ? Ref<NSDictionary>(stored) : nullptr;
    clearElementCache(false);
}

namespace {

// The key a versioned adjustment is stored under: the one present, else the preferred version's.
const char *versionedKey(const NSDictionary *stored, const VersionedKeys &keys)
{
    auto has = [&](const char *key) { return stored && stored->objectForKey(NSString::stringWithUTF8String(key)); };
    if (has(keys.v1)) return keys.v1;
    if (has(keys.v2)) return keys.v2;
    const bool v1 = NSUserDefaults::standardUserDefaults()->integerForKey(NSString::stringWithUTF8String(keys.preference));
    return v1 ? keys.v1 : keys.v2;
}

}  // namespace

float KRImageElement::exposure() const { return floatOf(storedAdjustment("Exposure")); }
float KRImageElement::contrast() const { return floatOf(storedAdjustment("Contrast")); }
float KRImageElement::definition() const { return floatOf(storedAdjustment("Defintion")); }
float KRImageElement::highlights() const
{
    return floatOf(storedAdjustment(versionedKey(mStoredAdjustments.get(), kHighlights)));
}
float KRImageElement::shadows() const
{
    return floatOf(storedAdjustment(versionedKey(mStoredAdjustments.get(), kShadows)));
}
float KRImageElement::saturation() const
{
    return floatOf(storedAdjustment(versionedKey(mStoredAdjustments.get(), kSaturation)));
}
float KRImageElement::vibrancy() const
{
    if (storedAdjustment(kSaturation.v1) || storedAdjustment(kSaturation.v2)) return 0;
    return floatOf(storedAdjustment("Vibrancy"));
}
float KRImageElement::temperature() const { return floatOf(storedAdjustment("Temperature")); }
float KRImageElement::tint() const { return floatOf(storedAdjustment("Tint")); }
float KRImageElement::noise() const { return floatOf(storedAdjustment("Noise")); }
float KRImageElement::sharpenScale() const { return floatOf(storedAdjustment("Sharpness")); }

void KRImageElement::setExposure(float value) { setStoredAdjustment("Exposure", number(value)); }
void KRImageElement::setContrast(float value) { setStoredAdjustment("Contrast", number(value)); }
void KRImageElement::setDefinition(float value) { setStoredAdjustment("Defintion", number(value)); }
void KRImageElement::setHighlights(float value)
{
    setStoredAdjustment(versionedKey(mStoredAdjustments.get(), kHighlights), number(value));
}
void KRImageElement::setShadows(float value)
{
    setStoredAdjustment(versionedKey(mStoredAdjustments.get(), kShadows), number(value));
}
// A NaN counts as not 0.
void KRImageElement::setSaturation(float value)
{
    const char *key = versionedKey(mStoredAdjustments.get(), kSaturation);
    if (value == 0) {
        setStoredAdjustment(kSaturation.v1, nullptr);
        setStoredAdjustment(kSaturation.v2, nullptr);
        return;
    }
    setStoredAdjustment(key, number(value));
}
void KRImageElement::setVibrancy(float value) { setStoredAdjustment("Vibrancy", value != 0 ? number(value) : nullptr); }
void KRImageElement::setTemperature(float value) { setStoredAdjustment("Temperature", number(value)); }
void KRImageElement::setTint(float value) { setStoredAdjustment("Tint", number(value)); }
void KRImageElement::setNoise(float value) { setStoredAdjustment("Noise", number(value)); }
void KRImageElement::setSharpenScale(float value) { setStoredAdjustment("Sharpness", number(value)); }

namespace {
bool flagOf(const id &value)
{
    auto *n = kr_cast<NSNumber>(value.get());
    return n && n->boolValue();
}
id flag(bool on) { return on ? id(NSNumber::numberWithBool(true)) : nullptr; }
}  // namespace

bool KRImageElement::blackAndWhiteEnabled() const { return flagOf(storedAdjustment("BlackAndWhite")); }
bool KRImageElement::sepiaEnabled() const { return flagOf(storedAdjustment("Sepia")); }
bool KRImageElement::antiqueEnabled() const { return flagOf(storedAdjustment("Antique")); }
bool KRImageElement::boostEnabled() const { return flagOf(storedAdjustment("Boost")); }
bool KRImageElement::fadeEnabled() const { return flagOf(storedAdjustment("Fade")); }
bool KRImageElement::bloomEnabled() const { return storedAdjustment("BloomIntensity") || storedAdjustment("BloomRadius"); }
bool KRImageElement::gloomEnabled() const { return storedAdjustment("GloomIntensity") || storedAdjustment("GloomRadius"); }
bool KRImageElement::posterizeEnabled() const { return bool(storedAdjustment("PosterizeLevels")); }

void KRImageElement::setBlackAndWhiteEnabled(bool on) { setStoredAdjustment("BlackAndWhite", flag(on)); }
void KRImageElement::setSepiaEnabled(bool on) { setStoredAdjustment("Sepia", flag(on)); }
void KRImageElement::setAntiqueEnabled(bool on) { setStoredAdjustment("Antique", flag(on)); }
void KRImageElement::setBoostEnabled(bool on) { setStoredAdjustment("Boost", flag(on)); }
void KRImageElement::setFadeEnabled(bool on) { setStoredAdjustment("Fade", flag(on)); }
void KRImageElement::setBloomEnabled(bool on)
{
    if (on == bloomEnabled()) return;
    setStoredAdjustment("BloomIntensity", on ? number(kDefaultGlowIntensity) : nullptr);
    setStoredAdjustment("BloomRadius", on ? number(kDefaultGlowRadius) : nullptr);
}
void KRImageElement::setGloomEnabled(bool on)
{
    if (on == gloomEnabled()) return;
    setStoredAdjustment("GloomIntensity", on ? number(kDefaultGlowIntensity) : nullptr);
    setStoredAdjustment("GloomRadius", on ? number(kDefaultGlowRadius) : nullptr);
}
void KRImageElement::setPosterizeEnabled(bool on)
{
    if (on == posterizeEnabled()) return;
    setStoredAdjustment("PosterizeLevels", on ? number(kDefaultPosterizeLevels) : nullptr);
}

void KRImageElement::removeEffects()
{
    setBlackAndWhiteEnabled(false);
    setSepiaEnabled(false);
    setAntiqueEnabled(false);
    setGloomEnabled(false);
    setBloomEnabled(false);
    setPosterizeEnabled(false);
}

void KRImageElement::resetAdjustments()
{
    mStoredAdjustments = nullptr;
    clearElementCache(false);
}
