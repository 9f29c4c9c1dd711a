// The window's remaining commands: the source list's eject button over the
// album's eject actions and the disc drives behind it, the whole-library
// restore sheet with what it records for the new copy of the program, the
// backup browser and places sheet handed to the program, and the commands
// that change nothing in this window.
#include "ArchiveWindowFixture.h"

#include "Archive/window/ArchiveWindowServices.h"
#include "Archive/window/DRDevice.h"

#include "Album/AlbumKinds.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "Album/AlbumMgr.h"
#include "platform/AppKit/NSWorkspace.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSOpenPanel.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSURL.h"
#include "platform/Foundation/NSValue.h"

#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace archive_test;

namespace {

// A drive that keeps what it is told in a shared log ("1:eject").
class FakeDrive : public DRDevice {
public:
    FakeDrive(int number, bool media, bool blank, bool open, std::vector<std::string> *log)
        : mNumber(number), mMedia(media), mBlank(blank), mOpen(open), mLog(log)
    {
    }
    std::string path() const override { return "/dev/sr" + std::to_string(mNumber); }
    bool hasMedia() override { return mMedia; }
    bool mediaIsBlank() override { return mBlank; }
    bool trayIsOpen() override { return mOpen; }
    bool ejectMedia() override { return note("eject"); }
    bool openTray() override { return note("open"); }
    bool closeTray() override { return note("close"); }

private:
    bool note(const char *what)
    {
        mLog->push_back(std::to_string(mNumber) + ":" + what);
        return true;
    }
    int mNumber;
    bool mMedia, mBlank, mOpen;
    std::vector<std::string> *mLog;
};

struct DriveState {
    bool media, blank, open;
};

class RecordingServices : public ArchiveWindowServices {
public:
    void showBackupBrowser(ImageDB *db) override { browsers.push_back(db); }
    void relaunchForRestore(DBDocument *document) override
    {
        ++relaunches;
        relaunched = document;
    }
    void showUserPlacesSheet(NSWindow *window, ImageDB *db) override { sheets.emplace_back(window, db); }
    void showExporter(DBDocument *document) override { exporters.push_back(document); }
    // The export host the program would give (a stand-in the window only keeps).
    ExportMgr *exportManager() override
    {
        ++exportManagerRequests;
        return host;
    }
    ExportMgr *host = nullptr;
    int exportManagerRequests = 0;
    std::vector<DBDocument *> exporters;
    std::vector<ImageDB *> browsers;
    std::vector<std::pair<NSWindow *, ImageDB *>> sheets;
    int relaunches = 0;
    DBDocument *relaunched = nullptr;
};

class WindowBackupAndEjectTest : public ArchiveWindowTest {
protected:
    void SetUp() override
    {
        ArchiveWindowTest::SetUp();
        ArchiveWindowServices::setShared(&services);
    }
    void TearDown() override
    {
        DRDevice::setLister(nullptr);
        ArchiveWindowServices::setShared(nullptr);
        ArchiveWindowTest::TearDown();
    }
    void useDrives(const std::vector<DriveState> &states)
    {
        DRDevice::setLister([this, states] {
            std::vector<std::shared_ptr<DRDevice>> drives;
            for (size_t i = 0; i < states.size(); ++i)
                drives.push_back(std::make_shared<FakeDrive>(int(i), states[i].media, states[i].blank,
                                                             states[i].open, &driveLog));
            return drives;
        });
    }
    void show(Album *album)
    {
        doc->setCurrentAlbum(album);
        c->selectAlbum(album);
        KRVirtualScreen::drain();
    }
    bool inLibrary(Album *album)
    {
        for (DBAlbum *a : mgr->dbAlbums())
            if (a == album)
                return true;
        return false;
    }
    std::string joined(const std::vector<std::string> &parts)
    {
        std::string all;
        for (const std::string &p : parts)
            all += (all.empty() ? "" : " ") + p;
        return all;
    }

