// Photo CD image packs laid out by python from the pack's byte layout (the
// expected colours from Kodak's YCC formula computed in python): the base
// picture read and turned by the pack's attribute, cut or foreign packs
// refused, the packs of a mounted disc found in either letter case, and the
// picture written as a JPEG that ImageMagick reads back.
#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "Import/ImportManager.h"
#include "Import/ImportSession2.h"
#include "platform/Foundation/NSNotification.h"
#include "Import/ImportPhotoCD.h"
#include "Import/ImportServices.h"
#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "tests/Import/ImportLibraryFixture.h"

#include <cstring>
#include <algorithm>
#include <filesystem>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using import_test::sh;

// Writes the pack: left half (Y 100, C1 156, C2 137), right half (Y 150,
// C1 200, C2 100); prints the two colours the formula gives.
const char *kPackScript = R"PY(
import sys
path, rotation, cut = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
w, h = 768, 512
head = bytearray(96 * 2048)
head[2048:2048 + 7] = b'PCD_IPI'
head[0x0E02] = rotation
body = bytearray()
def half(a, b):
    return bytes([a]) * (w // 2) + bytes([b]) * (w // 2)
for pair in range(h // 2):
    body += half(100, 150) + half(100, 150)
    body += bytes([156]) * (w // 4) + bytes([200]) * (w // 4)
    body += bytes([137]) * (w // 4) + bytes([100]) * (w // 4)
data = bytes(head + body)
open(path, 'wb').write(data[:len(data) - cut])
def rgb(y, c1, c2):
    l, b, r = 1.3584 * y, 2.2179 * (c1 - 156), 1.8215 * (c2 - 137)
    clamp = lambda v: max(0, min(255, int(v + 0.5)))
    return [clamp(l + r), clamp(l - 0.194 * b - 0.509 * r), clamp(l + b)]
print(' '.join(str(v) for v in rgb(100, 156, 137) + rgb(150, 200, 100)))
)PY";

class ImportPhotoCDTest : public ::testing::Test {
protected:
    void SetUp() override {
        import_test::pinEnvironment();
        dir = folder.path()->UTF8String();
        import_test::writeAll(dir + "/pack.py", std::vector<uint8_t>(kPackScript, kPackScript + strlen(kPackScript)));
    }
    // The pack written; the two expected colours.
    std::vector<int> pack(const std::string &path, int rotation, int cut = 0) {
        bool ok = false;
        auto out = sh("python3 '" + dir + "/pack.py' '" + path + "' " + std::to_string(rotation) + " " +
                          std::to_string(cut),
                      &ok);
        std::vector<int> colours;
        std::istringstream in(out);
        for (int v; in >> v;) colours.push_back(v);
        EXPECT_TRUE(ok && colours.size() == 6);
        return colours;
    }
    static std::vector<int> at(const ImportPhotoCD::Picture &p, uint32_t x, uint32_t y) {
        const uint8_t *px = &p.rgb[(size_t(y) * p.width + x) * 3];
        return {px[0], px[1], px[2]};
    }

    import_test::ScratchFolder folder;
    std::string dir;
};

TEST_F(ImportPhotoCDTest, TheBasePictureIsReadAndTurnedByThePacksAttribute) {
    const std::vector<int> colours = pack(dir + "/IMG0001.PCD", 0);
    const std::vector<int> left(colours.begin(), colours.begin() + 3), right(colours.begin() + 3, colours.end());
    ImportPhotoCD::Picture p;
    ASSERT_TRUE(ImportPhotoCD::readBaseImageAtPath(dir + "/IMG0001.PCD", p));
    EXPECT_EQ(p.width, 768u);
    EXPECT_EQ(p.height, 512u);
    EXPECT_EQ(at(p, 10, 10), left);
    EXPECT_EQ(at(p, 700, 500), right);
    // Turned a quarter counter-clockwise: the left half comes to the bottom.
    pack(dir + "/IMG0002.PCD", 1);
    ASSERT_TRUE(ImportPhotoCD::readBaseImageAtPath(dir + "/IMG0002.PCD", p));
    EXPECT_EQ(p.width, 512u);
    EXPECT_EQ(p.height, 768u);
    EXPECT_EQ(at(p, 10, 700), left);
    EXPECT_EQ(at(p, 10, 10), right);
}

TEST_F(ImportPhotoCDTest, CutForeignAndLinkedPacksAreRefused) {
    pack(dir + "/cut.pcd", 0, 1);
    ImportPhotoCD::Picture p;
    EXPECT_FALSE(ImportPhotoCD::readBaseImageAtPath(dir + "/cut.pcd", p));
    pack(dir + "/whole.pcd", 0);
    auto bytes = import_test::readAll(dir + "/whole.pcd");
    EXPECT_TRUE(ImportPhotoCD::readBaseImage(bytes.data(), bytes.size(), p));
    bytes[2048] = 'X';
    EXPECT_FALSE(ImportPhotoCD::readBaseImage(bytes.data(), bytes.size(), p));
    fs::create_symlink(dir + "/whole.pcd", dir + "/link.pcd");
    EXPECT_FALSE(ImportPhotoCD::readBaseImageAtPath(dir + "/link.pcd", p));
    EXPECT_EQ(ImportPhotoCD::exportToPath(NSString::stringWithUTF8String(dir + "/cut.pcd"),
                                          NSString::stringWithUTF8String(dir + "/cut.jpg")),
              -1);
    EXPECT_FALSE(fs::exists(dir + "/cut.jpg"));
}

TEST_F(ImportPhotoCDTest, TheDiscsPacksAreFoundInEitherLetterCase) {
    const struct {
        const char *root, *disc, *images;
    } mounts[] = {{"lower", "photo_cd", "images"}, {"upper", "PHOTO_CD", "IMAGES"}};
    for (const auto &m : mounts) {
        const std::string images = dir + "/" + m.root + "/" + m.disc + "/" + m.images;
        fs::create_directories(images);
        const bool lower = std::islower(static_cast<unsigned char>(m.disc[0]));
        for (const char *name : {"IMG0002.PCD", "IMG0001.PCD", "INFO.PCD", "IMG01.PCD"}) {
            std::string n = name;
            if (lower) std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            import_test::writeAll(images + "/" + n, {0});
        }
        const std::string a = lower ? "img0001.pcd" : "IMG0001.PCD", b = lower ? "img0002.pcd" : "IMG0002.PCD";
        EXPECT_EQ(ImportPhotoCD::discImagePaths(dir + "/" + m.root),
                  (std::vector<std::string>{images + "/" + a, images + "/" + b}))
            << m.root;
    }
    EXPECT_TRUE(ImportPhotoCD::discImagePaths(dir + "/none").empty());
}

TEST_F(ImportPhotoCDTest, ThePictureIsWrittenAsAJPEG) {
    const std::vector<int> colours = pack(dir + "/IMG0001.PCD", 0);
    ASSERT_EQ(ImportPhotoCD::exportToPath(NSString::stringWithUTF8String(dir + "/IMG0001.PCD"),
                                          NSString::stringWithUTF8String(dir + "/IMG0001.jpg")),
              0);
    bool ok = false;
    const std::string jpeg = dir + "/IMG0001.jpg";
    auto pixel = [&](const char *at) {
        return "/usr/bin/convert '" + jpeg + "' -crop 1x1+" + at +
               " +repage -depth 8 txt:- | sed -n 's/^0,0: *(\\([0-9]*\\),\\([0-9]*\\),\\([0-9]*\\).*/\\1 \\2 \\3/p'";
    };
    auto out = sh("/usr/bin/identify -format '%m %w %h\\n' '" + jpeg + "' && " + pixel("100+256") + " && " + pixel("600+256"),
                  &ok);
    ASSERT_TRUE(ok) << out;
    std::istringstream in(out);
    std::string format;
    int w = 0, h = 0;
    in >> format >> w >> h;
    EXPECT_EQ(format, "JPEG");
    EXPECT_EQ(w, 768);
    EXPECT_EQ(h, 512);
    for (int i = 0, v = 0; i < 6 && in >> v; ++i) EXPECT_NEAR(v, colours[size_t(i)], 6) << i;
}

// A Photo CD album's photos imported into the library: each becomes a
// photo whose original is the JPEG written from its pack on the disc.
class ImportPhotoCDLibraryTest : public import_test::LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        ImportInstallServices();
        db = upgrade();
        disc = makeRef<DBDocument>();
        ASSERT_TRUE(disc->setRoot(discLibrary.path(), true));
    }
    void TearDown() override {
        disc->close();
        LibraryTest::TearDown();
        KRImportServices::setShared(nullptr);
    }
    ImageDB *db = nullptr;
    import_test::ScratchFolder discLibrary, mount;
    Ref<DBDocument> disc;
};

TEST_F(ImportPhotoCDLibraryTest, EachPackBecomesAPhotoWithAJPEGOriginal) {
    const std::string images = std::string(mount.path()->UTF8String()) + "/photo_cd/images";
    fs::create_directories(images);
    const std::string script = images + "/pack.py";
    import_test::writeAll(script, std::vector<uint8_t>(kPackScript, kPackScript + strlen(kPackScript)));
    bool ok = false;
    sh("python3 '" + script + "' '" + images + "/img0001.pcd' 0 0 && rm '" + script + "'", &ok);
    ASSERT_TRUE(ok);
    const auto packBytes = import_test::readAll(images + "/img0001.pcd");
    const auto packs = ImportPhotoCD::discImagePaths(mount.path()->UTF8String());
    ASSERT_EQ(packs.size(), 1u);
    // The disc's album: one photo on the disc, one that is not.
    ImageDB *temp = disc->tempDB();
    KRPhotoList photos;
    temp->beginWriteTransaction();
    if (!temp->updateRoll()) temp->startRoll();
    for (int i = 0; i < 2; ++i) {
        const uint32_t key = temp->nextKeyAndIncrement();
        KRPhotoInfo *photo = temp->addKey(key, nullptr, nullptr, nullptr, temp->updateRoll()->key(), 0, 0, true, false);
        ASSERT_TRUE(photo);
        if (i == 0) photo->setImage(kKRImageCurrent, new KRPhotoCDImage(NSString::stringWithUTF8String(packs[0])), false, false);
        photos.insertPhoto(photo, false, photos.count(), false, false);
    }
    temp->endTransaction();
    Ref<Album> album = Album::initWithDB(temp, temp->nextTempKeyAndIncrement(), false);
    const int before = std::stoi(photoCount());
    import_test::ScriptedAlerts alerts;
    ImportManager &manager = ImportManager::sharedImportManager();
    // The disc's album shows the import: the session makes no album of its own
    // and, not owning the disc's, leaves it in place.
    int ownAlbumAtStart = -1;  // not started
    id started = NSNotificationCenter::defaultCenter()->addObserverForName(
        "ICImportStarted"_ns, nullptr, [&](NSNotification *) {
            auto *albums = dynamic_cast<AlbumMgr *>(db->albumManager());
            ownAlbumAtStart = albums && albums->albumWithKey(ImportSession2::kImportingPhotosAlbumKey) ? 1 : 0;
        });
    manager.importFromPhotoCDAlbum(album.get(), db, &photos, nullptr, nullptr, false, nullptr, nullptr);
    ASSERT_TRUE(manager.currentSession());
    EXPECT_EQ(manager.currentSession()->sourceAlbum(), album.get());
    EXPECT_FALSE(manager.currentSession()->isDeviceImport());
    const bool idle = manager.waitUntilIdle(240);
    NSNotificationCenter::defaultCenter()->removeObserver(started.get());
    ASSERT_TRUE(idle);
    EXPECT_EQ(ownAlbumAtStart, 0);
    EXPECT_TRUE(alerts.titles.empty());
    EXPECT_EQ(std::stoi(photoCount()) - before, 1);
    auto rel = query("SELECT relativePath FROM SqFileInfo WHERE relativePath LIKE 'Originals/%/img0001%.jpg'");
    ASSERT_EQ(rel.size(), 1u);
    auto facts = sh("/usr/bin/identify -format '%m %w %h' '" + root + "/" + rel[0] + "'", &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(facts, "JPEG 768 512");
    EXPECT_FALSE(has("download"));
    // The disc's pack is as it was.
    EXPECT_EQ(import_test::readAll(images + "/img0001.pcd"), packBytes);
}

// A Photo CD import is refused, not queued, while a file import runs.
TEST_F(ImportPhotoCDLibraryTest, IsRefusedWhileAFileImportRuns) {
    import_test::ScratchFolder outside;
    import_test::writeAll(outside.file("A.jpg"), jpeg);
    ImageDB *temp = disc->tempDB();
    KRPhotoList photos;
    temp->beginWriteTransaction();
    if (!temp->updateRoll()) temp->startRoll();
    photos.insertPhoto(temp->addKey(temp->nextKeyAndIncrement(), nullptr, nullptr, nullptr, temp->updateRoll()->key(),
                                    0, 0, true, false),
                       false, 0, false, false);
    temp->endTransaction();
    Ref<Album> album = Album::initWithDB(temp, temp->nextTempKeyAndIncrement(), false);
    import_test::ScriptedAlerts alerts;
    ImportManager &manager = ImportManager::sharedImportManager();
    manager.importFiles(NSArray::arrayWithObjects(outside / "A.jpg"), db, nullptr, true, false, false, 0, false);
    ASSERT_TRUE(manager.importIsRunning());
    manager.importFromPhotoCDAlbum(album.get(), db, &photos, nullptr, nullptr, false, nullptr, nullptr);
    EXPECT_EQ(manager.queuedCount(), 0u);
    EXPECT_EQ(alerts.titles, std::vector<std::string>{"ImportInProgressTitle"});
    ASSERT_TRUE(manager.waitUntilIdle(60));
}

}  // namespace
