// The preferences window of krtool browse on a real display (SDL2 under a
// virtual X server), on a private session bus with an unlocked keyring
// (tests/app/PrivateKeyring.h) and a private avahi-daemon: xdotool opens
// Preferences from the library window's menu (Control-comma), shows every
// pane in turn from the toolbar (a screenshot of the screen each, by
// import), switches sharing on, types a name and a password into the
// Sharing pane, presses Control-comma over the window (which only brings it
// front) and closes the window. Then, while the library window still
// runs: the defaults domain holds the sharing keys and no password, the
// keyring holds the password (python's libsecret binding), the library is
// announced under the name (avahi-browse) and its server refuses a wrong
// password; Control-comma in the library window shows the preferences
// window again (the keys reach it once the window closed), whose close box
// closes it; then the test ends the run. Where xdotool clicks comes from the
// window's own layout, built here on the virtual screen, placed at the X
// window's geometry.
#include "tests/app/AppTestSupport.h"
#include "tests/app/PrivateKeyring.h"
#include "tests/app/RoadLibraries.h"
#include "tests/app/SharingSettingsReaders.h"
#include "tests/app/ToolRun.h"
#include "tests/platform/Network/PrivateAvahi.h"

#include "Utils/PreferenceController.h"
#include "platform/AppKit/NSToolbar.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char *const kPanes[] = {"General", "Appearance", "Events", "Sharing", "Web", "Advanced"};
const char *const kSharedName = "Prefs Library";
const char *const kPassword = "s3cret-Pw";

// A point of the window as an offset from its frame's top left corner (y down).
struct Offset {
    int x = 0, y = 0;
};

// Where the controls xdotool uses sit in the preferences window, and the
// window's height for each pane, from its layout.
struct PreferencesLayout {
    std::vector<Offset> toolbarItems;
    std::vector<int> paneHeights;
    Offset shareBox, nameFieldEnd, passwordField, closeBox;
};

Offset offsetOf(NSWindow *window, NSView *view, NSPoint inView)
{
    const NSPoint p = view->convertPointToView(inView, nullptr);
    return {int(std::lround(p.x)), int(std::lround(window->frame().size.height - p.y))};
}

Offset centreOf(NSWindow *window, NSView *view)
{
    const NSRect b = view->bounds();
    return offsetOf(window, view, NSMakePoint(NSMidX(b), NSMidY(b)));
}

PreferencesLayout layoutOfPreferences()
{
    PreferencesLayout layout;
    auto c = makeRef<PreferenceController>();
    c->_loadNib();
    c->mTabView->setDelegate(c.get());
    NSWindow *window = c->mWindow.get();
    auto *bar = kr_cast<KRWindowToolbarView>(window->toolbar()->barView());
    c->tabViewWillSelectTabViewItem(c->mTabView, c->mTabView->selectedTabViewItem());  // sized as shown
    for (NSInteger i = 0; i < NSInteger(std::size(kPanes)); ++i) {
        const NSRect item = bar->rectOfItemAtIndex(i);
        layout.toolbarItems.push_back(offsetOf(window, bar, NSMakePoint(NSMidX(item), NSMidY(item))));
        c->mTabView->selectTabViewItemWithIdentifier(NSSTR(std::string(kPanes[i])));
        layout.paneHeights.push_back(int(window->frame().size.height));
    }
    c->mTabView->selectTabViewItemWithIdentifier("Sharing"_ns);
    layout.shareBox = centreOf(window, c->mDPAPServiceCheckbox.view.get());
    NSView *name = c->mDPAPServiceNameText.view.get();
    layout.nameFieldEnd = offsetOf(window, name, NSMakePoint(NSMaxX(name->bounds()) - 4, NSMidY(name->bounds())));
    layout.passwordField = centreOf(window, c->mDPAPServicePasswordText.view.get());
    layout.closeBox = centreOf(window, window->standardWindowButton(NSWindowCloseButton));
    return layout;
}

