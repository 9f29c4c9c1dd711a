// LocationMapMarker: one pin of the map overlay: a coordinate (x longitude,
// y latitude) with a radius in miles, a short label, the host's type and
// index, and the photo it stands for. The position shown (momentary) follows
// a drag before it becomes the stored one.
#pragma once

#include "platform/Foundation/Foundation.h"
#include "platform/Graphics/CoreGraphics.h"

#include <cstdint>

class Ellipsizer;
class KRPhotoInfo;
class LocationIdentifier;
class NSColor;
class NSImage;
class NSView;

class LocationMapMarker : public NSObject {
    KR_DECLARE_CLASS(LocationMapMarker, NSObject)
public:
    LocationMapMarker();
    LocationMapMarker(NSPoint location, float radius, const Ref<NSString> &label, int type, int index);
    ~LocationMapMarker() override;

    NSPoint location() const { return mLocation; }
    // Moves both the stored and the shown position.
    void setLocation(NSPoint location) { mLocation = mMomentaryLocation = location; }
    NSPoint momentaryLocation() const { return mMomentaryLocation; }
    void setMomentaryLocation(NSPoint location) { mMomentaryLocation = location; }
    float radius() const { return mRadius; }
    void setRadius(float radius) { mRadius = radius < 0 ? 0 : radius; }
    const Ref<NSString> &label() const { return mLabel; }
    int type() const { return mType; }
    void setType(int type) { mType = type; }
    int index() const { return mIndex; }
    uint32_t photoKey() const { return mPhotoKey; }
    void setPhotoKey(uint32_t key) { mPhotoKey = key; }
    bool isSelected() const { return mIsSelected; }
    void setSelected(bool selected) { mIsSelected = selected; }
    void setDrawPhoto(bool draw) { mDrawPhoto = draw; }
    bool drawsPhoto() const { return mDrawPhoto; }
    bool isInGroup() const { return mInMarkerGroup; }
    void setInGroup(bool flag) { mInMarkerGroup = flag; }

    // The place-hierarchy node the pin stands for: its tooltip is the
    // placard's text, and the library's photo of its first photo key becomes
    // the pin's photo.
    void setLocationIdentifier(const Ref<LocationIdentifier> &identifier);
    LocationIdentifier *identifier() const { return mLocationIdentifier.get(); }
    KRPhotoInfo *photoInfo() const { return mPhotoInfo; }
    // Skimming over the photo strip: the photo at the share x / width of the
    // identifier's photo keys. Nothing while the strip has no width.
    void setSkimmableImageAtPoint(float x);
    NSRect groupRect() const { return mRect; }
    void setGroupRect(NSRect rect) { mRect = rect; }

    // A search result's pin (drawn gold).
    bool isSearchMarker() const { return mIsSearchMarker; }
    void setIsSearchMarker(bool flag) { mIsSearchMarker = flag; }

    // An animated move from the starting location to the location: a delay
    // of frames, then the total frames eased in and out.
    NSPoint startingLocation() const { return mStartingLocation; }
    void setStartingLocation(NSPoint location) { mStartingLocation = location; }
    int animationFrameDelay() const { return mAnimationFrameDelay; }
    void setAnimationFrameDelay(int frames) { mAnimationFrameDelay = frames; }
    int elapsedFrames() const { return mAnimationElapsedFrames; }
    void incrementElapsedFrames() { ++mAnimationElapsedFrames; }
    int totalFrames() const { return mAnimationTotalFrames; }
    void setTotalFrames(int frames) { mAnimationTotalFrames = frames; }
    bool completedAnimation() const { return mAnimationElapsedFrames >= mAnimationTotalFrames; }
    // One frame: the delay counts down, else the momentary location moves on.
    void advanceAnimation();

    // A type 7 pin answers clicks on a circle 24 points across around the point.
    void addHotspotInContext(CGContextRef context, NSPoint point, CGFloat radius, bool includeControls) const;