    RecordingServices services;
    std::vector<std::string> driveLog;
};

TEST_F(WindowBackupAndEjectTest, WithoutAnAlbumActionTheDrivesEjectABlankDiscElseCloseOpenTraysElseOpenEmptyOnes)
{
    const struct {
        const char *name;
        std::vector<DriveState> drives;  // media, blank, tray open
        const char *told;
    } cases[] = {
        {"a blank disc in one drive and an open tray in another", {{false, false, true}, {true, true, false}}, "1:eject"},
        {"two blank discs: the first only", {{true, true, false}, {true, true, false}}, "0:eject"},
        {"open trays close, the closed empty one stays",
         {{false, false, true}, {false, false, false}, {false, false, true}},
         "0:close 2:close"},
        {"closed drives: the empty ones open, the written disc stays",
         {{false, false, false}, {true, false, false}, {false, false, false}},
         "0:open 2:open"},
        {"only a written disc", {{true, false, false}}, ""},
        {"no drive at all", {}, ""},
    };
    Album *beach = named("Beach");
    ASSERT_NE(beach, nullptr);
    ASSERT_EQ(beach->ejectAction(), 0);
    show(beach);
    for (const auto &k : cases) {
        driveLog.clear();
        useDrives(k.drives);
        c->ejectAction(nullptr);
        EXPECT_EQ(joined(driveLog), k.told) << k.name;
        EXPECT_TRUE(inLibrary(beach)) << k.name;
    }
}

TEST_F(WindowBackupAndEjectTest, TheAlbumsEjectActionsChooseBetweenEjectingTheAlbumAndTheDrives)
{
    const struct {
        int32_t action, altAction;
        bool alternate;    // the button with Option
        bool albumEjected; // else the drives are told
    } cases[] = {
        {1, 0, false, true}, {2, 0, false, true}, {3, 0, false, true}, {4, 0, false, true},
        {0, 0, false, false}, {5, 0, false, false}, {6, 0, false, false},
        {0, 1, true, true}, {0, 2, true, true}, {0, 3, true, false}, {0, 4, true, false},
        {0, 5, true, false},  // not a published album
        {1, 0, true, false},  // the plain action does not count with Option
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << "action " << k.action << ", alternate " << k.altAction
                                        << (k.alternate ? " with Option" : ""));
        db->beginWriteTransaction();
        Ref<Album> album = Album::initWithDB(db, db->nextKeyAndIncrement(), true);
        album->setName("Ejectable"_ns);
        mgr->addAlbum(album, nullptr);
        db->endTransaction();
        album->setEjectAction(k.action);
        album->setAltEjectAction(k.altAction);
        show(album.get());
        ASSERT_EQ(c->realCurrentAlbum(), album.get());
        driveLog.clear();
        useDrives({{false, false, false}});
        if (k.alternate)
            c->altEjectAction(nullptr);
        else
            c->ejectAction(nullptr);
        KRVirtualScreen::drain();
        EXPECT_EQ(!inLibrary(album.get()), k.albumEjected);
        EXPECT_EQ(joined(driveLog), k.albumEjected ? "" : "0:open");
        if (inLibrary(album.get())) {
            db->beginWriteTransaction();
            mgr->removeAlbum(album, true, true);
            db->endTransaction();
        }
        show(named("Beach"));
    }
}

