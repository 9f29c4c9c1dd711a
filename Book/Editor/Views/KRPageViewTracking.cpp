// The page view's mouse: clicks that select, drags that move or pan the
// selection, the selection knobs, and photos dragged out of the page.
//
// Every tracking loop ends with its mouse-up, and also when the press was
// lost: another click or a key arrives, the window closes or the program
// goes to the background, or half a second passes without an event while
// the button is no longer held (a release another program took).
#include "Book/Editor/Views/KRPageView.h"

#include "Book/Editor/KRBookController.h"
#include "Book/Editor/KRBookStrings.h"
#include "Book/Editor/Views/KRBookInspector.h"
#include "Book/Editor/Views/KRBookOverlayView.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Elements/KRCalendarElementCell.h"
#include "Book/Elements/KRCalendarPreviewElement.h"
#include "Book/Elements/KRPageElement.h"
#include "Book/Elements/KRPageGuideElement.h"
#include "platform/Foundation/NSLog.h"
#include "Book/Elements/KRTextElementView.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Utils/PreferenceKeys.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSCursor.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSPasteboard.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Graphics/NSImage.h"
#include "platform/Foundation/NSRunLoop.h"
#include "ui/controls/HUDControls.h"

#include <cmath>

namespace {

constexpr NSTimeInterval kLostPressIdle = 0.5;
constexpr NSEventMask kDragOrUp = NSLeftMouseDraggedMask | NSLeftMouseUpMask;
// What ends a loop without being taken from the queue: the program handles it afterwards.
constexpr NSEventMask kPressLost = NSLeftMouseDownMask | NSRightMouseDownMask | NSKeyDownMask;

bool windowGone(NSWindow *window)
{
    return !window || !window->isVisible() || !NSApplication::sharedApplication()->isActive();
}

bool buttonHeld() { return (NSEvent::pressedMouseButtons() & 1) != 0; }

bool isMapLike(KRPageElement *element)
{
    if (!element) return false;
    if (element->isMapElement()) return true;
    KRPageElement *primary = element->isCompoundElement() ? element->primaryElement() : nullptr;
    return primary && primary->isMapElement();
}

bool inCalendarCell(KRPageElement *element)
{
    KRPageElement *source = element ? element->sourceElement() : nullptr;
    return source && source->isCalendarCellElement();
}

}  // namespace

Ref<NSEvent> KRPageView::nextTrackingEvent(NSEventMask mask, bool dequeue)
{
    NSApplication *app = NSApplication::sharedApplication();
    for (;;) {
        if (windowGone(window())) return nullptr;
        const NSTimeInterval until = NSDate::timeIntervalSinceReferenceDateNow() + kLostPressIdle;
        Ref<NSEvent> e = app->nextEventMatchingMask(mask | kPressLost, until, NSEventTrackingRunLoopMode, false);
        if (windowGone(window())) return nullptr;
        if (!e) {
            if (!buttonHeld()) return nullptr;
            continue;
        }
        if (KREventMaskForEvent(e.get()) & kPressLost & ~mask) return nullptr;
        if (dequeue) app->nextEventMatchingMask(mask, 0.0, NSEventTrackingRunLoopMode, true);
        return e;
    }
}

NSPoint KRPageView::pagePointForViewPoint(NSPoint p) const
{
    const CGFloat s = localDrawingScale();
    const NSPoint total = mPage ? mPage->totalElementOriginOffset() : NSZeroPoint;
    return {p.x - mOriginOffset.x - total.x * s, p.y - mOriginOffset.y - total.y * s};
}

void KRPageView::mouseDown(NSEvent *event)
{
    if (auto *book = dynamic_cast<KRBookView *>(superview()); book && book->isSecondaryView()) return;
    _internalMouseDown(event, false);
}

NSMenu *KRPageView::menuForEvent(NSEvent *event)
{
    if (!mPage || mPage->isInsideCoverPage()) return nullptr;
    _internalMouseDown(event, true);
    KRBookController *editor = controller();
    if (!editor || !mPage) return nullptr;
    if (mPage->selection().empty()) return editor->bookViewContextualMenu();
    return editor->elementContextualMenu(event->locationInWindow());
}

