// The finishing steps of a commit on a hostile library: a folder of an old
// item swapped for a link to a folder outside while its removal runs, and
// old items reached through a link. Nothing outside the library changes.
#include "Backup/LibraryCommit.h"

#include "Backup/UpgradeFiles.h"
#include "UpgradeTestSupport.h"
#include "platform/Foundation/KRFileSystem.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

using namespace upgrade_test;

namespace {

class HostileCommitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeFile(mOutside / "victim/keep.txt", "keep");
        writeFile(mOutside / "victim/sub/deep.txt", "keep too");
        writeFile(mRoot / "upgrade temp/KestroMain.db", "main");
    }
    void TearDown() override { kr::fs::testing::setBetweenCheckAndUse({}); }
    // Swaps root/item (a folder) for a link to the victim folder the first
    // time a removal reaches its name.
    void swapForLinkWhenRemoved(const std::string &item)
    {
        const std::string name = item.substr(item.rfind('/') + 1);
        kr::fs::testing::setBetweenCheckAndUse([this, item, name](int, const std::string &reached) {
            if (reached != name || mSwapped)
                return;
            mSwapped = true;
            ASSERT_EQ(::rename((mRoot / item).c_str(), (mAway / name).c_str()), 0);
            ASSERT_EQ(::symlink((mOutside / "victim").c_str(), (mRoot / item).c_str()), 0);
        });
    }
    bool finish(const UpgradeFinishPlan &plan)
    {
        LibraryCommit commit(mRoot.path());
        return commit.commit(plan, nullptr) && commit.finish(nullptr);
    }

    ScratchFolder mRoot, mOutside, mAway;
    bool mSwapped = false;
};

TEST_F(HostileCommitTest, OldFolderSwappedForALinkWhileItIsRemoved)
{
    writeFile(mRoot / "Old Thumbs/2007/1.jpg", "thumb");
    writeFile(mRoot / "Old Thumbs/2007/Roll/2.jpg", "thumb");
    const Snapshot outside = snapshot(mOutside.path());
    swapForLinkWhenRemoved("Old Thumbs/2007");
    UpgradeFinishPlan plan;
    plan.deletions = {"Old Thumbs"};
    EXPECT_TRUE(finish(plan));
    EXPECT_TRUE(mSwapped);
    EXPECT_EQ(snapshot(mOutside.path()), outside);
    EXPECT_FALSE(UpgradeFiles::exists(mRoot / "Old Thumbs"));
    EXPECT_FALSE(UpgradeFiles::exists(mRoot / "upgrade temp"));
}

// A folder inside "upgrade temp" swapped while the temporary folder goes.
TEST_F(HostileCommitTest, TempFolderSwappedForALinkWhileItIsRemoved)
{
    writeFile(mRoot / "upgrade temp/Scratch/Inner/x", "scratch");
    const Snapshot outside = snapshot(mOutside.path());
    swapForLinkWhenRemoved("upgrade temp/Scratch/Inner");
    EXPECT_TRUE(finish({}));
    EXPECT_TRUE(mSwapped);
    EXPECT_EQ(snapshot(mOutside.path()), outside);
    EXPECT_FALSE(UpgradeFiles::exists(mRoot / "upgrade temp"));
}

// Old items whose folder is a link to elsewhere: none is removed, replaced
// or written through; the finishing goes on for the rest.
TEST_F(HostileCommitTest, OldItemsBehindALinkedFolderAreLeftAlone)
{
    ASSERT_EQ(::symlink((mOutside / "victim").c_str(), (mRoot / "Originals").c_str()), 0);
    writeFile(mRoot / "Maps/photo.map", "map");
    const Snapshot outside = snapshot(mOutside.path());
    UpgradeFinishPlan plan;
    plan.deletions = {"Originals/keep.txt", "Originals/sub", "Maps"};
    plan.emptyFolders = {"Originals/sub"};
    EXPECT_TRUE(finish(plan));
    EXPECT_EQ(snapshot(mOutside.path()), outside);
    EXPECT_FALSE(UpgradeFiles::exists(mRoot / "Maps"));
}

}  // namespace
