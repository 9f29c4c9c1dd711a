// The base of the print-product generators: the factory, the colour and
// quality rules, the sharpening settings, the size rules, the page bitmaps
// with their fingerprint, the PDF writer's sheets and its failures.
#include "tests/Print/GeneratorTestSupport.h"
#include "tests/fixtures/PdfReader.h"

#include "images/KRColorProfiles.h"
#include "images/KRJPEGCodec.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/KRWindowServer.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSPropertyList.h"
#include "Print/BookSharpeningAttributes.h"
#include "Print/KRHardcoverBookGenerator.h"
#include "Print/KRProductGenerators.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <iterator>
#include <functional>

using namespace generator_test;

namespace {

// ---------------------------------------------------------------- factory

TEST(KRBookGeneratorFactory, EachProductTypeGetsItsGeneratorHoldingTheProject) {
    struct Case {
        const char *type;
        const char *generator;  // nullptr: none
    } cases[] = {
        {"SimpleSheet", "KRPhotoPrintGenerator"},
        {"Slideshow", nullptr},
        {"DeskCalendar", nullptr},
        {"FoldedGreetingCard", "KRFoldedGreetingCardGenerator"},
        {"FoldedNoteCard", nullptr},
        {"HardcoverBook", "KRHardcoverBookGenerator"},
        {"LargeSoftcoverBook", "KRLargeBookGenerator"},
        {"MediumSoftcoverBook", "KRMediumBookGenerator"},
        {"PhotoGreetingCard", nullptr},
        {"Postcard", "KRPostcardGenerator"},
        {"SmallSoftcoverBook", "KRSmallBookGenerator"},
        {"WallCalendar", "KRWallCalendarGenerator"},
        {"LargeWireBoundBook", nullptr},
        {"MediumWireBoundBook", nullptr},
        {"ExtraLargeHardcoverBook", "KRJumboHardcoverBookGenerator"},
        {"hardcoverbook", nullptr},
        {"HardcoverBook ", nullptr},
        {"", nullptr},
    };
    Ref<KRBook> book = KRBook::init();
    for (const Case &c : cases) {
        Ref<KRBookGenerator> generator =
            KRBookGenerator::generatorForProductType(NSString::stringWithUTF8String(c.type), book.get());
        if (!c.generator) {
            EXPECT_FALSE(generator) << c.type;
            continue;
        }
        ASSERT_TRUE(generator) << c.type;
        EXPECT_STREQ(generator->className()->UTF8String().c_str(), c.generator) << c.type;
        EXPECT_EQ(generator->book(), book.get()) << c.type;
        EXPECT_FALSE(generator->forLocalPrint());
        EXPECT_FALSE(generator->fingerprintingDisabled());
    }
    EXPECT_FALSE(KRBookGenerator::generatorForProductType(nullptr, book.get()));
}

// ---------------------------------------------------------------- colour and quality

TEST(KRBookGeneratorOutput, ColourProfileFollowsTheDefaultExceptForCutSheets) {
    struct Case {
        int code;
        const char *profile;  // nullptr: unset
        CGColorSpaceRef expected;
    } cases[] = {
        {7, nullptr, KRColorProfiles::cameraRGBColorSpace()},
        {7, "WideGamut", KRColorProfiles::wideGamutColorSpace()},
        {7, "CameraRGB", KRColorProfiles::cameraRGBColorSpace()},
        {7, "sRGB", KRColorProfiles::srgbColorSpace()},
        {7, "AdobeRGB", KRColorProfiles::adobe1988GamutColorSpace()},
        {7, "ProPhoto", KRColorProfiles::cameraRGBColorSpace()},
        {12, "sRGB", KRColorProfiles::srgbColorSpace()},
        {1, nullptr, KRColorProfiles::srgbColorSpace()},
        {1, "AdobeRGB", KRColorProfiles::srgbColorSpace()},
    };
    for (const Case &c : cases) {
        DefaultString setting("BookColorProfile", c.profile);
        Ref<KRBook> book = KRBook::init();
        book->setProductTypeCode(c.code);
        EXPECT_EQ(KRBookGenerator::colorProfileForBook(book.get()), c.expected)
            << c.code << " " << (c.profile ? c.profile : "(unset)");
    }
}

TEST(KRBookGeneratorOutput, CompressionQualityByProductAndDefault) {
    struct Case {
        int code;
        const char *mode;
        unsigned expected;
    } cases[] = {
        {7, nullptr, 512}, {7, "Normal", 512}, {7, "High", 768}, {7, "Max", 1023}, {7, "max", 512},
        {6, "High", 768},  {12, nullptr, 512}, {11, nullptr, 1023}, {11, "High", 1023},
        {4, nullptr, 1023}, {10, "Normal", 1023}, {1, nullptr, 1023},
    };
    for (const Case &c : cases) {
        DefaultString setting("BookImageQualityMode", c.mode);
        Ref<KRBook> book = KRBook::init();
        book->setProductTypeCode(c.code);
        EXPECT_EQ(KRBookGenerator::compressionQualityForBook(book.get()), c.expected)
            << c.code << " " << (c.mode ? c.mode : "(unset)");
    }
}

// ---------------------------------------------------------------- sharpening settings

Ref<BookSharpeningAttributes> settingsFromXML(const std::string &body) {
    const std::string text = xmlPlist(body);
    Ref<NSData> data = NSData::dataWithBytes(text.data(), text.size());
    return BookSharpeningAttributes::initWithPropertyList(
        NSPropertyListSerialization::propertyListFromData(data, NSPropertyListImmutable));
}

const char *const kSettingsList =
    "<key>Version</key><integer>7</integer>\n"
    "<key>Settings</key><array>\n"
    " <dict><key>Product</key><string>HardcoverBook</string>\n"
    "  <key>Inside</key><dict><key>Falloff</key><real>0.5</real><key>Sharpness</key><real>0.8</real>"
    "<key>EdgeScale</key><real>1.5</real></dict>\n"
    "  <key>Outside</key><dict><key>EdgeScale</key><real>0</real></dict>\n"
    "  <key>Extra</key><string>ignored</string></dict>\n"
    " <dict><key>Inside</key><dict><key>EdgeScale</key><real>9</real></dict></dict>\n"
    " <dict><key>Product</key><string>LargeSoftcoverBook</string>\n"
    "  <key>Inside</key><dict><key>EdgeScale</key><real>2</real></dict></dict>\n"
    " <dict><key>Product</key><string>LargeSoftcoverBook</string>\n"
    "  <key>Outside</key><dict><key>EdgeScale</key><real>3</real></dict></dict>\n"
    "</array>\n";

TEST(BookSharpeningAttributes, ReadsVersionAndEntriesByProduct) {
    Ref<BookSharpeningAttributes> settings = settingsFromXML(kSettingsList);
    EXPECT_EQ(settings->version(), 7);
    struct Case {
        const char *product;
        bool inside;
        const char *key;  // F, S or E
        double expected;  // NAN: none
    } cases[] = {
        {"HardcoverBook", true, "F", 0.5},
        {"HardcoverBook", true, "S", 0.8},
        {"HardcoverBook", true, "E", 1.5},
        {"HardcoverBook", false, "E", 0},
        {"HardcoverBook", false, "F", NAN},
        // The later entry of a product replaces the earlier one whole.
        {"LargeSoftcoverBook", true, "E", NAN},
        {"LargeSoftcoverBook", false, "E", 3},
        {"SmallSoftcoverBook", true, "E", NAN},
    };
    for (const Case &c : cases) {
        const Ref<NSString> product = NSString::stringWithUTF8String(c.product);
        Ref<NSNumber> value = c.key[0] == 'F'   ? settings->falloffForProduct(product, c.inside)
                              : c.key[0] == 'S' ? settings->sharpnessForProduct(product, c.inside)
                                                : settings->edgeScaleForProduct(product, c.inside);
        if (std::isnan(c.expected)) {
            EXPECT_FALSE(value) << c.product << c.inside << c.key;
        } else {
            ASSERT_TRUE(value) << c.product << c.inside << c.key;
            EXPECT_DOUBLE_EQ(value->doubleValue(), c.expected) << c.product << c.inside << c.key;
        }
    }
    // Only the two sides are kept of an entry.
    Ref<NSDictionary> hardcover = settings->attributesForProduct("HardcoverBook"_ns);
    ASSERT_TRUE(hardcover);
    EXPECT_EQ(hardcover->count(), 2u);
    EXPECT_FALSE(hardcover->objectForKey("Extra"_ns));
    EXPECT_FALSE(settings->attributesForProduct(nullptr));
}

TEST(BookSharpeningAttributes, AnUnreadableListHasNoProductsAndVersionZero) {
    for (const std::string &body : {std::string(), std::string("<key>Settings</key><string>x</string>\n")}) {
        Ref<BookSharpeningAttributes> settings = settingsFromXML(body);
        EXPECT_EQ(settings->version(), 0);
        EXPECT_FALSE(settings->attributesForProduct("HardcoverBook"_ns));
    }
    Ref<BookSharpeningAttributes> none = BookSharpeningAttributes::initWithPropertyList(id());
    EXPECT_EQ(none->version(), 0);
    // Only https addresses are asked; others are not read at all.
    for (const char *address : {"http://127.0.0.1:9/x.plist", "file:///etc/hostname", "not a url"}) {
        Ref<BookSharpeningAttributes> fetched = BookSharpeningAttributes::initWithURL(NSString::stringWithUTF8String(address));
        EXPECT_EQ(fetched->version(), 0) << address;
    }
    EXPECT_EQ(BookSharpeningAttributes::initWithURL(nullptr)->version(), 0);
}

// A configuration host that takes the connection and then says nothing (a
// listening socket nobody accepts from: the system completes the TCP
// handshake) is given up after the list's 10 s to connect, the TLS handshake
// being part of connecting; the client's own bound is 30 s.
TEST(BookSharpeningAttributes, AHostThatNeverAnswersIsGivenUpWithinTheConnectBound) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
    const std::string url = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/sharpening.plist";
    const auto start = std::chrono::steady_clock::now();
    Ref<BookSharpeningAttributes> settings = BookSharpeningAttributes::initWithURL(NSString::stringWithUTF8String(url));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::close(listener);
    EXPECT_EQ(settings->version(), 0);
    EXPECT_FALSE(settings->attributesForProduct("HardcoverBook"_ns));
    EXPECT_GE(seconds, 9.0);
    EXPECT_LT(seconds, 20.0);
}

