// The library window through the program's installation, on a virtual
// screen: the layout and its looks, the normal opening of the default
// library (its albums in the source list, an album's photos in the table,
// the photos chosen there handed to e-mail), the window frame and the
// source list's width kept across windows, the loading progress, the close
// queue, closing as quitting, the start of the background tasks, and other
// computers' shared libraries in the source list as the network changes.
#include "Album/Album.h"
#include "Album/AlbumWriteTransaction.h"
#include "Album/AlbumAppHost.h"
#include "Album/AlbumKinds.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "Album/AlbumMgr.h"
#include "Album/AlbumPublishing.h"
#include "Album/KeywordController.h"
#include "Export/ExportHost.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "FaceDetection/NewFaceDetector.h"
#include "Browser/grid/PhotoViewer.h"
#include "Browser/views/PhotoDisplay.h"
#include "Import/ImportSession2.h"
#include "Import/Views/ImportDisplay.h"
#include "Import/Views/KRSelectiveImportController.h"
#include "Import/ICObject.h"
#include "Import/ImportAlbum.h"
#include "Import/ImportArchiveController.h"
#include "Sharing/Client/DPAPAlbums.h"
#include "Sharing/Client/DMAPClientService.h"
#include "Sharing/Client/DPAPClientItemDataRequestHandler.h"
#include "Sharing/Client/HTTPMessage.h"
#include "Location/GoogleMapWebView.h"
#include "Location/LocationMapOverlay.h"
#include "Upgrade/ArchiveDocument.h"
#include "Utils/StringUtil.h"
#include "Utils/ThreadManager.h"
#include "Archive/sourcelist/AVSections.h"
#include "Archive/sourcelist/AlbumView.h"
#include "Archive/sourcelist/AlbumViewController.h"
#include "Archive/window/ArchiveController.h"
#include "Publish/KRHNetworkErrorFormater.h"
#include "app/ArchiveDocController.h"
#include "app/ProgramSharing.h"
#include "Publish/Albums/PublishAlbumServices.h"
#include "app/AppSlots.h"
#include "app/ProgramPublishHost.h"
#include "images/ThumbnailManager.h"
#include "model/KRAlbumList.h"
#include "model/KRHolders.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSPasteboard.h"
#include "model/KRSelectionList.h"
#include "platform/Foundation/NSUndoManager.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/TransactionWarnings.h"
#include "tests/app/RoadLibraries.h"
#include "tests/fixtures/AlertWindow.h"
#include "ui/controls/KRWindows.h"
#include "ui/controls/ProgressController.h"
#include "ui/hud/windows/SVWindow.h"
#include "ui/search/KRHProgressIndicator.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSZentaEventManager.h"
#include "platform/DravikCore/DVMessage.h"
#include "platform/DravikCore/DVThread.h"
#include "model/AlbumInterface.h"
#include "tests/Backup/ChildProcess.h"
#include <fstream>
#include "tests/Sharing/Client/FakeDiscovery.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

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
    Ref<NSString> sectionLabel() const override { return "TEST GALLERY"_ns; }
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
    void publish(Album &album) override { published.push_back(dynamic_cast<PublishedAlbum *>(&album)); }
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

// A library store that answers the given message when the window asks it
// for lost photos, counting the questions.
class RecoveringStore : public ImageDB {
public:
    explicit RecoveringStore(Ref<NSString> message) : mMessage(std::move(message)) {}
    Ref<NSString> recoverLostPhotos() override
    {
        ++asked;
        return mMessage;
    }
    int asked = 0;

private:
    Ref<NSString> mMessage;
};

// A library document whose main store is a RecoveringStore.
class RecoveringDocument : public ArchiveDocument {
public:
    explicit RecoveringDocument(Ref<NSString> message) : mMessage(std::move(message)) {}
    Ref<ImageDB> newStore(bool isTemporary) override
    {
        if (isTemporary)
            return ArchiveDocument::newStore(true);
        auto store = makeRef<RecoveringStore>(mMessage);
        mStore = store.get();
        return ImageDB::initWithDocument(store, this, false);
    }
    RecoveringStore *mStore = nullptr;

private:
    Ref<NSString> mMessage;
};

}  // namespace

KR_DEFINE_CLASS(CloseMember, NSObject)
KR_METHODS(CloseMember)
{
    cls.addMethod("canQuit", &CloseMember::canQuit);
    cls.addMethod("mayClose", &CloseMember::mayClose);
}

