// Drawing helpers: the gradient and colour fills read back as pixels (values
// worked out by hand), the current-context guard, images through files, the
// bundle and JPEG export (sizes read back by an independent JPEG marker
// parser in Python), image compositing and engraved text.
#include "Utils/DrawingHelpers.h"
#include "Utils/StringExtensions.h"
#include "UtilsTestSupport.h"

#include "platform/Foundation/NSURL.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSFont.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct RGBA {
    double r, g, b, a;
};

// An RGBA canvas (bytes r, g, b, a) in the generic RGB space, so that fills in
// that space land unconverted.
class Canvas {
public:
    Canvas(size_t w, size_t h) : mW(w), mH(h), mPixels(w * h * 4, 0) {
        CGColorSpaceRef space = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
        mContext = CGBitmapContextCreate(mPixels.data(), w, h, 8, w * 4, space,
                                         kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder32Big);
        CGColorSpaceRelease(space);
    }
    ~Canvas() { CGContextRelease(mContext); }
    CGContextRef get() const { return mContext; }
    // x from the left, row from the top of memory (row 0 is the top edge).
    RGBA at(size_t x, size_t row) const {
        const uint8_t *p = &mPixels[(row * mW + x) * 4];
        return {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, p[3] / 255.0};
    }
    size_t height() const { return mH; }

private:
    size_t mW, mH;
    std::vector<uint8_t> mPixels;
    CGContextRef mContext = nullptr;
};

void expectNear(const RGBA &got, const RGBA &want, double tolerance, const std::string &what) {
    EXPECT_NEAR(got.r, want.r, tolerance) << what << " red";
    EXPECT_NEAR(got.g, want.g, tolerance) << what << " green";
    EXPECT_NEAR(got.b, want.b, tolerance) << what << " blue";
    EXPECT_NEAR(got.a, want.a, tolerance) << what << " alpha";
}

Ref<NSColor> rgb(double r, double g, double b, double a = 1) { return NSColor::colorWithCalibratedRed(r, g, b, a); }

TEST(DrawingHelpers, GradientRunsFromTheBottomColourToTheTopColour) {
    Canvas canvas(4, 100);
    FillAxialGradient(NSMakeRect(0, 0, 4, 100), rgb(1, 0, 0), rgb(0, 0, 1), canvas.get());
    // Memory row k has its centre at y = 100 - k - 0.5: the colour is red
    // plus (blue - red) * y / 100.
    for (size_t row : {0u, 25u, 50u, 99u}) {
        const double t = (100 - row - 0.5) / 100;
        expectNear(canvas.at(1, row), {1 - t, 0, t, 1}, 0.02, "row " + std::to_string(row));
    }
}

TEST(DrawingHelpers, GradientOfEqualColoursIsOpaqueAndStaysInItsRect) {
    struct Case {
        const char *what;
        Ref<NSColor> color;
        RGBA expected;
    } cases[] = {
        {"opaque", rgb(0.2, 0.4, 0.6), {0.2, 0.4, 0.6, 1}},
        {"alpha of the colours ignored", rgb(0.2, 0.4, 0.6, 0.3), {0.2, 0.4, 0.6, 1}},
        {"grey", NSColor::colorWithCalibratedWhite(0.5, 1), {0.5, 0.5, 0.5, 1}},
    };
    for (const Case &c : cases) {
        Canvas canvas(10, 14);
        FillAxialGradient(NSMakeRect(2, 2, 6, 10), c.color, c.color, canvas.get());
        for (size_t row = 2; row < 12; ++row) expectNear(canvas.at(5, row), c.expected, 0.01, c.what);
        expectNear(canvas.at(1, 5), {0, 0, 0, 0}, 0, std::string(c.what) + ": left of the rect");
        expectNear(canvas.at(5, 0), {0, 0, 0, 0}, 0, std::string(c.what) + ": above the rect");
        expectNear(canvas.at(5, 13), {0, 0, 0, 0}, 0, std::string(c.what) + ": below the rect");
    }
}

TEST(DrawingHelpers, FillAndStrokeColoursByComponents) {
    Canvas canvas(8, 8);
    CGContextSetFillRGBA(canvas.get(), 0, 1, 0, 1);
    CGContextFillRect(canvas.get(), CGRectMake(0, 0, 4, 8));
    CGContextSetStrokeRGBA(canvas.get(), 0, 0, 1, 1);
    CGContextSetLineWidth(canvas.get(), 2);
    CGContextStrokeRect(canvas.get(), CGRectMake(5, 1, 2, 6));
    expectNear(canvas.at(1, 4), {0, 1, 0, 1}, 0.01, "filled");
    expectNear(canvas.at(5, 4), {0, 0, 1, 1}, 0.01, "stroked edge");
}

