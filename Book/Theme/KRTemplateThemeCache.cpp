// The theme cache: the catalogue kept in the keyed archive "ThemeCache" of
// the library folder, so that a launch with unchanged theme folders skips
// the scan. Each bundle travels as the dictionary of its CB keys; a bundle
// path that is not a theme folder directly inside a search folder fails the
// restore, and the catalogue is scanned instead.
#include "Book/Theme/KRTemplateThemeCache.h"

#include "Book/BookHost.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSKeyedArchiver.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSUserDefaults.h"

namespace {

constexpr int kCacheVersion = 10;
constexpr size_t kMaxCacheBytes = 64u << 20;

Ref<NSString> cachePath()
{
    Ref<NSString> root = BookHost::shared().libraryRootPath();
    return root ? root->stringByAppendingPathComponent("ThemeCache"_ns) : nullptr;
}

Ref<NSString> currentLanguage()
{
    Ref<NSArray> languages = NSUserDefaults::standardUserDefaults()->arrayForKey("ZentaLanguages"_ns);
    auto first = languages && languages->count() ? kr_cast<NSString>(languages->objectAtIndex(0)) : nullptr;
    return first ? first : ""_ns;
}

// ---- Bundles as dictionaries

Ref<NSDictionary> encodeBundle(const Ref<CachedBundle> &b)
{
    Ref<NSMutableDictionary> d = NSMutableDictionary::dictionary();
    d->setObject(b->bundlePath(), "CBBundlePath"_ns);
    d->setObject(NSNumber::numberWithBool(b->rankingIsCached()), "CBRankingIsCached"_ns);
    d->setObject(NSNumber::numberWithBool(b->nameIsCached()), "CBNameIsCached"_ns);
    d->setObject(NSNumber::numberWithBool(b->productTypeIsCached()), "CBProductTypeIsCached"_ns);
    d->setObject(NSNumber::numberWithBool(b->siblingIsCached()), "CBSiblingIsCached"_ns);
    d->setObject(NSNumber::numberWithBool(b->implementationIsCached()), "CBImplementationIsCached"_ns);
    d->setObject(NSNumber::numberWithBool(b->prototypeIsCached()), "CBPrototypeIsCached"_ns);
    d->setObject(NSNumber::numberWithFloat(b->cachedRanking()), "CBRanking"_ns);
    if (b->cachedName()) d->setObject(b->cachedName(), "CBName"_ns);
    if (b->cachedProductType()) d->setObject(b->cachedProductType(), "CBProductType"_ns);
    if (b->cachedSibling()) d->setObject(b->cachedSibling(), "CBSibling"_ns);
    if (b->cachedImplementation()) d->setObject(b->cachedImplementation(), "CBImplementation"_ns);
    if (b->cachedPrototype()) d->setObject(b->cachedPrototype(), "CBPrototype"_ns);
    return d;
}

bool flag(const Ref<NSDictionary> &d, const char *key)
{
    auto n = kr_cast<NSNumber>(d->objectForKey(NSString::stringWithUTF8String(key)));
    return n && n->boolValue();
}

template <class T>
Ref<T> value(const Ref<NSDictionary> &d, const char *key)
{
    return kr_cast<T>(d->objectForKey(NSString::stringWithUTF8String(key)));
}

// A theme folder directly inside one of the search folders, not a link.
bool insideSearchFolder(const Ref<NSString> &path)
{
    Ref<NSString> parent = path->stringByDeletingLastPathComponent();
    const std::string name = path->lastPathComponent()->fileSystemRepresentation();
    if (name.empty() || name == "." || name == "..") return false;
    for (const id &object : *KRTemplate::themeBundlePaths()) {
        auto folder = kr_cast<NSString>(kr_cast<NSDictionary>(object)->objectForKey("ThemeBundlePath"_ns));
        if (!folder || !folder->isEqualToString(parent)) continue;
        kr::fs::FileDescriptor fd = kr::fs::openFolder(folder->fileSystemRepresentation());
        return fd && kr::fs::openFolderAt(fd.get(), name);
    }
    return false;
}

Ref<CachedBundle> decodeBundle(const Ref<NSDictionary> &d)
{
    auto path = value<NSString>(d, "CBBundlePath");
    if (!path || !path->length() || !insideSearchFolder(path)) return nullptr;
    Ref<CachedBundle> b = CachedBundle::bundleWithPath(path);
    if (!b) return nullptr;
    if (flag(d, "CBRankingIsCached"))
        if (auto ranking = value<NSNumber>(d, "CBRanking")) b->setCachedRanking(ranking->floatValue());
    if (flag(d, "CBNameIsCached")) b->setCachedName(value<NSString>(d, "CBName"));
    if (flag(d, "CBProductTypeIsCached")) b->setCachedProductType(value<NSString>(d, "CBProductType"));
    if (flag(d, "CBSiblingIsCached")) b->setCachedSibling(value<NSString>(d, "CBSibling"));
    if (flag(d, "CBImplementationIsCached"))
        if (auto i = value<NSDictionary>(d, "CBImplementation")) b->setCachedImplementation(i->mutableCopy());
    if (flag(d, "CBPrototypeIsCached"))
        if (auto p = value<NSDictionary>(d, "CBPrototype")) b->setCachedPrototype(p->mutableCopy());
    return b;
}

// Collections with their bundles swapped for dictionaries, and back.
id encodeTree(const id &object)
{
    if (auto bundle = kr_cast<CachedBundle>(object)) return encodeBundle(bundle);
    if (auto array = kr_cast<NSArray>(object)) {
        Ref<NSMutableArray> out = NSMutableArray::array();
        for (const id &o : *array) out->addObject(encodeTree(o));
        return out;
    }
    if (auto dictionary = kr_cast<NSDictionary>(object)) {
        Ref<NSMutableDictionary> out = NSMutableDictionary::dictionary();
        Ref<NSArray> keys = dictionary->allKeys();
        for (const id &key : *keys) out->setObject(encodeTree(dictionary->objectForKey(key)), key);
        return out;
    }
    return object;
}

// nil when a bundle in it does not open.
id decodeTree(const id &object)
{
    if (auto array = kr_cast<NSArray>(object)) {
        Ref<NSMutableArray> out = NSMutableArray::array();
        for (const id &o : *array) {
            id decoded = decodeTree(o);
            if (!decoded) return nullptr;
            out->addObject(decoded);
        }
        return out;
    }
    if (auto dictionary = kr_cast<NSDictionary>(object)) {
        if (dictionary->objectForKey("CBBundlePath"_ns)) return decodeBundle(dictionary);
        Ref<NSMutableDictionary> out = NSMutableDictionary::dictionary();
        Ref<NSArray> keys = dictionary->allKeys();
        for (const id &key : *keys) {
            id decoded = decodeTree(dictionary->objectForKey(key));
            if (!decoded) return nullptr;
            out->setObject(decoded, key);
        }
        return out;
    }
    return object;
}

// A folder's modification date as the archive holds it: seconds since the
// reference date (the archive codes no date objects).
id archivedDate(const id &date)
{
    auto d = kr_cast<NSDate>(date);
    return d ? id(NSNumber::numberWithDouble(d->timeIntervalSinceReferenceDate())) : nullptr;
}

Ref<NSDictionary> themePathsTable()
{
    Ref<NSMutableDictionary> table = NSMutableDictionary::dictionary();
    for (const id &object : *KRTemplate::themeBundlePaths()) {
        auto entry = kr_cast<NSDictionary>(object);
        if (!entry) continue;
        Ref<NSMutableDictionary> archived = entry->mutableCopy();
        archived->setObject(archivedDate(entry->objectForKey("ThemeBundlePathModDate"_ns)), "ThemeBundlePathModDate"_ns);
        table->setObject(archived, entry->objectForKey("ThemeBundlePath"_ns));
    }
    return table;
}

bool samePaths(const Ref<NSDictionary> &archived)
{
    Ref<NSArray> current = KRTemplate::themeBundlePaths();
    if (!archived || archived->count() != current->count()) return false;
    for (const id &object : *current) {
        auto entry = kr_cast<NSDictionary>(object);
        auto old = kr_cast<NSDictionary>(archived->objectForKey(entry->objectForKey("ThemeBundlePath"_ns)));
        id date = archivedDate(entry->objectForKey("ThemeBundlePathModDate"_ns));
        if (!old || !date || !date->isEqual(old->objectForKey("ThemeBundlePathModDate"_ns))) return false;
    }
    return true;
}

}  // namespace

