#include "Album/Album.h"
#include "Export/ExportHost.h"
#include "Export/ExportDiskSpace.h"
#include "Export/FileExportPlugin.h"
#include "ExportTestSupport.h"
#include "model/KRAlbumList.h"
#include "model/KRRoll.h"
#include "model/KRSelectionList.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSDocument.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "Utils/FilePath.h"
#include "Utils/PhotoDate.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace export_test;

namespace {

constexpr uint32_t kJPEGFormat = 0x4A504547;  // 'JPEG'

TEST(ExportQualityTest, CodesZeroToThreeAndAnyOtherCode) {
    struct Case {
        int32_t code;
        float quality;
    } cases[] = {{0, 0.25f}, {1, 0.5f}, {2, 0.75f}, {3, 1.0f}, {7, 0.5f}, {-1, 0.5f}, {4, 0.5f}};
    for (const Case &c : cases) EXPECT_EQ(ExportQualityForCode(c.code), c.quality) << c.code;
}

class ExportHostTest : public PhotoLibraryTest {
protected:
    void SetUp() override {
        PhotoLibraryTest::SetUp();
        mHost.store = mStore.get();
        ExportMgrSetDocumentHost(&mHost);
    }
    void TearDown() override {
        ExportMgrSetDocumentHost(nullptr);
        PhotoLibraryTest::TearDown();
    }
    FakeDocumentHost mHost;
};

TEST_F(ExportHostTest, QualityCodeSevenWritesAtHalfAndABadIndexKeepsTheLastSize) {
    makePicture("Originals/a.jpg", 2000, 1202);
    mHost.photos.push_back(addPhoto(1, "Originals/a.jpg", kJPEGFormat));
    ExportMgr host;
    Ref<NSDocument> document = makeRef<NSDocument>();
    host.setDocument(document.get());
    EXPECT_EQ(host.db(), mStore.get());
    host.updateDocumentSelection();
    EXPECT_EQ(host.sessionID(), 2u);
    ASSERT_EQ(host.imageCount(), 1u);
    EXPECT_EQ(host.albumCount(), 0u);

    ExportImageSettings settings{kJPEGFormat, 7, 0, 1000, 0, 0};
    const std::string out = path("out.jpg");
    EXPECT_TRUE(host.exportImageAtIndex(0, NSSTR(out), settings));
    EXPECT_EQ(identify(out), "1000 600 50 JPEG");
    EXPECT_EQ(host.lastExportedImageSize().width, 1000);

    EXPECT_FALSE(host.exportImageAtIndex(1, NSSTR(path("none.jpg")), settings));
    EXPECT_EQ(host.lastExportedImageSize().width, 1000);
    EXPECT_EQ(host.lastExportedImageSize().height, 600);
    struct stat st;
    EXPECT_NE(stat(path("none.jpg").c_str(), &st), 0);
}

// The answers about an export photo, and those past the end of the list.
TEST_F(ExportHostTest, PerPhotoAnswersAndTheBadIndexValues) {
    makePicture("Originals/tall.jpg", 300, 400);
    KRPhotoInfo *photo =
        addPhoto(1, "Originals/tall.jpg", kJPEGFormat, "Harbour", {"boats", "gulls"}, 1000, 1000, "At noon");
    setPicture(photo, kKRImageCurrent, "Originals/tall.jpg", kJPEGFormat, 300, 400);
    mHost.photos = {photo};
    ExportMgr host;
    Ref<NSDocument> document = makeRef<NSDocument>();
    host.setDocument(document.get());
    host.updateDocumentSelection();

    EXPECT_EQ(host.imageSizeAtIndex(0).width, 300);
    EXPECT_EQ(host.imageSizeAtIndex(0).height, 400);
    EXPECT_TRUE(host.imageIsPortraitAtIndex(0));
    EXPECT_FLOAT_EQ(host.imageAspectRatioAtIndex(0), 0.75f);
    EXPECT_TRUE(host.imageTitleAtIndex(0)->isEqualToString("Harbour"_ns));
    EXPECT_TRUE(host.imageCommentsAtIndex(0)->isEqualToString("At noon"_ns));
    Ref<NSArray> keywords = host.imageKeywordsAtIndex(0);
    ASSERT_TRUE(keywords);
    std::vector<std::string> texts;
    for (NSUInteger i = 0; i < keywords->count(); ++i)
        if (Ref<NSString> text = kr_cast<NSString>(keywords->objectAtIndex(i))) texts.push_back(text->UTF8String());
    EXPECT_EQ(texts, (std::vector<std::string>{"boats", "gulls"}));
    EXPECT_EQ(std::string(host.imagePathAtIndex(0)->UTF8String()), path("Originals/tall.jpg"));
    EXPECT_TRUE(host.imageFileNameAtIndex(0)->isEqualToString("tall.jpg"_ns));
    EXPECT_FALSE(host.originalIsMovieAtIndex(0));
    EXPECT_EQ(host.imageTiffPropertiesAtIndex(0), nullptr);
    EXPECT_EQ(host.imageExifPropertiesAtIndex(0), nullptr);

    EXPECT_EQ(host.imageSizeAtIndex(1).width, 0);
    EXPECT_FALSE(host.imageIsPortraitAtIndex(1));
    EXPECT_EQ(host.imageAspectRatioAtIndex(1), 1.0f);
    EXPECT_EQ(host.imageTitleAtIndex(1), nullptr);
    EXPECT_TRUE(host.imageCommentsAtIndex(1)->isEqualToString(""_ns));
    EXPECT_EQ(host.imageKeywordsAtIndex(1), nullptr);
    EXPECT_EQ(host.imagePathAtIndex(1), nullptr);
    EXPECT_EQ(host.imageFileNameAtIndex(1), nullptr);
    EXPECT_EQ(host.imageRatingAtIndex(1), 0);
    EXPECT_EQ(host.imageRotationAtIndex(1), 0);
    EXPECT_FALSE(host.imageIsEditedAtIndex(1));

    // Marking the photos exported writes nothing: the database as sqlite3
    // dumps it is the same, no file is moved or removed, no transaction stays.
    const std::string dump = "sqlite3 " + shellQuoted(path(SqDBMainFileName())) + " .dump && sqlite3 " +
                             shellQuoted(path(SqDBAuxFileName())) + " .dump";
    const std::string before = run(dump);
    ASSERT_NE(before, "");
    host.markFilesExported();
    EXPECT_FALSE(mStore->isInTransaction());
    EXPECT_EQ(run(dump), before);
    EXPECT_TRUE(mStore->files().moves.empty());
    EXPECT_TRUE(mStore->files().removed.empty());
}

// Formats, the source and thumbnail files and the date of an export photo.
TEST_F(ExportHostTest, FormatsSourceThumbnailAndDateOfAPhoto) {
    constexpr uint32_t kTIFFFormat = 0x54494646;  // 'TIFF'
    makePicture("Modified/a.jpg", 40, 30);
    makePicture("Originals/a.tif", 40, 30);
    makePicture("Data/a.jpg", 8, 6);
    // A photo of an event: the model answers formats and folders only for such photos.
    mStore->beginWriteTransaction();
    auto *roll = new KRRoll();  // holds itself once
    roll->setKey(7);
    roll->setDatabase(mStore.get());
    roll->setName("Beach"_ns);
    mStore->addRollToDB(roll);
    mStore->endTransaction();
    KRPhotoInfo *photo = addPhoto(1, "Modified/a.jpg", kJPEGFormat, "", {}, 1000, 1000, "", 7);
    setPicture(photo, kKRImageSource, "Originals/a.tif", kTIFFFormat, 40, 30);
    mStore->beginWriteTransaction();
    photo->setPhotoDate(PhotoDateFromYearMonthDay(2007, 6, 30) + PhotoDateTimeOfDay(14, 5, 9), false);
    KRPhotoInfo::flushPendingChanges(photo, false);
    mStore->endTransaction();
    mHost.photos = {photo};
    ExportMgr host;
    Ref<NSDocument> document = makeRef<NSDocument>();
    host.setDocument(document.get());
    host.updateDocumentSelection();

    EXPECT_EQ(host.imageFormatAtIndex(0), kJPEGFormat);
    EXPECT_EQ(host.originalImageFormatAtIndex(0), kTIFFFormat);
    EXPECT_FALSE(host.originalIsRawAtIndex(0));
    EXPECT_EQ(std::string(host.sourcePathAtIndex(0)->UTF8String()), path("Originals/a.tif"));
    // Without a thumbnail file: a new path that names no file yet.
    Ref<NSString> thumbnail = host.thumbnailPathAtIndex(0);
    ASSERT_TRUE(thumbnail);
    struct stat st;
    EXPECT_NE(stat(thumbnail->UTF8String().c_str(), &st), 0);
    setPicture(photo, kKRImageThumbnail, "Data/a.jpg", kJPEGFormat, 8, 6);
    EXPECT_EQ(std::string(host.thumbnailPathAtIndex(0)->UTF8String()), path("Data/a.jpg"));
    Ref<NSCalendarDate> date = host.imageDateAtIndex(0);
    ASSERT_TRUE(date);
    EXPECT_EQ(date->yearOfCommonEra(), 2007);
    EXPECT_EQ(date->monthOfYear(), 6);
    EXPECT_EQ(date->dayOfMonth(), 30);
    EXPECT_EQ(date->hourOfDay(), 14);
    EXPECT_EQ(date->minuteOfHour(), 5);

    EXPECT_EQ(host.imageFormatAtIndex(1), 0x3F3F3F3Fu);  // '????'
    EXPECT_EQ(host.originalImageFormatAtIndex(1), 0x3F3F3F3Fu);
    EXPECT_FALSE(host.originalIsRawAtIndex(1));
    EXPECT_EQ(host.sourcePathAtIndex(1), nullptr);
    EXPECT_EQ(host.thumbnailPathAtIndex(1), nullptr);
    EXPECT_EQ(host.imageDateAtIndex(1), nullptr);
    EXPECT_TRUE(host.getExtensionForImageFormat(kJPEGFormat)->isEqualToString("jpg"_ns));
    EXPECT_EQ(host.getImageFormatForExtension("tif"_ns), kTIFFFormat);
    mStore->beginWriteTransaction();
    mStore->removeRollFromDB(roll);
    mStore->endTransaction();
    roll->release();
}

// The date-and-time format follows the system's short date format, read
// again only when that changes.
TEST_F(ExportHostTest, TheDateTimeFormatFollowsTheShortDateFormat) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject("%m/%d/%y"_ns, "NSShortDateFormatString"_ns);
    defaults->setObject("%H:%M"_ns, "NSTimeFormatString"_ns);
    ExportMgr host;
    host.updateDocumentSelection();
    EXPECT_TRUE(host.originalDateFormatString()->isEqualToString("%m/%d/%y"_ns));
    EXPECT_TRUE(host.dateTimeFormat()->isEqualToString("%m/%d/%Y %H:%M"_ns));
    defaults->setObject("%I:%M %p"_ns, "NSTimeFormatString"_ns);
    host.updateDocumentSelection();
    EXPECT_TRUE(host.dateTimeFormat()->isEqualToString("%m/%d/%Y %H:%M"_ns));
    defaults->setObject("%y-%m-%d"_ns, "NSShortDateFormatString"_ns);
    host.updateDocumentSelection();
    EXPECT_TRUE(host.dateTimeFormat()->isEqualToString("%Y-%m-%d %I:%M %p"_ns));
    EXPECT_EQ(host.sessionID(), 4u);
}

