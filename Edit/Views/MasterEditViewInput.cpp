// The edit view's keys, clicks and scroll wheel: single-key tools and zoom
// levels, stepping with the arrows, the close box of a compared photo, making
// another photo current, leaving with a double click, panning a zoomed photo
// by drag or wheel and moving the crop rectangle with the wheel (the crop
// drags and tool clicks are in MasterEditViewCrop.cpp).
#include "Album/Album.h"
#include "Edit/Views/BlemishHUDController.h"
#include "Edit/Views/EditMgr.h"
#include "Edit/Views/KREditContainer.h"
#include "Edit/Views/KREditPhotoLayer.h"
#include "Edit/Views/MasterEditView.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/CoreAnimation/CATransaction.h"
#include "platform/Foundation/NSRunLoop.h"
#include "ui/hud/layers/KRBackdropLayers.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr unichar kReturn = 13, kEnter = 3, kEscape = 27, kSpace = ' ', kDelete = 127, kBackspace = 8, kGrave = 96;
constexpr CGFloat kCloseBox = 20, kWheelPan = 0.01, kWheelCrop = 8;
constexpr unsigned long kAnyModifier = NSShiftKeyMask | NSControlKeyMask | NSAlternateKeyMask | NSCommandKeyMask;

unichar firstCharacter(NSEvent *event) {
    Ref<NSString> chars = event ? event->charactersIgnoringModifiers() : nullptr;
    return chars && chars->length() ? chars->characterAtIndex(0) : 0;
}

// The one-key commands of the controller.
struct KeyCommand {
    unichar key;
    bool needsEditable;
    bool noRepeat;
    void (*run)(EditMgr *);
};

const KeyCommand kKeyCommands[] = {
    {'a', true, true, [](EditMgr *m) { m->showToolPanel(nullptr); }},
    {'e', true, true, [](EditMgr *m) { m->showEffectsPanel(nullptr); }},
    {'c', false, true, [](EditMgr *m) { m->crop(); }},
    {'r', false, true, [](EditMgr *m) { m->redEye(nullptr); }},
    {'s', false, true, [](EditMgr *m) { m->straighten(); }},
    {'t', false, true, [](EditMgr *m) { m->changeBlemishMode(nullptr); }},
    {'w', false, true, [](EditMgr *m) { m->whiteBalance(); }},
    {kDelete, false, false, [](EditMgr *m) { m->deleteCurrentImage(false); }},
};

// The arrows step through the photos: up, down, left, right.
int32_t arrowDirection(unichar key) {
    return key >= NSUpArrowFunctionKey && key <= NSUpArrowFunctionKey + 3 ? int32_t(key - NSUpArrowFunctionKey) + 1 : 0;
}

bool inRect(NSPoint p, CGRect r) { return NSPointInRect(p, r); }
}  // namespace

// -- Keys

bool MasterEditView::zoomKey(unichar key, NSEvent *event) {
    KREditPhotoLayer *l = currentPhotoLayer();
    float factor;
    if (key == '0' || key == kGrave) factor = 0;
    else if (key == '1') factor = l && l->hasSmallImage() ? 0.0f : 0.5f;
    else if (key == '2') factor = 1.0f;
    else return false;
    if (event->isARepeat()) return true;
    zoomToCursorWithFactor(factor);
    layoutPhotos();
    deferStep(Step::redrawPhotos, false);
    return true;
}

bool MasterEditView::repeatOutlivesItsKey(NSEvent *event, unichar key) {
    if (!event->isARepeat()) return false;
    NSWindow *w = window();
    Ref<NSEvent> up = w ? w->nextEventMatchingMask(NSKeyUpMask, 0, NSDefaultRunLoopMode, false) : nullptr;
    return up && firstCharacter(up.get()) == key;
}

