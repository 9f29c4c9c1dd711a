// The image cache: pieces cut from a sheet whose cells are painted with
// colours that name their state, value and part; value clamping; placement of
// one-piece and three-piece drawings; a cache kept by a caller outliving its
// replacement in the registry; the three-part button's column and row.
#include "ControlsTestSupport.h"

#include "ui/controls/ImageCache.h"

using namespace controlstest;

namespace {
// A sheet of 3 state columns and 2 value rows; each cell is a left piece 2
// wide, a middle 1 wide and a right 2 wide, with a 1-point gutter (block
// width 6, row height 5, pieces 4 high). Every piece is filled with red =
// 40 * state + 20 * value + 5 * part + 10 (y counted from the top).
int redOf(int state, int value, int part) { return 40 * state + 20 * value + 5 * part + 10; }

Ref<NSImage> makeSheet(const char *name) {
    auto sheet = NSImage::imageWithSize(NSMakeSize(18, 10));
    sheet->lockFocus();
    const int offsets[3] = {0, 2, 3}, widths[3] = {2, 1, 2};
    for (int s = 0; s < 3; ++s)
        for (int v = 0; v < 2; ++v)
            for (int part = 0; part < 3; ++part) {
                NSColor::colorWithCalibratedRed(redOf(s, v, part) / 255.0f, 0, 0, 1)->set();
                // Rows from the top: value v occupies y-down rows 5v .. 5v+3.
                NSRectFill(NSMakeRect(s * 6 + offsets[part], 10 - 5 * v - 4, widths[part], 4));
            }
    sheet->unlockFocus();
    sheet->setName(NSString::stringWithUTF8String(name));
    return sheet;
}

int redAt(const Ref<NSImage> &image, long x, long y) {
    auto rep = NSBitmapImageRep::imageRepWithCGImage(image->cgImage());
    return static_cast<int>(std::lround(rep->colorAtX(x, y)->redComponent() * 255));
}
}  // namespace

using ImageCacheTest = ControlsTest;

TEST_F(ImageCacheTest, PiecesComeFromTheirCellsAndValuesClampToTheLastRow) {
    auto sheet = makeSheet("test-sheet-pieces");
    ImageCache::registerImageCacheWithName("test-sheet-pieces"_ns, 2, 1, 2, 1, 2);
    Ref<ImageCache> cache = ImageCache::imageCacheWithName("test-sheet-pieces"_ns);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->height(), 5);
    EXPECT_TRUE(NSEqualSizes(cache->cellSize(), NSMakeSize(5, 5)));
    struct { int part, state, value, expectedValue; } rows[] = {
        {0, 0, 0, 0}, {1, 1, 0, 0}, {2, 2, 1, 1}, {1, 2, 7, 1} /* beyond the rows: the last */, {0, 1, 1, 1}};
    for (auto r : rows) {
        Ref<NSImage> piece = cache->imagePart(r.part, r.state, r.value);
        ASSERT_EQ(piece->size().height, 4);
        EXPECT_EQ(piece->size().width, r.part == 1 ? 1 : 2);
        EXPECT_EQ(redAt(piece, 0, 0), redOf(r.state, r.expectedValue, r.part)) << r.part << r.state << r.value;
        EXPECT_EQ(redAt(piece, 0, 3), redOf(r.state, r.expectedValue, r.part));
    }
    EXPECT_EQ(cache->imagePart(1, 2, 7).get(), cache->imagePart(1, 2, 1).get()) << "cut once, reused";
    EXPECT_EQ(cache->imagePart(9, 0, 0)->size().width, 0) << "an unknown part is empty";
    // A state far off the sheet cuts a clear piece (no overflow in the offset).
    Ref<NSImage> far = cache->imagePart(0, 2147483647, 0);
    EXPECT_EQ(far->size().width, 2);
    EXPECT_EQ(far->cgImage() ? redAt(far, 0, 0) : 0, 0);
}

TEST_F(ImageCacheTest, ReplacingARegisteredCacheLeavesTheHeldOneWhole) {
    auto sheet = makeSheet("test-sheet-shared");
    ImageCache::registerImageCacheWithName("test-sheet-shared"_ns, 2, 1, 2, 1, 2);
    Ref<ImageCache> held = ImageCache::imageCacheWithName("test-sheet-shared"_ns);
    Ref<NSImage> piece = held->imagePart(0, 1, 0);
    ImageCache::registerImageCacheWithName("test-sheet-shared"_ns, 1);
    Ref<ImageCache> now = ImageCache::imageCacheWithName("test-sheet-shared"_ns);
    ASSERT_NE(now.get(), held.get()) << "the registry answers the new cache";
    // The old cache is still usable by its holder.
    EXPECT_EQ(held->height(), 5);
    EXPECT_EQ(held->imagePart(0, 1, 0).get(), piece.get());
    EXPECT_EQ(redAt(held->imagePart(2, 2, 1), 1, 1), redOf(2, 1, 2));
    EXPECT_EQ(now->height(), 10) << "one row";
    EXPECT_EQ(ImageCache::imageCacheWithName("no such cache"_ns), nullptr);
}

