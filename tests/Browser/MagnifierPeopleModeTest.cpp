// The magnifier's people mode through the people views' host: the overlay is
// made, set up and shown over the photo view, fed each photo shown and the
// photo's rectangle, shown again after Done, and taken down by the dismissal;
// without a host there is no people mode.
#include "MagnifierTestSupport.h"

#include "Browser/PeopleViewHost.h"

#include <gtest/gtest.h>

using namespace magnifiertest;

namespace {

class FakeOverlay : public NSView, public KRPeopleOverlay {
public:
    explicit FakeOverlay(Log *log) : NSView(NSZeroRect), mLog(log) {}
    void setMagnifier(KRMagnifierHost *m) override { magnifier = m; }
    void setSourceView(NSView *view) override { source = view; }
    void setPeopleDoneLeavesMagnify(bool flag) override { mLog->push_back(flag ? "leaves on" : "leaves off"); }
    void showForParentView(NSView *p) override
    {
        parent = p;
        shown = true;
        mLog->push_back("show");
    }
    void setToolbarRect(NSRect) override { mLog->push_back("toolbar"); }
    void updateForPhotoKey(KRPhotoInfo *photo, NSRect rect) override
    {
        mLog->push_back("photo " + keyOf(photo));
        photoRect = rect;
    }
    void updatePhotoRect(NSRect rect) override
    {
        mLog->push_back("rect");
        photoRect = rect;
    }
    void hide() override
    {
        shown = false;
        mLog->push_back("hide");
    }
    bool isVisible() const override { return shown; }

    KRMagnifierHost *magnifier = nullptr;
    NSView *source = nullptr, *parent = nullptr;
    NSRect photoRect = NSZeroRect;
    bool shown = false;
    Log *mLog;
};

class FakeHost : public PeopleViewHost {
public:
    explicit FakeHost(Log *log) : mLog(log) {}
    Ref<NSView> makeDefinePeopleView(NSRect) override
    {
        ++made;
        last = makeRef<FakeOverlay>(mLog);
        return last;
    }
    KRPeopleOverlay *overlayOfView(NSView *view) override { return dynamic_cast<FakeOverlay *>(view); }
    Ref<FakeOverlay> last;
    int made = 0;
    Log *mLog;
};

}  // namespace

class MagnifierPeopleModeTest : public MagnifierTest {
protected:
    void SetUp() override
    {
        MagnifierTest::SetUp();
        PeopleViewHost::setShared(&host);
    }
    void TearDown() override
    {
        MagnifierTest::TearDown();
        PeopleViewHost::setShared(nullptr);
    }
    Log overlayLog;
    FakeHost host{&overlayLog};
};

TEST_F(MagnifierPeopleModeTest, TheOverlayIsSetUpOverTheGuardViewAndFollowsEachPhoto)
{
    showAll({0, 1, 2, 3, 4, 5});
    open(1);
    ASSERT_TRUE(view());
    magnifier->startPeopleMode(true);
    ASSERT_EQ(host.made, 1);
    FakeOverlay *overlay = host.last.get();
    EXPECT_EQ(overlay->magnifier, static_cast<KRMagnifierHost *>(magnifier.get()));
    // Over the guard view, the window's whole width (the flags may point
    // into the source list); the photo's rectangle in the guard view.
    EXPECT_EQ(overlay->parent, static_cast<NSView *>(magnifier->guardView()));
    EXPECT_TRUE(magnifier->inPeopleMode());
    ASSERT_GE(overlayLog.size(), 3u);
    EXPECT_EQ(overlayLog[0], "leaves on");
    EXPECT_EQ(overlayLog[1], "show");
    EXPECT_EQ(overlayLog.back(), "photo " + keyOf(photo(1)));
    EXPECT_EQ(overlay->photoRect, magnifier->guardView()->convertRect(view()->lastFrame().photoRect, view()));
    EXPECT_NE(view()->frame().origin.x, 0) << "the photo view lies right of the source list, inside the guard view";

    // A second start while shown changes nothing.
    overlayLog.clear();
    magnifier->startPeopleMode(false);
    EXPECT_EQ(host.made, 1);
    EXPECT_TRUE(overlayLog.empty());

    magnifier->showNextPhoto();
    ASSERT_FALSE(overlayLog.empty());
    EXPECT_EQ(overlayLog.back(), "photo " + keyOf(photo(2)));
    magnifier->updatePeopleViewPhotoFrame();
    EXPECT_EQ(overlayLog.back(), "rect");

    // Done hides the overlay: the mode can be entered again with the same overlay.
    overlay->hide();
    EXPECT_FALSE(magnifier->inPeopleMode());
    overlayLog.clear();
    magnifier->startPeopleMode(false);
    EXPECT_EQ(host.made, 1);
    EXPECT_TRUE(magnifier->inPeopleMode());
    EXPECT_EQ(overlayLog.front(), "leaves off");

    // The dismissal ends the mode and takes the overlay down.
    overlayLog.clear();
    magnifier->dismiss();
    EXPECT_FALSE(magnifier->inPeopleMode());
    EXPECT_FALSE(overlay->shown);
    EXPECT_EQ(overlayLog, (Log{"leaves off", "hide"}));
}

TEST_F(MagnifierPeopleModeTest, WithoutAHostThereIsNoPeopleMode)
{
    PeopleViewHost::setShared(nullptr);
    showAll({0, 1});
    open(0);
    magnifier->startPeopleMode(false);
    EXPECT_FALSE(magnifier->inPeopleMode());
    EXPECT_EQ(host.made, 0);
    magnifier->showNextPhoto();  // no overlay to feed
    magnifier->updatePeopleViewPhotoFrame();
    EXPECT_TRUE(overlayLog.empty());
}
