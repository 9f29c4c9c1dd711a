// Reading and writing image metadata in files through exiv2: the EXIF, TIFF
// and GPS tags of a file as metadata items, items written back as EXIF (with
// an optional 100 x 100 embedded thumbnail), a file's colour profile, and a
// copy of one file's metadata onto another.
#pragma once
#include "images/KRJPEGCodec.h"
#include "images/UserData.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSString.h"

#include <cstdint>
#include <memory>
#include <vector>

// Every EXIF ('ex'), TIFF ('ti') and GPS ('gp') tag as an item with its
// value's big-endian bytes (texts with a terminating zero), the maker note
// raw, and Make, Model and Software also as length texts. Null when the
// block does not parse or holds no tag.
std::unique_ptr<UserData> KRUserDataFromExif(const uint8_t *tiffBlock, size_t size);
std::unique_ptr<UserData> KRUserDataFromFile(const Ref<NSString> &path);
// The same from a whole file's bytes in memory.
std::unique_ptr<UserData> KRUserDataFromBytes(const uint8_t *bytes, size_t size);
// Writes the EXIF, TIFF and GPS items into JPEG bytes, with an EXIF
// thumbnail of thumbnailOf (the pixels the bytes were encoded from) when
// given; false leaves the bytes as they were.
bool KRWriteMetadataToJPEG(std::vector<uint8_t> &jpeg, const UserData *items, const KRPixels *thumbnailOf);
Ref<NSData> KRReadColorProfile(const Ref<NSString> &path);
// The profile held by a whole file's bytes in memory; readable says whether
// the bytes could be read as an image at all.
Ref<NSData> KRReadColorProfileFromBytes(const uint8_t *bytes, size_t size, bool *readable);
// The image bytes (JPEG, PNG, TIFF, ...) with the profile embedded in place
// of any profile they held; the pixels are not decoded. False leaves them as
// they were.
bool KREmbedColorProfile(std::vector<uint8_t> &image, const Ref<NSData> &profile);
// The destination gets the source's metadata; its pixels are not touched. The
// rewritten copy replaces the destination in one rename.
bool KRCopyMetadata(const Ref<NSString> &source, const Ref<NSString> &destination);
