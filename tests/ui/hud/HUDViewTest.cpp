// HUD panel views: dialogue and regular shapes, the translucent body and
// title bar on the screen (switched by the defaults), title cutting and
// resizing, content-size resizing with the top edge kept, window dragging
// within the visible area, the close and inspector zones, close wiring,
// dividers, the composed version-8 background, and the HUD window factory.
#include "ui/hud/widgets/HUDView.h"
#include "ui/hud/windows/HUDWindow.h"

#include "Canvas.h"
#include "HUDTestSupport.h"

#include "platform/AppKit/NSScreen.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <cmath>

using namespace hudtest;

namespace {

class HUDViewTestCloseTaker : public NSObject {
    KR_DECLARE_CLASS(HUDViewTestCloseTaker, NSObject)
public:
    HUDViewTestCloseTaker() = default;
    void closeHUD(const id &sender) { senders.push_back(sender.get()); }
    std::vector<NSObject *> senders;
};
KR_DEFINE_CLASS(HUDViewTestCloseTaker, NSObject)
KR_METHODS(HUDViewTestCloseTaker) { cls.addMethod("closeHUD:", &HUDViewTestCloseTaker::closeHUD); }

constexpr int kCloseSize = 13;

void setTransparentHUD(bool on) { NSUserDefaults::standardUserDefaults()->setBool(on, "TransparentHUD"_ns); }

CGFloat measuredWidth(const Ref<NSString> &text, const Ref<NSFont> &font) {
    auto attributes = NSMutableDictionary::dictionary();
    attributes->setObject(font, NSFontAttributeName.str());
    return NSAttributedString::attributedStringWithString(text, attributes)->size().width;
}

using Window = Recording<HUDWindow>;

class HUDViewTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        makeSolidArt("hud_titlebar-close", kCloseSize, kCloseSize, argb(255, 200, 0, 0));
        makeSolidArt("HUD2-Close", kCloseSize, kCloseSize, argb(255, 0, 0, 200));
        makeSolidArt("hud_titlebar-menu", 9, 9, argb(255, 0, 200, 0));
        setTransparentHUD(false);
    }
    // A window at (100, 300, 200, 150) with a classic panel as content view.
    Ref<Window> panelWindow(bool showClose = true) {
        auto w = makeRef<Window>(NSMakeRect(100, 300, 200, 150), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
        w->setReleasedWhenClosed(false);
        w->setContentView(makeRef<HUDView>(NSMakeRect(0, 0, 200, 150), nullptr, false, showClose));
        w->changes.clear();
        return w;
    }
    static HUDView *panel(NSWindow *w) { return kr_cast<HUDView>(w->contentView()); }
    Ref<NSEvent> mouse(NSEventType type, NSWindow *w, NSPoint p) {
        return NSEvent::mouseEventWithType(type, p, 0, 0, w->windowNumber(), nullptr, 0, 1, 1);
    }
};

}  // namespace

TEST_F(HUDViewTest, DialogueBelow57PointsIsOneCapsuleAtFixedAlpha) {
    struct Case {
        CGFloat height;
        bool dialogue;
    } cases[] = {{24.7, true}, {56.9, true}, {57, false}, {80, false}};
    for (const Case &c : cases) {
        auto view = makeRef<HUDView>(NSMakeRect(0, 0, 120, c.height), nullptr, false, true);
        EXPECT_EQ(view->isDialogue(), c.dialogue) << c.height;
    }

    auto dialogue = HUDView::dialogueViewWithOrigin(NSMakePoint(0, 0), 120, nullptr);
    EXPECT_EQ(dialogue->frame().size.height, CGFloat(24.7));
    ASSERT_TRUE(dialogue->isDialogue());
    // close button centred between the top and bottom edges
    NSRect close = dialogue->closeButton()->frame();
    EXPECT_NEAR(close.origin.y, (24.7 - kCloseSize) / 2, 1e-5);
    EXPECT_DOUBLE_EQ(close.origin.x, 3);
    // title centred between x = 22 and x = w - 9
    dialogue->setTitle("Name"_ns);
    EXPECT_DOUBLE_EQ(NSMinX(dialogue->titleDrawRect()), 22);
    EXPECT_DOUBLE_EQ(NSMaxX(dialogue->titleDrawRect()), 120 - 9);

    // transparency off, yet the capsule is drawn at alpha 0.85 (217 of 255)
    Canvas canvas(120, 25);
    dialogue->drawRect(dialogue->bounds());
    EXPECT_NEAR(canvas.alpha(60, 3), 217, 1);
    EXPECT_NEAR(canvas.red(60, 3), 32 * 0.85, 1);  // premultiplied body grey
    EXPECT_EQ(canvas.alpha(0, 0), 0);               // rounded corner left clear
}

