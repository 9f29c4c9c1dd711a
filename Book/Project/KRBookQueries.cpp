// Questions asked of the whole project (its holes, groups, assets and
// placed photos) and the changes of a library photo it is told of.
#include "Book/Elements/KRMapElement.h"
#include "Book/Elements/KRTextElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRLibraryTransaction.h"
#include "Book/Project/KRMapMarkerList.h"
#include "Book/Project/KRPage.h"

#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "Utils/PreferenceKeys.h"
#include "Utils/StringUtil.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {
constexpr int kFullSize = 6;  // image kind of the full-size image

KRPhotoInfo *photoIn(const KRPageElement &e) { return KRPhotoInfoFromObject(e.photoInfo()); }

bool showsPhoto(const KRPageElement &e, const KRPhotoInfo *photo) {
    KRPhotoInfo *shown = photoIn(e);
    return shown && photo && shown->key() == photo->key();
}

bool hasEmptyHoleElement(const KRPage::Elements &elements, bool compoundOnly) {
    return std::any_of(elements.begin(), elements.end(), [compoundOnly](const auto &e) {
        return e->hasEmptyHole() && (!compoundOnly || e->isCompoundElement());
    });
}
}  // namespace

std::vector<KRPageElement *> KRBook::allHoleElements(bool includingBackground) {
    std::vector<KRPageElement *> out;
    for (const auto &page : mPages) {
        if (page->isScrapAreaPage()) continue;
        auto holes = includingBackground ? page->holeElementsIncludingBackground() : page->holeElements();
        out.insert(out.end(), holes.begin(), holes.end());
    }
    return out;
}

KRPage::Elements KRBook::elementsOfPages(KRPage::Elements (KRPage::*query)() const) const {
    KRPage::Elements out;
    for (const auto &page : mPages) {
        if (page->isScrapAreaPage()) continue;
        auto some = ((*page).*query)();
        out.insert(out.end(), some.begin(), some.end());
    }
    return out;
}

KRPage::Elements KRBook::allGroupElements() const { return elementsOfPages(&KRPage::groupElements); }

KRPage::Elements KRBook::allMapElements() const { return elementsOfPages(&KRPage::allMapElements); }

Ref<NSMutableSet> KRBook::allReferencedAssets() const {
    auto assets = NSMutableSet::set();
    for (const auto &page : mPages)
        if (auto own = page->allReferencedAssets()) assets->unionSet(own);
    return assets;
}

KRPhotoList *KRBook::allPlacedPhotos() {
    auto *list = new KRPhotoList();
    for (KRPageElement *hole : allHoleElements(true))
        if (KRPhotoInfo *photo = photoIn(*hole)) list->insertPhoto(photo, false, list->count(), false, false);
    return list;
}

KRPhotoList *KRBook::removeAllPlacedPhotos() {
    auto *list = new KRPhotoList();
    for (KRPageElement *hole : allHoleElements(true)) {
        KRPhotoInfo *photo = photoIn(*hole);
        if (!photo) continue;
        list->insertPhoto(photo, false, list->count(), false, false);
        hole->createHole();
    }
    return list;
}

KRPageElement *KRBook::firstEmptyHoleElement() {
    auto holes = allHoleElements(false);
    auto it = std::find_if(holes.begin(), holes.end(), [](KRPageElement *e) { return e->hasEmptyHole(); });
    return it == holes.end() ? nullptr : *it;
}

KRPageElement *KRBook::lastEmptyHoleElement() {
    auto holes = allHoleElements(false);
    auto it = std::find_if(holes.rbegin(), holes.rend(), [](KRPageElement *e) { return e->hasEmptyHole(); });
    return it == holes.rend() ? nullptr : *it;
}

KRPageElement *KRBook::lastFilledHoleElement() {
    auto holes = allHoleElements(false);
    auto it = std::find_if(holes.rbegin(), holes.rend(), [](KRPageElement *e) {
        KRPageElement *source = e->sourceElement();
        return !e->hasEmptyHole() && !(source && source->isCalendarCellElement());
    });
    return it == holes.rend() ? nullptr : *it;
}

bool KRBook::hasEmptyHoles(bool compoundOnly) {
    for (const auto &page : mPages) {
        if (hasEmptyHoleElement(page->elements(), compoundOnly)) return true;
        KRPage *background = page->backgroundPage();
        if (!page->isFullPageLayout() && background && hasEmptyHoleElement(background->elements(), false))
            return true;
    }
    return false;
}

