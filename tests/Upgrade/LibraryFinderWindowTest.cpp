// The library finder's window on the virtual screen: the list of recent and
// found libraries, the current library's row, opening, cancelling, switch
// mode and the new-library panel.
#include "Upgrade/LibraryFinder.h"

#include "tests/Backup/UpgradeTestSupport.h"
#include "Upgrade/ArchiveDocument.h"
#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace upgrade_test;

namespace {

struct RecordingHost : LibraryFinderHost {
    NSWindow *window = nullptr;
    std::vector<std::string> calls;
    NSWindow *applicationWindow() override { return window; }
    void newLibraryChosen(const Ref<NSString> &path) override { calls.push_back(std::string("chosen ") + path->UTF8String()); }
    void relaunch(const Ref<NSString> &root) override { calls.push_back(std::string("relaunch ") + root->UTF8String()); }
    void clearDelayWindowVisibility() override { calls.push_back("visible"); }
    void openLibraryDocumentIgnoringMissingOnce() override { calls.push_back("open document"); }
};

class LibraryFinderWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("HOME", mHome.path().c_str(), 1);
        ::setenv("KR_DEFAULTS_ROOT", (mHome / "prefs").c_str(), 1);
        ::setenv("TZ", "UTC", 1);
        ::setenv("LC_ALL", "C", 1);
        NSUserDefaults::resetStandardUserDefaults();
        NSThread::setMainThread();
        NSBundle::setMainResourcesPath(NSSTR(std::string(KR_SOURCE_DIR "/resources")));
        NSBundle::setPreferredLanguages(NSArray::arrayWithObject("en"_ns));
        KRSetAnswerDefaults(0);
        NSApplication::resetSharedApplication();
        auto screen = std::make_unique<KRVirtualScreen>(NSMakeSize(1024, 768), 1);
        mScreen = screen.get();
        KRWindowServer::setShared(std::move(screen));
        NSApplication::sharedApplication();
        NSApplication::setExitHandler([this](int status) { mExitStatus = status; });
        LibraryFinder::registerLibraryKind();
        LibraryFinderSetHost(&mHost);

        writeFile(mHome / "Pictures/Beta Library/KestroMain.db", "db");
        writeFile(mHome / "Pictures/alpha/Catalog6.kestro", "archive");
        writeFile(mHome / "Old/Gamma/Catalog.kestro", "archive");
        writeFile(mHome / "NotALibrary/readme.txt", "text");
        auto defaults = NSUserDefaults::standardUserDefaults();
        defaults->setObject("~/Pictures/Beta Library"_ns, "RootDirectory7"_ns);
        defaults->setObject(NSArray::arrayWithObjects(NSSTR(mHome / "Old/Gamma"), NSSTR(mHome / "missing"),
                                                      NSSTR(mHome / "NotALibrary")),
                            "RecentRootDirectories"_ns);
    }
    void TearDown() override
    {
        KRVirtualScreen::drain();
        LibraryFinderSetHost(nullptr);
        NSApplication::resetSharedApplication();
        NSApplication::setExitHandler(nullptr);
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>());
        KRSetAnswerDefaults(-1);
        NSBundle::setMainResourcesPath(nullptr);
        NSBundle::setPreferredLanguages(nullptr);
    }
    // A finder whose window has loaded and whose search has ended.
    Ref<LibraryFinder> shownFinder()
    {
        auto finder = makeRef<LibraryFinder>();
        finder->window()->makeKeyAndOrderFront(nullptr);
        EXPECT_TRUE(NSRunLoop::runUntil([&] { return !finder->query()->isGathering(); }, 10))
            << "the search did not end in time";
        KRVirtualScreen::drain();
        return finder;
    }
    std::vector<std::string> names(LibraryFinder *finder)
    {
        std::vector<std::string> out;
        for (NSUInteger i = 0; i < finder->libraries()->count(); ++i)
            out.push_back(kr_cast<NSString>(finder->libraries()->objectAtIndex(i))->lastPathComponent()->UTF8String());
        return out;
    }
    void clickRow(LibraryFinder *finder, NSInteger row)
    {
        NSTableView *table = finder->libraryTable;
        NSRect r = table->convertRectToView(table->rectOfRow(row), nullptr);
        NSPoint p = table->window()->convertBaseToScreen(NSMakePoint(NSMidX(r), NSMidY(r)));
        mScreen->click(p);
        KRVirtualScreen::drain();
    }
    std::string defaultRoot()
    {
        Ref<NSString> root = kr_cast<NSString>(NSUserDefaults::standardUserDefaults()->objectForKey("RootDirectory7"_ns));
        return root ? root->UTF8String() : "";
    }

    ScratchFolder mHome;
    KRScopedFakeClock mClock;
    KRVirtualScreen *mScreen = nullptr;
    RecordingHost mHost;
    int mExitStatus = -1;
};

