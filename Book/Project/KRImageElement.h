// The page element that shows one photo of the library: a frame (a hole)
// that holds a photo or is empty, the photo's image size as last seen, its
// alignment in the frame and whether its resolution is too low for print.
// The photo is not owned; every read of it happens inside a transaction of
// the project's library. The element also keeps the photo's adjustments and
// effects for this page.
#pragma once

#include "Book/Elements/KRPageElement.h"
#include "Edit/EditEffectFilters.h"
#include "Edit/EditFilter.h"
#include "Edit/EditSliderFilters.h"

class CIImage;
class KRPhotoInfo;
class KRLibraryStore;
class KROnscreenImageMgr;

// Photos travel through the element interface as objects: a photo pointer in
// a box (the photo itself is no platform object); nil for no photo.
id KRPhotoInfoObject(KRPhotoInfo *photo);
KRPhotoInfo *KRPhotoInfoFromObject(const id &object);

class KRImageElement : public KRPageElement {
    KR_DECLARE_CLASS(KRImageElement, KRPageElement)
public:
    KRImageElement();

    // While one lives on a thread, the photo elements made or read there take
    // the versions the user's defaults gave when it was made: a project's
    // reading asks once, not for every element.
    class DefaultVersionsForReading {
    public:
        DefaultVersionsForReading();
        ~DefaultVersionsForReading();
        DefaultVersionsForReading(const DefaultVersionsForReading &) = delete;
        DefaultVersionsForReading &operator=(const DefaultVersionsForReading &) = delete;

    private:
        friend class KRImageElement;
        int mHighlightsShadows, mSaturation;
        DefaultVersionsForReading *mOuter;
    };

    // Alignment codes: 0 centre, 1 left, 2 right; 3 top, 4 middle, 5 bottom.
    enum { kAlignCenter = 0, kAlignLeft = 1, kAlignRight = 2, kAlignTop = 3, kAlignMiddle = 4, kAlignBottom = 5 };

