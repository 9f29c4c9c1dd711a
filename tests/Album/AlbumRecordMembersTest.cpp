// Members of the album object beside its record: the old book an album of an
// older library carries (read, copied, dropped once read), the mark counter,
// the scripting id, the message category and the source-list icon images.
#include "AlbumSampleLibrary.h"

#include "DB/LegacyBook.h"
#include "platform/DravikCore/DVMessage.h"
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

TEST_F(AlbumRecordMembersTest, TheLargeAlbumIconOfADerivedKindIsItsSmallOne) {
    auto small = NSImage::imageWithSize(NSMakeSize(16, 16)), large = NSImage::imageWithSize(NSMakeSize(32, 32));
    ASSERT_TRUE(small->setName("sl-icon-small_testfolder"_ns));
    ASSERT_TRUE(large->setName("sl-icon_album"_ns));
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
    large->setName(nullptr);
}
