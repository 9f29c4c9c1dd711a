// Tagged content from outside: every item is read within its container, and
// integers, strings and nested items are taken by their declared kinds.
#include "Sharing/DMAP/ShContentCodes.h"

#include <cstdlib>
#include <cstring>

namespace {
void Walk(ShContentBuffer& buffer, uint64_t end, int depth) {
    uint32_t code = 0, length = 0;
    while (buffer.readItemHeader(end, &code, &length)) {
        uint64_t itemEnd = buffer.position() + length;
        const ShContentCode* known = ShFindContentCode(code);
        if (known && known->type == kShTypeContainer && depth < 64) {
            Walk(buffer, itemEnd, depth + 1);
        } else if (known && known->type == kShTypeString) {
            if (!buffer.readBytes(length)) std::abort();
        } else {
            uint64_t value = 0;
            if (!buffer.readInteger(length, &value)) buffer.skip(length);
        }
        if (buffer.position() > itemEnd) std::abort();  // nothing read past an item
        buffer.skip(uint32_t(itemEnd - buffer.position()));
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    void* copy = std::malloc(size ? size : 1);
    if (size) std::memcpy(copy, data, size);
    ShContentBuffer buffer(copy, uint32_t(size), false);
    Walk(buffer, size, 0);
    return 0;
}
