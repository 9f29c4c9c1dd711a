// KRHKeychain: the passwords of web albums, one keychain item per address.
// An address carries the account as its user part; the password is never
// part of an address that is stored. "ftp", "http" and "https" addresses
// name internet passwords (server, account, path with query, port,
// protocol); any other scheme names a generic password whose service is the
// address without its user part.
//
// Nothing here logs or keeps a password: each call asks the keychain.
#pragma once

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/NSURL.h"

class PasswordItemKeychain;

class KRHKeychain : public NSObject {
    KR_DECLARE_CLASS(KRHKeychain, NSObject)
public:
    // Over the desktop's keychain, made on first use.
    static Ref<KRHKeychain> sharedKeychain();
    explicit KRHKeychain(PasswordItemKeychain &store) : mStore(store) {}

    // Adds the item unless one exists; nothing without password, user, host or scheme.
    void saveKeychainInformationsForURL(const Ref<NSURL> &url, const Ref<NSString> &password);
    // The password of the address's item; login (when given) gets the account:
    // the address's user, or the found item's when the address has none.
    Ref<NSString> loadKeychainInformationsForURL(const Ref<NSURL> &url, Ref<NSString> *login);
    Ref<NSString> loadKeychainInformationsForURL(const Ref<NSURL> &url);  // nil without user
    void removeKeychainInformationsForURL(const Ref<NSURL> &url);
    // Items of the older form: generic, service "DAV Access : <address>".
    Ref<NSString> loadOldKeychainForURL(const Ref<NSURL> &url);
    // Walks up the address's path until an item gives account and password
    // (both nil when none does).
    void guessLoginPasswordForURL(const Ref<NSURL> &url, Ref<NSString> *login, Ref<NSString> *password);
    Ref<NSString> guessPasswordForURL(const Ref<NSURL> &url);
    void guessLoginPasswordForThisURL(const Ref<NSURL> &url, Ref<NSString> *login, Ref<NSString> *password);

    // The walk stops after this many addresses.
    static constexpr int kMaxGuessSteps = 64;

private:
    PasswordItemKeychain &mStore;
};

// Bytes read from the keychain as text: UTF-8, or Mac OS Roman when they are
// not UTF-8.
Ref<NSString> KRHKeychainText(const std::string &bytes);
