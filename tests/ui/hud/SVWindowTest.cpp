// The self-drawn main-window frame: adopting a nib's content, keeping the top
// on screen, obscuring, the title bar's pixels by hand, shadow and opaque
// shape handed to the window server, double clicks, the button group hover
// and the resize corner.
#include "tests/fixtures/ResourcesWithoutArt.h"
#include "ui/hud/windows/SVWindow.h"

#include "HUDTestSupport.h"

#include "platform/AppKit/NSMenu.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace hudtest;

namespace {
class Window : public SVWindow {
public:
    using SVWindow::SVWindow;
    void mouseDown(NSEvent *) override { ++platformClicks; }
    bool _hasActiveAppearanceIgnoringKeyFocus() const override {
        return lookInactive ? false : SVWindow::_hasActiveAppearanceIgnoringKeyFocus();
    }
    int platformClicks = 0;
    bool lookInactive = false;
};

class SVWindowTest : public ScreenTest {
protected:
    // A window as a nib makes it: an ordinary content view with two
    // subviews, then awakeFromNib.
    Ref<Window> nibWindow(NSRect contentRect = NSMakeRect(100, 100, 400, 300)) {
        auto w = makeRef<Window>(contentRect, NSTitledWindowMask, NSBackingStoreBuffered, false);
        w->setReleasedWhenClosed(false);
        auto content = makeRef<NSView>(NSMakeRect(0, 0, contentRect.size.width, contentRect.size.height));
        first = makeRef<NSView>(NSMakeRect(10, 10, 50, 50));
        second = makeRef<NSView>(NSMakeRect(70, 10, 50, 50));
        content->addSubview(first);
        content->addSubview(second);
        w->setContentView(content);
        w->awakeFromNib();
        return w;
    }
    Ref<NSEvent> click(NSWindow *w, CGFloat belowTop, NSInteger count) {
        NSPoint p = NSMakePoint(200, w->frame().size.height - belowTop);
        return NSEvent::mouseEventWithType(NSLeftMouseDown, p, 0, 0, w->windowNumber(), nullptr, 0, count, 1);
    }
    Ref<NSView> first, second;
};

Pixel windowPixel(NSWindow *w, int x, int y) {
    CGImageRef image = KRVirtualScreen::current()->copyWindowImage(w);
    Pixel p = pixelAt(image, x, int(CGImageGetHeight(image)) - 1 - y);
    CGImageRelease(image);
    return p;
}
}  // namespace

TEST_F(SVWindowTest, NibContentMovesIntoTheFrameViewAndTheWindowGrowsByTheTitleBar) {
    auto w = nibWindow();
    EXPECT_EQ(w->styleMask(), unsigned(NSMiniaturizableWindowMask));
    EXPECT_FALSE(w->isOpaque());
    EXPECT_TRUE(w->isMovableByWindowBackground());
    EXPECT_EQ(w->windowStyle(), 2);
    EXPECT_TRUE(w->showsResizeIndicator());
    SVWindowBackgroundView *view = w->backgroundView();
    ASSERT_EQ(w->contentView(), view);
    EXPECT_EQ(w->frame().size.height, 325);
    EXPECT_EQ(first->superview(), view);
    EXPECT_EQ(second->superview(), view);
    // buttons fixed to the top, whatever the title bar height
    ASSERT_TRUE(view->closeButton() && view->minimizeButton() && view->zoomButton());
    EXPECT_EQ(view->closeButton()->frame().origin.x, 8);
    EXPECT_EQ(view->minimizeButton()->frame().origin.x, 29);
    EXPECT_EQ(view->zoomButton()->frame().origin.x, 50);
    EXPECT_EQ(view->zoomButton()->frame().origin.y, 325 - 21);
    EXPECT_EQ(view->closeButton()->action(), SEL("performClose:"));
    EXPECT_EQ(view->minimizeButton()->action(), SEL("performMiniaturize:"));
    EXPECT_TRUE(sameRect(view->resizeControl()->frame(), NSMakeRect(400 - 18, 0, 18, 18)));
    EXPECT_EQ(contentAlpha(view), 1.0);
}

