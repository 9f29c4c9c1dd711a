// Books of the older generations: the page coder forms, locked photos in both
// dictionary forms, whether a book was customised, and the page texts.
#include "DBTestSupport.h"

#include "DB/LegacyBook.h"
#include "DB/OldArchiveRecords.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Graphics/CoreGraphics.h"
#include "platform/Foundation/NSValue.h"

namespace {

// "Page" of class version 5 storing version 2: a name and an image count.
class PageV2 : public NSObject {
    KR_DECLARE_CLASS(PageV2, NSObject)
public:
    PageV2() = default;
    void encodeWithCoder(NSCoder &c) const override {
        int32_t stored = 2, images = 4;
        c.encodeValueOfObjCType("i", &stored);
        c.encodeObject("Title page"_ns);
        c.encodeValueOfObjCType("i", &images);
    }
};
KR_DEFINE_CLASS(PageV2, NSObject)
KR_CODING_CLASS(PageV2, 5)

Ref<Page> pageWithDesign(const Ref<NSString> &design) {
    auto page = makeRef<Page>();
    page->setPageDesignName(design);
    return page;
}

Ref<Book> pictureBook(size_t pages, int sequence) {
    auto book = makeRef<Book>();
    book->setBookDesignName("Picture Book"_ns);
    auto list = NSMutableArray::array();
    for (size_t i = 0; i < pages; ++i) list->addObject(pageWithDesign(LegacyBookDefaultSequence(sequence)[i]));
    book->setPageList(list);
    return book;
}

}  // namespace

TEST(LegacyBookTest, PageOfStoredVersionTwo) {
    auto a = makeRef<NSArchiver>();
    a->encodeClassName("PageV2", "Page");
    a->encodeObject(makeRef<PageV2>());
    auto page = kr_cast<Page>(NSUnarchiver::unarchiveObjectWithData(a->archiverData()));
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->name()->isEqualToString("Title page"_ns));
    EXPECT_EQ(page->imageCount(), 4);
    EXPECT_FALSE(page->pageDesignName());
}

TEST(LegacyBookTest, LockedPhotosInBothForms) {
    auto coded = makeRef<DictionaryCodedObject>();
    coded->initWithDictionary(NSDictionary::dictionaryWithObjectsAndKeys(NSNumber::numberWithInt(12), "Key"_ns));
    auto old = makeRef<Page>();
    old->initWithDictionary(NSDictionary::dictionaryWithObjectsAndKeys(NSArray::arrayWithObjects(id(coded)), "LockedPhoto_List"_ns));
    ASSERT_TRUE(old->lockedPhotoKeys());
    EXPECT_EQ(old->lockedPhotoKeys()->keyAtIndex(0), 12u);
    auto keys = KeyMgr::keyMgrWithKey(13);
    auto current = makeRef<Page>();
    current->initWithDictionary(NSDictionary::dictionaryWithObjectsAndKeys(NSNumber::numberWithInt(9), "Version"_ns, keys,
                                                                           "LockedPhoto_KeyList"_ns));
    EXPECT_EQ(current->lockedPhotoKeys()->keyAtIndex(0), 13u);
}

TEST(LegacyBookTest, DefaultBooksAreNotReal) {
    EXPECT_FALSE(pictureBook(12, 0)->isRealBook());
    EXPECT_FALSE(pictureBook(12, 1)->isRealBook());
    auto changed = pictureBook(12, 0);
    changed->pageAtIndex(3)->setPageDesignName("Page-Collage9"_ns);
    EXPECT_TRUE(changed->isRealBook());
    auto texted = pictureBook(3, 0);
    texted->pageAtIndex(1)->addTextBlock("Hello"_ns, 0);
    EXPECT_TRUE(texted->isRealBook());
    EXPECT_TRUE(pictureBook(3, 0)->newBookThemeName()->isEqualToString("PictureBookOriginal-Hardcover.KRBookTheme"_ns));
}

TEST(LegacyBookTest, PageTextsByPlace) {
    auto book = makeRef<Book>();
    book->setParentAlbumName("Summer"_ns);
    auto page = makeRef<Page>();
    page->addTextBlock(""_ns, 0);
    page->addTextBlock("Beach"_ns, 3);
    book->setPageList(NSMutableArray::arrayWithObjects(id(page)));
    auto texts = page->arrayWithTextBlocks(nullptr);
    ASSERT_TRUE(texts);
    ASSERT_EQ(texts->count(), 4u);
    EXPECT_TRUE(kr_cast<NSString>(texts->objectAtIndex(0))->isEqualToString("Summer"_ns));
    EXPECT_TRUE(kr_cast<NSString>(texts->objectAtIndex(1))->isEqualToString(""_ns));
    EXPECT_TRUE(kr_cast<NSString>(texts->objectAtIndex(3))->isEqualToString("Beach"_ns));
    EXPECT_FALSE(makeRef<Page>()->arrayWithTextBlocks(nullptr));
}

