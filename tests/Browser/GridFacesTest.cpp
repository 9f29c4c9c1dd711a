// The grid on a person's page: the more-faces section under its header
// (overlap, ignored and second faces left out, the header's open state kept
// by the face store), a section cell taken for a face only when its key is
// inside the list and names a face of its own photo, confirming by a drop
// with undo and redo, ignoring and unassigning, the store's messages, the
// face square, the tile cache and the image context menu's face items.
#include "tests/Browser/GridFacesTestSupport.h"

#include "Album/AlbumMgr.h"
#include "Browser/views/FaceSuggestionStickyHeader.h"
#include "DB/OldArchiveRecords.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/ImageIO/ImageIO.h"
#include "platform/AppKit/NSPasteboard.h"
#include "platform/DravikCore/DVMessage.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSIndexSet.h"
#include "ui/hud/widgets/StickyHeader.h"

#include <filesystem>

using namespace facestest;

namespace {

class GridFacesTest : public PersonPageTest {
protected:
    // The four photos of Ann, the header, then the section (photos 5 to 8).
    void buildPage() {
        grid->resetAlbum();
        ASSERT_EQ(grid->cellCount(), 9u);
        ASSERT_EQ(grid->facesLikeThisHeaderIndex(), 4u);
    }
    Ref<NSPasteboard> boardWith(const std::vector<Key> &keys) {
        Ref<NSPasteboard> board = NSPasteboard::pasteboardWithName(pvtest::ns("faces-test-drop"));
        board->declareTypes(NSArray::arrayWithObjects(id(pvtest::ns("KeyMgrPboardType"))), nullptr);
        Ref<DBKeyMgr> list = KeyMgr::keyMgr<DBKeyMgr>();
        list->setDB(db);
        for (Key k : keys) list->add(k);
        board->setData(NSArchiver::archivedDataWithRootObject(list), pvtest::ns("KeyMgrPboardType"));
        return board;
    }
    Ref<DVMessage> similarFaces(int32_t seed, const std::vector<Key> &photos, NSObject *library) {
        Ref<DVMessage> m = DVMessage::messageWithCategory(NewFaceDetector::messageCategory(), kFaceTaskSimilarFaces);
        Ref<NSMutableArray> list = NSMutableArray::array();
        for (Key p : photos) {
            Ref<KRSimilarFace> face = makeRef<KRSimilarFace>();
            face->imageKey = int32_t(p), face->faceIndex = 1, face->faceKey = ownKeys.count(p) ? ownKeys[p] : annKey;
            list->addObject(face);
        }
        m->setValue(NSNumber::numberWithInt(seed), kSimilarFacesTestFaceKey);
        m->setValue(list, kSimilarFacesResults);
        m->setValue(id(library), kImageDbKey);
        return m;
    }
};

}  // namespace

