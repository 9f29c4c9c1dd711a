// The base of everything that stands on a print page: its record, its
// dictionary form, copying, masters and linked elements, and its geometry.
#pragma once

#include "Book/Elements/KRPageElementPage.h"

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSSet.h"
#include "platform/Graphics/CGGeometry.h"
#include "platform/Graphics/NSBezierPath.h"

#include <optional>
#include "platform/Graphics/NSColor.h"

#include <array>
#include <vector>

class NSImage;
class NSPasteboard;
class NSView;

struct KRPoint3 {
    CGFloat x = 0, y = 0, z = 0;
};

// Alignment guides a page view asks an element to snap to; 0 is no guide.
struct KRPageElementEdges {
    CGFloat left = 0, right = 0, top = 0, bottom = 0;
};

struct KRPageElementCorners {
    NSPoint upperLeft, upperRight, lowerLeft, lowerRight;
    CGFloat upperLeftRadius, upperLeftConvexRadius;
    CGFloat upperRightRadius, upperRightConvexRadius;
    CGFloat lowerLeftRadius, lowerLeftConvexRadius;
    CGFloat lowerRightRadius, lowerRightConvexRadius;
    bool isShaped;
};

class KRPageGuideElement;
class KRPageElement : public NSObject {
    KR_DECLARE_CLASS(KRPageElement, NSObject)
public:
    KRPageElement();
    ~KRPageElement() override;

    // ---- Factory and blend mode names
    // The element a stored dictionary names under "Class" (only page element
    // kinds), or nil when the dictionary is empty, names no kind or is malformed.
    static Ref<KRPageElement> loadElementFromDict(const Ref<NSDictionary> &dict, KRPageElementPage *page,
                                                  const Ref<NSString> &fromTemplate,
                                                  const Ref<NSString> &errorContext);
    static int blendModeForString(const Ref<NSString> &name);
    static Ref<NSString> stringForBlendMode(int mode);

