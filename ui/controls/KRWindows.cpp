#include "ui/controls/KRWindows.h"

#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSValue.h"

#include <algorithm>

KR_DEFINE_CLASS(PlainWindow, NSWindow)
KR_DEFINE_CLASS(WindowCloseRequestor, NSObject)
KR_DEFINE_CLASS(VistroWindow, NSWindow)

PlainWindow::PlainWindow(NSRect contentRect, unsigned, NSBackingStoreType backing, bool)
    : NSWindow(contentRect, NSBorderlessWindowMask, backing, false) {
    setHasShadow(true);
}

WindowCloseRequestor::WindowCloseRequestor(const id &target, SEL selector) : mTarget(target), mSelector(selector) {}

bool WindowCloseRequestor::isEqual(const id &other) const {
    auto *that = kr_cast<WindowCloseRequestor>(other.get());
    if (!that || that->mSelector != mSelector) return false;
    if (!mTarget || !that->mTarget) return !mTarget && !that->mTarget;
    return mTarget->isEqual(that->mTarget);
}

NSUInteger WindowCloseRequestor::hash() const {
    return (mTarget ? mTarget->hash() : 0) ^ static_cast<NSUInteger>(mSelector.hashValue());
}

void VistroWindow::awakeFromNib() {
    NSButton *close = standardWindowButton(NSWindowCloseButton);
    if (!close) return;
    close->setTarget(NSApplication::sharedApplication());
    close->setAction(SEL("terminate:"));
}

void VistroWindow::addToCloseQueue(const id &target, SEL selector) {
    mCloseQueue.push_back(makeRef<WindowCloseRequestor>(target, selector));
}

void VistroWindow::removeFromCloseQueue(const id &target) {
    std::erase_if(mCloseQueue, [&](const Ref<WindowCloseRequestor> &r) {
        return r->target() == target || (r->target() && r->target()->isEqual(target));
    });
}

void VistroWindow::removeFromCloseQueue(const id &target, SEL selector) {
    auto pair = makeRef<WindowCloseRequestor>(target, selector);
    std::erase_if(mCloseQueue, [&](const Ref<WindowCloseRequestor> &r) { return r->isEqual(pair); });
}

bool VistroWindow::windowShouldClose(NSWindow *) {
    for (const Ref<WindowCloseRequestor> &request : std::vector<Ref<WindowCloseRequestor>>(mCloseQueue)) {
        id target = request->target();
        if (!target || !target->respondsToSelector(request->selector())) {
            NSLog("A close request's target does not answer %s; the window stays open."_ns, request->selector().name());
            return false;
        }
        auto answer = kr_cast<NSNumber>(target->performSelector(request->selector()));
        if (!answer || !answer->boolValue()) return false;
    }
    return true;
}
