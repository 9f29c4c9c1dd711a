// The per-photo pass of libraries older than archive version 19: key-named
// files get their imported names (journalled, undone when the upgrade is
// never committed), real formats are recorded, the original's EXIF data is
// copied into the full-size file in "upgrade temp" (the user's file stays as
// it was until the commit moves the new one in), thumbnails are rebuilt.
// EXIF data is read back with exiv2 directly, the databases with SQLite.
#include "DBTestSupport.h"

#include "Backup/LibraryCommit.h"
#include "DB/DBServices.h"
#include "Utils/PhotoDate.h"
#include "Utils/StringUtil.h"
#include "images/ImageServices.h"
#include "images/SegmentCacheFile.h"
#include "images/ThumbnailManager.h"
#include "model/KRPhotoInfo.h"
#include "tests/fixtures/SqliteReader.h"

#include <exiv2/exiv2.hpp>

#include <cmath>
#include <filesystem>

namespace {

const char *const kExifDate = "2005:04:03 02:01:00";
const std::string kFolder = "2007/Roll 1";

// DateTimeOriginal of an image file, "" when it has none.
std::string exifDateOriginal(const std::string &path) {
    try {
        auto image = Exiv2::ImageFactory::open(path);
        image->readMetadata();
        auto it = image->exifData().findKey(Exiv2::ExifKey("Exif.Photo.DateTimeOriginal"));
        return it == image->exifData().end() ? std::string() : it->toString();
    } catch (const Exiv2::AnyError &) {
        return std::string();
    }
}

std::vector<uint8_t> bytesOf(const std::string &path) {
    std::vector<uint8_t> b;
    kr::fs::readFile(path, b);
    return b;
}

// Six photos of one event. Photo 1: files named by its key, a modified
// full-size image without EXIF data and its original with an EXIF date.
// Photo 3: JPEG bytes under a name without extension, recorded as TIFF.
oldlib::OldLibrary passLibrary() {
    oldlib::OldLibrary lib = oldlib::sampleLibrary(6);
    oldlib::Photo &keyNamed = lib.photos[0];
    keyNamed.imagePath = kFolder + "/1.jpg";
    keyNamed.originalPath = kFolder + "/Originals/1.jpg";
    keyNamed.originalFileName = "IMG_0001.jpg";
    keyNamed.exifDateOriginal = kExifDate;
    oldlib::Photo &mislabelled = lib.photos[2];
    mislabelled.imagePath = kFolder + "/IMG_0003";
    mislabelled.imageFormat = IFFTypeCode("TIFF");
    // Photo 4 also has an original, but its event is a regular photo: it is
    // dropped after the pass and its files are recovered as they were.
    oldlib::Photo &dropped = lib.photos[3];
    dropped.originalPath = kFolder + "/Originals/IMG_0004.jpg";
    dropped.exifDateOriginal = kExifDate;
    dropped.eventKey = lib.photos[1].key;
    return lib;
}

// The texts and values the upgrade window was given.
struct ProgressRecorder : DBUpgradeProgress {
    ProgressRecorder() { DBSetUpgradeProgress(this); }
    ~ProgressRecorder() override { DBSetUpgradeProgress(nullptr); }
    void setProgressStateWithText(const Ref<NSString> &text, double value) override {
        if (text) texts.emplace_back(kr::toStdString(text), value);
    }
    bool showed(const std::string &text, double value) const {
        return std::find(texts.begin(), texts.end(), std::make_pair(text, value)) != texts.end();
    }
    std::vector<std::pair<std::string, double>> texts;
};

struct ImageServicesInstalled {
    ImageServicesInstalled() { KRInstallImageServices(); }
    ~ImageServicesInstalled() { KRImageServices::setShared(nullptr); }
};

bool writePassLibrary(const DBTempDir &d, const oldlib::OldLibrary &lib, int32_t version) {
    return oldlib::writeImages(d.path, lib) && oldlib::writeArchiveLibrary(d.path, lib, version);
}

PhotoDate exifPhotoDate() { return PhotoDateFromYearMonthDay(2005, 4, 3) + 2.0 / 24 + 1.0 / 1440; }

}  // namespace

