// A round, soft brush for painting into a mask: its stamp is the disc in the
// brush's grey whose alpha rises in rings from the rim to an inner radius.
#pragma once

#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Graphics/CoreGraphics.h"

class MaskBrush : public NSObject {
    KR_DECLARE_CLASS(MaskBrush, NSObject)
public:
    MaskBrush();  // radius 10, grey 1, flow 0.5, softness 1
    MaskBrush(float radius, float grey);  // flow 0.5, softness 1
    MaskBrush(float radius, float grey, float flow, float softness);
    ~MaskBrush() override;
    MaskBrush(const MaskBrush&) = delete;
    MaskBrush& operator=(const MaskBrush&) = delete;

    // A new stamp (the caller releases it); half halves its alpha. Null for
    // a brush of no size.
    CGImageRef createShapeImage(bool half) const;
    // A cleared bitmap context the size of the brush (grey: one byte a pixel,
    // no alpha; else generic RGB, premultiplied alpha first); the caller gives
    // it back to disposeBitmapContext. Null for a brush of no size.
    CGContextRef createBitmapContext(bool grey) const;
    static void disposeBitmapContext(CGContextRef context);

    // The rings of the stamp: inner radius, outer radius R and their count.
    void rings(int* inner, int* outer, int* count) const;
    // The alpha at the stamp's centre before halving.
    float peakAlpha() const;

private:
    void initWithRadius(float radius, float grey, float flow, float softness);

    float mRadius = 0;
    float mFlow = 0;
    CGMutablePathRef mShape = nullptr;
    CGColorRef mColor = nullptr;
    float mSoftness = 0;
    // Kept for the painting code, which sets them; the stamp does not read them.
    [[maybe_unused]] bool mHard = false;
    [[maybe_unused]] CGImageRef mMask = nullptr;
    [[maybe_unused]] NSPoint mLastPoint{};
    [[maybe_unused]] float mLeftOverDistance = 0;
};
