// The library window's undoable photo commands: ratings walked back and
// forth through undo, the rating badge of a typed rating, and removals from
// the shown album with their names, stacks and undo.
#include "tests/Archive/ArchiveWindowFixture.h"

#include "model/KRHolders.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/Foundation/NSIndexSet.h"
#include "platform/Foundation/NSUndoManager.h"
#include "ui/controls/ActionIndicator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace archive_test;

// A display of the main area other than the photo grid's, showing a view.
class OtherDisplay : public KeptSelectionMode {
public:
    void show(const Ref<NSView> &view) { mMainView = view; }
};

// A view that rates the chosen photos with the key typed on it.
class RatingKeyView : public NSView {
public:
    explicit RatingKeyView(NSRect frame) : NSView(frame) {}
    bool acceptsFirstResponder() const override { return true; }
    void keyDown(NSEvent *event) override
    {
        if (controller)
            controller->setRankForSelection(event->characters()->characterAtIndex(0) - '0');
    }
    ArchiveController *controller = nullptr;
};

// A view that sends the rotation command (with no angle) on a key press.
class RotateKeyView : public NSView {
public:
    explicit RotateKeyView(NSRect frame) : NSView(frame) {}
    bool acceptsFirstResponder() const override { return true; }
    void keyDown(NSEvent *) override
    {
        if (controller)
            controller->rotateImage(nullptr);
    }
    ArchiveController *controller = nullptr;
};

