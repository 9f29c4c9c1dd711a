// A drop shadow of the view level: offset (default space, y up), blur
// radius and colour (black at 1/3 when none is set).
#pragma once

#include "platform/Foundation/NSObject.h"
#include "platform/Graphics/NSColor.h"

class NSShadow : public NSObject {
    KR_DECLARE_CLASS(NSShadow, NSObject)
public:
    NSShadow() = default;
    static Ref<NSShadow> shadow() { return makeRef<NSShadow>(); }

    NSSize shadowOffset() const { return mOffset; }
    void setShadowOffset(NSSize offset) { mOffset = offset; }
    CGFloat shadowBlurRadius() const { return mBlur; }
    void setShadowBlurRadius(CGFloat blur) { mBlur = blur < 0 ? 0 : blur; }
    Ref<NSColor> shadowColor() const { return mColor; }
    void setShadowColor(const Ref<NSColor>& color) { mColor = color; }
    // Sets the shadow on the current context (inside a saved state, usually).
    void set() const;
    void setOnContext(CGContextRef context) const;
    id copyWithZone(void* zone) const override;

private:
    NSSize mOffset{0, 0};
    CGFloat mBlur = 0;
    Ref<NSColor> mColor;
};
