// Picture devices over a scripted device backend: the device list and its
// events handed to the main thread, cameras found at start, children that
// become photo records of the temporary database, walks and counts,
// thumbnails, downloads, ejecting and the hot-plug preference.
#include "DB/ImageDB.h"
#include "Import/ICController.h"
#include "Import/ICImportSpec.h"
#include "Import/ImportServices.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSValue.h"
#include "tests/Import/ImportLibraryFixture.h"

#include <filesystem>
#include <map>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;

Ref<NSNumber> num(uint32_t v) { return NSNumber::numberWithUnsignedInt(v); }
Ref<NSString> ns(const std::string &s) { return NSString::stringWithUTF8String(s); }

// One device (handle 10) with a folder (11) of two images (12, 13), a movie
// (14) and a text file (15); a second entry of the list (20) is a scanner.
class FakeDevices {
public:
    FakeDevices() {
        auto file = [](uint32_t h, uint32_t type, const char *name, const char *date) {
            auto d = NSMutableDictionary::dictionary();
            d->setObject(num(h), "icao"_ns);
            d->setObject(num(type), "file"_ns);
            d->setObject(ns(name), "ifil"_ns);
            if (date) d->setObject(ns(date), "9003"_ns);
            return Ref<NSDictionary>(d);
        };
        auto data = [](std::initializer_list<uint32_t> handles) {
            auto a = NSMutableArray::array();
            for (uint32_t h : handles) a->addObject(NSDictionary::dictionaryWithObject(num(h), "icao"_ns));
            return a;
        };
        auto camera = NSMutableDictionary::dictionaryWithDictionary(file(10, FourCC("cmra"), "Camera One", nullptr));
        camera->setObject(data({11}), "data"_ns);
        camera->setObject(NSArray::arrayWithObjects(num(FourCC("del1"))), "capa"_ns);
        auto folder = NSMutableDictionary::dictionaryWithDictionary(file(11, FourCC("dire"), "100CAM", nullptr));
        folder->setObject(data({12, 13, 14, 15}), "data"_ns);
        dictionaries[10] = camera;
        dictionaries[11] = folder;
        dictionaries[12] = file(12, FourCC("imag"), "IMG_0001.JPG", "2008:06:14 17:03:22");
        dictionaries[13] = file(13, FourCC("imag"), "IMG_0002.JPG", "2008:06:15 09:00:00");
        dictionaries[14] = file(14, FourCC("moov"), "MVI_0003.MP4", "2008:06:16 10:00:00");
        dictionaries[15] = file(15, FourCC("othe"), "NOTES.TXT", nullptr);
        dictionaries[20] = file(20, FourCC("scan"), "Scanner", nullptr);
        dictionaries[1] = NSDictionary::dictionaryWithObject(
            NSArray::arrayWithObjects(dictionaries[10], dictionaries[20]), "devices"_ns);
        ICAPlatformCalls c;
        c.getDeviceList = [this](uint32_t *list) -> int16_t {
            *list = 1;
            return listError;
        };
        c.registerEventNotification = [this](uint32_t, uint32_t type, ICANotifyRoutine notify) -> int16_t {
            std::lock_guard<std::mutex> guard(lock);
            routines[type] = std::move(notify);
            return 0;
        };
        c.copyObjectPropertyDictionary = [this](uint32_t object, Ref<NSDictionary> *out) -> int16_t {
            std::lock_guard<std::mutex> guard(lock);
            auto it = dictionaries.find(object);
            if (it == dictionaries.end()) return -9706;
            *out = it->second;
            return 0;
        };
        c.copyObjectThumbnail = [this](uint32_t object, uint32_t, Ref<NSData> *out) -> int16_t {
            std::lock_guard<std::mutex> guard(lock);
            ++thumbnailCalls;
            if (object != 12) return -9707;
            *out = NSData::dataWithBytes("\xFF\xD8\xFF\xD9", 4);
            return 0;
        };
        c.downloadFile = [this](uint32_t object, const std::string &folder, uint32_t flags, std::string *file) {
            downloadFlags = flags;
            auto name = kr_cast<NSString>(dictionaries[object]->objectForKey("ifil"_ns))->UTF8String();
            // As a device writes: a new file, refused when the name is taken.
            if (fs::exists(fs::symlink_status(folder + "/" + name))) return int16_t(-9708);
            import_test::writeAll(folder + "/" + name, {'x'});
            *file = folder + "/" + name;
            return int16_t(0);
        };
        c.ejectDevice = [this](uint32_t device) -> int16_t {
            ejected.push_back(device);
            return 0;
        };
        c.objectSendMessage = [this](uint32_t object, uint32_t message, uint32_t, const void *data, uint32_t size,
                                     uint32_t type) -> int16_t {
            messages.push_back({object, message, std::string(static_cast<const char *>(data), size), type});
            return 0;
        };
        ICObject::setPlatformCalls(c);
    }
    ~FakeDevices() { ICObject::setPlatformCalls({}); }
    // A device event as the backend's own thread reports it.
    void fire(uint32_t type, uint32_t device) {
        ICANotifyRoutine routine;
        {
            std::lock_guard<std::mutex> guard(lock);
            routine = routines[type];
        }
        std::thread([routine, type, device] {
            if (routine) routine(type, device);
        }).join();
    }
    struct Message {
        uint32_t object, message;
        std::string data;
        uint32_t type;
    };
    std::mutex lock;
    std::map<uint32_t, Ref<NSDictionary>> dictionaries;
    std::map<uint32_t, ICANotifyRoutine> routines;
    std::vector<uint32_t> ejected;
    std::vector<Message> messages;
    uint32_t downloadFlags = 0;
    int thumbnailCalls = 0;
    int16_t listError = 0;
};

