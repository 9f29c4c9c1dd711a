// The photo grid's drag and drop over a converted sample library of 12 photos
// (keys 1 to 12; events 13 and 14 of 6 photos each), in a window on the
// virtual screen: the drag board read by outside readers (python's plistlib,
// tiffinfo against ImageMagick's identify), the drag image's size and badge
// art, the drop positions of injected drags (insertion bar by hand, past the
// end, none in a smart album), a drag that reorders a manual album with undo,
// the grid released in the middle of a drag, and the pasteboard readers'
// checks (key lists and the strip's reorder indices) over hostile values.
#include "tests/Album/AlbumSampleLibrary.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include "Browser/KRPhotoPasteboard.h"
#include "Browser/grid/PhotoViewer.h"

#include "DB/OldArchiveRecords.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRStack.h"

#include "platform/AppKit/NSDragging.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSPropertyList.h"
#include "platform/Foundation/NSUndoManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

using Keys = std::vector<Key>;

// A grid that notes where a drop lands before taking it.
class RecordingGrid : public PhotoViewer {
public:
    explicit RecordingGrid(NSRect frame) : PhotoViewer(frame) {}
    bool performDragOperation(NSDraggingInfo *info) override {
        dropRect = mInsertionRect, dropIndex = mCurrentDragIndex, dropBefore = mCurrentDragBefore;
        dropState = mCurrentDragIndex < msCellCount ? msPhotos[mCurrentDragIndex].state : 0;
        highlighted = mTemporaryRollSelection ? mTemporaryRollSelection->count() : 0;
        ++drops;
        return PhotoViewer::performDragOperation(info);
    }
    NSRect dropRect = NSMakeRect(-1, -1, -1, -1);
    uint32_t dropIndex = 12345;
    bool dropBefore = false;
    uint16_t dropState = 0;
    uint32_t highlighted = 0;
    int drops = 0;
};

// A view that takes key lists and runs a step when a drag enters it.
class EnterHook : public NSView, public NSDraggingDestination {
public:
    explicit EnterHook(NSRect frame) : NSView(frame) {
        registerForDraggedTypes(NSArray::arrayWithObjects(id(KRKeyMgrPboardType)));
    }
    NSDragOperation draggingEntered(NSDraggingInfo *) override {
        if (onEnter) onEnter();
        onEnter = nullptr;
        return NSDragOperationCopy;
    }
    std::function<void()> onEnter;
};

std::string run(const std::string &command) {
    std::string out;
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    return out;
}

class GridDragDropTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.begin("grid-drag", NSMakeSize(1280, 800)));
        openLibrary(12);
        if (HasFatalFailure()) return;
        window = makeRef<NSWindow>(NSMakeRect(0, 0, 1000, 600), NSTitledWindowMask, NSBackingStoreBuffered, false);
        window->setReleasedWhenClosed(false);
        scroll = makeRef<NSScrollView>(NSMakeRect(0, 0, 1000, 600));
        grid = makeRef<RecordingGrid>(NSMakeRect(0, 0, 1000, 600));
        scroll->setDocumentView(grid);
        window->contentView()->addSubview(scroll);
        window->makeKeyAndOrderFront(nullptr);
        grid->setDB(db);
        grid->setIgnoreApplicationCurrentAlbum(true);
        grid->mThumbWidth = grid->mThumbHeight = 180;
        grid->mThumbHSpace = 12;  // at least 12 between boxes: 16.667 across 1000 points
        grid->mgViewState |= kPVAlignToGrid;
        album = stored({1, 2, 3, 4, 5, 6}, 0);
        show();
    }
    void TearDown() override {
        if (window) window->undoManager()->removeAllActions();
        if (scroll) scroll->setDocumentView(nullptr);
        grid = nullptr;
        scroll = nullptr;
        if (window) window->close();
        window = nullptr;
        for (auto &a : made) a->prepareForRelease();
        made.clear();
        album = nullptr;
        AlbumSampleLibraryTest::TearDown();
        session.finish(nullptr);
    }
    Ref<Album> stored(const Keys &held, int32_t order) {
        auto a = makeRef<Album>();
        db->beginWriteTransaction();
        a->setKey(db->nextKeyAndIncrement());
        a->setDB(db);
        a->setName("album"_ns);
        for (Key k : held) a->addPhoto(k, false);
        mgr->addAlbum(a, nullptr);
        a->setSortOrder(order);
        db->endTransaction();
        made.push_back(a);
        return a;
    }
    void show() {
        grid->mCurrentAlbum = album;
        grid->clearSelection();
        grid->resetAlbum();
    }
    uint32_t cellOf(Key k) { return grid->indexWithImageRecKey(k); }
    void selectPhotos(const Keys &keys) {
        grid->clearSelection();
        for (Key k : keys) {
            uint32_t i = cellOf(k);
            ASSERT_NE(i, kNoCell) << k;
            grid->msPhotos[i].state |= kViewStateSelected;
            grid->currentSelection()->add(i);
        }
    }
    Keys order() {
        db->beginTransaction();
        Keys k = album->photoKeys();
        db->endTransaction();
        return k;
    }
    NSPoint screenPoint(NSPoint inGrid) { return window->convertBaseToScreen(grid->convertPointToView(inGrid, nullptr)); }
    Ref<NSEvent> mouseDownAt(NSPoint inGrid) {
        NSPoint base = grid->convertPointToView(inGrid, nullptr);
        return NSEvent::mouseEventWithType(NSLeftMouseDown, base, 0, 0, window->windowNumber(), nullptr, 0, 1, 1);
    }
    // Drags the selection from the middle of cell `from` through the points
    // (grid coordinates) and releases at the last one.
    void drag(uint32_t from, const std::vector<NSPoint> &through) {
        for (NSPoint p : through) session.screen->mouseMove(screenPoint(p), true);
        session.screen->mouseUp(screenPoint(through.back()));
        NSRect r = grid->msPhotos.at(from).imageRect;
        NSPoint start = NSMakePoint(NSMidX(r), NSMidY(r));
        grid->dragSelection(mouseDownAt(start).get(), start, from, true);
    }
    std::string writePlist(const id &plist, const char *name) {
        Ref<NSString> error;
        Ref<NSData> xml = NSPropertyListSerialization::dataFromPropertyList(plist, NSPropertyListXMLFormat_v1_0, &error);
        std::string path = session.home + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(xml->bytes()), std::streamsize(xml->length()));
        return path;
    }
    std::string python(const std::string &path, const std::string &script) {
        return run("python3 -c 'import plistlib,sys,os; p=plistlib.load(open(sys.argv[1],\"rb\")); " + script + "' " +
                   path);
    }
    // Runs the main loop until the grid is gone (its requests done), 5 s at most.
    static bool waitUntilGone(const KRWeak<PhotoViewer> &weak) {
        double until = KRClock::current().now() + 5;
        while (weak && KRClock::current().now() < until)
            NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, NSDate::dateWithTimeIntervalSinceNow(0.05).get());
        return !weak;
    }
    Keys boardKeys(NSPasteboard *board, const Ref<NSString> &type) {
        Ref<KeyMgr> keys = KRKeyMgrFromPasteboard(board, type);
        return keys ? keys->keys() : Keys{9999};
    }

    fixtures::VirtualScreenSession session;
    Ref<NSWindow> window;
    Ref<NSScrollView> scroll;
    Ref<RecordingGrid> grid;
    Ref<Album> album;
    std::vector<Ref<Album>> made;
};

}  // namespace

// ---- The drag board

TEST_F(GridDragDropTest, TheDragBoardCarriesKeysFilesAndLibraryEntries) {
    selectPhotos({3, 1});
    auto board = NSPasteboard::pasteboardWithUniqueName();
    grid->_fillPasteboardWithSelection(board.get(), true);
    std::vector<std::string> types;
    Ref<NSArray> declared = board->types();
    for (const id &t : *declared) types.push_back(kr_cast<NSString>(t.get())->UTF8String());
    EXPECT_EQ(types, (std::vector<std::string>{"NSFilenamesPboardType", "KeyMgrPboardType", "ImageDataListPboardType",
                                               "ActualKeyMgrPboardType", "SourceAlbumKeyPboardType"}));
    EXPECT_EQ(boardKeys(board.get(), KRKeyMgrPboardType), (Keys{1, 3}));  // album order
    EXPECT_EQ(boardKeys(board.get(), KRActualKeyMgrPboardType), (Keys{1, 3}));
    EXPECT_EQ(boardKeys(board.get(), KRSourceAlbumKeyPboardType), (Keys{album->key()}));
    // The key list is bound to the library it names.
    Ref<KeyMgr> read = KRKeyMgrFromPasteboard(board.get(), KRKeyMgrPboardType);
    auto *bound = kr_cast<DBKeyMgr>(read.get());
    ASSERT_TRUE(bound);
    EXPECT_EQ(bound->db(), db);
    // Outside readers: the file list names two existing files under the
    // library, the entries are keyed by the photos' keys.
    std::string files = writePlist(board->propertyListForType(NSFilenamesPboardType), "files.plist");
    EXPECT_EQ(run("python3 -c 'import plistlib,sys,os; p=plistlib.load(open(sys.argv[1],\"rb\")); "
                  "print(len(p), all(os.path.isfile(f) for f in p), all(f.startswith(os.path.realpath(sys.argv[2])) "
                  "for f in map(os.path.realpath, p)))' " +
                  files + " " + std::string(root.path)),
              "2 True True\n");
    std::string entries = writePlist(board->propertyListForType(KRImageDataListPboardType), "entries.plist");
    EXPECT_EQ(python(entries, "print(sorted(p, key=int))"), "['1', '3']\n");
}

