// Fuzz target: the property-list readers (all three forms and string tables)
// must refuse bad input without crashing; whatever they accept must survive
// a binary round trip unchanged and be writable as XML.
#include "platform/Foundation/KRPropertyListCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace kr::plist;
    Node node;
    std::string error;
    if (parse(data, size, node, error)) {
        std::string binary, xml;
        if (!writeBinary(node, binary, error) || !writeXML(node, xml, error)) std::abort();
        Node back;
        if (!parseBinary(binary.data(), binary.size(), back, error) || !(back == node)) std::abort();
        Node fromXML;
        if (!parseXML(xml.data(), xml.size(), fromXML, error)) std::abort();
    }
    Node table;
    parseStringsTable(data, size, table, error);
    return 0;
}
