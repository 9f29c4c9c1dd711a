#include "People/completion/AddressBookCompletion.h"

#include "platform/AddressBook/ABAddressBook.h"
#include "ui/controls/KestroExtensions.h"

KR_DEFINE_CLASS(AddressBookCompletion, NSObject)

namespace {

Ref<NSString> present(const id &value) {
    auto *s = kr_cast<NSString>(value.get());
    return s && s->length() > 0 ? Ref<NSString>(s) : nullptr;
}

// The first home address when it is present, else the first address.
Ref<NSString> emailOf(ABRecord *person) {
    auto *values = kr_cast<ABMultiValue>(person->valueForProperty(kABEmailProperty.str()).get());
    if (!values || values->count() == 0) return nullptr;
    for (NSUInteger i = 0; i < values->count(); ++i) {
        Ref<NSString> label = values->labelAtIndex(i);
        if (label && label->isEqualToString(kABEmailHomeLabel.str())) {
            if (Ref<NSString> home = present(values->valueAtIndex(i))) return home;
            break;
        }
    }
    return Ref<NSString>(kr_cast<NSString>(values->valueAtIndex(0).get()));
}

Ref<NSString> displayName(ABRecord *person, bool lastFirst) {
    const Ref<NSString> f = present(person->valueForProperty(kABFirstNameProperty.str()));
    const Ref<NSString> l = present(person->valueForProperty(kABLastNameProperty.str()));
    const Ref<NSString> s = present(person->valueForProperty(kABSuffixProperty.str()));
    if (f && l && s)
        return lastFirst ? NSString::stringWithFormat("%@ %@ %@", l, f, s) : NSString::stringWithFormat("%@ %@ %@", f, l, s);
    if (f && l) return lastFirst ? NSString::stringWithFormat("%@ %@", l, f) : NSString::stringWithFormat("%@ %@", f, l);
    if (f && s) return NSString::stringWithFormat("%@ %@", f, s);
    if (f) return f;
    if (l && s) return NSString::stringWithFormat("%@ %@", l, s);
    return l;
}

}  // namespace

AddressBookCompletion *AddressBookCompletion::instance() {
    static AddressBookCompletion *shared = [] {
        Ref<AddressBookCompletion> made = makeRef<AddressBookCompletion>();
        made->retain();
        return made.get();
    }();
    return shared;
}

Ref<NSMutableArray> AddressBookCompletion::completionsForString(const Ref<NSString> &string, bool testEmail) {
    return instance()->completionsForStringTestEmail(string, testEmail);
}

Ref<NSMutableArray> AddressBookCompletion::completionsForStringTestEmail(const Ref<NSString> &string, bool testEmail) {
    return completionsInBook(ABAddressBook::sharedAddressBook().get(), string, testEmail);
}

Ref<NSMutableArray> AddressBookCompletion::completionsInBook(ABAddressBook *book, const Ref<NSString> &string,
                                                             bool testEmail) {
    Ref<NSMutableArray> result = NSMutableArray::array();
    if (!book || !string || string->length() == 0) return result;
    const bool lastFirst = book->defaultNameOrdering() == kABLastNameFirst;
    Ref<NSArray> people = book->people();
    for (NSUInteger i = 0; people && i < people->count(); ++i) {
        auto *person = kr_cast<ABRecord>(people->objectAtIndex(i).get());
        if (!person) continue;
        const Ref<NSString> name = displayName(person, lastFirst);
        if (!name) continue;
        const Ref<NSString> email = emailOf(person);
        const Ref<NSString> tested = testEmail ? email : name;
        if (!tested || !caseInsensitiveDiacriticalHasPrefix(tested, string)) continue;
        Ref<PersonCompletionItem> item = makeRef<PersonCompletionItem>();
        item->initWithAddressBookName(name, email);
        result->addObject(id(item));
    }
    return result;
}
