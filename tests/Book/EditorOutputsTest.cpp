// The editor's outputs on a project of a theme the test writes, with a fake
// generator standing for the output program: the resolution each file is
// made at (the defaults clamped to 72..300, by product type), the save panel
// choosing the path or cancelling, the preview in a private folder under a
// name that stays one file name and opened only when made, the prints folder
// on the desktop, the purchase file's result, the dictionary dumps read back
// by python's plistlib, the price-list pages and the first page's picture.
#include "BookProjectSupport.h"
#include "ThemeTestSupport.h"
#include "tests/Book/EditorTestSupport.h"

#include "Album/AlbumKinds.h"
#include "Album/AlbumMgr.h"
#include "DB/DBDocument.h"
#include "DB/DBServices.h"
#include "Book/Editor/BookHosts.h"
#include "Book/Editor/KRBookController.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"
#include "Utils/FilePath.h"

#include "platform/AppKit/NSSavePanel.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSValue.h"
#include "platform/AppKit/NSWorkspace.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSImage.h"
#include "tests/Browser/FakeArchiveHost.h"
#include "tests/fixtures/AlertWindow.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using booktest::generated;
using booktest::home;
using book_test::ns;

// What the fake generator was asked to make.
struct Generation {
    std::string kind, path;
    int dpi = 0;
};

struct FakeGenerator : BookGenerator {
    std::vector<Generation> *log = nullptr;
    bool succeeds = true;
    bool progressGiven = false;
    bool generateJPEGWithPath(const Ref<NSString> &, int, NSInteger, bool, bool) override { return false; }
    void setProgressController(const id &progress) override { progressGiven = progress != nullptr; }
    void disableFingerprinting(bool flag) override { fingerprintingOff->push_back(flag); }
    std::vector<bool> *fingerprintingOff = nullptr;
    // A file at a file path; three pages (one in a subfolder) into a folder.
    bool make(const char *kind, const Ref<NSString> &path, int dpi) {
        log->push_back({kind, path->UTF8String(), dpi});
        const std::string at = path->UTF8String();
        if (succeeds && !fs::is_directory(at)) std::ofstream(at) << "%PDF-1.4\n";
        if (succeeds && fs::is_directory(at)) {
            fs::create_directories(at + "/Cover");
            for (const char *page : {"/Page 1.jpg", "/Page 2.jpg", "/Cover/Front.jpg"}) std::ofstream(at + page) << "jpeg";
        }
        return succeeds;
    }
    bool generateProductFileWithPath(const Ref<NSString> &path, int dpi) override { return make("product", path, dpi); }
    bool generatePrintFileWithPath(const Ref<NSString> &path, int dpi) override { return make("print", path, dpi); }
    bool generatePreviewFileWithPath(const Ref<NSString> &path, int dpi) override { return make("preview", path, dpi); }
};

// Generators for every product type but "NoOutput", the desk calendar and the folded note card.
struct FakeGenerators : BookGenerators {
    std::vector<Generation> log;
    std::vector<bool> fingerprintingOff;
    std::vector<std::string> productTypes;
    bool succeeds = true;
    std::unique_ptr<BookGenerator> generatorForProductType(const Ref<NSString> &type, KRBook *) override {
        productTypes.push_back(type ? type->UTF8String() : "(nil)");
        for (const char *none : {"NoOutput", "DeskCalendar", "FoldedNoteCard"})
            if (type && type->isEqualToString(NSString::stringWithUTF8String(none))) return nullptr;
        auto generator = std::make_unique<FakeGenerator>();
        generator->log = &log;
        generator->fingerprintingOff = &fingerprintingOff;
        generator->succeeds = succeeds;
        return generator;
    }
};

struct FakeWindow : pvtest::FakeArchiveHost {
    Album *current = nullptr;
    AlbumMgr *albums = nullptr;
    int renderingFinished = 0;
    // The orders handed over: project, path and generator target.
    struct Purchase {
        id project;
        std::string path;
        id target;
    };
    std::vector<Purchase> purchases;
    std::vector<std::pair<Album *, bool>> removed;
    std::vector<std::pair<std::string, Ref<NSArray>>> mails;
    Album *currentAlbum() override { return current; }
    AlbumMgr *albumMgr() override { return albums; }
    void finishBackgroundRenderingWork() override { ++renderingFinished; }
    void purchaseBook(const id &project, const Ref<NSString> &path, const id &target) override {
        purchases.push_back({project, path->UTF8String(), target});
    }
    void removeAlbum(Album *album, bool undo) override { removed.emplace_back(album, undo); }
    void _showMailDuring(const Ref<NSString> &script, const Ref<NSArray> &arguments) override {
        mails.emplace_back(script->UTF8String(), arguments);
    }
    Ref<NSString> addressForEmail() override { return "me@example.org"_ns; }
};

