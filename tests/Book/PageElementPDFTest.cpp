// A page of elements drawn into a PDF file as the page draws them (context at
// each element's centre), rasterised by poppler's pdftoppm and read as pixels.
#include "BookElementFakes.h"

#include "Book/Elements/KRPageGuideElement.h"
#include "Book/Elements/KRTextElementStyle.h"

#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace {

using book_test::commandOutput;

Ref<KRPageElement> load(FakePage &page, std::initializer_list<std::pair<const char *, id>> entries) {
    auto d = NSMutableDictionary::dictionary();
    for (const auto &[key, value] : entries) d->setObject(value, NSString::stringWithUTF8String(key));
    return KRPageElement::loadElementFromDict(d, &page, nullptr, nullptr);
}
id num(double v) { return NSNumber::numberWithDouble(v); }

void drawAsThePageDoes(CGContextRef c, KRPageElement &e, CGFloat scale, int resolution) {
    NSRect r = e.drawingRect(scale);
    CGContextSaveGState(c);
    CGContextTranslateCTM(c, r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2);
    CGContextRotateCTM(c, e.rotationInRadians());
    e.fillPageContext(c, nullptr, {-r.size.width / 2, -r.size.height / 2}, 1, scale, false, resolution);
    CGContextRestoreGState(c);
}

// A 200 x 200 page's elements drawn into a PDF file at a resolution code and
// rasterised at 72 dpi.
struct Raster {
    std::string pdf;
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    // The pixel whose lower-left corner is the page point (x, y).
    const uint8_t *at(int x, int y) const { return &rgb[(size_t(h - 1 - y) * w + x) * 3]; }
};

Raster drawIntoPDF(const std::string &name, std::initializer_list<KRPageElement *> elements, int resolution) {
    Raster out;
    const std::string base = book_test::scratchFolder() + "/" + name;
    out.pdf = base + ".pdf";
    CGRect box = CGRectMake(0, 0, 200, 200);
    CGContextRef pdf = KRPDFContextCreateWithPath(out.pdf.c_str(), &box, nullptr);
    if (!pdf) return out;
    CGPDFContextBeginPage(pdf, nullptr);
    for (KRPageElement *e : elements) drawAsThePageDoes(pdf, *e, 1, resolution);
    CGPDFContextEndPage(pdf);
    CGContextRelease(pdf);
    commandOutput("timeout 20 pdftoppm -r 72 -singlefile '" + out.pdf + "' '" + base + "'");
    FILE *f = std::fopen((base + ".ppm").c_str(), "rb");
    if (!f) return out;
    int maxv = 0;
    if (std::fscanf(f, "P6 %d %d %d", &out.w, &out.h, &maxv) == 3 && out.w > 0 && out.h > 0) {
        std::fgetc(f);
        out.rgb.resize(size_t(out.w) * out.h * 3);
        if (std::fread(out.rgb.data(), 1, out.rgb.size(), f) != out.rgb.size()) out.rgb.clear();
    }
    std::fclose(f);
    return out;
}

struct Probe {
    int x, y;
    uint8_t r, g, b;
    const char *what;
};

void expectPixels(const Raster &raster, std::initializer_list<Probe> probes, const char *context) {
    ASSERT_EQ(raster.w, 200) << context;
    ASSERT_EQ(raster.h, 200) << context;
    ASSERT_FALSE(raster.rgb.empty()) << context;
    for (const auto &p : probes) {
        const uint8_t *c = raster.at(p.x, p.y);
        EXPECT_NEAR(c[0], p.r, 2) << context << ": " << p.what << " at " << p.x << "," << p.y;
        EXPECT_NEAR(c[1], p.g, 2) << context << ": " << p.what << " at " << p.x << "," << p.y;
        EXPECT_NEAR(c[2], p.b, 2) << context << ": " << p.what << " at " << p.x << "," << p.y;
    }
}