TEST(KRBookGeneratorSharpening, OnlyASideWithAPositiveEdgeScaleIsSharpened) {
    Scratch scratch;
    Ref<KRBook> book = makeProject(scratch, {"HardcoverBook", 6, 8});
    Ref<KRBookGenerator> generator = KRBookGenerator::generatorForProductType("HardcoverBook"_ns, book.get());
    generator->setSharpeningAttributes(settingsFromXML(kSettingsList));
    // Inside pages: EdgeScale 1.5; covers: EdgeScale 0.
    EXPECT_FALSE(generator->shouldSharpenImageForPage(book->pageAtIndex(0)));
    EXPECT_TRUE(generator->shouldSharpenImageForPage(book->pageAtIndex(3)));
    EXPECT_FALSE(generator->shouldSharpenImageForPage(book->lastPage()));

    Ref<KRBook> small = makeProject(scratch, {"SmallSoftcoverBook", 11, 6});
    Ref<KRBookGenerator> other = KRBookGenerator::generatorForProductType("SmallSoftcoverBook"_ns, small.get());
    other->setSharpeningAttributes(settingsFromXML(kSettingsList));
    EXPECT_FALSE(other->shouldSharpenImageForPage(small->pageAtIndex(2)));
}

TEST(KRBookGeneratorSharpening, SharpeningSteepensAnEdgeAndLeavesFlatAreas) {
    Scratch scratch;
    Ref<KRBook> book = makeProject(scratch, {"LargeSoftcoverBook", 7, 4});
    Ref<KRBookGenerator> generator = KRBookGenerator::generatorForProductType("LargeSoftcoverBook"_ns, book.get());
    generator->setSharpeningAttributes(settingsFromXML(
        "<key>Version</key><integer>1</integer><key>Settings</key><array><dict>"
        "<key>Product</key><string>LargeSoftcoverBook</string><key>Inside</key><dict>"
        "<key>EdgeScale</key><real>4</real><key>Sharpness</key><real>1</real><key>Falloff</key><real>0.5</real>"
        "</dict></dict></array>\n"));
    KRPage *inside = book->pageAtIndex(1);
    ASSERT_TRUE(generator->shouldSharpenImageForPage(inside));
    KRPageBitmap bitmap(72, {40, 8}, KRColorProfiles::srgbColorSpace());
    ASSERT_TRUE(bitmap.context());
    // Grey 64 on the left half, 192 on the right.
    CGContextSetRGBFillColor(bitmap.context(), 64 / 255.0, 64 / 255.0, 64 / 255.0, 1);
    CGContextFillRect(bitmap.context(), {{0, 0}, {20, 8}});
    CGContextSetRGBFillColor(bitmap.context(), 192 / 255.0, 192 / 255.0, 192 / 255.0, 1);
    CGContextFillRect(bitmap.context(), {{20, 0}, {20, 8}});
    const std::vector<uint8_t> before(bitmap.pixels(), bitmap.pixels() + bitmap.totalBytes());
    ASSERT_TRUE(generator->sharpenBitmap(bitmap.pixels(), bitmap.context(), bitmap.colorSpace(), bitmap.totalBytes(),
                                         bitmap.bytesPerRow(), bitmap.width(), bitmap.height(), inside));
    // The darkest and brightest channel value of a pixel column in row 4.
    auto level = [&](const uint8_t *pixels, size_t x) {
        const uint8_t *p = pixels + 4 * bitmap.width() * 4 + x * 4;
        return std::max({p[1], p[2], p[3]});  // A, R, G, B in memory
    };
    EXPECT_LT(level(bitmap.pixels(), 19), level(before.data(), 19));
    EXPECT_GT(level(bitmap.pixels(), 20), level(before.data(), 20));
    EXPECT_NEAR(level(bitmap.pixels(), 2), level(before.data(), 2), 2);
    EXPECT_NEAR(level(bitmap.pixels(), 37), level(before.data(), 37), 2);
}

