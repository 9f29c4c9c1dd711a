// The stack commands of the library window as the photo browser shows their
// outcome, through the program's installation on a virtual screen, over an
// upgraded library of 12 photos in two events of 6 (photos 1-6 and 7-12),
// the library album sorted by date: after each command the photo cells the
// grid lays out, in grid order, are the ones the stacks and their open
// states leave shown (a closed stack shows its key photo alone), at once,
// without the album being chosen again; and after the library is closed and
// opened again its stacks show as they were left.
#include "LibraryWindowInstall.h"
#include "ScreenPixels.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "Archive/window/ArchiveController.h"
#include "Browser/grid/PhotoViewer.h"
#include "Browser/views/PhotoDisplay.h"
#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "model/KRStack.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUndoManager.h"

#include <set>
#include <string>
#include <vector>

using namespace app_test;

namespace {

using Keys = std::vector<Key>;

Keys range(Key first, Key last)
{
    Keys keys;
    for (Key k = first; k <= last; ++k)
        keys.push_back(k);
    return keys;
}

Keys operator+(Keys a, const Keys &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class StackGridInstallTest : public LibraryWindowInstallTest {
protected:
    AlbumMgr *albums() { return dynamic_cast<AlbumMgr *>(mDocument->albumMgr()); }
    Album *library() { return albums()->archiveAlbum(); }
    PhotoViewer *grid() { return controller()->photoDisplay()->photoViewer(); }
    std::vector<KRPhotoInfo *> photos(const Keys &keys)
    {
        std::vector<KRPhotoInfo *> list;
        for (Key k : keys)
            list.push_back(mDocument->db()->photoForKey(k));
        return list;
    }
    // The library album in the photo browser.
    void showLibrary()
    {
        ArchiveController *c = controller();
        c->switchToOrganizeView();
        ASSERT_NO_FATAL_FAILURE(chooseAlbum(library()));
        ASSERT_EQ(c->currentDisplay(), static_cast<KRViewController *>(c->photoDisplay()));
        ASSERT_EQ(grid()->currentAlbum(), library());
    }
    // The photos of the cells the grid lays out, in grid order.
    Keys shown()
    {
        Keys keys;
        PhotoViewer *g = grid();
        for (uint32_t i = 0; i < g->cellCount(); ++i) {
            const ViewStruct *cell = g->cellAtIndex(i);
            if ((cell->kind & kViewStructPhoto) && cell->photo && cell->frameRect.origin.x >= 0)
                keys.push_back(cell->photo->key());
        }
        return keys;
    }
    // The photos whose cells stand for a closed stack (they show its count).
    Keys closedStackCells()
    {
        Keys keys;
        PhotoViewer *g = grid();
        for (uint32_t i = 0; i < g->cellCount(); ++i) {
            const ViewStruct *cell = g->cellAtIndex(i);
            if ((cell->kind & kViewStructPhoto) && cell->photo && cell->stackKey && cell->stackKeyPhoto &&
                !cell->stackOpen)
                keys.push_back(cell->photo->key());
        }
        return keys;
    }
    Keys members(Key photo)
    {
        Keys keys;
        KRPhotoInfo *p = mDocument->db()->photoForKey(photo);
        KRStack *stack = p ? p->stack() : nullptr;
        for (int32_t i = 0; stack && i < stack->count(); ++i)
            keys.push_back(stack->photoAtIndex(i)->key());
        return keys;
    }
    // The command as its menu item sends it, the given photos selected.
    void command(const char *action, const Keys &selection)
    {
        ArchiveController *c = controller();
        c->setSelection(photos(selection));
        NSWindow *window = c->documentWindow();
        window->makeFirstResponder(grid());
        auto item = makeRef<NSMenuItem>("Command"_ns, SEL(action), ""_ns);
        ASSERT_TRUE(NSApp->sendAction(SEL(action), nullptr, id(item.get()))) << action << " is taken";
        KRVirtualScreen::drain();
    }
    // The stack command; the new stack closes a moment later.
    void stack(const Keys &selection)
    {
        ASSERT_NO_FATAL_FAILURE(command("stackPhotosAction:", selection));
        const Key key = mDocument->db()->photoForKey(selection.front())->stackKey();
        ASSERT_NE(key, 0u);
        ASSERT_TRUE(NSRunLoop::runUntil([&] { return !library()->isStackOpenForKey(key); }, 10)) << "closed";
        KRVirtualScreen::drain();
    }
};

TEST_F(StackGridInstallTest, UnstackingAClosedStackShowsEveryFormerMemberAtOnce)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Unstack Library", 12));
        ASSERT_NO_FATAL_FAILURE(showLibrary());
        ASSERT_EQ(shown(), range(1, 12));
        ASSERT_NO_FATAL_FAILURE(stack({2, 3, 4}));
        EXPECT_EQ(shown(), (Keys{1, 2} + range(5, 12))) << "closed: the key photo alone";
        EXPECT_EQ(closedStackCells(), Keys{2});

        ASSERT_NO_FATAL_FAILURE(command("unstackPhotosAction:", {2}));
        EXPECT_EQ(members(3), Keys{});
        EXPECT_EQ(shown(), range(1, 12)) << "every former member in its own cell";
        EXPECT_EQ(closedStackCells(), Keys{});

        NSUndoManager *undo = controller()->documentUndoManager();
        ASSERT_TRUE(undo && undo->canUndo());
        undo->undo();
        KRVirtualScreen::drain();
        EXPECT_EQ(members(3), (Keys{2, 3, 4})) << "undone";
        EXPECT_EQ(shown(), (Keys{1, 2} + range(5, 12))) << "closed again";
        undo->redo();
        KRVirtualScreen::drain();
        EXPECT_EQ(shown(), range(1, 12)) << "redone";
    });
}

