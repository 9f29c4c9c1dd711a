#pragma once
// Small pieces of the sharing client: readers of 32-bit tagged values, the
// Base64 coder of the Basic credential, the remote server's info record and
// the sharing settings.

#include "Sharing/DMAP/ShContentBuffer.h"

#include <cstdint>
#include <optional>
#include <string>

namespace DMAP {
// "mstt" as its 32-bit big-endian content code.
constexpr uint32_t codeOf(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
           uint32_t(uint8_t(text[3]));
}
uint32_t readContentCode(ShContentBuffer& reader);
uint32_t readU32(ShContentBuffer& reader);
// Reads 12 bytes (code, length, value); the value when the code is the
// expected one and the length 4, else 4294967295.
uint32_t readU32(ShContentBuffer& reader, uint32_t contentCode);
// The text's unsigned decimal value (0 when it does not start with digits).
uint32_t u32Value(const std::string& text);
// UTF-8 bytes as text cut at maximumUnits UTF-16 units (0: not cut); empty
// when they convert to nothing.
std::string textFromUTF8(const uint8_t* bytes, uint32_t length, uint32_t maximumUnits);
// A defaults value as text (empty when missing), from the application's
// defaults or from the "vnd.zenta.Kestro" domain.
std::string defaultsText(const char* key, bool kestroDomain);
}  // namespace DMAP

namespace Base64 {
// The Base64 text of the UTF-8 bytes up to the first NUL; no line breaks.
std::string base64ForString(const std::string& text);
// The leading run of alphabet characters decoded; nullopt when the bytes are not UTF-8.
std::optional<std::string> stringForBase64(const std::string& text);
}  // namespace Base64

// The info a remote server gives about itself.
class DMAPServiceInfo {
public:
    uint32_t timeoutInterval() const { return mTimeoutInterval; }
    void setTimeoutInterval(uint32_t value) { mTimeoutInterval = value; }
    uint32_t protocolVersion() const { return mProtocolVersion; }
    void setProtocolVersion(uint32_t value) { mProtocolVersion = value; }
    const std::string& name() const { return mName; }
    void setName(const std::string& value) { mName = value; }
    int32_t authenticationMethod() const { return mAuthenticationMethod; }
    void setAuthenticationMethod(int32_t value) { mAuthenticationMethod = value; }
    bool isAutoLogoutSupported() const { return mIsAutoLogoutSupported; }
    void setAutoLogoutSupported(bool value) { mIsAutoLogoutSupported = value; }
    bool isExtensionsSupported() const { return mIsExtensionsSupported; }
    void setExtensionsSupported(bool value) { mIsExtensionsSupported = value; }
    bool isIndexSupported() const { return mIsIndexSupported; }
    void setIndexSupported(bool value) { mIsIndexSupported = value; }
    bool isQuerySupported() const { return mIsQuerySupported; }
    void setQuerySupported(bool value) { mIsQuerySupported = value; }
    bool isResolveSupported() const { return mIsResolveSupported; }
    void setResolveSupported(bool value) { mIsResolveSupported = value; }
    bool isUpdateSupported() const { return mIsUpdateSupported; }
    void setUpdateSupported(bool value) { mIsUpdateSupported = value; }
    bool isBrowseSupported() const { return mIsBrowseSupported; }
    void setBrowseSupported(bool value) { mIsBrowseSupported = value; }
    bool isLoginRequired() const { return mIsLoginRequired; }
    void setLoginRequired(bool value) { mIsLoginRequired = value; }
    bool isPersistentIdsSupported() const { return mIsPersistentIdsSupported; }
    void setPersistentIdsSupported(bool value) { mIsPersistentIdsSupported = value; }
    int32_t databaseCount() const { return mDatabaseCount; }
    void setDatabaseCount(int32_t value) { mDatabaseCount = value; }

private:
    uint32_t mTimeoutInterval = 0;
    uint32_t mProtocolVersion = 0;
    std::string mName;
    int32_t mAuthenticationMethod = 0;
    bool mIsAutoLogoutSupported = false;
    bool mIsExtensionsSupported = false;
    bool mIsIndexSupported = false;
    bool mIsQuerySupported = false;
    bool mIsResolveSupported = false;
    bool mIsUpdateSupported = false;
    bool mIsBrowseSupported = false;
    bool mIsLoginRequired = false;
    bool mIsPersistentIdsSupported = false;
    int32_t mDatabaseCount = 0;
};

// Sharing settings, each read once from the defaults and kept.
class DPAP {
public:
    static int defaultPortNumber() { return 8770; }
    static int portNumber();  // "DPAP.portNumber"
    static std::string netServiceType();  // "DPAP.netServiceType", "_dpap._tcp."
    static bool isUpdateEnabled();  // "DPAP.isUpdateEnabled"
    static bool isLocalHostOnly();  // "DPAP.isLocalHostOnly"
    static bool isDynamicPortNumberEnabled();  // "DPAP.isDynamicPortNumberEnabled"
    static bool isNetServiceDevelopmentVersionEnabled() { return true; }
    static int serviceAppHeartbeatTimerInterval();  // "DPAP.serviceAppHeartbeatTimerInterval", 45

    // A decimal port, or "+n": n added to 8770; missing or unreadable: 8770.
    static int portNumberFromText(const std::string& text);
};
