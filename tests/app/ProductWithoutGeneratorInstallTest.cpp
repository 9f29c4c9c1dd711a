// The shipped products that have no generator, in the program: the desk
// calendar chosen in the library window's calendar theme sheet for the
// twenty-photo album, and the folded note card (its theme is hidden from the
// card sheet) made by krtool new-project. Each is made whole and opens in the
// print project editor; the window's Print and the editor's product file
// each end in one alert that says the product cannot be made, with no print
// or save panel before it and no file written.
#include "TwentyPhotoWindow.h"

#include "Book/Project/KRPage.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSPrintInfo.h"
#include "platform/AppKit/NSTableView.h"
#include "tests/fixtures/AlertWindow.h"

#include <filesystem>
#include <string>
#include <vector>

using namespace app_test;

namespace {

std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : std::string(); }

class ProductWithoutGeneratorInstallTest : public TwentyPhotoWindowTest {
protected:
    void makeLibrary()
    {
        ASSERT_NO_FATAL_FAILURE(makeTwentyPhotoWindowLibrary("Products"));
        const ToolRun made = projectTool(mHome, {"new-project", mRoot, "Twenty", "Plain-NoteCard"});
        ASSERT_EQ(made.status, 0) << made.output;
    }
    // The calendar theme sheet answered with the desk calendar, then the new calendar's data sheet with OK.
    void makeDeskCalendar(ArchiveController *c)
    {
        c->makeNewCalendar(nullptr);
        KRVirtualScreen::drain();
        KRBookController *editor = nullptr;
        ASSERT_NO_FATAL_FAILURE(editorWithSheetUp(&KRBookController::calendarThemePanel, "calendar", &editor));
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
        mScreen->script(fixtures::answerModal(&shown), "the alert");
        command();
        KRTerminalFrontEnd::install(std::make_unique<KRTerminalFrontEnd>(mNull, mNull, mNull, false, true));
        EXPECT_TRUE(mScreen->scriptFinished()) << mScreen->scriptFailure();
        EXPECT_EQ(NSApp->modalWindow(), nullptr);
        return shown;
    }
};

TEST_F(ProductWithoutGeneratorInstallTest, TheDeskCalendarAndTheNoteCardSaySoWhenPrintedOrSaved)
{
    expectInChildProcess([&] {
        ASSERT_NO_FATAL_FAILURE(makeLibrary());
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openOnTwenty());
        ASSERT_NO_FATAL_FAILURE(selectAllOfTwenty());
        ArchiveController *c = controller();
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
            auto *made = dynamic_cast<BookAlbum *>(mAlbums->findWithSameCapitalization(NSSTR(p.album)));
            ASSERT_NE(made, nullptr);
            ASSERT_NO_FATAL_FAILURE(chooseAlbum(made));
            if (!made->book()) c->switchToBookView();
            KRVirtualScreen::drain();
            auto *editor = dynamic_cast<KRBookController *>(c->printProjectController());
            ASSERT_NE(editor, nullptr);
            KRBook *project = editor->book();
            ASSERT_NO_FATAL_FAILURE(expectProjectOnTheme(project, p.theme));
            EXPECT_EQ(project->pageCount(), p.pages) << "the project is made whole";
            const std::vector<std::string> said{p.title, p.message};
            EXPECT_EQ(alertOf([c] { c->printDocument(nullptr); }), said) << "the window's Print";
            EXPECT_FALSE(std::filesystem::exists(pdf));
            EXPECT_EQ(alertOf([editor] { editor->saveProductFile(nullptr); }), said) << "the product file";
        }
    });
}

}  // namespace
