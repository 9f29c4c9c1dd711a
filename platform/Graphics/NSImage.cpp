#include "platform/Graphics/NSImage.h"

#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/CGInternal.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <time.h>

KR_DEFINE_CLASS(NSBitmapImageRep, NSObject)
KR_DEFINE_CLASS(NSImage, NSObject)

// ---------------------------------------------------------------- NSBitmapImageRep

namespace {
// The pixels of one large representation that went, kept for the next of
// about its size: pages made one after another reuse their memory instead of
// having the system map and clear it anew for each.
constexpr size_t kKeptPixelBytes = size_t(4) << 20;
struct KeptPixels {
    std::mutex lock;
    std::vector<uint8_t> bytes;
};
KeptPixels& keptPixels() {
    static KeptPixels kept;
    return kept;
}

// Zeroed pixels of that size, in the kept memory when it fits.
void clearedPixels(std::vector<uint8_t>& pixels, size_t size) {
    if (size >= kKeptPixelBytes) {
        KeptPixels& kept = keptPixels();
        std::lock_guard<std::mutex> hold(kept.lock);
        if (kept.bytes.capacity() >= size && kept.bytes.capacity() - size <= size / 8) pixels.swap(kept.bytes);
    }
    pixels.assign(size, 0);
}
}  // namespace

NSBitmapImageRep::~NSBitmapImageRep() {
    CGImageRelease(mImage);
    if (mData.capacity() < kKeptPixelBytes) return;
    KeptPixels& kept = keptPixels();
    std::lock_guard<std::mutex> hold(kept.lock);
    kept.bytes.swap(mData);  // the one kept before goes with this rep's vector
}

Ref<NSBitmapImageRep> NSBitmapImageRep::imageRepWithBitmapDataPlanes(long w, long h, long bps, long spp,
                                                                     bool hasAlpha, const Ref<NSString>& space,
                                                                     unsigned format, long bytesPerRow) {
    if (w <= 0 || h <= 0 || w > 32767 || h > 32767) return nullptr;
    if ((bps != 8 && bps != 16) || spp < 1 || spp > 4 || (hasAlpha && spp < 2)) return nullptr;
    if (format & NSFloatingPointSamplesBitmapFormat) return nullptr;
    long minRow = w * spp * bps / 8;
    if (bytesPerRow == 0) bytesPerRow = minRow;
    if (bytesPerRow < minRow) return nullptr;
    auto rep = makeRef<NSBitmapImageRep>();
    rep->mWidth = w, rep->mHeight = h, rep->mBitsPerSample = bps, rep->mSamples = spp;
    rep->mHasAlpha = hasAlpha, rep->mFormat = format, rep->mBytesPerRow = bytesPerRow;
    rep->mColorSpaceName = space ? space : Ref<NSString>(NSCalibratedRGBColorSpace);
    rep->mSize = NSMakeSize(CGFloat(w), CGFloat(h));
    clearedPixels(rep->mData, size_t(bytesPerRow) * size_t(h));
    return rep;
}

Ref<NSBitmapImageRep> NSBitmapImageRep::imageRepWithCGImage(CGImageRef image) {
    if (!image) return nullptr;
    auto rep = imageRepWithBitmapDataPlanes(long(CGImageGetWidth(image)), long(CGImageGetHeight(image)), 8, 4, true,
                                            NSCalibratedRGBColorSpace);
    if (!rep) return nullptr;
    if (!image->isMask && image->provider && image->provider->bytes) {
        // A copy of the same size into the device space the rep's pixels are
        // in: each row converted, as a drawing would, without a context.
        CGBitmapInfo info;
        CGColorSpaceRef space;
        rep->drawable(&info, &space);
        const KRPixelLayout into = krLayoutFor(8, 32, space, info);
        CGColorSpaceRelease(space);
        std::vector<uint32_t> row(image->width);
        for (size_t y = 0; y < image->height; ++y) {
            krReadRow(image->layout, image->rowPointer(y), row.data(), image->width);
            krWriteRow(into, row.data(), rep->mData.data() + y * size_t(rep->mBytesPerRow), image->width);
        }
        return rep;
    }
    CGContextRef c = rep->createBitmapContext();
    if (!c) return nullptr;
    CGContextSetBlendMode(c, kCGBlendModeCopy);
    CGContextSetInterpolationQuality(c, kCGInterpolationNone);
    CGContextDrawImage(c, CGRectMake(0, 0, CGFloat(rep->mWidth), CGFloat(rep->mHeight)), image);
    CGContextRelease(c);
    return rep;
}