KR_METHODS(MasterEditView) {
    cls.addMethod("rotateImage:", &MasterEditView::rotateImage);
    cls.addMethod("printDocument:", &MasterEditView::printDocument);
    cls.addMethod("revertImage:", &MasterEditView::revertImage);
    cls.addMethod("applyRankingToSelection:", &MasterEditView::applyRankingToSelection);
    cls.addMethod("trashAction:", &MasterEditView::trashAction);
    cls.addMethod("addSelectedPhotosToShelf:", &MasterEditView::addSelectedPhotosToShelf);
    cls.addMethod("removeSelectedPhotosFromShelf:", &MasterEditView::removeSelectedPhotosFromShelf);
    cls.addMethod("hideUserHiddenPhotos:", &MasterEditView::hideUserHiddenPhotos);
    cls.addMethod("showUserHiddenPhotos:", &MasterEditView::showUserHiddenPhotos);
    cls.addMethod("openStackAction:", &MasterEditView::openStackAction);
    cls.addMethod("closeStackAction:", &MasterEditView::closeStackAction);
}

NSMenu *MasterEditView::menuForEvent(NSEvent *) { return mEditMgr ? mEditMgr->contextualMenu() : nullptr; }

bool MasterEditView::validateMenuItem(NSMenuItem *item) { return mEditMgr && mEditMgr->validateMenuItem(item); }

namespace {
// The main window's controller as an object that answers commands by name.
NSObject *windowController(EditMgr *mgr) {
    return mgr ? dynamic_cast<NSObject *>(mgr->KRViewController::controller()) : nullptr;
}
}  // namespace

void MasterEditView::rotateImage(const id &sender) {
    auto *item = dynamic_cast<NSValidatedUserInterfaceItem *>(sender.get());
    const NSInteger degrees = item ? item->tag() : 0;
    Edit *edit = mEditMgr ? mEditMgr->currentEdit() : nullptr;
    // Only quarter turns are turns of a photo.
    if (edit && degrees != 0 && degrees % 90 == 0 && degrees >= -270 && degrees <= 270)
        edit->onRotationChanged(int32_t(degrees));
}

void MasterEditView::printDocument(const id &sender) {
    if (Edit *edit = mEditMgr ? mEditMgr->currentEdit() : nullptr) edit->printSelection(sender);
}

void MasterEditView::revertImage(const id &sender) {
    NSObject *c = windowController(mEditMgr.get());
    if (c && c->respondsToSelector(SEL("revertImage:"))) c->performSelector(SEL("revertImage:"), sender);
}

void MasterEditView::applyRankingToSelection(const id &sender) {
    NSObject *c = windowController(mEditMgr.get());
    if (c && c->respondsToSelector(SEL("applyRankingToSelection:")))
        c->performSelector(SEL("applyRankingToSelection:"), sender);
}

void MasterEditView::trashAction(const id &) {
    if (mEditMgr) mEditMgr->deleteCurrentImage(false);
}

void MasterEditView::addSelectedPhotosToShelf(const id &sender) {
    if (mEditMgr) mEditMgr->addSelectedPhotosToShelf(sender);
}

void MasterEditView::removeSelectedPhotosFromShelf(const id &sender) {
    if (mEditMgr) mEditMgr->removeSelectedPhotosFromShelf(sender);
}

void MasterEditView::hideUserHiddenPhotos(const id &sender) {
    if (mEditMgr) mEditMgr->hideUserHiddenPhotos(sender);
}

void MasterEditView::showUserHiddenPhotos(const id &sender) {
    if (mEditMgr) mEditMgr->showUserHiddenPhotos(sender);
}

void MasterEditView::openStackAction(const id &sender) {
    if (mEditMgr) mEditMgr->openStackAction(sender);
}

void MasterEditView::closeStackAction(const id &sender) {
    if (mEditMgr) mEditMgr->closeStackAction(sender);
}

