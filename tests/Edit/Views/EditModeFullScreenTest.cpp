// Edit mode in and out of full screen: the edit view moves into the
// full-screen window and back into its window at its frame; the toolbar
// items and the film strip are swapped with full-screen twins and restored;
// the full-screen toolbar by screen width (optional spaces, the RAW holder,
// the zoom slider's width) with light pictures, the rotate button's staying
// light as Option flips it; a request before installation waits for it; the
// zoom slider's ends zoom inside one live resize; the strip toggle goes to
// the full-screen controller.
#include "EditModeTestSupport.h"
#include "tests/fixtures/ImageInk.h"

#include "Edit/Views/KREditPhotoLayer.h"
#include "Utils/KRCurrentEvent.h"
#include "Edit/Views/MasterEditView.h"
#include "platform/CoreAnimation/CAAnimation.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/AppKit/NSButton.h"
#include "ui/hud/layers/KRBackdropLayers.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "ui/controls/KRToolbarItem.h"
#include "ui/controls/KRToolbarView.h"
#include "ui/hud/widgets/HUDSliders.h"

#include <atomic>

namespace editmode_test {
namespace {

std::string show(NSRect r) {
    char s[96];
    snprintf(s, sizeof s, "(%g, %g, %g, %g)", r.origin.x, r.origin.y, r.size.width, r.size.height);
    return s;
}

// The grid view going in and out of full screen: its exit ends at once.
class FullScreenGridView : public FakeGridView {
public:
    Ref<NSArray> photoFrames() const override { return NSArray::array(); }
    void completeEnterFullScreen() override { log.push_back("entered"); }
    void doExitFullScreenToRect(NSRect rect, bool stay) override {
        exitRect = rect;
        log.push_back(stay ? "exit staying" : "exit");
        if (mgr) mgr->completeExitFromFullScreen(true);
    }
    void waitForCompletedAnimation() override { log.push_back("wait"); }
    void viewWillStartLiveResize() override { log.push_back("live start"); }
    void viewDidEndLiveResize() override { log.push_back("live end"); }
    EditMgr *mgr = nullptr;
    NSRect exitRect = NSZeroRect;
};

class EditModeFullScreenTest : public EditModeTest {
protected:
    void SetUp() override {
        auto *defaults = NSUserDefaults::standardUserDefaults().get();
        defaults->setInteger(1, kFullScreenThumbLocationKey);
        defaults->setInteger(1, kFullScreenThumbRowsKey);
        defaults->setBool(false, kShowFullScreenThumbnailsKey);
        defaults->setBool(false, kShowFullScreenToolbarKey);
        defaults->setFloat(0, kFullScreenThumbWidthKey);
    }
    void openWindowed(int photoCount) {
        open(photoCount);
        mgr->setEditView(&grid);
        grid.mgr = mgr.get();
        archive.window = makeRef<NSWindow>(NSMakeRect(100, 100, 1000, 700), NSTitledWindowMask,
                                           NSBackingStoreBuffered, false);
        archive.window->setReleasedWhenClosed(false);
        archive.window->contentView()->addSubview(grid.mView);
        grid.mView->setFrame(NSMakeRect(0, 60, 1000, 600));
        archive.window->makeKeyAndOrderFront(nullptr);
        archive.slider = makeRef<NSSlider>(NSMakeRect(0, 0, 100, 20));
        archive.slider->setMinValue(0);
        archive.slider->setMaxValue(1);
        archive.window->contentView()->addSubview(archive.slider);
        mgr->setController(&archive);
        bar = makeRef<KRToolbarView>(NSMakeRect(0, 0, 1000, 40));
        mgr->setToolbarView(bar.get());
        mgr->buildWindowedToolbar();
        mgr->addEditForPhoto(photos[0], album);
        mgr->viewWasInstalled();
    }
    void TearDown() override {
        KRSetCurrentEventProvider(nullptr);
        if (mgr && mgr->inFullScreen()) mgr->switchFromFullScreenWithWait();
        if (mgr) mgr->setEditView(&view);
        if (archive.window) archive.window->close();
        EditModeTest::TearDown();
        archive.window = nullptr;
        bar = nullptr;
    }
    int flexibleCount(KRToolbarView *b) {
        int n = 0, flexible = KRToolbarItem::flexibleSpaceItem()->type();
        for (auto &item : b->items()) n += item->type() == flexible;
        return n;
    }

