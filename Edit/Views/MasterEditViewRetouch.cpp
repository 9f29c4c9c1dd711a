// The edit view's retouch brush: a stroke from the mouse-down to the
// mouse-up, each dab marked on the photo layer and handed to the editor
// with the source spot (picked by an Option-click, or by the editor).
#include "Edit/Edit.h"
#include "Edit/Views/EditMgr.h"
#include "Edit/Views/KREditPhotoLayer.h"
#include "Edit/Views/MasterEditView.h"
#include "Utils/PreferenceKeys.h"

#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSWindow.h"

#include <cmath>

namespace {
bool inUnitSquare(NSPoint s) { return s.x >= 0 && s.x <= 1 && s.y >= 0 && s.y <= 1; }
}  // namespace

void MasterEditView::blemishBrushing(NSEvent *down) {
    KREditPhotoLayer *l = currentPhotoLayer();
    Edit *e = l ? l->edit() : nullptr;
    EditBlemishHUDHost *panel = mEditMgr ? mEditMgr->blemishHUDController() : nullptr;
    if (!e || !panel || !down) return;
    Ref<NSObject> keep(this);
    const float rr = e->sliderValueToRetouchRadius(panel->radius());
    const double rho = double(rr) * e->scaleForRetouchTools();
    if (!std::isfinite(rho) || rho < 0) return;
    const CGRect fr = l->frame();
    auto pointOf = [&](NSEvent *event) { return convertPoint(event->locationInWindow(), nullptr); };
    auto fits = [&](NSPoint q) { return NSContainsRect(fr, NSMakeRect(q.x - rho, q.y - rho, 2 * rho, 2 * rho)); };
    auto mark = [&](NSPoint q) { l->addBlemishAnnotation(q.x - fr.origin.x, q.y - fr.origin.y, rho); };

    const NSPoint p = pointOf(down);
    if (!fits(p)) return;
    const bool option = PreferenceKeys::optionKeyDown();
    if (!option) mark(p);
    const NSPoint s = imageLocationForPoint(l, p);
    if (!inUnitSquare(s)) return;
    if (option) {
        mBlemishSourcePoint = s;
        panel->setAutoChooseSource(false);
        return;
    }
    if (panel->autoChooseSource()) mBlemishSourcePoint = NSZeroPoint;
    e->letBlemishHandleEvent(id(down), s, rr, 1, mBlemishSourcePoint);

    NSWindow *w = window();
    if (!w) {  // nothing to track: the stroke is the one dab
        e->letBlemishHandleEvent(id(down), s, rr, 0, mBlemishSourcePoint);
        l->clearBlemishAnnotations();
        return;
    }
    while (true) {
        Ref<NSEvent> next = w->nextEventMatchingMask(NSLeftMouseUpMask | NSLeftMouseDraggedMask);
        if (!next) break;
        const NSPoint q = pointOf(next.get());
        if (next->type() == NSLeftMouseDragged) {
            if (!fits(q)) continue;
            mark(q);
            const NSPoint at = imageLocationForPoint(l, q);
            if (inUnitSquare(at)) e->letBlemishHandleEvent(id(next), at, rr, 1, mBlemishSourcePoint);
            continue;
        }
        if (next->type() != NSLeftMouseUp) continue;
        if (fits(q)) {
            mark(q);
            const NSPoint at = imageLocationForPoint(l, q);
            e->letBlemishHandleEvent(id(next), inUnitSquare(at) ? at : NSZeroPoint, rr, 0, mBlemishSourcePoint);
        }
        l->clearBlemishAnnotations();
        break;
    }
}
