// The keychain: internet passwords (the HTTP authentication store) and
// generic passwords (the sharing password), kept by the desktop's Secret
// Service through libsecret. Nothing is ever written to a file of ours:
// without a Secret Service reads find nothing and writes fail.
#pragma once

#include "platform/Network/HTTPAuthentication.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>

// The sharing password's generic item.
inline constexpr const char *kSharingPasswordService = "vnd.zenta.Kestro";
inline constexpr const char *kSharingPasswordAccount = "SharingPassword";

class GenericPasswordKeychain {
public:
    virtual ~GenericPasswordKeychain() = default;
    virtual std::optional<std::string> findGenericPassword(const std::string &service, const std::string &account) = 0;
    // Adds or replaces the item; false when the keychain refused.
    virtual bool storeGenericPassword(const std::string &service, const std::string &account,
                                      const std::string &password) = 0;
    virtual bool removeGenericPassword(const std::string &service, const std::string &account) = 0;
};

// A password item named by its attributes: an internet password (server,
// path, port, protocol) or a generic one (service), each with an account.
struct KeychainPasswordItem {
    bool internet = false;
    std::string server, path, protocol, service, account;
    int32_t port = 0;
};

struct KeychainPasswordMatch {
    std::string account, password;
};

// Items kept one per attribute set: added only when absent, found with or
// without their account, deleted.
class PasswordItemKeychain {
public:
    virtual ~PasswordItemKeychain() = default;
    // False when an item of these attributes exists already, or when refused.
    virtual bool addPasswordItem(const KeychainPasswordItem &item, const std::string &password) = 0;
    // The first item of these attributes; its account left open when anyAccount.
    virtual std::optional<KeychainPasswordMatch> findPasswordItem(const KeychainPasswordItem &item,
                                                                  bool anyAccount) = 0;
    virtual bool removePasswordItem(const KeychainPasswordItem &item) = 0;
};

class SecretServiceKeychain : public HTTPKeychain, public GenericPasswordKeychain, public PasswordItemKeychain {
public:
    std::vector<HTTPKeychainItem> internetPasswords() override;
    std::optional<std::string> password(const HTTPKeychainItem &item) override;
    bool store(HTTPKeychainItem &item, const std::string &password) override;
    bool setComment(const HTTPKeychainItem &item, const std::string &comment) override;
    std::optional<std::string> findGenericPassword(const std::string &service, const std::string &account) override;
    bool storeGenericPassword(const std::string &service, const std::string &account,
                              const std::string &password) override;
    bool removeGenericPassword(const std::string &service, const std::string &account) override;
    bool addPasswordItem(const KeychainPasswordItem &item, const std::string &password) override;
    std::optional<KeychainPasswordMatch> findPasswordItem(const KeychainPasswordItem &item, bool anyAccount) override;
    bool removePasswordItem(const KeychainPasswordItem &item) override;
};

// Password items in memory, for tests.
class MemoryPasswordItemKeychain : public PasswordItemKeychain {
public:
    bool addPasswordItem(const KeychainPasswordItem &item, const std::string &password) override;
    std::optional<KeychainPasswordMatch> findPasswordItem(const KeychainPasswordItem &item, bool anyAccount) override;
    bool removePasswordItem(const KeychainPasswordItem &item) override;
    size_t count();
    bool refuseWrites = false;

private:
    static std::string place(const KeychainPasswordItem &item);  // the attributes but the account
    std::mutex mMutex;
    std::multimap<std::string, KeychainPasswordMatch> mItems;
};

// Generic passwords in memory, for tests.
class MemoryGenericKeychain : public GenericPasswordKeychain {
public:
    std::optional<std::string> findGenericPassword(const std::string &service, const std::string &account) override;
    bool storeGenericPassword(const std::string &service, const std::string &account,
                              const std::string &password) override;
    bool removeGenericPassword(const std::string &service, const std::string &account) override;
    bool refuseWrites = false;

private:
    std::mutex mMutex;
    std::map<std::pair<std::string, std::string>, std::string> mItems;
};
