// The editor's photo shelf: one record per album photo in album order with
// its placement count (the photos no page holds are the ones without a
// check mark), rebuilt when placements or page contents change, a selected
// photo kept across rebuilds, the thumbnails drawn at the cells' rects on the
// virtual screen, ranges of the selection, and the delete command taking the
// selected photos out of the album in one undo step. The editor's layout
// gives each shelf kind its own photo shelf.
#include "BookProjectSupport.h"
#include "tests/Album/AlbumSampleLibrary.h"
#include "EditorTestSupport.h"
#include "tests/fixtures/CommandOutput.h"

#include "Album/Album.h"
#include "Book/Editor/KRBookController.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Editor/Views/KRUnplacedPhotoView.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"
#include "Key/KeyMgr.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRSelectionList.h"

#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSPasteboard.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSTabView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSArchiver.h"
#include "tests/Browser/FakeArchiveHost.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "tests/fixtures/VirtualScreenSession.h"
#include "ui/controls/Scrollers.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using RGB = std::array<int, 3>;

class EditorPhotoShelfTest : public book_test::ProjectOnLibrary {
protected:
    void SetUp() override {
        ASSERT_TRUE(mSession.begin("krt-photoshelf", NSMakeSize(1024, 768)));
        openLibrary("editor-photo-shelf");
        // Album order: landscape, portrait, landscape, square, portrait.
        const float sizes[5][2] = {{120, 90}, {90, 120}, {120, 90}, {100, 100}, {90, 120}};
        for (uint32_t k = 1; k <= 5; ++k) photos.push_back(photo(k, sizes[k - 1][0], sizes[k - 1][1]));
        // A page holding photos 2 and 4, and an empty frame.
        auto a = makeRef<KRImageElement>(), b = makeRef<KRImageElement>();
        empty = makeRef<KRImageElement>();
        book->addPage(KRPage::initWithBook(book.get(), {a, b, empty}));
        a->fillHole(KRPhotoInfoObject(photos[1]));
        b->fillHole(KRPhotoInfoObject(photos[3]));
        owner = makeRef<BookAlbum>();
        owner->setBook(book.get());
        book->setAlbum(owner.get());
        owner->addWithArray({1, 2, 3, 4, 5});

        auto defaults = NSUserDefaults::standardUserDefaults();
        defaults->setBool(true, "ImageBorder"_ns);
        defaults->setBool(false, "ImageDropShadow"_ns);
        mWindow = makeRef<NSWindow>(NSMakeRect(0, 0, 600, 200), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
        mWindow->setReleasedWhenClosed(false);
        mView = makeRef<KRBookView>(NSMakeRect(0, 100, 600, 100));
        mWindow->contentView()->addSubview(mView);
        editor = makeRef<KRBookController>();
        editor->setInstalledBookView(mView.get());
        editor->setBook(book.get());
        editor->setCurrentPage(book->pageAtIndex(0), true, false);
        shelf = makeRef<KRUnplacedPhotoView>(NSMakeRect(0, 0, 600, 100));
        shelf->setBackgroundColor(NSColor::colorWithCalibratedRed(0, 0, 1, 1));
        shelf->setUsesCustomBackgroundColor(true);
        shelf->UpdatePreferences(nullptr);
        mWindow->contentView()->addSubview(shelf);
        shelf->setBookController(editor.get());
        editor->setUnplacedPhotosView(shelf.get());
        shelf->setBookAlbum(owner.get());
        mWindow->makeKeyAndOrderFront(nullptr);
    }
    void TearDown() override {
        shelf = nullptr;
        editor = nullptr;
        mView = nullptr;
        if (mWindow) mWindow->close();
        mWindow = nullptr;
        owner->prepareForRelease();
        owner = nullptr;
        mSession.finish(std::make_unique<KRVirtualScreen>());
    }
    KRPhotoInfo *photo(uint32_t key, float w, float h) {
        KRPhotoInfo *p = addPhoto(key, w * 10, h * 10);
        store->beginWriteTransaction();
        auto name = NSString::stringWithFormat("thumb%u.jpg"_ns, unsigned(key));
        p->setImage(kKRImageThumbnail, new KRFileImage(KRFileInfo(store->root(), name, kKRFormatJPEG)), false, false);
        p->setImageSize(kKRImageThumbnail, w, h, false);
        KRPhotoInfo::flushPendingChanges(p, false);
        store->endTransaction();
        return p;
    }
    // The shelf's photos by key and their placement counts.
    std::vector<Key> shownKeys() {
        std::vector<Key> out;
        for (long i = 0; i < shelf->count(); ++i) out.push_back(shelf->_thumbAtIndex(i)->photo->key());
        return out;
    }
    std::vector<int> placedCounts() {
        std::vector<int> out;
        for (long i = 0; i < shelf->count(); ++i) out.push_back(shelf->_thumbAtIndex(i)->placedCount);
        return out;
    }
    std::vector<Key> unplacedKeys() {
        std::vector<Key> out;
        for (long i = 0; i < shelf->count(); ++i)
            if (shelf->_thumbAtIndex(i)->placedCount == 0) out.push_back(shelf->_thumbAtIndex(i)->photo->key());
        return out;
    }
    // The shelf's pixel at a point of its own (y down); the window is 200 high, the shelf at its bottom.
    RGB pixel(int x, int y) {
        booktest::Pixel p = booktest::windowPixel(mWindow.get(), x, 99 - y);
        return {p.r, p.g, p.b};
    }
    NSUndoManager *undo() { return mWindow->undoManager(); }

    fixtures::VirtualScreenSession mSession;
    std::vector<KRPhotoInfo *> photos;
    Ref<KRImageElement> empty;
    Ref<BookAlbum> owner;
    Ref<NSWindow> mWindow;
    Ref<KRBookView> mView;
    Ref<KRBookController> editor;
    Ref<KRUnplacedPhotoView> shelf;
};

}  // namespace

