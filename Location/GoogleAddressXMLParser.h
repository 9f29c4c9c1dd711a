// GoogleAddressXMLParser: reads the geocoder's XML address answers (one
// "Placemark" per place) into address dictionaries.
#pragma once

#include "Location/GeocodeTransport.h"
#include "Location/SAXReader.h"

class GoogleAddressXMLParser : public NSObject, public SAXHandler {
    KR_DECLARE_CLASS(GoogleAddressXMLParser, NSObject)
public:
    GoogleAddressXMLParser() = default;
    // The address dictionaries in document order; nil when there was no "Placemark".
    Ref<NSMutableArray> parseXMLFromString(const Ref<NSString> &text);
    // The same for the document the transport fetches from the URL; nil for
    // a failed fetch or an answer longer than maxBytes.
    Ref<NSMutableArray> parseXMLFromURL(const Ref<NSString> &url, GeocodeTransport *transport, size_t maxBytes);
    int result() const { return m_result; }

    void startElement(const std::string &name, const Ref<NSMutableDictionary> &attributes) override;
    void characters(const char *text, size_t length) override;
    void endElement(const std::string &name) override;

private:
    Ref<NSMutableArray> m_places;
    Ref<NSMutableDictionary> m_currentPlaceDictionary;
    std::string m_currentString;
    int m_result = 0;
};
