// The library window's print products and slideshows: the theme sheets its
// commands open on a print project controller that records what it is
// asked, the products the completions make (read back from the library
// database with python's sqlite3), their names, their projects' settings,
// the slideshow's undo, and the refusals (nothing chosen in the library's
// own views, no print project controller, a sheet already open).
#include "tests/Archive/ArchiveWindowFixture.h"

#include "Album/AlbumKinds.h"
#include "Album/Views/AddAlbum.h"
#include "FaceDetection/KRPersonSelectable.h"
#include "model/KRModelServices.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "Browser/KREventView.h"
#include "model/KRSelectionList.h"
#include "platform/AppKit/NSPanel.h"
#include "platform/AppKit/NSToolbar.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/Foundation/NSIndexSet.h"
#include "platform/Foundation/NSUndoManager.h"

#include "platform/Foundation/NSNumber.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace archive_test;

std::string joined(const std::vector<std::string> &items)
{
    std::string out;
    for (const std::string &item : items)
        out += (out.empty() ? "" : ", ") + item;
    return out;
}

// A project that records what the window sets on it.
class RecordingProject : public BookProject {
public:
    void setNotificationActive(bool flag) override { log.push_back(flag ? "notify" : "quiet"); }
    void setShouldAutoflow(bool flag) override { autoflow = flag; }
    void setAlwaysShowPlacard(bool flag) override { placard = flag; }
    std::vector<std::string> log;
    bool autoflow = false, placard = false;
};

// A print project controller with a panel for each sheet; it records its
// calls and gives the current print album a recording project when asked to
// load it.
class RecordingPrintProjects : public KRViewController, public ArchivePrintProjectMode {
    KR_DECLARE_CLASS(RecordingPrintProjects, KRViewController)
public:
    RecordingPrintProjects()
    {
        for (auto &panel : panels)
            panel = makeRef<NSPanel>(NSMakeRect(0, 0, 300, 200), NSTitledWindowMask, NSBackingStoreBuffered, false);
    }
    void _setup() override { calls.push_back("setup"); }
    void setProductType(int type) override { calls.push_back("type " + std::to_string(type)); }
    void resetThemePanel() override { calls.push_back("reset book"); }
    NSPanel *themePanel() override { return panels[0].get(); }
    void resetCalendarThemePanel() override { calls.push_back("reset calendar"); }
    NSPanel *calendarThemePanel() override { return panels[1].get(); }
    NSPanel *calendarSettingsPanel() override { return panels[2].get(); }
    void resetCardThemePanel() override { calls.push_back("reset card"); }
    NSPanel *cardThemePanel() override { return panels[3].get(); }
    void resetCutSheetThemePanel() override { calls.push_back("reset cut sheet"); }
    void prepareForNewCutSheetWithSelection(const KRPhotoList *photos) override
    {
        calls.push_back("prepare cut sheet");
        cutSheetPhotos.clear();
        for (KRPhotoInfo *photo : photos->photos())
            cutSheetPhotos.push_back(photo->key());
    }
    NSPanel *cutSheetThemePanel() override { return panels[4].get(); }
    void resetSlideshowThemePanel() override { calls.push_back("reset slideshow"); }
    NSPanel *slideshowThemePanel() override { return panels[5].get(); }
    void setupNewPrintAlbumBook() override { calls.push_back("setup print album"); }
    void applyThemeConversion(NSObject *, int) override {}
    bool inspectorIsVisible() override { return false; }
    void hideInspector() override {}
    bool loadCurrentBook() override
    {
        auto *window = dynamic_cast<ArchiveControllerHost *>(controller());
        auto *album = window ? dynamic_cast<BookAlbum *>(window->currentAlbum()) : nullptr;
        if (!album)
            return false;
        auto project = makeRef<RecordingProject>();
        album->setBook(project.get());
        projects.push_back(project);
        madeWith.push_back(album->photoKeys());
        return true;
    }
    bool hasCutSheetThemes() override { return cutSheetThemes; }
    bool hasPrintThemes() override { return true; }
    BookProject *heldProject() override { return nullptr; }
    void loadEditMenuItems() override {}
    void loadCurrentBookProductType() override {}
    void resetBook(bool) override {}
    void printBook(const id &) { calls.push_back("print book"); }
    void selectPageType(const id &) { calls.push_back("page type"); }
    void selectPageDesign(const id &) { calls.push_back("page design"); }
    void showUnplacedPhotosView(const id &) { calls.push_back("unplaced photos"); }
    void showPageThumbView(const id &) { calls.push_back("page thumbs"); }
    void playBookSlideshowZentascript(const id &mode, const id &displayIndex)
    {
        auto *m = kr_cast<NSNumber>(mode.get());
        auto *i = kr_cast<NSNumber>(displayIndex.get());
        calls.push_back("play " + std::to_string(m ? m->intValue() : -1) + " " + std::to_string(i ? i->intValue() : -1));
    }

    std::array<Ref<NSPanel>, 6> panels;
    std::vector<std::string> calls;
    std::vector<Key> cutSheetPhotos;
    std::vector<Ref<RecordingProject>> projects;
    std::vector<std::vector<Key>> madeWith;  // the album's photos as each project was made
    bool cutSheetThemes = true;
};
KR_DEFINE_CLASS(RecordingPrintProjects, KRViewController)
KR_METHODS(RecordingPrintProjects)
{
    cls.addMethod("showUnplacedPhotosView:", &RecordingPrintProjects::showUnplacedPhotosView);
    cls.addMethod("showPageThumbView:", &RecordingPrintProjects::showPageThumbView);
    cls.addMethod("printBook:", &RecordingPrintProjects::printBook);
    cls.addMethod("selectPageType:", &RecordingPrintProjects::selectPageType);
    cls.addMethod("selectPageDesign:", &RecordingPrintProjects::selectPageDesign);
    cls.addMethod("playBookSlideshowZentascript:displayIndex:", &RecordingPrintProjects::playBookSlideshowZentascript);
}