TEST_F(SVWindowTest, NibFrameViewKeepsTheSettingsOfTheMadeOne) {
    auto w = makeRef<Window>(NSMakeRect(100, 100, 400, 300), NSTitledWindowMask, NSBackingStoreBuffered, false);
    w->setReleasedWhenClosed(false);
    w->setBottomBarHeight(33);
    w->setTitle("Library"_ns);
    auto nibView = makeRef<SVWindowBackgroundView>(NSMakeRect(0, 0, 400, 300));
    w->NSWindow::setContentView(nibView);
    w->awakeFromNib();
    EXPECT_EQ(w->backgroundView(), nibView.get());
    EXPECT_EQ(nibView->bottomBarHeight(), 33);
    EXPECT_TRUE(nibView->title()->isEqualToString("Library"_ns));
    EXPECT_EQ(w->frame().size.height, 300);  // already a frame view: no growth
}

TEST_F(SVWindowTest, TopIsKeptOnTheScreenHoldingMostOfTheWindow) {
    auto w = nibWindow();
    struct Case {
        NSRect asked, got;
    } cases[] = {
        {NSMakeRect(100, 600, 400, 300), NSMakeRect(100, 478, 400, 300)},  // visible top 778
        {NSMakeRect(100, 100, 400, 300), NSMakeRect(100, 100, 400, 300)},
        {NSMakeRect(-5000, -5000, 400, 300), NSMakeRect(-5000, -5000, 400, 300)},  // on no screen
        {NSMakeRect(1200, 700, 400, 300), NSMakeRect(1200, 478, 400, 300)},       // sides are not moved
    };
    for (const Case &c : cases) {
        w->setFrame(c.asked, false);
        EXPECT_TRUE(sameRect(w->frame(), c.got));
    }
}

TEST_F(SVWindowTest, ObscureParksAndUnobscureRestoresEvenTheZeroOrigin) {
    for (NSPoint origin : {NSMakePoint(120, 80), NSMakePoint(0, 0)}) {
        auto w = nibWindow();
        w->setFrameOrigin(origin);
        w->obscure();
        EXPECT_TRUE(w->isObscured());
        EXPECT_EQ(w->frame().origin.x, -15000);
        w->setFrameOrigin(NSMakePoint(-14000, -15000));
        w->obscure();  // a second obscure changes nothing
        w->unobscure();
        EXPECT_EQ(w->frame().origin.x, origin.x);
        EXPECT_EQ(w->frame().origin.y, origin.y);
        EXPECT_FALSE(w->isObscured());
        w->unobscure();  // not obscured: nothing
        EXPECT_EQ(w->frame().origin.x, origin.x);
    }
}

TEST_F(SVWindowTest, TitleAndRepresentedFileReachTheFrameView) {
    auto w = nibWindow();
    w->setTitle("Photos"_ns);
    w->setTitle(nullptr);  // keeps the platform title, the view forgets it and redraws
    EXPECT_TRUE(w->title()->isEqualToString("Photos"_ns));
    EXPECT_EQ(w->backgroundView()->title(), nullptr);
    EXPECT_TRUE(w->backgroundView()->needsDisplay());
    w->setTitle("Photos"_ns);
    w->setRepresentedFilename("/tmp/Library"_ns);
    NSButton *doc = w->backgroundView()->documentButton();
    ASSERT_NE(doc, nullptr);
    NSRect text = w->backgroundView()->titleTextFrame("Photos"_ns);
    EXPECT_EQ(doc->frame().origin.x, text.origin.x - 22);
    EXPECT_EQ(text.origin.x, std::trunc((400 - text.size.width) / 2));
    EXPECT_EQ(text.origin.y, 325 - 29);
    w->setRepresentedFilename(nullptr);
    EXPECT_EQ(w->backgroundView()->documentButton(), nullptr);
    EXPECT_TRUE(w->representedFilename()->isEqualToString("/tmp/Library"_ns));
    EXPECT_TRUE(NSIsEmptyRect(w->backgroundView()->titleTextFrame(""_ns)));
}