// ---------------------------------------------------------------- size rules

TEST(KRBookGeneratorSizes, BaseRules) {
    Scratch scratch;
    Ref<KRBook> book = makeProject(scratch, {"Slideshow", 2, 3, {396, 306}});
    auto generator = makeRef<KRBookGenerator>();
    generator->setBook(book.get());
    EXPECT_FLOAT_EQ(generator->documentBleedAllowance(), 4.5f);
    const NSSize plain = generator->targetSizeForPage(book->firstPage(), false, true);
    const NSSize bled = generator->targetSizeForPage(nullptr, true, false);
    EXPECT_EQ(plain.width, 792);
    EXPECT_EQ(plain.height, 612);
    EXPECT_EQ(bled.width, 801);
    EXPECT_EQ(bled.height, 621);
    EXPECT_EQ(generator->documentSheetSize(true).width, 801);
    EXPECT_EQ(generator->documentCoverSheetSize(false).height, 612);
    // 792 printed for a page designed 396 wide.
    EXPECT_FLOAT_EQ(generator->documentScale(), 2.0f);
    EXPECT_EQ(generator->documentSheetCount(), 3);
    EXPECT_FALSE(generator->requiresCoverSheet());
    const NSRect r = generator->drawingRectForPage(book->firstPage(), {100, 50}, true);
    EXPECT_EQ(r.origin.x, 0);
    EXPECT_EQ(r.size.width, 100);
    EXPECT_EQ(r.size.height, 50);
}

TEST(KRBookGeneratorSizes, SheetCountOfBooksAndOtherProducts) {
    Scratch scratch;
    struct Case {
        const char *type;
        int code, pages;
        bool wireBound;
        int expected;
    } cases[] = {
        {"LargeSoftcoverBook", 7, 22, false, 21},  // 20 perceived pages and the cover sheet
        {"LargeSoftcoverBook", 7, 22, true, 22},   // wire-bound: every page
        {"WallCalendar", 12, 13, false, 13},
        {"FoldedGreetingCard", 4, 2, false, 2},
        {"SimpleSheet", 1, 5, false, 5},
    };
    for (const Case &c : cases) {
        Ref<KRBook> book = makeProject(scratch, {c.type, c.code, c.pages, {792, 612}, c.wireBound});
        Ref<KRBookGenerator> generator =
            KRBookGenerator::generatorForProductType(NSString::stringWithUTF8String(c.type), book.get());
        ASSERT_TRUE(generator);
        EXPECT_EQ(generator->documentSheetCount(), c.expected) << c.type << c.wireBound;
    }
}

TEST(KRPageBitmap, PixelCountsAreTruncatedInSinglePrecision) {
    struct Case {
        float dpi;
        CGFloat points;
        size_t expected;
    } cases[] = {
        {150, 792, 1649},  // 150 / 72 x 792 is 1649.9999 in single precision
        {150, 612, 1275}, {72, 792, 792}, {72, 0.5, 0}, {72, -10, 0}, {0, 792, 0},
        {300, 792, 3299},  // 4.1666665 x 792 is 3299.9998 in single precision
        {300, 612, 2550},
    };
    for (const Case &c : cases) EXPECT_EQ(KRPageBitmap::pixelsFor(c.dpi, c.points), c.expected) << c.dpi << " " << c.points;
    KRPageBitmap bitmap(150, {792, 612}, nullptr);
    ASSERT_TRUE(bitmap.context());
    EXPECT_EQ(bitmap.width(), 1649u);
    EXPECT_EQ(bitmap.height(), 1275u);
    EXPECT_EQ(bitmap.bytesPerRow(), 6596u);
    KRPageBitmap empty(150, {0, 612}, nullptr);
    EXPECT_FALSE(empty.context());
}