void KRPageView::_internalMouseDown(NSEvent *event, bool rightClick)
{
    if (!event || !mPage) return;
    Ref<KRPageView> keep(this);
    Ref<KRPage> page = mPage;
    KRBookView *book = bookView();
    if (NSWindow *w = window(); w && book) w->makeFirstResponder(book);
    const CGFloat s = localDrawingScale();
    const NSPoint q = pagePointForViewPoint(convertPoint(event->locationInWindow(), nullptr));
    const NSPoint unscaled{q.x / s, q.y / s};
    const unsigned long flags = event->modifierFlags();
    const bool extend = (flags & (NSShiftKeyMask | NSCommandKeyMask)) != 0;
    Ref<KRPageElement> hit(page->elementAtPoint(q, s, true));
    const bool wasSelected = hit && hit->isSelected();
    KRBookController *editor = controller();
    if (editor) editor->clearUnplacedPhotosSelection();

    if (hit && hit->isCalendarCellElement()) {
        auto *cell = static_cast<KRCalendarElementCell *>(hit.get());
        if (KRPageElement *zone = cell->dropZoneElement()) {
            hit = Ref<KRPageElement>(zone);
        } else {
            if (KRTextElement *day = cell->dayContentTextElement())
                if (KRTextElementView *dayEditor = day->textEditor()) dayEditor->mouseUp(event);
            return;
        }
    }
    KRBookInspector *inspector = editor ? editor->inspector() : nullptr;
    if (hit && hit->isCalendarElement()) {
        KRPageElement *cell = hit->containedElementAtPoint(unscaled, false);
        if (cell && cell->isCalendarCellElement() && !dynamic_cast<KRCalendarPreviewElement *>(cell) && inspector)
            inspector->setTargetElement(cell, true);
    }
    if (isMapLike(hit.get())) hit->containedElementAtPoint(unscaled, true);
    bool doubleClickHandled = false;
    const bool doubleClick = event->clickCount() == 2;
    if (hit && (hit->isCompoundElement() || hit->canCreateHole()) && inCalendarCell(hit.get())) {
        bool panZoom = true;
        if (doubleClick) {
            if (inspector) {
                inspector->setTargetElement(hit.get(), true);
                inspector->setProxyPageView(this);
                doubleClickHandled = true;
            }
        } else if (inspector && inspector->isVisible()) {
            inspector->setTargetElement(hit.get(), false);
        } else {
            panZoom = false;
        }
        if (panZoom) hit->setPanZoomModeEnabled(true);
        selectElement(hit.get(), false);
    }
    if (book) book->makePageViewCurrent(this);
    if (!hit || hit->isLocked()) {
        deselectAllElementsAndNotify(true);
        setNeedsDisplay(true);
        return;
    }
    if (!extend && !wasSelected) {
        deselectAllElementsAndNotify(false);
        setNeedsDisplay(true);
    }
    if (rightClick) {
        selectElement(hit.get(), true);
        display();
        return;
    }
    if (doubleClick && !doubleClickHandled) {
        if (hit->canCreateHole() && !hit->isLocked()) {
            hit->disableAllEditModes();
            KRBookController *target = book && book->controller() ? book->controller() : editor;
            if (target) target->editImages(id(this));
        }
        return;
    }
    if (doubleClick) return;
    const int knob = wasSelected ? hit->knobUnderPoint(unscaled) : 0;
    if (knob != 0) {
        const NSRect before = _unionRectForSelectedElements();
        trackKnob(knob, hit.get(), event);
        setNeedsDisplayInRect(NSUnionRect(before, _unionRectForSelectedElements()));
    } else {
        trackDrag(event, hit.get());
        setNeedsDisplay(true);
    }
}

