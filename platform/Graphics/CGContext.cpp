// Drawing contexts on cairo: bitmap, PDF and layer contexts, the graphics
// state, and the drawing pipeline that applies alpha, blend mode and shadow.
#include "platform/Graphics/CGInternal.h"

#include <cairo-pdf.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>

namespace {

using DrawFn = std::function<void(cairo_t*)>;

cairo_matrix_t toCairo(const CGAffineTransform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    return m;
}

bool invertible(const cairo_matrix_t& m) {
    double det = m.xx * m.yy - m.xy * m.yx;
    return det != 0 && std::isfinite(det);
}

void initPaint(KRPaint& p) {
    p.space = KRHold<CGColorSpace>();
    p.pattern = KRHold<CGPattern>();
    p.rgba[0] = p.rgba[1] = p.rgba[2] = 0;
    p.rgba[3] = 1;
}

// Maps an operation code; `manual` is set for the one cairo lacks.
cairo_operator_t cairoOperator(int code, bool* manual) {
    *manual = false;
    switch (code) {
    case kKRCompositeClear: return CAIRO_OPERATOR_CLEAR;
    case kKRCompositeCopy: return CAIRO_OPERATOR_SOURCE;
    case kKRCompositeSourceIn: return CAIRO_OPERATOR_IN;
    case kKRCompositeSourceOut: return CAIRO_OPERATOR_OUT;
    case kKRCompositeSourceAtop: return CAIRO_OPERATOR_ATOP;
    case kKRCompositeDestinationOver: return CAIRO_OPERATOR_DEST_OVER;
    case kKRCompositeDestinationIn: return CAIRO_OPERATOR_DEST_IN;
    case kKRCompositeDestinationOut: return CAIRO_OPERATOR_DEST_OUT;
    case kKRCompositeDestinationAtop: return CAIRO_OPERATOR_DEST_ATOP;
    case kKRCompositeXOR: return CAIRO_OPERATOR_XOR;
    case kKRCompositePlusDarker: *manual = true; return CAIRO_OPERATOR_OVER;
    case kKRCompositePlusLighter: return CAIRO_OPERATOR_ADD;
    case kKRCompositeMultiply: return CAIRO_OPERATOR_MULTIPLY;
    case kKRCompositeScreen: return CAIRO_OPERATOR_SCREEN;
    case kKRCompositeOverlay: return CAIRO_OPERATOR_OVERLAY;
    case kKRCompositeDarken: return CAIRO_OPERATOR_DARKEN;
    case kKRCompositeLighten: return CAIRO_OPERATOR_LIGHTEN;
    case kKRCompositeColorDodge: return CAIRO_OPERATOR_COLOR_DODGE;
    case kKRCompositeColorBurn: return CAIRO_OPERATOR_COLOR_BURN;
    case kKRCompositeSoftLight: return CAIRO_OPERATOR_SOFT_LIGHT;
    case kKRCompositeHardLight: return CAIRO_OPERATOR_HARD_LIGHT;
    case kKRCompositeDifference: return CAIRO_OPERATOR_DIFFERENCE;
    case kKRCompositeExclusion: return CAIRO_OPERATOR_EXCLUSION;
    case kKRCompositeHue: return CAIRO_OPERATOR_HSL_HUE;
    case kKRCompositeSaturation: return CAIRO_OPERATOR_HSL_SATURATION;
    case kKRCompositeColor: return CAIRO_OPERATOR_HSL_COLOR;
    case kKRCompositeLuminosity: return CAIRO_OPERATOR_HSL_LUMINOSITY;
    default: return CAIRO_OPERATOR_OVER;
    }
}

struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// Whole device pixels from a device coordinate. Coordinates are cut at half a
// billion pixels either way (a PDF page may be any size; a box's width must
// still fit an int); one that is not a number is 0.
constexpr double kPixelLimit = double(1 << 29);
int pixelOf(double v) { return std::isnan(v) ? 0 : int(std::clamp(v, -kPixelLimit, kPixelLimit)); }
int pixelFloor(double v) { return pixelOf(std::floor(v)); }
int pixelCeil(double v) { return pixelOf(std::ceil(v)); }
int pixelRound(double v) { return pixelOf(std::round(v)); }

// The device-space bounds of a user-space rect (its four corners mapped
// through the current transform).
struct DeviceBounds {
    double minX = 1e30, minY = 1e30, maxX = -1e30, maxY = -1e30;
};

DeviceBounds deviceBounds(CGContext* c, double x0, double y0, double x1, double y1) {
    double xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
    DeviceBounds d;
    for (int i = 0; i < 4; ++i) {
        double x = xs[i], y = ys[i];
        cairo_user_to_device(c->cr, &x, &y);
        d.minX = std::min(d.minX, x), d.maxX = std::max(d.maxX, x);
        d.minY = std::min(d.minY, y), d.maxY = std::max(d.maxY, y);
    }
    return d;
}

// The clip's extents in device pixels, within the drawing surface.
Box deviceClipBox(CGContext* c) {
    double x0, y0, x1, y1;
    cairo_clip_extents(c->cr, &x0, &y0, &x1, &y1);
    DeviceBounds d = deviceBounds(c, x0, y0, x1, y1);
    Box b;
    b.x0 = std::max(pixelFloor(d.minX), 0);
    b.y0 = std::max(pixelFloor(d.minY), 0);
    b.x1 = std::min(pixelCeil(d.maxX), pixelCeil(c->deviceWidth));
    b.y1 = std::min(pixelCeil(d.maxY), pixelCeil(c->deviceHeight));
    return b;
}

void copyLineState(cairo_t* from, cairo_t* to) {
    cairo_set_line_width(to, cairo_get_line_width(from));
    cairo_set_line_cap(to, cairo_get_line_cap(from));
    cairo_set_line_join(to, cairo_get_line_join(from));
    cairo_set_miter_limit(to, cairo_get_miter_limit(from));
    cairo_set_antialias(to, cairo_get_antialias(from));
    cairo_set_tolerance(to, cairo_get_tolerance(from));
    cairo_set_fill_rule(to, cairo_get_fill_rule(from));
    int n = cairo_get_dash_count(from);
    if (n > 0) {
        std::vector<double> dashes(n);
        double offset = 0;
        cairo_get_dash(from, dashes.data(), &offset);
        cairo_set_dash(to, dashes.data(), n, offset);
    }
}

// Renders `fn` into a new ARGB surface covering `box` of device space. Its
// pixel (0, 0) is the box's corner, and it carries no device offset: callers
// place it at the corner themselves (an offset left on the surface would move
// it by the corner a second time when it serves as a source).
cairo_surface_t* renderToImage(CGContext* c, const Box& box, const DrawFn& fn) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, box.width(), box.height());
    cairo_surface_set_device_offset(s, -box.x0, -box.y0);
    cairo_t* cs = cairo_create(s);
    cairo_matrix_t m;
    cairo_get_matrix(c->cr, &m);
    cairo_set_matrix(cs, &m);
    copyLineState(c->cr, cs);
    fn(cs);
    cairo_destroy(cs);
    cairo_surface_flush(s);
    cairo_surface_set_device_offset(s, 0, 0);
    return s;
}

// The rounded mean of a box's sum of 8-bit values, (sum + d / 2) / d, by a
// multiplication: with m = ceil(2^40 / d) it is exact for every sum below
// 256 d while d < 65536 (a wider box divides).
struct BoxMean {
    explicit BoxMean(int d) : d(d), m(d < 65536 ? ((uint64_t(1) << 40) + uint64_t(d) - 1) / uint64_t(d) : 0) {}
    uint8_t operator()(int sum) const {
        const int n = sum + d / 2;
        return uint8_t(m ? (uint64_t(n) * m) >> 40 : uint64_t(n / d));
    }
    int d;
    uint64_t m;
};

// Gaussian-like blur of an 8-bit alpha plane by three box passes.
void blurAlpha(std::vector<uint8_t>& a, int w, int h, double sigma) {
    if (sigma < 0.3 || w <= 0 || h <= 0) return;
    // Box widths whose three passes approximate the Gaussian.
    double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int radius = std::max(1, int(std::lround((ideal - 1) / 2)));
    std::vector<uint8_t> tmp(a.size());
    std::vector<int> sums(static_cast<size_t>(w));
    int window = 2 * radius + 1;
    const BoxMean mean(window);
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {  // horizontal
            const uint8_t* src = &a[size_t(y) * w];
            uint8_t* dst = &tmp[size_t(y) * w];
            int sum = 0;
            for (int x = -radius; x <= radius; ++x) sum += (x >= 0 && x < w) ? src[x] : 0;
            for (int x = 0; x < w; ++x) {
                dst[x] = mean(sum);
                int add = x + radius + 1, sub = x - radius;
                sum += (add < w ? src[add] : 0) - (sub >= 0 ? src[sub] : 0);
            }
        }
        // Vertical, row after row: each column's running sum kept apart.
        std::fill(sums.begin(), sums.end(), 0);
        for (int y = 0; y <= radius && y < h; ++y)
            for (int x = 0; x < w; ++x) sums[size_t(x)] += tmp[size_t(y) * w + x];
        for (int y = 0; y < h; ++y) {
            uint8_t* dst = &a[size_t(y) * w];
            for (int x = 0; x < w; ++x) dst[x] = mean(sums[size_t(x)]);
            const int add = y + radius + 1, sub = y - radius;
            if (add < h)
                for (int x = 0; x < w; ++x) sums[size_t(x)] += tmp[size_t(add) * w + x];
            if (sub >= 0)
                for (int x = 0; x < w; ++x) sums[size_t(x)] -= tmp[size_t(sub) * w + x];
        }
    }
}

// The shadow of what `fn` draws, painted onto the context. `reach`, when
// given, bounds in device space what `fn` can touch: the shape is made and
// blurred only there (and as far around it as the blur spreads), however
// large the clip.
void paintShadow(CGContext* c, const Box& clip, const DrawFn& fn, cairo_operator_t op, const Box* reach) {
    const KRGState& g = c->gs;
    // Offset and blur live in the default space; take them to device space.
    double dx = c->base.xx * g.shadowOffset.width + c->base.xy * g.shadowOffset.height;
    double dy = c->base.yx * g.shadowOffset.width + c->base.yy * g.shadowOffset.height;
    double sigma = std::max(0.0, double(g.shadowBlur)) / 2;
    int pad = pixelCeil(std::min(3 * sigma, 16384.0)) + 1;
    // The region whose shadow can land inside the clip.
    Box src;
    src.x0 = pixelFloor(clip.x0 - dx) - pad;
    src.y0 = pixelFloor(clip.y0 - dy) - pad;
    src.x1 = pixelCeil(clip.x1 - dx) + pad;
    src.y1 = pixelCeil(clip.y1 - dy) + pad;
    if (reach) {
        src.x0 = std::max(src.x0, reach->x0 - pad), src.y0 = std::max(src.y0, reach->y0 - pad);
        src.x1 = std::min(src.x1, reach->x1 + pad), src.y1 = std::min(src.y1, reach->y1 + pad);
    }
    if (src.empty() || src.width() > 16384 || src.height() > 16384) return;
    cairo_surface_t* shape = renderToImage(c, src, fn);
    int w = src.width(), h = src.height();
    std::vector<uint8_t> alpha(size_t(w) * h);
    const uint8_t* data = cairo_image_surface_get_data(shape);
    int stride = cairo_image_surface_get_stride(shape);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            alpha[size_t(y) * w + x] = uint8_t(reinterpret_cast<const uint32_t*>(data + y * stride)[x] >> 24);
    cairo_surface_destroy(shape);
    blurAlpha(alpha, w, h, sigma);
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    uint8_t* md = cairo_image_surface_get_data(mask);
    int mstride = cairo_image_surface_get_stride(mask);
    for (int y = 0; y < h; ++y) std::memcpy(md + y * mstride, &alpha[size_t(y) * w], w);
    cairo_surface_mark_dirty(mask);
    cairo_save(c->cr);
    cairo_identity_matrix(c->cr);
    cairo_set_operator(c->cr, op);
    cairo_set_source_rgba(c->cr, g.shadowRGBA[0], g.shadowRGBA[1], g.shadowRGBA[2], g.shadowRGBA[3] * g.alpha);
    cairo_mask_surface(c->cr, mask, src.x0 + dx, src.y0 + dy);
    cairo_restore(c->cr);
    cairo_surface_destroy(mask);
}

