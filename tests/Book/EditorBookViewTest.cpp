// The book view's zoom and centring, its shared page art, and the page
// view's drawing scale: values by hand from the zoom's linear map (0 -> 1,
// 100 -> 2.5) and from the page sizes given.
#include "Book/Editor/KRBookController.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Editor/Views/KRPageView.h"
#include "Book/Elements/KRPageElement.h"
#include "Book/Elements/KRTextElement.h"
#include "Book/Elements/KRTextElementView.h"
#include "BookElementFakes.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"

#include "platform/AppKit/NSClipView.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSSlider.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSImage.h"
#include "tests/Browser/FakeArchiveHost.h"
#include "ui/controls/ThumbnailSizer.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr CGFloat kNaN = std::numeric_limits<CGFloat>::quiet_NaN();
constexpr CGFloat kInf = std::numeric_limits<CGFloat>::infinity();

class EditorBookViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mSession.begin("krt-bookview", NSMakeSize(1024, 768)));
        mWindow = makeRef<NSWindow>(NSMakeRect(0, 0, 400, 300), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
        mWindow->setReleasedWhenClosed(false);
        mScroll = makeRef<NSScrollView>(NSMakeRect(0, 0, 400, 300));
        mWindow->contentView()->addSubview(mScroll);
        mView = makeRef<KRBookView>(NSMakeRect(0, 0, 400, 300));
        mScroll->setDocumentView(mView);
        KRBookView::flushPageArt();
    }
    void TearDown() override {
        KRBookView::flushPageArt();
        mView = nullptr;
        mScroll = nullptr;
        mWindow = nullptr;
        mSession.finish(std::make_unique<KRVirtualScreen>());
    }

    fixtures::VirtualScreenSession mSession;
    Ref<NSWindow> mWindow;
    Ref<NSScrollView> mScroll;
    Ref<KRBookView> mView;
};

TEST_F(EditorBookViewTest, TheZoomScalesTheScrollViewsContentSize)
{
    const NSSize content = mScroll->contentSize();
    const struct {
        double increment, scale, answered;
    } cases[] = {{0, 1, 0},      {50, 1.75, 50},  {100, 2.5, 100}, {25, 1.375, 25},
                 {-1, 1, 0},     {kNaN, 1, 0},    {-1e30, 1, 0},   {1e30, 2.5, 100},
                 {150, 2.5, 100}, {kInf, 2.5, 100}, {-kInf, 1, 0}};
    for (const auto &c : cases) {
        mView->setSizeIncrement(c.increment);
        EXPECT_FLOAT_EQ(mView->viewScale(), c.scale) << c.increment;
        EXPECT_FLOAT_EQ(mView->sizeIncrement(), c.answered) << c.increment;
        EXPECT_FLOAT_EQ(mView->frame().size.width, content.width * c.scale) << c.increment;
        EXPECT_FLOAT_EQ(mView->frame().size.height, content.height * c.scale) << c.increment;
    }
}

// The main window's size slider shows the zoom the editor applies, held to 0 to 100.
TEST_F(EditorBookViewTest, TheWindowsSizeSliderShowsTheAppliedZoom)
{
    struct Host : pvtest::FakeArchiveHost {
        NSSlider *thumbnailSizer() override { return slider.get(); }
        Ref<NSSlider> slider = makeRef<NSSlider>(NSMakeRect(0, 0, 100, 20));
    } host;
    host.slider->setMinValue(0);
    host.slider->setMaxValue(100);
    auto editor = makeRef<KRBookController>();
    editor->setController(&host);
    editor->setInstalledBookView(mView.get());
    mView->setController(editor.get());
    struct Case {
        double increment, shown;
    } cases[] = {{40, 40}, {100, 100}, {250, 100}, {-1, 0}, {kNaN, 0}};
    for (const Case &c : cases) {
        editor->setSizeIncrement(c.increment);
        EXPECT_FLOAT_EQ(host.slider->floatValue(), float(c.shown)) << c.increment;
        EXPECT_FLOAT_EQ(float(editor->sizeIncrement()), float(c.shown)) << c.increment;
    }
    mView->setController(nullptr);
    editor->setController(nullptr);
}