void MasterEditView::keyDown(NSEvent *event) {
    if (!mEditMgr || !event) return;
    Ref<NSObject> keep(this);
    const bool editable = mEditMgr->currentEditIsEditable();
    if (mAnimationMustComplete) waitForCompletedAnimation();
    // The retouch and red-eye panel's own keys (brush size, magic brush, source) come first.
    if (auto *brush = dynamic_cast<BlemishHUDController *>(mEditMgr->blemishPanel());
        brush && brush->isVisible() && brush->handleKeyDown(event))
        return;
    animationSetup();
    const unichar key = firstCharacter(event);
    KREditPhotoLayer *l = currentPhotoLayer();
    Edit *e = mEditMgr->currentEdit();
    const bool cropping = l && l->inCropViewMode();
    if (key == kReturn || key == kEnter) {
        if (!cropping) return mEditMgr->done(nullptr);
        if (e) e->applyCurrentCropAndConstrain(true);
        return mEditMgr->crop();
    }
    if (key == kEscape) return escape(cropping);
    if (key == kSpace) {
        mInDragMode = true;
        return invalidateCursorRects();
    }
    if (zoomKey(key, event)) return;
    for (const KeyCommand &c : kKeyCommands) {
        if (c.key != key) continue;
        if ((c.needsEditable && !editable) || (c.noRepeat && event->isARepeat())) return;
        return c.run(mEditMgr.get());
    }
    if (key == 'm') return NSMenu::setMenuBarVisible(!NSMenu::menuBarVisible());
    if (key == 'o' || key == 'p') {
        if (e && key == 'o') e->saveAdjustmentHUDSettings();
        else if (e) e->restoreAdjustmentHUDSettings();
        return;
    }
    if (int32_t direction = arrowDirection(key)) {
        if (!repeatOutlivesItsKey(event, key)) mEditMgr->nextImageToThe(direction);
        return;
    }
    if (NSMenu *menu = NSApplication::sharedApplication()->mainMenu()) menu->performKeyEquivalent(event);
}

void MasterEditView::escape(bool cropping) {
    KREditPhotoLayer *l = currentPhotoLayer();
    if (cropping) return mEditMgr->crop();
    if (l && (l->inBlemishMode() || l->inRedeyeMode() || l->inWhiteBalanceMode() || l->inStraightenMode())) {
        mEditMgr->exitToolbarEditModes(2);
        mEditMgr->dismissHUDDialogue();
        return mEditMgr->updateToolbarEnableState();
    }
    if (mEditMgr->inFullScreen()) mEditMgr->switchFromFullScreenWithWait();
    // Leaving commits the edits first: clearing them afterwards cannot send
    // the photo's unedited pixels out under its edit list.
    Ref<NSObject> keepMgr(mEditMgr.get());
    mEditMgr->done(nullptr);
    mEditMgr->clearAllEdits();
}

void MasterEditView::keyUp(NSEvent *event) {
    if (firstCharacter(event) != kSpace || !mInDragMode) return;
    mInDragMode = false;
    invalidateCursorRects();
}

bool MasterEditView::performKeyEquivalent(NSEvent *event) {
    if (!event || !mEditMgr) return false;
    const unsigned long both = NSCommandKeyMask | NSAlternateKeyMask;
    const unichar key = firstCharacter(event);
    if ((event->modifierFlags() & both) != both || (key != kDelete && key != NSDeleteFunctionKey && key != kBackspace))
        return NSView::performKeyEquivalent(event);
    Album *album = mEditMgr->currentAlbum();
    if (album && album->isInGroup(kTrashGroup)) return false;
    mEditMgr->deleteCurrentImage(true);
    return true;
}

// -- Clicks

