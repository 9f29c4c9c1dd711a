// The places manager sheet: opening in its two modes, the search and its
// answers, the list of saved places or search results with the map's pins,
// and the edits the user makes there. Record changes go through the saved
// places code of LocationManagerController.cpp.
#include "Location/GoogleMapWebView.h"
#include "Location/LocationCommon.h"
#include "Location/LocationLookup.h"
#include "Location/LocationManagerController.h"
#include "Location/LocationMenuInfoCell.h"
#include "Location/PlacesPanelParts.h"

#include "Utils/KRHostReachabilityMgr.h"
#include "Utils/PlaceGeometry.h"
#include "Utils/PreferenceKeys.h"
#include "Utils/StringUtil.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSTableColumn.h"
#include "platform/AppKit/NSTableHeaderView.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSFont.h"

#include <cmath>

KR_DEFINE_CLASS(LocationManagerController, NSObject)
KR_METHODS(LocationManagerController) {
    cls.addMethod("okButtonAction:", &LocationManagerController::okButtonAction);
    cls.addMethod("cancelButtonAction:", &LocationManagerController::cancelButtonAction);
    cls.addMethod("performSearch:", &LocationManagerController::performSearch);
    cls.addMethod("addCustomMarker:", &LocationManagerController::addCustomMarker);
    cls.addMethod("changeListMode:", &LocationManagerController::changeListMode);
    cls.addMethod("useTerrain:", &LocationManagerController::useTerrain);
    cls.addMethod("useHybrid:", &LocationManagerController::useHybrid);
    cls.addMethod("useSatellite:", &LocationManagerController::useSatellite);
    cls.addMethod("setZoom:", &LocationManagerController::setZoom);
    cls.addMethod("locationInfoCellButtonClicked:", &LocationManagerController::locationInfoCellButtonClicked);
}

namespace {

// The map's zoom level by search accuracy 1 to 10.
constexpr int kZoomForAccuracy[] = {5, 7, 11, 13, 17, 19, 20, 20, 20, 20};

// Without an accuracy, by the place's radius in miles (the aerial steps first).
struct RadiusZoom {
    double radius;
    int zoom;
    bool aerialOnly;
};
constexpr RadiusZoom kZoomForRadius[] = {{0.02, 18, true}, {0.07, 17, true}, {1, 14, false},   {5, 12, false},
                                         {10, 11, false},  {25, 9, false},   {50, 8, false},   {100, 7, false},
                                         {400, 5, false},  {600, 4, false},  {1000, 3, false}};

double numberIn(const Ref<NSDictionary> &d, const char *key, double otherwise = NAN) {
    id value = d ? d->objectForKey(NSString::stringWithUTF8String(key)) : nullptr;
    if (auto n = kr_cast<NSNumber>(value)) return n->doubleValue();
    if (auto s = kr_cast<NSString>(value)) return s->doubleValue();
    return otherwise;
}

Ref<NSString> textIn(const Ref<NSDictionary> &d, const char *key) {
    return d ? kr_cast<NSString>(d->objectForKey(NSString::stringWithUTF8String(key))) : nullptr;
}

Ref<NSNumber> doubleNumber(double value) { return NSNumber::numberWithDouble(value); }

// The label of an entity in the language, empty for none.
Ref<NSString> labelOf(const Ref<GeoType> &entity, const Ref<NSString> &language) {
    Ref<NSString> label = entity ? entity->labelForLanguage(language) : nullptr;
    return label ? label : ""_ns;
}

}  // namespace

LocationManagerController::LocationManagerController(ImageDB *db) : mImageDB(db) {
    mObservers.push_back(NSNotificationCenter::defaultCenter()->addObserverForName(
        kLocationSearchComplete, this, [this](NSNotification *note) { searchComplete(note->userInfo()); }));
}

LocationManagerController::~LocationManagerController() {
    for (const id &observer : mObservers) NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
    KRHostReachabilityMgr::sharedManager()->removeObserver(this);
    if (mPageLoadedTimer) mPageLoadedTimer->invalidate();
}

Ref<LocationManagerController> LocationManagerController::sharedController() {
    static Ref<LocationManagerController> shared = makeRef<LocationManagerController>();
    return shared;
}

// ---- The panel

NSPanel *LocationManagerController::panel() {
    loadPanel();
    return mPanel.get();
}

void LocationManagerController::loadPanel() {
    if (mPanel) return;
    KRBuildLocationManagerPanelLayout(this, NSMutableArray::array().get());
}

