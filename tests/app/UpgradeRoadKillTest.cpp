// The whole road killed at steps spread over its length, on both sides of
// the commit (the rename of "KestroMain.db" into the root). Killed before it,
// the user's files are as they were (new items only the upgrade's own or
// folders the journal records as added); killed before or after it, a second
// run ends with the same library and database rows as an unkilled one.
#include "app/AppController.h"
#include "app/AppServices.h"
#include "app/Kestro8UpgradeController.h"

#include "Utils/KRFaultSteps.h"
#include "platform/AppKit/KRTerminalFrontEnd.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "tests/Backup/ChildProcess.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::string bytesOf(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Relative path -> content ("D" for a folder, "L target" for a link).
std::map<std::string, std::string> tree(const std::string &root)
{
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), root).string();
        if (it->is_symlink())
            out[rel] = "L " + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            out[rel] = "D";
        else
            out[rel] = "F " + bytesOf(it->path().string());
    }
    return out;
}

// One run of the driver in a child process, as the program runs it.
upgrade_test::ChildResult runDriver(const std::string &home, const std::string &root, const char *killAt,
                                    bool count)
{
    const std::map<std::string, std::string> env = {{"KR_KILL_AT", killAt ? killAt : ""},
                                                    {"KR_COUNT_STEPS", count ? "1" : ""},
                                                    {"HOME", home},
                                                    {"KR_DEFAULTS_ROOT", home + "/prefs"}};
    return upgrade_test::runChild(
        env,
        [root] {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, STDOUT_FILENO);
            NSUserDefaults::resetStandardUserDefaults();
            NSBundle::setMainResourcesPath(NSSTR(std::string(KR_SOURCE_DIR) + "/resources"));
            NSBundle::setPreferredLanguages(NSArray::arrayWithObject("en"_ns));
            NSApplication::resetSharedApplication();
            KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(1024, 768), 1));
            NSApplication::sharedApplication();
            KRTerminalFrontEnd::install(std::make_unique<KRTerminalFrontEnd>(null, null, null, false, true));
            KRInstallAppServices();
            auto driver = makeRef<AppController>();
            Kestro8UpgradeController *window = Kestro8UpgradeController::sharedInstance();
            window->setAppController(driver.get());
            window->configurePrepareState(nullptr);
            gUpgradeLibraryRoot = NSSTR(root);
            driver->upgradeLibrary();
            return driver->exitStatus();
        },
        60);
}

// The rows of the library's databases as krtool prints them (clock values
// masked).
std::string dumpOf(const std::string &root)
{
    return upgrade_test::commandOutput(std::string("'") + KR_KRTOOL + "' dump-db '" + root + "' 2>&1");
}

// The paths whose items differ between two trees, one per line.
std::string differences(const std::map<std::string, std::string> &a, const std::map<std::string, std::string> &b)
{
    std::string out;
    for (const auto &[rel, item] : a)
        if (!b.count(rel) || b.at(rel) != item)
            out += (b.count(rel) ? "changed " : "extra ") + rel + "\n";
    for (const auto &[rel, item] : b)
        if (!a.count(rel))
            out += "missing " + rel + "\n";
    return out;
}

// The backup files name their library's folder and its run: compared by
// name. Elsewhere (the album export files) the library's path reads <root>
// and the unique ids made by the run read <uid>, as in krtool's dump.
std::map<std::string, std::string> comparable(std::map<std::string, std::string> tree, const std::string &root)
{
    for (auto &[rel, item] : tree) {
        if (rel.rfind("Metadata Backup/", 0) == 0 && item != "D")
            item = "F";
        for (size_t at = item.find(root); at != std::string::npos; at = item.find(root, at))
            item.replace(at, root.size(), "<root>");
        static const std::regex uid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
        item = std::regex_replace(item, uid, "<uid>");
    }
    return tree;
}

