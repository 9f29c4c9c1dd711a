// Print-format plug-ins: bundle records, the scan of the built-in plug-ins
// folder, the format pop-up and format changes, and three photos printed in
// the Full Page format through the print panel onto the test's CUPS queue.
#include "Print/FullPageFormatter.h"
#include "Print/KRPrinter.h"
#include "Print/PrintController.h"
#include "Print/PrintDialogExtension.h"

#include "images/ImageServices.h"
#include "model/KRPhotoList.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "tests/Export/ExportTestSupport.h"
#include "tests/Print/PrintFakes.h"
#include "tests/Print/PrintTestSupport.h"
#include "tests/fixtures/AlertWindow.h"
#include "tests/fixtures/PdfReader.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using print_test::FakePlugin;
constexpr uint32_t kJPEG = 'JPEG';

void writeText(const std::string &path, const std::string &text) {
    export_test::run("mkdir -p '" + path.substr(0, path.rfind('/')) + "'");
    krtest::writeFile(path, text.data(), text.size());
}

std::string infoPlist(const std::string &principalClass, const std::string &nib) {
    std::string body = "<key>NSPrincipalClass</key><string>" + principalClass + "</string>";
    if (!nib.empty()) body += "<key>NSMainNibFile</key><string>" + nib + "</string>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body + "</dict></plist>\n";
}

class PrintFormatsTest : public export_test::PhotoLibraryTest {
protected:
    void SetUp() override {
        PhotoLibraryTest::SetUp();
        KRInstallImageServices();
        PrintFormatterRegisterClass("TestFormatter", [] { return std::make_unique<FakePlugin>(); });
        NSPrintInfo::setSharedPrintInfo(makeRef<NSPrintInfo>());
        PrintController::resetPrintController();
        controller = PrintController::printController();
    }
    void TearDown() override {
        NSBundle::setMainResourcesPath(nullptr);
        PrintController::resetPrintController();
        PhotoLibraryTest::TearDown();
    }
    // A bundle folder under "plugins" with the Info.plist text.
    Ref<NSString> bundle(const std::string &name, const std::string &plist) {
        writeText(path("plugins/PlugIns/" + name + "/Contents/Info.plist"), plist);
        return NSSTR(path("plugins/PlugIns/" + name));
    }
    PrintController *controller = nullptr;
};

TEST_F(PrintFormatsTest, BundleRecordTable) {
    struct Case {
        const char *name;
        std::string plist;
        bool valid, loads;
    } cases[] = {
        {"Good", infoPlist("TestFormatter", "TestPane"), true, true},
        {"NoNib", infoPlist("TestFormatter", ""), true, false},
        {"OtherClass", infoPlist("FileExporter", "FileExport"), false, false},
        {"NoClass", infoPlist("", "TestPane"), false, false},
        {"Garbage", "<plist><dict><key>NSPrincipalClass", false, false},
        {"Array", "<plist version=\"1.0\"><array><string>TestFormatter</string></array></plist>", false, false},
    };
    for (const Case &c : cases) {
        PrintMgrRec rec(bundle(c.name, c.plist), controller);
        EXPECT_EQ(rec.isValidPrintFormatterPlugin(), c.valid) << c.name;
        EXPECT_EQ(rec.printFormatterPlugin() != nullptr, c.loads) << c.name;
        if (c.loads) {
            EXPECT_EQ(rec.printFormatterPlugin()->controller(), controller) << c.name;
        }
    }
    PrintMgrRec a(bundle("Good", infoPlist("TestFormatter", "TestPane")), controller);
    PrintMgrRec b(NSSTR(path("plugins/PlugIns/Good")), controller);
    EXPECT_TRUE(a.isEqual(b));
    EXPECT_EQ(std::string(a.description()->UTF8String()), "Good: TestFormatter");
}

// The program's built-in folder holds the Full Page format (the file
// exporter beside it is no print format).
TEST_F(PrintFormatsTest, TheBuiltInFolderHoldsFullPage) {
    controller->scanForPrintFormatters();
    ASSERT_EQ(controller->printFormatters().size(), 1u);
    PrintMgrRec *rec = controller->printFormatters()[0].get();
    ASSERT_NE(rec->printFormatterPlugin(), nullptr);
    EXPECT_EQ(std::string(rec->printFormatterPlugin()->defaultPrintFormat()->UTF8String()), "PCFullPage");
    controller->mFormatPopup = makeRef<NSPopUpButton>(NSMakeRect(0, 0, 200, 26), false);
    controller->populateFormatPopUpButton();
    ASSERT_EQ(controller->mFormatPopup->numberOfItems(), 1);
    EXPECT_EQ(std::string(controller->mFormatPopup->itemAtIndex(0)->title()->UTF8String()), "Full Page");
}

