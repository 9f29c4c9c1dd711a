// The strip's reorder board: whatever property list the board holds, the
// indices read are unique, ascending and below the count, or none are used.
#include "Browser/KRPhotoPasteboard.h"

#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSPropertyList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    long count = data[0];  // the strip's thumb count
    auto bytes = NSData::dataWithBytes(data + 1, size - 1);
    id plist = NSPropertyListSerialization::propertyListFromData(bytes, NSPropertyListImmutable, nullptr, nullptr);
    std::vector<long> indices;
    if (!KRReadThumbIndices(plist, count, &indices)) return 0;
    if (indices.empty()) std::abort();
    for (size_t i = 0; i < indices.size(); ++i) {
        if (indices[i] < 0 || indices[i] >= count) std::abort();
        if (i > 0 && indices[i] <= indices[i - 1]) std::abort();
    }
    return 0;
}