TEST_F(GridDragDropTest, OnePhotoPromisesATiffOfItsFile) {
    selectPhotos({2});
    auto board = NSPasteboard::pasteboardWithUniqueName();
    grid->_fillPasteboardWithSelection(board.get(), true);
    EXPECT_EQ(std::string(kr_cast<NSString>(board->types()->objectAtIndex(0).get())->UTF8String()),
              std::string(NSTIFFPboardType.UTF8String()));
    id list = board->propertyListForType(NSFilenamesPboardType);
    auto *paths = kr_cast<NSArray>(list.get());
    ASSERT_TRUE(paths);
    ASSERT_EQ(paths->count(), 1u);
    std::string source = kr_cast<NSString>(paths->objectAtIndex(0).get())->UTF8String();
    Ref<NSData> tiff = board->dataForType(NSTIFFPboardType);  // made now, by the grid
    ASSERT_TRUE(tiff);
    std::string path = session.home + "/promised.tif";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(tiff->bytes()), std::streamsize(tiff->length()));
    std::string info = run("tiffinfo " + path + " 2>&1");
    std::string size = run("identify -format '%w %h' '" + source + "' 2>/dev/null");
    unsigned w = 0, h = 0;
    ASSERT_EQ(std::sscanf(size.c_str(), "%u %u", &w, &h), 2) << size;
    EXPECT_NE(info.find("Image Width: " + std::to_string(w) + " Image Length: " + std::to_string(h)), std::string::npos)
        << info;
}

TEST_F(GridDragDropTest, AFileThatCannotBeReadGivesNoTiff) {
    auto board = NSPasteboard::pasteboardWithUniqueName();
    board->declareTypes(NSArray::arrayWithObjects(id(NSTIFFPboardType), id(NSFilenamesPboardType)), grid.get());
    std::string missing = session.home + "/gone.jpg";
    std::ofstream(session.home + "/not-an-image.jpg") << "text";
    for (const std::string &file : {missing, session.home + "/not-an-image.jpg"}) {
        board->declareTypes(NSArray::arrayWithObjects(id(NSTIFFPboardType), id(NSFilenamesPboardType)), grid.get());
        board->setPropertyList(NSArray::arrayWithObjects(id(NSString::stringWithUTF8String(file))), NSFilenamesPboardType);
        EXPECT_FALSE(board->dataForType(NSTIFFPboardType)) << file;
    }
}

TEST_F(GridDragDropTest, TheBoardOutlivesTheGridThatPromisedIt) {
    selectPhotos({2});
    auto board = NSPasteboard::pasteboardWithUniqueName();
    grid->_fillPasteboardWithSelection(board.get(), true);
    KRWeak<PhotoViewer> weak(grid.get());
    scroll->setDocumentView(nullptr);
    grid = nullptr;
    ASSERT_TRUE(waitUntilGone(weak));
    EXPECT_FALSE(board->dataForType(NSTIFFPboardType));
    EXPECT_EQ(boardKeys(board.get(), KRKeyMgrPboardType), (Keys{2}));
}

TEST_F(GridDragDropTest, CopyDeclaresNoStackTypes) {
    selectPhotos({4, 5});
    grid->copy(nullptr);
    auto board = NSPasteboard::generalPasteboard();
    Ref<NSArray> types = board->types();
    EXPECT_TRUE(types->containsObject(KRKeyMgrPboardType));
    EXPECT_FALSE(types->containsObject(KRActualKeyMgrPboardType));
    EXPECT_FALSE(types->containsObject(KRSourceAlbumKeyPboardType));
    EXPECT_FALSE(types->containsObject(KRRollListPboardType));  // event rows are not shown
}

