// The editor of one photo in edit mode: the photo's working edit settings,
// one edit filter per adjustment or effect in use, the screen-size and
// full-size images, two undo managers and the chain that renders the edit.
// Every operation runs on the main thread; the view, its panels and the
// main window are reached through the seams of EditHosts.h.
#pragma once

#include "Edit/BitmapFilter.h"
#include "Edit/EditEffectFilters.h"
#include "Edit/EditGeometryFilters.h"
#include "Edit/EditHosts.h"
#include "Edit/EditList/EditList.h"

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Graphics/NSAffineTransform.h"

#include <array>
#include <functional>
#include <initializer_list>
#include <cstdint>
#include <mutex>

class EditBackgroundRender;
class KRFileImage;
class KRImage;
class KRImageMetadata;
class KRLibraryStore;
class KRPhotoInfo;
class KRPhotoList;
class NSMenuItem;
class NSValidatedUserInterfaceItem;

// One image the editor shows. Copies share the lock.
struct OnScreenImage {
    KRImage *krImage = nullptr;          // one reference and one pixel lock held
    KRPhotoInfo *krPhotoInfo = nullptr;  // not retained
    std::recursive_mutex *lock = nullptr;
    NSSize frameSize{0, 0};
    KRPhotoInfo *toBeLoaded = nullptr;  // asked for, not yet delivered
    NSRect cropRect{};
    float rotation = 0;
    float sharpnessRatio = 0;
    // The photo the record stands for.
    KRPhotoInfo *photo() const { return toBeLoaded ? toBeLoaded : krPhotoInfo; }
};

struct HistogramRecord {
    uint32_t *histogram[4] = {nullptr, nullptr, nullptr, nullptr};  // alpha, red, green, blue
    uint32_t sampleCount = 0;
};

// The effects of the effects panel, in the order of their buttons.
enum class EditEffect { blackAndWhite, sepia, antique, fade, boost, matte, vignette, edgeBlur, count };

// The single-value adjustments that follow the plain change protocol.
enum class EditSimpleAdjustment { contrast, definition, vibrancy, temperature, tint, sharpness, noise, exposure, count };

// The run-loop mode of the one-click enhance's wait for the full-size image:
// the full-size loader delivers in it, nothing else runs.
inline constexpr const char *kEditEnhanceWaitMode = "KREditEnhanceWaitMode";

class Edit : public NSObject, public EditFilterHost, public BitmapFilterHost, public EditHUDTarget {
    KR_DECLARE_CLASS(Edit, NSObject)
public:
    Edit() = default;
    ~Edit() override;

    // ---- Creation and lifecycle
    void setEditMgr(EditMgrHost *editMgr) { mEditMgr = editMgr; }
    void setEditLayer(EditLayerHost *layer) { mEditLayer = layer; }
    void initializeWithRect(NSRect rect);
    void become_Active();
    void release_Active();
    void releaseEditResources();
    // Each render makes its drawing context and lets it go, so the editor
    // holds none between renders and there is nothing to reset.
    void resetAllEditContexts() {}
    // Observed from become_Active on; nothing to do for either.
    void windowDidMiniaturize(NSNotification *) {}
    void windowDidResize(NSNotification *) {}
    // The editors between become_Active and release_Active.
    static Ref<NSMutableArray> activeEditors();

    // ---- Image records
    KRPhotoInfo *currentInfo() const;
    KRPhotoInfo *currentPhoto() const { return currentInfo(); }
    OnScreenImage currentImage() const { return mCurrentImage; }
    OnScreenImage currentFullImage() const { return mCurrentFullImage; }
    bool isLoadingImage() const { return mCurrentImage.toBeLoaded != nullptr; }
    bool alreadyInEdit() const { return false; }
    bool infoIsFree(KRPhotoInfo *photo) const;
    // A new list (the caller deletes it) of the photo shown; empty without one.
    KRPhotoList *volatileImages() const;
    KRPhotoInfo *infoAfterOnScreenImage(const OnScreenImage *record) const;
    KRPhotoInfo *infoBeforeOnScreenImage(const OnScreenImage *record) const;
    // Installs an image object into a record (giving back the one it held).
    static void installImage(OnScreenImage &record, KRImage *image);
    static void giveBackImage(OnScreenImage &record);

