// Printers and presets from the test's own scheduler (its test PPD), paper
// names from PPD choices, the paper order, the largest paper's printable
// area, the print info functions and the queues' icons.
#include "Print/KRPrinter.h"

#include "tests/Print/PrintTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

Ref<KRPrinter> testPrinter() { return KRPrinter::printerWithName("kr-test"_ns); }

Ref<NSString> ns(const char *s) { return NSString::stringWithUTF8String(s); }

TEST(KRPrinter, ListsComeFromTheServer) {
    auto list = KRPrinter::serverPrinterList();
    ASSERT_EQ(list->count(), 1u);
    auto p = kr_cast<KRPrinter>(list->objectAtIndex(0));
    EXPECT_EQ(p->name()->UTF8String(), "kr-test");
    EXPECT_EQ(p->description()->UTF8String(), "Printer: kr-test");
    EXPECT_EQ(KRPrinter::userPrinterList()->count(), 1u);
    ASSERT_TRUE(KRPrinter::userDefaultPrinter());
    EXPECT_EQ(KRPrinter::userDefaultPrinter()->name()->UTF8String(), "kr-test");
    EXPECT_FALSE(KRPrinter::printerWithName(nullptr));
    // A name no favourite has: the generic printer, the same object each time.
    auto generic = KRPrinter::printerWithName("Nowhere"_ns);
    ASSERT_TRUE(generic);
    EXPECT_EQ(generic->name()->UTF8String(), "PDF file");
    EXPECT_EQ(generic, KRPrinter::genericPrinter());
}

TEST(KRPrinter, EmptyNameIsAnyPrinter) {
    auto pm = PMCreateGenericPrinter();
    pm->mName.clear();
    EXPECT_EQ(KRPrinter::printerWithPMPrinter(pm.get())->name()->UTF8String(), "Any Printer");
}

TEST(KRPrinter, PresetsAreFoundByTheirID) {
    auto p = testPrinter();
    auto presets = p->printerPresets();
    ASSERT_EQ(presets->count(), 2u);
    auto glossy = p->presetForID("Glossy"_ns, presets);
    ASSERT_TRUE(glossy);
    EXPECT_EQ(glossy->name()->UTF8String(), "Photo Glossy");
    EXPECT_EQ(glossy->description()->UTF8String(), "Printer Preset: Photo Glossy");
    EXPECT_EQ(glossy->printSettingsForSession(nullptr)->mOptions.at("MediaType"), "Glossy");
    EXPECT_FALSE(p->presetForID("Matte"_ns, presets));
    EXPECT_FALSE(p->presetForID("Glossy"_ns, nullptr));
    auto unnamed = KRPrinterPreset::presetWithPMPreset(makeRef<PMPreset>().get());
    EXPECT_EQ(unnamed->name()->UTF8String(), "Untitled");
    EXPECT_FALSE(unnamed->printSettingsForSession(nullptr));
}

// The test PPD: Blank 300 x 400 (diagonal 500), Executive 522 x 756 (918.7),
// Letter 612 x 792 (1000.9), A4 595 x 842 (1031.0).
TEST(KRPrinter, PapersRunFromSmallestDiagonal) {
    auto papers = testPrinter()->papers();
    ASSERT_TRUE(papers);
    std::vector<std::string> names;
    for (const auto &o : *papers) names.push_back(PMPaperGetName(kr_cast<PMPaper>(o).get())->UTF8String());
    ASSERT_GE(names.size(), 4u);
    const std::vector<std::string> expected = {"Executive", "Letter", "A4"};
    std::vector<std::string> known;
    for (const auto &n : names)
        if (n == "Executive" || n == "Letter" || n == "A4") known.push_back(n);
    EXPECT_EQ(known, expected);
    EXPECT_FALSE(KRPrinter::printerWithPMPrinter(makeRef<PMPrinter>().get())->papers());
}

TEST(KRPrinter, PaperOrderTable) {
    auto paper = [](const char *name, double w, double h) { return PMPaper::paper(name, name, w, h, {}); };
    struct Case {
        Ref<PMPaper> a, b;
        NSComparisonResult result;
    } cases[] = {
        {paper("A", 3, 4), paper("B", 6, 8), NSOrderedAscending},
        {paper("B", 6, 8), paper("A", 3, 4), NSOrderedDescending},
        // Equal diagonals (3 x 4 and 4 x 3): the two-letter name first.
        {paper("A5", 3, 4), paper("Postcard10", 4, 3), NSOrderedAscending},
        {paper("Postcard10", 4, 3), paper("A5", 3, 4), NSOrderedDescending},
        {paper("AB", 3, 4), paper("CD", 4, 3), NSOrderedSame},
    };
    for (const auto &c : cases) EXPECT_EQ(KRComparePapersBySize(c.a.get(), c.b.get()), c.result);
}

