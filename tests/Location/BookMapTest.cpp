// Print-map helpers: the markers' stored form, label sides and placement, the
// map title's corner and box, and the region labels, drawn into bitmaps.
#include "Location/KRMapElementMarker.h"
#include "Location/KRMapElementTitle.h"
#include "Location/KRMapRegionLabel.h"
#include "Utils/PlaceGeometry.h"

#include "BookMapFakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace {

using namespace bookmap_test;

Ref<NSFont> labelFont() { return NSFont::fontWithName("DejaVu Sans"_ns, 14); }

// ---- Markers: the stored form

TEST(MapMarker, TheStoredFormWritesOnlyWhatTheTableSays) {
    struct Case {
        const char *what;
        Ref<KRMapElementMarker> marker;
        std::vector<const char *> keys;  // in sorted order
    };
    auto atLatitude95 = makeRef<KRMapElementMarker>("Far"_ns, 95.0, 10.0, 1);
    auto notANumber = makeRef<KRMapElementMarker>("Odd"_ns, NAN, NAN, 1);
    auto full = makeRef<KRMapElementMarker>("Kehl"_ns, 48.57, 7.81, 2);
    full->setHidden(true);
    full->incrementLabelPosition();  // 2, chosen by the user
    Case cases[] = {
        {"placeholder", KRMapElementMarker::placeholderWithName("Somewhere"_ns), {"Name", "Placeholder"}},
        {"latitude 95", atLatitude95, {"Longitude", "Name"}},
        {"not a number", notANumber, {"Name"}},
        {"everything", full, {"Hidden", "LabelPosition", "Latitude", "Longitude", "Name", "UserDefinedPosition"}},
    };
    for (const Case &c : cases) {
        auto stored = NSMutableDictionary::dictionary();
        c.marker->encodeWithDictionary(stored);
        Ref<NSArray> keys = stored->allKeys()->sortedArrayUsingSelector(SEL("compare:"));
        std::vector<std::string> got, want(c.keys.begin(), c.keys.end());
        for (NSUInteger i = 0; i < keys->count(); ++i) got.push_back(kr_cast<NSString>(keys->objectAtIndex(i))->UTF8String());
        EXPECT_EQ(got, want) << c.what;
    }
    EXPECT_DOUBLE_EQ(atLatitude95->latitude(), 95.0);  // kept in memory
    auto placeholder = KRMapElementMarker::placeholderWithName("Somewhere"_ns);
    EXPECT_EQ(placeholder->order(), 9999);
    EXPECT_DOUBLE_EQ(placeholder->latitude(), 3.4028234663852886e38);
    placeholder->setLatitude(10);  // a position makes it an ordinary marker
    EXPECT_FALSE(placeholder->isPlaceholder());
}

TEST(MapMarker, AStoredMarkerReadsBack) {
    auto stored = NSMutableDictionary::dictionary();
    stored->setObject(NSNumber::numberWithDouble(7.81), "Longitude"_ns);
    stored->setObject(NSNumber::numberWithDouble(48.57), "Latitude"_ns);
    stored->setObject("Kehl"_ns, "Name"_ns);
    stored->setObject(NSNumber::numberWithInt(6), "LabelPosition"_ns);
    stored->setObject(NSNumber::numberWithBool(true), "UserDefinedPosition"_ns);
    auto marker = KRMapElementMarker::markerWithDictionary(stored);
    EXPECT_DOUBLE_EQ(marker->longitude(), 7.81);
    EXPECT_DOUBLE_EQ(marker->latitude(), 48.57);
    EXPECT_EQ(std::string(marker->name()->UTF8String()), "Kehl");
    EXPECT_EQ(marker->labelPosition(), 6);
    EXPECT_TRUE(marker->labelPositionIsUserDefined());
    EXPECT_FALSE(marker->hidden());
    // Without coordinates both hold the no-position marker; a missing name leaves none.
    auto bare = KRMapElementMarker::markerWithDictionary(NSDictionary::dictionary());
    EXPECT_DOUBLE_EQ(bare->longitude(), 3.4028234663852886e38);
    EXPECT_FALSE(bare->name());
}

// ---- Markers: label sides