// A plug-in's thumbnailer, held as an untyped pointer, makes a small copy.
TEST_F(ExportHostTest, APluginsThumbnailerMakesACopyWithItsSettings) {
    makePicture("big.jpg", 400, 300);
    void *thumbnailer = ExportMgr::createThumbnailer();
    ASSERT_NE(thumbnailer, nullptr);
    EXPECT_EQ(ExportMgr::retainThumbnailer(thumbnailer), thumbnailer);
    ExportMgr::releaseThumbnailer(thumbnailer);
    ExportMgr::setThumbnailer(thumbnailer, 0, 100, 100);
    EXPECT_EQ(ExportMgr::thumbnailerMaxBounds(thumbnailer).width, 100);
    ExportMgr::setThumbnailerRotation(thumbnailer, 90);
    EXPECT_EQ(ExportMgr::thumbnailerRotation(thumbnailer), 90);
    ExportMgr::setThumbnailerRotation(thumbnailer, 0);
    ExportMgr::setThumbnailerQuality(thumbnailer, 2);
    EXPECT_EQ(ExportMgr::thumbnailerQuality(thumbnailer), 2);
    ExportMgr::setThumbnailerOutputFormat(thumbnailer, kJPEGFormat);
    EXPECT_EQ(ExportMgr::thumbnailerOutputFormat(thumbnailer), kJPEGFormat);
    ExportMgr::setThumbnailerOutputExtension(thumbnailer, "jpg"_ns);
    EXPECT_TRUE(ExportMgr::thumbnailerOutputExtension(thumbnailer)->isEqualToString("jpg"_ns));
    EXPECT_TRUE(ExportMgr::thumbnailer(thumbnailer, NSSTR(path("big.jpg")), NSSTR(path("small.jpg"))));
    EXPECT_EQ(identify(path("small.jpg")).substr(0, 7), "100 75 ");
    EXPECT_EQ(ExportMgr::lastImageSize(thumbnailer).width, 400);
    EXPECT_EQ(ExportMgr::lastThumbnailSize(thumbnailer).width, 100);
    EXPECT_EQ(ExportMgr::lastThumbnailSize(thumbnailer).height, 75);
    EXPECT_EQ(ExportMgr::autoreleaseThumbnailer(thumbnailer), thumbnailer);
    ExportMgr::releaseThumbnailer(thumbnailer);
}

