// The end of an import into the library window's library, through the
// program's installation on a virtual screen: with "CreateFacelessAlbum" on,
// three imported photos of which the face store knows a face for one make
// an album "Faceless" of the other two (its rows read back by sqlite3 once
// the library is saved); files imported with the default settings stay in
// one event, and with "AutoSplitNonCameraImport" on they are split into an
// event a date (the dates written by exiv2); with "NotifyAfterImportEnabled"
// on, an import ending in the background asks for the user's attention; an
// import into an album ending over the import view shows the album, its new
// photos chosen.
#include "LibraryWindowInstall.h"

#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "DB/ImageDB.h"
#include "Import/ImportManager.h"
#include "Import/ImportSession2.h"
#include "model/KRHolders.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

using namespace app_test;

namespace {

std::string commandOutput(const std::string &command)
{
    std::string out;
    if (FILE *p = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, p))
            out += buffer;
        ::pclose(p);
    }
    return out;
}

class ImportEndInstallTest : public LibraryWindowInstallTest {
protected:
    // Three small JPEGs taken months apart (their dates set by exiv2).
    Ref<NSArray> newFiles()
    {
        const std::string folder = mHome + "/incoming";
        std::filesystem::create_directories(folder);
        auto paths = NSMutableArray::array();
        const char *const taken[] = {"2020:01:01 12:00:00", "2020:03:01 12:00:00", "2020:06:01 12:00:00"};
        for (int i = 0; i < 3; ++i) {
            const std::string path = folder + "/IMG_" + std::to_string(100 + i) + ".jpg";
            EXPECT_TRUE(oldlib::writeTinyJPEG(path, uint8_t(40 * i + 20), 120, 200));
            EXPECT_EQ(::system(("exiv2 -M'set Exif.Photo.DateTimeOriginal " + std::string(taken[i]) + "' '" + path +
                                "' 2>&1").c_str()),
                      0);
            paths->addObject(NSSTR(path.c_str()));
        }
        return paths;
    }
    // Imports the files into the window's library and waits for its end
    // (the window's own follow-up runs on the main loop after it).
    void import(const Ref<NSArray> &paths, Album *destination = nullptr)
    {
        ImportManager::sharedImportManager().importFiles(paths, mDocument->db(), destination, true, false, false, 0,
                                                         false);
        ASSERT_TRUE(ImportManager::sharedImportManager().waitUntilIdle(60));
        NSRunLoop::currentRunLoop()->runUntilDate(NSDate::timeIntervalSinceReferenceDateNow() + 0.5);
        KRVirtualScreen::drain();
    }
    Album *albumNamed(const char *name)
    {
        for (const Ref<Album> &album : dynamic_cast<AlbumMgr *>(mDocument->albumMgr())->albumList())
            if (album->name() && std::string(album->name()->UTF8String()) == name)
                return album.get();
        return nullptr;
    }
    // Keeps the keys of the photos each import ended with (the observer is
    // registered before the window's, so it is told first).
    void recordImportedPhotos(bool markSecondWithAFace)
    {
        mObserver = NSNotificationCenter::defaultCenter()->addObserverForName(
            "ICImportDone"_ns, nullptr, [this, markSecondWithAFace](NSNotification *note) {
                auto *session = kr_cast<ImportSession2>(note->object().get());
                KRPhotoList *list = session ? session->importedPhotos()->photoList() : nullptr;
                for (int32_t i = 0; i < KRPhotoListCount(list); ++i)
                    mImported.push_back(KRPhotoListPhotoAtIndex(list, i)->key());
                if (markSecondWithAFace && mImported.size() == 3)
                    commandOutput("sqlite3 -cmd '.timeout 10000' '" + mRoot +
                                  "/face.db' 'insert into detected_face (image_key, face_index, face_key) values (" +
                                  std::to_string(mImported[1]) + ", 0, 7)' 2>&1");
            });
    }
    void TearDown() override
    {
        if (mObserver)
            NSNotificationCenter::defaultCenter()->removeObserver(mObserver.get());
        LibraryWindowInstallTest::TearDown();
    }
    std::set<uint32_t> eventsOfImported()
    {
        std::set<uint32_t> events;
        ImageDB *db = mDocument->db();
        db->beginTransaction();
        for (uint32_t key : mImported)
            if (KRPhotoInfo *photo = db->photoForKey(key); photo && photo->roll())
                events.insert(photo->roll()->key());
        db->endTransaction();
        return events;
    }

    id mObserver;
    std::vector<uint32_t> mImported;
};

