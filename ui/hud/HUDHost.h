// What the HUD kit asks of the layers above it: the places' map, its
// overlay, the drop-down list of places and the location dictionaries of
// photos and events. The program installs a host at start-up; without one
// every question answers nil. The map and overlay are views the panels'
// builders place; the kit knows them through the classes below.
#pragma once

#include "platform/AppKit/NSResponder.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSView.h"
#include "platform/Foundation/KRWeak.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"

#include <vector>

class KRLibraryStore;
class KRPhotoInfo;
class KRRoll;
class KRSelectionList;
class NSUndoManager;

// The map: a web view of the map page. Centres are (longitude, latitude).
class HUDMapView : public NSView {
public:
    using NSView::NSView;
    virtual bool isPageLoaded() = 0;
    virtual bool needsToResize() = 0;
    virtual void setMapSize(NSSize size) = 0;
    virtual void showMarkers(const Ref<NSArray> &places, bool shouldZoom) = 0;
    virtual NSPoint getCenter() = 0;
    virtual int getZoom() = 0;
    virtual void setZoomLevel(int zoom) = 0;
    virtual void setCenterLatitude(float latitude, float longitude, int zoom, bool forceAnimation) = 0;
    virtual void useTerrainMap(const id &sender) = 0;
    virtual void useHybridMap(const id &sender) = 0;
    virtual void useSatelliteMap(const id &sender) = 0;
    virtual NSRect getMapCorners() = 0;
};

// The native overlay above the map. It sends its delegate mapLoaded once
// the page has loaded and zoomMapAtPoint on a click.
class HUDMapOverlay : public NSView {
public:
    using NSView::NSView;
    virtual void loadWebPageAsDelegate() = 0;
    virtual void setDraggingDisabled(bool flag) = 0;
    virtual void setNetworkAvailable(bool flag) = 0;
    virtual void setSelectionDisabled(bool flag) = 0;
    virtual void startListeningForNetwork() = 0;
    virtual void endListeningForNework() = 0;
    virtual void momentarilyMarkPlace(const Ref<NSDictionary> &place) = 0;
    virtual void markPlaces(const Ref<NSArray> &places, int type, bool clearExisting, bool animate) = 0;
    virtual void setMapIsLoading(bool flag) = 0;
    virtual void watchForZoomEnd() = 0;
};

// The drop-down list of places under a location field. It tells its owner
// (KRMapViewFlip) completionMenuShouldHide when it wants to close.
class HUDLocationCompletionMenu : public NSView {
public:
    using NSView::NSView;
    virtual void setWindowFrame(NSRect frame) = 0;
    virtual void setDB(KRLibraryStore *db) = 0;
    virtual void setKey(uint32_t key, int source) = 0;  // source: 0 event, 1 photos
    virtual void setResizesWindow(bool flag, NSObject *owner) = 0;
    virtual void updateForText(const Ref<NSString> &text, bool forceLocalDatabaseUse) = 0;
    virtual void selectNextItem() = 0;
    virtual void setEmptyLocation() = 0;
    virtual void setLocationFromSelection() = 0;
    virtual void setSuppressAutocomplete(bool flag) = 0;
};

// The panels' one-line field: a placeholder, a field whose text can seed
// this one, and a hover look kept while a drop-down list belongs to it.
class HUDLocationTextField : public NSTextField {
    KR_DECLARE_CLASS(HUDLocationTextField, NSTextField)
public:
    HUDLocationTextField() : HUDLocationTextField(NSZeroRect) {}
    explicit HUDLocationTextField(NSRect frame) : NSTextField(frame) {}
    void setPlaceholderText(const Ref<NSString> &text) { textFieldCell()->setPlaceholderString(text); }
    Ref<NSString> placeholderText() const { return textFieldCell()->placeholderString(); }
    // The text, nil while the field shows its placeholder (empty text).
    Ref<NSString> string() const {
        Ref<NSString> text = stringValue();
        return text && text->length() == 0 && placeholderText() ? nullptr : text;
    }
    void setLocationParseField(NSView *field) { mLocationParseField = field; }
    NSView *locationParseField() const { return mLocationParseField.get(); }
    void overrideDismiss(bool flag) { mOverrideDismiss = flag; }
    bool isOverridingDismiss() const { return mOverrideDismiss; }

private:
    KRWeak<NSView> mLocationParseField;
    bool mOverrideDismiss = false;
};