TEST(KRPageBitmap, SizesAbove2GiBAndNonFiniteSizesGetNoBitmap) {
    struct Case {
        float dpi;
        NSSize points;
    } cases[] = {
        {72, {32769, 16384}},    // 2^31 + 65536 bytes
        {72, {65536, 65536}},    // 2^34 bytes: 0 in 32 bits
        {3000, {945, 758}},      // a wall-calendar sheet with bleed: 39375 x 31583 pixels
        {72, {NAN, 612}},        {72, {1e30, 612}}, {72, {792, INFINITY}},
        {NAN, {792, 612}},       {1e30f, {792, 612}},
    };
    for (const Case &c : cases) {
        KRPageBitmap bitmap(c.dpi, c.points, nullptr);
        EXPECT_FALSE(bitmap.context()) << c.dpi << " " << c.points.width << " x " << c.points.height;
        EXPECT_FALSE(bitmap.pixels()) << c.dpi << " " << c.points.width << " x " << c.points.height;
    }
}

// ---------------------------------------------------------------- fingerprint and guides

TEST(KRBookGeneratorMarks, FingerprintBarsOnTheSecondRowFromTheTop) {
    constexpr size_t kW = 30, kH = 6;
    std::vector<uint8_t> rgba(kW * kH * 4, 0);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef context =
        CGBitmapContextCreate(rgba.data(), kW, kH, 8, kW * 4, space, CGBitmapInfo(kCGImageAlphaPremultipliedLast));
    CGColorSpaceRelease(space);
    ASSERT_TRUE(context);
    auto generator = makeRef<KRBookGenerator>();
    generator->addPageImageFingerprintToContext(context, 999, kH);
    CGContextRelease(context);
    // Memory rows run from the top: row 1 is y = height - 2.
    for (size_t y = 0; y < kH; ++y)
        for (size_t x = 0; x < kW; ++x) {
            const uint8_t *p = &rgba[(y * kW + x) * 4];
            const bool bar = y == 1 && x < 20;
            const bool red = bar && (x / 5) % 2 == 0, green = bar && (x / 5) % 2 == 1;
            EXPECT_EQ(p[0], red ? 255 : 0) << x << "," << y;
            EXPECT_EQ(p[1], green ? 255 : 0) << x << "," << y;
            EXPECT_EQ(p[2], 0) << x << "," << y;
            EXPECT_EQ(p[3], bar ? 255 : 0) << x << "," << y;
        }
}

struct PathStep {
    int kind;  // 0 move, 1 line
    CGPoint point;
};

std::vector<PathStep> stepsOf(CGPathRef path) {
    std::vector<PathStep> steps;
    CGPathApply(path, &steps, [](void *info, const CGPathElement *element) {
        auto *out = static_cast<std::vector<PathStep> *>(info);
        if (element->type == kCGPathElementMoveToPoint) out->push_back({0, element->points[0]});
        if (element->type == kCGPathElementAddLineToPoint) out->push_back({1, element->points[0]});
    });
    return steps;
}

TEST(KRBookGeneratorMarks, PanelGuideLinesCrossTheWholeBounds) {
    std::vector<uint8_t> pixels(16 * 16 * 4);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef context = CGBitmapContextCreate(pixels.data(), 16, 16, 8, 64, space,
                                                 CGBitmapInfo(kCGImageAlphaPremultipliedFirst));
    CGColorSpaceRelease(space);
    ASSERT_TRUE(context);
    CGContextBeginPath(context);
    KRAddPanelGuideLines(context, {{27, 27}, {100, 50}}, {{0, 0}, {200, 120}});
    CGPathRef path = CGContextCopyPath(context);
    const std::vector<PathStep> steps = stepsOf(path);
    CGPathRelease(path);
    CGContextRelease(context);
    const PathStep expected[] = {{0, {127, 0}},  {1, {127, 120}}, {0, {27, 0}},  {1, {27, 120}},
                                 {0, {0, 27}},   {1, {200, 27}},  {0, {0, 77}},  {1, {200, 77}}};
    ASSERT_EQ(steps.size(), std::size(expected));
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].kind, expected[i].kind) << i;
        EXPECT_DOUBLE_EQ(steps[i].point.x, expected[i].point.x) << i;
        EXPECT_DOUBLE_EQ(steps[i].point.y, expected[i].point.y) << i;
    }
}

// ---------------------------------------------------------------- page images

class PageImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        book = makeProject(scratch, {"LargeSoftcoverBook", 7, 4});
        generator = KRBookGenerator::generatorForProductType("LargeSoftcoverBook"_ns, book.get());
        // No sharpening settings: the configuration service is never asked.
        generator->setSharpeningAttributes(makeRef<BookSharpeningAttributes>());
    }
    Scratch scratch;
    Ref<KRBook> book;
    Ref<KRBookGenerator> generator;
};

TEST_F(PageImageTest, JPEGPageIsWhiteAtTheFillSizeInPixels) {
    const std::string path = scratch / "page.jpg";
    ASSERT_TRUE(generator->generateJPEGWithPath(NSString::stringWithUTF8String(path), 150, 1, false, false));
    const Pixels pixels = readPixels(path);
    EXPECT_EQ(pixels.width, 1649u);
    EXPECT_EQ(pixels.height, 1275u);
    ASSERT_GT(pixels.width, 0u);
    for (size_t y : {size_t(0), size_t(1), size_t(600)})
        for (size_t x : {size_t(0), size_t(3), size_t(12), size_t(800)}) {
            const uint8_t *p = pixels.at(x, y);
            EXPECT_GE(p[0], 250) << x << "," << y;
            EXPECT_GE(p[1], 250) << x << "," << y;
            EXPECT_GE(p[2], 250) << x << "," << y;
        }
    // A production page carries the bleed: 4.5 points more on each side.
    ASSERT_TRUE(generator->generateJPEGWithPath(NSString::stringWithUTF8String(path), 72, 1, false, true));
    const Pixels bled = readPixels(path);
    EXPECT_EQ(bled.width, 801u);
    EXPECT_EQ(bled.height, 621u);
}

