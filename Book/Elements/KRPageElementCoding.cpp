// The base keys of the element dictionary: reading, writing and copying.
#include "Book/Elements/KRBookAnimationEffect.h"
#include "Book/Elements/KRElementValues.h"
#include "Book/Elements/KRPageElement.h"

#include <cmath>

using namespace kr::elements;

struct KRPageElementCoding {
    using E = KRPageElement;
    struct ColorKey { const char *key; Ref<NSColor> E::*field; };
    struct BlendKey { const char *key; int E::*field; };
    struct FlagKey { const char *key; bool E::*field; };
    struct FloatKey { const char *key; CGFloat E::*field; };
    struct PairKey { const char *key; NSPoint E::*field; };

    static constexpr ColorKey kFillColors[] = {
        {"BorderColor", &E::mBorderColor}, {"FillColor", &E::mFillColor}, {"FillTextureColor", &E::mFillTextureColor}};
    static constexpr BlendKey kFillBlends[] = {{"FillTextureBlendMode", &E::mFillTextureBlendMode},
                                               {"FillTextureColorBlendMode", &E::mFillTextureColorBlendMode},
                                               {"BorderBlendMode", &E::mBorderBlendMode}};
    // Read only when the element has a border colour.
    static constexpr FloatKey kBorderNumbers[] = {
        {"BorderGap", &E::mUnscaledBorderGap},         {"BorderTop", &E::mUnscaledTopBorderWidth},
        {"BorderBottom", &E::mUnscaledBottomBorderWidth}, {"BorderLeft", &E::mUnscaledLeftBorderWidth},
        {"BorderRight", &E::mUnscaledRightBorderWidth}, {"BorderFactorTop", &E::mTopBorderFactor},
        {"BorderFactorBottom", &E::mBottomBorderFactor}, {"BorderFactorLeft", &E::mLeftBorderFactor},
        {"BorderFactorRight", &E::mRightBorderFactor}};
    static constexpr FloatKey kCornerRadii[] = {{"UpperLeftRadius", &E::mULCornerRadius},
                                                {"UpperRightRadius", &E::mURCornerRadius},
                                                {"LowerLeftRadius", &E::mLLCornerRadius},
                                                {"LowerRightRadius", &E::mLRCornerRadius}};
    static constexpr PairKey kCornerInsets[] = {{"UpperLeftInset", &E::mULCornerInset},
                                                {"UpperRightInset", &E::mURCornerInset},
                                                {"LowerLeftInset", &E::mLLCornerInset},
                                                {"LowerRightInset", &E::mLRCornerInset}};
    static constexpr FlagKey kMirrorFlags[] = {{"MirrorHorizontal", &E::mMirrorHorizontal},
                                               {"MirrorVertical", &E::mMirrorVertical},
                                               {"Reflection", &E::mReflect}};
    static constexpr ColorKey kBevelColors[] = {
        {"LeftBevelColor", &E::mLeftBevelColor}, {"RightBevelColor", &E::mRightBevelColor},
        {"TopBevelColor", &E::mTopBevelColor},   {"BottomBevelColor", &E::mBottomBevelColor}};
    static constexpr BlendKey kBevelBlends[] = {
        {"LeftBevelBlendMode", &E::mLeftBevelBlendMode}, {"RightBevelBlendMode", &E::mRightBevelBlendMode},
        {"BottomBevelBlendMode", &E::mBottomBevelBlendMode}, {"TopBevelBlendMode", &E::mTopBevelBlendMode}};
    static constexpr FloatKey kOuterBevelNumbers[] = {{"OuterBevelThickness", &E::mOuterBevelThickness},
                                                      {"OuterBevelGap", &E::mOuterBevelGap}};
    static constexpr ColorKey kOuterBevelColors[] = {{"OuterLeftBevelColor", &E::mOuterLeftBevelColor},
                                                     {"OuterRightBevelColor", &E::mOuterRightBevelColor},
                                                     {"OuterTopBevelColor", &E::mOuterTopBevelColor},
                                                     {"OuterBottomBevelColor", &E::mOuterBottomBevelColor}};
    static constexpr BlendKey kOuterBevelBlends[] = {
        {"OuterLeftBevelBlendMode", &E::mOuterLeftBevelBlendMode},
        {"OuterRightBevelBlendMode", &E::mOuterRightBevelBlendMode},
        {"OuterBottomBevelBlendMode", &E::mOuterBottomBevelBlendMode},
        {"OuterTopBevelBlendMode", &E::mOuterTopBevelBlendMode}};
    static constexpr ColorKey kBevelGapColors[] = {{"BevelGapFillColor", &E::mBevelGapFillColor},
                                                   {"BevelGapFillTextureColor", &E::mBevelGapFillTextureColor}};
    static constexpr BlendKey kBevelGapBlends[] = {
        {"BevelGapFillTextureBlendMode", &E::mBevelGapFillTextureBlendMode},
        {"BevelGapFillTextureColorBlendMode", &E::mBevelGapFillTextureColorBlendMode}};
    static constexpr FlagKey kStateFlags[] = {
        {"IsLocked", &E::mLocked},          {"BackgroundElement", &E::mIsBackground},
        {"ResizeToBackground", &E::mResizeToBackground}, {"FitToSize", &E::mFitToSize},
        {"RotateToFit", &E::mRotateToFit},  {"FlipOrientation", &E::mFlipOrientation},
        {"IgnoreAlternateMasters", &E::mIgnoreFrameMasters}};
    static constexpr FloatKey kSelectionInsets[] = {{"LeftSelectionInset", &E::mLeftSelectionInset},
                                                    {"RightSelectionInset", &E::mRightSelectionInset},
                                                    {"TopSelectionInset", &E::mTopSelectionInset},
                                                    {"BottomSelectionInset", &E::mBottomSelectionInset}};
    static constexpr PairKey kShadowOffsets[] = {{"ShadowLowerLeftOffset", &E::mShadowLowerLeftOffset},
                                                 {"ShadowLowerRightOffset", &E::mShadowLowerRightOffset},
                                                 {"ShadowUpperLeftOffset", &E::mShadowUpperLeftOffset},
                                                 {"ShadowUpperRightOffset", &E::mShadowUpperRightOffset}};
    static constexpr FloatKey kShadowRadii[] = {{"ShadowLowerLeftRadius", &E::mShadowLowerLeftRadius},
                                                {"ShadowLowerRightRadius", &E::mShadowLowerRightRadius},
                                                {"ShadowUpperLeftRadius", &E::mShadowUpperLeftRadius},
                                                {"ShadowUpperRightRadius", &E::mShadowUpperRightRadius}};
    static constexpr PairKey kShadowBends[] = {{"ShadowLeftBend", &E::mShadowLeftBend},
                                               {"ShadowRightBend", &E::mShadowRightBend},
                                               {"ShadowTopBend", &E::mShadowTopBend},
                                               {"ShadowBottomBend", &E::mShadowBottomBend}};
    static constexpr const char *kGradientTypes[] = {nullptr, "Linear", "Reflected", "Radial"};

