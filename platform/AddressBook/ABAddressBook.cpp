#include "platform/AddressBook/ABAddressBook.h"

#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSCalendarDate.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <libebook-contacts/libebook-contacts.h>

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>

KR_DEFINE_CLASS(ABMultiValue, NSObject)
KR_DEFINE_CLASS(ABRecord, NSObject)
KR_DEFINE_CLASS(ABPerson, ABRecord)
KR_DEFINE_CLASS(ABAddressBook, NSObject)

// -- Multi-values and records --

id ABMultiValue::valueAtIndex(NSUInteger index) const { return index < mValues.size() ? mValues[index].first : nullptr; }

Ref<NSString> ABMultiValue::labelAtIndex(NSUInteger index) const
{
    return index < mValues.size() ? mValues[index].second : nullptr;
}

void ABMultiValue::addValue(const id &value, const Ref<NSString> &label) { mValues.emplace_back(value, label); }

id ABRecord::valueForProperty(const Ref<NSString> &property) const
{
    return property ? mValues->objectForKey(property) : nullptr;
}

void ABRecord::setValue(const id &value, const Ref<NSString> &property)
{
    if (!property)
        return;
    if (value)
        mValues->setObject(value, property);
    else
        mValues->removeObjectForKey(property);
}

// -- Reading cards --

namespace {

struct ContactDeleter {
    void operator()(EContact *c) const { g_object_unref(c); }
};
using Contact = std::unique_ptr<EContact, ContactDeleter>;

Ref<NSString> textOf(const char *s) { return s && *s ? NSString::stringWithUTF8String(s) : nullptr; }

// A file of the contacts folder, read through a descriptor that follows no
// link; false for a file past the size limit or one that cannot be read.
bool readCardFile(int folder, const std::string &name, std::string &contents)
{
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[65536];
    ssize_t n;
    bool tooLarge = false;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        if (contents.size() + size_t(n) > ABAddressBook::kMaxFileBytes) {
            tooLarge = true;
            break;
        }
        contents.append(buffer, size_t(n));
    }
    ::close(fd);
    return n == 0 && !tooLarge;
}

// The text of every ".vcf" file of the folder, in name order.
std::string readCardFiles(const std::string &path)
{
    std::string all;
    kr::fs::FileDescriptor folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::vector<std::string> names;
    if (!folder || !kr::fs::listDirectoryAt(folder.get(), names))
        return all;
    for (const std::string &name : names) {
        if (name.size() < 4 || strcasecmp(name.c_str() + name.size() - 4, ".vcf") != 0)
            continue;
        std::string file;
        if (readCardFile(folder.get(), name, file))
            all += file + "\n";
    }
    return all;
}

// Each "BEGIN:VCARD" ... "END:VCARD" of a text, in order.
std::vector<std::string> cardsOf(const std::string &text)
{
    static constexpr std::string_view kBegin = "BEGIN:VCARD", kEnd = "END:VCARD";
    std::vector<std::string> cards;
    size_t at = 0;
    while ((at = text.find(kBegin, at)) != std::string::npos) {
        const size_t end = text.find(kEnd, at + kBegin.size());
        if (end == std::string::npos)
            break;
        if (end + kEnd.size() - at <= ABAddressBook::kMaxCardBytes)
            cards.push_back(text.substr(at, end + kEnd.size() - at));
        at = end + kEnd.size();
    }
    return cards;
}

bool hasType(EVCardAttribute *attribute, const char *type)
{
    for (GList *v = e_vcard_attribute_get_param(attribute, EVC_TYPE); v; v = v->next)
        if (v->data && strcasecmp(static_cast<const char *>(v->data), type) == 0)
            return true;
    return false;
}

Ref<NSString> labelOf(EVCardAttribute *attribute, const Ref<NSString> &home, const Ref<NSString> &work)
{
    if (hasType(attribute, "HOME"))
        return home;
    if (hasType(attribute, "WORK"))
        return work;
    return kABOtherLabel;
}