    static Ref<KRImageElement> initWithPhoto(KRPhotoInfo *photo);
    void initWithDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) override;
    void takeValuesFromDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) override;
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dict) const override;
    void initWithElement(const KRPageElement &other) override;
    id copyWithZone(void *zone) const override;

    bool isImageElement() const override { return true; }
    bool shouldZoom() const override { return true; }
    bool animationRequiresAlpha() const override { return true; }
    bool drawSelectionBehindElement() const override { return false; }

    id photoInfo() const override;
    KRPhotoInfo *photo() const { return mPhotoInfo; }
    // Sets the photo and its image size; a different size resets zoom and pan.
    void setPhotoInfo(KRPhotoInfo *photo);
    NSSize imageSize() const { return mImageSize; }
    void setImageSize(NSSize size);
    NSSize sizedImageSourceSize() const { return mSizedImageSourceSize; }
    int horizontalAlignment() const { return mHImageAlignment; }
    int verticalAlignment() const { return mVImageAlignment; }
    bool isLowQuality() const { return mIsLowQuality; }
    // With recheck the flag is computed first.
    bool isLowQuality(bool recheck);
    // The flag: the photo at its printed size and zoom falls below the
    // "BookWarningImageDPI" setting (pixels compared side by side).
    void _checkImageQuality();
    bool drewCorrectResolution() const override { return mDrewCorrectResolution; }
    // The setting "BookWarningImageDPI" (registered 110); an old 180 becomes 110 once.
    static int warningImageDPI();

    // ---- The photo in its frame (KRImageElementGeometry.cpp). Pan counts in
    // source-size units: the whole photo rendered for the frame at scale 1
    // and the element's zoom.
    CGFloat imageAspectRatio() const override;
    // Where the image lies inside the frame at the scale.
    NSRect _imageDrawingRect(CGFloat scale) const;
    // The size the whole photo is rendered at for the scale; zero without a photo.
    NSSize _imageLoadSize(CGFloat scale) const;
    // Computes the crop rectangle while it is zero.
    void _ensureCropRect() const;
    NSRect cropRectOfImage() const { return mSizedImageCropRect; }
    // The rectangle the whole loaded image is drawn in for a frame drawn at the origin.
    NSRect imageDrawRectAtScale(CGFloat scale, NSPoint origin) const;
    NSPoint maxPan() const override;
    // Each coordinate clamped into [0, maxPan].
    void setPan(NSPoint p) override;
    bool shouldPanX(CGFloat dx) const override;
    bool shouldPanY(CGFloat dy) const override;
    NSPoint center() const override;
    void setCenter(NSPoint c) override;
    // Zooms about the current centre.
    void setZoom(CGFloat z) override;
    // The photo stays in place: the frame's change in size is offered as a relative pan.
    void setSize(NSSize size) override;
    void setFitToSize(bool flag) override;

    // ---- Drawing (KRImageElementDrawing.cpp)
    void fillPageContext(CGContextRef context, const id &view, NSPoint point, CGFloat alpha, CGFloat scale,
                         bool drawSelection, int resolution) override;
    void fillElementContext(CGContextRef context, CGFloat alpha, CGFloat scale, int resolution) override;
    // The photo (or the empty-hole placeholder) in the image rectangle, clipped to the frame.
    // Raises "KRImageElement_FullResDrawFailed" when output cannot draw the full-size image.
    void _drawImageInContext(CGContextRef context, const id &view, NSRect rect, NSPoint pan, NSPoint clipOrigin,
                             CGFloat clipScale, int resolution);
    void drawSelectionInContext(CGContextRef context, NSPoint point, CGFloat scale) const override;
    // The manager that draws for the view: the secondary one for a secondary book view.
    static KROnscreenImageMgr *imageMgrForView(const id &view);

    // ---- The adjustment chain (KRImageElementFilters.cpp)
    // Any slider, effect or sharpening on; NO for an empty hole.
    bool hasImageFilters() const;
    // The image through the element's adjustments; nil for no image.
    Ref<CIImage> filteredImageForCoreImage(const Ref<CIImage> &image, NSSize size, bool includeEffects,
                                           int resolution, CGFloat scale);
    // The filter objects go; the next filtered draw makes them again.
    void clearFilters();

    // The frame's shape against its orientation: a landscape frame more than 1.1
    // times as high as wide (or a portrait one as wide as high) is reported.
    bool validate(const id &report) override;

    bool hasEmptyHole() const override { return mPhotoInfo == nullptr; }
    bool canCreateHole() const override { return mPhotoInfo != nullptr; }
    void createHole() override;
    void fillHole(const id &photo) override;
    void clearElementCache(bool all) override;
    // The photo's key as a one-key list of its library under "KeyMgrPboardType"
    // (the board's only type); without a photo, the element's dictionary as
    // every element writes it.
    void fillPasteboard(NSPasteboard *pasteboard) const override;
    void prepareForDealloc() { mPhotoInfo = nullptr; }

    // ---- Adjustments and effects for this page alone (KRImageElementAdjustments.cpp).
    // "EffectsVersion" 2, then each adjustment and effect that is on.
    void encodeImageAdjustmentsInDictionary(const Ref<NSMutableDictionary> &dict) const;
    // Every adjustment and effect from the dictionary; absent ones are off.
    void takeImageAdjustmentsFromDictionary(const Ref<NSDictionary> &dict);
    void swapImageAdjustmentsWithElement(KRImageElement *other);

    // Each setter stores its value as given and drops the element's drawing cache.
    float exposure() const { return mExposure; }
    float contrast() const { return mContrast; }
    float definition() const { return mDefinition; }
    float highlights() const { return mHighlights; }
    float shadows() const { return mShadows; }
    float saturation() const { return mSaturation; }
    float vibrancy() const { return mVibrancy; }
    float temperature() const { return mTemperature; }
    float tint() const { return mTint; }
    float noise() const { return mNoise; }
    float sharpenScale() const { return mSharpenScale; }
    float gloomIntensity() const { return mGloomIntensity; }
    float gloomRadius() const { return mGloomRadius; }
    float bloomIntensity() const { return mBloomIntensity; }
    float bloomRadius() const { return mBloomRadius; }
    float posterizeLevels() const { return mPosterizeLevels; }
    int saturationVersion() const { return mSaturationVersion; }
    int highlightsShadowsVersion() const { return mHighlightsShadowsVersion; }
    bool exposureEnabled() const { return mExposureEnabled; }
    bool contrastEnabled() const { return mContrastEnabled; }
    bool definitionEnabled() const { return mDefinitionEnabled; }
    bool highlightsEnabled() const { return mHighlightsEnabled; }
    bool shadowsEnabled() const { return mShadowsEnabled; }
    bool saturationEnabled() const { return mSaturationEnabled; }
    bool vibrancyEnabled() const { return mVibrancyEnabled; }
    bool temperatureEnabled() const { return mTemperatureEnabled; }
    bool tintEnabled() const { return mTintEnabled; }
    bool noiseEnabled() const { return mNoiseEnabled; }
    bool sharpenEnabled() const { return mSharpenEnabled; }
    // These switch their adjustment on.
    void setExposure(float value);
    void setContrast(float value);
    void setDefinition(float value);
    void setHighlights(float value);
    void setShadows(float value);
    void setTemperature(float value);
    void setTint(float value);
    void setNoise(float value);
    void setSharpenScale(float value);
    // These two switch their adjustment on exactly when the value is not 0 (NaN included).
    void setSaturation(float value);
    void setVibrancy(float value);
    bool blackAndWhiteEnabled() const { return mBlackAndWhiteEnabled; }
    bool sepiaEnabled() const { return mSepiaEnabled; }
    bool antiqueEnabled() const { return mAntiqueEnabled; }
    bool boostEnabled() const { return mBoostEnabled; }
    bool fadeEnabled() const { return mFadeEnabled; }
    bool bloomEnabled() const { return mBloomEnabled; }
    bool gloomEnabled() const { return mGloomEnabled; }
    bool posterizeEnabled() const { return mPosterizeEnabled; }
    void setBlackAndWhiteEnabled(bool flag);
    void setSepiaEnabled(bool flag);
    void setAntiqueEnabled(bool flag);
    void setBoostEnabled(bool flag);
    void setFadeEnabled(bool flag);
    void setBloomEnabled(bool flag);
    void setGloomEnabled(bool flag);
    void setPosterizeEnabled(bool flag);
    // Black and white, sepia, antique, gloom, bloom and posterize go; boost and fade stay.
    void removeEffects();
    // Everything off, the values back to their defaults, the versions to the user's.
    void resetAdjustments();

    // The element's filter objects, each made on first use and kept until clearFilters.
    ExposureFilter *exposureFilter();
    ContrastFilter *contrastFilter();
    HighlightShadow *highlightsShadowsFilter();
    SaturationFilter *saturationFilter();
    VibrancyFilter *vibrancyFilter();
    DefinitionFilter *definitionFilter();
    ColorCorrectionFilter *temperatureFilter();
    TintFilter *tintFilter();
    NoiseFilter *noiseFilter();
    BlackAndWhiteFilter *blackAndWhiteFilter();
    SepiaFilter *sepiaFilter();
    SharpnessFilter *sharpnessFilter();
    CIFilter *gloomFilter();
    CIFilter *bloomFilter();
    CIFilter *posterizeFilter();
    AntiqueFilter *antiqueFilter();
    BoostFilter *boostFilter();
    FadeFilter *fadeFilter();