// The photo browser that owns a photo flip panel: told when the panel
// closes, and asked to move its selection (it then updates the panel).
class HUDPhotoBrowser {
public:
    virtual ~HUDPhotoBrowser() = default;
    virtual void closingFlipInfo() {}
    virtual void nextImage() {}
    virtual void previousImage() {}
};

// The events grid that owns the event panel: told when the panel is no
// longer active, asked to select its neighbouring events (it then updates
// the panel), and to make the photo the panel's tile shows its event's key
// photo.
class HUDEventView {
public:
    virtual ~HUDEventView() = default;
    virtual void setEventInfoActive(bool active) {}
    virtual void selectPreviousEvent() {}
    virtual void selectNextEvent() {}
    virtual void makePhotoEventKey(const id &sender) {}
};

// A person of the people model as the people panel reads it.
struct HUDPersonFace {
    uint32_t photoKey = 0;
    int32_t faceIndex = 0;
};
struct HUDPersonRecord {
    int faceKey = 0;
    uint32_t keyPhotoKey = 0;
    Ref<NSString> name, fullName, email;
    std::vector<HUDPersonFace> faces;
};

// The people view that owns a people flip panel, with its model, its grid
// and the library's face detector behind it.
class HUDPeopleView {
public:
    virtual ~HUDPeopleView() = default;
    // The model's record of the person, null when there is none.
    virtual const HUDPersonRecord *personWithFaceKey(int faceKey) = 0;
    // Renames the person with an undo of its own.
    virtual void renamePersonInfo(int faceKey, const Ref<NSString> &fromName, const Ref<NSString> &toName,
                                  const Ref<NSString> &fromFullName, const Ref<NSString> &toFullName,
                                  const Ref<NSString> &fromEmail, const Ref<NSString> &toEmail,
                                  NSUndoManager *undoManager) = 0;
    // The grid's selection moved by the offset (the view then updates the panel).
    virtual void moveSelection(int offset, bool shiftDown) = 0;
    virtual void setFlipInfoActive(bool active) = 0;
    // The face detector's key photo of a person, and where a face's tile
    // sits in its thumbnail (1 against one edge, 0 centred, else the other).
    virtual void setKeyImageKey(uint32_t photoKey, int faceKey) = 0;
    virtual int faceThumbnailPosition(uint32_t photoKey, int faceIndex) = 0;
};

class HUDHost {
public:
    virtual ~HUDHost() = default;
    // The field editor the flip panels give all their fields (one per
    // panel, kept); nil: each field edits with the kit's own.
    virtual Ref<NSResponder> makeFlipFieldEditor() { return nullptr; }
    // A photo's location dictionary, falling back to its event's.
    virtual Ref<NSDictionary> inheritedLocationDictFromPhoto(KRPhotoInfo *photo) { return nullptr; }
    virtual Ref<NSDictionary> locationDictFromRoll(KRRoll *event) { return nullptr; }
    // Gives the event the place of a location dictionary.
    virtual void assignLocationDictToRoll(const Ref<NSDictionary> &dict, KRRoll *event) {}
    // The keys of a photo's place records, and writing them back.
    virtual Ref<NSDictionary> locationForeignKeyDictFromPhoto(KRPhotoInfo *photo) { return nullptr; }
    virtual void assignLocationForeignKeyDict(const Ref<NSDictionary> &keys, KRPhotoInfo *photo) {}
    // ---- The photo grid's location paste
    // A photo's own location dictionary (no fallback to its event's), and
    // applying such a dictionary to a photo.
    virtual Ref<NSDictionary> locationDictFromPhoto(KRPhotoInfo *photo) { return nullptr; }
    virtual void setLocationForPhoto(KRPhotoInfo *photo, const Ref<NSDictionary> &dict) {}
    // Access to the place databases, made once by the map panel.
    virtual id makeLocationData() { return nullptr; }
    // A drop-down list of places for the field.
    virtual Ref<HUDLocationCompletionMenu> makeLocationCompletionMenu(NSRect frame, NSTextField *field) {
        return nullptr;
    }

    // GPS track data for the selected events (a track file the user picks,
    // or the phone's location log); the places layer does the work.
    virtual void addGPSTrackingDataToEvents(KRSelectionList *selection) {}
    virtual void addGPSTrackingDataFromPhoneForEvents(KRSelectionList *selection) {}

    // The installed host (not owned), or a neutral one.
    static void install(HUDHost *host);
    static HUDHost &current();
};
