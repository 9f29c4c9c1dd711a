// The library finder through the program's installation: a library picked
// in its open panel becomes the one the upgrade window works on, and going
// on with a library makes it the default one and shows the program's window
// without delay (no library window opens in this tool).
#include "Upgrade/ArchiveDocument.h"
#include "Upgrade/LibraryFinder.h"
#include "app/AppController.h"
#include "app/ProgramHosts.h"
#include "tests/app/AppTestSupport.h"

#include <fstream>

namespace {

using namespace app_test;

class LibraryFinderProgramTest : public AppTest {
protected:
    void SetUp() override { setUpProgram(); }
    // A folder holding the marker file of a generation-3 library.
    std::string olderLibrary(const std::string &name)
    {
        const std::string root = mHome + "/" + name;
        std::filesystem::create_directories(root);
        std::ofstream(root + "/Catalog6.kestro") << "x";
        return root;
    }
};

TEST_F(LibraryFinderProgramTest, APickedLibraryGoesToTheUpgradeAndAChosenOneBecomesTheDefault)
{
    LibraryFinderHost *host = LibraryFinderInstalledHost();
    ASSERT_TRUE(dynamic_cast<ProgramLibraryFinderHost *>(host));
    const std::string older = olderLibrary("Old Photos");
    host->newLibraryChosen(NSSTR(older));
    ASSERT_TRUE(gUpgradeLibraryRoot);
    EXPECT_EQ(gUpgradeLibraryRoot->UTF8String(), older);

    mDriver->setDelayWindowVisibility(true);
    auto finder = makeRef<LibraryFinder>();
    finder->_continueUsingNewLibraryRoot(NSSTR(mHome + "/Fresh"));
    Ref<NSString> root = ArchiveDocument::defaultRootPath();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->UTF8String(), mHome + "/Fresh");
    EXPECT_FALSE(mDriver->delayWindowVisibility());
    gUpgradeLibraryRoot = nullptr;
}

}  // namespace
