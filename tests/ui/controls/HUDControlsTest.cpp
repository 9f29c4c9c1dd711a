// The HUD pop-up buttons, text field and box view: geometry against
// hand-computed values, pixels of the flat and beveled drawing, the dark
// selection, and target/action through injected clicks and keys.
#include "ControlsKitFixture.h"

#include "platform/Graphics/NSAttributedString.h"
#include "Utils/StringUtil.h"
#include "ui/controls/HUDControls.h"
#include "ui/controls/SetDateIncrementOptions.h"

using namespace controls_test;

namespace {

class HUDActionRecorder : public NSObject {
    KR_DECLARE_CLASS(HUDActionRecorder, NSObject)
public:
    HUDActionRecorder() = default;
    void fire(const id &sender) {
        ++fired;
        lastSender = sender;
    }
    int fired = 0;
    id lastSender;
};
KR_DEFINE_CLASS(HUDActionRecorder, NSObject)
KR_METHODS(HUDActionRecorder) { cls.addMethod("fire:", &HUDActionRecorder::fire); }

// A test-made image in vertical bands of colour: (x from, colour) pairs.
Ref<NSImage> bands(NSSize size, std::vector<std::pair<CGFloat, Ref<NSColor>>> parts) {
    auto image = NSImage::imageWithSize(size);
    image->lockFocus();
    for (size_t i = 0; i < parts.size(); ++i) {
        CGFloat end = i + 1 < parts.size() ? parts[i + 1].first : size.width;
        parts[i].second->setFill();
        NSRectFill(NSMakeRect(parts[i].first, 0, end - parts[i].first, size.height));
    }
    image->unlockFocus();
    return image;
}

Ref<NSColor> rgb(double r, double g, double b) { return NSColor::colorWithCalibratedRed(r, g, b, 1); }

class HUDControlsTest : public ControlsKitTest {
protected:
    void SetUp() override {
        ControlsKitTest::SetUp();
        window = makeWindow(NSMakeRect(100, 100, 300, 200));
        window->setBackgroundColor(NSColor::colorWithCalibratedWhite(1, 1));
        recorder = makeRef<HUDActionRecorder>();
    }
    void TearDown() override {
        for (auto &image : registered) image->setName(nullptr);
        ControlsKitTest::TearDown();
    }
    // The test's own art in the place of the program's of that name.
    void registerArt(const char *name, Ref<NSImage> image) {
        if (Ref<NSImage> shipped = NSImage::imageNamed(NSSTR(name))) shipped->setName(nullptr);
        ASSERT_TRUE(image->setName(NSSTR(name)));
        registered.push_back(image);
    }
    std::array<int, 4> viewPixel(NSView *view, NSPoint p) {
        window->display();
        return pixel(window.get(), view->convertPointToView(p, nullptr));
    }
    void wire(NSPopUpButton *popUp) {
        popUp->addItemsWithTitles(NSArray::arrayWithObjects("One"_ns, "Two"_ns, "Three"_ns));
        popUp->setTarget(recorder.get());
        popUp->setAction(SEL("fire:"));
        window->contentView()->addSubview(Ref<NSView>(popUp));
        KRVirtualScreen::drain();
    }
    Ref<NSWindow> window;
    Ref<HUDActionRecorder> recorder;
    std::vector<Ref<NSImage>> registered;
};

const char *kDown = "\xEF\x9C\x81";  // Down arrow (U+F701)

// Text measured as 6 units a character (for truncation).
NSSize sixPerCharacter(const Ref<NSString> &text, const id &) {
    return NSMakeSize(6.0 * static_cast<double>(text ? text->length() : 0), 12);
}

}  // namespace

TEST_F(HUDControlsTest, BeveledPopUpIsAlwaysEighteenHigh) {
    for (CGFloat h : {0.0, 5.0, 18.0, 40.0}) {
        auto b = makeRef<HUDBeveledPopUpButton>(NSMakeRect(10, 20, 120, h));
        EXPECT_EQ(b->frame().size.height, 18) << h;
        EXPECT_EQ(b->frame().origin.y, 20);
        EXPECT_NE(kr_cast<HUDBeveledPopUpButtonCell>(b->cell()), nullptr);
    }
}

