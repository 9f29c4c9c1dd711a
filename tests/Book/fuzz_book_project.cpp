// The print project over outside dictionaries: the input is a property list
// (any format) read as a stored project; what is read is written back and
// read again, asked the project-wide questions and laid out on print sheets
// of its own page and print sizes.
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"

#include "model/KRPhotoList.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSPropertyList.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    auto bytes = NSData::dataWithBytes(data, size);
    id plist;
    try {
        plist = NSPropertyListSerialization::propertyListFromData(bytes, NSPropertyListImmutable, nullptr, nullptr);
    } catch (...) {
        return 0;
    }
    auto dict = kr_cast<NSDictionary>(plist);
    if (!dict) return 0;
    auto book = KRBook::initWithDictionary(dict, false);
    auto out = NSMutableDictionary::dictionary();
    book->encodeWithDictionary(out, true);
    auto again = KRBook::initWithDictionary(out, false);
    if (again->pageCount() != book->pageCount()) __builtin_trap();  // what we write we must read
    std::unique_ptr<KRPhotoList> placed(book->allPlacedPhotos());
    book->hasEmptyHoles(false);
    book->lastFilledHoleElement();
    book->allReferencedAssets();
    book->updateCalendarDataDates();
    for (int layout = 0; layout < 3; ++layout)
        KRBook::bookWithEmbeddedBook(book.get(), book->bookSize(), {{0, 0}, book->embeddedPrintSize()}, layout);
    return 0;
}
