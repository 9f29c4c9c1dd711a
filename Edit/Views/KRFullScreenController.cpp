// The full-screen controller's windows: building them, the first show and
// hide, the menu bar that follows the pointer, the hover coordination of the
// strip, the toolbar and the menu bar, the pins and settings, and leaving.
#include "Edit/Views/KRFullScreenController.h"

#include "Edit/Views/EditMgr.h"

#include "Browser/views/KRThumbView.h"
#include "Utils/PreferenceKeys.h"
#include "platform/AppKit/KRWindowServer.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSPopUpButton.h"
#include "platform/AppKit/NSScreen.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/NSColor.h"
#include "ui/controls/KREdgeBox.h"
#include "ui/controls/KRGrowBar.h"
#include "ui/controls/KRToolbarView.h"
#include "ui/controls/ThumbScrollView.h"

KR_DEFINE_CLASS(KRFullScreenController, NSResponder)
KR_METHODS(KRFullScreenController) {
    cls.addMethod("toggleThumbView:", &KRFullScreenController::toggleThumbView);
    cls.addMethod("toggleToolbar:", &KRFullScreenController::toggleToolbar);
    cls.addMethod("thumbnailLocationAction:", &KRFullScreenController::thumbnailLocationAction);
    cls.addMethod("thumbnailRowsAction:", &KRFullScreenController::thumbnailRowsAction);
    cls.addMethod("thumbnailAlbumAction:", &KRFullScreenController::thumbnailAlbumAction);
    cls.addMethod("relocateThumbView:", &KRFullScreenController::relocateThumbView);
    cls.addMethod("initialAnimateOn", &KRFullScreenController::initialAnimateOn);
    cls.addMethod("initialAnimateOff", &KRFullScreenController::initialAnimateOff);
    cls.addMethod("growBarBeginResizeWindow:", &KRFullScreenController::growBarBeginResizeWindow);
    cls.addMethod("growBarDidResizeWindow:", &KRFullScreenController::growBarDidResizeWindow);
    cls.addMethod("growBarEndResizeWindow:", &KRFullScreenController::growBarEndResizeWindow);
}

namespace {
// The options of every full-screen UI mode: the menu bar shows on demand,
// process switching is off.
constexpr unsigned kUIModeOptions = kKRSystemUIOptionsMenuTie;
constexpr int kNormalMode = 0, kContentHiddenMode = 2, kAllHiddenMode = 3;
// Heights of the band at the top that shows or hides the menu bar.
constexpr CGFloat kMenuBandShown = 52, kMenuBandHidden = 5;
constexpr CGFloat kHUDPanelRise = 92;
constexpr CGFloat kStripEdges = 16;
constexpr unsigned kWidthAndHeight = NSViewWidthSizable | NSViewHeightSizable;

NSUserDefaults *defaults() { return NSUserDefaults::standardUserDefaults().get(); }
NSInteger floating() { return CGWindowLevelForKey(kCGFloatingWindowLevelKey); }
void setUIMode(int mode, unsigned options) { KRWindowServer::shared()->setSystemUIMode(mode, options); }

// The full-screen window passes its mouse moves to the controller (the
// menu bar follows the pointer) before its sibling tracking.
class FullScreenWindow final : public DisappearingWindow {
public:
    FullScreenWindow(NSRect r, KRFullScreenController *owner)
        : DisappearingWindow(r, NSBorderlessWindowMask, NSBackingStoreBuffered, false), mOwner(owner) {}
    void mouseMoved(NSEvent *event) override {
        if (Ref<KRFullScreenController> owner = mOwner.strong()) owner->mouseMoved(event);
        DisappearingWindow::mouseMoved(event);
    }

private:
    KRWeak<KRFullScreenController> mOwner;
};

Ref<DisappearingWindow> auxiliaryWindow(NSRect r, const char *title, KRFullScreenController *owner,
                                        NSInteger levelOffset) {
    auto w = makeRef<DisappearingWindow>(r, NSBorderlessWindowMask, NSBackingStoreBuffered, false,
                                         DisappearingWindowTypeSlide);
    w->setReleasedWhenClosed(false);
    w->setDelegate(owner);
    w->setTitle(NSString::stringWithUTF8String(title));
    w->setLevel(floating() + levelOffset);
    w->setKeyEventHandler(owner);
    w->setHasShadow(false);
    w->setOpaque(false);
    w->setAlphaValue(0.999);
    return w;
}

// A sender's tag (menu items and controls), 0 for anything else.
NSInteger tagOf(const id &sender) {
    auto *item = dynamic_cast<NSValidatedUserInterfaceItem *>(sender.get());
    return item ? item->tag() : 0;
}

int numberIn(NSNotification *n, const Ref<NSString> &key, int fallback) {
    NSDictionary *info = n && n->userInfo() ? n->userInfo().get() : nullptr;
    auto *number = info ? kr_cast<NSNumber>(info->objectForKey(key).get()) : nullptr;
    return number ? number->intValue() : fallback;
}
}  // namespace

