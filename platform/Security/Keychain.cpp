#include "platform/Security/Keychain.h"

#include <libsecret/secret.h>

#include <memory>

namespace {

// Every item of ours: kind "inet" (internet password) or "genp" (generic).
const SecretSchema *Schema() {
    static const SecretSchema schema = {
        "vnd.zenta.Kestro.Password",
        SECRET_SCHEMA_NONE,
        {{"kind", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"port", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"domain", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"path", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"protocol", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"comment", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

using Attributes = std::unique_ptr<GHashTable, decltype(&g_hash_table_unref)>;

Attributes NewAttributes() {
    return Attributes(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free), &g_hash_table_unref);
}

void Put(GHashTable *table, const char *key, const std::string &value) {
    g_hash_table_insert(table, g_strdup(key), g_strdup(value.c_str()));
}

// The attributes that name an internet password (the comment excluded).
Attributes Identity(const HTTPKeychainItem &item) {
    auto a = NewAttributes();
    Put(a.get(), "kind", "inet");
    Put(a.get(), "account", item.account);
    Put(a.get(), "server", item.server);
    Put(a.get(), "port", std::to_string(item.port));
    Put(a.get(), "domain", item.securityDomain);
    Put(a.get(), "protocol", item.protocol);
    return a;
}

std::string Get(GHashTable *table, const char *key) {
    auto *v = static_cast<const char *>(g_hash_table_lookup(table, key));
    return v ? v : "";
}

std::optional<std::string> Lookup(GHashTable *attributes) {
    GError *error = nullptr;
    gchar *secret = secret_password_lookupv_sync(Schema(), attributes, nullptr, &error);
    if (error) g_error_free(error);
    if (!secret) return std::nullopt;
    std::string out = secret;
    secret_password_free(secret);
    return out;
}

bool Store(GHashTable *attributes, const std::string &label, const std::string &password) {
    GError *error = nullptr;
    bool ok = secret_password_storev_sync(Schema(), attributes, SECRET_COLLECTION_DEFAULT, label.c_str(),
                                          password.c_str(), nullptr, &error);
    if (error) g_error_free(error);
    return ok;
}

// Calls `each` with the attributes (and item, when it is one) of every match.
template <class F>
void Search(GHashTable *attributes, F each) {
    GError *error = nullptr;
    GList *found = secret_password_searchv_sync(
        Schema(), attributes, SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK), nullptr, &error);
    if (error) g_error_free(error);
    for (GList *l = found; l; l = l->next) {
        auto *retrievable = static_cast<SecretRetrievable *>(l->data);
        GHashTable *a = secret_retrievable_get_attributes(retrievable);
        each(a, SECRET_IS_ITEM(retrievable) ? SECRET_ITEM(retrievable) : nullptr);
        g_hash_table_unref(a);
    }
    g_list_free_full(found, g_object_unref);
}

// The attributes of a password item; the account left out when open.
Attributes ItemAttributes(const KeychainPasswordItem &item, bool withAccount) {
    auto a = NewAttributes();
    Put(a.get(), "kind", item.internet ? "inet" : "genp");
    if (item.internet) {
        Put(a.get(), "server", item.server);
        Put(a.get(), "path", item.path);
        Put(a.get(), "port", std::to_string(item.port));
        Put(a.get(), "protocol", item.protocol);
        Put(a.get(), "domain", "");
    } else {
        Put(a.get(), "service", item.service);
    }
    if (withAccount) Put(a.get(), "account", item.account);
    return a;
}

std::string ItemRef(const HTTPKeychainItem &i) {
    return i.protocol + "|" + i.server + "|" + std::to_string(i.port) + "|" + i.securityDomain + "|" + i.account;
}

}  // namespace

std::vector<HTTPKeychainItem> SecretServiceKeychain::internetPasswords() {
    std::vector<HTTPKeychainItem> out;
    auto query = NewAttributes();
    Put(query.get(), "kind", "inet");
    Search(query.get(), [&](GHashTable *a, SecretItem *) {
        HTTPKeychainItem item;
        item.account = Get(a, "account");
        item.server = Get(a, "server");
        item.port = std::atoi(Get(a, "port").c_str());
        item.securityDomain = Get(a, "domain");
        item.path = Get(a, "path");
        item.protocol = Get(a, "protocol");
        item.comment = Get(a, "comment");
        item.label = item.server + " (" + item.account + ")";
        item.itemRef = ItemRef(item);
        out.push_back(item);
    });
    return out;
}

std::optional<std::string> SecretServiceKeychain::password(const HTTPKeychainItem &item) {
    return Lookup(Identity(item).get());
}

bool SecretServiceKeychain::setComment(const HTTPKeychainItem &item, const std::string &comment) {
    bool done = false;
    Search(Identity(item).get(), [&](GHashTable *a, SecretItem *found) {
        if (!found) return;
        auto changed = NewAttributes();
        GHashTableIter it;
        gpointer k, v;
        g_hash_table_iter_init(&it, a);
        while (g_hash_table_iter_next(&it, &k, &v)) Put(changed.get(), static_cast<const char *>(k),
                                                         static_cast<const char *>(v));
        Put(changed.get(), "comment", comment);
        GError *error = nullptr;
        done = secret_item_set_attributes_sync(found, Schema(), changed.get(), nullptr, &error) || done;
        if (error) g_error_free(error);
    });
    return done;
}

bool SecretServiceKeychain::store(HTTPKeychainItem &item, const std::string &password) {
    // An existing item of this identity takes the new comment first, so that
    // storing updates it instead of adding a second one.
    setComment(item, item.comment);
    auto attributes = Identity(item);
    Put(attributes.get(), "path", item.path);
    Put(attributes.get(), "comment", item.comment);
    if (!Store(attributes.get(), item.label.empty() ? item.server + " (" + item.account + ")" : item.label, password))
        return false;
    item.itemRef = ItemRef(item);
    return true;
}

std::optional<std::string> SecretServiceKeychain::findGenericPassword(const std::string &service,
                                                                      const std::string &account) {
    auto a = NewAttributes();
    Put(a.get(), "kind", "genp");
    Put(a.get(), "service", service);
    Put(a.get(), "account", account);
    return Lookup(a.get());
}

bool SecretServiceKeychain::storeGenericPassword(const std::string &service, const std::string &account,
                                                 const std::string &password) {
    auto a = NewAttributes();
    Put(a.get(), "kind", "genp");
    Put(a.get(), "service", service);
    Put(a.get(), "account", account);
    return Store(a.get(), service + " (" + account + ")", password);
}

bool SecretServiceKeychain::removeGenericPassword(const std::string &service, const std::string &account) {
    auto a = NewAttributes();
    Put(a.get(), "kind", "genp");
    Put(a.get(), "service", service);
    Put(a.get(), "account", account);
    GError *error = nullptr;
    bool removed = secret_password_clearv_sync(Schema(), a.get(), nullptr, &error);
    if (error) g_error_free(error);
    return removed;
}

bool SecretServiceKeychain::addPasswordItem(const KeychainPasswordItem &item, const std::string &password) {
    if (findPasswordItem(item, false)) return false;
    auto label = (item.internet ? item.server + item.path : item.service) + " (" + item.account + ")";
    return Store(ItemAttributes(item, true).get(), label, password);
}

std::optional<KeychainPasswordMatch> SecretServiceKeychain::findPasswordItem(const KeychainPasswordItem &item,
                                                                             bool anyAccount) {
    std::optional<std::string> account;
    if (anyAccount)
        Search(ItemAttributes(item, false).get(), [&](GHashTable *a, SecretItem *) {
            if (!account) account = Get(a, "account");
        });
    else
        account = item.account;
    if (!account) return std::nullopt;
    KeychainPasswordItem named = item;
    named.account = *account;
    auto password = Lookup(ItemAttributes(named, true).get());
    if (!password) return std::nullopt;
    return KeychainPasswordMatch{*account, *password};
}

bool SecretServiceKeychain::removePasswordItem(const KeychainPasswordItem &item) {
    GError *error = nullptr;
    bool removed = secret_password_clearv_sync(Schema(), ItemAttributes(item, true).get(), nullptr, &error);
    if (error) g_error_free(error);
    return removed;
}

std::string MemoryPasswordItemKeychain::place(const KeychainPasswordItem &i) {
    std::string sep(1, '\0');
    if (!i.internet) return "genp" + sep + i.service;
    return "inet" + sep + i.server + sep + i.path + sep + std::to_string(i.port) + sep + i.protocol;
}

bool MemoryPasswordItemKeychain::addPasswordItem(const KeychainPasswordItem &item, const std::string &password) {
    std::lock_guard<std::mutex> guard(mMutex);
    if (refuseWrites) return false;
    auto range = mItems.equal_range(place(item));
    for (auto it = range.first; it != range.second; ++it)
        if (it->second.account == item.account) return false;
    mItems.emplace(place(item), KeychainPasswordMatch{item.account, password});
    return true;
}

std::optional<KeychainPasswordMatch> MemoryPasswordItemKeychain::findPasswordItem(const KeychainPasswordItem &item,
                                                                                  bool anyAccount) {
    std::lock_guard<std::mutex> guard(mMutex);
    auto range = mItems.equal_range(place(item));
    for (auto it = range.first; it != range.second; ++it)
        if (anyAccount || it->second.account == item.account) return it->second;
    return std::nullopt;
}

bool MemoryPasswordItemKeychain::removePasswordItem(const KeychainPasswordItem &item) {
    std::lock_guard<std::mutex> guard(mMutex);
    if (refuseWrites) return false;
    auto range = mItems.equal_range(place(item));
    for (auto it = range.first; it != range.second; ++it)
        if (it->second.account == item.account) {
            mItems.erase(it);
            return true;
        }
    return false;
}

size_t MemoryPasswordItemKeychain::count() {
    std::lock_guard<std::mutex> guard(mMutex);
    return mItems.size();
}

bool MemoryGenericKeychain::removeGenericPassword(const std::string &service, const std::string &account) {
    std::lock_guard<std::mutex> guard(mMutex);
    if (refuseWrites) return false;
    return mItems.erase({service, account}) > 0;
}

std::optional<std::string> MemoryGenericKeychain::findGenericPassword(const std::string &service,
                                                                      const std::string &account) {
    std::lock_guard<std::mutex> guard(mMutex);
    auto found = mItems.find({service, account});
    return found == mItems.end() ? std::nullopt : std::optional<std::string>(found->second);
}

bool MemoryGenericKeychain::storeGenericPassword(const std::string &service, const std::string &account,
                                                 const std::string &password) {
    std::lock_guard<std::mutex> guard(mMutex);
    if (refuseWrites) return false;
    mItems[{service, account}] = password;
    return true;
}
