// The application delegate's library-window commands through the program's
// installation: alert sheets, the web pages, the help book's keyboard
// shortcuts, the commands without a library window, and the registry of
// open stores.
#include "app/ProgramHosts.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSHelpManager.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSWorkspace.h"
#include "platform/Foundation/NSRunLoop.h"
#include "tests/app/AppTestSupport.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace app_test;

class AppDelegateCommandsTest : public AppTest {
protected:
    void SetUp() override
    {
        ::setenv("TZ", "UTC", 1);
        ::setenv("LC_ALL", "C", 1);
        setUpApp(true);
        KRInstallAppServices();
        mController = makeRef<AppController>();
        NSApp->setDelegate(mController.get());
    }
    void TearDown() override
    {
        NSWorkspace::setOpenCommand("xdg-open");
        mController->terminateQueue().removeFromTerminateQueue(mController.get());
        NSApp->setDelegate(nullptr);
        mController = nullptr;
        AppTest::TearDown();
    }
    // An opener that writes its argument to a file; the file's text, once
    // there (empty after the deadline).
    void installOpener()
    {
        mOpened = mHome + "/opened";
        const std::string opener = mHome + "/opener";
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << mOpened << ".tmp' && mv '" << mOpened
                              << ".tmp' '" << mOpened << "'\n";
        ::chmod(opener.c_str(), 0700);
        NSWorkspace::setOpenCommand(opener);
    }
    std::string opened()
    {
        NSRunLoop::runUntil([&] { return std::ifstream(mOpened).good(); }, 10, NSDefaultRunLoopMode);
        std::stringstream text;
        text << std::ifstream(mOpened).rdbuf();
        return text.str();
    }
    Ref<AppController> mController;
    std::string mOpened;
};

// The sheet shows the title, the message as it stands (no format) and the
// one button; without a window, or a library window, there is none.
TEST_F(AppDelegateCommandsTest, AnAlertSheetShowsItsTextsAndOneButton)
{
    auto window = makeRef<NSWindow>(NSMakeRect(0, 0, 400, 300), NSTitledWindowMask, NSBackingStoreBuffered, false);
    Ref<NSAlert> alert =
        mController->runAlertSheetOnWindow(window.get(), "Not saved"_ns, "100% of %@ kept"_ns, "Fine"_ns);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->messageText()->UTF8String(), "Not saved");
    EXPECT_EQ(alert->informativeText()->UTF8String(), "100% of %@ kept");
    ASSERT_EQ(alert->buttons()->count(), 1u);
    EXPECT_EQ(kr_cast<NSButton>(alert->buttons()->objectAtIndex(0))->title()->UTF8String(), "Fine");
    NSApp->endSheet(window->attachedSheet(), NSAlertDefaultReturn);
    EXPECT_FALSE(mController->runAlertSheetOnWindow(nullptr, "T"_ns, "M"_ns, "OK"_ns));
    EXPECT_FALSE(mController->runAlertSheetWithTitle("T"_ns, "M"_ns, "OK"_ns));  // no library window
    window->close();
}

// The program's name, lower case, fills the address format.
TEST_F(AppDelegateCommandsTest, TheWebPageAddressTakesTheProgramsName)
{
    installOpener();
    mController->goToURLWithAppName("https://support.invalid/%@/start"_ns);
    EXPECT_EQ(opened(), "https://support.invalid/kestro/start");
}

// The command opens the generated help book's page of keyboard shortcuts
// at its anchor ("Kestro Help" and "KeyboardShortcuts", the two tables'
// texts).
TEST_F(AppDelegateCommandsTest, TheKeyboardShortcutsCommandOpensTheHelpBooksAnchor)
{
    installOpener();
    EXPECT_TRUE(NSApp->sendAction(SEL("showKeyboardShortcuts:"), mController.get(), nullptr));
    EXPECT_EQ(opened(), "file://" KR_BINARY_DIR "/resources-generated/Help/Kestro%20Help/KeyboardShortcuts.html"
                        "#KeyboardShortcuts");
}

// Without the book among the help books the command opens nothing.
TEST_F(AppDelegateCommandsTest, TheKeyboardShortcutsCommandOpensNothingWithoutTheBook)
{
    installOpener();
    std::filesystem::create_directories(mHome + "/no-books");
    ::setenv("KR_HELP_DIR", (mHome + "/no-books").c_str(), 1);
    EXPECT_FALSE(NSHelpManager::sharedHelpManager()->openHelpAnchor("KeyboardShortcuts"_ns, "Kestro Help"_ns));
    mController->showKeyboardShortcuts(nullptr);
    NSRunLoop::runUntil([] { return false; }, 0.5, NSDefaultRunLoopMode);
    ::unsetenv("KR_HELP_DIR");
    EXPECT_FALSE(std::ifstream(mOpened).good()) << "no book: nothing opened";
}

TEST_F(AppDelegateCommandsTest, LibraryWindowCommandsDoNothingWithoutOne)
{
    installOpener();
    for (const char *action : {"_dumpAlbumsToConsole:", "_dumpSelectedPhotos:", "revealCurrentLibrary:", "toggleSourceList:"})
        EXPECT_TRUE(NSApp->sendAction(SEL(action), mController.get(), nullptr)) << action;
    NSRunLoop::runUntil([] { return false; }, 0.2, NSDefaultRunLoopMode);
    EXPECT_FALSE(std::ifstream(mOpened).good()) << "no library: nothing revealed";
    EXPECT_EQ(mController->fontMenu(), nullptr);
    auto menu = makeRef<NSMenu>("Font"_ns);
    mController->mFontMenu = menu;
    EXPECT_EQ(mController->fontMenu(), menu.get());
}

