// The person row of a pop-up menu: a completion cell on the light look made
// from the menu item's person on the first draw.
#include "People/completion/PersonCompletionMenuView.h"

#include "FaceDetection/FaceDetectionInstall.h"
#include "FaceDetection/FaceRecords.h"
#include "FaceDetection/NewFaceDetector.h"

#include "platform/AppKit/KRMenuItemViews.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSMenu.h"

KR_DEFINE_CLASS(PersonCompletionMenuView, NSView)

namespace {

// The name and face key of a menu item's person; NO for another object.
bool personOf(const id &object, Ref<NSString> *name, int32_t *faceKey) {
    if (auto *item = kr_cast<PersonCompletionItem>(object.get())) {
        *name = item->name();
        *faceKey = item->faceKey();
        return true;
    }
    if (auto *person = kr_cast<KRPerson>(object.get())) {
        *name = person->name;
        *faceKey = person->face_key;
        return true;
    }
    return false;
}

}  // namespace

void PersonCompletionMenuView::drawRect(NSRect) {
    NSMenuItem *menuItem = KRMenuItemViews::enclosingMenuItem(this);
    if (!_cell) {
        Ref<NSString> name;
        int32_t faceKey = 0;
        if (!menuItem || !personOf(menuItem->representedObject(), &name, &faceKey)) return;
        auto item = makeRef<PersonCompletionItem>();
        item->initWithName(name, faceKey);
        ImageDBFaceDetector *faces = _db ? FaceDetectorOfStore(_db.get()) : nullptr;
        item->acquireImageUsingDatabase(faces ? faces->detector() : nullptr);
        auto cell = makeRef<PersonCompletionMenuCell>(NSString::string());
        cell->setObjectValue(id(item));
        cell->setLightBackground(true);
        cell->setFlipped(false);
        _cell = cell;
    }
    const NSRect frame = bounds();
    _cell->drawInteriorWithFrame(frame, this);
    if (KRMenuItemViews::isHighlighted(menuItem)) _cell->highlight(true, frame, this);
}

void PersonCompletionMenuView::mouseUp(NSEvent *) {
    Ref<NSMenuItem> menuItem(KRMenuItemViews::enclosingMenuItem(this));
    if (!menuItem) return;
    KRMenuItemViews::cancelTracking(menuItem->menu());
    if (menuItem->action() && NSApp) NSApp->sendAction(menuItem->action(), menuItem->target(), menuItem);
}

id PersonCompletionMenuView::copyWithZone(void *) const { return makeRef<PersonCompletionMenuView>(); }
