#include "DB/LegacyBook.h"

#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "DB/OldArchiveRecords.h"
#include "Utils/StringUtil.h"
#include "model/KRPhotoList.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSValue.h"

#include <mutex>
#include <utility>

namespace kr_legacy {

KR_DEFINE_CLASS(Page, NSObject)
KR_CODING_CLASS(Page, 9)
KR_DEFINE_CLASS(Book, NSObject)
KR_CODING_CLASS(Book, 3)

namespace {

template <class T>
Ref<T> value(const Ref<NSDictionary> &d, const char *key) {
    return d ? kr_cast<T>(d->objectForKey(NSString::stringWithUTF8String(key))) : nullptr;
}

// Old design names (string table "Book", comma-separated lists) to themes.
// The names used when the table lacks a key.
struct ThemeEntry {
    const char *key, *theme, *defaultNames;
};
const ThemeEntry kThemes[] = {
    {"CatalogBookNames", "Catalog-Hardcover.KRBookTheme", "Catalog"},
    {"ClassicBookNames", "Classic-Hardcover.KRBookTheme", "Classic"},
    {"CollageBookNames", "Collage-Hardcover.KRBookTheme", "Collage"},
    {"PictureBookNames", "PictureBookOriginal-Hardcover.KRBookTheme", "Picture Book"},
    {"PortfolioBookNames", "Portfolio-Hardcover.KRBookTheme", "Portfolio"},
    {"StoryBookNames", "StoryBook-Hardcover.KRBookTheme", "Story Book"},
    {"YearBookNames", "YearBook-Hardcover.KRBookTheme", "Year Book"},
};

struct DesignTables {
    Ref<NSMutableDictionary> themeForDesign = NSMutableDictionary::dictionary();
    Ref<NSMutableArray> defaultDesigns = NSMutableArray::array();
    std::vector<Ref<NSString>> sequences[2];
};

const DesignTables &designTables() {
    static DesignTables tables;
    static std::once_flag once;
    std::call_once(once, [] {
        for (const auto &[key, theme, defaultNames] : kThemes) {
            auto list = StringUtil::stringFromTable("Book"_ns, NSString::stringWithUTF8String(key),
                                                    NSString::stringWithUTF8String(defaultNames));
            auto names = list->componentsSeparatedByString(","_ns);
            for (const id &item : *names) {
                auto name = kr_cast<NSString>(item);
                if (!name || !name->length()) continue;
                tables.themeForDesign->setObject(NSString::stringWithUTF8String(theme), name);
                if (std::string(key) == "PictureBookNames") tables.defaultDesigns->addObject(name);
            }
        }
        const char *cycle0[] = {"Page-PictureBook1", "Page-PictureBook4", "Page-PictureBook2", "Page-PictureBook6",
                                "Page-PictureBook3"};
        const char *cycle1[] = {"Page-PictureBook1", "Page-PictureBook1", "Page-PictureBook2",
                                "Page-PictureBook1", "Page-PictureBook1", "Page-PictureBook2",
                                "Page-PictureBook1", "Page-PictureBook2", "Page-PictureBook1"};
        for (int s = 0; s < 2; ++s) {
            tables.sequences[s].push_back("Page-PictureBook00Cover"_ns);
            for (int i = 0; i < 49; ++i)
                tables.sequences[s].push_back(NSString::stringWithUTF8String(s == 0 ? cycle0[i % 5] : cycle1[i % 9]));
        }
    });
    return tables;
}

}  // namespace

}  // namespace kr_legacy

const std::vector<Ref<NSString>> &LegacyBookDefaultSequence(int which) {
    return kr_legacy::designTables().sequences[which ? 1 : 0];
}

