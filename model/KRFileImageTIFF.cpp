// Writing a rendered image as a 16-bit TIFF file: the modified image of a
// photo edited from its RAW or 16-bit source.
#include "model/KRImage.h"

#include "model/KRLibraryStore.h"
#include "model/KRModelPrivate.h"

#include "Utils/FilePath.h"

#include "platform/CoreImage/CIContext.h"
#include "platform/Foundation/NSValue.h"
#include "platform/ImageIO/ImageIO.h"

#include <cstdio>

namespace {

// The metadata's dictionaries; with TIFF properties LZW is asked for, and
// the pixels, rendered upright, are marked so unless the metadata names
// another orientation.
Ref<NSMutableDictionary> tiffProperties(const Ref<KRImageMetadata> &metadata) {
    auto properties = NSMutableDictionary::dictionaryWithDictionary(metadata ? metadata->getImageIOEXIFDictionary()
                                                                             : nullptr);
    auto given = kr_cast<NSDictionary>(properties->objectForKey(kCGImagePropertyTIFFDictionary));
    if (!given) return properties;
    auto tiff = NSMutableDictionary::dictionaryWithDictionary(given);
    tiff->setObject(NSNumber::numberWithInt(5), kCGImagePropertyTIFFCompression);
    if (!tiff->objectForKey(kCGImagePropertyTIFFOrientation))
        tiff->setObject(NSNumber::numberWithInt(1), kCGImagePropertyTIFFOrientation);
    properties->setObject(tiff, kCGImagePropertyTIFFDictionary);
    return properties;
}

}  // namespace

int32_t KRFileImage::writeRenderedTIFF(const Ref<NSString> &path, const Ref<CIContext> &context,
                                       const Ref<CIImage> &image, CGColorSpaceRef space, uint32_t width,
                                       uint32_t height, const Ref<KRImageMetadata> &metadata) {
    if (!path || !context || !image || width == 0 || height == 0 || uint64_t(width) * height > kCGImageSourceMaxPixels)
        return -50;
    CGImageRef rendered = context->createCGImage(image, CGRectMake(0, 0, CGFloat(width), CGFloat(height)),
                                                 kCIFormatRGBA16, space);
    if (!rendered) return -108;
    CGImageDestinationRef destination = CGImageDestinationCreateWithURL(path, kUTTypeTIFF, 1, nullptr);
    bool written = false;
    if (destination) {
        CGImageDestinationAddImage(destination, rendered, tiffProperties(metadata));
        written = CGImageDestinationFinalize(destination);
        CGImageDestinationRelease(destination);
    }
    if (written) setCGImage(rendered);
    CGImageRelease(rendered);
    return written ? 0 : -36;
}

Ref<NSString> KRFileImage::temporaryPathBeside() {
    auto path = mFileInfo.path(kKRPathResolve);
    if (!path) return nullptr;
    auto name = NSString::stringWithUTF8String("." + path->lastPathComponent()->UTF8String() + ".tmp");
    return FilePath::makeUniquePath(path->stringByDeletingLastPathComponent()->stringByAppendingPathComponent(name));
}

int32_t KRFileImage::takeWrittenFile(const Ref<NSString> &written, uint32_t format, KRLibraryStore *store) {
    KRFileOperations &ops = store ? store->fileOperations() : KRFileOperations::direct();
    auto old = mFileInfo.path(kKRPathResolve);
    auto root = mFileInfo.root();
    auto sameName = old && KRImageServices::shared().getImageFormatForExtension(old->pathExtension()) == format;
    auto target = sameName ? old : pathWithFormatExtension(format);
    if (target && !sameName) target = FilePath::makeUniquePath(target);
    bool moved = written && target && root &&
                 std::rename(written->UTF8String().c_str(), target->UTF8String().c_str()) == 0;
    if (!moved) {
        if (written) ops.removeFile(written);
        return -36;
    }
    KRSyncFolderOf(target);
    mFileInfo.setFormat(format, false, store);
    if (!sameName) {
        // The record names the new file before the old one goes.
        mFileInfo.setRelativePath(FilePath::uniqueSubPath(root, target), true);
        mFileInfo.setAliasPath(nullptr);
        ops.removeFile(old);
    }
    setFileSize(FilePath::sizeAtPath(target, false));
    FilePath::copyParentPermissionsForPath(target);
    return 0;
}

int32_t KRFileImage::writeTIFFFile(const Ref<CIContext> &context, const Ref<CIImage> &image, CGColorSpaceRef space,
                                   uint32_t width, uint32_t height, const Ref<KRImageMetadata> &metadata,
                                   KRLibraryStore *store) {
    auto temporary = temporaryPathBeside();
    if (!temporary) return -43;
    int32_t status = writeRenderedTIFF(temporary, context, image, space, width, height, metadata);
    if (status != 0) return status;
    return takeWrittenFile(temporary, kKRFormatTIFF, store);
}

int32_t KRFileImage::writeSixteenBitTIFF(const Ref<CIContext> &context, const Ref<CIImage> &image,
                                         CGColorSpaceRef space, uint32_t width, uint32_t height,
                                         const Ref<KRImageMetadata> &metadata, KRLibraryStore *store) {
    return writeTIFFFile(context, image, space, width, height, metadata, store);
}
