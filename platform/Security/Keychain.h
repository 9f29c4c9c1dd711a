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

class SecretServiceKeychain : public HTTPKeychain, public GenericPasswordKeychain {
public:
    std::vector<HTTPKeychainItem> internetPasswords() override;
    std::optional<std::string> password(const HTTPKeychainItem &item) override;
    bool store(HTTPKeychainItem &item, const std::string &password) override;
    bool setComment(const HTTPKeychainItem &item, const std::string &comment) override;
    std::optional<std::string> findGenericPassword(const std::string &service, const std::string &account) override;
    bool storeGenericPassword(const std::string &service, const std::string &account,
                              const std::string &password) override;
    bool removeGenericPassword(const std::string &service, const std::string &account) override;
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
