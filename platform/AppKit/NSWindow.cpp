#include "platform/AppKit/NSWindow.h"

#include "platform/AppKit/NSControl.h"

#include "platform/AppKit/KRHelpTags.h"
#include "platform/AppKit/KRKitDrawing.h"
#include "platform/AppKit/KRWindowServer.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSCursor.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSScreen.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSTextView.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/AppKit/NSToolbar.h"
#include "platform/Graphics/KRText.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>
#include <unordered_set>
#include <cmath>

KR_DEFINE_CLASS(NSWindow, NSResponder)
KR_DEFINE_CLASS(NSPanel, NSWindow)
KR_DEFINE_CLASS(KRWindowFrameView, NSView)

KR_METHODS(NSWindow) {
    cls.addMethod("performClose:", &NSWindow::performClose);
    cls.addMethod("miniaturize:", &NSWindow::miniaturize);
    cls.addMethod("deminiaturize:", &NSWindow::deminiaturize);
    cls.addMethod("performMiniaturize:", &NSWindow::performMiniaturize);
    cls.addMethod("zoom:", &NSWindow::zoom);
    cls.addMethod("performZoom:", &NSWindow::performZoom);
    cls.addMethod("makeKeyAndOrderFront:", &NSWindow::makeKeyAndOrderFront);
    cls.addMethod("orderFront:", &NSWindow::orderFront);
    cls.addMethod("orderOut:", &NSWindow::orderOut);
    cls.addMethod("selectNextKeyView:", &NSWindow::selectNextKeyView);
    cls.addMethod("selectPreviousKeyView:", &NSWindow::selectPreviousKeyView);
    cls.addMethod("undo:", &NSWindow::undo);
    cls.addMethod("redo:", &NSWindow::redo);
}

namespace {
NSInteger gNextWindowNumber = 1;

bool hasTitleBar(unsigned style) { return (style & NSTitledWindowMask) != 0; }

NSRect transformRectToBase(const NSView *view, NSRect r) { return view->convertRectToView(r, nullptr); }

// a and b as one rectangle when together they make one, else the larger.
NSRect joined(NSRect a, NSRect b) {
    if (NSIsEmptyRect(a) || NSContainsRect(b, a)) return b;
    if (NSIsEmptyRect(b) || NSContainsRect(a, b)) return a;
    bool rows = NSMinY(a) == NSMinY(b) && NSMaxY(a) == NSMaxY(b) && NSMaxX(a) >= NSMinX(b) && NSMaxX(b) >= NSMinX(a);
    bool columns = NSMinX(a) == NSMinX(b) && NSMaxX(a) == NSMaxX(b) && NSMaxY(a) >= NSMinY(b) && NSMaxY(b) >= NSMinY(a);
    if (rows || columns) return NSUnionRect(a, b);
    return a.size.width * a.size.height >= b.size.width * b.size.height ? a : b;
}

// A rectangle of `rect` (base coordinates) that the view and its subviews
// paint over opaquely: an opaque view its visible part, another what its
// subviews cover together (the zero rect for none).
NSRect opaqueCover(const NSView *view, NSRect rect) {
    CGAffineTransform t = view->transformToBase();
    if (view->isHidden() || t.b != 0 || t.c != 0) return NSZeroRect;  // turned: no rectangle
    NSRect mine = NSIntersectionRect(transformRectToBase(view, view->bounds()), rect);
    if (NSIsEmptyRect(mine) || view->isOpaque()) return mine;
    NSRect cover = NSZeroRect;
    for (const Ref<NSView> &sub : view->subviewList()) cover = joined(cover, opaqueCover(sub.get(), mine));
    return cover;
}

// What of `rect` a cover inside it leaves, when that is one rectangle
// (otherwise all of it).
NSRect uncovered(NSRect rect, NSRect cover) {
    if (NSIsEmptyRect(cover)) return rect;
    if (NSContainsRect(cover, rect)) return NSZeroRect;
    bool tall = NSMinY(cover) <= NSMinY(rect) && NSMaxY(cover) >= NSMaxY(rect);
    bool wide = NSMinX(cover) <= NSMinX(rect) && NSMaxX(cover) >= NSMaxX(rect);
    if (tall && NSMinX(cover) <= NSMinX(rect))
        return NSMakeRect(NSMaxX(cover), NSMinY(rect), NSMaxX(rect) - NSMaxX(cover), rect.size.height);
    if (tall && NSMaxX(cover) >= NSMaxX(rect))
        return NSMakeRect(NSMinX(rect), NSMinY(rect), NSMinX(cover) - NSMinX(rect), rect.size.height);
    if (wide && NSMinY(cover) <= NSMinY(rect))
        return NSMakeRect(NSMinX(rect), NSMaxY(cover), rect.size.width, NSMaxY(rect) - NSMaxY(cover));
    if (wide && NSMaxY(cover) >= NSMaxY(rect))
        return NSMakeRect(NSMinX(rect), NSMinY(rect), rect.size.width, NSMinY(cover) - NSMinY(rect));
    return rect;
}

void collectKeyViews(NSView *view, std::vector<NSView *> &out) {
    // A field editor edits for the field it lies in, which is the key view.
    auto *editor = kr_cast<NSTextView>(view);
    if (view->isHidden() || (editor && editor->isFieldEditor())) return;
    if (view->acceptsFirstResponder()) out.push_back(view);
    for (auto &sub : view->subviewList()) collectKeyViews(sub.get(), out);
}

bool performKeyEquivalentInTree(NSView *view, NSEvent *event) {
    if (view->isHidden()) return false;
    if (view->performKeyEquivalent(event)) return true;
    for (auto &sub : std::vector<Ref<NSView>>(view->subviewList()))
        if (performKeyEquivalentInTree(sub.get(), event)) return true;
    return false;
}
}  // namespace

// -- Creation ------------------------------------------------------------------------

NSWindow::NSWindow(NSRect contentRect, unsigned styleMask, NSBackingStoreType backing, bool)
    : mFrame(frameRectForContentRect(contentRect, styleMask)), mStyleMask(styleMask), mBackingType(backing),
      mWindowNumber(gNextWindowNumber++), mTitle(""_ns),
      mBackgroundColor(NSColor::colorWithCalibratedWhite(0.93f, 1)) {
    mFrameView = makeRef<KRWindowFrameView>();
    mFrameView->setFrame(NSMakeRect(0, 0, mFrame.size.width, mFrame.size.height));
    mFrameView->setNextResponder(this);
    if (Ref<NSButton> close = standardWindowButton(NSWindowCloseButton, styleMask)) {
        mFrameView->setCloseButton(close);
        close->setTarget(this);
    }
    setContentView(makeRef<NSView>(NSMakeRect(0, 0, contentRect.size.width, contentRect.size.height)));
    layoutFrameView(mFrame.size);
    NSApplication::sharedApplication()->windowCreated(this);
}

