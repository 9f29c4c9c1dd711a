#include "Location/LocationInspector.h"

#include "Location/AsyncLocationLookupMgr.h"
#include "Location/LocationCommon.h"
#include "Location/LocationLookup.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "model/KRSelectionList.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"

#include <set>
#include <string>

KR_DEFINE_CLASS(LocationInspector, NSObject)
KR_METHODS(LocationInspector) {}

namespace {

constexpr uint32_t kEventLocationChanged = 0x8000;
constexpr NSInteger kMainMenuWindowLevel = 24;  // the main menu's level, under the status windows
constexpr int kSelectedPhotoMarker = 1, kOtherPhotoMarker = 2, kEventMarker = 3;

bool isValid(double latitude, double longitude) { return std::fabs(latitude) <= 90 && std::fabs(longitude) <= 180; }

std::string placeId(double latitude, double longitude) {
    char text[64];
    std::snprintf(text, sizeof text, "%f,%f", latitude, longitude);
    return text;
}

// The places already on the map, each shown once.
struct UsedPlaces {
    std::set<std::string> ids;
    bool take(double latitude, double longitude) {
        return isValid(latitude, longitude) && ids.insert(placeId(latitude, longitude)).second;
    }
};

}  // namespace

LocationInspector::LocationInspector(LocationInspectorHost *host, std::shared_ptr<ScriptPage> page)
    : mHost(host), mPage(std::move(page)) {}

LocationInspector::~LocationInspector() {
    _disableListeners();
    if (mMarkTimer) mMarkTimer->invalidate();
}

// ---- What a selection shows

LocationInspectorMarks LocationInspector::marksForSelection(KRSelectionList *selection, KRLibraryStore *library) {
    if (library) library->beginTransaction();
    LocationInspectorMarks marks;
    UsedPlaces used;
    std::set<std::string> photoEvents;
    std::vector<std::pair<std::string, Ref<NSMutableDictionary>>> events;
    KRPhotoInfo *firstPhoto = nullptr;
    bool eventMet = false;
    for (int32_t i = 0; selection && i < selection->count(); ++i) {
        KRSelectable *item = selection->selectableAtIndex(i);
        if (auto *photo = dynamic_cast<KRPhotoInfo *>(item)) {
            if (!firstPhoto) firstPhoto = photo;
            if (!used.take(photo->gpsLatitude(), photo->gpsLongitude())) continue;
            if (KRRoll *event = photo->roll()) photoEvents.insert(std::to_string(event->key()));
            (eventMet ? marks.otherPhotos : marks.selectedPhotos)->addObject(LocationCommon::locationDictFromPhoto(photo));
        } else if (auto *event = dynamic_cast<KRRoll *>(item)) {
            eventMet = true;
            if (isValid(event->locationLatitude(), event->locationLongitude()))
                events.emplace_back(std::to_string(event->key()), LocationCommon::locationDictFromRoll(event));
        }
    }
    if (!eventMet && firstPhoto && firstPhoto->roll()) {
        std::unique_ptr<KRPhotoList> siblings(firstPhoto->roll()->newVisiblePhotoList(false));
        for (int32_t i = 0; siblings && i < siblings->count(); ++i) {
            KRPhotoInfo *photo = siblings->photoAtIndex(i);
            if (selection->contains(photo) || !used.take(photo->gpsLatitude(), photo->gpsLongitude())) continue;
            marks.otherPhotos->addObject(LocationCommon::locationDictFromPhoto(photo));
        }
    }
    for (const auto &[key, place] : events)
        if (!photoEvents.count(key)) marks.events->addObject(place);
    const NSUInteger zoomCount = marks.events->count() + marks.otherPhotos->count() + marks.selectedPhotos->count();
    marks.zoomToAll = marks.selectedPhotos->count() == 0 || marks.selectedPhotos->count() == zoomCount;
    if (library) library->endTransaction();
    return marks;
}

void LocationInspector::_updatePanel() {
    if (!mMapView) return;
    mMapView->clearMarkers();
    mMapOverlay->clearMarkers();
    std::unique_ptr<KRSelectionList> selection(mHost ? mHost->newSelection() : nullptr);
    if ((!selection || selection->count() == 0) && mHost) {
        std::unique_ptr<KRPhotoList> visible(mHost->newVisiblePhotosOfCurrentAlbum());
        if (visible) selection.reset(KRSelectionListNewFromPhotoList(visible.get()));
    }
    LocationInspectorMarks marks = marksForSelection(selection.get(), mHost ? mHost->library() : nullptr);
    if (marks.otherPhotos->count()) mMapOverlay->markPlaces(marks.otherPhotos, kOtherPhotoMarker, true, true);
    if (marks.selectedPhotos->count()) mMapOverlay->markPlaces(marks.selectedPhotos, kSelectedPhotoMarker, false, true);
    auto zoomList = NSMutableArray::array();
    for (const id &place : *marks.events) {
        mMapOverlay->markPlaces(NSArray::arrayWithObjects(place), kEventMarker, false, true);
        zoomList->addObject(place);
    }
    zoomList->addObjectsFromArray(marks.otherPhotos);
    zoomList->addObjectsFromArray(marks.selectedPhotos);
    if (marks.zoomToAll) mMapView->showMarkers(zoomList, true);
    else mMapView->showMarkers(marks.selectedPhotos, false);
}

// ---- Showing and listening

