// Photos duplicated inside their library, read back with the sqlite3
// program: each copy is a new photo of the source's event with files of its
// own (byte-identical, at other paths); a copy whose files could not all be
// copied is not made and leaves no file behind; a manually ordered album
// takes each copy after its source. Albums' photos come in as new photos.
#include "Album/Album.h"
#include "Import/ImportManager.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "tests/Import/ImportLibraryFixture.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using import_test::lines;
using import_test::sh;

class ImportDuplicateTest : public import_test::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        bool ok = false;
        sh("cd '" + sources + "' && /usr/bin/convert -size 320x240 plasma:fractal -seed 4 -quality 90 dup.jpg && "
           "exiv2 -M'set Exif.Photo.DateTimeOriginal 2008:06:14 17:03:22' dup.jpg && "
           "/usr/bin/convert -size 200x100 gradient:red-blue -quality 90 other.jpg",
           &ok);
        ASSERT_TRUE(ok) << "ImageMagick and exiv2 make the sources";
        ASSERT_TRUE(runImport({sources + "/dup.jpg", sources + "/other.jpg"}, {}));
        source = keyOf("dup.jpg");
        other = keyOf("other.jpg");
        ASSERT_NE(source, 0u);
        ASSERT_NE(other, 0u);
    }
    uint32_t keyOf(const std::string &name) {
        auto keys = query("SELECT primaryKey FROM SqPhotoInfo WHERE archiveFilename = '" + name + "'");
        return keys.empty() ? 0 : uint32_t(std::stoul(keys.front()));
    }
    // The photo's file of a kind, relative to the library.
    std::string fileOf(uint32_t key, int kind) {
        auto rel = query("SELECT f.relativePath FROM SqFileImage i JOIN SqFileInfo f ON f.primaryKey = i.sqFileInfo "
                         "WHERE i.photoKey = " + std::to_string(key) + " AND i.imageType = " + std::to_string(kind));
        return rel.empty() ? std::string() : rel.front();
    }
    std::string column(uint32_t key, const std::string &name) {
        auto v = query("SELECT " + name + " FROM SqPhotoInfo WHERE primaryKey = " + std::to_string(key));
        return v.empty() ? std::string() : v.front();
    }
    uint32_t duplicateOne(uint32_t key, Album *album) {
        KRPhotoList list;
        list.insertPhoto(db->photoForKey(key), false, 0, false, false);
        const int before = std::stoi(photoCount());
        ImportManager::sharedImportManager().duplicatePhotos(&list, db, album);
        if (std::stoi(photoCount()) != before + 1) return 0;
        return uint32_t(std::stoul(query("SELECT max(primaryKey) FROM SqPhotoInfo").at(0)));
    }
    std::vector<std::string> libraryFiles() {
        std::vector<std::string> out;
        for (const auto &e : fs::recursive_directory_iterator(root))
            if (e.is_regular_file()) out.push_back(e.path().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    import_test::ScratchFolder scratch;
    const std::string sources = scratch.path()->UTF8String();
    uint32_t source = 0, other = 0;
};

TEST_F(ImportDuplicateTest, CopyHasFilesOfItsOwnInTheSourcesEvent) {
    const uint32_t copy = duplicateOne(source, nullptr);
    ASSERT_NE(copy, 0u);
    EXPECT_EQ(column(copy, "event"), column(source, "event"));
    EXPECT_NE(column(copy, "uid"), column(source, "uid"));
    EXPECT_EQ(column(copy, "photoDate"), column(source, "photoDate"));
    for (int kind : {6, 5}) {
        const std::string mine = fileOf(copy, kind), theirs = fileOf(source, kind);
        ASSERT_FALSE(mine.empty()) << kind;
        EXPECT_NE(mine, theirs) << kind;
        EXPECT_EQ(import_test::readAll(root + "/" + mine), import_test::readAll(root + "/" + theirs)) << kind;
    }
    // The source's files are still there.
    EXPECT_TRUE(has(fileOf(source, 6)));
    EXPECT_TRUE(has(fileOf(source, 5)));
}

TEST_F(ImportDuplicateTest, MissingThumbnailIsMadeAgainAndDatedByTheMetadata) {
    ASSERT_TRUE(fs::remove(root + "/" + fileOf(source, 5)));
    // Another date on the source, so that the copy's date shows where it came from.
    db->beginWriteTransaction();
    db->photoForKey(source)->setPhotoDate(100.0, true);
    db->endTransaction();
    const uint32_t copy = duplicateOne(source, nullptr);
    ASSERT_NE(copy, 0u);
    const std::string thumb = fileOf(copy, 5);
    ASSERT_FALSE(thumb.empty());
    EXPECT_TRUE(has(thumb));
    // 2008-06-14 17:03:22 in days since 2000-01-01 (the library's dates).
    bool ok = false;
    auto expected = sh("python3 -c \"import datetime as d; print((d.datetime(2008,6,14,17,3,22)-"
                       "d.datetime(2000,1,1)).total_seconds() / 86400)\"",
                       &ok);
    ASSERT_TRUE(ok);
    EXPECT_NEAR(std::stod(column(copy, "photoDate")), std::stod(expected), 1.0 / 86400);
}

TEST_F(ImportDuplicateTest, PhotoWhoseFileIsGoneGetsNoCopyAndLeavesNoFile) {
    ASSERT_TRUE(fs::remove(root + "/" + fileOf(source, 6)));
    const auto before = libraryFiles();
    const std::string count = photoCount();
    KRPhotoList list;
    list.insertPhoto(db->photoForKey(source), false, 0, false, false);
    ImportManager::sharedImportManager().duplicatePhotos(&list, db, nullptr);
    EXPECT_EQ(photoCount(), count);
    auto after = libraryFiles();
    // Only the database's own files may have changed.
    auto notDatabase = [](std::vector<std::string> files) {
        std::erase_if(files, [](const std::string &f) { return f.find("KestroMain.db") != std::string::npos; });
        return files;
    };
    EXPECT_EQ(notDatabase(after), notDatabase(before));
}

TEST_F(ImportDuplicateTest, ManuallyOrderedAlbumTakesTheCopyAfterItsSource) {
    Ref<Album> album = Album::initWithDB(db, db->nextTempKeyAndIncrement(), false);
    ASSERT_TRUE(album);
    db->beginWriteTransaction();
    album->addWithArray({Key(source), Key(other)});
    db->endTransaction();
    ASSERT_EQ(album->sortOrder(), 0);
    const uint32_t copy = duplicateOne(source, album.get());
    ASSERT_NE(copy, 0u);
    EXPECT_EQ(album->photoKeys(), (std::vector<Key>{Key(source), Key(copy), Key(other)}));
    EXPECT_EQ(album->keyOfFirstVisibleImage(), Key(copy));
}

TEST_F(ImportDuplicateTest, AlbumsPhotosComeInOnceAsNewPhotos) {
    Ref<Album> first = Album::initWithDB(db, db->nextTempKeyAndIncrement(), false);
    Ref<Album> second = Album::initWithDB(db, db->nextTempKeyAndIncrement(), false);
    db->beginWriteTransaction();
    first->addWithArray({Key(source), Key(other)});
    second->addWithArray({Key(source)});
    db->endTransaction();
    const int before = std::stoi(photoCount());
    // Both are in the library already: each question is answered "Import".
    import_test::PanelScreen panels;
    int asked = 0;
    for (int i = 0; i < 2; ++i) {
        panels.screen->script(
            [&] {
                NSWindow *window = NSApp->modalWindow();
                if (!window || !import_test::PanelScreen::button(window, "duplicatePhoto:")) return false;
                ++asked;
                return true;
            },
            "the duplicate panel");
        panels.click("duplicatePhoto:");
    }
    ImportManager &manager = ImportManager::sharedImportManager();
    manager.importAlbums({first.get(), second.get()}, db);
    ASSERT_TRUE(manager.waitUntilIdle(240));
    EXPECT_TRUE(panels.screen->scriptFinished()) << panels.screen->scriptFailure();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(std::stoi(photoCount()) - before, 2);
    EXPECT_EQ(query("SELECT count(*) FROM SqPhotoInfo WHERE archiveFilename = 'dup.jpg'").at(0), "2");
    // No photos: nothing starts.
    Ref<Album> empty = Album::initWithDB(db, db->nextTempKeyAndIncrement(), false);
    manager.importAlbums({empty.get()}, db);
    EXPECT_FALSE(manager.importIsRunning());
    EXPECT_EQ(std::stoi(photoCount()) - before, 2);
}

}  // namespace
