// NSApplication: the shared application (NSApp), its event queue, the
// responder chain's end, modal windows, modal sessions and sheets.
//
// Events: one queue in the application. nextEventMatchingMask answers the
// first queued event that matches the mask (events already queued are never
// lost to a later mask), pumping the window server and running the main run
// loop in the mode asked for until one arrives or the date passes; timers and
// performs of that mode run meanwhile. postEvent adds an event (atStart puts
// it first). sendEvent hands an event to its window.
//
// Modal work runs in NSModalPanelRunLoopMode, which the application adds to
// the main loop's common modes: timers scheduled in the common modes (a
// progress bar's animation) fire inside modal loops and sessions; default-mode
// timers wait until the modal work ends. While a modal window or session is
// open, user input for other windows is dropped (a beep for clicks), except
// for its sheets, child windows and panels that work when modal.
//
// Termination: terminate asks the delegate (applicationShouldTerminate:
// NSTerminateNow, NSTerminateCancel, or NSTerminateLater followed later by
// replyToApplicationShouldTerminate), then posts
// NSApplicationWillTerminateNotification (the delegate's
// applicationWillTerminate), closes the windows and exits the process with
// status 0 through the exit hook, so the process's exit-time cleanups (the
// defaults' last write, the logger) run in their usual order.
//
// The main-interface window: a program marks the window it is about, for the
// terminal front-end, with NSApp->setMainInterfaceWindow(window) (see
// KRTerminalFrontEnd.h); its texts, buttons and progress bar are then
// mirrored on the terminal when the program runs on the virtual screen.
//
// UI calls are made on the main thread; the calls here made from another
// thread are refused (logged, nothing done), as are the view and window
// calls that change state.
#pragma once

#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSResponder.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Graphics/NSImage.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class NSApplication;
class NSMenu;
struct KRModalSession;

// The shared application (nil until sharedApplication was called).
extern NSApplication *NSApp;

using NSModalSession = KRModalSession *;

// runModal / runModalSession answers.
enum : NSInteger {
    NSRunStoppedResponse = -1000,
    NSRunAbortedResponse = -1001,
    NSRunContinuesResponse = -1002,
    NSModalResponseStop = -1000,
    NSModalResponseAbort = -1001,
    NSModalResponseContinue = -1002,
    NSModalResponseOK = 1,
    NSModalResponseCancel = 0,
    NSOKButton = 1,
    NSCancelButton = 0,
};

enum NSApplicationTerminateReply { NSTerminateCancel = 0, NSTerminateNow = 1, NSTerminateLater = 2 };

enum NSRequestUserAttentionType { NSCriticalRequest = 0, NSInformationalRequest = 10 };

enum NSApplicationDelegateReply {
    NSApplicationDelegateReplySuccess = 0,
    NSApplicationDelegateReplyCancel = 1,
    NSApplicationDelegateReplyFailure = 2,
};

inline constexpr NSStringConstant NSApplicationWillFinishLaunchingNotification{
    "NSApplicationWillFinishLaunchingNotification"};
inline constexpr NSStringConstant NSApplicationDidFinishLaunchingNotification{
    "NSApplicationDidFinishLaunchingNotification"};
inline constexpr NSStringConstant NSApplicationWillTerminateNotification{"NSApplicationWillTerminateNotification"};
inline constexpr NSStringConstant NSApplicationWillBecomeActiveNotification{
    "NSApplicationWillBecomeActiveNotification"};
inline constexpr NSStringConstant NSApplicationDidBecomeActiveNotification{
    "NSApplicationDidBecomeActiveNotification"};
inline constexpr NSStringConstant NSApplicationDidResignActiveNotification{
    "NSApplicationDidResignActiveNotification"};
inline constexpr NSStringConstant NSApplicationDidHideNotification{"NSApplicationDidHideNotification"};
inline constexpr NSStringConstant NSApplicationDidUnhideNotification{"NSApplicationDidUnhideNotification"};
inline constexpr NSStringConstant NSApplicationDidChangeScreenParametersNotification{
    "NSApplicationDidChangeScreenParametersNotification"};

