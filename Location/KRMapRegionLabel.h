// KRMapRegionLabel: the name of a land region (a country, a state, a sea)
// drawn on print-project maps from its upper-case glyph outlines at an
// anchor. A label of a region too narrow for it suppresses the region text of
// the map; labels of regions not visited are drawn smaller and lighter.
// Labels are drawn on the main thread and by the background renderer: the
// outline and the region are made and dropped under the label's own lock.
#pragma once

#include "Location/BookMapServices.h"

#include <mutex>

class KRMapRegionLabel : public NSObject {
    KR_DECLARE_CLASS(KRMapRegionLabel, NSObject)
public:
    KRMapRegionLabel() = default;
    KRMapRegionLabel(int32_t identifier, const Ref<NSString> &defaultName, double latitude, double longitude,
                     int32_t drawingBehavior);
    ~KRMapRegionLabel() override;

    int32_t identifier() const { return mIdentifier; }
    Ref<NSString> defaultName() const { return mName; }
    double latitude() const { return mLatitude; }
    double longitude() const { return mLongitude; }
    double mercatorLatitude() const { return mMercLatitude; }
    double mercatorLongitude() const { return mMercLongitude; }
    int32_t drawingBehavior() const { return mDrawingBehavior; }
    bool hasRegion() const;
    void setMapRegion(BookMapRegion *region);
    // Origin (floor of longitude, floor of latitude); the size fields hold the ceilings themselves.
    NSRect bounds() const;
    void clearDrawPath();
    Ref<NSString> description() const override;

    void drawTextInContext(CGContextRef context, BookMapStyle *style, BookMapStyle *alternateStyle,
                           BookMapElement *element, CGFloat distanceScale, NSRect clipRect, CGFloat viewScale,
                           int32_t resolution);

private:
    bool fitsRegion(BookMapElement *element, CGFloat viewScale) const;
    void paint(CGContextRef context, BookMapStyle *style, BookMapStyle *alternateStyle, bool visited,
               CGFloat viewScale) const;

    int32_t mIdentifier = 0;
    Ref<NSString> mName;
    double mLatitude = 0, mMercLatitude = 0, mLongitude = 0, mMercLongitude = 0;
    int32_t mDrawingBehavior = 0;
    BookMapRegion *mMapRegion = nullptr;
    CGMutablePathRef mDrawPath = nullptr;
    NSRect mBoundingBox = NSZeroRect;
    mutable std::mutex mDataLock;
};
