// An older book's legacy page information over outside bytes: the input is
// an old sequential archive (or a property list) read as the information
// dictionary; keys that spell a page number stand for that page, as in the
// old archives, whose page keys are numbers. Its texts and fonts are copied
// into a page of three text boxes for each of the first pages, the page
// written out and read back.
#include "Book/Elements/KRTextElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"

#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSPropertyList.h"
#include "platform/Foundation/NSValue.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

id readInput(const Ref<NSData> &bytes) {
    try {
        if (id archived = NSUnarchiver::unarchiveObjectWithData(bytes)) return archived;
    } catch (...) {
    }
    try {
        return NSPropertyListSerialization::propertyListFromData(bytes, NSPropertyListImmutable, nullptr, nullptr);
    } catch (...) {
        return nullptr;
    }
}

// The dictionary with every key that spells a page number also under that number.
Ref<NSDictionary> withPageNumbers(const Ref<NSDictionary> &info) {
    Ref<NSMutableDictionary> out = info->mutableCopy();
    Ref<NSArray> keys = info->allKeys();
    for (const id &key : *keys) {
        auto text = kr_cast<NSString>(key);
        const std::string digits = text ? text->UTF8String() : "";
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        out->setObject(info->objectForKey(key), NSNumber::numberWithUnsignedLong(std::strtoul(digits.c_str(), nullptr, 10)));
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    auto info = kr_cast<NSDictionary>(readInput(NSData::dataWithBytes(data, size)));
    if (!info) return 0;
    info = withPageNumbers(info);
    Ref<KRBook> book = KRBook::init();
    for (NSUInteger index = 0; index < 4; ++index) {
        KRPage::Elements boxes;
        for (int i = 0; i < 3; ++i) {
            auto box = makeRef<KRTextElement>();
            box->setLocation({CGFloat(10 + 100 * i), 10});
            box->setSize({90, 40});
            boxes.push_back(box);
        }
        Ref<KRPage> page = KRPage::initWithBook(book.get(), boxes);
        page->copyLegacyBookInfo(info, index);
        auto out = NSMutableDictionary::dictionary();
        page->encodeWithDictionary(out, true);
        Ref<KRPage> again = KRPage::initWithDictionary(out, book.get());
        if (again->textElements(false).size() != boxes.size()) __builtin_trap();  // what we write we must read
    }
    return 0;
}