Ref<NSBitmapImageRep> NSBitmapImageRep::imageRepWithData(const Ref<NSData>& data) {
    if (!data) return nullptr;
    CGImageRef img = KRImageCreateWithEncodedData(data->bytes(), data->length());
    if (!img) return nullptr;
    Ref<NSBitmapImageRep> rep = imageRepWithCGImage(img);
    CGImageRelease(img);
    return rep;
}

bool NSBitmapImageRep::drawable(CGBitmapInfo* info, CGColorSpaceRef* space) const {
    long colours = mSamples - (mHasAlpha ? 1 : 0);
    bool alphaFirst = mFormat & NSAlphaFirstBitmapFormat;
    bool straight = mFormat & NSAlphaNonpremultipliedBitmapFormat;
    CGBitmapInfo i;
    if (!mHasAlpha)
        i = mSamples == 4 ? (alphaFirst ? kCGImageAlphaNoneSkipFirst : kCGImageAlphaNoneSkipLast) : kCGImageAlphaNone;
    else if (alphaFirst)
        i = straight ? kCGImageAlphaFirst : kCGImageAlphaPremultipliedFirst;
    else
        i = straight ? kCGImageAlphaLast : kCGImageAlphaPremultipliedLast;
    if (mBitsPerSample == 16) i |= kCGBitmapByteOrder16Host;
    *info = i;
    *space = colours == 1 ? CGColorSpaceCreateDeviceGray() : CGColorSpaceCreateDeviceRGB();
    return true;
}

uint8_t* NSBitmapImageRep::bitmapData() {
    CGImageRelease(mImage);
    mImage = nullptr;
    return mData.data();
}

CGImageRef NSBitmapImageRep::cgImage() const {
    if (mImage) return mImage;
    CGBitmapInfo info;
    CGColorSpaceRef space;
    drawable(&info, &space);
    CGDataProviderRef p = KRDataProviderCreateWithCopyOfData(mData.data(), mData.size());
    size_t bpp = size_t(mSamples * mBitsPerSample);
    if (!mHasAlpha && mSamples == 4) bpp = size_t(4 * mBitsPerSample);
    mImage = CGImageCreate(size_t(mWidth), size_t(mHeight), size_t(mBitsPerSample), bpp, size_t(mBytesPerRow), space,
                           info, p, nullptr, true, kCGRenderingIntentDefault);
    CGDataProviderRelease(p);
    CGColorSpaceRelease(space);
    return mImage;
}

Ref<NSColor> NSBitmapImageRep::colorAtX(long x, long y) const {
    uint8_t argb[4];
    if (x < 0 || y < 0 || !KRImageGetPixelARGB(cgImage(), size_t(x), size_t(y), argb)) return nullptr;
    return NSColor::colorWithDeviceRed(argb[1] / 255.0f, argb[2] / 255.0f, argb[3] / 255.0f, argb[0] / 255.0f);
}

Ref<NSData> NSBitmapImageRep::representationUsingType(NSBitmapImageFileType type,
                                                      const Ref<NSDictionary>& properties) const {
    std::vector<uint8_t> bytes;
    bool ok = false;
    if (type == NSPNGFileType) {
        ok = KRImageCopyPNGData(cgImage(), bytes);
    } else if (type == NSJPEGFileType) {
        double quality = 0.9;
        if (properties)
            if (auto q = kr_cast<NSNumber>(properties->objectForKey(NSImageCompressionFactor))) quality = q->doubleValue();
        ok = KRImageCopyJPEGData(cgImage(), quality, bytes);
    }
    return ok ? NSData::dataWithVector(std::move(bytes)) : nullptr;
}

CGContextRef NSBitmapImageRep::createBitmapContext() {
    CGBitmapInfo info;
    CGColorSpaceRef space;
    drawable(&info, &space);
    CGContextRef c = CGBitmapContextCreate(bitmapData(), size_t(mWidth), size_t(mHeight), size_t(mBitsPerSample),
                                           size_t(mBytesPerRow), space, info);
    CGColorSpaceRelease(space);
    return c;
}

