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
    template <class Table> static void readColors(E &e, const Ref<NSDictionary> &d, const Table &table) {
        for (const auto &k : table)
            if (auto c = colorValue(d, k.key)) e.*k.field = c;
    }
    template <class Table> static void readBlends(E &e, const Ref<NSDictionary> &d, const Table &table) {
        for (const auto &k : table) e.*k.field = E::blendModeForString(stringValue(d, k.key));
    }
    template <class Table> static void readFlags(E &e, const Ref<NSDictionary> &d, const Table &table) {
        for (const auto &k : table) e.*k.field = boolValue(d, k.key).value_or(false);
    }
    template <class Table> static void readFloats(E &e, const Ref<NSDictionary> &d, const Table &table) {
        for (const auto &k : table) e.*k.field = floatValue(d, k.key).value_or(0);
    }
    template <class Table> static void readPairsOrZero(E &e, const Ref<NSDictionary> &d, const Table &table) {
        for (const auto &k : table) e.*k.field = pairValue(d, k.key).value_or(NSPoint{0, 0});
    }
    template <class Table> static void readPairsKept(E &e, const Ref<NSDictionary> &d, const Table &table) {
        for (const auto &k : table)
            if (auto p = pairValue(d, k.key)) e.*k.field = *p;
    }
    static NSSize tileSize(const Ref<NSDictionary> &d, const char *w, const char *h) {
        auto width = floatValue(d, w), height = floatValue(d, h);
        if (!width || !height) return {0, 0};
        return {*width, *height};
    }

    // ---- Writing helpers
    template <class Table> static void writeColors(const E &e, const Ref<NSMutableDictionary> &d, const Table &t) {
        for (const auto &k : t)
            if (e.*k.field) setColor(d, k.key, e.*k.field);
    }
    template <class Table> static void writeBlends(const E &e, const Ref<NSMutableDictionary> &d, const Table &t) {
        for (const auto &k : t)
            if (e.*k.field != -1) setString(d, k.key, E::stringForBlendMode(e.*k.field));
    }
    template <class Table> static void writeTrueFlags(const E &e, const Ref<NSMutableDictionary> &d, const Table &t) {
        for (const auto &k : t)
            if (e.*k.field) setBool(d, k.key, true);
    }
    template <class Table> static void writeNonZero(const E &e, const Ref<NSMutableDictionary> &d, const Table &t) {
        for (const auto &k : t)
            if (e.*k.field != 0) setFloat(d, k.key, e.*k.field);
    }
    template <class Table> static void writePositive(const E &e, const Ref<NSMutableDictionary> &d, const Table &t) {
        for (const auto &k : t)
            if (e.*k.field > 0) setFloat(d, k.key, e.*k.field);
    }
    template <class Table> static void writePairs(const E &e, const Ref<NSMutableDictionary> &d, const Table &t) {
        for (const auto &k : t) {
            NSPoint p = e.*k.field;
            if (p.x != 0 || p.y != 0) setPair(d, k.key, p);
        }
    }
    static void writeTile(const Ref<NSMutableDictionary> &d, const char *w, const char *h, NSSize s) {
        if (s.width == 0 && s.height == 0) return;
        setFloat(d, w, s.width);
        setFloat(d, h, s.height);
    }
    static void writeTextureAlpha(const Ref<NSMutableDictionary> &d, const char *key, CGFloat a) {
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
    if (auto v = stringValue(d, "Icon")) e.mIconPath = v;
    e.mLayer = intValue(d, "Layer").value_or(-1);
    e.mTransform = CGAffineTransformIdentity;
    e.mPath.reset();
    e.mSelectionPath.reset();
    e.mElementName = stringValue(d, "Name");
    if (auto v = stringValue(d, "SourceElementName")) e.mSourceElementName = v;
    if (auto v = floatValue(d, "PanX")) e.mPanX = *v;
    if (auto v = floatValue(d, "PanY")) e.mPanY = *v;
    if (auto v = floatValue(d, "Zoom")) e.mZoom = *v;
    if (e.mZoom == 0) e.mZoom = 1;

    CGFloat w = 0, h = 0;
    if (auto width = floatValue(d, "Width")) {
        w = alignedSize(*width, keep);
        h = alignedSize(floatValue(d, "Height").value_or(0), keep);
        e.setSize({w, h});
    }
    CGFloat aw = w, ah = h;
    if (auto startWidth = floatValue(d, "AnimationStartWidth")) {
        aw = *startWidth;
        ah = floatValue(d, "AnimationStartHeight").value_or(0);
        e.mAnimationStartSize = {aw, ah};
    } else {
        e.mAnimationStartSize = e.mSize;
    }
    CGFloat z = 0;
    if (auto x = floatValue(d, "X")) {
        CGFloat y = floatValue(d, "Y").value_or(0);
        z = floatValue(d, "AnimationStartZ").value_or(0);
        e.setLocation({aligned(*x, keep) - w / 2, aligned(y, keep) - h / 2});
    }
    if (auto ax = floatValue(d, "AnimationStartX"))
        e.mAnimationStartLocation = {*ax - aw / 2, floatValue(d, "AnimationStartY").value_or(0) - ah / 2, z};
    else
        e.mAnimationStartLocation = {e.mLocation.x, e.mLocation.y, z};
    if (auto rx = floatValue(d, "RelativeX")) e.setRelativeLocation({*rx, floatValue(d, "RelativeY").value_or(0)});
    if (auto r = floatValue(d, "Rotation")) e.setRotation(*r);
    e.mAnimationStartRotation = floatValue(d, "AnimationStartRotation").value_or(e.mRotation);
    e.setAlpha(floatValue(d, "Alpha").value_or(1));
    e.mAnimationStartAlpha = floatValue(d, "AnimationStartAlpha").value_or(e.mAlpha);
    readFlags(e, d, kStateFlags);
    readFloats(e, d, kSelectionInsets);
    e.updatePath();
}

