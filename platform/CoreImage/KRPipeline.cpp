#include "platform/CoreImage/KRPipeline.h"

#include "platform/CoreImage/KRColour.h"
#include "platform/Graphics/KRImageRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <mutex>
#include <utility>
#include <vector>

namespace kr::ci {

void startVips() {
    static std::once_flag once;
    std::call_once(once, [] {
        VIPS_INIT("kestro");
        vips_cache_set_max(0);
    });
}

VRef& VRef::operator=(VRef&& o) noexcept {
    if (this != &o) {
        if (mImage) g_object_unref(mImage);
        mImage = o.mImage;
        o.mImage = nullptr;
    }
    return *this;
}

VRef::~VRef() {
    if (mImage) g_object_unref(mImage);
}

namespace {

constexpr int kPixelBytes = 4 * sizeof(float);

VRef transparent(const Pixels& at) {
    VipsImage* black = nullptr;
    if (vips_black(&black, int(at.w), int(at.h), "bands", 4, nullptr)) return {};
    VipsImage* out = nullptr;
    int rc = vips_cast(black, &out, VIPS_FORMAT_FLOAT, nullptr);
    g_object_unref(black);
    return rc ? VRef{} : VRef(out);
}

// The image that covers `have` moved onto `want`: cut or padded with transparent.
VRef align(VRef image, const Pixels& have, const Pixels& want) {
    if (!image || have == want) return image;
    VipsImage* out = nullptr;
    if (vips_embed(image.get(), &out, int(have.x - want.x), int(want.top() - have.top()), int(want.w), int(want.h),
                   "extend", VIPS_EXTEND_BLACK, nullptr))
        return {};
    return VRef(out);
}

// A stage of our own over `at`, demanding tiles of its inputs (null-terminated,
// may be null). The header is set after the inputs are linked: linking copies
// theirs. Null on failure.
VipsImage* newStage(const Pixels& at, VipsImage** inputs) {
    VipsImage* none[1] = {nullptr};
    VipsImage* out = vips_image_new();
    if (vips_image_pipeline_array(out, VIPS_DEMAND_STYLE_SMALLTILE, inputs ? inputs : none)) {
        g_object_unref(out);
        return nullptr;
    }
    vips_image_init_fields(out, int(at.w), int(at.h), 4, VIPS_FORMAT_FLOAT, VIPS_CODING_NONE,
                           VIPS_INTERPRETATION_MULTIBAND, 1.0, 1.0);
    return out;
}

template <class T>
void attach(VipsImage* image, T* data) {
    g_object_set_data_full(G_OBJECT(image), "kr-stage", data, [](gpointer p) { delete static_cast<T*>(p); });
}

// A stage of our own over `at` reading one input, d->input; it owns d (null
// on failure, d then deleted).
template <class T>
VRef oneInputStage(T* d, const Pixels& at, VipsGenerateFn generate) {
    VipsImage* inputs[2] = {d->input.get(), nullptr};
    VipsImage* out = d->input ? newStage(at, inputs) : nullptr;
    if (!out) {
        delete d;
        return {};
    }
    attach(out, d);
    if (vips_image_generate(out, vips_start_one, generate, vips_stop_one, d->input.get(), d)) {
        g_object_unref(out);
        return {};
    }
    return VRef(out);
}

// ---------------------------------------------------------------- sources

// Opaque 8-bit colour, the common source, converts through a table per
// channel that holds what the transform gives for each of the 256 levels.
class ByteLevels {
public:
    explicit ByteLevels(const ColourTransform* t) {
        if (!convertsChannelsApart(t)) return;
        std::vector<float> grey(256 * 4);
        for (int k = 0; k < 256; ++k) {
            mLevel[k] = float(k / 255.0);
            for (int j = 0; j < 3; ++j) grey[size_t(4 * k + j)] = mLevel[k];
            grey[size_t(4 * k + 3)] = 1;
        }
        convertPremultiplied(t, grey.data(), 256);
        for (int k = 0; k < 256; ++k)
            for (int j = 0; j < 3; ++j) mTable[j][k] = grey[size_t(4 * k + j)];
        mReady = true;
    }
    // Converts a row of opaque bytes (R, G, B, A) into `out`; false when
    // a pixel is not opaque or there is no table.
    bool convert(const uint8_t* bytes, int n, float* out) const {
        if (!mReady) return false;
        for (int i = 0; i < 4 * n; i += 4)
            if (bytes[i + 3] != 255) return false;
        for (int i = 0; i < 4 * n; i += 4) {
            for (int j = 0; j < 3; ++j) out[i + j] = mTable[j][bytes[i + j]];
            out[i + 3] = 1;
        }
        return true;
    }
    // Converts the row when every pixel is opaque 8-bit colour; false (and
    // nothing changed) otherwise.
    bool convert(float* rgba, int n) const {
        if (!mReady) return false;
        for (int i = 0; i < 4 * n; i += 4)
            if (rgba[i + 3] != 1 || !level(rgba[i]) || !level(rgba[i + 1]) || !level(rgba[i + 2])) return false;
        for (int i = 0; i < 4 * n; i += 4)
            for (int j = 0; j < 3; ++j) rgba[i + j] = mTable[j][index(rgba[i + j])];
        return true;
    }

private:
    static int index(float v) { return int(v * 255.0f + 0.5f); }
    bool level(float v) const { return v >= 0 && v <= 1 && mLevel[index(v)] == v; }

