// The library window through the program's installation, on a virtual
// screen: the layout and its looks, the normal opening of the default
// library (its albums in the source list, an album's photos in the table,
// the photos chosen there handed to e-mail), the window frame and the
// source list's width kept across windows, the loading progress, the close
// queue, closing as quitting, and the start of the background tasks.
#include "Album/Album.h"
#include "Album/AlbumAppHost.h"
#include "Album/AlbumKinds.h"
#include "Album/AlbumMgr.h"
#include "Album/AlbumPublishing.h"
#include "Album/KeywordController.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "FaceDetection/NewFaceDetector.h"
#include "Import/ImportArchiveController.h"
#include "Upgrade/ArchiveDocument.h"
#include "Utils/ThreadManager.h"
#include "app/ProgramArchiveController.h"
#include "app/ProgramPublishing.h"
#include "images/ThumbnailManager.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/RoadLibraries.h"
#include "tests/fixtures/AlertWindow.h"
#include "ui/controls/KRWindows.h"
#include "ui/controls/ProgressController.h"
#include "ui/hud/windows/SVWindow.h"

namespace {

using namespace app_test;

// The program's host as it would answer once the application has launched.
class LaunchedHost : public ProgramArchiveWindowHost {
public:
    bool finishedLaunching() override { return true; }
};

// A publisher plug-in whose sheet answers "publish" at once.
class PublishAtOnce : public AlbumPublishPlugin {
public:
    Ref<NSString> serviceKey() const override { return "vnd.test.Gallery"_ns; }
    void beginSettingsInWindow(NSWindow *window, const Ref<NSDictionary> &settings, Album *delegate, const id &,
                               bool) override
    {
        sheetWindow = window;
        mSettings = settings;
        delegate->_publishServiceSettingsDidEnd(nullptr, 1, this);
    }
    Ref<NSDictionary> settings() const override { return mSettings; }
    Ref<NSError> error() const override { return nullptr; }
    void setError(const Ref<NSError> &) override {}
    void publish(PublishedAlbum &album) override { published.push_back(&album); }
    Ref<NSError> removeFeed(const Ref<NSString> &, const Ref<NSString> &) override { return nullptr; }
    NSWindow *sheetWindow = nullptr;
    std::vector<PublishedAlbum *> published;

private:
    Ref<NSDictionary> mSettings;
};

// A window controller over a window of the close-queue kind.
class VistroHost : public ProgramArchiveWindowHost {
public:
    Ref<NSWindowController> makeWindowController(ArchiveDocument *) override
    {
        window = makeRef<VistroWindow>(NSMakeRect(0, 0, 400, 300), NSTitledWindowMask, NSBackingStoreBuffered, false);
        return makeRef<NSWindowController>(window.get());
    }
    Ref<VistroWindow> window;
};

class CloseMember : public NSObject {
    KR_DECLARE_CLASS(CloseMember, NSObject)
public:
    CloseMember() = default;
    explicit CloseMember(int answer) : mAnswer(answer) {}
    Ref<NSNumber> canQuit()
    {
        ++asked;
        return NSNumber::numberWithInt(mAnswer);
    }
    bool mayClose() { return true; }
    int mAnswer = 1;
    int asked = 0;
};

}  // namespace

KR_DEFINE_CLASS(CloseMember, NSObject)
KR_METHODS(CloseMember)
{
    cls.addMethod("canQuit", &CloseMember::canQuit);
    cls.addMethod("mayClose", &CloseMember::mayClose);
}

