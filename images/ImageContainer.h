// Two plain records that carry decoded images and raw file bytes between the
// readers, the photo model's images, the thumbnail manager and the
// thumbnailer. The functions here never touch what the records point to,
// except HandleDataFree, which disposes of the handle.
#pragma once
#include "platform/Graphics/CoreGraphics.h"

#include <cstdint>
#include <vector>

struct ImageContainer {
    CGImageRef image;
    void *raster;
    int32_t rowBytes;
    CGSize size;
    float aFloat;          // the reader's own value (the rotation it applied)
    uint32_t pixelFormat;  // 32: 32-bit ARGB
};

ImageContainer *ImageContainerCreate();
void ImageContainerInit(ImageContainer *container);
ImageContainer *ImageContainerCopy(const ImageContainer *container);
void ImageContainerFree(ImageContainer *container);
void ImageContainerRelease(ImageContainer *container);
void ImageContainerNoop();

// A relocatable block of bytes.
using Handle = std::vector<uint8_t> *;

struct HandleData {
    Handle handle;
    uint8_t *data;  // the handle's bytes
    int32_t size;
};

HandleData *HandleDataCreate();
void HandleDataFree(HandleData *holder);
// A holder of a new handle with a copy of the bytes.
HandleData *HandleDataCreateWithBytes(const void *bytes, size_t length);