TEST_F(GridFacesTest, PersonsPhotosThenHeaderThenSimilarFacesOfOtherPhotos) {
    // Photo 2 is Ann's own (the overlap rule drops it), photo 6 twice (the
    // second face adds nothing).
    store->ignoreSimilarFace(false, annKey, 2, 1, annKey);
    store->setSimilarFacesOpen(true, annKey);
    store->setHaveCachedSimilarFaces(true, annKey);
    grid->resetAlbum();
    ASSERT_EQ(grid->cellCount(), 9u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(photoAt(i), i + 1);
    const ViewStruct &header = grid->msPhotos[4];
    EXPECT_EQ(header.kind, kViewStructFacesLikeThis);
    EXPECT_TRUE(header.state & kViewStateFacesOpen);
    EXPECT_EQ(header.ordinal, 4u);
    EXPECT_EQ(grid->facesLikeThisHeaderIndex(), 4u);
    EXPECT_TRUE(grid->facesLikeThisActive());
    EXPECT_EQ(grid->facesLikeThisFaceKey(), uint32_t(annKey));
    EXPECT_EQ(grid->usedFacesLikeThis(), 4);
    std::vector<Key> section;
    for (uint32_t i = 5; i < 9; ++i) {
        section.push_back(photoAt(i));
        // The key is the face's place in the list.
        EXPECT_EQ(kr_cast<KRSimilarFace>(grid->facesLikeThis()->objectAtIndex(grid->msPhotos[i].key).get())->imageKey,
                  int32_t(photoAt(i)));
    }
    EXPECT_EQ(section, (std::vector<Key>{5, 6, 7, 8}));
    EXPECT_FALSE(grid->needSimilarFacesProgress());
}

TEST_F(GridFacesTest, NoSectionWithoutExactlyOnePerson) {
    db->beginWriteTransaction();
    album->addFilter(Filter::peopleFilterFaceKeys(true, KeyMgr::keyMgrWithKey(Key(ownKeys[5]))));
    db->endTransaction();
    grid->resetAlbum();
    EXPECT_FALSE(grid->facesLikeThisActive());
    for (uint32_t i = 0; i < grid->cellCount(); ++i) EXPECT_EQ(grid->msPhotos[i].kind, kViewStructPhoto);
}

TEST_F(GridFacesTest, SectionCellIsAFaceOnlyInsideTheListAndOfItsOwnPhoto) {
    buildPage();
    ASSERT_TRUE(grid->sectionFaceForCell(5));
    EXPECT_EQ(grid->sectionFaceForCell(5)->imageKey, 5);
    // Ann's own photos and the header are no section faces.
    for (uint32_t i = 0; i <= 4; ++i) EXPECT_EQ(grid->sectionFaceForCell(i), nullptr) << i;
    EXPECT_EQ(grid->sectionFaceForCell(kNoCell), nullptr);
    EXPECT_EQ(grid->sectionFaceForCell(9), nullptr);
    // The list shrinks under the cells: keys past its end name nothing, and
    // a key now naming another photo's face names nothing either.
    Ref<NSMutableArray> shorter = NSMutableArray::array();
    shorter->addObject(grid->facesLikeThis()->objectAtIndex(3));  // photo 8's face at place 0
    grid->setFacesLikeThis(shorter);
    for (uint32_t i = 5; i < 9; ++i) EXPECT_EQ(grid->sectionFaceForCell(i), nullptr) << i;
}

TEST_F(GridFacesTest, DropConfirmsSectionFacesWithUndoAndRedo) {
    buildPage();
    const int32_t before = faceKeyOn(6);
    ASSERT_EQ(before, ownKeys[6]);
    grid->addToCurrentFaceFromPasteboard(boardWith({6}).get());
    EXPECT_EQ(faceKeyOn(6), annKey);
    EXPECT_EQ(undo()->undoActionName()->UTF8String(), std::string("Confirm Face"));
    undo()->undo();
    EXPECT_EQ(faceKeyOn(6), before);
    EXPECT_EQ(sectionPhotos(), (std::vector<int32_t>{5, 7, 8, 6}));  // put back at the end
    undo()->redo();
    EXPECT_EQ(faceKeyOn(6), annKey);
    std::vector<int32_t> after = sectionPhotos();
    EXPECT_EQ(std::count(after.begin(), after.end(), 6), 0);
    undo()->undo();
    EXPECT_EQ(faceKeyOn(6), before);
}

TEST_F(GridFacesTest, DropOfStaleOrOwnCellsGivesNoFaceToThePerson) {
    buildPage();
    // The list shrank since the cells were built: cell 7 (photo 7) now has
    // a key past its end, cell 5 a key naming photo 8's face.
    Ref<NSMutableArray> shorter = NSMutableArray::array();
    shorter->addObject(grid->facesLikeThis()->objectAtIndex(3));
    grid->setFacesLikeThis(shorter);
    grid->addToCurrentFaceFromPasteboard(boardWith({1, 5, 7}).get());
    EXPECT_EQ(faceKeyOn(5), ownKeys[5]);
    EXPECT_EQ(faceKeyOn(7), ownKeys[7]);
    EXPECT_EQ(faceKeyOn(8), ownKeys[8]);
    EXPECT_EQ(faceKeyOn(1), annKey);
    EXPECT_FALSE(undo()->canUndo());
}

TEST_F(GridFacesTest, HeaderToggleTwiceRestoresTheStoresOpenFlag) {
    buildPage();
    // A person's section starts open.
    EXPECT_TRUE(store->similarFacesOpenForFaceKey(annKey));
    EXPECT_TRUE(grid->msPhotos[4].state & kViewStateFacesOpen);
    grid->toggleMoreFacesHeaderWithIndex(NSNumber::numberWithUnsignedInt(4));
    EXPECT_FALSE(store->similarFacesOpenForFaceKey(annKey));
    EXPECT_FALSE(grid->msPhotos[4].state & kViewStateFacesOpen);
    grid->toggleMoreFacesHeaderWithIndex(NSNumber::numberWithUnsignedInt(4));
    EXPECT_TRUE(store->similarFacesOpenForFaceKey(annKey));
    EXPECT_TRUE(grid->msPhotos[4].state & kViewStateFacesOpen);
    // The reset reads the state back from the store.
    grid->toggleMoreFacesHeaderWithIndex(NSNumber::numberWithUnsignedInt(4));
    grid->resetAlbum();
    EXPECT_FALSE(grid->msPhotos[4].state & kViewStateFacesOpen);
    // Not a header cell, or no cell: nothing.
    grid->toggleMoreFacesHeaderWithIndex(NSNumber::numberWithUnsignedInt(5));
    grid->toggleMoreFacesHeaderWithIndex(NSNumber::numberWithUnsignedInt(0xffffffffu));
    EXPECT_FALSE(store->similarFacesOpenForFaceKey(annKey));
}

TEST_F(GridFacesTest, SimilarFacesMessageOfTheSeedReplacesTheSectionOthersChangeNothing) {
    buildPage();
    grid->_similarFacesDataAvailable(similarFaces(ownKeys[5], {7}, db));
    EXPECT_EQ(sectionPhotos(), (std::vector<int32_t>{5, 6, 7, 8}));
    Ref<NSObject> otherLibrary = makeRef<NSObject>();
    grid->_similarFacesDataAvailable(similarFaces(annKey, {7}, otherLibrary.get()));
    EXPECT_EQ(sectionPhotos(), (std::vector<int32_t>{5, 6, 7, 8}));
    // Photo 3 is Ann's own: left out.
    grid->_similarFacesDataAvailable(similarFaces(annKey, {8, 3, 6}, db));
    EXPECT_EQ(sectionPhotos(), (std::vector<int32_t>{8, 6}));
    ASSERT_EQ(grid->cellCount(), 7u);
    EXPECT_EQ(photoAt(5), 8u);
    EXPECT_EQ(photoAt(6), 6u);
}

TEST_F(GridFacesTest, FaceNamedElsewhereLeavesTheSectionAtTheNextFaceMessage) {
    buildPage();
    NewFaceDetector::FaceNameInfo bea;
    bea.name = pvtest::ns("Bea");
    store->updateFaceNameInfo(&bea, ownKeys[7]);
    Ref<DVMessage> m = DVMessage::messageWithCategory(NewFaceDetector::messageCategory(), kFaceTaskFacesChanged);
    m->setValue(NSIndexSet::indexSetWithIndex(7), kAffectedImageKeysIndexSetKey);
    m->setValue(id(db), kImageDbKey);
    grid->_faceDataChanged(m);
    std::vector<int32_t> left = sectionPhotos();
    EXPECT_EQ(std::count(left.begin(), left.end(), 7), 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), 5), 1);
}

