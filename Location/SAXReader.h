// SAXReader: event-driven XML reading over libxml2 for the places readers.
// External entities and the network are never loaded.
#pragma once

#include "platform/Foundation/Foundation.h"

#include <cstddef>
#include <string>

class SAXHandler {
public:
    virtual ~SAXHandler() = default;
    virtual void startElement(const std::string &name, const Ref<NSMutableDictionary> &attributes) {}
    virtual void characters(const char *text, size_t length) {}
    virtual void endElement(const std::string &name) {}
    // A handler sets this to end the parse after the current event.
    bool stop = false;
};

// Parses the bytes; false when the text is not well-formed XML (events up to the error were delivered).
bool SAXParse(const void *bytes, size_t length, SAXHandler &handler);
