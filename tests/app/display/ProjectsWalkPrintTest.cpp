// The walk's printing step, continued to the paper: two photos of "Holiday"
// chosen in the library window's grid, Command-P and the print sheet's Print
// make the print project in the editor; the editor's Print brings the print
// panel up over the library window, listing the test's own print server's
// queue and the PDF file; "PDF file" is chosen in its printer pop-up, the
// file's name typed and the panel's Print writes the project there. poppler
// reads the file back: one page a photo, each page with its photo's image.
#include "tests/app/display/LibraryOnDisplay.h"
#include "tests/app/display/ProjectsWalk.h"
#include "tests/app/display/WalkLibrary.h"
#include "tests/fixtures/PdfReader.h"
#include "tests/fixtures/PrivateCupsServer.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "Archive/window/ArchiveController.h"
#include "Book/Editor/KRBookController.h"
#include "Browser/grid/PhotoViewer.h"
#include "Browser/views/PhotoDisplay.h"
#include "app/MainMenu.h"
#include "platform/AppKit/NSOutlineView.h"
#include "platform/AppKit/NSPopUpButton.h"
#include "platform/AppKit/NSPrintInfo.h"
#include "platform/AppKit/NSPrintPanel.h"
#include "platform/Foundation/KRClock.h"

#include <cmath>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using display_test::runUntil;
using walk::xdo;
using walk::findView;
using walk::xCentre;
using display_test::settle;

// The visible button of that title under root.
NSButton *buttonTitled(NSView *root, const char *title)
{
    return kr_cast<NSButton>(findView(root, [&](NSView *v) {
        auto *b = kr_cast<NSButton>(v);
        return b && !v->isHiddenOrHasHiddenAncestor() && b->title() && b->title()->isEqualToString(NSSTR(title));
    }));
}

// The pages of the PDF that hold an image, as pdfimages -list reports them
// (one row an image: page, number, type, width, height, ...).
std::set<int> pagesWithImages(const std::string &pdf)
{
    std::istringstream rows(krtest::commandOutput("pdfimages -list '" + pdf + "'"));
    std::set<int> pages;
    std::string line;
    for (int header = 0; header < 2 && std::getline(rows, line); ++header) {
    }
    while (std::getline(rows, line)) {
        std::istringstream row(line);
        int page = 0, number = 0;
        std::string type;
        int width = 0, height = 0;
        if (row >> page >> number >> type >> width >> height && type == "image" && width > 1 && height > 1)
            pages.insert(page);
    }
    return pages;
}

// Handles the events of a modal window's loop, from inside that loop, until
// `done` or the deadline.
bool runModalUntil(const std::function<bool()> &done, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        Ref<NSEvent> e = NSApp->nextEventMatchingMask(NSAnyEventMask, KRClock::current().now() + 0.02,
                                                      NSModalPanelRunLoopMode, true);
        if (e)
            NSApp->sendEvent(e.get());
    }
    return true;
}

// xdotool's commands beside a modal window, from inside its loop. A menu
// they open tracks the mouse in a loop of its own: one still open at the
// deadline is dismissed (Escape), so that the wait ends.
bool xdoModal(const std::string &commands, const std::function<bool()> &done, double seconds = 15)
{
    fixtures::ShellCommands x("xdotool " + commands);
    Ref<NSTimer> dismissal = NSTimer::timerWithTimeInterval(seconds, false, [](NSTimer *) {
        NSApp->postEvent(NSEvent::keyEventWithType(NSKeyDown, NSZeroPoint, 0, KRClock::current().now(), 0, nullptr,
                                                   "\x1b"_ns, "\x1b"_ns, false, KRKeyCodeEscape),
                         false);
    });
    NSRunLoop::mainRunLoop()->addTimer(dismissal.get(), NSEventTrackingRunLoopMode);
    const bool reached = runModalUntil(done, seconds);
    dismissal->invalidate();
    return x.finish() == 0 && reached;
}

// Drives the modal window that comes up next from inside its loop (the
// code that runs it returns only when it ends): `drive` runs once the
// loop runs; a modal window it left up is dismissed, so no wait outlives
// its deadline. `driven` turns true when `drive` is done.
void driveNextModalWindow(std::function<void()> drive, bool *driven)
{
    NSRunLoop::mainRunLoop()->performInModes(
        [drive, driven] {
            drive();
            if (NSApp->modalWindow() && !NSApp->isModalStopped())
                NSApp->abortModal();
            *driven = true;
        },
        {NSModalPanelRunLoopMode});
}

