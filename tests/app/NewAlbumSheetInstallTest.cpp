// The new-album sheet through the program's installation, on a virtual
// screen, with the print project editor's real theme pickers in the product
// panes: every kind's pane shows one row of Cancel and OK (the picker's own
// where it brings them), inside the sheet and not cut; Escape leaves the
// sheet and makes nothing; Return confirms the kind, and the album of the
// typed name is in KestroMain.db (python's sqlite3), or, for the calendar,
// the calendar's settings sheet follows.
#include "LibraryWindowInstall.h"

#include "Album/AlbumMgr.h"
#include "Album/Views/AddAlbum.h"
#include "platform/AppKit/NSScreen.h"
#include "platform/AppKit/NSToolbar.h"
#include "platform/Foundation/NSRunLoop.h"

#include <string>
#include <vector>

using namespace app_test;

namespace {

// The buttons titled `title` in the view's tree that can be seen.
void visibleButtons(NSView *view, const std::string &title, std::vector<NSButton *> &found)
{
    if (view->isHidden())
        return;
    if (auto *b = kr_cast<NSButton>(view); b && b->title() && title == b->title()->UTF8String())
        found.push_back(b);
    for (const Ref<NSView> &sub : view->subviewList())
        visibleButtons(sub.get(), title, found);
}

// "n" for n visible buttons titled `title`, each followed by " out" when
// it is not wholly inside the sheet's content or is cut by its superviews.
std::string buttonsInSheet(NSWindow *sheet, const std::string &title)
{
    std::vector<NSButton *> found;
    visibleButtons(sheet->contentView(), title, found);
    std::string out = std::to_string(found.size());
    const NSRect content = sheet->contentView()->frame();
    for (NSButton *b : found) {
        const NSRect r = b->convertRectToView(b->bounds(), nullptr);
        if (!NSContainsRect(content, r) || !NSEqualRects(b->visibleRect(), b->bounds()))
            out += " out";
    }
    return out;
}

class NewAlbumSheetInstallTest : public LibraryWindowInstallTest {
protected:
    // The new-album command's sheet on the library window, the library's
    // album chosen (products are allowed for it).
    AddAlbum *openSheet()
    {
        auto *albums = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        chooseAlbum(albums->archiveAlbum());
        controller()->askUserForNewObject(false);
        KRVirtualScreen::drain();
        auto *panel = dynamic_cast<AddAlbumPanel *>(mDocument->window()->attachedSheet());
        return panel ? panel->addAlbum() : nullptr;
    }
    void chooseKind(AddAlbum *sheet, const char *identifier)
    {
        NSToolbar *toolbar = sheet->panel()->toolbar();
        Ref<NSArray> items = toolbar->items();
        NSInteger index = -1;
        for (NSUInteger i = 0; i < items->count(); ++i)
            if (kr_cast<NSToolbarItem>(items->objectAtIndex(i))->itemIdentifier()->isEqualToString(NSSTR(identifier)))
                index = NSInteger(i);
        ASSERT_GE(index, 0) << identifier;
        NSView *bar = toolbar->barView();
        const NSRect r = static_cast<KRWindowToolbarView *>(bar)->rectOfItemAtIndex(index);
        const NSPoint p = bar->convertPointToView(NSMakePoint(NSMidX(r), NSMidY(r)), nullptr);
        mScreen->click(bar->window()->convertBaseToScreen(p));
        KRVirtualScreen::drain();
        ASSERT_TRUE(toolbar->selectedItemIdentifier()->isEqualToString(NSSTR(identifier))) << identifier;
    }
    std::string albumsNamed(const std::string &name)
    {
        return rows("SELECT count(*) FROM SqAlbum WHERE name = '" + name + "'");
    }
};

// Each kind in a library of its own: a confirmed product or slideshow
// leaves the window in its editor.
TEST_F(NewAlbumSheetInstallTest, EveryKindShowsOneCancelAndOneOKInsideTheSheetEscapeLeavesAndReturnConfirms)
{
    const struct {
        const char *kind;
        const char *name;     // typed, then confirmed by Return (nullptr: not confirmed)
        bool settingsFollow;  // Return brings the calendar's settings sheet
    } cases[] = {
        {"Album", "Sheet Album", false},
        {"SmartAlbum", "Sheet Smart Album", false},
        {"Nimbo", nullptr, false},  // publishing by OK: NewWebAlbumInstallTest
        {"Slideshow", "Sheet Slideshow", false},
        {"Book", "Sheet Book", false},
        {"Card", "Sheet Card", false},
        {"Calendar", "Sheet Calendar", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        expectInChildProcess([&] {
            ClosedAtTheEnd settled{this};
            ASSERT_NO_FATAL_FAILURE(openLibraryWindow(std::string(c.kind) + " Library", 6));
            NSWindow *window = mDocument->window();
            const std::string count = "SELECT count(*) FROM SqAlbum";
            const std::string before = rows(count);
            AddAlbum *sheet = openSheet();
            ASSERT_NE(sheet, nullptr);
            ASSERT_NO_FATAL_FAILURE(chooseKind(sheet, c.kind));
            NSWindow *panel = sheet->panel();
            EXPECT_EQ(buttonsInSheet(panel, "Cancel"), "1");
            EXPECT_EQ(buttonsInSheet(panel, "OK"), "1");
            // The sheet lies on the screen whole.
            EXPECT_TRUE(NSContainsRect(panel->screen()->frame(), panel->frame()));

            mScreen->key("\x1b");
            KRVirtualScreen::drain();
            EXPECT_EQ(window->attachedSheet(), nullptr) << "Escape leaves the sheet";
            EXPECT_EQ(rows(count), before) << "and makes nothing";
            if (!c.name)
                return;

            sheet = openSheet();
            ASSERT_NE(sheet, nullptr);
            ASSERT_NO_FATAL_FAILURE(chooseKind(sheet, c.kind));
            mScreen->key("a", 0, NSCommandKeyMask);
            mScreen->type(c.name);
            mScreen->key("\r");
            KRVirtualScreen::drain();
            if (c.settingsFollow) {
                NSWindow *next = window->attachedSheet();
                ASSERT_NE(next, nullptr) << "the calendar's settings sheet";
                EXPECT_EQ(kr_cast<AddAlbumPanel>(next), nullptr);
                std::vector<NSButton *> cancel;
                visibleButtons(next->contentView(), "Cancel", cancel);
                ASSERT_EQ(cancel.size(), 1u);
                mScreen->clickView(cancel[0]);
                KRVirtualScreen::drain();
                EXPECT_EQ(window->attachedSheet(), nullptr);
                return;
            }
            EXPECT_TRUE(NSRunLoop::runUntil([&] { return albumsNamed(c.name) == "1\n"; }, 30))
                << "Return makes " << c.name << "; SqAlbum: " << rows("SELECT name FROM SqAlbum");
            EXPECT_EQ(kr_cast<AddAlbumPanel>(window->attachedSheet()), nullptr);
        });
    }
}

}  // namespace
