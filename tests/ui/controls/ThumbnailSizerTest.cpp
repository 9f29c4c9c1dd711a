// The thumbnail size slider: sticky snapping beyond the free-slide limit,
// hidden snapping ticks, the knob art per state and the start and end
// actions around a drag.
#include "ControlsTestSupport.h"

#include "ui/controls/ThumbnailSizer.h"

using namespace controlstest;

using ThumbnailSizerTest = ControlsTest;

TEST_F(ThumbnailSizerTest, SnappingBeyondTheFreeSlideLimit) {
    auto s = makeRef<ThumbnailSizer>(NSMakeRect(0, 0, 200, 20));
    s->setMinValue(50);
    s->setMaxValue(400);
    s->setMaxFreeSlideValue(200);
    s->setSpecialTicks(true);
    EXPECT_EQ(s->numberOfTickMarks(), 2);
    EXPECT_TRUE(s->allowsTickMarkValuesOnly());
    // Middle of 200 and 400 is 300; ties go to the maximum.
    struct { double in, out; } rows[] = {{290, 200}, {300, 400}, {150, 150}, {200, 200}, {201, 200}, {399, 400}};
    for (auto r : rows) EXPECT_DOUBLE_EQ(s->closestTickMarkValueToValue(r.in), r.out) << r.in;
    EXPECT_TRUE(NSEqualRects(s->rectOfTickMarkAtIndex(0), NSZeroRect));
    s->setSpecialTicks(false);
    EXPECT_EQ(s->numberOfTickMarks(), 0);
    EXPECT_DOUBLE_EQ(s->closestTickMarkValueToValue(290), 290);
}

TEST_F(ThumbnailSizerTest, KnobArtPerState) {
    auto s = makeRef<ThumbnailSizer>(NSMakeRect(0, 0, 200, 20));
    const auto &art = ThumbnailSizerCell::art();
    ASSERT_TRUE(art.knobN && art.knobD && art.knobP) << "the art is generated into the resources";
    EXPECT_EQ(s->knobThickness(), art.knobN->size().width);
    EXPECT_EQ(s->sizerCell()->knobImage().get(), art.knobN.get());
    s->setEnabled(false);
    EXPECT_EQ(s->sizerCell()->knobImage().get(), art.knobD.get());
    s->sizerCell()->setIsTracking(true);
    EXPECT_EQ(s->sizerCell()->knobImage().get(), art.knobP.get());
}

TEST_F(ThumbnailSizerTest, StartBeforeTheFirstValueAndEndAfterTheLast) {
    auto window = makeWindow();
    auto rec = makeRef<Recorder>();
    auto s = makeRef<ThumbnailSizer>(NSMakeRect(20, 20, 200, 20));
    s->setMinValue(0);
    s->setMaxValue(100);
    s->setTarget(rec.get());
    s->setAction(SEL("fire:"));
    s->setContinuous(true);
    s->setStartTrackingAction(SEL("down:"), rec.get());
    s->setEndTrackingAction(SEL("up:"), rec.get());
    window->contentView()->addSubview(s);
    drain();
    pressDragRelease(s.get(), NSMakePoint(50, 10), NSMakePoint(150, 10), NSMakePoint(150, 10));
    ASSERT_GE(rec->order.size(), 3u);
    EXPECT_EQ(rec->order.front(), "down");
    EXPECT_EQ(rec->order.back(), "up");
    EXPECT_EQ(rec->fired, 2);
    EXPECT_FALSE(s->isTracking());
}

TEST_F(ThumbnailSizerTest, NarrowBarShowsHalfWideCapsAndNoFill) {
    // Drawing a 6-wide bar with 4-wide caps: each cap 3 wide; nothing in between.
    auto image = NSImage::imageWithSize(NSMakeSize(20, 5));
    image->lockFocus();
    const auto &art = ThumbnailSizerCell::art();
    ThumbnailSizerCell::_drawHorzScaledWidgetInRect(NSMakeRect(0, 0, 6, 5), art.left, art.fill, art.right, nullptr,
                                                    NSCompositeSourceOver, 1.0, false);
    image->unlockFocus();
    auto rep = NSBitmapImageRep::imageRepWithCGImage(image->cgImage());
    for (long x = 0; x < 6; ++x) EXPECT_GT(rep->colorAtX(x, 2)->alphaComponent(), 0.5) << x;
    for (long x = 6; x < 20; ++x) EXPECT_EQ(rep->colorAtX(x, 2)->alphaComponent(), 0) << x;
}
