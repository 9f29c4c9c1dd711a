// The terminate queue: the combined answer of its members, leaving and
// replying, and members joining and leaving from many threads while it is
// asked.
#include "app/AppTerminateQueue.h"

#include "platform/Foundation/NSNumber.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

class QueueMember : public NSObject {
    KR_DECLARE_CLASS(QueueMember, NSObject)
public:
    QueueMember() = default;
    explicit QueueMember(int answer) : mAnswer(answer) {}
    Ref<NSNumber> canTerminate()
    {
        ++asked;
        return NSNumber::numberWithInt(mAnswer);
    }
    int mAnswer = 1;
    std::atomic<int> asked{0};
};
KR_DEFINE_CLASS(QueueMember, NSObject)
KR_METHODS(QueueMember) { cls.addMethod("canTerminate", &QueueMember::canTerminate); }

namespace {

const SEL kAsk = SEL("canTerminate");

TEST(TerminateQueueTest, AnswersCombineAndACancelStopsTheWalk)
{
    struct Case {
        std::vector<int> answers;
        int reply;
        std::vector<int> asked;
    } cases[] = {
        {{}, 1, {}},
        {{1, 2, 1}, 2, {1, 1, 1}},
        {{1, 0, 2}, 0, {1, 1, 0}},
        {{2, 7, 1}, 2, {1, 1, 1}},  // other answers change nothing
    };
    for (const Case &c : cases) {
        AppTerminateQueue queue;
        std::vector<Ref<QueueMember>> members;
        for (int a : c.answers) {
            members.push_back(makeRef<QueueMember>(a));
            queue.addToTerminateQueue(members.back(), kAsk);
        }
        EXPECT_EQ(queue.applicationCanTerminate(), c.reply);
        for (size_t i = 0; i < members.size(); ++i)
            EXPECT_EQ(members[i]->asked.load(), c.asked[i]) << "member " << i;
    }
}

TEST(TerminateQueueTest, LeavingRemovesEveryEntryOfATargetAndRepliesOnlyForOwedAnswers)
{
    std::vector<bool> replies;
    AppTerminateQueue queue([&](bool ok) { replies.push_back(ok); });
    auto a = makeRef<QueueMember>(1), b = makeRef<QueueMember>(1);
    queue.addToTerminateQueue(a, kAsk);
    queue.addToTerminateQueue(b, kAsk);
    queue.addToTerminateQueue(a, SEL("other"));
    queue.removeFromTerminateQueue(a.get());
    EXPECT_EQ(queue.count(), 1u);
    queue.removeFromTerminateQueue(a.get(), kAsk);  // not there any more
    EXPECT_EQ(queue.count(), 1u);
    EXPECT_TRUE(replies.empty());
    queue.replyToApplicationShouldTerminate(false, b.get(), kAsk);
    queue.replyToApplicationShouldTerminate(true, b.get(), kAsk);
    EXPECT_EQ(replies, (std::vector<bool>{false, true}));
}

TEST(TerminateQueueThreadTest, MembersJoinAndLeaveWhileTheQueueIsAsked)
{
    AppTerminateQueue queue;
    auto steady = makeRef<QueueMember>(2);
    queue.addToTerminateQueue(steady, kAsk);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            auto member = makeRef<QueueMember>(1);
            while (!stop.load()) {
                queue.addToTerminateQueue(member, kAsk);
                queue.removeFromTerminateQueue(member.get(), kAsk);
            }
        });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    int asks = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        EXPECT_EQ(queue.applicationCanTerminate(), 2);  // the steady member's "later" always counts
        ++asks;
    }
    stop = true;
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(queue.count(), 1u);
    EXPECT_GT(asks, 0);
}

}  // namespace