// The folders the journal records as added ("A (add)" records), relative.
std::set<std::string> journalAdds(const std::string &root)
{
    std::set<std::string> adds;
    std::istringstream in(bytesOf(root + "/FileJournal.txt"));
    std::string line;
    bool add = false;
    while (std::getline(in, line)) {
        if (add && !line.empty() && line[0] == '\t' && line.rfind("\t" + root + "/", 0) == 0)
            adds.insert(line.substr(root.size() + 2));
        add = line == "A (add)";
    }
    return adds;
}

// The items an interrupted upgrade may add before its commit.
bool isUpgradeExtra(const std::string &rel, const std::set<std::string> &journalled)
{
    static const std::set<std::string> names = {"KestroLock.data", "KestroAux.db", "face.db", "face_blob.db",
                                                "FileJournal.txt", "upgrade temp"};
    return names.count(rel) || rel.rfind("upgrade temp/", 0) == 0 || journalled.count(rel);
}

class UpgradeRoadKillTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kr-upgrade-kill-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        mHome = pattern;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(mHome, ec);
    }
    std::string library(const std::string &name)
    {
        const std::string root = mHome + "/" + name;
        std::string error;
        EXPECT_TRUE(oldlib::makeOldLibrary(root, 3, 8, &error)) << error;
        return root;
    }
    std::string mHome;
};

TEST_F(UpgradeRoadKillTest, KilledAnywhereTheNextRunEndsLikeAnUnkilledOne)
{
    const std::string reference = library("reference");
    const auto input = tree(reference);
    upgrade_test::ChildResult counted = runDriver(mHome, reference, nullptr, true);
    ASSERT_EQ(counted.exitCode, 0) << counted.err;
    const long steps = upgrade_test::stepCount(counted.err);
    ASSERT_GT(steps, 5) << counted.err;
    const std::string finishedRows = dumpOf(reference);
    ASSERT_NE(finishedRows.find("SqPhotoInfo"), std::string::npos) << finishedRows;
    auto finished = tree(reference);
    finished.erase("KestroMain.db");  // database files differ in their dates; compared by their rows
    finished.erase("KestroAux.db");

    const long stride = std::max(1L, steps / 30);
    int before = 0, after = 0;
    for (long k = 1; k <= steps; k += stride) {
        SCOPED_TRACE("killed at step " + std::to_string(k) + " of " + std::to_string(steps));
        const std::string root = library("run " + std::to_string(k));
        upgrade_test::ChildResult killed = runDriver(mHome, root, std::to_string(k).c_str(), false);
        ASSERT_TRUE(killed.killed) << killed.err;
        if (fs::exists(root + "/KestroMain.db")) {
            ++after;
        } else {
            ++before;
            const auto killedTree = tree(root);
            const auto journalled = journalAdds(root);
            for (const auto &[rel, item] : input)
                EXPECT_TRUE(killedTree.count(rel) && killedTree.at(rel) == item) << "changed " << rel;
            for (const auto &[rel, item] : killedTree)
                EXPECT_TRUE(input.count(rel) || isUpgradeExtra(rel, journalled)) << "unexpected " << rel;
        }
        // Killed once the finishing steps were done (only the launch mark was
        // left), the library is current: the next run says so.
        const bool finishedBeforeKill = fs::exists(root + "/KestroMain.db") && !fs::exists(root + "/upgrade temp");
        upgrade_test::ChildResult again = runDriver(mHome, root, nullptr, false);
        ASSERT_EQ(again.exitCode, finishedBeforeKill ? 2 : 0) << again.err;
        auto now = tree(root), expected = finished;
        if (finishedBeforeKill) {
            now.erase("KestroLock.data");
            expected.erase("KestroLock.data");
        }
        EXPECT_TRUE(now.count("KestroMain.db") && now.count("KestroAux.db"));
        now.erase("KestroMain.db");
        now.erase("KestroAux.db");
        EXPECT_EQ(differences(comparable(now, root), comparable(expected, reference)), "");
        EXPECT_EQ(dumpOf(root), finishedRows);
        fs::remove_all(root);
    }
    EXPECT_GT(before, 0);
    EXPECT_GT(after, 0);  // the commit lies inside the road
}

}  // namespace