TEST_F(GridDragDropTest, TheBoardNamesTheEventsWhenEventRowsShow) {
    db->beginWriteTransaction();
    album->setShowRolls(true);
    album->sortBy(1, 0, 1, false);
    db->endTransaction();
    grid->mgViewState |= kPVShowRolls;
    show();
    uint32_t header = kNoCell;
    for (uint32_t i = 0; i < grid->cellCount(); ++i)
        if (grid->msPhotos[i].kind == kViewStructRoll) header = i;
    ASSERT_NE(header, kNoCell);
    grid->clearSelection();
    grid->msPhotos[header].state |= kViewStateSelected;
    grid->currentSelection()->add(header);
    auto board = NSPasteboard::pasteboardWithUniqueName();
    grid->_fillPasteboardWithSelection(board.get(), true);
    EXPECT_EQ(boardKeys(board.get(), KRRollListPboardType), (Keys{13}));
    EXPECT_EQ(boardKeys(board.get(), KRKeyMgrPboardType), (Keys{1, 2, 3, 4, 5, 6}));
}

// ---- The drag image

TEST_F(GridDragDropTest, BadgeArtBySizeOfTheCount) {
    struct Case {
        uint32_t count;
        float width, height;
    };
    // The art's sizes: 24, 30, 38 and 46 points wide, 20 high.
    const Case cases[] = {{0, 0, 0}, {1, 24, 20}, {99, 24, 20}, {100, 30, 20}, {999, 30, 20},
                          {1000, 38, 20}, {9999, 38, 20}, {10000, 46, 20}, {4000000000u, 46, 20}};
    for (const Case &c : cases) {
        NSSize s = PhotoViewer::_badgeImageSizeForCount(c.count);
        EXPECT_EQ(s.width, c.width) << c.count;
        EXPECT_EQ(s.height, c.height) << c.count;
    }
}

TEST_F(GridDragDropTest, TheDragImageIsTheThumbnailClampedAndTheBadgesRoom) {
    // Photo 2's thumbnail is a 4:3 landscape.
    db->beginWriteTransaction();
    KRPhotoInfo *two = db->photoForKey(2);
    two->setImageSize(kKRImageThumbnail, 400, 300, false);
    KRPhotoInfo::flushPendingChanges(two, false);
    db->endTransaction();
    uint32_t i = cellOf(2);
    selectPhotos({2});
    struct Case {
        float thumb;
        bool frame;
        float width, height;
    };
    // s = the size clamped to [32, 120]; 4:3 gives s x floor(s * 3 / 4), a
    // frame adds 2; the one-photo badge room is 24 + 5 by 20 + 5.
    const Case cases[] = {{180, false, 120, 90}, {180, true, 122, 92}, {100, false, 100, 75},
                          {20, false, 32, 25}, {0, false, 32, 25}, {-1, false, 32, 25},
                          {std::numeric_limits<float>::quiet_NaN(), false, 32, 25}, {1e30f, false, 120, 90}};
    for (const Case &c : cases) {
        grid->mThumbWidth = c.thumb;
        if (c.frame)
            grid->mgViewState |= kPVDrawFrame;
        else
            grid->mgViewState &= ~uint32_t(kPVDrawFrame);
        Ref<NSImage> image = grid->dragImageForCellAtIndex(i);
        ASSERT_TRUE(image) << c.thumb;
        EXPECT_EQ(image->size().width, c.width) << c.thumb;
        EXPECT_EQ(image->size().height, c.height) << c.thumb;
    }
    grid->mThumbWidth = 180;
    EXPECT_EQ(grid->dragCountOfSelection(nullptr), 1u);
    EXPECT_FALSE(grid->dragImageForCellAtIndex(grid->cellCount()));  // no cell, no drag
}

// ---- Drops

