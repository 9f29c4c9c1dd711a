// The photo grid under injected mouse and touchpad events: a converted
// sample library of 12 photos (two events of 6), its photos in an album the
// grid shows with 180-point boxes in a 1000 x 600 window on the virtual
// screen, a window controller that records what the grid asks of it, and a
// magnifier that records what it is asked to show. A watchdog ends the test
// program when an injected gesture is not consumed within 20 seconds.
#pragma once

#include "tests/Browser/FakeArchiveHost.h"
#include "tests/Album/AlbumSampleLibrary.h"
#include "tests/Browser/PhotoViewerTestSupport.h"

#include "Browser/grid/PhotoViewer.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "ui/controls/KRMagnifierHost.h"
#include "ui/controls/KRViewController.h"

#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSSlider.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSRunLoop.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace gridevents {

using Log = std::vector<std::string>;

// Ends the program when a step does not come back in time (a tracking loop
// that waits for ever would otherwise hang the run).
class Watchdog {
public:
    explicit Watchdog(const char *what, int seconds = 20) : mWhat(what) {
        mThread = std::thread([this, seconds] {
            std::unique_lock<std::mutex> lock(mMutex);
            if (!mDone.wait_for(lock, std::chrono::seconds(seconds), [this] { return mFinished; })) {
                std::fprintf(stderr, "watchdog: %s did not return\n", mWhat);
                std::_Exit(3);
            }
        });
    }
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mFinished = true;
        }
        mDone.notify_all();
        mThread.join();
    }

private:
    const char *mWhat;
    std::mutex mMutex;
    std::condition_variable mDone;
    bool mFinished = false;
    std::thread mThread;
};

class RecordingMagnifier : public KRMagnifierHost {
public:
    explicit RecordingMagnifier(Log *log) : mLog(log) {}
    bool isActive() override { return false; }
    KRPhotoInfo *currentPhoto() override { return nullptr; }
    void showPhotoAtIndex(long index, KRPhotoList *list, NSRect, NSWindow *, NSRect, NSView *, NSView *) override {
        KRPhotoInfo *photo = list ? list->photoAtIndex(int32_t(index)) : nullptr;
        mLog->push_back("magnify " + std::to_string(photo ? photo->key() : 0));
    }
    void setShowsDetails(bool) override {}
    void setExceptionList(KRPhotoList *) override {}
    void animateOn() override {}
    void animateToEdit() override {}
    void dismiss() override {}
    void redraw() override {}
    void startPeopleMode(const id &) override {}

private:
    Log *mLog;
};

// The controller of the window's main area: its main view is the grid.
class GridDisplay : public KRViewController {
public:
    void show(const Ref<NSView> &grid) { mMainView = grid; }
    Ref<NSString> updateStatus() override { return nullptr; }
};

class RecordingController : public pvtest::FakeArchiveHost, public ArchiveControllerApplication {
public:
    explicit RecordingController(Log *log) : mLog(log) {}
    // The application's side
    ArchiveControllerHost *archiveController() override { return this; }
    // The window's side
    void editImageUsingPreference(const id &) override { note("edit"); }
    NSSlider *thumbnailSizer() override { return slider.get(); }
    KRViewController *currentDisplay() override { return display.get(); }
    void selectionChanged() override { ++selectionChanges; }
    // The slider's action as the window forwards it: its value to the grid.
    void resizeThumbnails(const id &) override {
        if (grid && slider) grid->setSizeIncrement(slider->floatValue());
    }
    void _doCommandRotateImagesByDegrees(float degrees, const id &, KRPhotoList *photos) override {
        note("rotate " + std::to_string(int(degrees)) + " " +
             std::to_string(photos && photos->count() == 1 ? photos->at(0)->key() : 0));
    }

    void note(const std::string &line) { mLog->push_back(line); }
    Ref<NSSlider> slider;
    Ref<GridDisplay> display;
    PhotoViewer *grid = nullptr;
    int selectionChanges = 0;

private:
    Log *mLog;
};

class GridEventsTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        NSApplication::resetSharedApplication();
        auto virtualScreen = std::make_unique<KRVirtualScreen>(NSMakeSize(1280, 800), 1);
        screen = virtualScreen.get();
        KRWindowServer::setShared(std::move(virtualScreen));
        NSApplication::sharedApplication();
        openLibrary(12);
        if (HasFatalFailure()) return;
        for (const char *key : {"DoubleClickDetailBehavior", "ThumbnailSize"})
            NSUserDefaults::standardUserDefaults()->removeObjectForKey(pvtest::ns(key));
        NSUserDefaults::standardUserDefaults()->setObject(pvtest::ns("DoubleClickMagnifies"),
                                                          pvtest::ns("DoubleClickDetailBehavior"));

        window = makeRef<NSWindow>(NSMakeRect(100, 100, 1000, 600), NSTitledWindowMask, NSBackingStoreBuffered, false);
        window->setReleasedWhenClosed(false);
        scroll = makeRef<NSScrollView>(NSMakeRect(0, 0, 1000, 600));
        window->contentView()->addSubview(scroll);
        grid = makeRef<PhotoViewer>(NSMakeRect(0, 0, 1000, 600));
        scroll->setDocumentView(grid);

        db->beginWriteTransaction();
        album = Album::initWithDB(db, 500001, false);
        album->addWithArray(photos);
        db->endTransaction();
        grid->mgCurrentDB = db;
        grid->mCurrentAlbum = album;
        grid->setIgnoreApplicationCurrentAlbum(true);
        grid->mThumbWidth = grid->mThumbHeight = 180;
        grid->mgViewState |= kPVAlignToGrid;
        grid->resetAttributes();  // the text and header attributes, the triangles' size

        controller = std::make_unique<RecordingController>(&log);
        controller->grid = grid.get();
        controller->display = makeRef<GridDisplay>();
        controller->display->show(grid);
        controller->slider = makeRef<NSSlider>(NSMakeRect(0, 0, 100, 20));
        controller->slider->setMinValue(0);
        controller->slider->setMaxValue(100);
        controller->slider->setDoubleValue(50);
        grid->setArchiveController(controller.get());
        ArchiveControllerSetApplication(controller.get());
        magnifier = std::make_unique<RecordingMagnifier>(&log);
        KRMagnifierHost::setShared(magnifier.get());

        window->makeKeyAndOrderFront(nullptr);
        NSApplication::sharedApplication()->activateIgnoringOtherApps(true);
        layOut();
    }
    void TearDown() override {
        KRVirtualScreen::drain();
        KRMagnifierHost::setShared(nullptr);
        ArchiveControllerSetApplication(nullptr);
        if (grid) grid->setArchiveController(nullptr);
        if (scroll) scroll->setDocumentView(nullptr);
        grid = nullptr;
        scroll = nullptr;
        if (window) window->close();
        window = nullptr;
        controller.reset();
        magnifier.reset();
        album = nullptr;
        AlbumSampleLibraryTest::TearDown();
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(nullptr);
    }
    // The cells again from the album, laid out.
    void layOut() {
        grid->resetAlbum();
        grid->rebuildView();
        grid->scrollPoint(NSZeroPoint);  // the first row at the top
    }
    void byEvents() {
        db->beginWriteTransaction();
        album->sortBy(1, 0, 1, false);
        album->setShowRolls(true);
        db->endTransaction();
        grid->mgViewState |= kPVShowRolls;
        layOut();
    }
    // Lets the work the reset put off (its delayed status update, 0.2 s)
    // run: the run loop turns for half a second.
    void settle() {
        const NSTimeInterval until = KRClock::current().now() + 0.5;
        while (KRClock::current().now() < until)
            NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, std::min(until, KRClock::current().now() + 0.05));
    }
    // A point of the grid on the screen.
    NSPoint onScreen(NSPoint p) const {
        return window->convertBaseToScreen(grid->convertPointToView(p, nullptr));
    }
    NSPoint centreOf(uint32_t i) const {
        const NSRect r = grid->msPhotos.at(i).imageRect;
        return NSMakePoint(NSMidX(r), NSMidY(r));
    }
    // A click (down and up at one place) of a click count, handled.
    void click(NSPoint gridPoint, unsigned long modifiers = 0, NSInteger count = 1) {
        Watchdog dog("a click");
        const NSPoint p = onScreen(gridPoint);
        screen->mouseDown(p, modifiers, count);
        screen->mouseUp(p, modifiers, count);
        KRVirtualScreen::drain();
    }
    void doubleClick(NSPoint gridPoint, unsigned long modifiers = 0) {
        click(gridPoint, modifiers, 1);
        click(gridPoint, modifiers, 2);
    }
    // Down at `from`, dragged through `path`, released at its last point
    // (or, with `lose`, the release never reaches the program).
    void drag(NSPoint from, const std::vector<NSPoint> &path, unsigned long modifiers = 0, bool lose = false) {
        Watchdog dog("a drag");
        screen->mouseDown(onScreen(from), modifiers, 1);
        for (NSPoint p : path) screen->mouseMove(onScreen(p), true);
        if (lose)
            screen->loseMouseUp();
        else
            screen->mouseUp(onScreen(path.empty() ? from : path.back()), modifiers, 1);
        KRVirtualScreen::drain();
    }
    void select(std::initializer_list<uint32_t> cells) {
        grid->clearSelection();
        for (uint32_t i : cells) {
            grid->msPhotos.at(i).state |= kViewStateSelected;
            grid->currentSelection()->add(i);
        }
    }
    std::set<uint32_t> selected() const {
        std::set<uint32_t> out;
        for (uint32_t i = 0; i < grid->cellCount(); ++i)
            if (grid->msPhotos[i].state & kViewStateSelected) out.insert(i);
        return out;
    }
    std::set<uint32_t> inSet() const {
        std::set<uint32_t> out;
        if (grid->currentSelection())
            for (uint32_t i : grid->currentSelection()->values()) out.insert(i);
        return out;
    }

    KRVirtualScreen *screen = nullptr;
    Ref<NSWindow> window;
    Ref<NSScrollView> scroll;
    Ref<PhotoViewer> grid;
    Ref<Album> album;
    Log log;
    std::unique_ptr<RecordingController> controller;
    std::unique_ptr<RecordingMagnifier> magnifier;
};

}  // namespace gridevents