// The largest paper by area is A4 (595 x 842 > 612 x 792) with margins left
// 18, bottom 36, right 18, top 36: printable (18, 36, 559, 770).
TEST(KRPrinter, PrintableAreaOfPapersAgainstTheLargest) {
    auto p = testPrinter();
    const NSSize max = p->maxPaperSize();
    EXPECT_NEAR(max.width, 595, 0.6);
    EXPECT_NEAR(max.height, 842, 0.6);
    const NSRect portrait = p->imageableAreaForPaperOfSize(NSMakeSize(600, 800));
    EXPECT_NEAR(portrait.origin.x, 18, 0.1);
    EXPECT_NEAR(portrait.origin.y, 36, 0.1);
    EXPECT_NEAR(portrait.size.width, 559, 0.6);
    EXPECT_NEAR(portrait.size.height, 770, 0.6);
    // A landscape paper larger than the portrait rect: the rect transposed.
    const NSRect landscape = p->imageableAreaForPaperOfSize(NSMakeSize(900, 700));
    EXPECT_NEAR(landscape.origin.x, 36, 0.1);
    EXPECT_NEAR(landscape.origin.y, 18, 0.1);
    EXPECT_NEAR(landscape.size.width, 770, 0.6);
    EXPECT_NEAR(landscape.size.height, 559, 0.6);
    // A large square counts as neither orientation.
    const NSRect square = p->imageableAreaForPaperOfSize(NSMakeSize(700, 700));
    EXPECT_NEAR(square.size.width, 559, 0.6);
    // No larger than the printable rect: the whole paper.
    EXPECT_TRUE(NSEqualRects(p->imageableAreaForPaperOfSize(NSMakeSize(500, 400)), NSMakeRect(0, 0, 500, 400)));
}

TEST(KRPrinter, PaperNamesComeFromThePPD) {
    auto p = testPrinter();
    ASSERT_TRUE(p->ppd());
    EXPECT_EQ(p->ppd(), p->ppd());
    auto letter = KRPrinter::paperWithName("Letter"_ns, p->printer());
    ASSERT_TRUE(letter);
    EXPECT_EQ(p->localizedStringForPaper(letter.get())->UTF8String(), "US Letter");
    auto a4 = KRPrinter::paperWithName("A4"_ns, p->printer());
    ASSERT_TRUE(a4);
    EXPECT_EQ(p->localizedStringForPaper(a4.get())->UTF8String(), "A4 Sheet");
    // Found by its PWG id first: the PPD's text, not the name "Executive".
    auto executive = KRPrinter::paperWithName("Executive"_ns, p->printer());
    ASSERT_TRUE(executive);
    EXPECT_EQ(p->localizedStringForPaper(executive.get())->UTF8String(), "Exec Sheet");
    // A paper the PPD does not know keeps its own name.
    auto odd = PMPaper::paper("custom_odd", "Odd Size", 100, 100, {});
    EXPECT_EQ(p->localizedStringForPaper(odd.get())->UTF8String(), "Odd Size");
    EXPECT_FALSE(KRPrinter::paperWithName("Tabloid"_ns, p->printer()));
    auto format = KRPrinter::pageFormatWithPMPaper(a4.get());
    ASSERT_TRUE(format);
    EXPECT_EQ(format->mPaper, a4);
}

// A PPD made in memory: choices the file reader never leaves empty.
TEST(KRPrinter, LocalizedPaperNameCases) {
    auto ppd = makeRef<PPDFile>();
    ppd->mOptions.push_back({"PageSize", "Letter", {{"Letter", "US Letter"}, {"Photo", ""}, {"", ""}}});
    auto noSizes = makeRef<PPDFile>();
    noSizes->mOptions.push_back({"MediaType", "Plain", {{"Plain", "Plain"}}});
    const std::string longName(257, 'L'), longest(256, 'L');
    ppd->mOptions[0].choices.push_back({longest, "Longest"});
    struct Case {
        const PPDFile *ppd;
        Ref<NSString> name;
        const char *expected;  // nullptr: none
    } cases[] = {
        {ppd.get(), "Letter"_ns, "US Letter"},
        {ppd.get(), "na_letter_8.5x11in"_ns, "US Letter"},  // the PWG name of a choice
        {ppd.get(), "Photo"_ns, "Photo"},                   // no text: the keyword
        {ppd.get(), ""_ns, "Unknown"},                      // neither text nor keyword
        {ppd.get(), "Executive"_ns, "Executive"},
        {ppd.get(), "Tabloid"_ns, nullptr},
        {ppd.get(), ns(longest.c_str()), "Longest"},
        {ppd.get(), ns(longName.c_str()), nullptr},  // longer than 256 bytes: no other choice
        {ppd.get(), ns("Lettér"), nullptr},
        {noSizes.get(), "Letter"_ns, nullptr},
        {nullptr, "Letter"_ns, nullptr},
        {ppd.get(), nullptr, nullptr},
    };
    for (const auto &c : cases) {
        auto name = KRCopyLocalizedPaperName(nullptr, c.ppd, c.name);
        if (c.expected) {
            ASSERT_TRUE(name) << c.expected;
            EXPECT_EQ(name->UTF8String(), c.expected);
        } else {
            EXPECT_FALSE(name) << (c.name ? c.name->UTF8String().substr(0, 20) : "nil");
        }
    }
}

