#include "Location/GoogleAddressXMLParser.h"

#include "Utils/PlaceGeometry.h"

KR_DEFINE_CLASS(GoogleAddressXMLParser, NSObject)
KR_METHODS(GoogleAddressXMLParser) {}

namespace {

constexpr const char *kTextKeys[] = {"CountryNameCode", "AdministrativeAreaName", "SubAdministrativeAreaName",
                                     "LocalityName", "ThoroughfareName", "PostalCodeNumber"};

Ref<NSMutableDictionary> newAddress() {
    auto address = NSMutableDictionary::dictionary();
    for (const char *key : kTextKeys) address->setObject(NSString::string(), NSString::stringWithUTF8String(key));
    for (const char *key : {"latitude", "longitude", "Accuracy"})
        address->setObject(NSString::string(), NSString::stringWithUTF8String(key));
    return address;
}

bool endsWith(const std::string &text, const std::string &tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

Ref<NSMutableArray> GoogleAddressXMLParser::parseXMLFromString(const Ref<NSString> &text) {
    m_places = nullptr;
    m_currentPlaceDictionary = nullptr;
    m_currentString.clear();
    stop = false;
    if (!text) return nullptr;
    std::string bytes = text->UTF8String();
    SAXParse(bytes.data(), bytes.size(), *this);  // a malformed answer keeps what was read before the error
    return m_places;
}

void GoogleAddressXMLParser::startElement(const std::string &name, const Ref<NSMutableDictionary> &attributes) {
    if (name == "Placemark") {
        if (!m_places) m_places = NSMutableArray::array();
        m_currentPlaceDictionary = newAddress();
        m_places->addObject(m_currentPlaceDictionary);
    } else if (name == "AddressDetails" && m_currentPlaceDictionary) {
        auto accuracy = kr_cast<NSString>(attributes->objectForKey("Accuracy"_ns));
        m_currentPlaceDictionary->setObject(NSNumber::numberWithInt(accuracy ? accuracy->intValue() : 0), "Accuracy"_ns);
    }
}

void GoogleAddressXMLParser::characters(const char *text, size_t length) { m_currentString.append(text, length); }

void GoogleAddressXMLParser::endElement(const std::string &name) {
    std::string text;
    text.swap(m_currentString);
    if (name == "code") {
        if (!endsWith(text, "200")) stop = true;  // the geocoder's status: anything else ends the answer
        return;
    }
    if (!m_currentPlaceDictionary || text.empty()) return;
    if (name == "Address") {
        m_currentPlaceDictionary->setObject(NSString::stringWithUTF8String(text.substr(0, text.find(", "))), "Person"_ns);
    } else if (name == "coordinates") {
        float first = 0, second = 0;
        PlaceStringToLatLng(text, &first, &second);
        m_currentPlaceDictionary->setObject(NSNumber::numberWithFloat(first), "longitude"_ns);
        m_currentPlaceDictionary->setObject(NSNumber::numberWithFloat(second), "latitude"_ns);
    } else {
        for (const char *key : kTextKeys)
            if (name == key) m_currentPlaceDictionary->setObject(NSString::stringWithUTF8String(text), NSString::stringWithUTF8String(key));
    }
}

Ref<NSMutableArray> GoogleAddressXMLParser::parseXMLFromURL(const Ref<NSString> &url, GeocodeTransport *transport,
                                                            size_t maxBytes) {
    if (!url || !transport) return nullptr;
    GeocodeResponse response = transport->get(url->UTF8String());
    if (response.status != 200 || response.body.size() > maxBytes) return nullptr;
    return parseXMLFromString(NSString::stringWithUTF8String(response.body));
}
