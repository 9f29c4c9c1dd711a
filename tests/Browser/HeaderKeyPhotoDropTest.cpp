// Key photos dropped on the event detail header and the web album header:
// one photo dragged from the library window's browser (a real drag on the
// virtual screen) becomes the key photo, with undo and redo; other drags
// are refused.
#include "tests/Browser/GridEventsTestSupport.h"

#include "Album/AlbumKinds.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "Browser/KRPhotoPasteboard.h"
#include "Browser/views/KRDetailHeaderView.h"
#include "Browser/views/KRNimboHeaderView.h"
#include "DB/OldArchiveRecords.h"
#include "model/KRRoll.h"
#include "SqDB/SqDB.h"
#include "Utils/StringUtil.h"

#include "platform/AppKit/NSPasteboard.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSUndoManager.h"

using namespace gridevents;

namespace {

// The library window as the headers see it: its browser is the grid.
class DropWindow : public RecordingController {
public:
    using RecordingController::RecordingController;
    ImportPhotoViewer *photoViewer() override { return browser; }
    NSWindow *documentWindow() override { return library; }
    PhotoViewer *browser = nullptr;
    NSWindow *library = nullptr;
};

class HeaderKeyPhotoDropTest : public GridEventsTest {
protected:
    void SetUp() override {
        GridEventsTest::SetUp();
        if (HasFatalFailure()) return;
        host = std::make_unique<DropWindow>(&log);
        host->browser = grid.get();
        host->library = window.get();
        ArchiveControllerSetApplication(host.get());
        layOut();
    }
    void TearDown() override {
        ArchiveControllerSetApplication(nullptr);
        GridEventsTest::TearDown();
        host.reset();
    }
    Ref<NSPasteboard> board(const std::vector<Key> &keys) {
        Ref<NSPasteboard> b = NSPasteboard::pasteboardWithUniqueName();
        Ref<DBKeyMgr> list = KeyMgr::keyMgr<DBKeyMgr>();
        list->setDB(db);
        for (Key k : keys) list->add(k);
        b->declareTypes(NSArray::arrayWithObject(id(KRKeyMgrPboardType.str())), nullptr);
        b->setData(NSArchiver::archivedDataWithRootObject(id(list)), KRKeyMgrPboardType.str());
        return b;
    }
    // Drags the board from the grid's corner, with `source` as the drag's
    // source, and drops it on the middle of `target`.
    void dropOn(NSView *target, const Ref<NSPasteboard> &b, NSObject *source) {
        Watchdog dog("a drop");
        const NSRect r = target->bounds();
        const NSPoint at = window->convertBaseToScreen(target->convertPointToView(NSMakePoint(NSMidX(r), NSMidY(r)), nullptr));
        screen->mouseMove(at, true);
        screen->mouseMove(at, true);
        screen->mouseUp(at);
        const NSPoint start = NSMakePoint(20, 20);
        Ref<NSEvent> down = NSEvent::mouseEventWithType(NSLeftMouseDown, grid->convertPointToView(start, nullptr), 0, 0,
                                                        window->windowNumber(), nullptr, 0, 1, 1);
        grid->dragImage(makeRef<NSImage>(), start, NSZeroSize, down.get(), b, source, false);
        KRVirtualScreen::drain();
    }
    uint32_t storedKeyPhoto(uint32_t event) {
        db->beginTransaction();
        KRRoll *roll = db->rollForKey(event);
        const uint32_t key = roll ? roll->storedKeyPhotoKey() : 0;
        db->endTransaction();
        return key;
    }
    std::string uidOf(Key photo) {
        db->beginTransaction();
        KRPhotoInfo *p = db->photoForKey(photo);
        std::string uid = p && p->uid() ? p->uid()->UTF8String() : "(none)";
        db->endTransaction();
        return uid;
    }
    std::unique_ptr<DropWindow> host;
};

std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : "(none)"; }

}  // namespace

