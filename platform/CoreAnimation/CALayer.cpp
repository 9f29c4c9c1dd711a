#include "platform/CoreAnimation/CALayer.h"

#include "platform/CoreAnimation/CATransaction.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSNull.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSTimer.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSImage.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(CALayer, NSObject)

namespace {
NSTimeInterval clockNow() { return KRClock::current().now(); }

bool sameKey(const Ref<NSString> &a, const Ref<NSString> &b) { return a && b && a->isEqualToString(b); }

bool isKey(const Ref<NSString> &key, const char *name) { return key && key->UTF8String() == name; }

// -- The animation tick: a main-run-loop timer while layers animate. --

constexpr NSTimeInterval kTickInterval = 1.0 / 60;

struct Ticker {
    std::vector<KRWeak<CALayer>> layers;
    Ref<NSTimer> timer;
};

Ticker &ticker() {
    static Ticker *t = new Ticker;  // lives for the process (timers may fire during exit)
    return *t;
}

void tick() {
    Ticker &t = ticker();
    std::vector<Ref<CALayer>> layers;
    for (auto &weak : t.layers)
        if (weak) layers.push_back(weak.strong());
    t.layers.clear();
    NSTimeInterval now = clockNow();
    for (auto &layer : layers) {
        if (layer->advanceAnimations(now)) t.layers.emplace_back(layer.get());
        layer->setNeedsRedraw();
    }
    CATransaction::flush();
    if (t.layers.empty() && t.timer) {
        t.timer->invalidate();
        t.timer = nullptr;
    }
}

void startTicking(CALayer *layer) {
    Ticker &t = ticker();
    if (std::none_of(t.layers.begin(), t.layers.end(), [&](auto &weak) { return weak.get() == layer; }))
        t.layers.emplace_back(layer);
    // A timer left from another clock (tests swap clocks) may lie far ahead.
    NSTimeInterval next = clockNow() + kTickInterval;
    if (t.timer && t.timer->fireTime() > next) t.timer->setFireTime(next);
    if (t.timer) return;
    t.timer = NSTimer::timerWithTimeInterval(kTickInterval, true, [](NSTimer *) { tick(); });
    NSRunLoop::mainRunLoop()->addTimer(t.timer.get(), NSRunLoopCommonModes);
}

// -- Keys of the animatable state --

id stateValue(const CALayer::State &s, const Ref<NSString> &key) {
    if (isKey(key, "opacity")) return NSNumber::numberWithFloat(s.opacity);
    if (isKey(key, "position")) return NSValue::valueWithPoint(s.position);
    if (isKey(key, "bounds")) return NSValue::valueWithRect(s.bounds);
    if (isKey(key, "anchorPoint")) return NSValue::valueWithPoint(s.anchorPoint);
    if (isKey(key, "zPosition")) return NSNumber::numberWithFloat(s.zPosition);
    if (isKey(key, "transform")) return KRValueWithCATransform3D(s.transform);
    return nullptr;
}

bool applyStateValue(CALayer::State &s, const Ref<NSString> &key, const id &value) {
    auto number = kr_cast<NSNumber>(value);
    auto box = kr_cast<NSValue>(value);
    if (isKey(key, "opacity") && number) s.opacity = number->floatValue();
    else if (isKey(key, "position") && box) s.position = box->pointValue();
    else if (isKey(key, "bounds") && box) s.bounds = box->rectValue();
    else if (isKey(key, "anchorPoint") && box) s.anchorPoint = box->pointValue();
    else if (isKey(key, "zPosition") && number) s.zPosition = number->floatValue();
    else if (isKey(key, "transform") && box) s.transform = KRCATransform3DValue(box.get());
    else return false;
    return true;
}

}  // namespace

void KRSetRetainedColor(CGColorRef &slot, CGColorRef color) {
    if (slot == color) return;
    if (color) CGColorRetain(color);
    if (slot) CGColorRelease(slot);
    slot = color;
}

