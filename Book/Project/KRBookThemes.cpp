// The project's theme: its photo list, the card theme that suits the photo,
// the design slots a theme gives the pages, the states kept per theme while
// the user tries one theme after another, the switch to another theme and
// the product size.
#include "Book/Elements/KRMapElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRLibraryTransaction.h"
#include "Book/Project/KRPage.h"

#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

namespace {
constexpr int kFullSize = 6;  // image kind of the full-size image
constexpr int kPostcard = 10;

bool debugMode() { return NSUserDefaults::standardUserDefaults()->boolForKey("BookDebugMode"_ns); }

void append(std::vector<Ref<NSString>> &slots, const Ref<NSArray> &designs) {
    if (!designs) return;
    for (const id &o : *designs)
        if (auto name = kr_cast<NSString>(o)) slots.push_back(name);
}
NSInteger countOf(const Ref<NSArray> &designs) { return designs ? static_cast<NSInteger>(designs->count()) : 0; }
}  // namespace

void KRBook::setPhotoList(const KRPhotoList *list) {
    if (!list) {
        mPhotoList.reset();
        return;
    }
    mPhotoList = std::make_unique<KRPhotoList>(list, 0, list->count());
}

void KRBook::setBookCoverSize(NSSize size) {
    mBookCoverSize = size;
    markAsModified();
}

Ref<KRTemplate> KRBook::bestThemeForCardBasedOnTheme(KRTemplate *theme, KRPhotoInfo *photo) {
    Ref<KRTemplate> given(theme);
    if (!theme) return given;
    if (!photo && mPhotoList && mPhotoList->count() > 0) photo = mPhotoList->at(0);
    if (!photo) return given;
    NSSize size = theme->prototype() ? theme->prototype()->bookSize() : NSSize{0, 0};
    if (!(size.width > 0) || !(size.height > 0)) {
        if (debugMode())
            NSLog("Template %@: Unable to determine product size from prototype", theme->bundleName());
        return given;
    }
    bool themeIsLandscape =
        theme->productTypeCode() == kPostcard ? size.width > size.height : size.height > size.width;
    float ratio;
    {
        KRLibraryTransaction transaction(db());
        ratio = photo->aspectRatio(kFullSize, true);
    }
    bool photoIsLandscape = ratio > 1.0f;
    return themeIsLandscape != photoIsLandscape ? theme->siblingTheme() : given;
}

std::vector<Ref<NSString>> KRBook::designSlotsForTheme(KRTemplate *theme, bool isCard, NSInteger pageCount) {
    std::vector<Ref<NSString>> slots;
    if (!theme) return slots;
    append(slots, theme->firstPages());
    const NSInteger target = std::max<NSInteger>(0, isCard ? 2 : pageCount - countOf(theme->lastPages()));
    // Without cycle designs the list cannot grow: it ends with the first designs.
    while (static_cast<NSInteger>(slots.size()) < target && countOf(theme->cyclePages()) > 0)
        append(slots, theme->cyclePages());
    if (static_cast<NSInteger>(slots.size()) > target) slots.resize(static_cast<size_t>(target));
    append(slots, theme->lastPages());
    return slots;
}

void KRBook::_saveBookTemplateState() {
    Ref<NSString> name = mTemplate ? mTemplate->bundleName() : nullptr;
    if (!name) return;
    if (!mBookTemplateCache) mBookTemplateCache = NSMutableDictionary::dictionary();
    auto state = NSMutableDictionary::dictionary();
    encodeWithDictionary(state, false);
    mBookTemplateCache->setObject(state, name);
}

bool KRBook::_restoreBookStateFromTemplate(KRTemplate *theme) {
    Ref<NSString> name = theme ? theme->bundleName() : nullptr;
    auto state = name && mBookTemplateCache ? kr_cast<NSDictionary>(mBookTemplateCache->objectForKey(name)) : nullptr;
    if (!state) return false;
    takeValuesFromDictionary(state, theme);
    mBookTemplateCache->removeObjectForKey(name);
    return true;
}

namespace {
// The position of the last "_" in the text, else of its last "-"; none when it has neither.
std::optional<size_t> lastSeparator(const std::string &text) {
    for (char separator : {'_', '-'})
        if (size_t at = text.rfind(separator); at != std::string::npos) return at;
    return std::nullopt;
}
}  // namespace

