#include "app/AppController.h"
#include "Sharing/Library/SharingPower.h"
#include "Sharing/Server/ShServer.h"
#include "app/ProgramSharing.h"

#include "Upgrade/LibraryFinder.h"
#include "Utils/FilePath.h"
#include "Utils/KRFaultSteps.h"
#include "Utils/StringUtil.h"
#include "Utils/VistroAdditions.h"
#include "Album/AlbumMgr.h"
#include "DB/ImageDB.h"
#include "Upgrade/ArchiveDocument.h"
#include "app/Kestro8UpgradeController.h"
#include "Archive/window/ArchiveController.h"
#include "app/PendingRestore.h"
#include "app/ProgramHosts.h"
#include "platform/AppKit/NSZentaEventManager.h"
#include "platform/AppKit/KRWindowServer.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSWorkspace.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <string>

extern char **environ;

KR_DEFINE_CLASS(AppController, NSObject)
KR_METHODS(AppController) {
    cls.addMethod("_canSharingTerminate", &AppController::_canSharingTerminate);
    cls.addMethod("showPreferencePanel:", &AppController::showPreferencePanel);
    cls.addMethod("_thumbCacheStats:", &AppController::_thumbCacheStats);
    cls.addMethod("_dumpViewHierarchy:", &AppController::_dumpViewHierarchy);
    AppController::registerActionMethods(cls);
}

Ref<NSString> gUpgradeLibraryRoot;

namespace {
AppController *gController = nullptr;
// The controller whose registration for sleep and wake is in force.
AppController *gPowerRegistrant = nullptr;
AppController::LibraryConverter &converter()
{
    static AppController::LibraryConverter c;
    return c;
}
AppController::AfterUpgrade &afterUpgrade()
{
    static AppController::AfterUpgrade step;
    return step;
}

constexpr uint64_t kFreeSpaceReserve = 51200000;

Ref<NSString> text(const char *key) { return StringUtil::localizedString(NSSTR(key)); }

// "RootDirectory" of the photo application, tilde-expanded unless empty. A
// relative path (one typed on the command line) names a folder below the
// folder the tool was started in; it is made absolute, as the library's
// moves and the stored preferences need a path that holds from anywhere.
Ref<NSString> storedRootDirectory()
{
    Ref<NSString> root = NSUserDefaults::standardUserDefaults()->stringForKey("RootDirectory"_ns);
    if (!root || root->length() == 0)
        return root;
    root = root->stringByExpandingTildeInPath();
    if (!root->isAbsolutePath())
        root = NSFileManager::defaultManager()->currentDirectoryPath()->stringByAppendingPathComponent(root);
    return root->stringByStandardizingPath();
}

bool isFolder(const Ref<NSString> &path)
{
    struct stat st;
    return path && path->length() > 0 && ::stat(path->fileSystemRepresentation().c_str(), &st) == 0 &&
           S_ISDIR(st.st_mode);
}

bool isReadableFolder(const Ref<NSString> &path)
{
    return isFolder(path) && ::access(path->fileSystemRepresentation().c_str(), R_OK | X_OK) == 0;
}
}  // namespace

void KRWriteRootDirectory(const Ref<NSString> &root)
{
    KRFaultStep("write RootDirectory");
    // Where other programs find the library and its export file.
    AlbumMgr::writeLibraryLocationToGlobalPrefs(root);
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(root, "RootDirectory"_ns);
    defaults->synchronize();
}

AppController::AppController()
    : mTerminateQueue([](bool ok) {
          // A reply comes from the thread its member leaves on, from inside
          // the queue: the application hears it on the main thread once the
          // queue has let go.
          KRPerformOnMainThread(
              [ok] {
                  if (gController)
                      gController->mQuitAwaitsAnswer = false;
                  if (NSApp)
                      NSApp->replyToApplicationShouldTerminate(ok);
              },
              false);
      },
                      [this] {
                          // Asked to quit, the library window commits what edit mode has pending.
                          if (auto *window = dynamic_cast<ArchiveController *>(mainWindowController()))
                              window->commitImageEdits();
                      })
{
    gController = this;
    mPK = makeRef<PreferenceKeys>();
    mPK->assureDefaults();
    _registerForSleepNotifications();
}

