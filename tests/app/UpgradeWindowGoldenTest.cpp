// The upgrade window as the user sees it on the virtual screen, compared with
// reviewed pictures: the prepare state naming the library, the work state
// with a progress text and a half-full bar, and the end of a successful
// upgrade with its alert in front of the window.
#include "tests/app/AppTestSupport.h"
#include "tests/app/GoldenImages.h"
#include "tests/fixtures/AlertWindow.h"

namespace {

class UpgradeWindowGoldenTest : public app_test::AppTest {
protected:
    void SetUp() override
    {
        setUpApp(false);
        mDriver = makeRef<AppController>();
        mWindow->setAppController(mDriver.get());
        mWindow->configurePrepareState("/home/anna/Pictures/Kestro Library"_ns);
    }
    // The window's picture with its title bar, as drawn now.
    ::testing::AssertionResult windowMatches(const std::string &name)
    {
        mWindow->window()->displayIfNeeded();
        CGImageRef image = mWindow->window()->copyBackingImage();
        auto result = app_test::matchesGolden(image, name);
        CGImageRelease(image);
        return result;
    }
    Ref<AppController> mDriver;
};

TEST_F(UpgradeWindowGoldenTest, PrepareState)
{
    EXPECT_TRUE(windowMatches("upgrade-prepare"));
}

TEST_F(UpgradeWindowGoldenTest, WorkStateWithProgress)
{
    mWindow->configureWorkState();
    mWindow->setProgressStateWithText("Reading photos (12 of 24)"_ns, 0.5f);
    EXPECT_TRUE(windowMatches("upgrade-work"));
    mWindow->endWorkState();
}

TEST_F(UpgradeWindowGoldenTest, DoneWithTheSuccessAlert)
{
    const std::string root = mHome + "/Kestro Library";
    std::filesystem::create_directories(root);
    std::ofstream(root + "/Catalog6.kestro") << "marker";  // a third-generation library
    AppController::setConverter([this](const Ref<NSString> &) {
        mWindow->setProgressStateWithText("Writing the metadata backup"_ns, 1.0f);
        return true;
    });
    KRVirtualScreen *screen = KRVirtualScreen::current();
    CGImageRef shot = nullptr;
    screen->script(
        [&] {
            if (screen->orderedWindows().size() < 2)
                return false;  // the alert is not up yet
            shot = screen->copyScreenImage();
            return true;
        },
        "the success alert");
    screen->scriptKey("\r", KRKeyCodeReturn);
    // No application to open here: the alert that says so names the library.
    std::vector<std::string> texts;
    screen->script(
        [&] {
            NSWindow *alert = NSApp->modalWindow();
            texts = alert ? fixtures::textsOf(alert) : std::vector<std::string>{};
            return !texts.empty() && texts.front() == "Kestro could not be opened.";
        },
        "the alert that the application could not be opened");
    screen->scriptClick([] { return fixtures::buttonOf(NSApp->modalWindow(), "OK"); }, "OK");
    EXPECT_TRUE(upgrade(mDriver.get(), root));
    EXPECT_EQ(screen->scriptFailure(), "");
    EXPECT_TRUE(screen->scriptFinished());
    EXPECT_EQ(texts, (std::vector<std::string>{"Kestro could not be opened.",
                                               "Your upgraded library is at " + root +
                                                   ". Open it with Kestro once Kestro is installed."}));
    EXPECT_EQ(mDriver->exitStatus(), AppController::kExitUpgraded);
    EXPECT_TRUE(app_test::matchesGolden(shot, "upgrade-done"));
    if (shot)
        CGImageRelease(shot);
}

}  // namespace
