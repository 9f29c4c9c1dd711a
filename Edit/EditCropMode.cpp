// Crop mode (its changes become one undo step of the editor when the crop
// view closes, or are taken back) and clearing the edits of the tool mode
// the photo layer is in.
#include "Edit/Edit.h"
#include "Edit/EditCropConstraint.h"

#include "platform/AppKit/NSResponder.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

using edit_crop::Constraint;

namespace {
bool sameConstraint(const Constraint &c, float tag, float ratio, float orientation) {
    return float(c.tag) == tag && float(c.ratio) == ratio && float(c.orientation) == orientation;
}

int32_t eventType(const id &event) {
    auto data = kr_cast<NSData>(event);
    int32_t type = 0;
    if (data && data->length() >= 40) std::memcpy(&type, static_cast<const uint8_t *>(data->bytes()) + 36, 4);
    return type;
}
}  // namespace

bool Edit::enterCropMode() {
    mUseCropUndoManager = true;
    currentUndoManager()->removeAllActionsWithTarget(this);
    Constraint c = edit_crop::storedConstraint(sub("crop"));
    mCropModeInitialCropRect = mEditList->cropRect();
    mCropModeInitialConstrainTag = float(c.tag);
    mCropModeInitialConstrainRatio = float(c.ratio);
    mCropModeInitialConstrainOrientation = float(c.orientation);
    if (mCropModeInitialCropRect != NSZeroRect || c.tag != 0) return false;
    proposeCropModeCrop();
    return true;
}

// An uncropped photo without a constraint: the hand-chosen constraint when
// there is one, else a centred crop of 90 % of each side.
void Edit::proposeCropModeCrop() {
    if (mLastManualConstrainTag != 0) {
        int32_t tag = mLastManualConstrainTag, ratio = mLastManualConstrainRatio;
        int32_t orientation = mLastManualConstrainOrientation;
        onConstrainChange(tag, ratio, orientation);
        if (auto *panel = mEditMgr ? mEditMgr->cropHUDController() : nullptr)
            panel->setConstrain(tag, ratio, orientation);
    } else {
        performCropChange(NSMakeRect(0.5, 0.5, 0.9, 0.9), true, false);
    }
}

// Puts the crop state found on entry back without an undo step.
void Edit::restoreCropModeEntry(bool constraintChanged) {
    if (!constraintChanged) return performCropChange(mCropModeInitialCropRect, false, false);
    performConstrainChange(int32_t(mCropModeInitialConstrainTag), int32_t(mCropModeInitialConstrainRatio),
                           int32_t(mCropModeInitialConstrainOrientation), mCropModeInitialCropRect, false, false);
}

void Edit::applyCurrentCropAndConstrain(bool keep) {
    mUseCropUndoManager = false;
    NSRect rect = mEditList->cropRect();
    Constraint c = edit_crop::storedConstraint(sub("crop"));
    bool changed = !sameConstraint(c, mCropModeInitialConstrainTag, mCropModeInitialConstrainRatio,
                                   mCropModeInitialConstrainOrientation);
    if (!changed && rect == mCropModeInitialCropRect) return;
    restoreCropModeEntry(changed);
    if (!keep) {
        if (auto *view = mEditMgr ? mEditMgr->mainView() : nullptr) view->updateCropRectUI(true, true);
        return;
    }
    if (!changed) {
        UndoEvent event(*this, "CommandCropImage");
        performCropChange(rect, true, false);
    } else {
        performConstrainChange(c.tag, c.ratio, c.orientation, rect, true, false);
        mCropModeInitialConstrainTag = float(c.tag);
        mCropModeInitialConstrainRatio = float(c.ratio);
        mCropModeInitialConstrainOrientation = float(c.orientation);
    }
    mCropModeInitialCropRect = rect;
    setLastManualConstrainTag(c.tag, c.ratio, c.orientation);
}

// The largest centred crop with the aspect ratio of the stored constraint
// (the zero rectangle without one).
NSRect Edit::largestConstrainedCrop() const {
    Constraint c = edit_crop::storedConstraint(sub("crop"));
    if (c.tag == 0) return NSZeroRect;
    int32_t v = edit_crop::constraintValue(c.tag, c.ratio);
    float a = calculateConstrain(float(std::abs(v / 10000)), float(std::abs(v % 10000)),
                                 edit_crop::forcesRatio(c.tag), c.orientation);
    if (a == 0 || !std::isfinite(a)) return NSZeroRect;
    float rotation = mEditList->rotation();
    if (rotation == 90 || rotation == 270) a = 1 / a;
    CGSize s = editSizeForFull(true, false, false, false);
    double p = s.width / s.height;
    if (!(p > 0) || !std::isfinite(p)) return NSZeroRect;
    double q = p >= 1 ? p / a : a / p;
    NSSize size = p >= 1 ? (q > 1 ? NSMakeSize(1 / q, 1) : NSMakeSize(1, q))
                         : (q > 1 ? NSMakeSize(1, 1 / q) : NSMakeSize(q, 1));
    return NSRect{{0.5, 0.5}, size};
}

// Replaces the retouch events by those not of the type, as one named step.
void Edit::clearBlemishEventsOfType(int32_t type, const char *undoName) {
    auto d = sub("blemish");
    if (!d) return;
    auto events = kr_cast<NSArray>(d->objectForKey("blemish"_ns));
    auto kept = NSMutableArray::array();
    for (NSUInteger i = 0; events && i < events->count(); ++i)
        if (eventType(events->objectAtIndex(i)) != type) kept->addObject(events->objectAtIndex(i));
    UndoEvent event(*this, undoName);
    performAddBlemishEvents(nullptr, kept, 0, true, true);
}

void Edit::clearEditsForCurrentEditMode(const NSValidatedUserInterfaceItem *sender) {
    if (!mEditLayer) return;
    if (mEditLayer->inRedeyeMode()) return clearBlemishEventsOfType(1, "ClearRedEyeMenuItem");
    if (mEditLayer->inBlemishMode()) return clearBlemishEventsOfType(2, "ClearRetouchMenuItem");
    if (mEditLayer->inCropViewMode()) {
        bool constraint = sender && sender->tag() == 1;
        NSRect rect = NSZeroRect;
        UndoEvent event(*this, constraint ? "ClearCropConstraintMenuItem" : "ClearCropMenuItem");
        resetStraightenStartCropRect();
        if (constraint) {
            onConstrainChange(0, 1, 0);
            if (auto *panel = mEditMgr ? mEditMgr->cropHUDController() : nullptr) panel->setConstrain(0, 1, 0);
        } else {
            rect = largestConstrainedCrop();
        }
        performCropChangeRespectingStraightenAngle(rect, true, true);
        displayImage();
        return;
    }
    if (mEditLayer->inStraightenMode()) {
        UndoEvent event(*this, "ClearStraightenMenuItem");
        performStraightenChange(0.0f, true, true);
    }
}
