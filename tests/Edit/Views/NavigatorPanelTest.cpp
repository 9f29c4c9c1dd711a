// The navigator panel over a real editor and photo layer: the thumbnail's
// frame and the panel's content for landscape, wide and portrait photos,
// the outline and the dimmed rest in pixels, clicks and drags that scroll
// the photo (clamped, and nothing to scroll when the outline fills an axis),
// the remembered frame, and the close box telling the editor.
#include "Edit/Views/KREditPhotoLayer.h"
#include "Edit/Views/NavigationController.h"
#include "ToolPanelTestSupport.h"

#include "platform/AppKit/NSWindow.h"
#include "platform/CoreAnimation/CATransaction.h"
#include "platform/Graphics/CoreGraphics.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <array>

namespace {

using panel_test::ToolPanelTest;
using panel_test::expectRect;

class NavigatorPanelTest : public ToolPanelTest {
protected:
    void SetUp() override {
        ToolPanelTest::SetUp();
        layer = KREditPhotoLayer::layer();
        mEdit->setEditLayer(layer.get());
    }
    void TearDown() override {
        navigator.reset();
        mEdit->setEditLayer(&mgr.layer);
        layer = nullptr;
        ToolPanelTest::TearDown();
    }
    // A photo of w x h (its screen image a tenth of that, grey 64) in a 1000 x 800 layer at the zoom.
    // Each photo gets an editor of its own.
    void photoOf(CGFloat w, CGFloat h, float zoom = 0, uint32_t key = 7) {
        if (key != 7) {
            navigator.reset();
            layer->setEdit(nullptr);
            mEdit->releaseEditResources();
            mEdit = makeRef<Edit>();
            layer->setEdit(mEdit.get());
            mEdit->setEditMgr(&mgr);
            mEdit->setEditLayer(layer.get());
            mEdit->initializeWithRect(NSMakeRect(0, 0, 800, 800));
        }
        showPhoto(key, size_t(w / 10), size_t(h / 10));
        KRImage *original = edit_test::greyImage(1, 1, 0);
        original->setSize(CGSizeMake(w, h));
        mImages.push_back(original);
        mStore->beginWriteTransaction();
        mEdit->currentInfo()->storeImage(kKRImageOriginal, original);
        mStore->endTransaction();
        layer->setEdit(mEdit.get());
        layer->zoomTo(CGPointMake(500, 400), zoom, true);
        CATransaction::begin();
        CATransaction::setDisableActions(true);
        layer->setPosition(CGPointMake(500, 400));
        layer->setBounds(CGRectMake(0, 0, 1000, 800));
        CATransaction::commit();
    }
    void open() {
        navigator = std::make_unique<NavigationController>();
        navigator->setEdit(mEdit.get());
        navigator->showPanel();
        navigator->refresh();
    }
    std::unique_ptr<NavigationController> navigator;
    Ref<KREditPhotoLayer> layer;
};

// The view drawn into a bitmap of its size; R, G, B at x, y from the bottom.
struct Drawn {
    explicit Drawn(NavigationView *view) : w(size_t(view->bounds().size.width)), h(size_t(view->bounds().size.height)) {
        CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
        port = CGBitmapContextCreate(nullptr, w, h, 8, 0, space, kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
        CGColorSpaceRelease(space);
        NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithGraphicsPort(port, false));
        view->drawRect(view->bounds());
        NSGraphicsContext::setCurrentContext(nullptr);
        image = CGBitmapContextCreateImage(port);
    }
    ~Drawn() {
        CGImageRelease(image);
        CGContextRelease(port);
    }
    std::array<int, 3> at(size_t x, size_t y) const {
        uint8_t p[4] = {};
        KRImageGetPixelARGB(image, x, h - 1 - y, p);
        return {p[1], p[2], p[3]};
    }
    size_t w, h;
    CGContextRef port = nullptr;
    CGImageRef image = nullptr;
};

void expectGrey(std::array<int, 3> rgb, int level) {
    for (int c : rgb) EXPECT_NEAR(c, level, 1);
}

TEST_F(NavigatorPanelTest, TheThumbnailFollowsThePhotosProportions) {
    struct Case {
        CGFloat w, h;
        NSRect view;
        NSSize content;
    };
    const Case cases[] = {
        {3000, 1000, NSMakeRect(6, 17, 128, 42), NSMakeSize(140, 76)},
        {3000, 2000, NSMakeRect(6, 6, 128, 85), NSMakeSize(140, 97)},
        {2000, 3000, NSMakeRect(6 + (96 - 256.0 / 3) / 2, 6, 256.0 / 3, 128), NSMakeSize(108, 140)},
    };
    uint32_t key = 7;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.w / c.h);
        photoOf(c.w, c.h, 0, key++);
        open();
        const NSRect got = navigator->navigationView()->frame();
        EXPECT_NEAR(got.origin.x, c.view.origin.x, 1e-5);
        EXPECT_NEAR(got.origin.y, c.view.origin.y, 1e-5);
        EXPECT_NEAR(got.size.width, c.view.size.width, 1e-5);
        EXPECT_NEAR(got.size.height, c.view.size.height, 1e-5);
        EXPECT_DOUBLE_EQ(navigator->mainView()->frame().size.width, c.content.width);
        EXPECT_DOUBLE_EQ(navigator->mainView()->frame().size.height, c.content.height + HUDView::kTitleBarHeight);
        navigator->closePanel();
        expectRect(navigator->navigationView()->frame(), NSMakeRect(6, 6, 0, 0));
    }
}

