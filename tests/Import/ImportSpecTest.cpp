#include "Import/ImportSheet.h"
#include "Import/ImportSpec.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSApplication.h"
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
        EXPECT_EQ(FileImportSpec::isPath(NSString::stringWithUTF8String(path),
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

namespace {

// A virtual screen and a fresh application for the sheet, put back afterwards.
class ImportSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(800, 600), 1));
        NSApplication::resetSharedApplication();
        NSApplication::sharedApplication();
        window = makeRef<NSWindow>(NSMakeRect(0, 0, 500, 400), NSTitledWindowMask, NSBackingStoreBuffered, false);
        window->setReleasedWhenClosed(false);
        window->makeKeyAndOrderFront(nullptr);
    }
    void TearDown() override {
        window->close();
        window = nullptr;
        KRVirtualScreen::drain();
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(nullptr);  // the program's screen again: it answers modal panels
    }
    // The subview of the sheet whose action is `action`.
    static NSButton *control(ImportSheet &sheet, const char *action) {
        Ref<NSArray> views = sheet.sheet()->contentView()->subviews();
        for (const auto &view : *views)
            if (auto b = kr_cast<NSButton>(view); b && b->action() == SEL(action)) return b.get();
        return nullptr;
    }
    Ref<NSWindow> window;
};

}  // namespace

TEST_F(ImportSheetTest, YesAnswersOneNoAnswersZeroAndTheBoxSetsDeleteAfter) {
    struct Case {
        const char *button;
        bool tickBox;
        NSInteger code;
    };
    for (const Case &c : {Case{"yes:", true, 1}, Case{"no:", false, 0}, Case{"yes:", false, 1}}) {
        auto sheet = makeRef<ImportSheet>();
        KRBuildImportSheetLayout(sheet.get());
        ASSERT_TRUE(sheet->sheet());
        EXPECT_FALSE(sheet->deleteAfter());
        NSInteger ended = -5;
        NSApp->beginSheet(sheet->sheet(), window.get(), [&](NSInteger code) { ended = code; });
        NSButton *box = control(*sheet, "toggleDelete:");
        ASSERT_TRUE(box);
        if (c.tickBox) box->performClick(nullptr);
        EXPECT_EQ(sheet->deleteAfter(), c.tickBox);
        ASSERT_TRUE(control(*sheet, c.button));
        control(*sheet, c.button)->performClick(nullptr);
        KRVirtualScreen::drain();
        EXPECT_EQ(ended, c.code) << c.button;
        EXPECT_EQ(window->attachedSheet(), nullptr);
        sheet->sheet()->orderOut(nullptr);
    }
    // A second click on the box takes the tick away again.
    auto sheet = makeRef<ImportSheet>();
    KRBuildImportSheetLayout(sheet.get());
    NSButton *box = control(*sheet, "toggleDelete:");
    box->performClick(nullptr);
    box->performClick(nullptr);
    EXPECT_FALSE(sheet->deleteAfter());
}
