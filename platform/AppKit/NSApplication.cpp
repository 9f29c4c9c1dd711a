#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSZentaEventManager.h"

#include "platform/AppKit/KRHelpTags.h"
#include "platform/AppKit/KRSheetPositioning.h"
#include "platform/AppKit/KRTerminalFrontEnd.h"
#include "platform/AppKit/KRWindowServer.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSThread.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <cmath>
#include <cstdlib>

KR_DEFINE_CLASS(NSApplication, NSResponder)

KR_METHODS(NSApplication) {
    cls.addMethod("terminate:", &NSApplication::terminate);
    cls.addMethod("stop:", &NSApplication::stop);
}

NSApplication *NSApp = nullptr;

struct KRModalSession {
    Ref<NSWindow> window;
    unsigned long long firstSequence = 0;  // events queued before stay deliverable
    NSInteger code = NSRunContinuesResponse;
    bool stopped = false;
};

struct NSApplication::Sheet {
    Ref<NSWindow> sheet;
    KRWeak<NSWindow> docWindow;
    KRWeak<NSObject> delegate;
    SEL didEndSelector;
    void *contextInfo = nullptr;
    std::function<void(NSInteger)> completion;
};

namespace {
Ref<NSApplication> &sharedSlot() {
    static Ref<NSApplication> *slot = new Ref<NSApplication>;
    return *slot;
}

NSClass *&principalSlot() {
    static NSClass *cls = nullptr;
    return cls;
}

std::function<void(int)> &exitHandler() {
    static std::function<void(int)> *handler = new std::function<void(int)>;
    return *handler;
}

constexpr short kWakeSubtype = 0x4b52;  // an application-defined event that only wakes a loop

bool isUserInput(const NSEvent *event) { return (KREventMaskForEvent(event) & KRUserInputEventMask) != 0; }

NSTimeInterval now() { return KRClock::current().now(); }
}  // namespace

bool KRCheckMainThread(const char *call) {
    if (NSThread::isMainThread()) return true;
    NSLog("%s was called off the main thread and was refused"_ns, call);
    return false;
}

void KRExitProcess(int status) {
    if (exitHandler()) exitHandler()(status);
    else std::exit(status);
}

// -- Creation --------------------------------------------------------------------------------

NSApplication::NSApplication() {
    Ref<NSRunLoop> loop = NSRunLoop::mainRunLoop();
    loop->addCommonMode(NSModalPanelRunLoopMode);
    mEventSource = KRRunLoopSource::sourceWithCallback([] {}, 0);
    loop->addSource(mEventSource.get(), NSRunLoopCommonModes);
}

NSApplication::~NSApplication() {
    if (mEventSource) mEventSource->invalidate();
    for (auto *session : mSessions) delete session;
    if (mHiddenCloseObserver) NSNotificationCenter::defaultCenter()->removeObserver(mHiddenCloseObserver.get());
}

NSApplication *NSApplication::sharedApplication() {
    auto &slot = sharedSlot();
    if (!slot) {
        NSClass *cls = principalSlot();
        slot = cls ? kr_cast<NSApplication>(cls->createInstance()) : nullptr;
        if (!slot) slot = makeRef<NSApplication>();
        NSApp = slot.get();
    }
    return slot.get();
}

bool NSApplication::setPrincipalClass(NSClass *cls) {
    if (cls && (!cls->isSubclassOfClass(classObject()) || !cls->canCreateInstance())) return false;
    const Ref<NSApplication> &shared = sharedSlot();
    if (shared && shared->getClass() != (cls ? cls : classObject())) {
        NSLog("The application exists already; its class stays %@"_ns, shared->className());
        return false;
    }
    principalSlot() = cls;
    return true;
}

NSClass *NSApplication::principalClass() { return principalSlot(); }

void NSApplication::resetSharedApplication() {
    auto &slot = sharedSlot();
    if (!slot) return;
    Ref<NSApplication> app = slot;
    for (auto &w : std::vector<Ref<NSWindow>>(app->mOnScreen)) w->close();
    app->mOnScreen.clear();
    app->mReleasePending.clear();
    app->mSheets.clear();
    slot = nullptr;
    NSApp = nullptr;
}

