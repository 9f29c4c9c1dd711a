#include "ui/hud/layers/KRBaseLayer.h"

#include "platform/CoreAnimation/CATransaction.h"
#include "platform/Foundation/NSNull.h"
#include "platform/Foundation/NSValue.h"

#include <string>

KR_DEFINE_CLASS(KRBaseLayer, CALayer)

namespace {

CGColorRef makeColour(CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
    const CGFloat components[] = {r, g, b, a};
    return CGColorCreate(KRBaseLayer::genericRGBSpace(), components);
}

// The layer's current value of an animated property, boxed.
id currentValue(const CALayer &layer, const std::string &key) {
    if (key == "position") return NSValue::valueWithPoint(layer.position());
    if (key == "bounds") return NSValue::valueWithRect(layer.bounds());
    if (key == "transform") return KRValueWithCATransform3D(layer.transform());
    if (key == "zPosition") return NSNumber::numberWithFloat(layer.zPosition());
    if (key == "opacity") return NSNumber::numberWithFloat(layer.opacity());
    return nullptr;
}

}  // namespace

CGColorSpaceRef KRBaseLayer::genericRGBSpace() {
    static CGColorSpaceRef space = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
    return space;
}

CGColorRef KRBaseLayer::clear() {
    static CGColorRef colour = makeColour(0, 0, 0, 0);
    return colour;
}

CGColorRef KRBaseLayer::black() {
    static CGColorRef colour = makeColour(0, 0, 0, 1);
    return colour;
}

CGColorRef KRBaseLayer::red() {
    static CGColorRef colour = makeColour(1, 0, 0, 1);
    return colour;
}

CGColorRef KRBaseLayer::blue() {
    static CGColorRef colour = makeColour(0, 1, 0, 1);
    return colour;
}

id KRBaseLayer::actionForLayer(CALayer *layer, const Ref<NSString> &key) {
    const std::string name = key ? key->UTF8String() : "";
    if (!mSettingInitialGeometry) return name == "contents" ? id(NSNull::null()) : nullptr;
    id from = layer ? currentValue(*layer, name) : nullptr;
    if (!from) return nullptr;
    auto animation = CABasicAnimation::animationWithKeyPath(key);
    animation->setDelegate(CATransaction::valueForKey(KRAnimationDelegateKey));
    animation->setDuration(KR_SEND(kr_cast<NSNumber>(CATransaction::valueForKey(kCATransactionAnimationDuration)),
                                   floatValue()));
    animation->setFromValue(from);
    return animation;
}
