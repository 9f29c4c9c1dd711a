#include "Location/AddressBookLookup.h"

#include "Location/LocationCommon.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <libebook-contacts/libebook-contacts.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <vector>

KR_DEFINE_CLASS(AddressBookLookup, NSObject)
KR_METHODS(AddressBookLookup) {}

namespace {

struct ContactDeleter {
    void operator()(EContact *c) const { g_object_unref(c); }
};
using Contact = std::unique_ptr<EContact, ContactDeleter>;

Ref<NSString> text(const char *s) { return NSString::stringWithUTF8String(s ? s : ""); }

Ref<NSString> fieldOf(EContact *c, EContactField field) {
    return text(static_cast<const char *>(e_contact_get_const(c, field)));
}

// A file of the contacts folder, read through a descriptor that follows no link, within the size limit.
bool readCardFile(int folder, const std::string &name, std::string &contents) {
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && contents.size() + size_t(n) <= AddressBookLookup::kMaxFileBytes)
        contents.append(buffer, size_t(n));
    ::close(fd);
    return n == 0;
}

// Each "BEGIN:VCARD" ... "END:VCARD" of a file, in order.
std::vector<std::string> cardsOf(const std::string &file) {
    std::vector<std::string> cards;
    size_t at = 0;
    while ((at = file.find("BEGIN:VCARD", at)) != std::string::npos) {
        const size_t end = file.find("END:VCARD", at);
        if (end == std::string::npos) break;
        cards.push_back(file.substr(at, end + 9 - at));
        at = end + 9;
    }
    return cards;
}

