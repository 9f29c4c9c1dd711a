// LocationManagerController: the places manager, one shared sheet in which
// the user browses and edits the saved places of the library and finds new
// ones by searching, by typing coordinates or by dropping a pin on the map.
// Each saved place is a user-place record of the library, shown as a search
// result that carries its place dictionary and the record's key; every
// change of a saved place is written here, with what it means for the photos
// and events assigned to it. Main thread, while the manager is open.
#pragma once

#include "Location/GoogleMapWebView.h"
#include "Location/LocationLookup.h"
#include "Location/LocationMapOverlay.h"
#include "Location/LocationSearchResult.h"
#include "Location/LocationTableView.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSPanel.h"
#include "platform/AppKit/NSProgressIndicator.h"
#include "platform/AppKit/NSSearchField.h"
#include "platform/AppKit/NSSegmentedControl.h"
#include "platform/AppKit/NSSlider.h"
#include "platform/Foundation/NSLock.h"

#include <memory>

class ImageDB;
class LocationManagerController;
struct SqUserPlace;

// The one who opened the sheet hears how it ended (1 Done, 0 Cancel).
class LocationManagerSheetDelegate {
public:
    virtual ~LocationManagerSheetDelegate() = default;
    virtual void locationSheetDidEnd(LocationManagerController *sheet, NSInteger returnCode, void *contextInfo) = 0;
};