// The slider's action target: the zoom the editor answers while the slider sends.
class ZoomProbe : public NSObject {
    KR_DECLARE_CLASS(ZoomProbe, NSObject)
public:
    ZoomProbe() = default;
    void probe(const id &) { answers.push_back(editor->sizeIncrement()); }
    KRBookController *editor = nullptr;
    std::vector<double> answers;
};
KR_DEFINE_CLASS(ZoomProbe, NSObject)
KR_METHODS(ZoomProbe) { cls.addMethod("probe:", &ZoomProbe::probe); }

// While the window's size slider is dragged the editor answers a zoom of 0;
// before and after, the zoom of its view.
TEST_F(EditorBookViewTest, TheZoomReadsZeroWhileTheWindowsSliderIsDragged)
{
    struct Host : pvtest::FakeArchiveHost {
        NSSlider *thumbnailSizer() override { return slider.get(); }
        Ref<ThumbnailSizer> slider = makeRef<ThumbnailSizer>(NSMakeRect(150, 250, 100, 20));
    } host;
    host.slider->setMinValue(0);
    host.slider->setMaxValue(100);
    mWindow->contentView()->addSubview(host.slider);
    mWindow->makeKeyAndOrderFront(nullptr);
    auto editor = makeRef<KRBookController>();
    editor->setController(&host);
    editor->setInstalledBookView(mView.get());
    mView->setController(editor.get());
    mView->setSizeIncrement(40);
    EXPECT_FLOAT_EQ(float(editor->sizeIncrement()), 40);
    auto probe = makeRef<ZoomProbe>();
    probe->editor = editor.get();
    host.slider->setTarget(probe.get());
    host.slider->setAction(SEL("probe:"));
    KRVirtualScreen *screen = KRVirtualScreen::current();
    screen->click(KRVirtualScreen::screenCenterOfView(host.slider.get()));
    KRVirtualScreen::drain();
    ASSERT_FALSE(probe->answers.empty()) << "the click moved the knob";
    for (double answer : probe->answers) EXPECT_EQ(answer, 0);
    EXPECT_FLOAT_EQ(float(editor->sizeIncrement()), 40) << "the drag is over";
    host.slider->setTarget(nullptr);
    host.slider->removeFromSuperview();
    mWindow->close();
    mView->setController(nullptr);
    editor->setController(nullptr);
}

TEST_F(EditorBookViewTest, TheZoomIsSavedWithTheProject)
{
    Ref<KRBookController> controller = makeRef<KRBookController>();
    Ref<KRBook> book = KRBook::init();
    controller->setBook(book.get());
    mView->setController(controller.get());
    mView->setSizeIncrement(40);
    EXPECT_FLOAT_EQ(book->defaultZoomLevel(), 40);
    mView->setSizeIncrement(kNaN);
    EXPECT_FLOAT_EQ(book->defaultZoomLevel(), 0);
}

// The centre T (500, 400) of a 1000 x 800 frame, the focus (200, 100).
TEST_F(EditorBookViewTest, ZoomingInPullsTheCentreTowardsTheFocus)
{
    Ref<KRBookView> loose = makeRef<KRBookView>(NSMakeRect(0, 0, 10, 10));
    const struct {
        double increment;
        bool zoomingIn;
        NSPoint target;
    } cases[] = {{0, true, {500, 400}},   {50, true, {350, 250}},  {100, true, {200, 100}},
                 {50, false, {500, 400}}, {100, false, {500, 400}}};
    for (const auto &c : cases) {
        loose->resizeFrameFromSizeIncrement(c.increment);
        loose->setFrame(NSMakeRect(0, 0, 1000, 800));
        loose->setCenterPercent(NSMakePoint(0.5, 0.5));
        loose->viewWillStartLiveResize();  // remembers the drawing scale
        loose->setDrawingScale(c.zoomingIn ? loose->previousDrawingScale() + 1 : loose->previousDrawingScale());
        loose->viewDidEndLiveResize();
        loose->setCenterPercent(NSMakePoint(0.5, 0.5));
        const NSPoint t = loose->focusTarget(NSMakePoint(200, 100));
        EXPECT_FLOAT_EQ(t.x, c.target.x) << c.increment << c.zoomingIn;
        EXPECT_FLOAT_EQ(t.y, c.target.y) << c.increment << c.zoomingIn;
    }
}

