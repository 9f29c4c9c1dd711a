// The photo grid's cut, copy and paste over a converted sample library of 12
// photos (keys 1 to 12, two events of 6): copy then paste appends only new
// photos, a paste switches a sorted album to manual order, a cut removes and
// its undo puts the photos back in their places, a cut in the library marks
// the cut list, the order snapshots' undo and redo, the drop position's
// insertion, and the commands' availability. Every command is undone and
// redone on the window's undo manager.
#include "tests/Album/AlbumSampleLibrary.h"
#include "tests/fixtures/VirtualScreenSession.h"
#include "tests/Import/ImportTestSupport.h"

#include "Browser/grid/PhotoViewer.h"

#include "DB/OldArchiveRecords.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "model/KRSelectionList.h"

#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSUndoManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <vector>

namespace {

using Keys = std::vector<Key>;

class GridClipboardTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.begin("grid-clipboard", NSMakeSize(1280, 800)));
        openLibrary(12);
        if (HasFatalFailure()) return;
        window = makeRef<NSWindow>(NSMakeRect(0, 0, 1000, 600), NSTitledWindowMask, NSBackingStoreBuffered, false);
        window->setReleasedWhenClosed(false);
        scroll = makeRef<NSScrollView>(NSMakeRect(0, 0, 1000, 600));
        grid = makeRef<PhotoViewer>(NSMakeRect(0, 0, 1000, 600));
        scroll->setDocumentView(grid);
        window->contentView()->addSubview(scroll);
        grid->setDB(db);
        grid->setIgnoreApplicationCurrentAlbum(true);
        grid->mThumbWidth = grid->mThumbHeight = 180;
        grid->mgViewState |= kPVAlignToGrid;
        first = stored({1, 2, 3, 4, 5, 6}, 0);
        show(first.get());
        undo = window->undoManager();
        NSPasteboard::generalPasteboard()->declareTypes(NSArray::array(), nullptr);
    }
    void TearDown() override {
        if (undo) undo->removeAllActions();
        if (scroll) scroll->setDocumentView(nullptr);
        grid = nullptr;
        scroll = nullptr;
        if (window) window->close();
        window = nullptr;
        for (auto &a : made) a->prepareForRelease();
        made.clear();
        first = nullptr;
        AlbumSampleLibraryTest::TearDown();
        session.finish(nullptr);
    }
    // A regular album of the library manager holding the photos, with that sort order.
    Ref<Album> stored(const Keys &held, int32_t order) {
        auto a = makeRef<Album>();
        db->beginWriteTransaction();
        a->setKey(db->nextKeyAndIncrement());
        a->setDB(db);
        a->setName("album"_ns);
        for (Key k : held) a->addPhoto(k, false);
        mgr->addAlbum(a, nullptr);
        a->setSortOrder(order);
        a->setSortDirection(0);
        db->endTransaction();
        made.push_back(a);
        return a;
    }
    void show(Album *album) {
        grid->mCurrentAlbum = Ref<Album>(album);
        grid->clearSelection();
        grid->resetAlbum();
    }
    void selectPhotos(const Keys &keys) {
        grid->clearSelection();
        for (Key k : keys) {
            uint32_t i = grid->indexWithImageRecKey(k);
            ASSERT_NE(i, kNoCell) << k;
            grid->msPhotos[i].state |= kViewStateSelected;
            grid->currentSelection()->add(i);
        }
    }
    Keys order(Album *album) {
        db->beginTransaction();
        Keys k = album->photoKeys();
        db->endTransaction();
        return k;
    }
    std::string undoName() { return undo->undoActionName()->UTF8String(); }
    std::string redoName() { return undo->redoActionName()->UTF8String(); }
    Ref<NSPasteboard> keyBoard(const Keys &keys) {
        auto board = NSPasteboard::pasteboardWithUniqueName();
        board->declareTypes(NSArray::arrayWithObjects(id(KRKeyMgrPboardType)), nullptr);
        auto list = KeyMgr::keyMgrWithKeys<DBKeyMgr>(keys.data(), keys.size());
        list->setDB(db);
        board->setData(NSArchiver::archivedDataWithRootObject(list), KRKeyMgrPboardType);
        return board;
    }

    fixtures::VirtualScreenSession session;
    Ref<NSWindow> window;
    Ref<NSScrollView> scroll;
    Ref<PhotoViewer> grid;
    Ref<Album> first;
    std::vector<Ref<Album>> made;
    NSUndoManager *undo = nullptr;
};

}  // namespace

