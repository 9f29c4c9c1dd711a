// The laid-out show inside a framework document: layers of effect
// containers (one slide's time on screen and the transition into the next),
// each holding effects (a slide's picture or a caption) with their slides
// and texts; slides carry their own filters, sizing mode, animation paths
// and user info. Parents are not owned: the document owns the whole tree.
#pragma once

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSIndexSet.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/NSAttributedString.h"

#include <vector>

class XMEffect;
class XMEffectContainer;
class XMLayer;
class XMSlide;

// A keyframed value over a slide's time (0 to 1): scalars (zoom) or points
// (a crop's centre); it belongs to one slide at a time, under its key there.
class XMAnimationPath : public NSObject {
    KR_DECLARE_CLASS(XMAnimationPath, NSObject)
public:
    struct Keyframe {
        double time = 0;
        float x = 0, y = 0;
    };
    XMAnimationPath() = default;
    void addScalarKeyframe(float value, double time) { mKeyframes.push_back({time, value, 0}); }
    void addPointKeyframe(float x, float y, double time) { mKeyframes.push_back({time, x, y}); }
    const std::vector<Keyframe> &keyframes() const { return mKeyframes; }
    Ref<NSString> key() const { return mKey; }
    void setKey(const Ref<NSString> &key) { mKey = key; }
    XMSlide *parentSlide() const { return mParentSlide; }
    bool isEqual(const id &other) const override;
    void encodeWithCoder(NSCoder &coder) const override;
    void initWithCoder(NSCoder &coder) override;

private:
    friend class XMSlide;
    std::vector<Keyframe> mKeyframes;
    Ref<NSString> mKey;
    XMSlide *mParentSlide = nullptr;
};

// The transition into the next container; it belongs to one container at a time.
class XMTransition : public NSObject {
    KR_DECLARE_CLASS(XMTransition, NSObject)
public:
    XMTransition() = default;
    static Ref<XMTransition> transitionWithTransitionID(const Ref<NSString> &transitionID);
    Ref<NSString> transitionID() const { return mTransitionID; }
    void setTransitionID(const Ref<NSString> &transitionID) { mTransitionID = transitionID; }
    Ref<NSString> presetID() const { return mPresetID; }
    void setPresetID(const Ref<NSString> &presetID) { mPresetID = presetID; }
    double duration() const { return mDuration; }
    void setDuration(double seconds) { mDuration = seconds; }
    XMEffectContainer *parentContainer() const { return mParentContainer; }
    void encodeWithCoder(NSCoder &coder) const override;
    void initWithCoder(NSCoder &coder) override;

private:
    friend class XMEffectContainer;
    XMEffectContainer *mParentContainer = nullptr;
    Ref<NSString> mTransitionID;
    Ref<NSString> mPresetID = NSString::stringWithUTF8String("Default");
    double mDuration = 1.0;
};

// A filter on a slide's picture; it belongs to one slide at a time, at its
// index in that slide's list.
class XMFilter : public NSObject {
    KR_DECLARE_CLASS(XMFilter, NSObject)
public:
    XMFilter() = default;
    static Ref<XMFilter> filterWithFilterID(const Ref<NSString> &filterID);
    Ref<NSString> filterID() const { return mFilterID; }
    int index() const { return mIndex; }
    XMSlide *parentSlide() const { return mParentSlide; }
    void encodeWithCoder(NSCoder &coder) const override;
    void initWithCoder(NSCoder &coder) override;

private:
    friend class XMSlide;
    Ref<NSString> mFilterID;
    int mIndex = 0;
    XMSlide *mParentSlide = nullptr;
};

class XMSlide : public NSObject {
    KR_DECLARE_CLASS(XMSlide, NSObject)
public:
    XMSlide() = default;
    ~XMSlide() override;
    static Ref<XMSlide> slideWithPath(const Ref<NSString> &path);
    Ref<NSString> path() const { return mPath; }
    void setPath(const Ref<NSString> &path) { mPath = path; }
    Ref<NSString> absolutePath() const { return mAbsolutePath; }
    void setAbsolutePath(const Ref<NSString> &path) { mAbsolutePath = path; }
    id userInfoAttributeForKey(const Ref<NSString> &key) const;
    void setUserInfoAttribute(const id &value, const Ref<NSString> &key);
    int sizingMode() const { return mSizingMode; }
    void setSizingMode(int mode) { mSizingMode = mode; }
    Ref<NSArray> filters() const { return mFilters; }
    // The filters of the list become the slide's, numbered in its order;
    // those it had before leave it.
    void setFilters(const Ref<NSArray> &filters);
    // The filters left are numbered again from 0; indexes past the last
    // filter are ignored.
    void removeFiltersAtIndices(const Ref<NSIndexSet> &indices);
    Ref<NSDictionary> animationPaths() const { return mAnimationPaths; }
    XMAnimationPath *animationPathForKey(const Ref<NSString> &key) const;
    void setAnimationPath(const Ref<XMAnimationPath> &path, const Ref<NSString> &key);
    void removeAnimationPathForKey(const Ref<NSString> &key);
    XMEffect *parentEffect() const { return mParentEffect; }
    void encodeWithCoder(NSCoder &coder) const override;
    void initWithCoder(NSCoder &coder) override;

private:
    friend class XMEffect;
    Ref<NSString> mPath;
    Ref<NSString> mAbsolutePath;
    Ref<NSMutableDictionary> mUserInfo = NSMutableDictionary::dictionary();
    int mSizingMode = 1;
    Ref<NSArray> mFilters = NSArray::array();
    Ref<NSMutableDictionary> mAnimationPaths = NSMutableDictionary::dictionary();
    XMEffect *mParentEffect = nullptr;
};

