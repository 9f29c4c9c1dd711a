// The events grid over a converted sample library (photos 1-6 in event
// 13, 7-12 in event 14 for 12 photos; six photos an event), in a scroll
// view of a window whose undo manager takes the grid's steps, showing the
// library's events album. Python's sqlite3 reads KestroMain.db as an outside
// reader.
#pragma once

#include "tests/Album/AlbumSampleLibrary.h"
#include "tests/fixtures/model/FakeAlbums.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include "Browser/KREventView.h"
#include "Utils/PhotoDate.h"
#include "model/KRModelServices.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"

#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSUndoManager.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace evops {

// 2007-06-01 counted by hand from 2000-01-01: 7 years with two leap days
// (2557 days) and January to May (151 days).
constexpr double kJune1 = 2708;

inline std::string runCommand(const std::string &command) {
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// One query's rows over a database as python's sqlite3 reads it, each on a
// line.
inline std::string queryDatabase(const std::string &file, const std::string &sql) {
    return runCommand("LC_ALL=C.UTF-8 TZ=UTC python3 -c \"import sqlite3,sys\nc = sqlite3.connect('file:' + "
                      "sys.argv[1] + '?mode=ro', uri=True)\nfor r in c.execute(sys.argv[2]): print(*r)\" '" + file +
                      "' \"" + sql + "\" 2>&1");
}

class EventOpsTest : public AlbumSampleLibraryTest {
protected:
    void open(int photoCount) {
        ASSERT_TRUE(session.begin("event-ops", NSMakeSize(1280, 800)));
        openLibrary(photoCount);
        if (HasFatalFailure()) return;
        window = makeRef<NSWindow>(NSMakeRect(0, 0, 1000, 600), NSTitledWindowMask, NSBackingStoreBuffered, false);
        window->setReleasedWhenClosed(false);
        scroll = makeRef<NSScrollView>(NSMakeRect(0, 0, 1000, 600));
        window->contentView()->addSubview(scroll);
        grid = makeRef<KREventView>(NSMakeRect(0, 0, 1000, 600));
        scroll->setDocumentView(grid);
        services.album = mgr->eventsAlbum();
        KRApplicationServices::setShared(&services);
    }
    void TearDown() override {
        if (window && window->undoManager()) window->undoManager()->removeAllActions();
        if (scroll) scroll->setDocumentView(nullptr);
        grid = nullptr;
        scroll = nullptr;
        if (window) window->close();
        window = nullptr;
        KRApplicationServices::setShared(nullptr);
        AlbumSampleLibraryTest::TearDown();
        session.finish(nullptr);
    }
    // Photo k dated on day `day` of June 2007 at `hours`.
    void date(Key k, int day, double hours) {
        db->beginWriteTransaction();
        db->photoForKey(k)->setPhotoDate(kJune1 + (day - 1) + hours / 24, true);
        if (KRRoll *e = db->photoForKey(k)->roll()) e->invalidateDateRange();
        db->endTransaction();
    }
    void rebuild() { grid->_getCurrentPhotos(); }
    // The library album of 18 photos as three events of six (a day each),
    // ordered by hand by their keys: the events in `ordered`, smallest first;
    // `album` becomes the events album.
    void threeEventsInHandOrder(Album *&album, std::vector<uint32_t> &ordered) {
        for (Key k = 1; k <= 18; ++k) date(k, int(k - 1) / 6 + 1, 6.0 + double((k - 1) % 6));
        album = mgr->eventsAlbum();
        rebuild();
        ASSERT_EQ(grid->cellCount(), 3);
        for (int32_t i = 0; i < 3; ++i) ordered.push_back(grid->cellAtIndex(i)->key);
        std::sort(ordered.begin(), ordered.end());
        db->beginWriteTransaction();
        for (int32_t i = 0; i < 3; ++i) db->rollForKey(ordered[size_t(i)])->setDisplayOrder(i);
        db->endTransaction();
        album->setSortHonorRolls(4);
        rebuild();
        for (int32_t i = 0; i < 3; ++i) ASSERT_EQ(grid->cellAtIndex(i)->key, ordered[size_t(i)]);
    }
    uint32_t eventOf(Key k) {
        db->beginTransaction();
        const uint32_t e = db->photoForKey(k)->eventKey();
        db->endTransaction();
        return e;
    }
    std::vector<uint32_t> eventsOf(const std::vector<Key> &keys) {
        std::vector<uint32_t> out;
        for (Key k : keys) out.push_back(eventOf(k));
        return out;
    }
    KRPhotoList *newListOf(const std::vector<Key> &keys) {
        KRPhotoList *list = KRPhotoListNew();
        db->beginTransaction();
        for (Key k : keys) KRPhotoListAddPhoto(list, db->photoForKey(k));
        db->endTransaction();
        return list;
    }
    // The library as python's sqlite3 reads it: each photo's event, and the
    // events that hold photos with their name, comment, key photo and order.
    std::string dump() {
        const std::string script =
            "import sqlite3,sys\n"
            "c = sqlite3.connect('file:' + sys.argv[1] + '?mode=ro', uri=True)\n"
            "for r in c.execute('SELECT primaryKey, event FROM SqPhotoInfo ORDER BY primaryKey'): print('p', *r)\n"
            "for r in c.execute('SELECT primaryKey, name, comment, keyPhotoKey, displayOrder, emptyRoll FROM SqEvent "
            "WHERE primaryKey IN (SELECT event FROM SqPhotoInfo) OR emptyRoll ORDER BY primaryKey'): print('e', *r)\n";
        return runCommand("LC_ALL=C.UTF-8 TZ=UTC python3 -c \"" + script + "\" '" + root.file("KestroMain.db") + "' 2>&1");
    }
    // One query's rows, each on a line.
    std::string query(const std::string &sql) { return queryDatabase(root.file("KestroMain.db"), sql); }
    // The key the library hands out next, as python's sqlite3 reads its
    // globals: a new event takes it.
    uint32_t nextKeyOnDisk() { return uint32_t(std::stoul(query("SELECT nextKey FROM SqGlobals"))); }
    NSUndoManager *undo() { return window->undoManager(); }

    fixtures::VirtualScreenSession session;
    fixtures::CurrentAlbumServices services;
    Ref<NSWindow> window;
    Ref<NSScrollView> scroll;
    Ref<KREventView> grid;
};

}  // namespace evops
