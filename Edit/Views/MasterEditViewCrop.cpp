// The edit view's crop drags: drawing a new crop rectangle from the dimmed
// surround, moving it inside the photo, and resizing it by an edge or a
// corner, under the edit's constraint (Shift frees it for the drag; a preset
// that follows the photo turns with a tall or wide drag). Also the clicks of
// the colour sampler and the red-eye tool.
#include "platform/Foundation/NSString.h"  // before the constraint reader, which needs it whole
#include "Edit/EditCropConstraint.h"
#include "Edit/EditList/EditList.h"
#include "Edit/Views/EditMgr.h"
#include "Edit/Views/KRCropUILayer.h"
#include "Edit/Views/KREditPhotoLayer.h"
#include "Edit/Views/MasterEditView.h"
#include "Utils/PreferenceKeys.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/CoreAnimation/CATransaction.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSNumber.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int32_t kTypedRatioTag = -98;

CGFloat signOf(CGFloat v) { return v >= 0 ? 1 : -1; }

// The fixed corner of a resize and which sides it may change.
struct CropAnchor {
    NSPoint point;
    bool heightOnly = false, widthOnly = false;
};

CropAnchor anchorFor(int action, NSRect r, NSPoint c) {
    const CGFloat x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    const bool right = c.x - x > w * 0.5, up = c.y - y > h * 0.5;
    switch (action) {
        case KRCropActionTopEdge: return {right ? NSMakePoint(x, y) : NSMakePoint(x + w, y), true, false};
        case KRCropActionBottomEdge: return {right ? NSMakePoint(x, y + h) : NSMakePoint(x + w, y + h), true, false};
        case KRCropActionLeftEdge: return {up ? NSMakePoint(x + w, y) : NSMakePoint(x + w, y + h), false, true};
        case KRCropActionRightEdge: return {up ? NSMakePoint(x, y) : NSMakePoint(x, y + h), false, true};
        case KRCropActionTopLeft: return {NSMakePoint(x + w, y)};
        case KRCropActionTopRight: return {NSMakePoint(x, y)};
        case KRCropActionBottomLeft: return {NSMakePoint(x + w, y + h)};
        case KRCropActionBottomRight: return {NSMakePoint(x, y + h)};
        default: return {c};  // a new rectangle from the click
    }
}
}  // namespace

// A move keeps the rectangle inside the photo.
NSRect MasterEditView::movedCrop(NSRect r, CGFloat dx, CGFloat dy, CGSize size) {
    dx = dx < 0 ? std::max(dx, -r.origin.x) : std::min(dx, size.width - (r.origin.x + r.size.width));
    dy = dy < 0 ? std::max(dy, -r.origin.y) : std::min(dy, size.height - (r.origin.y + r.size.height));
    return NSOffsetRect(r, dx, dy);
}

NSRect MasterEditView::resizedCrop(int action, NSRect start, NSPoint click, NSPoint q, CGFloat ratio) {
    const CropAnchor k = anchorFor(action, start, click);
    CGFloat dx = q.x - k.point.x, dy = q.y - k.point.y;
    if (k.heightOnly) dx = ratio == 0 ? signOf(dx) * start.size.width : signOf(dx) * std::abs(dy) * ratio;
    else if (k.widthOnly) dy = ratio == 0 ? signOf(dy) * start.size.height : signOf(dy) * std::abs(dx) / ratio;
    else if (ratio > 0 && ratio <= 1) dx = signOf(dx) * std::abs(dy) * ratio;
    else if (ratio > 1) dy = signOf(dy) * std::abs(dx) / ratio;
    return NSMakeRect(dx > 0 ? k.point.x : k.point.x + dx, dy > 0 ? k.point.y : k.point.y + dy, std::abs(dx),
                      std::abs(dy));
}

CGFloat MasterEditView::ratioForDrag(CGFloat c0, int32_t tag, CGFloat dx, CGFloat dy, bool shift) {
    if (c0 == 0) return 0;
    if (shift) return 0;
    if (tag > 0 || tag == kTypedRatioTag) {
        const bool tall = dx != 0 ? std::abs(dy / dx) > 1 : dy != 0;
        return tall ? std::min(c0, 1 / c0) : std::max(c0, 1 / c0);
    }
    return c0;
}

NSPoint MasterEditView::editPointForEvent(KREditPhotoLayer *layer, NSEvent *event) const {
    const NSPoint p = convertPoint(event->locationInWindow(), nullptr);
    const CGRect f = layer->frame();
    return layer->editPointFromLayerPoint(NSMakePoint(p.x - f.origin.x, p.y - f.origin.y));
}