NSWindow::~NSWindow() {
    if (mUpdatesHeldUntilFlush) KRWindowServer::shared()->reenableUpdate();
    if (NSApp) NSApp->windowDestroyed(this);
    // A window ordered out but never closed is still known to the server
    // (the display keeps its hidden native window): it forgets it now.
    if (mVisible || !mClosed) KRWindowServer::shared()->windowClosed(this);
    KRWindowServer::shared()->forgetWindowRecords(this);
    mFrameView->setWindowForTree(nullptr);
    releaseBackingStore();
}

NSRect NSWindow::frameRectForContentRect(NSRect contentRect, unsigned styleMask) {
    if (hasTitleBar(styleMask)) contentRect.size.height += titleBarHeight();
    return contentRect;
}

NSRect NSWindow::contentRectForFrameRect(NSRect frameRect, unsigned styleMask) {
    if (hasTitleBar(styleMask)) frameRect.size.height = std::max<CGFloat>(0, frameRect.size.height - titleBarHeight());
    return frameRect;
}

// -- Appearance ------------------------------------------------------------------------

void NSWindow::setTitle(const Ref<NSString> &title) {
    mTitle = title ? title : ""_ns;
    if (hasTitleBar(mStyleMask)) invalidateRect(NSMakeRect(0, mFrame.size.height - titleBarHeight(),
                                                           mFrame.size.width, titleBarHeight()));
    if (mVisible) KRWindowServer::shared()->windowTitleChanged(this);
}

void NSWindow::setBackgroundColor(const Ref<NSColor> &color) {
    mBackgroundColor = color ? color : NSColor::colorWithCalibratedWhite(0.93f, 1);
    setViewsNeedDisplay(true);
}

void NSWindow::setAlphaValue(CGFloat alpha) {
    mAlpha = std::clamp<CGFloat>(alpha, 0, 1);
    if (mVisible) KRWindowServer::shared()->windowFlushed(this, NSMakeRect(0, 0, mFrame.size.width, mFrame.size.height));
}

void NSWindow::setLevel(NSInteger level) {
    mLevel = level;
    if (mVisible) KRWindowServer::shared()->windowOrderedIn(this);
}

NSButton *NSWindow::standardWindowButton(NSWindowButton which) const {
    return which == NSWindowCloseButton ? mFrameView->closeButton() : nullptr;
}

Ref<NSButton> NSWindow::standardWindowButton(NSWindowButton which, unsigned styleMask) {
    static const struct {
        NSWindowButton which;
        unsigned needs;
        const char *action;
    } kButtons[] = {
        {NSWindowCloseButton, NSClosableWindowMask, "performClose:"},
        {NSWindowMiniaturizeButton, NSMiniaturizableWindowMask, "performMiniaturize:"},
        {NSWindowZoomButton, NSResizableWindowMask, "performZoom:"},
        {NSWindowDocumentIconButton, 0, nullptr},
    };
    if (!hasTitleBar(styleMask)) return nullptr;
    for (const auto &b : kButtons) {
        if (b.which != which || (styleMask & b.needs) != b.needs) continue;
        CGFloat side = which == NSWindowDocumentIconButton ? 16 : 14;
        auto button = makeRef<KRStandardWindowButton>(int(which), NSMakeRect(6, 0, side, side));
        if (b.action) button->setAction(SEL(b.action));
        return button;
    }
    return nullptr;
}

NSView *NSWindow::frameView() const { return mFrameView.get(); }

// -- Geometry ---------------------------------------------------------------------------

void NSWindow::setFrame(NSRect frame, bool display, bool) {
    if (!KRCheckMainThread("NSWindow setFrame")) return;
    NSRect old = mFrame;
    frame.size.width = std::max<CGFloat>(frame.size.width, 1);
    frame.size.height = std::max<CGFloat>(frame.size.height, 1);
    mFrame = frame;
    NSPoint delta{frame.origin.x - old.origin.x, frame.origin.y - old.origin.y};
    for (auto &child : mChildWindows) {
        NSRect f = child->frame();
        child->setFrameOrigin(NSMakePoint(f.origin.x + delta.x, f.origin.y + delta.y));
    }
    if (old.size != frame.size) {
        releaseBackingStore();
        layoutFrameView(old.size);
        setViewsNeedDisplay(true);
        postNotification(NSWindowDidResizeNotification);
    }
    if (old.origin != frame.origin) postNotification(NSWindowDidMoveNotification);
    if (mVisible) KRWindowServer::shared()->windowFrameChanged(this);
    if (display) displayIfNeeded();
}

NSTimeInterval NSWindow::animationResizeTime(NSRect newFrame) const {
    const double travel = std::max({std::fabs(NSMinX(newFrame) - NSMinX(mFrame)), std::fabs(NSMaxX(newFrame) - NSMaxX(mFrame)),
                                    std::fabs(NSMinY(newFrame) - NSMinY(mFrame)), std::fabs(NSMaxY(newFrame) - NSMaxY(mFrame))});
    return std::isfinite(travel) ? 0.2 * travel / 150 : 0;
}

void NSWindow::layoutFrameView(NSSize) {
    mFrameView->setFrame(NSMakeRect(0, 0, mFrame.size.width, mFrame.size.height));
    NSRect content = contentRectForFrameRect(mFrame);
    CGFloat bar = mToolbar && mToolbar->isVisible() ? std::min(NSToolbar::barHeight(), content.size.height) : 0;
    if (mToolbar) {
        mToolbar->barView()->setHidden(bar == 0);
        mToolbar->barView()->setFrame(NSMakeRect(0, content.size.height - bar, content.size.width, bar));
    }
    if (mContentView) mContentView->setFrame(NSMakeRect(0, 0, content.size.width, content.size.height - bar));
    if (NSButton *close = mFrameView->closeButton()) {
        close->setHidden(isSheet());
        close->setFrameOrigin(NSMakePoint(6, content.size.height + (titleBarHeight() - 14) / 2));
    }
}

