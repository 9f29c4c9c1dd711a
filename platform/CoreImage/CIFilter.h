// Filters by name. A filter holds the values of its inputs; its output image
// is a recipe made from those values when it is asked for, so setting the
// inputs again never changes an image made before.
#pragma once

#include "platform/CoreImage/CIImage.h"

#include <functional>
#include <utility>
#include <vector>

class CIKernel;

inline constexpr NSStringConstant kCIInputImageKey{"inputImage"};
inline constexpr NSStringConstant kCIInputBackgroundImageKey{"inputBackgroundImage"};
inline constexpr NSStringConstant kCIOutputImageKey{"outputImage"};
inline constexpr NSStringConstant kCIAttributeFilterName{"CIAttributeFilterName"};
inline constexpr NSStringConstant kCIAttributeFilterDisplayName{"CIAttributeFilterDisplayName"};
inline constexpr NSStringConstant kCIAttributeFilterCategories{"CIAttributeFilterCategories"};
inline constexpr NSStringConstant kCIAttributeClass{"CIAttributeClass"};
inline constexpr NSStringConstant kCIAttributeType{"CIAttributeType"};
inline constexpr NSStringConstant kCIAttributeDefault{"CIAttributeDefault"};
inline constexpr NSStringConstant kCIAttributeMin{"CIAttributeMin"};
inline constexpr NSStringConstant kCIAttributeMax{"CIAttributeMax"};
inline constexpr NSStringConstant kCIAttributeIdentity{"CIAttributeIdentity"};
inline constexpr NSStringConstant kCIAttributeTypeScalar{"CIAttributeTypeScalar"};
inline constexpr NSStringConstant kCIAttributeTypePosition{"CIAttributeTypePosition"};
inline constexpr NSStringConstant kCICategoryStillImage{"CICategoryStillImage"};
inline constexpr NSStringConstant kCIApplyOptionDefinition{"definition"};

namespace kr::ci {

// The values of a filter's inputs at the moment its output is asked for.
class Inputs {
public:
    explicit Inputs(Ref<NSDictionary> values) : mValues(std::move(values)) {}
    id value(const char* key) const;
    double number(const char* key, double fallback) const;  // fallback when absent or not finite
    Ref<CIVector> vector(const char* key) const;
    Ref<CIColor> colour(const char* key) const;
    NodeRef image(const char* key) const;  // null when absent
    CGAffineTransform transform(const char* key) const;  // identity when absent

private:
    Ref<NSDictionary> mValues;
};

// Makes the output recipe from the inputs; null gives no output image.
using Builder = std::function<NodeRef(const Inputs&)>;

// One input of a filter made from a builder: key, default (nil for none) and
// the class of its values.
struct InputSpec {
    const char* key;
    id defaultValue;
    const char* className;
};

// Registers a filter of the given name that builds its output with `builder`.
void registerBuiltFilter(const char* name, std::vector<InputSpec> inputs, Builder builder);

// The image blurred by a Gaussian of sigma (taps to ceil(3 sigma)); the image
// itself for sigma not above 0.
NodeRef gaussianBlurred(NodeRef image, double sigma);

// A per-pixel step on "inputImage" that keeps its extent; null without image.
NodeRef perPixelStep(const Inputs& in, PixelFunction f);

// A per-pixel step that works on straight colour: `f` changes n pixels of
// straight colour (alpha at [3]) in place.
struct StraightFunction {
    PixelFunction f;
};
NodeRef perPixelStep(const Inputs& in, StraightFunction f);

// f on the straight colour (float[3], alpha at [3]) of each pixel.
template <class F>
StraightFunction onStraight(F f) {
    return {[f](float* p, const float* const*, int n, Span) {
        for (int i = 0; i < n; ++i, p += 4) f(p);
    }};
}

} // namespace kr::ci

class CIFilter : public NSObject {
    KR_DECLARE_CLASS(CIFilter, NSObject)
public:
    CIFilter() = default;
    // Makes the filter of a registered name.
    using Constructor = std::function<Ref<CIFilter>(const Ref<NSString>& name)>;

    // Nil for a name nobody registered.
    static Ref<CIFilter> filterWithName(const Ref<NSString>& name);
    // The first registration of a name wins.
    static void registerFilterName(const Ref<NSString>& name, Constructor constructor,
                                   const Ref<NSDictionary>& classAttributes);
    // The attributes a name was registered with (nil when unknown).
    static Ref<NSDictionary> attributesForFilterName(const Ref<NSString>& name);

    Ref<NSString> name() const { return mName; }
    Ref<NSDictionary> attributes() const { return attributesForFilterName(mName); }
    // The keys of the registered inputs, sorted.
    Ref<NSArray> inputKeys() const;
    Ref<NSArray> outputKeys() const;
    // Every input with a registered default takes it.
    void setDefaults();
    // Values are copied; nil removes the input. "outputImage" cannot be set.
    virtual void setValue(const id& value, const Ref<NSString>& key);
    // "outputImage" answers outputImage().
    virtual id valueForKey(const Ref<NSString>& key) const;
    virtual Ref<CIImage> outputImage() const;

    // The step of a kernel over a domain (kCIApplyOptionDefinition: a CIVector
    // x, y, width, height, or a CISampler whose extent is taken).
    Ref<CIImage> apply(const Ref<CIKernel>& kernel, const Ref<NSArray>& arguments,
                       const Ref<NSDictionary>& options) const;

    // A filter with the same name and the same input values.
    id copyWithZone(void* zone) const override;

    // For constructors: names the filter before it is handed out.
    void setName(const Ref<NSString>& name) { mName = name; }
    void setBuilder(kr::ci::Builder builder) { mBuilder = std::move(builder); }

private:
    Ref<NSString> mName;
    Ref<NSMutableDictionary> mInputs = NSMutableDictionary::dictionary();
    kr::ci::Builder mBuilder;
};