// The darkening sum (premultiplied): colour max(0, S + D - Sa·Da), alpha as
// source-over; composited with the context's clip.
void paintPlusDarker(CGContext* c, const Box& box, cairo_surface_t* shape, double alpha) {
    cairo_surface_t* target = cairo_get_group_target(c->cr);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) {
        cairo_save(c->cr);
        cairo_identity_matrix(c->cr);
        cairo_set_operator(c->cr, CAIRO_OPERATOR_MULTIPLY);
        cairo_set_source_surface(c->cr, shape, box.x0, box.y0);
        cairo_paint_with_alpha(c->cr, alpha);
        cairo_restore(c->cr);
        return;
    }
    double ox = 0, oy = 0;
    cairo_surface_get_device_offset(target, &ox, &oy);
    cairo_surface_flush(target);
    const uint8_t* td = cairo_image_surface_get_data(target);
    int tstride = cairo_image_surface_get_stride(target);
    int tw = cairo_image_surface_get_width(target), th = cairo_image_surface_get_height(target);
    const uint8_t* sd = cairo_image_surface_get_data(shape);
    int sstride = cairo_image_surface_get_stride(shape);
    cairo_surface_t* result = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, box.width(), box.height());
    uint8_t* rd = cairo_image_surface_get_data(result);
    int rstride = cairo_image_surface_get_stride(result);
    for (int y = 0; y < box.height(); ++y) {
        for (int x = 0; x < box.width(); ++x) {
            int tx = box.x0 + x + int(ox), ty = box.y0 + y + int(oy);
            uint32_t d = (tx >= 0 && ty >= 0 && tx < tw && ty < th)
                             ? reinterpret_cast<const uint32_t*>(td + ty * tstride)[tx]
                             : 0;
            uint32_t s = reinterpret_cast<const uint32_t*>(sd + y * sstride)[x];
            double sc[4], dc[4];
            for (int k = 0; k < 4; ++k) {
                sc[k] = ((s >> (8 * k)) & 0xff) / 255.0 * alpha;
                dc[k] = ((d >> (8 * k)) & 0xff) / 255.0;
            }
            double sa = sc[3], da = dc[3];
            uint32_t out = 0;
            for (int k = 0; k < 3; ++k) {
                double v = std::max(0.0, sc[k] + dc[k] - sa * da);
                out |= uint32_t(std::lround(std::min(v, 1.0) * 255)) << (8 * k);
            }
            out |= uint32_t(std::lround((sa + da - sa * da) * 255)) << 24;
            reinterpret_cast<uint32_t*>(rd + y * rstride)[x] = out;
        }
    }
    cairo_surface_mark_dirty(result);
    cairo_save(c->cr);
    cairo_identity_matrix(c->cr);
    cairo_set_operator(c->cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(c->cr, result, box.x0, box.y0);
    cairo_rectangle(c->cr, box.x0, box.y0, box.width(), box.height());
    cairo_fill(c->cr);
    cairo_restore(c->cr);
    cairo_surface_destroy(result);
}

bool singular(CGContext* c) {
    cairo_matrix_t m;
    cairo_get_matrix(c->cr, &m);
    return !invertible(m);
}

// A device coordinate kept within a point beyond the device's edges (a
// coordinate that is not a number: `otherwise`), so that it converts to int.
double nearDevice(double v, double size, double otherwise) {
    return std::isnan(v) ? otherwise : std::clamp(v, -1.0, size + 1);
}

// The device box of a user-space rect, one pixel larger for antialiasing.
Box userBox(CGContext* c, double x0, double y0, double x1, double y1) {
    DeviceBounds d = deviceBounds(c, x0, y0, x1, y1);
    Box b;
    b.x0 = pixelFloor(nearDevice(d.minX, c->deviceWidth, -1.0)) - 1;
    b.y0 = pixelFloor(nearDevice(d.minY, c->deviceHeight, -1.0)) - 1;
    b.x1 = pixelCeil(nearDevice(d.maxX, c->deviceWidth, c->deviceWidth + 1)) + 1;
    b.y1 = pixelCeil(nearDevice(d.maxY, c->deviceHeight, c->deviceHeight + 1)) + 1;
    return b;
}

// Whether a box from userBox lies wholly inside the device (userBox cuts a
// reach off one point beyond the device's edges; such a box is no bound).
bool withinDevice(const CGContext* c, const Box& b) {
    return b.x0 > -2 && b.y0 > -2 && b.x1 < pixelCeil(c->deviceWidth + 1) + 1 &&
           b.y1 < pixelCeil(c->deviceHeight + 1) + 1;
}

Box intersection(const Box& a, const Box& b) {
    Box r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
    if (r.empty()) r.x1 = r.x0, r.y1 = r.y0;
    return r;
}

bool unbounded(cairo_operator_t op) {
    return op == CAIRO_OPERATOR_IN || op == CAIRO_OPERATOR_OUT || op == CAIRO_OPERATOR_DEST_IN ||
           op == CAIRO_OPERATOR_DEST_ATOP;
}

// Every drawing call goes through here. `reach`, when given, bounds in
// device space what the drawing can touch (used to limit the conversion of
// bitmaps whose layout is not cairo's). `shadowShape`, when given, draws
// the same coverage as `fn` at less cost, for the shadow.
void draw(CGContext* c, const DrawFn& fn, const Box* reach = nullptr, const DrawFn* shadowShape = nullptr) {
    if (!c || !c->canDraw()) return;
    const KRGState& g = c->gs;
    bool manual = false;
    cairo_operator_t op = cairoOperator(g.operation, &manual);
    bool shadow = g.shadow && g.shadowRGBA[3] > 0;
    Box sync = deviceClipBox(c);
    if (reach && !shadow && !unbounded(op)) {
        sync.x0 = std::max(sync.x0, reach->x0), sync.y0 = std::max(sync.y0, reach->y0);
        sync.x1 = std::min(sync.x1, reach->x1), sync.y1 = std::min(sync.y1, reach->y1);
    }
    c->importPixels(sync.x0, sync.y0, sync.x1, sync.y1);
    if (!shadow && !manual && g.alpha >= 1) {
        cairo_set_operator(c->cr, op);
        fn(c->cr);
        cairo_set_operator(c->cr, CAIRO_OPERATOR_OVER);
    } else if (!shadow && !manual) {
        cairo_push_group(c->cr);
        fn(c->cr);
        cairo_pop_group_to_source(c->cr);
        cairo_set_operator(c->cr, op);
        cairo_paint_with_alpha(c->cr, g.alpha);
        cairo_set_operator(c->cr, CAIRO_OPERATOR_OVER);
    } else {
        Box clip = deviceClipBox(c);
        if (!clip.empty()) {
            const cairo_operator_t shadowOp = manual ? CAIRO_OPERATOR_MULTIPLY : op;
            const bool bounds = reach && withinDevice(c, *reach) && !unbounded(shadowOp);
            if (shadow) paintShadow(c, clip, shadowShape ? *shadowShape : fn, shadowOp, bounds ? reach : nullptr);
            // What the drawing touches, rendered on its own: outside it the
            // shape is clear, which leaves a bounded operation's destination
            // as it is.
            const Box area = bounds ? intersection(clip, *reach) : clip;
            cairo_surface_t* shape = renderToImage(c, area, fn);
            if (manual) {
                paintPlusDarker(c, area, shape, g.alpha);
            } else {
                cairo_save(c->cr);
                cairo_identity_matrix(c->cr);
                cairo_set_operator(c->cr, op);
                cairo_set_source_surface(c->cr, shape, area.x0, area.y0);
                if (op == CAIRO_OPERATOR_SOURCE) {
                    // A copy replaces what lies under the shape only: the
                    // rendered shape is its own mask (painting it would
                    // replace the whole clip, clearing it outside the shape).
                    cairo_push_group(c->cr);
                    cairo_set_operator(c->cr, CAIRO_OPERATOR_OVER);
                    cairo_set_source_surface(c->cr, shape, area.x0, area.y0);
                    cairo_paint_with_alpha(c->cr, g.alpha);
                    cairo_pattern_t* coverage = cairo_pop_group(c->cr);
                    cairo_set_operator(c->cr, CAIRO_OPERATOR_SOURCE);
                    cairo_set_source_surface(c->cr, shape, area.x0, area.y0);
                    cairo_mask(c->cr, coverage);
                    cairo_pattern_destroy(coverage);
                } else {
                    cairo_paint_with_alpha(c->cr, g.alpha);
                }
                cairo_restore(c->cr);
            }
            cairo_surface_destroy(shape);
        }
    }
    cairo_new_path(c->cr);
    c->exportPixels(sync.x0, sync.y0, sync.x1, sync.y1);
}

cairo_filter_t imageFilter(const CGContext* c, bool interpolate) {
    switch (c->gs.interpolation) {
    case kCGInterpolationNone: return CAIRO_FILTER_NEAREST;
    case kCGInterpolationLow: return CAIRO_FILTER_BILINEAR;
    // cairo's GOOD filter already averages every source pixel when scaling
    // down; BEST costs some twenty times more for a barely different result.
    case kCGInterpolationHigh: return interpolate ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST;
    default: return interpolate ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST;
    }
}

CGContext* makeContext(CGContext::Kind kind, cairo_surface_t* surface, double w, double h) {
    auto* c = new CGContext;
    c->kind = kind;
    c->surface = surface;
    c->cr = cairo_create(surface);
    c->deviceWidth = w;
    c->deviceHeight = h;
    cairo_matrix_init(&c->base, 1, 0, 0, -1, 0, h);
    c->resetState();
    return c;
}

CGContextRef makeLayerContext(cairo_surface_t* surface, double w, double h) {
    return makeContext(CGContext::Layer, surface, w, h);
}

// The pixels of a tile a step long at the pattern matrix's scale along
// one axis (never fewer than the step's units), within 8192.
int tilePixels(double step, double scale) {
    const double units = std::fabs(step);
    return std::max(1, std::min(pixelCeil(units * std::max(1.0, scale)), std::max(8192, pixelCeil(units))));
}

// A tile of the pattern as a cairo pattern in the context's base space,
// drawn at the pixels its matrix lays it out at, so a cell scaled up keeps
// its detail.
cairo_pattern_t* tilePattern(CGContext* c, CGPattern* p, const double rgba[4]) {
    const CGAffineTransform& pm = p->matrix;
    int tw = tilePixels(p->xStep, std::hypot(pm.a, pm.b)), th = tilePixels(p->yStep, std::hypot(pm.c, pm.d));
    if (tw > 8192 || th > 8192) return nullptr;
    // tile pixels a pattern unit, so that the tile repeats exactly at the step
    const double kx = std::fabs(p->xStep) > 0 ? tw / std::fabs(p->xStep) : 1;
    const double ky = std::fabs(p->yStep) > 0 ? th / std::fabs(p->yStep) : 1;
    cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, tw, th);
    CGContext* tc = makeLayerContext(tile, tw, th);
    CGContextScaleCTM(tc, kx, ky);
    CGContextTranslateCTM(tc, -p->bounds.origin.x, -p->bounds.origin.y);
    p->callbacks.drawPattern(p->info, tc);
    cairo_surface_flush(tile);
    // An uncoloured pattern takes its colour from the fill (its cell only
    // gives the coverage); a coloured one may be made translucent.
    bool recolour = !p->colored || rgba[3] < 1;
    if (recolour) {
        uint8_t* d = cairo_image_surface_get_data(tile);
        int stride = cairo_image_surface_get_stride(tile);
        for (int y = 0; y < th; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(d + y * stride);
            for (int x = 0; x < tw; ++x) {
                uint32_t px = row[x];
                double a = (px >> 24) / 255.0;
                double f[4];
                if (p->colored) {
                    for (int k = 0; k < 4; ++k) f[k] = ((px >> (8 * k)) & 0xff) / 255.0 * rgba[3];
                } else {
                    double ca = a * rgba[3];
                    f[3] = ca, f[2] = rgba[0] * ca, f[1] = rgba[1] * ca, f[0] = rgba[2] * ca;
                }
                uint32_t out = 0;
                for (int k = 0; k < 4; ++k) out |= uint32_t(std::lround(std::clamp(f[k], 0.0, 1.0) * 255)) << (8 * k);
                row[x] = out;
            }
        }
        cairo_surface_mark_dirty(tile);
    }
    cairo_pattern_t* pat = cairo_pattern_create_for_surface(tile);
    krRelease(tc);
    cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
    // base point -> minus phase -> pattern space -> tile pixel
    cairo_matrix_t phase, inv = toCairo(p->matrix), flip, tmp, m;
    cairo_matrix_init_translate(&phase, -c->gs.patternPhase.width, -c->gs.patternPhase.height);
    if (cairo_matrix_invert(&inv) != CAIRO_STATUS_SUCCESS) cairo_matrix_init_identity(&inv);
    cairo_matrix_init(&flip, kx, 0, 0, -ky, -kx * p->bounds.origin.x, th + ky * p->bounds.origin.y);
    cairo_matrix_multiply(&tmp, &phase, &inv);
    cairo_matrix_multiply(&m, &tmp, &flip);
    cairo_pattern_set_matrix(pat, &m);
    return pat;
}

void setSource(CGContext* c, cairo_t* cr, const KRPaint& paint) {
    if (paint.pattern) {
        cairo_pattern_t* pat = tilePattern(c, paint.pattern.get(), paint.rgba);
        if (pat) {
            cairo_matrix_t m;
            cairo_get_matrix(cr, &m);
            cairo_set_matrix(cr, &c->base);
            cairo_set_source(cr, pat);
            cairo_set_matrix(cr, &m);
            cairo_pattern_destroy(pat);
            return;
        }
    }
    cairo_set_source_rgba(cr, paint.rgba[0], paint.rgba[1], paint.rgba[2], paint.rgba[3]);
}

void setPaintColor(KRPaint& paint, CGColorSpace* space, const CGFloat* comps) {
    paint.pattern = KRHold<CGPattern>();
    paint.space = KRHold<CGColorSpace>::retain(space);
    krDeviceRGBA(space, comps, paint.rgba);
}

void drawCurrentPath(CGContext* c, CGPathDrawingMode mode) {
    if (!c || !c->cr) return;
    if (!c->canDraw() || singular(c)) {
        cairo_new_path(c->cr);
        return;
    }
    bool fill = mode != kCGPathStroke, stroke = mode == kCGPathStroke || mode == kCGPathFillStroke ||
                                                mode == kCGPathEOFillStroke;
    double ex0, ey0, ex1, ey1;
    if (stroke)
        cairo_stroke_extents(c->cr, &ex0, &ey0, &ex1, &ey1);
    else
        cairo_fill_extents(c->cr, &ex0, &ey0, &ex1, &ey1);
    if (stroke && fill) {
        double fx0, fy0, fx1, fy1;
        cairo_fill_extents(c->cr, &fx0, &fy0, &fx1, &fy1);
        ex0 = std::min(ex0, fx0), ey0 = std::min(ey0, fy0), ex1 = std::max(ex1, fx1), ey1 = std::max(ey1, fy1);
    }
    Box reach = userBox(c, ex0, ey0, ex1, ey1);
    cairo_path_t* path = cairo_copy_path(c->cr);
    cairo_new_path(c->cr);
    bool eo = mode == kCGPathEOFill || mode == kCGPathEOFillStroke;
    KRPaint fillPaint = c->gs.fill, strokePaint = c->gs.stroke;
    draw(c, [&](cairo_t* cr) {
        cairo_new_path(cr);
        cairo_append_path(cr, path);
        if (fill) {
            cairo_set_fill_rule(cr, eo ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
            setSource(c, cr, fillPaint);
            if (stroke)
                cairo_fill_preserve(cr);
            else
                cairo_fill(cr);
        }
        if (stroke) {
            setSource(c, cr, strokePaint);
            cairo_stroke(cr);
        }
    }, &reach);
    cairo_path_destroy(path);
}

} // namespace

