#include "Browser/views/KRMagnifierController.h"

#include "Browser/PeopleViewHost.h"

#include "Browser/views/KRMagnifierPhotoView.h"
#include "model/AlbumInterface.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Graphics/KRGeometry.h"
#include "ui/hud/windows/HUDWindow.h"
#include "ui/hud/windows/SVWindow.h"

#include <algorithm>
#include <climits>
#include <cmath>

KR_DEFINE_CLASS(KRMagnifierGuardView, KRGLGuardView)
KR_DEFINE_CLASS(KRMagnifierController, NSObject)

namespace {

constexpr double kZoomSeconds = 0.125;

// The bars of the main window (none for a window without them).
CGFloat bottomBarOf(NSWindow *window)
{
    auto *bars = kr_cast<SVWindow>(static_cast<NSObject *>(window));
    return bars ? bars->bottomBarHeight() : 0;
}

CGFloat titleBarOf(NSWindow *window)
{
    auto *bars = kr_cast<SVWindow>(static_cast<NSObject *>(window));
    return bars ? bars->titleBarHeight() : 0;
}

// What the screen shows stays as it is while the views are swapped.
struct ScreenUpdatesDisabled {
    ScreenUpdatesDisabled() { NSDisableScreenUpdates(); }
    ~ScreenUpdatesDisabled() { NSEnableScreenUpdates(); }
};

// A copy of the list (null for none).
std::unique_ptr<KRPhotoList> copyOf(KRPhotoList *list)
{
    return list ? std::make_unique<KRPhotoList>(list, 0, list->count()) : nullptr;
}

}  // namespace

// -- KRMagnifierGuardView ----------------------------------------------------------------------------

void KRMagnifierGuardView::mouseDown(NSEvent *event)
{
    if (Ref<NSView> view = _photoView.strong())
        view->mouseDown(event);
}

void KRMagnifierGuardView::keyDown(NSEvent *event)
{
    if (Ref<NSView> view = _photoView.strong())
        view->keyDown(event);
}

// -- KRMagnifierController: opening and closing ---------------------------------------------------------

KRMagnifierController::KRMagnifierController() = default;

KRMagnifierController::~KRMagnifierController()
{
    if (_animation)
        _animation->setDelegate(nullptr);
    if (_photoView)
        _photoView->setController(nullptr);
}

KRMagnifierController *KRMagnifierController::magnifier()
{
    // Kept for the life of the process and never torn down at its exit:
    // after the last run of the main loop its image loader could not end its
    // threads, and the exit would wait for ever.
    static KRMagnifierController *const shared = [] {
        Ref<KRMagnifierController> made = makeRef<KRMagnifierController>();
        made->retain();
        return made.get();
    }();
    return shared;
}

NSWindow *KRMagnifierController::mainWindow() const { return NSApp ? NSApp->mainWindow() : nullptr; }

Ref<KRMagnifierPhotoView> KRMagnifierController::makePhotoView(NSRect frame)
{
    return makeRef<KRMagnifierPhotoView>(frame);
}

void KRMagnifierController::showPhotoAtIndex(long index, KRPhotoList *list, NSRect frame, NSWindow *parentWindow,
                                             NSRect startFrame, NSView *toolbarView, NSView *sourceView)
{
    const bool wasActive = isActive();
    if (!list || list->count() == 0)
        return;
    _list = copyOf(list);
    const int count = _list->count();
    // An index outside the list stays outside it: before it or at its end.
    _index = index < 0 ? -1 : static_cast<int>(std::min<long>(index, count));
    const float fraction = static_cast<float>(_index) / static_cast<float>(count);
    KRPhotoInfo *photo = _list->photoAtIndex(_index);
    if (wasActive)
        showPhoto(photo);
    else
        showForPhoto(photo, frame, parentWindow, startFrame, toolbarView, sourceView, false, fraction);
    _percentage = -1;
    KRMagnifierControllerDelegate *owner = delegate();
    if (owner && !wasActive && _photoView) {
        AlbumInterface *album = owner->browsedAlbum();
        _photoView->onscreenImageMgr()->linkReceivers(album, album ? album->db() : nullptr);
    }
}

NSRect KRMagnifierController::startFrameInPhotoView(NSRect screenRect) const
{
    NSWindow *window = _photoView ? _photoView->window() : nullptr;
    if (!window)
        return screenRect;
    NSRect inWindow = {window->convertScreenToBase(screenRect.origin), screenRect.size};
    return _photoView->convertRect(inWindow, nullptr);
}

