// The library window's new-object sheet over the sample library with
// "Garden" shown: the kinds it offers, the name that follows the chosen kind
// until the user types one (pressed with injected clicks and keys), and what
// OK and Cancel leave in the library, read back by an outside reader.
#include "tests/Archive/ArchiveWindowFixture.h"
#include "tests/Album/AlbumTestSupport.h"

#include "Album/AlbumKinds.h"
#include "Album/AlbumMgr.h"
#include "Album/Views/SmartAlbumInfo.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSPopUpButton.h"
#include "platform/AppKit/NSTextField.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace archive_test;

class NewObjectSheetTest : public ArchiveWindowTest {
protected:
    void SetUp() override
    {
        ArchiveWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        clickRow(c->outlineView(), rowNamed("Garden"));
        ASSERT_EQ(currentName(), "Garden");
    }
    void TearDown() override
    {
        if (NSWindow *sheet = layout.window ? layout.window->attachedSheet() : nullptr) {
            if (sheet == c->newAlbumPanel())
                c->HitNewObjectPanelCancel(nullptr);
            else if (c && sheet == c->smartAlbumInfo()->window())
                c->smartAlbumInfo()->cancel(nullptr);
            else
                SmartAlbumInfo::sharedEditor()->cancel(nullptr);
        }
        KRVirtualScreen::drain();
        ArchiveWindowTest::TearDown();
    }
    void open()
    {
        c->AskUserForNewObject(false);
        KRVirtualScreen::drain();
        ASSERT_EQ(layout.window->attachedSheet(), c->newAlbumPanel());
    }
    void click(NSView *view)
    {
        mScreen->click(KRVirtualScreen::screenCenterOfView(view));
        KRVirtualScreen::drain();
    }
    void typeName(const std::string &text)
    {
        click(c->newAlbumName());
        mScreen->key("a", 0, NSCommandKeyMask);
        mScreen->type(text);
        KRVirtualScreen::drain();
    }
    // A kind chosen in the pop-up with the arrow keys and Return.
    void pick(NSInteger tag)
    {
        NSPopUpButton *popUp = c->newObjectPopup();
        const NSInteger target = popUp->indexOfItemWithTag(tag);
        ASSERT_GE(target, 0) << tag;
        // The arrow keys pass over disabled items.
        const NSInteger from = popUp->indexOfSelectedItem();
        NSInteger steps = 0;
        for (NSInteger i = std::min(from, target) + 1; i <= std::max(from, target); ++i)
            steps += popUp->itemAtIndex(i)->isEnabled() ? 1 : 0;
        if (target < from)
            steps = -steps;
        mScreen->click(KRVirtualScreen::screenCenterOfView(popUp));  // the menu tracks the keys that follow
        for (; steps > 0; --steps)
            mScreen->key("\xEF\x9C\x81");
        for (; steps < 0; ++steps)
            mScreen->key("\xEF\x9C\x80");
        mScreen->key("\r");
        KRVirtualScreen::drain();
        ASSERT_EQ(popUp->selectedItem()->tag(), tag);
    }
    std::string field() const { return c->newAlbumName()->stringValue()->UTF8String(); }
    std::vector<std::string> stored(const std::string &sql) { return albumQuery(root.file("KestroMain.db"), sql); }
    std::string storedAlbumCount() { return stored("SELECT count(*) FROM SqAlbum").at(0); }
};

TEST_F(NewObjectSheetTest, EachKindSuggestsItsNameFromTheShownAlbum)
{
    // The string table's formats applied by hand to "Garden".
    const struct {
        NSInteger kind;
        const char *expected;  // nullptr: no name
    } cases[] = {
        {1, "untitled album"}, {2, "untitled album"},  {3, "Garden Book"}, {4, "Garden Slideshow"},
        {5, "Garden Calendar"}, {6, "Garden Card"},    {0, nullptr},       {7, nullptr},
    };
    for (const auto &k : cases) {
        Ref<NSString> name = c->GetSuggestedObjectName(k.kind);
        const std::string got = name ? std::string(name->UTF8String()) : "(nil)";
        EXPECT_EQ(got, k.expected ? k.expected : "(nil)") << k.kind;
    }
}