TEST(KRPrinter, PrintInfoFunctionsReplaceTheManagersObjects) {
    auto info = makeRef<NSPrintInfo>();
    EXPECT_EQ(getPMPrintSession(info.get()), info->PMPrintSession());
    PMPageFormat *format = getPageFormatToChange(info.get());
    format->mLandscape = true;
    updatePageFormat(info.get(), format);
    EXPECT_EQ(info->orientation(), NSLandscapeOrientation);
    auto a4 = PMCreatePageFormatWithPMPaper(PMPaper::paper("iso-a4", "A4", 595, 842, {10, 10, 10, 10}).get());
    setNewPageFormat(info.get(), a4.get());
    EXPECT_NE(info->PMPageFormat(), a4.get());
    EXPECT_TRUE(NSEqualSizes(info->paperSize(), NSMakeSize(595, 842)));
    EXPECT_TRUE(NSEqualRects(info->imageablePageBounds(), NSMakeRect(10, 10, 575, 822)));
    auto settings = PMCreatePrintSettings();
    settings->mCopies = 4;
    setNewPrintSettings(info.get(), settings.get());
    EXPECT_NE(getPrintSettingsToChange(info.get()), settings.get());
    EXPECT_EQ(kr_cast<NSNumber>(info->dictionary()->objectForKey(NSPrintCopies.str()))->intValue(), 4);
    getPrintSettingsToChange(info.get())->mCopies = 2;
    updatePrintSettings(info.get(), getPrintSettingsToChange(info.get()));
    EXPECT_EQ(kr_cast<NSNumber>(info->dictionary()->objectForKey(NSPrintCopies.str()))->intValue(), 2);
}

TEST(KRPrinter, UserDefaultPaperIsTheDefaultQueuesMedia) {
    ASSERT_TRUE(print_test::server()->admin("-p kr-test -o media=na_letter_8.5x11in"));
    ASSERT_TRUE(KRPrinter::userDefaultPaper());
    EXPECT_EQ(KRPrinter::userDefaultPaper()->UTF8String(), "na_letter_8.5x11in");
}

}  // namespace

namespace {

// What an outside reader (ImageMagick's identify) says of an image file's size.
std::string identifiedSize(const std::string &path) {
    std::string out;
    if (FILE *p = ::popen(("identify -format '%wx%h' '" + path + "' 2>/dev/null").c_str(), "r")) {
        char buffer[64];
        while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
        ::pclose(p);
    }
    return out;
}

std::string sizeOf(const Ref<NSImage> &image) {
    if (!image) return "none";
    return std::to_string(int(image->size().width)) + "x" + std::to_string(int(image->size().height));
}

// A queue whose PPD names its icon shows that picture; one whose PPD names
// none, or names a file that is not there, shows the icon theme's printer.
TEST(KRPrinter, IconsComeFromThePPDElseTheIconTheme) {
    ::setenv("XDG_DATA_DIRS", "/usr/share", 1);
    const std::string root = print_test::server()->root();
    const std::string picture = root + "/icon.png", themed = "/usr/share/icons/Adwaita/512x512/devices/printer.png";
    ASSERT_EQ(std::system(("convert -size 24x16 xc:red '" + picture + "'").c_str()), 0) << "ImageMagick draws the icon";
    ASSERT_EQ(identifiedSize(themed), "512x512") << "adwaita-icon-theme holds the desktop's printer";
    std::string ppd(krtest::kTestPPD);
    const std::string named = ppd + "*APPrinterIconPath: \"" + picture + "\"\n",
                      missing = ppd + "*APPrinterIconPath: \"" + root + "/nowhere.png\"\n";
    const struct {
        const char *queue;
        const std::string &ppdText;
        std::string size;
    } cases[] = {{"kr-icon", named, identifiedSize(picture)}, {"kr-noicon", missing, identifiedSize(themed)}};
    for (const auto &c : cases) {
        const std::string file = root + "/" + c.queue + ".ppd";
        std::ofstream(file) << c.ppdText;
        ASSERT_TRUE(print_test::server()->admin(std::string("-p ") + c.queue + " -E -v 'file:///dev/null' -P '" + file + "'"));
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.queue);
        Ref<KRPrinter> printer = KRPrinter::printerWithName(NSString::stringWithUTF8String(c.queue));
        ASSERT_TRUE(printer);
        ASSERT_EQ(printer->name()->UTF8String(), std::string(c.queue));
        Ref<NSImage> icon = printer->icon();
        EXPECT_EQ(sizeOf(icon), c.size);
        EXPECT_EQ(printer->icon(), icon) << "kept";
    }
    EXPECT_EQ(sizeOf(testPrinter()->icon()), identifiedSize(themed)) << "the test PPD names no icon";
    for (const auto &c : cases) print_test::server()->admin(std::string("-x ") + c.queue);
}

}  // namespace
