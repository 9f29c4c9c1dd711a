// Reading one image file into a raster of a requested size: JPEG through
// libjpeg with a DCT-scaled decode, TIFF, JPEG 2000 and the other still
// formats through the image sources, RAW files through the RAW decoder process and movies
// through their first frame. The raster is 32-bit premultiplied A, R, G, B
// (row bytes a multiple of 16); the rotation the orientation asks for is
// reported, the raster is not turned.
#pragma once
#include "images/ImageUserData.h"
#include "model/KRImageServices.h"

#include <cstdint>
#include <vector>

// The raster size for a target: scaled up or down to fit (the image-source
// path), or only down (the other formats).
CGSize KRRasterSizeForTarget(CGSize full, CGSize target, bool mayEnlarge);
// EXIF orientation to display rotation: 6 gives -90, 8 gives 90, 3 gives 180.
float KRRotationForOrientation(int32_t orientation);
bool KRImportImage(const KRImageImportRequest &request, KRImageImportResult &result);
// RAW decoding at full or half size; the properties hold the
// decoder's method versions and the neutral point under "{Raw}".
CGImageRef KRDecodeRAW(const Ref<NSString> &path, bool halfSize, Ref<NSString> *methodVersion,
                       Ref<NSDictionary> *properties);
// The edit decode: the camera's linear colours at 16 bits (black level off,
// no white balance or brightening), tagged linear; "{Raw}" holds the
// as-shot white's CIE xy.
CGImageRef KRDecodeRAWLinear(const Ref<NSString> &path, Ref<NSDictionary> *properties);
// The same from the file's bytes in memory.
CGImageRef KRDecodeRAWData(const uint8_t *bytes, size_t size, bool halfSize, Ref<NSString> *methodVersion,
                           Ref<NSDictionary> *properties);
// The RAW decodes above run the RAW decoder process: a file it crashes on,
// or does not finish within the deadline (120 s), gives no picture. Tests
// give another program and deadline here (an empty path: the built one).
void KRSetRawDecoderProgram(const std::string &program, int deadlineSeconds);

// The whole file; false when it is missing, unreadable or empty.
bool KRReadFileBytes(const Ref<NSString> &path, std::vector<uint8_t> &bytes);
// The picture of encoded bytes through the image sources, shrunk on load to
// longSide (0: full size); full receives the picture's own size.
CGImageRef KRCreateImageFromSourceBytes(const std::vector<uint8_t> &bytes, int longSide, CGSize *full);
// An old camera's date text with its month counted from 0: the number between
// the first and second ":" increased by one ("2005:00:14 10:20:30" gives
// "2005:1:14 10:20:30"); unchanged with fewer than two ":".
Ref<NSString> KRFixCRWDate(const Ref<NSString> &date);
