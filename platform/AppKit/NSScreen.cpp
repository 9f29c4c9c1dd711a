#include "platform/AppKit/NSScreen.h"

#include "platform/AppKit/KRWindowServer.h"
#include "platform/Foundation/NSValue.h"
#include "platform/OpenGL/CGLTypes.h"

KR_DEFINE_CLASS(NSScreen, NSObject)

Ref<NSScreen> NSScreen::mainScreen() { return makeRef<NSScreen>(0); }

namespace {
// The CGL displays are the server's screens.
[[maybe_unused]] const bool kDisplaysAreScreens = [] {
    KRSetDisplayCountSource([] { return KRWindowServer::shared()->screenCount(); });
    return true;
}();
}  // namespace

Ref<NSArray> NSScreen::screens() {
    auto list = NSMutableArray::array();
    int count = KRWindowServer::shared()->screenCount();
    for (int i = 0; i < count; ++i) list->addObject(makeRef<NSScreen>(i));
    return list;
}

NSRect NSScreen::frame() const { return KRWindowServer::shared()->screenFrame(mIndex); }
NSRect NSScreen::visibleFrame() const { return KRWindowServer::shared()->screenVisibleFrame(mIndex); }
CGFloat NSScreen::backingScaleFactor() const { return KRWindowServer::shared()->screenScale(mIndex); }
Ref<NSDictionary> NSScreen::deviceDescription() const {
    return NSDictionary::dictionaryWithObject(NSNumber::numberWithUnsignedInt(KRDisplayIDForScreen(mIndex)),
                                                    "NSScreenNumber"_ns);
}

int NSScreen::depth() const { return KRWindowServer::shared()->screenDepth(mIndex); }

bool NSScreen::isEqual(const id &other) const {
    auto *screen = kr_cast<NSScreen>(other.get());
    return screen && screen->mIndex == mIndex;
}