TEST_F(GridFacesTest, IgnoringASectionFaceAndUnassigningAnOwnPhoto) {
    buildPage();
    grid->currentSelection()->add(6);  // photo 6, in the section
    grid->currentSelection()->add(1);  // photo 2, Ann's own
    const int32_t next = nextPersonKeyOnDisk();
    grid->ignoreOrUnassignSelectedFaces(nullptr);
    Ref<NSMutableIndexSet> ignored = store->ignoredFaceKeysForFaceKey(annKey);
    EXPECT_EQ(faceKeyOn(2), next) << "moved to a new person of its own";
    EXPECT_EQ(faceQuery("SELECT name IS NULL FROM face_name WHERE face_key = " + std::to_string(next)), "1\n")
        << "who has no name";
    EXPECT_EQ(faceKeyOn(6), ownKeys[6]);
    Ref<NSMutableDictionary> ignores6 = store->loadSimilarFaceIgnoresForImageKey(6);
    EXPECT_TRUE(ignores6 && ignores6->count() > 0);
    Ref<NSMutableDictionary> ignores2 = store->loadSimilarFaceIgnoresForImageKey(2);
    EXPECT_TRUE(ignores2 && ignores2->count() > 0);
    // As sqlite3 reads the face database: both faces are ignored for Ann,
    // the section face under its own person, the unassigned one under Ann's.
    const std::string ann = std::to_string(annKey);
    EXPECT_EQ(faceQuery("SELECT image_key, face_index, face_key FROM similar_faces WHERE ignored = 1 AND seed_face_key = " +
                        ann + " ORDER BY image_key"),
              "2 1 " + ann + "\n6 1 " + std::to_string(ownKeys[6]) + "\n");
    std::vector<int32_t> left = sectionPhotos();
    EXPECT_EQ(std::count(left.begin(), left.end(), 6), 0);
    EXPECT_FALSE(undo()->canUndo());
}

