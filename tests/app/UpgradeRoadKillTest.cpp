// The whole road of each older generation killed at steps spread over its
// length, on both sides of the commit (the rename of "KestroMain.db" into the
// root). Killed before it, the user's files are as they were: new items are
// only the upgrade's own, and a file that moved did so through the journal
// (which the next start undoes). Killed before or after it, a second run
// ends with the same library, backup, placeholders and database rows as an
// unkilled one. The killed runs go side by side in child processes.
#include "app/AppController.h"
#include "app/AppServices.h"
#include "app/Kestro8UpgradeController.h"

#include "Utils/KRFaultSteps.h"
#include "platform/AppKit/KRTerminalFrontEnd.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSPropertyList.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "tests/Backup/ChildProcess.h"
#include "tests/app/RoadLibraries.h"
#include "tests/fixtures/SqliteReader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#ifndef __has_feature
#define __has_feature(x) 0
#endif

namespace {

namespace fs = std::filesystem;
using road_test::fileBytes;
using road_test::tree;
using Tree = std::map<std::string, std::string>;

// Kills per generation: 50, fewer under AddressSanitizer (each run is several
// times slower there); KR_KILL_RUNS sets another number.
int killsPerGeneration()
{
    if (const char *runs = std::getenv("KR_KILL_RUNS"); runs && std::atoi(runs) > 0)
        return std::atoi(runs);
#if defined(__SANITIZE_ADDRESS__) || __has_feature(address_sanitizer)
    return 20;
#else
    return 50;
#endif
}

// One run of the driver in a child process, as the program runs it.
struct DriverRun {
    std::string home, root;
    long killAt = 0;  // 0: not killed
    bool count = false;
    pid_t pid = -1;
    upgrade_test::ChildResult result;
};

int driverBody(const std::string &root)
{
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
}

std::string errPathOf(const DriverRun &run) { return run.home + "/stderr.txt"; }

void start(DriverRun &run)
{
    fs::create_directories(run.home);
    std::fflush(nullptr);
    run.pid = ::fork();
    if (run.pid != 0)
        return;
    const int err = ::open(errPathOf(run).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(err, STDERR_FILENO);
    ::setenv("HOME", run.home.c_str(), 1);
    ::setenv("KR_DEFAULTS_ROOT", (run.home + "/prefs").c_str(), 1);
    run.killAt ? ::setenv("KR_KILL_AT", std::to_string(run.killAt).c_str(), 1) : ::unsetenv("KR_KILL_AT");
    run.count ? ::setenv("KR_COUNT_STEPS", "1", 1) : ::unsetenv("KR_COUNT_STEPS");
    KRFaultStepsReload();
    std::exit(driverBody(run.root));
}

// Runs every driver, a few at once, each under a deadline.
void runAll(std::vector<DriverRun> &runs)
{
    road_test::runSideBySide(
        runs.size(),
        [&](size_t i) {
            start(runs[i]);
            return runs[i].pid;
        },
        [&](size_t i, int status) {
            DriverRun &run = runs[i];
            run.result.exited = WIFEXITED(status);
            run.result.exitCode = run.result.exited ? WEXITSTATUS(status) : -1;
            run.result.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            run.result.err = fileBytes(errPathOf(run));
        },
        std::chrono::seconds(120),
        [&](size_t i) { ADD_FAILURE() << "the run on " << runs[i].root << " passed its deadline"; });
}

// The rows of the library's databases as krtool prints them (clock values
// and unique ids masked).
std::string dumpOf(const std::string &root)
{
    return upgrade_test::commandOutput(std::string("'") + KR_KRTOOL + "' dump-db '" + root + "' 2>&1");
}

// The paths whose items differ between two trees, one per line.
std::string differences(const Tree &a, const Tree &b)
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

// The library's path reads <root> and the unique ids made by a run read
// <uid>, as in krtool's dump; the libraries of one test have paths of one
// length, so a binary property list naming its library compares whole. The
// metadata backup's globals carry the time of the run: compared without it.
std::string globalsWithoutTime(const std::string &item)
{
    const std::string bytes = item.substr(2);  // after "F "
    id plist = NSPropertyListSerialization::propertyListFromData(NSData::dataWithBytes(bytes.data(), bytes.size()),
                                                                 NSPropertyListMutableContainers);
    Ref<NSMutableDictionary> globals = kr_cast<NSMutableDictionary>(plist);
    if (!globals)
        return item;
    globals->removeObjectForKey("modificationDate"_ns);
    Ref<NSData> data = NSPropertyListSerialization::dataFromPropertyList(globals, NSPropertyListXMLFormat_v1_0);
    return "F " + std::string(reinterpret_cast<const char *>(data->bytes()), data->length());
}

Tree comparable(Tree tree, const std::string &root)
{
    static const std::regex uid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    for (auto &[rel, item] : tree) {
        if (rel == "Metadata Backup/Globals.krmeta")
            item = globalsWithoutTime(item);
        for (size_t at = item.find(root); at != std::string::npos; at = item.find(root, at))
            item.replace(at, root.size(), "<root>");
        item = std::regex_replace(item, uid, "<uid>");
    }
    tree.erase("KestroMain.db");  // database files carry dates: compared by their rows
    tree.erase("KestroAux.db");
    return tree;
}

// What the journal records: folders added and files moved (relative).
struct JournalRecords {
    std::set<std::string> adds;
    std::map<std::string, std::string> moves;  // source -> destination
};

JournalRecords journalOf(const std::string &root)
{
    JournalRecords records;
    std::istringstream in(fileBytes(root + "/FileJournal.txt"));
    std::vector<std::pair<std::string, std::vector<std::string>>> list;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("X (", 0) == 0 && !list.empty())
            list.pop_back();  // the operation failed: nothing of it took effect
        else if (!line.empty() && line[0] != '\t')
            list.push_back({line, {}});
        else if (!line.empty() && !list.empty())
            list.back().second.push_back(line.rfind("\t" + root + "/", 0) == 0 ? line.substr(root.size() + 2) : line);
    }
    for (const auto &[kind, lines] : list) {
        if (kind == "A (add)" && lines.size() == 1)
            records.adds.insert(lines[0]);
        else if (kind == "M (move file)" && lines.size() == 3)
            records.moves[lines[0]] = lines[2];
    }
    return records;
}