// The sample library's photos 1-6 make event 13.
TEST_F(HeaderKeyPhotoDropTest, APhotoDroppedOnTheEventHeaderBecomesTheEventsKeyPhoto) {
    auto header = makeRef<KRDetailHeaderView>(NSMakeRect(0, 540, 1000, 60));
    window->contentView()->addSubview(header);
    db->beginWriteTransaction();
    Ref<Album> detail = Album::initWithDB(db, 999040, false);
    detail->addWithArray(std::vector<Key>{1, 2, 3, 4, 5, 6});
    db->endTransaction();
    header->setAlbum(detail.get());
    ASSERT_EQ(header->singleEventKey(), 13u);
    const uint32_t before = storedKeyPhoto(13);
    ASSERT_NE(before, 4u);

    dropOn(header.get(), board({4, 5}), grid.get());
    EXPECT_EQ(storedKeyPhoto(13), before) << "two photos are refused";
    dropOn(header.get(), board({4}), header.get());
    EXPECT_EQ(storedKeyPhoto(13), before) << "a drag from another view is refused";
    dropOn(header.get(), board({4}), nullptr);
    EXPECT_EQ(storedKeyPhoto(13), before) << "a drag from outside is refused";

    dropOn(header.get(), board({4}), grid.get());
    EXPECT_EQ(storedKeyPhoto(13), 4u);
    NSUndoManager *undo = window->undoManager();
    ASSERT_TRUE(undo && undo->canUndo());
    EXPECT_EQ(text(undo->undoActionName()), text(StringUtil::localizedString("MakeKeyPhotoMenuItem"_ns)));
    undo->undo();
    EXPECT_EQ(storedKeyPhoto(13), before);
    ASSERT_TRUE(undo->canRedo());
    undo->redo();
    EXPECT_EQ(storedKeyPhoto(13), 4u);

    // Several events: no single event takes a key photo.
    db->beginWriteTransaction();
    detail->addWithArray(std::vector<Key>{7, 8});
    db->endTransaction();
    header->tile();
    ASSERT_EQ(header->singleEventKey(), KRDetailHeaderView::kNoEvent);
    dropOn(header.get(), board({5}), grid.get());
    EXPECT_EQ(storedKeyPhoto(13), 4u);
    header->setAlbum(nullptr);
    header->removeFromSuperview();
}

TEST_F(HeaderKeyPhotoDropTest, AShownPhotoDroppedOnTheWebAlbumHeaderBecomesItsKeyPhoto) {
    db->beginWriteTransaction();
    Ref<PublishedAlbum> web = PublishedAlbum::initWithDB(db, 500009, false);
    db->endTransaction();
    ASSERT_TRUE(web && web->sqPublishedAlbum());
    auto header = makeRef<KRNimboHeaderView>(NSMakeRect(0, 540, 1000, 60));
    window->contentView()->addSubview(header);
    header->setAlbum(web.get());
    const std::string before = text(web->keyPhotoUID());

    db->beginWriteTransaction();
    db->photoForKey(5)->setUserHidden(true, false);
    db->endTransaction();
    dropOn(header.get(), board({5}), grid.get());
    EXPECT_EQ(text(web->keyPhotoUID()), before) << "a hidden photo is refused";
    dropOn(header.get(), board({2, 3}), grid.get());
    EXPECT_EQ(text(web->keyPhotoUID()), before) << "two photos are refused";
    dropOn(header.get(), board({2}), nullptr);
    EXPECT_EQ(text(web->keyPhotoUID()), before) << "a drag from outside is refused";
    dropOn(header.get(), board({999}), grid.get());
    EXPECT_EQ(text(web->keyPhotoUID()), before) << "a photo that does not exist";

    dropOn(header.get(), board({2}), grid.get());
    ASSERT_NE(uidOf(2), "(none)");
    EXPECT_EQ(text(web->keyPhotoUID()), uidOf(2));
    EXPECT_FALSE(header->hiliteKey()) << "the drop ends the highlight";
    NSUndoManager *undo = window->undoManager();
    ASSERT_TRUE(undo && undo->canUndo());
    undo->undo();
    EXPECT_EQ(text(web->keyPhotoUID()), before);
    undo->redo();
    EXPECT_EQ(text(web->keyPhotoUID()), uidOf(2));
    header->setAlbum(nullptr);
    header->removeFromSuperview();
}
