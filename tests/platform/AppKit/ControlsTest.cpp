// Controls: push buttons, check boxes and radio buttons, text fields,
// progress bars.
#include "KitTestSupport.h"

#include <algorithm>
#include <cstdlib>

using namespace krtest;

class ControlsTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        window = makeWindow(NSMakeRect(100, 100, 320, 200));
        recorder = makeRef<ActionRecorder>();
    }
    template <class T>
    Ref<T> add(NSRect frame) {
        auto v = makeRef<T>(frame);
        v->setTarget(recorder.get());
        v->setAction(SEL("fire:"));
        window->contentView()->addSubview(v);
        return v;
    }
    Ref<NSWindow> window;
    Ref<ActionRecorder> recorder;
};

TEST_F(ControlsTest, PushButtonFiresOnceOnMouseUpInsideOnly) {
    auto button = add<NSButton>(NSMakeRect(20, 20, 100, 24));
    NSPoint inside = KRVirtualScreen::screenCenterOfView(button.get());
    NSPoint outside = NSMakePoint(inside.x + 150, inside.y + 100);
    mScreen->mouseDown(inside);
    mScreen->mouseMove(outside, true);
    mScreen->mouseUp(outside);
    drain();
    EXPECT_EQ(recorder->fired, 0) << "released outside";
    EXPECT_FALSE(button->cell()->isHighlighted());
    mScreen->mouseDown(inside);
    mScreen->mouseMove(outside, true);
    mScreen->mouseMove(inside, true);
    mScreen->mouseUp(inside);
    drain();
    EXPECT_EQ(recorder->fired, 1) << "dragged out and back in";
    EXPECT_EQ(recorder->lastSender.get(), button.get());
    button->setEnabled(false);
    click(button.get());
    EXPECT_EQ(recorder->fired, 1) << "disabled";
}

TEST_F(ControlsTest, CheckBoxTogglesAndRadioButtonsFormAGroup) {
    auto check = add<NSButton>(NSMakeRect(20, 20, 120, 20));
    check->setButtonType(NSSwitchButton);
    check->setTitle("Check"_ns);
    EXPECT_EQ(check->state(), NSOffState);
    click(check.get());
    EXPECT_EQ(check->state(), NSOnState);
    click(check.get());
    EXPECT_EQ(check->state(), NSOffState);
    EXPECT_EQ(recorder->fired, 2);
    check->setAllowsMixedState(true);
    check->setState(NSOnState);
    click(check.get());
    EXPECT_EQ(check->state(), NSMixedState);

    auto r1 = add<NSButton>(NSMakeRect(20, 60, 120, 20));
    auto r2 = add<NSButton>(NSMakeRect(20, 90, 120, 20));
    r1->setButtonType(NSRadioButton);
    r2->setButtonType(NSRadioButton);
    click(r1.get());
    click(r2.get());
    click(r2.get());
    EXPECT_EQ(r1->state(), NSOffState);
    EXPECT_EQ(r2->state(), NSOnState);
}

TEST_F(ControlsTest, KeyEquivalentsPressTheDefaultAndCancelButtons) {
    auto ok = add<NSButton>(NSMakeRect(200, 20, 90, 24));
    auto cancel = add<NSButton>(NSMakeRect(100, 20, 90, 24));
    cancel->setAction(SEL("other:"));
    cancel->setKeyEquivalent("\x1b"_ns);
    window->setDefaultButtonCell(ok->buttonCell());
    EXPECT_TRUE(ok->keyEquivalent()->isEqualToString("\r"_ns));
    mScreen->key("\r", KRKeyCodeReturn);
    mScreen->key("\x1b", KRKeyCodeEscape);
    mScreen->key("x");  // no one takes it: a beep
    NSUInteger beeps = KRBeepCount();
    drain();
    EXPECT_EQ(recorder->fired, 1);
    EXPECT_EQ(recorder->others, 1);
    EXPECT_EQ(KRBeepCount(), beeps + 1);
}

TEST_F(ControlsTest, TypingBackspaceReturnInATextField) {
    auto field = add<NSTextField>(NSMakeRect(20, 100, 200, 24));
    click(field.get());
    EXPECT_EQ(window->firstResponder(), field.get());
    mScreen->type("abc");
    mScreen->key("\x7f", KRKeyCodeDelete);
    mScreen->key("\r", KRKeyCodeReturn);
    drain();
    EXPECT_TRUE(field->stringValue()->isEqualToString("ab"_ns)) << field->stringValue()->UTF8String();
    EXPECT_EQ(recorder->fired, 1);
    EXPECT_FALSE(field->isEditing());
}