// A display whose selection is the people it is given.
class PeopleDisplay : public KRViewController {
public:
    KRSelectionList *retrieveSelection() override
    {
        KRSelectionList *list = KRSelectionListNew();
        for (KRPersonSelectable *person : people)
            KRSelectionListAddSelectable(list, person);
        return list;
    }
    std::vector<KRPersonSelectable *> people;
};

// The application's current album, which filtered selections fall back on.
class CurrentAlbumServices : public KRApplicationServices {
public:
    AlbumInterface *currentAlbum() override { return album; }
    AlbumInterface *album = nullptr;
};

class PrintProductsTest : public ArchiveWindowTest {
protected:
    void TearDown() override
    {
        KRApplicationServices::setShared(nullptr);
        ArchiveWindowTest::TearDown();
    }
    void SetUp() override
    {
        KRApplicationServices::setShared(&services);
        modes.makePrintProjects = [this] {
            projects = makeRef<RecordingPrintProjects>();
            return Ref<KRViewController>(projects);
        };
        ArchiveWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NE(c->printProjectController(), nullptr);
        ASSERT_NE(projects, nullptr);
    }
    void show(Album *album)
    {
        doc->setCurrentAlbum(album);
        c->selectAlbum(album);
        services.album = album;
    }
    // Beach holds the sample library's first three photos.
    Album *beach()
    {
        Album *album = named("Beach");
        db->beginWriteTransaction();
        album->addUniqueWithArray({photos[0], photos[1], photos[2]}, false);
        album->resort();
        db->endTransaction();
        return album;
    }
    void choose(std::vector<NSUInteger> rows)
    {
        auto indexes = makeRef<NSMutableIndexSet>();
        for (NSUInteger row : rows)
            indexes->addIndex(row);
        c->photoView()->selectRowIndexes(indexes.get(), false);
    }
    // The rows the photo table shows, as photo keys.
    std::vector<Key> chosenKeys()
    {
        std::vector<Key> keys;
        for (KRPhotoInfo *photo : c->selectedPhotos())
            keys.push_back(photo->key());
        return keys;
    }
    static std::string keysText(std::vector<Key> keys)
    {
        std::sort(keys.begin(), keys.end());
        std::string out;
        for (Key key : keys)
            out += (out.empty() ? "" : ",") + std::to_string(key);
        return out.empty() ? "none" : out;
    }
    // The stored albums of those names: class, product type, photos.
    std::vector<std::string> stored(const std::vector<std::string> &names)
    {
        std::string command = "LC_ALL=C python3 '" KR_SOURCE_DIR "/tests/Archive/data/product_albums.py' '" +
                              root.file("KestroMain.db") + "'";
        for (const std::string &name : names)
            command += " '" + name + "'";
        std::vector<std::string> lines;
        FILE *pipe = popen(command.c_str(), "r");
        if (!pipe)
            return lines;
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, pipe)) {
            std::string line(buffer);
            if (!line.empty() && line.back() == '\n')
                line.pop_back();
            lines.push_back(line);
        }
        pclose(pipe);
        return lines;
    }
    std::string storedOne(const char *name)
    {
        std::vector<std::string> lines = stored({name});
        return lines.size() == 1 ? lines[0] : "(no answer)";
    }
    RecordingProject *projectOf(Album *album)
    {
        auto *product = dynamic_cast<BookAlbum *>(album);
        return product ? dynamic_cast<RecordingProject *>(product->bookIfLoaded()) : nullptr;
    }
    // Answers the next alert with the button, keeping its texts.
    void answer(const std::string &button)
    {
        alertTexts.clear();
        mScreen->script(
            [this, button] {
                if (!buttonTitled(button))
                    return false;
                for (NSTextField *field : visibleViews<NSTextField>())
                    alertTexts.push_back(field->stringValue()->UTF8String());
                return true;
            },
            "alert with " + button);
        mScreen->scriptClick([button] { return buttonTitled(button); }, button);
    }
    bool alertSaid(const char *text) const
    {
        return std::find(alertTexts.begin(), alertTexts.end(), text) != alertTexts.end();
    }
    Ref<NSString> name(const char *text) { return NSString::stringWithUTF8String(text); }

    CurrentAlbumServices services;
    Ref<RecordingPrintProjects> projects;
    std::vector<std::string> alertTexts;
};

