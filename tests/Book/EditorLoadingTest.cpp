// The editor loads the current album's project: a second load of the same
// album keeps what is shown, an album without a valid theme is refused, a
// single-sided book becomes double-sided with a blank page before each inside
// page, the last viewed page comes back, conversion notes are cleared, and a
// new album takes its kind before its first project.
#include "BookProjectSupport.h"
#include "tests/Browser/FakeArchiveHost.h"
#include "ThemeTestSupport.h"

#include "Album/Album.h"
#include "Album/AlbumKinds.h"
#include "Book/Editor/KRBookController.h"
#include "platform/AppKit/NSTextField.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRBookProjectFactory.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"
#include "platform/AppKit/KRTerminalFrontEnd.h"
#include "platform/AppKit/NSTabView.h"
#include "ui/controls/ArchiveControllerHost.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/AppKit/NSStepper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using booktest::generated;
using booktest::home;
using book_test::ns;

std::string str(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

// The main window as the editor sees it: its current album and nothing else.
struct FakeWindow : pvtest::FakeArchiveHost {
    Album *current = nullptr;
    Album *currentAlbum() override { return current; }
};

// An editor whose theme panels have chosen a theme.
class ChoosingEditor : public KRBookController {
public:
    Ref<KRTemplate> selectedTheme() override { return chosen; }
    Ref<KRTemplate> chosen;
};

class EditorLoading : public ::testing::Test {
protected:
    void SetUp() override {
        home().apply();
        home().clear();
        KRTemplate::_resetCatalogue();
        BookProjectFactory::setShared(&factory);
        editor = makeRef<ChoosingEditor>();
        editor->setController(&window);
        // Alerts are answered with their default button and written to a file.
        shownPath = home().root + "/alerts.txt";
        shownFD = ::open(shownPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        nothingTyped = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        KRTerminalFrontEnd::install(std::make_unique<KRTerminalFrontEnd>(nothingTyped, shownFD, shownFD, false, true));
    }
    void TearDown() override {
        KRTerminalFrontEnd::install(nullptr);
        for (int fd : {shownFD, nothingTyped})
            if (fd >= 0) ::close(fd);
        editor = nullptr;
        for (const auto &a : albums) a->prepareForRelease();
        albums.clear();
        BookProjectFactory::setShared(nullptr);
        KRTemplate::_resetCatalogue();
    }
    Ref<KRTemplate> theme(const char *name, const char *product) {
        const std::string d = booktest::photoPageDesign("Two", 2);
        booktest::writeTheme(generated(), name,
                             std::string(R"({"ProductType": ")") + product +
                                 R"(", "ProductWidth": 700, "ProductHeight": 500, "DefaultCyclePages": ["Two"]})",
                             R"({"Width": 700, "Height": 500, "Pages": [)" + d + ", " +
                                 booktest::photoPageDesign("Page-Blank", 0) + "]}");
        return KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(ns(name)));
    }
    // A book album showing a project of the theme with pages of those designs.
    BookAlbum *albumWithProject(KRTemplate *t, std::vector<const char *> designs, bool doubleSided) {
        auto owner = makeRef<BookAlbum>();
        albums.push_back(owner);
        Ref<KRBook> project = KRBook::initWithAlbum(owner.get(), t);  // on the theme, given to the album
        project->removeAllPages();
        for (const char *d : designs) {
            Ref<KRPage> page = KRPage::initWithPage(t->prototype()->pageWithPageDesign(ns("Two")).get(), project.get());
            page->setPageDesign(ns(d));
            project->addPage(page);
        }
        project->setDoubleSided(doubleSided);
        owner->setBook(project.get());
        window.current = owner.get();
        return owner.get();
    }
    std::vector<std::string> designs() const {
        std::vector<std::string> out;
        for (const auto &p : editor->book()->pages()) out.push_back(str(p->pageDesign()));
        return out;
    }

    // How often the text was shown in an alert.
    size_t alertsShowing(const char *text) const {
        std::ifstream in(shownPath);
        std::stringstream all;
        all << in.rdbuf();
        const std::string shown = all.str();
        size_t n = 0;
        for (size_t at = shown.find(text); at != std::string::npos; at = shown.find(text, at + 1)) ++n;
        return n;
    }

    std::string shownPath;
    int shownFD = -1, nothingTyped = -1;
    KRBookProjectFactory factory;
    FakeWindow window;
    Ref<ChoosingEditor> editor;
    std::vector<Ref<BookAlbum>> albums;
};

}  // namespace

