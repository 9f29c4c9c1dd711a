// What the RAW decoder process writes to its output file: this header, then
// for a picture width × height pixels of three samples (8 bits, or 16 bits
// little-endian), top row first. The process is given the RAW file on its
// standard input and asked, by its one argument, to identify the file only
// ("probe"), to decode it for display at full or half size ("full", "half",
// with "1" for the first reconstruction method), or to decode the camera's
// linear colours for editing ("linear").
#pragma once

#include <cstdint>

struct KRRawDecoderReply {
    static constexpr char kMagic[8] = {'K', 'R', 'R', 'A', 'W', 'D', '1', '\0'};
    char magic[8] = {};
    uint32_t width = 0, height = 0;
    uint32_t bitsPerSample = 0;  // 0 for a probe
    uint32_t hasCameraMatrix = 0;
    double whiteX = 0.3127, whiteY = 0.3290;  // the as-shot white's CIE xy
    double cameraFromXYZ[3][3] = {};          // row by row
};