// -- Creation

KRFullScreenController::KRFullScreenController(EditMgr *controller, NSView *mainView, KRThumbView *thumbView,
                                               KRToolbarView *toolbarView, NSScreen *screen) {
    mViewController = controller;
    mMainView = Ref<NSView>(mainView);
    mThumbView = Ref<KRThumbView>(thumbView);
    readStripDefaults();
    Ref<NSArray> screens = NSScreen::screens();
    bool menuScreen = screen && screens && screens->count() > 0 && screen->isEqual(screens->objectAtIndex(0));
    NSRect r = screen ? screen->frame() : NSZeroRect;
    if (defaults()->boolForKey(kFullScreenDebugKey)) r.size.width *= 0.75;
    mCurrentScreenRect = r;
    buildFullScreenWindow(r);
    buildThumbWindow(r, menuScreen);
    auto center = NSNotificationCenter::defaultCenter();
    center->addObserver(this, SEL("relocateThumbView:"), kMoveThumbViewNotification, nullptr);
    center->addObserver(this, SEL("relocateThumbView:"), kThumbViewSetRowsNotification, nullptr);
    if (menuScreen) mThumbWindow->tieToMainMenu();
    if (mThumbView) {
        mThumbView->setRowsOrColumns(mThumbWindowRows);
        mThumbView->setUsesCustomBackgroundColor(true);
        mThumbView->setBackgroundColor(NSColor::colorWithCalibratedWhite(0.14, 1));
        mThumbView->useBlackScroller();
    }
    mThumbScrollView->setDrawsBackground(false);
    buildToolWindow(r, toolbarView);
    mThumbWindow->setMoveTrackingSibling(mToolWindow.get());
    mToolWindow->setMoveTrackingSibling(mThumbWindow.get());
}

Ref<KRFullScreenController> KRFullScreenController::controllerWith(EditMgr *controller, NSView *mainView,
                                                                   KRThumbView *thumbView,
                                                                   KRToolbarView *toolbarView, NSScreen *screen) {
    auto c = makeRef<KRFullScreenController>(controller, mainView, thumbView, toolbarView, screen);
    c->start();
    return c;
}

// The steps that hand the controller out (layout callbacks, delayed
// performs) run once it is held.
void KRFullScreenController::start() {
    layoutThumbAndToolViews();
    mToolWindow->instantOffIfNecessary();
    mThumbWindow->instantOffIfNecessary();
    mToolWindow->orderFront(nullptr);
    mThumbWindow->orderFront(nullptr);
    performSelector(SEL("initialAnimateOn"), nullptr, kInitialShowDelay);
    performSelector(SEL("initialAnimateOff"), nullptr, kInitialHideDelay);
    if (mMainView) mWindow->makeFirstResponder(mMainView.get());
    mWindow->makeKeyAndOrderFront(nullptr);
}

KRFullScreenController::~KRFullScreenController() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

