// Animations of layer properties: timing functions, the action protocol,
// basic (from/to/by) animations of one key path, and transitions that
// replace a layer's picture by fading or pushing.
//
// An animation is a description; adding it to a layer (CALayer::addAnimation)
// starts it at the current time of the run loop's clock (KRClock), or at its
// beginTime when that is set. The layer's presentation values follow it; its
// model values never change. The animation holds its delegate (as the
// platform did), so a delegate may drop its last own reference in a callback.
#pragma once

#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSString.h"

class CALayer;
class CAAnimation;

inline constexpr NSStringConstant kCAMediaTimingFunctionLinear{"linear"};
inline constexpr NSStringConstant kCAMediaTimingFunctionEaseIn{"easeIn"};
inline constexpr NSStringConstant kCAMediaTimingFunctionEaseOut{"easeOut"};
inline constexpr NSStringConstant kCAMediaTimingFunctionEaseInEaseOut{"easeInEaseOut"};
inline constexpr NSStringConstant kCAMediaTimingFunctionDefault{"default"};

inline constexpr NSStringConstant kCAFillModeRemoved{"removed"};
inline constexpr NSStringConstant kCAFillModeForwards{"forwards"};

inline constexpr NSStringConstant kCATransitionFade{"fade"};
inline constexpr NSStringConstant kCATransitionPush{"push"};
inline constexpr NSStringConstant kCATransitionFromRight{"fromRight"};
inline constexpr NSStringConstant kCATransitionFromLeft{"fromLeft"};
inline constexpr NSStringConstant kCATransitionFromTop{"fromTop"};
inline constexpr NSStringConstant kCATransitionFromBottom{"fromBottom"};

// The pacing of an animation: a cubic Bézier from (0, 0) to (1, 1).
class CAMediaTimingFunction : public NSObject {
    KR_DECLARE_CLASS(CAMediaTimingFunction, NSObject)
public:
    CAMediaTimingFunction() = default;
    // Unknown names give the linear function.
    static Ref<CAMediaTimingFunction> functionWithName(const Ref<NSString> &name);
    static Ref<CAMediaTimingFunction> functionWithControlPoints(float c1x, float c1y, float c2x, float c2y);
    // The paced fraction at the time fraction t (0...1, clamped).
    double valueAtTime(double t) const;
    void getControlPointAtIndex(size_t index, float point[2]) const;

private:
    float mC1x = 0, mC1y = 0, mC2x = 1, mC2y = 1;
};

// What a layer runs when one of its properties changes (CALayer::actionForKey).
class CAAction {
public:
    virtual ~CAAction() = default;
    virtual void runActionForKey(const Ref<NSString> &key, CALayer *layer, NSDictionary *arguments) = 0;
};

// The animation delegate's messages (defaults: nothing).
class CAAnimationDelegate {
public:
    virtual ~CAAnimationDelegate() = default;
    virtual void animationDidStart(CAAnimation *animation) {}
    // finished: NO when the animation was removed before its end.
    virtual void animationDidStop(CAAnimation *animation, bool finished) {}
};

class CAAnimation : public NSObject, public CAAction {
    KR_DECLARE_CLASS(CAAnimation, NSObject)
public:
    CAAnimation() = default;
    static Ref<CAAnimation> animation() { return makeRef<CAAnimation>(); }

    // 0: the current transaction's animation duration when added.
    NSTimeInterval duration() const { return mDuration; }
    void setDuration(NSTimeInterval duration) { mDuration = duration; }
    // Absolute start time on the clock (0: when added).
    NSTimeInterval beginTime() const { return mBeginTime; }
    void setBeginTime(NSTimeInterval time) { mBeginTime = time; }
    // nil: linear.
    Ref<CAMediaTimingFunction> timingFunction() const { return mTimingFunction; }
    void setTimingFunction(const Ref<CAMediaTimingFunction> &function) { mTimingFunction = function; }
    // Retained; receives the CAAnimationDelegate messages when it adopts them.
    id delegate() const { return mDelegate; }
    void setDelegate(const id &delegate) { mDelegate = delegate; }
    bool isRemovedOnCompletion() const { return mRemovedOnCompletion; }
    void setRemovedOnCompletion(bool flag) { mRemovedOnCompletion = flag; }
    Ref<NSString> fillMode() const { return mFillMode; }
    void setFillMode(const Ref<NSString> &mode) { mFillMode = mode; }

