// The view-level drawing classes on a bitmap context.
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/NSAffineTransform.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGradient.h"
#include "platform/Graphics/NSImage.h"
#include "platform/Graphics/NSShadow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {

// A w x h drawing surface made current for the test's lifetime.
class Surface {
public:
    Surface(size_t w, size_t h, bool flipped = false) : mW(w), mPixels(w * h * 4, 0) {
        CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
        mPort = CGBitmapContextCreate(mPixels.data(), w, h, 8, w * 4, rgb,
                                      kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
        CGColorSpaceRelease(rgb);
        if (flipped) {
            CGContextTranslateCTM(mPort, 0, CGFloat(h));
            CGContextScaleCTM(mPort, 1, -1);
        }
        NSGraphicsContext::saveGraphicsState();
        NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithGraphicsPort(mPort, flipped));
    }
    ~Surface() {
        NSGraphicsContext::restoreGraphicsState();
        CGContextRelease(mPort);
    }
    // Straight-alpha-free view: premultiplied A, R, G, B at column x, row y from the top.
    std::array<int, 4> at(size_t x, size_t y) const {
        const uint8_t* p = &mPixels[(y * mW + x) * 4];
        return {p[3], p[2], p[1], p[0]};
    }
    bool isRed(size_t x, size_t y) const {
        auto p = at(x, y);
        return p[0] == 255 && p[1] == 255 && p[2] == 0 && p[3] == 0;
    }
    CGContextRef port() const { return mPort; }
    const std::vector<uint8_t>& pixels() const { return mPixels; }

private:
    size_t mW;
    std::vector<uint8_t> mPixels;
    CGContextRef mPort = nullptr;
};

// 2 x 2 white image with a red marker in its top-left pixel.
Ref<NSImage> markerImage() {
    auto rep = NSBitmapImageRep::imageRepWithBitmapDataPlanes(2, 2, 8, 4, true, NSCalibratedRGBColorSpace);
    uint8_t* d = rep->bitmapData();
    for (int i = 0; i < 16; ++i) d[i] = 255;
    d[1] = 0, d[2] = 0;  // first pixel (top-left): red
    auto img = NSImage::imageWithSize(NSMakeSize(2, 2));
    img->addRepresentation(rep);
    return img;
}

}  // namespace

TEST(NSImageDrawTest, MarkerPlacementInUpAndFlippedContexts) {
    Ref<NSImage> img = markerImage();
    struct Case {
        const char* name;
        bool contextFlipped, imageFlipped;
        int markerRow;  // row of memory where the marker lands (0: top)
    } cases[] = {
        {"y-up context", false, false, 0},
        {"flipped context draws upside down", true, false, 3},
        {"flipped image in a flipped context is upright", true, true, 0},
    };
    for (const Case& c : cases) {
        Surface s(4, 4, c.contextFlipped);
        NSGraphicsContext::currentContext()->setImageInterpolation(NSImageInterpolationNone);
        img->setFlipped(c.imageFlipped);
        img->drawInRect(NSMakeRect(0, 0, 4, 4), NSZeroRect, NSCompositeSourceOver, 1);
        EXPECT_TRUE(s.isRed(0, c.markerRow)) << c.name;
        EXPECT_FALSE(s.isRed(0, 3 - c.markerRow)) << c.name;
    }
    img->setFlipped(false);
    // compositeToPoint ignores the flip and the scale: upright, unscaled,
    // lower-left corner at the point.
    Surface s(4, 4, true);
    CGContextScaleCTM(s.port(), 2, 2);
    img->compositeToPoint(NSMakePoint(0, 1), NSCompositeSourceOver);  // device (0, 2) in y-down terms
    EXPECT_TRUE(s.isRed(0, 0));
    EXPECT_EQ(s.at(0, 2)[0], 0);
    EXPECT_EQ(s.at(2, 0)[0], 0);
    // A part of the image: its top-left pixel only, at half opacity.
    Surface part(2, 2);
    img->drawInRect(NSMakeRect(0, 0, 2, 2), NSMakeRect(0, 1, 1, 1), NSCompositeSourceOver, 0.5f);
    EXPECT_NEAR(part.at(1, 1)[0], 128, 1);
    EXPECT_NEAR(part.at(1, 1)[1], 128, 1);
    EXPECT_EQ(part.at(1, 1)[2], 0);
}

