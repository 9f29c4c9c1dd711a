// A picture resource of the theme on a page (ornaments, frames, swatches) or
// one of the maker's branding logos. The element keeps the resource's name;
// the theme loads the image at the size needed.
#pragma once

#include "Book/Elements/KRPageElement.h"

class KRFileImage;

class KRArtElement : public KRPageElement {
    KR_DECLARE_CLASS(KRArtElement, KRPageElement)
public:
    KRArtElement() = default;
    static Ref<KRArtElement> elementWithImageNamed(const Ref<NSString> &name, KRPageElementPage *page);
    // As above, sized to the image's own (unrotated) pixel size.
    static Ref<KRArtElement> elementWithImage(const KRFileImage &image, const Ref<NSString> &name,
                                              KRPageElementPage *page);

    void takeValuesFromDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) override;
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dict) const override;
    void initWithElement(const KRPageElement &other) override;
    id copyWithZone(void *zone) const override;
    Ref<NSString> description() const override;

    Ref<NSString> imageName() const { return mImageName; }
    void setImageName(const Ref<NSString> &name);
    Ref<NSString> thumbnailName() const { return mThumbnailName; }
    void setThumbnailName(const Ref<NSString> &name) { mThumbnailName = name; }
    bool elementIsBranding() const override { return mIsBranding; }
    void setElementIsBranding(bool flag) { mIsBranding = flag; }
    // The image names one of the maker's four logos.
    bool isLogo() const;

    bool isArtElement() const override { return true; }
    bool isVectorElement() const override { return mIsBranding; }
    bool isLocked() const override;
    bool containsPoint(NSPoint p) const override;
    void adjustToHorizontalScale(CGFloat h, CGFloat v) override;
    void addReferencedAssetsToSet(const Ref<NSMutableSet> &assets) const override;
    bool validate(const id &report) override;

    // The image to draw at a resolution code (0 thumbnails, 1 screen, 2 page
    // raster, 5 print and vector layer), owned by the caller; null when none.
    CGImageRef _getImageForResolution(int resolution, CGFloat scale) const;
    void fillElementContext(CGContextRef context, CGFloat alpha, CGFloat scale, int resolution) override;
    void fillPageContext(CGContextRef context, const id &view, NSPoint point, CGFloat alpha, CGFloat scale,
                         bool drawSelection, int resolution) override;
    void drawSelectionInContext(CGContextRef context, NSPoint point, CGFloat scale) const override;

private:
    bool hiddenOnPage() const { return mIsBranding && !(mParent && mParent->includesBrandingOnPage()); }
    void applyAlphaAndMirroring(CGContextRef c) const;
    void drawVectorLogo(CGContextRef c, NSPoint p) const;

    Ref<NSString> mImageName;
    Ref<NSString> mThumbnailName;
    bool mIsBranding = false;
};