    bool mReady = false;
    float mLevel[256] = {};
    float mTable[3][256] = {};
};

struct SourceStage {
    NodeRef node;
    const ColourTransform* toWorking = nullptr;
    ByteLevels bytes{toWorking};
};

int sourceGenerate(VipsRegion* out, void*, void* a, void*, gboolean*) {
    auto* d = static_cast<SourceStage*>(a);
    const VipsRect& r = out->valid;
    thread_local std::vector<uint8_t> bytes;
    bytes.resize(size_t(r.width) * 4);
    for (int y = r.top; y < r.top + r.height; ++y) {
        auto* row = reinterpret_cast<float*>(VIPS_REGION_ADDR(out, r.left, y));
        if (KRImageReadRowLevels8(d->node->source, size_t(r.left), size_t(y), size_t(r.width), bytes.data()) &&
            d->bytes.convert(bytes.data(), r.width, row))
            continue;
        if (!KRImageReadRowPremultipliedRGBA(d->node->source, size_t(r.left), size_t(y), size_t(r.width), row))
            std::memset(row, 0, size_t(r.width) * kPixelBytes);
        if (!d->bytes.convert(row, r.width)) convertPremultiplied(d->toWorking, row, r.width);
    }
    return 0;
}

// ---------------------------------------------------------------- fused per-pixel runs

struct RunStage {
    NodeRef last;                            // keeps every step alive
    std::vector<const Node*> steps;          // in the order they apply
    std::vector<std::vector<int>> others;    // per step: indexes of its other inputs
    std::vector<VRef> inputs;                // [main], others...
    std::vector<VipsImage*> array;           // the same, null-terminated
    bool hasMain = false;
    Pixels at;
};

void clipToExtent(const Box& extent, float* row, int n, Span at) {
    if (extent.infinite) return;
    if (at.y < extent.y || at.y >= extent.y + extent.h) {
        std::memset(row, 0, size_t(n) * kPixelBytes);
        return;
    }
    auto column = [&](double edge) { return int(std::clamp(std::ceil(edge - at.x), 0.0, double(n))); };
    int i0 = column(extent.x), i1 = column(extent.x + extent.w);
    if (i0 > 0) std::memset(row, 0, size_t(i0) * kPixelBytes);
    if (i1 < n) std::memset(row + 4 * i1, 0, size_t(n - i1) * kPixelBytes);
}

int runGenerate(VipsRegion* out, void* seq, void*, void* b, gboolean*) {
    auto* d = static_cast<RunStage*>(b);
    auto** in = static_cast<VipsRegion**>(seq);
    const VipsRect& r = out->valid;
    // The other inputs first: one that reads the main input around the tile
    // (a blur) leaves a tile the main input can take.
    int count = 0;
    while (in && in[count]) ++count;
    for (int i = count - 1; i >= 0; --i)
        if (vips_region_prepare(in[i], const_cast<VipsRect*>(&r))) return -1;
    std::vector<const float*> others;
    for (int y = r.top; y < r.top + r.height; ++y) {
        auto* row = reinterpret_cast<float*>(VIPS_REGION_ADDR(out, r.left, y));
        if (d->hasMain)
            std::memcpy(row, VIPS_REGION_ADDR(in[0], r.left, y), size_t(r.width) * kPixelBytes);
        else
            std::memset(row, 0, size_t(r.width) * kPixelBytes);
        Span at{double(d->at.x + r.left) + 0.5, double(d->at.top() - y) - 0.5};
        // Consecutive straight-colour steps share one conversion; clipping
        // gives transparent in either form.
        bool straight = false;
        for (size_t s = 0; s < d->steps.size(); ++s) {
            const Node& step = *d->steps[s];
            others.clear();
            for (int k : d->others[s]) others.push_back(reinterpret_cast<const float*>(VIPS_REGION_ADDR(in[k], r.left, y)));
            if (bool wants = bool(step.straight); wants != straight) {
                wants ? unpremultiplyRow(row, r.width) : premultiplyRow(row, r.width);
                straight = wants;
            }
            (straight ? step.straight : step.pixel)(row, others.data(), r.width, at);
            clipToExtent(step.extent, row, r.width, at);
        }
        if (straight) premultiplyRow(row, r.width);
    }
    return 0;
}

// ---------------------------------------------------------------- neighbourhoods

struct WindowStage {
    NodeRef node;
    VRef input;  // covers the output grown by the radius
    Span origin; // centre of the output's first pixel
};

int windowGenerate(VipsRegion* out, void* seq, void*, void* b, gboolean*) {
    auto* d = static_cast<WindowStage*>(b);
    auto* in = static_cast<VipsRegion*>(seq);
    const VipsRect& r = out->valid;
    int k = d->node->radius;
    VipsRect need = {r.left, r.top, r.width + 2 * k, r.height + 2 * k};
    if (vips_region_prepare(in, &need)) return -1;
    ptrdiff_t stride = ptrdiff_t(VIPS_REGION_LSKIP(in) / sizeof(float));
    for (int y = r.top; y < r.top + r.height; ++y) {
        auto* centre = reinterpret_cast<const float*>(VIPS_REGION_ADDR(in, r.left + k, y + k));
        auto* row = reinterpret_cast<float*>(VIPS_REGION_ADDR(out, r.left, y));
        d->node->window(centre, stride, row, r.width, Span{d->origin.x + r.left, d->origin.y - y});
    }
    return 0;
}

// ---------------------------------------------------------------- affine maps

// Bilinear sampling between pixel centres; samples outside the input are
// transparent. Input raster coordinates of output pixel (i, j)'s centre:
// x0 + i * xi + j * xj and y0 + i * yi + j * yj (both rasters top row first).
struct AffineStage {
    VRef input;
    int width = 0, height = 0;  // of the input
    double x0 = 0, xi = 0, xj = 0, y0 = 0, yi = 0, yj = 0;
};

// The input rectangle that the samples of output rectangle r read, limited
// to the input.
VipsRect reach(const AffineStage& d, const VipsRect& r) {
    double lowX = INFINITY, highX = -INFINITY, lowY = INFINITY, highY = -INFINITY;
    for (int i : {r.left, r.left + r.width - 1})
        for (int j : {r.top, r.top + r.height - 1}) {
            double x = d.x0 + i * d.xi + j * d.xj, y = d.y0 + i * d.yi + j * d.yj;
            lowX = std::min(lowX, x), highX = std::max(highX, x), lowY = std::min(lowY, y), highY = std::max(highY, y);
        }
    auto limit = [](double v, int n) { return int(std::clamp(v, -1.0, double(n))); };
    int left = limit(std::floor(lowX), d.width), right = limit(std::floor(highX) + 1, d.width);
    int top = limit(std::floor(lowY), d.height), bottom = limit(std::floor(highY) + 1, d.height);
    VipsRect need{left, top, right - left + 1, bottom - top + 1}, whole{0, 0, d.width, d.height};
    vips_rect_intersectrect(&need, &whole, &need);
    return need;
}

// One output pixel from the four input pixels around (x, y) in `in` (over `need`).
void sample(const VipsRegion* in, const VipsRect& need, double x, double y, float* out) {
    static const float kClear[4] = {0, 0, 0, 0};
    double fx = std::floor(x), fy = std::floor(y);
    float ax = float(x - fx), ay = float(y - fy);
    auto tap = [&](double px, double py) -> const float* {
        if (px < need.left || py < need.top || px >= need.left + need.width || py >= need.top + need.height)
            return kClear;
        return reinterpret_cast<const float*>(VIPS_REGION_ADDR(in, int(px), int(py)));
    };
    const float *a = tap(fx, fy), *b = tap(fx + 1, fy), *c = tap(fx, fy + 1), *e = tap(fx + 1, fy + 1);
    for (int k = 0; k < 4; ++k) {
        float upper = a[k] + ax * (b[k] - a[k]), lower = c[k] + ax * (e[k] - c[k]);
        out[k] = upper + ay * (lower - upper);
    }
}

int affineGenerate(VipsRegion* out, void* seq, void*, void* b, gboolean*) {
    auto* d = static_cast<AffineStage*>(b);
    auto* in = static_cast<VipsRegion*>(seq);
    const VipsRect& r = out->valid;
    VipsRect need = reach(*d, r);
    if (vips_rect_isempty(&need)) {
        vips_region_black(out);
        return 0;
    }
    if (vips_region_prepare(in, &need)) return -1;
    // Samples with all four pixels inside `need` (x, y >= 0: truncation is floor).
    const double innerX = need.left + need.width - 1, innerY = need.top + need.height - 1;
    const auto* base = reinterpret_cast<const float*>(VIPS_REGION_ADDR(in, need.left, need.top));
    const ptrdiff_t stride = ptrdiff_t(VIPS_REGION_LSKIP(in) / sizeof(float));
    for (int j = r.top; j < r.top + r.height; ++j) {
        auto* row = reinterpret_cast<float*>(VIPS_REGION_ADDR(out, r.left, j));
        for (int i = 0; i < r.width; ++i) {
            int at = r.left + i;
            double x = d->x0 + at * d->xi + j * d->xj, y = d->y0 + at * d->yi + j * d->yj;
            float* px = row + 4 * i;
            if (!(x >= need.left && y >= need.top && x < innerX && y < innerY)) {
                sample(in, need, x, y, px);
                continue;
            }
            int ix = int(x), iy = int(y);
            float ax = float(x - ix), ay = float(y - iy);
            const float* a = base + (iy - need.top) * stride + 4 * (ix - need.left);
            const float* c = a + stride;
            float o[4];  // whole pixels at a time, in vector registers
            for (int k = 0; k < 4; ++k) {
                float upper = a[k] + ax * (a[k + 4] - a[k]), lower = c[k] + ax * (c[k + 4] - c[k]);
                o[k] = upper + ay * (lower - upper);
            }
            std::memcpy(px, o, sizeof o);
        }
    }
    return 0;
}

// ---------------------------------------------------------------- separable convolutions

// out(x, y) = sum over i, j of w[i] w[j] in(x + i - k, y + j - k): each input
// row the tile reads is filtered along x into a buffer of the thread's own,
// then the buffer's columns down into the tile.
struct SeparableStage {
    VRef input;  // covers the output grown by k on every side
    std::vector<float> taps;
    int k = 0;
};

// P pixels of sums: out[c] = the sum over taps t of taps[t] * in[t * step + c]
// for c < 4 P, in tap order. The sums stay in registers, P chains of
// additions that do not wait on each other.
template <int P>
void tapSums(const std::vector<float>& taps, const float* in, size_t step, float* out) {
    __m128 sum[P];
#pragma GCC unroll 8
    for (int c = 0; c < P; ++c) sum[c] = _mm_setzero_ps();
    for (size_t t = 0; t < taps.size(); ++t) {
        const __m128 w = _mm_set1_ps(taps[t]);
        const float* row = in + t * step;
#pragma GCC unroll 8
        for (int c = 0; c < P; ++c) sum[c] = _mm_add_ps(sum[c], _mm_mul_ps(w, _mm_loadu_ps(row + 4 * c)));
    }
#pragma GCC unroll 8
    for (int c = 0; c < P; ++c) _mm_storeu_ps(out + 4 * c, sum[c]);
}

// n pixels of sums, the pixels `step` floats apart from one tap to the next.
void tapRow(const std::vector<float>& taps, const float* in, size_t step, float* out, int n) {
    int x = 0;
    for (; x + 8 <= n; x += 8) tapSums<8>(taps, in + 4 * x, step, out + 4 * x);
    for (; x < n; ++x) tapSums<1>(taps, in + 4 * x, step, out + 4 * x);
}

int separableGenerate(VipsRegion* out, void* seq, void*, void* b, gboolean*) {
    auto* d = static_cast<SeparableStage*>(b);
    auto* in = static_cast<VipsRegion*>(seq);
    const VipsRect& r = out->valid;
    VipsRect need = {r.left, r.top, r.width + 2 * d->k, r.height + 2 * d->k};
    if (vips_region_prepare(in, &need)) return -1;
    const size_t rowFloats = size_t(r.width) * 4;
    thread_local std::vector<float> rows;
    rows.resize(rowFloats * size_t(need.height));
    for (int y = 0; y < need.height; ++y)
        tapRow(d->taps, reinterpret_cast<const float*>(VIPS_REGION_ADDR(in, r.left, r.top + y)), 4,
               rows.data() + size_t(y) * rowFloats, r.width);
    for (int y = 0; y < r.height; ++y)
        tapRow(d->taps, rows.data() + size_t(y) * rowFloats, rowFloats,
               reinterpret_cast<float*>(VIPS_REGION_ADDR(out, r.left, r.top + y)), r.width);
    return 0;
}

} // namespace

// ---------------------------------------------------------------- the pipeline

Pipeline::Pipeline(CGColorSpaceRef working) : mWorking(working) { startVips(); }

Pipeline::~Pipeline() = default;

void Pipeline::countReaders(const Node* node) {
    for (const NodeRef& in : node->inputs)
        if (++mReaders[in.get()] == 1) countReaders(in.get());
}

bool Pipeline::shared(const Node* node) const {
    auto it = mReaders.find(node);
    return it != mReaders.end() && it->second > 1;
}

VRef Pipeline::lower(const NodeRef& node, const Pixels& want) {
    if (want.empty()) return {};
    if (mReaders.empty()) countReaders(node.get());
    Pixels at = covering(node->extent, want);
    if (at.empty() || node->kind == Node::Kind::Empty) return transparent(want);
    if (!shared(node.get())) return align(produce(node, at), at, want);
    VRef& made = mMade[{node.get(), at.x, at.y, at.w, at.h}];
    if (!made) made = produce(node, at);
    if (!made) return {};
    g_object_ref(made.get());
    return align(VRef(made.get()), at, want);
}

VRef Pipeline::produce(const NodeRef& node, const Pixels& at) {
    switch (node->kind) {
    case Node::Kind::Source: {
        Pixels whole{0, 0, long(CGImageGetWidth(node->source)), long(CGImageGetHeight(node->source))};
        return align(source(node), whole, at);
    }
    case Node::Kind::Constant: {
        VRef black = transparent(at);
        if (!black) return {};
        double zero[4] = {0, 0, 0, 0}, colour[4];
        for (int i = 0; i < 4; ++i) colour[i] = node->colour[size_t(i)];
        VipsImage* out = nullptr;
        if (vips_linear(black.get(), &out, zero, colour, 4, nullptr)) return {};
        return VRef(out);
    }
    case Node::Kind::Pixel: return run(node, at);
    case Node::Kind::Affine: return affine(*node, at);
    case Node::Kind::Crop: return lower(node->inputs[0], at);
    case Node::Kind::Convolve: return convolve(*node, at);
    case Node::Kind::Window: return window(node, at);
    case Node::Kind::Empty: break;
    }
    return transparent(at);
}

VRef Pipeline::source(const NodeRef& node) {
    auto* d = new SourceStage{node, mWorking ? colourTransform(CGImageGetColorSpace(node->source), mWorking) : nullptr};
    Pixels whole{0, 0, long(CGImageGetWidth(node->source)), long(CGImageGetHeight(node->source))};
    VipsImage* out = newStage(whole, nullptr);
    if (!out) {
        delete d;
        return {};
    }
    attach(out, d);
    if (vips_image_generate(out, nullptr, sourceGenerate, nullptr, d, nullptr)) {
        g_object_unref(out);
        return {};
    }
    return VRef(out);
}

VRef Pipeline::run(const NodeRef& last, const Pixels& at) {
    auto* d = new RunStage;
    d->last = last;
    d->at = at;
    for (const Node* n = last.get();;) {
        d->steps.insert(d->steps.begin(), n);
        if (n->generator || n->inputs.empty() || n->inputs[0]->kind != Node::Kind::Pixel || shared(n->inputs[0].get()))
            break;
        n = n->inputs[0].get();
    }
    const Node* first = d->steps.front();
    d->hasMain = !first->generator;
    bool failed = false;
    if (d->hasMain) d->inputs.push_back(lower(first->inputs[0], at));
    for (const Node* step : d->steps) {
        std::vector<int> mine;
        for (size_t i = step->generator ? 0 : 1; i < step->inputs.size(); ++i) {
            mine.push_back(int(d->inputs.size()));
            d->inputs.push_back(lower(step->inputs[i], at));
        }
        d->others.push_back(std::move(mine));
    }
    for (auto& in : d->inputs) {
        failed = failed || !in;
        d->array.push_back(in.get());
    }
    d->array.push_back(nullptr);
    bool any = d->array.size() > 1;
    VipsImage* out = failed ? nullptr : newStage(at, any ? d->array.data() : nullptr);
    if (!out) {
        delete d;
        return {};
    }
    attach(out, d);
    if (vips_image_generate(out, any ? vips_start_many : nullptr, runGenerate, any ? vips_stop_many : nullptr,
                            any ? d->array.data() : nullptr, d)) {
        g_object_unref(out);
        return {};
    }
    return VRef(out);
}

namespace {
// The vips turn of a quarter turn that moves pixel centres onto pixel
// centres (a turn by ninety degrees or a multiple, whole-pixel shift), with
// `rounded` the exact map; false for any other. Maps are made in CGFloat, so
// a turn's cosine misses 0 by up to half a float step of its angle: a map
// that moves every pixel of the input's extent within a thousandth of a
// pixel of the exact one's place is that turn (an infinite extent: each
// number within a millionth).
bool quarterTurn(const std::array<double, 6>& m, const Box& extent, std::array<double, 6>& rounded, VipsAngle& angle) {
    std::array<double, 6> e;
    for (size_t i = 0; i < 6; ++i) {
        rounded[i] = std::round(m[i]);
        e[i] = m[i] - rounded[i];
        if (!(std::fabs(e[i]) <= (extent.infinite ? 1e-6 : 0.5))) return false;
    }
    if (!extent.infinite)
        for (double x : {extent.x, extent.x + extent.w})
            for (double y : {extent.y, extent.y + extent.h})
                if (!(std::fabs(e[0] * x + e[2] * y + e[4]) <= 1e-3 && std::fabs(e[1] * x + e[3] * y + e[5]) <= 1e-3))
                    return false;
    const double a = rounded[0], b = rounded[1], c = rounded[2], d = rounded[3];
    // y up here, y down in vips: a turn to the left is a turn to the right there.
    if (a == 1 && b == 0 && c == 0 && d == 1) angle = VIPS_ANGLE_D0;
    else if (a == 0 && b == 1 && c == -1 && d == 0) angle = VIPS_ANGLE_D270;
    else if (a == -1 && b == 0 && c == 0 && d == -1) angle = VIPS_ANGLE_D180;
    else if (a == 0 && b == -1 && c == 1 && d == 0) angle = VIPS_ANGLE_D90;
    else return false;
    return true;
}

// The pixels a whole quarter turn m moves onto `at`.
Pixels turnedFrom(const std::array<double, 6>& m, const Pixels& at) {
    std::array<double, 6> inv{m[0], m[2], m[1], m[3], 0, 0};  // the inverse of a turn is its transpose
    inv[4] = -(inv[0] * m[4] + inv[2] * m[5]);
    inv[5] = -(inv[1] * m[4] + inv[3] * m[5]);
    return covering(transformBox({double(at.x), double(at.y), double(at.w), double(at.h), false}, inv), kWorld);
}

bool contains(const Pixels& outer, const Pixels& inner) {
    return outer.x <= inner.x && outer.y <= inner.y && outer.x + outer.w >= inner.x + inner.w &&
           outer.top() >= inner.top();
}
} // namespace

// Whole quarter turns and shifts move pixels without interpolating (the same
// values bilinear interpolation gives there).
VRef Pipeline::turn(const Node& node, const std::array<double, 6>& m, VipsAngle angle, const Pixels& at) {
    Pixels want = turnedFrom(m, at);
    if (want.empty()) return transparent(at);
    VRef in = lower(node.inputs[0], want);
    if (!in || angle == VIPS_ANGLE_D0) return align(std::move(in), Pixels{want.x + long(m[4]), want.y + long(m[5]), want.w, want.h}, at);
    VipsImage* out = nullptr;
    if (vips_rot(in.get(), &out, angle, nullptr)) return {};
    Pixels moved = covering(transformBox({double(want.x), double(want.y), double(want.w), double(want.h), false}, m),
                            kWorld);
    return align(VRef(out), moved, at);
}

// The centre of the unturned pixel in column x, row y of `from` goes by m to
// (m0 cx + m2 cy + m4, m1 cx + m3 cy + m5), cx = from.x + x + 0.5 and
// cy = from.top() - y - 0.5, the centre of a pixel of `want`.
VRef Pipeline::lowerForWriting(const NodeRef& node, const Pixels& want, Placement& place) {
    place = Placement{};
    std::array<double, 6> m;
    VipsAngle angle;
    if (want.empty() || node->kind != Node::Kind::Affine ||
        !quarterTurn(node->matrix, node->inputs[0]->extent, m, angle) || angle == VIPS_ANGLE_D0)
        return lower(node, want);
    Pixels from = turnedFrom(m, want);
    Pixels moved = covering(transformBox({double(from.x), double(from.y), double(from.w), double(from.h), false}, m),
                            kWorld);
    if (from.empty() || !contains(moved, want)) return lower(node, want);
    if (mReaders.empty()) countReaders(node.get());
    const double cx = double(from.x) + 0.5, cy = double(from.top()) - 0.5;
    place.xx = long(m[0]), place.xy = long(-m[2]), place.yx = long(-m[1]), place.yy = long(m[3]);
    place.x0 = std::lround(m[0] * cx + m[2] * cy + m[4] - 0.5 - double(want.x));
    place.y0 = std::lround(double(want.top()) - 0.5 - (m[1] * cx + m[3] * cy + m[5]));
    return lower(node->inputs[0], from);
}

VRef Pipeline::affine(const Node& node, const Pixels& at) {
    const auto& m = node.matrix;
    std::array<double, 6> exact;
    VipsAngle angle;
    if (quarterTurn(m, node.inputs[0]->extent, exact, angle)) return turn(node, exact, angle, at);
    double det = m[0] * m[3] - m[1] * m[2];
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) return transparent(at);
    std::array<double, 6> inv{m[3] / det, -m[1] / det, -m[2] / det, m[0] / det, 0, 0};
    inv[4] = -(inv[0] * m[4] + inv[2] * m[5]);
    inv[5] = -(inv[1] * m[4] + inv[3] * m[5]);
    Box back = transformBox({double(at.x), double(at.y), double(at.w), double(at.h), false}, inv).grow(1);
    Pixels want = covering(back, kWorld);
    if (want.empty()) return transparent(at);
    VRef in = lower(node.inputs[0], want);
    if (!in) return {};
    // Pixel i has its centre at i + 0.5 from its rectangle's corner; rows
    // run down from the top.
    auto* d = new AffineStage{std::move(in), int(want.w), int(want.h)};
    d->xi = inv[0], d->xj = -inv[2], d->yi = -inv[1], d->yj = inv[3];
    double X = double(at.x) + 0.5, Y = double(at.top()) - 0.5;
    d->x0 = inv[0] * X + inv[2] * Y + inv[4] - double(want.x) - 0.5;
    d->y0 = double(want.top()) - (inv[1] * X + inv[3] * Y + inv[5]) - 0.5;
    return oneInputStage(d, at, affineGenerate);
}

