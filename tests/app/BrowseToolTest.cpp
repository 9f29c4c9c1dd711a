// krtool browse: an upgraded library opens in its library window on the
// virtual screen, which lists the library's albums in its source list and
// shows the mode the library was left in with its photos; a missing
// library, one of an older generation, one another process holds and one
// whose database does not read are refused with one line, exit status 1
// and nothing written into the folder.
#include "AppTestSupport.h"
#include "RoadLibraries.h"
#include "ToolRun.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace app_test;

namespace {

namespace fs = std::filesystem;

// Every entry of the folder with its kind, size, time and contents.
std::map<std::string, std::string> folderState(const std::string &root)
{
    std::map<std::string, std::string> state;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(root)) {
        struct stat st;
        if (::lstat(entry.path().c_str(), &st) != 0)
            continue;
        std::ostringstream line;
        line << st.st_mode << " " << st.st_size << " " << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec;
        if (S_ISREG(st.st_mode))
            line << " " << std::hash<std::string>{}(bytesOf(entry.path().string()));
        state[fs::relative(entry.path(), root).string()] = line.str();
    }
    return state;
}

// The output of a python program given the path.
std::string python(const std::string &program, const std::string &path)
{
    // A script of this process's own: the cases run side by side.
    const std::string script = ::testing::TempDir() + "/browse-reader-" + std::to_string(::getpid()) + ".py";
    std::ofstream(script) << program;
    FILE *pipe = ::popen(("python3 '" + script + "' '" + path + "'").c_str(), "r");
    std::string out;
    char buffer[4096];
    for (size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    if (pipe)
        ::pclose(pipe);
    std::remove(script.c_str());
    return out;
}

// The key of the album of that name in the library database, read by sqlite3.
std::string databaseAlbumKey(const std::string &root, const std::string &name)
{
    return python("import sqlite3, sys\n"
                  "c = sqlite3.connect('file:' + sys.argv[1] + '/KestroMain.db?mode=ro', uri=True)\n"
                  "r = c.execute('SELECT primaryKey FROM SqAlbum WHERE name = ?', ('" +
                      name + "',)).fetchone()\n"
                  "print(r[0] if r else '', end='')\n",
                  root);
}

// The albums of the album export file, one name a line, in its order.
std::vector<std::string> exportedAlbumNames(const std::string &root)
{
    const std::string names = python("import plistlib, sys\n"
                                     "d = plistlib.load(open(sys.argv[1] + '/AlbumData.xml', 'rb'))\n"
                                     "for a in d['List of Albums']: print(a['AlbumName'])\n",
                                     root);
    std::vector<std::string> list;
    std::istringstream in(names);
    for (std::string line; std::getline(in, line);)
        list.push_back(line);
    return list;
}

// The photos of the library database, counted by sqlite3.
std::string databasePhotoCount(const std::string &root)
{
    return python("import sqlite3, sys\n"
                  "c = sqlite3.connect('file:' + sys.argv[1] + '/KestroMain.db?mode=ro', uri=True)\n"
                  "print(c.execute('SELECT count(*) FROM SqPhotoInfo').fetchone()[0], end='')\n",
                  root);
}

// The album the library opens with, as stored.
void setLastAlbum(const std::string &root, int key)
{
    python("import sqlite3, sys\n"
           "c = sqlite3.connect(sys.argv[1] + '/KestroMain.db')\n"
           "c.execute('UPDATE SqGlobals SET lastAlbum = " +
               std::to_string(key) +
               "')\n"
               "c.commit()\n",
           root);
}

// The album names of the rows printed ("row: " and the name after its indent).
std::vector<std::string> printedRows(const std::string &output)
{
    std::vector<std::string> rows;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("row: ", 0) == 0)
            rows.push_back(line.substr(line.find_first_not_of(' ', 5)));
    return rows;
}

// Under the address sanitizer the window's camera list loads libgphoto2's
// port drivers, which unload with what they allocated while listed: the
// slow unwinder reaches past them to the listing the leak check passes over.
ToolSetup browseSetup()
{
    ToolSetup setup;
    if (const char *asan = std::getenv("ASAN_OPTIONS"))
        setup.environment.push_back({"ASAN_OPTIONS", std::string(asan) + ":fast_unwind_on_malloc=0"});
    return setup;
}

class BrowseToolTest : public AppTest {
protected:
    void SetUp() override { setUpProgram(); }
    // An upgraded library of 12 photos in mHome/name.
    std::string upgradedLibrary(const std::string &name)
    {
        const std::string root = mHome + "/" + name;
        std::string error;
        EXPECT_TRUE(road_test::makeRoadLibrary(root, 3, 12, &error)) << error;
        upgradeWithNewDriver(root);
        return root;
    }
};

