// The background render of committed edits over files of a fake library:
// renders write beside the target, done moves them into place and records.
#include "Edit/EditBackgroundRender.h"
#include "tests/Edit/RenderGate.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/platform/ImageIO/TIFFOracle.h"

#include "model/KRImage.h"
#include "platform/Foundation/NSValue.h"

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <set>
#include <vector>

namespace {

class EditBackgroundRenderThreadTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        mRender = makeRef<EditBackgroundRender>();
        mRender->initWithDB(mStore.get());
        mGate.install(*mRender);
    }
    void TearDown() override {
        mGate.open();
        mRender = nullptr;
        CGColorSpaceRelease(mSRGB);
        ModelTest::TearDown();
    }

    // A photo whose current image is a 40 x 30 JPEG file of the name.
    KRPhotoInfo *photo(uint32_t key, const std::string &name) {
        EXPECT_TRUE(fixtures::writeTinyJPEG(path(name), 40, 30));
        KRPhotoInfo *p = addPhoto(key, 100, 1);
        mStore->beginWriteTransaction();
        p->setImage(kKRImageCurrent, new KRFileImage(KRFileInfo(mStore->root(), NSSTR(name), kKRFormatJPEG)), false,
                    false);
        KRPhotoInfo::flushPendingChanges(p, false);
        mStore->endTransaction();
        return p;
    }
    static Ref<CIImage> colour(float r, float g, float b) {
        std::vector<float> px(40 * 30 * 4);
        for (size_t i = 0; i < 40 * 30; ++i) px[4 * i] = r, px[4 * i + 1] = g, px[4 * i + 2] = b, px[4 * i + 3] = 1;
        return CIImage::imageWithBitmapData(NSData::dataWithBytes(px.data(), px.size() * 4), 40 * 16,
                                            CGSizeMake(40, 30), kCIFormatRGBAf, nullptr);
    }
    // Queues a render as the commit does: then the pending state and list.
    void queue(KRPhotoInfo *p, const Ref<CIImage> &image, bool sixteen = false) {
        mRender->startBackgroundRenderWith(image, CGSize{40, 30}, sixteen, sixteen,
                                           p->fileImage(kKRImageCurrent)->fileInfo(), p, nullptr, mSRGB, nullptr);
        auto list = makeRef<MutableEditList>();
        list->setEdit(0.5f, "exposure"_ns);
        mStore->beginWriteTransaction();
        p->setEditState(3, true);
        p->setEditList(list);
        mStore->endTransaction();
    }
    void send(uint32_t message, KRPhotoInfo *p, uint64_t mask) {
        MessageSenderSend(mStore->messageSender(), message, SupportWord(p), SupportWord(&mask), 0);
    }
    // The red level of the middle of a JPEG file (-1 when it is none).
    int redOf(const std::string &name) {
        CGImageRef image = KRImageCreateWithContentsOfFile(path(name).c_str());
        if (!image) return -1;
        uint8_t argb[4] = {};
        KRImageGetPixelARGB(image, 20, 15, argb);
        CGImageRelease(image);
        return argb[1];
    }
    // The kernel ids of the threads that took each render (a standard thread
    // id is reused once its thread is joined; a kernel id not at once).
    struct RenderThreads {
        std::mutex lock;
        std::vector<pid_t> ids;
        std::vector<pid_t> taken() {
            std::lock_guard<std::mutex> hold(lock);
            return ids;
        }
    };
    void recordRenderThreads(RenderThreads &threads) {
        mRender->setWillRender([&threads, gate = mGate.hook()] {
            {
                std::lock_guard<std::mutex> hold(threads.lock);
                threads.ids.push_back(gettid());
            }
            gate();
        });
    }
    std::set<std::string> files() {
        std::set<std::string> names;
        if (DIR *d = opendir(path("").c_str())) {
            while (dirent *e = readdir(d)) {
                std::string n = e->d_name;
                if (n.find("jpg") != std::string::npos || n.find("tif") != std::string::npos ||
                    n.find("tmp") != std::string::npos)
                    names.insert(n);
            }
            closedir(d);
        }
        return names;
    }

    Ref<EditBackgroundRender> mRender;
    CGColorSpaceRef mSRGB = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
    edit_test::RenderGate mGate;
};

