// Recording fakes of the edit view, its panels and the main window, and a
// fixture with one editor over photos of a fake library.
#pragma once

#include "Edit/Edit.h"
#include "tests/model/ModelTestSupport.h"

#include "model/KRImage.h"
#include "model/KRSelectionList.h"
#include "platform/Foundation/NSNull.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace edit_test {

using Log = std::vector<std::string>;

inline std::string fmt(const char *name, double v) {
    char buf[96];
    snprintf(buf, sizeof buf, "%s %g", name, v);
    return buf;
}

class FakeSlider : public EditSliderHost {
public:
    FakeSlider(Log &log, std::string name) : mLog(log), mName(std::move(name)) {}
    void setCurrentValue(float v) override { mLog.push_back(fmt((mName + " value").c_str(), v)); }
    void setNeedsDisplay(bool) override { mLog.push_back(mName + " redraw"); }

private:
    Log &mLog;
    std::string mName;
};

class FakeLevels : public EditLevelsSliderHost, public EditHistogramViewHost {
public:
    explicit FakeLevels(Log &log) : mLog(log) {}
    void setCurrentLeftValue(float v) override { mLog.push_back(fmt("levels left", v)); }
    void setCurrentRightValue(float v) override { mLog.push_back(fmt("levels right", v)); }
    void setCurrentCenterValue(float v) override { mLog.push_back(fmt("levels centre", v)); }
    void setNeedsDisplay(bool) override { mLog.push_back("redraw"); }
    void setBlackPoint(float v) override { mLog.push_back(fmt("histogram black", v)); }
    void setWhitePoint(float v) override { mLog.push_back(fmt("histogram white", v)); }
    void invalidateScale() override { mLog.push_back("histogram rescale"); }

private:
    Log &mLog;
};

class FakeHUD : public EditHUDHost, public EditStraightenHUDHost, public EditCropHUDHost {
public:
    explicit FakeHUD(Log &log) : mLog(log), mLevels(log), mStraighten(log, "straighten") {
        const char *names[] = {"contrast", "definition", "saturation", "temperature", "tint",
                               "sharpness", "exposure", "highlights", "shadows", "noise"};
        for (auto *n : names) mSliders.emplace_back(log, n);
    }
    void setEdit(Edit *edit) override { mEdit = edit; }
    Edit *currentEdit() const override { return mEdit; }
    void initializeUI() override { mLog.push_back("initializeUI"); }
    void notProcessingRAW() override { mLog.push_back("notProcessingRAW"); }
    bool useVibrancy() const override { return vibrancy; }
    void setUseVibrancy(bool flag) override {
        vibrancy = flag;
        mLog.push_back(flag ? "vibrancy mode" : "saturation mode");
    }
    void useRAWSliderRanges(bool flag) override { mLog.push_back(flag ? "RAW ranges" : "plain ranges"); }
    void processingRAW(float, float, float, float) override { mLog.push_back("processingRAW"); }
    EditSliderHost *slider(EditHUDSlider which) override { return &mSliders[size_t(which)]; }
    EditLevelsSliderHost *limitsSlider() override { return &mLevels; }
    EditHistogramViewHost *histogramView() override { return &mLevels; }
    EditSliderHost *straightenSlider() override { return &mStraighten; }
    void setConstrain(int32_t tag, int32_t ratio, int32_t orientation) override {
        mLog.push_back("crop panel " + std::to_string(tag) + " " + std::to_string(ratio) + " " +
                       std::to_string(orientation));
    }
    bool vibrancy = false;

private:
    Log &mLog;
    Edit *mEdit = nullptr;
    FakeLevels mLevels;
    FakeSlider mStraighten;
    std::vector<FakeSlider> mSliders;
};

class FakeLayer : public EditLayerHost {
public:
    explicit FakeLayer(Log &log) : mLog(log) {}
    NSSize targetBoundsSize() const override { return target; }
    NSRect bounds() const override { return NSRect{{0, 0}, target}; }
    NSRect imageFrame() const override { return frame; }
    NSSize imageLayerFrameSize() const override { return frame.size; }
    void quickResetBounds() override { mLog.push_back("quickResetBounds"); }
    void setNeedsDisplay() override { mLog.push_back("layer redraw"); }
    bool shouldShowNavigator() const override { return false; }
    bool imageProviderHasFullSizeImage() const override { return fullShown; }
    bool inCropViewMode() const override { return cropView; }
    void setBlemishMode(bool, bool) override { mLog.push_back("leave retouch"); }
    void setRedeyeMode(bool, bool) override { mLog.push_back("leave red-eye"); }
    void setWhiteBalanceMode(bool, bool) override { mLog.push_back("leave white balance"); }
    void setStraightenMode(bool) override { mLog.push_back("leave straighten"); }
    void userClosedNavigationHUD() override { mLog.push_back("navigation closed"); }
    bool inBlemishMode() const override { return retouchMode; }
    bool inRedeyeMode() const override { return redEyeMode; }
    bool inStraightenMode() const override { return straightenMode; }
    NSSize target{800, 800};
    NSRect frame{{0, 0}, {300, 200}};
    bool cropView = false, fullShown = false, retouchMode = false, redEyeMode = false, straightenMode = false;

private:
    Log &mLog;
};

