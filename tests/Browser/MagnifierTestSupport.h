// The magnifier over a test-made library on the virtual screen: a main window
// with known bars, photos with 400x300 thumbnail files, an album of the
// photos the browser shows, and a delegate that logs what the magnifier asks
// of it. The magnifier made here draws through a photo view that keeps the
// percentage and the record of each frame it draws.
#pragma once

#include "Browser/views/KRMagnifierController.h"
#include "Browser/views/KRMagnifierPhotoView.h"

#include "tests/images/ThumbnailLibraryFixture.h"
#include "tests/ui/hud/HUDTestSupport.h"

#include "images/ImageServices.h"
#include "model/AlbumInterface.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSRunLoop.h"
#include "ui/hud/windows/HUDWindow.h"
#include "ui/hud/windows/SVWindow.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace magnifiertest {

using Log = std::vector<std::string>;

// The album the browser shows: the photos put in it.
class ShownAlbum : public AlbumInterface {
public:
    bool containsPhoto(KRPhotoInfo *photo) const override { return photos.count(photo) > 0; }
    std::set<KRPhotoInfo *> photos;
};

inline std::string keyOf(KRPhotoInfo *photo) { return photo ? std::to_string(photo->key()) : "none"; }

class LoggingDelegate : public KRMagnifierControllerDelegate {
public:
    explicit LoggingDelegate(Log *log) : mLog(log) {}
    AlbumInterface *browsedAlbum() override { return album; }
    NSRect selectPhoto(KRPhotoInfo *photo) override {
        note("select " + keyOf(photo));
        return thumbnailOnScreen;
    }
    void magnifierIsClosing() override { note("closing"); }
    void addToShelf(KRPhotoInfo *photo) override { note("flag " + keyOf(photo)); }
    void removeFromShelf(KRPhotoInfo *photo) override { note("unflag " + keyOf(photo)); }
    bool shelfContainsPhoto(KRPhotoInfo *photo) override { return flagged.count(photo) > 0; }
    void makePhotoEventKeyPhoto(const id &photo) override {
        auto *proxy = kr_cast<KRPhotoObjCProxy>(photo.get());
        note("key photo " + keyOf(proxy ? proxy->photoInfo() : nullptr));
    }
    void editPhoto(KRPhotoInfo *photo) override { note("edit " + keyOf(photo)); }
    void showDetails(KRPhotoInfo *photo) override { note("details " + keyOf(photo)); }
    void startDragOfPhoto(KRPhotoInfo *photo, NSEvent *event) override {
        note("drag " + keyOf(photo) + (event ? " with its event" : ""));
    }
    void passEventToToolbar(NSEvent *, KRPhotoInfo *photo) override { note("toolbar " + keyOf(photo)); }
    void passEventToSourceList(NSEvent *, KRPhotoInfo *photo) override { note("source list " + keyOf(photo)); }
    void deleteCurrentPhoto(KRPhotoInfo *photo) override { note("delete " + keyOf(photo)); }
    void note(const std::string &line) { mLog->push_back(line); }

    AlbumInterface *album = nullptr;
    NSRect thumbnailOnScreen = NSZeroRect;
    std::set<KRPhotoInfo *> flagged;
    Log *mLog;
};

// One drawn frame: the progress it was drawn at and what it drew.
struct Frame {
    float percentage;
    KRMagnifierPhotoView::FrameRecord record;
};

class RecordingPhotoView : public KRMagnifierPhotoView {
public:
    using KRMagnifierPhotoView::KRMagnifierPhotoView;
    void drawCurrentFrame() override {
        KRMagnifierPhotoView::drawCurrentFrame();
        frames.push_back({currentPercentage(), lastFrame()});
    }
    void rotateImage(float degrees) override { turns.push_back(int(degrees)); }
    std::vector<Frame> frames;
    std::vector<int> turns;
};

class TestMagnifier : public KRMagnifierController {
public:
    RecordingPhotoView *recorder() const { return static_cast<RecordingPhotoView *>(photoView()); }

protected:
    Ref<KRMagnifierPhotoView> makePhotoView(NSRect frame) override { return makeRef<RecordingPhotoView>(frame); }
};

class MagnifierTest : public hudtest::ScreenTest {
protected:
    static constexpr int kPhotos = 6;
    void SetUp() override {
        ScreenTest::SetUp();
        // Images arrive from the loader's threads: waits for them run on the
        // real clock (a fake one would jump to their deadlines).
        KRClock::install(nullptr);
        setenv("KR_RESOURCES_DIR", KR_SOURCE_DIR "/resources", 1);
        KRInstallImageServices();
        library = std::make_unique<kr_test::ThumbnailLibrary>(std::vector<kr_test::Kind>(kPhotos, kr_test::Kind::Large));
        for (int i = 0; i < kPhotos; ++i) {
            KRPhotoInfo *p = library->photo(i);
            p->setImageSize(kKRImageThumbnail, 400, 300, false);
            auto *thumbnail = dynamic_cast<KRFileImage *>(p->image(kKRImageThumbnail));
            p->storeImage(kKRImageCurrent, new KRFileImage(thumbnail->fileInfo()));
            p->setImageSize(kKRImageCurrent, 400, 300, false);
            list.insertPhoto(p, false, list.count(), false, false);
        }
        main = makeRef<SVWindow>(NSMakeRect(100, 100, 800, 500), NSTitledWindowMask, NSBackingStoreBuffered, false);
        main->setReleasedWhenClosed(false);
        main->setTitleBarHeight(22);
        main->setBottomBarHeight(40);
        main->makeKeyAndOrderFront(nullptr);
        main->makeMainWindow();
        delegate.album = &album;
        magnifier = makeRef<TestMagnifier>();
        magnifier->setDelegate(&delegate);
    }
    void TearDown() override {
        if (magnifier->isActive()) magnifier->cleanDismiss();
        magnifier = nullptr;
        main->close();
        main = nullptr;
        list.removeAll();
        library.reset();
        KRImageServices::setShared(nullptr);
        ScreenTest::TearDown();
    }
    KRPhotoInfo *photo(int i) const { return library->photo(i); }
    void showAll(std::initializer_list<int> shown) {
        for (int i : shown) album.photos.insert(photo(i));
    }
    // Opens the magnifier at the index over the browser's screen rect.
    void open(long index, NSRect browser = NSMakeRect(110.6, 150.2, 600.9, 380.7),
              NSRect start = NSMakeRect(300, 300, 40, 30)) {
        magnifier->showPhotoAtIndex(index, &list, browser, main.get(), start, nullptr, nullptr);
    }
    RecordingPhotoView *view() const { return magnifier->recorder(); }

    std::unique_ptr<kr_test::ThumbnailLibrary> library;
    KRPhotoList list;
    ShownAlbum album;
    Log log;
    LoggingDelegate delegate{&log};
    Ref<SVWindow> main;
    Ref<TestMagnifier> magnifier;
};

}  // namespace magnifiertest
