// Pieces shared by the writers of this folder.
#pragma once
#include "model/KRLibraryStore.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Graphics/CoreGraphics.h"

#include <cmath>

// A read transaction of a photo's library around a scope (nothing without one).
struct ExportReadTransaction {
    KRLibraryStore *db;
    explicit ExportReadTransaction(KRLibraryStore *d) : db(d) {
        if (db) db->beginTransaction();
    }
    ~ExportReadTransaction() {
        if (db) db->endTransaction();
    }
    ExportReadTransaction(const ExportReadTransaction &) = delete;
    ExportReadTransaction &operator=(const ExportReadTransaction &) = delete;
};

// The GPS dictionary of a place: absolute values with their "N"/"S" and
// "E"/"W" references, over the items of base (nil: none).
Ref<NSDictionary> ExportGPSDictionary(const Ref<NSDictionary> &base, double latitude, double longitude);
// Whether a latitude read from the library names a place (91 or more: none).
inline bool ExportHasPlace(double latitude, double longitude) {
    return latitude < 91 && std::isfinite(latitude) && std::isfinite(longitude);
}
// One JPEG, PNG or TIFF file's bytes of the image with the properties; false when the encoder fails.
bool ExportEncodeImage(CGImageRef image, const Ref<NSString> &type, const Ref<NSDictionary> &fileProperties,
                       const Ref<NSDictionary> &properties, std::vector<uint8_t> &out);