void KRPageView::trackDrag(NSEvent *down, KRPageElement *element)
{
    if (!down || !mPage) return;
    Ref<KRPageView> keep(this);
    Ref<KRPageElement> e(element);
    mMouseIsDown = true;
    const NSPoint p0 = convertPoint(down->locationInWindow(), nullptr);
    const NSRect slop = NSMakeRect(p0.x - 2, p0.y - 2, 4, 4);
    const bool shift = (down->modifierFlags() & NSShiftKeyMask) != 0;
    const bool command = (down->modifierFlags() & NSCommandKeyMask) != 0;
    const bool wasSelected = e && e->isSelected();
    NSApplication *app = NSApplication::sharedApplication();
    while (mMouseIsDown) {
        Ref<NSEvent> event = nextTrackingEvent(kDragOrUp, false);
        if (!event) break;
        if (event->type() == NSLeftMouseDragged) {
            const NSPoint p = convertPoint(event->locationInWindow(), nullptr);
            if (command && e) {
                e->setPanZoomModeEnabled(true);
                selectElement(e.get(), true);
            }
            const bool inInspector = mPage->parent() && mPage->parent()->isCalendarProduct() &&
                                     dynamic_cast<HUDBoxView *>(superview());
            if (e && e->isSelected() &&
                (e->panZoomModeIsEnabled() || e->moveModeIsEnabled() || e->rotateModeIsEnabled() ||
                 e->isGuideElement() || inInspector)) {
                moveOrPanSelectedElements(event.get());
                break;
            }
            if (!NSPointInRect(p, slop) && e && e->canCreateHole()) {
                app->nextEventMatchingMask(NSLeftMouseDraggedMask, 0.0, NSEventTrackingRunLoopMode, true);
                dragElement(e.get(), down, p);
                break;
            }
            app->nextEventMatchingMask(NSLeftMouseDraggedMask, 0.0, NSEventTrackingRunLoopMode, true);
            continue;
        }
        app->nextEventMatchingMask(NSLeftMouseUpMask, 0.0, NSEventTrackingRunLoopMode, true);
        if (e && shift && wasSelected) {
            deselectElement(e.get(), true);
        } else if (e && !e->isLocked()) {
            selectElement(e.get(), true);
            if (shift && !mPage->selection().empty()) {
                KRPageElement *first = mPage->selection().front().get();
                if (first != e.get()) {
                    e->setResizeModeEnabled(first->resizeModeIsEnabled());
                    e->setRotateModeEnabled(first->rotateModeIsEnabled());
                    e->setMoveModeEnabled(first->moveModeIsEnabled());
                }
            }
        }
        break;
    }
    mMouseIsDown = false;
    mPage->setIsChanging(false);
}

void KRPageView::moveOrPanSelectedElements(NSEvent *first)
{
    if (!first || !mPage || mPage->selection().empty()) return;
    Ref<KRPageView> keep(this);
    Ref<KRPage> page = mPage;
    KRBookView *book = bookView();
    Ref<KRPageElement> h(book ? book->hudElement() : nullptr);
    Ref<KRPageElement> f = page->selection().front();
    const bool shift = (first->modifierFlags() & NSShiftKeyMask) != 0;
    const bool isMap = isMapLike(f.get());
    if (!isMap && book) book->removeHUD();
    const bool moving = f->moveModeIsEnabled() || (f->isGuideElement() && !f->panZoomModeIsEnabled());
    NSCursor::openHandCursor()->push();
    page->setIsPanning(true);
    const CGFloat s = localDrawingScale();
    const NSPoint p0 = convertPoint(first->locationInWindow(), nullptr);
    const NSPoint start = page->getPanSelectedElement(s);
    if (KRBookController *editor = controller())
        editor->registerUndoForPage(page.get(),
                                    KRBookLocalized(moving ? "BKMovePageElement" : isMap ? "BKPanMap" : "BKPan"));
    enum { kFree, kHorizontal, kVertical } axis = kFree;
    NSPoint last = p0;
    bool changed = false;
    Ref<NSEvent> event(first);
    for (bool firstEvent = true;; firstEvent = false) {
        if (!firstEvent) event = nextTrackingEvent(kDragOrUp, true);
        if (!event) break;
        const NSPoint p = convertPoint(event->locationInWindow(), nullptr);
        if (!NSEqualPoints(p, last)) {
            if (moving) {
                if (shift && axis == kFree)
                    axis = std::fabs(p.x - p0.x) > std::fabs(p.y - p0.y) ? kHorizontal : kVertical;
                const CGFloat dx = axis == kVertical ? 0 : (p.x - last.x) / s;
                const CGFloat dy = axis == kHorizontal ? 0 : (p.y - last.y) / s;
                const NSRect before = _unionRectForSelectedElements();
                page->moveSelectedElementsX(dx, dy);
                if (book) book->moveHudX(dx, dy, this);
                setNeedsDisplayInRect(NSUnionRect(before, _unionRectForSelectedElements()));
                if (book && book->overlayView())
                    book->overlayView()->drawAlignmentHints(page->alignmentHintsForElement(f.get(), false));
                if (KRPageView *proxy = proxyView()) proxy->setNeedsDisplay(true);
                changed = true;
            } else {
                page->setPanForSelectedElementsWithStartingPoint(start, NSPoint{p0.x - p.x, p0.y - p.y}, s);
                setNeedsDisplayInRect(_unionRectForSelectedElements());
                if (KRPageView *proxy = proxyView()) proxy->setNeedsDisplay(true);
            }
            last = p;
        }
        if (event->type() == NSLeftMouseUp) break;
    }
    // The end of the drag, seen or lost: guides off the page go, the rest snap.
    const KRPage::Elements selection = page->selection();
    const NSSize size = page->pageSize();
    for (const Ref<KRPageElement> &element : selection) {
        page->setIsPanning(false);
        if (element->isGuideElement()) {
            auto *guide = static_cast<KRPageGuideElement *>(element.get());
            const CGFloat at = guide->guideLocation();
            if (at < 0 || at > (guide->isVertical() ? size.width : size.height)) {
                page->removeFromSelection(element);
                page->removeElement(element, false);
            }
            continue;
        }
        auto *vertical = static_cast<KRPageGuideElement *>(page->nearestVerticalGuideToElement(*element));
        auto *horizontal = static_cast<KRPageGuideElement *>(page->nearestHorizontalGuideToElement(*element));
        if (vertical) element->snapToGuide(vertical, false);
        if (horizontal) element->snapToGuide(horizontal, false);
        if (!vertical && !horizontal) element->snapToEdgesByResizing(false);
    }
    mMouseIsDown = false;
    if (book && h) {
        if (h->isBackgroundElement())
            book->installBackgroundImageHUDAtPoint(hudLocationForElement(h.get(), book->backgroundImageControlHUDFrame()),
                                                   this, h.get());
        else if (!isMap)
            book->installControlHUDAtPoint(hudLocationForElement(h.get(), book->controlHUDFrame()), h->zoom(), this,
                                           h.get());
    }
    page->setIsPanning(false);
    if (changed && !(page->isUserCustomizedPage() && page->hasBeenAltered())) page->makeUserCustomizedPage();
    NSCursor::pop();
}