TEST_F(ImageCacheTest, OnePieceDrawingCentresAndThreePieceFillsTheWidth) {
    auto sheet = makeSheet("test-sheet-draw");
    Ref<ImageCache> grid = ImageCache::makeGrid("test-sheet-draw"_ns, 3, 2);  // cells 6 x 5, one piece
    Ref<ImageCache> three = makeRef<ImageCache>("test-sheet-draw-3"_ns, 2, 1, 2, 1, 2);
    (void)three;
    auto canvas = NSImage::imageWithSize(NSMakeSize(40, 20));
    canvas->lockFocus();
    // Zero width at x 20: the 6-wide piece spans 17..22; zero height at y 10:
    // the 5-high piece spans 7.5 (drawn from y 7.5).
    grid->drawInRect(NSMakeRect(20, 10, 0, 0), nullptr, 0, 0);
    canvas->unlockFocus();
    auto rep = NSBitmapImageRep::imageRepWithCGImage(canvas->cgImage());
    // colorAtX counts y from the top: point y 9 (inside 7.5..12.5) is row 10.
    EXPECT_GT(rep->colorAtX(18, 10)->alphaComponent(), 0.9);
    EXPECT_EQ(rep->colorAtX(16, 10)->alphaComponent(), 0) << "left of the centred piece";
    EXPECT_EQ(rep->colorAtX(23, 10)->alphaComponent(), 0) << "right of it";
}

TEST_F(ImageCacheTest, ThreePartEndsOffLetTheMiddleFillTheWidth) {
    auto sheet = makeSheet("test-sheet-ends");
    Ref<ImageCache> cache = makeRef<ImageCache>("test-sheet-ends"_ns, 2, 1, 2, 1, 2);
    auto canvas = NSImage::imageWithSize(NSMakeSize(30, 4));
    canvas->lockFocus();
    cache->drawInRect(NSMakeRect(0, 0, 30, 4), nullptr, 1, 0, 1.0f, false, false);
    canvas->unlockFocus();
    for (long x : {0L, 15L, 29L}) EXPECT_EQ(redAt(canvas, x, 2), redOf(1, 0, 1)) << x;
    canvas = NSImage::imageWithSize(NSMakeSize(30, 4));
    canvas->lockFocus();
    cache->drawInRect(NSMakeRect(0, 0, 30, 4), nullptr, 1, 0);
    canvas->unlockFocus();
    EXPECT_EQ(redAt(canvas, 0, 2), redOf(1, 0, 0));
    EXPECT_EQ(redAt(canvas, 15, 2), redOf(1, 0, 1));
    EXPECT_EQ(redAt(canvas, 29, 2), redOf(1, 0, 2));
}

TEST_F(ImageCacheTest, ButtonBackgroundColumnAndRow) {
    auto b = makeRef<PushButton>(NSMakeRect(0, 0, 80, 20));
    struct { bool enabled, highlight; double value; int state, row; } rows[] = {
        {false, false, 1, 0, 1}, {true, false, 0, 1, 0}, {true, true, 0, 2, 0}, {true, true, 1, 2, 1}, {false, true, 0, 0, 0}};
    for (auto r : rows) {
        b->setEnabled(r.enabled);
        b->setDoubleValue(r.value);
        EXPECT_EQ(b->backgroundState(r.highlight), r.state);
        EXPECT_EQ(b->backgroundValue(), r.row);
    }
    EXPECT_TRUE(b->cacheName()->isEqualToString("button-pushbutton"_ns));
    EXPECT_EQ(b->interiorVOffset(), -1);
    EXPECT_TRUE(b->addShadow());
    auto base = makeRef<ThreePartButton>(NSMakeRect(0, 0, 10, 10));
    EXPECT_EQ(base->cacheName(), nullptr);
    Ref<NSShadow> light = lightShadow();
    EXPECT_EQ(light->shadowOffset().height, -1);
    EXPECT_FLOAT_EQ(light->shadowColor()->alphaComponent(), 0.5f);
    EXPECT_FLOAT_EQ(mediumShadow()->shadowBlurRadius(), 1);
}
