// The print view: pages stacked in its frame, the print resolution from the
// defaults and the cap, its folder of page pictures and a whole print
// through the print operation's save job, read back with poppler. Values by
// hand from the page size and the defaults given.
#include "Album/Album.h"
#include "Book/Editor/BookHosts.h"
#include "Book/Editor/Views/KRBookPrintView.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"

#include "platform/AppKit/NSPrintInfo.h"
#include "platform/AppKit/NSPrintOperation.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSImage.h"
#include "tests/Book/RedPageGenerators.h"
#include "tests/fixtures/PdfReader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

namespace {

namespace fs = std::filesystem;

using booktest::RedPictures;

class EditorPrintViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        BookGenerators::setShared(&mPictures);
        mDefaults = NSUserDefaults::standardUserDefaults();
    }
    void TearDown() override {
        BookGenerators::setShared(nullptr);
        for (const char *key : {"PrintImageDPI", "PrintMaxDPI"}) mDefaults->removeObjectForKey(NSString::stringWithUTF8String(key));
    }
    // A project of `count` empty pages of the size, in an album of that name.
    Ref<KRBook> project(NSSize size, int count, const char *albumName = "Summer", const char *themeName = "Medium Coast") {
        auto album = makeRef<BookAlbum>();
        album->_setName(NSString::stringWithUTF8String(albumName));
        mAlbums.push_back(album);
        auto theme = KRTemplate::initWithDictionary(NSDictionary::dictionary());
        theme->setFallbackThemeName(NSString::stringWithUTF8String(themeName));  // "Medium": a medium softcover
        Ref<KRBook> book = KRBook::initWithAlbum(album.get(), theme.get());
        book->removeAllPages();
        book->setBookSize(size);
        for (int i = 0; i < count; ++i) {
            Ref<KRPage> page = KRPage::initWithDictionary(NSMutableDictionary::dictionary(), book.get());
            page->setPageSize(size);
            book->addPage(page);
        }
        return book;
    }
    // Prints the view through the save job into a PDF of pages of that size; the PDF's path.
    std::string printed(KRBookPrintView *view, NSSize paper) {
        const std::string pdf = std::filesystem::temp_directory_path().string() + "/print-" + std::to_string(getpid()) + "-" +
                                std::to_string(mPrints++) + ".pdf";
        auto d = NSPrintInfo::sharedPrintInfo()->dictionary()->mutableCopy();
        d->setObject(NSValue::valueWithSize(paper), NSPrintPaperSize.str());
        for (NSStringConstant k : {NSPrintLeftMargin, NSPrintRightMargin, NSPrintTopMargin, NSPrintBottomMargin})
            d->setObject(NSNumber::numberWithDouble(0), k.str());
        d->setObject(NSPrintSaveJob.str(), NSPrintJobDisposition.str());
        d->setObject(NSString::stringWithUTF8String(pdf), NSPrintSavePath.str());
        Ref<NSPrintOperation> op = NSPrintOperation::printOperationWithView(view, NSPrintInfo::printInfoWithDictionary(d).get());
        op->setShowsPrintPanel(false);
        EXPECT_TRUE(op->runOperation());
        return pdf;
    }
    void setDefault(const char *key, double value) {
        mDefaults->setObject(NSNumber::numberWithDouble(value), NSString::stringWithUTF8String(key));
    }

    RedPictures mPictures;
    Ref<NSUserDefaults> mDefaults;
    std::vector<Ref<BookAlbum>> mAlbums;
    int mPrints = 0;
};

constexpr double kNone = -1;

TEST_F(EditorPrintViewTest, TheResolutionIsTheSmallestOfDefaultsAndCapButNeverBelow72)
{
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double image, max, cap;
        int dpi;
    } rows[] = {{300, 240, 180, 180}, {600, 300, kNone, 300}, {50, 300, kNone, 72}, {300, 300, 50, 72},
                {200, 300, 250, 200}, {300, 100, 250, 100},   {kNaN, 300, kNone, 72}, {300, 300, kNaN, 300}};
    auto view = makeRef<KRBookPrintView>();
    for (const auto &r : rows) {
        setDefault("PrintImageDPI", r.image);
        setDefault("PrintMaxDPI", r.max);
        view->setOverrideMaxDPI(r.cap == kNone ? nullptr : NSNumber::numberWithDouble(r.cap));
        EXPECT_EQ(view->printResolution(), r.dpi) << r.image << " " << r.max << " " << r.cap;
    }
}

