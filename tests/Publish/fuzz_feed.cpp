// Fuzz target: any bytes read as a feed must not crash; a document that reads
// leaves records that each name an image, and one that does not leaves the
// store empty.
#include "Publish/KRHArchivedPhotoDB.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    auto db = makeRef<KRHArchivedPhotoDB>();
    bool ok = db->readRSSFeedData(NSData::dataWithBytes(data, size), "http://feeds.example.test/a/feed.xml"_ns);
    if (!ok && db->photoCount() != 0) std::abort();
    for (NSUInteger i = 0; i < db->photoCount(); ++i) {
        auto record = kr_cast<KRHPhotoObjectImpl>(db->photoAtIndex(i).get());
        auto image = kr_cast<NSString>(record->informationForKey("KRHPublishPhotoURLKey"_ns));
        if (!image || image->length() == 0) std::abort();
    }
    return 0;
}