void KRMagnifierController::showForPhoto(KRPhotoInfo *photo, NSRect frame, NSWindow *, NSRect startFrame,
                                         NSView *toolbarView, NSView *sourceView, bool, float percentage)
{
    NSWindow *mw = mainWindow();
    NSView *content = mw ? mw->contentView() : nullptr;
    if (!content)
        return;
    const NSRect cf = content->frame();
    const CGFloat bottom = bottomBarOf(mw), title = titleBarOf(mw);
    const NSRect f = KRFloorRect(frame);
    const NSRect guardFrame = NSMakeRect(0, bottom, cf.size.width, cf.size.height - title - bottom);
    const bool first = !_guardView;
    if (first) {
        _guardView = makeRef<KRMagnifierGuardView>(guardFrame);
        _guardView->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
        content->addSubview(_guardView);
    } else {
        _guardView->setFrame(guardFrame);
    }
    const NSPoint p = mw->convertScreenToBase(f.origin);
    CGFloat y = p.y - bottom, h = f.size.height;
    if (_toolbarView) {
        const CGFloat barHeight = _toolbarView->frame().size.height;
        _toolbarView->setFrame(KRFloorRect(NSMakeRect(p.x, y, f.size.width, barHeight)));
        _guardView->addSubview(_toolbarView);
        y = std::floor(y + barHeight - 1);
        h -= barHeight - 1;
    }
    const NSRect photoFrame = NSMakeRect(p.x, y, f.size.width, h);
    if (!_photoView) {
        _photoView = makePhotoView(photoFrame);
        _photoView->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
        _photoView->setController(this);
        _guardView->setPhotoView(_photoView.get());
        _guardView->addSubview(_photoView);
    } else {
        _photoView->setFrame(photoFrame);
    }
    _photoView->setPhoto(photo, false, percentage);
    _photoView->setStartFrame(startFrameInPhotoView(startFrame));
    _photoView->setToolbarView(toolbarView);
    _photoView->setSourceView(sourceView);
    _photoView->setAnimatingZoom(true);
    _photoView->drawCurrentFrame();
    mw->makeFirstResponder(_photoView.get());
    if (first) {
        _guardView->display();
    } else {
        _guardView->setNeedsDisplay(true);
        if (_guardView->superview())
            _guardView->removeFromSuperview();
        content->addSubview(_guardView);
        mw->makeFirstResponder(_photoView.get());
    }
    if (KRMagnifierControllerDelegate *owner = delegate())
        owner->selectPhoto(currentPhoto());
}

void KRMagnifierController::animateOn()
{
    if (!_photoView)
        return;
    _photoView->setAnimatingZoom(true);
    animateImageWithDuration(kZoomSeconds);
    if (NSWindow *mw = mainWindow())
        mw->makeFirstResponder(_photoView.get());
}

void KRMagnifierController::animateToEdit()
{
    endPeopleMode(nullptr);
    NSWindow *mw = mainWindow();
    NSView *content = mw ? mw->contentView() : nullptr;
    if (!content || !_guardView || !_photoView)
        return;
    const NSRect cf = content->frame();
    const CGFloat bottom = bottomBarOf(mw), title = titleBarOf(mw);
    const NSPoint o = mw->convertBaseToScreen(cf.origin);
    {
        ScreenUpdatesDisabled frozen;
        const NSRect rect = NSMakeRect(o.x, o.y + bottom, cf.size.width, cf.size.height - title - bottom);
        _window = makeRef<HUDWindow>(rect, NSBorderlessWindowMask, NSBackingStoreBuffered, false);
        mw->addChildWindow(_window.get(), NSWindowAbove);
        _window->setOpaque(false);
        _window->setHasShadow(false);
        _window->setReleasedWhenClosed(false);
        _window->setLevel(mw->level() + 1);
        Ref<KRMagnifierGuardView> guard = _guardView;
        guard->removeFromSuperview();
        _window->setContentView(guard);
        _window->orderFront(nullptr);
    }
    _photoView->setAnimatingToEdit(true);
    animateImageWithDuration(kZoomSeconds);
}

void KRMagnifierController::dismiss()
{
    endPeopleMode(nullptr);
    animateImageOff();
    closeViews();
    if (_toolbarView) {
        _toolbarView->removeFromSuperview();
        _toolbarView = nullptr;
    }
    if (KRMagnifierControllerDelegate *owner = delegate()) {
        owner->magnifierIsClosing();
        if (_photoView)
            _photoView->onscreenImageMgr()->disableReceivers();
    }
    if (_photoView)
        _photoView->reset();
}

// The edit window goes (the guard view, kept for the next show, leaves it
// first), else the guard view leaves the main window.
void KRMagnifierController::closeViews()
{
    if (_window) {
        _window->close();
        _window->setContentView(makeRef<NSView>(NSZeroRect));
        _window = nullptr;
    } else if (_guardView) {
        _guardView->removeFromSuperview();
    }
}