AppController::~AppController()
{
    if (mHandlesGetURL)
        NSZentaEventManager::sharedZentaEventManager().removeEventHandler(kKRInternetEventClass, kKRGetURLEventID);
    if (gController == this)
        gController = nullptr;
    if (gPowerRegistrant == this) {
        gPowerRegistrant = nullptr;
        if (SystemPowerNotifier *notifier = SharingPowerNotifier())
            notifier->deregisterForSystemPower();
    }
    if (mLockFolder >= 0)
        ::close(mLockFolder);
}

AppController *AppController::controller() { return gController; }

void AppController::setConverter(LibraryConverter c) { converter() = std::move(c); }
void AppController::setAfterUpgrade(AfterUpgrade step) { afterUpgrade() = std::move(step); }

int32_t AppController::systemVersion()
{
    Ref<NSString> injected = NSUserDefaults::standardUserDefaults()->stringForKey("KRSystemVersion"_ns);
    if (injected && injected->length() > 0)
        return int32_t(std::strtol(injected->UTF8String().c_str(), nullptr, 0));
    return PreferenceKeys::systemVersion();
}

// ---- Launch

void AppController::applicationWillFinishLaunching(NSNotification *)
{
    // A restore handed over by the copy that ran before is carried out
    // before anything opens the library; then this copy claims the program.
    KRCarryOutPendingRestore(KRProgramIdentifier());
    // Sharing is not part of this tool: its question always answers "now".
    mTerminateQueue.addToTerminateQueue(Ref<NSObject>(this), SEL("_canSharingTerminate"));
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setInteger(4, "ZentaAntiAliasingThreshold"_ns);
    defaults->synchronize();
    NSZentaEventManager::sharedZentaEventManager().setEventHandler(
        [this](NSZentaEventDescriptor *event, NSZentaEventDescriptor *reply) { handleGetURLEvent(event, reply); },
        kKRInternetEventClass, kKRGetURLEventID);
    mHandlesGetURL = true;
}

void AppController::applicationDidFinishLaunching(NSNotification *)
{
    if (systemVersion() <= 0x1048) {
        NSApp->terminate(nullptr);
        return;
    }
    gUpgradeLibraryRoot = storedRootDirectory();
    NSUnarchiver::decodeClassName("Key", "KeyClass");
    mKestro8UpgraderController = Kestro8UpgradeController::sharedInstance();
    mKestro8UpgraderController->setAppController(this);
    mKestro8UpgraderController->configurePrepareState(gUpgradeLibraryRoot);
    refuseUnreachableRoot();
}

// When every question answers its default no one can choose another
// library: a root that is missing or cannot be read ends the run at once.
bool AppController::refuseUnreachableRoot()
{
    if (!KRAnswerDefaults() || isReadableFolder(gUpgradeLibraryRoot))
        return false;
    fail(isFolder(gUpgradeLibraryRoot) ? "UpgraderUnableToUpgrade" : "UpgraderNoLibrary", nullptr, kExitNotUpgraded);
    NSApp->terminate(nullptr);
    return true;
}

NSWindow *AppController::window() const
{
    return mKestro8UpgraderController ? mKestro8UpgraderController->window() : nullptr;
}

// The program quits once no sharing server runs: while other computers use
// the own library the user is asked first; a running server is switched off
// and asked again until its connections have drained.
Ref<NSNumber> AppController::_canSharingTerminate()
{
    SharingContext *context = KRSharingContext();
    if (context->server && !context->server->isStopping()) {
        if (KRDPAPClientController()->_canSharingTerminate() == 0)
            return NSNumber::numberWithInt(AppTerminateQueue::kCancel);
        SetSharingEnabled(context, false);
    }
    bool gone = SharingFinishShutdown(context);
    return NSNumber::numberWithInt(gone ? AppTerminateQueue::kNow : AppTerminateQueue::kLater);
}

// ---- Sleep and wake

void AppController::_registerForSleepNotifications()
{
    SystemPowerNotifier *notifier = SharingPowerNotifier();
    bool registered = notifier && notifier->registerForSystemPower([this](uint32_t message, intptr_t argument) {
        systemPowerCallback(message, argument);
    });
    gPowerRegistrant = registered ? this : nullptr;
    if (!registered)
        logInvocationOfMethodWithFormat(this, SEL("_registerForSleepNotifications"),
                                        "IORegisterForSystemPower failed."_ns);
}

void AppController::systemPowerCallback(uint32_t message, intptr_t argument)
{
    SystemPowerNotifier *notifier = SharingPowerNotifier();
    if (gPowerRegistrant != this || !notifier)
        return;
    switch (message) {
    case SystemPowerNotifier::kCanSystemSleep:
    case SystemPowerNotifier::kSystemWillSleep:
        SetSharingEnabled(KRSharingContext(), false);
        notifier->allowPowerChange(argument);
        break;
    case SystemPowerNotifier::kSystemHasPoweredOn:
        KRToggleSharingServer();
        break;
    default:
        break;
    }
}