void KRPageElementCoding::readLooks(E &e, const Ref<NSDictionary> &d) {
    readColors(e, d, kFillColors);
    if (auto v = stringValue(d, "FillTexture")) e.mFillTexture = v;
    e.mFixLowResFillTexture = boolValue(d, "FixLowResFillTexture").value_or(false);
    e.mFillTextureTileSize = tileSize(d, "FillTextureTileWidth", "FillTextureTileHeight");
    e.mFillTextureAlpha = floatValue(d, "FillTextureAlpha").value_or(1);
    readBlends(e, d, kFillBlends);
    if (e.mBorderColor) readFloats(e, d, kBorderNumbers);
    readFloats(e, d, kCornerRadii);
    readPairsOrZero(e, d, kCornerInsets);
    readFlags(e, d, kMirrorFlags);
    if (auto g = tableValue(d, "Gradient"))
        readGradient(e, g);
    else
        e.mGradientType = 0;
    e.mBevelThickness = floatValue(d, "BevelThickness").value_or(0);
    readColors(e, d, kBevelColors);
    readBlends(e, d, kBevelBlends);
    readFloats(e, d, kOuterBevelNumbers);
    readColors(e, d, kOuterBevelColors);
    readBlends(e, d, kOuterBevelBlends);
    readColors(e, d, kBevelGapColors);
    if (auto v = stringValue(d, "BevelGapFillTexture")) e.mBevelGapFillTexture = v;
    e.mBevelGapFillTextureTileSize = tileSize(d, "BevelGapFillTextureTileWidth", "BevelGapFillTextureTileHeight");
    e.mBevelGapFillTextureAlpha = floatValue(d, "BevelGapFillTextureAlpha").value_or(1);
    readBlends(e, d, kBevelGapBlends);
    if (auto s = tableValue(d, "Shadow")) readShadow(e, s);
    e.mBlendMode = E::blendModeForString(stringValue(d, "BlendMode"));
}

void KRPageElementCoding::readGradient(E &e, const Ref<NSDictionary> &g) {
    Ref<NSString> type = stringValue(g, "Type");
    e.mGradientType = 0;
    for (int t = 1; t < 4; ++t)
        if (type && type->isEqualToString(NSString::stringWithUTF8String(kGradientTypes[t]))) e.mGradientType = t;
    e.mGradientStartRadius = floatValue(g, "StartRadius").value_or(0);
    e.mGradientEndRadius = floatValue(g, "EndRadius").value_or(0);
    if (auto c = colorValue(g, "StartColor")) e.setGradientStartColor(c);
    if (auto c = colorValue(g, "EndColor")) e.setGradientEndColor(c);
    e.mGradientStartPoint = pairValue(g, "StartPoint").value_or(NSPoint{0, 0});
    e.mGradientEndPoint = pairValue(g, "EndPoint").value_or(NSPoint{0, 0});
}

