// The beveled controls: the groove of a 5-high box drawn pixel by pixel, the
// pop-up's fixed height, the button's own tracking (a release at y <= 4 sends
// nothing) and the tab cell's end pieces.
#include "ControlsTestSupport.h"

#include "ui/controls/BeveledControls.h"

using namespace controlstest;

using BeveledControlsTest = ControlsTest;

TEST_F(BeveledControlsTest, FiveHighBoxDrawsATwoLineGrooveAndNothingElse) {
    auto window = makeWindow(NSMakeRect(100, 100, 200, 100));
    window->setBackgroundColor(NSColor::whiteColor());
    auto box = makeRef<BeveledBox>(NSMakeRect(20, 30, 100, 5));
    window->contentView()->addSubview(box);
    drain();
    // Calibrated whites by hand: 0.63671875 * 255 = 162.4, 0.875 * 255 = 223.1.
    struct Row {
        CGFloat y;
        uint8_t grey;
    } rows[] = {{0, 223}, {1, 162}, {2, 255}, {3, 255}, {4, 255}};
    for (const Row &r : rows)
        for (CGFloat x : {0.0f, 50.0f, 99.0f}) {
            auto p = pixel(box.get(), NSMakePoint(x + 0.5f, r.y + 0.5f));
            EXPECT_NEAR(p[1], r.grey, 1) << "row " << r.y << " x " << x;
            EXPECT_EQ(p[1], p[2]);
            EXPECT_EQ(p[2], p[3]);
        }
    auto outside = pixel(window->contentView(), NSMakePoint(19.5f, 30.5f));
    EXPECT_EQ(outside[1], 255) << "nothing left of the box";
    auto above = pixel(window->contentView(), NSMakePoint(60.5f, 35.5f));
    EXPECT_EQ(above[1], 255) << "nothing above it";
}

TEST_F(BeveledControlsTest, PopUpMadeInCodeIsAlways18High) {
    for (CGFloat h : {5.0f, 18.0f, 40.0f}) {
        auto p = makeRef<BeveledPopUpButton>(NSMakeRect(3, 4, 110, h));
        EXPECT_EQ(p->frame().size.height, 18);
        EXPECT_EQ(p->frame().origin.y, 4);
        ASSERT_NE(p->beveledCell(), nullptr);
        EXPECT_FLOAT_EQ(p->beveledCell()->titleOffset(), 1.0f);
    }
}

TEST_F(BeveledControlsTest, PopUpWithAnEmptyTitleDrawsNoText) {
    auto p = makeRef<BeveledPopUpButton>(NSMakeRect(0, 0, 110, 22));
    p->addItemsWithTitles(NSArray::arrayWithObjects(""_ns, "Second"_ns));
    p->selectItemAtIndex(0);
    EXPECT_EQ(p->beveledCell()->shownTitle(100), nullptr);
    p->selectItemAtIndex(1);
    ASSERT_NE(p->beveledCell()->shownTitle(100), nullptr);
    EXPECT_TRUE(p->beveledCell()->shownTitle(100)->isEqualToString("Second"_ns));
}

TEST_F(BeveledControlsTest, ButtonWithoutImageSendsOnlyOnAReleaseAboveY4) {
    auto window = makeWindow();
    auto rec = makeRef<Recorder>();
    auto b = makeRef<BeveledButton>(NSMakeRect(20, 20, 80, 24));
    b->setTitle("Go"_ns);
    b->setTarget(rec.get());
    b->setAction(SEL("fire:"));
    window->contentView()->addSubview(b);
    drain();
    pressDragRelease(b.get(), NSMakePoint(40, 12), NSMakePoint(40, 12), NSMakePoint(40, 12));
    EXPECT_EQ(rec->fired, 1);
    pressDragRelease(b.get(), NSMakePoint(40, 12), NSMakePoint(40, 3), NSMakePoint(40, 3));
    EXPECT_EQ(rec->fired, 1) << "released at y 3: nothing";
    EXPECT_FALSE(b->cell()->isHighlighted());
    b->setEnabled(false);
    pressDragRelease(b.get(), NSMakePoint(40, 12), NSMakePoint(40, 12), NSMakePoint(40, 12));
    EXPECT_EQ(rec->fired, 1) << "disabled";
}

// A text button's title sits 4 points below the button's middle, over its
// art at the button's foot: the middle of the rows its dark letters cover,
// counted from the top.
TEST_F(BeveledControlsTest, AButtonsTitleSitsBelowItsMiddle) {
    auto window = makeWindow();
    auto b = makeRef<BeveledButton>(NSMakeRect(20, 20, 80, 24));
    b->setTitle("Cancel"_ns);
    window->contentView()->addSubview(b);
    window->display();
    int first = -1, last = -1;
    for (int row = 0; row < 24; ++row)
        for (int x = 10; x < 70; ++x) {
            const CGFloat y = b->isFlipped() ? row + 0.5 : 24 - row - 0.5;
            const auto p = pixel(b.get(), NSMakePoint(x + 0.5, y));
            if (p[0] > 200 && p[1] < 90 && p[2] < 90 && p[3] < 90) {
                if (first < 0) first = row;
                last = row;
                break;
            }
        }
    ASSERT_GE(first, 0) << "the title is drawn";
    EXPECT_NEAR((first + last + 1) / 2.0, 12 + 4, 2.5) << "rows " << first << " to " << last;
}

