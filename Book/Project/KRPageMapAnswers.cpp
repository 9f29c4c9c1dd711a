// What maps and text boxes being edited ask of their page: the places of
// the page's photos, the project's maps and theme, the page's topmost element
// and selection as the map helpers see them, and the clipping test of the
// page's text boxes.
#include "Book/Elements/KRTextElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRLibraryTransaction.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRMapMarkerList.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"

#include "Utils/PreferenceKeys.h"
#include "model/KRPhotoInfo.h"

Ref<NSArray> KRPage::mapMarkers(bool ofWholeProject) const {
    if (!ofWholeProject) return const_cast<KRPage *>(this)->mapMarkers();
    KRBook *book = parent();
    return book ? book->mapMarkers() : nullptr;
}

Ref<NSArray> KRPage::mapMarkers() {
    const std::vector<KRPageElement *> &holes = holeElements();
    if (holes.empty()) return nullptr;
    const Ref<NSString> language = PreferenceKeys::preferredLanguageCode();
    KRMapMarkerList places;
    KRBook *book = parent();
    KRLibraryTransaction transaction(book ? book->db() : nullptr);
    for (size_t p = 0; p < holes.size(); ++p) {
        KRPhotoInfo *photo = holes[p] ? KRPhotoInfoFromObject(holes[p]->photoInfo()) : nullptr;
        if (!photo) continue;
        Ref<NSString> name = photo->cityName(false, true, language);
        if (!name || name->length() == 0) name = photo->placeName(false, true, language);
        if (!name || name->length() == 0) continue;
        places.record(name, photo->gpsLatitudeOrEvent(), photo->gpsLongitudeOrEvent(), int32_t(p));
    }
    return places.markers();
}

std::vector<KRPageElement *> KRPage::projectMapElements() const {
    std::vector<KRPageElement *> maps;
    if (KRBook *book = parent())
        for (const auto &e : book->allMapElements()) maps.push_back(e.get());
    return maps;
}

bool KRPage::placeOfPhoto(const id &object, Ref<NSString> *name, double *latitude, double *longitude) const {
    KRPhotoInfo *photo = KRPhotoInfoFromObject(object);
    if (!photo || !name || !latitude || !longitude) return false;
    KRBook *book = parent();
    KRLibraryTransaction transaction(book ? book->db() : nullptr);
    Ref<NSString> city = photo->cityName(true, true, nullptr);
    *name = city ? city : ""_ns;
    *latitude = photo->gpsLatitudeOrEvent();
    *longitude = photo->gpsLongitudeOrEvent();
    return true;
}

BookMapTemplate *KRPage::bookTemplate() {
    KRBook *book = parent();
    KRTemplate *theme = book ? book->bookTemplate() : nullptr;
    return theme ? theme->mapTemplate() : nullptr;
}

NSObject *KRPage::mapElementAtPoint(NSPoint point, CGFloat scale, bool deep) {
    return elementAtPoint(point, scale, deep);
}

Ref<NSArray> KRPage::mapSelection() {
    auto list = NSMutableArray::array();
    for (const auto &e : mSelectedElements) list->addObject(e);
    return list;
}

void KRPage::setProjectHasUserText(bool flag) {
    if (KRBook *book = parent()) book->setHasUserText(flag);
}

void KRPage::checkForClipping() {
    const NSSize size = pageSize();
    if (size.width != 0 && size.height != 0)
        for (const auto &e : textElements(true))
            if (auto *text = kr_cast<KRTextElement>(e.get())) text->checkForClipping();
    setHasCheckedForClipping(true);
}

void KRBook::checkForClipping() {
    for (const auto &page : mPages)
        if (!page->hasCheckedForClipping()) page->checkForClipping();
}
