#include "Publish/KRHImageAdditions.h"

#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSValue.h"

Ref<NSData> JPEGRepresentationWithCompressionFactor(const NSImage &image, float factor) {
    CGImageRef pixels = image.cgImage();
    Ref<NSBitmapImageRep> bitmap = pixels ? NSBitmapImageRep::imageRepWithCGImage(pixels) : nullptr;
    if (!bitmap) return nullptr;
    return bitmap->representationUsingType(
        NSJPEGFileType,
        NSDictionary::dictionaryWithObjectsAndKeys(NSNumber::numberWithFloat(factor), Ref<NSString>(NSImageCompressionFactor)));
}

bool fixDPI(NSImage &image) {
    if (!image.isValid()) return false;
    std::vector<Ref<NSBitmapImageRep>> reps = image.representations();
    if (reps.empty()) return false;
    const NSSize pixels = NSMakeSize(reps.front()->pixelsWide(), reps.front()->pixelsHigh());
    const NSSize size = image.size();
    if (pixels.width == size.width && pixels.height == size.height) return false;
    image.setScalesWhenResized(true);
    image.setSize(pixels);
    return true;
}