namespace {

class LibraryWindowTest : public AppTest {
protected:
    void SetUp() override
    {
        setUpProgram();
        mProgramHost = ArchiveDocumentInstalledWindowHost();
        mScreen = KRVirtualScreen::current();
    }
    void TearDown() override
    {
        if (mDocument)
            mDocument->close();
        mDocument = nullptr;
        ArchiveDocumentSetWindowHost(mProgramHost);
        AppTest::TearDown();
    }
    // An upgraded library of 12 photos, made the default library.
    void makeDefaultLibrary()
    {
        mRoot = mHome + "/Window Library";
        std::string error;
        ASSERT_TRUE(road_test::makeRoadLibrary(mRoot, 3, 12, &error)) << error;
        ASSERT_NO_FATAL_FAILURE(upgradeWithNewDriver(mRoot));
        mWindow->setAppController(mDriver.get());
        ArchiveDocument::setDefaultRootPath(NSSTR(mRoot));
    }
    // A document whose window is loaded through the given host.
    NSWindow *openWindow(ArchiveDocumentWindowHost *host)
    {
        ArchiveDocumentSetWindowHost(host);
        mDocument = makeRef<ArchiveDocument>();
        mDocument->makeWindowControllers();
        return mDocument->window();
    }
    // The library's background work ends before the process does (the
    // face worker of the upgraded library, the task runner's tasks).
    void settle()
    {
        ImageDB *db = mDocument ? mDocument->db() : nullptr;
        if (auto *faces = db ? dynamic_cast<ImageDBFaceDetector *>(db->faceDetector()) : nullptr; faces && faces->detector()) {
            EXPECT_TRUE(faces->detector()->waitForDetectOnUpgradeWorker(30));
        }
        EXPECT_TRUE(ThreadManager::sharedManager()->waitForTasksBeforeDate(NSDate::date()->timeIntervalSinceReferenceDate() + 30));
    }
    ProgramArchiveController *controller() const
    {
        return dynamic_cast<ProgramArchiveController *>(mDocument->controller());
    }
    void clickRow(NSTableView *table, NSInteger row, unsigned long modifiers = 0)
    {
        table->scrollRowToVisible(row);
        const NSRect r = table->convertRectToView(table->rectOfRow(row), nullptr);
        mScreen->click(table->window()->convertBaseToScreen(NSMakePoint(NSMidX(r), NSMidY(r))), modifiers);
        KRVirtualScreen::drain();
    }
    NSInteger rowNamed(NSOutlineView *list, const Ref<NSString> &name)
    {
        for (NSInteger row = 0; row < list->numberOfRows(); ++row)
            if (auto *album = kr_cast<Album>(list->itemAtRow(row).get()); album && album->name()->isEqualToString(name))
                return row;
        return -1;
    }

