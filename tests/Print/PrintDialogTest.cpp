// The print panel with the program's pane and preview, on a virtual screen,
// against the test's own CUPS queue: the pane hears of each printer, keeps
// its first size and is walked by Tab; the choices reach the print info and
// a spooled job; "PDF file" makes a save job.
#include "Print/KRPrinter.h"
#include "Print/PrintDialogExtension.h"

#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSPrintOperation.h"
#include "platform/Graphics/NSAttributedString.h"
#include "tests/Print/PrintTestSupport.h"
#include "tests/fixtures/PdfReader.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

// A pane of two text fields that records the sessions it is told of.
class RecordingPane : public NSView, public KRPrintSessionObserver {
    KR_DECLARE_CLASS(RecordingPane, NSView)
public:
    RecordingPane() = default;
    explicit RecordingPane(NSRect frame) : NSView(frame) {
        first = makeRef<NSTextField>(NSMakeRect(10, 10, 80, 22));
        second = makeRef<NSTextField>(NSMakeRect(100, 10, 80, 22));
        addSubview(first);
        addSubview(second);
    }
    void printSessionDidChange(PMPrintSession *session) override {
        printers.push_back(PMPrinterGetName(PMSessionGetCurrentPrinter(session).get())->UTF8String());
    }
    std::vector<std::string> printers;
    Ref<NSTextField> first, second;
};
KR_DEFINE_CLASS(RecordingPane, NSView)

class PrintDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.begin("print-dialog", NSMakeSize(1280, 900)));
        window = makeRef<NSWindow>(NSMakeRect(100, 100, 600, 500), NSTitledWindowMask, NSBackingStoreBuffered, false);
        window->makeKeyAndOrderFront(nullptr);
        info = makeRef<NSPrintInfo>();
        ::unlink(print_test::server()->outputFile().c_str());
    }
    void TearDown() override {
        UnregisterThumbnailAccessoryView();
        UnregisterPanelAccessoryView();
        window->orderOut(nullptr);
        window = nullptr;
        session.finish(nullptr);
    }
    // Opens the panel; the answer it ends with lands in `code`.
    Ref<NSPrintPanel> open() {
        auto panel = NSPrintPanel::printPanel();
        panel->beginSheetWithPrintInfo(info.get(), window.get(), [this](NSInteger c) { code = c; });
        KRVirtualScreen::drain();
        return panel;
    }
    void choose(NSPopUpButton *popUp, const char *title, NSPrintPanel *panel = nullptr) {
        popUp->selectItemWithTitle(NSString::stringWithUTF8String(title));
        ASSERT_TRUE(popUp->selectedItem()) << title;
        if (panel) panel->choosePrinter(popUp);
    }
    // The print info's job of a plain page, the panel answered above.
    bool printWithoutPanel() {
        auto page = makeRef<NSView>(NSMakeRect(0, 0, 100, 100));
        auto op = NSPrintOperation::printOperationWithView(page.get(), info.get());
        op->setShowsPrintPanel(false);
        return op->runOperation();
    }
    fixtures::VirtualScreenSession session;
    Ref<NSWindow> window;
    Ref<NSPrintInfo> info;
    NSInteger code = -1;
};

TEST_F(PrintDialogTest, PaneHearsOfEachPrinterAndChoicesReachTheJob) {
    auto pane = makeRef<RecordingPane>(NSMakeRect(0, 0, 200, 50));
    auto preview = makeRef<NSView>(NSMakeRect(0, 0, 120, 150));
    RegisterPanelAccessoryView(pane.get());
    RegisterThumbnailAccessoryView(preview.get());
    auto panel = open();
    EXPECT_EQ(pane->window(), panel->panel());
    EXPECT_EQ(preview->window(), panel->panel());
    ASSERT_EQ(pane->printers, std::vector<std::string>{"kr-test"});
    EXPECT_EQ(panel->printerPopUp()->titleOfSelectedItem()->UTF8String(), "kr-test");
    choose(panel->printerPopUp(), "PDF file", panel.get());
    choose(panel->printerPopUp(), "kr-test", panel.get());
    EXPECT_EQ(pane->printers, (std::vector<std::string>{"kr-test", "PDF file", "kr-test"}));
    choose(panel->paperPopUp(), "Letter");
    choose(panel->presetPopUp(), "Photo Glossy");
    panel->copiesField()->setIntValue(2);
    session.screen->clickView(panel->printButton());
    KRVirtualScreen::drain();
    ASSERT_EQ(code, NSOKButton);
    EXPECT_EQ(pane->window(), nullptr);
    EXPECT_EQ(info->printer()->mName, "kr-test");
    EXPECT_EQ(info->PMPageFormat()->mPaper->mID, "na_letter_8.5x11in");
    EXPECT_EQ(info->PMPrintSettings()->mOptions.at("MediaType"), "Glossy");
    EXPECT_EQ(info->PMPrintSettings()->mCopies, 2u);
    EXPECT_TRUE(info->jobDisposition()->isEqualToString(NSPrintSpoolJob.str()));
    EXPECT_TRUE(NSEqualSizes(info->paperSize(), NSMakeSize(612, 792)));
    ASSERT_TRUE(printWithoutPanel());
    EXPECT_EQ(krtest::pdfinfoField(print_test::server()->outputFile(), "Pages"), "1");
}

