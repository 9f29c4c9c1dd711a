#include "Location/AddressBookLookup.h"

#include "Location/LocationCommon.h"
#include "platform/AddressBook/ABAddressBook.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <vector>

KR_DEFINE_CLASS(AddressBookLookup, NSObject)
KR_METHODS(AddressBookLookup) {}

namespace {

Ref<NSString> text(const id &value) {
    auto s = kr_cast<NSString>(value);
    return s ? s : ""_ns;
}

Ref<NSString> fieldOf(ABPerson *person, const Ref<NSString> &property) { return text(person->valueForProperty(property)); }

int accuracyOf(const Ref<NSString> &street, const Ref<NSString> &city, const Ref<NSString> &state,
               const Ref<NSString> &country) {
    if (street->length()) return 8;
    if (city->length()) return 4;
    if (state->length()) return 2;
    return country->length() ? 1 : 0;
}

// The card's first postal address as an address dictionary; nil when it has none.
Ref<NSMutableDictionary> addressOf(ABPerson *person) {
    auto addresses = kr_cast<ABMultiValue>(person->valueForProperty(kABAddressProperty));
    auto first = addresses ? kr_cast<NSDictionary>(addresses->valueAtIndex(0)) : nullptr;
    if (!first) return nullptr;
    Ref<NSString> street = text(first->objectForKey(kABAddressStreetKey)), city = text(first->objectForKey(kABAddressCityKey)),
                  state = text(first->objectForKey(kABAddressStateKey)), zip = text(first->objectForKey(kABAddressZIPKey)),
                  country = text(first->objectForKey(kABAddressCountryKey));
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
Ref<NSString> displayNameOf(ABPerson *c) {
    Ref<NSString> first = fieldOf(c, kABFirstNameProperty), last = fieldOf(c, kABLastNameProperty),
                  org = fieldOf(c, kABOrganizationProperty);
    if (!first->length() && !last->length()) return org;
    if (first->length() && last->length()) return NSString::stringWithFormat("%@ %@ %@"_ns, first, last, ""_ns);
    return NSString::stringWithFormat("%@ %@"_ns, first->length() ? first : last, ""_ns);
}

}  // namespace

std::string AddressBookLookup::contactsFolder() { return ABAddressBook::contactsFolder(); }

void AddressBookLookup::_addresses() {
    loadFromPeople(ABAddressBook::sharedAddressBook()->people(),
                   NSUserDefaults::standardUserDefaults()->stringForKey("AddressBookMeUID"_ns));
}

void AddressBookLookup::loadFromVCardText(const std::string &text, const Ref<NSString> &me) {
    loadFromPeople(ABAddressBook::peopleFromVCardText(text), me);
}

void AddressBookLookup::loadFromPeople(const Ref<NSArray> &people, const Ref<NSString> &me) {
    std::vector<Ref<ABPerson>> contacts;
    for (const id &entry : *people)
        if (auto person = kr_cast<ABPerson>(entry)) contacts.push_back(person);
    mAddresses = NSMutableArray::array();
    mHomeAddress = nullptr;
    for (const Ref<ABPerson> &c : contacts)
        if (me && fieldOf(c.get(), kABUIDProperty)->isEqualToString(me)) mHomeAddress = addressOf(c.get());
    if (!mHomeAddress) mHomeAddress = emptyAddress();
    mHomeAddress->setObject("Home"_ns, "Person"_ns);
    LocationCommon::addFormattedStringsForAddress(mHomeAddress, false);
    mAddresses->addObject(mHomeAddress);
    for (const Ref<ABPerson> &c : contacts) {
        Ref<NSString> uid = fieldOf(c.get(), kABUIDProperty);
        Ref<NSMutableDictionary> d = me && uid->isEqualToString(me) ? nullptr : addressOf(c.get());
        if (!d) continue;
        d->setObject(displayNameOf(c.get()), "Person"_ns);
        LocationCommon::addFormattedStringsForAddress(d, false);
        d->setObject(NSNumber::numberWithInt(1), "data source"_ns);
        d->setObject(uid, "data reference"_ns);
        mAddresses->addObject(d);
        if (Ref<NSString> nickname = fieldOf(c.get(), kABNicknameProperty); nickname->length()) {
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
