#include "Utils/KRLogger.h"
#include "UtilsTestSupport.h"

#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSNull.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSThread.h"

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace {

std::vector<std::string> splitLines(const std::string &text) {
    std::vector<std::string> lines;
    std::stringstream ss(text);
    for (std::string line; std::getline(ss, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> splitTabs(const std::string &line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t i = 0; i <= line.size(); ++i)
        if (i == line.size() || line[i] == '\t') {
            fields.push_back(line.substr(start, i - start));
            start = i + 1;
        }
    return fields;
}

std::string readAll(const Ref<NSString> &path) {
    std::ifstream in(path->UTF8String(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Defaults redirected as in DefaultsFixture, HOME redirected to a scratch
// folder with a Desktop, and a fresh shared logger for each test.
class KRLoggerTest : public kr_test::DefaultsFixture {
protected:
    void SetUp() override {
        DefaultsFixture::SetUp();
        if (const char *home = std::getenv("HOME")) mOldHome = home;
        setenv("HOME", mHome.str().c_str(), 1);
        NSFileManager::defaultManager()->createDirectoryAtPath(mHome / "Desktop", true, nullptr);
        KRLogger::resetSharedLogger();
    }
    void TearDown() override {
        KRLogger::resetSharedLogger();
        setenv("HOME", mOldHome.c_str(), 1);
        DefaultsFixture::TearDown();
    }
    Ref<NSArray> desktopFiles() {
        return NSFileManager::defaultManager()->contentsOfDirectoryAtPath(mHome / "Desktop");
    }

    kr_test::ScratchFolder mHome;
    std::string mOldHome;
};

}  // namespace

TEST_F(KRLoggerTest, FileWithDomainFilterGetsOneHeaderAndOnlyItsDomains) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setBool(true, "KRLogger_File"_ns);
    defaults->setObject("+,Face"_ns, "KRLogger_File_Filter"_ns);
    defaults->setBool(false, "KRLogger_Console"_ns);

    KRLoggerLog("Face"_ns, "Sqlite"_ns, 3, "/src/FaceDB/FaceStore.cpp", 120, "error:%d [%s]"_ns, 19, "locked");
    KRLoggerLog("Database"_ns, "demand loading"_ns, 3, "/src/SqDB.cpp", 7, "loaded %d"_ns, 1);
    KRLoggerLog("Face"_ns, "Tiling "_ns, 3, "/src/Tiles.cpp", 9, "%@"_ns, "100% done %d"_ns);
    KRLoggerLogBrief("Face"_ns, "Upgrading"_ns, 3, "/src/Up.cpp", 1, "photo %d of %d"_ns, 2, 10);

    auto files = desktopFiles();
    ASSERT_EQ(files->count(), 1u);
    const std::string name = kr_cast<NSString>(files->firstObject())->UTF8String();
    EXPECT_TRUE(std::regex_match(name, std::regex("test_Utils_[0-9]{12}\\.krlog"))) << name;

    const auto lines = splitLines(readAll(mHome / ("Desktop/" + name).c_str()));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0] + "\n", KRLogger::kHeader);
    EXPECT_EQ(std::string(KRLogger::kHeader).size(), 108u);

    const auto first = splitTabs(lines[1]);
    ASSERT_EQ(first.size(), 9u);
    EXPECT_EQ(first[0], "Face");
    EXPECT_EQ(first[1], "Sqlite");
    EXPECT_EQ(first[2], "3");
    EXPECT_EQ(first[3], "error:19 [locked]");
    EXPECT_EQ(first[4], "[FaceStore.cpp:120]");
    EXPECT_TRUE(std::regex_match(first[5], std::regex("[0-9]+\\.[0-9]{6}"))) << first[5];
    EXPECT_TRUE(std::regex_match(first[6], std::regex("[0-9A-F]+"))) << first[6];
    EXPECT_EQ(first[7], "1");
    EXPECT_EQ(first[8], "0.000000");

    // A percent sign in a message is written as it is, never expanded again.
    const auto second = splitTabs(lines[2]);
    ASSERT_EQ(second.size(), 9u);
    EXPECT_EQ(second[1], "Tiling ");
    EXPECT_EQ(second[3], "100% done %d");

    EXPECT_EQ(lines[3], "Face\t\tUpgrading\t3\tphoto 2 of 10");
}

TEST_F(KRLoggerTest, WithoutDefaultsOnlyTheConsoleGetsLines) {
    testing::internal::CaptureStdout();
    KRLoggerLog("Edit"_ns, "thumbViewSelectionChanged"_ns, 3, "Edit.cpp", 5, "one"_ns);
    KRLoggerLog("Database Check"_ns, "Library check"_ns, 3, "Check.cpp", 6, "two"_ns);
    const std::string out = testing::internal::GetCapturedStdout();
    const auto lines = splitLines(out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0] + "\n", KRLogger::kHeader);
    EXPECT_EQ(splitTabs(lines[1])[3], "one");
    EXPECT_EQ(splitTabs(lines[2])[0], "Database Check");
    EXPECT_EQ(desktopFiles()->count(), 0u);
}

TEST_F(KRLoggerTest, NoDesktopFolderMeansNoFileAndNoFailure) {
    NSFileManager::defaultManager()->removeItemAtPath(mHome / "Desktop");
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setBool(true, "KRLogger_File"_ns);
    defaults->setBool(false, "KRLogger_Console"_ns);
    KRLoggerLog("Face"_ns, "Detecting"_ns, 3, "F.cpp", 1, "x"_ns);
    EXPECT_FALSE(NSFileManager::defaultManager()->fileExistsAtPath(mHome / "Desktop"));
}

// A logger reads its settings from the defaults: an empty configuration, not
// the machine's.
class KRLoggerFilterTest : public kr_test::DefaultsFixture {};

TEST_F(KRLoggerFilterTest, FilterGrammar) {
    struct Case {
        const char *filter;
        const char *domain;
        bool passes;
    } cases[] = {
        {"+,Face,Database", "Face", true},  {"+,Face,Database", "Database", true},
        {"+,Face,Database", "Edit", false}, {"+,Face,Database", "face", false},
        {"-,Face", "Face", false},          {"-,Face", "Edit", true},
        {"+, Face", "Face", false},  // the element begins with a blank
        {"-", "Face", true},         // one element: no filter
        {"+", "Face", true},         {"Face", "Edit", true},
        {"*,Face", "Edit", true},    {"", "Edit", true},
    };
    auto logger = makeRef<KRLogger>();
    for (const auto &c : cases) {
        auto filter = KRLogger::_filterFromString(NSSTR(c.filter));
        EXPECT_EQ(logger->_domain(NSSTR(c.domain), filter), c.passes) << c.filter << " / " << c.domain;
    }
}

TEST(KRLoggerDumpTest, ValuesByKind) {
    auto dict = NSMutableDictionary::dictionary();
    dict->setObject(NSNumber::numberWithDouble(2.5), "b"_ns);
    dict->setObject(NSArray::arrayWithObjects(NSNumber::numberWithDouble(2.0), "x"_ns, NSNumber::numberWithBool(true)),
                    "a"_ns);
    dict->setObject(NSDictionary::dictionary(), "c"_ns);
    std::vector<uint8_t> bytes(81, 0xAB);
    bytes[0] = 0x0F;
    dict->setObject(NSData::dataWithBytes(bytes.data(), bytes.size()), "d"_ns);

    char *buffer = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&buffer, &size);
    BetterCFShowPrint(stream, dict, 0, "root");
    std::fclose(stream);
    const std::string out(buffer, size);
    std::free(buffer);

    std::string expected80;
    for (int i = 0; i < 80; ++i) expected80 += i == 0 ? "F" : "AB";
    const std::string expected = "root = dict(\n"
                                 "    a = array(\n"
                                 "        #0 = 2\n"
                                 "        #1 = \"x\"\n"
                                 "        #2 = true\n"
                                 "    )\n"
                                 "    b = 2.5  (0x1.4p+1)\n"
                                 "    c = dict()\n"
                                 "    d = data( `\n"
                                 "        " + expected80 + "... and 1 more bytes\n"
                                 "    )\n"
                                 ")\n";
    EXPECT_EQ(out, expected);
}