// The application delegate's messages (adopt by deriving). Each default is
// the answer of a delegate that does not implement the message. The delegate
// also takes part in the responder chain (after the application) through its
// registered methods.
class NSApplicationDelegate {
public:
    virtual ~NSApplicationDelegate() = default;
    virtual void applicationWillFinishLaunching(NSNotification *notification) {}
    virtual void applicationDidFinishLaunching(NSNotification *notification) {}
    virtual NSApplicationTerminateReply applicationShouldTerminate(NSApplication *sender) { return NSTerminateNow; }
    virtual void applicationWillTerminate(NSNotification *notification) {}
    virtual bool applicationShouldTerminateAfterLastWindowClosed(NSApplication *sender) { return false; }
    virtual void applicationDidBecomeActive(NSNotification *notification) {}
    virtual void applicationDidResignActive(NSNotification *notification) {}
    // Whether an untitled document is to be made when the application is
    // asked to open without files.
    virtual bool applicationShouldOpenUntitledFile(NSApplication *sender) { return false; }
    virtual bool applicationOpenFile(NSApplication *sender, const Ref<NSString> &filename) { return false; }
    virtual bool applicationPrintFile(NSApplication *sender, const Ref<NSString> &filename) { return false; }
    // Files to open (those given at launch): by default each through
    // applicationOpenFile. The delegate answers with replyToOpenOrPrint.
    virtual void applicationOpenFiles(NSApplication *sender, const Ref<NSArray> &filenames);
    // Every window of the application was minimised (or the application hidden).
    virtual void applicationDidHide(NSNotification *notification) {}
    // The screens changed: their number, sizes or arrangement.
    virtual void applicationDidChangeScreenParameters(NSNotification *notification) {}
};

// A modal delegate of a sheet or an alert adopts this to receive the
// didEndSelector with its arguments as the platform passed them (sheet,
// return code, context). Delegates that do not adopt it receive the selector
// through performSelector with the sheet and the return code as an NSNumber.
class KRModalDelegate {
public:
    virtual ~KRModalDelegate() = default;
    virtual void modalDidEnd(SEL didEndSelector, NSObject *sheetOrAlert, NSInteger returnCode, void *contextInfo) = 0;
};

// Sends a sheet's or alert's didEndSelector to its delegate: through
// KRModalDelegate when the delegate adopts it, else performSelector with the
// sender and the code as an NSNumber; nothing for a nil delegate or selector.
void KRSendDidEnd(NSObject *delegate, SEL didEndSelector, NSObject *sender, NSInteger returnCode, void *contextInfo);

class NSApplication : public NSResponder {
    KR_DECLARE_CLASS(NSApplication, NSResponder)
public:
    NSApplication();
    ~NSApplication() override;

    // Makes the shared application on first use and sets NSApp: an instance
    // of the principal class.
    static NSApplication *sharedApplication();
    // The class sharedApplication makes (a program's subclass of
    // NSApplication, made with its default constructor; nil: NSApplication).
    // Set it before the first sharedApplication; answers NO, changing
    // nothing, when the class cannot be made or is no NSApplication, or when
    // a shared application of another class exists already.
    static bool setPrincipalClass(NSClass *cls);
    static NSClass *principalClass();
    // For tests: closes every window and forgets the shared application, its
    // queue and modal state (the next sharedApplication makes a new one).
    static void resetSharedApplication();

    NSObject *delegate() const { return mDelegate.get(); }
    void setDelegate(NSObject *delegate) { mDelegate = delegate; }

    // -- Running --
    // Posts the launch notifications (the delegate's will/did finish
    // launching) once.
    void finishLaunching();
    // finishLaunching, then takes events until stop or terminate.
    virtual void run();
    // Ends run after the current event (or the modal loop, when one runs).
    void stop(const id &sender);
    bool isRunning() const { return mRunning; }
    virtual void terminate(const id &sender);
    // The delegate's later answer to NSTerminateLater.
    void replyToApplicationShouldTerminate(bool shouldTerminate);
    // How the process ends after terminate (tests replace it; the default is
    // std::exit with the status).
    static void setExitHandler(std::function<void(int)> handler);
    bool isActive() const { return mActive; }
    // Activating shows again the windows that deactivating hid.
    void activateIgnoringOtherApps(bool flag);
    // Another program became active: windows that hide on deactivation go
    // off screen until the application is active again.
    void deactivate();
    // Asks the user to look at the application while it is not active
    // (the display flashes its window); nothing while it is active.
    void requestUserAttention(NSRequestUserAttentionType type);
    // Hiding: the application is hidden once every window it shows is
    // minimised (the display tells the windows); a window shown again ends it.
    bool isHidden() const { return mHidden; }
    void windowMiniaturizeChanged(NSWindow *window);
    // The screens changed (the display tells): the delegate hears of it.
    void screenParametersChanged();
    // What the program was given to open at launch: files and URLs (a URL
    // reaches the event manager as a 'GURL' event with its text). Without
    // either, the launch asks for an untitled document (_handleAEOpen).
    // Arguments of "-Key value" pairs are no files.
    void setLaunchArguments(const std::vector<std::string> &arguments);
    // The open-application request: asks the delegate whether to open an
    // untitled document.
    void _handleAEOpen();
    // The delegate's answer to applicationOpenFiles.
    void replyToOpenOrPrint(NSApplicationDelegateReply reply) { mLastOpenReply = reply; }
    NSApplicationDelegateReply lastOpenOrPrintReply() const { return mLastOpenReply; }
    void setApplicationIconImage(const Ref<NSImage> &image) { mIconImage = image; }
    Ref<NSImage> applicationIconImage() const { return mIconImage; }