    ArchiveDocumentWindowHost *mProgramHost = nullptr;
    KRVirtualScreen *mScreen = nullptr;
    std::string mRoot;
    Ref<ArchiveDocument> mDocument;
};

TEST_F(LibraryWindowTest, TheProgramInstallsTheWindowAndABuiltWindowDoesNotOpenALibraryBeforeTheLaunchEnds)
{
    ASSERT_NE(mProgramHost, nullptr);
    EXPECT_FALSE(mProgramHost->finishedLaunching());  // this tool never finishes a normal launch
    NSWindow *window = openWindow(mProgramHost);
    ASSERT_NE(window, nullptr);
    auto *sv = kr_cast<SVWindow>(window);
    ASSERT_NE(sv, nullptr);
    EXPECT_EQ(window->title()->UTF8String(), std::string("Kestro"));
    EXPECT_EQ(sv->titleBarHeight(), 25.0);
    EXPECT_EQ(sv->bottomBarHeight(), 33.0);
    EXPECT_EQ(sv->windowStyle(), 1);
    EXPECT_TRUE(sv->showsResizeIndicator());
    ASSERT_NE(window->undoManager(), nullptr);
    EXPECT_EQ(window->undoManager()->levelsOfUndo(), 20u);
    ASSERT_NE(controller(), nullptr);
    EXPECT_FALSE(controller()->isActive());
    EXPECT_EQ(mDocument->db(), nullptr);  // no library read
    EXPECT_EQ(mDocument->displayName()->UTF8String(), std::string("Kestro"));
    // The layout's source list takes the saved width (the default 190).
    EXPECT_EQ(controller()->splitView()->subviewList().front()->frame().size.width, 190.0);
}

TEST_F(LibraryWindowTest, OpeningShowsTheAlbumsAndAChosenAlbumsPhotosWhoseSelectionGoesToEmail)
{
    expectInChildProcess([&] {
        ASSERT_NO_FATAL_FAILURE(makeDefaultLibrary());
        LaunchedHost launched;
        NSWindow *window = openWindow(&launched);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        ASSERT_NE(mDocument->db(), nullptr);
        EXPECT_EQ(mDocument->rootNoPackaging()->UTF8String(), mRoot);
        ProgramArchiveController *c = controller();
        EXPECT_TRUE(c->isActive());
        EXPECT_NE(mDocument->startTime(), nullptr);
        EXPECT_EQ(ThreadManager::sharedManager()->archiveDocument(), mDocument.get());  // started with the launch

        // The launch album is current and chosen in the source list.
        auto *mgr = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        ASSERT_NE(mgr, nullptr);
        NSOutlineView *list = c->albumView();
        ASSERT_GT(list->numberOfRows(), 0);
        EXPECT_EQ(list->itemAtRow(list->selectedRow()).get(), static_cast<NSObject *>(mDocument->currentAlbum()));
        EXPECT_EQ(mDocument->currentAlbum(), static_cast<DBAlbum *>(mgr->launchAlbum()));

        // The library album, clicked, shows its 12 photos by title.
        Album *library = mgr->archiveAlbum();
        const NSInteger row = rowNamed(list, library->name());
        ASSERT_GE(row, 0);
        clickRow(list, row);
        EXPECT_EQ(mDocument->currentAlbum(), static_cast<DBAlbum *>(library));
        NSTableView *photos = c->photoView();
        ASSERT_EQ(photos->numberOfRows(), 12);
        EXPECT_TRUE(c->selectedPhotos().empty());

        clickRow(photos, 2);
        clickRow(photos, 5, NSCommandKeyMask);
        const std::vector<KRPhotoInfo *> chosen = ArchiveDocumentInstalledMailHost()->selectedPhotos(mDocument.get());
        ASSERT_EQ(chosen.size(), 2u);
        KRPhotoList *shown = library->visiblePhotos();
        EXPECT_EQ(chosen[0], shown->photoAtIndex(2));
        EXPECT_EQ(chosen[1], shown->photoAtIndex(5));
        auto *title = kr_cast<NSString>(c->tableViewObjectValueForTableColumn(photos, nullptr, 2).get());
        ASSERT_NE(title, nullptr);
        EXPECT_TRUE(title->isEqualToString(chosen[0]->caption(true)));
        KRPhotoListDelete(shown);

        // The preference choice of what the library shows first.
        mDocument->selectArchiveAlbum();
        EXPECT_EQ(list->itemAtRow(list->selectedRow()).get(), static_cast<NSObject *>(mgr->eventsAlbum()));
        settle();
    });
}

// The import finds the window of the library it imports into through the
// program's installation, and the album it names becomes the chosen one.
TEST_F(LibraryWindowTest, AnImportReachesItsLibrarysWindowWhichShowsTheImportingAlbum)
{
    expectInChildProcess([&] {
        ASSERT_NO_FATAL_FAILURE(makeDefaultLibrary());
        LaunchedHost launched;
        NSWindow *window = openWindow(&launched);
        ASSERT_NE(window, nullptr);
        ProgramArchiveController *c = controller();
        ASSERT_NE(c, nullptr);
        ImportArchiveController *found = ImportArchiveControllerFor(mDocument->db());
        EXPECT_EQ(found, static_cast<ImportArchiveController *>(c));
        EXPECT_EQ(found->document(), static_cast<DBDocument *>(mDocument.get()));
        EXPECT_EQ(found->documentWindow(), window);

        auto *mgr = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        ASSERT_NE(mgr, nullptr);
        Album *library = mgr->archiveAlbum();
        ASSERT_NE(mDocument->currentAlbum(), static_cast<DBAlbum *>(library));
        ImportArchiveControllerFor(mDocument->db())->switchImportToImportView(library);
        EXPECT_EQ(mDocument->currentAlbum(), static_cast<DBAlbum *>(library));
        NSOutlineView *list = c->albumView();
        EXPECT_EQ(list->itemAtRow(list->selectedRow()).get(), static_cast<NSObject *>(library));
        EXPECT_EQ(c->photoView()->numberOfRows(), 12);
        settle();
    });
}

// The library window's keyword window works on the photos chosen in the
// window, and its steps are undone through the library window's undo manager.
TEST_F(LibraryWindowTest, TheKeywordWindowGivesTheChosenPhotosAKeywordUndoneByTheLibraryWindow)
{
    expectInChildProcess([&] {
        ASSERT_NO_FATAL_FAILURE(makeDefaultLibrary());
        LaunchedHost launched;
        NSWindow *window = openWindow(&launched);
        ASSERT_NE(window, nullptr);
        ProgramArchiveController *c = controller();
        auto *mgr = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        ASSERT_NE(mgr, nullptr);
        const NSInteger row = rowNamed(c->albumView(), mgr->archiveAlbum()->name());
        ASSERT_GE(row, 0);
        clickRow(c->albumView(), row);
        clickRow(c->photoView(), 1);
        clickRow(c->photoView(), 3, NSCommandKeyMask);
        const std::vector<KRPhotoInfo *> chosen = c->selectedPhotos();
        ASSERT_EQ(chosen.size(), 2u);

        KeywordController *keywords = c->keywordController();
        ASSERT_NE(keywords, nullptr);
        EXPECT_EQ(keywords, c->keywordController());  // one for the library
        auto *panel = kr_cast<NSPanel>(keywords->window());
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(panel->isFloatingPanel());
        keywords->showWindow(nullptr);
        KRVirtualScreen::drain();
        EXPECT_EQ(panel->undoManager(), window->undoManager());

        ImageDB *db = mDocument->db();
        db->beginWriteTransaction();
        Ref<Keyword> sunset = keywords->keywordMgr()->findOrAddKeywordByString("Sunset"_ns);
        db->endTransaction();
        auto has = [&](KRPhotoInfo *photo) {
            db->beginTransaction();
            Ref<NSArray> now = photo->keywordObjects();
            db->endTransaction();
            return now->containsObject(sunset);
        };
        keywords->assignKeywordsToSelectedImages(NSArray::arrayWithObjects(id(sunset)));
        EXPECT_TRUE(has(chosen[0]));
        EXPECT_TRUE(has(chosen[1]));
        window->undoManager()->undo();
        EXPECT_FALSE(has(chosen[0]));
        EXPECT_FALSE(has(chosen[1]));
        keywords->close();
        settle();
    });
}

TEST_F(LibraryWindowTest, TheFrameAndTheSourceListWidthOutliveTheWindow)
{
    NSUserDefaults::standardUserDefaults()->setFloat(250, "AlbumViewWidth"_ns);
    NSWindow *window = openWindow(mProgramHost);
    ASSERT_NE(window, nullptr);
    NSSplitView *split = controller()->splitView();
    EXPECT_EQ(split->subviewList().front()->frame().size.width, 250.0);
    const NSRect moved = NSMakeRect(40, 60, 820, 560);
    window->setFrame(moved, false);
    split->_resizeViewsForOffset(0, 210);
    window->close();  // the window's close saves the width
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->floatForKey("AlbumViewWidth"_ns), 210.0f);
    mDocument->close();  // the document's close saves the frame
    mDocument = nullptr;