    // ---- Photo switching and image loading
    void setCurrentPhoto(KRPhotoInfo *photo, KRImage *loaded);
    void currentPhotoDidFinishLoadingImage(KRPhotoInfo *photo, KRImage *image);
    void currentPhotoDidFinishLoadingFullResImage(KRPhotoInfo *photo, KRImage *image);
    void currentPhotoDidRevert();
    void updateRotationForImage(KRImage *image);
    NSSize cropSizeToFitSizeForInfo(KRPhotoInfo *photo) const;
    void viewResized();
    KRImage *croppedPhoto();
    NSSize currentFrameSize() const { return mCurrentFrameSize; }

    // ---- Forwarding and small state
    EditMgrHost *editMgr() const { return mEditMgr; }
    EditLayerHost *editLayer() const { return mEditLayer; }
    EditHUDHost *hudController() const { return mEditMgr ? mEditMgr->hudController() : nullptr; }
    EditStraightenHUDHost *straightenHUDController() const {
        return mEditMgr ? mEditMgr->straightenHUDController() : nullptr;
    }
    void updateNavigator();
    // Moves the loupe's small ring to a screen point.
    void updateLoop(NSPoint point);
    void displayImage();
    void hudSliderMouseDown() override { mSliderDragInProgress = true; }
    void hudSliderMouseUp() override;
    void hudTempTintSliderMouseDown() override { hudSliderMouseDown(); }
    void hudTempTintSliderMouseUp() override { hudSliderMouseUp(); }
    bool hudSliderDragInProgress() const { return mSliderDragInProgress; }
    // The histogram, counted again first where the processor has a vector unit.
    HistogramRecord currentHistogram();
    void updateHistogram();
    void freeCachedIconImage();
    bool acceptsFirstResponder() const { return true; }
    // The Generic RGB colour space (the caller releases it).
    CGColorSpaceRef genericRGBProfile() const;
    bool finishing() const { return mFinishing; }
    bool editListLoaded() const { return mEditListLoaded; }

    // ---- Filter array and chain
    void addFilterInOrder(const Ref<EditFilter> &filter);
    void removeFilterFromFilterArray(const Ref<EditFilter> &filter);
    Ref<NSMutableArray> filterArray() const { return mFilterArray; }
    bool isActive(const Ref<EditFilter> &filter) const;
    void chainFilters();
    Ref<CIImage> fullFilteredImage();
    Ref<CIImage> filterResult();
    float currentSharpnessRatio() const override;
    // The blurred copy the edge blur blends in, made for the full-size (true) or the screen chain.
    Ref<CIImage> setBlur(bool full) override;
    Ref<CIImage> imageForEffectsIconsWithEffects(bool withEffects, bool withoutSepiaAntiqueOrBW);
    Ref<CIImage> smallBlurredImage(bool useFull);
    Ref<CIImage> currentFilterImage() const { return mCurrentFilterImage; }
    // The photo's rotations, edit state and edit list as text (the debug report).
    Ref<NSString> editsAndRotationReport() const;

    // ---- Geometry
    // Logs a source image stored with width 0.
    static void warnZeroRAWSize(KRPhotoInfo *photo);
    CGSize editSizeForFull(bool full, bool rotate, bool straighten, bool crop) const;
    NSRect editCropRectForFull(bool full, bool rotate, bool straighten, bool crop) const;
    NSRect editCropRectForFullN(bool full, bool rotate, bool straighten, bool crop) const;
    NSPoint editLocationFromImageLocation(NSPoint location, bool crop) const;
    NSPoint imageLocationFromEditLocation(NSPoint location, bool rotate, bool crop) const;
    NSRect recomputeCropRect(NSRect crop, float angle) const;
    // The stored crop for a rectangle dragged (moved) or resized in display pixels.
    NSRect recomputeCropRect(NSRect rect, bool full, bool drag, bool constrain) const;
    float calculateConstrain(float numerator, float denominator, bool forceRatio, int32_t orientation) const;
    void setImageRenderModeWithRotate(bool rotate, bool crop, bool adjustments, bool effects);
    int32_t lastManualConstrainTag() const { return mLastManualConstrainTag; }
    int32_t lastManualConstrainRatio() const { return mLastManualConstrainRatio; }
    int32_t lastManualConstrainOrientation() const { return mLastManualConstrainOrientation; }
    void setLastManualConstrainTag(int32_t tag, int32_t ratio, int32_t orientation);