CALayer::~CALayer() {
    for (auto &sub : mSublayers) {
        sub->mSuperlayer = nullptr;
        sub->tellLeftTree();
    }
    for (auto &r : mAnimations) CGImageRelease(r.snapshot);
    CGImageRelease(mPendingSnapshot);
    KRSetRetainedColor(mBackgroundColor, nullptr);
    KRSetRetainedColor(mBorderColor, nullptr);
    KRSetRetainedColor(mShadowColor, nullptr);
}

// -- Implicit actions ---------------------------------------------------------------------------

id CALayer::defaultActionForKey(const Ref<NSString> &key) {
    static const char *const kAnimated[] = {"opacity", "position", "bounds", "zPosition", "transform",
                                            "backgroundColor", "anchorPoint"};
    if (isKey(key, "contents")) return CATransition::animation();
    for (const char *name : kAnimated)
        if (isKey(key, name)) {
            auto a = CABasicAnimation::animationWithKeyPath(key);
            a->setTimingFunction(CATransaction::animationTimingFunction());
            return a;
        }
    return nullptr;
}

id CALayer::actionForKey(const Ref<NSString> &key) {
    if (CATransaction::disableActions()) return nullptr;
    bool answered = false;
    id action = suppliedActionForKey(key, answered);
    return answered ? action : defaultActionForKey(key);
}

// The delegate's answer, else the actions dictionary's (NSNull: none);
// `answered` tells whether either gave one.
id CALayer::suppliedActionForKey(const Ref<NSString> &key, bool &answered) {
    id answer;
    if (auto *d = dynamic_cast<CALayerDelegate *>(mDelegate.get())) answer = d->actionForLayer(this, key);
    if (!answer && mActions && key) answer = mActions->objectForKey(key);
    answered = bool(answer);
    return kr_cast<NSNull>(answer) ? nullptr : answer;
}

// A layer never drawn presents no value to animate from: only a supplied
// animation that names its own start runs on it.
id CALayer::actionWithItsOwnStart(const Ref<NSString> &key) {
    if (CATransaction::disableActions()) return nullptr;
    bool answered = false;
    auto basic = kr_cast<CABasicAnimation>(suppliedActionForKey(key, answered));
    return basic && basic->fromValue() ? id(basic) : nullptr;
}

template <class F>
void CALayer::changeAnimatable(const Ref<NSString> &key, F change) {
    Ref<CALayer> keep(this);
    id action = mRendered ? actionForKey(key) : actionWithItsOwnStart(key);
    auto *runner = dynamic_cast<CAAction *>(action.get());
    NSTimeInterval now = clockNow();
    CGImageRef before = kr_cast<CATransition>(action) ? copySnapshot(now) : nullptr;
    id presented = runner ? stateValue(presentationState(now), key) : nullptr;
    change();
    setNeedsRedraw();
    if (!runner) return;
    mPendingKey = key->UTF8String();
    mPendingFrom = presented;
    mPendingSnapshot = before;
    runner->runActionForKey(key, this, nullptr);
    CGImageRelease(mPendingSnapshot);
    mPendingSnapshot = nullptr;
    mPendingFrom = nullptr;
    mPendingKey.clear();
}

// -- Geometry and look --------------------------------------------------------------------------

void CALayer::setBounds(CGRect bounds) {
    if (CGRectEqualToRect(bounds, mModel.bounds)) return;
    bool resized = !CGSizeEqualToSize(bounds.size, mModel.bounds.size);
    CGRect old = mModel.bounds;
    changeAnimatable(NSSTR("bounds"), [&] { mModel.bounds = bounds; });
    if (resized && mNeedsDisplayOnBoundsChange) setNeedsDisplay();
    tellBoundsObservers(old);
}

void CALayer::addObserver(KRKeyValueObserver *observer, const Ref<NSString> &keyPath, NSUInteger options,
                          void *context) {
    if (observer && keyPath) mObservers.push_back({observer, keyPath->UTF8String(), options, context});
}

