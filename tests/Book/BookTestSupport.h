// A home of the test's own for the Book tests: data, defaults, contacts,
// calendars and theme folders below a temporary folder, zone and locale
// pinned. `apply()` sets the environment again before each test.
#pragma once

#include "platform/Foundation/NSTimeZone.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

namespace booktest {

struct TestHome {
    std::string root;
    TestHome() {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/krbookXXXXXX";
        root = mkdtemp(pattern.data()) ? pattern : "";
        apply();
    }
    ~TestHome() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    void apply() const {
        setenv("HOME", root.c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        setenv("XDG_DATA_DIRS", (root + "/machine:" + root + "/missing").c_str(), 1);
        setenv("KR_THEMES_DIR", (root + "/generated").c_str(), 1);
        setenv("KR_DEFAULTS_ROOT", (root + "/defaults").c_str(), 1);
        setenv("TZ", "UTC", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        tzset();
        NSTimeZone::resetSystemTimeZone();
    }
    // Empties the data, machine and generated folders.
    void clear() const {
        std::error_code ec;
        for (const char *sub : {"/data", "/machine", "/generated"}) std::filesystem::remove_all(root + sub, ec);
    }
    std::string calendars() const { return root + "/data/Kestro/Calendars"; }
    std::string contacts() const { return root + "/data/contacts"; }
};

inline TestHome &home() {
    static TestHome shared;
    return shared;
}

inline void writeFile(const std::string &path, const std::string &text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace booktest
