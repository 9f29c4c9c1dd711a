// krtool print on a real display (SDL2 under a virtual X server): the print
// panel opens there with the test's own CUPS queue chosen, xdotool clicks its
// Print button where the tool says it is, and the queue's file holds one
// Letter page a photo.
#include "tests/app/AppTestSupport.h"
#include "tests/app/RoadLibraries.h"
#include "tests/app/ToolRun.h"
#include "tests/fixtures/PdfReader.h"
#include "tests/fixtures/PrivateCupsServer.h"

#include <cstdlib>
#include <string>

namespace {

class PrintToolDisplayTest : public app_test::AppTest {
protected:
    void SetUp() override
    {
        const char *display = std::getenv("DISPLAY");
        ASSERT_TRUE(display && *display) << "no X display: run under xvfb-run";
        ASSERT_EQ(std::system("command -v xdotool > /dev/null"), 0) << "xdotool is missing (tools/install-deps)";
        setUpProgram();
    }
};

TEST_F(PrintToolDisplayTest, XdotoolClicksPrintAndTheQueueGetsThePages)
{
    krtest::PrivateCupsServer server;
    ASSERT_TRUE(server.running());
    ASSERT_TRUE(server.addTestQueue()) << server.errorLog();
    const std::string root = mHome + "/Prints";
    std::string error;
    ASSERT_TRUE(road_test::makeRoadLibraryWithAlbumKinds(root, 2, 6, &error)) << error;
    ASSERT_NO_FATAL_FAILURE(upgradeWithNewDriver(root));
    app_test::ToolSetup setup;
    setup.realDisplay = true;
    setup.environment = {{"CUPS_SERVER", server.socket()}};
    const std::string cue = "print: the Print button is at ";
    int clicked = -1;
    setup.cues = {{cue, [&](const std::string &output) {
                       const size_t at = output.find(cue) + cue.size();
                       const std::string point = output.substr(at, output.find('\n', at) - at);
                       clicked = std::system(("sleep 0.3; xdotool mousemove " + point + " click 1").c_str());
                   }}};
    const app_test::ToolRun run = app_test::krtool({"print", root, "Lyon", "kr-test", "--display"},
                                                   std::chrono::seconds(120), setup);
    EXPECT_EQ(clicked, 0) << run.output;
    ASSERT_EQ(run.status, 0) << run.output << server.errorLog();
    EXPECT_NE(run.output.find("print: printed\n"), std::string::npos) << run.output;
    EXPECT_EQ(krtest::pdfinfoField(server.outputFile(), "Pages"), "3");
    EXPECT_EQ(krtest::pdfinfoField(server.outputFile(), "Page size").substr(0, 9), "612 x 792");
}

}  // namespace