void KRMagnifierController::cleanDismiss()
{
    endPeopleMode(nullptr);
    closeViews();
    if (_toolbarView) {
        _toolbarView->removeFromSuperview();
        _toolbarView = nullptr;
    }
    if (_photoView)
        _photoView->reset();
    if (KRMagnifierControllerDelegate *owner = delegate())
        owner->magnifierIsClosing();
}

bool KRMagnifierController::isActive()
{
    NSWindow *mw = mainWindow();
    return _guardView && mw && _guardView->superview() && _guardView->superview() == mw->contentView();
}

void KRMagnifierController::redraw()
{
    if (!_photoView)
        return;
    if (NSWindow *window = _photoView->window())
        window->makeFirstResponder(_photoView.get());
    _photoView->drawCurrentFrame();
}

void KRMagnifierController::setExceptionList(KRPhotoList *list) { _exceptions = copyOf(list); }

void KRMagnifierController::setShowsDetails(bool flag)
{
    if (_photoView)
        _photoView->setShowsDetails(flag);
}

void KRMagnifierController::addToolbarView(NSView *view) { _toolbarView = Ref<NSView>(view); }

KROnscreenImageMgr *KRMagnifierController::onscreenImageMgr() const
{
    return _photoView ? _photoView->onscreenImageMgr() : nullptr;
}

bool KRMagnifierController::isImageMissing() const { return _photoView && _photoView->isImageMissing(); }

// -- Navigation ---------------------------------------------------------------------------------------

KRPhotoInfo *KRMagnifierController::currentPhoto() { return _list ? _list->photoAtIndex(_index) : nullptr; }

bool KRMagnifierController::isEligible(KRPhotoInfo *photo)
{
    if (!photo || !photo->isVisible())
        return false;
    KRMagnifierControllerDelegate *owner = delegate();
    AlbumInterface *album = owner ? owner->browsedAlbum() : nullptr;
    return (album && album->containsPhoto(photo)) || (_exceptions && _exceptions->contains(photo));
}

// One pass from the start examines every other photo once; with the flag the
// start photo is examined once more at the end of the pass. A start outside
// the list (index -1) is never met again, so the pass ends after count steps.
KRPhotoInfo *KRMagnifierController::step(bool increment, int steps, int direction)
{
    const int count = _list ? _list->count() : 0;
    if (count == 0)
        return nullptr;
    steps = std::max(steps, 1);
    const int start = _index < count ? _index : 0;
    const bool startInList = start >= 0;
    const long limit = startInList ? (increment ? 2L * count : count) : count;
    int i = start, passes = 0;
    KRPhotoInfo *result = nullptr;
    for (long taken = 0; taken < limit; ++taken) {
        i += direction;
        if (i >= count)
            i = 0;
        else if (i < 0)
            i = count - 1;
        if (i == start && (++passes == 2 || !increment))
            break;
        if (increment)
            _index = i;
        KRPhotoInfo *photo = _list->photoAtIndex(i);
        if (isEligible(photo)) {
            if (steps == 1) {
                result = photo;
                break;
            }
            --steps;
        }
    }
    return result;
}

int KRMagnifierController::visibleCount()
{
    int visible = 0;
    if (_list)
        for (KRPhotoInfo *photo : _list->photos())
            visible += isEligible(photo) ? 1 : 0;
    return visible;
}

void KRMagnifierController::showNextPhoto()
{
    if (KRPhotoInfo *photo = nextPhotoAndIncrement(true))
        showPhotoChanged(photo);
    else
        dismiss();
}

void KRMagnifierController::showPreviousPhoto()
{
    if (KRPhotoInfo *photo = previousPhotoAndIncrement(true))
        showPhotoChanged(photo);
    else
        dismiss();
}

void KRMagnifierController::showPhoto(KRPhotoInfo *photo)
{
    if (!photo) {
        dismiss();
        return;
    }
    _index = _list ? _list->indexOf(photo) : -1;
    showPhotoChanged(photo);
}

void KRMagnifierController::showPhotoAtPercentage(float fraction)
{
    const int count = _list ? _list->count() : 0;
    if (count == 0)
        return;
    fraction = std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f);
    _index = static_cast<int>(std::lround((count - 1) * static_cast<double>(fraction)));
    if (KRPhotoInfo *photo = _list->photoAtIndex(_index))
        showPhotoChanged(photo);
}

void KRMagnifierController::showPhotoChanged(KRPhotoInfo *photo)
{
    if (!_photoView)
        return;
    const int count = _list ? _list->count() : 0;
    _photoView->setPhoto(photo, false, count > 0 ? static_cast<float>(_index) / static_cast<float>(count) : 0.0f);
    _photoView->drawCurrentFrame();
    if (KRMagnifierControllerDelegate *owner = delegate()) {
        const NSRect thumbnail = owner->selectPhoto(photo);
        if (!NSEqualRects(thumbnail, NSZeroRect))
            _photoView->setStartFrame(startFrameInPhotoView(thumbnail));
    }
    if (NSWindow *window = _photoView->window())
        window->makeFirstResponder(_photoView.get());
    if (KRPeopleOverlay *overlay = peopleOverlay())
        overlay->updateForPhotoKey(photo, peoplePhotoRect());
}