// Five photos, two of them placed: all five in album order, the three
// without a placement are the unplaced ones.
TEST_F(EditorPhotoShelfTest, TheShelfListsTheAlbumInOrderWithItsPlacements)
{
    EXPECT_EQ(shownKeys(), (std::vector<Key>{1, 2, 3, 4, 5}));
    EXPECT_EQ(placedCounts(), (std::vector<int>{0, 1, 0, 1, 0}));
    EXPECT_EQ(unplacedKeys(), (std::vector<Key>{1, 3, 5}));
    EXPECT_EQ(book->unplacedPhotoCount(), 3u);
    // Without an album the shelf is empty.
    shelf->setBookAlbum(nullptr);
    EXPECT_EQ(shelf->count(), 0);
}

// Placing a photo reaches the shelf through the album's placement message
// and through any page's content message, with no rebuild asked for.
TEST_F(EditorPhotoShelfTest, PlacingAPhotoTakesItOffTheUnplacedOnes)
{
    empty->fillHole(KRPhotoInfoObject(photos[0]));
    owner->addPhotoToPlacedList(photos[0]);
    EXPECT_EQ(unplacedKeys(), (std::vector<Key>{3, 5}));
    EXPECT_EQ(placedCounts(), (std::vector<int>{1, 1, 0, 1, 0}));

    // The counts read anew from the pages after any page says it changed.
    owner->clearPlacedPhotoCache();
    empty->createHole();
    empty->fillHole(KRPhotoInfoObject(photos[4]));
    NSNotificationCenter::defaultCenter()->postNotificationName(BookPageContentsChanged, book->pageAtIndex(0));
    EXPECT_EQ(unplacedKeys(), (std::vector<Key>{1, 3}));

    // Another album's placements leave the shelf alone.
    auto other = makeRef<BookAlbum>();
    other->addPhotoToPlacedList(photos[2]);
    EXPECT_EQ(unplacedKeys(), (std::vector<Key>{1, 3}));
    other->prepareForRelease();
}

// A change of the unplaced photos (the scrap page) brings the hidden photo
// shelf up when the project asks for that; other pages' changes and a
// project that does not ask leave it hidden.
TEST_F(EditorPhotoShelfTest, AChangeOfTheUnplacedPhotosBringsTheirShelfUp)
{
    editor->viewWasInstalled();  // the editor observes the project while its view is installed
    const auto post = [](NSObject *object) {
        NSNotificationCenter::defaultCenter()->postNotificationName("BookScrapContentsChanged"_ns, id(object));
    };
    struct Case {
        bool asks, scrapPage;
        bool shown;
    } cases[] = {{true, false, false}, {false, true, false}, {true, true, true}};
    for (const Case &c : cases) {
        shelf->setHidden(true);
        book->setSwitchToUnplacedIfModified(c.asks);
        post(c.scrapPage ? static_cast<NSObject *>(book->scrapAreaPage()) : book->pageAtIndex(0));
        EXPECT_EQ(!shelf->isHidden(), c.shown) << c.asks << c.scrapPage;
    }
    EXPECT_FALSE(book->thumbViewShowing());
    editor->viewWasRemoved();
}

// The main window's status line counts the album's visible photos (the
// tests' locale groups no digits) and the photos of the frames selected on
// the current page; the form for none has no count.
TEST_F(EditorPhotoShelfTest, TheStatusLineCountsTheAlbumAndTheSelectedPhotos)
{
    struct CountedAlbum : BookAlbum {
        int32_t visibleCount(int32_t) override { return visible; }
        int32_t visible = 0;
    };
    auto counted = makeRef<CountedAlbum>();
    struct Host : pvtest::FakeArchiveHost {
        Album *currentAlbum() override { return album; }
        Album *album = nullptr;
    } host;
    host.album = counted.get();
    editor->setController(&host);
    KRPage *page = book->pageAtIndex(0);
    const auto status = [&] {
        editor->clearSelection(false);
        Ref<NSString> s = editor->updateStatus();
        return std::string(s ? s->UTF8String() : "(nil)");
    };
    struct Case {
        int32_t visible;
        size_t selectedFrames;  // the first frames of the page, the third one empty
        const char *status;
    } cases[] = {{5, 0, "5 photos"},           {5, 1, "5 photos, 1 selected"}, {1234, 3, "1234 photos, 2 selected"},
                 {1, 0, "1 photo"},            {0, 0, "No photos"},           {0, 2, "No photos, 2 selected"}};
    for (const Case &c : cases) {
        counted->visible = c.visible;
        page->clearSelection();
        for (size_t i = 0; i < c.selectedFrames; ++i) page->addToSelection(page->elements()[i]);
        EXPECT_EQ(status(), c.status) << c.visible << " " << c.selectedFrames;
    }
    editor->setController(nullptr);
    EXPECT_EQ(status(), "") << "without a window there is no album";
    counted->prepareForRelease();
}

