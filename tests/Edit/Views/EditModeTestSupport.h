// Recording fakes of the edit view's grid, the photo layers and the panels,
// and a fixture with an edit mode controller over a converted sample
// library's photos shown in a real film strip.
#pragma once

#include "tests/Browser/FakeArchiveHost.h"
#include "Edit/Views/EditArchiveHost.h"
#include "platform/AppKit/NSSlider.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "Edit/Views/EditMgr.h"
#include "Edit/Views/KREditThumbView.h"
#include "tests/Album/AlbumSampleLibrary.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include "Album/Album.h"
#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRStack.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace editmode_test {

using Log = std::vector<std::string>;

inline Log &sharedLog() {
    static Log log;
    return log;
}

class FakePhotoLayer : public NSObject, public KREditPhotoLayerHost {
public:
    NSSize targetBoundsSize() const override { return target; }
    NSRect bounds() const override { return NSRect{{0, 0}, target}; }
    NSRect imageFrame() const override { return NSRect{{0, 0}, target}; }
    NSSize imageLayerFrameSize() const override { return target; }
    void quickResetBounds() override {}
    void setNeedsDisplay() override {}
    bool shouldShowNavigator() const override { return false; }
    bool imageProviderHasFullSizeImage() const override { return false; }
    bool inBlemishMode() const override { return retouch; }
    bool inRedeyeMode() const override { return redEye; }
    bool inCropViewMode() const override { return crop; }
    bool inStraightenMode() const override { return straighten; }
    void setBlemishMode(bool flag, bool) override { retouch = flag; }
    void setRedeyeMode(bool flag, bool) override { redEye = flag; }
    void setWhiteBalanceMode(bool flag, bool) override { whiteBalance = flag; }
    void setStraightenMode(bool flag) override { straighten = flag; }
    void userClosedNavigationHUD() override {}
    void setEdit(Edit *e) override { edit = e; }
    void setTargetBoundsSize(NSSize size) override { target = size; }
    void updateZoomSlider() override { sharedLog().push_back("zoom slider"); }
    bool inWhiteBalanceMode() const override { return whiteBalance; }
    void setEditCropMode(bool flag) override { crop = flag; }
    void showCropUILayer(bool) override {}
    Edit *edit = nullptr;
    NSSize target{0, 0};
    bool retouch = false, redEye = false, crop = false, straighten = false, whiteBalance = false;
};

class FakeGridView : public EditGridViewHost {
public:
    void setNeedsDisplayForLayer(EditLayerHost *) override {}
    void waitForCompletedAnimationIfRequired() override {}
    void updateSelection() override {}
    void updateCropRectUI(bool) override {}
    void updateCropRectUI(bool, bool) override {}
    void onRotatePhoto(int32_t) override {}
    void doFinalRotate() override {}
    void makeFirstResponder() override {}
    NSRect editViewFrame() const override { return NSMakeRect(0, 0, 1000, 600); }
    NSRect frameForPhotoAtIndex(int32_t index, int32_t gridSize) override {
        log.push_back("frame " + std::to_string(index) + " of " + std::to_string(gridSize));
        float w = 1000.0f / float(std::max(1, gridSize));
        return NSMakeRect(w * float(index), 0, w, 600);
    }
    void addLayerAtIndex(int32_t index, bool replace, int32_t direction, NSRect, bool) override {
        log.push_back("add " + std::to_string(index) + (replace ? " replace " : " new ") + std::to_string(direction));
    }
    void removeLayerAtIndex(int32_t index, bool replace, int32_t direction, bool) override {
        log.push_back("remove " + std::to_string(index) + (replace ? " replace " : " close ") +
                      std::to_string(direction));
    }
    void removeLayer(KREditPhotoLayerHost *) override { log.push_back("remove layer"); }
    void prepareForAnimation(bool) override {}
    void layoutPhotosWithRedraw() override { log.push_back("layout"); }
    void setNeedsDisplay(bool) override {}
    void invalidateCursorRects() override { log.push_back("cursor rects"); }
    void setTransitionStateToView(bool toView, bool) override { log.push_back(toView ? "fly in" : "flown"); }
    void setBackgroundTransitionImage(NSImage *, NSColor *) override {}
    void onCropChanged(const id &) override {
        log.push_back("crop changed");
        if (layer) layer->crop = !layer->crop;
    }
    void setSizeIncrement(double fraction) override { zoom = fraction; }
    NSView *view() override { return mView.get(); }
    double zoom = -1;
    FakePhotoLayer *layer = nullptr;  // the layer onCropChanged puts into crop mode
    Ref<NSView> mView = makeRef<NSView>(NSMakeRect(0, 0, 1000, 600));
    bool has(const std::string &entry) const { return std::find(log.begin(), log.end(), entry) != log.end(); }
    Log log;
};

class FakePanel : public EditModePanel {
public:
    explicit FakePanel(std::string name) : mName(std::move(name)) {}
    void setEdit(Edit *e) override { edit = e; }
    void showPanel() override { visible = true, note("show"); }
    void showPanel(Edit *) override { visible = true, note("show"); }
    void closePanel() override { visible = false, note("close"); }
    bool isVisible() const override { return visible; }
    bool panelIsVisible() const override { return visible; }
    void setHUDMode(int32_t mode) override { note("mode " + std::to_string(mode)); }
    Edit *edit = nullptr;
    bool visible = false;

private:
    void note(const std::string &what) { sharedLog().push_back(mName + " " + what); }
    std::string mName;
};

