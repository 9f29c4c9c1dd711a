// The library window's full-screen button while a print project is shown:
// a card or a book gives it nothing to edit full screen, so the button is
// off and a click on it leaves the project's editor up in the window.
#include "TwentyPhotoWindow.h"

#include "Edit/Views/EditMgr.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSPopUpButton.h"
#include "platform/AppKit/NSWindow.h"

#include <string>

using namespace app_test;

namespace {

class PrintProjectFullScreenTest : public TwentyPhotoWindowTest {
protected:
    // A click in the middle of the window's full-screen button, which is off.
    void clickFullScreenButton()
    {
        NSButton *button = controller()->fullScreenButton();
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->isEnabled());
        const NSRect r = button->convertRectToView(button->bounds(), nullptr);
        mScreen->click(button->window()->convertBaseToScreen(NSMakePoint(NSMidX(r), NSMidY(r))), 0);
        KRVirtualScreen::drain();
    }
    // The project's editor still up in the library window, nothing full screen.
    void expectEditorInTheWindow(KRBookController *editor, Album *project)
    {
        ArchiveController *c = controller();
        EXPECT_FALSE(c->isInEditMode());
        EXPECT_FALSE(c->inFullScreen());
        EXPECT_EQ(c->currentDisplay(), static_cast<KRViewController *>(editor));
        EXPECT_EQ(c->currentAlbum(), project);
        EXPECT_TRUE(mDocument->window()->isKeyWindow());
    }
};

TEST_F(PrintProjectFullScreenTest, TheFullScreenButtonOverACardOrABookLeavesTheEditorInTheWindow)
{
    expectInChildProcess([&] {
        ASSERT_NO_FATAL_FAILURE(makeTwentyPhotoWindowLibrary("FullScreen"));
        const ToolRun made = projectTool(mHome, {"new-project", mRoot, "Twenty", "PictureBook-Softcover"});
        ASSERT_EQ(made.status, 0) << made.output;
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openOnTwenty());
        ArchiveController *c = controller();
        // The card is made in the window through its theme sheet, its photos selected.
        KRBookController *editor = nullptr;
        BookAlbum *card = nullptr;
        ASSERT_NO_FATAL_FAILURE(makeGreetingCardOfTwenty(&editor, &card));
        ASSERT_EQ(c->currentDisplay(), static_cast<KRViewController *>(editor));
        {
            SCOPED_TRACE("the card just made");
            ASSERT_NO_FATAL_FAILURE(clickFullScreenButton());
            expectEditorInTheWindow(editor, card);
        }
        for (const char *name : {"Twenty Card", "Twenty Book"}) {
            SCOPED_TRACE(std::string(name) + " chosen in the source list");
            Album *project = mAlbums->findWithSameCapitalization(NSSTR(name));
            ASSERT_NE(project, nullptr);
            ASSERT_NO_FATAL_FAILURE(chooseAlbum(mTwenty));
            ASSERT_NO_FATAL_FAILURE(chooseAlbum(project));
            ASSERT_EQ(c->currentDisplay(), static_cast<KRViewController *>(editor));
            ASSERT_NO_FATAL_FAILURE(clickFullScreenButton());
            expectEditorInTheWindow(editor, project);
        }
    });
}

}  // namespace