TEST_F(SVWindowTest, MinimiseAndZoomItemsStayEnabled) {
    auto w = nibWindow();
    for (const char *action : {"performMiniaturize:", "performZoom:"}) {
        auto item = makeRef<NSMenuItem>("x"_ns, SEL(action), ""_ns);
        EXPECT_TRUE(w->validateMenuItem(item.get())) << action;
    }
}

TEST_F(SVWindowTest, DoubleClickNearTheTopMinimisesBySetting) {
    enum Key { Absent, False, True };
    struct Case {
        Key key;
        CGFloat belowTop;
        bool hideMinimise;
        bool minimised;
    } cases[] = {
        {Absent, 10, false, true}, {True, 10, false, true},  {False, 10, false, false},
        {Absent, 10, true, false}, {Absent, 30, false, false},
    };
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    for (const Case &c : cases) {
        auto w = nibWindow();
        w->orderFront(nullptr);
        if (c.key == Absent) defaults->removeObjectForKey("ZentaMiniaturizeOnDoubleClick"_ns);
        else defaults->setBool(c.key == True, "ZentaMiniaturizeOnDoubleClick"_ns);
        w->backgroundView()->minimizeButton()->setHidden(c.hideMinimise);
        w->backgroundView()->mouseDown(click(w.get(), c.belowTop, 2).get());
        EXPECT_EQ(w->isMiniaturized(), c.minimised) << c.key << " " << c.belowTop;
        EXPECT_EQ(w->platformClicks, 0);
    }
    defaults->removeObjectForKey("ZentaMiniaturizeOnDoubleClick"_ns);
    auto w = nibWindow();
    w->backgroundView()->mouseDown(click(w.get(), 30, 1).get());  // below the title bar: the platform's
    EXPECT_EQ(w->platformClicks, 1);
    w->backgroundView()->mouseDown(click(w.get(), 10, 1).get());  // in the title bar: nothing here
    EXPECT_EQ(w->platformClicks, 1);
}

// Drawn by hand: with resources that hold none of the window's corner and
// bevel art (the program's own carry it, drawn over these pixels).
TEST_F(SVWindowTest, LightTitleBarPixelsByHand) {
    fixtures::ResourcesWithoutArt noArt;
    ASSERT_TRUE(noArt.made());
    for (const char *name : {"SVTopLeftCorner", "SVTopRightCorner", "SVBottomLeftCorner", "SVBottomRightCorner",
                             "SVTopLeftCornerMask", "SVTopRightCornerMask", "SVBottomLeftCornerMask",
                             "SVBottomRightCornerMask", "SVTopBevel", "SVBottomBevel"})
        if (Ref<NSImage> loaded = NSImage::imageNamed(NSString::stringWithUTF8String(name)))
            loaded->setName(nullptr);  // loaded by an earlier case of this process
    auto w = nibWindow();
    w->setWindowStyle(1);
    w->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(w->isMainWindow());
    w->display();
    const int x = 300, top = 324;
    EXPECT_NEAR(windowPixel(w.get(), x, top).r, 222, 1);       // top window edge
    EXPECT_NEAR(windowPixel(w.get(), x, top - 1).r, 197, 1);   // gradient end at the top
    EXPECT_NEAR(windowPixel(w.get(), x, top - 23).r, 150, 1);  // gradient start at the bottom
    EXPECT_NEAR(windowPixel(w.get(), x, top - 24).r, 64, 1);   // bottom edge
    EXPECT_NEAR(windowPixel(w.get(), x, 100).r, 224, 1);       // background
    Pixel mid = windowPixel(w.get(), x, top - 12);
    EXPECT_EQ(mid.r, mid.g);
    EXPECT_EQ(mid.g, mid.b);
    // the top edge line stops 5 points from each side: the background shows
    EXPECT_NEAR(windowPixel(w.get(), 2, top).r, 224, 1);

    // inactive in the newer appearance: a lighter gradient
    auto other = nibWindow(NSMakeRect(600, 100, 200, 100));
    other->makeKeyAndOrderFront(nullptr);
    ASSERT_FALSE(w->isMainWindow());
    w->display();
    EXPECT_NEAR(windowPixel(w.get(), x, top - 1).r, 233, 1);
    EXPECT_NEAR(windowPixel(w.get(), x, top - 23).r, 207, 1);
    EXPECT_NEAR(windowPixel(w.get(), x, top - 24).r, 135, 1);
}