TEST_F(PageImageTest, OtherFileTypesHaveATransparentBackground) {
    const std::string path = scratch / "page.png";
    const NSSize fill = {72, 36};
    // Without the page's own (white) background only the generator's fill shows.
    book->pageAtIndex(1)->setBackgroundDrawingDisabled(true);
    ASSERT_TRUE(generator->_compositeWithPath(NSString::stringWithUTF8String(path), kKRFormatPNG, 72,
                                              book->pageAtIndex(1), fill, false, false));
    const Pixels pixels = readPixels(path);
    ASSERT_EQ(pixels.width, 72u);
    ASSERT_EQ(pixels.height, 36u);
    EXPECT_EQ(pixels.at(10, 10)[3], 0);
    EXPECT_EQ(pixels.at(0, 0)[3], 0);
}

TEST_F(PageImageTest, FingerprintOnlyInProductionAndNotWhenDisabled) {
    struct Case {
        bool production, disabled, marked;
    } cases[] = {{true, false, true}, {false, false, false}, {true, true, false}};
    book->pageAtIndex(1)->setBackgroundDrawingDisabled(true);
    for (const Case &c : cases) {
        generator->disableFingerprinting(c.disabled);
        const std::string path = scratch / "marked.png";
        ASSERT_TRUE(generator->_compositeWithPath(NSString::stringWithUTF8String(path), kKRFormatPNG, 72,
                                                  book->pageAtIndex(1), {40, 20}, false, c.production));
        const Pixels pixels = readPixels(path);
        ASSERT_EQ(pixels.width, 40u);
        const uint8_t *red = pixels.at(2, 1), *green = pixels.at(7, 1), *below = pixels.at(2, 2);
        if (c.marked) {
            EXPECT_EQ(red[0], 255);
            EXPECT_EQ(red[1], 0);
            EXPECT_EQ(red[3], 255);
            EXPECT_EQ(green[0], 0);
            EXPECT_EQ(green[1], 255);
            EXPECT_EQ(pixels.at(17, 1)[1], 255);
        } else {
            EXPECT_EQ(red[3], 0) << c.production << c.disabled;
            EXPECT_EQ(green[3], 0) << c.production << c.disabled;
        }
        EXPECT_EQ(below[3], 0);
        EXPECT_EQ(pixels.at(22, 1)[3], 0);
    }
}

// The profile embedded in a JPEG file; empty when it has none.
std::vector<uint8_t> profileOfFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    KRDecodedJPEG decoded;
    if (!KRDecodeJPEG(bytes.data(), bytes.size(), 0, decoded)) return {};
    return decoded.icc;
}

TEST_F(PageImageTest, PageImagesCarryTheProfileOfTheProduct) {
    struct Case {
        const char *type;
        int code;
        const char *profile;
        CGColorSpaceRef expected;
    } cases[] = {
        {"LargeSoftcoverBook", 7, nullptr, KRColorProfiles::cameraRGBColorSpace()},
        {"LargeSoftcoverBook", 7, "sRGB", KRColorProfiles::srgbColorSpace()},
        {"SimpleSheet", 1, "AdobeRGB", KRColorProfiles::srgbColorSpace()},
    };
    for (const Case &c : cases) {
        DefaultString setting("BookColorProfile", c.profile);
        Ref<KRBook> project = makeProject(scratch, {c.type, c.code, 3});
        Ref<KRBookGenerator> g =
            KRBookGenerator::generatorForProductType(NSString::stringWithUTF8String(c.type), project.get());
        g->setSharpeningAttributes(makeRef<BookSharpeningAttributes>());
        const std::string path = scratch / "profiled.jpg";
        ASSERT_TRUE(g->generateJPEGWithPath(NSString::stringWithUTF8String(path), 36, 1, false, false));
        const std::vector<uint8_t> written = profileOfFile(path);
        EXPECT_FALSE(written.empty());
        EXPECT_EQ(written, KRColorSpaceCopyICCProfile(c.expected))
            << c.type << " " << (c.profile ? c.profile : "(unset)");
        // Not the other candidates'.
        for (CGColorSpaceRef other : {KRColorProfiles::cameraRGBColorSpace(), KRColorProfiles::srgbColorSpace()}) {
            if (other != c.expected) {
                EXPECT_NE(written, KRColorSpaceCopyICCProfile(other)) << c.type;
            }
        }
    }
}

// ---------------------------------------------------------------- failures

// Answers the next modal alert with Return and keeps the texts it showed.
class AlertScreen {
public:
    AlertScreen() {
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(1024, 768), 1));
        NSApplication::sharedApplication();
        screen = KRVirtualScreen::current();
        screen->setScriptPatience(30000);
    }
    ~AlertScreen() {
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>());
    }
    void answerNextAlert() {
        screen->script(
            [this] {
                NSWindow *window = NSApp ? NSApp->modalWindow() : nullptr;
                if (!window) return false;
                collect(window->contentView());
                return true;
            },
            "the alert");
        screen->scriptKey("\r", KRKeyCodeReturn);
    }
    std::string texts;
    KRVirtualScreen *screen = nullptr;

private:
    void collect(NSView *view) {
        if (auto *field = dynamic_cast<NSTextField *>(view))
            if (Ref<NSString> value = field->stringValue()) texts += value->UTF8String() + std::string("\n");
        for (const auto &sub : view->subviewList()) collect(sub.get());
    }
};

TEST_F(PageImageTest, APageIndexPastTheLastPageShowsTheErrorAndAnswersNo) {
    AlertScreen alerts;
    auto progress = makeRef<ProgressController>();
    generator->setProgressController(progress.get());
    alerts.answerNextAlert();
    EXPECT_FALSE(generator->generateJPEGWithPath(scratch.ns("past.jpg"), 72, 4, false, false));
    EXPECT_TRUE(alerts.screen->scriptFinished()) << alerts.screen->scriptFailure();
    EXPECT_NE(alerts.texts.find("beyond"), std::string::npos) << alerts.texts;
    EXPECT_FALSE(generator->progressController());
    EXPECT_FALSE(std::filesystem::exists(scratch / "past.jpg"));
}