void KRBook::clearCacheForPageElementsWithPhoto(KRPhotoInfo *photo, bool refill) {
    for (const auto &page : mPages) {
        if (page->isScrapAreaPage()) continue;
        for (KRPageElement *hole : page->holeElementsIncludingBackground()) {
            if (!showsPhoto(*hole, photo)) continue;
            hole->clearElementCache(true);
            if (!refill) continue;
            hole->disableAllEditModes();
            auto *image = dynamic_cast<KRImageElement *>(hole);
            if (!image) continue;
            CGSize now{0, 0};
            {
                KRLibraryTransaction transaction(mDB.get());
                now = photo->displaySize(kFullSize, true);
            }
            NSSize recorded = image->imageSize();
            if (recorded.width == now.width && recorded.height == now.height) continue;
            image->setImageSize({static_cast<CGFloat>(now.width), static_cast<CGFloat>(now.height)});
            image->setZoom(1);
            image->setPan({0, 0});
            page->setIsChanging(true);
            image->createHole();
            image->fillHole(KRPhotoInfoObject(photo));
            page->setIsChanging(false);
            page->_notify(BookPageContentsChanged);
        }
    }
}

void KRBook::createHolesForPageElementsWithPhoto(KRPhotoInfo *photo) {
    if (!photo) return;
    for (KRPageElement *hole : allHoleElements(true))
        if (showsPhoto(*hole, photo)) hole->createHole();
    removeMarkersOfPhoto(photo);
}

KRPage::Elements KRBook::allTextElements(bool withPageNumbers) const {
    KRPage::Elements out;
    for (const auto &page : mPages) {
        if (page->isScrapAreaPage()) continue;
        auto boxes = page->textElements(true);
        out.insert(out.end(), boxes.begin(), boxes.end());
        if (!withPageNumbers) continue;
        for (const auto &number : page->pageNumberElements())
            if (number->isTextElement()) out.push_back(number);
    }
    return out;
}

bool KRBook::hasDefaultText() const {
    for (const auto &page : mPages)
        for (const auto &e : page->allPageElements()) {
            auto *box = kr_cast<KRTextElement>(e.get());
            if (box && box->requiresUserEdit()) return true;
        }
    return false;
}

// ---- Places of the album's photos on the project's maps ------------------------------------

namespace {
bool validPosition(double latitude, double longitude) {
    return std::fabs(latitude) <= 90 && std::fabs(longitude) <= 180;
}
}  // namespace

bool KRBook::containsMultiplePhotosWithLatitude(double latitude, double longitude) {
    if (!mPhotoList) return false;
    KRLibraryTransaction transaction(db());
    int found = 0;
    for (int32_t i = 0; i < mPhotoList->count() && found < 2; ++i) {
        KRPhotoInfo *photo = mPhotoList->at(i);
        if (photo->gpsLatitudeOrEvent() == latitude && photo->gpsLongitudeOrEvent() == longitude) ++found;
    }
    return found >= 2;
}

void KRBook::removeMarkersOfPhoto(KRPhotoInfo *photo) {
    double latitude, longitude;
    {
        KRLibraryTransaction transaction(db());
        latitude = photo->gpsLatitudeOrEvent();
        longitude = photo->gpsLongitudeOrEvent();
    }
    if (!validPosition(latitude, longitude) || containsMultiplePhotosWithLatitude(latitude, longitude)) return;
    for (const auto &e : allMapElements())
        if (auto *map = kr_cast<KRMapElement>(e.get())) map->removeMarkerAtLatitude(latitude, longitude);
}

Ref<NSArray> KRBook::mapMarkers() {
    if (mMapMarkers) return mMapMarkers;
    auto markers = NSMutableArray::array();
    if (!mPhotoList || mPhotoList->count() == 0) return markers;
    KRLibraryTransaction transaction(db());
    KRPhotoList byDate(mPhotoList.get(), 0, mPhotoList->count());
    byDate.sortByKind(1, false, 0);
    const Ref<NSString> language = PreferenceKeys::preferredLanguageCode();
    KRMapMarkerList places;
    for (int32_t i = 0; i < byDate.count(); ++i) {
        KRPhotoInfo *photo = byDate.at(i);
        Ref<NSString> name = photo->cityName(false, true, language);
        if (!name || name->length() == 0) name = photo->placeName(false, true, language);
        if (!name || name->length() == 0) name = StringUtil::localizedString("VezuzUzuzDefaultLocation"_ns);
        const double latitude = photo->gpsLatitudeOrEvent(), longitude = photo->gpsLongitudeOrEvent();
        if (!validPosition(latitude, longitude)) continue;
        places.record(name, latitude, longitude, i);
    }
    markers = places.markers();
    mMapMarkers = markers;
    return mMapMarkers;
}

void KRBook::markAllMapElementsForUpdate() {
    for (const auto &page : mPages) page->markMapElementsForUpdate();
}

void KRBook::recenterMapElements(bool reset) {
    for (const auto &page : mPages) page->recenterMapElements(reset);
}

// ---- Checks before printing ----------------------------------------------------------------

bool KRBook::hasClippedText() const {
    return std::any_of(mPages.begin(), mPages.end(), [](const auto &p) { return p->hasClippedText(); });
}

bool KRBook::hasLowQualityImages() const {
    return std::any_of(mPages.begin(), mPages.end(), [](const auto &p) { return p->hasLowQualityImages(); });
}

void KRBook::resizedImageCheck() {
    for (const auto &page : Pages(mPages)) page->resizedImageCheck();
}