// The alternate eject of a published album opens its page while it is live;
// the page's address reaches the opener as one argument.
TEST_F(WindowBackupAndEjectTest, AlternateEjectOfAPublishedAlbumOpensItsLivePageOnly)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(::testing::TempDir()) / ("opener-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path opener = folder / "opener", opened = folder / "opened";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" << opened.string() << "\"\n";
    fs::permissions(opener, fs::perms::owner_all);
    NSWorkspace::setOpenCommand(opener.string());
    const struct {
        bool live;
        const char *opened;
    } cases[] = {{true, "http://gallery.example.org/g?a=1&b=2 x\n"}, {false, ""}};
    for (const auto &k : cases) {
        fs::remove(opened);
        auto d = NSMutableDictionary::dictionary();
        d->setObject("http://gallery.example.org/g?a=1&b=2 x"_ns, "AlbumWebGalleryURL"_ns);
        d->setObject(NSNumber::numberWithBool(k.live), "PublishIsLive"_ns);
        auto published = makeRef<PublishedAlbum>();
        published->initWithDictionary(d);
        ASSERT_EQ(published->altEjectAction(), 5);
        doc->setCurrentAlbum(published.get());
        ASSERT_EQ(c->realCurrentAlbum(), published.get());
        driveLog.clear();
        useDrives({{false, false, false}});
        c->altEjectAction(nullptr);
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (k.live && text.empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::ifstream in(opened);
            std::stringstream all;
            all << in.rdbuf();
            text = all.str();
            if (!text.empty() && text.back() != '\n')
                text.clear();  // still being written
        }
        if (!k.live) {
            // An opener the eject started would have started before this
            // one: once this one's line is there, the file holds every line.
            ASSERT_TRUE(NSWorkspace::sharedWorkspace()->openURL("end-of-case"_ns));
            while (text.empty() && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                std::ifstream in(opened);
                std::stringstream all;
                all << in.rdbuf();
                if (all.str().find("end-of-case\n") != std::string::npos) text = all.str();
            }
            ASSERT_FALSE(text.empty()) << "the opener ran within the deadline";
            text = text == "end-of-case\n" ? "" : text;
        }
        EXPECT_EQ(text, k.opened) << k.live;
        EXPECT_EQ(joined(driveLog), "") << "a published album never moves the drives";
        doc->setCurrentAlbum(named("Beach"));
    }
    NSWorkspace::setOpenCommand("xdg-open");
    fs::remove_all(folder);
}

TEST_F(WindowBackupAndEjectTest, TheSourceListsEjectButtonReachesTheWindow)
{
    useDrives({{true, true, false}});
    show(named("Garden"));
    for (const char *action : {"ejectAction:", "altEjectAction:"}) {
        driveLog.clear();
        c->performCommand(SEL(action), nullptr);
        EXPECT_EQ(joined(driveLog), "0:eject") << action;
    }
}

class RestoreSheetTest : public WindowBackupAndEjectTest {
protected:
    void TearDown() override
    {
        for (const char *kind : {"-new", "-old"})
            std::filesystem::remove_all(std::filesystem::path(::testing::TempDir()) /
                                        ("snapshot-" + std::to_string(::getpid()) + kind));
        WindowBackupAndEjectTest::TearDown();
    }
    // A snapshot folder, holding a current library's database when asked.
    Ref<NSURL> snapshot(bool currentKind)
    {
        std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) /
                                       ("snapshot-" + std::to_string(::getpid()) + (currentKind ? "-new" : "-old"));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        if (currentKind)
            std::ofstream(folder / "KestroMain.db") << "x";
        return NSURL::fileURLWithPath(NSString::stringWithUTF8String(folder.string()));
    }
    std::vector<std::pair<std::string, std::string>> buttonsAndKeys()
    {
        std::vector<std::pair<std::string, std::string>> found;
        for (NSButton *button : visibleViews<NSButton>())
            if (button->window() == c->documentWindow()->attachedSheet())
                found.emplace_back(button->title()->UTF8String(),
                                   button->keyEquivalent() ? button->keyEquivalent()->UTF8String() : "");
        std::sort(found.begin(), found.end());
        return found;
    }
    void forgetRestore()
    {
        Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
        for (const char *key : {"RetrovoRestoreURL", "RetrovoRootPath", "RetrovoReimport"})
            defaults->removeObjectForKey(NSString::stringWithUTF8String(key));
    }
};