// Cells of 2 x 10 plus each thumb's length, thumbs of 100 - 29 = 71 fitted
// in a square (landscape 71 x floor(71 / 1.3333) = 53, portrait 53 x 71,
// square 71 x 71), centred in their cell and floored.
TEST_F(EditorPhotoShelfTest, ThumbnailsAreDrawnAtTheirCellsRects)
{
    EXPECT_EQ(shelf->thumbSize(), 71);
    const struct {
        NSRect frame, picture;
    } rows[] = {
        {{{0, 0}, {91, 100}}, {{10, 23}, {71, 53}}},     // (100 - 53) / 2 = 23.5
        {{{91, 0}, {73, 100}}, {{101, 14}, {53, 71}}},   // (100 - 71) / 2 = 14.5
        {{{164, 0}, {91, 100}}, {{174, 23}, {71, 53}}},
        {{{255, 0}, {91, 100}}, {{265, 14}, {71, 71}}},
        {{{346, 0}, {73, 100}}, {{356, 14}, {53, 71}}},
    };
    for (long i = 0; i < 5; ++i)
        EXPECT_EQ(NSStringFromRect(shelf->_thumbAtIndex(i)->frame)->UTF8String(),
                  std::string(NSStringFromRect(rows[i].frame)->UTF8String())) << i;
    // Drawing on the virtual screen: the grey border one point outside each
    // picture, the blue background in the gaps.
    EXPECT_EQ(pixel(5, 50), (RGB{0, 0, 255}));
    for (long i = 0; i < 5; ++i) {
        const NSRect p = rows[i].picture;
        const int midY = int(p.origin.y + p.size.height / 2);
        EXPECT_EQ(pixel(int(p.origin.x) - 1, midY), (RGB{84, 84, 84})) << i;
        EXPECT_EQ(pixel(int(p.origin.x) - 3, midY), (RGB{0, 0, 255})) << i;
        EXPECT_EQ(pixel(int(p.origin.x + p.size.width / 2), int(p.origin.y) - 1), (RGB{84, 84, 84})) << i;
        EXPECT_EQ(NSStringFromRect(shelf->_thumbAtIndex(i)->imageRect)->UTF8String(),
                  std::string(NSStringFromRect(p)->UTF8String())) << i;
    }
    // The placed photo 2 carries the check mark's shade along its bottom 15
    // rows (70 to 84 of its picture, 14 to 85), the shade art's row r at y
    // 70 + r: its grey g and alpha a as ImageMagick reads the built art, over
    // the blue background, are g x a and g x a + 255 x (1 - a) (for the
    // built art's row 10, grey 58 at alpha 128: 29, 29, 156). The mark
    // itself, white inside a clear edge, stands 2 points in from the
    // picture's right: 101 + 53 - 2 - 11 = 141 to 152. The unplaced photo 1
    // shows the background there.
    const auto shaded = [](int row) {
        std::istringstream read(krtest::commandOutput(
            "convert '" KR_SOURCE_DIR "/resources/book_placedcheck_fill.png' -format '%[fx:int(255*p{0," +
            std::to_string(row) + "}.r+0.5)] %[fx:p{0," + std::to_string(row) + "}.a]' info:"));
        double grey = -1, alpha = -1;
        read >> grey >> alpha;
        EXPECT_GT(alpha, 0) << row;
        const int over = int(std::lround(grey * alpha));
        return RGB{over, over, int(std::lround(grey * alpha + 255 * (1 - alpha)))};
    };
    const auto near = [](RGB a, RGB b) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(a[i] - b[i]) > 1) return false;
        return true;
    };
    for (int row : {0, 10, 14}) {
        const RGB got = pixel(127, 70 + row), expected = shaded(row);
        EXPECT_TRUE(near(got, expected)) << "row " << row << ": " << got[0] << " " << got[1] << " " << got[2]
                                         << ", expected " << expected[0] << " " << expected[1] << " " << expected[2];
    }
    EXPECT_EQ(pixel(127, 69), (RGB{0, 0, 255})) << "above the shade";
    EXPECT_EQ(pixel(147, 80), (RGB{255, 255, 255})) << "the check mark";
    EXPECT_EQ(pixel(45, 70), (RGB{0, 0, 255}));
}