    // ---- Reading helpers
    template <const auto &Table, class Source> static void readColors(E &e, const Source &d) {
        const Key *keys = keysOf<Table>();
        for (std::size_t i = 0; i < std::size(Table); ++i)
            if (auto c = colorValue(d, keys[i])) e.*Table[i].field = c;
    }
    template <const auto &Table, class Source> static void readBlends(E &e, const Source &d) {
        const Key *keys = keysOf<Table>();
        for (std::size_t i = 0; i < std::size(Table); ++i)
            e.*Table[i].field = E::blendModeForString(stringValue(d, keys[i]));
    }
    template <const auto &Table, class Source> static void readFlags(E &e, const Source &d) {
        const Key *keys = keysOf<Table>();
        for (std::size_t i = 0; i < std::size(Table); ++i) e.*Table[i].field = boolValue(d, keys[i]).value_or(false);
    }
    template <const auto &Table, class Source> static void readFloats(E &e, const Source &d) {
        const Key *keys = keysOf<Table>();
        for (std::size_t i = 0; i < std::size(Table); ++i) e.*Table[i].field = floatValue(d, keys[i]).value_or(0);
    }
    template <const auto &Table, class Source> static void readPairsOrZero(E &e, const Source &d) {
        const Key *keys = keysOf<Table>();
        for (std::size_t i = 0; i < std::size(Table); ++i)
            e.*Table[i].field = pairValue(d, keys[i]).value_or(NSPoint{0, 0});
    }
    template <const auto &Table, class Source> static void readPairsKept(E &e, const Source &d) {
        const Key *keys = keysOf<Table>();
        for (std::size_t i = 0; i < std::size(Table); ++i)
            if (auto p = pairValue(d, keys[i])) e.*Table[i].field = *p;
    }
    static NSSize tileSize(const Ref<NSDictionary> &d, const Key &w, const Key &h) {
        auto width = floatValue(d, w), height = floatValue(d, h);
        if (!width || !height) return {0, 0};
        return {*width, *height};
    }

