// Fakes of the places for the flip panel tests (map, overlay, drop-down
// list, location dictionaries and a browser that logs), and a fixture of a
// test-made library with photos that have positions, over the virtual
// screen with a main window.
#pragma once

#include "HUDTestSupport.h"
#include "Utils/KRCurrentEvent.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "tests/fixtures/model/FakeLibraryStore.h"
#include "ui/hud/HUDHost.h"
#include "ui/hud/windows/SVWindow.h"

#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace fliptest {

using Log = std::vector<std::string>;

class FakeMap : public HUDMapView {
public:
    FakeMap(NSRect frame, Log *log) : HUDMapView(frame), mLog(log) {}
    bool isPageLoaded() override { return loaded; }
    bool needsToResize() override { return resize; }
    void setMapSize(NSSize size) override { note("size " + std::to_string(int(size.width)) + "x" + std::to_string(int(size.height))); }
    void showMarkers(const Ref<NSArray> &places, bool zoom) override {
        markers = places;
        note("markers " + std::to_string(places->count()) + (zoom ? " zoom" : ""));
    }
    NSPoint getCenter() override { return note("centre"), centre; }
    int getZoom() override { return zoom; }
    void setZoomLevel(int z) override { note("zoom " + std::to_string(z)); }
    void setCenterLatitude(float lat, float lon, int z, bool force) override {
        char text[80];
        snprintf(text, sizeof text, "centre %g %g zoom %d%s", lat, lon, z, force ? " forced" : "");
        note(text);
    }
    void useTerrainMap(const id &) override { note("terrain"); }
    void useHybridMap(const id &) override { note("hybrid"); }
    void useSatelliteMap(const id &) override { note("satellite"); }
    NSRect getMapCorners() override { return NSMakeRect(-10, 40, 20, 10); }
    void note(const std::string &s) { mLog->push_back("map " + s); }
    bool loaded = true, resize = false;
    NSPoint centre{4.8, 45.7};
    int zoom = 10;
    Ref<NSArray> markers;
    Log *mLog;
};

class FakeOverlay : public HUDMapOverlay {
public:
    FakeOverlay(NSRect frame, Log *log) : HUDMapOverlay(frame), mLog(log) {}
    void loadWebPageAsDelegate() override { note("load page"); }
    void setDraggingDisabled(bool f) override { note(f ? "no dragging" : "dragging"); }
    void setNetworkAvailable(bool f) override { note(f ? "network" : "no network"); }
    void setSelectionDisabled(bool f) override { note(f ? "no selection" : "selection"); }
    void startListeningForNetwork() override { note("listen"); }
    void endListeningForNework() override { note("stop listening"); }
    void momentarilyMarkPlace(const Ref<NSDictionary> &place) override {
        note("moment " + std::to_string(place->count()) + " " +
             std::to_string(kr_cast<NSNumber>(place->objectForKey("latitude"_ns).get())->doubleValue()));
    }
    void markPlaces(const Ref<NSArray> &places, int type, bool clear, bool animate) override {
        note("mark " + std::to_string(places->count()) + " type " + std::to_string(type) + (clear ? " clear" : "") +
             (animate ? " animate" : ""));
    }
    void setMapIsLoading(bool f) override { note(f ? "loading" : "loaded"); }
    void watchForZoomEnd() override { note("watch zoom"); }
    void note(const std::string &s) { mLog->push_back("overlay " + s); }
    Log *mLog;
};

class FakeMenu : public HUDLocationCompletionMenu {
public:
    FakeMenu(NSRect frame, Log *log) : HUDLocationCompletionMenu(frame), mLog(log) {}
    void setWindowFrame(NSRect f) override { windowFrame = f; }
    void setDB(KRLibraryStore *db) override { note(db ? "db" : "no db"); }
    void setKey(uint32_t key, int source) override { note("key " + std::to_string(key) + " from " + std::to_string(source)); }
    void setResizesWindow(bool f, NSObject *o) override { owner = o, note(f ? "resizes" : "fixed"); }
    void updateForText(const Ref<NSString> &t, bool local) override {
        note(std::string("text ") + (t ? t->UTF8String() : "") + (local ? " local" : ""));
    }
    void selectNextItem() override { note("next item"); }
    void setEmptyLocation() override { note("empty"); }
    void setLocationFromSelection() override { note("take selection"); }
    void setSuppressAutocomplete(bool f) override { note(f ? "suppress" : "autocomplete"); }
    void note(const std::string &s) { mLog->push_back("list " + s); }
    NSRect windowFrame = NSZeroRect;
    NSObject *owner = nullptr;
    Log *mLog;
};

inline Ref<NSDictionary> place(double latitude, double longitude) {
    return NSDictionary::dictionaryWithObjectsAndKeys(NSNumber::numberWithDouble(latitude), "latitude"_ns,
                                                      NSNumber::numberWithDouble(longitude), "longitude"_ns,
                                                      "Somewhere"_ns, "name"_ns);
}

