// The product generators: sheet sizes, which pages become sheets, the
// soft-cover cover geometry, the turn of card and postcard pages, the wall
// calendar's back cover sheet and the photo prints' folder of page images.
#include "tests/Print/GeneratorTestSupport.h"

#include "Book/Elements/KRMatteElement.h"
#include "Print/BookSharpeningAttributes.h"
#include "Print/KRProductGenerators.h"

#include "platform/Graphics/NSColor.h"

#include <climits>

using namespace generator_test;

namespace {

Ref<KRBookGenerator> generatorOf(KRBook *book, const char *type) {
    Ref<KRBookGenerator> g = KRBookGenerator::generatorForProductType(NSString::stringWithUTF8String(type), book);
    if (g) g->setSharpeningAttributes(makeRef<BookSharpeningAttributes>());
    return g;
}

TEST(KRProductGeneratorSizes, SheetAndCoverSheetOfEachProduct) {
    Scratch scratch;
    struct Case {
        const char *type;
        int code;
        NSSize page;
        float sheetW, sheetH, coverW, coverH;
    } cases[] = {
        {"LargeSoftcoverBook", 7, {792, 612}, 792, 612, 1617, 612},
        {"MediumSoftcoverBook", 8, {578, 432}, 578, 432, 1189, 432},
        {"SmallSoftcoverBook", 11, {252, 189}, 252, 189, 536.8f, 189},
        {"WallCalendar", 12, {936, 749}, 936, 749, 936, 749},
        {"SimpleSheet", 1, {288, 432}, 288, 432, 288, 432},
        {"FoldedGreetingCard", 4, {720, 504}, 720, 504, 720, 504},
        {"Postcard", 10, {432, 288}, 432, 288, 432, 288},
    };
    for (const Case &c : cases) {
        Ref<KRBook> book = makeProject(scratch, {c.type, c.code, 4, c.page});
        Ref<KRBookGenerator> g = generatorOf(book.get(), c.type);
        ASSERT_TRUE(g) << c.type;
        for (bool bleed : {false, true}) {
            const float b = bleed ? 4.5f : 0.f;
            const NSSize sheet = g->documentSheetSize(bleed), cover = g->documentCoverSheetSize(bleed);
            EXPECT_FLOAT_EQ(sheet.width, c.sheetW + 2 * b) << c.type << bleed;
            EXPECT_FLOAT_EQ(sheet.height, c.sheetH + 2 * b) << c.type << bleed;
            EXPECT_FLOAT_EQ(cover.width, c.coverW + 2 * b) << c.type << bleed;
            EXPECT_FLOAT_EQ(cover.height, c.coverH + 2 * b) << c.type << bleed;
        }
    }
}

TEST(KRProductGeneratorSizes, PhotoPrintsTakeThePagesOwnSizeAtScaleOne) {
    Scratch scratch;
    Ref<KRBook> book = makeProject(scratch, {"SimpleSheet", 1, 2, {288, 432}});
    book->pageAtIndex(1)->setPageSize({360, 504});
    Ref<KRBookGenerator> g = generatorOf(book.get(), "SimpleSheet");
    EXPECT_FLOAT_EQ(g->documentScale(), 1.0f);
    const NSSize second = g->targetSizeForPage(book->pageAtIndex(1), true, true);
    EXPECT_FLOAT_EQ(second.width, 369);
    EXPECT_FLOAT_EQ(second.height, 513);
    const NSSize none = g->targetSizeForPage(nullptr, false, false);
    EXPECT_FLOAT_EQ(none.width, 288);
    EXPECT_FLOAT_EQ(none.height, 432);
}

TEST(KRProductGeneratorSizes, CardsAndPostcardsAreLandscapeWhenCorrected) {
    Scratch scratch;
    struct Case {
        const char *type;
        int code;
        NSSize page;
        bool correct, bleed;
        float w, h;
    } cases[] = {
        {"FoldedGreetingCard", 4, {504, 720}, false, false, 504, 720},
        {"FoldedGreetingCard", 4, {504, 720}, true, true, 729, 513},
        {"FoldedGreetingCard", 4, {720, 504}, false, false, 720, 504},
        {"FoldedGreetingCard", 4, {500, 500}, false, false, 504, 720},  // square: portrait
        {"Postcard", 10, {288, 432}, false, true, 297, 441},
        {"Postcard", 10, {288, 432}, true, false, 432, 288},
        {"Postcard", 10, {600, 400}, false, false, 432, 288},
    };
    for (const Case &c : cases) {
        Ref<KRBook> book = makeProject(scratch, {c.type, c.code, 2, c.page});
        Ref<KRBookGenerator> g = generatorOf(book.get(), c.type);
        const NSSize size = g->targetSizeForPage(book->firstPage(), c.bleed, c.correct);
        EXPECT_FLOAT_EQ(size.width, c.w) << c.type << " " << c.page.width << c.correct << c.bleed;
        EXPECT_FLOAT_EQ(size.height, c.h) << c.type << " " << c.page.width << c.correct << c.bleed;
    }
}

// The transform the product applies to a sheet, as a, b, c, d, tx, ty.
CGAffineTransform transformOf(KRBookGenerator *g, int pageIndex, bool production) {
    std::vector<uint8_t> pixels(4 * 4 * 4);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef context =
        CGBitmapContextCreate(pixels.data(), 4, 4, 8, 16, space, CGBitmapInfo(kCGImageAlphaPremultipliedFirst));
    CGColorSpaceRelease(space);
    const CGAffineTransform before = CGContextGetCTM(context);
    g->_applyProductTransformsForPageIndex(pageIndex, context, production);
    const CGAffineTransform after = CGContextGetCTM(context);
    CGContextRelease(context);
    return CGAffineTransformConcat(after, CGAffineTransformInvert(before));
}

void expectTransform(const CGAffineTransform &t, double angle, double w, double h, const std::string &what) {
    // translate (w/2, h/2), rotate, translate (-w/2, -h/2)
    const double c = std::cos(angle), s = std::sin(angle);
    const double tx = w / 2 - (c * w / 2 - s * h / 2), ty = h / 2 - (s * w / 2 + c * h / 2);
    EXPECT_NEAR(t.a, c, 1e-5) << what;
    EXPECT_NEAR(t.b, s, 1e-5) << what;
    EXPECT_NEAR(t.c, -s, 1e-5) << what;
    EXPECT_NEAR(t.d, c, 1e-5) << what;
    EXPECT_NEAR(t.tx, tx, 1e-3) << what;
    EXPECT_NEAR(t.ty, ty, 1e-3) << what;
}

TEST(KRProductGeneratorTransforms, PortraitCardsTurnOntoTheLandscapeSheet) {
    Scratch scratch;
    struct Case {
        const char *type;
        int code;
        NSSize page;
        int index;
        bool production, localPrint;
        double angle;  // 0: no transform
        float sheetW, sheetH;
    } cases[] = {
        {"FoldedGreetingCard", 4, {504, 720}, 0, true, false, 1.570796, 729, 513},
        {"FoldedGreetingCard", 4, {504, 720}, 1, true, false, 1.570796, 729, 513},
        {"FoldedGreetingCard", 4, {504, 720}, 0, false, true, 1.570796, 720, 504},
        {"FoldedGreetingCard", 4, {504, 720}, 0, false, false, 0, 0, 0},
        {"FoldedGreetingCard", 4, {720, 504}, 0, true, false, 0, 0, 0},
        {"Postcard", 10, {288, 432}, 0, true, false, 1.570796, 441, 297},
        {"Postcard", 10, {288, 432}, 1, true, false, -1.570796, 441, 297},
    };
    for (const Case &c : cases) {
        Ref<KRBook> book = makeProject(scratch, {c.type, c.code, 2, c.page});
        Ref<KRBookGenerator> g = generatorOf(book.get(), c.type);
        g->setForLocalPrint(c.localPrint);
        const std::string what = std::string(c.type) + " page " + std::to_string(c.index) +
                                 (c.production ? " production" : "") + (c.localPrint ? " local" : "");
        const CGAffineTransform t = transformOf(g.get(), c.index, c.production);
        if (c.angle == 0) {
            EXPECT_TRUE(CGAffineTransformIsIdentity(t)) << what;
            const NSRect r = g->drawingRectForPage(book->pageAtIndex(c.index), {12, 34}, c.production);
            EXPECT_EQ(r.origin.x, 0) << what;
            EXPECT_EQ(r.size.width, 12) << what;
            continue;
        }
        expectTransform(t, c.angle, c.sheetW, c.sheetH, what);
        // The plain page centred on the corrected sheet.
        const NSSize plain = g->targetSizeForPage(book->pageAtIndex(c.index), c.production, false);
        const NSRect r = g->drawingRectForPage(book->pageAtIndex(c.index), plain, c.production);
        EXPECT_FLOAT_EQ(r.origin.x, (c.sheetW - plain.width) / 2) << what;
        EXPECT_FLOAT_EQ(r.origin.y, (c.sheetH - plain.height) / 2) << what;
        EXPECT_FLOAT_EQ(r.size.width, plain.width) << what;
    }
}

TEST(KRProductGeneratorTransforms, WallCalendarTurnsOnlyTheBackCoverInProduction) {
    Scratch scratch;
    Ref<KRBook> book = makeProject(scratch, {"WallCalendar", 12, 3, {936, 749}});
    Ref<KRBookGenerator> g = generatorOf(book.get(), "WallCalendar");
    struct Case {
        int index;
        bool production, turned;
    } cases[] = {{-1, true, true}, {INT_MAX, true, true}, {-1, false, false}, {0, true, false}, {2, true, false}};
    for (const Case &c : cases) {
        const CGAffineTransform t = transformOf(g.get(), c.index, c.production);
        if (c.turned)
            expectTransform(t, 3.141592, 945, 758, std::to_string(c.index));
        else
            EXPECT_TRUE(CGAffineTransformIsIdentity(t)) << c.index << c.production;
    }
}

// ---------------------------------------------------------------- soft-cover cover sheets

TEST(KRSoftcoverCover, SpineGrowsPastTenLeaves) {
    struct Case {
        float leaves, spine;
    } cases[] = {{0, 5.625f}, {8, 5.625f}, {10, 5.625f}, {11, 6.046875f}, {15, 7.734375f}, {20, 9.84375f}};
    for (const Case &c : cases) EXPECT_FLOAT_EQ(KRLargeBookGenerator::spineWidthForLeaves(c.leaves), c.spine) << c.leaves;
}

TEST(KRSoftcoverCover, GeometryOfTheLargeBook) {
    Scratch scratch;
    struct Case {
        int insidePages;
        bool production;
        float spine, strip, backX, frontX;
    } cases[] = {
        // 40 inside pages, double-sided: 20 leaves.
        {40, true, 9.84375f, 23.15625f, 27.65625f, 829.5f},
        {40, false, 9.84375f, 23.15625f, 23.15625f, 825.0f},
        {30, false, 7.734375f, 25.265625f, 25.265625f, 825.0f},
        {16, false, 5.625f, 27.375f, 27.375f, 825.0f},
    };
    for (const Case &c : cases) {
        Ref<KRBook> book = makeProject(scratch, {"LargeSoftcoverBook", 7, c.insidePages + 2});
        auto g = kr_cast<KRLargeBookGenerator>(generatorOf(book.get(), "LargeSoftcoverBook"));
        ASSERT_TRUE(g);
        const KRSoftcoverGeometry geometry = g->coverGeometry(c.production);
        EXPECT_FLOAT_EQ(geometry.spine, c.spine) << c.insidePages;
        EXPECT_FLOAT_EQ(geometry.strip, c.strip) << c.insidePages;
        EXPECT_FLOAT_EQ(geometry.backX, c.backX) << c.insidePages << c.production;
        EXPECT_FLOAT_EQ(geometry.frontX, c.frontX) << c.insidePages << c.production;
        // The front panel ends at the right trim line.
        EXPECT_FLOAT_EQ(geometry.frontX + geometry.pageWidth + geometry.bleed, geometry.coverWidth);
    }
}

TEST(KRSoftcoverCover, WhichProductsUseACoverSheet) {
    Scratch scratch;
    struct Case {
        const char *type;
        int code;
        bool wireBound, cover;
        int sheets;
    } cases[] = {
        {"LargeSoftcoverBook", 7, false, true, 5},   {"LargeSoftcoverBook", 7, true, false, 6},
        {"MediumSoftcoverBook", 8, false, true, 5},  {"MediumSoftcoverBook", 8, true, false, 6},
        {"SmallSoftcoverBook", 11, false, true, 5},  {"SmallSoftcoverBook", 11, true, true, 6},
        {"WallCalendar", 12, false, false, 6},
    };
    for (const Case &c : cases) {
        Ref<KRBook> book = makeProject(scratch, {c.type, c.code, 6, {252, 189}, c.wireBound});
        Ref<KRBookGenerator> g = generatorOf(book.get(), c.type);
        EXPECT_EQ(g->requiresCoverSheet(), c.cover) << c.type << c.wireBound;
        EXPECT_EQ(g->documentSheetCount(), c.sheets) << c.type << c.wireBound;
    }
}

TEST(KRSoftcoverCover, CoverPagesGetNoPageSheetOfTheirOwn) {
    Scratch scratch;
    struct Case {
        const char *type;
        int code;
        bool wireBound;
        size_t pdfPages;  // print file of 4 pages
    } cases[] = {
        {"MediumSoftcoverBook", 8, false, 3},  // cover sheet and the two inside pages
        {"MediumSoftcoverBook", 8, true, 4},   // every page a sheet
        {"SmallSoftcoverBook", 11, false, 3},
        {"SmallSoftcoverBook", 11, true, 3},  // wire-bound too: the covers are on the cover sheet
    };
    for (const Case &c : cases) {
        Ref<KRBook> book = makeProject(scratch, {c.type, c.code, 4, {252, 189}, c.wireBound});
        Ref<KRBookGenerator> g = generatorOf(book.get(), c.type);
        const std::string path = scratch / "soft.pdf";
        ASSERT_TRUE(g->generatePrintFileWithPath(NSString::stringWithUTF8String(path), 9));
        const std::vector<CGRect> boxes = pdfPageBoxes(path);
        EXPECT_EQ(boxes.size(), c.pdfPages) << c.type << c.wireBound;
        EXPECT_EQ(book->pageCount(), 4u);  // the synthetic cover page went again
    }
}

// 'r', 'g', 'b' for a clearly red, green or blue pixel, '?' otherwise.
char hueAt(const Pixels &p, size_t x, size_t y) {
    const uint8_t *c = p.at(x, y);
    if (c[3] < 200) return '?';
    if (c[0] > 180 && c[1] < 90 && c[2] < 90) return 'r';
    if (c[1] > 180 && c[0] < 90 && c[2] < 90) return 'g';
    if (c[2] > 180 && c[0] < 90 && c[1] < 90) return 'b';
    return '?';
}

const char *const kRedBackground =
    "<dict><key>PageDesignTag</key><string>RedBack</string><key>PageType</key><string>Cover</string>"
    "<key>BackgroundColor</key><string>255,0,0,1</string><key>Elements</key><array></array></dict>";

TEST(KRSoftcoverCover, TheSheetBackgroundComesFromTheFrontCoverOrItsDesign) {
    Scratch scratch;
    struct Case {
        const char *type;
        int code;
        NSSize page;
        bool design;
        char hue;
    } cases[] = {
        {"LargeSoftcoverBook", 7, {792, 612}, false, 'b'},  {"LargeSoftcoverBook", 7, {792, 612}, true, 'r'},
        {"MediumSoftcoverBook", 8, {578, 432}, false, 'b'}, {"MediumSoftcoverBook", 8, {578, 432}, true, 'r'},
        {"SmallSoftcoverBook", 11, {252, 189}, false, 'b'}, {"SmallSoftcoverBook", 11, {252, 189}, true, 'r'},
    };
    for (const Case &c : cases) {
        ProjectShape shape{c.type, c.code, 6, c.page};
        shape.prototypePages = kRedBackground;
        Ref<KRBook> book = makeProject(scratch, shape);
        // Every page blue; the pages draw on the cover sheet without their own background.
        for (const auto &page : book->pages()) page->setBackgroundColor(NSColor::colorWithDeviceRed(0, 0, 1, 1));
        book->lastPage()->setBackgroundColor(NSColor::colorWithDeviceRed(0, 1, 0, 1));
        if (c.design) book->firstPage()->setBackgroundPageDesign("RedBack"_ns, nullptr, false);
        Ref<KRBookGenerator> g = generatorOf(book.get(), c.type);
        const std::string path = scratch / "cover.pdf";
        ASSERT_TRUE(g->generatePrintFileWithPath(NSString::stringWithUTF8String(path), 36));
        const Pixels cover = renderPage(path, 1);
        ASSERT_GT(cover.width, 0u) << c.type;
        const size_t y = cover.height / 2;
        // The strip, the back panel, the spine and the front panel alike.
        for (double share : {0.005, 0.25, 0.5, 0.75, 0.99})
            EXPECT_EQ(hueAt(cover, size_t(share * double(cover.width)), y), c.hue)
                << c.type << (c.design ? " design " : " ") << share;
    }
}

// Covers the page with a matte of the colour.
void paint(KRPage *page, float r, float g, float b) {
    auto matte = makeRef<KRMatteElement>();
    matte->setParent(page);
    matte->setLocation({0, 0});
    matte->setSize(page->pageSize());
    matte->setFillColor(NSColor::colorWithDeviceRed(r, g, b, 1));
    page->addElement(matte, false);
}

TEST(KRSoftcoverCover, BackAndFrontPagesLandOnTheirPanels) {
    Scratch scratch;
    struct Case {
        const char *type;
        int code;
        NSSize page;
        // Two leaves: spine 5.625. Large: strip 27.375, back 27.375 to 819.375, front
        // from 825; medium: strip 27.375, back to 605.375, front from 611; small:
        // strip 27.175, back to 279.175, front from 284.8.
        float strip, backEnd, frontStart, width;
    } cases[] = {
        {"LargeSoftcoverBook", 7, {792, 612}, 27.375f, 819.375f, 825, 1617},
        {"MediumSoftcoverBook", 8, {578, 432}, 27.375f, 605.375f, 611, 1189},
        // Designed at half the size: the strip and the panels are scaled to the
        // sheet, the spine is not (it shows twice as wide: front from 616.625).
        {"MediumSoftcoverBook", 8, {289, 216}, 27.375f, 605.375f, 616.625f, 1189},
        {"SmallSoftcoverBook", 11, {252, 189}, 27.175f, 279.175f, 284.8f, 536.8f},
    };
    for (const Case &c : cases) {
        Ref<KRBook> book = makeProject(scratch, {c.type, c.code, 6, c.page});
        paint(book->firstPage(), 1, 0, 0);
        paint(book->lastPage(), 0, 1, 0);
        Ref<KRBookGenerator> g = generatorOf(book.get(), c.type);
        const std::string path = scratch / "panels.pdf";
        ASSERT_TRUE(g->generatePrintFileWithPath(NSString::stringWithUTF8String(path), 288));
        const Pixels cover = renderPage(path, 1);
        ASSERT_EQ(cover.width, size_t(c.width)) << c.type;
        const size_t y = cover.height / 2;
        const struct {
            float x;
            char hue;
        } probes[] = {{c.strip / 2, '?'},      {c.strip + 8, 'g'}, {c.backEnd - 8, 'g'}, {c.frontStart - 2.5f, '?'},
                      {c.frontStart + 8, 'r'}, {c.width - 8, 'r'}};
        for (const auto &probe : probes)
            EXPECT_EQ(hueAt(cover, size_t(probe.x), y), probe.hue) << c.type << " at " << probe.x;
    }
}

// ---------------------------------------------------------------- wall calendar

TEST(KRWallCalendar, OnlyTheProductFileEndsWithTheBackCoverSheet) {
    Scratch scratch;
    struct Case {
        int which;  // 0 product, 1 print, 2 preview
        size_t pages;
    } cases[] = {{0, 4}, {1, 3}, {2, 3}};
    for (const Case &c : cases) {
        Ref<KRBook> book = makeProject(scratch, {"WallCalendar", 12, 3, {936, 749}});
        auto g = kr_cast<KRWallCalendarGenerator>(generatorOf(book.get(), "WallCalendar"));
        ASSERT_TRUE(g);
        const Ref<NSString> path = scratch.ns("calendar.pdf");
        ASSERT_TRUE(c.which == 0   ? g->generateProductFileWithPath(path, 9)
                    : c.which == 1 ? g->generatePrintFileWithPath(path, 9)
                                   : g->generatePreviewFileWithPath(path, 9));
        const std::vector<CGRect> boxes = pdfPageBoxes(scratch / "calendar.pdf");
        ASSERT_EQ(boxes.size(), c.pages) << c.which;
        EXPECT_EQ(bool(g->backCoverPage()), c.which == 0);
        if (c.which != 0) continue;
        // The back cover is a page of the first page's size outside the project.
        KRPage *back = g->backCoverPage();
        EXPECT_EQ(book->indexOfPage(back), -1);
        EXPECT_EQ(back->pageSize().width, 936);
        EXPECT_EQ(back->pageSize().height, 749);
        EXPECT_FLOAT_EQ(boxes.back().size.width, 945);
        EXPECT_EQ(book->pageCount(), 3u);
        // Without a back cover design: the two logos of the maker, placed
        // in proportion to the 720 x 576 reference page.
        ASSERT_EQ(back->elements().size(), 2u);
        const struct {
            float x, y, w, h;
        } logos[] = {{0.46944444f * 936, (297.0f - 26.5f) / 576 * 749, 44, 53},
                     {0.42916667f * 936, (46.5f - 6.5f) / 576 * 749, 102, 13}};
        for (size_t i = 0; i < 2; ++i) {
            KRPageElement *logo = back->elements()[i].get();
            EXPECT_TRUE(logo->isArtElement()) << i;
            EXPECT_TRUE(logo->elementIsBranding()) << i;
            EXPECT_NEAR(logo->location().x, logos[i].x, 0.01) << i;
            EXPECT_NEAR(logo->location().y, logos[i].y, 0.01) << i;
            EXPECT_NEAR(logo->size().width, logos[i].w, 0.01) << i;
            EXPECT_NEAR(logo->size().height, logos[i].h, 0.01) << i;
        }
    }
}

// ---------------------------------------------------------------- photo prints

TEST(KRPhotoPrints, ProductFileIsAFolderOfPageImagesNumberedFromZero) {
    Scratch scratch;
    Ref<KRBook> book = makeProject(scratch, {"SimpleSheet", 1, 3, {144, 72}});
    Ref<KRBookGenerator> g = generatorOf(book.get(), "SimpleSheet");
    const std::string folder = scratch / "Prints";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(g->generateProductFileWithPath(NSString::stringWithUTF8String(folder), 72));
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Prints_page0.jpg", "Prints_page1.jpg", "Prints_page2.jpg"}));
    // No bleed and no fingerprint: the page's own size, white to the corner.
    const Pixels first = readPixels(folder + "/Prints_page0.jpg");
    EXPECT_EQ(first.width, 144u);
    EXPECT_EQ(first.height, 72u);
    ASSERT_GT(first.width, 0u);
    EXPECT_GE(first.at(2, 1)[1], 240);
}

TEST(KRPhotoPrints, AProductPathThatIsNoFolderWritesNothing) {
    Scratch scratch;
    Ref<KRBook> book = makeProject(scratch, {"SimpleSheet", 1, 2, {144, 72}});
    Ref<KRBookGenerator> g = generatorOf(book.get(), "SimpleSheet");
    writeText(scratch / "file", "x");
    for (const char *name : {"missing", "file"}) {
        auto progress = makeRef<ProgressController>();
        g->setProgressController(progress.get());
        EXPECT_FALSE(g->generateProductFileWithPath(scratch.ns(name), 72)) << name;
        EXPECT_FALSE(g->progressController()) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(scratch / "missing"));
    // A project without pages answers NO.
    Ref<KRBook> empty = makeProject(scratch, {"SimpleSheet", 1, 0, {144, 72}});
    std::filesystem::create_directories(scratch / "Empty");
    EXPECT_FALSE(generatorOf(empty.get(), "SimpleSheet")->generateProductFileWithPath(scratch.ns("Empty"), 72));
}

TEST(KRPhotoPrints, CancellingStopsBeforeTheNextImage) {
    Scratch scratch;
    Ref<KRBook> book = makeProject(scratch, {"SimpleSheet", 1, 4, {144, 72}});
    Ref<KRBookGenerator> g = generatorOf(book.get(), "SimpleSheet");
    const std::string folder = scratch / "Out";
    std::filesystem::create_directories(folder);
    auto progress = makeRef<CancellingProgress>(2);
    g->setProgressController(progress.get());
    EXPECT_FALSE(g->generateProductFileWithPath(NSString::stringWithUTF8String(folder), 72));
    EXPECT_FALSE(g->progressController());
    EXPECT_TRUE(std::filesystem::exists(folder + "/Out_page1.jpg"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/Out_page2.jpg"));
}

}  // namespace