    // The image the pin draws: gold for search, selected and highlighted
    // pins, the grouped red pin inside a group, else red (nil without the art).
    Ref<NSImage> icon() const;
    // The pin's image size (the image resources' when present, else the pin art's 32 by 39).
    static NSSize iconSize();
    // The map's zoom button art, one of the class's images that the first pin
    // made loads: as it sits on the map, or under the pointer (nil without the art).
    static Ref<NSImage> zoomButtonImage(bool rollover);
    // The icon's rectangle with its bottom centre on the point.
    static NSRect iconRectWithTarget(NSPoint point);
    // Lays the pin out for its pixel position: the icon 2 points lower.
    void updateMarkerRectForTargetPoint(NSPoint point);
    // The head (hit) and its top (overlap) follow the pin's rectangle.
    void setMarkerRect(NSRect rect);
    NSRect markerRect() const { return mMarkerRect; }
    NSRect hitRect() const { return mHitRect; }
    NSRect overlapRect() const { return mOverlapRect; }
    NSRect handleRect() const { return mHandleRect; }
    void setHandleRect(NSRect rect) { mHandleRect = rect; }
    NSRect placardRect() const { return mPlacardRect; }
    NSRect chevronRect() const { return mChevronRect; }
    NSRect tooltipRect() const { return mTooltipRect; }
    // The photo placard's parts; nothing in the overlay gives them a size, so
    // they stay empty unless a photo placard lays out its photo strip.
    NSRect photoRect() const { return mPhotoRect; }
    void setPhotoRect(NSRect rect) { mPhotoRect = rect; }
    NSRect magnifyRect() const { return mMagnifyRect; }
    void setDrawOverMagnify(bool flag) { mDrawOverMagnify = flag; }
    bool drawsOverMagnify() const { return mDrawOverMagnify; }
    // The pin's shadow image in the pin's rectangle.
    void drawShadow() const;
    // The hover placard with the identifier's tooltip beside or above the pin
    // in a view (nothing without a tooltip); lays out the tooltip and chevron
    // rectangles.
    void drawHoverText(NSPoint point, NSView *view, bool highlightChevron);
    Ref<NSString> description() const override;
    // The pin, and with a pixel radius its circle (and with controls the radius handle).
    void drawWithRadius(CGFloat radius, bool includeControls);
    // North first; by distance from a seed, nearer first.
    NSComparisonResult sortMarkerNorthToSouth(const LocationMapMarker *other) const;
    NSComparisonResult sortMarkerByDistanceFromSeed(const LocationMapMarker *other, const LocationMapMarker *seed) const;

private:
    NSPoint mLocation{}, mMomentaryLocation{};
    float mRadius = 0;
    Ref<NSString> mLabel;
    int mType = 0, mIndex = 0;
    uint32_t mPhotoKey = 0;
    bool mIsSelected = false, mDrawPhoto = false, mInMarkerGroup = false, mIsSearchMarker = false;
    NSPoint mStartingLocation{};
    int mAnimationFrameDelay = 0, mAnimationElapsedFrames = 0, mAnimationTotalFrames = 0;
    NSRect mMarkerRect{}, mHitRect{}, mOverlapRect{}, mHandleRect{}, mPlacardRect{}, mChevronRect{}, mTooltipRect{};
    NSRect mPhotoRect{}, mMagnifyRect{};
    bool mDrawOverMagnify = false;
    Ref<LocationIdentifier> mLocationIdentifier;
    KRPhotoInfo *mPhotoInfo = nullptr;
    Ref<Ellipsizer> mEllipsizer;
    Ref<NSDictionary> mFontAttributes, mHoverFontAttributes;
    NSRect mRect{};
};

// Text in a colour over a black shadow at alpha 0.7 a point below: the
// placard's etched text, and the offline screen's first pass.
void LocationDrawShadowedText(const Ref<NSString> &text, const Ref<NSDictionary> &attributes, NSRect rect,
                              const Ref<NSColor> &color);