Ref<NSString> KRBook::pageTypeSuffixForComplement(const Ref<NSString> &type) {
    if (!type) return nullptr;
    const std::string text = type->UTF8String();
    auto at = lastSeparator(text);
    size_t start = at ? *at + 2 : (text.size() > 4 ? text.size() - 4 : 0);
    return NSString::stringWithUTF8String(start < text.size() ? text.substr(start).c_str() : "");
}

Ref<NSString> KRBook::pageTypePrefixForComplement(const Ref<NSString> &type) {
    if (!type) return nullptr;
    const std::string text = type->UTF8String();
    auto at = lastSeparator(text);
    if (!at) return type;
    return NSString::stringWithUTF8String(text.substr(0, *at > 0 ? *at - 1 : 0).c_str());
}

// ---- Product size and theme switch ---------------------------------------------------------

namespace {
bool isCardCode(int code) { return code == 4 || code == 5 || code == 9 || code == 10; }
bool isHardcoverCode(int code) { return code == 6 || code == 15; }

bool listHolds(const Ref<NSArray> &names, const Ref<NSString> &name) {
    if (!names || !name) return false;
    for (const id &o : *names)
        if (auto s = kr_cast<NSString>(o); s && s->isEqualToString(name)) return true;
    return false;
}

// The last six characters of a design (the whole design when shorter).
Ref<NSString> lastSix(const Ref<NSString> &design) {
    const std::string text = design ? design->UTF8String() : "";
    return NSString::stringWithUTF8String(text.size() > 6 ? text.substr(text.size() - 6).c_str() : text.c_str());
}
}  // namespace

void KRBook::setBookSize(NSSize size, bool scaleContent) {
    if (mBookSize.width != 0 || mBookSize.height != 0)
        for (const auto &page : mPages) page->setPageSize(size, scaleContent);
    mBookSize = size;
    markAsModified();
}

void KRBook::adoptTheme(const Ref<KRTemplate> &theme) {
    mTemplate = theme;
    mProductTypeCode = theme->productTypeCode();
    mThemeName = theme->themeName();
    mThemePageLimit = static_cast<int>(theme->maximumPageCount());
    mThemeIsContactSheet = theme->isContactSheet();
    setThemeMasters(theme->masterFrames() && theme->masterFrames()->count() > 0,
                    theme->masterBackgrounds() && theme->masterBackgrounds()->count() > 0);
    auto stored = NSMutableDictionary::dictionary();
    theme->encodeWithDictionary(stored);
    mTemplateDictionary = stored;
}

KRBook::HeldCovers KRBook::takeCoversOff(bool toHardcover) {
    HeldCovers held;
    if (!isBookProduct() || mPages.empty()) return held;
    auto takeAt = [&](size_t at) {
        Ref<KRPage> page = mPages[at];
        mPages.erase(mPages.begin() + static_cast<long>(at));
        return page;
    };
    held.cover = takeAt(0);
    if (!mPages.empty()) held.back = takeAt(mPages.size() - 1);
    if (isHardcoverBookProduct()) {
        if (!mPages.empty()) held.insideFront = takeAt(0);
        if (!mPages.empty()) held.insideBack = takeAt(mPages.size() - 1);
        if (!toHardcover) held.insideFront = held.insideBack = nullptr;
    }
    return held;
}

KRPage *KRBook::matchForPage(KRTemplate *theme, KRPage *page, KRPage *slot, bool card) {
    KRBook *proto = theme->prototype();
    // A book's covers are held apart while its pages are mapped: the page
    // now first in the list is an inside page.
    const bool cover = !isBookProduct() && page->isCoverPage();
    const bool text = page->hasText();
    auto sameKind = [&](KRPage *m) { return m && m->isCoverPage() == cover; };
    Ref<NSString> design = page->pageDesign() ? page->pageDesign() : ""_ns;
    Ref<NSString> name = page->backgroundPageDesign()
                             ? design->stringByAppendingString("_"_ns)->stringByAppendingString(page->backgroundPageDesign())
                             : design;
    Ref<KRPage> byName = proto->pageWithPageDesign(name);
    if (byName && (card || sameKind(byName.get()))) {
        mMatchedPage = byName;  // a copy made for the background design lives until the flow
        return byName.get();
    }
    KRPage *m = nullptr;
    if (!card && cover)
        m = proto->pageWithPageDesignSuffix(lastSix(design), page->pageType());
    else if (card && !cover && design->length() > 5)
        m = proto->pageWithPageDesignPrefix(pageTypePrefixForComplement(design), text);
    if (sameKind(m)) return m;
    m = slot ? proto->pageWithPageType(page->pageType(), slot, text) : nullptr;
    const bool pageHasHoles = !page->holeElements().empty();
    if (sameKind(m) && (!m->holeElements().empty() || !pageHasHoles)) return m;
    m = slot ? proto->pageWithHoleCount(static_cast<int>(page->holeElements().size()), slot, text) : nullptr;
    if (m && (card || sameKind(m))) return m;
    return slot;
}

