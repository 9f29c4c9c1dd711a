// What the editor observes of the project model while its view is installed
// (and of the program becoming active, which may bring new local calendars,
// and of its custom size panel closing), and the land regions its maps need.
#include "Book/Editor/KRBookController.h"

#include "Book/Editor/Views/KRUnplacedPhotoView.h"
#include "Book/Elements/KRMapElement.h"
#include "Book/Elements/KRMapRegion.h"
#include "Book/Elements/KRTextElementStyle.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Location/KRMapRegionDatastore.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSPanel.h"
#include "platform/DravikCore/DVThread.h"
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
    {"_scrapChanged:", BookScrapContentsChanged},
    {"_refreshCalendars:", NSApplicationDidBecomeActiveNotification},
};

}  // namespace

void KRBookController::addViewObservers()
{
    removeViewObservers();
    Ref<NSNotificationCenter> center = NSNotificationCenter::defaultCenter();
    for (const Observation &o : kViewObservations) center->addObserver(this, SEL(o.selector), o.name, nullptr);
    // The custom size panel closed by its window's close button is cancelled.
    if (NSPanel *panel = customSizePanel())
        center->addObserver(this, SEL("cancelCustomSize:"), NSWindowWillCloseNotification, panel);
    // The region datastore's word that an area's regions are loaded, on the main thread.
    DVThread::mainThread()->addSubscriber(this, SEL("_mapRegionDataLoaded:"), KRMapRegionDatastore::messageCategory(),
                                          KRMapRegionDatastore::kLoadedTask);
}

void KRBookController::removeViewObservers()
{
    Ref<NSNotificationCenter> center = NSNotificationCenter::defaultCenter();
    for (const Observation &o : kViewObservations) center->removeObserver(this, o.name, nullptr);
    if (mCustomSizePanel)
        center->removeObserver(this, NSWindowWillCloseNotification, static_cast<const NSObject *>(mCustomSizePanel.get()));
    DVThread::mainThread()->removeSubscriber(this);
}

void KRBookController::_bookElementsChanged(NSNotification *) { _updateEffectsView(); }

void KRBookController::_bookContentsChanged(NSNotification *notification)
{
    KRPage *page = currentPage();
    if (!notification || !page || notification->object().get() != static_cast<NSObject *>(page)) return;
    _updatePageTitleMenuSelection(page);
    toggleCardPlacardVisible();
}

// A change of the project's unplaced photos brings their shelf up while it is
// hidden, when the project asks for that.
void KRBookController::_scrapChanged(NSNotification *notification)
{
    KRBook *project = book();
    KRUnplacedPhotoView *shelf = activePhotoShelf();
    if (!notification || !project || !shelf) return;
    if (notification->object().get() != static_cast<NSObject *>(project->scrapAreaPage())) return;
    if (shelf->isHidden() && project->switchToUnplacedIfModified()) _showUnplacedPhotosView(true);
}

void KRBookController::preloadMapRegions()
{
    KRBook *project = book();
    if (!project) return;
    // A scratch map of the project's markers asks for the regions around them.
    auto map = makeRef<KRMapElement>();
    map->setLocation(NSMakePoint(0, 0));
    map->setSize(NSMakeSize(200, 150));
    Ref<KRPage> scratch = KRPage::initWithBook(project, {map});
    map->setLoadNewRegions(true);
    map->centerMapOnMarkers();
    map->ensureMapRegions(1.0);
}

void KRBookController::_mapRegionDataLoaded(const id &)
{
    KRMapRegionRegistry::installed().generateWorldRegionGrid();
    if (KRBook *project = book()) project->markAllMapElementsForUpdate();
    if (KRBookView *view = bookView()) view->setNeedsDisplay(true);
}
