// Permission check and repair of a library folder.
#include "Utils/PermissionUtils.h"

#include "UtilsTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace {

class PermissionUtilsTest : public kr_test::DefaultsFixture {
protected:
    void SetUp() override
    {
        DefaultsFixture::SetUp();
        const char *home = std::getenv("HOME");
        mOldHome = home ? home : "";
        ::setenv("HOME", (mRoot / "home")->UTF8String().c_str(), 1);
    }
    void TearDown() override
    {
        ::setenv("HOME", mOldHome.c_str(), 1);
        DefaultsFixture::TearDown();
    }
    std::string make(const std::string &name, mode_t mode, bool folder = false)
    {
        const std::string path = mLibrary.str() + "/" + name;
        if (folder)
            EXPECT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
        else
            std::ofstream(path) << "x";
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
        return path;
    }
    static mode_t modeOf(const std::string &path)
    {
        struct stat st;
        return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFF;
    }
    kr_test::ScratchFolder mLibrary;
    std::string mOldHome;
};

TEST_F(PermissionUtilsTest, OwnEntriesGetOwnerBitsOnly)
{
    struct Case {
        const char *name;
        bool folder;
        mode_t before, after;
    } cases[] = {
        {"exec", false, 0755, 0644}, {"setuid", false, 04644, 0644}, {"writeonly", false, 0200, 0600},
        {"none", false, 0000, 0600}, {"shared", false, 0666, 0666},  {"dir", true, 0500, 0700},
        {"sticky", true, 01755, 0755}, {"open", true, 0777, 0777},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = make(c.name, c.before, c.folder);
        EXPECT_EQ(KRWantedPermissionMode((c.folder ? S_IFDIR : S_IFREG) | c.before, false) & 07777, c.after);
        EXPECT_TRUE(CheckFile(path.c_str(), false, 0, false, false));
        EXPECT_EQ(modeOf(path), c.after);
    }
}

TEST_F(PermissionUtilsTest, LibraryCheckRepairsOwnFilesAndSkipsLinks)
{
    kr_test::ScratchFolder outside;
    const std::string target = outside.str() + "/target";
    std::ofstream(target) << "x";
    ASSERT_EQ(::chmod(target.c_str(), 0751), 0);
    make("Originals", 0500, true);
    const std::string photo = make("Originals/a.jpg", 0400);
    ASSERT_EQ(::chmod((mLibrary.str() + "/Originals").c_str(), 0500), 0);
    ASSERT_EQ(::symlink(target.c_str(), (mLibrary.str() + "/link").c_str()), 0);

    const std::string viaLink = mRoot.str() + "/library-link";
    ASSERT_EQ(::symlink(mLibrary.str().c_str(), viaLink.c_str()), 0);
    EXPECT_TRUE(CheckLibraryPermissions(NSSTR(viaLink), false, nullptr));
    EXPECT_EQ(modeOf(photo), 0600u);
    EXPECT_EQ(modeOf(mLibrary.str() + "/Originals"), 0700u);
    EXPECT_EQ(modeOf(target), 0751u);  // the link's target is not touched
}

TEST_F(PermissionUtilsTest, AnotherUsersUnreadableFolderIsAProblem)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the administrator to make entries of other users";
    const uid_t user = 65534, other = 54321;
    ASSERT_EQ(::chmod(mLibrary.str().c_str(), 0755), 0);
    const std::string own = make("Own", 0755, true), foreign = make("Foreign", 0700, true);
    ASSERT_EQ(::chown(mLibrary.str().c_str(), user, user), 0);
    ASSERT_EQ(::chown(own.c_str(), user, user), 0);
    ASSERT_EQ(::chown(foreign.c_str(), other, other), 0);

    auto checkAsUser = [&](const std::string &root) {
        pid_t pid = ::fork();
        if (pid == 0) {
            if (::setresgid(user, user, user) != 0 || ::setresuid(user, user, user) != 0)
                ::_exit(3);
            ::_exit(CheckLibraryPermissions(NSSTR(root), false, nullptr) ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(checkAsUser(mLibrary.str()), 1);
    EXPECT_EQ(checkAsUser(own), 0);
}

TEST_F(PermissionUtilsTest, RepairToolStatusFollowsTheLastCharacterOfItsOutput)
{
    struct Case {
        std::string script;
        int status;
    } cases[] = {
        {"printf 'repaired 0'", 0},
        {"printf 'failed 1'", -1},
        {"printf '%0200d'", 0},            // more than one chunk, ending in 0
        {"printf '%0200d'; printf x", -1},
        {"true", -1},                      // no output at all
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        testing::internal::CaptureStdout();
        int status = RunRepairTool({}, "/bin/sh", {"-c", c.script});
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(out.find("Status: -1\n") != std::string::npos, c.status != 0);
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(RunRepairTool({}, "/nonexistent/dbRepair", {"/x"}), kKRRepairToolMissing);
    testing::internal::GetCapturedStdout();
}

TEST_F(PermissionUtilsTest, AccessTests)
{
    EXPECT_EQ(CheckPathAccess((mLibrary.str() + "/missing").c_str(), R_OK), 0);
    EXPECT_TRUE(CheckLibraryFileAccess(NSSTR(mLibrary.str() + "/missing")));
    EXPECT_TRUE(LibraryFolderIsAccessible(NSSTR(mLibrary.str())));
    EXPECT_FALSE(LibraryFolderIsAccessible(NSSTR(make("file", 0644))));
    EXPECT_TRUE(IsPathInHomeFolder(NSSTR(mRoot.str() + "/home/Pictures/Library")));
    EXPECT_FALSE(IsPathInHomeFolder(NSSTR(mLibrary.str())));
    EXPECT_FALSE(IsVolumeLocked(NSSTR(mLibrary.str())));
}

}  // namespace