class FakePlaces : public HUDHost {
public:
    explicit FakePlaces(Log *log) : mLog(log) {}
    Ref<NSDictionary> inheritedLocationDictFromPhoto(KRPhotoInfo *p) override {
        return place(p->gpsLatitude(), p->gpsLongitude());
    }
    Ref<NSDictionary> locationDictFromRoll(KRRoll *e) override {
        return place(e->locationLatitude(), e->locationLongitude());
    }
    Ref<NSDictionary> locationForeignKeyDictFromPhoto(KRPhotoInfo *p) override {
        return NSDictionary::dictionaryWithObject(NSNumber::numberWithUnsignedInt(p->key() + 1000), "poi id"_ns);
    }
    void assignLocationForeignKeyDict(const Ref<NSDictionary> &keys, KRPhotoInfo *p) override {
        auto *poi = kr_cast<NSNumber>(keys->objectForKey("poi id"_ns).get());
        mLog->push_back("assign " + std::to_string(poi ? poi->unsignedIntValue() : 0) + " to " +
                        std::to_string(p->key()));
    }
    id makeLocationData() override { return ++locationData, makeRef<NSObject>(); }
    Ref<HUDLocationCompletionMenu> makeLocationCompletionMenu(NSRect frame, NSTextField *) override {
        ++menus;
        return makeRef<FakeMenu>(frame, mLog);
    }
    int locationData = 0, menus = 0;
    Log *mLog;
};


inline uint32_t gModifiers = 0;
inline KRCurrentEventInfo currentEvent() { return {true, gModifiers, 1.0}; }

// The photo browser of a photo panel: logs what the panel tells it.
class LoggingBrowser : public NSObject, public HUDPhotoBrowser {
public:
    explicit LoggingBrowser(Log *log) : mLog(log) {}
    void closingFlipInfo() override { mLog->push_back("browser closing"); }
    void nextImage() override { mLog->push_back("browser next"); }
    void previousImage() override { mLog->push_back("browser previous"); }
    Log *mLog;
};

// A library in the test's home, the fake places installed, and a main window.
class PlacesFlipTest : public hudtest::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        NSUserDefaults::standardUserDefaults()->setInteger(2, "GeocodeLookupPreference"_ns);  // lookups may proceed
        mStore = makeRef<fixtures::FakeLibraryStore>(mHome);
        HUDHost::install(&host);
        main = makeRef<SVWindow>(NSMakeRect(100, 100, 800, 500), NSTitledWindowMask, NSBackingStoreBuffered, false);
        main->setReleasedWhenClosed(false);
        main->makeKeyAndOrderFront(nullptr);
        main->makeMainWindow();
        KRSetCurrentEventProvider(currentEvent);
        gModifiers = 0;
    }
    void TearDown() override {
        KRSetCurrentEventProvider(nullptr);
        mPhotos.clear();
        HUDHost::install(nullptr);
        mStore = nullptr;
        ScreenTest::TearDown();
    }
    // A photo of the store with its own position, manual flag and date.
    KRPhotoInfo *photo(uint32_t key, double latitude, double longitude, bool manual = false, double date = 0) {
        auto *p = new KRPhotoInfo(mStore.get(), nullptr);
        mStore->beginWriteTransaction();
        p->setKey(key, false);
        SqPhotoInfoSetPrimaryKey(p->record(), key);
        SqPhotoInfoSetPhotoDate(p->record(), date);
        p->setGpsLatitude(latitude, false);
        p->setGpsLongitude(longitude, false);
        p->record()->manualLocation = manual;
        KRPhotoInfo::flushPendingChanges(p, false);
        mStore->endTransaction();
        mStore->adoptPhoto(p);
        return p;
    }
    KRPhotoList *list(std::initializer_list<KRPhotoInfo *> photos) {
        mPhotos.push_back(std::make_unique<KRPhotoList>());
        for (KRPhotoInfo *p : photos) mPhotos.back()->insertPhoto(p, false, mPhotos.back()->count(), false, false);
        return mPhotos.back().get();
    }
    bool logged(const std::string &line) const { return std::find(log.begin(), log.end(), line) != log.end(); }

    Log log;
    FakePlaces host{&log};
    Ref<fixtures::FakeLibraryStore> mStore;
    std::vector<std::unique_ptr<KRPhotoList>> mPhotos;
    Ref<SVWindow> main;
    Ref<FakeMap> map = makeRef<FakeMap>(NSMakeRect(10, 10, 280, 120), &log);
    Ref<FakeOverlay> overlay = makeRef<FakeOverlay>(NSMakeRect(10, 10, 280, 120), &log);
};

}  // namespace fliptest