// A plug-in's decoded picture: red on top of the gradient, turned a
// quarter counter-clockwise red is on the left.
TEST_F(ExportHostTest, UncompressImageDecodesTurnsAndRefuses) {
    const std::string file = makePicture("g.jpg", 40, 30);
    auto red = [](CGContextRef c, size_t x, size_t y) {
        const uint8_t *p = static_cast<const uint8_t *>(CGBitmapContextGetData(c)) +
                           y * CGBitmapContextGetBytesPerRow(c) + x * 4;
        return int(p[1]) - int(p[3]);  // red minus blue (A, R, G, B)
    };
    Ref<NSData> profile;
    CGContextRef upright = ExportMgr::uncompressImage(NSSTR(file), CGSizeZero, 32, 0, &profile);
    ASSERT_NE(upright, nullptr);
    EXPECT_EQ(CGBitmapContextGetWidth(upright), 40u);
    EXPECT_EQ(CGBitmapContextGetHeight(upright), 30u);
    EXPECT_GT(red(upright, 20, 0), 150);
    EXPECT_LT(red(upright, 20, 29), -150);
    CGContextRelease(upright);
    CGContextRef turned = ExportMgr::uncompressImage(NSSTR(file), CGSizeZero, 32, 90, nullptr);
    ASSERT_NE(turned, nullptr);
    EXPECT_EQ(CGBitmapContextGetWidth(turned), 30u);
    EXPECT_EQ(CGBitmapContextGetHeight(turned), 40u);
    EXPECT_GT(red(turned, 0, 20), 150);
    EXPECT_LT(red(turned, 29, 20), -150);
    CGContextRelease(turned);
    CGContextRef scaled = ExportMgr::uncompressImage(NSSTR(file), CGSizeMake(8, 6), 32, 0, nullptr);
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(CGBitmapContextGetWidth(scaled), 8u);
    CGContextRelease(scaled);
    EXPECT_EQ(ExportMgr::uncompressImage(NSSTR(file), CGSizeZero, 16, 0, nullptr), nullptr);
    EXPECT_EQ(ExportMgr::uncompressImage(NSSTR(path("none.jpg")), CGSizeZero, 32, 0, nullptr), nullptr);
    for (CGSize bad : {CGSizeMake(NAN, 10), CGSizeMake(1e30, 10), CGSizeMake(60000, 60000), CGSizeMake(2147483648.0, 1)})
        EXPECT_EQ(ExportMgr::uncompressImage(NSSTR(file), bad, 32, 0, nullptr), nullptr);
}

