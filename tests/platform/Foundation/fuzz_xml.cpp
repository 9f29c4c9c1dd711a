// Fuzz target: XML and HTML text read into trees, plain, recovering and as
// HTML, must never crash; a document that reads must write out as text that
// reads again, and XPath queries over it must answer its own nodes.
#include "platform/Foundation/NSXMLNode.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void checkDocument(const Ref<NSXMLDocument> &doc) {
    auto data = doc->XMLData();
    if (!data) std::abort();
    Ref<NSError> error;
    if (!NSXMLDocument::documentWithData(data, NSXMLDocumentTidyXML, &error)) std::abort();
    for (const char *xpath : {"//img[@src]", "//*", "//@*", "/*/*[1]"}) {
        auto nodes = doc->nodesForXPath(NSSTR(xpath), &error);
        if (!nodes) std::abort();
        for (const auto &n : *nodes) {
            auto node = kr_cast<NSXMLNode>(n);
            if (!node || (node->kind() != NSXMLAttributeKind && node->rootDocument() != doc.get())) std::abort();
        }
    }
    if (auto root = doc->rootElement()) root->resolvePrefixForNamespaceURI("http://search.yahoo.com/mrss/"_ns);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    auto bytes = NSData::dataWithBytes(data, size);
    for (NSUInteger options : {NSUInteger(0), NSXMLDocumentTidyXML, NSXMLDocumentTidyHTML}) {
        Ref<NSError> error;
        if (auto doc = NSXMLDocument::documentWithData(bytes, options, &error)) checkDocument(doc);
        else if (!error) std::abort();
    }
    return 0;
}