// ---------------------------------------------------------------- NSImage

namespace {

std::mutex gNamedLock;
std::map<std::string, Ref<NSImage>>& namedImages() {
    static auto* m = new std::map<std::string, Ref<NSImage>>;
    return *m;
}

bool isFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A name that stays inside the resources folder.
bool safeName(const std::string& name) {
    if (name.empty() || name[0] == '/') return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

std::string resourcesFolder() {
    if (const char* env = std::getenv("KR_RESOURCES_DIR"); env && *env) return env;
    Ref<NSString> path = NSBundle::mainBundle()->resourcePath();
    return path ? path->UTF8String() : std::string();
}

// The names of the resources folder that have no file, as long as the folder
// is the same and unchanged (a file made in it, or taken away, changes its
// modification time): a list drawing its rows asks for the same missing icon
// in every frame. Names in subfolders are looked for every time.
class MissingNames {
public:
    // The folder's modification time now (none for a folder that cannot be read).
    static std::optional<timespec> stampOf(const std::string& folder) {
        struct stat st;
        if (::stat(folder.c_str(), &st) != 0) return std::nullopt;
        return st.st_mtim;
    }
    // YES when `name` had no file in `folder` as it is at `stamp`.
    bool isMissing(const std::string& folder, const timespec& stamp, const std::string& name) {
        std::lock_guard<std::mutex> hold(gNamedLock);
        return isCurrent(folder, stamp) && mNames.count(name) != 0;
    }
    // `name` had no file in `folder` as it was at `stamp` (taken before
    // looking). A folder changed in the last seconds is not trusted: its
    // time has the clock's coarse steps, and a file made right after the
    // stamp may have left it as it was.
    void add(const std::string& folder, const timespec& stamp, const std::string& name) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        if (name.find('/') != std::string::npos || now.tv_sec - stamp.tv_sec < kSettledSeconds) return;
        std::lock_guard<std::mutex> hold(gNamedLock);
        if (!isCurrent(folder, stamp)) {
            mNames.clear();
            mFolder = folder;
            mStamp = stamp;
        }
        mNames.insert(name);
    }

private:
    static constexpr time_t kSettledSeconds = 2;

    bool isCurrent(const std::string& folder, const timespec& stamp) const {
        return folder == mFolder && stamp.tv_sec == mStamp.tv_sec && stamp.tv_nsec == mStamp.tv_nsec;
    }

    std::string mFolder;
    timespec mStamp{};
    std::set<std::string> mNames;
};

MissingNames& missingNames() {
    static auto* names = new MissingNames;
    return *names;
}

// The image of the first file of the folder a name stands for: name,
// name.png, name.jpg, name.jpeg (the name may carry its extension);
// `anyFile` tells whether there was a file at all.
Ref<NSImage> imageInFolder(const std::string& folder, const std::string& name, bool& anyFile) {
    std::string base = name;
    size_t dot = name.rfind('.');
    size_t slash = name.rfind('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base = name.substr(0, dot);
    for (const std::string& c : {name, base + ".png", base + ".jpg", base + ".jpeg"}) {
        std::string path = folder + "/" + c;
        if (!isFile(path)) continue;
        anyFile = true;
        if (Ref<NSImage> img = NSImage::imageWithContentsOfFile(NSString::stringWithUTF8String(path))) return img;
    }
    return nullptr;
}

}  // namespace

NSImage::~NSImage() { CGContextRelease(mFocus); }

Ref<NSImage> NSImage::imageNamed(const Ref<NSString>& nameString) {
    if (!nameString) return nullptr;
    std::string name = nameString->UTF8String();
    {
        std::lock_guard<std::mutex> hold(gNamedLock);
        auto it = namedImages().find(name);
        if (it != namedImages().end()) return it->second;
    }
    if (!safeName(name)) return nullptr;
    std::string folder = resourcesFolder();
    if (folder.empty()) return nullptr;
    const std::optional<timespec> stamp = MissingNames::stampOf(folder);
    if (stamp && missingNames().isMissing(folder, *stamp, name)) return nullptr;
    bool anyFile = false;
    Ref<NSImage> img = imageInFolder(folder, name, anyFile);
    if (!img) {
        if (!anyFile && stamp) missingNames().add(folder, *stamp, name);
        return nullptr;
    }
    std::lock_guard<std::mutex> hold(gNamedLock);
    auto [it, added] = namedImages().emplace(name, img);
    if (added) img->mName = nameString;
    return it->second;
}

bool NSImage::setName(const Ref<NSString>& name) {
    std::lock_guard<std::mutex> hold(gNamedLock);
    if (mName) namedImages().erase(mName->UTF8String());
    mName = nullptr;
    if (!name) return true;
    auto [it, added] = namedImages().emplace(name->UTF8String(), Ref<NSImage>(this));
    if (!added) return false;
    mName = name;
    return true;
}

Ref<NSImage> NSImage::imageWithSize(NSSize size) {
    auto img = makeRef<NSImage>();
    img->mSize = size;
    return img;
}

Ref<NSImage> NSImage::imageWithContentsOfFile(const Ref<NSString>& path) {
    if (!path) return nullptr;
    return imageWithData(NSData::dataWithContentsOfFile(path));
}

Ref<NSImage> NSImage::imageWithData(const Ref<NSData>& data) {
    Ref<NSBitmapImageRep> rep = NSBitmapImageRep::imageRepWithData(data);
    if (!rep) return nullptr;
    auto img = makeRef<NSImage>();
    img->mSize = rep->size();
    img->mReps.push_back(rep);
    return img;
}

Ref<NSImage> NSImage::imageWithCGImage(CGImageRef image, NSSize size) {
    Ref<NSBitmapImageRep> rep = NSBitmapImageRep::imageRepWithCGImage(image);
    if (!rep) return nullptr;
    auto img = makeRef<NSImage>();
    img->mSize = (size.width > 0 && size.height > 0) ? size : rep->size();
    img->mReps.push_back(rep);
    return img;
}

void NSImage::addRepresentation(const Ref<NSBitmapImageRep>& rep) {
    if (!rep) return;
    mReps.push_back(rep);
    if (mSize.width <= 0 || mSize.height <= 0) mSize = rep->size();
}

void NSImage::removeRepresentation(const Ref<NSBitmapImageRep>& rep) {
    for (auto it = mReps.begin(); it != mReps.end(); ++it)
        if (*it == rep) {
            mReps.erase(it);
            return;
        }
}

Ref<NSBitmapImageRep> NSImage::bestRepresentation() const {
    Ref<NSBitmapImageRep> best;
    for (const auto& r : mReps)
        if (!best || r->pixelsWide() * r->pixelsHigh() > best->pixelsWide() * best->pixelsHigh()) best = r;
    return best;
}

CGImageRef NSImage::cgImage() const {
    Ref<NSBitmapImageRep> rep = bestRepresentation();
    return rep ? rep->cgImage() : nullptr;
}

// The image's only representation when it is the bitmap a focus would make
// and nothing else holds it: drawing it into a fresh one would copy it as it is.
Ref<NSBitmapImageRep> NSImage::ownFocusRep(long w, long h) const {
    if (mReps.size() != 1 || mReps.front()->retainCount() != 1) return nullptr;
    const Ref<NSBitmapImageRep>& rep = mReps.front();
    const bool same = rep->pixelsWide() == w && rep->pixelsHigh() == h && CGFloat(w) == mSize.width &&
                      CGFloat(h) == mSize.height && rep->bitsPerSample() == 8 && rep->samplesPerPixel() == 4 &&
                      rep->hasAlpha() && rep->bitmapFormat() == 0 && rep->bytesPerRow() == w * 4;
    return same ? rep : nullptr;
}

void NSImage::lockFocus() {
    if (mFocus) return;
    long w = long(std::ceil(mSize.width)), h = long(std::ceil(mSize.height));
    Ref<NSBitmapImageRep> rep = ownFocusRep(w, h);
    const bool kept = rep != nullptr;
    if (!kept) rep = NSBitmapImageRep::imageRepWithBitmapDataPlanes(w, h, 8, 4, true, NSCalibratedRGBColorSpace);
    CGContextRef c = rep ? rep->createBitmapContext() : nullptr;
    NSGraphicsContext::saveGraphicsState();
    if (!c) return;
    if (CGImageRef old = kept ? nullptr : cgImage()) CGContextDrawImage(c, CGRectMake(0, 0, mSize.width, mSize.height), old);
    mFocus = c;
    mReps = {rep};
    NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithGraphicsPort(c, mFlipped));
    if (mFlipped) {
        CGContextTranslateCTM(c, 0, CGFloat(h));
        CGContextScaleCTM(c, 1, -1);
    }
}