    NSWindow *again = openWindow(mProgramHost);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(NSEqualRects(again->frame(), moved)) << NSStringFromRect(again->frame())->UTF8String();
    EXPECT_EQ(controller()->splitView()->subviewList().front()->frame().size.width, 210.0);
}

TEST_F(LibraryWindowTest, ClosingTheWindowQuitsOnlyWhenTheTerminateQueueAllows)
{
    NSWindow *window = openWindow(mProgramHost);
    ASSERT_NE(window, nullptr);
    auto *delegate = dynamic_cast<NSWindowDelegate *>(window->delegate());
    ASSERT_NE(delegate, nullptr);
    struct Case {
        int answer;
        bool quits;
    } cases[] = {{0, false}, {1, true}, {2, true}};
    for (const Case &c : cases) {
        auto member = makeRef<CloseMember>(c.answer);
        mDriver->terminateQueue().addToTerminateQueue(member, SEL("canQuit"));
        const int exitsBefore = mExits;
        EXPECT_FALSE(delegate->windowShouldClose(window)) << c.answer;  // the quit closes it, never the window itself
        EXPECT_EQ(member->asked, 1);
        EXPECT_EQ(mExits > exitsBefore, c.quits) << c.answer;
        mDriver->terminateQueue().removeFromTerminateQueue(member.get());
    }
}

