// Resource files in the resource fork's extended attribute, checked against
// an independent reader and writer in python3 (data/rsrc_tool.py).
#include "support/ResourceFile.h"
#include "tests/support/ShellOutput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

std::string Tool(const std::string &verb, const std::string &path, const std::string &input = "") {
    std::string tool = ResourceForkTool();
    std::string command = "LC_ALL=C.UTF-8 python3 " + tool + " " + verb + " '" + path + "'";
    if (!input.empty()) command = "printf '%s' '" + input + "' | " + command;
    return ShellOutput(command + " 2>&1");
}

HFSUniStr255 Name(const char *text) {
    HFSUniStr255 name{};
    CStringToHFSUniStr255(text, &name);
    return name;
}

struct ResourceFileTest : ::testing::Test {
    std::string root;
    FSRef folder;
    void SetUp() override {
        char name[] = "/tmp/kr-rsrc-XXXXXX";
        ASSERT_TRUE(mkdtemp(name));
        root = name;
        std::ofstream(root + "/probe") << "x";
        if (setxattr((root + "/probe").c_str(), "user.kr-probe", "1", 1, 0) != 0)
            GTEST_SKIP() << "no extended attributes here";
        ASSERT_EQ(FSRefMakePath(root.c_str(), &folder), 0);
    }
    void TearDown() override { std::system(("rm -rf '" + root + "'").c_str()); }
    FSRef create(const char *name) {
        FSRef file;
        HFSUniStr255 unicode = Name(name);
        EXPECT_TRUE(CreateResourceFile(&folder, &unicode, FourCC("ttxt"), FourCC("TEXT"), &file));
        return file;
    }
};

TEST_F(ResourceFileTest, EmptyMapIsTheClassicOne) {
    FSRef file = create("empty");
    EXPECT_EQ(Tool("read", file.path), "header 256 256 0 30\n");
    HFSUniStr255 again = Name("empty");
    FSRef second;
    EXPECT_FALSE(CreateResourceFile(&folder, &again, 0, 0, &second));  // a fork is never replaced
}

TEST_F(ResourceFileTest, WrittenResourcesReadBackIndependently) {
    std::ofstream(root + "/note") << "data fork";
    FSRef file = create("note");  // an existing file gains a map; its data stays
    int16_t previous = 99;
    int16_t ref = OpenResourceFile(&file, kForkReadWrite, &previous);
    ASSERT_GT(ref, 0);
    EXPECT_EQ(previous, 0);
    EXPECT_EQ(CurrentResourceFile(), ref);
    const uint8_t title[] = "\x05Title";
    ASSERT_EQ(WriteResource("http://x", 8, FourCC("url "), 256, nullptr), 0);
    ASSERT_EQ(WriteResource("old", 3, FourCC("TEXT"), 256, nullptr), 0);
    ASSERT_EQ(WriteResource("http://x", 8, FourCC("TEXT"), 256, nullptr), 0);  // replaces "old"
    ASSERT_EQ(WriteResource("\xc3\xa9t\xc3\xa9", 5, FourCC("urln"), 256, title), 0);
    EXPECT_EQ(Tool("read", file.path),
              "header 256 289 33 96\n"  // data 12 + 12 + 9; map 28 + 26 + 36 + 6
              "url  256 - 687474703a2f2f78\n"
              "TEXT 256 - 687474703a2f2f78\n"
              "urln 256 Title c3a974c3a9\n");
    EXPECT_TRUE(RemoveResource(FourCC("urln"), 0, title));  // by name
    EXPECT_FALSE(RemoveResource(FourCC("urln"), 256, nullptr));
    EXPECT_EQ(ResourceError(), kResNotFoundErr);
    EXPECT_EQ(CloseResourceFile(ref, previous, kCloseFlushVolume), 0);
    EXPECT_EQ(CurrentResourceFile(), 0);
    std::ifstream in(root + "/note");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "data fork");
}

TEST_F(ResourceFileTest, ForkWrittenElsewhereIsRead) {
    std::ofstream(root + "/made") << "";
    ASSERT_EQ(Tool("write", root + "/made", "drag 128 - 00000001\nurl  256 - 6162\nurln 256 Caf\xc3\xa9 6869\n"), "");
    FSRef file;
    ASSERT_EQ(FSRefMakePath((root + "/made").c_str(), &file), 0);
    int16_t ref = OpenResourceFile(&file, kForkRead, nullptr);
    ASSERT_GT(ref, 0);
    std::vector<uint8_t> data;
    ASSERT_EQ(GetResourceData(FourCC("urln"), 256, &data), 0);
    EXPECT_EQ(std::string(data.begin(), data.end()), "hi");
    EXPECT_EQ(GetResourceData(FourCC("urln"), 257, &data), kResNotFoundErr);
    EXPECT_NE(WriteResource("x", 1, FourCC("TEXT"), 1, nullptr), 0);  // opened for reading
    EXPECT_EQ(CloseResourceFile(ref, 0, 0), 0);
}

TEST_F(ResourceFileTest, FileWithoutForkKeepsTheCurrentFile) {
    FSRef with = create("with");
    int16_t current = OpenResourceFile(&with, kForkRead, nullptr);
    ASSERT_GT(current, 0);
    std::ofstream(root + "/plain") << "plain";
    FSRef plain;
    ASSERT_EQ(FSRefMakePath((root + "/plain").c_str(), &plain), 0);
    int16_t previous = 0;
    for (int8_t permission : {kForkRead, kForkReadWrite}) {
        EXPECT_EQ(OpenResourceFile(&plain, permission, &previous), -1);
        EXPECT_EQ(previous, current);
        EXPECT_EQ(CurrentResourceFile(), current);
    }
    EXPECT_EQ(ResourceError(), kMapReadErr);  // writable, but no map in it
    char none[2];
    EXPECT_EQ(getxattr(plain.path.c_str(), kResourceForkAttribute, none, 0), -1);  // nothing was added
    CloseResourceFile(current, 0, 0);
}

// Malformed forks are refused: every offset is checked, and reference lists
// that overlap to multiply the data are caught.
TEST(ResourceForkDecode, RefusesMalformedForks) {
    ResourceEntry entry;
    entry.type = FourCC("TEXT");
    entry.id = 128;
    entry.data.assign(1000, 'x');
    std::vector<uint8_t> good = ResourceForkEncode({entry});
    std::vector<ResourceEntry> out;
    ASSERT_TRUE(ResourceForkDecode(good.data(), good.size(), &out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].data, entry.data);

    auto broken = [&](std::size_t at, uint8_t value) {
        std::vector<uint8_t> bad = good;
        bad[at] = value;
        return bad;
    };
    std::size_t map = good.size() - 30 - 8 - 12;  // header copy .. type list (one type) .. one reference
    std::vector<std::vector<uint8_t>> cases = {
        std::vector<uint8_t>(good.begin(), good.begin() + 15),  // shorter than a header
        std::vector<uint8_t>(good.begin(), good.end() - 1),     // map cut short
        broken(4, 0x7f),                                        // map offset beyond the fork
        broken(map + 27, 0xf0),                                 // name list beyond the map (a named entry's)
        broken(map + 30 + 4, 0x40),                             // 16385 references claimed
        broken(map + 30 + 8 + 5, 0x10),                         // data offset beyond the data
    };
    cases[3][map + 30 + 8 + 2] = 0;  // make the entry named, so that the name list is read
    cases[3][map + 30 + 8 + 3] = 0;
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_FALSE(ResourceForkDecode(cases[i].data(), cases[i].size(), &out)) << i;
}

}  // namespace
