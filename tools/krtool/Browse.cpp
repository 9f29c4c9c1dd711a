// krtool browse LIBRARY [--display]: the library opens as the application
// opens it, in its library window: an ArchiveDocument through the program's
// own installation, the window made by the program's window host once the
// launch counts as ended. The library must be a current one (an older one
// is refused: opening it would upgrade it) that no other process holds, and
// its databases must read; otherwise nothing is written and the run ends
// with one line on stderr.
//
// On the virtual screen the tool prints the source list's rows (one a line,
// indented by their level) and the main area's mode and photo count, then
// closes the library. With --display the window runs on the real display
// until it is closed or Quit is chosen. Either way the library is then
// saved and closed as on quit: the face store's worker stops after the
// photo in hand, the databases, the album export file and the metadata
// backup are written.
//
// Exit status: 0 when the window was shown and the library closed, 1 when
// the library or the display is refused, 2 for wrong arguments.
#include "tools/krtool/ToolLibrary.h"

#include "Album/Album.h"
#include "Archive/sourcelist/AVSections.h"
#include "Archive/sourcelist/AlbumView.h"
#include "Archive/window/ArchiveController.h"
#include "Backup/LibraryCommit.h"
#include "Book/Editor/KRBookController.h"
#include "Browser/events/KREventViewController.h"
#include "Browser/grid/PhotoViewer.h"
#include "Browser/views/PhotoDisplay.h"
#include "DB/ImageDB.h"
#include "Edit/Views/EditMgr.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "FaceDetection/NewFaceDetector.h"
#include "Import/Views/ImportDisplay.h"
#include "Import/Views/KRSelectiveImportController.h"
#include "People/mode/KRPeopleViewController.h"
#include "Upgrade/ArchiveDocument.h"
#include "Upgrade/LibraryFinder.h"
#include "Utils/ThreadManager.h"
#include "app/ArchiveDocController.h"
#include "app/MainMenu.h"
#include "Utils/PreferenceController.h"
#include "model/KRPhotoList.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSOutlineView.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <sqlite3.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The generation of the libraries this program keeps (older ones are upgraded).
constexpr int kCurrentGeneration = 4;