void KRFullScreenController::readStripDefaults() {
    NSInteger location = defaults()->integerForKey(kFullScreenThumbLocationKey);
    NSInteger rows = defaults()->integerForKey(kFullScreenThumbRowsKey);
    mThumbWindowLocation = location >= kTop && location <= kRight ? int(location) : kTop;
    mThumbWindowRows = rows >= 1 && rows <= 4 ? int(rows) : 1;
}

void KRFullScreenController::buildFullScreenWindow(NSRect r) {
    mWindow = makeRef<FullScreenWindow>(r, this);
    mWindow->setReleasedWhenClosed(false);
    mWindow->setDelegate(this);
    mWindow->setAlphaValue(1);
    mWindow->setOpaque(false);
    mWindow->setHasShadow(false);
    mWindow->setBackgroundColor(NSColor::clearColor());
    setUIMode(kContentHiddenMode, kUIModeOptions);
    mWindow->setLevel(floating());
    mWindow->makeKeyAndOrderFront(nullptr);
    if (!mMainView) return mWindow->setTitle("Full Screen"_ns);
    mWindow->setInitialFirstResponder(mMainView.get());
    mMainView->setFrame(NSMakeRect(0, 0, r.size.width, r.size.height));
    mWindow->contentView()->addSubview(mMainView);
    mWindow->setTitle("Full Screen"_ns);
}

void KRFullScreenController::buildThumbWindow(NSRect r, bool menuScreen) {
    const CGFloat s = kDefaultThumbSize, h = s + kGrowBand + kMenuBarHeight;
    CGFloat y0 = r.origin.y + r.size.height - s - kGrowBand - (menuScreen ? kMenuBarHeight : 0);
    mThumbWindow = auxiliaryWindow(NSMakeRect(r.origin.x, y0, r.size.width, h), "Thumb Window", this, 1);
    mThumbWindow->setMaxSize(NSMakeSize(0.333 * r.size.width, 0.333 * r.size.height));
    auto content = makeRef<TransparentView>(NSMakeRect(0, 0, r.size.width, h));
    mThumbWindow->setContentView(content);
    mThumbEdgeBox = makeRef<KREdgeBox>(NSMakeRect(0, kGrowBand, r.size.width, s));
    mThumbEdgeBox->setEdges(int(kStripEdges));
    content->addSubview(mThumbEdgeBox);
    mThumbScrollView = makeRef<ThumbScrollView>(NSMakeRect(0, 0, r.size.width, s));
    mThumbScrollView->setHasHorizontalScroller(true);
    if (mThumbView) {
        mThumbView->setFrameSize(mThumbScrollView->contentSize());
        mThumbScrollView->setDocumentView(mThumbView);
    }
    mThumbScrollView->setAutoresizingMask(kWidthAndHeight);
    mThumbEdgeBox->addSubview(mThumbScrollView);
    mGrowBar = makeRef<KRGrowBar>(NSRect{{0, 0}, content->frame().size});
    mGrowBar->setDelegate(this);
    content->addSubview(mGrowBar);
}

void KRFullScreenController::buildToolWindow(NSRect r, KRToolbarView *toolbarView) {
    CGFloat tw = r.size.width, offset = 0;
    if (r.size.width > kWidestToolbar) tw = kWidestToolbar, offset = (r.size.width - kWidestToolbar) / 2;
    mToolWindow =
        auxiliaryWindow(NSMakeRect(r.origin.x + offset, r.origin.y, tw, kToolWindowHeight), "Tool Window", this, 2);
    auto content = makeRef<TransparentView>(NSMakeRect(0, 0, tw, kToolWindowHeight));
    mToolWindow->setContentView(content);
    auto box = makeRef<KREdgeBox>(NSMakeRect(0, 0, tw, kPinnedToolbar));
    box->setUseArt(true);
    content->addSubview(box);
    if (!toolbarView) return;
    Ref<KRToolbarView> bar(toolbarView);
    bar->setFrame(NSMakeRect(1, 0, tw - 2, kPinnedToolbar - 1));
    bar->setAcceptsFirstMouse(true);
    bar->setBackgroundColor(NSColor::colorWithCalibratedWhite(0.14, 0));
    bar->setPunchThrough(false);
    box->addSubview(bar);
    bar->layoutViews();
}

