#include "ui/hud/layers/LayerAdditions.h"

#include "platform/Foundation/NSValue.h"

#include <functional>

namespace {

Ref<NSArray> sublayersWhere(const CALayer &layer, const std::function<bool(CGRect)> &test) {
    auto found = NSMutableArray::array();
    for (const Ref<CALayer> &sub : layer.sublayerList())
        if (test(sub->frame())) found->addObject(sub);
    return found;
}

NSNumber *numberFor(const CALayer &layer, const Ref<NSString> &key) { return kr_cast<NSNumber>(layer.valueForKey(key).get()); }
NSValue *valueFor(const CALayer &layer, const Ref<NSString> &key) { return kr_cast<NSValue>(layer.valueForKey(key).get()); }

}  // namespace

Ref<CALayer> sublayerUnderPoint(const CALayer &layer, CGPoint point) {
    for (const Ref<CALayer> &sub : layer.sublayerList())
        if (CGRectContainsPoint(sub->frame(), point)) return sub;
    return nullptr;
}

Ref<NSArray> sublayersUnderPoint(const CALayer &layer, CGPoint point) {
    return sublayersWhere(layer, [&](CGRect f) { return CGRectContainsPoint(f, point); });
}

Ref<NSArray> sublayersUnderRect(const CALayer &layer, CGRect rect) {
    return sublayersWhere(layer, [&](CGRect f) { return CGRectIntersectsRect(f, rect); });
}

Ref<NSArray> sublayersNearPoint(const CALayer &layer, CGPoint point, float threshold) {
    return sublayersWhere(layer, [&](CGRect f) { return CGRectContainsPoint(CGRectInset(f, -threshold, -threshold), point); });
}

Ref<CALayer> sublayerNamed(const CALayer &layer, const Ref<NSString> &name) {
    for (const Ref<CALayer> &sub : layer.sublayerList())
        if (sub->name() && sub->name()->isEqual(name)) return sub;
    return nullptr;
}

CALayer *superlayerNamed(CALayer &layer, const Ref<NSString> &name) {
    for (CALayer *l = &layer; l; l = l->superlayer())
        if (l->name() && l->name()->isEqual(name)) return l;
    return nullptr;
}

void setFloat(CALayer &layer, float value, const Ref<NSString> &key) { layer.setValue(NSNumber::numberWithFloat(value), key); }
float floatForKey(const CALayer &layer, const Ref<NSString> &key) { return KR_SEND(numberFor(layer, key), floatValue()); }
void setInt(CALayer &layer, int value, const Ref<NSString> &key) { layer.setValue(NSNumber::numberWithInt(value), key); }
int intForKey(const CALayer &layer, const Ref<NSString> &key) { return KR_SEND(numberFor(layer, key), intValue()); }
void setBool(CALayer &layer, bool value, const Ref<NSString> &key) { layer.setValue(NSNumber::numberWithBool(value), key); }
bool boolForKey(const CALayer &layer, const Ref<NSString> &key) { return KR_SEND(numberFor(layer, key), boolValue()); }
void setPoint(CALayer &layer, CGPoint value, const Ref<NSString> &key) { layer.setValue(NSValue::valueWithPoint(value), key); }
CGPoint pointForKey(const CALayer &layer, const Ref<NSString> &key) { return KR_SEND(valueFor(layer, key), pointValue()); }
void setRect(CALayer &layer, CGRect value, const Ref<NSString> &key) { layer.setValue(NSValue::valueWithRect(value), key); }
CGRect rectForKey(const CALayer &layer, const Ref<NSString> &key) { return KR_SEND(valueFor(layer, key), rectValue()); }
void setColor(CALayer &layer, const Ref<NSColor> &value, const Ref<NSString> &key) { layer.setValue(value, key); }
Ref<NSColor> colorForKey(const CALayer &layer, const Ref<NSString> &key) { return kr_cast<NSColor>(layer.valueForKey(key)); }
void setImage(CALayer &layer, const Ref<NSImage> &value, const Ref<NSString> &key) { layer.setValue(value, key); }
Ref<NSImage> imageForKey(const CALayer &layer, const Ref<NSString> &key) { return kr_cast<NSImage>(layer.valueForKey(key)); }

void setTransform(CALayer &layer, const CATransform3D &value, const Ref<NSString> &key) {
    layer.setValue(KRValueWithCATransform3D(value), key);
}

CATransform3D transformForKey(const CALayer &layer, const Ref<NSString> &key) {
    return KRCATransform3DValue(valueFor(layer, key));
}