void CALayer::removeObserver(KRKeyValueObserver *observer, const Ref<NSString> &keyPath) {
    std::string key = keyPath ? keyPath->UTF8String() : "";
    auto it = std::find_if(mObservers.begin(), mObservers.end(),
                           [&](const Observation &o) { return o.observer == observer && o.keyPath == key; });
    if (it != mObservers.end()) mObservers.erase(it);
}

void CALayer::tellBoundsObservers(CGRect old) {
    Ref<CALayer> keep(this);
    for (const Observation &o : std::vector<Observation>(mObservers)) {
        if (o.keyPath != "bounds") continue;
        auto change = NSMutableDictionary::dictionary();
        if (o.options & NSKeyValueObservingOptionNew)
            change->setObject(NSValue::valueWithRect(mModel.bounds), NSKeyValueChangeNewKey);
        if (o.options & NSKeyValueObservingOptionOld) change->setObject(NSValue::valueWithRect(old), NSKeyValueChangeOldKey);
        o.observer->observeValueForKeyPath("bounds"_ns, this, change, o.context);
    }
}

bool CALayer::containsPoint(CGPoint point) const { return CGRectContainsPoint(mModel.bounds, point); }

CALayer *CALayer::hitTest(CGPoint point) {
    if (mHidden || !std::isfinite(point.x) || !std::isfinite(point.y)) return nullptr;
    CGPoint local = mSuperlayer ? convertPoint(point, mSuperlayer) : point;
    if (!containsPoint(local)) return nullptr;
    std::vector<CALayer *> order = KRSublayersInDrawingOrder(this);
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (CALayer *hit = (*it)->hitTest(local)) return hit;
    return this;
}

void CALayer::setPosition(CGPoint p) {
    if (CGPointEqualToPoint(p, mModel.position)) return;
    changeAnimatable(NSSTR("position"), [&] { mModel.position = p; });
}

void CALayer::setAnchorPoint(CGPoint p) {
    if (CGPointEqualToPoint(p, mModel.anchorPoint)) return;
    changeAnimatable(NSSTR("anchorPoint"), [&] { mModel.anchorPoint = p; });
}

void CALayer::setZPosition(CGFloat z) {
    if (z == mModel.zPosition) return;
    changeAnimatable(NSSTR("zPosition"), [&] { mModel.zPosition = z; });
}

void CALayer::setTransform(const CATransform3D &t) {
    if (CATransform3DEqualToTransform(t, mModel.transform)) return;
    changeAnimatable(NSSTR("transform"), [&] { mModel.transform = t; });
}

void CALayer::setOpacity(float opacity) {
    if (opacity == mModel.opacity) return;
    changeAnimatable(NSSTR("opacity"), [&] { mModel.opacity = opacity; });
}

CGRect CALayer::frame() const {
    const State &s = mModel;
    return CGRectMake(s.position.x - s.anchorPoint.x * s.bounds.size.width,
                      s.position.y - s.anchorPoint.y * s.bounds.size.height, s.bounds.size.width,
                      s.bounds.size.height);
}

void CALayer::setFrame(CGRect frame) {
    frame = CGRectStandardize(frame);
    setPosition(CGPointMake(frame.origin.x + mModel.anchorPoint.x * frame.size.width,
                            frame.origin.y + mModel.anchorPoint.y * frame.size.height));
    setBounds(CGRectMake(mModel.bounds.origin.x, mModel.bounds.origin.y, frame.size.width, frame.size.height));
}

CGAffineTransform CALayer::transformToRoot() const {
    CGAffineTransform toRoot = CGAffineTransformIdentity;
    for (const CALayer *l = this; l->mSuperlayer; l = l->mSuperlayer) {
        const State &s = l->mModel;
        CGAffineTransform toSuper = CGAffineTransformConcat(
            CGAffineTransformMakeTranslation(-s.anchorPoint.x * s.bounds.size.width - s.bounds.origin.x,
                                             -s.anchorPoint.y * s.bounds.size.height - s.bounds.origin.y),
            CGAffineTransformConcat(CATransform3DGetAffineTransform(s.transform),
                                    CGAffineTransformMakeTranslation(s.position.x, s.position.y)));
        toRoot = CGAffineTransformConcat(toRoot, toSuper);
    }
    return toRoot;
}

