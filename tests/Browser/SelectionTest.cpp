// The grid's selection over a converted sample library of 12 photos in two
// events of 6 (events 13 and 14): shown with events, the cells are header
// 13, photos 1-6, header 14, photos 7-12 (indexes 0 to 13). Ranges and
// select-all skip what is not drawn; the selection goes into and out of
// selection lists; the window controller (or a detail window's) is told;
// proxies stand for cells; the accessibility answers.
#include "tests/Browser/PhotoViewerTestSupport.h"
#include "tests/Browser/SelectionTestSupport.h"

#include "tests/Album/AlbumSampleLibrary.h"

#include "Browser/grid/RenderCache.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "model/KRSelectionList.h"
#include "platform/AppKit/NSAccessibility.h"

#include <cmath>
#include <memory>

using namespace pvtest;

namespace {

// A detail window's controller: the grid reaches it by name.
class DetailControllerStub : public NSObject {
    KR_DECLARE_CLASS(DetailControllerStub, NSObject)
public:
    DetailControllerStub() = default;
    void selectionChanged() { ++changed; }
    void updateStatus() { ++status; }
    int changed = 0, status = 0;
};

KR_DEFINE_CLASS(DetailControllerStub, NSObject)
KR_METHODS(DetailControllerStub) {
    cls.addMethod("selectionChanged", &DetailControllerStub::selectionChanged);
    cls.addMethod("updateStatus", &DetailControllerStub::updateStatus);
}

class SelectionTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        openLibrary(12);
        if (HasFatalFailure()) return;
        view = std::make_unique<GridInScroll>(1000, 600);
        grid = view->grid.get();
        db->beginWriteTransaction();
        album = Album::initWithDB(db, 500001, false);
        album->addWithArray(photos);
        album->sortBy(1, 0, 1, false);
        album->setShowRolls(true);
        db->endTransaction();
        grid->mCurrentAlbum = album;
        grid->setIgnoreApplicationCurrentAlbum(true);
        grid->mThumbWidth = grid->mThumbHeight = 180;
        grid->mgViewState |= kPVAlignToGrid | kPVShowRolls;
        grid->setArchiveController(&controller);
        grid->resetAlbum();
        ASSERT_EQ(grid->cellCount(), 14u);
    }
    void TearDown() override {
        if (grid) grid->setArchiveController(nullptr);
        view.reset();
        album = nullptr;
        AlbumSampleLibraryTest::TearDown();
    }
    KRPhotoInfo *photo(Key key) { return db->photoForKey(key); }
    std::vector<uint32_t> selected() {
        std::vector<uint32_t> out;
        if (grid->currentSelection())
            for (uint32_t i : grid->currentSelection()->values()) out.push_back(i);
        return out;
    }
    // The selected bits agree with the set, cell by cell.
    void expectBitsMatchSet() {
        for (uint32_t i = 0; i < grid->cellCount(); ++i)
            EXPECT_EQ(bool(grid->msPhotos[i].state & kViewStateSelected), grid->currentSelection()->contains(i))
                << "cell " << i;
    }
    void changePhoto(Key key, const std::function<void(KRPhotoInfo *)> &change) {
        db->beginWriteTransaction();
        change(photo(key));
        db->endTransaction();
    }

    seltest::CountingController controller;
    std::unique_ptr<GridInScroll> view;
    PhotoViewer *grid = nullptr;
    Ref<Album> album;
};

using Cells = std::vector<uint32_t>;

}  // namespace

TEST_F(SelectionTest, NoSelectionUntilTheFirstClearingAndNoneAfterIt) {
    auto bare = makeRef<PhotoViewer>(NSMakeRect(0, 0, 100, 100));
    EXPECT_EQ(bare->currentSelection(), nullptr);
    EXPECT_FALSE(bare->hasSelection());
    EXPECT_EQ(bare->_selectionCount(), 0u);
    bare->clearSelection();
    ASSERT_NE(bare->currentSelection(), nullptr);
    EXPECT_FALSE(bare->hasSelection());
    EXPECT_EQ(bare->selectionAnchor(), kNoCell);
}

TEST_F(SelectionTest, SelectAllTakesEveryShownCellAndTellsTheWindowOnce) {
    grid->selectAll(nullptr);
    EXPECT_EQ(grid->_selectionCount(), 14u);
    EXPECT_TRUE(grid->hasSelection());
    expectBitsMatchSet();
    EXPECT_EQ(controller.selectionChangedCount, 1);
    grid->selectNone(nullptr);
    EXPECT_EQ(grid->_selectionCount(), 0u);
    EXPECT_FALSE(grid->hasSelection());
    expectBitsMatchSet();
    EXPECT_EQ(controller.selectionChangedCount, 2);
}

