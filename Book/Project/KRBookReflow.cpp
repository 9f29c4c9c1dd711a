// Reflowing pages into the theme's designs: the photos a page shows and the
// designs it can move to.
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"

#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"

KRPhotoList *KRBook::imagesOnPage(KRPage *page, bool markForOrientation) {
    auto *list = new KRPhotoList();
    list->setListDatabase(db());
    if (!page) return list;
    page->clearHoleElementCache();
    for (KRPageElement *hole : page->orderedHoleElements()) {
        KRPhotoInfo *photo = KRPhotoInfoFromObject(hole->photoInfo());
        if (!photo) continue;
        if (markForOrientation && hole->flipOrientation()) photo->incrementUseCount();
        list->insertPhoto(photo, false, list->count(), false, false);
    }
    return list;
}

bool KRBook::canTraversePage(KRPage *page, int direction) const {
    if (!page || !mTemplate || !mTemplate->prototype() || (direction != 0 && direction != 1)) return false;
    Ref<NSString> tag = direction == 0 ? page->increasedHoleCountPage() : page->decreasedHoleCountPage();
    if (!tag || (page->pageDesign() && tag->isEqualToString(page->pageDesign()))) return false;
    return mTemplate->prototype()->pageWithPageDesign(tag) != nullptr;
}
