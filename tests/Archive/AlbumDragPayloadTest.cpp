// The album drag's payload: what any source may have written reads as a
// bounded list of (library, key) or as nothing; dragged albums are found
// again through the open libraries, and a drag naming anything unknown or
// gone is refused whole.
#include "SourceListTestSupport.h"

#include "Album/AlbumKinds.h"
#include "Archive/sourcelist/AlbumDragPayload.h"
#include "platform/AppKit/NSPasteboard.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSNumber.h"

#include <limits>

using sltest::SourceListTest;

namespace {

Ref<NSDictionary> entry(const id &library, const id &key) {
    auto d = NSMutableDictionary::dictionary();
    if (library) d->setObject(library, "Library"_ns);
    if (key) d->setObject(key, "Key"_ns);
    return d;
}

}  // namespace

TEST(AlbumDragPayload, ReadsOnlyBoundedListsOfLibraryAndKey) {
    auto good = entry(id("/lib"_ns), id(NSNumber::numberWithInt(12)));
    auto many = NSMutableArray::array();
    for (size_t i = 0; i <= kAlbumDragMaxEntries; ++i) many->addObject(good);
    struct Case {
        const char *what;
        id plist;
        bool reads;
    } cases[] = {
        {"one entry", NSArray::arrayWithObjects(good), true},
        {"nothing", nullptr, false},
        {"not a list", good, false},
        {"empty list", NSArray::array(), false},
        {"one too many", many, false},
        {"a string in the list", NSArray::arrayWithObjects(id("x"_ns)), false},
        {"no library", NSArray::arrayWithObjects(entry(nullptr, id(NSNumber::numberWithInt(3)))), false},
        {"library not a string", NSArray::arrayWithObjects(entry(id(NSNumber::numberWithInt(1)), id(NSNumber::numberWithInt(3)))), false},
        {"no key", NSArray::arrayWithObjects(entry(id("/lib"_ns), nullptr)), false},
        {"key 0", NSArray::arrayWithObjects(entry(id("/lib"_ns), id(NSNumber::numberWithInt(0)))), false},
        {"negative key", NSArray::arrayWithObjects(entry(id("/lib"_ns), id(NSNumber::numberWithInt(-5)))), false},
        {"key 2^32", NSArray::arrayWithObjects(entry(id("/lib"_ns), id(NSNumber::numberWithLongLong(4294967296LL)))), false},
        {"key 2^32 - 1", NSArray::arrayWithObjects(entry(id("/lib"_ns), id(NSNumber::numberWithLongLong(4294967295LL)))), true},
        {"fractional key", NSArray::arrayWithObjects(entry(id("/lib"_ns), id(NSNumber::numberWithDouble(2.5)))), false},
        {"key as text", NSArray::arrayWithObjects(entry(id("/lib"_ns), id("12"_ns))), false},
        {"good then bad", NSArray::arrayWithObjects(good, id("x"_ns)), false},
    };
    for (const Case &c : cases) EXPECT_EQ(AlbumDragDecode(c.plist).has_value(), c.reads) << c.what;
    auto round = AlbumDragDecode(AlbumDragEncode({{"/a"_ns, 7}, {"/b"_ns, 4294967295u}}));
    ASSERT_TRUE(round);
    ASSERT_EQ(round->size(), 2u);
    EXPECT_EQ((*round)[1].library->UTF8String(), std::string("/b"));
    EXPECT_EQ((*round)[1].key, 4294967295u);
}

// Photos past an album's limit are left out, and a list already over its
// limit takes none (never a negative count).
TEST(AlbumDragPayload, PhotosThatFitUnderALimit) {
    struct Case {
        int64_t limit, visible, adding, fit;
    } cases[] = {
        {0, 50, 20, 20},                       // no limit
        {100, 30, 20, 20},                     // room for all
        {100, 90, 20, 10},                     // room for some
        {100, 100, 20, 0},                     // full
        {100, 2147483647, 20, 0},              // far over the limit
        {std::numeric_limits<int32_t>::max(), 0, 5, 5},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AVPhotosThatFit(c.limit, c.visible, c.adding), c.fit) << c.limit << " " << c.visible;
}

