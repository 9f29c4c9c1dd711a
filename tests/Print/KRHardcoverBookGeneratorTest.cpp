// The hard-cover book generators: the spine by leaves, the photowrap and
// dust jacket sheets and their panel edges, the sheet sequence of a book
// file, the spine title's text and the captions' following of a text style.
#include "tests/Print/GeneratorTestSupport.h"

#include "Book/Elements/KRMatteElement.h"
#include "Book/Elements/KRTextElement.h"
#include "Book/Elements/KRTextElementStyle.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"
#include "Print/BookSharpeningAttributes.h"
#include "Print/KRHardcoverBookGenerator.h"
#include "tests/fixtures/PdfReader.h"

#include <regex>

using namespace generator_test;

namespace {

// A hard-cover project: front cover, front flap, the inside pages, back flap, back cover.
Ref<KRBook> hardcover(const Scratch &scratch, int insidePages, bool duplex, bool jumbo = false) {
    const NSSize page = jumbo ? NSSize{909, 702} : NSSize{792, 612};
    return makeProject(scratch, {jumbo ? "ExtraLargeHardcoverBook" : "HardcoverBook", jumbo ? 15 : 6,
                                 insidePages + 4, page, false, duplex});
}

Ref<KRHardcoverBookGenerator> generatorOf(KRBook *book) {
    const bool jumbo = book->productTypeCode() == 15;
    auto g = kr_cast<KRHardcoverBookGenerator>(KRBookGenerator::generatorForProductType(
        jumbo ? "ExtraLargeHardcoverBook"_ns : "HardcoverBook"_ns, book));
    if (g) g->setSharpeningAttributes(makeRef<BookSharpeningAttributes>());
    return g;
}

TEST(KRHardcoverSpine, WidthStepsByLeaves) {
    Scratch scratch;
    struct Case {
        int insidePages;
        bool duplex;
        float spine;
    } cases[] = {
        {20, false, float(26.93250036239624)},  {32, false, float(26.93250036239624)},
        {33, false, float(32.602500438690186)}, {44, false, float(32.602500438690186)},
        {45, false, float(38.27250051498413)},  {40, false, float(32.602500438690186)},
        {40, true, float(26.93250036239624)},   {90, true, float(38.27250051498413)},
        {88, true, float(32.602500438690186)},  {89, true, float(38.27250051498413)},  // 44.5 leaves
    };
    for (const Case &c : cases) {
        Ref<KRBook> book = hardcover(scratch, c.insidePages, c.duplex);
        ASSERT_EQ(int(book->perceivedPageCount()), c.insidePages);
        EXPECT_FLOAT_EQ(generatorOf(book.get())->spineWidth(), c.spine) << c.insidePages << c.duplex;
    }
}

TEST(KRHardcoverSheets, SheetSizesAndPanelEdges) {
    Scratch scratch;
    struct Case {
        int insidePages;
        bool duplex, jumbo, bleed;
        float photowrapW, photowrapH, jacketW, jacketH, x1, x2, x3;
    } cases[] = {
        {40, false, false, false, 1706.6025f, 684, 2357.8606f, 632.16f, 350.505f, 1195.2314f, 2015.8605f},
        {40, false, false, true, 1715.6025f, 693, 2366.8606f, 641.16f, 355.005f, 1199.7314f, 2020.3605f},
        {40, true, false, false, 1700.9325f, 684, 2352.1905f, 632.16f, 350.505f, 1189.5615f, 2010.1904f},
        // The jumbo book always prints both sides: 20 leaves.
        {40, false, true, false, 1934.9325f, 774, 2709.4705f, 722.124f, 412.505f, 1368.2015f, 2305.4705f},
        {80, true, true, true, 1949.6025f, 783, 2724.1406f, 731.124f, 417.005f, 1378.3715f, 2315.6405f},
    };
    for (const Case &c : cases) {
        Ref<KRBook> book = hardcover(scratch, c.insidePages, c.duplex, c.jumbo);
        Ref<KRHardcoverBookGenerator> g = generatorOf(book.get());
        ASSERT_TRUE(g);
        const std::string what = std::to_string(c.insidePages) + (c.duplex ? " duplex" : "") +
                                 (c.jumbo ? " jumbo" : "") + (c.bleed ? " bleed" : "");
        const NSSize wrap = g->documentPhotowrapSheetSize(c.bleed), jacket = g->documentCoverSheetSize(c.bleed);
        EXPECT_FLOAT_EQ(wrap.width, c.photowrapW) << what;
        EXPECT_FLOAT_EQ(wrap.height, c.photowrapH) << what;
        EXPECT_FLOAT_EQ(jacket.width, c.jacketW) << what;
        EXPECT_FLOAT_EQ(jacket.height, c.jacketH) << what;
        const KRHardcoverBookGenerator::JacketEdges e = g->jacketEdges(c.bleed);
        EXPECT_FLOAT_EQ(e.x1, c.x1) << what;
        EXPECT_FLOAT_EQ(e.x2, c.x2) << what;
        EXPECT_FLOAT_EQ(e.x3, c.x3) << what;
        const NSSize page = g->targetSizeForPage(book->pageAtIndex(3), c.bleed, true);
        EXPECT_FLOAT_EQ(page.width, (c.jumbo ? 909 : 792) + (c.bleed ? 9 : 0)) << what;
        EXPECT_FLOAT_EQ(page.height, (c.jumbo ? 702 : 612) + (c.bleed ? 9 : 0)) << what;
    }
}

TEST(KRHardcoverSheets, CoverFactorRelatesTheBoardToThePage) {
    Scratch scratch;
    EXPECT_FLOAT_EQ(generatorOf(hardcover(scratch, 20, false).get())->coverFactor(), 1.0254091f);
    EXPECT_FLOAT_EQ(generatorOf(hardcover(scratch, 20, false, true).get())->coverFactor(), 1.0217426f);
}

TEST(KRHardcoverFile, JacketPhotowrapThenTheInsidePages) {
    Scratch scratch;
    struct Case {
        bool production, jumbo;
        float jacketW, jacketH, wrapW, wrapH, pageW, pageH;
    } cases[] = {
        {false, false, 2357.8606f, 632.16f, 1706.6025f, 684, 792, 612},
        {true, false, 2366.8606f, 641.16f, 1715.6025f, 693, 801, 621},
        {false, true, 2709.4705f, 722.124f, 1934.9325f, 774, 909, 702},
    };
    for (const Case &c : cases) {
        Ref<KRBook> book = hardcover(scratch, 40, false, c.jumbo);
        Ref<KRHardcoverBookGenerator> g = generatorOf(book.get());
        EXPECT_TRUE(g->requiresCoverSheet());
        EXPECT_EQ(g->documentSheetCount(), 42);
        const std::string path = scratch / "hardcover.pdf";
        ASSERT_TRUE(c.production ? g->generateProductFileWithPath(NSString::stringWithUTF8String(path), 4)
                                 : g->generatePreviewFileWithPath(NSString::stringWithUTF8String(path), 4));
        const std::vector<CGRect> boxes = pdfPageBoxes(path);
        ASSERT_EQ(boxes.size(), 42u) << c.production << c.jumbo;
        EXPECT_NEAR(boxes[0].size.width, c.jacketW, 1e-3);
        EXPECT_NEAR(boxes[0].size.height, c.jacketH, 1e-3);
        EXPECT_NEAR(boxes[1].size.width, c.wrapW, 1e-3);
        EXPECT_NEAR(boxes[1].size.height, c.wrapH, 1e-3);
        for (size_t i = 2; i < boxes.size(); ++i) {
            EXPECT_FLOAT_EQ(boxes[i].size.width, c.pageW) << i;
            EXPECT_FLOAT_EQ(boxes[i].size.height, c.pageH) << i;
        }
        // The sheet pages went again.
        EXPECT_EQ(book->pageCount(), 44u);
    }
}

TEST(KRHardcoverFile, CoverFlapAndBackCoverPagesGetNoSheetOfTheirOwn) {
    Scratch scratch;
    Ref<KRBook> book = hardcover(scratch, 3, false);
    Ref<KRHardcoverBookGenerator> g = generatorOf(book.get());
    // Index 0 is the cover sheet; 1 the front flap, 2 to 4 inside, 5 back flap, 6 back cover.
    const std::string path = scratch / "pages.pdf";
    CGRect box = {{0, 0}, {792, 612}};
    CGContextRef pdf = KRPDFContextCreateWithPath(path.c_str(), &box, nullptr);
    ASSERT_TRUE(pdf);
    book->beginPDFTextGenerationForResolution(2);
    for (int i = 0; i < int(book->pageCount()); ++i) g->addSheetWithIndex(i, pdf, 4, false);
    book->finishPDFTextGeneration();
    CGPDFContextClose(pdf);
    CGContextRelease(pdf);
    EXPECT_EQ(pdfPageBoxes(path).size(), 3u);
}

TEST(KRHardcoverSpineTitle, LineBreaksAndTabsBecomeSingleSpaces) {
    struct Case {
        const char *title, *spine;
    } cases[] = {
        {"one\ttwo\n\nthree", "one two three"},
        {"a\r\nb", "a b"},
        {"Summer 2026", "Summer 2026"},
        {"a   b", "a  b"},   // one pass: the third space stays with its pair's replacement
        {"a    b", "a  b"},  // two pairs, each one space
        {"\tx\t", " x "},
        {"", ""},
    };
    for (const Case &c : cases) {
        Ref<NSAttributedString> title = NSAttributedString::attributedStringWithString(NSString::stringWithUTF8String(c.title));
        Ref<NSMutableAttributedString> spine = KRSpineTitleText(title);
        EXPECT_EQ(spine->string()->UTF8String(), std::string(c.spine)) << c.title;
    }
}

// A word pdftotext found on a page, with its box (points, from the top left).
struct PlacedWord {
    std::string text;
    double xMin, yMin, xMax, yMax;
};

std::vector<PlacedWord> wordsOnPage(const std::string &path, int page) {
    const std::string p = std::to_string(page);
    const std::string html = krtest::commandOutput("pdftotext -bbox -f " + p + " -l " + p + " '" + path + "' -");
    static const std::regex word("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
    std::vector<PlacedWord> words;
    for (auto i = std::sregex_iterator(html.begin(), html.end(), word); i != std::sregex_iterator(); ++i)
        words.push_back({(*i)[5], std::stod((*i)[1]), std::stod((*i)[2]), std::stod((*i)[3]), std::stod((*i)[4])});
    return words;
}

// The front cover's book title, the last text element of the cover.
void addTitle(KRBook *book, const char *text, bool requiresUserEdit) {
    auto d = NSMutableDictionary::dictionary();
    d->setObject("KRTextElement"_ns, "Class"_ns);
    d->setObject(NSString::stringWithUTF8String(text), "Text"_ns);
    d->setObject(NSNumber::numberWithBool(true), "BookTitle"_ns);
    d->setObject(NSNumber::numberWithBool(requiresUserEdit), "RequiresUserEdit"_ns);
    for (const char *key : {"X", "Y"}) d->setObject(NSNumber::numberWithInt(100), NSString::stringWithUTF8String(key));
    d->setObject(NSNumber::numberWithInt(400), "Width"_ns);
    d->setObject(NSNumber::numberWithInt(80), "Height"_ns);
    KRPage *front = book->firstPage();
    Ref<KRPageElement> title = KRPageElement::loadElementFromDict(d, front, "Test Theme"_ns, nullptr);
    ASSERT_TRUE(kr_cast<KRTextElement>(title));
    title->setParent(front);
    front->addElement(title, false);
}

// 40 inside pages, one side: the spine is 32.6025 wide; on the photowrap it
// runs from the back panel's edge at 792 + 45 = 837, on the jacket it ends at
// its right fold at 1195.2314. The title's words stand between the folds; an
// empty title, one of spaces only and one still to be edited leave the spine
// without text.
TEST(KRHardcoverSpineTitle, TheTitleStandsInTheSpineOfBothCoverSheets) {
    Scratch scratch;
    constexpr double kSpine = 32.602500438690186;
    // A title longer than one line of its box: the first line's words only.
    std::string longTitle;
    std::vector<std::string> longWords;
    for (int i = 0; i < 120; ++i) longWords.push_back("word" + std::to_string(i));
    for (const std::string &w : longWords) longTitle += (longTitle.empty() ? "" : " ") + w;
    struct Case {
        std::string title;
        bool requiresUserEdit;
        std::vector<std::string> words;
        bool firstLineOnly = false;  // words: the whole title, of which a first part shows
    } cases[] = {
        {"one\ttwo\n\nthree", false, {"one", "two", "three"}},
        {"Summer", false, {"Summer"}},
        {"Summer", true, {}},
        {"", false, {}},
        {"   ", false, {}},
        {longTitle, false, longWords, true},
    };
    for (const Case &c : cases) {
        Ref<KRBook> book = hardcover(scratch, 40, false);
        addTitle(book.get(), c.title.c_str(), c.requiresUserEdit);
        Ref<KRHardcoverBookGenerator> g = generatorOf(book.get());
        const std::string path = scratch / "spine.pdf";
        ASSERT_TRUE(g->generatePreviewFileWithPath(NSString::stringWithUTF8String(path), 4)) << c.title;
        // Pages from the top: the jacket is 632.16 high with its spine's centre
        // line at 316.08, the photowrap 684 with 342.
        struct Sheet {
            int page;
            double left, right, centreFromTop;
        } sheets[] = {{1, 1195.2314 - kSpine, 1195.2314, 632.16 - 316.08}, {2, 837, 837 + kSpine, 684 - 342}};
        for (const Sheet &sheet : sheets) {
            std::vector<std::string> inSpine;
            double top = 1e9, bottom = -1e9;
            for (const PlacedWord &w : wordsOnPage(path, sheet.page)) {
                // Words running down the strip between the folds (the cover's
                // own overflowing title text runs across).
                if (w.xMin < sheet.left - 0.01 || w.xMax > sheet.right + 0.01) continue;
                if (w.yMax - w.yMin <= w.xMax - w.xMin) continue;
                inSpine.push_back(w.text);
                EXPECT_NEAR(w.xMin, sheet.left + 4, 1.0) << w.text;  // 4 points from the left fold
                top = std::min(top, w.yMin);
                bottom = std::max(bottom, w.yMax);
            }
            // The line is centred on the centre line (within its glyphs' side bearings).
            if (!inSpine.empty()) {
                EXPECT_NEAR((top + bottom) / 2, sheet.centreFromTop, 2.0) << c.title;
            }
            if (c.firstLineOnly) {
                ASSERT_GT(inSpine.size(), 1u) << sheet.page;
                EXPECT_LT(inSpine.size(), c.words.size()) << sheet.page;
                EXPECT_TRUE(std::equal(inSpine.begin(), inSpine.end(), c.words.begin())) << sheet.page;
                EXPECT_LE(bottom - top, 592.16 + 1) << "at most the spine title's length";
            } else {
                EXPECT_EQ(inSpine, c.words) << "'" << c.title << "' on page " << sheet.page;
            }
        }
    }
}

bool isRed(const uint8_t *c) { return c[3] > 200 && c[0] > 180 && c[1] < 90 && c[2] < 90; }
bool isBlue(const uint8_t *c) { return c[3] > 200 && c[2] > 180 && c[0] < 90 && c[1] < 90; }

TEST(KRHardcoverSheets, BothCoverSheetsTakeTheFrontCoversBackground) {
    Scratch scratch;
    for (bool design : {false, true}) {
        ProjectShape shape{"HardcoverBook", 6, 12, {792, 612}, false, false};
        shape.prototypePages =
            "<dict><key>PageDesignTag</key><string>RedBack</string><key>PageType</key><string>Cover</string>"
            "<key>BackgroundColor</key><string>255,0,0,1</string><key>Elements</key><array></array></dict>";
        Ref<KRBook> book = makeProject(scratch, shape);
        for (const auto &page : book->pages()) page->setBackgroundColor(NSColor::colorWithDeviceRed(0, 0, 1, 1));
        book->lastPage()->setBackgroundColor(NSColor::colorWithDeviceRed(0, 1, 0, 1));
        book->pageAtIndex(1)->setBackgroundColor(NSColor::colorWithDeviceRed(0, 1, 0, 1));
        if (design) book->firstPage()->setBackgroundPageDesign("RedBack"_ns, nullptr, false);
        Ref<KRHardcoverBookGenerator> g = generatorOf(book.get());
        const std::string path = scratch / "covers.pdf";
        ASSERT_TRUE(g->generatePrintFileWithPath(NSString::stringWithUTF8String(path), 18));
        for (size_t sheet : {size_t(1), size_t(2)}) {
            const Pixels p = renderPage(path, sheet);
            ASSERT_GT(p.width, 0u);
            for (double share : {0.01, 0.2, 0.4, 0.5, 0.6, 0.8, 0.99}) {
                const uint8_t *c = p.at(size_t(share * double(p.width)), p.height / 2);
                EXPECT_TRUE(design ? isRed(c) : isBlue(c))
                    << (design ? "design " : "") << "sheet " << sheet << " at " << share << ": " << int(c[0])
                    << "," << int(c[1]) << "," << int(c[2]);
            }
        }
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

// 'r', 'g', 'y' for a clearly red, green or yellow pixel, '-' for anything
// else; (x, y) counted from the sheet's lower-left corner.
char colourAt(const Pixels &p, size_t x, size_t y) {
    if (x >= p.width || y >= p.height) return '?';  // off the sheet
    const uint8_t *c = p.at(x, p.height - 1 - y);
    const bool hiR = c[0] > 180, hiG = c[1] > 180, loR = c[0] < 90, loG = c[1] < 90, loB = c[2] < 90;
    if (hiR && loG && loB) return 'r';
    if (hiG && loR && loB) return 'g';
    if (hiR && hiG && loB) return 'y';
    return '-';
}

TEST(KRHardcoverSheets, CoverAndFlapPagesLandOnTheirPanels) {
    Scratch scratch;
    Ref<KRBook> book = hardcover(scratch, 20, false);  // spine 26.9325
    paint(book->firstPage(), 1, 0, 0);
    paint(book->lastPage(), 0, 1, 0);
    paint(book->pageAtIndex(1), 1, 1, 0);
    paint(book->pageAtIndex(22), 1, 1, 0);
    Ref<KRHardcoverBookGenerator> g = generatorOf(book.get());
    const std::string path = scratch / "panels.pdf";
    ASSERT_TRUE(g->generatePreviewFileWithPath(NSString::stringWithUTF8String(path), 144));
    struct Probe {
        size_t sheet, x, y;
        char colour;
    } probes[] = {
        // Dust jacket: back flap clipped at x1 350.505; back cover 350.505 to 1162.629,
        // from y 2.16 to 629.7 (612 x 1.0254); spine to 1189.56; front cover from
        // there. The flaps' elements are centred in a flap 342 wide (moved by
        // (342 - 792) / 2): the front flap, placed at x3 2010.19 and not clipped,
        // covers the front cover from 1785.19 on, the fold and the sheet's end.
        {1, 200, 300, 'y'},  {1, 342, 300, 'y'},  {1, 360, 300, 'g'},  {1, 1150, 300, 'g'},
        {1, 1176, 300, '-'}, {1, 1200, 300, 'r'}, {1, 1775, 300, 'r'}, {1, 1795, 300, 'y'},
        {1, 2006, 300, 'y'}, {1, 2340, 300, 'y'}, {1, 2100, 622, '-'}, {1, 600, 625, 'g'},
        {1, 600, 630, '-'},  {1, 1500, 625, 'r'}, {1, 1500, 630, '-'},
        // Photowrap: back cover 51.876 to 837 and 54 to 654.54; spine 837 to 863.93;
        // front cover 863.93 to 1676.06.
        {2, 40, 300, '-'},   {2, 60, 300, 'g'},   {2, 828, 300, 'g'},  {2, 850, 300, '-'},
        {2, 872, 300, 'r'},  {2, 1668, 300, 'r'}, {2, 1688, 300, '-'}, {2, 600, 46, '-'},
        {2, 600, 62, 'g'},   {2, 600, 646, 'g'},  {2, 600, 662, '-'},
    };
    const Pixels jacket = renderPage(path, 1), wrap = renderPage(path, 2);
    ASSERT_EQ(jacket.width, 2352u);
    ASSERT_EQ(jacket.height, 632u);  // 631.86 high: every probe above lies on the sheet
    ASSERT_EQ(wrap.width, 1700u);
    for (const Probe &p : probes)
        EXPECT_EQ(colourAt(p.sheet == 1 ? jacket : wrap, p.x, p.y), p.colour)
            << "sheet " << p.sheet << " at " << p.x << "," << p.y;
}

// Whether a red guide crosses pixel column x (or its neighbours) at row y
// from the bottom; `vertical` false looks along rows instead.
bool redLineAt(const Pixels &p, double at, size_t across, bool vertical) {
    for (long i = long(at) - 1; i <= long(at) + 1; ++i) {
        if (i < 0) continue;
        const size_t x = vertical ? size_t(i) : across, y = vertical ? across : size_t(i);
        if (x >= p.width || y >= p.height) continue;
        const uint8_t *c = p.at(x, p.height - 1 - y);
        if (c[0] > 150 && c[1] < 110 && c[2] < 110) return true;
    }
    return false;
}

TEST(KRHardcoverSheets, GuidesMarkTheFoldsAndTheWrap) {
    Scratch scratch;
    for (bool guides : {true, false}) {
        NSUserDefaults::standardUserDefaults()->setBool(guides, "PrintingGuidesEnabled"_ns);
        Ref<KRBook> book = hardcover(scratch, 20, false);
        Ref<KRHardcoverBookGenerator> g = generatorOf(book.get());
        const std::string path = scratch / "guides.pdf";
        const bool written = g->generatePreviewFileWithPath(NSString::stringWithUTF8String(path), 18);
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("PrintingGuidesEnabled"_ns);
        ASSERT_TRUE(written);
        const Pixels jacket = renderPage(path, 1), wrap = renderPage(path, 2);
        // Jacket: the folds of the flaps, the back cover's edges, the spine.
        for (double x : {342.0, 350.505, 1162.629, 1189.5615, 2001.6855, 2010.1905})
            EXPECT_EQ(redLineAt(jacket, x, 300, true), guides) << "jacket x " << x;
        EXPECT_FALSE(redLineAt(jacket, 700, 300, true));
        // Photowrap: the spine folds, then the wrap line and the lines 3 and 6 mm outside it.
        for (double x : {837.0, 863.9325, 27.0, 18.495, 9.99, 1700.9325 - 27, 1700.9325 - 18.495})
            EXPECT_EQ(redLineAt(wrap, x, 300, true), guides) << "photowrap x " << x;
        for (double y : {27.0, 18.495, 9.99, 684 - 27.0, 684 - 9.99})
            EXPECT_EQ(redLineAt(wrap, y, 400, false), guides) << "photowrap y " << y;
        EXPECT_FALSE(redLineAt(wrap, 400, 300, true));
        EXPECT_FALSE(redLineAt(wrap, 300, 400, false));
    }
}

TEST(KRHardcoverTextStyles, CaptionsFollowAChangedStyleButKeepTheirAlignment) {
    Scratch scratch;
    Ref<KRBook> book = hardcover(scratch, 2, false);
    Ref<KRHardcoverBookGenerator> g = generatorOf(book.get());
    auto before = kr_cast<KRTextElementStyle>(KRTextElementStyle::defaultStyle()->copyWithZone(nullptr));
    before->setAlignment(KRTextElementStyle::kLeft);
    before->setVerticalAlignment(KRTextElementStyle::kMiddle);
    auto changed = kr_cast<KRTextElementStyle>(KRTextElementStyle::defaultStyle()->copyWithZone(nullptr));
    changed->setAlignment(KRTextElementStyle::kCenter);
    changed->setVerticalAlignment(KRTextElementStyle::kBottom);
    auto other = kr_cast<KRTextElementStyle>(KRTextElementStyle::defaultTitleStyle()->copyWithZone(nullptr));

    struct Case {
        const char *kind;
        KRTextElementStyle *style;
        bool takesCopy;
    } cases[] = {
        {"Caption Above", before.get(), true}, {"Caption Below", before.get(), true},
        {"Caption Left", before.get(), true},  {"Caption Right", before.get(), true},
        {"Text", before.get(), false},         {"Caption Below", other.get(), false},
    };
    std::vector<Ref<KRTextElement>> elements;
    KRPage *page = book->pageAtIndex(2);
    for (const Case &c : cases) {
        auto element = makeRef<KRTextElement>();
        element->setParent(page);
        element->setRawTextType(NSString::stringWithUTF8String(c.kind));
        element->setTextStyle(c.style);
        page->addElement(element, false);
        elements.push_back(element);
    }
    g->_textStyleChanged(NSNotification::notificationWithName("KRTextStyleChanged"_ns, id(changed)).get());
    for (size_t i = 0; i < std::size(cases); ++i) {
        KRTextElementStyle *now = elements[i]->textStyle();
        if (!cases[i].takesCopy) {
            EXPECT_EQ(now, cases[i].style) << i;
            continue;
        }
        EXPECT_NE(now, before.get()) << i;
        EXPECT_NE(now, changed.get()) << i;
        EXPECT_TRUE(now->isEqual(id(changed))) << i;
        EXPECT_EQ(now->alignment(), uint32_t(KRTextElementStyle::kLeft)) << i;
        EXPECT_EQ(now->verticalAlignment(), uint32_t(KRTextElementStyle::kMiddle)) << i;
    }
    // A notification of something else changes nothing.
    g->_textStyleChanged(NSNotification::notificationWithName("KRTextStyleChanged"_ns, id(book)).get());
    EXPECT_EQ(elements[4]->textStyle(), before.get());
}

}  // namespace