TEST(MapMarker, TheLabelMovesAwayFromTheLinesUnlessTheUserChoseItsSide) {
    struct Case {
        int32_t in, out, side;
    } cases[] = {
        {1, 1, 6}, {1, 3, 6}, {1, 5, 4}, {1, 7, 4}, {3, 1, 6}, {3, 3, 6}, {3, 5, 0}, {3, 7, 0},
        {5, 1, 0}, {5, 3, 0}, {5, 5, 2}, {5, 7, 2}, {7, 1, 4}, {7, 3, 4}, {7, 5, 2}, {7, 7, 2},
        {2, 1, 9}, {1, 2, 9}, {0, 0, 9},  // other pairs leave the side (9 here)
    };
    for (const Case &c : cases) {
        auto marker = makeRef<KRMapElementMarker>("A"_ns, 0.0, 0.0, 1);
        marker->setLabelPosition(9);
        marker->setLineInPosition(c.in);
        marker->setLineOutPosition(c.out);
        EXPECT_EQ(marker->labelPosition(), c.side) << c.in << " " << c.out;
    }
    auto chosen = makeRef<KRMapElementMarker>("A"_ns, 0.0, 0.0, 1);
    chosen->incrementLabelPosition();
    EXPECT_EQ(chosen->labelPosition(), 2);
    chosen->setLineInPosition(1);
    chosen->setLineOutPosition(1);
    EXPECT_EQ(chosen->labelPosition(), 2);
    for (int32_t next : {4, 6, 0}) {
        chosen->incrementLabelPosition();
        EXPECT_EQ(chosen->labelPosition(), next);
    }
    auto a = makeRef<KRMapElementMarker>("A"_ns, 0.0, 0.0, 1), b = makeRef<KRMapElementMarker>("B"_ns, 0.0, 0.0, 2);
    EXPECT_EQ(a->sort(b.get()), NSOrderedAscending);
    EXPECT_EQ(b->sort(a.get()), NSOrderedDescending);
    EXPECT_EQ(a->sort(a.get()), NSOrderedSame);
}

// ---- Markers: drawing

class MarkerDrawing : public ::testing::Test {
protected:
    MarkerDrawing() { map->page = page.get(); }
    // Draws a marker with its pin at (x, y) points (distance scale 1, view scale 1) into the bitmap.
    Ref<KRMapElementMarker> draw(const char *name, CGFloat x, CGFloat y, NSPoint translation = {0, 0}) {
        auto marker = makeRef<KRMapElementMarker>(NSString::stringWithUTF8String(name),
                                                  LatitudeFromMercatorY(double(y) * 1000), LongitudeFromMercatorX(double(x) * 1000), 1);
        marker->setFont(labelFont());
        CGContextSaveGState(bitmap.context);
        CGContextTranslateCTM(bitmap.context, 200, 200);
        marker->drawInContext(bitmap.context, style, map.get(), 1, 1, translation, 1);
        CGContextRestoreGState(bitmap.context);
        map->drawn->addObject(marker);
        return marker;
    }
    Ref<FakePage> page = makeRef<FakePage>();
    Ref<FakeMap> map = makeRef<FakeMap>();
    FakeStyle *style = nullptr;  // none: the plain red pin and black text
    Bitmap bitmap{400, 400};
};

TEST_F(MarkerDrawing, WithoutAStyleThePinIsRedRadius5AndTheLabelStarts8PointsRightOfItsCentre) {
    auto marker = draw("Kehl", 0, 0);
    const unsigned char *centre = bitmap.pixel(200, 200);
    EXPECT_EQ(centre[0], 255);
    EXPECT_EQ(centre[1], 0);
    EXPECT_EQ(centre[3], 255);
    NSRect label = marker->_drawnTextBounds();
    EXPECT_EQ(label.origin.x, 8);
    EXPECT_NEAR(label.origin.y, -label.size.height / 2, 1);
    EXPECT_GT(label.size.width, 20);
    // The label's ink lies in its rectangle (moved by the context's 200, 200).
    NSRect ink = bitmap.ink();
    EXPECT_LE(ink.origin.x, 195);  // the pin
    EXPECT_GE(NSMaxX(ink), 200 + label.origin.x + label.size.width - 1);
    EXPECT_LE(NSMaxX(ink), 200 + label.origin.x + label.size.width + 2);
    // The hit rectangle: pin and label, and the label's drawing rectangle.
    EXPECT_TRUE(NSEqualRects(marker->hitRect(), NSUnionRect(NSMakeRect(-5, -5, 10, 10), label)));
    EXPECT_TRUE(NSEqualRects(marker->drawingRect(), label));
    EXPECT_EQ(marker->hitScale(), 1);
}