CGAffineTransform CALayer::transformFromLayer(const CALayer *layer) const {
    CGAffineTransform from = layer ? layer->transformToRoot() : CGAffineTransformIdentity;
    return CGAffineTransformConcat(from, CGAffineTransformInvert(transformToRoot()));
}

CGPoint CALayer::convertPoint(CGPoint point, const CALayer *fromLayer) const {
    return CGPointApplyAffineTransform(point, transformFromLayer(fromLayer));
}

CGPoint CALayer::convertPointToLayer(CGPoint point, const CALayer *toLayer) const {
    return toLayer ? toLayer->convertPoint(point, this) : CGPointApplyAffineTransform(point, transformToRoot());
}

CGRect CALayer::convertRect(CGRect rect, const CALayer *fromLayer) const {
    return CGRectApplyAffineTransform(rect, transformFromLayer(fromLayer));
}

CGRect CALayer::convertRectToLayer(CGRect rect, const CALayer *toLayer) const {
    return toLayer ? toLayer->convertRect(rect, this) : CGRectApplyAffineTransform(rect, transformToRoot());
}

void CALayer::setHidden(bool flag) {
    mHidden = flag;
    setNeedsRedraw();
}

void CALayer::setMasksToBounds(bool flag) {
    mMasksToBounds = flag;
    setNeedsRedraw();
}

void CALayer::setBackgroundColor(CGColorRef color) {
    KRSetRetainedColor(mBackgroundColor, color);
    setNeedsRedraw();
}

void CALayer::setBorderColor(CGColorRef color) {
    KRSetRetainedColor(mBorderColor, color);
    setNeedsRedraw();
}

CGColorRef CALayer::shadowColor() const {
    static CGColorRef black = CGColorCreateGenericGray(0, 1);
    return mShadowColor ? mShadowColor : black;
}

void CALayer::setShadowColor(CGColorRef color) {
    KRSetRetainedColor(mShadowColor, color);
    setNeedsRedraw();
}

void CALayer::setShadowOpacity(float opacity) {
    mShadowOpacity = std::isfinite(opacity) ? std::clamp(opacity, 0.0f, 1.0f) : 0;
    setNeedsRedraw();
}

void CALayer::setShadowOffset(CGSize offset) {
    if (!std::isfinite(offset.width) || !std::isfinite(offset.height)) return;
    mShadowOffset = offset;
    setNeedsRedraw();
}

void CALayer::setShadowRadius(CGFloat radius) {
    mShadowRadius = std::isfinite(radius) ? std::max<CGFloat>(radius, 0) : 0;
    setNeedsRedraw();
}

void CALayer::setBorderWidth(CGFloat width) {
    mBorderWidth = std::max<CGFloat>(width, 0);
    setNeedsRedraw();
}

void CALayer::setCornerRadius(CGFloat radius) {
    mCornerRadius = std::max<CGFloat>(radius, 0);
    setNeedsRedraw();
}

void CALayer::setContents(const id &contents) {
    if (contents == mContents) return;
    changeAnimatable(NSSTR("contents"), [&] { mContents = contents; });
}

CGImageRef CALayer::contentsImage() const {
    if (auto image = kr_cast<NSImage>(mContents)) return image->cgImage();
    if (auto rep = kr_cast<NSBitmapImageRep>(mContents)) return rep->cgImage();
    return nullptr;
}

void CALayer::setContentsGravity(const Ref<NSString> &gravity) {
    mContentsGravity = gravity ? gravity : Ref<NSString>(kCAGravityResize);
    setNeedsRedraw();
}

// -- The tree -----------------------------------------------------------------------------------

Ref<NSArray> CALayer::sublayers() const {
    if (mSublayers.empty()) return nullptr;
    auto array = NSMutableArray::array();
    for (auto &l : mSublayers) array->addObject(l);
    return array;
}