// The file helpers answer as the library's path helpers do: file names
// without ":" and with ":" for "/"; files counted, a folder's own entries
// only when descending.
TEST_F(ExportHostTest, FileHelpersAnswerAsThePathHelpers) {
    run("mkdir -p " + shellQuoted(path("out")) + " && touch " + shellQuoted(path("out/a.jpg")) + " " +
        shellQuoted(path("out/c.txt")));
    EXPECT_TRUE(ExportMgr::doesDirectoryExist(NSSTR(path("out"))));
    EXPECT_TRUE(ExportMgr::doesFileExist(NSSTR(path("out/a.jpg"))));
    EXPECT_FALSE(ExportMgr::doesFileExist(NSSTR(path("out/b.jpg"))));
    // A taken name gets the trailing count "_2" before its extension; a free one is kept.
    EXPECT_EQ(std::string(ExportMgr::makeUniquePath(NSSTR(path("out/a.jpg")))->UTF8String()), path("out/a_2.jpg"));
    EXPECT_EQ(std::string(ExportMgr::makeUniquePath(NSSTR(path("out/b.jpg")))->UTF8String()), path("out/b.jpg"));
    EXPECT_EQ(std::string(ExportMgr::validFilename("a/b:c"_ns)->UTF8String()), "a:bc");
    struct Count {
        std::string path;
        bool descend;
        uint32_t files;
    } counts[] = {{path("out"), true, 2}, {path("out"), false, 1}, {path("out/a.jpg"), true, 1}, {path("none"), true, 0}};
    for (const Count &c : counts)
        EXPECT_EQ(ExportMgr::countFiles(NSSTR(c.path), c.descend), c.files) << c.path << " " << c.descend;
    EXPECT_TRUE(ExportMgr::createDir(NSSTR(path("out/sub"))));
    EXPECT_TRUE(ExportMgr::doesDirectoryExist(NSSTR(path("out/sub"))));
    // File records name the file they were made for.
    FSSpec spec{};
    ASSERT_TRUE(ExportMgr::makeFSSpec(NSSTR(path("out/a.jpg")), &spec));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(spec.name + 1), spec.name[0]), "a.jpg");
    EXPECT_EQ(std::string(ExportMgr::pathForFSSpec(spec)->UTF8String()), path("out/a.jpg"));
    FSRef ref;
    ASSERT_TRUE(ExportMgr::getFSRef(&ref, NSSTR(path("out/sub")), true));
    EXPECT_EQ(std::string(ExportMgr::pathForFSRef(ref)->UTF8String()), path("out/sub"));
    EXPECT_FALSE(ExportMgr::getFSRef(&ref, NSSTR(path("out/none")), false));
}