void KRPageView::panSelectedElementsWithGesture(NSEvent *first)
{
    if (!first || !mPage || mPage->selection().empty()) return;
    Ref<KRPageView> keep(this);
    Ref<KRPage> page = mPage;
    KRBookView *book = bookView();
    Ref<KRPageElement> f = page->selection().front();
    const bool isMap = isMapLike(f.get());
    if (!isMap && book) book->removeHUD();
    page->setIsPanning(true);
    const CGFloat s = localDrawingScale();
    const NSPoint start = page->getPanSelectedElement(s);
    if (KRBookController *editor = controller())
        editor->registerUndoForPage(page.get(), KRBookLocalized(isMap ? "BKPanMap" : "BKPan"));
    NSPoint total{0, 0};
    auto pan = [&] {
        page->setPanForSelectedElementsWithStartingPoint(start, total, s);
        setNeedsDisplayInRect(_unionRectForSelectedElements());
        if (KRPageView *proxy = proxyView()) proxy->setNeedsDisplay(true);
    };
    constexpr NSEventMask kGestureEvents = NSScrollWheelMask | KRGestureEventMask | NSEventMaskGesture;
    // Wheels send no end of gesture: a click, a key or a pause ends the pan as well.
    for (Ref<NSEvent> event(first); event; event = nextTrackingEvent(kGestureEvents, true)) {
        if (event->type() == NSScrollWheel) {
            const CGFloat dx = event->deltaX(), dy = event->deltaY();
            if ((dx != 0 || dy != 0) && std::isfinite(dx) && std::isfinite(dy)) {
                total.x += dx;
                total.y -= dy;
                pan();
            }
        } else if (event->type() == NSEventTypeEndGesture) {
            break;
        } else {
            NSLog("another event");
        }
    }
    page->setIsPanning(false);
    pan();
    if (KRPageElement *h = book ? book->hudElement() : nullptr) {
        Ref<KRPageElement> held(h);
        if (h->isBackgroundElement())
            book->installBackgroundImageHUDAtPoint(hudLocationForElement(h, book->backgroundImageControlHUDFrame()),
                                                   this, h);
        else if (!isMap)
            book->installControlHUDAtPoint(hudLocationForElement(h, book->controlHUDFrame()), h->zoom(), this, h);
    }
}

