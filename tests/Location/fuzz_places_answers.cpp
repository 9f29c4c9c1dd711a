// The outside texts of the places code on arbitrary bytes: the service's JSON
// answers (hierarchy and flat dictionary), ISO 6709 position strings,
// "lat, lng" texts, the local service's request URLs, GPX, NMEA and phone-log tracks,
// Placemark XML answers, address-book vCards, the map page's statements.
#include "Location/AddressBookLookup.h"
#include "Location/GPSTrackParsers.h"
#include "Location/GoogleAddressXMLParser.h"
#include "Location/GeoType.h"
#include "Location/LocalGazetteerService.h"
#include "Location/VectorMapPage.h"
#include "Utils/PlaceGeometry.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string bytes(reinterpret_cast<const char *>(data), size);
    float lat = 0, lon = 0;
    ParseISO6709Location(bytes, &lat, &lon);
    PlaceStringToLatLng(bytes, &lat, &lon);
    static LocalGazetteerService service(nullptr);
    service.get("http://gazetteer.local" + bytes);
    makeRef<GPXParser>()->_parseXMLFromData(NSData::dataWithBytes(data, size));
    makeRef<PhoneLogParser>()->parseData(NSData::dataWithBytes(data, size));
    if (FILE *log = fmemopen(const_cast<char *>(bytes.data()), bytes.size() + 1, "r")) {
        makeRef<NMEAParser>()->_parseNMEA(log);
        std::fclose(log);
    }
    auto book = makeRef<AddressBookLookup>();
    book->loadFromVCardText(bytes, "me"_ns);
    book->addressBookLookup("a"_ns, false);
    Ref<NSString> text = NSString::stringWithBytes(data, size, NSUTF8StringEncoding);
    if (!text) return 0;
    makeRef<GoogleAddressXMLParser>()->parseXMLFromString(text);
    static VectorMapPage page(nullptr);
    page.stringByEvaluatingJavaScriptFromString(text);
    page.stringByEvaluatingJavaScriptFromString("getBounds();"_ns);
    page.stringByEvaluatingJavaScriptFromString("getPixelLocationForCoordinates(48.1, 11.5);"_ns);
    auto hierarchy = JSONParser::geoHierarchyWithJSONString(text);
    for (const id &e : *hierarchy->geoTypes()) {
        auto entity = kr_cast<GeoType>(e);
        entity->labelForLanguage("de"_ns);
        hierarchy->parentOfGeoType(entity);
        hierarchy->childrenOfGeoType(entity);
    }
    hierarchy->geoTypeOfType(16);
    hierarchy->description();
    JSONParser::flatDictionaryWithJSONString(text);
    return 0;
}