TEST_F(SourceListTest, DraggedAlbumsAreFoundAgainAndUnknownOrGoneOnesRefuseTheDrag) {
    Album *a = newAlbum("A");
    Album *b = newAlbum("B");
    ASSERT_TRUE(a && b);
    Ref<NSPasteboard> board = NSPasteboard::pasteboardWithUniqueName();
    ASSERT_TRUE(controller->outlineViewWriteItems(view.get(), NSArray::arrayWithObjects(id(a), id(b)).get(), board.get()));
    AVAlbums found = controller->draggedAlbums(board.get());
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].get(), a);
    EXPECT_EQ(found[1].get(), b);

    // The fixed albums never drag.
    EXPECT_FALSE(controller->outlineViewWriteItems(view.get(), NSArray::arrayWithObjects(id(mgr->archiveAlbum())).get(),
                                                   board.get()));

    // A payload naming another library or an unknown key is nothing.
    struct Case {
        const char *what;
        Ref<NSString> library;
        uint32_t key;
    } strangers[] = {{"other library", "/nowhere"_ns, a->key()}, {"unknown key", db->root(), 0x7ffffff0u}};
    for (const Case &c : strangers) {
        Ref<NSPasteboard> other = NSPasteboard::pasteboardWithUniqueName();
        other->declareTypes(NSArray::arrayWithObjects(AlbumListPboardType.str()), nullptr);
        other->setPropertyList(AlbumDragEncode({{db->root(), a->key()}, {c.library, c.key}}), AlbumListPboardType);
        EXPECT_TRUE(controller->draggedAlbums(other.get()).empty()) << c.what;
        EXPECT_EQ(controller->_validateAlbumDrag(other.get(), nullptr, 0), NSDragOperationNone) << c.what;
        EXPECT_FALSE(controller->_acceptAlbumDrop(other.get(), nullptr, 0)) << c.what;
    }

    // An album removed mid-drag: the drop finds it no more and does nothing.
    controller->removeAlbum(b, false);
    EXPECT_TRUE(controller->draggedAlbums(board.get()).empty());
    EXPECT_FALSE(controller->_acceptAlbumDrop(board.get(), nullptr, 0));
}

// A folder dropped onto itself, or into one of its own folders, is refused.
TEST_F(SourceListTest, AFolderIsNeverDroppedOntoItself) {
    Album *outer = newFolder("Outer");
    Album *inner = newFolder("Inner");
    ASSERT_TRUE(outer && inner);
    controller->moveAlbum(inner, -1, outer);
    view->rebuild();
    Ref<NSPasteboard> board = NSPasteboard::pasteboardWithUniqueName();
    ASSERT_TRUE(controller->outlineViewWriteItems(view.get(), NSArray::arrayWithObjects(id(outer)).get(), board.get()));
    EXPECT_EQ(controller->_validateAlbumDrag(board.get(), id(outer), -1), NSDragOperationNone);
    EXPECT_EQ(controller->_validateAlbumDrag(board.get(), id(inner), -1), NSDragOperationNone);
}

// While albums that all eject alike are dragged the trash shows the eject
// (3) or unmount (4) look; a mixed or plain drag leaves it to its contents.
TEST_F(SourceListTest, DraggingEjectableAlbumsGivesTheTrashItsEjectLook) {
    Album *disc = newAlbum("Disc");
    Album *other = newAlbum("Other");
    Album *plain = newAlbum("Plain");
    auto *trash = dynamic_cast<TrashAlbum *>(mgr->trashAlbum());
    ASSERT_TRUE(disc && other && plain && trash);
    const int32_t byContents = trash->count() > 0 ? TrashAlbum::kFull : TrashAlbum::kEmpty;
    const struct {
        const char *what;
        int32_t discAction, otherAction;
        int32_t state;
    } cases[] = {
        {"two discs", 1, 1, TrashAlbum::kEjectDisc},
        {"two mounted libraries", 2, 2, TrashAlbum::kUnmountLibrary},
        {"a disc and a library", 1, 2, byContents},
        {"plain albums", 0, 0, byContents},
    };
    for (const auto &c : cases) {
        disc->setEjectAction(c.discAction);
        other->setEjectAction(c.otherAction);
        Ref<NSPasteboard> board = NSPasteboard::pasteboardWithUniqueName();
        ASSERT_TRUE(controller->outlineViewWriteItems(view.get(), NSArray::arrayWithObjects(id(disc), id(other)).get(),
                                                      board.get()));
        EXPECT_EQ(trash->trashState(), c.state) << c.what;
    }
    EXPECT_FALSE(controller->outlineViewWriteItems(view.get(), NSArray::array().get(),
                                                   NSPasteboard::pasteboardWithUniqueName().get()))
        << "nothing to drag";
}