TEST_F(NavigatorPanelTest, WithoutAPhotoTheViewKeepsItsFrameAndDrawsBlack) {
    open();
    expectRect(navigator->navigationView()->frame(), NSMakeRect(6, 6, 0, 0));
    navigator->navigationView()->setFrame(NSMakeRect(6, 6, 20, 10));
    Drawn d(navigator->navigationView());
    expectGrey(d.at(5, 5), 0);
    EXPECT_EQ(navigator->navigationView()->filteredImage(), nullptr);
}

TEST_F(NavigatorPanelTest, TheVisiblePartIsOutlinedAndTheRestDimmed) {
    photoOf(3000, 2000, 1);  // 6000 x 4000 in 1000 x 800
    layer->scrollToScrollOffset(CGPointMake(0, 0));
    open();
    Drawn d(navigator->navigationView());
    // The outline: (⌊0⌋, ⌊0⌋, ⌊128 × 1000 / 6000⌋, ⌊85 × 800 / 4000⌋).
    expectRect(navigator->navigationView()->currentRect(), NSMakeRect(0, 0, 21, 17));
    expectGrey(d.at(10, 8), 64);                     // the photo, inside the outline
    expectGrey(d.at(90, 60), (64 + 255 + 1) / 2);    // outside: white at half over the photo
}

TEST_F(NavigatorPanelTest, ClicksCentreTheOutlineAndDragsKeepItUnderThePointer) {
    photoOf(3000, 2000, 1);
    layer->scrollToScrollOffset(CGPointMake(0, 0));
    open();
    NavigationView *view = navigator->navigationView();
    { Drawn d(view); }  // sets the outline (21 x 17)
    // A click at the far right end: the horizontal offset clamps to 1.
    const NSRect f = view->frame();
    NSPoint right = view->convertPointToView(NSMakePoint(f.size.width - 1, 40), nullptr);
    right = view->window()->convertBaseToScreen(right);
    const NSPoint middle =
        view->window()->convertBaseToScreen(view->convertPointToView(NSMakePoint(64, 40), nullptr));
    session.screen->mouseDown(right);
    session.screen->mouseMove(middle, true);
    session.screen->mouseUp(middle);
    KRVirtualScreen::drain();
    // The drag that follows centres the outline on the pointer: (64 − 10.5) / (128 − 21).
    EXPECT_NEAR(layer->scrollOffset().x, (64 - 10.5) / (128 - 21), 1e-6);
    EXPECT_NEAR(layer->scrollOffset().y, (40 - 8.5) / (85 - 17), 1e-6);
}

TEST_F(NavigatorPanelTest, AnOutlineFillingAnAxisLeavesItsOffsetAtZero) {
    photoOf(3000, 2000, 0);  // fits: the outline is the whole thumbnail
    open();
    NavigationView *view = navigator->navigationView();
    { Drawn d(view); }
    EXPECT_DOUBLE_EQ(view->currentRect().size.width, 128);
    const NSPoint at = view->window()->convertBaseToScreen(view->convertPointToView(NSMakePoint(100, 30), nullptr));
    session.screen->mouseDown(at);
    session.screen->mouseUp(at);
    KRVirtualScreen::drain();
    EXPECT_EQ(layer->scrollOffset().x, 0.5);  // no overflow: the layer keeps its axis centred
}

TEST_F(NavigatorPanelTest, TheCloseBoxTellsTheEditorAndRemembersTheFrame) {
    photoOf(3000, 2000, 1);
    mEdit->setEditMgr(&mgr);
    open();
    ASSERT_TRUE(navigator->panelIsVisible());
    EXPECT_EQ(navigator->windowLevel(), 23);
    navigator->panel()->setFrameOrigin(NSMakePoint(300, 200));
    navigator->panel()->setTitle("Navigator"_ns);
    session.screen->clickView(navigator->mainView()->closeButton());
    KRVirtualScreen::drain();
    EXPECT_FALSE(navigator->panelIsVisible());
    EXPECT_TRUE(mgr.has("panel closing"));
    const NSRect saved = NSRectFromString(defaults()->stringForKey("HUD_Nav"_ns));
    EXPECT_DOUBLE_EQ(saved.origin.x, 300);
    EXPECT_DOUBLE_EQ(saved.origin.y, 200);
    // The window's frame also under its own title.
    Ref<NSString> titled = defaults()->stringForKey("NSWindow Frame Navigator"_ns);
    ASSERT_TRUE(titled);
    EXPECT_EQ(kr::toStdString(titled).rfind("300 200 ", 0), 0u) << kr::toStdString(titled);
    NavigationController again;
    again.initialize();
    expectRect(again.panel()->frame(), saved);
}

TEST_F(NavigatorPanelTest, WithoutAUsableRememberedFrameThePanelOpensAtTheMainWindowsRightEdge) {
    defaults()->setObject("{{200, 150}, {316, 9}}"_ns, "HUD_Nav"_ns);  // too low: ignored
    auto main = makeRef<NSWindow>(NSMakeRect(300, 200, 600, 400), NSTitledWindowMask, NSBackingStoreBuffered, false);
    main->setReleasedWhenClosed(false);
    main->makeKeyAndOrderFront(nullptr);
    ASSERT_EQ(NSApp->mainWindow(), main.get());
    NavigationController placed;
    placed.initialize();
    // The 316 x 200 panel: x = 300 + 600 - 316, centred on the main window's frame (with its title bar).
    const NSRect m = main->frame();
    const NSRect saved = NSRectFromString(defaults()->stringForKey("HUD_Nav"_ns));
    EXPECT_DOUBLE_EQ(saved.origin.x, 584);
    EXPECT_DOUBLE_EQ(saved.origin.y, m.origin.y + (m.size.height - 200) / 2);
    EXPECT_GT(m.size.height, 400) << "the title bar counts";
    EXPECT_DOUBLE_EQ(placed.panel()->frame().origin.x, 584);
    main->close();
}

}  // namespace
