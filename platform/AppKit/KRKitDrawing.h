// The kit's one plain look: the colours and shapes every control draws with.
// Internal to the kit (controls of other folders draw their own way).
#pragma once

#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"

namespace kr::look {
// Text attributes of a font, colour, alignment and line break mode.
Ref<NSDictionary> textAttributes(const Ref<NSFont> &font, const Ref<NSColor> &color, NSTextAlignment alignment,
                                 NSLineBreakMode mode);
NSSize textSize(const Ref<NSString> &text, const Ref<NSFont> &font);
// One line of text centred vertically in the rect, aligned and truncated.
void drawTextLine(const Ref<NSString> &text, NSRect rect, const Ref<NSFont> &font, const Ref<NSColor> &color,
                  NSTextAlignment alignment, bool flipped);
// Text wrapped to the rect's width, from its top edge.
void drawTextBlock(const Ref<NSString> &text, NSRect rect, const Ref<NSFont> &font, const Ref<NSColor> &color,
                   NSTextAlignment alignment);
// The height of text wrapped to a width.
CGFloat wrappedTextHeight(const Ref<NSString> &text, const Ref<NSFont> &font, CGFloat width);
// A rounded bezel: fill and a one-unit border.
void drawBezel(NSRect rect, CGFloat radius, const Ref<NSColor> &fill, const Ref<NSColor> &border);
Ref<NSColor> grey(CGFloat white);
Ref<NSColor> accent();        // the selection and default-button blue
Ref<NSColor> accentLight();   // a pale form of it
Ref<NSColor> disabledText();
}  // namespace kr::look
