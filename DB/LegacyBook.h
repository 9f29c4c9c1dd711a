// Photo books of the older library generations: a Book with its Pages, read
// from book albums of old archives and translated into print projects (the
// pages' texts and fonts, and the theme that replaces the old design).
#pragma once
#include "Key/KeyMgr.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <vector>

class ImageDB;
class KRPhotoInfo;
class KRPhotoList;
class DBAlbum;
// The old archives' class names, kept apart from libraries that have a Page of their own.
namespace kr_legacy {

class Book;

class Page : public NSObject {
    KR_DECLARE_CLASS(Page, NSObject)
public:
    Page() = default;
    void initWithDictionary(const Ref<NSDictionary> &dictionary);
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary) const;
    void initWithCoder(NSCoder &coder) override;
    void encodeWithCoder(NSCoder &coder) const override;

    Book *book() const { return mBook; }
    void setBook(Book *book) { mBook = book; }
    Ref<NSString> name() const { return mName; }
    void setName(const Ref<NSString> &name) { mName = name; }
    Ref<NSString> pageDesignName() const { return mPageDesignName; }
    void setPageDesignName(const Ref<NSString> &name);
    int32_t imageCount() const { return mImageCount; }
    void setImageCount(int32_t count) { mImageCount = count; }
    bool isLocked() const { return mLockState; }
    void setLockState(bool locked) { mLockState = locked; }
    bool isCover() const { return mCoverState; }
    void setCoverState(bool cover) { mCoverState = cover; }
    bool isDoubleSided() const { return mDoubleSided; }
    bool shouldShowPageNumbers() const { return mShowPageNumbers; }

    ~Page() override;
    // The library of the book's album.
    ImageDB *imageDB() const;
    void rebuild() {}
    // Locked photos: the stored keys, and a new list of the photos found in
    // the library (the caller deletes it).
    Ref<KeyMgr> lockedPhotoKeys() const { return mKeyList; }
    KRPhotoList *lockedPhotoList(ImageDB *db) const;
    // The same from the page's own list, made from the keys (in the library
    // of the book's album) on first use.
    KRPhotoList *lockedPhotoList();
    KRPhotoInfo *photoAtIndex(NSInteger index);
    // -1 when the page is not locked or holds no photo of that key.
    NSInteger indexOfLockedPhoto(KRPhotoInfo *photo);
    void clearLockedPhotoList();
    // An empty list when there is neither a list nor keys yet.
    void createLockedPhotoListWithCount(NSUInteger count);

    NSUInteger textBlockCount() const { return mTextBlockList ? mTextBlockList->count() : 0; }
    Ref<NSString> textBlockAtIndex(NSUInteger place) const;
    void addTextBlock(const Ref<NSString> &text, NSUInteger place);
    // The page's texts by place, continuing the previous page's array; nil
    // for a page without text places.
    Ref<NSMutableArray> arrayWithTextBlocks(const Ref<NSArray> &previous) const;

private:
    Ref<NSString> mName, mPageDesignName;
    Book *mBook = nullptr;  // not retained
    bool mDoubleSided = false, mShowPageNumbers = false;
    int32_t mImageCount = 0;
    bool mLockState = false, mCoverState = false;
    Ref<NSMutableArray> mTextBlockIndexList, mTextBlockList;
    Ref<KeyMgr> mKeyList;
    KRPhotoList *mLockedPhotoList = nullptr;  // owned
};

// The page layout record a book hands out.
struct BookPageInfo {
    NSRect pageRect{};
    bool showCaptions = false, showComments = false, showPageNumber = false;
    DBAlbum *album = nullptr;
    int32_t start = 0;
    int32_t pagePosition = 0;
};

class Book : public NSObject {
    KR_DECLARE_CLASS(Book, NSObject)
public:
    Book() = default;
    void initWithDictionary(const Ref<NSDictionary> &dictionary);
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary) const;
    void initWithCoder(NSCoder &coder) override;
    void encodeWithCoder(NSCoder &coder) const override;

    Ref<NSString> bookDesignName() const { return mBookDesignName; }
    void setBookDesignName(const Ref<NSString> &name) { mBookDesignName = name; }
    Ref<NSMutableArray> pageList() const { return mPageList; }
    void setPageList(const Ref<NSMutableArray> &pages);
    NSUInteger pageDesignCount() const { return mPageList ? mPageList->count() : 0; }
    Ref<Page> pageAtIndex(NSUInteger index) const;
    // The album that owns the book (not retained); its name fills the first
    // text place (a name set here stands in for an album not made yet).
    DBAlbum *parentAlbum() const { return mParentAlbum; }
    void setParentAlbum(DBAlbum *album) { mParentAlbum = album; }
    Ref<NSString> parentAlbumName() const;
    void setParentAlbumName(const Ref<NSString> &name) { mParentAlbumName = name; }
    Ref<NSString> captionFontName, commentFontName, titleFontName, textFontName;
    void resetFontsToDefaults();
    bool isCustomDesign() const { return mCustomDesign; }
    void setIsCustomDesign(bool custom) { mCustomDesign = custom; }
    bool isModified() const { return mIsModified; }
    void setIsModified(bool modified) { mIsModified = modified; }
    void removePageDesignForPage(NSUInteger index);
    void removeAllPageDesigns();
    const BookPageInfo &bookPageInfoWithPageRect(NSRect rect, DBAlbum *album, int32_t start);
    id copyWithZone(void *zone) const override;

    bool isRealBook() const;
    Ref<NSMutableDictionary> dictionaryWithLegacyBookInfo() const;
    Ref<NSString> newBookThemeName() const;

private:
    Ref<NSString> mBookDesignName;
    Ref<NSMutableArray> mPageList;
    Ref<NSString> mParentAlbumName;
    DBAlbum *mParentAlbum = nullptr;
    bool mCustomDesign = false, mIsModified = false;
    BookPageInfo mPageInfo;
};

}  // namespace kr_legacy
using kr_legacy::Book;
using kr_legacy::BookPageInfo;
using kr_legacy::Page;

// The two default page sequences (50 layout names each).
const std::vector<Ref<NSString>> &LegacyBookDefaultSequence(int which);
