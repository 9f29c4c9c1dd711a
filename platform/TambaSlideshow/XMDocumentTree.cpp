#include "platform/TambaSlideshow/XMDocumentTree.h"

#include "platform/Foundation/NSCoder.h"
#include "platform/Foundation/NSNumber.h"

#include <cmath>

KR_DEFINE_CLASS(XMAnimationPath, NSObject)
KR_CODING_CLASS(XMAnimationPath, 0)
KR_DEFINE_CLASS(XMTransition, NSObject)
KR_CODING_CLASS(XMTransition, 0)
KR_DEFINE_CLASS(XMFilter, NSObject)
KR_CODING_CLASS(XMFilter, 0)
KR_DEFINE_CLASS(XMSlide, NSObject)
KR_CODING_CLASS(XMSlide, 0)
KR_DEFINE_CLASS(XMText, NSObject)
KR_CODING_CLASS(XMText, 0)
KR_DEFINE_CLASS(XMEffect, NSObject)
KR_CODING_CLASS(XMEffect, 0)
KR_DEFINE_CLASS(XMEffectContainer, NSObject)
KR_CODING_CLASS(XMEffectContainer, 0)
KR_DEFINE_CLASS(XMLayer, NSObject)
KR_CODING_CLASS(XMLayer, 0)

namespace {

template <class T>
Ref<NSArray> ArrayOf(const std::vector<Ref<T>> &items) {
    std::vector<id> objects(items.begin(), items.end());
    return NSArray::arrayWithVector(std::move(objects));
}

// The archived list's members of the one class asked for; others are dropped.
template <class T>
std::vector<Ref<T>> MembersOf(const id &archived) {
    std::vector<Ref<T>> members;
    auto list = kr_cast<NSArray>(archived);
    for (NSUInteger i = 0, n = list ? list->count() : 0; i < n; ++i)
        if (auto member = kr_cast<T>(list->objectAtIndex(i))) members.push_back(member);
    return members;
}

double FiniteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

}  // namespace

// -- Animation paths ---------------------------------------------------------------------------

bool XMAnimationPath::isEqual(const id &other) const {
    auto path = kr_cast<XMAnimationPath>(other);
    if (!path || path->mKeyframes.size() != mKeyframes.size()) return false;
    for (size_t i = 0; i < mKeyframes.size(); ++i) {
        const Keyframe &a = mKeyframes[i], &b = path->mKeyframes[i];
        if (a.time != b.time || a.x != b.x || a.y != b.y) return false;
    }
    return true;
}

void XMAnimationPath::encodeWithCoder(NSCoder &coder) const {
    Ref<NSMutableArray> frames = NSMutableArray::array();
    for (const Keyframe &k : mKeyframes) {
        frames->addObject(NSNumber::numberWithDouble(k.time));
        frames->addObject(NSNumber::numberWithFloat(k.x));
        frames->addObject(NSNumber::numberWithFloat(k.y));
    }
    coder.encodeObjectForKey(frames, "keyframes");
    coder.encodeObjectForKey(mKey, "key");
}

void XMAnimationPath::initWithCoder(NSCoder &coder) {
    auto frames = kr_cast<NSArray>(coder.decodeObjectForKey("keyframes"));
    const NSUInteger count = frames ? frames->count() / 3 : 0;
    auto number = [&](NSUInteger i) {
        auto n = kr_cast<NSNumber>(frames->objectAtIndex(i));
        return n ? FiniteOr(n->doubleValue(), 0) : 0.0;
    };
    for (NSUInteger i = 0; i < count; ++i)
        mKeyframes.push_back({number(3 * i), float(number(3 * i + 1)), float(number(3 * i + 2))});
    mKey = kr_cast<NSString>(coder.decodeObjectForKey("key"));
}

// -- Transitions -------------------------------------------------------------------------------