TEST_F(ImportEndInstallTest, PhotosWithoutAKnownFaceMakeTheFacelessAlbum)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd closing{this};
        NSUserDefaults::standardUserDefaults()->setBool(true, "CreateFacelessAlbum"_ns);
        recordImportedPhotos(true);
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Faceless Library", 6));
        ASSERT_EQ(albumNamed("Faceless"), nullptr);
        ASSERT_NO_FATAL_FAILURE(import(newFiles()));
        ASSERT_EQ(mImported.size(), 3u);
        Album *faceless = albumNamed("Faceless");
        ASSERT_NE(faceless, nullptr) << "the album of the photos without faces";
        std::vector<Key> keys = faceless->photoKeys();
        std::sort(keys.begin(), keys.end());
        std::vector<Key> expected{Key(mImported[0]), Key(mImported[2])};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(keys, expected) << "the photo with a face is left out";
        const std::string root = mRoot;
        closeLibrary();
        const std::string rows = commandOutput(
            "sqlite3 '" + root + "/KestroMain.db' \"select j.sqPhotoInfo from AlbumsPhotosJoin j join SqAlbum a on "
            "j.sqAlbum = a.primaryKey where a.name = 'Faceless' order by j.sqPhotoInfo\" 2>&1");
        EXPECT_EQ(rows, std::to_string(std::min(mImported[0], mImported[2])) + "\n" +
                            std::to_string(std::max(mImported[0], mImported[2])) + "\n");
    });
}

// Files keep the one event their import made, unless "AutoSplitNonCameraImport"
// asks for a split: then each date takes an event of its own. Without
// "CreateFacelessAlbum" no album is made.
TEST_F(ImportEndInstallTest, ImportedFilesAreSplitIntoEventsOnlyWhenAskedFor)
{
    for (const bool split : {false, true}) {
        SCOPED_TRACE(split ? "split asked for" : "default settings");
        expectInChildProcess([&] {
            ClosedAtTheEnd closing{this};
            if (split)
                NSUserDefaults::standardUserDefaults()->setBool(true, "AutoSplitNonCameraImport"_ns);
            recordImportedPhotos(false);
            ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Split Library", 6));
            ASSERT_NO_FATAL_FAILURE(import(newFiles()));
            ASSERT_EQ(mImported.size(), 3u);
            EXPECT_EQ(eventsOfImported().size(), split ? 3u : 1u);
            EXPECT_EQ(albumNamed("Faceless"), nullptr);
        });
    }
}

// With "NotifyAfterImportEnabled" on, an import that ends while the program
// is in the background asks once for the user's attention (informational);
// in the foreground, or with the setting off, nothing is asked.
TEST_F(ImportEndInstallTest, AnImportEndingInTheBackgroundAsksForAttentionWhenNotifyingIsOn)
{
    const struct {
        bool notify, active;
        std::vector<bool> requests;
    } cases[] = {
        {true, false, {false}},
        {true, true, {}},
        {false, false, {}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << "notify " << k.notify << ", active " << k.active);
        expectInChildProcess([&] {
            ClosedAtTheEnd closing{this};
            NSUserDefaults::standardUserDefaults()->setBool(k.notify, "NotifyAfterImportEnabled"_ns);
            recordImportedPhotos(false);
            ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Notify Library", 6));
            NSApp->activateIgnoringOtherApps(true);
            if (!k.active)
                NSApp->deactivate();
            ASSERT_EQ(NSApp->isActive(), k.active);
            const size_t before = mScreen->attentionRequests().size();
            ASSERT_NO_FATAL_FAILURE(import(newFiles()));
            ASSERT_EQ(mImported.size(), 3u);
            const std::vector<bool> &all = mScreen->attentionRequests();
            EXPECT_EQ(std::vector<bool>(all.begin() + long(before), all.end()), k.requests);
        });
    }
}

// An import of files into an album that ends while the window shows the
// import view shows that album, with the imported photos chosen in the
// photo browser.
TEST_F(ImportEndInstallTest, AnImportEndingOverTheImportViewShowsItsAlbumWithItsPhotosChosen)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd closing{this};
        recordImportedPhotos(false);
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Shown Import Library", 6));
        Album *destination = dynamic_cast<AlbumMgr *>(mDocument->albumMgr())->find("Favourites"_ns);
        ASSERT_NE(destination, nullptr);
        KRViewController *importView = controller()->importDisplay();
        ASSERT_NE(importView, nullptr);
        controller()->setDisplayView(importView);
        ASSERT_EQ(controller()->currentDisplay(), importView);
        ASSERT_NO_FATAL_FAILURE(import(newFiles(), destination));
        ASSERT_EQ(mImported.size(), 3u);
        EXPECT_EQ(mDocument->currentAlbum(), static_cast<DBAlbum *>(destination));
        std::vector<uint32_t> chosen;
        for (KRPhotoInfo *photo : controller()->selectedPhotos())
            chosen.push_back(photo->key());
        std::sort(chosen.begin(), chosen.end());
        std::vector<uint32_t> imported = mImported;
        std::sort(imported.begin(), imported.end());
        EXPECT_EQ(chosen, imported) << "the imported photos are chosen in the photo browser";
    });
}

}  // namespace
