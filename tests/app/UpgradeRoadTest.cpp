// The whole road on libraries written by the old-library builder: the driver
// with the program's services reads, converts and commits the library.
#include "app/AppController.h"
#include "app/AppServices.h"
#include "app/Kestro8UpgradeController.h"

#include "platform/AppKit/KRTerminalFrontEnd.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string bytesOf(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class UpgradeRoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kr-upgrade-road-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        mHome = pattern;
        ::setenv("HOME", mHome.c_str(), 1);
        ::setenv("KR_DEFAULTS_ROOT", (mHome + "/prefs").c_str(), 1);
        NSUserDefaults::resetStandardUserDefaults();
        NSBundle::setMainResourcesPath(NSSTR(std::string(KR_SOURCE_DIR) + "/resources"));
        NSBundle::setPreferredLanguages(NSArray::arrayWithObject("en"_ns));
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(1024, 768), 1));
        NSApplication::sharedApplication();
        mNull = ::open("/dev/null", O_RDWR);
        KRTerminalFrontEnd::install(std::make_unique<KRTerminalFrontEnd>(mNull, mNull, mNull, false, true));
        KRInstallAppServices();
        mDriver = makeRef<AppController>();
        mWindow = Kestro8UpgradeController::sharedInstance();
        mWindow->setAppController(mDriver.get());
        mWindow->configurePrepareState(nullptr);
    }
    void TearDown() override
    {
        Kestro8UpgradeController::resetSharedInstance();
        KRTerminalFrontEnd::install(nullptr);
        ::close(mNull);
        gUpgradeLibraryRoot = nullptr;
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>());
        NSBundle::setMainResourcesPath(nullptr);
        NSBundle::setPreferredLanguages(nullptr);
        NSUserDefaults::resetStandardUserDefaults();
        std::error_code ec;
        std::filesystem::remove_all(mHome, ec);
    }
    bool upgrade(const std::string &root)
    {
        gUpgradeLibraryRoot = NSSTR(root);
        mWindow->configureWorkState();
        const bool quits = mDriver->upgradeLibrary();
        mWindow->endWorkState();
        return quits;
    }

    std::string mHome;
    int mNull = -1;
    Ref<AppController> mDriver;
    Kestro8UpgradeController *mWindow = nullptr;
};

TEST_F(UpgradeRoadTest, GenerationThreeLibraryIsConvertedAndCommitted)
{
    const std::string root = mHome + "/Sample Library";
    std::string error;
    ASSERT_TRUE(oldlib::makeOldLibrary(root, 3, 12, &error)) << error;
    EXPECT_TRUE(upgrade(root));
    EXPECT_EQ(mDriver->exitStatus(), AppController::kExitUpgraded);
    EXPECT_TRUE(std::filesystem::exists(root + "/KestroMain.db"));
    EXPECT_TRUE(std::filesystem::exists(root + "/KestroAux.db"));
    EXPECT_FALSE(std::filesystem::exists(root + "/upgrade temp"));
    EXPECT_EQ(bytesOf(root + "/Contents/PkgInfo"), "KrlbKzto");
    EXPECT_EQ(bytesOf(root + "/Catalog6.kestro"), std::string("dbVS\0\0\0\x04\0\0\0\x96", 12));
    // The metadata backup: one file per photo and a complete status.
    size_t photoFiles = 0;
    for (auto &e : std::filesystem::recursive_directory_iterator(root + "/Metadata Backup/Photos"))
        photoFiles += e.is_regular_file();
    EXPECT_EQ(photoFiles, 12u);
    EXPECT_NE(bytesOf(root + "/Metadata Backup/BackupStatus.krmeta").find("Initial metadata backup is complete."),
              std::string::npos);
    EXPECT_EQ(bytesOf(root + "/KestroLock.data"), " ");  // the launch ended well
    Ref<NSString> written = NSUserDefaults::standardUserDefaults()->stringForKey("RootDirectory"_ns);
    EXPECT_TRUE(written && written->isEqualToString(NSSTR(root)));

    // A second run finds the library current and changes nothing.
    const auto before = std::filesystem::last_write_time(root + "/KestroMain.db");
    auto again = makeRef<AppController>();
    mWindow->setAppController(again.get());
    gUpgradeLibraryRoot = NSSTR(root);
    EXPECT_FALSE(again->upgradeLibrary());
    EXPECT_EQ(again->exitStatus(), AppController::kExitAlreadyCurrent);
    EXPECT_EQ(std::filesystem::last_write_time(root + "/KestroMain.db"), before);
}

}  // namespace
