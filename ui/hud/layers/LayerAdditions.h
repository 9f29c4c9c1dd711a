// Additions to every layer: hit tests over its sublayers (their frames, in
// the layer's coordinates, back to front), lookups by layer name, and typed
// values stored under any key.
#pragma once

#include "platform/CoreAnimation/CALayer.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSImage.h"

// -- Hit tests and names --
// The first sublayer whose frame contains the point, or nil.
Ref<CALayer> sublayerUnderPoint(const CALayer &layer, CGPoint point);
Ref<NSArray> sublayersUnderPoint(const CALayer &layer, CGPoint point);
Ref<NSArray> sublayersUnderRect(const CALayer &layer, CGRect rect);
// Every sublayer whose frame, grown by the threshold on each side, contains
// the point.
Ref<NSArray> sublayersNearPoint(const CALayer &layer, CGPoint point, float threshold);
Ref<CALayer> sublayerNamed(const CALayer &layer, const Ref<NSString> &name);
// The layer itself when so named, else its nearest superlayer so named.
CALayer *superlayerNamed(CALayer &layer, const Ref<NSString> &name);

// -- Typed values under any key --
void setFloat(CALayer &layer, float value, const Ref<NSString> &key);
float floatForKey(const CALayer &layer, const Ref<NSString> &key);
void setInt(CALayer &layer, int value, const Ref<NSString> &key);
int intForKey(const CALayer &layer, const Ref<NSString> &key);
void setBool(CALayer &layer, bool value, const Ref<NSString> &key);
bool boolForKey(const CALayer &layer, const Ref<NSString> &key);
void setPoint(CALayer &layer, CGPoint value, const Ref<NSString> &key);
CGPoint pointForKey(const CALayer &layer, const Ref<NSString> &key);
void setRect(CALayer &layer, CGRect value, const Ref<NSString> &key);
CGRect rectForKey(const CALayer &layer, const Ref<NSString> &key);
void setColor(CALayer &layer, const Ref<NSColor> &value, const Ref<NSString> &key);
Ref<NSColor> colorForKey(const CALayer &layer, const Ref<NSString> &key);
void setImage(CALayer &layer, const Ref<NSImage> &value, const Ref<NSString> &key);
Ref<NSImage> imageForKey(const CALayer &layer, const Ref<NSString> &key);
// Stored as the value of the 16 floats ("{CATransform3D=ffffffffffffffff}").
void setTransform(CALayer &layer, const CATransform3D &value, const Ref<NSString> &key);
CATransform3D transformForKey(const CALayer &layer, const Ref<NSString> &key);