// The notices about devices, in order, with the handle and the thread.
struct Notices {
    Notices() {
        for (const char *name : {"ICNewDeviceNotification", "ICDeviceMountedNotification",
                                 "ICDeviceUnmountedNotification", "ICRemovedDeviceNotification",
                                 "ICCountingImagesNotification", "ICCountedImagesNotification"})
            tokens.push_back(NSNotificationCenter::defaultCenter()->addObserverForName(
                ns(name), nullptr, [this, name](NSNotification *n) {
                    std::lock_guard<std::mutex> guard(lock);
                    auto object = kr_cast<ICObject>(n->object());
                    seen.push_back(std::string(name) + " " + std::to_string(object ? object->icaObject() : 0));
                    devices.push_back(object);
                    KRPerformOnMainThread([] {}, false);  // the waiting main thread looks again
                }));
    }
    ~Notices() {
        for (const id &t : tokens) NSNotificationCenter::defaultCenter()->removeObserver(t.get());
    }
    bool waitFor(size_t count) {
        return NSRunLoop::runUntil(
            [&] {
                std::lock_guard<std::mutex> guard(lock);
                return seen.size() >= count;
            },
            10);
    }
    std::mutex lock;
    std::vector<std::string> seen;
    std::vector<Ref<ICObject>> devices;
    std::vector<id> tokens;
};

class ICControllerTest : public import_test::DeviceLibraryTest {
protected:
    void SetUp() override {
        DeviceLibraryTest::SetUp();
        temp = document->tempDB();
        controller = makeRef<ICController>();
        controller->initWithDocument(document.get());
        ASSERT_TRUE(controller->rootObject());
        controller->rootObject()->setDB(temp);
    }
    void TearDown() override {
        controller = nullptr;
        DeviceLibraryTest::TearDown();
    }
    Ref<ICObject> folderOfCamera() {
        auto camera = ICObject::icObjectWithICAObject(10);
        camera->setDB(temp);
        auto children = camera->getChildren(false);
        return children && children->count() == 1 ? kr_cast<ICObject>(children->objectAtIndex(0)) : nullptr;
    }

    FakeDevices devices;
    ImageDB *temp = nullptr;
    Ref<ICController> controller;
};

TEST_F(ICControllerTest, DeviceEventsReachTheMainThreadAndCamerasGetAKey) {
    Notices notices;
    ASSERT_EQ(devices.routines.size(), 2u);
    devices.fire(ICObject::kDeviceAdded, 20);  // a scanner: no notice
    devices.fire(ICObject::kDeviceAdded, 10);
    ASSERT_TRUE(notices.waitFor(2));
    EXPECT_EQ(notices.seen, (std::vector<std::string>{"ICNewDeviceNotification 10", "ICDeviceMountedNotification 10"}));
    EXPECT_EQ(notices.devices[0]->db(), temp);
    EXPECT_NE(notices.devices[0]->key(), 0u);
    devices.fire(ICObject::kDeviceRemoved, 10);
    ASSERT_TRUE(notices.waitFor(4));
    EXPECT_EQ(notices.seen[2], "ICDeviceUnmountedNotification 10");
    EXPECT_EQ(notices.seen[3], "ICRemovedDeviceNotification 10");
    // Gone controllers hear nothing more.
    controller = nullptr;
    EXPECT_TRUE(devices.routines.at(ICObject::kDeviceAdded) == nullptr);
}