// ---------------------------------------------------------------- the PDF writer

class PDFWriterTest : public ::testing::Test {
protected:
    Ref<KRBookGenerator> generatorFor(const ProjectShape &shape) {
        book = makeProject(scratch, shape);
        Ref<KRBookGenerator> g =
            KRBookGenerator::generatorForProductType(NSString::stringWithUTF8String(shape.productType), book.get());
        g->setSharpeningAttributes(makeRef<BookSharpeningAttributes>());
        return g;
    }
    Scratch scratch;
    Ref<KRBook> book;
};

TEST_F(PDFWriterTest, SoftcoverBookWritesTheCoverSheetThenThePageSheets) {
    Ref<KRBookGenerator> g = generatorFor({"LargeSoftcoverBook", 7, 22});
    // The extension is always "pdf".
    ASSERT_TRUE(g->generatePreviewFileWithPath(scratch.ns("book.out"), 18));
    const std::vector<CGRect> boxes = pdfPageBoxes(scratch / "book.pdf");
    ASSERT_EQ(boxes.size(), 21u);
    EXPECT_FLOAT_EQ(boxes[0].size.width, 1617);
    EXPECT_FLOAT_EQ(boxes[0].size.height, 612);
    for (size_t i = 1; i < boxes.size(); ++i) {
        EXPECT_FLOAT_EQ(boxes[i].size.width, 792) << i;
        EXPECT_FLOAT_EQ(boxes[i].size.height, 612) << i;
    }
    EXPECT_FALSE(std::filesystem::exists(scratch / "book.out"));
}

TEST_F(PDFWriterTest, ProductionSheetsCarryTheBleed) {
    Ref<KRBookGenerator> g = generatorFor({"LargeSoftcoverBook", 7, 6});
    ASSERT_TRUE(g->generateProductFileWithPath(scratch.ns("product.pdf"), 18));
    const std::vector<CGRect> boxes = pdfPageBoxes(scratch / "product.pdf");
    ASSERT_EQ(boxes.size(), 5u);
    EXPECT_FLOAT_EQ(boxes[0].size.width, 1626);
    EXPECT_FLOAT_EQ(boxes[0].size.height, 621);
    EXPECT_FLOAT_EQ(boxes[1].size.width, 801);
    EXPECT_FLOAT_EQ(boxes[4].size.height, 621);
}

TEST_F(PDFWriterTest, WireBoundProductionAddsBlankPagesAfterTheFirstAndBeforeTheLast) {
    struct Case {
        bool production;
        size_t pages;
    } cases[] = {{false, 22}, {true, 24}};
    for (const Case &c : cases) {
        Ref<KRBookGenerator> g = generatorFor({"LargeSoftcoverBook", 7, 22, {792, 612}, true});
        EXPECT_FALSE(g->requiresCoverSheet());
        const std::string path = scratch / (c.production ? "wire-product.pdf" : "wire-print.pdf");
        ASSERT_TRUE(c.production ? g->generateProductFileWithPath(NSString::stringWithUTF8String(path), 9)
                                 : g->generatePrintFileWithPath(NSString::stringWithUTF8String(path), 9));
        EXPECT_EQ(pdfPageBoxes(path).size(), c.pages) << c.production;
    }
}

TEST_F(PDFWriterTest, CancellingBetweenSheetsLeavesAShorterFile) {
    Ref<KRBookGenerator> g = generatorFor({"WallCalendar", 12, 6});
    auto progress = makeRef<CancellingProgress>(3);
    g->setProgressController(progress.get());
    EXPECT_FALSE(g->generatePrintFileWithPath(scratch.ns("calendar.pdf"), 9));
    EXPECT_FALSE(g->progressController());
    ASSERT_EQ(progress->fractions.size(), 3u);
    EXPECT_FLOAT_EQ(progress->fractions[0], 0);
    EXPECT_FLOAT_EQ(progress->fractions[1], 1.0f / 6);
    EXPECT_FLOAT_EQ(progress->fractions[2], 2.0f / 6);
    // Three sheets were written before the fourth asked again; the file stays.
    EXPECT_TRUE(std::filesystem::exists(scratch / "calendar.pdf"));
    EXPECT_LE(pdfPageBoxes(scratch / "calendar.pdf").size(), 3u);
}

// The text of the document information's creator entry: a literal string
// or UTF-16 in hexadecimal (ASCII characters only); empty without one.
std::string pdfCreator(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = text.find("/Creator");
    if (at == std::string::npos) return {};
    at = text.find_first_of("(<", at);
    if (at == std::string::npos) return {};
    if (text[at] == '(') return text.substr(at + 1, text.find(')', at + 1) - at - 1);
    const size_t end = text.find('>', at);
    std::string out;
    for (size_t i = at + 5; i + 4 <= end; i += 4) out += char(std::stoi(text.substr(i, 4), nullptr, 16));
    return out;
}

TEST_F(PDFWriterTest, TheCreatorNamesTheSharpeningVersionOnlyWhenTheProductHasSettings) {
    Ref<NSBundle> bundle = NSBundle::mainBundle();
    auto name = kr_cast<NSString>(bundle->objectForInfoDictionaryKey("CFBundleName"_ns));
    auto version = kr_cast<NSString>(bundle->objectForInfoDictionaryKey("CFBundleVersion"_ns));
    const std::string program = std::string(name ? name->UTF8String() : "(null)") + " (" +
                                (version ? version->UTF8String() : std::string("(null)")) + ")";
    struct Case {
        const char *type;
        int code;
        const char *suffix;
    } cases[] = {{"LargeSoftcoverBook", 7, " (7)"}, {"WallCalendar", 12, ""}};
    for (const Case &c : cases) {
        Ref<KRBookGenerator> g = generatorFor({c.type, c.code, 3});
        g->setSharpeningAttributes(settingsFromXML(kSettingsList));  // version 7
        const std::string path = scratch / "creator.pdf";
        ASSERT_TRUE(g->generatePreviewFileWithPath(NSString::stringWithUTF8String(path), 9));
        EXPECT_EQ(pdfCreator(path), program + c.suffix) << c.type;
    }
}

