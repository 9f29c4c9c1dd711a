// Fuzz target: any text in a service folder's stored account column must
// read without crashing; the user and display names read from it, written
// again, read back the same.
#include "Album/PublishServiceCollection.h"
#include "SqDB/SqDB.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool same(const Ref<NSString> &a, const Ref<NSString> &b) {
    return (a ? a->UTF8String() : std::string()) == (b ? b->UTF8String() : std::string());
}

Ref<PublishServiceCollection> readFrom(const Ref<NSString> &text) {
    SqAlbum *record = SqAlbumCreate();
    SqAlbumSetLumiflowURL(record, text);
    auto collection = makeRef<PublishServiceCollection>();
    collection->loadFromSqDB(record);  // the collection keeps the record
    collection->prepareForRelease();
    return collection;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Ref<NSString> text = NSString::stringWithUTF8String(std::string_view(reinterpret_cast<const char *>(data), size));
    if (!text) return 0;
    Ref<PublishServiceCollection> read = readFrom(text);
    Ref<NSString> key = read->serviceKey();
    // A service key is stored as it is: one holding "@" or "|" reads back otherwise.
    if (key && (key->rangeOfString("@"_ns).location != NSNotFound || key->rangeOfString("|"_ns).location != NSNotFound))
        return 0;
    Ref<PublishServiceCollection> again =
        readFrom(PublishServiceCollection::storedText(read->username(), key, read->displayName()));
    if (!same(again->username(), read->username()) || !same(again->displayName(), read->displayName()) ||
        !same(again->serviceKey(), key))
        std::abort();
    return 0;
}