TEST_F(EditorPhotoShelfTest, ARangeSelectsAndAnIndexOutsideSelectsNothing)
{
    const struct {
        long a, b;
        bool changed;
        std::vector<long> selected;
    } rows[] = {
        {3, 1, true, {1, 2, 3}},   // either order
        {1, 3, false, {1, 2, 3}},  // the same range again
        {2, 4, true, {2, 3, 4}},   // 1 loses its mark
        {-1, 2, false, {2, 3, 4}}, {0, 5, false, {2, 3, 4}},
        {0, 0, true, {0}},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(shelf->setSelectionFrom(r.a, r.b), r.changed) << r.a << " " << r.b;
        std::vector<long> marked;
        for (long i = 0; i < shelf->count(); ++i)
            if (shelf->getSelection(i)) marked.push_back(i);
        EXPECT_EQ(marked, r.selected) << r.a << " " << r.b;
    }
}

// A rebuild keeps only the first selected photo, wherever it went.
TEST_F(EditorPhotoShelfTest, ARebuildKeepsTheFirstSelectedPhotoOnly)
{
    shelf->setSelectionFrom(2, 3);
    owner->removeWithArray({1});
    shelf->resetCells();
    ASSERT_EQ(shownKeys(), (std::vector<Key>{2, 3, 4, 5}));
    EXPECT_TRUE(shelf->getSelection(1));  // photo 3
    EXPECT_FALSE(shelf->getSelection(2));
    EXPECT_EQ(shelf->getFirstSelection(), 1);
    EXPECT_EQ(shelf->selectionAnchor(), 1);
    // Gone from the album: nothing stays selected.
    owner->removeWithArray({3});
    shelf->resetCells();
    EXPECT_EQ(shelf->countSelected(), 0);
}

// Delete with the shelf up: the selected photos leave the album and come
// back with one undo, added at the album's end; redo takes them out again.
TEST_F(EditorPhotoShelfTest, DeletingSelectedPhotosIsOneUndoStep)
{
    book->setThumbViewShowing(false);
    shelf->setSelectionFrom(1, 2);
    // The shelf's selection is the editor's when no frame is selected.
    std::unique_ptr<KRSelectionList, void (*)(KRSelectionList *)> chosen(editor->retrieveSelection(),
                                                                          KRSelectionListDelete);
    EXPECT_EQ(KRSelectionListCount(chosen.get()), 2);
    NSUndoManager::eventBegan();
    editor->trashAction(nullptr);
    NSUndoManager::eventEnded();
    EXPECT_EQ(owner->photoKeys(), (std::vector<Key>{1, 4, 5}));
    EXPECT_EQ(shownKeys(), (std::vector<Key>{1, 4, 5}));
    EXPECT_EQ(shelf->countSelected(), 0);
    EXPECT_EQ(book->pageAtIndex(0)->elements().size(), 3u) << "the page keeps its frames";
    ASSERT_TRUE(undo()->canUndo());
    EXPECT_EQ(std::string(undo()->undoActionName()->UTF8String()), "Delete Photo");
    undo()->undo();
    EXPECT_FALSE(undo()->canUndo());
    EXPECT_EQ(owner->photoKeys(), (std::vector<Key>{1, 4, 5, 2, 3}));
    EXPECT_EQ(shownKeys(), (std::vector<Key>{1, 4, 5, 2, 3}));
    undo()->redo();
    EXPECT_EQ(shownKeys(), (std::vector<Key>{1, 4, 5}));

    // The delete key of the shelf is the same command; nothing selected removes nothing.
    shelf->setSelectionFrom(0, 0);
    shelf->doDeleteKey();
    EXPECT_EQ(shownKeys(), (std::vector<Key>{4, 5}));
    shelf->doDeleteKey();
    EXPECT_EQ(shownKeys(), (std::vector<Key>{4, 5}));
}

// The editor rebuilds the shelf when it shows it or rebuilds its shelves,
// and a selection elsewhere clears the shelf's.
TEST_F(EditorPhotoShelfTest, TheEditorRebuildsAndClearsTheShelf)
{
    owner->removeWithArray({5});
    editor->rebuildShelfView(nullptr);
    EXPECT_EQ(shownKeys(), (std::vector<Key>{1, 2, 3, 4}));
    owner->removeWithArray({4});
    book->setThumbViewShowing(true);
    editor->showUnplacedPhotosView(nullptr);
    EXPECT_EQ(shownKeys(), (std::vector<Key>{1, 2, 3}));
    EXPECT_FALSE(book->thumbViewShowing());
    shelf->setSelectionFrom(0, 1);
    editor->clearUnplacedPhotosSelection();
    EXPECT_EQ(shelf->countSelected(), 0);
    EXPECT_EQ(shelf->count(), 3);
}

// Undoing a whole-project change hands the project's album to the shelf again.
TEST_F(EditorPhotoShelfTest, AProjectUndoGivesTheShelfItsAlbumAgain)
{
    editor->registerUndoForBookWithActionName("Change"_ns);
    shelf->setBookAlbum(nullptr);
    ASSERT_EQ(shelf->count(), 0);
    undo()->undo();
    EXPECT_EQ(shelf->bookAlbum(), owner.get());
    EXPECT_EQ(shownKeys(), (std::vector<Key>{1, 2, 3, 4, 5}));
}

