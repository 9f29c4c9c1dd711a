// Measuring a plain string for a view that gives it a width: the size the
// string takes in one attribute set when its lines wrap within a size.
#pragma once

#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSString.h"

// The size of the string laid out within `size`: its lines wrap at the width
// (they do not wrap when the width is 0 or less) and the height is what those
// lines need, taller or shorter than `size` asks. Nil or empty: no size.
NSSize KRStringSizeWithSize(const Ref<NSString> &string, NSSize size, const Ref<NSDictionary> &attributes);
