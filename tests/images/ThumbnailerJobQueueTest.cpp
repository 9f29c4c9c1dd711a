#include "ImageTestPictures.h"
#include "ImagesTestSupport.h"
#include "images/Thumbnailer.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"

#include <mutex>

namespace {

// Records the messages and notifications (both on the main thread).
struct Observer {
    std::mutex lock;
    std::vector<std::string> events;
    int messagesOffTheMainThread = 0;  // receivers come and go on the main thread
    MessageReceiver receiver{};
    id tokenMade, tokenFailed;

    explicit Observer(Thumbnailer &t) {
        MessageReceiverInit(&receiver, &Observer::message, this);
        MessageSenderAddReceiver(t.messageSender(), &receiver);
        auto center = NSNotificationCenter::defaultCenter();
        tokenMade = center->addObserverForName(kTMThumbnailCreated, nullptr, [this](NSNotification *n) { note("note", n); });
        tokenFailed = center->addObserverForName(kTMThumbnailFailed, nullptr, [this](NSNotification *n) { note("fail-note", n); });
    }
    ~Observer() {
        NSNotificationCenter::defaultCenter()->removeObserver(tokenMade.get());
        NSNotificationCenter::defaultCenter()->removeObserver(tokenFailed.get());
        MessageReceiverDispose(&receiver);
    }
    void note(const char *what, NSNotification *n) {
        auto path = kr_cast<NSString>(kr_cast<NSDictionary>(n->userInfo())->objectForKey("TMDestinationPath"_ns));
        std::lock_guard<std::mutex> guard(lock);
        events.push_back(std::string(what) + " " + path->lastPathComponent()->UTF8String());
    }
    static void message(uint32_t code, SupportWord, SupportWord data2, SupportWord, void *self) {
        auto *info = reinterpret_cast<NSDictionary *>(data2);
        auto path = kr_cast<NSString>(info->objectForKey("TMDestinationPath"_ns));
        auto *o = static_cast<Observer *>(self);
        std::lock_guard<std::mutex> guard(o->lock);
        o->messagesOffTheMainThread += NSThread::isMainThread() ? 0 : 1;
        o->events.push_back(std::string(code == kMsgThumbnailCompleted ? "thmc " : "thmf ") +
                            path->lastPathComponent()->UTF8String());
    }
    size_t count() {
        std::lock_guard<std::mutex> guard(lock);
        return events.size();
    }
};

bool waitFor(const std::function<bool()> &done) { return NSRunLoop::runUntil(done, 20.0, NSDefaultRunLoopMode); }

TEST(ThumbnailerJobQueueThreadTest, JobsAreReportedInOrder) {
    kr_test::ScratchFolder folder;
    kr_test::writeAll(folder.file("in.jpg"), kr_test::patternJPEG(320, 240, kr_test::Pattern::Gradient));
    kr_test::writeAll(folder.file("c.jpg"), {9, 9, 9});  // replaced through a temporary file
    auto t = makeRef<Thumbnailer>();
    Observer observer(*t);
    t->setMax(0, 100, 100);
    t->addToJobQueue(folder / "in.jpg", folder / "a.jpg", false);
    t->addToJobQueue(folder / "missing.jpg", folder / "b.jpg", false);
    t->setMax(0, 50, 50);
    t->addToJobQueue(folder / "in.jpg", folder / "c.jpg", true);
    EXPECT_EQ(t->_queueCount(), 3);
    t->thumbThread();
    ASSERT_TRUE(waitFor([&] { return observer.count() == 6 && !t->isThreadActive(); }));
    EXPECT_EQ(observer.events, (std::vector<std::string>{"thmc a.jpg", "note a.jpg", "thmf b.jpg", "fail-note b.jpg",
                                                         "thmc c.jpg", "note c.jpg"}));
    EXPECT_EQ(observer.messagesOffTheMainThread, 0);
    EXPECT_EQ(t->_queueCount(), 0);
    EXPECT_EQ(t->maxBounds().width, 50);  // the last job's settings
    int w = 0, h = 0;
    auto c = kr_test::readAll(folder.file("c.jpg"));
    ASSERT_TRUE(KRReadJPEGSize(c.data(), c.size(), &w, &h));
    EXPECT_EQ(w, 50);
    EXPECT_FALSE(kr_test::readAll(folder.file("c.jpg.tmp")).size());
}

TEST(ThumbnailerJobQueueThreadTest, ClearDuringTheSecondJobDropsTheRest) {
    kr_test::ScratchFolder folder;
    kr_test::writeAll(folder.file("small.jpg"), kr_test::patternJPEG(64, 48, kr_test::Pattern::Flat));
    kr_test::writeAll(folder.file("big.jpg"), kr_test::patternJPEG(3000, 2000, kr_test::Pattern::Noise));
    auto t = makeRef<Thumbnailer>();
    Observer observer(*t);
    t->clearJobQueue();  // no loop: nothing happens
    const char *sources[5] = {"small.jpg", "big.jpg", "small.jpg", "small.jpg", "small.jpg"};
    for (int i = 0; i < 5; ++i)
        t->addToJobQueue(folder / sources[i], folder / ("out" + std::to_string(i) + ".jpg").c_str(), false);
    t->thumbThread();
    // Job 1 reported and job 2 taken: three wait.
    ASSERT_TRUE(waitFor([&] { return observer.count() >= 2 && t->_queueCount() == 3; }));
    t->clearJobQueue();
    EXPECT_FALSE(t->isThreadActive());
    EXPECT_EQ(observer.events, (std::vector<std::string>{"thmc out0.jpg", "note out0.jpg", "thmc out1.jpg",
                                                         "note out1.jpg"}));
    EXPECT_EQ(t->_queueCount(), 0);
    EXPECT_FALSE(kr_test::readAll(folder.file("out2.jpg")).size());
}

}  // namespace
