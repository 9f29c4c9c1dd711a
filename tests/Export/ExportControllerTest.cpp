// The export panel: one tab per plug-in and the remembered plug-in, the
// destination sheet a plug-in gets, the checks of a typed destination, the
// disk-space check, and an export run on its thread watched by the progress
// timer until it ends or is cancelled.
#include "Export/ExportController.h"
#include "Export/FileExportPlugin.h"

#include "ExportTestSupport.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/KRWindowServer.h"
#include "platform/AppKit/NSPopUpButton.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSDocument.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSTimer.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <array>
#include <atomic>
#include <functional>
#include <chrono>
#include <fstream>
#include <sys/stat.h>
#include <thread>

using namespace export_test;

namespace {

constexpr uint32_t kJPEGFormat = 0x4A504547;  // 'JPEG'

// What a test sets of a plug-in: keyed by its bundle's folder name.
struct ExporterSpec {
    std::string type;
    bool single = false, validates = false, prompt = true;
    std::string destination;  // without a prompt
    bool plainBox = false;    // a settings view that is no plug-in box
};
ExporterSpec spec(const std::string &type, bool single = false, bool validates = false, bool prompt = true,
                  const std::string &destination = "") {
    ExporterSpec s;
    s.type = type;
    s.single = single;
    s.validates = validates;
    s.prompt = prompt;
    s.destination = destination;
    return s;
}
std::map<std::string, ExporterSpec> &specs() {
    static std::map<std::string, ExporterSpec> s;
    return s;
}

// Set while a plug-in's export runs; a plug-in destroyed meanwhile says so.
std::atomic<bool> gExportRunning{false}, gDestroyedWhileRunning{false};

class PanelExporter : public ExportPluginProtocol {
public:
    ~PanelExporter() override {
        if (gExportRunning) gDestroyedWhileRunning = true;
    }
    explicit PanelExporter(ExportImageProtocol *host, const Ref<NSString> &bundle)
        : mHost(host), mName(bundle->lastPathComponent()->stringByDeletingPathExtension()),
          mSpec(specs()[mName->UTF8String()]) {
        const NSRect frame = NSMakeRect(0, 0, 400 + 50 * double(mSpec.type.size()), 180);
        mBox = mSpec.plainBox ? makeRef<NSBox>(frame) : Ref<NSBox>(makeRef<ExportPluginBox>(frame));
        mBox->setTitle(mName);
    }
    bool handlesMovieFiles() override { return false; }
    NSView *settingsView() override { return mBox.get(); }
    NSView *firstView() override { return nullptr; }
    Ref<NSString> name() override { return mName; }
    Ref<NSString> requiredFileType() override { return NSString::stringWithUTF8String(mSpec.type); }
    bool wantsDestinationPrompt() override { return mSpec.prompt; }
    Ref<NSString> getDestinationPath() override { return NSString::stringWithUTF8String(mSpec.destination); }
    Ref<NSString> defaultDirectory() override { return nullptr; }
    Ref<NSString> defaultFileName() override { return "Export"_ns; }
    bool treatSingleSelectionDifferently() override { return mSpec.single; }
    bool validateUserCreatedPath(const Ref<NSString> &) override { return mSpec.validates; }
    void viewWillBeDeactivated() override { ++deactivations; }
    void startExport(const Ref<NSString> &) override { mHost->startExport(); }
    // Counts to the photo count, then waits for a cancel or ends.
    void performExport(const Ref<NSString> &path) override {
        exportedTo = path->UTF8String();
        if (untilCancelled) {
            gExportRunning = true;
            performed = true;
            // Until the panel cancels, at most 10 s.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!cancelled && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
            std::lock_guard<std::mutex> guard(mLock);
            mProgress.position = mHost->imageCount();
            mProgress.ended = true;
            gExportRunning = false;
            return;
        }
        std::lock_guard<std::mutex> guard(mLock);
        mProgress.indeterminate = false;
        mProgress.maximum = mHost->imageCount();
        mProgress.position = mProgress.maximum;
        mProgress.ended = !holdOpen;
        performed = true;
    }
    void cancelExport() override {
        ++cancels;
        cancelled = true;
    }
    void setupExportPanel() override { ++setups; }
    void cleanupExportPanel() override { ++cleanups; }
    void _loadSaveToPanel() override { ++saves; }
    ExportProgressState *progress() override { return &mProgress; }
    void lockProgress() override {
        mLock.lock();
        ++locks;
    }
    void unlockProgress() override { mLock.unlock(); }
    ExportProgressState snapshot() {
        std::lock_guard<std::mutex> guard(mLock);
        return mProgress;
    }

