// The text overlay of a project: the text PDF of printing and slideshows
// (square pages of the larger page side, as poppler reads it, gone at the
// finish), and one page's text drawn moved and scaled for other output.
#include "BookElementFakes.h"

#include "Book/Project/KRBook.h"
#include "Book/Project/KRMultiPageTextView.h"
#include "Book/Project/KRPage.h"

#include "Utils/FilePath.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using book_test::commandOutput;

// Paints a red square: what a text view of the page would draw.
struct RedSquare : NSView {
    using NSView::NSView;
    void drawRect(NSRect) override {
        NSColor::colorWithDeviceRed(1, 0, 0, 1)->set();
        NSRectFill(bounds());
    }
};

Ref<KRBook> project(NSSize size, int pages, int code = 7) {
    auto book = KRBook::init();
    book->setProductTypeCode(code);
    book->setBookSize(size);
    for (int i = 0; i < pages; ++i) book->addPage(KRPage::initWithBook(book.get(), {}));
    return book;
}

// The text PDF file of the project in the private temporary folder.
std::string textPDFPath(const KRBook &book) {
    return std::string(FilePath::temporaryDirectory()->UTF8String()) + "/" +
           std::to_string(static_cast<int>(reinterpret_cast<uintptr_t>(&book))) + "-text.pdf";
}

TEST(BookTextOverlay, PrintingMakesSquareTextPagesOfTheLargerSide) {
    ASSERT_FALSE(commandOutput("command -v pdfinfo").empty()) << "pdfinfo (poppler-utils) is needed";
    struct Case {
        NSSize size;
        int kind;
        const char *pageSize;
    } cases[] = {{{792, 612}, 3, "792 x 792 pts"}, {{612, 792}, 4, "792 x 792 pts"}, {{400, 300}, 3, "400 x 400 pts"}};
    for (const auto &c : cases) {
        auto book = project(c.size, 3);
        book->beginPDFTextGenerationForResolution(c.kind);
        std::string path = textPDFPath(*book);
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        std::string info = commandOutput("pdfinfo '" + path + "'");
        EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
        EXPECT_NE(info.find(std::string("Page size:       ") + c.pageSize), std::string::npos) << info;
        ASSERT_TRUE(book->bookTextPDFDocument());
        EXPECT_EQ(CGPDFDocumentGetNumberOfPages(book->bookTextPDFDocument()), 3u);
        ASSERT_TRUE(book->bookTextView());
        EXPECT_EQ(book->bookTextView()->frame().size.width, std::max(c.size.width, c.size.height));
        book->finishPDFTextGeneration();
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_FALSE(book->bookTextView());
        EXPECT_FALSE(book->bookTextPDFDocument());
    }
}

TEST(BookTextOverlay, ProductionOutputMakesNoTextPDF) {
    auto book = project({792, 612}, 2);
    book->beginPDFTextGenerationForResolution(2);
    EXPECT_FALSE(std::filesystem::exists(textPDFPath(*book)));
    EXPECT_FALSE(book->bookTextPDFDocument());
    ASSERT_TRUE(book->bookTextView());
    EXPECT_EQ(book->bookTextView()->page(), book->pageAtIndex(0));
    NSRange range{0, 0};
    EXPECT_TRUE(book->bookTextView()->knowsPageRange(&range));
    EXPECT_EQ(range.location, 1u);
    EXPECT_EQ(range.length, 2u);
    NSRect r = book->bookTextView()->rectForPage(2);
    EXPECT_EQ(book->bookTextView()->page(), book->pageAtIndex(1));
    EXPECT_EQ(r.size.width, 792);
    EXPECT_EQ(r.size.height, 792);
    book->finishPDFTextGeneration();
}

struct Bitmap {
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = CGBitmapContextCreate(nullptr, 200, 200, 8, 800, space, kCGImageAlphaPremultipliedLast);
    ~Bitmap() {
        CGContextRelease(c);
        CGColorSpaceRelease(space);
    }
    // Red at (x, y), y counted from the bottom.
    bool red(int x, int y) const {
        auto *p = static_cast<const uint8_t *>(CGBitmapContextGetData(c)) + ((199 - y) * 200 + x) * 4;
        return p[0] > 200 && p[1] < 50 && p[3] > 200;
    }
};