TEST_F(EditBackgroundRenderThreadTest, OfTwoRendersOfAPhotoOnlyTheSecondIsMovedIntoPlaceAndRecorded) {
    KRPhotoInfo *p = photo(1, "cur.jpg");
    int32_t held = p->retainCount();
    EXPECT_EQ(mRender->count(), 0u);
    queue(p, colour(0, 0, 1));
    mGate.waitForArrivals(1);
    EXPECT_EQ(mRender->count(), 1u);
    queue(p, colour(1, 0, 0));
    EXPECT_EQ(mRender->count(), 2u);
    EXPECT_EQ(p->retainCount(), held + 2);  // each item holds the photo
    mGate.open();
    mRender->finishPendingWork();
    EXPECT_EQ(mRender->count(), 0u);
    EXPECT_EQ(p->retainCount(), held);
    EXPECT_EQ(p->editState(), 1);
    ASSERT_TRUE(p->editList());
    EXPECT_FLOAT_EQ(p->editList()->editForKey("exposure"_ns), 0.5f);
    EXPECT_GT(redOf("cur.jpg"), 200);  // the red render, not the blue one
    EXPECT_EQ(files(), std::set<std::string>{"cur.jpg"});  // no temporary file left
}

TEST_F(EditBackgroundRenderThreadTest, ChangesWhileARenderWaitsKeepOrAbandonIt) {
    struct Case {
        uint32_t message;
        uint64_t mask;
        bool written;
    } cases[] = {
        {kMsgPhotosChanged, 0x20, false},                     // hidden
        {kMsgPhotosChanged, 0x2000000 | 0x400000, true},      // a turn of the full-size image
        {kMsgPhotosChanged, 0x10000000 | 0x400000, false},    // a new current image from the thumbnailer
        {kMsgPhotosChanged, ~uint64_t(0), false},             // added anew
        {kMsgPhotosChanged, 0x800, true},                     // anything else
        {kMsgPhotosRemoved, 0, false},                        // removed from the library
    };
    uint32_t key = 10;
    for (const Case &c : cases) {
        SCOPED_TRACE(key);
        std::string name = "c" + std::to_string(key) + ".jpg";
        KRPhotoInfo *p = photo(key++, name);
        int before = redOf(name);
        queue(p, colour(1, 0, 0));
        send(c.message, p, c.mask);
        mGate.open();
        mRender->finishPendingWork();
        mGate.close();
        EXPECT_EQ(redOf(name) > 200, c.written);
        EXPECT_EQ(redOf(name) == before, !c.written);
        if (c.message == kMsgPhotosRemoved) continue;  // the records of a removed photo are not touched
        EXPECT_EQ(p->editState(), c.written ? 1 : 0);  // an abandoned render gives the old state back
        EXPECT_EQ(p->editList() && p->editList()->hasKey("exposure"_ns), c.written);
    }
    for (const std::string &f : files()) EXPECT_EQ(f.find("tmp"), std::string::npos) << f;
}

