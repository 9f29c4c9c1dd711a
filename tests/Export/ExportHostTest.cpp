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
    KRPhotoInfo *photo = addPhoto(1, "Originals/tall.jpg", kJPEGFormat, "Harbour", {"boats"}, 1000, 1000, "At noon");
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
    ASSERT_TRUE(host.imageKeywordsAtIndex(0));
    EXPECT_EQ(host.imageKeywordsAtIndex(0)->count(), 1u);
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
    host.markFilesExported();  // writes nothing, leaves no transaction open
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
    EXPECT_EQ(run("ls " + shellQuoted(path("out")) + " | wc -l"), "3\n");
    plugin->lockProgress();
    EXPECT_EQ(plugin->progress()->position, 3u);
    EXPECT_EQ(plugin->progress()->maximum, 3u);
    EXPECT_TRUE(plugin->progress()->ended);
    plugin->unlockProgress();
    host->releasePlugins();
    host->setDocument(nullptr);
    host->updateDocumentSelection();
    unsetenv("XDG_DATA_HOME");
}

// -- Plug-in folders

class TestExporter : public ExportPlugin {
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
        ExportPluginRegisterClass("TestExporter", [](ExportMgr *, const Ref<NSString> &) {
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
    ExportPlugin *plugin = rec->exportPlugin();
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
