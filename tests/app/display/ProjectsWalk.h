// The views of the walk's windows found and pointed at (the first view
// under a root that answers a test, the centre of a view's rectangle as
// xdotool takes it, a source list row clicked), the stored library read back
// by python's sqlite3, and the fixture of steps that share a folder with
// their child process.
#pragma once

#include "tests/app/display/LibraryOnDisplay.h"
#include "tests/app/display/WalkLibrary.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "Archive/window/ArchiveController.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSOutlineView.h"
#include "platform/AppKit/NSToolbar.h"
#include "app/MainMenu.h"
#include "ui/controls/KRToolbarView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <system_error>
#include <unistd.h>

namespace walk {

// The centre of a view's rectangle as xdotool's "x y".
inline std::string xCentre(NSView *view, NSRect local)
{
    const NSRect r = view->convertRectToView(local, nullptr);
    const NSPoint p = display_test::xPointOf(view->window(), NSMakePoint(NSMidX(r), NSMidY(r)));
    return std::to_string(int(std::lround(p.x))) + " " + std::to_string(int(std::lround(p.y)));
}

// The first view under root (root included) that answers the test.
inline NSView *findView(NSView *root, const std::function<bool(NSView *)> &test)
{
    if (!root)
        return nullptr;
    if (test(root))
        return root;
    Ref<NSArray> views = root->subviews();
    for (NSUInteger i = 0; views && i < views->count(); ++i)
        if (NSView *found = findView(kr_cast<NSView>(views->objectAtIndex(i).get()), test))
            return found;
    return nullptr;
}

// Runs xdotool's commands (further programs after "; ") beside the window
// until `done` or the deadline; true when done answered true and xdotool
// ended well.
inline bool xdo(const std::string &commands, const std::function<bool()> &done, double seconds = 15)
{
    fixtures::ShellCommands x("xdotool " + commands);
    const bool reached = display_test::runUntil(done, seconds);
    return x.finish() == 0 && reached;
}

// The rows of a query of the library's main database (its auxiliary
// database attached as "aux"), read by python's sqlite3 (one line a row,
// columns split by '|').
inline std::string mainQuery(const std::string &root, const std::string &sql)
{
    const std::string program = "import sqlite3, sys\n"
                                "db = sqlite3.connect('file:' + sys.argv[1] + '/KestroMain.db?mode=ro', uri=True)\n"
                                "db.execute('ATTACH ? AS aux', ('file:' + sys.argv[1] + '/KestroAux.db?mode=ro',))\n"
                                "for row in db.execute(sys.argv[2]): print('|'.join(str(v) for v in row))\n";
    return fixtures::shellOutput("/usr/bin/python3 -c " + shellQuoted(program) + " " + shellQuoted(root) + " " +
                                 shellQuoted(sql) + " 2>&1");
}

// A click on the source list's row of the album, until `done`.
inline bool clickAlbumRow(ArchiveController *c, Album *album, const std::function<bool()> &done)
{
    NSOutlineView *list = c->albumView();
    const NSInteger row = list->rowForItem(id(album));
    if (row < 0)
        return false;
    list->scrollRowToVisible(row);
    return xdo("mousemove " + xCentre(list, list->rectOfRow(row)) + " sleep 0.2 click 1", done);
}

// The visible button of the action under root.
inline NSButton *visibleButtonWithAction(NSView *root, const char *action)
{
    return kr_cast<NSButton>(findView(root, [&](NSView *v) {
        auto *b = kr_cast<NSButton>(v);
        return b && b->action() == SEL(action) && !v->isHiddenOrHasHiddenAncestor();
    }));
}

// The new-album sheet opened by the library window's add button and the
// kind chosen by a click on its item in the sheet's toolbar.
inline ::testing::AssertionResult newAlbumSheetOfKind(NSWindow *window, const char *kind)
{
    NSButton *add = visibleButtonWithAction(window->contentView(), "addAlbum:");
    if (!add)
        return ::testing::AssertionFailure() << "no add button in the window";
    if (!xdo("mousemove " + xCentre(add, add->bounds()) + " sleep 0.2 click 1",
             [&] { return window->attachedSheet() != nullptr; }))
        return ::testing::AssertionFailure() << "the add button opens no sheet";
    display_test::settle(0.6);
    NSToolbar *kinds = window->attachedSheet()->toolbar();
    auto *bar = kinds ? kr_cast<KRWindowToolbarView>(kinds->barView()) : nullptr;
    if (!bar)
        return ::testing::AssertionFailure() << "the sheet has no kinds bar";
    Ref<NSArray> items = kinds->items();
    for (NSUInteger i = 0; i < items->count(); ++i) {
        if (!kr_cast<NSToolbarItem>(items->objectAtIndex(i).get())->itemIdentifier()->isEqualToString(NSSTR(kind)))
            continue;
        if (xdo("mousemove " + xCentre(bar, bar->rectOfItemAtIndex(NSInteger(i))) + " sleep 0.2 click 1", [&] {
                return kinds->selectedItemIdentifier() && kinds->selectedItemIdentifier()->isEqualToString(NSSTR(kind));
            }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "a click on the sheet's " << kind << " kind does not choose it";
    }
    return ::testing::AssertionFailure() << "the sheet has no " << kind << " kind";
}

// The fixture of a walk step whose body runs in a child process: a folder
// of the test's that the child finds in the environment variable (the
// child's HOME is its own and goes with it) holds the library and what the
// step writes, for the checks after the child closed it; removed at the end.
class SharedFolderWalkTest : public display_test::LibraryOnDisplayTest {
protected:
    SharedFolderWalkTest(std::initializer_list<const char *> tools, const char *variable, const char *prefix)
        : LibraryOnDisplayTest(tools), mVariable(variable), mPrefix(prefix)
    {
    }
    void TearDown() override
    {
        LibraryOnDisplayTest::TearDown();
        if (!mShared.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(mShared, ec);
            ::unsetenv(mVariable);
        }
    }
    // The library at root open on the display with the main menu, and its
    // album "Holiday" chosen by a click on its row: the window's controller,
    // or null, with the failure said, when a step fails.
    ArchiveController *openOnHoliday(const std::string &root)
    {
        ArchiveController *c = openOnDisplay(root);
        if (!c) {
            ADD_FAILURE() << "the library does not open on the display";
            return nullptr;
        }
        KRInstallMainMenu();
        mDocument->window()->display();
        display_test::settle(0.5);
        auto *mgr = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        Album *holiday = mgr ? mgr->find("Holiday"_ns) : nullptr;
        if (!holiday || !clickAlbumRow(c, holiday, [&] { return c->currentAlbum() == holiday; })) {
            ADD_FAILURE() << "no row of \"Holiday\" chosen";
            return nullptr;
        }
        display_test::settle(0.5);
        return c;
    }
    std::string sharedFolder()
    {
        if (const char *given = std::getenv(mVariable))
            return given;
        std::string pattern = std::string("/tmp/") + mPrefix + "-XXXXXX";
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        mShared = pattern;
        ::setenv(mVariable, pattern.c_str(), 1);
        return mShared;
    }

private:
    const char *mVariable;
    const char *mPrefix;
    std::string mShared;
};

}  // namespace walk
