// Views into PDF: a rect of a view with its subviews, and the print
// operation's save job page by page; read back with poppler's tools, pixels
// at rectangles computed by hand.
#include "KitTestSupport.h"

#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSURL.h"
#include "tests/fixtures/PdfReader.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace krtest;

namespace {

using Pixel = std::array<int, 3>;
const Pixel kWhite{255, 255, 255}, kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0};

void fill(Ref<NSColor> colour, NSRect r) {
    colour->setFill();
    NSRectFill(r);
}

// Unflipped: red in its lower-left 20 x 20.
class Backdrop : public NSView {
    KR_DECLARE_CLASS(Backdrop, NSView)
public:
    explicit Backdrop(NSRect frame) : NSView(frame) {}
    void drawRect(NSRect) override {
        fill(NSColor::whiteColor(), bounds());
        fill(NSColor::redColor(), NSMakeRect(0, 0, 20, 20));
    }
};
KR_DEFINE_CLASS(Backdrop, NSView)

// Flipped: blue in its top-left 20 x 10, and a line of text.
class Corner : public NSView {
    KR_DECLARE_CLASS(Corner, NSView)
public:
    explicit Corner(NSRect frame) : NSView(frame) {}
    bool isFlipped() const override { return true; }
    void drawRect(NSRect) override {
        fill(NSColor::blueColor(), NSMakeRect(0, 0, 20, 10));
        KRStringDrawAtPoint("Inside PDF"_ns, NSMakePoint(0, 20), nullptr);
    }
};
KR_DEFINE_CLASS(Corner, NSView)

// Flipped, three pages of 200 x 100 one under the other, each with green in
// its top-left 20 x 10 and its number; draws only the pages asked for.
class Pages : public NSView {
    KR_DECLARE_CLASS(Pages, NSView)
public:
    Pages() : NSView(NSMakeRect(0, 0, 200, 300)) {}
    bool isFlipped() const override { return true; }
    bool knowsPageRange(NSRange *range) override {
        *range = NSMakeRange(1, 3);
        return true;
    }
    NSRect rectForPage(NSInteger page) override { return NSMakeRect(0, CGFloat(page - 1) * 100, 200, 100); }
    void drawRect(NSRect dirty) override {
        for (int p = 0; p < 3; ++p) {
            if (!NSIntersectsRect(dirty, rectForPage(p + 1))) continue;
            fill(NSColor::greenColor(), NSMakeRect(0, p * 100, 20, 10));
            KRStringDrawAtPoint(NSString::stringWithFormat("Page %d", p + 1), NSMakePoint(40, p * 100 + 20), nullptr);
        }
    }
};
KR_DEFINE_CLASS(Pages, NSView)

std::string tempPath(const char *name) { return testing::TempDir() + name + std::to_string(getpid()) + ".pdf"; }

std::string written(const Ref<NSData> &data, const char *name) {
    std::string path = tempPath(name);
    writeFile(path, data->bytes(), data->length());
    return path;
}

Ref<NSPrintInfo> saveJob(const std::string &path, NSSize paper, CGFloat margin) {
    auto d = NSPrintInfo::sharedPrintInfo()->dictionary()->mutableCopy();
    d->setObject(NSValue::valueWithSize(paper), NSPrintPaperSize.str());
    for (NSStringConstant k : {NSPrintLeftMargin, NSPrintRightMargin, NSPrintTopMargin, NSPrintBottomMargin})
        d->setObject(NSNumber::numberWithDouble(margin), k.str());
    d->setObject(NSNumber::numberWithInt(paper.width > paper.height ? NSLandscapeOrientation : NSPortraitOrientation),
                 NSPrintOrientation.str());
    d->setObject(NSPrintSaveJob.str(), NSPrintJobDisposition.str());
    d->setObject(NSString::stringWithUTF8String(path), NSPrintSavePath.str());
    return NSPrintInfo::printInfoWithDictionary(d);
}

}  // namespace

class PrintOperationTest : public KitTest {};

