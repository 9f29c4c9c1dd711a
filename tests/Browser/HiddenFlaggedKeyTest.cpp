// Hiding and showing photos, flagging and unflagging them and choosing an
// event's key photo from the grid, each undone and redone through the
// library window's undo manager.
#include "tests/Browser/GridEditTestSupport.h"

#include "Album/AlbumKinds.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "Utils/StringUtil.h"
#include "model/KRPhotoList.h"

using namespace gridedit;

namespace {

class HiddenFlaggedKeyTest : public GridEditTest {
protected:
    bool isFlagged(Key key) { return flagged()->hasPhoto(key); }
    bool cellFlagged(uint32_t i) { return grid->msPhotos.at(i).state & kViewStateFlagged; }
    Ref<NSString> localized(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }
};

}  // namespace

TEST_F(HiddenFlaggedKeyTest, FlagUndoAndRedo) {
    ASSERT_TRUE(flagged());
    ASSERT_EQ(photoAt(2)->key(), 2u);
    select({2, 3});
    const int updatesBefore = host.statusUpdates;  // the grid's reset sends its own
    grid->addSelectedPhotosToShelf(nullptr);
    EXPECT_TRUE(isFlagged(2) && isFlagged(3));
    EXPECT_TRUE(cellFlagged(2) && cellFlagged(3));
    EXPECT_FALSE(cellFlagged(4));
    EXPECT_TRUE(undo()->undoActionName()->isEqualToString(localized("FlagPhotos")));
    EXPECT_EQ(host.statusUpdates - updatesBefore, 1);

    undo()->undo();
    EXPECT_FALSE(isFlagged(2) || isFlagged(3));
    EXPECT_FALSE(cellFlagged(2) || cellFlagged(3));
    undo()->redo();
    EXPECT_TRUE(isFlagged(2) && isFlagged(3));
    EXPECT_TRUE(cellFlagged(2) && cellFlagged(3));
    undo()->undo();
    EXPECT_FALSE(isFlagged(2));
}

TEST_F(HiddenFlaggedKeyTest, UndoOfAFlagLeavesAPhotoFlaggedBeforeFlagged) {
    select({2});
    grid->addSelectedPhotosToShelf(nullptr);
    undo()->removeAllActions();
    select({2, 3});
    grid->addSelectedPhotosToShelf(nullptr);
    undo()->undo();
    EXPECT_TRUE(isFlagged(2));  // it was flagged before the command
    EXPECT_FALSE(isFlagged(3));
}

TEST_F(HiddenFlaggedKeyTest, UnflagUndoAndRedo) {
    select({2, 9});
    grid->addSelectedPhotosToShelf(nullptr);
    select({9});
    grid->removeSelectedPhotosFromShelf(nullptr);
    EXPECT_TRUE(isFlagged(2));
    EXPECT_FALSE(isFlagged(8));  // cell 9 shows photo 8
    EXPECT_FALSE(cellFlagged(9));
    EXPECT_TRUE(undo()->undoActionName()->isEqualToString(localized("UnflagPhotos")));
    undo()->undo();
    EXPECT_TRUE(isFlagged(8));
    EXPECT_TRUE(cellFlagged(9));
    undo()->redo();
    EXPECT_FALSE(isFlagged(8));
}

TEST_F(HiddenFlaggedKeyTest, ClearingTheFlagsCannotBeUndone) {
    select({1, 2, 8});
    grid->addSelectedPhotosToShelf(nullptr);
    undo()->removeAllActions();
    grid->clearShelf(nullptr);
    EXPECT_EQ(flagged()->count(), 0);
    EXPECT_FALSE(cellFlagged(1) || cellFlagged(2) || cellFlagged(8));
    EXPECT_FALSE(undo()->canUndo());
}

