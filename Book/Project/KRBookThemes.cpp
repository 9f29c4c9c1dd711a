// The project's theme: its photo list, the card theme that suits the photo,
// the design slots a theme gives the pages and the states kept per theme
// while the user tries one theme after another.
#include "Book/Project/KRBook.h"
#include "Book/Project/KRLibraryTransaction.h"

#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <algorithm>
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
