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
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <utility>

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

// One run of the driver in a child process, as the program runs it, or of
// the program itself.
struct DriverRun {
    std::string home, root;
    long killAt = 0;  // 0: not killed
    std::chrono::steady_clock::duration killAfter{};  // killed from outside this long after its start (0: not)
    bool count = false;
    bool tool = false;  // the program itself, not the driver in a fork of this test
    pid_t pid = -1;
    upgrade_test::ChildResult result;
};

int driverBody(const std::string &root)
{
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDOUT_FILENO);
    NSUserDefaults::resetStandardUserDefaults();
    NSBundle::setMainResourcesPath(NSSTR(std::string(KR_SOURCE_DIR "/resources")));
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

// The program on the run's library: no display, defaults answered, its
// output in the run's stderr file.
[[noreturn]] void execTool(const DriverRun &run)
{
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("TZ", "UTC", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        ::unsetenv(name);
    if (::chdir(run.home.c_str()) != 0)
        ::_exit(126);
    ::execl(KR_UPGRADE_TOOL, KR_UPGRADE_TOOL, "-KRAnswerDefaults", "YES", "-RootDirectory", run.root.c_str(),
            static_cast<char *>(nullptr));
    ::_exit(127);
}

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
    if (run.tool)
        execTool(run);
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
        [&](size_t i) { ADD_FAILURE() << "the run on " << runs[i].root << " passed its deadline"; },
        [&](size_t i) { return runs[i].killAfter; });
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

class KillRunTest : public ::testing::Test {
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
    DriverRun runOn(size_t n, long killAt, bool tool = false)
    {
        DriverRun run;
        run.root = mHome + "/run " + name(n);
        run.home = mHome + "/home " + name(n);
        run.killAt = killAt;
        run.tool = tool;
        if (!fs::exists(run.root))
            fs::copy(mHome + "/pristine", run.root, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        return run;
    }
    // The unkilled run (reference) has ended with 0; the killed runs have
    // been run. Killed before the commit, every input item is kept; a second
    // run of each ends like the reference (with 2 when the killed run had
    // finished). check(root) checks a finished library. Answers how many
    // runs were killed before and after the commit.
    std::pair<int, int> expectEndsLikeUnkilled(const Tree &input, const DriverRun &reference,
                                               const std::vector<DriverRun> &killed,
                                               const std::function<void(const std::string &)> &check)
    {
        const std::string finishedRows = dumpOf(reference.root);
        EXPECT_NE(finishedRows.find("SqPhotoInfo"), std::string::npos) << finishedRows;
        const Tree finished = comparable(tree(reference.root), reference.root);
        check(reference.root);
        std::vector<DriverRun> again;
        int before = 0, after = 0;
        std::vector<bool> finishedBeforeKill;
        for (const DriverRun &run : killed) {
            SCOPED_TRACE(killedWhen(run));
            // A kill from outside may come after the run has ended by itself.
            const bool endedFirst = run.killAfter != run.killAfter.zero() && run.result.exitCode == 0;
            EXPECT_TRUE(run.result.killed || endedFirst) << run.result.err;
            const bool committed = fs::exists(run.root + "/KestroMain.db");
            (committed ? after : before)++;
            if (!committed)
                expectInputsKept(input, tree(run.root), journalOf(run.root));
            // Killed once the finishing steps were done (only the launch mark
            // was left), the library is current: the next run says so.
            finishedBeforeKill.push_back(committed && !fs::exists(run.root + "/upgrade temp"));
            again.push_back(runOn(&run - killed.data() + 1, 0, run.tool));
        }
        runAll(again);
        for (size_t i = 0; i < again.size(); ++i) {
            const DriverRun &run = again[i];
            SCOPED_TRACE(killedWhen(killed[i]));
            EXPECT_EQ(run.result.exitCode, finishedBeforeKill[i] ? 2 : 0) << run.result.err;
            if (run.result.exitCode != (finishedBeforeKill[i] ? 2 : 0))
                continue;
            EXPECT_TRUE(fs::exists(run.root + "/KestroMain.db") && fs::exists(run.root + "/KestroAux.db"));
            Tree now = comparable(tree(run.root), run.root), expected = finished;
            if (finishedBeforeKill[i]) {
                now.erase("KestroLock.data");  // the launch mark of the killed run
                expected.erase("KestroLock.data");
            }
            EXPECT_EQ(differences(now, expected), "");
            EXPECT_EQ(dumpOf(run.root), finishedRows);
            check(run.root);
        }
        return {before, after};
    }
    static std::string killedWhen(const DriverRun &run)
    {
        if (run.killAt)
            return "killed at step " + std::to_string(run.killAt);
        return "killed after " +
               std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(run.killAfter).count()) + " ms";
    }
    std::string mHome;
};