TEST(DrawingHelpers, GuardMakesTheContextCurrentForItsScope) {
    Canvas outer(4, 4), inner(4, 4);
    auto former = NSGraphicsContext::graphicsContextWithGraphicsPort(outer.get(), false);
    NSGraphicsContext::setCurrentContext(former);
    {
        GraphicsContextGuard guard(inner.get());
        ASSERT_TRUE(NSGraphicsContext::currentContext());
        EXPECT_EQ(NSGraphicsContext::currentContext()->graphicsPort(), inner.get());
        EXPECT_FALSE(NSGraphicsContext::currentContext()->isFlipped());
        CGContextTranslateCTM(inner.get(), 5, 7);
    }
    EXPECT_EQ(NSGraphicsContext::currentContext().get(), former.get());
    CGAffineTransform ctm = CGContextGetCTM(inner.get());
    EXPECT_EQ(ctm.tx, 0);  // the state saved by the guard is back
    EXPECT_EQ(ctm.ty, 0);

    auto wrapped = GraphicsContextWithCoreGraphicsContext(inner.get());
    ASSERT_TRUE(wrapped);
    EXPECT_EQ(wrapped->graphicsPort(), inner.get());
    EXPECT_FALSE(wrapped->isFlipped());
    EXPECT_FALSE(GraphicsContextWithCoreGraphicsContext(nullptr));

    NSGraphicsContext::setCurrentContext(nullptr);
    { GraphicsContextGuard guard(inner.get()); }
    EXPECT_FALSE(NSGraphicsContext::currentContext()) << "no context of the guard is left current";
}

// ---- Images through files --------------------------------------------------------------

// Python walks the JPEG's markers (m, segment at d[i:]) and runs `found`
// on the first segment for which `test` holds.
std::string readJPEGMarker(const Ref<NSString> &path, const std::string &test, const std::string &found) {
    std::string command =
        "python3 -c \"import struct,sys\n"
        "d=open(sys.argv[1],'rb').read(); i=2\n"
        "while i+4<=len(d):\n"
        "  m=d[i+1]; n=struct.unpack('>H',d[i+2:i+4])[0]\n"
        "  if " + test + ":\n"
        "    " + found + "; break\n"
        "  i+=2+n\" '" +
        std::string(path->UTF8String()) + "'";
    return kr_test::commandOutput(command);
}

// Width and height from the start-of-frame marker.
std::string jpegSize(const Ref<NSString> &path) {
    return readJPEGMarker(path, "m in (0xC0,0xC1,0xC2)",
                          "h,w=struct.unpack('>HH',d[i+5:i+9]); print('%dx%d'%(w,h))");
}

// The first luminance quantizer of the first quantization table: 8 for the
// standard table scaled to quality 75 ((16 x 50 + 50) / 100).
std::string firstQuantizer(const Ref<NSString> &path) { return readJPEGMarker(path, "m==0xDB", "print(d[i+5])"); }

// The mean red, green and blue of the file's pixels as djpeg decodes them.
std::string djpegMeanColour(const Ref<NSString> &path) {
    return kr_test::commandOutput("djpeg -pnm '" + std::string(path->UTF8String()) +
                                  "' | python3 -c \"import sys\n"
                                  "d=sys.stdin.buffer.read(); parts=d.split(b'\\n',3); px=parts[3]\n"
                                  "n=len(px)//3\n"
                                  "print(parts[1].decode(), *[round(sum(px[c::3])/n) for c in range(3)])\"");
}

CGImageRef solidImage(size_t w, size_t h, double r, double g, double b) {
    Canvas canvas(w, h);
    CGContextSetFillRGBA(canvas.get(), r, g, b, 1);
    CGContextFillRect(canvas.get(), CGRectMake(0, 0, w, h));
    return CGBitmapContextCreateImage(canvas.get());
}