TEST_F(SelectionTest, TheMenuCommandsReachTheGridByName) {
    EXPECT_TRUE(grid->tryToPerform(SEL("selectAll:"), nullptr));
    EXPECT_EQ(grid->_selectionCount(), 14u);
    EXPECT_TRUE(grid->tryToPerform(SEL("selectNone:"), nullptr));
    EXPECT_FALSE(grid->hasSelection());
    EXPECT_EQ(controller.selectionChangedCount, 2);
    EXPECT_TRUE(grid->respondsToSelector(SEL("ourWindowResigningKey:")));
    EXPECT_TRUE(grid->respondsToSelector(SEL("_modifiersChanged:")));
}

TEST_F(SelectionTest, WithoutEventRowsNoHeaderIsSelected) {
    grid->mgViewState &= ~kPVShowRolls;
    grid->selectAll(nullptr);
    EXPECT_EQ(selected(), (Cells{1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13}));
}

TEST_F(SelectionTest, RangesSkipPhotosThatAreNotDrawn) {
    // Photo 2 hidden by the user, photo 4 made invisible, photo 5 already
    // imported (cells 2, 4, 5); photo 9 hidden in event 14 (cell 10).
    changePhoto(2, [](KRPhotoInfo *p) { p->setUserHidden(true, false); });
    changePhoto(4, [](KRPhotoInfo *p) { p->setVisible(false, false); });
    changePhoto(5, [](KRPhotoInfo *p) { p->setAlreadyImported(true, false); });
    changePhoto(9, [](KRPhotoInfo *p) { p->setUserHidden(true, false); });
    grid->selectAll(nullptr);
    EXPECT_EQ(selected(), (Cells{0, 1, 3, 6, 7, 8, 9, 11, 12, 13}));

    // The event that shows its hidden photos lets photo 9 in; shown imports let photo 5 in.
    db->beginWriteTransaction();
    db->rollForKey(14)->setShowHiddenPhotos(true);
    db->endTransaction();
    grid->mgViewState |= kPVShowImported;
    grid->selectAll(nullptr);
    EXPECT_EQ(selected(), (Cells{0, 1, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
    expectBitsMatchSet();
}

TEST_F(SelectionTest, ARangeTakesEitherOrderAddsAndTellsNobody) {
    grid->clearSelection();
    grid->selectFromIndex(4, 2, false);
    EXPECT_EQ(selected(), (Cells{2, 3, 4}));
    grid->selectFromIndex(9, 9, false);
    EXPECT_EQ(selected(), (Cells{2, 3, 4, 9}));
    expectBitsMatchSet();
    EXPECT_EQ(controller.selectionChangedCount, 0);
}

TEST_F(SelectionTest, IndexesOutsideTheCellsSelectNothingBeyondTheLastCell) {
    struct Case { uint32_t from, to; Cells expected; } cases[] = {
        {0xffffffffu, 0xffffffffu, {}},
        {0x80000000u, 0xffffffffu, {}},
        {14, 14, {}},
        {0x80000000u, 12, {12, 13}},
        {13, 0xffffffffu, {13}},
    };
    for (const Case &c : cases) {
        grid->clearSelection();
        grid->selectFromIndex(c.from, c.to, false);
        EXPECT_EQ(selected(), c.expected) << c.from << ".." << c.to;
    }
    // A set holding such indexes answers only its real cells.
    grid->clearSelection();
    grid->currentSelection()->add(3);
    grid->currentSelection()->add(0x80000000u);
    grid->currentSelection()->add(0xffffffffu);
    KRPhotoList *list = grid->selectedPhotos();
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->at(0)->key(), 3u);
    delete list;
    KRSelectionList *out = grid->retrieveSelection();
    EXPECT_EQ(out->count(), 1);
    KRSelectionListDelete(out);
    grid->clearSelection();
}

TEST_F(SelectionTest, ClearingDropsTheRenderingsOfSelectedPhotosAndDropMarks) {
    grid->createRenderCache();
    RenderCache *cache = grid->renderCache();
    auto store = [&](Key key) {
        CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
        CGContextRef ctx = CGBitmapContextCreate(nullptr, 2, 2, 8, 0, space, kCGImageAlphaPremultipliedFirst);
        cache->setImage(key, 0, CGBitmapContextCreateImage(ctx), 0);
        CGContextRelease(ctx);
        CGColorSpaceRelease(space);
    };
    for (Key k : {Key(1), Key(2), Key(3)}) store(k);
    grid->clearSelection();
    grid->selectFromIndex(1, 2, false);  // photos 1 and 2 change look: drawn again
    EXPECT_FALSE(cache->getImage(1, 0, nullptr, nullptr));
    EXPECT_FALSE(cache->getImage(2, 0, nullptr, nullptr));
    EXPECT_TRUE(cache->getImage(3, 0, nullptr, nullptr));
    store(1);
    grid->msPhotos[5].state |= kViewStateDropTarget;
    grid->clearSelection();
    EXPECT_FALSE(cache->getImage(1, 0, nullptr, nullptr));
    EXPECT_TRUE(cache->getImage(3, 0, nullptr, nullptr));
    EXPECT_FALSE(grid->msPhotos[5].state & kViewStateDropTarget);
    EXPECT_EQ(grid->selectionAnchor(), kNoCell);
    expectBitsMatchSet();
}

TEST_F(SelectionTest, InstallingTakesThePhotosOfTheListOnly) {
    grid->mCenterZoomIndex = grid->mCenterZoomLowIndex = 5;
    KRSelectionList *list = KRSelectionListNew();
    db->beginTransaction();
    list->insertSelectable(photo(9), false, -1);   // cell 10
    list->insertSelectable(db->rollForKey(13), false, -1);  // events are ignored
    list->insertSelectable(photo(3), false, -1);   // cell 3
    db->endTransaction();
    grid->installSelection(list);
    KRSelectionListDelete(list);
    EXPECT_EQ(selected(), (Cells{3, 10}));
    expectBitsMatchSet();
    EXPECT_EQ(grid->selectionAnchor(), 10u);  // the first photo of the list
    EXPECT_EQ(grid->centerZoomIndex(), kNoCell);
    EXPECT_EQ(grid->mCenterZoomLowIndex, kNoCell);
    EXPECT_EQ(controller.selectionChangedCount, 1);

    grid->installSelection(nullptr);
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(controller.selectionChangedCount, 2);
}

TEST_F(SelectionTest, InstallingScrollsTheUpperPhotoIntoViewWhenBothDoNotFit) {
    // Cell 6 (the second photo row) and cell 13 (the last row) are further
    // apart than the 600 points shown.
    const NSRect upper = view->image(6), lower = view->image(13);
    ASSERT_GE(upper.origin.x, 0);
    ASSERT_GT(NSMaxY(lower) - NSMinY(upper) + 48, 600);
    ASSERT_GT(NSMinY(upper) - 24, 0);
    ASSERT_GE(grid->frame().size.height - 600, NSMinY(upper) - 24);
    KRSelectionList *list = KRSelectionListNew();
    list->insertSelectable(photo(6), false, -1);
    list->insertSelectable(photo(12), false, -1);
    grid->installSelection(list);
    EXPECT_EQ(grid->visibleRect().origin.y, std::floor(NSMinY(upper) - 24));

    // Both in view: the view stays.
    grid->scrollPoint(NSMakePoint(0, 0));
    KRSelectionListRemoveAll(list);
    list->insertSelectable(photo(1), false, -1);
    list->insertSelectable(photo(2), false, -1);
    grid->installSelection(list);
    EXPECT_EQ(grid->visibleRect().origin.y, 0);
    KRSelectionListDelete(list);
}

TEST_F(SelectionTest, RetrievingGivesEventsAndPhotosInCellOrder) {
    grid->clearSelection();
    for (uint32_t i : {9u, 2u}) grid->selectFromIndex(i, i, false);
    grid->msPhotos[7].state |= kViewStateSelected;  // the header alone: a range would take its photos too
    grid->currentSelection()->add(7);
    KRSelectionList *list = grid->retrieveSelection();
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->selectableAtIndex(0)->selectableKind(), kKRSelectablePhoto);
    EXPECT_EQ(list->selectableAtIndex(0)->key(), 2u);
    EXPECT_EQ(list->selectableAtIndex(1)->selectableKind(), kKRSelectableEvent);
    EXPECT_EQ(list->selectableAtIndex(1)->key(), 14u);
    EXPECT_EQ(list->selectableAtIndex(2)->key(), 8u);
    KRSelectionListDelete(list);

    KRPhotoList *photos = grid->selectedPhotos();  // headers left out
    ASSERT_EQ(photos->count(), 2);
    EXPECT_EQ(photos->at(0)->key(), 2u);
    EXPECT_EQ(photos->at(1)->key(), 8u);
    delete photos;
}

TEST_F(SelectionTest, TheLastImportLeavesSelectedEventsOut) {
    db->beginWriteTransaction();
    Ref<Album> lastImport = Album::initWithDB(db, 999001, false);
    db->endTransaction();
    grid->clearSelection();
    grid->selectFromIndex(0, 1, false);  // the header takes its event's photos 1-6
    grid->mCurrentAlbum = lastImport;  // the cells stay as they are
    KRSelectionList *list = grid->retrieveSelection();
    ASSERT_EQ(list->count(), 6);
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(list->selectableAtIndex(i)->selectableKind(), kKRSelectablePhoto) << i;
        EXPECT_EQ(list->selectableAtIndex(i)->key(), uint32_t(i + 1));
    }
    KRSelectionListDelete(list);
    grid->mCurrentAlbum = album;
}

