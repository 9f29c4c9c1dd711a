// A masked photo frame: a backing mask, the photo (or map) inside it placed
// by insets, and an overlay mask, moved, sized and rotated together and
// composited into one cached bitmap per scale. For editing the compound
// stands for its photo: hole, pan and zoom go to the primary element.
#pragma once

#include "Book/Elements/KRPageElement.h"

class KRCompoundElement : public KRPageElement {
    KR_DECLARE_CLASS(KRCompoundElement, KRPageElement)
public:
    KRCompoundElement() = default;
    ~KRCompoundElement() override;
    // A new compound of copies of the three elements (any may be null); its
    // frame, rotation, selection and lock from the photo's copy.
    static Ref<KRCompoundElement> compoundWithElement(const KRPageElement *photo, const KRPageElement *overlay,
                                                      const KRPageElement *backing);

    void takeValuesFromDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) override;
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dict) const override;
    void initWithElement(const KRPageElement &other) override;
    id copyWithZone(void *zone) const override;
    bool isCompoundElement() const override { return true; }

    KRPageElement *backingMask() const { return mBackingMask.get(); }
    KRPageElement *primaryElement() const override { return mPrimaryElement.get(); }
    KRPageElement *overlayMask() const { return mOverlayMask.get(); }
    CGFloat leftInset() const { return mLeftInset; }
    CGFloat rightInset() const { return mRightInset; }
    CGFloat topInset() const { return mTopInset; }
    CGFloat bottomInset() const { return mBottomInset; }
    CGFloat absoluteLeftInset() const { return mAbsoluteLeftInset; }
    CGFloat absoluteRightInset() const { return mAbsoluteRightInset; }
    CGFloat absoluteTopInset() const { return mAbsoluteTopInset; }
    CGFloat absoluteBottomInset() const { return mAbsoluteBottomInset; }
    CGFloat uniformInset() const { return mUniformInset; }
    bool shouldInsetSelection() const { return mInsetSelection; }
    bool shouldApplyBackingMaskToOverlay() const { return mApplyBackingMaskToOverlay; }
    bool backingMaskIsRegionMask() const { return mBackingMaskIsRegionMask; }
    // Percentages of the frame, in this argument order.
    void insetRight(CGFloat right, CGFloat left, CGFloat top, CGFloat bottom);
    NSRect insetRect(CGFloat scale) const override;

    // ---- Forwarded to the primary element
    id photoInfo() const override;
    void fillPasteboard(NSPasteboard *pasteboard) const override;
    bool hasEmptyHole() const override;
    bool canCreateHole() const override;
    KRPageElement *holeElement() override;
    bool fitToSize() const override;
    bool flipOrientation() const override;
    void setFlipOrientation(bool flag) override;
    CGFloat zoom() const override;
    NSPoint pan() const override;
    NSPoint maxPan() const override;
    bool shouldZoom() const override;
    bool panX(CGFloat dx, CGFloat dy) override;
    NSPoint center() const override;
    void setCenter(NSPoint c) override;

    // ---- Own behaviour
    using KRPageElement::setParent;
    void setParent(KRPageElementPage *page) override;
    void setLocation(NSPoint p) override;
    void setRotation(CGFloat degrees) override;
    void setSize(NSSize s) override;
    void setAlpha(CGFloat alpha) override;
    void setZoom(CGFloat z) override;
    void setFitToSize(bool flag) override;
    void setPan(NSPoint p) override;
    bool shouldPanX(CGFloat dx) const override;
    bool shouldPanY(CGFloat dy) const override;
    bool panZoomModeIsEnabled() const override;
    void setPanZoomModeEnabled(bool flag) override;
    void createHole() override;
    void fillHole(const id &photo) override;
    void applyVariant() override;
    void setDidApplyVariant(bool flag) override;
    bool applyVariantForBackground(const Ref<NSString> &background) override;
    void adjustToHorizontalScale(CGFloat h, CGFloat v) override;
    void adjustVariantToHorizontalScale(CGFloat h, CGFloat v) override;
    KRPageElement *containedElementAtPoint(NSPoint p, bool deep) override;
    bool drawsHighlightBorder() const override;
    void clearElementCache(bool deep) override;
    void unloadCachedObjects() override;
    void addReferencedAssetsToSet(const Ref<NSMutableSet> &assets) const override;
    bool validate(const id &report) override;
    void fillPageContext(CGContextRef context, const id &view, NSPoint point, CGFloat alpha, CGFloat scale,
                         bool drawSelection, int resolution) override;

    // The three layers drawn into one bitmap at a scale; null when the
    // bitmap cannot be made. Owned by the caller.
    CGImageRef _compositeImageWithAlpha(CGFloat alpha, CGFloat scale, int resolution);
    void _updateCompositedImage(CGFloat alpha, CGFloat scale, int resolution);
    void _updateCompositedThumb(CGFloat alpha, CGFloat scale);
    CGImageRef compositedImage() const { return mCompositedImage; }
    CGImageRef compositedThumb() const { return mCompositedThumb; }

private:
    friend struct KRCompoundElementCoding;
    void _syncLayers();
    void releaseComposites(bool thumbnailToo);
    void adopt(const Ref<KRPageElement> &layer);
    std::vector<KRPageElement *> layers() const;

    Ref<KRPageElement> mBackingMask;
    Ref<KRPageElement> mPrimaryElement;
    Ref<KRPageElement> mOverlayMask;
    CGImageRef mCompositedImage = nullptr;
    CGImageRef mCompositedThumb = nullptr;
    float mCompositedImageScale = 0;
    float mLeftInset = 0, mRightInset = 0, mTopInset = 0, mBottomInset = 0;
    float mAbsoluteLeftInset = 0, mAbsoluteRightInset = 0, mAbsoluteTopInset = 0, mAbsoluteBottomInset = 0;
    float mUniformInset = 0;
    bool mInsetSelection = true;
    bool mApplyBackingMaskToOverlay = false;
    bool mBackingMaskIsRegionMask = false;
};
