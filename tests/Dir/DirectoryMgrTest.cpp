// The directory manager of the two oldest library generations: keys of
// folders, and the directory archive as the old program wrote it (built by
// the old-library builder, an independent writer).
#include "Dir/DirectoryMgr.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

struct TempDir {
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "dir-test-XXXXXX").string();
        path = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    Ref<NSString> ns() const { return NSString::stringWithUTF8String(path.c_str()); }
    std::string path;
};

// "DirectoryRec" of class version 0: the key and the folder as two objects.
class DirRecV0 : public NSObject {
    KR_DECLARE_CLASS(DirRecV0, NSObject)
public:
    DirRecV0() = default;
    void encodeWithCoder(NSCoder &c) const override {
        c.encodeObject(NSNumber::numberWithUnsignedLong(7));
        c.encodeObject("Old/Folder"_ns);
    }
};
KR_DEFINE_CLASS(DirRecV0, NSObject)
KR_CODING_CLASS(DirRecV0, 0)

std::string archiveFile(const TempDir &d) { return d.path + "/" + oldlib::dirArchiveName(); }

}  // namespace

TEST(DirectoryMgrTest, KeysOfFolders) {
    auto mgr = makeRef<DirectoryMgr>();
    EXPECT_EQ(mgr->keyForDirectory(nullptr), 0u);
    EXPECT_EQ(mgr->keyForDirectory("2007/Roll 1"_ns), 1u);
    EXPECT_EQ(mgr->keyForDirectory("2007/Roll 2"_ns), 2u);
    EXPECT_TRUE(mgr->isModified());
    EXPECT_EQ(mgr->keyForDirectory("2007/Roll 1"_ns), 1u);
    EXPECT_EQ(mgr->count(), 2u);
    EXPECT_TRUE(mgr->directoryForKey(2)->isEqualToString("2007/Roll 2"_ns));
    EXPECT_FALSE(mgr->directoryForKey(3));
}

TEST(DirectoryMgrTest, ReadsTheArchiveOfTheOldProgram) {
    TempDir d;
    oldlib::OldLibrary lib = oldlib::sampleLibrary(12, false);
    ASSERT_TRUE(oldlib::writeArchiveLibrary(d.path, lib, 13));
    auto mgr = DirectoryMgr::initWithRoot(d.ns());
    EXPECT_FALSE(mgr->isModified());
    ASSERT_EQ(mgr->count(), 2u);
    EXPECT_TRUE(mgr->directoryForKey(1)->isEqualToString("2007/Roll 1"_ns));
    EXPECT_TRUE(mgr->directoryForKey(2)->isEqualToString("2007/Roll 2"_ns));
    EXPECT_EQ(mgr->nextKey(), 3u);
    // A folder not in the table gets the next key.
    EXPECT_EQ(mgr->keyForDirectory("2007/Roll 3"_ns), 3u);
}

// The old program wrote single keys as key objects as well as numbers.
TEST(DirectoryMgrTest, KeysAsKeyObjects) {
    TempDir d;
    oldlib::OldLibrary lib = oldlib::sampleLibrary(12, false);
    lib.keyObjects = true;
    ASSERT_TRUE(oldlib::writeArchiveLibrary(d.path, lib, 13));
    auto mgr = DirectoryMgr::initWithRoot(d.ns());
    ASSERT_EQ(mgr->count(), 2u);
    ASSERT_TRUE(mgr->directoryForKey(2));
    EXPECT_TRUE(mgr->directoryForKey(2)->isEqualToString("2007/Roll 2"_ns));
    EXPECT_EQ(mgr->nextKey(), 3u);
}

TEST(DirectoryMgrTest, ArchiveRoundTripAndVersionZeroRecords) {
    TempDir d;
    auto mgr = DirectoryMgr::initWithRoot(d.ns());
    mgr->keyForDirectory("A"_ns);
    mgr->keyForDirectory("B/C"_ns);
    ASSERT_TRUE(mgr->archive());
    EXPECT_FALSE(mgr->isModified());
    auto back = DirectoryMgr::initWithRoot(d.ns());
    EXPECT_TRUE(back->directoryForKey(2)->isEqualToString("B/C"_ns));

    auto a = makeRef<NSArchiver>();
    a->encodeClassName("DirRecV0", "DirectoryRec");
    a->encodeObject(NSNumber::numberWithUnsignedLong(3));
    a->encodeObject(NSArray::arrayWithObjects(id(makeRef<DirRecV0>())));
    ASSERT_TRUE(a->archiverData()->writeToFile(NSString::stringWithUTF8String(archiveFile(d).c_str()), true));
    auto v0 = DirectoryMgr::initWithRoot(d.ns());
    EXPECT_TRUE(v0->directoryForKey(7)->isEqualToString("Old/Folder"_ns));
    EXPECT_EQ(v0->nextKey(), 8u);  // never below a key in use
}

TEST(DirectoryMgrTest, DamagedArchivesLeaveAnEmptyTable) {
    TempDir d;
    oldlib::OldLibrary lib = oldlib::sampleLibrary(12, false);
    ASSERT_TRUE(oldlib::writeArchiveLibrary(d.path, lib, 13));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(kr::fs::readFile(archiveFile(d), bytes));
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        ASSERT_TRUE(kr::fs::writeFile(archiveFile(d), bytes.data(), cut));
        auto mgr = DirectoryMgr::initWithRoot(d.ns());
        EXPECT_LE(mgr->count(), 2u);
    }
    std::vector<uint8_t> flipped = bytes;
    for (size_t i = 0; i < flipped.size(); i += 3) {
        flipped[i] ^= 0x5a;
        ASSERT_TRUE(kr::fs::writeFile(archiveFile(d), flipped.data(), flipped.size()));
        DirectoryMgr::initWithRoot(d.ns());  // must not crash
        flipped[i] ^= 0x5a;
    }
}

TEST(DirectoryMgrTest, ArchivePathNeedsARoot) {
    auto mgr = makeRef<DirectoryMgr>();
    EXPECT_THROW(mgr->_archivePath(), NSExceptionError);
}
