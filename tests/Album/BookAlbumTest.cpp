// Book albums: product icons, upgrade messages, the dictionary form of older
// archives, their own row in the library, and photos (no movies).
#include "AlbumSampleLibrary.h"

#include "Album/Album.h"
#include "DB/ImageDB.h"
#include "SqDB/SqDB.h"
#include "model/KRPhotoInfo.h"
#include "SqDB/Generated/SqAlbum.h"
#include "SqDB/Generated/SqBookAlbum.h"
#include "platform/Foundation/NSValue.h"

namespace {

std::string text(const Ref<NSString> &s) { return s ? std::string(s->UTF8String()) : "<nil>"; }

std::string smallIcon(const BookAlbum &album) { return text(album.sqAlbum()->iconImageName); }

}  // namespace

TEST(BookAlbumTest, NewAlbumIsACurrentBookInTheBookGroup) {
    AlbumTestPinEnvironment();
    auto album = makeRef<BookAlbum>();
    EXPECT_EQ(album->group(), kBookGroup);
    EXPECT_EQ(album->version(), 1);
    EXPECT_TRUE(album->isBookProduct());
    EXPECT_EQ(smallIcon(*album), "sl-icon-small_book");
    EXPECT_FALSE(album->allowsMovies());
    EXPECT_TRUE(album->reducedSlideshowOptions());
    EXPECT_EQ(album->book(), nullptr);
    EXPECT_FALSE(album->bookData());
    EXPECT_EQ(makeRef<PrintAlbum>()->group(), kPrinterGroup);
}

TEST(BookAlbumTest, ProductTypesChooseTheirIcons) {
    AlbumTestPinEnvironment();
    auto album = makeRef<BookAlbum>();
    struct Case {
        int32_t type;
        const char *small;
        const char *large;
    } cases[] = {{2, "sl-icon-small_card", "sl-icon_card"},       {1, "sl-icon-small_calendar", "sl-icon_calendar"},
                 {4, "sl-icon-small_printer", "sl-icon_printer"}, {3, "sl-icon-small_book", "sl-icon_book"},
                 {0, "sl-icon-small_book", "sl-icon_book"},       {9, "sl-icon-small_book", "sl-icon_book"}};
    for (const auto &c : cases) {
        album->setProductType(c.type);
        EXPECT_EQ(album->productType(), c.type);
        EXPECT_EQ(smallIcon(*album), c.small) << c.type;
        EXPECT_EQ(text(album->sqAlbum()->largeIconImageName), c.large) << c.type;
    }
    album->setProductType(3);
    EXPECT_TRUE(album->isSlideshowProduct());
    EXPECT_FALSE(album->isBookProduct());
}

TEST(BookAlbumTest, UpgradeMessagesNeedEveryBit) {
    AlbumTestPinEnvironment();
    auto album = makeRef<BookAlbum>();
    EXPECT_TRUE(album->hasUpgradeMessage(0));
    album->addUpgradeMessage(1);
    EXPECT_TRUE(album->hasUpgradeMessage(1));
    EXPECT_FALSE(album->hasUpgradeMessage(3));
    album->addUpgradeMessage(2);
    EXPECT_TRUE(album->hasUpgradeMessage(3));
    album->removeUpgradeMessage(1);
    EXPECT_FALSE(album->hasUpgradeMessage(3));
    EXPECT_TRUE(album->hasUpgradeMessage(2));
}

