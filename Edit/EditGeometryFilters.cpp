#include "Edit/EditGeometryFilters.h"

#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSAffineTransform.h"

#include <cmath>

KR_DEFINE_CLASS(RotationEditFilter, HUDSliderFilter)
KR_DEFINE_CLASS(CropEditFilter, EditFilter)

Ref<RotationEditFilter> RotationEditFilter::rotationFilter() {
    auto f = makeRef<RotationEditFilter>();
    f->initWithFilter(named("CIAffineTransform"), undoName("CommandStraightenImage"), kEditOrderRotation);
    return f;
}

void RotationEditFilter::setTransformWidth(float width, float height, float degrees) {
    mWidth = width, mHeight = height, mRotation = degrees;
    double theta = double(degrees) / 180.0 * 3.14159265358979;
    double c = std::fabs(std::cos(theta)), s = std::fabs(std::sin(theta));
    // Steps in the order they act on a point: to the centre, turn, to the box.
    auto t = NSAffineTransform::transform();
    t->translateXBy(CGFloat((width * c + height * s) / 2), CGFloat((height * c + width * s) / 2));
    t->rotateByDegrees(degrees);
    t->translateXBy(-width / 2, -height / 2);
    if (mFilter) mFilter->setValue(t, "inputTransform"_ns);
}

Ref<CropEditFilter> CropEditFilter::cropFilter() {
    auto f = makeRef<CropEditFilter>();
    f->initWithFilter(nullptr, undoName("CommandCropImage"), kEditOrderCrop);
    f->mCropFilter = named("CICrop");
    f->mTransformFilter = named("CIAffineTransform");
    return f;
}

void CropEditFilter::setCropRect(NSRect rect) {
    NSRect r = KRRoundRect(rect);
    if (mCropFilter) mCropFilter->setValue(CIVector::vectorWithCGRect(r), "inputRectangle"_ns);
    auto t = NSAffineTransform::transform();
    t->translateXBy(-r.origin.x, -r.origin.y);
    if (mTransformFilter) mTransformFilter->setValue(t, "inputTransform"_ns);
}

void CropEditFilter::setCropRect(NSRect, float, float, bool) {}

Ref<CIImage> CropEditFilter::chainWithImage(const Ref<CIImage>& image) {
    return through(mTransformFilter, through(mCropFilter, image));
}
