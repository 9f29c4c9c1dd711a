// Print maps off the main thread: land regions of requested areas read from
// a land-mass database (written here by Python) on the region loader's
// worker, and a map rendered into its layer on an operation queue.
#include "Location/KRMapElementRenderer.h"
#include "Location/KRMapRegionDatastore.h"
#include "Location/KRMapRegionLabel.h"
#include "Location/LocationData.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"

#include "BookMapFakes.h"
#include "LocationTestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <future>

namespace {

using namespace bookmap_test;

constexpr NSTimeInterval kPatience = 30;

// The regions' class side: what was registered, and a gate that holds the worker's lookups.
class RecordingRegions : public BookMapRegions {
public:
    BookMapRegion *regionWithIdentifier(int32_t identifier) override {
        std::unique_lock<std::mutex> hold(mLock);
        ++atGate;
        mGateChanged.wait(hold, [&] { return mOpen; });
        return registered.count(identifier) ? &mSome : nullptr;
    }
    void addRegion(int32_t identifier, const Ref<NSString> &, int32_t type, std::vector<NSPoint> data,
                   NSRect bounds) override {
        std::lock_guard<std::mutex> hold(mLock);
        registered[identifier] = {type, std::move(data), bounds};
    }
    bool labelsLoaded() override {
        std::lock_guard<std::mutex> hold(mLock);
        ++lookups;
        return !labels.empty();
    }
    void addLabel(const Ref<KRMapRegionLabel> &label) override {
        std::lock_guard<std::mutex> hold(mLock);
        labels.push_back(label);
    }
    void setRegionsBeingLoaded(bool loading) override {
        std::lock_guard<std::mutex> hold(mLock);
        if (!loading) ++loadingEnded;
    }
    void setGate(bool open) {
        {
            std::lock_guard<std::mutex> hold(mLock);
            mOpen = open;
        }
        mGateChanged.notify_all();
    }
    template <class F>
    auto read(F f) {
        std::lock_guard<std::mutex> hold(mLock);
        return f();
    }
    struct Region {
        int32_t type;
        std::vector<NSPoint> data;
        NSRect bounds;
    };
    std::map<int32_t, Region> registered;
    std::vector<Ref<KRMapRegionLabel>> labels;
    int lookups = 0, loadingEnded = 0, atGate = 0;

private:
    std::mutex mLock;
    std::condition_variable mGateChanged;
    bool mOpen = true;
    FakeRegion mSome{0, 10, true};
};

class RegionLoadingThreadTest : public ::testing::Test {
protected:
    bool withNames = false;
    void SetUp() override {
        BookMapSetRegions(&regions);
        const std::string land = folder / "VectorMaps.db";
        std::string script = folder / "write.py";
        // Three outlines (Germany-like, an island at the antimeridian, a Pacific sea) and two labels.
        std::ofstream(script) << "import sqlite3, struct, sys\n"
                                 "c = sqlite3.connect(sys.argv[1])\n"
                                 "c.execute('CREATE TABLE paths (id INTEGER PRIMARY KEY, type INTEGER, data BLOB, S REAL, W REAL, N REAL, E REAL)')\n"
                                 "c.execute('CREATE TABLE labels (id INTEGER, label TEXT, latitude REAL, longitude REAL, behavior INTEGER)')\n"
                                 "def ring(*pts): return struct.pack('<%dd' % (2 * len(pts)), *[v for p in pts for v in p])\n"
                                 "c.execute('INSERT INTO paths VALUES (1, 2, ?, 47.3, 5.9, 55.1, 15.0)', (ring((5.9, 47.3), (15.0, 47.3), (15.0, 55.1)),))\n"
                                 "c.execute('INSERT INTO paths VALUES (2, 1, ?, -17.0, 177.0, -16.0, 179.9)', (ring((177.0, -17.0), (179.9, -16.0)) + b'xyz',))\n"
                                 "c.execute('INSERT INTO paths VALUES (3, 3, ?, -10.0, -150.0, 10.0, -120.0)', (ring((-150.0, -10.0)),))\n"
                                 "c.execute(\"INSERT INTO labels VALUES (11, 'AppName', 51.0, 10.0, 1)\")\n"
                                 "c.execute(\"INSERT INTO labels VALUES (12, 'Fiji', -16.5, 178.0, 0)\")\n"
                                 "c.commit()\n";
        if (withNames)  // a database of the present form, with the labels' other names
            std::ofstream(script, std::ios::app)
                << "c.execute('CREATE TABLE labelNames (id INTEGER, language TEXT, name TEXT)')\n"
                   "c.execute(\"INSERT INTO labelNames VALUES (12, 'de', 'Fidschi'), (12, 'ja', '\\u30d5\\u30a3\\u30b8\\u30fc')\")\n"
                   "c.execute(\"INSERT INTO labelNames VALUES (11, 'de', 'Nicht dies')\")\n"
                   "c.commit()\n";
        ASSERT_EQ(std::system(("/usr/bin/python3 " + script + " '" + land + "'").c_str()), 0);
        data = makeRef<LocationData>(folder / "missing.db", land);
        ASSERT_TRUE(data->hasLandMasses());
        DVThread::mainThread()->addSubscriber(
            &listener, [this](const Ref<DVMessage> &) { ++loaded; }, KRMapRegionDatastore::messageCategory(),
            KRMapRegionDatastore::kLoadedTask);
    }
    void TearDown() override {
        DVThread::mainThread()->removeSubscriber(&listener);
        regions.setGate(true);
        BookMapSetRegions(nullptr);
    }
    static void request(NSRect area) {
        auto payload = NSMutableDictionary::dictionary();
        payload->setObject(NSStringFromRect(area), "MRDRegionRect"_ns);
        DVMessage::sendMessageWithCategory(KRMapRegionDatastore::messageCategory(), KRMapRegionDatastore::kLoadRequestTask,
                                           payload);
    }