void KRPageElementCoding::readShadow(E &e, const Ref<NSDictionary> &s) {
    if (auto c = colorValue(s, "Color")) e.mShadowColor = c;
    if (auto p = pairValue(s, "Offset")) e.mShadowOffset = *p;
    e.mShadowBlur = floatValue(s, "Blur").value_or(0);
    readPairsKept(e, s, kShadowOffsets);
    readFloats(e, s, kShadowRadii);
    readPairsKept(e, s, kShadowBends);
    e.mShadowIsInner = boolValue(s, "IsInnerShadow").value_or(false);
    if (auto p = pairValue(s, "Choke")) e.mShadowChoke = {p->x, p->y};
}

void KRPageElementCoding::readTail(E &e, const Ref<NSDictionary> &d) {
    e.mVariant = tableValue(d, "Variant");
    auto backgrounds = tableValue(d, "BackgroundVariants");
    e.mBackgroundVariants = backgrounds ? backgrounds->mutableCopy() : nullptr;
    if (auto o = stringValue(d, "Orientation")) {
        e.mOrientation = o;
    } else if (e.isImageElement() || e.isCompoundElement()) {
        CGFloat ratio = e.mSize.width / e.mSize.height;
        e.mOrientation = ratio > 1 ? "Landscape"_ns : (ratio < 1 ? "Portrait"_ns : "Square"_ns);
    }
    e.mAnimationStart = floatValue(d, "AnimationStart").value_or(0);
    e.mAnimationDuration = floatValue(d, "AnimationDuration").value_or(1);
    auto effects = NSMutableArray::array();
    if (auto list = listValue(d, "AnimationEffects"))
        for (const id &entry : *list) {
            auto effect = kr_cast<NSDictionary>(entry);
            if (!effect) NSException::raise(kKRElementMalformedException, "an animation effect is not a table");
            effects->addObject(KRBookAnimationEffect::effectWithDictionary(effect));
        }
    e.mAnimationEffects = effects;
    e.mIsOval = boolValue(d, "IsOval").value_or(false);
    e.mEquilateralSides = intValue(d, "EquilateralSides").value_or(4);
    e.mDrawBeforeSource = boolValue(d, "DrawBehindSource").value_or(false);
}

void KRPageElement::takeFrameFromDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) {
    KRPageElementCoding::readFrame(*this, dict, page);
}

void KRPageElement::takeValuesFromDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) {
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
        setFloat(d, "X", aligned(e.mLocation.x + r.size.width / 2, keep));
        setFloat(d, "Y", aligned(e.mLocation.y + r.size.height / 2, keep));
    } else {
        setFloat(d, "RelativeX", e.mRelativeLocation.x);
        setFloat(d, "RelativeY", e.mRelativeLocation.y);
    }
    setFloat(d, "Width", e.mSize.width);
    setFloat(d, "Height", e.mSize.height);
    if (e.mRotation != 0) setFloat(d, "Rotation", e.mRotation);
    if (e.mAlpha < 1) setFloat(d, "Alpha", e.mAlpha);
    static constexpr FlagKey kFrameFlags[] = {{"IsLocked", &E::mLocked},
                                              {"BackgroundElement", &E::mIsBackground},
                                              {"ResizeToBackground", &E::mResizeToBackground}};
    writeTrueFlags(e, d, kFrameFlags);
    writeNonZero(e, d, kSelectionInsets);
    if (e.mOrientation) setString(d, "Orientation", e.mOrientation);
    if (e.mIgnoreFrameMasters) setBool(d, "IgnoreAlternateMasters", true);
}

void KRPageElementCoding::writeLooks(const E &e, const Ref<NSMutableDictionary> &d) {
    writeColors(e, d, kFillColors);
    if (e.mFillTexture) setString(d, "FillTexture", e.mFillTexture);
    if (e.mFixLowResFillTexture) setBool(d, "FixLowResFillTexture", true);
    writeTile(d, "FillTextureTileWidth", "FillTextureTileHeight", e.mFillTextureTileSize);
    writeTextureAlpha(d, "FillTextureAlpha", e.mFillTextureAlpha);
    writeBlends(e, d, kFillBlends);
    writeNonZero(e, d, kBorderNumbers);
    writeNonZero(e, d, kCornerRadii);
    writePairs(e, d, kCornerInsets);
    writeTrueFlags(e, d, kMirrorFlags);
    if (e.mBevelThickness > 0) setFloat(d, "BevelThickness", e.mBevelThickness);
    writeColors(e, d, kBevelColors);
    writeBlends(e, d, kBevelBlends);
    writePositive(e, d, kOuterBevelNumbers);
    writeColors(e, d, kOuterBevelColors);
    writeBlends(e, d, kOuterBevelBlends);
    writeColors(e, d, kBevelGapColors);
    if (e.mBevelGapFillTexture) setString(d, "BevelGapFillTexture", e.mBevelGapFillTexture);
    writeTile(d, "BevelGapFillTextureTileWidth", "BevelGapFillTextureTileHeight", e.mBevelGapFillTextureTileSize);
    writeTextureAlpha(d, "BevelGapFillTextureAlpha", e.mBevelGapFillTextureAlpha);
    writeBlends(e, d, kBevelGapBlends);
    if (e.mGradientType != 0) d->setObject(gradientTable(e), "Gradient"_ns);
    if (e.hasDropShadow() || e.hasInnerShadow()) d->setObject(shadowTable(e), "Shadow"_ns);
    if (e.mBlendMode != -1) setString(d, "BlendMode", E::stringForBlendMode(e.mBlendMode));
}

