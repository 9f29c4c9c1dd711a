// Fuzz target: a device object's property dictionary from a property list
// (any of its three forms), with every question the import asks of it: its
// type, name, lock and "9003" date; then the input's own bytes as property
// data and as a date text. Nothing may crash or throw out, and text read
// from property data never runs past it.
#include "Import/ICObject.h"
#include "platform/Foundation/NSPropertyList.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    auto bytes = NSData::dataWithBytes(data, size);
    auto dictionary = kr_cast<NSDictionary>(
        NSPropertyListSerialization::propertyListFromData(bytes, NSPropertyListImmutable));
    auto object = ICObject::icObjectWithICAObject(1);
    object->setPropertyDictionary(dictionary);
    (void)(object->isCamera() + object->isImage() + object->isMovie() + object->isDirectory() + object->isLocked());
    object->getName(false);
    if (dictionary) ICObject::dateFromDeviceText(kr_cast<NSString>(dictionary->objectForKey("9003"_ns)));
    auto text = ICObject::textOfPropertyData(bytes);
    if (text && text->UTF8String().size() > 2 * size) std::abort();  // Latin-1 at most doubles
    ICObject::dateFromDeviceText(text);
    return 0;
}
