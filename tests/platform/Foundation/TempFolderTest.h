// Helpers of the file tests: an NSString from a std::string, and a fixture
// that gives each test a fresh private folder and removes it afterwards.
#pragma once

#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSString.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace krtest {

inline Ref<NSString> ns(const std::string &s) { return NSString::stringWithUTF8String(s.c_str()); }

class TempFolderTest : public ::testing::Test {
protected:
    // `prefix` starts the folder's name (a random suffix follows).
    explicit TempFolderTest(std::string prefix) : mPrefix(std::move(prefix)) {}
    void SetUp() override {
        ASSERT_TRUE(kr::fs::makeTemporaryDirectory(kr::fs::temporaryDirectory(), mPrefix, mDir));
    }
    void TearDown() override { kr::fs::removeItem(mDir); }
    std::string path(const std::string &name) const { return mDir + "/" + name; }
    Ref<NSString> nsPath(const std::string &name) const { return ns(path(name)); }

    std::string mPrefix;
    std::string mDir;
};

}  // namespace krtest