// ---------------------------------------------------------------- context object

CGContext::~CGContext() {
    if (kind == PDF && !closed && surface) {
        if (inPage) cairo_show_page(cr);
        cairo_surface_finish(surface);
    }
    releasePagePictures();
    if (pixmanPixels) pixman_image_unref(pixmanPixels);
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
}

void CGContext::releasePagePictures() {
    for (cairo_surface_t* s : pagePictures) cairo_surface_destroy(s);
    pagePictures.clear();
}

void CGContext::resetState() {
    gs = KRGState();
    initPaint(gs.fill);
    initPaint(gs.stroke);
    saved.clear();
    layers.clear();
    if (!cr) return;
    cairo_reset_clip(cr);
    cairo_new_path(cr);
    cairo_set_matrix(cr, &base);
    cairo_set_line_width(cr, 1);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, 10);
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_set_tolerance(cr, 0.1);
}

void CGContext::importPixels(int x0, int y0, int x1, int y1) {
    if (kind != Bitmap) return;
    if (direct) {
        cairo_surface_mark_dirty(surface);
        return;
    }
    if (!exposed) return;  // nobody else wrote them: the cairo pixels are current
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, int(width)), y1 = std::min(y1, int(height));
    if (x1 <= x0 || y1 <= y0) return;
    cairo_surface_flush(surface);
    size_t bpp = layout.bitsPerPixel / 8;
    for (int y = y0; y < y1; ++y)
        krReadRow(layout, data + size_t(y) * bytesPerRow + size_t(x0) * bpp, &work[size_t(y) * width + size_t(x0)],
                  size_t(x1 - x0));
    cairo_surface_mark_dirty_rectangle(surface, x0, y0, x1 - x0, y1 - y0);
}

void CGContext::exportPixels(int x0, int y0, int x1, int y1) {
    if (kind != Bitmap) return;
    cairo_surface_flush(surface);
    if (direct) return;
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, int(width)), y1 = std::min(y1, int(height));
    if (x1 <= x0 || y1 <= y0) return;  // wholly outside the bitmap
    if (!exposed) {
        if (pendingX1 <= pendingX0 || pendingY1 <= pendingY0) {
            pendingX0 = x0, pendingY0 = y0, pendingX1 = x1, pendingY1 = y1;
        } else {
            pendingX0 = std::min(pendingX0, x0), pendingY0 = std::min(pendingY0, y0);
            pendingX1 = std::max(pendingX1, x1), pendingY1 = std::max(pendingY1, y1);
        }
        return;
    }
    size_t bpp = layout.bitsPerPixel / 8;
    for (int y = y0; y < y1; ++y)
        krWriteRow(layout, &work[size_t(y) * width + size_t(x0)], data + size_t(y) * bytesPerRow + size_t(x0) * bpp,
                   size_t(x1 - x0));
}

void CGContext::keepPixelsAlone() {
    if (!ownData || ownData.use_count() == 1) return;
    ownData = std::make_shared<KRPixelBytes>(*ownData);
    data = ownData->data();
}

void CGContext::flushPixels() {
    if (kind != Bitmap || direct || pendingX1 <= pendingX0 || pendingY1 <= pendingY0) return;
    keepPixelsAlone();
    const int x0 = pendingX0, y0 = pendingY0, x1 = pendingX1, y1 = pendingY1;
    pendingX0 = pendingY0 = pendingX1 = pendingY1 = 0;
    cairo_surface_flush(surface);
    size_t bpp = layout.bitsPerPixel / 8;
    for (int y = y0; y < y1; ++y)
        krWriteRow(layout, &work[size_t(y) * width + size_t(x0)], data + size_t(y) * bytesPerRow + size_t(x0) * bpp,
                   size_t(x1 - x0));
}

CGContextRef CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bpc, size_t bytesPerRow,
                                   CGColorSpaceRef space, CGBitmapInfo bitmapInfo) {
    if (width == 0 || height == 0 || width > 32767 || height > 32767) return nullptr;
    CGImageAlphaInfo alpha = static_cast<CGImageAlphaInfo>(bitmapInfo & kCGBitmapAlphaInfoMask);
    size_t n = alpha == kCGImageAlphaOnly ? 0 : (space ? space->components : 0);
    if (alpha != kCGImageAlphaOnly && !space) return nullptr;
    size_t bpp = (n + (alpha == kCGImageAlphaNone ? 0 : 1)) * bpc;
    KRPixelLayout layout = krLayoutFor(bpc, bpp, space, bitmapInfo);
    // The layouts a context draws into.
    bool ok = false;
    bool isFloat = layout.isFloat;
    if (n == 3 && space->model == kCGColorSpaceModelRGB) {
        if (bpc == 8 && !isFloat)
            ok = alpha == kCGImageAlphaPremultipliedFirst || alpha == kCGImageAlphaPremultipliedLast ||
                 alpha == kCGImageAlphaNoneSkipFirst || alpha == kCGImageAlphaNoneSkipLast;
        else if ((bpc == 16 && !isFloat) || (bpc == 32 && isFloat))
            ok = alpha == kCGImageAlphaPremultipliedLast || alpha == kCGImageAlphaNoneSkipLast;
    } else if (n == 1 && space->model == kCGColorSpaceModelMonochrome) {
        ok = bpc == 8 && !isFloat && alpha == kCGImageAlphaNone;
    } else if (n == 0) {
        ok = bpc == 8 && !isFloat;
    }
    if (!ok || !layout.valid()) return nullptr;
    size_t minRow = width * bpp / 8;
    if (bytesPerRow == 0 && !data) bytesPerRow = (minRow + 15) & ~size_t(15);
    if (bytesPerRow < minRow) return nullptr;

    auto* c = new CGContext;
    c->kind = CGContext::Bitmap;
    c->layout = layout;
    c->width = width;
    c->height = height;
    c->bytesPerRow = bytesPerRow;
    c->space = KRHold<CGColorSpace>::retain(space);
    c->bitmapInfo = bitmapInfo;
    try {
        if (data) {
            c->data = static_cast<uint8_t*>(data);
            c->exposed = true;
        } else {
            c->ownData = std::make_shared<KRPixelBytes>(bytesPerRow * height);
            c->data = c->ownData->data();
        }
        if (!layout.isCairoARGB() && !layout.isCairoRGB24()) {
            c->work.reset(static_cast<uint32_t*>(std::calloc(width * height, sizeof(uint32_t))));
            if (!c->work) throw std::bad_alloc();
        }
    } catch (const std::bad_alloc&) {
        krRelease(c);  // no memory for the pixels: no context, as on the platform
        return nullptr;
    }
    int stride = int(bytesPerRow);
    if (layout.isCairoARGB() && stride % 4 == 0) {
        c->direct = true;
        c->surface = cairo_image_surface_create_for_data(c->data, CAIRO_FORMAT_ARGB32, int(width), int(height), stride);
    } else if (layout.isCairoRGB24() && stride % 4 == 0) {
        c->direct = true;
        c->surface = cairo_image_surface_create_for_data(c->data, CAIRO_FORMAT_RGB24, int(width), int(height), stride);
    } else {
        c->surface = cairo_image_surface_create_for_data(reinterpret_cast<uint8_t*>(c->work.get()),
                                                         CAIRO_FORMAT_ARGB32, int(width), int(height),
                                                         int(width * 4));
    }
    if (cairo_surface_status(c->surface) != CAIRO_STATUS_SUCCESS) {
        krRelease(c);
        return nullptr;
    }
    c->cr = cairo_create(c->surface);
    c->deviceWidth = double(width);
    c->deviceHeight = double(height);
    cairo_matrix_init(&c->base, 1, 0, 0, -1, 0, double(height));
    c->resetState();
    return c;
}

void* CGBitmapContextGetData(CGContextRef c) {
    if (!c || c->kind != CGContext::Bitmap) return nullptr;
    if (!c->direct && !c->exposed) {  // a context drawing into them directly changes nothing here
        c->flushPixels();
        c->keepPixelsAlone();
        c->exposed = true;  // the caller may read and write them from now on
    }
    return c->data;
}
const uint8_t* KRBitmapContextGetDrawnPixels(CGContextRef c, size_t* bytesPerRow) {
    if (!c || c->kind != CGContext::Bitmap || c->layout.bitsPerComponent != 8 || c->layout.bitsPerPixel != 32 ||
        c->layout.colorComponents != 3)
        return nullptr;
    if (c->direct) {
        cairo_surface_flush(c->surface);
        if (bytesPerRow) *bytesPerRow = c->bytesPerRow;
        return c->data;
    }
    // Pixels the caller may have changed since the last drawing come in first.
    if (c->exposed) c->importPixels(0, 0, int(c->width), int(c->height));
    cairo_surface_flush(c->surface);
    if (bytesPerRow) *bytesPerRow = c->width * 4;
    return reinterpret_cast<const uint8_t*>(c->work.get());
}
size_t CGBitmapContextGetWidth(CGContextRef c) { return c ? c->width : 0; }
size_t CGBitmapContextGetHeight(CGContextRef c) { return c ? c->height : 0; }
size_t CGBitmapContextGetBitsPerComponent(CGContextRef c) { return c ? c->layout.bitsPerComponent : 0; }
size_t CGBitmapContextGetBitsPerPixel(CGContextRef c) { return c ? c->layout.bitsPerPixel : 0; }
size_t CGBitmapContextGetBytesPerRow(CGContextRef c) { return c ? c->bytesPerRow : 0; }
CGColorSpaceRef CGBitmapContextGetColorSpace(CGContextRef c) { return c ? c->space.get() : nullptr; }
CGImageAlphaInfo CGBitmapContextGetAlphaInfo(CGContextRef c) { return c ? c->layout.alpha : kCGImageAlphaNone; }
CGBitmapInfo CGBitmapContextGetBitmapInfo(CGContextRef c) { return c ? c->bitmapInfo : 0; }

namespace {
// The context's own pixels for an image to share: held until the image goes.
CGDataProviderRef sharedPixels(const std::shared_ptr<KRPixelBytes>& pixels) {
    auto* hold = new std::shared_ptr<KRPixelBytes>(pixels);
    return CGDataProviderCreateWithData(hold, pixels->data(), pixels->size(), [](void* info, const void*, size_t) {
        delete static_cast<std::shared_ptr<KRPixelBytes>*>(info);
    });
}
}  // namespace

// A copy of the pixels; one made from pixels only the context writes, and
// only when it flushes its drawing into them, shares them until then.
CGImageRef CGBitmapContextCreateImage(CGContextRef c) {
    if (!c || c->kind != CGContext::Bitmap) return nullptr;
    c->flushPixels();
    const bool share = c->ownData && !c->direct && !c->exposed;
    KRHold<CGDataProvider> provider(share ? sharedPixels(c->ownData)
                                          : KRDataProviderCreateWithCopyOfData(c->data, c->bytesPerRow * c->height));
    return CGImageCreate(c->width, c->height, c->layout.bitsPerComponent, c->layout.bitsPerPixel, c->bytesPerRow,
                         c->space.get(), c->bitmapInfo, provider.get(), nullptr, true, kCGRenderingIntentDefault);
}

// ---------------------------------------------------------------- PDF

