// Members of the album object beside its record: the old book an album of an
// older library carries (read, copied, dropped once read), the mark counter,
// the scripting id, the message category and the source-list icon images.
#include "AlbumSampleLibrary.h"

#include "DB/LegacyBook.h"
#include "platform/DravikCore/DVMessage.h"
#include "model/KRPhotoInfo.h"
#include "platform/Graphics/NSImage.h"

namespace {

class AlbumRecordMembersTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override { openLibrary(3); }
};

Ref<Book> bookDesigned(const char *design) {
    auto book = makeRef<Book>();
    book->setBookDesignName(ns(design));
    return book;
}

}  // namespace

TEST(AlbumMarksTest, MarksCountUpAndDownButNeverBelowZero) {
    AlbumTestPinEnvironment();
    auto album = makeRef<Album>();
    struct Step {
        bool mark;
        uint32_t after;
    };
    const Step steps[] = {{false, 0}, {true, 1}, {true, 2}, {false, 1}, {false, 0}, {false, 0}, {true, 1}};
    for (const auto &step : steps) {
        if (step.mark) album->mark();
        else album->unMark();
        EXPECT_EQ(album->markValue(), step.after);
    }
}

TEST(AlbumMarksTest, TheMessageCategoryIsRegisteredOnceUnderItsName) {
    const NSInteger category = Album::messageCategory();
    EXPECT_EQ(Album::messageCategory(), category);
    EXPECT_EQ(DVMessage::registerMessageCategoryForName("AlbumMessageCategory"_ns), category);
    EXPECT_NE(DVMessage::registerMessageCategoryForName("SomeOtherCategory"_ns), category);
}

TEST_F(AlbumRecordMembersTest, TheScriptingIdHoldsTheLibraryAndTheAlbum) {
    auto album = makeRef<Album>();
    album->setKey(5);
    EXPECT_EQ(album->uniqueID(), 5u) << "no library: its key alone";
    db->beginWriteTransaction();
    album->setDB(db);
    db->endTransaction();
    ASSERT_NE(db->key(), 0u);
    EXPECT_EQ(album->uniqueID() >> 32, db->key());
    EXPECT_EQ(album->uniqueID() & 0xffffffffu, 5u);
}

TEST_F(AlbumRecordMembersTest, AnOldBookIsReadCopiedAndParentedToItsAlbum) {
    auto album = makeRef<Album>();
    auto form = NSMutableDictionary::dictionary();
    form->setObject(ns("Trip"), "Name"_ns);
    form->setObject(bookDesigned("Classic"), "Book"_ns);
    album->initWithDictionary(form);
    ASSERT_TRUE(album->hasOldBook());
    EXPECT_EQ(album->oldBookDesignName()->UTF8String(), std::string("Classic"));
    EXPECT_EQ(album->oldBook()->parentAlbum(), album.get()) << "the album is the book's parent";
    // A copy carries a book of its own with the same design.
    auto copy = makeRef<Album>();
    copy->initWithAlbum(*album);
    ASSERT_TRUE(copy->hasOldBook());
    EXPECT_NE(copy->oldBook(), album->oldBook());
    EXPECT_EQ(copy->oldBookDesignName()->UTF8String(), std::string("Classic"));
    EXPECT_EQ(copy->oldBook()->parentAlbum(), copy.get());
    // Setting the same book again changes nothing; none drops it.
    Ref<Book> same = album->oldBook();
    album->setOldBook(same);
    EXPECT_EQ(album->oldBook(), same);
    album->setOldBook(nullptr);
    EXPECT_FALSE(album->hasOldBook());
    EXPECT_EQ(album->oldBookDesignName(), nullptr);
    // A form without a book leaves none.
    auto plain = makeRef<Album>();
    plain->initWithDictionary(NSDictionary::dictionaryWithObject(ns("Plain"), "Name"_ns));
    EXPECT_FALSE(plain->hasOldBook());
}

// Every icon name the album kinds give their records is shipped art: the
// small ones for the rows of the list, the large ones for its large look.
TEST_F(AlbumRecordMembersTest, EveryAlbumKindsIconIsShipped) {
    const char *const kinds[] = {"album", "smartAlbum", "folder", "library", "events", "event", "roll", "cal", "flag",
                                 "people", "places", "book", "calendar", "card", "printer", "slideshow", "camera", "cd",
                                 "minibox", "sharedAlbum", "sharedSmartAlbum", "sharedPhotos", "sharedLibrary-locked",
                                 "sharedLibrary-off", "subscribedAlbum", "subscriptions", "trash-empty", "trash-full",
                                 "trash-eject"};
    auto sideOf = [](const std::string &name) -> CGFloat {
        Ref<NSImage> image = NSImage::imageNamed(NSString::stringWithUTF8String(name.c_str()));
        return image ? image->size().width : 0;
    };
    for (const char *kind : kinds) {
        EXPECT_EQ(sideOf(std::string("sl-icon-small_") + kind), 16) << kind;
        EXPECT_EQ(sideOf(std::string("sl-icon_") + kind), 20) << kind;
    }
    EXPECT_EQ(sideOf("sl-icon_lastImport"), 20);
    EXPECT_EQ(sideOf("sl-icon-Fonixa-sm"), 16);
    EXPECT_EQ(sideOf("sl-icon-Fonixa"), 20);
}