// Each choice shows its format's pane in the plug-in box and remembers the
// format's name; the format that gives way is told so.
TEST_F(PrintFormatsTest, ChoosingAFormatSwapsItsPane) {
    bundle("A", infoPlist("TestFormatter", "PaneA"));
    bundle("B", infoPlist("TestFormatter", "PaneB"));
    NSBundle::setMainResourcesPath(NSSTR(path("plugins")));
    controller->scanForPrintFormatters();
    ASSERT_EQ(controller->printFormatters().size(), 2u);
    std::vector<FakePlugin *> plugins;
    for (const auto &rec : controller->printFormatters()) {
        auto *plugin = dynamic_cast<FakePlugin *>(rec->printFormatterPlugin());
        ASSERT_NE(plugin, nullptr);
        plugin->box = makeRef<NSBox>(NSMakeRect(0, 0, 100, 40));
        plugin->box->setTitle(rec->path()->lastPathComponent());
        plugin->format = rec->path()->lastPathComponent();
        plugins.push_back(plugin);
    }
    controller->mFormatPopup = makeRef<NSPopUpButton>(NSMakeRect(0, 0, 200, 26), false);
    controller->mPrintFormatPluginBox = makeRef<NSBox>(NSMakeRect(0, 0, 300, 150));
    controller->populateFormatPopUpButton();
    ASSERT_EQ(controller->mFormatPopup->numberOfItems(), 2);
    auto choose = [&](NSInteger i) {
        controller->mFormatPopup->selectItemAtIndex(i);
        controller->choosePrintFormat(controller->mFormatPopup);
        return controller->mFormatPopup->titleOfSelectedItem();
    };
    NSView *content = controller->mPrintFormatPluginBox->contentView();
    Ref<NSString> first = choose(0);
    FakePlugin *a = first->isEqualToString("A"_ns) ? plugins[0] : plugins[1];
    FakePlugin *b = a == plugins[0] ? plugins[1] : plugins[0];
    EXPECT_EQ(a->box->superview(), content);
    EXPECT_EQ(controller->printView()->plugin(), a);
    choose(1);
    EXPECT_EQ(a->deactivations, 1);
    EXPECT_EQ(a->box->superview(), nullptr);
    EXPECT_EQ(b->box->superview(), content);
    EXPECT_TRUE(NSEqualRects(controller->mPrintFormatPluginBox->frame(), NSMakeRect(0, 0, 300, 150)));
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->stringForKey("PrintFormat"_ns)->isEqualToString(b->format));
    EXPECT_EQ(controller->printView()->plugin(), b);
    choose(1);  // the same format again: nothing gives way
    EXPECT_EQ(b->deactivations, 0);
    EXPECT_EQ(b->activations, 2);
}

class FullPagePrintTest : public PrintFormatsTest {
protected:
    void SetUp() override {
        PrintFormatsTest::SetUp();
        ::unlink(print_test::server()->outputFile().c_str());
        ASSERT_TRUE(session.begin("print-formats", NSMakeSize(1280, 900)));
        window = makeRef<NSWindow>(NSMakeRect(100, 100, 600, 500), NSTitledWindowMask, NSBackingStoreBuffered, false);
        window->makeKeyAndOrderFront(nullptr);
        const char *titles[] = {"Harbour at dawn", "Lighthouse", "Old town"};
        for (uint32_t i = 0; i < 3; ++i) {
            const std::string rel = "Pictures/p" + std::to_string(i) + ".jpg";
            makePicture(rel, 600, 400);
            KRPhotoInfo *p = addPhoto(i + 1, rel, kJPEG, titles[i]);
            setPicture(p, kKRImageCurrent, rel, kJPEG, 600, 400);
            list.insertPhoto(p, false, -1, false, false);
        }
    }
    void TearDown() override {
        UnregisterThumbnailAccessoryView();
        UnregisterPanelAccessoryView();
        window->orderOut(nullptr);
        window = nullptr;
        session.finish(nullptr);
        PrintFormatsTest::TearDown();
    }
    fixtures::VirtualScreenSession session;
    Ref<NSWindow> window;
    KRPhotoList list;
};

TEST_F(FullPagePrintTest, AnEmptyListShowsNothing) {
    controller->showInWindow(window.get());
    EXPECT_EQ(controller->window(), nullptr);
    EXPECT_EQ(controller->printPanel(), nullptr);
}