// The compositing operations reach the image's own rectangle only: a mask
// composited destination-in, as a window's rounded corner is, keeps the
// pixels it covers where it is opaque and leaves every pixel around it.
TEST(NSImageDrawTest, DestinationInChangesOnlyTheImagesRectangle) {
    Ref<NSImage> mask = markerImage();  // opaque everywhere
    for (bool composite : {true, false}) {
        Surface s(6, 6);
        CGContextSetRGBFillColor(s.port(), 0, 0, 1, 1);
        CGContextFillRect(s.port(), CGRectMake(0, 0, 6, 6));
        if (composite) mask->compositeToPoint(NSMakePoint(2, 2), NSCompositeDestinationIn);
        else mask->drawInRect(NSMakeRect(2, 2, 2, 2), NSZeroRect, NSCompositeDestinationIn, 1);
        for (size_t y = 0; y < 6; ++y)
            for (size_t x = 0; x < 6; ++x) {
                auto p = s.at(x, y);
                EXPECT_EQ(p[0], 255) << x << "," << y << (composite ? " composited" : " drawn");
                EXPECT_EQ(p[3], 255) << x << "," << y << (composite ? " composited" : " drawn");
            }
    }
}

// A name with no file in the resources folder answers nil again and again,
// and its image once a file of that name is put into the folder or the
// folder is another one, however long the folder was left unchanged before.
TEST(NSImageTest, MissingNamedImagesAreFoundOnceTheirFileIsThere) {
    auto root = std::filesystem::temp_directory_path() / ("kr-missing-" + std::to_string(getpid()));
    const auto first = root / "first", second = root / "second";
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(second);
    Surface tiny(1, 1);
    auto img = NSImage::imageWithSize(NSMakeSize(2, 2));
    img->lockFocus();
    NSColor::redColor()->set();
    NSRectFill(NSMakeRect(0, 0, 2, 2));
    img->unlockFocus();
    Ref<NSData> png = img->bestRepresentation()->representationUsingType(NSPNGFileType, nullptr);
    ASSERT_TRUE(png);
    auto write = [&](const std::filesystem::path& file) {
        FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(png->bytes(), 1, png->length(), f);
        std::fclose(f);
    };
    write(second / "kr-late-icon.png");
    // Folders last changed an hour ago, as an installed program's are.
    const auto anHourAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    std::filesystem::last_write_time(first, anHourAgo);
    std::filesystem::last_write_time(second, anHourAgo);
    setenv("KR_RESOURCES_DIR", first.c_str(), 1);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(NSImage::imageNamed("kr-late-icon"_ns)) << i;
    setenv("KR_RESOURCES_DIR", second.c_str(), 1);
    Ref<NSImage> found = NSImage::imageNamed("kr-late-icon"_ns);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size(), NSMakeSize(2, 2));
    setenv("KR_RESOURCES_DIR", first.c_str(), 1);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(NSImage::imageNamed("kr-first-icon"_ns)) << i;
    write(first / "kr-first-icon.png");
    EXPECT_TRUE(NSImage::imageNamed("kr-first-icon"_ns));
    unsetenv("KR_RESOURCES_DIR");
    std::filesystem::remove_all(root);
}

