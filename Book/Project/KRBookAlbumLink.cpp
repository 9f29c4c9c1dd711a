// The project and the book album that owns it: the project read from the
// album's stored dictionary, the placed and unplaced photo counts, the scrap
// page's switch of the editor's strip, the unloading of cached objects and the
// move of an older generation's book onto its current theme.
#include "Album/Album.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRBookProjectFactory.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/CachedBundle.h"
#include "Book/Theme/KRTemplate.h"

#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Graphics/NSColor.h"

#include <algorithm>
#include <memory>

KR_METHODS(KRBook)
{
    cls.addMethod("_scrapChanged:", &KRBook::_scrapChanged);
}

namespace {
inline constexpr NSStringConstant kInsideCoverDesign{"KRSpecialPage-InsideCover"};
inline constexpr NSStringConstant kInsideBackCoverDesign{"KRSpecialPage-InsideBackCover"};
}  // namespace

void KRBook::openMessageChannel() {
    // A theme's prototype has no editor strip to switch.
    if (!mIsPrototype)
        NSNotificationCenter::defaultCenter()->addObserver(this, SEL("_scrapChanged:"), BookScrapContentsChanged,
                                                           nullptr);
    mNotificationActive = true;
    mThumbViewShowing = true;
}

void KRBook::handOverToAlbum(BookAlbum *album) {
    if (album) album->setBook(this);
    openMessageChannel();
}

void KRBook::_scrapChanged(NSNotification *notification) {
    auto *page = notification ? kr_cast<KRPage>(notification->object()).get() : nullptr;
    if (!page || page->parent() != this) return;
    if (mSwitchToUnplacedIfModified) mThumbViewShowing = false;
}

NSUInteger KRBook::placedPhotoCount() const {
    BookAlbum *owner = album();
    return owner ? owner->placedPhotos().size() : 0;
}

NSUInteger KRBook::unplacedPhotoCount() const {
    BookAlbum *owner = album();
    if (!owner) return 0;
    const NSUInteger all = static_cast<NSUInteger>(std::max(0, owner->count()));
    const NSUInteger placed = placedPhotoCount();
    // Placed photos the album no longer holds leave no negative count.
    return all > placed ? all - placed : 0;
}

std::vector<Key> KRBook::placedPhotoKeys() {
    std::unique_ptr<KRPhotoList> placed(allPlacedPhotos());
    std::vector<Key> keys;
    if (!placed) return keys;
    for (int32_t i = 0; i < placed->count(); ++i)
        if (KRPhotoInfo *photo = placed->at(i)) keys.push_back(photo->key());
    return keys;
}

void KRBook::unloadCachedObjects() {
    for (const Ref<KRPage> &page : mPages) page->unloadCachedObjects();
    for (const Ref<KRPage> &page : {mScrapAreaPage, mDefaultLayoutPage})
        if (page) page->unloadCachedObjects();
    if (mTemplate) mTemplate->releaseAllArtElementsForBook(this);
}

// ---- An older generation's book onto its current theme

namespace {

// Whether a reflow onto the cover design keeps what the user put on the
// page: no more photos than the cover has holes, and no stored element of a
// kind this program cannot read (the reflow carries photos and texts only).
bool coverTakesWhole(KRPage *page, size_t photos, KRPage *cover) {
    return !page->hasUnreadElements() && photos <= cover->holeElements().size();
}

}  // namespace

Ref<NSString> KRBook::upgradeCover(KRTemplate *theme, KRBook *proto) {
    KRPage *first = firstPage();
    Ref<KRPage> cover = theme->dustJacketFront() ? proto->pageWithPageDesign(theme->dustJacketFront()) : nullptr;
    if (!first || !cover) return first ? first->backgroundPageDesign() : nullptr;
    std::unique_ptr<KRPhotoList> placed(imagesOnPage(first, false));
    const size_t photos = size_t(placed->count());
    if (!coverTakesWhole(first, photos, cover.get())) {
        // The old first page stays as it was stored, the jacket's cover before it.
        addJacketPage(theme, theme->dustJacketFront(), first->backgroundPageDesign(), 0);
        return first->backgroundPageDesign();
    }
    if (first->totalHoleCount() == 0) {
        // A cover without photos: the blank design on the cover's background.
        Ref<NSString> coverBackground = cover->backgroundPageDesign();
        if (KRPage *blank = theme->blankPageForPage(cover.get())) {
            cover = KRPage::initWithPage(blank, this);
            cover->setBackgroundPageDesign(coverBackground, nullptr, false);
        }
    }
    const KRPage::Elements texts = first->textElements(false);
    reflowPage(first, cover.get(), true, true);
    first->setPageType(cover->pageType());
    first->copyTextFromTextElements(texts, true, false);
    if (!first->backgroundPageDesign()) first->setBackgroundPageDesign(cover->backgroundPageDesign(), nullptr, false);
    return first->backgroundPageDesign();
}

void KRBook::addJacketPage(KRTemplate *theme, const Ref<NSString> &design, const Ref<NSString> &background,
                           NSUInteger at) {
    KRBook *proto = theme->prototype();
    Ref<KRPage> model = design && proto ? proto->pageWithPageDesign(design) : nullptr;
    if (!model) return;
    Ref<KRPage> page = KRPage::initWithPage(model.get(), this);
    if (background) page->setBackgroundPageDesign(background, nullptr, false);
    addPage(page, std::min<NSUInteger>(at, mPages.size()));
}

bool KRBook::upgradeFromPre7Library() {
    // Stored converted, a project read only in part would lose what was not read.
    if (!mTemplate || wasReadInPart()) return false;
    const int code = mTemplate->productTypeCode();
    Ref<KRTemplate> theme = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(mTemplate->bundleName()));
    KRBook *proto = theme ? theme->prototype() : nullptr;
    for (const Ref<KRPage> &page : Pages(mPages)) {
        Ref<NSString> design = page->pageDesign();
        if (design && (design->isEqualToString(kInsideCoverDesign) || design->isEqualToString(kInsideBackCoverDesign)))
            removePage(page);
    }
    if (!proto || !firstPage()) return true;
    Ref<NSString> background;
    if (code != 11) {
        background = upgradeCover(theme.get(), proto);
        if (code == 6) {
            addJacketPage(theme.get(), theme->dustJacketFrontFlap(), background, 1);
            addJacketPage(theme.get(), theme->dustJacketBackFlap(), background, mPages.size());
        }
    } else {
        KRPage *first = firstPage();
        background = first->backgroundPageDesign();
        if (!background && first->backgroundColor() && first->backgroundColor()->redComponent() == 0.0)
            background = NSString::stringWithUTF8String("Black");
    }
    addJacketPage(theme.get(), theme->dustJacketBack(), background, mPages.size());
    return true;
}

// ---- The factory the book albums use

Ref<BookProject> KRBookProjectFactory::projectFromDictionary(const Ref<NSDictionary> &dictionary, BookAlbum *album) {
    if (!dictionary) return nullptr;
    Ref<KRBook> book = KRBook::initWithDictionary(dictionary, nullptr, album ? album->db() : nullptr, false);
    // A project whose stored key names no album of the library takes its owner's photos.
    if (album && !book->photoList()) book->_getImageListFromAlbum(album);
    if (album) book->setAlbum(album);
    return book;
}

Ref<BookProject> KRBookProjectFactory::projectFromOldBook(BookAlbum *album) {
    return album ? KRBook::initWithOldBookAlbum(album, album) : nullptr;
}
