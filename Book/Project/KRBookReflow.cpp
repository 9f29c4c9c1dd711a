// Reflowing pages into the theme's designs: the photos a page shows, the
// designs it can move to, flowing photos into a design with the page's text,
// calendars, adjustments, backgrounds and map settings kept, moving photos
// between pages and replacing a page by another design.
#include "Book/Elements/KRMapElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRLibraryTransaction.h"
#include "Book/Project/KRPage.h"

#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"

#include <algorithm>
#include <cmath>
#include <memory>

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

// ---- Flowing photos into a design ------------------------------------------------------

namespace {
using ElementRefs = std::vector<Ref<KRPageElement>>;

ElementRefs retained(const std::vector<KRPageElement *> &elements) {
    ElementRefs out;
    for (KRPageElement *e : elements) out.emplace_back(e);
    return out;
}

// Usage counts raised for the orientation match go back down; the list goes.
void releasePhotoList(KRPhotoList *list) {
    for (int32_t i = 0; i < list->count(); ++i)
        if (list->at(i)->useCount() > 0) list->at(i)->decrementUseCount();
    delete list;
}

bool hasMasterBackgrounds(KRTemplate *theme) {
    return theme && theme->masterBackgrounds() && theme->masterBackgrounds()->count() > 0;
}

bool tallerThanWide(NSSize s) { return s.height > s.width; }
bool widerThanTall(NSSize s) { return s.width > s.height; }
}  // namespace

void KRBook::_flowPage(KRPage *page, KRPage *design, KRPhotoList *photos, bool force, bool notify) {
    flowPage(page, design, photos, force, notify, true);
}

void KRBook::flowPage(KRPage *page, KRPage *design, KRPhotoList *photos, bool force, bool notify,
                      bool mayFlowAgain) {
    if (!page || !design || (design == page && !force)) return;
    Ref<KRPage> keepDesign(design);
    bool overflow = false;
    // The photos go into the page again: the album counts them anew as they are placed.
    if (BookAlbum *owner = album(); owner && photos) {
        std::vector<KRPhotoInfo *> listed;
        for (int32_t i = 0; i < photos->count(); ++i) listed.push_back(photos->at(i));
        owner->removePhotosFromPlacedList(listed);
    }
    {
        KRLibraryTransaction transaction(db());
        const ElementRefs savedHoles = retained(page->holeElements());
        if (force) page->createHoles();
        KRPage::Elements savedText = page->editableTextElements(true, true, false);
        for (const auto &e : page->preservedPageText()) savedText.push_back(e);
        const KRPage::Elements savedCalendars = page->calendarElements();

        page->takeContentsFromPage(design, this, false);
        for (int32_t i = 0; photos && i < photos->count(); ++i) {
            KRPageElement *hole = page->nextHole();
            if (!hole) {
                overflow = true;
                break;
            }
            hole->fillHole(KRPhotoInfoObject(photos->at(i)));
        }
        page->copyPanAndZoomFromElements(savedHoles);
        page->copyTextFromTextElements(savedText, false);
        page->copyDataFromCalendarElements(savedCalendars);
        page->invalidateThumbnail();
    }
    if (overflow && mayFlowAgain && mTemplate) {
        // The photos now on the page, into the design the theme finds for them.
        std::unique_ptr<KRPhotoList> onPage(imagesOnPage(page, false));
        Ref<KRPage> choice = mTemplate->selectFromAlternatesForPage(page, onPage.get(), this, false);
        if (choice && choice.get() != page) flowPage(page, choice.get(), onPage.get(), false, false, false);
    }
    markAsModified();
    if (notify) page->notifyContentsChanged();
}

void KRBook::reflowPage(KRPage *page, bool preservingBackground, bool traverse) {
    if (!page || !mTemplate) return;
    Ref<KRPage> keep(page);
    page->clearSelection();
    KRPhotoList *photos = imagesOnPage(page, true);
    Ref<KRPage> savedBackground;
    Ref<NSString> savedDesign;
    if (preservingBackground && (isBookProduct() || isCutSheetProduct()) && hasMasterBackgrounds(mTemplate.get()))
        savedBackground = Ref<KRPage>(page->backgroundPage());
    else if (preservingBackground)
        savedDesign = page->backgroundPageDesign();
    _preserveImageAdjustmentsBeforeReflow(page);
    Ref<KRPage> choice = mTemplate->selectFromAlternatesForPage(page, photos, this, traverse);
    _flowPage(page, choice.get(), photos, false, false);
    releasePhotoList(photos);
    page->clearHoleElementCache();
    if (savedBackground)
        page->setBackgroundPage(savedBackground);
    else if (savedDesign)
        page->setBackgroundPageDesign(savedDesign, nullptr, false);
    _applyImageAdjustmentsAfterReflow(page);
    page->resetPageMap();
    page->notifyContentsChanged();
}

