#include "Location/LocationAssignmentController.h"

#include "Location/AsyncLocationLookupMgr.h"
#include "Location/LocationCommon.h"
#include "Location/LocationMenuInfoCell.h"
#include "Location/LocationStats.h"
#include "Location/PlacesPanelParts.h"
#include "Utils/KRHostReachabilityMgr.h"
#include "Utils/StringUtil.h"
#include "model/KRLibraryStore.h"
#include "model/KRRoll.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSTableColumn.h"
#include "platform/AppKit/NSTableHeaderView.h"
#include "platform/Foundation/NSNotification.h"

#include <cmath>

KR_DEFINE_CLASS(LocationAssignmentController, NSObject)
KR_METHODS(LocationAssignmentController) {
    cls.addMethod("performSearchAction:", &LocationAssignmentController::performSearchAction);
    cls.addMethod("setZoom:", &LocationAssignmentController::setZoom);
    cls.addMethod("handleLocationAssignment:", &LocationAssignmentController::handleLocationAssignment);
    cls.addMethod("cancelLocationAssignment:", &LocationAssignmentController::cancelLocationAssignment);
}

namespace {

constexpr CGFloat kWidth = 820, kHeight = 520, kMapX = 300;
// A pause in typing this long searches for the text typed so far.
constexpr NSTimeInterval kTypingDelay = 0.75;

Ref<NSString> textIn(const Ref<NSDictionary> &d, const char *key) {
    auto text = d ? kr_cast<NSString>(d->objectForKey(NSString::stringWithUTF8String(key))) : nullptr;
    return text && text->length() > 0 ? text : nullptr;
}

double numberIn(const Ref<NSDictionary> &d, const char *key, double otherwise) {
    auto n = d ? kr_cast<NSNumber>(d->objectForKey(NSString::stringWithUTF8String(key))) : nullptr;
    return n ? n->doubleValue() : otherwise;
}

}  // namespace

LocationAssignmentController::LocationAssignmentController() {
    auto center = NSNotificationCenter::defaultCenter();
    mObservers.push_back(center->addObserverForName(kLocationSearchComplete, this,
                                                    [this](NSNotification *n) { searchComplete(n->userInfo()); }));
    mObservers.push_back(
        center->addObserverForName(kLocationInfoChanged, nullptr, [this](NSNotification *) { _updateAddressInfo(); }));
}

LocationAssignmentController::~LocationAssignmentController() {
    for (const id &observer : mObservers) NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
    KRHostReachabilityMgr::sharedManager()->removeObserver(this);
    if (mPageLoadedTimer) mPageLoadedTimer->invalidate();
    cancelSearchTimer();
}

Ref<LocationAssignmentController> LocationAssignmentController::sharedController() {
    static Ref<LocationAssignmentController> shared = makeRef<LocationAssignmentController>();
    return shared;
}

// ---- The panel "LocationAssignmentPanel": fields and table on the left, the map on the right.

NSPanel *LocationAssignmentController::panel() {
    loadPanel();
    return mPanel.get();
}

