#include "ui/hud/flip/KRMapViewFlip.h"

#include "Utils/PreferenceKeys.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "ui/controls/EtchedText.h"
#include "ui/hud/drawing/StretchableImageButton.h"
#include "ui/hud/windows/DisappearingWindow.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Graphics/NSFont.h"

#include <cmath>
#include <utility>
#include <vector>

KR_DEFINE_CLASS(KRMapViewFlip, KRViewFlip)
KR_DEFINE_CLASS(FlipMapToolbarView, NSView)

KR_METHODS(KRMapViewFlip) {
    cls.addMethod("zoomInClicked:", &KRMapViewFlip::zoomInClicked);
    cls.addMethod("zoomOutClicked:", &KRMapViewFlip::zoomOutClicked);
    cls.addMethod("useTerrain:", &KRMapViewFlip::useTerrain);
    cls.addMethod("useHybrid:", &KRMapViewFlip::useHybrid);
    cls.addMethod("useSatellite:", &KRMapViewFlip::useSatellite);
    cls.addMethod("switchToPlaces:", &KRMapViewFlip::switchToPlaces);
    cls.addMethod("mapLoaded:", &KRMapViewFlip::mapLoaded);
    cls.addMethod("clearLocation:", &KRMapViewFlip::clearLocation);
    cls.addMethod("zoomMapAtPoint:", &KRMapViewFlip::zoomMapAtPoint);
}

inline constexpr NSStringConstant kLocationInfoChanged{"LocationInfoChanged"};
inline constexpr NSStringConstant kSkimmingPhotoWithLocation{"SkimmingPhotoWithLocation"};

namespace {

constexpr int kMarkerType = 4;
constexpr int kHandPlacedZoomOut = 3;
constexpr int kMaxZoomToZoomIn = 16;
constexpr double kSamePlace = 0.001;
constexpr double kNoCentre = 1.1920929e-7;

bool onMap(double latitude, double longitude) { return std::fabs(latitude) <= 90 && std::fabs(longitude) <= 180; }

void setHidden(NSView *view, bool hidden) {
    if (view) view->setHidden(hidden);
}

void removeObserver(id &token) {
    if (token) NSNotificationCenter::defaultCenter()->removeObserver(token.get()), token = nullptr;
}

}  // namespace

KRMapViewFlip::~KRMapViewFlip() {
    removeObserver(mLocationObserver);
    removeObserver(mSkimmingObserver);
    if (_locationCompletionWindow) {
        if (NSWindow *main = _locationCompletionWindow->parentWindow()) main->removeChildWindow(_locationCompletionWindow.get());
        _locationCompletionWindow->orderOut(nullptr);
    }
}

// ---- The map

bool KRMapViewFlip::markLocationsFromPhotoList(KRPhotoList *photos) {
    if (!photos || photos->count() <= 0) {
        updateForLocation(false);
        return false;
    }
    auto places = NSMutableArray::array();
    std::vector<std::pair<double, double>> seen;  // (longitude, latitude)
    bool manual = true;
    for (int32_t i = 0; i < photos->count(); ++i) {
        KRPhotoInfo *photo = photos->photoAtIndex(i);
        if (!photo || !photo->hasLocationForLookup()) continue;
        const float latitude = float(photo->gpsLatitudeOrEvent()), longitude = float(photo->gpsLongitudeOrEvent());
        if (onMap(photo->gpsLatitude(), photo->gpsLongitude())) manual = photo->manualLocation();
        if (!onMap(latitude, longitude)) continue;
        bool known = false;
        for (const auto &[lon, lat] : seen)
            known = known || (std::fabs(lon - longitude) < kSamePlace && std::fabs(lat - latitude) < kSamePlace);
        if (known) continue;
        Ref<NSDictionary> place = HUDHost::current().inheritedLocationDictFromPhoto(photo);
        if (!place) continue;
        places->addObject(place);
        seen.emplace_back(longitude, latitude);
    }
    const bool shown = addPlacesToMap(places, manual);
    updateForLocation(shown);
    return shown;
}

bool KRMapViewFlip::markLocationFromEvent(KRRoll *event) {
    Ref<HUDMapView> map = _locationMapView.strong();
    auto places = NSMutableArray::array();
    bool manual = false;
    if (event) {
        manual = event->manualLocation();
        if (onMap(event->locationLatitude(), event->locationLongitude()))
            if (Ref<NSDictionary> place = HUDHost::current().locationDictFromRoll(event)) places->addObject(place);
    }
    const bool shown = event && addPlacesToMap(places, manual);
    setHidden(_placeholderMap.get(), shown);
    if (map) map->display();
    return shown;
}

