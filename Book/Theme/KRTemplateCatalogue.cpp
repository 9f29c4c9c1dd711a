// The theme catalogue: search path, scan, families, sorting and lookups.
#include "Book/Theme/KRTemplate.h"

#include "Book/Theme/KRTemplateThemeCache.h"

#include "Utils/StringUtil.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSNumber.h"

#include "model/KRModelServices.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>

KR_DEFINE_CLASS(KRTemplate, NSObject)
KR_METHODS(KRTemplate) { cls.addMethod("_appWillTerminate", &KRTemplate::_appWillTerminate); }
KR_DEFINE_CLASS(CachedBundle, NSBundle)

#ifndef KR_THEMES_BUILD_DIR
#define KR_THEMES_BUILD_DIR ""
#endif

// ---- CachedBundle

Ref<CachedBundle> CachedBundle::bundleWithPath(const Ref<NSString> &path)
{
    Ref<NSBundle> plain = NSBundle::bundleWithPath(path);
    if (!plain) return nullptr;
    return makeRef<CachedBundle>(plain->bundlePath()->UTF8String(), plain->resourcePath()->UTF8String());
}

Ref<NSString> CachedBundle::description() const
{
    static const char *const kWords[] = {"Unknown", "Current", "Needs Update", "Updated", "New"};
    const char *word = mStatus >= 1 && mStatus <= 4 ? kWords[mStatus] : kWords[0];
    return NSString::stringWithFormat("CachedBundle: %@ Type: %@ Status: %@", bundleIdentifier(), mProductType,
                                      NSString::stringWithUTF8String(word));
}

namespace {

constexpr NSStringConstant kUndefined{"<Undefined>"};

// The product families, tested in order; anything else is another book.
struct Family {
    KRTemplate::Collection themes, categories;
    std::vector<const char *> productTypes;
};

const std::vector<Family> &families()
{
    static const std::vector<Family> table = {
        {KRTemplate::kHardcoverThemes, KRTemplate::kHardcoverCategories, {"HardcoverBook", "ExtraLargeHardcoverBook"}},
        {KRTemplate::kCalendarThemes, KRTemplate::kCalendarCategories, {"WallCalendar", "DeskCalendar"}},
        {KRTemplate::kCardThemes, KRTemplate::kCardCategories,
         {"PhotoGreetingCard", "FoldedGreetingCard", "FoldedNoteCard", "Postcard"}},
        {KRTemplate::kCutSheetThemes, KRTemplate::kCutSheetCategories, {"SimpleSheet"}},
        {KRTemplate::kSlideshowThemes, KRTemplate::kSlideshowCategories, {"Slideshow"}},
    };
    return table;
}

const Family &familyOf(const Ref<NSString> &productType)
{
    static const Family otherBooks{KRTemplate::kOtherBookThemes, KRTemplate::kOtherBookCategories, {}};
    for (const Family &family : families())
        for (const char *type : family.productTypes)
            if (productType->isEqualToString(NSString::stringWithUTF8String(type))) return family;
    return otherBooks;
}

const char *const kContactSheetTypes[] = {"CSSimpleTypeName", "CSContactSheetTypeName", "CSCustomTypeName",
                                          "CSSamplerTypeName"};

const char *const kCardKeywords[] = {
    "CARDCategoryAll", "CARDCategoryHolidayEvents", "CARDCategoryStoryCard", "CARDCategoryAllOccasion",
    "CARDCategoryWeddingLove", "CARDCategoryBirthday", "CARDCategoryBabyKids", "CARDCategoryInvitationThankYou",
    "CARDCategoryHoliday", "CARDCategoryBaby", "CARDCategoryKids", "CARDCategoryEvents", "CARDCategoryInvitation",
    "CARDCategoryThankYou", "CARDCategoryParty", "CARDCategoryFun", "CARDCategoryPartyFun", "CARDCategorySeasonal",
    "CARDCategoryWedding", "CARDCategoryLove", "CARDCategoryRomance", "CARDCategoryLoveRomance",
    "CARDCategoryWeddingRomance", "CARDCategoryAnniversary", "CARDCategoryGraduation", "CARDCategoryFriendship",
    "CARDCategoryFavorites", "CARDCategoryClassic", "CARDCategoryFormal", "CARDCategoryModern"};

Ref<NSString> localized(const char *key)
{
    return StringUtil::localizedString(NSString::stringWithUTF8String(key));
}

struct Catalogue {
    std::mutex lock;  // makes the build exclusive
    Ref<NSObject> collections[KRTemplate::kCollectionCount];
    Ref<NSMutableArray> searchPath;
    Ref<NSBundle> globals;
    Ref<NSMutableDictionary> updated;
    Ref<NSDictionary> keywordOrder;
    std::atomic<bool> terminating{false};
    Ref<KRTemplate> terminateTarget = makeRef<KRTemplate>();  // stands for the class in the terminate queue

