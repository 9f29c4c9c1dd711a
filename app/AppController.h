// AppController: the application delegate of the upgrade tool. It registers
// the defaults, remembers the library to upgrade, opens the upgrade window in
// its prepare state and, when Continue is pressed, runs the upgrade
// (upgradeLibrary), reports the outcome in alerts and writes the library
// path back to "RootDirectory". It keeps the terminate queue, the terminate
// validators and the launch lock; a terminate request while an upgrade runs
// is refused there and then, and carried out when the upgrade has ended.
//
// Exit status of the tool: 0 upgraded, 1 not upgraded (the library is as it
// was), 2 the library was already current.
#pragma once

#include "Backup/LibraryCommit.h"
#include "Utils/PreferenceController.h"
#include "Utils/PreferenceKeys.h"
#include "app/AppTerminateQueue.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/Foundation/NSNumber.h"

#include <sys/types.h>

#include <functional>
#include <memory>

class Kestro8UpgradeController;

// The library folder chosen for the upgrade (nil: none).
extern Ref<NSString> gUpgradeLibraryRoot;

class AppController : public NSObject, public NSApplicationDelegate {
    KR_DECLARE_CLASS(AppController, NSObject)
public:
    enum ExitStatus { kExitUpgraded = 0, kExitNotUpgraded = 1, kExitAlreadyCurrent = 2 };

    // Reads and converts an old library of generation 1 to 3 in the given
    // root (the library document's part of the road); true when the library
    // was read completely and committed.
    using LibraryConverter = std::function<bool(const Ref<NSString> &root)>;

    AppController();
    ~AppController() override;
    // The controller made last, while it lives; null otherwise.
    static AppController *controller();
    static void setConverter(LibraryConverter converter);
    // Runs once the finishing steps of a committed upgrade are done, with
    // the library's root (files the library waits to import come in here).
    using AfterUpgrade = std::function<void(const Ref<NSString> &root)>;
    static void setAfterUpgrade(AfterUpgrade step);

    // -- Launch and upgrade
    void applicationWillFinishLaunching(NSNotification *notification) override;
    void applicationDidFinishLaunching(NSNotification *notification) override;
    virtual bool upgradeLibrary();
    void newLibraryChosen(const Ref<NSString> &path);
    NSWindow *window() const;
    // The library window is shown only on activation.
    bool delayWindowVisibility() const { return mDelayWindowVisibility; }
    void setDelayWindowVisibility(bool flag) { mDelayWindowVisibility = flag; }
    int exitStatus() const { return mExitStatus; }
    bool isUpgrading() const { return mIsUpgrading; }
    // The system version as a BCD number (10.4.9 = 0x1049); the default
    // "KRSystemVersion" stands in for another system.
    static int32_t systemVersion();

    // -- Application events
    NSApplicationTerminateReply applicationShouldTerminate(NSApplication *sender) override;
    bool applicationShouldTerminateAfterLastWindowClosed(NSApplication *sender) override;
    void applicationDidBecomeActive(NSNotification *notification) override;
    int ignoreOneLastWindowClosed(int delta);
    // The preferences window's controller, made on first use and kept.
    PreferenceController *preferenceController();
    void showPreferencePanel(const id &sender) { preferenceController()->runWindow(); }
    bool finishedLaunching() const { return mHaveFinishedLaunching; }
    bool alreadyRunning();
    // The backup service's snapshot browsing stands in the main window's
    // place (the application object filters the keys meanwhile).
    bool isGrindleBrowsing() const { return mIsGrindleBrowsing; }
    void setIsGrindleBrowsing(bool browsing) { mIsGrindleBrowsing = browsing; }

    // -- Terminate queue
    AppTerminateQueue &terminateQueue() { return mTerminateQueue; }
    Ref<NSNumber> _canSharingTerminate();

    // -- Sleep and wake (from the constructor): the installed power notifier
    // reports to systemPowerCallback on this thread's run loop; the
    // registration lasts while this controller is the latest registered.
    void _registerForSleepNotifications();
    // Before a sleep sharing is switched off and the sleep allowed; after the
    // wake sharing follows its preference again. Nothing without a registration.
    void systemPowerCallback(uint32_t message, intptr_t argument);

    // -- Terminate validators (main thread): objects that may refuse a quit
    // through allowApplicationTermination (a number, NO refuses). A quit
    // asked while the upgrade runs is answered once every validator has
    // answered: a refusal drops it, otherwise the program quits when the
    // upgrade has ended (committed, or with the library as it was).
    void addTerminateValidator(const id &validator);
    void removeTerminateValidator(NSObject *validator);
    // YES unless a validator answers NO; the first NO ends the walk.
    bool validateTerminate();
    // A quit was asked during the upgrade and waits for its end.
    bool quitAwaitsUpgrade() const { return mQuitAfterUpgrade; }

    // -- Services
    // The launch lock: the exclusive lock on root/"KestroLock.data", whose
    // first byte is "!" while a launch runs and " " once it succeeded.
    // YES when another process holds the library.
    bool _checkAlreadyRunning(const Ref<NSString> &root);
    bool lastLaunchWasSuccessful() const;
    void setLaunchSucceeded();
    // A run that did not upgrade lets go of the launch lock; the lock file
    // goes too when this run made it (and it is still the same file).
    void dropLaunchLock();
    // At quit: waits (running the run loop, at most `timeout` seconds) while a
    // member of the terminate queue asks for later, so that its work ends.
    void awaitTerminateQueue(double timeout = 120.0);
    // The free space of the volume of the deepest existing part of the path,
    // less a reserve of 51,200,000 bytes.
    static uint64_t freeSpaceAtPath(const Ref<NSString> &path);
    static Ref<NSString> _deepestExtantPath(const Ref<NSString> &path);
    // Starts the program again on another library, then quits.
    void relaunch(const Ref<NSString> &root);

private:
    bool mDelayWindowVisibility = false;
    void fail(const char *titleKey, const char *messageKey, int status);
    bool upgradeOldLibrary(const Ref<NSString> &root);
    bool finishCommittedUpgrade(const Ref<NSString> &root);
    bool upgradeSucceeded(const Ref<NSString> &root);
    void reportLaunchFailure(const Ref<NSString> &root);
    bool runUpgrade();
    bool refuseUnreachableRoot();
    Ref<NSString> chosenRoot(bool *noLibrary);

    Ref<PreferenceKeys> mPK;
    AppTerminateQueue mTerminateQueue;
    Ref<NSMutableArray> mTerminateValidators = NSMutableArray::array();
    bool mQuitAfterUpgrade = false;
    std::unique_ptr<LibraryCommit> mLibraryLock;
    int mLockFolder = -1;           // the library folder of the lock, while held
    bool mLockMadeByThisRun = false;
    dev_t mLockDevice = 0;
    ino_t mLockInode = 0;
    bool mLastStartupWasSuccessful = false;
    bool mHaveFinishedLaunching = false;
    bool mDidBecomeActive = false;
    bool mIsUpgrading = false;
    int _ignoreOneLastWindowClosed = 0;
    Ref<PreferenceController> mPreferenceController;
    bool mIsGrindleBrowsing = false;
    int mExitStatus = kExitNotUpgraded;
    Kestro8UpgradeController *mKestro8UpgraderController = nullptr;
};

// Writes "RootDirectory" in the photo application's domain and synchronises.
void KRWriteRootDirectory(const Ref<NSString> &root);