    // ---- Crop mode and clearing the current tool mode
    bool enterCropMode();
    void applyCurrentCropAndConstrain(bool keep);
    void clearEditsForCurrentEditMode(const NSValidatedUserInterfaceItem *sender);

    // ---- Copied adjustments and panel state
    void saveAdjustmentHUDSettings();
    void restoreAdjustmentHUDSettings();
    void setHUDInstanceData(const id &object, const Ref<NSString> &key);
    id getHUDInstanceDataForKey(const Ref<NSString> &key) const;
    void HUDWillClose(EditPanelHost *panel) override;
    bool supportsFindCommand() const { return false; }
    void printSelection(const id &sender);

    // ---- Undo managers and menus
    NSUndoManager *localUndoManager();
    NSUndoManager *currentUndoManager();
    bool hasPendingEdit() const;
    bool validateMenuItem(NSMenuItem *item);
    // Whether the edit list's retouch events hold one of the type (1 red-eye, 2 retouch, 3 whitening).
    bool blemishEventListContains(int32_t type) const;
    void setUseCropUndoManager(bool flag) { mUseCropUndoManager = flag; }

    // ---- Adjustments
    void performContrastChange(float v, bool storeUndo, bool updateUI);
    void performDefinitionChange(float v, bool storeUndo, bool updateUI);
    void performVibrancyChange(float v, bool storeUndo, bool updateUI);
    void performTemperatureChange(float v, bool storeUndo, bool updateUI);
    void performTintChange(float v, bool storeUndo, bool updateUI);
    void performSharpnessChange(float v, bool storeUndo, bool updateUI);
    void performNoiseChange(float v, bool storeUndo, bool updateUI);
    void performExposureChange(float v, bool storeUndo, bool updateUI);
    void performSimpleChange(EditSimpleAdjustment which, float v, bool storeUndo, bool updateUI);
    void performSaturationChange(float v, float version, bool storeUndo, bool updateUI);
    void performSaturationChange(float v, bool storeUndo, bool updateUI) { performSaturationChange(v, 0, storeUndo, updateUI); }
    void performShadowsChange(float v, float version, bool storeUndo, bool updateUI);
    void performShadowsChange(float v, bool storeUndo, bool updateUI) { performShadowsChange(v, 0, storeUndo, updateUI); }
    void performHighlightsChange(float v, float version, bool storeUndo, bool updateUI);
    void performHighlightsChange(float v, bool storeUndo, bool updateUI) { performHighlightsChange(v, 0, storeUndo, updateUI); }
    void performHighlightShadowChange(bool shadows, float v, float version, bool storeUndo, bool updateUI);
    void performBlackWhitePointsChange(float black, float white, float gamma, bool storeUndo, bool updateUI);
    // The RAW white balance (kelvin, tint), exposure and recovery (EV) of a
    // photo edited from its RAW file; the photo's defaults with recovery 0 swap
    // in the default filter and drop the stored setting.
    void performRAWSettingsChange(float temperature, float tint, float exposure, float recovery, bool storeUndo,
                                  bool updateUI);
    void performNothingBecauseOfUndoBugs();

    // ---- Slider handlers (the sender's value)
    void onContrastChanged(float value) override;
    void onDefinitionChanged(float value) override;
    void onSaturationChanged(float value) override;
    void onVibrancyChanged(float value) override;
    void onSharpnessChanged(float value) override;
    void onNoiseChanged(float value) override;
    void onShadowsChanged(float value) override;
    void onHighlightsChanged(float value) override;
    void onStraightenChanged(float value);
    void onTemperatureChanged(float value) override;
    void onTintChanged(float value) override;
    void onExposureChanged(float value) override;
    void onRecoveryChanged(float value) override;
    void onBlackWhitePointsChanged(float black, float white, float gamma) override;
    void onSaturationVibrancyToggle(float value, bool useVibrancy) override;
    void deleteImage() {}

