// The image subsystem's side of the photo model's image services.
#pragma once
#include "model/KRImageServices.h"

// Installs the services (once, at start-up).
void KRInstallImageServices();
// Writes an image file: JPEG (with the metadata's EXIF items and the colour
// profile), PNG or TIFF, through a temporary file renamed over the path.
// 0, -2003 for a format without a writer, or another negative status.
int32_t KRExportImage(const Ref<NSString> &path, uint32_t format, CGImageRef image,
                      const Ref<KRImageMetadata> &metadata, const Ref<NSData> &colorProfile, uint64_t *bytesWritten);