TEST_F(RestoreSheetTest, ASnapshotOfTheCurrentKindOffersThreeButtonsAndReturnRestoresWithoutReimport)
{
    using Buttons = std::vector<std::pair<std::string, std::string>>;
    const struct {
        bool currentKind;
        Buttons buttons;  // sorted by title: title, key
        int relaunches;   // after Return
    } cases[] = {
        {true, {{"Cancel", "\x1b"}, {"Restore Only", "\r"}, {"Restore and Import New Photos", ""}}, 1},
        {false, {{"Cancel", "\r"}, {"Restore and Import New Photos", ""}}, 0},
    };
    for (const auto &k : cases) {
        forgetRestore();
        services.relaunches = 0;
        c->restoreFullBackupFromSnapshotURL(snapshot(k.currentKind));
        KRVirtualScreen::drain();
        ASSERT_NE(c->documentWindow()->attachedSheet(), nullptr) << k.currentKind;
        EXPECT_EQ(buttonsAndKeys(), k.buttons) << k.currentKind;
        EXPECT_EQ(c->currentDisplay(), c->organizeView()) << "the photo browser is shown under the sheet";
        mScreen->key("\r", KRKeyCodeReturn);
        KRVirtualScreen::drain();
        EXPECT_EQ(c->documentWindow()->attachedSheet(), nullptr) << k.currentKind;
        EXPECT_EQ(services.relaunches, k.relaunches) << k.currentKind;
        auto reimport = kr_cast<NSNumber>(NSUserDefaults::standardUserDefaults()->objectForKey("RetrovoReimport"_ns).get());
        EXPECT_EQ(reimport ? (reimport->boolValue() ? "YES" : "NO") : "(none)",
                  std::string(k.relaunches ? "NO" : "(none)"))
            << k.currentKind;
    }
    forgetRestore();
}

TEST_F(RestoreSheetTest, AConfirmedRestoreIsRecordedForTheNewCopyAndCancelRecordsNothing)
{
    const struct {
        const char *button;
        bool restored, reimport;
    } cases[] = {
        {"Cancel", false, false},
        {"Restore and Import New Photos", true, true},
        {"Restore Only", true, false},
    };
    for (const auto &k : cases) {
        forgetRestore();
        services.relaunches = 0;
        Ref<NSURL> url = snapshot(true);
        c->restoreFullBackupFromSnapshotURL(url);
        KRVirtualScreen::drain();
        NSButton *button = buttonTitled(k.button);
        ASSERT_NE(button, nullptr) << k.button;
        mScreen->clickView(button);
        KRVirtualScreen::drain();
        Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
        EXPECT_EQ(services.relaunches, k.restored ? 1 : 0) << k.button;
        EXPECT_EQ(services.relaunched, k.restored ? doc.get() : nullptr) << k.button;
        services.relaunched = nullptr;
        auto text = [&](const char *key) {
            auto value = kr_cast<NSString>(defaults->objectForKey(NSString::stringWithUTF8String(key)).get());
            return value ? std::string(value->UTF8String()) : std::string("(none)");
        };
        if (!k.restored) {
            EXPECT_EQ(text("RetrovoRestoreURL"), "(none)") << k.button;
            EXPECT_EQ(defaults->objectForKey("RetrovoReimport"_ns), nullptr) << k.button;
            continue;
        }
        EXPECT_EQ(text("RetrovoRestoreURL"), url->absoluteString()->UTF8String()) << k.button;
        EXPECT_EQ(text("RetrovoRootPath"), doc->root()->UTF8String()) << k.button;
        auto reimport = kr_cast<NSNumber>(defaults->objectForKey("RetrovoReimport"_ns).get());
        ASSERT_NE(reimport, nullptr) << k.button;
        EXPECT_EQ(reimport->boolValue(), k.reimport) << k.button;
    }
    forgetRestore();
}

