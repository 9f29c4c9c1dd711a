// The project's stored dictionary, its modification mark and the rules its
// record answers.
#include "Book/Elements/KRElementValues.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"

#include "Album/AlbumWriteTransaction.h"
#include "DB/ImageDB.h"
#include "Utils/PhotoDate.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSValue.h"

#include <cfloat>
#include <utility>
#include <vector>

using namespace kr::elements;

namespace {
inline constexpr NSStringConstant BookContentsChanged{"BookContentsChanged"};

Ref<NSString> key(const char *k) { return NSString::stringWithUTF8String(k); }

template <class T>
Ref<T> typed(const Ref<NSDictionary> &d, const char *k) {
    return kr_cast<T>(d->objectForKey(key(k)));
}

constexpr const char *kLinkedTextKeys[12] = {
    "TitleInLinkedText",    "CommentsInLinkedText", "DateInLinkedText",  "RatingInLinkedText",
    "KeywordsInLinkedText", "FilenameInLinkedText", "CameraInLinkedText", "ISOInLinkedText",
    "FlashInLinkedText",    "ShutterInLinkedText",  "ApertureInLinkedText", "FocalLengthInLinkedText"};
}  // namespace

struct KRBookCoding {
    struct FlagKey {
        const char *key;
        bool KRBook::*field;
        bool absent;
    };
    // Written always, in this order, between "Bleed"/"Pages" and "LastViewedPage".
    static constexpr FlagKey kFlags[] = {{"EnableLeading", &KRBook::mLeadingEnabled, false},
                                         {"IsDuplex", &KRBook::mDoubleSided, false},
                                         {"AlternatesPages", &KRBook::mAlternatePages, false},
                                         {"PrintsPageNumbers", &KRBook::mPrintsPageNumbers, false},
                                         {"ShowsCaptions", &KRBook::mShowsCaptions, true},
                                         {"IncludeBranding", &KRBook::mIncludeZentaBranding, true},
                                         {"Autoflow", &KRBook::mShouldAutoflow, false},
                                         {"HasUserText", &KRBook::mHasUserText, false},
                                         {"AlwaysShowPlacard", &KRBook::mAlwaysShowPlacard, false}};
    // Written only when set.
    static constexpr FlagKey kOptionalFlags[] = {{"WireBound", &KRBook::mIsWireBound, false},
                                                 {"IncludeBirthdays", &KRBook::mIncludeBirthdays, false},
                                                 {"CropMarks", &KRBook::mDrawCropMarks, false}};

    static void setSize(const Ref<NSMutableDictionary> &d, const char *w, const char *h, NSSize s) {
        setFloat(d, w, s.width);
        setFloat(d, h, s.height);
    }