TEST_F(PrintProductsTest, EachKindIsStoredWithItsProductTypeThePhotosAndTheAlbumsSuggestedName)
{
    Album *album = beach();
    show(album);
    using Create = Album *(ArchiveController::*)(const KRPhotoList *, Album *, const Ref<NSString> &);
    const struct {
        Create create;
        const char *storedName;
        int type;
    } cases[] = {
        {&ArchiveController::CreateBookFromSelection, "Beach Book", 0},
        {&ArchiveController::CreateCalendarFromSelection, "Beach Calendar", 1},
        {&ArchiveController::CreateCardFromSelection, "Beach Card", 2},
        {&ArchiveController::CreateThemedSlideshowFromSelection, "Beach Slideshow", 3},
        {&ArchiveController::CreateCutSheetFromSelection, "Beach Print", 4},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.storedName);
        show(album);
        projects->calls.clear();
        KRPhotoList *list = KRPhotoListNew();
        db->beginWriteTransaction();
        KRPhotoListAddPhoto(list, db->photoForKey(photos[0]));
        KRPhotoListAddPhoto(list, db->photoForKey(photos[2]));
        Album *made = (c->*k.create)(list, album, nullptr);
        db->endTransaction();
        KRPhotoListDelete(list);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(std::string(made->name()->UTF8String()), k.storedName);
        EXPECT_EQ(currentName(), k.storedName) << "the product is chosen";
        ASSERT_FALSE(projects->calls.empty());
        EXPECT_EQ(projects->calls.front(), "type " + std::to_string(k.type)) << "the type comes before the album is made";
        EXPECT_EQ(c->currentDisplay(), projects.get()) << "the chosen product opens in the print project editor";
        EXPECT_EQ(storedOne(k.storedName),
                  "BookAlbum " + std::to_string(k.type) + " " + keysText({photos[0], photos[2]}));
    }
    EXPECT_FALSE(c->documentUndoManager()->canUndo()) << "a print product is not undone";
}

TEST_F(PrintProductsTest, TwoBooksInARowFromOneAlbumGetDifferentNamesAndAGivenNameIsKept)
{
    Album *album = beach();
    show(album);
    db->beginWriteTransaction();
    Album *first = c->CreateBookFromSelection(nullptr, album, nullptr);
    Album *second = c->CreateBookFromSelection(nullptr, album, ""_ns);
    Album *given = c->CreateBookFromSelection(nullptr, album, name("Summer"));
    db->endTransaction();
    ASSERT_TRUE(first && second && given);
    EXPECT_EQ(std::string(first->name()->UTF8String()), "Beach Book");
    EXPECT_EQ(std::string(second->name()->UTF8String()), "Beach Book 2");
    EXPECT_EQ(std::string(given->name()->UTF8String()), "Summer");
    // From the library the untitled name.
    show(mgr->archiveAlbum());
    db->beginWriteTransaction();
    Album *untitled = c->CreateBookFromSelection(nullptr, mgr->archiveAlbum(), nullptr);
    db->endTransaction();
    ASSERT_NE(untitled, nullptr);
    EXPECT_EQ(std::string(untitled->name()->UTF8String()), "untitled book");
    EXPECT_EQ(stored({"Beach Book", "Beach Book 2", "Summer", "untitled book"}),
              (std::vector<std::string>{"BookAlbum 0 none", "BookAlbum 0 none", "BookAlbum 0 none",
                                        "BookAlbum 0 none"}));
}

TEST_F(PrintProductsTest, TheCommandsOpenTheirThemeSheetsAndOnlyTheCalendarGoesOnToItsData)
{
    show(beach());
    using Command = void (ArchiveController::*)(const id &);
    const struct {
        Command command;
        const char *reset;
        size_t panel;
    } cases[] = {
        {&ArchiveController::makeNewBook, "reset book", 0},
        {&ArchiveController::makeNewCalendar, "reset calendar", 1},
        {&ArchiveController::makeNewCard, "reset card", 3},
        {&ArchiveController::makeNewCutSheet, "reset cut sheet", 4},
        {&ArchiveController::makeNewThemedSlideshow, "reset slideshow", 5},
    };
    const size_t albums = mgr->allAlbums().size();
    for (const auto &k : cases) {
        SCOPED_TRACE(k.reset);
        (c->*k.command)(nullptr);
        ASSERT_NE(projects, nullptr);
        NSPanel *panel = projects->panels[k.panel].get();
        EXPECT_EQ(layout.window->attachedSheet(), static_cast<NSWindow *>(panel));
        ASSERT_GE(projects->calls.size(), 2u);
        EXPECT_EQ(projects->calls[projects->calls.size() - (k.panel == 4 ? 2 : 1)], k.reset);
        NSApp->endSheet(panel, 1);
        KRVirtualScreen::drain();
        if (k.panel == 1) {
            EXPECT_EQ(layout.window->attachedSheet(), static_cast<NSWindow *>(projects->panels[2].get()))
                << "the calendar's data sheet follows its theme";
            NSApp->endSheet(projects->panels[2].get(), 1);
            KRVirtualScreen::drain();
        }
        if (k.panel == 4) {
            EXPECT_EQ(projects->calls.back(), "setup print album");
        }
        EXPECT_EQ(layout.window->attachedSheet(), nullptr);
    }
    EXPECT_EQ(std::count(projects->calls.begin(), projects->calls.end(), "setup"), 1) << "set up once";
    EXPECT_EQ(mgr->allAlbums().size(), albums + 4)
        << "the book, calendar, card and themed slideshow are made; the cut sheet makes its print album's project";

    // Cancelled, the calendar and cut-sheet sheets go no further.
    projects->calls.clear();
    c->makeNewCalendar(nullptr);
    NSApp->endSheet(projects->panels[1].get(), 0);
    c->makeNewCutSheet(nullptr);
    NSApp->endSheet(projects->panels[4].get(), 0);
    KRVirtualScreen::drain();
    EXPECT_EQ(layout.window->attachedSheet(), nullptr);
    EXPECT_EQ(std::count(projects->calls.begin(), projects->calls.end(), "setup print album"), 0);
}

