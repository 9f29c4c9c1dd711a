// Crop, constraint, straighten and rotation changes.
#include "Edit/Edit.h"
#include "Edit/EditCropConstraint.h"

#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/KRGeometry.h"

#include <cmath>
#include <cstdlib>
#include <utility>

using edit_crop::Constraint;
using edit_crop::constraintValue;
using edit_crop::forcesRatio;
using edit_crop::storedConstraint;

namespace {
double roundHalfAway(double v) { return std::round(v); }
// A ratio n × 10000 + d with a zero part (a stored tag can hold one) constrains nothing.
bool hasZeroPart(int32_t value) { return value / 10000 == 0 || value % 10000 == 0; }
}  // namespace

// Stores r under "crop" (removes the key for the zero rectangle); a new
// sub-dictionary starts with the neutral constraint unless one is given.
void Edit::writeCrop(NSRect r, const int32_t *constraint) {
    activate(mCropFilter, r != NSZeroRect);
    if (r == NSZeroRect) return removeKey("crop");
    auto old = sub("crop");
    auto d = old ? NSMutableDictionary::dictionaryWithDictionary(old) : NSMutableDictionary::dictionary();
    if (!old) {
        d->setObject(NSNumber::numberWithFloat(1.0f), "version"_ns);
        d->setObject(NSNumber::numberWithInt(0), "cropConstrainTag"_ns);
        d->setObject(NSNumber::numberWithInt(1), "cropConstrainRatio"_ns);
        d->setObject(NSNumber::numberWithUnsignedInt(0), "cropConstrainOrientation"_ns);
    }
    d->setObject(NSStringFromRect(r), "cropRect"_ns);
    if (constraint) {
        d->setObject(NSNumber::numberWithInt(constraint[0]), "cropConstrainTag"_ns);
        d->setObject(NSNumber::numberWithInt(constraint[1]), "cropConstrainRatio"_ns);
        d->setObject(NSNumber::numberWithUnsignedInt(uint32_t(constraint[2])), "cropConstrainOrientation"_ns);
    }
    mEditList->mutableData()->setObject(d, "crop"_ns);
}

void Edit::afterCropChange(bool updateUI) {
    resetBlurImage();
    chainFilters();
    freeCachedIconImage();
    if (!updateUI) return;
    if (mEditLayer) mEditLayer->quickResetBounds();
    if (auto *view = mEditMgr ? mEditMgr->mainView() : nullptr) view->updateCropRectUI(true);
    displayImage();
}

void Edit::performCropChange(NSRect r, bool storeUndo, bool updateUI) {
    NSRect old = mEditList->cropRect();
    if (!mCropFilter) mCropFilter = CropEditFilter::cropFilter();
    if (storeUndo) registerUndo([this, old] { performCropChange(old, true, true); });
    writeCrop(r, nullptr);
    afterCropChange(updateUI);
}

void Edit::performCropChangeRespectingStraightenAngle(NSRect r, bool storeUndo, bool updateUI) {
    performCropChange(recomputeCropRect(r, storedStraighten()), storeUndo, updateUI);
}

void Edit::performConstrainChange(int32_t tag, int32_t ratio, int32_t orientation, NSRect r, bool storeUndo,
                                  bool updateUI) {
    auto crop = sub("crop");
    Constraint old = storedConstraint(crop);
    NSRect oldRect = mEditList->cropRect();
    if (!mCropFilter) mCropFilter = CropEditFilter::cropFilter();
    if (storeUndo)
        registerUndo([this, old, oldRect] {
            performConstrainChange(old.tag, old.ratio, old.orientation, oldRect, true, true);
        });
    const int32_t values[3] = {tag, ratio, orientation};
    writeCrop(r, values);
    afterCropChange(updateUI);
    if (!updateUI) return;
    if (auto *panel = mEditMgr ? mEditMgr->cropHUDController() : nullptr) panel->setConstrain(tag, ratio, orientation);
}


void Edit::onConstrainChange(int32_t tag, int32_t ratio, int32_t orientation) {
    mLastManualConstrainTag = tag, mLastManualConstrainRatio = ratio, mLastManualConstrainOrientation = orientation;
    int32_t value = constraintValue(tag, ratio);
    if (!currentPhoto()) return;
    NSRect rect = mEditList->cropRect();
    float rot = mEditList->rotation();
    if (tag == -2) {
        CGSize s = editSizeForFull(true, true, false, false);
        const double v = std::trunc(s.width) * 10000 + std::trunc(s.height);
        ratio = value = std::isfinite(v) && v > 0 && v < double(INT32_MAX) ? int32_t(v) : 0;
    }
    if (hasZeroPart(value)) value = 0;
    NSRect next = rect;
    if (value != 0) {
        CGSize full = editSizeForFull(true, false, false, false);
        double W = full.width, H = full.height;
        NSPoint centre = rect == NSZeroRect ? NSMakePoint(0.5, 0.5) : rect.origin;
        double area = rect == NSZeroRect ? W * H : (W * rect.size.width) * (H * rect.size.height);
        float a = calculateConstrain(float(std::abs(value / 10000)), float(std::abs(value % 10000)),
                                     forcesRatio(tag), orientation);
        if (rot == 90 || rot == 270) a = 1 / a;
        double w = roundHalfAway(std::sqrt(area * a));
        double h = roundHalfAway(w / a);
        NSSize relative = (w == W && h == H) ? NSMakeSize(0.9, 0.9) : NSMakeSize(w / W, h / H);
        next = recomputeCropRect(NSRect{centre, relative}, storedStraighten());
    }
    {
        UndoEvent event(*this, "CommandChangeConstrain");
        performConstrainChange(tag, ratio, orientation, next, true, false);
    }
    if (auto *view = mEditMgr ? mEditMgr->mainView() : nullptr) view->updateCropRectUI(true);
}