    NSMutableDictionary *dictionary(int i) const { return kr_cast<NSMutableDictionary>(collections[i].get()); }
    NSMutableArray *array(int i) const { return kr_cast<NSMutableArray>(collections[i].get()); }
    bool built() const
    {
        for (int i = 0; i <= KRTemplate::kSlideshowThemes; ++i)
            if (collections[i]) return true;
        return collections[KRTemplate::kGlobalThemes] != nullptr;
    }
    void createEmpty()
    {
        for (int i = 0; i < KRTemplate::kCollectionCount; ++i)
            collections[i] = i >= KRTemplate::kHardcoverCategories && i <= KRTemplate::kSlideshowCategories
                                 ? Ref<NSObject>(NSMutableArray::array())
                                 : Ref<NSObject>(NSMutableDictionary::dictionary());
    }
};

Catalogue &catalogue()
{
    static Catalogue *shared = new Catalogue;  // lives for the process
    return *shared;
}

Ref<NSDictionary> cardKeywordOrder()
{
    Catalogue &c = catalogue();
    static std::once_flag once;
    std::call_once(once, [&c] {
        Ref<NSMutableDictionary> order = NSMutableDictionary::dictionary();
        int number = 1;
        for (const char *key : kCardKeywords) order->setObject(NSNumber::numberWithInt(number++), localized(key));
        c.keywordOrder = order;
    });
    return c.keywordOrder;
}

int contactSheetRank(const Ref<NSString> &category)
{
    for (int i = 0; i < 4; ++i)
        if (category && category->isEqualToString(localized(kContactSheetTypes[i]))) return i;
    return -1;
}

NSComparisonResult compareInts(long a, long b)
{
    return a < b ? NSOrderedAscending : a > b ? NSOrderedDescending : NSOrderedSame;
}

// Puts a theme into a list: in place of a bundle with the same identifier,
// else at the end.
void putTheme(NSMutableArray *list, const Ref<CachedBundle> &bundle)
{
    Ref<NSString> identifier = bundle->bundleIdentifier();
    for (NSUInteger i = 0; i < list->count(); ++i) {
        auto other = kr_cast<NSBundle>(list->objectAtIndex(i));
        if (other && identifier && identifier->isEqual(other->bundleIdentifier())) {
            list->replaceObjectAtIndex(i, bundle);
            return;
        }
    }
    list->addObject(bundle);
}

void putThemeUnder(NSMutableDictionary *table, const Ref<NSString> &key, const Ref<CachedBundle> &bundle)
{
    if (auto list = kr_cast<NSMutableArray>(table->objectForKey(key))) return putTheme(list.get(), bundle);
    Ref<NSMutableArray> list = NSMutableArray::array();
    list->addObject(bundle);
    table->setObject(list, key);
}



Ref<NSMutableDictionary> readPlist(const Ref<CachedBundle> &bundle, const char *name)
{
    Ref<NSString> path = bundle->pathForResource(NSString::stringWithUTF8String(name), "plist"_ns);
    Ref<NSDictionary> contents = path ? NSDictionary::dictionaryWithContentsOfFile(path) : nullptr;
    return contents ? contents->mutableCopy() : nullptr;
}

// A value of the implementation dictionary, or of the "Implementation"
// strings table without one.
Ref<NSString> implementationString(const Ref<CachedBundle> &bundle, const Ref<NSString> &key, const Ref<NSString> &dflt)
{
    if (Ref<NSMutableDictionary> implementation = KRTemplate::implementationForTheme(bundle))
        return kr_cast<NSString>(implementation->objectForKey(key));
    Ref<NSString> value = bundle->lookUpLocalizedString(key, "Implementation"_ns);
    return value ? value : dflt;
}

Ref<NSString> defaultTableString(const Ref<NSBundle> &bundle, const Ref<NSString> &key, const Ref<NSString> &dflt)
{
    Ref<NSString> value = bundle->lookUpLocalizedString(key, nullptr);
    return value ? value : dflt;
}

void sortList(const id &list)
{
    if (auto array = kr_cast<NSMutableArray>(list)) array->sortUsingComparator(KRTemplate::CompareThemesByRanking);
}

void sortEach(NSMutableDictionary *table)
{
    Ref<NSArray> keys = table->allKeys();
    for (const id &key : *keys) sortList(table->objectForKey(key));
}


// Every real folder directly inside the search folders, in search-path
// order, by name within a folder; a link is never followed out of a folder.
std::vector<std::string> themeFolderEntries()
{
    std::vector<std::string> paths;
    for (const id &object : *KRTemplate::themeBundlePaths()) {
        auto entry = kr_cast<NSDictionary>(object);
        auto folder = entry ? kr_cast<NSString>(entry->objectForKey("ThemeBundlePath"_ns)) : nullptr;
        if (!folder) continue;
        const std::string root = folder->fileSystemRepresentation();
        kr::fs::FileDescriptor fd = kr::fs::openFolder(root);
        std::vector<std::string> names;
        if (!fd || !kr::fs::listDirectoryAt(fd.get(), names)) continue;
        for (const std::string &name : names)
            if (kr::fs::openFolderAt(fd.get(), name)) paths.push_back(root + "/" + name);
    }
    return paths;
}

void scanThemes()
{
    Catalogue &c = catalogue();
    c.createEmpty();
    for (const std::string &path : themeFolderEntries()) {
        if (c.terminating) break;
        Ref<NSString> p = NSString::stringWithUTF8String(path);
        if (p->pathExtension()->isEqualToString("KRBookTheme"_ns))
            KRTemplate::addThemeBundle(CachedBundle::bundleWithPath(p), false);
        else if (p->pathExtension()->isEqualToString("KRCommon"_ns))
            c.globals = NSBundle::bundleWithPath(p);
    }
    if (!c.terminating) KRTemplate::_sortThemesByRanking();
}

Ref<NSArray> collectionsArray()
{
    Ref<NSMutableArray> all = NSMutableArray::array();
    for (const Ref<NSObject> &collection : catalogue().collections) all->addObject(collection);
    return all;
}


std::vector<std::string> searchRoots()
{
    std::vector<std::string> roots;
    const char *dataHome = std::getenv("XDG_DATA_HOME");
    const char *home = std::getenv("HOME");
    roots.push_back(dataHome && *dataHome ? dataHome : std::string(home ? home : "") + "/.local/share");
    const char *dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    for (size_t from = 0; from <= list.size();) {
        size_t to = list.find(':', from);
        if (to == std::string::npos) to = list.size();
        if (to > from) roots.push_back(list.substr(from, to - from));
        from = to + 1;
    }
    return roots;
}

// The application's own themes: $KR_THEMES_DIR, else "Themes" among the
// program's resources, else the folder the build draws them into.
Ref<NSString> generatedThemesFolder()
{
    return NSString::stringWithUTF8String(KRGeneratedResourceFolder("KR_THEMES_DIR", "Themes", KR_THEMES_BUILD_DIR));
}

Ref<NSArray> categoryList(int index)
{
    KRTemplate::findAvailableThemes();
    return Ref<NSArray>(catalogue().array(index));
}

Ref<NSArray> themesOf(int index, const Ref<NSString> &category)
{
    KRTemplate::findAvailableThemes();  // under the lock: quick once built
    NSMutableDictionary *table = catalogue().dictionary(index);
    return table && category ? kr_cast<NSArray>(table->objectForKey(category)) : nullptr;
}

// A theme name the caller gives: one plain component.
bool isPlainName(const Ref<NSString> &name)
{
    if (!name || !name->length()) return false;
    const std::string text = name->UTF8String();
    return text != "." && text != ".." && text.find('/') == std::string::npos && text.find('\0') == std::string::npos;
}

}  // namespace