namespace {

struct AlbumTreeScene;

class LibraryWindowTest : public AppTest {
protected:
    void SetUp() override
    {
        setUpProgram();
        // The machine's own devices stay out of the library window's device list.
        ICObject::setPlatformCalls({});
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
    void makeDefaultLibrary(const std::string &name = "Window Library")
    {
        mRoot = mHome + "/" + name;
        std::string error;
        ASSERT_TRUE(road_test::makeRoadLibrary(mRoot, 3, 12, &error)) << error;
        ASSERT_NO_FATAL_FAILURE(upgradeWithNewDriver(mRoot));
        mWindow->setAppController(mDriver.get());
        ArchiveDocument::setDefaultRootPath(NSSTR(mRoot));
    }
    // A document whose window is loaded through the given host.
    NSWindow *openWindow(ArchiveDocumentWindowHost *host) { return openWindow(host, makeRef<ArchiveDocument>()); }
    NSWindow *openWindow(ArchiveDocumentWindowHost *host, Ref<ArchiveDocument> document)
    {
        ArchiveDocumentSetWindowHost(host);
        mDocument = std::move(document);
        mDocument->makeWindowControllers();
        return mDocument->window();
    }
    // A case on the album tree, in a child process: the default library's
    // window open with its albums laid out; settled after the case.
    void withAlbumTree(const std::function<void(AlbumTreeScene &)> &run);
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
    ArchiveController *controller() const
    {
        return dynamic_cast<ArchiveController *>(mDocument->controller());
    }
    void clickRow(NSTableView *table, NSInteger row, unsigned long modifiers = 0)
    {
        table->scrollRowToVisible(row);
        const NSRect r = table->convertRectToView(table->rectOfRow(row), nullptr);
        mScreen->click(table->window()->convertBaseToScreen(NSMakePoint(NSMidX(r), NSMidY(r))), modifiers);
        KRVirtualScreen::drain();
    }
    // A click on the disclosure triangle of the list's row.
    void clickTriangle(NSOutlineView *list, NSInteger row)
    {
        list->scrollRowToVisible(row);
        const NSRect r = list->convertRectToView(list->frameOfOutlineCellAtRow(row), nullptr);
        mScreen->click(list->window()->convertBaseToScreen(NSMakePoint(NSMidX(r), NSMidY(r))));
        KRVirtualScreen::drain();
    }
    // The photos of a grid's photo cells, in cell order.
    static std::vector<KRPhotoInfo *> gridPhotos(PhotoViewer *grid)
    {
        std::vector<KRPhotoInfo *> photos;
        for (uint32_t i = 0; i < grid->cellCount(); ++i)
            if (const ViewStruct *cell = grid->cellAtIndex(i); cell->kind & kViewStructPhoto)
                photos.push_back(cell->photo);
        return photos;
    }
    // A click in the middle of the grid's n-th photo, scrolled into view
    // first (an album opens at its last photo); its frame is on the screen.
    void clickPhoto(PhotoViewer *grid, size_t n, unsigned long modifiers = 0)
    {
        const std::vector<KRPhotoInfo *> photos = gridPhotos(grid);
        ASSERT_LT(n, photos.size());
        const uint32_t cell = grid->indexWithImageRecKey(photos[n]->key());
        ASSERT_NE(cell, kNoCell);
        grid->scrollRectToVisible(grid->cellAtIndex(cell)->imageRect);
        KRVirtualScreen::drain();
        const NSRect r = grid->rectForPhotoInfo(photos[n]);
        mScreen->click(NSMakePoint(NSMidX(r), NSMidY(r)), modifiers);
        KRVirtualScreen::drain();
    }
    // The grid of the photo browser, when the window shows it.
    PhotoViewer *shownGrid() const
    {
        auto *browser = kr_cast<PhotoDisplay>(controller()->currentDisplay());
        return browser ? browser->photoViewer() : nullptr;
    }
    NSInteger rowNamed(NSOutlineView *list, const Ref<NSString> &name)
    {
        for (NSInteger row = 0; row < list->numberOfRows(); ++row)
            if (auto *album = kr_cast<Album>(list->itemAtRow(row).get()); album && album->name()->isEqualToString(name))
                return row;
        return -1;
    }

    // An album of a disc in the window's library holding its first three
    // photos (their keys in `keys`), its items to be chosen or not; the
    // album manager lists it, as it lists a disc's album when the disc comes.
    Ref<ImportAlbum> discAlbum(std::vector<Key> &keys, bool chosen)
    {
        auto *mgr = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        KRPhotoList *all = mgr->archiveAlbum()->visiblePhotos();
        for (int32_t i = 0; i < 3 && i < all->count(); ++i)
            keys.push_back(all->photoAtIndex(i)->key());
        KRPhotoListDelete(all);
        ImageDB *db = mDocument->db();
        auto disc = makeRef<ImportAlbum>();
        db->beginWriteTransaction();
        disc->setKey(db->nextTempKeyAndIncrement());
        disc->setDB(db);
        disc->setGroup(kPhotoCDGroup);
        disc->addPhotoKeys(keys);
        disc->setAdvancedImport(chosen);
        mgr->addAlbum(disc, nullptr);
        db->endTransaction();
        return disc;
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
        ArchiveController *c = controller();
        EXPECT_TRUE(c->isActive());
        EXPECT_NE(mDocument->startTime(), nullptr);
        EXPECT_EQ(ThreadManager::sharedManager()->archiveDocument(), mDocument.get());  // started with the launch

        // A library upgraded a moment ago kept no album: the library's own
        // album, in place of the Events album the album manager falls back
        // to, is current on the photo browser and chosen in the source list.
        auto *mgr = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        ASSERT_NE(mgr, nullptr);
        NSOutlineView *list = c->albumView();
        ASSERT_GT(list->numberOfRows(), 0);
        EXPECT_EQ(list->itemAtRow(list->selectedRow()).get(), static_cast<NSObject *>(mDocument->currentAlbum()));
        EXPECT_EQ(mgr->launchAlbum(), static_cast<Album *>(mgr->eventsAlbum()));
        EXPECT_EQ(mDocument->currentAlbum(), static_cast<DBAlbum *>(mgr->archiveAlbum()));
        EXPECT_EQ(c->currentDisplay(), static_cast<KRViewController *>(c->organizeView()));
        c->returnToEvents();  // the events chosen, so that the click below chooses the library

        // The library album, clicked, shows its 12 photos in the photo browser's grid.
        Album *library = mgr->archiveAlbum();
        const NSInteger row = rowNamed(list, library->name());
        ASSERT_GE(row, 0);
        clickRow(list, row);
        EXPECT_EQ(mDocument->currentAlbum(), static_cast<DBAlbum *>(library));
        PhotoViewer *grid = shownGrid();
        ASSERT_NE(grid, nullptr);
        const std::vector<KRPhotoInfo *> cells = gridPhotos(grid);
        ASSERT_EQ(cells.size(), 12u);
        EXPECT_TRUE(c->selectedPhotos().empty());

        clickPhoto(grid, 2);
        clickPhoto(grid, 5, NSCommandKeyMask);
        const std::vector<KRPhotoInfo *> chosen = ArchiveDocumentInstalledMailHost()->selectedPhotos(mDocument.get());
        ASSERT_EQ(chosen.size(), 2u);
        EXPECT_EQ(chosen[0], cells[2]);
        EXPECT_EQ(chosen[1], cells[5]);
        // The export host sees the same photos and the album chosen, in the document's library.
        ExportMgr exporter;
        exporter.setDocument(mDocument.get());
        EXPECT_EQ(exporter.db(), static_cast<KRLibraryStore *>(mDocument->db()));
        exporter.updateDocumentSelection();
        ASSERT_EQ(exporter.imageCount(), 2u);
        EXPECT_EQ(exporter.photoAtIndex(0), cells[2]);
        EXPECT_EQ(exporter.photoAtIndex(1), cells[5]);
        EXPECT_EQ(exporter.albumCount(), 1u);
        EXPECT_EQ(ExportMgrInstalledDocumentHost()->window(mDocument.get()), mDocument->window());

        // The preference choice of what the library shows first.
        mDocument->selectArchiveAlbum();
        EXPECT_EQ(list->itemAtRow(list->selectedRow()).get(), static_cast<NSObject *>(mgr->eventsAlbum()));
        settle();
    });
}

// The window asks the store for lost photos once as it opens; what the store
// recovered is told in an alert with the store's message as it stands and an
// OK button; a store that recovered nothing shows no alert at all.
TEST_F(LibraryWindowTest, OpeningTellsOfThePhotosTheStoreRecoveredAndOfNothingElse)
{
    struct Case {
        const char *what;
        const char *message;  // nil: nothing recovered
        std::string shown;    // on the terminal that answers the alerts
    } cases[] = {
        {"recovered", "2 photos were put back into the library (100% of 2).",
         "Alert: Photos of the library were recovered\n2 photos were put back into the library (100% of 2).\n[1] "
         "OK*\n-> OK (default)\n"},
        {"format signs shown as they stand", "%@ %d %s", "Alert: Photos of the library were recovered\n%@ %d %s\n[1] "
                                                         "OK*\n-> OK (default)\n"},
        {"nothing recovered", nullptr, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        expectInChildProcess([&] {
            ASSERT_NO_FATAL_FAILURE(makeDefaultLibrary(c.what));
            const std::string shownPath = mHome + "/" + c.what + ".txt";
            const int shown = ::open(shownPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            ASSERT_GE(shown, 0);
            NSApp->setMainInterfaceWindow(nullptr);
            KRTerminalFrontEnd::install(std::make_unique<KRTerminalFrontEnd>(mNull, shown, shown, false, true));
            auto document = makeRef<RecoveringDocument>(c.message ? NSSTR(c.message) : nullptr);
            LaunchedHost launched;
            NSWindow *window = openWindow(&launched, document);
            ASSERT_NE(window, nullptr);
            ASSERT_NE(document->mStore, nullptr);
            EXPECT_EQ(mDocument->db(), static_cast<ImageDB *>(document->mStore));
            EXPECT_EQ(document->mStore->asked, 1);
            EXPECT_TRUE(controller()->isActive());
            EXPECT_EQ(bytesOf(shownPath), c.shown);
            EXPECT_EQ(window->attachedSheet(), nullptr);  // answered
            settle();
            KRTerminalFrontEnd::install(nullptr);
            ::close(shown);
        });
    }
}

// The alert is a sheet on the library window that its OK button takes away.
TEST_F(LibraryWindowTest, TheRecoveredPhotosAlertIsASheetOnTheWindowThatOKEnds)
{
    expectInChildProcess([&] {
        ASSERT_NO_FATAL_FAILURE(makeDefaultLibrary());
        KRTerminalFrontEnd::install(nullptr);  // nothing answers the sheet: it stays up
        // An alert run modally instead would wait: its OK is clicked, and no sheet is found below.
        mScreen->scriptClick([] { return fixtures::buttonOf(NSApp->modalWindow(), "OK"); }, "OK of a modal alert");
        auto document = makeRef<RecoveringDocument>("One photo was put back into the library."_ns);
        LaunchedHost launched;
        NSWindow *window = openWindow(&launched, document);
        ASSERT_NE(window, nullptr);
        Ref<NSWindow> sheet(window->attachedSheet());  // kept: its alert lets go of it when it ends
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(fixtures::textsOf(sheet.get()), (std::vector<std::string>{"Photos of the library were recovered",
                                                                       "One photo was put back into the library."}));
        NSButton *ok = fixtures::buttonOf(sheet.get(), "OK");
        ASSERT_NE(ok, nullptr);
        mScreen->clickView(ok);
        EXPECT_EQ(window->attachedSheet(), nullptr);
        EXPECT_FALSE(sheet->isVisible());
        settle();
    });
}

// The import finds the window of the library it imports into through the
// program's installation. The album it names is shown only while it is the
// current album: another album leaves the window as it is, until it is
// chosen in the source list.
TEST_F(LibraryWindowTest, AnImportReachesItsLibrarysWindowWhichShowsTheImportingAlbum)
{
    expectInChildProcess([&] {
        ASSERT_NO_FATAL_FAILURE(makeDefaultLibrary());
        LaunchedHost launched;
        NSWindow *window = openWindow(&launched);
        ASSERT_NE(window, nullptr);
        ArchiveController *c = controller();
        ASSERT_NE(c, nullptr);
        ImportArchiveController *found = ImportArchiveControllerFor(mDocument->db());
        EXPECT_EQ(found, static_cast<ImportArchiveController *>(c));
        EXPECT_EQ(found->document(), static_cast<DBDocument *>(mDocument.get()));
        EXPECT_EQ(found->documentWindow(), window);

        c->returnToEvents();  // the window opens on the library: the events chosen first
        auto *mgr = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        ASSERT_NE(mgr, nullptr);
        Album *library = mgr->archiveAlbum();
        DBAlbum *before = mDocument->currentAlbum();
        ASSERT_NE(before, nullptr);
        ASSERT_NE(before, static_cast<DBAlbum *>(library));
        NSOutlineView *list = c->albumView();
        const id chosenBefore = list->itemAtRow(list->selectedRow());
        KRViewController *shownBefore = c->currentDisplay();
        ImportArchiveControllerFor(mDocument->db())->switchImportToImportView(library);
        KRVirtualScreen::drain();
        EXPECT_EQ(mDocument->currentAlbum(), before);
        EXPECT_EQ(list->itemAtRow(list->selectedRow()).get(), chosenBefore.get());
        EXPECT_EQ(c->currentDisplay(), shownBefore);
        found->selectAlbum(library);
        KRVirtualScreen::drain();
        EXPECT_EQ(mDocument->currentAlbum(), static_cast<DBAlbum *>(library));
        EXPECT_EQ(list->itemAtRow(list->selectedRow()).get(), static_cast<NSObject *>(library));
        EXPECT_EQ(c->photoView()->numberOfRows(), 12);
        // A file import's own album, chosen in the source list the same way.
        auto importing = makeRef<ImportAlbum>();
        importing->setKey(ImportSession2::kImportingPhotosAlbumKey);
        importing->setName("Importing"_ns);
        importing->setPersistent(false);
        mDocument->db()->beginWriteTransaction();
        mgr->addAlbum(importing, nullptr);
        mDocument->db()->endTransaction();
        found->selectAlbum(importing.get());
        EXPECT_EQ(list->itemAtRow(list->selectedRow()).get(), static_cast<NSObject *>(importing.get()));
        settle();
    });
}

// An import album shown in the library window puts its import view in the
// photo table's place: the progress display for an album imported whole
// (with the camera placard of a disc), the device view over the window's
// browser, which lists the album's photos and keeps their selection, once
// the album's photos are chosen one by one; the library album brings the
// photo browser back and the device view hears that it left.
TEST_F(LibraryWindowTest, AnImportAlbumShowsItsImportViewInThePlaceOfTheShownMode)
{
    expectInChildProcess([&] {
        ASSERT_NO_FATAL_FAILURE(makeDefaultLibrary());
        LaunchedHost launched;
        NSWindow *window = openWindow(&launched);
        ASSERT_NE(window, nullptr);
        ArchiveController *c = controller();
        NSView *mainArea = c->mainArea();
        ASSERT_NE(mainArea, nullptr);
        Ref<NSView> table = mainArea->subviewList().back();  // the mode the window opened on
        const NSRect pane = table->frame();
        auto *mgr = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        Album *library = mgr->archiveAlbum();
        ImageDB *db = mDocument->db();
        std::vector<Key> three;
        Ref<ImportAlbum> disc = discAlbum(three, false);
        ASSERT_EQ(three.size(), 3u);

        c->switchImportToImportView(disc.get());  // not the current album: nothing changes
        EXPECT_EQ(mainArea->subviewList().back(), table);
        EXPECT_NE(mDocument->currentAlbum(), static_cast<DBAlbum *>(disc.get()));
        c->selectAlbum(disc.get());
        KRVirtualScreen::drain();
        ASSERT_EQ(mDocument->currentAlbum(), static_cast<DBAlbum *>(disc.get()));
        auto *display = kr_cast<ImportDisplay>(c->importDisplay());
        ASSERT_NE(display, nullptr);
        EXPECT_EQ(c->currentDisplay(), static_cast<KRViewController *>(display));
        EXPECT_EQ(mainArea->subviewList().back().get(), display->parentView());
        EXPECT_EQ(display->parentView()->frame(), pane);
        EXPECT_EQ(table->superview(), nullptr);
        EXPECT_EQ(display->currentAlbum(), disc.get());
        EXPECT_TRUE(display->showingPlacardView());
        EXPECT_EQ(display->mImportView->dropDB(), db);
        // The map panel holds the places' map under its overlay.
        auto *map = kr_cast<GoogleMapWebView>(display->mMapView.get());
        auto *overlay = kr_cast<LocationMapOverlay>(display->mMapOverlayView.get());
        ASSERT_NE(map, nullptr);
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(overlay->mapView(), map);
        EXPECT_FALSE(display->mMapPanel->isHidden());

        // The magnifier's shelf calls on the display reach the library's shelf.
        KRPhotoInfo *first = db->photoForKey(three[0]);
        EXPECT_FALSE(display->shelfContainsPhoto(first));
        display->addToShelf(first);
        display->addToShelf(first);  // once only
        EXPECT_TRUE(display->shelfContainsPhoto(first));
        EXPECT_EQ(mgr->shelfAlbum()->photoKeys(), std::vector<Key>{three[0]});
        display->removeFromShelf(first);
        EXPECT_FALSE(display->shelfContainsPhoto(first));

        display->toggleAdvancedImport(nullptr);  // the photos are to be chosen
        auto *chooser = kr_cast<KRSelectiveImportController>(c->selectiveImportController());
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(c->currentDisplay(), static_cast<KRViewController *>(chooser));
        EXPECT_TRUE(chooser->preheatDone() && chooser->loadNibDone());
        EXPECT_TRUE(chooser->setupDone());  // set up as it came in
        EXPECT_TRUE(chooser->mainViewInstalled());
        EXPECT_EQ(mainArea->subviewList().back().get(), chooser->parentView());
        auto *browser = dynamic_cast<PhotoViewer *>(c->photoViewer());
        ASSERT_NE(browser, nullptr);
        EXPECT_EQ(c->photoViewer(), static_cast<ImportPhotoViewer *>(browser));
        EXPECT_EQ(browser->enclosingScrollView()->superview(), chooser->mainView());
        ASSERT_EQ(gridPhotos(browser).size(), 3u);
        for (size_t n = 0; n < 3; ++n)
            EXPECT_EQ(gridPhotos(browser)[n]->key(), three[n]);
        EXPECT_FALSE(chooser->hasSelection());
        clickPhoto(browser, 1);
        ASSERT_TRUE(chooser->hasSelection());
        KRSelectionList *chosen = chooser->retrieveSelection();
        ASSERT_EQ(chosen->count(), 1);
        EXPECT_EQ(chosen->selectableAtIndex(0), static_cast<KRSelectable *>(gridPhotos(browser)[1]));
        delete chosen;

        c->selectAlbum(library);
        KRVirtualScreen::drain();
        EXPECT_EQ(c->currentDisplay(), static_cast<KRViewController *>(c->organizeView()));
        EXPECT_EQ(mainArea->subviewList().back().get(), c->organizeView()->parentView());
        EXPECT_EQ(chooser->parentView()->superview(), nullptr);
        EXPECT_FALSE(chooser->mainViewInstalled());
        EXPECT_EQ(chooser->currentImportAlbum(), nullptr);
        ASSERT_NE(shownGrid(), nullptr);
        EXPECT_EQ(gridPhotos(shownGrid()).size(), 12u);
        db->beginWriteTransaction();  // the album leaves the library with its last holder
        c->prepareForRelease();
        EXPECT_EQ(display->currentAlbum(), nullptr);
        EXPECT_EQ(display->controller(), nullptr);  // torn down: the window is let go
        EXPECT_EQ(chooser->controller(), nullptr);
        disc = nullptr;
        db->endTransaction();
        settle();
    });
}

// The window's photo browser, behind the device view: the chosen photo's
// file copied, put on the shelf and taken off, made its event's key photo;
// the photos the library already holds hidden on request; back to the
// events, the photo table returns.
TEST_F(LibraryWindowTest, TheDeviceViewsBrowserCopiesShelvesAndHidesThePhotosItShows)
{
    expectInChildProcess([&] {
        ASSERT_NO_FATAL_FAILURE(makeDefaultLibrary());
        LaunchedHost launched;
        ASSERT_NE(openWindow(&launched), nullptr);
        ArchiveController *c = controller();
        ImageDB *db = mDocument->db();
        std::vector<Key> three;
        Ref<ImportAlbum> disc = discAlbum(three, true);
        db->beginWriteTransaction();  // the library already holds the first one
        db->photoForKey(three[0])->setAlreadyImported(true, true);
        db->endTransaction();
        c->selectAlbum(disc.get());
        KRVirtualScreen::drain();
        auto *chooser = kr_cast<KRSelectiveImportController>(c->selectiveImportController());
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(c->currentDisplay(), static_cast<KRViewController *>(chooser));
        auto *browser = dynamic_cast<PhotoViewer *>(c->photoViewer());
        ASSERT_NE(browser, nullptr);
        ASSERT_EQ(gridPhotos(browser).size(), 3u);
        clickPhoto(browser, 1);
        KRPhotoInfo *photo = gridPhotos(browser)[1];
        ASSERT_NE(photo, nullptr);

        NSMenuItem copyItem("Copy"_ns, SEL("copy:"), ""_ns), cutItem("Cut"_ns, SEL("cut:"), ""_ns);
        // The grid copies nothing out of a device's album, and cuts nothing.
        EXPECT_FALSE(chooser->validateMenuItem(&copyItem));
        EXPECT_FALSE(chooser->validateMenuItem(&cutItem));

        auto *mgr = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        Album *shelf = mgr->shelfAlbum();
        ASSERT_NE(shelf, nullptr);
        EXPECT_FALSE(shelf->hasPhoto(photo->key()));
        chooser->addToShelf(photo);
        EXPECT_TRUE(shelf->hasPhoto(photo->key()));
        chooser->removeFromShelf(photo);
        EXPECT_FALSE(shelf->hasPhoto(photo->key()));
        chooser->makePhotoEventKeyPhoto(nullptr);
        ASSERT_NE(photo->roll(), nullptr);
        EXPECT_EQ(photo->roll()->storedKeyPhotoKey(), photo->key());
        // Everything the device shows is chosen, the first photo current.
        chooser->selectAll();
        std::unique_ptr<KRSelectionList> all(chooser->retrieveSelection());
        EXPECT_EQ(all->count(), 3);
        EXPECT_EQ(chooser->currentPhoto(), gridPhotos(browser)[0]);
        clickPhoto(browser, 1);
        // The magnifier's edit starts the window's editing afresh; its delete
        // changes nothing.
        NSUndoManager *undo = c->documentUndoManager();
        ASSERT_NE(undo, nullptr);
        undo->registerUndo(this, [] {});
        chooser->editPhoto(photo);
        EXPECT_FALSE(undo->canUndo());
        EXPECT_TRUE(c->isInEditMode()) << "the photo opens in the window's edit mode";
        chooser->deleteCurrentPhoto(photo);
        c->switchImportToImportView(disc.get());  // the device view comes back for its album
        EXPECT_EQ(c->currentDisplay(), static_cast<KRViewController *>(chooser));
        EXPECT_EQ(disc->photoKeys().size(), 3u);

        chooser->mHideImportedCheckBox->setState(1);
        chooser->toggleHideImportedCheckbox(id(chooser->mHideImportedCheckBox));
        ASSERT_EQ(gridPhotos(browser).size(), 2u);
        EXPECT_EQ(gridPhotos(browser)[0]->key(), three[1]);
        EXPECT_EQ(gridPhotos(browser)[1]->key(), three[2]);
        EXPECT_TRUE(chooser->hasSelection());  // the chosen photo stays chosen
        chooser->selectAll();  // only what is shown now
        all.reset(chooser->retrieveSelection());
        EXPECT_EQ(all->count(), 2);
        EXPECT_EQ(chooser->currentPhoto(), gridPhotos(browser)[0]);
        chooser->selectNone();
        EXPECT_FALSE(chooser->hasSelection());
        EXPECT_EQ(chooser->currentPhoto(), nullptr);
        clickPhoto(browser, 0);
        chooser->mHideImportedCheckBox->setState(0);
        chooser->toggleHideImportedCheckbox(id(chooser->mHideImportedCheckBox));
        EXPECT_EQ(gridPhotos(browser).size(), 3u);

        // Back leaves only the events' own albums (Events, an event's
        // detail, the empty event); a device's album is none of them, so it
        // stays shown with its view.
        chooser->doBackButton();
        EXPECT_EQ(mDocument->currentAlbum(), static_cast<DBAlbum *>(disc.get()));
        EXPECT_EQ(c->currentDisplay(), static_cast<KRViewController *>(chooser));
        db->beginWriteTransaction();
        c->prepareForRelease();
        disc = nullptr;
        db->endTransaction();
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
        ArchiveController *c = controller();
        c->returnToEvents();  // the window opens on the library: the events chosen, so that the click chooses it
        auto *mgr = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        ASSERT_NE(mgr, nullptr);
        const NSInteger row = rowNamed(c->albumView(), mgr->archiveAlbum()->name());
        ASSERT_GE(row, 0);
        clickRow(c->albumView(), row);
        PhotoViewer *grid = shownGrid();
        ASSERT_NE(grid, nullptr);
        clickPhoto(grid, 1);
        clickPhoto(grid, 3, NSCommandKeyMask);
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
        // The library's file as sqlite3 reads it: the photos keyworded "Sunset".
        const std::string query = "SELECT j.sqPhotoInfo FROM KeywordsPhotosJoin j JOIN SqKeyword k ON k.primaryKey = "
                                  "j.sqKeyword WHERE k.title = 'Sunset' ORDER BY j.sqPhotoInfo";
        const auto stored = [&] {
            return upgrade_test::commandOutput("sqlite3 'file:" + mRoot + "/KestroMain.db?mode=ro' \"" + query + "\"");
        };
        std::vector<uint32_t> keys{chosen[0]->key(), chosen[1]->key()};
        std::sort(keys.begin(), keys.end());
        keywords->assignKeywordsToSelectedImages(NSArray::arrayWithObjects(id(sunset)));
        EXPECT_TRUE(has(chosen[0]));
        EXPECT_TRUE(has(chosen[1]));
        EXPECT_EQ(stored(), std::to_string(keys[0]) + "\n" + std::to_string(keys[1]) + "\n");
        window->undoManager()->undo();
        EXPECT_FALSE(has(chosen[0]));
        EXPECT_FALSE(has(chosen[1]));
        EXPECT_EQ(stored(), "");
        keywords->close();
        settle();
    });
}

// With the library window open, the application's events act on its
// document: after a change, resigning writes the album export file (read
// back by Python's property-list reader), a URL is not kept for later, and
// a switch of libraries is asked on the window.
TEST_F(LibraryWindowTest, ResigningAfterAChangeWritesTheAlbumExportFileAndASwitchIsAsked)
{
    expectInChildProcess([&] {
        ASSERT_NO_FATAL_FAILURE(makeDefaultLibrary());
        LaunchedHost launched;
        ASSERT_NE(openWindow(&launched), nullptr);
        NSApp->setDelegate(mDriver.get());
        EXPECT_EQ(mDriver->archiveDocument(), mDocument.get());
        auto *mgr = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        ASSERT_NE(mgr, nullptr);
        ImageDB *db = mDocument->db();
        db->beginWriteTransaction();
        mgr->archiveAlbum()->setName("Resigned Library"_ns);
        db->endTransaction();
        ASSERT_TRUE(mgr->shouldWriteXMLFile());
        NSApp->deactivate();
        const std::string file = mRoot + "/AlbumData2.xml";
        EXPECT_TRUE(NSRunLoop::runUntil([&] { return bytesOf(file).find("Resigned Library") != std::string::npos; },
                                        30.0, NSDefaultRunLoopMode));
        const std::string reader = "import plistlib,sys\n"
                                   "def names(v):\n"
                                   "    if isinstance(v, dict): return [n for x in v.values() for n in names(x)]\n"
                                   "    if isinstance(v, list): return [n for x in v for n in names(x)]\n"
                                   "    return [v] if isinstance(v, str) else []\n"
                                   "print('Resigned Library' in names(plistlib.load(open(sys.argv[1], 'rb'))))\n";
        std::ofstream(mHome + "/reader.py") << reader;
        EXPECT_EQ(upgrade_test::commandOutput("LC_ALL=C.UTF-8 python3 '" + mHome + "/reader.py' '" + file + "'"),
                  "True\n");

        auto event = NSZentaEventDescriptor::zentaEventWithEventClass(kKRInternetEventClass, kKRGetURLEventID);
        event->setParamDescriptor(NSZentaEventDescriptor::descriptorWithString("kestro://host/album"_ns),
                                  kKRDirectObjectKeyword);
        mDriver->handleGetURLEvent(event.get(), nullptr);
        EXPECT_EQ(mDriver->delayedLaunchURL(), nullptr);

        // Switching libraries asks on the window; the names enter the text
        // as they stand, and the default answer relaunches on the new one
        // (here a script that writes down its arguments).
        const std::string argvFile = mHome + "/argv.txt", script = mHome + "/relaunched.sh";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << argvFile << ".part'\nmv '" << argvFile
                              << ".part' '" << argvFile << "'\n";
        ASSERT_EQ(::chmod(script.c_str(), 0700), 0);
        AppController::setRelaunchExecutable(script);
        const int exitsBefore = mExits;
        Ref<NSAlert> ask = mDriver->confirmSwitchFromRoot("/a/Old %@ %n"_ns, "/b/New %d"_ns);
        ASSERT_NE(ask, nullptr);
        EXPECT_EQ(ask->informativeText()->UTF8String(),
                  "Kestro will quit and open again, leaving the library \u201cOld %@ %n\u201d for the library "
                  "\u201cNew %d\u201d.");
        EXPECT_TRUE(NSRunLoop::runUntil([&] { return ::access(argvFile.c_str(), F_OK) == 0; }, 10.0,
                                        NSDefaultRunLoopMode));
        AppController::setRelaunchExecutable({});
        EXPECT_EQ(bytesOf(argvFile), "<<BOUNCE>>\n" + std::to_string(::getpid()) + "\n/b/New %d\n");
        EXPECT_EQ(mExits, exitsBefore + 1);
        NSApp->setDelegate(nullptr);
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
        // The plug-ins present when the window loads give the source list its service sections.
        PublishAtOnce gallery;
        PublishAlbumServices::shared().registerPlugin(&gallery);
        LaunchedHost launched;
        NSWindow *window = openWindow(&launched);
        ASSERT_NE(window, nullptr);
        ArchiveController *c = controller();
        ASSERT_EQ(ArchiveController::front(), c);
        auto *mgr = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        ASSERT_NE(mgr, nullptr);
        Album *library = mgr->archiveAlbum();
        NSOutlineView *list = c->albumView();

        EXPECT_EQ(library->publishSelection(nullptr, gallery.serviceKey(), "On the Web"_ns, nullptr, false), &gallery);
        PublishAlbumServices::shared().unregisterPlugin(&gallery);
        EXPECT_EQ(library->publishSelection(nullptr, gallery.serviceKey(), "On the Web"_ns, nullptr, false), nullptr)
            << "no plug-in is registered in this build";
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

// The albums of an opened library window for removals: Trip and Party at the
// top, the folder Travel holding Beach and Hike, each with some of the
// library's photos, shown in the source list; where each stands and what the
// library file holds of it (read by SQLite itself).
struct AlbumTreeScene {
    using Rows = std::vector<std::string>;

    AlbumTreeScene(NSWindow *window, ArchiveController *controller, const std::string &root)
        : c(controller), db(controller ? controller->document()->db() : nullptr),
          mgr(controller ? dynamic_cast<AlbumMgr *>(controller->document()->albumMgr()) : nullptr),
          undo(window ? window->undoManager() : nullptr), file(root + "/KestroMain.db"),
          photos(mgr ? mgr->archiveAlbum()->visiblePhotoKeys() : std::vector<uint32_t>{})
    {
        if (!ready())
            return;
        db->beginWriteTransaction();
        trip = stored(makeRef<Album>(), "Trip", {photos[0], photos[1], photos[2]}, nullptr);
        party = stored(makeRef<Album>(), "Party", {photos[3]}, nullptr);
        travel = stored(makeRef<FolderAlbum>(), "Travel", {}, nullptr);
        beach = stored(makeRef<Album>(), "Beach", {photos[4], photos[5]}, travel.get());
        hike = stored(makeRef<Album>(), "Hike", {photos[6]}, travel.get());
        db->endTransaction();
        c->rebuildAlbumView();
    }
    // An album the test removed is gone with the scene's reference.
    ~AlbumTreeScene()
    {
        for (Ref<Album> *album : {&trip, &party, &travel, &beach, &hike})
            releaseInWriteTransaction(*album);
    }
    AlbumTreeScene(const AlbumTreeScene &) = delete;
    AlbumTreeScene &operator=(const AlbumTreeScene &) = delete;
    bool ready() const { return undo && photos.size() >= 7; }
    Ref<Album> stored(Ref<Album> album, const char *name, const std::vector<uint32_t> &keys, Album *folder)
    {
        album->setKey(db->nextKeyAndIncrement());
        album->setDB(db);
        album->setName(NSSTR(name));
        album->addWithArray(keys);
        if (folder)
            album->setParent(folder);
        else
            mgr->addAlbum(album, nullptr);
        return album;
    }
    // Its index among the folder's albums or the manager's list (-1: nowhere).
    long place(Album *album, Album *folder) const
    {
        db->beginTransaction();
        long at = -1;
        if (folder) {
            const std::vector<Album *> children = folder->visibleChildren();
            if (auto it = std::find(children.begin(), children.end(), album); it != children.end())
                at = long(it - children.begin());
        } else {
            const auto &list = mgr->albumList();
            if (auto it = std::find(list.begin(), list.end(), Ref<Album>(album)); it != list.end())
                at = long(it - list.begin());
        }
        db->endTransaction();
        return at;
    }
    Rows rows(Album *album) const
    {
        return kr_test::queryFileTexts(file, "SELECT count(*) FROM SqAlbum WHERE primaryKey = " +
                                                 std::to_string(album->key()));
    }
    Rows members(Album *album) const
    {
        return kr_test::queryFileTexts(file, "SELECT sqPhotoInfo FROM AlbumsPhotosJoin WHERE sqAlbum = " +
                                                 std::to_string(album->key()) + " ORDER BY photosOrder");
    }
    static Rows texts(std::initializer_list<uint32_t> keys)
    {
        Rows out;
        for (uint32_t k : keys)
            out.push_back(std::to_string(k));
        return out;
    }

    ArchiveController *c;
    ImageDB *db;
    AlbumMgr *mgr;
    NSUndoManager *undo;
    std::string file;
    std::vector<uint32_t> photos;
    Ref<Album> trip, party, travel, beach, hike;
};

void LibraryWindowTest::withAlbumTree(const std::function<void(AlbumTreeScene &)> &run)
{
    expectInChildProcess([&] {
        ASSERT_NO_FATAL_FAILURE(makeDefaultLibrary());
        LaunchedHost launched;
        NSWindow *window = openWindow(&launched);
        AlbumTreeScene scene(window, controller(), mRoot);
        ASSERT_TRUE(scene.ready());
        run(scene);
        settle();
    });
}

// An album removed from the source list as an undoable step: undo puts the
// very same album back where it was (its index among the top-level albums,
// its place in its folder) with its rows and photos in the library file,
// chosen; redo takes it out again.
TEST_F(LibraryWindowTest, ARemovedAlbumComesBackInItsPlaceWithItsPhotosOnUndoAndGoesAgainOnRedo)
{
    withAlbumTree([&](AlbumTreeScene &scene) {
        ArchiveController *c = scene.c;
        ImageDB *db = scene.db;
        NSUndoManager *undo = scene.undo;
        const std::vector<uint32_t> &photos = scene.photos;
        auto place = [&](Album *album, Album *folder) { return scene.place(album, folder); };
        auto rows = [&](Album *album) { return scene.rows(album); };
        auto members = [&](Album *album) { return scene.members(album); };
        auto texts = AlbumTreeScene::texts;
        using Rows = AlbumTreeScene::Rows;
        Album *trip = scene.trip.get(), *party = scene.party.get(), *travel = scene.travel.get();
        Album *beach = scene.beach.get(), *hike = scene.hike.get();

        struct Case {
            Album *album;
            Album *folder;
            long place;
            const char *undoName;
            Rows photos;
        };
        const Case cases[] = {
            {trip, nullptr, place(trip, nullptr), "Remove Album", texts({photos[0], photos[1], photos[2]})},
            {beach, travel, 0, "Remove Album", texts({photos[4], photos[5]})},
            {travel, nullptr, place(travel, nullptr), "Remove Folder", {}},
        };
        ASSERT_EQ(place(party, nullptr), cases[0].place + 1);
        NSOutlineView *list = c->albumView();
        for (const Case &t : cases) {
            SCOPED_TRACE(t.album->name()->UTF8String());
            ASSERT_EQ(place(t.album, t.folder), t.place);
            const Key key = t.album->key();
            ASSERT_EQ(rows(t.album), Rows{"1"});
            ASSERT_EQ(members(t.album), t.photos);

            c->removeAlbum(t.album, true);
            EXPECT_EQ(place(t.album, t.folder), -1);
            EXPECT_EQ(db->albumForKey(key), nullptr);
            EXPECT_EQ(rows(t.album), Rows{"0"});
            EXPECT_EQ(members(t.album), Rows{});
            EXPECT_LT(list->rowForItem(id(t.album)), 0);
            ASSERT_TRUE(undo->canUndo());
            EXPECT_EQ(std::string(undo->undoActionName()->UTF8String()), t.undoName);

            for (int round = 0; round < 2; ++round) {  // undo, redo, undo again
                undo->undo();
                EXPECT_EQ(place(t.album, t.folder), t.place);
                EXPECT_EQ(db->albumForKey(key), static_cast<DBAlbum *>(t.album));
                EXPECT_EQ(rows(t.album), Rows{"1"});
                EXPECT_EQ(members(t.album), t.photos);
                EXPECT_EQ(list->itemAtRow(list->selectedRow()).get(), static_cast<NSObject *>(t.album));
                if (round == 1)
                    break;
                ASSERT_TRUE(undo->canRedo());
                undo->redo();
                EXPECT_EQ(place(t.album, t.folder), -1);
                EXPECT_EQ(db->albumForKey(key), nullptr);
                EXPECT_EQ(rows(t.album), Rows{"0"});
            }
        }
        // The folder came back with its albums.
        EXPECT_EQ(place(beach, travel), 0);
        EXPECT_EQ(place(hike, travel), 1);
        EXPECT_EQ(members(hike), texts({photos[6]}));
    });
}

// Several albums removed at once are one undoable step named for the first
// album given: undo puts each back in its own place (an album of a folder in
// its folder, whichever album came last) with its rows and photos, and the
// list of albums as it was; redo takes them all out again. An album given
// twice goes once; an empty list changes nothing.
TEST_F(LibraryWindowTest, SeveralAlbumsRemovedAtOnceComeBackInTheirPlacesInOneUndoStep)
{
    withAlbumTree([&](AlbumTreeScene &scene) {
        Album *trip = scene.trip.get(), *party = scene.party.get(), *travel = scene.travel.get();
        Album *beach = scene.beach.get(), *hike = scene.hike.get();
        using Rows = AlbumTreeScene::Rows;

        // The whole tree as it stands: the top-level list, then the folder's albums.
        auto tree = [&] {
            std::vector<Album *> out;
            scene.db->beginTransaction();
            for (const Ref<Album> &album : scene.mgr->albumList())
                out.push_back(album.get());
            out.push_back(nullptr);
            for (Album *album : travel->visibleChildren())
                out.push_back(album);
            scene.db->endTransaction();
            return out;
        };
        auto remove = [&](std::initializer_list<Album *> given) {
            KRAlbumList *list = KRAlbumListNew();
            for (Album *album : given)
                KRAlbumListAddAlbum(list, album);
            scene.c->removeAlbums(list, true);
            KRAlbumListRemoveAll(list);
            KRAlbumListDelete(list);
        };
        const std::vector<Album *> before = tree();

        struct Case {
            std::initializer_list<Album *> given;
            std::vector<Album *> gone;
            const char *undoName;
        };
        const Case cases[] = {
            {{party, beach, trip}, {trip, party, beach}, "Remove Albums"},
            {{travel, hike, trip}, {trip, travel, hike}, "Remove Folders"},
            {{hike, hike}, {hike}, "Remove Albums"},
        };
        NSOutlineView *view = scene.c->albumView();
        for (const Case &t : cases) {
            SCOPED_TRACE(t.undoName + std::string(" of ") + std::to_string(t.gone.size()));
            ASSERT_FALSE(scene.undo->canUndo());
            std::vector<Rows> members;
            for (Album *album : t.gone)
                members.push_back(scene.members(album));
            auto expectGone = [&] {
                const std::vector<Album *> left = tree();
                for (Album *album : t.gone) {
                    EXPECT_EQ(scene.db->albumForKey(album->key()), nullptr) << album->name()->UTF8String();
                    EXPECT_EQ(scene.rows(album), Rows{"0"});
                    EXPECT_EQ(scene.members(album), Rows{});
                    EXPECT_EQ(std::count(left.begin(), left.end(), album), 0);
                }
            };
            remove(t.given);
            expectGone();
            ASSERT_TRUE(scene.undo->canUndo());
            EXPECT_EQ(std::string(scene.undo->undoActionName()->UTF8String()), t.undoName);
            for (int round = 0; round < 2; ++round) {  // undo, redo, undo again
                scene.undo->undo();
                EXPECT_FALSE(scene.undo->canUndo()) << "one step";
                EXPECT_EQ(tree(), before);
                for (size_t i = 0; i < t.gone.size(); ++i) {
                    EXPECT_EQ(scene.db->albumForKey(t.gone[i]->key()), static_cast<DBAlbum *>(t.gone[i]));
                    EXPECT_EQ(scene.rows(t.gone[i]), Rows{"1"});
                    EXPECT_EQ(scene.members(t.gone[i]), members[i]);
                }
                auto *chosen = kr_cast<Album>(view->itemAtRow(view->selectedRow()).get());
                EXPECT_NE(std::find(t.gone.begin(), t.gone.end(), chosen), t.gone.end());
                if (round == 1)
                    break;
                ASSERT_TRUE(scene.undo->canRedo());
                scene.undo->redo();
                expectGone();
            }
        }
        EXPECT_EQ(scene.members(hike), AlbumTreeScene::texts({scene.photos[6]}));

        const std::vector<Album *> now = tree();
        remove({});
        scene.c->removeAlbums(nullptr, true);
        EXPECT_FALSE(scene.undo->canUndo());
        EXPECT_EQ(tree(), now);
    });
}

// A click on a folder's triangle opens or closes it in the source list, and
// the library file records whether the folder shows its albums (read by
// SQLite itself). Closing the section that holds the chosen album leaves
// nothing chosen: the library becomes the chosen and current album; closing
// another section keeps the choice.
TEST_F(LibraryWindowTest, OpeningAndClosingRowsRecordTheFoldersStateAndKeepAnAlbumChosen)
{
    withAlbumTree([&](AlbumTreeScene &scene) {
        ArchiveController *c = scene.c;
        NSOutlineView *list = c->albumView();
        const id travel(scene.travel), beach(scene.beach);
        const std::string showing =
            "SELECT showingChildren FROM SqAlbum WHERE primaryKey = " + std::to_string(scene.travel->key());
        ASSERT_FALSE(list->isItemExpanded(travel));
        ASSERT_EQ(kr_test::queryFileTexts(scene.file, showing), AlbumTreeScene::Rows{"0"});
        struct Step {
            bool open;
            const char *stored;
        } steps[] = {{true, "1"}, {false, "0"}, {true, "1"}};
        for (const Step &t : steps) {
            SCOPED_TRACE(t.open ? "opened" : "closed");
            clickTriangle(list, list->rowForItem(travel));
            EXPECT_EQ(list->isItemExpanded(travel), t.open);
            EXPECT_EQ(list->rowForItem(beach) >= 0, t.open);
            EXPECT_EQ(kr_test::queryFileTexts(scene.file, showing), AlbumTreeScene::Rows{t.stored});
        }

        auto *mgr = scene.mgr;
        Album *library = mgr->archiveAlbum();
        const id trip(scene.trip);
        struct Case {
            const char *what;
            id section;
            Album *chosen;
        } cases[] = {
            {"another section closed", list->parentForItem(id(mgr->shelfAlbum())), scene.trip.get()},
            {"the chosen album's section closed", list->parentForItem(trip), library},
        };
        for (const Case &t : cases) {
            SCOPED_TRACE(t.what);
            ASSERT_TRUE(kr_cast<AVSection>(t.section.get()));
            clickRow(list, list->rowForItem(trip));
            ASSERT_EQ(mDocument->currentAlbum(), static_cast<DBAlbum *>(scene.trip.get()));
            clickTriangle(list, list->rowForItem(t.section));
            EXPECT_FALSE(list->isItemExpanded(t.section));
            ASSERT_EQ(list->numberOfSelectedRows(), 1);
            EXPECT_EQ(list->itemAtRow(list->selectedRow()).get(), static_cast<NSObject *>(t.chosen));
            EXPECT_EQ(mDocument->currentAlbum(), static_cast<DBAlbum *>(t.chosen));
            clickTriangle(list, list->rowForItem(t.section));
            ASSERT_TRUE(list->isItemExpanded(t.section));
        }
    });
}

// Two albums show progress in the source list (their producers tell the
// main thread so); each row's indicator draws the chosen look exactly while
// its row is chosen: one chosen, the other added with the Command key, the
// first one left, the library chosen, both chosen at once, none.
TEST_F(LibraryWindowTest, AProgressIndicatorInTheSourceListShowsWhetherItsRowIsChosen)
{
    withAlbumTree([&](AlbumTreeScene &scene) {
        ArchiveController *c = scene.c;
        auto *list = dynamic_cast<AlbumView *>(c->albumView());
        ASSERT_NE(list, nullptr);
        Album *trip = scene.trip.get(), *party = scene.party.get();
        for (Album *busy : {trip, party}) {
            Ref<DVMessage> wanted = DVMessage::messageWithTarget(id(busy), Album::kAlbumProgressUpdateTask);
            wanted->setValue(NSNumber::numberWithBool(true), kAlbumProgressWantedKey.str());
            DVThread::sendLocalMessage(wanted, DVThread::mainThread());
        }
        // The albums' news reach the list through the general thread.
        auto shown = [](Album *album) { return kr_cast<KRHProgressIndicator>(album->progressIndicator()); };
        ASSERT_TRUE(NSRunLoop::runUntil([&] { return shown(trip) && shown(party); }, 10.0, NSDefaultRunLoopMode));
        auto lit = [&](Album *album) { return shown(album) && shown(album)->usesAlternateIcons(); };
        const auto row = [&](Album *album) { return list->rowForItem(id(album)); };
        struct Step {
            const char *what;
            std::function<void()> act;
            bool trip, party;
        } steps[] = {
            {"the trip chosen", [&] { clickRow(list, row(trip)); }, true, false},
            {"the party added", [&] { clickRow(list, row(party), NSCommandKeyMask); }, true, true},
            {"the trip left", [&] { clickRow(list, row(trip), NSCommandKeyMask); }, false, true},
            {"the library chosen", [&] { clickRow(list, row(scene.mgr->archiveAlbum())); }, false, false},
            {"both chosen at once", [&] { list->setSelectedAlbums({scene.trip, scene.party}, true); }, true, true},
            {"none chosen", [&] { list->deselectAll(nullptr); }, false, false},
        };
        for (const Step &t : steps) {
            SCOPED_TRACE(t.what);
            t.act();
            ASSERT_EQ(list->isRowSelected(row(trip)), t.trip);
            ASSERT_EQ(list->isRowSelected(row(party)), t.party);
            EXPECT_EQ(lit(trip), t.trip);
            EXPECT_EQ(lit(party), t.party);
        }
    });
}

// A device's album to be made current arrives without a row in the source
// list (not shown): the list keeps its two chosen rows and tells its choice
// again, so a new album of both albums' photos becomes the current one.
TEST_F(LibraryWindowTest, AnAlbumToBeMadeCurrentWithoutARowRenewsTheListsChoice)
{
    withAlbumTree([&](AlbumTreeScene &scene) {
        NSOutlineView *list = scene.c->albumView();
        const NSInteger trip = list->rowForItem(id(scene.trip)), party = list->rowForItem(id(scene.party));
        clickRow(list, trip);
        clickRow(list, party, NSCommandKeyMask);
        KRVirtualScreen::drain();
        auto *first = dynamic_cast<Album *>(mDocument->currentAlbum());
        ASSERT_TRUE(first && first->multiSelectAlbum());
        Ref<Album> keep(first);

        ImageDB *db = scene.db;
        db->beginWriteTransaction();
        Ref<Album> device = scene.stored(makeRef<Album>(), "Device", {}, nullptr);
        device->setVisible(false);
        db->endTransaction();
        db->beginWriteTransaction();
        scene.mgr->broadcastListChange(kAlbumListAdded | kAlbumListDeviceAdded, device.get(), true);
        db->endTransaction();
        KRVirtualScreen::drain();

        EXPECT_LT(list->rowForItem(id(device)), 0);
        EXPECT_EQ(list->numberOfSelectedRows(), 2);
        EXPECT_TRUE(list->isRowSelected(trip) && list->isRowSelected(party));
        auto *renewed = dynamic_cast<Album *>(mDocument->currentAlbum());
        ASSERT_NE(renewed, nullptr);
        EXPECT_NE(renewed, first);
        EXPECT_TRUE(renewed->multiSelectAlbum());
        std::vector<Key> keys = renewed->photoKeys();
        std::sort(keys.begin(), keys.end());
        std::vector<Key> expected{scene.photos[0], scene.photos[1], scene.photos[2], scene.photos[3]};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(keys, expected);
        releaseInWriteTransaction(keep);  // the replaced album's last reference
    });
}

// Two albums chosen together make an album of their photos; the library
// chosen alone and then the two again make a new one, and the first one,
// no longer held by anything, leaves the library: changes made only inside
// write transactions, so the library logs no transaction warning.
TEST_F(LibraryWindowTest, ChoosingTwoAlbumsAgainWritesOnlyInWriteTransactions)
{
    withAlbumTree([&](AlbumTreeScene &scene) {
        NSOutlineView *list = scene.c->albumView();
        ASSERT_TRUE(scene.db->warnTransactions()) << "the library checks its transactions";
        const NSInteger trip = list->rowForItem(id(scene.trip)), party = list->rowForItem(id(scene.party));
        const NSInteger library = list->rowForItem(id(scene.mgr->archiveAlbum()));
        TransactionWarnings warnings;
        clickRow(list, trip);
        clickRow(list, party, NSCommandKeyMask);
        auto *first = dynamic_cast<Album *>(mDocument->currentAlbum());
        ASSERT_TRUE(first && first->multiSelectAlbum());
        const Key firstKey = first->key();
        clickRow(list, library);
        clickRow(list, trip);
        clickRow(list, party, NSCommandKeyMask);
        auto *second = dynamic_cast<Album *>(mDocument->currentAlbum());
        ASSERT_TRUE(second && second->multiSelectAlbum());
        EXPECT_EQ(scene.db->albumForKey(firstKey), nullptr) << "the first album of both is gone";
        EXPECT_EQ(warnings.count(), 0u) << warnings.text();
    });
}

// The program installs the albums' publishing services and their host (as
// its slots' questions say); the installed services read the machine's
// interfaces and name network errors, and the diagnostics the formatter runs
// are the program's.
TEST_F(LibraryWindowTest, TheProgramInstallsThePublishingServicesAndTheirHost)
{
    ASSERT_EQ(&AlbumPublishing(), static_cast<AlbumPublishServices *>(&PublishAlbumServices::shared())) << "installed";
    EXPECT_NE(dynamic_cast<ProgramPublishHost *>(PublishInstalledHost()), nullptr);
    const std::vector<KRServiceSlotEntry> &slots = KRServiceSlots();
    for (const char *name : {"Album publishing services", "Publishing host", "Network diagnostics"}) {
        auto slot = std::find_if(slots.begin(), slots.end(),
                                 [&](const KRServiceSlotEntry &entry) { return std::string(entry.name) == name; });
        ASSERT_NE(slot, slots.end()) << name;
        ASSERT_TRUE(slot->isInstalled) << name;
        EXPECT_TRUE(slot->isInstalled()) << name;
    }
    EXPECT_TRUE(AlbumPublishing().canDoNetDiagnostics());
    Ref<NSString> text =
        AlbumPublishing().errorDisplayStringForError(NSError::errorWithDomain("NSURLErrorDomain"_ns, -1009, nullptr), nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->UTF8String(), std::string("Network is unreachable."));
    EXPECT_TRUE(KRNetDiagnosticsHandlerInstalled());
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

// The python sharing server of the client tests (6 photos; remote albums
// "Beach" of 2 photos, "Empty" and "Family"), told to quit at the end.
class PythonLibrary {
public:
    explicit PythonLibrary(const std::string &log)
    {
        const std::string command = "python3 " + std::string(KR_SOURCE_DIR "/tests/Sharing/Client/data/dpap_server.py ") + log;
        mPipe = popen(command.c_str(), "r");
        char line[32] = {};
        if (mPipe && fgets(line, sizeof line, mPipe))
            port = uint16_t(std::atoi(line));
    }
    ~PythonLibrary()
    {
        if (!mPipe)
            return;
        int fd = HTTP::newSocketToURL(ClientURL::urlWithString("dpap://127.0.0.1:" + std::to_string(port)));
        if (fd >= 0) {
            const char quit[] = "GET /quit HTTP/1.1\r\n\r\n";
            send(fd, quit, sizeof quit - 1, MSG_NOSIGNAL);
            close(fd);
        }
        pclose(mPipe);
    }
    uint16_t port = 0;

private:
    FILE *mPipe = nullptr;
};

// The browser on a fake network for the test's libraries; off again when the
// test ends, also after a failed assertion.
struct FakeNetwork {
    FakeNetwork()
    {
        KREnableDPAPClient();  // the Avahi daemon, when one runs, goes behind the registry once
        KRDisableDPAPClient();
        DiscoverySetBackend(backend);
        KREnableDPAPClient();
    }
    ~FakeNetwork()
    {
        KRDisableDPAPClient();
        DiscoverySetBackend(nullptr);
    }
    std::shared_ptr<client::FakeDiscovery> backend = std::make_shared<client::FakeDiscovery>();
};

std::string Txt(const std::string &name, const std::string &machine)
{
    return "Version=65537\x01KRSh Version=131072\x01Machine Name=" + name + "\x01Machine ID=" + machine;
}

TEST_F(LibraryWindowTest, SharedLibrariesFollowTheNetworkInTheSourceListAndLoadWhenChosen)
{
    expectInChildProcess([&] {
        ASSERT_NO_FATAL_FAILURE(makeDefaultLibrary());
        LaunchedHost launched;
        ASSERT_NE(openWindow(&launched), nullptr);
        ArchiveController *c = controller();
        NSOutlineView *list = c->albumView();
        auto *mgr = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        ASSERT_NE(mgr, nullptr);
        PythonLibrary python(mHome + "/requests.log");
        ASSERT_NE(python.port, 0);
        FakeNetwork fake;
        client::FakeDiscovery *network = fake.backend.get();
        auto defaults = NSUserDefaults::standardUserDefaults();

        // One library: the group's only album, a row of the source list.
        network->found("Python Library");
        network->resolved("Python Library", python.port, Txt("Python Library", "0A0B0C0D0E0F"));
        const NSInteger libraryRow = rowNamed(list, "Python Library"_ns);
        ASSERT_GE(libraryRow, 0);
        auto *library = kr_cast<DPAPDatabaseAlbum>(list->itemAtRow(libraryRow).get());
        ASSERT_NE(library, nullptr);
        EXPECT_EQ(list->levelForRow(libraryRow), 1);  // in the shares' section

        // Chosen: logged in, loaded, its photos listed; its remote albums open below it.
        clickRow(list, libraryRow);
        EXPECT_EQ(mDocument->currentAlbum(), static_cast<DBAlbum *>(library));
        EXPECT_TRUE(library->didLoad());
        EXPECT_EQ(c->photoView()->numberOfRows(), 6);
        EXPECT_TRUE(c->loadingLabel()->isHidden()) << "the loading text goes once the library is loaded";
        // The albums' loading text reaches the window's photo table through the program's host.
        ASSERT_NE(DPAPAlbumHost::shared(), nullptr);
        DPAPAlbumHost::shared()->setLoadingString(StringUtil::localizedString("LoadingLibrary"_ns));
        EXPECT_FALSE(c->loadingLabel()->isHidden());
        EXPECT_EQ(std::string(c->loadingLabel()->stringValue()->UTF8String()), "Loading the library…");
        EXPECT_EQ(c->loadingLabel()->superview(), static_cast<NSView *>(c->photoView()));
        DPAPAlbumHost::shared()->setLoadingString(nullptr);
        EXPECT_TRUE(c->loadingLabel()->isHidden());
        list->expandItem(id(library));
        std::vector<std::string> remote;
        for (NSInteger row = 0; row < list->numberOfRows(); ++row)
            if (list->parentForItem(list->itemAtRow(row)).get() == library)
                remote.push_back(kr_cast<Album>(list->itemAtRow(row).get())->name()->UTF8String());
        std::sort(remote.begin(), remote.end());
        EXPECT_EQ(remote, (std::vector<std::string>{"Beach", "Empty", "Family"}));
        const NSInteger beachRow = rowNamed(list, "Beach"_ns);
        ASSERT_GE(beachRow, 0);
        Ref<Album> beach(kr_cast<Album>(list->itemAtRow(beachRow).get()));
        clickRow(list, beachRow);
        EXPECT_EQ(mDocument->currentAlbum(), static_cast<DBAlbum *>(beach.get()));
        EXPECT_EQ(c->photoView()->numberOfRows(), 2);

        // A second library: both under the group album, the chosen remote album still chosen.
        network->found("Second Library");
        network->resolved("Second Library", python.port, Txt("Second Library", "0A0B0C0D0E10"));
        auto *group = kr_cast<DPAPBrowserAlbum>(mgr->firstAlbumInGroup(kDPAPGroup));
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(std::string(group->name()->UTF8String()), "Shared Libraries");  // the strings table's text
        const NSInteger groupRow = list->rowForItem(id(group));
        ASSERT_GE(groupRow, 0);
        EXPECT_EQ(list->levelForRow(groupRow), 1);
        EXPECT_TRUE(list->isItemExpanded(id(group)));
        EXPECT_EQ(list->parentForItem(id(library)).get(), static_cast<NSObject *>(group));
        EXPECT_EQ(list->levelForRow(rowNamed(list, "Second Library"_ns)), 2);
        EXPECT_EQ(list->itemAtRow(list->selectedRow()).get(), static_cast<NSObject *>(beach.get()));
        // Opening and closing the group album is remembered.
        EXPECT_TRUE(defaults->boolForKey("AlbumView.shouldAutoExpandDPAPBrowser"_ns));
        list->collapseItem(id(group));
        EXPECT_FALSE(defaults->boolForKey("AlbumView.shouldAutoExpandDPAPBrowser"_ns));
        list->expandItem(id(group));
        EXPECT_TRUE(defaults->boolForKey("AlbumView.shouldAutoExpandDPAPBrowser"_ns));
        // Closing the group with a remote album chosen inside chose the group; the remote album is chosen again.
        EXPECT_EQ(mDocument->currentAlbum(), static_cast<DBAlbum *>(group));
        list->expandItem(id(library));
        clickRow(list, rowNamed(list, "Beach"_ns));
        EXPECT_EQ(mDocument->currentAlbum(), static_cast<DBAlbum *>(beach.get()));

        // The chosen library leaves: the library's own album is chosen, the other library is the group's album again.
        auto thumbs = library->dpapService()->itemDataRequestHandlerForType("dpap.thumb");
        EXPECT_TRUE(NSRunLoop::runUntil([&] { return thumbs->isIdle(); }, 30));
        network->removed("Python Library");
        EXPECT_EQ(mDocument->currentAlbum(), static_cast<DBAlbum *>(mgr->archiveAlbum()));
        EXPECT_EQ(list->itemAtRow(list->selectedRow()).get(), static_cast<NSObject *>(mgr->archiveAlbum()));
        EXPECT_LT(rowNamed(list, "Python Library"_ns), 0);
        EXPECT_LT(rowNamed(list, "Beach"_ns), 0);
        const NSInteger second = rowNamed(list, "Second Library"_ns);
        ASSERT_GE(second, 0);
        EXPECT_EQ(list->levelForRow(second), 1);
        EXPECT_EQ(kr_cast<DPAPBrowserAlbum>(mgr->firstAlbumInGroup(kDPAPGroup)), nullptr);

        KRDisableDPAPClient();
        EXPECT_LT(rowNamed(list, "Second Library"_ns), 0);
        settle();
    });
}

// Without a login a shared library's album is not chosen: the shown album
// stays. The client's alerts are sheets on the window.
TEST_F(LibraryWindowTest, ASharedLibraryThatCannotBeReachedIsNotChosenAndAlertsAreSheetsOnTheWindow)
{
    expectInChildProcess([&] {
        ASSERT_NO_FATAL_FAILURE(makeDefaultLibrary());
        LaunchedHost launched;
        ASSERT_NE(openWindow(&launched), nullptr);
        NSOutlineView *list = controller()->albumView();
        FakeNetwork fake;
        client::FakeDiscovery *network = fake.backend.get();
        DBAlbum *shown = mDocument->currentAlbum();
        network->found("Nowhere");
        network->resolved("Nowhere", 1, Txt("Nowhere", "0A0B0C0D0E0F"));  // nothing listens on port 1
        const NSInteger row = rowNamed(list, "Nowhere"_ns);
        ASSERT_GE(row, 0);
        clickRow(list, row);
        EXPECT_EQ(mDocument->currentAlbum(), shown);
        EXPECT_NE(list->selectedRow(), row);

        // The sharing client's alerts come as sheets on the library window.
        NSWindow *window = mDocument->window();
        ASSERT_EQ(window->attachedSheet(), nullptr);
        KRTerminalFrontEnd::install(nullptr);  // nothing answers the sheet: it stays up
        KRDPAPClientController()->runFirewallAlertOnWindow();
        NSWindow *sheet = window->attachedSheet();
        ASSERT_NE(sheet, nullptr);
        NSApp->endSheet(sheet);
        EXPECT_EQ(window->attachedSheet(), nullptr);
        settle();
    });
}

}  // namespace

namespace {

// The views of the main area reach the library window through the program's
// installed application: the front window's controller. Its select-all
// takes the focus, selects every photo and tells the window; its saved state
// brings the album and the selection back; the menu items it offers follow
// the shown photos.
TEST_F(LibraryWindowTest, TheInstalledApplicationAnswersTheFrontWindowsControllerToTheViews)
{
    expectInChildProcess([&] {
        ASSERT_NO_FATAL_FAILURE(makeDefaultLibrary());
        ArchiveControllerApplication *application = ArchiveControllerGetApplication();
        ASSERT_NE(application, nullptr);
        LaunchedHost launched;
        NSWindow *window = openWindow(&launched);
        ASSERT_NE(window, nullptr);
        ArchiveController *c = controller();
        c->returnToEvents();  // the window opens on the library: the events chosen, as the checks below read them
        ArchiveControllerHost *host = application->archiveController();
        ASSERT_EQ(host, static_cast<ArchiveControllerHost *>(c));
        EXPECT_EQ(host->document(), static_cast<DBDocument *>(mDocument.get()));
        EXPECT_EQ(static_cast<DBAlbum *>(host->currentAlbum()), mDocument->currentAlbum());
        EXPECT_EQ(static_cast<DBAlbumManager *>(host->albumMgr()), mDocument->albumMgr());
        // The modes made at the activation: the photo browser's size slider, the events' and the people's views.
        EXPECT_NE(host->thumbnailSizer(), nullptr);
        ASSERT_NE(c->eventViewController(), nullptr);
        EXPECT_EQ(host->eventView(), c->eventViewController()->mainView());
        ASSERT_NE(c->peopleViewController(), nullptr);
        EXPECT_EQ(host->peopleView(), c->peopleViewController()->mainView());
        EXPECT_FALSE(host->showFilmRolls());

        auto *mgr = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        Album *library = mgr->archiveAlbum();
        NSOutlineView *list = c->albumView();
        const NSInteger row = rowNamed(list, library->name());
        ASSERT_GE(row, 0);
        clickRow(list, row);
        PhotoViewer *grid = shownGrid();
        ASSERT_NE(grid, nullptr);
        const std::vector<KRPhotoInfo *> cells = gridPhotos(grid);
        ASSERT_EQ(cells.size(), 12u);

        struct Item {
            const char *action;
            bool offered;
        };
        for (const Item &item : {Item{"selectAll:", true}, Item{"find:", false}, Item{"delete:", true}}) {
            auto menuItem = makeRef<NSMenuItem>(NSSTR(item.action), SEL(item.action), ""_ns);
            EXPECT_EQ(host->validateMenuItem(menuItem.get()), item.offered) << item.action;
        }

        // A state saved with photos 2 and 5 selected.
        clickPhoto(grid, 2);
        clickPhoto(grid, 5, NSCommandKeyMask);
        Ref<NSDictionary> saved = host->stateDictionary();
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->objectForKey("kAlbum"_ns).get(), static_cast<NSObject *>(library));
        auto *holder = kr_cast<SLHolder>(saved->objectForKey("kSelection"_ns).get());
        ASSERT_TRUE(holder && holder->selectionList());
        EXPECT_EQ(holder->selectionList()->count(), 2);

        int posted = 0;
        id token = NSNotificationCenter::defaultCenter()->addObserverForName(
            "ACCurrentImageChangedNotification"_ns, nullptr, [&](NSNotification *) { ++posted; });
        window->makeFirstResponder(nullptr);
        host->selectAll(nullptr);
        EXPECT_EQ(window->firstResponder(), static_cast<NSResponder *>(grid));
        EXPECT_EQ(c->selectedPhotos().size(), 12u);
        EXPECT_EQ(posted, 1);
        NSNotificationCenter::defaultCenter()->removeObserver(token.get());

        // Back to the saved selection, from another album.
        mDocument->selectArchiveAlbum();
        host->resetState(saved);
        EXPECT_EQ(mDocument->currentAlbum(), static_cast<DBAlbum *>(library));
        const std::vector<KRPhotoInfo *> chosen = c->selectedPhotos();
        ASSERT_EQ(chosen.size(), 2u);
        EXPECT_EQ(chosen[0], cells[2]);
        EXPECT_EQ(chosen[1], cells[5]);
        settle();
    });
}

// The album layer's placeholder rows reach the front library window's source
// list through the program's album host: each row stands for its detail
// album alone, and is let go again; without a window nothing stands.
TEST_F(LibraryWindowTest, ThePlaceholderRowsOfTheAlbumHostAreTheFrontWindowsSourceLists)
{
    expectInChildProcess([&] {
        EXPECT_FALSE(AlbumApp().fauxPeople()) << "no window yet";
        AlbumApp().setFauxPeople(true);
        EXPECT_FALSE(AlbumApp().fauxPeople());
        ASSERT_NO_FATAL_FAILURE(makeDefaultLibrary());
        LaunchedHost launched;
        ASSERT_NE(openWindow(&launched), nullptr);
        ASSERT_EQ(ArchiveController::front(), controller());
        auto *list = kr_cast<AlbumViewController>(controller()->albumViewController().get());
        ASSERT_NE(list, nullptr);
        using Set = void (AlbumAppHost::*)(bool);
        struct Row {
            const char *name;
            Set set;
            bool events, people, places;
        } rows[] = {
            {"events", &AlbumAppHost::setFauxAllEvents, true, false, false},
            {"people", &AlbumAppHost::setFauxPeople, false, true, false},
            {"places", &AlbumAppHost::setFauxPlaces, false, false, true},
        };
        for (const Row &row : rows) {
            (AlbumApp().*row.set)(true);
            EXPECT_EQ(list->fauxAllEvents(), row.events) << row.name;
            EXPECT_EQ(list->fauxPeople(), row.people) << row.name;
            EXPECT_EQ(list->fauxPlaces(), row.places) << row.name;
            EXPECT_EQ(AlbumApp().fauxAllEvents(), row.events) << row.name;
            EXPECT_EQ(AlbumApp().fauxPeople(), row.people) << row.name;
            EXPECT_EQ(AlbumApp().fauxPlaces(), row.places) << row.name;
            (AlbumApp().*row.set)(false);
            EXPECT_FALSE(list->fauxAllEvents() || list->fauxPeople() || list->fauxPlaces()) << row.name;
        }
        settle();
    });
}

}  // namespace