// Open, the key photo, close, remove from the stack, a part of the stack
// stacked anew (which splits it), open and close all: the grid after each.
TEST_F(StackGridInstallTest, EachStackCommandShowsItsCellsAtOnce)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Stack Commands Library", 12));
        ASSERT_NO_FATAL_FAILURE(showLibrary());
        ASSERT_NO_FATAL_FAILURE(stack({2, 3, 4, 5}));
        ASSERT_EQ(shown(), (Keys{1, 2} + range(6, 12)));

        ASSERT_NO_FATAL_FAILURE(command("openStackAction:", {2}));
        EXPECT_EQ(shown(), range(1, 12)) << "open";
        EXPECT_EQ(closedStackCells(), Keys{});

        ASSERT_NO_FATAL_FAILURE(command("setStackKeyPhotoAction:", {4}));
        EXPECT_EQ(members(2), (Keys{4, 2, 3, 5})) << "moved before the first";
        EXPECT_EQ(shown(), range(1, 12)) << "still open, in date order";

        ASSERT_NO_FATAL_FAILURE(command("closeStackAction:", {3}));
        EXPECT_EQ(shown(), (Keys{1, 4} + range(6, 12))) << "closed under its new key photo";
        EXPECT_EQ(closedStackCells(), Keys{4});
        EXPECT_EQ(controller()->selectedPhotos(), photos({4})) << "the closed stack's cell";

        ASSERT_NO_FATAL_FAILURE(command("removePhotosFromStackAction:", {4}));
        EXPECT_EQ(members(2), (Keys{2, 3, 5}));
        EXPECT_EQ(shown(), (Keys{1, 2, 4} + range(6, 12))) << "its own cell; the stack stays closed";
        EXPECT_EQ(closedStackCells(), Keys{2});

        ASSERT_NO_FATAL_FAILURE(command("openStackAction:", {2}));
        ASSERT_NO_FATAL_FAILURE(stack({3, 5}));
        EXPECT_EQ(members(2), Keys{}) << "left with one photo, the old stack let it go";
        EXPECT_EQ(members(3), (Keys{3, 5}));
        EXPECT_EQ(shown(), (Keys{1, 2, 3, 4} + range(6, 12)));
        EXPECT_EQ(closedStackCells(), Keys{3});

        ASSERT_NO_FATAL_FAILURE(stack({8, 9}));
        EXPECT_EQ(shown(), (Keys{1, 2, 3, 4} + range(6, 8) + range(10, 12)));
        ASSERT_NO_FATAL_FAILURE(command("openAllStacksAction:", {}));
        EXPECT_EQ(shown(), range(1, 12)) << "all open";
        ASSERT_NO_FATAL_FAILURE(command("closeAllStacksAction:", {}));
        EXPECT_EQ(shown(), (Keys{1, 2, 3, 4} + range(6, 8) + range(10, 12))) << "all closed";
        EXPECT_EQ(closedStackCells(), (Keys{3, 8}));
    });
}