private:
    friend struct KRImageElementSliders;
    KRLibraryStore *library() const;
    // Versions 1 or 2 as the user's defaults give them for a new reading.
    void takeDefaultVersions();
    void adjusted() { clearElementCache(false); }
    // The photo's full-size display size, read inside a transaction; zero without a photo.
    NSSize displaySizeOf(KRPhotoInfo *photo) const;
    // The source size at scale 1, ensured with the crop rectangle.
    void ensureSourceSize();
    // A placed photo's source size made afresh and its pan centring it in the frame.
    void centrePlacedPhoto();
    void refreshImageSize();
    void drawLowQualityWarning(CGContextRef context, const id &view, NSPoint point, CGFloat scale);
    void drawPlaceholder(CGContextRef context, NSRect rect) const;
    bool isDragged() const;

    KRPhotoInfo *mPhotoInfo = nullptr;  // not owned
    NSRect mVisibleRect{};
    bool mUsingThumbForSized = false;  // not used
    NSSize mImageSize{0, 0};
    NSSize mSizedImageSourceSize{0, 0};
    mutable NSRect mSizedImageCropRect{};  // computed on demand
    CGFloat mSizedImageScale = 1;
    CGFloat mSizedImageZoom = 1;
    bool mSizedImageFit = false;   // not used
    bool mSizedImageFlip = false;  // not used
    uint32_t mSizedImageKey = 0;
    bool mIsLowQuality = false;
    bool mDrewCorrectResolution = true;
    bool mExposureEnabled = false;
    float mExposure = 0;
    bool mContrastEnabled = false;
    float mContrast = 0;
    bool mSaturationEnabled = false;
    float mSaturation = 0;
    int mSaturationVersion = 2;
    bool mVibrancyEnabled = false;
    float mVibrancy = 0;
    bool mDefinitionEnabled = false;
    float mDefinition = 0;
    bool mHighlightsEnabled = false;
    float mHighlights = 0;
    bool mShadowsEnabled = false;
    float mShadows = 0;
    int mHighlightsShadowsVersion = 2;
    bool mTemperatureEnabled = false;
    float mTemperature = 0;
    bool mTintEnabled = false;
    float mTint = 0;
    bool mNoiseEnabled = false;
    float mNoise = 0;
    bool mBlackAndWhiteEnabled = false;
    bool mSepiaEnabled = false;
    bool mAntiqueEnabled = false;
    bool mBoostEnabled = false;
    bool mFadeEnabled = false;
    bool mGloomEnabled = false;
    float mGloomIntensity = 1;
    float mGloomRadius = 10;
    bool mBloomEnabled = false;
    float mBloomIntensity = 1;
    float mBloomRadius = 10;
    bool mPosterizeEnabled = false;
    float mPosterizeLevels = 6;
    bool mSharpenEnabled = false;
    float mSharpenScale = 0;
    int mHImageAlignment = kAlignCenter;
    int mVImageAlignment = kAlignMiddle;
    // The filters of one filtered draw, made on first use.
    Ref<EditFilter> mExposureFilter, mContrastFilter, mHighlightsShadowsFilter, mSaturationFilter, mVibrancyFilter,
        mDefinitionFilter, mTemperatureFilter, mTintFilter, mNoiseFilter, mBlackAndWhiteFilter, mSepiaFilter,
        mSharpnessFilter;
    Ref<CIFilter> mGloomFilter, mBloomFilter, mPosterizeFilter;
    Ref<EditFilter> mAntiqueFilter, mBoostFilter, mFadeFilter;
};