void CALayer::insertAt(const Ref<CALayer> &layer, size_t index) {
    if (!layer || layer.get() == this) return;
    Ref<CALayer> keep = layer;
    if (layer->mSuperlayer == this) {
        auto it = std::find(mSublayers.begin(), mSublayers.end(), layer);
        if (static_cast<size_t>(it - mSublayers.begin()) < index) --index;
    }
    layer->removeFromSuperlayer();
    index = std::min(index, mSublayers.size());
    mSublayers.insert(mSublayers.begin() + static_cast<std::ptrdiff_t>(index), layer);
    layer->mSuperlayer = this;
    setNeedsRedraw();
}

void CALayer::addSublayer(const Ref<CALayer> &layer) { insertAt(layer, mSublayers.size()); }

void CALayer::insertSublayer(const Ref<CALayer> &layer, NSUInteger index) { insertAt(layer, index); }

void CALayer::insertSublayerBelow(const Ref<CALayer> &layer, CALayer *sibling) {
    auto it = std::find_if(mSublayers.begin(), mSublayers.end(), [&](auto &l) { return l.get() == sibling; });
    insertAt(layer, it == mSublayers.end() ? 0 : static_cast<size_t>(it - mSublayers.begin()));
}

void CALayer::insertSublayerAbove(const Ref<CALayer> &layer, CALayer *sibling) {
    auto it = std::find_if(mSublayers.begin(), mSublayers.end(), [&](auto &l) { return l.get() == sibling; });
    insertAt(layer, it == mSublayers.end() ? mSublayers.size() : static_cast<size_t>(it - mSublayers.begin()) + 1);
}

void CALayer::replaceSublayer(CALayer *oldLayer, const Ref<CALayer> &newLayer) {
    auto it = std::find_if(mSublayers.begin(), mSublayers.end(), [&](auto &l) { return l.get() == oldLayer; });
    if (it == mSublayers.end() || !newLayer) return;
    size_t index = static_cast<size_t>(it - mSublayers.begin());
    Ref<CALayer> keep(oldLayer);
    oldLayer->removeFromSuperlayer();
    insertAt(newLayer, index);
}

void CALayer::removeFromSuperlayer() {
    CALayer *super = mSuperlayer;
    if (!super) return;
    Ref<CALayer> keep(this);
    mSuperlayer = nullptr;
    auto &list = super->mSublayers;
    list.erase(std::remove_if(list.begin(), list.end(), [&](auto &l) { return l.get() == this; }), list.end());
    super->setNeedsRedraw();
    tellLeftTree();
}

void CALayer::tellLeftTree() {
    layerDidLeaveTree();
    for (auto &sub : std::vector<Ref<CALayer>>(mSublayers)) sub->tellLeftTree();
}

CALayer *CALayer::rootLayer() {
    CALayer *root = this;
    while (root->mSuperlayer) root = root->mSuperlayer;
    return root;
}

void CALayer::setSublayers(const Ref<NSArray> &layers) {
    for (auto &l : std::vector<Ref<CALayer>>(mSublayers)) l->removeFromSuperlayer();
    if (!layers) return;
    for (NSUInteger i = 0; i < layers->count(); ++i)
        if (auto l = kr_cast<CALayer>(layers->objectAtIndex(i))) addSublayer(l);
}

std::vector<CALayer *> KRSublayersInDrawingOrder(const CALayer *layer) {
    std::vector<CALayer *> order;
    for (auto &l : layer->sublayerList()) order.push_back(l.get());
    std::stable_sort(order.begin(), order.end(),
                     [](CALayer *a, CALayer *b) { return a->zPosition() < b->zPosition(); });
    return order;
}

void CALayer::setNeedsRedraw() {
    CALayer *root = this;
    while (root->mSuperlayer) root = root->mSuperlayer;
    if (root->mHost) root->mHost->layerTreeNeedsDisplay(root);
}