void NSWindow::setSheetParent(NSWindow *parent) {
    const NSRect content = contentRectForFrameRect(mFrame);
    mSheetParent = parent;
    NSRect frame = frameRectForContentRect(content);
    frame.origin.y = NSMaxY(mFrame) - frame.size.height;
    // Only the title bar comes or goes: the content keeps its size, so the
    // frame view's children are placed anew rather than resized with it.
    const bool autoresizes = mFrameView->autoresizesSubviews();
    mFrameView->setAutoresizesSubviews(false);
    if (frame.size == mFrame.size) layoutFrameView(mFrame.size);
    else setFrame(frame, false);
    mFrameView->setAutoresizesSubviews(autoresizes);
}

// -- Toolbar --------------------------------------------------------------------------------------

NSToolbar *NSWindow::toolbar() const { return mToolbar.get(); }

void NSWindow::setToolbar(const Ref<NSToolbar> &toolbar) {
    if (toolbar == mToolbar) return;
    CGFloat before = mToolbar && mToolbar->isVisible() ? NSToolbar::barHeight() : 0;
    if (mToolbar) {
        mToolbar->barView()->removeFromSuperview();
        mToolbar->setWindow(nullptr);
    }
    mToolbar = toolbar;
    if (toolbar) {
        toolbar->setWindow(this);
        toolbar->items();
        mFrameView->addSubview(Ref<NSView>(toolbar->barView()));
    }
    CGFloat after = toolbar && toolbar->isVisible() ? NSToolbar::barHeight() : 0;
    NSRect frame = mFrame;
    frame.origin.y -= after - before;  // the top edge stays
    frame.size.height += after - before;
    setFrame(frame, true);
    layoutFrameView(mFrame.size);
}

void NSWindow::setFrameOrigin(NSPoint origin) { setFrame(NSRect{origin, mFrame.size}, false); }

void NSWindow::setFrameTopLeftPoint(NSPoint point) {
    setFrameOrigin(NSMakePoint(point.x, point.y - mFrame.size.height));
}

void NSWindow::setContentSize(NSSize size) {
    NSRect content = contentRectForFrameRect(mFrame);
    NSRect frame = frameRectForContentRect(NSRect{content.origin, size});
    frame.origin.y = NSMaxY(mFrame) - frame.size.height;  // keep the top edge
    setFrame(frame, true);
}

void NSWindow::center() {
    NSRect visible = screen()->visibleFrame();
    NSPoint origin{std::floor(NSMidX(visible) - mFrame.size.width / 2),
                   std::floor(visible.origin.y + (visible.size.height - mFrame.size.height) * 2 / 3)};
    setFrameOrigin(origin);
}

NSPoint NSWindow::convertBaseToScreen(NSPoint p) const { return NSMakePoint(p.x + mFrame.origin.x, p.y + mFrame.origin.y); }
NSPoint NSWindow::convertScreenToBase(NSPoint p) const { return NSMakePoint(p.x - mFrame.origin.x, p.y - mFrame.origin.y); }
NSRect NSWindow::convertRectToScreen(NSRect r) const { return NSRect{convertBaseToScreen(r.origin), r.size}; }
NSRect NSWindow::convertRectFromScreen(NSRect r) const { return NSRect{convertScreenToBase(r.origin), r.size}; }

Ref<NSScreen> NSWindow::screen() const { return NSScreen::mainScreen(); }

void NSWindow::saveFrameUsingName(const Ref<NSString> &name) const {
    if (!name || name->length() == 0) return;
    Ref<NSScreen> on = screen();
    const NSRect visible = on ? on->visibleFrame() : NSZeroRect;
    auto whole = [](CGFloat v) { return long(std::lround(v)); };
    Ref<NSString> text = NSString::stringWithFormat(
        "%ld %ld %ld %ld %ld %ld %ld %ld ", whole(mFrame.origin.x), whole(mFrame.origin.y), whole(mFrame.size.width),
        whole(mFrame.size.height), whole(visible.origin.x), whole(visible.origin.y), whole(visible.size.width),
        whole(visible.size.height));
    NSUserDefaults::standardUserDefaults()->setObject(text, NSString::stringWithFormat("NSWindow Frame %@", name));
}

NSPoint NSWindow::mouseLocationOutsideOfEventStream() const { return convertScreenToBase(NSEvent::mouseLocation()); }

// -- Views ------------------------------------------------------------------------------

void NSWindow::setContentView(const Ref<NSView> &view) {
    if (!KRCheckMainThread("NSWindow setContentView")) return;
    if (mContentView) mContentView->removeFromSuperview();
    mContentView = view;
    if (!view) return;
    NSRect content = contentRectForFrameRect(mFrame);
    view->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    mFrameView->addSubview(view, NSWindowBelow, nullptr);
    view->setFrame(NSMakeRect(0, 0, content.size.width, content.size.height));
    mFrameView->setWindowForTree(this);
    view->setNextResponder(this);
    setViewsNeedDisplay(true);
}

namespace {
// A view whose focus ring shows or goes is drawn again.
void redrawFocusRing(NSResponder *responder) {
    auto *view = kr_cast<NSView>(static_cast<NSObject *>(responder));
    if (view && view->showsFocusRing()) view->setNeedsDisplay(true);
}
}  // namespace

void NSWindow::drawFocusRing(NSView *view) {
    kr::look::accent()->setFill();
    NSRect r = NSIntersectionRect(view->focusRingRect(), view->bounds());
    NSFrameRectWithWidth(r, 2);
}

bool NSWindow::makeFirstResponder(NSResponder *responder) {
    if (!KRCheckMainThread("NSWindow makeFirstResponder")) return false;
    NSResponder *current = mFirstResponder.get();
    redrawFocusRing(current);
    redrawFocusRing(responder);
    if (responder == current && current) return true;
    if (current && current != this && !current->resignFirstResponder()) return false;
    if (!responder || responder == this) {
        mFirstResponder = this;
        return true;
    }
    if (!responder->acceptsFirstResponder() || !responder->becomeFirstResponder()) {
        mFirstResponder = this;
        return false;
    }
    mFirstResponder = responder;
    return true;
}

NSView *NSWindow::keyViewAfter(NSView *view, bool forward) {
    std::vector<NSView *> views;
    // The title bar's buttons are not key views.
    if (mContentView) collectKeyViews(mContentView.get(), views);
    if (views.empty()) return nullptr;
    auto takesFocus = [&](NSView *v) { return std::find(views.begin(), views.end(), v) != views.end(); };
    // A view's own next key view comes first (the first along its chain that
    // takes the focus now); back, the view that names this one as its next.
    if (forward && view) {
        std::unordered_set<NSView *> seen{view};
        for (NSView *next = view->nextKeyView(); next && seen.insert(next).second; next = next->nextKeyView())
            if (takesFocus(next)) return next;
    } else if (view) {
        for (NSView *v : views)
            if (v->nextKeyView() == view) return v;
    }
    auto it = std::find(views.begin(), views.end(), view);
    if (it == views.end()) return forward ? views.front() : views.back();
    long i = it - views.begin();
    long n = static_cast<long>(views.size());
    return views[static_cast<size_t>(((forward ? i + 1 : i - 1) % n + n) % n)];
}

