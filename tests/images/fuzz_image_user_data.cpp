// Metadata blobs from old libraries: parse, read every named item, strip and
// flatten again.
#include "images/ImageUserData.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    auto record = ImageUserData::imageUserData();
    record->setData(NSData::dataWithBytes(data, size));
    if (!record->userData()) return 0;
    (void)record->make();
    (void)record->dateTime();
    (void)record->dateOriginal();
    (void)record->dateDigitized();
    (void)record->isoSpeedRatings();
    (void)record->shutterSpeed();
    (void)record->aperture();
    (void)record->gpsLatitude();
    (void)record->gpsLongitude();
    (void)record->hasGPS();
    (void)record->gpsAltitude();
    (void)record->_getNikonMakerdataISO();
    record->stripExcessUserData();
    (void)record->data();
    return 0;
}