Ref<XMTransition> XMTransition::transitionWithTransitionID(const Ref<NSString> &transitionID) {
    auto transition = makeRef<XMTransition>();
    transition->mTransitionID = transitionID;
    return transition;
}

void XMTransition::encodeWithCoder(NSCoder &coder) const {
    coder.encodeObjectForKey(mTransitionID, "transitionID");
    coder.encodeObjectForKey(mPresetID, "presetID");
    coder.encodeDoubleForKey(mDuration, "duration");
}

void XMTransition::initWithCoder(NSCoder &coder) {
    mTransitionID = kr_cast<NSString>(coder.decodeObjectForKey("transitionID"));
    if (auto preset = kr_cast<NSString>(coder.decodeObjectForKey("presetID"))) mPresetID = preset;
    mDuration = FiniteOr(coder.decodeDoubleForKey("duration"), 1.0);
}

// -- Filters -----------------------------------------------------------------------------------

Ref<XMFilter> XMFilter::filterWithFilterID(const Ref<NSString> &filterID) {
    auto filter = makeRef<XMFilter>();
    filter->mFilterID = filterID;
    return filter;
}

void XMFilter::encodeWithCoder(NSCoder &coder) const { coder.encodeObjectForKey(mFilterID, "filterID"); }

void XMFilter::initWithCoder(NSCoder &coder) { mFilterID = kr_cast<NSString>(coder.decodeObjectForKey("filterID")); }

// -- Slides ------------------------------------------------------------------------------------

XMSlide::~XMSlide() {
    setFilters(nullptr);
    for (const auto &entry : *mAnimationPaths)
        if (auto path = kr_cast<XMAnimationPath>(entry.second); path && path->mParentSlide == this)
            path->mParentSlide = nullptr;
}

void XMSlide::setFilters(const Ref<NSArray> &filters) {
    for (NSUInteger i = 0; i < mFilters->count(); ++i)
        if (auto filter = kr_cast<XMFilter>(mFilters->objectAtIndex(i)); filter && filter->mParentSlide == this)
            filter->mParentSlide = nullptr;
    mFilters = filters ? NSArray::arrayWithArray(filters) : NSArray::array();
    for (NSUInteger i = 0; i < mFilters->count(); ++i) {
        if (auto filter = kr_cast<XMFilter>(mFilters->objectAtIndex(i))) {
            filter->mParentSlide = this;
            filter->mIndex = static_cast<int>(i);
        }
    }
}

void XMSlide::removeFiltersAtIndices(const Ref<NSIndexSet> &indices) {
    if (!indices) return;
    Ref<NSMutableArray> kept = mFilters->mutableCopy();
    for (NSUInteger index = indices->lastIndex(); index != NSNotFound; index = indices->indexLessThanIndex(index))
        if (index < kept->count()) kept->removeObjectAtIndex(index);
    setFilters(kept);
}

Ref<XMSlide> XMSlide::slideWithPath(const Ref<NSString> &path) {
    auto slide = makeRef<XMSlide>();
    slide->mPath = path;
    return slide;
}

id XMSlide::userInfoAttributeForKey(const Ref<NSString> &key) const {
    return key ? mUserInfo->objectForKey(key) : nullptr;
}

void XMSlide::setUserInfoAttribute(const id &value, const Ref<NSString> &key) {
    if (!key) return;
    if (value) mUserInfo->setObject(value, key);
    else mUserInfo->removeObjectForKey(key);
}

XMAnimationPath *XMSlide::animationPathForKey(const Ref<NSString> &key) const {
    return key ? kr_cast<XMAnimationPath>(mAnimationPaths->objectForKey(key)).get() : nullptr;
}

void XMSlide::setAnimationPath(const Ref<XMAnimationPath> &path, const Ref<NSString> &key) {
    if (!key) return;
    if (!path) {
        removeAnimationPathForKey(key);
        return;
    }
    removeAnimationPathForKey(key);
    path->setKey(key);
    path->mParentSlide = this;
    mAnimationPaths->setObject(path, key);
}