TEST(PageElementPDF, FramesLandAtTheirRectanglesAndGuidesStayOffPrint) {
    ASSERT_FALSE(commandOutput("command -v pdftoppm").empty()) << "pdftoppm (poppler-utils) is needed";
    FakePage page;
    page.size = {200, 200};
    auto frame = load(page, {{"Width", num(100)}, {"Height", num(60)}, {"X", num(100)}, {"Y", num(100)},
                             {"FillColor", "0,0,255,1"_ns}, {"BorderColor", "255,0,0,1"_ns},
                             {"BorderTop", num(10)}, {"BorderBottom", num(10)}, {"BorderLeft", num(10)},
                             {"BorderRight", num(10)}});
    auto turned = load(page, {{"Width", num(40)}, {"Height", num(10)}, {"X", num(170)}, {"Y", num(40)},
                              {"Rotation", num(90)}, {"FillColor", "0,255,0,1"_ns}});
    auto guide = load(page, {{"Class", "KRPageGuideElement"_ns}, {"Direction", "Vertical"_ns}, {"Location", num(20)}});
    ASSERT_TRUE(frame && turned && guide);
    expectPixels(drawIntoPDF("page", {frame.get(), turned.get(), guide.get()}, 2),
                 {
                     {55, 100, 255, 0, 0, "left border, 50 to 60"},
                     {100, 125, 255, 0, 0, "top border, 120 to 130"},
                     {100, 100, 0, 0, 255, "the fill inside"},
                     {45, 100, 255, 255, 255, "left of the frame"},
                     {100, 135, 255, 255, 255, "above the frame"},
                     {170, 55, 0, 255, 0, "the turned element: 10 wide, 40 high about (170, 40)"},
                     {180, 40, 255, 255, 255, "beside the turned element"},
                     {20, 150, 255, 255, 255, "no guide in print"},
                 },
                 "code 2");
}