TEST_F(LibraryWindowTest, WindowMenusProgressAndTheCloseQueue)
{
    VistroHost vistro;
    NSWindow *window = openWindow(&vistro);
    ASSERT_EQ(window, vistro.window.get());
    auto member = makeRef<CloseMember>(1);
    mDocument->addToCloseQueue(member, SEL("mayClose"));
    mDocument->addToCloseQueue(member, SEL("other"));
    EXPECT_EQ(vistro.window->closeQueueCount(), 2u);
    mDocument->removeFromCloseQueue(member, SEL("other"));
    EXPECT_EQ(vistro.window->closeQueueCount(), 1u);
    mDocument->removeFromCloseQueue(member);
    EXPECT_EQ(vistro.window->closeQueueCount(), 0u);

    auto pageLayout = makeRef<NSMenuItem>("Page Setup"_ns, SEL("ourRunPageLayout:"), ""_ns);
    EXPECT_TRUE(mDocument->validateMenuItem(pageLayout.get()));
    auto sheet = makeRef<NSWindow>(NSMakeRect(0, 0, 200, 100), NSTitledWindowMask, NSBackingStoreBuffered, false);
    NSApp->beginSheet(sheet.get(), window, [](NSInteger) {});
    EXPECT_FALSE(mDocument->validateMenuItem(pageLayout.get())) << "not while a sheet is up";
    NSApp->endSheet(sheet.get());
    EXPECT_TRUE(mDocument->validateMenuItem(pageLayout.get()));

    // Page setup: a sheet over the shared print info; OK keeps the choices, Cancel does not.
    auto setUpPage = [&](NSInteger paper, NSInteger orientation, const std::string &button) {
        mDocument->ourRunPageLayout(nullptr);
        NSWindow *setup = window->attachedSheet();
        ASSERT_NE(setup, nullptr);
        EXPECT_FALSE(mDocument->validateMenuItem(pageLayout.get()));
        std::vector<NSPopUpButton *> popUps;
        for (auto &v : setup->contentView()->subviewList())
            if (auto *p = kr_cast<NSPopUpButton>(v.get()))
                popUps.push_back(p);
        ASSERT_EQ(popUps.size(), 2u);
        popUps[0]->selectItemAtIndex(paper);
        popUps[1]->selectItemAtIndex(orientation);
        NSButton *b = fixtures::buttonOf(setup, button);
        ASSERT_NE(b, nullptr);
        b->performClick(nullptr);
        KRVirtualScreen::drain();
        EXPECT_EQ(window->attachedSheet(), nullptr);
    };
    mDocument->setPrintInfo(makeRef<NSPrintInfo>().get());
    Ref<NSPrintInfo> shared = NSPrintInfo::sharedPrintInfo();
    ASSERT_NO_FATAL_FAILURE(setUpPage(2, 1, "OK"));  // A4, landscape
    EXPECT_EQ(shared->paperName()->UTF8String(), std::string("iso-a4"));
    EXPECT_EQ(shared->paperSize().width, 842);
    EXPECT_EQ(shared->paperSize().height, 595);
    ASSERT_NO_FATAL_FAILURE(setUpPage(1, 0, "Cancel"));
    EXPECT_EQ(shared->paperName()->UTF8String(), std::string("iso-a4"));
    EXPECT_EQ(shared->orientation(), NSLandscapeOrientation);

    mDocument->startLoadingProgress();
    ASSERT_NE(mDocument->loadingProgress(), nullptr);
    EXPECT_EQ(mDocument->loadingProgress()->window(), window);
    // Shown as a sheet: the loading text and a spinning bar, no cancel button.
    NSWindow *loading = window->attachedSheet();
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading, mDocument->loadingProgress()->sheet());
    EXPECT_EQ(fixtures::textsOf(loading), (std::vector<std::string>{"Loading the library…"}));
    ASSERT_NE(mDocument->loadingProgress()->progressBar(), nullptr);
    EXPECT_TRUE(mDocument->loadingProgress()->progressBar()->isIndeterminate());
    EXPECT_EQ(fixtures::buttonOf(loading, "Cancel"), nullptr);
    mDocument->endLoadingProgress();
    EXPECT_EQ(window->attachedSheet(), nullptr);
    EXPECT_EQ(mDocument->loadingProgress(), nullptr);
    EXPECT_EQ(mDocument->startTime(), nullptr);

    // A window of another kind has no close queue: nothing to forward to.
    mDocument->close();
    mDocument = nullptr;
    openWindow(mProgramHost);
    mDocument->addToCloseQueue(member, SEL("mayClose"));
    EXPECT_EQ(vistro.window->closeQueueCount(), 0u);
}