void XMSlide::removeAnimationPathForKey(const Ref<NSString> &key) {
    if (!key) return;
    if (auto path = kr_cast<XMAnimationPath>(mAnimationPaths->objectForKey(key)); path && path->mParentSlide == this)
        path->mParentSlide = nullptr;
    mAnimationPaths->removeObjectForKey(key);
}

void XMSlide::encodeWithCoder(NSCoder &coder) const {
    coder.encodeObjectForKey(mPath, "path");
    coder.encodeObjectForKey(mUserInfo, "userInfo");
    coder.encodeIntForKey(mSizingMode, "sizingMode");
    coder.encodeObjectForKey(mFilters, "filters");
    coder.encodeObjectForKey(mAnimationPaths, "animationPaths");
}

void XMSlide::initWithCoder(NSCoder &coder) {
    mPath = kr_cast<NSString>(coder.decodeObjectForKey("path"));
    if (auto info = kr_cast<NSDictionary>(coder.decodeObjectForKey("userInfo"))) mUserInfo = info->mutableCopy();
    mSizingMode = coder.decodeIntForKey("sizingMode");
    if (auto filters = kr_cast<NSArray>(coder.decodeObjectForKey("filters"))) setFilters(filters);
    if (auto paths = kr_cast<NSDictionary>(coder.decodeObjectForKey("animationPaths")))
        for (const auto &entry : *paths)
            if (auto key = kr_cast<NSString>(entry.first))
                if (auto path = kr_cast<XMAnimationPath>(entry.second)) setAnimationPath(path, key);
}

// -- Texts -------------------------------------------------------------------------------------

Ref<XMText> XMText::textWithAttributedString(const Ref<NSAttributedString> &text) {
    auto made = makeRef<XMText>();
    made->setAttributedString(text);
    return made;
}

void XMText::setAttributedString(const Ref<NSAttributedString> &text) {
    mAttributedString = text ? text : NSAttributedString::attributedStringWithString(NSString::string());
}

// The characters, and their styles as RTF (read back when they can be).
void XMText::encodeWithCoder(NSCoder &coder) const {
    coder.encodeObjectForKey(mAttributedString->string(), "string");
    coder.encodeObjectForKey(mAttributedString->RTFFromRange(NSMakeRange(0, mAttributedString->length())), "RTF");
}

void XMText::initWithCoder(NSCoder &coder) {
    auto rtf = kr_cast<NSData>(coder.decodeObjectForKey("RTF"));
    Ref<NSAttributedString> styled = rtf ? NSAttributedString::attributedStringWithRTF(rtf) : nullptr;
    auto plain = kr_cast<NSString>(coder.decodeObjectForKey("string"));
    if (styled && (!plain || styled->string()->isEqualToString(plain))) setAttributedString(styled);
    else if (plain) setAttributedString(NSAttributedString::attributedStringWithString(plain));
}

// -- Effects, containers, layers ---------------------------------------------------------------

Ref<XMEffect> XMEffect::effectWithEffectID(const Ref<NSString> &effectID) {
    auto effect = makeRef<XMEffect>();
    effect->mEffectID = effectID;
    return effect;
}

void XMEffect::addSlide(const Ref<XMSlide> &slide) {
    if (!slide) return;
    slide->mParentEffect = this;
    mSlides.push_back(slide);
}

XMText *XMEffect::textAtIndex(NSUInteger index) const {
    return index < mTexts->count() ? kr_cast<XMText>(mTexts->objectAtIndex(index)).get() : nullptr;
}

void XMEffect::setTexts(const Ref<NSArray> &texts) {
    mTexts = NSMutableArray::array();
    for (NSUInteger i = 0, n = texts ? texts->count() : 0; i < n; ++i) {
        const id &member = texts->objectAtIndex(i);
        if (auto text = kr_cast<XMText>(member)) addText(text);
        else if (auto styled = kr_cast<NSAttributedString>(member)) addText(XMText::textWithAttributedString(styled));
        else if (auto plain = kr_cast<NSString>(member))
            addText(XMText::textWithAttributedString(NSAttributedString::attributedStringWithString(plain)));
    }
}