std::string absolutePath(const std::string &path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

bool isFile(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Whether the database reads, opened read-only (nothing is written, not even
// a journal). A hot journal left by a kill is the store's to roll back, so
// it does not count against the database.
bool databaseReads(const std::string &path)
{
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(db, 1);
        rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
    return rc == SQLITE_OK || rc == SQLITE_READONLY_ROLLBACK;
}

// Why the library at root cannot be browsed; empty when it can.
std::string refusal(const std::string &root)
{
    const int generation = LibraryFinder::libraryVersionAtRoot(NSString::stringWithUTF8String(root.c_str()), true);
    if (generation == 0)
        return root + " is not a library";
    if (generation != kCurrentGeneration)
        return root + " is a library of an older generation (" + std::to_string(generation) +
               "); upgrade it first";
    for (const char *name : {LibraryCommit::kMainDatabaseName, LibraryCommit::kAuxDatabaseName}) {
        const std::string path = root + "/" + name;
        if (!isFile(path) || !databaseReads(path))
            return "the library database " + path + " cannot be read";
    }
    return {};
}

// The program's window host as it answers once the application has launched.
class LaunchedWindowHost : public ProgramArchiveWindowHost {
public:
    bool finishedLaunching() override { return true; }
};

// A quit asked in the window (its close button, the Quit command) ends the
// run instead of the process: the library is closed first. The application
// menu's "Preferences…" opens the preferences window, whose controller is
// made on first use and kept, as the application's delegate does.
class BrowseDelegate : public NSObject, public NSApplicationDelegate {
    KR_DECLARE_CLASS(BrowseDelegate, NSObject)
public:
    NSApplicationTerminateReply applicationShouldTerminate(NSApplication *) override
    {
        quitAsked = true;
        return NSTerminateCancel;
    }
    void showPreferencePanel(const id &)
    {
        if (!mPreferences)
            mPreferences = makeRef<PreferenceController>();
        mPreferences->runWindow();
    }
    bool quitAsked = false;

private:
    Ref<PreferenceController> mPreferences;
};

}  // namespace

KR_DEFINE_CLASS(BrowseDelegate, NSObject)
KR_METHODS(BrowseDelegate) { cls.addMethod("showPreferencePanel:", &BrowseDelegate::showPreferencePanel); }

namespace {

void runUntilClosedOrQuit(NSWindow *window, const BrowseDelegate &delegate)
{
    NSApplication *app = NSApplication::sharedApplication();
    while (!delegate.quitAsked && window->isVisible())
        if (Ref<NSEvent> event = app->nextEventMatchingMask(NSAnyEventMask, KRClock::current().now() + 0.05,
                                                            NSDefaultRunLoopMode, true))
            app->sendEvent(event.get());
}

std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : std::string("?????"); }

void printRows(NSOutlineView *list)
{
    for (NSInteger row = 0; row < list->numberOfRows(); ++row) {
        const id item = list->itemAtRow(row);
        std::string name = "?????";
        if (auto *album = kr_cast<Album>(item.get()))
            name = text(album->name());
        else if (auto *section = kr_cast<AVSection>(item.get()))
            name = text(section->name());
        std::printf("row: %s%s\n", std::string(2 * size_t(list->levelForRow(row)), ' ').c_str(), name.c_str());
    }
}

// What the main area shows, by its controller's kind.
const char *modeName(KRViewController *display)
{
    if (!display)
        return "none";
    if (kr_cast<PhotoDisplay>(display))
        return "photo browser";
    if (kr_cast<KREventViewController>(display))
        return "events";
    if (kr_cast<KRPeopleViewController>(display))
        return "people";
    if (kr_cast<EditMgr>(display))
        return "edit";
    if (kr_cast<KRBookController>(display))
        return "print project";
    if (kr_cast<KRSelectiveImportController>(display))
        return "device import";
    if (kr_cast<ImportDisplay>(display))
        return "import";
    return "other";
}

// The photos the main area shows: the photo browser's grid cells, or for
// another mode the visible photos of the album shown.
int shownPhotoCount(ArchiveController &controller)
{
    auto *browser = kr_cast<PhotoDisplay>(controller.currentDisplay());
    if (PhotoViewer *grid = browser ? browser->photoViewer() : nullptr) {
        int count = 0;
        for (uint32_t i = 0; i < grid->cellCount(); ++i)
            if (grid->cellAtIndex(i)->kind & kViewStructPhoto)
                ++count;
        return count;
    }
    Album *album = controller.realCurrentAlbum();
    std::unique_ptr<KRPhotoList> photos(album ? album->visiblePhotos() : nullptr);
    return KRPhotoListCount(photos.get());
}

void printWindow(ArchiveController &controller)
{
    KRVirtualScreen::drain();
    printRows(controller.albumView());
    std::printf("main area: %s, %d photos\n", modeName(controller.currentDisplay()), shownPhotoCount(controller));
    std::fflush(stdout);
}

// The face store's worker stops after the photo in hand, as at a quit, and
// the background tasks end.
void stopBackgroundWork(ImageDB &db)
{
    auto *store = dynamic_cast<ImageDBFaceDetector *>(db.faceDetector());
    if (NewFaceDetector *faces = store ? store->detector() : nullptr) {
        const double end = KRClock::current().now() + kKrtoolDeadlineSeconds;
        while (!faces->waitForDetectOnUpgradeWorker(0.2) && KRClock::current().now() < end)
            (void)faces->canTerminateDetectOnUpgrade();
    }
    (void)ThreadManager::sharedManager()->waitForTasksBeforeDate(NSDate::date()->timeIntervalSinceReferenceDate() +
                                                                 kKrtoolDeadlineSeconds);
}

// The library written as on quit, then closed with its window: as the
// program asked to quit, the window first commits what it has pending.
void saveAndClose(ArchiveDocument &document)
{
    if (ArchiveController *window = document.controller())
        window->commitImageEdits();
    if (ImageDB *db = document.db()) {
        stopBackgroundWork(*db);
        db->beginWriteTransaction();
        db->queueArchivingAsynch(false, false);
        db->saveBeforeTerminate();
        db->endTransaction();
    }
    document.close();
}

int browse(const std::string &root, bool real)
{
    // The window opens the default library: this run's, for this run only.
    NSUserDefaults::setArguments(std::vector<std::string>{"krtool", "-RootDirectory7", root});
    auto delegate = makeRef<BrowseDelegate>();
    NSApplication::sharedApplication()->setDelegate(delegate.get());
    KRInstallMainMenu();
    LaunchedWindowHost host;
    ArchiveDocumentSetWindowHost(&host);
    auto document = makeRef<ArchiveDocument>();
    document->makeWindowControllers();
    NSWindow *window = document->window();  // loaded on first use, with its controller
    ArchiveController *controller = document->controller();
    int status = 0;
    if (!window || !document->db() || !controller) {
        std::fprintf(stderr, "krtool: the library window of %s cannot be opened\n", root.c_str());
        status = 1;
    } else if (real) {
        std::printf("browse: %s is open; close the window or quit to end\n", root.c_str());
        std::fflush(stdout);
        runUntilClosedOrQuit(window, *delegate);
    } else {
        printWindow(*controller);
    }
    saveAndClose(*document);
    NSApplication::sharedApplication()->setDelegate(nullptr);
    std::printf("browse: %s closed\n", root.c_str());
    return status;
}

}  // namespace

int krtoolBrowse(const std::vector<std::string> &arguments)
{
    const bool real = arguments.size() == 2 && arguments[1] == "--display";
    if (arguments.size() != 1 && !real) {
        std::fprintf(stderr, "usage: krtool browse LIBRARY [--display]\n");
        return 2;
    }
    if (!krtoolStartProgram(real))
        return 1;
    const std::string root = absolutePath(arguments[0]);
    if (const std::string why = refusal(root); !why.empty()) {
        std::fprintf(stderr, "krtool: %s\n", why.c_str());
        return 1;
    }
    LibraryCommit lock(root);
    if (const auto locked = lock.lockLibrary(); locked != LibraryCommit::LockResult::kLocked) {
        std::fprintf(stderr, "krtool: %s\n",
                     (locked == LibraryCommit::LockResult::kBusy ? root + " is held by another process"
                                                                 : "the library " + root + " cannot be locked")
                         .c_str());
        return 1;
    }
    krtoolUseLibraryFolder(NSString::stringWithUTF8String(root.c_str()));
    return browse(root, real);
}