TEST_F(HUDControlsTest, BevelPiecesForAWidth) {
    // w 100, art 16 high: left cap 8, middle 100 − 23 = 77 from 5, right 15.
    auto p = HUDBeveledPopUpButtonCell::bevelPieces(100, 16);
    EXPECT_TRUE(NSEqualRects(p[0].to, NSMakeRect(0, 2, 8, 16)));
    EXPECT_TRUE(NSEqualRects(p[0].from, NSMakeRect(0, 0, 8, 16)));
    EXPECT_TRUE(NSEqualRects(p[1].to, NSMakeRect(8, 2, 77, 16)));
    EXPECT_TRUE(NSEqualRects(p[1].from, NSMakeRect(8, 0, 5, 16)));
    EXPECT_TRUE(NSEqualRects(p[2].to, NSMakeRect(85, 2, 15, 16)));
    EXPECT_TRUE(NSEqualRects(p[2].from, NSMakeRect(13, 0, 15, 16)));
}

namespace {
// The beveled pop-up loads its art once for the process, whichever test
// draws one first: the test art is named before any test runs.
// Art 28 × 14: cap red (x 0…7), middle green (8…12), right blue (13…27).
class BevelArtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        for (const char *name : {"HUD2-Popup-N", "HUD2-Popup-P", "HUD2-Popup-D"}) {
            Ref<NSImage> image =
                bands(NSMakeSize(28, 14), {{0, rgb(1, 0, 0)}, {8, rgb(0, 1, 0)}, {13, rgb(0, 0, 1)}});
            image->setName(NSSTR(name));
            mArt.push_back(image);
        }
    }
    void TearDown() override {
        for (auto &image : mArt) image->setName(nullptr);
        mArt.clear();
    }

private:
    std::vector<Ref<NSImage>> mArt;
};
::testing::Environment *const kBevelArt = ::testing::AddGlobalTestEnvironment(new BevelArtEnvironment);
}  // namespace

TEST_F(HUDControlsTest, BevelArtIsDrawnFromTwoUnitsUp) {
    auto button = makeRef<HUDBeveledPopUpButton>(NSMakeRect(20, 50, 100, 18));
    wire(button.get());
    // Rows 2 … 15 of the control carry the art, rows 0 and 1 do not.
    bool flipped = button->isFlipped();
    CGFloat y = flipped ? 10 : 8;
    auto cap = viewPixel(button.get(), NSMakePoint(4, y));
    auto middle = viewPixel(button.get(), NSMakePoint(50, y));
    auto right = viewPixel(button.get(), NSMakePoint(95, y));
    EXPECT_EQ((std::array<int, 3>{cap[1], cap[2], cap[3]}), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ((std::array<int, 3>{middle[1], middle[2], middle[3]}), (std::array<int, 3>{0, 255, 0}));
    EXPECT_EQ((std::array<int, 3>{right[1], right[2], right[3]}), (std::array<int, 3>{0, 0, 255}));
    auto below = viewPixel(button.get(), NSMakePoint(50, flipped ? 17.5 : 0.5));
    EXPECT_EQ((std::array<int, 3>{below[1], below[2], below[3]}), (std::array<int, 3>{255, 255, 255}))
        << "the art starts at y 2";
}

TEST_F(HUDControlsTest, BeveledTitleRectAndTruncation) {
    auto button = makeRef<HUDBeveledPopUpButton>(NSMakeRect(0, 0, 120, 18));
    wire(button.get());
    auto *cell = kr_cast<HUDBeveledPopUpButtonCell>(button->cell());
    NSRect frame = button->bounds();
    NSRect title = cell->titleDrawingRect(frame);
    NSRect platform = cell->titleRectForBounds(frame);
    EXPECT_EQ(title.origin.x, 9) << "left edge at 11, moved by −2";
    EXPECT_EQ(NSMaxX(title), NSMaxX(platform) - 2) << "right edge kept";
    EXPECT_EQ(title.origin.y, platform.origin.y + 1);
    // An empty selected title draws no text.
    button->itemAtIndex(0)->setTitle(""_ns);
    button->selectItemAtIndex(0);
    EXPECT_TRUE(NSEqualRects(cell->titleDrawingRect(frame), NSZeroRect));
    // A long title is cut at its end to the rect's width: 40 units hold six
    // characters, the ellipsis (the localized "XLEllipsis", here the missing
    // key's single space) taking one.
    KRSetTextSizeFunction(sixPerCharacter);
    button->itemAtIndex(1)->setTitle("A rather long title that cannot fit"_ns);
    button->selectItemAtIndex(1);
    Ref<NSString> cut = cell->truncatedTitle(NSMakeRect(0, 0, 40, 14));
    ASSERT_TRUE(cut);
    EXPECT_LT(cut->length(), button->itemAtIndex(1)->title()->length());
    EXPECT_TRUE(cut->isEqualToString("A rat "_ns)) << cut->UTF8String();
    EXPECT_TRUE(cell->truncatedTitle(NSMakeRect(0, 0, 1000, 14))->isEqualToString(button->itemAtIndex(1)->title()));
    KRSetTextSizeFunction(nullptr);
}

TEST_F(HUDControlsTest, BeveledCellMadeFromAPlatformCellKeepsItsSettings) {
    auto plain = makeRef<NSPopUpButton>(NSMakeRect(0, 0, 100, 22), true);
    plain->addItemsWithTitles(NSArray::arrayWithObjects("A"_ns, "B"_ns));
    plain->setTarget(recorder.get());
    plain->setAction(SEL("fire:"));
    plain->setPreferredEdge(NSMinXEdge);
    plain->popUpCell()->setAltersStateOfSelectedItem(false);
    auto button = makeRef<HUDBeveledPopUpButton>(NSMakeRect(0, 0, 100, 18));
    button->adoptCell(plain->popUpCell());
    auto *cell = kr_cast<HUDBeveledPopUpButtonCell>(button->cell());
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->menu(), plain->menu());
    EXPECT_TRUE(cell->pullsDown());
    EXPECT_EQ(cell->target(), recorder.get());
    EXPECT_EQ(cell->action(), SEL("fire:"));
    EXPECT_EQ(cell->preferredEdge(), NSMinXEdge);
    EXPECT_FALSE(cell->altersStateOfSelectedItem());
    EXPECT_FALSE(cell->showImagesInButton());
}

