// Loading a bundle's code: the module in Contents/Linux is loaded only when
// its name is one plain file name and nobody but its owner can have changed
// it or the folders holding it.
#include "platform/Foundation/Foundation.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSLog.h"
#include "tests/platform/Foundation/TempFolderTest.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using krtest::ns;

constexpr int kModuleAnswer = 4217;  // what the test module's function returns

// The answer of the module at `path` when the process has loaded that very
// file, else 0. RTLD_NOLOAD finds a loaded module by its file, whatever name
// it was loaded under, and never loads one.
int answerOfLoadedModule(const std::string &path) {
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!handle) return 0;
    auto *answer = reinterpret_cast<int (*)()>(dlsym(handle, "kr_bundle_module_answer"));
    int result = answer ? answer() : -1;
    dlclose(handle);
    return result;
}

class BundleLoadingTest : public krtest::TempFolderTest {
protected:
    BundleLoadingTest() : TempFolderTest("kr-bundle-code-") {}
    void SetUp() override {
        TempFolderTest::SetUp();
        if (HasFatalFailure()) return;
        kr::setLogSink([this](const std::string &line) { mLog.push_back(line); });
    }
    void TearDown() override {
        kr::setLogSink({});
        TempFolderTest::TearDown();
    }

    // <name>/Contents/Info.plist naming `executable`, and a copy of the test
    // module at Contents/Linux/<file> (none when `file` is empty), every
    // folder 0755 and the module 0755.
    std::string makeBundle(const std::string &name, const std::string &executable, const std::string &file) {
        std::string bundle = path(name);
        std::string codeFolder = bundle + "/Contents/Linux";
        EXPECT_TRUE(kr::fs::createDirectory(codeFolder, true));
        for (const std::string &folder : {bundle, bundle + "/Contents", codeFolder})
            EXPECT_EQ(::chmod(folder.c_str(), 0755), 0);
        auto info = NSMutableDictionary::dictionary();
        info->setObject(id(ns(executable)), "CFBundleExecutable"_ns);
        info->setObject(id("NSBundle"_ns), "NSPrincipalClass"_ns);
        EXPECT_TRUE(info->writeToFile(ns(bundle + "/Contents/Info.plist"), true));
        if (!file.empty()) {
            std::string module = codeFolder + "/" + file;
            EXPECT_TRUE(kr::fs::copyItem(KR_TEST_BUNDLE_MODULE, module));
            EXPECT_EQ(::chmod(module.c_str(), 0755), 0);
        }
        return bundle;
    }
    Ref<NSBundle> bundleAt(const std::string &bundle) {
        Ref<NSBundle> result = NSBundle::bundleWithPath(ns(bundle));
        EXPECT_TRUE(result);
        return result;
    }
    // Expects the bundle refused, with one log line naming it, and the
    // module at `module` (when given) not loaded.
    void expectRefused(const std::string &bundle, const std::string &module) {
        mLog.clear();
        Ref<NSBundle> b = bundleAt(bundle);
        ASSERT_TRUE(b);
        EXPECT_FALSE(b->load()) << bundle;
        EXPECT_FALSE(b->isLoaded()) << bundle;
        ASSERT_EQ(mLog.size(), 1u) << bundle;
        EXPECT_NE(mLog[0].find(bundle), std::string::npos) << mLog[0];
        EXPECT_EQ(b->principalClass(), nullptr) << bundle;
        if (!module.empty()) {
            EXPECT_EQ(answerOfLoadedModule(module), 0) << module;
        }
    }

    std::vector<std::string> mLog;
};

TEST_F(BundleLoadingTest, AnOwnedUnwritableModuleLoadsAndItsFunctionResolves) {
    std::string bundle = makeBundle("Good.bundle", "Code", "Code.so");
    std::string module = bundle + "/Contents/Linux/Code.so";
    EXPECT_EQ(answerOfLoadedModule(module), 0);
    Ref<NSBundle> b = bundleAt(bundle);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->executablePath()->UTF8String(), module);
    EXPECT_FALSE(b->isLoaded());
    EXPECT_TRUE(b->load());
    EXPECT_TRUE(b->isLoaded());
    EXPECT_EQ(answerOfLoadedModule(module), kModuleAnswer);
    EXPECT_TRUE(b->load());
    EXPECT_EQ(b->principalClass(), NSBundle::classObject());
    EXPECT_TRUE(mLog.empty());

    // A second bundle's module (another copy of the file) is loaded in its
    // own right, not taken for the first one.
    std::string second = makeBundle("Second.bundle", "Other", "Other.so");
    EXPECT_TRUE(bundleAt(second)->load());
    EXPECT_EQ(answerOfLoadedModule(second + "/Contents/Linux/Other.so"), kModuleAnswer);
    std::string third = makeBundle("Third.bundle", "Code", "Code.so");
    EXPECT_TRUE(bundleAt(third)->load());
    EXPECT_EQ(answerOfLoadedModule(third + "/Contents/Linux/Code.so"), kModuleAnswer);
}