void MasterEditView::mouseDown(NSEvent *event) {
    if (!mEditMgr || !event) return;
    Ref<NSObject> keep(this);
    if (mAnimationMustComplete) waitForCompletedAnimation();
    animationSetup();
    KREditPhotoLayer *current = currentPhotoLayer();
    if (current && current->zoom() != 0 && mInDragMode && event->clickCount() != 2) return pan(event);
    const NSPoint p = convertPoint(event->locationInWindow(), nullptr);
    const int32_t n = photoCount();
    if (gridForCount(n).empty()) return;
    for (int32_t i = 0; i < n; ++i) {
        KREditPhotoLayer *l = photoLayerAtIndex(i);
        if (!l) continue;
        const CGRect f = l->selectionFrame();
        if (n > 1 && l == current &&
            inRect(p, CGRectMake(f.origin.x, f.origin.y + f.size.height - kCloseBox, kCloseBox, kCloseBox))) {
            const NSTimeInterval duration = CATransaction::animationDuration();
            CATransaction::begin();
            CATransaction::setDisableActions(true);
            if (n == 2) mSelectionLayer->setOpacity(0);
            CATransaction::commit();
            CATransaction::setAnimationDuration(duration);
            mEditMgr->closeEditAtIndex(i);
            return finishClick();
        }
        if (!inRect(p, f)) continue;
        const bool other = l != current;
        if (other) mEditMgr->makeEditAtIndexCurrent(i);
        const bool inTool = l->inCropViewMode() || l->inBlemishMode() || l->inRedeyeMode() || l->inWhiteBalanceMode();
        if (event->clickCount() == 2 && !mInDragMode && !inTool && (event->modifierFlags() & kAnyModifier) == 0)
            return mEditMgr->done(nullptr);
        if (other) return finishClick();
        if (mInDragMode) return;
        return toolClick(l, event, p);
    }
}

void MasterEditView::finishClick() {
    invalidateCursorRects();
    layoutPhotos();
    deferStep(Step::redrawPhotos, false);
}

void MasterEditView::pan(NSEvent *event) {
    NSWindow *w = window();
    NSPoint previous = event->locationInWindow();
    while (w) {
        Ref<NSEvent> next = w->nextEventMatchingMask(NSLeftMouseUpMask | NSLeftMouseDraggedMask);
        if (!next || next->type() == NSLeftMouseUp) break;
        if (next->type() != NSLeftMouseDragged) continue;
        KREditPhotoLayer *l = currentPhotoLayer();
        if (!l) break;
        const NSPoint now = next->locationInWindow();
        CATransaction::setDisableActions(true);
        l->panByPixels(CGPointMake(previous.x - now.x, previous.y - now.y));
        layoutPhotos();
        l->setNeedsDisplay();
        previous = now;
    }
    redrawPhotos();
}

// -- Wheel and zoom to the pointer

void MasterEditView::scrollWheel(NSEvent *event) {
    if (!mEditMgr || !event) return;
    KREditPhotoLayer *current = choosePhotoUnderPointer();
    if (!current) return;
    const CGFloat dx = event->deltaX(), dy = event->deltaY();
    if (!std::isfinite(dx) || !std::isfinite(dy)) return;
    if (current->zoom() != 0 && !current->inEditCropMode()) {
        CATransaction::setDisableActions(true);
        current->panByFactor(CGPointMake(-kWheelPan * dx, kWheelPan * dy));
        layoutPhotos();
        current->setNeedsDisplay();
        return;
    }
    if (current->inEditCropMode() && !useTouchesForCrop()) moveCropBy(-kWheelCrop * dx, kWheelCrop * dy);
}

void MasterEditView::moveCropBy(CGFloat dx, CGFloat dy) {
    Edit *e = mEditMgr ? mEditMgr->currentEdit() : nullptr;
    if (!e || (dx == 0 && dy == 0)) return;
    const CGSize size = e->editSizeForFull(true, true, true, false);
    NSRect r = e->editCropRectForFull(true, true, true, false);
    if (NSEqualRects(r, NSZeroRect)) r = NSMakeRect(0, 0, size.width, size.height);
    commitCropChange(movedCrop(r, dx, dy, size), true, e->currentConstrain() != 0, false);
}

void MasterEditView::zoomToCursorWithFactor(float factor) {
    KREditPhotoLayer *l = currentPhotoLayer();
    if (!l) return;
    NSWindow *w = window();
    const CGRect a = l->activeFrame();
    if (w) {
        const NSPoint p = convertPoint(w->mouseLocationOutsideOfEventStream(), nullptr);
        if (inRect(p, a)) return l->zoomTo(CGPointMake(p.x - a.origin.x, p.y - a.origin.y), factor, false);
    }
    l->zoomToCenterWithFactor(factor);
}