TEST(NSImageTest, LockFocusNamedImagesAndRepresentations) {
    // Drawing into an image with lockFocus leaves the previous context current.
    Surface outer(1, 1);
    Ref<NSGraphicsContext> before = NSGraphicsContext::currentContext();
    auto img = NSImage::imageWithSize(NSMakeSize(3, 2));
    img->lockFocus();
    EXPECT_NE(NSGraphicsContext::currentContext(), before);
    NSColor::blueColor()->set();
    NSRectFill(NSMakeRect(0, 0, 1, 1));  // bottom-left
    img->unlockFocus();
    EXPECT_EQ(NSGraphicsContext::currentContext(), before);
    Ref<NSBitmapImageRep> rep = img->bestRepresentation();
    ASSERT_TRUE(rep);
    Ref<NSColor> c = rep->colorAtX(0, 1);
    EXPECT_FLOAT_EQ(c->blueComponent(), 1);
    EXPECT_FLOAT_EQ(rep->colorAtX(0, 0)->alphaComponent(), 0);

    // PNG through the representation and back.
    Ref<NSData> png = rep->representationUsingType(NSPNGFileType, nullptr);
    ASSERT_TRUE(png);
    Ref<NSImage> back = NSImage::imageWithData(png);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), NSMakeSize(3, 2));
    EXPECT_FLOAT_EQ(back->bestRepresentation()->colorAtX(0, 1)->blueComponent(), 1);
    EXPECT_FALSE(NSImage::imageWithData(NSData::dataWithBytes("nope", 4)));

    // Named images from the resources folder; names cannot leave it.
    auto dir = std::filesystem::temp_directory_path() / ("kr-res-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "Art");
    std::vector<uint8_t> bytes(png->bytes(), png->bytes() + png->length());
    for (const char* file : {"Art/swatch.png", "thumb.png"}) {
        FILE* f = std::fopen((dir / file).c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    setenv("KR_RESOURCES_DIR", dir.c_str(), 1);
    Ref<NSImage> named = NSImage::imageNamed("Art/swatch"_ns);
    ASSERT_TRUE(named);
    EXPECT_EQ(NSImage::imageNamed("Art/swatch"_ns), named);  // loaded once
    EXPECT_TRUE(NSImage::imageNamed("thumb.tiff"_ns));        // a shipped PNG stands in for the old TIFF
    EXPECT_FALSE(NSImage::imageNamed("../thumb"_ns));
    EXPECT_FALSE(NSImage::imageNamed("/etc/passwd"_ns));
    EXPECT_FALSE(NSImage::imageNamed("missing"_ns));
    // A registered name wins.
    EXPECT_TRUE(img->setName("KRTestImage"_ns));
    EXPECT_EQ(NSImage::imageNamed("KRTestImage"_ns), img);
    img->setName(nullptr);
    unsetenv("KR_RESOURCES_DIR");
    std::filesystem::remove_all(dir);
}

TEST(NSBezierPathTest, FillStrokeClipAndGeometry) {
    Surface s(10, 10);
    NSColor::redColor()->setFill();
    NSColor::blackColor()->setStroke();
    auto oval = NSBezierPath::bezierPathWithOvalInRect(NSMakeRect(0, 0, 10, 10));
    EXPECT_TRUE(oval->containsPoint(NSMakePoint(5, 5)));
    EXPECT_FALSE(oval->containsPoint(NSMakePoint(0.5f, 0.5f)));
    NSRect b = oval->bounds();
    EXPECT_NEAR(b.size.width, 10, 1e-3);
    oval->fill();
    EXPECT_TRUE(s.isRed(5, 5));
    EXPECT_EQ(s.at(0, 0)[0], 0);
    // Even-odd: a ring.
    auto ring = NSBezierPath::bezierPathWithRect(NSMakeRect(0, 0, 10, 10));
    ring->appendBezierPathWithRect(NSMakeRect(2, 2, 6, 6));
    ring->setWindingRule(NSEvenOddWindingRule);
    EXPECT_FALSE(ring->containsPoint(NSMakePoint(5, 5)));
    EXPECT_TRUE(ring->containsPoint(NSMakePoint(1, 5)));
    // A stroke of width 2 along x = 1 covers columns 0 and 1.
    Surface line(4, 1);
    NSColor::blackColor()->setStroke();
    auto p = NSBezierPath::bezierPath();
    p->moveToPoint(NSMakePoint(1, 0));
    p->lineToPoint(NSMakePoint(1, 1));
    p->setLineWidth(2);
    p->stroke();
    EXPECT_EQ(line.at(0, 0)[0], 255);
    EXPECT_EQ(line.at(1, 0)[0], 255);
    EXPECT_EQ(line.at(2, 0)[0], 0);
    // Rounded rect corners are cut; transforms move the path.
    auto rr = NSBezierPath::bezierPathWithRoundedRect(NSMakeRect(0, 0, 20, 20), 5, 5);
    EXPECT_FALSE(rr->containsPoint(NSMakePoint(0.5f, 0.5f)));
    EXPECT_TRUE(rr->containsPoint(NSMakePoint(10, 0.5f)));
    auto t = NSAffineTransform::transform();
    t->translateXBy(100, 0);
    t->scaleBy(2);
    rr->transformUsingAffineTransform(t);
    NSRect moved = rr->bounds();
    EXPECT_NEAR(moved.origin.x, 100, 1e-3);
    EXPECT_NEAR(moved.size.width, 40, 1e-3);
}

TEST(NSColorTest, ComponentsSpacesAndDescription) {
    auto grey = NSColor::colorWithCalibratedWhite(0.25f, 0.5f);
    EXPECT_FLOAT_EQ(grey->redComponent(), 0.25f);
    EXPECT_FLOAT_EQ(grey->whiteComponent(), 0.25f);
    EXPECT_EQ(grey->colorSpaceName()->UTF8String(), "NSCalibratedWhiteColorSpace");
    auto rgb = grey->colorUsingColorSpaceName(NSCalibratedRGBColorSpace);
    EXPECT_FLOAT_EQ(rgb->greenComponent(), 0.25f);
    EXPECT_FLOAT_EQ(rgb->alphaComponent(), 0.5f);
    EXPECT_TRUE(NSColor::colorWithCalibratedRed(1, 0, 0, 1)->isEqual(NSColor::redColor()));
    EXPECT_FALSE(NSColor::colorWithDeviceRed(1, 0, 0, 1)->isEqual(NSColor::redColor()));
    EXPECT_EQ(NSColor::redColor()->description()->UTF8String(), "NSCalibratedRGBColorSpace 1 0 0 1");
    // Out-of-range components are clamped.
    EXPECT_FLOAT_EQ(NSColor::colorWithCalibratedRed(2, -1, 0.5f, 1)->redComponent(), 1);
    auto mid = NSColor::blackColor()->blendedColorWithFraction(0.5f, NSColor::whiteColor());
    EXPECT_FLOAT_EQ(mid->redComponent(), 0.5f);
    CGFloat comps[4];
    KRColorGetRGBA(NSColor::blueColor()->cgColor(), comps);
    EXPECT_EQ(comps[2], 1);
}

TEST(NSGradientTest, InterpolationAndRectFill) {
    auto g = NSGradient::gradientWithStartingColor(NSColor::blackColor(), NSColor::whiteColor());
    EXPECT_NEAR(g->interpolatedColorAtLocation(0.25f)->redComponent(), 0.25, 1e-6);
    EXPECT_FALSE(NSGradient::gradientWithColors(NSArray::arrayWithObjects(NSColor::redColor()), nullptr));
    Surface s(8, 2);
    g->drawInRect(NSMakeRect(0, 0, 8, 2), 0);  // left to right
    EXPECT_NEAR(s.at(0, 0)[1], 255 * 0.5 / 8, 3);
    EXPECT_NEAR(s.at(7, 1)[1], 255 * 7.5 / 8, 3);
    Surface up(1, 8);
    g->drawInRect(NSMakeRect(0, 0, 1, 8), 90);  // bottom to top: the top row is light
    EXPECT_GT(up.at(0, 0)[1], 200);
    EXPECT_LT(up.at(0, 7)[1], 50);
}

TEST(NSShadowTest, ShadowFallsBelowAFilledRect) {
    Surface s(20, 20);
    NSGraphicsContext::saveGraphicsState();
    auto shadow = NSShadow::shadow();
    shadow->setShadowOffset(NSMakeSize(0, -4));
    shadow->setShadowColor(NSColor::blackColor());
    shadow->set();
    NSColor::whiteColor()->setFill();
    NSBezierPath::fillRect(NSMakeRect(5, 10, 10, 5));  // rows 5..9, shadow rows 9..13
    NSGraphicsContext::restoreGraphicsState();
    EXPECT_EQ(s.at(10, 12), (std::array<int, 4>{255, 0, 0, 0}));
    EXPECT_EQ(s.at(10, 6), (std::array<int, 4>{255, 255, 255, 255}));
    // The shadow ended with the restore.
    NSBezierPath::fillRect(NSMakeRect(0, 0, 2, 2));
    EXPECT_EQ(s.at(3, 19)[0], 0);
}

TEST(NSShadowTest, StrokedPathKeepsItsColourOverItsShadow) {
    // A view's clip away from the picture's corner: y-up 0..14 (rows 6..19).
    Surface s(20, 20);
    NSGraphicsContext::saveGraphicsState();
    NSBezierPath::bezierPathWithRect(NSMakeRect(0, 0, 20, 14))->addClip();
    auto shadow = NSShadow::shadow();
    shadow->setShadowOffset(NSMakeSize(6, 0));
    shadow->setShadowColor(NSColor::blackColor());
    shadow->set();
    NSColor::redColor()->setStroke();
    // 2 points wide at x = 5: columns 4 and 5, rows 2..17; the shadow in columns 10 and 11.
    auto line = NSBezierPath::bezierPath();
    line->setLineWidth(2);
    line->moveToPoint(NSMakePoint(5, 2));
    line->lineToPoint(NSMakePoint(5, 18));
    line->stroke();
    NSGraphicsContext::restoreGraphicsState();
    for (size_t row : {6, 12, 17}) {
        EXPECT_TRUE(s.isRed(4, row)) << row;
        EXPECT_TRUE(s.isRed(5, row)) << row;
        EXPECT_EQ(s.at(10, row), (std::array<int, 4>{255, 0, 0, 0})) << row;
        EXPECT_EQ(s.at(11, row), (std::array<int, 4>{255, 0, 0, 0})) << row;
        EXPECT_EQ(s.at(7, row)[0], 0) << row;
    }
    EXPECT_EQ(s.at(4, 5)[0], 0) << "outside the clip";
    EXPECT_EQ(s.at(4, 19)[0], 0) << "below the line";
}

TEST(NSRectFillTest, CopiesAndFrames) {
    Surface s(4, 4);
    NSColor::redColor()->set();
    NSRectFill(NSMakeRect(0, 0, 4, 4));
    NSColor::clearColor()->set();
    NSRectFill(NSMakeRect(1, 1, 2, 2));  // copy: the middle becomes transparent
    EXPECT_EQ(s.at(1, 1)[0], 0);
    EXPECT_TRUE(s.isRed(0, 0));
    NSColor::blueColor()->set();
    NSFrameRect(NSMakeRect(0, 0, 4, 4));
    EXPECT_EQ(s.at(0, 0)[3], 255);
    EXPECT_EQ(s.at(1, 1)[0], 0);
}

TEST(NSAttributedStringTest, RunsAreSplitMergedAndReplaced) {
    auto s = NSMutableAttributedString::attributedStringWithString("Hello world"_ns);
    auto red = NSColor::redColor();
    s->addAttribute(NSForegroundColorAttributeName, red, NSMakeRange(0, 5));
    NSRange r;
    EXPECT_EQ(s->attributeAtIndex(NSForegroundColorAttributeName, 2, &r), id(red));
    EXPECT_EQ(r.location, 0u);
    EXPECT_EQ(r.length, 5u);
    EXPECT_FALSE(s->attributeAtIndex(NSForegroundColorAttributeName, 6, &r));
    EXPECT_EQ(r.location, 5u);
    EXPECT_EQ(r.length, 6u);
    // The same attributes on the rest merge into one run.
    s->addAttribute(NSForegroundColorAttributeName, red, NSMakeRange(5, 6));
    s->attributesAtIndex(0, &r);
    EXPECT_EQ(r.length, 11u);
    // Replacing characters keeps the attributes of the replaced text.
    s->replaceCharactersInRange(NSMakeRange(6, 5), "there!"_ns);
    EXPECT_EQ(s->string()->UTF8String(), "Hello there!");
    EXPECT_EQ(s->attributeAtIndex(NSForegroundColorAttributeName, 11, nullptr), id(red));
    EXPECT_THROW(s->addAttribute(NSKernAttributeName, NSNumber::numberWithInt(1), NSMakeRange(10, 5)),
                 NSExceptionError);
    auto sub = s->attributedSubstringFromRange(NSMakeRange(6, 5));
    EXPECT_EQ(sub->string()->UTF8String(), "there");
}

TEST(NSAttributedStringTest, MeasuresAndDrawsByContextOrientation) {
    auto font = NSFont::fontWithName("Helvetica"_ns, 10);
    auto attrs = NSDictionary::dictionaryWithObjectsAndKeys(font, NSFontAttributeName, NSColor::blackColor(),
                                                             NSForegroundColorAttributeName);
    NSSize size = KRStringSizeWithAttributes("HHH"_ns, attrs);
    KRTextRun run;
    run.text = "HHH";
    run.fontName = "Helvetica";
    run.fontSize = 10;
    EXPECT_NEAR(size.width, KRMeasureTextWidth(run), 1e-4);
    EXPECT_NEAR(size.height, font->defaultLineHeightForFont(), 1.5);
    EXPECT_FALSE(NSFont::fontWithName("Helvetica"_ns, 0));

    // At a point: in a y-up context the text rises from the point; in a
    // flipped one it hangs below it. Either way the ink is near row 0..size.
    for (bool flipped : {false, true}) {
        Surface s(40, 40, flipped);
        KRStringDrawAtPoint("HHH"_ns, NSMakePoint(0, flipped ? 0 : 40 - size.height), attrs);
        int top = -1, bottom = -1;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                if (s.at(x, y)[0] > 0) {
                    if (top < 0) top = y;
                    bottom = y;
                }
        EXPECT_GE(top, 0) << flipped;
        EXPECT_LT(bottom, int(size.height) + 1) << flipped;
    }
}

TEST(NSGraphicsContextThreadTest, EachThreadHasItsOwnCurrentContext) {
    Surface s(1, 1);
    Ref<NSGraphicsContext> mine = NSGraphicsContext::currentContext();
    Ref<NSGraphicsContext> seen = mine;
    std::thread t([&] { seen = NSGraphicsContext::currentContext(); });
    t.join();
    EXPECT_TRUE(mine);
    EXPECT_FALSE(seen);
}

TEST(NSAffineTransformTest, StepsComeFirstAndAppendOrder) {
    auto t = NSAffineTransform::transform();
    t->translateXBy(10, 0);
    t->rotateByDegrees(90);  // applied before the translation
    NSPoint p = t->transformPoint(NSMakePoint(1, 0));
    EXPECT_NEAR(p.x, 10, 1e-5);
    EXPECT_NEAR(p.y, 1, 1e-5);
    NSSize s = t->transformSize(NSMakeSize(1, 0));  // no translation for sizes
    EXPECT_NEAR(s.width, 0, 1e-5);
    EXPECT_NEAR(s.height, 1, 1e-5);
    auto scale = NSAffineTransform::transform();
    scale->scaleBy(2);
    auto appended = NSAffineTransform::transformWithTransform(t);
    appended->appendTransform(scale);  // t, then the scale
    p = appended->transformPoint(NSMakePoint(1, 0));
    EXPECT_NEAR(p.x, 20, 1e-5);
    EXPECT_NEAR(p.y, 2, 1e-5);
    auto prepended = NSAffineTransform::transformWithTransform(t);
    prepended->prependTransform(scale);  // the scale, then t
    p = prepended->transformPoint(NSMakePoint(1, 0));
    EXPECT_NEAR(p.x, 10, 1e-5);
    EXPECT_NEAR(p.y, 2, 1e-5);
    auto inverse = NSAffineTransform::transformWithTransform(t);
    inverse->invert();
    p = inverse->transformPoint(t->transformPoint(NSMakePoint(3, 4)));
    EXPECT_NEAR(p.x, 3, 1e-4);
    EXPECT_NEAR(p.y, 4, 1e-4);
    NSAffineTransformStruct m = scale->transformStruct();
    EXPECT_EQ(m.m11, 2);
    EXPECT_EQ(m.m22, 2);
    EXPECT_EQ(m.tX, 0);
}

TEST(NSColorTest, ArchivesInTheOldFormAndBack) {
    auto colours = NSArray::arrayWithObjects(NSColor::colorWithCalibratedRed(0.328125f, 0.5f, 1, 1),
                                             NSColor::colorWithDeviceRed(0, 0.25f, 0.75f, 0.5f),
                                             NSColor::colorWithCalibratedWhite(0.5f, 1),
                                             NSColor::colorWithDeviceWhite(0.25f, 0.75f));
    Ref<NSData> data = NSArchiver::archivedDataWithRootObject(colours);
    ASSERT_TRUE(data);
    auto back = kr_cast<NSArray>(NSUnarchiver::unarchiveObjectWithData(data));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->count(), 4u);
    for (NSUInteger i = 0; i < 4; ++i) EXPECT_TRUE(back->objectAtIndex(i)->isEqual(colours->objectAtIndex(i))) << i;
    // Pattern colours do not archive.
    auto pattern = NSColor::colorWithPatternImage(NSImage::imageWithSize(NSMakeSize(1, 1)));
    EXPECT_THROW(NSArchiver::archivedDataWithRootObject(pattern), NSExceptionError);
}

namespace {
// The pixels of one run of text drawn by the text layer itself in a rectangle
// of a fresh w x h surface.
std::vector<uint8_t> drawnByTheTextLayer(const KRTextRun& run, const KRParagraphStyle& style, NSRect rect, size_t w,
                                         size_t h) {
    Surface s(w, h);
    KRTextLayout({run}, style).drawInRect(s.port(), rect, false);
    return s.pixels();
}
}  // namespace

// Strings drawn again after their colour, text or rectangle changed, and
// after many others, draw what the text layer draws of them anew; measuring
// after a narrow drawing gives the whole text's size.
TEST(NSAttributedStringTest, DrawingAgainShowsWhatChanged) {
    auto tail = makeRef<NSMutableParagraphStyle>();
    tail->setLineBreakMode(NSLineBreakByTruncatingTail);
    auto font = NSFont::fontWithName("Helvetica"_ns, 11);
    auto attributesIn = [&](const Ref<NSColor>& colour) {
        return NSDictionary::dictionaryWithObjectsAndKeys(font, NSFontAttributeName, colour,
                                                           NSForegroundColorAttributeName, tail,
                                                           NSParagraphStyleAttributeName);
    };
    KRParagraphStyle truncating;
    truncating.lineBreakMode = KRLineBreakByTruncatingTail;
    auto expected = [&](const std::string& text, const Ref<NSColor>& colour, NSRect rect) {
        return drawnByTheTextLayer(KRTextRunForAttributes(text, attributesIn(colour)), truncating, rect, 140, 30);
    };
    auto drawn = [&](const Ref<NSAttributedString>& text, NSRect rect) {
        Surface s(140, 30);
        text->drawInRect(rect);
        return s.pixels();
    };
    const NSRect wide = NSMakeRect(2, 4, 130, 20), narrow = NSMakeRect(2, 4, 50, 20);
    const std::string words = "Harbour walk at dusk";
    auto text = NSMutableAttributedString::attributedStringWithString(NSSTR(words), attributesIn(NSColor::redColor()));
    EXPECT_EQ(drawn(text, wide), expected(words, NSColor::redColor(), wide));
    EXPECT_EQ(drawn(text, narrow), expected(words, NSColor::redColor(), narrow));
    EXPECT_NE(expected(words, NSColor::redColor(), narrow), expected(words, NSColor::redColor(), wide));
    EXPECT_NEAR(text->size().width, KRMeasureTextWidth(KRTextRunForAttributes(words, attributesIn(NSColor::redColor()))),
                1e-4);
    text->addAttribute(NSForegroundColorAttributeName, NSColor::blueColor(), NSMakeRange(0, text->length()));
    EXPECT_EQ(drawn(text, narrow), expected(words, NSColor::blueColor(), narrow));
    text->replaceCharactersInRange(NSMakeRange(0, 7), "Quay"_ns);
    EXPECT_EQ(drawn(text, wide), expected("Quay walk at dusk", NSColor::blueColor(), wide));
    // Past what is kept of other strings drawn since.
    for (int i = 0; i < 1200; ++i)
        NSAttributedString::attributedStringWithString(NSSTR("Album " + std::to_string(i)), attributesIn(NSColor::redColor()))
            ->size();
    EXPECT_EQ(drawn(text, wide), expected("Quay walk at dusk", NSColor::blueColor(), wide));
}

// A string laid out once draws, again and again and at another width, what
// the one-off string drawing draws in the same rectangle, y-up or flipped.
TEST(KRStringLayoutTest, DrawsAsTheOneOffStringDrawingFrameAfterFrame) {
    auto centred = makeRef<NSMutableParagraphStyle>();
    centred->setAlignment(NSCenterTextAlignment);
    auto attrs = NSDictionary::dictionaryWithObjectsAndKeys(NSFont::fontWithName("Helvetica"_ns, 11), NSFontAttributeName,
                                                             NSColor::whiteColor(), NSForegroundColorAttributeName,
                                                             centred, NSParagraphStyleAttributeName);
    const Ref<NSString> text = "Harbour walk, June"_ns;
    for (bool flipped : {false, true}) {
        KRStringLayout kept(text, attrs);
        for (NSRect r : {NSMakeRect(3, 5, 120, 16), NSMakeRect(3, 5, 120, 16), NSMakeRect(10, 20, 60, 30)}) {
            Surface once(140, 60, flipped), again(140, 60, flipped);
            NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithGraphicsPort(once.port(), flipped));
            KRStringDrawInRect(text, r, attrs);
            NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithGraphicsPort(again.port(), flipped));
            kept.drawInRect(r);
            EXPECT_EQ(once.pixels(), again.pixels()) << flipped << " at width " << r.size.width;
            EXPECT_NE(std::count(once.pixels().begin(), once.pixels().end(), 0), long(once.pixels().size()))
                << "some ink";
        }
    }
    KRStringLayout empty(nullptr, attrs);
    Surface blank(20, 20);
    empty.drawInRect(NSMakeRect(0, 0, 20, 20));
    EXPECT_EQ(std::count(blank.pixels().begin(), blank.pixels().end(), 0), long(blank.pixels().size()));
}