// Layout requests, rotations and new thumbnails rebuild the shelf; a shelf
// too low for a thumbnail places empty cells of twice the gutter.
TEST_F(EditorPhotoShelfTest, LayoutRotationsAndNewThumbnailsRebuild)
{
    owner->removeWithArray({2});
    shelf->photoRotated(nullptr);
    EXPECT_EQ(shownKeys(), (std::vector<Key>{1, 3, 4, 5}));
    owner->removeWithArray({3});
    shelf->thumbChanged(nullptr);
    EXPECT_EQ(shownKeys(), (std::vector<Key>{1, 4, 5}));
    const struct {
        CGFloat height;
        float thumb;
        std::vector<CGFloat> x;  // cells' left edges
    } rows[] = {
        {100, 71, {0, 91, 182}},  // landscape 71 + 20, square 71 + 20, portrait 53 + 20
        {29, 0, {0, 20, 40}},
        {20, -9, {0, 20, 40}},
    };
    for (const auto &r : rows) {
        shelf->setFrame(NSMakeRect(0, 0, 600, r.height));
        shelf->layoutThumbs(true);
        EXPECT_EQ(shelf->thumbSize(), r.thumb) << r.height;
        std::vector<CGFloat> x;
        for (long i = 0; i < shelf->count(); ++i) x.push_back(shelf->_thumbAtIndex(i)->frame.origin.x);
        EXPECT_EQ(x, r.x) << r.height;
        EXPECT_EQ(shelf->_thumbAtIndex(2)->frame.size.height, r.height);
    }
}

// With the page strip up the delete command leaves the shelf's photos alone.
TEST_F(EditorPhotoShelfTest, WithTheStripUpDeleteLeavesTheAlbumAlone)
{
    book->setThumbViewShowing(true);
    shelf->setSelectionFrom(0, 1);
    editor->trashAction(nullptr);
    EXPECT_EQ(owner->photoKeys(), (std::vector<Key>{1, 2, 3, 4, 5}));
}

// A card project shows its shelf as placard while the shelf has photos or
// the project always shows it; the placard goes when neither holds, and other
// projects' placards are left alone.
TEST_F(EditorPhotoShelfTest, TheCardPlacardShowsWhileTheShelfHasPhotos)
{
    auto cards = makeRef<KRBookController>();
    cards->loadNib();
    book->setProductTypeCode(4);
    cards->setBook(book.get());
    cards->placeShelfForProductType(KRBookController::kCardProduct);
    KRUnplacedPhotoView *cardShelf = cards->cardPhotoShelf();
    ASSERT_TRUE(cardShelf && cards->showingPlacardView());
    ASSERT_EQ(cardShelf->count(), 0);
    const struct {
        std::vector<Key> album;
        bool always, shown;
    } rows[] = {
        {{}, false, false},
        {{1, 2}, false, true},
        {{1, 2}, false, true},  // already up: stays
        {{}, false, false},
        {{}, true, true},
        {{3}, true, true},
    };
    for (const auto &r : rows) {
        owner->removeWithArray(owner->photoKeys());
        owner->addWithArray(r.album);
        book->setAlwaysShowPlacard(r.always);
        cardShelf->setBookAlbum(owner.get());
        cardShelf->setHidden(true);
        cards->toggleCardPlacardVisible();
        EXPECT_EQ(cards->showingPlacardView(), r.shown) << r.album.size() << r.always;
        if (!r.shown) continue;
        EXPECT_EQ(cards->placardView(), cards->cardShelfParentView());
        EXPECT_FALSE(cardShelf->isHidden());
    }
    // Rebuilding the shelves brings the placard up to date too.
    owner->removeWithArray(owner->photoKeys());
    book->setAlwaysShowPlacard(false);
    cards->rebuildShelfView(nullptr);
    EXPECT_FALSE(cards->showingPlacardView());
    // A book's placard is not the card rule's business.
    book->setProductTypeCode(7);
    cards->placeShelfForProductType(KRBookController::kBookProduct);
    ASSERT_TRUE(cards->showingPlacardView());
    cards->toggleCardPlacardVisible();
    EXPECT_EQ(cards->placardView(), cards->shelfParentView());
    cardShelf->setBookAlbum(nullptr);
}

namespace {

class EditorShelfLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mSession.begin("krt-photoshelf-layout", NSMakeSize(1024, 768)));
        mController = makeRef<KRBookController>();
        mController->loadNib();
        mBook = KRBook::init();
        mBook->setProductTypeCode(7);
        mBook->addPage(KRPage::initWithDictionary(NSMutableDictionary::dictionary(), mBook.get()));
        mController->setBook(mBook.get());
    }
    void TearDown() override {
        mController = nullptr;
        mBook = nullptr;
        mSession.finish(std::make_unique<KRVirtualScreen>());
    }
    fixtures::VirtualScreenSession mSession;
    Ref<KRBookController> mController;
    Ref<KRBook> mBook;
};

}  // namespace

