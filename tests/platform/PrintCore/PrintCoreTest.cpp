// The printing manager against a CUPS scheduler the test starts itself:
// printers, papers and presets as that server describes the test PPD, and a
// job that reaches the queue's file unchanged.
#include "platform/PrintCore/PrintCore.h"

#include "tests/fixtures/PrivateCupsServer.h"

#include <cups/cups.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

krtest::PrivateCupsServer *gServer = nullptr;

// One server for the whole run: libcups reads CUPS_SERVER once per thread.
class CupsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::setenv("LC_ALL", "C.UTF-8", 1);
        std::setlocale(LC_ALL, "C.UTF-8");
        gServer = new krtest::PrivateCupsServer;
        gServer->exportEnvironment();
        ASSERT_TRUE(gServer->running());
        ASSERT_TRUE(gServer->addTestQueue()) << gServer->errorLog();
    }
    void TearDown() override {
        delete gServer;
        gServer = nullptr;
    }
};
[[maybe_unused]] auto *const gEnvironment = ::testing::AddGlobalTestEnvironment(new CupsEnvironment);

Ref<PMPrinter> testPrinter() {
    auto printers = PMServerCreatePrinterList();
    if (!printers) return nullptr;
    for (const auto &o : *printers) {
        auto p = kr_cast<PMPrinter>(o);
        if (PMPrinterGetName(p.get())->isEqualToString(NSString::stringWithUTF8String(krtest::PrivateCupsServer::kQueue)))
            return p;
    }
    return nullptr;
}

Ref<PMPaper> paperWithID(PMPrinter *printer, const std::string &id) {
    auto papers = PMPrinterGetPaperList(printer);
    if (!papers) return nullptr;
    for (const auto &o : *papers)
        if (auto p = kr_cast<PMPaper>(o); p->mID == id) return p;
    return nullptr;
}

std::string readAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(PrintCore, PrintersAreTheServersQueues) {
    auto p = testPrinter();
    ASSERT_TRUE(p);
    EXPECT_TRUE(PMPrinterIsFavorite(p.get()));
    EXPECT_TRUE(PMPrinterIsDefault(p.get()));
    auto generic = PMCreateGenericPrinter();
    EXPECT_EQ(PMPrinterGetName(generic.get())->UTF8String(), "PDF file");
    EXPECT_FALSE(PMPrinterIsFavorite(generic.get()));
}

// Sizes and margins in points from the PPD's PaperDimension and ImageableArea
// ("18 36 594 756" on 612 x 792: left 18, bottom 36, right 18, top 36).
TEST(PrintCore, PapersCarryPWGNamesSizesAndMargins) {
    auto p = testPrinter();
    ASSERT_TRUE(p);
    struct Case {
        const char *id, *name;
        double width, height, top, left, bottom, right;
    } cases[] = {
        {"na_letter_8.5x11in", "Letter", 612, 792, 36, 18, 36, 18},
        {"iso_a4_210x297mm", "A4", 595, 842, 36, 18, 36, 18},
        {"na_executive_7.25x10.5in", "Executive", 522, 756, 36, 18, 36, 18},
    };
    for (const auto &c : cases) {
        auto paper = paperWithID(p.get(), c.id);
        ASSERT_TRUE(paper) << c.id;
        EXPECT_EQ(PMPaperGetName(paper.get())->UTF8String(), c.name);
        EXPECT_NEAR(PMPaperGetWidth(paper.get()), c.width, 0.6) << c.id;
        EXPECT_NEAR(PMPaperGetHeight(paper.get()), c.height, 0.6) << c.id;
        PMPaperMargins m;
        ASSERT_EQ(PMPaperGetMargins(paper.get(), &m), kPMNoError);
        EXPECT_NEAR(m.top, c.top, 0.1) << c.id;
        EXPECT_NEAR(m.left, c.left, 0.1) << c.id;
        EXPECT_NEAR(m.bottom, c.bottom, 0.1) << c.id;
        EXPECT_NEAR(m.right, c.right, 0.1) << c.id;
    }
    EXPECT_EQ(PMPaperGetMargins(nullptr, nullptr), kPMInvalidParameter);
}