// ---- Search path

void KRTemplate::_addCardTheme(const Ref<CachedBundle> &bundle, NSMutableDictionary *keywords)
{
    Ref<NSMutableArray> keys = NSMutableArray::array();
    keys->addObject("CARDCategoryAll"_ns);
    if (Ref<NSMutableDictionary> implementation = KRTemplate::implementationForTheme(bundle))
        if (auto more = kr_cast<NSArray>(implementation->objectForKey("Keywords"_ns))) keys->addObjectsFromArray(more);
    for (const id &object : *keys) {
        auto key = kr_cast<NSString>(object);
        if (!key) continue;
        Ref<NSString> keyword = StringUtil::localizedString(key);
        if (keyword->isEqualToString(localized("CARDCategorySeasonal")) ||
            keyword->isEqualToString(localized("CARDCategoryFun")) ||
            keyword->isEqualToString(localized("CARDCategoryFormal")))
            continue;
        if (keyword->isEqualToString(localized("CARDCategoryHolidayEvents")))
            bundle->setCachedRanking(KRTemplate::rankingForTheme(bundle) + 1000.0f);
        putThemeUnder(keywords, keyword, bundle);
    }
}

bool KRTemplate::_addGlobalTheme(const Ref<CachedBundle> &bundle, bool replace)
{
    Ref<NSString> identifier = bundle->bundleIdentifier();
    NSMutableDictionary *registry = catalogue().dictionary(KRTemplate::kGlobalThemes);
    if (!identifier || !identifier->length() || !registry) return false;
    if (!replace && registry->objectForKey(identifier)) return false;
    registry->setObject(bundle, identifier);
    return true;
}