void NSWindow::selectNextKeyView(const id &) {
    if (NSView *next = keyViewAfter(kr_cast<NSView>(static_cast<NSObject *>(firstResponder())), true)) {
        makeFirstResponder(next);
    }
}

void NSWindow::selectPreviousKeyView(const id &) {
    if (NSView *prev = keyViewAfter(kr_cast<NSView>(static_cast<NSObject *>(firstResponder())), false)) {
        makeFirstResponder(prev);
    }
}

NSButtonCell *NSWindow::defaultButtonCell() const { return mDefaultButtonCell.get(); }

void NSWindow::setDefaultButtonCell(NSButtonCell *cell) {
    if (NSButtonCell *old = mDefaultButtonCell.get()) {
        if (old->keyEquivalent() && old->keyEquivalent()->isEqualToString("\r"_ns)) old->setKeyEquivalent(""_ns);
    }
    mDefaultButtonCell = cell;
    if (cell) cell->setKeyEquivalent("\r"_ns);
    setViewsNeedDisplay(true);
}

// -- Ordering -----------------------------------------------------------------------------

void NSWindow::orderIn(bool makeKey) {
    if (!KRCheckMainThread("NSWindow order")) return;
    Ref<NSWindow> keep(this);
    bool wasVisible = mVisible;
    mVisible = true;
    mClosed = false;
    NSApplication::sharedApplication()->windowOrderedIn(this);
    KRWindowServer::shared()->windowOrderedIn(this);
    for (auto &child : mChildWindows) child->orderIn(false);
    if (!wasVisible) {
        if (!mFirstResponder) makeFirstResponder(mInitialFirstResponder ? mInitialFirstResponder.get() : nullptr);
        display();
    }
    if (makeKey && canBecomeKeyWindow()) makeKeyWindow();
    if (makeKey && canBecomeMainWindow()) makeMainWindow();
    didOrderWindow();
}

void NSWindow::makeKeyAndOrderFront(const id &) { orderIn(true); }
void NSWindow::orderFront(const id &) { orderIn(false); }
void NSWindow::orderFrontRegardless() { orderIn(false); }
void NSWindow::orderBack(const id &) { orderIn(false); }

void NSWindow::orderWindow(NSWindowOrderingMode place, NSInteger) {
    if (place == NSWindowOut) orderOut(nullptr);
    else orderIn(false);
}

void NSWindow::setIsVisible(bool flag) {
    if (flag) orderIn(false);
    else orderOut(nullptr);
}

void NSWindow::orderOut(const id &) {
    if (!mVisible || !KRCheckMainThread("NSWindow orderOut")) return;
    Ref<NSWindow> keep(this);
    for (auto &child : mChildWindows) child->orderOut(nullptr);
    mVisible = false;
    releaseUpdatesHeldUntilFlush();
    KRHelpTags::windowOrderedOut(this);
    KRWindowServer::shared()->windowOrderedOut(this);
    NSApplication *app = NSApplication::sharedApplication();
    const bool wasMain = isMainWindow();
    if (isKeyWindow()) app->setKeyWindow(nullptr);
    if (wasMain) app->setMainWindow(nullptr);
    app->windowOrderedOut(this);
    // The window made key in its place (a panel's or an alert's document
    // window) is main again too.
    if (NSWindow *key = app->keyWindow(); wasMain && key && !app->mainWindow()) key->makeMainWindow();
}

void NSWindow::makeKeyWindow() {
    if (NSApplication::sharedApplication()->keyWindow() == this || !canBecomeKeyWindow()) return;
    NSApplication::sharedApplication()->setKeyWindow(this);
}

void NSWindow::makeMainWindow() {
    if (NSApplication::sharedApplication()->mainWindow() == this || !canBecomeMainWindow()) return;
    NSApplication::sharedApplication()->setMainWindow(this);
}

bool NSWindow::isKeyWindow() const { return NSApp && NSApp->keyWindow() == this; }
bool NSWindow::isMainWindow() const { return NSApp && NSApp->mainWindow() == this; }
bool NSWindow::canBecomeKeyWindow() const { return hasTitleBar(mStyleMask) || isSheet(); }
bool NSWindow::canBecomeMainWindow() const { return mVisible && hasTitleBar(mStyleMask) && !isSheet(); }

void NSWindow::becomeKeyWindow() {
    if (NSView *initial = mInitialFirstResponder.get(); initial && firstResponder() == this) makeFirstResponder(initial);
    postNotification(NSWindowDidBecomeKeyNotification);
    setViewsNeedDisplay(true);
    if (Ref<NSResponder> first(firstResponder()); first && first.get() != this) first->becomeKeyWindow();
}

void NSWindow::resignKeyWindow() {
    postNotification(NSWindowDidResignKeyNotification);
    setViewsNeedDisplay(true);
    if (Ref<NSResponder> first(firstResponder()); first && first.get() != this) first->resignKeyWindow();
}

void NSWindow::becomeMainWindow() { postNotification(NSWindowDidBecomeMainNotification); }
void NSWindow::resignMainWindow() { postNotification(NSWindowDidResignMainNotification); }

// -- Closing --------------------------------------------------------------------------------

void NSWindow::performClose(const id &) {
    Ref<NSWindow> keep(this);
    auto *delegateProtocol = dynamic_cast<NSWindowDelegate *>(mDelegate.get());
    if (delegateProtocol && !delegateProtocol->windowShouldClose(this)) return;
    if (!windowShouldClose(this)) return;
    close();
}

void NSWindow::close() {
    if (mClosed || !KRCheckMainThread("NSWindow close")) return;
    Ref<NSWindow> keep(this);
    mClosed = true;
    postNotification(NSWindowWillCloseNotification);
    if (Ref<NSWindow> sheet = mAttachedSheet) {
        NSApplication::sharedApplication()->endSheet(sheet.get(), NSRunAbortedResponse);
        sheet->orderOut(nullptr);
        mAttachedSheet = nullptr;
    }
    if (NSWindow *parent = mParentWindow.get()) parent->removeChildWindow(this);
    orderOut(nullptr);
    NSApplication::sharedApplication()->removeWindowsItem(this);
    KRWindowServer::shared()->windowClosed(this);
    releaseBackingStore();
}

