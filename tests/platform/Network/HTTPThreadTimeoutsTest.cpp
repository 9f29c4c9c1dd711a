#include "platform/Network/HTTPClient.h"

#include <gtest/gtest.h>

#include <thread>

TEST(HTTPThreadTimeoutsTest, AThreadsBoundsStayWithIt) {
    const HTTPTimeouts process = HTTPGetTimeouts();
    HTTPTimeouts mine;
    mine.connectSeconds = 10;
    mine.lowSpeedSeconds = 30;
    HTTPSetThreadTimeouts(&mine);
    EXPECT_EQ(HTTPGetTimeouts().connectSeconds, 10);
    EXPECT_EQ(HTTPGetTimeouts().lowSpeedSeconds, 30);
    HTTPTimeouts other;
    std::thread([&] { other = HTTPGetTimeouts(); }).join();
    EXPECT_EQ(other.connectSeconds, process.connectSeconds);
    EXPECT_EQ(other.lowSpeedSeconds, process.lowSpeedSeconds);
    HTTPSetThreadTimeouts(nullptr);
    EXPECT_EQ(HTTPGetTimeouts().lowSpeedSeconds, process.lowSpeedSeconds);
}
