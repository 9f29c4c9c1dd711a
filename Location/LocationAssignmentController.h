// LocationAssignmentController: the sheet that gives one event a location
// found on a map: the user types an address or place name, the sheet
// geocodes it and then searches for places near the map's centre, lists the
// results with pins, lets the user pick, drag, zoom and name one, and on OK
// writes the location into the event.
#pragma once

#include "Location/GoogleMapWebView.h"
#include "Location/LocationLookup.h"
#include "Location/LocationMapOverlay.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSPanel.h"
#include "platform/AppKit/NSProgressIndicator.h"
#include "platform/AppKit/NSSearchField.h"
#include "platform/AppKit/NSSlider.h"
#include "platform/AppKit/NSTableView.h"
#include "platform/Foundation/NSLock.h"

#include <memory>

class KRLibraryStore;
class KRRoll;

class LocationAssignmentController : public NSObject,
                                     public NSTableViewDataSource,
                                     public NSTableViewDelegate,
                                     public NSTextFieldDelegate,
                                     public LocationMapOverlayOwner {
    KR_DECLARE_CLASS(LocationAssignmentController, NSObject)
public:
    LocationAssignmentController();
    ~LocationAssignmentController() override;
    static Ref<LocationAssignmentController> sharedController();

    // The map page and geocoder the panel uses; before the panel is loaded.
    void setMapPage(std::shared_ptr<ScriptPage> page) { mMapPage = std::move(page); }
    void setLocationLookup(const Ref<LocationLookup> &lookup) { mLookup = lookup; }

    void showSheetInWindow(NSWindow *window, const Ref<NSString> &withQuery, const id &near, KRRoll *forEvent,
                           KRLibraryStore *forDB);
    void showSheetInWindow(NSWindow *window, const Ref<NSDictionary> &withLocation, KRRoll *forEvent,
                           KRLibraryStore *forDB);

    // ---- Actions
    void performSearchAction(const id &sender);
    void startSearch(const id &sender);
    void setZoom(const id &sender);
    void handleLocationAssignment(const id &sender);
    void cancelLocationAssignment(const id &sender);
    // Typing into the search field searches once the typing pauses.
    void controlTextDidChange(NSNotification *notification) override;
    void _fireSearchAction();
    bool isSearchPending() const { return mSearchTimer != nullptr; }

    // ---- Answers and the map
    void searchComplete(const Ref<NSDictionary> &userInfo);
    void clickedMapMarkerAtIndex(const Ref<NSNumber> &index) override;
    void markerWasMoved(const Ref<NSDictionary> &place) override;
    void _hostStatusNotification(const Ref<NSDictionary> &userInfo);
    void _updateAddressInfo();
    // The address lines of a result: street, city and state as far as it has them.
    static Ref<NSString> addressText(const Ref<NSDictionary> &result);

    // ---- Table
    NSInteger numberOfRowsInTableView(NSTableView *) override { return NSInteger(mSearchResults->count()); }
    id tableViewObjectValueForTableColumn(NSTableView *, NSTableColumn *, NSInteger row) override;
    Ref<NSString> tableViewToolTipForRow(NSInteger row) const;
    void tableViewSelectionDidChange(NSNotification *notification) override;

    // ---- The panel's parts (the layout "LocationAssignmentPanel")
    NSPanel *panel();
    NSTextField *nameField() const { return mNameField.get(); }
    NSTextField *addressInfo() const { return mAddressInfo.get(); }
    NSSearchField *searchField() const { return mSearchField.get(); }
    GoogleMapWebView *mapView() const { return mMapView.get(); }
    LocationMapOverlay *mapOverlay() const { return mMapOverlay.get(); }
    NSTableView *resultsTable() const { return mResultsTable.get(); }
    NSSlider *zoomSlider() const { return mZoomSlider.get(); }
    NSButton *doneButton() const { return mDoneButton.get(); }
    NSButton *cancelButton() const { return mCancelButton.get(); }
    const Ref<NSMutableArray> &searchResults() const { return mSearchResults; }
    NSMutableDictionary *selectedResult() const { return mSelectedResult; }
    float regionRadius() const { return mRegionRadius; }
    bool isSearchInProgress() const { return mSearchInProgress; }
    NSUInteger pendingSearchPointCount() const { return mOptionalSearchPoints->count(); }

private:
    void loadPanel();
    void awakeFromNib();
    void prepare(KRRoll *event, KRLibraryStore *db);
    void showHome();
    void runSheet(NSWindow *window);
    void endSearch();
    void cancelSearchTimer();
    void selectResult(NSMutableDictionary *result, int markerType);
    void _locationAssignmentCompleted(NSInteger returnCode);
    void pageLoadedTimer(NSTimer *timer);

    Ref<NSPanel> mPanel;
    Ref<NSTextField> mNameField, mAddressInfo;
    Ref<NSSearchField> mSearchField;
    Ref<GoogleMapWebView> mMapView;
    Ref<LocationMapOverlay> mMapOverlay;
    Ref<NSTableView> mResultsTable;
    Ref<NSSlider> mZoomSlider;
    Ref<NSButton> mMapTypeStreetButton, mMapTypeSatelliteButton, mMapTypeTerrainButton, mDoneButton, mCancelButton;
    Ref<NSProgressIndicator> mSearchSpinner;
    Ref<LocationLookup> mLookup;
    Ref<NSMutableArray> mSearchResults = NSMutableArray::array();
    NSMutableDictionary *mSelectedResult = nullptr;
    Ref<NSMutableArray> mOptionalSearchPoints = NSMutableArray::array();
    float mRegionRadius = 0.1f;
    KRLibraryStore *mDB = nullptr;
    KRRoll *mEvent = nullptr;
    Ref<NSTimer> mSearchTimer;
    bool mSearchInProgress = false;
    Ref<NSRecursiveLock> mSearchLock = makeRef<NSRecursiveLock>();
    std::shared_ptr<ScriptPage> mMapPage;
    Ref<NSTimer> mPageLoadedTimer;
    std::vector<id> mObservers;
};