TEST_F(EditorBookViewTest, AtTheLargestZoomTheCurrentPageViewIsInTheMiddle)
{
    auto page = makeRef<KRPageView>(NSMakeRect(600, 400, 200, 100));
    mView->addSubview(page);
    mView->setDrawingScale(1);  // larger than before any resize
    mView->resizeFrameFromSizeIncrement(100);
    ASSERT_FLOAT_EQ(mView->frame().size.width, mScroll->contentSize().width * 2.5);
    mView->setCurrentPageView(page.get());
    const NSRect visible = mScroll->contentView()->documentVisibleRect();
    EXPECT_FLOAT_EQ(NSMidX(visible), 700);
    EXPECT_FLOAT_EQ(NSMidY(visible), 450);
}

TEST_F(EditorBookViewTest, AResizeOfAFrameWithoutSizeKeepsAFiniteCentre)
{
    Ref<KRBookView> empty = makeRef<KRBookView>(NSZeroRect);
    empty->setCenterPercent(NSMakePoint(0.25, 0.75));
    empty->viewWillStartLiveResize();
    EXPECT_FLOAT_EQ(empty->centerPercent().x, 0.25);
    EXPECT_FLOAT_EQ(empty->centerPercent().y, 0.75);
    empty->setCenterPercent(NSMakePoint(kNaN, 0.5));
    EXPECT_FLOAT_EQ(empty->centerPercent().x, 0.25);
}

TEST_F(EditorBookViewTest, PageArtIsDrawnOncePerNameAndSize)
{
    Ref<NSImage> first = KRBookView::pageArtNamed("calendar-spread"_ns, NSMakeSize(120, 80));
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(first->size().width, 120);
    EXPECT_EQ(KRBookView::pageArtNamed("calendar-spread"_ns, NSMakeSize(120, 80)), first);
    EXPECT_NE(KRBookView::pageArtNamed("calendar-spread"_ns, NSMakeSize(121, 80)), first);
    EXPECT_NE(KRBookView::pageArtNamed("card-single"_ns, NSMakeSize(120, 80)), first);
}

TEST_F(EditorBookViewTest, PageArtOfNoUsableSizeIsNotMade)
{
    const NSSize sizes[] = {{0, 10}, {10, 0}, {-1, 10}, {kNaN, 10}, {10, kInf}, {1e30, 1e30}, {8193, 10}, {10, 8193}};
    for (NSSize s : sizes) EXPECT_EQ(KRBookView::pageArtNamed("art"_ns, s), nullptr) << s.width << "x" << s.height;
    EXPECT_EQ(KRBookView::pageArtBytes(), 0u);
    EXPECT_NE(KRBookView::pageArtNamed("art"_ns, NSMakeSize(8192, 1)), nullptr);
}

// Sixteen pictures of 8 MiB each: only the eight last used stay (64 MiB).
TEST_F(EditorBookViewTest, PageArtKeepsAtMost64MiBTheLeastRecentlyUsedGoingFirst)
{
    Ref<NSImage> first = KRBookView::pageArtNamed("art"_ns, NSMakeSize(2048, 1024));
    for (int i = 1; i < 7; ++i) KRBookView::pageArtNamed("art"_ns, NSMakeSize(2048, 1024 - i));
    EXPECT_EQ(KRBookView::pageArtNamed("art"_ns, NSMakeSize(2048, 1024)), first);  // used again: kept
    for (int i = 7; i < 16; ++i) KRBookView::pageArtNamed("art"_ns, NSMakeSize(2048, 1024 - i));
    EXPECT_LE(KRBookView::pageArtBytes(), size_t(64) << 20);
    EXPECT_GE(KRBookView::pageArtBytes(), size_t(7) * 2048 * 1000 * 4);
    EXPECT_NE(KRBookView::pageArtNamed("art"_ns, NSMakeSize(2048, 1024)), first);  // gone by now
}