TEST_F(BundleLoadingTest, ABundleNamingNoExecutableHasItsClassesAlready) {
    ASSERT_TRUE(kr::fs::createDirectory(path("Plain.bundle/Contents"), true));
    ASSERT_TRUE(NSDictionary::dictionaryWithObject("NSBundle"_ns, "NSPrincipalClass"_ns)
                    ->writeToFile(nsPath("Plain.bundle/Contents/Info.plist"), true));
    Ref<NSBundle> b = bundleAt(path("Plain.bundle"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->executablePath(), nullptr);
    EXPECT_TRUE(b->load());
    EXPECT_TRUE(b->isLoaded());
    EXPECT_EQ(b->principalClass(), NSBundle::classObject());
}

TEST_F(BundleLoadingTest, AnExecutableNameThatIsNotOnePlainFileNameIsRefused) {
    std::string slash = makeBundle("Slash.bundle", "sub/Code", "");
    ASSERT_TRUE(kr::fs::createDirectory(slash + "/Contents/Linux/sub", true));
    ASSERT_EQ(::chmod((slash + "/Contents/Linux/sub").c_str(), 0755), 0);
    ASSERT_TRUE(kr::fs::copyItem(KR_TEST_BUNDLE_MODULE, slash + "/Contents/Linux/sub/Code.so"));
    expectRefused(slash, slash + "/Contents/Linux/sub/Code.so");
    EXPECT_EQ(bundleAt(slash)->executablePath(), nullptr);

    std::string up = makeBundle("Up.bundle", "../Linux/Code", "Code.so");
    expectRefused(up, up + "/Contents/Linux/Code.so");
    for (const char *name : {"..", ".", ""}) {
        std::string bundleName = "Name" + std::to_string(std::string(name).size()) + ".bundle";
        std::string bundle = makeBundle(bundleName, name, "");
        expectRefused(bundle, "");
        EXPECT_EQ(bundleAt(bundle)->executablePath(), nullptr) << name;
    }
}

TEST_F(BundleLoadingTest, ASymbolicLinkInPlaceOfTheModuleOrItsFolderIsRefused) {
    std::string real = path("real.so");
    ASSERT_TRUE(kr::fs::copyItem(KR_TEST_BUNDLE_MODULE, real));
    ASSERT_EQ(::chmod(real.c_str(), 0755), 0);
    std::string linked = makeBundle("Linked.bundle", "Code", "");
    ASSERT_EQ(::symlink(real.c_str(), (linked + "/Contents/Linux/Code.so").c_str()), 0);
    expectRefused(linked, real);

    // Contents/Linux itself a link to a folder holding a good module.
    std::string elsewhere = makeBundle("Elsewhere.bundle", "Code", "Code.so");
    std::string folderLinked = makeBundle("FolderLinked.bundle", "Code", "");
    ASSERT_TRUE(kr::fs::removeItem(folderLinked + "/Contents/Linux"));
    ASSERT_EQ(::symlink((elsewhere + "/Contents/Linux").c_str(), (folderLinked + "/Contents/Linux").c_str()), 0);
    expectRefused(folderLinked, elsewhere + "/Contents/Linux/Code.so");
}

TEST_F(BundleLoadingTest, AModuleWritableByGroupOrOthersIsRefused) {
    for (mode_t mode : {mode_t(0664), mode_t(0646), mode_t(0775), mode_t(0757)}) {
        std::string bundle = makeBundle("Mode" + std::to_string(mode) + ".bundle", "Code", "Code.so");
        std::string module = bundle + "/Contents/Linux/Code.so";
        ASSERT_EQ(::chmod(module.c_str(), mode), 0);
        expectRefused(bundle, module);
    }
}

TEST_F(BundleLoadingTest, FoldersWritableByGroupOrOthersAreRefused) {
    struct Case {
        const char *name, *folder;
        mode_t mode;
    };
    const Case cases[] = {{"LinuxOthers.bundle", "Contents/Linux", 0757},
                          {"LinuxGroup.bundle", "Contents/Linux", 0775},
                          {"ContentsOthers.bundle", "Contents", 0757},
                          {"ContentsGroup.bundle", "Contents", 0775}};
    for (const Case &c : cases) {
        std::string bundle = makeBundle(c.name, "Code", "Code.so");
        ASSERT_EQ(::chmod((bundle + "/" + c.folder).c_str(), c.mode), 0);
        expectRefused(bundle, bundle + "/Contents/Linux/Code.so");
    }
}

TEST_F(BundleLoadingTest, AMissingOrIrregularModuleIsRefused) {
    expectRefused(makeBundle("Missing.bundle", "Code", ""), "");
    std::string noFolder = makeBundle("NoFolder.bundle", "Code", "");
    ASSERT_TRUE(kr::fs::removeItem(noFolder + "/Contents/Linux"));
    expectRefused(noFolder, "");
    std::string folder = makeBundle("Folder.bundle", "Code", "");
    ASSERT_TRUE(kr::fs::createDirectory(folder + "/Contents/Linux/Code.so", true));
    ASSERT_EQ(::chmod((folder + "/Contents/Linux/Code.so").c_str(), 0755), 0);
    expectRefused(folder, "");
    std::string junk = makeBundle("Junk.bundle", "Code", "");
    ASSERT_TRUE(kr::fs::writeFile(junk + "/Contents/Linux/Code.so", "not a module", 12));
    ASSERT_EQ(::chmod((junk + "/Contents/Linux/Code.so").c_str(), 0755), 0);
    expectRefused(junk, "");
}

}  // namespace
