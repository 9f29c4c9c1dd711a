// The desktop command over the sample library's four photos in "Garden",
// with the desktop's settings in a key file under a temporary configuration
// folder: what GSettings holds is read back by the "gsettings" tool, the
// links by python's os.readlink and the slide show by python's XML parser.
// The links folder's name comes from outside: a planted link or a name that
// is not one plain component never takes the command out of the library.
#include "tests/Archive/ArchiveWindowFixture.h"
#include "tests/Album/AlbumTestSupport.h"

#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSIndexSet.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace archive_test;
namespace fs = std::filesystem;

// The standard output of a command line the test writes itself (no outside
// input reaches it); "(failed)" when it did not end well within 60 seconds.
std::string run(const std::string &command)
{
    std::string out;
    FILE *pipe = popen(("LC_ALL=C timeout 60 " + command).c_str(), "r");
    if (!pipe)
        return "(failed)";
    std::array<char, 4096> buffer{};
    while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe))
        out.append(buffer.data(), n);
    const int status = pclose(pipe);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : "(failed)";
}

// A path as a file URI writes it: spaces as %20 (the test's paths have no other
// character a URI escapes).
std::string fileURIPath(const std::string &path)
{
    std::string out;
    for (char c : path)
        out += c == ' ' ? std::string("%20") : std::string(1, c);
    return out;
}

std::string quoted(const std::string &text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

class DesktopCommandTest : public ArchiveWindowTest {
protected:
    void SetUp() override
    {
        // Before anything asks GSettings for its back end.
        // One folder for the process: GSettings keeps the back end it made
        // first (and its folder) until the process ends.
        config = fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") /
                 ("desktop-test-" + std::to_string(getpid()));
        static const bool cleanedAtExit = [] { return std::atexit(removeConfigAtExit) == 0; }();
        (void)cleanedAtExit;
        fs::create_directories(config / "data");
        setenv("GSETTINGS_BACKEND", "keyfile", 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("XDG_DATA_HOME", (config / "data").c_str(), 1);
        setenv("XDG_DATA_DIRS", (config / "data").c_str(), 1);  // no desktop files: nothing is launched
        setenv("GSETTINGS_SCHEMA_DIR", "/usr/share/glib-2.0/schemas", 1);
        ArchiveWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        garden = showWithPhotos("Garden");
        ASSERT_TRUE(garden);
    }
    static void removeConfigAtExit()
    {
        std::error_code ignored;
        fs::remove_all(fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") /
                           ("desktop-test-" + std::to_string(getpid())),
                       ignored);
    }
    std::string gsettings(const char *schema, const char *key)
    {
        std::string value = run("env GSETTINGS_BACKEND=keyfile XDG_CONFIG_HOME=" + quoted(config.string()) +
                                " GSETTINGS_SCHEMA_DIR=/usr/share/glib-2.0/schemas gsettings get " + schema + " " + key);
        while (!value.empty() && value.back() == '\n')
            value.pop_back();
        return value;
    }
    // The key's value once the settings' back end has written it (it writes
    // its file a moment later): polled for at most 10 seconds.
    std::string settled(const char *schema, const char *key, const std::string &expected)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::string value = gsettings(schema, key);
        while (value != expected && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            value = gsettings(schema, key);
        }
        return value;
    }
    std::string imageOf(KRPhotoInfo *photo)
    {
        db->beginTransaction();
        std::string path = photo->imagePath(kKRPathResolve)->UTF8String();
        db->endTransaction();
        return path;
    }
    fs::path config;
    Album *garden = nullptr;
};

TEST_F(DesktopCommandTest, OneChosenPhotoBecomesTheDesktopPicture)
{
    chooseRows({2});
    ASSERT_EQ(c->selectedPhotos().size(), 1u);
    const std::string image = imageOf(c->selectedPhotos()[0]);
    c->showDesktop(nullptr);
    const std::string uri = "'file://" + fileURIPath(image) + "'";
    EXPECT_EQ(settled("org.gnome.desktop.background", "picture-uri", uri), uri);
    EXPECT_EQ(settled("org.gnome.desktop.background", "picture-uri-dark", uri), uri);
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->integerForKey("100"_ns), 0);

    // The same picture again: shown through a passing link, which is gone
    // afterwards; the picture stays.
    const fs::path tmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    auto passingFolders = [&] {
        size_t n = 0;
        for (const auto &entry : fs::directory_iterator(tmp))
            n += entry.path().filename().string().rfind("desktop-", 0) == 0 &&
                 entry.path().filename().string().rfind("desktop-test-", 0) != 0;
        return n;
    };
    const size_t before = passingFolders();
    c->showDesktop(nullptr);
    EXPECT_EQ(settled("org.gnome.desktop.background", "picture-uri", uri), uri);
    EXPECT_EQ(passingFolders(), before) << "the passing link and its folder went";
}

