// The drag and copy boards' key list: whatever bytes the board holds give a
// key list that can be walked to its count, or none.
#include "Browser/KRPhotoPasteboard.h"

#include "platform/Foundation/NSData.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    auto bytes = NSData::dataWithBytes(data, size);
    if (Ref<KeyMgr> keys = KRKeyMgrFromPboardData(bytes)) {
        NSUInteger n = keys->count();
        if (n != keys->keys().size()) std::abort();
        uint64_t sum = 0;
        for (NSUInteger i = 0; i < n; ++i) sum += keys->keyAtIndex(i);
        (void)sum;
    }
    return 0;
}