Ref<KRPage> KRBook::designTurnedForFirstPhoto(KRPage *page, KRPage *design) {
    Ref<KRPage> given(design);
    if (!isCutSheetProduct() || mThemeIsContactSheet || (mTemplate && mTemplate->isContactSheet())) return given;
    const auto &holes = page->holeElements();
    if (holes.empty() || !holes.front()->photoInfo()) return given;
    const bool portrait = page->photoIsPortrait(holes.front()->photoInfo());
    const NSSize size = design->pageSize();
    if ((!portrait && tallerThanWide(size)) || (portrait && widerThanTall(size))) {
        Ref<KRPage> turned = KRPage::initWithPage(design, this);
        turned->setPageSize({size.height, size.width}, true);
        return turned;
    }
    return given;
}

void KRBook::reflowPage(KRPage *page, KRPage *design, bool preservingBackground, bool force) {
    if (!page || !design || !mTemplate) return;
    Ref<KRPage> keep(page);
    Ref<KRPage> savedBackground;
    if (preservingBackground && (isBookProduct() || isCalendarProduct() || isCutSheetProduct()) &&
        hasMasterBackgrounds(mTemplate.get()))
        savedBackground = Ref<KRPage>(page->backgroundPage());
    _preserveImageAdjustmentsBeforeReflow(page);
    const KRPage::Elements savedMaps = page->allMapElements();
    Ref<KRPage> target = designTurnedForFirstPhoto(page, design);
    KRPhotoList *photos = imagesOnPage(page, true);
    const auto holeCount = static_cast<int32_t>(target->holeElements().size());
    while (photos->count() > holeCount) {
        KRPhotoInfo *dropped = photos->at(photos->count() - 1);
        if (dropped->useCount() > 0) dropped->decrementUseCount();
        photos->removeAtIndex(photos->count() - 1);
    }
    Ref<KRPage> choice = mTemplate->selectFromAlternatesForPage(target.get(), photos, this, false);
    _flowPage(page, choice.get(), photos, force, false);
    releasePhotoList(photos);
    page->clearHoleElementCache();
    if (savedBackground) page->setBackgroundPage(savedBackground);
    if (!savedMaps.empty() && choice.get() != page) copyAttributesFromMapElements(savedMaps, page);
    _applyImageAdjustmentsAfterReflow(page);
    page->notifyContentsChanged();
}

void KRBook::reflowPageWithPageOfType(KRPage *page, const Ref<NSString> &type, bool preservingBackground) {
    if (!page || !type) return;
    Ref<KRPage> keep(page);
    page->clearSelection();
    _preserveImageAdjustmentsBeforeReflow(page);
    Ref<KRPage> design;
    if (type->isEqualToString("KRPage-CustomPageType"_ns)) {
        const size_t holes = page->holeElements().size();
        KRPage *custom = nullptr;
        for (const auto &p : userCustomizedPages())
            if (!custom || p->holeElements().size() == holes) custom = p.get();
        if (custom) {
            design = KRPage::initWithPage(custom, this);
            design->makeHolesForElements(design->elements(), false);
        }
    } else if (mTemplate) {
        design = mTemplate->pageOfType(type, page);
    }
    if (design) reflowPage(page, design.get(), preservingBackground, false);
    _applyImageAdjustmentsAfterReflow(page);
    page->setHasBeenAltered(false);
}

void KRBook::ensurePage(KRPage *page, const Ref<NSString> &type) {
    if (!page || !type || !mTemplate) return;
    Ref<NSString> type2 = mTemplate->pageTypeWithPrefix(pageTypePrefixForComplement(page->pageType()),
                                                        pageTypeSuffixForComplement(type));
    if (type2) reflowPageWithPageOfType(page, type2, true);
}

// ---- Image adjustments and map settings across a reflow ---------------------------------

void KRBook::_preserveImageAdjustmentsBeforeReflow(KRPage *page) {
    mPreservedImageAdjustments = NSMutableArray::array();
    if (!page) return;
    for (KRPageElement *hole : page->orderedHoleElements()) {
        auto adjustments = NSMutableDictionary::dictionary();
        if (auto *photo = kr_cast<KRImageElement>(hole)) photo->encodeImageAdjustmentsInDictionary(adjustments);
        mPreservedImageAdjustments->addObject(adjustments);
    }
}

void KRBook::_applyImageAdjustmentsAfterReflow(KRPage *page) {
    if (!page || !mPreservedImageAdjustments) return;
    const auto holes = page->orderedHoleElements();
    for (size_t i = 0; i < std::min<size_t>(holes.size(), mPreservedImageAdjustments->count()); ++i)
        if (auto *photo = kr_cast<KRImageElement>(holes[i]))
            photo->takeImageAdjustmentsFromDictionary(kr_cast<NSDictionary>(mPreservedImageAdjustments->objectAtIndex(i)));
}

