// VectorMapPage: the map page "googleMap.html" of this system. It is not a
// web document: a native page that runs no script and fetches nothing. It
// understands exactly the map's page calls (as the map view writes them),
// keeps the map's centre, zoom level, size, map type and page markers,
// answers in the page's text forms, and draws the land outlines of the
// places' land-mass database in the spherical Mercator projection of
// 256-pixel tiles. Any other statement, or a call with arguments that are
// not finite numbers of the right count, answers nil and changes nothing.
//
// Page pixels count from the top left of the map's size (setMapSize).
#pragma once

#include "Location/GLocalSearch.h"

#include "platform/Graphics/CoreGraphics.h"

#include <memory>
#include <string>
#include <vector>

struct PageScriptCall;

// The land outlines the page draws: rings of (longitude, latitude) points with their bounds.
class MapOutlines {
public:
    struct Ring {
        std::vector<NSPoint> points;
        NSRect bounds{};
    };
    // The `paths` of a land-mass database; nullptr when it cannot be read.
    static std::shared_ptr<const MapOutlines> open(const std::string &path);
    // The resources' land-mass database, read once.
    static std::shared_ptr<const MapOutlines> shared();
    const std::vector<Ring> &rings() const { return mRings; }

private:
    std::vector<Ring> mRings;
};

class VectorMapPage : public ScriptPage {
public:
    static constexpr int kMinZoom = 1, kMaxZoom = 20;
    static constexpr double kMaxLatitude = 85.05112877980659;

    // Over the outlines given (none: the map shows sea only).
    explicit VectorMapPage(std::shared_ptr<const MapOutlines> outlines) : mOutlines(std::move(outlines)) {}
    Ref<NSString> stringByEvaluatingJavaScriptFromString(const Ref<NSString> &script) override;

    // A press at a page pixel: on a zoom control it zooms; else the page
    // marker within 10 pixels (nearest) becomes the clicked one.
    void pressAt(NSPoint pagePixel);
    // The map follows a drag of the pointer by these pixels (y down).
    void dragBy(double dx, double dy) { moveCentreByPixels(-dx, -dy); }
    // Draws the map into the current graphics context over a view whose
    // bounds are given (origin bottom left).
    void drawInBounds(NSRect bounds) const;

    // The projection at the current zoom: page pixel of a position and back.
    NSPoint pixelForCoordinate(double latitude, double longitude) const;
    void coordinateForPixel(NSPoint pixel, double *latitude, double *longitude) const;
    // The largest zoom level at which the box fits the map's size.
    int zoomLevelForBox(double minLatitude, double minLongitude, double maxLatitude, double maxLongitude) const;
    static double wrappedLongitude(double longitude);

    struct Marker {
        double latitude, longitude;
        std::string tooltip;
        bool red;
    };
    const std::vector<Marker> &markers() const { return mMarkers; }
    double centreLatitude() const { return mLatitude; }
    double centreLongitude() const { return mLongitude; }
    int zoom() const { return mZoom; }
    bool showsPolyline() const { return mPolyline; }
    bool showsAreaPolygon() const { return mAreaPolygon; }
    bool showsZoomControls() const { return mZoomControls; }

private:
    using Answer = Ref<NSString>;
    Answer answerQuery(const PageScriptCall &call) const;
    Answer performMove(const PageScriptCall &call);
    Answer performMarkers(const PageScriptCall &call);
    Answer performSettings(const PageScriptCall &call);
    void setCentre(double latitude, double longitude);
    void setZoom(double level);
    void moveCentreByPixels(double dx, double dy);
    void showBox(const std::vector<double> &n, bool zoom);
    double worldSize() const;
    NSRect zoomControlRect(int which) const;
    void drawOutlines(NSRect bounds) const;
    void drawMarkers(NSRect bounds) const;
    void drawZoomControls(NSRect bounds) const;

    std::shared_ptr<const MapOutlines> mOutlines;
    double mLatitude = 20, mLongitude = 0;
    int mZoom = 2;
    double mWidth = 0, mHeight = 0;
    std::string mMapType = "Normal";
    std::vector<Marker> mMarkers;
    int mClickedMarker = -1;
    bool mPolyline = false, mAreaPolygon = false, mZoomControls = false;
};
