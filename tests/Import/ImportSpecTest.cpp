#include "Import/ImportSpec.h"
#include "tests/Import/ImportTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

using import_test::ScratchFolder;
using import_test::writeAll;

bool exists(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

TEST(ImportSpecTest, FormatAndCountsOfFreshSpecs) {
    EXPECT_EQ(ImportSpec::importSpecWithPhoto(nullptr)->imageFormat(), 0u);
    auto file = FileImportSpec::importSpecWithFile("/nowhere/a.jpg"_ns);
    EXPECT_EQ(file->imageFormat(), 0x3F3F3F3Fu);
    EXPECT_EQ(file->file()->UTF8String(), "/nowhere/a.jpg");  // unresolvable: kept as given
    EXPECT_EQ(file->countContents(), 0u);
    file->setValidateResult(ImportSpec::kValidatedFile);
    EXPECT_EQ(file->countContents(), 1u);

    auto folder = FileImportSpec::importSpecWithFile("/nowhere"_ns);
    auto files = NSMutableArray::arrayWithObjects("/nowhere/a.jpg"_ns, "/nowhere/b.jpg"_ns);
    auto sub = FileImportSpec::importSpecWithFile("/nowhere/sub"_ns);
    sub->setValidateResult(ImportSpec::kValidatedFolder);
    sub->setFileContents(NSMutableArray::arrayWithObjects("/nowhere/sub/c.jpg"_ns));
    folder->setFileContents(files);
    folder->setDirContents(NSMutableArray::arrayWithObjects(sub));
    for (int32_t unchecked : {0, ImportSpec::kValidatedFile}) {
        folder->setValidateResult(unchecked);
        EXPECT_EQ(folder->fileContents(), nullptr);
        EXPECT_EQ(folder->dirContents(), nullptr);
    }
    folder->setValidateResult(ImportSpec::kValidatedFolder);
    EXPECT_EQ(folder->countContents(), 3u);
}

TEST(ImportSpecTest, HierarchyTable) {
    const std::tuple<const char *, const char *, bool> cases[] = {
        {"/a/b/c/d.jpg", "/a/b", true}, {"/a/b", "/a/b", true},   {"/a/bc/x.jpg", "/a/b", false},
        {"/a", "/a/b", false},           {"/a/B/x.jpg", "/a/b", false}, {"/a/b/", "/a/b", true},
    };
    for (auto [path, root, inside] : cases)
        EXPECT_EQ(FileImportSpec::isPathInHierarchy(NSString::stringWithUTF8String(path),
                                                    NSString::stringWithUTF8String(root)),
                  inside)
            << path << " in " << root;
}

TEST(ImportSpecTest, FileArraysStopAtTheFirstOtherSpec) {
    auto specs = FileImportSpec::importSpecArrayWithFileArray(NSArray::arrayWithObjects("/p/1.jpg"_ns, "/p/2.jpg"_ns),
                                                              true);
    ASSERT_EQ(specs->count(), 2u);
    EXPECT_TRUE(kr_cast<FileImportSpec>(specs->objectAtIndex(1))->shouldDelete());
    EXPECT_EQ(FileImportSpec::fileArrayWithImportSpecArray(specs)->count(), 2u);
    auto mixed = NSMutableArray::arrayWithArray(specs);
    mixed->insertObject(ImportSpec::importSpecWithPhoto(nullptr), 1);
    auto files = FileImportSpec::fileArrayWithImportSpecArray(mixed);
    ASSERT_EQ(files->count(), 1u);
    EXPECT_EQ(kr_cast<NSString>(files->objectAtIndex(0))->UTF8String(), "/p/1.jpg");
}

TEST(ImportSpecTest, OrderCompares) {
    auto a = FileImportSpec::importSpecWithFile("/a"_ns), b = FileImportSpec::importSpecWithFile("/b"_ns);
    a->setOrder(1), b->setOrder(5);
    EXPECT_EQ(a->compareOrder(*b), -1);
    EXPECT_EQ(b->compareOrder(*a), 1);
    EXPECT_EQ(a->compareOrder(*a), 0);
}

TEST(ImportSpecTest, DeletingRemovesOnlyWhatTheSpecNames) {
    ScratchFolder folder;
    writeAll(folder.file("keep.jpg"), {1, 2, 3});
    writeAll(folder.file("target.jpg"), {4, 5, 6});
    ASSERT_EQ(symlink(folder.file("target.jpg").c_str(), folder.file("link.jpg").c_str()), 0);

    EXPECT_TRUE(FileImportSpec::importSpecWithFile(folder / "keep.jpg")->deleteIfNeeded());
    EXPECT_TRUE(exists(folder.file("keep.jpg")));  // not marked for deletion

    EXPECT_TRUE(FileImportSpec::importSpecWithFile(folder / "link.jpg", true)->deleteIfNeeded());
    EXPECT_FALSE(exists(folder.file("link.jpg")));
    EXPECT_TRUE(exists(folder.file("target.jpg")));  // a link goes, never what it points at

    auto spec = makeRef<FileImportSpec>();
    spec->initWithFile(folder / "gone.jpg", true);
    EXPECT_TRUE(spec->deleteIfNeeded());  // already gone

    auto keep = FileImportSpec::importSpecWithFile(folder / "keep.jpg", true);
    EXPECT_TRUE(keep->deleteIfNeeded());
    EXPECT_FALSE(exists(folder.file("keep.jpg")));
}

TEST(ImportSpecTest, AttributesAreReadOnceWithoutFollowingALink) {
    ScratchFolder folder;
    writeAll(folder.file("target.jpg"), std::vector<uint8_t>(100, 7));
    ASSERT_EQ(symlink("target.jpg", folder.file("link.jpg").c_str()), 0);
    auto link = FileImportSpec::importSpecWithFile(folder / "link.jpg");
    auto attributes = link->attributes();
    ASSERT_TRUE(attributes);
    EXPECT_TRUE(NSFileTypeSymbolicLink == fileType(attributes));
    EXPECT_EQ(link->attributes().get(), attributes.get());
    auto target = FileImportSpec::importSpecWithFile(folder / "target.jpg");
    EXPECT_EQ(fileSize(target->attributes()), 100u);
    ASSERT_TRUE(target->creationDate());
    EXPECT_EQ(target->creationDate()->timeIntervalSinceReferenceDate(),
              fileModificationDate(target->attributes())->timeIntervalSinceReferenceDate());
}

}  // namespace
