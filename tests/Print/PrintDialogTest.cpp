// The print panel with the program's pane and preview, on a virtual screen,
// against the test's own CUPS queue: the pane hears of each printer, keeps
// its first size and is walked by Tab; the choices reach the print info and
// a spooled job; "PDF file" makes a save job.
#include "Print/KRPrinter.h"
#include "Print/PrintDialogExtension.h"

#include "platform/AppKit/NSPrintOperation.h"
#include "tests/Print/PrintTestSupport.h"
#include "tests/fixtures/PdfReader.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <unistd.h>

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
    auto page = makeRef<NSView>(NSMakeRect(0, 0, 100, 100));
    ASSERT_TRUE(NSPrintOperation::printOperationWithView(page.get(), info.get())->runOperation());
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
    auto page = makeRef<NSView>(NSMakeRect(0, 0, 100, 100));
    ASSERT_TRUE(NSPrintOperation::printOperationWithView(page.get(), info.get())->runOperation());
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

}  // namespace
