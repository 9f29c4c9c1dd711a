// Old libraries converted through the library document with the albums
// layer installed: single keys as key objects in every old form, image
// sources that name a stale folder, damaged archived objects, and the check
// before the commit that refuses a conversion that would lose something.
#include "Upgrade/ArchiveDocument.h"

#include "Album/AlbumMgr.h"
#include "tests/DB/DBTestSupport.h"
#include "tests/fixtures/SqliteReader.h"
#include "tests/Upgrade/UpgradeTestEnvironment.h"

#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

namespace {

std::vector<std::string> column(const std::string &root, const std::string &sql) {
    return kr_test::queryFileTexts(root + "/KestroMain.db", sql);
}

std::string single(const std::string &root, const std::string &sql) {
    auto rows = column(root, sql);
    return rows.size() == 1 ? rows[0] : "<" + std::to_string(rows.size()) + " rows>";
}

size_t keywordLinksOf(const oldlib::OldLibrary &lib) {
    size_t n = 0;
    for (const oldlib::Photo &p : lib.photos) n += std::set<uint32_t>(p.keywords.begin(), p.keywords.end()).size();
    return n;
}

class ArchiveDocumentUpgradeTest : public ::testing::Test {
protected:
    void SetUp() override { pinUpgradeTestEnvironment(mHome.path); }
    void TearDown() override { NSUserDefaults::resetStandardUserDefaults(); }

    // Writes the library in the form of `version` (0: generation 3).
    void write(const oldlib::OldLibrary &lib, int32_t version) {
        ASSERT_TRUE(oldlib::writeImages(mRoot.path, lib));
        ASSERT_TRUE(version ? oldlib::writeArchiveLibrary(mRoot.path, lib, version)
                            : oldlib::writeGeneration3(mRoot.path, lib));
    }
    bool upgrade() {
        auto document = makeRef<ArchiveDocument>();
        return document->initializeForUpgradeFromPath(mRoot.ns());
    }
    // Upgraded: the counts of the old library, every file the database names on disk.
    void expectCountsOf(const oldlib::OldLibrary &lib) {
        const std::string &root = mRoot.path;
        EXPECT_EQ(single(root, "SELECT count(*) FROM SqPhotoInfo"), std::to_string(lib.photos.size()));
        EXPECT_EQ(single(root, "SELECT count(*) FROM SqEvent"), std::to_string(lib.events.size()));
        EXPECT_EQ(single(root, "SELECT count(*) FROM SqPhotoInfo WHERE event NOT IN (SELECT primaryKey FROM SqEvent)"), "0");
        auto titles = column(root, "SELECT title FROM SqKeyword");
        for (const oldlib::Keyword &k : lib.keywords)
            EXPECT_NE(std::find(titles.begin(), titles.end(), k.title), titles.end()) << k.title;
        EXPECT_EQ(single(root, "SELECT count(*) FROM KeywordsPhotosJoin"), std::to_string(keywordLinksOf(lib)));
        for (const std::string &rel : column(root, "SELECT relativePath FROM SqFileInfo"))
            EXPECT_TRUE(std::filesystem::exists(root + "/" + rel)) << rel;
    }