// The import of files as the calls it was given.
struct FakeImporter : DBImportManager {
    struct Call {
        std::vector<std::string> paths;
        ImageDB *db;
        DBAlbum *album;
        bool forceCopy, deleteSource, albumDeleteOnCancel;
        int reference;
        bool allowLibraryImport;
    };
    std::vector<Call> calls;
    void importFiles(const Ref<NSArray> &paths, ImageDB *db, DBAlbum *album, bool forceCopy, bool deleteSource,
                     bool albumDeleteOnCancel, int reference, bool allowLibraryImport) override {
        Call call{{}, db, album, forceCopy, deleteSource, albumDeleteOnCancel, reference, allowLibraryImport};
        for (NSUInteger i = 0; i < paths->count(); ++i)
            call.paths.push_back(static_cast<NSString *>(paths->objectAtIndex(i).get())->UTF8String());
        calls.push_back(call);
    }
};

std::vector<std::string> strings(const id &array)
{
    std::vector<std::string> out;
    auto *list = kr_cast<NSArray>(array.get());
    for (NSUInteger i = 0; list && i < list->count(); ++i)
        out.push_back(static_cast<NSString *>(list->objectAtIndex(i).get())->UTF8String());
    return out;
}

// The adjustment panel as a count of its closings.
struct CountingPanel : BookAdjustmentPanel {
    int closed = 0;
    void closePanel() override { ++closed; }
};

std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The file the opener script was handed, waited for up to two seconds ("" when none came).
std::string waitForOpened(const std::string &log)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!fs::exists(log) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(log) ? readFile(log) : "";
}

class EditorOutputs : public book_test::ProjectOnLibrary, protected booktest::EditorWindow {
protected:
    void SetUp() override {
        home().apply();
        home().clear();
        KRTemplate::_resetCatalogue();
        ASSERT_TRUE(mSession.begin("krt-bookoutputs", NSMakeSize(1024, 768)));
        openLibrary("editor-outputs");
        makeEditorWindow();
        BookGenerators::setShared(&mGenerators);
        mAlbum = makeRef<BookAlbum>();
        mWindowHost.current = mAlbum.get();
        mController->setController(&mWindowHost);
        mOpened = mSession.home + "/opened";
        std::ofstream(mSession.home + "/opener")
            << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << mOpened << ".log'\nprintf '%s' \"$1\" > '" << mOpened
            << ".tmp' && mv '" << mOpened << ".tmp' '" << mOpened << "'\n";
        fs::permissions(mSession.home + "/opener", fs::perms::owner_all);
        NSWorkspace::setOpenCommand(mSession.home + "/opener");
        mTemporary = mSession.home + "/made";
        fs::create_directories(mTemporary);
    }
    void TearDown() override {
        BookGenerators::setShared(nullptr);
        NSWorkspace::setOpenCommand("xdg-open");
        NSBundle::setMainResourcesPath(nullptr);
        closeEditorWindow();
        book.reset();
        KRTemplate::_resetCatalogue();
        mSession.finish(std::make_unique<KRVirtualScreen>());
    }
    // Every address the opener was handed since the log was cleared, read
    // once a marker opened after them has come through (the openers start
    // in order); the marker itself left out.
    std::string openedBeforeMarker() {
        const std::string log = mOpened + ".log";
        EXPECT_TRUE(NSWorkspace::sharedWorkspace()->openURL(ns("end-of-case")));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::string text;
        while (text.find("end-of-case\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            text = readFile(log);
        }
        const size_t marker = text.find("end-of-case\n");
        EXPECT_NE(marker, std::string::npos) << "the opener ran within the deadline";
        return marker == std::string::npos ? text : text.erase(marker, 12);
    }
    // A project of two 600 x 400 pages of one photo frame each on a theme of
    // the product type, `extra` settings added.
    void project(const char *productType, const std::string &extra = "") {
        KRTemplate::_resetCatalogue();
        const std::string name = std::string("Out") + productType + (extra.empty() ? "" : "X");
        booktest::writeTheme(generated(), name,
                             std::string(R"({"ProductType": ")") + productType + "\"" + extra + "}",
                             R"({"Width": 600, "Height": 400, "Pages": [)" + booktest::photoPageDesign("One", 1) + "]}");
        theme = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(ns(name.c_str())));
        ASSERT_TRUE(theme);
        book->takeValuesFromDictionary(NSDictionary::dictionary(), theme.get());
        book->setProductTypeCode(theme->productTypeCode());
        for (int i = 0; i < 2; ++i)
            book->addPage(KRPage::initWithPage(theme->prototype()->pageWithPageDesign(ns("One")).get(), book.get()));
        book->setAlbum(mAlbum.get());
        mController->setBook(book.get());
        mController->setCurrentPage(book->pageAtIndex(1), true, false);
    }
    void setDPI(const char *key, NSInteger value) {
        NSUserDefaults::standardUserDefaults()->setInteger(value, NSString::stringWithUTF8String(key));
    }
    // The save panel, when it shows, gets the folder and name and is
    // answered with Return (or Escape to cancel).
    void answerSavePanel(const std::string &folder, const std::string &name, bool save = true) {
        mSession.screen->script(
            [folder, name] {
                auto *panel = kr_cast<NSSavePanel>(NSApp->modalWindow());
                if (!panel) return false;
                panel->setDirectory(NSString::stringWithUTF8String(folder));
                panel->setNameFieldStringValue(NSString::stringWithUTF8String(name));
                return true;
            },
            "save panel");
        if (save)
            mSession.screen->scriptKey("\r", KRKeyCodeReturn);
        else
            mSession.screen->scriptKey("\x1b", KRKeyCodeEscape);
    }
    static std::string textsOf(NSView *view) {
        std::string out;
        if (auto *field = kr_cast<NSTextField>(view)) out += std::string(field->stringValue()->UTF8String()) + "|";
        Ref<NSArray> children = view->subviews();
        for (NSUInteger i = 0; i < children->count(); ++i)
            out += textsOf(static_cast<NSView *>(children->objectAtIndex(i).get()));
        return out;
    }
    std::string python(const std::string &code, const std::string &path) {
        return book_test::commandOutput("LC_ALL=C.UTF-8 python3 -c \"" + code + "\" '" + path + "'");
    }