namespace {

bool usableBox(const CGRect* mediaBox, CGRect& box) {
    box = mediaBox ? CGRectStandardize(*mediaBox) : CGRectMake(0, 0, 612, 792);
    return box.size.width > 0 && box.size.height > 0;
}

CGContextRef pdfContext(cairo_surface_t* s, CGRect box, const KRPDFInfo* info) {
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    if (info) {
        auto set = [s](cairo_pdf_metadata_t key, const std::string& v) {
            if (!v.empty()) cairo_pdf_surface_set_metadata(s, key, v.c_str());
        };
        set(CAIRO_PDF_METADATA_TITLE, info->title);
        set(CAIRO_PDF_METADATA_AUTHOR, info->author);
        set(CAIRO_PDF_METADATA_SUBJECT, info->subject);
        set(CAIRO_PDF_METADATA_KEYWORDS, info->keywords);
        set(CAIRO_PDF_METADATA_CREATOR, info->creator);
    }
    CGContext* c = makeContext(CGContext::PDF, s, box.size.width, box.size.height);
    c->documentBox = box;
    return c;
}

cairo_status_t appendToData(void* closure, const unsigned char* bytes, unsigned int length) {
    static_cast<NSMutableData*>(closure)->appendBytes(bytes, length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

CGContextRef KRPDFContextCreateWithPath(const char* path, const CGRect* mediaBox, const KRPDFInfo* info) {
    CGRect box;
    if (!path || !usableBox(mediaBox, box)) return nullptr;
    return pdfContext(cairo_pdf_surface_create(path, box.size.width, box.size.height), box, info);
}

CGContextRef KRPDFContextCreateWithData(NSMutableData* data, const CGRect* mediaBox, const KRPDFInfo* info) {
    CGRect box;
    if (!data || !usableBox(mediaBox, box)) return nullptr;
    cairo_surface_t* s = cairo_pdf_surface_create_for_stream(appendToData, data, box.size.width, box.size.height);
    CGContextRef c = pdfContext(s, box, info);
    if (c) c->pdfData = Ref<NSMutableData>(data);
    return c;
}

void CGPDFContextBeginPage(CGContextRef c, const CGRect* mediaBox) {
    if (!c || c->kind != CGContext::PDF || c->closed) return;
    if (c->inPage) CGPDFContextEndPage(c);
    CGRect box = mediaBox ? CGRectStandardize(*mediaBox) : c->documentBox;
    if (box.size.width <= 0 || box.size.height <= 0) box = c->documentBox;
    cairo_pdf_surface_set_size(c->surface, box.size.width, box.size.height);
    c->deviceWidth = box.size.width;
    c->deviceHeight = box.size.height;
    cairo_matrix_init(&c->base, 1, 0, 0, -1, -box.origin.x, box.size.height + box.origin.y);
    c->resetState();
    c->inPage = true;
}

void CGPDFContextEndPage(CGContextRef c) {
    if (!c || c->kind != CGContext::PDF || !c->inPage) return;
    cairo_show_page(c->cr);
    c->releasePagePictures();
    c->inPage = false;
}

void CGContextBeginPage(CGContextRef c, const CGRect* mediaBox) { CGPDFContextBeginPage(c, mediaBox); }
void CGContextEndPage(CGContextRef c) { CGPDFContextEndPage(c); }

void CGPDFContextClose(CGContextRef c) {
    if (!c || c->kind != CGContext::PDF || c->closed) return;
    if (c->inPage) CGPDFContextEndPage(c);
    cairo_surface_finish(c->surface);
    c->closed = true;
}

CGContextRef CGContextRetain(CGContextRef c) { return krRetain(c); }
void CGContextRelease(CGContextRef c) { krRelease(c); }

void CGContextFlush(CGContextRef c) {
    if (c && c->surface) cairo_surface_flush(c->surface);
}
void CGContextSynchronize(CGContextRef c) { CGContextFlush(c); }

// ---------------------------------------------------------------- state

void CGContextSaveGState(CGContextRef c) {
    if (!c || !c->cr) return;
    c->saved.push_back(c->gs);
    cairo_save(c->cr);
}

void CGContextRestoreGState(CGContextRef c) {
    if (!c || !c->cr || c->saved.empty()) return;
    // A restore without its save inside a transparency layer is ignored.
    if (!c->layers.empty() && c->saved.size() <= c->layers.back().depth) return;
    // A transparency layer begun after the save ends with it.
    c->gs = c->saved.back();
    c->saved.pop_back();
    if (!cairo_has_current_point(c->cr)) {  // no path to carry over (every path drawn here has one)
        cairo_restore(c->cr);
        return;
    }
    cairo_path_t* path = cairo_copy_path(c->cr);  // the path is not part of the state
    cairo_restore(c->cr);
    cairo_new_path(c->cr);
    cairo_append_path(c->cr, path);
    cairo_path_destroy(path);
}

int KRContextGetGStateDepth(CGContextRef c) { return c ? int(c->saved.size()) : 0; }

namespace {

void applyTransform(CGContextRef c, const cairo_matrix_t& t) {
    if (!c || !c->cr) return;
    cairo_matrix_t m, r;
    cairo_get_matrix(c->cr, &m);
    cairo_matrix_multiply(&r, &t, &m);
    if (!invertible(r)) return;  // a singular transform would stop cairo for good
    cairo_set_matrix(c->cr, &r);
}

} // namespace

void CGContextScaleCTM(CGContextRef c, CGFloat sx, CGFloat sy) {
    cairo_matrix_t t;
    cairo_matrix_init_scale(&t, sx, sy);
    applyTransform(c, t);
}

void CGContextTranslateCTM(CGContextRef c, CGFloat tx, CGFloat ty) {
    cairo_matrix_t t;
    cairo_matrix_init_translate(&t, tx, ty);
    applyTransform(c, t);
}

void CGContextRotateCTM(CGContextRef c, CGFloat radians) {
    cairo_matrix_t t;
    cairo_matrix_init_rotate(&t, radians);
    applyTransform(c, t);
}

void CGContextConcatCTM(CGContextRef c, CGAffineTransform transform) { applyTransform(c, toCairo(transform)); }

CGAffineTransform CGContextGetCTM(CGContextRef c) {
    if (!c || !c->cr) return CGAffineTransformIdentity;
    cairo_matrix_t m, inv = c->base, r;
    cairo_get_matrix(c->cr, &m);
    cairo_matrix_invert(&inv);
    cairo_matrix_multiply(&r, &m, &inv);
    return CGAffineTransformMake(CGFloat(r.xx), CGFloat(r.yx), CGFloat(r.xy), CGFloat(r.yy), CGFloat(r.x0),
                                 CGFloat(r.y0));
}

CGPoint CGContextConvertPointToDeviceSpace(CGContextRef c, CGPoint p) {
    return CGPointApplyAffineTransform(p, CGContextGetCTM(c));
}

CGRect CGContextConvertRectToDeviceSpace(CGContextRef c, CGRect r) {
    return CGRectApplyAffineTransform(r, CGContextGetCTM(c));
}

void CGContextSetLineWidth(CGContextRef c, CGFloat w) {
    if (c && c->cr) cairo_set_line_width(c->cr, std::max(0.0f, w));
}

void CGContextSetLineCap(CGContextRef c, CGLineCap cap) {
    if (!c || !c->cr) return;
    cairo_set_line_cap(c->cr, cap == kCGLineCapRound    ? CAIRO_LINE_CAP_ROUND
                              : cap == kCGLineCapSquare ? CAIRO_LINE_CAP_SQUARE
                                                        : CAIRO_LINE_CAP_BUTT);
}

void CGContextSetLineJoin(CGContextRef c, CGLineJoin join) {
    if (!c || !c->cr) return;
    cairo_set_line_join(c->cr, join == kCGLineJoinRound   ? CAIRO_LINE_JOIN_ROUND
                               : join == kCGLineJoinBevel ? CAIRO_LINE_JOIN_BEVEL
                                                          : CAIRO_LINE_JOIN_MITER);
}

void CGContextSetMiterLimit(CGContextRef c, CGFloat limit) {
    if (c && c->cr) cairo_set_miter_limit(c->cr, limit);
}

void CGContextSetLineDash(CGContextRef c, CGFloat phase, const CGFloat lengths[], size_t count) {
    if (!c || !c->cr) return;
    std::vector<double> d;
    bool allZero = true;
    for (size_t i = 0; lengths && i < count; ++i) {
        d.push_back(std::max(0.0f, lengths[i]));
        if (lengths[i] > 0) allZero = false;
    }
    if (d.empty() || allZero)
        cairo_set_dash(c->cr, nullptr, 0, 0);
    else
        cairo_set_dash(c->cr, d.data(), int(d.size()), phase);
}

void CGContextSetFlatness(CGContextRef c, CGFloat flatness) {
    if (c && c->cr) cairo_set_tolerance(c->cr, std::clamp(double(flatness) * 0.1, 0.01, 10.0));
}

void CGContextSetAlpha(CGContextRef c, CGFloat alpha) {
    if (c) c->gs.alpha = std::clamp(double(alpha), 0.0, 1.0);
}

void CGContextSetCompositeOperation(CGContextRef c, int operation) {
    if (c && operation >= 0 && operation <= kKRCompositeLuminosity) c->gs.operation = operation;
}

int CGContextGetCompositeOperation(CGContextRef c) { return c ? c->gs.operation : kKRCompositeSourceOver; }

void CGContextSetBlendMode(CGContextRef c, CGBlendMode mode) {
    static const int kCodes[] = {
        kKRCompositeSourceOver, kKRCompositeMultiply,     kKRCompositeScreen,          kKRCompositeOverlay,
        kKRCompositeDarken,     kKRCompositeLighten,      kKRCompositeColorDodge,      kKRCompositeColorBurn,
        kKRCompositeSoftLight,  kKRCompositeHardLight,    kKRCompositeDifference,      kKRCompositeExclusion,
        kKRCompositeHue,        kKRCompositeSaturation,   kKRCompositeColor,           kKRCompositeLuminosity,
        kKRCompositeClear,      kKRCompositeCopy,         kKRCompositeSourceIn,        kKRCompositeSourceOut,
        kKRCompositeSourceAtop, kKRCompositeDestinationOver, kKRCompositeDestinationIn, kKRCompositeDestinationOut,
        kKRCompositeDestinationAtop, kKRCompositeXOR,     kKRCompositePlusDarker,      kKRCompositePlusLighter,
    };
    if (int(mode) >= 0 && size_t(mode) < sizeof kCodes / sizeof kCodes[0]) CGContextSetCompositeOperation(c, kCodes[mode]);
}

void CGContextSetInterpolationQuality(CGContextRef c, CGInterpolationQuality q) {
    if (c) c->gs.interpolation = q;
}

CGInterpolationQuality CGContextGetInterpolationQuality(CGContextRef c) {
    return c ? c->gs.interpolation : kCGInterpolationDefault;
}

void CGContextSetShouldAntialias(CGContextRef c, bool on) {
    if (c && c->cr) cairo_set_antialias(c->cr, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void CGContextSetShouldSmoothFonts(CGContextRef c, bool on) {
    if (c) c->gs.smoothFonts = on;
}

bool CGContextGetShouldSmoothFonts(CGContextRef c) { return !c || c->gs.smoothFonts; }

void CGContextSetAllowsAntialiasing(CGContextRef c, bool allows) {
    if (!allows) CGContextSetShouldAntialias(c, false);
}

void CGContextSetFillColorSpace(CGContextRef c, CGColorSpaceRef space) {
    if (!c || !space) return;
    std::vector<CGFloat> zero(space->components + 1, 0);
    zero.back() = 1;
    setPaintColor(c->gs.fill, space, zero.data());
}

void CGContextSetStrokeColorSpace(CGContextRef c, CGColorSpaceRef space) {
    if (!c || !space) return;
    std::vector<CGFloat> zero(space->components + 1, 0);
    zero.back() = 1;
    setPaintColor(c->gs.stroke, space, zero.data());
}

void CGContextSetFillColor(CGContextRef c, const CGFloat comps[]) {
    if (!c || !comps) return;
    KRHold<CGColorSpace> space = c->gs.fill.space;
    if (!space) space = KRHold<CGColorSpace>(CGColorSpaceCreateDeviceRGB());
    setPaintColor(c->gs.fill, space.get(), comps);
}

void CGContextSetStrokeColor(CGContextRef c, const CGFloat comps[]) {
    if (!c || !comps) return;
    KRHold<CGColorSpace> space = c->gs.stroke.space;
    if (!space) space = KRHold<CGColorSpace>(CGColorSpaceCreateDeviceRGB());
    setPaintColor(c->gs.stroke, space.get(), comps);
}

void CGContextSetFillColorWithColor(CGContextRef c, CGColorRef color) {
    if (!c || !color) return;
    setPaintColor(c->gs.fill, color->space.get(), color->components.data());
}

void CGContextSetStrokeColorWithColor(CGContextRef c, CGColorRef color) {
    if (!c || !color) return;
    setPaintColor(c->gs.stroke, color->space.get(), color->components.data());
}

void CGContextSetRGBFillColor(CGContextRef c, CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
    if (!c) return;
    CGFloat v[4] = {r, g, b, a};
    setPaintColor(c->gs.fill, nullptr, v);
}

void CGContextSetRGBStrokeColor(CGContextRef c, CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
    if (!c) return;
    CGFloat v[4] = {r, g, b, a};
    setPaintColor(c->gs.stroke, nullptr, v);
}

void CGContextSetGrayFillColor(CGContextRef c, CGFloat gray, CGFloat a) { CGContextSetRGBFillColor(c, gray, gray, gray, a); }
void CGContextSetGrayStrokeColor(CGContextRef c, CGFloat gray, CGFloat a) {
    CGContextSetRGBStrokeColor(c, gray, gray, gray, a);
}

void CGContextSetCMYKFillColor(CGContextRef c, CGFloat cy, CGFloat m, CGFloat y, CGFloat k, CGFloat a) {
    if (!c) return;
    KRHold<CGColorSpace> cmyk(CGColorSpaceCreateDeviceCMYK());
    CGFloat v[5] = {cy, m, y, k, a};
    setPaintColor(c->gs.fill, cmyk.get(), v);
}

namespace {

// The colour of a pattern fill: for an uncoloured pattern the components in
// the pattern space's base space (RGB when none is set), then alpha; for a
// coloured one just alpha.
void setPatternPaint(KRPaint& paint, CGPatternRef pattern, const CGFloat comps[]) {
    KRHold<CGColorSpace> space = paint.space;
    paint.pattern = KRHold<CGPattern>::retain(pattern);
    paint.rgba[0] = paint.rgba[1] = paint.rgba[2] = 0;
    paint.rgba[3] = 1;
    if (!comps) return;
    if (pattern->colored) {
        paint.rgba[3] = std::clamp(double(comps[0]), 0.0, 1.0);
        return;
    }
    CGColorSpace* base = space && space->model == kCGColorSpaceModelPattern ? space->base.get() : nullptr;
    krDeviceRGBA(base, comps, paint.rgba);
}

}  // namespace

void CGContextSetFillPattern(CGContextRef c, CGPatternRef pattern, const CGFloat comps[]) {
    if (c && pattern) setPatternPaint(c->gs.fill, pattern, comps);
}

void CGContextSetStrokePattern(CGContextRef c, CGPatternRef pattern, const CGFloat comps[]) {
    if (c && pattern) setPatternPaint(c->gs.stroke, pattern, comps);
}

void CGContextSetPatternPhase(CGContextRef c, CGSize phase) {
    if (c) c->gs.patternPhase = phase;
}

void CGContextSetShadowWithColor(CGContextRef c, CGSize offset, CGFloat blur, CGColorRef color) {
    if (!c) return;
    c->gs.shadowOffset = offset;
    c->gs.shadowBlur = std::max(0.0f, blur);
    if (!color) {
        c->gs.shadow = false;
        return;
    }
    CGFloat rgba[4];
    KRColorGetRGBA(color, rgba);
    for (int i = 0; i < 4; ++i) c->gs.shadowRGBA[i] = rgba[i];
    c->gs.shadow = true;
}

void CGContextSetShadow(CGContextRef c, CGSize offset, CGFloat blur) {
    if (!c) return;
    c->gs.shadowOffset = offset;
    c->gs.shadowBlur = std::max(0.0f, blur);
    c->gs.shadowRGBA[0] = c->gs.shadowRGBA[1] = c->gs.shadowRGBA[2] = 0;
    c->gs.shadowRGBA[3] = 1.0 / 3.0;
    c->gs.shadow = true;
}

// ---------------------------------------------------------------- paths

void CGContextBeginPath(CGContextRef c) {
    if (c && c->cr) cairo_new_path(c->cr);
}

void CGContextMoveToPoint(CGContextRef c, CGFloat x, CGFloat y) {
    if (c && c->cr) cairo_move_to(c->cr, x, y);
}

void CGContextAddLineToPoint(CGContextRef c, CGFloat x, CGFloat y) {
    if (!c || !c->cr) return;
    if (cairo_has_current_point(c->cr))
        cairo_line_to(c->cr, x, y);
    else
        cairo_move_to(c->cr, x, y);
}

void CGContextAddCurveToPoint(CGContextRef c, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y, CGFloat x,
                              CGFloat y) {
    if (!c || !c->cr) return;
    if (!cairo_has_current_point(c->cr)) cairo_move_to(c->cr, cp1x, cp1y);
    cairo_curve_to(c->cr, cp1x, cp1y, cp2x, cp2y, x, y);
}

void CGContextAddQuadCurveToPoint(CGContextRef c, CGFloat cpx, CGFloat cpy, CGFloat x, CGFloat y) {
    if (!c || !c->cr) return;
    if (!cairo_has_current_point(c->cr)) cairo_move_to(c->cr, cpx, cpy);
    double x0, y0;
    cairo_get_current_point(c->cr, &x0, &y0);
    cairo_curve_to(c->cr, x0 + 2.0 / 3.0 * (cpx - x0), y0 + 2.0 / 3.0 * (cpy - y0), x + 2.0 / 3.0 * (cpx - x),
                   y + 2.0 / 3.0 * (cpy - y), x, y);
}

void CGContextClosePath(CGContextRef c) {
    if (c && c->cr && cairo_has_current_point(c->cr)) cairo_close_path(c->cr);
}

void CGContextAddRect(CGContextRef c, CGRect r) {
    if (c && c->cr) cairo_rectangle(c->cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
}

void CGContextAddRects(CGContextRef c, const CGRect rects[], size_t count) {
    for (size_t i = 0; rects && i < count; ++i) CGContextAddRect(c, rects[i]);
}

void CGContextAddLines(CGContextRef c, const CGPoint points[], size_t count) {
    if (!c || !c->cr || !points || count == 0) return;
    cairo_move_to(c->cr, points[0].x, points[0].y);
    for (size_t i = 1; i < count; ++i) cairo_line_to(c->cr, points[i].x, points[i].y);
}

void CGContextAddPath(CGContextRef c, CGPathRef path) {
    if (c && c->cr) krAppendPath(c->cr, path);
}

void CGContextAddEllipseInRect(CGContextRef c, CGRect r) {
    KRHold<CGPath> p(const_cast<CGPath*>(CGPathCreateWithEllipseInRect(r, nullptr)));
    CGContextAddPath(c, p.get());
}

void CGContextAddArc(CGContextRef c, CGFloat x, CGFloat y, CGFloat radius, CGFloat start, CGFloat end, int clockwise) {
    if (!c || !c->cr) return;
    CGMutablePathRef p = CGPathCreateMutable();
    if (cairo_has_current_point(c->cr)) {
        double cx, cy;
        cairo_get_current_point(c->cr, &cx, &cy);
        CGPathMoveToPoint(p, nullptr, CGFloat(cx), CGFloat(cy));
    }
    CGPathAddArc(p, nullptr, x, y, radius, start, end, clockwise != 0);
    if (!p->elements.empty() && p->elements[0].type == kCGPathElementMoveToPoint && cairo_has_current_point(c->cr))
        p->elements.erase(p->elements.begin());
    CGContextAddPath(c, p);
    CGPathRelease(p);
}

void CGContextAddArcToPoint(CGContextRef c, CGFloat x1, CGFloat y1, CGFloat x2, CGFloat y2, CGFloat radius) {
    if (!c || !c->cr) return;
    CGMutablePathRef p = CGPathCreateMutable();
    double cx = x1, cy = y1;
    if (cairo_has_current_point(c->cr)) cairo_get_current_point(c->cr, &cx, &cy);
    CGPathMoveToPoint(p, nullptr, CGFloat(cx), CGFloat(cy));
    CGPathAddArcToPoint(p, nullptr, x1, y1, x2, y2, radius);
    if (cairo_has_current_point(c->cr)) p->elements.erase(p->elements.begin());
    CGContextAddPath(c, p);
    CGPathRelease(p);
}

bool CGContextIsPathEmpty(CGContextRef c) {
    if (!c || !c->cr) return true;
    cairo_path_t* p = cairo_copy_path(c->cr);
    bool empty = p->num_data == 0;
    cairo_path_destroy(p);
    return empty;
}

CGPoint CGContextGetPathCurrentPoint(CGContextRef c) {
    if (!c || !c->cr || !cairo_has_current_point(c->cr)) return CGPointZero;
    double x, y;
    cairo_get_current_point(c->cr, &x, &y);
    return CGPointMake(CGFloat(x), CGFloat(y));
}

CGPathRef CGContextCopyPath(CGContextRef c) {
    CGMutablePathRef path = CGPathCreateMutable();
    if (!c || !c->cr) return path;
    cairo_path_t* p = cairo_copy_path(c->cr);
    for (int i = 0; i < p->num_data; i += p->data[i].header.length) {
        const cairo_path_data_t* d = &p->data[i];
        switch (d->header.type) {
        case CAIRO_PATH_MOVE_TO: CGPathMoveToPoint(path, nullptr, CGFloat(d[1].point.x), CGFloat(d[1].point.y)); break;
        case CAIRO_PATH_LINE_TO: CGPathAddLineToPoint(path, nullptr, CGFloat(d[1].point.x), CGFloat(d[1].point.y)); break;
        case CAIRO_PATH_CURVE_TO:
            CGPathAddCurveToPoint(path, nullptr, CGFloat(d[1].point.x), CGFloat(d[1].point.y), CGFloat(d[2].point.x),
                                  CGFloat(d[2].point.y), CGFloat(d[3].point.x), CGFloat(d[3].point.y));
            break;
        case CAIRO_PATH_CLOSE_PATH: CGPathCloseSubpath(path); break;
        }
    }
    cairo_path_destroy(p);
    return path;
}

CGRect CGContextGetPathBoundingBox(CGContextRef c) {
    CGPathRef p = CGContextCopyPath(c);
    CGRect r = CGPathGetBoundingBox(p);
    CGPathRelease(p);
    return r;
}

// ---------------------------------------------------------------- painting

void CGContextDrawPath(CGContextRef c, CGPathDrawingMode mode) { drawCurrentPath(c, mode); }
void CGContextFillPath(CGContextRef c) { drawCurrentPath(c, kCGPathFill); }
void CGContextEOFillPath(CGContextRef c) { drawCurrentPath(c, kCGPathEOFill); }
void CGContextStrokePath(CGContextRef c) { drawCurrentPath(c, kCGPathStroke); }

namespace {

// A device coordinate in cairo's fixed point, rounded as cairo rounds it;
// false beyond the range where that is certain.
bool toFixed(double v, int64_t& out) {
    if (!(std::fabs(v) < double(1 << 22))) return false;
    out = int64_t(std::nearbyint(v * 256));
    return true;
}

// The device box cairo makes of a rectangle path added in user space, when
// the transformation keeps it a box: its first corner, then its sides as
// distances (as cairo_rectangle adds them).
bool fixedBox(cairo_t* cr, CGRect r, KRClipBox& box) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xy != 0 || m.yx != 0) return false;
    double x = r.origin.x, y = r.origin.y, dx = r.size.width, dy = r.size.height, zero = 0;
    cairo_user_to_device(cr, &x, &y);
    cairo_user_to_device_distance(cr, &dx, &zero);
    zero = 0;
    cairo_user_to_device_distance(cr, &zero, &dy);
    int64_t fx, fy, fdx, fdy;
    if (!toFixed(x, fx) || !toFixed(y, fy) || !toFixed(dx, fdx) || !toFixed(dy, fdy)) return false;
    box.x0 = std::min(fx, fx + fdx), box.x1 = std::max(fx, fx + fdx);
    box.y0 = std::min(fy, fy + fdy), box.y1 = std::max(fy, fy + fdy);
    return true;
}

// The kept clip box after clipping to `count` rectangles.
void narrowClipBox(CGContext* c, const CGRect* rects, size_t count) {
    KRClipBox& clip = c->gs.clip;
    KRClipBox box;
    if (!clip.known) return;
    if (count == 0) {
        box.x0 = box.x1 = box.y0 = box.y1 = 0;  // nothing left
    } else if (count > 1 || !fixedBox(c->cr, CGRectStandardize(rects[0]), box)) {
        clip.known = false;
        return;
    }
    if (clip.bounded) {
        box.x0 = std::max(box.x0, clip.x0), box.y0 = std::max(box.y0, clip.y0);
        box.x1 = std::min(box.x1, clip.x1), box.y1 = std::min(box.y1, clip.y1);
    }
    if (box.x1 < box.x0 || box.y1 < box.y0) box.x1 = box.x0, box.y1 = box.y0;
    clip.x0 = box.x0, clip.y0 = box.y0, clip.x1 = box.x1, clip.y1 = box.y1;
    clip.bounded = true;
}


// The current clip as one rectangle of whole device pixels within the
// bitmap; false for any other clip.
bool pixelClipBox(CGContext* c, Box& box) {
    cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(c->cr);
    const bool one = list->status == CAIRO_STATUS_SUCCESS && list->num_rectangles == 1;
    DeviceBounds d;
    if (one) {
        const cairo_rectangle_t& r = list->rectangles[0];
        d = deviceBounds(c, r.x, r.y, r.x + r.width, r.y + r.height);
    }
    cairo_rectangle_list_destroy(list);
    if (!one) return false;
    box = {pixelRound(d.minX), pixelRound(d.minY), pixelRound(d.maxX), pixelRound(d.maxY)};
    const bool whole = std::fabs(d.minX - box.x0) < 1e-6 && std::fabs(d.minY - box.y0) < 1e-6 &&
                       std::fabs(d.maxX - box.x1) < 1e-6 && std::fabs(d.maxY - box.y1) < 1e-6;
    box = intersection(box, Box{0, 0, int(c->width), int(c->height)});
    return whole && !box.empty();
}

// The one value of every pixel of the box in the surface, if they share one.
bool uniformPixel(cairo_surface_t* s, const Box& box, uint32_t& value) {
    const uint8_t* base = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    value = reinterpret_cast<const uint32_t*>(base + size_t(box.y0) * size_t(stride))[box.x0];
    for (int y = box.y0; y < box.y1; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(base + size_t(y) * size_t(stride));
        uint32_t differs = 0;
        for (int x = box.x0; x < box.x1; ++x) differs |= row[x] ^ value;
        if (differs) return false;
    }
    return true;
}

// A fill of one colour over the whole of a clip of whole pixels, all of one
// value before, leaves them all of one value: that value is worked out by
// cairo on a pixel of it and written over the box. (A page's colour and the
// texture colour over it cost one pass each instead of a blend of every
// pixel.) False when the fill is not such a one, drawn as any other then.
bool fillUniformBox(CGContext* c, CGRect r) {
    const KRGState& g = c->gs;
    bool manual = false;
    const cairo_operator_t op = cairoOperator(g.operation, &manual);
    if (c->kind != CGContext::Bitmap || !c->canDraw() || singular(c) || !c->layers.empty() || manual ||
        unbounded(op) || (g.shadow && g.shadowRGBA[3] > 0) || g.alpha < 1 || g.fill.pattern)
        return false;
    // What cairo writes without reading what lies under it needs no look at it.
    if (op == CAIRO_OPERATOR_CLEAR || op == CAIRO_OPERATOR_SOURCE || (op == CAIRO_OPERATOR_OVER && g.fill.rgba[3] >= 1))
        return false;
    cairo_matrix_t m;
    cairo_get_matrix(c->cr, &m);
    Box box;
    if (m.xy != 0 || m.yx != 0 || !pixelClipBox(c, box)) return false;
    r = CGRectStandardize(r);
    const DeviceBounds d = deviceBounds(c, r.origin.x, r.origin.y, r.origin.x + r.size.width, r.origin.y + r.size.height);
    // Edges as cairo takes them: in device space, to the nearest 256th of a pixel.
    auto fixed = [](double v) { return std::nearbyint(v * 256); };
    if (std::isnan(d.minX + d.minY + d.maxX + d.maxY) || fixed(d.minX) > box.x0 * 256.0 ||
        fixed(d.minY) > box.y0 * 256.0 || fixed(d.maxX) < box.x1 * 256.0 || fixed(d.maxY) < box.y1 * 256.0)
        return false;
    // (Not in cairo's RGB24: what it leaves in the unused byte depends on how it draws.)
    if (cairo_image_surface_get_format(c->surface) != CAIRO_FORMAT_ARGB32) return false;
    c->importPixels(box.x0, box.y0, box.x1, box.y1);
    cairo_surface_flush(c->surface);
    uint32_t before = 0;
    if (!uniformPixel(c->surface, box, before)) return false;
    cairo_surface_t* one = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    if (cairo_surface_status(one) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(one);
        return false;
    }
    cairo_surface_flush(one);
    *reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(one)) = before;
    cairo_surface_mark_dirty(one);
    cairo_t* cr = cairo_create(one);
    cairo_set_operator(cr, op);
    setSource(c, cr, g.fill);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(one);
    const uint32_t after = *reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(one));
    cairo_surface_destroy(one);
    uint8_t* base = cairo_image_surface_get_data(c->surface);
    const int stride = cairo_image_surface_get_stride(c->surface);
    for (int y = box.y0; y < box.y1; ++y)
        std::fill_n(reinterpret_cast<uint32_t*>(base + size_t(y) * size_t(stride)) + box.x0, box.width(), after);
    cairo_surface_mark_dirty_rectangle(c->surface, box.x0, box.y0, box.width(), box.height());
    c->exportPixels(box.x0, box.y0, box.x1, box.y1);
    return true;
}


// The whole device pixels of a box in cairo's fixed point; false when an
// edge is off a whole pixel.
bool wholePixelBox(const KRClipBox& fixed, Box& box) {
    if (((fixed.x0 | fixed.y0 | fixed.x1 | fixed.y1) & 255) != 0) return false;
    box = {int(fixed.x0 / 256), int(fixed.y0 / 256), int(fixed.x1 / 256), int(fixed.y1 / 256)};
    return true;
}

// The clip as whole device pixels within the surface (all of it when there
// is none), as cairo holds it; false for a clip of any other shape.
bool wholePixelClip(CGContext* c, Box& clip) {
    if (c->gs.clip.bounded || !c->gs.clip.known) return pixelClipBox(c, clip);
    clip = deviceClipBox(c);
    return clip.x0 == 0 && clip.y0 == 0 && clip.x1 == cairo_image_surface_get_width(c->surface) &&
           clip.y1 == cairo_image_surface_get_height(c->surface);
}

// The pixel cairo writes for the fill colour copied over a whole pixel.
uint32_t fillPixelValue(CGContext* c) {
    CGContext::FillPixel& memo = c->fillPixel;
    const double* rgba = c->gs.fill.rgba;
    if (memo.known && std::equal(rgba, rgba + 4, memo.rgba)) return memo.value;
    cairo_surface_t* one = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(one);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, rgba[0], rgba[1], rgba[2], rgba[3]);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(one);
    memo.value = *reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(one));
    cairo_surface_destroy(one);
    std::copy(rgba, rgba + 4, memo.rgba);
    memo.known = true;
    return memo.value;
}

// A colour that replaces what lies under it (copied, or opaque over it)
// filled over a box of whole pixels, under no clip or a clip of whole
// pixels, without shadow: the box within the clip set to the pixel cairo
// writes, by pixman. False for any other fill (cairo draws it then).
bool fillWholePixels(CGContext* c, const KRClipBox& fixed) {
    const KRGState& g = c->gs;
    bool manual = false;
    const cairo_operator_t op = cairoOperator(g.operation, &manual);
    if (c->kind != CGContext::Bitmap || !c->canDraw() || singular(c) || !c->layers.empty() || manual ||
        (g.shadow && g.shadowRGBA[3] > 0) || g.alpha < 1 || g.fill.pattern || !g.clip.known ||
        !(op == CAIRO_OPERATOR_SOURCE || (op == CAIRO_OPERATOR_OVER && g.fill.rgba[3] >= 1)) ||
        cairo_image_surface_get_format(c->surface) != CAIRO_FORMAT_ARGB32)
        return false;
    Box box, clip;
    if (!wholePixelBox(fixed, box) || !wholePixelClip(c, clip)) return false;
    box = intersection(box, clip);
    if (!box.empty()) {
        const uint32_t pixel = fillPixelValue(c);
        cairo_surface_flush(c->surface);
        pixman_fill(reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(c->surface)),
                    cairo_image_surface_get_stride(c->surface) / 4, 32, box.x0, box.y0, box.width(), box.height(),
                    pixel);
        cairo_surface_mark_dirty_rectangle(c->surface, box.x0, box.y0, box.width(), box.height());
        c->exportPixels(box.x0, box.y0, box.x1, box.y1);
    }
    cairo_new_path(c->cr);
    return true;
}

}  // namespace

