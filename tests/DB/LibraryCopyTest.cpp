// The copy of a whole library beside it: refused with a choice when its disk
// has no room, a faithful copy (links as links) with its progress and the
// closing alert otherwise, and a file that cannot be copied asks whether to
// go on without it.
#include "DBTestSupport.h"

#include "DB/DBServices.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace {

class RoomyDisk : public DBApplicationDelegate {
public:
    explicit RoomyDisk(uint64_t free) : free(free) { DBApplication::setDelegate(this); }
    ~RoomyDisk() override { DBApplication::setDelegate(nullptr); }
    uint32_t addDB(ImageDB *) override { return 1; }
    void removeDB(ImageDB *) override {}
    ImageDB *dbWithKey(uint32_t) override { return nullptr; }
    uint64_t freeSpaceAtPath(const Ref<NSString> &path) override {
        asked.push_back(path->UTF8String());
        return free;
    }
    uint64_t free;
    std::vector<std::string> asked;
};

std::string readAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A library folder "Lib" with a photo in a folder, a text file and a link to
// the folder; the copy goes beside it as "Lib.backup".
struct CopyFixture {
    CopyFixture() {
        std::filesystem::create_directories(root + "/Originals");
        std::ofstream(root + "/Originals/one.jpg", std::ios::binary) << std::string(3000, 'j');
        std::ofstream(root + "/notes.txt") << "notes";
        std::filesystem::create_directory_symlink("Originals", root + "/Latest");
        db->_setRoot(NSString::stringWithUTF8String(root.c_str()));
    }
    DBTempDir parent;
    std::string root = parent.file("Lib"), copy = parent.file("Lib.backup");
    TestStore db;
};

}  // namespace

TEST(LibraryCopyTest, NoRoomOffersQuitOrGoingOnWithoutACopy) {
    for (auto [button, answer] : {std::pair{0, 0}, std::pair{1, -1}}) {
        RoomyDisk disk(1000);  // the library needs more than 3000 bytes
        ScriptedAlerts alerts;
        alerts.answers["DBLibraryBackupNoSpaceTitle"] = button;
        CopyFixture f;
        EXPECT_EQ(f.db->_backupLibrary(), answer) << button;
        EXPECT_EQ(alerts.shown, std::vector<std::string>{"DBLibraryBackupNoSpaceTitle"});
        EXPECT_EQ(disk.asked, std::vector<std::string>{f.root});
        EXPECT_FALSE(f.parent.has("Lib.backup"));
    }
}

TEST(LibraryCopyTest, TheCopyHoldsEveryItemAndLinksStayLinks) {
    RoomyDisk disk(uint64_t(1) << 40);
    ScriptedAlerts alerts;
    CopyFixture f;
    EXPECT_EQ(f.db->_backupLibrary(), 1);
    EXPECT_EQ(alerts.shown, std::vector<std::string>{"DBLibraryComplete"});
    EXPECT_EQ(readAll(f.copy + "/Originals/one.jpg"), std::string(3000, 'j'));
    EXPECT_EQ(readAll(f.copy + "/notes.txt"), "notes");
    EXPECT_TRUE(std::filesystem::is_symlink(f.copy + "/Latest"));
    EXPECT_EQ(std::filesystem::read_symlink(f.copy + "/Latest"), "Originals");
    // Five items (the folder, Originals, one.jpg, Latest, notes.txt): the
    // progress ran to the end of its range.
    EXPECT_NEAR(alerts.progressDone, 5.0, 1e-3);
    EXPECT_EQ(readAll(f.root + "/notes.txt"), "notes");  // the library itself is untouched
}

TEST(LibraryCopyTest, AFileThatCannotBeCopiedAsksWhetherToGoOn) {
    for (int button : {0, 1}) {
        RoomyDisk disk(uint64_t(1) << 40);
        ScriptedAlerts alerts;
        alerts.answers["AppName"] = button;  // 0: continue, 1: cancel
        CopyFixture f;
        ASSERT_EQ(::mkfifo((f.root + "/Originals/pipe").c_str(), 0600), 0);
        EXPECT_EQ(f.db->_backupLibrary(), 1) << button;
        EXPECT_EQ(alerts.shown, (std::vector<std::string>{"AppName", "DBLibraryComplete"})) << button;
        EXPECT_EQ(f.parent.has("Lib.backup/notes.txt"), button == 0) << button;
        EXPECT_FALSE(f.parent.has("Lib.backup/Originals/pipe"));
    }
}