// Each shelf kind has its own photo shelf beside (or instead of) its page
// strip; switching shows one or the other.
TEST_F(EditorShelfLayoutTest, EachShelfKindShowsItsOwnPhotoShelf)
{
    const struct {
        int kind;
        KRUnplacedPhotoView *(KRBookController::*shelf)() const;
        bool vertical;
    } rows[] = {
        {KRBookController::kBookProduct, &KRBookController::horizontalPhotoShelf, false},
        {KRBookController::kCalendarProduct, &KRBookController::verticalPhotoShelf, true},
        {KRBookController::kCardProduct, &KRBookController::cardPhotoShelf, false},
        {KRBookController::kCutSheetProduct, &KRBookController::horizontalPhotoShelf, false},
    };
    for (const auto &r : rows) {
        mController->placeShelfForProductType(r.kind);
        KRUnplacedPhotoView *shelf = (mController.get()->*r.shelf)();
        ASSERT_TRUE(shelf) << r.kind;
        EXPECT_EQ(mController->activePhotoShelf(), shelf) << r.kind;
        EXPECT_EQ(shelf->isVertical(), r.vertical) << r.kind;
        EXPECT_EQ(shelf->bookController(), mController.get());
        // The shelf's own scroller steps it (a horizontal one) or is the strip's dark kind.
        NSScrollView *scroll = shelf->enclosingScrollView();
        ASSERT_TRUE(scroll);
        if (!r.vertical) {
            ASSERT_TRUE(scroll->horizontalScroller()) << r.kind;
            EXPECT_EQ(scroll->horizontalScroller()->target(), static_cast<NSObject *>(shelf)) << r.kind;
            EXPECT_TRUE(scroll->horizontalScroller()->action() == SEL("scrollAnimator:")) << r.kind;
        } else {
            ASSERT_TRUE(scroll->verticalScroller()) << r.kind;
            EXPECT_TRUE(dynamic_cast<SonvoScroller *>(scroll->verticalScroller())) << r.kind;
        }
        NSTabView *tabs = mController->activeShelfTabView();
        // Cards have no page strip, so no tabs either.
        EXPECT_EQ(tabs == nullptr, r.kind == KRBookController::kCardProduct) << r.kind;
        mController->_showUnplacedPhotosView(false);
        EXPECT_FALSE(shelf->isHidden()) << r.kind;
        EXPECT_EQ(mController->shelfView(), shelf) << r.kind;
        if (tabs) {
            EXPECT_EQ(tabs->indexOfTabViewItem(tabs->selectedTabViewItem()), 1) << r.kind;
            EXPECT_EQ(shelf->enclosingScrollView()->superview(), tabs) << r.kind;
            EXPECT_EQ(mController->pageThumbView()->enclosingScrollView()->superview(), nullptr) << r.kind;
        }
        mController->_showPageThumbView(false);
        EXPECT_TRUE(shelf->isHidden()) << r.kind;
        if (tabs) {
            EXPECT_EQ(tabs->indexOfTabViewItem(tabs->selectedTabViewItem()), 0) << r.kind;
            EXPECT_EQ(mController->pageThumbView()->enclosingScrollView()->superview(), tabs) << r.kind;
        }
    }
}

namespace {

// Clicks and drags injected on the virtual screen.
class EditorPhotoShelfEventsTest : public EditorPhotoShelfTest {
protected:
    // The screen point of a point of the shelf (y down).
    NSPoint screenPoint(NSPoint p) {
        const NSPoint base = shelf->convertPoint(p, nullptr);
        const NSRect f = mWindow->frame();
        return NSMakePoint(f.origin.x + base.x, f.origin.y + base.y);
    }
    NSPoint centreOfThumb(long i) {
        const NSRect r = shelf->_thumbAtIndex(i)->frame;
        return screenPoint(NSMakePoint(r.origin.x + r.size.width / 2, 50));
    }
    void clickAt(NSPoint screen, unsigned long modifiers = 0) {
        mSession.screen->mouseDown(screen, modifiers);
        mSession.screen->mouseUp(screen, modifiers);
        KRVirtualScreen::drain();
    }
    std::vector<long> selected() {
        std::vector<long> out;
        for (long i = 0; i < shelf->count(); ++i)
            if (shelf->getSelection(i)) out.push_back(i);
        return out;
    }
};

}  // namespace

TEST_F(EditorPhotoShelfEventsTest, ClicksSelectAPhotoOrARangeFromTheAnchor)
{
    const struct {
        long thumb;  // -1: the empty end of the shelf
        bool shift;
        std::vector<long> selected;
    } rows[] = {
        {3, true, {3}},          // shift without an anchor: the clicked photo
        {1, true, {1, 2, 3}},    // a range back to the anchor
        {2, false, {1, 2, 3}},   // an already selected photo keeps the selection
        {4, false, {4}},
        {0, true, {0, 1, 2, 3, 4}},
        {-1, false, {}},
    };
    for (const auto &r : rows) {
        const NSPoint at = r.thumb < 0 ? screenPoint(NSMakePoint(550, 50)) : centreOfThumb(r.thumb);
        clickAt(at, r.shift ? static_cast<unsigned long>(NSShiftKeyMask) : 0UL);
        EXPECT_EQ(selected(), r.selected) << r.thumb << (r.shift ? " shift" : "");
    }
    EXPECT_EQ(mWindow->firstResponder(), mView.get()) << "the keys go back to the book view";
}