TEST_F(ICControllerTest, CamerasPresentAtStartAreAnnouncedFromAThreadOfTheirOwn) {
    Notices notices;
    controller->startupDeviceCheck();
    ASSERT_TRUE(notices.waitFor(2));
    EXPECT_EQ(notices.seen, (std::vector<std::string>{"ICNewDeviceNotification 10", "ICDeviceMountedNotification 10"}));
}

TEST_F(ICControllerTest, AFailedDeviceListIsNotAskedForAgain) {
    controller = makeRef<ICController>();
    devices.listError = -9704;
    controller->initWithDocument(document.get());
    EXPECT_FALSE(controller->rootObject());
    devices.listError = 0;
    EXPECT_EQ(controller->findRootObject(), -9704);
    EXPECT_FALSE(controller->rootObject());
}

TEST_F(ICControllerTest, EveryChildBecomesAPhotoOfTheTemporaryDatabase) {
    Ref<ICObject> folder = folderOfCamera();
    ASSERT_TRUE(folder);
    auto files = folder->getChildren(false);
    ASSERT_EQ(files->count(), 4u);
    const struct {
        const char *name;
        const char *date;
    } expected[] = {{"IMG_0001.JPG", "2008:06:14 17:03:22"},
                    {"IMG_0002.JPG", "2008:06:15 09:00:00"},
                    {"MVI_0003.MP4", "2008:06:16 10:00:00"},
                    {"NOTES.TXT", nullptr}};
    for (NSUInteger i = 0; i < files->count(); ++i) {
        auto child = kr_cast<ICObject>(files->objectAtIndex(i));
        KRPhotoInfo *photo = temp->photoForKey(child->key());
        ASSERT_TRUE(photo) << expected[i].name;
        temp->beginTransaction();
        EXPECT_EQ(photo->originalFilename()->UTF8String(), expected[i].name);
        if (expected[i].date) {
            auto date = NSCalendarDate::dateWithString(ns(expected[i].date), "%Y:%m:%d %H:%M:%S"_ns);
            EXPECT_DOUBLE_EQ(photo->originalPhotoDate(), PhotoDateFromDate(date)) << expected[i].name;
        }
        EXPECT_TRUE(photo->hasImage(kKRImageThumbnail));
        temp->endTransaction();
    }
    // An empty list keeps the children and their photos.
    const uint32_t firstKey = kr_cast<ICObject>(files->objectAtIndex(0))->key();
    folder->setChildren(NSArray::array(), true);
    EXPECT_EQ(folder->getChildren(false)->count(), 4u);
    EXPECT_TRUE(temp->photoForKey(firstKey));
    // A forced reload replaces them: the old photos go.
    folder->getChildren(true);
    EXPECT_FALSE(temp->photoForKey(firstKey));
    EXPECT_TRUE(temp->photoForKey(kr_cast<ICObject>(folder->getChildren(false)->objectAtIndex(0))->key()));
}

TEST_F(ICControllerTest, WalksFilterAndStopAtTheFirstAnswerAndCountsAreAnnounced) {
    auto camera = ICObject::icObjectWithICAObject(10);
    camera->setDB(temp);
    struct Case {
        uint32_t flags;
        std::vector<uint32_t> visited;
    } cases[] = {{0, {10, 11, 12, 13, 14, 15}},
                 {ICObject::kWalkSelfOnly, {10}},
                 {ICObject::kWalkImages, {12, 13}},
                 {ICObject::kWalkMovies, {14}},
                 {ICObject::kWalkMedia, {12, 13, 14}},
                 {ICObject::kWalkCameras, {10}}};
    for (const Case &c : cases) {
        std::vector<uint32_t> visited;
        camera->treeWalk(c.flags, [&](ICTreeWalk *w) -> id { visited.push_back(w->object()->icaObject()); return nullptr; },
                         nullptr);
        EXPECT_EQ(visited, c.visited) << c.flags;
    }
    int calls = 0;
    id answer = camera->treeWalk(0, [&](ICTreeWalk *w) -> id { return ++calls == 2 ? id(w->object()) : nullptr; },
                                 nullptr);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(kr_cast<ICObject>(answer)->icaObject(), 11u);
    Notices notices;
    EXPECT_EQ(camera->countImages(false), 3u);
    EXPECT_TRUE(camera->imageCountRetrieved());
    EXPECT_EQ(notices.seen, (std::vector<std::string>{"ICCountingImagesNotification 10", "ICCountedImagesNotification 10"}));
    camera->countImages(false);  // counted already: nothing more
    EXPECT_EQ(notices.seen.size(), 2u);
    EXPECT_EQ(ICObject::icObjectWithICAObject(1)->countCameras(), 1u);
}