TEST_F(PrintProductsTest, APrintProjectNeedsChosenPhotosInTheLibrarysOwnViews)
{
    show(mgr->archiveAlbum());
    answer("OK");
    c->makeNewPrintProject(nullptr);
    EXPECT_TRUE(mScreen->scriptFinished()) << mScreen->scriptFailure();
    EXPECT_TRUE(alertSaid("No photos are selected"));
    EXPECT_EQ(layout.window->attachedSheet(), nullptr) << "no sheet is opened";

    choose({1, 3});
    const std::vector<Key> chosen = chosenKeys();
    ASSERT_EQ(chosen.size(), 2u);
    c->makeNewPrintProject(nullptr);
    ASSERT_NE(projects, nullptr);
    EXPECT_EQ(layout.window->attachedSheet(), static_cast<NSWindow *>(projects->panels[4].get()));
    EXPECT_EQ(keysText(projects->cutSheetPhotos), keysText(chosen));
    NSApp->endSheet(projects->panels[4].get(), 0);
    KRVirtualScreen::drain();

    // Any other album: its visible photos when nothing is chosen.
    show(beach());
    c->photoView()->deselectAll(nullptr);
    c->makeNewPrintProject(nullptr);
    EXPECT_EQ(keysText(projects->cutSheetPhotos), keysText({photos[0], photos[1], photos[2]}));
    NSApp->endSheet(projects->panels[4].get(), 0);
}

TEST_F(PrintProductsTest, AnAcceptedThemeSheetMakesItsProductOfTheAlbumsPhotosAndACancelledOneNothing)
{
    Album *album = beach();
    using Command = void (ArchiveController::*)(const id &);
    const struct {
        Command command;
        std::vector<size_t> sheets;  // the panels ended, in order
        NSInteger code;              // the last sheet's answer
        const char *storedName;
        const char *stored;
        const char *lastCall;
    } cases[] = {
        {&ArchiveController::makeNewBook, {0}, 1, "Beach Book", "BookAlbum 0 ", "unplaced photos"},
        {&ArchiveController::makeNewCalendar, {1, 2}, 1, "Beach Calendar", "BookAlbum 1 ", "unplaced photos"},
        {&ArchiveController::makeNewCard, {3}, 1, "Beach Card", "BookAlbum 2 none", "unplaced photos"},
        {&ArchiveController::makeNewThemedSlideshow, {5}, 1, "Beach Slideshow", "BookAlbum 3 ", "page thumbs"},
        {&ArchiveController::makeNewBook, {0}, 0, "Beach Book 2", "missing", "reset book"},
        {&ArchiveController::makeNewCalendar, {1, 2}, 0, "Beach Calendar 2", "missing", "reset calendar"},
        {&ArchiveController::makeNewCard, {3}, 0, "Beach Card 2", "missing", "reset card"},
        {&ArchiveController::makeNewThemedSlideshow, {5}, 0, "Beach Slideshow 2", "missing", "reset slideshow"},
    };
    const std::string all = keysText({photos[0], photos[1], photos[2]});
    for (const auto &k : cases) {
        SCOPED_TRACE(std::string(k.storedName) + " code " + std::to_string(k.code));
        show(album);
        c->photoView()->deselectAll(nullptr);
        projects->calls.clear();
        (c->*k.command)(nullptr);
        for (size_t i = 0; i < k.sheets.size(); ++i) {
            NSPanel *panel = projects->panels[k.sheets[i]].get();
            ASSERT_EQ(layout.window->attachedSheet(), static_cast<NSWindow *>(panel));
            NSApp->endSheet(panel, i + 1 == k.sheets.size() ? k.code : 1);
            KRVirtualScreen::drain();
        }
        EXPECT_EQ(layout.window->attachedSheet(), nullptr);
        // A card takes only chosen photos; the others the album's when none is chosen.
        const std::string stored = k.stored;
        const std::string expected = stored.back() == ' ' ? stored + all : stored;
        EXPECT_EQ(storedOne(k.storedName), expected);
        ASSERT_FALSE(projects->calls.empty());
        EXPECT_EQ(projects->calls.back(), k.lastCall);
        EXPECT_EQ(c->pendingProductName(), nullptr) << "the window lets go of the name";
    }
}

TEST_F(PrintProductsTest, ABookLaidOutByTheProductTakesTheChosenPhotosOrTheAlbumsAndFlows)
{
    Album *album = beach();
    show(album);
    choose({1});
    const std::vector<Key> chosen = chosenKeys();
    Album *made = c->_makeNewBookWithFlow(nullptr, -1, name("Chosen").get());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(storedOne("Chosen"), "BookAlbum 0 " + keysText(chosen));
    ASSERT_NE(projectOf(made), nullptr);
    EXPECT_TRUE(projectOf(made)->autoflow);

    show(album);
    c->photoView()->deselectAll(nullptr);
    made = c->_makeNewCalendarWithFlow(nullptr, -1, name("Whole").get());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(storedOne("Whole"), "BookAlbum 1 " + keysText({photos[0], photos[1], photos[2]}));
    EXPECT_TRUE(projectOf(made)->autoflow);

    // Any code but 1 and -1 makes nothing.
    const size_t albums = mgr->allAlbums().size();
    EXPECT_EQ(c->_makeNewBookWithFlow(nullptr, 0, name("Never").get()), nullptr);
    EXPECT_EQ(mgr->allAlbums().size(), albums);
    EXPECT_EQ(storedOne("Never"), "missing");
}