TEST_F(PrintDialogTest, CancelLeavesThePrintInfo) {
    auto panel = open();
    choose(panel->printerPopUp(), "PDF file", panel.get());
    choose(panel->orientationPopUp(), "Landscape");
    session.screen->clickView(panel->cancelButton());
    KRVirtualScreen::drain();
    EXPECT_EQ(code, NSCancelButton);
    EXPECT_EQ(info->orientation(), NSPortraitOrientation);
    EXPECT_EQ(info->printer()->mName, "PDF file");  // the print info's own generic printer
    EXPECT_TRUE(info->jobDisposition()->isEqualToString(NSPrintSpoolJob.str()));
}

TEST_F(PrintDialogTest, PdfFileMakesASaveJob) {
    const std::string path = print_test::server()->root() + "/home/saved.pdf";
    info->dictionary()->setObject(NSString::stringWithUTF8String(path), NSPrintSavePath.str());
    auto panel = open();
    choose(panel->printerPopUp(), "PDF file", panel.get());
    choose(panel->paperPopUp(), "Letter");
    session.screen->clickView(panel->printButton());
    KRVirtualScreen::drain();
    ASSERT_EQ(code, NSOKButton);
    EXPECT_TRUE(info->jobDisposition()->isEqualToString(NSPrintSaveJob.str()));
    ASSERT_TRUE(printWithoutPanel());
    EXPECT_EQ(krtest::pdfinfoField(path, "Page size").substr(0, 9), "612 x 792");
}

// No views: an empty pane and no preview; nothing is told of the session.
TEST_F(PrintDialogTest, NoViewsGiveAnEmptyPane) {
    RegisterPanelAccessoryView(nullptr);
    RegisterThumbnailAccessoryView(nullptr);
    EXPECT_EQ(NSPrintPanel::accessoryPane(), nullptr);
    auto panel = open();
    EXPECT_TRUE(panel->panel()->isVisible());
    session.screen->clickView(panel->cancelButton());
    KRVirtualScreen::drain();
    EXPECT_EQ(code, NSCancelButton);
}

// The pane keeps the size it had when it was first shown, and Tab walks it.
TEST_F(PrintDialogTest, PaneKeepsItsFirstSizeAndTabWalksIt) {
    auto pane = makeRef<RecordingPane>(NSMakeRect(0, 0, 200, 50));
    RegisterPanelAccessoryView(pane.get());
    auto panel = open();
    session.screen->clickView(panel->cancelButton());
    KRVirtualScreen::drain();
    auto larger = makeRef<RecordingPane>(NSMakeRect(0, 0, 400, 300));
    RegisterPanelAccessoryView(larger.get());
    panel = open();
    EXPECT_TRUE(NSEqualSizes(larger->frame().size, NSMakeSize(200, 50)));
    session.screen->clickView(larger->first.get());
    KRVirtualScreen::drain();
    ASSERT_TRUE(larger->first->currentEditor());
    session.screen->key("\t", KRKeyCodeTab);
    KRVirtualScreen::drain();
    EXPECT_TRUE(larger->second->currentEditor());
    session.screen->clickView(panel->cancelButton());
    KRVirtualScreen::drain();
}

