// Print projects reach the program through the book host it installs: the
// library folder (where the theme cache lives) is the start-up's default
// root, and background work shares one operation queue.
#include "AppTestSupport.h"

#include "Book/BookHost.h"
#include "Book/Editor/BookHosts.h"
#include "platform/PrintCore/PrintCore.h"
#include "Book/Editor/KRBookController.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Elements/KRMapRegion.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"
#include "Edit/Adjust/EditHUDController.h"
#include "app/ProgramBookAdjustments.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSUndoManager.h"
#include "Upgrade/ArchiveDocument.h"
#include "app/AppServices.h"
#include "app/AppSlots.h"
#include "Print/KRCutSheetPreviewController.h"
#include "platform/AppKit/NSPanel.h"
#include "tests/Backup/ChildProcess.h"
#include "tests/Book/EditorTestSupport.h"
#include "tests/Print/GeneratorTestSupport.h"
#include "tests/fixtures/PdfReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <typeinfo>

namespace {

// The program's slot list names the slot and counts it as filled.
void expectSlotFilled(const std::string &name)
{
    bool listed = false;
    for (const KRServiceSlotEntry &slot : KRServiceSlots()) {
        if (slot.name != name) continue;
        listed = true;
        ASSERT_TRUE(slot.isInstalled);
        EXPECT_TRUE(slot.isInstalled());
        EXPECT_EQ(slot.unsetReason, nullptr);
    }
    EXPECT_TRUE(listed) << name;
}

class BookHostInstallTest : public app_test::AppTest {
protected:
    void SetUp() override { setUpApp(true); }
};

TEST_F(BookHostInstallTest, TheProgramAnswersTheLibraryFolderAndOneQueue)
{
    KRInstallAppServices();
    BookHost &installed = BookHost::shared();
    ASSERT_NE(typeid(installed), typeid(BookHost));
    const std::string root = mHome + "/Pictures/Library.photolibrary";
    ArchiveDocument::setDefaultRootPath(NSString::stringWithUTF8String(root));
    Ref<NSString> answered = BookHost::shared().libraryRootPath();
    ASSERT_TRUE(answered);
    EXPECT_EQ(std::string(answered->UTF8String()), root);
    Ref<NSOperationQueue> queue = BookHost::shared().sharedOperationQueue();
    ASSERT_TRUE(queue);
    EXPECT_EQ(queue, BookHost::shared().sharedOperationQueue());
}

// The places' loader registers the print maps' regions with the program's one registry.
TEST_F(BookHostInstallTest, ThePlacesRegionTableIsTheMapRegionRegistry)
{
    KRInstallAppServices();
    EXPECT_EQ(&BookMapRegionTable(), static_cast<BookMapRegions *>(&KRMapRegionRegistry::shared()));
    EXPECT_EQ(&KRMapRegionRegistry::installed(), &KRMapRegionRegistry::shared());
}

// The editor's adjustment panel is edit mode's Adjust panel: it shows the
// selected photo's values, and its sliders change that photo, one undo step each.
TEST_F(BookHostInstallTest, ThePrintEditorsAdjustmentPanelIsEditModesAdjustPanel)
{
    KRInstallAppServices();
    auto *program = dynamic_cast<ProgramBookAdjustmentPanel *>(&BookAdjustmentPanel::shared());
    ASSERT_NE(program, nullptr);

    Ref<KRBook> book = KRBook::init();
    book->setProductTypeCode(7);
    auto photo = makeRef<KRImageElement>();
    photo->setExposure(1.5f);
    photo->setVibrancy(0.4f);
    book->addPage(KRPage::initWithBook(book.get(), {photo}));
    booktest::EditorWindow stage;
    stage.makeEditorWindow();
    stage.showBook(book.get(), 0);
    Ref<KRBookController> &editor = stage.mController;
    NSWindow *window = stage.mWindow.get();
    book->pageAtIndex(0)->addToSelection(photo);

    program->showPanel(editor.get());
    editor->_updateImageEditHUD();
    EditHUDController *adjust = program->adjustPanel();
    ASSERT_NE(adjust, nullptr);
    EXPECT_TRUE(adjust->isVisible());
    EXPECT_EQ(program->target(), editor.get());
    EXPECT_FLOAT_EQ(adjust->exposureSlider()->floatValue(), 1.5f);
    EXPECT_FLOAT_EQ(adjust->saturationSlider()->floatValue(), 0.4f);
    EXPECT_TRUE(adjust->useVibrancy());

    // The panel's contrast slider moved: the photo takes its value.
    adjust->contrastSlider()->setCurrentValue(0.25f);
    NSApp->sendAction(SEL("onContrastChanged:"), adjust, id(adjust->contrastSlider()));
    EXPECT_FLOAT_EQ(photo->contrast(), 0.25f);
    ASSERT_TRUE(window->undoManager()->canUndo());
    EXPECT_EQ(std::string(window->undoManager()->undoActionName()->UTF8String()), "Contrast");

    program->closePanel();
    EXPECT_FALSE(adjust->isVisible());
    window->close();
}

// Book albums read their projects through the project model the program installs.
TEST_F(BookHostInstallTest, BookAlbumsOpenTheirProjectsThroughTheProgramsFactory)
{
    KRInstallAppServices();
    BookProjectFactory &installed = BookProjectFactory::shared();
    ASSERT_NE(typeid(installed), typeid(BookProjectFactory));
    Ref<KRBook> made = KRBook::init();
    for (int i = 0; i < 2; ++i) made->addPage(KRPage::initWithBook(made.get(), {}));
    auto stored = NSMutableDictionary::dictionary();
    made->encodeWithDictionary(stored, true);
    auto album = makeRef<BookAlbum>();
    album->setBookData(stored);
    auto *read = dynamic_cast<KRBook *>(album->book());
    ASSERT_TRUE(read);
    EXPECT_NE(read, made.get());
    EXPECT_EQ(read->album(), album.get());
    EXPECT_EQ(read->pageCount(), 2u);
    album->prepareForRelease();
}

// The editor's printers are the printing manager's: here the generic
// printer, whose papers are the five standard sheets without margins
// (Letter 612 x 792, Legal 612 x 1008, A4 595.28 x 841.89, A5 419.53 x
// 595.28, A3 841.89 x 1190.55), listed from the shortest diagonal; the
// printable area of a sheet larger than the largest (A3) is A3's, turned
// with the sheet.
TEST_F(BookHostInstallTest, TheEditorsPrintersAreThePrintingManagers)
{
    ::setenv("CUPS_SERVER", (mHome + "/no-cups.sock").c_str(), 1);  // no scheduler of the machine's is asked
    KRInstallAppServices();
    BookPrinters &installed = BookPrinters::shared();
    ASSERT_NE(typeid(installed), typeid(BookPrinters));
    std::shared_ptr<BookPrinter> generic = BookPrinters::shared().genericPrinter();
    ASSERT_TRUE(generic);
    EXPECT_EQ(std::string(generic->name()->UTF8String()), "PDF file");
    EXPECT_FALSE(generic->isDefault());
    Ref<NSArray> papers = generic->papers();
    ASSERT_TRUE(papers);
    std::vector<std::pair<double, double>> sizes;
    for (const auto &o : *papers) {
        auto paper = kr_cast<PMPaper>(o);
        ASSERT_TRUE(paper);
        sizes.emplace_back(PMPaperGetWidth(paper.get()), PMPaperGetHeight(paper.get()));
    }
    const std::vector<std::pair<double, double>> expected = {
        {419.5276, 595.2756}, {612, 792}, {595.2756, 841.8898}, {612, 1008}, {841.8898, 1190.5512}};
    ASSERT_EQ(sizes.size(), expected.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_NEAR(sizes[i].first, expected[i].first, 1e-3) << i;
        EXPECT_NEAR(sizes[i].second, expected[i].second, 1e-3) << i;
    }
    struct Case {
        NSSize sheet;
        NSRect area;
    };
    const Case cases[] = {
        {{612, 792}, {{0, 0}, {612, 792}}},
        {{1000, 1400}, {{0, 0}, {841.8898, 1190.5512}}},
        {{1400, 1000}, {{0, 0}, {1190.5512, 841.8898}}},
    };
    for (const Case &c : cases) {
        const NSRect area = generic->imageableAreaForPaperOfSize(c.sheet);
        EXPECT_NEAR(area.origin.x, c.area.origin.x, 1e-3);
        EXPECT_NEAR(area.origin.y, c.area.origin.y, 1e-3);
        EXPECT_NEAR(area.size.width, c.area.size.width, 1e-3) << c.sheet.width;
        EXPECT_NEAR(area.size.height, c.area.size.height, 1e-3) << c.sheet.width;
    }
    auto a4 = kr_cast<PMPaper>(BookPrinters::shared().paperWithName(PMPaperGetName(kr_cast<PMPaper>(papers->objectAtIndex(2)).get()), generic->printer()));
    ASSERT_TRUE(a4);
    EXPECT_NEAR(PMPaperGetWidth(a4.get()), 595.2756, 1e-3);
    EXPECT_FALSE(BookPrinters::shared().paperWithName("No Such Paper"_ns, generic->printer()));
}

// The cut-sheet theme panel's preview is the output program's preview
// editor: made once for the editor that asks, serving it, its view in that
// editor's panel; the slot list counts it as filled.
TEST_F(BookHostInstallTest, TheCutSheetPanelsPreviewIsTheOutputProgramsPreviewEditor)
{
    KRInstallAppServices();
    auto editor = makeRef<KRBookController>();
    auto *preview = dynamic_cast<KRCutSheetPreviewController *>(editor->themePreviewBookController());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(editor->themePreviewBookController(), static_cast<KRBookPreviewController *>(preview)) << "made once";
    EXPECT_EQ(preview->mainController(), editor.get());
    EXPECT_TRUE(preview->isThemePreviewController());
    EXPECT_EQ(preview->themePreviewBookController(), nullptr) << "a preview has none of its own";
    ASSERT_TRUE(preview->parentView());
    EXPECT_EQ(preview->parentView()->window(), static_cast<NSWindow *>(editor->cutSheetThemePanel()));
    EXPECT_EQ(editor->cutSheetChoiceTarget(), static_cast<KRBookController *>(preview));
    expectSlotFilled("Book preview controllers");
}

// The editor's generators are the print products' own: a wall calendar of
// three 936 x 749 point pages becomes a product file of four sheets (the
// back cover after the pages, 945 x 758 points with its bleed) and a print
// file of three, and a page becomes a JPEG of 936 x 749 pixels at 72 dpi; a
// product type without a generator has none. The slot list counts the slot
// as filled.
TEST_F(BookHostInstallTest, TheEditorsGeneratorsAreThePrintProducts)
{
    KRInstallAppServices();
    BookGenerators &installed = BookGenerators::shared();
    ASSERT_NE(typeid(installed), typeid(BookGenerators));
    generator_test::Scratch scratch;
    Ref<KRBook> book = generator_test::makeProject(scratch, {"WallCalendar", 12, 3, {936, 749}});
    std::unique_ptr<BookGenerator> generator = installed.generatorForProductType("WallCalendar"_ns, book.get());
    ASSERT_NE(generator, nullptr);
    generator->setProgressController(id(makeRef<ProgressController>()));
    const std::string product = scratch / "product.pdf", print = scratch / "print.pdf", page = scratch / "page.jpg";
    ASSERT_TRUE(generator->generateProductFileWithPath(NSSTR(product), 9));
    EXPECT_EQ(krtest::pdfinfoField(product, "Pages"), "4");
    const std::string last = krtest::commandOutput("pdfinfo -f 4 -l 4 '" + product + "'");
    EXPECT_NE(last.find("945 x 758 pts"), std::string::npos) << last;
    ASSERT_TRUE(generator->generatePrintFileWithPath(NSSTR(print), 9));
    EXPECT_EQ(krtest::pdfinfoField(print, "Pages"), "3");
    ASSERT_TRUE(generator->generateJPEGWithPath(NSSTR(page), 72, 0, true, false));
    EXPECT_EQ(krtest::commandOutput("identify -format '%m %wx%h' '" + page + "'"), "JPEG 936x749");
    EXPECT_EQ(installed.generatorForProductType("Poster"_ns, book.get()), nullptr);
    EXPECT_EQ(installed.generatorForProductType(nullptr, book.get()), nullptr);
    expectSlotFilled("Book generators");
}

void writeText(const std::string &path, const std::string &text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

std::string xmlPlist(const std::string &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

// What Python's sqlite3 reads: one line per row, columns joined by "|".
std::string sqliteRows(const std::string &db, const std::string &sql)
{
    return upgrade_test::commandOutput("/usr/bin/python3 -c \"import sqlite3, sys; c = sqlite3.connect(sys.argv[1]); "
                                       "print('\\n'.join('|'.join(str(v) for v in r) for r in c.execute(sys.argv[2])))\" '" +
                                       db + "' \"" + sql + "\"");
}

// With theme data collection on, a theme opened in the program records its
// prototype's assets in the library folder's "templates.db"; an element whose
// Class names a class of the program that is no element kind is not made.
TEST_F(BookHostInstallTest, AnOpenedThemeIsRecordedInTheLibrarysThemeDatabase)
{
    KRInstallAppServices();
    const std::string library = mHome + "/Pictures/Library.photolibrary";
    std::filesystem::create_directories(library);
    ArchiveDocument::setDefaultRootPath(NSString::stringWithUTF8String(library));
    const std::string themes = mHome + "/themes";
    const std::string resources = themes + "/Harbour.KRBookTheme/Contents/Resources";
    writeText(themes + "/Harbour.KRBookTheme/Contents/Info.plist",
              xmlPlist("<dict><key>CFBundleIdentifier</key><string>t.Harbour</string></dict>"));
    writeText(resources + "/Implementation.plist",
              xmlPlist("<dict><key>ProductType</key><string>HardcoverBook</string>"
                       "<key>VisiblePageDesigns</key><array><string>Page-1</string></array></dict>"));
    auto element = [](const char *cls, const char *texture) {
        return std::string("<dict><key>Class</key><string>") + cls + "</string><key>X</key><integer>10</integer>"
               "<key>Y</key><integer>10</integer><key>Width</key><integer>5</integer><key>Height</key>"
               "<integer>5</integer><key>FillTexture</key><string>" + texture + "</string></dict>";
    };
    writeText(resources + "/DesignPrototype.plist",
              xmlPlist("<dict><key>Pages</key><array><dict><key>PageDesignTag</key><string>Page-1</string>"
                       "<key>PageType</key><string>OnePhoto</string><key>Elements</key><array>" +
                       element("KRPageElement", "paper.jpg") + element("NSFileManager", "intruder.png") +
                       "</array></dict></array></dict>"));
    writeText(resources + "/en.lproj/Localizable.strings", "\"ThemeName\" = \"Harbour Theme\";\n");
    writeText(resources + "/paper.jpg", "not really a picture");
    ASSERT_NE(NSClassFromString("NSFileManager"_ns), nullptr) << "the program knows the class";

    KRTemplate::_resetCatalogue();
    KRTemplate::themeBundlePaths();
    KRTemplate::insertThemePath(NSString::stringWithUTF8String(themes), 0);
    NSUserDefaults::standardUserDefaults()->setBool(true, "BookDataCollectionMode"_ns);
    Ref<KRTemplate> opened = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName("Harbour"_ns));
    NSUserDefaults::standardUserDefaults()->setBool(false, "BookDataCollectionMode"_ns);
    KRTemplate::_resetCatalogue();
    ASSERT_TRUE(opened->themeBundle());
    ASSERT_TRUE(opened->prototype());
    ASSERT_EQ(opened->prototype()->pages().size(), 1u);
    EXPECT_EQ(opened->prototype()->pages()[0]->elements().size(), 1u) << "the file manager is not made";

    const std::string db = library + "/templates.db";
    EXPECT_EQ(sqliteRows(db, "SELECT name FROM THEMES"), "Harbour\n");
    EXPECT_EQ(sqliteRows(db, "SELECT name FROM ASSETS ORDER BY name"), "paper.jpg\n");
    const std::string paper = sqliteRows(db, "SELECT path FROM ASSETS WHERE name = 'paper.jpg'");
    EXPECT_EQ(paper, resources + "/paper.jpg\n");
    EXPECT_EQ(sqliteRows(db, "SELECT count(*) FROM THEME_ASSETS"), "1\n");
}

}  // namespace