    static void write(KRBook &b, const Ref<NSMutableDictionary> &d, bool forArchive) {
        d->setObject(NSNumber::numberWithUnsignedInt(b.mAlbumKey), "Album"_ns);
        // A project on a theme names that theme's bundle as it now lies; one
        // whose theme was not found keeps the stored dictionary.
        if (b.mTemplate && b.mTemplate->themeBundle()) {
            auto theme = NSMutableDictionary::dictionary();
            b.mTemplate->encodeWithDictionary(theme);
            d->setObject(theme, "Template"_ns);
        } else if (b.mTemplateDictionary) {
            d->setObject(b.mTemplateDictionary, "Template"_ns);
        }
        setSize(d, "Width", "Height", b.mBookSize);
        setSize(d, "CoverWidth", "CoverHeight", b.mBookCoverSize);
        setFloat(d, "Bleed", b.mBleed);
        auto pages = NSMutableArray::array();
        for (const auto &page : b.mPages) {
            auto pd = NSMutableDictionary::dictionary();
            page->encodeWithDictionary(pd, forArchive);
            pages->addObject(pd);
        }
        d->setObject(pages, "Pages"_ns);
        if (b.mDefaultLayoutPage) {
            auto pd = NSMutableDictionary::dictionary();
            b.mDefaultLayoutPage->encodeWithDictionary(pd, forArchive);
            d->setObject(pd, "DefaultLayoutPage"_ns);
        }
        for (const auto &k : kFlags) setBool(d, k.key, b.*k.field);
        for (const auto &k : kOptionalFlags)
            if (b.*k.field) setBool(d, k.key, true);
        setInt(d, "LastViewedPage", b.mLastViewedPage);
        setFloat(d, "Ranking", b.mRanking);
        d->setObject(b.mLastPrototypePage ? b.mLastPrototypePage : NSNumber::numberWithInt(0), "LastPrototypPage"_ns);
        setInt(d, "DefaultViewMode", b.mDefaultViewMode);
        setFloat(d, "DefaultZoomLevel", b.mDefaultZoomLevel);
        if (b.mTextStyles) d->setObject(b.mTextStyles, "TextStyles"_ns);
        auto numbers = NSMutableArray::array();
        for (const auto &e : b.mDefaultPageNumberElements) numbers->addObject(e);
        d->setObject(numbers, "PageNumber"_ns);
        d->setObject(NSNumber::numberWithDouble(b.mCalendarBaseDate), "CalendarBaseDate"_ns);
        if (b.mCalendarSources) d->setObject(b.mCalendarSources, "UserCalendars"_ns);
        if (b.mCalendarSourceNames) d->setObject(b.mCalendarSourceNames, "UserCalendarNames"_ns);
        if (b.mHolidayCalendar) setString(d, "HolidayCalendar", b.mHolidayCalendar);
        setInt(d, "HolidayCalendarTag", b.mHolidayCalendarTag);
        if (b.mLocaleDictionary) d->setObject(b.mLocaleDictionary, "LocaleInfo"_ns);
        setInt(d, "CaledarStartOfWeek", b.mStartOfWeek);
        if (b.mEmbeddedPrintSize.width != 0 || b.mEmbeddedPrintSize.height != 0)
            setString(d, "EmbeddedPrintSize", NSStringFromSize(b.mEmbeddedPrintSize));
        if (b.mDefaultContactSheetCellSize.width != 0 || b.mDefaultContactSheetCellSize.height != 0)
            setString(d, "DefaultCellSize", NSStringFromSize(b.mDefaultContactSheetCellSize));
        for (int i = 0; i < 12; ++i)
            if (b.*KRBook::kLinkedTextPrefs[i]) setBool(d, kLinkedTextKeys[i], true);
    }

    static Ref<NSString> suffixed(const Ref<NSString> &tag, const Ref<NSString> &background) {
        return tag ? tag->stringByAppendingString("_"_ns)->stringByAppendingString(background) : nullptr;
    }

    // A theme prototype's card and cut-sheet pages are told apart by their background.
    static bool typesByBackground(const KRBook &b) {
        return b.mIsPrototype && (b.isCardProduct() || b.isCutSheetProduct());
    }

    // The background designs a theme page is offered on; nil when none.
    static Ref<NSArray> offeredBackgrounds(const Ref<NSDictionary> &pd) {
        auto backgrounds = typed<NSArray>(pd, "SupportedBackgroundPages");
        return backgrounds && backgrounds->count() > 0 ? backgrounds : nullptr;
    }

    // A hole-count neighbour names its copy on the same background unless the
    // project already has a page of the design as named.
    static Ref<NSString> neighbourOn(const KRBook &b, const Ref<NSString> &tag, const Ref<NSString> &background) {
        return tag && !b.listedPageWithDesign(tag) ? suffixed(tag, background) : tag;
    }

    // One page of the base design for each background it is offered on, named
    // "design_background".
    static void addBackgroundCopies(KRBook &b, const Ref<NSDictionary> &pd, const Ref<NSArray> &backgrounds) {
        Ref<KRPage> base = KRPage::initWithDictionary(pd, &b);
        for (NSUInteger i = 0; i < backgrounds->count(); ++i) {
            auto background = kr_cast<NSString>(backgrounds->objectAtIndex(i));
            if (!background) continue;
            Ref<KRPage> copy = KRPage::initWithPage(base.get(), &b);
            copy->setIsTransient(false);
            copy->setBackgroundPageDesign(background, nullptr, false);
            copy->setPageDesign(suffixed(base->pageDesign(), background));
            copy->setIncreasedHoleCountPage(neighbourOn(b, base->increasedHoleCountPage(), background));
            copy->setDecreasedHoleCountPage(neighbourOn(b, base->decreasedHoleCountPage(), background));
            if (Ref<NSArray> alternatives = base->alternativePageDesigns()) {
                auto named = NSMutableArray::array();
                for (const id &tag : *alternatives)
                    if (auto text = kr_cast<NSString>(tag)) named->addObject(suffixed(text, background));
                copy->setAlternativePageDesigns(named);
            }
            if (typesByBackground(b)) copy->setPageType(suffixed(base->pageType(), background));
            b.mPages.push_back(copy);
        }
    }

