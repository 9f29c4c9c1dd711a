// The road on old libraries written by an independent writer (python3, from
// the old forms' byte layouts, not through the program's encoders): each
// library is written with a manifest of what it holds, upgraded by the
// upgrade tool itself (no display, answered defaults, a private HOME, TZ=UTC,
// LC_ALL=C), and the result is compared with the manifest by a python3
// checker that reads the databases with SQLite and the export and backup
// files with plistlib.
#include "Book/Theme/KRTemplate.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "SqDB/IFFStream.h"
#include "platform/Foundation/KRFileSystem.h"
#include "tests/app/AppTestSupport.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>

namespace {

const std::string kWriterDir = std::string(KR_SOURCE_DIR "/tests/fixtures/pyoldlib");

struct RunResult {
    int status = -1;
    std::string output;
};

RunResult runCommand(const std::string &command)
{
    RunResult result;
    FILE *pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    size_t n = 0;
    while ((n = ::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, n);
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string shellQuoted(const std::string &text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// python3 running one of the writer's scripts, zone and locale pinned.
std::string python(const std::string &script)
{
    return "TZ=UTC LC_ALL=C python3 " + shellQuoted(kWriterDir + "/" + script);
}

// Writes the old library of that generation, archive version (also given
// as the chunked file's `dbVS`) and shape at root, its manifest at manifest.
RunResult writeOldLibrary(const std::string &root, const std::string &manifest, int generation, int version,
                          const std::string &shape)
{
    const std::string v = std::to_string(version);
    return runCommand(python("make_old_library.py") + " " + shellQuoted(root) + " --generation " +
                      std::to_string(generation) + " --archive-version " + v + " --dbvs " + v + " --shape " + shape +
                      " --manifest " + shellQuoted(manifest));
}

// Upgrades root with the upgrade tool: no display, defaults answered, the
// given folder as HOME and preferences, zone and locale pinned.
RunResult upgradeWithTool(const std::string &root, const std::string &home)
{
    return runCommand("cd " + shellQuoted(home) + " && HOME=" + shellQuoted(home) + " KR_DEFAULTS_ROOT=" +
                      shellQuoted(home + "/prefs") + " TZ=UTC LC_ALL=C DISPLAY= WAYLAND_DISPLAY= timeout 120 " +
                      shellQuoted(KR_UPGRADE_TOOL) + " -KRAnswerDefaults YES -RootDirectory " + shellQuoted(root) +
                      " </dev/null");
}

// One old library the writer makes: its generation, archive version (the
// chunked file's `dbVS` for generation 3) and shape.
struct Shape {
    int generation;
    int version;
    const char *shape;
    std::string name() const
    {
        return "generation " + std::to_string(generation) + ", version " + std::to_string(version) + ", " + shape;
    }
};

// Every generation and version the road is tried on ("number-keys": archive
// versions 9 and 5 with their single keys as numbers instead of key objects;
// "big-endian": the archives of a big-endian machine; "foreign-chunks": the
// chunks that writers of other versions left before the photo count).
const Shape kEveryGeneration[] = {{1, 13, "standard"},   {1, 9, "standard"},   {1, 5, "standard"},
                                  {1, 9, "number-keys"}, {1, 5, "number-keys"}, {2, 14, "standard"},
                                  {2, 50, "standard"},   {3, 50, "standard"},  {3, 101, "standard"},
                                  {3, 149, "standard"},  {3, 101, "big-endian"}, {3, 149, "foreign-chunks"}};
// The ones whose photos come from the library data's chunk stream.
const Shape kChunked[] = {{2, 14, "standard"},  {2, 50, "standard"},   {3, 50, "standard"},
                          {3, 101, "standard"}, {3, 149, "standard"},  {3, 101, "big-endian"},
                          {3, 149, "foreign-chunks"}};

// Libraries the road must refuse, leaving them as they are: archive versions
// of the first form that are no longer read, versions of a newer program, an
// archive whose keyword manager is archived under a class no program has,
// album files of the album folder that are empty or cannot be read, and a
// photo whose event the reading cannot read (it would be lost).
const Shape kRefused[] = {{1, 6, "standard"},        {1, 12, "standard"},         {1, 100, "standard"},
                          {2, 100, "standard"},      {3, 150, "standard"},        {2, 50, "damaged-keywords"},
                          {1, 13, "empty-album"},    {2, 50, "unreadable-album"}, {1, 9, "unreadable-album"},
                          {2, 14, "empty-album"},    {1, 13, "unreadable-event"}, {1, 5, "unreadable-event"}};

// Every item below root (its kind and path), then every file with its
// checksum.
std::string treeSums(const std::string &root)
{
    return runCommand("cd " + shellQuoted(root) + " && find . -printf '%y %p\\n' | LC_ALL=C sort && find . -type f | " +
                      "LC_ALL=C sort | xargs -d '\\n' md5sum").output;
}

// One written and upgraded library, with its files' checksums before and
// after the upgrade.
struct Upgraded {
    std::string root, manifest;
    RunResult written, tool;
    std::string before, after;
};

class IndependentLibraryRoadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/kr-independent-road-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        sDir = new std::string(pattern);
        sLibraries = new std::map<std::string, Upgraded>();
    }
    static void TearDownTestSuite()
    {
        std::error_code ec;
        std::filesystem::remove_all(*sDir, ec);
        delete sDir;
        delete sLibraries;
    }

    // The library of that shape, written and upgraded on first use.
    static const Upgraded &library(const Shape &s)
    {
        const std::string name = "g" + std::to_string(s.generation) + "-v" + std::to_string(s.version) + "-" + s.shape;
        auto found = sLibraries->find(name);
        if (found != sLibraries->end())
            return found->second;
        Upgraded &u = (*sLibraries)[name];
        u.root = *sDir + "/" + name + "/Old Library";
        u.manifest = *sDir + "/" + name + "/manifest.json";
        const std::string home = *sDir + "/" + name + "/home";
        std::filesystem::create_directories(home);
        u.written = writeOldLibrary(u.root, u.manifest, s.generation, s.version, s.shape);
        u.before = treeSums(u.root);
        u.tool = upgradeWithTool(u.root, home);
        u.after = treeSums(u.root);
        return u;
    }

    // The checker's complaints about one aspect of the upgraded library
    // (empty when it agrees with the manifest).
    static std::string differences(const Shape &s, const std::string &check)
    {
        const Upgraded &u = library(s);
        EXPECT_EQ(u.written.status, 0) << u.written.output;
        EXPECT_EQ(u.tool.status, 0) << u.tool.output;
        RunResult checked = runCommand(python("check_upgraded_library.py") + " " + shellQuoted(u.manifest) + " " +
                                       shellQuoted(u.root) + " " + check);
        EXPECT_EQ(checked.status, 0) << checked.output;
        return checked.output;
    }

    template <size_t N>
    static void expectAgrees(const Shape (&shapes)[N], std::initializer_list<const char *> checks)
    {
        for (const Shape &s : shapes)
            for (const char *check : checks)
                EXPECT_EQ(differences(s, check), "") << s.name() << ": " << check << "\n" << library(s).tool.output;
    }

    static std::string *sDir;
    static std::map<std::string, Upgraded> *sLibraries;
};

std::string *IndependentLibraryRoadTest::sDir = nullptr;
std::map<std::string, Upgraded> *IndependentLibraryRoadTest::sLibraries = nullptr;

// The writer is quick and deterministic: the same library twice is the same
// bytes, and a library of a few dozen files takes well under a second.
TEST_F(IndependentLibraryRoadTest, WriterIsDeterministicAndQuick)
{
    for (int generation : {1, 2, 3}) {
        std::string listings[2];
        for (int i = 0; i < 2; ++i) {
            const std::string root = *sDir + "/twice-" + std::to_string(generation) + "-" + std::to_string(i);
            const auto start = std::chrono::steady_clock::now();
            RunResult r = writeOldLibrary(root, root + ".json", generation, generation == 1 ? 9 : 50, "standard");
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
            ASSERT_EQ(r.status, 0) << r.output;
            listings[i] = treeSums(root);
            listings[i] += runCommand("cat " + shellQuoted(root + ".json")).output;
        }
        EXPECT_EQ(listings[0], listings[1]);
        EXPECT_NE(listings[0].find(generation == 1 ? "Catalog.kestro" : generation == 2 ? "Catalog5.kestro"
                                                                                         : "Catalog6.kestro"),
                  std::string::npos);
    }
}

// Every photo, event, keyword, keyword link and album row of the old
// library; every file image names a file that exists; edited photos keep
// their original and their edit state; top-level albums keep their photos
// in order (duplicates and keys of missing photos dropped), also in the
// metadata backup's album files. The single keys of archive versions 5 and 9
// are key objects ("ImageRefKey", "Key") or numbers.
TEST_F(IndependentLibraryRoadTest, PhotosEventsKeywordsFilesAndAlbumsAreKept)
{
    expectAgrees(kEveryGeneration, {"counts", "files", "edited", "albums", "backup"});
    for (const Shape &s : kEveryGeneration)
        EXPECT_NE(library(s).tool.output.find("Upgraded library"), std::string::npos) << s.name();
}

// The globals of the library data are read wherever their chunks stand:
// the thumbnail version after the photo count (so the thumbnails are not
// taken for an older kind and the user is not asked about them), and the
// globals other writers left before it among chunks no reader knows.
TEST_F(IndependentLibraryRoadTest, GlobalsOfTheLibraryDataAreReadWhereverTheyStand)
{
    expectAgrees(kChunked, {"globals"});
    for (const Shape &s : kChunked)
        EXPECT_EQ(library(s).tool.output.find("The thumbnails of this library are of an older kind"), std::string::npos)
            << s.name() << "\n" << library(s).tool.output;
}

// A record that becomes no photo is named in the log with the reason: the
// photos that stood for events, and a record of archive version 13 that
// holds its key and folder only (no attributes, so no event).
TEST_F(IndependentLibraryRoadTest, RecordsThatBecomeNoPhotoAreNamedInTheLog)
{
    const std::string &output = library({1, 13, "standard"}).tool.output;
    for (const char *line : {"Record 101 is not a photo: it stands for its event",
                             "Record 102 is not a photo: it stands for its event",
                             "Record 150 is not a photo: it stands for an event, and no event has its key"})
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
}

// A reading that loses a photo (its event is named by a value that is no
// key) is refused by the check before the commit; the log names the record
// whose photo would be lost.
TEST_F(IndependentLibraryRoadTest, APhotoTheReadingWouldLoseRefusesTheLibraryAndIsNamed)
{
    for (const Shape &s : {Shape{1, 13, "unreadable-event"}, Shape{1, 5, "unreadable-event"}}) {
        const Upgraded &u = library(s);
        EXPECT_EQ(u.tool.status, 1) << s.name();
        for (const char *line : {"The upgraded library would lack 1 photos, 0 events, 0 keywords, 0 keyword links, 0 "
                                 "albums and 0 album memberships of the old library.",
                                 "Record 3 could not be read whole: its photo would be lost",
                                 "The converted library lacks the photos of the records: 3\n"})
            EXPECT_NE(u.tool.output.find(line), std::string::npos) << s.name() << ": " << line << "\n" << u.tool.output;
    }
}

// Run again on the upgraded library, the tool answers that it is current
// (exit 2) and changes no file.
TEST_F(IndependentLibraryRoadTest, ASecondRunFindsTheLibraryCurrentAndChangesNothing)
{
    for (const Shape &s : kEveryGeneration) {
        const Upgraded &u = library(s);
        ASSERT_EQ(u.tool.status, 0) << s.name() << "\n" << u.tool.output;
        const std::string home = *sDir + "/second-" + std::to_string(&s - kEveryGeneration);
        std::filesystem::create_directories(home);
        const RunResult again = upgradeWithTool(u.root, home);
        EXPECT_EQ(again.status, 2) << s.name() << "\n" << again.output;
        EXPECT_EQ(treeSums(u.root), u.after) << s.name();
    }
}

// A library of an archive version no longer read, of a newer program, or
// damaged, is refused with exit status 1 and the reason.
TEST_F(IndependentLibraryRoadTest, UnreadableLibrariesAreRefused)
{
    for (const Shape &s : kRefused) {
        const Upgraded &u = library(s);
        ASSERT_EQ(u.written.status, 0) << u.written.output;
        EXPECT_EQ(u.tool.status, 1) << s.name() << "\n" << u.tool.output;
        EXPECT_NE(u.tool.output.find("Nothing has been changed."), std::string::npos)
            << s.name() << "\n" << u.tool.output;
        EXPECT_EQ(u.tool.output.find("Upgraded library"), std::string::npos) << s.name();
    }
}

// ... and leaves it byte for byte as it was, adding no file.
TEST_F(IndependentLibraryRoadTest, RefusedLibrariesStayAsTheyWere)
{
    for (const Shape &s : kRefused) {
        const Upgraded &u = library(s);
        EXPECT_NE(u.before, "");
        EXPECT_EQ(u.after, u.before) << s.name();
    }
}

// The chunked file's keyword manager archived under a class no program has
// is damage to something the library needs: refused like the others.
TEST_F(IndependentLibraryRoadTest, DamagedKeywordManagerOfTheChunkedFileIsRefused)
{
    const Upgraded &u = library({3, 101, "damaged-keywords"});
    EXPECT_EQ(u.tool.status, 1) << u.tool.output;
    EXPECT_NE(u.tool.output.find("Nothing has been changed."), std::string::npos) << u.tool.output;
    EXPECT_EQ(u.after, u.before);
}

// Albums inside a folder album (and subscribed albums inside the container of
// subscriptions) keep their photos in order: in the database, both export
// files and the backup.
TEST_F(IndependentLibraryRoadTest, NestedAlbumsKeepTheirPhotosInOrder)
{
    expectAgrees(kEveryGeneration, {"nested", "memberships"});
}

// Both export files list every album and event once, with the database's
// photos in the database's order; the old style leaves out the photos the
// user hid, the new style lists them (albums and events) and names them
// among its hidden photo keys. An event keeping its default name is named
// by the date of its earliest photo.
TEST_F(IndependentLibraryRoadTest, ExportFilesListEveryAlbumsPhotosOnceInDatabaseOrder)
{
    expectAgrees(kEveryGeneration, {"export"});
}

// The library's face store is made on the road and names no one yet: the
// old style lists no faces between the events and the keywords, byte for
// byte, and the new style has no faces list.
TEST_F(IndependentLibraryRoadTest, OldStyleExportHasTheFaceStoresEmptyFacesList)
{
    expectAgrees(kEveryGeneration, {"faces"});
}

// A book album's offline project comes through; that of a library older
// than version 101 is marked for the print project model to upgrade.
TEST_F(IndependentLibraryRoadTest, BookProjectsComeThroughMarkedForUpgradeBeforeVersion101)
{
    expectAgrees(kEveryGeneration, {"books"});
}

// Slideshow, book, print, published and subscribed albums get their rows
// with their settings: a gallery's address in its published row, a
// subscription's in its subscribed row, an album's photo feed in its row.
TEST_F(IndependentLibraryRoadTest, EveryAlbumKindGetsItsRowAndSettings)
{
    expectAgrees(kEveryGeneration, {"kinds"});
}

// A published album and a subscription that carry every key an old program
// kept for their web albums come through the program's road (its web album
// services installed) with those keys in their rows, column by column: the
// gallery's address, its name on the service and account, the gallery
// settings, the pending photos, event, key photo, last sync and live state,
// the web album's stored properties and photos; the subscription's address
// and its validity. The road opens the committed library again to import
// the image waiting in its "Import" folder, and the web albums made then
// change none of it. The gallery's archive has no "PublishIsLive" (its web
// album says it is live) and an entry of its own beside the web album's,
// which stays; the subscription's address holds an account ("u:pw-9Zq@"),
// whose user goes to the row and which the stored address drops. Neither the
// protection password ("s3cret") nor the address's stands in any of the files.
TEST_F(IndependentLibraryRoadTest, PublishedAndSubscribedAlbumsKeepWhatTheirOldKeysHeld)
{
    const Shape web[] = {{1, 13, "web-albums"}, {2, 50, "web-albums"}, {3, 101, "web-albums"}};
    expectAgrees(web, {"web-albums", "kinds"});
}

// An album's older slideshow settings ("Seconds_Per_Slide", "Transition_ID")
// get the slideshow engine's duration and transition beside them.
TEST_F(IndependentLibraryRoadTest, OlderSlideshowSettingsAreUpgraded)
{
    expectAgrees(kEveryGeneration, {"slideshow"});
}

// The rebuilt caches follow the library album's order and the old
// small-thumbnail segment file goes.
TEST_F(IndependentLibraryRoadTest, ThumbnailCachesFollowTheLibraryAlbum)
{
    expectAgrees(kEveryGeneration, {"thumbnails"});
}

// An image source naming the camera's folder or a foreign absolute folder,
// the image beside its data file: nothing but the planted orphan goes to
// "Recovered Photos", the file images name the real files, the edited photo
// keeps its original and edit state.
TEST_F(IndependentLibraryRoadTest, StaleSourceFoldersFindTheImageBesideItsData)
{
    const Shape stale[] = {{1, 13, "stale-source"}, {1, 9, "stale-source"}, {1, 5, "stale-source"}};
    expectAgrees(stale, {"stale-source"});
}

// A catalog of some twelve hundred photo records, read several records at a
// time: every photo keeps its own caption, event and keywords.
TEST_F(IndependentLibraryRoadTest, EveryRecordOfALargeCatalogKeepsItsPhoto)
{
    const Shape many[] = {{2, 50, "many-photos"}, {3, 101, "many-photos"}};
    expectAgrees(many, {"counts", "files", "edited"});
}

// The chunk types of a chunked file, in their order (photo records by
// their ordinals).
std::vector<std::string> chunkTypes(const std::string &path)
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(kr::fs::readFile(path, bytes)) << path;
    std::vector<std::string> types;
    for (size_t at = 0; at + 8 <= bytes.size(); at += 8 + IFFChunkLength(bytes.data() + at)) {
        const IFFType type = IFFChunkType(bytes.data() + at);
        const char *code = reinterpret_cast<const char *>(bytes.data() + at);
        types.push_back(type < 0x01000000 ? std::to_string(type) : std::string(code, 4));
    }
    return types;
}

// The store's own writer of the chunked file: the independent writer's
// generation-3 library, read into a store, written again by it beside the
// same images and upgraded by the tool, keeps everything the old library
// held; both files hold the same chunks in the same order. (The writer
// stamps the current version, which only newer programs read: it is set
// back to the library's.)
class OwnWriterRoadTest : public app_test::AppTest {};

TEST_F(OwnWriterRoadTest, ALibraryWrittenByTheStoresWriterIsUpgradedWhole)
{
    setUpProgram();
    namespace fs = std::filesystem;
    const std::string source = mHome + "/Written", rewritten = mHome + "/Rewritten";
    const std::string manifest = mHome + "/manifest.json";
    ASSERT_EQ(writeOldLibrary(source, manifest, 3, 101, "standard").status, 0);
    fs::copy(source, rewritten, fs::copy_options::recursive);
    const std::string catalog = rewritten + "/Catalog6.kestro";
    {
        auto db = makeRef<ImageDB>();
        db->_setRoot(NSSTR(source));
        ASSERT_TRUE(db->unarchive());
        FILE *file = std::fopen(catalog.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        db->beginTransaction();
        EXPECT_EQ(db->writeToFile(file, false), 0);
        db->endTransaction();
        std::fclose(file);
        db->prepareForRelease();
    }
    EXPECT_EQ(chunkTypes(catalog), chunkTypes(source + "/Catalog6.kestro"));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(kr::fs::readFile(catalog, bytes));
    ASSERT_GE(bytes.size(), 12u);
    ASSERT_EQ(IFFReadU32(bytes.data() + 8), 210u);
    IFFWriteU32(bytes.data() + 8, 101);
    ASSERT_TRUE(kr::fs::writeFile(catalog, bytes.data(), bytes.size()));
    fs::create_directories(mHome + "/tool");
    const RunResult tool = upgradeWithTool(rewritten, mHome + "/tool");
    ASSERT_EQ(tool.status, 0) << tool.output;
    for (const char *check : {"counts", "files", "edited", "albums", "nested", "memberships", "kinds", "globals"}) {
        const RunResult checked = runCommand(python("check_upgraded_library.py") + " " + shellQuoted(manifest) + " " +
                                             shellQuoted(rewritten) + " " + check);
        EXPECT_EQ(checked.status, 0) << checked.output;
        EXPECT_EQ(checked.output, "") << check;
    }
}

// An older program's book on "Classic-Hardcover" (photos, a text, an
// element of a class no program knows) comes through the upgrade tool as it
// was stored; the program opening the upgraded library converts it when its
// themes are found (version 1, upgrade message 1, everything kept, as the
// python checker reads it back) and leaves the stored project byte for byte
// at version 0 when no theme is found.
class UpgradedBookRoadTest : public app_test::AppTest {
protected:
    void SetUp() override { setUpProgram(); }

    // The library of that generation and version, written and upgraded by
    // the tool; a copy of it as the upgrade left it at mBefore.
    void writeAndUpgrade(const Shape &s)
    {
        mRoot = mHome + "/Library";
        mBefore = mHome + "/As Upgraded";
        mManifest = mHome + "/manifest.json";
        const RunResult written = writeOldLibrary(mRoot, mManifest, s.generation, s.version, s.shape);
        ASSERT_EQ(written.status, 0) << written.output;
        std::filesystem::create_directories(mHome + "/tool");
        const RunResult tool = upgradeWithTool(mRoot, mHome + "/tool");
        ASSERT_EQ(tool.status, 0) << tool.output;
        EXPECT_EQ(check("books"), "") << s.name();
        std::filesystem::copy(mRoot, mBefore, std::filesystem::copy_options::recursive);
    }

    // The program opens the library, its themes at that folder, and closes it.
    void openAsTheProgramDoes(const std::string &themes)
    {
        std::filesystem::create_directories(themes);
        ::setenv("KR_THEMES_DIR", themes.c_str(), 1);
        KRTemplate::_resetCatalogue();
        auto document = makeRef<DBDocument>();
        ASSERT_TRUE(document->setRoot(NSSTR(mRoot), true));
        document->db()->queueArchivingAsynch(false, false);
        document->close();
    }

    std::string check(const std::string &what, const std::string &before = "")
    {
        const RunResult checked = runCommand(python("check_upgraded_library.py") + " " + shellQuoted(mManifest) + " " +
                                             shellQuoted(mRoot) + " " + what +
                                             (before.empty() ? "" : " " + shellQuoted(before)));
        EXPECT_EQ(checked.status, 0) << checked.output;
        return checked.output;
    }

    std::string mRoot, mBefore, mManifest;
};

const Shape kClassicBooks[] = {{1, 13, "classic-book"}, {3, 101, "classic-book"}};

TEST_F(UpgradedBookRoadTest, OpenedOnItsThemeTheBookIsConvertedKeepingEverything)
{
    for (const Shape &s : kClassicBooks)
        app_test::expectInChildProcess([&] {
            ASSERT_NO_FATAL_FAILURE(writeAndUpgrade(s));
            ASSERT_NO_FATAL_FAILURE(openAsTheProgramDoes(KR_BINARY_DIR "/resources-generated/Themes"));
            EXPECT_EQ(check("book-converted"), "") << s.name();
        });
}

TEST_F(UpgradedBookRoadTest, OpenedWithoutThemesTheBookStaysAsStored)
{
    for (const Shape &s : kClassicBooks)
        app_test::expectInChildProcess([&] {
            ASSERT_NO_FATAL_FAILURE(writeAndUpgrade(s));
            ASSERT_NO_FATAL_FAILURE(openAsTheProgramDoes(mHome + "/no-themes"));
            EXPECT_EQ(check("book-unconverted", mBefore), "") << s.name();
        });
}

}  // namespace
