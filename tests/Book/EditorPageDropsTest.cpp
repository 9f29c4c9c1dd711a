// Drops onto a page view, through the virtual screen's drag session: a photo
// of the unplaced photos (the project's scrap page, as the photo shelf makes
// it) dragged into an empty frame moves there, into a full frame the two
// photos swap, and one undo step gives both pages back; files dropped from
// another program are refused. The page view sits at (100, 50) of a window
// at the screen's origin, one point a page point, so a page point (x, y) is
// the screen point (x + 100, y + 50).
#include "Book/Editor/KRBookController.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Editor/Views/KRPageView.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"
#include "model/KRPhotoInfo.h"

#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSDragging.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSPasteboard.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Graphics/NSImage.h"
#include "tests/Book/EditorTestSupport.h"
#include "tests/Browser/FakeArchiveHost.h"
#include "tests/Book/BookElementFakes.h"
#include "tests/fixtures/model/FakeLibraryStore.h"
#include "model/KRImage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The shelf's stand-in as the source of a drag of photo keys.
class KeysSource : public NSView, public NSDraggingSource {
public:
    explicit KeysSource(NSRect frame) : NSView(frame) {}
    NSDragOperation draggingSourceOperationMaskForLocal(bool) override {
        return static_cast<NSDragOperation>(NSDragOperationMove | NSDragOperationCopy);
    }
};

Ref<KRImageElement> frameAt(NSPoint at, KRPhotoInfo *photo) {
    auto e = makeRef<KRImageElement>();
    e->setLocation(at);
    e->setSize(NSMakeSize(100, 80));
    if (photo) e->setPhotoInfo(photo);
    return e;
}

KRPhotoInfo *photoOf(KRPageElement *e) {
    KRPageElement *hole = e ? e->holeElement() : nullptr;
    return hole ? KRPhotoInfoFromObject(hole->photoInfo()) : nullptr;
}

class EditorPageDropsTest : public ::testing::Test, protected booktest::PageViewStage {
protected:
    void SetUp() override {
        // Two photos of a library, so that undo finds them again by key.
        const std::string folder = book_test::scratchFolder() + "/page-drops";
        std::filesystem::create_directories(folder);
        mStore = makeRef<fixtures::FakeLibraryStore>(folder);
        for (uint32_t i = 0; i < 2; ++i) mPhotos[i] = addPhoto(i + 1);
        // An empty frame at (20, 30) and a full one (the second photo) at (220, 30).
        openPageView("krt-pagedrops", mMain, {{frameAt({20, 30}, nullptr), frameAt({220, 30}, mPhotos[1])}}, 0,
                     NSMakePoint(100, 50));
        mBook->setDB(mStore.get());
        // The shelf's holder of the first photo on the unplaced photos.
        mHolder = frameAt({0, 0}, mPhotos[0]);
        mBook->scrapAreaPage()->addElement(mHolder, false);
    }
    void TearDown() override {
        closePageView();
        mHolder = nullptr;
        endSession();
        mStore = nullptr;
    }
    KRPhotoInfo *addPhoto(uint32_t key) {
        auto *p = new KRPhotoInfo(mStore.get(), nullptr);
        mStore->beginWriteTransaction();
        p->setKey(key, false);
        SqPhotoInfoSetPrimaryKey(p->record(), key);
        p->setImage(kKRImageCurrent, new KRFileImage(), false, false);
        p->setImageSize(kKRImageCurrent, 300, 200, false);
        KRPhotoInfo::flushPendingChanges(p, false);
        mStore->endTransaction();
        mStore->adoptPhoto(p);
        return p;
    }
    KRPage *page() { return mBook->pageAtIndex(0); }
    KRPageElement *element(size_t i) { return page()->elements()[i].get(); }
    NSPoint screen(NSPoint pagePoint) { return NSMakePoint(pagePoint.x + 100, pagePoint.y + 50); }
    // The holder is dragged with a board of the type over the page points and let go over the last.
    void dragHolderOver(const std::vector<NSPoint> &points, const NSStringConstant &type = NSStringConstant{"KeyMgrPboardType"}) {
        mBook->setDragSource(mHolder.get());
        auto source = makeRef<KeysSource>(NSMakeRect(0, 360, 40, 40));
        mWindow->contentView()->addSubview(source);
        auto board = NSPasteboard::pasteboardWithUniqueName();
        board->declareTypes(NSArray::arrayWithObjects(id(type.str())), nullptr);
        board->setString("1"_ns, type.str());
        NSPoint last{};
        for (NSPoint p : points) mSession.screen->mouseMove(last = screen(p), true);
        mSession.screen->mouseUp(last);
        Ref<NSEvent> down = NSEvent::mouseEventWithType(NSLeftMouseDown, NSMakePoint(20, 380), 0, 0,
                                                        mWindow->windowNumber(), nullptr, 0, 1, 1);
        NSUndoManager::eventBegan();
        source->dragImage(NSImage::imageWithSize(NSMakeSize(10, 10)), NSMakePoint(20, 20), NSMakeSize(0, 0), down.get(),
                          board, source.get(), false);
        NSUndoManager::eventEnded();
        source->removeFromSuperview();
    }
    std::string undoName() {
        NSUndoManager *undo = mEditor->bookUndoManager();
        return undo && undo->canUndo() ? undo->undoActionName()->UTF8String() : "";
    }