void NSWindow::postNotification(NSStringConstant name) {
    auto note = NSNotification::notificationWithName(name, self());
    if (auto *d = dynamic_cast<NSWindowDelegate *>(mDelegate.get())) {
        std::string n = note->name()->UTF8String();
        if (n == NSWindowWillCloseNotification.UTF8String()) d->windowWillClose(note.get());
        else if (n == NSWindowDidBecomeKeyNotification.UTF8String()) d->windowDidBecomeKey(note.get());
        else if (n == NSWindowDidResignKeyNotification.UTF8String()) d->windowDidResignKey(note.get());
        else if (n == NSWindowDidResizeNotification.UTF8String()) d->windowDidResize(note.get());
        else if (n == NSWindowDidMoveNotification.UTF8String()) d->windowDidMove(note.get());
        else if (n == NSWindowDidBecomeMainNotification.UTF8String()) d->windowDidBecomeMain(note.get());
        else if (n == NSWindowDidResignMainNotification.UTF8String()) d->windowDidResignMain(note.get());
    }
    NSNotificationCenter::defaultCenter()->postNotification(note);
}

// -- Children and sheets ---------------------------------------------------------------------

void NSWindow::addChildWindow(NSWindow *child, NSWindowOrderingMode) {
    if (!child || child == this) return;
    removeChildWindow(child);
    if (NSWindow *oldParent = child->parentWindow()) oldParent->removeChildWindow(child);
    mChildWindows.push_back(Ref<NSWindow>(child));
    child->mParentWindow = this;
    if (mVisible) child->orderIn(false);
}

void NSWindow::removeChildWindow(NSWindow *child) {
    auto it = std::find_if(mChildWindows.begin(), mChildWindows.end(), [&](auto &w) { return w.get() == child; });
    if (it == mChildWindows.end()) return;
    Ref<NSWindow> keep = *it;
    mChildWindows.erase(it);
    child->mParentWindow = nullptr;
}

Ref<NSArray> NSWindow::childWindows() const {
    auto list = NSMutableArray::array();
    for (auto &w : mChildWindows) list->addObject(w);
    return list;
}

bool NSWindow::acceptsUserInputNow() const {
    if (mAttachedSheet && mAttachedSheet->isVisible()) return false;
    return NSApplication::sharedApplication()->windowAcceptsUserInput(this);
}

// -- Events -------------------------------------------------------------------------------------

Ref<NSEvent> NSWindow::nextEventMatchingMask(unsigned long long mask) {
    return NSApplication::sharedApplication()->nextEventMatchingMask(mask, KRTimeIntervalForever, NSEventTrackingRunLoopMode, true);
}

Ref<NSEvent> NSWindow::nextEventMatchingMask(unsigned long long mask, NSTimeInterval untilDate,
                                             const KRRunLoopMode &mode, bool dequeue) {
    return NSApplication::sharedApplication()->nextEventMatchingMask(mask, untilDate, mode, dequeue);
}

void NSWindow::sendEvent(NSEvent *event) {
    if (!event) return;
    Ref<NSWindow> keep(this);
    Ref<NSEvent> previous = mCurrentEvent;
    mCurrentEvent = event;
    switch (event->type()) {
    case NSKeyDown:
    case NSKeyUp:
    case NSFlagsChanged: dispatchKeyEvent(event); break;
    case NSEventTypeGesture: dispatchTouchEvent(event); break;
    default: KRIsGestureEvent(event) ? dispatchGestureEvent(event) : dispatchMouseEvent(event); break;
    }
    mCurrentEvent = previous;
}

void NSWindow::dispatchMouseEvent(NSEvent *event) {
    if (mIgnoresMouseEvents) return;
    NSPoint p = event->locationInWindow();
    NSEventType type = event->type();
    if (type == NSMouseMoved || type == NSLeftMouseDragged || type == NSRightMouseDragged) {
        updateTrackingRects(event);
        if (type == NSMouseMoved) updateCursor(p);
    }
    if (type == NSMouseMoved) {
        if (mAcceptsMouseMoved && firstResponder()) firstResponder()->mouseMoved(event);
        return;
    }
    Ref<NSView> target;
    if ((type == NSLeftMouseDragged || type == NSLeftMouseUp) && mMouseDownView) target = mMouseDownView.get();
    else target = mFrameView->hitTest(p);
    if (!target) return;
    switch (type) {
    case NSLeftMouseDown:
        if (event->modifierFlags() & NSControlKeyMask) {
            // A Control-click opens the view's context menu; the view is asked
            // once (asking may act, as a grid selects the clicked cell).
            if (Ref<NSMenu> menu{target->menuForEvent(event)}) {
                NSMenu::popUpContextMenu(menu.get(), event, target.get());
                break;
            }
        }
        if (target->shouldDelayWindowOrderingForEvent(event)) {
            NSApplication::sharedApplication()->orderWindowForClick(this, true);
        } else {
            const bool activates = !isKeyWindow() && canBecomeKeyWindow();
            NSApplication::sharedApplication()->orderWindowForClick(this, false);
            // The click that activates the window does not reach a control
            // that refuses it (plain views still take it).
            if (activates && isKeyWindow() && kr_cast<NSControl>(target.get()) && !target->acceptsFirstMouse(event)) break;
        }
        if (target->acceptsFirstResponderOnClick() && firstResponder() != target.get()) makeFirstResponder(target.get());
        mMouseDownView = target.get();
        target->mouseDown(event);
        break;
    case NSLeftMouseUp:
        mMouseDownView = nullptr;
        target->mouseUp(event);
        break;
    case NSLeftMouseDragged: target->mouseDragged(event); break;
    case NSRightMouseDown: target->rightMouseDown(event); break;
    case NSRightMouseUp: target->rightMouseUp(event); break;
    case NSRightMouseDragged: target->rightMouseDragged(event); break;
    case NSScrollWheel: target->scrollWheel(event); break;
    default: break;
    }
}

