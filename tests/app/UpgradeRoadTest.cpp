// The whole road on libraries written by the old-library builder: the driver
// with the program's services reads, converts and commits the library.
#include "Backup/LibraryCommit.h"
#include "DB/ImageDB.h"
#include "Upgrade/ArchiveDocument.h"
#include "app/AppServices.h"
#include "images/SegmentCacheFile.h"
#include "images/ThumbnailManager.h"
#include "tests/Backup/ChildProcess.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/RoadLibraries.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include <filesystem>

namespace {

using namespace app_test;

std::string run(const std::string &command) { return upgrade_test::commandOutput(command); }

// The segment count stored in a cache file's header (big-endian, bytes 4-7).
uint32_t headerCount(const std::string &path)
{
    const std::string bytes = bytesOf(path);
    if (bytes.size() < 8)
        return 0;
    uint32_t count = 0;
    for (int i = 4; i < 8; ++i)
        count = (count << 8) | uint8_t(bytes[size_t(i)]);
    return count;
}

// Both thumbnail caches hold one readable record per photo: every index the
// database gives a photo, each exactly once.
void expectOneCacheEntryPerPhoto(const std::string &root, int photos)
{
    for (const char *name : {"Thumb64Segment.data", "ThumbJPGSegment.data"})
        EXPECT_EQ(headerCount(root + "/" + name), uint32_t(photos)) << name;
    EXPECT_EQ(run("sqlite3 '" + root + "/KestroMain.db' 'select count(distinct thumbCacheIndex) from SqPhotoInfo "
                  "where thumbCacheIndex between 0 and " + std::to_string(photos - 1) + "'"),
              std::to_string(photos) + "\n");
    SegmentCacheFile raw(NSSTR(root + "/Thumb64Segment.data"), ThumbnailManager::kSegmentSize64, false);
    SegmentCacheFile jpeg(NSSTR(root + "/ThumbJPGSegment.data"), ThumbnailManager::kSegmentSizeJPEG, true);
    ASSERT_EQ(raw.open(true), 0);
    ASSERT_EQ(jpeg.open(true), 0);
    for (int32_t i = 0; i < photos; ++i) {
        int32_t rawLength = 0, jpegLength = 0;
        KRDataBlock pixels = raw.readSegment(i, &rawLength), small = jpeg.readSegment(i, &jpegLength);
        ASSERT_TRUE(pixels && small) << "index " << i;
        EXPECT_EQ(rawLength, 64 * 64 * 4) << "index " << i;
        ASSERT_GT(jpegLength, 4) << "index " << i;
        EXPECT_TRUE((*small)[0] == 0xFF && (*small)[1] == 0xD8) << "index " << i;  // a JPEG
    }
}

class UpgradeRoadTest : public AppTest {
protected:
    void SetUp() override
    {
        setUpProgram();
        mWindow->configurePrepareState(nullptr);
    }
    bool upgrade(const std::string &root) { return AppTest::upgrade(mDriver.get(), root); }
};

TEST_F(UpgradeRoadTest, GenerationThreeLibraryIsConvertedAndCommitted)
{
    const std::string root = mHome + "/Sample Library";
    std::string error;
    ASSERT_TRUE(oldlib::makeOldLibrary(root, 3, 12, &error)) << error;
    EXPECT_TRUE(upgrade(root));
    EXPECT_EQ(mDriver->exitStatus(), AppController::kExitUpgraded);
    EXPECT_TRUE(std::filesystem::exists(root + "/KestroMain.db"));
    EXPECT_TRUE(std::filesystem::exists(root + "/KestroAux.db"));
    EXPECT_FALSE(std::filesystem::exists(root + "/upgrade temp"));
    EXPECT_EQ(bytesOf(root + "/Contents/PkgInfo"), "KrlbKzto");
    EXPECT_EQ(bytesOf(root + "/Catalog6.kestro"), std::string("dbVS\0\0\0\x04\0\0\0\x96", 12));
    // The metadata backup: one file per photo and a complete status.
    size_t photoFiles = 0;
    for (auto &e : std::filesystem::recursive_directory_iterator(root + "/Metadata Backup/Photos"))
        photoFiles += e.is_regular_file();
    EXPECT_EQ(photoFiles, 12u);
    EXPECT_NE(bytesOf(root + "/Metadata Backup/BackupStatus.krmeta").find("Initial metadata backup is complete."),
              std::string::npos);
    EXPECT_EQ(bytesOf(root + "/KestroLock.data"), " ");  // the launch ended well
    expectOneCacheEntryPerPhoto(root, 12);
    // The face store made on the road, read with python3's readers: its
    // layout version, every photo waiting for detection at the next open,
    // and its backup moved in with the metadata backup.
    EXPECT_EQ(run("LC_ALL=C.UTF-8 python3 -c \"import sqlite3,sys; c = sqlite3.connect(sys.argv[1]);"
                  " print(c.execute('select version from schema_version').fetchone()[0]);"
                  " print(sorted(c.execute('select image_key, state from upgrade_detect').fetchall()))\" '" +
                  root + "/face.db'"),
              "109\n[(1, 0), (2, 0), (3, 0), (4, 0), (5, 0), (6, 0), (7, 0), (8, 0), (9, 0), (10, 0), (11, 0), (12, 0)]\n");
    EXPECT_TRUE(std::filesystem::exists(root + "/face_blob.db"));
    EXPECT_EQ(run("LC_ALL=C.UTF-8 python3 -c \"import plistlib,sys; print(plistlib.load(open(sys.argv[1], 'rb'))['version'])\" '" +
                  root + "/Metadata Backup/Faces/FaceVersion.krmeta'"),
              "109\n");
    // The photos and events, read with SQLite itself.
    EXPECT_EQ(run("sqlite3 '" + root + "/KestroMain.db' 'select count(*) from SqPhotoInfo'"), "12\n");
    EXPECT_EQ(run("sqlite3 '" + root + "/KestroMain.db' 'select count(*) from SqEvent'"), "2\n");
    // The old library's albums (the builder puts odd photos in "Favourites",
    // even ones in "Holiday") in the database and in a fresh album export
    // file, read with python3's plist reader (the library album's own order
    // is not judged here).
    EXPECT_EQ(run("sqlite3 '" + root + "/KestroMain.db' \"select a.name, count(*) from SqAlbum a join "
                  "AlbumsPhotosJoin j on j.sqAlbum = a.primaryKey where a.albumGroup = 8192 group by a.name\""),
              "Favourites|6\nHoliday|6\n");
    EXPECT_EQ(run("LC_ALL=C.UTF-8 python3 -c \"import plistlib,sys; d = plistlib.load(open(sys.argv[1], 'rb'));"
                  " keys = lambda a: sorted(a['KeyList'], key=int) if a['AlbumName'] == 'Photos' else a['KeyList'];"
                  " print(';'.join(a['AlbumName'] + ':' + ','.join(keys(a)) for a in d['List of Albums']))\" '" +
                  root + "/AlbumData.xml'"),
              "Photos:1,2,3,4,5,6,7,8,9,10,11,12;Last 12 Months:;Flagged:;Favourites:1,3,5,7,9,11;Holiday:2,4,6,8,10,12\n");
    // Both export files name the program's version, that of resources/Info.plist.
    for (const char *file : {"/AlbumData.xml", "/AlbumData2.xml"})
        EXPECT_EQ(run("LC_ALL=C.UTF-8 python3 -c \"import plistlib,sys; print(plistlib.load(open(sys.argv[1], 'rb'))"
                      "['Application Version'])\" '" + root + file + "'"),
                  "8.0\n")
            << file;
    Ref<NSString> written = NSUserDefaults::standardUserDefaults()->stringForKey("RootDirectory"_ns);
    EXPECT_TRUE(written && written->isEqualToString(NSSTR(root)));

    // A second run finds the library current and changes nothing.
    const auto before = std::filesystem::last_write_time(root + "/KestroMain.db");
    auto again = makeRef<AppController>();
    mWindow->setAppController(again.get());
    gUpgradeLibraryRoot = NSSTR(root);
    EXPECT_FALSE(again->upgradeLibrary());
    EXPECT_EQ(again->exitStatus(), AppController::kExitAlreadyCurrent);
    EXPECT_EQ(std::filesystem::last_write_time(root + "/KestroMain.db"), before);
}

// An older library whose own library-album file orders its photos newest
// first: the caches follow that file, not the order the records were made
// ahead in (oldest first), and every photo's backup file, read with
// python3's plistlib, holds the place KestroMain.db holds (photo k of 12 at
// 12 - k).
TEST_F(UpgradeRoadTest, BackupFilesHoldTheCachePlacesOfTheLibraryAlbumFile)
{
    const std::string root = mHome + "/Sample Library";
    const int n = 12;
    const oldlib::OldLibrary lib = oldlib::sampleLibrary(n);
    ASSERT_TRUE(oldlib::writeImages(root, lib));
    ASSERT_TRUE(oldlib::writeGeneration3(root, lib));
    auto library = makeRef<ArchiveAlbum>();
    library->setName("Photos"_ns);
    library->setKey(999000);
    library->setSortOrder(1);  // by date
    library->setSortDirection(1);  // newest first
    std::filesystem::create_directories(root + "/" + oldlib::albumFolderName());
    ASSERT_TRUE(NSArchiver::archiveRootObject(library, NSSTR(root + "/" + oldlib::albumFolderName() + "/Library.data")));
    EXPECT_TRUE(upgrade(root));
    EXPECT_EQ(mDriver->exitStatus(), AppController::kExitUpgraded);
    std::string expected;
    for (int k = 1; k <= n; ++k)
        expected += std::to_string(k) + "|" + std::to_string(n - k) + "\n";
    EXPECT_EQ(run("sqlite3 '" + root + "/KestroMain.db' 'select primaryKey, thumbCacheIndex from SqPhotoInfo "
                  "order by primaryKey'"),
              expected);
    EXPECT_EQ(run("LC_ALL=C.UTF-8 python3 -c \"import plistlib,pathlib,sys; rows = sorted((d['primaryKey'], "
                  "d['thumbCacheIndex']) for d in (plistlib.load(open(f, 'rb'))['SqPhotoInfo'] for f in "
                  "pathlib.Path(sys.argv[1]).rglob('*.krmeta'))); print(''.join('%d|%d\\n' % r for r in rows), end='')\" '" +
                  root + "/Metadata Backup/Photos'"),
              expected);
}

// A catalog of more records than one reading thread takes: every photo
// comes through, and each keeps the event and keywords the builder gave it.
TEST_F(UpgradeRoadTest, EveryPhotoOfALargeCatalogComesThrough)
{
    const std::string root = mHome + "/Sample Library";
    std::string error;
    ASSERT_TRUE(oldlib::makeOldLibrary(root, 3, 700, &error)) << error;
    EXPECT_TRUE(upgrade(root));
    EXPECT_EQ(mDriver->exitStatus(), AppController::kExitUpgraded);
    EXPECT_EQ(run("sqlite3 '" + root + "/KestroMain.db' 'select min(primaryKey), max(primaryKey), count(*) from SqPhotoInfo'"),
              "1|700|700\n");
    std::string expected;
    for (const oldlib::Photo &p : oldlib::sampleLibrary(700).photos)
        expected += std::to_string(p.keywords.size()) + "\n";
    EXPECT_EQ(run("sqlite3 '" + root + "/KestroMain.db' 'select (select count(*) from KeywordsPhotosJoin j where "
                  "j.sqPhotoInfo = p.primaryKey) from SqPhotoInfo p order by p.primaryKey'"),
              expected);
}

// The document converts and commits the library; the package mark, the
// data folder's link and the thumbnail caches are the finishing steps' alone:
// until they run, the committed library has none of them and the store holds
// no cache.
TEST_F(UpgradeRoadTest, ConversionLeavesPackageDataLinkAndCachesToTheFinishingSteps)
{
    const std::string root = mHome + "/Sample Library";
    std::string error;
    ASSERT_TRUE(oldlib::makeOldLibrary(root, 3, 6, &error)) << error;
    std::filesystem::create_directories(root + "/Data/Previews");  // the library's data folder
    auto document = makeRef<ArchiveDocument>();
    ASSERT_TRUE(document->initializeForUpgradeFromPath(NSSTR(root)));
    document->root();  // asking for the root packages nothing on this road
    EXPECT_TRUE(std::filesystem::exists(root + "/KestroMain.db"));
    EXPECT_TRUE(std::filesystem::exists(root + "/upgrade temp/Thumb64Segment.data"));
    EXPECT_FALSE(std::filesystem::exists(root + "/Contents"));
    EXPECT_FALSE(std::filesystem::exists(root + "/Data.noindex"));
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status(root + "/Data")));
    EXPECT_FALSE(std::filesystem::exists(root + "/Thumb64Segment.data"));
    EXPECT_FALSE(std::filesystem::exists(root + "/ThumbJPGSegment.data"));
    EXPECT_EQ(document->db()->thumbnailManager(), nullptr);
    document->close();
    document = nullptr;

    LibraryCommit finishing(root);
    ASSERT_EQ(finishing.lockLibrary(), LibraryCommit::LockResult::kLocked);
    ASSERT_TRUE(finishing.finish(nullptr));
    EXPECT_EQ(bytesOf(root + "/Contents/PkgInfo"), "KrlbKzto");
    EXPECT_EQ(std::filesystem::read_symlink(root + "/Data"), "./Data.noindex");
    EXPECT_TRUE(std::filesystem::is_directory(root + "/Data.noindex/Previews"));
    expectOneCacheEntryPerPhoto(root, 6);
}

