// The views of the walk's windows found and pointed at (the first view
// under a root that answers a test, the centre of a view's rectangle as
// xdotool takes it) and the stored library read back by python's sqlite3.
#pragma once

#include "tests/app/display/LibraryOnDisplay.h"
#include "tests/app/display/WalkLibrary.h"

#include <cmath>
#include <functional>
#include <string>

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

}  // namespace walk
