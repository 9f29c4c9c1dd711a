#include "Utils/FilePath.h"
#include "UtilsTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <regex>

using kr_test::ScratchFolder;

namespace {

void touch(const Ref<NSString> &path, size_t bytes = 0) {
    std::string content(bytes, 'x');
    ASSERT_TRUE(NSFileManager::defaultManager()->createFileAtPath(
        path, NSData::dataWithBytes(content.data(), content.size()), nullptr))
        << path->UTF8String();
}

void makeFolder(const Ref<NSString> &path, mode_t mode = 0755) {
    ASSERT_TRUE(NSFileManager::defaultManager()->createDirectoryAtPath(path, true, nullptr));
    ::chmod(path->UTF8String().c_str(), mode);
}

mode_t modeOf(const Ref<NSString> &path) {
    struct stat st;
    return ::stat(path->UTF8String().c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

bool exists(const Ref<NSString> &path) { return NSFileManager::defaultManager()->fileExistsAtPath(path); }

TEST(FilePathTest, DiscFolderChildrenAreTakenOut) {
    auto root = DRFolder::virtualFolderWithName("Disc"_ns);
    auto a = FilePath::createVirtualPath("A"_ns, root);
    auto file = DRFile::fileWithPath("/home/u/b.jpg"_ns);
    a->addChild(file);
    root->addChild(file);  // moves: out of A first
    EXPECT_EQ(a->children()->count(), 0u);
    EXPECT_EQ(file->parent(), root.get());
    root->removeChild(file);
    EXPECT_EQ(file->parent(), nullptr);
    EXPECT_EQ(root->children()->count(), 1u);
    EXPECT_FALSE(FilePath::drfsObjectAtPath("b.jpg"_ns, root));
    root->removeChild(nullptr);
    EXPECT_FALSE(DRFolder::virtualFolderWithName("a/b"_ns));
    EXPECT_FALSE(DRFile::fileWithPath(""_ns));
}

// The file manager's handler-style copy stops at its first error and the
// handler logs it.
TEST(FilePathTest, FileManagerErrorsStopTheOperationAndAreLogged) {
    kr_test::ScratchFolder folder;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const bool copied = NSFileManager::defaultManager()->copyPath(folder / "missing", folder / "copy",
                                                                  FilePath::fileManagerErrorHandler());
    const std::string logged = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_FALSE(copied);
    EXPECT_FALSE(exists(folder / "copy"));
    EXPECT_NE(logged.find("NSFileManager error: "), std::string::npos) << logged;
    auto handler = FilePath::fileManagerErrorHandler();
    ASSERT_TRUE(handler->respondsToSelector(SEL("fileManager:shouldProceedAfterError:")));
    auto answer = handler->performSelector(SEL("fileManager:shouldProceedAfterError:"), nullptr,
                                           NSDictionary::dictionary());
    ASSERT_TRUE(kr_cast<NSNumber>(answer));
    EXPECT_FALSE(kr_cast<NSNumber>(answer)->boolValue());
}

}  // namespace

TEST(FilePathTest, UniquePathsByNumberAndByTrailingCount) {
    struct Case {
        const char *name;
        std::vector<const char *> present;   // files made first, relative to the folder
        std::vector<const char *> reserved;  // taken without being on disk
        const char *input;
        const char *expected;
        bool byNumber;  // uniquePathForPath rather than makeUniquePath
    } cases[] = {
        {"free path", {}, {}, "a.jpg", "a.jpg", true},
        {"numbered past two taken", {"a.jpg", "a_2.jpg"}, {}, "a.jpg", "a_3.jpg", true},
        {"no extension", {"a"}, {}, "a", "a_2", true},
        {"free path kept", {}, {}, "photo.jpg", "photo.jpg", false},
        {"count appended to a count", {"photo_5.jpg"}, {}, "photo_5.jpg", "photo_5_2.jpg", false},
        {"count raised", {"photo_5.jpg", "photo_5_2.jpg"}, {}, "photo_5.jpg", "photo_5_3.jpg", false},
        {"reserved counts as taken", {}, {"b.jpg"}, "b.jpg", "b_2.jpg", false},
        {"reserved and present", {"b.jpg"}, {"b_2.jpg"}, "b.jpg", "b_3.jpg", false},
        {"folder name", {"Temp"}, {}, "Temp", "Temp_2", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        for (const char *p : c.present) touch(folder / p);
        auto reserved = NSMutableArray::array();
        for (const char *r : c.reserved) reserved->addObject(folder / r);
        Ref<NSString> result = c.byNumber ? FilePath::uniquePathForPath(folder / c.input)
                                          : FilePath::makeUniquePath(folder / c.input, reserved);
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->isEqualToString(folder / c.expected)) << result->UTF8String();
    }
    EXPECT_FALSE(FilePath::makeUniquePath(nullptr));
}

TEST(FilePathTest, TrailingCountsAndPathRelations) {
    const char *const removed[][2] = {
        {"a/photo_3.jpg", "a/photo"}, {"a/photo.jpg", "a/photo.jpg"}, {"a/photo_0", "a/photo_0"},
        {"a_b/photo", "a_b/photo"},   {"x_12", "x"},
    };
    for (const auto &r : removed)
        EXPECT_EQ(FilePath::removeTrailingCountOfPath(NSSTR(r[0]))->UTF8String(), r[1]) << r[0];
    EXPECT_TRUE(FilePath::path("/x/a_2.jpg"_ns, "/x/a_3.jpg"_ns));
    EXPECT_TRUE(FilePath::path("/x/a_2"_ns, "/x/a"_ns));
    EXPECT_FALSE(FilePath::path("/x/a_2"_ns, "/x/b"_ns));

    struct Sub {
        const char *root, *child, *expected;
    } subs[] = {{"/a", "/a/b/c", "b/c"}, {"/a", "/a", ""}, {"/z", "/a/b", "/a/b"}};
    for (const auto &s : subs)
        EXPECT_EQ(FilePath::uniqueSubPath(NSSTR(s.root), NSSTR(s.child))->UTF8String(), s.expected) << s.child;
    EXPECT_FALSE(FilePath::uniqueSubPath(nullptr, "/a"_ns));

    EXPECT_EQ(FilePath::commonPath("/a/b/c"_ns, "/a/b/d"_ns)->UTF8String(), "/a/b");
    EXPECT_FALSE(FilePath::commonPath("/a"_ns, "/b"_ns));

    EXPECT_EQ(FilePath::validFilename("a/b:c"_ns)->UTF8String(), "a:bc");
    EXPECT_EQ(FilePath::os9Filename("a/b:c"_ns)->UTF8String(), "ab/c");
    EXPECT_EQ(FilePath::validFilename(NSSTR(std::string(300, 'n')))->length(), 255u);
    EXPECT_EQ(FilePath::validFilename(NSSTR(std::string(255, 'n')))->length(), 255u);

    struct Adjust {
        uint64_t size, block, expected;
    } adjusts[] = {{5000, 4096, 8192}, {8192, 4096, 8192}, {0, 4096, 0}, {1, 512, 512}, {7, 0, 7}};
    for (const auto &a : adjusts) EXPECT_EQ(FilePath::adjustSize(a.size, a.block), a.expected) << a.size;

    EXPECT_TRUE(std::regex_match(FilePath::generateMachineLocalUUID()->UTF8String(), std::regex("[0-9A-Fa-f]{16}")));
    EXPECT_EQ(FilePath::generateUUID()->length(), 36u);
    EXPECT_FALSE(FilePath::generateMachineLocalUUID()->isEqualToString(FilePath::generateMachineLocalUUID()));
}

TEST(FilePathTest, CreatedFoldersInheritTheirParentsPermissions) {
    struct Case {
        const char *name;
        mode_t parentMode;
        const char *create;  // below the parent
    } cases[] = {
        {"group readable", 0750, "y/z"},
        {"private", 0700, "y"},
        {"shared", 0775, "y/z/w"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder root;
        makeFolder(root / "x", c.parentMode);
        auto target = (root / "x")->stringByAppendingPathComponent(NSSTR(c.create));
        ASSERT_TRUE(FilePath::createDir(target));
        for (Ref<NSString> p = target; !p->isEqualToString(root / "x"); p = p->stringByDeletingLastPathComponent()) {
            EXPECT_TRUE(FilePath::doesDirectoryExist(p)) << p->UTF8String();
            EXPECT_EQ(modeOf(p), c.parentMode) << p->UTF8String();
        }
        EXPECT_TRUE(FilePath::createDir(target));  // already there
    }
}

TEST(FilePathTest, CreateDirReportsFailure) {
    ScratchFolder root;
    touch(root / "file");
    EXPECT_FALSE(FilePath::createDir(root / "file"));        // a file in the way
    EXPECT_FALSE(FilePath::createDir(root / "file/below"));  // a file as an ancestor
    EXPECT_FALSE(FilePath::createDir(""_ns));
    EXPECT_FALSE(FilePath::createDir(nullptr));
}

TEST(FilePathTest, PermissionCopiesByKindOfDestination) {
    struct Case {
        const char *name;
        mode_t sourceMode;
        bool destinationIsFolder;
        mode_t expected;
    } cases[] = {
        {"folder keeps execute bits", 0755, true, 0755},
        {"file loses execute bits", 0755, false, 0644},
        {"private folder", 0700, true, 0700},
        {"private file", 0700, false, 0600},
        {"special bits never copied", 02775, true, 0775},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder root;
        makeFolder(root / "source", c.sourceMode);
        if (c.destinationIsFolder) makeFolder(root / "destination", 0711);
        else touch(root / "destination");
        EXPECT_TRUE(FilePath::copyPermissionsToPath(root / "destination", root / "source"));
        EXPECT_EQ(modeOf(root / "destination"), c.expected);
    }
    ScratchFolder root;
    EXPECT_FALSE(FilePath::copyPermissionsToPath(root / "missing", root.path()));
    EXPECT_FALSE(FilePath::ensurePermissions(0644, root / "missing"));
    EXPECT_FALSE(FilePath::ensureGroupName(nullptr, root.path()));
}

TEST(FilePathTest, PermissionWalksStayBelowTheRoot) {
    ScratchFolder root;
    makeFolder(root / "a/b/c");
    struct Case {
        Ref<NSString> path, top;
        bool expected;
    } cases[] = {
        {root / "a/b/c", root.path(), true},
        {root / "a/b/c", "/"_ns, false},
        {root / "a", root / "a/b", false},  // not below the root
        {root.path(), root.path(), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FilePath::checkPermissionsRecursively(c.path, c.top, R_OK | W_OK | X_OK), c.expected)
            << c.path->UTF8String() << " to " << c.top->UTF8String();
}

TEST(FilePathTest, EmptyFoldersAreRemovedUpToTheFirstThatHoldsSomething) {
    ScratchFolder root;
    makeFolder(root / "a/b/c");
    touch(root / "a/b/c/.DS_Store");
    touch(root / "a/b/Icon\r");
    touch(root / "a/keep.jpg");
    FilePath::deleteDirsRecursively(root / "a/b/c", "/"_ns);  // the root "/" does nothing
    EXPECT_TRUE(exists(root / "a/b/c"));
    FilePath::deleteDirsRecursively(root / "a/b/c", root.path());
    EXPECT_FALSE(exists(root / "a/b"));
    EXPECT_TRUE(exists(root / "a/keep.jpg"));
}

TEST(FilePathTest, SizesAndCountsOfTrees) {
    ScratchFolder root;
    makeFolder(root / "t/sub");
    touch(root / "t/one", 1000);
    touch(root / "t/sub/two", 5000);
    EXPECT_EQ(FilePath::sizeAtPath(root / "t/one", false), 1000u);
    EXPECT_EQ(FilePath::dataForkSizeAtPath(root / "t/sub/two"), 5000u);
    EXPECT_GE(FilePath::sizeAtPath(root / "t/sub/two", true), 5000u);
    EXPECT_EQ(FilePath::sizeAtPath(root / "missing", false), 0u);
    uint32_t count = 0;
    const uint64_t tree = FilePath::sizeAtPathCount(root / "t", &count, false);
    EXPECT_EQ(count, 4u);  // t, sub, one, two
    EXPECT_GE(tree, 6000u);
    EXPECT_EQ(FilePath::countFiles(root / "t", true), 2u);
    EXPECT_EQ(FilePath::countFiles(root / "t", false), 1u);
    EXPECT_EQ(FilePath::countFiles(root / "missing", true), 0u);
    EXPECT_EQ(FilePath::countFilesFromArray(NSArray::arrayWithObjects(root / "t", root / "t/one"), true), 3u);

    // Links are items of their own, never followed: one to the tree's own top
    // (which would measure forever) and one to a big file outside it.
    touch(root / "outside", 100000);
    ASSERT_EQ(::symlink((root / "t")->UTF8String().c_str(), (root / "t/sub/up")->UTF8String().c_str()), 0);
    ASSERT_EQ(::symlink((root / "outside")->UTF8String().c_str(), (root / "t/far")->UTF8String().c_str()), 0);
    count = 0;
    const uint64_t linked = FilePath::sizeAtPathCount(root / "t", &count, false);
    EXPECT_EQ(count, 6u);  // t, sub, one, two, up, far
    EXPECT_LT(linked, 100000u);
    EXPECT_GE(linked, tree);
}

TEST(FilePathTest, LocatorsResolveByPathThenByInode) {
    ScratchFolder root;
    makeFolder(root / "library/Originals");
    touch(root / "library/Originals/photo.jpg", 10);
    ASSERT_TRUE(FilePath::createAliasFile(root / "old-place.jpg", root / "library/Originals/photo.jpg"));
    EXPECT_TRUE(FilePath::isAliasFileAtPath(root / "old-place.jpg"));
    EXPECT_FALSE(FilePath::isAliasFileAtPath(root / "library/Originals/photo.jpg"));
    EXPECT_TRUE(FilePath::pathContentOfAliasAtPath(root / "old-place.jpg")
                    ->isEqualToString(root / "library/Originals/photo.jpg"));

    // Moved within the library: found again by its inode.
    makeFolder(root / "library/Modified");
    ASSERT_TRUE(NSFileManager::defaultManager()->moveItemAtPath(root / "library/Originals/photo.jpg",
                                                                root / "library/Modified/renamed.jpg"));
    ASSERT_TRUE(NSFileManager::defaultManager()->removeItemAtPath(root / "library/Originals"));
    auto found = FilePath::pathContentOfAliasAtPath(root / "old-place.jpg");
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->isEqualToString(root / "library/Modified/renamed.jpg"));

    // An alias to a folder inside a path.
    ASSERT_TRUE(FilePath::createAliasFile(root / "shortcut", root / "library/Modified"));
    auto resolved = FilePath::stringByResolvingAliasesInPath(root / "shortcut/renamed.jpg");
    ASSERT_TRUE(resolved);
    EXPECT_TRUE(resolved->isEqualToString(root / "library/Modified/renamed.jpg"));

    // Gone: nothing resolves.
    ASSERT_TRUE(NSFileManager::defaultManager()->removeItemAtPath(root / "library/Modified/renamed.jpg"));
    EXPECT_FALSE(FilePath::pathContentOfAliasAtPath(root / "old-place.jpg"));
    EXPECT_FALSE(FilePath::pathContentOfAliasAtPath(root / "library"));  // a folder is no alias
}

TEST(FilePathTest, DatesAreCopied) {
    ScratchFolder root;
    touch(root / "a");
    touch(root / "b");
    auto old = NSDictionary::dictionaryWithObject(NSDate::dateWithTimeIntervalSinceReferenceDate(1e8),
                                                  NSFileModificationDate);
    ASSERT_TRUE(NSFileManager::defaultManager()->setAttributes(old, root / "a"));
    EXPECT_TRUE(FilePath::copyDatesFromPath(root / "a", root / "b"));
    auto attributes = NSFileManager::defaultManager()->attributesOfItemAtPath(root / "b");
    EXPECT_DOUBLE_EQ(fileModificationDate(attributes)->timeIntervalSinceReferenceDate(), 1e8);
    EXPECT_FALSE(FilePath::copyDatesFromPath(root / "missing", root / "b"));
}

TEST(FilePathTest, TemporaryFolderIsPrivateAndUnpredictable) {
    ScratchFolder tmp;
    const char *old = std::getenv("TMPDIR");
    const std::string oldValue = old ? old : "";
    setenv("TMPDIR", tmp.str().c_str(), 1);
    // Start from no folder, as at launch.
    if (auto previous = FilePath::temporaryDirectory()) NSFileManager::defaultManager()->removeItemAtPath(previous);

    auto folder = FilePath::temporaryDirectory();
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->stringByDeletingLastPathComponent()->isEqualToString(tmp.path()));
    const std::string name = folder->lastPathComponent()->UTF8String();
    EXPECT_EQ(name.rfind("Kestro-", 0), 0u) << name;
    EXPECT_GT(name.size(), std::string("Kestro-").size() + 5);
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_TRUE(FilePath::temporaryDirectory()->isEqualToString(folder));  // kept for the process

    // Removed behind our back: a new private one, under another name.
    NSFileManager::defaultManager()->removeItemAtPath(folder);
    auto again = FilePath::temporaryDirectory();
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->isEqualToString(folder));
    EXPECT_EQ(modeOf(again), 0700);

    // The working folder of the library store: unique inside it and created.
    auto work = FilePath::makeUniquePath(again->stringByAppendingPathComponent("Temp"_ns));
    EXPECT_TRUE(FilePath::createDir(work));
    NSFileManager::defaultManager()->removeItemAtPath(again);
    if (old) setenv("TMPDIR", oldValue.c_str(), 1);
    else unsetenv("TMPDIR");
}

TEST(FilePathTest, ApplicationsBySignatureAndName) {
    ScratchFolder apps;
    makeFolder(apps / "Discora.app/Contents");
    auto info = NSDictionary::dictionaryWithObjectsAndKeys("Dsco"_ns, "CFBundleSignature"_ns, "3.0"_ns,
                                                           "CFBundleVersion"_ns);
    ASSERT_TRUE(info->writeToFile(apps / "Discora.app/Contents/Info.plist", true));
    makeFolder(apps / "Viewer.app");
    setenv("KR_APPLICATIONS_PATH", apps.str().c_str(), 1);
    EXPECT_TRUE(FilePath::pathForAppWithSignature(0x4473636f)->isEqualToString(apps / "Discora.app"));
    EXPECT_FALSE(FilePath::pathForAppWithSignature(0x41424344));
    EXPECT_TRUE(FilePath::pathForAppNamed("Viewer"_ns)->isEqualToString(apps / "Viewer.app"));
    EXPECT_TRUE(FilePath::doesAppExistWithName("Viewer"_ns));
    EXPECT_FALSE(FilePath::doesAppExistWithName("Nothing"_ns));
    unsetenv("KR_APPLICATIONS_PATH");
}

TEST(FilePathTest, ReferencesAndRecordsConvertBackToPaths) {
    ScratchFolder folder;
    touch(folder / "photo.jpg");
    makeFolder(folder / "sub");
    struct Case {
        const char *name;
        bool directory;
    } cases[] = {{"photo.jpg", false}, {"sub", true}};
    for (const Case &c : cases) {
        auto path = folder / c.name;
        FSRef ref;
        ASSERT_TRUE(FilePath::getFSRef(&ref, path, c.directory)) << c.name;
        EXPECT_TRUE(FilePath::pathForFSRef(ref)->isEqualToString(path)) << c.name;
        FSSpec spec;
        ASSERT_TRUE(FilePath::makeFSSpec(path, &spec)) << c.name;
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(spec.name + 1), spec.name[0]), c.name);
        EXPECT_TRUE(FilePath::pathForFSSpec(spec)->isEqualToString(path)) << c.name;
        auto data = NSData::dataWithBytes(&spec, sizeof spec);
        EXPECT_TRUE(FilePath::pathForFSSpecData(data)->isEqualToString(path)) << c.name;
        auto longer = NSMutableData::dataWithData(data);
        longer->appendBytes("tail", 4);  // only one record is read
        EXPECT_TRUE(FilePath::pathForFSSpecData(longer)->isEqualToString(path)) << c.name;
        EXPECT_FALSE(FilePath::pathForFSSpecData(NSData::dataWithBytes(&spec, 6))) << "a cut record: " << c.name;
    }
    FSRef missing;
    EXPECT_FALSE(FilePath::getFSRef(&missing, folder / "none", false));
    EXPECT_FALSE(FilePath::getFSRef(nullptr, folder / "photo.jpg", false));
    EXPECT_FALSE(FilePath::pathForFSSpecData(nullptr));
}