TEST(PrintCore, PresetsAreTheMediaTypeChoices) {
    auto p = testPrinter();
    ASSERT_TRUE(p);
    auto presets = PMPrinterCopyPresets(p.get());
    ASSERT_TRUE(presets);
    ASSERT_EQ(presets->count(), 2u);
    const char *names[] = {"Plain Paper", "Photo Glossy"}, *ids[] = {"Plain", "Glossy"};
    for (NSUInteger i = 0; i < 2; ++i) {
        auto preset = kr_cast<PMPreset>(presets->objectAtIndex(i));
        EXPECT_EQ(PMPresetCopyName(preset.get())->UTF8String(), names[i]);
        auto attributes = PMPresetGetAttributes(preset.get());
        EXPECT_EQ(kr_cast<NSString>(attributes->objectForKey(kPMPresetIDKey.str()))->UTF8String(), ids[i]);
    }
    auto settings = PMPresetCreatePrintSettings(kr_cast<PMPreset>(presets->objectAtIndex(1)).get(), nullptr);
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->mOptions.at("MediaType"), "Glossy");
    EXPECT_EQ(PMPrinterCopyPresets(PMCreateGenericPrinter().get())->count(), 0u);
}

TEST(PrintCore, DescriptionURLIsThePrintersPPD) {
    auto p = testPrinter();
    ASSERT_TRUE(p);
    auto url = PMPrinterCopyDescriptionURL(p.get(), kPMPPDDescriptionType.str());
    ASSERT_TRUE(url);
    auto ppd = ppdOpenFile(url->path()->UTF8String());
    ASSERT_TRUE(ppd);
    const PPDOption *sizes = ppdFindOption(ppd.get(), "PageSize");
    ASSERT_TRUE(sizes);
    ASSERT_TRUE(ppdFindChoice(sizes, "A4"));
    EXPECT_EQ(ppdFindChoice(sizes, "A4")->text, "A4 Sheet");
    ASSERT_TRUE(ppdFindChoice(sizes, "Blank"));
    // The reader gives a choice without text its keyword.
    EXPECT_EQ(ppdFindChoice(sizes, "Blank")->text, "Blank");
    EXPECT_FALSE(ppdFindChoice(sizes, "Tabloid"));
    EXPECT_FALSE(ppdFindOption(ppd.get(), "NoSuchOption"));
    EXPECT_FALSE(PMPrinterCopyDescriptionURL(p.get(), "OtherType"_ns));
    EXPECT_FALSE(PMPrinterCopyDescriptionURL(PMCreateGenericPrinter().get(), kPMPPDDescriptionType.str()));
}

TEST(PrintCore, PPDReaderRefusesLongPathsAndOtherFiles) {
    const std::string ppd = gServer->root() + "/test.ppd";
    EXPECT_TRUE(ppdOpenFile(ppd));
    // The same file reached through a path of 1024 bytes or more: none.
    std::string longPath = gServer->root();
    while (longPath.size() + ppd.size() - gServer->root().size() < 1024) longPath += "/.";
    longPath += ppd.substr(gServer->root().size());
    ASSERT_GE(longPath.size(), 1024u);
    EXPECT_FALSE(ppdOpenFile(longPath));
    EXPECT_FALSE(ppdOpenFile(""));
    EXPECT_FALSE(ppdOpenFile(gServer->root() + "/conf/cupsd.conf"));
    EXPECT_FALSE(ppdOpenFile(std::string_view("a\0b", 3)));
}

TEST(PrintCore, PageFormatsFollowTheirPaperAndOrientation) {
    auto letter = PMPaper::paper("na_letter_8.5x11in", "Letter", 612, 792, {36, 18, 30, 20});
    auto format = PMCreatePageFormatWithPMPaper(letter.get());
    PMRect paper = PMGetAdjustedPaperRect(format.get()), page = PMGetAdjustedPageRect(format.get());
    EXPECT_EQ(paper.width, 612);
    EXPECT_EQ(paper.height, 792);
    EXPECT_EQ(page.x, 18);
    EXPECT_EQ(page.y, 30);
    EXPECT_EQ(page.width, 612 - 18 - 20);
    EXPECT_EQ(page.height, 792 - 36 - 30);
    format->mLandscape = true;
    paper = PMGetAdjustedPaperRect(format.get());
    page = PMGetAdjustedPageRect(format.get());
    EXPECT_EQ(paper.width, 792);
    EXPECT_EQ(paper.height, 612);
    EXPECT_EQ(page.width, 792 - 36 - 30);
    EXPECT_EQ(page.height, 612 - 18 - 20);
    auto copy = PMCreatePageFormat();
    ASSERT_EQ(PMCopyPageFormat(format.get(), copy.get()), kPMNoError);
    EXPECT_TRUE(copy->mLandscape);
    EXPECT_EQ(copy->mPaper->mID, "na_letter_8.5x11in");
    EXPECT_FALSE(PMCreatePageFormatWithPMPaper(nullptr));
}