bool KRMapViewFlip::addPlacesToMap(const Ref<NSArray> &places, bool manuallyAssigned) {
    if (!places || places->count() == 0 || isAnimating()) {
        updateForLocation(false);
        return false;
    }
    Ref<HUDMapView> map = _locationMapView.strong();
    Ref<HUDMapOverlay> overlay = _locationMapOverlay.strong();
    if (map && map->isPageLoaded()) {
        if (map->needsToResize()) map->setMapSize(map->frame().size);
        setHidden(_placeholderMap.get(), true);
        if (overlay) overlay->markPlaces(places, kMarkerType, true, false);
        map->showMarkers(places, true);
        _centerPoint = map->getCenter();
        if (manuallyAssigned) map->setZoomLevel(map->getZoom() - kHandPlacedZoomOut);
    } else {
        mMapNeedsData = true;
        if (overlay) overlay->setMapIsLoading(true);
    }
    updateForLocation(true);
    return true;
}

void KRMapViewFlip::updateForLocation(bool hasPlace) {
    if (!hasPlace) {
        setHidden(_placeholderMap.get(), false);
        return;
    }
    Ref<HUDMapView> map = _locationMapView.strong();
    if (map && map->isPageLoaded()) setHidden(_placeholderMap.get(), true);
}

void KRMapViewFlip::updateCompletion() {
    if (!_locationCompletion) return;
    _locationCompletion->setDB(currentDB());
    _locationCompletion->setKey(currentKey(), locationCompletionType());
}

void KRMapViewFlip::initializeWebState() {
    Ref<HUDMapOverlay> overlay = _locationMapOverlay.strong();
    if (!mLocationData) {
        mLocationData = HUDHost::current().makeLocationData();
        if (overlay) {
            overlay->loadWebPageAsDelegate();
            overlay->setDraggingDisabled(true);
            overlay->setSelectionDisabled(true);
            overlay->setNetworkAvailable(true);
        }
    }
    if (overlay) overlay->startListeningForNetwork();
    mMapCorners = NSZeroRect;
}

// ---- Actions

void KRMapViewFlip::zoomBy(int delta) {
    Ref<HUDMapView> map = _locationMapView.strong();
    if (!map) return;
    if (std::fabs(_centerPoint.x) < kNoCentre && std::fabs(_centerPoint.y) < kNoCentre) _centerPoint = map->getCenter();
    map->setCenterLatitude(float(_centerPoint.y), float(_centerPoint.x), map->getZoom() + delta, true);
}

void KRMapViewFlip::zoomMapAtPoint(const id &) {
    Ref<HUDMapView> map = _locationMapView.strong();
    if (!map) return;
    const int delta = PreferenceKeys::controlKeyDown() ? -1 : 1;
    const int zoom = map->getZoom();
    if (delta > 0 ? zoom > kMaxZoomToZoomIn : zoom <= 1) return;
    if (Ref<HUDMapOverlay> overlay = _locationMapOverlay.strong()) overlay->watchForZoomEnd();
    const NSPoint centre = map->getCenter();
    map->setCenterLatitude(float(centre.y), float(centre.x), zoom + delta, true);
}

void KRMapViewFlip::useStyle(NSButton *clicked, NSButton *other1, NSButton *other2,
                             void (HUDMapView::*style)(const id &)) {
    const bool otherOn = (other1 && other1->state() == NSOnState) || (other2 && other2->state() == NSOnState);
    if (!otherOn) {
        if (clicked) clicked->setState(NSOnState);
        return;
    }
    if (other1) other1->setState(NSOffState);
    if (other2) other2->setState(NSOffState);
    if (Ref<HUDMapView> map = _locationMapView.strong()) (map.get()->*style)(self());
}

void KRMapViewFlip::useTerrain(const id &) {
    useStyle(_terrainButton.get(), _hybridButton.get(), _satelliteButton.get(), &HUDMapView::useTerrainMap);
}

void KRMapViewFlip::useHybrid(const id &) {
    useStyle(_hybridButton.get(), _terrainButton.get(), _satelliteButton.get(), &HUDMapView::useHybridMap);
}

