// Every Book test runs with its own home and preferences folder (never the
// user's), in UTC and the C locale.
#include "BookElementFakes.h"

#include "platform/Foundation/NSUserDefaults.h"

#include <gtest/gtest.h>

namespace {

struct BookEnvironment : ::testing::Environment {
    void SetUp() override {
        std::string home = book_test::scratchFolder() + "/home";
        std::filesystem::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        setenv("KR_DEFAULTS_ROOT", (home + "/Preferences").c_str(), 1);
        setenv("TZ", "UTC", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        NSUserDefaults::resetStandardUserDefaults();
    }
};

[[maybe_unused]] ::testing::Environment *const kEnvironment = ::testing::AddGlobalTestEnvironment(new BookEnvironment);

}  // namespace