void XMEffect::addText(const Ref<XMText> &text) {
    if (text) mTexts->addObject(text);
}

void XMEffect::removeTextsAtIndices(const Ref<NSIndexSet> &indices) {
    if (!indices) return;
    for (NSUInteger index = indices->lastIndex(); index != NSNotFound; index = indices->indexLessThanIndex(index))
        if (index < mTexts->count()) mTexts->removeObjectAtIndex(index);
}

void XMEffect::encodeWithCoder(NSCoder &coder) const {
    coder.encodeObjectForKey(mEffectID, "effectID");
    coder.encodeObjectForKey(ArrayOf(mSlides), "slides");
    coder.encodeObjectForKey(mTexts, "texts");
}

void XMEffect::initWithCoder(NSCoder &coder) {
    mEffectID = kr_cast<NSString>(coder.decodeObjectForKey("effectID"));
    for (const Ref<XMSlide> &slide : MembersOf<XMSlide>(coder.decodeObjectForKey("slides"))) addSlide(slide);
    setTexts(kr_cast<NSArray>(coder.decodeObjectForKey("texts")));
}

XMEffectContainer::~XMEffectContainer() { setTransition(nullptr); }

void XMEffectContainer::setTransition(const Ref<XMTransition> &transition) {
    if (mTransition && mTransition->mParentContainer == this) mTransition->mParentContainer = nullptr;
    mTransition = transition;
    if (mTransition) mTransition->mParentContainer = this;
}

void XMEffectContainer::addEffect(const Ref<XMEffect> &effect) {
    if (!effect) return;
    effect->mParentContainer = this;
    effect->mZIndex = static_cast<int>(mEffects.size());
    mEffects.push_back(effect);
}

void XMEffectContainer::removeEffectsAtIndices(const Ref<NSIndexSet> &indices) {
    if (!indices) return;
    for (NSUInteger index = indices->lastIndex(); index != NSNotFound; index = indices->indexLessThanIndex(index)) {
        if (index >= mEffects.size()) continue;
        mEffects[index]->mParentContainer = nullptr;
        mEffects.erase(mEffects.begin() + static_cast<std::ptrdiff_t>(index));
    }
    for (size_t i = 0; i < mEffects.size(); ++i) mEffects[i]->mZIndex = static_cast<int>(i);
}

void XMEffectContainer::encodeWithCoder(NSCoder &coder) const {
    coder.encodeObjectForKey(ArrayOf(mEffects), "effects");
    coder.encodeObjectForKey(mTransition, "transition");
    coder.encodeDoubleForKey(mDuration, "duration");
}

void XMEffectContainer::initWithCoder(NSCoder &coder) {
    for (const Ref<XMEffect> &effect : MembersOf<XMEffect>(coder.decodeObjectForKey("effects"))) addEffect(effect);
    setTransition(kr_cast<XMTransition>(coder.decodeObjectForKey("transition")));
    mDuration = FiniteOr(coder.decodeDoubleForKey("duration"), 3.0);
}

void XMLayer::addEffectContainer(const Ref<XMEffectContainer> &container) {
    if (!container) return;
    container->mParentLayer = this;
    container->mIndex = static_cast<int>(mContainers.size());
    mContainers.push_back(container);
}

void XMLayer::encodeWithCoder(NSCoder &coder) const { coder.encodeObjectForKey(ArrayOf(mContainers), "containers"); }

void XMLayer::initWithCoder(NSCoder &coder) {
    for (const Ref<XMEffectContainer> &container : MembersOf<XMEffectContainer>(coder.decodeObjectForKey("containers")))
        addEffectContainer(container);
}