TEST_F(BeveledControlsTest, TabCellEndsFollowTheCapBits) {
    auto cell = makeRef<BeveledTabButtonCell>("Tab"_ns);
    EXPECT_EQ(cell->endCaps(), 3);
    struct {
        int caps;
        const char *left, *right;
    } rows[] = {{0, "tab_normal-divider-left", "tab_normal-divider-right"},
                {1, "tab_normal-cap-left", "tab_normal-divider-right"},
                {2, "tab_normal-divider-left", "tab_normal-cap-right"},
                {3, "tab_normal-cap-left", "tab_normal-cap-right"}};
    for (auto r : rows) {
        cell->setEndCaps(r.caps);
        auto names = cell->pieceNames();
        EXPECT_STREQ(names[0], r.left);
        EXPECT_STREQ(names[2], r.right);
    }
    cell->setEnabled(false);
    EXPECT_STREQ(cell->pieceNames()[1], "tab_normal-fill") << "disabled draws like enabled";
    cell->setEndCaps(0);
    cell->setHighlighted(true);
    EXPECT_STREQ(cell->pieceNames()[2], "tab_normal-pressed-divider-rght");
    cell->setState(NSOnState);
    EXPECT_STREQ(cell->pieceNames()[1], "tab_hilite-fill");
}

TEST_F(BeveledControlsTest, ArtIsLoadedByName) {
    for (int state = 0; state < 3; ++state)
        for (bool small : {false, true}) {
            const KRThreePieceArt &a = BeveledButtonCell::art(state, small);
            EXPECT_TRUE(a.left && a.fill && a.right) << state << small;
        }
}

namespace {
Ref<NSImage> solid(CGFloat w, CGFloat h, CGFloat r, CGFloat g, CGFloat b) {
    auto image = NSImage::imageWithSize(NSMakeSize(w, h));
    image->lockFocus();
    NSColor::colorWithCalibratedRed(r, g, b, 1)->set();
    NSRectFill(NSMakeRect(0, 0, w, h));
    image->unlockFocus();
    return image;
}

// The colour drawn at column x of a three-piece drawing of width w: 'L', 'F',
// 'R' or ' ' for nothing.
std::string threePieceRow(CGFloat w) {
    KRThreePieceArt art{solid(2, 4, 1, 0, 0), solid(4, 4, 0, 1, 0), solid(2, 4, 0, 0, 1)};
    auto canvas = NSImage::imageWithSize(NSMakeSize(12, 4));
    canvas->lockFocus();
    KRDrawThreePieces(art, NSMakeRect(0, 0, w, 4), nullptr);
    canvas->unlockFocus();
    auto rep = NSBitmapImageRep::imageRepWithCGImage(canvas->cgImage());
    std::string row;
    for (long x = 0; x < 12; ++x) {
        Ref<NSColor> c = rep->colorAtX(x, 2);
        row += c->alphaComponent() < 0.5 ? ' ' : c->redComponent() > 0.5 ? 'L' : c->greenComponent() > 0.5 ? 'F' : 'R';
    }
    return row;
}
}  // namespace

TEST_F(BeveledControlsTest, ThreePieceFillIsTiledAndCutAtTheRightPiece) {
    // Left 2, fill 4, right 2. Width 7: fill from 2 to 5 (one cut tile); width
    // 12: a whole tile and a 2-wide cut one; width 4 and 3: no fill.
    EXPECT_EQ(threePieceRow(7), "LLFFFRR     ");
    EXPECT_EQ(threePieceRow(12), "LLFFFFFFFFRR");
    EXPECT_EQ(threePieceRow(4), "LLRR        ");
    EXPECT_EQ(threePieceRow(3), "LRR         ") << "the right piece overlaps the left one";
}

TEST_F(BeveledControlsTest, ScrollViewBevelRows) {
    auto window = makeWindow(NSMakeRect(100, 100, 200, 150));
    window->setBackgroundColor(NSColor::whiteColor());
    auto scroll = makeRef<BeveledScrollView>(NSMakeRect(10, 10, 120, 80));
    EXPECT_EQ(scroll->borderType(), NSGrooveBorder);
    window->contentView()->addSubview(scroll);
    drain();
    // The kit's scroll views are flipped: the top row y 0 is 0.5765 (147)
    // inside its ends, the row below it the inner frame 0.4 (102), the
    // bottom row y 79 0.8784 (224) like the outer frame's sides.
    ASSERT_TRUE(scroll->isFlipped());
    struct { CGFloat x, y; int grey; } probes[] = {{60, 0, 147}, {60, 1, 102}, {60, 79, 224}, {0, 40, 224}, {1, 40, 102}};
    for (auto p : probes) {
        auto px = pixel(scroll.get(), NSMakePoint(p.x + 0.5f, p.y + 0.5f));
        EXPECT_NEAR(px[1], p.grey, 1) << p.x << "," << p.y;
    }
}
