// The restore the library window hands over to a new copy of the program:
// the copy takes the request from the defaults once, waits a bounded time
// for the old copy's running claim, and restores only once it is gone; the
// old copy holds the claim while the new one starts.
#include "tests/app/AppTestSupport.h"

#include "app/PendingRestore.h"
#include "app/ProgramWindowServices.h"
#include "app/RetrovoRestore.h"
#include "DB/DBDocument.h"
#include "platform/AppKit/NSWorkspace.h"

#include <gtest/gtest.h>

#include <sys/file.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using app_test::AppTest;

class PendingRestoreTest : public AppTest {
protected:
    void SetUp() override
    {
        setUpApp(false);
        NSWorkspace::setRuntimeDirectory(mHome);
    }
    void TearDown() override
    {
        NSWorkspace::sharedWorkspace()->releaseApplicationIdentifier(identifier());
        NSWorkspace::sharedWorkspace()->releaseApplicationIdentifier(KRProgramIdentifier());
        if (mOldCopy >= 0)
            ::close(mOldCopy);
        NSWorkspace::setRuntimeDirectory("");
        ProgramWindowServices::setStarter(nullptr);
        ProgramWindowServices::setEnder(nullptr);
        AppTest::TearDown();
    }
    static Ref<NSString> identifier() { return "vnd.test.PendingRestore"_ns; }
    std::string lockFile(const Ref<NSString> &name) const { return mHome + "/" + name->UTF8String() + ".lock"; }
    // Another process's claim, as the claims are kept: a lock on the file.
    void holdAsOldCopy()
    {
        mOldCopy = ::open(lockFile(identifier()).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(mOldCopy, 0);
        ASSERT_EQ(::flock(mOldCopy, LOCK_EX | LOCK_NB), 0);
    }
    void endOldCopy()
    {
        if (mOldCopy >= 0)
            ::close(mOldCopy);
        mOldCopy = -1;
    }
    // Whether someone holds the claim of the file (tried from a new descriptor).
    bool lockHeld(const std::string &path) const
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
        ::close(fd);
        return held;
    }
    void record(const char *url, const char *root, bool reimport)
    {
        Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
        if (url)
            defaults->setObject(NSSTR(url), kRetrovoRestoreURLKey);
        if (root)
            defaults->setObject(NSSTR(root), kRetrovoRootPathKey);
        defaults->setObject(NSNumber::numberWithBool(reimport), kRetrovoReimportKey);
    }
    bool requestLeft()
    {
        Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
        return defaults->objectForKey(kRetrovoRestoreURLKey) || defaults->objectForKey(kRetrovoRootPathKey) ||
               defaults->objectForKey(kRetrovoReimportKey);
    }
    int mOldCopy = -1;
};

// The wait over a clock that moves only by the pauses: a claim gone after
// n polls ends it at once, one that stays ends it at the deadline, whose
// last pause is cut to what is left (timeout 1, interval 0.375: 0.375,
// 0.375, 0.25). A timeout that is no finite number waits not at all.
TEST_F(PendingRestoreTest, TheWaitForTheClaimEndsWhenItGoesOrAtTheDeadline)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    const struct {
        int heldPolls;  // -1: held for ever
        double timeout, interval;
        bool released;
        std::vector<double> pauses;
    } cases[] = {
        {0, 1, 0.3, true, {}},
        {3, 1, 0.1, true, {0.1, 0.1, 0.1}},
        {-1, 1, 0.375, false, {0.375, 0.375, 0.25}},
        {-1, 1, 0.25, false, {0.25, 0.25, 0.25, 0.25}},
        {-1, 0, 0.3, false, {}},
        {-1, nan, 0.3, false, {}},
        {-1, inf, 0.3, false, {}},
        {-1, -5, 0.3, false, {}},
    };
    for (const auto &k : cases) {
        double clock = 0;
        int polls = 0;
        std::vector<double> pauses;
        KRClaimWait wait{[&] { return k.heldPolls < 0 || polls++ < k.heldPolls; }, [&] { return clock; },
                         [&](double seconds) {
                             pauses.push_back(seconds);
                             clock += seconds;
                         },
                         k.timeout, k.interval};
        EXPECT_EQ(KRWaitForClaimRelease(wait), k.released) << k.heldPolls << " " << k.timeout;
        ASSERT_EQ(pauses.size(), k.pauses.size()) << k.heldPolls << " " << k.timeout;
        for (size_t i = 0; i < pauses.size(); ++i)
            EXPECT_NEAR(pauses[i], k.pauses[i], 1e-9) << i;
    }
}

// The request is read once: complete, it comes back as recorded; whatever
// it is, it is gone from the defaults afterwards; an incomplete one, a URL
// that is no file URL or a relative root is dropped.
TEST_F(PendingRestoreTest, TheRequestIsTakenOnceAndAnIncompleteOneIsDropped)
{
    EXPECT_FALSE(KRTakePendingRestore()) << "no request";
    const struct {
        const char *url, *root;
        bool reimport, taken;
    } cases[] = {
        {"file:///backups/snap/Library/", "/home/u/Pictures/Library", true, true},
        {"file:///backups/snap/Library/", "/home/u/Pictures/Library", false, true},
        {nullptr, "/home/u/Pictures/Library", true, false},
        {"file:///backups/snap/Library/", nullptr, true, false},
        {"http://example.com/Library", "/home/u/Pictures/Library", true, false},
        {"file:///backups/snap/Library/", "Pictures/Library", true, false},
    };
    for (const auto &k : cases) {
        record(k.url, k.root, k.reimport);
        std::optional<KRPendingRestore> taken = KRTakePendingRestore();
        EXPECT_EQ(bool(taken), k.taken) << (k.url ? k.url : "-") << " " << (k.root ? k.root : "-");
        if (taken) {
            EXPECT_TRUE(taken->snapshot->isFileURL());
            EXPECT_EQ(std::string(taken->snapshot->absoluteString()->UTF8String()), k.url);
            EXPECT_EQ(std::string(taken->root->UTF8String()), k.root);
            EXPECT_EQ(taken->reimport, k.reimport);
        }
        EXPECT_FALSE(requestLeft());
        EXPECT_FALSE(KRTakePendingRestore()) << "only once";
    }
}

