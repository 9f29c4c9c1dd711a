// The network service entry points of the library window. No service of
// this kind is reachable from here: ordering prints, publishing slides,
// buying a book and a tagged service call change nothing, and no space is
// ever reserved ahead of publishing.
#include "Archive/window/ArchiveController.h"

#include "platform/AppKit/NSResponder.h"

KR_METHODS(ArchiveController)
{
    cls.addMethod("invokeNetService:", &ArchiveController::invokeNetService);
    cls.addMethod("orderPrints:", &ArchiveController::orderPrints);
    cls.addMethod("publishNetSlides:", &ArchiveController::publishNetSlides);
}

void ArchiveController::invokeNetService(const id &sender)
{
    const auto *item = dynamic_cast<const NSValidatedUserInterfaceItem *>(sender.get());
    invokeNetServiceWithTag(item ? int(item->tag()) : 0);
}
