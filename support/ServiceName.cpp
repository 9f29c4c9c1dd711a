#include "support/ServiceName.h"

#include "platform/Foundation/KRUTF.h"

#include <cstring>
#include <string>

namespace {

std::u16string Units(const HFSUniStr255 *name, uint32_t count) {
    return std::u16string(reinterpret_cast<const char16_t *>(name->unicode), count);
}

bool IsHighSurrogate(uint16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

}  // namespace

bool MakeServiceName(const HFSUniStr255 *base, const HFSUniStr255 *suffix, int32_t number, char *out) {
    if (!out) return false;
    out[0] = 0;
    if (!base) return false;
    uint32_t allowed = std::min<uint32_t>(base->length, 255);
    std::string tail;
    if (suffix && suffix->length) tail = "_" + kr::utf16ToUtf8(Units(suffix, std::min<uint32_t>(suffix->length, 255)));
    if (number != 0) tail += "_" + std::to_string(number);
    bool shortened = false;
    std::string name;
    while (true) {
        name = kr::utf16ToUtf8(Units(base, allowed)) + tail;
        if (name.size() > 255) name.resize(255);  // at most 255 bytes, as the conversion allows
        if (name.size() < 64 || allowed == 0) break;
        --allowed;
        if (allowed > 0 && IsHighSurrogate(base->unicode[allowed - 1])) --allowed;
        shortened = true;
    }
    if (name.size() >= 64) name.resize(63);  // a suffix alone too long: cut, still terminated
    std::memcpy(out, name.data(), name.size());
    out[name.size()] = 0;
    return shortened;
}