TEST_F(EditorBookViewTest, ThePageViewsScaleComesFromItsFrameAndPage)
{
    Ref<KRBook> book = KRBook::init();
    book->setProductTypeCode(12);
    auto page = KRPage::initWithBook(book.get(), {});
    book->addPage(page);
    const struct {
        NSSize bookSize;
        NSRect frame;
        double fixed;
        bool byHeight;
        double scale;
    } cases[] = {
        {{792, 612}, {{0, 0}, {396, 100}}, 0, false, 0.5},
        {{792, 612}, {{0, 0}, {396, 306}}, 0, true, 0.5},
        {{400, 200}, {{0, 0}, {800, 100}}, 0, false, 2},
        {{400, 200}, {{0, 0}, {800, 100}}, 3, false, 3},
        {{400, 200}, {{0, 0}, {800, 100}}, kNaN, false, 2},
        {{0, 0}, {{0, 0}, {396, 100}}, 0, false, 0.5},     // no size: 792 x 612
        {{400, 0}, {{0, 0}, {396, 306}}, 0, true, 0.5},    // one side of none
        {{kNaN, 200}, {{0, 0}, {396, 100}}, 0, false, 0.5},
        {{-400, 200}, {{0, 0}, {396, 100}}, 0, false, 0.5},
    };
    auto view = makeRef<KRPageView>(NSZeroRect);
    view->setPage(page.get());
    for (const auto &c : cases) {
        book->setBookSize(c.bookSize);
        view->setFrame(c.frame);
        view->setLocalDrawingScale(c.fixed);
        view->setScaleByHeight(c.byHeight);
        EXPECT_FLOAT_EQ(view->localDrawingScale(), c.scale) << c.bookSize.width << "x" << c.bookSize.height;
    }
}

TEST_F(EditorBookViewTest, APageViewRedrawsWhenItsPageChanges)
{
    Ref<KRBook> book = KRBook::init();
    auto shown = KRPage::initWithBook(book.get(), {});
    auto other = KRPage::initWithBook(book.get(), {});
    auto view = makeRef<KRPageView>(NSMakeRect(0, 0, 50, 50));
    mView->addSubview(view);
    view->setPage(shown.get());
    EXPECT_EQ(view->bookView(), mView.get());
    mWindow->makeKeyAndOrderFront(nullptr);
    view->display();
    ASSERT_FALSE(view->needsDisplay());
    NSNotificationCenter::defaultCenter()->postNotificationName("BookPageContentsChanged"_ns, id(other.get()));
    EXPECT_FALSE(view->needsDisplay());
    NSNotificationCenter::defaultCenter()->postNotificationName("BookPageContentsChanged"_ns, id(shown.get()));
    EXPECT_TRUE(view->needsDisplay());
}

TEST_F(EditorBookViewTest, APageLeavingItsViewTakesItsWarningsAlong)
{
    Ref<KRBook> book = KRBook::init();
    auto element = makeRef<KRPageElement>();
    auto shown = KRPage::initWithBook(book.get(), {element});
    auto view = makeRef<KRPageView>(NSMakeRect(0, 0, 50, 50));
    mView->addSubview(view);
    view->setPage(shown.get());
    element->setWarningToolTipRect(NSMakeRect(0, 0, 10, 10), view.get(), "Low resolution"_ns);
    ASSERT_EQ(view->toolTipRectCount(), 1u);
    ASSERT_NE(element->warningToolTipTag(), 0);
    view->setPage(shown.get());  // the same page: its warnings stay
    EXPECT_EQ(view->toolTipRectCount(), 1u);
    view->setPage(KRPage::initWithBook(book.get(), {}).get());
    EXPECT_EQ(view->toolTipRectCount(), 0u);
    EXPECT_EQ(element->warningToolTipTag(), 0);
}