void KRBook::copyAttributesFromMapElements(const KRPage::Elements &maps, KRPage *page) {
    if (!page) return;
    const KRPage::Elements own = page->allMapElements();
    for (size_t i = 0; i < std::min(maps.size(), own.size()); ++i) {
        auto *s = kr_cast<KRMapElement>(maps[i].get());
        auto *d = kr_cast<KRMapElement>(own[i].get());
        if (!s || !d) continue;
        d->setConnectMarkers(s->connectMarkers());
        d->setHighResDisabled(s->highResDisabled());
        d->setReturnToStart(s->returnToStart());
        d->setRegionTextIsHidden(s->regionTextIsHidden());
        d->setNewPlaceIncrement(s->newPlaceIncrement());
        d->setUseStraightLines(s->useStraightLines());
        d->setTitle(s->title());
        if (d->isPageMap()) continue;
        d->setUserAltered(s->userAltered());
        if (d == s) continue;
        const Ref<NSArray> old = NSArray::arrayWithArray(d->markers());
        const Ref<NSArray> theirs = NSArray::arrayWithArray(s->markers());
        for (const id &m : *old)
            if (auto marker = kr_cast<KRMapElementMarker>(m)) d->removeMarker(marker.get());
        for (const id &m : *theirs)
            if (auto marker = kr_cast<KRMapElementMarker>(m)) d->addMarker(marker);
        d->clearVisibleMarkerCache();
        d->centerMapOnMarkers();
    }
}

// ---- Moving photos between pages and replacing pages ------------------------------------

KRPageElement *KRBook::moveElement(KRPageElement *element, KRPage *from, KRPage *to, bool notify, bool reflow) {
    if (!element || !to) return element;
    Ref<KRPageElement> keep(element);
    KRPageElement *hole = element->holeElement();
    id photo = hole ? hole->photoInfo() : nullptr;
    KRPageElement *result = element;
    KRPageElement *free = to->isScrapAreaPage() ? nullptr : to->nextHole();
    if (free && element->canCreateHole() && photo) {
        auto *a = kr_cast<KRImageElement>(free);
        auto *b = kr_cast<KRImageElement>(hole);
        if (a && b) a->swapImageAdjustmentsWithElement(b);
        free->fillHole(photo);
        result = free;
    } else if (photo) {
        auto moved = KRImageElement::initWithPhoto(KRPhotoInfoFromObject(photo));
        moved->copyLinkedElementsFrom(*element);
        to->addElement(moved, notify);
        result = moved.get();
    }
    if (from) {
        from->createHoleForElement(element);
        from->clearHoleElementCache();
    }
    if (reflow && !to->isScrapAreaPage()) reflowPage(to, true, !to->hasEmptyHole());
    if (from) from->clearSelection();
    return result;
}

bool KRBook::replacementIsTurned(KRPage *old, KRPage *replacement) {
    const NSSize s = old->pageSize();
    const NSRect box = replacement->boundingBoxOfElements(replacement->elements());
    const double bw = box.size.width, bh = box.size.height;
    // A design whose content has no usable size keeps the old page's orientation.
    if (!(bw > 0) || !(bh > 0) || !std::isfinite(bw) || !std::isfinite(bh)) return false;
    if (old->hasGroupElements()) {
        const double kept = std::trunc(std::trunc(s.width / bw) * (s.height / bh));
        const double turned = std::trunc(std::trunc(s.height / bw) * (s.width / bh));
        return kept < turned;
    }
    return (bw >= bh && s.height > s.width) || (bh > bw && s.width >= s.height);
}

void KRBook::replacePage(KRPage *old, KRPage *design, bool reflow) {
    if (!old || !design) return;
    Ref<KRPage> keepOld(old);
    Ref<KRPage> page = KRPage::initWithPage(design, this);
    page->setBackgroundPageDesign(old->backgroundPageDesign(), nullptr, false);
    const NSSize s = old->pageSize();
    page->setPageSize(replacementIsTurned(old, page.get()) ? NSSize{s.height, s.width} : s);

    ElementRefs left = retained(old->holeElements());
    auto room = static_cast<NSInteger>(page->holeElements().size());
    auto fill = [&] {
        while (!left.empty() && page->nextHole()) {
            Ref<KRPageElement> first = left.front();
            left.erase(left.begin());
            if (first->photoInfo()) moveElement(first.get(), old, page.get(), false, false);
            --room;
        }
    };
    fill();
    const NSInteger at = indexOfPage(old);
    removePageAtIndex(at);
    page->setParent(this);
    addPage(page, static_cast<NSUInteger>(std::max<NSInteger>(at, 0)));
    if (!reflow) return;

    Pages gathered;
    for (NSInteger i = indexOfPage(page.get()) + 1; room > 0 && i < static_cast<NSInteger>(mPages.size()); ++i) {
        KRPage *next = mPages[static_cast<size_t>(i)].get();
        for (const auto &e : retained(next->holeElements())) left.push_back(e);
        room -= static_cast<NSInteger>(next->holeElements().size());
        gathered.emplace_back(next);
    }
    for (const auto &p : gathered) removePage(p);
    fill();
    for (const auto &e : left) {
        if (!e->photoInfo()) continue;
        KRPage *extra = newPageAfterPage(page.get());
        if (!extra) break;
        extra->setBackgroundPageDesign(page->backgroundPageDesign(), nullptr, false);
        moveElement(e.get(), nullptr, extra, false, false);
    }
}
