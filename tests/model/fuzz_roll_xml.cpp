// Fuzz target: bytes parsed as XML and read as the album export file's
// "roll" element of an event, then written back as an element.
#include "model/KRRoll.h"

#include "platform/Foundation/NSXMLNode.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Ref<NSError> error;
    auto doc = NSXMLDocument::documentWithData(NSData::dataWithBytes(data, size), 0, &error);
    if (!doc) return 0;
    auto *roll = new KRRoll(doc->rootElement());
    if (auto element = roll->xmlElement()) (void)element->XMLString();
    (void)doc->XMLData();
    roll->release();
    return 0;
}