// A click on a closed stack's photo selects it and leaves the stack closed;
// a click on the toggle button at its top-left corner opens it and selects
// the key photo alone.
TEST_F(StackGridInstallTest, AClickOnAClosedStacksPhotoSelectsItAndItsToggleOpensIt)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Stack Toggle Library", 12));
        ASSERT_NO_FATAL_FAILURE(showLibrary());
        ASSERT_NO_FATAL_FAILURE(stack({2, 3, 4}));
        const Key key = mDocument->db()->photoForKey(2)->stackKey();
        PhotoViewer *g = grid();
        const ViewStruct *cell = g->cellAtIndex(g->indexOfPhoto(mDocument->db()->photoForKey(2)));
        ASSERT_NE(cell, nullptr);
        const NSRect image = cell->imageRect;
        auto onScreen = [g](NSPoint p) { return g->window()->convertBaseToScreen(g->convertPointToView(p, nullptr)); };
        auto clickAt = [&](NSPoint p) {
            mScreen->mouseMove(onScreen(p));
            KRVirtualScreen::drain();
            mScreen->click(onScreen(p), 0);
            KRVirtualScreen::drain();
        };

        const std::set<uint32_t> keyPhotoCell{g->indexOfPhoto(mDocument->db()->photoForKey(2))};
        controller()->setSelection(std::vector<KRPhotoInfo *>{});  // a selected photo stays selected with the rest
        KRVirtualScreen::drain();
        ASSERT_NO_FATAL_FAILURE(clickAt(NSMakePoint(NSMidX(image), NSMidY(image))));
        EXPECT_EQ(g->currentSelection()->values(), keyPhotoCell);
        EXPECT_FALSE(library()->isStackOpenForKey(key)) << "a click on the photo";
        EXPECT_EQ(shown(), (Keys{1, 2} + range(5, 12)));

        // The toggle: 18 points square from 4 points up and left of the
        // image, where it meets the stack's frame (the cell's box inset by 4).
        ASSERT_NO_FATAL_FAILURE(clickAt(NSMakePoint(image.origin.x + 10, image.origin.y + 10)));
        EXPECT_TRUE(library()->isStackOpenForKey(key)) << "a click on the toggle";
        EXPECT_EQ(shown(), range(1, 12));
        EXPECT_EQ(g->currentSelection()->values(), keyPhotoCell) << "the key photo alone";
    });
}

// The photos of an open stack are drawn on its backdrop; unstacked, they are
// drawn again on the grid's background at once, like a photo never stacked.
TEST_F(StackGridInstallTest, PhotosThatLeaveAStackLoseItsBackdropAtOnce)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Stack Backdrop Library", 12));
        ASSERT_NO_FATAL_FAILURE(showLibrary());
        ASSERT_NO_FATAL_FAILURE(stack({2, 3, 4}));
        ASSERT_NO_FATAL_FAILURE(command("openStackAction:", {2}));
        // Just right of a photo, inside the margin its drawing covers.
        auto besidePhoto = [&](Key k) {
            PhotoViewer *g = grid();
            const NSRect r = g->cellAtIndex(g->indexOfPhoto(mDocument->db()->photoForKey(k)))->imageRect;
            const NSPoint p = g->window()->convertBaseToScreen(g->convertPointToView(NSMakePoint(NSMaxX(r) + 2, NSMidY(r)), nullptr));
            return ScreenPixels().at(int(p.x), int(p.y));
        };
        controller()->setSelection(std::vector<KRPhotoInfo *>{});
        KRVirtualScreen::drain();
        ASSERT_NE(besidePhoto(3), besidePhoto(5)) << "on the open stack's backdrop";

        ASSERT_NO_FATAL_FAILURE(command("unstackPhotosAction:", {2}));
        controller()->setSelection(std::vector<KRPhotoInfo *>{});
        KRVirtualScreen::drain();
        for (Key k : {2u, 3u, 4u})
            EXPECT_EQ(besidePhoto(k), besidePhoto(5)) << k;
    });
}