TEST_F(EditorLoading, SecondLoadOfTheSameAlbumKeepsItsProject) {
    Ref<KRTemplate> t = theme("Load-Hard", "HardcoverBook");
    BookAlbum *owner = albumWithProject(t.get(), {"A", "B"}, true);
    ASSERT_TRUE(editor->loadCurrentBook());
    KRBook *shown = editor->book();
    EXPECT_EQ(shown, owner->bookIfLoaded());
    EXPECT_TRUE(editor->bookInterfaceDidLoad());
    EXPECT_EQ(shown->album(), owner);
    EXPECT_EQ(editor->pageCount(), 2u);
    EXPECT_EQ(editor->bookTemplate(), t.get());
    ASSERT_TRUE(editor->loadCurrentBook());
    EXPECT_EQ(editor->book(), shown);
    EXPECT_EQ(designs(), (std::vector<std::string>{"A", "B"}));
}

// The size fields show the project in inches (700 x 500 points) and set its sides.
TEST_F(EditorLoading, TheSizeFieldsShowAndSetTheProjectsSizeInInches) {
    Ref<KRTemplate> t = theme("Load-Size", "HardcoverBook");
    albumWithProject(t.get(), {"A", "B"}, true);
    editor->loadNib();
    ASSERT_TRUE(editor->loadCurrentBook());
    NSTextField *width = editor->bookWidthText(), *height = editor->bookHeightText();
    ASSERT_TRUE(width && height);
    EXPECT_EQ(width->superview(), editor->bookSizeControlView());
    EXPECT_NEAR(width->doubleValue(), 700.0 / 72, 1e-4);
    EXPECT_NEAR(height->doubleValue(), 500.0 / 72, 1e-4);
    width->setDoubleValue(10);
    ASSERT_TRUE(width->sendAction(width->action(), width->target()));
    EXPECT_EQ(editor->book()->bookSize().width, 720);
    EXPECT_EQ(editor->book()->bookSize().height, 500);
    height->setDoubleValue(8.5);
    ASSERT_TRUE(height->sendAction(height->action(), height->target()));
    EXPECT_EQ(editor->book()->bookSize().height, 612);
    EXPECT_EQ(editor->book()->bookSize().width, 720);
}

TEST_F(EditorLoading, AlbumWithoutAValidThemeIsRefusedButItsProjectIsHeld) {
    auto owner = makeRef<BookAlbum>();
    albums.push_back(owner);
    Ref<KRBook> project = KRBook::init();  // no theme
    owner->setBook(project.get());
    window.current = owner.get();
    EXPECT_FALSE(editor->loadCurrentBook());
    EXPECT_EQ(editor->book(), project.get());
    EXPECT_FALSE(editor->bookInterfaceDidLoad());
    // Without a book album there is nothing to load.
    window.current = nullptr;
    EXPECT_FALSE(editor->loadCurrentBook());
    EXPECT_EQ(editor->book(), nullptr);
}