    // ---- Construction and coding (kinds override and call the base first)
    virtual void initWithDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page);
    virtual void takeValuesFromDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page);
    virtual void encodeWithDictionary(const Ref<NSMutableDictionary> &dict) const;
    virtual void initWithElement(const KRPageElement &other);
    id copyWithZone(void *zone) const override;
    Ref<KRPageElement> copyElement() const;
    bool shouldEncodeAllAttributes() const;
    virtual void addReferencedAssetsToSet(const Ref<NSMutableSet> &assets) const;
    void prepareForDealloc();

    // ---- Masters and linked elements
    Ref<NSDictionary> applyMasterElement(const Ref<NSString> &master, const Ref<NSDictionary> &dict,
                                         KRPageElementPage *page);
    virtual void setParent(KRPageElementPage *page);
    // Two steps: with false only the linked elements drawn behind their source
    // join the page, the others wait until the call with true.
    void setParent(KRPageElementPage *page, bool addDeferredLinkedElements);
    virtual void applyVariant();
    virtual bool applyVariantForBackground(const Ref<NSString> &background);
    virtual void adjustToHorizontalScale(CGFloat h, CGFloat v);
    void adjustGradientToHorizontalScale(CGFloat h, CGFloat v);
    virtual void adjustVariantToHorizontalScale(CGFloat h, CGFloat v);
    // The photo slot: the base has none; kinds that show a photo answer.
    virtual bool hasEmptyHole() const { return false; }
    virtual bool canCreateHole() const { return false; }
    virtual void createHole() {}
    virtual void fillHole(const id & /*photo*/) {}
    virtual id photoInfo() const { return nullptr; }
    virtual KRPageElement *holeElement();
    KRPageElementPage *parent() const;
    KRPageElement *sourceElement();
    void setSourceElement(KRPageElement *source) { mSourceElement = source; }
    bool isLinkedElement() const { return mSourceElement != nullptr; }
    void copyLinkedElementsFrom(const KRPageElement &other);
    void updateLinkedElements();
    const std::vector<Ref<KRPageElement>> &linkedElements() const { return mLinkedElements; }
    void _scaleAttributesIfNeeded();

    // ---- Kind tests and hooks
    virtual bool isImageElement() const { return false; }
    virtual bool isCompoundElement() const { return false; }
    virtual bool isSegmentedElement() const { return false; }
    virtual bool isArtElement() const { return false; }
    virtual bool isMapElement() const { return false; }
    virtual bool isDrawingElement() const { return false; }
    virtual bool isVectorElement() const { return false; }
    virtual bool isTextElement() const { return false; }
    virtual bool isCalendarElement() const { return false; }
    virtual bool isCalendarCellElement() const { return false; }
    virtual bool isContainerElement() const { return false; }
    virtual bool isGuideElement() const { return false; }
    virtual bool isGroupElement() const { return false; }
    virtual bool isGridElement() const { return false; }
    virtual bool isCellElement() const { return false; }
    virtual bool elementIsBranding() const { return false; }
    // The photo slot of a compound element whose inset rect this element takes.
    virtual KRPageElement *primaryElement() const { return nullptr; }
    virtual KRPageElement *containedElementAtPoint(NSPoint, bool /*deep*/) { return this; }
    virtual std::vector<KRPageElement *> embeddedTextElements() const { return {}; }
    // Calendar elements fill their day cells with the project's events; others have none.
    virtual void populateCellsWithEventData() {}
    // Calendar elements keep their drawing as PDF for printing; others have none.
    virtual void cachePDFData() {}
    virtual void clearElementCache(bool /*all*/) {}
    virtual void unloadCachedObjects() {}
    virtual bool validate(const id & /*context*/) { return true; }
    // Photo elements: the picture was drawn at the resolution asked for; the
    // element gets ready for panning and zooming.
    virtual bool drewCorrectResolution() const { return true; }
    virtual void preparePanZoom() {}
    virtual bool drawsHighlightBorder() const { return false; }
    virtual bool drawSelectionBehindElement() const { return true; }
    virtual bool animationRequiresAlpha() const { return true; }
    virtual CGFloat reflectionHeightFactor() const { return 0.45f; }
    virtual CGFloat imageAspectRatio() const { return frameAspectRatio(); }

    // ---- Warnings and dragging
    // The shared badges from the application's image resources "lq" and
    // "redWarning" (null when missing; the size is then (0, 0)).
    static CGImageRef lowQualityBadge();
    static CGImageRef clippedTextBadge();
    static NSSize lowQualityBadgeSize();
    static Ref<NSString> lowResToolTip();
    static Ref<NSString> textWarningToolTip();
    // Only for views inside a book view: replaces the element's warning tool
    // tip (none while tool tips are turned off); removes it.
    void setWarningToolTipRect(NSRect rect, NSView *view, const Ref<NSString> &warning);
    void clearWarningToolTipFromView(NSView *view);
    // Where a badge goes for a rectangle in context units, in view coordinates:
    // the upper-right corner of the rectangle inset by 8, or inside a book
    // view the first corner (upper right, upper left, lower left, lower
    // right) where this element is the topmost one; centred when none is.
    NSRect badgeRectForRect(NSRect rect, CGContextRef context, NSView *view, CGFloat scale);
    // Context coordinates through the context's transform, then from window coordinates into the view.
    NSPoint badgePointFromCGPoint(NSPoint point, CGContextRef context, NSView *view) const;
    NSRect rectFromCGRect(NSRect rect, CGContextRef context, NSView *view) const;
    NSInteger warningToolTipTag() const { return mWarningToolTipTag; }
    // A list of the element's one dictionary as a plain-text property list.
    virtual void fillPasteboard(NSPasteboard *pasteboard) const;
    // The element drawn at 0.75 opacity to fill the width of `size`.
    virtual Ref<NSImage> draggingImage(NSSize size);

    // ---- Ordering
    NSComparisonResult layerOrderComparison(const KRPageElement &other) const;
    NSComparisonResult xPositionComparison(const KRPageElement &other) const;
    NSComparisonResult yPositionComparison(const KRPageElement &other) const;

    // ---- Record accessors
    Ref<NSString> elementName() const;
    void setElementName(const Ref<NSString> &name) { mElementName = name; }
    Ref<NSString> sourceElementName() const;
    void setSourceElementName(const Ref<NSString> &name) { mSourceElementName = name; }
    Ref<NSString> iconPath() const { return mIconPath; }
    Ref<NSString> orientation();
    void setOrientation(const Ref<NSString> &o) { mOrientation = o; }
    Ref<NSDictionary> variant() const { return mVariant; }
    void setVariant(const Ref<NSDictionary> &v) { mVariant = v; }
    Ref<NSMutableDictionary> backgroundVariants() const { return mBackgroundVariants; }
    KRPageElement *enclosingElement() const { return mEnclosingElement; }
    void setEnclosingElement(KRPageElement *element);

    CGFloat alpha() const;
    virtual void setAlpha(CGFloat alpha);
    CGFloat animationStartAlpha() const;
    CGFloat animationStartRotation() const;
    KRPoint3 animationStartLocation() const;
    NSSize animationStartSize() const { return mAnimationStartSize; }
    float animationStartTime() const { return mAnimationStart; }
    float animationDuration() const { return mAnimationDuration; }
    Ref<NSArray> animationEffects() const { return mAnimationEffects; }
    bool isAnimated() const;
    int layer() const { return mLayer; }
    void setLayer(int layer) { mLayer = layer; }
    int blendMode() const { return mBlendMode; }
    void setBlendMode(int mode) { mBlendMode = mode; }
    CGFloat scale() const { return mScale; }

    bool isSelected() const { return mSelected; }
    void setSelected(bool selected);
    virtual bool isLocked() const;
    void setLocked(bool locked);
    bool isBackgroundElement() const;
    void setIsBackgroundElement(bool flag);
    bool shouldResizeToBackground() const;
    void setResizeToBackground(bool flag);
    virtual bool fitToSize() const { return mFitToSize; }
    virtual void setFitToSize(bool flag);
    virtual bool flipOrientation() const { return mFlipOrientation; }
    virtual void setFlipOrientation(bool flag);
    bool rotateToFit() const;
    void setRotateToFit(bool flag);
    bool canRotateToFit() const;
    bool ignoreFrameMasters() const;
    bool shouldMirrorHorizontally() const { return mMirrorHorizontal; }
    void setMirrorHorizontally(bool flag);
    bool shouldMirrorVertically() const { return mMirrorVertical; }
    void setMirrorVertically(bool flag);
    bool reflectionEnabled() const { return mReflect; }
    void setReflectionEnabled(bool flag) { mReflect = flag; }
    bool shouldDrawBeforeSource() const { return mDrawBeforeSource; }
    bool isOval() const;
    void setIsOval(bool flag);
    bool isEquilateralPolygon() const;
    int equilateralSides() const;
    void setEquilateralSides(int sides);
    bool drawingRectIsRelativeToSource() const { return mDrawingRectIsRelative; }
    void setDrawingRectIsRelativeToSource(bool flag) { mDrawingRectIsRelative = flag; }
    bool shouldFlipX() const { return mShouldFlipX; }
    void setShouldFlipX(bool flag) { mShouldFlipX = flag; }
    bool draggingInProgress() const { return mDraggingInProgress; }
    void setDraggingInProgress(bool flag) { mDraggingInProgress = flag; }
    bool didApplyVariant() const { return mDidApplyVariant; }
    virtual void setDidApplyVariant(bool flag) { mDidApplyVariant = flag; }
    bool needFinishTakeValues() const { return mNeedFinishTakeValues; }
    void setNeedFinishTakeValues(bool flag) { mNeedFinishTakeValues = flag; }
    virtual void finishTakeValues() { mNeedFinishTakeValues = false; }
    Ref<NSArray> alternateElements() const { return mAlternateElements; }
    void setAlternateElements(const Ref<NSArray> &list) { mAlternateElements = list; }

    Ref<NSColor> borderColor() const { return mBorderColor; }
    void setBorderColor(const Ref<NSColor> &c) { mBorderColor = c; }
    int borderBlendMode() const { return reportedBlendMode(mBorderBlendMode); }
    CGFloat borderGap() const { return mBorderGap; }
    CGFloat unscaledBorderGap() const { return mUnscaledBorderGap; }
    CGFloat topBorderWidth() const { return mTopBorderWidth; }
    CGFloat bottomBorderWidth() const { return mBottomBorderWidth; }
    CGFloat leftBorderWidth() const { return mLeftBorderWidth; }
    CGFloat rightBorderWidth() const { return mRightBorderWidth; }
    CGFloat unscaledTopBorderWidth() const { return mUnscaledTopBorderWidth; }
    CGFloat unscaledBottomBorderWidth() const { return mUnscaledBottomBorderWidth; }
    CGFloat unscaledLeftBorderWidth() const { return mUnscaledLeftBorderWidth; }
    CGFloat unscaledRightBorderWidth() const { return mUnscaledRightBorderWidth; }
    void setTopBorderWidth(CGFloat w);
    void setBottomBorderWidth(CGFloat w);
    void setLeftBorderWidth(CGFloat w);
    void setRightBorderWidth(CGFloat w);
    CGFloat topBorderFactor() const { return mTopBorderFactor; }
    CGFloat bottomBorderFactor() const { return mBottomBorderFactor; }
    CGFloat leftBorderFactor() const { return mLeftBorderFactor; }
    CGFloat rightBorderFactor() const { return mRightBorderFactor; }
    void setTopBorderFactor(CGFloat f) { mTopBorderFactor = f; }
    void setBottomBorderFactor(CGFloat f) { mBottomBorderFactor = f; }
    void setLeftBorderFactor(CGFloat f) { mLeftBorderFactor = f; }
    void setRightBorderFactor(CGFloat f) { mRightBorderFactor = f; }

    Ref<NSColor> fillColor() const { return mFillColor; }
    void setFillColor(const Ref<NSColor> &c) { mFillColor = c; }
    Ref<NSColor> fillTextureColor() const { return mFillTextureColor; }
    void setFillTextureColor(const Ref<NSColor> &c) { mFillTextureColor = c; }
    Ref<NSString> fillTexture() const { return mFillTexture; }
    void setFillTexture(const Ref<NSString> &t) { mFillTexture = t; }
    bool fixLowResFillTexture() const { return mFixLowResFillTexture; }
    void setFixLowResFillTexture(bool flag) { mFixLowResFillTexture = flag; }
    NSPoint fillTexturePhaseOffset() const { return mFillTexturePhaseOffset; }
    void setFillTexturePhaseOffset(NSPoint p) { mFillTexturePhaseOffset = p; }
    NSSize fillTextureTileSize() const { return mFillTextureTileSize; }
    void setFillTextureTileSize(NSSize s) { mFillTextureTileSize = s; }
    CGFloat fillTextureAlpha() const { return mFillTextureAlpha == 0 ? 1 : mFillTextureAlpha; }
    void setFillTextureAlpha(CGFloat a) { mFillTextureAlpha = a; }
    int fillTextureBlendMode() const { return reportedBlendMode(mFillTextureBlendMode); }
    void setFillTextureBlendMode(int m) { mFillTextureBlendMode = storedBlendMode(m); }
    int fillTextureColorBlendMode() const { return reportedBlendMode(mFillTextureColorBlendMode); }
    void setFillTextureColorBlendMode(int m) { mFillTextureColorBlendMode = storedBlendMode(m); }

    CGFloat upperLeftCornerRadius() const { return mULCornerRadius; }
    CGFloat upperRightCornerRadius() const { return mURCornerRadius; }
    CGFloat lowerLeftCornerRadius() const { return mLLCornerRadius; }
    CGFloat lowerRightCornerRadius() const { return mLRCornerRadius; }
    void setUpperLeftCornerRadius(CGFloat r) { mULCornerRadius = r; }
    void setUpperRightCornerRadius(CGFloat r) { mURCornerRadius = r; }
    void setLowerLeftCornerRadius(CGFloat r) { mLLCornerRadius = r; }
    void setLowerRightCornerRadius(CGFloat r) { mLRCornerRadius = r; }
    NSPoint upperLeftCornerInset() const { return mULCornerInset; }
    NSPoint upperRightCornerInset() const { return mURCornerInset; }
    NSPoint lowerLeftCornerInset() const { return mLLCornerInset; }
    NSPoint lowerRightCornerInset() const { return mLRCornerInset; }
    void setUpperLeftCornerInset(NSPoint p) { mULCornerInset = p; }
    void setUpperRightCornerInset(NSPoint p) { mURCornerInset = p; }
    void setLowerLeftCornerInset(NSPoint p) { mLLCornerInset = p; }
    void setLowerRightCornerInset(NSPoint p) { mLRCornerInset = p; }

    int gradientType() const { return mGradientType; }
    void setGradientType(int t) { mGradientType = t; }
    NSPoint gradientStartPoint() const { return mGradientStartPoint; }
    NSPoint gradientEndPoint() const { return mGradientEndPoint; }
    void setGradientStartPoint(NSPoint p) { mGradientStartPoint = p; }
    void setGradientEndPoint(NSPoint p) { mGradientEndPoint = p; }
    Ref<NSColor> gradientStartColor() const { return mGradientStartColor; }
    Ref<NSColor> gradientEndColor() const { return mGradientEndColor; }
    void setGradientStartColor(const Ref<NSColor> &c);
    void setGradientEndColor(const Ref<NSColor> &c);
    CGFloat gradientStartRadius() const { return mGradientStartRadius; }
    CGFloat gradientEndRadius() const { return mGradientEndRadius; }
    void setGradientStartRadius(CGFloat r) { mGradientStartRadius = r; }
    void setGradientEndRadius(CGFloat r) { mGradientEndRadius = r; }

    CGFloat bevelThickness() const { return mBevelThickness; }
    Ref<NSColor> leftBevelColor() const { return mLeftBevelColor; }
    Ref<NSColor> rightBevelColor() const { return mRightBevelColor; }
    Ref<NSColor> topBevelColor() const { return mTopBevelColor; }
    Ref<NSColor> bottomBevelColor() const { return mBottomBevelColor; }
    int leftBevelBlendMode() const { return mLeftBevelBlendMode; }
    int rightBevelBlendMode() const { return mRightBevelBlendMode; }
    int topBevelBlendMode() const { return mTopBevelBlendMode; }
    int bottomBevelBlendMode() const { return mBottomBevelBlendMode; }
    CGFloat outerBevelThickness() const { return mOuterBevelThickness; }
    CGFloat outerBevelGap() const { return mOuterBevelGap; }
    Ref<NSColor> outerLeftBevelColor() const { return mOuterLeftBevelColor; }
    Ref<NSColor> outerRightBevelColor() const { return mOuterRightBevelColor; }
    Ref<NSColor> outerTopBevelColor() const { return mOuterTopBevelColor; }
    Ref<NSColor> outerBottomBevelColor() const { return mOuterBottomBevelColor; }
    int outerLeftBevelBlendMode() const { return mOuterLeftBevelBlendMode; }
    int outerRightBevelBlendMode() const { return mOuterRightBevelBlendMode; }
    int outerTopBevelBlendMode() const { return mOuterTopBevelBlendMode; }
    int outerBottomBevelBlendMode() const { return mOuterBottomBevelBlendMode; }
    Ref<NSColor> bevelGapFillColor() const { return mBevelGapFillColor; }
    void setBevelGapFillColor(const Ref<NSColor> &c) { mBevelGapFillColor = c; }
    Ref<NSColor> bevelGapFillTextureColor() const { return mBevelGapFillTextureColor; }
    void setBevelGapFillTextureColor(const Ref<NSColor> &c) { mBevelGapFillTextureColor = c; }
    Ref<NSString> bevelGapFillTexture() const { return mBevelGapFillTexture; }
    void setBevelGapFillTexture(const Ref<NSString> &t) { mBevelGapFillTexture = t; }
    NSSize bevelGapFillTextureTileSize() const { return mBevelGapFillTextureTileSize; }
    void setBevelGapFillTextureTileSize(NSSize s) { mBevelGapFillTextureTileSize = s; }
    CGFloat bevelGapFillTextureAlpha() const { return mBevelGapFillTextureAlpha == 0 ? 1 : mBevelGapFillTextureAlpha; }
    void setBevelGapFillTextureAlpha(CGFloat a) { mBevelGapFillTextureAlpha = a; }
    int bevelGapFillTextureBlendMode() const { return reportedBlendMode(mBevelGapFillTextureBlendMode); }
    void setBevelGapFillTextureBlendMode(int m) { mBevelGapFillTextureBlendMode = storedBlendMode(m); }
    int bevelGapFillTextureColorBlendMode() const { return reportedBlendMode(mBevelGapFillTextureColorBlendMode); }
    void setBevelGapFillTextureColorBlendMode(int m) { mBevelGapFillTextureColorBlendMode = storedBlendMode(m); }

    Ref<NSColor> shadowColor() const { return mShadowColor; }
    NSPoint shadowOffset() const { return mShadowOffset; }
    CGFloat shadowBlur() const { return mShadowBlur; }
    bool shadowIsInner() const { return mShadowIsInner; }
    NSSize shadowChoke() const { return mShadowChoke; }
    NSPoint shadowLowerLeftOffset() const { return mShadowLowerLeftOffset; }
    NSPoint shadowLowerRightOffset() const { return mShadowLowerRightOffset; }
    NSPoint shadowUpperLeftOffset() const { return mShadowUpperLeftOffset; }
    NSPoint shadowUpperRightOffset() const { return mShadowUpperRightOffset; }
    CGFloat shadowLowerLeftRadius() const { return mShadowLowerLeftRadius; }
    CGFloat shadowLowerRightRadius() const { return mShadowLowerRightRadius; }
    CGFloat shadowUpperLeftRadius() const { return mShadowUpperLeftRadius; }
    CGFloat shadowUpperRightRadius() const { return mShadowUpperRightRadius; }
    NSPoint shadowLeftBend() const { return mShadowLeftBend; }
    NSPoint shadowRightBend() const { return mShadowRightBend; }
    NSPoint shadowTopBend() const { return mShadowTopBend; }
    NSPoint shadowBottomBend() const { return mShadowBottomBend; }
    bool hasDropShadow() const;
    bool hasInnerShadow() const;

    // ---- Drawing (the point is the lower-left corner of the drawing rectangle in the context)
    virtual void fillPageContext(CGContextRef context, const id &view, NSPoint point, CGFloat alpha, CGFloat scale,
                                 bool drawSelection, int resolution);
    virtual void fillElementContext(CGContextRef context, CGFloat alpha, CGFloat scale, int resolution);
    // The outline an element strokes of its own before every element's fill
    // and stroke, in the element's coordinates (none by default).
    virtual void drawOwnPathInContext(CGContextRef context, CGFloat alpha, CGFloat scale) {}
    void drawStrokeAndFillInContext(CGContextRef context, NSPoint point, CGFloat scale, CGFloat alpha, int resolution);
    virtual void drawFillInContext(CGContextRef context, NSPoint point, CGFloat scale, CGFloat alpha, int resolution);
    virtual void drawStrokeInContext(CGContextRef context, NSPoint point, CGFloat scale, CGFloat alpha);
    void _cgPatternFillInContext(CGContextRef context, NSPoint point, CGFloat scale, NSRect drawRect);
    void _patternWithLayersFillInContext(CGContextRef context, NSPoint point, CGFloat scale, NSRect drawRect);
    // The texture tile: 100 x 100 without a full tile size, scaled (and floored) for patterns.
    NSSize textureTileSize(CGFloat scale, bool scaled) const;
    // This element is the hole a dragged photo hovers over.
    bool isDropTargetHole() const;
    // The element's outline for bounds at a scale; the caller releases it.
    CGMutablePathRef clippingPath(CGFloat scale, NSRect bounds) const;
    void enableShadowInContext(CGContextRef context, CGFloat scale, CGFloat displacement);
    void disableShadowInContext(CGContextRef context) const;
    virtual void drawSelectionInContext(CGContextRef context, NSPoint point, CGFloat scale) const;
    // The warped drop shadow's shape (the page has moved it off the page and
    // enabled the shadow so that only the shadow lands).
    void drawShadowInContext(CGContextRef context, NSPoint point, CGFloat scale);
    CGMutablePathRef warpedShadowPath(NSPoint point, CGFloat scale) const;
    // Border widths in effect at a drawing size: left, right, top, bottom.
    std::array<CGFloat, 4> borderWidthsForDrawingSize(NSSize drawn, CGFloat scale) const;
    CGFloat frameAspectRatio() const;
    bool dropShadowIsWarped() const;
    bool shouldClipRadiusAroundElement() const;

    // ---- Geometry
    NSPoint location() const;
    virtual void setLocation(NSPoint p);
    NSSize size() const;
    virtual void setSize(NSSize s);
    virtual void setSizeAndLocation(NSRect r);
    NSPoint relativeLocation() const;
    void setRelativeLocation(NSPoint p);
    virtual NSRect drawingRect(CGFloat scale) const;
    NSRect _scaledDrawingRectForRect(NSRect r, CGFloat scale) const;
    virtual NSRect insetRect(CGFloat scale) const { return drawingRect(scale); }
    NSRect drawingRectWithBorders(CGFloat scale) const;
    NSRect drawingRectWithSelection(CGFloat scale) const;
    NSRect drawingRectWithReflection(CGFloat scale) const;
    NSRect rotatedDrawingRect(CGFloat scale) const;
    virtual NSRect cropRect(CGFloat scale) const { return rotatedDrawingRect(scale); }
    // Turns the element a quarter turn on the page: landscape and portrait exchanged.
    virtual void rotateSizeAndLocation();
    NSRect animationDrawingRect(CGFloat scale) const;
    NSRect animationDrawingRectWithReflection(CGFloat scale) const;
    void updatePath();
    NSRect pathBounds() const;
    NSRect selectionPathBounds() const;
    NSRect selectionInsets() const;
    void setSelectionInsets(NSRect insets);
    CGFloat rotation() const;
    virtual void setRotation(CGFloat degrees);
    CGFloat rotationInRadians() const;
    CGAffineTransform transform() const { return mTransform; }
    virtual void moveX(CGFloat dx, CGFloat dy);
    virtual NSPoint pan() const { return {mPanX, mPanY}; }
    NSPoint rawPan() const { return {mPanX, mPanY}; }
    virtual void setPan(NSPoint p);
    virtual bool shouldPanX(CGFloat /*dx*/) const { return false; }
    virtual bool shouldPanY(CGFloat /*dy*/) const { return false; }
    virtual bool panX(CGFloat dx, CGFloat dy);
    // A drag hands this element its deltas alone instead of start plus delta.
    virtual bool sendDeltaOnlyDuringPan() const { return false; }
    virtual NSPoint maxPan() const { return {0, 0}; }
    virtual CGFloat zoom() const { return mZoom; }
    CGFloat rawZoom() const { return mZoom; }
    virtual void setZoom(CGFloat z);
    virtual bool shouldZoom() const { return false; }
    virtual NSPoint center() const;
    virtual void setCenter(NSPoint c);
    void setSnapEdges(KRPageElementEdges edges) { mSnapEdges = edges; }
    KRPageElementEdges snapEdges() const { return mSnapEdges; }
    virtual void snapToEdgesByResizing(bool resize);
    // Kinds that follow a guide override this; a plain element does not snap to guides.
    virtual void snapToGuide(KRPageGuideElement * /*guide*/, bool /*byResizing*/) {}
    void prepareForLiveAlteration(NSPoint p);
    int resizeByMovingKnob(int knob, NSPoint point, CGFloat scale, bool aboutCenter);
    int rotateByMovingKnob(int knob, NSPoint point, CGFloat scale);
    int knobUnderPoint(NSPoint p) const;
    static int flipKnob(int knob, bool horizontal);
    virtual bool containsPoint(NSPoint p) const;
    bool intersectsRect(NSRect r, CGFloat scale) const;
    KRPageElementCorners elementCornersAtScale(CGFloat scale, NSRect bounds) const;
    virtual bool panZoomModeIsEnabled() const;
    bool rotateModeIsEnabled() const;
    bool moveModeIsEnabled() const;
    bool resizeModeIsEnabled() const;
    virtual void setPanZoomModeEnabled(bool flag);
    void setRotateModeEnabled(bool flag);
    void setMoveModeEnabled(bool flag);
    void setResizeModeEnabled(bool flag);
    void disableAllEditModes();