// A plain album is named by its own name; a photo outside it has no position.
TEST_F(ExportHostTest, SelectedAlbumAnswersAndThoseOfABadAlbumIndex) {
    makePicture("Originals/a.jpg", 40, 30);
    mHost.photos = {addPhoto(1, "Originals/a.jpg", kJPEGFormat)};
    auto album = makeRef<Album>();
    album->setName("Trip"_ns);
    album->setComments("Summer"_ns);
    mHost.albums = {album};
    ExportMgr host;
    Ref<NSDocument> document = makeRef<NSDocument>();
    host.setDocument(document.get());
    host.updateDocumentSelection();
    ASSERT_EQ(host.albumCount(), 1u);
    EXPECT_TRUE(host.albumNameAtIndex(0)->isEqualToString("Trip"_ns));
    EXPECT_TRUE(host.albumCommentsAtIndex(0)->isEqualToString("Summer"_ns));
    EXPECT_EQ(host.positionOfImageAtIndex(0, 0), kExportNoPosition);
    ASSERT_TRUE(host.albumsOfImageAtIndex(0));
    EXPECT_EQ(host.albumsOfImageAtIndex(0)->count(), 0u);
    EXPECT_EQ(host.albumsOfImageAtIndex(1), nullptr);

    EXPECT_EQ(host.albumNameAtIndex(1), nullptr);
    EXPECT_EQ(host.albumCommentsAtIndex(1), nullptr);
    EXPECT_EQ(host.albumMusicPathAtIndex(1), nullptr);
    EXPECT_EQ(host.imageCountAtAlbumIndex(1), 0u);
    EXPECT_EQ(host.positionOfImageAtIndex(0, 1), kExportNoPosition);
}

// The events' library: two events, the second with its generated name.
class EventLibrary : public KRLibraryStore {
public:
    KRRoll *beach = new KRRoll(), *untitled = new KRRoll();  // a new event holds itself once
    EventLibrary() { beach->setName("Beach"_ns); }
    ~EventLibrary() override {
        beach->release();
        untitled->release();
    }
    KRRoll *rollForKey(uint32_t key) override { return key == 7 ? beach : key == 8 ? untitled : nullptr; }
};

// The Events album, whose events live in the library above.
class EventsAlbum : public Album {
public:
    KRLibraryStore *events = nullptr;
    KRLibraryStore *db() const override { return events; }
};

// The Events album takes the name of the one event of every export photo.
TEST_F(ExportHostTest, TheEventsAlbumIsNamedAfterTheOneEventOfTheExportPhotos) {
    makePicture("Originals/a.jpg", 40, 30);
    EventLibrary library;
    ASSERT_TRUE(library.untitled->hasDefaultName());
    auto album = makeRef<EventsAlbum>();
    album->events = &library;
    album->setName("Events"_ns);
    album->setKey(kEventsAlbumKey);
    mHost.albums = {album};
    struct Case {
        uint32_t first, second;
        const char *name;
    } cases[] = {{7, 7, "Beach"}, {7, 8, "Events"}, {8, 8, "Untitled Event"}, {7, 0, "Beach"}, {0, 0, "Events"}};
    ExportMgr host;
    Ref<NSDocument> document = makeRef<NSDocument>();
    host.setDocument(document.get());
    uint32_t key = 1;
    for (const Case &c : cases) {
        mHost.photos = {addPhoto(key, "Originals/a.jpg", kJPEGFormat, "", {}, 1000, 1000, "", c.first),
                        addPhoto(key + 1, "Originals/a.jpg", kJPEGFormat, "", {}, 1000, 1000, "", c.second)};
        key += 2;
        host.updateDocumentSelection();
        EXPECT_EQ(std::string(host.albumNameAtIndex(0)->UTF8String()), c.name) << c.first << " " << c.second;
    }
}