TEST_F(ControlsTest, TextFieldSelectionCutCopyPasteAndTab) {
    auto field = add<NSTextField>(NSMakeRect(20, 100, 200, 24));
    auto next = add<NSTextField>(NSMakeRect(20, 60, 200, 24));
    field->setStringValue("hello world"_ns);
    window->makeFirstResponder(field.get());
    EXPECT_EQ(field->selectedRange(), NSMakeRange(0, 11)) << "focus selects everything";
    mScreen->key("\xEF\x9C\x83", 0, 0);                 // right arrow: caret at the end
    for (int i = 0; i < 5; ++i) mScreen->key("\xEF\x9C\x82", 0, NSShiftKeyMask);  // shift-left x5
    mScreen->key("x", 0, NSCommandKeyMask);             // cut "world"
    mScreen->key("\xEF\x9C\xA9", 0, 0);                 // home
    mScreen->key("v", 0, NSCommandKeyMask);             // paste
    drain();
    EXPECT_TRUE(field->displayedString()->isEqualToString("worldhello "_ns)) << field->displayedString()->UTF8String();
    mScreen->key("\t", KRKeyCodeTab);
    drain();
    EXPECT_EQ(window->firstResponder(), next.get());
    EXPECT_TRUE(field->stringValue()->isEqualToString("worldhello "_ns));
    EXPECT_EQ(recorder->fired, 1) << "Tab ends editing and sends the action";
    mScreen->type("zz");
    mScreen->key("\x1b", KRKeyCodeEscape);
    mScreen->key("\r", KRKeyCodeReturn);
    drain();
    EXPECT_TRUE(next->stringValue()->isEqualToString(""_ns)) << "Escape puts back the old text";
}

TEST_F(ControlsTest, ProgressBarMatchesItsGoldens) {
    auto bar = makeRef<NSProgressIndicator>(NSMakeRect(20, 20, 200, 20));
    window->contentView()->addSubview(bar);
    bar->setIndeterminate(false);
    bar->setMinValue(0);
    bar->setMaxValue(1);
    struct Case {
        double value;
        const char *golden;
    } cases[] = {{0, "progress-0"}, {0.5, "progress-50"}, {1.0, "progress-100"}};
    for (const Case &c : cases) {
        bar->setDoubleValue(c.value);
        window->displayIfNeeded();
        CGImageRef image = KRCopyViewImage(bar.get());
        EXPECT_TRUE(matchesGolden(image, c.golden));
        CGImageRelease(image);
    }
}

// Work that reports each of many steps: the bar is drawn again only when its
// filled width changes (a 200-point bar, 196 inside, has 197 widths), and
// what it shows is the value it was given last.
TEST_F(ControlsTest, ProgressBarDrawsOnlyWhenItsFillChanges) {
    auto bar = makeRef<NSProgressIndicator>(NSMakeRect(20, 20, 200, 20));
    window->contentView()->addSubview(bar);
    bar->setIndeterminate(false);
    bar->setMinValue(0);
    bar->setMaxValue(1);
    window->displayIfNeeded();
    struct Stop {
        int step;
        const char *golden;
    } stops[] = {{5000, "progress-50"}, {10000, "progress-100"}};
    NSUInteger before = mScreen->flushCount();
    int step = 0;
    for (const Stop &stop : stops) {
        for (; step <= stop.step; ++step) {
            bar->setDoubleValue(step / 10000.0);
            window->displayIfNeeded();
        }
        CGImageRef image = KRCopyViewImage(bar.get());
        EXPECT_TRUE(matchesGolden(image, stop.golden));
        CGImageRelease(image);
    }
    NSUInteger draws = mScreen->flushCount() - before;
    EXPECT_GE(draws, 190u);
    EXPECT_LE(draws, 197u);
}

TEST_F(ControlsTest, IndeterminateBarAnimatesOnlyWhileItsTimerRuns) {
    auto bar = makeRef<NSProgressIndicator>(NSMakeRect(20, 20, 200, 20));
    window->contentView()->addSubview(bar);
    auto runFor = [&](double seconds) {
        NSRunLoop::mainRunLoop()->runUntilDate(mClock.now() + seconds);
    };
    runFor(1);
    EXPECT_EQ(bar->animationPhase(), 0u);
    bar->startAnimation(nullptr);
    runFor(1);
    NSUInteger phase = bar->animationPhase();
    EXPECT_GE(phase, 10u);
    EXPECT_LE(phase, 13u);  // one step each 1/12 s
    bar->stopAnimation(nullptr);
    runFor(1);
    EXPECT_EQ(bar->animationPhase(), phase);
    EXPECT_FALSE(bar->isAnimating());
}

