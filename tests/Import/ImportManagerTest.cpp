// File imports into an upgraded library: the store's automatic-import folder
// and the photos it recovered from the old import folder, and a folder walk
// with links and damaged files.
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "Import/ImportFiles.h"
#include "Import/ImportManager.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSSavePanel.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "images/ImageServices.h"
#include "platform/Foundation/NSBundle.h"
#include "tests/Import/ImportLibraryFixture.h"
#include "tests/Import/ImportTestSupport.h"
#include "tests/fixtures/SqliteReader.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"
#include "tests/images/ImageTestPictures.h"

#include <filesystem>

#include <unistd.h>
#include <sys/stat.h>

namespace {

using import_test::readAll;
using import_test::writeAll;
namespace fs = std::filesystem;

class ImportManagerTest : public import_test::LibraryTest {};

TEST_F(ImportManagerTest, AutoImportFolderComesInAndLeaves) {
    put("Auto Import/a.jpg", jpeg);
    ImageDB *db = upgrade();
    ASSERT_EQ(db->postUnarchiveImportReference(), 44);
    const std::string before = photoCount();
    db->finishUpgrade();
    ASSERT_TRUE(ImportManager::sharedImportManager().waitUntilIdle(60));
    EXPECT_EQ(std::stoi(photoCount()), std::stoi(before) + 1);
    EXPECT_EQ(original("a.jpg"), jpeg);
    EXPECT_FALSE(has("Auto Import/a.jpg"));
    EXPECT_EQ(ImportManager::sharedImportManager().lastOutcome().deleted.size(), 1u);
    EXPECT_FALSE(has("Import"));  // the copies' folder is gone
}

TEST_F(ImportManagerTest, RecoveredPhotosAreImportedAndTheirFolderGoes) {
    struct Case {
        bool oneCut;
        int added;
    };
    for (Case c : {Case{false, 3}, Case{true, 2}}) {
        SCOPED_TRACE(c.oneCut ? "one cut to 200 bytes" : "all whole");
        TearDown();
        fs::remove_all(root);
        fs::create_directories(root);
        ASSERT_TRUE(oldlib::writeGeneration3(root, oldlib::sampleLibrary(1, false)));
        put("Import/1/IMG_0101.jpg", jpeg);
        put("Import/1/IMG_0102.jpg", kr_test::patternJPEG(40, 40, kr_test::Pattern::Noise));
        put("Import/IMG_0103.jpg", c.oneCut ? cut : jpeg);
        import_test::ScriptedAlerts alerts({0});  // "Yes": import them
        ImageDB *db = upgrade();
        ASSERT_EQ(db->postUnarchiveImportReference(), 43);
        const std::string before = photoCount();
        db->finishUpgrade();
        ASSERT_TRUE(ImportManager::sharedImportManager().waitUntilIdle(60));
        EXPECT_EQ(std::stoi(photoCount()), std::stoi(before) + c.added);
        EXPECT_EQ(original("IMG_0101.jpg"), jpeg);
        std::vector<std::string> left;
        for (const auto &e : fs::recursive_directory_iterator(root))
            if (e.path().string().find("Recovered") != std::string::npos && e.is_regular_file())
                left.push_back(e.path().filename().string());
        EXPECT_EQ(left, c.oneCut ? std::vector<std::string>{"IMG_0103.jpg"} : std::vector<std::string>{});
    }
}

// A folder with an image, a damaged image and a link back to the library's
// parent; a loose text file and a dangling link.
TEST_F(ImportManagerTest, FolderWalkRefusesLinksAndDamage) {
    ImageDB *db = upgrade();
    import_test::ScratchFolder outside;
    const std::string a = outside.file("A");
    fs::create_directories(a);
    writeAll(a + "/x.jpg", jpeg);
    writeAll(a + "/half.jpg", cut);
    ASSERT_EQ(symlink(outside.path()->UTF8String().c_str(), (a + "/loop").c_str()), 0);
    ASSERT_EQ(symlink("x.jpg", (a + "/alias.jpg").c_str()), 0);
    writeAll(outside.file("note.txt"), {'h', 'i'});
    ASSERT_EQ(symlink("/no/such/file.jpg", outside.file("gone.jpg").c_str()), 0);
    const std::string before = photoCount();
    auto paths = NSArray::arrayWithObjects(outside / "A", outside / "note.txt", outside / "gone.jpg");
    ImportManager::sharedImportManager().importFiles(paths, db, nullptr, true, true, false, 0, false);
    ASSERT_TRUE(ImportManager::sharedImportManager().waitUntilIdle(60));
    const ImportOutcome &outcome = ImportManager::sharedImportManager().lastOutcome();
    EXPECT_EQ(outcome.committed, std::vector<std::string>{a + "/x.jpg"});
    std::vector<std::string> failed = outcome.failed;
    std::sort(failed.begin(), failed.end());
    EXPECT_EQ(failed, (std::vector<std::string>{a + "/alias.jpg", a + "/half.jpg", a + "/loop",
                                                outside.file("gone.jpg"), outside.file("note.txt")}));
    EXPECT_EQ(std::stoi(photoCount()), std::stoi(before) + 1);
    EXPECT_EQ(query("SELECT name FROM SqEvent WHERE primaryKey = (SELECT max(primaryKey) FROM SqEvent)"),
              std::vector<std::string>{"A"});
    EXPECT_FALSE(fs::exists(a + "/x.jpg"));  // committed as a copy: the source goes
    EXPECT_TRUE(fs::exists(a + "/half.jpg"));
    EXPECT_TRUE(fs::is_symlink(a + "/alias.jpg"));
    EXPECT_TRUE(fs::exists(outside.file("note.txt")));
}

}  // namespace