// Converted with the finishing steps run at once (and the repair that
// empties the thumbnail caches chosen), the store opens the caches that were
// built from the images and moved in, and nothing empties them.
TEST_F(UpgradeRoadTest, ConvertedInOneGoTheStoreOpensAndKeepsTheCachesItBuilt)
{
    const std::string root = mHome + "/Sample Library";
    std::string error;
    ASSERT_TRUE(oldlib::makeOldLibrary(root, 3, 6, &error)) << error;
    ImageDB::setDeferPostCommitFileWorkByDefault(false);
    auto document = makeRef<ArchiveDocument>();
    document->setRepairOptions(kRepairSmallThumbs | kRepairLargeThumbs);
    const bool read = document->initializeForUpgradeFromPath(NSSTR(root));
    ImageDB::setDeferPostCommitFileWorkByDefault(true);
    ASSERT_TRUE(read);
    EXPECT_FALSE(std::filesystem::exists(root + "/upgrade temp"));
    EXPECT_EQ(bytesOf(root + "/Contents/PkgInfo"), "KrlbKzto");
    ImageDB *store = document->db();
    store->empytThumbCachesIfNecessary();  // the repair was served by the build
    ThumbnailManager *caches = store->thumbnailManager();
    ASSERT_TRUE(caches && caches->hasCaches());
    for (SegmentCacheFile *file : {caches->segmentCacheFile64(), caches->segmentCacheFileJPG()}) {
        EXPECT_EQ(file->segmentCount(), 6) << file->path()->UTF8String();
        int32_t length = 0;
        EXPECT_TRUE(file->readSegment(5, &length)) << file->path()->UTF8String();
        EXPECT_GT(length, 0);
    }
    document->close();
    document = nullptr;
    expectOneCacheEntryPerPhoto(root, 6);
}