TEST_F(DesktopCommandTest, SeveralPhotosAreLinkedAndShownAsASlideShow)
{
    chooseRows({0, 3});
    std::set<std::string> images;
    for (KRPhotoInfo *photo : c->selectedPhotos())
        images.insert(imageOf(photo));
    ASSERT_EQ(images.size(), 2u);
    const fs::path folder = fs::path(root.path) / "Kestro Selection";
    // Something left from before: an old link goes, a file of the user's stays.
    fs::create_directories(folder);
    fs::create_symlink("/nowhere/old.jpg", folder / "old.jpg");
    std::ofstream(folder / "notes.txt") << "mine";
    c->showDesktop(nullptr);

    const std::string slideShow = (folder / "Kestro Selection.xml").string();
    const std::string shownURI = "'file://" + fileURIPath(slideShow) + "'";
    EXPECT_EQ(settled("org.gnome.desktop.background", "picture-uri", shownURI), shownURI);
    EXPECT_EQ(settled("org.gnome.desktop.screensaver", "picture-uri", shownURI), shownURI);
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->integerForKey("100"_ns), 1);
    EXPECT_EQ(std::string(NSUserDefaults::standardUserDefaults()->stringForKey("CollectionString"_ns)->UTF8String()),
              "Kestro Selection");

    // The links as python reads them, and the slide show's files.
    const std::string links = run("python3 -c " + quoted("import os,sys\n"
                                                         "d=sys.argv[1]\n"
                                                         "for n in sorted(os.listdir(d)):\n"
                                                         "  p=os.path.join(d,n)\n"
                                                         "  print(n+chr(9)+(os.readlink(p) if os.path.islink(p) else '-'))\n") +
                                  " " + quoted(folder.string()));
    std::set<std::string> targets;
    std::istringstream lines(links);
    std::string line;
    std::set<std::string> plainFiles;
    while (std::getline(lines, line)) {
        const size_t space = line.find('\t');
        ASSERT_NE(space, std::string::npos) << line;
        const std::string name = line.substr(0, space), target = line.substr(space + 1);
        if (target == "-")
            plainFiles.insert(name);
        else
            targets.insert(target);
    }
    EXPECT_EQ(targets, images);
    EXPECT_EQ(plainFiles, (std::set<std::string>{"Kestro Selection.xml", "notes.txt"}));
    const std::string shown = run("python3 -c " + quoted("import sys,xml.etree.ElementTree as E\n"
                                                         "r=E.parse(sys.argv[1]).getroot()\n"
                                                         "print(r.tag)\n"
                                                         "for f in r.iter('file'): print(f.text)\n") +
                                  " " + quoted(slideShow));
    std::istringstream shownLines(shown);
    std::getline(shownLines, line);
    EXPECT_EQ(line, "background");
    std::set<std::string> shownTargets;
    while (std::getline(shownLines, line))
        shownTargets.insert(fs::read_symlink(line).string());
    EXPECT_EQ(shownTargets, images);
}

TEST_F(DesktopCommandTest, ClashingNamesGetACounterAndTheLastNameIsChanged)
{
    chooseRows({0, 1});
    const std::string first = imageOf(c->selectedPhotos()[0]);
    const std::string name = fs::path(first).filename().string();
    const fs::path folder = fs::path(root.path) / "Links";
    fs::create_directories(folder);
    std::ofstream(folder / name) << "the user's own file";
    ASSERT_TRUE(c->_createLinksFromSelectionInDirectory(NSSTR(folder.string()), nullptr));
    const fs::path stem = fs::path(name).stem(), ext = fs::path(name).extension();
    EXPECT_TRUE(fs::is_symlink(folder / (stem.string() + "-1" + ext.string()))) << "a counter, the user's file kept";
    EXPECT_EQ(fs::read_symlink(folder / (stem.string() + "-1" + ext.string())).string(), first);
    fs::remove(folder / name);
    ASSERT_TRUE(c->_createLinksFromSelectionInDirectory(NSSTR(folder.string()), NSSTR(name)));
    EXPECT_TRUE(fs::is_symlink(folder / (name + "-changed")));
    EXPECT_FALSE(fs::exists(folder / (stem.string() + "-1" + ext.string()))) << "the old links went";
}

TEST_F(DesktopCommandTest, APlantedLinkOrANameThatIsNotAComponentIsRefused)
{
    chooseRows({0, 1});
    // A link in the library's place of the folder, pointing at a folder with a link of its own.
    const fs::path outside = fs::path(root.path).parent_path() / ("outside-" + std::to_string(getpid()));
    fs::create_directories(outside);
    fs::create_symlink("/etc/hostname", outside / "keep-me");
    const fs::path planted = fs::path(root.path) / "Planted";
    fs::create_directory_symlink(outside, planted);
    EXPECT_FALSE(c->_createLinksFromSelectionInDirectory(NSSTR(planted.string()), nullptr));
    EXPECT_TRUE(fs::is_symlink(outside / "keep-me")) << "nothing outside the library removed";
    for (const std::string &bad : {root.path + "/.", root.path + "/..", root.path + "/", std::string("nofolder")})
        EXPECT_FALSE(c->_createLinksFromSelectionInDirectory(NSSTR(bad), nullptr)) << bad;
    EXPECT_TRUE(fs::is_symlink(outside / "keep-me"));
    fs::remove_all(outside);
}

}  // namespace
