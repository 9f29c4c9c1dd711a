// The document controller: no untitled document in this tool, opening by
// path, the open panel's filter, the one-launch "IgnoreMissingOnce", libraries
// on discs (their description written by python's plistlib) and from the
// open panel mounted and ejected, errors and menu items; the library
// window's controller centres its window.
#include "Upgrade/ArchiveDocument.h"
#include "app/ArchiveDocController.h"
#include "tests/Backup/ChildProcess.h"
#include "tests/app/AppTestSupport.h"

#include "platform/AppKit/NSWindow.h"

#include <sys/stat.h>

#include <algorithm>

namespace {

using namespace app_test;

class ArchiveDocControllerTest : public AppTest {
protected:
    void SetUp() override { setUpApp(true); }
    std::string folder(const std::string &name)
    {
        const std::string path = mHome + "/" + name;
        std::filesystem::create_directories(path);
        return path;
    }
};

TEST_F(ArchiveDocControllerTest, NewOpensNothingAndTheIgnoreRequestLastsOneLaunch)
{
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setBool(true, "IgnoreMissingOnce"_ns);
    auto controller = makeRef<ArchiveDocController>();
    EXPECT_TRUE(controller->ignoreMissingOnce());
    EXPECT_FALSE(defaults->boolForKey("IgnoreMissingOnce"_ns));
    EXPECT_FALSE(makeRef<ArchiveDocController>()->ignoreMissingOnce());  // used up
    controller->setIgnoreMissingOnce(false);
    EXPECT_FALSE(controller->ignoreMissingOnce());

    EXPECT_FALSE(controller->openUntitledDocumentOfType(ArchiveDocController::kLibraryType.str(), true));
    controller->newDocument(nullptr);
    EXPECT_EQ(controller->archiveDocument(), nullptr);
    EXPECT_FALSE(controller->attemptedOpenUntitledDoc());
}

TEST_F(ArchiveDocControllerTest, TheOpenPanelAcceptsOnlyAnOlderGenerationsMarkerFile)
{
    struct Case {
        const char *name;
        const char *marker;  // a file, or a folder when it ends with "/"
        bool valid;
    } cases[] = {
        {"generation 3", "Catalog6.kestro", true},
        {"generation 2", "Catalog5.kestro", true},
        {"generation 1", "Catalog.kestro", true},
        {"current generation", "KestroMain.db", false},
        {"marker that is a folder", "Catalog6.kestro/", false},
        {"empty folder", nullptr, false},
    };
    auto controller = makeRef<ArchiveDocController>();
    for (const Case &c : cases) {
        const std::string root = folder(c.name);
        if (c.marker && std::string(c.marker).back() == '/')
            std::filesystem::create_directories(root + "/" + c.marker);
        else if (c.marker)
            std::ofstream(root + "/" + c.marker) << "marker";
        EXPECT_EQ(controller->panelIsValidFilename(nullptr, NSSTR(root).get()), c.valid) << c.name;
    }
    Ref<NSOpenPanel> panel = controller->openLibraryPanel();
    EXPECT_EQ(panel->title()->UTF8String(), std::string("Choose a library"));
    EXPECT_TRUE(panel->canChooseDirectories() && panel->canChooseFiles());
    EXPECT_FALSE(panel->allowsMultipleSelection());
    EXPECT_EQ(panel->directory()->UTF8String(), mHome);  // "Pictures" of the home folder, not there yet
    EXPECT_EQ(panel->nameFieldStringValue()->UTF8String(), std::string("Pictures"));
}

TEST_F(ArchiveDocControllerTest, OpeningByPathKeepsTheOpenLibraryOrReplacesIt)
{
    auto controller = makeRef<ArchiveDocController>();
    std::vector<std::string> opened;
    controller->setDocumentOpener([&](const Ref<NSString> &root) {
        opened.push_back(root->UTF8String());
        auto document = makeRef<DBDocument>();
        document->_setRoot(root, false);
        return document;
    });
    const std::string a = folder("A Library"), b = folder("B Library");
    DBDocument *first = controller->openDocumentWithContentsOfFile(NSSTR(a), true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(controller->openDocumentWithContentsOfFile(NSSTR(a), true), first);  // left open
    DBDocument *second = controller->openDocumentWithContentsOfFile(NSSTR(b), true);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->rootNoPackaging()->UTF8String(), b);
    EXPECT_EQ(controller->archiveDocument(), second);
    EXPECT_EQ(opened, (std::vector<std::string>{a, b}));
    EXPECT_EQ(ArchiveDocument::defaultRootPath()->UTF8String(), b);
    EXPECT_EQ(controller->openDocumentWithContentsOfFile(nullptr, true), nullptr);
}

TEST_F(ArchiveDocControllerTest, AMissingFileIsNotShownOtherErrorsAre)
{
    auto controller = makeRef<ArchiveDocController>();
    EXPECT_TRUE(controller->presentError(NSError::errorWithDomain(NSCocoaErrorDomain.str(), 260, nullptr).get()));
    EXPECT_FALSE(controller->presentError(NSError::errorWithDomain(NSCocoaErrorDomain.str(), 261, nullptr).get()));
    EXPECT_FALSE(controller->presentError(NSError::errorWithDomain("NSPOSIXErrorDomain"_ns, 260, nullptr).get()));
}

TEST_F(ArchiveDocControllerTest, MenuItemsOfANotBusyLibraryAreEnabled)
{
    auto controller = makeRef<ArchiveDocController>();
    for (const char *action : {"newDocument:", "openDocument:", "_openRecentDocument:"}) {
        auto item = makeRef<NSMenuItem>("Item"_ns, SEL(action), ""_ns);
        item->setEnabled(false);
        EXPECT_TRUE(controller->validateMenuItem(item.get())) << action;
    }
    auto other = makeRef<NSMenuItem>("Other"_ns, SEL("other:"), ""_ns);
    other->setEnabled(false);
    EXPECT_FALSE(controller->validateMenuItem(other.get()));  // the platform's answer
    auto menu = makeRef<NSMenu>();
    menu->addItemWithTitle("Recent"_ns, SEL("_openRecentDocument:"), ""_ns);
    controller->_prepareForOpeningOfOpenRecentMenu(menu.get());
    EXPECT_TRUE(menu->itemAtIndex(0)->isEnabled());
}

TEST_F(ArchiveDocControllerTest, TheWindowIsCentredOnTheFirstScreen)
{
    struct Case {
        NSRect inner, outer, centred;
    } cases[] = {
        {NSMakeRect(0, 0, 200, 100), NSMakeRect(0, 0, 1024, 768), NSMakeRect(412, 334, 200, 100)},
        {NSMakeRect(5, 5, 200, 100), NSMakeRect(50, 60, 801, 601), NSMakeRect(301, 251, 200, 100)},  // rounded up
        {NSMakeRect(0, 0, 300, 300), NSMakeRect(0, 0, 200, 200), NSMakeRect(-50, -50, 300, 300)},
    };
    for (const Case &c : cases) {
        const NSRect got = ArchiveWinController::_centeredRect(c.inner, c.outer);
        EXPECT_TRUE(NSEqualRects(got, c.centred)) << got.origin.x << "," << got.origin.y;
    }
    auto window = makeRef<NSWindow>(NSMakeRect(0, 0, 200, 100), NSTitledWindowMask, NSBackingStoreBuffered, false);
    auto controller = makeRef<ArchiveWinController>();
    controller->setWindow(window.get());
    controller->showCenteredWindow(nullptr);
    const NSRect frame = window->frame();
    EXPECT_EQ(frame.origin.x, std::ceil((1024 - frame.size.width) / 2));
    EXPECT_EQ(frame.origin.y, std::ceil((768 - frame.size.height) / 2));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(controller->windowTitleForDocumentDisplayName("Library"_ns)->UTF8String(), std::string("Kestro"));
}

// Discs announce themselves; the libraries open as mounted documents (they
// start threads that live as long as the process: a child runs them).
TEST_F(ArchiveDocControllerTest, DiscLibrariesMountOnceAndEjectOnce)
{
    const std::string disc = folder("Disc"), bare = folder("Bare Disc");
    folder("Disc/Library");
    ASSERT_EQ(upgrade_test::commandOutput("python3 -c \"import plistlib,sys; plistlib.dump({'ArchivePath': 'Library', "
                                          "'ArchiveName': 'Holiday Disc'}, open(sys.argv[1], 'wb'), "
                                          "fmt=plistlib.FMT_XML)\" '" + disc + "/KestroDisc.xml' && echo written"),
              "written\n");
    expectInChildProcess([&] {
        auto controller = makeRef<ArchiveDocController>();
        std::vector<Ref<NSDictionary>> mounted, ejected;
        Ref<NSString> loadingDuringMount;
        auto center = NSNotificationCenter::defaultCenter();
        id m = center->addObserverForName("DBDocumentMounted"_ns, nullptr, [&](NSNotification *n) {
            mounted.push_back(n->userInfo());
            loadingDuringMount = controller->loadingString();
        });
        id e = center->addObserverForName("DBDocumentEjected"_ns, nullptr,
                                          [&](NSNotification *n) { ejected.push_back(n->userInfo()); });
        auto insert = [&](const char *name, int diskID, const std::string &mountPoint) {
            auto info = NSMutableDictionary::dictionary();
            info->setObject(NSNumber::numberWithInt(diskID), "diskID"_ns);
            info->setObject(NSSTR(mountPoint), "mountPoint"_ns);
            center->postNotificationName(NSSTR(name), nullptr, info);
        };
        insert("CDInsertedNotification", 7, disc);
        insert("CDInsertedNotification", 7, disc);  // the same disc again
        insert("CDInsertedNotification", 8, bare);  // no description: ignored
        ASSERT_EQ(mounted.size(), 1u);
        Ref<NSDictionary> info = mounted[0];
        auto *document = kr_cast<DBDocument>(info->objectForKey("DBDocument"_ns).get());
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document, controller->mountedDocumentForDisc("7"_ns));
        EXPECT_TRUE(document->isMounted());
        EXPECT_EQ(document->rootNoPackaging()->UTF8String(), disc + "/Library");  // under the mount point
        EXPECT_EQ(kr_cast<NSString>(info->objectForKey("DBDocumentName"_ns))->UTF8String(), std::string("Holiday Disc"));
        EXPECT_EQ(kr_cast<NSNumber>(info->objectForKey("DBDocumentAlbumGroup"_ns))->intValue(), 16);
        EXPECT_EQ(kr_cast<NSNumber>(info->objectForKey("DBDocumentEjectAction"_ns))->intValue(), 1);
        EXPECT_EQ(kr_cast<NSString>(info->objectForKey("DBDocumentMountPoint"_ns))->UTF8String(), disc);
        EXPECT_EQ(kr_cast<NSString>(info->objectForKey("DBDocumentIcon"_ns))->UTF8String(), std::string("sl-icon-small_cd"));
        EXPECT_TRUE(loadingDuringMount && loadingDuringMount->length() > 0);
        EXPECT_FALSE(controller->loadingString());
        EXPECT_FALSE(document->db()->isLoading());

        insert("CDAboutToEjectNotification", 7, disc);
        insert("CDEjectedNotification", 7, disc);  // told already
        insert("CDEjectedNotification", 9, disc);  // never inserted
        ASSERT_EQ(ejected.size(), 1u);
        EXPECT_EQ(ejected[0]->objectForKey("DBDocument"_ns).get(), static_cast<NSObject *>(document));
        EXPECT_EQ(controller->mountedDocumentForDisc("7"_ns), nullptr);
        insert("CDEjectedNotification", 8, bare);  // known, without a document
        ASSERT_EQ(ejected.size(), 2u);
        EXPECT_EQ(ejected[1]->objectForKey("DBDocument"_ns), nullptr);

        // A library chosen in the open panel mounts in the mounted-library group.
        const std::string other = folder("Other Library");
        controller->mountDocumentAtPath(NSSTR(other));
        ASSERT_EQ(mounted.size(), 2u);
        EXPECT_EQ(kr_cast<NSNumber>(mounted[1]->objectForKey("DBDocumentAlbumGroup"_ns))->intValue(), 8);
        auto *chosen = kr_cast<DBDocument>(mounted[1]->objectForKey("DBDocument"_ns).get());
        ASSERT_NE(chosen, nullptr);
        EXPECT_TRUE(chosen->isMounted());
        EXPECT_FALSE(chosen->db()->isLoading());
        controller->mountDocumentAtPath(nullptr);
        EXPECT_EQ(mounted.size(), 2u);
        center->removeObserver(m.get());
        center->removeObserver(e.get());
    });
}

}  // namespace