    std::atomic<bool> performed{false};
    bool holdOpen = false;
    bool untilCancelled = false;  // the export runs until the panel cancels it
    std::atomic<bool> cancelled{false};
    int deactivations = 0, cancels = 0, setups = 0, cleanups = 0, saves = 0;
    std::atomic<int> locks{0};  // by the panel only: the export thread takes mLock itself
    // Ends a held-open export from the test.
    void end() {
        std::lock_guard<std::mutex> guard(mLock);
        mProgress.ended = true;
    }
    std::string exportedTo;

private:
    ExportImageProtocol *mHost;
    Ref<NSString> mName;
    ExporterSpec mSpec;
    Ref<NSBox> mBox;
    ExportProgressState mProgress;
    std::mutex mLock;
};

class ExportControllerTest : public PhotoLibraryTest {
protected:
    void SetUp() override {
        PhotoLibraryTest::SetUp();
        ASSERT_TRUE(session.begin("export-panel", NSMakeSize(1280, 900)));
        setenv("XDG_DATA_HOME", path("data").c_str(), 1);
        ExportPluginRegisterClass("PanelExporter", [](ExportImageProtocol *host, const Ref<NSString> &bundle) {
            return std::make_unique<PanelExporter>(host, bundle);
        });
        specs().clear();
        mHost.store = mStore.get();
        ExportMgrSetDocumentHost(&mHost);
        mDocument = makeRef<NSDocument>();
        mExportMgr.setDocument(mDocument.get());
        makePicture("Originals/a.jpg", 40, 30);
        makePicture("Originals/b.jpg", 40, 30);
        mHost.photos.push_back(addPhoto(1, "Originals/a.jpg", kJPEGFormat));
        mHost.photos.push_back(addPhoto(2, "Originals/b.jpg", kJPEGFormat));
    }
    void TearDown() override {
        mController = nullptr;
        mExportMgr.setExportController(nullptr);
        mExportMgr.setDocument(nullptr);
        ExportMgrSetDocumentHost(nullptr);
        unsetenv("XDG_DATA_HOME");
        session.finish(nullptr);
        PhotoLibraryTest::TearDown();
    }
    void addExporter(const std::string &name, ExporterSpec spec) {
        specs()[name] = spec;
        const std::string contents = path("data/Kestro/Plugins/" + name + ".KestroExporter/Contents");
        run("mkdir -p " + shellQuoted(contents));
        std::ofstream(contents + "/Info.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>CFBundleIdentifier</key><string>test." + name + "</string>"
               "<key>NSPrincipalClass</key><string>PanelExporter</string>"
               "<key>NSMainNibFile</key><string>Main</string></dict></plist>\n";
    }
    ExportController *load() {
        mExportMgr.setExportController(nullptr);
        mController = Ref<ExportController>(mExportMgr.exportController());
        mController->loadPanel();
        return mController.get();
    }
    PanelExporter *plugin() const { return dynamic_cast<PanelExporter *>(mController->currentPlugin()); }
    // Ticks of the progress timer until it stops (a deadline of 10 s).
    bool tickUntilStopped() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (mController->timer() && std::chrono::steady_clock::now() < deadline) {
            mController->_exportProgress(nullptr);
            if (mController->timer()) std::this_thread::yield();
        }
        return !mController->timer();
    }
    fixtures::VirtualScreenSession session;
    FakeDocumentHost mHost;
    Ref<NSDocument> mDocument;
    // The plug-ins talk to the shared host, as in the program.
    ExportMgr &mExportMgr = *ExportMgr::exportMgr();
    Ref<ExportController> mController;
};

// A tab per plug-in titled by its box; choosing one remembers its name; the
// window takes the plug-in's view size.
TEST_F(ExportControllerTest, TabsAndTheRememberedPlugin) {
    addExporter("Alpha", {});
    addExporter("Beta", spec("mov"));
    ExportController *c = load();
    ASSERT_EQ(c->exportView()->numberOfTabViewItems(), 3);  // and the built-in file export
    EXPECT_TRUE(c->exportView()->tabViewItemAtIndex(2)->label()->isEqualToString("File Export"_ns));
    const CGFloat chrome = c->window()->frame().size.width - c->exportView()->contentRect().size.width;
    c->selectExporter("Alpha"_ns);
    PanelExporter *alpha = plugin();
    ASSERT_NE(alpha, nullptr);
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->stringForKey("Exporter"_ns)->isEqualToString("Alpha"_ns));
    EXPECT_TRUE(c->exportButton()->isEnabled());  // two photos
    EXPECT_EQ(std::string(c->imageCountField()->stringValue()->UTF8String()), "2 photos");
    c->selectExporter("Beta"_ns);
    EXPECT_EQ(alpha->deactivations, 1);
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->stringForKey("Exporter"_ns)->isEqualToString("Beta"_ns));
    // Beta's view is 550 wide: the window is as much wider than the tab content.
    EXPECT_NEAR(c->window()->frame().size.width, 550 + chrome, 0.5);
    c->selectExporter("Gamma"_ns);  // none: nothing changes
    EXPECT_TRUE(plugin()->name()->isEqualToString("Beta"_ns));
}