TEST_F(HiddenFlaggedKeyTest, OnePhotoIsFlaggedAndTheSelectionKept) {
    select({4, 5});
    grid->addToShelf(photo(1));
    EXPECT_TRUE(isFlagged(1));
    EXPECT_FALSE(isFlagged(4) || isFlagged(5));
    EXPECT_EQ(grid->currentSelection()->values(), (std::set<uint32_t>{4, 5}));
    grid->removeFromShelf(photo(1));
    EXPECT_FALSE(isFlagged(1));
    EXPECT_EQ(grid->currentSelection()->values(), (std::set<uint32_t>{4, 5}));
}

TEST_F(HiddenFlaggedKeyTest, HideUndoRedoAndTheSelectionComesBack) {
    select({2, 3});
    EXPECT_TRUE(grid->_canHideUserHiddenPhotos());
    EXPECT_FALSE(grid->_canShowUserHiddenPhotos());
    grid->hideUserHiddenPhotos(nullptr);
    EXPECT_TRUE(photo(2)->isUserHidden() && photo(3)->isUserHidden());
    EXPECT_FALSE(photo(4)->isUserHidden());
    EXPECT_TRUE(undo()->undoActionName()->isEqualToString(localized("HidePhotosMenuItem")));
    // The selection is as the command left it: undo brings back the one before.
    select({2, 3});
    undo()->undo();
    EXPECT_FALSE(photo(2)->isUserHidden() || photo(3)->isUserHidden());
    EXPECT_EQ(grid->currentSelection()->values(), (std::set<uint32_t>{2, 3}));
    undo()->redo();
    EXPECT_TRUE(photo(2)->isUserHidden() && photo(3)->isUserHidden());
}

TEST_F(HiddenFlaggedKeyTest, UndoOfAHideKeepsASelectionChangedSince) {
    select({2});
    grid->hideUserHiddenPhotos(nullptr);
    select({5, 6});
    undo()->undo();
    EXPECT_FALSE(photo(2)->isUserHidden());
    EXPECT_EQ(grid->currentSelection()->values(), (std::set<uint32_t>{5, 6}));
}

TEST_F(HiddenFlaggedKeyTest, ShowReachesTheHiddenPhotosOfASelectedEventHideDoesNot) {
    setHidden(2, true);
    setHidden(3, true);
    select({0});  // the header of event 13
    grid->hideUserHiddenPhotos(nullptr);
    for (Key k = 1; k <= 6; ++k) EXPECT_EQ(photo(k)->isUserHidden(), k == 2 || k == 3) << k;
    grid->showUserHiddenPhotos(nullptr);
    EXPECT_FALSE(photo(2)->isUserHidden() || photo(3)->isUserHidden());
    EXPECT_TRUE(undo()->undoActionName()->isEqualToString(localized("ShowPhotosMenuItem")));
    undo()->undo();
    EXPECT_TRUE(photo(2)->isUserHidden() && photo(3)->isUserHidden());
    EXPECT_FALSE(photo(1)->isUserHidden());
    undo()->redo();
    EXPECT_FALSE(photo(2)->isUserHidden() || photo(3)->isUserHidden());
}

TEST_F(HiddenFlaggedKeyTest, HidingWhileHiddenPhotosShowKeepsTheCells) {
    grid->mgViewState |= kPVShowHidden;
    select({2});
    grid->setNeedsRebuild(false);
    grid->hideUserHiddenPhotos(nullptr);
    EXPECT_TRUE(photo(2)->isUserHidden());
    EXPECT_FALSE(grid->mNeedsRebuild);
    // Hidden photos not shown: the cells are made again under an animation.
    grid->mgViewState &= ~kPVShowHidden;
    select({3});
    grid->hideUserHiddenPhotos(nullptr);
    EXPECT_TRUE(grid->isEventAnimationPrepared());
    grid->stopEventAnimation();
    EXPECT_EQ(grid->indexOfPhoto(photo(3)), kNoCell);
}