// -- State

bool KRFullScreenController::showPlacard() const { return defaults()->boolForKey(kShowFullScreenThumbnailsKey); }
bool KRFullScreenController::showTools() const { return defaults()->boolForKey(kShowFullScreenToolbarKey); }

void KRFullScreenController::showThumbWindow() {
    mThumbWindow->animateOn();
    mThumbWindow->setLevel(floating() + 1);
}

void KRFullScreenController::showToolWindow() {
    mToolWindow->animateOn();
    mToolWindow->setLevel(floating() + 2);
}

bool KRFullScreenController::validateMenuItem(NSMenuItem *item) {
    Ref<EditMgr> vc = mViewController.strong();
    return vc && vc->validateMenuItem(item);
}

NSPoint KRFullScreenController::centeredPointForHUDPanel() const {
    if (!mMainView || !mWindow) return NSZeroPoint;
    NSRect r = mMainView->convertRectToView(mMainView->bounds(), nullptr);
    return mWindow->convertBaseToScreen(NSMakePoint(r.origin.x + r.size.width / 2, kHUDPanelRise));
}

void KRFullScreenController::keyDown(NSEvent *event) {
    if (mMainView) mMainView->keyDown(event);
}

NSUndoManager *KRFullScreenController::windowWillReturnUndoManager(NSWindow *) {
    Ref<EditMgr> vc = mViewController.strong();
    NSWindow *main = vc ? vc->documentWindow() : nullptr;
    return main ? main->undoManager() : nullptr;
}

void KRFullScreenController::windowDidResignKey(NSNotification *notification) {
    if (mFinishing || !notification || !NSApp) return;
    auto *w = kr_cast<NSWindow>(notification->object().get());
    if (w && NSApp->keyWindow() == w) mWindow->makeKeyAndOrderFront(nullptr);
}

// -- Pins and strip settings

void KRFullScreenController::toggleThumbView(const id &) {
    unsuspendAll();
    defaults()->setBool(!showPlacard(), kShowFullScreenThumbnailsKey);
    defaults()->synchronize();
    layoutThumbAndToolViews();
    unsuspendAll();
}

void KRFullScreenController::toggleToolbar(const id &) {
    unsuspendAll();
    defaults()->setBool(!showTools(), kShowFullScreenToolbarKey);
    defaults()->synchronize();
    layoutThumbAndToolViews();
    unsuspendAll();
}

void KRFullScreenController::thumbnailLocationAction(const id &sender) {
    NSInteger tag = tagOf(sender);
    if (tag == 0) return;
    defaults()->setInteger(tag, kFullScreenThumbLocationKey);
    NSNotificationCenter::defaultCenter()->postNotificationName(
        kMoveThumbViewNotification, self(),
        NSDictionary::dictionaryWithObject(NSNumber::numberWithInt(int(tag)), kThumbViewLocationKey));
}

void KRFullScreenController::thumbnailRowsAction(const id &sender) {
    NSInteger tag = tagOf(sender);
    if (tag == 0) return;
    defaults()->setInteger(tag, kFullScreenThumbRowsKey);
    NSNotificationCenter::defaultCenter()->postNotificationName(
        kThumbViewSetRowsNotification, self(),
        NSDictionary::dictionaryWithObject(NSNumber::numberWithInt(int(tag)), kThumbViewRowsKey));
}

// Out-of-range values (a stray sender) keep the strip where it is.
void KRFullScreenController::relocateThumbView(NSNotification *notification) {
    Ref<KRFullScreenController> keep(this);
    unsuspendAll();
    if (notification) {
        int location = numberIn(notification, kThumbViewLocationKey, mThumbWindowLocation);
        int rows = numberIn(notification, kThumbViewRowsKey, mThumbWindowRows);
        if (location >= kTop && location <= kRight) mThumbWindowLocation = location;
        if (rows >= 1 && rows <= 4) mThumbWindowRows = rows;
    }
    layoutThumbAndToolViews();
    unsuspendAll();
}

