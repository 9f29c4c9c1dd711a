// Colours of the view level: calibrated or device RGB and grey, and
// pattern colours over an image.
#pragma once

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/CoreGraphics.h"

class NSImage;

inline constexpr NSStringConstant NSCalibratedRGBColorSpace{"NSCalibratedRGBColorSpace"};
inline constexpr NSStringConstant NSDeviceRGBColorSpace{"NSDeviceRGBColorSpace"};
inline constexpr NSStringConstant NSCalibratedWhiteColorSpace{"NSCalibratedWhiteColorSpace"};
inline constexpr NSStringConstant NSDeviceWhiteColorSpace{"NSDeviceWhiteColorSpace"};
inline constexpr NSStringConstant NSPatternColorSpace{"NSPatternColorSpace"};

class NSColor : public NSObject {
    KR_DECLARE_CLASS(NSColor, NSObject)
public:
    NSColor() = default;
    ~NSColor() override;

    static Ref<NSColor> colorWithCalibratedRed(CGFloat r, CGFloat g, CGFloat b, CGFloat a);
    static Ref<NSColor> colorWithDeviceRed(CGFloat r, CGFloat g, CGFloat b, CGFloat a);
    static Ref<NSColor> colorWithCalibratedWhite(CGFloat white, CGFloat a);
    static Ref<NSColor> colorWithDeviceWhite(CGFloat white, CGFloat a);
    static Ref<NSColor> colorWithPatternImage(const Ref<NSImage>& image);
    // From a drawing-layer colour (nil for a null one).
    static Ref<NSColor> colorWithCGColor(CGColorRef color);

    static Ref<NSColor> blackColor();
    static Ref<NSColor> whiteColor();
    static Ref<NSColor> clearColor();
    static Ref<NSColor> grayColor();
    static Ref<NSColor> lightGrayColor();
    static Ref<NSColor> darkGrayColor();
    static Ref<NSColor> redColor();
    static Ref<NSColor> greenColor();
    static Ref<NSColor> blueColor();
    static Ref<NSColor> yellowColor();
    static Ref<NSColor> orangeColor();
    static Ref<NSColor> cyanColor();
    static Ref<NSColor> magentaColor();
    static Ref<NSColor> selectedControlColor();
    static Ref<NSColor> controlTextColor();
    static Ref<NSColor> controlBackgroundColor();

    Ref<NSString> colorSpaceName() const;
    // Components; the RGB ones of a grey colour are its white.
    CGFloat redComponent() const { return mRGBA[0]; }
    CGFloat greenComponent() const { return mRGBA[1]; }
    CGFloat blueComponent() const { return mRGBA[2]; }
    CGFloat alphaComponent() const { return mRGBA[3]; }
    CGFloat whiteComponent() const;
    void getRed(CGFloat* r, CGFloat* g, CGFloat* b, CGFloat* a) const;
    void getWhite(CGFloat* white, CGFloat* a) const;
    Ref<NSImage> patternImage() const;
    // The colour in another space (RGB or white), nil for pattern colours.
    Ref<NSColor> colorUsingColorSpaceName(const Ref<NSString>& name) const;
    Ref<NSColor> colorWithAlphaComponent(CGFloat alpha) const;
    Ref<NSColor> blendedColorWithFraction(CGFloat fraction, const Ref<NSColor>& other) const;

    // Sets the fill and stroke colour (or one of them) of the current context.
    void set() const;
    void setFill() const;
    void setStroke() const;
    // The drawing-layer colour (owned by this object; null for patterns).
    CGColorRef cgColor() const;

    bool isEqual(const id& other) const override;
    NSUInteger hash() const override;
    Ref<NSString> description() const override;
    id copyWithZone(void* zone) const override { return self(); }
    // The old archive form: a space code (1 calibrated RGB, 2 device RGB,
    // 3 calibrated white, 4 device white, 5 device CMYK read as device RGB)
    // and its float components with alpha. Pattern colours do not archive.
    void encodeWithCoder(NSCoder& coder) const override;
    void initWithCoder(NSCoder& coder) override;

private:
    enum Space { CalibratedRGB, DeviceRGB, CalibratedWhite, DeviceWhite, Pattern };
    static Ref<NSColor> make(Space space, CGFloat r, CGFloat g, CGFloat b, CGFloat a);
    void setOn(CGContextRef c, bool fill, bool stroke) const;

    Space mSpace = CalibratedRGB;
    CGFloat mRGBA[4] = {0, 0, 0, 1};
    Ref<NSImage> mPattern;
    mutable CGColorRef mCGColor = nullptr;
};