// Phase 1 of a version-5 library: the names change through the journal, the
// full-size file does not; after a kill before the commit the journal's
// recovery gives back every file as it was.
TEST(PhotoPassTest, BeforeTheCommitOnlyJournalledRenamesTouchTheUsersFiles) {
    DBTempDir d;
    ScriptedAlerts alerts;
    ImageServicesInstalled services;
    oldlib::OldLibrary lib = passLibrary();
    ASSERT_TRUE(writePassLibrary(d, lib, 5));
    auto before = snapshot(d.path);
    const auto modified = bytesOf(d.file(kFolder + "/1.jpg"));
    ASSERT_EQ(exifDateOriginal(d.file(kFolder + "/Originals/1.jpg")), kExifDate);  // the fixture as meant
    ASSERT_EQ(exifDateOriginal(d.file(kFolder + "/1.jpg")), "");
    {
        auto doc = makeRef<DBDocument>();
        doc->_setRoot(d.ns(), false);
        ImageDB *db = doc->db();
        ASSERT_TRUE(db->setRoot(d.ns()));  // read and built in "upgrade temp"; not committed

        EXPECT_FALSE(d.has(kFolder + "/1.jpg"));
        EXPECT_EQ(bytesOf(d.file(kFolder + "/IMG_0001.jpg")), modified);  // renamed, bytes untouched
        EXPECT_TRUE(d.has(kFolder + "/Originals/IMG_0001.jpg"));
        std::string journal;
        kr::fs::readFile(d.file("FileJournal.txt"), journal);
        EXPECT_NE(journal.find("IMG_0001.jpg"), std::string::npos);
        const std::string waiting = d.file("upgrade temp/" + kFolder + "/IMG_0001.jpg");
        EXPECT_EQ(exifDateOriginal(waiting), kExifDate);
        EXPECT_EQ(exifDateOriginal(d.file(kFolder + "/IMG_0001.jpg")), "");
        db->beginTransaction();
        const auto moveIns = db->upgradeMoveIns();
        EXPECT_NE(std::find(moveIns.begin(), moveIns.end(), kFolder + "/IMG_0001.jpg"), moveIns.end());
        EXPECT_EQ(std::find(moveIns.begin(), moveIns.end(), lib.photos[3].imagePath), moveIns.end());
        EXPECT_FALSE(db->photoForKey(4));
        KRPhotoInfo *photo = db->photoForKey(1);
        ASSERT_TRUE(photo);
        EXPECT_NEAR(photo->photoDate(), exifPhotoDate(), 1e-6);  // read from the new file
        ASSERT_TRUE(db->photoForKey(3));
        EXPECT_EQ(db->photoForKey(3)->currentImageFormat(), IFFTypeCode("JPEG"));
        EXPECT_EQ(kr::toStdString(db->photoForKey(1)->thumbnailPath(kKRPathRaw, false)),
                  d.file(kFolder + "/Thumbs/1.jpg"));  // named where it will be
        db->endTransaction();
    }
    LibraryCommit commit(d.path);
    ASSERT_EQ(commit.state(), UpgradeFolderState::kUncommitted);
    ASSERT_TRUE(commit.startOver());
    auto after = snapshot(d.path);
    for (auto it = after.begin(); it != after.end();)
        it = (it->first == "FileJournal.txt" || it->first == "upgrade temp" || it->first.rfind("upgrade temp/", 0) == 0) ? after.erase(it) : ++it;
    EXPECT_EQ(before, after);
}

struct PassCase {
    int32_t version;
    bool renamed;     // key-named files take their imported names
    bool exifCopied;  // the full-size file carries the original's EXIF date
    bool thumbsRebuilt;
};

class PhotoPassRoadTest : public ::testing::TestWithParam<PassCase> {};