// The ADR parts: post office box, extended, street, locality, region, postal
// code, country.
Ref<NSDictionary> addressOf(EVCardAttribute *attribute)
{
    std::vector<Ref<NSString>> parts;
    for (GList *v = e_vcard_attribute_get_values(attribute); v && parts.size() < 7; v = v->next)
        parts.push_back(textOf(static_cast<const char *>(v->data)));
    parts.resize(7);
    static const NSStringConstant *const kKeys[7] = {nullptr, nullptr, &kABAddressStreetKey, &kABAddressCityKey,
                                                     &kABAddressStateKey, &kABAddressZIPKey, &kABAddressCountryKey};
    auto address = NSMutableDictionary::dictionary();
    for (size_t i = 0; i < 7; ++i)
        if (kKeys[i] && parts[i])
            address->setObject(parts[i], *kKeys[i]);
    return address;
}

Ref<ABMultiValue> emailsOf(EVCard *card)
{
    auto emails = makeRef<ABMultiValue>();
    for (GList *a = e_vcard_get_attributes(card); a; a = a->next) {
        auto *attribute = static_cast<EVCardAttribute *>(a->data);
        const char *name = e_vcard_attribute_get_name(attribute);
        if (!name || g_ascii_strcasecmp(name, EVC_EMAIL) != 0)
            continue;
        char *value = e_vcard_attribute_get_value(attribute);
        emails->addValue(NSString::stringWithUTF8String(value ? value : ""),
                         labelOf(attribute, kABEmailHomeLabel, kABEmailWorkLabel));
        g_free(value);
    }
    return emails;
}

Ref<ABMultiValue> addressesOf(EVCard *card)
{
    auto addresses = makeRef<ABMultiValue>();
    for (GList *a = e_vcard_get_attributes(card); a; a = a->next) {
        auto *attribute = static_cast<EVCardAttribute *>(a->data);
        const char *name = e_vcard_attribute_get_name(attribute);
        if (name && g_ascii_strcasecmp(name, EVC_ADR) == 0)
            addresses->addValue(addressOf(attribute), labelOf(attribute, kABAddressHomeLabel, kABAddressWorkLabel));
    }
    return addresses;
}

void setText(ABPerson *person, EContact *c, EContactField field, const NSStringConstant &property)
{
    person->setValue(textOf(static_cast<const char *>(e_contact_get_const(c, field))), property);
}

// A day the calendar has; a card without a year ("--MMDD") counts as 1604, a
// leap year, so that 29 February stays.
// "--MMDD" or "--MM-DD", which the contacts library does not read.
bool yearlessBirthday(EContact *c, unsigned &month, unsigned &day)
{
    EVCardAttribute *attribute = e_vcard_get_attribute(E_VCARD(c), EVC_BDAY);
    char *value = attribute ? e_vcard_attribute_get_value(attribute) : nullptr;
    std::string text = value ? value : "";
    g_free(value);
    text.erase(std::remove(text.begin(), text.end(), '-'), text.end());
    if (!attribute || text.size() != 4 || !std::all_of(text.begin(), text.end(), ::isdigit)) return false;
    month = unsigned(std::stoi(text.substr(0, 2)));
    day = unsigned(std::stoi(text.substr(2, 2)));
    return true;
}

Ref<NSCalendarDate> birthdayOf(EContact *c)
{
    unsigned year = 1604, month = 0, day = 0;
    if (auto *date = static_cast<EContactDate *>(e_contact_get(c, E_CONTACT_BIRTH_DATE))) {
        year = date->year ? date->year : 1604, month = date->month, day = date->day;
        e_contact_date_free(date);
    }
    if (month == 0 && !yearlessBirthday(c, month, day)) return nullptr;
    if (month < 1 || month > 12 || day < 1 || year > 9999) return nullptr;
    static const unsigned kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > kDays[month - 1] || (month == 2 && day == 29 && !leap)) return nullptr;
    return NSCalendarDate::dateWithYear(NSInteger(year), month, day, 12, 0, 0, NSTimeZone::timeZoneWithName("UTC"_ns));
}

