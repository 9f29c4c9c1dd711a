// What an album shows of its photos: the visibility rules, the visible
// lists and indexes, adding photos, and the open state of events and stacks.
#include "AlbumTestSupport.h"
#include "TableAlbum.h"

#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSNotification.h"

namespace {

// Leaves both process-wide switches off after each test.
class AlbumContentsTest : public ::testing::Test {
protected:
    void SetUp() override { AlbumTestPinEnvironment(); }
    void TearDown() override {
        AlbumSetShowUserHidden(false);
        AlbumSetHideImportedPhotos(false);
    }

    // Photos 1..6 in stored order: 1 plain; 2 user-hidden in an event that
    // reveals its hidden photos; 3 user-hidden; 4 a movie; 5 not shown in
    // the library view; 6 without an event.
    Ref<TableAlbum> sixPhotos() {
        auto album = makeRef<TableAlbum>();
        album->row(1).eventKey = 10;
        album->row(2) = {2, true, true, true, true, false, false, 10};
        album->row(3) = {3, true, true, true, false, false, false, 11};
        album->row(4) = {4, true, true, false, false, false, true, 10};
        album->row(5) = {5, true, false, false, false, false, false, 11};
        album->row(6);
        album->setStoredKeys({1, 2, 3, 4, 5, 6});
        return album;
    }
};

using Keys = std::vector<Key>;

}  // namespace

TEST_F(AlbumContentsTest, VisibilityRulesOfOnePhoto) {
    struct Case {
        const char *what;
        AlbumPhotoFacts photo;
        int32_t mode;
        bool libraryView, showSwitch, hideImported, eventOverride, visible;
    } cases[] = {
        {"plain", {1}, 0, true, false, false, true, true},
        {"record hidden", {1, false}, 1, false, true, false, true, false},
        {"not in library, library view", {1, true, false}, 0, true, false, false, true, false},
        {"not in library, other album", {1, true, false}, 0, false, false, false, true, true},
        {"user-hidden, mode 0, switch off", {1, true, true, true}, 0, false, false, false, true, false},
        {"user-hidden, mode 0, switch on", {1, true, true, true}, 0, false, true, false, true, true},
        {"user-hidden, mode 1", {1, true, true, true}, 1, false, false, false, true, true},
        {"user-hidden, mode 2, switch on", {1, true, true, true}, 2, false, true, false, true, false},
        {"user-hidden, mode -1", {1, true, true, true}, -1, false, false, false, true, false},
        {"user-hidden, event reveals", {1, true, true, true, true}, 2, false, false, false, true, true},
        {"user-hidden, event reveals, no override", {1, true, true, true, true}, 2, false, false, false, false, false},
        {"imported, switch on", {1, true, true, false, false, true}, 1, false, false, true, true, false},
        {"imported, switch off", {1, true, true, false, false, true}, 1, false, false, false, true, true},
    };
    for (const Case &c : cases) {
        AlbumSetShowUserHidden(c.showSwitch);
        AlbumSetHideImportedPhotos(c.hideImported);
        EXPECT_EQ(AlbumPhotoIsVisible(c.photo, c.mode, c.libraryView, c.eventOverride), c.visible) << c.what;
    }
}