    // ---- Writing helpers
    template <const auto &Table> static void writeColors(const E &e, const Ref<NSMutableDictionary> &d) {
        const Key *keys = keysOf<Table>();
        for (std::size_t i = 0; i < std::size(Table); ++i)
            if (e.*Table[i].field) setColor(d, keys[i], e.*Table[i].field);
    }
    template <const auto &Table> static void writeBlends(const E &e, const Ref<NSMutableDictionary> &d) {
        const Key *keys = keysOf<Table>();
        for (std::size_t i = 0; i < std::size(Table); ++i)
            if (e.*Table[i].field != -1) setString(d, keys[i], E::stringForBlendMode(e.*Table[i].field));
    }
    template <const auto &Table> static void writeTrueFlags(const E &e, const Ref<NSMutableDictionary> &d) {
        const Key *keys = keysOf<Table>();
        for (std::size_t i = 0; i < std::size(Table); ++i)
            if (e.*Table[i].field) setBool(d, keys[i], true);
    }
    template <const auto &Table> static void writeNonZero(const E &e, const Ref<NSMutableDictionary> &d) {
        const Key *keys = keysOf<Table>();
        for (std::size_t i = 0; i < std::size(Table); ++i)
            if (e.*Table[i].field != 0) setFloat(d, keys[i], e.*Table[i].field);
    }
    template <const auto &Table> static void writePositive(const E &e, const Ref<NSMutableDictionary> &d) {
        const Key *keys = keysOf<Table>();
        for (std::size_t i = 0; i < std::size(Table); ++i)
            if (e.*Table[i].field > 0) setFloat(d, keys[i], e.*Table[i].field);
    }
    template <const auto &Table> static void writePairs(const E &e, const Ref<NSMutableDictionary> &d) {
        const Key *keys = keysOf<Table>();
        for (std::size_t i = 0; i < std::size(Table); ++i) {
            NSPoint p = e.*Table[i].field;
            if (p.x != 0 || p.y != 0) setPair(d, keys[i], p);
        }
    }
    static void writeTile(const Ref<NSMutableDictionary> &d, const Key &w, const Key &h, NSSize s) {
        if (s.width == 0 && s.height == 0) return;
        setFloat(d, w, s.width);
        setFloat(d, h, s.height);
    }
    static void writeTextureAlpha(const Ref<NSMutableDictionary> &d, const Key &key, CGFloat a) {
        if (a > 0 && a < 1) setFloat(d, key, a);
    }

    // ---- Base keys, in reading order
    static void readFrame(E &e, const Ref<NSDictionary> &d, KRPageElementPage *page);
    static void readLooks(E &e, const Ref<NSDictionary> &d);
    static void readGradient(E &e, const Ref<NSDictionary> &g);
    static void readShadow(E &e, const Ref<NSDictionary> &s);
    static void readTail(E &e, const Ref<NSDictionary> &d);
    static void writeFrame(const E &e, const Ref<NSMutableDictionary> &d);
    static void writeLooks(const E &e, const Ref<NSMutableDictionary> &d);
    static Ref<NSMutableDictionary> gradientTable(const E &e);
    static Ref<NSMutableDictionary> shadowTable(const E &e);
    static void copyValues(E &e, const E &o);
};

namespace {
bool precise(KRPageElementPage *page) { return page && page->precisionAlignmentEnabled(); }
// Whole points unless the page keeps coordinates as stored.
CGFloat aligned(CGFloat v, bool keep) { return keep ? v : std::floor(v); }
CGFloat alignedSize(CGFloat v, bool keep) { return keep || v <= 5 ? v : std::floor(v); }
}  // namespace