TEST(DrawingHelpers, JPEGExportReadsBack) {
    kr_test::ScratchFolder folder;
    CGImageRef image = solidImage(24, 16, 0.8, 0.2, 0.2);
    auto path = folder / "out.jpg";
    ASSERT_TRUE(NSFileManager::defaultManager()->createFileAtPath(path, NSData::dataWithBytes("old", 3), nullptr));
    ASSERT_TRUE(ExportCGImageAsJPEG(image, path));
    EXPECT_EQ(jpegSize(path), "24x16");
    EXPECT_EQ(firstQuantizer(path), "8") << "quality 768 of 1024";
    // 0.8 and 0.2 of 255 are 204 and 51; a flat colour survives JPEG within a step or two.
    const std::string decoded = djpegMeanColour(path);
    int w = 0, h = 0, r = 0, g = 0, b = 0;
    ASSERT_EQ(std::sscanf(decoded.c_str(), "%d %d %d %d %d", &w, &h, &r, &g, &b), 5) << decoded;
    EXPECT_EQ(w, 24);
    EXPECT_EQ(h, 16);
    EXPECT_NEAR(r, 204, 3);
    EXPECT_NEAR(g, 51, 3);
    EXPECT_NEAR(b, 51, 3);
    CGImageRef read = CreateCGImageFromFile(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(CGImageGetWidth(read), 24u);
    EXPECT_EQ(CGImageGetHeight(read), 16u);
    EXPECT_EQ(CGImageGetBitsPerComponent(read), 8u);
    CGImageRelease(read);

    // A failed export leaves what was there.
    EXPECT_FALSE(ExportCGImageAsJPEG(nullptr, path));
    EXPECT_FALSE(ExportCGImageAsJPEG(image, folder / "missing/out.jpg"));
    EXPECT_EQ(jpegSize(path), "24x16");
    EXPECT_FALSE(CreateCGImageFromFile(folder / "missing.jpg"));
    EXPECT_FALSE(CreateCGImageFromFile(nullptr));
    ASSERT_TRUE(NSFileManager::defaultManager()->createFileAtPath(folder / "junk.jpg", NSData::dataWithBytes("xx", 2),
                                                                  nullptr));
    EXPECT_FALSE(CreateCGImageFromFile(folder / "junk.jpg"));
    CGImageRelease(image);
}

TEST(DrawingHelpers, DesktopExportAndBundleImages) {
    kr_test::ScratchFolder home;
    CGImageRef image = solidImage(5, 3, 0, 0, 1);
    {
        kr_test::ScopedEnvironment homeHere("HOME", home.str());
        ASSERT_TRUE(NSFileManager::defaultManager()->createDirectoryAtPath(home / "Desktop", true, nullptr));
        EXPECT_TRUE(ExportCGImageToDesktop(image, "frame.jpg"_ns));
    }
    EXPECT_EQ(jpegSize(home / "Desktop/frame.jpg"), "5x3");

    ASSERT_TRUE(KRImageWritePNGFile(image, (home / "dot.png")->UTF8String().c_str()));
    NSBundle::setMainResourcesPath(home.path());
    CGImageRef fromBundle = CreateCGImageFromBundleResource("dot.png"_ns);
    EXPECT_FALSE(CreateCGImageFromBundleResource("none.png"_ns));
    NSBundle::setMainResourcesPath(nullptr);
    ASSERT_TRUE(fromBundle);
    EXPECT_EQ(CGImageGetWidth(fromBundle), 5u);
    CGImageRelease(fromBundle);
    CGImageRelease(image);
}

TEST(DrawingHelpers, ImagesCompositeIntoARect) {
    CGImageRef red = solidImage(4, 4, 1, 0, 0);
    auto image = NSImage::imageWithCGImage(red, NSMakeSize(4, 4));
    CGImageRelease(red);
    NSRect bounds = rect(image);
    EXPECT_EQ(bounds.origin.x, 0);
    EXPECT_EQ(bounds.size.width, 4);
    EXPECT_EQ(bounds.size.height, 4);

    Canvas canvas(8, 8);
    GraphicsContextGuard guard(canvas.get());
    compositeToRect(image, NSMakeRect(0, 0, 4, 4), NSCompositeSourceOver);
    compositeToRect(image, NSMakeRect(4, 4, 4, 4), NSCompositeSourceOver, 0.5);
    expectNear(canvas.at(1, 6), {1, 0, 0, 1}, 0.01, "full opacity, bottom left");
    expectNear(canvas.at(6, 1), {0.5, 0, 0, 0.5}, 0.01, "half opacity, top right (premultiplied)");
    expectNear(canvas.at(6, 6), {0, 0, 0, 0}, 0, "untouched");
}

// ---- Engraved text ---------------------------------------------------------------------

TEST(DrawingHelpers, DoubledTextOrigin) {
    struct Case {
        bool centered, flipped;
        NSPoint expected;
    } cases[] = {
        // rect {10, 20, 100, 30}, text 40 wide, descender -3
        {false, false, {10, 23}},  // y - descender
        {true, false, {40, 23}},   // 10 + (100 - 40) / 2
        {false, true, {10, 47}},   // y + height + descender
        {true, true, {40, 47}},
    };
    for (const Case &c : cases) {
        NSPoint at = doubledTextOrigin(NSMakeRect(10, 20, 100, 30), 40, -3, c.centered, c.flipped);
        EXPECT_EQ(at.x, c.expected.x) << c.centered << c.flipped;
        EXPECT_EQ(at.y, c.expected.y) << c.centered << c.flipped;
    }
}

// The lowest memory row (nearest the bottom edge) holding a pixel mostly of
// the channel.
int lowestRowOf(const Canvas &canvas, size_t width, int channel) {
    for (int row = int(canvas.height()) - 1; row >= 0; --row)
        for (size_t x = 0; x < width; ++x) {
            RGBA p = canvas.at(x, size_t(row));
            double v[3] = {p.r, p.g, p.b};
            if (v[channel] > 0.5 && p.a > 0.5) return row;
        }
    return -1;
}

TEST(DrawingHelpers, DoubledTextShowsTheBottomColourOnePointBelow) {
    Canvas canvas(80, 30);
    {
        GraphicsContextGuard guard(canvas.get());
        drawDoubledInRect("HH"_ns, NSMakeRect(0, 5, 80, 20), rgb(1, 0, 0), rgb(0, 0, 1),
                          NSFont::systemFontOfSize(16), true, false);
    }
    const int red = lowestRowOf(canvas, 80, 0), blue = lowestRowOf(canvas, 80, 2);
    ASSERT_GE(red, 0) << "top colour drawn";
    ASSERT_GE(blue, 0) << "bottom colour shows below it";
    EXPECT_EQ(blue, red + 1) << "the bottom copy lies one row lower";
    drawDoubledInRect(nullptr, NSMakeRect(0, 0, 1, 1), nullptr, nullptr, nullptr, false, false);
}

TEST(DrawingHelpers, TextWithFontColourAndAlignment) {
    auto font = NSFont::systemFontOfSize(15);
    auto text = attributedString("t"_ns, font, NSColor::redColor(), NSCenterTextAlignment);
    ASSERT_TRUE(text);
    auto attributes = text->attributesAtIndex(0, nullptr);
    EXPECT_TRUE(kr_cast<NSFont>(attributes->objectForKey(id(NSFontAttributeName)))->isEqual(font));
    EXPECT_TRUE(kr_cast<NSColor>(attributes->objectForKey(id(NSForegroundColorAttributeName)))
                    ->isEqual(NSColor::redColor()));
    auto style = kr_cast<NSParagraphStyle>(attributes->objectForKey(id(NSParagraphStyleAttributeName)));
    ASSERT_TRUE(style);
    EXPECT_EQ(style->alignment(), NSCenterTextAlignment);
    EXPECT_EQ(style->lineBreakMode(), NSParagraphStyle::defaultParagraphStyle()->lineBreakMode());
    EXPECT_EQ(NSParagraphStyle::defaultParagraphStyle()->alignment(), NSNaturalTextAlignment) << "the default stays";
}

TEST(DrawingHelpers, LinkText) {
    auto url = NSURL::URLWithString("http://h.example/"_ns);
    auto link = attributedStringForURL("site"_ns, url);
    ASSERT_TRUE(link);
    NSRange range;
    auto attributes = link->attributesAtIndex(0, &range);
    EXPECT_EQ(range.length, 4u);
    auto font = kr_cast<NSFont>(attributes->objectForKey(id(NSFontAttributeName)));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->pointSize(), 11);
    EXPECT_TRUE(kr_cast<NSColor>(attributes->objectForKey(id(NSForegroundColorAttributeName)))
                    ->isEqual(NSColor::blueColor()));
    EXPECT_EQ(kr_cast<NSNumber>(attributes->objectForKey(id(NSUnderlineStyleAttributeName)))->intValue(), 1);
    EXPECT_TRUE(kr_cast<NSURL>(attributes->objectForKey(id(NSLinkAttributeName)))->isEqual(url));
    EXPECT_TRUE(attributes->objectForKey(id(NSCursorAttributeName)));
    EXPECT_FALSE(attributedStringForURL(nullptr, url));
}

}  // namespace