TEST_F(MarkerDrawing, AStyleRadiusMovesTheLabelAndEachSideHasItsRectangle) {
    FakeStyle styled;
    styled.mRadius = 10;
    auto marker = draw("Kehl", 0, 0);  // makes the outline
    const NSRect right = marker->_textBoundsForX(0, 0, &styled, 1);
    EXPECT_EQ(right.origin.x, 13);  // (10 + 3) x 1
    const CGFloat w = right.size.width, h = right.size.height;
    struct Case {
        int32_t side;
        CGFloat x, y;  // expected origin, before rounding down
    } cases[] = {{0, 13, -h / 2}, {2, -w / 2, -h - 13}, {4, -13 - w, -h / 2}, {6, -w / 2, 13}};
    for (const Case &c : cases) {
        marker->setLabelPosition(c.side);
        NSRect r = marker->_textBoundsForX(0, 0, &styled, 1);
        EXPECT_NEAR(r.origin.x, std::floor(c.x), 1) << c.side;
        EXPECT_NEAR(r.origin.y, std::floor(c.y), 1) << c.side;
        EXPECT_EQ(r.origin.x, std::floor(r.origin.x));
    }
    // Twice the scale, twice the distance.
    marker->setLabelPosition(0);
    EXPECT_EQ(marker->_textBoundsForX(0, 0, &styled, 2).origin.x, 26);
}

TEST_F(MarkerDrawing, OverlappingLabelsStepRoundThePinAndTheSearchStopsAtTheFirstLabelNotMet) {
    auto first = draw("Kehl", 0, 0);
    EXPECT_EQ(first->labelPosition(), 0);
    auto second = draw("Kehl", 0, 0);  // its label would lie on the first's
    EXPECT_EQ(second->labelPosition(), 2);
    EXPECT_FALSE(NSIntersectsRect(second->_drawnTextBounds(), first->_drawnTextBounds()));
    // A third pin whose right-hand label lies on the second's label but not on the first's.
    const NSRect below = second->_drawnTextBounds();
    auto third = draw("Kehl", below.origin.x - 8, below.origin.y + below.size.height / 2);
    EXPECT_EQ(third->labelPosition(), 0);
    EXPECT_FALSE(NSIntersectsRect(third->_drawnTextBounds(), first->_drawnTextBounds()));
    EXPECT_TRUE(NSIntersectsRect(third->_drawnTextBounds(), below));
    // A label met on every side keeps the side it came round to (no endless stepping).
    map->drawn->removeAllObjects();
    auto giant = makeRef<KRMapElementMarker>("MMMMMMMM"_ns, 0.0, LongitudeFromMercatorX(-100 * 1000.0), 1);
    giant->setFont(NSFont::fontWithName("DejaVu Sans"_ns, 200));
    giant->drawInContext(bitmap.context, nullptr, map.get(), 1, 1, NSMakePoint(0, 0), 1);
    map->drawn->addObject(giant);
    auto covered = draw("x", 0, 0);
    EXPECT_TRUE(NSIntersectsRect(covered->_drawnTextBounds(), giant->_drawnTextBounds()));
    EXPECT_EQ(covered->labelPosition(), 0);
}

TEST_F(MarkerDrawing, HiddenMarkerTextLeavesTheHitRectangleThePinsSquare) {
    map->textHidden = true;
    auto marker = draw("Kehl", 0, 0, NSMakePoint(10, 20));
    EXPECT_TRUE(NSEqualRects(marker->hitRect(), NSMakeRect(-15, -25, 10, 10)));
    EXPECT_TRUE(NSIsEmptyRect(marker->drawingRect()));
    NSRect ink = bitmap.ink();
    EXPECT_LE(NSMaxX(ink), 200 + 5 + 6);  // pin and its shadow only
}

TEST_F(MarkerDrawing, ASelectedMarkerHasAYellowHalo) {
    auto marker = makeRef<KRMapElementMarker>(""_ns, 0.0, 0.0, 1);
    marker->setIsSelected(true);
    CGContextTranslateCTM(bitmap.context, 200, 200);
    marker->drawInContext(bitmap.context, nullptr, map.get(), 1, 1, NSMakePoint(0, 0), 1);
    // Between the pin (5) and the halo's edge (8); the pin's shadow darkens it a little.
    const unsigned char *halo = bitmap.pixel(200, 200 + 7);
    EXPECT_GT(halo[0], 150);
    EXPECT_NEAR(double(halo[1]) / halo[0], 0.8, 0.03);
    EXPECT_LE(halo[2], 5);
}

