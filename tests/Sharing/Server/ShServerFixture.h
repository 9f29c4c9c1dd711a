// A server over the fake library on a loopback port, with the main run loop
// turning while a client (the python test client or raw sockets) runs on
// another thread.
#pragma once

#include "FakeSharing.h"
#include "Sharing/Server/ShHTTPLines.h"
#include "platform/Foundation/NSRunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace fake {

inline std::string ClientScript() { return std::string(KR_TEST_DATA_DIR "/dpap_client.py"); }

class ServerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        setenv("LC_ALL", "C", 1);
        ShInstallAppHooks(&hooks);
    }
    void TearDown() override {
        stopServer();
        ShHTTPLines::setClock(nullptr);
    }

    void startServer(uint16_t port = 0) {
        adapter = std::make_unique<Adapter>(library);
        server = new ShServer(adapter.get(), port, 10);
        server->setConnectionLimit(connectionLimit);
        server->setHeadTimeout(headSeconds);
        adapter->setServer(server);
        ShCocoaNotification::setUpSharingObserver(adapter.get());
        ASSERT_EQ(server->start(), 0);
    }

    // Stops and deletes the server once every connection is idle.
    void stopServer() {
        if (!server) return;
        server->stop();
        EXPECT_TRUE(NSRunLoop::runUntil([this] { return server->allConnectionsIdle(); }, 20));
        ShCocoaNotification::removeSharingObserver();
        delete server;
        server = nullptr;
        adapter->setServer(nullptr);
    }

    // Runs work on another thread while the main run loop serves.
    void serveWhile(const std::function<void()>& work, double seconds = 60) {
        std::atomic<bool> done{false};
        std::thread thread([&] {
            work();
            done = true;
        });
        bool finished = NSRunLoop::runUntil([&] { return done.load(); }, seconds);
        thread.join();
        EXPECT_TRUE(finished) << "the client did not finish in time";
    }

    // The python client's key=value output.
    std::map<std::string, std::string> python(const std::string& arguments) {
        std::string out;
        serveWhile([&] {
            std::string command = "python3 " + ClientScript() + " " + std::to_string(server->port()) + " " + arguments;
            FILE* p = popen(command.c_str(), "r");
            if (!p) return;
            char buffer[4096];
            while (fgets(buffer, sizeof buffer, p)) out += buffer;
            pclose(p);
        });
        std::map<std::string, std::string> values;
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line)) {
            size_t equals = line.find('=');
            if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
        }
        values["_raw"] = out;
        return values;
    }

    uint32_t connectionLimit = kShDefaultConnectionLimit;
    uint32_t headSeconds = 30;
    Library library;
    Hooks hooks;
    std::unique_ptr<Adapter> adapter;
    ShServer* server = nullptr;
};

}  // namespace fake
