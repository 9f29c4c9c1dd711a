// krtool subscribe on a real display (SDL2 under a virtual X server) to a
// protected feed that python wrote into the loopback gallery
// (tests/Publish/data/fake_gallery.py): xdotool clicks the subscribe sheet's
// Subscribe button where the tool says it is, the password prompt comes up,
// xdotool types the password into it and presses Return, and the
// subscription fills with the feed's four images (the library's rows read
// by python's sqlite3). The password is in no output and in no byte of the
// library.
#include "tests/app/AppTestSupport.h"
#include "tests/app/RoadLibraries.h"
#include "tests/app/ToolRun.h"
#include "tests/Publish/FakeGallery.h"
#include "tests/fixtures/RealDisplay.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What the independent reader finds in the library: its photos, and the
// subscriptions with their addresses and whether their row keeps a password.
std::string libraryRows(const std::string &root)
{
    const std::string script =
        "import sqlite3,sys,glob\n"
        "c=sqlite3.connect(glob.glob(sys.argv[1]+'/**/KestroMain.db',recursive=True)[0])\n"
        "print('photos', c.execute('SELECT COUNT(*) FROM SqPhotoInfo').fetchone()[0])\n"
        "for r in c.execute('SELECT s.subscriptionURL, p.publishPassword IS NOT NULL FROM SqSubscribedAlbum s '"
        "'LEFT JOIN SqPublishedAlbum p ON p.primaryKey = s.primaryKey ORDER BY s.subscriptionURL'):\n"
        "    print('%s|%s' % r)\n";
    return fixtures::shellOutput("/usr/bin/python3 -c \"" + script + "\" '" + root + "' 2>&1");
}

class SubscribeToolDisplayTest : public app_test::AppTest {
protected:
    void SetUp() override
    {
        const char *display = std::getenv("DISPLAY");
        ASSERT_TRUE(display && *display) << "no X display: run under xvfb-run";
        for (const char *tool : {"xdotool", "/usr/bin/python3"})
            ASSERT_EQ(std::system((std::string("command -v ") + tool + " > /dev/null").c_str()), 0)
                << tool << " is missing (tools/install-deps)";
        setUpProgram();
    }
};

TEST_F(SubscribeToolDisplayTest, TheSheetIsConfirmedAndThePasswordTypedIntoThePrompt)
{
    const std::string root = mHome + "/Subscribing";
    std::string error;
    ASSERT_TRUE(road_test::makeRoadLibraryWithAlbumKinds(root, 2, 6, &error)) << error;
    ASSERT_NO_FATAL_FAILURE(upgradeWithNewDriver(root));
    FakeGallery gallery("ok");  // the account u / secret
    ASSERT_GT(gallery.port(), 0);
    ASSERT_EQ(writeImageFeed(gallery, mHome), "4\n");
    const std::string before = libraryRows(root);
    ASSERT_EQ(before.rfind("photos ", 0), 0u) << before;
    const int photosBefore = std::atoi(before.c_str() + 7);

    app_test::ToolSetup setup;
    setup.realDisplay = true;
    setup.environment = {{"XDG_DATA_HOME", mHome + "/.local/share"}};
    const std::string sheetCue = "subscribe: the Subscribe button is at ";
    const std::string promptCue = "subscribe: the address asks for a name and password";
    int clicked = -1, typed = -1;
    setup.cues = {
        {sheetCue,
         [&](const std::string &output) {
             const size_t at = output.find(sheetCue) + sheetCue.size();
             const std::string point = output.substr(at, output.find('\n', at) - at);
             clicked = std::system(("timeout 20 sh -c 'sleep 0.3; xdotool mousemove " + point + " click 1'").c_str());
         }},
        {promptCue,
         [&](const std::string &) {
             typed = std::system("timeout 20 sh -c 'sleep 0.5; xdotool type --delay 30 secret; sleep 0.2; "
                                 "xdotool key Return'");
         }},
    };
    const std::string address = "http://u@127.0.0.1:" + std::to_string(gallery.port()) + "/feed.xml";
    const app_test::ToolRun run =
        app_test::krtool({"subscribe", root, address, "--display"}, std::chrono::seconds(90), setup);
    EXPECT_EQ(clicked, 0) << run.output;
    EXPECT_EQ(typed, 0) << "the prompt came up and was typed into: " << run.output;
    ASSERT_EQ(run.status, 0) << run.output << gallery.log();
    EXPECT_NE(run.output.find("holds 4 photos"), std::string::npos) << run.output;
    EXPECT_NE(gallery.log().find("GET /feed.xml 401"), std::string::npos) << gallery.log();
    EXPECT_NE(gallery.log().find("GET /feed.xml 200"), std::string::npos) << "the typed password was taken";

    // The rows: four more photos, and the library's subscriptions now with
    // the new one's address, no row keeping a password.
    std::vector<std::string> subscriptions{address + "|0"};
    std::istringstream lines(before.substr(before.find('\n') + 1));
    for (std::string line; std::getline(lines, line);) subscriptions.push_back(line);
    std::sort(subscriptions.begin(), subscriptions.end());
    std::string expected = "photos " + std::to_string(photosBefore + 4) + "\n";
    for (const std::string &line : subscriptions) expected += line + "\n";
    EXPECT_EQ(libraryRows(root), expected);
    EXPECT_EQ(run.output.find("secret"), std::string::npos) << "the password is never printed: " << run.output;
    EXPECT_EQ(fixtures::shellOutput("grep -rlaF secret '" + root + "'"), "") << "nor kept in the library";
}

}  // namespace