void KRTemplate::_sortThemesByRanking()
{
    Catalogue &c = catalogue();
    for (int i : {KRTemplate::kHardcoverThemes, KRTemplate::kOtherBookThemes, KRTemplate::kCalendarThemes,
                  KRTemplate::kCutSheetThemes, KRTemplate::kSlideshowThemes})
        if (NSMutableDictionary *table = c.dictionary(i); table && !c.terminating) sortEach(table);
    NSMutableDictionary *cards = c.dictionary(KRTemplate::kCardThemes);
    Ref<NSArray> categories = cards ? cards->allKeys() : NSArray::array();
    for (const id &category : *categories)
        if (auto keywords = kr_cast<NSMutableDictionary>(cards->objectForKey(category)); keywords && !c.terminating)
            sortEach(keywords.get());
}

bool KRTemplate::_restoreThemeCache()
{
    Catalogue &c = catalogue();
    Ref<NSBundle> globals;
    Ref<NSArray> collections = KRThemeCacheRestore(&globals);
    if (!collections) return false;
    for (int i = 0; i < KRTemplate::kCollectionCount; ++i) {
        const bool wantsArray = i >= KRTemplate::kHardcoverCategories && i <= KRTemplate::kSlideshowCategories;
        id object = collections->objectAtIndex(NSUInteger(i));
        auto array = kr_cast<NSArray>(object);
        auto dictionary = kr_cast<NSDictionary>(object);
        if (wantsArray ? !array : !dictionary) {
            for (auto &collection : c.collections) collection = nullptr;
            return false;
        }
        c.collections[i] = wantsArray ? Ref<NSObject>(NSMutableArray::arrayWithArray(array))
                                      : Ref<NSObject>(dictionary->mutableCopy());
    }
    c.globals = globals;
    return true;
}

void KRTemplate::_saveThemeCache()
{
    KRThemeCacheSave(collectionsArray(), catalogue().globals);
}

Ref<NSArray> KRTemplate::themeBundlePaths()
{
    Catalogue &c = catalogue();
    static std::mutex pathLock;
    std::lock_guard<std::mutex> guard(pathLock);
    if (c.searchPath) return c.searchPath;
    c.searchPath = NSMutableArray::array();
    for (const std::string &root : searchRoots())
        for (const char *folder : {"Kestro/Themes8", "Kestro/Themes"})
            insertThemePath(NSString::stringWithUTF8String(root + "/" + folder), c.searchPath->count() + 1);
    insertThemePath(generatedThemesFolder(), c.searchPath->count() + 1);
    return c.searchPath;
}