// The rows hold every album of the album export file, in its order, under
// their sections; the main area shows the mode of the album the library was
// left in: the photo browser with the library's photos for the library
// album, the events for the events album.
TEST_F(BrowseToolTest, TheWindowListsTheLibrarysAlbumsAndShowsTheAlbumItWasLeftIn)
{
    const std::string root = upgradedLibrary("Browsed");
    ASSERT_FALSE(HasFailure());
    const std::vector<std::string> albums = exportedAlbumNames(root);
    ASSERT_GE(albums.size(), 3u);
    const std::string photos = databasePhotoCount(root);
    ASSERT_EQ(photos, "12");
    const struct {
        int lastAlbum;
        std::string mainArea;
    } cases[] = {
        {999000, "main area: photo browser, " + photos + " photos\n"},
        {999038, "main area: events, " + photos + " photos\n"},
    };
    for (const auto &c : cases) {
        setLastAlbum(root, c.lastAlbum);
        const ToolRun run = krtool({"browse", root}, std::chrono::seconds(120), browseSetup());
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find(c.mainArea), std::string::npos) << run.output;
        const std::vector<std::string> rows = printedRows(run.output);
        size_t next = 0;  // the albums in their order among the rows
        for (const std::string &row : rows)
            if (next < albums.size() && row == albums[next])
                ++next;
        EXPECT_EQ(next, albums.size()) << run.output;
        EXPECT_EQ(rows.front(), "LIBRARY") << run.output;
        EXPECT_NE(run.output.find("browse: " + root + " closed\n"), std::string::npos) << run.output;
    }
}

// A library left in a print project opens on it and ends: its editor's image
// loader, let go of as the program exits, still has its loads taken by the
// main thread it waits for.
TEST_F(BrowseToolTest, ALibraryLeftInAPrintProjectOpensOnItAndEnds)
{
    const std::string root = upgradedLibrary("Printed");
    ASSERT_FALSE(HasFailure());
    const std::vector<std::string> albums = exportedAlbumNames(root);
    ASSERT_GE(albums.size(), 4u);
    const std::string album = albums[3];  // after the library, filter and flagged albums
    const ToolRun made = krtool({"new-project", root, album, "Classic-Hardcover"}, std::chrono::seconds(120));
    ASSERT_EQ(made.status, 0) << made.output;
    const std::string key = databaseAlbumKey(root, album + " Book");
    ASSERT_FALSE(key.empty()) << made.output;
    setLastAlbum(root, std::stoi(key));
    const ToolRun run = krtool({"browse", root}, std::chrono::seconds(30), browseSetup());
    ASSERT_EQ(run.status, 0) << "still running after 30 s: " << run.output;
    EXPECT_NE(run.output.find("main area: print project"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("browse: " + root + " closed\n"), std::string::npos) << run.output;
}

// Each bad library ends the run before the window with its line and status 1;
// nothing in the folder changes.
TEST_F(BrowseToolTest, ABadLibraryIsRefusedWithOneLineAndNothingWritten)
{
    const std::string held = upgradedLibrary("Held");
    const std::string unreadable = upgradedLibrary("Unreadable");
    ASSERT_FALSE(HasFailure());
    std::ofstream(unreadable + "/KestroMain.db", std::ios::trunc) << "this is no database, only text";
    const std::string old = mHome + "/Old";
    std::string error;
    ASSERT_TRUE(road_test::makeRoadLibrary(old, 3, 6, &error)) << error;
    fs::create_directories(mHome + "/Empty");
    const int lock = ::open((held + "/KestroLock.data").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);  // as the other process holds it
    const struct {
        std::string root;
        std::string line;
    } cases[] = {
        {mHome + "/Empty", "krtool: " + mHome + "/Empty is not a library\n"},
        {old, "krtool: " + old + " is a library of an older generation (3); upgrade it first\n"},
        {held, "krtool: " + held + " is held by another process\n"},
        {unreadable, "krtool: the library database " + unreadable + "/KestroMain.db cannot be read\n"},
    };
    for (const auto &c : cases) {
        const auto before = folderState(c.root);
        const ToolRun run = krtool({"browse", c.root}, std::chrono::seconds(120), browseSetup());
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_EQ(run.output, c.line);
        EXPECT_EQ(folderState(c.root), before) << c.root;
    }
    const ToolRun missing = krtool({"browse", mHome + "/Nowhere"}, std::chrono::seconds(120), browseSetup());
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.output, "krtool: " + mHome + "/Nowhere is not a library\n");
    EXPECT_FALSE(fs::exists(mHome + "/Nowhere")) << "no library is made where there was none";
    ::close(lock);
    const ToolRun usage = krtool({"browse", held, "--loud"}, std::chrono::seconds(120), browseSetup());
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.output, "usage: krtool browse LIBRARY [--display]\n");
}

}  // namespace
