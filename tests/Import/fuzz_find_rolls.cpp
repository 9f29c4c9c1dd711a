// Fuzz target: roll discovery over a device folder tree. The first two bytes
// give the length of a block of property data that follows them (each
// object's roll number is that block from its handle's place on); the rest
// is a property list of the top folder. Every roll found must hold its
// marker, a non-empty number and a date.
#include "Import/ICObject.h"
#include "platform/Foundation/NSPropertyList.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string gBlock;

void installDevice() {
    ICObject::setPlatformCalls(
        {nullptr,
         [](uint32_t object, uint32_t type, uint32_t *property, ICAPropertyInfo *info) -> int16_t {
             *property = object;
             const size_t from = object % (gBlock.size() + 1);
             *info = {type, 0, uint32_t(gBlock.size() - from), 0};
             return 0;
         },
         [](uint32_t property, uint32_t start, uint32_t size, void *out, uint32_t *actual) -> int16_t {
             const size_t from = property % (gBlock.size() + 1);
             const size_t held = gBlock.size() - from;
             if (!out) return *actual = uint32_t(held), 0;
             if (start > held) return -9702;
             *actual = uint32_t(std::min<size_t>(size, held - start));
             std::memcpy(out, gBlock.data() + from + start, *actual);
             return 0;
         }});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool installed = (installDevice(), true);
    (void)installed;
    if (size < 2) return 0;
    const size_t blockSize = std::min<size_t>(size - 2, size_t(data[0]) | size_t(data[1]) << 8);
    gBlock.assign(reinterpret_cast<const char *>(data + 2), blockSize);
    auto plist = NSData::dataWithBytes(data + 2 + blockSize, size - 2 - blockSize);
    auto folder = kr_cast<NSDictionary>(NSPropertyListSerialization::propertyListFromData(plist, NSPropertyListImmutable));
    auto rolls = ICObject::icObjectWithICAObject(1)->findRolls(folder);
    for (NSUInteger i = 0; i < rolls->count(); ++i) {
        auto roll = kr_cast<NSDictionary>(rolls->objectAtIndex(i));
        auto number = roll ? kr_cast<NSString>(roll->objectForKey("number"_ns)) : nullptr;
        if (!roll || !roll->objectForKey("roll"_ns) || !number || number->length() == 0 ||
            !kr_cast<NSDate>(roll->objectForKey("date"_ns)))
            std::abort();
    }
    return 0;
}
