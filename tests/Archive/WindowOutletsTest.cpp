// The library window's outlets and state that no command of the window
// uses: the controls the layout makes out of sight, the state the controller
// starts with, the outlets the program may give it, and the smart-album
// editor each window makes on first use and keeps.
#include "tests/Archive/ArchiveWindowFixture.h"

#include "Album/Views/SmartAlbumInfo.h"
#include "platform/AppKit/NSMatrix.h"

#include <gtest/gtest.h>

namespace {

using namespace archive_test;

class WindowOutletsTest : public ArchiveWindowTest {
protected:
    void TearDown() override
    {
        if (c)
            c->closeAlbumSheets();
        KRVirtualScreen::drain();
        ArchiveWindowTest::TearDown();
    }
};

TEST_F(WindowOutletsTest, TheModeAndInformationButtonsAndTheButtonMatrixAreMadeInTheBottomBarOutOfSight)
{
    const struct {
        const char *outlet;
        NSView *view;
    } cases[] = {
        {"mShowEventsButton", c->showEventsButton()},     {"mShowDetailButton", c->showDetailButton()},
        {"mShowAllPhotosButton", c->showAllPhotosButton()}, {"mInfoButton", c->infoButton()},
        {"mActionButtonMatrix", c->actionButtonMatrix()},
    };
    const std::vector<NSButton *> shown = visibleViews<NSButton>();
    for (const auto &k : cases) {
        SCOPED_TRACE(k.outlet);
        ASSERT_NE(k.view, nullptr);
        EXPECT_EQ(k.view->superview(), layout.window->contentView());
        EXPECT_TRUE(k.view->isHidden());
        EXPECT_EQ(std::count(shown.begin(), shown.end(), k.view), 0);
    }
    const std::set<NSView *> distinct = {c->showEventsButton(), c->showDetailButton(), c->showAllPhotosButton(),
                                         c->infoButton()};
    EXPECT_EQ(distinct.size(), 4u) << "four buttons, one an outlet";
    NSMatrix *matrix = c->actionButtonMatrix();
    EXPECT_TRUE(kr_cast<NSButtonCell>(matrix->prototype())) << "a matrix of buttons";
    EXPECT_EQ(matrix->numberOfRows(), 0);
}

TEST_F(WindowOutletsTest, TheRepublishDialogHoldsItsMatrixOfChoicesAndIsNeverShown)
{
    NSPanel *dialog = c->republishDialog();
    NSMatrix *choices = c->republishMatrix();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(choices, nullptr);
    EXPECT_EQ(choices->window(), static_cast<NSWindow *>(dialog));
    EXPECT_EQ(choices->mode(), NSRadioModeMatrix);
    auto *choice = kr_cast<NSButtonCell>(choices->prototype());
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->buttonType(), NSRadioButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(layout.window->attachedSheet(), nullptr);
}

// The window's state as it is made and activated: the edit button's state
// is 0, the interface flags are clear, no display object, recognizer,
// export host or program outlet is there yet.
TEST_F(WindowOutletsTest, TheWindowStartsWithTheEditButtonStateZeroAndNothingGiven)
{
    Ref<ArchiveController> made = makeRef<ArchiveController>(doc.get());
    for (ArchiveController *controller : {c, made.get()}) {
        SCOPED_TRACE(controller == c ? "the activated window" : "a new controller");
        EXPECT_EQ(controller->editButtonState(), 0);
        EXPECT_FALSE(controller->rebuildMatrix());
        EXPECT_FALSE(controller->showKeywordsWhenAllowed());
        EXPECT_FALSE(controller->showInfoInspectorWhenAllowed());
        EXPECT_EQ(controller->previousContrastValue(), 0.0f);
        EXPECT_TRUE(NSEqualRects(controller->infoRectLast(), NSZeroRect));
        ASSERT_NE(controller->bookDisplayObjects(), nullptr);
        EXPECT_EQ(controller->bookDisplayObjects()->count(), 0u);
        EXPECT_EQ(controller->spokenCommandRecognizer(), nullptr);
        EXPECT_EQ(controller->exportManager(), nullptr);
        EXPECT_EQ(controller->locationInspector(), nullptr);
        EXPECT_EQ(controller->slideshowPlayer(), nullptr);
    }
}

TEST_F(WindowOutletsTest, ThePlacesInspectorAndTheSlideshowPlayerAreTheOnesTheProgramGives)
{
    auto inspector = makeRef<NSObject>(), player = makeRef<NSObject>();
    c->setLocationInspector(inspector.get());
    c->setSlideshowPlayer(player.get());
    EXPECT_EQ(c->locationInspector(), inspector.get());
    EXPECT_EQ(c->slideshowPlayer(), player.get());
    c->setLocationInspector(nullptr);
    c->setSlideshowPlayer(nullptr);
    EXPECT_EQ(c->locationInspector(), nullptr);
    EXPECT_EQ(c->slideshowPlayer(), nullptr);
}

// Each window makes its own editor the first time it needs one and opens
// that same editor for every smart-album command after.
TEST_F(WindowOutletsTest, EachWindowMakesItsSmartAlbumEditorOnFirstUseAndKeepsIt)
{
    SmartAlbumInfo *editor = c->smartAlbumInfo();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(c->smartAlbumInfo(), editor);
    EXPECT_NE(editor, SmartAlbumInfo::sharedEditor());
    Ref<ArchiveController> other = makeRef<ArchiveController>(doc.get());
    EXPECT_NE(other->smartAlbumInfo(), editor) << "another window has an editor of its own";

    const struct {
        const char *command;
        std::function<void()> open;
    } cases[] = {
        {"addSmartAlbum:", [this] { c->performSelector(SEL("addSmartAlbum:"), id()); }},
        {"new object of kind 2", [this] { c->createNewObject(2, "Clever"_ns, false); }},
        {"addSmartAlbum: again", [this] { c->addSmartAlbum(nullptr); }},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.command);
        k.open();
        KRVirtualScreen::drain();
        EXPECT_EQ(c->smartAlbumInfo(), editor);
        ASSERT_NE(editor->window(), nullptr);
        EXPECT_EQ(layout.window->attachedSheet(), editor->window());
        c->closeAlbumSheets();  // the window's own editor is cancelled
        KRVirtualScreen::drain();
        EXPECT_EQ(layout.window->attachedSheet(), nullptr);
    }
}

}  // namespace
