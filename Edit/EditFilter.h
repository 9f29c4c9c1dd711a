// Every adjustment and effect of the editor is an EditFilter: it wraps one or
// more filters of the filter layer, knows its place in the chain and the
// undo name of its changes.
#pragma once

#include "platform/CoreImage/CoreImage.h"

#include <cstdint>

// What the filters ask of the edit engine when they switch between the
// screen and the full-size image. The engine installs itself.
class EditFilterHost {
public:
    virtual ~EditFilterHost() = default;
    // Screen image size over full-size image size (at least 0.25).
    virtual float currentSharpnessRatio() const = 0;
    // Makes the edge blur's blurred copy for the full-size (true) or the screen
    // chain (kept until cleared) and gives it back.
    virtual Ref<CIImage> setBlur(bool full) = 0;
};

// Places in the chain; the chain applies ascending orders.
enum EditFilterOrder : int32_t {
    kEditOrderRAW = 0,
    kEditOrderBitmap = 0,
    kEditOrderRotation = 1,
    kEditOrderCrop = 2,
    kEditOrderEdgeBlur = 3,
    kEditOrderHighlightShadow = 4,
    kEditOrderLevels = 5,
    kEditOrderContrast = 6,
    kEditOrderDefinition = 7,
    kEditOrderBrightness = 8,
    kEditOrderEnhance = 9,
    kEditOrderTemperature = 10,
    kEditOrderTint = 11,
    kEditOrderSaturation = 12,
    kEditOrderVibrancy = 13,
    kEditOrderBlackAndWhite = 14,
    kEditOrderSepia = 15,
    kEditOrderFade = 18,
    kEditOrderAntique = 19,
    kEditOrderBoost = 19,
    kEditOrderExposure = 20,
    kEditOrderGamma = 20,
    kEditOrderSharpness = 21,
    kEditOrderNoise = 21,
    kEditOrderMatte = 22,
    kEditOrderVignette = 23,
    kEditOrderBrush = 24,
};

class EditFilter : public NSObject {
    KR_DECLARE_CLASS(EditFilter, NSObject)
public:
    EditFilter() = default;
    // Keeps the filter and gives it its defaults; the name is an undo-name
    // key already looked up (or nil); version 1.
    void initWithFilter(const Ref<CIFilter>& filter, const Ref<NSString>& name, int32_t filterOrder);
    // Registers the program's own filters with the filter layer (once).
    static void loadQuartzAndCustomFilters();

    virtual Ref<CIFilter> filter() const { return mFilter; }
    virtual Ref<NSString> name() const { return mName; }
    int32_t filterOrder() const { return mFilterOrder; }
    float version() const { return mVersion; }

    // The image through the filter; nil without a filter or an output.
    virtual Ref<CIImage> chainWithImage(const Ref<CIImage>& image);
    // Screen or full-size variants of size-dependent parameters; the base has none.
    virtual void fullVersion(EditFilterHost* edit);
    virtual void smallVersion(EditFilterHost* edit);
    // Neutral settings; the base has none.
    virtual void resetValues();
    virtual bool canRebuildAfterUsing() const { return false; }
    virtual bool chainNormallyForCommit() const { return true; }
    virtual bool oneTimeFilter() const { return true; }
    virtual bool filterScales() const { return true; }

protected:
    // The filter of a registered name (nil when unknown).
    static Ref<CIFilter> named(const char* filterName);
    // The localized undo name of a key.
    static Ref<NSString> undoName(const char* key);
    // Sets a number input of a filter.
    static void setNumber(const Ref<CIFilter>& f, const char* key, double value);
    // The image through f ("inputImage" in, "outputImage" out); nil when f is nil.
    static Ref<CIImage> through(const Ref<CIFilter>& f, const Ref<CIImage>& image);

    Ref<CIFilter> mFilter;
    Ref<NSString> mName;
    int32_t mFilterOrder = 0;
    float mVersion = 1.0f;
};