void LocationAssignmentController::loadPanel() {
    if (mPanel) return;
    mPanel = makeRef<NSPanel>(NSMakeRect(0, 0, kWidth, kHeight), NSTitledWindowMask, NSBackingStoreBuffered, false);
    mPanel->setReleasedWhenClosed(false);
    NSView *content = mPanel->contentView();
    mSearchField = makeRef<NSSearchField>(NSMakeRect(10, kHeight - 36, kMapX - 20, 22));
    mSearchField->setTarget(this);
    mSearchField->setAction(SEL("performSearchAction:"));
    // Return searches at once; a pause in typing is the sheet's own timer.
    mSearchField->setSendsWholeSearchString(true);
    mNameField = makeRef<NSTextField>(NSMakeRect(10, 92, kMapX - 20, 22));
    mAddressInfo = NSTextField::labelWithString(""_ns);
    mAddressInfo->setFrame(NSMakeRect(10, 52, kMapX - 20, 36));
    auto scroll = makeRef<NSScrollView>(NSMakeRect(0, 124, kMapX, kHeight - 170));
    mResultsTable = makeRef<NSTableView>(scroll->bounds());
    mResultsTable->addTableColumn(makeRef<NSTableColumn>("primary"_ns));
    mResultsTable->tableColumnWithIdentifier("primary"_ns)->setWidth(kMapX - 1);
    scroll->setDocumentView(mResultsTable);
    const NSRect mapFrame = NSMakeRect(kMapX, 52, kWidth - kMapX, kHeight - 52);
    mMapView = makeRef<GoogleMapWebView>(mapFrame, mMapPage);
    mMapView->loadWebPageForDelegate(nullptr);  // the map page, unless one was given
    mMapOverlay = makeRef<LocationMapOverlay>(mapFrame);
    mMapOverlay->setMapView(mMapView.get());
    mMapOverlay->setOwner(this);
    mZoomSlider = makeRef<NSSlider>(NSMakeRect(kMapX + 240, 16, 120, 20));
    mZoomSlider->setMinValue(1);
    mZoomSlider->setMaxValue(20);
    mZoomSlider->setTarget(this);
    mZoomSlider->setAction(SEL("setZoom:"));
    mMapTypeStreetButton = PlacesPanelButton(NSMakeRect(kMapX + 10, 14, 70, 24), "PlacesMapHeaderStreet", mMapView.get(), "useNormalMap:");
    mMapTypeSatelliteButton = PlacesPanelButton(NSMakeRect(kMapX + 80, 14, 70, 24), "PlacesMapHeaderSatellite", mMapView.get(),
                                     "useSatelliteMap:");
    mMapTypeTerrainButton = PlacesPanelButton(NSMakeRect(kMapX + 150, 14, 70, 24), "PlacesMapHeaderNormal", mMapView.get(),
                                   "useTerrainMap:");
    mDoneButton = PlacesPanelButton(NSMakeRect(kWidth - 94, 12, 80, 28), "DoneButtonLabel", this, "handleLocationAssignment:");
    mCancelButton = PlacesPanelButton(NSMakeRect(kWidth - 174, 12, 80, 28), "CancelButtonLabel", this, "cancelLocationAssignment:");
    mSearchSpinner = makeRef<NSProgressIndicator>(NSMakeRect(10, 18, 16, 16));
    for (const Ref<NSView> &view :
         {Ref<NSView>(mSearchField), Ref<NSView>(mNameField), Ref<NSView>(mAddressInfo), Ref<NSView>(scroll),
          Ref<NSView>(mMapView), Ref<NSView>(mMapOverlay), Ref<NSView>(mZoomSlider), Ref<NSView>(mMapTypeStreetButton),
          Ref<NSView>(mMapTypeSatelliteButton), Ref<NSView>(mMapTypeTerrainButton), Ref<NSView>(mDoneButton),
          Ref<NSView>(mCancelButton), Ref<NSView>(mSearchSpinner)})
        content->addSubview(view);
    awakeFromNib();
}

void LocationAssignmentController::awakeFromNib() {
    if (!mLookup) mLookup = makeRef<LocationLookup>(true);
    mLookup->homeAddress();
    mSearchField->setDelegate(this);
    PlacesSetUpResultsTable(mResultsTable.get(), this, false);
    mPageLoadedTimer = NSTimer::scheduledTimerWithTimeInterval(0.5, true, [this](NSTimer *t) { pageLoadedTimer(t); });
    mMapOverlay->setNetworkAvailable(KRHostReachabilityMgr::sharedManager()->addObserver(
        this, SEL("_hostStatusNotification:"), LocationLookup::reverseGeocodeHostName()));
}

void LocationAssignmentController::pageLoadedTimer(NSTimer *timer) {
    if (!mMapView->isPageLoaded()) return;
    timer->invalidate();
    mPageLoadedTimer = nullptr;
    mMapView->doPostLoadingWork();
}

void LocationAssignmentController::_hostStatusNotification(const Ref<NSDictionary> &userInfo) {
    mMapOverlay->setNetworkAvailable(PlacesHostIsReachable(userInfo));
}

// ---- Showing

