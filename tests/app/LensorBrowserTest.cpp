// The professional application's media browser window: the delegate's menu
// command toggles one shared window whose media browser view is made once,
// a later use of the view waits for its pictures only while something can
// still bring them, and the view shows the professional application's
// groups only.
#include "app/LensorBrowser.h"
#include "platform/Foundation/NSTimer.h"
#include "tests/app/AppTestSupport.h"

#include <chrono>

// A source of pictures that stays loading until told otherwise.
class LoadingMediaManager : public TBMediaManager {
    KR_DECLARE_CLASS(LoadingMediaManager, TBMediaManager)
public:
    bool isLoading() const override { return loading; }
    bool loading = true;
};

KR_DEFINE_CLASS(LoadingMediaManager, TBMediaManager)

namespace {

using namespace app_test;

// A group of the given type holding one picture.
Ref<TBMediaGroup> GroupWithPicture(int type)
{
    Ref<TBMediaGroup> group = TBMediaGroup::groupWithName("Projects"_ns, "/lensor/projects"_ns);
    group->setGroupType(type);
    group->addMediaObject(TBMediaObject::objectWithPath("/lensor/projects/boat.jpg"_ns, TBMediaTypeImage));
    return group;
}

double SecondsOf(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class LensorBrowserTest : public AppTest {
protected:
    void SetUp() override
    {
        ::setenv("TZ", "UTC", 1);
        ::setenv("LC_ALL", "C", 1);
        setUpApp(true);
        LensorBrowser::resetShared();  // another test of this process may have shown it
        mController = makeRef<AppController>();
    }
    void TearDown() override
    {
        LensorBrowser::resetShared();
        TBKestroMediaManager::sharedManager()->setGroups(nullptr);
        mController = nullptr;
        AppTest::TearDown();
    }
    // The second use of the shared view (the first made it) with the given
    // managers, timed.
    double timeLaterUse(const Ref<NSArray> &managers)
    {
        LensorBrowser::sharedMediaBrowserView()->setMediaManagers(managers);
        return SecondsOf([] { LensorBrowser::sharedMediaBrowserView(); });
    }
    Ref<AppController> mController;
};

// The command shows the window, then hides it, then shows the same window
// with the same view; the view stands where the layout's placeholder is,
// sized with it, with no search text and the browser as its delegate.
TEST_F(LensorBrowserTest, TogglingShowsAndHidesOneWindowWithOneView)
{
    EXPECT_FALSE(LensorBrowser::isLensorBrowserVisible()) << "no browser yet";
    TBMediaBrowserView *made = LensorBrowser::sharedMediaBrowserView();
    made->setFilterString("boat"_ns);
    // The window takes the view made before, without pictures: with no
    // professional library here the command must come back at once.
    EXPECT_LT(SecondsOf([&] { mController->mediaBrowserForLensor(nullptr); }), 2.0);
    ASSERT_TRUE(LensorBrowser::isLensorBrowserVisible());
    LensorBrowser *browser = LensorBrowser::showLensorBrowser();
    NSWindow *window = browser->window();
    EXPECT_TRUE(window->isKeyWindow());
    TBMediaBrowserView *view = browser->mMediaBrowser;
    ASSERT_EQ(view, made);
    EXPECT_EQ(view->filterString()->length(), 0u);
    ASSERT_TRUE(browser->view);
    EXPECT_EQ(view->superview(), browser->view->superview());
    EXPECT_EQ(view->window(), window);
    EXPECT_TRUE(NSEqualRects(view->frame(), browser->view->frame()));
    EXPECT_EQ(view->autoresizingMask(), unsigned(NSViewWidthSizable | NSViewHeightSizable));
    EXPECT_EQ(view->delegate(), static_cast<TBMediaBrowserDelegate *>(browser));
    EXPECT_EQ(view->mediaTypes(), 258);
    EXPECT_TRUE(view->showsImageBrowser());

    mController->mediaBrowserForLensor(nullptr);
    EXPECT_FALSE(LensorBrowser::isLensorBrowserVisible());
    EXPECT_FALSE(window->isVisible());

    mController->mediaBrowserForLensor(nullptr);
    EXPECT_TRUE(LensorBrowser::isLensorBrowserVisible());
    EXPECT_EQ(LensorBrowser::showLensorBrowser(), browser);
    EXPECT_EQ(browser->window(), window);
    EXPECT_EQ(browser->mMediaBrowser, view) << "the view is made once";
    EXPECT_EQ(window->contentView()->subviewList().size(), 2u) << "placeholder and view, the view added once";
}

// A fresh view is 300 by 300 points; a hide without a browser does nothing.
TEST_F(LensorBrowserTest, TheSharedViewStartsAtThreeHundredPoints)
{
    LensorBrowser::hideLensorBrowser();
    EXPECT_FALSE(LensorBrowser::isLensorBrowserVisible());
    TBMediaBrowserView *view = LensorBrowser::sharedMediaBrowserView();
    EXPECT_TRUE(NSEqualRects(view->frame(), NSMakeRect(0, 0, 300, 300)));
    EXPECT_EQ(LensorBrowser::sharedMediaBrowserView(), view);
}

// Reopening when the view shows pictures (a group given to the framework's
// photo manager) shows the window at once; a later use of the view with
// pictures does not wait, though its source is still loading.
TEST_F(LensorBrowserTest, ReopeningWithPicturesShowsAtOnce)
{
    LensorBrowser::showLensorBrowser();
    LensorBrowser::hideLensorBrowser();
    TBKestroMediaManager::sharedManager()->setGroups(NSArray::arrayWithObject(GroupWithPicture(500)));
    TBMediaBrowserView *view = LensorBrowser::showLensorBrowser()->mMediaBrowser;
    EXPECT_TRUE(LensorBrowser::isLensorBrowserVisible());
    EXPECT_TRUE(view->showsMediaObjects());

    auto loading = makeRef<LoadingMediaManager>();
    loading->setGroups(NSArray::arrayWithObject(GroupWithPicture(520)));
    EXPECT_LT(timeLaterUse(NSArray::arrayWithObject(loading)), 2.0);
}

// A later use without pictures waits while a source is loading, until its
// pictures come; with nothing loading (no professional library here) it
// comes back at once.
TEST_F(LensorBrowserTest, ALaterUseWaitsOnlyWhileASourceIsLoading)
{
    LensorBrowser::showLensorBrowser();
    EXPECT_LT(timeLaterUse(NSArray::arrayWithObject(TBKestroMediaManager::sharedManager())), 2.0);

    auto loading = makeRef<LoadingMediaManager>();
    Ref<NSTimer> arrival = NSTimer::scheduledTimerWithTimeInterval(0.5, false, [loading](NSTimer *) {
        loading->setGroups(NSArray::arrayWithObject(GroupWithPicture(510)));
        loading->loading = false;
    });
    const double waited = timeLaterUse(NSArray::arrayWithObject(loading));
    EXPECT_GE(waited, 0.4);
    EXPECT_LT(waited, 9.0);
    EXPECT_TRUE(LensorBrowser::sharedMediaBrowserView()->showsMediaObjects());
}

// The view shows exactly the groups whose type lies in 500 to 599.
TEST_F(LensorBrowserTest, OnlyTheProfessionalApplicationsGroupsAreShown)
{
    const struct {
        int type;
        bool shown;
    } cases[] = {{0, false}, {499, false}, {500, true}, {599, true}, {600, false}};
    LensorBrowser *browser = LensorBrowser::showLensorBrowser();
    TBMediaBrowserView *view = browser->mMediaBrowser;
    for (const auto &c : cases) {
        Ref<TBMediaGroup> group = GroupWithPicture(c.type);
        EXPECT_EQ(browser->mediaBrowserViewShouldDisplayMediaGroup(view, group.get()), c.shown) << c.type;
        TBKestroMediaManager::sharedManager()->setGroups(NSArray::arrayWithObject(group));
        EXPECT_EQ(view->displayedMediaGroups()->count(), c.shown ? 1u : 0u) << c.type;
        EXPECT_EQ(view->showsMediaObjects(), c.shown) << c.type;
    }
}

}  // namespace