    // ---- Effects
    void performApplyEffect(EditEffect effect, int32_t level, bool storeUndo, bool updateUI);
    void respondToEffectsViewButton(int32_t button, int32_t step);
    // The Effects panel's buttons (button 4 removes every effect instead).
    void respondToEffectsViewButton0(int32_t step) { respondToEffectsViewButton(0, step); }
    void respondToEffectsViewButton1(int32_t step) { respondToEffectsViewButton(1, step); }
    void respondToEffectsViewButton2(int32_t step) { respondToEffectsViewButton(2, step); }
    void respondToEffectsViewButton3(int32_t step) { respondToEffectsViewButton(3, step); }
    void respondToEffectsViewButton5(int32_t step) { respondToEffectsViewButton(5, step); }
    void respondToEffectsViewButton6(int32_t step) { respondToEffectsViewButton(6, step); }
    void respondToEffectsViewButton7(int32_t step) { respondToEffectsViewButton(7, step); }
    void respondToEffectsViewButton8(int32_t step) { respondToEffectsViewButton(8, step); }
    // One effect each (level 0 takes it off).
    void performApplyBlackAndWhiteEffect(int32_t level, bool storeUndo, bool updateUI) {
        performApplyEffect(EditEffect::blackAndWhite, level, storeUndo, updateUI);
    }
    void performApplySepiaEffect(int32_t level, bool storeUndo, bool updateUI) {
        performApplyEffect(EditEffect::sepia, level, storeUndo, updateUI);
    }
    void performApplyAntiqueEffect(int32_t level, bool storeUndo, bool updateUI) {
        performApplyEffect(EditEffect::antique, level, storeUndo, updateUI);
    }
    void performApplyFadeEffect(int32_t level, bool storeUndo, bool updateUI) {
        performApplyEffect(EditEffect::fade, level, storeUndo, updateUI);
    }
    void performApplyBoostEffect(int32_t level, bool storeUndo, bool updateUI) {
        performApplyEffect(EditEffect::boost, level, storeUndo, updateUI);
    }
    void performApplyWhiteVignetteEffect(int32_t level, bool storeUndo, bool updateUI) {
        performApplyEffect(EditEffect::matte, level, storeUndo, updateUI);
    }
    void performApplyBlackVignetteEffect(int32_t level, bool storeUndo, bool updateUI) {
        performApplyEffect(EditEffect::vignette, level, storeUndo, updateUI);
    }
    void performApplyBlurEffect(int32_t level, bool storeUndo, bool updateUI) {
        performApplyEffect(EditEffect::edgeBlur, level, storeUndo, updateUI);
    }
    int32_t effectsViewButtonLevel(int32_t button) const;
    // The edit-list key of an effect.
    static const char *effectKey(EditEffect effect);
    // The levels of an older edit record (all zero takes them off).
    void performApplyEnhance(const EditEnhanceData &data, bool storeUndo, bool updateUI);
    Ref<EnhanceFilter> applyEnhanceFilter() const { return mApplyEnhanceFilter; }

    // ---- Crop, constrain, straighten and rotation
    void performCropChange(NSRect r, bool storeUndo, bool updateUI);
    void performCropChangeRespectingStraightenAngle(NSRect r, bool storeUndo, bool updateUI);
    void performConstrainChange(int32_t tag, int32_t ratio, int32_t orientation, NSRect r, bool storeUndo,
                                bool updateUI);
    void onConstrainChange(int32_t tag, int32_t ratio, int32_t orientation);
    float currentConstrain() const;
    int32_t currentConstrainTag() const;
    void performStraightenChange(float v, bool storeUndo, bool updateUI);
    void straightenMouseDown();
    void straightenMouseUp() {}
    void resetStraightenStartCropRect() { mResetStraightenStartCropRect = true; }
    void performRotationChange(float v, bool storeUndo, bool updateUI);
    void onRotationChanged(int32_t delta);
    void resetBlurImage();
    // Turns about the centre of a width x height image; a quarter turn swaps the two sizes.
    static Ref<NSAffineTransform> transformForImageRotation(float degrees, float scale, float *width, float *height);