    DBTempDir mHome, mRoot;
    ScriptedAlerts mAlerts;
};

// Archive version per case; 0 is the chunked file of generation 3.
class KeyObjectsTest : public ArchiveDocumentUpgradeTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(KeyObjectsTest, EveryFormKeepsItsPhotosEventsAndKeywords) {
    oldlib::OldLibrary lib = oldlib::sampleLibrary(12);
    lib.keyObjects = true;
    write(lib, GetParam());
    ASSERT_TRUE(upgrade()) << (mAlerts.shown.empty() ? "" : mAlerts.shown.back());
    expectCountsOf(lib);
}

INSTANTIATE_TEST_SUITE_P(Versions, KeyObjectsTest, ::testing::Values(5, 9, 13, 14, 0));

// The catalog of the oldest forms holds its records as "ImageRecRef" objects
// keyed by "ImageRefKey" objects, and "Roll" is a "Key" object: the class
// names stand in the archives as the old program wrote them.
TEST(KeyObjectsBytesTest, OldFormsNameTheOldKeyClasses) {
    oldlib::OldLibrary lib = oldlib::sampleLibrary(2);
    lib.keyObjects = true;
    auto bytes = oldlib::archiveBytes(lib, 5);
    std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("ImageRecRef"), std::string::npos);
    EXPECT_NE(text.find("ImageRefKey"), std::string::npos);
    EXPECT_EQ(text.find("ImageRec\0", 0, 9), std::string::npos);  // no plain record class
    DBTempDir d;
    ASSERT_TRUE(oldlib::writeArchiveLibrary(d.path, lib, 5));
    std::vector<uint8_t> attr;
    ASSERT_TRUE(kr::fs::readFile(oldlib::photoDataFilePath(d.path, lib, lib.photos[0], 5) + ".attr", attr));
    // The typed stream names a class by its length-prefixed name: "Key" as 03 'K' 'e' 'y'.
    const std::string keyClass("\x03Key", 4);
    EXPECT_NE(std::string(attr.begin(), attr.end()).find(keyClass), std::string::npos);
}

// A library the reader would convert without its events (its photos seem to
// stand for events) is refused by the check before the commit: nothing of
// it changes, not even a journal.
TEST_F(ArchiveDocumentUpgradeTest, AConversionThatWouldLosePhotosIsNotCommitted) {
    for (int32_t version : {5, 9, 13}) {
        SCOPED_TRACE(version);
        DBTempDir root;
        oldlib::OldLibrary lib = oldlib::sampleLibrary(12);
        lib.eventKeysAsText = true;
        ASSERT_TRUE(oldlib::writeImages(root.path, lib));
        ASSERT_TRUE(oldlib::writeArchiveLibrary(root.path, lib, version));
        ASSERT_TRUE(oldlib::writeTinyJPEG(root.file("2007/Roll 1/Stray.jpg"), 1, 2, 3));
        const auto before = snapshot(root.path);
        mAlerts.shown.clear();
        std::string log;
        kr::setLogSink([&](const std::string &line) { log += line; });
        auto document = makeRef<ArchiveDocument>();
        EXPECT_FALSE(document->initializeForUpgradeFromPath(root.ns()));
        kr::setLogSink({});
        EXPECT_FALSE(gUpgradeLibraryLoaded);
        EXPECT_NE(std::find(mAlerts.shown.begin(), mAlerts.shown.end(), "DBLibraryUpgradeWouldLoseTitle"),
                  mAlerts.shown.end());
        // The log names the records whose photos would be lost.
        std::set<uint32_t> keys;
        for (const oldlib::Photo &p : lib.photos) keys.insert(p.key);
        std::string listed;
        for (uint32_t k : keys) listed += (listed.empty() ? "" : ", ") + std::to_string(k);
        EXPECT_NE(log.find("The converted library lacks the photos of the records: " + listed + "\n"), std::string::npos)
            << log;
        document = nullptr;
        EXPECT_EQ(snapshot(root.path), before);
    }
}

// A photo record of the chunked file that names no event stands for one;
// with no event of its key it becomes nothing: the library is converted
// without it, and the log names it.
TEST_F(ArchiveDocumentUpgradeTest, ARecordThatStandsForNoEventIsNamedAndNotMissed) {
    oldlib::OldLibrary lib = oldlib::sampleLibrary(6);
    oldlib::Photo stray;
    stray.key = 500;
    stray.caption = "No event";
    lib.trailingChunks.push_back({7, oldlib::photoRecordBytes(stray)});
    write(lib, 0);
    std::string log;
    kr::setLogSink([&](const std::string &line) { log += line; });
    const bool upgraded = upgrade();
    kr::setLogSink({});
    ASSERT_TRUE(upgraded) << (mAlerts.shown.empty() ? "" : mAlerts.shown.back()) << log;
    expectCountsOf(lib);
    EXPECT_NE(log.find("Record 500 is not a photo: it stands for an event, and no event has its key"), std::string::npos)
        << log;
}

