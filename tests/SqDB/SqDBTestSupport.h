// Shared helpers of the SqDB tests: a temporary library folder, a delegate
// that counts transaction checks, and small SQL readers.
#pragma once

#include "SqDB/SqDB.h"
#include "SqDB/SqRecordOps.h"
#include "tests/fixtures/SqliteReader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// A fresh empty folder, removed again with everything in it.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "sqdb-test-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        const char *made = mkdtemp(buffer.data());
        path = made ? made : "";
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string file(const char *name) const { return path + "/" + name; }
    bool has(const char *name) const { return std::filesystem::exists(file(name)); }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(path)) names.push_back(e.path().filename().string());
        return names;
    }
    std::string path;
};

// The library store's stand-in: counts the transaction checks.
class CountingDelegate : public SqDBDelegate {
public:
    void requireTransaction() override { ++checks; }
    std::atomic<int> checks{0};
};

// Text of column 0 of every row of a query on a plain connection.
using kr_test::queryTexts;

inline sqlite3 *openPlain(const std::string &path) {
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    return db;
}

inline Ref<NSString> str(const char *s) { return NSString::stringWithUTF8String(std::string_view(s)); }
