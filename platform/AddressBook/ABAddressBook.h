// The user's address book: people records with their names, company,
// e-mail and postal addresses, read from a folder of vCard files (3.0 or
// 4.0) through the contacts library.
//
// The folder is "AddressBookFolder" when set, else "contacts" in the user's
// data folder; the user's own card is the one whose UID "AddressBookMeUID"
// names; the name ordering is "ABNameOrdering" (absent: first name first).
// Every read of `people` reads the folder anew; nothing is cached. Files are
// opened through descriptors that follow no link, and cards that are not
// UTF-8 or larger than the limits below are not read.
//
// Main thread only.
#pragma once

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <string>
#include <vector>

// Properties of a person (values: strings, or multi-values for e-mail and
// postal addresses, a date for the birthday).
inline constexpr NSStringConstant kABUIDProperty{"UID"};
inline constexpr NSStringConstant kABFirstNameProperty{"First"};
inline constexpr NSStringConstant kABLastNameProperty{"Last"};
inline constexpr NSStringConstant kABSuffixProperty{"Suffix"};
inline constexpr NSStringConstant kABNicknameProperty{"Nickname"};
inline constexpr NSStringConstant kABOrganizationProperty{"Organization"};
inline constexpr NSStringConstant kABEmailProperty{"Email"};
inline constexpr NSStringConstant kABAddressProperty{"Address"};
// The card's BDAY: an NSCalendarDate at noon of that day in UTC (its month and
// day are those of the card; a card without a year has year 1604).
inline constexpr NSStringConstant kABBirthdayProperty{"Birthday"};

// Labels of multi-value entries.
inline constexpr NSStringConstant kABEmailHomeLabel{"_$!<Home>!$_"};
inline constexpr NSStringConstant kABEmailWorkLabel{"_$!<Work>!$_"};
inline constexpr NSStringConstant kABAddressHomeLabel{"_$!<Home>!$_"};
inline constexpr NSStringConstant kABAddressWorkLabel{"_$!<Work>!$_"};
inline constexpr NSStringConstant kABOtherLabel{"_$!<Other>!$_"};

// Keys of a postal address dictionary.
inline constexpr NSStringConstant kABAddressStreetKey{"Street"};
inline constexpr NSStringConstant kABAddressCityKey{"City"};
inline constexpr NSStringConstant kABAddressStateKey{"State"};
inline constexpr NSStringConstant kABAddressZIPKey{"ZIP"};
inline constexpr NSStringConstant kABAddressCountryKey{"Country"};

// Name orderings (`defaultNameOrdering`).
enum : int {
    kABDefaultNameOrdering = 0,
    kABLastNameFirst = 0x10,
    kABFirstNameFirst = 0x20,
};

// An ordered list of labelled values.
class ABMultiValue : public NSObject {
    KR_DECLARE_CLASS(ABMultiValue, NSObject)
public:
    ABMultiValue() = default;

    NSUInteger count() const { return mValues.size(); }
    id valueAtIndex(NSUInteger index) const;          // nil past the end
    Ref<NSString> labelAtIndex(NSUInteger index) const;  // nil past the end
    void addValue(const id &value, const Ref<NSString> &label);

private:
    std::vector<std::pair<id, Ref<NSString>>> mValues;
};

class ABRecord : public NSObject {
    KR_DECLARE_CLASS(ABRecord, NSObject)
public:
    ABRecord() = default;

    id valueForProperty(const Ref<NSString> &property) const;  // nil when the record has none
    void setValue(const id &value, const Ref<NSString> &property);

private:
    Ref<NSMutableDictionary> mValues = NSMutableDictionary::dictionary();
};

class ABPerson : public ABRecord {
    KR_DECLARE_CLASS(ABPerson, ABRecord)
public:
    ABPerson() = default;
};

class ABAddressBook : public NSObject {
    KR_DECLARE_CLASS(ABAddressBook, NSObject)
public:
    ABAddressBook() = default;

    // The book over the user's contacts folder.
    static Ref<ABAddressBook> sharedAddressBook();
    // A book over the cards of a text (a test's or a caller's own).
    static Ref<ABAddressBook> addressBookWithVCardText(const std::string &text);

    // Every person, in the order of the cards (files in name order).
    Ref<NSArray> people();
    // The user's own card; nil when "AddressBookMeUID" names none.
    Ref<ABPerson> me();
    int defaultNameOrdering() const;

    // The folder the shared book reads.
    static std::string contactsFolder();
    // The people of the cards ("BEGIN:VCARD" ... "END:VCARD") of a text.
    static Ref<NSMutableArray> peopleFromVCardText(const std::string &text);

    // Files larger than this are not read; cards larger than that are skipped.
    static constexpr size_t kMaxFileBytes = 16u << 20;
    static constexpr size_t kMaxCardBytes = 1u << 20;

private:
    bool mFromText = false;
    Ref<NSArray> mPeople;
};
