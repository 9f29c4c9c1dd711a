// The web-service requests of the location lookup: the reverse-geocoding and
// place-record URLs, their date text, keys and host.
#pragma once

#include "Utils/PhotoDate.h"

#include <string>

namespace LocationLookupURLs {

// The in-process gazetteer's host: the default, always reachable.
inline constexpr const char *kLocalHost = "gazetteer.local";
// The service key (32 hexadecimal digits) and the test key the service refuses (25 characters).
inline constexpr const char *kServiceKey = "6b1f0c2e9a7d4e3f8c5b2a1d0e9f8c7b";
inline constexpr const char *kTestKey = "kestro-invalid-geocodekey";
inline constexpr const char *kLanguageList = "lang_en:de:fr:ja:es:nl:it:zh:ru:no:sv:da:fi:ko:zh-tw:pl:pt:pt-br";

// "YYYYMMDD" of a photo date (days since 2000-01-01), or today's "YYMMDD" for 0.
std::string dateText(PhotoDate date);
// A host name with an optional port, nothing else: letters, digits, '-', '.', one ':port'.
bool isPlainHostName(const std::string &host);
// "http://" for the local gazetteer, "https://" for any other host; empty for a host that is not plain.
std::string serviceOrigin(const std::string &host);

// Reverse geocoding of a position given in single precision.
std::string reverseGeocodeURL(const std::string &host, float latitude, float longitude, PhotoDate date,
                              const std::string &key);
// One place record by the service's identifier and type.
std::string placeRecordURL(const std::string &host, int placeId, int type, const std::string &key);

}  // namespace LocationLookupURLs