void LocationManagerController::awakeFromNib() {
    if (!mLocationLookup) mLocationLookup = makeRef<LocationLookup>(true);
    mSearchField->setDelegate(this);
    PlacesSetUpResultsTable(mResultsTable.get(), this, true);
    mResultsTable->setAllowsEmptySelection(false);

    mFieldEditor = makeRef<NSTextField>(NSMakeRect(0, 0, 10, 10));
    mFieldEditor->setEditable(true);
    mFieldEditor->setSelectable(true);
    mFieldEditor->setDrawsBackground(true);
    mFieldEditor->setBezeled(true);
    mFieldEditor->setContinuous(true);
    mFieldEditor->setDelegate(this);

    mCancelButton->setKeyEquivalent("\x1b"_ns);
    mDoneButton->setKeyEquivalent("\r"_ns);
    mMapOverlay->setPostsFrameChangedNotifications(true);
    mMapOverlay->setPreventsEmptySelection(true);
    mMapOverlay->setSupportsScrollWheel(true);
    if (mTerrainButton) {
        for (NSButton *toggle : {mTerrainButton.get(), mHybridButton.get(), mSatelliteButton.get()}) {
            toggle->setFont(NSFont::fontWithName("Helvetica Neue"_ns, 11));
            toggle->setButtonType(NSPushOnPushOffButton);
        }
        mTerrainButton->setState(NSOnState);
    }
    mSearchFieldParentView->removeFromSuperview();
    auto center = NSNotificationCenter::defaultCenter();
    mObservers.push_back(center->addObserverForName(NSViewFrameDidChangeNotification, mMapOverlay.get(),
                                                    [this](NSNotification *) { mapOverlayFrameChanged(); }));
    mObservers.push_back(center->addObserverForName(kGoogleMapWebViewModeChanged, mMapView.get(),
                                                    [this](NSNotification *) { mapTypeChanged(); }));
    _startPageLoadedTimer();
    mMapOverlay->setNetworkAvailable(KRHostReachabilityMgr::sharedManager()->addObserver(
        this, SEL("_hostStatusNotification:"), LocationLookup::reverseGeocodeHostName()));
}

void LocationManagerController::_startPageLoadedTimer() {
    if (mPageLoadedTimer) mPageLoadedTimer->invalidate();
    mPageLoadedTimer = NSTimer::scheduledTimerWithTimeInterval(0.5, true, [this](NSTimer *t) { pageLoadedTimer(t); });
}

void LocationManagerController::pageLoadedTimer(NSTimer *timer) {
    if (!mMapView->isPageLoaded()) return;
    timer->invalidate();
    mPageLoadedTimer = nullptr;
    mMapView->doPostLoadingWork(false);
    if (mResultsTable->numberOfRows() > 0) zoomToMarkerAtIndex(std::max<NSInteger>(mResultsTable->selectedRow(), 0));
    else zoomToHome();
    mapTypeChanged();
}

void LocationManagerController::_hostStatusNotification(const Ref<NSDictionary> &userInfo) {
    mMapOverlay->setNetworkAvailable(PlacesHostIsReachable(userInfo));
}

void LocationManagerController::mapOverlayFrameChanged() { mMapView->setMapSize(mMapOverlay->bounds().size); }

void LocationManagerController::setOKButtonLabel(const Ref<NSString> &label) {
    loadPanel();
    mDoneButton->setTitle(label);
    auto attributes = NSMutableDictionary::dictionary();
    attributes->setObject(mDoneButton->font(), NSFontAttributeName);
    const CGFloat width = doneButtonWidthForTitleWidth(NSAttributedString::attributedStringWithString(label, attributes)->size().width);
    const CGFloat right = mDoneButton->superview()->bounds().size.width - 14;
    NSRect done = mDoneButton->frame();
    done.size.width = width;
    done.origin.x = right - width;
    mDoneButton->setFrame(done);
    NSRect cancel = mCancelButton->frame();
    cancel.origin.x = done.origin.x - cancel.size.width;
    mCancelButton->setFrame(cancel);
}

CGFloat LocationManagerController::doneButtonWidthForTitleWidth(CGFloat titleWidth) {
    return std::trunc(titleWidth) + (titleWidth < 40 ? 55 : 45);
}

// ---- Opening and ending

void LocationManagerController::setSearchFieldPlaceholderText() {
    mSearchField->setStringValue(StringUtil::localizedString("Search_PlaceholderString"_ns));
    mSearchField->selectText(nullptr);
    mSearchField->setStringValue(""_ns);
}

void LocationManagerController::showSheetInWindow(NSWindow *window, const Ref<NSString> &text,
                                                  LocationManagerSheetDelegate *delegate, void *contextInfo) {
    loadPanel();
    if (!StringUtil::isEmptyText(text)) {
        mSearchField->setStringValue(text);
        mResultsTable->setLocationString(text);
    } else {
        setSearchFieldPlaceholderText();
    }
    mHeaderField->setStringValue(StringUtil::localizedString("LocationAddNewPlaceHeader"_ns));
    mHeaderMessageField->setStringValue(StringUtil::localizedString("LocationAddNewPlaceDesc"_ns));
    mCancelButton->setHidden(false);
    mSearchOnlySheet = true;
    showGoogleSearchTab();
    mMapOverlay->selectMarkerAtIndex(0);
    mMapOverlay->setNetworkAvailable(
        KRHostReachabilityMgr::sharedManager()->hostIsReachable(LocationLookup::reverseGeocodeHostName()));
    if (!StringUtil::isEmptyText(text) && !(mDefaultResult && text->isEqualToString(mDefaultResult->locationName()))) startSearch(text);
    beginSheet(window, delegate, contextInfo);
}

