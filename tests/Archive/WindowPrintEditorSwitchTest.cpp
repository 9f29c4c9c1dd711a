// Switching the library window's main area to the print project editor:
// without any print theme, or from an album no project is made of, an alert
// explains and the events come back; otherwise the editor is shown and
// either keeps the project it holds or forgets it and loads the album's.
#include "tests/Archive/ArchiveWindowFixture.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "platform/AppKit/NSPanel.h"
#include "platform/AppKit/NSTextField.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace archive_test;

// A print project editor that records what the window asks of it.
class RecordingEditor : public KRViewController, public ArchivePrintProjectMode {
public:
    void _loadNib() override
    {
        KRViewController::_loadNib();
        if (!mParentView) {
            mParentView = makeRef<NSView>(NSMakeRect(0, 0, 50, 40));
            mMainView = makeRef<NSView>(NSMakeRect(0, 0, 50, 40));
            mParentView->addSubview(mMainView);
        }
    }
    void _setup() override { calls.push_back("setup"); }
    void viewWasInstalled() override
    {
        calls.push_back("installed");
        KRViewController::viewWasInstalled();
    }
    KRSelectionList *retrieveSelection() override { return KRSelectionListNew(); }
    void installSelection(KRSelectionList *) override {}
    Ref<NSString> updateStatus() override { return nullptr; }
    void setProductType(int) override {}
    void resetThemePanel() override {}
    NSPanel *themePanel() override { return nullptr; }
    void resetCalendarThemePanel() override {}
    NSPanel *calendarThemePanel() override { return nullptr; }
    NSPanel *calendarSettingsPanel() override { return nullptr; }
    void resetCardThemePanel() override {}
    NSPanel *cardThemePanel() override { return nullptr; }
    void resetCutSheetThemePanel() override {}
    void prepareForNewCutSheetWithSelection(const KRPhotoList *) override {}
    NSPanel *cutSheetThemePanel() override { return nullptr; }
    void resetSlideshowThemePanel() override {}
    NSPanel *slideshowThemePanel() override { return nullptr; }
    void setupNewPrintAlbumBook() override {}
    void applyThemeConversion(NSObject *, int) override {}
    bool inspectorIsVisible() override { return false; }
    void hideInspector() override {}
    bool loadCurrentBook() override
    {
        calls.push_back("load");
        return true;
    }
    bool hasCutSheetThemes() override { return themes; }
    bool hasPrintThemes() override { return themes; }
    BookProject *heldProject() override { return held.get(); }
    void loadEditMenuItems() override { calls.push_back("menu"); }
    void loadCurrentBookProductType() override { calls.push_back("kind"); }
    void resetBook(bool showProgress) override { calls.push_back(showProgress ? "reset with loading view" : "reset"); }

    bool themes = true;
    Ref<BookProject> held;
    std::vector<std::string> calls;
};

std::string joined(const std::vector<std::string> &parts)
{
    std::string out;
    for (const std::string &part : parts)
        out += (out.empty() ? "" : ", ") + part;
    return out.empty() ? "(none)" : out;
}

class WindowPrintEditorSwitchTest : public ArchiveWindowTest {
protected:
    void SetUp() override
    {
        modes.withEvents = true;
        modes.makePrintProjects = [this] { return Ref<KRViewController>(editor); };
        ArchiveWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(c->printProjectController(), static_cast<ArchivePrintProjectMode *>(editor.get()));
    }
    // A new book album, made current.
    BookAlbum *newBook(const char *name)
    {
        db->beginWriteTransaction();
        Album *made = c->CreateBookFromSelection(nullptr, named("Beach"), NSString::stringWithUTF8String(name));
        db->endTransaction();
        KRVirtualScreen::drain();
        return dynamic_cast<BookAlbum *>(made);
    }
    void giveProject(BookAlbum *album, BookProject *project)
    {
        db->beginWriteTransaction();
        album->setBook(project);
        db->endTransaction();
    }
    // Answers the next alert with OK, keeping its texts.
    void answerOK()
    {
        alertTexts.clear();
        mScreen->script(
            [this] {
                if (!buttonTitled("OK"))
                    return false;
                for (NSTextField *field : visibleViews<NSTextField>())
                    alertTexts.push_back(field->stringValue()->UTF8String());
                return true;
            },
            "alert with OK");
        mScreen->scriptClick([] { return buttonTitled("OK"); }, "OK");
    }
    bool alertSaid(const char *text) const
    {
        return std::find(alertTexts.begin(), alertTexts.end(), text) != alertTexts.end();
    }
    // Lets the alerts the window schedules a moment ahead come (100 ms at
    // most; sooner once one has been answered).
    void settle()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        while (std::chrono::steady_clock::now() < deadline && alertTexts.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            KRVirtualScreen::drain();
        }
        KRVirtualScreen::drain();
    }

    Ref<RecordingEditor> editor = makeRef<RecordingEditor>();
    std::vector<std::string> alertTexts;
};