// A book page drawn as production output draws it: the page raster (code 2)
// with every element, the vector layer (code 5) with the page's vector
// elements only. Art shows its image in the raster and the maker's logo only
// as vector art; the matte's bevels lie around its window; guides and the
// letters of outlined text are no text a PDF reader finds.
TEST(PageElementPDF, ABookPageInItsRasterAndVectorLayers) {
    ASSERT_FALSE(commandOutput("command -v pdftotext").empty()) << "pdftotext (poppler-utils) is needed";
    FakePage page;
    page.size = {200, 200};
    {  // the vector logo: an 80 x 40 PDF page, red
        const std::string logo = book_test::scratchFolder() + "/logo-zenta-gray.pdf";
        CGRect box = CGRectMake(0, 0, 80, 40);
        CGContextRef c = KRPDFContextCreateWithPath(logo.c_str(), &box, nullptr);
        ASSERT_TRUE(c);
        CGPDFContextBeginPage(c, nullptr);
        CGContextSetRGBFillColor(c, 1, 0, 0, 1);
        CGContextFillRect(c, box);
        CGPDFContextEndPage(c);
        CGContextRelease(c);
        page.appResources["logo-zenta-gray.pdf"] = logo;
    }
    {  // the theme's image of every art element: green
        CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
        CGContextRef tile = CGBitmapContextCreate(nullptr, 8, 8, 8, 32, space, kCGImageAlphaPremultipliedLast);
        CGColorSpaceRelease(space);
        CGContextSetRGBFillColor(tile, 0, 1, 0, 1);
        CGContextFillRect(tile, CGRectMake(0, 0, 8, 8));
        page.textureImage = CGBitmapContextCreateImage(tile);
        CGContextRelease(tile);
    }
    page.textStyles["Big"] = KRTextElementStyle::styleWithString("Big,Helvetica,24,28,Black,Left,Top"_ns, "Big"_ns, nullptr);
    auto window = NSMutableDictionary::dictionary();
    window->setObject(num(40), "Width"_ns);
    window->setObject(num(40), "Height"_ns);
    // Art 30..70 x 140..160, the logo 130..170 x 140..160, the matte 40..160 x
    // 30..90 with its window 80..120 x 40..80 and 6 of bevel around it, the
    // outlined text's box 50..150 x 100..130, a guide at x 20.
    auto art = load(page, {{"Class", "KRArtElement"_ns}, {"Image", "Shared/Swatches/leaf.png"_ns}, {"X", num(50)},
                           {"Y", num(150)}, {"Width", num(40)}, {"Height", num(20)}});
    auto logo = load(page, {{"Class", "KRArtElement"_ns}, {"Image", "Shared/Swatches/logo-zenta-gray.tiff"_ns},
                            {"Branding", NSNumber::numberWithBool(true)}, {"X", num(150)}, {"Y", num(150)},
                            {"Width", num(40)}, {"Height", num(20)}});
    auto matte = load(page, {{"Class", "KRMatteElement"_ns}, {"X", num(100)}, {"Y", num(60)}, {"Width", num(120)},
                             {"Height", num(60)}, {"FillColor", "255,255,255,1"_ns}, {"BevelThickness", num(6)},
                             {"WindowElements", NSArray::arrayWithObject(window)}});
    auto outlined = load(page, {{"Class", "KRVectorTextElement"_ns}, {"Text", "HI"_ns}, {"TextStyle", "Big"_ns},
                                {"FillColor", "0,0,255,1"_ns}, {"X", num(100)}, {"Y", num(115)},
                                {"Width", num(100)}, {"Height", num(30)}});
    auto guide = load(page, {{"Class", "KRPageGuideElement"_ns}, {"Direction", "Vertical"_ns}, {"Location", num(20)}});
    ASSERT_TRUE(art && logo && matte && outlined && guide);

    const Raster raster = drawIntoPDF("book-raster", {art.get(), logo.get(), matte.get(), outlined.get(), guide.get()}, 2);
    expectPixels(raster,
                 {
                     {50, 150, 0, 255, 0, "the art's image"},
                     {150, 150, 255, 255, 255, "no logo in the raster"},
                     {45, 60, 255, 255, 255, "the matte's board"},
                     {100, 60, 255, 255, 255, "the window, open to the paper"},
                     {77, 60, 226, 220, 214, "the left bevel, 74 to 80"},
                     {100, 83, 229, 227, 228, "the top bevel, 80 to 86"},
                     {20, 180, 255, 255, 255, "no guide"},
                 },
                 "code 2");
    // Letters of the outlined text take its blue fill somewhere in its box.
    int blue = 0;
    for (int y = 100; y < 130; ++y)
        for (int x = 50; x < 150; ++x) blue += raster.at(x, y)[2] > 200 && raster.at(x, y)[0] < 60;
    EXPECT_GT(blue, 20);

    std::vector<KRPageElement *> vectorLayer;
    for (KRPageElement *e : {art.get(), logo.get(), matte.get(), outlined.get(), guide.get()})
        if (e->isVectorElement()) vectorLayer.push_back(e);
    ASSERT_EQ(vectorLayer, std::vector<KRPageElement *>{logo.get()});
    const Raster vectors = drawIntoPDF("book-vectors", {logo.get()}, 5);
    expectPixels(vectors,
                 {
                     {150, 150, 255, 0, 0, "the vector logo, scaled to the element's width"},
                     {131, 141, 255, 0, 0, "the logo's lower-left corner"},
                     {168, 158, 255, 0, 0, "the logo's upper-right corner"},
                     {150, 162, 255, 255, 255, "above the logo"},
                     {50, 150, 255, 255, 255, "no art image in the vector layer"},
                 },
                 "code 5");

    for (const std::string &pdf : {raster.pdf, vectors.pdf}) {
        const std::string text = commandOutput("timeout 20 pdftotext '" + pdf + "' - 2>/dev/null");
        EXPECT_EQ(text.find("HI"), std::string::npos) << pdf << ": " << text;
    }
    CGImageRelease(page.textureImage);
}

