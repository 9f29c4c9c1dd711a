// Shared helpers of the store tests: a private environment (HOME, defaults,
// time zone), temporary library folders, a scripted alert backend and file
// snapshots.
#pragma once
#include "DB/DBAlert.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "SqDB/SqDB.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include "platform/Foundation/KRFileSystem.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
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

// A library made with the database engine; `fill` runs inside one exclusive
// transaction; the schema version is then rewritten to `version`.
inline void makeLibrary(const DBTempDir &d, int version, const std::function<void(SqDB &)> &fill) {
    SqDB db(d.path);
    ASSERT_TRUE(db.create());
    ASSERT_EQ(db.beginExclusiveTransaction(), 0);
    fill(db);
    ASSERT_EQ(db.endTransaction(), 0);
    std::string sql = "UPDATE MasterSchema SET version=" + std::to_string(version);
    ASSERT_EQ(db.runStatement(sql.c_str()), 0);
}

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

// Every item below a folder (files, folders, links; the journal too): its
// permission bits and kind, then a file's bytes or a link's target. Links
// are not followed.
inline std::map<std::string, std::vector<uint8_t>> snapshot(const std::string &root) {
    std::map<std::string, std::vector<uint8_t>> items;
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::recursive_directory_iterator();
         ++it) {
        const std::string path = it->path().string();
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        std::string head = std::to_string(st.st_mode & 07777);
        std::vector<uint8_t> item;
        if (S_ISLNK(st.st_mode)) {
            head += " L " + std::filesystem::read_symlink(it->path()).string();
        } else if (S_ISREG(st.st_mode)) {
            head += " F ";
            kr::fs::readFile(path, item);
        } else {
            head += S_ISDIR(st.st_mode) ? " D" : " ?";
        }
        item.insert(item.begin(), head.begin(), head.end());
        items[std::filesystem::relative(it->path(), root).string()] = std::move(item);
    }
    return items;
}