void NSApplication::setExitHandler(std::function<void(int)> handler) { exitHandler() = std::move(handler); }

// -- Running ------------------------------------------------------------------------------------

void NSApplication::finishLaunching() {
    if (mLaunched) return;
    mLaunched = true;
    KRWindowServer::shared();
    runLaunchNotifications();
}

NSApplicationDelegate *NSApplication::appDelegate() const {
    return dynamic_cast<NSApplicationDelegate *>(mDelegate.get());
}

void NSApplicationDelegate::applicationOpenFiles(NSApplication *sender, const Ref<NSArray> &filenames) {
    bool opened = true;
    for (NSUInteger i = 0; filenames && i < filenames->count(); ++i)
        if (auto name = kr_cast<NSString>(filenames->objectAtIndex(i))) opened = applicationOpenFile(sender, name) && opened;
    if (sender) sender->replyToOpenOrPrint(opened ? NSApplicationDelegateReplySuccess : NSApplicationDelegateReplyFailure);
}

void NSApplication::runLaunchNotifications() {
    auto will = NSNotification::notificationWithName(NSApplicationWillFinishLaunchingNotification, self());
    if (auto *d = appDelegate()) d->applicationWillFinishLaunching(will.get());
    NSNotificationCenter::defaultCenter()->postNotification(will);
    openLaunchItems();
    auto did = NSNotification::notificationWithName(NSApplicationDidFinishLaunchingNotification, self());
    if (auto *d = appDelegate()) d->applicationDidFinishLaunching(did.get());
    NSNotificationCenter::defaultCenter()->postNotification(did);
    for (const std::string &url : std::exchange(mLaunchURLs, {})) {
        auto event = NSZentaEventDescriptor::zentaEventWithEventClass(kKRInternetEventClass, kKRGetURLEventID);
        event->setParamDescriptor(NSZentaEventDescriptor::descriptorWithString(NSSTR(url)), kKRDirectObjectKeyword);
        NSZentaEventManager::sharedZentaEventManager().dispatchEvent(event.get());
    }
}