void KRMapViewFlip::useSatellite(const id &) {
    useStyle(_satelliteButton.get(), _terrainButton.get(), _hybridButton.get(), &HUDMapView::useSatelliteMap);
}

void KRMapViewFlip::showPlacesClicked() {
    if (Ref<HUDMapView> map = _locationMapView.strong()) mMapCorners = map->getMapCorners();
    close(self());
}

void KRMapViewFlip::clearLocation(const id &) {
    if (_locationCompletion) _locationCompletion->setEmptyLocation();
    completionMenuShouldHide(self());
    updateUI();
}

// ---- The location field

void KRMapViewFlip::controlTextDidChange(NSNotification *notification) {
    HUDLocationTextField *field = locationTextField();
    if (!field || notification->object().get() != field) return;
    if (!_locationCompletionWindow) showCompletionList(field);
    if (_locationCompletion) _locationCompletion->updateForText(field->stringValue(), false);
}

void KRMapViewFlip::showCompletionList(HUDLocationTextField *field) {
    NSView *container = field->superview();
    NSWindow *main = NSApp ? NSApp->mainWindow() : nullptr;
    if (!container || !window() || !main) return;
    pushUndoDictionary();
    const NSRect r = container->convertRectToView(container->bounds(), nullptr);
    const NSPoint origin = window()->convertBaseToScreen(NSMakePoint(r.origin.x + 1, r.origin.y - r.size.height));
    const NSRect frame{origin, {field->frame().size.width, r.size.height}};
    _locationCompletion = HUDHost::current().makeLocationCompletionMenu(NSRect{NSZeroPoint, frame.size}, field);
    if (!_locationCompletion) return;
    auto list = makeRef<DisappearingWindow>(frame, NSBorderlessWindowMask, NSBackingStoreBuffered, false);
    list->setBackgroundColor(NSColor::clearColor());
    list->setOpaque(false);
    _locationCompletion->setWindowFrame(frame);
    _locationCompletion->setDB(currentDB());
    _locationCompletion->setKey(currentKey(), locationCompletionType());
    list->setContentView(_locationCompletion);
    _locationCompletionWindow = list;
    main->addChildWindow(list.get(), NSWindowAbove);
    _locationCompletion->setResizesWindow(true, this);
    field->overrideDismiss(true);
    if (_locationClearButton) container->addSubview(_locationClearButton);
}

bool KRMapViewFlip::controlTextViewDoCommandBySelector(NSControl *control, const id &, SEL command) {
    HUDLocationTextField *field = locationTextField();
    if (!field || control != field) return false;
    if (command == SEL("insertNewline:") || command == SEL("insertNewlineIgnoringFieldEditor:")) {
        if (_locationCompletion) _locationCompletion->setLocationFromSelection();
        return window() && window()->makeFirstResponder(window());
    }
    if (command == SEL("insertTab:")) {
        if (window()) window()->selectNextKeyView(nullptr);
        return true;
    }
    if (command == SEL("insertBacktab:") || command == SEL("deleteBackward:") || command == SEL("deleteForward:")) {
        if (_locationCompletion) _locationCompletion->setSuppressAutocomplete(true);
        return false;
    }
    if (command == SEL("moveDown:")) {
        downArrowForTextField(field);
        return true;
    }
    return false;
}

void KRMapViewFlip::downArrowForTextField(NSTextField *field) {
    if (!field || field != locationTextField() || !busyWithCompletion()) return;
    if (_locationCompletion) _locationCompletion->selectNextItem();
    _locationCompletionWindow->makeKeyWindow();
}

bool KRMapViewFlip::controlTextShouldEndEditing(NSControl *, const id &) {
    completionMenuShouldHide(nullptr);
    return true;
}

void KRMapViewFlip::controlTextDidEndEditing(NSNotification *notification) {
    HUDLocationTextField *field = locationTextField();
    if (field && notification->object().get() == field) completionMenuShouldHide(nullptr);
}

void KRMapViewFlip::completionMenuShouldHide(const id &) {
    if (!_locationCompletionWindow) return;
    Ref<KRMapViewFlip> keep(this);
    if (_locationClearButton) _locationClearButton->removeFromSuperview();
    if (HUDLocationTextField *field = locationTextField()) field->overrideDismiss(false);
    Ref<NSWindow> list = std::move(_locationCompletionWindow);
    if (NSWindow *parent = list->parentWindow()) parent->removeChildWindow(list.get());
    list->orderOut(nullptr);
    if (window()) window()->makeKeyAndOrderFront(nullptr);
}