void NSImage::unlockFocus() {
    NSGraphicsContext::restoreGraphicsState();
    if (!mFocus) return;
    CGContextRelease(mFocus);
    mFocus = nullptr;
    if (!mReps.empty()) mReps.front()->bitmapData();  // the pixels changed: drop the cached image
}

void NSImage::drawInRect(NSRect rect, NSRect from, NSCompositingOperation op, CGFloat fraction) const {
    CGContextRef c = KRCurrentGraphicsPort();
    CGImageRef img = cgImage();
    if (!c || !img || NSIsEmptyRect(rect) || mSize.width <= 0 || mSize.height <= 0) return;
    CGImageRef part = nullptr;
    if (!NSIsEmptyRect(from)) {
        // From the image's points (y up) to its pixel rows (y down).
        CGFloat sx = CGFloat(CGImageGetWidth(img)) / mSize.width, sy = CGFloat(CGImageGetHeight(img)) / mSize.height;
        CGRect px = CGRectMake(from.origin.x * sx, (mSize.height - NSMaxY(from)) * sy, from.size.width * sx,
                               from.size.height * sy);
        part = CGImageCreateWithImageInRect(img, px);
        if (!part) return;
    }
    CGContextSaveGState(c);
    // The operation reaches the destination rectangle only: an operation
    // such as destination-in leaves the pixels around the image alone.
    CGContextClipToRect(c, NSRectToCGRect(rect));
    CGContextSetCompositeOperation(c, KRCompositeCodeForOperation(op));
    CGContextSetAlpha(c, fraction);
    if (mFlipped) {
        CGContextTranslateCTM(c, 0, rect.origin.y + NSMaxY(rect));
        CGContextScaleCTM(c, 1, -1);
    }
    CGContextDrawImage(c, rect, part ? part : img);
    CGContextRestoreGState(c);
    CGImageRelease(part);
}

