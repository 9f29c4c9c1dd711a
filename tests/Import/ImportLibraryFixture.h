// A library for the import tests: an older library converted by its
// document, with the import manager installed, a roomy disk under it, and
// the database file read through a connection of the test's own.
#pragma once
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "Import/ImportArchiveController.h"
#include "Import/ImportManager.h"
#include "Import/ImportServices.h"
#include "Import/ImportSession2.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "images/ImageServices.h"
#include "platform/Foundation/NSBundle.h"
#include "tests/Import/ImportTestSupport.h"
#include "tests/fixtures/SqliteReader.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"
#include "tests/images/ImageTestPictures.h"

#include <filesystem>

namespace import_test {

struct InstalledManager {
    InstalledManager() { DBSetImportManager(&ImportManager::sharedImportManager()); }
    ~InstalledManager() { DBSetImportManager(nullptr); }
};

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        pinEnvironment();
        NSBundle::setMainResourcesPath(NSString::stringWithUTF8String(KR_SOURCE_DIR "/resources"));
        KRInstallImageServices();
        root = library.path()->UTF8String();
        ASSERT_TRUE(oldlib::writeGeneration3(root, oldlib::sampleLibrary(1, false)));
    }
    // The library read and converted by its document.
    ImageDB *upgrade() {
        document = makeRef<DBDocument>();
        EXPECT_TRUE(document->setRoot(library.path(), false));
        return document->db();
    }
    void TearDown() override {
        if (document) document->close();
    }
    std::vector<std::string> query(const std::string &sql) {
        return kr_test::queryFileTexts(root + "/KestroMain.db", sql);
    }
    std::string photoCount() { return query("SELECT count(*) FROM SqPhotoInfo").at(0); }
    // The library's copy of an original, found by its file name.
    std::vector<uint8_t> original(const std::string &name) {
        auto paths = query("SELECT relativePath FROM SqFileInfo WHERE relativePath LIKE 'Originals/%/" + name + "'");
        return paths.size() == 1 ? readAll(root + "/" + paths[0]) : std::vector<uint8_t>{};
    }
    void put(const std::string &rel, const std::vector<uint8_t> &bytes) {
        std::filesystem::create_directories(std::filesystem::path(root + "/" + rel).parent_path());
        writeAll(root + "/" + rel, bytes);
    }
    bool has(const std::string &rel) const {
        return std::filesystem::exists(std::filesystem::symlink_status(root + "/" + rel));
    }

    ScratchFolder library;
    std::string root;
    Ref<DBDocument> document;
    InstalledManager installed;
    RoomyDisk roomy;
    const std::vector<uint8_t> jpeg = kr_test::patternJPEG(64, 48, kr_test::Pattern::Gradient);
    const std::vector<uint8_t> cut = std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 200);
};

// A library document with its temporary database, where the photos of
// devices live, and the import services installed in the photo model.
class DeviceLibraryTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        ImportInstallServices();
        document = makeRef<DBDocument>();
        ASSERT_TRUE(document->setRoot(library.path(), true));
        ASSERT_TRUE(document->tempDB());
    }
    void TearDown() override {
        LibraryTest::TearDown();
        KRImportServices::setShared(nullptr);
    }
};

// A library with a file import session run to its end ("ICPostImport").
class SessionTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        db = upgrade();
        token = NSNotificationCenter::defaultCenter()->addObserverForName(
            "ICPostImport"_ns, nullptr, [this](NSNotification *) { ended = true; });
    }
    void TearDown() override {
        NSNotificationCenter::defaultCenter()->removeObserver(token.get());
        LibraryTest::TearDown();
    }
    struct Options {
        bool copy = true;
        bool deleteSource = false;
    };
    // The paths imported with auto-rotation; false when the session did not
    // start or did not end within four minutes.
    bool runImport(const std::vector<std::string> &paths, Options options) {
        auto session = makeRef<ImportSession2>();
        session->initWithDB(db, nullptr);
        session->setRootPath(db->root());
        session->setCopyToLibrary(options.copy);
        session->setAutoRotate(true);
        session->setDeleteSource(options.deleteSource);
        auto list = NSMutableArray::array();
        for (const std::string &path : paths) list->addObject(NSString::stringWithUTF8String(path));
        ended = false;
        if (!session->importFiles(list, true)) return false;
        return NSRunLoop::runUntil([this] { return ended; }, 240);
    }

    ImageDB *db = nullptr;
    bool ended = false;
    id token;
};

// The library's window, as a recorder of the albums it was asked to show
// and to select.
class RecordingWindow : public ImportArchiveController {
public:
    void switchImportToImportView(Album *album) override { shown.push_back(album); }
    DBDocument *document() override { return nullptr; }
    NSWindow *documentWindow() override { return nullptr; }
    ImportPhotoViewer *photoViewer() override { return nullptr; }
    NSView *albumView() override { return nullptr; }
    void editImageUsingPreference(const id &) override {}
    void deleteSelectedImages(const id &) override {}
    void selectAlbum(DBAlbum *album) override { selected.push_back(album); }
    std::vector<Album *> shown;
    std::vector<DBAlbum *> selected;
};

}  // namespace import_test