    // -- Events --
    Ref<NSEvent> nextEventMatchingMask(NSEventMask mask, const NSDate *untilDate, const KRRunLoopMode &mode,
                                       bool dequeue);
    Ref<NSEvent> nextEventMatchingMask(NSEventMask mask, NSTimeInterval untilDate, const KRRunLoopMode &mode,
                                       bool dequeue);
    void discardEventsMatchingMask(NSEventMask mask, NSEvent *beforeEvent);
    void postEvent(const Ref<NSEvent> &event, bool atStart);
    virtual void sendEvent(NSEvent *event);
    NSEvent *currentEvent() const { return mCurrentEvent.get(); }
    NSUInteger queuedEventCount() const { return mQueue.size(); }
    // The main menu: it takes the command-key presses that the window's
    // views did not take (the kit draws no menu bar).
    NSMenu *mainMenu() const { return mMainMenu.get(); }
    void setMainMenu(const Ref<NSMenu> &menu);
    // The Window menu: an item per window that asked for one; choosing it
    // brings its window to the front. Nil until set.
    NSMenu *windowsMenu() const { return mWindowsMenu.get(); }
    void setWindowsMenu(const Ref<NSMenu> &menu);
    // Adds the window's item to the Window menu, or retitles it: the title
    // as given, or of a file name its last path component.
    void changeWindowsItem(NSWindow *window, const Ref<NSString> &title, bool isFilename);
    // Takes the window's item out (a closed window has none).
    void removeWindowsItem(NSWindow *window);

    // -- Actions --
    // Sends the action to the target, or with a nil target along the chain:
    // the key window's first responder and its next responders, the key
    // window, its delegate, then the same for the main window when it is
    // another, the application, the application's delegate. YES when someone
    // took it.
    bool sendAction(SEL action, NSObject *target, const id &sender);
    // The object that would take the action (nil when none).
    NSObject *targetForAction(SEL action, NSObject *target, const id &sender);
    NSObject *targetForAction(SEL action) { return targetForAction(action, nullptr, nullptr); }
    bool tryToPerform(SEL action, const id &object) override;
    // Whether every control takes the keyboard focus, clicks included (the
    // user's global setting "AppleKeyboardUIMode" with its bit 2).
    bool isFullKeyboardAccessEnabled() const;

    // -- Windows --
    NSWindow *keyWindow() const { return mKeyWindow.get(); }
    NSWindow *mainWindow() const { return mMainWindow.get(); }
    // The windows on screen and off, in the order they were made.
    Ref<NSArray> windows() const;
    NSWindow *windowWithWindowNumber(NSInteger number) const;
    // The window the program is about (for the terminal front-end).
    NSWindow *mainInterfaceWindow() const { return mMainInterfaceWindow.get(); }
    void setMainInterfaceWindow(NSWindow *window);
    void updateWindows();
    // A click into a window brings it in front of the windows of its level
    // and makes it key as its mouse-down is handled; when the view clicked
    // delays the ordering (NSView::shouldDelayWindowOrderingForEvent), after
    // the click's mouse-up instead. Called while a click whose ordering waits
    // is handled (from its mouse-down up to its mouse-up), the window keeps
    // its place and the key window stays as it is.
    void preventWindowOrdering();

    // -- Modal windows and sessions --
    // Shows the window and takes events only for it until stopModal,
    // stopModalWithCode or abortModal; answers the code.
    NSInteger runModalForWindow(NSWindow *window);
    void stopModal();
    void stopModalWithCode(NSInteger code);
    void abortModal();
    // A session the caller runs itself, in steps.
    NSModalSession beginModalSessionForWindow(NSWindow *window);
    // Handles the events queued for the session's window and the due
    // common-mode timers without waiting; NSRunContinuesResponse while the
    // session goes on, else the code it was stopped with.
    NSInteger runModalSession(NSModalSession session);
    // Ends the session; ending a session twice, or nil, does nothing.
    void endModalSession(NSModalSession session);
    NSWindow *modalWindow() const;
    // Whether the innermost modal window or session was told to end.
    bool isModalStopped() const;