void KRThemeCacheSave(const Ref<NSArray> &collections, const Ref<NSBundle> &globals)
{
    Ref<NSString> path = cachePath();
    if (!path) return;
    Ref<NSMutableDictionary> root = NSMutableDictionary::dictionary();
    root->setObject(NSNumber::numberWithInt(kCacheVersion), "CBCVersion"_ns);
    root->setObject(themePathsTable(), "CBCThemePaths"_ns);
    root->setObject(currentLanguage(), "ThemeLangage"_ns);
    root->setObject(encodeTree(collections), "CBCCollections"_ns);
    if (globals) root->setObject(globals->bundlePath(), "ThemeGlobals"_ns);
    try {
        Ref<NSData> data = NSKeyedArchiver::archivedDataWithRootObject(root);
        if (data) kr::fs::writeFileAtomically(path->fileSystemRepresentation(), data->bytes(), data->length());
    } catch (...) {
        // An unwritable cache is rebuilt at the next launch.
    }
}

Ref<NSArray> KRThemeCacheRestore(Ref<NSBundle> *globals)
{
    Ref<NSString> path = cachePath();
    if (!path || NSUserDefaults::standardUserDefaults()->boolForKey("IgnoreThemeCache"_ns)) return nullptr;
    std::string bytes;
    if (!kr::fs::regularFileExists(path->fileSystemRepresentation()) ||
        !kr::fs::readFile(path->fileSystemRepresentation(), bytes) || bytes.size() > kMaxCacheBytes)
        return nullptr;
    try {
        auto root = kr_cast<NSDictionary>(NSKeyedUnarchiver::unarchiveObjectWithData(NSData::dataWithBytes(bytes.data(), bytes.size())));
        if (!root) return nullptr;
        auto version = value<NSNumber>(root, "CBCVersion");
        auto language = value<NSString>(root, "ThemeLangage");
        auto globalsPath = value<NSString>(root, "ThemeGlobals");
        if (!version || version->intValue() != kCacheVersion || !language || !language->isEqual(currentLanguage()))
            return nullptr;
        if (!globalsPath || !globalsPath->length() || !insideSearchFolder(globalsPath)) return nullptr;
        Ref<NSBundle> common = NSBundle::bundleWithPath(globalsPath);
        if (!common || !samePaths(value<NSDictionary>(root, "CBCThemePaths"))) return nullptr;
        auto collections = kr_cast<NSArray>(decodeTree(value<NSArray>(root, "CBCCollections")));
        if (!collections || collections->count() != size_t(KRTemplate::kCollectionCount)) return nullptr;
        *globals = common;
        return collections;
    } catch (...) {
        return nullptr;
    }
}
