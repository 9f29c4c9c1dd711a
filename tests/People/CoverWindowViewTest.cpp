// The cover window laid over a view of another window, and the toolbar under
// the magnified photo: its buttons reach the delegate, its add mode swaps the
// titles and the information text.
#include "People/overlay/KRCoverWindowView.h"
#include "People/overlay/KRDefinePeopleToolbarView.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSWindow.h"
#include "tests/ui/hud/HUDTestSupport.h"
#include "ui/controls/EtchedText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class CoverWindowViewTest : public hudtest::ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        setenv("KR_RESOURCES_DIR", KR_SOURCE_DIR "/resources", 1);
        main = makeRef<NSWindow>(NSMakeRect(100, 100, 600, 400), NSTitledWindowMask, NSBackingStoreBuffered, false);
        main->setReleasedWhenClosed(false);
        main->makeKeyAndOrderFront(nullptr);
        main->makeMainWindow();
        parent = makeRef<NSView>(NSMakeRect(50, 40, 300, 200));
        main->contentView()->addSubview(parent);
    }
    void TearDown() override
    {
        main->close();
        ScreenTest::TearDown();
    }
    Ref<NSWindow> main;
    Ref<NSView> parent;
};

class Recorder : public KRDefinePeopleToolbarDelegate {
public:
    void definePeopleToolbarAddPerson(KRDefinePeopleToolbarView *, const id &) override { calls.push_back("add"); }
    void definePeopleToolbarDone(KRDefinePeopleToolbarView *, const id &) override { calls.push_back("done"); }
    void definePeopleToolbarNext(KRDefinePeopleToolbarView *, const id &) override { calls.push_back("next"); }
    void definePeopleToolbarPrevious(KRDefinePeopleToolbarView *, const id &) override { calls.push_back("previous"); }
    std::vector<std::string> calls;
};

std::string str(const Ref<NSString> &s) { return s ? s->UTF8String() : "nil"; }

}  // namespace

TEST_F(CoverWindowViewTest, TheCoverLiesOverTheParentIsKeyAndGivesKeyBackWhenHidden)
{
    auto cover = makeRef<KRCoverWindowView>(NSMakeRect(0, 0, 10, 10));
    cover->showForParentView(parent.get());
    ASSERT_TRUE(cover->isVisible());
    NSWindow *window = cover->coverWindow();
    ASSERT_TRUE(window);
    // The parent at (50, 40) of a window whose content starts at (100, 100).
    const NSRect expected = NSMakeRect(main->convertBaseToScreen(NSMakePoint(50, 40)).x,
                                       main->convertBaseToScreen(NSMakePoint(50, 40)).y, 300, 200);
    EXPECT_EQ(window->frame(), expected);
    EXPECT_EQ(NSApplication::sharedApplication()->keyWindow(), window);
    EXPECT_EQ(cover->cachedKeyWindow(), main.get());

    // A second show keeps the first window.
    auto other = makeRef<NSView>(NSMakeRect(0, 0, 20, 20));
    main->contentView()->addSubview(other);
    cover->showForParentView(other.get());
    EXPECT_EQ(cover->coverWindow(), window);
    EXPECT_EQ(cover->parentView(), parent.get());

    // Rectangles between views of the two windows.
    EXPECT_EQ(KRCoverWindowView::translateRect(NSMakeRect(10, 10, 40, 30), parent.get(), cover.get()),
              NSMakeRect(10, 10, 40, 30));
    EXPECT_EQ(KRCoverWindowView::translateRect(NSMakeRect(1, 2, 3, 4), other.get(), parent.get()),
              parent->convertRect(NSMakeRect(1, 2, 3, 4), other.get()));

    cover->hide();
    EXPECT_FALSE(cover->isVisible());
    EXPECT_EQ(NSApplication::sharedApplication()->keyWindow(), main.get());
    // Shown again over another view.
    cover->showForParentView(other.get());
    EXPECT_TRUE(cover->isVisible());
    cover->hide();
}

// The windows to give back are held weakly, and one closed while the cover
// was up is not brought back.
TEST_F(CoverWindowViewTest, AKeyWindowClosedWhileCoveredIsNotRestored)
{
    auto panel = makeRef<NSWindow>(NSMakeRect(700, 100, 200, 200), NSTitledWindowMask, NSBackingStoreBuffered, false);
    panel->setReleasedWhenClosed(false);
    panel->makeKeyAndOrderFront(nullptr);
    auto cover = makeRef<KRCoverWindowView>(NSMakeRect(0, 0, 10, 10));
    cover->showForParentView(parent.get());
    ASSERT_EQ(cover->cachedKeyWindow(), panel.get());
    panel->close();
    cover->hide();
    EXPECT_FALSE(cover->isVisible());
    EXPECT_NE(NSApplication::sharedApplication()->keyWindow(), panel.get());
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(CoverWindowViewTest, TheToolbarPassesItsButtonsOnAndSwapsItsAddMode)
{
    Recorder recorder;
    Ref<KRDefinePeopleToolbarView> toolbar = KRBuildDefinePeopleToolbar(&recorder);
    ASSERT_TRUE(toolbar && toolbar->addPersonButton && toolbar->infoText);
    EXPECT_EQ(toolbar->delegate(), &recorder);
    EXPECT_EQ(str(toolbar->infoText->stringValue()), "Click a face to name it, or add a face that was missed");
    toolbar->addPerson(nullptr);
    toolbar->done(nullptr);
    toolbar->next(nullptr);
    toolbar->previous(nullptr);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"add", "done", "next", "previous"}));

    toolbar->enableAddMode(true);
    EXPECT_EQ(str(toolbar->addPersonButton->title()), "Cancel");
    EXPECT_EQ(str(toolbar->infoText->stringValue()), "Drag and size the box over the face, then name it");
    toolbar->enableAddMode(true);
    EXPECT_TRUE(toolbar->addModeActive());
    toolbar->enableAddMode(false);
    EXPECT_EQ(str(toolbar->addPersonButton->title()), "Add Missing Face");
    EXPECT_EQ(str(toolbar->infoText->stringValue()), "Click a face to name it, or add a face that was missed");

    toolbar->enableNextAndPrev(false);
    EXPECT_FALSE(toolbar->previousButton->isEnabled());
    EXPECT_FALSE(toolbar->nextButton->isEnabled());
    toolbar->enableAddButton(false);
    EXPECT_FALSE(toolbar->addPersonButton->isEnabled());

    // Without a delegate a button does nothing.
    toolbar->setDelegate(nullptr);
    toolbar->done(nullptr);
    EXPECT_EQ(recorder.calls.size(), 4u);
}
