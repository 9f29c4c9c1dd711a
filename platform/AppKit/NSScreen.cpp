#include "platform/AppKit/NSScreen.h"

#include "platform/AppKit/KRWindowServer.h"

KR_DEFINE_CLASS(NSScreen, NSObject)

Ref<NSScreen> NSScreen::mainScreen() { return makeRef<NSScreen>(0); }

Ref<NSArray> NSScreen::screens() {
    auto list = NSMutableArray::array();
    int count = KRWindowServer::shared()->screenCount();
    for (int i = 0; i < count; ++i) list->addObject(makeRef<NSScreen>(i));
    return list;
}

NSRect NSScreen::frame() const { return KRWindowServer::shared()->screenFrame(mIndex); }
NSRect NSScreen::visibleFrame() const { return KRWindowServer::shared()->screenVisibleFrame(mIndex); }
CGFloat NSScreen::backingScaleFactor() const { return KRWindowServer::shared()->screenScale(mIndex); }
int NSScreen::depth() const { return KRWindowServer::shared()->screenDepth(mIndex); }

bool NSScreen::isEqual(const id &other) const {
    auto *screen = kr_cast<NSScreen>(other.get());
    return screen && screen->mIndex == mIndex;
}