// An X window's geometry ("X", "Y", "WIDTH", "HEIGHT").
std::map<std::string, int> geometryOf(const std::string &window)
{
    std::map<std::string, int> geometry;
    std::istringstream lines(app_test::commandOutput("xdotool getwindowgeometry --shell " + window));
    for (std::string line; std::getline(lines, line);)
        if (const size_t eq = line.find('='); eq != std::string::npos)
            geometry[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
    return geometry;
}

// The first visible X window whose name matches, waited for up to 20 seconds.
std::string windowNamed(const std::string &pattern)
{
    std::string id = app_test::commandOutput("timeout 20 xdotool search --sync --onlyvisible --name '" + pattern + "'");
    return id.substr(0, id.find('\n'));
}

int x(const std::string &commands) { return std::system(("timeout 30 sh -c '" + commands + "'").c_str()); }

class PreferencesDisplayTest : public app_test::AppTest {
protected:
    void SetUp() override
    {
        const char *display = std::getenv("DISPLAY");
        ASSERT_TRUE(display && *display) << "no X display: run under xvfb-run";
        for (const char *tool : {"xdotool", "import", "avahi-browse", "/usr/bin/python3"})
            ASSERT_EQ(std::system((std::string("command -v ") + tool + " > /dev/null").c_str()), 0)
                << tool << " is missing (tools/install-deps)";
        ASSERT_TRUE(mKeyring.busRuns() && mKeyring.keyringRuns()) << "the private keyring did not start";
        setUpProgram();
    }
    app_test::PrivateKeyring mKeyring;
};

TEST_F(PreferencesDisplayTest, PreferencesFromTheBrowseMenuShareTheLibraryWithTheTypedNameAndPassword)
{
    PrivateAvahi avahi;
    ASSERT_EQ(avahi.skipReason(), "") << "a private avahi-daemon is needed";
    ASSERT_TRUE(avahi.started) << avahi.log();
    const std::string root = mHome + "/Library";
    std::string error;
    ASSERT_TRUE(road_test::makeRoadLibrary(root, 3, 6, &error)) << error;
    ASSERT_NO_FATAL_FAILURE(upgradeWithNewDriver(root));
    const PreferencesLayout layout = layoutOfPreferences();
    const std::string shots = ::testing::TempDir() + "/preferences-display";
    std::filesystem::create_directories(shots);

    app_test::ToolSetup setup;
    setup.realDisplay = true;
    std::vector<int> heights;
    std::vector<std::string> screenshots;
    std::string defaults, keyring;
    std::vector<std::string> service;
    std::string visibleAfterClose, libraryWindow, reopened, visibleAfterReopen;
    int wrongLogin = -1, rightLogin = -1, closed = -1, menuKey = -1, reopenKey = -1;
    setup.cues = {{"browse: " + root + " is open", [&](const std::string &) {
        const std::string library = windowNamed(".");
        const auto lib = geometryOf(library);
        // The library window takes the keys; Control-comma is Command-comma.
        const std::string title =
            std::to_string(lib.at("X") + lib.at("WIDTH") / 2) + " " + std::to_string(lib.at("Y") + 10);
        menuKey = x("xdotool mousemove " + title + " click 1 sleep 0.3 key ctrl+comma");
        const std::string prefs = windowNamed("^General$");
        if (prefs.empty())
            return;
        const auto at = [&](Offset o) {
            const auto g = geometryOf(prefs);
            return std::to_string(g.at("X") + o.x) + " " + std::to_string(g.at("Y") + o.y);
        };
        for (size_t i = 0; i < std::size(kPanes); ++i) {
            x("sleep 0.3; xdotool mousemove " + at(layout.toolbarItems[i]) + " click 1 sleep 0.8");
            heights.push_back(geometryOf(prefs)["HEIGHT"]);
            screenshots.push_back(shots + "/" + std::to_string(i + 1) + "-" + kPanes[i] + ".png");
            x("import -window root " + screenshots.back());
        }
        x("xdotool mousemove " + at(layout.toolbarItems[3]) + " click 1 sleep 0.8 mousemove " + at(layout.shareBox) +
          " click 1 sleep 1 mousemove " + at(layout.nameFieldEnd) + " click 1 sleep 0.3; " +
          "xdotool key --repeat 80 BackSpace; xdotool type --delay 30 \"" + kSharedName + "\"");
        x("xdotool mousemove " + at(layout.passwordField) + " click 1 sleep 0.3; xdotool type --delay 30 " + kPassword);
        screenshots.push_back(shots + "/7-Sharing-typed.png");
        x("sleep 0.5; import -window root " + screenshots.back());
        // Control-comma over the window brings it front; its close box closes it.
        x("xdotool key ctrl+comma sleep 0.5 mousemove " + at(layout.closeBox) + " click 1 sleep 1");
        visibleAfterClose = app_test::commandOutput("xdotool search --onlyvisible --name .");
        libraryWindow = library;
        // What the closed window left, read while the library window runs.
        defaults = app_test::sharingDefaults(mHome, mHome + "/prefs/vnd.zenta.Kestro.plist");
        keyring = app_test::keyringSharingPassword(mHome);
        service = app_test::announcedLibrary(std::string(kSharedName) + "_PW", 30);
        if (service.size() == 10) {
            const auto port = uint16_t(std::stoi(service[8]));
            wrongLogin = app_test::sharingLoginStatus(port, "wrong", 30);
            rightLogin = app_test::sharingLoginStatus(port, kPassword, 30);
        }
        // The library window takes keys again: Control-comma shows the
        // preferences window anew, and its close box closes it.
        reopenKey = x("xdotool mousemove " + title + " click 1 sleep 0.3 key ctrl+comma");
        reopened = windowNamed("^(General|Sharing)$");
        if (!reopened.empty()) {
            const auto g = geometryOf(reopened);
            x("xdotool mousemove " + std::to_string(g.at("X") + layout.closeBox.x) + " " +
              std::to_string(g.at("Y") + layout.closeBox.y) + " click 1 sleep 1");
            visibleAfterReopen = app_test::commandOutput("xdotool search --onlyvisible --name .");
        }
        // The run ends here, by its window's process id.
        closed = x("kill -KILL $(xdotool getwindowpid " + library + ")");
    }}};
    const app_test::ToolRun run = app_test::krtool({"browse", root, "--display"}, std::chrono::seconds(180), setup);

    EXPECT_EQ(menuKey, 0);
    EXPECT_EQ(visibleAfterClose, libraryWindow + "\n") << "the preferences window closed, the library window stays";
    EXPECT_EQ(heights, layout.paneHeights) << "each pane shown, the window at its size";
    for (const std::string &shot : screenshots)
        EXPECT_GT(std::filesystem::exists(shot) ? std::filesystem::file_size(shot) : 0, 1000u) << shot;
    std::printf("screenshots in %s\n", shots.c_str());
    EXPECT_NE(defaults.find("DPAPService.isEnabled=True\n"), std::string::npos) << defaults;
    EXPECT_NE(defaults.find("DPAPService.databaseName='Prefs Library'\n"), std::string::npos) << defaults;
    EXPECT_NE(defaults.find("DPAPService.isAuthenticationRequired=True\n"), std::string::npos) << defaults;
    EXPECT_NE(defaults.find("password-keys=0\n"), std::string::npos) << defaults;
    EXPECT_EQ(defaults.find(kPassword), std::string::npos) << defaults;
    EXPECT_EQ(keyring, kPassword);
    ASSERT_EQ(service.size(), 10u) << avahi.log() << run.output;
    EXPECT_NE(service[9].find("\"Machine Name=Prefs Library\""), std::string::npos) << service[9];
    EXPECT_NE(service[9].find("\"Password=true\""), std::string::npos) << service[9];
    EXPECT_EQ(wrongLogin, 401);
    EXPECT_EQ(rightLogin, 200);
    EXPECT_EQ(reopenKey, 0);
    EXPECT_NE(reopened, "") << "after the close box, Control-comma in the library window shows the preferences";
    EXPECT_EQ(visibleAfterReopen, libraryWindow + "\n") << "closed again, the library window stays";
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(run.status, 128 + SIGKILL) << "ended by the test: " << run.output;
    EXPECT_EQ(run.output.find(kPassword), std::string::npos) << "the password is never printed: " << run.output;
}

}  // namespace
