#include "Location/GPSTrackParsers.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

KR_DEFINE_CLASS(GPXParser, NSObject)
KR_METHODS(GPXParser) {}
KR_DEFINE_CLASS(NMEAParser, NSObject)
KR_METHODS(NMEAParser) {}
KR_DEFINE_CLASS(PhoneLogParser, NSObject)
KR_METHODS(PhoneLogParser) {}

namespace {

const NSStringConstant kLat{"lat"}, kLon{"lon"};

bool digits(const std::string &text, size_t at, size_t count) {
    if (text.size() < at + count) return false;
    for (size_t i = at; i < at + count; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

int number(const std::string &text, size_t at, size_t count) { return std::stoi(text.substr(at, count)); }

// NMEA degrees: ddmm.mmmm (or dddmm.mmmm) to degrees.
double nmeaDegrees(double value) {
    double whole = std::floor(value / 100);
    return whole + (value - 100 * whole) / 60;
}

std::vector<std::string> fields(const std::string &sentence) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        size_t comma = sentence.find(',', start);
        out.push_back(sentence.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return out;
        start = comma + 1;
    }
}

// One "$GPRMC" sentence: a valid fix with time and date, else nothing.
void addRMC(const std::string &sentence, const Ref<NSMutableDictionary> &points) {
    std::vector<std::string> f = fields(sentence);  // f[0] is "$GPRMC"
    auto field = [&](size_t i) { return i < f.size() ? f[i] : std::string(); };
    if (field(2) != "A" || field(1).size() < 6 || field(9).size() < 6) return;
    const std::string &time = f[1], &date = f[9];
    Ref<NSDate> when = GPSTrackDateFromText("20" + date.substr(4, 2) + "-" + date.substr(2, 2) + "-" + date.substr(0, 2) +
                                            "T" + time.substr(0, 2) + ":" + time.substr(2, 2) + ":" + time.substr(4, 2) + "Z");
    if (!when) return;
    double lat = nmeaDegrees(std::atof(field(3).c_str())), lon = nmeaDegrees(std::atof(field(5).c_str()));
    if (field(4) == "S") lat = -lat;
    if (field(6) == "W") lon = -lon;
    auto point = NSMutableDictionary::dictionary();
    point->setObject(NSNumber::numberWithDouble(lat), kLat);
    point->setObject(NSNumber::numberWithDouble(lon), kLon);
    points->setObject(point, when);
}

// Whitespace-separated tokens of at most 100 characters, as the logs are read.
template <class Each>
void eachToken(FILE *file, Each each) {
    char token[101];
    while (std::fscanf(file, "%100s", token) == 1)
        if (!each(std::string(token))) return;
}

}  // namespace

Ref<NSDate> GPSTrackDateFromText(const std::string &text) {
    if (text.size() != 20 || !digits(text, 0, 4) || text[4] != '-' || !digits(text, 5, 2) || text[7] != '-' ||
        !digits(text, 8, 2) || text[10] != 'T' || !digits(text, 11, 2) || text[13] != ':' || !digits(text, 14, 2) ||
        text[16] != ':' || !digits(text, 17, 2) || text[19] != 'Z')
        return nullptr;
    std::tm t{};
    t.tm_year = number(text, 0, 4) - 1900, t.tm_mon = number(text, 5, 2) - 1, t.tm_mday = number(text, 8, 2);
    t.tm_hour = number(text, 11, 2), t.tm_min = number(text, 14, 2), t.tm_sec = number(text, 17, 2);
    if (t.tm_mon > 11 || t.tm_mday < 1 || t.tm_mday > 31 || t.tm_hour > 23 || t.tm_min > 59 || t.tm_sec > 60) return nullptr;
    return NSDate::dateWithTimeIntervalSince1970(double(timegm(&t)));
}

Ref<NSMutableDictionary> GPXParser::parseFile(const Ref<NSString> &path) {
    return _parseXMLFromData(path ? NSData::dataWithContentsOfFile(path) : nullptr);
}

Ref<NSMutableDictionary> GPXParser::_parseXMLFromData(const Ref<NSData> &data) {
    mTrackPoints = NSMutableDictionary::dictionary();
    mCurrentAttributes = nullptr;
    mInTrackPoint = false;
    if (data && !SAXParse(data->bytes(), data->length(), *this)) NSLog("Parse Error"_ns);
    return mTrackPoints;
}

void GPXParser::startElement(const std::string &name, const Ref<NSMutableDictionary> &attributes) {
    mCurrentString.clear();
    if (name == "trkpt") mCurrentAttributes = attributes, mInTrackPoint = true;
}

void GPXParser::characters(const char *text, size_t length) { mCurrentString.append(text, length); }

// Only a time inside a trkpt dates that trkpt's position.
void GPXParser::endElement(const std::string &name) {
    if (name == "trkpt") mInTrackPoint = false;
    if (name == "time" && mInTrackPoint && mCurrentAttributes)
        if (Ref<NSDate> when = GPSTrackDateFromText(mCurrentString)) mTrackPoints->setObject(mCurrentAttributes, when);
    mCurrentString.clear();
}

bool NMEAParser::isNMEAFile(const Ref<NSString> &path) {
    FILE *file = path ? std::fopen(path->fileSystemRepresentation().c_str(), "r") : nullptr;
    if (!file) return false;
    bool found = false;
    eachToken(file, [&](const std::string &token) { return !(found = token.rfind("$GP", 0) == 0); });
    std::fclose(file);
    return found;
}

Ref<NSMutableDictionary> NMEAParser::parseFile(const Ref<NSString> &path) {
    FILE *file = path ? std::fopen(path->fileSystemRepresentation().c_str(), "r") : nullptr;
    if (!file) return NSMutableDictionary::dictionary();
    Ref<NSMutableDictionary> points = _parseNMEA(file);
    std::fclose(file);
    return points;
}

void ListNMEASentenceTypes(FILE *file, FILE *out) {
    if (!file || !out) return;
    std::set<std::string> types;
    eachToken(file, [&](const std::string &token) { return types.insert(token.substr(0, 6)), true; });
    for (const std::string &type : types) std::fprintf(out, "%s\n", type.c_str());
}

Ref<NSMutableDictionary> NMEAParser::_parseNMEA(FILE *file) {
    auto points = NSMutableDictionary::dictionary();
    eachToken(file, [&](const std::string &token) {
        if (token.rfind("$GPRMC", 0) == 0) addRMC(token, points);
        return true;
    });
    return points;
}

// Elements without a date, or whose position is not two numbers, are skipped.
Ref<NSMutableDictionary> PhoneLogParser::parseFile(const Ref<NSString> &path) {
    return parseData(path ? NSData::dataWithContentsOfFile(path) : nullptr);
}

Ref<NSMutableDictionary> PhoneLogParser::parseData(const Ref<NSData> &data) {
    auto points = NSMutableDictionary::dictionary();
    auto log = data ? kr_cast<NSArray>(NSPropertyListSerialization::propertyListFromData(data, NSPropertyListImmutable))
                    : nullptr;
    if (!log) return points;
    for (const id &element : *log) {
        auto entry = kr_cast<NSDictionary>(element);
        if (!entry) continue;
        auto when = kr_cast<NSDate>(entry->objectForKey("timestamp"_ns));
        auto lat = kr_cast<NSNumber>(entry->objectForKey("latitude"_ns));
        auto lon = kr_cast<NSNumber>(entry->objectForKey("longitude"_ns));
        if (!when || !lat || !lon) continue;
        auto point = NSMutableDictionary::dictionary();
        point->setObject(lat, kLat);
        point->setObject(lon, kLon);
        points->setObject(point, when);
    }
    return points;
}