    // ---- Reset and restore
    void resetAdjustmentsWithScreenRefresh(bool refresh) override;
    bool canRestoreAdjustments() const override { return true; }
    void restoreAdjustmentsWithScreenRefresh(bool refresh) override;
    void resetStraightenWithScreenRefresh(bool refresh);
    void restoreStraightenWithScreenRefresh(bool refresh);
    void resetEffectsWithScreenRefresh(bool refresh);
    void resetSlidersWithScreenRefresh(bool refresh);
    void resetFilters();
    void resetCurrentImageAndUI(bool display);
    Ref<MutableEditList> editList() const { return mEditList; }
    // The old fixed record of the working list; a RAW photo without its own
    // white balance carries the camera's defaults.
    void editListData(EditListData *out) const;
    float defaultRAWTemperature() const { return mDefaultRAWTemperature; }
    float defaultRAWTint() const { return mDefaultRAWTint; }
    float defaultRAWExposure() const { return mDefaultRAWExposure; }

    // ---- Loading an edit list
    void initializeEditWithEditList(const Ref<EditList> &list);
    bool currentImageIsRAW() const;
    bool currentImageIs16Bit() const;
    // The photo's neutral RAW temperature, tint and exposure from its decoded
    // white, and the filter that applies them.
    void updateDefaultRAWAdjustmentValues();
    Ref<EditFilter> rawAdjustFilter() const { return mRAWAdjustFilter; }
    Ref<EditFilter> rawDefaultAdjustFilter() const { return mRAWDefaultAdjustFilter; }

    // ---- Retouch events
    // Appends the events (replaying them), or with nil events makes the
    // replacement the whole list (replayed from fresh rasters).
    void performAddBlemishEvents(const Ref<NSArray> &events, const Ref<NSArray> &replacement, int32_t type,
                                 bool storeUndo, bool updateUI);
    void initializeEditWithBlemishList(const Ref<NSArray> &list);
    // A red-eye event on each eye of every face the library's detector found.
    void onApplyAutoRedeye();
    Ref<BitmapFilter> blemishFilter() const { return mBlemishFilter; }

    // ---- Tool events (points in fractions of the unrotated, uncropped photo, y up)
    void letRedeyeHandleEvent(const id &event, NSPoint point, int32_t aggressiveness, float param1, float param2,
                              float param3, float param4, int32_t algorithm, int32_t faceIndex, int32_t key);
    void letBlemishHandleEvent(const id &event, NSPoint point, float radius, int32_t drag, NSPoint sourcePoint);
    void letWhitenBrushHandleEvent(const id &event, NSPoint point, float radius, int32_t drag);
    void letColorSamplerHandleEvent(const id &event, NSPoint point, int32_t algorithm);
    void setTempTintAtPoint(NSPoint point);
    // The white balance of a second-version RAW photo from a picked neutral
    // (red / green, 1, blue / green): the temperature and tint of the white
    // the RAW decoder takes for it, with undo.
    void forceRAWReloadWithParams(const Ref<NSArray> &params);
    void setCurrentAlgorithm(int32_t algorithm) { mCurrentAlgorithm = algorithm; }
    float retouchRadiusToSliderValue(float radius) const;
    float sliderValueToRetouchRadius(float value) const;
    float scaleForRetouchTools() const;
    float blemishOpacity() const { return mBlemishOpacity; }
    void setBlemishOpacity(float opacity) { mBlemishOpacity = opacity; }

    // ---- One-click enhance
    void onApplyEnhance();

    // ---- Retouch and enhance rasters
    void initializeRetouchRasters();
    void resetRetouchRasters();
    void recreateCIImagesForBlemishFilter();
    void recreateCache1FromCache2();
    void clearRetouchRasters();
    void initializeEnhanceRaster();
    void resetEnhanceRaster();
    void clearEnhanceRaster();
    bool hasImageForFull(bool full) const;
    // The mean red, green and blue of the 3 x 3 pixels around p (A, R, G, B bytes), and 0.
    static NSRect averageAdjacentPixels(const uint8_t *p, int32_t bytesPerPixel, int32_t rowBytes);
    // Diagnostic: marks the skin (blue) and near-neutral (green) pixels of
    // the photo's other image inside rect (pixels, y from the bottom; the
    // part inside the image).
    void loadImageBytes(NSRect rect);
    Ref<CIImage> fullBlemishImage() const override { return mFullBlemishImage; }
    Ref<CIImage> smallBlemishImage() const override { return mScreenBlemishImage; }
    Ref<NSMutableData> cachedImageData1() const { return mCachedImageData1; }
    Ref<NSMutableData> cachedImageData2() const { return mCachedImageData2; }
    Ref<NSMutableData> cachedImageDataEnhance() const { return mCachedImageDataEnhance; }
    // Row bytes of a raster of 4-byte pixels: 4 x width rounded up to 16.
    static size_t argbStride(size_t width);