// A generation-1 library whose first photo's files are named by its key, its
// full-size image a modified copy without EXIF data beside an original that
// has some: on the road the files take the imported name and the full-size
// file, replaced once the library is committed, carries the original's EXIF
// date, as does the photo's row.
TEST_F(UpgradeRoadTest, OldArchivesGetImportedNamesAndTheOriginalsMetadata)
{
    const std::string root = mHome + "/Library Pass";
    const std::string folder = "2007/Roll 1", exifDate = "2005:04:03 02:01:00";
    oldlib::OldLibrary lib = oldlib::sampleLibrary(6);
    lib.photos[0].imagePath = folder + "/1.jpg";
    lib.photos[0].originalPath = folder + "/Originals/1.jpg";
    lib.photos[0].originalFileName = "IMG_0001.jpg";
    lib.photos[0].exifDateOriginal = exifDate;
    ASSERT_TRUE(oldlib::writeImages(root, lib));
    ASSERT_TRUE(oldlib::writeArchiveLibrary(root, lib, 5));
    ASSERT_EQ(bytesOf(root + "/" + folder + "/1.jpg").find(exifDate), std::string::npos);
    EXPECT_TRUE(upgrade(root));
    EXPECT_EQ(mDriver->exitStatus(), AppController::kExitUpgraded);
    EXPECT_FALSE(std::filesystem::exists(root + "/" + folder + "/1.jpg"));
    EXPECT_NE(bytesOf(root + "/" + folder + "/IMG_0001.jpg").find(exifDate), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(root + "/" + folder + "/Originals/IMG_0001.jpg"));
    EXPECT_FALSE(std::filesystem::exists(root + "/upgrade temp"));
    // 2005-04-03 02:01 as a PhotoDate: days since 2000-01-01 (1919) plus the time of day.
    EXPECT_EQ(run("sqlite3 '" + root + "/KestroMain.db' 'select round(photoDate * 1440) from SqPhotoInfo where "
                  "primaryKey = 1'"),
              std::to_string(1919 * 1440 + 121) + ".0\n");
    EXPECT_EQ(run("sqlite3 '" + root + "/KestroMain.db' 'select relativePath from SqFileInfo where relativePath like "
                  "\"%IMG_0001%\" order by 1'"),
              folder + "/IMG_0001.jpg\n" + folder + "/Originals/IMG_0001.jpg\n");
}

