// A page of elements drawn into a PDF file as the page draws them (context at
// each element's centre), rasterised by poppler's pdftoppm and read as pixels.
#include "BookElementFakes.h"

#include "Book/Elements/KRPageGuideElement.h"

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

    std::string base = book_test::scratchFolder() + "/page";
    CGRect box = CGRectMake(0, 0, 200, 200);
    CGContextRef pdf = KRPDFContextCreateWithPath((base + ".pdf").c_str(), &box, nullptr);
    ASSERT_TRUE(pdf);
    CGPDFContextBeginPage(pdf, nullptr);
    for (KRPageElement *e : {frame.get(), turned.get(), guide.get()}) drawAsThePageDoes(pdf, *e, 1, 2);
    CGPDFContextEndPage(pdf);
    CGContextRelease(pdf);
    commandOutput("pdftoppm -r 72 -singlefile '" + base + ".pdf' '" + base + "'");

    FILE *f = std::fopen((base + ".ppm").c_str(), "rb");
    ASSERT_TRUE(f);
    int w = 0, h = 0, maxv = 0;
    ASSERT_EQ(std::fscanf(f, "P6 %d %d %d", &w, &h, &maxv), 3);
    std::fgetc(f);
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    ASSERT_EQ(std::fread(rgb.data(), 1, rgb.size(), f), rgb.size());
    std::fclose(f);
    ASSERT_EQ(w, 200);
    ASSERT_EQ(h, 200);
    // The pixel whose lower-left corner is the page point (x, y).
    auto px = [&](int x, int y) { return &rgb[(size_t(199 - y) * w + x) * 3]; };
    struct Probe {
        int x, y;
        uint8_t r, g, b;
    } probes[] = {
        {55, 100, 255, 0, 0},    // left border, 50 to 60
        {100, 125, 255, 0, 0},   // top border, 120 to 130
        {100, 100, 0, 0, 255},   // the fill inside
        {45, 100, 255, 255, 255},
        {100, 135, 255, 255, 255},
        {170, 55, 0, 255, 0},    // the turned element: 10 wide, 40 high about (170, 40)
        {180, 40, 255, 255, 255},
        {20, 150, 255, 255, 255}, // no guide in print
    };
    for (const auto &p : probes) {
        const uint8_t *c = px(p.x, p.y);
        EXPECT_NEAR(c[0], p.r, 2) << p.x << "," << p.y;
        EXPECT_NEAR(c[1], p.g, 2) << p.x << "," << p.y;
        EXPECT_NEAR(c[2], p.b, 2) << p.x << "," << p.y;
    }
}

}  // namespace