    // Adds a copy of the animation to the layer under the key.
    void runActionForKey(const Ref<NSString> &key, CALayer *layer, NSDictionary *arguments) override;
    id copyWithZone(void *zone) const override;

    // The paced progress (0...1) at `now` of a run that began at `begin` and
    // lasts `duration`.
    double progressAt(NSTimeInterval now, NSTimeInterval begin, NSTimeInterval duration) const;

protected:
    // Copies the settings into a new instance (subclasses add theirs).
    virtual Ref<CAAnimation> makeCopy() const { return makeRef<CAAnimation>(); }
    void copySettingsTo(CAAnimation *other) const;

private:
    NSTimeInterval mDuration = 0;
    NSTimeInterval mBeginTime = 0;
    Ref<CAMediaTimingFunction> mTimingFunction;
    id mDelegate;
    bool mRemovedOnCompletion = true;
    Ref<NSString> mFillMode = kCAFillModeRemoved;
};

class CAPropertyAnimation : public CAAnimation {
    KR_DECLARE_CLASS(CAPropertyAnimation, CAAnimation)
public:
    CAPropertyAnimation() = default;
    static Ref<CAPropertyAnimation> animationWithKeyPath(const Ref<NSString> &path);
    Ref<NSString> keyPath() const { return mKeyPath; }
    void setKeyPath(const Ref<NSString> &path) { mKeyPath = path; }

protected:
    Ref<CAAnimation> makeCopy() const override;

private:
    Ref<NSString> mKeyPath;
};

// From, to and by values of numbers, points, sizes, rects and transforms
// (NSNumber, NSValue). A missing from-value is the presentation value when
// the animation is added; a missing to-value is from + by, or the model value.
class CABasicAnimation : public CAPropertyAnimation {
    KR_DECLARE_CLASS(CABasicAnimation, CAPropertyAnimation)
public:
    CABasicAnimation() = default;
    static Ref<CABasicAnimation> animationWithKeyPath(const Ref<NSString> &path);
    id fromValue() const { return mFrom; }
    void setFromValue(const id &value) { mFrom = value; }
    id toValue() const { return mTo; }
    void setToValue(const id &value) { mTo = value; }
    id byValue() const { return mBy; }
    void setByValue(const id &value) { mBy = value; }

protected:
    Ref<CAAnimation> makeCopy() const override;

private:
    id mFrom, mTo, mBy;
};

// Replaces the layer's picture (its own content and sublayers) as it was when
// the transition was added by the picture of the moment: "fade" cross-fades,
// "push" slides the new picture in from the subtype's side while the old one
// leaves by the other.
class CATransition : public CAAnimation {
    KR_DECLARE_CLASS(CATransition, CAAnimation)
public:
    CATransition() = default;
    static Ref<CATransition> animation() { return makeRef<CATransition>(); }
    Ref<NSString> type() const { return mType; }
    void setType(const Ref<NSString> &type) { mType = type ? type : Ref<NSString>(kCATransitionFade); }
    Ref<NSString> subtype() const { return mSubtype; }
    void setSubtype(const Ref<NSString> &subtype) { mSubtype = subtype; }

protected:
    Ref<CAAnimation> makeCopy() const override;

private:
    Ref<NSString> mType = kCATransitionFade;
    Ref<NSString> mSubtype;
};

// Values between two boxed values: numbers, points, sizes, rects, transforms
// (component by component). Other values switch from `from` to `to` at the
// end. nil ends give the other end.
id KRInterpolateValues(const id &from, const id &to, double t);
// from + by, component by component (nil when the kinds differ).
id KRAddValues(const id &from, const id &by);
