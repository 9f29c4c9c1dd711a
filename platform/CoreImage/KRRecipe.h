// The inside of a CIImage: an immutable graph of steps with plain C++ values,
// made when a filter answers its output image and read by the renderer on
// any thread.
#pragma once

#include "platform/Graphics/CoreGraphics.h"

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace kr::ci {

// A rectangle in the recipe's y-up coordinates, in double precision.
struct Box {
    double x = 0, y = 0, w = 0, h = 0;
    bool infinite = false;

    static Box everywhere() { return {0, 0, 0, 0, true}; }
    static Box of(CGRect r);
    // NaN sizes count as empty.
    bool empty() const { return !infinite && !(w > 0 && h > 0); }
    bool finite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(w) && std::isfinite(h); }
    Box intersect(const Box& o) const;
    Box unite(const Box& o) const;
    Box grow(double d) const;
    // Whole pixels outward (a hair of tolerance keeps float-whole values whole).
    Box integral() const;
    CGRect cgRect() const;
};

// Whole pixels, y up: columns x .. x+w-1, rows y .. y+h-1 (y the bottom row).
struct Pixels {
    long x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
    long top() const { return y + h; }  // one above the top row
    Pixels intersect(const Pixels& o) const;
    Pixels grow(long d) const { return {x - d, y - d, w + 2 * d, h + 2 * d}; }
    bool operator==(const Pixels& o) const = default;
};

// The bounding box of b moved by the affine map m (a, b, c, d, tx, ty as CG).
Box transformBox(const Box& b, const std::array<double, 6>& m);

// A limit for rectangles that have none: a billion pixels each way.
inline constexpr Pixels kWorld{-500000000, -500000000, 1000000000, 1000000000};

// The smallest whole-pixel rectangle holding b, limited to `limit` when b is infinite.
Pixels covering(const Box& b, const Pixels& limit);

// Where the pixels of one row of a per-pixel step lie: the centre of the
// first pixel in recipe coordinates; the next pixel is one to the right.
struct Span {
    double x = 0, y = 0;
};

// One per-pixel step. `rgba` holds n premultiplied pixels of the step's main
// input, changed in place; `others` the same pixels of its other inputs.
using PixelFunction = std::function<void(float* rgba, const float* const* others, int n, Span at)>;

// One neighbourhood step: fills n pixels of `out` from the input around
// them; `centre` is the input pixel under out[0], rows lie `stride` floats
// apart and the input reaches `radius` pixels beyond on every side.
using WindowFunction = std::function<void(const float* centre, ptrdiff_t stride, float* out, int n, Span at)>;

struct Node;
using NodeRef = std::shared_ptr<const Node>;

struct Node {
    enum class Kind { Empty, Source, Constant, Pixel, Affine, Crop, Convolve, Window };
    Kind kind = Kind::Empty;
    Box extent;
    // Pixel: inputs[0] the main input (absent for a generator); the others
    // are read at the same place. Affine, Crop, Convolve: inputs[0].
    std::vector<NodeRef> inputs;
    PixelFunction pixel;
    // When set, the same step on straight colour (alpha at [3]); `pixel`
    // then wraps it. A run of such steps converts once.
    PixelFunction straight;
    bool generator = false;                 // a Pixel step without main input
    CGImageRef source = nullptr;            // retained
    std::array<float, 4> colour{};          // Constant, premultiplied
    CGAffineTransform transform{};          // Affine (double precision below)
    std::array<double, 6> matrix{1, 0, 0, 1, 0, 0};
    std::vector<double> mask;               // Convolve: rows of maskWidth
    int maskWidth = 0;
    bool separable = false;                 // mask is one row used both ways
    int radius = 0;                         // Window
    WindowFunction window;

    ~Node();
};

NodeRef makeEmpty();
NodeRef makeSource(CGImageRef image);
NodeRef makeConstant(std::array<float, 4> premultiplied);
NodeRef makePixel(NodeRef main, std::vector<NodeRef> others, Box extent, PixelFunction f);
// A step without other inputs that works on straight colour.
NodeRef makeStraightPixel(NodeRef main, Box extent, PixelFunction straight);
NodeRef makeGenerator(std::vector<NodeRef> others, Box extent, PixelFunction f);
NodeRef makeAffine(NodeRef in, const std::array<double, 6>& m);  // a, b, c, d, tx, ty as CG
NodeRef makeCrop(NodeRef in, const Box& rect);
NodeRef makeConvolve(NodeRef in, std::vector<double> mask, int width, bool separable);
// Keeps the input's extent.
NodeRef makeWindow(NodeRef in, int radius, WindowFunction f);

// Straight colour from premultiplied and back; alpha 0 gives 0.
inline void unpremultiply(float* p) {
    float a = p[3];
    float k = a != 0 ? 1.0f / a : 0.0f;
    p[0] *= k, p[1] *= k, p[2] *= k;
}
inline void premultiply(float* p) { p[0] *= p[3], p[1] *= p[3], p[2] *= p[3]; }
// The same on n pixels, each in vector registers (alpha times 1).
void unpremultiplyRow(float* p, int n);
void premultiplyRow(float* p, int n);

} // namespace kr::ci
