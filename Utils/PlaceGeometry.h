// Place geometry: Mercator projection, great-circle distances in miles,
// areas and offsets in degrees around a position, map pixels and
// coordinates, and position strings (a "lat, lng" text and ISO 6709).
#pragma once

#include "platform/Foundation/NSGeometry.h"

#include <string>

// The no-position marker: the largest single-precision value.
inline constexpr double kNoPositionMarker = 3.4028234663852886e38;

double MercatorYFromLatitude(double latitude);
float MercatorYFromLatitudeF(float latitude);
double MercatorXFromLongitude(double longitude);
double LongitudeFromMercatorX(double easting);
double LatitudeFromMercatorY(double northing);

// ISO 6709 position ("+40.7500-073.9833/"); the outputs are 0 unless it reads.
bool ParseISO6709Location(const std::string &text, float *latitude, float *longitude);

// |latitude| <= 90 and |longitude| <= 180; NaN and the marker fail.
inline bool PlaceIsValidPosition(double latitude, double longitude) {
    return latitude >= -90 && latitude <= 90 && longitude >= -180 && longitude <= 180;
}

// Great-circle distance in miles (degrees of arc times 69.09).
double PlaceDistanceMiles(double lat1, double lng1, double lat2, double lng2);
// The point that many miles east along the point's latitude (x longitude, y latitude).
NSPoint PlaceLocationAlongLatitude(float miles, NSPoint coordinate);
// The rectangle in degrees around a point; its half-width is at most 180 degrees.
NSRect PlaceMapRectCenteredOnCoordinate(NSPoint coordinate, float radiusMiles);
// Map pixels of a view showing the bounds (x west, y south, in degrees) in a frame.
NSPoint PlaceGPSCoordinatesForPixelLocation(NSPoint pixel, NSRect mapBounds, NSRect frame);
NSPoint PlacePixelCoordinatesForGPSLocation(NSPoint coordinate, NSRect mapBounds, NSRect frame);
// "lat, lng": the float values of the text before the first comma and after it.
void PlaceStringToLatLng(const std::string &text, float *latitude, float *longitude);
// Marker letters "A" to "J" by index modulo 10.
const char *PlaceItemLabelForIndex(int index);
