#include "platform/AppKit/NSDragging.h"

#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSImageView.h"
#include "platform/Graphics/NSColor.h"

KR_DEFINE_CLASS(NSDraggingInfo, NSObject)

namespace {
// The operation each modifier key asks for, the first held winning.
struct ModifierOperation {
    unsigned long key;
    NSDragOperation operation;
};
constexpr ModifierOperation kModifierOperations[] = {
    {NSControlKeyMask, NSDragOperationLink},
    {NSAlternateKeyMask, NSDragOperationCopy},
    {NSCommandKeyMask, NSDragOperationGeneric},
};
}  // namespace

NSDragOperation NSDraggingInfo::draggingSourceOperationMask() const {
    for (const ModifierOperation &m : kModifierOperations)
        if (mModifierFlags & m.key) return static_cast<NSDragOperation>(mSourceMask & m.operation);
    return mSourceMask;
}

// One drag: follows the mouse over the windows and talks to the destinations.
class KRDragSession {
public:
    KRDragSession(const Ref<NSPasteboard> &pasteboard, NSObject *source, const Ref<NSImage> &image) {
        static NSInteger sequence = 0;
        mInfo = makeRef<NSDraggingInfo>();
        mInfo->mPasteboard = pasteboard;
        mInfo->mSource = source;
        mInfo->mImage = image;
        mInfo->mSequence = ++sequence;
        auto *s = dynamic_cast<NSDraggingSource *>(source);
        mInfo->mSourceMask = s ? s->draggingSourceOperationMaskForLocal(true)
                               : static_cast<NSDragOperation>(NSDragOperationCopy | NSDragOperationLink |
                                                              NSDragOperationGeneric);
    }

    // The mouse moved to a point of the screen, the modifier keys held.
    void moveTo(NSPoint screenPoint, unsigned long modifierFlags = 0) {
        mInfo->mModifierFlags = modifierFlags;
        Ref<NSWindow> window(windowUnder(screenPoint));
        NSPoint base = window ? window->convertScreenToBase(screenPoint) : screenPoint;
        Ref<NSView> view = window ? destinationAt(window.get(), base) : nullptr;
        mInfo->mWindow = window.get();
        mInfo->mLocation = base;
        if (view != mDestination) {
            leave();
            mDestination = view;
            if (auto *d = destination()) {
                mInfo->mEntered = allowed(d->draggingEntered(mInfo.get()));
                mOperation = mInfo->mEntered;
            }
        } else if (auto *d = destination()) {
            mOperation = allowed(d->draggingUpdated(mInfo.get()));
        }
    }

    // The mouse went up: the destination takes the drop or the drag ends.
    NSDragOperation drop() {
        auto *d = destination();
        if (!d) return NSDragOperationNone;
        Ref<NSView> keep = mDestination;
        if (mOperation == NSDragOperationNone) {
            leave();
            return NSDragOperationNone;
        }
        bool done = d->prepareForDragOperation(mInfo.get()) && d->performDragOperation(mInfo.get());
        if (done) d->concludeDragOperation(mInfo.get());
        mDestination = nullptr;
        return done ? mOperation : NSDragOperationNone;
    }

    NSDraggingInfo *info() const { return mInfo.get(); }

private:
    NSDraggingDestination *destination() const { return dynamic_cast<NSDraggingDestination *>(mDestination.get()); }

    NSDragOperation allowed(NSDragOperation op) const {
        return static_cast<NSDragOperation>(op & mInfo->mSourceMask);
    }

    void leave() {
        Ref<NSView> old = std::move(mDestination);
        if (auto *d = dynamic_cast<NSDraggingDestination *>(old.get())) d->draggingExited(mInfo.get());
        mOperation = NSDragOperationNone;
    }

    static NSWindow *windowUnder(NSPoint screenPoint) {
        if (auto *screen = KRVirtualScreen::current()) return screen->windowAtPoint(screenPoint);
        Ref<NSArray> windows = NSApplication::sharedApplication()->windows();
        for (NSUInteger i = 0; windows && i < windows->count(); ++i) {
            auto *w = kr_cast<NSWindow>(windows->objectAtIndex(i).get());
            if (w && w->isVisible() && !w->ignoresMouseEvents() && NSMouseInRect(screenPoint, w->frame(), false))
                return w;
        }
        return nullptr;
    }

    // The deepest view under the point that registered a type the
    // pasteboard offers, or its nearest such ancestor.
    Ref<NSView> destinationAt(NSWindow *window, NSPoint base) const {
        NSView *root = window->contentView() ? window->contentView() : nullptr;
        if (root && root->superview()) root = root->superview();
        for (NSView *v = root ? root->hitTest(base) : nullptr; v; v = v->superview())
            if (v->registeredDraggedTypes() &&
                mInfo->mPasteboard->availableTypeFromArray(v->registeredDraggedTypes()))
                return Ref<NSView>(v);
        return nullptr;
    }

