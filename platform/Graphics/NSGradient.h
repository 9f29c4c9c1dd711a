// Colour gradients of the view level, drawn axially or radially on the
// current context.
#pragma once

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Graphics/NSColor.h"

#include <vector>

class NSBezierPath;

enum : unsigned {
    NSGradientDrawsBeforeStartingLocation = 1u << 0,
    NSGradientDrawsAfterEndingLocation = 1u << 1,
};

class NSGradient : public NSObject {
    KR_DECLARE_CLASS(NSGradient, NSObject)
public:
    NSGradient() = default;
    ~NSGradient() override;
    static Ref<NSGradient> gradientWithStartingColor(const Ref<NSColor>& start, const Ref<NSColor>& end);
    // Colours at locations 0..1 (null locations: evenly spaced); nil when
    // fewer than two colours are given.
    static Ref<NSGradient> gradientWithColors(const Ref<NSArray>& colors, const CGFloat* locations);

    long numberOfColorStops() const { return long(mColors.size()); }
    void getColor(Ref<NSColor>* color, CGFloat* location, long index) const;
    Ref<NSColor> interpolatedColorAtLocation(CGFloat location) const;

    void drawFromPoint(NSPoint start, NSPoint end, unsigned options) const;
    void drawFromCenter(NSPoint startCenter, CGFloat startRadius, NSPoint endCenter, CGFloat endRadius,
                        unsigned options) const;
    // Fills the rect (the path) with the gradient running at the angle in
    // degrees (0: left to right, 90: bottom to top) across its bounds.
    void drawInRect(NSRect rect, CGFloat angle) const;
    void drawInBezierPath(const Ref<NSBezierPath>& path, CGFloat angle) const;
    // A radial gradient from the centre, placed by relativeCenter (-1..1 of
    // half the size), out to the farthest corner.
    void drawInRect(NSRect rect, NSPoint relativeCenterPosition) const;

private:
    CGGradientRef gradient() const;
    std::vector<Ref<NSColor>> mColors;
    std::vector<CGFloat> mLocations;
    mutable CGGradientRef mGradient = nullptr;
};
