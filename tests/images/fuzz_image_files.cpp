// Picture files as found in old libraries: the JPEG path that builds the
// cached thumbnails, and the image sources for every other format.
#include "images/Thumbnailer.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/ImageIO/ImageIO.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Ref<Thumbnailer> thumbnailer = [] {
        auto t = makeRef<Thumbnailer>();
        t->setQuality(1);
        t->setMax(8188, 128, 128);
        return t;
    }();
    std::vector<uint8_t> jpeg, square;
    thumbnailer->createThumbnailRecordsFromJPEG(data, size, &jpeg, &square);
    CGImageSourceRef source = CGImageSourceCreateWithData(NSData::dataWithBytes(data, size), nullptr);
    (void)CGImageSourceCopyPropertiesAtIndex(source, 0, nullptr);
    auto options = NSDictionary::dictionaryWithObject(NSNumber::numberWithInt(64), kCGImageSourceThumbnailMaxPixelSize);
    CGImageRelease(CGImageSourceCreateThumbnailAtIndex(source, 0, options));
    CGImageSourceRelease(source);
    return 0;
}