// The cards' text of every ".vcf" file of the contacts folder, in name order.
std::string readCardFiles() {
    std::string all;
    kr::fs::FileDescriptor folder(::open(AddressBookLookup::contactsFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::vector<std::string> names;
    if (!folder || !kr::fs::listDirectoryAt(folder.get(), names)) return all;
    for (const std::string &name : names) {
        if (name.size() < 4 || strcasecmp(name.c_str() + name.size() - 4, ".vcf") != 0) continue;
        std::string file;
        if (readCardFile(folder.get(), name, file)) all += file + "\n";
    }
    return all;
}

std::vector<Contact> contactsOf(const std::string &text) {
    std::vector<Contact> contacts;
    for (const std::string &card : cardsOf(text)) {
        // A card that is not UTF-8 is no card (the contacts library does not read it cleanly).
        if (!g_utf8_validate(card.data(), gssize(card.size()), nullptr)) continue;
        if (EContact *c = e_contact_new_from_vcard(card.c_str())) contacts.emplace_back(c);
    }
    return contacts;
}

int accuracyOf(const Ref<NSString> &street, const Ref<NSString> &city, const Ref<NSString> &state,
               const Ref<NSString> &country) {
    if (street->length()) return 8;
    if (city->length()) return 4;
    if (state->length()) return 2;
    return country->length() ? 1 : 0;
}

// The card's first address (ADR: post office box, extended, street,
// locality, region, postal code, country) as an address dictionary; nil when it has none.
Ref<NSMutableDictionary> addressOf(EContact *c) {
    EVCardAttribute *adr = e_vcard_get_attribute(E_VCARD(c), EVC_ADR);
    if (!adr) return nullptr;
    std::vector<Ref<NSString>> parts;
    for (GList *v = e_vcard_attribute_get_values(adr); v; v = v->next) parts.push_back(text(static_cast<const char *>(v->data)));
    parts.resize(7, ""_ns);
    const Ref<NSString> &street = parts[2], &city = parts[3], &state = parts[4], &zip = parts[5], &country = parts[6];
    auto d = NSMutableDictionary::dictionary();
    d->setObject(street, "ThoroughfareName"_ns);
    d->setObject(city, "LocalityName"_ns);
    d->setObject(state, "AdministrativeAreaName"_ns);
    d->setObject(zip, "PostalCodeNumber"_ns);
    d->setObject(country, "CountryNameCode"_ns);
    d->setObject(NSNumber::numberWithInt(accuracyOf(street, city, state, country)), "Accuracy"_ns);
    return d;
}

Ref<NSMutableDictionary> emptyAddress() {
    auto d = NSMutableDictionary::dictionary();
    for (const char *key : {"ThoroughfareName", "LocalityName", "AdministrativeAreaName", "PostalCodeNumber", "CountryNameCode"})
        d->setObject(""_ns, NSString::stringWithUTF8String(key));
    d->setObject(NSNumber::numberWithInt(0), "Accuracy"_ns);
    return d;
}

// The organisation alone, else first and last names each followed by a blank part (so a trailing space).
Ref<NSString> displayNameOf(EContact *c) {
    Ref<NSString> first = fieldOf(c, E_CONTACT_GIVEN_NAME), last = fieldOf(c, E_CONTACT_FAMILY_NAME),
                  org = fieldOf(c, E_CONTACT_ORG);
    if (!first->length() && !last->length()) return org;
    if (first->length() && last->length()) return NSString::stringWithFormat("%@ %@ %@"_ns, first, last, ""_ns);
    return NSString::stringWithFormat("%@ %@"_ns, first->length() ? first : last, ""_ns);
}

}  // namespace

std::string AddressBookLookup::contactsFolder() {
    if (Ref<NSString> set = NSUserDefaults::standardUserDefaults()->stringForKey("AddressBookFolder"_ns))
        return set->fileSystemRepresentation();
    const char *data = std::getenv("XDG_DATA_HOME");
    const char *home = std::getenv("HOME");
    return data && *data ? std::string(data) + "/contacts" : std::string(home ? home : "") + "/.local/share/contacts";
}

void AddressBookLookup::_addresses() {
    loadFromVCardText(readCardFiles(), NSUserDefaults::standardUserDefaults()->stringForKey("AddressBookMeUID"_ns));
}

void AddressBookLookup::loadFromVCardText(const std::string &text, const Ref<NSString> &me) {
    std::vector<Contact> contacts = contactsOf(text);
    mAddresses = NSMutableArray::array();
    mHomeAddress = nullptr;
    for (const Contact &c : contacts)
        if (me && fieldOf(c.get(), E_CONTACT_UID)->isEqualToString(me)) mHomeAddress = addressOf(c.get());
    if (!mHomeAddress) mHomeAddress = emptyAddress();
    mHomeAddress->setObject("Home"_ns, "Person"_ns);
    LocationCommon::addFormattedStringsForAddress(mHomeAddress, false);
    mAddresses->addObject(mHomeAddress);
    for (const Contact &c : contacts) {
        Ref<NSString> uid = fieldOf(c.get(), E_CONTACT_UID);
        Ref<NSMutableDictionary> d = me && uid->isEqualToString(me) ? nullptr : addressOf(c.get());
        if (!d) continue;
        d->setObject(displayNameOf(c.get()), "Person"_ns);
        LocationCommon::addFormattedStringsForAddress(d, false);
        d->setObject(NSNumber::numberWithInt(1), "data source"_ns);
        d->setObject(uid, "data reference"_ns);
        mAddresses->addObject(d);
        if (Ref<NSString> nickname = fieldOf(c.get(), E_CONTACT_NICKNAME); nickname->length()) {
            auto alias = NSMutableDictionary::dictionaryWithDictionary(d);
            alias->setObject(nickname, "Person"_ns);
            mAddresses->addObject(alias);
        }
    }
    mLoaded = true;
}

Ref<NSArray> AddressBookLookup::addressBookLookup(const Ref<NSString> &query, bool exactMatch) {
    if (!mLoaded) _addresses();
    auto found = NSMutableArray::array();
    if (!query) return found;
    Ref<NSString> wanted = query->uppercaseString();
    const Ref<NSArray> entries = NSArray::arrayWithArray(mAddresses);
    for (const id &item : *entries) {
        auto d = kr_cast<NSDictionary>(item);
        auto name = d ? kr_cast<NSString>(d->objectForKey("Person"_ns)) : nullptr;
        if (!name || !name->length()) continue;
        Ref<NSString> upper = name->uppercaseString();
        if (exactMatch ? upper->isEqualToString(wanted) : upper->hasPrefix(wanted)) found->addObject(d);
    }
    return found;
}

Ref<NSDictionary> AddressBookLookup::homeAddress() {
    if (!mLoaded) _addresses();
    return mHomeAddress;
}

Ref<NSString> AddressBookLookup::_addressEntryString(const Ref<NSDictionary> &address, const Ref<NSString> &homeCountry) {
    auto s = [&](const char *key) { return kr_cast<NSString>(_safeObjectForKey(address->objectForKey(NSString::stringWithUTF8String(key)))); };
    Ref<NSString> city = s("LocalityName"), state = s("AdministrativeAreaName"), country = s("CountryNameCode");
    if (homeCountry && country && country->isEqualToString(homeCountry)) country = ""_ns;
    auto accuracy = kr_cast<NSNumber>(address->objectForKey("Accuracy"_ns));
    const int level = accuracy ? accuracy->intValue() : 0;
    Ref<NSString> line = level > 3    ? NSString::stringWithFormat("%@, %@ %@"_ns, city, state, country)
                         : level == 2 ? NSString::stringWithFormat("%@ %@"_ns, state, country)
                         : level == 1 ? s("CountryNameCode")
                                      : ""_ns;
    return line->stringByTrimmingCharactersInSet(NSCharacterSet::whitespaceAndNewlineCharacterSet());
}

Ref<NSString> AddressBookLookup::_locationAliasEntry(const Ref<NSMutableDictionary> &address, const Ref<NSString> &homeCountry) {
    Ref<NSString> line = _addressEntryString(address, homeCountry);
    address->setObject(line, "Person"_ns);
    return line;
}