    Ref<NSDraggingInfo> mInfo;
    Ref<NSView> mDestination;
    NSDragOperation mOperation = NSDragOperationNone;
};

void NSView::registerForDraggedTypes(const Ref<NSArray> &types) {
    auto all = NSMutableArray::array();
    if (mDraggedTypes) all->addObjectsFromArray(mDraggedTypes);
    for (NSUInteger i = 0; types && i < types->count(); ++i)
        if (!all->containsObject(types->objectAtIndex(i))) all->addObject(types->objectAtIndex(i));
    mDraggedTypes = all;
}

namespace {

// The dragged image on the screen: a window of its own above the others that
// lets the mouse through, kept at the offset from the pointer it started at.
class KRDragImageWindow {
public:
    KRDragImageWindow(const Ref<NSImage> &image, NSPoint imageOrigin, NSPoint pointer)
        : mOffset{imageOrigin.x - pointer.x, imageOrigin.y - pointer.y} {
        const NSSize size = image ? image->size() : NSZeroSize;
        if (!(size.width > 0 && size.height > 0)) return;
        mWindow = makeRef<NSWindow>(NSRect{imageOrigin, size}, NSBorderlessWindowMask, NSBackingStoreBuffered, false);
        mWindow->setReleasedWhenClosed(false);
        mWindow->setIgnoresMouseEvents(true);
        mWindow->setOpaque(false);
        mWindow->setBackgroundColor(NSColor::clearColor());
        mWindow->setLevel(NSPopUpMenuWindowLevel);
        auto view = makeRef<NSImageView>(NSRect{NSZeroPoint, size});
        view->setImageScaling(NSScaleNone);
        view->setImage(image);
        mWindow->setContentView(view);
        mWindow->orderFront(nullptr);
    }
    ~KRDragImageWindow() {
        if (mWindow) mWindow->orderOut(nullptr);
    }
    void follow(NSPoint pointer) {
        if (mWindow) mWindow->setFrameOrigin(NSMakePoint(pointer.x + mOffset.x, pointer.y + mOffset.y));
    }

private:
    NSPoint mOffset;
    Ref<NSWindow> mWindow;
};

// Where an event happened on the screen.
NSPoint screenLocationOf(NSEvent *event) {
    NSWindow *from = NSApplication::sharedApplication()->windowWithWindowNumber(event->windowNumber());
    return from ? from->convertBaseToScreen(event->locationInWindow()) : event->locationInWindow();
}

}  // namespace

void NSView::dragImage(const Ref<NSImage> &image, NSPoint at, NSSize, NSEvent *event,
                       const Ref<NSPasteboard> &pasteboard, NSObject *source, bool) {
    if (!pasteboard || !window()) return;
    Ref<NSView> keep(this);
    Ref<NSObject> holdSource(source);
    auto *dragSource = dynamic_cast<NSDraggingSource *>(source);
    NSApplication *app = NSApplication::sharedApplication();
    NSPoint screen = window()->convertBaseToScreen(convertPointToView(at, nullptr));
    KRDragSession session(pasteboard, source, image);
    // The image starts where the view put it, about the pointer as it is now.
    KRDragImageWindow shown(image, screen, NSEvent::mouseLocation());
    if (dragSource) dragSource->draggedImageBeganAt(image.get(), screen);
    session.moveTo(screen, event ? event->modifierFlags() : 0);
    NSDragOperation done = NSDragOperationNone;
    for (;;) {
        Ref<NSEvent> e = app->nextEventMatchingMask(NSLeftMouseDraggedMask | NSLeftMouseUpMask, KRTimeIntervalForever,
                                                    NSEventTrackingRunLoopMode, true);
        if (!e) break;
        screen = screenLocationOf(e.get());
        shown.follow(screen);
        session.moveTo(screen, e->modifierFlags());
        if (e->type() == NSLeftMouseUp) {
            done = session.drop();
            break;
        }
    }
    if (dragSource) dragSource->draggedImageEndedAt(image.get(), screen, done);
}

NSDragOperation KRDropFiles(NSWindow *window, NSPoint basePoint, const Ref<NSArray> &paths) {
    if (!window || !paths || paths->count() == 0) return NSDragOperationNone;
    auto board = NSPasteboard::pasteboardWithName(NSDragPboard);
    board->declareTypes(NSArray::arrayWithObjects(NSFilenamesPboardType), nullptr);
    board->setPropertyList(paths, NSFilenamesPboardType);
    KRDragSession session(board, nullptr, nullptr);
    session.moveTo(window->convertBaseToScreen(basePoint));
    return session.drop();
}