// ---- The upgrade driver

Ref<NSString> AppController::chosenRoot(bool *noLibrary)
{
    Ref<NSString> root = gUpgradeLibraryRoot ? gUpgradeLibraryRoot : storedRootDirectory();
    *noLibrary = !isFolder(root);
    return *noLibrary ? nullptr : root;
}

void AppController::fail(const char *titleKey, const char *messageKey, int status)
{
    mExitStatus = status;
    NSRunAlertPanel(text(titleKey), messageKey ? text(messageKey) : ""_ns, text("OK"), nullptr, nullptr);
}

bool AppController::upgradeSucceeded(const Ref<NSString> &root)
{
    mExitStatus = kExitUpgraded;
    setLaunchSucceeded();
    std::printf("Upgraded library: %s\n", root->UTF8String().c_str());
    std::fflush(stdout);
    Ref<NSString> title = text("UpgraderUpgradeSuccess"), launch = text("UpgraderLaunchKestroLabel"),
                  quit = text("Quit");
    bool launchChosen = true;
    if (title && launch && quit)
        launchChosen = NSRunAlertPanel(title, ""_ns, launch, quit, nullptr) == NSAlertDefaultReturn;
    KRWriteRootDirectory(root);
    if (launchChosen && !NSWorkspace::sharedWorkspace()->launchApplication("Kestro.app"_ns))
        reportLaunchFailure(root);
    return true;
}

// The library is upgraded all the same: the user learns where it is.
void AppController::reportLaunchFailure(const Ref<NSString> &root)
{
    NSRunAlertPanel(text("UpgraderLaunchFailedTitle"),
                    NSString::stringWithFormat(text("UpgraderLaunchFailedMessage"), root), text("OK"), nullptr,
                    nullptr);
}

bool AppController::finishCommittedUpgrade(const Ref<NSString> &root)
{
    // A run killed after its commit: the library is converted; only the
    // finishing steps are left.
    const bool finished = mStartupLockFile->finish([root] {
        KRWriteRootDirectory(root);
        return true;
    });
    if (finished && afterUpgrade())
        afterUpgrade()(root);
    if (finished)
        return upgradeSucceeded(root);
    fail("UpgraderUnableToUpgrade", nullptr, kExitNotUpgraded);
    return true;
}

bool AppController::upgradeOldLibrary(const Ref<NSString> &root)
{
    if (mStartupLockFile->state() == UpgradeFolderState::kUncommitted && !mStartupLockFile->startOver()) {
        fail("UpgraderUnableToUpgrade", nullptr, kExitNotUpgraded);
        return true;
    }
    const bool converted = converter() && converter()(root);
    const UpgradeFolderState after = mStartupLockFile->state();
    if (converted && after == UpgradeFolderState::kCommitted)
        return finishCommittedUpgrade(root);
    // A conversion whose new library never moved in upgraded nothing; the
    // next run starts over from the untouched old library.
    if (converted && after != UpgradeFolderState::kUncommitted)
        return upgradeSucceeded(root);
    fail("UpgraderUnableToUpgrade", nullptr, kExitNotUpgraded);
    return true;
}

bool AppController::upgradeLibrary()
{
    const bool quits = runUpgrade();
    // A quit asked meanwhile: an upgrade that quits anyway leaves it to its
    // caller; one that returns to the prepare state quits here. Either way
    // the validators are asked again.
    if (mQuitAfterUpgrade) {
        mQuitAfterUpgrade = false;
        if (!quits && NSApp)
            NSApp->terminate(nullptr);
    }
    return quits;
}