    static void readPages(KRBook &b, const Ref<NSDictionary> &d) {
        b.mPages.clear();
        std::vector<std::pair<Ref<NSDictionary>, Ref<NSArray>>> offered;
        if (auto pages = typed<NSArray>(d, "Pages"))
            for (NSUInteger i = 0; i < pages->count(); ++i)
                if (auto pd = kr_cast<NSDictionary>(pages->objectAtIndex(i))) {
                    if (Ref<NSArray> backgrounds = offeredBackgrounds(pd)) {
                        offered.emplace_back(pd, backgrounds);
                        continue;
                    }
                    auto page = KRPage::initWithDictionary(pd, &b);
                    if (typesByBackground(b) && page->backgroundPageDesign())
                        page->setPageType(suffixed(page->pageType(), page->backgroundPageDesign()));
                    b.mPages.push_back(page);
                }
        for (const auto &[pd, backgrounds] : offered) addBackgroundCopies(b, pd, backgrounds);
        b.mDefaultLayoutPage = nullptr;
        if (auto pd = typed<NSDictionary>(d, "DefaultLayoutPage")) b.mDefaultLayoutPage = KRPage::initWithDictionary(pd, &b);
        b.mDefaultPageNumberElements.clear();
        if (auto numbers = typed<NSArray>(d, "PageNumber"))
            for (NSUInteger i = 0; i < numbers->count(); ++i)
                if (auto ed = kr_cast<NSDictionary>(numbers->objectAtIndex(i))) b.mDefaultPageNumberElements.push_back(ed);
    }

    static NSSize sizeText(const Ref<NSDictionary> &d, const char *k, NSSize current) {
        auto text = stringValue(d, k);
        return text ? NSSizeFromString(text) : current;
    }

    // Projects of the retired large picture book open with its successor.
    static Ref<NSDictionary> successorTemplate(const Ref<NSDictionary> &stored) {
        auto name = stored ? stringValue(stored, "ThemeName") : nullptr;
        if (!name || !name->hasSuffix("PictureBookHardcover-Large.KRBookTheme"_ns)) return stored;
        auto copy = NSMutableDictionary::dictionaryWithDictionary(stored);
        copy->setObject(name->stringByDeletingLastPathComponent()->stringByAppendingPathComponent(
                            "PictureBook-Hardcover.KRBookTheme"_ns),
                        "ThemeName"_ns);
        return copy;
    }