// A text box draws no glyphs on screen: the page view it is drawn in takes
// the box's editor as a subview, the primary one inside the book view, the
// secondary one elsewhere, once however often it draws.
TEST_F(EditorBookViewTest, APageViewTakesItsTextBoxesEditors)
{
    Ref<KRBook> book = KRBook::init();
    auto element = KRPageElement::loadElementFromDict(
        book_test::dict({{"Class", book_test::ns("KRTextElement")}, {"X", book_test::num(10)}, {"Y", book_test::num(10)},
                         {"Width", book_test::num(20)}, {"Height", book_test::num(20)}}),
        nullptr, "Test Theme"_ns, nullptr);
    auto text = kr_cast<KRTextElement>(element);
    ASSERT_TRUE(text);
    auto shown = KRPage::initWithBook(book.get(), {element});
    auto inBook = makeRef<KRPageView>(NSMakeRect(0, 0, 50, 50));
    mView->addSubview(inBook);
    inBook->setPage(shown.get());
    mWindow->makeKeyAndOrderFront(nullptr);
    inBook->display();
    inBook->setNeedsDisplay(true);
    inBook->display();
    ASSERT_TRUE(text->textEditor());
    EXPECT_EQ(text->textEditor()->superview(), inBook.get());
    EXPECT_EQ(inBook->subviews()->count(), 1u);

    auto elsewhere = makeRef<KRPageView>(NSMakeRect(100, 100, 50, 50));
    mWindow->contentView()->addSubview(elsewhere);
    elsewhere->setPage(shown.get());
    elsewhere->display();
    EXPECT_EQ(text->secondaryEditor(false)->superview(), elsewhere.get());
    EXPECT_EQ(text->textEditor()->superview(), inBook.get()) << "the primary editor stays where it was";
}

// A white square 20 x 20 at (40, 40) of a clear 100 x 100 picture, with the page shadow.
TEST_F(EditorBookViewTest, ThePageShadowFallsBelowThePage)
{
    std::vector<uint8_t> pixels(100 * 100 * 4, 0);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef context = CGBitmapContextCreate(pixels.data(), 100, 100, 8, 400, space, kCGImageAlphaPremultipliedLast);
    KRBookView::setShadowInContext(context);
    CGContextSetRGBFillColor(context, 1, 1, 1, 1);
    CGContextFillRect(context, CGRectMake(40, 40, 20, 20));
    auto alphaAt = [&](int x, int yUp) { return pixels[((99 - yUp) * 100 + x) * 4 + 3]; };
    EXPECT_EQ(alphaAt(50, 50), 255);
    EXPECT_GT(alphaAt(50, 37), alphaAt(50, 63));  // more shadow below than above
    EXPECT_GT(alphaAt(50, 37), 0);
    EXPECT_EQ(alphaAt(2, 2), 0);
    CGContextRelease(context);
    CGColorSpaceRelease(space);
}

TEST_F(EditorBookViewTest, OnlyTheLargeHardcoverHasThumbnailCoverArt)
{
    for (const char *type : {"LargeSoftcoverBook", "ExtraLargeHardcoverBook", "Postcard", ""})
        EXPECT_EQ(KRBookView::thumbnailCoverArtForProductType(NSString::stringWithUTF8String(type)), nullptr) << type;
    EXPECT_EQ(KRBookView::thumbnailCoverArtForProductType(nullptr), nullptr);
}

TEST_F(EditorBookViewTest, TheOffscreenPageViewIsOneForTheProcess)
{
    KRPageView *shared = KRPageView::sharedOffscreenView();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(KRPageView::sharedOffscreenView(), shared);
    EXPECT_TRUE(NSEqualRects(shared->frame(), NSZeroRect));
}

