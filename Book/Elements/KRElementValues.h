// The value forms of stored element dictionaries: numbers, "x,y" pairs and
// "r,g,b,a" colours. Numbers that are not finite (or do not fit a float) read
// as absent; a pair or colour with too few parts, or a value of another type
// where a number is wanted, raises kKRElementMalformedException.
#pragma once

#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Graphics/NSColor.h"

#include <optional>

inline constexpr NSStringConstant kKRElementMalformedException{"KRPageElementMalformed"};

namespace kr::elements {

std::optional<double> number(const Ref<NSDictionary> &d, const char *key);
std::optional<float> floatValue(const Ref<NSDictionary> &d, const char *key);
// Whole numbers, clamped into the int range.
std::optional<int> intValue(const Ref<NSDictionary> &d, const char *key);
std::optional<bool> boolValue(const Ref<NSDictionary> &d, const char *key);
std::optional<NSPoint> pairValue(const Ref<NSDictionary> &d, const char *key);
Ref<NSColor> colorValue(const Ref<NSDictionary> &d, const char *key);
Ref<NSString> stringValue(const Ref<NSDictionary> &d, const char *key);
Ref<NSDictionary> tableValue(const Ref<NSDictionary> &d, const char *key);
Ref<NSArray> listValue(const Ref<NSDictionary> &d, const char *key);
bool has(const Ref<NSDictionary> &d, const char *key);

void setFloat(const Ref<NSMutableDictionary> &d, const char *key, double v);
void setInt(const Ref<NSMutableDictionary> &d, const char *key, int v);
void setBool(const Ref<NSMutableDictionary> &d, const char *key, bool v);
void setPair(const Ref<NSMutableDictionary> &d, const char *key, NSPoint p);
void setColor(const Ref<NSMutableDictionary> &d, const char *key, const Ref<NSColor> &c);
void setString(const Ref<NSMutableDictionary> &d, const char *key, const Ref<NSString> &s);

}  // namespace kr::elements