// The alert of the check names what would be lost, in the string table's words.
TEST(ConversionCheckAlertTest, TheMessageCountsWhatWouldBeLost) {
    auto format = DBLocalizedString("DBLibraryUpgradeWouldLose"_ns);
    auto text = NSString::stringWithFormat(format, 12ul, 2ul, 0ul, 7ul, 0ul, 0ul);
    EXPECT_EQ(kr::toStdString(text),
              "The upgraded library would lack 12 photos, 2 events, 0 keywords, 7 keyword links, 0 albums and 0 album "
              "memberships of the old library. Nothing has been changed.");
}

// Image sources that name the camera's folder or a folder of another
// machine: the photos take their own folder's files, an edited photo keeps
// its original and edit state, and only the real stray image is recovered.
class StaleSourceTest : public ArchiveDocumentUpgradeTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(StaleSourceTest, PhotosTakeTheirOwnFolderAndOnlyTheStrayIsRecovered) {
    oldlib::OldLibrary lib = oldlib::sampleLibrary(6);
    lib.photos[0].sourceDirectory = "DCIM/100CAMERA";
    lib.photos[1].sourceDirectory = "/Users/someone/Pictures/Roll 1";
    lib.photos[2].sourceDirectory = "DCIM/100CAMERA";
    lib.photos[2].originalPath = "2007/Roll 1/Originals/IMG_0003.jpg";  // an edited photo
    write(lib, GetParam());
    ASSERT_TRUE(oldlib::writeTinyJPEG(mRoot.file("2007/Roll 1/Stray.jpg"), 1, 2, 3));
    ASSERT_TRUE(upgrade()) << (mAlerts.shown.empty() ? "" : mAlerts.shown.back());
    expectCountsOf(lib);
    for (const oldlib::Photo &p : lib.photos) EXPECT_TRUE(mRoot.has(p.imagePath)) << p.imagePath;
    std::set<std::string> recovered;
    for (auto &e : std::filesystem::directory_iterator(mRoot.file("Recovered Photos")))
        recovered.insert(e.path().filename().string());
    EXPECT_EQ(recovered, std::set<std::string>{"Stray.jpg"});
    EXPECT_EQ(single(mRoot.path, "SELECT editState FROM SqPhotoInfo WHERE primaryKey = 3"), "2");
    EXPECT_EQ(column(mRoot.path, "SELECT relativePath FROM SqFileInfo WHERE relativePath LIKE '%IMG_0003%' ORDER BY 1"),
              (std::vector<std::string>{"2007/Roll 1/IMG_0003.jpg", "2007/Roll 1/Originals/IMG_0003.jpg"}));
}

INSTANTIATE_TEST_SUITE_P(Versions, StaleSourceTest, ::testing::Values(9, 13));

// A keyword manager archived under a class the reader does not know: the
// library is refused as damaged, nothing of it changes.
class DamagedKeywordsTest : public ArchiveDocumentUpgradeTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(DamagedKeywordsTest, AnUnreadableKeywordManagerRefusesTheLibrary) {
    oldlib::OldLibrary lib = oldlib::sampleLibrary(6);
    lib.keywordManagerClass = "KeywordMgrOfNoKind";
    write(lib, GetParam());
    const auto before = snapshot(mRoot.path);
    EXPECT_FALSE(upgrade());
    EXPECT_NE(std::find(mAlerts.shown.begin(), mAlerts.shown.end(), "DBLibraryUpgradeCorruptLibraryTitle"),
              mAlerts.shown.end());
    EXPECT_EQ(snapshot(mRoot.path), before);
}

INSTANTIATE_TEST_SUITE_P(Versions, DamagedKeywordsTest, ::testing::Values(13, 14, 0));

}  // namespace
