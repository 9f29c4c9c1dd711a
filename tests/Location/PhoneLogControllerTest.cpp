// The phone-log sheet's model: the two sources, the pop-up's items, the
// requests (the account escaped), the log read from a phone's stream or the
// web service, saved and matched with the photos of the chosen events.
#include "Location/LocationController.h"
#include "Location/LocationEventBrowser.h"
#include "Location/PhoneLogController.h"
#include "Location/PhoneLogNetwork.h"
#include "Utils/KRCurrentEvent.h"
#include "Utils/PhotoDate.h"
#include "model/KRSelectionList.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Network/AvahiDiscovery.h"

#include "LocationTestSupport.h"
#include "tests/platform/Network/PrivateAvahi.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <ctime>
#include <unistd.h>
#include <filesystem>
#include <fstream>

namespace {

// The phone-log web service and the local network as the tests play them.
class FakeSources : public PhoneLogSources {
public:
    void searchForServicesOfType(const Ref<NSString> &type, PhoneLogController *) override { searched.push_back(type->UTF8String()); }
    void stop() override { ++stops; }
    void startConnection(const Ref<NSURL> &url, NSTimeInterval timeout, PhoneLogController *) override {
        urls.push_back(url->absoluteString()->UTF8String());
        EXPECT_EQ(timeout, 60);
    }
    std::vector<std::string> searched, urls;
    int stops = 0;
};

class FakeStream : public PhoneLogStream {
public:
    void open(PhoneLogController *delegate) override { opened = delegate != nullptr; }
    NSInteger read(uint8_t *buffer, NSUInteger maxLength) override {
        const NSUInteger n = std::min<NSUInteger>(maxLength, bytes.size() - at);
        std::copy_n(bytes.data() + at, n, buffer);
        at += n;
        return NSInteger(n);
    }
    bool hasBytesAvailable() const override { return at < bytes.size(); }
    void close() override { closed = true; }
    std::string bytes;
    size_t at = 0;
    bool opened = false, closed = false;
};

class FakeService : public PhoneLogService {
public:
    explicit FakeService(const char *name) : mName(NSString::stringWithUTF8String(name)) {}
    Ref<NSString> name() const override { return mName; }
    void resolveWithTimeout(NSTimeInterval timeout) override { resolvedWithin = timeout; }
    Ref<PhoneLogStream> inputStream() override { return stream; }
    Ref<NSString> mName;
    Ref<FakeStream> stream = makeRef<FakeStream>();
    NSTimeInterval resolvedWithin = 0;
};

// The sqlite3 program's answer to a query of a database file.
std::string sqliteAnswer(const std::string &file, const std::string &sql) {
    std::string out;
    if (FILE *p = ::popen(("sqlite3 -cmd '.timeout 5000' '" + file + "' '" + sql + "' 2>&1").c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, p)) out += buffer;
        ::pclose(p);
    }
    return out;
}

bool gOptionKey = false;
KRCurrentEventInfo currentEvent() {
    KRCurrentEventInfo info{};
    info.modifierFlags = gOptionKey ? 0x80000 : 0;
    return info;
}

