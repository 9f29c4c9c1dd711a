// The program as a user starts it, on a terminal front-end that answers
// every alert and presses Continue once: the library comes from the argument
// domain or the stored preferences; the exit status says what happened.
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSString.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace {

struct RunResult {
    int status = -1;
    std::string output;  // standard output, then standard error
    std::string errors;  // standard error
    double seconds = 0;
};

std::string bytesOf(const std::string &path);

// Runs the tool with a private HOME and preferences folder, its own folder
// of applications ("Applications" in HOME), no display and no terminal (told
// to answer defaults unless `flag` is false); the deadline ends a run that
// hangs.
RunResult runTool(const std::string &home, const std::string &arguments, bool flag = true,
                  const std::string &runAs = "")
{
    const std::string errors = home + "/stderr.txt";
    const std::string command = "cd '" + home + "' && HOME='" + home + "' KR_DEFAULTS_ROOT='" + home +
                                "/prefs' KR_APPLICATIONS_PATH='" + home + "/Applications' DISPLAY= WAYLAND_DISPLAY= KR_DISPLAY= "
                                "KR_ANSWER_DEFAULTS= timeout 60 " +
                                runAs + " '" KR_UPGRADE_TOOL "' " + (flag ? "-KRAnswerDefaults YES " : "") +
                                arguments + " </dev/null 2>'" + errors + "'";
    RunResult result;
    const auto start = std::chrono::steady_clock::now();
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 512> buffer{};
    while (fgets(buffer.data(), buffer.size(), pipe))
        result.output += buffer.data();
    int status = pclose(pipe);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.errors = bytesOf(errors);
    std::filesystem::remove(errors);
    result.output += result.errors;
    return result;
}

// Every item below root: relative path -> bytes ("D" for a folder).
std::map<std::string, std::string> treeOf(const std::string &root);

std::string bytesOf(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::map<std::string, std::string> treeOf(const std::string &root)
{
    std::map<std::string, std::string> out;
    for (auto &e : std::filesystem::recursive_directory_iterator(root))
        out[std::filesystem::relative(e.path(), root).string()] =
            e.is_directory() ? "D" : "F " + bytesOf(e.path().string());
    return out;
}

// Every item below root with its kind, size, modification time (to the
// nanosecond) and, for files, bytes; links by their target.
std::map<std::string, std::string> statTreeOf(const std::string &root)
{
    std::map<std::string, std::string> out;
    for (auto &e : std::filesystem::recursive_directory_iterator(root)) {
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        std::string item = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
        if (S_ISREG(st.st_mode))
            item += " " + bytesOf(e.path().string());
        else if (S_ISLNK(st.st_mode))
            item += " -> " + std::filesystem::read_symlink(e.path()).string();
        out[std::filesystem::relative(e.path(), root).string()] = item;
    }
    return out;
}

class UpgradeToolLaunchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kr-launch-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mRoot = pattern;
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(mRoot, ec);
    }
    Ref<NSDictionary> storedDefaults() const
    {
        return NSDictionary::dictionaryWithContentsOfFile(NSSTR(mRoot + "/prefs/vnd.zenta.Kestro.plist"));
    }
    std::string mRoot;
};

