// Readers of GPS track files into a track-point dictionary: time (NSDate) ->
// {"lat", "lon"}. GPX (the "trkpt" attributes, as strings), NMEA 0183 logs
// ("$GPRMC" sentences, as numbers) and the phone's property-list logs.
#pragma once

#include "Location/SAXReader.h"
#include "platform/Foundation/Foundation.h"

#include <cstdio>
#include <string>

class GPXParser : public NSObject, public SAXHandler {
    KR_DECLARE_CLASS(GPXParser, NSObject)
public:
    GPXParser() = default;
    Ref<NSMutableDictionary> parseFile(const Ref<NSString> &path);
    // Parses XML text (external entities and the network never loaded); empty when it is not XML.
    Ref<NSMutableDictionary> _parseXMLFromData(const Ref<NSData> &data);

    // Parser events.
    void startElement(const std::string &name, const Ref<NSMutableDictionary> &attributes) override;
    void characters(const char *text, size_t length) override;
    void endElement(const std::string &name) override;

private:
    Ref<NSMutableDictionary> mTrackPoints = NSMutableDictionary::dictionary();
    std::string mCurrentString;
    Ref<NSMutableDictionary> mCurrentAttributes;
    bool mInTrackPoint = false;
};

class NMEAParser : public NSObject {
    KR_DECLARE_CLASS(NMEAParser, NSObject)
public:
    NMEAParser() = default;
    static bool isNMEAFile(const Ref<NSString> &path);
    Ref<NSMutableDictionary> parseFile(const Ref<NSString> &path);
    Ref<NSMutableDictionary> _parseNMEA(FILE *file);
};

class PhoneLogParser : public NSObject {
    KR_DECLARE_CLASS(PhoneLogParser, NSObject)
public:
    PhoneLogParser() = default;
    Ref<NSMutableDictionary> parseFile(const Ref<NSString> &path);
    // The same from the log's bytes (a property list of entries).
    Ref<NSMutableDictionary> parseData(const Ref<NSData> &data);
};

// Diagnostics: prints each distinct sentence type (the first six characters of
// every token) of an open log, one a line, in byte order.
void ListNMEASentenceTypes(FILE *file, FILE *out = stdout);

// "YYYY-MM-DDTHH:MM:SSZ" in GMT; nil for any other text (fractions of a second included).
Ref<NSDate> GPSTrackDateFromText(const std::string &text);