TEST_F(GridDragDropTest, ADragReordersTheManualAlbumWithUndo) {
    ASSERT_EQ(grid->msPhotos[0].imageRect.origin.x, 16);
    NSRect two = grid->msPhotos[cellOf(2)].imageRect;
    ASSERT_EQ(two.origin.x, 213);  // by hand: 16 + 180 + 16.667
    selectPhotos({5});
    // Into the left half of photo 2: before it.
    NSPoint left = NSMakePoint(two.origin.x + 30, NSMidY(two));
    drag(cellOf(5), {NSMakePoint(left.x + 5, left.y), left});
    EXPECT_EQ(grid->drops, 1);
    EXPECT_TRUE(grid->dropBefore);
    EXPECT_EQ(order(), (Keys{1, 5, 2, 3, 4, 6}));
    // The bar stood halfway between photo 1's and photo 2's boxes, 2 wide.
    EXPECT_EQ(grid->dropRect.size.width, 2);
    EXPECT_GT(grid->dropRect.origin.x, 196);
    EXPECT_LT(grid->dropRect.origin.x, 213);
    EXPECT_EQ(grid->mInsertionRect.size.width, 0);  // cleared after the drop
    NSUndoManager *undo = window->undoManager();
    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    EXPECT_EQ(order(), (Keys{1, 2, 3, 4, 5, 6}));
    undo->redo();
    EXPECT_EQ(order(), (Keys{1, 5, 2, 3, 4, 6}));
}

TEST_F(GridDragDropTest, BeforeTheFirstCellOfARowTheBarStandsHalfwayToTheEdge) {
    selectPhotos({4});
    NSRect one = grid->msPhotos[cellOf(1)].imageRect;
    NSPoint p = NSMakePoint(one.origin.x + 10, NSMidY(one));
    drag(cellOf(4), {NSMakePoint(p.x + 3, p.y), p});
    ASSERT_EQ(grid->drops, 1);
    EXPECT_EQ(grid->dropIndex, 0u);
    EXPECT_TRUE(grid->dropBefore);
    EXPECT_EQ(grid->dropRect.origin.x, 8);  // half of the image rect's x of 16
    EXPECT_EQ(grid->dropRect.size.width, 2);
    EXPECT_EQ(order(), (Keys{4, 1, 2, 3, 5, 6}));
}

TEST_F(GridDragDropTest, PastTheEndOfAManualAlbumTheDropGoesAfterTheLastPhoto) {
    selectPhotos({1});
    // Six 180-point boxes, five to a row: photo 6 opens the second row at x 16.
    NSRect last = grid->msPhotos[cellOf(6)].imageRect;
    ASSERT_EQ(last.origin.x, 16);
    NSPoint below = NSMakePoint(500, 590);
    drag(cellOf(1), {NSMakePoint(500, 585), below});
    ASSERT_EQ(grid->drops, 1);
    EXPECT_EQ(grid->dropIndex, grid->cellCount());
    // The right edge 196 plus three quarters of the spacing of 12.
    EXPECT_EQ(grid->dropRect.origin.x, 205);
    EXPECT_EQ(grid->dropRect.origin.y, last.origin.y);
    EXPECT_EQ(grid->dropRect.size.height, last.size.height);
    EXPECT_EQ(order(), (Keys{2, 3, 4, 5, 6, 1}));
}

TEST_F(GridDragDropTest, InADateSortedOrSmartAlbumNoBarShows) {
    for (uint64_t group : {uint64_t(0x2000), uint64_t(0x1000)}) {
        db->beginWriteTransaction();
        album->setSortOrder(group == 0x2000 ? 1 : 0);
        album->setGroup(group);
        db->endTransaction();
        show();
        grid->drops = 0;
        selectPhotos({1});
        drag(cellOf(1), {NSMakePoint(500, 585), NSMakePoint(500, 590)});
        if (grid->drops) {
            EXPECT_EQ(grid->dropIndex, kNoCell) << std::hex << group;
            EXPECT_EQ(grid->dropRect.size.width, 0) << std::hex << group;
        }
    }
    db->beginTransaction();
    EXPECT_EQ(album->photoKeys(), (Keys{1, 2, 3, 4, 5, 6}));
    db->endTransaction();
}

TEST_F(GridDragDropTest, TheGridReleasedInTheMiddleOfItsDrag) {
    auto hook = makeRef<EnterHook>(NSMakeRect(0, 500, 1000, 100));
    window->contentView()->addSubview(hook);
    selectPhotos({3});
    NSRect three = grid->msPhotos[cellOf(3)].imageRect;
    NSPoint start = NSMakePoint(NSMidX(three), NSMidY(three));
    Ref<NSEvent> down = mouseDownAt(start);
    NSPoint overHook = window->convertBaseToScreen(NSMakePoint(500, 550));
    bool released = false;
    hook->onEnter = [&] {
        scroll->setDocumentView(nullptr);
        scroll->removeFromSuperview();
        grid = nullptr;  // only the drag holds it now
        released = true;
    };
    session.screen->mouseMove(overHook, true);
    session.screen->mouseUp(overHook);
    PhotoViewer *raw = grid.get();
    KRWeak<PhotoViewer> weak(raw);
    raw->dragSelection(down.get(), start, cellOf(3), true);
    EXPECT_TRUE(released);
    EXPECT_FALSE(grid);
    ASSERT_TRUE(waitUntilGone(weak));
    // The drag board still reads (its owner is gone: no promised TIFF).
    auto board = NSPasteboard::pasteboardWithName(NSDragPboard);
    EXPECT_EQ(boardKeys(board.get(), KRKeyMgrPboardType), (Keys{3}));
    EXPECT_FALSE(board->dataForType(NSTIFFPboardType));
}

