// The system's sleep and wake from the login manager on the system bus: its
// "PrepareForSleep" signal (true before a sleep, false after the wake) and a
// delay inhibitor that holds the sleep back until the program lets it go.
// The bus is the one the environment names for the system bus.
#pragma once

#include "Sharing/Library/SharingPower.h"
#include "support/Threads.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class LogindPowerNotifier : public SystemPowerNotifier {
public:
    ~LogindPowerNotifier() override;
    // Connects, takes the delay inhibitor and listens; false when the bus or
    // the login manager cannot be reached.
    bool registerForSystemPower(Callback callback) override;
    // Releases the inhibitor taken for the sleep with this argument.
    void allowPowerChange(intptr_t argument) override;
    void deregisterForSystemPower() override;

    struct State;

private:
    std::shared_ptr<State> mState;
};

// Keeps the system from going idle while it is being used from elsewhere:
// the first activity takes the login manager's "idle" block inhibitor, and
// the inhibitor is let go once no activity came for the linger (60 s).
class LogindActivityInhibitor : public SystemActivityHandler {
public:
    static constexpr std::chrono::milliseconds kDefaultLinger{60000};

    explicit LogindActivityInhibitor(std::chrono::milliseconds linger = kDefaultLinger);
    ~LogindActivityInhibitor() override;
    LogindActivityInhibitor(const LogindActivityInhibitor &) = delete;
    LogindActivityInhibitor &operator=(const LogindActivityInhibitor &) = delete;

    // 0 while the inhibitor is held; -1 when the login manager cannot be reached.
    OSErr noteActivity(uint32_t activityType) override;
    void setLinger(std::chrono::milliseconds linger);
    std::chrono::milliseconds linger();
    bool holding();

private:
    void releaseWhenIdle();

    std::mutex mLock;  // guards everything below
    std::condition_variable mWake;
    std::chrono::milliseconds mLinger;
    std::chrono::steady_clock::time_point mLastRequest;
    int mInhibitor = -1;
    bool mStopping = false;
    std::thread mReleaser;
};
