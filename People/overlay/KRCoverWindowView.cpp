#include "People/overlay/KRCoverWindowView.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Graphics/NSColor.h"
#include "ui/controls/KRWindows.h"

KR_DEFINE_CLASS(KRCoverWindowView, NSView)

KR_METHODS(KRCoverWindowView) {
    cls.addMethod("parentWindowResized:", &KRCoverWindowView::parentWindowResized);
}

KRCoverWindowView::~KRCoverWindowView() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

NSWindow *KRCoverWindowView::coverWindow() const { return _coverWindow.get(); }

bool KRCoverWindowView::isVisible() const { return _coverWindow && window() && window()->isVisible(); }

NSRect KRCoverWindowView::parentScreenRect() const
{
    NSView *parent = _parentView.get();
    NSWindow *parentWindow = parent ? parent->window() : nullptr;
    if (!parentWindow)
        return NSZeroRect;
    NSRect rect = parent->convertRectToView(parent->visibleRect(), nullptr);
    rect.origin = parentWindow->convertBaseToScreen(rect.origin);
    return rect;
}

void KRCoverWindowView::showForParentView(NSView *parent)
{
    if (window() || !parent || !parent->window())
        return;
    NSApplication *app = NSApplication::sharedApplication();
    _parentView = parent;
    _cachedMainWindow = app->mainWindow();
    _cachedKeyWindow = app->keyWindow();
    auto cover = makeRef<PlainWindow>(parentScreenRect(), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
    cover->setBackgroundColor(NSColor::clearColor());
    cover->setAlphaValue(1.0);
    cover->setOpaque(false);
    cover->setHasShadow(false);
    cover->setReleasedWhenClosed(false);
    cover->setAcceptsMouseMovedEvents(true);
    _coverWindow = cover;
    NSWindow *parentWindow = parent->window();
    parentWindow->addChildWindow(cover.get(), NSWindowAbove);
    setAutoresizingMask(63);
    cover->setContentView(Ref<NSView>(this));
    cover->makeFirstResponder(this);
    cover->makeKeyAndOrderFront(nullptr);
    NSNotificationCenter *center = NSNotificationCenter::defaultCenter().get();
    center->addObserver(this, SEL("parentWindowResized:"), NSWindowDidResizeNotification, parentWindow);
    center->addObserver(this, SEL("parentWindowResized:"), NSWindowDidChangeScreenNotification, parentWindow);
    center->addObserver(this, SEL("parentWindowResized:"), NSWindowDidChangeScreenNotification, cover.get());
}

void KRCoverWindowView::parentWindowResized(NSNotification *)
{
    if (_coverWindow && _parentView)
        _coverWindow->setFrame(parentScreenRect(), true);
}

void KRCoverWindowView::hide()
{
    NSView *parent = _parentView.get();
    if (!_coverWindow || !parent)
        return;
    Ref<KRCoverWindowView> keep(this);
    NSNotificationCenter::defaultCenter()->removeObserver(this, NSWindowDidResizeNotification, nullptr);
    Ref<NSWindow> cover = std::move(_coverWindow);
    _coverWindow = nullptr;
    if (NSWindow *parentWindow = parent->window())
        parentWindow->removeChildWindow(cover.get());
    cover->orderOut(nullptr);
    cover->setContentView(makeRef<NSView>(NSZeroRect));
    cover->close();
    // Windows closed while the cover was up are not brought back.
    if (NSWindow *main = _cachedMainWindow.get(); main && main->isVisible())
        main->makeMainWindow();
    if (NSWindow *key = _cachedKeyWindow.get(); key && key->isVisible())
        key->makeKeyWindow();
}

NSRect KRCoverWindowView::translateRect(NSRect rect, const NSView *fromView, const NSView *toView)
{
    NSWindow *fromWindow = fromView ? fromView->window() : nullptr;
    NSWindow *toWindow = toView ? toView->window() : nullptr;
    if (!fromWindow || !toWindow)
        return rect;
    NSRect base = fromView->convertRectToView(rect, nullptr);
    base.origin = toWindow->convertScreenToBase(fromWindow->convertBaseToScreen(base.origin));
    return toView->convertRect(base, nullptr);
}
