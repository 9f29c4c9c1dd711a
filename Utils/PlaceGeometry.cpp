#include "Utils/PlaceGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double kEquatorRadius = 6378137.0;
constexpr double kEccentricity = 0.08181919092890692;
constexpr double kHalfEccentricity = 0.04090959546445346;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kMapDegreesPerRadian = 57.2957763671875;  // the float value the maps use
constexpr float kMilesPerDegreeOfLatitude = 68.9100652f;

// ln(tan(phi/2 + pi/4)) in degrees, with phi rounded to single precision.
double mapMercator(double latitude) {
    float phi = float(latitude * M_PI / 180.0);
    return std::log(std::tan(phi / 2.0 + M_PI / 4.0)) * kMapDegreesPerRadian;
}

// A run of characters of a set starting at a position: its length.
size_t runOf(const std::string &text, size_t at, const char *set) {
    size_t n = 0;
    while (at + n < text.size() && std::strchr(set, text[at + n]) && text[at + n] != '\0') ++n;
    return n;
}

// One ISO 6709 coordinate: sign, degrees (2 or 3 digits) with optional minutes
// and seconds, and a decimal fraction of the last unit up to a stop character.
bool parseCoordinate(const std::string &text, size_t &at, int degreeDigits, const char *stops, double &value) {
    if (runOf(text, at, "+-") != 1) return false;
    bool negative = text[at++] == '-';
    size_t digits = runOf(text, at, "0123456789");
    if (digits != size_t(degreeDigits) && digits != size_t(degreeDigits + 2) && digits != size_t(degreeDigits + 4))
        return false;
    auto number = [&](size_t from, size_t count) { return std::atof(text.substr(from, count).c_str()); };
    value = number(at, degreeDigits);
    double unit = 1.0;
    if (digits >= size_t(degreeDigits + 2)) value += number(at + degreeDigits, 2) / 60.0, unit = 1.0 / 60.0;
    if (digits == size_t(degreeDigits + 4)) value += number(at + degreeDigits + 2, 2) / 3600.0, unit = 1.0 / 3600.0;
    at += digits;
    size_t end = text.find_first_of(stops, at);
    if (end == std::string::npos) end = text.size();
    value += std::atof(text.substr(at, end - at).c_str()) * unit;
    at = end;
    if (negative) value = -value;
    return true;
}

}  // namespace

double MercatorYFromLatitude(double latitude) {
    latitude = std::clamp(latitude, -89.5, 89.5);
    double phi = latitude * M_PI / 180.0;
    double con = kEccentricity * std::sin(phi);
    double ts = std::tan((M_PI / 2 - phi) / 2) / std::pow((1 - con) / (1 + con), kHalfEccentricity);
    return -kEquatorRadius * std::log(ts);
}

float MercatorYFromLatitudeF(float latitude) {
    latitude = std::clamp(latitude, -89.5f, 89.5f);
    float phi = latitude * float(M_PI) / 180.0f;
    float con = float(kEccentricity) * sinf(phi);
    float ts = tanf((float(M_PI) / 2 - phi) / 2) / powf((1 - con) / (1 + con), float(kHalfEccentricity));
    return -float(kEquatorRadius) * logf(ts);
}

double MercatorXFromLongitude(double longitude) { return longitude * M_PI / 180.0 * kEquatorRadius; }

double LongitudeFromMercatorX(double easting) { return easting * 180.0 / M_PI / kEquatorRadius; }

double LatitudeFromMercatorY(double northing) {
    double t = std::exp(-northing / kEquatorRadius);
    double phi = M_PI / 2 - 2 * std::atan(t);
    double change = 1.0;
    for (int i = 0; i < 15 && std::fabs(change) > 1e-9; ++i) {
        double con = kEccentricity * std::sin(phi);
        double next = M_PI / 2 - 2 * std::atan(t * std::pow((1 - con) / (1 + con), kHalfEccentricity));
        change = next - phi;
        phi = next;
    }
    return phi * kDegreesPerRadian;
}

