// Private structures of the drawing layer, shared by its implementation files.
#pragma once

#include "platform/Foundation/NSData.h"
#include "platform/Graphics/CoreGraphics.h"

#include <cairo.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

// An allocator of zeroed memory straight from the system whose elements
// are left as they are found: a buffer of pixels made with it at its size
// is zero, and its pages are touched only where the pixels are written.
// (Elements a resize adds within the capacity keep what the memory held.)
template <class T>
struct KRZeroedAllocator {
    using value_type = T;
    KRZeroedAllocator() = default;
    template <class U>
    KRZeroedAllocator(const KRZeroedAllocator<U>&) {}
    T* allocate(size_t n) {
        if (void* p = std::calloc(n, sizeof(T))) return static_cast<T*>(p);
        throw std::bad_alloc();
    }
    void deallocate(T* p, size_t) { std::free(p); }
    template <class U>
    void construct(U*) {}  // already zero
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const KRZeroedAllocator<U>&) const { return true; }
};
using KRPixelBytes = std::vector<uint8_t, KRZeroedAllocator<uint8_t>>;

struct CGObject {
    mutable std::atomic<int> refs{1};
    virtual ~CGObject() = default;
};

template <class T>
T* krRetain(T* object) {
    if (object) object->refs.fetch_add(1, std::memory_order_relaxed);
    return object;
}