    fixtures::VirtualScreenSession mSession;
    FakeGenerators mGenerators;
    FakeWindow mWindowHost;
    Ref<BookAlbum> mAlbum;
    Ref<KRTemplate> theme;
    std::string mOpened, mTemporary;
};

// The resolution of production files: the key the product type reads, clamped to 72..300.
TEST_F(EditorOutputs, ProductionFilesAreMadeAtTheProductsTargetResolution)
{
    struct Row {
        const char *productType;
        NSInteger standard, medium, small;
        int expected;
    };
    const Row rows[] = {
        {"HardcoverBook", 600, 300, 300, 300},        {"HardcoverBook", 50, 300, 300, 72},
        {"HardcoverBook", 240, 100, 100, 240},        {"MediumSoftcoverBook", 600, 150, 300, 150},
        {"MediumSoftcoverBook", 150, 1000, 100, 300}, {"SmallSoftcoverBook", 200, 250, 90, 90},
        {"SmallSoftcoverBook", 200, 250, 0, 72},      {"Calendar", 280, 100, 100, 280},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.productType) + " " + std::to_string(row.standard));
        book = KRBook::init();
        openLibrary("editor-outputs");
        project(row.productType);
        setDPI("BookTargetDPI", row.standard);
        setDPI("BookTargetMediumDPI", row.medium);
        setDPI("BookTargetSmallDPI", row.small);
        mGenerators.log.clear();
        bool made = false;
        const std::string path = mTemporary + "/purchase.pdf";
        mController->generateBookPDFForPurchase(book.get(), ns(path.c_str()), mWindow.get(), &made);
        EXPECT_TRUE(made);
        ASSERT_EQ(mGenerators.log.size(), 1u);
        EXPECT_EQ(mGenerators.log[0].kind, "product");
        EXPECT_EQ(mGenerators.log[0].path, path);
        EXPECT_EQ(mGenerators.log[0].dpi, row.expected);
        EXPECT_EQ(mGenerators.productTypes.back(), row.productType);
    }
}

// A failed generation reports NO through the pointer; a product without a generator makes nothing.
TEST_F(EditorOutputs, ThePurchaseFilesResultIsTheGenerators)
{
    project("HardcoverBook");
    mGenerators.succeeds = false;
    bool made = true;
    mController->generateBookPDFForPurchase(book.get(), ns((mTemporary + "/p.pdf").c_str()), mWindow.get(), &made);
    EXPECT_FALSE(made);
    EXPECT_EQ(mWindowHost.renderingFinished, 1) << "pending edits are rendered first";

    book = KRBook::init();
    openLibrary("editor-outputs");
    project("NoOutput");
    made = true;
    mController->generateBookPDFForPurchase(book.get(), ns((mTemporary + "/q.pdf").c_str()), mWindow.get(), &made);
    EXPECT_FALSE(made);
    EXPECT_EQ(mGenerators.log.size(), 1u) << "nothing generated without a generator";
    mController->generateBookPDFForPurchase(book.get(), ns((mTemporary + "/r.pdf").c_str()), mWindow.get(), nullptr);
}