// Three flipped pages of 200 x 100 one under the other, each with its number.
class ThreePages : public NSView {
    KR_DECLARE_CLASS(ThreePages, NSView)
public:
    ThreePages() : NSView(NSMakeRect(0, 0, 200, 300)) {}
    bool isFlipped() const override { return true; }
    bool knowsPageRange(NSRange *range) override {
        *range = NSMakeRange(1, 3);
        return true;
    }
    NSRect rectForPage(NSInteger page) override { return NSMakeRect(0, CGFloat(page - 1) * 100, 200, 100); }
    void drawRect(NSRect) override {
        for (int p = 0; p < 3; ++p)
            KRStringDrawAtPoint(NSString::stringWithFormat("Page %d", p + 1), NSMakePoint(20, p * 100 + 20), nullptr);
    }
};
KR_DEFINE_CLASS(ThreePages, NSView)

// A print operation shows the panel modally on its own print info; the
// panel is answered by a script, as a person would answer it.
class PrintOperationPanelTest : public PrintDialogTest {
protected:
    static NSPrintPanel *shownPanel() { return NSPrintPanel::printPanelOfWindow(NSApp->modalWindow()); }
    void click(NSView *view) { session.screen->click(KRVirtualScreen::screenCenterOfView(view)); }
    // Runs the operation of the three pages on the print info while the
    // script's steps answer the panel; whether it printed.
    bool run(std::vector<std::function<void(NSPrintPanel *)>> steps) {
        for (auto &step : steps)
            session.screen->script([step] {
                NSPrintPanel *panel = shownPanel();
                if (!panel) return false;
                step(panel);
                return true;
            }, "the print panel");
        auto view = makeRef<ThreePages>();
        const bool printed = NSPrintOperation::printOperationWithView(view.get(), info.get())->runOperation();
        EXPECT_TRUE(session.screen->scriptFinished()) << session.screen->scriptFailure();
        EXPECT_EQ(NSApp->modalWindow(), nullptr);
        return printed;
    }
    static std::string home() { return std::getenv("HOME"); }
    // The page numbers the PDF's pages show, in order.
    static std::vector<int> pageNumbers(const std::string &pdf) {
        std::vector<int> numbers;
        const int pages = std::atoi(krtest::pdfinfoField(pdf, "Pages").c_str());
        for (int page = 1; page <= pages; ++page)
            for (int n = 1; n <= 3; ++n)
                if (krtest::pdfPageText(pdf, page).find("Page " + std::to_string(n)) != std::string::npos)
                    numbers.push_back(n);
        return numbers;
    }
};

// The panel lists the server's queue and the PDF file; Cancel ends the
// operation with no file written and nothing sent.
TEST_F(PrintOperationPanelTest, ThePanelListsThePrintersAndItsCancelPrintsNothing) {
    const std::string path = home() + "/Not printed.pdf";
    info->dictionary()->setObject(NSString::stringWithUTF8String(path), NSPrintSavePath.str());
    std::vector<std::string> printers;
    EXPECT_FALSE(run({[&](NSPrintPanel *panel) {
        EXPECT_TRUE(panel->panel()->isVisible());
        for (NSInteger i = 0; i < panel->printerPopUp()->numberOfItems(); ++i)
            printers.push_back(panel->printerPopUp()->itemTitleAtIndex(i)->UTF8String());
        EXPECT_EQ(panel->fileField()->stringValue()->UTF8String(), path);
        click(panel->cancelButton());
    }}));
    EXPECT_EQ(printers, (std::vector<std::string>{"kr-test", "PDF file"}));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(print_test::server()->outputFile()));
}

