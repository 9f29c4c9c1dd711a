// The store's alerts reach the user through the program's alert backend: on
// the terminal front-end, with the texts of the string tables and the
// buttons to choose from, answered as the person at the terminal chooses;
// on the screen, as an alert window whose buttons are clicked. Without the
// backend they would only reach the log.
#include "AppTestSupport.h"

#include "DB/DBAlert.h"
#include "DB/DBServices.h"
#include "app/AppServices.h"
#include "platform/AppKit/NSAlert.h"
#include "tests/fixtures/AlertWindow.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <utility>
#include <string>
#include <vector>

using namespace app_test;

namespace {

// Texts of the string tables in resources/.
constexpr const char *kNewerTitle = "This library was made by a newer version of Kestro";
constexpr const char *kNewerMessage = "It cannot be opened by this version. Nothing has been changed.";
constexpr const char *kOldTitle = "This library is too old for Kestro";
constexpr const char *kOldMessage = "Open it with an older version of the application first. Nothing has been changed.";
constexpr const char *kDamagedTitle = "The library cannot be read";
constexpr const char *kDamagedMessage = "Its files are damaged or incomplete. Nothing has been changed.";
constexpr const char *kThumbsTitle = "The thumbnails of this library are of an older kind";
constexpr const char *kThumbsMessage = "Upgrade them now? This can take a while for a large library.";
constexpr const char *kThumbsLaterTitle = "The thumbnails were not upgraded";
constexpr const char *kOrphanTitle = "A photo was found in the import folder.";
constexpr const char *kOrphanMessage = "Do you want to import it into the library?";
constexpr const char *kOrphanMovedTitle = "A photo that was not part of the library was moved to";

class StoreAlertTest : public AppTest {
protected:
    void SetUp() override
    {
        setUpApp(false);
        KRInstallAppServices();
        mRoot = mHome + "/Library";
    }
    // A terminal whose person types `answers` (one line each); what it was
    // shown goes to a file.
    void installTerminal(const std::string &answers)
    {
        int typed[2];
        ASSERT_EQ(::pipe(typed), 0);
        ASSERT_EQ(::write(typed[1], answers.data(), answers.size()), ssize_t(answers.size()));
        ::close(typed[1]);
        mTyped = typed[0];
        mShown = ::open((mHome + "/terminal.txt").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(mShown, 0);
        // The window is driven by the test, not from the terminal.
        NSApp->setMainInterfaceWindow(nullptr);
        KRTerminalFrontEnd::install(std::make_unique<KRTerminalFrontEnd>(mTyped, mShown, mShown, true, false));
    }
    std::string shown() const { return bytesOf(mHome + "/terminal.txt"); }
    void TearDown() override
    {
        KRTerminalFrontEnd::install(nullptr);
        for (int fd : {mTyped, mShown})
            if (fd >= 0)
                ::close(fd);
        AppTest::TearDown();
    }
    std::string mRoot;
    int mTyped = -1, mShown = -1;
};

// The lines the terminal shows for an alert.
std::string alertOnTerminal(const std::string &title, const std::string &message, const std::string &buttons)
{
    return "Alert: " + title + "\n" + message + "\n" + buttons + "\n";
}

struct RoadCase {
    const char *name;
    std::function<bool(const std::string &root)> make;
    std::string typed;  // the person's answers, one line per alert
    std::vector<std::string> expected;  // in this order
    std::vector<std::string> absent;
};

TEST_F(StoreAlertTest, TheStoreAlertsOfTheRoadAreAskedOnTheTerminal)
{
    const auto withOldThumbnails = [](const std::string &root) {
        oldlib::OldLibrary library = oldlib::sampleLibrary(3);
        library.thumbnailVersion = 0;
        return oldlib::writeGeneration3(root, library);
    };
    const auto withImportOrphan = [](const std::string &root) {
        return oldlib::writeGeneration3(root, oldlib::sampleLibrary(3)) &&
               std::filesystem::create_directories(root + "/Import") &&
               oldlib::writeTinyJPEG(root + "/Import/Stray.jpg", 10, 200, 10);
    };
    const std::string orphanMoved = "Alert: " + std::string(kOrphanMovedTitle) + " \"" + mRoot + "/Recovered Photos";
    const RoadCase cases[] = {
        {"newer version",
         [](const std::string &root) { return oldlib::writeArchiveLibrary(root, oldlib::sampleLibrary(3), 100); },
         "",
         {alertOnTerminal(kNewerTitle, kNewerMessage, "[1] Quit*")},
         {}},
        {"unsupported version",
         [](const std::string &root) { return oldlib::writeArchiveLibrary(root, oldlib::sampleLibrary(3), 7); },
         "",
         {alertOnTerminal(kOldTitle, kOldMessage, "[1] Quit*")},
         {}},
        {"damaged archive",
         [](const std::string &root) {
             if (!oldlib::writeArchiveLibrary(root, oldlib::sampleLibrary(3), 14))
                 return false;
             const std::string archive = root + "/" + oldlib::imageDBName("IDBArchive5FileName");
             std::error_code ec;
             std::filesystem::resize_file(archive, std::filesystem::file_size(archive) * 3 / 4, ec);
             return !ec;
         },
         "",
         {alertOnTerminal(kDamagedTitle, kDamagedMessage, "[1] Quit*")},
         {}},
        {"thumbnails later", withOldThumbnails,
         "2\n",
         {alertOnTerminal(kThumbsTitle, kThumbsMessage, "[1] Upgrade*  [2] Later"), "Alert: " + std::string(kThumbsLaterTitle)},
         {}},
        {"thumbnails now", withOldThumbnails,
         "1\n",
         {alertOnTerminal(kThumbsTitle, kThumbsMessage, "[1] Upgrade*  [2] Later")},
         {"Alert: " + std::string(kThumbsLaterTitle)}},
        {"orphan in the import folder, not imported", withImportOrphan,
         "2\n",
         {alertOnTerminal(kOrphanTitle, kOrphanMessage, "[1] Yes*  [2] No"), orphanMoved},
         {}},
        // Without an import layer the answer Yes leaves it in the folder too,
        // and says so.
        {"orphan in the import folder, import asked", withImportOrphan,
         "1\n",
         {alertOnTerminal(kOrphanTitle, kOrphanMessage, "[1] Yes*  [2] No"), orphanMoved},
         {}},
    };
    for (const RoadCase &c : cases) {
        SCOPED_TRACE(c.name);
        expectInChildProcess([&] {
            ASSERT_TRUE(c.make(mRoot));
            installTerminal(c.typed);
            auto driver = makeRef<AppController>();
            mWindow->setAppController(driver.get());
            upgrade(driver.get(), mRoot);
            mWindow->setAppController(nullptr);
            const std::string text = shown();
            size_t at = 0;
            for (const std::string &e : c.expected) {
                const size_t found = text.find(e, at);
                EXPECT_NE(found, std::string::npos) << "not shown (in order): " << e << "\n" << text;
                at = found == std::string::npos ? at : found + e.size();
            }
            for (const std::string &a : c.absent)
                EXPECT_EQ(text.find(a), std::string::npos) << a << "\n" << text;
        });
    }
}

using fixtures::buttonOf;
using fixtures::textsOf;

// Each alert of the store on the screen: its title and message in the alert
// window, its buttons with the texts of the string table, the clicked one
// answered.
TEST_F(StoreAlertTest, TheStoreAlertsShowOnTheScreenAndAnswerTheButtonClicked)
{
    struct Case {
        const char *titleKey, *messageKey;
        std::vector<const char *> buttonKeys;
        std::string title, message;
        std::string click;
        int expected;
    } cases[] = {
        {"DBLibraryNotCompatibleTitle", "DBLibraryNotCompatibleAlt", {"Quit"}, kNewerTitle, kNewerMessage, "Quit", 0},
        {"DBLibraryUpgradeCorruptLibraryTitle", "DBLibraryUpgradeCorruptLibraryAlt", {"Quit"}, kDamagedTitle,
         kDamagedMessage, "Quit", 0},
        {"DBLibraryUpgradeThumbnailsTitle", "DBLibraryUpgradeThumbnails", {"Upgrade", "DBLibraryLater"},
         kThumbsTitle, kThumbsMessage, "Later", 1},
        {"DBLibraryUpgradeThumbnailsTitle", "DBLibraryUpgradeThumbnails", {"Upgrade", "DBLibraryLater"},
         kThumbsTitle, kThumbsMessage, "Upgrade", 0},
        {"DBLibraryImportOrphanPhotoFound", "DBLibraryUpgradeOrphanPhotoImport", {"Yes", "No"}, kOrphanTitle,
         kOrphanMessage, "No", 1},
    };
    KRVirtualScreen *screen = KRVirtualScreen::current();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title + " / " + c.click);
        std::vector<std::string> texts;
        screen->script([&texts] {
            if (!NSApp->modalWindow())
                return false;
            texts = textsOf(NSApp->modalWindow());
            return true;
        }, "alert shown");
        screen->scriptClick([&c] { return buttonOf(NSApp->modalWindow(), c.click); }, c.click);
        EXPECT_EQ(DBRunAlert(c.titleKey, c.messageKey, c.buttonKeys), c.expected);
        EXPECT_TRUE(screen->scriptFinished()) << screen->scriptFailure();
        EXPECT_EQ(texts, (std::vector<std::string>{c.title, c.message}));
    }
    // The title the store formats itself.
    screen->scriptClick([] { return buttonOf(NSApp->modalWindow(), "Quit"); }, "Quit");
    EXPECT_EQ(DBRunAlertWithTitle("DBLibraryUnsupportedTitle"_ns, NSSTR(kOldTitle), "DBLibraryUnsupported", {"Quit"}),
              0);
    EXPECT_TRUE(screen->scriptFinished()) << screen->scriptFailure();
}

