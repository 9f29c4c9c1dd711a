// Photos dropped on the source list: onto an album only the ones it lacks
// join it, never past its photo limit, with undo; keys the library has no
// photo for are left out; onto the empty list they make a new album.
#include "SourceListTestSupport.h"

#include "Album/AlbumKinds.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "Album/Filter.h"
#include "Browser/KRPhotoPasteboard.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "FaceDetection/NewFaceDetector.h"
#include "platform/AppKit/NSPasteboard.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "platform/Foundation/NSArchiver.h"

using sltest::SourceListTest;

namespace {

// An album that holds at most two photos and counts its warnings.
class TwoPhotoAlbum : public Album {
    KR_DECLARE_CLASS(TwoPhotoAlbum, Album)
public:
    TwoPhotoAlbum() = default;
    int32_t maxPhotos() const override { return 2; }
    void alertMaxPhotos() override { ++warnings; }
    int warnings = 0;
};
KR_DEFINE_CLASS(TwoPhotoAlbum, Album)

class SourceListPhotoDropTest : public SourceListTest {
protected:
    void SetUp() override {
        SourceListTest::SetUp();
        db->beginTransaction();
        photos = db->allKeys()->keys();
        db->endTransaction();
        std::sort(photos.begin(), photos.end());
        ASSERT_EQ(photos.size(), 3u);
    }
    Ref<NSPasteboard> boardWith(std::vector<Key> keys) {
        Ref<NSPasteboard> board = NSPasteboard::pasteboardWithUniqueName();
        board->declareTypes(NSArray::arrayWithObjects(KRKeyMgrPboardType.str()), nullptr);
        board->setData(NSArchiver::archivedDataWithRootObject(KeyMgr::keyMgrWithKeys(keys.data(), keys.size())),
                       KRKeyMgrPboardType);
        return board;
    }
    // A photo drag that also carries places, each a dictionary of its name.
    Ref<NSPasteboard> boardWithPlaces(std::vector<Key> keys, const id &places) {
        Ref<NSPasteboard> board = boardWith(std::move(keys));
        board->addTypes(NSArray::arrayWithObjects(PlacesKeyMgrPboardType.str(), PlacesStringPboardType.str()), nullptr);
        board->setData(NSData::data(), PlacesKeyMgrPboardType);
        board->setData(NSArchiver::archivedDataWithRootObject(places), PlacesStringPboardType);
        return board;
    }
    static id placeList(std::vector<const char *> names) {
        auto list = NSMutableArray::array();
        for (const char *name : names)
            list->addObject(NSDictionary::dictionaryWithObject(NSString::stringWithUTF8String(name), "value"_ns));
        return list;
    }
    std::string nameOf(Album *album) { return album && album->name() ? album->name()->UTF8String() : ""; }
    size_t countOf(Album *album) {
        db->beginTransaction();
        size_t n = album->photoKeys().size();
        db->endTransaction();
        return n;
    }
    std::vector<Key> photos;
};

}  // namespace

TEST_F(SourceListPhotoDropTest, OnlyMissingPhotosJoinWithUndo) {
    Album *album = controller->createNewAlbumInDB(db, "Some"_ns, std::vector<Key>{photos[0]}, -1);
    ASSERT_TRUE(album);
    ASSERT_EQ(countOf(album), 1u);
    std::vector<Key> dragged = photos;
    dragged.push_back(0x7ffffff0u);  // no such photo
    Ref<NSPasteboard> board = boardWith(dragged);
    EXPECT_EQ(controller->draggedPhotos(board.get()), photos);
    EXPECT_EQ(controller->_validateKeyMgrDrag(board.get(), id(album), -1), NSDragOperationNone)
        << "not onto the album they are shown from";
    controller->selectAlbum(mgr->archiveAlbum());
    EXPECT_NE(controller->_validateKeyMgrDrag(board.get(), id(album), -1), NSDragOperationNone);
    ASSERT_TRUE(controller->_acceptKeyMgrDrop(board.get(), id(album), -1));
    EXPECT_EQ(countOf(album), 3u) << "two joined";
    EXPECT_EQ(host.undo->undoActionName()->UTF8String(), std::string("Add Photos to Album"));
    host.undo->undo();
    EXPECT_EQ(countOf(album), 1u) << "undo takes away the two, not the one it had";
    host.undo->redo();
    EXPECT_EQ(countOf(album), 3u);
}

