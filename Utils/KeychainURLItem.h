// The keychain item of a web address: "ftp", "http" and "https" addresses
// name internet passwords (server, account, path with query, port as a
// 16-bit number, protocol); any other scheme a generic password whose
// service is the address without its user part. The account is the
// address's user.
#pragma once

#include "platform/Foundation/NSURL.h"
#include "platform/Security/Keychain.h"

KeychainPasswordItem KRKeychainItemForURL(const Ref<NSURL> &url);