protected:
    // Marks the project of the element's page as modified, unless a live edit is under way.
    void _notify();
    void endGeometryChange();
    static int reportedBlendMode(int m) { return m == 0 ? -1 : m; }
    static int storedBlendMode(int m) { return m == 0 ? -1 : m; }
    bool hasPrecisionAlignment() const { return mParent && mParent->precisionAlignmentEnabled(); }
    // The frame keys alone (name, layer, pan, zoom, size, place, rotation,
    // alpha, state flags, selection insets), read as takeValuesFromDictionary
    // reads them.
    void takeFrameFromDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page);
    // The base keys as KRPageElement's takeValuesFromDictionary reads them,
    // for a subclass that has read its own keys first.
    void takeBaseValuesFromDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page);
    // initWithDictionary's work, answering the dictionary it read when that is
    // the given one merged under its master, none when no master was merged.
    Ref<NSDictionary> initReadingDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page);

private:
    friend struct KRPageElementCoding;
    void readLinkedElements(const Ref<NSDictionary> &dict, KRPageElementPage *page);
    // The enclosing element when it is present and not a group (or not a group or cell).
    KRPageElement *nonGroupEncloser() const;
    KRPageElement *placingEncloser() const;

protected:
    // ---- The record (read and written by the dictionary coding)
    Ref<NSString> mIconPath;
    KRPageElementPage *mParent = nullptr;
    NSPoint mLocation{0, 0};
    KRPoint3 mAnimationStartLocation;
    NSPoint mRelativeLocation{0, 0};
    bool mDrawingRectIsRelative = false;
    NSSize mSize{0, 0};
    bool mResizeToBackground = false;
    NSSize mAnimationStartSize{0, 0};
    Ref<NSString> mOrientation;
    Ref<NSDictionary> mVariant;
    Ref<NSMutableDictionary> mBackgroundVariants;
    // The outlines of the frame and of its selection area, as the rectangles
    // they are made of; unset while the outline is the empty path.
    std::optional<NSRect> mPath;
    std::optional<NSRect> mSelectionPath;
    CGFloat mScale = 0;
    CGFloat mZoom = 1;
    CGFloat mPanX = 0, mPanY = 0;
    CGFloat mRotation = 0;
    CGFloat mAnimationStartRotation = 0;
    CGFloat mAlpha = 1;
    CGFloat mAnimationStartAlpha = 0;
    CGFloat mLeftSelectionInset = 0, mRightSelectionInset = 0, mTopSelectionInset = 0, mBottomSelectionInset = 0;
    bool mSelected = false;
    bool mLocked = false;
    bool mIsBackground = false;
    bool mFitToSize = false;
    bool mRotateToFit = false;
    bool mFlipOrientation = false;
    bool mDraggingInProgress = false;
    int mLayer = 0;
    bool mMirrorHorizontal = false, mMirrorVertical = false;
    bool mReflect = false;
    bool mIgnoreFrameMasters = false;
    KRPageElement *mEnclosingElement = nullptr;  // the container owns its parts
    Ref<NSColor> mBorderColor;
    int mBorderBlendMode = 0;
    CGFloat mBorderGap = 0, mUnscaledBorderGap = 0;
    CGFloat mTopBorderWidth = 0, mUnscaledTopBorderWidth = 0;
    CGFloat mBottomBorderWidth = 0, mUnscaledBottomBorderWidth = 0;
    CGFloat mLeftBorderWidth = 0, mUnscaledLeftBorderWidth = 0;
    CGFloat mRightBorderWidth = 0, mUnscaledRightBorderWidth = 0;
    CGFloat mTopBorderFactor = 0, mBottomBorderFactor = 0, mLeftBorderFactor = 0, mRightBorderFactor = 0;
    Ref<NSColor> mFillColor;
    Ref<NSColor> mFillTextureColor;
    Ref<NSString> mFillTexture;
    bool mFixLowResFillTexture = false;
    NSPoint mFillTexturePhaseOffset{0, 0};
    NSSize mFillTextureTileSize{0, 0};
    CGFloat mFillTextureAlpha = 1;
    int mFillTextureBlendMode = 0, mFillTextureColorBlendMode = 0;
    CGFloat mULCornerRadius = 0, mURCornerRadius = 0, mLLCornerRadius = 0, mLRCornerRadius = 0;
    NSPoint mULCornerInset{0, 0}, mURCornerInset{0, 0}, mLLCornerInset{0, 0}, mLRCornerInset{0, 0};
    int mGradientType = 0;
    NSPoint mGradientStartPoint{0, 0}, mGradientEndPoint{0, 0};
    Ref<NSColor> mGradientStartColor, mGradientEndColor;
    CGFloat mGradientStartRadius = 0, mGradientEndRadius = 0;
    CGFloat mBevelThickness = 0;
    Ref<NSColor> mLeftBevelColor, mRightBevelColor, mBottomBevelColor, mTopBevelColor;
    int mLeftBevelBlendMode = 0, mRightBevelBlendMode = 0, mBottomBevelBlendMode = 0, mTopBevelBlendMode = 0;
    CGFloat mOuterBevelThickness = 0, mOuterBevelGap = 0;
    Ref<NSColor> mOuterLeftBevelColor, mOuterRightBevelColor, mOuterBottomBevelColor, mOuterTopBevelColor;
    int mOuterLeftBevelBlendMode = 0, mOuterRightBevelBlendMode = 0, mOuterBottomBevelBlendMode = 0,
        mOuterTopBevelBlendMode = 0;
    Ref<NSColor> mBevelGapFillColor, mBevelGapFillTextureColor;
    Ref<NSString> mBevelGapFillTexture;
    NSSize mBevelGapFillTextureTileSize{0, 0};
    CGFloat mBevelGapFillTextureAlpha = 0;
    int mBevelGapFillTextureBlendMode = 0, mBevelGapFillTextureColorBlendMode = 0;
    Ref<NSColor> mShadowColor;
    CGColorRef mShadowColorRef = nullptr;  // built on first use
    NSPoint mShadowOffset{0, 0};
    CGFloat mShadowBlur = 0;
    bool mShadowIsInner = false;
    NSSize mShadowChoke{0, 0};
    NSPoint mShadowLowerLeftOffset{0, 0};
    CGFloat mShadowLowerLeftRadius = 0;
    NSPoint mShadowLowerRightOffset{0, 0};
    CGFloat mShadowLowerRightRadius = 0;
    NSPoint mShadowUpperLeftOffset{0, 0};
    CGFloat mShadowUpperLeftRadius = 0;
    NSPoint mShadowUpperRightOffset{0, 0};
    CGFloat mShadowUpperRightRadius = 0;
    NSPoint mShadowLeftBend{0, 0}, mShadowRightBend{0, 0}, mShadowTopBend{0, 0}, mShadowBottomBend{0, 0};
    bool mIsOval = false;
    bool mIsEquilateral = false;
    int mEquilateralSides = 4;
    float mAnimationStart = 0;
    float mAnimationDuration = 0;
    // KRBookAnimationEffect records, in order.
    Ref<NSArray> mAnimationEffects;
    int mBlendMode = -1;
    bool mDrawBeforeSource = false;
    Ref<NSString> mElementName;
    Ref<NSString> mSourceElementName;
    KRPageElement *mSourceElement = nullptr;
    std::vector<Ref<KRPageElement>> mLinkedElements;
    std::vector<Ref<KRPageElement>> mDeferredLinkedElements;
    CGAffineTransform mTransform = CGAffineTransformIdentity;
    bool mShouldFlipX = false;
    bool mPanZoomModeEnabled = false, mRotateModeEnabled = false, mMoveModeEnabled = false,
         mResizeModeEnabled = false;
    bool mDidApplyVariant = false;
    NSInteger mWarningToolTipTag = 0;
    bool mNeedFinishTakeValues = false;
    bool mDidRegisterAsNotificationObserver = false;
    Ref<NSArray> mAlternateElements;
    NSRect mBaseDrawingRect{};
    CGFloat mBaseRotation = 0;
    NSPoint mBasePoint{0, 0};
    KRPageElementEdges mSnapEdges;
};