// Recorded sizes of 2^60 bytes per photo are more than any volume holds; an
// existing destination file is measured by its folder and kept.
TEST_F(ExportHostTest, TheDiskSpaceCheckAddsTheRecordedSizesAndKeepsAnExistingFile) {
    makePicture("Originals/a.jpg", 40, 30);
    for (uint32_t key : {1u, 2u}) mHost.photos.push_back(addPhoto(key, "Originals/a.jpg", kJPEGFormat));
    auto record = [&](uint64_t size) {
        mStore->beginWriteTransaction();
        for (KRPhotoInfo *photo : mHost.photos) photo->setImageFileSize(kKRImageCurrent, size);
        mStore->endTransaction();
    };
    ExportMgr host;
    Ref<NSDocument> document = makeRef<NSDocument>();
    host.setDocument(document.get());
    host.updateDocumentSelection();
    record(uint64_t(1) << 60);
    EXPECT_EQ(host.imageFileSizeAtIndex(0), uint64_t(1) << 60);
    EXPECT_EQ(host.imageFileSizeAtIndex(2), 0u);
    EXPECT_EQ(ExportNeededBytes(host), uint64_t(1) << 61);

    const std::string existing = path("kept.jpg");
    std::ofstream(existing) << "old photo";
    struct Case {
        std::string destination;
        uint64_t need;
        bool fits;
    } cases[] = {
        {mRoot, uint64_t(1) << 61, false},
        {existing, uint64_t(1) << 61, false},   // measured on its folder
        {existing, 1000, true},
        {path("new-folder"), 1000, true},       // not there yet: its parent
        {path("none/deeper/x"), uint64_t(1) << 61, true},  // no volume to read: passes
        {mRoot, 0, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExportFilesWillFitOnDisk(NSSTR(c.destination), c.need), c.fits) << c.destination << " " << c.need;
    EXPECT_EQ(run("cat " + shellQuoted(existing)), "old photo");

    record(UINT64_MAX - 1);
    EXPECT_EQ(ExportNeededBytes(host), UINT64_MAX);  // held, not wrapped
}

// The built-in file export, as the build writes its bundle: found in the
// program's plug-ins, named from its string table, one file per photo named
// after its title (else its file), two equal titles kept apart.
TEST_F(ExportHostTest, TheBuiltInFileExportWritesOneFilePerPhotoNamedAfterItsTitle) {
    setenv("XDG_DATA_HOME", path("data").c_str(), 1);
    makePicture("Originals/a.jpg", 400, 300);
    makePicture("Originals/b.jpg", 300, 400);
    mHost.photos = {addPhoto(1, "Originals/a.jpg", kJPEGFormat, "Harbour"),
                    addPhoto(2, "Originals/b.jpg", kJPEGFormat),
                    addPhoto(3, "Originals/a.jpg", kJPEGFormat, "Harbour")};
    Ref<NSDocument> document = makeRef<NSDocument>();
    ExportMgr *host = ExportMgr::exportMgr();
    host->setDocument(document.get());
    host->updateDocumentSelection();
    host->scanForExporters();
    ExportMgrRec *rec = nullptr;
    for (size_t i = 0; i < host->count(); ++i)
        if (host->recAtIndex(i)->bundleInfo().identifier->isEqualToString("com.kestro.exporter.file"_ns))
            rec = host->recAtIndex(i);
    ASSERT_NE(rec, nullptr);
    auto *plugin = dynamic_cast<FileExportPlugin *>(rec->exportPlugin());
    ASSERT_NE(plugin, nullptr);
    EXPECT_TRUE(plugin->name()->isEqualToString("File Export"_ns));
    EXPECT_EQ(plugin->requiredFileType()->length(), 0u);

    run("mkdir -p " + shellQuoted(path("out")));
    plugin->performExport(NSSTR(path("out")));
    EXPECT_EQ(identify(path("out/Harbour.jpg")), "400 300 75 JPEG");
    EXPECT_EQ(identify(path("out/b.jpg")), "300 400 75 JPEG");
    EXPECT_EQ(identify(path("out/Harbour_2.jpg")), "400 300 75 JPEG");  // the second title's trailing count
    EXPECT_EQ(run("LC_ALL=C ls " + shellQuoted(path("out"))), "Harbour.jpg\nHarbour_2.jpg\nb.jpg\n");
    plugin->lockProgress();
    EXPECT_EQ(plugin->progress()->position, 3u);
    EXPECT_EQ(plugin->progress()->maximum, 3u);
    EXPECT_TRUE(plugin->progress()->ended);
    plugin->unlockProgress();
    EXPECT_EQ(plugin->failure(), nullptr);
    host->releasePlugins();
    host->setDocument(nullptr);
    host->updateDocumentSelection();
    unsetenv("XDG_DATA_HOME");
}

// The file export into a folder that is not there, onto a file, and into a
// folder where the second photo cannot be written (its file is no picture):
// the export ends at the first photo not written, its progress counts the
// files written and the reason is its progress text.
TEST_F(ExportHostTest, TheFileExportEndsAtTheFirstPhotoNotWrittenAndSaysWhy) {
    makePicture("Originals/a.jpg", 40, 30);
    std::ofstream(path("Originals/bad.jpg")) << "no picture";
    mHost.photos = {addPhoto(1, "Originals/a.jpg", kJPEGFormat, "Harbour"),
                    addPhoto(2, "Originals/bad.jpg", kJPEGFormat),
                    addPhoto(3, "Originals/a.jpg", kJPEGFormat, "Quay")};
    Ref<NSDocument> document = makeRef<NSDocument>();
    ExportMgr *host = ExportMgr::exportMgr();
    host->setDocument(document.get());
    host->updateDocumentSelection();
    FileExportPlugin plugin(host, NSSTR(KR_SOURCE_DIR "/resources/PlugIns/FileExport.KestroExporter"));
    run("mkdir -p " + shellQuoted(path("out")));
    std::ofstream(path("file.jpg")) << "a file";
    struct Case {
        std::string destination;
        uint32_t written;
        std::string failure;
    } cases[] = {
        {path("missing"), 0, "The folder “" + path("missing") + "” does not exist."},
        {path("file.jpg"), 0, "The folder “" + path("file.jpg") + "” does not exist."},
        {path("out"), 1, "The photo “bad.jpg” could not be written into the folder “" + path("out") + "”."},
    };
    for (const Case &c : cases) {
        plugin.performExport(NSSTR(c.destination));
        plugin.lockProgress();
        const ExportProgressState state = *plugin.progress();
        plugin.unlockProgress();
        EXPECT_EQ(state.position, c.written) << c.destination;
        EXPECT_EQ(state.maximum, 3u);
        EXPECT_TRUE(state.ended);
        ASSERT_TRUE(plugin.failure()) << c.destination;
        EXPECT_EQ(std::string(plugin.failure()->UTF8String()), c.failure);
        ASSERT_TRUE(state.message);
        EXPECT_EQ(std::string(state.message->UTF8String()), c.failure);
    }
    struct stat st;
    EXPECT_NE(stat(path("missing").c_str(), &st), 0);
    EXPECT_EQ(run("cat " + shellQuoted(path("file.jpg"))), "a file");
    EXPECT_EQ(run("ls " + shellQuoted(path("out"))), "Harbour.jpg\n");
    host->setDocument(nullptr);
    host->updateDocumentSelection();
}

// -- Plug-in folders

class TestExporter : public ExportPluginProtocol {
public:
    bool handlesMovieFiles() override { return false; }
    NSView *settingsView() override { return nullptr; }
    NSView *firstView() override { return nullptr; }
    Ref<NSString> name() override { return "Test"_ns; }
    Ref<NSString> requiredFileType() override { return ""_ns; }
    bool wantsDestinationPrompt() override { return true; }
    Ref<NSString> getDestinationPath() override { return nullptr; }
    Ref<NSString> defaultDirectory() override { return nullptr; }
    Ref<NSString> defaultFileName() override { return nullptr; }
    bool treatSingleSelectionDifferently() override { return false; }
    bool validateUserCreatedPath(const Ref<NSString> &) override { return false; }
    void startExport(const Ref<NSString> &) override {}
    void performExport(const Ref<NSString> &) override {}
    void cancelExport() override {}
    ExportProgressState *progress() override { return &mProgress; }
    void lockProgress() override {}
    void unlockProgress() override {}
    ExportProgressState mProgress;
};

class ExportPluginFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        mRoot = fixtures::makeTempFolder("krplugins");
        ASSERT_FALSE(mRoot.empty());
        setenv("HOME", mRoot.c_str(), 1);
        setenv("XDG_DATA_HOME", (mRoot + "/data").c_str(), 1);
        run("mkdir -p " + shellQuoted(mRoot + "/resources"));
        NSBundle::setMainResourcesPath(NSSTR(mRoot + "/resources"));  // no built-in plug-ins
        ExportPluginRegisterClass("TestExporter", [](ExportImageProtocol *, const Ref<NSString> &) {
            return std::make_unique<TestExporter>();
        });
    }
    void TearDown() override {
        unsetenv("XDG_DATA_HOME");
        NSBundle::setMainResourcesPath(nullptr);
        fixtures::removeTree(mRoot);
    }
    // A bundle in the user's plug-in folder; the Info.plist as given (empty: none).
    void addBundle(const std::string &name, const std::string &plist) {
        const std::string contents = mRoot + "/data/Kestro/Plugins/" + name + "/Contents";
        run("mkdir -p " + shellQuoted(contents));
        if (!plist.empty()) std::ofstream(contents + "/Info.plist") << plist;
    }
    static std::string info(const std::string &identifier, const std::string &cls) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>CFBundleIdentifier</key><string>" + identifier + "</string>"
               "<key>NSPrincipalClass</key><string>" + cls + "</string>"
               "<key>NSMainNibFile</key><string>Main</string></dict></plist>\n";
    }
    std::string mRoot;
};