// Yes stores 2, No stores 0; other answers and a question without a
// library window change nothing.
TEST_F(AppDelegateCommandsTest, TheAnswerToThePlacesQuestionIsStored)
{
    auto defaults = NSUserDefaults::standardUserDefaults();
    struct Case {
        NSInteger returnCode;
        NSInteger stored;
    } cases[] = {{1, 2}, {0, 0}, {-1, 1}};
    for (const Case &c : cases) {
        defaults->setInteger(1, "GeocodeLookupPreference"_ns);
        mController->_handleReverseLookupApproval(nullptr, c.returnCode);
        EXPECT_EQ(defaults->integerForKey("GeocodeLookupPreference"_ns), c.stored) << c.returnCode;
    }
    defaults->setInteger(1, "GeocodeLookupPreference"_ns);
    mController->_requestReverseLookupApproval();
    EXPECT_EQ(defaults->integerForKey("GeocodeLookupPreference"_ns), 1);
}

// The media browser item goes after the untargeted import item of the menu
// of tag 100, only while the professional application's first library is
// a file (not a folder, not missing).
TEST_F(AppDelegateCommandsTest, TheMediaBrowserItemFollowsTheImportItemWhenTheLibraryIsAFile)
{
    std::filesystem::create_directories(mHome + "/Pictures/Pro.library");
    std::ofstream(mHome + "/Pictures/Pro.db") << "x";
    Ref<NSMenu> keep(NSApp->mainMenu());
    struct Case {
        const char *what;
        std::string library;  // empty: no domain
        bool targetedImport;
        bool added;
    } cases[] = {
        {"a library file", "file://" + mHome + "/Pictures/Pro.db", false, true},
        {"a library folder", "file://" + mHome + "/Pictures/Pro.library", false, false},
        {"a missing library", "file://" + mHome + "/Pictures/Gone.db", false, false},
        {"no domain", "", false, false},
        {"an import item with a target", "file://" + mHome + "/Pictures/Pro.db", true, false},
    };
    auto defaults = NSUserDefaults::standardUserDefaults();
    for (const Case &c : cases) {
        if (c.library.empty())
            defaults->removePersistentDomainForName("vnd.zenta.Tamix"_ns);
        else
            defaults->setPersistentDomain(
                NSDictionary::dictionaryWithObject(NSArray::arrayWithObject(NSSTR(c.library)), "LensorLibraries"_ns),
                "vnd.zenta.Tamix"_ns);
        auto file = makeRef<NSMenu>("File"_ns);
        auto open = makeRef<NSMenuItem>("Open"_ns, SEL("openDocument:"), ""_ns);
        auto import = makeRef<NSMenuItem>("Import"_ns, SEL("importFiles:"), ""_ns);
        if (c.targetedImport)
            import->setTarget(mController.get());
        auto close = makeRef<NSMenuItem>("Close"_ns, SEL("performClose:"), ""_ns);
        for (const auto &item : {open, import, close})
            file->addItem(item);
        auto top = makeRef<NSMenuItem>("File"_ns, SEL(), ""_ns);
        top->setTag(100);
        top->setSubmenu(file);
        auto bar = makeRef<NSMenu>("Main"_ns);
        bar->addItem(top);
        NSApp->setMainMenu(bar);
        mController->addMediaBrowserIfWeHaveLensor();
        ASSERT_EQ(file->numberOfItems(), c.added ? 4 : 3) << c.what;
        if (!c.added)
            continue;
        auto *browser = kr_cast<NSMenuItem>(file->itemArray()->objectAtIndex(2).get());
        EXPECT_EQ(browser->action(), SEL("mediaBrowserForLensor:"));
        EXPECT_EQ(browser->target(), mController.get());
        EXPECT_EQ(browser->keyEquivalent()->length(), 0u);
        EXPECT_TRUE(NSApp->sendAction(browser->action(), browser->target(), browser));
    }
    defaults->removePersistentDomainForName("vnd.zenta.Tamix"_ns);
    NSApp->setMainMenu(keep);
}

// Keys are handed out in order from 1; a removed key is gone, an unknown
// one changes nothing; the list keeps the order of adding.
TEST_F(AppDelegateCommandsTest, TheStoreRegistryHandsOutKeysInOrder)
{
    ProgramApplicationDelegate registry;
    ImageDB *a = reinterpret_cast<ImageDB *>(0x1000), *b = reinterpret_cast<ImageDB *>(0x2000),
            *c = reinterpret_cast<ImageDB *>(0x3000);
    EXPECT_EQ(registry.addDB(a), 1u);
    EXPECT_EQ(registry.addDB(b), 2u);
    EXPECT_EQ(registry.addDB(c), 3u);
    EXPECT_EQ(registry.allDBs(), (std::vector<ImageDB *>{a, b, c}));
    EXPECT_EQ(registry.dbWithKey(2), b);
    registry.removeDBWithKey(2);
    EXPECT_EQ(registry.dbWithKey(2), nullptr);
    registry.removeDBWithKey(9);
    registry.removeDB(a);
    EXPECT_EQ(registry.allDBs(), (std::vector<ImageDB *>{c}));
    EXPECT_EQ(registry.addDB(a), 4u) << "keys are never reused";
}

}  // namespace