// -- Keys ---------------------------------------------------------------------------------------

id CALayer::valueForKey(const Ref<NSString> &key) const {
    if (!key) return nullptr;
    if (id v = stateValue(mModel, key)) return v;
    if (isKey(key, "frame")) return NSValue::valueWithRect(frame());
    if (isKey(key, "hidden")) return NSNumber::numberWithBool(mHidden);
    if (isKey(key, "masksToBounds")) return NSNumber::numberWithBool(mMasksToBounds);
    if (isKey(key, "contents")) return mContents;
    if (isKey(key, "name")) return mName;
    if (isKey(key, "backgroundColor")) return mBackgroundColor ? NSColor::colorWithCGColor(mBackgroundColor) : nullptr;
    auto it = mValues.find(key->UTF8String());
    return it == mValues.end() ? nullptr : it->second;
}

void CALayer::setValue(const id &value, const Ref<NSString> &key) {
    if (!key) return;
    auto number = kr_cast<NSNumber>(value);
    auto box = kr_cast<NSValue>(value);
    if (isKey(key, "opacity") && number) setOpacity(number->floatValue());
    else if (isKey(key, "position") && box) setPosition(box->pointValue());
    else if (isKey(key, "bounds") && box) setBounds(box->rectValue());
    else if (isKey(key, "frame") && box) setFrame(box->rectValue());
    else if (isKey(key, "anchorPoint") && box) setAnchorPoint(box->pointValue());
    else if (isKey(key, "zPosition") && number) setZPosition(number->floatValue());
    else if (isKey(key, "transform") && box) setTransform(KRCATransform3DValue(box.get()));
    else if (isKey(key, "hidden") && number) setHidden(number->boolValue());
    else if (isKey(key, "masksToBounds") && number) setMasksToBounds(number->boolValue());
    else if (isKey(key, "contents")) setContents(value);
    else if (isKey(key, "name")) setName(kr_cast<NSString>(value));
    else if (isKey(key, "backgroundColor")) setBackgroundColor(KR_SEND(kr_cast<NSColor>(value), cgColor()));
    else if (value) mValues[key->UTF8String()] = value;
    else mValues.erase(key->UTF8String());
}

// -- Animations ---------------------------------------------------------------------------------

void CALayer::addAnimation(const Ref<CAAnimation> &animation, const Ref<NSString> &key) {
    if (!animation) return;
    Ref<CALayer> keep(this);
    NSTimeInterval now = clockNow();
    Running r;
    r.key = key;
    r.animation = kr_cast<CAAnimation>(animation->copy());
    r.begin = animation->beginTime() > 0 ? animation->beginTime() : now;
    r.duration = animation->duration() > 0 ? animation->duration() : CATransaction::animationDuration();
    if (auto basic = kr_cast<CABasicAnimation>(r.animation)) {
        Ref<NSString> path = basic->keyPath();
        bool pending = path && mPendingKey == path->UTF8String();
        r.from = basic->fromValue() ? basic->fromValue()
                 : pending          ? mPendingFrom
                                    : stateValue(presentationState(now), path);
    } else if (kr_cast<CATransition>(r.animation)) {
        r.snapshot = mPendingSnapshot ? CGImageRetain(mPendingSnapshot) : copySnapshot(now);
    }
    for (size_t i = 0; i < mAnimations.size(); ++i)
        if (sameKey(mAnimations[i].key, key)) {
            finish(i, false);
            break;
        }
    mAnimations.push_back(std::move(r));
    startTicking(this);
    setNeedsRedraw();
}

// Takes the animation out and tells its delegate it stopped.
void CALayer::finish(size_t index, bool finished) {
    Ref<CALayer> keep(this);
    Running r = std::move(mAnimations[index]);
    mAnimations.erase(mAnimations.begin() + static_cast<std::ptrdiff_t>(index));
    CGImageRelease(r.snapshot);
    setNeedsRedraw();
    if (r.stopped) return;
    if (auto *d = dynamic_cast<CAAnimationDelegate *>(r.animation->delegate().get())) {
        if (!r.started) d->animationDidStart(r.animation.get());
        d->animationDidStop(r.animation.get(), finished);
    }
}