TEST_F(ICControllerTest, ThumbnailsAreCachedAndAFailedOneIsAskedForAgain) {
    Ref<ICObject> folder = folderOfCamera();
    auto image = kr_cast<ICObject>(folder->getChildren(false)->objectAtIndex(0));
    auto movie = kr_cast<ICObject>(folder->getChildren(false)->objectAtIndex(2));
    ASSERT_TRUE(image->thumbnailData(false));
    image->thumbnailData(false);
    EXPECT_EQ(devices.thumbnailCalls, 1);
    EXPECT_FALSE(movie->thumbnailData(false));
    EXPECT_FALSE(movie->thumbnailData(false));
    EXPECT_EQ(devices.thumbnailCalls, 3);
    EXPECT_FALSE(folder->thumbnailData(false));  // folders have none
    EXPECT_EQ(devices.thumbnailCalls, 3);
}

TEST_F(ICControllerTest, DownloadReplacesTheEntryOfThatNameNeverWhatALinkNames) {
    Ref<ICObject> folder = folderOfCamera();
    auto image = kr_cast<ICObject>(folder->getChildren(false)->objectAtIndex(0));
    import_test::ScratchFolder into, elsewhere;
    const std::string dir = into.path()->UTF8String(), outside = elsewhere.path()->UTF8String();
    import_test::writeAll(outside + "/keep.jpg", {'k'});
    fs::create_symlink(outside + "/keep.jpg", dir + "/IMG_0001.JPG");
    int16_t error = 1;
    auto path = image->downloadFile(into.path(), &error);
    ASSERT_TRUE(path);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(path->UTF8String(), dir + "/IMG_0001.JPG");
    EXPECT_FALSE(fs::is_symlink(dir + "/IMG_0001.JPG"));
    EXPECT_EQ(import_test::readAll(outside + "/keep.jpg"), std::vector<uint8_t>{'k'});
    EXPECT_EQ(devices.downloadFlags, 0x1Au | 0x80u);
    // No folder there: nothing asked of the device.
    devices.downloadFlags = 0;
    EXPECT_FALSE(image->downloadFile(ns(dir + "/missing"), &error));
    EXPECT_EQ(devices.downloadFlags, 0u);
}

TEST_F(ICControllerTest, VolumesAreEjectedAndOtherDevicesTakenAsGone) {
    Notices notices;
    auto camera = ICObject::icObjectWithICAObject(10);
    EXPECT_EQ(camera->eject(), 0);
    EXPECT_TRUE(devices.ejected.empty());
    EXPECT_EQ(notices.seen, (std::vector<std::string>{"ICDeviceUnmountedNotification 10", "ICRemovedDeviceNotification 10"}));
    auto volume = NSMutableDictionary::dictionaryWithDictionary(devices.dictionaries[10]);
    volume->setObject("CARD"_ns, "volume"_ns);
    camera->setPropertyDictionary(volume);
    EXPECT_EQ(camera->getName(false)->UTF8String(), "CARD");
    EXPECT_EQ(camera->eject(), 0);
    EXPECT_EQ(devices.ejected, std::vector<uint32_t>{10});
    EXPECT_EQ(notices.seen.size(), 2u);
    EXPECT_EQ(ICController::deviceCapabilities(camera.get())->count(), 1u);
}