TEST_F(MarkerDrawing, AStylesColoursFillStrokeBothOrNeither) {
    const Ref<NSColor> green = NSColor::colorWithDeviceRed(0, 1, 0, 1), blue = NSColor::colorWithDeviceRed(0, 0, 1, 1);
    struct Case {
        bool fill, stroke;
        int centre[4];  // RGBA at the centre
        bool blueRim;   // the pixel just outside the circle (radius 10) half covered by a blue stroke
    } cases[] = {
        {true, true, {0, 255, 0, 255}, true},
        {true, false, {0, 255, 0, 255}, false},
        {false, true, {0, 0, 0, 0}, true},
        {false, false, {0, 0, 0, 0}, false},
    };
    for (const Case &c : cases) {
        FakeStyle styled;
        styled.mRadius = 10;
        styled.fill = c.fill ? green : nullptr;
        styled.stroke = c.stroke ? blue : nullptr;
        Bitmap picture(100, 100);
        CGContextTranslateCTM(picture.context, 50, 50);
        auto marker = makeRef<KRMapElementMarker>(""_ns, 0.0, 0.0, 1);
        marker->drawInContext(picture.context, &styled, map.get(), 1, 1, NSMakePoint(0, 0), 1);
        const unsigned char *centre = picture.pixel(50, 50), *rim = picture.pixel(50, 60);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(centre[i], c.centre[i]) << c.fill << c.stroke << " centre " << i;
        EXPECT_EQ(rim[2] > 80 && rim[1] < 10, c.blueRim) << c.fill << c.stroke;
        if (!c.blueRim) {
            EXPECT_LT(rim[3], 60) << c.fill << c.stroke;  // the shadow only
        }
    }
}

// ---- The map title

class MapTitle : public ::testing::Test {
protected:
    MapTitle() {
        map->page = page.get();
        map->mTitle = "Route"_ns;
        title->setTitleString("Route"_ns);
        style.font = NSFont::fontWithName("DejaVu Sans"_ns, 20);
    }
    NSRect drawnInk() {
        Bitmap bitmap(400, 300);
        title->drawInContext(bitmap.context, map.get(), &style, 1, 1);
        return bitmap.ink();
    }
    Ref<FakePage> page = makeRef<FakePage>();
    Ref<FakeMap> map = makeRef<FakeMap>();
    Ref<KRMapElementTitle> title = makeRef<KRMapElementTitle>();
    FakeStyle style;
};

TEST_F(MapTitle, ALeftTitleSits25PointsInOr17Point5OnMediumBooksOrTwiceAsFarBesideTheFold) {
    struct Case {
        int32_t product;
        bool pageMap, laysRight;
        CGFloat x, y;
    } cases[] = {
        {6, true, false, 25, 25},
        {8, true, false, 17.5f, 17.5f},
        {14, true, false, 17.5f, 17.5f},
        {6, false, true, 50, 25},
        {6, true, true, 25, 25},  // a whole-page map keeps its inset
    };
    for (const Case &c : cases) {
        title = makeRef<KRMapElementTitle>();
        title->setTitleString("Route"_ns);
        page->theme.code = c.product;
        map->pageMap = c.pageMap;
        page->laysRight = c.laysRight;
        map->alignment = "Left"_ns;
        NSRect ink = drawnInk();
        EXPECT_NEAR(ink.origin.x, c.x, 1.0) << c.product << c.pageMap << c.laysRight;
        EXPECT_NEAR(ink.origin.y, c.y, 1.0) << c.product << c.pageMap << c.laysRight;
        EXPECT_EQ(title->titlePosition(), 1);
    }
    // The medium books' font is 0.8 of the style's.
    EXPECT_FLOAT_EQ(title->font()->pointSize(), 20);
    title = makeRef<KRMapElementTitle>();
    title->setTitleString("Route"_ns);
    page->theme.code = 8;
    drawnInk();
    EXPECT_FLOAT_EQ(title->font()->pointSize(), 16);
    // Without a style: HoeflerText-Black at 24, 19.2 on medium books.
    title = makeRef<KRMapElementTitle>();
    title->setTitleString("Route"_ns);
    Bitmap bitmap(400, 300);
    title->drawInContext(bitmap.context, map.get(), nullptr, 1, 1);
    EXPECT_EQ(std::string(title->font()->fontName()->UTF8String()), "HoeflerText-Black");
    EXPECT_FLOAT_EQ(title->font()->pointSize(), 19.2f);
}

