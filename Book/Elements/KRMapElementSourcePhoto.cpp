// A map beside a photo shows where the photo was taken: its one marker is the
// photo's place and the map centres on it, anew each time the page's
// contents change (a photo dropped into the source's hole, taken out of it,
// the page laid out again).
#include "Book/Elements/KRMapElement.h"

#include "Location/KRMapElementMarker.h"
#include "platform/Foundation/NSNotification.h"

#include <cmath>
#include <limits>

void KRMapElement::observePageContents() {
    mPageObservation = NSNotificationCenter::defaultCenter()->addObserverForName(
        "BookPageContentsChanged"_ns, nullptr, [this](NSNotification *note) { _pageChanged(note); });
}

void KRMapElement::stopObservingPageContents() {
    if (!mPageObservation) return;
    NSNotificationCenter::defaultCenter()->removeObserver(mPageObservation.get());
    mPageObservation = nullptr;
}

void KRMapElement::_pageChanged(NSNotification *note) {
    KRPageElementPage *onPage = page();
    if (!note || !onPage || note->object().get() != onPage->notifyingPage()) return;
    if (!sourceElement()) return;
    centerMapOnSourcePhotoMarker();
}

void KRMapElement::centerMapOnSourcePhotoMarker() {
    mMarkers = nullptr;
    // The visible markers and visited regions came from the list just dropped.
    clearVisibleMarkerCache();
    KRPageElement *source = sourceElement();
    KRPageElement *hole = source ? source->holeElement() : nullptr;
    if (!hole || hole->hasEmptyHole()) return;
    const id photo = hole->photoInfo();
    KRPageElementPage *onPage = page() ? page() : source->parent();
    Ref<NSString> name;
    double latitude = std::numeric_limits<double>::quiet_NaN(), longitude = latitude;
    if (!photo || !onPage || !onPage->placeOfPhoto(photo, &name, &latitude, &longitude)) return;
    if (!(std::fabs(latitude) <= 90 && std::fabs(longitude) <= 180)) return;
    mMarkers = NSMutableArray::array();
    mMarkers->addObject(makeRef<KRMapElementMarker>(name ? name : ""_ns, latitude, longitude, 9999));
    centerMapOnMarkers();
}