// Letter pages, three of them: 612 x 2376 in all.
TEST_F(EditorPrintViewTest, ThePagesStackInTheFrameAndKeepTheirProportions)
{
    Ref<KRBook> letter = project(NSMakeSize(612, 792), 3);
    auto view = makeRef<KRBookPrintView>();
    view->setBook(letter.get());
    EXPECT_TRUE(NSEqualRects(view->frame(), NSMakeRect(0, 0, 612, 2376)));
    NSRange range{0, 0};
    ASSERT_TRUE(view->knowsPageRange(&range));
    EXPECT_EQ(range.location, 1u);
    EXPECT_EQ(range.length, 3u);
    EXPECT_TRUE(NSEqualRects(view->rectForPage(3), NSMakeRect(0, 2, 612, 792)));
    EXPECT_TRUE(NSEqualRects(view->rectForPage(1), NSMakeRect(0, 0, 612, 792)));
    const struct {
        double width, asked, height;
    } sizes[] = {{306, 100, 1188}, {306, 1190, 1190}, {306, 1185, 1185}, {306, 1192, 1188}, {306, 1184, 1188}};
    for (const auto &s : sizes) {
        view->setBook(letter.get());
        view->setFrameSize(NSMakeSize(s.width, s.asked));
        EXPECT_EQ(view->frame().size.width, s.width);
        EXPECT_EQ(view->frame().size.height, s.height) << s.asked;
    }
}