void KRTemplate::insertThemePath(const Ref<NSString> &pathIn, NSUInteger index)
{
    Catalogue &c = catalogue();
    if (!pathIn || !c.searchPath) return;
    Ref<NSString> path = pathIn;
    while (path->length() > 1 && path->hasSuffix("/"_ns)) path = path->substringToIndex(path->length() - 1);
    Ref<NSDictionary> attributes = NSFileManager::defaultManager()->fileAttributesAtPath(path, true);
    if (!attributes) return;
    id date = attributes->objectForKey(NSStringConstant("NSFileModificationDate"));
    for (const id &object : *c.searchPath) {
        auto entry = kr_cast<NSMutableDictionary>(object);
        if (entry && path->isEqual(entry->objectForKey("ThemeBundlePath"_ns))) {
            if (date) entry->setObject(date, "ThemeBundlePathModDate"_ns);
            return;
        }
    }
    Ref<NSMutableDictionary> entry = NSMutableDictionary::dictionary();
    entry->setObject(path, "ThemeBundlePath"_ns);
    if (date) entry->setObject(date, "ThemeBundlePathModDate"_ns);
    if (c.searchPath->count() < index) c.searchPath->addObject(entry);
    else c.searchPath->insertObject(entry, index);
}

Ref<NSString> KRTemplate::relativeResourcePath(const Ref<NSString> &path)
{
    if (!path) return nullptr;
    const Ref<NSArray> paths = themeBundlePaths();  // held through the loop
    for (const id &object : *paths) {
        auto folder = kr_cast<NSString>(kr_cast<NSDictionary>(object)->objectForKey("ThemeBundlePath"_ns));
        if (folder && path->hasPrefix(folder)) return path->substringFromIndex(folder->length());
    }
    return path;
}

Ref<CachedBundle> KRTemplate::themeBundleWithName(const Ref<NSString> &name)
{
    if (!isPlainName(name)) return nullptr;
    const std::string file = name->UTF8String() + std::string(".KRBookTheme");
    const Ref<NSArray> paths = themeBundlePaths();  // held through the loop
    for (const id &object : *paths) {
        auto folder = kr_cast<NSString>(kr_cast<NSDictionary>(object)->objectForKey("ThemeBundlePath"_ns));
        kr::fs::FileDescriptor fd = folder ? kr::fs::openFolder(folder->fileSystemRepresentation()) : kr::fs::FileDescriptor();
        if (!fd || !kr::fs::openFolderAt(fd.get(), file)) continue;
        if (Ref<CachedBundle> bundle = CachedBundle::bundleWithPath(folder->stringByAppendingPathComponent(
                NSString::stringWithUTF8String(file))))
            return bundle;
    }
    return nullptr;
}

// ---- Building

void KRTemplate::findAvailableThemes()
{
    Catalogue &c = catalogue();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!c.built()) {
        c.globals = nullptr;
        KRApplicationServices::shared().addToTerminateQueue(c.terminateTarget, SEL("_appWillTerminate"));
        if (!_restoreThemeCache()) {
            scanThemes();
            if (!c.terminating) _saveThemeCache();
        }
        KRApplicationServices::shared().removeFromTerminateQueue(c.terminateTarget);
    }
    if (NSMutableArray *cutSheets = c.array(kCutSheetCategories)) cutSheets->sortUsingComparator(CompareContactSheetTypes);
}

void KRTemplate::addThemeBundle(const Ref<CachedBundle> &bundle, bool replace)
{
    if (!bundle) return;
    Ref<NSMutableDictionary> implementation = implementationForTheme(bundle);
    auto hidden = implementation ? kr_cast<NSNumber>(implementation->objectForKey("Hidden"_ns)) : nullptr;
    if (!_addGlobalTheme(bundle, replace)) return;
    if (hidden && hidden->boolValue()) return;
    Ref<NSString> productType = implementation ? kr_cast<NSString>(implementation->objectForKey("ProductType"_ns))
                                               : implementationString(bundle, "ProductType"_ns, kUndefined);
    Ref<NSString> category = defaultTableString(bundle, "ThemeCategory"_ns, kUndefined);
    if (category->isEqualToString(kUndefined))
        NSLog("KRTemplate: %@ has no category.", bundle->bundlePath());
    if (!productType) return;
    const Family &family = familyOf(productType);
    Catalogue &c = catalogue();
    NSMutableDictionary *themes = c.dictionary(family.themes);
    NSMutableArray *categories = c.array(family.categories);
    if (!themes || !categories) return;
    if (family.themes == kCardThemes) {
        auto keywords = kr_cast<NSMutableDictionary>(themes->objectForKey(category));
        if (!keywords) {
            categories->addObject(category);
            keywords = NSMutableDictionary::dictionary();
            themes->setObject(keywords, category);
        }
        return _addCardTheme(bundle, keywords.get());
    }
    if (!themes->objectForKey(category)) categories->addObject(category);
    putThemeUnder(themes, category, bundle);
}