// The subview's frame (50, 20, 100, 50) puts its top-left corner 30 rows
// below the top of a 100-high page.
TEST_F(PrintOperationTest, AViewsRectWithItsSubviewsBecomesOnePDFPage) {
    auto back = makeRef<Backdrop>(NSMakeRect(0, 0, 200, 100));
    back->addSubview(makeRef<Corner>(NSMakeRect(50, 20, 100, 50)));
    struct Case {
        NSRect rect;
        int width;
        std::vector<std::pair<NSPoint, Pixel>> pixels;
    } cases[] = {
        {NSMakeRect(0, 0, 200, 100), 200,
         {{{60, 35}, kBlue}, {{60, 45}, kWhite}, {{75, 35}, kWhite}, {{10, 90}, kRed}, {{30, 90}, kWhite}}},
        {NSMakeRect(40, 0, 100, 100), 100, {{{20, 35}, kBlue}, {{5, 35}, kWhite}, {{5, 90}, kWhite}}},
    };
    for (const Case &c : cases) {
        std::string path = written(back->dataWithPDFInsideRect(c.rect), "view");
        EXPECT_EQ(pdfinfoField(path, "Pages"), "1");
        EXPECT_EQ(pdfinfoField(path, "Page size"), std::to_string(c.width) + " x 100 pts");
        EXPECT_NE(pdfPageText(path, 1).find("Inside PDF"), std::string::npos);
        PdfRaster r = pdfPageRaster(path, 1);
        for (auto [p, want] : c.pixels) EXPECT_EQ(r.at(int(p.x), int(p.y)), want) << p.x << "," << p.y;
    }
}

// A page that looks at the save path while it is drawn.
class Peeker : public NSView {
    KR_DECLARE_CLASS(Peeker, NSView)
public:
    using NSView::NSView;
    std::string path, seen;
    void drawRect(NSRect) override { kr::fs::readFile(path, seen); }
};
KR_DEFINE_CLASS(Peeker, NSView)

// A save replaces a file at the path only with a whole document, keeping
// the file's permissions: while the pages are drawn (a print cut short
// there) the file is as it was; a print with nothing to write leaves it,
// and no file of the writing stays beside it.
TEST_F(PrintOperationTest, ASaveReplacesTheFileAtThePathOnlyWhenWritten) {
    char folder[] = "/tmp/kr-print-save-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    const std::string path = std::string(folder) + "/Mine.pdf";
    kr::fs::writeFile(path, "precious", 8);
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    auto run = [&](NSView *view) {
        auto op = NSPrintOperation::printOperationWithView(view, saveJob(path, NSMakeSize(300, 200), 10).get());
        op->setShowsPrintPanel(false);
        op->setShowsProgressPanel(false);
        return op->runOperation();
    };
    auto entries = [&] {
        std::vector<std::string> names;
        kr::fs::listDirectory(folder, names);
        return names;
    };
    auto empty = makeRef<NSView>(NSMakeRect(0, 0, 0, 0));
    EXPECT_FALSE(run(empty.get()));
    std::string kept;
    ASSERT_TRUE(kr::fs::readFile(path, kept));
    EXPECT_EQ(kept, "precious");
    EXPECT_EQ(entries(), std::vector<std::string>{"Mine.pdf"});
    auto view = makeRef<Peeker>(NSMakeRect(0, 0, 100, 100));
    view->path = path;
    ASSERT_TRUE(run(view.get()));
    EXPECT_EQ(view->seen, "precious");
    EXPECT_EQ(pdfinfoField(path, "Pages"), "1");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(entries(), std::vector<std::string>{"Mine.pdf"});
    kr::fs::removeItem(folder);
}

TEST_F(PrintOperationTest, ASaveJobWritesTheViewsPagesToTheSavePath) {
    std::string path = tempPath("pages");
    auto view = makeRef<Pages>();
    auto op = NSPrintOperation::printOperationWithView(view.get(), saveJob(path, NSMakeSize(300, 200), 10).get());
    op->setShowsPrintPanel(false);
    op->setShowsProgressPanel(false);
    ASSERT_TRUE(op->runOperation());
    EXPECT_EQ(pdfinfoField(path, "Pages"), "3");
    EXPECT_EQ(pdfinfoField(path, "Page    2 size", 2), "300 x 200 pts");
    for (int page = 1; page <= 3; ++page) {
        std::string text = pdfPageText(path, page);
        EXPECT_NE(text.find("Page " + std::to_string(page)), std::string::npos) << text;
        EXPECT_EQ(text.find("Page " + std::to_string(page % 3 + 1)), std::string::npos) << text;
        PdfRaster r = pdfPageRaster(path, page);
        // The page's rect at the printable area's top-left corner (10, 10).
        EXPECT_EQ(r.at(20, 15), kGreen) << page;
        EXPECT_EQ(r.at(5, 5), kWhite) << page;
        EXPECT_EQ(r.at(35, 15), kWhite) << page;
    }
}