void CALayer::removeAnimationForKey(const Ref<NSString> &key) {
    for (size_t i = 0; i < mAnimations.size(); ++i)
        if (sameKey(mAnimations[i].key, key)) return finish(i, false);
}

void CALayer::removeAllAnimations() {
    while (!mAnimations.empty()) finish(0, false);
}

Ref<CAAnimation> CALayer::animationForKey(const Ref<NSString> &key) const {
    for (auto &r : mAnimations)
        if (sameKey(r.key, key)) return r.animation;
    return nullptr;
}

Ref<NSArray> CALayer::animationKeys() const {
    auto keys = NSMutableArray::array();
    for (auto &r : mAnimations)
        if (r.key) keys->addObject(r.key);
    return keys->count() ? keys : nullptr;
}

bool CALayer::advanceAnimations(NSTimeInterval now) {
    Ref<CALayer> keep(this);
    std::vector<std::pair<Ref<CAAnimation>, bool>> events;  // (animation, started or stopped)
    for (size_t i = 0; i < mAnimations.size();) {
        Running &r = mAnimations[i];
        if (!r.started && now >= r.begin) {
            r.started = true;
            events.emplace_back(r.animation, true);
        }
        bool over = r.started && !r.stopped && now >= r.begin + r.duration;
        if (over) events.emplace_back(r.animation, false);
        if (over && r.animation->isRemovedOnCompletion()) {
            CGImageRelease(r.snapshot);
            mAnimations.erase(mAnimations.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        r.stopped = r.stopped || over;
        ++i;
    }
    for (auto &[animation, started] : events) {
        auto *d = dynamic_cast<CAAnimationDelegate *>(animation->delegate().get());
        if (d && started) d->animationDidStart(animation.get());
        else if (d) d->animationDidStop(animation.get(), true);
    }
    return std::any_of(mAnimations.begin(), mAnimations.end(), [](const Running &r) { return !r.stopped; });
}

CALayer::State CALayer::presentationState(NSTimeInterval now) const {
    State s = mModel;
    for (auto &r : mAnimations) {
        auto basic = kr_cast<CABasicAnimation>(r.animation);
        if (!basic || now < r.begin) continue;
        bool holds = now < r.begin + r.duration || !r.animation->isRemovedOnCompletion();
        if (!holds) continue;
        Ref<NSString> path = basic->keyPath();
        id to = basic->toValue();
        if (!to && basic->byValue()) to = KRAddValues(r.from, basic->byValue());
        if (!to) to = stateValue(mModel, path);
        double t = r.animation->progressAt(now, r.begin, r.duration);
        applyStateValue(s, path, KRInterpolateValues(r.from, to, t));
    }
    return s;
}

Ref<CALayer> CALayer::presentationLayer() const {
    auto copy = kr_cast<CALayer>(getClass()->createInstance());
    if (!copy) return nullptr;
    copyStateTo(copy.get());
    copy->mModel = presentationState(clockNow());
    return copy;
}

void CALayer::copyStateTo(CALayer *copy) const {
    copy->mHidden = mHidden;
    copy->mMasksToBounds = mMasksToBounds;
    copy->mOpaque = mOpaque;
    KRSetRetainedColor(copy->mBackgroundColor, mBackgroundColor);
    KRSetRetainedColor(copy->mBorderColor, mBorderColor);
    copy->mBorderWidth = mBorderWidth;
    copy->mCornerRadius = mCornerRadius;
    KRSetRetainedColor(copy->mShadowColor, mShadowColor);
    copy->mShadowOpacity = mShadowOpacity;
    copy->mShadowOffset = mShadowOffset;
    copy->mShadowRadius = mShadowRadius;
    copy->mContents = mContents;
    copy->mContentsGravity = mContentsGravity;
    copy->mName = mName;
    copy->mValues = mValues;
}