// Font smoothing is the drawing's own: text drawn without it has no grey
// edge (every alpha 0 or 255), text drawn with it after that has its
// smooth edges again, the same as before, and a layout drawn smooth
// between two unsmoothed drawings of another changes neither of them.
TEST(KRStringLayoutTest, EachDrawingHasTheFontSmoothingItsContextAsks) {
    auto attrs = NSDictionary::dictionaryWithObjectsAndKeys(NSFont::fontWithName("Helvetica"_ns, 13), NSFontAttributeName,
                                                            NSColor::whiteColor(), NSForegroundColorAttributeName);
    KRStringLayout title("Lakeside, August"_ns, attrs), date("Aug 3 - Aug 9, 2007"_ns, attrs);
    const NSRect r = NSMakeRect(2, 2, 150, 18);
    const auto draw = [&](KRStringLayout &text, bool smooth) {
        auto surface = std::make_unique<Surface>(160, 24);
        CGContextSetShouldSmoothFonts(surface->port(), smooth);
        text.drawInRect(r);
        return surface->pixels();
    };
    const auto greyEdges = [](const std::vector<uint8_t> &px) {
        long n = 0;
        for (size_t i = 3; i < px.size(); i += 4) n += px[i] != 0 && px[i] != 255;
        return n;
    };
    const std::vector<uint8_t> smooth = draw(title, true), dateSmooth = draw(date, true);
    EXPECT_GT(greyEdges(smooth), 0);
    const std::vector<uint8_t> sharp = draw(title, false);
    EXPECT_EQ(greyEdges(sharp), 0);
    EXPECT_NE(std::count(sharp.begin() + 3, sharp.end(), 255), 0) << "some ink";
    EXPECT_EQ(draw(date, true), dateSmooth) << "another layout after an unsmoothed drawing";
    EXPECT_EQ(draw(title, false), sharp);
    EXPECT_EQ(draw(title, true), smooth);
    EXPECT_EQ(draw(title, false), sharp);
}