void LocationManagerController::showSheetInWindow(NSWindow *window, uint32_t userPlace,
                                                  LocationManagerSheetDelegate *delegate, void *contextInfo) {
    loadPanel();
    mSearchField->setStringValue(""_ns);
    mAddMarkerButton->setTitle(StringUtil::localizedString("LocationDropPin"_ns));
    showSavedLocationsTab();
    mHeaderField->setStringValue(StringUtil::localizedString("LocationManagePlacesHeader"_ns));
    mHeaderMessageField->setStringValue(StringUtil::localizedString("LocationManagePlacesDesc"_ns));
    mCancelButton->setHidden(true);
    mDoneButton->setEnabled(true);
    Ref<LocationManagerController> keep(this);
    Ref<NSTimer> load = NSTimer::timerWithTimeInterval(0.01, false, [keep, userPlace](NSTimer *) {
        keep->mSavedLocations->removeAllObjects();
        const NSUInteger row = keep->loadSavedUserLocations(userPlace);
        keep->refilterSavedLocations();
        keep->refreshMarkers();
        keep->mResultsTable->reloadData();
        keep->selectRow(NSInteger(row));
    });
    NSRunLoop::currentRunLoop()->addTimer(load.get(), NSRunLoopCommonModes);
    NSRunLoop::currentRunLoop()->addTimer(load.get(), NSModalPanelRunLoopMode);
    mMapOverlay->selectMarkerAtIndex(0);
    mMapOverlay->setNetworkAvailable(
        KRHostReachabilityMgr::sharedManager()->hostIsReachable(LocationLookup::reverseGeocodeHostName()));
    beginSheet(window, delegate, contextInfo);
}

void LocationManagerController::beginSheet(NSWindow *window, LocationManagerSheetDelegate *delegate,
                                           void *contextInfo) {
    mSheetDelegate = delegate;
    Ref<LocationManagerController> keep(this);
    NSApp->beginSheet(mPanel.get(), window, [keep, contextInfo](NSInteger code) { keep->_sheetDidEnd(code, contextInfo); });
    mModalSession = NSApp->beginModalSessionForWindow(mPanel.get());
    NSApp->runModalSession(mModalSession);
}

void LocationManagerController::okButtonAction(const id &) {
    if (mModalSession) NSApp->endModalSession(mModalSession);
    mModalSession = nullptr;
    NSApp->endSheet(mPanel.get(), 1);
}

void LocationManagerController::cancelButtonAction(const id &) {
    if (mModalSession) NSApp->endModalSession(mModalSession);
    mModalSession = nullptr;
    NSApp->endSheet(mPanel.get(), 0);
}

void LocationManagerController::_sheetDidEnd(NSInteger returnCode, void *contextInfo) {
    hideFieldEditor();
    mPanel->orderOut(nullptr);
    if (returnCode == 1 && mSelectedResult && !mSelectedResult->sqUserPlaceKey() && mSheetDelegate)
        createUserPlaceForLocationSearchResult(Ref<LocationSearchResult>(mSelectedResult));
    if (LocationManagerSheetDelegate *delegate = mSheetDelegate) {
        mSheetDelegate = nullptr;
        delegate->locationSheetDidEnd(this, returnCode, contextInfo);
    }
    setOKButtonLabel(StringUtil::localizedString("DoneButtonLabel"_ns));
    mResultsTable->shouldShowEmptyMessage(false);
    mDefaultResult = nullptr;
    mResultsTable->deselectAll(nullptr);
    mSearchField->setStringValue(""_ns);
    mMapOverlay->clearMarkers();
    mSelectedResult = nullptr;
    mSavedLocations->removeAllObjects();
    mFilteredSavedLocations->removeAllObjects();
    mSearchResults->removeAllObjects();
    mResultsTable->reloadData();
    mSearchOnlySheet = false;
}

void LocationManagerController::setDefaultLocation(const Ref<NSDictionary> &place) {
    if (!place) return;
    const double latitude = numberIn(place, "latitude", 0), longitude = numberIn(place, "longitude", 0);
    if (latitude == 0 && longitude == 0) return;
    if (!(std::fabs(latitude) <= 85) || !(std::fabs(longitude) <= 180)) return;
    auto copy = NSMutableDictionary::dictionaryWithDictionary(place);
    if (!copy->objectForKey("radius"_ns)) copy->setObject(NSNumber::numberWithFloat(0.1f), "radius"_ns);
    mDefaultResult = LocationSearchResult::searchResultWithPlaceDictionary(copy);
    mSearchResults->addObject(mDefaultResult);
    reverseGeocode(mDefaultResult);
}

// ---- Search

