// Asynchronous device calls: each is made on a thread of its own and waited
// for; one object's calls go one at a time; a call that misses its deadline
// fails, its late answer changes nothing, and a delete that misses it leaves
// the object without its handle.
#include "Import/ICObject.h"
#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// A device that takes `delay` to answer each call; it notes how many calls
// run at once and on which threads they run.
class SlowDevice {
public:
    explicit SlowDevice(std::chrono::milliseconds delay) : mDelay(delay) {
        ICAPlatformCalls c;
        c.copyObjectPropertyDictionary = [this](uint32_t, Ref<NSDictionary> *dictionary) -> int16_t {
            work();
            *dictionary = NSDictionary::dictionaryWithObjectsAndKeys("IMG_0001.JPG"_ns, "ifil"_ns);
            return 0;
        };
        c.objectSendMessage = [this](uint32_t, uint32_t, uint32_t, const void *, uint32_t, uint32_t) -> int16_t {
            work();
            return 0;
        };
        ICObject::setPlatformCalls(c);
    }
    ~SlowDevice() {
        // Late answers still come in after a missed deadline: wait for them.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (running > 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ICObject::setPlatformCalls({});
    }
    std::atomic<int> running{0}, most{0}, calls{0}, onCallerThread{0};
    std::thread::id caller = std::this_thread::get_id();

private:
    void work() {
        ++calls;
        if (std::this_thread::get_id() == caller) ++onCallerThread;
        const int now = ++running;
        for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {}
        std::this_thread::sleep_for(mDelay);
        --running;
    }
    std::chrono::milliseconds mDelay;
};

struct AsyncMode {
    explicit AsyncMode(double deadline) {
        ICObject::setAsyncCommunication(true);
        ICObject::setAsyncCallDeadline(deadline);
    }
    ~AsyncMode() {
        ICObject::setAsyncCommunication(false);
        ICObject::setAsyncCallDeadline(180);
    }
};

TEST(ICObjectAsyncTest, CallsRunOnThreadsOfTheirOwnOneAtATimePerObject) {
    SlowDevice device(std::chrono::milliseconds(30));
    AsyncMode mode(20);
    Ref<ICObject> object = ICObject::icObjectWithICAObject(5);
    std::vector<std::thread> askers;
    std::atomic<int> answered{0};
    for (int i = 0; i < 4; ++i)
        askers.emplace_back([&] { answered += object->retrievePropertyDictionary() == 0; });
    for (std::thread &t : askers) t.join();
    EXPECT_EQ(answered, 4);
    EXPECT_EQ(device.calls, 4);
    EXPECT_EQ(device.most, 1);
    EXPECT_EQ(object->getName(false)->UTF8String(), "IMG_0001.JPG");
    EXPECT_EQ(object->deleteObject(), 0);
    EXPECT_EQ(object->icaObject(), 5u);
    EXPECT_EQ(device.onCallerThread, 0);
}

TEST(ICObjectAsyncTest, ACallPastItsDeadlineFailsAndADeleteLosesItsHandle) {
    SlowDevice device(std::chrono::milliseconds(400));
    AsyncMode mode(0.05);
    Ref<ICObject> object = ICObject::icObjectWithICAObject(9);
    EXPECT_EQ(object->retrievePropertyDictionary(), kICATimeoutError);
    // The failure is what is cached: no second call, no dictionary, even
    // once the late answer has come in.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(object->getPropertyDictionary(false));
    EXPECT_EQ(device.calls, 1);
    EXPECT_EQ(object->deleteObject(), kICATimeoutError);
    EXPECT_EQ(object->icaObject(), 0u);
    EXPECT_EQ(object->deleteObject(), 0);  // without a handle nothing is asked
    EXPECT_EQ(device.calls, 2);
}

}  // namespace
