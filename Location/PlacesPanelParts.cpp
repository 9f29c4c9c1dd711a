#include "Location/PlacesPanelParts.h"

#include "Utils/StringUtil.h"
#include "platform/Foundation/NSValue.h"

Ref<NSButton> PlacesPanelButton(NSRect frame, const char *titleKey, NSObject *target, const char *action) {
    auto b = makeRef<NSButton>(frame);
    b->setTitle(StringUtil::localizedString(NSString::stringWithUTF8String(titleKey)));
    b->setTarget(target);
    b->setAction(SEL(action));
    return b;
}

bool PlacesHostIsReachable(const Ref<NSDictionary> &userInfo) {
    auto status = userInfo ? kr_cast<NSNumber>(userInfo->objectForKey("reachability-status"_ns)) : nullptr;
    return status && status->boolValue();
}