TEST_F(GridDragDropTest, SourceOperationsAndDropsTheAlbumRefuses) {
    EXPECT_EQ(unsigned(grid->draggingSourceOperationMaskForLocal(false)), 33u);  // copy and delete
    EXPECT_EQ(unsigned(grid->draggingSourceOperationMaskForLocal(true)), 17u);   // its own moves, copies
    auto outside = makeRef<NSDraggingInfo>();  // from another program: no source
    EXPECT_EQ(grid->_determineDragResult(outside.get()), NSDragOperationCopy);
    db->beginWriteTransaction();
    album->setAllowsModification(false);
    db->endTransaction();
    EXPECT_FALSE(grid->validateDrag(outside.get()));
    EXPECT_EQ(grid->_determineDragResult(outside.get()), NSDragOperationNone);
}

TEST_F(GridDragDropTest, EventsAndStacksOnTheBoard) {
    auto board = NSPasteboard::pasteboardWithUniqueName();
    EXPECT_EQ(grid->rollsRepresentedOnPasteboard(board.get())->count(), 0u);
    uint32_t roll = 1, stack = 1;
    EXPECT_FALSE(grid->isPasteboardJustOneStack(board.get(), &roll, &stack));
    board->declareTypes(NSArray::arrayWithObjects(id(KRKeyMgrPboardType)), nullptr);
    Key keys[] = {7, 1, 2, 4000};
    board->setData(NSArchiver::archivedDataWithRootObject(KeyMgr::keyMgrWithKeys<DBKeyMgr>(keys, 4)), KRKeyMgrPboardType);
    EXPECT_EQ(grid->rollsRepresentedOnPasteboard(board.get())->keys(), (Keys{14, 13}));
    EXPECT_FALSE(grid->isPasteboardJustOneStack(board.get(), &roll, &stack));  // no stacks in the library
    EXPECT_EQ(roll, 1u);

    // Three stacks: 2 and 3, 4 and 5 (the album's, event 13) shown open;
    // 7 and 8 closed.
    auto makeStack = [&](std::initializer_list<Key> members) {
        KRPhotoList *list = KRPhotoListNew();
        db->beginWriteTransaction();
        for (Key k : members) KRPhotoListAddPhoto(list, db->photoForKey(k));
        const uint32_t key = db->createStackFromListOfPhotos(list, true)->key();
        db->endTransaction();
        KRPhotoListDelete(list);
        return key;
    };
    const uint32_t open = makeStack({2, 3}), other = makeStack({4, 5}), closed = makeStack({7, 8});
    ASSERT_NE(open, other);
    db->beginWriteTransaction();
    album->setStackOpen(true, open);
    album->setStackOpen(true, other);
    album->setStackOpen(false, closed);
    db->endTransaction();
    ASSERT_TRUE(album->isStackOpenForKey(open));
    ASSERT_TRUE(album->isStackOpenForKey(other));
    ASSERT_FALSE(album->isStackOpenForKey(closed));
    auto put = [&](const Ref<NSString> &type, std::vector<Key> keys) {
        board->addTypes(NSArray::arrayWithObjects(id(type)), nullptr);
        board->setData(NSArchiver::archivedDataWithRootObject(
                           KeyMgr::keyMgrWithKeys<DBKeyMgr>(keys.data(), uint32_t(keys.size()))),
                       type);
    };
    struct Case {
        const char *what;
        Keys actual, keys;  // empty: that type left out
        bool one;
    } cases[] = {
        {"the open stack", {}, {2, 3}, true},
        {"one of its photos", {}, {3}, true},
        {"the open stack and a photo of none", {}, {2, 3, 1}, false},
        {"the open stack and a missing photo", {}, {2, 4000}, false},
        {"photos of two open stacks", {}, {2, 4}, false},
        {"the closed stack", {}, {7, 8}, false},
        {"the actual keys come first", {3, 2}, {1}, true},
        {"the actual keys decide", {1}, {2, 3}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        board = NSPasteboard::pasteboardWithUniqueName();
        board->declareTypes(NSArray::array(), nullptr);
        if (!c.actual.empty()) put(KRActualKeyMgrPboardType.str(), c.actual);
        if (!c.keys.empty()) put(KRKeyMgrPboardType.str(), c.keys);
        roll = 1, stack = 1;
        EXPECT_EQ(grid->isPasteboardJustOneStack(board.get(), &roll, &stack), c.one);
        EXPECT_EQ(roll, c.one ? 13u : 1u);
        EXPECT_EQ(stack, c.one ? open : 1u);
    }
}

// ---- The readers of outside values

TEST(PhotoPasteboardReaders, ReorderIndicesAreUniqueAscendingAndBelowTheCount) {
    auto numbers = [](std::initializer_list<double> values) {
        auto a = NSMutableArray::array();
        for (double v : values) a->addObject(NSNumber::numberWithDouble(v));
        return id(a);
    };
    struct Case {
        id plist;
        bool ok;
    };
    const double big = 4294967295.0;
    const Case cases[] = {
        {numbers({0, 2, 4}), true},
        {numbers({4}), true},
        {numbers({1, 1}), false},   // a duplicate
        {numbers({3, 1}), false},   // descending
        {numbers({5}), false},      // the count
        {numbers({-1}), false},
        {numbers({2147483648.0}), false},
        {numbers({big}), false},
        {numbers({1.5}), false},
        {numbers({std::numeric_limits<double>::quiet_NaN()}), false},
        {numbers({}), false},
        {id(NSArray::arrayWithObjects(id("1"_ns))), false},
        {id("0"_ns), false},
        {id(), false},
    };
    for (size_t k = 0; k < std::size(cases); ++k) {
        std::vector<long> got;
        EXPECT_EQ(KRReadThumbIndices(cases[k].plist, 5, &got), cases[k].ok) << k;
    }
    std::vector<long> got;
    ASSERT_TRUE(KRReadThumbIndices(numbers({0, 2, 4}), 5, &got));
    EXPECT_EQ(got, (std::vector<long>{0, 2, 4}));
    // Every seed of the fuzz corpus reads to the same verdict.
    for (const char *name : {"seed-ascending", "seed-duplicates", "seed-stale", "seed-binary"}) {
        std::ifstream in(std::string(KR_SOURCE_DIR "/tests/Browser/corpus/fuzz_thumb_pboard/") + name, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), 1u) << name;
        id plist = NSPropertyListSerialization::propertyListFromData(NSData::dataWithBytes(bytes.data() + 1, bytes.size() - 1),
                                                                     NSPropertyListImmutable);
        std::vector<long> indices;
        EXPECT_EQ(KRReadThumbIndices(plist, (unsigned char)bytes[0], &indices), std::string(name) == "seed-ascending")
            << name;
    }
}

