// The passwords of web albums. A published album's protection password: one
// generic keychain item per album, named after the album's UID; older stores
// (the archive's "AlbumPublishPassword", the row's password column, a
// service's settings) give their password up to it. A subscription's
// password: the keychain item of its address with its user. Nothing writes
// a password back in the clear.
#include "Publish/Albums/PublishedAlbum.h"

#include "DB/ImageDB.h"
#include "SqDB/SqDB.h"
#include "Utils/KeychainURLItem.h"
#include "Utils/URLExtensions.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Security/Keychain.h"

#include <atomic>

namespace {

constexpr NSStringConstant kProtectionPasswordKey{"CumuloSettingProtectionPasswordKey"};

std::atomic<PasswordItemKeychain *> gKeychain{nullptr};

PasswordItemKeychain &keychain() {
    static SecretServiceKeychain desktop;
    PasswordItemKeychain *installed = gKeychain.load();
    return installed ? *installed : desktop;
}

bool present(const Ref<NSString> &s) { return s && s->length() > 0; }

KeychainPasswordItem itemFor(const Ref<NSString> &uid) {
    KeychainPasswordItem item;
    item.service = "kestro-protection://" + uid->UTF8String();
    return item;
}

// The settings without the password of their service's own dictionary; the
// password (nil when none) through `password`.
Ref<NSDictionary> withoutPassword(const Ref<NSDictionary> &settings, Ref<NSString> *password) {
    auto key = kr_cast<NSString>(settings->objectForKey("KRHPublicationServiceKey"_ns));
    auto service = key ? kr_cast<NSDictionary>(settings->objectForKey(key)) : nullptr;
    id stored = service ? service->objectForKey(kProtectionPasswordKey.str()) : nullptr;
    if (!stored) return settings;
    *password = kr_cast<NSString>(stored);
    Ref<NSMutableDictionary> serviceCopy = service->mutableCopy();
    serviceCopy->removeObjectForKey(kProtectionPasswordKey.str());
    Ref<NSMutableDictionary> copy = settings->mutableCopy();
    copy->setObject(serviceCopy, key);
    return copy;
}

}  // namespace

void PublishedAlbum::setProtectionKeychain(PasswordItemKeychain *store) { gKeychain.store(store); }

Ref<NSString> PublishedAlbum::protectionPassword() const {
    auto u = uid();
    auto found = present(u) ? keychain().findPasswordItem(itemFor(u), false) : std::nullopt;
    return found ? NSString::stringWithUTF8String(found->password) : nullptr;
}

bool PublishedAlbum::setProtectionPassword(const Ref<NSString> &password) {
    auto u = uid();
    if (!present(u)) return false;
    auto item = itemFor(u);
    auto &store = keychain();
    if (present(password) && store.findPasswordItem(item, false).value_or(KeychainPasswordMatch{}).password ==
                                 password->UTF8String())
        return true;
    store.removePasswordItem(item);
    return !present(password) || store.addPasswordItem(item, password->UTF8String());
}

bool PublishedAlbum::moveProtectionPassword(const Ref<NSString> &password) {
    if (!present(password)) return true;
    if (setProtectionPassword(password)) return true;
    NSLog("The protection password of album %@ could not be kept in the keychain"_ns, uid() ? uid() : ""_ns);
    return false;
}

void PublishedAlbum::storePublishSettings(const Ref<NSDictionary> &settings) {
    Ref<NSString> password;
    Ref<NSDictionary> stored = settings ? withoutPassword(settings, &password) : nullptr;
    if (password) moveProtectionPassword(password);
    SqPublishedAlbumSetPublishedSettings(mSqPublishedAlbum, stored ? Ref<NSDictionary>(stored->copy()) : nullptr);
}

void SubscribedAlbum::keepCredentialsApart() {
    auto text = subscriptionURL();
    auto url = text ? NSURL::URLWithString(text) : nullptr;
    if (!url || !present(url->user())) return;
    auto user = url->user(), password = url->password();
    auto bare = URLWithoutUsername(url);
    if (!bare) return;
    SqPublishedAlbumSetPublishUsername(sqPublishedAlbum(), user);
    setSubscriptionURL(bare->absoluteString());
    if (present(password)) keepPassword(user, password, true);
}

void SubscribedAlbum::keepPassword(const Ref<NSString> &user, const Ref<NSString> &password, bool remember) {
    Ref<NSString> text = subscriptionURL();
    Ref<NSURL> url = text && present(user) ? NSURL::URLWithString(text) : nullptr;
    mSessionPassword = nullptr;
    if (!url) return;
    auto item = KRKeychainItemForURL(URLWithUsername(url, user));
    auto &store = keychain();
    store.removePasswordItem(item);
    if (!present(password)) return;
    if (!remember) {
        mSessionPassword = password;
        return;
    }
    if (!store.addPasswordItem(item, password->UTF8String())) {
        NSLog("The password of the subscription to %@ could not be kept in the keychain"_ns, text);
        mSessionPassword = password;
    }
}

void SubscribedAlbum::forgetKeychainItem() {
    Ref<NSString> user = sqPublishedAlbum() ? sqPublishedAlbum()->publishUsername : nullptr;
    Ref<NSString> text = subscriptionURL();
    Ref<NSURL> url = text && present(user) ? NSURL::URLWithString(text) : nullptr;
    if (url) keychain().removePasswordItem(KRKeychainItemForURL(URLWithUsername(url, user)));
    mSessionPassword = nullptr;
}

void SubscribedAlbum::willBeRemoved() {
    forgetKeychainItem();
    PublishedAlbum::willBeRemoved();
}

Ref<NSString> SubscribedAlbum::loginForAlbum() const {
    if (mDB) mDB->beginTransaction();
    Ref<NSString> user = sqPublishedAlbum() ? sqPublishedAlbum()->publishUsername : nullptr;
    if (mDB) mDB->endTransaction();
    return user;
}

Ref<NSString> SubscribedAlbum::passwordForAlbum() const {
    if (!sqPublishedAlbum()) return nullptr;
    if (mDB) mDB->beginTransaction();
    Ref<NSString> user = sqPublishedAlbum()->publishUsername, old = sqPublishedAlbum()->publishPassword;
    Ref<NSString> text = subscriptionURL();
    if (mDB) mDB->endTransaction();
    Ref<NSURL> url = text && present(user) ? NSURL::URLWithString(text) : nullptr;
    auto found = url ? keychain().findPasswordItem(KRKeychainItemForURL(URLWithUsername(url, user)), false) : std::nullopt;
    if (found) return NSString::stringWithUTF8String(found->password);
    return mSessionPassword ? mSessionPassword : old;
}