void LocationManagerController::endSearch() {
    mSearchSpinner->stopAnimation(nullptr);
    mMapOverlay->setSearchInProgress(false);
    mSearchInProgress = false;
}

void LocationManagerController::performSearch(const id &) {
    endSearch();
    startSearch(mSearchField->stringValue());
}

void LocationManagerController::reverseGeocode(const Ref<LocationSearchResult> &result) {
    const Ref<NSMutableDictionary> &place = result->placeDictionary();
    mLocationLookup->performReverseGeocodeFromLatitude(float(numberIn(place, "latitude", 0)),
                                                       float(numberIn(place, "longitude", 0)), 0, self(), result, 0,
                                                       false);
}

void LocationManagerController::startSearch(const Ref<NSString> &text) {
    if (StringUtil::isEmptyText(text)) return;
    mSelectedResult = nullptr;
    mSearchResults->removeAllObjects();
    mMapOverlay->clearMarkers();
    mResultsTable->reloadData();
    mSearchInProgress = true;
    mMapOverlay->setSearchInProgress(true);
    mSearchSpinner->startAnimation(nullptr);
    mPerformingLatLonSearch = false;
    Ref<NSArray> parts = text->componentsSeparatedByString(","_ns);
    if (parts->count() == 2) {
        const double latitude = kr_cast<NSString>(parts->objectAtIndex(0))->doubleValue();
        const double longitude = kr_cast<NSString>(parts->objectAtIndex(1))->doubleValue();
        if (std::fabs(latitude) <= 90 && std::fabs(longitude) <= 180) {
            mPerformingLatLonSearch = true;
            auto place = NSMutableDictionary::dictionary();
            place->setObject(doubleNumber(latitude), "latitude"_ns);
            place->setObject(doubleNumber(longitude), "longitude"_ns);
            place->setObject(NSString::stringWithFormat("%f, %f"_ns, latitude, longitude), "Person"_ns);
            auto result = LocationSearchResult::searchResultWithPlaceDictionary(place);
            mSearchResults->addObject(result);
            refreshMarkers();
            mResultsTable->reloadData();
            reverseGeocode(result);
            return;
        }
    }
    mLocationLookup->performGeocodeAddress(text, self(), nullptr);
    const NSPoint centre = mMapView->getCenter();
    mLocationLookup->performLocalSearch(text, float(centre.y), float(centre.x), self(), nullptr);
}

void LocationManagerController::addSearchAnswers(const Ref<NSArray> &results, const Ref<NSString> &query) {
    for (NSUInteger i = results ? results->count() : 0; i-- > 0;) {
        auto place = kr_cast<NSMutableDictionary>(results->objectAtIndex(i));
        if (!place) continue;
        const int accuracy = int(numberIn(place, "Accuracy", 0));
        if (!StringUtil::isEmptyText(query)) place->setObject(query, "SearchString"_ns);
        if (accuracy <= 0) continue;
        if (!place->objectForKey("radius"_ns)) place->setObject(doubleNumber(0.4 / accuracy), "radius"_ns);
        if (!PlaceIsValidPosition(numberIn(place, "latitude"), numberIn(place, "longitude"))) continue;
        auto result = LocationSearchResult::searchResultWithPlaceDictionary(place);
        result->setSearchAccuracy(uint32_t(accuracy));
        mSearchResults->addObject(result);
        reverseGeocode(result);
    }
}

void LocationManagerController::searchComplete(const Ref<NSDictionary> &userInfo) {
    std::lock_guard<NSRecursiveLock> hold(*mSearchLock);
    auto results = kr_cast<NSArray>(userInfo->objectForKey("search results"_ns));
    auto info = kr_cast<NSDictionary>(userInfo->objectForKey("_userInfo"_ns));
    const bool local = [&] {
        Ref<NSString> type = textIn(userInfo, "search type");
        return type && type->isEqualToString("local search"_ns);
    }();
    Ref<NSString> type = textIn(info, "_type");
    if (local || (type && type->isEqualToString("geocode"_ns))) {
        addSearchAnswers(results, textIn(info, "_queryString"));
        mSearchResults->sortUsingComparator([](const id &a, const id &b) {
            return kr_cast<LocationSearchResult>(a)->locationNameCaseInsensitiveCompare(kr_cast<LocationSearchResult>(b));
        });
        refreshMarkers();
        mResultsTable->reloadData();
        if (results && results->count() > 0) {
            selectRow(0);
            zoomToMarkerAtIndex(0);
        }
        if (local) endSearch();
    } else if (type && type->isEqualToString("reverse geocode"_ns)) {
        applyReverseAnswer(results, kr_cast<LocationSearchResult>(info->objectForKey("_referenceObject"_ns)));
    }
}

