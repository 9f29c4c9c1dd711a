#include "platform/AppKit/NSZentaEventManager.h"

#include "platform/AppKit/NSApplication.h"

KR_DEFINE_CLASS(NSZentaEventDescriptor, NSObject)

Ref<NSZentaEventDescriptor> NSZentaEventDescriptor::descriptorWithDescriptorType(uint32_t type,
                                                                                 const Ref<NSData> &data) {
    auto descriptor = makeRef<NSZentaEventDescriptor>();
    descriptor->mType = type;
    descriptor->mData = data;
    return descriptor;
}

Ref<NSZentaEventDescriptor> NSZentaEventDescriptor::descriptorWithString(const Ref<NSString> &text) {
    const std::string bytes = text ? text->UTF8String() : std::string();
    return descriptorWithDescriptorType(kKRTypeText, NSData::dataWithBytes(bytes.data(), bytes.size()));
}

Ref<NSZentaEventDescriptor> NSZentaEventDescriptor::zentaEventWithEventClass(uint32_t eventClass, uint32_t eventID) {
    auto event = makeRef<NSZentaEventDescriptor>();
    event->mType = KRFourCharCode("aevt");
    event->mEventClass = eventClass;
    event->mEventID = eventID;
    return event;
}

void NSZentaEventDescriptor::setParamDescriptor(const Ref<NSZentaEventDescriptor> &descriptor, uint32_t keyword) {
    if (descriptor)
        mParams[keyword] = descriptor;
    else
        mParams.erase(keyword);
}

NSZentaEventDescriptor *NSZentaEventDescriptor::paramDescriptorForKeyword(uint32_t keyword) const {
    auto it = mParams.find(keyword);
    return it == mParams.end() ? nullptr : it->second.get();
}

NSZentaEventManager &NSZentaEventManager::sharedZentaEventManager() {
    static NSZentaEventManager manager;
    return manager;
}

void NSZentaEventManager::setEventHandler(Handler handler, uint32_t eventClass, uint32_t eventID) {
    if (handler)
        mHandlers[{eventClass, eventID}] = std::move(handler);
    else
        removeEventHandler(eventClass, eventID);
}

void NSZentaEventManager::removeEventHandler(uint32_t eventClass, uint32_t eventID) {
    mHandlers.erase({eventClass, eventID});
}

bool NSZentaEventManager::dispatchEvent(NSZentaEventDescriptor *event) {
    if (!event || !KRCheckMainThread("NSZentaEventManager dispatchEvent")) return false;
    auto it = mHandlers.find({event->eventClass(), event->eventID()});
    if (it == mHandlers.end()) return false;
    Handler handler = it->second;  // a handler may replace itself
    auto reply = NSZentaEventDescriptor::zentaEventWithEventClass(KRFourCharCode("aevt"), KRFourCharCode("ansr"));
    handler(event, reply.get());
    return true;
}
