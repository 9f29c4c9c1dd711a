#include "model/KRImage.h"

#include "model/KRLibraryStore.h"
#include "model/KRModelPrivate.h"
#include "model/KRModelServices.h"
#include "model/KRPhotoInfo.h"

#include "Edit/EditList/EditList.h"
#include "Utils/FilePath.h"

#include "platform/CoreImage/CIContext.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/ImageIO/ImageIO.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// ---- Rasters

bool KRRasterAllocate(KRRaster &raster, uint32_t width, uint32_t height, uint32_t pixelFormat) {
    KRRasterFree(raster);
    raster.pixelFormat = pixelFormat;
    uint64_t row = (uint64_t(width) * raster.bytesPerPixel() + 15) / 16 * 16;
    if (width == 0 || height == 0 || uint64_t(width) * height > (1ull << 28)) return false;
    raster.pixels = static_cast<uint8_t *>(std::calloc(size_t(row * height), 1));
    if (!raster.pixels) return false;
    raster.rowBytes = uint32_t(row);
    raster.size = CGSize{CGFloat(width), CGFloat(height)};
    raster.owned = true;
    return true;
}

void KRRasterFree(KRRaster &raster) {
    if (raster.owned) std::free(raster.pixels);
    raster = KRRaster{};
}

KRRaster KRRasterForRect(const KRRaster &raster, CGRect rect) {
    KRRaster part = raster;
    part.owned = false;
    if (rect.size.width <= 0 || rect.size.height <= 0) return part;
    // Clip to the raster; rows count from the top, the rectangle from the bottom.
    CGFloat x = std::clamp<CGFloat>(rect.origin.x, 0, raster.size.width);
    CGFloat y = std::clamp<CGFloat>(rect.origin.y, 0, raster.size.height);
    CGFloat w = std::min(rect.size.width, raster.size.width - x), h = std::min(rect.size.height, raster.size.height - y);
    uint64_t rows = uint64_t(raster.size.height - (y + h));
    part.size = CGSize{w, h};
    if (raster.pixels) part.pixels = raster.pixels + rows * raster.rowBytes + uint64_t(x) * raster.bytesPerPixel();
    return part;
}

// ---- Geometry generation

namespace {
std::atomic<uint64_t> gGeometryGeneration{0};
}  // namespace

// Sizes are written before the count moves, so a reader that sees the new
// count on another thread also sees the sizes.
uint64_t KRImageGeometryGeneration() { return gGeometryGeneration.load(std::memory_order_acquire); }

void KRImageGeometryChanged() { gGeometryGeneration.fetch_add(1, std::memory_order_release); }

// ---- KRImage

KRImage::KRImage(const KRImage &other) : mUserData(other.mUserData) {}

KRImage::~KRImage() {
    if (mCGImage) CGImageRelease(mCGImage);
    KRImageGeometryChanged();
}

void KRImage::release() {
    if (--mRefCount <= 0) delete this;
}

void KRImage::lockPixels() {
    int32_t count = mLockCount.load();
    while (!mLockCount.compare_exchange_weak(count, std::max(count, 0) + 1)) {
    }
}

void KRImage::unlockPixels(bool purge, bool all) {
    if (all)
        mLockCount = 0;
    else
        --mLockCount;
    if (purge) purgeIfUnlocked();
}

void KRImage::purgeIfUnlocked() {
    if (mLockCount >= 1) return;
    mLockCount = 0;
    setCGImage(nullptr);
}

void KRImage::setCGImage(CGImageRef image) {
    if (image) CGImageRetain(image);
    CGImageRef old = mCGImage;
    mCGImage = image;
    mCIImage = nullptr;
    if (image) setSize(CGSize{CGFloat(CGImageGetWidth(image)), CGFloat(CGImageGetHeight(image))});
    if (old) CGImageRelease(old);
    if (!mCGImage) mColorProfile = nullptr;
}

// The image carries the decode's properties (a RAW file's camera among them).
Ref<CIImage> KRImage::ciImage() {
    if (!mCIImage && mCGImage) {
        mCIImage = CIImage::imageWithCGImage(mCGImage);
        if (mProperties) mCIImage = mCIImage->imageBySettingProperties(mProperties);
    }
    return mCIImage;
}