inline void krRelease(const CGObject* object) {
    if (object && object->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete object;
}

// Holds one reference for a C++ owner.
template <class T>
class KRHold {
public:
    KRHold() = default;
    explicit KRHold(T* adopt) : mObject(adopt) {}
    KRHold(const KRHold& other) : mObject(krRetain(other.mObject)) {}
    KRHold& operator=(const KRHold& other) {
        T* old = mObject;
        mObject = krRetain(other.mObject);
        krRelease(old);
        return *this;
    }
    ~KRHold() { krRelease(mObject); }
    static KRHold retain(T* object) { return KRHold(krRetain(object)); }
    T* get() const { return mObject; }
    T* operator->() const { return mObject; }
    explicit operator bool() const { return mObject != nullptr; }

private:
    T* mObject = nullptr;
};

struct CGColorSpace : CGObject {
    CGColorSpaceModel model = kCGColorSpaceModelRGB;
    size_t components = 3;
    std::string name;
    std::vector<uint8_t> icc;      // ICC profile bytes (made with lcms2)
    bool calibrated = false;       // built from the values below (named RGB spaces)
    KRRGBCalibration calibration{};
    bool device = false;           // device spaces are never colour-matched
    KRHold<CGColorSpace> base;     // pattern spaces
};

struct CGColor : CGObject {
    KRHold<CGColorSpace> space;
    std::vector<CGFloat> components;  // colour components, then alpha
    KRHold<CGPattern> pattern;
};

struct KRPathElement {
    CGPathElementType type;
    CGPoint points[3];
};

struct CGPath : CGObject {
    std::vector<KRPathElement> elements;
    CGPoint current{0, 0};
    CGPoint subpathStart{0, 0};
    bool hasCurrent = false;
};

struct CGDataProvider : CGObject {
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    std::vector<uint8_t> owned;
    void* info = nullptr;
    CGDataProviderReleaseDataCallback releaseData = nullptr;
    ~CGDataProvider() override;
};

// How pixels lie in memory.
struct KRPixelLayout {
    size_t bitsPerComponent = 8;
    size_t bitsPerPixel = 32;
    size_t colorComponents = 3;  // 0 for alpha-only
    CGColorSpaceModel model = kCGColorSpaceModelRGB;
    CGImageAlphaInfo alpha = kCGImageAlphaPremultipliedFirst;
    uint32_t byteOrder = kCGBitmapByteOrderDefault;
    bool isFloat = false;

    bool valid() const;
    size_t channels() const;
    bool hasAlpha() const;
    // cairo's own layout (8-bit premultiplied ARGB in a native 32-bit word).
    bool isCairoARGB() const;
    bool isCairoRGB24() const;
};

KRPixelLayout krLayoutFor(size_t bitsPerComponent, size_t bitsPerPixel, CGColorSpaceRef space,
                          CGBitmapInfo bitmapInfo);
// One row to / from cairo's premultiplied ARGB.
void krReadRow(const KRPixelLayout& layout, const uint8_t* src, uint32_t* dst, size_t width);
void krWriteRow(const KRPixelLayout& layout, const uint32_t* src, uint8_t* dst, size_t width);

// Pixels of `source` space drawn into a `destination` space are matched
// through lcms2: both calibrated RGB spaces with different profiles.
bool krNeedsColorMatching(const CGColorSpace* source, const CGColorSpace* destination);

// An image laid out once for one placement on device pixels: what drawing
// it there leaves on a clear surface, kept to be composited wherever the
// same placement recurs a whole number of pixels away (an icon drawn on
// every row of a list). The key is all that decides those pixels.
struct KRPlacedImage {
    struct Key {
        cairo_surface_t* source = nullptr;  // one of the image's own surfaces
        cairo_filter_t filter = CAIRO_FILTER_GOOD;
        cairo_antialias_t antialias = CAIRO_ANTIALIAS_DEFAULT;
        double xx = 1, yy = 1;  // the placement's scale
        // The image's origin in 256ths of a pixel from the whole pixel it
        // falls in, and its extent.
        int64_t originX = 0, originY = 0, extentX = 0, extentY = 0;
        bool operator==(const Key&) const = default;
    };
    Key key;
    // ARGB32, premultiplied: every pixel the image touches, the first one
    // `left` and `top` whole pixels from the origin's.
    cairo_surface_t* pixels = nullptr;
    int left = 0, top = 0;
};

struct CGImage : CGObject {
    size_t width = 0, height = 0, bitsPerComponent = 8, bitsPerPixel = 32, bytesPerRow = 0;
    KRHold<CGColorSpace> space;
    CGBitmapInfo bitmapInfo = 0;
    KRPixelLayout layout;
    KRHold<CGDataProvider> provider;
    size_t offset = 0;  // start of the first row in the provider's bytes (sub-images)
    bool interpolate = true;
    bool isMask = false;
    // The encoded file the pixels were decoded from (JPEG), so that PDF
    // pages can embed it as it is.
    std::shared_ptr<const std::vector<uint8_t>> jpeg;

    mutable std::mutex cacheLock;
    mutable cairo_surface_t* cached = nullptr;
    // `cached` once made, read without the lock (it never changes after).
    mutable std::atomic<cairo_surface_t*> made{nullptr};
    // The pixels matched into other colour spaces, by profile.
    mutable std::vector<std::pair<std::vector<uint8_t>, cairo_surface_t*>> matched;
    // The placements drawn lately (a few, small ones only; the first the
    // most recent).
    mutable std::vector<KRPlacedImage> placed;
    ~CGImage() override;
    const uint8_t* rowPointer(size_t y) const { return provider->bytes + offset + y * bytesPerRow; }
    // The pixels as a cairo ARGB32 surface (made once; owned by the image).
    cairo_surface_t* surface() const;
    // The pixels as they should land in a context of the given space: the
    // surface above, or a copy matched through lcms2 when both spaces are
    // calibrated RGB spaces with different profiles (owned by the image).
    // `reencode`: a matched copy of a decoded JPEG carries a JPEG of its own
    // pixels, for PDF pages.
    cairo_surface_t* surfaceFor(const CGColorSpace* destination, bool reencode = false) const;
};

struct CGFunction : CGObject {
    void* info = nullptr;
    size_t domainDimension = 1, rangeDimension = 0;
    std::vector<CGFloat> domain, range;
    CGFunctionCallbacks callbacks{};
    ~CGFunction() override;
};

struct CGShading : CGObject {
    bool radial = false;
    KRHold<CGColorSpace> space;
    CGPoint start{}, end{};
    CGFloat startRadius = 0, endRadius = 0;
    KRHold<CGFunction> function;
    bool extendStart = false, extendEnd = false;
};

struct KRGradientStop {
    double location;
    double rgba[4];
};

struct CGGradient : CGObject {
    std::vector<KRGradientStop> stops;
};

struct CGPattern : CGObject {
    void* info = nullptr;
    CGRect bounds{};
    CGAffineTransform matrix = CGAffineTransformIdentity;
    CGFloat xStep = 0, yStep = 0;
    bool colored = true;
    CGPatternCallbacks callbacks{};
    ~CGPattern() override;
};

// What a fill or stroke paints with.
struct KRPaint {
    KRHold<CGColorSpace> space;
    double rgba[4] = {0, 0, 0, 1};
    KRHold<CGPattern> pattern;
};

// The clip while cairo holds it as one box: its edges in device space in
// cairo's fixed point (256ths of a pixel), as cairo rounds them. No longer
// known once a clip of another shape is made.
struct KRClipBox {
    bool known = true;
    bool bounded = false;  // no clip at all while false
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct KRGState {
    KRPaint fill, stroke;
    KRClipBox clip;
    double alpha = 1;
    int operation = kKRCompositeSourceOver;
    bool shadow = false;
    CGSize shadowOffset{0, 0};
    CGFloat shadowBlur = 0;
    double shadowRGBA[4] = {0, 0, 0, 0};
    CGInterpolationQuality interpolation = kCGInterpolationDefault;
    CGSize patternPhase{0, 0};
    // text
    std::string fontName = "Helvetica";
    CGFloat fontSize = 12;
    CGTextDrawingMode textMode = kCGTextFill;
    CGAffineTransform textMatrix = CGAffineTransformIdentity;
    bool smoothFonts = true;
};

struct KRTransparencyLayer {
    KRGState outer;
    size_t depth = 0;  // saved states when the layer began (a restore cannot go below it)
    // A layer begun with a rectangle holds only what is drawn inside it
    // (user space at its beginning): its group, and its shadow's blur, are
    // made that large only.
    bool bounded = false;
    CGRect bounds{};
};

struct CGContext : CGObject {
    enum Kind { Bitmap, PDF, Layer } kind = Bitmap;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    cairo_matrix_t base{};  // default (y-up) space to device
    double deviceWidth = 0, deviceHeight = 0;
    KRGState gs;
    std::vector<KRGState> saved;
    std::vector<KRTransparencyLayer> layers;
    CGPoint textPosition{0, 0};  // not part of the saved state

    // bitmap contexts
    KRPixelLayout layout;
    uint8_t* data = nullptr;
    // The context's own pixels (none given at creation). Images made from a
    // context whose drawing lands in `work` share them until the context
    // next writes them, which first gives it a copy of its own.
    std::shared_ptr<KRPixelBytes> ownData;
    // cairo pixels when the caller's layout is not cairo's. Zeroed memory
    // straight from the system: its pages are only touched where a drawing
    // reaches, as a context over the caller's pixels takes in just those.
    struct FreeWork {
        void operator()(uint32_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint32_t[], FreeWork> work;
    bool direct = false;
    // Whether anyone but the context can reach the caller's pixels: given at
    // creation, or handed out since. Until then the cairo pixels are the only
    // copy that changes, and they reach the caller's layout when asked for.
    bool exposed = false;
    int pendingX0 = 0, pendingY0 = 0, pendingX1 = 0, pendingY1 = 0;  // rows and columns not taken out yet
    size_t width = 0, height = 0, bytesPerRow = 0;
    KRHold<CGColorSpace> space;
    CGBitmapInfo bitmapInfo = 0;
    // The cairo pixels as pixman's, for pictures composited straight into
    // them (made on the first; the pixels never move).
    union pixman_image* pixmanPixels = nullptr;
    // The pixel cairo writes for the last colour filled over whole pixels.
    struct FillPixel {
        bool known = false;
        double rgba[4] = {0, 0, 0, 0};
        uint32_t value = 0;
    } fillPixel;

    // PDF contexts
    bool inPage = false;
    bool pageStarted = false;
    CGRect documentBox{};
    bool closed = false;
    Ref<NSMutableData> pdfData;  // the bytes of a PDF made in memory
    // The pictures the page drew that carry their encoded file, held until
    // the page is written: a picture gone before then leaves cairo only a
    // copy of its pixels, and the page would compress those again.
    std::vector<cairo_surface_t*> pagePictures;
    void releasePagePictures();

    ~CGContext() override;
    bool canDraw() const { return cr && !closed && (kind != PDF || inPage); }
    // Bring the caller's pixels in before drawing and take the result out
    // after it, for the device rows and columns [x0, x1) x [y0, y1).
    void importPixels(int x0, int y0, int x1, int y1);
    void exportPixels(int x0, int y0, int x1, int y1);
    // The pixels drawn since the last export, into the caller's layout.
    void flushPixels();
    // Own pixels that no image shares any more, before they are written.
    void keepPixelsAlone();
    void resetState();
};

struct CGLayer : CGObject {
    CGSize size{};
    KRHold<CGContext> context;
};

// The lock under which the font libraries (fontconfig, pango, and poppler's
// text) are used.
std::recursive_mutex& krTextLock();

// Fills the rect as a path of its four corners (each placed on its own, not
// as a rect's origin and sides): the current path is replaced.
void KRContextFillRectByCorners(CGContextRef context, CGRect rect);

// KRContextDraw of a drawing that stays inside `bounds` (user space), which
// limits the pixels a shadow or a group is made of to those around it.
void krContextDrawWithin(CGContextRef context, CGRect bounds, void (*draw)(cairo_t* cr, void* info), void* info);

cairo_pattern_t* krGradientPattern(const CGGradient* gradient, bool radial, CGPoint p0, CGFloat r0, CGPoint p1,
                                   CGFloat r1, bool extend);
void krDeviceRGBA(CGColorSpace* space, const CGFloat* components, double rgba[4]);
void krAppendPath(cairo_t* cr, const CGPath* path);
