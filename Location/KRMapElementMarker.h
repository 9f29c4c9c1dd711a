// KRMapElementMarker: one place pin of a print-project map: a named
// coordinate drawn as a round pin with its name's outline beside it. The
// label takes one side of the pin (0 right, 2 below, 4 left, 6 above, y up),
// moves away from the connector lines unless the user chose the side, and
// steps round the pin past the labels drawn before it in the same pass.
#pragma once

#include "Location/BookMapServices.h"
#include "platform/Foundation/NSDictionary.h"

#include "Utils/PlaceGeometry.h"

class KRMapElementMarker : public NSObject {
    KR_DECLARE_CLASS(KRMapElementMarker, NSObject)
public:
    KRMapElementMarker() = default;
    KRMapElementMarker(const Ref<NSString> &name, double latitude, double longitude, int32_t order);
    ~KRMapElementMarker() override;
    // A marker without a position yet, placed last.
    static Ref<KRMapElementMarker> placeholderWithName(const Ref<NSString> &name);
    static Ref<KRMapElementMarker> markerWithDictionary(const Ref<NSDictionary> &dictionary);

    // The stored form: "Longitude", "Latitude", "Name", "Hidden", "Placeholder",
    // "LabelPosition", "UserDefinedPosition".
    void takeValuesFromDictionary(const Ref<NSDictionary> &dictionary);
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary) const;

    Ref<NSString> name() const { return mName; }
    void setName(const Ref<NSString> &name);
    int32_t order() const { return mOrder; }
    double longitude() const { return mLongitude; }
    void setLongitude(double longitude);
    double latitude() const { return mLatitude; }
    void setLatitude(double latitude);
    // The longitude moved by 360 degrees for maps across the 180th meridian, else the longitude.
    double transposedLongitude() const { return mTransposedLongitude != 0 ? mTransposedLongitude : mLongitude; }
    void setTransposedLongitude(double longitude) { mTransposedLongitude = longitude; }
    bool hidden() const { return mHidden; }
    void setHidden(bool hidden) { mHidden = hidden; }
    bool isPlaceholder() const { return mIsPlaceholder; }
    void setIsPlaceholder(bool placeholder) { mIsPlaceholder = placeholder; }
    void setIsSelected(bool selected) { mIsSelected = selected; }
    int32_t labelPosition() const { return mLabelPosition; }
    void setLabelPosition(int32_t position) { mLabelPosition = position; }
    bool labelPositionIsUserDefined() const { return mLabelPositionIsUserDefined; }
    Ref<NSFont> font() const { return mFont; }
    void setFont(const Ref<NSFont> &font);
    NSRect hitRect() const { return mHitRect; }
    CGFloat hitScale() const { return mHitScale; }
    void setHitRect(NSRect rect, CGFloat scale);
    NSRect drawingRect() const { return mDrawingRect; }
    NSRect _drawnTextBounds() const { return m_drawnTextBounds; }

    // Marks the side as the user's and steps it 0 -> 2 -> 4 -> 6 -> 0.
    void incrementLabelPosition();
    // The directions (1, 3, 5, 7) the connector line arrives from and leaves in.
    void setLineInPosition(int32_t position);
    void setLineOutPosition(int32_t position);
    // -1, 0, 1 by order.
    NSComparisonResult sort(const KRMapElementMarker *other) const;

    void drawInContext(CGContextRef context, BookMapStyle *style, BookMapElement *element, CGFloat distanceScale,
                       CGFloat viewScale, NSPoint translation, int32_t resolution);
    // The label's rectangle for a pin at (x, y), in whole numbers.
    NSRect _textBoundsForX(CGFloat x, CGFloat y, BookMapStyle *style, CGFloat scale) const;

private:
    void dropDrawPath();
    void adjustLabelPosition();
    void drawPin(CGContextRef context, BookMapStyle *style, NSRect pin, CGFloat viewScale) const;
    NSRect placeLabel(BookMapElement *element, BookMapStyle *style, CGFloat x, CGFloat y, CGFloat viewScale);
    void paintLabel(CGContextRef context, BookMapStyle *style, NSRect label, CGFloat viewScale) const;

    double mLongitude = kNoPositionMarker, mLatitude = kNoPositionMarker;
    double mTransposedLongitude = 0;
    Ref<NSString> mName;
    bool mHidden = false;
    bool mIsPlaceholder = false;
    int32_t mOrder = 0;
    int32_t mLabelPosition = 0;
    bool mLabelPositionIsUserDefined = false;
    int32_t mLineInPosition = 0, mLineOutPosition = 0;
    NSRect mHitRect = NSZeroRect;
    CGFloat mHitScale = 0;
    bool mIsSelected = false;
    NSRect mDrawingRect = NSZeroRect;
    Ref<NSFont> mFont;
    CGMutablePathRef mDrawPath = nullptr;
    NSRect m_drawnTextBounds = NSZeroRect;
};