void LocationManagerController::applyReverseAnswer(const Ref<NSArray> &results, const Ref<LocationSearchResult> &result) {
    auto hierarchy = results && results->count() > 0 ? kr_cast<GeoHierarchy>(results->objectAtIndex(0)) : nullptr;
    if (hierarchy && result) {
        setGeoHierarchy(hierarchy, result);
        const Ref<NSString> language = PreferenceKeys::preferredLanguageCode();
        Ref<GeoType> bottom = hierarchy->bottomLevelGeoType();
        Ref<GeoType> parent = bottom ? hierarchy->parentOfGeoType(bottom) : nullptr;
        if (mPerformingLatLonSearch) {
            setName(labelOf(bottom, language), result);
            Ref<GeoType> grandparent = parent ? hierarchy->parentOfGeoType(parent) : nullptr;
            Ref<NSString> description = labelOf(parent, language);
            if (grandparent) description = NSString::stringWithFormat("%@, %@"_ns, description, labelOf(grandparent, language));
            setDescription(description, result);
        } else {
            if (mShouldUpdateName) setName(labelOf(bottom, language), result);
            auto labels = NSMutableArray::array();
            Ref<NSString> last;
            for (Ref<GeoType> up = parent; up && labels->count() < 3; up = hierarchy->parentOfGeoType(up)) {
                Ref<NSString> label = labelOf(up, language);
                if (last && label->isEqualToString(last)) continue;
                labels->addObject(label);
                last = label;
            }
            setDescription(labels->componentsJoinedByString(", "_ns), result);
            mShouldUpdateName = false;
        }
    }
    if (mPerformingLatLonSearch) {
        mPerformingLatLonSearch = false;
        endSearch();
    }
    mResultsTable->reloadData();
}

// ---- Map

int LocationManagerController::zoomLevelForResult(LocationSearchResult *result, bool aerial) {
    const uint32_t accuracy = result->searchAccuracy();
    if (accuracy >= 1 && accuracy <= 10) return kZoomForAccuracy[accuracy - 1];
    const double radius = numberIn(result->placeDictionary(), "radius", 0);
    for (const RadiusZoom &step : kZoomForRadius)
        if ((aerial || !step.aerialOnly) && radius <= step.radius) return step.zoom;
    return 2;
}

void LocationManagerController::zoomToMarkerAtIndex(NSInteger index) {
    Ref<LocationSearchResult> result = resultAt(index);
    if (!result) return;
    Ref<NSString> type = mMapView->getMapType();
    const bool aerial = type->isEqualToString("Satellite"_ns) || type->isEqualToString("Hybrid"_ns);
    const int level = zoomLevelForResult(result.get(), aerial);
    mMapView->showMarkers(NSArray::arrayWithObjects(id(result->placeDictionary())), false);
    if (mShouldZoomToSelection) mMapView->setZoomLevel(level, false);
    mMapOverlay->selectMarkerAtIndex(int(index));
    mMapOverlay->setNeedsDisplay(true);
    syncZoomSlider();
}

void LocationManagerController::zoomToHome() {
    Ref<NSDictionary> city = LocationCommon::userDefaultCity();
    float latitude = float(numberIn(city, "latitude", 0)), longitude = float(numberIn(city, "longitude", 0));
    if (latitude == 0 && longitude == 0) latitude = 37.35f, longitude = -121.95f;
    if (PlaceIsValidPosition(latitude, longitude)) mMapView->panToLatitude(latitude, longitude);
    mMapView->setZoomLevel(10);
}

void LocationManagerController::refreshMarkers() {
    mMapOverlay->clearMarkers();
    Ref<NSArray> shown = displayedResults();
    for (NSUInteger i = 0; i < shown->count(); ++i) {
        auto result = kr_cast<LocationSearchResult>(shown->objectAtIndex(i));
        mMapOverlay->markPlaces(NSArray::arrayWithObjects(id(result->placeDictionary())), 4, false, false);
    }
}

void LocationManagerController::mapTypeChanged() {
    Ref<NSString> type = mMapView->getMapType();
    const bool aerial = type->isEqualToString("Satellite"_ns) || type->isEqualToString("Hybrid"_ns);
    mZoomSlider->setMaxValue(aerial ? 20 : 15);
    syncZoomSlider();
}

void LocationManagerController::syncZoomSlider() { mZoomSlider->setDoubleValue(mMapView->getZoom()); }

void LocationManagerController::setMapType(NSButton *pressed, void (GoogleMapWebView::*use)(const id &)) {
    bool otherOn = false;
    for (NSButton *toggle : {mTerrainButton.get(), mHybridButton.get(), mSatelliteButton.get()})
        if (toggle != pressed && toggle->state() == NSOnState) otherOn = true;
    if (!otherOn) {
        pressed->setState(NSOnState);
        return;
    }
    for (NSButton *toggle : {mTerrainButton.get(), mHybridButton.get(), mSatelliteButton.get()})
        toggle->setState(toggle == pressed ? NSOnState : NSOffState);
    (mMapView.get()->*use)(nullptr);
}