TEST_F(PDFWriterTest, AFileThatCannotBeCreatedShowsTheErrorAndAnswersNo) {
    AlertScreen alerts;
    Ref<KRBookGenerator> g = generatorFor({"WallCalendar", 12, 2});
    auto progress = makeRef<ProgressController>();
    g->setProgressController(progress.get());
    alerts.answerNextAlert();
    EXPECT_FALSE(g->generatePrintFileWithPath(scratch.ns("missing/folder/calendar.pdf"), 9));
    EXPECT_TRUE(alerts.screen->scriptFinished()) << alerts.screen->scriptFailure();
    EXPECT_NE(alerts.texts.find("calendar.pdf"), std::string::npos) << alerts.texts;
    EXPECT_FALSE(g->progressController());
}

// At 3000 dpi every sheet's bitmap is above 2 GiB and cannot be made: a
// product file is sent as it is, so it fails and goes; print and preview
// files keep their sheets without the page images.
TEST_F(PDFWriterTest, AProductWithoutItsPageImagesFailsWhilePrintAndPreviewGoOn) {
    enum Run { kProduct, kPrint, kPreview };
    struct Case {
        ProjectShape shape;
        Run run;
        bool fails;  // otherwise the file has the sheets of the same run at 9 dpi
    } cases[] = {
        {{"WallCalendar", 12, 2}, kProduct, true},
        {{"LargeSoftcoverBook", 7, 6}, kProduct, true},  // the cover sheet's own image
        {{"HardcoverBook", 6, 8}, kProduct, true},       // the jacket's and photowrap's
        {{"WallCalendar", 12, 2}, kPrint, false},
        {{"LargeSoftcoverBook", 7, 6}, kPreview, false},
        {{"HardcoverBook", 6, 8}, kPrint, false},
    };
    for (const Case &c : cases) {
        AlertScreen alerts;
        Ref<KRBookGenerator> g = generatorFor(c.shape);
        auto run = [&](const std::string &path, float dpi) {
            const Ref<NSString> file = NSString::stringWithUTF8String(path);
            return c.run == kProduct ? g->generateProductFileWithPath(file, dpi)
                   : c.run == kPrint ? g->generatePrintFileWithPath(file, dpi)
                                     : g->generatePreviewFileWithPath(file, dpi);
        };
        const std::string small = scratch / "small.pdf", path = scratch / "huge.pdf";
        ASSERT_TRUE(run(small, 9)) << c.shape.productType << c.run;
        auto progress = makeRef<ProgressController>();
        g->setProgressController(progress.get());
        if (c.fails) alerts.answerNextAlert();
        const bool written = run(path, 3000);
        EXPECT_FALSE(g->progressController()) << c.shape.productType << c.run;
        if (c.fails) {
            EXPECT_FALSE(written) << c.shape.productType;
            EXPECT_TRUE(alerts.screen->scriptFinished()) << alerts.screen->scriptFailure();
            EXPECT_NE(alerts.texts.find("huge.pdf could not be made"), std::string::npos) << alerts.texts;
            EXPECT_FALSE(std::filesystem::exists(path)) << c.shape.productType;
        } else {
            EXPECT_TRUE(written) << c.shape.productType << c.run;
            EXPECT_EQ(krtest::pdfinfoField(path, "Pages"), krtest::pdfinfoField(small, "Pages"))
                << c.shape.productType << c.run;
            std::filesystem::remove(path);
        }
    }
}

// Photo prints go as a whole too: the second page's image cannot be made, so
// the first page's image goes again and the folder keeps only what it had.
TEST(KRPhotoPrints, APageImageThatCannotBeMadeFailsTheRunAndTakesItsImages) {
    Scratch scratch;
    AlertScreen alerts;
    Ref<KRBook> book = makeProject(scratch, {"SimpleSheet", 1, 3, {144, 72}});
    book->pageAtIndex(1)->setPageSize({100000, 100000});  // 40 GB at 72 dpi
    Ref<KRBookGenerator> g = KRBookGenerator::generatorForProductType("SimpleSheet"_ns, book.get());
    g->setSharpeningAttributes(makeRef<BookSharpeningAttributes>());
    const std::string folder = scratch / "Prints";
    std::filesystem::create_directories(folder);
    writeText(folder + "/notes.txt", "mine");
    auto progress = makeRef<ProgressController>();
    g->setProgressController(progress.get());
    alerts.answerNextAlert();
    EXPECT_FALSE(g->generateProductFileWithPath(NSString::stringWithUTF8String(folder), 72));
    EXPECT_TRUE(alerts.screen->scriptFinished()) << alerts.screen->scriptFailure();
    EXPECT_NE(alerts.texts.find("page 2 could not be made"), std::string::npos) << alerts.texts;
    EXPECT_FALSE(g->progressController());
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"notes.txt"});
}

// The first page image of a PDF as pdfimages takes it out (-j: the JPEG as
// it is stored) and djpeg decodes it: RGB rows from the top.
struct StoredImage {
    size_t width = 0, height = 0;
    std::string rgb;
    const uint8_t *at(size_t x, size_t y) const { return reinterpret_cast<const uint8_t *>(&rgb[(y * width + x) * 3]); }
};

// The JPEG stored on the PDF page (from 1), decoded by djpeg.
StoredImage storedImageOfPage(const std::string &pdf, const std::string &prefix, int page) {
    const std::string n = std::to_string(page);
    krtest::commandOutput("pdfimages -j -f " + n + " -l " + n + " '" + pdf + "' '" + prefix + "'");
    StoredImage out;
    const std::string jpeg = prefix + "-000.jpg";
    if (!std::filesystem::exists(jpeg)) return out;
    std::istringstream ppm(krtest::commandOutput("djpeg -pnm '" + jpeg + "'"));
    std::string magic;
    int maxValue = 0;
    ppm >> magic >> out.width >> out.height >> maxValue;
    ppm.get();
    if (magic != "P6" || maxValue != 255) return {};
    out.rgb.assign(std::istreambuf_iterator<char>(ppm), {});
    if (out.rgb.size() != out.width * out.height * 3) return {};
    std::filesystem::remove(jpeg);
    return out;
}