// Moving two points after the click drags the clicked photo alone; dropped
// on another place of the shelf it reorders the album into manual order.
TEST_F(EditorPhotoShelfEventsTest, DraggingAPhotoAlongTheShelfReordersTheAlbum)
{
    shelf->setSelectionFrom(1, 2);
    const NSPoint from = centreOfThumb(0);
    const NSPoint to = screenPoint(NSMakePoint(300, 50));  // over photo 4's cell
    mSession.screen->mouseDown(from);
    mSession.screen->mouseMove(NSMakePoint(from.x + 2, from.y), true);
    mSession.screen->mouseMove(to, true);
    mSession.screen->mouseUp(to);
    KRVirtualScreen::drain();
    ASSERT_TRUE(book->dragSourceElement()) << "the drag carried a photo element";
    EXPECT_EQ(KRPhotoInfoFromObject(book->dragSourceElement()->photoInfo()), photos[0]);
    EXPECT_EQ(owner->sortOrder(), 0);
    // Photo 1 out, the pointer over the fourth of the other cells (2, 3, 4 | 5): it goes before 5.
    EXPECT_EQ(owner->photoKeys(), (std::vector<Key>{2, 3, 4, 1, 5}));
    EXPECT_EQ(shownKeys(), owner->photoKeys());
    EXPECT_FALSE(shelf->inDrag());
    // The board carried the shelf's own thumb type and the one clicked photo's key.
    auto board = NSPasteboard::pasteboardWithName(NSDragPboard);
    EXPECT_TRUE(board->availableTypeFromArray(NSArray::arrayWithObjects(id(ThumbPBoardType))));
    id archived = NSUnarchiver::unarchiveObjectWithData(board->dataForType(KRKeyMgrPboardType));
    auto *keys = kr_cast<KeyMgr>(archived.get());
    ASSERT_TRUE(keys);
    ASSERT_EQ(keys->count(), 1u);
    EXPECT_EQ(keys->keyAtIndex(0), 1u);
}

// A drag that ends where it began changes nothing.
TEST_F(EditorPhotoShelfEventsTest, AMoveShorterThanTwoPointsIsAClick)
{
    const NSPoint from = centreOfThumb(2);
    mSession.screen->mouseDown(from);
    mSession.screen->mouseMove(NSMakePoint(from.x + 1, from.y + 1), true);
    mSession.screen->mouseUp(from);
    KRVirtualScreen::drain();
    EXPECT_FALSE(book->dragSourceElement());
    EXPECT_EQ(selected(), (std::vector<long>{2}));
    EXPECT_EQ(owner->photoKeys(), (std::vector<Key>{1, 2, 3, 4, 5}));
}

namespace {
struct RecordingHost : pvtest::FakeArchiveHost {
    void editImageUsingPreference(const id &) override { ++edits; }
    void selectionChanged() override { ++selections; }
    int edits = 0, selections = 0;
};
}  // namespace

// A changed selection tells the main window; a double click edits the photos.
TEST_F(EditorPhotoShelfEventsTest, ADoubleClickEditsThePhotos)
{
    RecordingHost host;
    editor->setController(&host);
    clickAt(centreOfThumb(1));
    EXPECT_EQ(host.selections, 1);
    clickAt(centreOfThumb(1));  // already selected: no change
    EXPECT_EQ(host.selections, 1);
    EXPECT_EQ(host.edits, 0);
    const NSPoint at = centreOfThumb(1);
    mSession.screen->mouseDown(at, 0, 2);
    mSession.screen->mouseUp(at, 0, 2);
    KRVirtualScreen::drain();
    EXPECT_EQ(host.edits, 1);
    editor->setController(nullptr);
}

// A mouse-up another program took still ends the tracking.
TEST_F(EditorPhotoShelfEventsTest, ALostMouseUpEndsTheTracking)
{
    const NSPoint from = centreOfThumb(1);
    mSession.screen->mouseDown(from);
    mSession.screen->loseMouseUp();
    KRVirtualScreen::drain();
    EXPECT_EQ(selected(), (std::vector<long>{1}));
}

