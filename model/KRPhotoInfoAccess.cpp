// Decoded images of a photo and photos still on a camera.
#include "model/KRPhotoInfo.h"

#include "model/KRModelPrivate.h"
#include "model/KRModelServices.h"

#include "platform/Foundation/NSCalendarDate.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/CoreGraphics.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <vector>

bool KRPhotoInfo::ensureDrawableKind(int32_t kind, int32_t **request) {
    if (request) *request = nullptr;
    if (!isValid(this)) return false;
    bool available = isImageAvailable(kind);
    int32_t used = (!available && (kind == kKRImageCurrent || kind == kKRImageOther)) ? kKRImageThumbnail : kind;
    if (used == kKRImageThumbnail && !isImageAvailable(kKRImageThumbnail)) {
        loadImage(kKRImageThumbnail, false, false, false);
        if (!isImageAvailable(kKRImageThumbnail)) return false;
        if (request) *request = new int32_t(kKRImageThumbnail);
        return true;
    }
    if (kind == kKRImageThumbnail)
        if (KRImage *thumb = image(kKRImageThumbnail)) return thumb->isAvailable();
    return true;
}

void KRPhotoInfo::releaseDrawableKind(int32_t *request, bool purge) {
    if (!request) return;
    if (purge && isValid(this)) purgeImage(*request, false);
    delete request;
}

namespace {

bool isGenericRGB(CGColorSpaceRef space) {
    if (!space) return false;
    if (KRColorSpaceGetName(space) == kCGColorSpaceGenericRGB) return true;
    static const std::vector<uint8_t> generic = [] {
        CGColorSpaceRef g = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
        auto icc = KRColorSpaceCopyICCProfile(g);
        CGColorSpaceRelease(g);
        return icc;
    }();
    return !generic.empty() && KRColorSpaceCopyICCProfile(space) == generic;
}

// Pixels tagged with the generic RGB space come from cameras that wrote no
// profile of their own: they are read as camera RGB.
CGImageRef retaggedFromGenericRGB(CGImageRef image) {
    if (!image || !isGenericRGB(CGImageGetColorSpace(image))) return image;
    CGColorSpaceRef camera = CGColorSpaceCreateWithName(kKRColorSpaceCameraRGB);
    CGImageRef copy = CGImageCreateCopyWithColorSpace(image, camera);
    CGColorSpaceRelease(camera);
    if (!copy) return image;
    CGImageRelease(image);
    return copy;
}

}  // namespace

CGImageRef KRPhotoInfo::createImageSource(bool fromThumbnail) {
    if (!isValid(this)) return nullptr;
    KRImageImportRequest request;
    request.path = fromThumbnail ? thumbnailPath(kKRPathResolveWithUI, true) : imagePath(kKRPathResolveWithUI);
    KRFileImage *current = fromThumbnail ? nullptr : fileImage(kKRImageCurrent);
    request.format = current ? current->fileInfo().format() : kKRFormatJPEG;
    KRImageImportResult result;
    if (!request.path || !KRImageServices::shared().importImage(request, result)) return nullptr;
    return retaggedFromGenericRGB(result.image);
}

void KRPhotoInfo::setCameraImage(const id &cameraItem) {
    if (!hasValidRecord()) return;
    requireWriteTransaction();
    mCameraObject = cameraItem;
    auto *image = new KRCameraImage(cameraItem, this);
    auto properties = KRImportServices::shared().cameraItemProperties(cameraItem);
    if (properties) {
        auto metadata = kr_cast<NSDictionary>(properties->objectForKey("metadata"_ns));
        auto number = [](const Ref<NSDictionary> &d, const char *key) {
            return d ? kr_cast<NSNumber>(d->objectForKey(NSSTR(key))) : nullptr;
        };
        auto w = metadata ? number(metadata, "PixelWidth") : number(properties, "0100");
        auto h = metadata ? number(metadata, "PixelHeight") : number(properties, "0101");
        if (w && h) image->setSize(CGSize{w->floatValue(), h->floatValue()});
        if (auto size = number(properties, "isiz")) image->setFileSize(size->unsignedLongLongValue());
        if (auto file = kr_cast<NSString>(properties->objectForKey("ifil"_ns))) {
            image->fileInfo().setFormat(KRImageServices::shared().getImageFormatForExtension(file->pathExtension()), true,
                                        mDatabase);
            auto name = KRSafeFileName(file->lastPathComponent());
            setCaption(name, true, false);
            setOriginalFilename(name, true);
        }
        auto taken = kr_cast<NSString>(properties->objectForKey("9003"_ns));
        auto date = taken && taken->length() ? NSCalendarDate::dateWithString(taken, "%Y:%m:%d %H:%M:%S"_ns) : nullptr;
        setPhotoDate(date ? PhotoDateFromDate(date) : PhotoDateNow(), true);
    }
    setImage(kKRImageCurrent, image, true, false);
}

void KRPhotoInfo::drawImage(int32_t kind, float x, float y, float width, float height, bool flipY, float alpha,
                            bool cropToAspect) {
    if (!isValid(this)) return;
    bool available = isImageAvailable(kind);
    int32_t used = kind;
    if (!available && (kind == kKRImageCurrent || kind == kKRImageOther)) {
        used = kKRImageThumbnail;
        available = isImageAvailable(used);
    }
    CGRect dest = CGRectMake(x, y, width, height);
    auto current = NSGraphicsContext::currentContext();
    CGContextRef context = current ? current->graphicsPort() : nullptr;
    bool loadedHere = false;
    if (used == kKRImageThumbnail && !available) {
        loadImage(kKRImageThumbnail, false, false, false);
        loadedHere = true;
        available = isImageAvailable(used);
        if (!available) KRFileImage::drawPlaceholderFrame(context, dest);
    }
    auto *f = fileImage(used);
    if (!f) return;
    if (kind == kKRImageThumbnail && !f->isAvailable()) {
        KRFileImage::drawPlaceholderFrame(context, dest);
    } else {
        CGRect source = cropToAspect && height != 0 ? displayRectInBounds(used, width / height)
                                                    : CGRect{{0, 0}, imageSize(used, false)};
        f->drawInRect(dest, flipY, alpha, source);
    }
    if (loadedHere && available) purgeImage(used, false);
}
