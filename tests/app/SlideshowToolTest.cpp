// krtool slideshow: the album of an upgraded library plays on the virtual
// screen to the show's end; wrong arguments, a missing library and a missing
// album end with their message and status.
#include "AppTestSupport.h"
#include "RoadLibraries.h"
#include "ToolRun.h"

#include <chrono>
#include <filesystem>
#include <string>

using namespace app_test;

namespace {

using Clock = std::chrono::steady_clock;

class SlideshowToolTest : public AppTest {
protected:
    void SetUp() override { setUpProgram(); }
};

TEST_F(SlideshowToolTest, WrongArgumentsAndAMissingLibraryOrAlbumEndWithTheirMessage)
{
    const std::string root = mHome + "/Shows";
    std::string error;
    ASSERT_TRUE(road_test::makeRoadLibraryWithAlbumKinds(root, 2, 6, &error)) << error;
    ASSERT_NO_FATAL_FAILURE(upgradeWithNewDriver(root));
    const struct {
        std::vector<std::string> arguments;
        int status;
        const char *message;
    } cases[] = {
        {{"slideshow"}, 2, "usage: krtool slideshow LIBRARY ALBUM [--display]"},
        {{"slideshow", root}, 2, "usage: krtool slideshow LIBRARY ALBUM [--display]"},
        {{"slideshow", root, "Show", "--loud"}, 2, "usage: krtool slideshow LIBRARY ALBUM [--display]"},
        {{"slideshow", mHome + "/Nowhere", "Show"}, 1, "/Nowhere is not a library"},
        {{"slideshow", mHome + "/Empty", "Show"}, 1, "/Empty is not a library"},
        {{"slideshow", root, "Nowhere"}, 1, "has no album named \"Nowhere\""},
        {{"slideshow", root, "Feed"}, 1, "the album \"Feed\" has no photos to play"},
    };
    std::filesystem::create_directories(mHome + "/Empty");
    for (const auto &c : cases) {
        const ToolRun run = krtool(c.arguments, std::chrono::seconds(120));
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("slideshow: playing"), std::string::npos) << run.output;
    }
    EXPECT_FALSE(std::filesystem::exists(mHome + "/Nowhere")) << "no library is made where there was none";
    EXPECT_TRUE(std::filesystem::is_empty(mHome + "/Empty"));
}

// What the tool tells and how long the show lasts: the run offers nothing
// to read back of what the slides drew on the virtual screen (the display
// test reads the photos off the screen of a show played with --display).
TEST_F(SlideshowToolTest, TheToolAnnouncesTheAlbumsShowAndEndsAfterItsSlidesTime)
{
    const std::string root = mHome + "/Shows";
    std::string error;
    ASSERT_TRUE(road_test::makeRoadLibraryWithAlbumKinds(root, 2, 6, &error)) << error;
    ASSERT_NO_FATAL_FAILURE(upgradeWithNewDriver(root));
    const auto started = Clock::now();
    const ToolRun run = krtool({"slideshow", root, "Show"}, std::chrono::seconds(120));
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("slideshow: playing \"Show\", 2 photos, 3 s a slide"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("slideshow: ended\n"), std::string::npos) << run.output;
    EXPECT_GE(seconds, 6.0) << "two slides of three seconds each";
}

}  // namespace
