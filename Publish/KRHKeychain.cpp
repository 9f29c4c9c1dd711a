#include "Publish/KRHKeychain.h"

#include "Utils/KeychainURLItem.h"
#include "Utils/URLExtensions.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Security/Keychain.h"

#include <cstring>

KR_DEFINE_CLASS(KRHKeychain, NSObject)

namespace {

constexpr NSStringConstant kOldServiceFormat{"DAV Access : %@"};

bool present(const Ref<NSString> &s) { return s && s->length() > 0; }
std::string bytes(const Ref<NSString> &s) { return s ? s->UTF8String() : std::string(); }

bool hasUserHostScheme(const Ref<NSURL> &url) {
    return url && present(url->user()) && present(url->host()) && present(url->scheme());
}

void setOut(Ref<NSString> *out, const Ref<NSString> &value) {
    if (out) *out = value;
}

// Tries the address, then each shorter one (its last path component removed),
// until a try succeeds, the address stops changing or there is none.
template <class Try>
bool walkUp(const Ref<NSURL> &url, Try attempt) {
    auto current = url;
    for (int step = 0; current && step < KRHKeychain::kMaxGuessSteps; ++step) {
        if (attempt(current)) return true;
        auto next = URLByRemovingLastPathComponent(current);
        if (next && next->absoluteString()->isEqualToString(current->absoluteString())) return false;
        current = next;
    }
    return false;
}

}  // namespace

Ref<NSString> KRHKeychainText(const std::string &raw) {
    auto data = NSData::dataWithBytes(raw.data(), raw.size());
    auto text = NSString::stringWithData(data, NSUTF8StringEncoding);
    return text ? text : NSString::stringWithData(data, NSMacOSRomanStringEncoding);
}

Ref<KRHKeychain> KRHKeychain::sharedKeychain() {
    static SecretServiceKeychain desktop;
    static Ref<KRHKeychain> shared = makeRef<KRHKeychain>(desktop);
    return shared;
}

void KRHKeychain::saveKeychainInformationsForURL(const Ref<NSURL> &url, const Ref<NSString> &password) {
    if (!present(password) || !hasUserHostScheme(url)) return;
    mStore.addPasswordItem(KRKeychainItemForURL(url), bytes(password));
}

Ref<NSString> KRHKeychain::loadKeychainInformationsForURL(const Ref<NSURL> &url, Ref<NSString> *login) {
    if (!url || !present(url->host()) || !present(url->scheme())) {
        setOut(login, nullptr);
        return nullptr;
    }
    bool withUser = present(url->user());
    auto found = mStore.findPasswordItem(KRKeychainItemForURL(url), !withUser);
    if (withUser) setOut(login, url->user());
    else setOut(login, found ? KRHKeychainText(found->account) : nullptr);
    return found ? KRHKeychainText(found->password) : nullptr;
}

Ref<NSString> KRHKeychain::loadKeychainInformationsForURL(const Ref<NSURL> &url) {
    if (!url || !present(url->user())) return nullptr;
    return loadKeychainInformationsForURL(url, nullptr);
}

void KRHKeychain::removeKeychainInformationsForURL(const Ref<NSURL> &url) {
    if (!hasUserHostScheme(url)) return;
    mStore.removePasswordItem(KRKeychainItemForURL(url));
}

Ref<NSString> KRHKeychain::loadOldKeychainForURL(const Ref<NSURL> &url) {
    if (!url || !present(url->user())) return nullptr;
    KeychainPasswordItem item;
    item.service = bytes(NSString::stringWithFormat(kOldServiceFormat.str(), URLWithoutUsername(url)->absoluteString()));
    item.account = bytes(url->user());
    auto found = mStore.findPasswordItem(item, false);
    if (!found || found->password.empty()) return nullptr;
    return KRHKeychainText(found->password);
}

void KRHKeychain::guessLoginPasswordForThisURL(const Ref<NSURL> &url, Ref<NSString> *login, Ref<NSString> *password) {
    Ref<NSString> account;
    auto found = loadKeychainInformationsForURL(url, &account);
    setOut(password, found);
    setOut(login, account);
}

void KRHKeychain::guessLoginPasswordForURL(const Ref<NSURL> &url, Ref<NSString> *login, Ref<NSString> *password) {
    Ref<NSString> account, found;
    bool done = walkUp(url, [&](const Ref<NSURL> &step) {
        guessLoginPasswordForThisURL(step, &account, &found);
        return account && found;
    });
    setOut(login, done ? account : nullptr);
    setOut(password, done ? found : nullptr);
}

Ref<NSString> KRHKeychain::guessPasswordForURL(const Ref<NSURL> &url) {
    Ref<NSString> found;
    walkUp(url, [&](const Ref<NSURL> &step) { return bool(found = loadKeychainInformationsForURL(step)); });
    return found;
}