void CGContextFillRect(CGContextRef c, CGRect r) {
    if (!c || !c->cr) return;
    cairo_new_path(c->cr);
    KRClipBox fixed;
    if (fixedBox(c->cr, r, fixed) && fillWholePixels(c, fixed)) return;
    if (fillUniformBox(c, r)) return;
    CGContextAddRect(c, r);
    drawCurrentPath(c, kCGPathFill);
}

void KRContextFillRectByCorners(CGContextRef c, CGRect r) {
    if (!c || !c->cr) return;
    cairo_new_path(c->cr);
    const double xs[2] = {r.origin.x, r.origin.x + r.size.width}, ys[2] = {r.origin.y, r.origin.y + r.size.height};
    double dx[2], dy[2];
    KRClipBox fixed;
    bool known = true;
    cairo_matrix_t m;
    cairo_get_matrix(c->cr, &m);
    for (int i = 0; i < 2 && known; ++i) {
        dx[i] = xs[i], dy[i] = ys[i];
        cairo_user_to_device(c->cr, &dx[i], &dy[i]);
    }
    int64_t fx[2] = {0, 0}, fy[2] = {0, 0};
    known = m.xy == 0 && m.yx == 0 && toFixed(dx[0], fx[0]) && toFixed(dx[1], fx[1]) && toFixed(dy[0], fy[0]) &&
            toFixed(dy[1], fy[1]);
    if (known) {
        fixed.x0 = std::min(fx[0], fx[1]), fixed.x1 = std::max(fx[0], fx[1]);
        fixed.y0 = std::min(fy[0], fy[1]), fixed.y1 = std::max(fy[0], fy[1]);
        if (fillWholePixels(c, fixed)) return;
    }
    CGContextMoveToPoint(c, xs[0], ys[0]);
    CGContextAddLineToPoint(c, xs[1], ys[0]);
    CGContextAddLineToPoint(c, xs[1], ys[1]);
    CGContextAddLineToPoint(c, xs[0], ys[1]);
    CGContextClosePath(c);
    CGContextFillPath(c);
}

