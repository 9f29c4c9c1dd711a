// Shared pieces of the image sources and destinations.
#pragma once
#include "platform/Foundation/NSDictionary.h"
#include "platform/Graphics/CoreGraphics.h"
#include "platform/ImageIO/ImageIO.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>
#include <vips/vips.h>

namespace kr::imageio {

enum class Format { Unknown, JPEG, PNG, TIFF, GIF, JP2, BMP, PSD, SGI };
// A source's bytes, never changed once read: new data gives new bytes.
using Bytes = std::shared_ptr<const std::vector<uint8_t>>;

}  // namespace kr::imageio

// A source's picture known by its header: a fresh pipeline decodes it at
// each use, since a shrinking JPEG load reads its file once, top to bottom.
struct KRDeferredImage {
    std::atomic<int> refCount{1};
    kr::imageio::Bytes bytes;  // the source's, as they were when the image was made
    kr::imageio::Format format = kr::imageio::Format::Unknown;
    int shrinkTo = 0;  // the thumbnail's long side; 0: the image at its own size
    size_t width = 0, height = 0;
    int bands = 0;                    // 3, or 4 with alpha
    CGColorSpaceRef space = nullptr;  // retained
};

namespace kr::imageio {

void initialise();
// The deferred picture's 8-bit numbers in its colour space, not computed
// yet; null when it no longer decodes to its header's size and bands.
VipsImage *decodeDeferred(const KRDeferredImage &deferred);
Format sniff(const uint8_t *bytes, size_t length);
const char *typeOf(Format format);
// The {TIFF}, {Exif} and {GPS} dictionaries of the file's metadata.
void addMetadataProperties(const std::vector<uint8_t> &bytes, const Ref<NSMutableDictionary> &properties);
// Writes the {TIFF}, {Exif}, {GPS} and {IPTC} entries into encoded image
// bytes; entries that do not fit their tag are left out. False leaves the
// bytes as they were.
bool writeMetadataProperties(std::vector<uint8_t> &bytes, const Ref<NSDictionary> &properties);

}  // namespace kr::imageio