CGSize KRImage::size(bool oriented) const {
    CGSize s = recordSize();
    if (!oriented) return s;
    float r = rotation();
    if (KRAngleIsQuarterTurn(r)) return CGSize{s.height, s.width};
    return KRRotatedCGSizeBounds(s, r);
}

float KRImage::aspectRatio(bool oriented) const {
    CGSize s = size(oriented);
    return s.height != 0 ? s.width / s.height : 0;
}

// The same size or angle again (new pixels of a known size) leaves the
// generation, so figures kept from it stay good.
void KRImage::setSize(CGSize size) {
    if (mSize.width == size.width && mSize.height == size.height) return;
    mSize = size;
    KRImageGeometryChanged();
}

void KRImage::setRecordRotation(float degrees) {
    if (mRotation == degrees) return;
    mRotation = degrees;
    KRImageGeometryChanged();
}

void KRImage::setRotation(float degrees) {
    float old = rotation();
    if (degrees != old) setCurrentToOriginalRotation(degrees - old + currentToOriginalRotation());
    setRecordRotation(degrees);
}

void KRImage::setCurrentToOriginalRotation(float degrees) {
    if (std::isnan(degrees)) degrees = 0;
    if (degrees >= 360) degrees -= 360;
    if (degrees <= -360) degrees += 360;
    setRecordCurrentToOriginalRotation(std::fmod(degrees, 360.0f));
}

void KRImage::setProperties(const Ref<NSDictionary> &properties) {
    mProperties = properties ? NSDictionary::dictionaryWithDictionary(properties) : nullptr;
    mCIImage = nullptr;  // made again with them
}

void KRImage::rawAdjustFilter(double temperature, double tint, float ev) {
    mRawTemperature = temperature;
    mRawTint = tint;
    mRawEV = ev;
}

void KRImage::setRawWhitePoint(double x, double y) {
    double t, tint;
    RAWV1TemperatureTintFromXY(x, y, &t, &tint);
    rawAdjustFilter(t, tint, mRawEV);
}

namespace {
bool asShotWhitePoint(const Ref<NSDictionary> &properties, double *t, double *tint) {
    auto raw = properties ? kr_cast<NSDictionary>(properties->objectForKey("{Raw}"_ns)) : nullptr;
    auto wx = raw ? kr_cast<NSNumber>(raw->objectForKey("wx"_ns)) : nullptr;
    auto wy = raw ? kr_cast<NSNumber>(raw->objectForKey("wy"_ns)) : nullptr;
    if (!wx || !wy) return false;
    RAWV1TemperatureTintFromXY(wx->doubleValue(), wy->doubleValue(), t, tint);
    return true;
}
}  // namespace

void KRImage::resetRawWhitePoint(bool resetTemperature, bool resetTint, bool zeroEV) {
    double t = mRawTemperature, tint = mRawTint, shotT, shotTint;
    if (asShotWhitePoint(mProperties, &shotT, &shotTint)) {
        if (resetTemperature) t = shotT;
        if (resetTint) tint = shotTint;
    }
    rawAdjustFilter(t, tint, zeroEV ? 0 : mRawEV);
}

bool KRImage::rawWhitePointIsAsShot() const {
    double t, tint;
    return mRawEV == 0 && asShotWhitePoint(mProperties, &t, &tint) && t == mRawTemperature && tint == mRawTint;
}

void KRImage::copy(KRImageDescription &out) const {
    CGSize s = size(false);
    out.width = s.width;
    out.height = s.height;
    out.rotation = rotation();
    out.rasterToDisplayRotation = rasterToDisplayRotation();
    out.currentToOriginalRotation = currentToOriginalRotation();
}

// ---- KRFileImage

KRFileImage::KRFileImage() : mRecord(SqFileImageCreate()) {}

KRFileImage::KRFileImage(const KRFileInfo &fileInfo) : mRecord(SqFileImageCreate()), mFileInfo(fileInfo) {}