TEST_F(HUDViewTest, BodyAndTitleBarOverWhiteFollowTheTransparencyDefault) {
    setTransparentHUD(true);
    Ref<NSWindow> backdrop = whiteBackdrop();
    Ref<HUDWindow> hud = HUDWindow::HUDWindowWithContentRect(NSMakeRect(100, 100, 200, 150), "Adjust"_ns, nullptr,
                                                              false, true);
    hud->instantOnIfNecessary();
    hud->display();
    // 0.85 × grey + 0.15 × 255, the window at alpha 0.999
    EXPECT_NEAR(screenPixel(200, 150).r, 65, 1);  // body
    EXPECT_NEAR(screenPixel(140, 240).r, 93, 1);  // title bar, left of the title
    EXPECT_EQ(screenPixel(100, 249).r, 255);      // the rounded top-left corner shows the white window

    setTransparentHUD(false);  // posts the defaults notification: the panel redraws opaque
    EXPECT_FALSE(panel(hud.get())->useTransparency());
    EXPECT_NEAR(screenPixel(200, 150).r, 32, 1);
    EXPECT_NEAR(screenPixel(140, 240).r, 64, 1);
    setTransparentHUD(true);  // and back: the open panel redraws translucent
    EXPECT_NEAR(screenPixel(200, 150).r, 65, 1);
    EXPECT_NEAR(screenPixel(140, 240).r, 93, 1);
}

TEST_F(HUDViewTest, OpacityPlaysNoPartWhileTransparencyIsOff) {
    auto view = makeRef<HUDView>(NSMakeRect(0, 0, 100, 80), nullptr, false, false);
    view->setOpacity(0.5f);
    Canvas canvas(100, 80);
    view->drawRect(view->bounds());
    EXPECT_EQ(canvas.alpha(50, 30), 255);
    EXPECT_NEAR(canvas.red(50, 30), 32, 1);
    EXPECT_NEAR(canvas.red(50, 70), 64, 1);
    EXPECT_TRUE(view->backgroundColor()->isEqual(NSColor::colorWithCalibratedWhite(32 / 255.0, 1.0)));
    view->setUseTransparency(true);
    EXPECT_TRUE(view->backgroundColor()->isEqual(NSColor::colorWithCalibratedWhite(32 / 255.0, 0.5)));
}

TEST_F(HUDViewTest, LongTitleIsCutToTheWsThatFitAndTitleAnswersTheCut) {
    Ref<Window> w = panelWindow();
    HUDView *view = panel(w.get());
    auto long_ = "Adjustments of the selected photo"_ns;
    view->setTitle(long_);
    const CGFloat wWidth = measuredWidth("W"_ns, NSFont::systemFontOfSize(11));
    ASSERT_GT(wWidth, 0);
    const NSUInteger n = NSUInteger(std::floor((200 - (6 + kCloseSize)) / wWidth));
    ASSERT_LT(n, long_->length());
    Ref<NSString> want = long_->substringToIndex(n)->stringByAppendingString("..."_ns);
    EXPECT_TRUE(view->title()->isEqualToString(want)) << view->title()->UTF8String();
    EXPECT_TRUE(w->title()->isEqualToString(long_));  // the window keeps the whole title

    view->setTitle("Crop"_ns);  // a short title is kept whole
    EXPECT_TRUE(view->title()->isEqualToString("Crop"_ns));
}

TEST_F(HUDViewTest, ResizingToTheTitleKeepsTheWindowCentre) {
    Ref<Window> w = panelWindow();
    HUDView *view = panel(w.get());
    view->setResizesToTitle(true);
    view->setTitle("Hi"_ns);
    const CGFloat tw = measuredWidth("Hi"_ns, NSFont::systemFontOfSize(11));
    const CGFloat width = tw + 33 + kCloseSize + 6;  // shrinking: 33 points of room
    ASSERT_EQ(w->frames().size(), 1u);
    EXPECT_NEAR(w->frame().size.width, width, 1e-9);
    EXPECT_NEAR(NSMidX(w->frame()), 200, 1e-9);
    EXPECT_TRUE(view->title()->isEqualToString("Hi"_ns));
}