// A progress panel of the store moves the upgrade window's bar: its text
// first, then whole percents only, however often the store advances it.
TEST_F(StoreAlertTest, AProgressPanelOfTheStoreMovesTheUpgradeWindowsBar)
{
    struct Recorder : DBUpgradeProgress {
        void setProgressStateWithText(const Ref<NSString> &text, double value) override
        {
            shown.emplace_back(text ? text->UTF8String() : std::string(), value);
        }
        std::vector<std::pair<std::string, double>> shown;
    } window;
    DBSetUpgradeProgress(&window);
    {
        DBProgressPanel panel("DBReadingDatastoreDuringUpgrade", 0, 2000);
        for (int i = 0; i < 2000; ++i)
            panel.advance();
    }
    KRInstallAppServices();  // the upgrade window again
    ASSERT_FALSE(window.shown.empty());
    EXPECT_EQ(window.shown.front(), std::make_pair(std::string("Reading the library"), 0.0));
    EXPECT_EQ(window.shown.size(), 101u);  // the text, then 1 % to 100 %
    EXPECT_DOUBLE_EQ(window.shown.back().second, 1.0);
    for (size_t i = 1; i < window.shown.size(); ++i) {
        EXPECT_EQ(window.shown[i].first, "");  // the text stays
        EXPECT_GT(window.shown[i].second, window.shown[i - 1].second);
    }
}

}  // namespace
