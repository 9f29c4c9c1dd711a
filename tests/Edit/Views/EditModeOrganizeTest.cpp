// Edit mode organising its photo: hiding moves the container on to the next
// photo neither hidden nor shown and undo brings it back; hiding the only
// photo leaves edit mode; a deleted photo's container goes or moves on; a
// photo no container shows changes nothing; closing a stack moves the edit
// to its key photo; flags with undo; the status line's two forms; the zoom
// from the size slider.
#include "EditModeTestSupport.h"

#include "model/KRStack.h"
#include "platform/AppKit/NSSlider.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSUserDefaults.h"

namespace editmode_test {
namespace {

class EditOrganizeTest : public EditModeTest {
protected:
    void openWindowed(int photoCount) {
        open(photoCount);
        archive.window = makeRef<NSWindow>(NSMakeRect(100, 100, 400, 300), NSTitledWindowMask, NSBackingStoreBuffered,
                                           false);
        archive.window->setReleasedWhenClosed(false);
        mgr->setController(&archive);
        NSUserDefaults::standardUserDefaults()->setBool(false, "ShowUserHidden"_ns);
        // An album of its own, which follows hidden marks and removals at once.
        db->beginWriteTransaction();
        album = dynamic_cast<Album *>(dynamic_cast<AlbumMgr *>(doc->albumMgr())->addNewAlbumNamed("Organize"_ns));
        ASSERT_TRUE(album);
        for (KRPhotoInfo *p : photos) album->addPhoto(p->key(), true);
        db->endTransaction();
        mgr->setCurrentAlbum(album);
        strip->rebuildViewWithController(mgr.get(), true);
        ASSERT_EQ(strip->count(), photoCount);
        for (long i = 0; i < strip->count(); ++i) photos[size_t(i)] = strip->_thumbAtIndex(i)->photo;
    }
    void TearDown() override {
        if (archive.window) archive.window->close();
        EditModeTest::TearDown();
        archive.window = nullptr;
    }
    NSUndoManager *undo() { return archive.window->undoManager(); }
    FakeArchive archive;
};

TEST_F(EditOrganizeTest, HidingMovesOnAndUndoBringsThePhotoBack) {
    openWindowed(4);
    mgr->addEditForPhoto(photos[1], album);
    mgr->addEditForPhoto(photos[0], album);
    mgr->selectEdit(1);
    mgr->hideUserHiddenPhotos(nullptr);
    ASSERT_EQ(mgr->editCount(), 2);
    EXPECT_TRUE(photos[0]->isUserHidden());
    EXPECT_EQ(photoAt(0), photos[1]);
    EXPECT_EQ(photoAt(1), photos[2]) << "photo 1 is shown already: the next free one";
    EXPECT_EQ(strip->count(), 3);
    EXPECT_EQ(mgr->photoInfoAfterDelete(), nullptr) << "consumed by the re-fit";
    ASSERT_TRUE(undo() && undo()->canUndo());
    undo()->undo();
    EXPECT_FALSE(photos[0]->isUserHidden());
    EXPECT_EQ(strip->count(), 4);
    undo()->redo();
    EXPECT_TRUE(photos[0]->isUserHidden());
}

TEST_F(EditOrganizeTest, HidingTheOnlyPhotoLeavesEditMode) {
    openWindowed(1);
    mgr->addEditForPhoto(photos[0], album);
    mgr->hideUserHiddenPhotos(nullptr);
    EXPECT_EQ(archive.shown, 1);
    EXPECT_EQ(mgr->editCount(), 1);
    EXPECT_EQ(photoAt(0), photos[0]);
}

TEST_F(EditOrganizeTest, DeletingTheLastOfTwoWithOnePhotoLeftRemovesIt) {
    openWindowed(2);
    mgr->addEditForPhoto(photos[0], album);
    mgr->addEditForPhoto(photos[1], album);
    db->beginWriteTransaction();
    album->removePhoto(photos[1]->key());
    db->endTransaction();
    mgr->infoDeleted(photos[1]);
    ASSERT_EQ(mgr->editCount(), 1);
    EXPECT_EQ(mgr->currentPhoto(), photos[0]);
    EXPECT_EQ(mgr->selectedEdit(), 0);
}

TEST_F(EditOrganizeTest, DeletingAShownPhotoMovesOnAndAnUnshownOneChangesNothing) {
    openWindowed(4);
    mgr->addEditForPhoto(photos[1], album);
    view.log.clear();
    mgr->infoDeleted(photos[3]);
    EXPECT_EQ(photoAt(0), photos[1]);
    EXPECT_FALSE(view.has("remove 0 replace 0"));
    mgr->infoDeleted(photos[1]);
    EXPECT_EQ(photoAt(0), photos[2]);
}

TEST_F(EditOrganizeTest, ClosingAStackMovesTheEditToItsKeyPhoto) {
    openWindowed(4);
    KRStack *stack = stackPhotos(1, 3);
    ASSERT_TRUE(stack);
    KRPhotoInfo *key = stack->keyPhoto();
    album->setStackOpen(true, key);
    KRPhotoInfo *member = photos[1] == key ? photos[2] : photos[1];
    mgr->addEditForPhoto(member, album);
    mgr->closeStackAction(nullptr);
    EXPECT_EQ(mgr->currentPhoto(), key);
    EXPECT_FALSE(album->isStackOpenForPhoto(key));
    mgr->openStackAction(nullptr);
    EXPECT_TRUE(album->isStackOpenForPhoto(key));
    EXPECT_EQ(strip->count(), 4);
}

TEST_F(EditOrganizeTest, FlaggingWithUndo) {
    openWindowed(2);
    mgr->addEditForPhoto(photos[0], album);
    auto *shelf = dynamic_cast<Album *>(db->albumForKey(kShelfAlbumKey));
    ASSERT_TRUE(shelf);
    mgr->addSelectedPhotosToShelf(nullptr);
    EXPECT_TRUE(shelf->containsPhoto(photos[0]));
    ASSERT_TRUE(undo()->canUndo());
    EXPECT_EQ(undo()->undoActionName()->UTF8String(), "Flag Photos");
    undo()->undo();
    EXPECT_FALSE(shelf->containsPhoto(photos[0]));
    undo()->redo();
    EXPECT_TRUE(shelf->containsPhoto(photos[0]));
    mgr->removeSelectedPhotosFromShelf(nullptr);
    EXPECT_FALSE(shelf->containsPhoto(photos[0]));
    EXPECT_EQ(undo()->undoActionName()->UTF8String(), "Unflag Photos");
}

TEST_F(EditOrganizeTest, StatusLineNamesThePhotoAndItsCount) {
    openWindowed(12);
    EXPECT_EQ(mgr->updateStatus(), nullptr) << "no photo";
    mgr->addEditForPhoto(photos[4], album);
    int32_t index = album->visibleIndexOfPhotoNoMovies(photos[4]->key());
    ASSERT_GE(index, 0);
    char want[64];
    snprintf(want, sizeof want, "%d of 12 photos", index + 1);
    EXPECT_EQ(mgr->updateStatus()->UTF8String(), want);
}

TEST_F(EditOrganizeTest, ZoomFollowsTheSizeSliderWhateverTheArgument) {
    openWindowed(1);
    auto slider = makeRef<NSSlider>(NSMakeRect(0, 0, 100, 20));
    slider->setMinValue(0), slider->setMaxValue(100);
    archive.window->contentView()->addSubview(slider);
    archive.slider = slider;
    for (auto [value, fraction] : {std::pair{0.0, 0.0}, std::pair{100.0, 1.0}, std::pair{25.0, 0.25}}) {
        slider->setDoubleValue(value);
        mgr->setSizeIncrement(7);
        EXPECT_DOUBLE_EQ(view.zoom, fraction) << value;
    }
}

}  // namespace
}  // namespace editmode_test
