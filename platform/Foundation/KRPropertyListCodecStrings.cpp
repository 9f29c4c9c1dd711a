// String tables (.strings files): a dictionary of strings in any of the
// three forms.
#include "platform/Foundation/KRPropertyListCodecPrivate.h"

#include <algorithm>

namespace kr::plist {

using namespace detail;

bool parseStringsTable(const void* bytes, size_t length, Node& out, std::string& error) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    bool ok;
    if (looksLikeBinary(p, length)) ok = parseBinary(bytes, length, out, error);
    else if (looksLikeXML(p, length)) ok = parseXML(bytes, length, out, error);
    else ok = parseOpenStepText(bytes, length, true, out, error);
    if (!ok) return false;
    if (out.kind != Kind::Dictionary) {
        error = "a strings table must be a dictionary";
        return false;
    }
    auto& d = out.dictionary;
    d.erase(std::remove_if(d.begin(), d.end(), [](const auto& kv) { return kv.second.kind != Kind::String; }), d.end());
    return true;
}

}  // namespace kr::plist
