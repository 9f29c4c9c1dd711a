// The library window as its window's delegate, through the program's
// installation on a virtual screen: moved or resized, the window keeps its
// frame in the user defaults under "ArchiveWindowFrame"; the source list's
// next key view is the main view of the mode shown, photo browser or
// events, so that Tab there leads to the mode's grid; the window state an
// undo step keeps chooses the saved events again.
#include "LibraryWindowInstall.h"

#include "Album/AlbumMgr.h"
#include "Archive/window/ArchiveController.h"
#include "Browser/KREventView.h"
#include "Browser/events/KREventViewController.h"
#include "Browser/views/PhotoDisplay.h"

#include "platform/AppKit/NSEvent.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <cstdio>
#include <string>

using namespace app_test;

namespace {

class WindowDelegateInstallTest : public LibraryWindowInstallTest {
protected:
    // Tab on the keyboard.
    void tab()
    {
        mScreen->key("\t", KRKeyCodeTab, 0);
        KRVirtualScreen::drain();
    }
};

TEST_F(WindowDelegateInstallTest, MovedOrResizedTheWindowKeepsItsFrameUnderItsAutosaveName)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Frame Library", 3));
        NSWindow *window = controller()->documentWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(std::string(window->frameAutosaveName() ? window->frameAutosaveName()->UTF8String() : ""),
                  "ArchiveWindowFrame");
        auto defaults = NSUserDefaults::standardUserDefaults();
        const NSStringConstant key{"NSWindow Frame ArchiveWindowFrame"};
        auto saved = [&] {
            Ref<NSString> text = defaults->stringForKey(key);
            return std::string(text ? text->UTF8String() : "");
        };
        auto begins = [](const std::string &text, NSRect r) {
            char expected[128];
            std::snprintf(expected, sizeof expected, "%ld %ld %ld %ld ", long(r.origin.x), long(r.origin.y),
                          long(r.size.width), long(r.size.height));
            return text.rfind(expected, 0) == 0;
        };
        const NSRect start = window->frame();
        window->setFrameOrigin(NSMakePoint(start.origin.x + 37, start.origin.y - 21));
        EXPECT_TRUE(begins(saved(), NSMakeRect(start.origin.x + 37, start.origin.y - 21, start.size.width, start.size.height)))
            << saved();
        const NSRect moved = window->frame();
        window->setFrame(NSMakeRect(moved.origin.x, moved.origin.y, moved.size.width + 50, moved.size.height + 30), true);
        EXPECT_TRUE(begins(saved(), window->frame())) << saved();
    });
}

TEST_F(WindowDelegateInstallTest, TabInTheSourceListLeadsToTheGridOfTheModeShown)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Tab Library", 12));
        ArchiveController *c = controller();
        NSWindow *window = c->documentWindow();
        c->switchToOrganizeView();
        auto *mgr = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        ASSERT_NO_FATAL_FAILURE(chooseAlbum(mgr->archiveAlbum()));
        ASSERT_EQ(c->currentDisplay(), static_cast<KRViewController *>(c->photoDisplay()));
        EXPECT_EQ(c->albumView()->nextKeyView(), c->photoDisplay()->mainView());
        window->makeFirstResponder(c->albumView());
        ASSERT_EQ(window->firstResponder(), static_cast<NSResponder *>(c->albumView()));
        tab();
        EXPECT_EQ(window->firstResponder(), static_cast<NSResponder *>(c->photoDisplay()->mainView()))
            << "the photo browser's grid";

        c->switchToEventView();
        KRViewController *events = c->eventViewController();
        ASSERT_EQ(c->currentDisplay(), events);
        EXPECT_EQ(c->albumView()->nextKeyView(), events->mainView());
        window->makeFirstResponder(c->albumView());
        tab();
        EXPECT_EQ(window->firstResponder(), static_cast<NSResponder *>(events->mainView())) << "the events grid";
    });
}

// The window state an undo step keeps brings back the events chosen in the
// events mode: another event chosen meanwhile, the saved one is chosen again.
TEST_F(WindowDelegateInstallTest, TheSavedWindowStateChoosesTheSavedEventsAgain)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("State Library", 12));
        ArchiveController *c = controller();
        c->switchToOrganizeView();
        c->switchToEventView();
        KREventViewController *events = c->eventViewController();
        ASSERT_EQ(c->currentDisplay(), static_cast<KRViewController *>(events));
        KREventView *grid = events->eventView();
        ASSERT_NE(grid, nullptr);
        ASSERT_GE(grid->cellCount(), 2);
        auto clickTile = [&](int index) {
            const NSRect p = grid->convertRectToView(grid->photoRectFromCellRect(grid->cellRectForIndex(index)), nullptr);
            mScreen->click(grid->window()->convertBaseToScreen(NSMakePoint(NSMidX(p), NSMidY(p))), 0);
            KRVirtualScreen::drain();
        };
        clickTile(0);
        ASSERT_EQ(grid->selection().size(), 1u);
        const auto saved = grid->selection();
        Ref<NSDictionary> state = c->stateDictionary();
        clickTile(1);
        ASSERT_NE(grid->selection(), saved);
        c->resetState(state);
        KRVirtualScreen::drain();
        EXPECT_EQ(grid->selection(), saved);
    });
}

}  // namespace