void CGContextFillRects(CGContextRef c, const CGRect rects[], size_t count) {
    if (!c || !c->cr) return;
    cairo_new_path(c->cr);
    CGContextAddRects(c, rects, count);
    drawCurrentPath(c, kCGPathFill);
}

void CGContextStrokeRect(CGContextRef c, CGRect r) {
    if (!c || !c->cr) return;
    cairo_new_path(c->cr);
    CGContextAddRect(c, r);
    drawCurrentPath(c, kCGPathStroke);
}

void CGContextStrokeRectWithWidth(CGContextRef c, CGRect r, CGFloat width) {
    if (!c || !c->cr) return;
    double old = cairo_get_line_width(c->cr);
    CGContextSetLineWidth(c, width);
    CGContextStrokeRect(c, r);
    cairo_set_line_width(c->cr, old);
}

void CGContextFillEllipseInRect(CGContextRef c, CGRect r) {
    if (!c || !c->cr) return;
    cairo_new_path(c->cr);
    CGContextAddEllipseInRect(c, r);
    drawCurrentPath(c, kCGPathFill);
}

void CGContextStrokeEllipseInRect(CGContextRef c, CGRect r) {
    if (!c || !c->cr) return;
    cairo_new_path(c->cr);
    CGContextAddEllipseInRect(c, r);
    drawCurrentPath(c, kCGPathStroke);
}

void CGContextStrokeLineSegments(CGContextRef c, const CGPoint points[], size_t count) {
    if (!c || !c->cr || !points) return;
    cairo_new_path(c->cr);
    for (size_t i = 0; i + 1 < count; i += 2) {
        cairo_move_to(c->cr, points[i].x, points[i].y);
        cairo_line_to(c->cr, points[i + 1].x, points[i + 1].y);
    }
    drawCurrentPath(c, kCGPathStroke);
}

void CGContextClearRect(CGContextRef c, CGRect r) {
    if (!c || !c->canDraw() || singular(c)) return;
    Box b = userBox(c, r.origin.x, r.origin.y, r.origin.x + r.size.width, r.origin.y + r.size.height);
    c->importPixels(b.x0, b.y0, b.x1, b.y1);
    cairo_save(c->cr);
    cairo_new_path(c->cr);
    cairo_set_operator(c->cr, CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(c->cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
    cairo_fill(c->cr);
    cairo_restore(c->cr);
    c->exportPixels(b.x0, b.y0, b.x1, b.y1);
}

void CGContextClip(CGContextRef c) {
    if (!c || !c->cr) return;
    c->gs.clip.known = false;
    cairo_set_fill_rule(c->cr, CAIRO_FILL_RULE_WINDING);
    cairo_clip(c->cr);
}

void CGContextEOClip(CGContextRef c) {
    if (!c || !c->cr) return;
    c->gs.clip.known = false;
    cairo_set_fill_rule(c->cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(c->cr);
    cairo_set_fill_rule(c->cr, CAIRO_FILL_RULE_WINDING);
}

void CGContextClipToRect(CGContextRef c, CGRect r) {
    if (!c || !c->cr) return;
    narrowClipBox(c, &r, 1);
    cairo_path_t* path = cairo_copy_path(c->cr);
    cairo_new_path(c->cr);
    CGContextAddRect(c, CGRectStandardize(r));
    cairo_clip(c->cr);
    cairo_append_path(c->cr, path);
    cairo_path_destroy(path);
}

void CGContextClipToRects(CGContextRef c, const CGRect rects[], size_t count) {
    if (!c || !c->cr) return;
    narrowClipBox(c, rects, rects ? count : 0);
    cairo_path_t* path = cairo_copy_path(c->cr);
    cairo_new_path(c->cr);
    for (size_t i = 0; rects && i < count; ++i) CGContextAddRect(c, CGRectStandardize(rects[i]));
    cairo_clip(c->cr);
    cairo_append_path(c->cr, path);
    cairo_path_destroy(path);
}

void KRContextResetClip(CGContextRef c) {
    if (!c || !c->cr) return;
    c->gs.clip = KRClipBox();
    cairo_reset_clip(c->cr);
}

CGRect CGContextGetClipBoundingBox(CGContextRef c) {
    if (!c || !c->cr) return CGRectNull;
    double x0, y0, x1, y1;
    cairo_clip_extents(c->cr, &x0, &y0, &x1, &y1);
    return CGRectMake(CGFloat(x0), CGFloat(y0), CGFloat(x1 - x0), CGFloat(y1 - y0));
}

namespace {
// The clip as one rectangle of whole device pixels within the bitmap: all of
// it while the state knows there is no clip, the kept box when it lies on
// whole pixels and cairo's clip has its extents, else as cairo holds it.
bool drawingClipBox(CGContext* c, Box& box) {
    const KRClipBox& kept = c->gs.clip;
    const Box bitmap{0, 0, int(c->width), int(c->height)};
    if (kept.known && !kept.bounded) {
        box = bitmap;
        return !box.empty();
    }
    if (!kept.known || ((kept.x0 | kept.y0 | kept.x1 | kept.y1) & 255) != 0) return pixelClipBox(c, box);
    auto within = [](int64_t fixed, int side) { return int(std::clamp<int64_t>(fixed >> 8, 0, side)); };
    const Box whole{within(kept.x0, bitmap.x1), within(kept.y0, bitmap.y1), within(kept.x1, bitmap.x1),
                    within(kept.y1, bitmap.y1)};
    double cx0, cy0, cx1, cy1;
    cairo_clip_extents(c->cr, &cx0, &cy0, &cx1, &cy1);
    const DeviceBounds d = deviceBounds(c, cx0, cy0, cx1, cy1);
    if (whole.empty() || std::lround(d.minX) != whole.x0 || std::lround(d.minY) != whole.y0 ||
        std::lround(d.maxX) != whole.x1 || std::lround(d.maxY) != whole.y1)
        return pixelClipBox(c, box);
    box = whole;
    return true;
}

// A surface laid pixel for pixel on whole device pixels, drawn over what is
// there at full alpha, without shadow, under a clip of whole pixels, is
// composited by pixman from its pixels straight into the bitmap's: the
// operation cairo runs for it, without a path, a pattern or a clip to build
// first. False for any other drawing (cairo draws it then).
bool compositeInPlace(CGContext* c, CGRect rect, cairo_surface_t* s, double w, double h) {
    const KRGState& g = c->gs;
    if (c->kind != CGContext::Bitmap || !c->layers.empty() || g.operation != kKRCompositeSourceOver || g.alpha < 1 ||
        (g.shadow && g.shadowRGBA[3] > 0) || cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32 ||
        cairo_image_surface_get_format(c->surface) != CAIRO_FORMAT_ARGB32)
        return false;
    // Image pixel -> device pixel: the placement paintSurface makes, then the CTM.
    cairo_matrix_t place, m, r;
    cairo_matrix_init(&place, rect.size.width / w, 0, 0, -rect.size.height / h, rect.origin.x,
                      rect.origin.y + rect.size.height);
    cairo_get_matrix(c->cr, &m);
    cairo_matrix_multiply(&r, &place, &m);
    // Rows from the top land rows from the top: y stays the same way round.
    if (r.xx != 1 || r.yy != 1 || r.xy != 0 || r.yx != 0 || r.x0 != std::trunc(r.x0) || r.y0 != std::trunc(r.y0) ||
        std::fabs(r.x0) > 1e6 || std::fabs(r.y0) > 1e6)
        return false;
    Box clip;
    if (!drawingClipBox(c, clip)) return false;
    const int tx = int(r.x0), ty = int(r.y0);
    const Box box = intersection(clip, Box{tx, ty, tx + int(w), ty + int(h)});
    if (box.empty()) {
        cairo_new_path(c->cr);  // nothing of it shows
        return true;
    }
    c->importPixels(box.x0, box.y0, box.x1, box.y1);
    cairo_surface_flush(c->surface);
    cairo_surface_flush(s);
    pixman_image_t* from = pixman_image_create_bits(PIXMAN_a8r8g8b8, int(w), int(h),
                                                    reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s)),
                                                    cairo_image_surface_get_stride(s));
    if (!c->pixmanPixels)
        c->pixmanPixels = pixman_image_create_bits(PIXMAN_a8r8g8b8, int(c->width), int(c->height),
                                                   reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(c->surface)),
                                                   cairo_image_surface_get_stride(c->surface));
    pixman_image_t* into = c->pixmanPixels;
    if (from && into)
        pixman_image_composite32(PIXMAN_OP_OVER, from, nullptr, into, box.x0 - tx, box.y0 - ty, 0, 0, box.x0, box.y0,
                                 box.width(), box.height());
    if (from) pixman_image_unref(from);
    if (!from || !into) return false;
    cairo_surface_mark_dirty_rectangle(c->surface, box.x0, box.y0, box.width(), box.height());
    cairo_new_path(c->cr);  // as after any drawing
    c->exportPixels(box.x0, box.y0, box.x1, box.y1);
    return true;
}

// A placement whose every number is exact in binary at cairo's and
// pixman's precision: scales by powers of two, the origin on a 256th of a
// pixel. Drawn there or a whole number of pixels away, the image gets the
// same pixels.
bool exactPlacement(const cairo_matrix_t& m) {
    auto powerOfTwo = [](double v) {
        int e = 0;
        return std::fabs(std::frexp(v, &e)) == 0.5 && e >= -2 && e <= 4;
    };
    auto on256th = [](double v) { return std::fabs(v) < 1 << 20 && v * 256 == std::trunc(v * 256); };
    return m.xy == 0 && m.yx == 0 && powerOfTwo(m.xx) && powerOfTwo(m.yy) && on256th(m.x0) && on256th(m.y0);
}

constexpr int kPlacedSide = 64;  // the largest placed image, in device pixels a side (icons)
constexpr size_t kPlacedPerImage = 4;

// The whole pixels an image with `key` touches, from the one its origin
// falls in.
Box placedPixelBox(const KRPlacedImage::Key& key) {
    const int64_t x0 = std::min<int64_t>(key.originX, key.originX + key.extentX);
    const int64_t x1 = std::max<int64_t>(key.originX, key.originX + key.extentX);
    const int64_t y0 = std::min<int64_t>(key.originY, key.originY + key.extentY);
    const int64_t y1 = std::max<int64_t>(key.originY, key.originY + key.extentY);
    return Box{int(x0 >> 8), int(y0 >> 8), int((x1 + 255) >> 8), int((y1 + 255) >> 8)};
}

// What cairo's fill of the image's box leaves on a clear surface, moved a
// whole number of pixels so that the first pixel it touches is (0, 0).
KRPlacedImage placeImage(const KRPlacedImage::Key& key, double w, double h) {
    const Box box = placedPixelBox(key);
    cairo_surface_t* pixels = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, box.width(), box.height());
    cairo_t* cr = cairo_create(pixels);
    cairo_set_antialias(cr, key.antialias);
    cairo_matrix_t m;
    cairo_matrix_init(&m, key.xx, 0, 0, key.yy, double(key.originX) / 256 - box.x0,
                      double(key.originY) / 256 - box.y0);
    cairo_set_matrix(cr, &m);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(key.source);
    cairo_pattern_set_filter(p, key.filter);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    cairo_set_source(cr, p);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_destroy(cr);
    cairo_surface_flush(pixels);
    return KRPlacedImage{key, pixels, box.x0, box.y0};
}