Ref<NSMutableDictionary> KRPageElementCoding::gradientTable(const E &e) {
    auto g = NSMutableDictionary::dictionary();
    if (e.mGradientType >= 1 && e.mGradientType <= 3)
        setString(g, "Type", NSString::stringWithUTF8String(kGradientTypes[e.mGradientType]));
    if (e.mGradientType == 3) {
        setFloat(g, "StartRadius", e.mGradientStartRadius);
        setFloat(g, "EndRadius", e.mGradientEndRadius);
    }
    if (e.mGradientStartColor) setColor(g, "StartColor", e.mGradientStartColor);
    if (e.mGradientEndColor) setColor(g, "EndColor", e.mGradientEndColor);
    setPair(g, "StartPoint", e.mGradientStartPoint);
    setPair(g, "EndPoint", e.mGradientEndPoint);
    return g;
}

Ref<NSMutableDictionary> KRPageElementCoding::shadowTable(const E &e) {
    auto s = NSMutableDictionary::dictionary();
    if (e.mShadowColor) setColor(s, "Color", e.mShadowColor);
    static constexpr PairKey kOffset[] = {{"Offset", &E::mShadowOffset}};
    writePairs(e, s, kOffset);
    if (e.mShadowBlur != 0) setFloat(s, "Blur", e.mShadowBlur);
    writePairs(e, s, kShadowOffsets);
    writePositive(e, s, kShadowRadii);
    writePairs(e, s, kShadowBends);
    if (e.mShadowIsInner) setBool(s, "IsInnerShadow", true);
    if (e.mShadowChoke.width != 0 || e.mShadowChoke.height != 0)
        setPair(s, "Choke", {e.mShadowChoke.width, e.mShadowChoke.height});
    return s;
}

void KRPageElement::encodeWithDictionary(const Ref<NSMutableDictionary> &dict) const {
    using namespace kr::elements;
    setString(dict, "Class", NSString::stringWithUTF8String(getClass()->name()));
    if (mElementName) setString(dict, "Name", mElementName);
    if (mSourceElementName) setString(dict, "SourceElementName", mSourceElementName);
    if (mIconPath) setString(dict, "Icon", mIconPath);
    if (shouldEncodeAllAttributes()) KRPageElementCoding::writeFrame(*this, dict);
    setInt(dict, "Layer", mLayer);
    static constexpr KRPageElementCoding::FlagKey kFitFlags[] = {{"FitToSize", &KRPageElement::mFitToSize},
                                                                 {"RotateToFit", &KRPageElement::mRotateToFit},
                                                                 {"FlipOrientation", &KRPageElement::mFlipOrientation}};
    KRPageElementCoding::writeTrueFlags(*this, dict, kFitFlags);
    if (mZoom != 1) setFloat(dict, "Zoom", mZoom);
    if (mPanX != 0) setFloat(dict, "PanX", mPanX);
    if (mPanY != 0) setFloat(dict, "PanY", mPanY);
    if (!mLinkedElements.empty()) {
        auto list = NSMutableArray::array();
        for (const auto &linked : mLinkedElements) {
            auto entry = NSMutableDictionary::dictionary();
            linked->encodeWithDictionary(entry);
            list->addObject(entry);
        }
        dict->setObject(list, "LinkedElements"_ns);
    }
    if (mDrawBeforeSource) setBool(dict, "DrawBehindSource", true);
    KRPageElementCoding::writeLooks(*this, dict);
    if (mVariant) dict->setObject(mVariant, "Variant"_ns);
    if (mBackgroundVariants) dict->setObject(mBackgroundVariants, "BackgroundVariants"_ns);
    if (mIsOval) setBool(dict, "IsOval", true);
    if (mEquilateralSides != 0 && mEquilateralSides != 4) setInt(dict, "EquilateralSides", mEquilateralSides);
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