class KRLoggerThreadTest : public KRLoggerTest {};

TEST_F(KRLoggerThreadTest, LinesFromManyThreadsNeverInterleave) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setBool(true, "KRLogger_File"_ns);
    defaults->setBool(false, "KRLogger_Console"_ns);
    constexpr int kThreads = 8, kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                KRLoggerLog("Faces"_ns, "Upgrading"_ns, 3, "T.cpp", 1, "thread %d line %d"_ns, t, i);
        });
    for (auto &th : threads) th.join();
    auto files = desktopFiles();
    ASSERT_EQ(files->count(), 1u);
    const auto lines = splitLines(readAll(mHome / ("Desktop/" + kr_cast<NSString>(files->firstObject())->UTF8String()).c_str()));
    ASSERT_EQ(lines.size(), 1u + kThreads * kLines);
    EXPECT_EQ(lines[0] + "\n", KRLogger::kHeader);
    for (size_t i = 1; i < lines.size(); ++i) {
        const auto fields = splitTabs(lines[i]);
        ASSERT_EQ(fields.size(), 9u) << lines[i];
        EXPECT_EQ(fields[7], "0");
    }
}

TEST_F(KRLoggerTest, DumpsGoThroughTheSameTargetsAndFilters) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject("-,Quiet"_ns, "KRLogger_Console_Filter"_ns);
    testing::internal::CaptureStdout();
    KRLogger::betterCFShow("values"_ns, "Quiet"_ns, NSArray::array());
    KRLogger::betterCFShow("values"_ns, "Loud"_ns, NSArray::arrayWithObject(NSNull::null()));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, std::string(KRLogger::kHeader).append("values = array(\n    #0 = CFNull\n)\n"));
}