namespace kr_legacy {

// ---- Page ------------------------------------------------------------------------------

void Page::setPageDesignName(const Ref<NSString> &name) {
    if (!(name && mPageDesignName && name->isEqualToString(mPageDesignName))) mPageDesignName = name;
}

void Page::initWithDictionary(const Ref<NSDictionary> &d) {
    if (!d) return;
    auto version = value<NSNumber>(d, "Version");
    mName = value<NSString>(d, "Name");
    mPageDesignName = value<NSString>(d, "Design");
    if (auto n = value<NSNumber>(d, "Image_Count")) mImageCount = n->intValue();
    if (auto n = value<NSNumber>(d, "Lock_State")) mLockState = n->boolValue();
    if (auto n = value<NSNumber>(d, "Cover_State")) mCoverState = n->boolValue();
    if (auto a = value<NSArray>(d, "TextBlockIndex_List")) mTextBlockIndexList = a->mutableCopy();
    if (auto a = value<NSArray>(d, "TextBlock_List")) mTextBlockList = a->mutableCopy();
    if (version && version->intValue() >= 9) {
        mKeyList = value<KeyMgr>(d, "LockedPhoto_KeyList");
    } else if (auto locked = value<NSArray>(d, "LockedPhoto_List")) {
        mKeyList = KeyMgr::keyMgr();
        for (const id &item : *locked) {
            auto coded = kr_cast<DictionaryCodedObject>(item);
            Ref<NSDictionary> entry = coded ? coded->dictionary() : kr_cast<NSDictionary>(item);
            if (Key k = entry ? KeyValueOfObject(entry->objectForKey("Key"_ns)) : 0) mKeyList->add(k);
        }
    }
}

void Page::encodeWithDictionary(const Ref<NSMutableDictionary> &d) const {
    d->setObject(NSNumber::numberWithInt(9), "Version"_ns);
    if (mName) d->setObject(mName, "Name"_ns);
    if (mPageDesignName) d->setObject(mPageDesignName, "Design"_ns);
    d->setObject(NSNumber::numberWithInt(mImageCount), "Image_Count"_ns);
    d->setObject(NSNumber::numberWithBool(mLockState), "Lock_State"_ns);
    d->setObject(NSNumber::numberWithBool(mCoverState), "Cover_State"_ns);
    if (mTextBlockIndexList) d->setObject(mTextBlockIndexList, "TextBlockIndex_List"_ns);
    if (mTextBlockList) d->setObject(mTextBlockList, "TextBlock_List"_ns);
    if (mKeyList) d->setObject(mKeyList, "LockedPhoto_KeyList"_ns);
}

void Page::initWithCoder(NSCoder &coder) {
    NSInteger classVersion = coder.versionForClassName("Page");
    if (classVersion >= 6) {
        initWithDictionary(kr_cast<NSDictionary>(coder.decodeObject()));
        return;
    }
    int32_t stored = 0;
    coder.decodeValueOfObjCType("i", &stored);
    if (stored != classVersion) NSLog("Page class version %d reading file with version %d"_ns, int(classVersion), int(stored));
    if (stored > 0) {
        mName = kr_cast<NSString>(coder.decodeObject());
        if (stored >= 3) mPageDesignName = kr_cast<NSString>(coder.decodeObject());
    }
    if (stored > 1) coder.decodeValueOfObjCType("i", &mImageCount);
    char c = 0;
    if (stored > 3) {
        coder.decodeValueOfObjCType("c", &c);
        mLockState = c;
    }
    if (stored > 4) {
        coder.decodeValueOfObjCType("c", &c);
        mCoverState = c;
    }
}

void Page::encodeWithCoder(NSCoder &coder) const {
    auto d = NSMutableDictionary::dictionary();
    encodeWithDictionary(d);
    coder.encodeObject(d);
}

KRPhotoList *Page::lockedPhotoList(ImageDB *db) const {
    KRPhotoList *list = KRPhotoListNew();
    if (!db || !mKeyList) return list;
    for (NSUInteger i = 0; i < mKeyList->count(); ++i)
        if (KRPhotoInfo *p = db->photoForKey(mKeyList->keyAtIndex(i))) KRPhotoListAddPhoto(list, p);
    return list;
}

Page::~Page() { KRPhotoListDelete(mLockedPhotoList); }

ImageDB *Page::imageDB() const {
    DBAlbum *album = mBook ? mBook->parentAlbum() : nullptr;
    return album ? dynamic_cast<ImageDB *>(album->db()) : nullptr;
}

KRPhotoList *Page::lockedPhotoList() {
    if (!mLockedPhotoList) mLockedPhotoList = lockedPhotoList(imageDB());
    return KRPhotoListNewCopy(mLockedPhotoList);
}

KRPhotoInfo *Page::photoAtIndex(NSInteger index) {
    KRPhotoList *list = lockedPhotoList();
    KRPhotoInfo *photo = index >= 0 && index < KRPhotoListCount(list) ? KRPhotoListPhotoAtIndex(list, int32_t(index)) : nullptr;
    KRPhotoListDelete(list);
    return photo;
}

NSInteger Page::indexOfLockedPhoto(KRPhotoInfo *photo) {
    if (!mLockState || !photo) return -1;
    KRPhotoList *list = lockedPhotoList();
    NSInteger index = KRPhotoListIndexOfKey(list, photo->key());
    KRPhotoListDelete(list);
    return index;
}

void Page::clearLockedPhotoList() {
    KRPhotoListDelete(mLockedPhotoList);
    mLockedPhotoList = nullptr;
}

void Page::createLockedPhotoListWithCount(NSUInteger) {
    if (!mLockedPhotoList && !mKeyList) mLockedPhotoList = KRPhotoListNew();
}

Ref<NSString> Page::textBlockAtIndex(NSUInteger place) const {
    if (!mTextBlockIndexList || !mTextBlockList) return nullptr;
    for (NSUInteger i = 0; i < mTextBlockIndexList->count() && i < mTextBlockList->count(); ++i) {
        auto n = kr_cast<NSNumber>(mTextBlockIndexList->objectAtIndex(i));
        if (n && NSUInteger(n->unsignedIntegerValue()) == place) return kr_cast<NSString>(mTextBlockList->objectAtIndex(i));
    }
    return nullptr;
}

void Page::addTextBlock(const Ref<NSString> &text, NSUInteger place) {
    if (!text) return;
    if (!mTextBlockIndexList) mTextBlockIndexList = NSMutableArray::array();
    if (!mTextBlockList) mTextBlockList = NSMutableArray::array();
    for (NSUInteger i = 0; i < mTextBlockIndexList->count() && i < mTextBlockList->count(); ++i) {
        auto n = kr_cast<NSNumber>(mTextBlockIndexList->objectAtIndex(i));
        if (n && NSUInteger(n->unsignedIntegerValue()) == place) {
            mTextBlockList->replaceObjectAtIndex(i, text);
            return;
        }
    }
    mTextBlockIndexList->addObject(NSNumber::numberWithUnsignedInteger(place));
    mTextBlockList->addObject(text);
}

Ref<NSMutableArray> Page::arrayWithTextBlocks(const Ref<NSArray> &previous) const {
    if (!mTextBlockIndexList || mTextBlockIndexList->count() == 0) return nullptr;
    auto texts = previous ? previous->mutableCopy() : NSMutableArray::arrayWithCapacity(10);
    const NSUInteger limit = 10000;  // place numbers come from old files
    NSUInteger highest = 0;
    for (const id &n : *mTextBlockIndexList)
        if (auto num = kr_cast<NSNumber>(n); num && num->unsignedIntegerValue() < limit)
            highest = std::max<NSUInteger>(highest, num->unsignedIntegerValue());
    while (texts->count() < highest + 1) texts->addObject(""_ns);
    for (NSUInteger i = 0; i < mTextBlockIndexList->count() && mTextBlockList && i < mTextBlockList->count(); ++i) {
        auto num = kr_cast<NSNumber>(mTextBlockIndexList->objectAtIndex(i));
        auto text = kr_cast<NSString>(mTextBlockList->objectAtIndex(i));
        if (num && text && num->unsignedIntegerValue() <= highest) texts->replaceObjectAtIndex(num->unsignedIntegerValue(), text);
    }
    auto first = kr_cast<NSString>(texts->objectAtIndex(0));
    if ((!first || !first->length()) && mBook && mBook->parentAlbumName())
        texts->replaceObjectAtIndex(0, mBook->parentAlbumName());
    return texts;
}

// ---- Book ------------------------------------------------------------------------------

void Book::setPageList(const Ref<NSMutableArray> &pages) {
    mPageList = pages;
    if (mPageList)
        for (const id &p : *mPageList)
            if (auto page = kr_cast<Page>(p)) page->setBook(this);
}

Ref<NSString> Book::parentAlbumName() const { return mParentAlbum ? mParentAlbum->name() : mParentAlbumName; }

void Book::resetFontsToDefaults() { captionFontName = commentFontName = titleFontName = textFontName = nullptr; }

void Book::removePageDesignForPage(NSUInteger index) {
    if (mPageList && index < mPageList->count()) mPageList->removeObjectAtIndex(index);
}

void Book::removeAllPageDesigns() {
    if (mPageList) mPageList->removeAllObjects();
}

const BookPageInfo &Book::bookPageInfoWithPageRect(NSRect rect, DBAlbum *album, int32_t start) {
    mPageInfo = BookPageInfo{rect, true, true, false, album, start, 0};
    return mPageInfo;
}

id Book::copyWithZone(void *) const {
    auto copy = makeRef<Book>();
    copy->mParentAlbum = mParentAlbum;
    copy->mParentAlbumName = mParentAlbumName;
    copy->mBookDesignName = mBookDesignName ? kr_cast<NSString>(mBookDesignName->copy()) : nullptr;
    if (mPageList) copy->mPageList = mPageList->mutableCopy();
    copy->captionFontName = captionFontName;
    copy->commentFontName = commentFontName;
    copy->titleFontName = titleFontName;
    copy->textFontName = textFontName;
    return copy;
}

Ref<Page> Book::pageAtIndex(NSUInteger index) const {
    return mPageList && index < mPageList->count() ? kr_cast<Page>(mPageList->objectAtIndex(index)) : nullptr;
}

void Book::initWithDictionary(const Ref<NSDictionary> &d) {
    if (!d) return;
    mBookDesignName = value<NSString>(d, "Design");
    if (!mBookDesignName) NSLog("BookDesignName is nil!"_ns);
    if (auto pages = value<NSArray>(d, "Pages")) setPageList(pages->mutableCopy());
    captionFontName = value<NSString>(d, "CaptionFont");
    commentFontName = value<NSString>(d, "CommentFont");
    titleFontName = value<NSString>(d, "TitleFont");
    textFontName = value<NSString>(d, "TextFont");
}

void Book::encodeWithDictionary(const Ref<NSMutableDictionary> &d) const {
    if (mBookDesignName) d->setObject(mBookDesignName, "Design"_ns);
    if (mPageList) d->setObject(mPageList, "Pages"_ns);
    const std::pair<const Ref<NSString> &, const char *> fonts[] = {
        {captionFontName, "CaptionFont"}, {commentFontName, "CommentFont"}, {titleFontName, "TitleFont"}, {textFontName, "TextFont"}};
    for (const auto &[font, key] : fonts)
        if (font) d->setObject(font, NSString::stringWithUTF8String(key));
}

void Book::initWithCoder(NSCoder &coder) {
    NSInteger version = coder.versionForClassName("Book");
    if (version >= 3) {
        initWithDictionary(kr_cast<NSDictionary>(coder.decodeObject()));
        return;
    }
    id design = coder.decodeObject();
    if (version != 1) mBookDesignName = kr_cast<NSString>(design);
    int32_t count = 0;
    coder.decodeValueOfObjCType("i", &count);
    if (count <= 0) return;
    auto pages = NSMutableArray::array();
    for (int32_t i = 0; i < count; ++i)  // a count beyond the data ends in an archive error
        if (auto page = kr_cast<Page>(coder.decodeObject())) pages->addObject(page);
    setPageList(pages);
}

void Book::encodeWithCoder(NSCoder &coder) const {
    auto d = NSMutableDictionary::dictionary();
    encodeWithDictionary(d);
    coder.encodeObject(d);
}

static bool followsSequence(const Ref<NSMutableArray> &pages, const std::vector<Ref<NSString>> &sequence) {
    NSUInteger n = std::min<NSUInteger>(pages ? pages->count() : 0, sequence.size());
    for (NSUInteger i = 0; i < n; ++i) {
        auto page = kr_cast<Page>(pages->objectAtIndex(i));
        auto design = page ? page->pageDesignName() : nullptr;
        if (!design || !design->isEqualToString(sequence[i])) return false;
    }
    return true;
}

bool Book::isRealBook() const {
    const DesignTables &t = designTables();
    if (!mBookDesignName || !t.defaultDesigns->containsObject(mBookDesignName)) return true;
    if (captionFontName || commentFontName || titleFontName || textFontName) return true;
    if (mPageList)
        for (const id &p : *mPageList)
            if (auto page = kr_cast<Page>(p); page && page->textBlockCount()) return true;
    if (followsSequence(mPageList, t.sequences[0])) return false;
    return !followsSequence(mPageList, t.sequences[1]);
}

Ref<NSMutableDictionary> Book::dictionaryWithLegacyBookInfo() const {
    auto info = NSMutableDictionary::dictionaryWithCapacity(25);
    const std::pair<const Ref<NSString> &, const char *> fonts[] = {
        {captionFontName, "caption_font"}, {titleFontName, "title_font"}, {commentFontName, "comment_font"}, {textFontName, "text_font"}};
    for (const auto &[font, key] : fonts)
        if (font) info->setObject(font, NSString::stringWithUTF8String(key));
    Ref<NSArray> previous;
    for (NSUInteger i = 0; i < pageDesignCount(); ++i) {
        auto texts = pageAtIndex(i) ? pageAtIndex(i)->arrayWithTextBlocks(previous) : nullptr;
        if (!texts) continue;
        info->setObject(texts, NSNumber::numberWithUnsignedInteger(i));
        previous = texts;
    }
    return info;
}

Ref<NSString> Book::newBookThemeName() const {
    return mBookDesignName ? kr_cast<NSString>(designTables().themeForDesign->objectForKey(mBookDesignName)) : nullptr;
}

}  // namespace kr_legacy