// Killed before the commit: every input item is where it was with its
// bytes, or moved through the journal with them; new items are only the
// upgrade's own, the journal's and what it records as added or moved in.
void expectInputsKept(const Tree &input, const Tree &killed, const JournalRecords &journal)
{
    static const std::set<std::string> extras = {"KestroLock.data", "KestroAux.db", "face.db", "face_blob.db",
                                                 "FileJournal.txt", "upgrade temp"};
    std::set<std::string> movedIn;
    for (const auto &[from, to] : journal.moves)
        movedIn.insert(to);
    for (const auto &[rel, item] : input) {
        const bool kept = killed.count(rel) && killed.at(rel) == item;
        const auto move = journal.moves.find(rel);
        const bool moved = move != journal.moves.end() && !killed.count(rel) && killed.count(move->second) &&
                           killed.at(move->second) == item;
        EXPECT_TRUE(kept || moved) << "changed " << rel;
    }
    for (const auto &[rel, item] : killed)
        EXPECT_TRUE(input.count(rel) || extras.count(rel) || rel.rfind("upgrade temp/", 0) == 0 ||
                    journal.adds.count(rel) || movedIn.count(rel))
            << "unexpected " << rel;
}

// Steps 1..steps, `count` of them spread evenly (all when there are fewer).
std::vector<long> spreadSteps(long steps, long count)
{
    std::vector<long> out;
    count = std::min(count, steps);
    for (long i = 0; i < count; ++i) {
        const long k = count == 1 ? 1 : 1 + i * (steps - 1) / (count - 1);
        if (out.empty() || out.back() != k)
            out.push_back(k);
    }
    return out;
}

