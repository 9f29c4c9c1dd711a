// Workspace additions: internet-location files (their resource fork read back
// by the independent reader tests/support/data/rsrc_tool.py), standard
// folders, and applications started from a scratch applications folder.
#include "Utils/WorkspaceAdditions.h"

#include "Utils/FilePath.h"

#include "UtilsTestSupport.h"
#include "platform/AppKit/NSWorkspace.h"
#include "support/SupportBase.h"
#include "platform/Foundation/NSFileManager.h"
#include "tests/support/ShellOutput.h"

#include <gtest/gtest.h>
#include <glib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using kr_test::ScratchFolder;

namespace {

std::string ReadFork(const Ref<NSString> &path) {
    std::string tool = ResourceForkTool();
    return ShellOutput("LC_ALL=C.UTF-8 python3 " + tool + " read '" + path->UTF8String() + "' 2>&1");
}

bool WaitFor(const std::function<bool()> &done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        usleep(20000);
    }
    return true;
}

bool HasAttributes(const ScratchFolder &folder) {
    std::ofstream((folder / "probe")->UTF8String()) << "x";
    return setxattr((folder / "probe")->UTF8String().c_str(), "user.kr-probe", "1", 1, 0) == 0;
}

TEST(WorkspaceAdditions, ExtensionsBySchemeAndName) {
    struct {
        const char *url, *extension;
    } cases[] = {{"HTTPS://example.com/", "webloc"}, {"http://a/", "webloc"}, {"mailto:me@example.com", "mailloc"},
                 {"ftp://a/", "ftploc"},           {"gopher://a/", "inetloc"}};
    for (const auto &c : cases)
        EXPECT_STREQ(InternetLocationFileExtensionForURL(NSURL::URLWithString(std::string_view(c.url)))->UTF8String().c_str(),
                     c.extension);
    EXPECT_STREQ(InternetLocationFileExtensionForURL(nullptr)->UTF8String().c_str(), "inetloc");
    EXPECT_TRUE(IsInternetLocationFileAtPath("/a/Link.WEBLOC"_ns));
    EXPECT_TRUE(IsInternetLocationFileAtPath("/a/b.WEBLOC"_ns));  // answered from the last question
    EXPECT_FALSE(IsInternetLocationFileAtPath("/a/photo.jpg"_ns));
    EXPECT_TRUE(IsInternetLocationFileAtPath("/a/x.inetloc"_ns));
    EXPECT_EQ(InternetLocationFileExtensions()->count(), 9u);
}