TEST_F(SourceListPhotoDropTest, APhotoLimitKeepsTheFirstThatFitAndWarns) {
    Album *made = controller->createNewAlbumInDB(db, "Two"_ns, std::vector<Key>{photos[0]}, -1, TwoPhotoAlbum::classObject());
    auto *album = dynamic_cast<TwoPhotoAlbum *>(made);
    ASSERT_TRUE(album);
    Ref<NSPasteboard> board = boardWith(photos);
    ASSERT_TRUE(controller->_acceptKeyMgrDrop(board.get(), id(album), -1));
    EXPECT_EQ(countOf(album), 2u);
    EXPECT_EQ(album->warnings, 1);
    EXPECT_FALSE(controller->_acceptKeyMgrDrop(board.get(), id(album), -1)) << "full: nothing more joins";
    EXPECT_EQ(countOf(album), 2u);
}

TEST_F(SourceListPhotoDropTest, OntoTheEmptyListANewAlbumHoldsThem) {
    size_t before = mgr->albumList().size();
    Ref<NSPasteboard> board = boardWith({photos[1], photos[2]});
    EXPECT_EQ(controller->_validateKeyMgrDrag(board.get(), nullptr, -1), NSDragOperationCopy);
    ASSERT_TRUE(controller->_acceptKeyMgrDrop(board.get(), nullptr, -1));
    ASSERT_EQ(mgr->albumList().size(), before + 1);
    Album *made = mgr->albumList().back().get();
    EXPECT_EQ(countOf(made), 2u);
}

TEST_F(SourceListPhotoDropTest, BoardsWithoutKnownPhotosAreRefused) {
    Album *album = controller->createNewAlbumInDB(db, "Some"_ns, std::vector<Key>{photos[0]}, -1);
    Ref<NSPasteboard> strangers = boardWith({0x7ffffff0u, 0x7ffffff1u});
    EXPECT_EQ(controller->_validateKeyMgrDrag(strangers.get(), id(album), -1), NSDragOperationNone);
    EXPECT_FALSE(controller->_acceptKeyMgrDrop(strangers.get(), id(album), -1));
    Ref<NSPasteboard> garbage = NSPasteboard::pasteboardWithUniqueName();
    garbage->declareTypes(NSArray::arrayWithObjects(KRKeyMgrPboardType.str()), nullptr);
    garbage->setData(NSData::dataWithBytes("not an archive", 14), KRKeyMgrPboardType);
    EXPECT_TRUE(controller->draggedPhotos(garbage.get()).empty());
    EXPECT_FALSE(controller->_acceptKeyMgrDrop(garbage.get(), nullptr, -1));
}

