// The store tests never read the user's settings: HOME and the defaults
// folder point into a private temporary folder; the time zone is fixed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
class PrivateEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "db-home-XXXXXX").string();
        if (mkdtemp(pattern.data())) mHome = pattern;
        setenv("HOME", mHome.c_str(), 1);
        setenv("KR_DEFAULTS_ROOT", (mHome + "/defaults").c_str(), 1);
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(mHome, ec);
    }

private:
    std::string mHome;
};
[[maybe_unused]] auto *const gEnvironment = ::testing::AddGlobalTestEnvironment(new PrivateEnvironment);
}  // namespace