TEST_F(EditBackgroundRenderThreadTest, AFailedMoveKeepsTheTargetAndTheOldState) {
    KRPhotoInfo *p = photo(1, "cur.jpg");
    queue(p, colour(1, 0, 0));
    mGate.waitForArrivals(1);
    // A folder with something in it where the file was: the rename cannot replace it.
    ASSERT_EQ(rename(path("cur.jpg").c_str(), path("kept.jpg").c_str()), 0);
    ASSERT_EQ(mkdir(path("cur.jpg").c_str(), 0700), 0);
    ASSERT_TRUE(fixtures::writeBytes(path("cur.jpg/inside"), "x"));
    mGate.open();
    mRender->finishPendingWork();
    struct stat st;
    ASSERT_EQ(stat(path("cur.jpg").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(p->editState(), 0);
    EXPECT_FALSE(p->editList() && p->editList()->hasKey("exposure"_ns));
    EXPECT_EQ(files(), (std::set<std::string>{"cur.jpg", "kept.jpg"}));
}

TEST_F(EditBackgroundRenderThreadTest, ASixteenBitRenderReplacesTheTargetOnlyWhenDone) {
    KRPhotoInfo *abandoned = photo(1, "a.jpg"), *kept = photo(2, "b.jpg");
    std::vector<uint8_t> old = tiff_oracle::fileBytes(path("a.jpg"));
    queue(abandoned, colour(1, 0, 0), true);
    queue(kept, colour(0.5f, 0.25f, 1), true);
    mGate.waitForArrivals(1);
    send(kMsgPhotosChanged, abandoned, 0x20);  // hidden while it renders
    mGate.open();
    mRender->finishPendingWork();
    EXPECT_EQ(tiff_oracle::fileBytes(path("a.jpg")), old);  // never overwritten
    EXPECT_EQ(abandoned->editState(), 0);
    EXPECT_EQ(kept->editState(), 1);
    EXPECT_EQ(kept->fileImage(kKRImageCurrent)->fileInfo().format(), kKRFormatTIFF);
    EXPECT_EQ(files(), (std::set<std::string>{"a.jpg", "b.tif"}));
    tiff_oracle::Facts f = tiff_oracle::read(path("b.tif"));
    EXPECT_EQ(f["bits"], "16");
    ASSERT_EQ(f.samples.size(), 40u * 30u * 3u);
    // linear 0.5, 0.25 and 1 written in sRGB
    auto srgb = [](double c) { return 65535 * (c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055); };
    EXPECT_NEAR(f.samples[0], srgb(0.5), 8);
    EXPECT_NEAR(f.samples[1], srgb(0.25), 8);
    EXPECT_NEAR(f.samples[2], srgb(1), 8);
}

TEST_F(EditBackgroundRenderThreadTest, DestructionFinishesTheQueuedRenders) {
    KRPhotoInfo *photos[3] = {photo(1, "a.jpg"), photo(2, "b.jpg"), photo(3, "c.jpg")};
    for (KRPhotoInfo *p : photos) queue(p, colour(1, 0, 0));
    mGate.waitForArrivals(1);
    EXPECT_EQ(mRender->count(), 3u);
    mGate.open();
    mRender = nullptr;
    for (KRPhotoInfo *p : photos) EXPECT_EQ(p->editState(), 1);
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"}) EXPECT_GT(redOf(name), 200) << name;
}

// A bounded finish gives up on a render still held, leaving it queued and the
// old file in place; once the render may go, a finish within the limit
// moves it into place and records it.
TEST_F(EditBackgroundRenderThreadTest, ABoundedFinishEndsAtItsLimitWhileARenderIsHeld) {
    KRPhotoInfo *p = photo(1, "held.jpg");
    const int before = redOf("held.jpg");
    queue(p, colour(1, 0, 0));
    mGate.waitForArrivals(1);
    for (double limit : {0.0, 0.2, -1.0, std::nan("")}) {
        SCOPED_TRACE(limit);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(mRender->finishPendingWorkWithin(limit));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(mRender->count(), 1u);
        EXPECT_EQ(redOf("held.jpg"), before);
        EXPECT_EQ(p->editState(), 3);
    }
    mGate.open();
    EXPECT_TRUE(mRender->finishPendingWorkWithin(20));
    EXPECT_EQ(mRender->count(), 0u);
    EXPECT_EQ(p->editState(), 1);
    EXPECT_GT(redOf("held.jpg"), 200);
    EXPECT_TRUE(mRender->finishPendingWorkWithin(0)) << "an idle renderer finishes at once";
}

// A render queued while the thread has been told to finish is rendered by
// that thread before it ends; a later one starts a new thread.
TEST_F(EditBackgroundRenderThreadTest, ARenderQueuedWhileTheThreadFinishesIsTakenBeforeItEnds) {
    RenderThreads threads;
    recordRenderThreads(threads);
    KRPhotoInfo *first = photo(1, "first.jpg"), *second = photo(2, "second.jpg"), *third = photo(3, "third.jpg");
    queue(first, colour(1, 0, 0));
    mGate.waitForArrivals(1);
    EXPECT_FALSE(mRender->finishPendingWorkWithin(0));  // held: the thread is finishing
    queue(second, colour(1, 0, 0));
    EXPECT_EQ(mRender->count(), 2u);
    mGate.open();
    EXPECT_TRUE(mRender->finishPendingWorkWithin(20));
    EXPECT_EQ(mRender->count(), 0u);
    EXPECT_EQ(first->editState(), 1);
    EXPECT_EQ(second->editState(), 1);
    EXPECT_GT(redOf("second.jpg"), 200);
    queue(third, colour(1, 0, 0));
    EXPECT_TRUE(mRender->finishPendingWorkWithin(20));
    EXPECT_EQ(third->editState(), 1);
    const std::vector<pid_t> ids = threads.taken();
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]);
}

