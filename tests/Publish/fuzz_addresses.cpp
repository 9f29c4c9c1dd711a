// Fuzz target: any text as an address must not crash the credential
// stripping, the feed address rewrite, the keychain's item naming and path
// walk, or the error texts; an address shown never keeps a "user@" part.
#include "Publish/KRHArchivedPhotoDB.h"
#include "Publish/KRHKeychain.h"
#include "Publish/KRHNetworkErrorFormater.h"

#include "platform/Security/Keychain.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    auto text = NSString::stringWithUTF8String(std::string(reinterpret_cast<const char *>(data), size));
    if (!text) return 0;
    auto shown = KRHURLStringWithoutCredentials(text);
    std::string s = shown ? shown->UTF8String() : "";
    if (auto scheme = s.find("://"); scheme != std::string::npos) {
        auto end = s.find_first_of("/?#", scheme + 3);
        if (s.substr(scheme + 3, end == std::string::npos ? std::string::npos : end - scheme - 3).find('@') !=
            std::string::npos)
            std::abort();
    }
    KRHDownloadableURLString(text);
    auto url = NSURL::URLWithString(text);
    if (!url) return 0;
    static MemoryPasswordItemKeychain store;
    KRHKeychain keychain(store);
    keychain.saveKeychainInformationsForURL(url, "pw"_ns);
    Ref<NSString> login, password;
    keychain.guessLoginPasswordForURL(url, &login, &password);
    keychain.removeKeychainInformationsForURL(url);
    for (NSInteger code : {-1001, -1005, 61, 4})
        KRHNetworkErrorFormater::errorDisplayStringForError(NSError::errorWithDomain("NSURLErrorDomain"_ns, code, nullptr),
                                                            url);
    return 0;
}
