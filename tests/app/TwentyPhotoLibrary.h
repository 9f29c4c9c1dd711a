// The project tool tests' library: the road library with its album kinds and
// twenty photos, an album "Twenty" of all of them beside its albums,
// upgraded in mHome/Projects; krtool run with no printing system and the
// test's own data folder (its themes). The odd photos are large JPEGs of
// kLargePhoto pixels, the even ones the builder's 8 x 8: the largest hole of
// the shipped themes (a book's page of one photo, 720 x 540 points) asks
// 720 x 300 / 72 = 3000 by 540 x 300 / 72 = 2250 pixels at 300 dpi, so a
// large photo prints sharp in every hole; 8 pixels are under half of 110
// pixels an inch in any hole of more than 8 x 72 / 55 = 10.5 points a side.
#pragma once

#include "AppTestSupport.h"
#include "RoadLibraries.h"
#include "ToolRun.h"

#include "Album/Album.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Graphics/CoreGraphics.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace app_test {

// The pixels of the large photos (the others: 8 x 8).
struct PhotoPixels {
    int width, height;
};
inline constexpr PhotoPixels kLargePhoto{3360, 2600};
inline bool isLargePhoto(Key key) { return key % 2 == 1; }

// The generation-2 road library of twenty photos, the odd ones large (their
// records and their files), with the album kinds. The large photos of
// `upright` stand taller than wide (kLargePhoto's sides exchanged).
inline bool makeTwentyPhotoLibrary(const std::string &root, std::string *error, const std::set<Key> &upright = {})
{
    oldlib::OldLibrary lib = oldlib::sampleLibrary(20);
    for (oldlib::Photo &p : lib.photos)
        if (isLargePhoto(p.key)) {
            const bool tall = upright.count(p.key) > 0;
            p.width = tall ? kLargePhoto.height : kLargePhoto.width;
            p.height = tall ? kLargePhoto.width : kLargePhoto.height;
        }
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    bool ok = oldlib::writeImages(root, lib);
    for (const oldlib::Photo &p : lib.photos)
        if (ok && isLargePhoto(p.key))
            ok = oldlib::writeSolidJPEG(root + "/" + p.imagePath, p.width, p.height, uint8_t(p.key * 37), 90, 200);
    if (!ok || !oldlib::writeArchiveLibrary(root, lib, 14) || !road_test::writeAlbumKinds(root)) {
        *error = "cannot write the twenty-photo library";
        return false;
    }
    return true;
}

// The twenty-photo library with its album "Twenty" of every photo, in the
// old form (to be upgraded).
inline bool makeTwentyPhotoAlbum(const std::string &root, std::string *error, const std::set<Key> &upright = {})
{
    if (!makeTwentyPhotoLibrary(root, error, upright))
        return false;
    std::vector<Key> keys;
    for (Key k = 1; k <= 20; ++k) keys.push_back(k);
    if (NSArchiver::archiveRootObject(road_test::roadAlbum<Album>("Twenty", 910, keys),
                                      NSSTR(root + "/" + oldlib::albumFolderName() + "/Twenty")))
        return true;
    *error = "cannot write the album Twenty";
    return false;
}

// krtool run with no printing system and the data folder (its themes) of
// the test's home.
inline ToolRun projectTool(const std::string &home, const std::vector<std::string> &arguments)
{
    ToolSetup setup;
    setup.environment = {{"CUPS_SERVER", home + "/no-cups.sock"}, {"XDG_DATA_HOME", home + "/.local/share"}};
    return krtool(arguments, std::chrono::seconds(120), setup);
}

class TwentyPhotoLibraryTest : public AppTest {
protected:
    void SetUp() override
    {
        setUpProgram();
        mRoot = mHome + "/Projects";
        std::string error;
        ASSERT_TRUE(makeTwentyPhotoAlbum(mRoot, &error, uprightPhotos())) << error;
        ASSERT_NO_FATAL_FAILURE(upgradeWithNewDriver(mRoot));
    }
    // The large photos that stand taller than wide: none, unless a case says.
    virtual std::set<Key> uprightPhotos() const { return {}; }
    ToolRun run(const std::vector<std::string> &arguments) { return projectTool(mHome, arguments); }
    std::string mRoot;
};

}  // namespace app_test