TEST_F(UpgradeToolLaunchTest, RegistersDefaultsAndReportsAMissingLibrary)
{
    RunResult run = runTool(mRoot, "-RootDirectory /nonexistent/Library");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("Library: /nonexistent/Library"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Alert: No library was found to upgrade."), std::string::npos) << run.output;

    auto stored = storedDefaults();
    ASSERT_TRUE(stored) << "the application's domain was not written";
    EXPECT_GT(stored->count(), 100u);
    // Registered defaults as python's plistlib reads the stored domain, each
    // of its own type: the YES/NO texts as strings, flags as booleans.
    const std::string plist = mRoot + "/prefs/vnd.zenta.Kestro.plist";
    FILE *reader = popen(("python3 -c \"import plistlib,sys\n"
                          "d = plistlib.load(open(sys.argv[1], 'rb'))\n"
                          "for k in sys.argv[2:]: print(k, repr(d.get(k)))\" '" +
                          plist +
                          "' ThumbnailSize MaxThumbSize ScrollAnimationFrameRate DoubleClickDetailBehavior "
                          "ShowCaptions NumberOfMonths PrintImageDPI DPAPClient.isEnabled PublishPollingInterval2 "
                          "XylaraShowCaptions")
                             .c_str(),
                         "r");
    ASSERT_TRUE(reader);
    std::string read;
    std::array<char, 512> line{};
    while (fgets(line.data(), line.size(), reader))
        read += line.data();
    EXPECT_EQ(pclose(reader), 0) << read;
    EXPECT_EQ(read, "ThumbnailSize 0.5\n"
                    "MaxThumbSize 360\n"
                    "ScrollAnimationFrameRate 60.0\n"
                    "DoubleClickDetailBehavior 'DoubleClickMagnifies'\n"
                    "ShowCaptions 'NO'\n"
                    "NumberOfMonths 12\n"
                    "PrintImageDPI 300.0\n"
                    "DPAPClient.isEnabled 'YES'\n"
                    "PublishPollingInterval2 -1\n"
                    "XylaraShowCaptions False\n");
    // The argument domain is not persistent, and nothing was upgraded.
    EXPECT_FALSE(stored->objectForKey("RootDirectory"_ns));
}

const std::string kCouldNotOpen = "Alert: Kestro could not be opened.\n";

TEST_F(UpgradeToolLaunchTest, UpgradesAGenerationThreeLibraryOnceThenFindsItCurrent)
{
    const std::string library = mRoot + "/Sample Library";
    std::string error;
    ASSERT_TRUE(oldlib::makeOldLibrary(library, 3, 6, &error)) << error;
    RunResult run = runTool(mRoot, "-RootDirectory '" + library + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Upgraded library: " + library), std::string::npos) << run.output;
    // The default answer opens the application, which is not there: the run
    // says so and where the library is, and still ends as upgraded.
    EXPECT_NE(run.output.find("-> Open Kestro (default)\n" + kCouldNotOpen + "Your upgraded library is at " + library +
                              ". Open it with Kestro once Kestro is installed.\n[1] OK*\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(bytesOf(library + "/Catalog6.kestro"), std::string("dbVS\0\0\0\x04\0\0\0\x96", 12));
    EXPECT_EQ(bytesOf(library + "/Contents/PkgInfo"), "KrlbKzto");
    EXPECT_FALSE(std::filesystem::exists(library + "/upgrade temp"));
    auto stored = storedDefaults();
    ASSERT_TRUE(stored);
    EXPECT_TRUE(kr_cast<NSString>(stored->objectForKey("RootDirectory"_ns)) &&
                kr_cast<NSString>(stored->objectForKey("RootDirectory"_ns))->isEqualToString(NSSTR(library)));

    // A second run finds the library current and changes nothing in it: the
    // same items with the same sizes, times and bytes.
    const auto upgraded = statTreeOf(library);
    RunResult again = runTool(mRoot, "");  // from the stored RootDirectory
    EXPECT_EQ(again.status, 2) << again.output;
    EXPECT_NE(again.output.find("The library is already in the current format."), std::string::npos) << again.output;
    const auto after = statTreeOf(library);
    for (const auto &[rel, item] : upgraded)
        EXPECT_TRUE(after.count(rel) && after.at(rel) == item) << "changed or removed: " << rel;
    for (const auto &[rel, item] : after)
        EXPECT_TRUE(upgraded.count(rel)) << "added: " << rel;
}

// A library named by a path relative to the folder the tool starts in is
// upgraded and committed as one named whole, and stored as the absolute path
// (an earlier run left the new databases in "upgrade temp", the old catalog
// in place, and still said the library was upgraded).
TEST_F(UpgradeToolLaunchTest, ALibraryNamedRelativeToTheStartingFolderIsUpgradedAndStoredWhole)
{
    const std::string library = mRoot + "/Sample Library";
    std::string error;
    ASSERT_TRUE(oldlib::makeOldLibrary(library, 3, 6, &error)) << error;
    for (const char *named : {"'Sample Library'", "'./Sample Library/'"}) {
        SCOPED_TRACE(named);
        if (named[1] == '.') {  // the second name: a fresh copy of the old library
            std::filesystem::remove_all(library);
            std::filesystem::remove_all(mRoot + "/prefs");
            ASSERT_TRUE(oldlib::makeOldLibrary(library, 3, 6, &error)) << error;
        }
        RunResult run = runTool(mRoot, std::string("-RootDirectory ") + named);  // the tool starts in mRoot
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("Upgraded library: " + library), std::string::npos) << run.output;
        EXPECT_TRUE(bytesOf(library + "/Catalog6.kestro") == std::string("dbVS\0\0\0\x04\0\0\0\x96", 12))
            << "the old catalog is still there";
        EXPECT_TRUE(std::filesystem::exists(library + "/KestroMain.db"));
        EXPECT_FALSE(std::filesystem::exists(library + "/upgrade temp"));
        EXPECT_FALSE(std::filesystem::exists(library + "/FileJournal.txt"));
        auto stored = storedDefaults();
        ASSERT_TRUE(stored);
        auto root = kr_cast<NSString>(stored->objectForKey("RootDirectory"_ns));
        EXPECT_TRUE(root && root->isEqualToString(NSSTR(library))) << (root ? root->UTF8String() : "none");
    }
}

// An application that can be started is started by the default answer,
// and nothing is said against it.
TEST_F(UpgradeToolLaunchTest, TheDefaultAnswerStartsTheApplicationWhenItIsThere)
{
    const std::string app = mRoot + "/Applications/Kestro.app";
    std::filesystem::create_directories(app);
    std::ofstream(app + "/Kestro") << "#!/bin/sh\n: > \"$HOME/started\"\n";
    std::filesystem::permissions(app + "/Kestro", std::filesystem::perms::owner_all);
    const std::string library = mRoot + "/Sample Library";
    std::string error;
    ASSERT_TRUE(oldlib::makeOldLibrary(library, 3, 2, &error)) << error;
    RunResult run = runTool(mRoot, "-RootDirectory '" + library + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("-> Open Kestro (default)"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(kCouldNotOpen), std::string::npos) << run.output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(mRoot + "/started") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(std::filesystem::exists(mRoot + "/started")) << "the application was not started";
}

// Libraries the tool cannot upgrade: it says so, exits 1, and the user's
// files are as they were; nothing is stored as the library.
TEST_F(UpgradeToolLaunchTest, UnreadableLibrariesStayAsTheyWere)
{
    struct Case {
        const char *name;
        std::function<void(const std::string &)> make;
    } cases[] = {
        {"generation 0", [](const std::string &root) { std::filesystem::create_directories(root + "/Originals"); }},
        {"professional library",
         [](const std::string &root) {
             std::filesystem::create_directories(root + "/Database");
             std::ofstream(root + "/Database/Library.lndb") << "x";
         }},
        {"chunked file of version 150",
         [](const std::string &root) {
             ASSERT_TRUE(oldlib::writeGeneration3(root, oldlib::sampleLibrary(6, false), 150));
         }},
        {"truncated chunked file",
         [](const std::string &root) {
             std::vector<uint8_t> bytes = oldlib::generation3Bytes(oldlib::sampleLibrary(6, false));
             std::filesystem::create_directories(root);
             std::ofstream(root + "/Catalog6.kestro", std::ios::binary)
                 .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size() / 2));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string library = mRoot + "/" + c.name;
        c.make(library);
        const auto before = treeOf(library);
        RunResult run = runTool(mRoot, "-RootDirectory '" + library + "'");
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("Alert: This library cannot be upgraded."), std::string::npos) << run.output;
        // Not even the lock of the run is left behind.
        auto after = treeOf(library);
        for (const auto &[rel, item] : after)
            EXPECT_TRUE(before.count(rel) && before.at(rel) == item) << "added or changed: " << rel;
        for (const auto &[rel, item] : before)
            EXPECT_TRUE(after.count(rel)) << "removed: " << rel;
        auto stored = storedDefaults();
        EXPECT_FALSE(stored && stored->objectForKey("RootDirectory"_ns));
    }
}

constexpr const char *kDefaultsAnswered =
    "No terminal and no display: the upgrade window and every question are answered with their defaults.";

// No terminal, no display and no flag: the run answers every question with
// its default, says so, and ends; a library it cannot reach ends it at once,
// before any upgrade starts.
TEST_F(UpgradeToolLaunchTest, WithNoOneToAnswerTheDefaultsAreAnsweredAndTheRunEnds)
{
    RunResult missing = runTool(mRoot, "-RootDirectory /nonexistent/Library", false);
    EXPECT_EQ(missing.status, 1) << missing.output;
    EXPECT_LT(missing.seconds, 20.0);
    EXPECT_NE(missing.errors.find(kDefaultsAnswered), std::string::npos) << missing.output;
    EXPECT_NE(missing.output.find("Alert: No library was found to upgrade."), std::string::npos) << missing.output;
    EXPECT_EQ(missing.output.find("Upgrading your library"), std::string::npos) << missing.output;

    const std::string library = mRoot + "/Sample Library";
    std::string error;
    ASSERT_TRUE(oldlib::makeOldLibrary(library, 3, 6, &error)) << error;
    RunResult run = runTool(mRoot, "-RootDirectory '" + library + "'", false);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.errors.find(kDefaultsAnswered), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Upgraded library: " + library), std::string::npos) << run.output;
    EXPECT_EQ(bytesOf(library + "/Contents/PkgInfo"), "KrlbKzto");
}

// The superuser reads every folder: it runs the tool as an ordinary user.
TEST_F(UpgradeToolLaunchTest, AFolderThatCannotBeReadEndsTheRunAtOnce)
{
    constexpr const char *kSetpriv = "/usr/bin/setpriv";
    std::string runAs;
    if (::geteuid() == 0) {
        ASSERT_EQ(::access(kSetpriv, X_OK), 0) << "util-linux's setpriv runs the tool as an ordinary user";
        ASSERT_EQ(::chown(mRoot.c_str(), 65534, 65534), 0);
        runAs = std::string(kSetpriv) + " --reuid=65534 --regid=65534 --clear-groups";
    }
    const std::string library = mRoot + "/Locked Library";
    std::string error;
    ASSERT_TRUE(oldlib::makeOldLibrary(library, 3, 2, &error)) << error;
    ASSERT_EQ(::chmod(library.c_str(), 0), 0);
    RunResult run = runTool(mRoot, "-RootDirectory '" + library + "'", true, runAs);
    ::chmod(library.c_str(), 0755);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_LT(run.seconds, 20.0);
    EXPECT_NE(run.output.find("Alert: This library cannot be upgraded."), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Upgrading your library"), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(library + "/KestroLock.data"));
}

// The arguments are printed, and no window opens.
TEST_F(UpgradeToolLaunchTest, HelpPrintsTheArgumentsAndExits)
{
    for (const char *asked : {"--help", "-h", "-RootDirectory /nonexistent -h"}) {
        SCOPED_TRACE(asked);
        RunResult run = runTool(mRoot, asked, false);
        EXPECT_EQ(run.status, 0) << run.output;
        for (const char *argument : {"-RootDirectory PATH", "-KRAnswerDefaults YES", "-KRDisplay virtual|sdl"})
            EXPECT_NE(run.output.find(argument), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Library:"), std::string::npos) << run.output;
        EXPECT_FALSE(std::filesystem::exists(mRoot + "/prefs/vnd.zenta.Kestro.plist"));
    }
    // The value of an argument is not taken for the question.
    RunResult named = runTool(mRoot, "-RootDirectory -h");
    EXPECT_EQ(named.status, 1) << named.output;
    EXPECT_EQ(named.output.find("-KRDisplay virtual|sdl"), std::string::npos) << named.output;
}

}  // namespace