class FakeView : public EditViewHost, public EditMainWindowHost {
public:
    explicit FakeView(Log &log) : mLog(log) {}
    void setNeedsDisplayForLayer(EditLayerHost *) override { mLog.push_back("display"); }
    void waitForCompletedAnimationIfRequired() override {}
    void updateSelection() override { mLog.push_back("updateSelection"); }
    void updateCropRectUI(bool flag) override { mLog.push_back(flag ? "crop marks" : "crop marks quiet"); }
    void updateCropRectUI(bool, bool wait) override { mLog.push_back(wait ? "crop marks waited" : "crop marks"); }
    void onRotatePhoto(int32_t degrees) override { mLog.push_back("turn " + std::to_string(degrees)); }
    void doFinalRotate() override { mLog.push_back("doFinalRotate"); }
    void makeFirstResponder() override {}
    void performRevert() override { mLog.push_back("performRevert"); }
    bool showHiddenPhotos() const override { return false; }
    NSUndoManager *documentUndoManager() override { return documentUndo.get(); }
    bool validateMenuItem(NSMenuItem *) override { return mainValidates; }
    void setSelection(KRSelectionList *list) override {
        mLog.push_back("selection of " + std::to_string(list ? list->count() : -1));
    }
    void printDocument(const id &) override { mLog.push_back("print"); }
    bool mainValidates = false;
    Ref<NSUndoManager> documentUndo = makeRef<NSUndoManager>();

private:
    Log &mLog;
};

class FakeBlemishHUD : public EditBlemishHUDHost {
public:
    void resetBrushSelection() override {}
    float radius() const override { return brushSize; }
    bool isVisible() const override { return visible; }
    bool useMagicBrush() const override { return magic; }
    bool autoChooseSource() const override { return autoSource; }
    void setAutoChooseSource(bool flag) override { autoSource = flag; }
    int32_t redeyeTool() const override { return tool; }
    float brushSize = 0.5f;
    bool visible = true, magic = true, autoSource = true;
    int32_t tool = 1;
};

class FakeNavigation : public EditNavigationHost {
public:
    bool panelIsVisible() const override { return true; }
    void closePanel() override {}
};

class FakeEditMgr : public EditMgrHost {
public:
    FakeEditMgr() : hud(log), layer(log), view(log) {}
    EditHUDHost *hudController() override { return withPanels ? &hud : nullptr; }
    EditStraightenHUDHost *straightenHUDController() override { return withPanels ? &hud : nullptr; }
    EditCropHUDHost *cropHUDController() override { return withPanels ? &hud : nullptr; }
    EditBlemishHUDHost *blemishHUDController() override { return withPanels ? &blemish : nullptr; }
    EditNavigationHost *navigationController() override { return &navigation; }
    EditLoupeHost *loupeController() override { return nullptr; }
    EditBackgroundRender *backgroundRenderMgr() override { return background; }
    EditViewHost *mainView() override { return &view; }
    EditMainWindowHost *controller() override { return &view; }
    void showNavigationPanel(Edit *) override {}
    void refreshPanels() override { log.push_back("refreshPanels"); }
    void resetToolbar() override { log.push_back("resetToolbar"); }
    void updatePanelsForEditChange() override {}
    bool showOriginalKeyDown() const override { return false; }
    void cancelShowOriginalKeyDown() override {}
    bool inFullScreen() const override { return fullScreen; }
    void makeWindowKeyAndOrderFront() override { log.push_back("window to front"); }
    Album *currentAlbum() override { return nullptr; }
    bool showPlacard() const override { return true; }
    bool showTools() const override { return false; }
    bool isCloseStackEnabled() const override { return false; }
    bool isOpenStackEnabled() const override { return true; }
    bool canAnimateOnScreen() const override { return animates; }
    KRPhotoInfo *infoAfterOnScreenImage(KRPhotoInfo *) override { return nullptr; }
    KRPhotoInfo *infoBeforeOnScreenImage(KRPhotoInfo *) override { return nullptr; }
    int32_t facesInPhoto(KRPhotoInfo *photo) override { return faces[photo]; }
    std::vector<EditDetectedFace> detectedFaces(KRPhotoInfo *) override { return detected; }
    std::vector<EditDetectedFace> detected;
    void loadFaceHistograms(KRPhotoInfo *, uint8_t *, size_t, size_t, int32_t, int32_t, double *count,
                            uint32_t *luminosity, double *redSum, double *greenSum) override {
        *count += face.count, *redSum += face.redSum, *greenSum += face.greenSum;
        for (int i = 0; i < 256; ++i) luminosity[i] += face.luminosity[size_t(i)];
    }
    struct FaceSkin {
        double count = 0, redSum = 0, greenSum = 0;
        std::array<uint32_t, 256> luminosity{};
    } face;
    KRImage *loadedImageForPhoto(KRPhotoInfo *, NSSize) override { return nullptr; }
    KRImage *reloadInfo(KRPhotoInfo *, NSSize size) override {
        log.push_back("reload " + std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)));
        return nullptr;
    }
    void committingEditForPhoto(KRPhotoInfo *, Edit *) override { log.push_back("committing"); }
    void notifyCommittedEdits() override { log.push_back("committed"); }
    void beginProgress(const Ref<NSString> &text) override { log.push_back("progress " + text->UTF8String()); }
    void endProgress() override { log.push_back("progress end"); }
    void queueReportText(const Ref<NSString> &text, const Ref<NSString> &title, bool show) override {
        log.push_back("report " + title->UTF8String() + (show ? " shown" : ""));
        reports.push_back(text->UTF8String());
    }
    void nextReportIfTitle(const Ref<NSString> &title) override { log.push_back("next " + title->UTF8String()); }
    void HUDWillClose(EditPanelHost *) override { log.push_back("panel closing"); }
    void ensureToolPanel(Edit *) override { log.push_back("tool panel"); }
    std::vector<std::string> reports;

    bool has(const std::string &entry) const { return std::find(log.begin(), log.end(), entry) != log.end(); }

    Log log;
    FakeHUD hud;
    FakeLayer layer;
    FakeView view;
    FakeNavigation navigation;
    FakeBlemishHUD blemish;
    std::map<KRPhotoInfo *, int32_t> faces;
    bool withPanels = true, animates = true, fullScreen = false;
    EditBackgroundRender *background = nullptr;
};

