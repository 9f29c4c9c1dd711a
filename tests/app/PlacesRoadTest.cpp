// Places on the upgrade road: with place lookups allowed (preference 2),
// every photo of an older library that has a position gets the places the
// local gazetteer answers before the new library is committed; refused
// (preference 0), nothing is asked until the user allows it.
#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "Album/Filter.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "Upgrade/ArchiveDocument.h"
#include "Utils/ThreadManager.h"
#include "Location/AsyncLocationLookupMgr.h"
#include "Location/LocationController.h"
#include "Location/PhoneLogController.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "ui/hud/HUDHost.h"
#include "Utils/PhotoDate.h"
#include "model/KRSelectionList.h"
#include "app/AppServices.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "tests/Backup/ChildProcess.h"
#include "tests/app/AppTestSupport.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include <string>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

using namespace app_test;

// An old photo's user data holding a GPS position only, written from the
// atom layout: [32-bit big-endian size][type 'g' 'p' tag][bytes]; a
// reference is one letter and a NUL, a coordinate three big-endian
// rationals (degrees, minutes, seconds).
void appendAtom(std::vector<uint8_t> &out, uint16_t tag, const std::vector<uint8_t> &bytes)
{
    const uint32_t size = uint32_t(8 + bytes.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(size >> shift));
    out.insert(out.end(), {'g', 'p', uint8_t(tag >> 8), uint8_t(tag)});
    out.insert(out.end(), bytes.begin(), bytes.end());
}

std::vector<uint8_t> rationals(uint32_t numerator, uint32_t denominator)
{
    std::vector<uint8_t> bytes;
    for (uint32_t value : {numerator, denominator, 0u, 1u, 0u, 1u})
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(uint8_t(value >> shift));
    return bytes;
}

// Positions in ten-thousandths of a degree.
std::vector<uint8_t> gpsUserData(char northSouth, uint32_t latitude, char eastWest, uint32_t longitude)
{
    std::vector<uint8_t> out;
    appendAtom(out, 1, {uint8_t(northSouth), 0});
    appendAtom(out, 2, rationals(latitude, 10000));
    appendAtom(out, 3, {uint8_t(eastWest), 0});
    appendAtom(out, 4, rationals(longitude, 10000));
    return out;
}

class PlacesRoadTest : public AppTest {
protected:
    void SetUp() override
    {
        setUpProgram();
        mWindow->configurePrepareState(nullptr);
    }

    // The sample library (generation 3): photo 1 in Kehl, photo 2 in Sydney, photo 3 without a position.
    std::string writeLibrary()
    {
        const std::string root = mHome + "/Placed Library";
        oldlib::OldLibrary lib = oldlib::sampleLibrary(3);
        lib.photos[0].userData = gpsUserData('N', 485745, 'E', 78155);
        lib.photos[1].userData = gpsUserData('S', 338568, 'E', 1512153);
        EXPECT_TRUE(oldlib::writeImages(root, lib));
        EXPECT_TRUE(oldlib::writeGeneration3(root, lib));
        return root;
    }

    // key, city locator, country locator and lookup state of each photo.
    std::string placesOf(const std::string &root)
    {
        return upgrade_test::commandOutput(
            "sqlite3 '" + root + "/KestroMain.db' 'select p.primaryKey, "
            "ifnull((select recordLocator from SqPlace where primaryKey = p.city), 0), "
            "ifnull((select recordLocator from SqPlace where primaryKey = p.country), 0), "
            "p.needsLocationLookup from SqPhotoInfo p order by 1'");
    }
};

