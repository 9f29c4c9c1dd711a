// The library window's trash: the delete key by album, photos taken back out
// of the trash (also as the undo of a move into it), the confirmation sheet
// of emptying it, the deletion for good and its wait for the rotation
// writer.
#include "tests/Archive/ArchiveWindowFixture.h"

#include "Album/AlbumKinds.h"
#include "Album/RotationAlbum.h"
#include "model/KRHolders.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRSelectionList.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/Foundation/NSIndexSet.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUndoManager.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace archive_test;

bool showsText(const std::string &text)
{
    for (NSTextField *field : visibleViews<NSTextField>())
        if (field->stringValue()->UTF8String() == text)
            return true;
    return false;
}

class TrashCommandsTest : public ArchiveWindowTest {
protected:
    void SetUp() override
    {
        ArchiveWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        trash = dynamic_cast<TrashAlbum *>(mgr->trashAlbum());
        ASSERT_NE(trash, nullptr);
    }
    void TearDown() override
    {
        ArchiveController::setRotationWaitForTrash(10.0);
        ArchiveWindowTest::TearDown();
    }
    // Puts the first `count` photos into the trash.
    void trashPhotos(size_t count)
    {
        db->beginWriteTransaction();
        for (size_t i = 0; i < count; ++i)
            trash->addPhoto(photos[i], true);
        db->endTransaction();
    }
    size_t inTrash()
    {
        db->beginTransaction();
        const size_t n = trash->photoKeys().size();
        db->endTransaction();
        return n;
    }
    bool inLibrary(Key key)
    {
        db->beginTransaction();
        const bool found = db->photoForKey(key) != nullptr;
        db->endTransaction();
        return found;
    }
    // Shows the album with its first `count` rows chosen.
    void show(Album *album, size_t count)
    {
        doc->setCurrentAlbum(album);
        c->selectAlbum(album);
        auto rows = NSMutableIndexSet::indexSet();
        for (size_t row = 0; row < count; ++row)
            rows->addIndex(row);
        c->photoView()->selectRowIndexes(rows.get(), false);
    }
    Album *beach()
    {
        for (DBAlbum *a : mgr->dbAlbums())
            if (auto *album = dynamic_cast<Album *>(a);
                album && album->name() && std::string(album->name()->UTF8String()) == "Beach")
                return album;
        return nullptr;
    }

    TrashAlbum *trash = nullptr;
};

TEST_F(TrashCommandsTest, TheDeleteKeyRestoresInTheTrashChangesNothingInAnAlbumAndBeepsElsewhere)
{
    Album *album = beach();
    ASSERT_NE(album, nullptr);
    db->beginWriteTransaction();
    album->addPhoto(photos[2], true);
    db->endTransaction();
    trashPhotos(2);
    int moved = 0;
    id token = NSNotificationCenter::defaultCenter()->addObserverForName("ACMovedImagesFromTrash"_ns, nullptr,
                                                                         [&moved](NSNotification *) { ++moved; });
    enum Kind { trashAlbum, plain, locked };
    const struct {
        Kind kind;
        size_t trashAfter;
        bool beeps;
        int moved;  // "ACMovedImagesFromTrash" posted
    } cases[] = {
        {plain, 2, false, 0},
        {locked, 2, true, 0},
        {trashAlbum, 1, false, 1},
    };
    for (const auto &k : cases) {
        Album *shown = k.kind == trashAlbum ? static_cast<Album *>(trash) : album;
        album->setAllowsModification(k.kind != locked);
        show(shown, 1);
        ASSERT_EQ(c->selectedPhotos().size(), 1u) << int(k.kind);
        const NSUInteger beeps = KRBeepCount();
        const int before = moved;
        c->trashAction(nullptr);
        EXPECT_EQ(inTrash(), k.trashAfter) << int(k.kind);
        EXPECT_EQ(KRBeepCount() - beeps, k.beeps ? 1u : 0u) << int(k.kind);
        EXPECT_EQ(moved - before, k.moved) << int(k.kind);
    }
    album->setAllowsModification(true);
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());

    // The restored photo is back in the library's view and no longer cut.
    db->beginTransaction();
    EXPECT_FALSE(KRPhotoListContains(db->cutList(), db->photoForKey(photos[0])));
    db->endTransaction();
    c->moveToTrash(nullptr);
    EXPECT_EQ(inTrash(), 1u) << "the move command changes nothing";
}