// The PDF goes to the path chosen in the save panel at 300 dpi, whatever the
// target; a cancelled panel makes nothing.
TEST_F(EditorOutputs, SaveToPDFWritesWhereTheSavePanelSays)
{
    project("HardcoverBook");
    setDPI("BookTargetDPI", 120);
    const std::string folder = mSession.home + "/out";
    fs::create_directories(folder);
    answerSavePanel(folder, "Mine.pdf");
    mController->saveBookToPDF(nullptr);
    ASSERT_TRUE(mSession.screen->scriptFinished()) << mSession.screen->scriptFailure();
    ASSERT_EQ(mGenerators.log.size(), 1u);
    EXPECT_EQ(mGenerators.log[0].kind, "print");
    EXPECT_EQ(mGenerators.log[0].path, folder + "/Mine.pdf");
    EXPECT_EQ(mGenerators.log[0].dpi, 300);

    answerSavePanel(folder, "Other.pdf", false);
    mController->saveBookToPDF(nullptr);
    ASSERT_TRUE(mSession.screen->scriptFinished()) << mSession.screen->scriptFailure();
    EXPECT_EQ(mGenerators.log.size(), 1u);
    EXPECT_FALSE(fs::exists(folder + "/Other.pdf"));

    answerSavePanel(folder, "Product.pdf");
    mController->saveProductFile(nullptr);
    ASSERT_TRUE(mSession.screen->scriptFinished()) << mSession.screen->scriptFailure();
    ASSERT_EQ(mGenerators.log.size(), 2u);
    EXPECT_EQ(mGenerators.log[1].kind, "product");
    EXPECT_EQ(mGenerators.log[1].path, folder + "/Product.pdf");
    EXPECT_EQ(mGenerators.log[1].dpi, 120);
}