TEST_F(EditorLoading, SingleSidedBookGetsABlankPageBeforeEachInsidePage) {
    Ref<KRTemplate> t = theme("Load-Hard", "HardcoverBook");
    // A hardcover book: cover and flap, three inside pages, back flap and back cover.
    albumWithProject(t.get(), {"Cover", "Flap", "p1", "p2", "p3", "BackFlap", "Back"}, false);
    ASSERT_TRUE(editor->loadCurrentBook());
    const std::string blank = "KRSpecialPage-Blank";
    EXPECT_EQ(designs(), (std::vector<std::string>{"Cover", "Flap", blank, "p1", blank, "p2", blank, "p3", "BackFlap",
                                                   "Back"}));
    EXPECT_TRUE(editor->book()->isDoubleSided());
    EXPECT_EQ(alertsShowing("both sides of each sheet"), 1u);
    // Loaded again: already double-sided, nothing more is inserted.
    editor->resetBook(false);
    ASSERT_TRUE(editor->loadCurrentBook());
    EXPECT_EQ(editor->book()->pageCount(), 10u);
    EXPECT_EQ(alertsShowing("both sides of each sheet"), 1u);
}

// A slideshow chosen in its sheet comes as a new album of the book kind (the
// sheets give no other kind for a slideshow theme): its slides, never
// double-sided, get no blank pages between them and no alert, and the album
// becomes a slideshow.
TEST_F(EditorLoading, ASlideshowFromItsSheetGetsNoBlankPages) {
    editor->chosen = theme("Load-Show", "Slideshow");
    auto owner = makeRef<BookAlbum>();
    albums.push_back(owner);
    window.current = owner.get();
    editor->loadCurrentBookProductType();
    ASSERT_EQ(owner->productType(), KRBookController::kBookProduct);
    ASSERT_TRUE(editor->loadCurrentBook());
    EXPECT_EQ(designs(), (std::vector<std::string>{"Two", "Two"})) << "the slideshow's two slides at least";
    EXPECT_EQ(alertsShowing("both sides of each sheet"), 0u);
    EXPECT_EQ(owner->productType(), KRBookController::kSlideshowProduct);
}

TEST_F(EditorLoading, LastViewedPageComesBackAndNotesAreCleared) {
    Ref<KRTemplate> t = theme("Load-Hard", "HardcoverBook");
    auto stored = NSMutableDictionary::dictionary();
    {
        BookAlbum *scratch = albumWithProject(t.get(), {"A", "B", "C"}, true);
        dynamic_cast<KRBook *>(scratch->bookIfLoaded())->encodeWithDictionary(stored, true);
    }
    stored->setObject(NSNumber::numberWithInt(2), "LastViewedPage"_ns);
    auto owner = makeRef<BookAlbum>();
    albums.push_back(owner);
    owner->setBookData(stored);
    owner->addUpgradeMessage(3);
    window.current = owner.get();
    ASSERT_TRUE(editor->loadCurrentBook());
    ASSERT_TRUE(editor->currentPage());
    EXPECT_EQ(str(editor->currentPage()->pageDesign()), "C");
    EXPECT_FALSE(owner->hasUpgradeMessage(1));
    EXPECT_FALSE(owner->hasUpgradeMessage(2));
    EXPECT_EQ(owner->productType(), KRBookController::kBookProduct);
}

TEST_F(EditorLoading, NewAlbumTakesItsKindBeforeItsFirstProject) {
    Ref<KRTemplate> calendar = theme("Load-Wall", "WallCalendar");
    Ref<KRTemplate> card = theme("Load-Card", "Postcard");
    struct Case {
        const char *what;
        bool printAlbum;
        KRTemplate *chosen;
        int32_t kind;
    } cases[] = {{"print album", true, calendar.get(), KRBookController::kCutSheetProduct},
                 {"calendar theme", false, calendar.get(), KRBookController::kCalendarProduct},
                 {"card theme", false, card.get(), KRBookController::kCardProduct},
                 {"no theme chosen", false, nullptr, KRBookController::kBookProduct}};
    for (const auto &c : cases) {
        Ref<BookAlbum> owner = c.printAlbum ? Ref<BookAlbum>(makeRef<PrintAlbum>()) : makeRef<BookAlbum>();
        albums.push_back(owner);
        owner->setProductType(3);
        window.current = owner.get();
        editor->chosen = Ref<KRTemplate>(c.chosen);
        editor->loadCurrentBookProductType();
        EXPECT_EQ(owner->productType(), c.kind) << c.what;
    }
    // An album with a project keeps its kind.
    BookAlbum *withProject = albumWithProject(card.get(), {"A"}, true);
    withProject->setProductType(3);
    editor->chosen = calendar;
    editor->loadCurrentBookProductType();
    EXPECT_EQ(withProject->productType(), 3);
}