void LocationManagerController::useTerrain(const id &) { setMapType(mTerrainButton.get(), &GoogleMapWebView::useTerrainMap); }
void LocationManagerController::useHybrid(const id &) { setMapType(mHybridButton.get(), &GoogleMapWebView::useHybridMap); }
void LocationManagerController::useSatellite(const id &) {
    setMapType(mSatelliteButton.get(), &GoogleMapWebView::useSatelliteMap);
}

void LocationManagerController::setZoom(const id &) {
    if (mSelectedResult) {
        const Ref<NSMutableDictionary> &place = mSelectedResult->placeDictionary();
        mMapView->panToLatitude(float(numberIn(place, "latitude", 0)), float(numberIn(place, "longitude", 0)));
    }
    mMapView->setZoomLevel(mZoomSlider->intValue());
}

void LocationManagerController::zoomMapAtPoint(const Ref<NSString> &pointText) {
    const int zoom = mMapView->getZoom();
    const bool control = (NSEvent::modifierFlagsNow() & NSControlKeyMask) != 0;
    int level = 0;
    if (!control && zoom <= 16) level = zoom + 1;
    else if (control && zoom >= 2) level = zoom - 1;
    else return;
    const NSPoint coordinate = mMapView->getCoordinatesForPixelLocation(NSPointFromString(pointText));
    mMapOverlay->watchForZoomEnd();
    mMapView->setCenterLatitude(float(coordinate.y), float(coordinate.x), level, true);
}

void LocationManagerController::selectedMapMarkerDidChange(LocationMapMarker *marker) {
    const NSUInteger row = mMapOverlay->allMarkers()->indexOfObjectIdenticalTo(id(marker));
    if (row == NSNotFound) return;
    selectRow(NSInteger(row));
    mResultsTable->scrollRowToVisible(NSInteger(row));
}

void LocationManagerController::markerWasMoved(const Ref<NSDictionary> &place) {
    if (!mSelectedResult || !place) return;
    const double latitude = numberIn(place, "latitude"), longitude = numberIn(place, "longitude");
    if (!PlaceIsValidPosition(latitude, longitude)) return;
    const Ref<NSMutableDictionary> &stored = mSelectedResult->placeDictionary();
    if (std::fabs(latitude - numberIn(stored, "latitude", 0)) > 0.001 ||
        std::fabs(longitude - numberIn(stored, "longitude", 0)) > 0.001)
        mShouldUpdateName = true;
    Ref<LocationSearchResult> result(mSelectedResult);
    setLatitude(float(latitude), float(longitude), float(numberIn(place, "radius", 0)), result);
    reverseGeocode(result);
}

// ---- Lists

bool LocationManagerController::isShowingSavedLocations() const {
    return mListModeControl && mListModeControl->selectedSegment() == 0;
}

Ref<NSArray> LocationManagerController::displayedResults() const {
    return isShowingSavedLocations() ? mFilteredSavedLocations : mSearchResults;
}

Ref<LocationSearchResult> LocationManagerController::resultAt(NSInteger row) const {
    Ref<NSArray> shown = displayedResults();
    return row >= 0 && NSUInteger(row) < shown->count() ? kr_cast<LocationSearchResult>(shown->objectAtIndex(NSUInteger(row)))
                                                        : nullptr;
}

void LocationManagerController::selectRow(NSInteger row) {
    if (row >= 0 && row < mResultsTable->numberOfRows()) mResultsTable->selectRow(row, false);
    tableViewSelectionDidChange(nullptr);
}

void LocationManagerController::refilterSavedLocations() {
    mFilteredSavedLocations->removeAllObjects();
    mFilteredSavedLocations->addObjectsFromArray(mSavedLocations);
}

void LocationManagerController::showSavedLocationsTab() {
    mListModeControl->setSelectedSegment(0);
    changeListMode(nullptr);
}

void LocationManagerController::showGoogleSearchTab() {
    mListModeControl->setSelectedSegment(1);
    changeListMode(nullptr);
}

void LocationManagerController::changeListMode(const id &) {
    hideFieldEditor();
    refreshMarkers();
    mResultsTable->reloadData();
    selectRow(0);
    if (mResultsTable->numberOfRows() > 0) zoomToMarkerAtIndex(0);
    else zoomToHome();
    if (isShowingSavedLocations()) {
        showListModeControl(true, false);
        mResultsTable->shouldShowEmptyMessage(false);
        if (NSWindow *window = mResultsTable->window()) window->makeFirstResponder(mResultsTable.get());
        Ref<NSString> text = mSearchField->stringValue();
        mResultsTable->setLocationString(text);
        mResultsTable->shouldShowEmptyMessage(!StringUtil::isEmptyText(text));
    } else {
        showListModeControl(!mSearchOnlySheet, true);
        mResultsTable->shouldShowEmptyMessage(false);
        if (NSWindow *window = mSearchField->window()) window->makeFirstResponder(mSearchField.get());
        if (StringUtil::isEmptyText(mSearchField->stringValue()) && mSearchField->superview()) setSearchFieldPlaceholderText();
    }
}