void KRPageElementCoding::readFrame(E &e, const Ref<NSDictionary> &d, KRPageElementPage *page) {
    const bool keep = precise(page);
    if (auto v = stringValue(d, "Icon"_key)) e.mIconPath = v;
    e.mLayer = intValue(d, "Layer"_key).value_or(-1);
    e.mTransform = CGAffineTransformIdentity;
    e.mPath.reset();
    e.mSelectionPath.reset();
    e.mElementName = stringValue(d, "Name"_key);
    if (auto v = stringValue(d, "SourceElementName"_key)) e.mSourceElementName = v;
    if (auto v = floatValue(d, "PanX"_key)) e.mPanX = *v;
    if (auto v = floatValue(d, "PanY"_key)) e.mPanY = *v;
    if (auto v = floatValue(d, "Zoom"_key)) e.mZoom = *v;
    if (e.mZoom == 0) e.mZoom = 1;

    CGFloat w = 0, h = 0;
    if (auto width = floatValue(d, "Width"_key)) {
        w = alignedSize(*width, keep);
        h = alignedSize(floatValue(d, "Height"_key).value_or(0), keep);
        e.setSize({w, h});
    }
    CGFloat aw = w, ah = h;
    if (auto startWidth = floatValue(d, "AnimationStartWidth"_key)) {
        aw = *startWidth;
        ah = floatValue(d, "AnimationStartHeight"_key).value_or(0);
        e.mAnimationStartSize = {aw, ah};
    } else {
        e.mAnimationStartSize = e.mSize;
    }
    CGFloat z = 0;
    if (auto x = floatValue(d, "X"_key)) {
        CGFloat y = floatValue(d, "Y"_key).value_or(0);
        z = floatValue(d, "AnimationStartZ"_key).value_or(0);
        e.setLocation({aligned(*x, keep) - w / 2, aligned(y, keep) - h / 2});
    }
    if (auto ax = floatValue(d, "AnimationStartX"_key))
        e.mAnimationStartLocation = {*ax - aw / 2, floatValue(d, "AnimationStartY"_key).value_or(0) - ah / 2, z};
    else
        e.mAnimationStartLocation = {e.mLocation.x, e.mLocation.y, z};
    if (auto rx = floatValue(d, "RelativeX"_key)) e.setRelativeLocation({*rx, floatValue(d, "RelativeY"_key).value_or(0)});
    if (auto r = floatValue(d, "Rotation"_key)) e.setRotation(*r);
    e.mAnimationStartRotation = floatValue(d, "AnimationStartRotation"_key).value_or(e.mRotation);
    e.setAlpha(floatValue(d, "Alpha"_key).value_or(1));
    e.mAnimationStartAlpha = floatValue(d, "AnimationStartAlpha"_key).value_or(e.mAlpha);
    readFlags<kStateFlags>(e, d);
    readFloats<kSelectionInsets>(e, d);
    e.updatePath();
}

void KRPageElementCoding::readLooks(E &e, const Ref<NSDictionary> &d) {
    readColors<kFillColors>(e, d);
    if (auto v = stringValue(d, "FillTexture"_key)) e.mFillTexture = v;
    e.mFixLowResFillTexture = boolValue(d, "FixLowResFillTexture"_key).value_or(false);
    e.mFillTextureTileSize = tileSize(d, "FillTextureTileWidth"_key, "FillTextureTileHeight"_key);
    e.mFillTextureAlpha = floatValue(d, "FillTextureAlpha"_key).value_or(1);
    readBlends<kFillBlends>(e, d);
    if (e.mBorderColor) readFloats<kBorderNumbers>(e, d);
    readFloats<kCornerRadii>(e, d);
    readPairsOrZero<kCornerInsets>(e, d);
    readFlags<kMirrorFlags>(e, d);
    if (auto g = tableValue(d, "Gradient"_key))
        readGradient(e, g);
    else
        e.mGradientType = 0;
    e.mBevelThickness = floatValue(d, "BevelThickness"_key).value_or(0);
    readColors<kBevelColors>(e, d);
    readBlends<kBevelBlends>(e, d);
    readFloats<kOuterBevelNumbers>(e, d);
    readColors<kOuterBevelColors>(e, d);
    readBlends<kOuterBevelBlends>(e, d);
    readColors<kBevelGapColors>(e, d);
    if (auto v = stringValue(d, "BevelGapFillTexture"_key)) e.mBevelGapFillTexture = v;
    e.mBevelGapFillTextureTileSize = tileSize(d, "BevelGapFillTextureTileWidth"_key, "BevelGapFillTextureTileHeight"_key);
    e.mBevelGapFillTextureAlpha = floatValue(d, "BevelGapFillTextureAlpha"_key).value_or(1);
    readBlends<kBevelGapBlends>(e, d);
    if (auto s = tableValue(d, "Shadow"_key)) readShadow(e, s);
    e.mBlendMode = E::blendModeForString(stringValue(d, "BlendMode"_key));
}

