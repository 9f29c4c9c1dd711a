// Test layouts: the embedded byte lists, the nine files written below the
// application-support folder (replacing, never following, what was there)
// and loading through the installed layout loader.
#include "Utils/TestingNibs.h"
#include "UtilsTestSupport.h"

#include "platform/Foundation/NSPropertyList.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace {

std::string s(const Ref<NSString> &text) { return text ? text->UTF8String() : "(nil)"; }

std::string bytesOf(const Ref<NSData> &data) {
    return data ? std::string(reinterpret_cast<const char *>(data->bytes()), data->length()) : "(nil)";
}

TEST(TestingNibs, EmbeddedFilesKeepTheLowByteOfEachElementUpToTheEnd) {
    const uint32_t plain[] = {0x41, 0x42, kEmbeddedFileEnd};
    const uint32_t high[] = {0x141, 0xFFFFFF42, 0x00, 0x43, kEmbeddedFileEnd, 0x44};
    const uint32_t empty[] = {kEmbeddedFileEnd};
    struct Case {
        const char *what;
        const uint32_t *elements;
        std::string expected;
    } cases[] = {
        {"plain", plain, "AB"},
        {"high bits dropped, zero bytes kept, nothing after the end", high, std::string("AB\0C", 4)},
        {"empty", empty, ""},
        {"null", nullptr, ""},
    };
    for (const Case &c : cases) EXPECT_EQ(bytesOf(DecodeEmbeddedFile(c.elements)), c.expected) << c.what;
}

class FakeLoader : public KRLayoutLoader {
public:
    bool loadLayout(const Ref<NSString> &layoutFolder, const id &owner) override {
        folders.push_back(s(layoutFolder));
        owners.push_back(owner);
        return answer;
    }
    std::vector<std::string> folders;
    std::vector<id> owners;
    bool answer = true;
};

class TestingNibsFiles : public ::testing::Test {
protected:
    void TearDown() override { KRLayoutLoader::install(nullptr); }
    std::string base() const { return mData.str() + "/Kestro/TestingNibs"; }
    kr_test::ScratchFolder mData;
    kr_test::ScopedEnvironment mDataHome{"XDG_DATA_HOME", mData.str()};
};

TEST_F(TestingNibsFiles, NineFilesAreWrittenBelowTheBaseFolder) {
    auto nibs = makeRef<TestingNibs>();
    EXPECT_EQ(s(nibs->baseDir()), base());
    for (const auto &file : TestingNibs::kFiles) {
        std::string path = base() + "/" + file.folder + "/" + file.name;
        auto written = NSData::dataWithContentsOfFile(NSSTR(path));
        ASSERT_TRUE(written) << path;
        EXPECT_EQ(bytesOf(written), bytesOf(DecodeEmbeddedFile(file.elements))) << path;
        auto plist = kr_cast<NSDictionary>(NSPropertyListSerialization::propertyListFromData(written, NSPropertyListImmutable));
        ASSERT_TRUE(plist) << path;
        if (std::string(file.name) == "info.nib") {
            std::string folder = file.folder;
            EXPECT_EQ(s(kr_cast<NSString>(plist->objectForKey("layout"_ns))), folder.substr(0, folder.size() - 4));
        }
    }
}

