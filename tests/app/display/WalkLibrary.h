// The library the walk of the library window runs on (tests/app/display/
// walk-library): written by `krtool make-old-library` (generation 3, 200
// photos in events of six named "Roll N", captions "Photo N", the keyword
// "Family" on every third photo from the first, "Travel" on every fourth
// from the second, the albums "Favourites" (odd keys) and "Holiday" (even
// keys)) and upgraded by the upgrade tool as tools/run-upgrade runs it; the
// screenshots the walk leaves for a person to look at, read back by pixels;
// the stored library read by the system's python.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace walk {

inline constexpr int kPhotos = 200;

// The whole output of a shell command.
inline std::string output(const std::string &command)
{
    std::string out;
    if (FILE *p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;)
            out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

inline std::string shellQuoted(const std::string &text)
{
    std::string q = "'";
    for (char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The walk's library written and upgraded at root (the test's HOME and
// preferences are the upgrade tool's). Fails the test when either step fails.
inline void makeUpgradedLibrary(const std::string &root)
{
    const std::string made =
        output(std::string(KR_KRTOOL) + " make-old-library " + shellQuoted(root) + " --photos 200 2>&1");
    ASSERT_NE(made.find("wrote a generation-3 library with 200 photos"), std::string::npos) << made;
    const int upgraded = std::system(("KR_DISPLAY=virtual DISPLAY= timeout 120 " + std::string(KR_UPGRADE_TOOL) +
                                      " -RootDirectory " + shellQuoted(root) + " -KRAnswerDefaults YES < /dev/null > " +
                                      shellQuoted(root + ".upgrade.log") + " 2>&1")
                                         .c_str());
    ASSERT_EQ(upgraded, 0) << output("cat " + shellQuoted(root + ".upgrade.log"));
    ASSERT_TRUE(std::filesystem::exists(root + "/KestroMain.db")) << "the upgraded library's database";
}

// The folder the walk's screenshots go to: the script's (KR_WALK_SHOTS), or
// one under the test's temporary folder.
inline std::string shotsFolder()
{
    const char *named = std::getenv("KR_WALK_SHOTS");
    const std::string folder = named && *named ? std::string(named) : ::testing::TempDir() + "/walk-library";
    std::filesystem::create_directories(folder);
    return folder;
}

// The X screen as the X server has it, kept as a PNG file in the shots
// folder under the name and read by pixels (x right, y down from the top
// left corner of the screen, as xdotool counts).
class Screenshot {
public:
    explicit Screenshot(const std::string &name) : mPath(shotsFolder() + "/" + name + ".png")
    {
        std::system(("timeout 20 import -window root " + shellQuoted(mPath)).c_str());
        const std::string size = output("identify -format '%w %h' " + shellQuoted(mPath) + " 2>/dev/null");
        if (std::sscanf(size.c_str(), "%d %d", &mWidth, &mHeight) != 2)
            mWidth = mHeight = 0;
        mRGB = output("timeout 20 convert " + shellQuoted(mPath) + " -depth 8 rgb:-");
        if (mRGB.size() != size_t(mWidth) * size_t(mHeight) * 3)
            mWidth = mHeight = 0;
    }
    bool valid() const { return mWidth > 0; }
    int width() const { return mWidth; }
    int height() const { return mHeight; }
    const std::string &path() const { return mPath; }
    // The colour at the point as 0xRRGGBB; 0xff000000 outside the screen.
    uint32_t at(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= mWidth || y >= mHeight)
            return 0xff000000u;
        const size_t i = (size_t(y) * size_t(mWidth) + size_t(x)) * 3;
        return uint32_t(uint8_t(mRGB[i])) << 16 | uint32_t(uint8_t(mRGB[i + 1])) << 8 | uint32_t(uint8_t(mRGB[i + 2]));
    }

private:
    std::string mPath;
    int mWidth = 0, mHeight = 0;
    std::string mRGB;
};

// The system's python running a program on the arguments (sqlite3 and
// plistlib read the stored library); its output and errors.
inline std::string python(const std::string &program, const std::vector<std::string> &arguments = {})
{
    const std::string script = shotsFolder() + "/reader.py";
    std::ofstream(script) << program;
    std::string command = "/usr/bin/python3 " + shellQuoted(script);
    for (const std::string &a : arguments)
        command += " " + shellQuoted(a);
    return output(command + " 2>&1");
}

// The rows a query answers from the database (read-only), one a line, the
// columns split by "|".
inline std::string sql(const std::string &database, const std::string &query)
{
    return python("import sqlite3, sys\n"
                  "db = sqlite3.connect('file:' + sys.argv[1] + '?mode=ro', uri=True)\n"
                  "for row in db.execute(sys.argv[2]):\n"
                  "    print('|'.join('' if v is None else (v.hex() if isinstance(v, bytes) else str(v)) for v in row))\n",
                  {database, query});
}

}  // namespace walk
