#include "images/QTUtils.h"
#include "support/SupportBase.h"

#include "Utils/FilePath.h"
#include "Utils/QTUtilsLock.h"
#include "images/KRImageIO.h"
#include "platform/Foundation/NSCharacterSet.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/ImageIO/ImageIO.h"

#include <fstream>

KR_DEFINE_CLASS(QTUtils, NSObject)

namespace {

struct FormatRow {
    uint32_t code;
    std::vector<const char *> extensions;  // extensions that give the code
    const char *extension;                 // the extension of the code
    const char *mime;
};

// Made once and never destroyed: a thread still asking for a format while
// the process ends must not find the table going away under it.
const std::vector<FormatRow> &formatTable() {
    static const auto *table = new std::vector<FormatRow>{
        {FourCC("JPEG"), {"jpg", "jpeg", "jpe"}, "jpg", "image/jpeg"},
        {FourCC("JP2 "), {"jp2"}, "jp2", "image/jp2"},
        {FourCC("TIFF"), {"tif", "tiff"}, "tif", "image/tiff"},
        {FourCC("GIFf"), {"gif"}, "gif", "image/gif"},
        {FourCC("PNGf"), {"png"}, "png", "image/png"},
        {FourCC("PICT"), {"pict", "pct"}, "pct", "image/pict"},
        {FourCC("BMPf"), {"bmp"}, "bmp", "image/bmp"},
        {FourCC("8BPS"), {"psd"}, "psd", nullptr},
        {FourCC(".SGI"), {"sgi"}, "sgi", nullptr},
        {FourCC("mpg "), {"mpg"}, "mpg", "video/mpeg"},
        {FourCC("MooV"), {"mov"}, "mov", "video/quicktime"},
        {FourCC("MOV "), {}, "mov", nullptr},
        {FourCC("dvc!"), {}, "mov", nullptr},
        {FourCC("mpg4"), {"mp4"}, "mp4", "video/mp4"},
        {FourCC("M4VP"), {"m4v"}, "m4v", "video/x-m4v"},
        {FourCC("VfW "), {"avi"}, "avi", "video/x-msvideo"},
        {FourCC("3gpp"), {"3gp"}, "3gp", "video/3gpp"},
        {FourCC("3GP2"), {"3g2"}, "3g2", "video/3gpp2"},
        {FourCC("KRrl"), {"roll"}, "roll", nullptr},
    };
    return *table;
}

const uint32_t kMovieCodes[] = {FourCC("MooV"), FourCC("MOV "), FourCC("dvc!"), FourCC("mpg "), FourCC("mpg4"),
                                FourCC("M4VP"), FourCC("VfW "), FourCC("3gpp"), FourCC("3GP2")};
const uint32_t kTransparentCodes[] = {FourCC("GIFf"), FourCC("PNGf"), FourCC("TIFF"),
                                      FourCC("8BPS"), FourCC("JP2 "), FourCC("BMPf")};

Ref<NSString> normalised(const Ref<NSString> &extension) {
    if (!extension) return ""_ns;
    return extension->lowercaseString()->stringByTrimmingCharactersInSet(NSCharacterSet::whitespaceAndNewlineCharacterSet());
}

const FormatRow *rowForExtension(const Ref<NSString> &extension) {
    auto e = normalised(extension);
    for (const auto &row : formatTable())
        for (const char *x : row.extensions)
            if (e->isEqualToString(NSSTR(x))) return &row;
    return nullptr;
}

bool unknown(uint32_t code) { return code == 0 || code == kQTUnknownFormat || code == kQTBlankFormat; }

uint32_t codeOfImageType(const Ref<NSString> &type) {
    static const std::pair<const char *, uint32_t> types[] = {
        {"public.jpeg", FourCC("JPEG")}, {"public.png", FourCC("PNGf")},       {"public.tiff", FourCC("TIFF")},
        {"com.compuserve.gif", FourCC("GIFf")}, {"public.jpeg-2000", FourCC("JP2 ")}, {"com.microsoft.bmp", FourCC("BMPf")},
        {"com.adobe.photoshop-image", FourCC("8BPS")}, {"com.sgi.sgi-image", FourCC(".SGI")},
    };
    for (const auto &[name, code] : types)
        if (type && type->isEqualToString(NSSTR(name))) return code;
    return 0;
}

// The first bytes of a file, for content tests.
Ref<NSData> headOf(const Ref<NSString> &path, size_t length) {
    std::ifstream in(kr::toStdString(path), std::ios::binary);
    if (!in) return nullptr;
    std::vector<char> bytes(length);
    in.read(bytes.data(), std::streamsize(length));
    return NSData::dataWithBytes(bytes.data(), size_t(in.gcount()));
}

}  // namespace

uint32_t QTUtils::getImageFormatForExtension(const Ref<NSString> &extension) {
    if (const FormatRow *row = rowForExtension(extension)) return row->code;
    auto e = normalised(extension);
    if (e->length() == 0) return kQTBlankFormat;
    return KRImageIO::sharedImageIO()->formatForExtension(e);
}