void KRPageElementCoding::readGradient(E &e, const Ref<NSDictionary> &g) {
    Ref<NSString> type = stringValue(g, "Type"_key);
    e.mGradientType = 0;
    for (int t = 1; t < 4; ++t)
        if (type && type->isEqualToString(NSString::stringWithUTF8String(kGradientTypes[t]))) e.mGradientType = t;
    e.mGradientStartRadius = floatValue(g, "StartRadius"_key).value_or(0);
    e.mGradientEndRadius = floatValue(g, "EndRadius"_key).value_or(0);
    if (auto c = colorValue(g, "StartColor"_key)) e.setGradientStartColor(c);
    if (auto c = colorValue(g, "EndColor"_key)) e.setGradientEndColor(c);
    e.mGradientStartPoint = pairValue(g, "StartPoint"_key).value_or(NSPoint{0, 0});
    e.mGradientEndPoint = pairValue(g, "EndPoint"_key).value_or(NSPoint{0, 0});
}

void KRPageElementCoding::readShadow(E &e, const Ref<NSDictionary> &s) {
    if (auto c = colorValue(s, "Color"_key)) e.mShadowColor = c;
    if (auto p = pairValue(s, "Offset"_key)) e.mShadowOffset = *p;
    e.mShadowBlur = floatValue(s, "Blur"_key).value_or(0);
    readPairsKept<kShadowOffsets>(e, s);
    readFloats<kShadowRadii>(e, s);
    readPairsKept<kShadowBends>(e, s);
    e.mShadowIsInner = boolValue(s, "IsInnerShadow"_key).value_or(false);
    if (auto p = pairValue(s, "Choke"_key)) e.mShadowChoke = {p->x, p->y};
}

void KRPageElementCoding::readTail(E &e, const Ref<NSDictionary> &d) {
    e.mVariant = tableValue(d, "Variant"_key);
    auto backgrounds = tableValue(d, "BackgroundVariants"_key);
    e.mBackgroundVariants = backgrounds ? backgrounds->mutableCopy() : nullptr;
    if (auto o = stringValue(d, "Orientation"_key)) {
        e.mOrientation = o;
    } else if (e.isImageElement() || e.isCompoundElement()) {
        CGFloat ratio = e.mSize.width / e.mSize.height;
        e.mOrientation = ratio > 1 ? "Landscape"_ns : (ratio < 1 ? "Portrait"_ns : "Square"_ns);
    }
    e.mAnimationStart = floatValue(d, "AnimationStart"_key).value_or(0);
    e.mAnimationDuration = floatValue(d, "AnimationDuration"_key).value_or(1);
    auto effects = NSMutableArray::array();
    if (auto list = listValue(d, "AnimationEffects"_key))
        for (const id &entry : *list) {
            auto effect = kr_cast<NSDictionary>(entry);
            if (!effect) NSException::raise(kKRElementMalformedException, "an animation effect is not a table");
            effects->addObject(KRBookAnimationEffect::effectWithDictionary(effect));
        }
    e.mAnimationEffects = effects;
    e.mIsOval = boolValue(d, "IsOval"_key).value_or(false);
    e.mEquilateralSides = intValue(d, "EquilateralSides"_key).value_or(4);
    e.mDrawBeforeSource = boolValue(d, "DrawBehindSource"_key).value_or(false);
}

void KRPageElement::takeFrameFromDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) {
    KRPageElementCoding::readFrame(*this, dict, page);
}

void KRPageElement::takeValuesFromDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) {
    takeBaseValuesFromDictionary(dict, page);
}

void KRPageElement::takeBaseValuesFromDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) {
    KRPageElementCoding::readFrame(*this, dict, page);
    KRPageElementCoding::readLooks(*this, dict);
    KRPageElementCoding::readTail(*this, dict);
    _scaleAttributesIfNeeded();
}

// ---- Writing -----------------------------------------------------------------------------