namespace {

// A page view's stand-in as the source of a drag of photo keys.
class KeysSource : public NSView, public NSDraggingSource {
public:
    explicit KeysSource(NSRect frame) : NSView(frame) {}
    NSDragOperation draggingSourceOperationMaskForLocal(bool) override {
        return static_cast<NSDragOperation>(NSDragOperationMove | NSDragOperationCopy);
    }
};

class EditorPhotoShelfDropTest : public EditorPhotoShelfEventsTest {
protected:
    // Drags a board of the given type from the source over the shelf's
    // points (y down) and lets go over the last one.
    void dragOnto(const NSStringConstant &type, const std::vector<NSPoint> &points) {
        auto source = makeRef<KeysSource>(NSMakeRect(0, 100, 100, 100));
        mWindow->contentView()->addSubview(source);
        auto board = NSPasteboard::pasteboardWithUniqueName();
        board->declareTypes(NSArray::arrayWithObjects(id(type.str())), nullptr);
        board->setString("2"_ns, type.str());
        NSPoint last{};
        for (NSPoint p : points) mSession.screen->mouseMove(last = screenPoint(p), true);
        mSession.screen->mouseUp(last);
        Ref<NSEvent> down = NSEvent::mouseEventWithType(NSLeftMouseDown, NSMakePoint(50, 150), 0, 0,
                                                        mWindow->windowNumber(), nullptr, 0, 1, 1);
        Ref<NSImage> image = NSImage::imageWithSize(NSMakeSize(10, 10));
        source->dragImage(image, NSMakePoint(50, 50), NSMakeSize(0, 0), down.get(), board, source.get(), false);
        source->removeFromSuperview();
    }
};

}  // namespace

// A photo frame dragged off its page onto the shelf: refused on entering
// (its photo is on the shelf), taken by the later moves; the frame becomes
// empty, the shelf shows the photo without its placement, one undo puts the
// photo back into its frame.
TEST_F(EditorPhotoShelfDropTest, APhotoDraggedOffItsPageLeavesAnEmptyFrame)
{
    KRPage *page = book->pageAtIndex(0);
    KRPageElement *frame = page->elements()[0].get();
    book->setDragSource(frame);
    NSUndoManager::eventBegan();
    dragOnto(KRKeyMgrPboardType, {NSMakePoint(200, 50), NSMakePoint(210, 50)});
    NSUndoManager::eventEnded();
    EXPECT_EQ(KRPhotoInfoFromObject(frame->holeElement() ? frame->holeElement()->photoInfo() : nullptr), nullptr);
    EXPECT_EQ(shownKeys(), (std::vector<Key>{1, 2, 3, 4, 5})) << "the photo stays in the album";
    EXPECT_EQ(placedCounts(), (std::vector<int>{0, 0, 0, 1, 0}));
    ASSERT_TRUE(undo()->canUndo());
    EXPECT_EQ(std::string(undo()->undoActionName()->UTF8String()), "Delete Photo");
    undo()->undo();
    KRPageElement *back = book->pageAtIndex(0)->elements()[0].get();
    EXPECT_EQ(KRPhotoInfoFromObject(back->holeElement() ? back->holeElement()->photoInfo() : nullptr), photos[1]);
}

// A drag that carries neither photo keys nor the shelf's own thumbs is refused.
TEST_F(EditorPhotoShelfDropTest, OtherDragsAreRefused)
{
    KRPageElement *frame = book->pageAtIndex(0)->elements()[0].get();
    book->setDragSource(frame);
    dragOnto(NSStringPboardType, {NSMakePoint(200, 50), NSMakePoint(210, 50)});
    EXPECT_EQ(KRPhotoInfoFromObject(frame->holeElement()->photoInfo()), photos[1]);
    EXPECT_FALSE(undo()->canUndo());
    // The shelf's own thumb type from another source is refused too.
    dragOnto(ThumbPBoardType, {NSMakePoint(200, 50), NSMakePoint(210, 50)});
    EXPECT_EQ(owner->photoKeys(), (std::vector<Key>{1, 2, 3, 4, 5}));
}

namespace {

// The shelf over a converted sample library: the album's photos come from
// the library, which is also the database the shelf draws from.
class EditorPhotoShelfLibraryTest : public AlbumSampleLibraryTest {};

}  // namespace

TEST_F(EditorPhotoShelfLibraryTest, ThePhotosComeFromTheProjectsLibrary)
{
    openLibrary(3);
    ASSERT_EQ(photos.size(), 3u);
    Ref<KRBook> book = KRBook::init();
    book->setDB(db);
    book->addPage(KRPage::initWithBook(book.get(), {}));
    auto owner = makeRef<BookAlbum>();
    owner->setBook(book.get());
    book->setAlbum(owner.get());
    owner->addWithArray({photos[2], photos[0]});
    auto editor = makeRef<KRBookController>();
    editor->setBook(book.get());
    auto shelf = makeRef<KRUnplacedPhotoView>(NSMakeRect(0, 0, 400, 100));
    shelf->setBookController(editor.get());
    shelf->setBookAlbum(owner.get());
    EXPECT_EQ(shelf->getImageDB(), db);
    ASSERT_EQ(shelf->count(), 2);
    EXPECT_EQ(shelf->_thumbAtIndex(0)->photo->key(), photos[2]);
    EXPECT_EQ(shelf->_thumbAtIndex(1)->photo->key(), photos[0]);
    // Without a project there is no library to draw from.
    shelf->setBookController(nullptr);
    EXPECT_EQ(shelf->getImageDB(), nullptr);
    shelf->setBookAlbum(nullptr);
    owner->prepareForRelease();
}
