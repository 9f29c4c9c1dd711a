// Two layer classes: CATextLayer draws a string (plain or attributed) in its
// bounds from the top, and CAScrollLayer shows a part of its content by moving
// its bounds origin.
#pragma once

#include "platform/CoreAnimation/CALayer.h"
#include "platform/Graphics/NSAttributedString.h"

inline constexpr NSStringConstant kCAAlignmentNatural{"natural"};
inline constexpr NSStringConstant kCAAlignmentLeft{"left"};
inline constexpr NSStringConstant kCAAlignmentRight{"right"};
inline constexpr NSStringConstant kCAAlignmentCenter{"center"};
inline constexpr NSStringConstant kCAAlignmentJustified{"justified"};

inline constexpr NSStringConstant kCATruncationNone{"none"};
inline constexpr NSStringConstant kCATruncationStart{"start"};
inline constexpr NSStringConstant kCATruncationMiddle{"middle"};
inline constexpr NSStringConstant kCATruncationEnd{"end"};

inline constexpr NSStringConstant kCAScrollNone{"none"};
inline constexpr NSStringConstant kCAScrollVertically{"vertically"};
inline constexpr NSStringConstant kCAScrollHorizontally{"horizontally"};
inline constexpr NSStringConstant kCAScrollBoth{"both"};

// A plain string takes the layer's font, size, colour and alignment; an
// attributed string keeps its own. Changing any of them redraws the layer.
class CATextLayer : public CALayer {
    KR_DECLARE_CLASS(CATextLayer, CALayer)
public:
    CATextLayer();
    ~CATextLayer() override;
    static Ref<CATextLayer> layer() { return makeRef<CATextLayer>(); }

    // An NSString or NSAttributedString (nil: nothing drawn).
    id string() const { return mString; }
    void setString(const id &string);
    // A font name (NSString) or an NSFont; "Helvetica" by default.
    id font() const { return mFont; }
    void setFont(const id &font);
    CGFloat fontSize() const { return mFontSize; }
    void setFontSize(CGFloat size);
    CGColorRef foregroundColor() const { return mForegroundColor; }
    void setForegroundColor(CGColorRef color);
    Ref<NSString> alignmentMode() const { return mAlignmentMode; }
    void setAlignmentMode(const Ref<NSString> &mode);
    bool isWrapped() const { return mWrapped; }
    void setWrapped(bool flag);
    Ref<NSString> truncationMode() const { return mTruncationMode; }
    void setTruncationMode(const Ref<NSString> &mode);

    // The string as drawn (plain strings get the layer's attributes).
    Ref<NSAttributedString> attributedString() const;
    void drawInContext(CGContextRef context) override;

protected:
    void copyStateTo(CALayer *copy) const override;

private:
    id mString;
    id mFont;
    CGFloat mFontSize = 36;
    CGColorRef mForegroundColor = nullptr;
    Ref<NSString> mAlignmentMode = kCAAlignmentNatural;
    bool mWrapped = false;
    Ref<NSString> mTruncationMode = kCATruncationNone;
};

class CAScrollLayer : public CALayer {
    KR_DECLARE_CLASS(CAScrollLayer, CALayer)
public:
    CAScrollLayer();
    static Ref<CAScrollLayer> layer() { return makeRef<CAScrollLayer>(); }
    // Which directions scrolling may move (both by default).
    Ref<NSString> scrollMode() const { return mScrollMode; }
    void setScrollMode(const Ref<NSString> &mode) { mScrollMode = mode ? mode : Ref<NSString>(kCAScrollBoth); }
    // Puts `point` (content coordinates) at the bounds origin, in the
    // directions the mode allows.
    void scrollToPoint(CGPoint point);
    // Scrolls the least amount that shows the rect (or its origin corner when
    // it is larger than the bounds).
    void scrollToRect(CGRect rect);

private:
    Ref<NSString> mScrollMode = kCAScrollBoth;
};