TEST_F(EditorBookViewTest, TheBackgroundIsTheFirstStoredColour)
{
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    auto colours = NSArray::arrayWithObjects(NSColor::colorWithDeviceRed(0.25, 0.5, 0.75, 1),
                                             NSColor::colorWithDeviceRed(1, 0, 0, 1));
    defaults->setObject(NSArchiver::archivedDataWithRootObject(colours), "BackgroundColors"_ns);
    mView->loadPreferences();
    NSColor *colour = mView->backgroundColor();
    ASSERT_NE(colour, nullptr);
    EXPECT_FLOAT_EQ(colour->redComponent(), 0.25);
    EXPECT_FLOAT_EQ(colour->greenComponent(), 0.5);
    EXPECT_FLOAT_EQ(colour->blueComponent(), 0.75);
    ASSERT_NE(mScroll->contentView()->backgroundColor(), nullptr);
    EXPECT_FLOAT_EQ(mScroll->contentView()->backgroundColor()->blueComponent(), 0.75);

    // Stored values that are no archive of colours change nothing.
    const char junk[] = "not an archive at all";
    const id stored[] = {NSData::dataWithBytes(junk, sizeof junk), NSArchiver::archivedDataWithRootObject(NSArray::array()),
                         NSArchiver::archivedDataWithRootObject("Blue"_ns), "Blue"_ns};
    for (const id &value : stored) {
        defaults->setObject(value, "BackgroundColors"_ns);
        mView->loadPreferences();
        ASSERT_NE(mView->backgroundColor(), nullptr);
        EXPECT_FLOAT_EQ(mView->backgroundColor()->redComponent(), 0.25);
    }
    defaults->setObject(nullptr, "BackgroundColors"_ns);
}

TEST_F(EditorBookViewTest, TheLoadingMessageNamesTheKindOfProject)
{
    Ref<KRBookController> controller = makeRef<KRBookController>();
    mView->setController(controller.get());
    EXPECT_EQ(std::string(mView->loadingMessageString()->UTF8String()), "Loading book…");
    const struct {
        int code;
        const char *message;
    } kinds[] = {{7, "Loading book…"}, {4, "Loading card…"}, {12, "Loading calendar…"}, {1, "Loading prints…"}};
    for (const auto &k : kinds) {
        Ref<KRBook> book = KRBook::init();
        book->setProductTypeCode(k.code);
        controller->setBook(book.get());
        EXPECT_EQ(std::string(mView->loadingMessageString()->UTF8String()), k.message) << k.code;
    }
}

// Visible 800 x 600, a message 200 wide: the spinner at floor(400 + 100 + 4.5), 300 - 25.
TEST_F(EditorBookViewTest, TheSpinnerSitsRightOfTheLoadingMessage)
{
    const NSRect spinner = KRBookView::loadingSpinnerFrame(NSMakeRect(0, 0, 800, 600), 200);
    EXPECT_TRUE(NSEqualRects(spinner, NSMakeRect(504, 275, 16, 16))) << NSStringFromRect(spinner)->UTF8String();
    EXPECT_FLOAT_EQ(spinner.origin.x - (200 + 25), 279);
    const NSRect offset = KRBookView::loadingSpinnerFrame(NSMakeRect(100, 50, 400, 300), 0);
    EXPECT_TRUE(NSEqualRects(offset, NSMakeRect(304, 175, 16, 16))) << NSStringFromRect(offset)->UTF8String();
}