TEST_F(WindowBackupAndEjectTest, TheBackupBrowserAndThePlacesSheetAreTheProgramsForThisLibrary)
{
    c->performCommand(SEL("showBackups:"), nullptr);
    c->performCommand(SEL("showUserPlaces:"), nullptr);
    ASSERT_EQ(services.browsers.size(), 1u);
    EXPECT_EQ(services.browsers[0], db);
    ASSERT_EQ(services.sheets.size(), 1u);
    EXPECT_EQ(services.sheets[0].first, c->documentWindow());
    EXPECT_EQ(services.sheets[0].second, db);
}

TEST_F(WindowBackupAndEjectTest, TheCommandsWithoutAMeaningHereChangeNeitherTheDisplayNorTheAlbum)
{
    show(named("Garden"));
    KRViewController *shown = c->currentDisplay();
    const char *actions[] = {"showImageCapture:", "importFromCurrentSource:", "showOtherInspector:",
                             "showKeywordInspector:"};
    for (const char *action : actions) {
        ASSERT_TRUE(c->respondsToSelector(SEL(action))) << action;
        c->performCommand(SEL(action), nullptr);
        KRVirtualScreen::drain();
        EXPECT_EQ(c->currentDisplay(), shown) << action;
        EXPECT_EQ(currentName(), "Garden") << action;
        EXPECT_EQ(c->documentWindow()->attachedSheet(), nullptr) << action;
    }
    c->rebuildDisplay();
    c->switchToPlacesView();
    EXPECT_EQ(c->currentDisplay(), shown);
    EXPECT_EQ(c->burnController(), nullptr);
}

TEST_F(WindowBackupAndEjectTest, ReturningToPlacesChoosesThePlacesAlbumAndKeepsTheDisplay)
{
    Album *places = mgr->albumWithKey(kPlacesAlbumKey);
    ASSERT_NE(places, nullptr);
    show(named("Beach"));
    KRViewController *shown = c->currentDisplay();
    c->returnToPlaces();
    KRVirtualScreen::drain();
    EXPECT_EQ(doc->currentAlbum(), places);
    EXPECT_EQ(c->currentDisplay(), shown);
}

TEST_F(WindowBackupAndEjectTest, TheImportCommandAsksForFilesForThisLibraryAndCancelImportsNothing)
{
    const size_t before = mgr->archiveAlbum()->photoKeys().size();
    ASSERT_GT(before, 0u);
    std::string title;
    mScreen->script(
        [&] {
            auto *panel = kr_cast<NSOpenPanel>(NSApp->modalWindow());
            if (!panel)
                return false;
            title = panel->title() ? panel->title()->UTF8String() : "";
            panel->cancel(nullptr);
            return true;
        },
        "cancel the import panel");
    c->performCommand(SEL("importFiles:"), nullptr);
    EXPECT_TRUE(mScreen->scriptFinished()) << mScreen->scriptFailure();
    EXPECT_EQ(title, "Import Photos");
    EXPECT_EQ(mgr->archiveAlbum()->photoKeys().size(), before);
}

// When the window itself is left as first responder (a rename ended), the
// source list hands the focus to the events grid while the events mode is
// shown, and takes it itself otherwise.
class SourceListFocusTest : public WindowBackupAndEjectTest {
protected:
    void SetUp() override
    {
        modes.withEvents = true;
        WindowBackupAndEjectTest::SetUp();
    }
};

TEST_F(SourceListFocusTest, TheFocusGoesToTheEventsGridOnlyWhileTheEventsModeIsShown)
{
    c->switchToOrganizeView();
    const struct {
        bool events;
    } cases[] = {{true}, {false}};
    for (const auto &k : cases) {
        show(k.events ? mgr->eventsAlbum() : named("Beach"));
        ASSERT_EQ(c->inEventView(), k.events);
        NSWindow *window = c->documentWindow();
        window->makeFirstResponder(window);
        c->sourceList()->repairFirstResponder();
        NSResponder *expected =
            k.events ? static_cast<NSResponder *>(c->eventView()) : static_cast<NSResponder *>(c->sourceList());
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(window->firstResponder(), expected) << k.events;
    }
}