// The preview is named from the album in a private folder of the temporary
// folder, one file name even when the album's name holds "/" and "..", and
// is opened only when it was made.
TEST_F(EditorOutputs, ThePreviewStaysInAPrivateFolderAndOpensWhenMade)
{
    project("HardcoverBook");
    setDPI("BookTargetDPI", 200);
    struct Row {
        const char *albumName;
        const char *fileName;
    } rows[] = {{"Summer", "Summer Preview.pdf"}, {"../../etc/x", "..-..-etc-x Preview.pdf"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.albumName);
        mAlbum->setName(ns(row.albumName));
        mGenerators.log.clear();
        fs::remove(mOpened);
        mController->previewBook(nullptr);
        ASSERT_EQ(mGenerators.log.size(), 1u);
        const fs::path made = mGenerators.log[0].path;
        EXPECT_EQ(mGenerators.log[0].kind, "preview");
        EXPECT_EQ(mGenerators.log[0].dpi, 200);
        EXPECT_EQ(made.filename().string(), row.fileName);
        EXPECT_EQ(made.parent_path().parent_path().string(), FilePath::temporaryDirectory()->UTF8String());
        EXPECT_EQ(made.parent_path().filename().string().rfind("krbook-", 0), 0u);
        EXPECT_EQ(fs::status(made.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
        EXPECT_EQ(waitForOpened(mOpened), made.string());
    }
    mGenerators.succeeds = false;
    fs::remove(mOpened + ".log");
    mController->previewBook(nullptr);
    EXPECT_EQ(mGenerators.log.size(), 2u);
    EXPECT_EQ(openedBeforeMarker(), "") << "a failed preview is not opened";
}

// Prints are made at 300 dpi into a folder on the desktop named after the project.
TEST_F(EditorOutputs, OrderedPrintsGoIntoAFolderOnTheDesktop)
{
    project("HardcoverBook");
    mAlbum->setName(ns("Trip/One"));
    mController->orderPrints(nullptr);
    ASSERT_EQ(mGenerators.log.size(), 1u);
    const std::string folder = mSession.home + "/Desktop/Trip-One Prints";
    EXPECT_EQ(mGenerators.log[0].kind, "product");
    EXPECT_EQ(mGenerators.log[0].path, folder);
    EXPECT_EQ(mGenerators.log[0].dpi, 300);
    EXPECT_TRUE(fs::is_directory(folder));
}

// The dumps are the project's and the current page's dictionaries as property lists.
TEST_F(EditorOutputs, TheDictionaryDumpsAreReadableByPlistlib)
{
    project("HardcoverBook");
    const std::string folder = mSession.home + "/dumps";
    fs::create_directories(folder);
    answerSavePanel(folder, "book.plist");
    mController->writeBookXMLToFile(nullptr);
    ASSERT_TRUE(mSession.screen->scriptFinished()) << mSession.screen->scriptFailure();
    EXPECT_EQ(python("import plistlib,sys; print(len(plistlib.load(open(sys.argv[1],'rb'))['Pages']))",
                     folder + "/book.plist"),
              "2\n");

    answerSavePanel(folder, "page.plist");
    mController->writeCurrentPageXMLToFile(nullptr);
    ASSERT_TRUE(mSession.screen->scriptFinished()) << mSession.screen->scriptFailure();
    EXPECT_EQ(python("import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb')); print(d['PageDesignTag'], "
                     "len(d['Elements']))",
                     folder + "/page.plist"),
              "One 1\n");

    answerSavePanel(folder, "cancelled.plist", false);
    mController->writeBookXMLToFile(nullptr);
    ASSERT_TRUE(mSession.screen->scriptFinished()) << mSession.screen->scriptFailure();
    EXPECT_FALSE(fs::exists(folder + "/cancelled.plist"));
}

// The theme-debugging save writes the project's dictionary where the save panel says.
TEST_F(EditorOutputs, SavingTheTemplateWritesTheProjectsDictionary)
{
    project("HardcoverBook");
    const std::string folder = mSession.home + "/themes";
    fs::create_directories(folder);
    answerSavePanel(folder, "theme.plist");
    mController->saveTemplate(nullptr);
    ASSERT_TRUE(mSession.screen->scriptFinished()) << mSession.screen->scriptFailure();
    EXPECT_EQ(python("import plistlib,sys; print(len(plistlib.load(open(sys.argv[1],'rb'))['Pages']))",
                     folder + "/theme.plist"),
              "2\n");
    answerSavePanel(folder, "cancelled.plist", false);
    mController->saveTemplate(nullptr);
    ASSERT_TRUE(mSession.screen->scriptFinished()) << mSession.screen->scriptFailure();
    EXPECT_FALSE(fs::exists(folder + "/cancelled.plist"));
}

// The price lists open the strings table's page for the product; without one nothing opens.
TEST_F(EditorOutputs, PricingPagesOpenTheTablesAddress)
{
    project("HardcoverBook");
    fs::remove(mOpened + ".log");
    mController->gotoBookPricingWebsite(nullptr);
    EXPECT_EQ(openedBeforeMarker(), "") << "the shipped table names no page";

    const std::string res = mSession.home + "/res";
    fs::create_directories(res + "/en.lproj");
    std::ofstream(res + "/en.lproj/Localizable.strings")
        << "\"BookPricingURL\" = \"https://prices.invalid/books\";\n"
           "\"CalendarPricingURL\" = \"https://prices.invalid/calendars\";\n"
           "\"CardPricingURL\" = \"https://prices.invalid/cards\";\n";
    NSBundle::setMainResourcesPath(ns(res.c_str()));
    const struct {
        void (KRBookController::*command)(const id &);
        const char *url;
    } rows[] = {{&KRBookController::gotoBookPricingWebsite, "https://prices.invalid/books"},
                {&KRBookController::gotoCalendarPricingWebsite, "https://prices.invalid/calendars"},
                {&KRBookController::gotoCardPricingWebsite, "https://prices.invalid/cards"}};
    for (const auto &row : rows) {
        fs::remove(mOpened);
        (mController.get()->*row.command)(nullptr);
        EXPECT_EQ(waitForOpened(mOpened), row.url);
    }
}

// The first page drawn into 160 x 124: a 600 x 400 page fills 160 x 106.67.
TEST_F(EditorOutputs, ThePrintPreviewImageHoldsTheFirstPage)
{
    project("HardcoverBook");
    Ref<NSImage> image = mController->generatePrintPreviewImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size().width, 160);
    EXPECT_EQ(image->size().height, 124);
    // Read back through a bitmap of our own: rows from the top, RGBA.
    std::vector<uint8_t> pixels(160 * 124 * 4, 0x55);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef reader = CGBitmapContextCreate(pixels.data(), 160, 124, 8, 640, space, kCGImageAlphaPremultipliedLast);
    CGColorSpaceRelease(space);
    ASSERT_TRUE(reader);
    CGContextClearRect(reader, CGRectMake(0, 0, 160, 124));
    CGContextDrawImage(reader, CGRectMake(0, 0, 160, 124), image->cgImage());
    CGContextRelease(reader);
    auto pixel = [&](int x, int y) {  // y from the bottom, as the page is drawn
        const uint8_t *p = &pixels[size_t((123 - y) * 640 + x * 4)];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(pixel(120, 50), (std::vector<int>{255, 255, 255, 255})) << "the page is white";
    EXPECT_EQ(pixel(120, 105), (std::vector<int>{255, 255, 255, 255})) << "up to 106.67";
    EXPECT_EQ(pixel(120, 108)[3], 0) << "clear above the page";
    EXPECT_EQ(pixel(80, 123)[3], 0);

    mController->setBook(nullptr);
    EXPECT_FALSE(mController->generatePrintPreviewImage());
}

// The order's checks, first matching: empty frames (every frame counts when
// the theme prevents them, else only compound frames) show the alert and the
// page of the first empty frame; photos of too low a resolution ask, and
// Cancel stops; a project that passes goes to the purchase operation, which
// has the editor make its file.
TEST_F(EditorOutputs, AnOrderIsCheckedBeforeItIsHandedOver)
{
    struct Row {
        const char *what;
        bool prevent;
        bool fillFirst, fillSecond;
        float photoWidth;  // of the photos placed (3000 x 2000 or smaller)
        bool answerOK;     // the alert's answer
        const char *alertTitle;
        int shownPage;  // the current page afterwards
        bool purchased;
    };
    const Row rows[] = {
        {"prevented, all empty", true, false, false, 3000, true, "Your book has empty photo frames.", 0, false},
        {"prevented, second empty", true, true, false, 3000, true, "Your book has empty photo frames.", 1, false},
        {"prevented, all filled", true, true, true, 3000, true, "", 1, true},
        {"allowed, all empty", false, false, false, 3000, true, "", 1, true},
        {"low resolution, cancelled", true, true, true, 30, false, "Some photos have too low a resolution.", 1, false},
        {"low resolution, ordered", true, true, true, 30, true, "Some photos have too low a resolution.", 1, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        book = KRBook::init();
        openLibrary("editor-outputs");
        project("HardcoverBook", row.prevent ? R"(, "PreventEmptyHoles": true)" : "");
        mAlbum->setName(ns("Trip"));
        KRPhotoInfo *photo = addPhoto(42, row.photoWidth, row.photoWidth * 2 / 3);
        if (row.fillFirst) book->pageAtIndex(0)->nextHole()->fillHole(KRPhotoInfoObject(photo));
        if (row.fillSecond) book->pageAtIndex(1)->nextHole()->fillHole(KRPhotoInfoObject(photo));
        mWindowHost.purchases.clear();
        mGenerators.log.clear();
        std::string seen;
        if (*row.alertTitle) {
            mSession.screen->script(
                [&seen] {
                    NSWindow *alert = NSApp->modalWindow();
                    if (!alert) return false;
                    seen = textsOf(alert->contentView());
                    return true;
                },
                "order alert");
            if (row.answerOK)
                mSession.screen->scriptKey("\r", KRKeyCodeReturn);
            else
                mSession.screen->scriptKey("\x1b", KRKeyCodeEscape);
        }
        mController->orderBook(nullptr);
        ASSERT_TRUE(mSession.screen->scriptFinished()) << mSession.screen->scriptFailure();
        if (*row.alertTitle) {
            EXPECT_NE(seen.find(row.alertTitle), std::string::npos) << seen;
        }
        EXPECT_EQ(mController->currentPage(), book->pageAtIndex(row.shownPage));
        ASSERT_EQ(mWindowHost.purchases.size(), row.purchased ? 1u : 0u);
        if (!row.purchased) continue;
        const FakeWindow::Purchase &order = mWindowHost.purchases[0];
        EXPECT_EQ(order.project.get(), static_cast<NSObject *>(book.get()));
        EXPECT_EQ(order.target.get(), static_cast<NSObject *>(mController.get()));
        EXPECT_EQ(fs::path(order.path).filename().string(), "Trip Book.pdf");
        EXPECT_EQ(fs::path(order.path).parent_path().parent_path().string(), FilePath::temporaryDirectory()->UTF8String());
        bool made = false;
        mController->generateBookPDFForPurchase(book.get(), ns(order.path.c_str()), mWindow.get(), &made);
        EXPECT_TRUE(made);
        ASSERT_EQ(mGenerators.log.size(), 1u);
        EXPECT_EQ(mGenerators.log[0].path, order.path);
    }
}

// Ordering empties the undo stack, whatever the checks find.
TEST_F(EditorOutputs, AnOrderEmptiesTheUndoStack)
{
    project("HardcoverBook");
    mController->registerUndoForBookWithActionName(ns("Change"));
    ASSERT_TRUE(mWindow->undoManager()->canUndo());
    mController->orderBook(nullptr);
    EXPECT_FALSE(mWindow->undoManager()->canUndo());
}

// Leaving a print project: the panel closes, the printer album goes without
// undo and the main window hears that its album switched.
TEST_F(EditorOutputs, CancellingAPrintProjectRemovesThePrinterAlbum)
{
    project("HardcoverBook");
    CountingPanel panel;
    BookAdjustmentPanel::setShared(&panel);
    AlbumMgr albums(nullptr, nullptr);
    auto printer = makeRef<PrintAlbum>();
    printer->setGroup(kPrinterGroup);
    albums.addAlbum(printer, nullptr);
    mWindowHost.albums = &albums;
    int switched = 0;
    bool withoutObject = true;
    id observer = NSNotificationCenter::defaultCenter()->addObserverForName(
        kDBCurrentAlbumDidSwitch.str(), nullptr, [&](NSNotification *note) {
            ++switched;
            withoutObject = withoutObject && !note->object();
        });
    mController->cancelPrintProject(nullptr);
    NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
    BookAdjustmentPanel::setShared(nullptr);
    mWindowHost.albums = nullptr;
    EXPECT_EQ(panel.closed, 1);
    ASSERT_EQ(mWindowHost.removed.size(), 1u);
    EXPECT_EQ(mWindowHost.removed[0].first, static_cast<Album *>(printer.get()));
    EXPECT_FALSE(mWindowHost.removed[0].second) << "no undo";
    EXPECT_EQ(switched, 1);
    EXPECT_TRUE(withoutObject);
}

// Mail: the pages at 72 dpi without fingerprints in a folder of their own,
// then the script named by "MailApp" gets the seven arguments, one path and
// a one-space caption and comment per file; a name that is not a plain
// script name, or a script that is missing, sends nothing.
TEST_F(EditorOutputs, MailHandsEveryGeneratedPageToTheMailScript)
{
    const std::string res = mSession.home + "/res";
    fs::create_directories(res + "/Scripts");
    fs::copy(KR_SOURCE_DIR "/resources/en.lproj", res + "/en.lproj", fs::copy_options::recursive);
    std::ofstream(res + "/Scripts/Mail.scpt") << "script";
    std::ofstream(mSession.home + "/evil.scpt") << "script";
    NSBundle::setMainResourcesPath(ns(res.c_str()));
    project("HardcoverBook");
    mAlbum->setName(ns("Trip"));

    struct Row {
        const char *mailApp;  // nullptr: unset
        bool sent;
    };
    const Row rows[] = {{nullptr, true}, {"Mail", true}, {"", true}, {"Post", false}, {"../../evil", false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.mailApp ? row.mailApp : "(unset)");
        auto defaults = NSUserDefaults::standardUserDefaults();
        if (row.mailApp)
            defaults->setObject(ns(row.mailApp), "MailApp"_ns);
        else
            defaults->removeObjectForKey("MailApp"_ns);
        mGenerators.log.clear();
        mGenerators.fingerprintingOff.clear();
        mWindowHost.mails.clear();
        mController->sendMail(nullptr);
        ASSERT_EQ(mGenerators.log.size(), 1u);
        EXPECT_EQ(mGenerators.log[0].dpi, 72);
        EXPECT_EQ(mGenerators.fingerprintingOff, (std::vector<bool>{true, false}));
        const fs::path folder = mGenerators.log[0].path;
        EXPECT_EQ(folder.filename().string(), "Trip Prints");
        EXPECT_EQ(folder.parent_path().parent_path().string(), FilePath::temporaryDirectory()->UTF8String());
        ASSERT_EQ(mWindowHost.mails.size(), row.sent ? 1u : 0u);
        if (!row.sent) continue;
        EXPECT_EQ(mWindowHost.mails[0].first, res + "/Scripts/Mail.scpt");
        Ref<NSArray> args = mWindowHost.mails[0].second;
        ASSERT_EQ(args->count(), 7u);
        EXPECT_EQ(std::string(static_cast<NSString *>(args->objectAtIndex(0).get())->UTF8String()), "");
        EXPECT_EQ(std::string(static_cast<NSString *>(args->objectAtIndex(1).get())->UTF8String()), "me@example.org");
        EXPECT_EQ(static_cast<NSNumber *>(args->objectAtIndex(2).get())->integerValue(), 3);
        std::vector<std::string> paths = strings(args->objectAtIndex(3));
        std::sort(paths.begin(), paths.end());
        EXPECT_EQ(paths, (std::vector<std::string>{folder.string() + "/Cover/Front.jpg", folder.string() + "/Page 1.jpg",
                                                   folder.string() + "/Page 2.jpg"}));
        EXPECT_EQ(strings(args->objectAtIndex(4)), (std::vector<std::string>{" ", " ", " "}));
        EXPECT_EQ(strings(args->objectAtIndex(5)), (std::vector<std::string>{" ", " ", " "}));
        EXPECT_EQ(std::string(static_cast<NSString *>(args->objectAtIndex(6).get())->UTF8String()), "Cancel");
    }
}

// The pages go into the library at 300 dpi as copies, into no album.
TEST_F(EditorOutputs, LibraryPhotosAreImportedFromTheGeneratedPages)
{
    project("HardcoverBook");
    mAlbum->setName(ns("Trip"));
    FakeImporter importer;
    DBSetImportManager(&importer);
    mController->createPhotosInLibrary(nullptr);
    DBSetImportManager(nullptr);
    ASSERT_EQ(mGenerators.log.size(), 1u);
    EXPECT_EQ(mGenerators.log[0].dpi, 300);
    EXPECT_EQ(mGenerators.fingerprintingOff, (std::vector<bool>{true, false}));
    ASSERT_EQ(importer.calls.size(), 1u);
    const FakeImporter::Call &call = importer.calls[0];
    std::vector<std::string> paths = call.paths;
    std::sort(paths.begin(), paths.end());
    const std::string folder = mGenerators.log[0].path;
    EXPECT_EQ(paths, (std::vector<std::string>{folder + "/Cover/Front.jpg", folder + "/Page 1.jpg", folder + "/Page 2.jpg"}));
    EXPECT_EQ(call.db, mController->db());
    EXPECT_EQ(call.album, nullptr);
    EXPECT_TRUE(call.forceCopy);
    EXPECT_FALSE(call.deleteSource || call.albumDeleteOnCancel || call.allowLibraryImport);
    EXPECT_EQ(call.reference, 0);
}

// Every output of a product that has no generator says so, in the texts of
// its kind, before anything is asked for or made: no save or print panel,
// no file or folder (on the desktop or in the temporary folder), no order,
// mail or import handed over.
TEST_F(EditorOutputs, AProductWithoutAGeneratorIsSaidSoAndNothingIsMade)
{
    const struct {
        const char *productType, *title, *message;
    } products[] = {
        {"DeskCalendar", "The calendar could not be made",
         "Calendars of this kind cannot be printed, saved as a file or ordered yet: there is nothing to make their "
         "pages with."},
        {"FoldedNoteCard", "The card could not be made",
         "Cards of this kind cannot be printed, saved as a file or ordered yet: there is nothing to make their pages "
         "with."},
        {"NoOutput", "The book could not be made",
         "Books of this kind cannot be printed, saved as a file or ordered yet: there is nothing to make their pages "
         "with."},
    };
    const struct {
        const char *name;
        void (KRBookController::*command)(const id &);
    } commands[] = {
        {"print", &KRBookController::printBook},           {"save as PDF", &KRBookController::saveBookToPDF},
        {"product file", &KRBookController::saveProductFile}, {"preview", &KRBookController::previewBook},
        {"order prints", &KRBookController::orderPrints},  {"order", &KRBookController::orderBook},
        {"mail", &KRBookController::sendMail},             {"to the library", &KRBookController::createPhotosInLibrary},
    };
    FakeImporter importer;
    DBSetImportManager(&importer);
    const fs::path temporary = FilePath::temporaryDirectory()->UTF8String();
    auto privateFolders = [&temporary] {
        size_t count = 0;
        std::error_code error;
        for (const auto &entry : fs::directory_iterator(temporary, error))
            count += entry.path().filename().string().rfind("krbook-", 0) == 0;
        return count;
    };
    for (const auto &product : products) {
        book = KRBook::init();
        openLibrary("editor-outputs");
        project(product.productType);
        mAlbum->setName(ns("Trip"));
        for (const auto &command : commands) {
            SCOPED_TRACE(std::string(product.productType) + ", " + command.name);
            const size_t folders = privateFolders();
            std::vector<std::string> shown;
            mSession.screen->script(fixtures::answerModal(&shown), "the alert");
            (mController.get()->*command.command)(nullptr);
            ASSERT_TRUE(mSession.screen->scriptFinished()) << mSession.screen->scriptFailure();
            EXPECT_EQ(shown, (std::vector<std::string>{product.title, product.message}));
            EXPECT_EQ(NSApp->modalWindow(), nullptr);
            EXPECT_TRUE(mGenerators.log.empty());
            EXPECT_TRUE(mWindowHost.purchases.empty());
            EXPECT_TRUE(mWindowHost.mails.empty());
            EXPECT_TRUE(importer.calls.empty());
            EXPECT_FALSE(fs::exists(mSession.home + "/Desktop/Trip Prints"));
            EXPECT_EQ(privateFolders(), folders) << "no private folder is left in the temporary folder";
        }
    }
    DBSetImportManager(nullptr);
}

}  // namespace
