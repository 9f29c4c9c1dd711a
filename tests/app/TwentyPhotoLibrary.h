// The project tool tests' library: the road library with its album kinds and
// twenty photos, an album "Twenty" of all of them beside its albums,
// upgraded in mHome/Projects; krtool run with no printing system and the
// test's own data folder (its themes).
#pragma once

#include "AppTestSupport.h"
#include "RoadLibraries.h"
#include "ToolRun.h"

#include "Album/Album.h"
#include "platform/Foundation/NSArchiver.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include <chrono>
#include <string>
#include <vector>

namespace app_test {

class TwentyPhotoLibraryTest : public AppTest {
protected:
    void SetUp() override
    {
        setUpProgram();
        mRoot = mHome + "/Projects";
        std::string error;
        ASSERT_TRUE(road_test::makeRoadLibraryWithAlbumKinds(mRoot, 2, 20, &error)) << error;
        std::vector<Key> keys;
        for (Key k = 1; k <= 20; ++k) keys.push_back(k);
        ASSERT_TRUE(NSArchiver::archiveRootObject(road_test::roadAlbum<Album>("Twenty", 910, keys),
                                                  NSSTR(mRoot + "/" + oldlib::albumFolderName() + "/Twenty")));
        ASSERT_NO_FATAL_FAILURE(upgradeWithNewDriver(mRoot));
    }
    ToolRun run(const std::vector<std::string> &arguments)
    {
        ToolSetup setup;
        setup.environment = {{"CUPS_SERVER", mHome + "/no-cups.sock"}, {"XDG_DATA_HOME", mHome + "/.local/share"}};
        return krtool(arguments, std::chrono::seconds(120), setup);
    }
    std::string mRoot;
};

}  // namespace app_test