TEST_F(PlacesRoadTest, AllowedLookupsPlaceEveryPhotoWithAPositionBeforeTheCommit)
{
    NSUserDefaults::standardUserDefaults()->setInteger(2, "GeocodeLookupPreference"_ns);
    const std::string root = writeLibrary();
    ASSERT_TRUE(AppTest::upgrade(mDriver.get(), root));
    EXPECT_EQ(mDriver->exitStatus(), AppController::kExitUpgraded);
    // Kehl (GeoNames 2891951) in Germany (276); Sydney (2147714) in Australia (36).
    EXPECT_EQ(placesOf(root), "1|2891951|276|0\n2|2147714|36|0\n3|0|0|0\n");

    // The place names come from the library: a smart album "City is Kehl"
    // holds the photo placed there, "Country is Australia" the other.
    auto document = makeRef<DBDocument>();
    ASSERT_TRUE(document->setRoot(NSSTR(root), false));
    ImageDB *db = document->db();
    auto keysOf = [&](const Ref<Filter> &condition) {
        auto album = makeRef<FilterAlbum>();
        db->beginWriteTransaction();
        album->setDB(db);
        static_cast<AlbumMgr *>(document->albumMgr())->addAlbum(album, nullptr);
        album->addFilter(condition);
        db->endTransaction();
        db->beginTransaction();
        std::vector<Key> keys = album->photoKeys();
        db->endTransaction();
        album->prepareForRelease();
        return keys;
    };
    EXPECT_EQ(keysOf(Filter::cityNameFilter("Kehl"_ns)), std::vector<Key>{1});
    EXPECT_EQ(keysOf(Filter::countryNameFilter("Australia"_ns)), std::vector<Key>{2});
    EXPECT_EQ(keysOf(Filter::cityNameFilter("Sydney"_ns)), std::vector<Key>{2});
    document->close();
}

TEST_F(PlacesRoadTest, RefusedLookupsAskNothing)
{
    NSUserDefaults::standardUserDefaults()->setInteger(0, "GeocodeLookupPreference"_ns);
    const std::string root = writeLibrary();
    ASSERT_TRUE(AppTest::upgrade(mDriver.get(), root));
    EXPECT_EQ(placesOf(root), "1|0|0|0\n2|0|0|0\n3|0|0|0\n");
}

// Allowed later, the open library's photos with a position and no place are
// looked up through the program's own installation.
TEST_F(PlacesRoadTest, AllowingLookupsLaterPlacesTheOpenLibrarysPhotos)
{
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setInteger(0, "GeocodeLookupPreference"_ns);
    const std::string root = writeLibrary();
    ASSERT_TRUE(AppTest::upgrade(mDriver.get(), root));
    {
        auto document = makeRef<DBDocument>();
        ASSERT_TRUE(document->setRoot(NSSTR(root), false));
        auto manager = AsyncLocationLookupMgr::sharedManager();
        manager->setCurrentLibrary(document->db());
        defaults->setInteger(2, "GeocodeLookupPreference"_ns);
        NSNotificationCenter::defaultCenter()->postNotificationName(kReverseGeocodeDefaultsChanged, nullptr, nullptr);
        EXPECT_TRUE(NSRunLoop::runUntil([&] { return manager->showActivityCount() == 0; }, 30));
        manager->setCurrentLibrary(nullptr);
        document->db()->saveBeforeTerminate();
        document->close();
    }
    EXPECT_EQ(placesOf(root), "1|2891951|276|0\n2|2147714|36|0\n3|0|0|0\n");
}