bool AppController::runUpgrade()
{
    mIsUpgrading = true;
    bool noLibrary = false, result = false;
    const char *failure = nullptr, *failureMessage = nullptr;
    int failureStatus = kExitNotUpgraded;
    Ref<NSString> root = chosenRoot(&noLibrary);
    const int generation = LibraryFinder::libraryVersionAtRoot(root, true);
    if (noLibrary) {
        failure = "UpgraderNoLibrary";
    } else if (generation == 5 || generation == 0) {
        failure = "UpgraderUnableToUpgrade";
    } else if (generation == 4 && LibraryCommit(root->fileSystemRepresentation()).state() ==
                                      UpgradeFolderState::kAlreadyCurrent) {
        // Nothing is written to a current library, not even the lock file.
        failure = "UpgraderUnableToUpgrade";
        failureMessage = "UpgraderAlreadyCurrent";
        failureStatus = kExitAlreadyCurrent;
    } else if (_checkAlreadyRunning(root)) {
        mIsUpgrading = false;
        mExitStatus = kExitNotUpgraded;
        NSRunAlertPanel(text("GenericWarnTitle"), text("AlreadyRunning"), text("OK"), nullptr, nullptr);
        return true;
    } else if (mStartupLockFile->state() == UpgradeFolderState::kCommitted) {
        result = finishCommittedUpgrade(root);
    } else if (generation == 4) {
        failure = "UpgraderUnableToUpgrade";  // a current library beside a stray "upgrade temp"
    } else {
        result = upgradeOldLibrary(root);
    }
    mIsUpgrading = false;
    if (failure || mExitStatus != kExitUpgraded)
        dropLaunchLock();
    if (failure) {
        fail(failure, failureMessage, failureStatus);
        if (!mKestro8UpgraderController)
            mKestro8UpgraderController = Kestro8UpgradeController::sharedInstance();
        mKestro8UpgraderController->configurePrepareState(gUpgradeLibraryRoot);
    }
    return result;
}

void AppController::newLibraryChosen(const Ref<NSString> &path)
{
    const int generation = LibraryFinder::libraryVersionAtRoot(path, true);
    if (path && generation >= 1 && generation <= 3) {
        gUpgradeLibraryRoot = path;
        if (mKestro8UpgraderController)
            mKestro8UpgraderController->setLibraryPath(path);
        return;
    }
    NSRunAlertPanel(text("UpgraderUnableToUpgrade"), ""_ns, text("OK"), nullptr, nullptr);
}

// ---- Application events

// The upgrade runs on the main thread: a quit asked meanwhile (the window
// closed, a second default answer) cannot end it halfway, so the request is
// refused now and carried out once the upgrade has ended.
NSApplicationTerminateReply AppController::applicationShouldTerminate(NSApplication *)
{
    if (!validateTerminate()) {
        mQuitAfterUpgrade = false;
        return NSTerminateCancel;
    }
    if (mIsUpgrading) {
        mQuitAfterUpgrade = true;
        return NSTerminateCancel;
    }
    return mQuitAwaitsAnswer ? NSTerminateLater : NSTerminateNow;
}

void AppController::terminateAfterTheAnswer()
{
    mQuitAwaitsAnswer = true;
    if (NSApp)
        NSApp->terminate(nullptr);
}

void AppController::addTerminateValidator(const id &validator)
{
    if (validator)
        mTerminateValidators->addObject(validator);
}

void AppController::removeTerminateValidator(NSObject *validator)
{
    for (NSUInteger i = mTerminateValidators->count(); i-- > 0;)
        if (mTerminateValidators->objectAtIndex(i).get() == validator)
            mTerminateValidators->removeObjectAtIndex(i);
}

bool AppController::validateTerminate()
{
    static const SEL kAllow("allowApplicationTermination");
    // A copy: a validator may leave the list while it is asked.
    Ref<NSArray> validators = NSArray::arrayWithArray(mTerminateValidators);
    for (NSUInteger i = 0; i < validators->count(); ++i) {
        id validator = validators->objectAtIndex(i);
        if (!validator->respondsToSelector(kAllow))
            continue;  // it has no say
        auto answer = kr_cast<NSNumber>(validator->performSelector(kAllow));
        if (!answer || !answer->boolValue())
            return false;
    }
    return true;
}

bool AppController::applicationShouldTerminateAfterLastWindowClosed(NSApplication *)
{
    if (_ignoreOneLastWindowClosed > 0) {
        --_ignoreOneLastWindowClosed;
        return false;
    }
    return finishedLaunching();
}

PreferenceController *AppController::preferenceController()
{
    if (!mPreferenceController)
        mPreferenceController = makeRef<PreferenceController>();
    return mPreferenceController.get();
}

int AppController::ignoreOneLastWindowClosed(int delta)
{
    _ignoreOneLastWindowClosed = std::max(0, _ignoreOneLastWindowClosed + delta);
    return _ignoreOneLastWindowClosed;
}

void AppController::applicationDidBecomeActive(NSNotification *)
{
    if (alreadyRunning()) {
        NSRunAlertPanel(text("GenericWarnTitle"), text("AlreadyRunning"), text("OK"), nullptr, nullptr);
        NSApp->terminate(nullptr);
    }
    mDidBecomeActive = true;
}

