// Fuzz target: the property-list readers (all three forms and string tables)
// must refuse bad input without crashing; whatever they accept must survive
// a binary round trip unchanged and be writable as XML. The objects read
// straight from the bytes must be those of the value tree, and their XML the
// tree's. A binary list's object table must hold only references to its own
// objects.
#include "platform/Foundation/KRPropertyListCodec.h"
#include "platform/Foundation/NSPropertyList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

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
        for (auto mutability : {NSPropertyListImmutable, NSPropertyListMutableContainers,
                                NSPropertyListMutableContainersAndLeaves}) {
            id objects = objectFromBytes(data, size, mutability, nullptr, error);
            Node ofObjects;
            std::vector<uint8_t> direct;
            if (!objects || !nodeFromObject(objects, ofObjects, error) || !(ofObjects == node)) std::abort();
            if (!xmlFromObject(objects, direct, error) || std::string(direct.begin(), direct.end()) != xml) std::abort();
        }
    }
    // The object table, both ways of sharing: every reference it holds
    // names one of its objects, and dictionaries have a key per value.
    for (Sharing sharing : {Sharing::Everything, Sharing::LeavesOnly}) {
        ObjectTable objects;
        if (!parseBinaryTable(data, size, sharing, objects, error)) continue;
        if (objects.top >= objects.objects.size()) std::abort();
        for (uint64_t ref : objects.refs)
            if (ref >= objects.objects.size()) std::abort();
        for (const ObjectTable::Object &o : objects.objects) {
            if (o.firstRef > objects.refs.size() || o.refCount > objects.refs.size() - o.firstRef) std::abort();
            if (o.container && o.value.kind == Kind::Dictionary && o.refCount % 2 != 0) std::abort();
        }
    }
    Node table;
    parseStringsTable(data, size, table, error);
    return 0;
}