// A typed paper of no printer reads back as made, and its margins lay out
// its page; a size or margin that cannot be a paper makes none.
TEST(PrintCore, CreatedPapersReadBackAndRefuseImpossibleSizes) {
    const PMPaperMargins margins{10, 5, 20, 15};
    Ref<PMPaper> paper;
    ASSERT_EQ(PMPaperCreate(NSString::stringWithUTF8String("custom"), NSString::stringWithUTF8String("8 x 11"), 612,
                            792, &margins, &paper),
              kPMNoError);
    ASSERT_TRUE(paper);
    EXPECT_EQ(PMPaperGetID(paper.get())->UTF8String(), "custom");
    EXPECT_EQ(PMPaperGetName(paper.get())->UTF8String(), "8 x 11");
    EXPECT_EQ(PMPaperGetWidth(paper.get()), 612);
    EXPECT_EQ(PMPaperGetHeight(paper.get()), 792);
    PMRect page = PMGetAdjustedPageRect(PMCreatePageFormatWithPMPaper(paper.get()).get());
    EXPECT_EQ(page.x, 5);
    EXPECT_EQ(page.y, 20);
    EXPECT_EQ(page.width, 612 - 5 - 15);
    EXPECT_EQ(page.height, 792 - 10 - 20);
    // No margins given: none.
    ASSERT_EQ(PMPaperCreate(NSString::stringWithUTF8String("custom"), NSString::stringWithUTF8String("4 x 6"), 288,
                            432, nullptr, &paper),
              kPMNoError);
    PMPaperMargins m{1, 1, 1, 1};
    ASSERT_EQ(PMPaperGetMargins(paper.get(), &m), kPMNoError);
    EXPECT_EQ(m.top + m.left + m.bottom + m.right, 0);

    struct Case {
        const char *id, *name;
        double width, height, margin;
    } bad[] = {
        {nullptr, "N", 100, 100, 0}, {"custom", nullptr, 100, 100, 0}, {"custom", "N", 0, 100, 0},
        {"custom", "N", 100, -1, 0}, {"custom", "N", NAN, 100, 0},     {"custom", "N", 100, INFINITY, 0},
        {"custom", "N", 100, 100, -2}, {"custom", "N", 100, 100, NAN},
    };
    for (const Case &c : bad) {
        const PMPaperMargins cm{0, c.margin, 0, 0};
        Ref<PMPaper> none = PMPaper::paper("old", "Old", 1, 1, {});
        EXPECT_EQ(PMPaperCreate(c.id ? NSString::stringWithUTF8String(c.id) : nullptr,
                                c.name ? NSString::stringWithUTF8String(c.name) : nullptr, c.width, c.height, &cm,
                                &none),
                  kPMInvalidParameter)
            << c.width << " x " << c.height << " margin " << c.margin;
        EXPECT_FALSE(none);
    }
    EXPECT_EQ(PMPaperCreate(NSString::stringWithUTF8String("custom"), NSString::stringWithUTF8String("N"), 1, 1,
                            nullptr, nullptr),
              kPMInvalidParameter);
}

