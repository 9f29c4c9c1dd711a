// krtool export, print and product-file over an upgraded library: the
// album's photos written by the export panel's file export (read back by
// ImageMagick), printed in the Full Page format through the print panel onto
// a CUPS queue of the test's own and into a PDF file, and a print project's
// product file (both read by poppler); wrong arguments, a missing library,
// album, printer or print project end with their message and status.
#include "AppTestSupport.h"
#include "RoadLibraries.h"
#include "ToolRun.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "tests/Print/GeneratorTestSupport.h"
#include "tests/fixtures/PdfReader.h"
#include "tests/fixtures/PrivateCupsServer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace app_test;

namespace {

class OutputToolTest : public AppTest {
protected:
    void SetUp() override
    {
        setUpProgram();
        mRoot = mHome + "/Outputs";
        std::string error;
        ASSERT_TRUE(road_test::makeRoadLibraryWithAlbumKinds(mRoot, 2, 6, &error)) << error;
        ASSERT_NO_FATAL_FAILURE(upgradeWithNewDriver(mRoot));
    }
    // A run that reaches no printing system but the one named (none: a socket nobody listens on).
    ToolRun run(const std::vector<std::string> &arguments, const std::string &cupsSocket = "")
    {
        ToolSetup setup;
        setup.environment = {{"CUPS_SERVER", cupsSocket.empty() ? mHome + "/no-cups.sock" : cupsSocket},
                             {"XDG_DATA_HOME", mHome + "/.local/share"}};
        return krtool(arguments, std::chrono::seconds(120), setup);
    }
    std::string mRoot;
};

TEST_F(OutputToolTest, WrongArgumentsAndMissingInputsEndWithTheirMessage)
{
    const std::string out = mHome + "/Out";
    const struct {
        std::vector<std::string> arguments;
        int status;
        const char *message;
    } cases[] = {
        {{"export", mRoot, "Lyon"}, 2, "usage: krtool export LIBRARY ALBUM FOLDER [--display]"},
        {{"print", mRoot, "Lyon"}, 2, "usage: krtool print LIBRARY ALBUM PRINTER|pdf:PATH [--display]"},
        {{"product-file", mRoot, "Book", out, "--loud"}, 2, "usage: krtool product-file LIBRARY ALBUM PATH [--display]"},
        {{"export", mHome + "/Nowhere", "Lyon", out}, 1, "/Nowhere is not a library"},
        {{"print", mRoot, "Nowhere", "pdf:" + out}, 1, "has no album named \"Nowhere\""},
        {{"print", mRoot, "Lyon", "no-such-queue"}, 1, "there is no printer \"no-such-queue\""},
        {{"export", mRoot, "Feed", out}, 1, "the album \"Feed\" has no photos to export"},
        {{"product-file", mRoot, "Lyon", out}, 1, "the album \"Lyon\" is no print project with a theme"},
        {{"product-file", mRoot, "Book", out}, 1, "the album \"Book\" is no print project with a theme"},
    };
    for (const auto &c : cases) {
        const ToolRun r = run(c.arguments);
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
    EXPECT_FALSE(std::filesystem::exists(mHome + "/Nowhere"));
    EXPECT_FALSE(std::filesystem::exists(out));
}

// The album "Lyon" (inside the folder "Trips") holds photos 3, 1 and 2 (a
// duplicate and a missing key left out); the old-library writer made each
// current version an 8 x 8 JPEG of (37 x key, 90, 200) and titled it "Photo
// key". The file export names the copies after the titles.
TEST_F(OutputToolTest, ExportWritesTheAlbumsPhotosByTheFileExport)
{
    const std::string out = mHome + "/Out";
    std::filesystem::create_directories(out);
    const ToolRun r = run({"export", mRoot, "Lyon", out});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("export: 3 photos of \"Lyon\" written to " + out), std::string::npos) << r.output;
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(out))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names, (std::vector<std::string>{"Photo 1.jpg", "Photo 2.jpg", "Photo 3.jpg"}));
    for (int key = 1; key <= 3; ++key) {
        const std::string path = out + "/Photo " + std::to_string(key) + ".jpg";
        std::istringstream read(krtest::commandOutput(
            "identify -format '%m %w %h %[fx:int(255*mean.r+0.5)] %[fx:int(255*mean.g+0.5)] "
            "%[fx:int(255*mean.b+0.5)]' '" + path + "'"));
        std::string format;
        int width = 0, height = 0, red = 0, green = 0, blue = 0;
        read >> format >> width >> height >> red >> green >> blue;
        EXPECT_EQ(format, "JPEG") << path;
        EXPECT_EQ(width, 8) << path;
        EXPECT_EQ(height, 8) << path;
        EXPECT_NEAR(red, 37 * key, 3) << path;
        EXPECT_NEAR(green, 90, 3) << path;
        EXPECT_NEAR(blue, 200, 3) << path;
    }
}

