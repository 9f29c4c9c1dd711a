// A copy import that deletes its sources, killed at random moments (the
// commit included): on reopening, the database is whole, every source is
// either still there or its photo holds a byte-identical original, and every
// file the database names for an imported photo exists.
#include "Import/ImportSession2.h"
#include "platform/Foundation/NSRunLoop.h"
#include "tests/Import/ImportLibraryFixture.h"

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include <csignal>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using import_test::readAll;
using import_test::writeAll;
using Clock = std::chrono::steady_clock;

constexpr int kPhotos = 200;

class ImportKillTest : public import_test::LibraryTest {
protected:
    // A converted library, closed again, and the sources beside it.
    void prepare() {
        fs::remove_all(root);
        fs::create_directories(root);
        ASSERT_TRUE(oldlib::writeGeneration3(root, oldlib::sampleLibrary(1, false)));
        upgrade();
        document->close();
        document = nullptr;
        fs::remove_all(sourceFolder);
        fs::create_directories(sourceFolder);
        sources.clear();
        for (int i = 0; i < kPhotos; ++i) {
            const std::string path = sourceFolder + "/IMG_" + std::to_string(1000 + i) + ".jpg";
            writeAll(path, kr_test::patternJPEG(8 + i % 40, 8 + i / 40, kr_test::Pattern::Gradient));
            sources.push_back({path, readAll(path)});
        }
    }
    // The import in a child process; killed after `killAfter` unless that
    // is negative. Answers whether the child ran to its end by itself.
    bool runChild(double killAfter) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            auto doc = makeRef<DBDocument>();
            if (!doc->setRoot(library.path(), false)) ::_exit(2);
            auto session = makeRef<ImportSession2>();
            session->initWithDB(doc->db(), nullptr);
            session->setRootPath(doc->db()->root());
            session->setCopyToLibrary(true);
            session->setDeleteSource(true);
            bool ended = false;
            NSNotificationCenter::defaultCenter()->addObserverForName("ICPostImport"_ns, nullptr,
                                                                      [&](NSNotification *) { ended = true; });
            auto paths = NSArray::arrayWithObjects(NSString::stringWithUTF8String(sourceFolder));
            if (!session->importFiles(paths, true)) ::_exit(3);
            if (!NSRunLoop::runUntil([&] { return ended; }, 100)) ::_exit(4);
            doc->close();
            ::_exit(0);
        }
        const auto deadline = Clock::now() + std::chrono::seconds(110);
        const auto killAt = Clock::now() + std::chrono::microseconds(int64_t(killAfter * 1e6));
        int status = 0;
        for (;;) {
            if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
            if ((killAfter >= 0 && Clock::now() >= killAt) || Clock::now() >= deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                return false;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    // The library as the next run finds it.
    void expectNothingLost() {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open_v2((root + "/KestroMain.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        EXPECT_EQ(kr_test::queryTexts(db, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
        const auto files = kr_test::queryTexts(db, "SELECT relativePath FROM SqFileInfo WHERE relativePath LIKE '%IMG_1%'");
        // A photo the file holds is shown: none stays hidden halfway.
        EXPECT_EQ(kr_test::queryTexts(db, "SELECT count(*) FROM SqPhotoInfo WHERE isVisible = 0"),
                  std::vector<std::string>{"0"});
        sqlite3_close(db);
        for (const std::string &rel : files) EXPECT_TRUE(fs::exists(root + "/" + rel)) << rel;
        for (const auto &[path, bytes] : sources) {
            if (fs::exists(path)) continue;
            const std::string name = fs::path(path).filename().string();
            bool held = false;
            for (const std::string &rel : files)
                held = held || (rel.rfind("Originals/", 0) == 0 && fs::path(rel).filename() == name &&
                                readAll(root + "/" + rel) == bytes);
            EXPECT_TRUE(held) << name << " is gone and no photo holds it";
        }
    }

    import_test::ScratchFolder outside;
    std::string sourceFolder = outside.file("Card");
    std::vector<std::pair<std::string, std::vector<uint8_t>>> sources;
};

TEST_F(ImportKillTest, KilledAnywhereNothingIsLost) {
    prepare();
    const auto started = Clock::now();
    ASSERT_TRUE(runChild(-1));
    const double whole = std::chrono::duration<double>(Clock::now() - started).count();
    expectNothingLost();
    for (const auto &source : sources) EXPECT_FALSE(fs::exists(source.first));  // all in: all gone
    std::mt19937 random(20261218);
    std::uniform_real_distribution<double> moment(0, whole);
    for (int run = 0; run < 10; ++run) {
        prepare();
        const double at = moment(random);
        SCOPED_TRACE(at);
        runChild(at);
        expectNothingLost();
    }
}

}  // namespace
