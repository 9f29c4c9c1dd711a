// Set-up of the grid's editing tests: a converted sample library of 12
// photos in two events of 6 (events 13 and 14, photos 1 to 6 and 7 to 12),
// an album of all of them grouped by event, shown in a grid inside a window
// of a virtual screen, and a window controller that records what the grid
// asks of it. Cells: 0 the header of event 13, 1-6 its photos, 7 the header
// of event 14, 8-13 its photos.
#pragma once

#include "tests/Browser/FakeArchiveHost.h"
#include "Browser/grid/PhotoViewer.h"

#include "tests/Album/AlbumSampleLibrary.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include "Album/Album.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "ui/controls/ArchiveControllerHost.h"

#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSUndoManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gridedit {

// The library window's controller as the grid sees it: it answers the
// library's document and window and records the calls it gets.
class RecordingHost : public pvtest::FakeArchiveHost {
public:
    DBDocument *document() override { return doc; }
    NSWindow *documentWindow() override { return window; }
    void editImageUsingPreference(const id &) override { calls.push_back("editImageUsingPreference"); }
    Album *currentAlbum() override { return album; }
    bool showFilmRolls() override { return true; }
    void selectionChanged() override { ++selectionChanges; }
    void updateStatus() override { ++statusUpdates; }
    bool validateMenuItem(NSMenuItem *) override { return true; }
    // The state names the album by its key (a number).
    Ref<NSDictionary> stateDictionary() override {
        return NSDictionary::dictionaryWithObject(NSNumber::numberWithUnsignedLong(stateKey), "kAlbum"_ns);
    }
    void resetState(const Ref<NSDictionary> &state) override {
        auto key = kr_cast<NSNumber>(state ? state->objectForKey("kAlbum"_ns) : nullptr);
        resets.push_back(key ? uint32_t(key->unsignedLongValue()) : 0);
        if (onReset) onReset();
    }
    void selectAll(const id &) override { calls.push_back("selectAll"); }
    void switchToEventViewForCurrentDetail() override { calls.push_back("switchToEventView"); }
    void switchToPeopleViewForCurrentDetail() override { calls.push_back("switchToPeopleView"); }

    DBDocument *doc = nullptr;
    NSWindow *window = nullptr;
    Album *album = nullptr;
    uint32_t stateKey = 0;
    std::vector<uint32_t> resets;
    std::function<void()> onReset;
    std::vector<std::string> calls;
    int selectionChanges = 0, statusUpdates = 0;
};

class RecordingApplication : public ArchiveControllerApplication {
public:
    ArchiveControllerHost *archiveController() override { return host; }
    ArchiveControllerHost *host = nullptr;
};

class GridEditTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.begin("grid-edit", NSMakeSize(1200, 900)));
        openLibrary(12);
        if (HasFatalFailure()) return;
        window = makeRef<NSWindow>(NSMakeRect(0, 0, 1000, 600), NSTitledWindowMask, NSBackingStoreBuffered, false);
        scroll = makeRef<NSScrollView>(NSMakeRect(0, 0, 1000, 600));
        window->setContentView(scroll);
        grid = makeRef<PhotoViewer>(NSMakeRect(0, 0, 1000, 600));
        scroll->setDocumentView(grid);
        grid->setDB(db);
        db->beginWriteTransaction();
        album = Album::initWithDB(db, 500001, false);
        album->addWithArray(photos);
        album->sortBy(1, 0, 1, false);
        album->setShowRolls(true);
        mgr->shelfAlbum();
        db->endTransaction();
        grid->mCurrentAlbum = album;
        grid->setIgnoreApplicationCurrentAlbum(true);
        grid->mThumbWidth = grid->mThumbHeight = 180;
        grid->mgViewState |= kPVAlignToGrid | kPVShowRolls;
        host.doc = doc.get();
        host.window = window.get();
        host.album = album.get();
        host.stateKey = 500001;
        application.host = &host;
        ArchiveControllerSetApplication(&application);
        grid->setArchiveController(&host);
        grid->resetAttributes();  // the text lines' heights
        grid->resetAlbum();
        ASSERT_EQ(grid->cellCount(), 14u);
    }
    void TearDown() override {
        if (grid) {
            grid->stopEventAnimation();
            grid->updateInlineCaptionEditor(nullptr);
            undo()->removeAllActions();
            grid->setArchiveController(nullptr);
            grid->mCurrentAlbum = nullptr;
            scroll->setDocumentView(nullptr);
        }
        ArchiveControllerSetApplication(nullptr);
        grid = nullptr;
        scroll = nullptr;
        if (window) window->close();
        window = nullptr;
        album = nullptr;
        AlbumSampleLibraryTest::TearDown();
        session.finish(nullptr);
    }
    NSUndoManager *undo() { return window->undoManager(); }
    KRPhotoInfo *photo(Key key) { return db->photoForKey(key); }
    // Cell i's photo (null for a header).
    KRPhotoInfo *photoAt(uint32_t i) { return grid->msPhotos.at(i).photo; }
    void select(std::vector<uint32_t> cells) {
        grid->clearSelection();
        for (uint32_t i : cells) {
            grid->msPhotos.at(i).state |= kViewStateSelected;
            grid->currentSelection()->add(i);
        }
    }
    Album *flagged() { return dynamic_cast<Album *>(db->albumForKey(999035)); }
    void setHidden(Key key, bool hidden) {
        db->beginWriteTransaction();
        photo(key)->setUserHidden(hidden, true);
        db->endTransaction();
    }

    fixtures::VirtualScreenSession session;
    Ref<NSWindow> window;
    Ref<NSScrollView> scroll;
    Ref<PhotoViewer> grid;
    Ref<Album> album;
    RecordingHost host;
    RecordingApplication application;
};

}  // namespace gridedit
