// Decoding of outside album data: smart-album condition lists, album data
// archives, keyword manager archives and keyword category trees, and the
// system's mount table. The web publishing album kinds are registered as the
// program registers them, so that an archive's group of subscriptions is
// lifted out as the program lifts it.
#include "Album/AlbumMgr.h"
#include "Album/AlbumVolumes.h"
#include "Album/Filter.h"
#include "Album/KeywordCategory.h"
#include "Album/KeywordMgr.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSException.h"
#include "Publish/Albums/PublishAlbumKinds.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    PublishRegisterAlbumClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    auto bytes = NSData::dataWithBytes(data, size);
    if (auto filters = FilterArrayFromData(bytes))
        for (const id &o : *filters) {
            auto f = kr_cast<Filter>(o);
            f->initializeFilter();
            f->matches(FilterPhotoValues());
        }
    for (const AlbumMountedVolume &v : AlbumParseMountInfo(std::string_view(reinterpret_cast<const char *>(data), size)))
        (void)v.isVolume();
    AlbumMgr albums(nullptr, nullptr);
    albums.readAlbumDataArchive(bytes);
    try {
        id root = NSUnarchiver::unarchiveObjectWithData(bytes);
        if (auto mgr = kr_cast<KeywordMgr>(root)) {
            mgr->allCategories();
            mgr->keywordsNotInACategory();
            mgr->findOrAddKeywordByString(NSString::stringWithUTF8String("x"));
        }
        if (auto tree = KeywordCategoryValidatedCopy(root)) KeywordCategoryKeywordsRecursive(tree);
    } catch (const NSExceptionError &) {
    }
    return 0;
}
