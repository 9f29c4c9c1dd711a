#include "Utils/SharingPassword.h"

#include "platform/Foundation/NSUserDefaults.h"
#include "support/ProtocolParsing.h"

#include <vector>

const char *const kSharingPasswordDefaultsKey = "DPAPService.password";

namespace {

Ref<NSString> Key() { return NSString::stringWithUTF8String(kSharingPasswordDefaultsKey); }

std::optional<std::string> LegacyPassword() {
    auto text = NSUserDefaults::standardUserDefaults()->stringForKey(Key());
    if (!text || !text->length()) return std::nullopt;
    std::string base64 = text->UTF8String();
    std::vector<char> decoded(3 * base64.size() / 4 + 3);
    uint32_t n = Base64Decode(base64.data(), uint32_t(base64.size()), decoded.data());
    return std::string(decoded.data(), n);
}

void RemoveLegacyKey() {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->removeObjectForKey(Key());
    defaults->synchronize();
}

}  // namespace

std::optional<std::string> SharingPasswordRead(GenericPasswordKeychain &keychain) {
    if (auto stored = keychain.findGenericPassword(kSharingPasswordService, kSharingPasswordAccount)) return stored;
    auto legacy = LegacyPassword();
    if (legacy && keychain.storeGenericPassword(kSharingPasswordService, kSharingPasswordAccount, *legacy))
        RemoveLegacyKey();  // only once the keychain holds it
    return legacy;
}

bool SharingPasswordWrite(GenericPasswordKeychain &keychain, const std::string &password) {
    bool ok = password.empty() ? (keychain.removeGenericPassword(kSharingPasswordService, kSharingPasswordAccount),
                                  true)
                               : keychain.storeGenericPassword(kSharingPasswordService, kSharingPasswordAccount,
                                                               password);
    if (ok) RemoveLegacyKey();
    return ok;
}
