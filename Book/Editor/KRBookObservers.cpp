// What the editor observes of the project model while its view is installed.
#include "Book/Editor/KRBookController.h"

#include "Book/Elements/KRTextElementStyle.h"
#include "Book/Project/KRPage.h"
#include "platform/Foundation/NSNotification.h"

namespace {

struct Observation {
    const char *selector;
    NSStringConstant name;
};

// Each observed for any object.
constexpr Observation kViewObservations[] = {
    {"_textStyleChanged:", KRTextStyleChangedNotification},
    {"_bookElementsChanged:", BookPageElementsChanged},
    {"_bookContentsChanged:", BookPageContentsChanged},
};

}  // namespace

void KRBookController::addViewObservers()
{
    removeViewObservers();
    Ref<NSNotificationCenter> center = NSNotificationCenter::defaultCenter();
    for (const Observation &o : kViewObservations) center->addObserver(this, SEL(o.selector), o.name, nullptr);
}

void KRBookController::removeViewObservers()
{
    Ref<NSNotificationCenter> center = NSNotificationCenter::defaultCenter();
    for (const Observation &o : kViewObservations) center->removeObserver(this, o.name, nullptr);
}

void KRBookController::_bookElementsChanged(NSNotification *) { _updateEffectsView(); }

void KRBookController::_bookContentsChanged(NSNotification *notification)
{
    KRPage *page = currentPage();
    if (!notification || !page || notification->object().get() != static_cast<NSObject *>(page)) return;
    _updatePageTitleMenuSelection(page);
    toggleCardPlacardVisible();
}
