// krtool publish on a real display (SDL2 under a virtual X server) when the
// keyring (a private one, tests/app/PrivateKeyring.h) has no password for
// the loopback gallery's account (tests/Publish/data/fake_gallery.py, u /
// secret): the password sheet comes up, xdotool clicks its field where the
// tool says it is, types the password and presses Return; the album is
// published and the keyring keeps the password (read back by secret-tool).
#include "tests/app/AppTestSupport.h"
#include "tests/app/PrivateKeyring.h"
#include "tests/app/RoadLibraries.h"
#include "tests/app/ToolRun.h"
#include "tests/Publish/FakeGallery.h"

#include "platform/Foundation/NSUserDefaults.h"

#include <cstdlib>
#include <string>

namespace {

class PublishPasswordDisplayTest : public app_test::AppTest {
protected:
    void SetUp() override
    {
        const char *display = std::getenv("DISPLAY");
        ASSERT_TRUE(display && *display) << "no X display: run under xvfb-run";
        for (const char *tool : {"xdotool", "secret-tool"})
            ASSERT_EQ(std::system((std::string("command -v ") + tool + " > /dev/null").c_str()), 0)
                << tool << " is missing (tools/install-deps)";
        ASSERT_TRUE(mKeyring.busRuns() && mKeyring.keyringRuns()) << "the private keyring did not start";
        setUpProgram();
    }
    app_test::PrivateKeyring mKeyring;
};

TEST_F(PublishPasswordDisplayTest, ThePasswordTypedIntoTheSheetPublishesAndIsKept)
{
    const std::string root = mHome + "/Publishing";
    std::string error;
    ASSERT_TRUE(road_test::makeRoadLibraryWithAlbumKinds(root, 2, 6, &error)) << error;
    ASSERT_NO_FATAL_FAILURE(upgradeWithNewDriver(root));
    FakeGallery gallery("ok");
    ASSERT_GT(gallery.port(), 0);
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(NSSTR(gallery.address("/")), "PublishGalleryAddress"_ns);
    defaults->setObject("u"_ns, "PublishGalleryAccount"_ns);
    defaults->synchronize();
    const std::string lookup = "secret-tool lookup kind inet server 127.0.0.1 port " + std::to_string(gallery.port()) +
                               " account u 2>/dev/null";
    ASSERT_EQ(app_test::PrivateKeyring::output(lookup), "");

    app_test::ToolSetup setup;
    setup.realDisplay = true;
    setup.environment = {{"XDG_DATA_HOME", mHome + "/.local/share"}};
    const std::string cue = "krtool: the web gallery asks for the password of the account \"u\"; its field is at ";
    int typed = -1;
    setup.cues = {{cue, [&](const std::string &output) {
                       const size_t at = output.find(cue) + cue.size();
                       const std::string point = output.substr(at, output.find('\n', at) - at);
                       typed = std::system(("timeout 20 sh -c 'sleep 0.3; xdotool mousemove " + point +
                                            " click 1; sleep 0.2; xdotool type --delay 30 secret; sleep 0.2; "
                                            "xdotool key Return'")
                                               .c_str());
                   }}};
    const app_test::ToolRun run =
        app_test::krtool({"publish", root, "Lyon", "--display"}, std::chrono::seconds(90), setup);
    EXPECT_EQ(typed, 0) << "the sheet came up and was typed into: " << run.output;
    ASSERT_EQ(run.status, 0) << run.output << gallery.log();
    EXPECT_NE(run.output.find("publish: \"Lyon\" published at " + gallery.address("/u/")), std::string::npos)
        << run.output;
    EXPECT_EQ(gallery.log().rfind("PROPFIND /u/ ", 0), 0u) << "the password is tried first: " << gallery.log();
    EXPECT_EQ(run.output.find("secret"), std::string::npos) << "the password is never printed: " << run.output;
    EXPECT_EQ(app_test::PrivateKeyring::output(lookup), "secret");
}

}  // namespace
