// The editor's Print command end to end: the shared print info is a save job
// into a PDF file, the fake generator paints each page picture red and notes
// the resolution it was asked for, and poppler reads the PDF back: one page
// a project page, of the project's size. The cut-sheet printer is a queue
// of the test's own CUPS server, whose make and model decides the 180 dpi cap.
#include "Album/AlbumKinds.h"
#include "Book/Editor/BookHosts.h"
#include "Book/Editor/KRBookController.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"

#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSPrintInfo.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSPrintPanel.h"
#include "platform/AppKit/NSPrinter.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSImage.h"
#include "tests/Book/EditorTestSupport.h"
#include "tests/Book/FakeBookPrinters.h"
#include "tests/Book/RedPageGenerators.h"
#include "tests/fixtures/PdfReader.h"
#include "tests/fixtures/PrivateCupsServer.h"

#include "Book/Elements/KRTextElement.h"

#include "platform/Graphics/NSFont.h"

#include "platform/Graphics/NSAttributedString.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;

using booktest::RedPictures;

krtest::PrivateCupsServer &printServer();

class EditorPrintCommand : public ::testing::Test, protected booktest::EditorWindow {
protected:
    void SetUp() override {
        ASSERT_TRUE(printServer().running());  // the print panel lists its queues, never the machine's
        ASSERT_TRUE(mSession.begin("krt-bookprint", NSMakeSize(1024, 768)));
        BookGenerators::setShared(&mPictures);
        BookPrinters::setShared(&mPrinters);
        KRBookController::_resetCutSheetPrinting();
        auto defaults = NSUserDefaults::standardUserDefaults();
        defaults->setObject(NSNumber::numberWithInt(300), "PrintImageDPI"_ns);
        defaults->setObject(NSNumber::numberWithInt(300), "PrintMaxDPI"_ns);
        makeEditorWindow();
        mPDF = std::filesystem::temp_directory_path().string() + "/printed-" + std::to_string(getpid()) + ".pdf";
        ::unlink(mPDF.c_str());
        // The shared print info: a save job into the PDF, on Letter with margins.
        auto info = makeRef<NSPrintInfo>();
        info->setJobDisposition(NSPrintSaveJob.str());
        info->dictionary()->setObject(NSString::stringWithUTF8String(mPDF), NSPrintSavePath.str());
        NSPrintInfo::setSharedPrintInfo(info);
    }
    void TearDown() override {
        closeEditorWindow();
        mBook = nullptr;
        mAlbum = nullptr;
        BookGenerators::setShared(nullptr);
        BookPrinters::setShared(nullptr);
        KRBookController::_resetCutSheetPrinting();
        NSPrintInfo::setSharedPrintInfo(makeRef<NSPrintInfo>());
        for (const char *key : {"PrintImageDPI", "PrintMaxDPI"})
            NSUserDefaults::standardUserDefaults()->removeObjectForKey(NSString::stringWithUTF8String(key));
        ::unlink(mPDF.c_str());
        mSession.finish(std::make_unique<KRVirtualScreen>());
    }
    // A project of `count` empty pages of the size, of the product type code, in the editor.
    void project(NSSize size, int count, int productTypeCode = 7) {
        mAlbum = makeRef<BookAlbum>();
        mAlbum->_setName("Summer"_ns);
        auto theme = KRTemplate::initWithDictionary(NSDictionary::dictionary());
        theme->setFallbackThemeName("Medium Coast"_ns);
        mBook = KRBook::initWithAlbum(mAlbum.get(), theme.get());
        mBook->removeAllPages();
        mBook->setBookSize(size);
        mBook->setProductTypeCode(productTypeCode);
        for (int i = 0; i < count; ++i) {
            Ref<KRPage> page = KRPage::initWithDictionary(NSMutableDictionary::dictionary(), mBook.get());
            page->setPageSize(size);
            mBook->addPage(page);
        }
        mController->setBook(mBook.get());
    }
    void choosePrinter(const char *queue) {
        mPrinters.printers.push_back(std::make_shared<booktest::FakePrinter>(
            queue, true, std::vector<booktest::Paper>{{"Letter", 612, 792, 18}}));
        mController->_populatePrinterMenu();
        ASSERT_TRUE(KRBookController::currentPrinter());
    }
    // pdfinfo's size of one page ("Page    2 size: ..."), without the paper's name.
    std::string pageSize(int page) const {
        char name[32];
        std::snprintf(name, sizeof name, "Page %4d size", page);
        return krtest::pdfinfoField(mPDF, name, page).substr(0, 13);
    }
    // The editor's Print with its print panel answered as a person would:
    // "PDF file" chosen with the test's PDF, then Print; `then`, when given,
    // is the script's next step. Answers the printer the panel showed when it
    // opened.
    std::string printAnswered(KRVirtualScreen::Step then = nullptr) {
        std::string shown;
        mSession.screen->script([this, &shown] {
            NSPrintPanel *panel = NSPrintPanel::printPanelOfWindow(NSApp->modalWindow());
            if (!panel) return false;
            shown = panel->printerPopUp()->titleOfSelectedItem()->UTF8String();
            panel->printerPopUp()->selectItemWithTitle("PDF file"_ns);
            panel->choosePrinter(panel->printerPopUp());
            panel->fileField()->setStringValue(NSString::stringWithUTF8String(mPDF));
            mSession.screen->click(KRVirtualScreen::screenCenterOfView(panel->printButton()));
            return true;
        }, "the print panel");
        if (then) mSession.screen->script(then, "after the print panel");
        mController->printBook(nullptr);
        EXPECT_TRUE(mSession.screen->scriptFinished()) << mSession.screen->scriptFailure();
        EXPECT_EQ(NSApp->modalWindow(), nullptr);
        return shown;
    }
    std::vector<int> resolutions() const {
        std::vector<int> dpis;
        for (const auto &c : mPictures.calls) dpis.push_back(c.dpi);
        return dpis;
    }