TEST_F(PrintProductsTest, ABookPlacedByHandFromTheLibraryWithNothingChosenAsksLaterOrNow)
{
    Album *library = mgr->archiveAlbum();
    show(library);
    ASSERT_NE(c->printProjectController(), nullptr);
    ASSERT_NE(projects, nullptr);
    std::vector<Key> all;
    db->beginTransaction();
    all = library->visiblePhotoKeys();
    db->endTransaction();

    const struct {
        const char *button, *bookName;
        std::string photos;
    } cases[] = {
        {"Add Photos Later", "Later", "none"},
        {"Use All Photos", "Now", keysText(all)},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.button);
        show(library);
        c->photoView()->deselectAll(nullptr);
        projects->calls.clear();
        answer(k.button);
        Album *made = c->_makeNewBookWithFlow(nullptr, 1, name(k.bookName).get());
        EXPECT_TRUE(mScreen->scriptFinished()) << mScreen->scriptFailure();
        EXPECT_TRUE(alertSaid("No photos are selected"));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(storedOne(k.bookName), "BookAlbum 0 " + k.photos);
        RecordingProject *project = projectOf(made);
        ASSERT_NE(project, nullptr);
        EXPECT_EQ(joined(project->log), "quiet, notify") << "quiet while the photos go in";
        EXPECT_FALSE(project->autoflow);
        EXPECT_FALSE(project->placard);
        EXPECT_EQ(projects->calls.back(), "unplaced photos");
    }
    // Chosen photos: no question.
    show(library);
    choose({0, 2});
    const std::vector<Key> chosen = chosenKeys();
    Album *made = c->_makeNewBookWithFlow(nullptr, 1, name("Picked").get());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(storedOne("Picked"), "BookAlbum 0 " + keysText(chosen));
}

TEST_F(PrintProductsTest, ACardWithNothingChosenAlwaysShowsItsPlacard)
{
    Album *album = beach();
    const struct {
        std::vector<NSUInteger> rows;
        const char *cardName;
        bool placard;
    } cases[] = {{{}, "Empty", true}, {{0, 1}, "Two", false}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.cardName);
        show(album);
        c->photoView()->deselectAll(nullptr);
        if (!k.rows.empty())
            choose(k.rows);
        const std::vector<Key> chosen = chosenKeys();
        c->_makeNewCardWithFlow(nullptr, 0, name(k.cardName).get());
        Album *made = named(k.cardName);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(storedOne(k.cardName), "BookAlbum 2 " + keysText(chosen)) << "the code is not looked at";
        ASSERT_NE(projectOf(made), nullptr);
        EXPECT_EQ(projectOf(made)->placard, k.placard);
        EXPECT_EQ(projects->calls.back(), "unplaced photos");
    }
}

TEST_F(PrintProductsTest, ACutSheetFromTheLibraryTakesItsFirstStillAThemedSlideshowNeverShowsThePlacard)
{
    Album *library = mgr->archiveAlbum();
    Key first = 0;
    db->beginTransaction();
    for (Key key : library->visiblePhotoKeys())
        if (!db->photoForKey(key)->isMovie()) {
            first = key;
            break;
        }
    db->endTransaction();
    ASSERT_NE(first, 0u);
    const struct {
        void (ArchiveController::*flow)(NSWindow *, NSInteger, void *);
        const char *productName;
        int type;
        bool placard;
    } cases[] = {
        {&ArchiveController::_makeNewCutSheetWithFlow, "Sheet", 4, true},
        {&ArchiveController::_makeNewThemedSlideshowWithFlow, "Show", 3, false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.productName);
        show(library);
        c->photoView()->deselectAll(nullptr);
        c->printProjectController();
        (c->*k.flow)(nullptr, 5, name(k.productName).get());
        Album *made = named(k.productName);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(storedOne(k.productName), "BookAlbum " + std::to_string(k.type) + " " + std::to_string(first));
        ASSERT_NE(projectOf(made), nullptr);
        EXPECT_EQ(projectOf(made)->placard, k.placard);
        EXPECT_EQ(projects->calls.back(), "page thumbs");
    }
    // Another album with nothing chosen: its photos.
    show(beach());
    c->photoView()->deselectAll(nullptr);
    c->_makeNewCutSheetWithFlow(nullptr, 1, name("Beach sheet").get());
    EXPECT_EQ(storedOne("Beach sheet"), "BookAlbum 4 " + keysText({photos[0], photos[1], photos[2]}));
}

// A card, a cut sheet and a themed slideshow are laid out from their photos
// as their project is made: the album holds the chosen photos when its
// project is loaded. A book and a calendar are made empty and their photos
// come after, to their shelf.
TEST_F(PrintProductsTest, ACardACutSheetAndAThemedSlideshowHoldTheirPhotosAsTheirProjectIsMade)
{
    const struct {
        void (*flow)(ArchiveController &, NSString *);
        const char *productName;
        int type;
        bool withPhotos;
    } cases[] = {
        {[](ArchiveController &w, NSString *n) { w._makeNewCutSheetWithFlow(nullptr, 1, n); }, "Laid Sheet", 4, true},
        {[](ArchiveController &w, NSString *n) { w._makeNewThemedSlideshowWithFlow(nullptr, 1, n); }, "Laid Show", 3, true},
        {[](ArchiveController &w, NSString *n) { w._makeNewCardWithFlow(nullptr, 1, n); }, "Laid Card", 2, true},
        {[](ArchiveController &w, NSString *n) { w._makeNewBookWithFlow(nullptr, 1, n); }, "Shelf Book", 0, false},
        {[](ArchiveController &w, NSString *n) { w._makeNewCalendarWithFlow(nullptr, 1, n); }, "Shelf Calendar", 1, false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.productName);
        show(beach());
        choose({0, 1});
        const std::vector<Key> chosen = chosenKeys();
        c->printProjectController();
        const size_t before = projects->madeWith.size();
        k.flow(*c, name(k.productName).get());
        ASSERT_NE(named(k.productName), nullptr);
        ASSERT_EQ(projects->madeWith.size(), before + 1) << "one project made";
        EXPECT_EQ(keysText(projects->madeWith.back()), k.withPhotos ? keysText(chosen) : keysText({}));
        EXPECT_EQ(storedOne(k.productName), "BookAlbum " + std::to_string(k.type) + " " + keysText(chosen))
            << "the album holds the chosen photos in the end";
    }
}