    // ---- Committing
    void commitImageEdits();

    // ---- Filters (nil until first used)
    Ref<EditFilter> simpleFilter(EditSimpleAdjustment which) const { return this->*kSimpleFilterFields[size_t(which)]; }
    Ref<HUDOneClickFilter> effectFilter(EditEffect effect) const { return this->*kEffectFilterFields[size_t(effect)]; }
    Ref<SaturationFilter> saturationFilter() const { return mSaturationFilter; }
    CGContextRef cgContextForBitmaps() const { return mCGContextForBitmaps; }
    Ref<HighlightShadow> highlightsShadowsFilter() const { return mHighlightsShadowsFilter; }
    Ref<BlackAndWhitePointsFilter> equalizeFilter() const { return mEqualizeFilter; }
    Ref<CropEditFilter> cropFilter() const { return mCropFilter; }
    Ref<RotationEditFilter> straightenFilter() const { return mStraightenFilter; }
    Ref<RotationEditFilter> rotationFilter() const { return mRotationFilter; }

private:
    struct EffectRow;
    struct EnhanceStatistics;
    void enhanceWithoutFaces(const EnhanceStatistics &st);
    void enhanceWithFaces(const EnhanceStatistics &st);
    void retireVersionOneFilters();
    struct RasterGeometry {
        uint32_t width = 0, height = 0, rowBytes = 0;
        int32_t radius = 0;
    };
    // One user action: its undo steps form one group under the action's name.
    class UndoEvent {
    public:
        UndoEvent(Edit &edit, const char *nameKey);
        ~UndoEvent();
        UndoEvent(const UndoEvent &) = delete;
        UndoEvent &operator=(const UndoEvent &) = delete;
        void name(const char *nameKey);