TEST_F(GridFacesTest, FaceSquareByHand) {
    struct Case {
        NSRect frame, image, square;
    };
    const Case cases[] = {
        // 180 x 135 left after the margins: narrowed to 135 about the centre.
        {NSMakeRect(0, 0, 200, 220), NSMakeRect(10, 10, 180, 135), NSMakeRect(32, 10, 135, 135)},
        // 80 x 240: lowered to 80 about the centre.
        {NSMakeRect(0, 0, 100, 300), NSMakeRect(0, 0, 100, 250), NSMakeRect(10, 90, 80, 80)},
        // (10.5, 10.5, 81, 91) -> (10.5, 15.5, 81, 81), floored.
        {NSMakeRect(0.5, 0.5, 101, 101), NSMakeRect(0.5, 0.5, 101, 101), NSMakeRect(10, 15, 81, 81)},
    };
    for (const Case &c : cases) {
        NSRect s = grid->personSquareRectForFullRect(c.frame, c.image);
        EXPECT_TRUE(NSEqualRects(s, c.square)) << s.origin.x << "," << s.origin.y << " " << s.size.width << "x"
                                               << s.size.height;
    }
}

TEST_F(GridFacesTest, TilesAreCachedPerSlotExceptAtNegativeCoordinates) {
    buildPage();
    grid->setPersonShowFaceActive(true);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef bitmap = CGBitmapContextCreate(nullptr, 1000, 800, 8, 4000, space, kCGImageAlphaPremultipliedFirst);
    CGColorSpaceRelease(space);
    ASSERT_TRUE(bitmap);
    grid->msGContext = bitmap;
    CGImageRef image = nullptr;
    uint8_t flag = 9;
    grid->drawFaceTileForIndex(0, false);  // photo 1, unselected: slot 0
    EXPECT_TRUE(grid->renderCache()->getImage(1, 0, &image, &flag));
    EXPECT_EQ(flag, 0);
    EXPECT_FALSE(grid->renderCache()->getImage(1, 1, &image, &flag));
    grid->msPhotos[1].state |= kViewStateSelected;  // photo 2, selected: slot 1
    grid->drawFaceTileForIndex(1, false);
    EXPECT_TRUE(grid->renderCache()->getImage(2, 1, &image, &flag));
    // A square starting left of the view is drawn but not kept.
    grid->msPhotos[2].frameRect.origin.x = -300;
    grid->msPhotos[2].imageRect.origin.x = -290;
    grid->msPhotos[2].metaValid = 0;
    grid->drawFaceTileForIndex(2, false);
    EXPECT_FALSE(grid->renderCache()->getImage(3, 0, &image, &flag));
    // In review mode every tile takes slot 0; the mode change empties the cache.
    grid->setPersonResetModeActive(true);
    EXPECT_FALSE(grid->renderCache()->getImage(2, 1, &image, &flag));
    grid->drawFaceTileForIndex(1, false);
    EXPECT_TRUE(grid->renderCache()->getImage(2, 0, &image, &flag));
    grid->msGContext = nullptr;
    CGContextRelease(bitmap);
}