TEST(BookTextOverlay, OtherOutputDrawsThePageTextMovedAndScaled) {
    // The text of a 100 x 100 page: a red square at (10, 10) of side 20.
    auto book = project({100, 100}, 2);
    book->beginPDFTextGenerationForResolution(2);
    book->bookTextView()->addSubview(makeRef<RedSquare>(NSRect{{10, 10}, {20, 20}}));
    Bitmap bitmap;
    CGAffineTransform before = CGContextGetCTM(bitmap.c);
    book->overlayTextInContext(bitmap.c, 0, {30, 40}, 2, false, 2.0f);
    CGAffineTransform after = CGContextGetCTM(bitmap.c);
    EXPECT_FLOAT_EQ(after.tx, before.tx);
    EXPECT_FLOAT_EQ(after.ty, before.ty);
    EXPECT_FLOAT_EQ(after.a, before.a);
    // Moved to (30, 40), scaled by 2: the square covers (50, 60) to (90, 100).
    EXPECT_TRUE(bitmap.red(52, 62));
    EXPECT_TRUE(bitmap.red(88, 98));
    EXPECT_FALSE(bitmap.red(47, 62));
    EXPECT_FALSE(bitmap.red(70, 103));
    EXPECT_FALSE(bitmap.red(15, 15));  // not where the text view has it
    book->finishPDFTextGeneration();
}

TEST(BookTextOverlay, PrintAndSlideshowOverlaysLeaveTheContextAsTheyFoundIt) {
    auto book = project({792, 612}, 2);
    book->beginPDFTextGenerationForResolution(3);
    for (int kind : {3, 4, 2}) {
        Bitmap bitmap;
        CGContextTranslateCTM(bitmap.c, 5, 7);
        CGAffineTransform before = CGContextGetCTM(bitmap.c);
        book->overlayTextInContext(bitmap.c, 1, {30, 40}, kind, true, 3.0f);
        CGAffineTransform after = CGContextGetCTM(bitmap.c);
        EXPECT_FLOAT_EQ(after.tx, before.tx) << kind;
        EXPECT_FLOAT_EQ(after.ty, before.ty) << kind;
        EXPECT_FLOAT_EQ(after.d, before.d) << kind;
    }
    // Without a text view nothing is drawn and nothing breaks.
    book->finishPDFTextGeneration();
    Bitmap bitmap;
    book->overlayTextInContext(bitmap.c, 0, {0, 0}, 2, false, 1.0f);
    book->overlayTextInContext(bitmap.c, 0, {0, 0}, 3, false, 1.0f);
    book->overlayTextInContext(nullptr, 0, {0, 0}, 4, false, 1.0f);
}

TEST(BookTextOverlay, CalendarPagesCacheTheirPDFForPrinting) {
    struct Cached : KRPageElement {
        bool calendar = false;
        int cached = 0;
        bool isCalendarElement() const override { return calendar; }
        void cachePDFData() override { ++cached; }
    };
    auto book = KRBook::init();
    book->setProductTypeCode(12);
    book->setBookSize({400, 300});
    auto grid = makeRef<Cached>(), caption = makeRef<Cached>(), onCover = makeRef<Cached>();
    grid->calendar = true;
    auto cover = KRPage::initWithBook(book.get(), {onCover});
    auto month = KRPage::initWithBook(book.get(), {grid, caption});
    book->addPage(cover);
    book->addPage(month);
    book->beginPDFTextGenerationForResolution(2);
    EXPECT_EQ(grid->cached, 0);
    book->beginPDFTextGenerationForResolution(4);
    EXPECT_EQ(grid->cached, 1);
    EXPECT_EQ(caption->cached, 1);
    EXPECT_EQ(onCover->cached, 0);
    book->finishPDFTextGeneration();
    // Other products cache nothing.
    book->setProductTypeCode(7);
    book->beginPDFTextGenerationForResolution(3);
    EXPECT_EQ(grid->cached, 1);
    book->finishPDFTextGeneration();
}

}  // namespace