// A phone's log as the phone writes it (a property list, by Python's plistlib):
// 10:00:00 (48.0, 2.0) and 10:20:00 (49.0, 4.0) GMT on 1 June 2009.
std::string phoneLog(const places_test::ScratchFolder &folder) {
    const std::string script = folder / "log.py", out = folder / "phone.plist";
    std::ofstream(script) << "import plistlib, sys, datetime\n"
                             "d = lambda m: datetime.datetime(2009, 6, 1, 10, m, 0)\n"
                             "plistlib.dump([{'timestamp': d(0), 'latitude': 48.0, 'longitude': 2.0},\n"
                             "               {'timestamp': d(20), 'latitude': 49.0, 'longitude': 4.0}], open(sys.argv[1], 'wb'))\n";
    EXPECT_EQ(std::system(("/usr/bin/python3 " + script + " '" + out + "'").c_str()), 0);
    std::ifstream in(out, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class PhoneLogs : public places_test::EventLibrary<> {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        EventLibrary::SetUp();
        setenv("TMPDIR", (root + "/tmp").c_str(), 1);
        std::filesystem::create_directories(root + "/tmp");
        KRSetCurrentEventProvider(currentEvent);
        places = makeRef<LocationController>(makeRef<LocationLookup>(false));
        logs->setSources(sources);
        logs->setWebHost("https://logs.example"_ns);
        selection.insertSelectable(roll, true, -1);
        store->beginWriteTransaction();
        photo = addPhoto(1, FLT_MAX, FLT_MAX);
        photo->setPhotoDate(PhotoDateFromYearMonthDay(2009, 6, 1) + PhotoDateTimeOfDay(10, 10, 0), false);
        roll->insertPhoto(photo, false, -1, false, false);
        store->endTransaction();
    }
    void TearDown() override {
        KRSetCurrentEventProvider(nullptr);
        gOptionKey = false;
        logs = nullptr;
        places = nullptr;
        selection.removeAll();
        unsetenv("TMPDIR");
        EventLibrary::TearDown();
    }
    std::vector<std::string> titles() const {
        std::vector<std::string> t;
        for (NSUInteger i = 0; i < logs->popupTitles()->count(); ++i)
            t.push_back(kr_cast<NSString>(logs->popupTitles()->objectAtIndex(i))->UTF8String());
        return t;
    }
    void answer(const std::string &body) {
        logs->connection_didReceiveResponse(200);
        logs->connection_didReceiveData(NSData::dataWithBytes(body.data(), body.size()));
        logs->connectionDidFinishLoading();
    }
    std::pair<double, double> positionOfPhoto() {
        store->beginTransaction();
        std::pair<double, double> at{photo->gpsLatitude(), photo->gpsLongitude()};
        store->endTransaction();
        return at;
    }
    static std::string today() {
        const std::time_t now = std::time(nullptr);
        char text[16];
        std::strftime(text, sizeof text, "%m%d%y", std::gmtime(&now));
        return text;
    }

    std::shared_ptr<FakeSources> sources = std::make_shared<FakeSources>();
    Ref<PhoneLogController> logs = makeRef<PhoneLogController>();
    Ref<LocationController> places;
    KRSelectionList selection;
    KRPhotoInfo *photo = nullptr;
    places_test::ScratchFolder folder;
};

TEST_F(PhoneLogs, TheWebSourceAsksForTheAccountsDevicesWithTheAccountEscaped) {
    NSUserDefaults::standardUserDefaults()->setObject(NSString::stringWithUTF8String("ann/bob ü?#"), "LocationLogAccount"_ns);
    logs->showSheetInWindow(nullptr, places.get(), &selection);
    EXPECT_FALSE(logs->usesLocalNetwork());
    ASSERT_EQ(sources->urls.size(), 1u);
    EXPECT_EQ(sources->urls[0], "https://logs.example/fone/files/ann%2Fbob%20%C3%BC%3F%23/devices.txt");
    EXPECT_TRUE(std::string(logs->descriptionText()->UTF8String()).rfind("Select an Fonixa or Tapora", 0) == 0);
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("LocationLogAccount"_ns);
    logs->showSheetInWindow(nullptr, places.get(), &selection);
    EXPECT_EQ(sources->urls.back(), "https://logs.example/fone/files/fonixa/devices.txt");  // the default account
}

TEST_F(PhoneLogs, EmptyLinesShowNoItemAndTheChosenItemIsTheLineItShows) {
    logs->showSheetInWindow(nullptr, places.get(), &selection);
    answer("devices/Anna's Fonixa\n\nphones/My Tapora\n");
    EXPECT_EQ(titles(), (std::vector<std::string>{"Anna's Fonixa", "My Tapora"}));
    logs->selectItemAtIndex(1);  // the second item, the list's third line
    logs->handlePhoneSelection(nullptr);
    EXPECT_EQ(sources->stops, 1);
    ASSERT_EQ(sources->urls.size(), 2u);
    EXPECT_EQ(sources->urls[1], "https://logs.example/fone/files/fonixa/phones/My%20Tapora/" + today() + ".log");
    EXPECT_TRUE(titles().empty());  // the sources are emptied
}

TEST_F(PhoneLogs, AFetchedLogIsSavedAndPlacesThePhotosOfTheChosenEvents) {
    logs->showSheetInWindow(nullptr, places.get(), &selection);
    answer("phones/Tapora\n");
    logs->handlePhoneSelection(nullptr);
    answer(phoneLog(folder));
    ASSERT_TRUE(logs->lastSavedLog());
    const std::string saved = logs->lastSavedLog()->UTF8String();
    EXPECT_EQ(saved.rfind(root + "/tmp/FonixaLog - ", 0), 0u) << saved;
    EXPECT_TRUE(std::filesystem::exists(saved));
    auto [latitude, longitude] = positionOfPhoto();  // halfway between the two fixes
    EXPECT_FLOAT_EQ(latitude, 48.5);
    EXPECT_FLOAT_EQ(longitude, 3.0);
}

// The temporary folder is shared: links planted at the log's names for the
// coming seconds, and files already there, are left alone; the log goes into
// a new file of its own under the next free name.
TEST_F(PhoneLogs, ALogIsSavedInANewFileNeverThroughAPlantedName) {
    const std::string victim = root + "/victim.txt";
    std::ofstream(victim) << "keep";
    std::vector<std::string> planted;
    for (int second = -2; second <= 30; ++second) {
        const std::string stamp = NSDate::dateWithTimeIntervalSinceNow(second)->description()->UTF8String();
        const std::string link = root + "/tmp/FonixaLog - " + stamp + ".FonixaLog";
        if (std::find(planted.begin(), planted.end(), link) != planted.end()) continue;
        ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0) << link;
        planted.push_back(link);
        std::ofstream(root + "/tmp/FonixaLog - " + stamp + " 2.FonixaLog") << "someone's";
    }
    logs->showSheetInWindow(nullptr, places.get(), &selection);
    answer("phones/Tapora\n");
    logs->handlePhoneSelection(nullptr);
    const std::string log = phoneLog(folder);
    answer(log);
    ASSERT_TRUE(logs->lastSavedLog());
    const std::string saved = logs->lastSavedLog()->UTF8String();
    EXPECT_EQ(saved.rfind(root + "/tmp/FonixaLog - ", 0), 0u) << saved;
    EXPECT_EQ(saved.substr(saved.size() - 12), " 3.FonixaLog") << saved;
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(saved)));
    std::ifstream in(saved, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), log);
    std::ifstream kept(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
    EXPECT_EQ(std::filesystem::status(saved).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_FLOAT_EQ(positionOfPhoto().first, 48.5);
}

TEST_F(PhoneLogs, AFailedOrCancelledFetchSavesNothing) {
    logs->showSheetInWindow(nullptr, places.get(), &selection);
    answer("phones/Tapora\n");
    logs->cancelPhoneSelection(nullptr);
    EXPECT_EQ(sources->urls.size(), 1u);  // nothing fetched
    logs->showSheetInWindow(nullptr, places.get(), &selection);
    answer("phones/Tapora\n");
    logs->handlePhoneSelection(nullptr);
    logs->connection_didReceiveData(NSData::dataWithBytes("<plist", 6));
    logs->connection_didFailWithError("offline"_ns, NSURL::URLWithString("https://logs.example/x"_ns));
    logs->connectionDidFinishLoading();
    EXPECT_FALSE(logs->lastSavedLog());
    EXPECT_EQ(positionOfPhoto().first, double(FLT_MAX));
}

TEST_F(PhoneLogs, WithTheOptionKeyThePhonesOnTheNetworkAreListedByName) {
    gOptionKey = true;
    logs->showSheetInWindow(nullptr, places.get(), &selection);
    EXPECT_TRUE(logs->usesLocalNetwork());
    EXPECT_EQ(sources->searched, std::vector<std::string>{"_phoneLocLog._tcp."});
    EXPECT_TRUE(sources->urls.empty());
    auto anna = makeRef<FakeService>("Anna's Fonixa"), tapora = makeRef<FakeService>("Tapora");
    logs->netServiceBrowser_didFindService(anna, true);
    logs->netServiceBrowser_didFindService(tapora, false);
    logs->netServiceBrowser_didFindService(anna, false);  // found again: listed once
    EXPECT_EQ(titles(), (std::vector<std::string>{"Anna's Fonixa", "Tapora"}));
    EXPECT_EQ(anna->resolvedWithin, 5);
    logs->netServiceBrowser_didRemoveService(anna, false);
    EXPECT_EQ(titles(), std::vector<std::string>{"Tapora"});
    // Opened again: the phones found then.
    logs->cancelPhoneSelection(nullptr);
    logs->showSheetInWindow(nullptr, places.get(), &selection);
    EXPECT_TRUE(titles().empty());
    logs->netServiceBrowser_didFindService(anna, false);
    EXPECT_EQ(titles(), std::vector<std::string>{"Anna's Fonixa"});
}

TEST_F(PhoneLogs, APhonesStreamIsReadToItsEndSavedAndApplied) {
    gOptionKey = true;
    logs->showSheetInWindow(nullptr, places.get(), &selection);
    auto tapora = makeRef<FakeService>("Tapora");
    tapora->stream->bytes = phoneLog(folder);
    logs->netServiceBrowser_didFindService(tapora, false);
    logs->handlePhoneSelection(nullptr);
    EXPECT_TRUE(tapora->stream->opened);
    logs->stream_handleEvent(tapora->stream.get(), kPhoneLogStreamHasBytesAvailable);
    EXPECT_FALSE(logs->lastSavedLog());
    logs->stream_handleEvent(tapora->stream.get(), kPhoneLogStreamEndEncountered);
    EXPECT_TRUE(tapora->stream->closed);
    ASSERT_TRUE(logs->lastSavedLog());
    std::ifstream in(logs->lastSavedLog()->UTF8String(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), tapora->stream->bytes);
    EXPECT_FLOAT_EQ(positionOfPhoto().first, 48.5);
}

TEST_F(PhoneLogs, AStreamLongerThan16MiBOrEndingInAnErrorIsNotTaken) {
    gOptionKey = true;
    for (bool tooLong : {true, false}) {
        logs->showSheetInWindow(nullptr, places.get(), &selection);
        auto phone = makeRef<FakeService>("Tapora");
        phone->stream->bytes = tooLong ? std::string(PhoneLogController::kMaxLogBytes + 1, 'x') : phoneLog(folder);
        logs->netServiceBrowser_didFindService(phone, false);
        logs->handlePhoneSelection(nullptr);
        logs->stream_handleEvent(phone->stream.get(), kPhoneLogStreamHasBytesAvailable);
        EXPECT_EQ(phone->stream->closed, tooLong);
        logs->stream_handleEvent(phone->stream.get(), tooLong ? kPhoneLogStreamEndEncountered : kPhoneLogStreamErrorOccurred);
        EXPECT_FALSE(logs->lastSavedLog()) << tooLong;
        EXPECT_LE(phone->stream->at, PhoneLogController::kMaxLogBytes + 4096);
    }
    // The web answer has the same bound.
    gOptionKey = false;
    logs->showSheetInWindow(nullptr, places.get(), &selection);
    answer("phones/Tapora\n");
    logs->handlePhoneSelection(nullptr);
    answer(std::string(PhoneLogController::kMaxLogBytes + 1, 'x'));
    EXPECT_FALSE(logs->lastSavedLog());
}

}  // namespace

