// Projects coming into being from an album: the album's photos copied, and
// an old-format book of an earlier library converted onto the current
// theme that replaces its design, keeping its photos and text.
#include "Album/Album.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRLibraryTransaction.h"
#include "Book/Project/KRPage.h"
#include "DB/LegacyBook.h"

#include "model/KRPhotoList.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <cfloat>
#include <memory>

namespace {
bool debugMode() { return NSUserDefaults::standardUserDefaults()->boolForKey("BookDebugMode"_ns); }

// The theme of a bundle file name ("X.KRBookTheme") on the search path; a
// theme of no bundle when no search folder holds it.
Ref<KRTemplate> themeForBundleName(const Ref<NSString> &name) {
    Ref<NSString> plain = name && name->hasSuffix(".KRBookTheme"_ns) ? name->stringByDeletingPathExtension() : name;
    return KRTemplate::initWithBundle(plain ? KRTemplate::themeBundleWithName(plain) : nullptr);
}
}  // namespace

void KRBook::_getImageListFromAlbum(Album *album) {
    if (!album) return;
    mAlbumKey = album->key();
    std::unique_ptr<KRPhotoList> photos(album->unsortedArray());
    setPhotoList(photos.get());
}

Ref<KRBook> KRBook::initWithOldBookAlbum(Album *oldAlbum, BookAlbum *newAlbum) {
    if (!oldAlbum || !newAlbum || !oldAlbum->oldBook()) return nullptr;
    Ref<Book> old = oldAlbum->oldBook();
    Ref<KRBook> book = init();
    book->mNotificationActive = false;
    book->mSwitchToUnplacedIfModified = true;
    book->mDB = newAlbum->db();
    book->_getImageListFromAlbum(oldAlbum);
    std::vector<Ref<NSString>> designs;
    if (Ref<NSMutableArray> pages = old->pageList())
        for (const id &o : *pages)
            if (auto page = kr_cast<Page>(o)) designs.push_back(page->pageDesignName());
    book->convertOldBook(themeForBundleName(old->newBookThemeName()), designs, newAlbum->legacyBookInfo());
    book->handOverToAlbum(newAlbum);
    return book;
}

void KRBook::convertOldBook(const Ref<KRTemplate> &theme, const std::vector<Ref<NSString>> &oldDesigns,
                            const Ref<NSDictionary> &legacyInfo) {
    mIsPrototype = false;
    mCalendarBaseDate = -DBL_MAX;
    mNotificationActive = false;
    if (theme && theme->themeBundle()) adoptTheme(theme);
    else mTemplate = theme;
    mPrintsPageNumbers = mShowsCaptions = true;
    KRLibraryTransaction transaction(db());
    const int32_t photoCount = mPhotoList ? mPhotoList->count() : 0;
    KRBook *proto = mTemplate ? mTemplate->prototype() : nullptr;
    size_t holes = 0;
    for (size_t i = 0; i < oldDesigns.size(); ++i) {
        Ref<KRPage> design = proto && oldDesigns[i] ? proto->pageWithPageDesign(oldDesigns[i]) : nullptr;
        if (!design) {
            if (debugMode())
                NSLog("KRBook: error in book conversion -- theme does not know about page design \"%@\"",
                      oldDesigns[i]);
            continue;
        }
        Ref<KRPage> page = KRPage::initWithPage(design.get(), this);
        // The legacy text is kept by the old page's place in the old book.
        if (legacyInfo) page->copyLegacyBookInfo(legacyInfo, i);
        addPage(page);
        holes += design->holeElements().size();
        if (holes >= static_cast<size_t>(photoCount)) break;
    }
    const auto holeElements = allHoleElements(false);
    for (size_t i = 0; i < holeElements.size() && static_cast<int32_t>(i) < photoCount; ++i)
        holeElements[i]->fillHole(KRPhotoInfoObject(mPhotoList->at(static_cast<int32_t>(i))));
    for (const auto &page : Pages(mPages)) reflowPage(page.get(), true, false);
    if (mTemplate) {
        mBookSize = mTemplate->bookSize();
        mBookCoverSize = mTemplate->bookCoverSize();
        mDoubleSided = mTemplate->isDoubleSided();
        mAlternatePages = mTemplate->alternatesPages();
        mPrintsPageNumbers = mTemplate->printsPageNumbers();
        mBleed = mTemplate->bleedAllowance();
        if (proto) mDefaultPageNumberElements = proto->defaultPageNumberElements();
    }
    mHasUserText = false;
    mShowsCaptions = true;
    mIncludeZentaBranding = true;
    mNotificationActive = true;
}

Ref<KRBook> KRBook::initWithAlbum(BookAlbum *album, KRTemplate *theme) {
    return initWithAlbum(album, theme, album ? album->db() : nullptr);
}

Ref<KRBook> KRBook::initWithAlbum(BookAlbum *album, KRTemplate *theme, KRLibraryStore *library) {
    Ref<KRBook> book = init();
    book->mNotificationActive = false;
    if (album && album->db()) {
        book->mDB = album->db();
        book->_getImageListFromAlbum(album);
    } else if (album) {
        book->mDB = library;
        book->mAlbumKey = album->key();
        std::unique_ptr<KRPhotoList> photos(KRPhotoListNew());
        for (Key key : album->photoKeys())
            if (KRPhotoInfo *photo = library ? library->photoForKey(key) : nullptr)
                photos->insertPhoto(photo, false, int32_t(photos->count()), false, false);
        book->setPhotoList(photos.get());
    }
    book->mSwitchToUnplacedIfModified = true;
    book->buildOnTheme(Ref<KRTemplate>(theme), album && album->onePhotoPerPage());
    book->handOverToAlbum(album);
    return book;
}

void KRBook::buildOnTheme(Ref<KRTemplate> theme, bool onePerPage) {
    mIsPrototype = false;
    mCalendarBaseDate = -DBL_MAX;
    mNotificationActive = false;
    if (!theme) return;
    mLeadingEnabled = theme->leadingEnabled();
    if (theme->productTypeCode() == 4 || theme->productTypeCode() == 5 || theme->productTypeCode() == 9 ||
        theme->productTypeCode() == 10)
        theme = bestThemeForCardBasedOnTheme(theme.get(), nullptr);
    adoptTheme(theme);
    mDoubleSided = theme->isDoubleSided();
    mIsWireBound = theme->isWireBound();
    KRBook *proto = theme->prototype();
    if (isCalendarProduct() && proto) {
        mCalendarBaseDate = proto->calendarBaseDate();
        makeCalendarData(proto->calendarSources());
        updateCalendarDataDates();
    }
    theme->fillBook(this, mPhotoList.get(), onePerPage, true, true);
    setBookSize(theme->bookSize(), true);
    setBookCoverSize(theme->bookCoverSize());
    mAlternatePages = theme->alternatesPages();
    mPrintsPageNumbers = theme->printsPageNumbers();
    mBleed = theme->bleedAllowance();
    mHasUserText = false;
    mShowsCaptions = true;
    mIncludeZentaBranding = proto ? proto->includeZentaBrandingOnPage(nullptr) : true;
    for (bool KRBook::*flag : kLinkedTextPrefs) this->*flag = false;
    mLinkedTextTitlePref = true;
    mNotificationActive = true;
    mDefaultPageNumberElements = proto ? proto->defaultPageNumberElements() : std::vector<Ref<NSDictionary>>{};
}
