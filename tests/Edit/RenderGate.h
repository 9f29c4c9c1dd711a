// Holds the background render's thread before each render until a test
// opens it; every wait ends after 20 seconds.
#pragma once

#include "Edit/EditBackgroundRender.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace edit_test {

class RenderGate {
public:
    void install(EditBackgroundRender &render) { render.setWillRender(hook()); }
    // The gate's wait, for a test's own render hook to end with.
    std::function<void()> hook() {
        return [this] {
            std::unique_lock<std::mutex> lock(mLock);
            ++mArrived;
            mChanged.notify_all();
            EXPECT_TRUE(mChanged.wait_for(lock, std::chrono::seconds(20), [this] { return mOpen; }));
        };
    }
    void open() { set(true); }
    void close() { set(false); }
    // Waits until n renders have reached the gate.
    void waitForArrivals(int n) {
        std::unique_lock<std::mutex> lock(mLock);
        ASSERT_TRUE(mChanged.wait_for(lock, std::chrono::seconds(20), [&] { return mArrived >= n; }));
    }

private:
    void set(bool open) {
        std::lock_guard<std::mutex> lock(mLock);
        mOpen = open;
        mChanged.notify_all();
    }
    std::mutex mLock;
    std::condition_variable mChanged;
    bool mOpen = false;
    int mArrived = 0;
};

}  // namespace edit_test