TEST(KRStringLayoutTest, MatchesTheSameCharactersInTheSameAttributes) {
    auto attrs = NSDictionary::dictionaryWithObjectsAndKeys(NSFont::fontWithName("Helvetica"_ns, 11), NSFontAttributeName);
    auto equal = NSDictionary::dictionaryWithObjectsAndKeys(NSFont::fontWithName("Helvetica"_ns, 11), NSFontAttributeName);
    auto other = NSDictionary::dictionaryWithObjectsAndKeys(NSFont::fontWithName("Helvetica"_ns, 12), NSFontAttributeName);
    auto mutableText = NSMutableString::stringWithString("Oslo"_ns);
    KRStringLayout kept(mutableText, attrs);
    mutableText->appendString(" fjord"_ns);  // the layout keeps its own copy
    const struct {
        Ref<NSString> text;
        Ref<NSDictionary> attributes;
        bool matches;
    } cases[] = {{"Oslo"_ns, attrs, true},         {"Oslo"_ns, equal, true},  {"Oslo"_ns, other, false},
                 {"Oslo fjord"_ns, attrs, false}, {"oslo"_ns, attrs, false}, {nullptr, attrs, false}};
    for (const auto& c : cases)
        EXPECT_EQ(kept.matches(c.text, c.attributes), c.matches) << (c.text ? c.text->UTF8String() : "(none)");
    EXPECT_EQ(std::string(kept.string()->UTF8String()), "Oslo");
    KRStringLayout none(nullptr, attrs);
    EXPECT_TRUE(none.matches(nullptr, attrs));
    EXPECT_TRUE(none.matches(""_ns, attrs));
}
