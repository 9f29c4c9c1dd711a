// The panel layout "LocationManagerPanel": on the left the header texts, the
// list-mode control (saved places, search results) and the search field, each
// in a parent view of its own, and the results table; on the right the map
// with its overlay; along the bottom the map-type toggles, the zoom slider,
// the drop-pin button and Cancel and Done.
#include "Location/GoogleMapWebView.h"
#include "Location/LocationManagerController.h"
#include "Location/PlacesPanelParts.h"
#include "Utils/StringUtil.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/Graphics/NSFont.h"

namespace {

constexpr CGFloat kWidth = 860, kHeight = 560, kMapX = 256;

Ref<NSTextField> label(NSRect frame, CGFloat size, bool bold) {
    Ref<NSTextField> field = NSTextField::labelWithString(""_ns);
    field->setFrame(frame);
    field->setFont(bold ? NSFont::boldSystemFontOfSize(size) : NSFont::systemFontOfSize(size));
    return field;
}

}  // namespace

// The layout's steps, which fill in the owner's outlets.
struct LocationManagerPanelBuilder {
    static void buildLeftColumn(LocationManagerController *owner, NSView *content);
    static void buildMap(LocationManagerController *owner, NSView *content, std::shared_ptr<ScriptPage> page);
    static void buildBottomRow(LocationManagerController *owner, NSView *content);
    static void finish(LocationManagerController *owner, const Ref<NSPanel> &panel);
};

void LocationManagerPanelBuilder::buildLeftColumn(LocationManagerController *owner, NSView *content) {
    owner->mHeaderField = label(NSMakeRect(10, kHeight - 36, kMapX - 20, 22), 13, true);
    owner->mHeaderMessageField = label(NSMakeRect(10, kHeight - 70, kMapX - 20, 32), 11, false);
    content->addSubview(owner->mHeaderField);
    content->addSubview(owner->mHeaderMessageField);

    owner->mListModeControlParentView = makeRef<NSView>(NSMakeRect(-1, kHeight - 102, kMapX + 2, 30));
    owner->mListModeControl = makeRef<NSSegmentedControl>(NSMakeRect(10, 2, kMapX - 20, 26));
    owner->mListModeControl->setSegmentCount(2);
    owner->mListModeControl->setLabel(StringUtil::localizedString("LocationSavedPlacesTab"_ns), 0);
    owner->mListModeControl->setLabel(StringUtil::localizedString("LocationSearchResultsTab"_ns), 1);
    owner->mListModeControl->setTarget(owner);
    owner->mListModeControl->setAction(SEL("changeListMode:"));
    owner->mListModeControlParentView->addSubview(owner->mListModeControl);
    content->addSubview(owner->mListModeControlParentView);

    owner->mSearchFieldParentView = makeRef<NSView>(NSMakeRect(0, kHeight - 131, kMapX, 29));
    owner->mSearchField = makeRef<NSSearchField>(NSMakeRect(10, 3, kMapX - 20, 22));
    owner->mSearchField->setTarget(owner);
    owner->mSearchField->setAction(SEL("performSearch:"));
    owner->mSearchFieldParentView->addSubview(owner->mSearchField);
    content->addSubview(owner->mSearchFieldParentView);

    auto scroll = makeRef<NSScrollView>(NSMakeRect(0, 52, kMapX - 1, kHeight - 183));
    owner->mResultsTable = makeRef<LocationTableView>(NSMakeRect(0, 0, kMapX - 1, kHeight - 183));
    auto column = makeRef<NSTableColumn>("primary"_ns);
    column->setWidth(kMapX - 1);
    column->setEditable(false);
    owner->mResultsTable->addTableColumn(column);
    scroll->setDocumentView(owner->mResultsTable);
    content->addSubview(scroll);
}

void LocationManagerPanelBuilder::buildMap(LocationManagerController *owner, NSView *content,
                                           std::shared_ptr<ScriptPage> page) {
    const NSRect mapFrame = NSMakeRect(kMapX, 52, kWidth - kMapX, kHeight - 52);
    owner->mMapView = makeRef<GoogleMapWebView>(mapFrame, std::move(page));
    owner->mMapView->loadWebPageForDelegate(nullptr);  // the map page, unless one was given
    owner->mMapOverlay = makeRef<LocationMapOverlay>(mapFrame);
    owner->mMapOverlay->setMapView(owner->mMapView.get());
    owner->mMapOverlay->setOwner(owner);
    content->addSubview(owner->mMapView);
    content->addSubview(owner->mMapOverlay);
}

void LocationManagerPanelBuilder::buildBottomRow(LocationManagerController *owner, NSView *content) {
    owner->mTerrainButton = PlacesPanelButton(NSMakeRect(kMapX + 10, 14, 70, 24), "PlacesMapHeaderNormal", owner, "useTerrain:");
    owner->mHybridButton = PlacesPanelButton(NSMakeRect(kMapX + 80, 14, 70, 24), "PlacesMapHeaderHybrid", owner, "useHybrid:");
    owner->mSatelliteButton = PlacesPanelButton(NSMakeRect(kMapX + 150, 14, 70, 24), "PlacesMapHeaderSatellite", owner, "useSatellite:");
    owner->mZoomSlider = makeRef<NSSlider>(NSMakeRect(kMapX + 230, 16, 120, 20));
    owner->mZoomSlider->setMinValue(1);
    owner->mZoomSlider->setMaxValue(15);
    owner->mZoomSlider->setTarget(owner);
    owner->mZoomSlider->setAction(SEL("setZoom:"));
    owner->mAddMarkerButton = PlacesPanelButton(NSMakeRect(10, 14, 110, 24), "LocationDropPin", owner, "addCustomMarker:");
    owner->mSearchSpinner = makeRef<NSProgressIndicator>(NSMakeRect(130, 18, 16, 16));
    owner->mDoneButton = PlacesPanelButton(NSMakeRect(kWidth - 14 - 80, 12, 80, 28), "DoneButtonLabel", owner, "okButtonAction:");
    owner->mCancelButton = PlacesPanelButton(NSMakeRect(kWidth - 14 - 160, 12, 80, 28), "CancelButtonLabel", owner,
                                  "cancelButtonAction:");
    for (const Ref<NSView> &view : {Ref<NSView>(owner->mTerrainButton), Ref<NSView>(owner->mHybridButton),
                                    Ref<NSView>(owner->mSatelliteButton), Ref<NSView>(owner->mZoomSlider),
                                    Ref<NSView>(owner->mAddMarkerButton), Ref<NSView>(owner->mSearchSpinner),
                                    Ref<NSView>(owner->mDoneButton), Ref<NSView>(owner->mCancelButton)})
        content->addSubview(view);
}

void LocationManagerPanelBuilder::finish(LocationManagerController *owner, const Ref<NSPanel> &panel) {
    owner->mPanel = panel;
    owner->awakeFromNib();
}

void KRBuildLocationManagerPanelLayout(LocationManagerController *owner, NSMutableArray *topLevelObjects) {
    auto panel = makeRef<NSPanel>(NSMakeRect(0, 0, kWidth, kHeight), NSTitledWindowMask, NSBackingStoreBuffered, false);
    panel->setReleasedWhenClosed(false);
    NSView *content = panel->contentView();
    LocationManagerPanelBuilder::buildLeftColumn(owner, content);
    LocationManagerPanelBuilder::buildMap(owner, content, owner->mapPage());
    LocationManagerPanelBuilder::buildBottomRow(owner, content);
    topLevelObjects->addObject(panel);
    LocationManagerPanelBuilder::finish(owner, panel);
}