// ---- Opening, closing, loading

void KRMapViewFlip::animationCompleted() {
    KRViewFlip::animationCompleted();
    initializeWebState();
    updateUI();
    observeSkimming();
}

void KRMapViewFlip::observeSkimming() {
    removeObserver(mSkimmingObserver);
    KRWeak<KRMapViewFlip> weak(this);
    mSkimmingObserver = NSNotificationCenter::defaultCenter()->addObserverForName(
        kSkimmingPhotoWithLocation, nullptr, [weak](NSNotification *note) {
            if (Ref<KRMapViewFlip> flip = weak.strong()) flip->_showSkimmedPhotoLocation(note);
        });
}

void KRMapViewFlip::_showSkimmedPhotoLocation(NSNotification *notification) {
    NSDictionary *info = notification ? notification->userInfo().get() : nullptr;
    Ref<HUDMapOverlay> overlay = _locationMapOverlay.strong();
    if (!overlay || !info) return;
    overlay->momentarilyMarkPlace(NSDictionary::dictionaryWithObjectsAndKeys(
        info->objectForKey("latitude"_ns), "latitude"_ns, info->objectForKey("longitude"_ns), "longitude"_ns));
}

void KRMapViewFlip::updateFromLocationChange(NSNotification *) {
    if (!window()) return;
    window()->makeFirstResponder(nullptr);
    if (window()->isVisible()) updateUI();
}

void KRMapViewFlip::closeWithSave(bool save) {
    Ref<KRMapViewFlip> keep(this);
    completionMenuShouldHide(nullptr);
    KRViewFlip::closeWithSave(save);
    if (Ref<HUDMapOverlay> overlay = _locationMapOverlay.strong()) overlay->endListeningForNework();
}

void KRMapViewFlip::awakeFromNib() {
    if (HUDLocationTextField *field = locationTextField()) field->setLocationParseField(parseField());
    if (_locationClearButton) _locationClearButton->removeFromSuperview();
    removeObserver(mLocationObserver);
    KRWeak<KRMapViewFlip> weak(this);
    mLocationObserver = NSNotificationCenter::defaultCenter()->addObserverForName(
        kLocationInfoChanged, nullptr, [weak](NSNotification *note) {
            if (Ref<KRMapViewFlip> flip = weak.strong()) flip->updateFromLocationChange(note);
        });
    if (_terrainButton) setUpMapButtons();
}

void KRMapViewFlip::setUpMapButtons() {
    Ref<NSFont> font = NSFont::fontWithName("Helvetica Neue"_ns, 11);
    for (NSButton *button : {_terrainButton.get(), _hybridButton.get(), _satelliteButton.get()}) {
        if (!button) continue;
        button->setFont(font);
        button->setAlignment(NSCenterTextAlignment);
        if (auto *cell = kr_cast<StretchableImageButtonCell>(button->cell())) {
            cell->setSmoothFonts(false);
            cell->setSupportingToggleButton(true);
        }
    }
    if (Ref<NSImage> image = _terrainButton->image()) image->setFlipped(true);
    if (Ref<NSImage> image = _terrainButton->alternateImage()) image->setFlipped(true);
    _terrainButton->setState(NSOnState);
    if (Ref<EtchedText> label = _placesLabel.strong()) {
        label->setSmoothFonts(false);
        label->setEtched(false);
    }
    for (auto [button, action] : {std::pair{_plusButton.get(), "zoomInClicked:"}, {_minusButton.get(), "zoomOutClicked:"}})
        if (button) button->setTarget(this), button->setAction(SEL(action));
}

void KRMapViewFlip::setPlacesLabel(EtchedText *label) { _placesLabel = label; }

void KRMapViewFlip::setStyleButtons(NSButton *terrain, NSButton *hybrid, NSButton *satellite) {
    _terrainButton = terrain;
    _hybridButton = hybrid;
    _satelliteButton = satellite;
}

// ---- FlipMapToolbarView

FlipMapToolbarView::FlipMapToolbarView(NSRect frame)
    : NSView(frame), bgImage(makeRef<KRStretchableImage>("flip-map-bar-N"_ns, 2)) {
    bgImage->setFlipped(false);
}

void FlipMapToolbarView::drawRect(NSRect) {
    bgImage->drawInRect(NSMakeRect(0, 0, frame().size.width, frame().size.height));
}