    places_test::ScratchFolder folder;
    RecordingRegions regions;
    Ref<LocationData> data;
    NSObject listener;
    int loaded = 0;  // main thread
};

TEST_F(RegionLoadingThreadTest, TheOutlinesMeetingTheAreaAreRegisteredOnceWithTheLabels) {
    // South-west (5, 45), north-east (20, 60): only the first outline.
    data->loadLandMassesIntersectingSouthwest(NSMakePoint(5, 45), NSMakePoint(20, 60));
    ASSERT_EQ(regions.registered.size(), 1u);
    const auto &germany = regions.registered.at(1);
    EXPECT_EQ(germany.type, 2);
    ASSERT_EQ(germany.data.size(), 3u);
    EXPECT_FLOAT_EQ(germany.data[2].x, 15.0f);
    EXPECT_FLOAT_EQ(germany.data[2].y, 55.1f);
    EXPECT_FLOAT_EQ(germany.bounds.origin.x, 5.9f);
    EXPECT_FLOAT_EQ(germany.bounds.origin.y, 47.3f);
    EXPECT_FLOAT_EQ(germany.bounds.size.width, 15.0f - 5.9f);
    EXPECT_FLOAT_EQ(germany.bounds.size.height, 55.1f - 47.3f);
    ASSERT_EQ(regions.labels.size(), 2u);
    // The label's text is a key of the string tables, else the region's name itself.
    EXPECT_EQ(std::string(regions.labels[0]->defaultName()->UTF8String()), "Kestro");
    EXPECT_EQ(std::string(regions.labels[1]->defaultName()->UTF8String()), "Fiji");
    EXPECT_EQ(regions.labels[1]->drawingBehavior(), 0);
    EXPECT_DOUBLE_EQ(regions.labels[1]->longitude(), 178.0);
    // The whole world: the others too, ordered by type; a trailing piece of a pair is left out; labels once.
    data->loadLandMassesIntersectingSouthwest(NSMakePoint(-180, -90), NSMakePoint(180, 90));
    ASSERT_EQ(regions.registered.size(), 3u);
    EXPECT_EQ(regions.registered.at(2).data.size(), 2u);
    EXPECT_EQ(regions.labels.size(), 2u);
    // An area without width meets nothing.
    regions.registered.clear();
    data->loadLandMassesIntersectingSouthwest(NSMakePoint(10, 45), NSMakePoint(10, 60));
    EXPECT_TRUE(regions.registered.empty());
}

class RegionLabelNames : public RegionLoadingThreadTest {
protected:
    RegionLabelNames() { withNames = true; }
    std::vector<std::string> labelTexts(const char *language) {
        regions.labels.clear();
        data->setLabelLanguage(NSString::stringWithUTF8String(language));
        data->loadLandMassesIntersectingSouthwest(NSMakePoint(-180, -90), NSMakePoint(180, 90));
        std::vector<std::string> texts;
        for (const auto &label : regions.labels) texts.push_back(label->defaultName()->UTF8String());
        return texts;
    }
};

// A label is named in the labels' language where the database has that name;
// a string table's entry for it comes first.
TEST_F(RegionLabelNames, ALabelTakesTheNameOfItsLanguageWhereTheDatabaseHasOne) {
    using Texts = std::vector<std::string>;
    EXPECT_EQ(labelTexts("de"), (Texts{"Kestro", "Fidschi"}));
    EXPECT_EQ(labelTexts("ja"), (Texts{"Kestro", "\u30d5\u30a3\u30b8\u30fc"}));
    EXPECT_EQ(labelTexts("fr"), (Texts{"Kestro", "Fiji"}));
}

TEST_F(RegionLoadingThreadTest, TheSameAreaAskedTwiceWhileLoadingIsLookedUpOnce) {
    auto datastore = makeRef<KRMapRegionDatastore>(data, regions);
    regions.setGate(false);  // the worker's lookup waits
    const NSRect area = NSMakeRect(5, 45, 20, 60);
    request(area);
    request(area);
    ASSERT_TRUE(DVThread::generalThread()->waitUntilIdle(kPatience));
    regions.setGate(true);
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return loaded == 1; }, kPatience));
    EXPECT_FALSE(NSRunLoop::runUntil([&] { return loaded > 1; }, 0.3));  // no second broadcast
    EXPECT_EQ(regions.read([&] { return regions.lookups; }), 1);
    EXPECT_EQ(regions.read([&] { return regions.loadingEnded; }), 1);
    // A later request of the same area is looked up again.
    request(area);
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return loaded == 2; }, kPatience));
    EXPECT_EQ(regions.read([&] { return regions.lookups; }), 2);
}