bool ParseISO6709Location(const std::string &text, float *latitude, float *longitude) {
    if (latitude) *latitude = 0;
    if (longitude) *longitude = 0;
    size_t at = 0;
    double lat = 0, lon = 0;
    if (!parseCoordinate(text, at, 2, "+-", lat) || !parseCoordinate(text, at, 3, "+-C/", lon)) return false;
    if (latitude) *latitude = float(lat);
    if (longitude) *longitude = float(lon);
    return true;
}

// Identical positions give a cosine a rounding step above 1; it is clamped.
double PlaceDistanceMiles(double lat1, double lng1, double lat2, double lng2) {
    const double r = M_PI / 180.0;
    double cosine = std::sin(lat1 * r) * std::sin(lat2 * r) + std::cos(lat1 * r) * std::cos(lat2 * r) * std::cos(lng1 * r - lng2 * r);
    return std::acos(std::clamp(cosine, -1.0, 1.0)) * kDegreesPerRadian * 69.09;
}

NSPoint PlaceLocationAlongLatitude(float miles, NSPoint coordinate) {
    float milesPerDegree = cosf(float(coordinate.y) * float(M_PI) / 180.0f) * 111.32f / 1.609344f;
    return NSMakePoint(float(coordinate.x) + miles / milesPerDegree, coordinate.y);
}

// At the poles the cosine is 0 (or a rounding step below it): the half-width is capped.
NSRect PlaceMapRectCenteredOnCoordinate(NSPoint coordinate, float radiusMiles) {
    float milesPerDegree = cosf(float(coordinate.y) * float(M_PI) / 180.0f) * 111.325f / 1.609344f;
    float dLat = radiusMiles / kMilesPerDegreeOfLatitude;
    float dLon = radiusMiles / milesPerDegree;
    if (!(dLon >= 0.0f && dLon <= 180.0f)) dLon = 180.0f;
    return NSMakeRect(float(coordinate.x) - dLon, float(coordinate.y) - dLat, 2 * dLon, 2 * dLat);
}

NSPoint PlaceGPSCoordinatesForPixelLocation(NSPoint pixel, NSRect mapBounds, NSRect frame) {
    double longitude = pixel.x / frame.size.width * mapBounds.size.width + mapBounds.origin.x;
    double south = mapMercator(mapBounds.origin.y), north = mapMercator(mapBounds.origin.y + mapBounds.size.height);
    double value = south + (north - south) * (pixel.y / frame.size.height);
    double latitude = 2 * std::atan(std::exp(value * M_PI / 180.0)) * kMapDegreesPerRadian - 90.0;
    return NSMakePoint(float(longitude), float(latitude));
}

NSPoint PlacePixelCoordinatesForGPSLocation(NSPoint coordinate, NSRect mapBounds, NSRect frame) {
    if (!(std::fabs(coordinate.y) <= 90) || !(std::fabs(coordinate.x) <= 180))
        return NSMakePoint(float(kNoPositionMarker), float(kNoPositionMarker));
    double south = mapMercator(mapBounds.origin.y), north = mapMercator(mapBounds.origin.y + mapBounds.size.height);
    double y = (mapMercator(coordinate.y) - south) / (north - south) * frame.size.height;
    double longitude = coordinate.x + (mapBounds.origin.x > coordinate.x ? 360.0 : 0.0);
    double x = (longitude - mapBounds.origin.x) / mapBounds.size.width * frame.size.width;
    return NSMakePoint(float(x), float(y));
}

void PlaceStringToLatLng(const std::string &text, float *latitude, float *longitude) {
    size_t comma = text.find(',');
    std::string first = text.substr(0, comma);
    std::string second = comma == std::string::npos ? std::string() : text.substr(comma + 1);
    second = second.substr(0, second.find(','));
    if (latitude) *latitude = std::strtof(first.c_str(), nullptr);
    if (longitude) *longitude = std::strtof(second.c_str(), nullptr);
}

const char *PlaceItemLabelForIndex(int index) {
    static const char *const kLabels[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"};
    return kLabels[((index % 10) + 10) % 10];
}