TEST_F(PrintProductsTest, OutsideTheEventsTheSheetCarriesNoNameAndTheProductIsNamedAfterTheAlbum)
{
    show(beach());
    c->makeNewCard(nullptr);
    EXPECT_EQ(c->pendingProductName(), nullptr);
    NSApp->endSheet(projects->panels[3].get(), 1);
    KRVirtualScreen::drain();
    c->_makeNewCardWithFlow(nullptr, 1, nullptr);
    EXPECT_NE(named("Beach Card"), nullptr);
}

TEST_F(PrintProductsTest, ASlideshowTakesTheChosenPhotosOrTheAlbumsAndIsUndone)
{
    Album *album = beach();
    show(album);
    choose({2});
    const std::vector<Key> chosen = chosenKeys();
    c->makeNewSlideShow(nullptr);
    Album *made = named("Beach Slideshow");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(dynamic_cast<SlideshowAlbum *>(made));
    EXPECT_EQ(currentName(), "Beach Slideshow");
    EXPECT_EQ(storedOne("Beach Slideshow"), "SlideshowAlbum - " + keysText(chosen));

    NSUndoManager *undo = c->documentUndoManager();
    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    EXPECT_EQ(named("Beach Slideshow"), nullptr);
    EXPECT_EQ(storedOne("Beach Slideshow"), "missing");
    undo->redo();
    EXPECT_NE(named("Beach Slideshow"), nullptr);
    EXPECT_EQ(storedOne("Beach Slideshow"), "SlideshowAlbum - " + keysText(chosen));

    // Nothing chosen: the album's photos; without the selection: empty.
    show(album);
    c->photoView()->deselectAll(nullptr);
    c->CreateSlideshowFromCurrentSelection(album, nullptr);
    EXPECT_EQ(storedOne("Beach Slideshow 2"), "SlideshowAlbum - " + keysText({photos[0], photos[1], photos[2]}));
    show(album);
    choose({0});
    c->CreateSlideshow(album, false, name("Blank"));
    EXPECT_EQ(storedOne("Blank"), "SlideshowAlbum - none");
}

class PeopleSlideshowNameTest : public PrintProductsTest {
protected:
    void SetUp() override
    {
        PrintProductsTest::SetUp();
    }
};

TEST_F(PeopleSlideshowNameTest, ASlideshowOfTwoChosenPeopleIsNamedAfterThemInOrder)
{
    auto display = makeRef<PeopleDisplay>();
    std::vector<KRPersonSelectable *> people;  // one reference each, released at the end
    for (const char *person : {"Ann", "Bo"}) {
        people.push_back(new KRPersonSelectable());
        people.back()->setPersonName(NSString::stringWithUTF8String(person));
    }
    display->people = people;
    KRViewController *shown = c->currentDisplay();
    c->setDisplayView(display.get());
    EXPECT_EQ(std::string(c->getSuggestedSlideshowName(named("Beach"))->UTF8String()), "Ann and Bo Slideshow");
    std::swap(display->people[0], display->people[1]);
    EXPECT_EQ(std::string(c->getSuggestedSlideshowName(named("Beach"))->UTF8String()), "Bo and Ann Slideshow");
    display->people.clear();
    EXPECT_EQ(std::string(c->getSuggestedSlideshowName(named("Beach"))->UTF8String()), "Beach Slideshow");
    EXPECT_EQ(std::string(c->getSuggestedSlideshowName(nullptr)->UTF8String()), "untitled slideshow");
    c->setDisplayView(shown);
    for (KRPersonSelectable *person : people)
        person->release();
}

TEST_F(PrintProductsTest, TheCommandsAreRefusedWhileASheetIsOpenAndPrintProductsWithoutAController)
{
    show(beach());
    auto enabled = [&](const char *action) {
        auto item = makeRef<NSMenuItem>();
        item->setAction(SEL(action));
        return c->validateMenuItem(item.get());
    };
    const char *actions[] = {"makeNewBook:",           "makeNewCalendar:",     "makeNewCard:",     "makeNewCutSheet:",
                             "makeNewThemedSlideshow:", "makeNewPrintProject:", "makeNewSlideShow:"};
    for (const char *action : actions)
        EXPECT_TRUE(enabled(action)) << action;
    c->makeNewBook(nullptr);
    ASSERT_NE(layout.window->attachedSheet(), nullptr);
    for (const char *action : actions)
        EXPECT_FALSE(enabled(action)) << action << " while a sheet is open";
    c->prepareForRelease();
    KRVirtualScreen::drain();
    EXPECT_EQ(layout.window->attachedSheet(), nullptr) << "the window going ends the theme sheet";
    EXPECT_EQ(c->pendingProductName(), nullptr);
}

class NoPrintProjectsTest : public ArchiveWindowTest {};