TEST_F(RegionLoadingThreadTest, TwoAreasEachBroadcastAndOnlyTheLastEndsTheLoading) {
    auto datastore = makeRef<KRMapRegionDatastore>(data, regions);
    regions.setGate(false);
    request(NSMakeRect(5, 45, 20, 60));
    request(NSMakeRect(-180, -90, 180, 90));
    ASSERT_TRUE(DVThread::generalThread()->waitUntilIdle(kPatience));
    regions.setGate(true);
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return loaded == 2; }, kPatience));
    DVThread::generalThread()->waitUntilIdle(kPatience);
    EXPECT_EQ(regions.read([&] { return regions.lookups; }), 2);
    EXPECT_EQ(regions.read([&] { return regions.loadingEnded; }), 1);
    EXPECT_EQ(regions.read([&] { return regions.registered.size(); }), 3u);
}

// A request is the installed table's: a datastore of another table leaves it alone.
TEST_F(RegionLoadingThreadTest, ARequestWhileAnotherTableIsInstalledIsNotAnswered) {
    RecordingRegions other;
    BookMapSetRegions(&other);
    auto datastore = makeRef<KRMapRegionDatastore>(data, regions);
    request(NSMakeRect(5, 45, 20, 60));
    ASSERT_TRUE(DVThread::generalThread()->waitUntilIdle(kPatience));
    EXPECT_FALSE(NSRunLoop::runUntil([&] { return loaded > 0; }, 0.3));
    EXPECT_EQ(regions.read([&] { return regions.lookups; }), 0);
    EXPECT_EQ(other.read([&] { return other.lookups; }), 0);
    // Installed again, it is answered.
    BookMapSetRegions(&regions);
    request(NSMakeRect(5, 45, 20, 60));
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return loaded == 1; }, kPatience));
    EXPECT_EQ(regions.read([&] { return regions.registered.size(); }), 1u);
}

// The general thread takes further requests while a lookup runs on the worker.
TEST_F(RegionLoadingThreadTest, RequestsAreTakenWhileALookupRuns) {
    auto datastore = makeRef<KRMapRegionDatastore>(data, regions);
    regions.setGate(false);
    request(NSMakeRect(5, 45, 20, 60));
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return regions.read([&] { return regions.atGate; }) == 1; }, kPatience));
    request(NSMakeRect(-180, -90, 180, 90));
    EXPECT_TRUE(DVThread::generalThread()->waitUntilIdle(5.0));  // the lookup still waits at the gate
    regions.setGate(true);
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return loaded == 2; }, kPatience));
    EXPECT_EQ(regions.read([&] { return regions.lookups; }), 2);
}