TEST_F(HiddenFlaggedKeyTest, NothingWhileAnEventAnimationRuns) {
    select({2});
    grid->_eaAnimating = true;
    EXPECT_FALSE(grid->_canHideUserHiddenPhotos());
    grid->hideUserHiddenPhotos(nullptr);
    grid->_eaAnimating = false;
    EXPECT_FALSE(photo(2)->isUserHidden());
    EXPECT_FALSE(undo()->canUndo());
}

TEST_F(HiddenFlaggedKeyTest, AnEmptySelectionRegistersAnUndoThatDoesNothing) {
    select({});
    grid->hideUserHiddenPhotos(nullptr);
    ASSERT_TRUE(undo()->canUndo());
    undo()->undo();
    for (Key k : photos) EXPECT_FALSE(photo(k)->isUserHidden()) << k;
}

TEST_F(HiddenFlaggedKeyTest, EventKeyPhotoUndoAndRedo) {
    db->beginTransaction();
    KRRoll *roll = db->rollForKey(13);
    db->endTransaction();
    ASSERT_TRUE(roll);
    KRPhotoInfo *before = roll->effectiveKeyPhoto();
    ASSERT_TRUE(before);
    ASSERT_NE(before->key(), 4u);
    select({4});
    grid->makePhotoEventKey(nullptr);
    EXPECT_EQ(roll->effectiveKeyPhoto()->key(), 4u);
    EXPECT_TRUE(undo()->undoActionName()->isEqualToString(localized("MakeKeyPhotoMenuItem")));
    undo()->undo();
    EXPECT_EQ(roll->effectiveKeyPhoto(), before);
    undo()->redo();
    EXPECT_EQ(roll->effectiveKeyPhoto()->key(), 4u);
}

TEST_F(HiddenFlaggedKeyTest, AHiddenPhotoCanBeAnEventsKeyPhoto) {
    setHidden(5, true);
    select({5});
    grid->setEventKeyPhotoToSelectedPhoto();
    EXPECT_EQ(db->rollForKey(13)->effectiveKeyPhoto()->key(), 5u);
}

TEST_F(HiddenFlaggedKeyTest, KeyPhotoNeedsExactlyOnePhotoCell) {
    KRPhotoInfo *before = db->rollForKey(13)->effectiveKeyPhoto();
    for (std::vector<uint32_t> cells : {std::vector<uint32_t>{}, {3, 4}, {0}}) {
        select(cells);
        grid->setEventKeyPhotoToSelectedPhoto();
        EXPECT_EQ(db->rollForKey(13)->effectiveKeyPhoto(), before) << cells.size();
    }
    EXPECT_FALSE(undo()->canUndo());
}

TEST_F(HiddenFlaggedKeyTest, WebAlbumKeyPhotoUndoAndRedoAndNoHiddenPhoto) {
    db->beginWriteTransaction();
    Ref<PublishedAlbum> web = PublishedAlbum::initWithDB(db, 500002, false);
    web->addWithArray(photos);
    web->setKeyPhotoUID(photo(1)->uid());
    db->endTransaction();
    grid->mCurrentAlbum = web;
    auto uid = [&] { return std::string(web->keyPhotoUID() ? web->keyPhotoUID()->UTF8String() : ""); };
    const std::string first = photo(1)->uid()->UTF8String(), fourth = photo(4)->uid()->UTF8String();
    select({4});
    grid->makePhotoEventKey(nullptr);
    EXPECT_EQ(uid(), fourth);
    undo()->undo();
    EXPECT_EQ(uid(), first);
    undo()->redo();
    EXPECT_EQ(uid(), fourth);
    // A hidden photo does not become the web album's key photo.
    setHidden(5, true);
    select({5});
    undo()->removeAllActions();
    grid->makePhotoEventKey(nullptr);
    EXPECT_EQ(uid(), fourth);
    EXPECT_FALSE(undo()->canUndo());
    grid->mCurrentAlbum = album;
}
