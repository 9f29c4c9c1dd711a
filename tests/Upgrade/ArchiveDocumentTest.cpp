// What the library document adds for the upgrade: the default library, the
// recent libraries and the window fit.
#include "Upgrade/ArchiveDocument.h"
#include "Upgrade/LibraryFinder.h"

#include "platform/Foundation/NSUserDefaults.h"
#include "tests/Backup/UpgradeTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace upgrade_test;

namespace {

class ArchiveDocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("HOME", mHome.path().c_str(), 1);
        ::setenv("KR_DEFAULTS_ROOT", (mHome / "prefs").c_str(), 1);
        NSUserDefaults::resetStandardUserDefaults();
    }
    void TearDown() override { NSUserDefaults::resetStandardUserDefaults(); }
    ScratchFolder mHome;
};

TEST_F(ArchiveDocumentTest, DefaultRootComesFromTheOlderKeyOnce)
{
    auto defaults = NSUserDefaults::standardUserDefaults();
    EXPECT_FALSE(ArchiveDocument::defaultRootPath());
    defaults->setObject("~/Pictures/Kestro Library"_ns, "RootDirectory"_ns);
    Ref<NSString> root = ArchiveDocument::defaultRootPath();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->UTF8String(), mHome.path() + "/Pictures/Kestro Library");
    EXPECT_EQ(defaults->stringForKey("RootDirectory7"_ns)->UTF8String(), "~/Pictures/Kestro Library");
    defaults->setObject("/elsewhere"_ns, "RootDirectory"_ns);  // copied once only
    EXPECT_EQ(ArchiveDocument::defaultRootPath()->UTF8String(), mHome.path() + "/Pictures/Kestro Library");
}

TEST_F(ArchiveDocumentTest, RecentLibrariesKeepFiveAndMoveARepeatToTheEnd)
{
    auto document = makeRef<ArchiveDocument>();
    for (const char *root : {"/a", "/b", "/c", "/a", "/d", "/e", "/f"})
        document->addRootToHistory(NSSTR(root));
    Ref<NSArray> recent = kr_cast<NSArray>(NSUserDefaults::standardUserDefaults()->objectForKey("RecentRootDirectories"_ns));
    ASSERT_TRUE(recent);
    std::vector<std::string> got;
    for (NSUInteger i = 0; i < recent->count(); ++i)
        got.push_back(kr_cast<NSString>(recent->objectAtIndex(i))->UTF8String());
    EXPECT_EQ(got, (std::vector<std::string>{"/c", "/a", "/d", "/e", "/f"}));
}

TEST(ArchiveDocumentFitTest, WindowFitsTheVisibleScreen)
{
    struct Case {
        NSSize content, screen, fitted;
        bool changed;
    } cases[] = {
        {{1300, 900}, {1280, 1000}, {1270, 900}, true},
        {{1300, 1100}, {1280, 1000}, {1270, 1000}, true},
        {{1000, 1100}, {1280, 1000}, {1000, 1000}, true},
        {{1000, 900}, {1280, 1000}, {1000, 900}, false},
    };
    for (const Case &c : cases) {
        bool changed = !c.changed;
        const NSSize fitted = ArchiveDocument::fittedContentSize(c.content, c.screen, &changed);
        EXPECT_EQ(fitted.width, c.fitted.width);
        EXPECT_EQ(fitted.height, c.fitted.height);
        EXPECT_EQ(changed, c.changed);
    }
}

TEST(LibraryFinderPanelTest, OpenPanelAcceptsALibraryOrItsMarkerOnly)
{
    ScratchFolder root;
    writeFile(root / "Catalog6.kestro", "marker");
    writeFile(root / "Notes.txt", "text");
    auto finder = makeRef<LibraryFinder>();
    EXPECT_TRUE(finder->panelIsValidFilename(nullptr, NSSTR(root.path()).get()));
    EXPECT_TRUE(finder->panelIsValidFilename(nullptr, NSSTR(root / "Catalog6.kestro").get()));
    EXPECT_FALSE(finder->panelIsValidFilename(nullptr, NSSTR(root / "Notes.txt").get()));
    EXPECT_FALSE(finder->panelIsValidFilename(nullptr, nullptr));
}

}  // namespace
