#include "platform/CoreImage/KRRecipe.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>

namespace kr::ci {

Box Box::of(CGRect r) {
    if (CGRectIsInfinite(r)) return everywhere();
    if (CGRectIsNull(r)) return {};
    CGRect s = CGRectStandardize(r);
    Box b{s.origin.x, s.origin.y, s.size.width, s.size.height, false};
    return b.finite() ? b : Box{};
}

Box Box::intersect(const Box& o) const {
    if (infinite) return o;
    if (o.infinite) return *this;
    double x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    double x1 = std::min(x + w, o.x + o.w), y1 = std::min(y + h, o.y + o.h);
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0, false};
}

Box Box::unite(const Box& o) const {
    if (infinite || o.infinite) return everywhere();
    if (empty()) return o;
    if (o.empty()) return *this;
    double x0 = std::min(x, o.x), y0 = std::min(y, o.y);
    double x1 = std::max(x + w, o.x + o.w), y1 = std::max(y + h, o.y + o.h);
    return {x0, y0, x1 - x0, y1 - y0, false};
}

Box Box::integral() const {
    if (infinite || empty()) return *this;
    if (!finite()) return {};
    const double eps = 1e-4;
    double x0 = std::floor(x + eps), y0 = std::floor(y + eps);
    double x1 = std::ceil(x + w - eps), y1 = std::ceil(y + h - eps);
    return {x0, y0, x1 - x0, y1 - y0, false};
}

Box Box::grow(double d) const {
    if (infinite || empty()) return *this;
    return {x - d, y - d, w + 2 * d, h + 2 * d, false};
}

CGRect Box::cgRect() const {
    if (infinite) return CGRectInfinite;
    if (empty()) return CGRectNull;
    return CGRectMake(CGFloat(x), CGFloat(y), CGFloat(w), CGFloat(h));
}