TEST_F(HUDViewTest, ContentSizeResizesOnceAndKeepsTheTopEdge) {
    Ref<Window> w = panelWindow();
    HUDView *view = panel(w.get());
    view->resizeToAccomodateSize(NSMakeSize(250, 100));
    ASSERT_EQ(w->frames().size(), 1u);
    EXPECT_TRUE(sameRect(w->frame(), NSMakeRect(100, 331, 250, 119)));
    EXPECT_TRUE(sameRect(view->frame(), NSMakeRect(0, 0, 250, 119)));
    view->resizeToAccomodateSize(NSMakeSize(250, 100));
    EXPECT_EQ(w->frames().size(), 1u);
    view->resizeToAccomodateSize(NSMakeSize(250, 200));  // grows downwards
    EXPECT_TRUE(sameRect(w->frame(), NSMakeRect(100, 231, 250, 219)));
    EXPECT_TRUE(sameRect(view->contentRect(), NSMakeRect(0, 0, 250, 200)));
    EXPECT_TRUE(sameRect(HUDView::frameRectForContentRect(NSMakeRect(1, 2, 3, 4)), NSMakeRect(1, 2, 3, 23)));
    view->setFrame(NSMakeRect(0, 0, 250, 10));
    EXPECT_EQ(view->contentRect().size.height, 0);
}

TEST_F(HUDViewTest, DraggingStopsAtTheVisibleTopAndLiftsALowRelease) {
    Ref<Window> w = panelWindow();
    w->orderFront(nullptr);
    HUDView *view = panel(w.get());
    const NSRect V = w->screen()->visibleFrame();
    view->mouseDown(mouse(NSLeftMouseDown, w.get(), NSMakePoint(100, 50)).get());  // screen (200, 350)
    ASSERT_TRUE(view->isMovingWindow());
    KRSetMouseLocation(NSMakePoint(230, 350 + 2000));
    view->mouseDragged(mouse(NSLeftMouseDragged, w.get(), NSMakePoint(130, 2050)).get());
    EXPECT_EQ(w->frame().origin.x, 130);
    EXPECT_EQ(NSMaxY(w->frame()), NSMaxY(V));
    KRSetMouseLocation(NSMakePoint(230, V.origin.y - 400));
    view->mouseDragged(mouse(NSLeftMouseDragged, w.get(), NSMakePoint(130, 0)).get());
    EXPECT_EQ(w->frame().origin.y, V.origin.y - 400 - 350 + 300);
    view->mouseUp(mouse(NSLeftMouseUp, w.get(), NSMakePoint(130, 0)).get());
    EXPECT_FALSE(view->isMovingWindow());
    // the 19-point title bar is back above the bottom of the visible area
    EXPECT_EQ(NSMaxY(w->frame()), V.origin.y + 19);

    // released just high enough: left where it is
    w->setFrameOrigin(NSMakePoint(130, V.origin.y + 19 - 150 + 1));
    view->mouseDown(mouse(NSLeftMouseDown, w.get(), NSMakePoint(100, 50)).get());
    view->mouseUp(mouse(NSLeftMouseUp, w.get(), NSMakePoint(100, 50)).get());
    EXPECT_EQ(w->frame().origin.y, V.origin.y + 19 - 150 + 1);
}

