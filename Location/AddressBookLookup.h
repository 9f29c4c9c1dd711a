// AddressBookLookup: a typed place may be the name of someone in the user's
// address book. Every card with an address becomes an address dictionary
// named after the card (the user's own card is "Home"); queries match the
// names exactly or by prefix, ignoring case. The cards are those of the
// user's address book (ABAddressBook); the user's own card is the one whose
// UID "AddressBookMeUID" names.
#pragma once

#include "platform/Foundation/Foundation.h"

#include <string>

class AddressBookLookup : public NSObject {
    KR_DECLARE_CLASS(AddressBookLookup, NSObject)
public:
    AddressBookLookup() = default;

    // The entries with a non-empty name equal to the query, or beginning with it.
    Ref<NSArray> addressBookLookup(const Ref<NSString> &query, bool exactMatch);
    Ref<NSDictionary> homeAddress();

    // One line for the address; the home country is left out.
    static Ref<NSString> _addressEntryString(const Ref<NSDictionary> &address, const Ref<NSString> &homeCountry);
    // The same text becomes the address's "Person".
    static Ref<NSString> _locationAliasEntry(const Ref<NSMutableDictionary> &address, const Ref<NSString> &homeCountry);
    static id _safeObjectForKey(const id &object) { return object ? object : id(""_ns); }

    static std::string contactsFolder();
    // Builds the list from the cards of the text ("BEGIN:VCARD" ... "END:VCARD");
    // the card with the UID `me` is the user's own.
    void loadFromVCardText(const std::string &text, const Ref<NSString> &me);

private:
    void _addresses();
    void loadFromPeople(const Ref<NSArray> &people, const Ref<NSString> &me);

    Ref<NSMutableArray> mAddresses = NSMutableArray::array();
    Ref<NSMutableDictionary> mHomeAddress;
    bool mLoaded = false;
};