TEST_F(LibraryWindowTest, AWindowWaitingForActivationIsShownOutOfSight)
{
    NSWindow *window = openWindow(mProgramHost);
    auto *sv = kr_cast<SVWindow>(window);
    ASSERT_NE(sv, nullptr);
    mDriver->setDelayWindowVisibility(true);
    mDocument->showWindows();
    EXPECT_TRUE(sv->isObscured());
    EXPECT_TRUE(window->isVisible());
    sv->unobscure();
    mDriver->setDelayWindowVisibility(false);
    mDocument->showWindows();
    EXPECT_FALSE(sv->isObscured());
}

// Publishing through the program's services: the plug-in's sheet opens on
// the library window, the published album joins the library's albums and is
// chosen in the window; the album scripts' calls reach the front window.
TEST_F(LibraryWindowTest, PublishingAndTheAlbumScriptsGoThroughTheFrontLibraryWindow)
{
    expectInChildProcess([&] {
        ASSERT_NO_FATAL_FAILURE(makeDefaultLibrary());
        LaunchedHost launched;
        NSWindow *window = openWindow(&launched);
        ASSERT_NE(window, nullptr);
        ProgramArchiveController *c = controller();
        ASSERT_EQ(ProgramArchiveController::front(), c);
        auto *mgr = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        ASSERT_NE(mgr, nullptr);
        Album *library = mgr->archiveAlbum();
        NSOutlineView *list = c->albumView();

        PublishAtOnce gallery;
        EXPECT_EQ(library->publishSelection(nullptr, gallery.serviceKey(), "On the Web"_ns, nullptr, false), nullptr)
            << "no plug-in is registered in this build";
        KRProgramPublishing().registerPlugin(&gallery);
        EXPECT_EQ(library->publishSelection(nullptr, gallery.serviceKey(), "On the Web"_ns, nullptr, false), &gallery);
        KRProgramPublishing().unregisterPlugin(&gallery);
        EXPECT_EQ(gallery.sheetWindow, window);
        ASSERT_EQ(gallery.published.size(), 1u);
        PublishedAlbum *published = gallery.published[0];
        mDocument->db()->beginTransaction();
        EXPECT_EQ(published->name()->UTF8String(), std::string("On the Web"));
        EXPECT_EQ(published->photoKeys().size(), 12u);
        const auto &albums = mgr->albumRecs();
        EXPECT_NE(std::find(albums.begin(), albums.end(), Ref<Album>(published)), albums.end());
        mDocument->db()->endTransaction();
        EXPECT_EQ(list->itemAtRow(list->selectedRow()).get(), static_cast<NSObject *>(published));

        // An album of the user's: duplicated (chosen, current), photos
        // selected, the copy removed (the default answer removes).
        ImageDB *db = mDocument->db();
        db->beginWriteTransaction();
        Ref<Album> trip = Album::initWithDB(db, db->nextKeyAndIncrement(), true);
        trip->setName("Trip"_ns);
        std::vector<uint32_t> keys = library->visiblePhotoKeys();
        keys.resize(4);
        trip->addWithArray(keys);
        mgr->addAlbum(trip, nullptr);
        db->endTransaction();
        Ref<Album> copy = trip->handleDuplicateScriptCommand();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(list->itemAtRow(list->selectedRow()).get(), static_cast<NSObject *>(copy.get()));
        EXPECT_EQ(mDocument->currentAlbum(), static_cast<DBAlbum *>(copy.get()));
        EXPECT_FALSE(copy->name()->isEqualToString(trip->name())) << "a name of its own";
        KRPhotoList *shown = copy->visiblePhotos();
        ASSERT_GE(shown->count(), 3);
        AlbumApp().selectPhotos({shown->photoAtIndex(0), shown->photoAtIndex(2)});
        EXPECT_EQ(c->selectedPhotos(), (std::vector<KRPhotoInfo *>{shown->photoAtIndex(0), shown->photoAtIndex(2)}));
        KRPhotoListDelete(shown);
        AlbumApp().selectPhotos({});
        EXPECT_TRUE(c->selectedPhotos().empty());
        copy->handleRemoveScriptCommand();
        mDocument->db()->beginTransaction();
        EXPECT_EQ(std::find(albums.begin(), albums.end(), copy), albums.end());
        mDocument->db()->endTransaction();
        settle();
    });
}

