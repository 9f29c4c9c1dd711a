// Any bytes as the text of a contacts file: the records read from it answer
// every property without crashing.
#include "platform/AddressBook/ABAddressBook.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Ref<NSArray> people = ABAddressBook::peopleFromVCardText(std::string(reinterpret_cast<const char *>(data), size));
    for (const id &entry : *people) {
        auto person = kr_cast<ABPerson>(entry);
        for (const NSStringConstant *property : {&kABUIDProperty, &kABFirstNameProperty, &kABLastNameProperty,
                                                 &kABSuffixProperty, &kABNicknameProperty, &kABOrganizationProperty})
            if (auto value = kr_cast<NSString>(person->valueForProperty(*property)))
                (void)value->length();
        for (const NSStringConstant *property : {&kABEmailProperty, &kABAddressProperty})
            if (auto values = kr_cast<ABMultiValue>(person->valueForProperty(*property)))
                for (NSUInteger i = 0; i <= values->count(); ++i) {
                    (void)values->valueAtIndex(i);
                    (void)values->labelAtIndex(i);
                }
    }
    return 0;
}