// The exported copies carry their photos' keywords as IPTC Keywords (read by
// the exiv2 program): the titles the opened library's rows give each photo
// (read with SQLite), photos 1 and 2 of "Lyon" having one each.
TEST_F(OutputToolTest, ExportedCopiesCarryTheLibrarysKeywords)
{
    const std::string out = mHome + "/Out";
    std::filesystem::create_directories(out);
    const ToolRun r = run({"export", mRoot, "Lyon", out});
    ASSERT_EQ(r.status, 0) << r.output;
    size_t keyworded = 0;
    for (int key = 1; key <= 3; ++key) {
        const std::vector<std::string> expected = kr_test::queryFileTexts(
            mRoot + "/KestroMain.db", "SELECT k.title FROM KeywordsPhotosJoin j JOIN SqKeyword k ON k.primaryKey = "
                                      "j.sqKeyword WHERE j.sqPhotoInfo = " + std::to_string(key) + " ORDER BY k.title");
        keyworded += !expected.empty();
        const std::string path = out + "/Photo " + std::to_string(key) + ".jpg";
        std::istringstream read(krtest::commandOutput("exiv2 -q -PIkv '" + path + "'"));
        std::vector<std::string> found;
        for (std::string tag, value; read >> tag && std::getline(read >> std::ws, value);)
            if (tag == "Iptc.Application2.Keywords") found.push_back(value);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected) << path;
    }
    EXPECT_EQ(keyworded, 2u);
}

// An export into a folder that is not there or onto a file writes nothing
// and ends with one line: the reason, the export panel's alert title.
TEST_F(OutputToolTest, ExportIntoAMissingFolderOrOntoAFileFailsWithTheReason)
{
    const std::string missing = mHome + "/Missing", file = mHome + "/Out.jpg";
    std::ofstream(file) << "a file";
    for (const std::string &destination : {missing, file}) {
        const ToolRun r = run({"export", mRoot, "Lyon", destination});
        EXPECT_EQ(r.status, 1) << r.output;
        const std::string line = "krtool: the export into " + destination + " failed: The folder “" + destination +
                                 "” does not exist.\n";
        const size_t at = r.output.find(line);
        EXPECT_NE(at, std::string::npos) << r.output;
        EXPECT_EQ(r.output.find(line, at + 1), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("written"), std::string::npos) << r.output;
    }
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_EQ(krtest::commandOutput("cat '" + file + "'"), "a file");
}

// The centre of each page of the file shows the photo of that place in the
// album, keys 3, 1 and 2, in its colour (37 x key, 90, 200).
void expectPhotosInAlbumOrder(const std::string &file)
{
    const int keys[] = {3, 1, 2};
    for (int page = 1; page <= 3; ++page) {
        const krtest::PdfRaster raster = krtest::pdfPageRaster(file, page);
        ASSERT_GT(raster.w, 0) << file;
        const std::array<int, 3> centre = raster.at(raster.w / 2, raster.h / 2);
        EXPECT_NEAR(centre[0], 37 * keys[page - 1], 6) << file << " page " << page;
        EXPECT_NEAR(centre[1], 90, 6) << file << " page " << page;
        EXPECT_NEAR(centre[2], 200, 6) << file << " page " << page;
    }
}