class LocationManagerController : public NSObject,
                                  public NSTableViewDataSource,
                                  public NSTableViewDelegate,
                                  public NSTextFieldDelegate,
                                  public LocationTableViewDataSource,
                                  public LocationMapOverlayOwner {
    KR_DECLARE_CLASS(LocationManagerController, NSObject)
public:
    explicit LocationManagerController(ImageDB *db = nullptr);
    ~LocationManagerController() override;
    static Ref<LocationManagerController> sharedController();

    // ---- Opening and closing
    void setImageDB(ImageDB *db) { mImageDB = db; }
    ImageDB *imageDB() const { return mImageDB; }
    // The map page and geocoder the panel uses (the gazetteer's by default); before the panel is loaded.
    void setMapPage(std::shared_ptr<ScriptPage> page) { mMapPage = std::move(page); }
    const std::shared_ptr<ScriptPage> &mapPage() const { return mMapPage; }
    void setLocationLookup(const Ref<LocationLookup> &lookup) { mLocationLookup = lookup; }
    void setOKButtonLabel(const Ref<NSString> &label);
    void setDefaultLocation(const Ref<NSDictionary> &place);
    void showSheetInWindow(NSWindow *window, const Ref<NSString> &withSearchString,
                           LocationManagerSheetDelegate *delegate, void *contextInfo);
    void showSheetInWindow(NSWindow *window, uint32_t withUserPlace, LocationManagerSheetDelegate *delegate,
                           void *contextInfo);
    LocationSearchResult *selectedLocation() const { return mSelectedResult; }

    // ---- Actions of the panel
    void okButtonAction(const id &sender);
    void cancelButtonAction(const id &sender);
    void performSearch(const id &sender);
    void startSearch(const Ref<NSString> &text);
    void addCustomMarker(const id &sender);
    void changeListMode(const id &sender);
    void showSavedLocationsTab();
    void showGoogleSearchTab();
    void useTerrain(const id &sender);
    void useHybrid(const id &sender);
    void useSatellite(const id &sender);
    void setZoom(const id &sender);
    void locationInfoCellButtonClicked(const id &sender);

    // ---- Answers and map
    void searchComplete(const Ref<NSDictionary> &userInfo);
    void zoomToMarkerAtIndex(NSInteger index);
    // The map's zoom level for a result: by its search accuracy, else by its radius.
    static int zoomLevelForResult(LocationSearchResult *result, bool aerial);
    // The Done button fits its title: 55 points more under 40 points of text, else 45.
    static CGFloat doneButtonWidthForTitleWidth(CGFloat titleWidth);
    void zoomToHome();
    void refreshMarkers();
    void mapTypeChanged();
    void syncZoomSlider();
    void _hostStatusNotification(const Ref<NSDictionary> &userInfo);
    void mapOverlayFrameChanged();
    void _startPageLoadedTimer();
    void showListModeControl(bool listModeControl, bool searchField);

    // ---- Table
    NSInteger numberOfRowsInTableView(NSTableView *tableView) override;
    id tableViewObjectValueForTableColumn(NSTableView *tableView, NSTableColumn *column, NSInteger row) override;
    Ref<NSString> tableViewToolTipForRow(NSInteger row);
    void tableViewWillDisplayCell(NSTableView *tableView, NSCell *cell, NSTableColumn *column, NSInteger row) override;
    void tableViewSelectionDidChange(NSNotification *notification) override;
    bool tableViewShouldTrackCell(NSCell *cell, NSTableColumn *column, NSInteger row);
    void tableViewRemoveItemAtRow(LocationTableView *tableView, NSInteger row) override;
    void tableViewEmptyMessageClicked(LocationTableView *tableView) override;

    // ---- Overlay
    void selectedMapMarkerDidChange(LocationMapMarker *marker) override;
    void markerWasMoved(const Ref<NSDictionary> &place) override;
    void zoomMapAtPoint(const Ref<NSString> &point) override;

    // ---- Field editor and search field
    void controlTextDidChange(NSNotification *notification) override;
    void controlTextDidEndEditing(NSNotification *notification) override;
    void showFieldEditorForLocationAtIndex(NSInteger row);
    void hideFieldEditor();
    bool isShowingFieldEditor() const;
    void refilterSavedLocations();

    bool isShowingSavedLocations() const;
    Ref<NSArray> displayedResults() const;
    Ref<NSArray> searchResults() const { return mSearchResults; }
    bool isSearchInProgress() const { return mSearchInProgress; }

    // ---- The panel's parts (made by the layout "LocationManagerPanel")
    NSPanel *panel();
    NSSearchField *searchField() const { return mSearchField.get(); }
    GoogleMapWebView *mapView() const { return mMapView.get(); }
    LocationMapOverlay *mapOverlay() const { return mMapOverlay.get(); }
    LocationTableView *resultsTable() const { return mResultsTable.get(); }
    NSSegmentedControl *listModeControl() const { return mListModeControl.get(); }
    NSView *listModeControlParentView() const { return mListModeControlParentView.get(); }
    NSView *searchFieldParentView() const { return mSearchFieldParentView.get(); }
    NSSlider *zoomSlider() const { return mZoomSlider.get(); }
    NSButton *doneButton() const { return mDoneButton.get(); }
    NSButton *cancelButton() const { return mCancelButton.get(); }
    NSButton *addMarkerButton() const { return mAddMarkerButton.get(); }
    NSButton *terrainButton() const { return mTerrainButton.get(); }
    NSButton *hybridButton() const { return mHybridButton.get(); }
    NSButton *satelliteButton() const { return mSatelliteButton.get(); }
    NSTextField *headerField() const { return mHeaderField.get(); }
    NSTextField *headerMessageField() const { return mHeaderMessageField.get(); }
    NSTextField *fieldEditor() const { return mFieldEditor.get(); }
    NSProgressIndicator *searchSpinner() const { return mSearchSpinner.get(); }
    void awakeFromNib();

    // The new record (the result gets its key, 0 when the library refused it); null without a result, library or dictionary.
    SqUserPlace *createUserPlaceForLocationSearchResult(const Ref<LocationSearchResult> &result);
    // Asks first when photos or events use the place; true when the record went.
    bool removeUserPlaceForLocationSearchResult(const Ref<LocationSearchResult> &result);
    void setName(const Ref<NSString> &name, const Ref<LocationSearchResult> &result);
    void setDescription(const Ref<NSString> &description, const Ref<LocationSearchResult> &result);
    // Refused, nothing changed, outside ±90 latitude or ±180 longitude.
    void setLatitude(float latitude, float longitude, float radius, const Ref<LocationSearchResult> &result);
    // A reverse-lookup answer: the place's places, and the photos and events assigned to it follow.
    void setGeoHierarchy(const Ref<GeoHierarchy> &hierarchy, const Ref<LocationSearchResult> &result);
    static Ref<NSMutableDictionary> placeDictionaryForSqUserPlace(SqUserPlace *place);
    static Ref<GeoHierarchy> geoHierarchyForSqUserPlace(SqUserPlace *) { return nullptr; }
    // The saved places sorted by name; answers the row of the place with the key (0 when none).
    NSUInteger loadSavedUserLocations(uint32_t selectKey);
    Ref<NSArray> savedLocations() const { return mSavedLocations; }

private:
    friend struct LocationManagerPanelBuilder;
    void loadPanel();
    void beginSheet(NSWindow *window, LocationManagerSheetDelegate *delegate, void *contextInfo);
    void _sheetDidEnd(NSInteger returnCode, void *contextInfo);
    void endSearch();
    void addSearchAnswers(const Ref<NSArray> &results, const Ref<NSString> &query);
    void applyReverseAnswer(const Ref<NSArray> &results, const Ref<LocationSearchResult> &result);
    void reverseGeocode(const Ref<LocationSearchResult> &result);
    void selectRow(NSInteger row);
    void removeSaved(const Ref<LocationSearchResult> &result);
    void setMapType(NSButton *pressed, void (GoogleMapWebView::*use)(const id &));
    void setSearchFieldPlaceholderText();
    void pageLoadedTimer(NSTimer *timer);
    Ref<LocationSearchResult> resultAt(NSInteger row) const;
    // The scroll view around the results table.
    NSView *tableScrollView() const { return mResultsTable->superview() ? mResultsTable->superview()->superview() : nullptr; }

    SqUserPlace *savedRecord(const Ref<LocationSearchResult> &result) const;
    void setHierarchyColumns(SqUserPlace *place, const Ref<GeoHierarchy> &hierarchy);
    void applyToAssigned(SqUserPlace *place);

    Ref<NSPanel> mPanel;
    Ref<NSSearchField> mSearchField;
    Ref<GoogleMapWebView> mMapView;
    Ref<LocationMapOverlay> mMapOverlay;
    Ref<NSView> mListModeControlParentView, mSearchFieldParentView;
    Ref<NSTextField> mHeaderField, mHeaderMessageField;
    Ref<NSSegmentedControl> mListModeControl;
    Ref<LocationTableView> mResultsTable;
    Ref<NSSlider> mZoomSlider;
    Ref<NSButton> mAddMarkerButton, mDoneButton, mCancelButton;
    Ref<NSProgressIndicator> mSearchSpinner;
    Ref<NSButton> mTerrainButton, mHybridButton, mSatelliteButton;
    Ref<NSTextField> mFieldEditor;
    Ref<LocationLookup> mLocationLookup;
    Ref<NSMutableArray> mSavedLocations = NSMutableArray::array();
    Ref<NSMutableArray> mFilteredSavedLocations = NSMutableArray::array();
    Ref<NSMutableArray> mSearchResults = NSMutableArray::array();
    LocationSearchResult *mSelectedResult = nullptr;
    Ref<LocationSearchResult> mDefaultResult;
    bool mShouldZoomToSelection = true;
    LocationManagerSheetDelegate *mSheetDelegate = nullptr;
    ImageDB *mImageDB;
    bool mSearchInProgress = false, mPerformingLatLonSearch = false, mSearchOnlySheet = false;
    Ref<NSRecursiveLock> mSearchLock = makeRef<NSRecursiveLock>();
    bool mShouldUpdateName = false;
    NSModalSession mModalSession = nullptr;
    std::shared_ptr<ScriptPage> mMapPage;
    Ref<NSTimer> mPageLoadedTimer;
    std::vector<id> mObservers;
};

// The panel layout "LocationManagerPanel": the map with its overlay, the
// left column (list-mode control, search field, results table) and the
// buttons, wired to the owner.
void KRBuildLocationManagerPanelLayout(LocationManagerController *owner, NSMutableArray *topLevelObjects);