TEST_F(GridClipboardTest, CopyThenPasteAppendsOnlyThePhotosNotYetInTheAlbum) {
    selectPhotos({2, 3});
    ASSERT_TRUE(grid->_canCopy());
    grid->copy(nullptr);
    // In the same album the two are there already: nothing changes.
    ASSERT_TRUE(grid->_canPaste());
    grid->paste(nullptr);
    EXPECT_EQ(order(first.get()), (Keys{1, 2, 3, 4, 5, 6}));
    // Another manual album takes them at its end.
    Ref<Album> other = stored({7, 8, 2}, 0);
    show(other.get());
    grid->paste(nullptr);
    EXPECT_EQ(order(other.get()), (Keys{7, 8, 2, 3}));
    EXPECT_EQ(undoName(), "Paste 2 Items");
    undo->undo();
    EXPECT_EQ(order(other.get()), (Keys{7, 8, 2}));
    EXPECT_EQ(redoName(), "Paste 2 Items");
    undo->redo();
    EXPECT_EQ(order(other.get()), (Keys{7, 8, 2, 3}));
    EXPECT_EQ(undoName(), "Paste 2 Items");
}

TEST_F(GridClipboardTest, PasteIntoADateSortedAlbumMakesItManualAndUndoRestoresTheSort) {
    Ref<Album> sorted = stored({9, 10}, 1);
    selectPhotos({4});
    grid->copy(nullptr);
    show(sorted.get());
    grid->paste(nullptr);
    db->beginTransaction();
    EXPECT_EQ(sorted->sortOrder(), 0);
    db->endTransaction();
    EXPECT_EQ(order(sorted.get()), (Keys{9, 10, 4}));
    undo->undo();
    db->beginTransaction();
    EXPECT_EQ(sorted->sortOrder(), 1);
    db->endTransaction();
    EXPECT_EQ(order(sorted.get()), (Keys{9, 10}));
    undo->redo();
    EXPECT_EQ(order(sorted.get()), (Keys{9, 10, 4}));
}

TEST_F(GridClipboardTest, CuttingTwoPhotosRemovesThemAndUndoPutsThemBackInPlace) {
    selectPhotos({3, 4});
    ASSERT_TRUE(grid->_canCut());
    grid->cut(nullptr);
    EXPECT_EQ(order(first.get()), (Keys{1, 2, 5, 6}));
    EXPECT_EQ(undoName(), "Cut 2 Photos");
    // The board holds the cut photos for a paste elsewhere.
    Ref<KeyMgr> keys = KRKeyMgrFromPasteboard(NSPasteboard::generalPasteboard().get(), KRKeyMgrPboardType);
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->keys(), (Keys{3, 4}));
    grid->clearSelection();
    undo->undo();
    EXPECT_EQ(order(first.get()), (Keys{1, 2, 3, 4, 5, 6}));
    // The photos put back are selected again.
    EXPECT_EQ(grid->currentSelection()->values(),
              (std::set<uint32_t>{grid->indexWithImageRecKey(3), grid->indexWithImageRecKey(4)}));
    undo->redo();
    EXPECT_EQ(order(first.get()), (Keys{1, 2, 5, 6}));
    undo->undo();
    EXPECT_EQ(order(first.get()), (Keys{1, 2, 3, 4, 5, 6}));
}

TEST_F(GridClipboardTest, CuttingFromASortedAlbumAddsThePhotosBackOnUndo) {
    Ref<Album> sorted = stored({1, 2, 3}, 1);
    show(sorted.get());
    selectPhotos({2});
    grid->cut(nullptr);
    EXPECT_EQ(order(sorted.get()), (Keys{1, 3}));
    EXPECT_EQ(undoName(), "Cut \"" + std::string([&] {
                  db->beginTransaction();
                  std::string c = db->photoForKey(2)->caption(true)->UTF8String();
                  db->endTransaction();
                  return c;
              }()) + "\"");
    undo->undo();
    EXPECT_EQ(order(sorted.get()), (Keys{1, 3, 2}));
}

TEST_F(GridClipboardTest, CuttingInTheLibraryMarksTheCutList) {
    Ref<Album> library = stored({1, 2, 3, 4}, 0);
    db->beginWriteTransaction();
    library->setGroup(0x1);
    db->endTransaction();
    show(library.get());
    selectPhotos({1, 4});
    ASSERT_TRUE(grid->_canCut());
    grid->cut(nullptr);
    EXPECT_EQ(order(library.get()), (Keys{1, 2, 3, 4}));  // nothing removed
    EXPECT_EQ(db->cutListCount(), 2);
    EXPECT_EQ(undoName(), "Cut 2 Photos");
    undo->undo();
    EXPECT_EQ(db->cutListCount(), 0);
    undo->redo();
    EXPECT_EQ(db->cutListCount(), 2);
    // A copy clears the cut list.
    grid->copy(nullptr);
    EXPECT_EQ(db->cutListCount(), 0);
}