    pvtest::FakeArchiveHost mMain;
    Ref<fixtures::FakeLibraryStore> mStore;
    KRPhotoInfo *mPhotos[2]{};
    Ref<KRImageElement> mHolder;
};

// Into the empty frame: the photo moves, its emptied holder leaves the
// unplaced photos, and one undo step puts both pages back.
TEST_F(EditorPageDropsTest, AShelfPhotoMovesIntoAnEmptyFrameAndOneUndoRestoresBothPages)
{
    dragHolderOver({{60, 60}, {70, 70}});
    EXPECT_EQ(photoOf(element(0)), mPhotos[0]);
    EXPECT_EQ(photoOf(element(1)), mPhotos[1]);
    EXPECT_TRUE(mBook->scrapAreaPage()->elements().empty()) << "the emptied holder leaves the unplaced photos";
    EXPECT_EQ(mBook->dragSourceElement(), nullptr);
    EXPECT_EQ(mBook->dropTargetElement(), nullptr);
    EXPECT_EQ(undoName(), "Move Photo");

    mEditor->bookUndoManager()->undo();
    EXPECT_EQ(photoOf(element(0)), nullptr);
    EXPECT_EQ(photoOf(element(1)), mPhotos[1]);
    ASSERT_EQ(mBook->scrapAreaPage()->elements().size(), 1u);
    EXPECT_EQ(photoOf(mBook->scrapAreaPage()->elements()[0].get()), mPhotos[0]);
    EXPECT_FALSE(mEditor->bookUndoManager()->canUndo()) << "both pages were one step";
}

// Into the full frame: the photos swap and the holder stays with the other one.
TEST_F(EditorPageDropsTest, AShelfPhotoSwapsWithAFullFrame)
{
    dragHolderOver({{260, 60}, {270, 70}});
    EXPECT_EQ(photoOf(element(1)), mPhotos[0]);
    EXPECT_EQ(photoOf(element(0)), nullptr);
    ASSERT_EQ(mBook->scrapAreaPage()->elements().size(), 1u);
    EXPECT_EQ(photoOf(mBook->scrapAreaPage()->elements()[0].get()), mPhotos[1]);
    EXPECT_EQ(undoName(), "Swap Photo");
    mEditor->bookUndoManager()->undo();
    EXPECT_EQ(photoOf(element(1)), mPhotos[1]);
    EXPECT_EQ(photoOf(mBook->scrapAreaPage()->elements()[0].get()), mPhotos[0]);
    EXPECT_FALSE(mEditor->bookUndoManager()->canUndo());
}

// Passing over a frame makes it the drop target; leaving the page clears it
// again, and a drag let go outside the window changes nothing.
TEST_F(EditorPageDropsTest, LeavingThePageClearsTheDropTarget)
{
    mBook->setDragSource(mHolder.get());
    auto source = makeRef<KeysSource>(NSMakeRect(0, 360, 40, 40));
    mWindow->contentView()->addSubview(source);
    auto board = NSPasteboard::pasteboardWithUniqueName();
    board->declareTypes(NSArray::arrayWithObjects("KeyMgrPboardType"_ns), nullptr);
    board->setString("1"_ns, "KeyMgrPboardType"_ns);
    mSession.screen->mouseMove(screen({60, 60}), true);
    mSession.screen->mouseMove(screen({70, 70}), true);
    mSession.screen->mouseMove(NSMakePoint(700, 500), true);
    mSession.screen->mouseUp(NSMakePoint(700, 500));
    Ref<NSEvent> down = NSEvent::mouseEventWithType(NSLeftMouseDown, NSMakePoint(20, 380), 0, 0,
                                                    mWindow->windowNumber(), nullptr, 0, 1, 1);
    source->dragImage(NSImage::imageWithSize(NSMakeSize(10, 10)), NSMakePoint(20, 20), NSMakeSize(0, 0), down.get(),
                      board, source.get(), false);
    source->removeFromSuperview();
    EXPECT_EQ(mBook->dropTargetElement(), nullptr);
    EXPECT_EQ(photoOf(element(0)), nullptr);
    EXPECT_EQ(mBook->scrapAreaPage()->elements().size(), 1u);
    EXPECT_FALSE(mEditor->bookUndoManager()->canUndo());
}

// Files dragged in from another program have no source inside this one and
// are refused on entering the page: the page stays as it was.
TEST_F(EditorPageDropsTest, FilesFromAnotherProgramAreRefused)
{
    auto paths = NSArray::arrayWithObject("/nowhere/wide.jpg"_ns);
    EXPECT_EQ(KRDropFiles(mWindow.get(), NSMakePoint(130, 90), paths), NSDragOperationNone);
    EXPECT_EQ(page()->elements().size(), 2u);
    EXPECT_FALSE(mEditor->bookUndoManager()->canUndo());
}

// The drop highlight: the element's rectangle in view points grown by one
// point, turned with the element about its centre, made whole. By hand, for
// (20, 30, 100, 80) at the view's origin: (19, 29, 102, 82); turned by 90
// degrees about (70, 70): (29, 19, 82, 102).
TEST_F(EditorPageDropsTest, TheHighlightCoversTheTurnedElement)
{
    KRPageElement *e = element(0);
    EXPECT_EQ(mView->highlightRectForElement(e), NSMakeRect(19, 29, 102, 82));
    e->setRotation(90);
    EXPECT_EQ(mView->highlightRectForElement(e), NSMakeRect(29, 19, 82, 102));
}

}  // namespace
