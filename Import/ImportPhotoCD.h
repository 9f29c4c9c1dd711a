// Photo CD image packs as a mounted disc shows them (PHOTO_CD/IMAGES/
// IMGnnnn.PCD; the letter case depends on how the disc was mounted): the
// base picture of a pack (768 x 512, Kodak's YCC colours, turned upright by
// the pack's own attribute) read within the pack's length and written as a
// JPEG file.
#pragma once
#include "platform/Foundation/NSString.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ImportPhotoCD {

struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;  // rows of width RGB triples, top first
};

// The layout of a pack: its signature in the second sector, the base
// picture from sector 96 (pairs of luma rows, then the two chroma rows at
// half width).
constexpr size_t kSectorSize = 2048;
constexpr size_t kSignatureOffset = kSectorSize;
constexpr size_t kRotationOffset = 0x0E02;
constexpr size_t kBaseOffset = 96 * kSectorSize;
constexpr uint32_t kBaseWidth = 768, kBaseHeight = 512;
constexpr size_t kBaseBytes = size_t(kBaseWidth) * kBaseHeight * 3 / 2;

// The base picture of a pack in memory; false for what is no image pack or
// is cut short.
bool readBaseImage(const uint8_t *pack, size_t length, Picture &out);
// The same read from the pack's file (never through a link).
bool readBaseImageAtPath(const std::string &path, Picture &out);
// The image packs of a mounted disc, in name order.
std::vector<std::string> discImagePaths(const std::string &mountPoint);
// The pack's base picture written at path as a JPEG; 0, or -1 when the pack
// could not be read, -2 when the file could not be written.
int32_t exportToPath(const Ref<NSString> &pack, const Ref<NSString> &path);

}  // namespace ImportPhotoCD
