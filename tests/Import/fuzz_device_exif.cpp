// A device's EXIF block from arbitrary bytes: read within its length.
#include "Import/ICDeviceExif.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ICDeviceExif exif = ICReadDeviceExif(data, size);
    (void)exif;
    return 0;
}