KRFileImage::KRFileImage(const KRFileInfo &fileInfo, uint64_t fileSize) : KRFileImage(fileInfo) {
    SqFileImageSetFileSize(mRecord, fileSize);
}

KRFileImage::KRFileImage(const Ref<NSString> &root, SqFileImage *record, SqFileInfo *fileRecord)
    : mRecord(record ? record : SqFileImageCreate()), mFileInfo(root, fileRecord) {}

KRFileImage::KRFileImage(const KRFileImage &other)
    : KRImage(other), mRecord(SqFileImageCreate()), mFileInfo(other.mFileInfo), mImageDataHash(other.mImageDataHash) {
    SqFileImageCopyFrom(mRecord, other.mRecord);
    SqFileImageSetPrimaryKey(mRecord, 0);
}

namespace {
// The largest size of the aspect that fits the box.
CGSize fitted(float aspect, CGSize box) {
    if (aspect <= 0 || box.width <= 0 || box.height <= 0) return CGSize{0, 0};
    float boxAspect = box.width / box.height;
    if (aspect >= 1.0f && aspect > boxAspect) return CGSize{box.width, std::max<CGFloat>(1, std::round(box.width / aspect))};
    return CGSize{std::max<CGFloat>(1, std::round(aspect * box.height)), box.height};
}
}  // namespace