class ProjectsWalkPrintTest : public walk::SharedFolderWalkTest {
protected:
    ProjectsWalkPrintTest()
        : SharedFolderWalkTest({"xdotool", "import", "python3", "pdfinfo", "pdfimages"}, "KR_WALK_PRINT_FOLDER",
                               "kr-walk-print")
    {
    }

    void TearDown() override
    {
        if (mPrintServer) {
            mPrintServer.reset();
            ::unsetenv("CUPS_SERVER");
            ::unsetenv(kOwnServer);
        }
        SharedFolderWalkTest::TearDown();
    }

    // The test's own print server with its one queue, started by the test
    // (its child, run again from the start, finds it in the environment
    // under a name of the test's own: a print server the shell names is
    // never the one printed to).
    static constexpr const char *kOwnServer = "KR_WALK_PRINT_SERVER";
    void startPrintServer()
    {
        if (const char *own = std::getenv(kOwnServer)) {
            ::setenv("CUPS_SERVER", own, 1);
            return;
        }
        mPrintServer = std::make_unique<krtest::PrivateCupsServer>();
        ASSERT_TRUE(mPrintServer->running());
        ASSERT_TRUE(mPrintServer->addTestQueue()) << mPrintServer->errorLog();
        ::setenv("CUPS_SERVER", mPrintServer->socket().c_str(), 1);
        ::setenv(kOwnServer, mPrintServer->socket().c_str(), 1);
    }
    std::unique_ptr<krtest::PrivateCupsServer> mPrintServer;

    static walk::Screenshot screenshot(const std::string &name) { return walk::Screenshot("print-" + name); }

    // The walk's library open on the display, two photos of "Holiday"
    // chosen in its grid, Command-P and the print sheet's Print (Return):
    // the print project of the two photos in the editor.
    void printProjectOfTwoPhotos(const std::string &root, KRBookController **shown)
    {
        ASSERT_NO_FATAL_FAILURE(walk::makeUpgradedLibrary(root));
        ArchiveController *c = openOnDisplay(root);
        ASSERT_NE(c, nullptr);
        KRInstallMainMenu();
        auto *mgr = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        mDocument->window()->display();
        settle(0.5);
        Album *holiday = mgr->find("Holiday"_ns);
        ASSERT_NE(holiday, nullptr);
        NSOutlineView *list = c->albumView();
        const NSInteger row = list->rowForItem(id(holiday));
        ASSERT_GE(row, 0);
        list->scrollRowToVisible(row);
        ASSERT_TRUE(xdo("mousemove " + xCentre(list, list->rectOfRow(row)) + " sleep 0.2 click 1",
                        [&] { return c->currentAlbum() == holiday; }));
        settle(0.6);
        PhotoViewer *grid = c->photoDisplay()->photoViewer();
        std::vector<uint32_t> cells;
        for (uint32_t i = 0; i < grid->cellCount() && cells.size() < 2; ++i)
            if (const ViewStruct *cell = grid->cellAtIndex(i); cell->photo && NSContainsRect(grid->visibleRect(), cell->imageRect))
                cells.push_back(i);
        ASSERT_EQ(cells.size(), 2u);
        auto at = [&](uint32_t i) { return xCentre(grid, grid->cellAtIndex(i)->imageRect); };
        ASSERT_TRUE(xdo("mousemove " + at(cells[0]) + " sleep 0.2 click 1 sleep 0.6 keydown ctrl mousemove " + at(cells[1]) +
                            " sleep 0.2 click 1 keyup ctrl",
                        [&] { return display_test::selectedCells(grid) == cells; }));
        settle(0.6);
        ASSERT_TRUE(xdo("key ctrl+p", [&] { return NSApp->keyWindow() && NSApp->keyWindow()->isSheet(); }, 15))
            << "Command-P brings the print sheet up";
        settle(1.0);
        NSWindow *sheet = NSApp->keyWindow();
        auto editing = [&] {
            auto *editor = kr_cast<KRBookController>(c->currentDisplay());
            return editor && editor->album() == mgr->printerAlbum() && editor->book() && !sheet->isVisible();
        };
        ASSERT_TRUE(xdo("key Return", editing, 20)) << "the print project opens in the editor";
        settle(1.0);
        auto *editor = kr_cast<KRBookController>(c->currentDisplay());
        ASSERT_EQ(editor->pageCount(), 2u) << "one page a photo";
        *shown = editor;
    }
};