TEST_F(NoPrintProjectsTest, WithoutAPrintProjectControllerNoSheetOpensAndTheCommandsAreOff)
{
    auto enabled = [&](const char *action) {
        auto item = makeRef<NSMenuItem>();
        item->setAction(SEL(action));
        return c->validateMenuItem(item.get());
    };
    EXPECT_EQ(c->printProjectController(), nullptr);
    EXPECT_FALSE(enabled("makeNewBook:"));
    EXPECT_FALSE(enabled("makeNewPrintProject:"));
    EXPECT_TRUE(enabled("makeNewSlideShow:")) << "slideshows need no print project controller";
    c->makeNewBook(nullptr);
    c->makeNewCutSheet(nullptr);
    EXPECT_EQ(layout.window->attachedSheet(), nullptr);
}

}  // namespace

class EventProductNamesTest : public PrintProductsTest {
protected:
    void SetUp() override
    {
        modes.withEvents = true;
        PrintProductsTest::SetUp();
    }
};

TEST_F(EventProductNamesTest, AChosenEventNamesTheProductInTheEventsAlbumOnly)
{
    db->beginWriteTransaction();
    KRRoll *event = db->photoForKey(photos[0])->roll();
    ASSERT_NE(event, nullptr);
    event->setName("Picnic"_ns);
    db->endTransaction();
    c->switchToOrganizeView();
    show(mgr->eventsAlbum());
    KRVirtualScreen::drain();
    KREventViewController *mode = c->eventViewController();
    ASSERT_NE(mode, nullptr);
    mode->viewWasInstalled();  // the fake import views install nothing themselves
    auto text = [](const Ref<NSString> &s) { return s ? std::string(s->UTF8String()) : "(nil)"; };
    EXPECT_EQ(text(c->eventBasedProductNameUsingFormat("BookName"_ns)), "(nil)") << "no event chosen";

    KRPhotoList *list = KRPhotoListNew();
    db->beginTransaction();
    KRPhotoListAddPhoto(list, db->photoForKey(photos[0]));
    db->endTransaction();
    KRSelectionList *chosen = KRSelectionListNewFromPhotoListDelete(list);
    mode->eventView()->installSelection(chosen);
    KRSelectionListDelete(chosen);
    const struct {
        const char *format, *expected;
    } cases[] = {{"BookName", "Picnic Book"},     {"CalendarName", "Picnic Calendar"}, {"CardName", "Picnic Card"},
                 {"PrinterName", "Picnic Print"}, {"SlideshowName", "Picnic Slideshow"}};
    for (const auto &k : cases)
        EXPECT_EQ(text(c->eventBasedProductNameUsingFormat(NSString::stringWithUTF8String(k.format))), k.expected);
    EXPECT_EQ(text(c->eventBasedProductNameUsingFormat(nullptr)), "Picnic");

    // The name travels with the theme sheet until a product is made.
    c->makeNewBook(nullptr);
    EXPECT_EQ(text(c->pendingProductName()), "Picnic Book");
    const size_t albums = mgr->allAlbums().size();
    NSApp->endSheet(projects->panels[0].get(), 1);
    KRVirtualScreen::drain();
    EXPECT_EQ(mgr->allAlbums().size(), albums + 1) << "the accepted sheet makes the book";
    Album *made = named("Picnic Book");
    ASSERT_NE(made, nullptr);
    std::vector<Key> inEvent;
    db->beginTransaction();
    for (Key key : photos)
        if (db->photoForKey(key)->roll() == event)
            inEvent.push_back(key);
    db->endTransaction();
    EXPECT_EQ(storedOne("Picnic Book"), "BookAlbum 0 " + keysText(inEvent)) << "of the chosen event's photos";
    EXPECT_EQ(c->pendingProductName(), nullptr) << "let go once the product is made";

    // Any other album: no event-based name.
    show(mgr->archiveAlbum());
    EXPECT_EQ(text(c->eventBasedProductNameUsingFormat("BookName"_ns)), "(nil)");
}

// Printing over the shown mode: the print project editor prints itself,
// any other display starts a print project of the selection, and without a
// cut-sheet theme an alert says so and nothing starts.
class PrintCommandTest : public PrintProductsTest {
protected:
    void SetUp() override
    {
        PrintProductsTest::SetUp();
        if (HasFatalFailure())
            return;
    }
};

