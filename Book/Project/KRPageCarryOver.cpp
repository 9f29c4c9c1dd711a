// What a page carries over when it takes another design: the pan and zoom
// of its photos, its text, its calendar data; and the selection and page
// map the new design starts without.
#include "Book/Elements/KRCalendarElement.h"
#include "Book/Elements/KRMapElement.h"
#include "Book/Elements/KRTextElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRLibraryTransaction.h"
#include "Book/Project/KRPage.h"

#include "platform/Foundation/NSNotification.h"

#include <algorithm>

namespace {

bool contains(const KRPage::Elements &list, const KRPageElement *element) {
    return std::any_of(list.begin(), list.end(), [&](const auto &e) { return e.get() == element; });
}
}  // namespace

void KRPage::copyPanAndZoomFromElements(const std::vector<Ref<KRPageElement>> &elements) {
    for (KRPageElement *hole : orderedHoleElements()) {
        KRPhotoInfo *photo = KRPhotoInfoFromObject(hole->photoInfo());
        if (!photo) continue;
        auto partner = std::find_if(elements.begin(), elements.end(), [&](const auto &e) {
            return e && KRPhotoInfoFromObject(e->photoInfo()) == photo;
        });
        if (partner == elements.end()) continue;
        hole->setZoom((*partner)->zoom());
        hole->setCenter((*partner)->center());
        hole->setFlipOrientation((*partner)->flipOrientation());
    }
    markProjectAsModified();
}

void KRPage::preserveText(const Ref<KRPageElement> &source) {
    source->setParent(nullptr);
    mPreservedPageText.push_back(source);
}

void KRPage::copyTextFromTextElements(const Elements &sources, bool copyFormatting, bool copyAlignment) {
    mPreservedPageText.clear();
    Elements unlinked, linked;
    for (const auto &s : sources) (s->isLinkedElement() ? linked : unlinked).push_back(s);

    const Elements targets = editableTextElements(false, false);
    for (size_t i = 0; i < unlinked.size(); ++i) {
        auto *source = kr_cast<KRTextElement>(unlinked[i].get());
        auto *target = i < targets.size() ? kr_cast<KRTextElement>(targets[i].get()) : nullptr;
        bool sourceSpecial = source && source->isSpecialPurpose();
        bool targetSpecial = target && target->isSpecialPurpose();
        if (source && source == target) continue;  // the page flowed into itself keeps its text
        if (!source || !target || sourceSpecial != targetSpecial)
            preserveText(unlinked[i]);
        else
            target->copyTextFromTextElement(source, copyFormatting, copyAlignment);
    }

    Elements linkedTargets;
    for (const auto &e : editableTextElements(true, false))
        if (!contains(targets, e.get())) linkedTargets.push_back(e);
    for (size_t j = 0; j < linked.size(); ++j) {
        auto *source = kr_cast<KRTextElement>(linked[j].get());
        if (!source || !source->hasUserText()) continue;
        auto *target = j < linkedTargets.size() ? kr_cast<KRTextElement>(linkedTargets[j].get()) : nullptr;
        if (target == source) continue;
        if (target) {
            KRLibraryTransaction transaction(mParent ? mParent->db() : nullptr);
            target->copyTextFromTextElement(source, copyFormatting, copyAlignment);
            target->setRequiresUserEdit(false);
            continue;
        }
        Ref<KRPageElement> keep = linked[j];
        preserveText(keep);
        keep->setSourceElement(keep.get());
    }
    markProjectAsModified();
}

void KRPage::copyDataFromCalendarElements(const Elements &others) {
    const Elements own = calendarElements();
    for (size_t i = 0; i < std::min(own.size(), others.size()); ++i) {
        auto *target = kr_cast<KRCalendarElement>(own[i].get());
        auto *source = kr_cast<KRCalendarElement>(others[i].get());
        if (target && source) target->copyDataFromCalendarElement(source);
    }
    markProjectAsModified();
}

void KRPage::resetPageMap() {
    for (const auto &e : mElements)
        if (auto *map = kr_cast<KRMapElement>(e.get()); map && map->isPageMap()) map->reset();
}

void KRPage::markMapElementsForUpdate() {
    for (const auto &e : mElements)
        if (auto *map = kr_cast<KRMapElement>(e.get())) map->setNewRegionsLoaded(true);
}

void KRPage::recenterMapElements(bool reset) {
    for (const auto &e : mElements) {
        auto *map = kr_cast<KRMapElement>(e.get());
        if (!map || (map->sourceElementName() && map->sourceElementName()->length() > 0) || map->userAltered()) continue;
        if (reset) map->reset();
        else map->centerMapOnMarkers();
    }
}