TEST_F(ControlsTest, ImageButtonDrawsItsImageAndFires) {
    auto image = NSImage::imageWithSize(NSMakeSize(16, 16));
    image->lockFocus();
    NSColor::blueColor()->setFill();
    NSRectFill(NSMakeRect(0, 0, 16, 16));
    image->unlockFocus();
    auto button = add<NSButton>(NSMakeRect(20, 20, 24, 24));
    button->setImage(image);
    button->setImagePosition(NSImageOnly);
    button->setBordered(false);
    window->displayIfNeeded();
    auto center = pixel(window.get(), NSMakePoint(32, 32));
    EXPECT_EQ(center[3], 255) << "blue";
    EXPECT_EQ(center[1], 0);
    click(button.get());
    EXPECT_EQ(recorder->fired, 1);
}

// A toolbar's buttons show their image above their label: the image stands
// over the title, not on it, and the button fits the wider of the two.
TEST_F(ControlsTest, AnImageAboveItsTitleStandsOverItInTheWidthOfTheWiderOfTheTwo) {
    auto image = NSImage::imageWithSize(NSMakeSize(16, 16));
    image->lockFocus();
    NSColor::blueColor()->setFill();
    NSRectFill(NSMakeRect(0, 0, 16, 16));
    image->unlockFocus();
    auto button = add<NSButton>(NSMakeRect(20, 20, 10, 10));
    button->setBordered(false);
    button->setTitle("Straighten"_ns);
    button->setFont(NSFont::systemFontOfSize(11));
    button->setImage(image);
    button->setImagePosition(NSImageAbove);
    button->sizeToFit();
    const NSRect f = button->frame();
    EXPECT_LT(f.size.width, 100) << "the title alone, about 60 wide, and not the image beside it";
    EXPECT_GT(f.size.width, 50) << "wide enough for the title";
    EXPECT_GE(f.size.height, 16 + 12) << "the image's height and the title's";
    window->displayIfNeeded();
    int lowestBlue = 1 << 20, highestDark = -1;
    for (int y = int(f.origin.y); y < int(NSMaxY(f)); ++y)
        for (int x = int(f.origin.x); x < int(NSMaxX(f)); ++x) {
            auto p = pixel(window.get(), NSMakePoint(x + 0.5, y + 0.5));
            if (p[3] > 200 && p[1] < 60 && p[2] < 60) lowestBlue = std::min(lowestBlue, y);
            if (p[1] < 120 && p[2] < 120 && p[3] < 120) highestDark = std::max(highestDark, y);
        }
    ASSERT_NE(highestDark, -1) << "the title is drawn";
    ASSERT_NE(lowestBlue, 1 << 20) << "the image is drawn";
    EXPECT_GT(lowestBlue, highestDark) << "the whole image lies above the title's text";
}

namespace {
class EventLog : public NSView {
    KR_DECLARE_CLASS(EventLog, NSView)
public:
    using NSView::NSView;
    EventLog() = default;
    std::vector<std::string> *log = nullptr;
    std::string name;
    bool acceptsFirstResponder() const override { return true; }
    void note(const char *what) { log->push_back(name + " " + what); }
    void mouseDown(NSEvent *) override { note("mouseDown"); }
    void mouseUp(NSEvent *) override { note("mouseUp"); }
    void rightMouseDown(NSEvent *) override { note("rightMouseDown"); }
    void scrollWheel(NSEvent *e) override { note(e->deltaY() > 0 ? "scrollUp" : "scrollDown"); }
    void keyDown(NSEvent *e) override { note(("key " + std::string(e->characters()->UTF8String())).c_str()); }
};
KR_DEFINE_CLASS(EventLog, NSView)
}  // namespace

TEST_F(ControlsTest, EventsGoToTheViewUnderTheMouseOrTheFirstResponder) {
    std::vector<std::string> log;
    auto left = makeRef<EventLog>(NSMakeRect(0, 0, 100, 100));
    auto right = makeRef<EventLog>(NSMakeRect(150, 0, 100, 100));
    left->log = right->log = &log;
    left->name = "left";
    right->name = "right";
    window->contentView()->addSubview(left);
    window->contentView()->addSubview(right);
    NSPoint l = KRVirtualScreen::screenCenterOfView(left.get()), r = KRVirtualScreen::screenCenterOfView(right.get());
    mScreen->mouseDown(l);
    mScreen->mouseUp(r);  // the mouse-up goes to the view that took the mouse-down
    mScreen->scroll(r, 0, 1);
    mScreen->key("k");    // left became first responder on its click
    drain();
    std::vector<std::string> expected{"left mouseDown", "left mouseUp", "right scrollUp", "left key k"};
    EXPECT_EQ(log, expected);
}