// Renders queued one after another while the thread lives are taken by the
// same thread: a waiting thread is woken, not replaced.
TEST_F(EditBackgroundRenderThreadTest, RendersQueuedWhileTheThreadLivesShareIt) {
    RenderThreads threads;
    recordRenderThreads(threads);
    mGate.open();
    KRPhotoInfo *photos[3] = {photo(1, "a.jpg"), photo(2, "b.jpg"), photo(3, "c.jpg")};
    for (int i = 0; i < 3; ++i) {
        queue(photos[i], colour(1, 0, 0));
        mGate.waitForArrivals(i + 1);
    }
    EXPECT_TRUE(mRender->finishPendingWorkWithin(20));
    for (KRPhotoInfo *p : photos) EXPECT_EQ(p->editState(), 1);
    const std::vector<pid_t> ids = threads.taken();
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[0], ids[1]);
    EXPECT_EQ(ids[1], ids[2]);
}

// Killed at any moment: the target holds the old file or the whole new one.
// The render runs in a child process (this program started again on the
// child test below), killed at a growing delay or once the move is done.
using EditBackgroundRenderKillTest = EditBackgroundRenderThreadTest;

const CGSize kKillSize{1600, 1200};

TEST_F(EditBackgroundRenderKillTest, DISABLED_ChildRendersUntilKilled) {
    const char *fdText = getenv("KR_KILL_TEST_FD");
    if (!fdText) GTEST_SKIP();
    int fd = atoi(fdText);
    KRPhotoInfo *p = photo(1, "k.jpg");
    std::string root = path("") + "\n";
    ASSERT_EQ(write(fd, root.data(), root.size()), ssize_t(root.size()));
    mRender->setWillRender([fd] { (void)!write(fd, "r", 1); });
    auto red =
        CIImage::imageWithColor(CIColor::colorWithRed(1, 0, 0))->imageByCroppingToRect(CGRect{{0, 0}, kKillSize});
    mRender->startBackgroundRenderWith(red, kKillSize, false, false, p->fileImage(kKRImageCurrent)->fileInfo(), p,
                                       nullptr, mSRGB, nullptr);
    mRender->finishPendingWork();  // render, then move into place
    (void)!write(fd, "d", 1);
    pause();
}

TEST_F(EditBackgroundRenderKillTest, AKilledRenderLeavesTheOldOrTheCompleteNewFile) {
    ASSERT_TRUE(fixtures::writeTinyJPEG(path("old.jpg"), 40, 30));  // what the child starts from
    std::vector<uint8_t> old = tiff_oracle::fileBytes(path("old.jpg"));
    int outcomes[2] = {0, 0};  // old, new
    for (int delayMs : {0, 5, 20, 80, 200, 500, -1}) {  // -1: once the move is done
        SCOPED_TRACE(delayMs);
        int channel[2];
        ASSERT_EQ(pipe(channel), 0);
        std::string fdVar = "KR_KILL_TEST_FD=" + std::to_string(channel[1]);
        std::vector<char *> env;
        for (char **e = environ; *e; ++e) env.push_back(*e);
        env.push_back(fdVar.data());
        env.push_back(nullptr);
        pid_t child = fork();
        if (child == 0) {
            execle("/proc/self/exe", "test_Edit", "--gtest_filter=EditBackgroundRenderKillTest.DISABLED_*",
                   "--gtest_also_run_disabled_tests", static_cast<char *>(nullptr), env.data());
            _exit(127);
        }
        close(channel[1]);
        std::string root;
        char c = 0;
        while (read(channel[0], &c, 1) == 1 && c != '\n') root += c;
        ASSERT_FALSE(root.empty());
        ASSERT_EQ(read(channel[0], &c, 1), 1);  // rendering
        if (delayMs < 0) ASSERT_EQ(read(channel[0], &c, 1), 1);
        else usleep(useconds_t(delayMs) * 1000);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        close(channel[0]);
        std::string file = root + "/k.jpg";
        if (tiff_oracle::fileBytes(file) == old) {
            ++outcomes[0];
        } else {
            CGImageRef image = KRImageCreateWithContentsOfFile(file.c_str());
            ASSERT_TRUE(image);  // a complete new file
            EXPECT_EQ(CGImageGetWidth(image), 1600u);
            uint8_t argb[4] = {};
            KRImageGetPixelARGB(image, 800, 600, argb);
            EXPECT_GT(argb[1], 200);
            CGImageRelease(image);
            ++outcomes[1];
        }
        fixtures::removeTree(root);
    }
    EXPECT_GT(outcomes[0], 0);  // killed while rendering
    EXPECT_GT(outcomes[1], 0);  // killed once the move was done
    RecordProperty("old", outcomes[0]), RecordProperty("new", outcomes[1]);
}

}  // namespace