// The stored golden of an upgraded library: its files by relative path, then
// krtool's dump of its databases. Lines starting with "#" are the notes of
// the review and are not compared; KR_UPDATE_GOLDENS=1 writes the file anew
// (keeping the notes) for another review.
std::string goldenView(const std::string &root)
{
    std::string text = "[files]\n";
    for (const auto &[rel, item] : road_test::tree(root))
        text += "  " + rel + (item == "D" ? "/" : "") + "\n";
    return text + run(std::string("'") + KR_KRTOOL + "' dump-db '" + root + "' 2>&1");
}

void expectGolden(const std::string &root, const std::string &goldenPath)
{
    std::istringstream stored(bytesOf(goldenPath));
    std::string notes, golden, line;
    while (std::getline(stored, line))
        (line.rfind("#", 0) == 0 ? notes : golden) += line + "\n";
    const std::string now = goldenView(root);
    if (const char *update = std::getenv("KR_UPDATE_GOLDENS"); update && *update == '1') {
        std::ofstream(goldenPath, std::ios::binary) << notes << now;
        return;
    }
    ASSERT_FALSE(golden.empty()) << goldenPath << " is missing";
    EXPECT_EQ(now, golden) << "differs from " << goldenPath;
}

// What an old archive name holds afterwards: a one-value archive of the
// number 210 (header version 4, "streamtyped", system version 1000, the type
// "i", then 210 as a two-byte little-endian integer), read back by a small
// reader of that form in python3.
const std::string kOneIntArchive("\x04\x0bstreamtyped\x81\xe8\x03\x84\x01i\x81\xd2\x00", 22);