void KRPageElementCoding::writeFrame(const E &e, const Ref<NSMutableDictionary> &d) {
    const bool keep = e.hasPrecisionAlignment();
    NSRect r = e.drawingRect(1);
    if (e.mRelativeLocation.x == 0 && e.mRelativeLocation.y == 0) {
        setFloat(d, "X"_key, aligned(e.mLocation.x + r.size.width / 2, keep));
        setFloat(d, "Y"_key, aligned(e.mLocation.y + r.size.height / 2, keep));
    } else {
        setFloat(d, "RelativeX"_key, e.mRelativeLocation.x);
        setFloat(d, "RelativeY"_key, e.mRelativeLocation.y);
    }
    setFloat(d, "Width"_key, e.mSize.width);
    setFloat(d, "Height"_key, e.mSize.height);
    if (e.mRotation != 0) setFloat(d, "Rotation"_key, e.mRotation);
    if (e.mAlpha < 1) setFloat(d, "Alpha"_key, e.mAlpha);
    static constexpr FlagKey kFrameFlags[] = {{"IsLocked", &E::mLocked},
                                              {"BackgroundElement", &E::mIsBackground},
                                              {"ResizeToBackground", &E::mResizeToBackground}};
    writeTrueFlags<kFrameFlags>(e, d);
    writeNonZero<kSelectionInsets>(e, d);
    if (e.mOrientation) setString(d, "Orientation"_key, e.mOrientation);
    if (e.mIgnoreFrameMasters) setBool(d, "IgnoreAlternateMasters"_key, true);
}

void KRPageElementCoding::writeLooks(const E &e, const Ref<NSMutableDictionary> &d) {
    writeColors<kFillColors>(e, d);
    if (e.mFillTexture) setString(d, "FillTexture"_key, e.mFillTexture);
    if (e.mFixLowResFillTexture) setBool(d, "FixLowResFillTexture"_key, true);
    writeTile(d, "FillTextureTileWidth"_key, "FillTextureTileHeight"_key, e.mFillTextureTileSize);
    writeTextureAlpha(d, "FillTextureAlpha"_key, e.mFillTextureAlpha);
    writeBlends<kFillBlends>(e, d);
    writeNonZero<kBorderNumbers>(e, d);
    writeNonZero<kCornerRadii>(e, d);
    writePairs<kCornerInsets>(e, d);
    writeTrueFlags<kMirrorFlags>(e, d);
    if (e.mBevelThickness > 0) setFloat(d, "BevelThickness"_key, e.mBevelThickness);
    writeColors<kBevelColors>(e, d);
    writeBlends<kBevelBlends>(e, d);
    writePositive<kOuterBevelNumbers>(e, d);
    writeColors<kOuterBevelColors>(e, d);
    writeBlends<kOuterBevelBlends>(e, d);
    writeColors<kBevelGapColors>(e, d);
    if (e.mBevelGapFillTexture) setString(d, "BevelGapFillTexture"_key, e.mBevelGapFillTexture);
    writeTile(d, "BevelGapFillTextureTileWidth"_key, "BevelGapFillTextureTileHeight"_key, e.mBevelGapFillTextureTileSize);
    writeTextureAlpha(d, "BevelGapFillTextureAlpha"_key, e.mBevelGapFillTextureAlpha);
    writeBlends<kBevelGapBlends>(e, d);
    if (e.mGradientType != 0) d->setObject(gradientTable(e), "Gradient"_ns);
    if (e.hasDropShadow() || e.hasInnerShadow()) d->setObject(shadowTable(e), "Shadow"_ns);
    if (e.mBlendMode != -1) setString(d, "BlendMode"_key, E::stringForBlendMode(e.mBlendMode));
}

Ref<NSMutableDictionary> KRPageElementCoding::gradientTable(const E &e) {
    auto g = NSMutableDictionary::dictionary();
    if (e.mGradientType >= 1 && e.mGradientType <= 3)
        setString(g, "Type"_key, NSString::stringWithUTF8String(kGradientTypes[e.mGradientType]));
    if (e.mGradientType == 3) {
        setFloat(g, "StartRadius"_key, e.mGradientStartRadius);
        setFloat(g, "EndRadius"_key, e.mGradientEndRadius);
    }
    if (e.mGradientStartColor) setColor(g, "StartColor"_key, e.mGradientStartColor);
    if (e.mGradientEndColor) setColor(g, "EndColor"_key, e.mGradientEndColor);
    setPair(g, "StartPoint"_key, e.mGradientStartPoint);
    setPair(g, "EndPoint"_key, e.mGradientEndPoint);
    return g;
}

Ref<NSMutableDictionary> KRPageElementCoding::shadowTable(const E &e) {
    auto s = NSMutableDictionary::dictionary();
    if (e.mShadowColor) setColor(s, "Color"_key, e.mShadowColor);
    static constexpr PairKey kOffset[] = {{"Offset", &E::mShadowOffset}};
    writePairs<kOffset>(e, s);
    if (e.mShadowBlur != 0) setFloat(s, "Blur"_key, e.mShadowBlur);
    writePairs<kShadowOffsets>(e, s);
    writePositive<kShadowRadii>(e, s);
    writePairs<kShadowBends>(e, s);
    if (e.mShadowIsInner) setBool(s, "IsInnerShadow"_key, true);
    if (e.mShadowChoke.width != 0 || e.mShadowChoke.height != 0)
        setPair(s, "Choke"_key, {e.mShadowChoke.width, e.mShadowChoke.height});
    return s;
}