TEST_F(GridClipboardTest, WhatCanBeCutCopiedAndPasted) {
    EXPECT_FALSE(grid->_canCut());  // nothing selected
    EXPECT_FALSE(grid->_canCopy());
    selectPhotos({1});
    EXPECT_TRUE(grid->_canCut());
    EXPECT_TRUE(grid->_canCopy());
    EXPECT_FALSE(grid->_canPaste());  // the board is empty
    grid->copy(nullptr);
    EXPECT_TRUE(grid->_canPaste());
    struct Case {
        uint64_t group;
        bool cut, copy, paste;
    };
    const Case cases[] = {
        {0x1000, false, true, false},   // smart album
        {0x8, false, false, true},      // mounted library: in the 0x1f8 mask
        {0x100, false, false, true},    // subscription
        {0x2000, true, true, true},     // regular album
        {0x1, true, true, false},       // the library: no paste of key lists
    };
    for (const Case &c : cases) {
        db->beginWriteTransaction();
        first->setGroup(c.group);
        db->endTransaction();
        selectPhotos({1});
        EXPECT_EQ(grid->_canCut(), c.cut) << std::hex << c.group;
        EXPECT_EQ(grid->_canCopy(), c.copy) << std::hex << c.group;
        EXPECT_EQ(grid->_canPaste(), c.paste && first->allowsModification()) << std::hex << c.group;
    }
}

TEST_F(GridClipboardTest, ADropBeforeAPhotoMovesTheDroppedPhotosThereWithUndo) {
    // The drag from this grid: photo 5 dropped before photo 2.
    grid->mCurrentDragIndex = grid->indexWithImageRecKey(2);
    grid->mCurrentDragBefore = true;
    grid->_pasteFromPasteboard(keyBoard({5}).get(), grid.get(), false);
    EXPECT_EQ(order(first.get()), (Keys{1, 5, 2, 3, 4, 6}));
    EXPECT_EQ(undoName().rfind("Paste \"", 0), 0u);
    undo->undo();
    EXPECT_EQ(order(first.get()), (Keys{1, 2, 3, 4, 5, 6}));
    undo->redo();
    EXPECT_EQ(order(first.get()), (Keys{1, 5, 2, 3, 4, 6}));
    // After photo 6, the last cell: to the end.
    show(first.get());
    grid->mCurrentDragIndex = grid->indexWithImageRecKey(6);
    grid->mCurrentDragBefore = false;
    grid->_pasteFromPasteboard(keyBoard({1, 2}).get(), grid.get(), false);
    EXPECT_EQ(order(first.get()), (Keys{5, 3, 4, 6, 1, 2}));
}

TEST_F(GridClipboardTest, ADropFromThisGridWithoutAPositionChangesNothing) {
    grid->mCurrentDragIndex = kNoCell;
    grid->_pasteFromPasteboard(keyBoard({5}).get(), grid.get(), false);
    EXPECT_EQ(order(first.get()), (Keys{1, 2, 3, 4, 5, 6}));
    EXPECT_FALSE(undo->canUndo());
    // A paste stands after the last cell: unique only, at the end.
    grid->mCurrentDragIndex = grid->cellCount();
    grid->_pasteFromPasteboard(keyBoard({9, 1}).get(), grid.get(), true);
    EXPECT_EQ(order(first.get()), (Keys{1, 2, 3, 4, 5, 6, 9}));
}

TEST_F(GridClipboardTest, KeysTheLibraryDoesNotKnowAreSkipped) {
    grid->mCurrentDragIndex = grid->cellCount();
    grid->_pasteFromPasteboard(keyBoard({4000, 11, 0}).get(), grid.get(), true);
    EXPECT_EQ(order(first.get()), (Keys{1, 2, 3, 4, 5, 6, 11}));
    // A board whose key list does not decode pastes nothing.
    auto board = NSPasteboard::pasteboardWithUniqueName();
    board->declareTypes(NSArray::arrayWithObjects(id(KRKeyMgrPboardType)), nullptr);
    const char junk[] = "\x04\x0bstreamtyped\x81\xe8\x03\x84";
    board->setData(NSData::dataWithBytes(junk, sizeof junk - 1), KRKeyMgrPboardType);
    grid->_pasteFromPasteboard(board.get(), grid.get(), true);
    EXPECT_EQ(order(first.get()), (Keys{1, 2, 3, 4, 5, 6, 11}));
}