Ref<CachedBundle> KRTemplate::replaceTheme(const Ref<CachedBundle> &existing, const Ref<NSString> &path)
{
    Ref<CachedBundle> bundle = CachedBundle::bundleWithPath(path);
    if (!bundle) return nullptr;
    Catalogue &c = catalogue();
    if (existing) {
        bundle->setStatus(CachedBundle::kStatusUpdated);
        if (!c.updated) c.updated = NSMutableDictionary::dictionary();
        if (Ref<NSString> identifier = bundle->bundleIdentifier(); identifier && !c.updated->objectForKey(identifier))
            c.updated->setObject(bundle, identifier);
    } else {
        bundle->setStatus(CachedBundle::kStatusNew);
        addThemeBundle(bundle, true);
    }
    return bundle;
}

Ref<CachedBundle> KRTemplate::updatedThemeWithIdentifier(const Ref<NSString> &identifier)
{
    Catalogue &c = catalogue();
    return c.updated && identifier ? kr_cast<CachedBundle>(c.updated->objectForKey(identifier)) : nullptr;
}

Ref<NSArray> KRTemplate::findUpdatedThemes(const Ref<NSDictionary> &info)
{
    auto records = info ? kr_cast<NSArray>(info->objectForKey("themes"_ns)) : nullptr;
    if (!records) return nullptr;
    Ref<NSMutableArray> updates = NSMutableArray::array();
    for (const id &object : *records) {
        auto record = kr_cast<NSDictionary>(object);
        auto name = record ? kr_cast<NSString>(record->objectForKey("name"_ns)) : nullptr;
        auto version = record ? kr_cast<NSNumber>(record->objectForKey("version"_ns)) : nullptr;
        if (!name || !version) continue;
        Ref<CachedBundle> bundle;
        if (NSDictionary *registry = catalogue().dictionary(kGlobalThemes))
            bundle = kr_cast<CachedBundle>(registry->objectForKey(record->objectForKey("id"_ns)));
        if (!bundle) bundle = themeBundleWithName(name);
        long installed = -1;
        if (bundle) {
            Ref<NSMutableDictionary> prototype = prototypeForTheme(bundle);
            if (!prototype) continue;
            auto v = kr_cast<NSNumber>(prototype->objectForKey("Version"_ns));
            installed = v ? v->longValue() : -1;
        }
        const bool lower = installed < version->longValue();
        if (lower) {
            Ref<NSMutableDictionary> update = NSMutableDictionary::dictionary();
            update->setObject(record, "updated"_ns);
            if (bundle) update->setObject(bundle, "existing"_ns);
            updates->addObject(update);
        }
        if (bundle) bundle->setStatus(lower ? CachedBundle::kStatusNeedsUpdate : CachedBundle::kStatusCurrent);
    }
    return updates;
}

// ---- Values read from a bundle

Ref<NSMutableDictionary> KRTemplate::implementationForTheme(const Ref<CachedBundle> &bundle)
{
    if (!bundle) return nullptr;
    if (bundle->implementationIsCached()) return bundle->cachedImplementation();
    Ref<NSMutableDictionary> contents = readPlist(bundle, "Implementation");
    bundle->setCachedImplementation(contents);
    return contents;
}

Ref<NSMutableDictionary> KRTemplate::prototypeForTheme(const Ref<CachedBundle> &bundle)
{
    if (!bundle) return nullptr;
    if (bundle->prototypeIsCached()) return bundle->cachedPrototype();
    Ref<NSMutableDictionary> contents = readPlist(bundle, "DesignPrototype");
    bundle->setCachedPrototype(contents);
    return contents;
}

float KRTemplate::rankingForTheme(const Ref<CachedBundle> &bundle)
{
    if (bundle->rankingIsCached()) return bundle->cachedRanking();
    Ref<NSMutableDictionary> prototype = prototypeForTheme(bundle);
    auto value = prototype ? kr_cast<NSNumber>(prototype->objectForKey("Ranking"_ns)) : nullptr;
    float ranking = value ? value->floatValue() : 0.0f;
    if (_themeIsLegacy(bundle->bundlePath()->lastPathComponent())) ranking -= 100.0f;
    bundle->setCachedRanking(ranking);
    return ranking;
}

