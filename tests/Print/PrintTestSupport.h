// Shared pieces of the print tests: one private CUPS scheduler with the
// test queue for the whole run, a private home and defaults, UTC and the C
// locale.
#pragma once

#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "tests/fixtures/PrivateCupsServer.h"

#include <gtest/gtest.h>

#include <clocale>
#include <ctime>

namespace print_test {

inline krtest::PrivateCupsServer *&server() {
    static krtest::PrivateCupsServer *s = nullptr;
    return s;
}

// libcups reads CUPS_SERVER once per thread: the server starts before any test.
class PrintEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::setenv("LC_ALL", "C.UTF-8", 1);
        ::tzset();
        std::setlocale(LC_ALL, "C.UTF-8");
        server() = new krtest::PrivateCupsServer;
        server()->exportEnvironment();
        auto home = NSString::stringWithUTF8String(server()->root() + "/home");
        ::setenv("XDG_CONFIG_HOME", (server()->root() + "/home/.config").c_str(), 1);
        NSUserDefaults::setDefaultsRoot(home);
        NSUserDefaults::resetStandardUserDefaults();
        ASSERT_TRUE(server()->running());
        ASSERT_TRUE(server()->addTestQueue()) << server()->errorLog();
    }
    void TearDown() override {
        delete server();
        server() = nullptr;
    }
};

}  // namespace print_test
