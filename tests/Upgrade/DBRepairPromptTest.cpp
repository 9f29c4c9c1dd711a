// The repair prompt as the user answers it on the screen: the boxes clicked
// give the options, OK needs one, the rebuild needs a usable metadata backup,
// Cancel answers nothing.
#include "Upgrade/DBRepairPrompt.h"

#include "Backup/LibraryBackup.h"
#include "SqDB/SqBackup.h"
#include "tests/Backup/UpgradeTestSupport.h"
#include "tests/Upgrade/UpgradeScreen.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSNumber.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace upgrade_test;

namespace {

NSButton *findButton(const std::string &title) { return upgradeScreenButton(title); }

// The texts of the string table, as the user sees them.
constexpr const char *kSmall = "Rebuild small thumbnails";
constexpr const char *kLarge = "Rebuild large thumbnails";
constexpr const char *kOrphans = "Recover orphaned photos";
constexpr const char *kPermissions = "Repair permissions";
constexpr const char *kRebuild = "Rebuild the library from its metadata backup";
constexpr const char *kReclaim = "Reclaim database space";

class DBRepairPromptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mScreen = upgradeScreenSetUp();
    }
    void TearDown() override
    {
        upgradeScreenTearDown();
    }
    void writeStatus(bool complete)
    {
        std::filesystem::create_directories(mRoot / "Metadata Backup");
        ASSERT_TRUE(SqWritePropertyList(
            NSDictionary::dictionaryWithObject(NSNumber::numberWithBool(complete), "Initial Backup Complete"_ns),
            NSSTR(mRoot / "Metadata Backup/BackupStatus.krmeta").get()));
    }
    // Shows the prompt and clicks the buttons of these titles in turn; the
    // options it answers.
    int answer(const std::vector<std::string> &clicks)
    {
        for (const std::string &title : clicks)
            mScreen->scriptClick([title] { return findButton(title); }, title);
        const int options = DBRepairPrompt::runInWindow(nullptr, NSSTR(mRoot.path()));
        EXPECT_TRUE(mScreen->scriptFinished()) << mScreen->scriptFailure();
        return options;
    }
    // The prompt is still up, its OK button as the expectation says.
    void expectStillAsking(bool okEnabled)
    {
        mScreen->script([okEnabled] {
            NSButton *ok = findButton("OK");
            EXPECT_NE(NSApp->modalWindow(), nullptr);
            EXPECT_TRUE(ok && ok->isEnabled() == okEnabled);
            return true;
        }, "still asking");
    }
    ScratchFolder mRoot;
    KRVirtualScreen *mScreen = nullptr;
};

TEST_F(DBRepairPromptTest, TheBoxesClickedAreTheOptions)
{
    struct Case {
        std::vector<std::string> clicks;
        int expected;
    } cases[] = {
        {{kSmall, "OK"}, 1},
        {{kLarge, kPermissions, "OK"}, 2 | 32},
        {{kOrphans, kReclaim, kSmall, "OK"}, 8 | 256 | 1},
        {{kLarge, kPermissions, kLarge, "OK"}, 32},  // clicked twice: off again
    };
    for (const Case &c : cases)
        EXPECT_EQ(answer(c.clicks), c.expected);
}

TEST_F(DBRepairPromptTest, OKNeedsAnOptionAndCancelAnswersNone)
{
    // OK does nothing before a box is on; Cancel drops the boxes clicked.
    expectStillAsking(false);
    mScreen->scriptClick([] { return findButton("OK"); }, "OK while disabled");
    expectStillAsking(false);
    mScreen->scriptClick([] { return findButton(kLarge); }, kLarge);
    expectStillAsking(true);
    mScreen->scriptClick([] { return findButton(kLarge); }, kLarge);
    expectStillAsking(false);
    EXPECT_EQ(answer({kPermissions, "Cancel"}), 0);
}

TEST_F(DBRepairPromptTest, RebuildNeedsACompleteBackup)
{
    // Without a backup, and with one not complete, the box does not answer.
    EXPECT_EQ(answer({kRebuild, kSmall, "OK"}), 1);
    writeStatus(false);
    EXPECT_EQ(answer({kRebuild, kSmall, "OK"}), 1);
    writeStatus(true);
    EXPECT_EQ(answer({kRebuild, "OK"}), 128);
}

}  // namespace