TEST_F(MapTitle, TheCornerIsTheFirstWhoseSideIsFreeOfOtherElements) {
    auto photo = makeRef<NSObject>();
    const NSRect bottom = NSMakeRect(0, 0, 400, 60), top = NSMakeRect(0, 240, 400, 60);
    const NSRect bottomLeftHalf = NSMakeRect(0, 0, 240, 60), topLeftHalf = NSMakeRect(0, 240, 240, 60);
    struct Case {
        const char *what;
        std::vector<NSRect> covered;
        int32_t corner;
    } cases[] = {
        {"nothing covered", {}, 1},
        {"the middle and the quarter of the bottom", {bottomLeftHalf}, 2},
        {"the whole bottom", {bottom}, 3},
        {"the bottom and the top's left", {bottom, topLeftHalf}, 4},
        {"everything", {bottom, top}, 1},
    };
    for (const Case &c : cases) {
        page->elements.clear();
        for (const NSRect &r : c.covered) page->elements.push_back({r, photo.get()});
        title->_determinePositionForTitleInElement(map.get(), NSMakePoint(30, 20));
        EXPECT_EQ(title->titlePosition(), c.corner) << c.what;
    }
    // The map itself does not cover its title's place.
    page->elements = {{NSMakeRect(0, 0, 400, 300), map.get()}};
    title->_determinePositionForTitleInElement(map.get(), NSMakePoint(30, 20));
    EXPECT_EQ(title->titlePosition(), 1);
}

TEST_F(MapTitle, TheBoxIsPaintedByTheStyleRoundedChiselledOrPlain) {
    style.padding = 4;
    map->alignment = "Right"_ns;
    struct Case {
        CGFloat radius, chisel;
        bool cornerInside;
    } cases[] = {{0, 0, true}, {0, 3, false}, {6, 0, false}, {6, 3, false}};
    for (const Case &c : cases) {
        style.clearPainted();
        title = makeRef<KRMapElementTitle>();
        title->setTitleString("Route"_ns);
        map->radius = c.radius;
        map->chisel = c.chisel;
        drawnInk();
        ASSERT_EQ(style.painted.size(), 1u);
        const FakeStyle::Painted &p = style.painted[0];
        EXPECT_TRUE(p.asAsked);
        const CGRect box = CGPathGetPathBoundingBox(p.path);
        EXPECT_FLOAT_EQ(p.tileOrigin.x, box.origin.x);
        EXPECT_FLOAT_EQ(p.tileOrigin.y, box.origin.y);
        const CGPoint corner = CGPointMake(box.origin.x + 0.2f, box.origin.y + 0.2f);
        EXPECT_EQ(CGPathContainsPoint(p.path, nullptr, corner, false), c.cornerInside) << c.radius << " " << c.chisel;
        EXPECT_EQ(title->titlePosition(), 2);
    }
}