TEST_F(EditorBookViewTest, TheLoadingSpinnerShowsUntilThereArePages)
{
    Ref<KRBookController> controller = makeRef<KRBookController>();
    mView->setController(controller.get());
    mWindow->makeKeyAndOrderFront(nullptr);
    mView->display();
    ASSERT_NE(mView->loadingProgress(), nullptr);
    EXPECT_EQ(mView->loadingProgress()->superview(), mView.get());
    EXPECT_FLOAT_EQ(mView->loadingProgress()->frame().origin.y, 125);  // visible 400 x 300
    EXPECT_GE(mView->loadingProgress()->frame().origin.x, 204);

    Ref<KRBook> book = KRBook::init();
    controller->setBook(book.get());
    mView->display();  // a project, but no page yet
    ASSERT_NE(mView->loadingProgress(), nullptr);
    mView->addSubview(makeRef<KRPageView>(NSMakeRect(0, 0, 100, 100)));
    mView->display();
    EXPECT_EQ(mView->loadingProgress(), nullptr);
    EXPECT_EQ(mView->subviews()->count(), 1u);
}

TEST_F(EditorBookViewTest, TheLoadingMessageIsDrawnOnceNotAtEveryTurnOfTheRunLoop)
{
    Ref<KRBookController> controller = makeRef<KRBookController>();
    mView->setController(controller.get());
    mWindow->makeKeyAndOrderFront(nullptr);
    mWindow->displayIfNeeded();  // the spinner is made and placed
    ASSERT_NE(mView->loadingProgress(), nullptr);
    mWindow->displayIfNeeded();  // drawn again with the spinner where it is
    EXPECT_FALSE(mWindow->viewsNeedDisplay()) << "the drawing asked for another drawing";
}

// The spread animation, by hand: each step moves every rectangle by
// s = sin(elapsed / 5 x 1.571) of what is left to its target.
TEST_F(EditorBookViewTest, TheSpreadAnimationMovesTheRectanglesToTheirTargetsWithinFiveSeconds)
{
    KRScopedFakeClock clock;
    Ref<KRBookController> controller = makeRef<KRBookController>();
    mView->setController(controller.get());
    mWindow->makeKeyAndOrderFront(nullptr);
    mView->display();
    ASSERT_NE(mView->loadingProgress(), nullptr);  // no project yet
    Ref<KRPageView> left = makeRef<KRPageView>(NSMakeRect(0, 0, 50, 50));
    Ref<KRPageView> right = makeRef<KRPageView>(NSMakeRect(50, 0, 50, 50));
    mView->addSubview(left);
    mView->addSubview(right);
    mView->setSpreadRect(NSMakeRect(0, 0, 100, 50));
    mView->setPageBoundsLeft(NSMakeRect(0, 0, 50, 50));
    mView->setPageBoundsRight(NSMakeRect(50, 0, 50, 50));
    const NSRect spread = NSMakeRect(100, 20, 300, 150), leftTarget = NSMakeRect(100, 20, 150, 150),
                 rightTarget = NSMakeRect(250, 20, 150, 150);
    mView->setSpreadRectTarget(spread);
    mView->setPageBoundsLeftTarget(leftTarget);
    mView->setPageBoundsRightTarget(rightTarget);

    const double start = KRClock::current().now();
    mView->animate(nullptr);  // at 0 s the fraction is 0
    EXPECT_TRUE(mView->isAnimatingSpread());
    EXPECT_TRUE(NSEqualRects(mView->spreadRect(), NSMakeRect(0, 0, 100, 50)));

    // 0.05 s: s = sin(0.01 x 1.571) = 0.0157094 (to seven places).
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return mView->spreadRect().origin.x > 0; }, 1));
    EXPECT_NEAR(KRClock::current().now() - start, 0.05, 1e-6);
    EXPECT_NEAR(mView->spreadRect().origin.x, 1.570935, 1e-5);
    EXPECT_NEAR(mView->spreadRect().origin.y, 0.314187, 1e-5);
    EXPECT_NEAR(mView->spreadRect().size.width, 103.141871, 1e-5);
    EXPECT_NEAR(mView->spreadRect().size.height, 51.570935, 1e-5);
    EXPECT_NEAR(mView->pageBoundsRight().origin.x, 53.141871, 1e-5);
    EXPECT_TRUE(NSEqualRects(left->frame(), mView->pageBoundsLeft())) << "the first page view follows";
    EXPECT_TRUE(NSEqualRects(right->frame(), mView->pageBoundsRight())) << "the second too";

    ASSERT_TRUE(NSRunLoop::runUntil([&] { return !mView->isAnimatingSpread(); }, 10));
    const double ended = KRClock::current().now() - start;
    EXPECT_GE(ended, 5.0 - 1e-6);
    EXPECT_LT(ended, 5.1);
    EXPECT_TRUE(NSEqualRects(mView->spreadRect(), spread));
    EXPECT_TRUE(NSEqualRects(mView->pageBoundsLeft(), leftTarget));
    EXPECT_TRUE(NSEqualRects(mView->pageBoundsRight(), rightTarget));
    EXPECT_EQ(mView->loadingProgress(), nullptr) << "the spinner goes at the end";
}