TEST_F(HUDViewTest, PressesInTheCornerZonesNeverMoveTheWindow) {
    Ref<Window> w = panelWindow();
    HUDView *view = panel(w.get());
    struct Case {
        NSPoint at;  // view coordinates; the bounds are 200 × 150
        bool dismiss, inspector;
    } cases[] = {
        {{3, 140.5}, true, false},         // the dismiss centre
        {{3 + 6.5, 140.5}, true, false},   // on the circle
        {{3 + 6.6, 140.5}, false, false},  // just outside: a drag
        {{197, 136}, false, true},         // inspector zone
        {{100, 50}, false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(view->dismissHitCheck(c.at), c.dismiss);
        EXPECT_EQ(view->inspectorHitCheck(c.at), c.inspector);
        view->mouseDown(mouse(NSLeftMouseDown, w.get(), c.at).get());
        EXPECT_EQ(view->isMovingWindow(), !c.dismiss && !c.inspector);
        EXPECT_EQ(view->isAboutToDismiss(), c.dismiss);
        EXPECT_EQ(view->isAboutToShowInspector(), c.inspector);
        KRSetMouseLocation(NSMakePoint(100 + c.at.x + 5, 300 + c.at.y));
        view->mouseDragged(mouse(NSLeftMouseDragged, w.get(), NSMakePoint(c.at.x + 50, c.at.y)).get());
        EXPECT_FALSE(view->isAboutToDismiss());  // dragged out of the zone
        view->mouseUp(mouse(NSLeftMouseUp, w.get(), NSMakePoint(c.at.x + 50, c.at.y)).get());
        EXPECT_FALSE(view->isAboutToShowInspector());
        if (c.dismiss || c.inspector) {
            EXPECT_TRUE(sameRect(w->frame(), NSMakeRect(100, 300, 200, 150)));
        }
        w->setFrame(NSMakeRect(100, 300, 200, 150), false);
    }
}

TEST_F(HUDViewTest, CloseGoesToADelegateThatAnswersItAndOnlyCloseIsEnabled) {
    auto taker = makeRef<HUDViewTestCloseTaker>();
    auto view = makeRef<HUDView>(NSMakeRect(0, 0, 200, 150), taker.get(), false, true);
    EXPECT_EQ(view->closeButton()->target(), taker.get());
    EXPECT_EQ(view->closeButton()->action(), SEL("closeHUD:"));
    view->performClose(nullptr);
    ASSERT_EQ(taker->senders.size(), 1u);
    EXPECT_EQ(taker->senders[0], view.get());

    auto close = makeRef<NSMenuItem>("Close"_ns, SEL("performClose:"), "w"_ns);
    auto other = makeRef<NSMenuItem>("Copy"_ns, SEL("copy:"), "c"_ns);
    EXPECT_TRUE(view->validateMenuItem(close.get()));
    EXPECT_FALSE(view->validateMenuItem(other.get()));

    auto plain = makeRef<NSObject>();
    view->setDelegate(plain.get());  // does not answer closeHUD:
    EXPECT_EQ(view->closeButton()->target(), nullptr);
    EXPECT_FALSE(bool(view->closeButton()->action()));
    view->performClose(nullptr);
    EXPECT_EQ(taker->senders.size(), 1u);

    auto bare = makeRef<HUDView>(NSMakeRect(0, 0, 200, 150), taker.get(), true, false);
    EXPECT_EQ(bare->closeButton(), nullptr);
    EXPECT_FALSE(bare->validateMenuItem(close.get()));
    bare->performClose(nullptr);
    EXPECT_EQ(taker->senders.size(), 1u);
    // the menu button at the bar's right end
    EXPECT_TRUE(sameRect(bare->menuButton()->frame(), NSMakeRect(200 - 3 - 9, 150 - 9 - 3, 9, 9)));
}

TEST_F(HUDViewTest, DividersUnderEachSubviewButTheLast) {
    auto view = makeRef<HUDView>(NSMakeRect(0, 0, 200, 150), nullptr, false, true);
    for (CGFloat top : {40.0, 60.0, 70.0}) view->addSubview(makeRef<NSView>(NSMakeRect(20, top - 10, 10, 10)));
    {
        Canvas canvas(200, 150);
        view->drawRect(view->bounds());
        // the grey 22 line fills both rows (the second fill replaces the 60)
        for (int y : {39, 40, 59, 60}) EXPECT_NEAR(canvas.red(100, y), 22, 1) << y;
        EXPECT_NEAR(canvas.red(100, 69), 32, 1);  // the last subview has none
        EXPECT_NEAR(canvas.red(100, 41), 32, 1);
        EXPECT_NEAR(canvas.red(10, 40), 32, 1);   // lines run from 14 to w - 14
        EXPECT_NEAR(canvas.red(186, 40), 32, 1);
        EXPECT_NEAR(canvas.red(185, 40), 22, 1);
    }
    // with a background picture, the 60 line stays above the 22 line
    makeSolidArt("test-hud-picture", 200, 150, argb(255, 100, 100, 100));
    view->setUsesBGArt(true, "test-hud-picture"_ns);
    Canvas canvas(200, 150);
    view->drawRect(view->bounds());
    EXPECT_NEAR(canvas.red(100, 39), 60, 1);
    EXPECT_NEAR(canvas.red(100, 40), 22, 1);
    EXPECT_EQ(canvas.red(100, 100), 100);
    view->setDivideSubviews(false);
    view->drawRect(view->bounds());
    EXPECT_EQ(canvas.red(100, 39), 100);
}

TEST_F(HUDViewTest, BackgroundArtTakesThePictureSizeAndEndsTheVersion8Style) {
    auto w = makeRef<HUDWindow>(NSMakeRect(100, 300, 200, 150), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
    auto view = makeRef<HUDView>(NSMakeRect(0, 0, 200, 150), nullptr, false, true, true);
    w->setContentView(view);
    makeSolidArt("test-hud-effects", 180, 240, argb(255, 1, 2, 3));
    view->setUsesBGArt(true, "test-hud-effects"_ns);
    EXPECT_FALSE(view->isKestro8Style());
    EXPECT_TRUE(sameRect(w->frame(), NSMakeRect(100, 300, 180, 240)));
    view->setUsesBGArt(false, nullptr);
    EXPECT_EQ(view->backgroundImage(), nullptr);
}

TEST_F(HUDViewTest, Version8ResizeComposesTheBackgroundFromNineSlices) {
    // 50 × 60 art, each pixel its own colour: red 4·column + 2, green 4·row from the bottom + 2
    std::vector<uint32_t> words;
    for (int row = 59; row >= 0; --row)
        for (int col = 0; col < 50; ++col) words.push_back(argb(255, 4 * col + 2, 4 * row + 2, 9));
    makeArt("HUD2-BackgroundWithTitlebar", 50, 60, words);
    auto view = makeRef<HUDView>(NSMakeRect(0, 0, 200, 150), nullptr, false, true, true);
    view->resizeToAccomodateSize(NSMakeSize(100, 80));
    ASSERT_NE(view->backgroundImage(), nullptr);
    EXPECT_EQ(view->backgroundImage()->size().width, 100);
    EXPECT_EQ(view->backgroundImage()->size().height, 80);
    Canvas canvas(100, 80);
    view->backgroundImage()->drawInRect(NSMakeRect(0, 0, 100, 80), NSMakeRect(0, 0, 100, 80), NSCompositeCopy, 1);
    struct Case {
        int x, y, artX, artY;
    } cases[] = {
        {5, 5, 5, 5},      // bottom-left corner, one to one
        {95, 5, 45, 5},    // bottom-right: W - 20 + 15 <- AW - 20 + 15
        {5, 75, 5, 55},    // top-left: H - 26 + 21 <- AH - 26 + 21
        {95, 75, 45, 55},  // top-right
    };
    for (const Case &c : cases)
        EXPECT_EQ(canvas.at(c.x, c.y), argb(255, 4 * c.artX + 2, 4 * c.artY + 2, 9)) << c.x << "," << c.y;
    // the version-8 close button sits 2 right and 1 down of the classic place
    EXPECT_DOUBLE_EQ(view->closeButton()->frame().origin.x, 3 + 2);
}

TEST_F(HUDViewTest, MenuEventIsTheEventMovedToTheTitleOrigin) {
    Ref<Window> w = panelWindow();
    HUDView *view = panel(w.get());
    view->setTitle("Levels"_ns);
    const CGFloat tw = measuredWidth("Levels"_ns, NSFont::systemFontOfSize(11));
    auto press = NSEvent::mouseEventWithType(NSLeftMouseDown, NSMakePoint(150, 140), 0x100000, 1234.5,
                                             w->windowNumber(), nullptr, 7, 2, 0.5f);
    Ref<NSEvent> moved = view->doHUDMenu(press.get());
    EXPECT_NEAR(moved->locationInWindow().x, (200 - tw) / 2, 1e-9);
    EXPECT_EQ(moved->locationInWindow().y, 150 - 17);
    EXPECT_EQ(moved->type(), unsigned(NSLeftMouseDown));
    EXPECT_EQ(moved->modifierFlags(), 0x100000u);
    EXPECT_EQ(moved->timestamp(), 1234.5);
    EXPECT_EQ(moved->windowNumber(), w->windowNumber());
    EXPECT_EQ(moved->eventNumber(), 7);
    EXPECT_EQ(moved->clickCount(), 2);
    // the menu box: 6 × 6 with its lower-left corner 3 left of and below the point after the title
    const NSPoint after = view->imagePoint();
    EXPECT_EQ(after.y, 150 - 16);
    EXPECT_TRUE(view->menuHitCheck(NSMakePoint(after.x - 3, after.y - 3)));
    EXPECT_FALSE(view->menuHitCheck(NSMakePoint(after.x + 3.5, after.y)));
}

TEST_F(HUDViewTest, FactoryMakesAFloatingTranslucentPanelWindow) {
    Ref<HUDWindow> w = HUDWindow::HUDWindowWithContentRect(NSMakeRect(10, 20, 200, 150), "Info"_ns, nullptr, true,
                                                            true);
    HUDView *view = panel(w.get());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->delegate(), w.get());
    EXPECT_NE(view->menuButton(), nullptr);
    EXPECT_TRUE(view->title()->isEqualToString("Info"_ns));
    EXPECT_TRUE(w->title()->isEqualToString("Info"_ns));
    EXPECT_TRUE(w->hasCloseButton());
    EXPECT_EQ(w->level(), CGWindowLevelForKey(kCGFloatingWindowLevelKey));
    EXPECT_NEAR(w->alphaValue(), 0.999, 1e-6);
    EXPECT_FALSE(w->isOpaque());
    EXPECT_TRUE(w->hasShadow());
    EXPECT_TRUE(w->hidesOnDeactivate());
    EXPECT_TRUE(w->isMovableByWindowBackground());
    EXPECT_FALSE(w->isReleasedWhenClosed());
    EXPECT_TRUE(w->canBecomeMainWindow());
    EXPECT_FALSE(w->canBecomeKeyWindow());
    EXPECT_TRUE(w->backgroundColor()->isEqual(view->backgroundColor()));
    w->display();  // drawing places the close button at the bar's left end
    EXPECT_EQ(view->closeButton()->frame().origin, NSMakePoint(3, 150 - kCloseSize - 3));

    auto taker = makeRef<HUDViewTestCloseTaker>();
    Ref<HUDWindow> plain = HUDWindow::HUDWindowWithContentRect(NSMakeRect(10, 20, 200, 150), "Info"_ns, taker.get(),
                                                                false, false);
    EXPECT_EQ(panel(plain.get())->delegate(), taker.get());
    EXPECT_FALSE(plain->hasCloseButton());
}

TEST_F(HUDViewTest, MessageWiderThanThePanelWidensItsWindowAroundTheCentre) {
    Ref<Window> w = panelWindow();
    HUDView *view = panel(w.get());
    auto text = "No photos are selected in the library at the moment"_ns;
    view->setMessage(text);  // not resizing to the title: the window stays
    EXPECT_TRUE(w->frames().empty());
    view->setMessage(nullptr);
    view->setResizesToTitle(true);
    view->setMessage(text);
    const CGFloat mw = measuredWidth(text, NSFont::systemFontOfSize(11));
    ASSERT_GT(mw, 200);
    EXPECT_NEAR(w->frame().size.width, mw + 22, 1e-9);
    EXPECT_NEAR(NSMidX(w->frame()), 200, 1e-9);
    EXPECT_TRUE(view->message()->isEqualToString(text));
}

TEST_F(HUDViewTest, Version8TitleSitsTwoPointsLower) {
    auto classic = makeRef<HUDView>(NSMakeRect(0, 0, 200, 150), nullptr, false, true, false);
    auto v8 = makeRef<HUDView>(NSMakeRect(0, 0, 200, 150), nullptr, false, true, true);
    for (HUDView *view : {classic.get(), v8.get()}) view->setTitle("Effects"_ns);
    EXPECT_EQ(classic->titleDrawRect().origin.y, 150 - 17);
    EXPECT_EQ(v8->titleDrawRect().origin.y, 150 - 17 - 2);
    EXPECT_EQ(classic->titleDrawRect().origin.x, 15.5);
    EXPECT_EQ(classic->titleDrawRect().size.width, 200 - 31);
    // the version-8 close button: 2 right, 1 down
    EXPECT_DOUBLE_EQ(v8->closeButton()->frame().origin.y, classic->closeButton()->frame().origin.y - 1);
}