TEST_F(GridFacesTest, SelectionAlbumHoldsEveryPhotoCellInOrder) {
    buildPage();
    Ref<Album> selection = grid->makeFilterAlbumForFacesLikeThis();
    auto *smart = kr_cast<FilterAlbum>(selection.get());
    ASSERT_TRUE(smart);
    EXPECT_EQ(smart->group(), 0x40000u);
    EXPECT_FALSE(smart->isPersistent());
    EXPECT_NE(smart->key(), uint32_t(kPeopleDetailAlbumKey));
    ASSERT_EQ(smart->filterCount(), 1u);
    EXPECT_EQ(smart->filterAtIndex(0)->queryKeys(), (std::vector<Key>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(GridFacesTest, TheSelectionsAlbumIsTheSectionsWhileItIsShownElseTheCurrentAlbum) {
    buildPage();
    ASSERT_TRUE(grid->facesLikeThisActive());
    Ref<Album> selection = grid->albumForSelection();
    auto *smart = kr_cast<FilterAlbum>(selection.get());
    ASSERT_TRUE(smart);
    ASSERT_EQ(smart->filterCount(), 1u);
    EXPECT_EQ(smart->filterAtIndex(0)->queryKeys(), (std::vector<Key>{1, 2, 3, 4, 5, 6, 7, 8}));
    grid->setFacesLikeThisActive(false);
    EXPECT_EQ(grid->albumForSelection().get(), grid->currentAlbum());
}

TEST_F(GridFacesTest, ImageContextMenuFaceItems) {
    buildPage();
    Ref<NSMenu> menu = makeRef<NSMenu>(pvtest::ns(""));
    Ref<NSMenuItem> first = makeRef<NSMenuItem>(pvtest::ns("First"), SEL("first:"), pvtest::ns(""));
    Ref<NSMenuItem> anchor = makeRef<NSMenuItem>(pvtest::ns("Anchor"), SEL("anchor:"), pvtest::ns(""));
    anchor->setTag(1111);
    menu->addItem(first);
    menu->addItem(anchor);
    // One of Ann's photos: "not Ann" and show event, before the anchor.
    grid->prepImageContextMenuForFaceReject(1, menu.get());
    ASSERT_TRUE(menu->itemWithTag(2222));
    EXPECT_EQ(menu->itemWithTag(2222)->title()->UTF8String(), std::string("This Is Not Ann"));
    EXPECT_EQ(menu->itemWithTag(2222)->action(), SEL("ignoreOrUnassignSelectedFaces:"));
    ASSERT_TRUE(menu->itemWithTag(3333));
    EXPECT_EQ(menu->itemWithTag(3333)->title()->UTF8String(), std::string("Show Event"));
    EXPECT_LT(menu->indexOfItemWithTag(2222), menu->indexOfItemWithTag(1111));
    grid->prepImageContextMenuForFaceReject(1, menu.get());  // again: no second item
    EXPECT_EQ(menu->numberOfItems(), 4);
    // A section face: the item goes, show event stays.
    grid->prepImageContextMenuForFaceReject(6, menu.get());
    EXPECT_FALSE(menu->itemWithTag(2222));
    EXPECT_TRUE(menu->itemWithTag(3333));
    // Without a section in an album of another group: both go.
    grid->setFacesLikeThisActive(false);
    grid->prepImageContextMenuForFaceReject(1, menu.get());
    EXPECT_FALSE(menu->itemWithTag(2222));
    EXPECT_FALSE(menu->itemWithTag(3333));
}

TEST_F(GridFacesTest, ProgressGoesToTheSectionHeader) {
    buildPage();
    Ref<FaceSuggestionStickyHeader> header = makeRef<FaceSuggestionStickyHeader>(NSMakeRect(0, 0, 300, 28));
    grid->_stickyHeaders->addHeader(header, 4);
    grid->setNeedSimilarFacesProgress(true);
    EXPECT_TRUE(header->showActivity());
    EXPECT_TRUE(grid->needSimilarFacesProgress());
    grid->setNeedSimilarFacesProgress(false);
    EXPECT_FALSE(header->showActivity());
}

TEST_F(GridFacesTest, LayoutPutsTheSectionHeaderViewOverItsCell) {
    buildPage();
    auto *header = dynamic_cast<FaceSuggestionStickyHeader *>(grid->_stickyHeaders->headerWithKey(4));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->superview(), grid);
    EXPECT_TRUE(NSEqualRects(header->frame(), grid->msPhotos[4].imageRect));
    EXPECT_EQ(header->key(), 4u);
    EXPECT_EQ(header->faceName()->UTF8String(), std::string("Ann"));
    EXPECT_EQ(header->imageCount(), 4);
    EXPECT_TRUE(header->open());
    // Laid out again: the same view.
    grid->rebuildView();
    EXPECT_EQ(grid->_stickyHeaders->headerWithKey(4), header);
    EXPECT_EQ(grid->_stickyHeaders->allHeaders()->count(), 1u);
}

// The tile of photo 1 shows its face file, a solid colour written as JPEG
// here, over the face square, and nothing around the tile's 5-point border.
TEST_F(GridFacesTest, TileShowsTheFaceFileInTheFaceSquare) {
    buildPage();
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef face = CGBitmapContextCreate(nullptr, 64, 64, 8, 256, space, kCGImageAlphaPremultipliedLast);
    ASSERT_TRUE(face);
    CGContextSetRGBFillColor(face, 0.8, 0.2, 0.1, 1);
    CGContextFillRect(face, CGRectMake(0, 0, 64, 64));
    CGImageRef faceImage = CGBitmapContextCreateImage(face);
    CGContextRelease(face);
    db->beginTransaction();
    KRFileImage *file = photo(1)->newFaceFileInfo(1);
    Ref<NSString> path = photo(1)->faceImagePath(1, kKRPathResolveWithUI, true);
    db->endTransaction();
    ASSERT_TRUE(file && path);
    std::filesystem::create_directories(std::filesystem::path(path->UTF8String()).parent_path());
    file->release();
    CGImageDestinationRef jpeg = CGImageDestinationCreateWithURL(path, pvtest::ns("public.jpeg"), 1, nullptr);
    ASSERT_TRUE(jpeg);
    CGImageDestinationAddImage(jpeg, faceImage, nullptr);
    ASSERT_TRUE(CGImageDestinationFinalize(jpeg));
    CGImageDestinationRelease(jpeg);
    CGImageRelease(faceImage);

    std::vector<uint8_t> pixels(1000 * 4 * 800, 0);
    CGContextRef bitmap = CGBitmapContextCreate(pixels.data(), 1000, 800, 8, 4000, space, kCGImageAlphaPremultipliedLast);
    ASSERT_TRUE(bitmap);
    CGContextTranslateCTM(bitmap, 0, 800);  // y down, as in the grid
    CGContextScaleCTM(bitmap, 1, -1);
    grid->msGContext = bitmap;
    grid->setPersonShowFaceActive(true);
    grid->drawFaceTileForIndex(0, false);
    grid->msGContext = nullptr;
    CGContextRelease(bitmap);
    CGColorSpaceRelease(space);
    const NSRect s = grid->personSquareRectForImageAtIndex(0);
    auto at = [&](CGFloat x, CGFloat y) { return &pixels[(size_t(y) * 1000 + size_t(x)) * 4]; };
    const uint8_t *centre = at(NSMidX(s), NSMidY(s));
    EXPECT_NEAR(centre[0], 204, 12);
    EXPECT_NEAR(centre[1], 51, 12);
    EXPECT_NEAR(centre[2], 26, 12);
    EXPECT_EQ(centre[3], 255);
    const uint8_t *outside = at(NSMaxX(s) + 8, NSMidY(s));
    EXPECT_EQ(outside[3], 0);
}