void KRBook::flowIntoMatch(KRTemplate *theme, KRPage *page, KRPage *match) {
    std::unique_ptr<KRPhotoList> photos(imagesOnPage(page, false));
    Ref<KRPage> choice = theme->selectFromAlternatesForPage(match, photos.get(), this, false);
    _preserveImageAdjustmentsBeforeReflow(page);
    const KRPage::Elements maps = page->allMapElements();
    _flowPage(page, choice.get(), photos.get(), false, true);
    if (!maps.empty()) {
        copyAttributesFromMapElements(maps, page);
        for (const auto &e : page->allMapElements())
            if (auto *map = kr_cast<KRMapElement>(e.get())) {
                map->clearVisibleMarkerCache();
                map->centerMapOnMarkers();
            }
    }
    _applyImageAdjustmentsAfterReflow(page);
}

void KRBook::mapPageOntoTheme(KRTemplate *theme, KRTemplate *previous, KRPage *page, const Ref<NSString> &slotDesign) {
    const bool card = isCardCode(theme->productTypeCode());
    KRBook *proto = theme->prototype();
    Ref<KRPage> slot = slotDesign && proto ? proto->pageWithPageDesign(slotDesign) : nullptr;
    if (listHolds(theme->lastPages(), slotDesign)) page->setIsEndingPage(true);
    const Ref<NSString> savedDesign = page->backgroundPageDesign();
    const Ref<KRPage> savedBackground(page->backgroundPage());
    if (card && previous && slot) {
        Ref<NSString> type = previous->pageTypeWithPrefix(pageTypePrefixForComplement(page->pageType()),
                                                          pageTypeSuffixForComplement(slot->pageType()));
        if (type) reflowPageWithPageOfType(page, type, false);
    }
    KRPage *match = proto ? matchForPage(theme, page, slot.get(), card) : nullptr;
    if (match) flowIntoMatch(theme, page, match);
    mMatchedPage = nullptr;
    if (savedBackground && !savedBackground->elements().empty() &&
        savedBackground->elements().front()->isImageElement())
        page->setBackgroundPage(savedBackground);
    if (!page->backgroundPageDesign() || !proto || !proto->pageWithPageDesign(page->backgroundPageDesign()))
        page->setBackgroundPageDesign(savedDesign, nullptr, false);
}

Ref<KRPage> KRBook::jacketPage(KRTemplate *theme, const Ref<KRPage> &held, const Ref<NSString> &design,
                               const Ref<NSString> &backgroundDesign) {
    KRBook *proto = theme->prototype();
    Ref<KRPage> prototypePage = proto ? proto->pageWithPageDesign(design) : nullptr;
    if (held) {
        held->setBackgroundPageDesign(backgroundDesign, nullptr, false);
        return held;
    }
    KRPage *blank = prototypePage ? theme->blankPageForPage(prototypePage.get()) : nullptr;
    if (!blank) return nullptr;
    Ref<KRPage> page = KRPage::initWithPage(blank, this);
    page->setBackgroundPageDesign(backgroundDesign, nullptr, false);
    return page;
}