// -- Leaving

void KRFullScreenController::beginExitFromFullscreen() {
    Ref<KRFullScreenController> keep(this);
    if (isThumbWindowVisible()) mThumbWindow->animateOff();
    if (isToolWindowVisible()) mToolWindow->animateOff();
}

void KRFullScreenController::exit() {
    mFinishing = true;
    mThumbWindow->close();
    mToolWindow->close();
}

// The full-screen window always holds the pointer: its fade ignores it.
void KRFullScreenController::done() {
    Ref<KRFullScreenController> keep(this);
    mFinishing = true;
    NSObject::cancelPreviousPerformRequestsWithTarget(this);
    mWindow->animateOffWithDuration(DisappearingWindow::kShowHideDuration, true);
    mWindow->setContentView(makeRef<NSView>(NSZeroRect));
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    mWindow->close();
    setUIMode(kNormalMode, 0);
}

// -- The first show and hide

Ref<SVMultiWindowAnimation> &KRFullScreenController::animationFor(Ref<SVMultiWindowAnimation> &slot) {
    if (!slot) slot = makeRef<SVMultiWindowAnimation>(DisappearingWindow::kShowHideDuration, SVAnimationLinear);
    return slot;
}

void KRFullScreenController::initialAnimateOn() {
    if (mFinishing) return;
    Ref<KRFullScreenController> keep(this);
    Ref<SVMultiWindowAnimation> animation;
    for (DisappearingWindow *w : {mToolWindow.get(), mThumbWindow.get()}) {
        if (!w) continue;
        w->display();
        w->addAnimateOnToAnimation(animationFor(animation).get());
    }
    if (!animation) return;
    if (!showPlacard() && mThumbWindowLocation == kTop) _showMenuBar();
    animation->startAnimation();
    mThumbWindow->setLevel(floating() + 1);
    mToolWindow->setLevel(floating() + 2);
    mWindow->makeKeyAndOrderFront(nullptr);
}

void KRFullScreenController::initialAnimateOff() {
    if (mFinishing) return;
    Ref<KRFullScreenController> keep(this);
    Ref<SVMultiWindowAnimation> animation;
    std::pair<DisappearingWindow *, bool> windows[] = {{mToolWindow.get(), showTools()},
                                                       {mThumbWindow.get(), showPlacard()}};
    for (auto [w, pinned] : windows) {
        if (!w) continue;
        if (pinned) {
            w->enableAutoKey();
            continue;
        }
        animationFor(animation);
        w->enableAutoHide();
        w->addAnimateOffToAnimation(animation.get());
    }
    if (!animation) return;
    if (!showPlacard() && !PreferenceKeys::systemVersionIsTiger()) mThumbWindow->hideMenu();
    animation->startAnimation();
    if (!showPlacard()) mThumbWindow->hideMenu();
}

// -- The menu bar

void KRFullScreenController::_showMenuBar() {
    willAnimateOn(nullptr);
    setUIMode(kContentHiddenMode, kUIModeOptions);
    mMenuBarShown = true;
}

void KRFullScreenController::_hideMenuBar() {
    willAnimateOff(nullptr);
    setUIMode(kAllHiddenMode, kUIModeOptions);
    mMenuBarShown = false;
}

void KRFullScreenController::_enableMenuBarAutoHider() {
    unsuspendAll();
    mWindow->setAcceptsMouseMovedEvents(true);
    mMenuBarAutoHide = true;
}

void KRFullScreenController::_disableMenuBarAutoHider() {
    unsuspendAll();
    mMenuBarAutoHide = false;
}