// The image's pixels for `key` (its surface a reference for the caller):
// kept from an earlier drawing or placed now and kept.
KRPlacedImage placedPixels(const CGImage* image, const KRPlacedImage::Key& key, double w, double h) {
    {
        std::lock_guard<std::mutex> hold(image->cacheLock);
        auto& placed = image->placed;
        for (auto it = placed.begin(); it != placed.end(); ++it)
            if (it->key == key) {
                std::rotate(placed.begin(), it, it + 1);
                KRPlacedImage found = placed.front();
                cairo_surface_reference(found.pixels);
                return found;
            }
    }
    KRPlacedImage made = placeImage(key, w, h);
    if (cairo_surface_status(made.pixels) != CAIRO_STATUS_SUCCESS) return made;
    std::lock_guard<std::mutex> hold(image->cacheLock);
    auto& placed = image->placed;
    if (placed.size() >= kPlacedPerImage) {
        cairo_surface_destroy(placed.back().pixels);
        placed.pop_back();
    }
    placed.insert(placed.begin(), made);
    cairo_surface_reference(made.pixels);
    return made;
}

// Whether a clip box leaves cairo's fill of `fill` as it is but for whole
// pixels: each of its edges on a whole pixel or not inside the fill.
bool clipCutsWholePixels(const KRClipBox& clip, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    auto whole = [](int64_t v) { return (v & 255) == 0; };
    return (whole(clip.x0) || clip.x0 <= x0) && (whole(clip.y0) || clip.y0 <= y0) && (whole(clip.x1) || clip.x1 >= x1) &&
           (whole(clip.y1) || clip.y1 >= y1);
}

// An image drawn over what is there at full alpha, without shadow, at an
// exact placement no larger than a placed image, under no clip or a box
// that cuts it on whole pixels only: its pixels for that placement, made
// once, composited by pixman straight into the bitmap's within the clip.
// The same pixels as cairo drawing it there. False for any other drawing.
bool compositePlaced(CGContext* c, const cairo_matrix_t& m, const CGImage* image, cairo_surface_t* s, double w,
                     double h, cairo_filter_t filter) {
    const KRGState& g = c->gs;
    if (!image || c->kind != CGContext::Bitmap || !c->layers.empty() || g.operation != kKRCompositeSourceOver ||
        g.alpha < 1 || (g.shadow && g.shadowRGBA[3] > 0) || !g.clip.known || !exactPlacement(m) ||
        cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32 ||
        cairo_image_surface_get_format(c->surface) != CAIRO_FORMAT_ARGB32)
        return false;
    const int64_t originX = int64_t(m.x0 * 256), originY = int64_t(m.y0 * 256);
    const int64_t baseX = originX >> 8, baseY = originY >> 8;
    KRPlacedImage::Key key;
    key.source = s, key.filter = filter, key.antialias = cairo_get_antialias(c->cr), key.xx = m.xx, key.yy = m.yy;
    key.originX = originX & 255, key.originY = originY & 255;
    key.extentX = int64_t(std::nearbyint(m.xx * w * 256)), key.extentY = int64_t(std::nearbyint(m.yy * h * 256));
    const Box touched = placedPixelBox(key);
    if (touched.width() > kPlacedSide || touched.height() > kPlacedSide) return false;
    // The image's box as cairo fills it, and the whole pixels of it within the clip and the surface.
    const int64_t x0 = std::min(originX, originX + key.extentX), x1 = std::max(originX, originX + key.extentX);
    const int64_t y0 = std::min(originY, originY + key.extentY), y1 = std::max(originY, originY + key.extentY);
    const int width = cairo_image_surface_get_width(c->surface), height = cairo_image_surface_get_height(c->surface);
    Box box = intersection(Box{int(x0 >> 8), int(y0 >> 8), int((x1 + 255) >> 8), int((y1 + 255) >> 8)},
                           Box{0, 0, width, height});
    if (g.clip.bounded) {
        if (!clipCutsWholePixels(g.clip, x0, y0, x1, y1)) return false;
        box = intersection(box, Box{int(g.clip.x0 >> 8), int(g.clip.y0 >> 8), int((g.clip.x1 + 255) >> 8),
                                    int((g.clip.y1 + 255) >> 8)});
        // The clip cairo holds must be the one kept (its extents at least).
        double cx0, cy0, cx1, cy1;
        cairo_clip_extents(c->cr, &cx0, &cy0, &cx1, &cy1);
        const DeviceBounds d = deviceBounds(c, cx0, cy0, cx1, cy1);
        if (std::lround(d.minX) != std::max<int64_t>(g.clip.x0 >> 8, 0) ||
            std::lround(d.minY) != std::max<int64_t>(g.clip.y0 >> 8, 0) ||
            std::lround(d.maxX) != std::min<int64_t>((g.clip.x1 + 255) >> 8, width) ||
            std::lround(d.maxY) != std::min<int64_t>((g.clip.y1 + 255) >> 8, height))
            return false;
    }
    if (box.empty()) {
        cairo_new_path(c->cr);  // nothing of it shows
        return true;
    }
    const KRPlacedImage placed = placedPixels(image, key, w, h);
    pixman_image_t* from =
        cairo_surface_status(placed.pixels) == CAIRO_STATUS_SUCCESS
            ? pixman_image_create_bits(PIXMAN_a8r8g8b8, touched.width(), touched.height(),
                                       reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(placed.pixels)),
                                       cairo_image_surface_get_stride(placed.pixels))
            : nullptr;
    if (!from) {
        cairo_surface_destroy(placed.pixels);
        return false;
    }
    c->importPixels(box.x0, box.y0, box.x1, box.y1);
    cairo_surface_flush(c->surface);
    if (!c->pixmanPixels)
        c->pixmanPixels = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height,
                                                   reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(c->surface)),
                                                   cairo_image_surface_get_stride(c->surface));
    const int fromX = box.x0 - int(baseX) - placed.left, fromY = box.y0 - int(baseY) - placed.top;
    if (c->pixmanPixels)
        pixman_image_composite32(PIXMAN_OP_OVER, from, nullptr, c->pixmanPixels, fromX, fromY, 0, 0, box.x0, box.y0,
                                 box.width(), box.height());
    pixman_image_unref(from);
    cairo_surface_destroy(placed.pixels);
    cairo_surface_mark_dirty_rectangle(c->surface, box.x0, box.y0, box.width(), box.height());
    cairo_new_path(c->cr);  // as after any drawing
    c->exportPixels(box.x0, box.y0, box.x1, box.y1);
    return c->pixmanPixels != nullptr;
}

// Lays a cairo surface of w x h pixels (rows from the top) into the user rect.
// Source-over with an alpha below 1 and no shadow paints the surface with that
// alpha at once: the same pixels as drawing it into a group first and
// painting the group, without the group.
void paintSurface(CGContext* c, CGRect rect, cairo_surface_t* s, double w, double h, cairo_filter_t filter,
                  const CGImage* image = nullptr) {
    if (compositeInPlace(c, rect, s, w, h)) return;
    if (image) {
        // The image's pixels to device pixels, as cairo makes them below.
        cairo_matrix_t m;
        cairo_get_matrix(c->cr, &m);
        cairo_matrix_translate(&m, rect.origin.x, rect.origin.y + rect.size.height);
        cairo_matrix_scale(&m, rect.size.width / w, -rect.size.height / h);
        if (compositePlaced(c, m, image, s, w, h, filter)) return;
    }
    Box reach = userBox(c, rect.origin.x, rect.origin.y, rect.origin.x + rect.size.width,
                        rect.origin.y + rect.size.height);
    const KRGState& g = c->gs;
    bool alone = g.alpha < 1 && g.operation == kKRCompositeSourceOver && !(g.shadow && g.shadowRGBA[3] > 0);
    double alpha = alone ? g.alpha : 1;
    if (alone) c->gs.alpha = 1;
    auto placeRectangle = [&](cairo_t* cr) {
        cairo_save(cr);
        cairo_new_path(cr);
        cairo_translate(cr, rect.origin.x, rect.origin.y + rect.size.height);
        cairo_scale(cr, rect.size.width / w, -rect.size.height / h);
        cairo_rectangle(cr, 0, 0, w, h);
    };
    // An opaque picture covers its rectangle as a plain fill of it does.
    const DrawFn rectangle = [&](cairo_t* cr) {
        placeRectangle(cr);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        cairo_fill(cr);
        cairo_restore(cr);
    };
    const bool opaque = image && !image->isMask && !image->layout.hasAlpha();
    draw(c, [&](cairo_t* cr) {
        placeRectangle(cr);
        cairo_pattern_t* p = cairo_pattern_create_for_surface(s);
        cairo_pattern_set_filter(p, filter);
        cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
        cairo_set_source(cr, p);
        if (alpha < 1) {
            cairo_clip(cr);
            cairo_paint_with_alpha(cr, alpha);
        } else {
            cairo_fill(cr);
        }
        cairo_pattern_destroy(p);
        cairo_restore(cr);
    }, &reach, opaque ? &rectangle : nullptr);
    if (alone) c->gs.alpha = alpha;
}

// The space pixels drawn into the context are matched into: a bitmap's own;
// a PDF page's device RGB, which readers and printers take as sRGB.
const CGColorSpace* matchingSpace(CGContextRef c) {
    static CGColorSpace* const srgb = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);  // kept for the process
    return c->kind == CGContext::Bitmap ? c->space.get() : c->kind == CGContext::PDF ? srgb : nullptr;
}
} // namespace