    private:
        Ref<NSUndoManager> mManager;
    };
    static const EffectRow kEffects[];
    void releaseFilters();
    KRPhotoInfo *photoOfRecord(const OnScreenImage *record) const;
    void clearRecord(OnScreenImage &record, bool dropPhoto);
    Ref<CIImage> screenCIImage() const;
    Ref<CIImage> chainOne(const Ref<EditFilter> &f, const Ref<CIImage> &img, bool full, NSSize radii, CGSize scaled,
                          CGSize original);
    Ref<CIImage> rotateLast(const Ref<CIImage> &img, bool full);
    Ref<CIImage> fullChain();
    void reportEditsAndRotation();
    bool canRebuild(KRPhotoInfo *photo) const;
    void ensureFullImage(KRPhotoInfo *photo, bool raw);
    CGColorSpaceRef commitOutput(KRPhotoInfo *photo, const Ref<CIImage> &image, CGSize size, Ref<NSData> &profile,
                                 Ref<KRImageMetadata> &metadata) const;
    bool renderAndWrite(KRPhotoInfo *photo, const Ref<CIImage> &image, CGSize size, bool saving16Bit);
    // renderAndWrite behind the controller's progress display.
    bool renderFullImageInForeground(KRPhotoInfo *photo, const Ref<CIImage> &image, CGSize size, bool saving16Bit);
    bool queueRender(EditBackgroundRender *background, KRPhotoInfo *photo, const Ref<CIImage> &image, CGSize size,
                     bool saving16Bit, bool raw);
    EditBackgroundRender *backgroundFor(bool rebuild) const;
    void removeFromRotationAlbum(KRPhotoInfo *photo);
    void makeCommittedThumbnail(KRPhotoInfo *photo, const Ref<CIImage> &full, CGSize size);
    bool writeCommit(KRPhotoInfo *photo, bool rebuild, bool raw);
    bool writeEightBit(KRFileImage *target, const Ref<CIImage> &image, CGSize size, CGColorSpaceRef space,
                       const Ref<KRImageMetadata> &metadata, const Ref<NSData> &profile, KRLibraryStore *store);
    CGColorSpaceRef commitColorSpace(Ref<NSData> &profile) const;
    void recordCommit(KRPhotoInfo *photo, bool rebuild);
    void activate(const Ref<EditFilter> &f, bool on);
    void registerUndo(std::function<void()> step);
    void setSubValues(const char *key, float newVersion, std::initializer_list<std::pair<const char *, float>> values);
    Ref<NSDictionary> sub(const char *key) const;
    void removeKey(const char *key);
    void moveSlider(EditHUDSlider which, float v);
    void writeCrop(NSRect r, const int32_t *constraint);
    void afterCropChange(bool updateUI);
    void loadCrop(const Ref<EditList> &list);
    Ref<EditList> listForDelivery(KRPhotoInfo *photo, KRImage *image, bool screen);
    bool buildFilters(const Ref<EditList> &list, bool screen);
    void afterDelivery();
    void storedFit(KRPhotoInfo *p, CGSize &full, CGSize &cropped, NSRect &crop, float &rotation) const;
    bool worthReload(NSSize n) const;
    Ref<EditList> storedOrDefaultList() const;
    void setAdjustmentsFrom(const Ref<EditList> &list);
    void turnOffToneGroup(EditEffect effect, bool storeUndo, bool updateUI);
    void runOnRAWOrPlain(EditSimpleAdjustment which, float value);
    KRImage *rawSourceImage(KRPhotoInfo **photo) const;
    float rawTemperatureOr(float stored) const;
    // The white balance picked on a RAW photo: the mean camera colour of the
    // picked block becomes the temperature and tint (the first RAW version only).
    void pickRAWWhiteBalance(double r, double g, double b);
    // Temperature, tint, exposure and recovery as stored, else the photo's defaults.
    std::array<float, 4> rawSettings() const;
    NSRect storedCropRect() const;
    float displayRotation() const;
    NSRect unrotatedDisplayRect(NSRect rect, bool full) const;
    void restoreCropModeEntry(bool constraintChanged);
    void proposeCropModeCrop();
    NSRect largestConstrainedCrop() const;
    void clearBlemishEventsOfType(int32_t type, const char *undoName);
    float storedStraighten() const;
    bool wideRasters() const;
    bool sizeRaster(Ref<NSMutableData> &raster, const OnScreenImage &record, const char *message);
    void fillRaster(Ref<NSMutableData> &raster, const OnScreenImage &record, const Ref<EditFilter> &rawFilter);
    RasterGeometry rasterGeometry(bool full) const;
    void tellBitmapFilterRasters();
    void setUpRetouchRasters(bool full);
    void replayBlemishEvent(const id &event);
    void applyNewBlemishEvents(const char *undoName, int32_t type);
    void ensureBlemishFilter();
    void makeBitmapContexts();
    void storeBlemishList(const Ref<NSMutableArray> &list);
    void clearHistogramCounts();
    Ref<CIImage> histogramChain(Ref<CIImage> image, double scale);
    bool histogramBitmap(uint32_t width, uint32_t height);
    bool makeIconBase();
    bool iconShows(const EditFilter *f, bool withEffects, bool withoutSepiaAntiqueOrBW) const;
    CGImageRef turnedThumbnail(CGImageRef thumbnail, float difference);