// Photos that waited for the reverse host (state 1) are asked again when
// the host's reachability notice says it is back; a notice that it is away
// asks nothing.
TEST_F(PlacesRoadTest, TheReverseHostComingBackPlacesThePhotosThatWaitedForIt)
{
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setInteger(0, "GeocodeLookupPreference"_ns);
    const std::string root = writeLibrary();
    ASSERT_TRUE(AppTest::upgrade(mDriver.get(), root));
    defaults->setInteger(2, "GeocodeLookupPreference"_ns);
    {
        auto document = makeRef<DBDocument>();
        ASSERT_TRUE(document->setRoot(NSSTR(root), false));
        ImageDB *db = document->db();
        db->beginWriteTransaction();
        for (uint32_t key : {1u, 2u}) db->photoForKey(key)->setNeedsLocationLookup(1);
        db->endTransaction();
        auto manager = AsyncLocationLookupMgr::sharedManager();
        manager->setCurrentLibrary(db);
        auto notice = [](bool back) {
            auto info = NSMutableDictionary::dictionary();
            info->setObject("gazetteer.example"_ns, "reachability-host-name"_ns);
            info->setObject(NSNumber::numberWithBool(back), "reachability-status"_ns);
            return NSNotification::notificationWithName("KRReachabilityMgrStatusChangedNotification"_ns, nullptr, info);
        };
        auto states = [&] {
            db->beginTransaction();
            std::vector<int32_t> out;
            for (uint32_t key : {1u, 2u}) out.push_back(db->photoForKey(key)->needsLocationLookup());
            db->endTransaction();
            return out;
        };
        manager->performSelector(SEL("_reverseGeocodeHostStatusNotification:"), notice(false));
        manager->performSelector(SEL("_geocodeHostStatusNotification:"), notice(true));  // nothing waits in state 2
        EXPECT_EQ(manager->openTaskCount(), 0u);
        EXPECT_EQ(states(), (std::vector<int32_t>{1, 1}));
        manager->performSelector(SEL("_reverseGeocodeHostStatusNotification:"), notice(true));
        EXPECT_TRUE(NSRunLoop::runUntil([&] { return manager->showActivityCount() == 0; }, 30));
        manager->setCurrentLibrary(nullptr);
        db->saveBeforeTerminate();
        document->close();
    }
    EXPECT_EQ(placesOf(root), "1|2891951|276|0\n2|2147714|36|0\n3|0|0|0\n");
}

// After launch the library's photos still waiting for their places are
// asked again on the delegate's own task, over the opened library, which
// stops being the lookups' library when it closes. The face store it makes
// keeps a thread for the life of the process: a child process.
TEST_F(PlacesRoadTest, TheTasksAfterLaunchPlaceThePhotosStillWaiting)
{
    expectInChildProcess([&] {
        auto defaults = NSUserDefaults::standardUserDefaults();
        defaults->setInteger(0, "GeocodeLookupPreference"_ns);
        const std::string root = writeLibrary();
        ASSERT_TRUE(AppTest::upgrade(mDriver.get(), root));
        defaults->setInteger(2, "GeocodeLookupPreference"_ns);
        auto document = makeRef<ArchiveDocument>();
        ASSERT_TRUE(document->setRoot(NSSTR(root), true));
        ImageDB *db = document->db();
        db->beginWriteTransaction();
        for (uint32_t key : {1u, 2u}) db->photoForKey(key)->setNeedsLocationLookup(1);
        db->endTransaction();
        document->startThreadManager();
        auto controller = makeRef<AppController>();
        controller->startTasksAfterLaunch();
        auto manager = AsyncLocationLookupMgr::sharedManager();
        EXPECT_EQ(manager->currentLibrary(), db);
        EXPECT_NE(FaceDetectorOfStore(db), nullptr);
        ThreadManager::sharedManager()->waitForTasks();
        EXPECT_TRUE(NSRunLoop::runUntil([&] { return manager->showActivityCount() == 0; }, 30));
        db->saveBeforeTerminate();
        document->close();
        EXPECT_EQ(manager->currentLibrary(), nullptr);
        EXPECT_EQ(placesOf(root), "1|2891951|276|0\n2|2147714|36|0\n3|0|0|0\n");
        // The library closed, the child ends without the exit handlers: a
        // module the face store loaded keeps an allocation the leak checker
        // cannot name once the module is gone.
        std::fflush(stdout);
        const int status = app_test::childProcessStatus();
        removeChildProcessHome();
        std::_Exit(status);
    });
}

// A phone-log web service on this machine (Python's HTTP server, one request):
// the device list of account "fonixa".
constexpr const char *kDeviceListServer = R"(
import http.server
class Lists(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        found = self.path == '/fone/files/fonixa/devices.txt'
        body = b"devices/Anna's Fonixa\n\nphones/Tapora\n" if found else b'no'
        self.send_response(200 if found else 404)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(('127.0.0.1', 0), Lists)
server.timeout = 30
print(server.server_port, flush=True)
server.handle_request()
)";