TEST_F(AlbumContentsTest, VisibleListsIndexesAndTheHiddenComplement) {
    auto album = sixPhotos();
    EXPECT_EQ(album->visiblePhotoKeys(0), (Keys{1, 2, 4, 5, 6}));
    EXPECT_EQ(album->visiblePhotoKeys(1), (Keys{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(album->visibleCount(2), 5);
    EXPECT_EQ(album->hiddenOrDeletedPhotoKeys(), (Keys{3}));
    EXPECT_EQ(album->visibleIndexOfPhoto(4), 2);
    EXPECT_EQ(album->visibleIndexOfPhoto(3), -1);
    EXPECT_EQ(album->visibleIndexOfPhoto(0), 0x7fffffff);
    // Among stills, without the event override: 2 and 3 are hidden, 4 is a movie.
    EXPECT_EQ(album->visibleIndexOfPhotoNoMovies(5), 1);
    EXPECT_EQ(album->visibleIndexOfPhotoNoMovies(2), 0x7fffffff);
    EXPECT_EQ(album->visibleIndexOfPhotoNoMovies(4), 0x7fffffff);
    EXPECT_EQ(album->visibleIndexOfPhotoNoMovies(0), 0x7fffffff);
}

TEST_F(AlbumContentsTest, UnsortedVisibleListSkipsPhotosWithoutEventAndIgnoresTheEventOverride) {
    auto album = sixPhotos();
    EXPECT_EQ(album->unsortedVisiblePhotoKeys(0), (Keys{1, 4, 5}));
    EXPECT_EQ(album->unsortedVisiblePhotoKeys(1), (Keys{1, 2, 3, 4, 5}));
    // Once a visible list is cached for the mode, it is the answer.
    album->visiblePhotoKeys(0);
    EXPECT_EQ(album->unsortedVisiblePhotoKeys(0), (Keys{1, 2, 4, 5, 6}));
}

TEST_F(AlbumContentsTest, LibraryViewGroupsHideWhatTheLibraryDoesNotShow) {
    for (uint64_t group : {kArchiveAlbumGroup, kTrashGroup, kShelfGroup, kAllEventsGroup, kPlacesGroup}) {
        auto album = sixPhotos();
        album->groupOfKind = group;
        EXPECT_EQ(album->visiblePhotoKeys(0), (Keys{1, 2, 4, 6})) << group;
        EXPECT_EQ(album->hiddenOrDeletedPhotoKeys(), (Keys{3, 5})) << group;
    }
    // A user album standing for the library album follows the library view.
    auto album = sixPhotos();
    auto library = makeRef<TableAlbum>();
    library->groupOfKind = kArchiveAlbumGroup;
    album->setRepresentedAlbum(library);
    EXPECT_TRUE(album->isInLibraryView());
    EXPECT_EQ(album->visiblePhotoKeys(1), (Keys{1, 2, 3, 4, 6}));
}

TEST_F(AlbumContentsTest, SwitchesAndCachingOfVisibleLists) {
    auto album = sixPhotos();
    AlbumSetHideImportedPhotos(true);
    album->row(1).alreadyImported = true;
    EXPECT_EQ(album->visiblePhotoKeys(0), (Keys{2, 4, 5, 6}));
    // Cached until the photos change...
    album->row(6).visible = false;
    EXPECT_EQ(album->visiblePhotoKeys(0), (Keys{2, 4, 5, 6}));
    album->addPhoto(7, false);
    EXPECT_EQ(album->visiblePhotoKeys(0), (Keys{2, 4, 5}));
    // ...but a camera album reads its photos afresh every time.
    auto camera = sixPhotos();
    camera->groupOfKind = kCameraGroup;
    EXPECT_EQ(camera->visiblePhotoKeys(1), (Keys{1, 2, 3, 4, 5, 6}));
    camera->row(1).alreadyImported = true;
    EXPECT_EQ(camera->visiblePhotoKeys(1), (Keys{2, 3, 4, 5, 6}));
}

// A kept list follows the hide-imported switch both ways (the device view's
// check box turns it while the album's lists are kept).
TEST_F(AlbumContentsTest, KeptVisibleListsFollowTheHideImportedSwitch) {
    auto album = sixPhotos();
    album->row(4).alreadyImported = true;
    EXPECT_EQ(album->visiblePhotoKeys(1), (Keys{1, 2, 3, 4, 5, 6}));
    AlbumSetHideImportedPhotos(true);
    EXPECT_EQ(album->visiblePhotoKeys(1), (Keys{1, 2, 3, 5, 6}));
    EXPECT_EQ(album->visibleCount(1), 5);
    EXPECT_EQ(album->unsortedVisiblePhotoKeys(1), (Keys{1, 2, 3, 5, 6}));
    AlbumSetHideImportedPhotos(false);
    EXPECT_EQ(album->visiblePhotoKeys(1), (Keys{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(album->visibleIndexOfPhoto(5, 1), 4);
}

TEST_F(AlbumContentsTest, AddingAndMembership) {
    auto album = makeRef<TableAlbum>();
    album->row(1);
    album->row(2).movie = true;
    EXPECT_TRUE(album->addPhoto(1, false));
    EXPECT_TRUE(album->addPhoto(1, false));
    EXPECT_EQ(album->count(), 2);
    EXPECT_FALSE(album->addPhoto(1, true));
    EXPECT_FALSE(album->addPhoto(0, false));
    album->movies = false;
    EXPECT_FALSE(album->addPhoto(2, false));
    album->movies = true;
    EXPECT_TRUE(album->addPhoto(2, true));
    EXPECT_EQ(album->photoKeys(), (Keys{1, 1, 2}));
    EXPECT_TRUE(album->hasAnyPhotos({9, 2}));
    EXPECT_FALSE(album->hasAllPhotos({9, 2}));
    EXPECT_EQ(album->uniquePhotos({3, 1, 4}), (Keys{3, 4}));
    // A computed album takes no photo, unless it is a detail album.
    auto computed = makeRef<TableAlbum>();
    computed->computes = true;
    EXPECT_FALSE(computed->addPhoto(1, false));
    computed->setKey(kEventDetailAlbumKey);
    EXPECT_TRUE(computed->addPhoto(1, false));
}

TEST_F(AlbumContentsTest, EventsOpenAndStacksClosedUnlessListed) {
    auto album = makeRef<TableAlbum>();
    EXPECT_TRUE(album->isRollOpenForKey(7));
    EXPECT_FALSE(album->isStackOpenForKey(7));
    album->clearChangedFields();
    album->setRollOpen(true, 7);  // already open: no change
    album->setStackOpen(false, 7);
    EXPECT_EQ(album->changedFields(), 0u);

    album->setRollOpen(false, 7);
    album->setRollOpen(false, 8);
    EXPECT_FALSE(album->isRollOpenForKey(7));
    EXPECT_EQ(album->closedRolls()->count(), 2u);
    EXPECT_EQ(album->changedFields(), uint64_t(kAlbumChangedRollOpen));
    album->forgetOpenStateForRollWithKey(7);
    album->setRollOpen(true, 8);
    EXPECT_FALSE(album->closedRolls());  // the last closed event stores nil

    album->clearChangedFields();
    album->setStackOpen(true, 5);
    EXPECT_TRUE(album->isStackOpenForKey(5));
    EXPECT_TRUE(album->closedStacks()->containsIndex(5));
    EXPECT_EQ(album->changedFields(), uint64_t(kAlbumChangedStackOpen));
    album->forgetOpenStateForStackWithKey(5);
    EXPECT_FALSE(album->closedStacks());
}

TEST_F(AlbumContentsTest, StackOpenStateCopiedPerDistinctStack) {
    auto other = makeRef<TableAlbum>();
    other->setStackOpen(true, 5);
    auto album = makeRef<TableAlbum>();
    album->setStackOpen(true, 6);
    album->row(1).stackKey = 5;
    album->row(2).stackKey = 6;
    album->row(3).stackKey = 5;
    album->row(4);
    album->copyStackOpenStateFromAlbum(*other, {1, 2, 3, 4});
    EXPECT_TRUE(album->isStackOpenForKey(5));
    EXPECT_FALSE(album->isStackOpenForKey(6));
}

TEST_F(AlbumContentsTest, OutsideAWriteTransactionChangesAreAnnouncedAtOnce) {
    auto album = makeRef<TableAlbum>();
    album->setStoredKeys({1, 2, 1});
    album->clearChangedFields();
    EXPECT_TRUE(album->removePhoto(1));
    EXPECT_FALSE(album->removePhoto(9));
    EXPECT_EQ(album->photoKeys(), (Keys{2, 1}));
    EXPECT_EQ(album->changedFields(), uint64_t(kAlbumChangedPhotoRemoved));
    EXPECT_EQ(album->announcedPhotos, (Keys{1}));
    EXPECT_EQ(album->doneCount, 0);
    EXPECT_EQ(album->gatheredFields(), 0u);
    album->clearChangedFields();
    album->removeAll();
    EXPECT_EQ(album->count(), 0);
    EXPECT_EQ(album->changedFields(), 0u);
}

TEST_F(AlbumContentsTest, DoneWithChangesAnswersModifiedOnceAndMarksAncestors) {
    auto parent = makeRef<TableAlbum>();
    auto album = makeRef<TableAlbum>();
    parent->addChild(album);
    parent->clearModified();
    album->markAsModified();
    EXPECT_TRUE(parent->isModified());
    EXPECT_TRUE(album->doneWithChanges(true));
    EXPECT_FALSE(album->doneWithChanges(true));
    EXPECT_EQ(album->doneCount, 0);
    // Contents changed: sent with 'done'.
    album->contentsChanged(false);
    EXPECT_TRUE(album->doneWithChanges(true));
    EXPECT_EQ(album->doneCount, 1);
}

// A photo change that could move a photo is left alone while the photos
// are out of date (a pending pass computes and sorts them anew); through
// the library's message handler, as 'pich' arrives.
TEST_F(AlbumContentsTest, APhotoChangeWaitsWhileThePhotosAreNotComputed) {
    auto album = makeRef<TableAlbum>();
    album->setStoredKeys({1, 2, 3});
    auto pich = [&](Key key, uint64_t mask) {
        auto *photo = new KRPhotoInfo(nullptr, nullptr);
        photo->setKey(key, false);
        album->libraryMessage(kMsgPhotosChanged, SupportWord(static_cast<KRSelectable *>(photo)), SupportWord(&mask));
        photo->release();
    };
    struct Case {
        const char *what;
        bool computed;
        Key photo;
        uint64_t mask;
        bool staysSorted;
    } cases[] = {
        {"computed, rating of a held photo", true, 1, 0x400, false},
        {"not computed, rating of a held photo", false, 1, 0x400, true},
        {"not computed, caption", false, 1, 0x80, true},
        {"computed, caption", true, 2, 0x80, true},
        {"computed, photo not held", true, 9, 0x400, true},
    };
    for (const Case &c : cases) {
        album->sortBy(6, 0, 0, false);  // rating: mask 0x434
        album->sortedPhotoKeys();
        album->computed = c.computed;
        pich(c.photo, c.mask);
        EXPECT_EQ(album->isSorted(), c.staysSorted) << c.what;
        album->clearSort();
    }
}

TEST_F(AlbumContentsTest, LibraryMessagesDropTheSortOnlyWhenTheyCanMoveAPhoto) {
    auto album = makeRef<TableAlbum>();
    album->setStoredKeys({1, 2, 3});
    album->sortBy(6, 0, 0, false);  // rating: mask 0x434
    album->photoChanged(1, 0x80);   // caption
    EXPECT_TRUE(album->isSorted());
    album->photoChanged(9, 0x400);  // not held
    EXPECT_TRUE(album->isSorted());
    album->photoChanged(1, 0x400);
    EXPECT_FALSE(album->isSorted());

    album->sortedPhotoKeys();
    album->rollChanged(0x40);  // not grouped by event
    EXPECT_TRUE(album->isSorted());
    album->sortBy(6, 0, 1, false);
    album->rollChanged(0x40ull << 32);  // high word only
    EXPECT_TRUE(album->isSorted());
    album->rollChanged(0x2000);
    EXPECT_FALSE(album->isSorted());

    album->sortedPhotoKeys();
    album->stackChanged({7, 8});
    EXPECT_TRUE(album->isSorted());
    album->stackChanged({8, 3});
    EXPECT_FALSE(album->isSorted());
}

TEST_F(AlbumContentsTest, CountsOfStillsMoviesAndEvents) {
    auto album = sixPhotos();
    EXPECT_EQ(album->visibleStillPhotoCount(), 4);
    EXPECT_EQ(album->visibleMovieCount(), 1);
    EXPECT_EQ(album->visibleMovies(), Keys{4});
    EXPECT_EQ(album->visibleStillPhotos(2), (Keys{1, 2, 5, 6})) << "the user-hidden still photo 3 left out";
    EXPECT_EQ(album->visibleStillPhotos(1).size(), 5u) << "shown, photo 3 is a still like the others";
    // The sorted list is the stored order here (manual order).
    EXPECT_EQ(album->photoAtIndex(0), 1u);
    EXPECT_EQ(album->photoAtIndex(5), 6u);
    EXPECT_EQ(album->photoAtIndex(6), 0u);
    EXPECT_EQ(album->photoAtIndex(-1), 0u);
    EXPECT_EQ(album->indexOfPhoto(4), 3);
    EXPECT_EQ(album->indexOfPhoto(99), -1);
    EXPECT_EQ(album->representedEvents(), (Keys{10, 11}));
    EXPECT_EQ(album->visibleEventCount(2), 2);
    album->row(5).visible = false;
    album->clearSort();
    EXPECT_EQ(album->visibleEventCount(), 1);
}

// The counts of stills and movies come from the facts the visible list read:
// after it, no photo is read again until the list is made anew.
TEST_F(AlbumContentsTest, TheStillAndMovieCountsReadNoPhotoAfterTheVisibleList) {
    auto album = sixPhotos();
    ASSERT_EQ(album->visiblePhotoKeys(2), (Keys{1, 2, 4, 5, 6}));
    const size_t read = album->factsRead;
    EXPECT_EQ(read, 6u) << "each photo of the album once";
    EXPECT_EQ(album->visibleStillPhotos(2), (Keys{1, 2, 5, 6}));
    EXPECT_EQ(album->visibleMovies(2), Keys{4});
    EXPECT_EQ(album->factsRead, read);
    album->removePhoto(5);
    EXPECT_EQ(album->visibleStillPhotos(2), (Keys{1, 2, 6})) << "made anew with the list";
    EXPECT_EQ(album->visibleMovies(2), Keys{4});
    EXPECT_EQ(album->factsRead, read + 5) << "the five photos left, once";
}

// Asked again, the stills and movies follow the album's photos and the
// switches the visible list is made under.
TEST_F(AlbumContentsTest, StillsAndMoviesFollowRemovalsAndTheSwitches) {
    auto album = sixPhotos();
    album->row(6).alreadyImported = true;
    ASSERT_EQ(album->visibleStillPhotos(2), (Keys{1, 2, 5, 6}));
    ASSERT_EQ(album->visibleMovies(2), Keys{4});
    album->removePhoto(5);
    EXPECT_EQ(album->visibleStillPhotos(2), (Keys{1, 2, 6}));
    album->removePhoto(4);
    EXPECT_EQ(album->visibleMovies(2), Keys{});
    AlbumSetHideImportedPhotos(true);
    EXPECT_EQ(album->visibleStillPhotos(2), (Keys{1, 2})) << "the already imported photo 6 hidden";
    AlbumSetHideImportedPhotos(false);
    EXPECT_EQ(album->visibleStillPhotos(2), (Keys{1, 2, 6}));
}

// A photo hidden or shown while the album already has unannounced changes
// still leaves the visible lists it was in.
TEST_F(AlbumContentsTest, APhotoHiddenAfterAnotherChangeLeavesTheVisibleLists) {
    struct Case {
        const char *what;
        Key photo;
        bool userHidden;
        Keys visible, stills;
    } cases[] = {
        {"a plain photo hidden", 1, true, {2, 4, 6}, {2, 6}},
        {"a hidden photo shown", 3, false, {1, 2, 3, 4, 6}, {1, 2, 3, 6}},
    };
    for (const Case &c : cases) {
        auto album = sixPhotos();
        album->removePhoto(5);  // a change not yet announced with 'done'
        ASSERT_EQ(album->visiblePhotoKeys(2), (Keys{1, 2, 4, 6})) << c.what;
        ASSERT_EQ(album->visibleStillPhotos(2), (Keys{1, 2, 6})) << c.what;
        album->row(c.photo).userHidden = c.userHidden;
        album->photoChanged(c.photo, 0x20);
        EXPECT_EQ(album->visiblePhotoKeys(2), c.visible) << c.what;
        EXPECT_EQ(album->visibleStillPhotos(2), c.stills) << c.what;
        EXPECT_EQ(album->visibleCount(2), int32_t(c.visible.size())) << c.what;
    }
}

TEST_F(AlbumContentsTest, FlattenedAlbumsAndTheirPhotosOnce) {
    auto parent = makeRef<TableAlbum>(), child = makeRef<TableAlbum>(), grandchild = makeRef<TableAlbum>(),
         other = makeRef<TableAlbum>();
    parent->addChild(child);
    child->addChild(grandchild);
    std::vector<Album *> flat = Album::flattenAlbumList({parent.get(), other.get()});
    EXPECT_EQ(flat, (std::vector<Album *>{parent.get(), child.get(), grandchild.get(), other.get()}));

    for (auto *album : {child.get(), other.get()}) {
        for (Key k : {1, 2, 4}) album->row(k);
        album->row(3).visible = false;
    }
    child->setStoredKeys({1, 2, 3});
    other->setStoredKeys({3, 4, 1});
    child->setSortOrder(0);
    other->setSortOrder(0);
    EXPECT_EQ(Album::uniquePhotosFromAlbums({child.get(), other.get()}, true), (Keys{1, 2, 3, 4}));
    EXPECT_EQ(Album::uniquePhotosFromAlbums({child.get(), other.get()}, false), (Keys{1, 2, 4}));
}

TEST_F(AlbumContentsTest, OriginalSortOrderZeroIgnoredForComputedAlbums) {
    auto album = makeRef<TableAlbum>();
    album->setOriginalSortOrder(3);
    album->setOriginalSortOrder(0);
    EXPECT_EQ(album->originalSortOrder(), 0);
    album->computes = true;
    album->setOriginalSortOrder(3);
    album->setOriginalSortOrder(0);
    EXPECT_EQ(album->originalSortOrder(), 3);
}

TEST_F(AlbumContentsTest, StackMembersCompletedOnlyWhereOneIsHeldAndUndoable) {
    auto album = makeRef<TableAlbum>();
    album->setStoredKeys({1, 2});
    auto undo = makeRef<NSUndoManager>();
    album->ensureAlbumHasAllStackMembers({5, 6}, undo.get());
    EXPECT_EQ(album->photoKeys(), (Keys{1, 2}));
    EXPECT_FALSE(undo->canUndo());
    album->ensureAlbumHasAllStackMembers({2, 3, 4}, undo.get());
    EXPECT_EQ(album->photoKeys(), (Keys{1, 2, 3, 4}));
    undo->undo();
    EXPECT_EQ(album->photoKeys(), (Keys{1, 2}));
    undo->redo();
    EXPECT_EQ(album->photoKeys(), (Keys{1, 2, 3, 4}));
    undo->undo();
    EXPECT_EQ(album->photoKeys(), (Keys{1, 2}));

    auto computed = makeRef<TableAlbum>();
    computed->setStoredKeys({1});
    computed->computes = true;
    computed->ensureAlbumHasAllStackMembers({1, 2}, nullptr);
    EXPECT_EQ(computed->photoKeys(), (Keys{1}));
}

TEST_F(AlbumContentsTest, AnEventShowingItsHiddenPhotosEmptiesTheVisibleLists) {
    auto album = sixPhotos();
    EXPECT_EQ(album->visiblePhotoKeys(0), (Keys{1, 2, 4, 5, 6}));
    album->row(2).eventRevealsHidden = false;
    EXPECT_EQ(album->visiblePhotoKeys(0), (Keys{1, 2, 4, 5, 6}));
    NSNotificationCenter::defaultCenter()->postNotificationName("ShowHiddenForEventChangedNotification"_ns, nullptr);
    EXPECT_EQ(album->visiblePhotoKeys(0), (Keys{1, 4, 5, 6}));
}

TEST_F(AlbumContentsTest, CountShownWithTheNameBySpecialAlbum) {
    const std::pair<Key, int32_t> cases[] = {
        {0, 5}, {kEventsAlbumKey, 2}, {kPeopleAlbumKey, 0}, {kPlacesAlbumKey, 0}, {kLibraryAlbumKey, 5}};
    for (auto [key, count] : cases) {
        auto album = sixPhotos();
        if (key) album->setKey(key);
        EXPECT_EQ(album->previousVisibleCount(), count) << key;
    }
}

namespace {

// Records the photos its hooks hear of, in order.
class HookedAlbum : public Album {
public:
    void _addChangedPhoto(Key key) override { heard.push_back("+" + std::to_string(key)); }
    void _removeChangedPhoto(Key key) override { heard.push_back("-" + std::to_string(key)); }
    std::vector<std::string> heard;
};

}  // namespace

TEST_F(AlbumContentsTest, ThePhotoHooksHearEachGainAndLossOnceThenTheParent) {
    auto folder = makeRef<FolderAlbum>();
    auto album = makeRef<HookedAlbum>();
    album->setParent(folder.get());
    album->addPhotoKeys({7, 3, 7});  // one gain per photo, in key order
    EXPECT_EQ(album->heard, (std::vector<std::string>{"+3", "+7"}));
    EXPECT_TRUE(folder->hasPhoto(3));
    album->heard.clear();
    album->removePhotoKeys({3, 9});  // 9 is not held: nothing
    EXPECT_TRUE(album->removePhoto(7));
    EXPECT_FALSE(album->removePhoto(9));
    EXPECT_EQ(album->heard, (std::vector<std::string>{"-3", "-7"}));
    EXPECT_FALSE(folder->hasPhoto(3));
    album->setParent(nullptr);
}
