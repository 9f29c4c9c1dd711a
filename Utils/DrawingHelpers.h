// Drawing helpers shared by views, animations and image code: a guard that
// makes a drawing-layer context the current graphics context for a block of
// code, a two-colour axial gradient, fill and stroke colours by components,
// images read from files or the bundle, JPEG export, and image drawing into
// a rectangle.
#pragma once

#include "platform/Foundation/NSString.h"
#include "platform/Graphics/CoreGraphics.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSImage.h"

// Saves the context's state and makes a graphics context over it current;
// the destructor makes the former current context (or none) current again
// and restores the state.
class GraphicsContextGuard {
public:
    explicit GraphicsContextGuard(CGContextRef context);
    ~GraphicsContextGuard();
    GraphicsContextGuard(const GraphicsContextGuard &) = delete;
    GraphicsContextGuard &operator=(const GraphicsContextGuard &) = delete;

private:
    CGContextRef mContext;
    Ref<NSGraphicsContext> mPrevious;
    Ref<NSGraphicsContext> mWindowContext;
};

// -[NSWindowGraphicsContext initWithCoreGraphicsContext:]: a graphics context
// drawing into the given one (retained), not flipped.
Ref<NSGraphicsContext> GraphicsContextWithCoreGraphicsContext(CGContextRef context);

// Fills the rectangle with colour 1 at its bottom edge (y) running to colour
// 2 at its top edge (y + height), opaque whatever the colours' alpha.
void FillAxialGradient(NSRect rect, const Ref<NSColor> &color1, const Ref<NSColor> &color2, CGContextRef context);

// Generic RGB fill or stroke colour of the context.
void CGContextSetFillRGBA(CGContextRef context, CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
void CGContextSetStrokeRGBA(CGContextRef context, CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);

// The first image of the file, at most 8 bits per component; null when it
// cannot be read. The caller releases it.
CGImageRef CreateCGImageFromFile(const Ref<NSString> &path);
// The same for "name.ext" among the main bundle's resources.
CGImageRef CreateCGImageFromBundleResource(const Ref<NSString> &nameWithExtension);
// Writes the image as a JPEG file of high quality (0.75), replacing any file
// at the path only once the new one is complete; false on failure.
bool ExportCGImageAsJPEG(CGImageRef image, const Ref<NSString> &path);
// ExportCGImageAsJPEG to "~/Desktop/<name>" (a debugging aid).
bool ExportCGImageToDesktop(CGImageRef image, const Ref<NSString> &fileName);

// ---- NSImage(KestroExtensions)
NSRect rect(const Ref<NSImage> &image);  // {0, 0, width, height}
void compositeToRect(const Ref<NSImage> &image, NSRect rect, NSCompositingOperation operation);
void compositeToRect(const Ref<NSImage> &image, NSRect rect, NSCompositingOperation operation, CGFloat fraction);