TEST_F(AlbumRecordMembersTest, TheLargeAlbumIconOfADerivedKindIsItsSmallOne) {
    auto small = NSImage::imageWithSize(NSMakeSize(16, 16));
    ASSERT_TRUE(small->setName("sl-icon-small_testfolder"_ns));
    Ref<NSImage> large = NSImage::imageNamed("sl-icon_album"_ns);  // the shipped one
    ASSERT_TRUE(large);
    auto folder = makeRef<FolderAlbum>();
    auto plain = makeRef<Album>();
    db->beginWriteTransaction();
    for (Album *a : {static_cast<Album *>(folder.get()), static_cast<Album *>(plain.get())}) {
        a->setKey(db->nextKeyAndIncrement());
        a->setDB(db);
        a->setIconImageName("sl-icon-small_testfolder"_ns);
        a->setLargeIconImageName("sl-icon_album"_ns);
    }
    db->endTransaction();
    EXPECT_EQ(folder->iconUsingLargeAppearance(true), small);
    EXPECT_EQ(plain->iconUsingLargeAppearance(true), large);
    EXPECT_EQ(plain->iconUsingLargeAppearance(false), small);
    auto unnamed = makeRef<Album>();
    unnamed->setIconImageName(nullptr);
    EXPECT_EQ(unnamed->iconUsingLargeAppearance(false), nullptr);
    small->setName(nullptr);
}

TEST_F(AlbumRecordMembersTest, PhotosAddedAndRemovedByList) {
    ASSERT_EQ(photos.size(), 3u);
    const Key a = photos[0], b = photos[1], c = photos[2];
    auto album = makeRef<Album>();
    db->beginWriteTransaction();
    album->setKey(db->nextKeyAndIncrement());
    album->setDB(db);
    album->addPhoto(b, false);
    AlbumChangeCounter changes(album->messageSender());
    struct Step {
        const char *what;
        std::vector<Key> given;
        std::vector<Key> added;  // addUniqueWithArray's answer (unique steps)
        std::vector<Key> after;
    };
    // Unique: what is held or met before is passed over; plain: every entry; removal: one entry each.
    const Step steps[] = {
        {"unique", {a, b, a, c}, {a, c}, {b, a, c}},
        {"plain", {a, a}, {}, {b, a, c, a, a}},
        {"remove", {a, c, 999999}, {}, {b, a, a}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        if (std::string(step.what) == "unique") {
            EXPECT_EQ(album->addUniqueWithArray(step.given, true), step.added);
        } else if (std::string(step.what) == "plain") {
            album->addWithArray(step.given);
        } else {
            album->removeWithArray(step.given);
        }
        EXPECT_EQ(album->keys()->keys(), step.after);
    }
    EXPECT_TRUE(album->addUniqueWithArray({c}, false).empty()) << "added, but not asked to answer";
    db->endTransaction();
    EXPECT_EQ(changes.count, 1) << "gathered and sent when the transaction ends";
    EXPECT_EQ(changes.fields & (kAlbumChangedPhotoAdded | kAlbumChangedPhotoRemoved),
              kAlbumChangedPhotoAdded | kAlbumChangedPhotoRemoved);
}

TEST_F(AlbumRecordMembersTest, EventsAndStacksOpenByTheirPhotosAndTheFirstVisiblePhoto) {
    auto album = makeRef<Album>();
    db->beginWriteTransaction();
    KRPhotoInfo *first = db->photoForKey(photos[0]), *second = db->photoForKey(photos[1]);
    ASSERT_TRUE(first && second);
    ASSERT_NE(first->eventKey(), 0u);
    ASSERT_EQ(first->eventKey(), second->eventKey()) << "the sample's first photos share an event";
    EXPECT_TRUE(album->isRollOpenForPhoto(second));
    album->setRollOpen(false, first);
    EXPECT_FALSE(album->isRollOpenForPhoto(second)) << "closed with its event";
    EXPECT_FALSE(album->isRollOpenForKey(first->eventKey()));
    album->setRollOpen(true, second);
    EXPECT_TRUE(album->isRollOpenForPhoto(first));
    // Outside a stack: nothing to open.
    ASSERT_EQ(first->stackKey(), 0u);
    album->setStackOpen(true, first);
    EXPECT_FALSE(album->isStackOpenForPhoto(first));
    EXPECT_FALSE(album->isStackOpenForPhoto(nullptr));
    db->endTransaction();
    EXPECT_EQ(album->keyOfFirstVisibleImage(), 0u);
    album->setKeyOfFirstVisibleImage(photos[2]);
    EXPECT_EQ(album->keyOfFirstVisibleImage(), photos[2]);
    EXPECT_EQ(album->maxPhotos(), 0);
}

TEST_F(AlbumRecordMembersTest, EjectImagesShowAPhotoFeedsPublishedState) {
    std::vector<Ref<NSImage>> images;
    for (const char *name : {"sl-status_eject", "sl-status_eject-selected", "sl-status_eject-pressed",
                             "sl-status_eject-rollover", "sl-status_published", "sl-status_published-selected"}) {
        images.push_back(NSImage::imageWithSize(NSMakeSize(8, 8)));
        ASSERT_TRUE(images.back()->setName(ns(name)));
    }
    auto named = [](const Ref<NSImage> &image) { return image ? image->name()->UTF8String() : std::string("nil"); };
    auto plain = makeRef<Album>();
    auto feed = makeRef<Album>();
    feed->initWithDictionary(NSDictionary::dictionaryWithObject(ns("http://feeds.example/trip"), "AlbumPublishedURL2"_ns));
    ASSERT_TRUE(feed->isLumiflowed());
    struct Case {
        Album *album;
        bool selected;
        const char *icon, *clicked, *highlighted;
    };
    const Case cases[] = {
        {plain.get(), false, "sl-status_eject", "sl-status_eject-pressed", "sl-status_eject-rollover"},
        {plain.get(), true, "sl-status_eject-selected", "sl-status_eject-pressed", "sl-status_eject-rollover"},
        {feed.get(), false, "sl-status_published", "sl-status_published", "sl-status_published"},
        {feed.get(), true, "sl-status_published-selected", "sl-status_published-selected", "sl-status_published-selected"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.album == feed.get() ? "feed" : "plain") + (c.selected ? " selected" : ""));
        EXPECT_EQ(named(c.album->ejectIcon(c.selected)), c.icon);
        EXPECT_EQ(named(c.album->ejectClickedIcon(c.selected)), c.clicked);
        EXPECT_EQ(named(c.album->ejectHighlightedIcon(c.selected)), c.highlighted);
        EXPECT_EQ(c.album->altEjectIcon(c.selected), nullptr);
    }
    for (const auto &image : images) image->setName(nullptr);
}