// A settings view that is no plug-in box stops the building of the tabs.
TEST_F(ExportControllerTest, AViewThatIsNoPluginBoxStopsTheTabs) {
    ExporterSpec bare;
    bare.plainBox = true;
    addExporter("Bare", bare);
    ExportController *c = load();
    EXPECT_EQ(c->exportView()->numberOfTabViewItems(), 0);
    ASSERT_TRUE(c->exportPanelNibObjects());
    EXPECT_EQ(c->exportPanelNibObjects()->objectAtIndex(0).get(), static_cast<NSObject *>(c->window()));
}

// The slideshow plug-in is told when its tab is shown and left, and its
// Export closes the panel for its own save panel.
TEST_F(ExportControllerTest, TheSlideshowPluginSetsUpAndCleansUpItsPanel) {
    addExporter("Alpha", {});
    addExporter("XylaraSlideshow", {});
    ExportController *c = load();
    // Choosing by name selects the tab (one round of delegate calls) and then
    // sends both delegate calls once more: the slideshow is set up twice.
    c->selectExporter("XylaraSlideshow"_ns);
    PanelExporter *slideshow = plugin();
    ASSERT_NE(slideshow, nullptr);
    EXPECT_EQ(slideshow->setups, 2);
    c->selectExporter("Alpha"_ns);
    EXPECT_EQ(slideshow->cleanups, 1);  // only when it is left
    EXPECT_EQ(plugin()->setups + plugin()->cleanups, 0);
    c->selectExporter("XylaraSlideshow"_ns);
    EXPECT_EQ(slideshow->setups, 4);
    c->window()->makeKeyAndOrderFront(nullptr);
    c->exportAction(nullptr);
    EXPECT_EQ(slideshow->saves, 1);
    EXPECT_FALSE(c->window()->isVisible());
    EXPECT_FALSE(slideshow->performed);
    c->cancel(nullptr);
    EXPECT_EQ(slideshow->cleanups, 2);
}

TEST_F(ExportControllerTest, DestinationKindTable) {
    struct Case {
        const char *name;
        ExporterSpec spec;
        size_t photos;
        bool folder;
    } cases[] = {
        {"Folder", spec(""), 2, true},
        {"Typed", spec("mov"), 2, false},
        {"SingleOne", spec("", true), 1, false},
        {"SingleTwo", spec("", true), 2, true},
    };
    for (const Case &k : cases) addExporter(k.name, k.spec);
    ExportController *c = load();
    const std::vector<KRPhotoInfo *> all = mHost.photos;
    for (const Case &k : cases) {
        mHost.photos.assign(all.begin(), all.begin() + std::ptrdiff_t(k.photos));
        mExportMgr.updateDocumentSelection();
        c->selectExporter(NSString::stringWithUTF8String(k.name));
        EXPECT_EQ(c->destinationIsFolder(), k.folder) << k.name;
    }
    EXPECT_TRUE(c->panelUserEnteredFilename(nullptr, "Trip.mov"_ns.get(), true)->isEqualToString("Trip"_ns));
    EXPECT_TRUE(c->panelUserEnteredFilename(nullptr, "Trip"_ns.get(), true)->isEqualToString("Trip"_ns));
}