TEST(PhotoPasteboardReaders, KeyListsDecodeOrGiveNothing) {
    Key keys[] = {3, 1, 4000000000u};
    Ref<NSData> good = NSArchiver::archivedDataWithRootObject(KeyMgr::keyMgrWithKeys<DBKeyMgr>(keys, 3));
    Ref<KeyMgr> read = KRKeyMgrFromPboardData(good);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->keys(), (Keys{3, 1, 4000000000u}));
    // Cut short anywhere, or another object: nothing.
    for (NSUInteger n = 0; n < good->length(); ++n) {
        if (Ref<KeyMgr> part = KRKeyMgrFromPboardData(NSData::dataWithBytes(good->bytes(), n))) {
            EXPECT_LE(part->count(), 3u) << n;
        }
    }
    EXPECT_FALSE(KRKeyMgrFromPboardData(NSArchiver::archivedDataWithRootObject("text"_ns)));
    EXPECT_FALSE(KRKeyMgrFromPboardData(nullptr));
    EXPECT_FALSE(KRKeyMgrFromPasteboard(nullptr, KRKeyMgrPboardType));
    // The fuzz corpus seed is the archive of keys 1, 2 and 3.
    std::ifstream in(KR_SOURCE_DIR "/tests/Browser/corpus/fuzz_keymgr_pboard/seed-three-keys", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Ref<KeyMgr> seed = KRKeyMgrFromPboardData(NSData::dataWithBytes(bytes.data(), bytes.size()));
    ASSERT_TRUE(seed);
    EXPECT_EQ(seed->keys(), (Keys{1, 2, 3}));
}

