// The menu commands the library window hands on unchanged to the view that
// carries them out: the stack and hidden-photo commands to the photo
// browser while it is shown, Clear Flagged to the photo browser always, the
// flag commands to the events grid while the events mode is shown. The
// pointer's moves that the source list receives while it has the keyboard
// go on to the shown mode's grid, which skims and hovers under the pointer.
#include "Archive/window/ArchiveController.h"

#include "Browser/events/KREventViewController.h"
#include "Browser/grid/PhotoViewer.h"
#include "Browser/views/PhotoDisplay.h"
#include "platform/AppKit/NSEvent.h"

namespace {

enum class Receiver { ShownPhotoBrowser, PhotoBrowser, ShownEventsGrid };

struct ForwardedCommand {
    const char *selector;
    Receiver receiver;
};

constexpr ForwardedCommand kForwardedCommands[] = {
    {"openAllStacksAction:", Receiver::ShownPhotoBrowser},
    {"closeAllStacksAction:", Receiver::ShownPhotoBrowser},
    {"openStackAction:", Receiver::ShownPhotoBrowser},
    {"closeStackAction:", Receiver::ShownPhotoBrowser},
    {"stackPhotosAction:", Receiver::ShownPhotoBrowser},
    {"unstackPhotosAction:", Receiver::ShownPhotoBrowser},
    {"removePhotosFromStackAction:", Receiver::ShownPhotoBrowser},
    {"setStackKeyPhotoAction:", Receiver::ShownPhotoBrowser},
    {"hideUserHiddenPhotos:", Receiver::ShownPhotoBrowser},
    {"showUserHiddenPhotos:", Receiver::ShownPhotoBrowser},
    {"clearShelf:", Receiver::PhotoBrowser},
    {"addSelectedPhotoToShelf:", Receiver::ShownEventsGrid},
    {"removeSelectedPhotoFromShelf:", Receiver::ShownEventsGrid},
    {"addSelectedPhotosToShelf:", Receiver::ShownEventsGrid},
    {"removeSelectedPhotosFromShelf:", Receiver::ShownEventsGrid},
};

}  // namespace

// The view that carries out a forwarded command now; null when none does.
static NSObject *receiverOf(ArchiveController *window, Receiver receiver)
{
    KRViewController *shown = window->currentDisplay();
    PhotoDisplay *display = window->photoDisplay();
    switch (receiver) {
    case Receiver::ShownPhotoBrowser:
        return display && shown == display ? display->photoViewer() : nullptr;
    case Receiver::PhotoBrowser:
        return display ? display->photoViewer() : nullptr;
    case Receiver::ShownEventsGrid: {
        KREventViewController *events = window->eventViewController();
        return events && shown == events ? window->eventView() : nullptr;
    }
    }
    return nullptr;
}

static void forward(ArchiveController *window, SEL action, Receiver receiver, const id &sender)
{
    if (NSObject *view = receiverOf(window, receiver); view && view->respondsToSelector(action))
        view->performSelector(action, sender);
}

KR_METHODS(ArchiveController)
{
    for (const ForwardedCommand &command : kForwardedCommands) {
        const SEL action(command.selector);
        const Receiver receiver = command.receiver;
        cls.addMethod(action, [action, receiver](NSObject *self, const id &sender, const id &) -> id {
            forward(static_cast<ArchiveController *>(self), action, receiver, sender);
            return id();
        });
    }
}

void ArchiveController::clearShelf(const id &sender)
{
    forward(this, SEL("clearShelf:"), Receiver::PhotoBrowser, sender);
}

void ArchiveController::photoViewerMouseMoved(NSEvent *event)
{
    PhotoDisplay *display = photoDisplay();
    if (PhotoViewer *grid = display ? display->photoViewer() : nullptr; grid && event)
        grid->mouseMoved(event);
}

void ArchiveController::shownModeMouseMoved(NSEvent *event)
{
    KRViewController *shown = currentDisplay();
    NSView *main = shown ? shown->mainView() : nullptr;
    if (main && event && main->window() == event->window() && main != albumView())
        main->mouseMoved(event);
}