namespace {
struct BookAlbum : DBAlbum {
    Ref<NSString> name() const override { return "Summer"_ns; }
    KRLibraryStore *db() const override { return store; }
    KRLibraryStore *store = nullptr;
};
}  // namespace

TEST(LegacyBookTest, LockedPhotosComeFromTheLibraryOfTheBooksAlbum) {
    TestStore db;
    db->beginWriteTransaction();
    for (uint32_t key : {12u, 13u}) {
        KRPhotoInfo *photo = KRPhotoInfo::KRPhotoInfo_new(1, db.get(), 0);
        photo->setKey(key, false);
        db->_addPhotoInfo(photo);
        photo->release();
    }
    db->endTransaction();
    auto album = makeRef<BookAlbum>();
    album->store = db.get();
    auto keys = KeyMgr::keyMgr();
    for (Key k : {13u, 99u, 12u}) keys->add(k);  // 99 names no photo
    auto page = makeRef<Page>();
    page->initWithDictionary(NSDictionary::dictionaryWithObjectsAndKeys(NSNumber::numberWithInt(9), "Version"_ns, keys,
                                                                       "LockedPhoto_KeyList"_ns, NSNumber::numberWithBool(true),
                                                                       "Lock_State"_ns));
    auto book = makeRef<Book>();
    book->setPageList(NSMutableArray::arrayWithObjects(id(page)));
    book->setParentAlbum(album.get());
    EXPECT_EQ(page->imageDB(), db.get());
    EXPECT_EQ(page->photoAtIndex(1), db->photoForKey(12));
    EXPECT_FALSE(page->photoAtIndex(2));
    EXPECT_EQ(page->indexOfLockedPhoto(db->photoForKey(12)), 1);
    page->setLockState(false);
    EXPECT_EQ(page->indexOfLockedPhoto(db->photoForKey(12)), -1);
    EXPECT_EQ(book->parentAlbumName()->UTF8String(), std::string("Summer"));

    book->captionFontName = "Optima"_ns;
    auto copy = kr_cast<Book>(book->copyWithZone(nullptr));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->pageDesignCount(), 1u);
    EXPECT_TRUE(copy->captionFontName->isEqualToString("Optima"_ns));
    book->resetFontsToDefaults();
    EXPECT_FALSE(book->captionFontName);
    book->removePageDesignForPage(5);  // outside the list: ignored
    EXPECT_EQ(book->pageDesignCount(), 1u);
    book->removeAllPageDesigns();
    EXPECT_EQ(book->pageDesignCount(), 0u);
    EXPECT_EQ(copy->pageDesignCount(), 1u);  // the copy has its own list
}

// The PDF reader has a page class of its own: a PDF opened and let go in a
// program that also holds the old books' classes runs the reader's code, not
// theirs (it ended in the old page's destructor).
TEST(LegacyBookTest, APDFReadInTheSameProgramKeepsItsOwnPages) {
    DBTempDir dir;
    const std::string path = dir.file("two.pdf");
    const CGRect box = CGRectMake(0, 0, 200, 100);
    CGContextRef pdf = KRPDFContextCreateWithPath(path.c_str(), &box, nullptr);
    ASSERT_NE(pdf, nullptr);
    for (int page = 0; page < 2; ++page) {
        CGPDFContextBeginPage(pdf, nullptr);
        CGContextSetRGBFillColor(pdf, 1, 0, 0, 1);
        CGContextFillRect(pdf, CGRectMake(10, 10, 50, 50));
        CGPDFContextEndPage(pdf);
    }
    CGContextRelease(pdf);
    auto oldPage = makeRef<Page>();  // the old class is in use at the same time
    CGPDFDocumentRef document = KRPDFDocumentCreateWithPath(path.c_str());
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(CGPDFDocumentGetNumberOfPages(document), 2u);
    const CGRect read = CGPDFPageGetBoxRect(CGPDFDocumentGetPage(document, 2), kCGPDFMediaBox);
    EXPECT_EQ(read.size.width, 200);
    EXPECT_EQ(read.size.height, 100);
    CGPDFDocumentRelease(document);
    EXPECT_EQ(oldPage->pageDesignName(), nullptr);
}