VRef Pipeline::convolve(const Node& node, const Pixels& at) {
    long k = node.maskWidth / 2;
    VRef in = lower(node.inputs[0], at.grow(k));
    if (!in) return {};
    if (node.separable) return separable(std::move(in), node, at);
    VRef mask(vips_image_new_matrix_from_array(node.maskWidth, node.maskWidth, node.mask.data(), int(node.mask.size())));
    if (!mask) return {};
    VipsImage* blurred = nullptr;
    if (vips_conv(in.get(), &blurred, mask.get(), "precision", VIPS_PRECISION_FLOAT, nullptr)) return {};
    VRef whole(blurred);
    VipsImage* out = nullptr;
    if (vips_extract_area(whole.get(), &out, int(k), int(k), int(at.w), int(at.h), nullptr)) return {};
    return VRef(out);
}

VRef Pipeline::separable(VRef in, const Node& node, const Pixels& at) {
    auto* d = new SeparableStage{std::move(in), std::vector<float>(node.mask.begin(), node.mask.end()), node.maskWidth / 2};
    return oneInputStage(d, at, separableGenerate);
}

VRef Pipeline::window(const NodeRef& node, const Pixels& at) {
    auto* d = new WindowStage{node, lower(node->inputs[0], at.grow(node->radius)),
                              Span{double(at.x) + 0.5, double(at.top()) - 0.5}};
    return oneInputStage(d, at, windowGenerate);
}

} // namespace kr::ci