namespace {

// Only the file the walk found goes: not another one put in its place, not
// a link standing there.
TEST(ImportDeleteSourceTest, OnlyTheFileTheWalkFound) {
    import_test::ScratchFolder folder;
    const std::vector<uint8_t> bytes = {1, 2, 3};
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg", "target"}) writeAll(folder.file(name), bytes);
    struct Found {
        std::string path;
        struct stat st;
    };
    std::vector<Found> found;
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"}) {
        found.push_back({folder.file(name), {}});
        ASSERT_EQ(::lstat(found.back().path.c_str(), &found.back().st), 0);
    }
    auto remove = [&](const Found &f) { return ImportDeleteSource(f.path, f.st.st_dev, f.st.st_ino); };
    // b.jpg is replaced by another file, c.jpg by a link.
    writeAll(folder.file("b.new"), {9});
    ASSERT_EQ(::rename(folder.file("b.new").c_str(), folder.file("b.jpg").c_str()), 0);
    ASSERT_EQ(symlink("target", folder.file("c.new").c_str()), 0);
    ASSERT_EQ(::rename(folder.file("c.new").c_str(), folder.file("c.jpg").c_str()), 0);
    EXPECT_TRUE(remove(found[0]));
    EXPECT_FALSE(remove(found[1]));
    EXPECT_FALSE(remove(found[2]));
    EXPECT_FALSE(fs::exists(folder.file("a.jpg")));
    EXPECT_EQ(readAll(folder.file("b.jpg")), std::vector<uint8_t>{9});
    EXPECT_TRUE(fs::is_symlink(folder.file("c.jpg")));
    EXPECT_EQ(readAll(folder.file("target")), bytes);
}

}  // namespace

namespace {

// A second import while one runs waits its turn and starts when the first
// has ended.
TEST_F(ImportManagerTest, ASecondImportWaitsForTheFirst) {
    ImageDB *db = upgrade();
    import_test::ScratchFolder outside;
    for (const char *folder : {"A", "B"}) {
        fs::create_directories(outside.file(folder));
        writeAll(outside.file(std::string(folder) + "/" + folder + ".jpg"), jpeg);
    }
    const int before = std::stoi(photoCount());
    ImportManager &manager = ImportManager::sharedImportManager();
    manager.importFiles(NSArray::arrayWithObjects(outside / "A"), db, nullptr, true, false, false, 0, false);
    ASSERT_TRUE(manager.importIsRunning());
    ImportSession2 *first = manager.currentSession();
    manager.importFiles(NSArray::arrayWithObjects(outside / "B"), db, nullptr, true, false, false, 0, false);
    EXPECT_EQ(manager.queuedCount(), 1u);
    EXPECT_EQ(manager.currentSession(), first);  // the first still runs
    ASSERT_TRUE(manager.waitUntilIdle(60));
    EXPECT_EQ(manager.queuedCount(), 0u);
    EXPECT_EQ(std::stoi(photoCount()), before + 2);
    EXPECT_EQ(query("SELECT name FROM SqEvent ORDER BY primaryKey DESC LIMIT 2"),
              (std::vector<std::string>{"B", "A"}));  // in the order asked
}

// The Import command's open panel: it starts in "ImportLocation", takes files
// and folders together, keeps its folder in that default and imports what was
// chosen; Cancel imports nothing and changes nothing.
class ImportPanelTest : public ImportManagerTest {
protected:
    void SetUp() override {
        ImportManagerTest::SetUp();
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(1024, 768), 1));
        NSApplication::resetSharedApplication();
        NSApplication::sharedApplication();
    }
    void TearDown() override {
        KRVirtualScreen::drain();
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(nullptr);  // the program's screen again: it answers modal panels
        ImportManagerTest::TearDown();
    }
    static NSUInteger entry(NSSavePanel *panel, const std::string &name) {
        const auto &names = panel->entryNames();
        return NSUInteger(std::find(names.begin(), names.end(), name) - names.begin());
    }
};

