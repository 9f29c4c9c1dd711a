#include "Import/ImportUtils.h"

#include "Import/ImportPlaceLookups.h"
#include "Utils/FilePath.h"
#include "images/KRImageIO.h"
#include "images/QTUtils.h"
#include "platform/Foundation/NSCharacterSet.h"
#include "support/SupportBase.h"

#include <algorithm>
#include <atomic>
#include <iterator>

KR_DEFINE_CLASS(ImportUtils, NSObject)

namespace {

struct ExtensionCode {
    const char *extension;
    uint32_t code;
};

// Extensions the import names itself; any other extension is its own code.
const ExtensionCode kExtensionToFormat[] = {
    {"jpg", FourCC("JPEG")}, {"jpeg", FourCC("JPEG")}, {"jp2", FourCC("JP2 ")}, {"tif", FourCC("TIFF")},
    {"tiff", FourCC("TIFF")}, {"gif", FourCC("GIFf")}, {"png", FourCC("PNGf")}, {"pict", FourCC("PICT")},
    {"pct", FourCC("PICT")}, {"bmp", FourCC("BMPf")}, {"psd", FourCC("8BPS")}, {"sgi", FourCC(".SGI")},
    {"mpg", FourCC("mpg ")}, {"mov", FourCC("MooV")}, {"mp4", FourCC("mpg4")}, {"m4v", FourCC("M4VP")},
    {"avi", FourCC("VfW ")}, {"3gp", FourCC("3gpp")}, {"3g2", FourCC("3GP2")},
};

// The extension the import gives a file it writes in a format.
const ExtensionCode kFormatToExtension[] = {
    {"jpg", FourCC("JPEG")}, {"tif", FourCC("TIFF")}, {"gif", FourCC("GIFf")}, {"png", FourCC("PNGf")},
    {"pct", FourCC("PICT")}, {"bmp", FourCC("BMPf")}, {"psd", FourCC("8BPS")}, {"sgi", FourCC(".SGI")},
    {"mpg", FourCC("mpg ")}, {"mov", FourCC("MooV")}, {"mov", FourCC("MOV ")}, {"mov", FourCC("dvc!")},
    {"mp4", FourCC("mpg4")}, {"m4v", FourCC("M4VP")}, {"avi", FourCC("VfW ")}, {"3gp", FourCC("3gpp")},
    {"3g2", FourCC("3GP2")}, {"jp2", FourCC("JP2 ")},
};

bool isRealCode(uint32_t code) { return code != 0 && code != kImportUnknownFormat && code != kImportBlankFormat; }

}  // namespace

uint32_t ImportUtils::getImageFormatForExtension(const Ref<NSString> &extension) {
    auto e = extension ? extension->lowercaseString()->stringByTrimmingCharactersInSet(
                             NSCharacterSet::whitespaceAndNewlineCharacterSet())
                       : ""_ns;
    for (const ExtensionCode &row : kExtensionToFormat)
        if (e->isEqualToString(NSSTR(row.extension))) return row.code;
    return imageIOFormatForExtension(e);
}

Ref<NSString> ImportUtils::getExtensionForImageFormat(uint32_t format) {
    if (format == 0) return nullptr;
    for (const ExtensionCode &row : kFormatToExtension)
        if (row.code == format) return NSString::stringWithUTF8String(row.extension);
    return imageIOExtensionForFormat(format, kKRCameraRawType);
}

bool ImportUtils::isMovieImageFormat(uint32_t format) { return QTUtils::isMovieImageFormat(format); }

int32_t ImportUtils::bitsPerPixelForFormat(uint32_t pixelFormat) { return QTUtils::bitsPerPixelForFormat(pixelFormat); }

int32_t ImportUtils::bitsPerComponentForFormat(uint32_t pixelFormat) {
    return QTUtils::bitsPerComponentForFormat(pixelFormat);
}

uint32_t ImportUtils::imageIOFormatForExtension(const Ref<NSString> &extension) {
    return KRImageIO::sharedImageIO()->formatForExtension(extension);
}

Ref<NSString> ImportUtils::imageIOExtensionForFormat(uint32_t format, const Ref<NSString> &type) {
    return KRImageIO::sharedImageIO()->extensionForFormat(format, type);
}

Ref<NSMutableArray> ImportUtils::imageIOCopyTypeExtensions(const Ref<NSString> &type) {
    return KRImageIO::sharedImageIO()->copyTypeExtensions(type);
}

bool ImportUtils::imageIOIsSupportedExtension(const Ref<NSString> &extension, const Ref<NSString> &type) {
    return KRImageIO::sharedImageIO()->isSupportedExtension(extension, type);
}

bool ImportUtils::imageIOIsExtension(const Ref<NSString> &extension, const Ref<NSString> &type,
                                     const Ref<NSString> &path) {
    return KRImageIO::sharedImageIO()->isExtension(extension, type, path);
}

bool ImportUtils::imageIOIsRawImageFormat(uint32_t format, const Ref<NSString> &path) {
    auto extension = getExtensionForImageFormat(format);
    return extension && imageIOIsExtension(extension, kKRCameraRawType, path);
}

uint32_t ImportUtils::getImageFormat(const Ref<NSString> &path) {
    return path ? QTUtils::getImageFormat(path) : kImportUnknownFormat;
}

// A hidden file and the old database files are never imported; a known
// extension decides, and a file without one is judged by its contents.
uint32_t ImportUtils::loadableImageFormatAtPath(const Ref<NSString> &path) {
    if (!path) return kImportUnknownFormat;
    auto name = path->lastPathComponent();
    if (name->hasPrefix("."_ns) && !name->hasPrefix(".."_ns)) return kImportUnknownFormat;
    auto extension = name->pathExtension()->lowercaseString();
    if (extension->isEqualToString("db1"_ns) || extension->isEqualToString("db2"_ns)) return kImportUnknownFormat;
    uint32_t format = getImageFormatForExtension(extension);
    if (isRealCode(format)) return getExtensionForImageFormat(format) ? format : kImportUnknownFormat;
    format = getImageFormat(path);
    if (!isRealCode(format)) return format;
    return getExtensionForImageFormat(format) ? format : kImportUnknownFormat;
}

uint64_t ImportUtils::sizeAtPath(const Ref<NSString> &path) { return path ? FilePath::dataForkSizeAtPath(path) : 0; }

Ref<NSString> ImportUtils::makeUniquePath(const Ref<NSString> &path) { return FilePath::makeUniquePath(path); }

// ---- The place subsystem's part

namespace {
std::atomic<ImportPlaceLookups *> gPlaceLookups{nullptr};
}  // namespace

void ImportSetPlaceLookups(ImportPlaceLookups *lookups) { gPlaceLookups = lookups; }
ImportPlaceLookups *ImportPlaces() { return gPlaceLookups; }
