// Shared pieces of the image sources and destinations.
#pragma once
#include "platform/Foundation/NSDictionary.h"
#include "platform/Graphics/CoreGraphics.h"

#include <cstdint>
#include <vector>
#include <vips/vips.h>

namespace kr::imageio {

enum class Format { Unknown, JPEG, PNG, TIFF, GIF, JP2, BMP, PSD, SGI };

void initialise();
Format sniff(const uint8_t *bytes, size_t length);
const char *typeOf(Format format);
// The {TIFF}, {Exif} and {GPS} dictionaries of the file's metadata.
void addMetadataProperties(const std::vector<uint8_t> &bytes, const Ref<NSMutableDictionary> &properties);
// Writes the {TIFF}, {Exif}, {GPS} and {IPTC} entries into encoded image
// bytes; entries that do not fit their tag are left out. False leaves the
// bytes as they were.
bool writeMetadataProperties(std::vector<uint8_t> &bytes, const Ref<NSDictionary> &properties);

}  // namespace kr::imageio