Ref<NSString> KRTemplate::localizedNameForTheme(const Ref<CachedBundle> &bundle)
{
    if (bundle->nameIsCached()) return bundle->cachedName();
    Ref<NSString> name = defaultTableString(bundle, "ThemeName"_ns, ""_ns);
    bundle->setCachedName(name);
    return name;
}

Ref<NSString> KRTemplate::productTypeForTheme(const Ref<CachedBundle> &bundle)
{
    if (bundle->productTypeIsCached()) return bundle->cachedProductType();
    Ref<NSString> type = implementationString(bundle, "ProductType"_ns, ""_ns);
    bundle->setCachedProductType(type);
    return type;
}

Ref<NSString> KRTemplate::siblingNameForTheme(const Ref<CachedBundle> &bundle)
{
    if (bundle->siblingIsCached()) return bundle->cachedSibling();
    Ref<NSString> sibling = implementationString(bundle, "SiblingTheme"_ns, ""_ns);
    bundle->setCachedSibling(sibling);
    return sibling;
}

const std::vector<const char *> &KRTemplate::legacyThemeFileNames()
{
    static const std::vector<const char *> names = {
        "Catalog-Hardcover.KRBookTheme", "Classic-Hardcover.KRBookTheme", "Collage-Hardcover.KRBookTheme",
        "PictureBookOriginal-Hardcover.KRBookTheme", "Portfolio-Hardcover.KRBookTheme",
        "StoryBook-Hardcover.KRBookTheme", "YearBook-Hardcover.KRBookTheme"};
    return names;
}

bool KRTemplate::_themeIsLegacy(const Ref<NSString> &fileName)
{
    if (!fileName) return false;
    for (const char *legacy : legacyThemeFileNames())
        if (fileName->isEqualToString(NSString::stringWithUTF8String(legacy))) return true;
    return false;
}

// ---- Sorting

NSComparisonResult KRTemplate::CompareThemesByRanking(const id &a, const id &b)
{
    auto first = kr_cast<CachedBundle>(a), second = kr_cast<CachedBundle>(b);
    if (!first || !second) return NSOrderedSame;
    const float r1 = rankingForTheme(first), r2 = rankingForTheme(second);
    if (r1 > r2) return NSOrderedAscending;
    if (r1 < r2) return NSOrderedDescending;
    return localizedNameForTheme(first)->compare(localizedNameForTheme(second));
}

NSComparisonResult KRTemplate::CompareContactSheetTypes(const id &a, const id &b)
{
    return compareInts(contactSheetRank(kr_cast<NSString>(a)), contactSheetRank(kr_cast<NSString>(b)));
}

NSComparisonResult KRTemplate::CompareCardKeywords(const id &a, const id &b)
{
    Ref<NSDictionary> order = cardKeywordOrder();
    auto n1 = kr_cast<NSNumber>(order->objectForKey(a)), n2 = kr_cast<NSNumber>(order->objectForKey(b));
    return compareInts(n1 ? n1->longValue() : 0, n2 ? n2->longValue() : 0);
}

// ---- Answers

Ref<NSArray> KRTemplate::hardcoverThemeCategories() { return categoryList(kHardcoverCategories); }
Ref<NSArray> KRTemplate::softcoverThemeCategories() { return categoryList(kOtherBookCategories); }
Ref<NSArray> KRTemplate::calendarThemeCategories() { return categoryList(kCalendarCategories); }
Ref<NSArray> KRTemplate::cardThemeCategories() { return categoryList(kCardCategories); }
Ref<NSArray> KRTemplate::cutSheetThemeCategories() { return categoryList(kCutSheetCategories); }
Ref<NSArray> KRTemplate::slideshowThemeCategories() { return categoryList(kSlideshowCategories); }

Ref<NSArray> KRTemplate::wireboundThemeCategories()
{
    Ref<NSArray> others = softcoverThemeCategories();
    Ref<NSMutableArray> two = NSMutableArray::array();
    if (others && others->count() >= 2) two->addObject(others->objectAtIndex(0)), two->addObject(others->objectAtIndex(1));
    return two;
}