bool AppController::applicationShouldOpenUntitledFile(NSApplication *)
{
    return !std::exchange(mHaveOpenedDocument, true);
}

bool AppController::applicationOpenFile(NSApplication *sender, const Ref<NSString> &)
{
    if (sender)
        sender->_handleAEOpen();
    return true;
}

bool AppController::applicationPrintFile(NSApplication *sender, const Ref<NSString> &filename)
{
    return applicationOpenFile(sender, filename);
}

void AppController::applicationOpenFiles(NSApplication *sender, const Ref<NSArray> &)
{
    if (sender)
        sender->replyToOpenOrPrint(NSApplicationDelegateReplySuccess);
}

ArchiveDocument *AppController::archiveDocument() const
{
    if (ArchiveController *front = ArchiveController::front())
        if (auto *document = dynamic_cast<ArchiveDocument *>(front->document()))
            return document;
    auto *delegate = dynamic_cast<ProgramApplicationDelegate *>(DBApplication::delegate());
    ImageDB *db = delegate ? delegate->firstDBWithDocument() : nullptr;
    return db ? dynamic_cast<ArchiveDocument *>(db->document()) : nullptr;
}

ImportArchiveController *AppController::mainWindowController() const
{
    ArchiveDocument *document = archiveDocument();
    return document ? dynamic_cast<ImportArchiveController *>(document->controller()) : nullptr;
}

ImportPhotoViewer *AppController::mainPhotoViewer() const
{
    ImportArchiveController *controller = mainWindowController();
    return controller ? controller->photoViewer() : nullptr;
}

ThumbnailManager *AppController::mainBrowserThumbnailManager() const
{
    ArchiveDocument *document = mainPhotoViewer() ? archiveDocument() : nullptr;
    ImageDB *db = document ? document->db() : nullptr;
    return db ? db->thumbnailManager() : nullptr;
}

void AppController::applicationDidHide(NSNotification *)
{
    if (ImportArchiveController *controller = mainWindowController())
        controller->resetEdit();
}

void AppController::applicationDidResignActive(NSNotification *)
{
    ArchiveDocument *document = archiveDocument();
    if (!document)
        return;
    ImportArchiveController *controller = mainWindowController();
    if (controller)
        controller->markExternallyEditedImagesModifiedTime();
    if (auto *albums = dynamic_cast<AlbumMgr *>(document->albumMgr()))
        albums->queueXMLFileAsynch(true, false);
    if (controller)
        controller->resetEdit();
}

void AppController::applicationDidChangeScreenParameters(NSNotification *)
{
    if (ArchiveDocument *document = archiveDocument())
        ArchiveDocument::fitWindowToScreen(document->window());
}

void AppController::handleGetURLEvent(NSZentaEventDescriptor *event, NSZentaEventDescriptor *)
{
    NSZentaEventDescriptor *direct = event ? event->paramDescriptorForKeyword(kKRDirectObjectKeyword) : nullptr;
    Ref<NSData> data = direct ? direct->data() : nullptr;
    if (!direct || direct->descriptorType() != kKRTypeText || !data || data->length() == 0)
        return;
    Ref<NSString> url = NSString::stringWithUTF8String(
        std::string_view(reinterpret_cast<const char *>(data->bytes()), size_t(data->length())));
    if (!url)
        return;
    if (!archiveDocument())
        mDelayedLaunchURL = url;
    else if (ImportArchiveController *controller = mainWindowController())
        controller->subscribeWithConfirmationToAlbumWithURL(url);
}

bool AppController::alreadyRunning()
{
    // The photo application holds its library's lock while it runs (and so
    // does this tool's own upgrade while it runs).
    if (mStartupLockFile || mIsUpgrading || !isFolder(gUpgradeLibraryRoot))
        return false;
    LibraryCommit probe(gUpgradeLibraryRoot->fileSystemRepresentation());
    const std::string lock = probe.root() + "/" + LibraryCommit::kLockFileName;
    if (::access(lock.c_str(), F_OK) != 0)
        return false;  // no lock file: nobody holds it, and none is made here
    return probe.lockLibrary() == LibraryCommit::LockResult::kBusy;
}

// ---- Launch lock and services