TEST_F(PlacesRoadTest, ThePhoneLogSheetAsksTheWebServiceThroughTheProgramsClient)
{
    const std::string script = mHome + "/devices.py";
    std::ofstream(script) << kDeviceListServer;
    FILE *server = popen(("/usr/bin/python3 '" + script + "'").c_str(), "r");
    ASSERT_TRUE(server);
    char port[32] = {};
    ASSERT_TRUE(fgets(port, sizeof port, server));
    Ref<PhoneLogController> logs = PhoneLogController::sharedController();
    logs->setWebHost(NSString::stringWithFormat("http://127.0.0.1:%d"_ns, std::atoi(port)));
    KRSelectionList nothing;
    logs->showSheetInWindow(nullptr, LocationController::sharedLocationController().get(), &nothing);
    const bool listed = NSRunLoop::runUntil([&] { return logs->popupTitles()->count() == 2; }, 30);
    logs->cancelPhoneSelection(nullptr);
    logs->setWebHost(nullptr);
    pclose(server);
    ASSERT_TRUE(listed);
}

}  // namespace

// The events grid's GPS track command reaches the places controller through
// the program's HUD host: photos of the selected events taken inside the
// track take the position between its points (by hand: 10:05 halfway between
// (48, 2) at 10:00 and (49, 3) at 10:10; 10:15 halfway to (49, 5) at 10:20).
constexpr const char *kWalk = R"(<?xml version="1.0"?>
<gpx version="1.1"><trk><trkseg>
<trkpt lat="48.0" lon="2.0"><time>2009-06-01T10:00:00Z</time></trkpt>
<trkpt lat="49.0" lon="3.0"><time>2009-06-01T10:10:00Z</time></trkpt>
<trkpt lat="49.0" lon="5.0"><time>2009-06-01T10:20:00Z</time></trkpt>
</trkseg></trk></gpx>
)";

TEST_F(PlacesRoadTest, TheEventsGPSTrackCommandPlacesTheirPhotosThroughTheProgramsHost)
{
    setenv("TZ", "UTC", 1);
    tzset();
    NSUserDefaults::standardUserDefaults()->setInteger(0, "GeocodeLookupPreference"_ns);
    const std::string root = mHome + "/Walk Library";
    oldlib::OldLibrary lib = oldlib::sampleLibrary(3);
    ASSERT_TRUE(oldlib::writeImages(root, lib));
    ASSERT_TRUE(oldlib::writeGeneration3(root, lib));
    ASSERT_TRUE(AppTest::upgrade(mDriver.get(), root));
    const std::string track = mHome + "/walk.gpx";
    std::ofstream(track) << kWalk;

    auto document = makeRef<DBDocument>();
    ASSERT_TRUE(document->setRoot(NSSTR(root), false));
    ImageDB *db = document->db();
    KRSelectionList selection;
    db->beginWriteTransaction();
    const int minutes[] = {5, 10, 15};
    for (uint32_t key : {1u, 2u, 3u}) {
        KRPhotoInfo *photo = db->photoForKey(key);
        ASSERT_NE(photo, nullptr);
        photo->setPhotoDate(PhotoDateFromYearMonthDay(2009, 6, 1) + PhotoDateTimeOfDay(10, minutes[key - 1], 0), false);
        if (KRRoll *event = photo->roll(); event && !selection.contains(event))
            selection.insertSelectable(event, true, -1);
    }
    db->endTransaction();
    ASSERT_GT(selection.count(), 0u);
    KRInstallAppServices();
    LocationController::sharedLocationController()->loadGPSTrackFile(NSSTR(track), &selection);
    HUDHost::current().addGPSTrackingDataToEvents(&selection);
    db->saveBeforeTerminate();
    selection.removeAll();
    document->close();
    EXPECT_EQ(upgrade_test::commandOutput("sqlite3 '" + root + "/KestroMain.db' 'select primaryKey, "
                                          "round(gpsLatitude, 3), round(gpsLongitude, 3) from SqPhotoInfo order by 1'"),
              "1|48.5|2.5\n2|49.0|3.0\n3|49.0|4.0\n");
}