// The whole conversion through the library document: what the pass built
// has moved in, the databases hold what it read.
TEST_P(PhotoPassRoadTest, CommittedLibraryHoldsWhatThePassMade) {
    const PassCase &c = GetParam();
    DBTempDir d;
    ScriptedAlerts alerts;
    ImageServicesInstalled services;
    ProgressRecorder progress;
    oldlib::OldLibrary lib = passLibrary();
    ASSERT_TRUE(writePassLibrary(d, lib, c.version));
    // Photo 2's old thumbnail is red, its image bluish: the caches show which one they were made from.
    ASSERT_TRUE(oldlib::writeTinyJPEG(d.file(lib.photos[1].thumbPath), 250, 10, 10));
    const auto thumbBefore = bytesOf(d.file(lib.photos[1].thumbPath));
    const auto imageBefore = bytesOf(d.file(lib.photos[1].imagePath));
    auto doc = makeRef<DBDocument>();
    ASSERT_TRUE(doc->setRoot(d.ns(), false)) << (alerts.shown.empty() ? "" : alerts.shown.front());
    EXPECT_FALSE(d.has("upgrade temp"));
    // Below version 17 the window shows the pass with an indeterminate bar.
    const std::string updating = kr::toStdString(StringUtil::stringFromTable("ImageDB"_ns, "DBUpdatingLibrary"_ns));
    ASSERT_NE(updating.find(' '), std::string::npos);  // a sentence of the table, not a missing key
    EXPECT_EQ(progress.showed(updating, -1), c.version < 17);
    // The first photo's full-size file, under its imported name below version 9.
    const std::string full = d.file(kFolder + (c.renamed ? "/IMG_0001.jpg" : "/1.jpg"));
    ASSERT_TRUE(std::filesystem::exists(full)) << full;
    EXPECT_EQ(d.has(kFolder + "/1.jpg"), !c.renamed);
    EXPECT_EQ(exifDateOriginal(full), c.exifCopied ? kExifDate : "");
    EXPECT_EQ(bytesOf(d.file(lib.photos[1].thumbPath)) != thumbBefore, c.thumbsRebuilt);
    // The dropped photo's image and original went to the recovered photos as
    // they were (one carries the EXIF date); nothing takes the image's place.
    EXPECT_FALSE(d.has(lib.photos[3].imagePath));
    int files = 0, withDate = 0;
    for (auto &e : std::filesystem::directory_iterator(d.file("Recovered Photos")))
        ++files, withDate += exifDateOriginal(e.path().string()) == kExifDate;
    EXPECT_EQ(files, 2);
    EXPECT_EQ(withDate, 1);
    if (!c.exifCopied) {
        EXPECT_EQ(bytesOf(d.file(lib.photos[1].imagePath)), imageBefore);
    }

    const std::string main = d.file("KestroMain.db");
    // The cached 64 x 64 record (A, R, G, B) of photo 2 comes from the thumbnail it has now.
    auto index = kr_test::queryFileTexts(main, "SELECT thumbCacheIndex FROM SqPhotoInfo WHERE primaryKey=2");
    ASSERT_EQ(index.size(), 1u);
    SegmentCacheFile cache(d.ns()->stringByAppendingPathComponent("Thumb64Segment.data"_ns),
                           ThumbnailManager::kSegmentSize64, false);
    ASSERT_EQ(cache.open(true), 0);
    int32_t length = 0;
    KRDataBlock record = cache.readSegment(std::stoi(index[0]), &length);
    ASSERT_TRUE(record);
    ASSERT_EQ(length, 64 * 64 * 4);
    const int red = (*record)[1], expectedRed = c.thumbsRebuilt ? 2 * 37 : 250;  // the image's shade is key * 37
    EXPECT_NEAR(red, expectedRed, 24);
    EXPECT_EQ(kr_test::queryFileTexts(main, "SELECT thumbnailVersion FROM SqGlobals WHERE primaryKey=1"),
              std::vector<std::string>{"2"});
    auto dates = kr_test::queryFileTexts(main, "SELECT photoDate FROM SqPhotoInfo WHERE primaryKey=1");
    ASSERT_EQ(dates.size(), 1u);
    const double expected = c.exifCopied ? exifPhotoDate() : lib.photos[0].photoDate;
    EXPECT_NEAR(std::stod(dates[0]), expected, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Versions, PhotoPassRoadTest,
                         ::testing::Values(PassCase{5, true, true, true}, PassCase{14, false, true, true},
                                           PassCase{18, false, false, false}),
                         [](const auto &info) { return "v" + std::to_string(info.param.version); });
