// The shipped products that have no generator, in the program: the desk
// calendar chosen in the library window's calendar theme sheet for the
// twenty-photo album, and the folded note card (its theme is hidden from the
// card sheet) made by krtool new-project. Each is made whole and opens in the
// print project editor; the window's Print and the editor's product file
// each end in one alert that says the product cannot be made, with no print
// or save panel before it and no file written.
#include "LibraryWindowInstall.h"
#include "TwentyPhotoLibrary.h"

#include "Album/AlbumKinds.h"
#include "Album/AlbumMgr.h"
#include "Book/Editor/KRBookController.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSPanel.h"
#include "platform/AppKit/NSPrintInfo.h"
#include "platform/AppKit/NSPrintPanel.h"
#include "platform/AppKit/NSSavePanel.h"
#include "platform/AppKit/NSTableView.h"
#include "tests/fixtures/AlertWindow.h"

#include <filesystem>
#include <string>
#include <vector>

using namespace app_test;

namespace {

std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : std::string(); }

class ProductWithoutGeneratorInstallTest : public LibraryWindowInstallTest {
protected:
    void makeLibrary()
    {
        mRoot = mHome + "/Products";
        std::string error;
        ASSERT_TRUE(makeTwentyPhotoAlbum(mRoot, &error)) << error;
        ASSERT_NO_FATAL_FAILURE(upgradeWithNewDriver(mRoot));
        ToolSetup setup;
        setup.environment = {{"CUPS_SERVER", mHome + "/no-cups.sock"}, {"XDG_DATA_HOME", mHome + "/.local/share"}};
        const ToolRun made = krtool({"new-project", mRoot, "Twenty", "Plain-NoteCard"}, std::chrono::seconds(120), setup);
        ASSERT_EQ(made.status, 0) << made.output;
    }
    // The calendar theme sheet answered with the desk calendar, then the new calendar's data sheet with OK.
    void makeDeskCalendar(ArchiveController *c)
    {
        c->makeNewCalendar(nullptr);
        KRVirtualScreen::drain();
        auto *editor = dynamic_cast<KRBookController *>(c->printProjectController());
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(editor->calendarThemePanel()->isSheet()) << "the calendar theme sheet is up";
        NSTableView *themes = editor->calendarThemeTable();
        NSTableColumn *names = themes->tableColumnWithIdentifier("name"_ns);
        NSInteger desk = -1;
        for (NSInteger row = 0; row < editor->numberOfRowsInTableView(themes); ++row)
            if (auto name = kr_cast<NSString>(editor->tableViewObjectValueForTableColumn(themes, names, row));
                name && text(name).rfind("Seasons Desk", 0) == 0)
                desk = row;
        ASSERT_GE(desk, 0) << "the sheet offers the desk calendar";
        themes->selectRow(desk, false);
        editor->handleCalendarThemeSelection(nullptr);
        KRVirtualScreen::drain();
        ASSERT_TRUE(editor->calendarSettingsPanel()->isSheet()) << "the calendar data sheet is up";
        editor->handleNewCalendarDataPanel(nullptr);
        KRVirtualScreen::drain();
    }
    // The texts of the one alert the command shows, answered with OK by
    // the test (not by the terminal, which answers every alert otherwise);
    // a panel shown instead is cancelled and leads its texts with "a panel".
    std::vector<std::string> alertOf(const std::function<void()> &command)
    {
        KRTerminalFrontEnd::install(nullptr);
        std::vector<std::string> shown;
        mScreen->script(
            [&shown] {
                NSWindow *window = NSApp->modalWindow();
                if (!window) return false;
                shown = fixtures::textsOf(window);
                if (kr_cast<NSSavePanel>(window) || NSPrintPanel::printPanelOfWindow(window)) {
                    shown.insert(shown.begin(), "a panel");
                    NSApp->abortModal();
                } else {
                    NSApp->stopModalWithCode(NSAlertDefaultReturn);
                }
                return true;
            },
            "the alert");
        command();
        KRTerminalFrontEnd::install(std::make_unique<KRTerminalFrontEnd>(mNull, mNull, mNull, false, true));
        EXPECT_TRUE(mScreen->scriptFinished()) << mScreen->scriptFailure();
        EXPECT_EQ(NSApp->modalWindow(), nullptr);
        return shown;
    }
};

TEST_F(ProductWithoutGeneratorInstallTest, TheDeskCalendarAndTheNoteCardSaySoWhenPrintedOrSaved)
{
    ASSERT_NO_FATAL_FAILURE(makeLibrary());
    ASSERT_NO_FATAL_FAILURE(openUpgradedLibrary(mRoot));
    ArchiveController *c = controller();
    ASSERT_NE(c, nullptr);
    auto *albums = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
    Album *twenty = albums ? albums->findWithSameCapitalization("Twenty"_ns) : nullptr;
    ASSERT_NE(twenty, nullptr);
    ASSERT_NO_FATAL_FAILURE(chooseAlbum(twenty));
    c->selectAll(nullptr);
    KRVirtualScreen::drain();
    ASSERT_NO_FATAL_FAILURE(makeDeskCalendar(c));

    const std::string pdf = mHome + "/printed.pdf";
    auto info = makeRef<NSPrintInfo>();
    info->setJobDisposition(NSPrintSaveJob.str());
    info->dictionary()->setObject(NSSTR(pdf), NSPrintSavePath.str());
    NSPrintInfo::setSharedPrintInfo(info);
    const struct {
        const char *album, *theme, *title, *message;
        NSUInteger pages;
    } products[] = {
        {"Twenty Calendar", "Seasons-DeskCalendar", "The calendar could not be made",
         "Calendars of this kind cannot be printed, saved as a file or ordered yet: there is nothing to make their "
         "pages with.",
         25},
        {"Twenty Card", "Plain-NoteCard", "The card could not be made",
         "Cards of this kind cannot be printed, saved as a file or ordered yet: there is nothing to make their pages "
         "with.",
         2},
    };
    for (const auto &p : products) {
        SCOPED_TRACE(p.theme);
        auto *made = dynamic_cast<BookAlbum *>(albums->findWithSameCapitalization(NSSTR(p.album)));
        ASSERT_NE(made, nullptr);
        ASSERT_NO_FATAL_FAILURE(chooseAlbum(made));
        if (!made->book()) c->switchToBookView();
        KRVirtualScreen::drain();
        auto *editor = dynamic_cast<KRBookController *>(c->printProjectController());
        ASSERT_NE(editor, nullptr);
        KRBook *project = editor->book();
        ASSERT_NE(project, nullptr);
        ASSERT_NE(project->bookTemplate(), nullptr);
        EXPECT_EQ(text(project->bookTemplate()->bundleName()), p.theme);
        EXPECT_EQ(project->pageCount(), p.pages) << "the project is made whole";
        const std::vector<std::string> said{p.title, p.message};
        EXPECT_EQ(alertOf([c] { c->printDocument(nullptr); }), said) << "the window's Print";
        EXPECT_FALSE(std::filesystem::exists(pdf));
        EXPECT_EQ(alertOf([editor] { editor->saveProductFile(nullptr); }), said) << "the product file";
    }
    closeLibrary();
}

}  // namespace