class ExporterTest : public WindowBackupAndEjectTest {
protected:
    void SetUp() override
    {
        modes.withEdit = true;
        WindowBackupAndEjectTest::SetUp();
    }
};

TEST_F(ExporterTest, FromEditModeOnlyASlideshowOrPrintProductStaysInEditModeAndThePanelOpens)
{
    c->createNewObject(4, "Show"_ns, false);
    Album *slideshow = named("Show");
    ASSERT_NE(slideshow, nullptr);
    // Its name opens for editing a tenth of a second later, choosing the
    // new slideshow again: that comes before the albums the cases show.
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return c->outlineView()->editedRow() >= 0; }, 10));
    ASSERT_TRUE(slideshow->isInGroup(kSlideshowGroup));
    KRViewController *edit = c->editController();
    ASSERT_NE(edit, nullptr);
    const struct {
        const char *album;
        bool fromEdit;
        bool endsInBrowser;  // else the display stays
    } cases[] = {
        {"Beach", true, true},
        {"Show", true, false},
        {"Beach", false, false},
        {"Show", false, false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << k.album << (k.fromEdit ? " from edit mode" : " from the browser"));
        show(named(k.album));
        c->setDisplayView(k.fromEdit ? edit : c->organizeView());
        KRViewController *before = c->currentDisplay();
        services.exporters.clear();
        c->performCommand(SEL("showExporter:"), nullptr);
        KRVirtualScreen::drain();
        EXPECT_EQ(c->currentDisplay(), k.endsInBrowser ? c->organizeView() : before);
        ASSERT_EQ(services.exporters.size(), 1u);
        EXPECT_EQ(services.exporters[0], doc.get());
    }
}

TEST_F(WindowBackupAndEjectTest, TheKeywordCommandBringsTheKeywordWindowToTheFront)
{
    c->performCommand(SEL("showKeywords:"), nullptr);
    KRVirtualScreen::drain();
    KeywordController *keywords = c->keywordController();
    ASSERT_NE(keywords, nullptr);
    ASSERT_NE(keywords->window(), nullptr);
    EXPECT_TRUE(keywords->window()->isVisible());
    EXPECT_TRUE(keywords->window()->isKeyWindow());
    ASSERT_FALSE(mScreen->orderedWindows().empty());
    EXPECT_EQ(mScreen->orderedWindows().back(), keywords->window()) << "in front of the library window";
}

// The export command takes the program's export host the first time it
// finds one and keeps it: later commands do not ask again.
TEST_F(WindowBackupAndEjectTest, TheExportCommandKeepsTheExportHostItTookFirst)
{
    clickRow(c->outlineView(), rowNamed("Beach"));
    alignas(std::max_align_t) static unsigned char stand[16];
    ExportMgr *host = reinterpret_cast<ExportMgr *>(stand);  // never used as a host here
    const struct {
        ExportMgr *given;      // what the program has
        ExportMgr *kept;       // the window's export host after the command
        int requests;          // the program asked so far
    } cases[] = {
        {nullptr, nullptr, 1},  // none yet: asked, nothing kept
        {nullptr, nullptr, 2},  // asked again
        {host, host, 3},        // taken
        {nullptr, host, 3},     // kept, not asked again
    };
    EXPECT_EQ(c->exportManager(), nullptr);
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << "request " << k.requests);
        services.host = k.given;
        c->performCommand(SEL("showExporter:"), nullptr);
        KRVirtualScreen::drain();
        EXPECT_EQ(c->exportManager(), k.kept);
        EXPECT_EQ(services.exportManagerRequests, k.requests);
    }
    EXPECT_EQ(services.exporters.size(), 4u) << "the panel opens each time";
}

}  // namespace