// One text of an effect: styled characters.
class XMText : public NSObject {
    KR_DECLARE_CLASS(XMText, NSObject)
public:
    XMText() = default;
    static Ref<XMText> textWithAttributedString(const Ref<NSAttributedString> &text);
    Ref<NSAttributedString> attributedString() const { return mAttributedString; }
    // nil leaves no characters.
    void setAttributedString(const Ref<NSAttributedString> &text);
    Ref<NSString> string() const { return mAttributedString->string(); }
    void encodeWithCoder(NSCoder &coder) const override;
    void initWithCoder(NSCoder &coder) override;

private:
    Ref<NSAttributedString> mAttributedString = NSAttributedString::attributedStringWithString(NSString::string());
};

// A slide's picture ("Slide") or its caption ("LowerCaption"): slides and texts.
class XMEffect : public NSObject {
    KR_DECLARE_CLASS(XMEffect, NSObject)
public:
    XMEffect() = default;
    static Ref<XMEffect> effectWithEffectID(const Ref<NSString> &effectID);
    Ref<NSString> effectID() const { return mEffectID; }
    const std::vector<Ref<XMSlide>> &slides() const { return mSlides; }
    void addSlide(const Ref<XMSlide> &slide);
    // XMText objects, in order.
    Ref<NSArray> texts() const { return mTexts; }
    XMText *textAtIndex(NSUInteger index) const;  // nil past the last text
    // Texts as given; plain or styled strings (an older archive's) become
    // texts of their characters.
    void setTexts(const Ref<NSArray> &texts);
    void addText(const Ref<XMText> &text);
    // Indexes past the last text are ignored.
    void removeTextsAtIndices(const Ref<NSIndexSet> &indices);
    int zIndex() const { return mZIndex; }
    XMEffectContainer *parentContainer() const { return mParentContainer; }
    void encodeWithCoder(NSCoder &coder) const override;
    void initWithCoder(NSCoder &coder) override;

private:
    friend class XMEffectContainer;
    Ref<NSString> mEffectID;
    std::vector<Ref<XMSlide>> mSlides;
    Ref<NSMutableArray> mTexts = NSMutableArray::array();
    int mZIndex = 0;
    XMEffectContainer *mParentContainer = nullptr;
};

class XMEffectContainer : public NSObject {
    KR_DECLARE_CLASS(XMEffectContainer, NSObject)
public:
    XMEffectContainer() = default;
    ~XMEffectContainer() override;
    const std::vector<Ref<XMEffect>> &effects() const { return mEffects; }
    void addEffect(const Ref<XMEffect> &effect);
    // The effects left are numbered again from 0; indexes past the last
    // effect are ignored.
    void removeEffectsAtIndices(const Ref<NSIndexSet> &indices);
    XMTransition *transition() const { return mTransition.get(); }
    // The transition becomes the container's; the one it had leaves it.
    void setTransition(const Ref<XMTransition> &transition);
    double duration() const { return mDuration; }
    void setDuration(double seconds) { mDuration = seconds; }
    int index() const { return mIndex; }
    XMLayer *parentLayer() const { return mParentLayer; }
    void encodeWithCoder(NSCoder &coder) const override;
    void initWithCoder(NSCoder &coder) override;

private:
    friend class XMLayer;
    std::vector<Ref<XMEffect>> mEffects;
    Ref<XMTransition> mTransition;
    double mDuration = 3.0;
    int mIndex = 0;
    XMLayer *mParentLayer = nullptr;
};

class XMLayer : public NSObject {
    KR_DECLARE_CLASS(XMLayer, NSObject)
public:
    XMLayer() = default;
    const std::vector<Ref<XMEffectContainer>> &effectContainers() const { return mContainers; }
    void addEffectContainer(const Ref<XMEffectContainer> &container);
    void encodeWithCoder(NSCoder &coder) const override;
    void initWithCoder(NSCoder &coder) override;

private:
    std::vector<Ref<XMEffectContainer>> mContainers;
};
