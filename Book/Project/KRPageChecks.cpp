// What a page answers before it is printed or ordered: clipped text, photos
// of too low a resolution and photos whose image changed size since they
// were placed.
#include "Book/Elements/KRCalendarElement.h"
#include "Book/Elements/KRTextElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRLibraryTransaction.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"

#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSNotification.h"

namespace {
constexpr int kFullSize = 6;  // image kind of the full-size image
}  // namespace

bool KRPage::hasClippedText() const {
    for (const auto &e : mElements) {
        if (auto *box = kr_cast<KRTextElement>(e.get()); box && box->textIsClipped()) return true;
        if (auto *calendar = kr_cast<KRCalendarElement>(e.get()); calendar && calendar->textIsClipped()) return true;
    }
    return false;
}

bool KRPage::hasLowQualityImages() {
    for (KRPageElement *hole : holeElements())
        if (auto *photo = kr_cast<KRImageElement>(hole); photo && photo->isLowQuality()) return true;
    return false;
}

void KRPage::resizedImageCheck() {
    const auto holes = holeElements();  // a refill clears the cache
    for (KRPageElement *hole : holes) {
        auto *element = kr_cast<KRImageElement>(hole);
        KRPhotoInfo *photo = element ? element->photo() : nullptr;
        if (!photo) continue;
        NSSize reference{0, 0};
        {
            KRLibraryTransaction transaction(mParent ? mParent->db() : nullptr);
            if (KRImage *full = photo->image(kFullSize)) {
                CGSize s = full->size(true);
                reference = {static_cast<CGFloat>(s.width), static_cast<CGFloat>(s.height)};
            }
        }
        const NSSize recorded = element->imageSize();
        if (recorded.width == reference.width && recorded.height == reference.height) continue;
        setIsChanging(true);
        element->createHole();
        element->fillHole(KRPhotoInfoObject(photo));
        setIsChanging(false);
        auto *owner = dynamic_cast<KRPage *>(element->parent());
        NSNotificationCenter::defaultCenter()->postNotificationName(
            BookPageContentsChanged, id(static_cast<NSObject *>(owner ? owner : this)));
    }
}

bool KRPage::validate(const Ref<NSMutableString> &report) {
    bool valid = true;
    auto fail = [&](const char *format, const Ref<NSString> &name) {
        report->appendFormat(format, mPageDesignTag, name);
        valid = false;
    };
    KRBook *book = mParent.get();
    KRTemplate *theme = book ? book->bookTemplate() : nullptr;
    auto pageOf = [&](const Ref<NSString> &design) { return book && design ? book->pageWithPageDesign(design) : nullptr; };
    if (mAlternativePageDesigns)
        for (const id &o : *mAlternativePageDesigns) {
            auto alternative = kr_cast<NSString>(o);
            if (!pageOf(alternative)) fail("Page %@: alternative page %@ does not exist in book\n", alternative);
            if (theme && theme->pageDesignIsVisibleInTemplate(mPageDesignTag) &&
                theme->pageDesignIsVisibleInTemplate(alternative))
                fail("Page %@: alternative page %@ is also a visible page\n", alternative);
        }
    if (mIncreasedHoleCountPage) {
        Ref<KRPage> more = pageOf(mIncreasedHoleCountPage);
        if (!more) fail("Page %@: increased hole count page %@ does not exist in book\n", mIncreasedHoleCountPage);
        else if (more->totalHoleCount() <= totalHoleCount())
            fail("Page %@: increased hole count page %@ doesn't actually have more holes\n", mIncreasedHoleCountPage);
    }
    if (mDecreasedHoleCountPage) {
        Ref<KRPage> fewer = pageOf(mDecreasedHoleCountPage);
        if (!fewer) fail("Page %@: decreased hole count page %@ does not exist in book\n", mDecreasedHoleCountPage);
        else if (fewer->totalHoleCount() >= totalHoleCount())
            fail("Page %@: decreased hole count page %@ doesn't actually have less holes\n", mDecreasedHoleCountPage);
    }
    if (mBackgroundImageName && !pathForThemeResource(mBackgroundImageName))
        fail("Page %@: background image resource %@ does not exist in theme\n", mBackgroundImageName);
    if (mBackgroundThumbnailName && !pathForThemeResource(mBackgroundThumbnailName))
        fail("Page %@: background thumbnail %@ does not exist in book\n", mBackgroundThumbnailName);
    if (static_cast<NSInteger>(holeElements().size()) != totalHoleCount()) {
        report->appendFormat("Page %@: total hole count != # of hole elements on page\n", mPageDesignTag);
        valid = false;
    }
    for (const auto &e : mElements)
        if (!e->validate(report)) valid = false;
    return valid;
}
