// Shared fixtures of the import tests: a pinned environment (a private home,
// UTC, the C locale), a scratch folder, whole-file reads and writes, and an
// alert backend that answers from a script.
#pragma once
#include "DB/DBAlert.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace import_test {

class ScratchFolder {
public:
    ScratchFolder() : mPath(KRCreatePrivateTemporaryDirectory("import-test-"_ns)) {}
    ~ScratchFolder() {
        if (mPath) NSFileManager::defaultManager()->removeItemAtPath(mPath);
    }
    const Ref<NSString> &path() const { return mPath; }
    Ref<NSString> operator/(const std::string &component) const {
        return mPath->stringByAppendingPathComponent(NSString::stringWithUTF8String(component));
    }
    std::string file(const std::string &component) const { return (*this / component)->UTF8String(); }

private:
    Ref<NSString> mPath;
};

// The environment every import test runs in, set once per process.
inline void pinEnvironment() {
    static ScratchFolder *home = [] {
        setenv("TZ", "UTC", 1);
        setenv("LC_ALL", "C", 1);
        tzset();
        auto *folder = new ScratchFolder();
        setenv("HOME", folder->path()->UTF8String().c_str(), 1);
        setenv("XDG_CONFIG_HOME", folder->path()->UTF8String().c_str(), 1);
        NSUserDefaults::setDefaultsRoot(folder->path());
        NSUserDefaults::resetStandardUserDefaults();
        return folder;
    }();
    (void)home;
}

inline std::vector<uint8_t> readAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void writeAll(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// Answers alerts from a list of button indexes (then the first button) and
// records their title keys.
class ScriptedAlerts : public DBAlertBackend {
public:
    explicit ScriptedAlerts(std::deque<int> answers = {}) : mAnswers(std::move(answers)) { DBSetAlertBackend(this); }
    ~ScriptedAlerts() override { DBSetAlertBackend(nullptr); }
    int runAlert(const DBAlertRequest &request) override {
        titles.push_back(request.titleKey ? request.titleKey->UTF8String() : std::string());
        if (mAnswers.empty()) return 0;
        int answer = mAnswers.front();
        mAnswers.pop_front();
        return answer;
    }
    std::vector<std::string> titles;

private:
    std::deque<int> mAnswers;
};

}  // namespace import_test