    OnScreenImage mCurrentImage;
    OnScreenImage mCurrentFullImage;
    std::recursive_mutex mCurrentImageLock;
    std::recursive_mutex mCurrentFullImageLock;
    Ref<CIImage> mCurrentFilterImage;
    Ref<CIImage> mCurrentFullFilterImage;
    // The single-value adjustments and the one-click effects, each made on
    // first use; the two tables below give each kind's field.
    Ref<EditFilter> mContrastFilter, mDefinitionFilter, mVibrancyFilter, mColorCorrectionFilter, mTintFilter,
        mSharpnessFilter, mNoiseFilter, mLightingFilter;
    Ref<HUDOneClickFilter> mBlackAndWhiteFilter, mSepiaFilter, mAntiqueFilter, mFadeFilter, mBoostFilter,
        mVignetteWhiteFilter, mVignetteBlackFilter, mEdgeBlurFilter;
    using SimpleFilterField = Ref<EditFilter> Edit::*;
    using EffectFilterField = Ref<HUDOneClickFilter> Edit::*;
    static const std::array<SimpleFilterField, size_t(EditSimpleAdjustment::count)> kSimpleFilterFields;
    static const std::array<EffectFilterField, size_t(EditEffect::count)> kEffectFilterFields;
    Ref<SaturationFilter> mSaturationFilter;
    Ref<EnhanceFilter> mApplyEnhanceFilter;
    Ref<BlackAndWhitePointsFilter> mEqualizeFilter;
    Ref<CropEditFilter> mCropFilter;
    Ref<HighlightShadow> mHighlightsShadowsFilter;
    Ref<RotationEditFilter> mStraightenFilter;
    Ref<RotationEditFilter> mRotationFilter;
    Ref<NSMutableArray> mFilterArray;
    Ref<BitmapFilter> mBlemishFilter;
    Ref<EditFilter> mRAWAdjustFilter, mRAWDefaultAdjustFilter;
    Ref<NSDictionary> mRAWFilterOptions;  // the decode options both RAW filters were made from
    Ref<NSMutableData> mCachedImageData1, mCachedImageData2, mCachedImageDataEnhance;
    CGImageRef mScreenBlemishImageRef = nullptr, mFullBlemishImageRef = nullptr;
    Ref<CIImage> mScreenBlemishImage, mFullBlemishImage;
    float mToolParam[20] = {};
    Ref<NSMutableData> mHistoRaster;
    size_t mHistoRasterSize = 0;
    uint32_t mHistoRasterWidth = 0, mHistoRasterHeight = 0;
    Ref<CIImage> mBlurImage, mFlattenedBlurImage;
    bool mBlurWithFull = false;
    Ref<CIImage> mSmallBlurImage;
    Ref<NSMutableData> mSmallBlurRasterData;
    EditMgrHost *mEditMgr = nullptr;
    EditLayerHost *mEditLayer = nullptr;
    HistogramRecord mHistogram;
    bool mClearedHisto = false;
    bool mHasAlitvec = false;  // the processor has a vector unit
    float mBlemishOpacity = 0;
    int32_t mCurrentAlgorithm = 0;
    bool mBypassCropFilter = false, mBypassRotationFilter = false;
    bool mBypassAdjustmentFilters = false, mBypassEffectFilters = false;
    NSSize mCurrentFrameSize{0, 0};
    Ref<MutableEditList> mEditList;
    bool mEditListLoaded = false;
    Ref<NSMutableArray> mNewBlemishEvents;
    float mDefaultRAWTemperature = 0, mDefaultRAWTint = 0, mDefaultRAWExposure = 0;
    NSRect mStraightenStartCropRect{};
    bool mResetStraightenStartCropRect = false;
    Ref<NSUndoManager> mEditUndoManager;
    Ref<NSUndoManager> mCropModeUndoManager;
    bool mUseCropUndoManager = false;
    int32_t mLastManualConstrainTag = 0, mLastManualConstrainRatio = 1, mLastManualConstrainOrientation = 0;
    NSRect mCropModeInitialCropRect{};
    float mCropModeInitialConstrainTag = 0, mCropModeInitialConstrainRatio = 1, mCropModeInitialConstrainOrientation = 0;
    bool mPendingEdit = false;
    bool mSliderDragInProgress = false;
    Ref<CIImage> mIconImage;
    Ref<NSMutableData> mIconRaster;
    CGImageRef mIconImageRef = nullptr;
    Ref<NSMutableDictionary> mHUDInstanceStorage;
    bool mFinishing = false;
    CGContextRef mCGContextForBitmaps = nullptr;  // owned
    Ref<CIContext> mCIContextForBitmaps;
    Ref<CIContext> mCIContextForBitmapsNullWorkingCS;
    bool mActive = false;
};
