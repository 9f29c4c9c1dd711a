#include "Sharing/Client/DMAPValues.h"

#include "Utils/VistroAdditions.h"

#include "support/UnicodeText.h"

#include <cstdlib>
#include <vector>

// ---------------------------------------------------------------- DMAP

uint32_t DMAP::readContentCode(ShContentBuffer& reader) { return reader.readInt32(); }

uint32_t DMAP::readU32(ShContentBuffer& reader) { return reader.readInt32(); }

uint32_t DMAP::readU32(ShContentBuffer& reader, uint32_t contentCode) {
    uint32_t code = reader.readInt32();
    uint32_t length = reader.readInt32();
    uint32_t value = reader.readInt32();
    return code == contentCode && length == 4 ? value : 0xFFFFFFFFu;
}

uint32_t DMAP::u32Value(const std::string& text) { return uint32_t(std::strtoul(text.c_str(), nullptr, 10)); }

std::string DMAP::textFromUTF8(const uint8_t* bytes, uint32_t length, uint32_t maximumUnits) {
    if (length == 0) return {};
    std::vector<uint16_t> units(size_t(length) + 1);
    uint32_t count = 0;
    if (UTF8ToUnicode(bytes, length, units.data(), maximumUnits ? maximumUnits : length, &count) != supNoErr)
        return {};
    std::string text(size_t(count) * 3 + 1, '\0');
    uint32_t written = 0;
    if (UnicodeToUTF8(units.data(), count, text.data(), uint32_t(text.size()), &written) != supNoErr) return {};
    text.resize(written);
    return text;
}

std::string DMAP::defaultsText(const char* key, bool kestroDomain) {
    Ref<NSString> name = NSString::stringWithUTF8String(key);
    id value = kestroDomain ? objectForKestroDefaultsKey(name) : objectForDefaultsKey(name);
    if (!value) return {};
    Ref<NSString> text = value->description();
    return text ? std::string(text->UTF8String()) : std::string();
}

// ---------------------------------------------------------------- Base64

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int AlphabetIndex(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool IsUTF8(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
        auto lead = uint8_t(bytes[i]);
        size_t extra;
        if (lead < 0x80) extra = 0;
        else if (lead >= 0xC2 && lead <= 0xDF) extra = 1;
        else if (lead >= 0xE0 && lead <= 0xEF) extra = 2;
        else if (lead >= 0xF0 && lead <= 0xF4) extra = 3;
        else return false;
        if (bytes.size() - i <= extra) return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((uint8_t(bytes[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace

std::string Base64::base64ForString(const std::string& text) {
    std::string bytes(text.c_str());  // up to the first NUL
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        size_t count = std::min<size_t>(3, bytes.size() - i);
        uint32_t group = 0;
        for (size_t k = 0; k < 3; ++k) group = (group << 8) | (k < count ? uint8_t(bytes[i + k]) : 0);
        for (size_t k = 0; k < 4; ++k) out += k <= count ? kAlphabet[(group >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

std::optional<std::string> Base64::stringForBase64(const std::string& text) {
    std::string out;
    uint32_t group = 0;
    int count = 0;
    for (char c : text) {
        int index = AlphabetIndex(c);
        if (index < 0) break;
        group = (group << 6) | uint32_t(index);
        if (++count == 4) {
            out += char(group >> 16);
            out += char(group >> 8);
            out += char(group);
            group = 0;
            count = 0;
        }
    }
    if (count == 2) out += char(group >> 4);
    if (count == 3) {
        out += char(group >> 10);
        out += char(group >> 2);
    }
    if (!IsUTF8(out)) return std::nullopt;
    return out;
}

// ---------------------------------------------------------------- DPAP

int DPAP::portNumberFromText(const std::string& text) {
    if (text.empty()) return defaultPortNumber();
    bool offset = text[0] == '+';
    char* end = nullptr;
    long value = std::strtol(text.c_str() + (offset ? 1 : 0), &end, 10);
    if (offset) value += defaultPortNumber();
    return value > 0 && value < 65536 ? int(value) : defaultPortNumber();
}

int DPAP::portNumber() {
    static const int port = portNumberFromText(DMAP::defaultsText("DPAP.portNumber", false));
    return port;
}

std::string DPAP::netServiceType() {
    static const std::string type = [] {
        std::string configured = DMAP::defaultsText("DPAP.netServiceType", true);
        return configured.empty() ? std::string("_dpap._tcp.") : configured;
    }();
    return type;
}

namespace {
bool KestroFlag(const char* key) {
    std::string text = DMAP::defaultsText(key, true);
    return text == "YES" || text == "1" || text == "true";
}
}  // namespace

bool DPAP::isUpdateEnabled() {
    static const bool on = KestroFlag("DPAP.isUpdateEnabled");
    return on;
}

bool DPAP::isLocalHostOnly() {
    static const bool on = KestroFlag("DPAP.isLocalHostOnly");
    return on;
}

bool DPAP::isDynamicPortNumberEnabled() {
    static const bool on = DMAP::defaultsText("DPAP.isDynamicPortNumberEnabled", false) == "YES";
    return on;
}

int DPAP::serviceAppHeartbeatTimerInterval() {
    static const int seconds = [] {
        long value = std::strtol(DMAP::defaultsText("DPAP.serviceAppHeartbeatTimerInterval", true).c_str(), nullptr, 10);
        return value > 0 ? int(value) : 45;
    }();
    return seconds;
}