void NSImage::drawAtPoint(NSPoint point, NSRect from, NSCompositingOperation op, CGFloat fraction) const {
    NSSize s = NSIsEmptyRect(from) ? mSize : from.size;
    drawInRect(NSMakeRect(point.x, point.y, s.width, s.height), from, op, fraction);
}

void NSImage::compositeCore(NSPoint point, NSRect from, NSCompositingOperation op, CGFloat fraction) const {
    CGContextRef c = KRCurrentGraphicsPort();
    if (!c) return;
    CGAffineTransform ctm = CGContextGetCTM(c);
    NSPoint base = CGPointApplyAffineTransform(point, ctm);
    NSSize s = NSIsEmptyRect(from) ? mSize : from.size;
    CGContextSaveGState(c);
    CGContextConcatCTM(c, CGAffineTransformInvert(ctm));
    // Drawn in the default (y-up) space: never flipped there.
    Ref<NSImage> upright = kr_cast<NSImage>(copy());
    upright->mFlipped = false;
    upright->drawInRect(NSMakeRect(base.x, base.y, s.width, s.height), from, op, fraction);
    CGContextRestoreGState(c);
}

void NSImage::compositeToPoint(NSPoint p, NSCompositingOperation op) const { compositeCore(p, NSZeroRect, op, 1); }
void NSImage::compositeToPoint(NSPoint p, NSCompositingOperation op, CGFloat f) const { compositeCore(p, NSZeroRect, op, f); }
void NSImage::compositeToPoint(NSPoint p, NSRect from, NSCompositingOperation op) const { compositeCore(p, from, op, 1); }
void NSImage::dissolveToPoint(NSPoint p, CGFloat f) const { compositeCore(p, NSZeroRect, NSCompositeSourceOver, f); }

id NSImage::copyWithZone(void*) const {
    auto img = makeRef<NSImage>();
    img->mSize = mSize;
    img->mFlipped = mFlipped;
    img->mReps = mReps;
    return img;
}