Pixels Pixels::intersect(const Pixels& o) const {
    long x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    long x1 = std::min(x + w, o.x + o.w), y1 = std::min(y + h, o.y + o.h);
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

Pixels covering(const Box& b, const Pixels& limit) {
    if (b.infinite) return limit;
    if (b.empty() || !b.finite()) return {};
    Box i = b.integral();
    double x0 = i.x, y0 = i.y, x1 = i.x + i.w, y1 = i.y + i.h;
    const double big = 1e9;
    x0 = std::clamp(x0, -big, big), y0 = std::clamp(y0, -big, big);
    x1 = std::clamp(x1, -big, big), y1 = std::clamp(y1, -big, big);
    Pixels p{long(x0), long(y0), long(x1 - x0), long(y1 - y0)};
    return p.intersect(limit);
}

void unpremultiplyRow(float* p, int n) {
    const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
    const __m128 colour = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    for (int i = 0; i < n; ++i, p += 4) {
        const __m128 px = _mm_loadu_ps(p), a = _mm_shuffle_ps(px, px, _MM_SHUFFLE(3, 3, 3, 3));
        const __m128 k = _mm_and_ps(_mm_div_ps(one, a), _mm_cmpneq_ps(a, zero));  // 0 where alpha is 0
        _mm_storeu_ps(p, _mm_mul_ps(px, _mm_or_ps(_mm_and_ps(colour, k), _mm_andnot_ps(colour, one))));
    }
}

void premultiplyRow(float* p, int n) {
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 colour = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    for (int i = 0; i < n; ++i, p += 4) {
        const __m128 px = _mm_loadu_ps(p), a = _mm_shuffle_ps(px, px, _MM_SHUFFLE(3, 3, 3, 3));
        _mm_storeu_ps(p, _mm_mul_ps(px, _mm_or_ps(_mm_and_ps(colour, a), _mm_andnot_ps(colour, one))));
    }
}

Node::~Node() { CGImageRelease(source); }

namespace {

std::shared_ptr<Node> fresh(Node::Kind kind) {
    auto n = std::make_shared<Node>();
    n->kind = kind;
    return n;
}

} // namespace

Box transformBox(const Box& b, const std::array<double, 6>& m) {
    if (b.infinite || b.empty()) return b;
    double xs[4] = {b.x, b.x + b.w, b.x, b.x + b.w}, ys[4] = {b.y, b.y, b.y + b.h, b.y + b.h};
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (int i = 0; i < 4; ++i) {
        double x = m[0] * xs[i] + m[2] * ys[i] + m[4], y = m[1] * xs[i] + m[3] * ys[i] + m[5];
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    Box out{x0, y0, x1 - x0, y1 - y0, false};
    return out.finite() ? out : Box{};
}

NodeRef makeEmpty() { return fresh(Node::Kind::Empty); }

NodeRef makeSource(CGImageRef image) {
    auto n = fresh(Node::Kind::Source);
    n->source = CGImageRetain(image);
    n->extent = {0, 0, double(CGImageGetWidth(image)), double(CGImageGetHeight(image)), false};
    return n;
}

NodeRef makeConstant(std::array<float, 4> premultiplied) {
    auto n = fresh(Node::Kind::Constant);
    n->colour = premultiplied;
    n->extent = Box::everywhere();
    return n;
}

NodeRef makePixel(NodeRef main, std::vector<NodeRef> others, Box extent, PixelFunction f) {
    auto n = fresh(Node::Kind::Pixel);
    n->inputs.push_back(std::move(main));
    for (auto& o : others) n->inputs.push_back(std::move(o));
    n->extent = extent;
    n->pixel = std::move(f);
    return n;
}

NodeRef makeStraightPixel(NodeRef main, Box extent, PixelFunction straight) {
    PixelFunction wrapped = [straight](float* p, const float* const* o, int n, Span at) {
        unpremultiplyRow(p, n);
        straight(p, o, n, at);
        premultiplyRow(p, n);
    };
    auto n = fresh(Node::Kind::Pixel);
    n->inputs.push_back(std::move(main));
    n->extent = extent;
    n->pixel = std::move(wrapped);
    n->straight = std::move(straight);
    return n;
}

NodeRef makeGenerator(std::vector<NodeRef> others, Box extent, PixelFunction f) {
    auto n = fresh(Node::Kind::Pixel);
    n->generator = true;
    n->inputs = std::move(others);
    n->extent = extent;
    n->pixel = std::move(f);
    return n;
}

NodeRef makeAffine(NodeRef in, const std::array<double, 6>& m) {
    auto n = fresh(Node::Kind::Affine);
    n->extent = in->extent.infinite ? Box::everywhere() : transformBox(in->extent, m);
    n->matrix = m;
    n->transform = CGAffineTransformMake(CGFloat(m[0]), CGFloat(m[1]), CGFloat(m[2]), CGFloat(m[3]),
                                         CGFloat(m[4]), CGFloat(m[5]));
    n->inputs.push_back(std::move(in));
    return n;
}

NodeRef makeCrop(NodeRef in, const Box& rect) {
    auto n = fresh(Node::Kind::Crop);
    n->extent = in->extent.intersect(rect.integral());
    n->inputs.push_back(std::move(in));
    return n;
}

NodeRef makeConvolve(NodeRef in, std::vector<double> mask, int width, bool separable) {
    auto n = fresh(Node::Kind::Convolve);
    n->extent = in->extent.grow(width / 2);
    n->mask = std::move(mask);
    n->maskWidth = width;
    n->separable = separable;
    n->inputs.push_back(std::move(in));
    return n;
}

NodeRef makeWindow(NodeRef in, int radius, WindowFunction f) {
    auto n = fresh(Node::Kind::Window);
    n->extent = in->extent;
    n->radius = radius;
    n->window = std::move(f);
    n->inputs.push_back(std::move(in));
    return n;
}

} // namespace kr::ci