void KRPageElement::encodeWithDictionary(const Ref<NSMutableDictionary> &dict) const {
    using namespace kr::elements;
    setString(dict, "Class"_key, NSString::stringWithUTF8String(getClass()->name()));
    if (mElementName) setString(dict, "Name"_key, mElementName);
    if (mSourceElementName) setString(dict, "SourceElementName"_key, mSourceElementName);
    if (mIconPath) setString(dict, "Icon"_key, mIconPath);
    if (shouldEncodeAllAttributes()) KRPageElementCoding::writeFrame(*this, dict);
    setInt(dict, "Layer"_key, mLayer);
    static constexpr KRPageElementCoding::FlagKey kFitFlags[] = {{"FitToSize", &KRPageElement::mFitToSize},
                                                                 {"RotateToFit", &KRPageElement::mRotateToFit},
                                                                 {"FlipOrientation", &KRPageElement::mFlipOrientation}};
    KRPageElementCoding::writeTrueFlags<kFitFlags>(*this, dict);
    if (mZoom != 1) setFloat(dict, "Zoom"_key, mZoom);
    if (mPanX != 0) setFloat(dict, "PanX"_key, mPanX);
    if (mPanY != 0) setFloat(dict, "PanY"_key, mPanY);
    if (!mLinkedElements.empty()) {
        auto list = NSMutableArray::array();
        for (const auto &linked : mLinkedElements) {
            auto entry = NSMutableDictionary::dictionary();
            linked->encodeWithDictionary(entry);
            list->addObject(entry);
        }
        dict->setObject(list, "LinkedElements"_ns);
    }
    if (mDrawBeforeSource) setBool(dict, "DrawBehindSource"_key, true);
    KRPageElementCoding::writeLooks(*this, dict);
    if (mVariant) dict->setObject(mVariant, "Variant"_ns);
    if (mBackgroundVariants) dict->setObject(mBackgroundVariants, "BackgroundVariants"_ns);
    if (mIsOval) setBool(dict, "IsOval"_key, true);
    if (mEquilateralSides != 0 && mEquilateralSides != 4) setInt(dict, "EquilateralSides"_key, mEquilateralSides);
}

// ---- Copying -----------------------------------------------------------------------------

