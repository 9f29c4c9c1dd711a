// Photos dropped on the source list: onto an album only the ones it lacks
// join it, never past its photo limit, with undo; keys the library has no
// photo for are left out; onto the empty list they make a new album.
#include "SourceListTestSupport.h"

#include "Browser/KRPhotoPasteboard.h"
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
