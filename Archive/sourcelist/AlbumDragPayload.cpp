#include "Archive/sourcelist/AlbumDragPayload.h"

#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSNumber.h"

namespace {
const Ref<NSString> &libraryKey() {
    static const Ref<NSString> key = "Library"_ns;
    return key;
}
const Ref<NSString> &keyKey() {
    static const Ref<NSString> key = "Key"_ns;
    return key;
}

std::optional<uint32_t> keyOf(NSObject *value) {
    auto *number = kr_cast<NSNumber>(value);
    if (!number || number->isFloatingPoint() || number->isBoolean()) return std::nullopt;
    if (number->isUnsignedInteger()) {
        unsigned long long v = number->unsignedLongLongValue();
        if (v == 0 || v > 0xffffffffULL) return std::nullopt;
        return uint32_t(v);
    }
    long long v = number->longLongValue();
    if (v <= 0 || v > 0xffffffffLL) return std::nullopt;
    return uint32_t(v);
}
}  // namespace

Ref<NSArray> AlbumDragEncode(const std::vector<AlbumDragEntry> &entries) {
    auto list = NSMutableArray::array();
    for (const AlbumDragEntry &e : entries) {
        auto entry = NSMutableDictionary::dictionary();
        entry->setObject(e.library ? e.library : ""_ns, libraryKey());
        entry->setObject(NSNumber::numberWithUnsignedInt(e.key), keyKey());
        list->addObject(entry);
    }
    return list;
}

std::optional<std::vector<AlbumDragEntry>> AlbumDragDecode(const id &plist) {
    auto *list = kr_cast<NSArray>(plist.get());
    if (!list || list->count() == 0 || list->count() > kAlbumDragMaxEntries) return std::nullopt;
    std::vector<AlbumDragEntry> entries;
    entries.reserve(list->count());
    for (NSUInteger i = 0; i < list->count(); ++i) {
        auto *entry = kr_cast<NSDictionary>(list->objectAtIndex(i).get());
        if (!entry) return std::nullopt;
        auto *library = kr_cast<NSString>(entry->objectForKey(libraryKey()).get());
        std::optional<uint32_t> key = keyOf(entry->objectForKey(keyKey()).get());
        if (!library || !key) return std::nullopt;
        entries.push_back({Ref<NSString>(library), *key});
    }
    return entries;
}