    fixtures::VirtualScreenSession mSession;
    RedPictures mPictures;
    booktest::FakePrinters mPrinters;
    Ref<BookAlbum> mAlbum;
    Ref<KRBook> mBook;
    std::string mPDF;
};

// 6 x 4 inch pages across, 4 x 6 inch pages upright and a 700 x 500 card:
// every page on one sheet of the project's size, no margins, pictures at
// the defaults' 300 dpi, none of them left behind.
TEST_F(EditorPrintCommand, EveryPagePrintsOnASheetOfTheProjectsSize)
{
    const struct {
        double w, h;
        int pages, productTypeCode;
        const char *pageSize;
        NSPrintingOrientation orientation;
    } rows[] = {{432, 288, 3, 7, "432 x 288 pts", NSLandscapeOrientation},
                {288, 432, 2, 7, "288 x 432 pts", NSPortraitOrientation},
                {700, 500, 1, 4, "700 x 500 pts", NSLandscapeOrientation}};
    for (const auto &r : rows) {
        mPictures.calls.clear();
        ::unlink(mPDF.c_str());
        project(NSMakeSize(r.w, r.h), r.pages, r.productTypeCode);
        printAnswered();
        ASSERT_TRUE(fs::exists(mPDF)) << r.pageSize;
        EXPECT_EQ(krtest::pdfinfoField(mPDF, "Pages"), std::to_string(r.pages));
        for (int page = 1; page <= r.pages; ++page)
            EXPECT_EQ(pageSize(page), r.pageSize) << page;
        NSPrintInfo *info = NSPrintInfo::sharedPrintInfo().get();
        EXPECT_EQ(info->orientation(), r.orientation) << r.pageSize;
        EXPECT_EQ(info->leftMargin() + info->rightMargin() + info->topMargin() + info->bottomMargin(), 0);
        ASSERT_EQ(mPictures.calls.size(), size_t(r.pages));
        for (int i = 0; i < r.pages; ++i) {
            EXPECT_EQ(mPictures.calls[size_t(i)].page, i);
            EXPECT_EQ(mPictures.calls[size_t(i)].dpi, 300);
            EXPECT_FALSE(fs::exists(mPictures.calls[size_t(i)].path)) << "the page picture is gone";
        }
        EXPECT_FALSE(fs::exists(fs::path(mPictures.calls[0].path).parent_path())) << "so is the print's folder";
        // The page is the generator's red picture.
        krtest::PdfRaster raster = krtest::pdfPageRaster(mPDF, 1);
        ASSERT_EQ(raster.w, int(r.w));
        const auto p = raster.at(raster.w / 2, raster.h / 2);
        EXPECT_GT(p[0], 200);
        EXPECT_LT(p[1], 60);
        EXPECT_EQ(NSPrintPanel::accessoryPane(), nullptr);
        EXPECT_EQ(NSPrintPanel::accessoryPreview(), nullptr);
    }
}

