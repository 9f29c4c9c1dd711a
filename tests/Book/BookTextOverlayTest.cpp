// The text overlay of a project: the text PDF of printing and slideshows
// (square pages of the larger page side, as poppler reads it, gone at the
// finish), and one page's text drawn moved and scaled for other output.
#include "BookElementFakes.h"

#include "Book/Project/KRBook.h"
#include "Book/Editor/Views/KRMultiPageTextView.h"
#include "Book/Project/KRPage.h"
#include "Book/Elements/KRTextElement.h"
#include "Book/Elements/KRTextElementView.h"

#include "Utils/FilePath.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using book_test::commandOutput;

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

// A text box of red capitals at (x, y) of the given size.
Ref<KRTextElement> redText(NSPoint at, NSSize size, const char *text = "MMMM") {
    auto box = makeRef<KRTextElement>();
    box->setLocation(at);
    box->setSize(size);
    auto attributes = NSMutableDictionary::dictionary();
    attributes->setObject(NSFont::boldSystemFontOfSize(18), NSFontAttributeName.str());
    attributes->setObject(NSColor::colorWithDeviceRed(1, 0, 0, 1), NSForegroundColorAttributeName.str());
    box->setAttributedString(NSAttributedString::attributedStringWithString(NSString::stringWithUTF8String(text),
                                                                            attributes));
    return box;
}

TEST(BookTextOverlay, OtherOutputDrawsThePageTextMovedAndScaled) {
    // The text of a 100 x 100 page: red capitals in a box at (10, 10) of 60 x 30.
    auto book = KRBook::init();
    book->setProductTypeCode(7);
    book->setBookSize({100, 100});
    book->addPage(KRPage::initWithBook(book.get(), {redText({10, 10}, {60, 30})}));
    book->addPage(KRPage::initWithBook(book.get(), {}));
    book->beginPDFTextGenerationForResolution(2);
    Bitmap bitmap;
    CGAffineTransform before = CGContextGetCTM(bitmap.c);
    book->overlayTextInContext(bitmap.c, 0, {30, 40}, 2, false, 2.0f);
    CGAffineTransform after = CGContextGetCTM(bitmap.c);
    EXPECT_FLOAT_EQ(after.tx, before.tx);
    EXPECT_FLOAT_EQ(after.ty, before.ty);
    EXPECT_FLOAT_EQ(after.a, before.a);
    // Moved to (30, 40), scaled by 2: the text lies in (50, 60) to (170, 120).
    int inside = 0, outside = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            if (bitmap.red(x, y)) ++(x >= 50 && x < 170 && y >= 60 && y < 120 ? inside : outside);
    EXPECT_GT(inside, 200) << "the text is drawn";
    EXPECT_EQ(outside, 0);
    // The page without text draws none.
    Bitmap empty;
    book->overlayTextInContext(empty.c, 1, {30, 40}, 2, false, 2.0f);
    int any = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) any += empty.red(x, y);
    EXPECT_EQ(any, 0);
    book->finishPDFTextGeneration();
}

// Each page's text views: its text boxes without the placeholders, and
// copies of its page numbers, flipped on a left page and moved left by the
// binding margin on a right one; the page's own numbers stay as they were.
TEST(BookTextOverlay, TextPagesLeaveOutPlaceholdersAndPlaceCopiesOfThePageNumbers) {
    auto book = KRBook::init();
    book->setProductTypeCode(7);
    book->setBookSize({400, 300});
    auto shown = redText({20, 30}, {100, 40}), placeholder = redText({20, 100}, {100, 40});
    placeholder->setRequiresUserEdit(true);
    std::vector<Ref<KRPageElement>> numbers;
    for (int i = 0; i < 3; ++i) {
        book->addPage(KRPage::initWithBook(book.get(), i == 0 ? std::vector<Ref<KRPageElement>>{shown, placeholder}
                                                             : std::vector<Ref<KRPageElement>>{}));
        numbers.push_back(redText({300, 10}, {40, 20}, "7"));
        book->pageAtIndex(i)->setPageNumberElements({numbers.back()});
        book->pageAtIndex(i)->setBindingMargin(12);
    }
    book->beginPDFTextGenerationForResolution(2);
    KRMultiPageTextView *view = book->bookTextView();
    ASSERT_TRUE(view);
    int lefts = 0, rights = 0;
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        view->rectForPage(n);
        KRPage *page = book->pageAtIndex(n - 1);
        ASSERT_EQ(view->page(), page);
        std::vector<KRTextElementView *> texts;
        for (const Ref<NSView> &sub : view->subviewList())
            if (auto *t = dynamic_cast<KRTextElementView *>(sub.get())) texts.push_back(t);
        ASSERT_EQ(texts.size(), n == 1 ? 2u : 1u) << "the placeholder leaves no text view";
        if (n == 1) {
            EXPECT_TRUE(NSEqualRects(texts[0]->frame(), NSMakeRect(20, 30, 100, 40)));
            EXPECT_EQ(std::string(texts[0]->string()->UTF8String()), "MMMM");
        }
        KRTextElementView *number = texts.back();
        // By hand: a double-sided book without a theme numbers its pages by
        // index, and an even number lies to the left: indexes 0 and 2 left, 1 right.
        const bool left = (n - 1) % 2 == 0;
        EXPECT_EQ(page->pageLaysToLeft(), left);
        (left ? lefts : rights) += 1;
        EXPECT_DOUBLE_EQ(NSMinX(number->frame()), left ? 300 : 300 - 12);
        EXPECT_EQ(numbers[size_t(n - 1)]->location().x, 300) << "the page's own number stays";
        EXPECT_FALSE(numbers[size_t(n - 1)]->shouldFlipX());
    }
    EXPECT_EQ(lefts, 2) << "two left pages among the three";
    EXPECT_EQ(rights, 1) << "a right page among the three";
    book->finishPDFTextGeneration();
}

// A page's text PDF holds its text, as poppler reads it.
TEST(BookTextOverlay, APagesTextPDFHoldsItsText) {
    ASSERT_FALSE(commandOutput("command -v pdftotext").empty()) << "pdftotext (poppler-utils) is needed";
    auto book = KRBook::init();
    book->setProductTypeCode(7);
    book->setBookSize({400, 300});
    book->addPage(KRPage::initWithBook(book.get(), {redText({20, 30}, {300, 40}, "Harbour at dusk")}));
    book->beginPDFTextGenerationForResolution(2);
    Ref<NSData> data = book->bookTextView()->pdfDataForPage(1);
    ASSERT_TRUE(data && data->length() > 0);
    const std::string path = std::string(FilePath::temporaryDirectory()->UTF8String()) + "/text-page.pdf";
    ASSERT_TRUE(data->writeToFile(NSString::stringWithUTF8String(path), true));
    EXPECT_NE(commandOutput("pdftotext '" + path + "' -").find("Harbour at dusk"), std::string::npos);
    std::filesystem::remove(path);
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