// A new calendar runs over 12 to 24 months, whatever the settings field asked:
// the field and its stepper are held to that range and the project has two
// pages a month and its cover, at the theme's page size.
TEST_F(EditorLoading, ANewCalendarHasTwelveToTwentyFourMonthsOfPages) {
    Ref<KRTemplate> calendar = theme("Load-Months", "WallCalendar");
    const struct {
        int asked, months;
        size_t pages;
    } cases[] = {{8, 12, 25}, {30, 24, 49}, {18, 18, 37}};
    for (const auto &c : cases) {
        auto owner = makeRef<BookAlbum>();
        albums.push_back(owner);
        window.current = owner.get();
        editor->chosen = calendar;
        editor->calendarNumberMonthsField()->setIntValue(c.asked);
        editor->calendarNumberMonthsStepper()->setIntValue(c.asked);
        ASSERT_TRUE(editor->loadCurrentBook()) << c.asked;
        EXPECT_EQ(editor->calendarNumberMonthsField()->intValue(), c.months) << c.asked;
        EXPECT_EQ(editor->calendarNumberMonthsStepper()->intValue(), c.months) << c.asked;
        ASSERT_NE(editor->book(), nullptr);
        EXPECT_EQ(editor->book()->pages().size(), c.pages) << c.asked;
        EXPECT_EQ(editor->productType(), KRBookController::kCalendarProduct);
        // The theme's page size (its description's 700 x 500), which the product file's sheets scale from.
        EXPECT_EQ(editor->book()->bookSize().width, 700) << c.asked;
        EXPECT_EQ(editor->book()->bookSize().height, 500) << c.asked;
    }
}

// The loaded project's album goes to the photo shelf of its kind, and the
// shelf the project last showed comes up again.
TEST_F(EditorLoading, TheProjectsAlbumGoesToItsPhotoShelf) {
    Ref<KRTemplate> photosTheme = theme("Load-ShelfPhotos", "HardcoverBook");
    Ref<KRTemplate> stripTheme = theme("Load-ShelfStrip", "HardcoverBook");
    BookAlbum *withPhotos = albumWithProject(photosTheme.get(), {"A", "B"}, true);
    BookAlbum *withStrip = albumWithProject(stripTheme.get(), {"A", "B"}, true);
    editor->loadNib();
    for (bool strip : {false, true}) {
        BookAlbum *owner = strip ? withStrip : withPhotos;
        window.current = owner;
        dynamic_cast<KRBook *>(owner->bookIfLoaded())->setThumbViewShowing(strip);
        ASSERT_TRUE(editor->loadCurrentBook());
        KRUnplacedPhotoView *shelf = editor->horizontalPhotoShelf();
        ASSERT_EQ(editor->activePhotoShelf(), shelf);
        EXPECT_EQ(shelf->bookAlbum(), owner) << strip;
        EXPECT_EQ(shelf->isHidden(), strip) << strip;
        EXPECT_EQ(editor->pageThumbView()->isHidden(), !strip) << strip;
        NSTabView *tabs = editor->activeShelfTabView();
        ASSERT_TRUE(tabs);
        EXPECT_EQ(tabs->indexOfTabViewItem(tabs->selectedTabViewItem()), strip ? 0 : 1) << strip;
    }
}
