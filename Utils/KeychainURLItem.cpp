#include "Utils/KeychainURLItem.h"

#include "Utils/URLExtensions.h"
#include "platform/Foundation/NSValue.h"

namespace {

struct SchemeProtocol {
    const char *scheme, *protocol;
};
constexpr SchemeProtocol kProtocols[] = {{"ftp", "ftp "}, {"http", "http"}, {"https", "htps"}};

const char *protocolFor(const Ref<NSString> &scheme) {
    for (const auto &p : kProtocols)
        if (scheme && scheme->isEqualToString(NSString::stringWithUTF8String(p.scheme))) return p.protocol;
    return nullptr;
}

std::string bytes(const Ref<NSString> &s) { return s ? s->UTF8String() : std::string(); }

}  // namespace

KeychainPasswordItem KRKeychainItemForURL(const Ref<NSURL> &url) {
    KeychainPasswordItem item;
    if (!url) return item;
    item.account = bytes(url->user());
    if (const char *protocol = protocolFor(url->scheme())) {
        item.internet = true;
        item.protocol = protocol;
        item.server = bytes(url->host());
        item.path = bytes(uri(url));
        auto port = url->port();
        item.port = port ? static_cast<int32_t>(static_cast<uint16_t>(port->integerValue())) : 0;
    } else {
        auto bare = URLWithoutUsername(url);
        item.service = bytes(bare ? bare->absoluteString() : nullptr);
    }
    return item;
}