TEST(FilePathTest, ReferenceToAReplacedItemGivesNil) {
    ScratchFolder folder;
    touch(folder / "a");
    touch(folder / "b");
    FSRef ref;
    ASSERT_TRUE(FilePath::getFSRef(&ref, folder / "a", false));
    ASSERT_EQ(::rename((folder / "b")->UTF8String().c_str(), (folder / "a")->UTF8String().c_str()), 0);
    EXPECT_FALSE(FilePath::pathForFSRef(ref)) << "another file at the same path";
    ASSERT_TRUE(FilePath::getFSRef(&ref, folder / "a", false));
    ASSERT_EQ(::unlink((folder / "a")->UTF8String().c_str()), 0);
    EXPECT_FALSE(FilePath::pathForFSRef(ref)) << "nothing at the path";
    EXPECT_FALSE(FilePath::pathForFSRef(FSRef()));
}

TEST(FilePathTest, RecordOfAMissingPathMakesAnEmptyFileButNeverFollowsALink) {
    ScratchFolder folder;
    FSSpec spec;
    ASSERT_TRUE(FilePath::makeFSSpec(folder / "new.jpg", &spec));
    EXPECT_TRUE(exists(folder / "new.jpg"));
    EXPECT_EQ(FilePath::sizeAtPath(folder / "new.jpg", false), 0u);
    EXPECT_TRUE(FilePath::pathForFSSpec(spec)->isEqualToString(folder / "new.jpg"));

    // A dangling link: its target is not made, and it names no item.
    ASSERT_EQ(::symlink((folder / "target")->UTF8String().c_str(), (folder / "link")->UTF8String().c_str()), 0);
    EXPECT_FALSE(FilePath::makeFSSpec(folder / "link", &spec));
    EXPECT_FALSE(exists(folder / "target"));

    EXPECT_FALSE(FilePath::makeFSSpec(folder / "no/such/folder/x", &spec));
    EXPECT_FALSE(FilePath::makeFSSpec("relative/x"_ns, &spec));
    EXPECT_FALSE(FilePath::makeFSSpec(nullptr, &spec));
    EXPECT_FALSE(FilePath::makeFSSpec(folder / "x", nullptr));
    EXPECT_FALSE(exists(folder / "x"));
}