void KRPageElementCoding::copyValues(E &e, const E &o) {
    e.mIconPath = o.mIconPath;
    e.mOrientation = o.mOrientation;
    e.mVariant = o.mVariant;
    e.mBackgroundVariants = o.mBackgroundVariants;
    e.mIsOval = o.isOval();
    e.mEquilateralSides = o.equilateralSides();
    e.mLocation = o.location();
    e.mAnimationStartLocation = o.animationStartLocation();
    e.mRelativeLocation = o.relativeLocation();
    e.mSize = o.size();
    e.mAnimationStartSize = o.mAnimationStartSize;
    CGFloat a = o.alpha();
    e.mAlpha = a > 0 && a <= 1 ? a : 1;
    e.mAnimationStartAlpha = o.animationStartAlpha();
    e.mZoom = o.rawZoom() == 0 ? 1 : o.rawZoom();
    e.mPanX = o.rawPan().x;
    e.mPanY = o.rawPan().y;
    e.mDrawBeforeSource = o.mDrawBeforeSource;
    e.mMirrorHorizontal = o.mMirrorHorizontal;
    e.mMirrorVertical = o.mMirrorVertical;
    e.mReflect = o.mReflect;
    e.mBlendMode = o.mBlendMode;
    e.mRotation = o.rotation();
    e.mAnimationStartRotation = o.animationStartRotation();
    e.mSelected = o.mSelected;
    e.mLocked = o.mLocked;
    e.mIgnoreFrameMasters = o.ignoreFrameMasters();
    e.mIsBackground = o.isBackgroundElement();
    e.mResizeToBackground = o.shouldResizeToBackground();
    e.mFitToSize = o.mFitToSize;
    e.mRotateToFit = o.rotateToFit();
    e.mFlipOrientation = o.mFlipOrientation;
    e.mFixLowResFillTexture = o.mFixLowResFillTexture;
    for (auto field : {&E::mFillTextureTileSize, &E::mBevelGapFillTextureTileSize, &E::mShadowChoke})
        e.*field = o.*field;
    for (auto field : {&E::mFillTextureBlendMode, &E::mFillTextureColorBlendMode, &E::mBevelGapFillTextureBlendMode,
                       &E::mBevelGapFillTextureColorBlendMode, &E::mBorderBlendMode, &E::mLeftBevelBlendMode,
                       &E::mRightBevelBlendMode, &E::mBottomBevelBlendMode, &E::mTopBevelBlendMode,
                       &E::mOuterLeftBevelBlendMode, &E::mOuterRightBevelBlendMode, &E::mOuterBottomBevelBlendMode,
                       &E::mOuterTopBevelBlendMode, &E::mGradientType})
        e.*field = o.*field;
    for (auto field : {&E::mFillTextureAlpha, &E::mBevelGapFillTextureAlpha, &E::mBorderGap, &E::mUnscaledBorderGap,
                       &E::mTopBorderWidth, &E::mUnscaledTopBorderWidth, &E::mBottomBorderWidth,
                       &E::mUnscaledBottomBorderWidth, &E::mLeftBorderWidth, &E::mUnscaledLeftBorderWidth,
                       &E::mRightBorderWidth, &E::mUnscaledRightBorderWidth, &E::mTopBorderFactor,
                       &E::mBottomBorderFactor, &E::mLeftBorderFactor, &E::mRightBorderFactor, &E::mULCornerRadius,
                       &E::mURCornerRadius, &E::mLLCornerRadius, &E::mLRCornerRadius, &E::mBevelThickness,
                       &E::mOuterBevelThickness, &E::mOuterBevelGap, &E::mGradientStartRadius,
                       &E::mGradientEndRadius, &E::mShadowBlur, &E::mShadowLowerLeftRadius,
                       &E::mShadowLowerRightRadius, &E::mShadowUpperLeftRadius, &E::mShadowUpperRightRadius})
        e.*field = o.*field;
    for (auto field : {&E::mULCornerInset, &E::mURCornerInset, &E::mLLCornerInset, &E::mLRCornerInset,
                       &E::mGradientStartPoint, &E::mGradientEndPoint, &E::mShadowOffset, &E::mShadowLowerLeftOffset,
                       &E::mShadowLowerRightOffset, &E::mShadowUpperLeftOffset, &E::mShadowUpperRightOffset,
                       &E::mShadowLeftBend, &E::mShadowRightBend, &E::mShadowTopBend, &E::mShadowBottomBend})
        e.*field = o.*field;
    for (auto field : {&E::mBorderColor, &E::mFillColor, &E::mFillTextureColor, &E::mGradientStartColor,
                       &E::mGradientEndColor, &E::mLeftBevelColor, &E::mRightBevelColor, &E::mBottomBevelColor,
                       &E::mTopBevelColor, &E::mOuterLeftBevelColor, &E::mOuterRightBevelColor,
                       &E::mOuterBottomBevelColor, &E::mOuterTopBevelColor, &E::mBevelGapFillColor,
                       &E::mBevelGapFillTextureColor, &E::mShadowColor})
        e.*field = o.*field;
    e.mFillTexture = o.mFillTexture;
    e.mBevelGapFillTexture = o.mBevelGapFillTexture;
    e.mAlternateElements = o.mAlternateElements;
    NSRect insets = o.selectionInsets();
    e.mLeftSelectionInset = insets.origin.x;
    e.mBottomSelectionInset = insets.origin.y;
    e.mRightSelectionInset = insets.size.width;
    e.mTopSelectionInset = insets.size.height;
    e.mShadowIsInner = o.mShadowIsInner;
    e.mAnimationStart = o.mAnimationStart;
    e.mAnimationDuration = o.mAnimationDuration;
    e.mAnimationEffects = o.mAnimationEffects ? NSArray::arrayWithArray(o.mAnimationEffects) : nullptr;
}

void KRPageElement::initWithElement(const KRPageElement &other) {
    mElementName = other.elementName();
    mSourceElementName = other.sourceElementName();
    mIconPath = other.mIconPath;
    setParent(other.parent());
    KRPageElementCoding::copyValues(*this, other);
    mTransform = CGAffineTransformRotate(CGAffineTransformIdentity, mRotation * 3.1415927f / 180);
    updatePath();
    copyLinkedElementsFrom(other);
}