Ref<NSArray> KRTemplate::availableThemesForHardcoverCategory(const Ref<NSString> &c) { return themesOf(kHardcoverThemes, c); }
Ref<NSArray> KRTemplate::availableThemesForSoftcoverCategory(const Ref<NSString> &c) { return themesOf(kOtherBookThemes, c); }
Ref<NSArray> KRTemplate::availableThemesForWireboundCategory(const Ref<NSString> &c) { return themesOf(kOtherBookThemes, c); }
Ref<NSArray> KRTemplate::availableThemesForCalendarCategory(const Ref<NSString> &c) { return themesOf(kCalendarThemes, c); }
Ref<NSArray> KRTemplate::availableThemesForCutSheetCategory(const Ref<NSString> &c) { return themesOf(kCutSheetThemes, c); }
Ref<NSArray> KRTemplate::availableThemesForSlideshowCategory(const Ref<NSString> &c) { return themesOf(kSlideshowThemes, c); }

Ref<NSArray> KRTemplate::keywordsForCardCategory(const Ref<NSString> &category)
{
    findAvailableThemes();
    NSMutableDictionary *cards = catalogue().dictionary(kCardThemes);
    auto keywords = cards && category ? kr_cast<NSDictionary>(cards->objectForKey(category)) : nullptr;
    if (!keywords) return nullptr;
    Ref<NSMutableArray> names = NSMutableArray::arrayWithArray(keywords->allKeys());
    names->sortUsingComparator(CompareCardKeywords);
    return names;
}

Ref<NSArray> KRTemplate::availableThemesForCardCategory(const Ref<NSString> &category, const Ref<NSString> &keyword)
{
    findAvailableThemes();
    NSMutableDictionary *cards = catalogue().dictionary(kCardThemes);
    auto keywords = cards && category ? kr_cast<NSDictionary>(cards->objectForKey(category)) : nullptr;
    return keywords && keyword ? kr_cast<NSArray>(keywords->objectForKey(keyword)) : nullptr;
}

Ref<CachedBundle> KRTemplate::matchingBundleForCategory(const Ref<NSString> &category, bool hardcover,
                                                        const Ref<NSBundle> &bundle)
{
    if (!bundle) return nullptr;
    Ref<NSArray> themes = hardcover ? availableThemesForHardcoverCategory(category) : availableThemesForSoftcoverCategory(category);
    Ref<NSString> name = defaultTableString(bundle, "ThemeName"_ns, kUndefined);
    if (!themes) return nullptr;
    for (const id &object : *themes)
        if (auto theme = kr_cast<CachedBundle>(object); theme && defaultTableString(theme, "ThemeName"_ns, kUndefined)->isEqual(name))
            return theme;
    return nullptr;
}

Ref<NSDictionary> KRTemplate::globalThemes()
{
    findAvailableThemes();
    return Ref<NSDictionary>(catalogue().dictionary(kGlobalThemes));
}

Ref<NSBundle> KRTemplate::themeGlobalsBundle()
{
    findAvailableThemes();
    return catalogue().globals;
}

id KRTemplate::_appWillTerminate()
{
    catalogue().terminating = true;
    return NSNumber::numberWithInt(2);
}

bool KRTemplate::terminateRequested()
{
    return catalogue().terminating;
}

namespace {
Ref<KRTemplate> &printingTheme()
{
    static Ref<KRTemplate> theme;
    return theme;
}
}  // namespace

KRTemplate *KRTemplate::defaultPrintingTheme()
{
    Ref<KRTemplate> &theme = printingTheme();
    if (theme) return theme.get();
    Ref<NSArray> categories = cutSheetThemeCategories();
    auto category = categories && categories->count() ? kr_cast<NSString>(categories->objectAtIndex(0)) : nullptr;
    Ref<NSArray> themes = category ? availableThemesForCutSheetCategory(category) : nullptr;
    auto bundle = themes && themes->count() ? kr_cast<CachedBundle>(themes->objectAtIndex(0)) : nullptr;
    if (bundle) theme = initWithBundle(bundle);
    return theme.get();
}

void KRTemplate::_resetCatalogue()
{
    printingTheme() = nullptr;
    Catalogue &c = catalogue();
    std::lock_guard<std::mutex> guard(c.lock);
    for (auto &collection : c.collections) collection = nullptr;
    c.searchPath = nullptr;
    c.globals = nullptr;
    c.updated = nullptr;
    c.terminating = false;
}