void LocationInspector::_loadNibIfNeeded() {
    if (mWindow) return;
    mWindow = makeRef<NSPanel>(NSMakeRect(0, 0, 420, 360), NSTitledWindowMask | NSClosableWindowMask,
                               NSBackingStoreBuffered, false);
    mWindow->setReleasedWhenClosed(false);
    const NSRect mapFrame = mWindow->contentView()->bounds();
    mMapView = makeRef<GoogleMapWebView>(mapFrame, mPage);
    mMapView->loadWebPageForDelegate(nullptr);  // the map page, unless one was given
    mMapOverlay = makeRef<LocationMapOverlay>(mapFrame);
    mMapOverlay->setMapView(mMapView.get());
    mMapOverlay->setOwner(this);
    mWindow->contentView()->addSubview(mMapView);
    mWindow->contentView()->addSubview(mMapOverlay);
    mMapView->doPostLoadingWork();
}

void LocationInspector::libraryMessage(uint32_t, SupportWord, SupportWord data2, SupportWord, void *inspector) {
    const auto *mask = reinterpret_cast<const uint32_t *>(data2);
    if (!mask || !(*mask & kEventLocationChanged)) return;
    Ref<LocationInspector> keep(static_cast<LocationInspector *>(inspector));
    NSRunLoop::mainRunLoop()->performInModes([keep] { keep->handleEventLocationChange(nullptr); });
}

void LocationInspector::show() {
    _loadNibIfNeeded();
    if (mWindow->isVisible()) return;
    mMapOverlay->setMapIsLoading(!mMapView->isPageLoaded());
    if (!mMessageReceiverCreated) {
        MessageReceiverInit(&mMessageReceiver, &LocationInspector::libraryMessage, this);
        if (KRLibraryStore *library = mHost ? mHost->library() : nullptr)
            if (MessageSender *sender = library->messageSender()) MessageSenderAddReceiver(sender, &mMessageReceiver);
        mMessageReceiverCreated = true;
        auto center = NSNotificationCenter::defaultCenter();
        for (const char *name : {"ACCurrentImageChangedNotification", "DBCurrentAlbumDidSwitch"})
            mObservers.push_back(center->addObserverForName(NSString::stringWithUTF8String(name), nullptr,
                                                            [this](NSNotification *) { selectionChanged(nullptr); }));
    }
    _updatePanel();
    mWindow->setLevel(kMainMenuWindowLevel);
    mWindow->makeKeyAndOrderFront(nullptr);
    if (mMarkTimer) mMarkTimer->invalidate();
    mMarkTimer = NSTimer::scheduledTimerWithTimeInterval(0.25, true, [this](NSTimer *timer) {
        if (!mMapView->isPageLoaded()) return;
        mMapOverlay->setMapIsLoading(false);
        mMapOverlay->setNeedsDisplay(true);
        timer->invalidate();
        mMarkTimer = nullptr;
        selectionChanged(nullptr);
    });
}

bool LocationInspector::isVisible() const { return mWindow && mWindow->isVisible(); }

void LocationInspector::_disableListeners() {
    if (mMessageReceiverCreated) {
        if (KRLibraryStore *library = mHost ? mHost->library() : nullptr)
            if (MessageSender *sender = library->messageSender()) MessageSenderRemoveReceiver(sender, &mMessageReceiver);
        MessageReceiverDispose(&mMessageReceiver);
        mMessageReceiverCreated = false;
    }
    for (const id &observer : mObservers) NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
    mObservers.clear();
}

void LocationInspector::hide() {
    _disableListeners();
    if (mWindow) mWindow->close();
}

void LocationInspector::selectionChanged(const id &) {
    mSelection.reset(mHost ? mHost->newSelection() : nullptr);
    _updatePanel();
}

void LocationInspector::handleEventLocationChange(const id &) { _updatePanel(); }

void LocationInspector::setLoading(bool loading) {
    mLoading = loading;
    if (!loading && mMapView) mMapView->setMapSize(mMapView->frame().size);
}

// ---- Pins

void LocationInspector::clickedMapMarker(LocationMapMarker *marker) {
    KRLibraryStore *library = mHost ? mHost->library() : nullptr;
    KRPhotoInfo *photo = marker && marker->photoKey() && library ? library->photoForKey(marker->photoKey()) : nullptr;
    if (!photo) return;
    if (photo->key() == mCurrentMagnifiedPhoto) {
        mHost->dismissMagnifier();
        mCurrentMagnifiedPhoto = 0;
    } else {
        mHost->showMagnifierForPhotoInfo(photo);
        mCurrentMagnifiedPhoto = photo->key();
    }
}

void LocationInspector::takeNewLocationFromMapMarker(LocationMapMarker *marker) {
    KRLibraryStore *library = mHost ? mHost->library() : nullptr;
    KRPhotoInfo *photo = marker && library ? library->photoForKey(marker->photoKey()) : nullptr;
    if (!photo) return;
    auto place = NSMutableDictionary::dictionary();
    place->setObject(NSNumber::numberWithFloat(float(marker->location().x)), "longitude"_ns);
    place->setObject(NSNumber::numberWithFloat(float(marker->location().y)), "latitude"_ns);
    library->beginWriteTransaction();
    LocationCommon::setLocationForPhoto(photo, place);
    library->endTransaction();
    AsyncLocationLookupMgr::sharedManager()->reverseGeocodePhoto(photo);
}

void LocationInspector::togglePathDrawing(GoogleMapWebView *map, bool optionKey) {
    static bool on = false;
    on = !on;
    map->setPolylineVisible(on && !optionKey);
    map->setAreaPolygonVisible(on && optionKey);
}
