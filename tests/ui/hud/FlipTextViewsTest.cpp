// The flip panels' text classes: the description view's placeholder, its
// first-mouse selection rule and hover and focus states driven by real mouse
// and key events; both classes draw text without font smoothing (only the
// text colour and the background on the screen).
#include "ui/hud/flip/FlipTextViews.h"

#include "HUDTestSupport.h"

#include <set>

using namespace hudtest;

class FlipTextViewsTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        window = makeRef<NSWindow>(NSMakeRect(100, 100, 400, 200), NSTitledWindowMask, NSBackingStoreBuffered, false);
        window->setReleasedWhenClosed(false);
        window->setBackgroundColor(NSColor::blackColor());
        text = makeRef<FlippedViewTextView>(NSMakeRect(20, 20, 300, 100));
        text->setPlaceholderText("Add a description"_ns);
        window->contentView()->addSubview(text);
        window->makeKeyAndOrderFront(nullptr);
        KRVirtualScreen::drain();
    }
    NSPoint screenPoint(NSPoint viewPoint) {
        return window->convertBaseToScreen(text->convertPointToView(viewPoint, nullptr));
    }
    void drag(NSPoint from, NSPoint to) {
        screen()->mouseDown(screenPoint(from));
        screen()->mouseMove(screenPoint(to), true);
        screen()->mouseUp(screenPoint(to));
        KRVirtualScreen::drain();
    }
    // The distinct colours of a window's backing store inside a rect (base coordinates).
    std::set<uint32_t> coloursIn(NSRect rect) {
        window->display();
        CGImageRef image = KRVirtualScreen::current()->copyScreenImage();
        std::vector<uint8_t> pixels = KRImageARGBPixels(image);
        size_t width = CGImageGetWidth(image), height = CGImageGetHeight(image);
        CGImageRelease(image);
        std::set<uint32_t> colours;
        NSRect onScreen = NSOffsetRect(rect, window->frame().origin.x, window->frame().origin.y);
        for (int y = int(onScreen.origin.y); y < int(NSMaxY(onScreen)); ++y)
            for (int x = int(onScreen.origin.x); x < int(NSMaxX(onScreen)); ++x) {
                size_t i = ((height - 1 - size_t(y)) * width + size_t(x)) * 4;
                // Native-endian ARGB words; the colour without alpha.
                uint32_t word = uint32_t(pixels[i]) | uint32_t(pixels[i + 1]) << 8 | uint32_t(pixels[i + 2]) << 16;
                colours.insert(word);
            }
        return colours;
    }
    Ref<NSWindow> window;
    Ref<FlippedViewTextView> text;
};

TEST_F(FlipTextViewsTest, AnEmptyStringShowsThePlaceholderAndAnswersNil) {
    for (Ref<NSString> empty : {Ref<NSString>(), ""_ns}) {
        text->setString(empty);
        EXPECT_FALSE(text->string());
        EXPECT_EQ(text->currentValue()->UTF8String(), "Add a description");
    }
    text->setString("Beach"_ns);
    EXPECT_EQ(text->string()->UTF8String(), "Beach");
}

TEST_F(FlipTextViewsTest, BeforeTheFirstClickOnlyWholeSelectionsAreTaken) {
    text->setString("hello world"_ns);
    window->makeFirstResponder(text.get());
    EXPECT_TRUE(NSEqualRanges(text->selectedRange(), NSMakeRange(0, 11))) << "focus selects all";
    EXPECT_TRUE(text->hasFocus());
    text->mouseEntered(nullptr);
    EXPECT_TRUE(text->isMouseOver());
    drag(NSMakePoint(12, 7), NSMakePoint(40, 7));
    EXPECT_TRUE(NSEqualRanges(text->selectedRange(), NSMakeRange(0, 11))) << "nothing partial on the first mouse";
    EXPECT_FALSE(text->isFirstMouse());
    drag(NSMakePoint(1, 7), NSMakePoint(40, 7));
    NSRange partial = text->selectedRange();
    EXPECT_EQ(partial.location, 0u);
    EXPECT_GT(partial.length, 0u);
    EXPECT_LT(partial.length, 11u);
    text->mouseEntered(nullptr);
    screen()->key("a", 0, NSCommandKeyMask);
    KRVirtualScreen::drain();
    EXPECT_TRUE(NSEqualRanges(text->selectedRange(), NSMakeRange(0, 11))) << "select-all still works";
}