// Python's os.stat and plistlib read the written files: each has the byte
// count of the program's layout table and is a property list.
TEST_F(TestingNibsFiles, TheFilesHaveTheTableByteCountsAndAreXMLPropertyLists) {
    makeRef<TestingNibs>();
    const std::string script =
        "import os, plistlib, sys\n"
        "base = sys.argv[1]\n"
        "table = [('HiddenPrefs.nib', 5719, 555, 25870), ('DebugReport.nib', 3007, 553, 6804),\n"
        "         ('PeopleView_Naming.nib', 36102, 521, 7303)]\n"
        "for folder, *sizes in table:\n"
        "    for name, size in zip(('classes.nib', 'info.nib', 'keyedobjects.nib'), sizes):\n"
        "        path = os.path.join(base, folder, name)\n"
        "        with open(path, 'rb') as f: value = plistlib.load(f, fmt=plistlib.FMT_XML)\n"
        "        print(folder, name, os.stat(path).st_size == size, isinstance(value, dict))\n";
    std::ofstream((mData / "check.py")->UTF8String()) << script;
    const std::string out = kr_test::commandOutput("LC_ALL=C.UTF-8 TZ=UTC timeout 30 python3 '" + mData.str() +
                                                   "/check.py' '" + base() + "'");
    EXPECT_EQ(out,
              "HiddenPrefs.nib classes.nib True True\nHiddenPrefs.nib info.nib True True\n"
              "HiddenPrefs.nib keyedobjects.nib True True\nDebugReport.nib classes.nib True True\n"
              "DebugReport.nib info.nib True True\nDebugReport.nib keyedobjects.nib True True\n"
              "PeopleView_Naming.nib classes.nib True True\nPeopleView_Naming.nib info.nib True True\n"
              "PeopleView_Naming.nib keyedobjects.nib True True");
}

TEST_F(TestingNibsFiles, EarlierFilesAreReplacedAndLinksNotFollowed) {
    ASSERT_TRUE(NSFileManager::defaultManager()->createDirectoryAtPath(NSSTR(base() + "/DebugReport.nib"), true,
                                                                       nullptr));
    std::ofstream(base() + "/DebugReport.nib/info.nib") << "stale";
    kr_test::ScratchFolder outside;
    std::ofstream((outside / "keep")->UTF8String()) << "user file";
    ASSERT_EQ(::symlink((outside / "keep")->UTF8String().c_str(), (base() + "/DebugReport.nib/classes.nib").c_str()),
              0);
    auto nibs = makeRef<TestingNibs>();
    auto info = NSData::dataWithContentsOfFile(NSSTR(base() + "/DebugReport.nib/info.nib"));
    EXPECT_NE(bytesOf(info), "stale");
    EXPECT_EQ(bytesOf(NSData::dataWithContentsOfFile(outside / "keep")), "user file");
    struct stat st;
    ASSERT_EQ(::lstat((base() + "/DebugReport.nib/classes.nib").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link was replaced by the file";
}

TEST_F(TestingNibsFiles, LayoutsLoadThroughTheInstalledLoader) {
    auto nibs = makeRef<TestingNibs>();
    auto owner = NSString::stringWithUTF8String("owner");
    EXPECT_FALSE(nibs->loadHiddenPrefsWithOwner(owner)) << "no loader installed";
    FakeLoader loader;
    KRLayoutLoader::install(&loader);
    EXPECT_TRUE(nibs->loadHiddenPrefsWithOwner(owner));
    EXPECT_TRUE(nibs->loadDebugReportWithOwner(owner));
    loader.answer = false;
    EXPECT_FALSE(nibs->loadPeopleViewNamingWithOwner(owner));
    const std::vector<std::string> expected = {base() + "/HiddenPrefs.nib", base() + "/DebugReport.nib",
                                               base() + "/PeopleView_Naming.nib"};
    EXPECT_EQ(loader.folders, expected);
    EXPECT_EQ(loader.owners[0].get(), owner.get());

    auto moved = NSMutableString::stringWithString("/elsewhere"_ns);
    nibs->setBaseDir(moved);
    moved->appendString("/changed"_ns);
    EXPECT_EQ(s(nibs->baseDir()), "/elsewhere") << "the property keeps a copy";
    EXPECT_TRUE(nibs->loadDebugReportWithOwner(owner) == false);
    EXPECT_EQ(loader.folders.back(), "/elsewhere/DebugReport.nib");
}

TEST_F(TestingNibsFiles, TheSingletonIsMadeOnceAndWritesTheFiles) {
    auto first = TestingNibs::singleton();
    ASSERT_TRUE(first);
    EXPECT_EQ(TestingNibs::singleton().get(), first.get());
    EXPECT_EQ(s(first->baseDir()), base());
    for (const auto &file : TestingNibs::kFiles)
        EXPECT_TRUE(NSData::dataWithContentsOfFile(NSSTR(base() + "/" + file.folder + "/" + file.name))) << file.name;
}

}  // namespace