void LocationManagerController::showListModeControl(bool listModeControl, bool searchField) {
    NSView *column = mMapView->superview();
    const CGFloat height = column->bounds().size.height;
    auto show = [column](NSView *view, bool shown, NSPoint origin) {
        if (!shown) return view->removeFromSuperview();
        if (!view->superview()) column->addSubview(Ref<NSView>(view));
        view->setFrameOrigin(origin);
    };
    if (!listModeControl) searchField = true;  // neither: the search field alone
    show(mListModeControlParentView.get(), listModeControl, NSMakePoint(-1, height - 102));
    show(mSearchFieldParentView.get(), searchField, NSMakePoint(0, listModeControl ? height - 131 : height - 110));
    const CGFloat tableHeight = listModeControl && searchField ? height - 183 : searchField ? height - 162 : height - 154;
    if (NSView *scroll = tableScrollView()) scroll->setFrameSize(NSMakeSize(255, tableHeight));
}

// ---- Table

NSInteger LocationManagerController::numberOfRowsInTableView(NSTableView *) { return NSInteger(displayedResults()->count()); }

id LocationManagerController::tableViewObjectValueForTableColumn(NSTableView *, NSTableColumn *, NSInteger row) {
    Ref<LocationSearchResult> result = resultAt(row);
    return result ? id(result->placeDictionary()) : nullptr;
}

Ref<NSString> LocationManagerController::tableViewToolTipForRow(NSInteger row) {
    Ref<LocationSearchResult> result = resultAt(row);
    if (!result) return nullptr;
    auto lines = NSMutableArray::array();
    for (const Ref<NSString> &line : {result->locationName(), result->locationDescription()})
        if (!StringUtil::isEmptyText(line)) lines->addObject(line);
    return lines->componentsJoinedByString("\n"_ns);
}

void LocationManagerController::tableViewWillDisplayCell(NSTableView *, NSCell *cell, NSTableColumn *, NSInteger row) {
    auto *info = dynamic_cast<LocationMenuInfoCell *>(cell);
    Ref<LocationSearchResult> result = resultAt(row);
    if (!info || !result) return;
    if (isShowingSavedLocations()) info->setButtonType(LocationMenuInfoCell::kRemoveButton);
    else if (mSearchOnlySheet || result->sqUserPlaceKey()) info->setButtonType(LocationMenuInfoCell::kNoButton);
    else info->setButtonType(LocationMenuInfoCell::kAddButton);
}

void LocationManagerController::tableViewSelectionDidChange(NSNotification *) {
    const NSInteger row = mResultsTable->selectedRow();
    Ref<LocationSearchResult> result = resultAt(row);
    if (result) {
        LocationMapMarker *selected = mMapOverlay->selectedMarker();
        const bool markerSelected = selected && NSUInteger(row) < mMapOverlay->allMarkers()->count() &&
                                    mMapOverlay->allMarkers()->objectAtIndex(NSUInteger(row)).get() == selected;
        if (result.get() != mSelectedResult && !markerSelected) zoomToMarkerAtIndex(row);
        mSelectedResult = result.get();
    } else {
        mSelectedResult = nullptr;
    }
    if (!mCancelButton->isHidden()) mDoneButton->setEnabled(result != nullptr);
    hideFieldEditor();
}

bool LocationManagerController::tableViewShouldTrackCell(NSCell *, NSTableColumn *, NSInteger row) {
    Ref<LocationSearchResult> result = resultAt(row);
    const NSRect frame = mResultsTable->frameOfCellAtColumn(0, row);
    const NSRect button = NSInsetRect(LocationMenuInfoCell::buttonRectForFrame(frame), -6, -6);
    NSPoint mouse{};
    if (NSWindow *window = mResultsTable->window())
        mouse = mResultsTable->convertPoint(window->mouseLocationOutsideOfEventStream(), nullptr);
    if (result && result.get() == mSelectedResult && !isShowingFieldEditor() && !NSMouseInRect(mouse, button, true)) {
        if (!mSearchInProgress) showFieldEditorForLocationAtIndex(row);
        return true;
    }
    zoomToMarkerAtIndex(row);
    hideFieldEditor();
    return true;
}

void LocationManagerController::removeSaved(const Ref<LocationSearchResult> &result) {
    mSavedLocations->removeObjectIdenticalTo(result);
    refilterSavedLocations();
    mSelectedResult = nullptr;
}

void LocationManagerController::locationInfoCellButtonClicked(const id &) {
    Ref<LocationSearchResult> result = resultAt(mResultsTable->clickedRow());
    if (!result) return;
    hideFieldEditor();
    if (result->sqUserPlaceKey()) {
        if (!removeUserPlaceForLocationSearchResult(result)) return;
        removeSaved(result);
        mResultsTable->reloadData();
        refreshMarkers();
        zoomToMarkerAtIndex(0);
        return;
    }
    createUserPlaceForLocationSearchResult(result);
    mSavedLocations->insertObject(result, 0);
    refilterSavedLocations();
    mResultsTable->setNeedsDisplay(true);
    refreshMarkers();
    zoomToMarkerAtIndex(mResultsTable->selectedRow());
}

