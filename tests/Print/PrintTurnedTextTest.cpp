// A turned text box of a print project comes out turned about its box's
// centre: in the sheets of a project's PDF as poppler reads them, and in the
// page text drawn into a bitmap.
#include "tests/Print/GeneratorTestSupport.h"
#include "tests/fixtures/CommandOutput.h"

#include "Book/Elements/KRTextElement.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "Print/BookSharpeningAttributes.h"

#include <regex>

using namespace generator_test;

namespace {

struct PlacedWord {
    std::string text;
    double xMin, yMin, xMax, yMax;  // points, from the top left
};

std::vector<PlacedWord> wordsOnPage(const std::string &path, int page) {
    const std::string p = std::to_string(page);
    const std::string html = krtest::commandOutput("pdftotext -bbox -f " + p + " -l " + p + " '" + path + "' -");
    static const std::regex word(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
    std::vector<PlacedWord> words;
    for (auto i = std::sregex_iterator(html.begin(), html.end(), word); i != std::sregex_iterator(); ++i)
        words.push_back({(*i)[5], std::stod((*i)[1]), std::stod((*i)[2]), std::stod((*i)[3]), std::stod((*i)[4])});
    return words;
}

// A text box of 300 x 40 about (250, 220) on the page (y up; a box's X and Y
// are its centre), turned by `degrees`.
void addTurnedText(KRPage *page, const char *text, double degrees) {
    auto d = NSMutableDictionary::dictionary();
    d->setObject("KRTextElement"_ns, "Class"_ns);
    d->setObject(NSString::stringWithUTF8String(text), "Text"_ns);
    d->setObject(NSNumber::numberWithInt(250), "X"_ns);
    d->setObject(NSNumber::numberWithInt(220), "Y"_ns);
    d->setObject(NSNumber::numberWithInt(300), "Width"_ns);
    d->setObject(NSNumber::numberWithInt(40), "Height"_ns);
    d->setObject(NSNumber::numberWithDouble(degrees), "Rotation"_ns);
    Ref<KRPageElement> box = KRPageElement::loadElementFromDict(d, page, "Test Theme"_ns, nullptr);
    ASSERT_TRUE(kr_cast<KRTextElement>(box));
    box->setParent(page);
    page->addElement(box, false);
}

// The box's centre is (250, 220), 392 from the top of a 612 high sheet.
// Unturned it spans x 100 to 400 and 372 to 412 from the top; turned a
// quarter either way it stands 40 wide and 300 high about the centre: x 230
// to 270, 242 to 542 from the top; a half turn keeps the box, upside down; a
// whole turn is none. The line is centred along the box and stands at the
// box's top edge, wherever the turn takes that edge.
TEST(PrintTurnedText, ATurnedTextBoxPrintsTurnedAboutItsCentre) {
    ASSERT_FALSE(krtest::commandOutput("command -v pdftotext").empty()) << "pdftotext (poppler-utils) is needed";
    struct Case {
        double degrees;
        bool upright;         // words run across (else down or up the page)
        int order;            // the words follow each other: +1 rightwards or downwards, -1 the other way
        double xMin, xMax, yMin, yMax;  // the box on the sheet, from the top
        char topEdge;         // where the box's top went: Top, Left, Right or Bottom of the sheet
    } cases[] = {
        {0, true, +1, 100, 400, 372, 412, 'T'},    {90, false, -1, 230, 270, 242, 542, 'L'},
        {-90, false, +1, 230, 270, 242, 542, 'R'}, {270, false, +1, 230, 270, 242, 542, 'R'},
        {180, true, -1, 100, 400, 372, 412, 'B'},  {360, true, +1, 100, 400, 372, 412, 'T'},
    };
    Scratch scratch;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.degrees);
        Ref<KRBook> book = makeProject(scratch, {"LargeSoftcoverBook", 7, 6});
        addTurnedText(book->pageAtIndex(1), "Harbour at dusk", c.degrees);
        Ref<KRBookGenerator> g = KRBookGenerator::generatorForProductType("LargeSoftcoverBook"_ns, book.get());
        g->setSharpeningAttributes(makeRef<BookSharpeningAttributes>());
        const std::string path = scratch / "turned.pdf";
        ASSERT_TRUE(g->generatePreviewFileWithPath(NSString::stringWithUTF8String(path), 9));
        // Sheet 1 is the cover sheet; the second page stands on sheet 2.
        const std::vector<PlacedWord> words = wordsOnPage(path, 2);
        ASSERT_EQ(words.size(), 3u);
        const char *const expected[] = {"Harbour", "at", "dusk"};
        for (size_t i = 0; i < 3; ++i) {
            const PlacedWord &w = words[i];
            EXPECT_EQ(w.text, expected[i]);
            EXPECT_GE(w.xMin, c.xMin - 1) << w.text;
            EXPECT_LE(w.xMax, c.xMax + 1) << w.text;
            EXPECT_GE(w.yMin, c.yMin - 1) << w.text;
            EXPECT_LE(w.yMax, c.yMax + 1) << w.text;
            if (i == 0) continue;
            const PlacedWord &before = words[i - 1];
            const double step = c.upright ? w.xMin - before.xMin : w.yMin - before.yMin;
            EXPECT_GT(step * c.order, 0) << w.text;
        }
        double left = 1e9, right = -1e9, high = 1e9, low = -1e9, top = 0;
        for (const PlacedWord &w : words) {
            left = std::min(left, w.xMin), right = std::max(right, w.xMax);
            high = std::min(high, w.yMin), low = std::max(low, w.yMax);
        }
        EXPECT_EQ(right - left > low - high, c.upright) << "the line runs across or along the page";
        EXPECT_NEAR(c.upright ? (left + right) / 2 : (high + low) / 2, c.upright ? 250 : 392, 1.5)
            << "centred along the box";
        switch (c.topEdge) {
        case 'T': top = words[0].yMin - c.yMin; break;
        case 'B': top = c.yMax - words[0].yMax; break;
        case 'L': top = words[0].xMin - c.xMin; break;
        default: top = c.xMax - words[0].xMax; break;
        }
        EXPECT_NEAR(top, 0, 1.0) << "the line at the box's top edge";
    }
}

