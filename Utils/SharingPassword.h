// The sharing password: kept in the keychain's generic item of the sharing
// password (service kSharingPasswordService, account kSharingPasswordAccount),
// which the sharing server reads too. Earlier versions kept it in the
// defaults under "DPAPService.password" as Base64; the first read moves such
// a password into the keychain, and the key is removed only once the
// keychain holds it. No password is ever written to the defaults.
#pragma once

#include "platform/Security/Keychain.h"

#include <optional>
#include <string>

extern const char *const kSharingPasswordDefaultsKey;  // "DPAPService.password"

// The stored password; nothing when there is none.
std::optional<std::string> SharingPasswordRead(GenericPasswordKeychain &keychain);
// Stores the password (an empty one removes it); false when the keychain refused.
bool SharingPasswordWrite(GenericPasswordKeychain &keychain, const std::string &password);