void LocationAssignmentController::prepare(KRRoll *event, KRLibraryStore *db) {
    mDB = db, mEvent = event;
    loadPanel();
    mNameField->setStringValue(""_ns);
    mSearchField->setStringValue(""_ns);
}

void LocationAssignmentController::showHome() {
    Ref<NSDictionary> home = LocationStats::homeWithFallback(true);
    if (!home || !home->objectForKey("latitude"_ns) || !home->objectForKey("longitude"_ns)) return;
    auto place = NSMutableDictionary::dictionaryWithDictionary(home);
    mMapOverlay->markPlaces(NSArray::arrayWithObjects(id(place)), 4, true, false);
    mMapView->showMarkers(NSArray::arrayWithObjects(id(place)), true);
}

void LocationAssignmentController::runSheet(NSWindow *window) {
    mMapOverlay->setNetworkAvailable(
        KRHostReachabilityMgr::sharedManager()->hostIsReachable(LocationLookup::reverseGeocodeHostName()));
    Ref<LocationAssignmentController> keep(this);
    NSApp->beginSheet(mPanel.get(), window, [keep](NSInteger code) { keep->_locationAssignmentCompleted(code); });
}

void LocationAssignmentController::showSheetInWindow(NSWindow *window, const Ref<NSString> &query, const id &,
                                                     KRRoll *event, KRLibraryStore *db) {
    prepare(event, db);
    if (query && query->length() > 0) {
        mNameField->setStringValue(query);
        mSearchField->setStringValue(query);
        startSearch(nullptr);
    } else {
        showHome();
    }
    if (mMapView->isPageLoaded()) mZoomSlider->setDoubleValue(mMapView->getZoom());
    runSheet(window);
}

void LocationAssignmentController::showSheetInWindow(NSWindow *window, const Ref<NSDictionary> &location, KRRoll *event,
                                                     KRLibraryStore *db) {
    prepare(event, db);
    mSearchResults->removeAllObjects();
    mSelectedResult = nullptr;
    if (location) {
        mSearchResults->addObject(NSMutableDictionary::dictionaryWithDictionary(location));
        mSelectedResult = kr_cast<NSMutableDictionary>(mSearchResults->objectAtIndex(0)).get();
    }
    mResultsTable->reloadData();
    if (Ref<NSString> name = textIn(location, "location")) {
        mNameField->setStringValue(name);
        mSearchField->setStringValue(name);
        startSearch(nullptr);
    } else {
        showHome();
    }
    const int zoom = int(numberIn(location, "zoom", 10));
    mMapView->setZoomLevel(zoom);
    mZoomSlider->setIntValue(zoom);
    mRegionRadius = float(numberIn(location, "radius", 0.1));
    mMapOverlay->selectMarkerAtIndex(0);
    runSheet(window);
}

// ---- Searching

void LocationAssignmentController::endSearch() {
    mMapOverlay->setSearchInProgress(false);
    mSearchSpinner->stopAnimation(nullptr);
    mSearchInProgress = false;
}

void LocationAssignmentController::performSearchAction(const id &sender) {
    cancelSearchTimer();  // searched now: not again when the pause would have ended
    endSearch();
    startSearch(sender);
}

void LocationAssignmentController::cancelSearchTimer() {
    if (mSearchTimer) mSearchTimer->invalidate();
    mSearchTimer = nullptr;
}

// Each change of the search text starts the typing pause again.
void LocationAssignmentController::controlTextDidChange(NSNotification *notification) {
    if (!notification || !mSearchField || notification->object().get() != mSearchField.get()) return;
    cancelSearchTimer();
    mSearchTimer = NSTimer::scheduledTimerWithTimeInterval(kTypingDelay, false,
                                                           [this](NSTimer *) { _fireSearchAction(); });
}

// The search takes the text typed so far, the field still being edited.
void LocationAssignmentController::_fireSearchAction() {
    cancelSearchTimer();
    if (mSearchField->isEditing()) mSearchField->cell()->setStringValue(mSearchField->displayedString());
    startSearch(nullptr);
}