StoredImage firstStoredImage(const std::string &pdf, const std::string &prefix) {
    return storedImageOfPage(pdf, prefix, 1);
}

// At "Max" the bars are red, green, red, green, 5 pixels each, on the second
// row from the top of each page image of a product file; print and preview
// files have white there. (The JPEG's shared colour of each 2 x 2 block mixes
// the bars with the white row above: each stays clearly red or green.)
TEST_F(PDFWriterTest, TheStoredPageImagesOfAProductFileCarryTheFingerprint) {
    DefaultString max("BookImageQualityMode", "Max");
    enum Run { kProduct, kPrint, kPreview };
    struct Case {
        Run run;
        size_t width, height;  // 36 dpi: half the fill size in points
    } cases[] = {{kProduct, 472, 379}, {kPrint, 468, 374}, {kPreview, 468, 374}};
    for (const Case &c : cases) {
        Ref<KRBookGenerator> g = generatorFor({"WallCalendar", 12, 2});
        const std::string path = scratch / "marks.pdf";
        const Ref<NSString> file = NSString::stringWithUTF8String(path);
        ASSERT_TRUE(c.run == kProduct ? g->generateProductFileWithPath(file, 36)
                    : c.run == kPrint ? g->generatePrintFileWithPath(file, 36)
                                      : g->generatePreviewFileWithPath(file, 36));
        const StoredImage image = firstStoredImage(path, scratch / "stored");
        ASSERT_EQ(image.width, c.width) << c.run;
        ASSERT_EQ(image.height, c.height) << c.run;
        for (size_t x : {2, 7, 12, 17}) {
            const uint8_t *p = image.at(x, 1);
            const bool red = x == 2 || x == 12;
            if (c.run != kProduct)
                EXPECT_TRUE(p[0] > 240 && p[1] > 240 && p[2] > 240) << c.run << " x " << x;
            else if (red)
                EXPECT_TRUE(p[0] > p[1] + 80 && p[0] > p[2] + 80) << "x " << x << ": " << int(p[0]) << " " << int(p[1]);
            else
                EXPECT_TRUE(p[1] > p[0] + 80 && p[1] > p[2] + 80) << "x " << x << ": " << int(p[0]) << " " << int(p[1]);
        }
        const uint8_t *past = image.at(24, 1), *below = image.at(7, 3);
        EXPECT_TRUE(past[0] > 240 && past[1] > 240 && past[2] > 240) << c.run;
        EXPECT_TRUE(below[0] > 240 && below[1] > 240 && below[2] > 240) << c.run;
    }
}

// The sheets of one run each show their own page alone: a red page, a
// white one after it and a blue one, each in the middle of its stored image
// and at its lower right corner (the page images in sRGB, stored as they are).
TEST_F(PDFWriterTest, EachSheetOfARunShowsItsOwnPageOnly) {
    DefaultString srgb("BookColorProfile", "sRGB");
    DefaultString max("BookImageQualityMode", "Max");
    Ref<KRBookGenerator> g = generatorFor({"WallCalendar", 12, 3});
    ASSERT_EQ(book->pageCount(), 3u);
    book->pageAtIndex(0)->setBackgroundColor(NSColor::colorWithDeviceRed(1, 0, 0, 1));
    book->pageAtIndex(2)->setBackgroundColor(NSColor::colorWithDeviceRed(0, 0, 1, 1));
    const std::string path = scratch / "colours.pdf";
    ASSERT_TRUE(g->generatePrintFileWithPath(NSString::stringWithUTF8String(path), 18));
    using RGB = std::array<int, 3>;
    const RGB want[] = {{255, 0, 0}, {255, 255, 255}, {0, 0, 255}};
    for (int page = 1; page <= 3; ++page) {
        const StoredImage image = storedImageOfPage(path, scratch / "sheet", page);
        ASSERT_GT(image.width, 4u) << page;
        ASSERT_GT(image.height, 4u) << page;
        for (auto [x, y] : {std::pair<size_t, size_t>{image.width / 2, image.height / 2},
                            {image.width - 2, image.height - 2}}) {
            const uint8_t *p = image.at(x, y);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(p[c], want[page - 1][c], 6) << "sheet " << page << " at " << x << ", " << y;
        }
    }
}

TEST_F(PDFWriterTest, GuidesMarkTheTrimLineInsideTheBleed) {
    struct Case {
        bool guides, production;
        size_t trimX;  // the pixel column of the red trim line
    } cases[] = {{true, true, 4}, {true, false, 0}, {false, true, 4}};
    for (const Case &c : cases) {
        NSUserDefaults::standardUserDefaults()->setBool(c.guides, "PrintingGuidesEnabled"_ns);
        Ref<KRBookGenerator> g = generatorFor({"WallCalendar", 12, 2});
        const std::string path = scratch / "guides.pdf";
        const bool written = c.production ? g->generateProductFileWithPath(NSString::stringWithUTF8String(path), 9)
                                          : g->generatePrintFileWithPath(NSString::stringWithUTF8String(path), 9);
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("PrintingGuidesEnabled"_ns);
        ASSERT_TRUE(written);
        const Pixels page = renderPage(path, 1);
        ASSERT_EQ(page.width, c.production ? 945u : 936u);
        const uint8_t *line = page.at(c.trimX, 300), *inside = page.at(c.trimX + 20, 300);
        if (c.guides) {
            EXPECT_GT(line[0], 100) << c.production;
            EXPECT_LT(line[1], 60) << c.production;
        } else {
            EXPECT_FALSE(line[0] > 100 && line[1] < 60);
        }
        EXPECT_FALSE(inside[0] > 100 && inside[1] < 60 && inside[3] > 100);
    }
}

}  // namespace