class UpgradeRoadKillTest : public ::testing::TestWithParam<int> {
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
    // Run n's library and home; every library path has one length.
    std::string name(size_t n) const
    {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%03zu", n);
        return buffer;
    }
    DriverRun runOn(size_t n, long killAt)
    {
        DriverRun run;
        run.root = mHome + "/run " + name(n);
        run.home = mHome + "/home " + name(n);
        run.killAt = killAt;
        if (!fs::exists(run.root))
            fs::copy(mHome + "/pristine", run.root, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        return run;
    }
    std::string mHome;
};

TEST_P(UpgradeRoadKillTest, KilledAnywhereTheNextRunEndsLikeAnUnkilledOne)
{
    std::string error;
    ASSERT_TRUE(road_test::makeRoadLibraryWithAlbumKinds(mHome + "/pristine", GetParam(), 8, &error)) << error;
    const Tree input = tree(mHome + "/pristine");
    std::vector<DriverRun> reference = {runOn(0, 0)};
    reference[0].count = true;
    runAll(reference);
    ASSERT_EQ(reference[0].result.exitCode, 0) << reference[0].result.err;
    const long steps = upgrade_test::stepCount(reference[0].result.err);
    ASSERT_GT(steps, 5) << reference[0].result.err;
    const std::string finishedRows = dumpOf(reference[0].root);
    ASSERT_NE(finishedRows.find("SqPhotoInfo"), std::string::npos) << finishedRows;
    const Tree finished = comparable(tree(reference[0].root), reference[0].root);
    road_test::expectAlbumKinds(reference[0].root, GetParam(), 8);

    const std::vector<long> kills = spreadSteps(steps, killsPerGeneration());
    std::vector<DriverRun> killed, again;
    for (size_t i = 0; i < kills.size(); ++i)
        killed.push_back(runOn(i + 1, kills[i]));
    runAll(killed);
    int before = 0, after = 0;
    std::vector<bool> finishedBeforeKill;
    for (const DriverRun &run : killed) {
        SCOPED_TRACE("killed at step " + std::to_string(run.killAt) + " of " + std::to_string(steps));
        EXPECT_TRUE(run.result.killed) << run.result.err;
        const bool committed = fs::exists(run.root + "/KestroMain.db");
        (committed ? after : before)++;
        if (!committed)
            expectInputsKept(input, tree(run.root), journalOf(run.root));
        // Killed once the finishing steps were done (only the launch mark was
        // left), the library is current: the next run says so.
        finishedBeforeKill.push_back(committed && !fs::exists(run.root + "/upgrade temp"));
        again.push_back(runOn(&run - killed.data() + 1, 0));
    }
    runAll(again);
    for (size_t i = 0; i < again.size(); ++i) {
        const DriverRun &run = again[i];
        SCOPED_TRACE("killed at step " + std::to_string(kills[i]) + " of " + std::to_string(steps));
        ASSERT_EQ(run.result.exitCode, finishedBeforeKill[i] ? 2 : 0) << run.result.err;
        EXPECT_TRUE(fs::exists(run.root + "/KestroMain.db") && fs::exists(run.root + "/KestroAux.db"));
        Tree now = comparable(tree(run.root), run.root), expected = finished;
        if (finishedBeforeKill[i]) {
            now.erase("KestroLock.data");  // the launch mark of the killed run
            expected.erase("KestroLock.data");
        }
        EXPECT_EQ(differences(now, expected), "");
        EXPECT_EQ(dumpOf(run.root), finishedRows);
        road_test::expectAlbumKinds(run.root, GetParam(), 8);
    }
    EXPECT_GT(before, 0);
    EXPECT_GT(after, 0);  // the commit lies inside the road
}

INSTANTIATE_TEST_SUITE_P(Generations, UpgradeRoadKillTest, ::testing::Values(1, 2, 3),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return "Generation" + std::to_string(info.param);
                         });

}  // namespace