TEST_F(SelectionTest, ADetailWindowControllerIsToldInsteadOfTheWindow) {
    controller.updateStatusCount = 0;  // the grid's reset sent its own
    grid->callUpdateStatus();
    EXPECT_EQ(controller.updateStatusCount, 1);
    auto detail = makeRef<DetailControllerStub>();
    grid->setDetailWindowController(detail);
    grid->selectAll(nullptr);
    grid->callUpdateStatus();
    EXPECT_EQ(detail->changed, 1);
    EXPECT_EQ(detail->status, 1);
    EXPECT_EQ(controller.selectionChangedCount, 0);
    EXPECT_EQ(controller.updateStatusCount, 1);
    grid->setDetailWindowController(nullptr);
}

TEST_F(SelectionTest, ProxiesStandForPhotoAndEventCells) {
    db->beginTransaction();
    id photoProxy = grid->proxyForCell(&grid->msPhotos[3]);
    id eventProxy = grid->proxyForCell(&grid->msPhotos[7]);
    db->endTransaction();
    auto *p = kr_cast<KRPhotoObjCProxy>(photoProxy.get());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->photoInfo(), photo(3));
    auto *h = kr_cast<RollHolder>(eventProxy.get());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->roll()->key(), 14u);
    EXPECT_EQ(grid->indexForProxy(photoProxy), 3u);
    EXPECT_EQ(grid->indexForProxy(eventProxy), 7u);
    EXPECT_EQ(grid->cellForProxy(eventProxy), &grid->msPhotos[7]);
    EXPECT_EQ(grid->indexForProxy(nullptr), 0u);
    EXPECT_EQ(grid->cellForProxy(nullptr), nullptr);
    id other = pvtest::ns("not a cell");
    EXPECT_EQ(grid->indexForProxy(other), kNoCell);
    EXPECT_EQ(grid->cellForProxy(other), nullptr);
    EXPECT_EQ(grid->proxyForCell(nullptr), nullptr);
    ViewStruct date;
    date.kind = kViewStructYear;
    EXPECT_EQ(grid->proxyForCell(&date), nullptr);
}