void KRFullScreenController::mouseMoved(NSEvent *) {
    if (!mMenuBarAutoHide || !mWindow || !mWindow->contentView()) return;
    NSRect bounds = mWindow->contentView()->bounds();
    CGFloat band = mMenuBarShown ? kMenuBandShown : kMenuBandHidden;
    NSRect top = NSMakeRect(bounds.origin.x, bounds.origin.y + bounds.size.height - band, bounds.size.width, band);
    NSPoint screen = NSEvent::mouseLocation(), origin = mWindow->frame().origin;
    bool inside = NSMouseInRect(NSMakePoint(screen.x - origin.x, screen.y - origin.y), top, false);
    if (inside && !mMenuBarShown) _showMenuBar();
    else if (!inside && mMenuBarShown) _hideMenuBar();
}

// -- Hover coordination

void KRFullScreenController::mouseEntered(NSEvent *event) {
    void *data = event ? event->userData() : nullptr;
    for (DisappearingWindow *w : {mThumbWindow.get(), mToolWindow.get(), mWindow.get()})
        if (w && data == static_cast<void *>(w)) return w->instantOnIfNecessary();
}

void KRFullScreenController::mouseExited(NSEvent *event) {
    void *data = event ? event->userData() : nullptr;
    DisappearingWindow *w = nullptr;
    if (data == static_cast<void *>(mThumbWindow.get()) && !showPlacard()) w = mThumbWindow.get();
    if (data == static_cast<void *>(mToolWindow.get()) && !showTools()) w = mToolWindow.get();
    if (!w || w->mouseInsideWindow()) return;
    Ref<KRFullScreenController> keep(this);
    w->animateOff();
    mWindow->makeKeyAndOrderFront(nullptr);
}

void KRFullScreenController::suspendMenu() {
    if (!mMenuBarAutoHide) return;
    mSuspendAutoMenu = true;
    mMenuBarAutoHide = false;
}

void KRFullScreenController::resumeMenu() {
    if (!mSuspendAutoMenu) return;
    mSuspendAutoMenu = false;
    mMenuBarAutoHide = true;
}

void KRFullScreenController::suspend(DisappearingWindow *w, bool &flag) {
    flag = true;
    if (!w) return;
    w->disableAutoHide();
    w->enableAutoKey();
}

void KRFullScreenController::resume(DisappearingWindow *w, bool &flag) {
    flag = false;
    if (!w) return;
    w->enableAutoHide();
    w->disableAutoKey();
}

void KRFullScreenController::willAnimateOn(DisappearingWindow *w) {
    if (isSide()) {
        if (w && w == mThumbWindow.get()) {
            suspendMenu();
            if (!showTools()) suspend(mToolWindow.get(), mSuspendAutoTool);
        } else if (w && w == mToolWindow.get()) {
            suspendMenu();
            if (!showPlacard()) suspend(mThumbWindow.get(), mSuspendAutoThumb);
        } else if (!w && mMenuBarAutoHide) {
            if (!showTools()) suspend(mToolWindow.get(), mSuspendAutoTool);
            if (!showPlacard()) suspend(mThumbWindow.get(), mSuspendAutoThumb);
        }
    }
    if (!mThumbScrollView) return;
    if (NSPopUpButton *settings = mThumbScrollView->settingsPopUpButton()) settings->setHidden(false);
    mThumbScrollView->setHidden(false);
}

void KRFullScreenController::willAnimateOff(DisappearingWindow *w) {
    if (!isSide()) return;
    if (w && w == mThumbWindow.get()) {
        resumeMenu();
        if (!showTools()) resume(mToolWindow.get(), mSuspendAutoTool);
    } else if (w && w == mToolWindow.get()) {
        resumeMenu();
        if (!showPlacard()) resume(mThumbWindow.get(), mSuspendAutoThumb);
    } else if (!w && mMenuBarAutoHide) {
        if (!showTools()) resume(mToolWindow.get(), mSuspendAutoTool);
        if (!showPlacard()) resume(mThumbWindow.get(), mSuspendAutoThumb);
    }
}

void KRFullScreenController::unsuspendAll() {
    resumeMenu();
    if (!showTools()) resume(mToolWindow.get(), mSuspendAutoTool);
    if (!showPlacard()) resume(mThumbWindow.get(), mSuspendAutoThumb);
}