TEST_F(NewObjectSheetTest, OpeningChoosesTheAlbumKindAndEnablesWhatTheCommandsAllow)
{
    open();
    ASSERT_NE(ArchiveController::pendingNewObjectContext(), nullptr);
    EXPECT_EQ(ArchiveController::pendingNewObjectContext()->objectType, 1u);
    EXPECT_EQ(c->newObjectPopup()->selectedItem()->tag(), 1);
    EXPECT_EQ(field(), "untitled album");
    // No print project mode is installed: the print products are off, the
    // slideshow is on.
    const struct {
        NSInteger tag;
        const char *title;
        bool enabled;
    } cases[] = {{1, "Album", true},    {2, "Smart Album", true}, {3, "Book", false},
                 {4, "Slideshow", true}, {5, "Calendar", false},   {6, "Card", false}};
    for (const auto &k : cases) {
        NSMenuItem *item = c->newObjectPopup()->itemAtIndex(c->newObjectPopup()->indexOfItemWithTag(k.tag));
        ASSERT_TRUE(item) << k.tag;
        EXPECT_EQ(item->title()->UTF8String(), std::string(k.title)) << k.tag;
        EXPECT_EQ(item->isEnabled(), k.enabled) << k.tag;
    }
    // A second request while it is open opens nothing more.
    ArchiveController::CreateNewObjectData *first = ArchiveController::pendingNewObjectContext();
    c->AskUserForNewObject(true);
    EXPECT_EQ(ArchiveController::pendingNewObjectContext(), first);
    EXPECT_EQ(first->fromSelection, 0u);
}

TEST_F(NewObjectSheetTest, TheSuggestionFollowsTheKindUntilANameIsTyped)
{
    open();
    pick(4);
    EXPECT_EQ(field(), "Garden Slideshow");
    pick(2);
    EXPECT_EQ(field(), "untitled album");
    typeName("Picnic");
    pick(4);
    EXPECT_EQ(field(), "Picnic");
    EXPECT_EQ(ArchiveController::pendingNewObjectContext()->objectType, 4u);
    pick(1);
    EXPECT_EQ(field(), "Picnic");
}

TEST_F(NewObjectSheetTest, OKMakesTheTypedAlbumInTheLibraryAndFreesTheContext)
{
    open();
    typeName("Picnic");
    click(c->newAlbumOKButton());
    EXPECT_EQ(layout.window->attachedSheet(), nullptr);
    EXPECT_EQ(ArchiveController::pendingNewObjectContext(), nullptr);
    EXPECT_EQ(stored("SELECT className FROM SqAlbum WHERE name = 'Picnic'"), std::vector<std::string>{"Album"});
    EXPECT_EQ(currentName(), "Picnic");
}

TEST_F(NewObjectSheetTest, OKOnTheSlideshowKindMakesASlideshowUnderItsSuggestion)
{
    open();
    pick(4);
    click(c->newAlbumOKButton());
    EXPECT_EQ(stored("SELECT count(*) FROM SqAlbum WHERE name = 'Garden Slideshow'"),
              std::vector<std::string>{"1"});
    EXPECT_EQ(currentName(), "Garden Slideshow");
    EXPECT_TRUE(dynamic_cast<SlideshowAlbum *>(doc->currentAlbum()));
}

TEST_F(NewObjectSheetTest, OKOnTheSmartAlbumKindOpensTheEditorWithTheName)
{
    open();
    pick(2);
    typeName("Clever");
    const std::string before = storedAlbumCount();
    click(c->newAlbumOKButton());
    KRVirtualScreen::drain();
    SmartAlbumInfo *editor = c->smartAlbumInfo();
    ASSERT_EQ(layout.window->attachedSheet(), editor->window());
    EXPECT_EQ(editor->nameText()->UTF8String(), std::string("Clever"));
    EXPECT_EQ(editor->album(), nullptr);
    EXPECT_EQ(storedAlbumCount(), before);
}

TEST_F(NewObjectSheetTest, CancelMakesNothingAndFreesTheContext)
{
    const std::string before = storedAlbumCount();
    open();
    typeName("Never");
    NSButton *cancel = buttonTitled("Cancel");
    ASSERT_TRUE(cancel);
    click(cancel);
    EXPECT_EQ(layout.window->attachedSheet(), nullptr);
    EXPECT_EQ(ArchiveController::pendingNewObjectContext(), nullptr);
    EXPECT_EQ(storedAlbumCount(), before);
    EXPECT_EQ(stored("SELECT count(*) FROM SqAlbum WHERE name = 'Never'"), std::vector<std::string>{"0"});
    EXPECT_EQ(currentName(), "Garden");
    // A completion without a context does nothing.
    c->NewObjectPanelCompleted(c->newAlbumPanel(), 1, nullptr);
    EXPECT_EQ(storedAlbumCount(), before);
}

}  // namespace