TEST_F(SelectionTest, AccessibilityAnswersAGroupCalledOrganize) {
    EXPECT_FALSE(grid->accessibilityIsIgnored());
    id role = grid->accessibilityAttributeValue(pvtest::ns("AXRole"));
    ASSERT_TRUE(role);
    EXPECT_TRUE(role->isEqual(pvtest::ns("AXGroup")));
    for (const char *key : {"AXRoleDescription", "AXDescription"}) {
        id text = grid->accessibilityAttributeValue(pvtest::ns(key));
        ASSERT_TRUE(text) << key;
        EXPECT_TRUE(text->isEqual(pvtest::ns("Organize"))) << key;  // the English string table
    }
    EXPECT_FALSE(grid->accessibilityIsAttributeSettable(pvtest::ns("AXRole")));
    EXPECT_FALSE(grid->accessibilityIsAttributeSettable(pvtest::ns("AXRoleDescription")));
    EXPECT_TRUE(grid->accessibilityIsAttributeSettable(pvtest::ns("AXFocused")));  // the grid takes the focus
    EXPECT_FALSE(grid->accessibilityAttributeValue(pvtest::ns("AXNoSuchThing")));
}

TEST_F(SelectionTest, RectangleListsHoldTheGrownOutlinesOfSelectedCellsInView) {
    // Scrolled to the end: the rows from the second one (cells 1-5) meet
    // the view widened by 50 points; the first row's header does not.
    grid->scrollPoint(NSMakePoint(0, grid->frame().size.height - 600));
    grid->clearSelection();
    grid->msPhotos[0].state |= kViewStateSelected;  // the header alone, without its photos
    grid->currentSelection()->add(0);
    grid->selectFromIndex(9, 9, false);
    grid->selectFromIndex(13, 13, false);
    PVRectList *list = PhotoViewer::PhotoViewerNewRectList();
    PhotoViewer::PhotoViewerAddSelectedCellRects(list, grid->visibleRect(), grid);
    ASSERT_EQ(list->size(), 2u);
    const NSRect f = grid->msPhotos[9].frameRect;
    EXPECT_EQ((*list)[0].origin.x, f.origin.x - 2);
    EXPECT_EQ((*list)[0].origin.y, f.origin.y - 2);
    EXPECT_EQ((*list)[0].size.width, f.size.width + 4);
    EXPECT_EQ((*list)[0].size.height, f.size.height + 4);
    PhotoViewer::PhotoViewerDeleteRectList(list);
    PhotoViewer::PhotoViewerDeleteRectList(nullptr);
}
