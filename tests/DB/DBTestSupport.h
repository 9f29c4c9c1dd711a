// Shared helpers of the store tests: a private environment (HOME, defaults,
// time zone), temporary library folders, a scripted alert backend and file
// snapshots.
#pragma once
#include "DB/DBAlert.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include "platform/Foundation/KRFileSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct DBTempDir {
    DBTempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "db-test-XXXXXX").string();
        path = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~DBTempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    Ref<NSString> ns() const { return NSString::stringWithUTF8String(path.c_str()); }
    std::string file(const std::string &rel) const { return path + "/" + rel; }
    bool has(const std::string &rel) const { return std::filesystem::exists(file(rel)); }
    std::string path;
};

// Answers alerts from a script (by title key; the first button otherwise) and
// records every title key shown.
class ScriptedAlerts : public DBAlertBackend {
public:
    ScriptedAlerts() { DBSetAlertBackend(this); }
    ~ScriptedAlerts() override { DBSetAlertBackend(nullptr); }
    int runAlert(const DBAlertRequest &r) override {
        std::string key = r.titleKey ? r.titleKey->UTF8String() : "";
        shown.push_back(key);
        auto it = answers.find(key);
        return it == answers.end() ? 0 : it->second;
    }
    void beginProgress(const Ref<NSString> &, double, double) override { progressDone = 0; }
    void advanceProgress(double by) override { progressDone += by; }
    std::vector<std::string> shown;
    std::map<std::string, int> answers;
    double progressDone = 0;
};

// A store of a test: lets go of its library objects at the end of the scope
// (they hold the store), as its document would.
struct TestStore {
    TestStore() : db(makeRef<ImageDB>()) {}
    ~TestStore() { db->prepareForRelease(); }
    ImageDB *operator->() const { return db.get(); }
    ImageDB *get() const { return db.get(); }
    Ref<ImageDB> db;
};

// Every regular file below a folder with its bytes.
inline std::map<std::string, std::vector<uint8_t>> snapshot(const std::string &root) {
    std::map<std::string, std::vector<uint8_t>> files;
    for (auto &e : std::filesystem::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        std::vector<uint8_t> bytes;
        kr::fs::readFile(e.path().string(), bytes);
        files[std::filesystem::relative(e.path(), root).string()] = bytes;
    }
    return files;
}