TEST_F(PrintCommandTest, PrintingGoesToTheShownPrintProjectOrStartsOneAndNeedsACutSheetTheme)
{
    show(beach());
    auto other = makeRef<KRViewController>();
    const struct {
        const char *what;
        bool themes;
        bool editorShown;
        const char *lastCall;  // of the print project controller
        bool cutSheetSheet;
    } cases[] = {
        {"the print project editor shown", true, true, "print book", false},
        {"another display", true, false, "prepare cut sheet", true},
        {"no cut-sheet theme, editor shown", false, true, "(none)", false},
        {"no cut-sheet theme", false, false, "(none)", false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        projects->cutSheetThemes = k.themes;
        projects->calls.clear();
        c->setDisplayView(k.editorShown ? static_cast<KRViewController *>(projects.get()) : other.get());
        if (!k.themes)
            answer("OK");
        c->printDocument(nullptr);
        KRVirtualScreen::drain();
        if (!k.themes) {
            EXPECT_TRUE(alertSaid("No print themes are installed"));
            EXPECT_TRUE(
                alertSaid("Printing needs at least one print theme. Install the print themes and try again."));
        }
        const std::string last = projects->calls.empty() ? "(none)" : projects->calls.back();
        EXPECT_EQ(last, k.lastCall);
        NSWindow *sheet = layout.window->attachedSheet();
        EXPECT_EQ(sheet == static_cast<NSWindow *>(projects->panels[4].get()), k.cutSheetSheet);
        if (sheet)
            NSApp->endSheet(sheet, 0);
        KRVirtualScreen::drain();
    }
    c->setDisplayView(nullptr);
}

TEST_F(PrintCommandTest, PageCommandsReachThePrintProjectEditorWithTheirSender)
{
    projects->calls.clear();
    c->selectPageType(nullptr);
    c->selectPageDesign(nullptr);
    c->selectPageType(nullptr);
    EXPECT_EQ(joined(projects->calls), "page type, page design, page type");
    // Through the window's own dispatch, as a menu item sends it.
    projects->calls.clear();
    ASSERT_TRUE(c->respondsToSelector(SEL("selectPageDesign:")));
    c->performSelector(SEL("selectPageDesign:"), nullptr);
    EXPECT_EQ(joined(projects->calls), "page design");
}

TEST_F(ArchiveWindowTest, TheEndOfAReviewLetsGoOfTheReviewController)
{
    auto review = makeRef<NSObject>();
    KRWeak<NSObject> watched(review.get());
    c->setReviewController(review.get());
    review = nullptr;
    ASSERT_NE(watched.get(), nullptr) << "the window holds its review controller";
    ASSERT_TRUE(c->respondsToSelector(SEL("exitingReview:")));
    c->performSelector(SEL("exitingReview:"), nullptr);
    EXPECT_EQ(c->reviewController(), nullptr);
    EXPECT_EQ(watched.get(), nullptr) << "and nothing else keeps it";
    c->exitingReview(nullptr);  // twice: nothing to let go of
    EXPECT_EQ(c->reviewController(), nullptr);
}

// A print project's slideshow is played by the print project editor, with the mode and the screen.
TEST_F(PrintProductsTest, APrintProjectsSlideshowIsPlayedByTheEditor)
{
    Album *album = beach();
    db->beginWriteTransaction();
    album->setGroup(kBookGroup);
    db->endTransaction();
    show(album);
    projects->calls.clear();
    c->showSlides(nullptr, 2, 1);
    EXPECT_EQ(projects->calls, std::vector<std::string>{"play 2 1"});
}

// The new-album sheet's product kinds: the theme panel's picker is shown in
// the sheet, goes back before the making, and OK makes the product under the
// typed name (the calendar after its data sheet).
TEST_F(PrintProductsTest, TheNewAlbumSheetMakesAProductWithTheEditorsThemePickerUnderTheTypedName)
{
    Album *album = beach();
    const std::string all = keysText({photos[0], photos[1], photos[2]});
    const struct {
        const char *identifier;
        size_t panel;
        NSTextField *AddAlbum::*name;
        NSView *AddAlbum::*picker;
        const char *typed, *reset, *stored;
        bool dataSheet;
    } cases[] = {
        {"Book", 0, &AddAlbum::mBookNameText, &AddAlbum::mBookPickerView, "Summer", "reset book", "BookAlbum 0 ", false},
        {"Card", 3, &AddAlbum::mCardNameText, &AddAlbum::mCardPickerView, "Thanks", "reset card", "BookAlbum 2 none",
         false},
        {"Calendar", 1, &AddAlbum::mCalendarNameText, &AddAlbum::mCalendarPickerView, "Year", "reset calendar",
         "BookAlbum 1 ", true},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.identifier);
        show(album);
        c->photoView()->deselectAll(nullptr);
        projects->calls.clear();
        c->addAlbum(nullptr);
        KRVirtualScreen::drain();
        auto *panel = dynamic_cast<AddAlbumPanel *>(layout.window->attachedSheet());
        ASSERT_TRUE(panel && panel->addAlbum());
        Ref<AddAlbum> sheet(panel->addAlbum());
        NSToolbar *toolbar = panel->toolbar();
        Ref<NSArray> items = toolbar->items();
        NSInteger index = -1;
        for (NSUInteger i = 0; i < items->count(); ++i)
            if (kr_cast<NSToolbarItem>(items->objectAtIndex(i))->itemIdentifier()->isEqualToString(
                    NSString::stringWithUTF8String(k.identifier)))
                index = static_cast<NSInteger>(i);
        ASSERT_GE(index, 0);
        ASSERT_TRUE(kr_cast<NSToolbarItem>(items->objectAtIndex(index))->isEnabled());
        auto *bar = static_cast<KRWindowToolbarView *>(toolbar->barView());
        const NSRect r = bar->rectOfItemAtIndex(index);
        mScreen->click(panel->convertBaseToScreen(bar->convertPointToView(NSMakePoint(NSMidX(r), NSMidY(r)), nullptr)));
        KRVirtualScreen::drain();
        NSPanel *themes = projects->panels[k.panel].get();
        EXPECT_EQ(themes->contentView()->superview(), sheet.get()->*k.picker);
        EXPECT_EQ(projects->calls.back(), k.reset);
        NSTextField *field = sheet.get()->*k.name;
        mScreen->click(KRVirtualScreen::screenCenterOfView(field));
        mScreen->key("a", 0, NSCommandKeyMask);
        mScreen->type(k.typed);
        KRVirtualScreen::drain();
        sheet->ok(nullptr);
        KRVirtualScreen::drain();
        EXPECT_EQ(themes->contentView()->window(), themes) << "the picker went back";
        if (k.dataSheet) {
            ASSERT_EQ(layout.window->attachedSheet(), static_cast<NSWindow *>(projects->panels[2].get()));
            NSApp->endSheet(projects->panels[2].get(), 1);
            KRVirtualScreen::drain();
        }
        EXPECT_EQ(layout.window->attachedSheet(), nullptr);
        const std::string stored = k.stored;
        EXPECT_EQ(storedOne(k.typed), stored.back() == ' ' ? stored + all : stored);
    }
}