void LocationAssignmentController::startSearch(const id &) {
    Ref<NSString> text = mSearchField->stringValue();
    if (!text || text->length() == 0) return;
    mSearchResults->removeAllObjects();
    mSelectedResult = nullptr;
    mMapOverlay->clearMarkers();
    mResultsTable->reloadData();
    mSearchInProgress = true;
    mMapOverlay->setSearchInProgress(true);
    mSearchSpinner->startAnimation(nullptr);
    {
        std::lock_guard<NSRecursiveLock> hold(*mSearchLock);
        mOptionalSearchPoints->removeAllObjects();
        mOptionalSearchPoints->addObject(NSStringFromPoint(mMapView->getCenter()));
    }
    mLookup->performGeocodeAddress(text, self(), nullptr);
}

void LocationAssignmentController::searchComplete(const Ref<NSDictionary> &userInfo) {
    std::lock_guard<NSRecursiveLock> hold(*mSearchLock);
    auto answers = kr_cast<NSArray>(userInfo->objectForKey("search results"_ns));
    auto request = kr_cast<NSDictionary>(userInfo->objectForKey("_userInfo"_ns));
    auto kept = NSMutableArray::array();
    for (NSUInteger i = answers ? answers->count() : 0; i-- > 0;) {
        auto result = NSMutableDictionary::dictionaryWithDictionary(kr_cast<NSDictionary>(answers->objectAtIndex(i)));
        if (numberIn(result, "Accuracy", 0) <= 1) continue;
        if (!result->objectForKey("radius"_ns)) result->setObject(NSNumber::numberWithFloat(0.1f), "radius"_ns);
        kept->insertObject(result, 0);
    }
    mSearchResults->addObjectsFromArray(kept);
    if (mMapView->isPageLoaded()) {
        mZoomSlider->setDoubleValue(mMapView->getZoom());
        mRegionRadius = mMapOverlay->defaultRadiusAtCurrentZoomLevel();
        mMapOverlay->setRegionHighlightRadius(mRegionRadius);
    }
    if (mSearchResults->count() > 0 && !mSelectedResult) {
        mResultsTable->reloadData();
        mResultsTable->selectRow(0, false);
        selectResult(kr_cast<NSMutableDictionary>(mSearchResults->objectAtIndex(0)).get(), 4);
        mMapOverlay->selectMarkerAtIndex(0);
    }
    mResultsTable->reloadData();
    if (mOptionalSearchPoints->count() == 0) return endSearch();
    Ref<NSString> type = request ? kr_cast<NSString>(request->objectForKey("_type"_ns)) : nullptr;
    Ref<NSString> query = request ? kr_cast<NSString>(request->objectForKey("_queryString"_ns)) : nullptr;
    Ref<NSString> current = mSearchField->stringValue();
    if (type && type->isEqualToString("geocode"_ns) && !(query && query->isEqualToString(current))) {
        mLookup->performGeocodeAddress(current, self(), nullptr);
        return;
    }
    const NSPoint near = NSPointFromString(kr_cast<NSString>(mOptionalSearchPoints->objectAtIndex(0)));
    mOptionalSearchPoints->removeObjectAtIndex(0);
    mLookup->performLocalSearch(current, float(near.y), float(near.x), self(), nullptr);
}

// ---- Choosing

void LocationAssignmentController::selectResult(NSMutableDictionary *result, int markerType) {
    mSelectedResult = result;
    if (!result->objectForKey("radius"_ns)) result->setObject(NSNumber::numberWithFloat(0.1f), "radius"_ns);
    _updateAddressInfo();
    Ref<NSArray> shown = NSArray::arrayWithObjects(id(result));
    mMapOverlay->markPlaces(shown, markerType, true, false);
    mMapView->showMarkers(shown, true);
}

id LocationAssignmentController::tableViewObjectValueForTableColumn(NSTableView *, NSTableColumn *, NSInteger row) {
    return row >= 0 && NSUInteger(row) < mSearchResults->count() ? mSearchResults->objectAtIndex(NSUInteger(row)) : nullptr;
}