void LocationManagerController::tableViewRemoveItemAtRow(LocationTableView *, NSInteger row) {
    Ref<LocationSearchResult> result = resultAt(row);
    if (!result) return NSBeep();
    if (!result->sqUserPlaceKey() || !removeUserPlaceForLocationSearchResult(result)) return;
    removeSaved(result);
    refreshMarkers();
    mResultsTable->reloadData();
    tableViewSelectionDidChange(nullptr);
}

void LocationManagerController::tableViewEmptyMessageClicked(LocationTableView *) {
    showGoogleSearchTab();
    startSearch(mSearchField->stringValue());
}

// ---- Adding a pin at the map's centre

void LocationManagerController::addCustomMarker(const id &) {
    const NSPoint centre = mMapView->getCenter();
    auto place = NSMutableDictionary::dictionary();
    place->setObject(NSNumber::numberWithFloat(float(centre.x)), "longitude"_ns);
    place->setObject(NSNumber::numberWithFloat(float(centre.y)), "latitude"_ns);
    place->setObject(NSNumber::numberWithFloat(0.1f), "radius"_ns);
    place->setObject(StringUtil::localizedString("DefaultLocationName"_ns), "Person"_ns);
    auto result = LocationSearchResult::searchResultWithPlaceDictionary(place);
    createUserPlaceForLocationSearchResult(result);
    if (isShowingSavedLocations()) mSearchField->setStringValue(""_ns);
    else mSearchResults->insertObject(result, 0);
    mSavedLocations->insertObject(result, 0);
    refilterSavedLocations();
    refreshMarkers();
    hideFieldEditor();
    mResultsTable->reloadData();
    mShouldZoomToSelection = false;
    mResultsTable->selectRow(0, false);
    tableViewSelectionDidChange(nullptr);
    mResultsTable->scrollRowToVisible(0);
    mShouldZoomToSelection = true;
    showFieldEditorForLocationAtIndex(0);
    reverseGeocode(result);
}

// ---- Field editor and search field

void LocationManagerController::showFieldEditorForLocationAtIndex(NSInteger row) {
    Ref<LocationSearchResult> result = resultAt(row);
    if (!result) return;
    const NSInteger lastColumn = NSInteger(mResultsTable->tableColumns()->count()) - 1;
    auto column = kr_cast<NSTableColumn>(mResultsTable->tableColumns()->objectAtIndex(NSUInteger(lastColumn)));
    auto *cell = dynamic_cast<LocationMenuInfoCell *>(column->dataCell());
    const NSRect frame = mResultsTable->frameOfCellAtColumn(lastColumn, row);
    NSRect title = cell ? cell->titleTextRectForFrame(frame) : frame;
    title.origin.y += 2, title.size.width -= 10, title.size.height -= 2;
    mFieldEditor->setFrame(title);
    mFieldEditor->setFont(NSFont::boldSystemFontOfSize(11));
    mFieldEditor->cell()->setRepresentedObject(result);
    Ref<NSString> name = result->locationName();
    mFieldEditor->setStringValue(name ? name : ""_ns);
    mResultsTable->addSubview(mFieldEditor);
    if (NSWindow *window = mResultsTable->window()) window->makeFirstResponder(mFieldEditor.get());
}

void LocationManagerController::hideFieldEditor() {
    if (!mFieldEditor) return;
    mFieldEditor->removeFromSuperview();
    mFieldEditor->cell()->setRepresentedObject(nullptr);
}

bool LocationManagerController::isShowingFieldEditor() const { return mFieldEditor && mFieldEditor->superview(); }

void LocationManagerController::controlTextDidEndEditing(NSNotification *notification) {
    if (!notification || notification->object().get() != mFieldEditor.get()) return;
    auto result = kr_cast<LocationSearchResult>(mFieldEditor->cell()->representedObject());
    if (result) setName(mFieldEditor->stringValue(), result);
    hideFieldEditor();
    mResultsTable->reloadData();
}

void LocationManagerController::controlTextDidChange(NSNotification *notification) {
    if (!notification || notification->object().get() != mSearchField.get()) return;
    Ref<NSString> text = mSearchField->stringValue();
    if (StringUtil::isEmptyText(text)) {
        mResultsTable->shouldShowEmptyMessage(false);
    } else if (isShowingSavedLocations()) {
        mResultsTable->shouldShowEmptyMessage(true);
        mResultsTable->setLocationString(text);
    } else {
        mResultsTable->shouldShowEmptyMessage(false);
    }
    refilterSavedLocations();
    if (!isShowingSavedLocations()) return;
    mResultsTable->reloadData();
    refreshMarkers();
    tableViewSelectionDidChange(nullptr);
    zoomToMarkerAtIndex(mResultsTable->selectedRow());
}