// The closed events and open stacks are stored in the album's row as
// archived index sets and come back when the library is opened again.
TEST_F(AlbumRecordMembersTest, ClosedEventsAndOpenStacksSurviveTheDatabase) {
    auto album = makeRef<Album>();
    album->setRollOpen(false, 4);
    album->setRollOpen(false, 70000);
    album->setStackOpen(true, 5);
    db->beginWriteTransaction();
    album->setKey(db->nextKeyAndIncrement());
    album->setName(ns("Collapsed"));
    album->addPhoto(photos[0], false);
    album->setDB(db);
    db->endTransaction();
    const Key key = album->key();
    const std::string file = root.file("KestroMain.db");
    const std::string row = " FROM SqAlbum WHERE primaryKey=" + std::to_string(key);
    EXPECT_EQ(albumQuery(file, "SELECT name" + row), std::vector<std::string>{"Collapsed"});
    EXPECT_EQ(albumQuery(file, "SELECT sqPhotoInfo FROM AlbumsPhotosJoin WHERE sqAlbum=" + std::to_string(key)),
              std::vector<std::string>{std::to_string(photos[0])});
    // The archive bytes worked out by hand: an index set of its ranges
    // {4, 1} and {70000, 1}, then of {5, 1}.
    auto hexOf = [](const std::string &bytes) {
        std::string out;
        for (unsigned char c : bytes) out += "0123456789ABCDEF"[c >> 4], out += "0123456789ABCDEF"[c & 15];
        return out;
    };
    using namespace std::string_literals;
    const std::string head = "\x04\x0bstreamtyped\x81\xe8\x03\x84\x01@\x84\x84\x84\x0aNSIndexSet\0"s +
                             "\x84\x84\x08NSObject\0\x85\x84\x01I"s;
    const std::string range = "\x84\x0d{_NSRange=II}"s;
    EXPECT_EQ(albumQuery(file, "SELECT hex(closedRolls)" + row),
              std::vector<std::string>{hexOf(head + "\x02" + range + "\x04\x01" + "\x96\x82\x70\x11\x01\x00\x01\x86"s)});
    EXPECT_EQ(albumQuery(file, "SELECT hex(closedStacks)" + row),
              std::vector<std::string>{hexOf(head + "\x01" + range + "\x05\x01\x86")});

    doc->close();
    doc = makeRef<DBDocument>();
    ASSERT_TRUE(doc->setRoot(NSString::stringWithUTF8String(root.path), true));
    auto *reopened = dynamic_cast<AlbumMgr *>(doc->albumMgr());
    ASSERT_TRUE(reopened);
    Album *back = reopened->albumWithKey(key);
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->isRollOpenForKey(4));
    EXPECT_FALSE(back->isRollOpenForKey(70000));
    EXPECT_TRUE(back->isRollOpenForKey(5));
    EXPECT_TRUE(back->isStackOpenForKey(5));
    EXPECT_FALSE(back->isStackOpenForKey(4));
}