    // -- Sheets --
    // Attaches the sheet to the window and shows it; returns at once. The
    // delegate (not retained) receives didEndSelector at endSheet.
    void beginSheet(NSWindow *sheet, NSWindow *docWindow, NSObject *modalDelegate, SEL didEndSelector,
                    void *contextInfo);
    // The same with a completion function instead of a delegate.
    void beginSheet(NSWindow *sheet, NSWindow *docWindow, std::function<void(NSInteger)> completion);
    void endSheet(NSWindow *sheet, NSInteger returnCode);
    void endSheet(NSWindow *sheet) { endSheet(sheet, NSRunStoppedResponse); }

    // For the kit: window bookkeeping and the event source.
    void windowCreated(NSWindow *window);
    void windowDestroyed(NSWindow *window);
    void windowOrderedIn(NSWindow *window);
    void windowOrderedOut(NSWindow *window);
    void setKeyWindow(NSWindow *window);
    void setMainWindow(NSWindow *window);
    // A mouse-down went into the window: it comes forward now, or with
    // `delayed` once the click ends (see preventWindowOrdering).
    void orderWindowForClick(NSWindow *window, bool delayed);
    // Whether user input for the window may be handled now.
    bool windowAcceptsUserInput(const NSWindow *window) const;
    // Marks work for the end of the pass: window redraws and releases.
    void scheduleEndOfPass();

private:
    struct Sheet;
    Ref<NSEvent> dequeueMatching(NSEventMask mask, bool dequeue);
    // The delayed ordering of the click that ended, unless prevented.
    void finishClickOrdering();
    bool isInFrontOfItsLevel(NSWindow *window) const;
    bool waitForEvents(const KRRunLoopMode &mode, NSTimeInterval untilDate);
    void endOfPass();
    void runLaunchNotifications();
    void openLaunchItems();
    NSApplicationDelegate *appDelegate() const;
    void finishTerminate();
    bool takeKeyEquivalent(NSEvent *event, NSWindow *window);
    NSObject *chainTarget(SEL action, NSWindow *window);
    KRModalSession *topSession() const;
    void dropSession(KRModalSession *session);

    KRWeak<NSObject> mDelegate;
    struct QueuedEvent {
        Ref<NSEvent> event;
        unsigned long long sequence;
    };
    std::deque<QueuedEvent> mQueue;
    unsigned long long mNextSequence = 1;
    bool mAwaitingTerminateReply = false;
    std::vector<const NSEvent *> mPredatingModal;  // handed out, queued before the modal work began
    Ref<NSEvent> mCurrentEvent;
    Ref<KRRunLoopSource> mEventSource;
    bool mRunning = false;
    bool mStopRequested = false;
    bool mLaunched = false;
    bool mActive = true;
    bool mHidden = false;
    std::vector<std::string> mLaunchFiles, mLaunchURLs;
    NSApplicationDelegateReply mLastOpenReply = NSApplicationDelegateReplySuccess;
    std::vector<Ref<NSWindow>> mHiddenOnDeactivate;  // shown again on activation unless closed
    id mHiddenCloseObserver;
    bool mTerminating = false;
    bool mEndOfPassScheduled = false;
    Ref<NSImage> mIconImage;
    Ref<NSMenu> mMainMenu;
    Ref<NSMenu> mWindowsMenu;
    KRWeak<NSWindow> mKeyWindow;
    KRWeak<NSWindow> mMainWindow;
    KRWeak<NSWindow> mMainInterfaceWindow;
    std::vector<NSWindow *> mWindows;            // every window, in order made
    std::vector<Ref<NSWindow>> mOnScreen;        // held while ordered in
    std::vector<Ref<NSWindow>> mReleasePending;  // let go at the end of the pass
    std::vector<KRModalSession *> mSessions;     // innermost last
    std::vector<std::unique_ptr<Sheet>> mSheets;
    // The click being handled whose window ordering waits for its mouse-up.
    struct ClickOrdering {
        KRWeak<NSWindow> window;
        bool prevented = false;
        bool mouseUpTaken = false;  // a tracking loop took the mouse-up
    };
    ClickOrdering mClickOrdering;
};

// The kit's check that a UI call is made on the main thread: logs and answers
// NO off it.
bool KRCheckMainThread(const char *call);

// The process's exit through the hook set with setExitHandler.
void KRExitProcess(int status);