// -- Actions on the current photo ---------------------------------------------------------------------

void KRMagnifierController::addToShelf(const id &)
{
    KRMagnifierControllerDelegate *owner = delegate();
    if (KRPhotoInfo *photo = currentPhoto(); owner && photo) {
        owner->addToShelf(photo);
        redraw();
    }
}

void KRMagnifierController::removeFromShelf(const id &)
{
    KRMagnifierControllerDelegate *owner = delegate();
    if (KRPhotoInfo *photo = currentPhoto(); owner && photo) {
        owner->removeFromShelf(photo);
        redraw();
    }
}

void KRMagnifierController::makePhotoEventKey(const id &)
{
    KRMagnifierControllerDelegate *owner = delegate();
    if (KRPhotoInfo *photo = currentPhoto(); owner && photo)
        owner->makePhotoEventKeyPhoto(photo->objcProxy()->self());
}

void KRMagnifierController::editPhoto(const id &)
{
    if (KRMagnifierControllerDelegate *owner = delegate())
        owner->editPhoto(currentPhoto());
}

void KRMagnifierController::showDetails(const id &)
{
    if (KRMagnifierControllerDelegate *owner = delegate())
        owner->showDetails(currentPhoto());
}

void KRMagnifierController::startDragOfPhoto(KRPhotoInfo *photo, NSEvent *event)
{
    if (KRMagnifierControllerDelegate *owner = delegate())
        owner->startDragOfPhoto(photo, event);
}

void KRMagnifierController::passEventToToolbar(NSEvent *event)
{
    if (KRMagnifierControllerDelegate *owner = delegate())
        owner->passEventToToolbar(event, currentPhoto());
}

void KRMagnifierController::passEventToSourceList(NSEvent *event)
{
    if (KRMagnifierControllerDelegate *owner = delegate())
        owner->passEventToSourceList(event, currentPhoto());
}

void KRMagnifierController::deleteCurrentPhoto()
{
    if (KRMagnifierControllerDelegate *owner = delegate())
        owner->deleteCurrentPhoto(currentPhoto());
}

bool KRMagnifierController::currentPhotoIsOnShelf()
{
    KRMagnifierControllerDelegate *owner = delegate();
    KRPhotoInfo *photo = currentPhoto();
    return owner && photo && owner->shelfContainsPhoto(photo);
}

bool KRMagnifierController::currentPhotoIsHidden()
{
    KRPhotoInfo *photo = currentPhoto();
    return photo && photo->isUserHidden();
}

// -- The zoom -------------------------------------------------------------------------------------------

// Nine marks, evenly spaced from 0 to 1: a frame at each.
Ref<NSAnimation> KRMagnifierController::makeZoom(double seconds)
{
    auto zoom = makeRef<NSAnimation>(seconds, NSAnimationEaseInOut);
    zoom->setAnimationBlockingMode(NSAnimationBlocking);
    zoom->setDelegate(this);
    for (int mark = 0; mark <= 8; ++mark)
        zoom->addProgressMark(static_cast<float>(mark) * 0.125f);
    return zoom;
}

void KRMagnifierController::animateImageWithDuration(double seconds)
{
    if (!_photoView)
        return;
    _animatingOn = true;
    _animation = makeZoom(seconds);
    _percentage = 0;
    _photoView->setPercentage(0);
    Ref<NSAnimation> zoom = _animation;
    zoom->startAnimation();
}

void KRMagnifierController::animateImageOff()
{
    if (!_photoView)
        return;
    _photoView->setAnimatingOff(true);
    if (_percentage == 0) {
        _photoView->setAnimatingOff(false);
        return;
    }
    _animatingOn = false;
    _animation = makeZoom(kZoomSeconds);
    _percentage = 1;
    _photoView->setPercentage(1);
    Ref<NSAnimation> zoom = _animation;
    zoom->startAnimation();
    _photoView->setAnimatingOff(false);
}

void KRMagnifierController::animationDidReachProgressMark(NSAnimation *, NSAnimationProgress mark)
{
    const float p = _animatingOn ? mark : 1 - mark;
    _percentage = p;
    if (_photoView) {
        _photoView->setPercentage(p);
        _photoView->drawCurrentFrame();
    }
}

void KRMagnifierController::animationDidEnd(NSAnimation *)
{
    _percentage = -1;
    if (!_photoView)
        return;
    _photoView->setPercentage(-1);
    _photoView->setAnimatingZoom(false);
    _photoView->setAnimatingScroll(false);
    _photoView->setAnimatingToEdit(false);
    _photoView->drawCurrentFrame();
}