// The button under the pointer over a stack: the closed stack's (pointing
// right) and the open one's (pointing down), the art's grey 0.35 at alpha 0.9
// over what lies under it.
TEST_F(StackGridInstallTest, TheHoveredStackShowsItsOpenOrCloseButton)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Stack Button Library", 12));
        ASSERT_NO_FATAL_FAILURE(showLibrary());
        ASSERT_NO_FATAL_FAILURE(stack({2, 3, 4}));
        controller()->setSelection(std::vector<KRPhotoInfo *>{});
        PhotoViewer *g = grid();
        const NSPoint image = g->cellAtIndex(g->indexOfPhoto(mDocument->db()->photoForKey(2)))->imageRect.origin;
        // Points of the 18-point button from 4 up and left of the image: its
        // centre, inside both arrows; one near its top right, inside the
        // downward arrow only; and one where it meets the stack's frame (the
        // image's box inset by 4, with rounded corners), to hover it from.
        auto onScreen = [g](NSPoint p) { return g->window()->convertBaseToScreen(g->convertPointToView(p, nullptr)); };
        const NSPoint centre = NSMakePoint(image.x + 5, image.y + 5), topRight = NSMakePoint(image.x + 9, image.y + 1);
        const NSPoint onButton = NSMakePoint(image.x + 10, image.y + 10);
        auto pixel = [&](const ScreenPixels &s, NSPoint p) {
            const NSPoint q = onScreen(p);
            return s.at(int(q.x), int(q.y));
        };
        auto hover = [&](NSPoint p) {
            mScreen->mouseMove(onScreen(p));
            KRVirtualScreen::drain();
        };
        auto expectButtonOver = [](uint32_t drawn, uint32_t under, const char *what) {
            for (int shift : {0, 8, 16}) {
                const double below = (under >> shift) & 0xff;
                EXPECT_NEAR((drawn >> shift) & 0xff, 0.9 * 0.35 * 255 + 0.1 * below, 3) << what;
            }
        };
        const NSPoint away = NSMakePoint(image.x + 100, image.y - 30);
        ASSERT_NO_FATAL_FAILURE(hover(away));
        const ScreenPixels closedAway;
        ASSERT_NO_FATAL_FAILURE(hover(onButton));
        ASSERT_NE(g->mHoveringStackKey, 0u);
        const ScreenPixels closedOver;
        expectButtonOver(pixel(closedOver, centre), pixel(closedAway, centre), "closed, centre");
        EXPECT_EQ(pixel(closedOver, topRight), pixel(closedAway, topRight)) << "closed: pointing right";

        mScreen->click(onScreen(onButton), 0);
        KRVirtualScreen::drain();
        ASSERT_TRUE(library()->isStackOpenForPhoto(mDocument->db()->photoForKey(2)));
        ASSERT_NO_FATAL_FAILURE(hover(onButton));
        const ScreenPixels openOver;
        ASSERT_NO_FATAL_FAILURE(hover(away));
        const ScreenPixels openAway;
        expectButtonOver(pixel(openOver, topRight), pixel(openAway, topRight), "open: pointing down");
    });
}

// Closed and open stacks as they were left, after the library was saved as
// on quit, closed and opened again.
TEST_F(StackGridInstallTest, StacksShowAsTheyWereLeftAfterTheLibraryIsOpenedAgain)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Reopened Stacks Library", 12));
        ASSERT_NO_FATAL_FAILURE(showLibrary());
        ASSERT_NO_FATAL_FAILURE(stack({2, 3, 4}));
        ASSERT_NO_FATAL_FAILURE(stack({8, 9}));
        ASSERT_NO_FATAL_FAILURE(command("openStackAction:", {8}));
        ASSERT_NO_FATAL_FAILURE(command("setStackKeyPhotoAction:", {9}));
        const Keys left = Keys{1, 2} + range(5, 12);
        ASSERT_EQ(shown(), left);

        saveAsOnQuitAndClose();
        ASSERT_NO_FATAL_FAILURE(openUpgradedLibrary(mRoot));
        ASSERT_NO_FATAL_FAILURE(showLibrary());
        EXPECT_EQ(members(2), (Keys{2, 3, 4}));
        EXPECT_EQ(members(8), (Keys{9, 8})) << "key photo first";
        EXPECT_EQ(shown(), left);
        EXPECT_EQ(closedStackCells(), Keys{2});
        ASSERT_NO_FATAL_FAILURE(command("closeAllStacksAction:", {}));
        EXPECT_EQ(shown(), (Keys{1, 2} + range(5, 7) + Keys{9} + range(10, 12)));
    });
}

}  // namespace