    FullScreenGridView grid;
    FakeArchive archive;
    Ref<KRToolbarView> bar;
};

// Reads the controller's toolbar fields by their names.
struct ToolbarFields : EditMgr {
    using Field = Ref<KRToolbarItem> EditMgr::*;
    struct Twin {
        Field plain, windowed;
        const char *tooltip;  // the windowed item's tooltip key
        bool replacedInFullScreen;
    };
    static std::vector<Twin> twins() {
        return {
            {&ToolbarFields::mRotateItem, &ToolbarFields::mWindowedRotateItem, "RotateCCWButtonTooltip", true},
            {&ToolbarFields::mCropButton, &ToolbarFields::mWindowedCropButton, "CropToolTip", true},
            {&ToolbarFields::mStraightenButton, &ToolbarFields::mWindowedStraightenButton, "EditStraightenButtonTooltip", true},
            {&ToolbarFields::mEnhanceButton, &ToolbarFields::mWindowedEnhanceButton, "EnhanceToolTip", true},
            {&ToolbarFields::mRedEyeButton, &ToolbarFields::mWindowedRedEyeButton, "RedEyeToolTip", true},
            {&ToolbarFields::mRetouchButton, &ToolbarFields::mWindowedRetouchButton, "RetouchToolTip", true},
            {&ToolbarFields::mEffectsButton, &ToolbarFields::mWindowedEffectsButton, "EditEffectsButtonTooltip", true},
            {&ToolbarFields::mAdjustButton, &ToolbarFields::mWindowedAdjustButton, "EditToolsButtonTooltip", true},
            {&ToolbarFields::mDoneButton, &ToolbarFields::mWindowedDoneButton, "DoneButtonTooltip", false},
            {&ToolbarFields::mPreviousButton, &ToolbarFields::mWindowedPreviousButton, "PreviousPhotoInAlbumButtonTooltip", false},
            {&ToolbarFields::mNextButton, &ToolbarFields::mWindowedNextButton, "NextPhotoInAlbumButtonTooltip", false},
        };
    }
};

TEST_F(EditModeFullScreenTest, EachToolbarFieldHoldsItsItemAndItsTwinTheWindowedOne) {
    NSUserDefaults::standardUserDefaults()->setBool(false, "RotateClockwise"_ns);
    openWindowed(3);
    EditMgr &m = *mgr;
    const std::vector<ToolbarFields::Twin> twins = ToolbarFields::twins();
    std::vector<KRToolbarItem *> windowed;
    for (const auto &t : twins) {
        KRToolbarItem *item = (m.*t.plain).get();
        ASSERT_TRUE(item) << t.tooltip;
        EXPECT_EQ(item->tooltip()->UTF8String(), NSLocalizedString(NSString::stringWithUTF8String(t.tooltip), nullptr)->UTF8String());
        EXPECT_FALSE(m.*t.windowed) << t.tooltip;
        windowed.push_back(item);
    }
    mgr->switchToFullScreen();
    ASSERT_TRUE(mgr->inFullScreen());
    for (size_t i = 0; i < windowed.size(); ++i) {
        const auto &t = twins[i];
        EXPECT_EQ((m.*t.windowed).get(), windowed[i]) << t.tooltip;
        EXPECT_EQ((m.*t.plain).get() != windowed[i], t.replacedInFullScreen) << t.tooltip;
    }
    mgr->switchFromFullScreenWithWait();
    for (size_t i = 0; i < windowed.size(); ++i)
        EXPECT_EQ((m.*twins[i].plain).get(), windowed[i]) << twins[i].tooltip;
}

TEST_F(EditModeFullScreenTest, InAndOutRestoresTheWindowedLayout) {
    openWindowed(3);
    KRToolbarItem *windowed[EditMgr::toolItemCount];
    for (int i = 0; i < EditMgr::toolItemCount; ++i) windowed[i] = mgr->toolItem(EditMgr::ToolItem(i));
    NSView *parent = grid.mView->superview();

    mgr->switchToFullScreen();
    ASSERT_TRUE(mgr->inFullScreen());
    KRFullScreenController *fs = mgr->fullScreenController();
    ASSERT_TRUE(fs);
    EXPECT_EQ(grid.mView->window(), fs->window());
    EXPECT_EQ(mgr->window(), fs->window());
    EXPECT_NE(mgr->toolbar(), bar.get());
    EXPECT_EQ(mgr->windowedToolbarView(), bar.get());
    EXPECT_NE(mgr->thumbView(), strip.get());
    EXPECT_EQ(mgr->windowedThumbView(), strip.get());
    EXPECT_EQ(mgr->thumbView()->window(), fs->thumbWindow()) << "the full-screen strip is the strip window's";
    EXPECT_EQ(mgr->toolbar()->window(), fs->toolWindow());
    for (auto t : {EditMgr::rotateItem, EditMgr::cropItem, EditMgr::straightenItem, EditMgr::enhanceItem,
                   EditMgr::redEyeItem, EditMgr::retouchItem, EditMgr::effectsItem, EditMgr::adjustItem}) {
        EXPECT_NE(mgr->toolItem(t), windowed[t]) << t;
        EXPECT_TRUE(mgr->toolbar()->hasItem(mgr->toolItem(t))) << t;
        EXPECT_EQ(mgr->windowedToolItem(t), windowed[t]) << t;
    }
    for (auto t : {EditMgr::doneItem, EditMgr::previousItem, EditMgr::nextItem})
        EXPECT_EQ(mgr->toolItem(t), windowed[t]) << "still the windowed item " << t;
    EXPECT_EQ(mgr->thumbnailSizer(), static_cast<NSControl *>(mgr->zoomSlider()));
    EXPECT_EQ(show(mgr->usableArea()), show(fs->usableArea()));
    EXPECT_EQ(mgr->windowViewRect().size.width, 1000);
    EXPECT_TRUE(grid.has("entered"));
    EXPECT_TRUE(mgr->thumbView()->count() == 3) << "the full-screen strip shows the album";
    EXPECT_EQ(fs->windowWillReturnUndoManager(fs->window()), archive.window->undoManager())
        << "undo in full screen is the library window's";

    mgr->switchFromFullScreenWithWait();
    EXPECT_FALSE(mgr->inFullScreen());
    EXPECT_TRUE(grid.has("exit"));
    EXPECT_EQ(show(NSRect{{0, 0}, grid.exitRect.size}), show(NSMakeRect(0, 0, 1000, 600)));
    EXPECT_EQ(mgr->fullScreenController(), nullptr);
    EXPECT_EQ(grid.mView->superview(), parent);
    EXPECT_EQ(show(grid.mView->frame()), show(NSMakeRect(0, 60, 1000, 600)));
    EXPECT_EQ(mgr->window(), archive.window.get());
    EXPECT_EQ(mgr->toolbar(), bar.get());
    EXPECT_EQ(mgr->thumbView(), strip.get());
    for (int i = 0; i < EditMgr::toolItemCount; ++i) EXPECT_EQ(mgr->toolItem(EditMgr::ToolItem(i)), windowed[i]) << i;
    EXPECT_EQ(mgr->thumbnailSizer(), static_cast<NSControl *>(archive.slider.get()));
    EXPECT_EQ(KRWindowServer::shared()->systemUIMode(), 0);
}

TEST_F(EditModeFullScreenTest, FullScreenToolbarByScreenWidth) {
    struct Case {
        CGFloat width;
        size_t items;
        int flexible;
        bool raw;
        CGFloat slider;
    } cases[] = {
        {1024, 19, 3, false, 40},  // no optional spaces, no RAW item
        {1040, 22, 5, true, 50},
        {1280, 23, 6, true, 125},
    };
    open(1);
    archive.slider = makeRef<NSSlider>(NSMakeRect(0, 0, 100, 20));
    archive.slider->setMinValue(0.25);
    archive.slider->setMaxValue(2);
    mgr->setController(&archive);
    for (const Case &c : cases) {
        session.screen->setScreenSize(NSMakeSize(c.width, 800));
        auto fullScreenBar = makeRef<KRToolbarView>(NSMakeRect(0, 0, c.width, 100));
        mgr->setToolbarView(fullScreenBar.get());
        mgr->setupFullScreenToolBar();
        EXPECT_EQ(fullScreenBar->items().size(), c.items) << c.width;
        EXPECT_EQ(flexibleCount(fullScreenBar.get()), c.flexible) << c.width;
        EXPECT_EQ(mgr->rawItem() != nullptr, c.raw) << c.width;
        ASSERT_TRUE(mgr->zoomSlider());
        EXPECT_EQ(mgr->zoomSlider()->frame().size.width, c.slider) << c.width;
        EXPECT_EQ(mgr->zoomSlider()->minValue(), 0.25f);
        EXPECT_EQ(mgr->zoomSlider()->maxValue(), 2.0f);
        EXPECT_EQ(mgr->zoomSlider()->floatValue(), 0.25f);
        auto *crop = dynamic_cast<NSButton *>(mgr->toolItem(EditMgr::cropItem)->view());
        ASSERT_TRUE(crop);
        EXPECT_EQ(crop->buttonCell()->buttonType(), NSToggleButton);
        EXPECT_TRUE(mgr->toolItem(EditMgr::cropItem)->showsState());
        EXPECT_FALSE(mgr->toolItem(EditMgr::redEyeItem)->showsState()) << "red-eye toggles without showing it";
    }
}

// The modifier keys the current event reports.
std::atomic<uint32_t> gFlags{0};
KRCurrentEventInfo currentFlags() { return KRCurrentEventInfo{true, gFlags.load(), 1.0}; }
constexpr uint32_t kOptionFlag = 0x80000;

// The mean grey (0..255) of the well covered pixels of a button's picture,
// read back from a bitmap it is drawn into; -1 without a picture.
double meanInk(NSButton *button) {
    const auto ink = krtest::inkOf(button ? button->image().get() : nullptr);
    return (ink[0] + ink[1] + ink[2]) / 3;
}

// The full-screen toolbar lies on a dark strip: every button of it, the
// labelled tools as much as the zoom slider's ends and the step and exit
// buttons, shows a picture lighter than mid grey (control-art's light twins
// at grey 0.92, the step and exit art at 0.70 with its darker shading),
// where the windowed toolbar's tools are dark grey (0.22).
TEST_F(EditModeFullScreenTest, TheFullScreenToolbarsPicturesAreLight) {
    open(1);
    mgr->setController(&archive);
    session.screen->setScreenSize(NSMakeSize(1280, 800));
    auto fullScreenBar = makeRef<KRToolbarView>(NSMakeRect(0, 0, 1280, 100));
    mgr->setToolbarView(fullScreenBar.get());
    mgr->setupFullScreenToolBar();
    int buttons = 0;
    for (const auto &item : fullScreenBar->items()) {
        auto *button = dynamic_cast<NSButton *>(item->view());
        if (!button || !button->image()) continue;
        ++buttons;
        const Ref<NSString> name = button->image()->name();
        EXPECT_GE(meanInk(button), 0.5 * 255) << (name ? name->UTF8String() : "a picture without a name");
    }
    EXPECT_EQ(buttons, 15) << "rotate, crop, straighten, enhance, red-eye, retouch, effects, adjust, info, compare, "
                              "the zoom ends, previous, next and exit";
    auto windowed = KRToolbarItem::buttonItemWithImageNamed("tools_edit-crop"_ns, nullptr, "Crop"_ns, 0, nullptr,
                                                            nullptr, SEL("crop"), nullptr);
    EXPECT_LE(meanInk(dynamic_cast<NSButton *>(windowed->view())), 0.3 * 255) << "the windowed toolbars' crop glyph";
}

// Option flips the rotate button's direction; in full screen its picture
// stays the light twin of the flipped glyph, on loading the preferences too.
TEST_F(EditModeFullScreenTest, OptionKeepsTheFullScreenRotatePictureLight) {
    NSUserDefaults::standardUserDefaults()->setBool(false, "RotateClockwise"_ns);
    openWindowed(1);
    mgr->switchToFullScreen();
    ASSERT_TRUE(mgr->inFullScreen());
    KRSetCurrentEventProvider(currentFlags);
    auto rotatePicture = [&] {
        auto *button = dynamic_cast<NSButton *>(mgr->toolItem(EditMgr::rotateItem)->view());
        const Ref<NSString> name = button && button->image() ? button->image()->name() : nullptr;
        EXPECT_GE(meanInk(button), 0.5 * 255) << (name ? name->UTF8String() : "no picture");
        return std::string(name ? name->UTF8String() : "");
    };
    EXPECT_EQ(rotatePicture(), "tools_rotate-CCW-light");
    for (const auto &[flags, picture] : {std::pair{kOptionFlag, "tools_rotate-CW-light"},
                                         std::pair{0u, "tools_rotate-CCW-light"}}) {
        gFlags = flags;
        mgr->_modifiersChanged(nullptr);
        EXPECT_EQ(rotatePicture(), picture) << "option " << (flags ? "down" : "up");
    }
    NSUserDefaults::standardUserDefaults()->setBool(true, "RotateClockwise"_ns);
    mgr->_loadPreferences(nullptr);
    EXPECT_EQ(rotatePicture(), "tools_rotate-CW-light");
    NSUserDefaults::standardUserDefaults()->setBool(false, "RotateClockwise"_ns);
}

TEST_F(EditModeFullScreenTest, ARequestBeforeInstallationWaitsForIt) {
    open(2);
    mgr->setEditView(&grid);
    grid.mgr = mgr.get();
    NSUserDefaults::standardUserDefaults()->setBool(true, kShowFullScreenToolbarKey);
    mgr->switchToFullScreen();
    EXPECT_FALSE(mgr->inFullScreen());
    EXPECT_TRUE(mgr->goFullScreenAfterInstall());
    EXPECT_TRUE(grid.has("fly in"));
    EXPECT_EQ(show(mgr->usableArea()), show(KRFullScreenController::predictedUsableArea()));
    EXPECT_EQ(mgr->usableArea().origin.y, 56);
}

TEST_F(EditModeFullScreenTest, ZoomToMaxZoomsInsideOneLiveResize) {
    openWindowed(1);
    mgr->switchToFullScreen();
    ASSERT_TRUE(mgr->zoomSlider());
    grid.log.clear();
    mgr->zoomToMax(nullptr);
    EXPECT_EQ(mgr->zoomSlider()->floatValue(), 1.0f);
    EXPECT_EQ(grid.zoom, 1.0);
    EXPECT_EQ(grid.log, (Log{"live start", "live end"}));
    mgr->zoomToMin(nullptr);
    EXPECT_EQ(grid.zoom, 0.0);
    // The photo layer's zoom shows on the zoom slider.
    mgr->updateSizer(0.5);
    EXPECT_EQ(mgr->zoomSlider()->floatValue(), 0.5f);
}

TEST_F(EditModeFullScreenTest, TheStripToggleGoesToTheFullScreenController) {
    openWindowed(1);
    mgr->switchToFullScreen();
    auto *defaults = NSUserDefaults::standardUserDefaults().get();
    bool before = defaults->boolForKey(kShowFullScreenThumbnailsKey);
    const bool windowedStrip = defaults->boolForKey("ShowEditThumbnails"_ns);
    const bool shown = mgr->fullScreenController()->isThumbWindowVisible();
    mgr->toggleThumbView(nullptr);
    EXPECT_NE(defaults->boolForKey(kShowFullScreenThumbnailsKey), before);
    EXPECT_NE(mgr->fullScreenController()->isThumbWindowVisible(), shown) << "the full-screen strip came or went";
    EXPECT_EQ(defaults->boolForKey("ShowEditThumbnails"_ns), windowedStrip) << "the windowed strip is left as it was";
    mgr->toggleThumbView(nullptr);
    EXPECT_EQ(mgr->fullScreenController()->isThumbWindowVisible(), shown) << "and back";
    const bool tools = defaults->boolForKey(kShowFullScreenToolbarKey);
    mgr->toggleToolbar(nullptr);
    EXPECT_TRUE(mgr->showTools());
    EXPECT_TRUE(mgr->fullScreenController()->isToolWindowVisible());
    defaults->setBool(tools, kShowFullScreenToolbarKey);
    mgr->switchFromFullScreenWithWait();
    EXPECT_FALSE(mgr->showTools()) << "windowed there is no full-screen toolbar";
}

}  // namespace
}  // namespace editmode_test

