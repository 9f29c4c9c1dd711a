// The geometric steps of the chain: rotation with straightening, and crop.
#pragma once

#include "Edit/EditSliderFilters.h"

class RotationEditFilter : public HUDSliderFilter {
    KR_DECLARE_CLASS(RotationEditFilter, HUDSliderFilter)
public:
    RotationEditFilter() = default;
    static Ref<RotationEditFilter> rotationFilter();
    // Turns a w x h image by `degrees` about its centre and puts the lower-left
    // corner of its bounding box at the origin.
    void setTransformWidth(float width, float height, float degrees);
    void setTransformWidth(float width, float height) { setTransformWidth(width, height, mRotation); }
    void setRotation(float degrees) { setTransformWidth(mWidth, mHeight, degrees); }
    float rotation() const { return mRotation; }
    void resetValues() override {}
    bool chainNormallyForCommit() const override { return false; }
    bool filterScales() const override { return false; }

private:
    float mRotation = 0, mWidth = 0, mHeight = 0;
};

class CropEditFilter : public EditFilter {
    KR_DECLARE_CLASS(CropEditFilter, EditFilter)
public:
    CropEditFilter() = default;
    static Ref<CropEditFilter> cropFilter();
    // The rectangle in pixels of the image entering the filter (origin lower
    // left), rounded to whole pixels, halves away from zero; the cropped
    // image is moved to the origin.
    void setCropRect(NSRect rect);
    // Takes no part in this build of the chain (kept for its callers).
    void setCropRect(NSRect rect, float absoluteWidth, float absoluteHeight, bool ignoreForUndo);
    Ref<CIImage> chainWithImage(const Ref<CIImage>& image) override;
    // The zero rectangle: set at creation and never changed.
    NSRect currentRect() const { return mCurrentRect; }
    Ref<CIFilter> cropCIFilter() const { return mCropFilter; }
    Ref<CIFilter> transformCIFilter() const { return mTransformFilter; }
    bool canRebuildAfterUsing() const override { return true; }
    bool oneTimeFilter() const override { return false; }
    bool filterScales() const override { return false; }

private:
    NSRect mCurrentRect{};
    Ref<CIFilter> mCropFilter;
    Ref<CIFilter> mTransformFilter;
};