NSPoint MasterEditView::imageLocationForPoint(KREditPhotoLayer *layer, NSPoint p) const {
    Edit *e = layer->edit();
    const CGRect f = layer->frame();
    const NSPoint edit = layer->editPointFromLayerPoint(NSMakePoint(p.x - f.origin.x, p.y - f.origin.y));
    const CGSize size = e->editSizeForFull(true, true, true, true);
    if (!(size.width > 0 && size.height > 0)) return NSMakePoint(-1, -1);
    return e->imageLocationFromEditLocation(NSMakePoint(edit.x / size.width, edit.y / size.height), true, true);
}

void MasterEditView::toolClick(KREditPhotoLayer *l, NSEvent *event, NSPoint p) {
    Edit *e = l->edit();
    if (!e) return;
    const CGRect active = l->activeFrame();
    if (l->inCropViewMode()) {
        if (NSPointInRect(p, CGRectInset(active, -5, -5))) trackCrop(event);
        return;
    }
    if (!NSPointInRect(p, active)) return;
    const NSPoint at = imageLocationForPoint(l, p);
    if (l->inWhiteBalanceMode()) return e->letColorSamplerHandleEvent(id(event), at, 0);
    if (l->inRedeyeMode()) {
        // The panel's size setting picks the algorithm: 0 finds the eye's size itself.
        EditBlemishHUDHost *panel = editMgr() ? editMgr()->blemishHUDController() : nullptr;
        return e->letRedeyeHandleEvent(id(event), at, (event->modifierFlags() & NSAlternateKeyMask) ? 1 : 0, 0, 0, 0, 0,
                                       panel ? panel->redeyeTool() : 0, 0, 0);
    }
    if (l->inBlemishMode()) blemishBrushing(event);
}

void MasterEditView::trackCrop(NSEvent *down) {
    KREditPhotoLayer *l = currentPhotoLayer();
    Edit *e = l ? l->edit() : nullptr;
    NSWindow *w = window();
    if (!e) return;
    Ref<NSObject> keep(this);
    const int action = l->cropActionForPoint(convertPoint(down->locationInWindow(), nullptr), mRootLayer.get());
    const NSPoint c = editPointForEvent(l, down);
    const CGSize size = e->editSizeForFull(true, true, true, false);
    NSRect start = e->editCropRectForFull(true, true, true, false);
    if (NSEqualRects(start, NSZeroRect)) start = NSMakeRect(0, 0, size.width, size.height);
    l->showCropThirdsGrid(true);
    const CGFloat c0 = e->currentConstrain();
    const int32_t tag = e->currentConstrainTag();
    CGFloat r = c0;
    bool first = true;
    while (w) {
        Ref<NSEvent> next = w->nextEventMatchingMask(NSLeftMouseUpMask | NSLeftMouseDraggedMask);
        if (!next || next->type() == NSLeftMouseUp) break;
        if (next->type() != NSLeftMouseDragged) continue;
        const NSPoint q = editPointForEvent(l, next.get());
        if (action == KRCropActionMove) {
            commitCropChange(movedCrop(start, q.x - c.x, q.y - c.y, size), true, r != 0, false);
            continue;
        }
        const CropAnchor k = anchorFor(action, start, c);
        const CGFloat turned = ratioForDrag(c0, tag, q.x - k.point.x, q.y - k.point.y, PreferenceKeys::shiftKeyDown());
        const bool changed = turned != r && !first;
        r = turned;
        const NSRect proposal = resizedCrop(action, start, c, q, r);
        commitCropChange(proposal, false, r != 0, changed);
        if (proposal.size.width > 5 && proposal.size.height > 5) first = false;
    }
    l->showCropThirdsGrid(false);
    finishCropDrag(e, c0, r, tag);
}

void MasterEditView::finishCropDrag(Edit *e, CGFloat c0, CGFloat r, int32_t tag) {
    Ref<NSDictionary> crop = e->editList() ? e->editList()->dictionaryForKey("crop"_ns) : nullptr;
    const edit_crop::Constraint stored = edit_crop::storedConstraint(crop);
    auto rectText = crop ? kr_cast<NSString>(crop->objectForKey("cropRect"_ns)) : nullptr;
    const NSRect rect = rectText ? NSRectFromString(rectText) : NSZeroRect;
    if (r == 0 && c0 != 0) return e->performConstrainChange(0, 1, 0, rect, true, true);
    const CGFloat product = c0 * r;
    if (r != 0 && product > 0.999f && product < 1.001f && (tag > 0 || tag == kTypedRatioTag))
        e->performConstrainChange(tag, stored.ratio, stored.orientation == 1 ? 2 : 1, rect, true, true);
}