Ref<NSString> LocationAssignmentController::tableViewToolTipForRow(NSInteger row) const {
    auto result = row >= 0 && NSUInteger(row) < mSearchResults->count()
                      ? kr_cast<NSDictionary>(mSearchResults->objectAtIndex(NSUInteger(row)))
                      : nullptr;
    auto lines = NSMutableArray::array();
    for (const char *key : {"Person", "DisplayString"})
        if (Ref<NSString> line = textIn(result, key)) lines->addObject(line);
    return lines->componentsJoinedByString("\n"_ns);
}

void LocationAssignmentController::tableViewSelectionDidChange(NSNotification *) {
    const NSInteger row = mResultsTable->selectedRow();
    if (row < 0 || NSUInteger(row) >= mSearchResults->count()) return;
    selectResult(kr_cast<NSMutableDictionary>(mSearchResults->objectAtIndex(NSUInteger(row))).get(), 6);
}

void LocationAssignmentController::clickedMapMarkerAtIndex(const Ref<NSNumber> &index) {
    const int i = index ? index->intValue() : -1;
    if (i >= 0 && NSUInteger(i) < mSearchResults->count())
        mSelectedResult = kr_cast<NSMutableDictionary>(mSearchResults->objectAtIndex(NSUInteger(i))).get();
}

Ref<NSString> LocationAssignmentController::addressText(const Ref<NSDictionary> &result) {
    Ref<NSString> street = textIn(result, "ThoroughfareName"), city = textIn(result, "LocalityName"),
                  state = textIn(result, "AdministrativeAreaName");
    if (street && city && state) return NSString::stringWithFormat("%@\n%@, %@"_ns, street, city, state);
    if (street && city) return NSString::stringWithFormat("%@\n%@"_ns, street, city);
    if (city && state) return NSString::stringWithFormat("%@, %@"_ns, city, state);
    if (city) return city;
    if (state) return state;
    return ""_ns;
}

void LocationAssignmentController::_updateAddressInfo() {
    if (mAddressInfo) mAddressInfo->setStringValue(addressText(mSelectedResult ? Ref<NSDictionary>(mSelectedResult) : nullptr));
}

void LocationAssignmentController::setZoom(const id &) {
    if (mSelectedResult)
        mMapView->panToLatitude(float(numberIn(mSelectedResult, "latitude", 0)), float(numberIn(mSelectedResult, "longitude", 0)));
    mMapView->setZoomLevel(mZoomSlider->intValue());
}

void LocationAssignmentController::markerWasMoved(const Ref<NSDictionary> &place) {
    if (!mSelectedResult || !place) return;
    for (const char *key : {"latitude", "longitude", "radius"})
        if (id value = place->objectForKey(NSString::stringWithUTF8String(key)))
            mSelectedResult->setObject(value, NSString::stringWithUTF8String(key));
    AsyncLocationLookupMgr::sharedManager()->reverseGeocodeDictionary(Ref<NSMutableDictionary>(mSelectedResult));
}

// ---- Ending

void LocationAssignmentController::handleLocationAssignment(const id &) { NSApp->endSheet(mPanel.get(), 1); }
void LocationAssignmentController::cancelLocationAssignment(const id &) { NSApp->endSheet(mPanel.get(), 0); }

void LocationAssignmentController::_locationAssignmentCompleted(NSInteger returnCode) {
    cancelSearchTimer();
    mPanel->orderOut(nullptr);
    if (returnCode == 1 && mSelectedResult && mEvent) {
        auto place = NSMutableDictionary::dictionaryWithDictionary(mSelectedResult);
        place->setObject(mNameField->stringValue(), "Person"_ns);
        place->setObject(NSNumber::numberWithInt(mZoomSlider->intValue()), "zoom"_ns);
        LocationCommon::setLocationForRoll(mEvent, place);
        NSNotificationCenter::defaultCenter()->postNotificationName(kLocationInfoChanged, nullptr);
        NSNotificationCenter::defaultCenter()->postNotificationName(kLocationInfoBulkChange, nullptr);
    }
    mResultsTable->deselectAll(nullptr);
    mSearchField->setStringValue(""_ns);
    mMapOverlay->clearMarkers();
    mSelectedResult = nullptr;
    mSearchResults->removeAllObjects();
    mResultsTable->reloadData();
}