TEST_F(TrashCommandsTest, UndoOfAMoveBringsBackTheStateTakesItsSelectionOutAndRegistersTheRedo)
{
    trashPhotos(3);
    show(trash, 2);
    ASSERT_EQ(c->selectedPhotos().size(), 2u);
    Ref<NSDictionary> state = c->stateDictionary();
    // Elsewhere meanwhile: another album shown, nothing chosen.
    show(beach(), 0);
    NSUndoManager *undo = c->documentUndoManager();
    ASSERT_NE(undo, nullptr);
    undo->removeAllActions();

    c->_undoMoveSelectionToTrash(state);
    EXPECT_EQ(c->currentAlbum(), trash) << "the saved album is shown again";
    EXPECT_EQ(inTrash(), 1u) << "the two saved photos left the trash";
    EXPECT_TRUE(undo->canUndo()) << "the move is registered again";
}

TEST_F(TrashCommandsTest, EmptyingAsksWithTheCountAndDeletesOnlyOnOK)
{
    const NSUInteger beeps = KRBeepCount();
    c->emptyTrash(nullptr);
    EXPECT_EQ(KRBeepCount(), beeps + 1) << "an empty trash beeps";
    EXPECT_EQ(c->documentWindow()->attachedSheet(), nullptr);

    trashPhotos(2);
    show(trash, 1);
    KRPhotoInfo *edited = c->selectedPhotos().at(0);
    c->recordExternallyEditedImage(edited, 1.0);
    c->recordExternallyEditedImage(db->photoForKey(photos[3]), 1.0);
    NSUndoManager *undo = c->documentUndoManager();
    undo->registerUndo(this, [] {});
    ASSERT_TRUE(undo->canUndo());

    const struct {
        const char *button;
        bool deleted;
    } cases[] = {{"Cancel", false}, {"OK", true}};
    for (const auto &k : cases) {
        c->emptyTrash(nullptr);
        KRVirtualScreen::drain();
        ASSERT_NE(c->documentWindow()->attachedSheet(), nullptr) << k.button;
        EXPECT_TRUE(showsText("Are you sure you want to delete the 2 photos in the Trash?"));
        EXPECT_TRUE(showsText("You cannot undo this action."));
        NSButton *button = buttonTitled(k.button);
        ASSERT_NE(button, nullptr) << k.button;
        mScreen->clickView(button);
        KRVirtualScreen::drain();
        EXPECT_EQ(c->documentWindow()->attachedSheet(), nullptr) << k.button;
        EXPECT_EQ(inLibrary(photos[0]), !k.deleted) << k.button;
        EXPECT_EQ(inLibrary(photos[1]), !k.deleted) << k.button;
        EXPECT_EQ(inTrash(), k.deleted ? 0u : 2u) << k.button;
    }
    EXPECT_TRUE(inLibrary(photos[2]));
    EXPECT_FALSE(undo->canUndo());
    EXPECT_FALSE(undo->canRedo());
    ASSERT_EQ(c->externallyEditedImages().size(), 1u) << "the deleted photo's record is gone";
    EXPECT_EQ(c->externallyEditedImages()[0].key, photos[3]);
    EXPECT_FALSE(trash->isEmptyingTrash());
}

TEST_F(TrashCommandsTest, APhotoStillBeingRotatedStaysInTheTrashAndTheOthersGo)
{
    auto *rotations = dynamic_cast<RotationAlbum *>(mgr->rotationAlbum());
    ASSERT_NE(rotations, nullptr);
    rotations->setRegisterTaskHook([] {});  // the writer never finishes
    trashPhotos(2);
    db->beginTransaction();
    KRPhotoInfo *busy = db->photoForKey(photos[0]);
    db->endTransaction();
    rotations->add(busy);
    ASSERT_EQ(rotations->currentPhoto(), busy);

    ArchiveController::setRotationWaitForTrash(0.3);
    db->beginTransaction();
    KRPhotoList *list = trash->unsortedArray();
    db->endTransaction();
    const std::vector<uint32_t> kept = c->DeletePhotosFromTrash(list);
    KRPhotoListDelete(list);
    EXPECT_EQ(kept, std::vector<uint32_t>{photos[0]});
    EXPECT_TRUE(inLibrary(photos[0]));
    EXPECT_FALSE(inLibrary(photos[1]));
    EXPECT_EQ(inTrash(), 1u);
    rotations->setRegisterTaskHook(nullptr);
}

}  // namespace