namespace {

using namespace app_test;

// The document controller's modal panels, answered on the virtual screen.
class ArchiveDocControllerPanelTest : public ArchiveDocControllerTest {
protected:
    void SetUp() override { setUpApp(false); }  // the panels are answered by the test
    // A library folder of generation 3 (the open panel takes only older ones).
    std::string oldLibrary(const std::string &name)
    {
        const std::string root = folder(name);
        std::ofstream(root + "/Catalog6.kestro") << "marker";
        return root;
    }
    // When the modal panel is up: the entry chosen in the folder, then OK or Cancel.
    void answerPanel(const std::string &dir, const std::string &entry, bool ok)
    {
        KRVirtualScreen *screen = KRVirtualScreen::current();
        screen->script(
            [this, dir, entry, ok] {
                auto *panel = kr_cast<NSSavePanel>(NSApp->modalWindow());
                if (!panel)
                    return false;
                mPanelTitle = panel->title() ? panel->title()->UTF8String() : "";
                mPanelStart = std::string(panel->directory()->UTF8String()) + "|" +
                              panel->nameFieldStringValue()->UTF8String();
                if (auto *open = kr_cast<NSOpenPanel>(panel)) {
                    open->setDirectory(NSSTR(dir));
                    const auto &names = open->entryNames();
                    auto it = std::find(names.begin(), names.end(), entry);
                    EXPECT_NE(it, names.end()) << entry;
                    if (it != names.end())
                        open->selectEntry(NSUInteger(it - names.begin()), false);
                } else {
                    panel->setNameFieldStringValue(NSSTR(entry));
                }
                if (ok)
                    panel->ok(nullptr);
                else
                    panel->cancel(nullptr);
                return true;
            },
            "library panel");
    }
    std::string mPanelTitle, mPanelStart;
};

TEST_F(ArchiveDocControllerPanelTest, OpenKeepsTheLibraryAlreadyOpenAndOtherwiseMakesTheChoiceTheDefault)
{
    const std::string a = oldLibrary("A Library"), b = oldLibrary("B Library");
    auto controller = makeRef<ArchiveDocController>();
    controller->setDocumentOpener([](const Ref<NSString> &root) {
        auto document = makeRef<DBDocument>();
        document->_setRoot(root, false);
        return document;
    });
    DBDocument *open = controller->openDocumentWithContentsOfFile(NSSTR(a), true);
    ASSERT_NE(open, nullptr);

    answerPanel(mHome, "A Library", true);
    controller->openDocument(nullptr);
    EXPECT_TRUE(KRVirtualScreen::current()->scriptFinished()) << KRVirtualScreen::current()->scriptFailure();
    EXPECT_EQ(mPanelTitle, "Choose a library");
    EXPECT_EQ(mPanelStart, mHome + "|A Library");  // beside the default library, named
    EXPECT_EQ(controller->archiveDocument(), open) << "left open";

    answerPanel(mHome, "B Library", true);
    controller->openDocument(nullptr);
    EXPECT_TRUE(KRVirtualScreen::current()->scriptFinished()) << KRVirtualScreen::current()->scriptFailure();
    EXPECT_EQ(controller->archiveDocument(), nullptr) << "closed; no untitled library opens in this tool";
    EXPECT_EQ(ArchiveDocument::defaultRootPath()->UTF8String(), b);

    answerPanel(mHome, "A Library", false);
    controller->openDocument(nullptr);
    EXPECT_EQ(ArchiveDocument::defaultRootPath()->UTF8String(), b) << "a cancelled panel changes nothing";
}

TEST_F(ArchiveDocControllerPanelTest, TheNewLibraryPanelProposesAFreshNameInThePicturesFolder)
{
    auto controller = makeRef<ArchiveDocController>();
    std::filesystem::create_directories(mHome + "/Pictures/Kestro Library");  // taken: the proposal moves on
    answerPanel("", "Fresh", true);
    Ref<NSString> chosen = controller->_doNewLibraryPanel();
    EXPECT_TRUE(KRVirtualScreen::current()->scriptFinished()) << KRVirtualScreen::current()->scriptFailure();
    EXPECT_EQ(mPanelTitle, "Choose a new location for the library");
    EXPECT_EQ(mPanelStart.substr(0, mPanelStart.find('|')), mHome + "/Pictures");
    EXPECT_EQ(mPanelStart, mHome + "/Pictures|Kestro Library_2") << "the taken name with the first free count";
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->UTF8String(), mHome + "/Pictures/Fresh");

    answerPanel("", "Other", false);
    EXPECT_EQ(controller->_doNewLibraryPanel(), nullptr);
}

}  // namespace