// The album's name becomes one plain folder inside a private one; the next
// project's folder replaces it, and the removal never follows a link out.
TEST_F(EditorPrintViewTest, EachPrintHasAPrivateFolderOfItsOwn)
{
    const std::string outside = std::filesystem::temp_directory_path().string() + "/outside-" + std::to_string(getpid());
    fs::create_directories(outside);
    std::ofstream(outside + "/keep.txt") << "the user's";
    const struct {
        const char *album, *folder;
    } rows[] = {{"Summer", "Summer Prints"}, {"../../etc", "..-..-etc Prints"}, {"a/b", "a-b Prints"},
                {"", " Prints"}};
    auto view = makeRef<KRBookPrintView>();
    std::string previous;
    for (const auto &r : rows) {
        view->setBook(project(NSMakeSize(100, 100), 1, r.album).get());
        ASSERT_NE(view->currentPrintPath(), nullptr) << r.album;
        const fs::path folder = view->currentPrintPath()->UTF8String();
        EXPECT_EQ(folder.filename().string(), r.folder);
        EXPECT_TRUE(fs::is_directory(folder));
        struct stat st{};
        ASSERT_EQ(::stat(folder.parent_path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << "the folder that holds it is private";
        if (!previous.empty()) {
            EXPECT_FALSE(fs::exists(previous)) << previous;
        }
        fs::create_symlink(outside, folder / "link");
        previous = folder.parent_path().string();
    }
    view = nullptr;
    EXPECT_FALSE(fs::exists(previous)) << "the last folder goes with the view";
    EXPECT_TRUE(fs::exists(outside + "/keep.txt"));
    EXPECT_EQ(KRBookPrintView::printFolderName(".."_ns), "Print");
    EXPECT_EQ(KRBookPrintView::printFolderName("."_ns), "Print");
    EXPECT_EQ(KRBookPrintView::printFolderName(NSString::stringWithUTF8String(std::string(300, 'x'))).size(), 100u);
    EXPECT_EQ(KRBookPrintView::printFolderName("tab\there"_ns), "tab-here");
}

// Three pages of 144 x 72 at 180 dpi: each asked of the generator without
// text, each a PDF page of the page's size, red where the page draws nothing.
TEST_F(EditorPrintViewTest, APrintHasOnePDFPageAProjectPageFromTheGeneratorsPictures)
{
    setDefault("PrintImageDPI", 300);
    setDefault("PrintMaxDPI", 240);
    auto view = makeRef<KRBookPrintView>();
    view->setOverrideMaxDPI(NSNumber::numberWithInt(180));
    view->setBook(project(NSMakeSize(144, 72), 3).get());
    const std::string folder = view->currentPrintPath()->UTF8String();
    const std::string pdf = printed(view.get(), NSMakeSize(144, 72));

    EXPECT_EQ(krtest::pdfinfoField(pdf, "Pages"), "3");
    EXPECT_EQ(krtest::pdfinfoField(pdf, "Page size").substr(0, 12), "144 x 72 pts");
    ASSERT_EQ(mPictures.calls.size(), 3u);
    for (NSInteger i = 0; i < 3; ++i) {
        const RedPictures::Call &c = mPictures.calls[size_t(i)];
        EXPECT_EQ(c.page, i);
        EXPECT_EQ(c.dpi, 180);
        EXPECT_EQ(c.type, "MediumSoftcoverBook");
        EXPECT_FALSE(c.text);
        EXPECT_FALSE(c.production);
        EXPECT_EQ(fs::path(c.path).filename().string(), "print_" + std::to_string(i) + ".jpg");
        EXPECT_EQ(fs::path(c.path).parent_path().string(), folder);
    }
    EXPECT_TRUE(fs::is_empty(folder)) << "no page picture is left";
    for (int page = 1; page <= 3; ++page) {
        krtest::PdfRaster raster = krtest::pdfPageRaster(pdf, page);
        ASSERT_EQ(raster.w, 144);
        ASSERT_EQ(raster.h, 72);
        const auto p = raster.at(72, 36);
        EXPECT_GT(p[0], 200) << page;
        EXPECT_LT(p[1], 60) << page;
        EXPECT_LT(p[2], 60) << page;
    }
}

// A landscape postcard of a portrait page (pages of books take the
// project's size): the page's 72 x 144 picture is
// turned a quarter and covers the whole 144 x 72 sheet; unturned it would
// leave x 72 to 144 white.
TEST_F(EditorPrintViewTest, APageOfTheOtherOrientationPrintsTurned)
{
    Ref<KRBook> book = project(NSMakeSize(144, 72), 1, "Summer", "Postcard Coast");
    book->pageAtIndex(0)->setPageSize(NSMakeSize(72, 144));
    ASSERT_FALSE(book->isBookProduct());
    auto view = makeRef<KRBookPrintView>();
    view->setBook(book.get());
    krtest::PdfRaster raster = krtest::pdfPageRaster(printed(view.get(), NSMakeSize(144, 72)), 1);
    ASSERT_EQ(raster.w, 144);
    for (int x : {20, 108, 140}) {
        const auto p = raster.at(x, 36);
        EXPECT_GT(p[0], 200) << x;
        EXPECT_LT(p[1], 60) << x;
    }
}

// A square page has neither orientation: in a landscape project it prints
// unturned, its 72 x 72 picture at x 0 to 72 (turned it would lie at 72 to 144).
TEST_F(EditorPrintViewTest, ASquarePagePrintsUnturned)
{
    Ref<KRBook> book = project(NSMakeSize(144, 72), 1, "Summer", "Postcard Coast");
    book->pageAtIndex(0)->setPageSize(NSMakeSize(72, 72));
    auto view = makeRef<KRBookPrintView>();
    view->setBook(book.get());
    krtest::PdfRaster raster = krtest::pdfPageRaster(printed(view.get(), NSMakeSize(144, 72)), 1);
    ASSERT_EQ(raster.w, 144);
    const auto inside = raster.at(20, 36), beside = raster.at(108, 36);
    EXPECT_GT(inside[0], 200);
    EXPECT_LT(inside[1], 60);
    EXPECT_GT(beside[1], 200) << "white beside the unturned picture";
}

// Window layouts make the flipped view by its class name.
TEST(FlippedView, ALayoutMakesItByNameAndItsYRunsDown)
{
    NSClass *cls = NSClassFromString("FlippedView");
    ASSERT_NE(cls, nullptr);
    Ref<NSView> view = kr_cast<NSView>(cls->createInstance());
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->isFlipped());
}

}  // namespace