    static void read(KRBook &b, const Ref<NSDictionary> &d) {
        b.mTemplateDictionary = successorTemplate(typed<NSDictionary>(d, "Template"));
        b.mBookSize = {floatValue(d, "Width").value_or(0), floatValue(d, "Height").value_or(0)};
        NSSize cover{floatValue(d, "CoverWidth").value_or(0), floatValue(d, "CoverHeight").value_or(0)};
        b.mBookCoverSize = cover.width > 0 && cover.height > 0 ? cover : b.mBookSize;
        b.mBleed = floatValue(d, "Bleed").value_or(0);
        for (const auto &k : kFlags) b.*k.field = boolValue(d, k.key).value_or(k.absent);
        for (const auto &k : kOptionalFlags) b.*k.field = boolValue(d, k.key).value_or(false);
        b.mLastViewedPage = intValue(d, "LastViewedPage").value_or(0);
        b.setRanking(floatValue(d, "Ranking").value_or(0));
        b.mLastPrototypePage = d->objectForKey("LastPrototypPage"_ns);
        b.mDefaultViewMode = intValue(d, "DefaultViewMode").value_or(0);
        b.mDefaultZoomLevel = floatValue(d, "DefaultZoomLevel").value_or(b.mDefaultZoomLevel);
        if (auto styles = typed<NSDictionary>(d, "TextStyles")) b.mTextStyles = styles;
        readPages(b, d);
        b.mCalendarSources = typed<NSArray>(d, "UserCalendars");
        if (!b.mCalendarSources) b.mCalendarSources = NSArray::array();
        b.mCalendarSourceNames = typed<NSArray>(d, "UserCalendarNames");
        if (!b.mCalendarSourceNames) b.mCalendarSourceNames = NSArray::array();
        b.mCalendarBaseDate = number(d, "CalendarBaseDate").value_or(-DBL_MAX);
        b.mStartOfWeek = intValue(d, "CaledarStartOfWeek").value_or(CalendarInfoFirstWeekdayOffset(nullptr));
        b.mHolidayCalendar = stringValue(d, "HolidayCalendar");
        b.mHolidayCalendarTag = intValue(d, "HolidayCalendarTag").value_or(0);
        // The calendar data is dated from the first month; reading leaves an unset one unset.
        double firstMonth = b.mCalendarBaseDate;
        b.makeCalendarData(b.mCalendarSources);
        b.mCalendarBaseDate = firstMonth;
        if (b.mCalendarData) b.mCalendarData->setHolidayCalendar(b.mHolidayCalendar);
        if (auto info = typed<NSDictionary>(d, "LocaleInfo")) b.mLocaleDictionary = info;
        b.mEmbeddedPrintSize = sizeText(d, "EmbeddedPrintSize", b.mEmbeddedPrintSize);
        b.mDefaultContactSheetCellSize = sizeText(d, "DefaultCellSize", b.mDefaultContactSheetCellSize);
        for (int i = 0; i < 12; ++i)
            b.*KRBook::kLinkedTextPrefs[i] = boolValue(d, kLinkedTextKeys[i]).value_or(false);
    }
};

Ref<KRBook> KRBook::init() {
    auto book = makeRef<KRBook>();
    book->mNotificationActive = true;
    book->mStartOfWeek = CalendarInfoFirstWeekdayOffset(nullptr);
    book->mCalendarBaseDate = -DBL_MAX;
    return book;
}

Ref<KRBook> KRBook::initWithDictionary(const Ref<NSDictionary> &dict, bool isPrototype) {
    return initWithDictionary(dict, nullptr, nullptr, isPrototype);
}

Ref<KRBook> KRBook::initWithDictionary(const Ref<NSDictionary> &dict, KRTemplate *bookTemplate, KRLibraryStore *db,
                                       bool isPrototype) {
    return initWithDictionary(dict, bookTemplate, db, isPrototype, 0);
}

Ref<KRBook> KRBook::initPrototypeWithDictionary(const Ref<NSDictionary> &dict, int productTypeCode) {
    return initWithDictionary(dict, nullptr, nullptr, true, productTypeCode);
}

Ref<KRBook> KRBook::initWithDictionary(const Ref<NSDictionary> &dict, KRTemplate *bookTemplate, KRLibraryStore *db,
                                       bool isPrototype, int productTypeCode) {
    auto book = makeRef<KRBook>();
    book->mIsPrototype = isPrototype;
    book->mProductTypeCode = productTypeCode;
    book->mCalendarBaseDate = -DBL_MAX;
    book->mSwitchToUnplacedIfModified = true;
    book->mNotificationActive = false;
    book->mDB = db;
    if (dict) {
        try {
            book->mAlbumKey = static_cast<uint32_t>(std::max(0, intValue(dict, "Album").value_or(0)));
        } catch (const NSExceptionError &) {
        }
    }
    if (auto *library = dynamic_cast<ImageDB *>(db))
        if (auto *album = dynamic_cast<Album *>(library->albumForKey(book->mAlbumKey)))
            book->_getImageListFromAlbum(album);
    // Without a theme given, a project opens on the theme its stored dictionary names.
    Ref<KRTemplate> named;
    if (!bookTemplate && !isPrototype && dict)
        if (auto stored = typed<NSDictionary>(dict, "Template")) {
            named = KRTemplate::initWithDictionary(KRBookCoding::successorTemplate(stored));
            if (named && named->themeBundle()) book->adoptTheme(named);
            else named = nullptr;
        }
    if (bookTemplate || named) book->takeValuesFromDictionary(dict, bookTemplate ? bookTemplate : named.get());
    else book->takeValuesFromDictionary(dict);
    book->openMessageChannel();
    return book;
}