// A KRImage of w x h pixels of A, R, G, B bytes, top row first (the caller owns one reference).
inline KRImage *argbImage(const std::vector<uint8_t> &argb, size_t w, size_t h) {
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef ctx = CGBitmapContextCreate(nullptr, w, h, 8, w * 4, space, kCGImageAlphaPremultipliedFirst);
    std::memcpy(CGBitmapContextGetData(ctx), argb.data(), std::min(argb.size(), w * h * 4));
    CGImageRef cg = CGBitmapContextCreateImage(ctx);
    auto *image = new KRCacheImage;
    image->retain();
    image->setSize(CGSize{CGFloat(w), CGFloat(h)});
    image->setCGImage(cg);
    CGImageRelease(cg);
    CGContextRelease(ctx);
    CGColorSpaceRelease(space);
    return image;
}

// A KRImage of w x h opaque pixels of one 8-bit grey level (the caller owns one reference).
inline KRImage *greyImage(size_t w, size_t h, uint8_t level) {
    std::vector<uint8_t> argb(w * h * 4, level);
    for (size_t i = 0; i < w * h; ++i) argb[4 * i] = 255;
    return argbImage(argb, w, h);
}

// The image rendered as A, R, G, B bytes with the working space left out (values pass unchanged).
inline std::vector<uint8_t> rendered(const Ref<CIImage> &image, size_t w, size_t h) {
    auto options = NSMutableDictionary::dictionary();
    options->setObject(NSNull::null(), kCIContextWorkingColorSpace);
    std::vector<uint8_t> out(w * h * 4);
    EXPECT_TRUE(CIContext::contextWithOptions(options)->render(image, out.data(), ptrdiff_t(4 * w),
                                                               CGRect{{0, 0}, {CGFloat(w), CGFloat(h)}},
                                                               kCIFormatARGB8, nullptr));
    return out;
}

class EditTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        setenv("TZ", "UTC", 1);
        setenv("LC_ALL", "C", 1);
        mEdit = makeRef<Edit>();
        mEdit->setEditMgr(&mgr);
        mEdit->setEditLayer(&mgr.layer);
        mEdit->initializeWithRect(NSMakeRect(0, 0, 800, 800));
    }
    void TearDown() override {
        if (mEdit) mEdit->releaseEditResources();
        mEdit = nullptr;
        for (auto *i : mImages) i->release();
        ModelTest::TearDown();
    }

    // Points the editor at a photo (state, stored list) with a screen image.
    KRPhotoInfo *showPhoto(uint32_t key, size_t w = 60, size_t h = 40, int32_t state = 0,
                           const Ref<EditList> &stored = nullptr) {
        KRPhotoInfo *p = addPhoto(key, 100);
        mStore->beginWriteTransaction();
        p->setEditState(state, false);
        if (stored) p->setEditList(stored);
        mStore->endTransaction();
        KRImage *image = greyImage(w, h, 64), *original = greyImage(1, 1, 0);
        original->setSize(CGSize{CGFloat(w), CGFloat(h)});
        mImages.push_back(image), mImages.push_back(original);
        mStore->beginWriteTransaction();
        p->storeImage(kKRImageOriginal, original);
        mStore->endTransaction();
        mEdit->setCurrentPhoto(p, image);
        mgr.log.clear();
        return p;
    }

    // Undo steps on the stack (undone and redone to count them; the log is kept).
    size_t undoSteps() {
        size_t n = 0;
        auto *um = mEdit->currentUndoManager();
        Log kept = mgr.log;
        while (um->canUndo()) um->undo(), ++n;
        for (size_t i = 0; i < n; ++i) um->redo();
        mgr.log = kept;
        return n;
    }

    FakeEditMgr mgr;
    Ref<Edit> mEdit;
    std::vector<KRImage *> mImages;
};

}  // namespace edit_test
