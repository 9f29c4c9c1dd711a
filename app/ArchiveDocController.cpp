#include "app/ArchiveDocController.h"

#include "Edit/Adjust/AdjustPanelLayout.h"
#include "Book/Editor/KRBookController.h"
#include "Edit/Views/EditMgr.h"
#include "People/mode/KRPeopleViewController.h"

#include "Archive/window/ArchiveWindowLayout.h"
#include "app/AppController.h"
#include "app/ExtendedApplication.h"
#include "Import/Views/ImportDisplay.h"
#include "Import/Views/KRSelectiveImportController.h"
#include "Browser/events/KREventViewController.h"
#include "Browser/views/PhotoDisplay.h"
#include "app/ProgramSharing.h"
#include "Sharing/Client/DPAPAlbums.h"

#include "DB/DBPanels.h"
#include "Upgrade/ArchiveDocument.h"
#include "Upgrade/LibraryFinder.h"
#include "Utils/FilePath.h"
#include "Utils/StringUtil.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSScreen.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <sys/stat.h>

#include <cmath>

KR_DEFINE_CLASS(ArchiveDocController, NSObject)
KR_DEFINE_CLASS(ArchiveWinController, NSWindowController)

namespace {

constexpr NSInteger kFileReadNoSuchFileError = 260;

bool isFileNotFolder(const Ref<NSString> &path)
{
    struct stat st;
    return path && ::stat(path->fileSystemRepresentation().c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

void postOnMainThread(const Ref<NSString> &name, const Ref<NSDictionary> &userInfo)
{
    auto post = [name, userInfo] { NSNotificationCenter::defaultCenter()->postNotificationName(name, nullptr, userInfo); };
    if (NSThread::isMainThread())
        post();
    else
        KRPerformOnMainThread(post, true);
}

// Without a library window, a document opened on a root reads it and starts.
Ref<DBDocument> openLibraryDocument(const Ref<NSString> &root)
{
    auto document = makeRef<ArchiveDocument>();
    if (!document->setRoot(root, true))
        return nullptr;
    document->start();
    return document;
}

}  // namespace

ArchiveDocController::ArchiveDocController()
{
    auto center = NSNotificationCenter::defaultCenter();
    mObservers.push_back(center->addObserverForName(kCDInsertedNotification, nullptr,
                                                    [this](NSNotification *note) { _cdMounted(note); }));
    for (const NSStringConstant &name : {kCDAboutToEjectNotification, kCDEjectedNotification})
        mObservers.push_back(
            center->addObserverForName(name, nullptr, [this](NSNotification *note) { _cdEjected(note); }));
    auto defaults = NSUserDefaults::standardUserDefaults();
    _ignoreMissingOnce = defaults->boolForKey("IgnoreMissingOnce"_ns);
    defaults->setBool(false, "IgnoreMissingOnce"_ns);  // one launch uses the request up
    defaults->synchronize();
}

ArchiveDocController::~ArchiveDocController()
{
    for (const id &observer : mObservers)
        NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
}

// ---- Documents

id ArchiveDocController::openUntitledDocumentOfType(const Ref<NSString> &, bool) { return nullptr; }

void ArchiveDocController::newDocument(const id &) { openUntitledDocumentOfType(kLibraryType, true); }

bool ArchiveDocController::documentIsBusy() const { return mArchiveDocument && mArchiveDocument->documentIsBusy(); }

void ArchiveDocController::closeOpenDocumentUnlessAt(const Ref<NSString> &path)
{
    if (!mArchiveDocument || !path)
        return;
    Ref<NSString> root = mArchiveDocument->rootNoPackaging();
    if (root && root->isEqualToString(path))
        return;
    mArchiveDocument->close();
    mArchiveDocument = nullptr;
}

DBDocument *ArchiveDocController::openDocumentWithContentsOfFile(const Ref<NSString> &path, bool)
{
    if (!path)
        return nullptr;
    closeOpenDocumentUnlessAt(path);
    if (mArchiveDocument)
        return mArchiveDocument.get();  // already open on that root
    ArchiveDocument::setDefaultRootPath(path);
    mArchiveDocument = mOpener ? mOpener(path) : openLibraryDocument(path);
    if (auto *library = kr_cast<ArchiveDocument>(mArchiveDocument.get()))
        library->addRootToHistory(path);
    return mArchiveDocument.get();
}

void ArchiveDocController::openDocument(const id &sender)
{
    Ref<NSString> path = _doOpenLibraryPanel();
    if (!path)
        return;
    closeOpenDocumentUnlessAt(path);
    if (mArchiveDocument)
        return;
    ArchiveDocument::setDefaultRootPath(path);
    newDocument(sender);
}

void ArchiveDocController::mountDocument(const id &)
{
    if (Ref<NSString> path = _doOpenLibraryPanel())
        mountDocumentAtPath(path);
}

void ArchiveDocController::mountDocumentAtPath(const Ref<NSString> &path)
{
    if (!path)
        return;
    auto document = makeRef<DBDocument>();
    document->setIsMounted(true);
    document->setRoot(path, false);
    auto info = NSMutableDictionary::dictionary();
    info->setObject(document, "DBDocument"_ns);
    info->setObject(NSNumber::numberWithLongLong(int64_t(kMountedLibraryGroup)), "DBDocumentAlbumGroup"_ns);
    postOnMainThread("DBDocumentMounted"_ns, info);
    if (ImageDB *store = document->db())
        store->clearLoadingFlag();
}

// ---- Panels

Ref<NSString> ArchiveDocController::_doNewLibraryPanel() { return DBLibraryLocationPanel("NewDocumentLocation"); }

Ref<NSOpenPanel> ArchiveDocController::openLibraryPanel()
{
    Ref<NSString> start = ArchiveDocument::defaultRootPath();
    if (!start)
        start = LibraryFinder::usualLibraryFolder();
    start = FilePath::stringByResolvingAliasesInPath(start->stringByStandardizingPath());
    Ref<NSOpenPanel> panel = LibraryFinder::libraryOpenPanel(this);
    panel->setDirectory(start->stringByDeletingLastPathComponent());
    panel->setNameFieldStringValue(start->lastPathComponent());
    return panel;
}

Ref<NSString> ArchiveDocController::_doOpenLibraryPanel()
{
    Ref<NSOpenPanel> panel = openLibraryPanel();
    auto types = NSArray::arrayWithObjects("Krlb"_ns, "fold"_ns);
    const NSInteger answer = panel->runModalForDirectory(panel->directory(), panel->nameFieldStringValue(), types);
    return answer == NSOKButton ? panel->filename() : nullptr;
}

bool ArchiveDocController::panelIsValidFilename(NSSavePanel *, NSString *filename)
{
    if (!filename)
        return false;
    Ref<NSString> path(filename);
    for (const char *key : {"IDBArchive6FileName", "IDBArchive5FileName", "IDBOldArchiveFileName"})
        if (isFileNotFolder(path->stringByAppendingPathComponent(
                StringUtil::stringFromTable("ImageDB"_ns, NSString::stringWithUTF8String(key)))))
            return true;
    return false;
}

// ---- Discs

DBDocument *ArchiveDocController::mountedDocumentForDisc(const Ref<NSString> &diskID) const
{
    return kr_cast<DBDocument>(mMountedDocuments->objectForKey(diskID).get());
}

void ArchiveDocController::_cdMounted(NSNotification *note)
{
    Ref<NSDictionary> info = note ? note->userInfo() : nullptr;
    Ref<NSString> diskID = info ? kr_cast<NSObject>(info->objectForKey("diskID"_ns))->description() : nullptr;
    Ref<NSString> mountPoint = info ? kr_cast<NSString>(info->objectForKey("mountPoint"_ns)) : nullptr;
    if (!diskID || !mountPoint || mDiskIDs->objectForKey(diskID))
        return;
    mDiskIDs->setObject(mountPoint, diskID);
    Ref<NSString> description =
        mountPoint->stringByAppendingPathComponent(StringUtil::stringFromTable("DiskImage"_ns, "XMLFilename"_ns));
    Ref<NSDictionary> disc = isFileNotFolder(description) ? NSDictionary::dictionaryWithContentsOfFile(description)
                                                          : nullptr;
    Ref<NSString> archivePath = disc ? kr_cast<NSString>(disc->objectForKey("ArchivePath"_ns)) : nullptr;
    if (!archivePath || archivePath->length() == 0)
        return;  // no library on this disc
    mLoadingString = StringUtil::localizedString("LoadingLibrary"_ns);
    auto document = makeRef<DBDocument>();
    auto user = NSMutableDictionary::dictionary();
    user->setObject(document, "DBDocument"_ns);
    if (id name = disc->objectForKey("ArchiveName"_ns))
        user->setObject(name, "DBDocumentName"_ns);
    user->setObject("sl-icon-small_cd"_ns, "DBDocumentIcon"_ns);
    user->setObject("sl-icon_cd"_ns, "DBDocumentLargeIcon"_ns);
    user->setObject(NSNumber::numberWithLongLong(int64_t(kMountedDiscGroup)), "DBDocumentAlbumGroup"_ns);
    user->setObject(NSNumber::numberWithInt(1), "DBDocumentEjectAction"_ns);
    user->setObject(mountPoint, "DBDocumentMountPoint"_ns);
    mMountedDocuments->setObject(document, diskID);
    if (!archivePath->isAbsolutePath())
        archivePath = mountPoint->stringByAppendingPathComponent(archivePath);
    document->setIsMounted(true);
    document->setRoot(archivePath, true);
    document->start();
    postOnMainThread("DBDocumentMounted"_ns, user);
    mLoadingString = nullptr;
    if (ImageDB *store = document->db())
        store->clearLoadingFlag();
}

void ArchiveDocController::_cdEjected(NSNotification *note)
{
    Ref<NSDictionary> info = note ? note->userInfo() : nullptr;
    Ref<NSString> diskID = info ? kr_cast<NSObject>(info->objectForKey("diskID"_ns))->description() : nullptr;
    Ref<NSString> mountPoint = diskID ? kr_cast<NSString>(mDiskIDs->objectForKey(diskID)) : nullptr;
    if (!mountPoint)
        return;  // not known, or told already
    auto user = NSMutableDictionary::dictionary();
    user->setObject(mountPoint, "DBDocumentMountPoint"_ns);
    if (id document = mMountedDocuments->objectForKey(diskID))
        user->setObject(document, "DBDocument"_ns);
    mDiskIDs->removeObjectForKey(diskID);
    mMountedDocuments->removeObjectForKey(diskID);
    NSNotificationCenter::defaultCenter()->postNotificationName("DBDocumentEjected"_ns, nullptr, user);
}

// ---- Errors and menus

bool ArchiveDocController::presentError(NSError *error)
{
    if (!error)
        return false;
    if (error->domain() && error->domain()->isEqualToString(NSCocoaErrorDomain) &&
        error->code() == kFileReadNoSuchFileError)
        return true;
    NSRunAlertPanel(error->localizedDescription(), ""_ns, StringUtil::localizedString("OK"_ns), nullptr, nullptr);
    return false;
}

void ArchiveDocController::_prepareForOpeningOfOpenRecentMenu(NSMenu *menu)
{
    if (!menu || !documentIsBusy())
        return;
    for (NSInteger i = 0; i < menu->numberOfItems(); ++i)
        if (NSMenuItem *item = menu->itemAtIndex(i); item && item->action() == SEL("_openRecentDocument:"))
            item->setEnabled(false);
}

bool ArchiveDocController::validateMenuItem(NSMenuItem *item)
{
    if (!item)
        return false;
    const SEL action = item->action();
    if (action == SEL("newDocument:") || action == SEL("openDocument:") || action == SEL("_openRecentDocument:"))
        return !documentIsBusy();
    return item->isEnabled();
}

// ---- The library window's controller

void ArchiveWinController::loadWindow()
{
    if (!mOwner)
        return;
    ArchiveWindowLayout layout = ArchiveWindowLayout::build(mOwner);
    mOwner->setController(layout.controller.get());
    setWindow(layout.window.get());
    mOwner->awakeFromNib();
    mOwner->windowControllerDidLoadNib(this);
}

NSRect ArchiveWinController::_centeredRect(NSRect inner, NSRect outer)
{
    return NSMakeRect(std::ceil((outer.size.width - inner.size.width) / 2),
                      std::ceil((outer.size.height - inner.size.height) / 2), inner.size.width, inner.size.height);
}

void ArchiveWinController::showCenteredWindow(const id &sender)
{
    NSWindow *w = window();
    Ref<NSArray> screens = NSScreen::screens();
    if (!w || !screens || screens->count() == 0)
        return;
    auto *screen = kr_cast<NSScreen>(screens->objectAtIndex(0).get());
    w->setFrame(_centeredRect(w->frame(), screen->frame()), true);
    showWindow(sender);
    w->orderFrontRegardless();
}

Ref<NSString> ArchiveWinController::windowTitleForDocumentDisplayName(const Ref<NSString> &)
{
    return StringUtil::localizedString("AppName"_ns);
}

// ---- The library window's program side

ArchiveControllerHost *ProgramArchiveApplication::archiveController() { return ArchiveController::front(); }

bool ProgramArchiveApplication::isQuitting()
{
    auto *application = kr_cast<ExtendedApplication>(static_cast<NSObject *>(NSApp));
    return application && application->isQuitting();
}

// The program quits when the terminate queue answers now or later; a later
// that put a question on the library window waits for its answer. A program
// without the application's delegate (krtool browse) is asked to quit, and
// its own delegate decides.
void ProgramArchiveApplication::libraryWindowWantsToClose()
{
    AppController *app = AppController::controller();
    if (!app) {
        if (NSApp)
            NSApp->terminate(nullptr);
        return;
    }
    const int answer = app->terminateQueue().applicationCanTerminate();
    if (app->isGrindleBrowsing() || answer == AppTerminateQueue::kCancel || !NSApp)
        return;
    ArchiveController *front = ArchiveController::front();
    NSWindow *window = front ? front->documentWindow() : nullptr;
    if (answer == AppTerminateQueue::kLater && window && window->attachedSheet())
        app->terminateAfterTheAnswer();
    else
        NSApp->terminate(nullptr);
}

bool ProgramArchiveWindowHost::finishedLaunching()
{
    AppController *app = AppController::controller();
    return app && app->finishedLaunching();
}

bool ProgramArchiveWindowHost::delayWindowVisibility()
{
    AppController *app = AppController::controller();
    return app && app->delayWindowVisibility();
}

Ref<NSWindowController> ProgramArchiveWindowHost::makeWindowController(ArchiveDocument *document)
{
    return makeRef<ArchiveWinController>(document);
}

Ref<KRViewController> ProgramArchiveModes::newModeController(ArchiveModeKind kind)
{
    if (kind == ArchiveModeKind::photoDisplay)
        return makeRef<PhotoDisplay>();
    if (kind == ArchiveModeKind::people)
        return makeRef<KRPeopleViewController>();
    if (kind == ArchiveModeKind::edit)
        return KRMakeEditMgrWithAdjustPanel();
    if (kind == ArchiveModeKind::events)
        return makeRef<KREventViewController>();
    if (kind == ArchiveModeKind::book)
        return makeRef<KRBookController>();
    if (kind == ArchiveModeKind::importDisplay)
        return makeRef<ImportDisplay>();
    if (kind == ArchiveModeKind::selectiveImport)
        return makeRef<KRSelectiveImportController>();
    return nullptr;
}

bool ProgramArchiveModes::shouldSelectAlbum(Album *album)
{
    auto *shared = kr_cast<DPAPAlbum>(album);
    return !shared || KRDPAPClientController()->shouldSelectDPAPAlbum(shared);
}