float Edit::currentConstrain() const {
    Constraint c = storedConstraint(sub("crop"));
    if (c.tag == 0) return 0;
    int32_t value = constraintValue(c.tag, c.ratio);
    if (hasZeroPart(value)) return 0;
    return calculateConstrain(float(std::abs(value / 10000)), float(std::abs(value % 10000)), forcesRatio(c.tag),
                              c.orientation);
}

int32_t Edit::currentConstrainTag() const { return storedConstraint(sub("crop")).tag; }

void Edit::performStraightenChange(float v, bool storeUndo, bool updateUI) {
    float old = storedStraighten();
    if (old == v) return;
    if (!mStraightenFilter) mStraightenFilter = RotationEditFilter::rotationFilter();
    if (storeUndo) registerUndo([this, old] { performStraightenChange(old, true, true); });
    activate(mStraightenFilter, v != 0);
    if (v == 0) {
        removeKey("straighten");
        if (!mResetStraightenStartCropRect)
            performCropChange(recomputeCropRect(mStraightenStartCropRect, 0), storeUndo, updateUI);
    } else {
        mEditList->setEdit(v, "straighten"_ns);
        performCropChange(recomputeCropRect(mStraightenStartCropRect, v), storeUndo, updateUI);
        mStraightenFilter->setRotation(-v);
    }
    resetBlurImage();
    chainFilters();
    displayImage();
    freeCachedIconImage();
    auto *panel = updateUI ? straightenHUDController() : nullptr;
    if (auto *slider = panel ? panel->straightenSlider() : nullptr) {
        slider->setCurrentValue(v);
        slider->setNeedsDisplay(true);
    }
    if (mEditLayer && mEditLayer->inCropViewMode())
        if (auto *view = mEditMgr ? mEditMgr->mainView() : nullptr) view->updateCropRectUI(false);
}

void Edit::straightenMouseDown() {
    mStraightenStartCropRect = mEditList->cropRect();
    mResetStraightenStartCropRect = false;
    displayImage();
}

void Edit::performRotationChange(float v, bool storeUndo, bool updateUI) {
    float old = mEditList->editForKey("rotation"_ns);
    if (old == v) return;
    EditViewHost *view = mEditMgr ? mEditMgr->mainView() : nullptr;
    if (storeUndo && updateUI && view) {
        double turn = std::trunc(double(v) - double(old));
        int32_t d = std::isfinite(turn) && std::fabs(turn) < 1e6 ? int32_t(turn) : 0;
        if (d <= -91) d += 360;
        if (d >= 91) d -= 360;
        view->onRotatePhoto(d);
    }
    if (!mRotationFilter) mRotationFilter = RotationEditFilter::rotationFilter();
    if (storeUndo) registerUndo([this, old] { performRotationChange(old, true, true); });
    activate(mRotationFilter, v != 0);
    if (v == 0) {
        removeKey("rotation");
    } else {
        mEditList->setEdit(v, "rotation"_ns);
        bool full = mEditLayer && mEditLayer->imageProviderHasFullSizeImage();
        bool inCropView = mEditLayer && mEditLayer->inCropViewMode();
        CGSize s = editSizeForFull(full, false, true, !inCropView);
        mRotationFilter->setTransformWidth(float(s.width), float(s.height), v);
    }
    if (updateUI && view && !mEditMgr->canAnimateOnScreen()) view->doFinalRotate();
    chainFilters();
    displayImage();
    freeCachedIconImage();
}

void Edit::onRotationChanged(int32_t delta) {
    float stored = mEditList->editForKey("rotation"_ns);
    int32_t r = (std::isfinite(stored) && std::fabs(stored) < 1e6f ? int32_t(stored) : 0) + delta;
    if (r >= 360) r -= 360;
    if (r <= -1) r += 360;
    UndoEvent event(*this, "CommandRotateImage");
    performRotationChange(float(r), true, true);
}

Ref<NSAffineTransform> Edit::transformForImageRotation(float degrees, float, float *width, float *height) {
    auto t = NSAffineTransform::transform();
    t->translateXBy(*width * 0.5f, *height * 0.5f);
    if (KRAngleIsQuarterTurn(degrees)) std::swap(*width, *height);
    t->rotateByDegrees(degrees);
    t->translateXBy(-*width * 0.5f, -*height * 0.5f);
    return t;
}