class RatingCommandsTest : public ArchiveWindowTest {
protected:
    RatingCommandsTest() = default;
    void TearDown() override
    {
        KRCloseActionIndicator();
        ArchiveWindowTest::TearDown();
    }
    Album *beach()
    {
        for (DBAlbum *a : mgr->dbAlbums())
            if (auto *album = dynamic_cast<Album *>(a);
                album && album->name() && std::string(album->name()->UTF8String()) == "Beach")
                return album;
        return nullptr;
    }
    void show(Album *album, std::vector<NSUInteger> rows)
    {
        doc->setCurrentAlbum(album);
        c->selectAlbum(album);
        auto chosen = NSMutableIndexSet::indexSet();
        for (NSUInteger row : rows)
            chosen->addIndex(row);
        c->photoView()->selectRowIndexes(chosen.get(), false);
    }
    KRPhotoInfo *photo(size_t i)
    {
        db->beginTransaction();
        KRPhotoInfo *p = db->photoForKey(photos[i]);
        db->endTransaction();
        return p;
    }
    std::vector<int> ratings(std::initializer_list<size_t> which)
    {
        std::vector<int> r;
        db->beginTransaction();
        for (size_t i : which)
            r.push_back(db->photoForKey(photos[i])->rating());
        db->endTransaction();
        return r;
    }
    void rate(size_t i, int rating)
    {
        db->beginWriteTransaction();
        photo(i)->setRating(uint16_t(rating), true, false);
        db->endTransaction();
    }
    std::vector<Key> keysIn(Album *album)
    {
        db->beginTransaction();
        std::vector<Key> keys = album->photoKeys();
        db->endTransaction();
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    std::vector<Key> keys(std::initializer_list<size_t> which)
    {
        std::vector<Key> k;
        for (size_t i : which)
            k.push_back(photos[i]);
        return k;
    }
    std::string actionName()
    {
        Ref<NSString> name = c->documentUndoManager()->undoActionName();
        return name ? name->UTF8String() : "";
    }
};

TEST_F(RatingCommandsTest, UndoRestoresEachPhotosOwnRatingAndRedoTheNewOneAgain)
{
    rate(0, 1);
    rate(1, 3);
    const int third = ratings({2})[0];  // not chosen: stays as it is
    show(mgr->archiveAlbum(), {0, 1});
    ASSERT_EQ(c->selectedPhotos().size(), 2u);
    NSUndoManager *undo = c->documentUndoManager();
    undo->removeAllActions();

    auto item = makeRef<NSMenuItem>("5"_ns, SEL("applyRankingToSelection:"), ""_ns);
    item->setTag(5);
    c->applyRankingToSelection(id(item));
    EXPECT_EQ(ratings({0, 1, 2}), (std::vector<int>{5, 5, third}));
    EXPECT_EQ(actionName(), "Set Rating");
    for (int round = 0; round < 2; ++round) {
        undo->undo();
        EXPECT_EQ(ratings({0, 1, 2}), (std::vector<int>{1, 3, third})) << "undo, round " << round;
        ASSERT_TRUE(undo->canRedo());
        undo->redo();
        EXPECT_EQ(ratings({0, 1, 2}), (std::vector<int>{5, 5, third})) << "redo, round " << round;
    }
}

TEST_F(RatingCommandsTest, ATypedRatingShowsItsBadgeOverADisplayOtherThanThePhotoGrid)
{
    show(mgr->archiveAlbum(), {0});
    auto other = makeRef<OtherDisplay>();
    NSView *content = layout.window->contentView();
    auto shown = makeRef<NSView>(NSMakeRect(200, 100, 800, 600));
    content->addSubview(shown);
    other->show(shown);
    auto keys = makeRef<RatingKeyView>(NSMakeRect(0, 0, 20, 20));
    keys->controller = c;
    content->addSubview(keys);
    const NSRect onScreen = layout.window->convertRectToScreen(shown->convertRectToView(shown->bounds(), nullptr));

    const struct {
        bool otherDisplay;
        bool typed;
        int rank;
        bool badge;
    } cases[] = {
        {true, true, 5, true},
        {true, true, 2, true},
        {true, false, 5, false},
        {false, true, 5, false},
    };
    for (const auto &k : cases) {
        KRCloseActionIndicator();
        c->setDisplayView(k.otherDisplay ? static_cast<KRViewController *>(other.get()) : c->photoDisplay());
        if (k.typed) {
            ASSERT_TRUE(layout.window->makeFirstResponder(keys.get()));
            const std::string digit = std::to_string(k.rank);
            mScreen->key(digit, 0);
            KRVirtualScreen::drain();
        } else {
            c->setRankForSelection(k.rank);
        }
        EXPECT_EQ(ratings({0}), std::vector<int>{k.rank});
        ActionIndicatorWindow *badge = KRCurrentActionIndicator();
        ASSERT_EQ(badge != nullptr, k.badge) << k.rank << " typed " << k.typed << " other " << k.otherDisplay;
        if (!badge)
            continue;
        // The art of the rating: 40 + 24 points per star, 48 high, centred
        // across the display at a quarter of its height from the bottom.
        const NSRect frame = badge->frame();
        EXPECT_DOUBLE_EQ(NSWidth(frame), 40 + 24 * k.rank);
        EXPECT_DOUBLE_EQ(NSHeight(frame), 48);
        EXPECT_DOUBLE_EQ(NSMidX(frame), NSMidX(onScreen));
        EXPECT_DOUBLE_EQ(NSMidY(frame), NSMinY(onScreen) + NSHeight(onScreen) / 4);
        EXPECT_EQ(badge->level(), CGWindowLevelForKey(kCGStatusWindowLevelKey));
    }
    c->setDisplayView(c->photoDisplay());
}

TEST_F(RatingCommandsTest, RemovalsAreNamedByCountAndAlbumAndUndoPutsThemBack)
{
    Album *album = beach();
    ASSERT_NE(album, nullptr);
    db->beginWriteTransaction();
    for (size_t i = 0; i < 4; ++i)
        album->addPhoto(photos[i], true);
    db->endTransaction();
    NSUndoManager *undo = c->documentUndoManager();

    const struct {
        std::vector<NSUInteger> rows;
        const char *name;
        std::vector<Key> left;
    } cases[] = {
        {{0}, "Remove Photo from Album", keys({1, 2, 3})},
        {{1, 2}, "Remove Photos from Album", keys({0, 3})},
    };
    for (const auto &k : cases) {
        show(album, k.rows);
        ASSERT_EQ(c->selectedPhotos().size(), k.rows.size());
        c->_doCommandRemoveImages(nullptr);
        EXPECT_EQ(keysIn(album), k.left) << k.name;
        EXPECT_EQ(actionName(), k.name);
        undo->undo();
        EXPECT_EQ(keysIn(album), keys({0, 1, 2, 3})) << k.name;
        EXPECT_EQ(c->selectedPhotos().size(), k.rows.size()) << "the removed photos are chosen again";
        undo->redo();
        EXPECT_EQ(keysIn(album), k.left) << "redo, " << k.name;
        undo->undo();
    }

    // From the trash the name says so.
    Album *trash = mgr->trashAlbum();
    db->beginWriteTransaction();
    trash->addPhoto(photos[0], true);
    db->endTransaction();
    show(trash, {0});
    c->_doCommandRemoveImages(nullptr);
    EXPECT_EQ(actionName(), "Remove from Trash");
}

TEST_F(RatingCommandsTest, RemovingAPhotoOfAStackRemovesTheWholeStackAndUndoBringsItBack)
{
    Album *album = beach();
    ASSERT_NE(album, nullptr);
    db->beginWriteTransaction();
    for (size_t i = 0; i < 4; ++i)
        album->addPhoto(photos[i], true);
    KRPhotoList *pair = KRPhotoListNew();
    KRPhotoListAddPhoto(pair, db->photoForKey(photos[1]));
    KRPhotoListAddPhoto(pair, db->photoForKey(photos[2]));
    ASSERT_NE(db->createStackFromListOfPhotos(pair, true), nullptr);
    KRPhotoListDelete(pair);
    db->endTransaction();

    show(album, {});
    // Choose the row of the second photo only.
    std::vector<NSUInteger> rows;
    for (NSInteger row = 0; row < c->photoView()->numberOfRows(); ++row) {
        c->photoView()->selectRowIndexes(NSIndexSet::indexSetWithIndex(NSUInteger(row)).get(), false);
        if (c->selectedPhotos().size() == 1 && c->selectedPhotos()[0]->key() == photos[1])
            break;
    }
    ASSERT_EQ(c->selectedPhotos().size(), 1u);
    ASSERT_EQ(c->selectedPhotos()[0]->key(), photos[1]);
    c->_doCommandRemoveImages(nullptr);
    EXPECT_EQ(keysIn(album), keys({0, 3}));
    c->documentUndoManager()->undo();
    EXPECT_EQ(keysIn(album), keys({0, 1, 2, 3}));
}

TEST_F(RatingCommandsTest, TheRotationCommandsDefaultDirectionFollowsThePreferenceAndTheOptionKey)
{
    show(mgr->archiveAlbum(), {0});
    ASSERT_EQ(c->selectedPhotos().size(), 1u);
    KRPhotoInfo *p = c->selectedPhotos()[0];
    auto rotation = [&] {
        db->beginTransaction();
        const float r = p->imageRotation(kKRImageCurrent);
        db->endTransaction();
        return r;
    };
    auto keys = makeRef<RotateKeyView>(NSMakeRect(0, 0, 20, 20));
    keys->controller = c;
    layout.window->contentView()->addSubview(keys);
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    NSUndoManager *undo = c->documentUndoManager();
    const struct {
        bool clockwise, option;
        float turn;
    } cases[] = {{false, false, 90}, {true, false, -90}, {false, true, -90}, {true, true, 90}};
    for (const auto &k : cases) {
        defaults->setBool(k.clockwise, "RotateClockwise"_ns);
        const float before = rotation();
        ASSERT_TRUE(layout.window->makeFirstResponder(keys.get()));
        mScreen->key("r", 0, k.option ? static_cast<unsigned long>(NSAlternateKeyMask) : 0UL);
        KRVirtualScreen::drain();
        EXPECT_FLOAT_EQ(rotation() - before, k.turn) << "clockwise " << k.clockwise << " option " << k.option;
        undo->undo();
        EXPECT_FLOAT_EQ(rotation(), before) << "undo turns it back";
    }
    defaults->removeObjectForKey("RotateClockwise"_ns);

    // A number or a tag is the angle itself; undo of a turn by 90 turns by -90.
    c->rotateImage(NSNumber::numberWithInt(180));
    EXPECT_FLOAT_EQ(std::fabs(rotation()), 180);
    undo->undo();
    EXPECT_FLOAT_EQ(rotation(), 0);
    auto item = makeRef<NSMenuItem>("Rotate"_ns, SEL("rotateImage:"), ""_ns);
    item->setTag(90);
    c->rotateImage(id(item));
    EXPECT_FLOAT_EQ(rotation(), 90);
    EXPECT_EQ(actionName(), "Rotate Photo");
    undo->undo();
    EXPECT_FLOAT_EQ(rotation(), 0);
    undo->redo();
    EXPECT_FLOAT_EQ(rotation(), 90);
}

}  // namespace
