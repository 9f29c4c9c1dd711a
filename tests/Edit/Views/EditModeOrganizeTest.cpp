// Edit mode organising its photo: hiding moves the container on to the next
// photo neither hidden nor shown and undo brings it back; hiding the only
// photo leaves edit mode; a deleted photo's container goes or moves on; a
// photo no container shows changes nothing; closing a stack moves the edit
// to its key photo; flags with undo; the status line's two forms; the zoom
// from the size slider; the contextual menu of the photos and its commands
// passed on by the edit view.
#include "EditModeTestSupport.h"

#include "Edit/Views/MasterEditView.h"
#include "model/KRSelectionList.h"
#include "model/KRStack.h"
#include "platform/AppKit/NSMenu.h"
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


// The library window's controller as an object that answers the commands edit
// mode passes on by name, with its print and its other edit mode controller.
class CommandArchive : public NSObject, public FakeArchive, public EditMainWindowHost {
    KR_DECLARE_CLASS(CommandArchive, NSObject)
public:
    void revertImage(const id &) { log.push_back("revert"); }
    void applyRankingToSelection(const id &sender) {
        auto *item = kr_cast<NSMenuItem>(sender.get());
        log.push_back("rating " + std::to_string(item ? item->tag() : -1));
    }
    void trashAction(const id &) override { log.push_back("trash"); }
    void moveToTrash(const id &) override { log.push_back("move to trash"); }
    KRViewController *editController() override { return other; }
    void performRevert() override {}
    bool showHiddenPhotos() const override { return false; }
    NSUndoManager *documentUndoManager() override { return window ? window->undoManager() : nullptr; }
    bool validateMenuItem(NSMenuItem *) override { return true; }
    void setSelection(KRSelectionList *list) override { log.push_back("select " + std::to_string(list->count())); }
    void printDocument(const id &) override { log.push_back("print"); }
    KRViewController *other = nullptr;
    Log log;
};

KR_DEFINE_CLASS(CommandArchive, NSObject)

KR_METHODS(CommandArchive) {
    cls.addMethod("revertImage:", &CommandArchive::revertImage);
    cls.addMethod("applyRankingToSelection:", &CommandArchive::applyRankingToSelection);
}

class EditContextMenuTest : public EditOrganizeTest {
protected:
    void openWithMenu(int photoCount) {
        openWindowed(photoCount);
        host = makeRef<CommandArchive>();
        host->window = archive.window;
        mgr->setController(host.get());
        master = makeRef<MasterEditView>(NSMakeRect(0, 0, 1000, 600));
        master->awakeFromNib();
        master->setEditMgr(mgr.get());
    }
    void TearDown() override {
        if (master) master->setEditMgr(nullptr);
        master = nullptr;
        EditOrganizeTest::TearDown();
        if (host) host->window = nullptr;
    }
    // Sends the action of the menu's item at the index to the edit view, as the menu does.
    void choose(NSMenu *menu, NSInteger index) {
        NSMenuItem *item = menu->itemAtIndex(index);
        ASSERT_TRUE(master->respondsToSelector(item->action())) << item->action().name();
        master->performSelector(item->action(), id(item));
    }
    Ref<CommandArchive> host;
    Ref<MasterEditView> master;
};

TEST_F(EditContextMenuTest, TheMenuIsMadeOnceWithThePhotoCommands) {
    openWithMenu(2);
    mgr->addEditForPhoto(photos[0], album);
    auto right = NSEvent::mouseEventWithType(NSRightMouseDown, NSMakePoint(500, 300), 0, 0, 0, nullptr, 0, 1, 1);
    NSMenu *menu = master->menuForEvent(right.get());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu, mgr->contextualMenu());
    EXPECT_EQ(master->menuForEvent(right.get()), menu) << "kept";
    struct Row {
        const char *action;  // nullptr: a separator
        NSInteger tag;
        const char *title;
    };
    const Row rows[] = {
        {"rotateImage:", -90, "Rotate Clockwise"},
        {"rotateImage:", 90, "Rotate Counterclockwise"},
        {nullptr, 0, ""},
        {"addSelectedPhotosToShelf:", 0, "Flag Photo"},
        {"hideUserHiddenPhotos:", 0, "Hide Photo"},
        {"openStackAction:", 0, "Open Stack"},
        {nullptr, 0, ""},
        {"revertImage:", 0, "Revert to Original"},
        {"printDocument:", 0, "Print\u2026"},
        {"trashAction:", 0, "Move to Trash"},
    };
    ASSERT_EQ(menu->numberOfItems(), NSInteger(std::size(rows)));
    for (NSInteger i = 0; i < menu->numberOfItems(); ++i) {
        const Row &row = rows[i];
        NSMenuItem *item = menu->itemAtIndex(i);
        SCOPED_TRACE(i);
        if (!row.action) {
            EXPECT_TRUE(item->isSeparatorItem());
            continue;
        }
        EXPECT_STREQ(item->action().name(), row.action);
        EXPECT_EQ(item->tag(), row.tag);
        EXPECT_EQ(item->title()->UTF8String(), row.title);
        EXPECT_TRUE(master->respondsToSelector(item->action()));
    }
    // The edit view validates through the controller: the rotation of an
    // editable photo is enabled, an unknown command is not.
    EXPECT_TRUE(master->validateMenuItem(menu->itemAtIndex(0)));
    auto unknown = makeRef<NSMenuItem>("x"_ns, SEL("noSuchCommand:"), ""_ns);
    EXPECT_FALSE(master->validateMenuItem(unknown.get()));
}