// The texts a window's views show, depth first.
void collectTexts(NSView *view, std::string &into) {
    if (Ref<NSTextField> field = kr_cast<NSTextField>(id(view)))
        if (Ref<NSString> text = field->stringValue()) into += std::string(text->UTF8String()) + "\n";
    Ref<NSArray> subviews = view->subviews();
    for (NSUInteger i = 0; subviews && i < subviews->count(); ++i)
        collectTexts(kr_cast<NSView>(subviews->objectAtIndex(i)).get(), into);
}

// A PDF file that cannot be written (in a folder that takes no files, even
// from the superuser) is said so after the panel's Print: an alert names the
// file, and nothing is written.
TEST_F(EditorPrintCommand, AFileThatCannotBeWrittenIsSaidSo)
{
    project(NSMakeSize(432, 288), 1);
    const std::string wanted = mPDF;
    mPDF = "/proc/book-" + std::to_string(getpid()) + ".pdf";
    std::string shown;
    printAnswered([&shown] {
        NSWindow *alert = NSApp->modalWindow();
        if (!alert || NSPrintPanel::printPanelOfWindow(alert)) return false;
        collectTexts(alert->contentView(), shown);
        NSApp->stopModalWithCode(NSAlertDefaultReturn);
        return true;
    });
    EXPECT_NE(shown.find("The document could not be printed."), std::string::npos) << shown;
    EXPECT_NE(shown.find("“" + mPDF + "” could not be written."), std::string::npos) << shown;
    EXPECT_FALSE(fs::exists(mPDF));
    mPDF = wanted;
}

// A box's text prints as the PDF's own text (pdftotext reads it) on its page.
TEST_F(EditorPrintCommand, TypedTextPrintsAsTextOnItsPage)
{
    project(NSMakeSize(432, 288), 2);
    auto box = makeRef<KRTextElement>();
    box->setLocation(NSMakePoint(40, 100));
    box->setSize(NSMakeSize(300, 40));
    auto attributes = NSMutableDictionary::dictionary();
    attributes->setObject(NSFont::systemFontOfSize(18), NSFontAttributeName.str());
    box->setAttributedString(NSAttributedString::attributedStringWithString("Greetings from the coast"_ns, attributes));
    mBook->pageAtIndex(1)->addElement(box, false);
    printAnswered();
    ASSERT_TRUE(fs::exists(mPDF));
    EXPECT_EQ(krtest::pdfPageText(mPDF, 1).find("Greetings"), std::string::npos);
    EXPECT_NE(krtest::pdfPageText(mPDF, 2).find("Greetings from the coast"), std::string::npos)
        << krtest::pdfPageText(mPDF, 2);
}

TEST_F(EditorPrintCommand, WithoutAProjectNothingPrints)
{
    mController->printBook(nullptr);
    EXPECT_FALSE(fs::exists(mPDF));
    EXPECT_TRUE(mPictures.calls.empty());
}

