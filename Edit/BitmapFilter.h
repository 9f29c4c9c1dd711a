// The edit filter through which the pixel tools (red-eye, whitening,
// retouch) reach the photo: every tool event changes the editor's two
// retouch rasters in place (screen size and full size, 4-byte pixels A, R,
// G, B, top row first), and the "RemoveBlemish" filter shows the changed
// raster over the image. The filter never owns the rasters; the editor
// tells it each time it replaces one.
#pragma once

#include "Edit/EditFilter.h"

#include "platform/Foundation/NSGeometry.h"

#include <cstdint>
#include <vector>

// The automatic-fix parameters of the retouch kernels (Rira/RiraInterface.h).
struct CRiraAutoFixParms;

// One point of a brush stroke.
struct FilterEvent {
    float x, y;
};

// A red-eye routine at a point: raster, box width and height, byte offset of
// the eye, row bytes, bytes per pixel, the tool parameter block (20 floats),
// pass (1 screen, 2 full size), and the event point in fractions.
using RedEyeRoutine = void (*)(uint8_t *raster, int64_t boxWidth, int64_t boxHeight, int64_t eyeOffset,
                               uint32_t rowBytes, uint32_t bytesPerPixel, float *params, int32_t pass, float x,
                               float y);
// The red-eye routine of a rectangle: first byte of the block, bytes per
// pixel, row bytes, width and height of the block.
using RedEyeRectRoutine = void (*)(uint8_t *block, uint32_t bytesPerPixel, uint32_t rowBytes, uint32_t width,
                                   uint32_t height);

// The red-eye routines by algorithm (0 to 4) and the rectangle routine; a
// missing routine leaves the rasters unchanged.
struct RedEyeRoutines {
    RedEyeRoutine byAlgorithm[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    RedEyeRectRoutine inRect = nullptr;
};

// What the bitmap filter asks of the editor: its retouched images.
class BitmapFilterHost {
public:
    virtual ~BitmapFilterHost() = default;
    virtual Ref<CIImage> fullBlemishImage() const = 0;
    virtual Ref<CIImage> smallBlemishImage() const = 0;
};

class BitmapFilter : public EditFilter {
    KR_DECLARE_CLASS(BitmapFilter, EditFilter)
public:
    BitmapFilter() = default;
    static Ref<BitmapFilter> blemishFilter();
    void initWithFilter(const Ref<CIFilter> &filter, const Ref<NSString> &name, int32_t filterOrder);
    void initializeWithBytesPerPixel(uint32_t bytesPerPixel, uint8_t *smallRaster, uint32_t smallRowBytes,
                                     uint32_t smallWidth, uint32_t smallHeight, int32_t smallRadius,
                                     uint8_t *largeRaster, uint32_t largeRowBytes, uint32_t largeWidth,
                                     uint32_t largeHeight, int32_t largeRadius, float angleOfDifference,
                                     bool workingOnRAW);
    void updateSmallRaster(uint8_t *raster, uint32_t rowBytes, uint32_t width, uint32_t height, int32_t radius,
                           uint8_t *fullRaster);
    void updateLargeRaster(uint8_t *raster, uint32_t rowBytes, uint32_t width, uint32_t height, int32_t radius);

    // ---- Events (each records its kind in lastType)
    void redEyeWithX(float x, float y, bool operatingOnFull, float *params);
    void redEyeWithCropRect(NSRect rect);
    void addEventWithX(float x, float y, bool inDrag, float blendingRatio, bool operatingOnFull,
                       float radiusFraction, float sourceX, float sourceY, bool detectEdges);
    void addWhitenBrushEventWithX(float x, float y, bool inDrag, float blendingRatio, bool operatingOnFull,
                                  float radiusFraction);
    void addRedEyeEventWithX(float x, float y, float *params);
    void addEventWithCropRect(NSRect rect);
    void addWhitenBrushX(float x, float y, bool inDrag, float blendingRatio, float radiusFraction);
    // One retouch dab on both rasters: the disc is repaired from the source
    // point (a smooth place of the raster when there is none).
    void addX(float x, float y, bool inDrag, float blendingRatio, float radiusFraction, float sourceX, float sourceY,
              bool detectEdges);
    // Repairs the disc of the brush size (pixels, top row first) inside a
    // square of the region size around the point, with texture from the
    // source point or, without one, from the raster's smoothest place.
    void fixPointAt(NSPoint point, float brushSize, float regionSize, NSPoint source, NSSize imageSize,
                    uint8_t *raster, uint32_t rowBytes, bool useSource, const CRiraAutoFixParms &blurParms);

    // ---- The edit filter
    Ref<NSString> name() const override;
    bool canRebuildAfterUsing() const override { return true; }
    bool filterScales() const override { return false; }
    void performEdits(EditFilterHost *) {}
    void fullVersion(EditFilterHost *edit) override;
    void smallVersion(EditFilterHost *edit) override;
    int32_t lastType() const { return mLastType; }

    // ---- Helpers
    static NSPoint rotatePercentageX(float x, float y, float angle);
    static NSRect rectCenteredOverPoint(NSPoint point, NSSize size, NSSize bounds);
    // A new w x h grey mask of the stroke (the caller frees it); null when empty.
    uint8_t *generateMaskForRasterSize(NSSize size, float radius, NSRect *maskRect) const;
    static void paintRaster(uint8_t *raster, uint32_t rowBytes, uint32_t bytesPerPixel, uint8_t red, uint8_t blue,
                            uint8_t green, NSPoint atPoint, uint32_t width, uint32_t height);

    // The routines the red-eye events run (the edit engine's own red-eye code).
    static RedEyeRoutines &redEyeRoutines();

private:
    NSPoint fullPoint(float x, float y) const;
    void redEyeInRect(uint8_t *raster, uint32_t rowBytes, uint32_t width, uint32_t height, NSRect rect) const;

    std::vector<FilterEvent> mDraggingEvents;
    uint32_t mBytesPerPixel = 0;
    uint8_t *mRasterLarge = nullptr;
    uint32_t mRowBytesLarge = 0, mWidthLarge = 0, mHeightLarge = 0;
    int32_t mRadiusLarge = 0;
    uint8_t *mRasterSmall = nullptr;
    uint32_t mRowBytesSmall = 0, mWidthSmall = 0, mHeightSmall = 0;
    int32_t mRadiusSmall = 0;
    float mAngleOfDifference = 0;
    bool mWorkingOnRAW = false;
    [[maybe_unused]] float mRedeyeParams[4] = {0, 0, 0, 0};  // kept in its place, never read
    NSRect mMaskRect{{2147483648.0, 2147483648.0}, {0, 0}};
    int32_t mLastType = 0;
};