namespace {

class PhoneSheetEventBrowser : public LocationEventBrowser {
public:
    void updateInlineCaptionEditor(int, int) override {}
    NSView *eventView() override { return view; }
    NSView *view = nullptr;
};

}  // namespace

// The places controller opens the shared phone sheet over the event view's
// window for a non-empty selection; without an event view, or with nothing
// selected, no sheet (no device list is asked for).
TEST_F(PhoneLogs, ThePhoneRouteOpensTheSheetOverTheEventViewsWindowOnly) {
    auto shared = PhoneLogController::sharedController();
    auto sharedSources = std::make_shared<FakeSources>();
    shared->setSources(sharedSources);
    shared->setWebHost("https://logs.example"_ns);
    places->addGPSTrackingDataFromPhoneForEvents(&selection);  // no event view installed
    EXPECT_TRUE(sharedSources->urls.empty());

    auto window = makeRef<NSWindow>(NSMakeRect(100, 100, 400, 300), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
    window->setReleasedWhenClosed(false);
    PhoneSheetEventBrowser browser;
    browser.view = window->contentView();
    LocationSetEventBrowser(&browser);
    KRSelectionList nothing;
    places->addGPSTrackingDataFromPhoneForEvents(&nothing);
    EXPECT_TRUE(sharedSources->urls.empty());
    places->addGPSTrackingDataFromPhoneForEvents(&selection);
    ASSERT_EQ(sharedSources->urls.size(), 1u);
    EXPECT_EQ(sharedSources->urls[0], "https://logs.example/fone/files/fonixa/devices.txt");
    LocationSetEventBrowser(nullptr);
    shared->cancelPhoneSelection(nullptr);  // the shared controller lets the events go
    shared->setSources(nullptr);
    shared->setWebHost(nullptr);
}

// Over a window the sheet is the layout "PhoneLocationBrowser": its text
// says what to do, its pop-up lists the device list's lines; OK ends the
// sheet and fetches the chosen phone's log, Cancel fetches nothing.
TEST_F(PhoneLogs, TheSheetOverAWindowListsThePhonesAndOKFetchesTheChosenOne) {
    auto window = makeRef<NSWindow>(NSMakeRect(100, 100, 500, 400), NSTitledWindowMask, NSBackingStoreBuffered, false);
    window->setReleasedWhenClosed(false);
    window->orderFront(nullptr);
    for (NSInteger code : {0, 1}) {
        logs->showSheetInWindow(window, places.get(), &selection);
        ASSERT_TRUE(logs->mPanel);
        EXPECT_EQ(window->attachedSheet(), logs->mPanel.get());
        EXPECT_TRUE(std::string(logs->mDescriptionField->stringValue()->UTF8String()).rfind("Select an Fonixa", 0) == 0);
        answer("devices/Anna's Fonixa\nphones/My Tapora\n");
        ASSERT_EQ(logs->mAvailablePhonesPopup->numberOfItems(), 2);
        EXPECT_EQ(std::string(logs->mAvailablePhonesPopup->itemTitleAtIndex(1)->UTF8String()), "My Tapora");
        logs->mAvailablePhonesPopup->selectItemAtIndex(1);
        const size_t asked = sources->urls.size();
        if (code == 1)
            logs->handlePhoneSelection(nullptr);
        else
            logs->cancelPhoneSelection(nullptr);
        EXPECT_EQ(window->attachedSheet(), nullptr);
        EXPECT_FALSE(logs->mPanel->isVisible());
        if (code == 1) {
            ASSERT_EQ(sources->urls.size(), asked + 1);
            EXPECT_EQ(sources->urls.back(), "https://logs.example/fone/files/fonixa/phones/My%20Tapora/" + today() + ".log");
        } else {
            EXPECT_EQ(sources->urls.size(), asked);
        }
    }
}

// A controller let go while its sheet is up takes the sheet down with it:
// the window can take another sheet and no button acts on the freed controller.
TEST_F(PhoneLogs, AControllerFreedWithItsSheetUpTakesTheSheetDown) {
    auto window = makeRef<NSWindow>(NSMakeRect(100, 100, 500, 400), NSTitledWindowMask, NSBackingStoreBuffered, false);
    window->setReleasedWhenClosed(false);
    window->orderFront(nullptr);
    auto other = makeRef<PhoneLogController>();
    other->setSources(sources);
    other->setWebHost("https://logs.example"_ns);
    other->showSheetInWindow(window, places.get(), &selection);
    Ref<NSPanel> panel = other->mPanel;
    ASSERT_EQ(window->attachedSheet(), panel.get());
    const size_t asked = sources->urls.size();
    other = nullptr;
    EXPECT_EQ(window->attachedSheet(), nullptr);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(sources->urls.size(), asked);  // nothing fetched on the way out
    logs->showSheetInWindow(window, places.get(), &selection);
    EXPECT_EQ(window->attachedSheet(), logs->mPanel.get());
    logs->cancelPhoneSelection(nullptr);
}

// The whole local-network road through a private avahi-daemon: a phone
// announced with avahi-publish as "_phoneLocLog._tcp." and serving its log
// from a loopback port is listed by name while the Option key is held; OK
// reads its log to the end, saves it and places the event's photo (read back
// from the library database with sqlite3).
TEST_F(PhoneLogs, WithTheOptionKeyAPhoneAnnouncedOnTheNetworkGivesItsLog) {
    PrivateAvahi avahi;
    ASSERT_EQ(avahi.skipReason(), "") << "a private avahi-daemon is needed";
    ASSERT_TRUE(avahi.started) << avahi.log();
    const std::string log = folder / "served.plist";
    std::ofstream(log, std::ios::binary) << phoneLog(folder);
    // One connection: the log's bytes, then the end of the connection.
    const std::string server = "import socket, sys\n"
                               "s = socket.socket(); s.bind(('127.0.0.1', 0)); s.listen(1)\n"
                               "print(s.getsockname()[1], flush=True)\n"
                               "s.settimeout(60); c, _ = s.accept(); c.sendall(open(sys.argv[1], 'rb').read()); c.close()\n";
    std::ofstream(folder / "phone.py") << server;
    FILE *phone = popen(("/usr/bin/python3 " + std::string(folder / "phone.py") + " '" + log + "'").c_str(), "r");
    char line[32] = {};
    ASSERT_TRUE(phone && fgets(line, sizeof line, phone));
    const pid_t publisher = SpawnLogging({"avahi-publish", "-s", "Tapora", "_phoneLocLog._tcp", std::to_string(std::atoi(line))},
                                         avahi.dir + "/publish.log");
    OSStatus err = 0;
    auto backend = AvahiDiscoveryBackend::create(&err);
    ASSERT_TRUE(backend) << err;
    DiscoverySetBackend(backend);
    logs->setSources(std::make_shared<PhoneLogNetworkSources>());

    gOptionKey = true;
    logs->showSheetInWindow(nullptr, places.get(), &selection);
    EXPECT_TRUE(logs->usesLocalNetwork());
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return titles() == std::vector<std::string>{"Tapora"}; }, 20))
        << ReadWholeFile(avahi.dir + "/publish.log");
    // Resolved before the choice is taken (the address comes with the resolution).
    NSRunLoop::runUntil([] { return false; }, 1.0, NSDefaultRunLoopMode);
    logs->handlePhoneSelection(nullptr);
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return logs->lastSavedLog() != nullptr; }, 20));
    if (logs->lastSavedLog()) {
        std::ifstream saved(logs->lastSavedLog()->UTF8String(), std::ios::binary);
        std::ifstream served(log, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}),
                  std::string(std::istreambuf_iterator<char>(served), {}));
    }
    EXPECT_FLOAT_EQ(positionOfPhoto().first, 48.5);
    EXPECT_EQ(sqliteAnswer(root + "/KestroMain.db", "select gpsLatitude, gpsLongitude from SqPhotoInfo where primaryKey = 1"),
              "48.5|3.0\n");

    logs->cancelPhoneSelection(nullptr);
    logs->setSources(sources);
    DiscoverySetBackend(nullptr);
    StopProcess(publisher);
    pclose(phone);
}
