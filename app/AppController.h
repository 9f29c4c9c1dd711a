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
#include "Utils/ThreadManager.h"
#include "app/AppTerminateQueue.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/Foundation/NSNumber.h"

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class ArchiveDocument;
class ImportArchiveController;
class Kestro8UpgradeController;
class NSZentaEventDescriptor;
class NSAlert;
class NSMenu;
class OptionAlert;
class NSMenuItem;
class NSOperationQueue;
class NSView;
class NewFaceDetector;
class ImportPhotoViewer;
class ThumbnailManager;

// The library folder chosen for the upgrade (nil: none).
extern Ref<NSString> gUpgradeLibraryRoot;

class AppController : public NSObject,
                      public NSApplicationDelegate,
                      public NSWindowDelegate,
                      public KRModalDelegate,
                      public KRTask {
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
    // YES the first time, NO after.
    bool applicationShouldOpenUntitledFile(NSApplication *sender) override;
    // Files are not opened: the open-application request is handled instead.
    bool applicationOpenFile(NSApplication *sender, const Ref<NSString> &filename) override;
    bool applicationPrintFile(NSApplication *sender, const Ref<NSString> &filename) override;
    void applicationOpenFiles(NSApplication *sender, const Ref<NSArray> &filenames) override;
    // The library window's edit mode ends; resigning also records the
    // externally edited images' times and queues the album export file.
    void applicationDidHide(NSNotification *notification) override;
    void applicationDidResignActive(NSNotification *notification) override;
    void applicationDidChangeScreenParameters(NSNotification *notification) override;
    void applicationWillTerminate(NSNotification *notification) override {}
    // A 'GURL' event: its direct object's text is the URL of an album to
    // subscribe to; kept until a library document is open.
    void handleGetURLEvent(NSZentaEventDescriptor *event, NSZentaEventDescriptor *reply);
    Ref<NSString> delayedLaunchURL() const { return mDelayedLaunchURL; }
    // The open library document: the front library window's, else the first
    // open library's; nil when none.
    ArchiveDocument *archiveDocument() const;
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
    // A quit whose "later" came with a question to the user (a sheet on the
    // library window): the application waits for the queue's reply, yes
    // quits and no keeps the program running.
    void terminateAfterTheAnswer();
    bool quitAwaitsAnswer() const { return mQuitAwaitsAnswer; }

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
    // Asks, as a sheet on the library window, whether to relaunch on the new
    // library; the answer Relaunch does so. The alert; nil without a window.
    Ref<NSAlert> confirmSwitchFromRoot(const Ref<NSString> &oldRoot, const Ref<NSString> &newRoot);
    void alertSheetDidEnd(NSInteger returnCode, const Ref<NSString> &newRoot);
    // The program relaunch starts (empty: this process's own executable).
    static void setRelaunchExecutable(std::string path);

    // -- Menu actions and services
    // Every menu item aimed at the delegate is disabled in this tool.
    bool validateMenuItem(NSMenuItem *item);
    // The toggles of diagnostic defaults, by action (each flips its key and
    // synchronises; some redraw the library window).
    static std::vector<std::string> toggleActions();
    void toggleDefault(const char *key, int kind);
    // A dictionary that lives as long as the current event: another event's
    // timestamp empties it first.
    static NSMutableDictionary *vmiCache();
    static NSOperationQueue *sharedOperationQueue();
    // Older default background colours become the current defaults, once.
    void _checkUpdateToNewBackgroundColorDefault();
    // Opens the thumbnail cache statistics panel.
    void _thumbCacheStats(const id &sender);
    // One line per view of the main window, indented by depth, on standard output.
    void _dumpViewHierarchy(const id &sender);
    void _dumpView(NSView *view);
    static void registerActionMethods(NSClass &cls);
    // Library diagnostics on the library window's store.
    void _doLibraryCheck(const id &sender);
    void _doLibraryCheckVerbose(const id &sender);
    void _doLibraryCheckAndScan(const id &sender);
    void _doLibraryScan(const id &sender);
    void _doUpgradeAutosplit(const id &sender);
    // A library finder in switch mode.
    void switchLibraries(const id &sender);
    // relaunch with the library window's root.
    void relaunch();
    void checkForUpgrades(const id &sender) {}
    void _toggleEnhancedMapViewMode(const id &sender) {}
    void hiddenPrefsChanged(const id &sender);
    // The camera hot-plug question (the panel is made on first use and run
    // modally by its caller): make this application the action, never ask
    // again, or ask later; each ends the modal run and closes the panel.
    NSPanel *defaultPanel();
    void doSetHotPlugAction(const id &sender);
    void dontSetHotPlugAction(const id &sender);
    void askLater(const id &sender);
    void windowWillClose(NSNotification *notification) override;
    // The browser's loading text (nil hides it).
    void setLoadingString(const Ref<NSString> &text);
    void albumViewHasRowCount() { setLoadingString(nullptr); }
    // An open-application request to this process (not waited for).
    void _sendOpenZentaEvent();
    // The library window's photo browser; nil without one.
    ImportPhotoViewer *mainPhotoViewer() const;
    // The thumbnail manager of the main photo browser's library; null
    // without a browser, library or manager.
    ThumbnailManager *mainBrowserThumbnailManager() const;
    // An alert sheet with the title, message and default button alone (no
    // delegate), on the window or on the library window; nil without one.
    Ref<NSAlert> runAlertSheetOnWindow(NSWindow *window, const Ref<NSString> &title, const Ref<NSString> &message,
                                       const Ref<NSString> &defaultButton);
    Ref<NSAlert> runAlertSheetWithTitle(const Ref<NSString> &title, const Ref<NSString> &message,
                                        const Ref<NSString> &defaultButton);
    // The main menu's font menu (connected by the menu layout).
    NSMenu *fontMenu() const { return mFontMenu.get(); }
    Ref<NSMenu> mFontMenu;
    // The album manager of the library window prints its albums; each photo
    // of the window's selection prints itself.
    void _dumpAlbumsToConsole(const id &sender);
    void _dumpSelectedPhotos(const id &sender);
    // Face diagnostics on the library's face store (nothing without one):
    // detection and correlation of every library photo, or correlation
    // alone, each discarding the previous correlation; detection and
    // correlation of the library window's selection (try harder, nothing
    // discarded, nothing without a selection); detection paused or resumed.
    void _doRunFaceDetectionAndCorrelation(const id &sender);
    void _doRunFaceCorrelation(const id &sender);
    void _doRunFaceDetectionAndCorrelationOnSelection(const id &sender);
    void _toggleSuspendFaceDetection(const id &sender);
    NewFaceDetector *libraryFaceStore() const;
    // After launch: the library's face store is made, the delegate's own
    // background task is queued ("FindThemes") and the library's automatic
    // import runs when it is due. The task, on its own thread, asks again
    // for the places of the photos still waiting for a reverse and then a
    // forward lookup.
    void startTasksAfterLaunch();
    void performTask() override;
    // The library window's library folder shown in the file manager (its
    // parent folder opened); nothing without a library.
    void revealCurrentLibrary(const id &sender);
    void toggleSourceList(const id &sender);
    // The people mode's naming view over the whole library (no events, no
    // way back), shown in the library window.
    void showThreePanelFaceView(const id &sender);
    // The library window enhances its selection as a script would.
    void _editTestEnhanceForZentaScript(const id &sender);
    void _clearEventLocations(const id &sender);
    void _reverseGeocodeEvent(const id &sender);
    // The address made of the format filled with the lower-case "AppName"
    // text, or the "WebCustomerServiceURL" text, opened in the browser.
    void goToURLWithAppName(const Ref<NSString> &format);
    void goToCustomerServiceSite(const id &sender);
    // Opens the help book's page of keyboard shortcuts: the anchor under
    // "HelpKeyboardAnchor" of the "Application" table in the book named by
    // "CFBundleHelpBookName" of the "InfoPlist" table.
    void showKeyboardShortcuts(const id &sender);
    // Asks in the library window whether places may be looked up, unless
    // "GeocodeLookupPreference" already holds an answer (0 no, 2 yes; 1 or
    // absent: not asked yet). Yes stores 2 and looks up the albums' places,
    // No stores 0; the alert is closed either way.
    // The hidden preferences window: loaded from the testing layouts on
    // first use (its outlet "hiddenPrefsPanel"), then made key and front.
    void _hiddenPreferences(const id &sender);
    void setHiddenPrefsPanel(const Ref<NSPanel> &panel) { mHiddenPreferencesWindow = panel; }
    NSPanel *hiddenPreferencesWindow() const { return mHiddenPreferencesWindow.get(); }
    // When the professional application's first library (the first address
    // of "LensorLibraries" in its "vnd.zenta.Tamix" domain) is a file, the
    // menu of tag 100 gets a "MediaBrowser" item after its import item
    // (action importFiles:, no target); the item toggles its media browser.
    void addMediaBrowserIfWeHaveLensor();
    void mediaBrowserForLensor(const id &sender);
    void _requestReverseLookupApproval();
    void _handleReverseLookupApproval(OptionAlert *alert, NSInteger returnCode);
    void modalDidEnd(SEL didEndSelector, NSObject *sheetOrAlert, NSInteger returnCode, void *contextInfo) override;

private:
    void runLibraryFaceRequest(bool detect);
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
    bool mQuitAwaitsAnswer = false;
    // The launch lock file of the library, held while this run has it; its
    // descriptor is the lock's lockFile(). Null when no lock file is taken.
    std::unique_ptr<LibraryCommit> mStartupLockFile;
    int mLockFolder = -1;           // the library folder of the lock, while held
    bool mLockMadeByThisRun = false;
    dev_t mLockDevice = 0;
    ino_t mLockInode = 0;
    bool mLastStartupWasSuccessful = false;
    bool mHaveFinishedLaunching = false;
    bool mHaveOpenedDocument = false;
    Ref<NSString> mDelayedLaunchURL;
    bool mHandlesGetURL = false;  // the event manager's 'GURL' handler is this controller's
    Ref<NSPanel> mDefaultPanel;
    Ref<NSPanel> mHiddenPreferencesWindow;
    void endHotPlugQuestion();
    ImportArchiveController *mainWindowController() const;
    bool mDidBecomeActive = false;
    bool mIsUpgrading = false;
    int _ignoreOneLastWindowClosed = 0;
    Ref<PreferenceController> mPreferenceController;
    bool mIsGrindleBrowsing = false;
    int mExitStatus = kExitNotUpgraded;
    Kestro8UpgradeController *mKestro8UpgraderController = nullptr;

    // Fields of the delegate that nothing in this tool fills or reads.
    Ref<NSMutableArray> mDelayedLaunchFiles;  // files of an open event before a library is open; nil
    // Visible size of the main screen at the library window's last fit. No
    // library window is fitted in this tool, so it stays zero and the refit
    // on activation (only for a recorded size) never runs.
    NSSize mScreenSize{0, 0};
    // The rotate commands' menu key equivalents and modifier masks, which
    // the library window's menus would swap; this tool has no such menus.
    Ref<NSString> mCCWKeyEquivalent, mCWKeyEquivalent;
    uint32_t mCCWKeyEquivalentModifierMask = 0, mCWKeyEquivalentModifierMask = 0;
    // Further outlets of the main menu layout; no object is connected.
    id mNotDefault, mFirstDefault, mFirstNotDefault;
    // The sharing firewall alert on activation; nothing sets it, so the
    // alert is never asked for from here.
    bool mShouldRunFirewallAlert = false;
};

// Names the library: "RootDirectory" in the photo application's domain, and
// its export file and automatic-import folder in the family's domain (what
// other programs look for); synchronises both.
void KRWriteRootDirectory(const Ref<NSString> &root);