// The network as the publishing alerts see it, from the interfaces' states;
// the user texts of network errors.
TEST_F(LibraryWindowTest, TheProgramReadsTheNetworkStateAndNamesNetworkErrors)
{
    ProgramPublishing &publishing = KRProgramPublishing();
    ASSERT_EQ(&AlbumPublishing(), static_cast<AlbumPublishServices *>(&publishing)) << "installed";
    const std::string net = mHome + "/net";
    auto state = [&](const char *name, const char *text) {
        std::filesystem::create_directories(net + "/" + name);
        std::ofstream(net + "/" + name + "/operstate") << text << "\n";
    };
    publishing.setNetworkFolder(net);
    state("lo", "unknown");
    state("eth0", "down");
    EXPECT_TRUE(publishing.canDoNetDiagnostics());
    EXPECT_TRUE(publishing.isNetworkDisconnected()) << "only the loopback one";
    state("wlan0", "up");
    EXPECT_FALSE(publishing.isNetworkDisconnected());
    ASSERT_EQ(publishing.interfaces().size(), 2u);
    EXPECT_EQ(publishing.interfaces()[0].name + " " + publishing.interfaces()[0].state, "eth0 down");
    publishing.setNetworkFolder(mHome + "/no-such-folder");
    EXPECT_TRUE(publishing.isNetworkDisconnected());
    publishing.setNetworkFolder("/sys/class/net");

    struct Case {
        const char *domain;
        NSInteger code;
        const char *text;
    } cases[] = {
        {"NSURLErrorDomain", -1009, "This computer is not connected to the Internet."},
        {"NSURLErrorDomain", -1001, "The server did not answer in time."},
        {"KRHErrorDomain", 110, "The account name or password was not accepted."},
        {"KRHErrorDomain", 7, "The web service reported an error (KRHErrorDomain 7)."},
    };
    for (const Case &c : cases) {
        Ref<NSString> text = publishing.errorDisplayStringForError(
            NSError::errorWithDomain(NSSTR(std::string(c.domain)), c.code, nullptr), nullptr);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->UTF8String(), std::string(c.text));
    }
}

TEST_F(LibraryWindowTest, TheBackgroundTasksStartOnRequestAndReachTheRotationAlbum)
{
    expectInChildProcess([&] {
        ASSERT_NO_FATAL_FAILURE(makeDefaultLibrary());
        mDocument = makeRef<ArchiveDocument>();
        ASSERT_TRUE(mDocument->setRoot(NSSTR(mRoot), true));
        mDocument->start();
        Ref<ThreadManager> manager = ThreadManager::sharedManager();
        EXPECT_FALSE(manager->isStarted());  // not launched: no background tasks
        EXPECT_EQ(manager->archiveDocument(), nullptr);

        auto *mgr = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        ASSERT_NE(mgr, nullptr);
        // What the start-up task asks by name reaches the store and the rotation album.
        id albums = mDocument->performSelector(SEL("albumMgr"));
        ASSERT_TRUE(albums);
        EXPECT_EQ(albums->performSelector(SEL("rotationAlbum")).get(), static_cast<NSObject *>(mgr->rotationAlbum()));
        EXPECT_TRUE(mgr->rotationAlbum()->respondsToSelector(SEL("start")));
        EXPECT_EQ(mDocument->performSelector(SEL("db")).get(), static_cast<NSObject *>(mDocument->db()));

        EXPECT_EQ(mDocument->deviceController(), nullptr);
        mDocument->startThreadManager();
        EXPECT_TRUE(manager->isStarted());
        EXPECT_EQ(manager->archiveDocument(), mDocument.get());
        settle();
        // The start-up task started the devices and queued the thumbnail manager's task.
        EXPECT_NE(mDocument->deviceController(), nullptr);
        ThumbnailManager *thumbs = mDocument->db()->thumbnailManager();
        ASSERT_NE(thumbs, nullptr);
        EXPECT_EQ(thumbs->performedTasks(), 1);
        manager->setArchiveDocument(nullptr);
        mDocument->close();
        mDocument = nullptr;
    });
}

}  // namespace