// A gesture goes whole to the view under the pointer at its begin; an event
// that comes without a begin goes to the view under it.
void NSWindow::dispatchGestureEvent(NSEvent *event) {
    if (mIgnoresMouseEvents) return;
    NSEventType type = event->type();
    Ref<NSView> target = mGestureView.strong();
    if (type == NSEventTypeBeginGesture || !target) target = mFrameView->hitTest(event->locationInWindow());
    if (type == NSEventTypeBeginGesture) mGestureView = target.get();
    if (type == NSEventTypeEndGesture) mGestureView = nullptr;
    if (!target) return;
    switch (type) {
    case NSEventTypeBeginGesture: target->beginGestureWithEvent(event); break;
    case NSEventTypeEndGesture: target->endGestureWithEvent(event); break;
    case NSEventTypeMagnify: target->magnifyWithEvent(event); break;
    case NSEventTypeRotate: target->rotateWithEvent(event); break;
    case NSEventTypeSwipe: target->swipeWithEvent(event); break;
    default: break;
    }
}

// A touch sequence goes whole to the view that took its first touch: the
// view under the pointer, or the nearest of its superviews that accepts
// touches. The sequence ends when no finger is left touching.
void NSWindow::dispatchTouchEvent(NSEvent *event) {
    if (mIgnoresMouseEvents) return;
    Ref<NSView> target = mTouchView.strong();
    if (!target) {
        if (event->touchesMatchingPhase(NSTouchPhaseBegan, nullptr).empty()) return;
        for (NSView *v = mFrameView->hitTest(event->locationInWindow()); v; v = v->superview())
            if (v->acceptsTouchEvents()) {
                target = v;
                break;
            }
        if (!target) return;
        mTouchView = target.get();
    }
    if (event->touchesMatchingPhase(NSTouchPhaseTouching, nullptr).empty()) mTouchView = nullptr;
    if (!event->touchesMatchingPhase(NSTouchPhaseBegan, nullptr).empty()) target->touchesBeganWithEvent(event);
    if (!event->touchesMatchingPhase(NSTouchPhaseMoved, nullptr).empty()) target->touchesMovedWithEvent(event);
    if (!event->touchesMatchingPhase(NSTouchPhaseEnded, nullptr).empty()) target->touchesEndedWithEvent(event);
    if (!event->touchesMatchingPhase(NSTouchPhaseCancelled, nullptr).empty()) target->touchesCancelledWithEvent(event);
}

void NSWindow::dispatchKeyEvent(NSEvent *event) {
    NSResponder *first = firstResponder() ? firstResponder() : this;
    Ref<NSResponder> keepFirst(first);
    switch (event->type()) {
    case NSKeyDown:
        if ((event->modifierFlags() & NSCommandKeyMask) && performKeyEquivalent(event)) return;
        first->keyDown(event);
        break;
    case NSKeyUp: first->keyUp(event); break;
    default: first->flagsChanged(event); break;
    }
}

bool NSWindow::performKeyEquivalent(NSEvent *event) { return performKeyEquivalentInTree(mFrameView.get(), event); }

void NSWindow::keyDown(NSEvent *event) {
    if (performKeyEquivalent(event)) return;
    Ref<NSString> chars = event->charactersIgnoringModifiers();
    unichar c = chars && chars->length() ? chars->characterAtIndex(0) : 0;
    if (c == NSTabCharacter || c == NSBackTabCharacter) {
        bool back = c == NSBackTabCharacter || (event->modifierFlags() & NSShiftKeyMask);
        back ? selectPreviousKeyView(nullptr) : selectNextKeyView(nullptr);
        return;
    }
    if (c == KREscapeCharacter && tryToPerform(SEL("cancelOperation:"), self())) return;
    NSResponder::keyDown(event);
}

bool NSWindow::tryToPerform(SEL action, const id &object) {
    if (NSResponder::tryToPerform(action, object)) return true;
    return KRPerformAction(mDelegate.get(), action, object);
}

void NSWindow::updateTrackingRects(NSEvent *event) {
    NSPoint p = event->locationInWindow();
    for (auto &tr : std::vector<TrackingRect>(mTrackingRects)) {
        bool inside = NSMouseInRect(p, tr.rect, false);
        if (inside == tr.inside) continue;
        for (auto &live : mTrackingRects)
            if (live.tag == tr.tag) live.inside = inside;
        Ref<NSResponder> owner = tr.owner.strong();
        if (!owner) continue;
        auto e = NSEvent::enterExitEventWithType(inside ? NSMouseEntered : NSMouseExited, p, event->modifierFlags(),
                                                 event->timestamp(), mWindowNumber, nullptr, 0, tr.tag, tr.userData);
        inside ? owner->mouseEntered(e.get()) : owner->mouseExited(e.get());
    }
}

NSTrackingRectTag NSWindow::addTrackingRect(NSRect baseRect, NSResponder *owner, void *userData, bool assumeInside) {
    static NSTrackingRectTag next = 1;
    NSTrackingRectTag tag = next++;
    mTrackingRects.push_back({tag, baseRect, KRWeak<NSResponder>(owner), userData, assumeInside});
    return tag;
}

void NSWindow::removeTrackingRect(NSTrackingRectTag tag) {
    mTrackingRects.erase(std::remove_if(mTrackingRects.begin(), mTrackingRects.end(),
                                        [&](const TrackingRect &r) { return r.tag == tag; }),
                         mTrackingRects.end());
}

// -- Cursor rects ----------------------------------------------------------------------------

namespace {
void collectCursorRects(NSView *view) {
    if (view->isHiddenOrHasHiddenAncestor()) return;
    view->discardCursorRects();
    view->resetCursorRects();
    for (auto &sub : std::vector<Ref<NSView>>(view->subviewList())) collectCursorRects(sub.get());
}
}  // namespace

void NSWindow::invalidateCursorRectsForView(NSView *) { mCursorRectsValid = false; }

void NSWindow::resetCursorRects() {
    mCursorRects.clear();
    collectCursorRects(mFrameView.get());
    mCursorRectsValid = true;
}

void NSWindow::addCursorRect(NSRect baseRect, NSCursor *cursor, NSView *view) {
    if (cursor && !NSIsEmptyRect(baseRect)) mCursorRects.push_back({baseRect, Ref<NSCursor>(cursor), KRWeak<NSView>(view)});
}

void NSWindow::removeCursorRects(NSView *view, const NSRect *baseRect, NSCursor *cursor) {
    std::erase_if(mCursorRects, [&](const CursorRect &r) {
        return r.view.get() == view && (!baseRect || r.rect == *baseRect) && (!cursor || r.cursor.get() == cursor);
    });
}

