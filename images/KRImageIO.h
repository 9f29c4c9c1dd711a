// The one object through which the program reaches image sources and
// destinations. Beside forwarding, it decides which extensions count as a
// type, above all as a camera RAW image: image sources list no RAW
// extensions, so the fixed list serves, and a .tif file counts as RAW when
// the RAW decoder opens it.
#pragma once
#include "platform/ImageIO/ImageIO.h"

#include <cstdint>

inline constexpr NSStringConstant kKRCameraRawType{"public.camera-raw-image"};

class KRImageIO : public NSObject {
    KR_DECLARE_CLASS(KRImageIO, NSObject)
public:
    KRImageIO() = default;
    static Ref<KRImageIO> sharedImageIO();
    static void releaseSharedImageIO();

    Ref<NSMutableArray> copyTypeExtensions(const Ref<NSString> &type);
    Ref<NSArray> supportedExtensionsOfType(const Ref<NSString> &type);
    bool isSupportedExtension(const Ref<NSString> &extension, const Ref<NSString> &usingType);
    bool isExtension(const Ref<NSString> &extension, const Ref<NSString> &ofType, const Ref<NSString> &forPath);
    uint32_t formatForExtension(const Ref<NSString> &extension);
    Ref<NSString> extensionForFormat(uint32_t format, const Ref<NSString> &usingType);
    Ref<NSArray> copyImageFormats() { return nullptr; }

    // ---- Forwarding
    unsigned long imageSourceGetTypeID() { return CGImageSourceGetTypeID(); }
    Ref<NSArray> imageSourceCopyTypeIdentifiers() { return CGImageSourceCopyTypeIdentifiers(); }
    CGImageSourceRef imageSourceCreateWithData(const Ref<NSData> &d, const Ref<NSDictionary> &o) {
        return CGImageSourceCreateWithData(d, o);
    }
    CGImageSourceRef imageSourceCreateWithURL(const Ref<NSString> &u, const Ref<NSDictionary> &o) {
        return CGImageSourceCreateWithURL(u, o);
    }
    size_t imageSourceGetCount(CGImageSourceRef s) { return CGImageSourceGetCount(s); }
    Ref<NSString> imageSourceGetType(CGImageSourceRef s) { return CGImageSourceGetType(s); }
    Ref<NSDictionary> imageSourceCopyProperties(CGImageSourceRef s, const Ref<NSDictionary> &o) {
        return CGImageSourceCopyProperties(s, o);
    }
    Ref<NSDictionary> imageSourceCopyProperties(CGImageSourceRef s, size_t atIndex, const Ref<NSDictionary> &o) {
        return CGImageSourceCopyPropertiesAtIndex(s, atIndex, o);
    }
    CGImageRef imageSourceCreateImage(CGImageSourceRef s, size_t atIndex, const Ref<NSDictionary> &o) {
        return CGImageSourceCreateImageAtIndex(s, atIndex, o);
    }
    CGImageRef imageSourceCreateThumbnail(CGImageSourceRef s, size_t atIndex, const Ref<NSDictionary> &o) {
        return CGImageSourceCreateThumbnailAtIndex(s, atIndex, o);
    }
    CGImageSourceRef imageSourceCreateIncremental(const Ref<NSDictionary> &o) {
        return CGImageSourceCreateIncremental(o);
    }
    void imageSourceUpdate(CGImageSourceRef s, const Ref<NSData> &data, bool final) {
        CGImageSourceUpdateData(s, data, final);
    }
    CGImageSourceStatus imageSourceGetStatus(CGImageSourceRef s) { return CGImageSourceGetStatus(s); }
    CGImageSourceStatus imageSourceGetStatus(CGImageSourceRef s, size_t atIndex) {
        return CGImageSourceGetStatusAtIndex(s, atIndex);
    }
    Ref<NSString> getTypeWithExtension(const Ref<NSString> &e) { return CGImageSourceGetTypeWithExtension(e); }
    Ref<NSString> getTypeWithData(const Ref<NSData> &d, const Ref<NSString> &hint, bool *insufficientData) {
        return CGImageSourceGetTypeWithData(d, hint, insufficientData);
    }
    Ref<NSString> getTypeWithURL(const Ref<NSString> &u, const Ref<NSString> &hint) {
        return CGImageSourceGetTypeWithURL(u, hint);
    }
    unsigned long imageDestinationGetTypeID() { return CGImageDestinationGetTypeID(); }
    Ref<NSArray> imageDestinationCopyTypeIdentifiers() { return CGImageDestinationCopyTypeIdentifiers(); }
    CGImageDestinationRef imageDestinationCreateWithData(const Ref<NSMutableData> &d, const Ref<NSString> &type,
                                                         size_t capacity, const Ref<NSDictionary> &o) {
        return CGImageDestinationCreateWithData(d, type, capacity, o);
    }
    CGImageDestinationRef imageDestinationCreateWithURL(const Ref<NSString> &u, const Ref<NSString> &type,
                                                        size_t capacity, const Ref<NSDictionary> &o) {
        return CGImageDestinationCreateWithURL(u, type, capacity, o);
    }
    void imageDestination(CGImageDestinationRef d, const Ref<NSDictionary> &setProperties) {
        CGImageDestinationSetProperties(d, setProperties);
    }
    void imageDestination(CGImageDestinationRef d, CGImageRef addImage, const Ref<NSDictionary> &properties) {
        CGImageDestinationAddImage(d, addImage, properties);
    }
    void imageDestination(CGImageDestinationRef d, CGImageSourceRef addImageFromSource, size_t index,
                          const Ref<NSDictionary> &properties) {
        CGImageDestinationAddImageFromSource(d, addImageFromSource, index, properties);
    }
    bool imageDestinationFinalize(CGImageDestinationRef d) { return CGImageDestinationFinalize(d); }
};

// True when the RAW decoder opens the file.
bool KRRawDecoderOpens(const Ref<NSString> &path);