TEST_F(GridDragDropTest, AnEventHeaderUnderTheDragIsHighlightedButNotItsOwn) {
    Ref<Album> events = stored({1, 2, 3, 7, 8}, 0);
    db->beginWriteTransaction();
    events->setShowRolls(true);
    events->setSortHonorRolls(1);
    db->endTransaction();
    album = events;
    grid->mgViewState |= kPVShowRolls;
    show();
    uint32_t own = kNoCell, other = kNoCell;
    for (uint32_t i = 0; i < grid->cellCount(); ++i)
        if (grid->msPhotos[i].kind == kViewStructRoll) (grid->msPhotos[i].key == 13 ? own : other) = i;
    ASSERT_NE(own, kNoCell);
    ASSERT_NE(other, kNoCell);
    auto over = [&](uint32_t header) {
        NSRect r = grid->msPhotos[header].imageRect;
        return NSMakePoint(NSMidX(r), NSMidY(r));
    };
    // Photo 2 (event 13) over event 14's header: that header is the target.
    selectPhotos({2});
    NSPoint p = over(other);
    drag(cellOf(2), {NSMakePoint(p.x + 4, p.y), p});
    ASSERT_EQ(grid->drops, 1);
    EXPECT_EQ(grid->dropIndex, other);
    EXPECT_EQ(grid->dropState & (kViewStateDropTarget | kViewStateSelected), kViewStateDropTarget | kViewStateSelected);
    EXPECT_EQ(grid->highlighted, 1u);
    // Cleared once the drag is over.
    EXPECT_FALSE(grid->msPhotos[other].state & kViewStateDropTarget);
    EXPECT_FALSE(grid->currentSelection()->contains(other));
    // Over its own event's header: nothing.
    selectPhotos({2});
    p = over(own);
    drag(cellOf(2), {NSMakePoint(p.x + 4, p.y), p});
    ASSERT_EQ(grid->drops, 2);
    EXPECT_EQ(grid->dropIndex, kNoCell);
    EXPECT_EQ(grid->highlighted, 0u);
}

TEST_F(GridDragDropTest, DropIndicesOutsideTheCellsPasteAtTheEnd) {
    const uint32_t indices[] = {0xfffffffeu, 0x80000000u, 0xffffffffu - 1, 6, 7, 1000};
    for (uint32_t index : indices) {
        grid->mCurrentDragIndex = index;
        grid->mCurrentDragBefore = index % 2 == 0;
        auto board = NSPasteboard::pasteboardWithUniqueName();
        board->declareTypes(NSArray::arrayWithObjects(id(KRKeyMgrPboardType)), nullptr);
        Key keys[] = {1};
        auto list = KeyMgr::keyMgrWithKeys<DBKeyMgr>(keys, 1);
        list->setDB(db);
        board->setData(NSArchiver::archivedDataWithRootObject(list), KRKeyMgrPboardType);
        grid->_pasteFromPasteboard(board.get(), grid.get(), false);
        EXPECT_EQ(order().back(), 1u) << index;  // moved to the end
        EXPECT_EQ(order().size(), 6u) << index;
    }
}

TEST_F(GridDragDropTest, AViewThatShowsAPhotoStartsTheGridsDragOfIt) {
    selectPhotos({4});
    NSRect r = grid->msPhotos[cellOf(4)].imageRect;
    Ref<NSEvent> down = mouseDownAt(NSMakePoint(NSMidX(r), NSMidY(r)));
    NSPoint desktop = NSMakePoint(1270, 790);  // outside the window: nothing takes it
    session.screen->mouseMove(desktop, true);
    session.screen->mouseUp(desktop);
    db->beginTransaction();
    KRPhotoInfo *four = db->photoForKey(4);
    db->endTransaction();
    grid->startDragOfPhoto(four, down.get());
    auto board = NSPasteboard::pasteboardWithName(NSDragPboard);
    EXPECT_EQ(boardKeys(board.get(), KRKeyMgrPboardType), (Keys{4}));
    EXPECT_EQ(grid->drops, 0);
    EXPECT_EQ(order(), (Keys{1, 2, 3, 4, 5, 6}));
    // A photo without a cell starts nothing.
    db->beginTransaction();
    KRPhotoInfo *nine = db->photoForKey(9);
    db->endTransaction();
    board->declareTypes(NSArray::array(), nullptr);
    grid->startDragOfPhoto(nine, down.get());
    EXPECT_FALSE(board->availableTypeFromArray(NSArray::arrayWithObjects(id(KRKeyMgrPboardType))));
}
