// The repair prompt: options follow the check boxes, OK needs one, the
// rebuild needs a usable metadata backup, cancel answers nothing.
#include "Upgrade/DBRepairPrompt.h"

#include "Backup/LibraryBackup.h"
#include "SqDB/SqBackup.h"
#include "tests/Backup/UpgradeTestSupport.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/Foundation/NSNumber.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace upgrade_test;

namespace {

class DBRepairPromptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(1024, 768), 1));
        NSApplication::sharedApplication();
    }
    void TearDown() override
    {
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>());
    }
    void writeStatus(bool complete)
    {
        std::filesystem::create_directories(mRoot / "Metadata Backup");
        ASSERT_TRUE(SqWritePropertyList(
            NSDictionary::dictionaryWithObject(NSNumber::numberWithBool(complete), "Initial Backup Complete"_ns),
            NSSTR(mRoot / "Metadata Backup/BackupStatus.krmeta").get()));
    }
    ScratchFolder mRoot;
};

TEST_F(DBRepairPromptTest, OptionsFollowTheBoxesAndOKNeedsOne)
{
    Ref<DBRepairPrompt> prompt = DBRepairPrompt::promptForRoot(NSSTR(mRoot.path()));
    EXPECT_FALSE(prompt->mOKButton->isEnabled());
    EXPECT_FALSE(prompt->mRebuildFromBackup->isEnabled());  // no backup folder
    prompt->mLargeThumbs->setState(NSOnState);
    prompt->mRepairPermissions->setState(NSOnState);
    prompt->repairOptionChanged(nullptr);
    EXPECT_TRUE(prompt->mOKButton->isEnabled());
    EXPECT_EQ(prompt->repairOptions(), 2 | 32);
    prompt->mLargeThumbs->setState(NSOffState);
    prompt->repairOptionChanged(nullptr);
    EXPECT_EQ(prompt->repairOptions(), 32);
    prompt->cancel(nullptr);
    EXPECT_EQ(prompt->repairOptions(), 0);
}

TEST_F(DBRepairPromptTest, RebuildNeedsACompleteBackup)
{
    writeStatus(false);
    EXPECT_FALSE(DBRepairPrompt::promptForRoot(NSSTR(mRoot.path()))->mRebuildFromBackup->isEnabled());
    writeStatus(true);
    Ref<DBRepairPrompt> prompt = DBRepairPrompt::promptForRoot(NSSTR(mRoot.path()));
    EXPECT_TRUE(prompt->mRebuildFromBackup->isEnabled());
    prompt->mRebuildFromBackup->setState(NSOnState);
    prompt->repairOptionChanged(nullptr);
    EXPECT_EQ(prompt->repairOptions(), 128);
}

}  // namespace