TEST_F(LibraryFinderWindowTest, ListsRecentAndFoundLibrariesOnceWithTheCurrentOneSelected)
{
    Ref<LibraryFinder> finder = shownFinder();
    EXPECT_EQ(names(finder.get()), (std::vector<std::string>{"alpha", "Beta Library", "Gamma"}));
    ASSERT_EQ(finder->currentLibraryIndex(), 1);
    EXPECT_EQ(finder->libraryTable->selectedRow(), 1);
    EXPECT_TRUE(finder->openSelectedLibraryButton->isEnabled());
    auto value = [&](NSInteger row) {
        return kr_cast<NSString>(finder->tableViewObjectValueForTableColumn(finder->libraryTable, nullptr, row));
    };
    EXPECT_EQ(value(1)->UTF8String(), std::string("Beta Library (current)"));
    EXPECT_EQ(value(0)->UTF8String(), std::string("alpha"));
    EXPECT_EQ(value(7)->UTF8String(), std::string(""));
    EXPECT_EQ(finder->tableViewToolTipForRow(finder->libraryTable, 2)->UTF8String(), std::string("Gamma"));
    EXPECT_EQ(finder->tableViewToolTipForRow(finder->libraryTable, 3), nullptr);
    EXPECT_TRUE(finder->noticeField->stringValue()->hasPrefix("Choose the library"_ns));

    // The marker is white on the selected row and dark grey otherwise.
    auto cell = makeRef<LibraryFinderNameCell>();
    finder->tableViewWillDisplayCell(finder->libraryTable, cell.get(), nullptr, 1);
    EXPECT_TRUE(cell->marker()->isEqualToString(" (current)"_ns));
    EXPECT_TRUE(cell->markerColor()->isEqual(NSColor::whiteColor()));
    clickRow(finder.get(), 0);
    finder->tableViewWillDisplayCell(finder->libraryTable, cell.get(), nullptr, 1);
    EXPECT_TRUE(cell->markerColor()->isEqual(NSColor::darkGrayColor()));
    finder->tableViewWillDisplayCell(finder->libraryTable, cell.get(), nullptr, 0);
    EXPECT_EQ(cell->marker(), nullptr);

    // A search reporting a library folder and its library file lists it once.
    finder->_processSeekaraResults(NSArray::arrayWithObjects(
        makeRef<NSMetadataItem>(NSSTR(mHome / "New"), "Kestro Library"_ns),
        makeRef<NSMetadataItem>(NSSTR(mHome / "New/Catalog.Kestro"), "Kestro Library"_ns)));
    EXPECT_EQ(names(finder.get()), (std::vector<std::string>{"alpha", "Beta Library", "Gamma", "New"}));
    finder->close();
}

TEST_F(LibraryFinderWindowTest, AClickedRowShowsItsPathAndOpeningItMakesItTheDefaultLibrary)
{
    Ref<LibraryFinder> finder = shownFinder();
    clickRow(finder.get(), 2);
    EXPECT_EQ(finder->libraryTable->selectedRow(), 2);
    EXPECT_EQ(finder->fullPathField->stringValue()->UTF8String(), std::string((mHome / "Old/Gamma").c_str()));
    mScreen->clickView(finder->openSelectedLibraryButton);
    EXPECT_EQ(defaultRoot(), "~/Old/Gamma");
    EXPECT_EQ(mHost.calls, (std::vector<std::string>{"visible", "open document"}));
    EXPECT_FALSE(finder->window()->isVisible());
    EXPECT_EQ(mExitStatus, -1);
}

