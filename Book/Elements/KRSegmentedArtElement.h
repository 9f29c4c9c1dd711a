// Frame art assembled from theme images: up to four corners and four edges
// around the element's rectangle. An edge is stretched along its side or
// repeated, with an optional spacer image in the gaps between repeats.
// The frame is rendered once per drawing scale into an image and reused.
#pragma once

#include "Book/Elements/KRPageElement.h"

#include <array>
#include <functional>
#include <vector>

// One image of the frame: a corner (types 0-3) or, as KRSegmentedEdge, an edge (4-7).
class KRSegmentedPart : public NSObject {
    KR_DECLARE_CLASS(KRSegmentedPart, NSObject)
public:
    enum Type { kUpperLeft = 0, kUpperRight, kLowerLeft, kLowerRight, kLeftEdge, kRightEdge, kTopEdge, kBottomEdge };

    KRSegmentedPart() = default;
    ~KRSegmentedPart() override;
    virtual void initWithPart(const KRSegmentedPart &other);
    id copyWithZone(void *zone) const override;
    virtual void encodeWithDictionary(const Ref<NSMutableDictionary> &dict) const;
    virtual void takeValuesFromDictionary(const Ref<NSDictionary> &dict);

    int32_t type() const { return mType; }
    void setType(int32_t t) { mType = t; }
    NSSize scaledSize() const { return mScaledSize; }
    void setScaledSize(NSSize s) { mScaledSize = s; }
    CGImageRef image() const { return mImage; }
    // Keeps the image (retained) in place of the one before.
    void setImage(CGImageRef image);
    Ref<NSString> imageName() const { return mImageName; }
    void setImageName(const Ref<NSString> &name) { mImageName = name; }
    CGFloat width() const { return mWidth; }
    void setWidth(CGFloat w) { mWidth = w; }
    CGFloat height() const { return mHeight; }
    void setHeight(CGFloat h) { mHeight = h; }
    bool mirrorHorizontal() const { return mMirrorHorizontal; }
    void setMirrorHorizontal(bool f) { mMirrorHorizontal = f; }
    bool mirrorVertical() const { return mMirrorVertical; }
    void setMirrorVertical(bool f) { mMirrorVertical = f; }
    CGFloat rotation() const { return mRotation; }
    void setRotation(CGFloat r) { mRotation = r; }

    // The corners that bound an edge at the start and the end of its side (nil for a corner).
    static int firstCornerForEdge(int32_t edgeType);
    static int secondCornerForEdge(int32_t edgeType);

protected:
    int32_t mType = 0;
    NSSize mScaledSize{0, 0};
    CGImageRef mImage = nullptr;
    Ref<NSString> mImageName;
    CGFloat mWidth = 0, mHeight = 0;
    bool mMirrorHorizontal = false, mMirrorVertical = false;
    CGFloat mRotation = 0;
};

class KRSegmentedEdge : public KRSegmentedPart {
    KR_DECLARE_CLASS(KRSegmentedEdge, KRSegmentedPart)
public:
    KRSegmentedEdge() = default;
    ~KRSegmentedEdge() override;
    void initWithPart(const KRSegmentedPart &other) override;
    void initWithEdge(const KRSegmentedEdge &other) { initWithPart(other); }
    id copyWithZone(void *zone) const override;
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dict) const override;
    void takeValuesFromDictionary(const Ref<NSDictionary> &dict) override;

    CGFloat scaledSpacerMinimum() const { return mScaledSpacerMinimum; }
    void setScaledSpacerMinimum(CGFloat v) { mScaledSpacerMinimum = v; }
    CGFloat scaledOffset() const { return mScaledOffset; }
    void setScaledOffset(CGFloat v) { mScaledOffset = v; }
    CGFloat scaledBeginOffset() const { return mScaledBeginOffset; }
    void setScaledBeginOffset(CGFloat v) { mScaledBeginOffset = v; }
    CGFloat scaledEndOffset() const { return mScaledEndOffset; }
    void setScaledEndOffset(CGFloat v) { mScaledEndOffset = v; }
    CGFloat imageOffset() const { return mImageOffset; }
    void setImageOffset(CGFloat v) { mImageOffset = v; }
    CGFloat edgeBeginOffset() const { return mEdgeBeginOffset; }
    void setEdgeBeginOffset(CGFloat v) { mEdgeBeginOffset = v; }
    CGFloat edgeEndOffset() const { return mEdgeEndOffset; }
    void setEdgeEndOffset(CGFloat v) { mEdgeEndOffset = v; }
    CGImageRef spacerImage() const { return mSpacerImage; }
    void setSpacerImage(CGImageRef image);
    Ref<NSString> spacerImageName() const { return mSpacerImageName; }
    void setSpacerImageName(const Ref<NSString> &name) { mSpacerImageName = name; }
    CGFloat spacerMinimum() const { return mSpacerMinimum; }
    // A negative minimum reads as 0.
    void setSpacerMinimum(CGFloat v) { mSpacerMinimum = v > 0 ? v : 0; }
    bool tile() const { return mTile; }
    void setTile(bool f) { mTile = f; }

private:
    CGFloat mScaledSpacerMinimum = 0, mScaledOffset = 0, mScaledBeginOffset = 0, mScaledEndOffset = 0;
    CGFloat mImageOffset = 0, mEdgeBeginOffset = 0, mEdgeEndOffset = 0;
    CGImageRef mSpacerImage = nullptr;
    Ref<NSString> mSpacerImageName;
    CGFloat mSpacerMinimum = 0;
    bool mTile = false;
};

