// UUIDs and console logging.
#include "platform/Foundation/Foundation.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSUUID.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(UUIDTest, NewUUIDsAreRandomVersion4InUpperCaseText) {
    auto a = NSUUID::UUID();
    auto b = NSUUID::UUID();
    EXPECT_FALSE(a->isEqual(b));
    std::string text = kr::toStdString(a->UUIDString());
    EXPECT_TRUE(std::regex_match(text, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}"))) << text;
    auto parsed = NSUUID::UUIDWithUUIDString(a->UUIDString());
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->isEqual(a));
    EXPECT_EQ(parsed->hash(), a->hash());
    uint8_t bytes[16];
    a->getUUIDBytes(bytes);
    EXPECT_TRUE(NSUUID::UUIDWithBytes(bytes)->isEqual(a));
}

// Many in a row (past any block of random bytes read at once) are all
// different and all version 4; a forked child never repeats the UUIDs its
// parent makes next.
TEST(UUIDTest, UUIDsStayUniqueAcrossManyAndAcrossAFork) {
    std::set<std::string> seen;
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    for (int i = 0; i < 1000; ++i) {
        std::string text = kr::toStdString(NSUUID::UUID()->UUIDString());
        ASSERT_TRUE(std::regex_match(text, form)) << text;
        ASSERT_TRUE(seen.insert(text).second) << text;
    }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string text = kr::toStdString(NSUUID::UUID()->UUIDString());
        ssize_t n = write(fds[1], text.data(), text.size());
        _exit(n == ssize_t(text.size()) ? 0 : 1);
    }
    close(fds[1]);
    std::string parent = kr::toStdString(NSUUID::UUID()->UUIDString());
    char buffer[64] = {};
    ssize_t n = read(fds[0], buffer, sizeof buffer - 1);
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(n, 36);
    EXPECT_NE(std::string(buffer, size_t(n)), parent);
    EXPECT_FALSE(seen.count(std::string(buffer, size_t(n))));
}

TEST(UUIDTest, ParsesTheTextFormOnly) {
    struct Case {
        const char *text;
        bool valid;
    } cases[] = {
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", true},
        {"e621e1f8-c36c-495a-93fc-0c247a3e6e5f", true},
        {"E621E1F8C36C495A93FC0C247A3E6E5F", false},
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5", false},
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5G", false},
        {"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        auto u = NSUUID::UUIDWithUUIDString(NSString::stringWithUTF8String(c.text));
        EXPECT_EQ(bool(u), c.valid);
        if (u) {
            EXPECT_TRUE(u->UUIDString()->isEqualToString("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"_ns));
        }
    }
    EXPECT_FALSE(NSUUID::UUIDWithUUIDString(nullptr));
}

TEST(UUIDTest, CoreFoundationStyleFunctions) {
    CFUUIDRef u = CFUUIDCreate(kCFAllocatorDefault);
    Ref<NSString> text = CFUUIDCreateString(kCFAllocatorDefault, u);
    EXPECT_EQ(text->length(), 36u);
    EXPECT_TRUE(CFUUIDCreateFromString(kCFAllocatorDefault, text)->isEqual(u));
    CFUUIDBytes bytes = CFUUIDGetUUIDBytes(u);
    EXPECT_TRUE(CFUUIDCreateFromUUIDBytes(kCFAllocatorDefault, bytes)->isEqual(u));
    auto k1 = CFUUIDGetConstantUUIDWithBytes(nullptr, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    auto k2 = CFUUIDGetConstantUUIDWithBytes(nullptr, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    EXPECT_EQ(k1.get(), k2.get());
    EXPECT_TRUE(CFUUIDCreateString(nullptr, k1)->isEqualToString("01020304-0506-0708-090A-0B0C0D0E0F10"_ns));
    EXPECT_FALSE(CFUUIDCreateString(nullptr, nullptr));
}

TEST(LogTest, LinesCarryDateProcessAndPidAndFormatObjects) {
    std::vector<std::string> lines;
    kr::setLogSink([&](const std::string &line) { lines.push_back(line); });
    NSLog("Unable to move %@ to %@ (%d)", "/a"_ns, "/b"_ns, 7);
    NSLog("already ends\n");
    kr::setLogSink(nullptr);
    ASSERT_EQ(lines.size(), 2u);
    std::string pattern = "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} " + std::string(program_invocation_short_name) +
                          "\\[" + std::to_string(::getpid()) + ":\\d+\\] Unable to move /a to /b \\(7\\)\n";
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(pattern))) << lines[0];
    const std::string tail = "] already ends\n";
    ASSERT_GE(lines[1].size(), tail.size());
    EXPECT_EQ(lines[1].substr(lines[1].size() - tail.size()), tail) << "no second newline";
}

}  // namespace