void KRPageView::trackKnob(int knob, KRPageElement *element, NSEvent *down)
{
    if (!down || !element || !mPage) return;
    Ref<KRPageView> keep(this);
    Ref<KRPage> page = mPage;
    Ref<KRPageElement> e(element);
    KRBookView *book = bookView();
    const CGFloat s = localDrawingScale();
    const NSPoint p0 = convertPoint(down->locationInWindow(), nullptr);
    page->setIsChanging(true);
    e->prepareForLiveAlteration(NSPoint{p0.x / s, p0.y / s});
    if (book) book->removeHUD();
    // The keys held now, or at the press when nothing reports them.
    const unsigned long flags = down->modifierFlags();
    const bool option = PreferenceKeys::optionKeyDown() || (flags & NSAlternateKeyMask);
    const bool command = PreferenceKeys::commandKeyDown() || (flags & NSCommandKeyMask);
    const bool rotating = command && e->resizeModeIsEnabled();
    if (KRBookController *editor = controller())
        editor->registerUndoForPage(page.get(), KRBookLocalized(rotating ? "BKRotatePageElement" : "BKResizePageElement"));
    NSRect covered = _unionRectForSelectedElements();
    while (Ref<NSEvent> event = nextTrackingEvent(kDragOrUp, true)) {
        const NSPoint p = convertPoint(event->locationInWindow(), nullptr);
        if (rotating) {
            e->rotateByMovingKnob(knob, p, s);
        } else if (e->resizeModeIsEnabled()) {
            e->resizeByMovingKnob(knob, p, s, option);
            if (book && book->overlayView() && !page->selection().empty())
                book->overlayView()->drawAlignmentHints(
                    page->alignmentHintsForElement(page->selection().front().get(), false));
        }
        covered = NSUnionRect(covered, _unionRectForSelectedElements());
        displayRect(covered);
        if (event->type() == NSLeftMouseUp) break;
    }
    auto *vertical = static_cast<KRPageGuideElement *>(page->nearestVerticalGuideToElement(*e));
    auto *horizontal = static_cast<KRPageGuideElement *>(page->nearestHorizontalGuideToElement(*e));
    if (vertical) e->snapToGuide(vertical, true);
    if (horizontal) e->snapToGuide(horizontal, true);
    if (!vertical && !horizontal) e->snapToEdgesByResizing(true);
    installHUDForElement(e.get());
    page->setIsChanging(false);
}

void KRPageView::dragElement(KRPageElement *element, NSEvent *down, NSPoint p)
{
    if (!element || !mPage) return;
    Ref<KRPageView> keep(this);
    Ref<KRPageElement> e(element);
    Ref<KRBook> project(mPage->parent());
    const NSSize size = e->size();
    const CGFloat aspect = size.height > 0 && std::isfinite(size.width / size.height) ? size.width / size.height : 1;
    const NSSize imageSize = aspect >= 1 ? NSMakeSize(80, 80 / aspect) : NSMakeSize(80 * aspect, 80);
    Ref<NSImage> image = e->draggingImage(imageSize);
    // A frame without a picture is dragged as a blank of the size.
    if (!image) image = NSImage::imageWithSize(imageSize);
    Ref<NSPasteboard> pasteboard = NSPasteboard::pasteboardWithName(NSDragPboard.str());
    e->fillPasteboard(pasteboard.get());
    if (project) project->setDragSource(e.get());
    e->clearElementCache(false);
    dragImage(image, NSMakePoint(p.x - imageSize.width / 2, p.y - imageSize.height / 2), NSZeroSize, down, pasteboard,
              this, true);
    if (project && project->dragSourceElement()) {
        project->dragSourceElement()->clearElementCache(false);
        project->setDragSource(nullptr);
        setNeedsDisplay(true);
    }
}

// Inside the program a frame moves between pages, takes another frame's
// photo when it is dropped on it (the page views answer the copy
// operation), or is deleted when it is dropped beside the pages (the book
// view answers the delete operation).
NSDragOperation KRPageView::draggingSourceOperationMaskForLocal(bool isLocal)
{
    return isLocal ? static_cast<NSDragOperation>(NSDragOperationMove | NSDragOperationCopy | NSDragOperationDelete)
                   : NSDragOperationCopy;
}