TEST_F(HUDControlsTest, ArrowPlacementCases) {
    // Frame (10, 20, 100, 18): the arrow square starts at x 92.
    struct Case {
        NSSize image;
        bool flipped;
        NSPoint at;
    } cases[] = {
        {{10, 6}, false, {96, 26}},  // centred: +4 across, +6 up
        {{10, 6}, true, {96, 32}},   // flipped: from y 38 down by 6
        {{10, 30}, false, {96, 20}}, // taller than the control: not centred
        {{10, 30}, true, {96, 38}},
        {{24, 6}, false, {92, 26}},  // wider: not moved across
    };
    for (const Case &c : cases) {
        NSPoint got = HUDPopUpButtonCell::arrowOrigin(NSMakeRect(10, 20, 100, 18), c.image, c.flipped);
        EXPECT_EQ(got.x, c.at.x) << c.image.width << "×" << c.image.height << (c.flipped ? " flipped" : "");
        EXPECT_EQ(got.y, c.at.y) << c.image.width << "×" << c.image.height << (c.flipped ? " flipped" : "");
    }
}

TEST_F(HUDControlsTest, FlatPopUpDrawsFillFrameAndArrow) {
    registerArt("HUDPopUpArrows", bands(NSMakeSize(6, 6), {{0, rgb(1, 0, 0)}}));
    auto button = makeRef<NSPopUpButton>(NSMakeRect(20, 50, 100, 18), false);
    auto cell = makeRef<HUDPopUpButtonCell>(""_ns, false);
    cell->setBackgroundColor(NSColor::colorWithCalibratedRed(32 / 255.0, 32 / 255.0, 32 / 255.0, 0.75));
    cell->setFrameColor(NSColor::colorWithCalibratedRed(136 / 255.0, 138 / 255.0, 143 / 255.0, 0.75));
    cell->setTitleAttributes(NSDictionary::dictionaryWithObjectsAndKeys(NSColor::whiteColor(),
                                                                        NSForegroundColorAttributeName));
    button->setCell(cell);
    wire(button.get());
    // Fill over white: 32 × 0.75 + 255 × 0.25 = 87.75; the frame over that:
    // 136 × 0.75 + 87.75 × 0.25 = 123.9, 125.4, 129.2.
    auto inside = viewPixel(button.get(), NSMakePoint(60, 2.5));
    EXPECT_NEAR(inside[1], 88, 1);
    auto edge = viewPixel(button.get(), NSMakePoint(60, 0.5));
    EXPECT_NEAR(edge[1], 124, 1);
    EXPECT_NEAR(edge[2], 125, 1);
    EXPECT_NEAR(edge[3], 129, 1);
    // The arrow: the square x 82 … 99, the 6-wide image centred at 88 … 93.
    auto arrow = viewPixel(button.get(), NSMakePoint(90, 9));
    EXPECT_EQ(arrow[1], 255);
    EXPECT_EQ(arrow[2], 0);
    // Disabled: the dimmed arrow (half opacity over the fill).
    button->setEnabled(false);
    auto dimmed = viewPixel(button.get(), NSMakePoint(90, 9));
    EXPECT_NEAR(dimmed[1], (255 + 88) / 2, 2);
}