TEST_F(SVWindowTest, ShadowAndOpaqueShapeGoToTheWindowServer) {
    auto w = nibWindow();
    w->makeKeyAndOrderFront(nullptr);
    w->display();
    KRWindowServer::ShadowParameters p = KRWindowServer::shared()->windowShadowParameters(w.get());
    EXPECT_EQ(p.standardDeviation, 20.0);
    EXPECT_EQ(p.density, 0.49);
    EXPECT_EQ(p.offsetY, 15);
    EXPECT_EQ(p.stretchX, 6);
    EXPECT_EQ(p.flags, 1);
    std::vector<NSRect> shape = KRWindowServer::shared()->windowOpaqueShape(w.get());
    ASSERT_EQ(shape.size(), 2u);
    EXPECT_TRUE(sameRect(shape[0], NSMakeRect(0, 7, 400, 325 - 14)));
    EXPECT_TRUE(sameRect(shape[1], NSMakeRect(7, 0, 400 - 14, 325)));

    auto other = nibWindow(NSMakeRect(600, 100, 200, 100));
    other->makeKeyAndOrderFront(nullptr);
    w->display();
    p = KRWindowServer::shared()->windowShadowParameters(w.get());
    EXPECT_EQ(p.standardDeviation, 10.0);
    EXPECT_EQ(p.density, 0.44);
    EXPECT_EQ(p.offsetY, 10);
    EXPECT_EQ(p.stretchY, 3);

    // The window's own answer decides, whatever its key state.
    other->lookInactive = true;
    other->display();
    p = KRWindowServer::shared()->windowShadowParameters(other.get());
    EXPECT_TRUE(other->isKeyWindow());
    EXPECT_EQ(p.standardDeviation, 10.0);
    EXPECT_EQ(p.density, 0.44);

    auto old = nibWindow();
    old->backgroundView()->setUseLeopardStyle(false);
    old->makeKeyAndOrderFront(nullptr);
    old->display();
    p = KRWindowServer::shared()->windowShadowParameters(old.get());
    EXPECT_EQ(p.standardDeviation, 9.0);
    EXPECT_EQ(p.density, 0.8);
    EXPECT_EQ(p.offsetY, 8);
}

TEST_F(SVWindowTest, ButtonsShowTheirGlyphsWhileTheMouseIsOverTheGroup) {
    auto w = nibWindow();
    w->orderFront(nullptr);
    SVWindowBackgroundView *view = w->backgroundView();
    auto *close = kr_cast<KRStandardWindowButton>(id(view->closeButton())).get();
    ASSERT_NE(close, nullptr);
    EXPECT_FALSE(close->showsGlyph());
    // through the window server: into the group and out again
    NSRect group = view->_buttonGroupRect();
    EXPECT_TRUE(sameRect(group, NSMakeRect(8, 325 - 21, 56, 14)));
    NSPoint inGroup = w->convertBaseToScreen(NSMakePoint(NSMidX(group), NSMidY(group)));
    screen()->mouseMove(w->convertBaseToScreen(NSMakePoint(200, 100)));
    KRVirtualScreen::drain();
    screen()->mouseMove(inGroup);
    KRVirtualScreen::drain();
    EXPECT_TRUE(close->showsGlyph());
    view->startLiveResizeOfTree();
    EXPECT_FALSE(close->showsGlyph());  // never during live resize
    view->endLiveResizeOfTree();
    screen()->mouseMove(w->convertBaseToScreen(NSMakePoint(200, 100)));
    KRVirtualScreen::drain();
    EXPECT_FALSE(close->showsGlyph());

    for (NSButton *b : {view->closeButton(), view->minimizeButton(), view->zoomButton()}) b->setEnabled(false);
    EXPECT_TRUE(NSIsEmptyRect(view->_buttonGroupRect()));
}