Ref<ABPerson> personOf(EContact *c)
{
    auto person = makeRef<ABPerson>();
    setText(person.get(), c, E_CONTACT_UID, kABUIDProperty);
    setText(person.get(), c, E_CONTACT_GIVEN_NAME, kABFirstNameProperty);
    setText(person.get(), c, E_CONTACT_FAMILY_NAME, kABLastNameProperty);
    setText(person.get(), c, E_CONTACT_NICKNAME, kABNicknameProperty);
    setText(person.get(), c, E_CONTACT_ORG, kABOrganizationProperty);
    if (auto *name = static_cast<EContactName *>(e_contact_get(c, E_CONTACT_NAME))) {
        person->setValue(textOf(name->suffixes), kABSuffixProperty);
        e_contact_name_free(name);
    }
    if (Ref<NSCalendarDate> birthday = birthdayOf(c))
        person->setValue(birthday, kABBirthdayProperty);
    if (Ref<ABMultiValue> emails = emailsOf(E_VCARD(c)); emails->count())
        person->setValue(emails, kABEmailProperty);
    if (Ref<ABMultiValue> addresses = addressesOf(E_VCARD(c)); addresses->count())
        person->setValue(addresses, kABAddressProperty);
    return person;
}

}  // namespace

Ref<NSMutableArray> ABAddressBook::peopleFromVCardText(const std::string &text)
{
    auto people = NSMutableArray::array();
    for (const std::string &card : cardsOf(text)) {
        // The contacts library reads only UTF-8 cleanly; other cards are none.
        if (!g_utf8_validate(card.data(), gssize(card.size()), nullptr))
            continue;
        if (Contact c{e_contact_new_from_vcard(card.c_str())})
            people->addObject(personOf(c.get()));
    }
    return people;
}

// -- The book --

Ref<ABAddressBook> ABAddressBook::sharedAddressBook()
{
    static Ref<ABAddressBook> shared = makeRef<ABAddressBook>();
    return shared;
}

Ref<ABAddressBook> ABAddressBook::addressBookWithVCardText(const std::string &text)
{
    auto book = makeRef<ABAddressBook>();
    book->mFromText = true;
    book->mPeople = peopleFromVCardText(text);
    return book;
}

std::string ABAddressBook::contactsFolder()
{
    if (Ref<NSString> set = NSUserDefaults::standardUserDefaults()->stringForKey("AddressBookFolder"_ns))
        return set->fileSystemRepresentation();
    const char *data = std::getenv("XDG_DATA_HOME");
    const char *home = std::getenv("HOME");
    return data && *data ? std::string(data) + "/contacts" : std::string(home ? home : "") + "/.local/share/contacts";
}

Ref<NSArray> ABAddressBook::people()
{
    if (mFromText)
        return mPeople;
    return peopleFromVCardText(readCardFiles(contactsFolder()));
}

Ref<ABPerson> ABAddressBook::me()
{
    Ref<NSString> uid = NSUserDefaults::standardUserDefaults()->stringForKey("AddressBookMeUID"_ns);
    if (!uid || !uid->length())
        return nullptr;
    Ref<NSArray> all = people();
    for (const id &entry : *all) {
        auto person = kr_cast<ABPerson>(entry);
        auto own = person ? kr_cast<NSString>(person->valueForProperty(kABUIDProperty)) : nullptr;
        if (own && own->isEqualToString(uid))
            return person;
    }
    return nullptr;
}

int ABAddressBook::defaultNameOrdering() const
{
    auto defaults = NSUserDefaults::standardUserDefaults();
    if (!defaults->objectForKey("ABNameOrdering"_ns))
        return kABFirstNameFirst;
    return int(defaults->integerForKey("ABNameOrdering"_ns));
}
