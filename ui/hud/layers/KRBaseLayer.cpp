#include "ui/hud/layers/KRBaseLayer.h"

#include "platform/CoreAnimation/CATransaction.h"
#include "platform/Foundation/NSNull.h"
#include "platform/Foundation/NSValue.h"

#include <string>

KR_DEFINE_CLASS(KRBaseLayer, CALayer)

namespace {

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

CGColorRef KRBaseLayer::genericRGBColour(CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
    const CGFloat components[] = {r, g, b, a};
    return CGColorCreate(genericRGBSpace(), components);
}

// The shared colours, made on the first request of any and kept.
enum { kClear, kBlack, kRed, kBlue };
static const CGColorRef *baseColours() {
    static const CGColorRef table[] = {
        KRBaseLayer::genericRGBColour(0, 0, 0, 0),
        KRBaseLayer::genericRGBColour(0, 0, 0, 1),
        KRBaseLayer::genericRGBColour(1, 0, 0, 1),
        KRBaseLayer::genericRGBColour(0, 1, 0, 1),  // "blue" is opaque green
    };
    return table;
}

CGColorRef KRBaseLayer::clear() { return baseColours()[kClear]; }
CGColorRef KRBaseLayer::black() { return baseColours()[kBlack]; }
CGColorRef KRBaseLayer::red() { return baseColours()[kRed]; }
CGColorRef KRBaseLayer::blue() { return baseColours()[kBlue]; }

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