// Without a page range: cut into printable-size pieces from the top.
TEST_F(PrintOperationTest, ViewsWithoutPagesAreCutIntoThePrintableSize) {
    struct Case {
        bool flipped;
        std::vector<NSRect> pages;
    } cases[] = {
        {false, {{{0, 150}, {200, 200}}, {{200, 150}, {50, 200}}, {{0, 0}, {200, 150}}, {{200, 0}, {50, 150}}}},
        {true, {{{0, 0}, {200, 200}}, {{200, 0}, {50, 200}}, {{0, 200}, {200, 150}}, {{200, 200}, {50, 150}}}},
    };
    for (const Case &c : cases) {
        Ref<NSView> view = c.flipped ? Ref<NSView>(makeRef<Corner>(NSMakeRect(0, 0, 250, 350)))
                                     : Ref<NSView>(makeRef<Backdrop>(NSMakeRect(0, 0, 250, 350)));
        auto op = NSPrintOperation::printOperationWithView(view.get(), saveJob(tempPath("cut"), NSMakeSize(220, 220), 10).get());
        std::vector<NSRect> got = op->pageRects();
        ASSERT_EQ(got.size(), c.pages.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(NSEqualRects(got[i], c.pages[i])) << c.flipped << " " << i;
    }
}

TEST_F(PrintOperationTest, OnlySaveJobsWithAPathRun) {
    auto view = makeRef<Pages>();
    std::string path = tempPath("refused");
    Ref<NSPrintInfo> spooled = saveJob(path, NSMakeSize(300, 200), 0);
    spooled->setJobDisposition(NSPrintSpoolJob.str());
    Ref<NSPrintInfo> pathless = saveJob(path, NSMakeSize(300, 200), 0);
    pathless->dictionary()->removeObjectForKey(NSPrintSavePath.str());
    auto run = [&](NSPrintInfo *info) {
        auto op = NSPrintOperation::printOperationWithView(view.get(), info);
        op->setShowsPrintPanel(false);
        return op->runOperation();
    };
    for (NSPrintInfo *info : {spooled.get(), pathless.get()}) EXPECT_FALSE(run(info));
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    Ref<NSPrintInfo> url = saveJob(path, NSMakeSize(300, 200), 0);
    url->dictionary()->setObject(NSURL::fileURLWithPath(NSString::stringWithUTF8String(path)), NSPrintSavePath.str());
    EXPECT_TRUE(run(url.get()));
    EXPECT_EQ(pdfinfoField(path, "Pages"), "3");
}

// Paper, margins and orientation from a dictionary; the operation keeps a copy.
TEST_F(PrintOperationTest, PrintInfoDictionaryGivesPaperMarginsAndOrientation) {
    auto fresh = makeRef<NSPrintInfo>();
    EXPECT_TRUE(NSEqualSizes(fresh->paperSize(), NSMakeSize(612, 792)));
    EXPECT_TRUE(NSEqualRects(fresh->imageablePageBounds(), NSMakeRect(72, 90, 468, 612)));
    EXPECT_TRUE(fresh->jobDisposition()->isEqualToString(NSPrintSpoolJob.str()));
    Ref<NSPrintInfo> info = saveJob("/nowhere.pdf", NSMakeSize(400, 300), 25);
    EXPECT_TRUE(NSEqualSizes(info->paperSize(), NSMakeSize(400, 300)));
    EXPECT_EQ(info->orientation(), NSLandscapeOrientation);
    EXPECT_TRUE(NSEqualRects(info->imageablePageBounds(), NSMakeRect(25, 25, 350, 250)));
    info->setLeftMargin(-5);
    EXPECT_EQ(info->leftMargin(), 0);
    auto op = NSPrintOperation::printOperationWithView(makeRef<Pages>().get(), info.get());
    info->setTopMargin(100);
    EXPECT_EQ(op->printInfo()->topMargin(), 25);
    info->setPaperName("iso-a4"_ns);
    EXPECT_TRUE(NSEqualSizes(info->paperSize(), NSMakeSize(842, 595)));  // landscape A4
}