// An existing path is taken; a missing folder is the plug-in's to allow, and
// then its existing parent is the destination; refused, it stays open.
TEST_F(ExportControllerTest, TypedDestinations) {
    addExporter("Refuses", spec("", false, false));
    addExporter("Allows", spec("", false, true));
    ExportController *c = load();
    c->selectExporter("Refuses"_ns);
    run("mkdir -p " + shellQuoted(path("out")));
    EXPECT_TRUE(c->panelIsValidFilename(nullptr, NSSTR(path("out")).get()));
    EXPECT_EQ(c->directoryPath()->UTF8String(), path("out"));
    session.screen->scriptKey("\r", 36);  // the alert's default button
    EXPECT_FALSE(c->panelIsValidFilename(nullptr, NSSTR(path("out/new")).get()));
    EXPECT_TRUE(session.screen->scriptFinished());  // the alert was up
    c->selectExporter("Allows"_ns);
    c->setDirectoryPath(nullptr);
    EXPECT_TRUE(c->panelIsValidFilename(nullptr, NSSTR(path("out/new")).get()));
    EXPECT_EQ(c->directoryPath()->UTF8String(), path("out"));
}

// Without a prompt the plug-in's destination is used; the export runs on
// its thread, the timer follows it to its end and stops; a file at the
// destination is left in place.
TEST_F(ExportControllerTest, AnExportRunsToItsEnd) {
    run("mkdir -p " + shellQuoted(path("out")));
    std::ofstream(path("out/kept.jpg")) << "kept";
    addExporter("Direct", spec("", false, false, false, path("out/kept.jpg")));
    ExportController *c = load();
    c->selectExporter("Direct"_ns);
    c->exportAction(nullptr);
    ASSERT_NE(c->timer(), nullptr);
    ASSERT_TRUE(tickUntilStopped());
    PanelExporter *p = plugin();
    EXPECT_TRUE(p->performed);
    EXPECT_EQ(p->exportedTo, path("out/kept.jpg"));
    ExportProgressState state = p->snapshot();
    EXPECT_EQ(state.position, 2u);
    EXPECT_TRUE(state.ended);
    EXPECT_TRUE(c->window() != nullptr);
    EXPECT_EQ(run("cat " + shellQuoted(path("out/kept.jpg"))), "kept");
    c->finishExport();  // the progress sheet's done action
    state = p->snapshot();
    EXPECT_TRUE(state.ended && !state.cancelled);
    EXPECT_TRUE(state.message->isEqualToString("Done"_ns));
}

// The built-in file export through the panel: into a folder it runs on its
// thread to its end and writes a file per photo (read back by identify);
// into a folder that is not there or onto a file it starts nothing, the
// panel's alert is up and the export ends with the alert's title.
TEST_F(ExportControllerTest, TheFileExportRunsToItsEndOrEndsAtOnceWithTheAlert) {
    ExportController *c = load();
    c->selectExporter("FileExport"_ns);
    auto *files = dynamic_cast<FileExportPlugin *>(c->currentPlugin());
    ASSERT_NE(files, nullptr);
    run("mkdir -p " + shellQuoted(path("out")));
    c->setDirectoryPath(NSSTR(path("out")));
    files->startExport(NSSTR(path("out")));  // as the folder sheet's OK does
    ASSERT_NE(c->timer(), nullptr);
    ASSERT_TRUE(tickUntilStopped());
    files->lockProgress();
    ExportProgressState state = *files->progress();
    files->unlockProgress();
    EXPECT_EQ(state.position, 2u);
    EXPECT_TRUE(state.ended && !state.cancelled);
    EXPECT_EQ(files->failure(), nullptr);
    EXPECT_EQ(identify(path("out/a.jpg")), "40 30 75 JPEG");
    EXPECT_EQ(identify(path("out/b.jpg")), "40 30 75 JPEG");

    std::ofstream(path("file.jpg")) << "a file";
    for (const std::string &destination : {path("missing"), path("file.jpg")}) {
        c->setDirectoryPath(NSSTR(destination));
        session.screen->scriptKey("\r", 36);  // the alert's only button
        files->startExport(NSSTR(destination));
        EXPECT_TRUE(session.screen->scriptFinished()) << destination;  // the alert was up
        EXPECT_EQ(c->timer(), nullptr);
        files->lockProgress();
        state = *files->progress();
        files->unlockProgress();
        EXPECT_EQ(state.position, 0u);
        EXPECT_TRUE(state.ended);
        ASSERT_TRUE(files->failure());
        EXPECT_EQ(std::string(files->failure()->UTF8String()), "The folder “" + destination + "” does not exist.");
    }
    struct stat st;
    EXPECT_NE(stat(path("missing").c_str(), &st), 0);
    EXPECT_EQ(run("cat " + shellQuoted(path("file.jpg"))), "a file");
}