bool AppController::_checkAlreadyRunning(const Ref<NSString> &root)
{
    mLastStartupWasSuccessful = false;
    if (!isFolder(root)) {
        mLastStartupWasSuccessful = true;
        return false;
    }
    auto lock = std::make_unique<LibraryCommit>(root->fileSystemRepresentation());
    const int folder = ::open(lock->root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    const bool existed = folder < 0 || ::fstatat(folder, LibraryCommit::kLockFileName, &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (lock->lockLibrary() != LibraryCommit::LockResult::kLocked) {
        if (folder >= 0)
            ::close(folder);
        return true;
    }
    const int fd = lock->lockFile();
    dropLaunchLock();  // a lock of an earlier library of this run
    mLockFolder = folder;
    mLockMadeByThisRun = !existed && ::fstat(fd, &st) == 0;
    mLockDevice = mLockMadeByThisRun ? st.st_dev : 0;
    mLockInode = mLockMadeByThisRun ? st.st_ino : 0;
    char mark = 0;
    if (::pread(fd, &mark, 1, 0) == 1 && mark == '!') {
        mLastStartupWasSuccessful = false;
    } else {
        KRFaultStep("launch lock");
        (void)!::pwrite(fd, "!", 1, 0);
        mLastStartupWasSuccessful = true;
    }
    mStartupLockFile = std::move(lock);
    return false;
}

void AppController::dropLaunchLock()
{
    struct stat st;
    if (mStartupLockFile && mLockMadeByThisRun && mLockFolder >= 0 &&
        ::fstatat(mLockFolder, LibraryCommit::kLockFileName, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        st.st_dev == mLockDevice && st.st_ino == mLockInode)
        ::unlinkat(mLockFolder, LibraryCommit::kLockFileName, 0);
    mStartupLockFile.reset();
    if (mLockFolder >= 0)
        ::close(mLockFolder);
    mLockFolder = -1;
    mLockMadeByThisRun = false;
}

void AppController::awaitTerminateQueue(double timeout)
{
    if (mTerminateQueue.applicationCanTerminate() != AppTerminateQueue::kLater)
        return;
    std::fputs("Waiting for background work to finish before quitting.\n", stderr);
    NSRunLoop::runUntil([this] { return mTerminateQueue.applicationCanTerminate() != AppTerminateQueue::kLater; },
                        timeout);
}

bool AppController::lastLaunchWasSuccessful() const { return !mStartupLockFile || mLastStartupWasSuccessful; }

void AppController::setLaunchSucceeded()
{
    if (mStartupLockFile && mStartupLockFile->lockFile() > 0) {
        KRFaultStep("launch lock");
        (void)!::pwrite(mStartupLockFile->lockFile(), " ", 1, 0);
    }
}

Ref<NSString> AppController::_deepestExtantPath(const Ref<NSString> &path)
{
    Ref<NSString> p = path;
    while (p && p->length() > 0) {
        struct stat st;
        if (::stat(p->fileSystemRepresentation().c_str(), &st) == 0)
            return p;
        if (p->pathComponents()->count() <= 1)
            return nullptr;
        p = p->stringByDeletingLastPathComponent();
    }
    return nullptr;
}

uint64_t AppController::freeSpaceAtPath(const Ref<NSString> &path)
{
    Ref<NSString> existing = _deepestExtantPath(path);
    struct statvfs vfs;
    if (!existing || ::statvfs(existing->fileSystemRepresentation().c_str(), &vfs) != 0)
        return 0;
    const uint64_t free = uint64_t(vfs.f_bavail) * uint64_t(vfs.f_frsize);
    return free < kFreeSpaceReserve ? 0 : free - kFreeSpaceReserve;
}

namespace {
std::string &relaunchExecutable()
{
    static std::string path;
    return path;
}
}  // namespace

void AppController::setRelaunchExecutable(std::string path) { relaunchExecutable() = std::move(path); }

void AppController::relaunch(const Ref<NSString> &root)
{
    char self[4096];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (!relaunchExecutable().empty() && relaunchExecutable().size() < sizeof self) {
        n = ssize_t(relaunchExecutable().size());
        relaunchExecutable().copy(self, sizeof self - 1);
    }
    if (n > 0 && root) {
        self[n] = '\0';
        std::string bounce = "<<BOUNCE>>", pid = std::to_string(::getpid()), path = root->fileSystemRepresentation();
        char *argv[] = {self, bounce.data(), pid.data(), path.data(), nullptr};
        pid_t child = 0;
        ::posix_spawn(&child, self, nullptr, nullptr, argv, environ);
    }
    if (NSApp)
        NSApp->terminate(nullptr);
}