TEST_F(FlipTextViewsTest, LeavingDropsHoverAndFocusUnlessTheDismissIsOverridden) {
    text->setString("Beach"_ns);
    window->makeFirstResponder(text.get());
    text->mouseEntered(nullptr);
    text->overrideDismiss(true);
    text->mouseExited(nullptr);
    EXPECT_TRUE(text->isMouseOver());
    EXPECT_EQ(window->firstResponder(), text.get());
    // Cleared with the pointer away from the view: the exit runs now.
    screen()->mouseMove(NSMakePoint(5, 5));
    KRVirtualScreen::drain();
    text->overrideDismiss(false);
    EXPECT_FALSE(text->isMouseOver());
    EXPECT_FALSE(text->hasFocus());
    EXPECT_NE(window->firstResponder(), text.get());
    // The mouse never clicked: the exit's empty selection is not taken.
    EXPECT_TRUE(NSEqualRanges(text->selectedRange(), NSMakeRange(0, 5)));
}

TEST_F(FlipTextViewsTest, TypingEndsInTheTextAndEndingEditingDropsTheFocus) {
    window->makeFirstResponder(text.get());
    screen()->type("Sunset");
    KRVirtualScreen::drain();
    EXPECT_EQ(text->string()->UTF8String(), "Sunset") << "the typing replaced the selected placeholder";
    window->makeFirstResponder(nullptr);
    EXPECT_FALSE(text->hasFocus());
}

TEST_F(FlipTextViewsTest, DescriptionLinesAreSeventeenPointsHigh) {
    text->setString("one\ntwo"_ns);
    NSRect used = text->layoutManager()->usedRectForTextContainer(text->textContainer());
    EXPECT_NEAR(used.size.height, 2 * 17, 0.05);
    EXPECT_NEAR(text->firstRectForCharacterIndex(4).origin.y - text->firstRectForCharacterIndex(0).origin.y, 17, 0.05);
}

TEST_F(FlipTextViewsTest, TextIsDrawnWithoutSmoothing) {
    text->setString("Wg"_ns);
    // White text over the black window: black and white only.
    std::set<uint32_t> colours = coloursIn(NSMakeRect(20, 20 + 100 - 30, 100, 30));
    EXPECT_TRUE(colours.count(0xFFFFFF));
    EXPECT_EQ(colours, (std::set<uint32_t>{0x000000, 0xFFFFFF}));
    // The same text in a plain text view has smoothed edges.
    auto plain = makeRef<NSTextView>(NSMakeRect(20, 20, 300, 100));
    text->removeFromSuperview();
    plain->setDrawsBackground(false);
    plain->setTextColor(NSColor::whiteColor());
    plain->setFont(NSFont::fontWithName("Helvetica Neue Bold"_ns, 12));
    plain->setString("Wg"_ns);
    window->contentView()->addSubview(plain);
    EXPECT_GT(coloursIn(NSMakeRect(20, 20 + 100 - 30, 100, 30)).size(), 2u);
}

TEST_F(FlipTextViewsTest, ANoSmoothingFieldDrawsTwoColours) {
    text->removeFromSuperview();
    auto field = makeRef<NoSmoothingTextField>(NSMakeRect(20, 20, 200, 30));
    EXPECT_TRUE(kr_cast<NoSmoothingTextFieldCell>(field->cell()));
    EXPECT_TRUE(field->isEditable());
    field->setBezeled(false);
    field->setDrawsBackground(true);
    field->setBackgroundColor(NSColor::whiteColor());
    field->setTextColor(NSColor::blackColor());
    field->setStringValue("Wg"_ns);
    window->contentView()->addSubview(field);
    EXPECT_EQ(coloursIn(NSMakeRect(24, 22, 150, 26)), (std::set<uint32_t>{0x000000, 0xFFFFFF}));
    auto plain = makeRef<NSTextField>(NSMakeRect(20, 20, 200, 30));
    field->removeFromSuperview();
    plain->setBezeled(false);
    plain->setDrawsBackground(true);
    plain->setBackgroundColor(NSColor::whiteColor());
    plain->setTextColor(NSColor::blackColor());
    plain->setStringValue("Wg"_ns);
    window->contentView()->addSubview(plain);
    EXPECT_GT(coloursIn(NSMakeRect(24, 22, 150, 26)).size(), 2u);
}