void NSWindow::updateCursor(NSPoint basePoint) {
    if (!mCursorRectsEnabled) return;
    if (!mCursorRectsValid) resetCursorRects();
    NSCursor *cursor = NSCursor::arrowCursor();
    for (const CursorRect &r : mCursorRects)  // the last added (the front view's) wins
        if (r.view && NSMouseInRect(basePoint, r.rect, false)) cursor = r.cursor.get();
    cursor->set();
}

// -- Window states --------------------------------------------------------------------------------

void NSWindow::miniaturize(const id &) {
    if (mMiniaturized) return;
    mMiniaturized = true;
    orderOut(nullptr);
    postNotification(NSWindowDidMiniaturizeNotification);
    if (NSApp) NSApp->windowMiniaturizeChanged(this);
}

void NSWindow::deminiaturize(const id &) {
    if (!mMiniaturized) return;
    mMiniaturized = false;
    orderFront(nullptr);
    if (NSApp) NSApp->windowMiniaturizeChanged(this);
}

void NSWindow::setMiniaturizedByDisplay(bool flag) {
    if (mMiniaturized == flag) return;
    mMiniaturized = flag;
    if (flag) postNotification(NSWindowDidMiniaturizeNotification);
    if (NSApp) NSApp->windowMiniaturizeChanged(this);
}

void NSWindow::zoom(const id &) {
    if (!mZoomed) {
        mUnzoomedFrame = mFrame;
        setFrame(screen()->visibleFrame(), true);
    } else {
        setFrame(mUnzoomedFrame, true);
    }
    mZoomed = !mZoomed;
}

// -- Drawing --------------------------------------------------------------------------------------

CGFloat NSWindow::backingScaleFactor() const { return KRWindowServer::shared()->screenScale(0); }

