// Variants (the other orientation of a variable frame), background variants,
// joining a page in two steps, and rescaling an element with its page.
#include "Book/Elements/KRElementValues.h"
#include "Book/Elements/KRPageElement.h"

#include "platform/Foundation/NSValue.h"

#include <algorithm>
#include <climits>

namespace {

constexpr NSStringConstant kDefaultBackgroundVariant{"DefaultBackgroundVariant"};

// A product cut to a whole number, held within the int range.
int wholeProduct(double a, double b) { return int(std::clamp(a * b, double(INT_MIN), double(INT_MAX))); }

Ref<NSMutableDictionary> encoded(const KRPageElement &e) {
    auto d = NSMutableDictionary::dictionary();
    e.encodeWithDictionary(d);
    return d;
}

}  // namespace

void KRPageElement::setParent(KRPageElementPage *page, bool addDeferred) {
    mParent = page;
    const bool onPage = page && page->acceptsLinkedElements();
    if (!addDeferred && onPage) {
        for (const auto &linked : mLinkedElements) {
            if (linked->shouldDrawBeforeSource())
                page->addElement(linked, false);
            else
                mDeferredLinkedElements.push_back(linked);
        }
    } else if (addDeferred) {
        if (page)
            for (const auto &linked : mDeferredLinkedElements) page->addElement(linked, false);
        mDeferredLinkedElements.clear();
    }
    _scaleAttributesIfNeeded();
}

void KRPageElement::applyVariant() {
    if (!mVariant) return;
    KRPageElementPage *page = mParent;
    auto written = encoded(*this);
    auto saved = NSMutableDictionary::dictionary();
    for (const auto &[key, value] : *mVariant) {
        id current = written->objectForKey(key);
        if (!current) continue;
        saved->setObject(current, key);
        written->setObject(value, key);
    }
    written->setObject(saved, "Variant"_ns);
    bool portrait = mOrientation && mOrientation->isEqualToString("VariablePortrait"_ns);
    written->setObject(portrait ? "VariableLandscape"_ns : "VariablePortrait"_ns, "Orientation"_ns);
    takeValuesFromDictionary(written, page);
    for (const auto &linked : mLinkedElements) linked->applyVariant();
    setParent(page);
    clearElementCache(true);
    if (page) page->clearHoleElementCache();
    mDidApplyVariant = true;
}

bool KRPageElement::applyVariantForBackground(const Ref<NSString> &background) {
    if (!background || !mBackgroundVariants) return false;
    auto own = kr_cast<NSDictionary>(mBackgroundVariants->objectForKey(background));
    auto storedDefault = kr_cast<NSDictionary>(mBackgroundVariants->objectForKey(kDefaultBackgroundVariant));
    if (!own && !storedDefault) return false;
    auto written = encoded(*this);
    auto defaults = storedDefault ? storedDefault->mutableCopy() : NSMutableDictionary::dictionary();
    Ref<NSDictionary> chosen = own ? own : Ref<NSDictionary>(defaults);
    for (const auto &[key, value] : *chosen) {
        if (own) {
            id current = written->objectForKey(key);
            if (current) defaults->setObject(current, key);
        }
        written->setObject(value, key);
    }
    // The tables are kept by the element being re-read: work on its own copy.
    auto variants = mBackgroundVariants->mutableCopy();
    if (own)
        variants->setObject(defaults, kDefaultBackgroundVariant);
    else
        variants->removeObjectForKey(kDefaultBackgroundVariant);
    written->setObject(variants, "BackgroundVariants"_ns);
    takeValuesFromDictionary(written, mParent);
    for (const auto &linked : mLinkedElements) linked->applyVariantForBackground(background);
    return true;
}

KRPageElement *KRPageElement::holeElement() { return hasEmptyHole() || canCreateHole() ? this : nullptr; }

// ---- Rescaling ---------------------------------------------------------------------------

void KRPageElement::adjustToHorizontalScale(CGFloat h, CGFloat v) {
    const CGFloat m = std::max(h, v), n = std::min(h, v);
    mLocation.x *= h;
    mSize.width *= h;
    mLocation.y *= v;
    mSize.height *= v;
    for (CGFloat *r : {&mULCornerRadius, &mURCornerRadius, &mLLCornerRadius, &mLRCornerRadius}) *r *= m;
    for (NSPoint *p : {&mULCornerInset, &mURCornerInset, &mLLCornerInset, &mLRCornerInset, &mShadowOffset,
                       &mShadowLowerLeftOffset}) {
        p->x *= h;
        p->y *= v;
    }
    mShadowBlur *= m;
    mShadowChoke.width *= h;
    mShadowChoke.height *= v;
    for (NSPoint *p : {&mShadowLowerRightOffset, &mShadowUpperLeftOffset, &mShadowUpperRightOffset, &mShadowLeftBend,
                       &mShadowRightBend, &mShadowTopBend, &mShadowBottomBend}) {
        p->x *= h;
        p->y *= h;
    }
    for (CGFloat *r : {&mShadowLowerLeftRadius, &mShadowLowerRightRadius, &mShadowUpperLeftRadius,
                       &mShadowUpperRightRadius})
        *r *= m;
    mOuterBevelGap *= n;
    adjustGradientToHorizontalScale(h, v);
    adjustVariantToHorizontalScale(h, v);
    if (KRPageElement *hole = holeElement(); hole && !hole->hasEmptyHole()) {
        id photo = hole->photoInfo();
        hole->createHole();
        hole->fillHole(photo);
    }
    for (const auto &linked : mLinkedElements) linked->adjustToHorizontalScale(h, v);
    updatePath();
}

void KRPageElement::adjustGradientToHorizontalScale(CGFloat h, CGFloat v) {
    for (NSPoint *p : {&mGradientStartPoint, &mGradientEndPoint}) {
        p->x *= h;
        p->y *= v;
    }
}

void KRPageElement::adjustVariantToHorizontalScale(CGFloat h, CGFloat v) {
    if (!mVariant) return;
    using namespace kr::elements;
    const CGFloat m = std::max(h, v);
    auto changed = mVariant->mutableCopy();
    auto scaleKey = [&](const char *key, CGFloat factor) {
        if (auto value = number(changed, key)) setFloat(changed, key, *value * factor);
    };
    scaleKey("X", h);
    scaleKey("Width", h);
    static constexpr const char *kRadii[] = {"UpperLeftRadius", "UpperRightRadius", "LowerLeftRadius",
                                             "LowerRightRadius"};
    for (const char *key : {"Y", "Height"}) scaleKey(key, v);
    for (const char *key : kRadii) scaleKey(key, v);
    for (const char *key : kRadii) scaleKey(key, m);
    for (const char *key : {"UpperLeftInset", "UpperRightInset", "LowerLeftInset", "LowerRightInset"}) {
        auto inset = pairValue(changed, key);
        if (!inset) continue;
        changed->setObject(NSString::stringWithFormat("%i,%i"_ns, wholeProduct(inset->x, h), wholeProduct(inset->y, v)),
                           NSString::stringWithUTF8String(key));
    }
    mVariant = changed;
}