KRFileImage::KRFileImage(KRFileImage &source, CGSize bounding, bool, bool applyRotation)
    : KRImage(source), mRecord(SqFileImageCreate()), mFileInfo(source.mFileInfo), mCachedSize(bounding),
      mImageDataHash(source.mImageDataHash) {
    source.lockPixels();
    bool turn = applyRotation && std::fabs(source.rasterToDisplayRotation()) > FLT_EPSILON;
    CGSize box = bounding.width > 0 && bounding.height > 0 ? bounding : source.size(applyRotation);
    CGSize target = fitted(source.aspectRatio(applyRotation), box);
    setSize(bounding.width > 0 ? bounding : box);
    CGImageRef pixels = source.cgImage();
    if (pixels && target.width >= 1 && target.height >= 1 && target.width * target.height <= 268435456.0) {
        CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
        CGContextRef ctx = CGBitmapContextCreate(nullptr, size_t(target.width), size_t(target.height), 8,
                                                 size_t(target.width) * 4, space,
                                                 kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
        CGColorSpaceRelease(space);
        if (ctx) {
            CGRect rect = CGRectMake(0, 0, target.width, target.height);
            if (turn) {
                CGContextTranslateCTM(ctx, target.width / 2, target.height / 2);
                CGContextRotateCTM(ctx, CGFloat(source.rasterToDisplayRotation() * 0.01745329));
                CGSize drawn = KRAngleIsQuarterTurn(source.rasterToDisplayRotation())
                                   ? CGSize{target.height, target.width}
                                   : target;
                rect = CGRectMake(-drawn.width / 2, -drawn.height / 2, drawn.width, drawn.height);
            }
            CGContextDrawImage(ctx, rect, pixels);
            CGImageRef scaled = CGBitmapContextCreateImage(ctx);
            CGContextRelease(ctx);
            if (scaled) {
                setCGImage(scaled);  // the size becomes the pixel size
                CGImageRelease(scaled);
            }
        }
    }
    setColorProfile(source.colorProfile());
    source.unlockPixels(true);
}

KRFileImage::KRFileImage(const Ref<CIContext> &context, const Ref<CIImage> &image, CGSize size, CGSize bounding)
    : mRecord(SqFileImageCreate()), mCachedSize(bounding) {
    CGSize box = bounding.width > 0 && bounding.height > 0 ? bounding : size;
    setSize(box);
    bool renderable = context && image && size.width >= 1 && size.height >= 1 &&
                      double(size.width) * double(size.height) <= double(kCGImageSourceMaxPixels);
    CGSize target = renderable ? fitted(float(size.width / size.height), box) : CGSize{0, 0};
    if (target.width < 1 || target.height < 1) return;
    // The whole image is rendered and then scaled down: every source pixel
    // counts towards the smaller picture.
    CGColorSpaceRef srgb = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
    CGImageRef rendered = context->createCGImage(image, CGRect{{0, 0}, size}, kCIFormatARGB8, srgb);
    CGContextRef ctx = rendered ? CGBitmapContextCreate(nullptr, size_t(target.width), size_t(target.height), 8,
                                                        size_t(target.width) * 4, srgb,
                                                        kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host)
                                : nullptr;
    if (ctx) {
        CGContextSetInterpolationQuality(ctx, kCGInterpolationHigh);
        CGContextDrawImage(ctx, CGRect{{0, 0}, target}, rendered);
        CGImageRef scaled = CGBitmapContextCreateImage(ctx);
        CGContextRelease(ctx);
        std::vector<uint8_t> icc = KRColorSpaceCopyICCProfile(srgb);
        setColorProfile(NSData::dataWithBytes(icc.data(), icc.size()));
        setCGImage(scaled);  // the size becomes the pixel size
        CGImageRelease(scaled);
    }
    CGImageRelease(rendered);
    CGColorSpaceRelease(srgb);
}

KRFileImage::~KRFileImage() {
    if (mRecord && !mRecord->owner) SqFileImageFree(mRecord);
}

namespace {
bool validRecord(const SqFileImage *r) { return r && r->tag == kSqFileImageTag; }
}  // namespace

uint64_t KRFileImage::fileSize() const { return validRecord(mRecord) ? mRecord->fileSize : 0; }

void KRFileImage::setFileSize(uint64_t size) {
    if (validRecord(mRecord)) SqFileImageSetFileSize(mRecord, size);
}

CGSize KRFileImage::recordSize() const {
    return validRecord(mRecord) ? CGSize{mRecord->imageWidth, mRecord->imageHeight} : CGSize{0, 0};
}

void KRFileImage::setSize(CGSize size) {
    if (!validRecord(mRecord)) return;
    const CGSize before = recordSize();
    SqFileImageSetImageWidth(mRecord, size.width);
    SqFileImageSetImageHeight(mRecord, size.height);
    const CGSize after = recordSize();
    if (after.width != before.width || after.height != before.height) KRImageGeometryChanged();
}

float KRFileImage::rotation() const { return validRecord(mRecord) ? mRecord->rotation : 0; }

void KRFileImage::setRecordRotation(float degrees) {
    if (!validRecord(mRecord)) return;
    const float before = mRecord->rotation;
    SqFileImageSetRotation(mRecord, degrees);
    if (mRecord->rotation != before) KRImageGeometryChanged();
}

float KRFileImage::rasterToDisplayRotation() const {
    return validRecord(mRecord) ? mRecord->rasterToDisplayRotation : 0;
}

void KRFileImage::setRasterToDisplayRotation(float degrees) {
    if (validRecord(mRecord)) SqFileImageSetRasterToDisplayRotation(mRecord, degrees);
}

float KRFileImage::currentToOriginalRotation() const {
    return validRecord(mRecord) ? mRecord->currentToOriginalRotation : 0;
}

void KRFileImage::setRecordCurrentToOriginalRotation(float degrees) {
    if (validRecord(mRecord)) SqFileImageSetCurrentToOriginalRotation(mRecord, degrees);
}

void KRFileImage::copy(KRImageDescription &out) const {
    KRImage::copy(out);
    out.format = mFileInfo.format();
    out.relativePath = mFileInfo.relativePath();
    out.aliasPath = mFileInfo.aliasPath();
    out.fileSize = fileSize();
}

void KRFileImage::insertIntoDatabase(SqDB *engine, uint32_t photoKey, int32_t kind) {
    if (!engine || kind == 9 || !mRecord || mRecord->owner) return;
    mFileInfo.addToDatabase(engine);
    SqFileImageSetPhotoKey(mRecord, int32_t(photoKey));
    SqFileImageSetImageType(mRecord, int16_t(kind));
    SqFileInfo *file = mFileInfo.record();
    SqFileImageSetSqFileInfo(mRecord, file ? file->primaryKey : 0);
    engine->addFileImage(mRecord, false);
}

void KRFileImage::removeFromDatabase() {
    if (!mRecord || !mRecord->owner) return;
    mRecord->owner->removeFileImage(mRecord);
    mFileInfo.removeFromDatabase();
}

void KRFileImage::loadImage(CGSize targetSize, bool autoRotate, bool isRAW, bool resolveWithUI, bool noCache,
                            const Ref<NSString> &rawMethodVersion) {
    if (mLoading) return;
    mLoading = true;
    KRImageImportRequest request;
    request.path = mFileInfo.path(resolveWithUI ? kKRPathResolveWithUI : kKRPathResolve);
    mFileMissing = !KRIsRegularFile(request.path);
    if (!mFileMissing) {
        request.format = mFileInfo.format();
        request.targetSize = targetSize.width > 0 ? targetSize : mCachedSize;
        request.autoRotate = autoRotate;
        request.isRAW = isRAW;
        request.noCache = noCache;
        request.rawMethodVersion = rawMethodVersion;
        KRImageImportResult result;
        if (KRImageServices::shared().importImage(request, result) && result.image) {
            setCGImage(result.image);
            CGImageRelease(result.image);
            if (autoRotate) {
                setRotation(rotation() + result.rotation);
                setRasterToDisplayRotation(result.rotation);
            }
            setColorProfile(result.colorProfile);
            mDecodeRotation = result.rotation;
            mDuration = result.duration;
            if (result.metadata) setUserData(result.metadata);
            if (result.properties) setProperties(result.properties);
            if (result.imageDataHash) mImageDataHash = result.imageDataHash;
        } else {
            mLoadFailed = true;
        }
    }
    mRerendering = false;
    mLoading = false;
}

void KRFileImage::loadAndApply(bool noCache, bool wantImageDataHash, bool resolveWithUI) {
    if ((isAvailable() && !mRerendering) || mLoading) return;
    loadImage(CGSize{0, 0}, false, false, resolveWithUI, noCache);
}

void KRFileImage::rerenderAtFullSize(bool flag) {
    if (flag && isAvailable()) {
        mRerendering = true;
        loadImage(CGSize{CGFloat(CGImageGetWidth(mCGImage)), CGFloat(CGImageGetHeight(mCGImage))}, false, false, true,
                  false);
    }
    mRerendering = false;
}

Ref<NSData> KRFileImage::readFileData() {
    auto p = mFileInfo.path(kKRPathResolveWithUI);
    if (!p || !FilePath::doesFileExist(p)) return nullptr;
    int fd = open(p->UTF8String().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    Ref<NSData> out;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && uint64_t(st.st_size) < (1ull << 32)) {
        std::vector<uint8_t> bytes(size_t(st.st_size));
        ssize_t n = read(fd, bytes.data(), bytes.size());
        if (n == ssize_t(bytes.size())) out = NSData::dataWithVector(std::move(bytes));
    }
    close(fd);
    return out;
}

CGImageRef KRFileImage::createJPEGImage() {
    auto data = readFileData();
    if (!data) return nullptr;
    CGDataProviderRef provider = KRDataProviderCreateWithCopyOfData(data->bytes(), data->length());
    CGImageRef image = CGImageCreateWithJPEGDataProvider(provider, nullptr, true, kCGRenderingIntentDefault);
    CGDataProviderRelease(provider);
    return image;
}

Ref<KRImageMetadata> KRFileImage::copyMetadata() {
    auto p = mFileInfo.path(kKRPathResolveWithUI);
    return p ? KRImageServices::shared().getMetadata(p, mFileInfo.format()) : nullptr;
}

Ref<NSString> KRFileImage::pathWithFormatExtension(uint32_t format) {
    auto p = mFileInfo.path(kKRPathResolve);
    auto ext = KRImageServices::shared().getExtensionForImageFormat(format);
    if (!p || !ext) return nullptr;
    return p->stringByDeletingPathExtension()->stringByAppendingPathExtension(ext);
}

int32_t KRFileImage::exportRaster(uint32_t format, const Ref<KRImageMetadata> &metadata, KRLibraryStore *store,
                                  CGRect rect, bool flipY, bool setOrientation) {
    if (!mCGImage) return -39;
    auto target = mFileInfo.path(kKRPathResolve);
    if (!target) return -43;
    // A part of the image: x from the left, y from the top row (from the
    // bottom row with flipY).
    if (flipY && !CGRectIsEmpty(rect))
        rect.origin.y = CGFloat(CGImageGetHeight(mCGImage)) - (rect.origin.y + rect.size.height);
    CGImageRef part = CGRectIsEmpty(rect) ? CGImageRetain(mCGImage) : CGImageCreateWithImageInRect(mCGImage, rect);
    if (!part) return -50;
    if (setOrientation && metadata) metadata->setOrientation(1, true);
    auto temp = FilePath::makeUniquePath(target->stringByAppendingPathExtension("tmp"_ns));
    int32_t status = KRImageServices::shared().exportImage(temp, format, part, metadata, mColorProfile, nullptr);
    CGImageRelease(part);
    KRFileOperations &ops = store ? store->fileOperations() : KRFileOperations::direct();
    if (status != 0) {
        ops.removeFile(temp);
        return status;
    }
    // The new file replaces the old one only once it is complete on disk.
    if (!KRSyncFile(temp) || std::rename(temp->UTF8String().c_str(), target->UTF8String().c_str()) != 0) {
        ops.removeFile(temp);
        return -36;
    }
    setFileSize(FilePath::sizeAtPath(target, false));
    return 0;
}

int32_t KRFileImage::writeImageFile(uint32_t format, const Ref<KRImageMetadata> &metadata, KRLibraryStore *store,
                                    CGRect rect, bool setOrientation) {
    int32_t status = exportRaster(format, metadata, store, rect, false, setOrientation);
    if (status == -2003 && (format == kKRFormatTIFF || format == kKRFormatPNG)) {
        // No writer for this format: the file becomes a JPEG of the same name.
        mFileInfo.setFormat(kKRFormatJPEG, true, store);
        status = exportRaster(kKRFormatJPEG, metadata, store, rect, false, false);
    }
    if (status == 0) FilePath::copyParentPermissionsForPath(mFileInfo.path(kKRPathResolve));
    return status;
}

int32_t KRFileImage::convertToFormat(uint32_t format, Ref<KRImageMetadata> *userData, float *rotation,
                                     float *duration, bool noCache, KRLibraryStore *store) {
    loadImage(CGSize{0, 0}, true, false, true, noCache);
    if (userData) *userData = mUserData;
    if (rotation) *rotation = mDecodeRotation;
    if (duration) *duration = mDuration;
    if (mLoadFailed || !isAvailable()) return -19;
    auto old = mFileInfo.path(kKRPathRaw);
    auto ext = KRImageServices::shared().getExtensionForImageFormat(format);
    auto root = mFileInfo.root();
    if (!old || !ext || !root) return -50;
    mFileInfo.setFormat(format, false, store);
    auto newPath = FilePath::makeUniquePath(old->stringByDeletingPathExtension()->stringByAppendingPathExtension(ext));
    mFileInfo.setRelativePath(FilePath::uniqueSubPath(root, newPath), true);
    mFileInfo.setAliasPath(nullptr);
    return writeImageFile(format, mUserData, store);
}

KRFileImage *KRFileImage::newFromBundleResource(const Ref<NSString> &name) {
    auto bundle = NSBundle::mainBundle();
    Ref<NSString> path = bundle ? bundle->pathForResource(name, "tiff"_ns) : nullptr;
    if (!path && bundle) path = bundle->pathForResource(name, "tif"_ns);
    if (!path && bundle) path = bundle->pathForResource(name, "png"_ns);  // the generated art
    if (!path || !FilePath::doesFileExist(path)) return nullptr;
    uint32_t format = KRImageServices::shared().getImageFormatForExtension(path->pathExtension());
    KRFileInfo info(""_ns, path, format);
    info.setPathIsAbsolute(true);
    auto *image = new KRFileImage(info);
    image->loadAndApply(false, false, true);
    image->lockPixels();
    return image;
}

void KRFileImage::drawPlaceholderFrame(CGContextRef context, CGRect rect) {
    if (!context || rect.size.width <= 0 || rect.size.height <= 0) return;
    // A rounded square drawn in a 320-unit design square, scaled to the
    // largest square centred in the rectangle.
    const CGFloat side = std::min(rect.size.width, rect.size.height);
    const CGRect square = KRCenterCGRectInCGRect(CGRectMake(0, 0, side, side), rect);
    CGContextSaveGState(context);
    CGContextTranslateCTM(context, square.origin.x, square.origin.y);
    CGContextScaleCTM(context, side / 320, side / 320);
    CGContextBeginPath(context);
    CGContextMoveToPoint(context, 64, 32);
    CGContextAddLineToPoint(context, 256, 32);
    CGContextAddQuadCurveToPoint(context, 288, 32, 288, 64);
    CGContextAddLineToPoint(context, 288, 256);
    CGContextAddQuadCurveToPoint(context, 288, 288, 256, 288);
    CGContextAddLineToPoint(context, 64, 288);
    CGContextAddQuadCurveToPoint(context, 32, 288, 32, 256);
    CGContextAddLineToPoint(context, 32, 64);
    CGContextAddQuadCurveToPoint(context, 32, 32, 64, 32);
    CGContextClosePath(context);
    const CGFloat dash[2] = {30.5, 10};
    CGContextSetLineDash(context, 17, dash, 2);
    CGContextSetLineWidth(context, 5);
    CGContextSetGrayStrokeColor(context, 200.0 / 255.0, 1);
    CGContextStrokePath(context);
    CGContextRestoreGState(context);
}

void KRFileImage::drawMissingPlaceholder(CGRect rect, CGContextRef context, bool flipped) {
    if (!context) return;
    static KRFileImage *const white = newFromBundleResource("thumb_missing-white"_ns);
    CGContextSaveGState(context);
    CGContextSetGrayFillColor(context, 0.608, 1);
    CGContextFillRect(context, rect);
    if (white && white->cgImage()) {
        CGSize size = white->size(false);
        CGRect at = KRCenterCGRectInCGRect(CGRectMake(0, 0, size.width, size.height), rect);
        if (flipped) {
            CGContextTranslateCTM(context, 0, CGRectGetMinY(at) + CGRectGetMaxY(at));
            CGContextScaleCTM(context, 1, -1);
        }
        CGContextDrawImage(context, at, white->cgImage());
    }
    CGContextRestoreGState(context);
    drawPlaceholderFrame(context, rect);
}

int32_t KRFileImage::exportToFile(const Ref<NSString> &path, const Ref<KRImageMetadata> &metadata) {
    if (!mCGImage) return -19;
    uint64_t written = 0;
    int32_t status =
        KRImageServices::shared().exportImage(path, mFileInfo.format(), mCGImage, metadata, mColorProfile, &written);
    if (written) setFileSize(written);
    return status;
}

int32_t KRFileImage::exportWithFallback(const Ref<NSString> &path, const Ref<KRImageMetadata> &metadata,
                                        KRLibraryStore *store) {
    int32_t status = exportToFile(path, metadata);
    if (status != -2003 || mFileInfo.format() == kKRFormatJPEG) return status;
    auto ext = KRImageServices::shared().getExtensionForImageFormat(kKRFormatJPEG);
    auto jpeg = path && ext ? path->stringByDeletingPathExtension()->stringByAppendingPathExtension(ext) : nullptr;
    if (!jpeg) return status;
    mFileInfo.setFormat(kKRFormatJPEG, false, store);
    if (auto root = mFileInfo.root()) mFileInfo.setRelativePath(FilePath::uniqueSubPath(root, jpeg), true);
    return exportToFile(jpeg, metadata);
}

void KRFileImage::drawInContext(CGContextRef context, CGRect dest, bool mirrorLeftRight, bool mirrorTopBottom,
                                float alpha, CGRect source) {
    if (!context) return;
    dest = KRFloorCGRect(dest);
    CGContextSaveGState(context);
    if (!mCGImage) {
        CGContextSetGrayStrokeColor(context, 1.0 / 3.0, 1);
        CGContextStrokeRect(context, dest);
        CGContextRestoreGState(context);
        return;
    }
    CGContextClipToRect(context, dest);
    CGFloat cx = CGRectGetMidX(dest), cy = CGRectGetMidY(dest);
    CGContextTranslateCTM(context, cx, cy);
    CGContextRotateCTM(context, CGFloat(rotation() * 0.01745329));
    CGContextScaleCTM(context, mirrorLeftRight ? -1 : 1, mirrorTopBottom ? -1 : 1);
    CGSize drawn = KRAngleIsQuarterTurn(rotation()) ? CGSize{dest.size.height, dest.size.width} : dest.size;
    CGRect target = CGRectMake(-drawn.width / 2, -drawn.height / 2, drawn.width, drawn.height);
    CGSize full{CGFloat(CGImageGetWidth(mCGImage)), CGFloat(CGImageGetHeight(mCGImage))};
    if (!CGRectIsEmpty(source) && source.size.width > 0 && source.size.height > 0) {
        // Scale so that the source part fills the destination.
        CGFloat sx = drawn.width / source.size.width, sy = drawn.height / source.size.height;
        target = CGRectMake(target.origin.x - source.origin.x * sx, target.origin.y - source.origin.y * sy,
                            full.width * sx, full.height * sy);
    }
    if (alpha != 1.0f) CGContextSetAlpha(context, alpha);
    CGContextDrawImage(context, target, mCGImage);
    CGContextRestoreGState(context);
}

void KRFileImage::drawInRect(CGRect dest, bool mirrorTopBottom, float alpha, CGRect source) {
    auto current = NSGraphicsContext::currentContext();
    if (current) drawInContext(current->graphicsPort(), dest, false, mirrorTopBottom, alpha, source);
}

// ---- Camera, network and Photo CD images

void KRNetworkImage::request(bool blocking) {
    int32_t state = mState;
    if (blocking ? state == kArrived : state != kNotRequested) return;
    mState = kRequested;
    KRSharingServices::shared().requestItemData(mSource, mOwner, mThumbnail, blocking);
}

int16_t KRNetworkImage::requestData() {
    request(!mThumbnail);
    return 0;
}

id KRNetworkImage::requestDataObject() {
    request(!mThumbnail);
    return nullptr;
}

Ref<NSString> KRNetworkImage::itemIdString() const {
    return NSString::stringWithFormat("%d"_ns, int(mOwner ? mOwner->key() : 0));
}

// ---- KRSubscribedImage

bool KRSubscribedImage::isAvailable() const { return mState == kStateLoaded && KRFileImage::isAvailable(); }

int16_t KRSubscribedImage::requestData() {
    if (!mPreviewsOnly && mState != kStateLoaded && mPhoto)
        if (auto *album = dynamic_cast<KRSubscribedImageAlbum *>(mAlbum.get())) {
            mState = kStateRequested;
            album->updatePhotoWithUID(mPhoto->uid(), false);
        }
    return KRFileImage::requestData();
}

void KRSubscribedImage::loadSubscribedImage(CGSize targetSize, CGSize *loadedSize) {
    loadImage(targetSize, true, false, false, false, nullptr);
    CGSize size = CGSizeMake(0, 0);
    if (CGImageRef pixels = cgImage()) {
        size = CGSizeMake(CGFloat(CGImageGetWidth(pixels)), CGFloat(CGImageGetHeight(pixels)));
        setSize(size);
    }
    if (loadedSize) *loadedSize = size;
}

int32_t KRPhotoCDImage::exportToPath(const Ref<NSString> &path) {
    return KRImportServices::shared().exportPhotoCDImage(mDiscItem, path);
}

int32_t KRPhotoCDImageResolution(const id &) { return 0; }
int32_t KRPhotoCDImageCount(const id &) { return 0; }