TEST_F(ExportPluginFolderTest, TheUserFolderComesFirstThenTheLocalFolder) {
    std::vector<std::string> folders = ExportPluginFolders();
    ASSERT_GE(folders.size(), 2u);
    EXPECT_EQ(folders[0], mRoot + "/data/Kestro/Plugins");
    EXPECT_EQ(folders[1], "/usr/local/lib/Kestro/Plugins");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(ExportPluginFolders()[0], mRoot + "/.local/share/Kestro/Plugins");
}

TEST_F(ExportPluginFolderTest, OnlyValidExportersWithAnIdentifierAreListedOncePerIdentifier) {
    addBundle("Good.KestroExporter", info("com.example.good", "TestExporter"));
    addBundle("Again.KestroExporter", info("com.example.good", "TestExporter"));
    addBundle("Unknown.KestroExporter", info("com.example.unknown", "NoSuchClass"));
    addBundle("Other.bundle", info("com.example.other", "TestExporter"));
    addBundle("Bare.KestroExporter", "<plist version=\"1.0\"><dict/></plist>");
    addBundle("Broken.KestroExporter", "not a list {");
    addBundle("Missing.KestroExporter", "");
    ExportMgr host;
    host.scanForExporters();
    ASSERT_EQ(host.count(), 1u);
    ExportMgrRec *rec = host.recAtIndex(0);
    EXPECT_TRUE(rec->bundleInfo().identifier->isEqualToString("com.example.good"_ns));
    ExportPluginProtocol *plugin = rec->exportPlugin();
    ASSERT_NE(plugin, nullptr);
    EXPECT_TRUE(plugin->name()->isEqualToString("Test"_ns));
    EXPECT_EQ(host.recAtIndex(1), nullptr);
    host.releasePlugins();
    EXPECT_EQ(host.count(), 0u);
}

