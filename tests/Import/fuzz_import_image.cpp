// Fuzz target: bytes decoded the import's ways. The first byte chooses the
// road: a handle (the graphics decoder: JPEG, PNG ...), data with a TIFF or
// a DNG name (the image-source decoder and the RAW decoder), the header and
// metadata only, or a device's raw thumbnail record. A decoded picture is
// then scaled and turned as the workers do. Nothing may crash or throw out,
// and no picture may exceed 2^28 pixels.
#include "Import/ImportImage.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void useDecoded(const Ref<ImportImage> &image) {
    if (!image) return;
    if (double(image->imageWidth()) * image->imageHeight() > double(ImportImage::kMaxPixels)) std::abort();
    auto turned = ImportImage::importImageFromImportImage(image.get(), 48, -90, true);
    if (turned && (turned->imageWidth() > 48 || turned->imageHeight() > 48)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const uint8_t road = data[0] % 6;
    auto bytes = NSData::dataWithBytes(data + 1, size - 1);
    switch (road) {
    case 0:
        useDecoded(ImportImage::importImageFromImportResource(
            ImportResource::importResourceWithHandle(bytes, bytes->length()).get(), FourCC("JPEG"), 64.0f, true));
        break;
    case 1:
        useDecoded(ImportImage::importImageFromImportResource(
            ImportResource::importResourceWithHandle(bytes, bytes->length()).get(), FourCC("PNGf"), false));
        break;
    case 2:
        useDecoded(ImportImage::importImageFromImportResource(
            ImportResource::importResourceWithNSData(bytes, "/nonexistent/fuzz.tif"_ns).get(), FourCC("TIFF"), true));
        break;
    case 3:
        useDecoded(ImportImage::importImageFromImportResourceQuarterSized(
            ImportResource::importResourceWithNSData(bytes, "/nonexistent/fuzz.dng"_ns).get(), FourCC("dng "), size % 2 == 0,
            true));
        break;
    case 4: {
        CGSize natural{};
        ImportImage::imageUserDataFromImportResource(
            ImportResource::importResourceWithHandle(bytes, bytes->length()).get(), FourCC("JPEG"), &natural);
        break;
    }
    default:
        ICAThumbnailToNSImage(data + 1, size - 1);
        break;
    }
    return 0;
}
