// A PDF made in memory, read back by poppler's tools.
#include "platform/Foundation/NSData.h"
#include "platform/Graphics/CoreGraphics.h"
#include "platform/Graphics/KRText.h"
#include "tests/fixtures/PdfReader.h"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace krtest;

TEST(PDFDataTest, PagesDrawnIntoMemoryReadBack) {
    auto data = NSMutableData::data();
    CGRect box = CGRectMake(0, 0, 200, 100);
    KRPDFInfo info;
    info.title = "Memory pages";
    CGContextRef c = KRPDFContextCreateWithData(data.get(), &box, &info);
    ASSERT_TRUE(c);
    CGPDFContextBeginPage(c, nullptr);
    CGContextSetRGBFillColor(c, 1, 0, 0, 1);
    CGContextFillRect(c, CGRectMake(20, 10, 40, 30));  // y up: rows 60 to 89 from the top
    KRTextRun run;
    run.text = "Hello memory";
    KRTextLayout(std::vector<KRTextRun>{run}).drawAtPoint(c, CGPointMake(80, 60), false);
    CGPDFContextEndPage(c);
    CGRect second = CGRectMake(0, 0, 300, 150);
    CGPDFContextBeginPage(c, &second);
    CGPDFContextEndPage(c);
    CGContextRelease(c);  // the last release ends the document
    ASSERT_GT(data->length(), 0u);
    std::string path = testing::TempDir() + "memory" + std::to_string(getpid()) + ".pdf";
    writeFile(path, data->bytes(), data->length());
    EXPECT_EQ(pdfinfoField(path, "Pages"), "2");
    EXPECT_EQ(pdfinfoField(path, "Title"), "Memory pages");
    EXPECT_EQ(pdfinfoField(path, "Page    1 size", 1), "200 x 100 pts");
    EXPECT_EQ(pdfinfoField(path, "Page    2 size", 2), "300 x 150 pts");
    EXPECT_NE(pdfPageText(path, 1).find("Hello memory"), std::string::npos);
    PdfRaster page = pdfPageRaster(path, 1);
    ASSERT_EQ(page.w, 200);
    ASSERT_EQ(page.h, 100);
    EXPECT_EQ(page.at(40, 75), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(page.at(15, 75), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(page.at(40, 55), (std::array<int, 3>{255, 255, 255}));
    EXPECT_FALSE(KRPDFContextCreateWithData(nullptr, &box, nullptr));
    CGRect empty = CGRectMake(0, 0, 0, 10);
    EXPECT_FALSE(KRPDFContextCreateWithData(data.get(), &empty, nullptr));
}

// A page far larger than any device takes drawing within a rect, shadowed
// text and a clip without its pixel boxes overflowing, and still ends.
TEST(PDFDataTest, HugePageTakesDrawing) {
    auto data = NSMutableData::data();
    const CGRect box = CGRectMake(0, 0, 1.4e29, 1.4e29);
    CGContextRef c = KRPDFContextCreateWithData(data.get(), &box, nullptr);
    ASSERT_TRUE(c);
    CGPDFContextBeginPage(c, &box);
    CGColorRef grey = CGColorCreateGenericRGB(0, 0, 0, 0.5);
    CGContextSetShadowWithColor(c, CGSizeMake(2, -2), 3, grey);
    CGColorRelease(grey);
    KRTextRun run;
    run.text = "Far";
    KRTextLayout(std::vector<KRTextRun>{run}).drawInRect(c, CGRectMake(1e28, 1e28, 1e28, 1e28), false);
    CGContextClipToRect(c, CGRectMake(-1e29, 5e28, 1e29, 1e29));
    CGContextSetRGBFillColor(c, 1, 0, 0, 1);
    CGContextFillRect(c, box);
    CGPDFContextEndPage(c);
    CGContextRelease(c);
    EXPECT_GT(data->length(), 0u);
}
