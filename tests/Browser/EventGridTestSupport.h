// The events grid over a test-made library, as the document view of a
// scroll view in the main window of a virtual screen: events of photos keyed
// and dated by number, a fake current album standing for the events album,
// and a window controller that counts the selection reports.
#pragma once

#include "Album/Album.h"
#include "Browser/KREventView.h"

#include "tests/Browser/FakeArchiveHost.h"
#include "tests/fixtures/model/FakeAlbums.h"
#include "tests/ui/hud/Canvas.h"
#include "tests/ui/hud/FlipTestSupport.h"

#include "model/AlbumInterface.h"
#include "model/KRModelServices.h"

#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSScrollView.h"

#include <gtest/gtest.h>

namespace evgrid {

struct CountingHost : pvtest::FakeArchiveHost {
    void selectionChanged() override { ++selectionReports; }
    void updateSliderForCurrentDisplay() override { ++sliderUpdates; }
    KRViewController *currentDisplay() override { return display; }
    void showMovie(const id &photo) override { movies.push_back(photo); }
    KRViewController *display = nullptr;
    std::vector<id> movies;
    int selectionReports = 0;
    int sliderUpdates = 0;
};

struct HostApplication : ArchiveControllerApplication {
    ArchiveControllerHost *archiveController() override { return host; }
    ArchiveControllerHost *host = nullptr;
};

class EventGridTest : public fliptest::PlacesFlipTest {
protected:
    void SetUp() override {
        PlacesFlipTest::SetUp();
        album = makeRef<fixtures::PhotosAlbum>(mStore.get());
        album->mKey = kEventsAlbumKey;  // the album the grid takes
        services.album = album.get();
        KRApplicationServices::setShared(&services);
        application.host = &host;
        ArchiveControllerSetApplication(&application);
        scroll = makeRef<NSScrollView>(NSMakeRect(0, 0, 800, 478));
        main->contentView()->addSubview(scroll);
        grid = makeRef<KREventView>(NSMakeRect(0, 0, 800, 478));
        scroll->setDocumentView(grid);
    }
    void TearDown() override {
        if (scroll) scroll->setDocumentView(nullptr);
        grid = nullptr;
        ArchiveControllerSetApplication(nullptr);
        KRApplicationServices::setShared(nullptr);
        for (KRRoll *e : mEvents) {
            mStore->removeRollFromDB(e);
            e->release();
        }
        mEvents.clear();
        PlacesFlipTest::TearDown();
    }
    // An event of the store with photos keyed from `first`, dated by key.
    KRRoll *event(uint32_t key, uint32_t first, int photos) {
        mStore->beginWriteTransaction();
        auto *roll = new KRRoll();
        roll->setKey(key);
        roll->setDatabase(mStore.get());
        mStore->endTransaction();
        for (int i = 0; i < photos; ++i) {
            KRPhotoInfo *p = photo(first + uint32_t(i), 1, 1, false, 1000.0 * (first + uint32_t(i)));
            mStore->beginWriteTransaction();
            roll->KRPhotoList::insertPhoto(p, false, -1, false, false);
            mStore->endTransaction();
            album->photos.push_back(p);
        }
        mStore->beginWriteTransaction();
        mStore->addRollToDB(roll);
        mStore->endTransaction();
        mEvents.push_back(roll);
        return roll;
    }
    // n events of `photos` photos each, keys 10, 11, ..., laid out at width w.
    void events(int n, int photos = 1, float w = 800) {
        for (int k = 0; k < n; ++k) event(10 + uint32_t(k), 100 + 10 * uint32_t(k), photos);
        layOut(w);
    }
    void layOut(float w = 800) {
        grid->_getCurrentPhotos();
        grid->setFrame(NSMakeRect(0, 0, w, 0));
    }
    // An event of the given kind at a point of the grid (view coordinates).
    Ref<NSEvent> mouse(NSEventType type, NSPoint inGrid, double time, unsigned long flags = 0, NSInteger clicks = 1) {
        const NSPoint w = grid->convertPointToView(inGrid, nullptr);
        return NSEvent::mouseEventWithType(type, w, flags, time, main->windowNumber(), nullptr, 0, clicks, 1);
    }
    Ref<NSEvent> keyEvent(unichar c, unsigned long flags = 0) {
        const Ref<NSString> s = NSString::stringWithCharacters(&c, 1);
        return NSEvent::keyEventWithType(NSKeyDown, NSZeroPoint, flags, 0, main->windowNumber(), nullptr, s, s, false,
                                         0);
    }
    Ref<NSEvent> gestureEvent(NSEventType type, CGFloat magnification, CGFloat dx, CGFloat dy) {
        return NSEvent::gestureEventWithType(type, NSMakePoint(10, 10), 0, 0, main->windowNumber(), magnification, 0,
                                             dx, dy);
    }
    std::vector<int32_t> selectedIndices() const { return grid->selectedIndices(); }

    fixtures::CurrentAlbumServices services;
    CountingHost host;
    HostApplication application;
    Ref<fixtures::PhotosAlbum> album;
    Ref<NSScrollView> scroll;
    Ref<KREventView> grid;
    std::vector<KRRoll *> mEvents;
};

inline void expectRect(NSRect got, NSRect want, const char *what) {
    EXPECT_TRUE(NSEqualRects(got, want)) << what << ": got " << got.origin.x << "," << got.origin.y << " "
                                         << got.size.width << "x" << got.size.height << ", want " << want.origin.x
                                         << "," << want.origin.y << " " << want.size.width << "x"
                                         << want.size.height;
}

}  // namespace evgrid