TEST_F(EditContextMenuTest, TheMenuOfTheWindowsOtherEditControllerIsTakenButNeverItsOwn) {
    openWithMenu(1);
    auto other = makeRef<EditMgr>();
    auto theirs = makeRef<NSMenu>("theirs"_ns);
    other->setContextualMenu(theirs.get());
    host->other = other.get();
    EXPECT_EQ(mgr->contextualMenu(), theirs.get());
    host->other = nullptr;
    EXPECT_EQ(mgr->contextualMenu(), theirs.get()) << "kept once taken";

    auto second = makeRef<TestEditMgr>();
    second->setController(host.get());
    host->other = second.get();  // the window's edit controller is this one: it makes its own
    NSMenu *own = second->contextualMenu();
    ASSERT_TRUE(own);
    EXPECT_NE(own, theirs.get());
    EXPECT_EQ(own->numberOfItems(), 10);
}

TEST_F(EditContextMenuTest, TheMenusCommandsActOnTheCurrentPhoto) {
    openWithMenu(3);
    mgr->addEditForPhoto(photos[0], album);
    NSMenu *menu = mgr->contextualMenu();
    Edit *edit = mgr->currentEdit();
    // Turns: clockwise from 0 is 270, counterclockwise back is 0.
    choose(menu, 0);
    EXPECT_EQ(edit->editList()->rotation(), 270);
    choose(menu, 1);
    EXPECT_EQ(edit->editList()->rotation(), 0);
    choose(menu, 1);
    EXPECT_EQ(edit->editList()->rotation(), 90);
    // A tag that is no quarter turn turns nothing.
    auto odd = makeRef<NSMenuItem>("odd"_ns, SEL("rotateImage:"), ""_ns);
    for (NSInteger tag : {NSInteger(45), NSInteger(0), NSInteger(3600), NSInteger(INT32_MIN)}) {
        odd->setTag(tag);
        master->rotateImage(id(odd.get()));
        EXPECT_EQ(edit->editList()->rotation(), 90) << tag;
    }

    // Validation makes each pair's item the half that applies, as the menu
    // does before it opens: flag, then unflag; hide, then (on the hidden
    // photo) show.
    auto *shelf = dynamic_cast<Album *>(db->albumForKey(kShelfAlbumKey));
    ASSERT_TRUE(shelf);
    NSMenuItem *flag = menu->itemAtIndex(3);
    EXPECT_TRUE(master->validateMenuItem(flag));
    EXPECT_EQ(flag->title()->UTF8String(), "Flag Photo");
    choose(menu, 3);
    EXPECT_TRUE(shelf->containsPhoto(photos[0]));
    EXPECT_TRUE(master->validateMenuItem(flag));
    EXPECT_EQ(flag->title()->UTF8String(), "Unflag Photo");
    EXPECT_STREQ(flag->action().name(), "removeSelectedPhotosFromShelf:");
    choose(menu, 3);
    EXPECT_FALSE(shelf->containsPhoto(photos[0]));

    choose(menu, 7);
    choose(menu, 8);
    choose(menu, 9);
    EXPECT_EQ(host->log, (Log{"revert", "select 1", "print", "trash"}));

    auto rating = makeRef<NSMenuItem>("3"_ns, SEL("applyRankingToSelection:"), ""_ns);
    rating->setTag(3);
    master->applyRankingToSelection(id(rating.get()));
    EXPECT_EQ(host->log.back(), "rating 3");

    NSMenuItem *hide = menu->itemAtIndex(4);
    EXPECT_TRUE(master->validateMenuItem(hide));
    EXPECT_EQ(hide->title()->UTF8String(), "Hide Photo");
    choose(menu, 4);  // hide: the container moves on to the next photo
    EXPECT_TRUE(photos[0]->isUserHidden());
    EXPECT_EQ(photoAt(0), photos[1]);
    EXPECT_TRUE(master->validateMenuItem(hide));
    EXPECT_STREQ(hide->action().name(), "hideUserHiddenPhotos:") << "the shown photo is not hidden";
    master->showUserHiddenPhotos(nullptr);  // showing a shown photo changes nothing
    EXPECT_EQ(photoAt(0), photos[1]);
}

TEST_F(EditContextMenuTest, WithoutAControllerTheViewHasNoMenuAndItsCommandsDoNothing) {
    openWithMenu(1);
    master->setEditMgr(nullptr);
    auto right = NSEvent::mouseEventWithType(NSRightMouseDown, NSMakePoint(5, 5), 0, 0, 0, nullptr, 0, 1, 1);
    EXPECT_EQ(master->menuForEvent(right.get()), nullptr);
    auto item = makeRef<NSMenuItem>("r"_ns, SEL("rotateImage:"), ""_ns);
    item->setTag(90);
    EXPECT_FALSE(master->validateMenuItem(item.get()));
    for (const char *action : {"rotateImage:", "printDocument:", "revertImage:", "applyRankingToSelection:",
                               "trashAction:", "addSelectedPhotosToShelf:", "hideUserHiddenPhotos:",
                               "openStackAction:", "closeStackAction:"})
        master->performSelector(SEL(action), id(item.get()));
    EXPECT_TRUE(host->log.empty());
}

}  // namespace
}  // namespace editmode_test