// A dragged event brings its photos; one event alone names the new album.
TEST_F(SourceListPhotoDropTest, ADraggedEventsPhotosMakeAnAlbumNamedAfterIt) {
    db->beginTransaction();
    KRPhotoInfo *first = db->photoForKey(photos[0]);
    KRRoll *roll = first ? first->roll() : nullptr;
    std::vector<Key> inEvent;
    Ref<NSString> eventName;
    Key rollKey = 0;
    if (roll) {
        for (KRPhotoInfo *p : roll->photos()) inEvent.push_back(p->key());
        eventName = roll->name(false, false);
        rollKey = roll->key();
    }
    db->endTransaction();
    ASSERT_TRUE(roll);
    ASSERT_FALSE(inEvent.empty());
    Ref<NSPasteboard> board = NSPasteboard::pasteboardWithUniqueName();
    board->declareTypes(NSArray::arrayWithObjects(KRKeyMgrPboardType.str(), KRRollListPboardType.str()), nullptr);
    Key none = 0x7ffffff0u;
    board->setData(NSArchiver::archivedDataWithRootObject(KeyMgr::keyMgrWithKeys(&none, 1)), KRKeyMgrPboardType);
    board->setData(NSArchiver::archivedDataWithRootObject(KeyMgr::keyMgrWithKeys(&rollKey, 1)), KRRollListPboardType);
    std::vector<Key> got = controller->draggedPhotos(board.get());
    std::sort(got.begin(), got.end());
    std::sort(inEvent.begin(), inEvent.end());
    EXPECT_EQ(got, inEvent);
    size_t before = mgr->albumList().size();
    ASSERT_TRUE(controller->_acceptKeyMgrDrop(board.get(), nullptr, -1));
    ASSERT_EQ(mgr->albumList().size(), before + 1);
    Album *made = mgr->albumList().back().get();
    EXPECT_EQ(countOf(made), inEvent.size());
    ASSERT_TRUE(eventName && eventName->length() > 0);
    EXPECT_EQ(made->name()->UTF8String(), eventName->UTF8String());
}

// Photos shown in the trash go back through the window's own command when
// dropped on the library; onto any other album they are refused.
TEST_F(SourceListPhotoDropTest, FromTheTrashPhotosGoBackThroughTheWindow) {
    Album *holiday = controller->albumWithName("Holiday"_ns);
    ASSERT_TRUE(holiday && mgr->trashAlbum());
    doc->setCurrentAlbum(mgr->trashAlbum());
    Ref<NSPasteboard> board = boardWith({photos[0], photos[2]});
    EXPECT_EQ(controller->_validateKeyMgrDrag(board.get(), id(mgr->archiveAlbum()), -1), NSDragOperationMove);
    EXPECT_EQ(controller->_validateKeyMgrDrag(board.get(), id(holiday), -1), NSDragOperationNone);
    ASSERT_TRUE(controller->_acceptKeyMgrDrop(board.get(), id(mgr->archiveAlbum()), -1));
    EXPECT_EQ(host.commands, std::vector<std::string>{"removeFromTrash:"});
    EXPECT_EQ(host.chosen, (std::vector<uint32_t>{photos[0], photos[2]}));
}

TEST_F(SourceListPhotoDropTest, OntoTheTrashOrEventsTheWindowDeletesOrMakesAnEvent) {
    Album *events = mgr->albumWithKey(999038);
    ASSERT_TRUE(events);
    doc->setCurrentAlbum(mgr->archiveAlbum());
    Ref<NSPasteboard> board = boardWith({photos[1]});
    EXPECT_EQ(controller->_validateKeyMgrDrag(board.get(), id(mgr->trashAlbum()), -1), NSDragOperationMove);
    EXPECT_EQ(controller->_validateKeyMgrDrag(board.get(), id(events), -1), NSDragOperationMove);
    ASSERT_TRUE(controller->_acceptKeyMgrDrop(board.get(), id(mgr->trashAlbum()), -1));
    ASSERT_TRUE(controller->_acceptKeyMgrDrop(board.get(), id(events), -1));
    EXPECT_EQ(host.commands, (std::vector<std::string>{"deleteSelectedImages:", "createRollFromSelection:"}));
    EXPECT_EQ(host.chosen, std::vector<uint32_t>{photos[1]});
}