void CGContextDrawImage(CGContextRef c, CGRect rect, CGImageRef image) {
    if (!c || !image || !c->canDraw()) return;
    rect = CGRectStandardize(rect);
    if (rect.size.width <= 0 || rect.size.height <= 0 || singular(c)) return;
    cairo_surface_t* s = image->surfaceFor(matchingSpace(c), c->kind == CGContext::PDF);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return;
    paintSurface(c, rect, s, double(image->width), double(image->height), imageFilter(c, image->interpolate), image);
    const unsigned char* encoded = nullptr;
    unsigned long length = 0;
    if (c->kind == CGContext::PDF) cairo_surface_get_mime_data(s, CAIRO_MIME_TYPE_JPEG, &encoded, &length);
    if (encoded && length) c->pagePictures.push_back(cairo_surface_reference(s));
}

void KRContextDrawImageFlipped(CGContextRef c, CGRect rect, CGImageRef image) {
    if (!c || !c->cr || !image) return;
    cairo_matrix_t before;
    cairo_get_matrix(c->cr, &before);
    CGContextScaleCTM(c, 1, -1);
    CGContextTranslateCTM(c, rect.origin.x, -rect.origin.y - rect.size.height);
    CGContextDrawImage(c, CGRectMake(0, 0, rect.size.width, rect.size.height), image);
    cairo_set_matrix(c->cr, &before);
}

void KRContextDrawBitmapContext(CGContextRef c, CGRect rect, CGContextRef source) {
    if (!c || !source || source->kind != CGContext::Bitmap || !c->canDraw()) return;
    const CGColorSpace* into = matchingSpace(c);
    if (source == c || !source->direct || krNeedsColorMatching(source->space.get(), into)) {
        CGImageRef image = CGBitmapContextCreateImage(source);
        CGContextDrawImage(c, rect, image);
        CGImageRelease(image);
        return;
    }
    rect = CGRectStandardize(rect);
    if (rect.size.width <= 0 || rect.size.height <= 0 || singular(c)) return;
    cairo_surface_flush(source->surface);
    paintSurface(c, rect, source->surface, double(source->width), double(source->height), imageFilter(c, true));
}

void CGContextDrawTiledImage(CGContextRef c, CGRect rect, CGImageRef image) {
    if (!c || !image || !c->canDraw()) return;
    rect = CGRectStandardize(rect);
    if (rect.size.width <= 0 || rect.size.height <= 0 || singular(c)) return;
    cairo_surface_t* s = image->surfaceFor(matchingSpace(c));
    double w = double(image->width), h = double(image->height);
    cairo_filter_t filter = imageFilter(c, image->interpolate);
    draw(c, [&](cairo_t* cr) {
        cairo_pattern_t* p = cairo_pattern_create_for_surface(s);
        cairo_pattern_set_filter(p, filter);
        cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
        // user point -> tile pixel: the tile's top row sits at rect's max y.
        cairo_matrix_t m;
        cairo_matrix_init(&m, w / rect.size.width, 0, 0, -h / rect.size.height, 0, 0);
        cairo_matrix_translate(&m, -rect.origin.x, -(rect.origin.y + rect.size.height));
        cairo_pattern_set_matrix(p, &m);
        cairo_set_source(cr, p);
        cairo_paint(cr);
        cairo_pattern_destroy(p);
    });
}

namespace {
void paintAxial(CGContextRef c, cairo_pattern_t* p, CGPoint start, CGPoint end, bool before, bool after);
}  // namespace

void CGContextDrawShading(CGContextRef c, CGShadingRef shading) {
    if (!c || !shading || !c->canDraw() || singular(c)) return;
    // Sample the function into gradient stops.
    CGFunction* f = shading->function.get();
    CGGradient g;
    size_t n = shading->space ? shading->space->components + 1 : 4;
    double d0 = f->domain.size() >= 2 ? f->domain[0] : 0, d1 = f->domain.size() >= 2 ? f->domain[1] : 1;
    const int kSamples = 64;
    std::vector<CGFloat> out(std::max(n, f->rangeDimension) + 1, 0);
    for (int i = 0; i <= kSamples; ++i) {
        double t = double(i) / kSamples;
        CGFloat in = CGFloat(d0 + (d1 - d0) * t);
        std::fill(out.begin(), out.end(), 0.0f);
        out[n - 1] = 1;  // alpha when the function gives none
        f->callbacks.evaluate(f->info, &in, out.data());
        KRGradientStop stop{};
        stop.location = t;
        krDeviceRGBA(shading->space.get(), out.data(), stop.rgba);
        g.stops.push_back(stop);
    }
    bool extend = shading->extendStart || shading->extendEnd;
    cairo_pattern_t* p = krGradientPattern(&g, shading->radial, shading->start, shading->startRadius, shading->end,
                                           shading->endRadius, extend);
    if (shading->radial) {
        draw(c, [&](cairo_t* cr) {
            cairo_set_source(cr, p);
            cairo_paint(cr);
        });
    } else {
        paintAxial(c, p, shading->start, shading->end, shading->extendStart, shading->extendEnd);
    }
    cairo_pattern_destroy(p);
}

namespace {

// Paints an axial pattern; with only one end extended, the other side of
// that end's line is clipped away (cairo extends both ends or neither).
void paintAxial(CGContextRef c, cairo_pattern_t* p, CGPoint start, CGPoint end, bool before, bool after) {
    double dx = end.x - start.x, dy = end.y - start.y;
    bool oneSided = before != after && (dx != 0 || dy != 0);
    draw(c, [&](cairo_t* cr) {
        cairo_save(cr);  // the half plane clips this painting only
        if (oneSided) {
            // A half plane bounded by the line through the kept end,
            // perpendicular to the axis, reaching far beyond the clip.
            double len = std::hypot(dx, dy), ux = dx / len, uy = dy / len;
            const double far = 1e6;
            CGPoint o = before ? end : start;      // the end that is not extended
            double sign = before ? -1 : 1;         // keep the side towards the other end, and beyond it
            double ax = o.x - uy * far, ay = o.y + ux * far, bx = o.x + uy * far, by = o.y - ux * far;
            cairo_new_path(cr);
            cairo_move_to(cr, ax, ay);
            cairo_line_to(cr, bx, by);
            cairo_line_to(cr, bx + sign * ux * far, by + sign * uy * far);
            cairo_line_to(cr, ax + sign * ux * far, ay + sign * uy * far);
            cairo_close_path(cr);
            cairo_clip(cr);
        }
        cairo_set_source(cr, p);
        cairo_paint(cr);
        cairo_restore(cr);
    });
}

}  // namespace

void CGContextDrawLinearGradient(CGContextRef c, CGGradientRef gradient, CGPoint start, CGPoint end,
                                 CGGradientDrawingOptions options) {
    if (!c || !gradient || !c->canDraw() || singular(c)) return;
    bool before = options & kCGGradientDrawsBeforeStartLocation, after = options & kCGGradientDrawsAfterEndLocation;
    cairo_pattern_t* p = krGradientPattern(gradient, false, start, 0, end, 0, before || after);
    paintAxial(c, p, start, end, before, after);
    cairo_pattern_destroy(p);
}

void CGContextDrawRadialGradient(CGContextRef c, CGGradientRef gradient, CGPoint startCenter, CGFloat startRadius,
                                 CGPoint endCenter, CGFloat endRadius, CGGradientDrawingOptions options) {
    if (!c || !gradient || !c->canDraw() || singular(c)) return;
    cairo_pattern_t* p =
        krGradientPattern(gradient, true, startCenter, startRadius, endCenter, endRadius, options != 0);
    draw(c, [&](cairo_t* cr) {
        cairo_set_source(cr, p);
        cairo_paint(cr);
    });
    cairo_pattern_destroy(p);
}

void KRContextDraw(CGContextRef c, void (*fn)(struct _cairo* cr, void* info), void* info) {
    if (!c || !fn || !c->canDraw() || singular(c)) return;
    draw(c, [&](cairo_t* cr) { fn(cr, info); });
}

void krContextDrawWithin(CGContextRef c, CGRect bounds, void (*fn)(cairo_t* cr, void* info), void* info) {
    if (!c || !fn || !c->canDraw() || singular(c)) return;
    const CGRect r = CGRectStandardize(bounds);
    const Box reach = userBox(c, r.origin.x, r.origin.y, r.origin.x + r.size.width, r.origin.y + r.size.height);
    draw(c, [&](cairo_t* cr) { fn(cr, info); }, &reach);
}

// ---------------------------------------------------------------- transparency layers

namespace {

// Whether a layer's rectangle bounds anything (the null and the infinite
// rectangles do not).
bool boundsLayer(const CGRect& r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}

void beginLayer(CGContextRef c, const CGRect* bounds) {
    if (!c || !c->cr) return;
    KRTransparencyLayer layer;
    layer.outer = c->gs;
    if (bounds && boundsLayer(*bounds)) {
        // The group is made the size of the clip: clipped to the rectangle
        // first (the path being built is kept).
        layer.bounded = true;
        layer.bounds = CGRectStandardize(*bounds);
        cairo_path_t* path = cairo_copy_path(c->cr);
        cairo_save(c->cr);
        cairo_new_path(c->cr);
        cairo_rectangle(c->cr, layer.bounds.origin.x, layer.bounds.origin.y, layer.bounds.size.width,
                        layer.bounds.size.height);
        cairo_clip(c->cr);
        if (path->status == CAIRO_STATUS_SUCCESS) cairo_append_path(c->cr, path);
        cairo_path_destroy(path);
    }
    c->saved.push_back(c->gs);
    layer.depth = c->saved.size();
    c->layers.push_back(layer);
    cairo_push_group(c->cr);
    c->gs.alpha = 1;
    c->gs.operation = kKRCompositeSourceOver;
    c->gs.shadow = false;
}

} // namespace

void CGContextBeginTransparencyLayer(CGContextRef c, const void*) { beginLayer(c, nullptr); }

void CGContextBeginTransparencyLayerWithRect(CGContextRef c, CGRect rect, const void*) { beginLayer(c, &rect); }

void CGContextEndTransparencyLayer(CGContextRef c) {
    if (!c || !c->cr || c->layers.empty()) return;
    KRTransparencyLayer layer = c->layers.back();
    c->layers.pop_back();
    // States saved inside the layer and not restored end with it.
    while (c->saved.size() > layer.depth) {
        c->saved.pop_back();
        cairo_restore(c->cr);
    }
    if (!c->saved.empty()) c->saved.pop_back();
    cairo_pattern_t* p = cairo_pop_group(c->cr);
    c->gs = layer.outer;
    auto paint = [&](cairo_t* cr) {
        cairo_set_source(cr, p);
        cairo_paint(cr);
    };
    if (layer.bounded) {
        cairo_restore(c->cr);  // the clip to the rectangle
        const CGRect& r = layer.bounds;
        const Box reach = userBox(c, r.origin.x, r.origin.y, r.origin.x + r.size.width, r.origin.y + r.size.height);
        draw(c, paint, &reach);
    } else {
        draw(c, paint);
    }
    cairo_pattern_destroy(p);
}

// ---------------------------------------------------------------- layers

CGLayerRef CGLayerCreateWithContext(CGContextRef c, CGSize size, const void*) {
    if (!c || !c->surface || size.width <= 0 || size.height <= 0 || size.width > 16384 || size.height > 16384)
        return nullptr;
    int w = int(std::ceil(size.width)), h = int(std::ceil(size.height));
    cairo_surface_t* s = c->kind == CGContext::PDF
                             ? cairo_surface_create_similar(c->surface, CAIRO_CONTENT_COLOR_ALPHA, w, h)
                             : cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    auto* layer = new CGLayer;
    layer->size = size;
    layer->context = KRHold<CGContext>(makeLayerContext(s, w, h));
    return layer;
}

CGLayerRef CGLayerRetain(CGLayerRef l) { return krRetain(l); }
void CGLayerRelease(CGLayerRef l) { krRelease(l); }
CGSize CGLayerGetSize(CGLayerRef l) { return l ? l->size : CGSizeZero; }
CGContextRef CGLayerGetContext(CGLayerRef l) { return l ? l->context.get() : nullptr; }

void CGContextDrawLayerInRect(CGContextRef c, CGRect rect, CGLayerRef layer) {
    if (!c || !layer || !c->canDraw()) return;
    rect = CGRectStandardize(rect);
    if (rect.size.width <= 0 || rect.size.height <= 0 || singular(c)) return;
    CGContext* lc = layer->context.get();
    cairo_surface_flush(lc->surface);
    double w = lc->deviceWidth, h = lc->deviceHeight;
    double sw = layer->size.width, sh = layer->size.height;
    cairo_filter_t filter = imageFilter(c, true);
    draw(c, [&](cairo_t* cr) {
        cairo_save(cr);
        cairo_new_path(cr);
        cairo_translate(cr, rect.origin.x, rect.origin.y + rect.size.height);
        cairo_scale(cr, rect.size.width / sw, -rect.size.height / sh);
        // The layer's surface may be a whole pixel larger than its size: its
        // y-up origin is the surface's bottom row.
        cairo_translate(cr, 0, sh - h);
        cairo_pattern_t* p = cairo_pattern_create_for_surface(lc->surface);
        cairo_pattern_set_filter(p, filter);
        cairo_set_source(cr, p);
        cairo_rectangle(cr, 0, h - sh, sw, sh);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
        cairo_restore(cr);
    });
    (void)w;
}

void CGContextDrawLayerAtPoint(CGContextRef c, CGPoint point, CGLayerRef layer) {
    if (!layer) return;
    CGContextDrawLayerInRect(c, CGRectMake(point.x, point.y, layer->size.width, layer->size.height), layer);
}