Ref<NSString> QTUtils::getExtensionForImageFormat(uint32_t format) {
    if (format == 0) return nullptr;
    for (const auto &row : formatTable())
        if (row.code == format) return NSSTR(row.extension);
    return KRImageIO::sharedImageIO()->extensionForFormat(format, kKRCameraRawType);
}

Ref<NSString> QTUtils::mimeTypeForExtension(const Ref<NSString> &extension) {
    const FormatRow *row = rowForExtension(extension);
    return row && row->mime ? NSSTR(row->mime) : nullptr;
}

Ref<NSMutableArray> QTUtils::supportedExtensions() {
    auto list = NSMutableArray::array();
    for (const char *e : {"jpg", "jpeg", "jpe", "jp2", "tif", "tiff", "gif", "png", "pict", "pct", "bmp", "psd", "sgi",
                          "mpg", "mp4", "m4v", "mov", "avi", "3gp", "3g2"})
        list->addObject(NSSTR(e));
    list->addObjectsFromArray(KRImageIO::sharedImageIO()->supportedExtensionsOfType(kKRCameraRawType));
    return list;
}

Ref<NSMutableArray> QTUtils::getAvailableSoundTypes() {
    auto list = NSMutableArray::array();
    for (const char *e : {"mp3", "m4a", "m4b", "m4p", "wav", "aiff", "aif", "au"}) list->addObject(NSSTR(e));
    return list;
}

bool QTUtils::isSoundFile(const Ref<NSString> &path) {
    Ref<NSString> extension = path ? path->pathExtension() : nullptr;
    if (!extension || extension->length() == 0) return false;
    Ref<NSMutableArray> types = getAvailableSoundTypes();
    for (NSUInteger i = 0; i < types->count(); ++i)
        if (auto *type = kr_cast<NSString>(types->objectAtIndex(i).get()))
            if (type->caseInsensitiveCompare(extension) == NSOrderedSame) return true;
    return false;
}

bool QTUtils::isMovieImageFormat(uint32_t format) {
    return std::find(std::begin(kMovieCodes), std::end(kMovieCodes), format) != std::end(kMovieCodes);
}

bool QTUtils::imageFormatSupportsTransparency(uint32_t format) {
    return std::find(std::begin(kTransparentCodes), std::end(kTransparentCodes), format) !=
           std::end(kTransparentCodes);
}

bool QTUtils::isRawImageFormat(uint32_t format, const Ref<NSString> &path) {
    auto extension = getExtensionForImageFormat(format);
    if (!extension) return false;
    return KRImageIO::sharedImageIO()->isExtension(extension, kKRCameraRawType, path);
}

uint32_t QTUtils::getImageFormat(const Ref<NSString> &path) {
    auto head = headOf(path, 64);
    if (!head) return kQTUnknownFormat;
    if (uint32_t code = codeOfImageType(CGImageSourceGetTypeWithData(head, nullptr, nullptr))) return code;
    if (movieDurationSeconds(path) > 0 || movieHasVideo(path)) return FourCC("MooV");
    return kQTUnknownFormat;
}

uint32_t QTUtils::loadableImageFormatAtPath(const Ref<NSString> &path) {
    if (!path || !FilePath::doesFileExist(path)) return kQTUnknownFormat;
    auto name = path->lastPathComponent();
    if (name->hasPrefix("."_ns) && !name->hasPrefix(".."_ns)) return kQTUnknownFormat;
    auto extension = name->pathExtension()->lowercaseString();
    if (extension->isEqualToString("db1"_ns) || extension->isEqualToString("db2"_ns)) return kQTUnknownFormat;
    uint32_t code = getImageFormatForExtension(extension);
    if (!unknown(code)) return getExtensionForImageFormat(code) ? code : kQTUnknownFormat;
    code = getImageFormat(path);
    if (unknown(code)) return code;
    return getExtensionForImageFormat(code) ? code : kQTUnknownFormat;
}

NSSize QTUtils::bounds(const Ref<NSString> &path) { return bounds(path, getImageFormat(path)); }

NSSize QTUtils::bounds(const Ref<NSString> &path, uint32_t imageFormat) {
    if (!path || !FilePath::doesFileExist(path)) return NSSize{0, 0};
    CGImageSourceRef source = CGImageSourceCreateWithURL(path, nullptr);
    auto properties = CGImageSourceCopyPropertiesAtIndex(source, 0, nullptr);
    CGImageSourceRelease(source);
    if (!properties) return NSSize{0, 0};
    auto w = kr_cast<NSNumber>(properties->objectForKey(kCGImagePropertyPixelWidth));
    auto h = kr_cast<NSNumber>(properties->objectForKey(kCGImagePropertyPixelHeight));
    return w && h ? NSSize{CGFloat(w->doubleValue()), CGFloat(h->doubleValue())} : NSSize{0, 0};
}

void QTUtils::lock() { QTUtilsAcquireLock(); }
void QTUtils::unlock() { QTUtilsReleaseLock(); }
