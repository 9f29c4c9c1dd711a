// The test layouts the program carries, loaded through the layout loader the
// program installs: each window reaches its owner's outlet and the owner is
// woken; a layout folder that was tampered with builds nothing.
#include "AppTestSupport.h"

#include "Utils/TestingNibs.h"
#include "app/ProgramLayoutLoader.h"
#include "platform/AppKit/NSPanel.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

using namespace app_test;

// An owner with the outlets of the three layouts.
class LayoutOwner : public NSObject {
    KR_DECLARE_CLASS(LayoutOwner, NSObject)
public:
    LayoutOwner() = default;
    void setHiddenPrefsPanel(const Ref<NSPanel> &w) { hiddenPrefs = w; }
    void setDebugReportWindow(const Ref<NSWindow> &w) { debugReport = w; }
    void setNamingPanel(const Ref<NSWindow> &w) { naming = w; }
    void awakeFromNib() { ++awakened; }
    Ref<NSWindow> hiddenPrefs, debugReport, naming;
    int awakened = 0;
};
KR_DEFINE_CLASS(LayoutOwner, NSObject)
KR_METHODS(LayoutOwner)
{
    cls.addMethod("setHiddenPrefsPanel:", &LayoutOwner::setHiddenPrefsPanel);
    cls.addMethod("setDebugReportWindow:", &LayoutOwner::setDebugReportWindow);
    cls.addMethod("setNamingPanel:", &LayoutOwner::setNamingPanel);
    cls.addMethod("awakeFromNib", &LayoutOwner::awakeFromNib);
}

namespace {

std::string s(const Ref<NSString> &text) { return text ? text->UTF8String() : std::string("(nil)"); }

class TestingLayoutsTest : public AppTest {
protected:
    void SetUp() override
    {
        setUpApp(true);
        const char *old = std::getenv("XDG_DATA_HOME");
        mOldDataHome = old ? old : "";
        mHadDataHome = old != nullptr;
        ::setenv("XDG_DATA_HOME", (mHome + "/data").c_str(), 1);
        KRInstallAppServices();
        mNibs = makeRef<TestingNibs>();
    }
    void TearDown() override
    {
        if (mHadDataHome)
            ::setenv("XDG_DATA_HOME", mOldDataHome.c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        AppTest::TearDown();
    }
    std::string layout(const char *name) const { return mHome + "/data/Kestro/TestingNibs/" + name; }

    Ref<TestingNibs> mNibs;
    std::string mOldDataHome;
    bool mHadDataHome = false;
};

TEST_F(TestingLayoutsTest, EachLayoutHandsItsWindowToTheOwner)
{
    ASSERT_NE(dynamic_cast<ProgramLayoutLoader *>(KRLayoutLoader::installed()), nullptr);
    auto owner = makeRef<LayoutOwner>();
    ASSERT_TRUE(mNibs->loadHiddenPrefsWithOwner(owner));
    ASSERT_TRUE(mNibs->loadDebugReportWithOwner(owner));
    ASSERT_TRUE(mNibs->loadPeopleViewNamingWithOwner(owner));
    ASSERT_TRUE(owner->hiddenPrefs && owner->debugReport && owner->naming);
    EXPECT_EQ(s(owner->hiddenPrefs->title()), "Hidden Preferences");
    EXPECT_EQ(s(owner->debugReport->title()), "Debug Report");
    EXPECT_EQ(s(owner->naming->title()), "Name Faces");
    EXPECT_TRUE(owner->hiddenPrefs->isKindOfClass(NSPanel::classObject()));
    EXPECT_FALSE(owner->debugReport->isKindOfClass(NSPanel::classObject())) << "a window, not a panel";
    EXPECT_EQ(owner->awakened, 3);
    EXPECT_FALSE(mNibs->loadHiddenPrefsWithOwner(nullptr));
}

// The delegate's command loads the hidden preferences panel once, from the
// shared testing layouts, and brings it to the front.
TEST_F(TestingLayoutsTest, TheHiddenPreferencesCommandLoadsItsPanelOnce)
{
    Ref<NSString> sharedBase = TestingNibs::singleton()->baseDir();
    TestingNibs::singleton()->setBaseDir(mNibs->baseDir());
    auto controller = makeRef<AppController>();
    EXPECT_EQ(controller->hiddenPreferencesWindow(), nullptr);
    EXPECT_TRUE(NSApp->sendAction(SEL("_hiddenPreferences:"), controller.get(), nullptr));
    NSPanel *panel = controller->hiddenPreferencesWindow();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(s(panel->title()), "Hidden Preferences");
    EXPECT_TRUE(panel->isVisible());
    panel->orderOut(nullptr);
    controller->_hiddenPreferences(nullptr);
    EXPECT_EQ(controller->hiddenPreferencesWindow(), panel) << "not loaded again";
    EXPECT_TRUE(panel->isVisible());
    panel->close();
    TestingNibs::singleton()->setBaseDir(sharedBase);
}

TEST_F(TestingLayoutsTest, ATamperedLayoutBuildsNothing)
{
    struct Case {
        const char *what;
        const char *file;
        std::string contents;  // empty: a link to a file outside in its place
    } cases[] = {
        {"another format", "info.nib",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>format</key><integer>2</integer></dict></plist>"},
        {"an object of another class", "keyedobjects.nib",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>objects</key><array><dict><key>class</key>"
         "<string>NSPanel</string><key>outlet</key><string>hiddenPrefsPanel</string></dict><dict><key>class</key>"
         "<string>KRShellCommand</string></dict></array></dict></plist>"},
        {"not a property list", "keyedobjects.nib", "<objects"},
        {"a window where the owner takes a panel", "keyedobjects.nib",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>objects</key><array><dict><key>class</key>"
         "<string>NSWindow</string><key>outlet</key><string>hiddenPrefsPanel</string></dict></array></dict></plist>"},
        {"a link", "keyedobjects.nib", ""},
    };
    const std::string outside = mHome + "/outside.nib";
    std::ofstream(outside) << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>objects</key><array>"
                              "<dict><key>class</key><string>NSPanel</string><key>outlet</key>"
                              "<string>hiddenPrefsPanel</string></dict></array></dict></plist>";
    for (const Case &c : cases) {
        mNibs = makeRef<TestingNibs>();  // the layouts written afresh
        const std::string path = layout("HiddenPrefs.nib/") + c.file;
        ASSERT_EQ(::unlink(path.c_str()), 0) << c.what;
        if (c.contents.empty())
            ASSERT_EQ(::symlink(outside.c_str(), path.c_str()), 0);
        else
            std::ofstream(path) << c.contents;
        auto owner = makeRef<LayoutOwner>();
        EXPECT_FALSE(mNibs->loadHiddenPrefsWithOwner(owner)) << c.what;
        EXPECT_FALSE(owner->hiddenPrefs) << c.what;
        EXPECT_EQ(owner->awakened, 0) << c.what;
    }
}

}  // namespace