TEST_F(EditorPrintCommand, OnlyTheNamedHPModelsAreCapped)
{
    const struct {
        const char *type;
        bool capped;
    } rows[] = {{"HP Designjet 4650ps", true}, {"HP Photosmart 2500", true}, {"HP Designjet 3800", true},
                {"HP Color LaserJet 4700", true}, {"HP 4250 Series", true}, {"HP Designjet 4000ps", false},
                {"Epson Stylus 4650", false}, {"hp 4650", false}, {"", false}};
    for (const auto &r : rows)
        EXPECT_EQ(KRBookController::printerTypeIsCapped(NSString::stringWithUTF8String(r.type)), r.capped) << r.type;
    EXPECT_FALSE(KRBookController::printerTypeIsCapped(nullptr));
}

// A queue of the server whose make and model (its PPD's nickname) is `model`.
bool addQueue(const krtest::PrivateCupsServer &server, const char *queue, const char *model)
{
    std::string ppd = krtest::kTestPPD;
    const std::string from = "*NickName: \"Test Photo Printer\"";
    ppd.replace(ppd.find(from), from.size(), std::string("*NickName: \"") + model + "\"");
    const std::string path = server.root() + "/" + queue + ".ppd";
    std::ofstream(path) << ppd;
    return server.admin(std::string("-p ") + queue + " -E -v 'file:///dev/null' -P '" + path + "'");
}

// The test's own server with its queues, started once for the process
// (libcups asks the first server it was told of for the rest of the thread).
krtest::PrivateCupsServer &printServer()
{
    static const std::unique_ptr<krtest::PrivateCupsServer> server = [] {
        auto made = std::make_unique<krtest::PrivateCupsServer>();
        made->exportEnvironment();
        EXPECT_TRUE(made->running());
        EXPECT_TRUE(made->addTestQueue()) << made->errorLog();
        EXPECT_TRUE(addQueue(*made, "kr-hp4650", "HP Designjet 4650ps")) << made->errorLog();
        EXPECT_TRUE(addQueue(*made, "kr-hp4000", "HP Designjet 4000ps")) << made->errorLog();
        return made;
    }();
    return *server;
}

// The cut-sheet printer as queues of the test's own server.
class EditorPrintCommandOnPrinters : public EditorPrintCommand {
protected:
    void SetUp() override {
        ASSERT_TRUE(printServer().running());
        EditorPrintCommand::SetUp();
    }
};

TEST_F(EditorPrintCommandOnPrinters, AnHP4650GetsItsPagesAt180DPIOnItsQueue)
{
    ASSERT_TRUE(NSPrinter::printerWithName("kr-hp4650"_ns));
    EXPECT_EQ(std::string(NSPrinter::printerWithName("kr-hp4650"_ns)->type()->UTF8String()), "HP Designjet 4650ps");
    choosePrinter("kr-hp4650");
    project(NSMakeSize(432, 288), 2);
    EXPECT_EQ(printAnswered(), "kr-hp4650") << "the print info's printer, as the panel opens on it";
    EXPECT_EQ(krtest::pdfinfoField(mPDF, "Pages"), "2");
    EXPECT_EQ(resolutions(), (std::vector<int>{180, 180}));
}

TEST_F(EditorPrintCommandOnPrinters, OtherPrintersKeepTheDefaultsResolution)
{
    for (const char *queue : {"kr-hp4000", krtest::PrivateCupsServer::kQueue}) {
        mPictures.calls.clear();
        mPrinters.printers.clear();
        choosePrinter(queue);
        project(NSMakeSize(288, 432), 1);
        EXPECT_EQ(printAnswered(), queue) << "the print info's printer, as the panel opens on it";
        EXPECT_EQ(resolutions(), (std::vector<int>{300})) << queue;
    }
    EXPECT_FALSE(NSPrinter::printerWithName("kr-nowhere"_ns));
    EXPECT_FALSE(NSPrinter::printerWithName(""_ns));
}

}  // namespace
