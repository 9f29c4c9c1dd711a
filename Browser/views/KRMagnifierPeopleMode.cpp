// The magnifier's people mode: the define-people overlay laid over the guard
// view (the whole width of the window, so that its flags may point into the
// source list), fed with each photo shown and with the photo's rectangle in
// the guard view.
#include "Browser/PeopleViewHost.h"
#include "Browser/views/KRMagnifierController.h"
#include "Browser/views/KRMagnifierPhotoView.h"

namespace {

KRPeopleOverlay *overlayOf(NSView *view)
{
    PeopleViewHost *host = PeopleViewHost::shared();
    return host && view ? host->overlayOfView(view) : nullptr;
}

}  // namespace

KRPeopleOverlay *KRMagnifierController::peopleOverlay() const { return overlayOf(_peopleView.get()); }

bool KRMagnifierController::inPeopleMode() const
{
    KRPeopleOverlay *overlay = peopleOverlay();
    return overlay && overlay->isVisible();
}

NSRect KRMagnifierController::peoplePhotoRect() const
{
    if (!_photoView || !_guardView)
        return NSZeroRect;
    return _guardView->convertRect(_photoView->lastFrame().photoRect, _photoView.get());
}

void KRMagnifierController::startPeopleMode(bool peopleDoneLeavesMagnify)
{
    PeopleViewHost *host = PeopleViewHost::shared();
    if (!host || !_photoView || !_guardView || inPeopleMode())
        return;
    // An overlay left with Done is shown again.
    Ref<NSView> view = _peopleView ? _peopleView : host->makeDefinePeopleView(_guardView->bounds());
    KRPeopleOverlay *overlay = overlayOf(view.get());
    if (!overlay)
        return;
    _peopleView = view;
    overlay->setMagnifier(this);
    overlay->setSourceView(_photoView->sourceView());
    overlay->setPeopleDoneLeavesMagnify(peopleDoneLeavesMagnify);
    overlay->showForParentView(_guardView.get());
    if (NSView *toolbar = _photoView->toolbarView())
        overlay->setToolbarRect(KRConvertRectBetweenViews(toolbar->bounds(), toolbar, _guardView.get()));
    overlay->updateForPhotoKey(currentPhoto(), peoplePhotoRect());
}

void KRMagnifierController::endPeopleMode(const id &)
{
    Ref<NSView> view = std::move(_peopleView);
    _peopleView = nullptr;
    KRPeopleOverlay *overlay = overlayOf(view.get());
    if (overlay && overlay->isVisible()) {
        overlay->setPeopleDoneLeavesMagnify(false);
        overlay->hide();
    }
}

void KRMagnifierController::updatePeopleViewPhotoFrame()
{
    if (KRPeopleOverlay *overlay = peopleOverlay())
        overlay->updatePhotoRect(peoplePhotoRect());
}