// The library window as edit mode sees it: its window, size slider and the way out.
class FakeArchive : public pvtest::FakeArchiveHost, public EditArchiveHost {
public:
    NSSlider *thumbnailSizer() override { return slider.get(); }
    void selectionChanged() override { ++selectionChanges; }
    NSWindow *documentWindow() override { return window.get(); }
    void showPhotos(const id &) override { ++shown; }
    Ref<NSSlider> slider;
    int selectionChanges = 0;
    Ref<NSWindow> window;
    int shown = 0;
};

// A view that steps the controller on a key (right, left) or a click (forward).
class StepperView : public NSView {
public:
    explicit StepperView(EditMgr *mgr) : NSView(NSMakeRect(0, 0, 400, 300)), mMgr(mgr) {}
    bool acceptsFirstResponder() const override { return true; }
    void keyDown(NSEvent *event) override {
        if (event->keyCode() == 124) mMgr->nextImage();
        else mMgr->previousImage();
    }
    void mouseDown(NSEvent *) override { mMgr->nextImage(); }
    void flagsChanged(NSEvent *) override { mMgr->_modifiersChanged(nullptr); }

private:
    EditMgr *mMgr;
};

// A controller whose Effects panel is a fake (unless the real panels are asked for).
class TestEditMgr : public EditMgr {
public:
    FakePanel *effects = nullptr;
    bool realPanels = false;

protected:
    std::unique_ptr<EditModePanel> makePanel(EditModePanelKind kind) override {
        if (realPanels) return EditMgr::makePanel(kind);
        if (kind != EditModePanelKind::effects) return nullptr;
        auto panel = std::make_unique<FakePanel>("effects");
        effects = panel.get();
        return panel;
    }
};

class EditModeTest : public ::testing::Test {
protected:
    void open(int photoCount) {
        setenv("TZ", "UTC", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        sharedLog().clear();
        ASSERT_TRUE(session.begin("edit-mode", NSMakeSize(1280, 800)));
        doc = AlbumOpenSampleLibrary(folder, photoCount);
        ASSERT_TRUE(doc);
        db = doc->db();
        auto *albums = dynamic_cast<AlbumMgr *>(doc->albumMgr());
        ASSERT_TRUE(albums);
        album = albums->archiveAlbum();
        ASSERT_TRUE(album);
        KREditContainer::setLayerMaker([] { return Ref<NSObject>(makeRef<FakePhotoLayer>()); });
        mgr = makeRef<TestEditMgr>();
        mgr->setEditView(&view);
        mgr->setCurrentAlbum(album);
        scroll = makeRef<NSScrollView>(NSMakeRect(0, 0, 800, 120));
        strip = makeRef<KREditThumbView>(NSMakeRect(0, 0, 800, 100));
        scroll->setDocumentView(strip);
        mgr->setThumbView(strip.get());
        strip->rebuildViewWithController(mgr.get(), true);
        for (long i = 0; i < strip->count(); ++i) photos.push_back(strip->_thumbAtIndex(i)->photo);
        ASSERT_EQ(long(photos.size()), long(photoCount));
    }
    void TearDown() override {
        while (mgr && mgr->editCount() > 0) mgr->removeEditAtIndex(mgr->editCount() - 1);
        mgr = nullptr;
        strip = nullptr;
        scroll = nullptr;
        KREditContainer::setLayerMaker(nullptr);
        if (doc) doc->close();
        doc = nullptr;
        session.finish(nullptr);
    }
    FakePhotoLayer *layerAt(int32_t i) { return dynamic_cast<FakePhotoLayer *>(mgr->containerAtIndex(i)->editLayer()); }
    KRPhotoInfo *photoAt(int32_t i) { return mgr->containerAtIndex(i)->edit()->currentInfo(); }
    // Marks the strip's thumbs of the indexes (the first primary) and tells the controller.
    void selectInStrip(const std::vector<long> &indexes) {
        strip->clearSelectionAndNotify(false);
        for (long i : indexes) strip->setSelection(true, indexes.size() > 1, i);
        if (indexes.size() > 1) strip->secondarySelectFrom(0, strip->count() - 1, indexes.front());
        mgr->thumbViewSelectionChanged(strip.get(), -1, nullptr);
    }
    // The library's stack made of the strip's photos first to last (nullptr when none is made).
    KRStack *stackPhotos(size_t first, size_t last) {
        KRPhotoList *members = KRPhotoListNew();
        for (size_t i = first; i <= last; ++i) KRPhotoListAddPhoto(members, photos[i]);
        db->beginWriteTransaction();
        KRStack *stack = db->createStackFromListOfPhotos(members, true);
        db->endTransaction();
        KRPhotoListDelete(members);
        return stack;
    }
    std::vector<KRPhotoInfo *> gridPhotos() {
        std::vector<KRPhotoInfo *> out;
        for (int32_t i = 0; i < mgr->editCount(); ++i) out.push_back(photoAt(i));
        return out;
    }

    fixtures::VirtualScreenSession session;
    AlbumFirstButtonAlerts alerts;
    AlbumTempFolder folder;
    Ref<DBDocument> doc;
    ImageDB *db = nullptr;
    Album *album = nullptr;
    FakeGridView view;
    Ref<TestEditMgr> mgr;
    Ref<NSScrollView> scroll;
    Ref<KREditThumbView> strip;
    std::vector<KRPhotoInfo *> photos;
};

}  // namespace editmode_test