// The user's bundle with the built-in file export's identifier hides the built-in one.
TEST_F(ExportPluginFolderTest, TheUsersBundleWinsOverABuiltInOneOfTheSameIdentifier) {
    NSBundle::setMainResourcesPath(NSSTR(KR_SOURCE_DIR "/resources"));
    addBundle("Mine.KestroExporter", info("com.kestro.exporter.file", "TestExporter"));
    ExportMgr host;
    host.scanForExporters();
    ASSERT_EQ(host.count(), 1u);
    EXPECT_EQ(std::string(host.recAtIndex(0)->path()->UTF8String()),
              mRoot + "/data/Kestro/Plugins/Mine.KestroExporter");
    EXPECT_NE(dynamic_cast<TestExporter *>(host.recAtIndex(0)->exportPlugin()), nullptr);
}

// An instance with both methods of the older plug-in interface is refused.
class OlderExporter : public TestExporter, public ExportAspectRatioMethods {
public:
    float _valueProportionalToLargerDim(float value) override { return value; }
    void setCommonAR(bool) override {}
};

TEST_F(ExportPluginFolderTest, AnExporterWithTheOlderAspectMethodsIsNotValid) {
    ExportPluginRegisterClass("OlderExporter", [](ExportImageProtocol *, const Ref<NSString> &) {
        return std::make_unique<OlderExporter>();
    });
    addBundle("Older.KestroExporter", info("com.example.older", "OlderExporter"));
    addBundle("Newer.KestroExporter", info("com.example.newer", "TestExporter"));
    ExportMgr host;
    host.scanForExporters();
    ASSERT_EQ(host.count(), 1u);
    EXPECT_TRUE(host.recAtIndex(0)->bundleInfo().identifier->isEqualToString("com.example.newer"_ns));
    NSBundle::setMainResourcesPath(nullptr);  // the program's string tables
    const std::string description = host.recAtIndex(0)->description()->UTF8String();
    EXPECT_EQ(description, "Newer.KestroExporter: " + mRoot + "/data/Kestro/Plugins/Newer.KestroExporter");
}

// Plug-ins from outside: the code a bundle names (CFBundleExecutable) is the
// shared object Contents/Linux/<name>.so, loaded at the scan, and its class
// registers as it loads. A bundle whose code is not there, lies elsewhere or
// may be changed by others has no class and is not listed.
TEST_F(ExportPluginFolderTest, ABundlesOwnCodeIsLoadedAndAMissingOrUnsafeOneIsRefused) {
    struct Case {
        const char *bundle;
        const char *module;  // where the module is put in the bundle; "": nowhere
        std::filesystem::perms mode;
    } cases[] = {
        {"NoCode", "", std::filesystem::perms::owner_all},
        {"Elsewhere", "Contents/ModuleExporter.so", std::filesystem::perms::owner_all},
        {"Writable", "Contents/Linux/ModuleExporter.so", std::filesystem::perms::all},
        {"Good", "Contents/Linux/ModuleExporter.so", std::filesystem::perms::owner_all},
    };
    for (const Case &c : cases) {
        const std::string bundle = std::string(c.bundle) + ".KestroExporter";
        addBundle(bundle, "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>com.example." +
                              std::string(c.bundle) + "</string><key>NSPrincipalClass</key><string>ModuleExporter"
                              "</string><key>CFBundleExecutable</key><string>ModuleExporter</string>"
                              "<key>NSMainNibFile</key><string>Main</string></dict></plist>");
        if (!*c.module) continue;
        const std::filesystem::path module = mRoot + "/data/Kestro/Plugins/" + bundle + "/" + c.module;
        std::filesystem::create_directories(module.parent_path());
        std::filesystem::copy_file(KR_TEST_EXPORTER_MODULE, module);
        std::filesystem::permissions(module, c.mode);
    }
    ExportMgr host;
    host.scanForExporters();
    ASSERT_EQ(host.count(), 1u);
    EXPECT_EQ(std::string(host.recAtIndex(0)->path()->UTF8String()), mRoot + "/data/Kestro/Plugins/Good.KestroExporter");
    ExportPluginProtocol *plugin = host.recAtIndex(0)->exportPlugin();
    ASSERT_NE(plugin, nullptr);
    EXPECT_TRUE(plugin->name()->isEqualToString("Module"_ns));  // the module's own answers
    EXPECT_TRUE(plugin->handlesMovieFiles());
    host.releasePlugins();
}

TEST_F(ExportPluginFolderTest, AnExporterWithoutAMainNibDoesNotLoad) {
    addBundle("NoNib.KestroExporter",
              "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>com.example.nonib</string>"
              "<key>NSPrincipalClass</key><string>TestExporter</string></dict></plist>");
    ExportMgr host;
    host.scanForExporters();
    ASSERT_EQ(host.count(), 1u);
    EXPECT_EQ(host.recAtIndex(0)->exportPlugin(), nullptr);
}

}  // namespace
