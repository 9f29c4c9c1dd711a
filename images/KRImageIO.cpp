#include "images/KRImageIO.h"

#include <memory>
#include <mutex>

KR_DEFINE_CLASS(KRImageIO, NSObject)

namespace {

const char *const kRawExtensions[] = {"cr2", "crw", "raf", "dcr", "dng", "mrw", "nef", "orf", "srf", "pef"};

std::mutex gSharedLock;
Ref<KRImageIO> gShared;

}  // namespace

Ref<KRImageIO> KRImageIO::sharedImageIO() {
    std::lock_guard<std::mutex> guard(gSharedLock);
    if (!gShared) gShared = makeRef<KRImageIO>();
    return gShared;
}

void KRImageIO::releaseSharedImageIO() {
    std::lock_guard<std::mutex> guard(gSharedLock);
    gShared = nullptr;
}

Ref<NSMutableArray> KRImageIO::copyTypeExtensions(const Ref<NSString> &type) {
    auto listed = CGImageSourceCopyTypeExtensions(type);
    if (!listed) return nullptr;
    auto extensions = NSMutableArray::arrayWithArray(listed);
    extensions->removeObject("tif"_ns);
    return extensions;
}

Ref<NSArray> KRImageIO::supportedExtensionsOfType(const Ref<NSString> &type) {
    auto listed = copyTypeExtensions(type);
    if (listed && listed->count() > 0) return listed;
    auto fixed = NSMutableArray::array();
    for (const char *e : kRawExtensions) fixed->addObject(NSSTR(e));
    return fixed;
}

bool KRImageIO::isSupportedExtension(const Ref<NSString> &extension, const Ref<NSString> &usingType) {
    auto lower = extension ? extension->lowercaseString() : ""_ns;
    auto listed = copyTypeExtensions(usingType);
    if (lower->length() > 0 && listed && listed->count() > 0) return listed->containsObject(lower);
    for (const char *e : kRawExtensions)
        if (std::string_view(e) != "dcr" && lower->isEqualToString(NSSTR(e))) return true;
    return false;
}

bool KRImageIO::isExtension(const Ref<NSString> &extension, const Ref<NSString> &ofType,
                            const Ref<NSString> &forPath) {
    if (isSupportedExtension(extension, ofType)) return true;
    if (!forPath || !extension || !extension->lowercaseString()->isEqualToString("tif"_ns)) return false;
    // A camera's RAW file written with the tif extension: the RAW decoder reads it.
    return ofType && ofType->isEqualToString(kKRCameraRawType) && KRRawDecoderOpens(forPath);
}

uint32_t KRImageIO::formatForExtension(const Ref<NSString> &extension) {
    if (!extension) return 0x3F3F3F3F;
    std::u16string lower = extension->lowercaseString()->utf16();
    uint32_t code = 0;
    for (size_t i = 0; i < 4; ++i) {
        char16_t c = i < lower.size() ? lower[i] : u' ';
        code = code << 8 | (c < 0x80 ? uint32_t(c) : uint32_t('?'));
    }
    return code;
}

Ref<NSString> KRImageIO::extensionForFormat(uint32_t format, const Ref<NSString> &usingType) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) text.push_back(char(format >> shift));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    auto extension = NSString::stringWithUTF8String(text);
    if (!extension) return nullptr;
    extension = extension->lowercaseString();
    return isSupportedExtension(extension, usingType) ? extension : nullptr;
}
