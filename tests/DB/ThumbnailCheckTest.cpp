// The thumbnail check after reading an older library: the stored thumbnail
// version and the repair bits decide whether the user is asked, whether the
// thumbnails are only marked current or rebuilt, and what version is kept.
#include "DBTestSupport.h"

#include "DB/DBServices.h"
#include "DB/UpgradeThumbnailProgress.h"
#include "images/ImageHost.h"
#include "images/ImageServices.h"
#include "images/KRJPEGCodec.h"
#include "images/SegmentCacheFile.h"
#include "images/ThumbnailManager.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "tests/fixtures/SqliteReader.h"

#include <filesystem>

namespace {

struct ThumbCase {
    const char *name;
    uint32_t stored;  // the library's thumbnail version (globals)
    uint32_t repair;  // repair bits asked for
    int answer;       // button chosen when asked (0 "Upgrade", 1 "DBLibraryLater")
    std::vector<std::string> alerts;
    int32_t kept;
};

class ThumbnailCheckTest : public ::testing::TestWithParam<ThumbCase> {};

TEST_P(ThumbnailCheckTest, AsksMarksOrKeepsTheVersion) {
    const ThumbCase &c = GetParam();
    DBTempDir d;
    ScriptedAlerts alerts;
    alerts.answers["DBLibraryUpgradeThumbnailsTitle"] = c.answer;
    oldlib::OldLibrary lib = oldlib::sampleLibrary(3, false);
    lib.thumbnailVersion = c.stored;
    ASSERT_TRUE(oldlib::writeGeneration3(d.path, lib, 120));
    TestStore db;
    db->_setRoot(d.ns());
    db->setRepairOptions(c.repair);
    ASSERT_TRUE(db->unarchive());
    EXPECT_EQ(alerts.shown, c.alerts);
    EXPECT_EQ(db->globals()->thumbnailVersion, c.kept);
    EXPECT_EQ(db->repairOptions() & (kRepairSmallThumbs | kRepairLargeThumbs), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThumbnailCheckTest,
    ::testing::Values(ThumbCase{"CurrentNeedNothing", 2, 0, 0, {}, 2},
                      ThumbCase{"NewerKindMarkedWithoutAsking", 1, 0, 1, {}, 2},
                      ThumbCase{"OldKindAskedAndMarked", 0, 0, 0, {"DBLibraryUpgradeThumbnailsTitle"}, 2},
                      ThumbCase{"OldKindLaterKeepsItsVersion",
                                0,
                                0,
                                1,
                                {"DBLibraryUpgradeThumbnailsTitle", "DBLibraryThumbnailsNotUpgradedTitle"},
                                0},
                      ThumbCase{"SmallThumbRepairMarksWithoutAsking", 0, kRepairSmallThumbs, 1, {}, 2},
                      ThumbCase{"LargeThumbRepairRebuildsWithoutAsking", 0, kRepairLargeThumbs, 1, {}, 2}),
    [](const auto &i) { return std::string(i.param.name); });

// A repair of the large thumbnails makes every event photo's thumbnail again
// from its image, also where the library had current ones.
TEST(ThumbnailRebuildTest, LargeThumbRepairRemakesEveryThumbnail) {
    DBTempDir d;
    ScriptedAlerts alerts;
    oldlib::OldLibrary lib = oldlib::sampleLibrary(3);
    ASSERT_TRUE(oldlib::writeImages(d.path, lib));
    ASSERT_TRUE(oldlib::writeGeneration3(d.path, lib, 120));
    for (const oldlib::Photo &p : lib.photos) {
        ASSERT_FALSE(p.thumbPath.empty());
        std::filesystem::remove(d.file(p.thumbPath));
    }
    KRInstallImageServices();
    struct Neutral {
        ~Neutral() { KRImageServices::setShared(nullptr); }
    } neutralAfterwards;
    TestStore db;
    db->_setRoot(d.ns());
    db->setRepairOptions(kRepairLargeThumbs);
    ASSERT_TRUE(db->unarchive());
    EXPECT_TRUE(alerts.shown.empty());
    db->beginTransaction();
    for (const oldlib::Photo &p : lib.photos) {
        KRPhotoInfo *photo = db->photoForKey(p.key);
        ASSERT_TRUE(photo) << p.key;
        auto path = photo->thumbnailPath(kKRPathResolveWithUI, true);
        ASSERT_TRUE(path) << p.key;
        EXPECT_TRUE(std::filesystem::exists(path->UTF8String())) << path->UTF8String();
    }
    db->endTransaction();
}

// A host that records every question and answers each with values of its own.
class RecordingHost : public ImageHost {
public:
    bool isMounted(KRLibraryStore *library) override { return note("isMounted", library), true; }
    KRPhotoList *newLibraryAlbumPhotoList(KRLibraryStore *library) override {
        note("newLibraryAlbumPhotoList", library);
        return &list;
    }
    NSObject *documentOf(KRLibraryStore *library) override { return note("documentOf", library), document.get(); }
    void thumbnailChanged(KRPhotoInfo *photo) override { note("thumbnailChanged", photo); }
    void setProgressStateWithText(const Ref<NSString> &, double value) override { note("progress", &value); }
    void keepResponsive() override { note("keepResponsive", nullptr); }
    void addToTerminateQueue(NSObject *object, SEL) override { note("addToTerminateQueue", object); }
    void removeFromTerminateQueue(NSObject *object) override { note("removeFromTerminateQueue", object); }
    void note(const char *what, const void *argument) {
        calls.push_back(what);
        arguments.push_back(argument);
    }
    std::vector<std::string> calls;
    std::vector<const void *> arguments;
    KRPhotoList list;
    Ref<NSObject> document = makeRef<NSObject>();
};

struct InstalledHost {
    explicit InstalledHost(ImageHost *host) { ImageHost::setShared(host); }
    ~InstalledHost() { ImageHost::setShared(nullptr); }
};

// The rebuild's host during a conversion: without an upgrade window every
// question, progress included, reaches the host installed before it, with
// its arguments and answers; with a window the progress goes there alone.
TEST(UpgradeThumbnailProgressTest, ForwardsToTheHostInstalledBefore) {
    RecordingHost before;
    InstalledHost installed(&before);
    UpgradeThumbnailProgress progress;
    TestStore db;
    KRPhotoInfo *photo = KRPhotoInfo::KRPhotoInfo_new(7, db.get(), 0);
    struct Gone {
        KRPhotoInfo *photo;
        ~Gone() { KRSelectableDelete(photo); }
    } goneAfterwards{photo};
    auto object = makeRef<NSObject>();
    EXPECT_TRUE(progress.isMounted(db.get()));
    EXPECT_EQ(progress.newLibraryAlbumPhotoList(db.get()), &before.list);
    EXPECT_EQ(progress.documentOf(db.get()), before.document.get());
    progress.thumbnailChanged(photo);
    progress.addToTerminateQueue(object.get(), SEL("terminate:"));
    progress.removeFromTerminateQueue(object.get());
    progress.setProgressStateWithText(nullptr, 0.5);
    progress.keepResponsive();
    EXPECT_EQ(before.calls, (std::vector<std::string>{"isMounted", "newLibraryAlbumPhotoList", "documentOf",
                                                      "thumbnailChanged", "addToTerminateQueue",
                                                      "removeFromTerminateQueue", "progress", "keepResponsive"}));
    const std::vector<const void *> passed = {db.get(), db.get(), db.get(), photo, object.get(), object.get()};
    EXPECT_EQ(std::vector<const void *>(before.arguments.begin(), before.arguments.begin() + 6), passed);

    struct Window : DBUpgradeProgress {
        void setProgressStateWithText(const Ref<NSString> &, double value) override { values.push_back(value); }
        void keepResponsive() override { ++passes; }
        std::vector<double> values;
        int passes = 0;
    } window;
    DBSetUpgradeProgress(&window);
    progress.setProgressStateWithText(nullptr, 0.25);
    progress.keepResponsive();
    DBSetUpgradeProgress(nullptr);
    EXPECT_EQ(window.values, std::vector<double>{0.25});
    EXPECT_EQ(window.passes, 1);
    EXPECT_EQ(before.calls.size(), 8u);
}

// The albums of a document as the road meets them: read, they hold nothing
// the caches need but the moment the library album becomes known.
class ReadAlbums : public DBAlbumManager {
public:
    void readAlbums(bool) override { read = true; }
    std::vector<DBAlbum *> dbAlbums() override { return {}; }
    bool read = false;
};

// The program's host as the road meets it: the library album is known once
// the document's albums are read, in an order of its own (not the keys').
class LibraryAlbumHost : public ImageHost {
public:
    KRPhotoList *newLibraryAlbumPhotoList(KRLibraryStore *library) override {
        auto *db = dynamic_cast<ImageDB *>(library);
        auto *albums = db && db->document() ? dynamic_cast<ReadAlbums *>(db->document()->albumMgr()) : nullptr;
        if (!albums || !albums->read) return nullptr;
        return db->photosForKeys(order);
    }
    void thumbnailChanged(KRPhotoInfo *) override { ++changed; }
    std::vector<uint32_t> order;
    int changed = 0;
};

// The JPEG record at `place` is photo `key`'s: the builder's thumbnails are
// flat, their red the key times 37.
void expectJPEGRecordOf(SegmentCacheFile &jpeg, int32_t place, uint32_t key) {
    KRDataBlock small = jpeg.readSegment(place);
    ASSERT_TRUE(small) << "record " << place;
    KRDecodedJPEG decoded;
    ASSERT_TRUE(KRDecodeJPEG(small->data(), small->size(), 0, decoded)) << "record " << place;
    uint8_t argb[4];
    ASSERT_TRUE(KRImageGetPixelARGB(decoded.image, 4, 4, argb)) << "record " << place;
    EXPECT_NEAR(int(argb[1]), int(key * 37), 6) << "record " << place;
}

// Upgrades the library in d with the host's library album, known once the
// document's albums are read.
void upgradeWithLibraryAlbum(DBTempDir &d, LibraryAlbumHost &host, ScriptedAlerts &alerts) {
    InstalledHost installed(&host);
    DBSetAlbumManagerFactory([](DBDocument *, bool, bool, bool) { return std::make_unique<ReadAlbums>(); });
    struct NoAlbums {
        ~NoAlbums() { DBSetAlbumManagerFactory(nullptr); }
    } noAlbumsAfterwards;
    auto doc = makeRef<DBDocument>();
    ASSERT_TRUE(doc->setRoot(d.ns(), false)) << (alerts.shown.empty() ? "" : alerts.shown.front());
}

// The conversion lays the caches out in the library album's order (indexes
// 0, 1, 2 ... as the album goes, each record the photo's own thumbnail), and
// the older libraries' maps and 32-pixel segment file are gone afterwards.
TEST(UpgradeThumbnailCachesTest, FollowTheLibraryAlbumAndReplaceTheOlderFiles) {
    DBTempDir d;
    ScriptedAlerts alerts;
    const int n = 6;
    ASSERT_TRUE(oldlib::makeOldLibrary(d.path, 3, n, nullptr));
    ASSERT_TRUE(oldlib::writeLeftovers(d.path, oldlib::kLeftoverMaps));
    ASSERT_TRUE(d.has("Thumb32Segment.data"));
    LibraryAlbumHost host;
    host.order = {3, 1, 5, 2, 6, 4};
    ASSERT_NO_FATAL_FAILURE(upgradeWithLibraryAlbum(d, host, alerts));
    const std::string main = d.file("KestroMain.db");
    SegmentCacheFile jpeg(NSSTR(d.file("ThumbJPGSegment.data")), ThumbnailManager::kSegmentSizeJPEG, true);
    ASSERT_EQ(jpeg.open(true), 0);
    EXPECT_EQ(jpeg.segmentCount(), n);
    for (int i = 0; i < n; ++i) {
        const uint32_t key = host.order[size_t(i)];
        EXPECT_EQ(kr_test::queryFileTexts(main, "SELECT thumbCacheIndex FROM SqPhotoInfo WHERE primaryKey=" +
                                                    std::to_string(key)),
                  std::vector<std::string>{std::to_string(i)})
            << "photo " << key;
        ASSERT_NO_FATAL_FAILURE(expectJPEGRecordOf(jpeg, i, key));
    }
    EXPECT_EQ(host.changed, n);
    for (const char *name : {"Thumb32Segment.data", "Thumb32.map", "Thumb64.map", "ThumbJPG.map"})
        EXPECT_FALSE(d.has(name)) << name;
}

// A photo the library album leaves out gets no place in the new caches and
// keeps none of the old ones (that place now holds another photo's record).
TEST(UpgradeThumbnailCachesTest, PhotosLeftOutOfTheLibraryAlbumKeepNoOldPlace) {
    DBTempDir d;
    ScriptedAlerts alerts;
    ASSERT_TRUE(oldlib::makeOldLibrary(d.path, 3, 6, nullptr));
    LibraryAlbumHost host;
    host.order = {3, 1, 5, 2, 6};
    ASSERT_NO_FATAL_FAILURE(upgradeWithLibraryAlbum(d, host, alerts));
    const auto indexes = kr_test::queryFileTexts(d.file("KestroMain.db"),
                                                 "SELECT thumbCacheIndex FROM SqPhotoInfo ORDER BY primaryKey");
    EXPECT_EQ(indexes, (std::vector<std::string>{"1", "3", "0", "-1", "2", "4"}));
    // The records of all six were made ahead; the caches end after the five
    // laid out.
    const std::pair<const char *, int64_t> caches[] = {{"ThumbJPGSegment.data", ThumbnailManager::kSegmentSizeJPEG},
                                                       {"Thumb64Segment.data", ThumbnailManager::kSegmentSize64}};
    for (const auto &[name, segment] : caches)
        EXPECT_EQ(int64_t(std::filesystem::file_size(d.file(name))), SegmentCacheFile::kHeaderSize + 5 * segment) << name;
}

// Where the library album agrees with the order the records were made
// ahead in (here: one event, its photos by date, which is key order), every
// place holds its own photo's record.
TEST(UpgradeThumbnailCachesTest, RecordsMadeAheadHoldTheirPhotosWhereTheAlbumAgrees) {
    DBTempDir d;
    ScriptedAlerts alerts;
    const int n = 6;
    ASSERT_TRUE(oldlib::makeOldLibrary(d.path, 3, n, nullptr));
    LibraryAlbumHost host;
    host.order = {1, 2, 3, 4, 5, 6};
    ASSERT_NO_FATAL_FAILURE(upgradeWithLibraryAlbum(d, host, alerts));
    SegmentCacheFile jpeg(NSSTR(d.file("ThumbJPGSegment.data")), ThumbnailManager::kSegmentSizeJPEG, true);
    SegmentCacheFile square(NSSTR(d.file("Thumb64Segment.data")), ThumbnailManager::kSegmentSize64, false);
    ASSERT_EQ(jpeg.open(true), 0);
    ASSERT_EQ(square.open(true), 0);
    EXPECT_EQ(jpeg.segmentCount(), n);
    EXPECT_EQ(square.segmentCount(), n);
    int previousRed = -1;
    for (int i = 0; i < n; ++i) {
        const uint32_t key = uint32_t(i + 1);
        ASSERT_NO_FATAL_FAILURE(expectJPEGRecordOf(jpeg, i, key));
        // The squares are matched into another colour space: their red
        // still rises with the photos' own.
        KRDataBlock pixels = square.readSegment(i);
        ASSERT_TRUE(pixels && pixels->size() == size_t(ThumbnailManager::kSegmentSize64)) << i;
        const int red = pixels->data()[4 * (64 * 32 + 32) + 1];
        EXPECT_GT(red, previousRed) << "square " << i;
        previousRed = red;
    }
}

// A photo given a new thumbnail, as an edit gives it, gets its records in
// both caches made again from it, in its own place: the photo browser shows
// the new picture instead of the one the library had.
TEST(ThumbnailCachesTest, ANewThumbnailIsWrittenIntoBothCaches) {
    DBTempDir d;
    ScriptedAlerts alerts;
    ASSERT_TRUE(oldlib::makeOldLibrary(d.path, 3, 6, nullptr));
    LibraryAlbumHost host;
    host.order = {1, 2, 3, 4, 5, 6};
    ASSERT_NO_FATAL_FAILURE(upgradeWithLibraryAlbum(d, host, alerts));
    const std::string picture = d.file("new thumbnail.jpg");
    ASSERT_TRUE(oldlib::writeSolidJPEG(picture, 48, 36, 250, 20, 20));
    KRInstallImageServices();
    struct Neutral {
        ~Neutral() { KRImageServices::setShared(nullptr); }
    } neutralAfterwards;
    int32_t place = -1;
    {
        TestStore db;
        ASSERT_TRUE(db->setRoot(d.ns()));
        db->beginWriteTransaction();
        KRPhotoInfo *photo = db->photoForKey(2);
        ASSERT_TRUE(photo);
        // Where the new file goes, the old one is taken away first (a copy
        // never overwrites).
        Ref<NSString> old = photo->thumbnailPath(kKRPathResolveWithUI, true);
        ASSERT_TRUE(old);
        ASSERT_TRUE(std::filesystem::remove(old->UTF8String()));
        photo->setThumbnailFromFile(NSSTR(picture), true);
        place = photo->thumbCacheIndex();
        db->endTransaction();
    }
    ASSERT_GE(place, 0);
    SegmentCacheFile jpeg(NSSTR(d.file("ThumbJPGSegment.data")), ThumbnailManager::kSegmentSizeJPEG, true);
    SegmentCacheFile square(NSSTR(d.file("Thumb64Segment.data")), ThumbnailManager::kSegmentSize64, false);
    ASSERT_EQ(jpeg.open(true), 0);
    ASSERT_EQ(square.open(true), 0);
    KRDataBlock small = jpeg.readSegment(place);
    ASSERT_TRUE(small);
    KRDecodedJPEG decoded;
    ASSERT_TRUE(KRDecodeJPEG(small->data(), small->size(), 0, decoded));
    uint8_t argb[4];
    ASSERT_TRUE(KRImageGetPixelARGB(decoded.image, 4, 4, argb));
    EXPECT_GT(int(argb[1]), 200) << "the new picture's red, where photo 2's own was " << 2 * 37;
    KRDataBlock pixels = square.readSegment(place);
    ASSERT_TRUE(pixels && pixels->size() == size_t(ThumbnailManager::kSegmentSize64));
    EXPECT_GT(int(pixels->data()[4 * (64 * 32 + 32) + 1]), 200) << "the square's red";
}

// A library of several hundred photos: each photo of the library album takes
// its place in the album's order however far the rebuild had got when it
// was given its index; one left out, past the first few hundred, takes none.
TEST(UpgradeThumbnailCachesTest, EveryPhotoOfALargerLibraryTakesItsPlaceInTheAlbum) {
    DBTempDir d;
    ScriptedAlerts alerts;
    const uint32_t n = 700, leftOut = 300;
    ASSERT_TRUE(oldlib::makeOldLibrary(d.path, 3, int(n), nullptr));
    LibraryAlbumHost host;
    for (uint32_t key = n; key >= 1; --key)
        if (key != leftOut) host.order.push_back(key);
    ASSERT_NO_FATAL_FAILURE(upgradeWithLibraryAlbum(d, host, alerts));
    // Keys n, n - 1, ... take 0, 1, ...; those below the left-out one one
    // place less than their distance from n.
    std::vector<std::string> expected;
    for (uint32_t key = 1; key <= n; ++key)
        expected.push_back(key == leftOut ? "-1" : std::to_string(key > leftOut ? n - key : n - key - 1));
    EXPECT_EQ(kr_test::queryFileTexts(d.file("KestroMain.db"),
                                      "SELECT thumbCacheIndex FROM SqPhotoInfo ORDER BY primaryKey"),
              expected);
    EXPECT_EQ(host.changed, int(n) - 1);
}

}  // namespace

namespace {

// Until the albums are read the photos' rows go in with the places the
// caches take in a library album made afresh: the events by date, each
// event's photos by date. Here photo k (1-based) is in event (k - 1) % 3,
// the events a day apart and the photos' dates rising with their keys, so
// key order and the album's order differ: photo k takes place
// ((k - 1) % 3) * 6 + (k - 1) / 3.
TEST(UpgradeThumbnailCachesTest, RowsGoInWithThePlacesOfAFreshLibraryAlbum) {
    DBTempDir d;
    ScriptedAlerts alerts;
    const int n = 18;
    oldlib::OldLibrary lib = oldlib::sampleLibrary(n);
    ASSERT_EQ(lib.events.size(), 3u);
    for (oldlib::Event &event : lib.events) event.photoKeys.clear();
    for (oldlib::Photo &photo : lib.photos) {
        oldlib::Event &event = lib.events[(photo.key - 1) % 3];
        photo.eventKey = event.key;
        event.photoKeys.push_back(photo.key);
    }
    ASSERT_TRUE(oldlib::writeImages(d.path, lib));
    ASSERT_TRUE(oldlib::writeGeneration3(d.path, lib));
    TestStore db;
    ASSERT_TRUE(db->setRoot(d.ns()));
    std::vector<std::string> expected;
    for (int k = 1; k <= n; ++k) expected.push_back(std::to_string(((k - 1) % 3) * 6 + (k - 1) / 3));
    EXPECT_EQ(kr_test::queryFileTexts(d.file("upgrade temp/KestroMain.db"),
                                      "SELECT thumbCacheIndex FROM SqPhotoInfo ORDER BY primaryKey"),
              expected);
}

}  // namespace