TEST_F(HUDControlsTest, PopUpsActByInjectedClicksAndKeys) {
    // Each control class: click opens, Down, Return picks the next item:
    // one action with the control as sender and the new index as value.
    auto hud = makeRef<NSPopUpButton>(NSMakeRect(20, 120, 120, 18), false);
    hud->setCell(makeRef<HUDPopUpButtonCell>(""_ns, false));
    auto beveled = makeRef<HUDBeveledPopUpButton>(NSMakeRect(20, 60, 120, 18));
    auto options = SetDateIncrementOptions::build(NSMakeRect(0, 0, 300, 58));
    window->contentView()->addSubview(options);
    options->addTimeQuanta()->setTarget(recorder.get());
    options->addTimeQuanta()->setAction(SEL("fire:"));
    wire(hud.get());
    wire(beveled.get());
    struct Case {
        NSPopUpButton *control;
        NSInteger startIndex;
    } cases[] = {{hud.get(), 0}, {beveled.get(), 0}, {options->addTimeQuanta(), 0}};
    for (const Case &c : cases) {
        recorder->fired = 0;
        c.control->selectItemAtIndex(c.startIndex);
        mScreen->click(KRVirtualScreen::screenCenterOfView(c.control));
        mScreen->key(kDown);
        mScreen->key("\r");
        KRVirtualScreen::drain();
        EXPECT_EQ(recorder->fired, 1) << c.control->className()->UTF8String();
        EXPECT_EQ(recorder->lastSender.get(), c.control);
        EXPECT_EQ(c.control->indexOfSelectedItem(), c.startIndex + 1);
        // Escape leaves it.
        mScreen->click(KRVirtualScreen::screenCenterOfView(c.control));
        mScreen->key(kDown);
        mScreen->key("\x1b");
        KRVirtualScreen::drain();
        EXPECT_EQ(recorder->fired, 1);
        EXPECT_EQ(c.control->indexOfSelectedItem(), c.startIndex + 1);
        // Disabled: a click does nothing.
        c.control->setEnabled(false);
        mScreen->click(KRVirtualScreen::screenCenterOfView(c.control));
        mScreen->key("\r");
        KRVirtualScreen::drain();
        EXPECT_EQ(recorder->fired, 1);
        EXPECT_EQ(mScreen->orderedWindows().size(), 1u) << "no menu window";
        c.control->setEnabled(true);
    }
    EXPECT_EQ(options->addTimeQuanta()->selectedItem()->tag(), 60) << "minutes, the second unit";
}

TEST_F(HUDControlsTest, TextFieldSelectsOnDarkGrey) {
    window->close();
    window = makeWindow(NSMakeRect(100, 100, 300, 200), NSTitledWindowMask);
    auto field = makeRef<HUDTextField>(NSMakeRect(20, 100, 200, 22));
    ASSERT_NE(kr_cast<HUDTextFieldCell>(field->cell()), nullptr);
    field->setStringValue("WWWWWWWW"_ns);
    window->contentView()->addSubview(field);
    window->makeFirstResponder(field.get());
    field->selectText(nullptr);
    ASSERT_TRUE(field->isEditing());
    window->display();
    CGImageRef image = window->copyBackingImage();
    int dark = 0;
    NSRect r = field->convertRectToView(field->bounds(), nullptr);
    for (int x = int(r.origin.x); x < int(NSMaxX(r)); ++x)
        for (int y = int(r.origin.y); y < int(NSMaxY(r)); ++y) {
            auto p = pixelOf(image, size_t(x), CGImageGetHeight(image) - 1 - size_t(y));
            if (p[1] == 85 && p[2] == 85 && p[3] == 85) ++dark;
        }
    CGImageRelease(image);
    EXPECT_GT(dark, 50) << "the selection's background is dark grey";
}

TEST_F(HUDControlsTest, BoxViewFramesInWhite) {
    window->setBackgroundColor(NSColor::blackColor());
    auto box = makeRef<HUDBoxView>(NSMakeRect(30, 30, 50, 40));
    window->contentView()->addSubview(box);
    EXPECT_EQ(viewPixel(box.get(), NSMakePoint(0.5, 20))[1], 255);
    EXPECT_EQ(viewPixel(box.get(), NSMakePoint(25, 39.5))[1], 255);
    EXPECT_EQ(viewPixel(box.get(), NSMakePoint(25, 20))[1], 0);
}