TEST_F(GridClipboardTest, OrderSnapshotsUndoTheChangeAndRedoLeavesTheOrderAsUndone) {
    auto albums = KeyMgr::keyMgrWithKey(first->key());
    grid->prepareOrderChangeUndo(albums, KeyMgr::keyMgr(), KeyMgr::keyMgr(), false, db);
    db->beginWriteTransaction();
    first->movePhotos({6, 5}, 1);
    db->endTransaction();
    ASSERT_EQ(order(first.get()), (Keys{6, 5, 1, 2, 3, 4}));
    undo->undo();
    EXPECT_EQ(order(first.get()), (Keys{1, 2, 3, 4, 5, 6}));
    undo->redo();
    EXPECT_EQ(order(first.get()), (Keys{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(undo->canUndo());
    undo->undo();
    EXPECT_EQ(order(first.get()), (Keys{1, 2, 3, 4, 5, 6}));
}

TEST_F(GridClipboardTest, OrderSnapshotsOfAllManualAlbumsAndOfAnEvent) {
    Ref<Album> manual = stored({8, 7}, 0);
    db->beginTransaction();
    KRRoll *event = db->photoForKey(1)->roll();
    ASSERT_TRUE(event);
    Keys before;
    for (int32_t i = 0; i < event->count(); ++i) before.push_back(event->photoAtIndex(i)->key());
    uint32_t eventKey = event->key();
    db->endTransaction();
    grid->prepareOrderChangeUndo(KeyMgr::keyMgr(), KeyMgr::keyMgrWithKey(eventKey), KeyMgr::keyMgr(), true, db);
    db->beginWriteTransaction();
    manual->movePhotos({7}, 8);
    event->swap(0, 1);
    db->endTransaction();
    ASSERT_EQ(order(manual.get()), (Keys{7, 8}));
    undo->undo();
    EXPECT_EQ(order(manual.get()), (Keys{8, 7}));
    db->beginTransaction();
    Keys after;
    for (int32_t i = 0; i < event->count(); ++i) after.push_back(event->photoAtIndex(i)->key());
    db->endTransaction();
    EXPECT_EQ(after, before);
}

TEST_F(GridClipboardTest, APhotoListSortsLikeTheAlbum) {
    Ref<Album> manual = stored({3, 1, 2}, 0);
    show(manual.get());
    db->beginTransaction();
    KRPhotoList *list = KRPhotoListNew();
    for (Key k : {1, 2, 3}) KRPhotoListAddPhoto(list, db->photoForKey(k));
    grid->sortPhotoListLikeAlbum(list);
    Keys got;
    for (int32_t i = 0; i < list->count(); ++i) got.push_back(list->at(i)->key());
    KRPhotoListDelete(list);
    db->endTransaction();
    EXPECT_EQ(got, (Keys{3, 1, 2}));
}

TEST_F(GridClipboardTest, ADroppedSoundBecomesTheAlbumsMusicAndImportsNothing) {
    std::string song = session.home + "/Song.MP3";
    std::ofstream(song) << "ID3";
    std::string missing = session.home + "/gone.jpg";
    auto board = NSPasteboard::pasteboardWithUniqueName();
    board->declareTypes(NSArray::arrayWithObjects(id(NSFilenamesPboardType)), nullptr);
    board->setPropertyList(NSArray::arrayWithObjects(id(NSString::stringWithUTF8String(song)),
                                                     id(NSString::stringWithUTF8String(missing))),
                           NSFilenamesPboardType);
    // The missing file is listed on the failed-file panel, which is answered
    // here (left open, it would wait for an answer in a later drain).
    std::string listed;
    session.screen->setScriptPatience(60000);
    import_test::PanelScreen::answerFailedList(session.screen, listed);
    grid->_pasteFromPasteboard(board.get(), nullptr, false);
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return session.screen->scriptFinished(); }, 30))
        << session.screen->scriptFailure();
    EXPECT_NE(listed.find(missing), std::string::npos) << listed;
    EXPECT_EQ(listed.find(song), std::string::npos) << listed;
    db->beginTransaction();
    auto music = kr_cast<NSString>(first->attribute("Song_Path"_ns));
    db->endTransaction();
    ASSERT_TRUE(music);
    EXPECT_EQ(std::string(music->UTF8String()), song);
    EXPECT_EQ(order(first.get()), (Keys{1, 2, 3, 4, 5, 6}));  // the missing file adds nothing
    db->beginTransaction();
    EXPECT_EQ(db->allKeys()->count(), 12u);
    db->endTransaction();
}