TEST_F(ImportPanelTest, ChosenFilesAndFoldersComeInAndThePanelsFolderIsKept) {
    ImageDB *db = upgrade();
    import_test::ScratchFolder outside;
    fs::create_directories(outside.file("Start/Sub"));
    writeAll(outside.file("Start/a.jpg"), jpeg);
    writeAll(outside.file("Start/Sub/b.jpg"), jpeg);
    writeAll(outside.file("Start/c.jpg"), jpeg);  // not chosen
    writeAll(outside.file("Start/note.txt"), {'h', 'i'});  // not a picture: not listed
    NSUserDefaults *defaults = NSUserDefaults::standardUserDefaults().get();
    const std::string start = outside.file("Start");
    auto *screen = KRVirtualScreen::current();
    const int before = std::stoi(photoCount());
    for (bool confirm : {false, true}) {
        defaults->setObject(NSString::stringWithUTF8String(confirm ? start : outside.file("Start/Sub")),
                            "ImportLocation"_ns);
        std::string shownFolder, title, prompt;
        bool several = false, folders = false, noteListed = true;
        if (confirm) {
            screen->script([&] {
                auto *panel = kr_cast<NSOpenPanel>(NSApp->modalWindow());
                if (!panel) return false;
                shownFolder = panel->directory()->UTF8String();
                title = panel->title()->UTF8String();
                prompt = panel->prompt()->UTF8String();
                several = panel->allowsMultipleSelection();
                folders = panel->canChooseDirectories();
                noteListed = entry(panel, "note.txt") < panel->entryNames().size();
                panel->selectEntry(entry(panel, "a.jpg"), false);
                panel->selectEntry(entry(panel, "Sub"), true);
                panel->ok(nullptr);
                return true;
            }, "choose a.jpg and Sub");
        } else {
            screen->script([&] {
                auto *panel = kr_cast<NSOpenPanel>(NSApp->modalWindow());
                if (!panel) return false;
                panel->cancel(nullptr);
                return true;
            }, "cancel");
        }
        ImportManager::sharedImportManager().userImportFilesToDB(db);
        EXPECT_TRUE(screen->scriptFinished()) << screen->scriptFailure();
        ASSERT_TRUE(ImportManager::sharedImportManager().waitUntilIdle(120));
        if (!confirm) {
            EXPECT_EQ(std::stoi(photoCount()), before);
            EXPECT_EQ(defaults->stringForKey("ImportLocation"_ns)->UTF8String(), outside.file("Start/Sub"));
            continue;
        }
        EXPECT_EQ(shownFolder, start);
        EXPECT_EQ(title, "Import Photos");
        EXPECT_EQ(prompt, "Import");
        EXPECT_TRUE(several);
        EXPECT_TRUE(folders);
        EXPECT_FALSE(noteListed);
        EXPECT_EQ(std::stoi(photoCount()), before + 2);
        EXPECT_EQ(query("SELECT count(*) FROM SqFileInfo WHERE relativePath LIKE '%/c.jpg'").at(0), "0");
        EXPECT_EQ(defaults->stringForKey("ImportLocation"_ns)->UTF8String(), start);
    }
    // The user walks into Sub and takes a new picture there: the next panel
    // starts in Sub.
    writeAll(outside.file("Start/Sub/d.jpg"), kr_test::patternJPEG(40, 40, kr_test::Pattern::Noise));
    screen->script([&] {
        auto *panel = kr_cast<NSOpenPanel>(NSApp->modalWindow());
        if (!panel) return false;
        panel->openEntry(entry(panel, "Sub"));
        panel->selectEntry(entry(panel, "d.jpg"), false);
        panel->ok(nullptr);
        return true;
    }, "walk into Sub and choose d.jpg");
    ImportManager::sharedImportManager().userImportFilesToDB(db);
    EXPECT_TRUE(screen->scriptFinished()) << screen->scriptFailure();
    ASSERT_TRUE(ImportManager::sharedImportManager().waitUntilIdle(120));
    EXPECT_EQ(std::stoi(photoCount()), before + 3);
    EXPECT_EQ(defaults->stringForKey("ImportLocation"_ns)->UTF8String(), outside.file("Start/Sub"));
}

}  // namespace