// A paper the session's printer does not list becomes its paper of the same
// floored size, else its first paper.
TEST(PrintCore, ValidationMovesAFormatOntoThePrintersPapers) {
    auto session = PMCreateSession();
    auto p = testPrinter();
    ASSERT_TRUE(p);
    ASSERT_EQ(PMSessionSetCurrentPMPrinter(session.get(), p.get()), kPMNoError);
    EXPECT_EQ(PMSessionGetCurrentPrinter(session.get()), p);
    bool changed = true;
    auto format = PMCreatePageFormatWithPMPaper(PMPaper::paper("custom", "Custom", 612.4, 792.9, {}).get());
    ASSERT_EQ(PMSessionValidatePageFormat(session.get(), format.get(), &changed), kPMNoError);
    EXPECT_TRUE(changed);
    EXPECT_EQ(format->mPaper->mID, "na_letter_8.5x11in");
    ASSERT_EQ(PMSessionValidatePageFormat(session.get(), format.get(), &changed), kPMNoError);
    EXPECT_FALSE(changed);
    format = PMCreatePageFormatWithPMPaper(PMPaper::paper("odd", "Odd", 100, 100, {}).get());
    ASSERT_EQ(PMSessionValidatePageFormat(session.get(), format.get(), &changed), kPMNoError);
    EXPECT_TRUE(changed);
    EXPECT_EQ(format->mPaper, kr_cast<PMPaper>(PMPrinterGetPaperList(p.get())->objectAtIndex(0)));

    auto settings = PMCreatePrintSettings();
    settings->mCopies = 0;
    settings->mFirstPage = 5;
    settings->mLastPage = 2;
    ASSERT_EQ(PMSessionValidatePrintSettings(session.get(), settings.get(), &changed), kPMNoError);
    EXPECT_TRUE(changed);
    EXPECT_EQ(settings->mCopies, 1u);
    EXPECT_EQ(settings->mFirstPage, 2u);
    EXPECT_EQ(settings->mLastPage, 5u);
    EXPECT_EQ(PMSessionValidatePageFormat(nullptr, format.get(), &changed), kPMInvalidParameter);
}

// A hand-written one-page PDF.
std::string tinyPDF() {
    return "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
           "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
           "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]>>endobj\n"
           "trailer<</Root 1 0 R>>\n%%EOF\n";
}

TEST(PrintCore, JobReachesTheQueueUnchanged) {
    auto p = testPrinter();
    ASSERT_TRUE(p);
    const std::string path = gServer->root() + "/home/job-in.pdf";
    std::ofstream(path, std::ios::binary) << tinyPDF();
    auto settings = PMCreatePrintSettings();
    settings->mOptions["MediaType"] = "Glossy";
    auto format = PMCreatePageFormatWithPMPaper(paperWithID(p.get(), "na_letter_8.5x11in").get());
    const PMStatus status =
        PMPrinterPrintWithFile(p.get(), settings.get(), format.get(), "application/pdf"_ns,
                               NSURL::fileURLWithPath(NSString::stringWithUTF8String(path)), "Three photos"_ns, 30);
    ASSERT_EQ(status, kPMNoError) << gServer->errorLog();
    EXPECT_EQ(readAll(gServer->outputFile()), tinyPDF());
}

TEST(PrintCore, JobsRefuseTheGenericPrinterAndMissingFiles) {
    auto url = NSURL::fileURLWithPath(NSString::stringWithUTF8String(gServer->root() + "/home/none.pdf"));
    EXPECT_EQ(PMPrinterPrintWithFile(PMCreateGenericPrinter().get(), nullptr, nullptr, "application/pdf"_ns, url,
                                     nullptr),
              kPMInvalidParameter);
    auto p = testPrinter();
    ASSERT_TRUE(p);
    EXPECT_EQ(PMPrinterPrintWithFile(p.get(), nullptr, nullptr, "application/pdf"_ns, url, nullptr),
              kPMInvalidParameter);
    // A folder is no document.
    auto folder = NSURL::fileURLWithPath(NSString::stringWithUTF8String(gServer->root() + "/home"));
    EXPECT_EQ(PMPrinterPrintWithFile(p.get(), nullptr, nullptr, "application/pdf"_ns, folder, nullptr),
              kPMInvalidParameter);
}

// A server that is not there answers at once with nothing.
TEST(PrintCore, MissingServerGivesNoPrinters) {
    Ref<NSArray> printers = NSArray::array();
    const std::string dead = gServer->root() + "/no-such.sock";
    std::thread([&] {
        cupsSetServer(dead.c_str());
        printers = PMServerCreatePrinterList();
    }).join();
    EXPECT_FALSE(printers);
}

// The value differs from the locale's paper (A4 under C.UTF-8).
TEST(PrintCore, UserDefaultPaperIsTheDefaultQueuesMedia) {
    ASSERT_TRUE(gServer->admin(std::string("-p ") + krtest::PrivateCupsServer::kQueue + " -o media=na_letter_8.5x11in"));
    ASSERT_TRUE(PMCopyUserDefaultPaperSize());
    EXPECT_EQ(PMCopyUserDefaultPaperSize()->UTF8String(), "na_letter_8.5x11in");
}

}  // namespace
