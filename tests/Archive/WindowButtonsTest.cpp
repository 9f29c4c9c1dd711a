// The library window's bottom-bar buttons and control state: the Option
// key's turn of the rotate and new-album buttons, their art by state, the
// full-screen button by album, and whether edit mode and print projects may
// be entered.
#include "tests/Archive/ArchiveWindowFixture.h"

#include "Utils/KRCurrentEvent.h"
#include "Utils/StringUtil.h"
#include "platform/AppKit/NSButton.h"
#include "platform/Graphics/NSImage.h"

#include <gtest/gtest.h>

namespace {

using namespace archive_test;

uint32_t gModifiers = 0;
KRCurrentEventInfo currentEvent() { return {true, gModifiers, 0}; }
constexpr uint32_t kOption = 0x80000;

Ref<NSImage> art(const char *name) { return NSImage::imageNamed(NSString::stringWithUTF8String(name)); }

class WindowButtonsTest : public ArchiveWindowTest {
protected:
    void SetUp() override
    {
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("RotateClockwise"_ns);
        ArchiveWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        gModifiers = 0;
        KRSetCurrentEventProvider(currentEvent);
        newAlbum = makeRef<NSButton>(NSMakeRect(300, 4, 40, 24));
        layout.window->contentView()->addSubview(newAlbum.get());
        c->setNewAlbumButton(newAlbum.get());
    }
    void TearDown() override
    {
        KRSetCurrentEventProvider(nullptr);
        ArchiveWindowTest::TearDown();
    }
    void option(bool down)
    {
        gModifiers = down ? kOption : 0;
        c->_modifiersChanged(nullptr);
    }
    Album *albumNamed(const char *name)
    {
        const NSInteger row = rowNamed(name);
        return row < 0 ? nullptr : kr_cast<Album>(c->outlineView()->itemAtRow(row).get());
    }
    Ref<NSButton> newAlbum;
};

TEST_F(WindowButtonsTest, TheArtOfEveryButtonStateIsDrawn)
{
    for (const char *name : {"button_addalbum-N", "button_addalbum-P", "button_addalbum-D", "button_addsmart-N",
                             "button_addsmart-P", "button_addsmart-D", "button_rotateCW-N", "button_rotateCW-P",
                             "button_rotateCW-D", "button_rotateCCW-N", "button_rotateCCW-P", "button_rotateCCW-D",
                             "Button_EnterFS-N", "Button_EnterFS-P", "Button_EnterFS-D"})
        EXPECT_TRUE(art(name)) << name;
}

// Option swaps the rotate direction and makes the new-album button the
// new-smart-album one; the same state again changes nothing; letting go
// turns both back. With "RotateClockwise" the directions are the other way.
TEST_F(WindowButtonsTest, OptionTurnsTheRotateAndNewAlbumButtonsAndLettingGoTurnsThemBack)
{
    NSButton *rotate = c->rotateImageButton();
    ASSERT_NE(rotate, nullptr);
    EXPECT_EQ(rotate->image(), art("button_rotateCCW-N")) << "counter-clockwise by default";
    const struct {
        bool clockwise, option;
        const char *rotateImage, *rotatePressed, *albumImage, *tooltip;
    } cases[] = {
        {false, true, "button_rotateCW-N", "button_rotateCW-P", "button_addsmart-N", "AddSmartAlbumToolTip"},
        {false, false, "button_rotateCCW-N", "button_rotateCCW-P", "button_addalbum-N", "AddAlbumToolTip"},
        {true, true, "button_rotateCCW-N", "button_rotateCCW-P", "button_addsmart-N", "AddSmartAlbumToolTip"},
        {true, false, "button_rotateCW-N", "button_rotateCW-P", "button_addalbum-N", "AddAlbumToolTip"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << "clockwise " << k.clockwise << ", option " << k.option);
        NSUserDefaults::standardUserDefaults()->setBool(k.clockwise, "RotateClockwise"_ns);
        option(k.option);
        EXPECT_EQ(c->optionKeyWasDown(), k.option);
        EXPECT_EQ(rotate->image(), art(k.rotateImage));
        EXPECT_EQ(rotate->alternateImage(), art(k.rotatePressed));
        EXPECT_EQ(newAlbum->image(), art(k.albumImage));
        EXPECT_TRUE(newAlbum->toolTip()->isEqualToString(StringUtil::localizedString(NSSTR(k.tooltip))));
    }
    rotate->setImage(nullptr);
    option(false);  // no change of the key: nothing is touched
    EXPECT_EQ(rotate->image(), nullptr);
}

TEST_F(WindowButtonsTest, DisabledButtonsShowTheirDisabledArt)
{
    newAlbum->setEnabled(false);
    c->_configureNewAlbumButton();
    EXPECT_EQ(newAlbum->image(), art("button_addalbum-D"));
    option(true);
    EXPECT_EQ(newAlbum->image(), art("button_addsmart-D"));
    NSButton *fullScreen = c->fullScreenButton();
    ASSERT_NE(fullScreen, nullptr);
    fullScreen->setEnabled(false);
    c->_configureFullScreenButton();
    EXPECT_EQ(fullScreen->image(), art("Button_EnterFS-D"));
    fullScreen->setEnabled(true);
    c->_configureFullScreenButton();
    EXPECT_EQ(fullScreen->image(), art("Button_EnterFS-N"));
    EXPECT_EQ(fullScreen->alternateImage(), art("Button_EnterFS-P"));
}

// The library with photos: edit mode and print projects may be entered, the
// rotate button follows the editable flag, full screen is offered; an empty
// album offers neither mode and no rotation; the trash no full screen.
TEST_F(WindowButtonsTest, TheControlsFollowTheAlbumAndWhatMayBeEditedThere)
{
    struct Case {
        const char *what;
        Album *album;
        bool active;
        bool edit, book, rotate, fullScreen;
    } cases[] = {
        {"library", mgr->archiveAlbum(), true, true, true, true, true},
        {"library, inactive", mgr->archiveAlbum(), false, true, false, false, true},
        {"empty album", albumNamed("Beach"), true, false, false, false, true},
        {"trash", mgr->trashAlbum(), true, false, false, false, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_NE(k.album, nullptr);
        doc->setCurrentAlbum(k.album);
        c->configureControlsToActive(k.active);
        EXPECT_EQ(c->enableEditMode(), k.edit);
        EXPECT_EQ(c->enableBookMode(), k.book);
        EXPECT_EQ(c->rotateImageButton()->isEnabled(), k.rotate);
        EXPECT_EQ(c->fullScreenButton()->isEnabled(), k.fullScreen);
        EXPECT_EQ(c->fullScreenButton()->image(), art(k.fullScreen ? "Button_EnterFS-N" : "Button_EnterFS-D"));
    }
}

// The new-smart-album button is on while the shown album's photos may be changed.
TEST_F(WindowButtonsTest, TheNewSmartAlbumButtonFollowsTheEditableFlag)
{
    auto smart = makeRef<NSButton>(NSMakeRect(350, 4, 40, 24));
    layout.window->contentView()->addSubview(smart.get());
    c->setNewSmartAlbumButton(smart.get());
    const struct {
        const char *what;
        Album *album;
        bool active, enabled;
    } cases[] = {
        {"library", mgr->archiveAlbum(), true, true},
        {"library, inactive", mgr->archiveAlbum(), false, false},
        {"empty album", albumNamed("Beach"), true, false},
        {"trash", mgr->trashAlbum(), true, false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        doc->setCurrentAlbum(k.album);
        c->configureControlsToActive(k.active);
        EXPECT_EQ(smart->isEnabled(), k.enabled);
    }
}

}  // namespace

namespace {

using namespace archive_test;

// The chosen albums: none a shared library's here; a slideshow and a print
// project among them are told apart, each only where asked.
TEST_F(WindowButtonsTest, TheChosenAlbumsTellTheirSlideshowsAndPrintProjects)
{
    Album *beach = albumNamed("Beach"), *garden = albumNamed("Garden");
    ASSERT_TRUE(beach && garden);
    auto choose = [&](std::initializer_list<const char *> names) {
        auto rows = NSMutableIndexSet::indexSet();
        for (const char *name : names)
            rows->addIndex(NSUInteger(rowNamed(name)));
        c->outlineView()->selectRowIndexes(rows.get(), false);
    };
    const struct {
        uint64_t beachGroup, gardenGroup;
        bool slideshows, books;
    } cases[] = {
        {kUserCreatedGroup, kUserCreatedGroup, false, false},
        {kSlideshowGroup, kUserCreatedGroup, true, false},
        {kUserCreatedGroup, kBookGroup, false, true},
        {kSlideshowGroup, kBookGroup, true, true},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << k.beachGroup << " " << k.gardenGroup);
        beach->setGroup(k.beachGroup);
        garden->setGroup(k.gardenGroup);
        choose({"Beach", "Garden"});
        bool slideshows = !k.slideshows, books = !k.books;
        c->selectedAlbumsHasSlideshows(&slideshows, &books);
        EXPECT_EQ(slideshows, k.slideshows);
        EXPECT_EQ(books, k.books);
        c->selectedAlbumsHasSlideshows(nullptr, &books);  // only the books asked
        EXPECT_EQ(books, k.books);
        EXPECT_FALSE(c->isDPAPAlbumSelection());
    }
    choose({"Garden"});
    bool slideshows = true;
    c->selectedAlbumsHasSlideshows(&slideshows, nullptr);
    EXPECT_FALSE(slideshows) << "Garden alone is the print project";
}

}  // namespace