// The new copy restores only after the old one has let go of its claim
// (here at the second pause), and then claims the program itself.
TEST_F(PendingRestoreTest, TheCopyRestoresOnceTheOldCopysClaimIsGoneAndThenClaims)
{
    holdAsOldCopy();
    record("file:///backups/snap/Library/", "/home/u/Pictures/Library", true);
    int pauses = 0;
    std::vector<std::string> restored;
    bool oldCopyGoneAtRestore = false;
    KRPendingRestoreSteps steps;
    steps.pause = [&](double) {
        if (++pauses == 2)
            endOldCopy();
    };
    steps.restore = [&](const KRPendingRestore &request) {
        oldCopyGoneAtRestore = mOldCopy < 0;
        restored.push_back(std::string(request.root->UTF8String()) + (request.reimport ? " reimport" : ""));
        return true;
    };
    EXPECT_EQ(KRCarryOutPendingRestore(identifier(), steps), KRPendingRestoreOutcome::kRestored);
    EXPECT_EQ(restored, std::vector<std::string>{"/home/u/Pictures/Library reimport"});
    EXPECT_TRUE(oldCopyGoneAtRestore);
    EXPECT_EQ(pauses, 2);
    EXPECT_TRUE(lockHeld(lockFile(identifier()))) << "this copy holds the claim now";
    EXPECT_FALSE(requestLeft());

    // A failed restore is told as such, and is not tried again.
    NSWorkspace::sharedWorkspace()->releaseApplicationIdentifier(identifier());
    record("file:///backups/snap/Library/", "/home/u/Pictures/Library", false);
    steps.restore = [](const KRPendingRestore &) { return false; };
    EXPECT_EQ(KRCarryOutPendingRestore(identifier(), steps), KRPendingRestoreOutcome::kFailed);
    EXPECT_EQ(KRCarryOutPendingRestore(identifier(), steps), KRPendingRestoreOutcome::kNone);
}

// An old copy that does not end within the deadline (0.2 s on the real
// clock) keeps its library: nothing is restored, the request is dropped.
// Without a request nothing waits.
TEST_F(PendingRestoreTest, AnOldCopyThatStaysPastTheDeadlineKeepsItsLibrary)
{
    holdAsOldCopy();
    KRPendingRestoreSteps steps;
    steps.timeout = 0.2;
    steps.interval = 0.02;
    int restores = 0;
    steps.restore = [&](const KRPendingRestore &) { return ++restores, true; };

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(KRCarryOutPendingRestore(identifier(), steps), KRPendingRestoreOutcome::kNone);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100)) << "no request: no wait";

    record("file:///backups/snap/Library/", "/home/u/Pictures/Library", true);
    EXPECT_EQ(KRCarryOutPendingRestore(identifier(), steps), KRPendingRestoreOutcome::kStillClaimed);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(190));
    EXPECT_LT(waited, std::chrono::seconds(2));
    EXPECT_EQ(restores, 0);
    EXPECT_FALSE(requestLeft());
}

// At launch the program carries out the request the copy before it left
// (its library replaced by the snapshot's, the new originals kept), then
// holds the program's claim itself.
TEST_F(PendingRestoreTest, TheLaunchRestoresTheRecordedLibraryAndClaimsTheProgram)
{
    namespace fs = std::filesystem;
    const std::string root = mHome + "/Kestro Library", snapshot = mHome + "/Snapshot/Kestro Library";
    const auto write = [](const std::string &path, const std::string &bytes) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    };
    write(root + "/KestroMain.db", "current main");
    write(root + "/Originals/2009/Event N/n.jpg", "new since the snapshot");
    write(snapshot + "/KestroMain.db", "snapshot main");
    write(snapshot + "/KestroAux.db", "snapshot aux");
    Ref<NSURL> snapshotURL = NSURL::fileURLWithPath(NSSTR(snapshot));
    record(snapshotURL->absoluteString()->UTF8String().c_str(), root.c_str(), true);

    auto controller = makeRef<AppController>();
    controller->applicationWillFinishLaunching(nullptr);
    EXPECT_EQ(app_test::bytesOf(root + "/KestroMain.db"), "snapshot main");
    EXPECT_EQ(app_test::bytesOf(root + "/Auto Import/Event N/n.jpg"), "new since the snapshot");
    EXPECT_FALSE(requestLeft());
    EXPECT_TRUE(lockHeld(lockFile(KRProgramIdentifier())));
}

// The program's restore hand-over: the library is closed and this process
// holds the program's claim when the copy starts, so the copy waits for it.
TEST_F(PendingRestoreTest, TheOldCopyHoldsTheProgramsClaimWhileTheNewOneStarts)
{
    const std::string claim = lockFile(KRProgramIdentifier());
    bool heldAtStart = false;
    ProgramWindowServices::setStarter([&](const std::string &, const std::vector<std::string> &) {
        heldAtStart = lockHeld(claim);
        return true;
    });
    std::optional<int> ended;
    ProgramWindowServices::setEnder([&](int status) { ended = status; });
    Ref<DBDocument> document = makeRef<DBDocument>();
    ProgramWindowServices().relaunchForRestore(document.get());
    EXPECT_TRUE(heldAtStart);
    EXPECT_EQ(ended, std::optional<int>(0));
}

}  // namespace