// Photos of a published album dropped on the library are taken into it:
// shown in the library and no longer read-only; undo and redo swap back.
TEST_F(SourceListPhotoDropTest, PublishedPhotosDroppedOnTheLibraryAreTakenInWithUndo) {
    Album *web = controller->createNewAlbumInDB(db, "Web"_ns, photos, -1, PublishedAlbum::classObject());
    ASSERT_TRUE(web && web->isInGroup(kPublishedGroup));
    auto marks = [&] {
        std::vector<std::pair<bool, bool>> out;
        db->beginTransaction();
        for (Key key : photos) out.push_back({db->photoForKey(key)->showInLibrary(), db->photoForKey(key)->isReadOnly()});
        db->endTransaction();
        return out;
    };
    db->beginWriteTransaction();
    for (Key key : {photos[0], photos[1]}) {
        db->photoForKey(key)->setShowInLibrary(false, false);
        db->photoForKey(key)->setReadOnly(true);
    }
    db->endTransaction();
    const std::vector<std::pair<bool, bool>> before = marks();
    ASSERT_EQ(before[0], std::make_pair(false, true));
    doc->setCurrentAlbum(web);
    host.undo->removeAllActions();
    Ref<NSPasteboard> board = boardWith({photos[0], photos[1]});
    Album *library = mgr->archiveAlbum();
    EXPECT_EQ(controller->_validateKeyMgrDrag(board.get(), id(library), -1), NSDragOperationMove);
    ASSERT_TRUE(controller->_acceptKeyMgrDrop(board.get(), id(library), -1));
    const std::vector<std::pair<bool, bool>> taken = marks();
    EXPECT_EQ(taken[0], std::make_pair(true, false));
    EXPECT_EQ(taken[1], std::make_pair(true, false));
    EXPECT_EQ(taken[2], before[2]) << "the photo not dragged is untouched";
    EXPECT_EQ(host.undo->undoActionName()->UTF8String(), std::string("Add Photos to Album"));
    host.undo->undo();
    EXPECT_EQ(marks(), before);
    host.undo->redo();
    EXPECT_EQ(marks(), taken);
}

// One place dropped on the empty list makes a smart album of it; more
// places dropped on that album widen it ("or") and rename it.
TEST_F(SourceListPhotoDropTest, PlacesMakeAndWidenASmartAlbum) {
    size_t before = mgr->albumList().size();
    Ref<NSPasteboard> paris = boardWithPlaces({photos[0]}, placeList({"Paris"}));
    EXPECT_EQ(controller->draggedPlaces(paris.get()).size(), 1u);
    ASSERT_TRUE(controller->_acceptKeyMgrDrop(paris.get(), nullptr, -1));
    ASSERT_EQ(mgr->albumList().size(), before + 1);
    auto *smart = dynamic_cast<FilterAlbum *>(mgr->albumList().back().get());
    ASSERT_TRUE(smart);
    EXPECT_EQ(nameOf(smart), "Paris");
    EXPECT_TRUE(smart->isInGroup(kSmartGroup));
    ASSERT_EQ(smart->filterCount(), 1u);
    EXPECT_EQ(smart->filterAtIndex(0)->type(), kFilterPlaces);
    Ref<NSPasteboard> more = boardWithPlaces({photos[1]}, placeList({"Oslo"}));
    EXPECT_EQ(controller->_validateKeyMgrDrag(more.get(), id(smart), -1), NSDragOperationCopy);
    ASSERT_TRUE(controller->_acceptKeyMgrDrop(more.get(), id(smart), -1));
    EXPECT_EQ(smart->filterCount(), 2u);
    EXPECT_FALSE(smart->matchAllFilters());
    EXPECT_EQ(nameOf(smart), "Paris or Oslo");
}