TEST_F(LibraryFinderWindowTest, QuitEndsTheProgramOutsideSwitchModeAndSwitchModeRelaunches)
{
    struct Case {
        bool switchMode;
        bool closeBox;  // the window's close box instead of Quit
        int exitStatus;
    } cases[] = {{false, false, 0}, {false, true, 0}, {true, false, -1}, {true, true, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.switchMode) + std::to_string(c.closeBox));
        mExitStatus = -1;
        auto finder = makeRef<LibraryFinder>();
        finder->setForSwitchMode(c.switchMode);
        finder->window()->makeKeyAndOrderFront(nullptr);
        KRVirtualScreen::drain();
        if (c.closeBox)
            finder->window()->performClose(nullptr);
        else
            finder->cancel(nullptr);
        KRVirtualScreen::drain();
        EXPECT_EQ(mExitStatus, c.exitStatus);
        EXPECT_FALSE(finder->window()->isVisible());
    }
    auto finder = makeRef<LibraryFinder>();
    finder->setForSwitchMode(true);
    finder->window();
    finder->_continueUsingNewLibraryRoot(NSSTR(mHome / "Old/Gamma"));
    EXPECT_EQ(mHost.calls.back(), "relaunch " + (mHome / "Old/Gamma"));
    EXPECT_EQ(defaultRoot(), "~/Pictures/Beta Library");
}

TEST_F(LibraryFinderWindowTest, NewLibraryPanelRefusesAnExistingNameAndUsesTheNewOne)
{
    Ref<LibraryFinder> finder = shownFinder();
    finder->createNewLibrary(nullptr);
    KRVirtualScreen::drain();
    auto *panel = kr_cast<NSSavePanel>(finder->window()->attachedSheet());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->directory()->UTF8String(), std::string((mHome / "Pictures").c_str()));
    EXPECT_EQ(panel->nameFieldStringValue()->UTF8String(), std::string("Kestro Library"));
    panel->setNameFieldStringValue("alpha"_ns);
    panel->ok(nullptr);
    KRVirtualScreen::drain();
    EXPECT_EQ(finder->window()->attachedSheet(), panel) << "the panel stays open";
    auto *alert = panel->attachedSheet();
    ASSERT_NE(alert, nullptr);
    EXPECT_NE(alert->title(), nullptr);
    KRVirtualScreen::drain();
    NSApplication::sharedApplication()->endSheet(alert, NSAlertFirstButtonReturn);
    KRVirtualScreen::drain();
    panel->setNameFieldStringValue("Fresh"_ns);
    panel->ok(nullptr);
    KRVirtualScreen::drain();
    EXPECT_EQ(defaultRoot(), "~/Pictures/Fresh");
    EXPECT_EQ(mHost.calls, (std::vector<std::string>{"visible", "open document"}));
}

TEST_F(LibraryFinderWindowTest, OpenPanelRunsOnTheApplicationWindowAndHandsTheLibraryOver)
{
    auto appWindow = makeRef<NSWindow>(NSMakeRect(50, 50, 400, 300), NSTitledWindowMask, NSBackingStoreBuffered, false);
    appWindow->setReleasedWhenClosed(false);
    appWindow->makeKeyAndOrderFront(nullptr);
    mHost.window = appWindow.get();
    Ref<LibraryFinder> finder = shownFinder();
    finder->chooseOtherLibrary(id());
    KRVirtualScreen::drain();
    auto *panel = kr_cast<NSOpenPanel>(appWindow->attachedSheet());
    ASSERT_NE(panel, nullptr);
    // It starts beside the default library, which it names.
    EXPECT_EQ(panel->directory()->UTF8String(), std::string((mHome / "Pictures").c_str()));
    EXPECT_EQ(panel->nameFieldStringValue()->UTF8String(), std::string("Beta Library"));
    EXPECT_FALSE(finder->panelIsValidFilename(panel, NSSTR(mHome / "NotALibrary").get()));
    EXPECT_TRUE(finder->panelIsValidFilename(panel, NSSTR(mHome / "Old/Gamma/Catalog.kestro").get()));
    EXPECT_TRUE(finder->panelIsValidFilename(NSSavePanel::savePanel().get(), NSSTR(mHome / "NotALibrary").get()));
    panel->setDirectory(NSSTR(mHome / "Old"));
    const auto &entries = panel->entryNames();
    auto gamma = std::find(entries.begin(), entries.end(), "Gamma");
    ASSERT_NE(gamma, entries.end());
    panel->selectEntry(static_cast<NSUInteger>(gamma - entries.begin()), false);
    panel->ok(nullptr);
    KRVirtualScreen::drain();
    EXPECT_EQ(mHost.calls, (std::vector<std::string>{"chosen " + (mHome / "Old/Gamma")}));
    finder->close();
}

}  // namespace
