// Fuzz target: a web album's stored photo database, read from any bytes,
// must load without crashing (parts of the wrong type read as empty, photo
// entries that are no dictionary left out); what a loaded one saves must
// read back with the same photos.
#include "Publish/KRHArchivedPhotoDB.h"

#include "platform/Foundation/NSData.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Ref<KRHArchivedPhotoDB> db =
        KRHArchivedPhotoDB::databaseWithSerializedPropertyListData(NSData::dataWithBytes(data, size));
    if (!db) return 0;
    const NSUInteger photos = db->photoCount();
    (void)db->UID();
    Ref<KRHArchivedPhotoDB> again = KRHArchivedPhotoDB::databaseWithSerializedPropertyListData(db->serializedPropertyListData());
    if (!again || again->photoCount() != photos) std::abort();
    return 0;
}