// One photo a page on the queue's Letter paper, then the same into a file
// through "PDF file".
TEST_F(OutputToolTest, PrintGoesThroughThePrintPanelOntoAQueueAndIntoAFile)
{
    krtest::PrivateCupsServer server;
    ASSERT_TRUE(server.running());
    ASSERT_TRUE(server.addTestQueue()) << server.errorLog();
    const ToolRun queued = run({"print", mRoot, "Lyon", "kr-test"}, server.socket());
    ASSERT_EQ(queued.status, 0) << queued.output << server.errorLog();
    EXPECT_NE(queued.output.find("print: 3 photos of \"Lyon\" in Full Page on kr-test\n"), std::string::npos)
        << queued.output;
    EXPECT_EQ(krtest::pdfinfoField(server.outputFile(), "Pages"), "3");
    EXPECT_EQ(krtest::pdfinfoField(server.outputFile(), "Page size").substr(0, 9), "612 x 792");
    expectPhotosInAlbumOrder(server.outputFile());

    const std::string file = mHome + "/Lyon.pdf";
    const ToolRun saved = run({"print", mRoot, "Lyon", "pdf:" + file}, server.socket());
    ASSERT_EQ(saved.status, 0) << saved.output;
    EXPECT_NE(saved.output.find("in Full Page on PDF file\n"), std::string::npos) << saved.output;
    EXPECT_EQ(krtest::pdfinfoField(file, "Pages"), "3");
    EXPECT_EQ(krtest::pdfinfoField(file, "Page size").substr(0, 9), "612 x 792");
    expectPhotosInAlbumOrder(file);
}

// The album "Book" on a wall calendar theme of the user's: three pages of
// 936 x 749 points and, in the product file only, the back cover sheet after
// them, 945 x 758 points with its bleed.
TEST_F(OutputToolTest, ProductFileWritesThePrintProjectsProduct)
{
    const std::string themes = mHome + "/.local/share/Kestro/Themes8";
    Ref<KRTemplate> theme = generator_test::writeProductThemeIn(themes, "WallCalendar");
    Ref<KRBook> made = generator_test::makeProjectOn(theme.get(), {"WallCalendar", 12, 3, {936, 749}});
    auto stored = NSMutableDictionary::dictionary();
    made->encodeWithDictionary(stored, true);
    auto named = NSMutableDictionary::dictionary();
    named->setObject(NSSTR(themes + "/WallCalendar.KRBookTheme"), "ThemeName"_ns);
    stored->setObject(named, "Template"_ns);
    {
        auto document = makeRef<DBDocument>();
        ASSERT_TRUE(document->setRoot(NSSTR(mRoot), false));
        auto *book = dynamic_cast<BookAlbum *>(
            static_cast<AlbumMgr *>(document->albumMgr())->findWithSameCapitalization("Book"_ns));
        ASSERT_NE(book, nullptr);
        document->db()->beginWriteTransaction();
        book->setBookData(stored);
        document->db()->endTransaction();
        document->db()->queueArchivingAsynch(false, false);
        document->close();
    }
    const std::string file = mHome + "/Calendar.pdf";
    const ToolRun r = run({"product-file", mRoot, "Book", file});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("product-file: Book (WallCalendar, 300 dpi) written to " + file), std::string::npos)
        << r.output;
    EXPECT_EQ(krtest::pdfinfoField(file, "Pages"), "4");
    const std::string last = krtest::commandOutput("pdfinfo -f 4 -l 4 '" + file + "'");
    EXPECT_NE(last.find("945 x 758 pts"), std::string::npos) << last;
}

}  // namespace
