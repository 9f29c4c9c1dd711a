// A camera card without hardware: a folder with a DCIM tree taken as a
// camera volume by libgphoto2 (its mass-storage driver on a "disk:" port),
// holding two JPEGs, a movie and a read-only JPEG made by ImageMagick, the
// exiv2 program and ffmpeg.
#pragma once
#include "Import/ICController.h"
#include "Import/ICGphotoBackend.h"
#include "Import/ImportAlbum.h"
#include "Import/ImportServices.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSValue.h"
#include "tests/Import/ImportLibraryFixture.h"

#include <dlfcn.h>

#include <filesystem>
#include <map>

namespace import_test {

inline std::string text(const Ref<NSDictionary> &d, const char *key) {
    auto s = d ? kr_cast<NSString>(d->objectForKey(NSString::stringWithUTF8String(key))) : nullptr;
    return s ? s->UTF8String() : std::string();
}

// libgphoto2 opens its camera and port drivers for every list it loads and
// closes them again; some drivers' start-up code keeps allocations in their
// own globals, which would look leaked once a driver is unloaded. Opened here
// once and never unloaded, they stay reachable for the leak checker.
inline void KeepDeviceDriversLoaded() {
    static const bool kept = [] {
        for (const char *dir : {"/usr/lib/x86_64-linux-gnu/libgphoto2", "/usr/lib/x86_64-linux-gnu/libgphoto2_port"}) {
            std::error_code error;
            for (const auto &version : std::filesystem::directory_iterator(dir, error))
                for (const auto &driver : std::filesystem::directory_iterator(version.path(), error))
                    if (driver.path().extension() == ".so")
                        dlopen(driver.path().c_str(), RTLD_NOW | RTLD_NODELETE);
        }
        return true;
    }();
    (void)kept;
}

class CameraCardTest : public DeviceLibraryTest {
protected:
    void SetUp() override {
        KeepDeviceDriversLoaded();
        DeviceLibraryTest::SetUp();
        card = cardFolder.path()->UTF8String();
        dcim = card + "/DCIM/100TEST";
        std::filesystem::create_directories(dcim);
        bool ok = false;
        sh("cd '" + dcim + "' && /usr/bin/convert -size 320x240 plasma:fractal -seed 1 -quality 90 IMG_0001.JPG && "
           "exiv2 -M'set Exif.Photo.DateTimeOriginal 2008:06:14 17:03:22' IMG_0001.JPG && "
           "/usr/bin/convert -size 160x120 xc:blue IMG_0001-thumb.jpg && exiv2 -it IMG_0001.JPG && rm IMG_0001-thumb.jpg && "
           "/usr/bin/convert -size 320x240 gradient:red-blue -quality 90 IMG_0002.JPG && "
           "exiv2 -M'set Exif.Photo.DateTimeOriginal 2009:01:02 03:04:05' -M'set Exif.Image.Orientation 6' IMG_0002.JPG && "
           "cp IMG_0002.JPG IMG_0004.JPG && exiv2 -M'set Exif.Photo.DateTimeOriginal 2010:05:06 07:08:09' IMG_0004.JPG && "
           "chmod 0444 IMG_0004.JPG && "
           "ffmpeg -v error -f lavfi -i testsrc=size=160x120:rate=10:duration=1 -pix_fmt yuv420p -y MVI_0003.MP4 && "
           "touch -d '2011-02-03 04:05:06' MVI_0003.MP4",
           &ok);
        ASSERT_TRUE(ok) << "ImageMagick, exiv2 and ffmpeg make the card";
        backend().setDetectsUSB(false);
        ICObject::setPlatformCalls(backend().calls());
        controller = makeRef<ICController>();
        controller->initWithDocument(document.get());
        controller->rootObject()->setDB(document->tempDB());
        token = NSNotificationCenter::defaultCenter()->addObserverForName(
            "ICNewDeviceNotification"_ns, nullptr, [this](NSNotification *n) {
                arrived = kr_cast<ICObject>(n->object());
                KRPerformOnMainThread([] {}, false);
            });
    }
    void TearDown() override {
        NSNotificationCenter::defaultCenter()->removeObserver(token.get());
        backend().removeVolume(card);
        controller = nullptr;
        ICObject::setPlatformCalls({});
        DeviceLibraryTest::TearDown();
    }
    static ICGphotoBackend &backend() { return ICGphotoBackend::shared(); }
    // The card inserted: its device, announced on the main thread.
    Ref<ICObject> insertCard() {
        backend().addVolume(card);
        if (!NSRunLoop::runUntil([this] { return arrived != nullptr; }, 20)) return nullptr;
        return arrived;
    }
    // The device's album as the albums manager makes it: a temporary key in
    // the temporary database (its images not counted yet).
    Ref<CameraAlbum> deviceAlbum(const Ref<ICObject> &device) {
        auto album = device ? kr_cast<CameraAlbum>(CameraAlbum::cameraAlbumForDevice(device)) : nullptr;
        if (!album) return nullptr;
        ImageDB *temp = document->tempDB();
        temp->beginTransaction();
        album->setKey(temp->nextTempKeyAndIncrement());
        album->setDB(temp);
        temp->endTransaction();
        return album;
    }
    // The device's images counted into the album: built (its date range set)
    // and every thumbnail loaded; false past the deadline.
    static bool countAndLoad(const Ref<ICObject> &device, CameraAlbum *album) {
        device->threadedCountImages(false);
        return NSRunLoop::runUntil(
            [&] { return album->aggregateDate() && album->queuedCount() == 0 && !album->threadActive(); }, 60);
    }
    // The device's images and movies by name.
    std::map<std::string, Ref<ICObject>> media(const Ref<ICObject> &device) {
        std::map<std::string, Ref<ICObject>> out;
        device->treeWalk(
            ICObject::kWalkMedia,
            [&](ICTreeWalk *w) -> id {
                out[w->object()->getName(false)->UTF8String()] = Ref<ICObject>(w->object());
                return nullptr;
            },
            nullptr);
        return out;
    }

    import_test::ScratchFolder cardFolder;
    std::string card, dcim;
    Ref<ICController> controller;
    Ref<ICObject> arrived;
    id token;
};

}  // namespace import_test