// The places' board is read only as an array of dictionaries of names;
// anything else carries no places and the drop is a plain photo drop.
TEST_F(SourceListPhotoDropTest, PlacesOfAnotherShapeAreNoPlaces) {
    const struct {
        const char *what;
        id places;
    } cases[] = {
        {"a name that is a number", NSArray::arrayWithObjects(id(NSDictionary::dictionaryWithObject(
                                        NSNumber::numberWithInt(4), "value"_ns)))},
        {"a string, not a dictionary", NSArray::arrayWithObjects(id("Paris"_ns))},
        {"not an array", "Paris"_ns},
    };
    for (const auto &c : cases) {
        Ref<NSPasteboard> board = boardWithPlaces({photos[0]}, c.places);
        EXPECT_TRUE(controller->draggedPlaces(board.get()).empty()) << c.what;
    }
    Ref<NSPasteboard> garbage = boardWith({photos[0]});
    garbage->addTypes(NSArray::arrayWithObjects(PlacesKeyMgrPboardType.str(), PlacesStringPboardType.str()), nullptr);
    garbage->setData(NSData::dataWithBytes("junk", 4), PlacesStringPboardType);
    EXPECT_TRUE(controller->draggedPlaces(garbage.get()).empty());
    Ref<NSPasteboard> unmarked = boardWith({photos[0]});
    unmarked->addTypes(NSArray::arrayWithObjects(PlacesStringPboardType.str()), nullptr);
    unmarked->setData(NSArchiver::archivedDataWithRootObject(placeList({"Paris"})), PlacesStringPboardType);
    EXPECT_TRUE(controller->draggedPlaces(unmarked.get()).empty()) << "without the places' mark";
    ASSERT_TRUE(controller->_acceptKeyMgrDrop(garbage.get(), nullptr, -1));
    Album *made = mgr->albumList().back().get();
    EXPECT_FALSE(dynamic_cast<FilterAlbum *>(made)) << "a plain album";
    EXPECT_EQ(countOf(made), 1u);
}

namespace {
// The same over a library with a face store.
class SourceListPeopleDropTest : public SourceListPhotoDropTest {
protected:
    void SetUp() override {
        FaceDetectionInstall();
        SourceListPhotoDropTest::SetUp();
    }
    Ref<NSPasteboard> boardWithPeople(std::vector<Key> faces) {
        Ref<NSPasteboard> board = boardWith({photos[0]});
        board->addTypes(NSArray::arrayWithObjects(PeopleKeyMgrPboardType.str()), nullptr);
        board->setData(NSArchiver::archivedDataWithRootObject(KeyMgr::keyMgrWithKeys(faces.data(), faces.size())),
                       PeopleKeyMgrPboardType);
        return board;
    }
};
}  // namespace

// Two people dropped on the empty list make a smart album matching any of
// them (the default), named by the face store; a third person dropped on it
// adds a condition and renames it.
TEST_F(SourceListPeopleDropTest, PeopleMakeASmartAlbumThatMorePeopleWiden) {
    ImageDBFaceDetector *faces = FaceDetectorOfStore(db);
    ASSERT_TRUE(faces && faces->detector() && faces->detector()->isOpen());
    NewFaceDetector *detector = faces->detector();
    const Key anna = Key(detector->addNewFaceNameInfo({"Anna"_ns, nullptr, nullptr}));
    const Key bo = Key(detector->addNewFaceNameInfo({"Bo"_ns, nullptr, nullptr}));
    const Key cai = Key(detector->addNewFaceNameInfo({"Cai"_ns, nullptr, nullptr}));
    size_t before = mgr->albumList().size();
    ASSERT_TRUE(controller->_acceptKeyMgrDrop(boardWithPeople({anna, bo}).get(), nullptr, -1));
    ASSERT_EQ(mgr->albumList().size(), before + 1);
    auto *smart = dynamic_cast<FilterAlbum *>(mgr->albumList().back().get());
    ASSERT_TRUE(smart);
    EXPECT_EQ(nameOf(smart), "Anna or Bo");
    EXPECT_FALSE(smart->matchAllFilters());
    EXPECT_EQ(smart->filterCount(), 2u);
    Ref<NSPasteboard> third = boardWithPeople({cai, anna});
    EXPECT_EQ(controller->_validateKeyMgrDrag(third.get(), id(smart), -1), NSDragOperationCopy);
    ASSERT_TRUE(controller->_acceptKeyMgrDrop(third.get(), id(smart), -1));
    EXPECT_EQ(smart->filterCount(), 3u) << "Anna was there already";
    EXPECT_EQ(nameOf(smart), "Anna or 2 others");
}