TEST_F(SVWindowTest, ResizeCornerKeepsTheTopAndStopsAtTheMinimumWidth) {
    auto w = nibWindow();
    w->setMinSize(NSMakeSize(300, 200));
    w->orderFront(nullptr);
    NSRect f0 = w->frame();
    NSPoint corner = w->convertBaseToScreen(NSMakePoint(f0.size.width - 5, 5));
    screen()->mouseDown(corner);
    screen()->script([&] { screen()->mouseMove(NSMakePoint(corner.x - 60, corner.y - 40), true); return true; });
    screen()->script([&] { screen()->mouseMove(NSMakePoint(corner.x - 300, corner.y - 40), true); return true; });
    screen()->script([&] { screen()->mouseUp(NSMakePoint(corner.x - 300, corner.y - 40)); return true; });
    KRVirtualScreen::drain();
    EXPECT_TRUE(screen()->scriptFinished());
    NSRect f = w->frame();
    EXPECT_EQ(f.size.width, 300);                       // stopped at the minimum
    EXPECT_EQ(NSMaxY(f), NSMaxY(f0));                   // the top edge stays
    EXPECT_EQ(f.size.height, f0.size.height + 40);
    EXPECT_EQ(f.origin.x, f0.origin.x);

    // indicator off: the corner moves the window, never above the visible top
    w->setShowsResizeIndicator(false);
    f0 = w->frame();
    corner = w->convertBaseToScreen(NSMakePoint(f0.size.width - 5, 5));
    screen()->mouseDown(corner);
    screen()->script([&] { screen()->mouseMove(NSMakePoint(corner.x + 20, corner.y + 1000), true); return true; });
    screen()->script([&] { screen()->mouseUp(NSMakePoint(corner.x + 20, corner.y + 1000)); return true; });
    KRVirtualScreen::drain();
    f = w->frame();
    EXPECT_EQ(f.origin.x, f0.origin.x + 20);
    EXPECT_EQ(NSMaxY(f), 778);
    EXPECT_EQ(f.size.width, f0.size.width);
}

TEST_F(SVWindowTest, ClosingStopsRedrawsOnResign) {
    auto w = nibWindow();
    w->makeKeyAndOrderFront(nullptr);
    w->displayIfNeeded();
    w->performClose(nullptr);
    EXPECT_TRUE(w->isClosing());
    EXPECT_FALSE(w->isVisible());
}

// The close button asks the window's delegate: a refusal keeps the window
// open, a consent closes it.
TEST_F(SVWindowTest, TheCloseAsksTheDelegateFirst) {
    struct Delegate : NSObject, NSWindowDelegate {
        bool windowShouldClose(NSWindow *) override {
            ++asked;
            return allows;
        }
        int asked = 0;
        bool allows = false;
    };
    auto delegate = makeRef<Delegate>();
    auto w = nibWindow();
    w->setDelegate(delegate.get());
    w->makeKeyAndOrderFront(nullptr);
    w->displayIfNeeded();
    w->performClose(nullptr);
    EXPECT_EQ(delegate->asked, 1);
    EXPECT_TRUE(w->isVisible()) << "refused";
    delegate->allows = true;
    w->performClose(nullptr);
    EXPECT_EQ(delegate->asked, 2);
    EXPECT_FALSE(w->isVisible());
    w->setDelegate(nullptr);
}

