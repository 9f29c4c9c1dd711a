// AddressBookCompletion: the address book's people whose name (or e-mail
// address) begins with a typed text, as completion items of the address
// book type, in the book's own order. One shared instance serves every
// completion list; it reads the whole book on each call and keeps nothing.
#pragma once

#include "FaceDetection/FacePeopleModel.h"

class ABAddressBook;

class AddressBookCompletion : public NSObject {
    KR_DECLARE_CLASS(AddressBookCompletion, NSObject)
public:
    AddressBookCompletion() = default;
    static AddressBookCompletion *instance();
    static Ref<NSMutableArray> completionsForString(const Ref<NSString> &string, bool testEmail);
    // Over the shared address book.
    Ref<NSMutableArray> completionsForStringTestEmail(const Ref<NSString> &string, bool testEmail);
    // Over a given book.
    static Ref<NSMutableArray> completionsInBook(ABAddressBook *book, const Ref<NSString> &string, bool testEmail);
};