TEST(BookAlbumTest, DictionaryFormOfOlderArchives) {
    AlbumTestPinEnvironment();
    auto project = NSDictionary::dictionaryWithObjectsAndKeys(NSArray::array(), "Pages"_ns);
    auto d = NSMutableDictionary::dictionary();
    d->setObject(ns("Trip book"), "AlbumName"_ns);
    d->setObject(project, "BookData"_ns);
    d->setObject(NSNumber::numberWithInt(1), "BookProductType"_ns);
    d->setObject(NSNumber::numberWithBool(true), "OnePhotoPerPage"_ns);
    d->setObject(NSNumber::numberWithUnsignedInt(2), "BookNotifyUpgraded"_ns);
    d->setObject(ns("cache-1"), "BookPageThumbCacheName"_ns);
    auto album = makeRef<BookAlbum>();
    album->initWithDictionary(d);
    EXPECT_TRUE(album->isCalendarProduct());
    EXPECT_EQ(smallIcon(*album), "sl-icon-small_calendar");
    EXPECT_TRUE(album->onePhotoPerPage());
    EXPECT_FALSE(album->photosAdded());
    EXPECT_EQ(album->version(), 0);  // absent: made before the current generation
    EXPECT_TRUE(album->hasUpgradeMessage(2));
    EXPECT_EQ(text(album->cacheFileName()), "cache-1");
    ASSERT_TRUE(album->bookData());
    EXPECT_TRUE(album->bookData()->isEqual(project));

    auto out = NSMutableDictionary::dictionary();
    album->encodeWithDictionary(out);
    EXPECT_TRUE(kr_cast<NSDictionary>(out->objectForKey("BookData"_ns))->isEqual(project));
    EXPECT_EQ(kr_cast<NSNumber>(out->objectForKey("BookProductType"_ns))->intValue(), 1);
    EXPECT_EQ(kr_cast<NSNumber>(out->objectForKey("BookNotifyUpgraded"_ns))->unsignedIntValue(), 2u);
    EXPECT_EQ(kr_cast<NSNumber>(out->objectForKey("BookAlbumVersion"_ns))->intValue(), 0);
    EXPECT_EQ(text(kr_cast<NSString>(out->objectForKey("BookPageThumbCacheName"_ns))), "cache-1");

    // Without a project only the settings are written.
    auto empty = NSMutableDictionary::dictionary();
    makeRef<BookAlbum>()->encodeWithDictionary(empty);
    EXPECT_FALSE(empty->objectForKey("BookData"_ns));
    EXPECT_FALSE(empty->objectForKey("BookProductType"_ns));
    EXPECT_TRUE(empty->objectForKey("OnePhotoPerPage"_ns));
}

TEST(BookAlbumTest, LibraryAlbumKeepsTheMaskedYearsOfOlderArchives) {
    AlbumTestPinEnvironment();
    auto masked = NSDictionary::dictionaryWithObjectsAndKeys(NSNumber::numberWithBool(true), "2007"_ns,
                                                             NSNumber::numberWithBool(false), "2006"_ns);
    auto d = NSMutableDictionary::dictionary();
    d->setObject(masked, "Masked Years"_ns);
    auto library = makeRef<ArchiveAlbum>();
    EXPECT_FALSE(library->maskedYears());
    library->initWithDictionary(d);
    ASSERT_TRUE(library->maskedYears());
    EXPECT_TRUE(library->maskedYears()->isEqual(masked));
    struct Case {
        int32_t action;
        bool ejectable;
    } cases[] = {{0, false}, {1, true}, {2, true}, {3, false}};
    for (const auto &c : cases) {
        library->setEjectAction(c.action);
        EXPECT_EQ(library->isEjectable(), c.ejectable) << c.action;
    }
}

TEST(BookAlbumTest, OwnRowFollowsTheAlbumInTheLibrary) {
    AlbumFirstButtonAlerts alerts;
    AlbumTempFolder root;
    auto doc = AlbumOpenSampleLibrary(root, 3);
    ASSERT_TRUE(doc);
    ImageDB *db = doc->db();
    ASSERT_TRUE(db);
    db->beginWriteTransaction();
    std::vector<Key> photos = db->allKeys()->keys();
    ASSERT_GE(photos.size(), 2u);
    auto album = makeRef<BookAlbum>();
    album->setKey(888001);
    album->setDB(db);
    EXPECT_FALSE(album->hasUpgradeMessage(2));  // only libraries loaded from 101 or 102 announce it
    album->setSortOrder(1);
    album->setProductType(2);
    album->add(db->photoForKey(photos[0]));
    EXPECT_EQ(album->sortOrder(), 1);  // the first photo keeps the order
    EXPECT_TRUE(album->photosAdded());
    album->add(db->photoForKey(photos[1]));
    EXPECT_EQ(album->sortOrder(), 0);  // adding to a book with photos: manual order
    EXPECT_FALSE(album->addUnique(db->photoForKey(photos[1])));
    ASSERT_TRUE(album->addToSqDB(db->sqDB()));
    SqBookAlbum *row = db->sqDB()->bookAlbumForKey(888001);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->bookProductType, 2);
    auto reloaded = makeRef<BookAlbum>();
    reloaded->setKey(888001);
    reloaded->loadFromSqDB(album->sqAlbum());
    EXPECT_EQ(reloaded->sqBookAlbum(), row);
    EXPECT_TRUE(reloaded->isCardProduct());
    reloaded = nullptr;  // one album holds the row when it leaves the library
    album->removeFromSqDB();
    EXPECT_FALSE(db->sqDB()->bookAlbumForKey(888001));
    db->endTransaction();
    album = nullptr;
    doc->close();
}