void KRBook::takeValuesFromDictionary(const Ref<NSDictionary> &dict) {
    mReadInPart = false;
    if (!dict) return;
    try {
        const KRImageElement::DefaultVersionsForReading versions;
        KRBookCoding::read(*this, dict);
    } catch (const NSExceptionError &) {
        // A malformed project value: what was read stands.
        mReadInPart = true;
    }
}

bool KRBook::wasReadInPart() const {
    if (mReadInPart) return true;
    for (const auto &page : mPages)
        if (page->wasReadInPart()) return true;
    return false;
}

void KRBook::takeValuesFromDictionary(const Ref<NSDictionary> &dict, KRTemplate *bookTemplate) {
    mTemplate = Ref<KRTemplate>(bookTemplate);
    takeValuesFromDictionary(dict);
}

void KRBook::restoreValuesFromDictionary(const Ref<NSDictionary> &dict) {
    takeValuesFromDictionary(dict);
    markAsModified();
}

void KRBook::encodeWithDictionary(const Ref<NSMutableDictionary> &dict, bool forArchive) {
    KRBookCoding::write(*this, dict, forArchive);
}

void KRBook::markAsModified() {
    if (mIsPrototype || mModifyBlock) return;
    if (!mIsSwitchingThemes) _clearBookTemplateCache();
    const bool firstMark = !mIsModified;
    mIsModified = true;
    // The first change since the project was saved marks its album too.
    if (BookAlbum *owner = firstMark ? album() : nullptr) {
        AlbumWriteTransaction transaction(dynamic_cast<ImageDB *>(owner->db()));
        owner->markAsModified();
    }
    if (mNotificationActive)
        NSNotificationCenter::defaultCenter()->postNotificationName(BookContentsChanged,
                                                                    id(static_cast<NSObject *>(this)));
}

bool KRBook::isDoubleSided() const {
    if (mProductTypeCode == 6) return mDoubleSided;
    return !isSlideshowProduct() && !isCutSheetProduct();
}

bool KRBook::*const KRBook::kLinkedTextPrefs[12] = {
    &KRBook::mLinkedTextTitlePref,    &KRBook::mLinkedTextCommentsPref, &KRBook::mLinkedTextDatePref,
    &KRBook::mLinkedTextRatingPref,   &KRBook::mLinkedTextKeywordsPref, &KRBook::mLinkedTextFilenamePref,
    &KRBook::mLinkedTextCameraPref,   &KRBook::mLinkedTextISOPref,      &KRBook::mLinkedTextFlashPref,
    &KRBook::mLinkedTextShutterPref,  &KRBook::mLinkedTextAperturePref, &KRBook::mLinkedTextFocalLengthPref};

bool KRBook::changeFlag(bool &field, bool flag) {
    if (field == flag) return false;
    field = flag;
    return true;
}

bool KRBook::linkedTextPref(int which) const { return which >= 0 && which < 12 && this->*kLinkedTextPrefs[which]; }

bool KRBook::setLinkedTextPref(int which, bool flag) {
    return which >= 0 && which < 12 && changeFlag(this->*kLinkedTextPrefs[which], flag);
}

bool KRBook::includeZentaBrandingOnPage(const KRPage *page) const {
    if (!page || !mIncludeZentaBranding) return mIncludeZentaBranding;
    if (isHardcoverBookProduct() && !page->isBackFlapPage()) return false;
    if (!isBookProduct()) return true;
    return page->isBackCoverPage();
}

NSUInteger KRBook::maximumPageCount() const {
    NSUInteger limit = 100;
    if (isSlideshowProduct() || isCutSheetProduct())
        limit = 10000;
    else if (isCardProduct())
        limit = 1;
    else if (isCalendarProduct())
        limit = 48;
    else if (mThemePageLimit >= 1 && mThemePageLimit <= 99)
        limit = static_cast<NSUInteger>(mThemePageLimit);
    bool canDoSimplex = mProductTypeCode == 6;
    return canDoSimplex && !isDoubleSided() ? limit / 2 : limit;
}