std::string oneIntArchiveValue(const std::string &path)
{
    return run("LC_ALL=C.UTF-8 python3 -c \"import struct,sys; b = open(sys.argv[1], 'rb').read();"
               " assert b[:13] == b'\\x04\\x0bstreamtyped' and b[13] == 0x81 and b[16:19] == b'\\x84\\x01i';"
               " print(struct.unpack('<h', b[20:22])[0] if b[19] == 0x81 else b[19])\" '" + path + "'");
}

// Each older generation upgraded by the driver ends as its reviewed golden,
// with the old archive names holding their placeholders, the originals kept
// byte for byte as ".bak", the package mark, the face store waiting to
// detect every photo, both caches filled, and the old maps, datastores,
// folder archive and "upgrade temp" gone.
TEST_F(UpgradeRoadTest, EachGenerationEndsAsItsReviewedGolden)
{
    constexpr int kPhotos = 6;
    for (int generation : {1, 2, 3}) {
        SCOPED_TRACE("generation " + std::to_string(generation));
        const std::string root = mHome + "/Library " + std::to_string(generation);
        std::string error;
        ASSERT_TRUE(road_test::makeRoadLibrary(root, generation, kPhotos, &error)) << error;
        const auto withoutLeftovers = road_test::tree(root);
        ASSERT_TRUE(oldlib::writeLeftovers(root, oldlib::kLeftoverMaps | oldlib::kLeftoverDatastore));
        const auto input = road_test::tree(root);
        EXPECT_TRUE(upgrade(root));
        EXPECT_EQ(mDriver->exitStatus(), AppController::kExitUpgraded);
        expectGolden(root, std::string(KR_SOURCE_DIR "/tests/fixtures/golden/upgraded-generation-") +
                               std::to_string(generation) + ".txt");

        EXPECT_EQ(bytesOf(root + "/Catalog6.kestro"), std::string("dbVS\0\0\0\x04\0\0\0\x96", 12));
        for (const char *name : {"Catalog.kestro", "Catalog5.kestro"}) {
            EXPECT_EQ(bytesOf(root + "/" + name), kOneIntArchive) << name;
            EXPECT_EQ(oneIntArchiveValue(root + "/" + name), "210\n") << name;
        }
        for (const char *name : {"Catalog.kestro", "Catalog5.kestro", "Catalog6.kestro"})
            if (input.count(name)) {
                EXPECT_EQ("F " + bytesOf(root + "/" + name + ".bak"), input.at(name)) << name;
            }
        EXPECT_EQ(bytesOf(root + "/Contents/PkgInfo"), "KrlbKzto");
        // The old maps and datastores go; the old segment files of the caches'
        // names are replaced by the new caches (checked below).
        for (const auto &[rel, item] : input)
            if (!withoutLeftovers.count(rel) && rel.find("Segment.data") == std::string::npos) {
                EXPECT_FALSE(std::filesystem::exists(root + "/" + rel)) << rel;
            }
        for (const char *gone : {"Folders.kestro", "upgrade temp"})
            EXPECT_FALSE(std::filesystem::exists(root + "/" + gone)) << gone;
        // One waiting detection per photo row of the library's database.
        const std::string photoRows =
            run("sqlite3 '" + root + "/KestroMain.db' 'select count(*) from SqPhotoInfo'");
        EXPECT_EQ(run("LC_ALL=C.UTF-8 python3 -c \"import sqlite3,sys; c = sqlite3.connect(sys.argv[1]);"
                      " print(c.execute('select version from schema_version').fetchone()[0]);"
                      " print(*c.execute('select count(distinct image_key), count(*), max(state) from upgrade_detect').fetchone())\" '" +
                      root + "/face.db'"),
                  "109\n" + photoRows.substr(0, photoRows.size() - 1) + " " + photoRows.substr(0, photoRows.size() - 1) +
                      " 0\n");
        expectOneCacheEntryPerPhoto(root, kPhotos);
    }
}

}  // namespace
