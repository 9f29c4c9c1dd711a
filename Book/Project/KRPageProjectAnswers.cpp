// What the elements of a page ask of the project that holds it: its
// notifications, prototype and product, the theme's contact-sheet flag and
// string table, the drop target of a drag, and the photos' shapes and captions.
#include "Book/Elements/KRCalendarElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRLibraryTransaction.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRCalendarData.h"
#include "Book/Theme/KRTemplate.h"

#include "model/KRPhotoInfo.h"

#include <cstdlib>

namespace {
constexpr int kFullSize = 6;  // image kind of the full-size image

bool isKind(const Ref<NSString> &kind, const char *name) {
    return kind && kind->isEqualToString(NSString::stringWithUTF8String(name));
}

// A whole number of 1 or more written in decimal; 0 for anything else.
NSUInteger positiveIndex(const Ref<NSString> &text) {
    if (!text || text->length() == 0 || text->length() > 9) return 0;
    const std::string s = text->UTF8String();
    for (char ch : s)
        if (ch < '0' || ch > '9') return 0;
    return static_cast<NSUInteger>(std::strtoul(s.c_str(), nullptr, 10));
}
}  // namespace

const NSObject *KRPage::notifyingProject() const { return mParent.get(); }
bool KRPage::projectIsPrototype() const { return mParent && mParent->isPrototype(); }
bool KRPage::themeIsContactSheet() const { return mParent && mParent->themeIsContactSheet(); }
bool KRPage::isCalendarProduct() const { return mParent && mParent->isCalendarProduct(); }
KRPageElement *KRPage::dropTargetElement() const { return mParent ? mParent->dropTargetElement() : nullptr; }

bool KRPage::startsWeekOnMonday() const { return mParent && mParent->startDayOfWeek() == 1; }
PhotoDate KRPage::calendarBaseDate() const { return mParent ? mParent->calendarBaseDate() : kPhotoDateMissing; }
bool KRPage::calendarIncludesBirthdays() const { return mParent && mParent->calendarIncludesBirthdays(); }

std::vector<KRPageElement *> KRPage::allCalendarElements() const {
    std::vector<KRPageElement *> calendars;
    if (mParent)
        for (const Ref<KRPageElement> &e : mParent->allCalendarElements()) calendars.push_back(e.get());
    return calendars;
}

Ref<NSArray> KRPage::calendarEventsForDate(PhotoDate date, bool includingBirthdays) const {
    KRCalendarData *data = mParent ? mParent->calendarData() : nullptr;
    return data ? data->eventsForPhotoDate(date, includingBirthdays) : nullptr;
}

KRPageElement *KRPage::dropTargetHoleElement() const {
    KRPageElement *target = dropTargetElement();
    return target ? target->holeElement() : nullptr;
}

bool KRPage::photoIsPortrait(const id &photo) const {
    KRPhotoInfo *p = KRPhotoInfoFromObject(photo);
    if (!p) return false;
    KRLibraryTransaction transaction(mParent ? mParent->db() : nullptr);
    CGSize s = p->imageSize(kFullSize, true);
    return s.height > s.width;
}

Ref<NSString> KRPage::filledTextForRawText(const Ref<NSString> &kind, const Ref<NSString> &rawText,
                                           const KRPageElement *element) const {
    if (!rawText) return nullptr;
    if (isKind(kind, "LocalizedText")) {
        Ref<CachedBundle> theme = mParent ? KRTemplate::themeBundleWithName(mParent->themeName()) : nullptr;
        Ref<NSString> text = theme ? theme->lookUpLocalizedString(rawText, nullptr) : nullptr;
        return text ? text : rawText;
    }
    if (isKind(kind, "SmartText") && isKind(rawText, "MonthNameAndYear")) {
        // A month page's title: the month its grid shows.
        for (const auto &e : calendarElements())
            if (auto *calendar = kr_cast<KRCalendarElement>(e.get())) return calendar->monthNameAndYear();
        return nullptr;
    }
    NSUInteger wanted = isKind(kind, "LinkedText") ? 1 : isKind(kind, "LinkedIndexText") ? positiveIndex(rawText) : 0;
    if (wanted == 0 || !mParent || !mParent->showsCaptions()) return nullptr;
    // A box inside an element (a contact sheet cell's caption) tells that element's photo.
    if (const KRPageElement *owner = isKind(kind, "LinkedText") && element ? element->enclosingElement() : nullptr) {
        KRPhotoInfo *photo = KRPhotoInfoFromObject(owner->photoInfo());
        if (!photo) return nullptr;
        KRLibraryTransaction transaction(mParent->db());
        return photo->caption(false);
    }
    NSUInteger seen = 0;
    for (const auto &e : mElements) {
        KRPhotoInfo *photo = KRPhotoInfoFromObject(e->photoInfo());
        if (!photo || ++seen < wanted) continue;
        KRLibraryTransaction transaction(mParent->db());
        return photo->caption(false);
    }
    return nullptr;
}
