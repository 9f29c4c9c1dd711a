// Image buffers and a sharpening by one level of an integer Daubechies-4
// wavelet transform whose detail bands are doubled, after a colour balance
// by the skin tones of the image.
#pragma once

#include "platform/Graphics/CoreGraphics.h"
#include "platform/ImageIO/ImageIO.h"

#include <cstddef>
#include <cstdint>

// Either owns malloc'd pixels (width x height x 4 bytes, ownsPixels 1) or is
// attached to an image whose data provider owns them (ownsPixels 0).
struct ImageBuffer {
    CGImageRef image = nullptr;
    uint8_t* pixels = nullptr;
    unsigned width = 0, height = 0;
    int ownsPixels = 0;
};

// An image file open for decoding: image 0's size and the file's size.
struct ImageFile {
    char* path = nullptr;  // owned copy
    CGImageSourceRef source = nullptr;
    unsigned width = 0, height = 0;
    uint32_t size = 0;
};

// What ImageBufferSave writes: a path and a type (0 TIFF, 1 JPEG, any other JPEG 2000).
struct ImageFileSpec {
    const char* path = nullptr;
    int type = 1;
};

// Closes what the record held, then opens the file: 0, or -1 when it is no
// image or cannot be examined.
int ImageFileOpen(ImageFile* file, const char* path);
void ImageFileClose(ImageFile* file);
// Decodes image 0 into zeroed pixels (alpha last, premultiplied) owned by
// an image attached to the buffer: 0, or -1.
int ImageFileDecode(ImageFile* file, ImageBuffer* buffer);
// Writes the buffer's image at quality 1.0: 1 written, 0 the write failed,
// -1 no image or no destination.
int ImageBufferSave(const ImageFileSpec* spec, ImageBuffer* buffer);

// 0 at once when the buffer already holds pixels of that size; -1 (size
// zeroed) when the allocation fails.
int ImageBufferAllocate(ImageBuffer* buffer, unsigned width, unsigned height);
void ImageBufferAttach(ImageBuffer* buffer, unsigned width, unsigned height, uint8_t* pixels, CGImageRef image);
void ImageBufferRelease(ImageBuffer* buffer);

// In place on 4-byte pixels (alpha, red, green, blue): the skin balance, then
// the wavelet sharpening; alpha ends 255.
void ImageSharpenWithSkinBalance(ImageBuffer* buffer);

// Copies n bytes into n 16-bit samples.
void PlaneFromBytes(const uint8_t* bytes, int16_t* plane, size_t n);