class UpgradeRoadKillTest : public KillRunTest, public ::testing::WithParamInterface<int> {};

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

    const std::vector<long> kills = spreadSteps(steps, killsPerGeneration());
    std::vector<DriverRun> killed;
    for (size_t i = 0; i < kills.size(); ++i)
        killed.push_back(runOn(i + 1, kills[i]));
    runAll(killed);
    const auto [before, after] = expectEndsLikeUnkilled(
        input, reference[0], killed, [&](const std::string &root) { road_test::expectAlbumKinds(root, GetParam(), 8); });
    EXPECT_GT(before, 0);
    EXPECT_GT(after, 0);  // the commit lies inside the road
}

// Kills from outside: the program itself on a generation-3 library of 300
// photos that the independent writer (python3, from the old forms' byte
// layouts) writes, sent SIGKILL by this test at ten moments spread over an
// unkilled run's duration. Every next run ends like the unkilled one, which
// holds what the old library held.
TEST_F(KillRunTest, KilledFromOutsideTheNextRunEndsLikeAnUnkilledOne)
{
    const std::string writer = std::string(KR_SOURCE_DIR "/tests/fixtures/pyoldlib/");
    const std::string manifest = mHome + "/manifest.json";
    const std::string written = upgrade_test::commandOutput(
        "TZ=UTC LC_ALL=C python3 '" + writer + "make_old_library.py' '" + mHome + "/pristine' --generation 3 --dbvs 101" +
        " --photos 300 --manifest '" + manifest + "' 2>&1 && echo written");
    ASSERT_NE(written.find("written"), std::string::npos) << written;
    const Tree input = tree(mHome + "/pristine");
    std::vector<DriverRun> reference = {runOn(0, 0, true)};
    const auto started = std::chrono::steady_clock::now();
    runAll(reference);
    const auto duration = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(reference[0].result.exitCode, 0) << reference[0].result.err;

    // One at a time, as the unkilled run ran, so that the moments fall over
    // the whole road.
    constexpr int kKills = 10;
    std::vector<DriverRun> killed;
    for (int i = 0; i < kKills; ++i) {
        std::vector<DriverRun> one = {runOn(size_t(i) + 1, 0, true)};
        one[0].killAfter = duration * (2 * i + 1) / (2 * kKills);
        runAll(one);
        killed.push_back(one[0]);
    }
    auto counts = [&](const std::string &root) {
        const std::string problems = upgrade_test::commandOutput("TZ=UTC LC_ALL=C python3 '" + writer +
                                                                 "check_upgraded_library.py' '" + manifest + "' '" +
                                                                 root + "' counts 2>&1");
        EXPECT_EQ(problems, "") << root;
    };
    const auto [before, after] = expectEndsLikeUnkilled(input, reference[0], killed, counts);
    RecordProperty("KilledBeforeTheCommit", before);
    RecordProperty("KilledAfterTheCommit", after);
}

INSTANTIATE_TEST_SUITE_P(Generations, UpgradeRoadKillTest, ::testing::Values(1, 2, 3),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return "Generation" + std::to_string(info.param);
                         });

}  // namespace