namespace {
// "scheme:" of a URL: a letter, then letters, digits, "+", "-" or ".".
bool isURL(const std::string &argument) {
    const size_t colon = argument.find(':');
    if (colon == std::string::npos || colon < 2 || !std::isalpha(static_cast<unsigned char>(argument[0]))) return false;
    for (size_t i = 1; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(argument[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}
}  // namespace

void NSApplication::setLaunchArguments(const std::vector<std::string> &arguments) {
    mLaunchFiles.clear();
    mLaunchURLs.clear();
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        if (argument.empty()) continue;
        if (argument[0] == '-') {
            ++i;  // its value
            continue;
        }
        (isURL(argument) ? mLaunchURLs : mLaunchFiles).push_back(argument);
    }
}

void NSApplication::openLaunchItems() {
    std::vector<std::string> files = std::exchange(mLaunchFiles, {});
    NSApplicationDelegate *d = appDelegate();
    if (!d) return;
    if (files.empty()) {
        if (mLaunchURLs.empty()) _handleAEOpen();
        return;
    }
    auto names = NSMutableArray::array();
    for (const std::string &file : files) names->addObject(NSSTR(file));
    d->applicationOpenFiles(this, names);
}

void NSApplication::_handleAEOpen() {
    if (auto *d = appDelegate()) d->applicationShouldOpenUntitledFile(this);
}

void NSApplication::windowMiniaturizeChanged(NSWindow *) {
    bool anyMinimised = false, anyShown = false;
    for (NSWindow *window : mWindows) {
        if (window->isMiniaturized())
            anyMinimised = true;
        else if (window->isVisible())
            anyShown = true;
    }
    const bool hidden = anyMinimised && !anyShown;
    if (hidden == mHidden) return;
    mHidden = hidden;
    auto note = NSNotification::notificationWithName(
        hidden ? NSApplicationDidHideNotification : NSApplicationDidUnhideNotification, self());
    if (auto *d = appDelegate(); d && hidden) d->applicationDidHide(note.get());
    NSNotificationCenter::defaultCenter()->postNotification(note);
}

void NSApplication::screenParametersChanged() {
    auto note = NSNotification::notificationWithName(NSApplicationDidChangeScreenParametersNotification, self());
    if (auto *d = appDelegate()) d->applicationDidChangeScreenParameters(note.get());
    NSNotificationCenter::defaultCenter()->postNotification(note);
}

void NSApplication::run() {
    if (!KRCheckMainThread("NSApplication run")) return;
    Ref<NSApplication> keep(this);
    finishLaunching();
    mRunning = true;
    mStopRequested = false;
    while (!mStopRequested) {
        Ref<NSEvent> event = nextEventMatchingMask(NSAnyEventMask, KRTimeIntervalForever, NSDefaultRunLoopMode, true);
        if (event) sendEvent(event.get());
    }
    mRunning = false;
}

void NSApplication::stop(const id &) {
    if (KRModalSession *top = topSession()) {
        top->stopped = true;
        top->code = NSRunStoppedResponse;
    } else {
        mStopRequested = true;
    }
    postEvent(NSEvent::otherEventWithType(NSApplicationDefined, NSZeroPoint, 0, now(), 0, nullptr, kWakeSubtype, 0, 0),
              false);
}

void NSApplication::terminate(const id &) {
    if (!KRCheckMainThread("NSApplication terminate") || mTerminating) return;
    Ref<NSApplication> keep(this);
    NSApplicationTerminateReply reply = NSTerminateNow;
    if (auto *d = dynamic_cast<NSApplicationDelegate *>(mDelegate.get())) reply = d->applicationShouldTerminate(this);
    if (reply == NSTerminateCancel) return;
    if (reply == NSTerminateLater) {
        mAwaitingTerminateReply = true;
        return;
    }
    finishTerminate();
}

void NSApplication::replyToApplicationShouldTerminate(bool shouldTerminate) {
    if (!mAwaitingTerminateReply) return;
    mAwaitingTerminateReply = false;
    if (shouldTerminate) finishTerminate();
}

void NSApplication::finishTerminate() {
    mTerminating = true;
    auto note = NSNotification::notificationWithName(NSApplicationWillTerminateNotification, self());
    if (auto *d = dynamic_cast<NSApplicationDelegate *>(mDelegate.get())) d->applicationWillTerminate(note.get());
    NSNotificationCenter::defaultCenter()->postNotification(note);
    mStopRequested = true;
    KRExitProcess(0);
    mTerminating = false;  // only reached when a test's exit handler returns
}

void NSApplication::activateIgnoringOtherApps(bool) {
    if (mActive) return;
    mActive = true;
    auto center = NSNotificationCenter::defaultCenter();
    if (mHiddenCloseObserver) center->removeObserver(std::exchange(mHiddenCloseObserver, nullptr).get());
    for (auto &window : std::exchange(mHiddenOnDeactivate, {})) window->orderFront(nullptr);
    auto note = NSNotification::notificationWithName(NSApplicationDidBecomeActiveNotification, self());
    if (auto *d = appDelegate()) d->applicationDidBecomeActive(note.get());
    NSNotificationCenter::defaultCenter()->postNotification(note);
}

void NSApplication::requestUserAttention(NSRequestUserAttentionType type) {
    if (!mActive) KRWindowServer::shared()->requestUserAttention(type == NSCriticalRequest);
}

void NSApplication::deactivate() {
    if (!mActive) return;
    mActive = false;
    Ref<NSArray> list = windows();
    for (NSUInteger i = 0; list && i < list->count(); ++i) {
        auto window = kr_cast<NSWindow>(list->objectAtIndex(i));
        if (!window || !window->isVisible() || !window->hidesOnDeactivate()) continue;
        mHiddenOnDeactivate.push_back(window);
        window->orderOut(nullptr);
    }
    if (!mHiddenOnDeactivate.empty() && !mHiddenCloseObserver)
        mHiddenCloseObserver = NSNotificationCenter::defaultCenter()->addObserverForName(
            NSWindowWillCloseNotification, nullptr, [this](NSNotification *note) {
                auto &hidden = mHiddenOnDeactivate;
                hidden.erase(std::remove_if(hidden.begin(), hidden.end(),
                                            [&](auto &w) { return w.get() == note->object().get(); }),
                             hidden.end());
            });
    auto note = NSNotification::notificationWithName(NSApplicationDidResignActiveNotification, self());
    if (auto *d = appDelegate()) d->applicationDidResignActive(note.get());
    NSNotificationCenter::defaultCenter()->postNotification(note);
    // A loop running its own events (a modal editor) learns of it from the
    // queue; everywhere else the event, of no window, passes unhandled.
    postEvent(NSEvent::otherEventWithType(NSAppKitDefined, NSZeroPoint, 0, now(), 0, nullptr,
                                          NSApplicationDeactivatedEventType, 0, 0),
              false);
}

// -- The event queue ------------------------------------------------------------------------------

void NSApplication::postEvent(const Ref<NSEvent> &event, bool atStart) {
    if (!event) return;
    if (!NSThread::isMainThread()) {
        Ref<NSEvent> e = event;
        KRPerformOnMainThread([e, atStart] { if (NSApp) NSApp->postEvent(e, atStart); }, false);
        return;
    }
    QueuedEvent entry{event, mNextSequence++};
    if (atStart) {
        entry.sequence = 0;
        mQueue.push_front(entry);
    } else {
        mQueue.push_back(entry);
    }
    mEventSource->signal();
}

Ref<NSEvent> NSApplication::dequeueMatching(NSEventMask mask, bool dequeue) {
    KRModalSession *top = topSession();
    for (auto it = mQueue.begin(); it != mQueue.end();) {
        NSEvent *e = it->event.get();
        if (!(KREventMaskForEvent(e) & mask)) {
            ++it;
            continue;
        }
        NSWindow *w = e->window();
        bool refused = top && isUserInput(e) && it->sequence >= top->firstSequence && w && !windowAcceptsUserInput(w);
        if (refused) {
            if (e->type() == NSLeftMouseDown) NSBeep();
            it = mQueue.erase(it);
            continue;
        }
        Ref<NSEvent> found = it->event;
        if (dequeue && top && it->sequence < top->firstSequence) mPredatingModal.push_back(found.get());
        if (dequeue && found->type() == NSLeftMouseUp) mClickOrdering.mouseUpTaken = true;
        if (dequeue) mQueue.erase(it);
        return found;
    }
    return nullptr;
}

Ref<NSEvent> NSApplication::nextEventMatchingMask(NSEventMask mask, const NSDate *untilDate, const KRRunLoopMode &mode,
                                                  bool dequeue) {
    NSTimeInterval until = untilDate ? untilDate->timeIntervalSinceReferenceDate() : 0;
    return nextEventMatchingMask(mask, until, mode, dequeue);
}

Ref<NSEvent> NSApplication::nextEventMatchingMask(NSEventMask mask, NSTimeInterval untilDate, const KRRunLoopMode &mode,
                                                  bool dequeue) {
    if (!KRCheckMainThread("NSApplication nextEventMatchingMask")) return nullptr;
    Ref<NSApplication> keep(this);
    KRWindowServer *server = KRWindowServer::shared();
    for (;;) {
        server->pumpEvents();
        if (Ref<NSEvent> e = dequeueMatching(mask, dequeue)) return e;
        if (now() >= untilDate) {
            // One pass without waiting: due timers and queued work of the mode.
            NSRunLoop::mainRunLoop()->runMode(mode, untilDate);
            server->pumpEvents();
            return dequeueMatching(mask, dequeue);
        }
        if (!waitForEvents(mode, untilDate)) return nullptr;
    }
}

bool NSApplication::waitForEvents(const KRRunLoopMode &mode, NSTimeInterval untilDate) {
    double poll = KRWindowServer::shared()->pollInterval();
    NSTimeInterval deadline = untilDate;
    if (poll >= 0) deadline = std::min(deadline, now() + poll);
    NSRunLoop::mainRunLoop()->runMode(mode, deadline);
    return true;
}

void NSApplication::discardEventsMatchingMask(NSEventMask mask, NSEvent *beforeEvent) {
    for (auto it = mQueue.begin(); it != mQueue.end();) {
        if (beforeEvent && it->event.get() == beforeEvent) break;
        if (KREventMaskForEvent(it->event.get()) & mask) it = mQueue.erase(it);
        else ++it;
    }
}

namespace {

// What an event registers for undo is one step: its groups close when it ends.
struct EventUndoGroups {
    EventUndoGroups() { NSUndoManager::eventBegan(); }
    ~EventUndoGroups() { NSUndoManager::eventEnded(); }
};

}  // namespace

void NSApplication::sendEvent(NSEvent *event) {
    if (!event || !KRCheckMainThread("NSApplication sendEvent")) return;
    Ref<NSApplication> keep(this);
    EventUndoGroups undoGroups;
    Ref<NSEvent> previous = mCurrentEvent;
    mCurrentEvent = event;
    Ref<NSWindow> window = event->window();
    // Keys go to the key window, whichever window the display gave the
    // keyboard focus (a panel that never becomes key, shown over it, may
    // have it).
    const NSEventType type = event->type();
    if (type == NSKeyDown || type == NSKeyUp || type == NSFlagsChanged)
        if (NSWindow *key = keyWindow()) window = key;
    if (type == NSLeftMouseDown) mClickOrdering = {};
    auto early = std::find(mPredatingModal.begin(), mPredatingModal.end(), event);
    bool predates = early != mPredatingModal.end();
    if (predates) mPredatingModal.erase(early);
    bool blocked = window && isUserInput(event) && !predates && !window->acceptsUserInputNow();
    KRHelpTags::noteEvent(event, blocked ? nullptr : window.get());  // a blocked window shows no tips
    if (blocked) {
        if (event->type() == NSLeftMouseDown) NSBeep();
    } else if (takeKeyEquivalent(event, window.get())) {
        // a view or the main menu took the command-key press
    } else if (window) {
        window->sendEvent(event);
    }
    if (type == NSLeftMouseUp || (type == NSLeftMouseDown && mClickOrdering.mouseUpTaken)) finishClickOrdering();
    mCurrentEvent = previous;
    endOfPass();
}

// -- A click's window ordering --------------------------------------------------------------

void NSApplication::preventWindowOrdering() { mClickOrdering.prevented = true; }

void NSApplication::orderWindowForClick(NSWindow *window, bool delayed) {
    if (!window) return;
    if (delayed) {
        mClickOrdering.window = window;
        return;
    }
    // A window off screen (events handed to it directly) stays off.
    if (window->isVisible() && !isInFrontOfItsLevel(window)) window->orderFront(nullptr);
    if (!window->isKeyWindow()) window->makeKeyWindow();
}

void NSApplication::finishClickOrdering() {
    Ref<NSWindow> window = mClickOrdering.window.strong();
    const bool prevented = mClickOrdering.prevented;
    mClickOrdering = {};
    if (window && !prevented) orderWindowForClick(window.get(), false);
}

// No window of the same level was ordered in after it, its own child windows aside.
bool NSApplication::isInFrontOfItsLevel(NSWindow *window) const {
    auto it = std::find_if(mOnScreen.begin(), mOnScreen.end(), [&](auto &w) { return w.get() == window; });
    if (it == mOnScreen.end()) return false;
    return std::none_of(std::next(it), mOnScreen.end(), [&](auto &w) {
        return w->level() == window->level() && w->parentWindow() != window;
    });
}

bool NSApplication::takeKeyEquivalent(NSEvent *event, NSWindow *window) {
    if (!mMainMenu || event->type() != NSKeyDown || !(event->modifierFlags() & NSCommandKeyMask)) return false;
    if (window && window->performKeyEquivalent(event)) return true;
    return Ref<NSMenu>(mMainMenu)->performKeyEquivalent(event);
}

void NSApplication::setMainMenu(const Ref<NSMenu> &menu) { mMainMenu = menu; }

void NSApplication::scheduleEndOfPass() {
    if (mEndOfPassScheduled) return;
    mEndOfPassScheduled = true;
    NSRunLoop::mainRunLoop()->performInModes([] { if (NSApp) NSApp->endOfPass(); }, {NSRunLoopCommonModes});
}

void NSApplication::endOfPass() {
    mEndOfPassScheduled = false;
    for (auto &w : std::vector<Ref<NSWindow>>(mOnScreen)) w->displayIfNeeded();
    std::vector<Ref<NSWindow>> release;
    release.swap(mReleasePending);
}

// -- Actions --------------------------------------------------------------------------------------

NSObject *NSApplication::chainTarget(SEL action, NSWindow *window) {
    if (!window) return nullptr;
    for (NSResponder *r = window->firstResponder(); r; r = r->nextResponder())
        if (KRRespondsToAction(r, action)) return r;
    if (KRRespondsToAction(window, action)) return window;
    if (KRRespondsToAction(window->delegate(), action)) return window->delegate();
    return nullptr;
}

NSObject *NSApplication::targetForAction(SEL action, NSObject *target, const id &) {
    if (!action) return nullptr;
    if (target) return KRRespondsToAction(target, action) ? target : nullptr;
    if (NSObject *t = chainTarget(action, keyWindow())) return t;
    if (mainWindow() != keyWindow())
        if (NSObject *t = chainTarget(action, mainWindow())) return t;
    if (KRRespondsToAction(this, action)) return this;
    if (KRRespondsToAction(mDelegate.get(), action)) return mDelegate.get();
    return nullptr;
}

bool NSApplication::sendAction(SEL action, NSObject *target, const id &sender) {
    if (!KRCheckMainThread("NSApplication sendAction")) return false;
    Ref<NSObject> taker(targetForAction(action, target, sender));
    return taker && KRPerformAction(taker.get(), action, sender);
}

bool NSApplication::isFullKeyboardAccessEnabled() const {
    return (NSUserDefaults::standardUserDefaults()->integerForKey("AppleKeyboardUIMode"_ns) & 2) != 0;
}

bool NSApplication::tryToPerform(SEL action, const id &object) {
    if (NSResponder::tryToPerform(action, object)) return true;
    return KRPerformAction(mDelegate.get(), action, object);
}

// -- Windows --------------------------------------------------------------------------------------

Ref<NSArray> NSApplication::windows() const {
    auto list = NSMutableArray::array();
    for (NSWindow *w : mWindows) list->addObject(Ref<NSWindow>(w));
    return list;
}

NSWindow *NSApplication::windowWithWindowNumber(NSInteger number) const {
    for (NSWindow *w : mWindows)
        if (w->windowNumber() == number) return w;
    return nullptr;
}

void NSApplication::setMainInterfaceWindow(NSWindow *window) { mMainInterfaceWindow = window; }

void NSApplication::updateWindows() { endOfPass(); }

void NSApplication::windowCreated(NSWindow *window) { mWindows.push_back(window); }

void NSApplication::windowDestroyed(NSWindow *window) {
    mWindows.erase(std::remove(mWindows.begin(), mWindows.end(), window), mWindows.end());
    removeWindowsItem(window);
}

void NSApplication::windowOrderedIn(NSWindow *window) {
    auto it = std::find_if(mOnScreen.begin(), mOnScreen.end(), [&](auto &w) { return w.get() == window; });
    Ref<NSWindow> keep(window);
    if (it != mOnScreen.end()) mOnScreen.erase(it);
    mOnScreen.push_back(keep);
}

void NSApplication::windowOrderedOut(NSWindow *window) {
    auto it = std::find_if(mOnScreen.begin(), mOnScreen.end(), [&](auto &w) { return w.get() == window; });
    if (it == mOnScreen.end()) return;
    mReleasePending.push_back(*it);
    mOnScreen.erase(it);
    if (!keyWindow()) {
        for (auto r = mOnScreen.rbegin(); r != mOnScreen.rend(); ++r)
            if ((*r)->canBecomeKeyWindow()) {
                setKeyWindow(r->get());
                break;
            }
    }
    scheduleEndOfPass();
}

void NSApplication::setKeyWindow(NSWindow *window) {
    Ref<NSWindow> old = keyWindow();
    if (old.get() == window) return;
    mKeyWindow = window;
    if (old) old->resignKeyWindow();
    if (!window) return;
    window->becomeKeyWindow();
    KRWindowServer::shared()->windowBecameKey(window);
}

void NSApplication::setMainWindow(NSWindow *window) {
    Ref<NSWindow> old = mainWindow();
    if (old.get() == window) return;
    mMainWindow = window;
    if (old) old->resignMainWindow();
    if (window) window->becomeMainWindow();
}

bool NSApplication::windowAcceptsUserInput(const NSWindow *window) const {
    KRModalSession *top = topSession();
    if (!top || !window) return true;
    const NSWindow *modal = top->window.get();
    if (window == modal || window->worksWhenModal()) return true;
    for (const NSWindow *w = window; w; w = w->sheetParent() ? w->sheetParent() : w->parentWindow())
        if (w == modal) return true;
    return false;
}

// -- Modal windows and sessions ------------------------------------------------------------------------

KRModalSession *NSApplication::topSession() const { return mSessions.empty() ? nullptr : mSessions.back(); }

NSWindow *NSApplication::modalWindow() const {
    KRModalSession *top = topSession();
    return top ? top->window.get() : nullptr;
}

bool NSApplication::isModalStopped() const {
    KRModalSession *top = topSession();
    return top && top->stopped;
}

NSModalSession NSApplication::beginModalSessionForWindow(NSWindow *window) {
    if (!window || !KRCheckMainThread("NSApplication beginModalSessionForWindow")) return nullptr;
    auto *session = new KRModalSession;
    session->window = window;
    session->firstSequence = mNextSequence;
    mSessions.push_back(session);
    window->makeKeyAndOrderFront(nullptr);
    return session;
}

NSInteger NSApplication::runModalSession(NSModalSession session) {
    if (!KRCheckMainThread("NSApplication runModalSession")) return NSRunAbortedResponse;
    if (std::find(mSessions.begin(), mSessions.end(), session) == mSessions.end()) return NSRunAbortedResponse;
    Ref<NSApplication> keep(this);
    NSTimeInterval past = now() - 1;
    for (int handled = 0; !session->stopped && handled < 256; ++handled) {
        Ref<NSEvent> e = nextEventMatchingMask(NSAnyEventMask, past, NSModalPanelRunLoopMode, true);
        if (!e) break;
        sendEvent(e.get());
        if (std::find(mSessions.begin(), mSessions.end(), session) == mSessions.end()) return NSRunAbortedResponse;
    }
    endOfPass();
    return session->stopped ? session->code : NSRunContinuesResponse;
}

void NSApplication::endModalSession(NSModalSession session) {
    if (!KRCheckMainThread("NSApplication endModalSession")) return;
    auto it = std::find(mSessions.begin(), mSessions.end(), session);
    if (it == mSessions.end()) return;
    mSessions.erase(it);
    mPredatingModal.clear();
    delete session;
}

NSInteger NSApplication::runModalForWindow(NSWindow *window) {
    NSModalSession session = beginModalSessionForWindow(window);
    if (!session) return NSRunAbortedResponse;
    Ref<NSApplication> keep(this);
    if (KRTerminalFrontEnd *front = KRTerminalFrontEnd::current()) front->modalWindowStarted(window);
    while (!session->stopped) {
        Ref<NSEvent> e = nextEventMatchingMask(NSAnyEventMask, KRTimeIntervalForever, NSModalPanelRunLoopMode, true);
        if (e && !session->stopped) sendEvent(e.get());
        if (std::find(mSessions.begin(), mSessions.end(), session) == mSessions.end()) return NSRunAbortedResponse;
    }
    NSInteger code = session->code;
    endModalSession(session);
    return code;
}

void NSApplication::stopModalWithCode(NSInteger code) {
    KRModalSession *top = topSession();
    if (!top) return;
    top->stopped = true;
    top->code = code;
    postEvent(NSEvent::otherEventWithType(NSApplicationDefined, NSZeroPoint, 0, now(), 0, nullptr, kWakeSubtype, 0, 0),
              false);
}

void NSApplication::stopModal() { stopModalWithCode(NSRunStoppedResponse); }
void NSApplication::abortModal() { stopModalWithCode(NSRunAbortedResponse); }

// -- Sheets ---------------------------------------------------------------------------------------------

namespace {
// The sheet hangs from the bottom of the window's title bar, centred, or
// where the window's delegate puts the rect it hangs from.
void placeSheet(NSWindow *sheet, NSWindow *docWindow) {
    const NSRect doc = docWindow->frame();
    const CGFloat bar = (docWindow->styleMask() & NSTitledWindowMask) ? NSWindow::titleBarHeight() : 0;
    NSRect from = NSMakeRect(0, doc.size.height - bar, doc.size.width, 0);
    if (auto *delegate = dynamic_cast<KRSheetPositioning *>(docWindow->delegate()))
        from = delegate->windowWillPositionSheet(docWindow, sheet, from);
    const NSSize size = sheet->frame().size;
    sheet->setFrameOrigin(NSMakePoint(std::floor(doc.origin.x + NSMidX(from) - size.width / 2),
                                      doc.origin.y + NSMinY(from) - size.height));
}
}  // namespace

void NSApplication::beginSheet(NSWindow *sheet, NSWindow *docWindow, NSObject *modalDelegate, SEL didEndSelector,
                               void *contextInfo) {
    auto record = std::make_unique<Sheet>();
    record->delegate = modalDelegate;
    record->didEndSelector = didEndSelector;
    record->contextInfo = contextInfo;
    if (!sheet || !docWindow || !KRCheckMainThread("NSApplication beginSheet")) return;
    if (docWindow->attachedSheet()) {
        NSLog("A window can show one sheet at a time; the second sheet was not shown."_ns);
        return;
    }
    record->sheet = sheet;
    record->docWindow = docWindow;
    sheet->setSheetParent(docWindow);
    placeSheet(sheet, docWindow);
    docWindow->setAttachedSheet(sheet);
    mSheets.push_back(std::move(record));
    NSNotificationCenter::defaultCenter()->postNotificationName(NSWindowWillBeginSheetNotification, Ref<NSWindow>(docWindow));
    sheet->makeKeyAndOrderFront(nullptr);
}

void NSApplication::beginSheet(NSWindow *sheet, NSWindow *docWindow, std::function<void(NSInteger)> completion) {
    beginSheet(sheet, docWindow, nullptr, SEL(), nullptr);
    if (!mSheets.empty() && mSheets.back()->sheet.get() == sheet) mSheets.back()->completion = std::move(completion);
}

void NSApplication::endSheet(NSWindow *sheet, NSInteger returnCode) {
    auto it = std::find_if(mSheets.begin(), mSheets.end(), [&](auto &s) { return s->sheet.get() == sheet; });
    if (it == mSheets.end()) return;
    std::unique_ptr<Sheet> record = std::move(*it);
    mSheets.erase(it);
    if (NSWindow *doc = record->docWindow.get()) {
        doc->setAttachedSheet(nullptr);
        if (sheet->isKeyWindow()) doc->makeKeyWindow();
    }
    sheet->setSheetParent(nullptr);
    if (NSWindow *doc = record->docWindow.get())
        NSNotificationCenter::defaultCenter()->postNotificationName(NSWindowDidEndSheetNotification, Ref<NSWindow>(doc));
    if (record->completion) {
        record->completion(returnCode);
        return;
    }
    KRSendDidEnd(record->delegate.get(), record->didEndSelector, sheet, returnCode, record->contextInfo);
}

void KRSendDidEnd(NSObject *delegate, SEL didEndSelector, NSObject *sender, NSInteger returnCode, void *contextInfo) {
    Ref<NSObject> keep(delegate);
    if (!delegate || !didEndSelector) return;
    if (auto *modal = dynamic_cast<KRModalDelegate *>(delegate))
        modal->modalDidEnd(didEndSelector, sender, returnCode, contextInfo);
    else if (delegate->respondsToSelector(didEndSelector))
        delegate->performSelector(didEndSelector, Ref<NSObject>(sender), NSNumber::numberWithInteger(returnCode));
}
