// LocationInspector: the floating panel that shows the main window's
// selection on a map: the located photos of the selection (type 1), the
// other located photos of the same event (type 2) and the places of selected
// events (type 3). It follows the selection and the library's change
// messages, opens the magnifier on a photo whose pin is clicked and moves a
// photo whose pin is dragged.
#pragma once

#include "Location/GoogleMapWebView.h"
#include "Location/LocationMapOverlay.h"

#include "platform/AppKit/NSPanel.h"
#include "support/MessageChannel.h"

#include <memory>

class KRLibraryStore;
class KRPhotoInfo;
class KRPhotoList;
class KRSelectionList;

// What the inspector needs of the main window; the program installs it.
class LocationInspectorHost {
public:
    virtual ~LocationInspectorHost() = default;
    // A new copy of the current selection (the inspector deletes it).
    virtual KRSelectionList *newSelection() = 0;
    // A new list of the visible photos of the current album (the inspector deletes it).
    virtual KRPhotoList *newVisiblePhotosOfCurrentAlbum() = 0;
    virtual KRLibraryStore *library() = 0;
    virtual void showMagnifierForPhotoInfo(KRPhotoInfo *photo) = 0;
    virtual void dismissMagnifier() = 0;
};

// The photo and event markers of the selection the panel shows.
struct LocationInspectorMarks {
    Ref<NSMutableArray> selectedPhotos = NSMutableArray::array(), otherPhotos = NSMutableArray::array();
    Ref<NSMutableArray> events = NSMutableArray::array();  // place dictionaries of events shown alone
    bool zoomToAll = false;
};

class LocationInspector : public NSObject, public LocationMapOverlayOwner {
    KR_DECLARE_CLASS(LocationInspector, NSObject)
public:
    explicit LocationInspector(LocationInspectorHost *host = nullptr, std::shared_ptr<ScriptPage> page = nullptr);
    ~LocationInspector() override;

    void show();
    void hide();
    bool isVisible() const;
    void selectionChanged(const id &notification);
    void handleEventLocationChange(const id &sender);
    static void togglePathDrawing(GoogleMapWebView *map, bool optionKey);
    void clickedMapMarker(LocationMapMarker *marker) override;
    void takeNewLocationFromMapMarker(LocationMapMarker *marker) override;
    // The map page's load state, from the page's host.
    void setLoading(bool loading);

    // What a selection shows: the rules of the panel, without the map.
    // Reads the photos and events in a transaction of the library.
    static LocationInspectorMarks marksForSelection(KRSelectionList *selection, KRLibraryStore *library);
    void _updatePanel();

    NSPanel *window() const { return mWindow.get(); }
    GoogleMapWebView *mapView() const { return mMapView.get(); }
    LocationMapOverlay *mapOverlay() const { return mMapOverlay.get(); }
    bool isListening() const { return mMessageReceiverCreated; }
    uint32_t currentMagnifiedPhoto() const { return mCurrentMagnifiedPhoto; }

private:
    void _loadNibIfNeeded();
    void _disableListeners();
    static void libraryMessage(uint32_t message, SupportWord data1, SupportWord data2, SupportWord data3, void *inspector);

    LocationInspectorHost *mHost;
    std::shared_ptr<ScriptPage> mPage;
    Ref<NSPanel> mWindow;
    MessageReceiver mMessageReceiver{};
    bool mMessageReceiverCreated = false;
    Ref<GoogleMapWebView> mMapView;
    Ref<LocationMapOverlay> mMapOverlay;
    std::unique_ptr<KRSelectionList> mSelection;
    uint32_t mCurrentMagnifiedPhoto = 0;
    bool mLoading = false;
    Ref<NSTimer> mMarkTimer;
    std::vector<id> mObservers;
};