// "PDF file" writes the pages of the range into the file the field names:
// a bare name in the home folder, "~" for the home folder, a whole path.
TEST_F(PrintOperationPanelTest, ThePdfFileDestinationWritesTheRangesPagesToTheNamedFile) {
    const std::string elsewhere = print_test::server()->root() + "/Whole path.pdf";
    const struct {
        std::string typed, from, to, written;
        std::vector<int> pages;
    } cases[] = {
        {"chosen.pdf", "2", "3", home() + "/chosen.pdf", {2, 3}},
        {"~/Tilde.pdf", "", "", home() + "/Tilde.pdf", {1, 2, 3}},
        {elsewhere, "3", "", elsewhere, {3}},
        {elsewhere, "", "1", elsewhere, {1}},
    };
    for (const auto &c : cases) {
        std::filesystem::remove(c.written);
        EXPECT_TRUE(run({[&](NSPrintPanel *panel) {
            panel->printerPopUp()->selectItemWithTitle("PDF file"_ns);
            panel->choosePrinter(panel->printerPopUp());
            EXPECT_TRUE(panel->fileField()->isEnabled());
            panel->fileField()->setStringValue(NSString::stringWithUTF8String(c.typed));
            panel->fromField()->setStringValue(NSString::stringWithUTF8String(c.from));
            panel->toField()->setStringValue(NSString::stringWithUTF8String(c.to));
            click(panel->printButton());
        }})) << c.typed;
        EXPECT_EQ(pageNumbers(c.written), c.pages) << c.typed;
    }
    EXPECT_FALSE(std::filesystem::exists(print_test::server()->outputFile()));
}

// A file field that names no file in an existing folder keeps the panel
// open with a beep; nothing is written.
TEST_F(PrintOperationPanelTest, AFileNameOfNoFileInAFolderKeepsThePanelOpen) {
    const std::string missing = home() + "/No such folder/x.pdf";
    for (const std::string &typed : {std::string(), home(), missing, home() + "/.."}) {
        const NSUInteger beeps = KRBeepCount();
        EXPECT_FALSE(run({[&](NSPrintPanel *panel) {
                              panel->printerPopUp()->selectItemWithTitle("PDF file"_ns);
                              panel->choosePrinter(panel->printerPopUp());
                              panel->fileField()->setStringValue(NSString::stringWithUTF8String(typed));
                              click(panel->printButton());
                          },
                          [&](NSPrintPanel *panel) {
                              EXPECT_EQ(KRBeepCount(), beeps + 1) << typed;
                              click(panel->cancelButton());
                          }})) << typed;
    }
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// A paper neither printer lists (432 x 288 points, no margins) stays the
// print info's: first in the paper pop-up, and the pages keep its size.
TEST_F(PrintOperationPanelTest, APaperThePrintersDoNotListIsKeptAsItStands) {
    info->setPaperSize(NSMakeSize(432, 288));
    info->setOrientation(NSLandscapeOrientation);
    for (NSStringConstant k : {NSPrintLeftMargin, NSPrintRightMargin, NSPrintTopMargin, NSPrintBottomMargin})
        info->dictionary()->setObject(NSNumber::numberWithDouble(0), k.str());
    const std::string path = home() + "/Card.pdf";
    std::vector<std::string> shown;
    EXPECT_TRUE(run({[&](NSPrintPanel *panel) {
        for (const char *printer : {"kr-test", "PDF file"}) {
            panel->printerPopUp()->selectItemWithTitle(NSString::stringWithUTF8String(printer));
            panel->choosePrinter(panel->printerPopUp());
            shown.push_back(panel->paperPopUp()->titleOfSelectedItem()->UTF8String());
            EXPECT_EQ(panel->paperPopUp()->indexOfSelectedItem(), 0) << printer;
        }
        panel->fileField()->setStringValue(NSString::stringWithUTF8String(path));
        click(panel->printButton());
    }}));
    EXPECT_EQ(shown, (std::vector<std::string>{"432 × 288 pt", "432 × 288 pt"}));
    EXPECT_EQ(krtest::pdfinfoField(path, "Pages"), "3");
    EXPECT_EQ(krtest::pdfinfoField(path, "Page size").substr(0, 13), "432 x 288 pts");
}

// A printer of the server: the range's pages reach its queue, and the file
// field is not for it.
TEST_F(PrintOperationPanelTest, AServersPrinterGetsTheRangesPagesOnItsQueue) {
    EXPECT_TRUE(run({[&](NSPrintPanel *panel) {
        EXPECT_EQ(panel->printerPopUp()->titleOfSelectedItem()->UTF8String(), "kr-test");
        EXPECT_FALSE(panel->fileField()->isEnabled());
        panel->fromField()->setStringValue("1"_ns);
        panel->toField()->setStringValue("2"_ns);
        click(panel->printButton());
    }})) << print_test::server()->errorLog();
    EXPECT_EQ(pageNumbers(print_test::server()->outputFile()), (std::vector<int>{1, 2}));
}

}  // namespace