// Red capitals in a box of 300 x 40 about the centre of a 400 x 400 page,
// turned a quarter: drawn into a bitmap for production page images (kind 2)
// and from the print text PDF (kind 3), the ink stays within x 180 to 220
// and y 50 to 350 and fills that strip's length; none is left where the
// unturned box would be.
TEST(PrintTurnedText, TheTurnedTextIsInkedAlongTheTurnedBox) {
    for (int kind : {2, 3}) {
        SCOPED_TRACE(kind);
        Ref<KRBook> book = KRBook::init();
        book->setProductTypeCode(7);
        book->setBookSize({400, 400});
        auto box = makeRef<KRTextElement>();
        box->setLocation({50, 180});
        box->setSize({300, 40});
        box->setRotation(90);
        auto attributes = NSMutableDictionary::dictionary();
        attributes->setObject(NSFont::boldSystemFontOfSize(24), NSFontAttributeName.str());
        attributes->setObject(NSColor::colorWithDeviceRed(1, 0, 0, 1), NSForegroundColorAttributeName.str());
        box->setAttributedString(NSAttributedString::attributedStringWithString("MMMMMMMMMM"_ns, attributes));
        book->addPage(KRPage::initWithBook(book.get(), {box}));
        book->beginPDFTextGenerationForResolution(kind);
        CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
        CGContextRef bitmap = CGBitmapContextCreate(nullptr, 400, 400, 8, 1600, space, kCGImageAlphaPremultipliedLast);
        book->overlayTextInContext(bitmap, 0, {0, 0}, kind, false, 1);
        const auto *pixels = static_cast<const uint8_t *>(CGBitmapContextGetData(bitmap));
        int inside = 0, outside = 0, lowest = 400, highest = -1;
        for (int row = 0; row < 400; ++row)
            for (int x = 0; x < 400; ++x) {
                const uint8_t *p = pixels + row * 1600 + x * 4;
                if (p[3] < 128 || p[0] < 128) continue;
                const int y = 399 - row;  // y up
                const bool inStrip = x >= 180 && x < 220 && y >= 50 && y < 350;
                ++(inStrip ? inside : outside);
                if (inStrip) lowest = std::min(lowest, y), highest = std::max(highest, y);
            }
        EXPECT_GT(inside, 1000);
        EXPECT_EQ(outside, 0);
        // Ten capitals of a 24-point bold face run well over half the strip's length.
        EXPECT_GT(highest - lowest, 150);
        CGContextRelease(bitmap);
        CGColorSpaceRelease(space);
        book->finishPDFTextGeneration();
    }
}

}  // namespace
