// Image helpers of web publishing: an image's JPEG data at a compression
// factor, and an image's size made its pixel size.
#pragma once

#include "platform/Foundation/NSData.h"
#include "platform/Graphics/NSImage.h"

// The JPEG encoding of a bitmap of the image (nil for an image without pixels).
Ref<NSData> JPEGRepresentationWithCompressionFactor(const NSImage &image, float factor);
// A valid image whose first representation's pixel size differs from its
// size takes that pixel size (answering YES); any other image is left alone.
bool fixDPI(NSImage &image);