TEST_F(EditorBookViewTest, AProjectArrivingEndsTheSpreadAnimationAtItsNextStep)
{
    KRScopedFakeClock clock;
    Ref<KRBookController> controller = makeRef<KRBookController>();
    mView->setController(controller.get());
    mView->setSpreadRect(NSMakeRect(0, 0, 10, 10));
    mView->setSpreadRectTarget(NSMakeRect(40, 40, 200, 100));
    const double start = KRClock::current().now();
    mView->animate(nullptr);
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return KRClock::current().now() - start >= 0.5; }, 1));
    ASSERT_TRUE(mView->isAnimatingSpread());
    EXPECT_LT(mView->spreadRect().origin.x, 40);
    Ref<KRBook> book = KRBook::init();
    controller->setBook(book.get());
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return !mView->isAnimatingSpread(); }, 1));
    EXPECT_LT(KRClock::current().now() - start, 0.6);
    EXPECT_TRUE(NSEqualRects(mView->spreadRect(), NSMakeRect(40, 40, 200, 100)));
}

TEST_F(EditorBookViewTest, AViewGoingAwayMidAnimationStopsItsTimer)
{
    KRScopedFakeClock clock;
    mView->setSpreadRectTarget(NSMakeRect(40, 40, 200, 100));
    mView->animate(nullptr);
    ASSERT_TRUE(mView->isAnimatingSpread());
    mScroll->setDocumentView(nullptr);
    mView = nullptr;
    const double start = KRClock::current().now();
    NSRunLoop::runUntil([] { return false; }, 0.2);  // the step's timer must not reach the view
    EXPECT_GE(KRClock::current().now() - start, 0.2);
}

}  // namespace

namespace {

// A drawn page has its theme's art made ahead at the scale it was drawn at:
// the whole project for an inside page, the cover's kind of page for a cover.
TEST_F(EditorBookViewTest, DrawingAPageMakesItsThemesArtAheadAtItsScale)
{
    const struct {
        NSInteger page;
        CGFloat scale;
    } cases[] = {{1, 1.5}, {0, 0.75}};
    for (const auto &c : cases) {
        Ref<KRBook> book = KRBook::init();
        book->setProductTypeCode(7);
        for (int i = 0; i < 3; ++i) book->addPage(KRPage::initWithDictionary(NSMutableDictionary::dictionary(), book.get()));
        Ref<KRTemplate> theme = KRTemplate::initWithBundle(nullptr);
        book->setTemplate(theme.get());
        ASSERT_EQ(book->bookTemplate(), theme.get());
        auto pageView = makeRef<KRPageView>(NSMakeRect(10, 10, 200, 150));
        pageView->setLocalDrawingScale(c.scale);
        pageView->setPage(book->pageAtIndex(c.page));
        mView->addSubview(pageView);
        EXPECT_FALSE(theme->hasPreloadedArtElementsAtScale(float(c.scale))) << c.page;
        mWindow->display();
        EXPECT_TRUE(theme->hasPreloadedArtElementsAtScale(float(c.scale))) << c.page;
        EXPECT_FALSE(theme->hasPreloadedArtElementsAtScale(2.0f)) << c.page;
        pageView->removeFromSuperview();
    }
}

}  // namespace