TEST_F(ExportControllerTest, CancelStopsTheTimerAndSaysSo) {
    addExporter("Direct", spec("", false, false, false, path("")));
    ExportController *c = load();
    c->selectExporter("Direct"_ns);
    plugin()->holdOpen = true;
    c->exportAction(nullptr);
    ASSERT_NE(c->timer(), nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!plugin()->performed && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    c->cancelExport();
    EXPECT_EQ(c->timer(), nullptr);
    ExportProgressState state = plugin()->snapshot();
    EXPECT_TRUE(state.cancelled && state.ended);
    EXPECT_TRUE(state.message->isEqualToString("Cancelled"_ns));
    EXPECT_EQ(plugin()->cancels, 1);
}

// The panel reads the plug-in's progress every 0.1 s of the clock, in the
// modal-panel mode only, and stops reading once the export has ended.
TEST_F(ExportControllerTest, ProgressIsReadEveryTenthOfASecondOnTheClock) {
    KRScopedFakeClock clock;
    addExporter("Direct", spec("", false, false, false, path("")));
    ExportController *c = load();
    c->selectExporter("Direct"_ns);
    PanelExporter *p = plugin();
    p->holdOpen = true;
    c->exportAction(nullptr);
    ASSERT_NE(c->timer(), nullptr);
    EXPECT_DOUBLE_EQ(c->timer()->timeInterval(), 0.1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!p->performed && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_TRUE(p->performed);
    const int before = p->locks;
    const NSTimeInterval start = clock.now();
    Ref<NSRunLoop> loop = NSRunLoop::currentRunLoop();
    // Nothing is due before 0.1 s, and the default mode does not run the timer.
    loop->runMode(NSModalPanelRunLoopMode, start + 0.09);
    EXPECT_EQ(p->locks, before);
    loop->runMode(NSDefaultRunLoopMode, start + 0.15);
    EXPECT_EQ(p->locks, before);
    while (clock.now() < start + 0.35 && std::chrono::steady_clock::now() < deadline)
        loop->runMode(NSModalPanelRunLoopMode, start + 0.35);
    EXPECT_EQ(p->locks - before, 3);  // the late one at 0.15 s, then at 0.2 and 0.3 s
    ASSERT_NE(c->timer(), nullptr);
    p->end();
    while (c->timer() && std::chrono::steady_clock::now() < deadline)
        loop->runMode(NSModalPanelRunLoopMode, clock.now() + 0.1);
    EXPECT_EQ(c->timer(), nullptr);
    const int afterEnd = p->locks;
    loop->runMode(NSModalPanelRunLoopMode, clock.now() + 0.5);
    EXPECT_EQ(p->locks, afterEnd);
}

// Plug-ins released while their export runs: the export is cancelled and
// waited for before the plug-in goes; the panel keeps no plug-in.
TEST_F(ExportControllerTest, ReleasingThePluginsMidExportCancelsAndWaitsForIt) {
    addExporter("Direct", spec("", false, false, false, path("")));
    ExportController *c = load();
    c->selectExporter("Direct"_ns);
    PanelExporter *p = plugin();
    p->untilCancelled = true;
    gDestroyedWhileRunning = false;
    c->exportAction(nullptr);
    ASSERT_NE(c->timer(), nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!p->performed && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    mExportMgr.releasePlugins();
    EXPECT_FALSE(gDestroyedWhileRunning);
    EXPECT_FALSE(gExportRunning);
    EXPECT_EQ(mExportMgr.count(), 0u);
    EXPECT_EQ(c->timer(), nullptr);
    EXPECT_EQ(c->currentPlugin(), nullptr);
    EXPECT_EQ(c->exportView()->numberOfTabViewItems(), 0);  // the old plug-ins' views went with them
    // No plug-in any more: the alert, not the panel over the old tabs.
    session.screen->scriptKey("\r", 36);  // the alert's only button
    c->show();
    EXPECT_TRUE(session.screen->scriptFinished());
}

// Recorded sizes beyond the free space: the alert, and no export thread.
TEST_F(ExportControllerTest, TooLittleDiskSpaceStartsNothing) {
    for (KRPhotoInfo *p : mHost.photos) {
        mStore->beginWriteTransaction();
        dynamic_cast<KRFileImage *>(p->image(kKRImageCurrent))->setFileSize(uint64_t(1) << 60);
        mStore->endTransaction();
    }
    addExporter("Direct", spec("", false, false, false, mRoot));
    ExportController *c = load();
    c->selectExporter("Direct"_ns);
    c->setDirectoryPath(NSSTR(mRoot));
    EXPECT_FALSE(c->filesWillFitOnDisk());
    session.screen->scriptKey("\r", 36);  // the alert's only button
    c->exportAction(nullptr);
    EXPECT_TRUE(session.screen->scriptFinished());
    EXPECT_EQ(c->timer(), nullptr);
    EXPECT_FALSE(plugin()->performed);
}

// The panel runs modally on the remembered plug-in (the first tab when it
// is gone); Export asks for a file of a plug-in with a file type and for a
// folder of one without; Cancel ends the panel.
TEST_F(ExportControllerTest, ShowAsksForTheDestinationByPluginKind) {
    addExporter("Folder", spec(""));
    addExporter("Typed", spec("mov"));
    for (const char *remembered : {"Typed", "Gone"}) {
        NSUserDefaults::standardUserDefaults()->setObject(NSString::stringWithUTF8String(remembered), "Exporter"_ns);
        mExportMgr.setExportController(nullptr);
        mController = Ref<ExportController>(mExportMgr.exportController());
        ExportController *c = mController.get();
        const std::string first = std::string(remembered) == "Typed" ? "Typed" : "Folder";
        auto exportButton = [c]() -> NSView * { return c->exportButton(); };
        auto sheetIsOpenPanel = [c] { return kr_cast<NSOpenPanel>(Ref<NSWindow>(c->window()->attachedSheet())) != nullptr; };
        auto sheetCancel = [c]() -> NSView * {
            auto sheet = kr_cast<NSSavePanel>(Ref<NSWindow>(c->window()->attachedSheet()));
            return sheet ? sheet->cancelButton() : nullptr;
        };
        session.screen->script([c, first] {
            EXPECT_EQ(std::string(c->currentPlugin()->name()->UTF8String()), first);
            return true;
        });
        session.screen->scriptClick(exportButton, "Export");
        session.screen->script([c] { return c->window()->attachedSheet() != nullptr; }, "a sheet");
        session.screen->script([sheetIsOpenPanel, first] {
            EXPECT_EQ(sheetIsOpenPanel(), first == "Folder");
            return true;
        });
        session.screen->scriptClick(sheetCancel, "the sheet's Cancel");
        session.screen->script([c] { return c->window()->attachedSheet() == nullptr; }, "no sheet");
        session.screen->script([c] { return c->selectExporter("Folder"_ns), true; });
        session.screen->scriptClick(exportButton, "Export");
        session.screen->script([c] { return c->window()->attachedSheet() != nullptr; }, "a sheet");
        session.screen->script([sheetIsOpenPanel] {
            EXPECT_TRUE(sheetIsOpenPanel());
            return true;
        });
        session.screen->scriptClick(sheetCancel, "the sheet's Cancel");
        session.screen->scriptClick([c]() -> NSView * { return c->cancelButton(); }, "the panel's Cancel");
        mController->show();
        EXPECT_TRUE(session.screen->scriptFinished()) << session.screen->scriptFailure();
        EXPECT_EQ(session.screen->scriptFailure(), "");
    }
}

}  // namespace

// The file export's tab shows its kind pop-up (JPEG first) and its naming
// switch; the kind chosen there is the kind of the files written.
TEST_F(ExportControllerTest, TheFileExportsTabChoosesTheKindOfTheFilesWritten) {
    ExportController *c = load();
    c->selectExporter("FileExport"_ns);
    auto *files = dynamic_cast<FileExportPlugin *>(c->currentPlugin());
    ASSERT_NE(files, nullptr);
    // What the tab shows: the settings box's pop-up and switch.
    NSPopUpButton *kind = nullptr;
    NSButton *titles = nullptr;
    std::function<void(NSView *)> find = [&](NSView *v) {
        if (auto *p = kr_cast<NSPopUpButton>(v)) kind = p;
        else if (auto *b = kr_cast<NSButton>(v)) titles = b;
        for (const Ref<NSView> &sub : v->subviewList()) find(sub.get());
    };
    find(files->settingsView());
    ASSERT_NE(kind, nullptr);
    ASSERT_NE(titles, nullptr);
    EXPECT_NE(kind->window(), nullptr) << "in the panel's tab";
    ASSERT_EQ(kind->numberOfItems(), 3);
    EXPECT_EQ(std::string(kind->itemAtIndex(0)->title()->UTF8String()), "JPEG");
    EXPECT_EQ(std::string(kind->selectedItem()->title()->UTF8String()), "JPEG");
    EXPECT_EQ(std::string(titles->title()->UTF8String()), "Use the title as the file name");
    kind->selectItemAtIndex(1);
    run("mkdir -p " + shellQuoted(path("png")));
    c->setDirectoryPath(NSSTR(path("png")));
    files->startExport(NSSTR(path("png")));
    ASSERT_TRUE(tickUntilStopped());
    EXPECT_EQ(files->failure(), nullptr);
    for (const char *name : {"png/a.png", "png/b.png"}) {
        const std::string seen = identify(path(name));
        EXPECT_EQ(seen.substr(0, 6), "40 30 ") << name << ": " << seen;
        EXPECT_EQ(seen.size() >= 3 ? seen.substr(seen.size() - 3) : seen, "PNG") << name << ": " << seen;
    }
}

// The count of photos is a label on the panel's ground, not a white field.
TEST_F(ExportControllerTest, TheCountOfPhotosLiesOnThePanelsGround) {
    ExportController *c = load();
    c->selectExporter("FileExport"_ns);
    NSWindow *window = c->window();
    window->orderFront(nullptr);
    window->display();
    KRVirtualScreen::drain();
    NSTextField *count = c->imageCountField();
    ASSERT_TRUE(count && count->stringValue()->length() > 0);
    CGImageRef screen = KRVirtualScreen::current()->copyScreenImage();
    ASSERT_NE(screen, nullptr);
    const std::vector<uint8_t> pixels = KRImageARGBPixels(screen);
    const int width = int(CGImageGetWidth(screen)), height = int(CGImageGetHeight(screen));
    CGImageRelease(screen);
    auto at = [&](NSPoint p) {  // y up, as the kit counts
        const size_t i = (size_t(height - 1 - int(p.y)) * size_t(width) + size_t(p.x)) * 4;
        return std::array<int, 3>{pixels[i], pixels[i + 1], pixels[i + 2]};
    };
    const NSRect field = count->convertRectToView(count->bounds(), nullptr);
    // The field's right end (past its text) against the ground just above the field.
    const auto inside = at(window->convertBaseToScreen(NSMakePoint(NSMaxX(field) - 3, NSMidY(field))));
    const auto ground = at(window->convertBaseToScreen(NSMakePoint(NSMaxX(field) - 3, NSMaxY(field) + 3)));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(inside[k], ground[k], 6) << "channel " << k;
    window->orderOut(nullptr);
}
