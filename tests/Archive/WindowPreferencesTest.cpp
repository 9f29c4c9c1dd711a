// The library window's preferences: the rotate button's direction and the
// albums' show-user-hidden and hide-imported switches follow the user
// defaults whenever they change; the remote slideshow members answer that
// nothing plays remotely.
#include "tests/Archive/ArchiveWindowFixture.h"

#include "Album/AlbumContents.h"
#include "platform/AppKit/NSButton.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSImage.h"

#include <gtest/gtest.h>

namespace {

using namespace archive_test;

Ref<NSImage> art(const char *name) { return NSImage::imageNamed(NSString::stringWithUTF8String(name)); }

class WindowPreferencesTest : public ArchiveWindowTest {
protected:
    void TearDown() override
    {
        Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
        for (const char *key : {"RotateClockwise", "ShowUserHidden", "HideImportedPhotos"})
            defaults->removeObjectForKey(NSSTR(key));
        AlbumSetShowUserHidden(false);
        AlbumSetHideImportedPhotos(false);
        ArchiveWindowTest::TearDown();
    }
};

TEST_F(WindowPreferencesTest, ChangedDefaultsTurnTheRotateButtonAndTheAlbumsSwitches)
{
    NSButton *rotate = c->rotateImageButton();
    ASSERT_NE(rotate, nullptr);
    const struct {
        bool clockwise, showHidden, hideImported;
        const char *image, *pressed;
    } cases[] = {
        {true, false, true, "button_rotateCW-N", "button_rotateCW-P"},
        {false, true, false, "button_rotateCCW-N", "button_rotateCCW-P"},
        {true, true, true, "button_rotateCW-N", "button_rotateCW-P"},
        {false, false, false, "button_rotateCCW-N", "button_rotateCCW-P"},
    };
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << k.clockwise << k.showHidden << k.hideImported);
        defaults->setBool(k.clockwise, "RotateClockwise"_ns);
        defaults->setBool(k.showHidden, "ShowUserHidden"_ns);
        defaults->setBool(k.hideImported, "HideImportedPhotos"_ns);
        NSNotificationCenter::defaultCenter()->postNotificationName("UserDefaultsChanged"_ns, nullptr);
        EXPECT_EQ(rotate->image(), art(k.image));
        EXPECT_EQ(rotate->alternateImage(), art(k.pressed));
        EXPECT_EQ(AlbumShowsUserHidden(), k.showHidden);
        EXPECT_EQ(AlbumHidesImportedPhotos(), k.hideImported);
    }
}

TEST_F(WindowPreferencesTest, ActivationReadsThePreferences)
{
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    defaults->setBool(true, "RotateClockwise"_ns);
    defaults->setBool(true, "HideImportedPhotos"_ns);
    AlbumSetHideImportedPhotos(false);
    c->deactivate();
    c->activate();
    EXPECT_EQ(c->rotateImageButton()->image(), art("button_rotateCW-N"));
    EXPECT_TRUE(AlbumHidesImportedPhotos());
}

TEST_F(WindowPreferencesTest, NothingPlaysRemotely)
{
    EXPECT_FALSE(c->drawRemoteSlideshowInPixelBuffer(nullptr));
    EXPECT_EQ(c->currentSlideshowSong(), nullptr);
    EXPECT_EQ(c->displayView(), c->currentDisplay());
    // The shared library's notices reach the window and change nothing.
    const std::string before = currentName();
    for (const char *name : {"DPAPItemDataUpdateWillBeginNotification", "DPAPItemDataUpdateDidEndNotification"})
        NSNotificationCenter::defaultCenter()->postNotificationName(NSSTR(name), nullptr);
    EXPECT_EQ(currentName(), before);
}

}  // namespace

namespace {

using namespace archive_test;

using WindowHiddenElementsTest = ArchiveWindowTest;

TEST_F(WindowHiddenElementsTest, HidingMovesAViewDownOnceAndShowingMovesItBack)
{
    auto view = makeRef<NSView>(NSMakeRect(10, 200, 50, 20));
    layout.window->contentView()->addSubview(view.get());
    // Each step and the frame's y origin after it, by hand.
    const struct {
        bool hide;
        CGFloat y;
        bool hidden;
    } steps[] = {{true, 100, true}, {true, 100, true}, {false, 200, false}, {false, 200, false}, {true, 100, true}};
    for (const auto &s : steps) {
        if (s.hide)
            c->_hideElement(view.get());
        else
            c->_showElement(view.get());
        EXPECT_EQ(view->frame().origin.y, s.y);
        EXPECT_EQ(view->frame().origin.x, 10);
        EXPECT_EQ(view->frame().size.height, 20);
        EXPECT_EQ(c->isElementHidden(view.get()), s.hidden);
    }
    c->_hideElement(nullptr);
    c->_showElement(nullptr);
}

}  // namespace