// Every kind read from the same dictionary, alone on a 200 x 200 page, drawn
// as the page raster (code 2) and as print (code 5): a frame of 100 x 60 about
// (100, 100), so 50..150 x 70..130, filled blue. Kinds that draw the base's
// fill show it inside and leave the paper outside; a drawing element's frame
// is the page; text boxes leave their text to the page at both codes; month
// previews draw nothing into raster pages and their month as text into print;
// guides draw only on screen; a grid container draws only what it holds;
// outlined text fills only its letters, from the frame's lower-left corner,
// and they are no text a PDF reader finds.
TEST(PageElementPDF, EveryKindAtBothCodes) {
    ASSERT_FALSE(commandOutput("command -v pdftotext").empty()) << "pdftotext (poppler-utils) is needed";
    enum Look { kFrame, kWholePage, kNothing, kLetters };
    const struct {
        const char *kind;
        Look atRaster, atPrint;
        const char *printText;  // found in the print file, or none at all
    } cases[] = {
        {"KRPageElement", kFrame, kFrame, ""},
        {"KRArtElement", kFrame, kFrame, ""},
        {"KRTextElement", kNothing, kNothing, ""},
        {"KRVectorTextElement", kLetters, kLetters, ""},
        {"KRCompoundElement", kFrame, kFrame, ""},
        {"KRGridElement", kFrame, kFrame, ""},
        {"KRGridElementContainer", kNothing, kNothing, ""},
        {"KRCalendarElement", kFrame, kFrame, ""},
        {"KRCalendarElementCell", kFrame, kFrame, ""},
        {"KRCalendarPreviewElement", kNothing, kFrame, "31"},
        {"KRContactSheetElementCell", kFrame, kFrame, ""},
        {"KRDrawingElement", kWholePage, kWholePage, ""},
        {"KRVectorElement", kFrame, kFrame, ""},
        {"KRGroupElement", kFrame, kFrame, ""},
        {"KRMatteElement", kFrame, kFrame, ""},
        {"KRSegmentedArtElement", kFrame, kFrame, ""},
        {"KRPageGuideElement", kNothing, kNothing, ""},
        {"KRMapElement", kFrame, kFrame, ""},
        {"KRImageElement", kFrame, kFrame, ""},
    };
    for (const auto &c : cases)
        for (int code : {2, 5}) {
            FakePage page;
            page.size = {200, 200};
            auto e = load(page, {{"Class", NSString::stringWithUTF8String(c.kind)}, {"X", num(100)}, {"Y", num(100)},
                                 {"Width", num(100)}, {"Height", num(60)}, {"FillColor", "0,0,255,1"_ns},
                                 {"Text", "Hello"_ns}});
            ASSERT_TRUE(e) << c.kind;
            const std::string context = std::string(c.kind) + " at code " + std::to_string(code);
            const Raster raster = drawIntoPDF(std::string(c.kind) + "-" + std::to_string(code), {e.get()}, code);
            const Look look = code == 2 ? c.atRaster : c.atPrint;
            const uint8_t inside = look == kNothing ? 255 : 0, outside = look == kWholePage ? 0 : 255;
            if (look == kLetters) {
                int in = 0, out = 0;
                for (int y = 0; y < 200; ++y)
                    for (int x = 0; x < 200; ++x) {
                        const uint8_t *p = raster.at(x, y);
                        if (p[2] < 200 || p[0] > 200) continue;  // not blue ink
                        (x >= 50 && x < 150 && y >= 70 && y < 130 ? in : out)++;
                    }
                EXPECT_GT(in, 20) << context;
                EXPECT_EQ(out, 0) << context;
                EXPECT_EQ(raster.at(148, 128)[0], 255) << context << ": the frame's upper-right corner is paper";
            } else if (c.printText[0] == 0 || code == 2)
                expectPixels(raster,
                             {{100, 100, inside, inside, 255, "the frame's middle"},
                              {52, 72, inside, inside, 255, "inside its lower-left corner"},
                              {40, 100, outside, outside, 255, "left of the frame"},
                              {100, 135, outside, outside, 255, "above the frame"}},
                             context.c_str());
            else  // a month page: its board fills the frame, labels lie on it
                expectPixels(raster,
                             {{52, 72, 0, 0, 255, "inside its lower-left corner"},
                              {40, 100, 255, 255, 255, "left of the frame"},
                              {100, 135, 255, 255, 255, "above the frame"}},
                             context.c_str());
            const std::string text = commandOutput("timeout 20 pdftotext '" + raster.pdf + "' - 2>/dev/null");
            EXPECT_EQ(text.find("Hello"), std::string::npos) << context;
            if (code == 5 && c.printText[0])
                EXPECT_NE(text.find(c.printText), std::string::npos) << context << ": " << text;
            else
                EXPECT_EQ(text.find_first_not_of(" \n\f"), std::string::npos) << context << ": " << text;
        }
}

}  // namespace