TEST_F(ProjectsWalkPrintTest, Step8_PrintFromTheWindowPrintsOnePageAPhotoToAPDF)
{
    ASSERT_NO_FATAL_FAILURE(startPrintServer());
    const std::string root = sharedFolder() + "/Walk Library";
    const std::string pdf = sharedFolder() + "/Printed.pdf";
    app_test::expectInChildProcess([&] {
        // The body run in the test's own process ends it without the
        // fixture's tear-down: the print server stops first.
        ChildEnd closed{this, [this] { mPrintServer.reset(); }};
        KRBookController *editor = nullptr;
        ASSERT_NO_FATAL_FAILURE(printProjectOfTwoPhotos(root, &editor));
        NSButton *print = buttonTitled(editor->parentView(), "Print");
        ASSERT_NE(print, nullptr) << "the editor's Print button";
        std::vector<std::string> printers;
        bool printed = false, driven = false;
        driveNextModalWindow(
            [&] {
                runModalUntil([] { return false; }, 0.8);
                NSPrintPanel *panel = NSPrintPanel::printPanelOfWindow(NSApp->modalWindow());
                ASSERT_NE(panel, nullptr) << "the print panel runs over the library window";
                EXPECT_TRUE(NSApp->keyWindow() == panel->panel()) << "the print panel takes the keyboard";
                screenshot("panel");
                NSPopUpButton *choice = panel->printerPopUp();
                for (NSInteger i = 0; i < choice->numberOfItems(); ++i)
                    printers.push_back(choice->itemTitleAtIndex(i)->UTF8String());
                // The open menu's rows are 20 high, the chosen printer's over the pop-up.
                const NSInteger rows = choice->indexOfItemWithTitle("PDF file"_ns) - choice->indexOfSelectedItem();
                ASSERT_TRUE(xdoModal("mousemove " + xCentre(choice, choice->bounds()) +
                                         " sleep 0.3 click 1 sleep 0.6 mousemove_relative 0 " + std::to_string(20 * rows) +
                                         " sleep 0.3 click 1",
                                     [&] {
                                         return choice->titleOfSelectedItem()->isEqualToString("PDF file"_ns) &&
                                                panel->fileField()->isEnabled();
                                     }))
                    << "PDF file chosen in the printer pop-up";
                NSTextField *file = panel->fileField();
                ASSERT_TRUE(xdoModal("mousemove " + xCentre(file, file->bounds()) + " sleep 0.2 click 1 sleep 0.3 key ctrl+a type " + pdf,
                                     [&] { return file->stringValue()->UTF8String() == pdf; }))
                    << file->stringValue()->UTF8String();
                runModalUntil([] { return false; }, 0.3);
                screenshot("panel-to-pdf");
                NSButton *panelPrint = panel->printButton();
                printed = xdoModal("mousemove " + xCentre(panelPrint, panelPrint->bounds()) + " sleep 0.2 click 1",
                                   [] { return NSApp->isModalStopped(); });
            },
            &driven);
        EXPECT_TRUE(xdo("mousemove " + xCentre(print, print->bounds()) + " sleep 0.2 click 1",
                        [&] { return driven && fs::exists(pdf); }, 90))
            << "the editor's Print brings the panel up, and its Print writes the PDF file";
        EXPECT_TRUE(printed) << "the panel's Print ends it";
        EXPECT_EQ(printers, (std::vector<std::string>{krtest::PrivateCupsServer::kQueue, "PDF file"}))
            << "the print server's queue, then the PDF file";
        EXPECT_EQ(NSApp->modalWindow(), nullptr);
        settle(0.5);
    });
    EXPECT_EQ(krtest::pdfinfoField(pdf, "Pages"), "2") << "one page a photo";
    EXPECT_EQ(pagesWithImages(pdf), (std::set<int>{1, 2}))
        << krtest::commandOutput("pdfimages -list '" + pdf + "'");
}

}  // namespace