TEST(WorkspaceAdditions, LocationFilesAreWrittenAndReadBack) {
    ScratchFolder folder;
    if (!HasAttributes(folder)) GTEST_SKIP() << "no extended attributes here";
    auto url = NSURL::URLWithString("https://example.com/a?b=1"_ns);
    auto name = CreateInternetLocationFileInDirectory(folder.path(), url, "My Page: one/two"_ns);
    ASSERT_TRUE(name);
    EXPECT_STREQ(name->UTF8String().c_str(), "My Page one:two.webloc");
    auto path = folder.path()->stringByAppendingPathComponent(name);
    std::string hexURL = "68747470733a2f2f6578616d706c652e636f6d2f613f623d31";
    std::string entry = "00000100" + std::string(16, '0');  // 2 reserved bytes, the id 256, 8 reserved bytes
    EXPECT_EQ(ReadFork(path),
              "header 256 402 146 202\n"  // data 68 + 29 + 29 + 20; map 28 + 34 + 48 + 4 names of 23
              "drag 128 My Page one:two.webloc 00000001" + std::string(20, '0') + "0003" + "54455854" + entry +
                  "75726c20" + entry + "75726c6e" + entry + "\n"
              "url  256 My Page one:two.webloc " + hexURL + "\n"
              "TEXT 256 My Page one:two.webloc " + hexURL + "\n"
              "urln 256 My Page one:two.webloc 4d7920506167653a206f6e652f74776f\n");
    Ref<NSURL> readURL;
    Ref<NSString> title;
    ASSERT_TRUE(URLTitleForInternetLocationFileAtPath(&readURL, &title, path));
    EXPECT_STREQ(readURL->absoluteString()->UTF8String().c_str(), "https://example.com/a?b=1");
    EXPECT_STREQ(title->UTF8String().c_str(), "My Page: one/two");
    EXPECT_TRUE(URLForInternetLocationFileAtPath(path));
    struct stat st;
    ASSERT_EQ(stat(path->UTF8String().c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);  // an empty data fork

    auto second = CreateInternetLocationFileInDirectory(folder.path(), url, "My Page: one/two"_ns);
    ASSERT_TRUE(second);
    EXPECT_STREQ(second->UTF8String().c_str(), "My Page one:two_2.webloc");

    // Refusals leave nothing behind.
    auto before = NSFileManager::defaultManager()->contentsOfDirectoryAtPath(folder.path())->count();
    EXPECT_FALSE(CreateInternetLocationFileInDirectory(folder / "missing", url, "x"_ns));
    EXPECT_FALSE(CreateInternetLocationFileInDirectory(folder.path(), url, ""_ns));
    EXPECT_FALSE(CreateInternetLocationFileInDirectory(folder.path(), nullptr, "x"_ns));
    EXPECT_EQ(NSFileManager::defaultManager()->contentsOfDirectoryAtPath(folder.path())->count(), before);
    EXPECT_FALSE(URLForInternetLocationFileAtPath(folder / "probe"));
}

TEST(WorkspaceAdditions, TitleFallsBackToTheFileName) {
    ScratchFolder folder;
    if (!HasAttributes(folder)) GTEST_SKIP() << "no extended attributes here";
    auto path = folder / "Kestro Site.webloc";
    std::ofstream(path->UTF8String()) << "";
    std::string tool = ResourceForkTool();
    ASSERT_EQ(ShellOutput("printf 'url  256 - 687474703a2f2f6b2f' | python3 " + tool + " write '" + path->UTF8String() + "'"), "");
    Ref<NSURL> url;
    Ref<NSString> title;
    ASSERT_TRUE(URLTitleForInternetLocationFileAtPath(&url, &title, path));
    EXPECT_STREQ(url->absoluteString()->UTF8String().c_str(), "http://k/");
    EXPECT_STREQ(title->UTF8String().c_str(), "Kestro Site");
}

TEST(WorkspaceAdditions, StandardFoldersAreMade) {
    ScratchFolder folder;
    const char *saved = getenv("XDG_CONFIG_HOME");
    std::string keep = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", (folder / "config")->UTF8String().c_str(), 1);
    auto preferences = FindFolderPathForDomainType(kUserDomain, FourCC("pref"));
    ASSERT_TRUE(preferences);
    EXPECT_TRUE(preferences->isEqualToString(folder / "config"));
    bool isFolder = false;
    EXPECT_TRUE(NSFileManager::defaultManager()->fileExistsAtPath(preferences, &isFolder) && isFolder);
    EXPECT_FALSE(FindFolderPathForDomainType(-32766, FourCC("pref")));  // not the user's domain
    EXPECT_FALSE(FindFolderPathForDomainType(kUserDomain, FourCC("zzzz")));
    if (saved) setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    EXPECT_FALSE(NotifyFiledeskFileChangedAtPath(folder.path()));
}

// The trash of a scratch data folder (GLib reads XDG_DATA_HOME once per
// process: when it was read before, the test is skipped rather than touch the
// user's trash).
TEST(WorkspaceAdditions, FilesGoToTheTrash) {
    ScratchFolder folder;
    const char *saved = getenv("XDG_DATA_HOME");
    std::string keep = saved ? saved : "";
    setenv("XDG_DATA_HOME", (folder / "data")->UTF8String().c_str(), 1);
    bool ours = std::string(g_get_user_data_dir()) == (folder / "data")->UTF8String();
    if (saved) setenv("XDG_DATA_HOME", keep.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    if (!ours) GTEST_SKIP() << "data folder read before";
    ASSERT_TRUE(FilePath::createDir(folder / "data"));
    std::ofstream((folder / "old.txt")->UTF8String()) << "old";
    EXPECT_TRUE(MoveFileToTrash(folder / "old.txt"));
    EXPECT_FALSE(NSFileManager::defaultManager()->fileExistsAtPath(folder / "old.txt"));
    EXPECT_TRUE(NSFileManager::defaultManager()->fileExistsAtPath(folder / "data/Trash/files/old.txt"));
    EXPECT_TRUE(NSFileManager::defaultManager()->fileExistsAtPath(folder / "data/Trash/info/old.txt.trashinfo"));
    EXPECT_FALSE(MoveFileToTrash(folder / "missing.txt"));
}

// A scratch application: it records its arguments, and the first copy holds
// the running claim of its bundle identifier until told to stop.
TEST(WorkspaceAdditions, ApplicationsStartAndAreSeenRunning) {
    ScratchFolder apps, runtime;
    auto bundle = apps / "Viewer.app";
    ASSERT_TRUE(NSFileManager::defaultManager()->createDirectoryAtPath(bundle->stringByAppendingPathComponent("Contents/Linux"_ns), true, nullptr));
    auto documents = NSDictionary::dictionaryWithObjectsAndKeys(
        NSArray::arrayWithObjects("jpg"_ns, "jpeg"_ns), "CFBundleTypeExtensions"_ns,
        NSArray::arrayWithObject("image/jpeg"_ns), "CFBundleTypeMIMETypes"_ns);
    auto info = NSDictionary::dictionaryWithObjectsAndKeys("vnd.test.viewer"_ns, "CFBundleIdentifier"_ns,
                                                           NSArray::arrayWithObject(documents), "CFBundleDocumentTypes"_ns);
    ASSERT_TRUE(info->writeToFile(bundle->stringByAppendingPathComponent("Contents/Info.plist"_ns), true));
    std::string executable = (bundle->stringByAppendingPathComponent("Contents/Linux/Viewer"_ns))->UTF8String();
    std::ofstream(executable) << "#!/usr/bin/python3\n"
                                 "import fcntl, os, sys, time\n"
                                 "run = '" << runtime.str() << "'\n"
                                 "open(os.path.join(run, 'args-%d' % os.getpid()), 'w').write(' '.join(sys.argv[1:]))\n"
                                 "lock = open(os.path.join(run, 'vnd.test.viewer.lock'), 'w')\n"
                                 "try:\n    fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)\nexcept OSError:\n    sys.exit(0)\n"
                                 "end = time.time() + 20\n"
                                 "while time.time() < end and not os.path.exists(os.path.join(run, 'stop')):\n"
                                 "    time.sleep(0.02)\n";
    chmod(executable.c_str(), 0755);
    setenv("KR_APPLICATIONS_PATH", apps.str().c_str(), 1);
    NSWorkspace::setRuntimeDirectory(runtime.str());
    auto arguments = [&] {
        std::string all;
        auto names = NSFileManager::defaultManager()->contentsOfDirectoryAtPath(runtime.path());
        for (const id &n : *names) {
            auto name = kr_cast<NSString>(n);
            if (!name->hasPrefix("args-"_ns)) continue;
            std::ifstream in((runtime.path()->stringByAppendingPathComponent(name))->UTF8String());
            std::string line;
            std::getline(in, line);
            all += "[" + line + "]";
        }
        return all;
    };

    EXPECT_TRUE(PathForApplicationWithBundleIdentifier("vnd.test.viewer"_ns)->isEqualToString(bundle));
    EXPECT_TRUE(PathForApplicationOfFileAtPath("/photos/IMG_1.JPG"_ns)->isEqualToString(bundle));
    EXPECT_TRUE(PathForApplicationForMIMEType("image/jpeg"_ns)->isEqualToString(bundle));
    EXPECT_FALSE(PathForApplicationOfFileAtPath("/photos/clip.mov"_ns));
    EXPECT_FALSE(PathForApplicationForMIMEType("text/plain"_ns));
    EXPECT_FALSE(IsLaunchedApplicationAtPath(bundle));
    bool alreadyOpen = true;
    EXPECT_FALSE(LaunchApplicationAtPath(bundle, true, &alreadyOpen, "an event"_ns));  // no events here
    ASSERT_TRUE(LaunchApplicationAtPath(bundle, true, &alreadyOpen, nullptr));
    EXPECT_FALSE(alreadyOpen);
    ASSERT_TRUE(WaitFor([&] { return IsLaunchedApplicationAtPath(bundle); }));
    ASSERT_TRUE(LaunchApplicationAtPath(bundle, false, &alreadyOpen, nullptr));
    EXPECT_TRUE(alreadyOpen);
    auto running = InfoForLaunchedApplicationAtPath(NSString::stringWithFormat("%@/", bundle));
    ASSERT_TRUE(running);
    EXPECT_TRUE(kr_cast<NSString>(running->objectForKey("NSApplicationPath"_ns))->isEqualToString(bundle));

    ASSERT_TRUE(OpenURLWithApplicationWithBundleIdentifier(NSURL::URLWithString("http://k/x"_ns), "vnd.test.viewer"_ns));
    EXPECT_TRUE(WaitFor([&] { return arguments() == "[][http://k/x]" || arguments() == "[http://k/x][]"; })) << arguments();
    EXPECT_FALSE(OpenURLWithApplicationWithBundleIdentifier(NSURL::URLWithString("http://k/x"_ns), "vnd.none"_ns));

    std::ofstream(runtime.str() + "/stop") << "";
    EXPECT_TRUE(WaitFor([&] { return !IsLaunchedApplicationAtPath(bundle); }));
    unsetenv("KR_APPLICATIONS_PATH");
}

}  // namespace