// A table going away while the worker writes into it: the detaching waits for
// that lookup, and nothing is written into the table afterwards.
TEST_F(RegionLoadingThreadTest, ATableLetGoWhileItsLookupRunsIsWrittenNoMore) {
    auto datastore = makeRef<KRMapRegionDatastore>(data, regions);
    regions.setGate(false);
    request(NSMakeRect(5, 45, 20, 60));
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return regions.read([&] { return regions.atGate; }) == 1; }, kPatience));
    auto detached = std::async(std::launch::async, [&] { datastore->detach(); });
    EXPECT_EQ(detached.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    regions.setGate(true);
    ASSERT_EQ(detached.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const size_t registered = regions.read([&] { return regions.registered.size(); });
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return loaded == 1; }, kPatience));  // the lookup in progress completes
    request(NSMakeRect(-180, -90, 180, 90));
    ASSERT_TRUE(DVThread::generalThread()->waitUntilIdle(kPatience));
    EXPECT_FALSE(NSRunLoop::runUntil([&] { return loaded > 1; }, 0.3));
    EXPECT_EQ(regions.read([&] { return regions.registered.size(); }), registered);
    EXPECT_EQ(regions.read([&] { return regions.atGate; }), 1);
}

// ---- Rendering

class MapRendererThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        map->page = page.get();
        observer = NSNotificationCenter::defaultCenter()->addObserverForName(
            kBookMapPageNeedsRedraw, nullptr, [this](NSNotification *note) {
                EXPECT_TRUE(NSThread::isMainThread());
                redraws.push_back(note->object().get());
            });
    }
    void TearDown() override { NSNotificationCenter::defaultCenter()->removeObserver(observer.get()); }
    Ref<KRMapElementRenderer> renderer() {
        return makeRef<KRMapElementRenderer>(map.get(), layer, 1, 2, CGRectMake(0, 0, 8, 8), 2);
    }
    bool layerIsGreen() {
        CGContextDrawLayerAtPoint(screen.context, CGPointMake(0, 0), layer);
        const unsigned char *p = screen.pixel(4, 4);
        return p[0] == 0 && p[1] == 255 && p[3] == 255;
    }

    Ref<FakePage> page = makeRef<FakePage>();
    Ref<FakeMap> map = makeRef<FakeMap>();
    Bitmap screen{8, 8};
    CGLayerRef layer = CGLayerCreateWithContext(screen.context, CGSizeMake(8, 8), nullptr);
    Ref<NSOperationQueue> queue = makeRef<NSOperationQueue>();
    std::vector<NSObject *> redraws;
    id observer;
};

TEST_F(MapRendererThreadTest, AFinishedRenderingAsksThePageToRedraw) {
    queue->addOperation(renderer());
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return !redraws.empty(); }, kPatience));
    ASSERT_TRUE(queue->waitUntilAllOperationsAreFinished(kPatience));
    EXPECT_EQ(redraws, std::vector<NSObject *>{page.get()});
    EXPECT_TRUE(map->heldWhileDrawing);  // drawn under the map's rendering lock
    EXPECT_FALSE(map->drewLowRes);
    EXPECT_TRUE(map->renderingComplete);
    EXPECT_EQ(map->cacheClears.load(), 1);
    EXPECT_FALSE(map->lock.held);
    EXPECT_TRUE(layerIsGreen());
    CGLayerRelease(layer);
}

TEST_F(MapRendererThreadTest, ACancelledRendererStillFillsItsLayerButAsksForNoRedraw) {
    Ref<KRMapElementRenderer> cancelled = renderer();
    cancelled->cancel();
    queue->addOperation(cancelled);
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return queue->operationCount() == 0; }, kPatience));
    NSRunLoop::runUntil([] { return false; }, 0.2);  // a redraw would have arrived meanwhile
    EXPECT_TRUE(cancelled->isFinished());
    EXPECT_TRUE(layerIsGreen());
    EXPECT_TRUE(map->renderingComplete);
    EXPECT_TRUE(redraws.empty());
    EXPECT_EQ(map->cacheClears.load(), 0);
    // The map may let go of the layer while a renderer holds it.
    Ref<KRMapElementRenderer> second = renderer();
    CGLayerRelease(layer);
    queue->addOperation(second);
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return redraws.size() == 1; }, kPatience));
}

}  // namespace