// The gaps before each repeat of a tiled edge: `available` pixels of side,
// repeats `length` long at least `minimum` apart; whole pixels that add up
// to what the repeats leave over (n + 1 gaps for n repeats that fit).
std::vector<CGFloat> KRSegmentedTileGaps(CGFloat available, CGFloat length, CGFloat minimum, bool withSpacer);

class KRSegmentedArtElement : public KRPageElement {
    KR_DECLARE_CLASS(KRSegmentedArtElement, KRPageElement)
public:
    KRSegmentedArtElement() = default;
    ~KRSegmentedArtElement() override;

    void initWithDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) override;
    void takeValuesFromDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) override;
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dict) const override;
    void initWithElement(const KRPageElement &other) override;
    id copyWithZone(void *zone) const override;
    Ref<NSString> description() const override;
    bool isSegmentedElement() const override { return true; }

    // Parts by type (0-7); nil when the frame has none there.
    KRSegmentedPart *part(int type) const { return type >= 0 && type < 8 ? mParts[size_t(type)].get() : nullptr; }
    KRSegmentedEdge *edge(int type) const;
    void setPart(int type, const Ref<KRSegmentedPart> &part);
    KRSegmentedPart *upperLeftCorner() const { return part(KRSegmentedPart::kUpperLeft); }
    KRSegmentedPart *upperRightCorner() const { return part(KRSegmentedPart::kUpperRight); }
    KRSegmentedPart *lowerLeftCorner() const { return part(KRSegmentedPart::kLowerLeft); }
    KRSegmentedPart *lowerRightCorner() const { return part(KRSegmentedPart::kLowerRight); }
    KRSegmentedEdge *leftEdge() const { return edge(KRSegmentedPart::kLeftEdge); }
    KRSegmentedEdge *rightEdge() const { return edge(KRSegmentedPart::kRightEdge); }
    KRSegmentedEdge *topEdge() const { return edge(KRSegmentedPart::kTopEdge); }
    KRSegmentedEdge *bottomEdge() const { return edge(KRSegmentedPart::kBottomEdge); }
    void setUpperLeftCorner(const Ref<KRSegmentedPart> &p) { setPart(KRSegmentedPart::kUpperLeft, p); }
    void setUpperRightCorner(const Ref<KRSegmentedPart> &p) { setPart(KRSegmentedPart::kUpperRight, p); }
    void setLowerLeftCorner(const Ref<KRSegmentedPart> &p) { setPart(KRSegmentedPart::kLowerLeft, p); }
    void setLowerRightCorner(const Ref<KRSegmentedPart> &p) { setPart(KRSegmentedPart::kLowerRight, p); }
    void setLeftEdge(const Ref<KRSegmentedPart> &p) { setPart(KRSegmentedPart::kLeftEdge, p); }
    void setRightEdge(const Ref<KRSegmentedPart> &p) { setPart(KRSegmentedPart::kRightEdge, p); }
    void setTopEdge(const Ref<KRSegmentedPart> &p) { setPart(KRSegmentedPart::kTopEdge, p); }
    void setBottomEdge(const Ref<KRSegmentedPart> &p) { setPart(KRSegmentedPart::kBottomEdge, p); }
    bool fillElementFirst() const { return mFillElementFirst; }
    void setFillElementFirst(bool f) { mFillElementFirst = f; }
    bool reverseEdgeOrder() const { return mReverseEdgeOrder; }
    void setReverseEdgeOrder(bool f) { mReverseEdgeOrder = f; }
    CGImageRef compositedImage() const { return mCompositedImage; }
    CGFloat compositedImageScale() const { return mCompositedImageScale; }

    void _ensureComponentsAreLoadedAtScale(CGFloat scale);
    // The drawing rectangle's size at a scale with each of its four values rounded down.
    NSSize _drawingSize(CGFloat scale) const;
    void _updateCompositedImageWithAlpha(CGFloat alpha, CGFloat scale, int resolution);

    void fillPageContext(CGContextRef context, const id &view, NSPoint point, CGFloat alpha, CGFloat scale,
                         bool drawSelection, int resolution) override;
    void fillElementContext(CGContextRef context, CGFloat alpha, CGFloat scale, int resolution) override;
    // The fill of this kind: the base fill under the whole frame with
    // fillElementFirst, else only inside the edges (one pixel beyond them).
    void _drawFillInContext(CGContextRef context, NSPoint frameOrigin, CGFloat scale, int resolution);
    void drawFillInContext(CGContextRef context, NSPoint point, CGFloat scale, CGFloat alpha, int resolution) override {
        _drawFillInContext(context, point, scale, resolution);
    }
    void drawSelectionInContext(CGContextRef context, NSPoint point, CGFloat scale) const override;
    void clearElementCache(bool all) override;
    void unloadCachedObjects() override;
    void adjustToHorizontalScale(CGFloat h, CGFloat v) override;
    // Appends the edges' missing images and ill-fitting spacers; true when there were none.
    bool validate(const id &problems) override;

    // Draws one edge into a frame of size (W, H) at `origin` (the clip is the caller's).
    void _drawEdge(KRSegmentedEdge *edge, CGContextRef context, NSPoint origin, CGFloat scale);

private:
    void drawFrame(CGContextRef context, NSPoint point, CGFloat alpha, CGFloat scale, int resolution,
                   const std::function<void()> &drawBase);
    void drawCorner(KRSegmentedPart *corner, CGContextRef context, NSPoint origin, NSSize frame);
    void clipEdge(KRSegmentedEdge *edge, CGContextRef context, NSPoint origin, NSSize frame);
    void releaseFrame();

    bool mReverseEdgeOrder = false, mFillElementFirst = false;
    CGImageRef mCompositedImage = nullptr;
    CGFloat mCompositedImageScale = 0;
    std::array<Ref<KRSegmentedPart>, 8> mParts;
};