// Without a theme of any print product the editor is not shown, not even
// set up, whatever album is current; an album no project is made of (the
// library) is refused once themes are there. Either alert leads back to
// the events.
TEST_F(WindowPrintEditorSwitchTest, WithoutAnyThemeOrFromTheLibraryAnAlertLeadsBackToTheEvents)
{
    const struct {
        const char *what;
        bool themes;
        bool library;  // else an album of the user's
        const char *title, *message;
    } cases[] = {
        {"no theme, an album", false, false, "No print themes are installed",
         "Printing needs at least one print theme. Install the print themes and try again."},
        {"no theme, the library", false, true, "No print themes are installed",
         "Printing needs at least one print theme. Install the print themes and try again."},
        {"themes, the library", true, true, "A print project can't be made here",
         "Choose an album or an event to make a print project of its photos."},
    };
    Album *eventsAlbum = mgr->eventsAlbum();
    ASSERT_NE(eventsAlbum, nullptr);
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        editor->themes = k.themes;
        doc->setCurrentAlbum(k.library ? mgr->archiveAlbum() : named("Beach"));
        KRVirtualScreen::drain();
        c->setDisplayView(nullptr);
        editor->calls.clear();

        answerOK();
        c->switchToBookView();
        EXPECT_NE(c->currentDisplay(), static_cast<KRViewController *>(editor.get()));
        settle();
        EXPECT_TRUE(alertSaid(k.title)) << joined(alertTexts);
        EXPECT_TRUE(alertSaid(k.message));
        EXPECT_EQ(joined(editor->calls), "(none)");
        EXPECT_FALSE(editor->setupDone());
        EXPECT_EQ(doc->currentAlbum(), static_cast<DBAlbum *>(eventsAlbum));
        EXPECT_TRUE(c->inEventView());
    }
}

// The editor keeps its project only when it is the one the current album
// has loaded; otherwise the album's kind is settled and the project
// forgotten, with the loading view, before the album's is loaded.
TEST_F(WindowPrintEditorSwitchTest, TheEditorKeepsItsProjectOnlyWhenItIsTheCurrentAlbumsLoadedOne)
{
    auto p = makeRef<BookProject>(), q = makeRef<BookProject>();
    enum Project { none, P, Q };
    const struct {
        const char *what;
        bool bookAlbum;
        Project held, loaded;
        const char *calls;
    } cases[] = {
        {"holds the album's project", true, P, P, "menu, load"},
        {"holds another project", true, P, Q, "kind, reset with loading view, load"},
        {"holds one, the album none loaded", true, P, none, "kind, reset with loading view, load"},
        {"holds none, the album one", true, none, Q, "kind, reset with loading view, load"},
        {"neither has one", true, none, none, "kind, reset with loading view, load"},
        {"holds one, the album is no book", false, P, none, "kind, reset with loading view, load"},
    };
    const auto project = [&](Project which) -> BookProject * {
        return which == P ? p.get() : which == Q ? q.get() : nullptr;
    };
    int books = 0;
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        if (k.bookAlbum) {
            BookAlbum *album = newBook(("Book " + std::to_string(++books)).c_str());
            ASSERT_NE(album, nullptr);
            giveProject(album, project(k.loaded));
            ASSERT_EQ(dynamic_cast<BookAlbum *>(c->currentAlbum()), album);
        } else {
            doc->setCurrentAlbum(named("Garden"));
            KRVirtualScreen::drain();
        }
        c->setDisplayView(nullptr);
        editor->held = project(k.held);
        editor->calls.clear();

        c->switchToBookView();
        settle();
        EXPECT_TRUE(alertTexts.empty()) << "no alert";
        EXPECT_EQ(c->currentDisplay(), static_cast<KRViewController *>(editor.get()));
        // The editor is shown first (set up on its first showing); then it
        // is told what to do with its project.
        EXPECT_TRUE(editor->setupDone());
        std::vector<std::string> calls;
        for (const std::string &call : editor->calls)
            if (call != "setup")
                calls.push_back(call);
        EXPECT_EQ(joined(calls), std::string("installed, ") + k.calls);
    }
}

}  // namespace