TEST(FilePathTest, VirtualDiscFolders) {
    auto root = DRFolder::virtualFolderWithName("Disc"_ns);
    auto photos = FilePath::createVirtualPath("Photos/2008"_ns, root);
    ASSERT_TRUE(photos);
    EXPECT_EQ(FilePath::pathForDRFSObject(photos)->UTF8String(), "Disc/Photos/2008");
    // An existing folder is reused; below a new one everything is made anew.
    auto again = FilePath::createVirtualPath("/Photos//2008/Feb"_ns, root);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->parent(), photos.get());
    EXPECT_EQ(root->children()->count(), 1u);
    EXPECT_EQ(photos->children()->count(), 1u);
    photos->addChild(DRFile::fileWithPath("/home/u/a.jpg"_ns));

    struct Case {
        const char *path;
        const char *expected;  // the found item's path, or nil
    } cases[] = {
        {"Photos", "Disc/Photos"},
        {"Photos/2008/Feb", "Disc/Photos/2008/Feb"},
        {"Photos/2008/a.jpg", "Disc/Photos/2008/a.jpg"},
        {"Photos/2009", nullptr},
        {"Photos/2008/a.jpg/deeper", nullptr},
        {"", "Disc"},
    };
    for (const Case &c : cases) {
        auto found = FilePath::drfsObjectAtPath(NSSTR(c.path), root);
        EXPECT_EQ(found ? FilePath::pathForDRFSObject(found)->UTF8String() : std::string("(nil)"),
                  c.expected ? c.expected : "(nil)")
            << c.path;
    }
    EXPECT_FALSE(FilePath::createVirtualPath("Photos/2008/a.jpg/x"_ns, root)) << "a file stands there";
    EXPECT_EQ(photos->children()->count(), 2u);
    EXPECT_FALSE(FilePath::createVirtualPath("a"_ns, nullptr));
    EXPECT_FALSE(FilePath::pathForDRFSObject(nullptr));
    // A folder cannot be put inside itself or below its own child.
    photos->addChild(root);
    EXPECT_EQ(root->parent(), nullptr);
}