void KRBook::putCoversBack(KRTemplate *theme, HeldCovers &held) {
    KRBook *proto = theme->prototype();
    auto reflowInto = [&](KRPage *page, const Ref<NSString> &design) {
        Ref<KRPage> target = design && proto ? proto->pageWithPageDesign(design) : nullptr;
        if (target) reflowPage(page, target.get(), false, false);
    };
    if (held.cover) {
        addPage(held.cover, 0);
        reflowInto(held.cover.get(), theme->dustJacketFront());
    }
    const Ref<NSString> coverBackground = held.cover ? held.cover->backgroundPageDesign() : nullptr;
    if (theme->dustJacketFrontFlap()) {
        const bool wasHeld = held.insideFront != nullptr;
        if (Ref<KRPage> flap = jacketPage(theme, held.insideFront, theme->dustJacketFrontFlap(), coverBackground)) {
            addPage(flap, 1);
            if (wasHeld) reflowInto(flap.get(), theme->dustJacketFrontFlap());
        }
    }
    const Ref<NSString> backBackground = held.back ? held.back->backgroundPageDesign() : nullptr;
    if (theme->dustJacketBackFlap()) {
        const bool wasHeld = held.insideBack != nullptr;
        if (Ref<KRPage> flap = jacketPage(theme, held.insideBack, theme->dustJacketBackFlap(), backBackground)) {
            addPage(flap);
            if (wasHeld) reflowInto(flap.get(), theme->dustJacketBackFlap());
        }
    }
    if (held.back) {
        addPage(held.back);
        reflowInto(held.back.get(), theme->dustJacketBack());
    }
}

void KRBook::setTemplate(KRTemplate *newTheme, bool force, bool scaleContent) {
    if (!newTheme) return;
    Ref<KRTemplate> theme(newTheme);
    const bool wasBlocked = mModifyBlock, wasNotifying = mNotificationActive;
    mModifyBlock = true;
    mNotificationActive = false;
    {
        KRLibraryTransaction transaction(db());
        HeldCovers held = takeCoversOff(isHardcoverCode(theme->productTypeCode()));
        const Ref<KRTemplate> previous = mTemplate;
        if (isCardCode(theme->productTypeCode()) && !force) {
            KRPage *first = mPages.empty() ? nullptr : mPages.front().get();
            auto holes = first ? first->orderedHoleElements() : std::vector<KRPageElement *>{};
            theme = bestThemeForCardBasedOnTheme(theme.get(), holes.empty() ? nullptr : KRPhotoInfoFromObject(holes.front()->photoInfo()));
        }
        if (hasUserText()) _saveBookTemplateState();
        if (!force && _restoreBookStateFromTemplate(theme.get())) {
            adoptTheme(theme);
        } else {
            switchPagesToTheme(theme, previous.get(), scaleContent);
        }
        putCoversBack(theme.get(), held);
    }
    mNotificationActive = wasNotifying;
    mModifyBlock = wasBlocked;
    markAsModified();
}

void KRBook::switchPagesToTheme(const Ref<KRTemplate> &theme, KRTemplate *previous, bool scaleContent) {
    adoptTheme(theme);
    for (const auto &page : mPages) page->releasePageNumberElements();
    if (mBookSize.width != theme->bookSize().width) {
        setBookSize(theme->bookSize(), scaleContent);
        setBookCoverSize(theme->bookCoverSize());
        mBleed = theme->bleedAllowance();
    }
    const auto slots = designSlotsForTheme(theme.get(), isCardCode(theme->productTypeCode()),
                                           static_cast<NSInteger>(mPages.size()));
    const Pages pages = mPages;
    for (size_t i = 0; i < pages.size(); ++i) {
        KRPage *page = pages[i].get();
        // An inside cover only uses up its slot.
        if (page->isInsideCoverPage()) continue;
        mapPageOntoTheme(theme.get(), previous, page, i < slots.size() ? slots[i] : nullptr);
    }
    KRBook *proto = theme->prototype();
    mDefaultPageNumberElements = proto ? proto->defaultPageNumberElements() : std::vector<Ref<NSDictionary>>{};
    if (isCalendarProduct()) {
        int position = -1;
        if (KRPage *last = lastPage(); last && theme->cyclePages())
            for (NSUInteger k = 0; k < theme->cyclePages()->count(); ++k)
                if (auto name = kr_cast<NSString>(theme->cyclePages()->objectAtIndex(k));
                    position < 0 && name && last->pageDesign() && name->isEqualToString(last->pageDesign()))
                    position = static_cast<int>(k);
        theme->setLastPrototypePageIndex(position);
    }
    mIsWireBound = theme->isWireBound();
}