TEST_F(GridClipboardTest, TheUndoEntryPointsRestoreTheGivenOrderAndRegisterTheirRedo) {
    db->beginTransaction();
    KRPhotoInfo *five = db->photoForKey(5);
    KRPhotoList *saved = KRPhotoListNew();
    for (Key k : {6, 5, 4, 3, 2, 1}) KRPhotoListAddPhoto(saved, db->photoForKey(k));
    db->endTransaction();
    KRSelectionList *selection = KRSelectionListNew();
    KRSelectionListAddSelectable(selection, five);
    grid->_undoCommandPasteImages(selection, first.get(), nullptr, nullptr, saved, 1, 0, false);
    EXPECT_EQ(order(first.get()), (Keys{6, 5, 4, 3, 2, 1}));
    db->beginTransaction();
    EXPECT_EQ(first->sortOrder(), 1);
    db->endTransaction();
    undo->undo();  // the paste again: photo 5 to the end, manual order
    EXPECT_EQ(order(first.get()), (Keys{6, 4, 3, 2, 1, 5}));
    // A cut's undo with the manual order it saved puts that order back.
    db->beginWriteTransaction();
    first->removeWithArray({5});
    db->endTransaction();
    grid->_undoCommandCutImages(selection, first.get(), saved, nullptr);
    EXPECT_EQ(order(first.get()), (Keys{6, 5, 4, 3, 2, 1}));
    undo->undo();  // the cut again
    EXPECT_EQ(order(first.get()), (Keys{6, 4, 3, 2, 1}));
    KRPhotoListDelete(saved);
    KRSelectionListDelete(selection);
}

namespace {

// The places as the grid's location paste sees them: each photo's location
// names the photo, and every application is recorded with whether it ran
// inside a write transaction of the library.
struct RecordingPlaces : HUDHost {
    explicit RecordingPlaces(ImageDB *db) : db(db) {}
    Ref<NSDictionary> locationDictFromPhoto(KRPhotoInfo *photo) override {
        auto dict = NSMutableDictionary::dictionary();
        dict->setObject(id(NSNumber::numberWithUnsignedInt(photo->key())), id("from"_ns));
        return dict;
    }
    void setLocationForPhoto(KRPhotoInfo *photo, const Ref<NSDictionary> &dict) override {
        auto *from = kr_cast<NSNumber>(dict->objectForKey("from"_ns).get());
        applied.push_back({photo->key(), from ? Key(from->unsignedIntValue()) : 0});
        inWrite = inWrite && db->isInWriteTransaction();
    }
    ImageDB *db;
    std::vector<std::pair<Key, Key>> applied;  // (photo, the photo whose location it took)
    bool inWrite = true;
};

}  // namespace

TEST_F(GridClipboardTest, PastingALocationGivesEachSelectedPhotoThePastedPhotosLocationsInTurn) {
    RecordingPlaces places(db);
    HUDHost::install(&places);
    selectPhotos({1, 2});
    // Key 99 is not the library's and is passed over; 5 comes last and decides.
    Ref<NSPasteboard> pasted = keyBoard({3, 99, 5});
    auto general = NSPasteboard::generalPasteboard();
    general->declareTypes(NSArray::arrayWithObjects(id(KRKeyMgrPboardType)), nullptr);
    general->setData(pasted->dataForType(KRKeyMgrPboardType), KRKeyMgrPboardType);
    grid->pasteLocation(nullptr);
    HUDHost::install(nullptr);
    const std::vector<std::pair<Key, Key>> expected{{1, 3}, {2, 3}, {1, 5}, {2, 5}};
    EXPECT_EQ(places.applied, expected);
    EXPECT_TRUE(places.inWrite);
}

TEST_F(GridClipboardTest, PastingALocationWithoutAKeyListOrASelectionChangesNothing) {
    RecordingPlaces places(db);
    HUDHost::install(&places);
    selectPhotos({1});
    grid->pasteLocation(nullptr);  // the general pasteboard is empty
    Ref<NSPasteboard> pasted = keyBoard({3});
    auto general = NSPasteboard::generalPasteboard();
    general->declareTypes(NSArray::arrayWithObjects(id(KRKeyMgrPboardType)), nullptr);
    general->setData(pasted->dataForType(KRKeyMgrPboardType), KRKeyMgrPboardType);
    grid->clearSelection();
    grid->pasteLocation(nullptr);
    HUDHost::install(nullptr);
    EXPECT_TRUE(places.applied.empty());
}