CGContextRef NSWindow::backingContext() {
    if (mBacking) return mBacking;
    mBackingScale = backingScaleFactor();
    size_t w = static_cast<size_t>(std::ceil(mFrame.size.width * mBackingScale));
    size_t h = static_cast<size_t>(std::ceil(mFrame.size.height * mBackingScale));
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    mBacking = CGBitmapContextCreate(nullptr, std::max<size_t>(w, 1), std::max<size_t>(h, 1), 8, 0, space,
                                     kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
    CGColorSpaceRelease(space);
    return mBacking;
}

void NSWindow::releaseBackingStore() {
    if (mBacking) CGContextRelease(mBacking);
    mBacking = nullptr;
}

CGImageRef NSWindow::copyBackingImage() {
    CGContextRef c = backingContext();
    return c ? CGBitmapContextCreateImage(c) : nullptr;
}

void NSWindow::invalidateRect(NSRect rect) {
    mCursorRectsValid = false;
    rect = NSIntersectionRect(rect, NSMakeRect(0, 0, mFrame.size.width, mFrame.size.height));
    if (NSIsEmptyRect(rect)) return;
    mDirtyRect = NSUnionRect(mDirtyRect, rect);
    scheduleDisplay();
}

void NSWindow::setViewsNeedDisplay(bool flag) {
    if (flag) invalidateRect(NSMakeRect(0, 0, mFrame.size.width, mFrame.size.height));
    else mDirtyRect = NSZeroRect;
}

void NSWindow::scheduleDisplay() {
    if (mVisible && NSApp) NSApplication::sharedApplication()->scheduleEndOfPass();
}

void NSWindow::display() {
    setViewsNeedDisplay(true);
    displayIfNeeded();
}

void NSWindow::displayIfNeeded() {
    if (!KRCheckMainThread("NSWindow displayIfNeeded")) return;
    if (mFlushDisabled > 0) return;
    Ref<NSWindow> keep(this);
    if (!NSIsEmptyRect(mDirtyRect)) {
        NSRect rect = NSIntegralRect(mDirtyRect);
        mDirtyRect = NSZeroRect;
        drawDirtyRect(rect);
    }
    releaseUpdatesHeldUntilFlush();
}

void NSWindow::disableScreenUpdatesUntilFlush() {
    if (!KRCheckMainThread("NSWindow disableScreenUpdatesUntilFlush")) return;
    if (!mUpdatesHeldUntilFlush) {
        mUpdatesHeldUntilFlush = true;
        NSDisableScreenUpdates();
    }
    scheduleDisplay();
}

void NSWindow::releaseUpdatesHeldUntilFlush() {
    if (!mUpdatesHeldUntilFlush) return;
    mUpdatesHeldUntilFlush = false;
    NSEnableScreenUpdates();
}

void NSWindow::startLiveResize() {
    if (mInLiveResize || !KRCheckMainThread("NSWindow startLiveResize")) return;
    Ref<NSWindow> keep(this);
    mInLiveResize = true;
    mFrameView->startLiveResizeOfTree();
}

void NSWindow::endLiveResize() {
    if (!mInLiveResize || !KRCheckMainThread("NSWindow endLiveResize")) return;
    Ref<NSWindow> keep(this);
    mInLiveResize = false;
    mFrameView->endLiveResizeOfTree();
}

void NSDisableScreenUpdates() {
    if (KRCheckMainThread("NSDisableScreenUpdates")) KRWindowServer::shared()->disableUpdate();
}

void NSEnableScreenUpdates() {
    if (KRCheckMainThread("NSEnableScreenUpdates")) KRWindowServer::shared()->reenableUpdate();
}

void NSWindow::drawDirtyRect(NSRect rect) {
    CGContextRef c = backingContext();
    if (!c) return;
    NSGraphicsContext::saveGraphicsState();
    drawViewTree(mFrameView.get(), rect);
    NSGraphicsContext::restoreGraphicsState();
    if (mVisible) KRWindowServer::shared()->windowFlushed(this, rect);
    didFlushWindow();
}

void NSWindow::drawViewTree(NSView *view, NSRect baseRect) {
    if (view->isHidden()) return;
    NSRect visibleBase = NSIntersectionRect(transformRectToBase(view, view->bounds()), baseRect);
    if (NSIsEmptyRect(visibleBase)) return;
    CGContextRef c = mBacking;
    // The view draws only what its opaque subviews leave showing.
    NSRect cover = NSZeroRect;
    for (const Ref<NSView> &sub : view->subviewList()) cover = joined(cover, opaqueCover(sub.get(), visibleBase));
    NSRect own = uncovered(visibleBase, cover);
    NSRect local = NSIsEmptyRect(own) ? NSZeroRect : NSIntersectionRect(view->convertRect(own, nullptr), view->bounds());
    CGContextSaveGState(c);
    CGContextScaleCTM(c, mBackingScale, mBackingScale);
    CGContextClipToRect(c, own);
    CGContextConcatCTM(c, view->transformToBase());
    auto screen = NSGraphicsContext::graphicsContextWithGraphicsPort(c, view->isFlippedOnScreen());
    screen->setDrawingToScreen(true);
    NSGraphicsContext::setCurrentContext(screen);
    view->clearInvalidRect();
    if (!NSIsEmptyRect(local)) view->drawRect(local);
    if (!NSIsEmptyRect(local)) view->drawLayerTree(c);
    if (view == firstResponder() && view->showsFocusRing() && isKeyWindow()) drawFocusRing(view);
    CGContextRestoreGState(c);
    for (auto &sub : std::vector<Ref<NSView>>(view->subviewList())) drawViewTree(sub.get(), visibleBase);
}

Ref<NSString> NSWindow::description() const {
    return NSString::stringWithFormat("<%@ %ld: \"%@\" %@>", className(), mWindowNumber, mTitle,
                                      NSStringFromRect(mFrame));
}

// -- Panels ---------------------------------------------------------------------------------------

void NSPanel::setFloatingPanel(bool flag) {
    mFloating = flag;
    setLevel(flag ? NSFloatingWindowLevel : NSNormalWindowLevel);
}

// -- The frame view -------------------------------------------------------------------------------

void KRWindowFrameView::setCloseButton(const Ref<NSButton> &button) {
    if (mCloseButton) mCloseButton->removeFromSuperview();
    mCloseButton = button;
    if (button) addSubview(button);
}

void KRWindowFrameView::drawRect(NSRect dirtyRect) {
    NSWindow *w = window();
    if (!w) return;
    w->backgroundColor()->setFill();
    NSRectFill(dirtyRect);
    if (!(w->styleMask() & NSTitledWindowMask) || w->isSheet()) return;  // a sheet shows no title bar
    NSRect bar = NSMakeRect(0, bounds().size.height - NSWindow::titleBarHeight(), bounds().size.width,
                            NSWindow::titleBarHeight());
    if (!NSIntersectsRect(bar, dirtyRect)) return;
    NSColor::colorWithCalibratedWhite(w->isKeyWindow() ? 0.82f : 0.9f, 1)->setFill();
    NSRectFill(bar);
    NSColor::colorWithCalibratedWhite(0.6f, 1)->setFill();
    NSRectFill(NSMakeRect(0, bar.origin.y, bar.size.width, 1));
    Ref<NSDictionary> attrs = NSDictionary::dictionaryWithObjectsAndKeys(
        NSFont::boldSystemFontOfSize(12), NSFontAttributeName, NSColor::colorWithCalibratedWhite(0.15f, 1),
        NSForegroundColorAttributeName);
    NSSize size = KRStringSizeWithAttributes(w->title(), attrs);
    KRStringDrawAtPoint(w->title(), NSMakePoint(std::floor(NSMidX(bar) - size.width / 2),
                                                std::floor(NSMidY(bar) - size.height / 2)),
                        attrs);
}

void KRWindowFrameView::mouseDown(NSEvent *event) {
    NSWindow *w = window();
    if (!w || !(w->styleMask() & NSTitledWindowMask)) return;
    NSPoint start = w->convertBaseToScreen(event->locationInWindow());
    NSPoint origin = w->frame().origin;
    for (;;) {
        Ref<NSEvent> e = NSApplication::sharedApplication()->nextEventMatchingMask(NSLeftMouseDraggedMask | NSLeftMouseUpMask,
                                                      KRTimeIntervalForever, NSEventTrackingRunLoopMode, true);
        if (!e) break;
        NSPoint now = w->convertBaseToScreen(e->locationInWindow());
        w->setFrameOrigin(NSMakePoint(origin.x + now.x - start.x, origin.y + now.y - start.y));
        if (e->type() == NSLeftMouseUp) break;
    }
}

// -- Field editor ---------------------------------------------------------------------------------

void NSWindow::endEditingFor(const id &object) {
    auto *field = kr_cast<NSTextField>(static_cast<NSObject *>(mFirstResponder.get()));
    if (!field || !field->isEditing() || (object && object.get() != static_cast<NSObject *>(field))) return;
    if (!makeFirstResponder(nullptr)) {
        field->abortEditing();
        mFirstResponder = this;
    }
}

NSTextView *NSWindow::fieldEditor(bool createFlag, const id &object) {
    if (auto *d = dynamic_cast<NSWindowDelegate *>(mDelegate.get()))
        if (auto *own = kr_cast<NSTextView>(d->windowWillReturnFieldEditor(this, object))) return own;
    if (auto *control = kr_cast<NSControl>(object.get()); control && control->cell())
        if (NSTextView *cells = control->cell()->fieldEditorForView(control)) return cells;
    if (!mFieldEditor && createFlag) {
        mFieldEditor = makeRef<NSTextView>();
        mFieldEditor->setFieldEditor(true);
    }
    return mFieldEditor.get();
}

// -- Undo -----------------------------------------------------------------------------------------

NSUndoManager *NSWindow::undoManager() const {
    if (auto *d = dynamic_cast<NSWindowDelegate *>(mDelegate.get()))
        if (NSUndoManager *own = d->windowWillReturnUndoManager(const_cast<NSWindow *>(this))) return own;
    return ownUndoManager();
}

NSUndoManager *NSWindow::ownUndoManager() const {
    if (!mUndoManager) mUndoManager = makeRef<NSUndoManager>();
    return mUndoManager.get();
}

void NSWindow::undo(const id &) {
    Ref<NSUndoManager> manager(undoManager());
    if (manager && manager->canUndo()) manager->undo();
}

void NSWindow::redo(const id &) {
    Ref<NSUndoManager> manager(undoManager());
    if (manager && manager->canRedo()) manager->redo();
}

bool NSWindow::validateMenuItem(NSMenuItem *item) {
    SEL action = item->action();
    bool isUndo = action == SEL("undo:"), isRedo = action == SEL("redo:");
    if (isUndo || isRedo) {
        NSUndoManager *manager = undoManager();
        Ref<NSString> name = manager ? (isUndo ? manager->undoActionName() : manager->redoActionName()) : nullptr;
        Ref<NSString> verb = isUndo ? "Undo"_ns : "Redo"_ns;
        item->setTitle(name && name->length() ? NSString::stringWithFormat("%@ %@", verb, name) : verb);
        return manager && (isUndo ? manager->canUndo() : manager->canRedo());
    }
    if (action == SEL("performClose:")) return (mStyleMask & NSClosableWindowMask) != 0;
    return true;
}