// One photo a Letter page with its title under it; the sample's badges
// never reach the paper; the photo list is emptied by the end.
TEST_F(FullPagePrintTest, ThreePhotosOnLetterReachTheQueue) {
    controller->setAlbum(nullptr, &list);
    controller->showInWindow(window.get());
    KRVirtualScreen::drain();
    NSPrintPanel *panel = controller->printPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(controller->printNibObjects());
    EXPECT_EQ(controller->printNibObjects()->objectAtIndex(0).get(), static_cast<NSObject *>(controller->window()));
    EXPECT_EQ(controller->mEnclosingBox->window(), panel->panel());
    EXPECT_EQ(controller->mEnclosingViewForPage->window(), panel->panel());
    EXPECT_EQ(std::string(controller->mFormatPopup->titleOfSelectedItem()->UTF8String()), "Full Page");
    auto *format = dynamic_cast<FullPageFormatter *>(controller->currentPlugin());
    ASSERT_NE(format, nullptr);
    format->captionsButton()->performClick(nullptr);
    ASSERT_TRUE(format->showsCaptions());
    NSMenuItem *letter = controller->_findPaperWithSize(NSMakeSize(612, 792), false);
    ASSERT_NE(letter, nullptr);
    controller->choosePaperSize(Ref<NSMenuItem>(letter));
    session.screen->clickView(panel->printButton());
    KRVirtualScreen::drain();
    EXPECT_EQ(controller->printPanel(), nullptr);
    EXPECT_EQ(controller->photoCount(), 0);
    const std::string out = print_test::server()->outputFile();
    ASSERT_EQ(krtest::pdfinfoField(out, "Pages"), "3") << print_test::server()->errorLog();
    EXPECT_EQ(krtest::pdfinfoField(out, "Page size").substr(0, 9), "612 x 792");
    const char *titles[] = {"Harbour at dawn", "Lighthouse", "Old town"};
    for (int page = 1; page <= 3; ++page) {
        const std::string text = krtest::pdfPageText(out, page);
        EXPECT_NE(text.find(titles[page - 1]), std::string::npos) << text;
        EXPECT_EQ(text.find("does not fit"), std::string::npos) << text;
    }
    // The gradient photo fills the middle of the page; the corner stays paper.
    krtest::PdfRaster raster = krtest::pdfPageRaster(out, 1);
    ASSERT_EQ(raster.w, 612);
    auto middle = raster.at(306, 396), corner = raster.at(3, 3);
    EXPECT_LT(middle[1], 100);
    EXPECT_GT(middle[0] + middle[2], 200);
    EXPECT_EQ(corner[0] + corner[1] + corner[2], 3 * 255);
}

// Each photo goes on its page as the JPEG file it was printed from (poppler
// lists the page's pictures with their encodings), not as pixels compressed
// again.
TEST_F(FullPagePrintTest, EachPhotoGoesOnItsPageAsAJPEGFile) {
    controller->setAlbum(nullptr, &list);
    controller->showInWindow(window.get());
    KRVirtualScreen::drain();
    NSPrintPanel *panel = controller->printPanel();
    ASSERT_NE(panel, nullptr);
    NSMenuItem *letter = controller->_findPaperWithSize(NSMakeSize(612, 792), false);
    ASSERT_NE(letter, nullptr);
    controller->choosePaperSize(Ref<NSMenuItem>(letter));
    session.screen->clickView(panel->printButton());
    KRVirtualScreen::drain();
    const std::string out = print_test::server()->outputFile();
    ASSERT_EQ(krtest::pdfinfoField(out, "Pages"), "3") << print_test::server()->errorLog();
    std::istringstream listing(krtest::commandOutput("pdfimages -list '" + out + "'"));
    std::string line;
    std::getline(listing, line);  // the column names
    std::getline(listing, line);  // the rule under them
    std::vector<int> pages;
    while (std::getline(listing, line)) {
        std::istringstream fields(line);
        int page = 0, number = 0, width = 0, height = 0, components = 0, bits = 0;
        std::string type, color, encoding;
        fields >> page >> number >> type >> width >> height >> color >> components >> bits >> encoding;
        EXPECT_EQ(encoding, "jpeg") << line;
        EXPECT_EQ(type, "image") << line;
        pages.push_back(page);
    }
    EXPECT_EQ(pages, (std::vector<int>{1, 2, 3}));
}

// The generic printer writing into a folder where no file can be made
// (/proc, even for root) fails the print: an alert on the window says so.
TEST_F(FullPagePrintTest, AFailedPrintIsSaid) {
    controller->setAlbum(nullptr, &list);
    NSPrintInfo::sharedPrintInfo()->setPrinter(KRPrinter::genericPrinter()->printer());
    controller->showInWindow(window.get());
    KRVirtualScreen::drain();
    NSPrintPanel *panel = controller->printPanel();
    ASSERT_NE(panel, nullptr);
    panel->printerPopUp()->selectItemWithTitle("PDF file"_ns);
    panel->choosePrinter(panel->printerPopUp());
    panel->fileField()->setStringValue("/proc/Photos.pdf"_ns);
    session.screen->clickView(panel->printButton());
    KRVirtualScreen::drain();
    EXPECT_EQ(controller->printPanel(), nullptr);
    NSWindow *sheet = window->attachedSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(fixtures::textsOf(sheet), std::vector<std::string>{"The photos could not be printed."});
    EXPECT_NE(::access(print_test::server()->outputFile().c_str(), F_OK), 0);
}

}  // namespace