// The rounded-rectangle path: the rectangle's bounds, its corners cut by
// quarter circles of the radius (a point 2 in from a corner lies outside:
// its distance from the arc's centre (10, 10) is 8 * sqrt 2 = 11.3 > 10).
TEST(SVWindowPathTest, TheRoundedRectangleCutsEachCornerByItsRadius) {
    Ref<NSBezierPath> path = SVWindowBackgroundView::bezierPathWithRoundedRectangle(NSMakeRect(0, 0, 100, 50), 10);
    NSRect b = path->bounds();
    EXPECT_NEAR(b.origin.x, 0, 1e-6);
    EXPECT_NEAR(b.origin.y, 0, 1e-6);
    EXPECT_NEAR(b.size.width, 100, 1e-6);
    EXPECT_NEAR(b.size.height, 50, 1e-6);
    struct Case { NSPoint p; bool inside; };
    const Case cases[] = {
        {{50, 25}, true},  {{50, 49}, true},  {{1, 25}, true},  {{99, 25}, true},
        {{2, 2}, false},   {{98, 2}, false},  {{2, 48}, false}, {{98, 48}, false},
        {{4, 4}, true},    // 6 * sqrt 2 = 8.5 from the centre: inside the arc
    };
    for (const Case &c : cases) EXPECT_EQ(path->containsPoint(c.p), c.inside) << c.p.x << "," << c.p.y;
}

namespace {

class LiveResizeCounter : public NSView {
public:
    using NSView::NSView;
    void viewWillStartLiveResize() override { ++starts; }
    void viewDidEndLiveResize() override { ++ends; }
    int starts = 0, ends = 0;
};

}  // namespace

// A drag on the corner resizes the window as one live resize of the whole
// tree: each view hears its start and end once; the top-left corner stays.
// Dragged 30 right and 20 down from a 400 x 325 frame at (100, 100): 430 x 345
// at (100, 80).
TEST_F(SVWindowTest, TheCornerDragIsOneLiveResizeOfTheWindow) {
    auto w = nibWindow();
    w->setMinSize(NSMakeSize(100, 100));
    w->orderFront(nullptr);
    auto counter = makeRef<LiveResizeCounter>(NSMakeRect(0, 0, 10, 10));
    first->addSubview(counter);
    NSView *corner = w->backgroundView()->resizeControl();
    const NSRect before = w->frame();
    const NSPoint down = NSMakePoint(NSWidth(before) - 9, 9);
    auto event = [&](NSEventType type, NSPoint at) {
        return NSEvent::mouseEventWithType(type, at, 0, 0, w->windowNumber(), nullptr, 0, 1, 1);
    };
    NSApp->postEvent(event(NSLeftMouseDragged, NSMakePoint(down.x + 30, down.y - 20)), false);
    NSApp->postEvent(event(NSLeftMouseUp, NSMakePoint(down.x + 30, down.y - 20)), false);
    corner->mouseDown(event(NSLeftMouseDown, down).get());
    EXPECT_EQ(counter->starts, 1);
    EXPECT_EQ(counter->ends, 1);
    EXPECT_FALSE(counter->inLiveResize());
    NSRect after = w->frame();
    EXPECT_EQ(after.size.width, before.size.width + 30);
    EXPECT_EQ(after.size.height, before.size.height + 20);
    EXPECT_EQ(NSMaxY(after), NSMaxY(before));
    EXPECT_EQ(after.origin.x, before.origin.x);

    // The flush step leaves the screen's updates running.
    w->backgroundView()->_drawFrameShadowAndFlushContext(nullptr);
    EXPECT_FALSE(KRWindowServer::shared()->updatesDisabled());
}