namespace editmode_test {
namespace {

// The real edit view going into full screen and back, on a screen that
// cannot animate (every finishing step runs at once).
class EditViewFullScreenTest : public EditModeTest {
protected:
    void openWith(int photoCount, bool animate = false) {
        open(photoCount);
        KREditContainer::setLayerMaker([] { return Ref<NSObject>(KREditPhotoLayer::layer()); });
        master = makeRef<MasterEditView>(NSMakeRect(0, 40, 1000, 600));
        master->awakeFromNib();
        master->setEditMgr(mgr.get());
        master->setCanAnimate(animate);
        mgr->setEditView(master.get());
        archive.window = makeRef<NSWindow>(NSMakeRect(0, 0, 1000, 640), NSBorderlessWindowMask,
                                           NSBackingStoreBuffered, false);
        archive.window->setReleasedWhenClosed(false);
        archive.window->contentView()->addSubview(master);
        archive.window->orderFront(nullptr);
        mgr->setController(&archive);
        bar = makeRef<KRToolbarView>(NSMakeRect(0, 0, 1000, 40));
        mgr->setToolbarView(bar.get());
        mgr->buildWindowedToolbar();
        mgr->viewWasInstalled();
        for (int i = 0; i < photoCount; ++i) mgr->addEditForPhoto(photos[size_t(i)], album);
        mgr->layoutViews();
    }
    void TearDown() override {
        if (mgr && mgr->inFullScreen()) mgr->switchFromFullScreenWithWait();
        while (mgr && mgr->editCount() > 0) mgr->removeEditAtIndex(mgr->editCount() - 1);
        if (master) master->setEditMgr(nullptr);
        if (mgr) mgr->setEditView(&view);
        master = nullptr;
        if (archive.window) archive.window->close();
        EditModeTest::TearDown();
        archive.window = nullptr;
        bar = nullptr;
        photos.clear();
    }
    std::vector<std::string> layerFrames() {
        std::vector<std::string> out;
        for (int32_t i = 0; i < mgr->editCount(); ++i) out.push_back(show(master->photoLayerAtIndex(i)->frame()));
        return out;
    }
    Ref<MasterEditView> master;
    FakeArchive archive;
    Ref<KRToolbarView> bar;
};

TEST_F(EditViewFullScreenTest, ThePhotosGoFullScreenAndComeBackToTheirWindowedCells) {
    // Neither the full-screen strip nor its toolbar takes room from the photos.
    auto *defaults = NSUserDefaults::standardUserDefaults().get();
    defaults->setBool(false, kShowFullScreenThumbnailsKey);
    defaults->setBool(false, kShowFullScreenToolbarKey);
    for (bool stay : {false, true}) {
        openWith(2);
        const std::vector<std::string> windowed = layerFrames();
        mgr->switchToFullScreen();
        ASSERT_TRUE(mgr->inFullScreen());
        EXPECT_EQ(master->window(), mgr->fullScreenController()->window());
        EXPECT_EQ(show(master->frame()), show(NSMakeRect(0, 0, 1280, 800)));
        // Two cells side by side with a margin of 10 and 20 between them:
        // (1280 - 2 * 10 - 20) / 2 = 620 wide, 800 - 2 * 10 = 780 high; in
        // the window's 1000 x 600, 480 by 580.
        EXPECT_EQ(windowed, (std::vector<std::string>{show(NSMakeRect(10, 10, 480, 580)), show(NSMakeRect(510, 10, 480, 580))}));
        EXPECT_EQ(layerFrames(), (std::vector<std::string>{show(NSMakeRect(10, 10, 620, 780)), show(NSMakeRect(650, 10, 620, 780))}))
            << "laid out in the full-screen area";
        EXPECT_FALSE(master->transitioningToFullScreen());
        mgr->switchFromFullScreenWithWaitStayingInEdit(stay);
        EXPECT_FALSE(mgr->inFullScreen());
        EXPECT_EQ(mgr->fullScreenController(), nullptr);
        EXPECT_EQ(master->window(), archive.window.get());
        EXPECT_EQ(show(master->frame()), show(NSMakeRect(0, 40, 1000, 600)));
        EXPECT_EQ(layerFrames(), windowed) << "stay " << stay;
        EXPECT_EQ(master->backgroundLayer()->fullScreenMaskLayer()->opacity(), 1);
        EXPECT_TRUE(CGRectEqualToRect(master->backgroundLayer()->imageFrame(), CGRectZero));
        TearDown();
    }
}

// On a screen that animates, the way out finishes in the last animation's
// stop: that step lets the full-screen controller and its window go while the
// stop is still being reported, and the view is back in its window after it.
TEST_F(EditViewFullScreenTest, AnAnimatedExitFinishesInTheLastStop) {
    openWith(2, true);
    mgr->switchToFullScreen();
    ASSERT_TRUE(mgr->inFullScreen());
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return !master->animationMustComplete(); }, 2));
    master->animationDidStart(nullptr);
    master->animationDidStop(nullptr, true);  // whatever entering left running
    mgr->switchFromFullScreen();
    EXPECT_FALSE(mgr->inFullScreen());
    ASSERT_EQ(master->pendingStep(), MasterEditView::Step::completeExitFullScreen);
    EXPECT_NE(mgr->fullScreenController(), nullptr) << "held until the photos are back";
    Ref<CAAnimation> reporting = CABasicAnimation::animationWithKeyPath("frame"_ns);
    master->animationDidStart(reporting.get());
    master->animationDidStart(reporting.get());
    master->animationDidStop(reporting.get(), true);
    EXPECT_NE(mgr->fullScreenController(), nullptr) << "one animation still runs";
    master->animationDidStop(reporting.get(), true);
    EXPECT_EQ(mgr->fullScreenController(), nullptr);
    EXPECT_FALSE(master->pendingRedraw());
    EXPECT_EQ(master->window(), archive.window.get());
    EXPECT_EQ(show(master->frame()), show(NSMakeRect(0, 40, 1000, 600)));
    EXPECT_TRUE(CGRectEqualToRect(master->backgroundLayer()->imageFrame(), CGRectZero));
}

}  // namespace
}  // namespace editmode_test
