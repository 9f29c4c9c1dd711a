// The library scanner on a converted library: every finding is one line of
// the logger in the domain "Library Scan".
#include "Upgrade/KRLibraryScanner.h"

#include "DB/DBDocument.h"
#include "Utils/KRLogger.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "tests/Backup/UpgradeTestSupport.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>

using namespace upgrade_test;

namespace {

// The scan lines: key and message of each line of the domain.
std::vector<std::string> scanLines(const std::string &output)
{
    std::vector<std::string> lines;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Library Scan\t", 0) != 0)
            continue;
        std::vector<std::string> fields;
        std::istringstream f(line);
        std::string field;
        while (std::getline(f, field, '\t'))
            fields.push_back(field);
        if (fields.size() >= 4)
            lines.push_back(fields[1] + ": " + fields[3]);
    }
    return lines;
}

// A private HOME, preferences folder, logger and string tables for the
// test's life: whatever way the test ends, the process gets its own back.
class PrivateHome {
public:
    explicit PrivateHome(const ScratchFolder &home)
        : mHome(saved("HOME")), mDefaultsRoot(saved("KR_DEFAULTS_ROOT"))
    {
        ::setenv("HOME", home.path().c_str(), 1);
        ::setenv("KR_DEFAULTS_ROOT", (home / "prefs").c_str(), 1);
        NSUserDefaults::resetStandardUserDefaults();
        KRLogger::resetSharedLogger();
        NSBundle::setMainResourcesPath(NSSTR(std::string(KR_SOURCE_DIR "/resources")));
        NSBundle::setPreferredLanguages(NSArray::arrayWithObject("en"_ns));
    }
    ~PrivateHome()
    {
        restore("HOME", mHome);
        restore("KR_DEFAULTS_ROOT", mDefaultsRoot);
        KRLogger::resetSharedLogger();
        NSBundle::setMainResourcesPath(nullptr);
        NSBundle::setPreferredLanguages(nullptr);
        NSUserDefaults::resetStandardUserDefaults();
    }
    PrivateHome(const PrivateHome &) = delete;
    PrivateHome &operator=(const PrivateHome &) = delete;

private:
    static std::optional<std::string> saved(const char *name)
    {
        const char *value = ::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    static void restore(const char *name, const std::optional<std::string> &value)
    {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    std::optional<std::string> mHome, mDefaultsRoot;
};

TEST(KRLibraryScannerTest, MissingModifiedFolderIsOneLineAndTheOthersAreScanned)
{
    ScratchFolder home;
    PrivateHome privateHome(home);

    const std::string root = home / "Library";
    std::string error;
    ASSERT_TRUE(oldlib::makeOldLibrary(root, 3, 6, &error)) << error;
    auto document = makeRef<DBDocument>();
    ASSERT_TRUE(document->setRoot(NSSTR(root), false));
    writeFile(root + "/Originals/stray.txt", "not a year");
    std::filesystem::create_directories(root + "/Originals/2007/No Event");
    std::filesystem::create_directories(root + "/Data");

    testing::internal::CaptureStdout();
    KRLibraryScanner::initWithDB(document->db())->scanDB();
    const std::vector<std::string> lines = scanLines(testing::internal::GetCapturedStdout());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Orphan directory: Orphan roll directory at " + root + "/Originals/2007/No Event",
                         "Orphan file: Orphan file at " + root + "/Originals/stray.txt",
                         "Missing Directory: Library directory missing at " + root + "/Modified",
                     }));
    document->close();
}

// A test body that fails half-way, as an assertion of the scan test would.
void failInsidePrivateHome()
{
    ScratchFolder home;
    PrivateHome privateHome(home);
    ASSERT_TRUE(false) << "planted failure";
}

TEST(KRLibraryScannerTest, AFailedTestLeavesHomeAsItWas)
{
    const char *before = ::getenv("HOME");
    const std::string kept = before ? before : "";
    EXPECT_FATAL_FAILURE(failInsidePrivateHome(), "planted failure");
    ASSERT_EQ(::getenv("HOME") != nullptr, before != nullptr);
    if (before) {
        EXPECT_EQ(std::string(::getenv("HOME")), kept);
    }
}

}  // namespace