TEST_F(MapTitle, TheBannerHangsAboveTheBoxsLeftAndTurnedBelowItsRightEnd) {
    Bitmap red(4, 4);
    CGContextSetRGBFillColor(red.context, 1, 0, 0, 1);
    CGContextFillRect(red.context, CGRectMake(0, 0, 4, 4));
    CGImageRef picture = CGBitmapContextCreateImage(red.context);
    page->theme.banner = NSImage::imageWithCGImage(picture, NSMakeSize(4, 4));
    CGImageRelease(picture);
    map->bannerName = "Banner"_ns;
    map->bannerSize = NSMakeSize(12, 6);
    map->alignment = "Left"_ns;
    Bitmap bitmap(400, 300);
    title->drawInContext(bitmap.context, map.get(), &style, 1, 1);
    // The boxes of the red (banner) and the blue (title) pixels.
    auto boxOf = [&](auto wanted) {
        CGFloat x0 = 1e9f, y0 = 1e9f, x1 = -1, y1 = -1;
        for (size_t y = 0; y < 300; ++y)
            for (size_t x = 0; x < 400; ++x)
                if (wanted(bitmap.pixel(x, y), y))
                    x0 = std::min(x0, CGFloat(x)), x1 = std::max(x1, CGFloat(x)), y0 = std::min(y0, CGFloat(y)),
                    y1 = std::max(y1, CGFloat(y));
        return NSMakeRect(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    };
    auto isRed = [](const unsigned char *p) { return p[0] > 200 && p[1] < 40 && p[2] < 40; };
    const NSRect text = boxOf([](const unsigned char *p, size_t) { return p[2] > 100 && p[0] < 40; });
    const NSRect above = boxOf([&](const unsigned char *p, size_t y) { return isRed(p) && y >= 25; });
    const NSRect below = boxOf([&](const unsigned char *p, size_t y) { return isRed(p) && y < 25; });
    EXPECT_EQ(above.origin.x, 25);
    EXPECT_NEAR(above.origin.y, NSMaxY(text), 1.5);
    EXPECT_EQ(above.size.width, 12);
    EXPECT_EQ(above.size.height, 6);
    EXPECT_NEAR(NSMaxX(below), NSMaxX(text), 1.5);
    EXPECT_EQ(NSMaxY(below), 25);
    EXPECT_EQ(below.size.height, 6);
}

TEST_F(MapTitle, TheBoxBackgroundIsFilledOrStrokedInTheStylesBackgroundColours) {
    const Ref<NSColor> yellow = NSColor::colorWithDeviceRed(1, 1, 0, 1), red = NSColor::colorWithDeviceRed(1, 0, 0, 1);
    style.padding = 4;  // the box reaches 4 points beyond the text on every side, from (25, 25)
    map->alignment = "Left"_ns;
    struct Case {
        bool background, edge;
        int inside[4], corner[4];  // RGBA in the padding at (27, 27) and on the box's edge at (25, 25)
    } cases[] = {
        {true, true, {255, 255, 0, 255}, {255, 0, 0, 255}},
        {true, false, {255, 255, 0, 255}, {-1, -1, -1, -1}},  // filled from the text's own origin: the edge in part
        {false, true, {0, 0, 0, 0}, {255, 0, 0, 255}},
        {false, false, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        title = makeRef<KRMapElementTitle>();
        title->setTitleString("Route"_ns);
        style.background = c.background ? yellow : nullptr;
        style.backgroundStroke = c.edge ? red : nullptr;
        Bitmap bitmap(400, 300);
        title->drawInContext(bitmap.context, map.get(), &style, 1, 1);
        const unsigned char *inside = bitmap.pixel(27, 27), *corner = bitmap.pixel(25, 25);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(inside[i], c.inside[i], 8) << c.background << c.edge << " inside " << i;
            if (c.corner[i] >= 0) {
                EXPECT_NEAR(corner[i], c.corner[i], 8) << c.background << c.edge << " corner " << i;
            }
        }
    }
}

TEST_F(MapTitle, NoTitleDrawsNothing) {
    map->mTitle = ""_ns;
    EXPECT_TRUE(NSIsEmptyRect(drawnInk()));
    EXPECT_TRUE(style.painted.empty());
}

// ---- Region labels

class RegionLabels : public ::testing::Test, public BookMapRegions {
protected:
    void SetUp() override {
        BookMapSetRegions(this);
        map->page = page.get();
    }
    void TearDown() override { BookMapSetRegions(nullptr); }
    BookMapRegion *regionContainingLatitude(double, double, bool fuzzy) override {
        EXPECT_TRUE(fuzzy);
        return region;
    }
    // Draws the label at the map's centre (the label at latitude and longitude 0) into a bitmap.
    NSRect draw(KRMapRegionLabel *label, NSRect clip = NSMakeRect(-200, -200, 400, 400)) {
        Bitmap bitmap(400, 400);
        CGContextTranslateCTM(bitmap.context, 200, 200);
        label->drawTextInContext(bitmap.context, &style, nullptr, map.get(), 1, clip, 1, 1);
        return bitmap.ink();
    }
    Ref<KRMapRegionLabel> label(const char *name, int32_t behavior = 0) {
        return makeRef<KRMapRegionLabel>(1, NSString::stringWithUTF8String(name), 0.0, 0.0, behavior);
    }
    BookMapRegion *region = nullptr;
    FakeRegion wide{7, 1000, true}, narrow{8, 5, false}, wideUnvisited{9, 1000, false};
    Ref<FakePage> page = makeRef<FakePage>();
    Ref<FakeMap> map = makeRef<FakeMap>();
    FakeStyle style;
};

TEST_F(RegionLabels, BoundsDescriptionAndMercatorAnchor) {
    auto kehl = makeRef<KRMapRegionLabel>(3, "Germany"_ns, 48.57, 7.81, 1);
    NSRect b = kehl->bounds();
    EXPECT_EQ(b.origin.x, 7);
    EXPECT_EQ(b.origin.y, 48);
    EXPECT_EQ(b.size.width, 8);  // the ceilings themselves
    EXPECT_EQ(b.size.height, 49);
    EXPECT_EQ(std::string(kehl->description()->UTF8String()), "Germany: lat = 48.570000, lon = 7.810000");
    EXPECT_NEAR(kehl->mercatorLongitude(), 7.81 * M_PI / 180 * 6378137.0, 1);
    EXPECT_FALSE(kehl->hasRegion());
}

TEST_F(RegionLabels, AVisitedRegionsNameIsDrawnInCapitalsAndOverridesMoveIt10Units) {
    region = &wide;
    auto germany = label("Germany");
    NSRect plain = draw(germany.get());
    ASSERT_FALSE(NSIsEmptyRect(plain));
    EXPECT_TRUE(germany->hasRegion());
    EXPECT_NEAR(NSMidX(plain), 200, 2);
    // Upper case: wider than the mixed-case name's outline would be.
    EXPECT_GT(plain.size.width, 60);
    map->regionOverride = NSNumber::numberWithInt(2);
    NSRect down = draw(germany.get());
    map->regionOverride = NSNumber::numberWithInt(1);
    NSRect up = draw(germany.get());
    EXPECT_NEAR(down.origin.y, plain.origin.y - 10, 1);
    EXPECT_NEAR(up.origin.y, plain.origin.y + 10, 1);
}

TEST_F(RegionLabels, ANarrowRegionSuppressesRegionTextSoUnvisitedRegionsAreNotNamed) {
    region = &wideUnvisited;
    EXPECT_FALSE(NSIsEmptyRect(draw(label("Baden").get())));  // unvisited, drawn while not suppressed
    region = &narrow;
    EXPECT_TRUE(NSIsEmptyRect(draw(label("Saarland").get())));
    EXPECT_TRUE(map->suppressed);
    region = &wideUnvisited;
    EXPECT_TRUE(NSIsEmptyRect(draw(label("Baden").get())));
    region = &wide;
    EXPECT_FALSE(NSIsEmptyRect(draw(label("Germany").get())));  // a visited one still is
    region = &narrow;
    map->suppressed = false;
    EXPECT_FALSE(NSIsEmptyRect(draw(label("Saarland", 1).get())));  // behaviour 1: whatever the size
    EXPECT_FALSE(map->suppressed);
}

TEST_F(RegionLabels, ALabelHalfOutsideTheClipOrWithoutARegionIsNotDrawn) {
    region = &wide;
    EXPECT_TRUE(NSIsEmptyRect(draw(label("Germany").get(), NSMakeRect(0, -200, 200, 400))));
    EXPECT_FALSE(NSIsEmptyRect(draw(label("Germany").get(), NSMakeRect(-100, -50, 200, 100))));
    region = nullptr;
    EXPECT_TRUE(NSIsEmptyRect(draw(label("Germany").get())));
}

// Labels are drawn by the main thread and the background renderer at once,
// while the map drops their outlines when its text style changes.
class RegionLabelThreadTest : public RegionLabels {};

TEST_F(RegionLabelThreadTest, DrawingAndDroppingTheOutlineFromSeveralThreads) {
    region = &wide;
    auto shared = label("Germany");
    std::vector<std::thread> threads;
    std::atomic<int> drawn{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            Bitmap bitmap(64, 64);
            for (int i = 0; i < 50; ++i) {
                if (t == 0) shared->clearDrawPath();
                shared->drawTextInContext(bitmap.context, &style, nullptr, map.get(), 1, NSMakeRect(-1000, -1000, 2000, 2000), 1, 1);
                drawn++;
            }
        });
    for (auto &thread : threads) thread.join();
    EXPECT_EQ(drawn.load(), 200);
    EXPECT_TRUE(shared->hasRegion());
}

}  // namespace