TEST_F(ControlsTest, ControlsLookMatchesItsGolden) {
    auto w = makeWindow(NSMakeRect(100, 100, 280, 130), NSBorderlessWindowMask);
    w->setBackgroundColor(NSColor::whiteColor());
    auto label = NSTextField::labelWithString("Label"_ns);
    label->setFrameOrigin(NSMakePoint(10, 100));
    auto field = makeRef<NSTextField>(NSMakeRect(80, 98, 180, 24));
    field->setStringValue("Text"_ns);
    auto check = makeRef<NSButton>(NSMakeRect(10, 66, 120, 20));
    check->setButtonType(NSSwitchButton);
    check->setTitle("Remember"_ns);
    check->setState(NSOnState);
    auto radio = makeRef<NSButton>(NSMakeRect(140, 66, 120, 20));
    radio->setButtonType(NSRadioButton);
    radio->setTitle("Choice"_ns);
    auto cancel = makeRef<NSButton>(NSMakeRect(80, 14, 90, 28));
    cancel->setTitle("Cancel"_ns);
    auto ok = makeRef<NSButton>(NSMakeRect(176, 14, 90, 28));
    ok->setTitle("OK"_ns);
    for (const Ref<NSView> &v : {Ref<NSView>(label), Ref<NSView>(field), Ref<NSView>(check), Ref<NSView>(radio),
                                 Ref<NSView>(cancel), Ref<NSView>(ok)})
        w->contentView()->addSubview(v);
    w->setDefaultButtonCell(ok->buttonCell());
    w->display();
    CGImageRef image = w->copyBackingImage();
    EXPECT_TRUE(matchesGolden(image, "controls", 24));
    CGImageRelease(image);
}

// A borderless button's attributed title draws in its own bold 24-point
// font and colour (0, 0.5, 1), centred across the button; a plain title set
// afterwards replaces it and draws in the control text colour at the cell's
// smaller font.
TEST_F(ControlsTest, AnAttributedTitleDrawsInItsFontAndColourUntilAPlainTitleReplacesIt) {
    auto button = add<NSButton>(NSMakeRect(20, 20, 200, 50));
    button->setBordered(false);
    Ref<NSMutableParagraphStyle> centred = NSMutableParagraphStyle::paragraphStyle();
    centred->setAlignment(NSCenterTextAlignment);
    button->setAttributedTitle(NSAttributedString::attributedStringWithString(
        "MIM"_ns, NSDictionary::dictionaryWithObjectsAndKeys(
                      id(NSFont::fontWithName("Helvetica-Bold"_ns, 24)), id(NSFontAttributeName),
                      id(NSColor::colorWithCalibratedRed(0, 0.5, 1, 1)), id(NSForegroundColorAttributeName),
                      id(centred), id(NSParagraphStyleAttributeName))));
    EXPECT_EQ(std::string(button->title()->UTF8String()), "MIM");
    EXPECT_EQ(std::string(button->attributedTitle()->string()->UTF8String()), "MIM");
    struct Ink {
        int blue = 0, dark = 0;
        int minX = 1 << 20, maxX = -1, minY = 1 << 20, maxY = -1;  // of the blue pixels, from the top
    };
    auto inkOf = [&] {
        button->setNeedsDisplay(true);
        window->displayIfNeeded();
        CGImageRef image = KRCopyViewImage(button.get());
        Ink ink;
        for (size_t y = 0; y < CGImageGetHeight(image); ++y)
            for (size_t x = 0; x < CGImageGetWidth(image); ++x) {
                uint8_t p[4] = {};
                KRImageGetPixelARGB(image, x, y, p);
                if (p[1] <= 2 && std::abs(p[2] - 128) <= 2 && p[3] >= 253) {
                    ++ink.blue;
                    ink.minX = std::min(ink.minX, int(x)), ink.maxX = std::max(ink.maxX, int(x));
                    ink.minY = std::min(ink.minY, int(y)), ink.maxY = std::max(ink.maxY, int(y));
                }
                if (p[1] < 60 && p[2] < 60 && p[3] < 60) ++ink.dark;
            }
        CGImageRelease(image);
        return ink;
    };
    Ink styled = inkOf();
    EXPECT_GT(styled.blue, 100);
    EXPECT_EQ(styled.dark, 0);
    EXPECT_NEAR((styled.minX + styled.maxX) / 2.0, 100, 3) << "centred across the 200 points";
    EXPECT_NEAR((styled.minY + styled.maxY) / 2.0, 25, 4) << "and in the height";
    EXPECT_GE(styled.maxY - styled.minY + 1, 16) << "a 24-point capital";

    button->setTitle("MIM"_ns);
    Ink plain = inkOf();
    EXPECT_EQ(plain.blue, 0);
    EXPECT_GT(plain.dark, 10);
}
