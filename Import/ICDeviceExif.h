// What a picture device's EXIF block says about one of its files: the date
// taken, the orientation and the embedded thumbnail. The block comes from
// the device and is read strictly within its length.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ICDeviceExif {
    std::string dateTimeOriginal;  // "YYYY:MM:DD HH:MM:SS", empty when absent
    int32_t orientation = 0;       // 0 when absent
    std::vector<uint8_t> thumbnail;  // JPEG bytes, empty when absent
};

// An EXIF block with or without its "Exif\0\0" header; what is damaged or
// out of bounds is left out.
ICDeviceExif ICReadDeviceExif(const uint8_t *data, size_t length);