TEST_F(ICControllerTest, HotPlugPreferenceKeepsTheOfferedApplications) {
    ICController::setKnownApplicationPaths("/opt/kestro/kestro"_ns, "/usr/bin/picture-capture"_ns);
    struct Step {
        const char *path;
        std::vector<std::string> offered;
    } steps[] = {{"/usr/bin/viewer", {"/usr/bin/viewer"}},
                 {"/usr/bin/viewer", {"/usr/bin/viewer"}},
                 {"", {"/usr/bin/viewer"}},
                 {"/opt/kestro/kestro", {"/usr/bin/viewer"}},
                 {"/usr/bin/picture-capture", {"/usr/bin/viewer"}},
                 {"/usr/bin/other", {"/usr/bin/viewer", "/usr/bin/other"}}};
    for (const Step &step : steps) {
        ICController::setHotPlugAction(ns(step.path));
        EXPECT_EQ(ICController::hotPlugAction()->UTF8String(), step.path);
        std::vector<std::string> offered;
        auto list = ICController::hotPlugActionPossibilities();
        for (NSUInteger i = 0; i < list->count(); ++i) offered.push_back(kr_cast<NSString>(list->objectAtIndex(i))->UTF8String());
        EXPECT_EQ(offered, step.offered) << step.path;
    }
    // The devices' own route: 'hotp' with the path's bytes.
    EXPECT_EQ(ICObject::setHotPlugAction("/usr/bin/viewer"_ns), 0);
    ASSERT_EQ(devices.messages.size(), 1u);
    EXPECT_EQ(devices.messages[0].object, FourCC("cmra"));
    EXPECT_EQ(devices.messages[0].message, FourCC("hotp"));
    EXPECT_EQ(devices.messages[0].data, "/usr/bin/viewer");
    EXPECT_EQ(devices.messages[0].type, FourCC("cmra"));
}

TEST_F(ICControllerTest, ASpecOfADevicePhotoTakesItsObjectAndDeleteWish) {
    Ref<ICObject> folder = folderOfCamera();
    auto image = kr_cast<ICObject>(folder->getChildren(false)->objectAtIndex(0));
    KRPhotoInfo *onDevice = temp->photoForKey(image->key());
    KRPhotoInfo *folderPhoto = temp->photoForKey(folder->key());
    ASSERT_TRUE(onDevice && folderPhoto);
    auto spec = ICImportSpec::importSpecWithMountedPhoto(nullptr, onDevice, true);
    EXPECT_TRUE(spec->object() && spec->object()->isEqual(image));
    EXPECT_TRUE(spec->shouldDelete());
    EXPECT_EQ(spec->originalPhoto(), onDevice);
    // A photo of no device keeps no delete wish.
    temp->beginWriteTransaction();
    KRPhotoInfo *plain = temp->addKey(temp->nextKeyAndIncrement(), nullptr, nullptr, nullptr, 0, 0, 0, true, false);
    temp->endTransaction();
    ASSERT_TRUE(plain);
    auto other = ICImportSpec::importSpecWithMountedPhoto(nullptr, plain, true);
    EXPECT_FALSE(other->object());
    EXPECT_FALSE(other->shouldDelete());
}

// Several threads fill one device object's caches at once (children with
// their photo records, thumbnails, the count): each child gets one record.
class ICObjectThreadTest : public ICControllerTest {};

TEST_F(ICObjectThreadTest, CacheFillsFromSeveralThreadsInstallEachChildOnce) {
    for (int round = 0; round < 5; ++round) {
        auto camera = ICObject::icObjectWithICAObject(10);
        camera->setDB(temp);
        std::vector<std::thread> threads;
        std::atomic<int> counted{0};
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                if (t % 2) counted += int(camera->countImages(false));
                auto children = camera->getChildren(false);
                auto folder = kr_cast<ICObject>(children->objectAtIndex(0));
                auto files = folder->getChildren(false);
                kr_cast<ICObject>(files->objectAtIndex(0))->thumbnailData(false);
            });
        for (std::thread &t : threads) t.join();
        EXPECT_EQ(counted.load(), 6);
        auto files = kr_cast<ICObject>(camera->getChildren(false)->objectAtIndex(0))->getChildren(false);
        std::set<uint32_t> keys;
        for (NSUInteger i = 0; i < files->count(); ++i) {
            auto child = kr_cast<ICObject>(files->objectAtIndex(i));
            keys.insert(child->key());
            EXPECT_TRUE(temp->photoForKey(child->key()));
        }
        EXPECT_EQ(keys.size(), 4u);
    }
}

}  // namespace
